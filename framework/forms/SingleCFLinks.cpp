// The single-table form's links: grid columns that lead, with Ctrl+click, into another program opened on the
// records that match (table ZEBMR), the link hint and cursor over the grids, and the settings hooks that read
// links and sign-off settings for the later levels.
#include "framework/forms/SingleCF.h"

#include "controls/FDBGrid.h"
#include "framework/host/Brokers.h"
#include "framework/host/HostInterface.h"
#include "framework/query/libColormanage.h"
#include "platform/data/DB.h"
#include "platform/data/wwClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/Forms.h"

#include <algorithm>
#include <cctype>

namespace {

// LoadLinkFields joins the column names in LinkFields with this character and LinkEntries splits
// them by it; both must use the same one.
const char kLinkSeparator = '\x03';

// Element Index of a row as text, trimmed; empty when the row has no such element.
AnsiString Cell(const std::vector<Variant>& Row, std::size_t Index)
{
    return Index < Row.size() ? Trim(VarToStr(Row[Index])) : AnsiString();
}

// A value written as an SQL text literal.
AnsiString Literal(const AnsiString& Value)
{
    return QuotedStr(Value);
}

// Column and table names from the settings tables go into statements as names: only plain ones are taken.
bool IsPlainName(const AnsiString& Name)
{
    if (Name.empty())
        return false;
    return std::all_of(Name.begin(), Name.end(), [](char c) {
        // std::isalnum is undefined for negative values, and bytes of double-byte text can be
        // negative as char, hence the cast.
        const auto byte = static_cast<unsigned char>(c);
        return std::isalnum(byte) || byte == '_' || byte == '.' || byte == '$';
    });
}

// The trimmed text of a field of the dataset's current record; empty when there is no such field.
AnsiString ValueOf(TDataSet* DataSet, const AnsiString& FieldName)
{
    const TField* field = DataSet && !FieldName.empty() ? DataSet->FindField(FieldName) : nullptr;
    return field ? Trim(field->AsString()) : AnsiString();
}

// Splits LinkFields at the separator. With "AB", separator, "C" the first entry ends at 2 and the
// next starts at 3; no separator follows, so the end becomes 4 and the loop stops at 5. Empty text
// gives no entries, and a separator at the very end adds no empty one.
std::vector<AnsiString> LinkEntries(const AnsiString& LinkFields)
{
    std::vector<AnsiString> entries;
    std::size_t start = 0;
    while (start < LinkFields.size()) {
        std::size_t end = LinkFields.find(kLinkSeparator, start);
        if (end == AnsiString::npos)
            end = LinkFields.size();
        entries.push_back(LinkFields.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

} // namespace

// Keeps the present cursor and puts it back on destruction, so early returns and exceptions
// restore it too. Nested objects unwind in the right order.
THourGlass::THourGlass() : m_saved(Screen->Cursor())
{
    Screen->SetCursor(crHourGlass);
}

THourGlass::~THourGlass()
{
    Screen->SetCursor(m_saved);
}

// Runs a statement through the counter and returns its rows, still as variants. An empty result
// means no rows or a failed statement; callers cannot tell which. Columns names the selected
// columns, in the order of the SELECT list.
std::vector<Variant> TfrmSingle::SimpleSqlRows(const AnsiString& Statement, const AnsiString& Columns) const
{
    std::vector<Variant> rows;
    const Variant answer =
        Brokers->CallCounter(CounterService::SimpleSQL, VarArrayOf({Statement, Columns, Brokers->Database, "N"}));
    // The counter answers a text instead of rows when the statement failed.
    if (!answer.IsArray() || VarArrayDimCount(answer) != 1)
        return rows;
    for (Integer i = VarArrayLowBound(answer, 1); i <= VarArrayHighBound(answer, 1); ++i)
        rows.push_back(answer.Get({i}));
    return rows;
}

namespace {

// Turns one row of SimpleSqlRows into its elements, in column order. A row that is a bare value
// rather than an array counts as a single element, so callers can index both kinds alike.
std::vector<Variant> RowElements(const Variant& Row)
{
    std::vector<Variant> elements;
    if (!Row.IsArray() || VarArrayDimCount(Row) != 1) {
        elements.push_back(Row);
        return elements;
    }
    for (Integer i = VarArrayLowBound(Row, 1); i <= VarArrayHighBound(Row, 1); ++i)
        elements.push_back(Row.Get({i}));
    return elements;
}

} // namespace

// ---- Link columns ----

void TfrmSingle::LoadLinkFields()
{
    // An armed click belongs to the old list of links, so it is dropped before the new one is
    // read.
    LinkArmed = false;
    const AnsiString statement =
        "SELECT MR004,MR005 FROM $$ZEBMR WHERE MR001=" + Literal(Brokers->ProgramID) + " ORDER BY MR011";
    std::vector<AnsiString> names;
    for (const Variant& row : SimpleSqlRows(statement, "MR004,MR005")) {
        const std::vector<Variant> cells = RowElements(row);
        // Both source columns of a definition become links. Names are compared without regard to
        // case and keep the place where they first appear: rows (A, B) and (a, C) give A, B, C.
        for (std::size_t i = 0; i < 2; ++i) {
            const AnsiString name = Cell(cells, i);
            const bool known = std::any_of(names.begin(), names.end(),
                                           [&](const AnsiString& other) { return SameText(other, name); });
            if (!name.empty() && !known)
                names.push_back(name);
        }
    }
    // When the statement fails there are no names, LinkFields stays empty and no column acts as a
    // link.
    LinkFields.clear();
    for (const AnsiString& name : names)
        LinkFields += (LinkFields.empty() ? "" : AnsiString(1, kLinkSeparator)) + name;
}

// Whole entries only: a column whose name is part of a link column's name is no link.
bool TfrmSingle::IsLinkField(const AnsiString& FieldName) const
{
    if (FieldName.empty())
        return false;
    const std::vector<AnsiString> entries = LinkEntries(LinkFields);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const AnsiString& entry) { return SameText(entry, FieldName); });
}

// Undoes everything TrackLink sets. Clearing LinkArmed matters most: without it a click off the
// link could still open the program.
void TfrmSingle::ClearLinkHint(TwwDBGrid* Grid)
{
    Grid->SetHint(AnsiString());
    Grid->SetShowHint(false);
    Grid->SetCursor(crDefault);
    LinkArmed = false;
}

// Decides from the pointer's cell whether the grid shows the link hint. The hint appears with or
// without Ctrl; the hand cursor and LinkArmed need Ctrl as well, and LinkArmed is what lets
// gdHeadMouseDown follow the link.
void TfrmSingle::TrackLink(TwwDBGrid* Grid, TShiftState Shift, Integer X, Integer Y)
{
    const bool ctrl = Shift.Contains(ssCtrl);
    if (!ctrl)
        Grid->SetCursor(crDefault);
    bool onLink = false;
    try {
        const TGridCoord cell = Grid->MouseCoord(X, Y);
        const Integer column = Grid->RawToDataColumn(cell.X);
        // Coordinates outside the cells and columns that carry no data come out negative and yield
        // no field; the null test then guards the reads below.
        const TField* field = cell.X >= 0 && column >= 0 ? Grid->Fields(column) : nullptr;
        // Rows above TitleOffset are titles, and an empty value leads nowhere, so neither counts
        // as a link.
        onLink = field && cell.Y >= Grid->TitleOffset() && !Trim(field->AsString()).empty() &&
                 IsLinkField(field->FieldName());
    } catch (const Exception&) {
        onLink = false;
    }
    if (!onLink) {
        ClearLinkHint(Grid);
        return;
    }
    Grid->SetHint(GetLangText("TfrmSingle", "sGridHint", "按住CTRL并单击鼠标以跟踪链接", true));
    Grid->SetShowHint(true);
    Grid->SetCursor(ctrl ? crHandPoint : crDefault);
    LinkArmed = ctrl;
}

void TfrmSingle::gdHeadMouseMove(TObject*, TShiftState Shift, Integer X, Integer Y)
{
    // Links and colour captions are offered only while browsing.
    if (State != esBrowse)
        return;
    TrackLink(gdHead, Shift, X, Y);
    // TrackLink empties the hint whenever the pointer is off a link, so a hint still present means
    // a link was found and must not be overwritten.
    if (!gdHead->Hint().empty() || !m_isColorManage)
        return;
    // Off the links, the head grid's colour rule tells its caption for the current record.
    TdmSingle* dm = SingleModule();
    TDataSet* colours = dm ? dm->cdsMainColor : nullptr;
    if (!colours || !colours->Active() || !colours->FindField("gdHead"))
        return;
    try {
        AnsiString keys = dm->KeyFields;
        // Locate takes its field names separated by semicolons, while KeyFields uses commas: "A,B"
        // becomes "A;B". The copy leaves the module's own list unchanged.
        std::replace(keys.begin(), keys.end(), ',', ';');
        // Moves the colour dataset to the row with the current record's key; without such a row
        // the hint stays empty.
        if (!colours->Locate(keys, KeyValueArray(), {}))
            return;
        AnsiString caption;
        ParseColorValue(colours->FieldByName("gdHead")->AsString(), "msg", caption);
        gdHead->SetHint(VarToStr(ConvertForUI(caption)));
    } catch (const Exception&) {
        // The caption is a courtesy: the grid shows no hint.
    }
}

void TfrmSingle::gdHeadMouseDown(TObject*, TMouseButton Button, TShiftState, Integer, Integer)
{
    TdmSingle* dm = SingleModule();
    // The Ctrl state is not read here: LinkArmed holds what the last mouse move found.
    if (Button != mbLeft || !LinkArmed || !dm)
        return;
    FollowLink(gdHead, dm->cdsMain);
    // One arming serves one click; the next needs another mouse move over a link with Ctrl held.
    LinkArmed = false;
}

void TfrmSingle::gdHeadKeyUp(TObject*, Word&, TShiftState)
{
    // Releasing any key disarms the link, not only Ctrl; the next mouse move with Ctrl arms it
    // again.
    LinkArmed = false;
    gdHead->SetCursor(crDefault);
}

// ---- Following a link ----

AnsiString TfrmSingle::LinkCondition(const TLinkDefinition& Link, const AnsiString& ValueA, const AnsiString& ValueB,
                                     Byte SQLType)
{
    const AnsiString& ta = Link.TargetA;
    const AnsiString& tb = Link.TargetB;
    // Builds the WHERE condition for the opened program from one or two source values. The target
    // names enter the statement unquoted, so both must be plain. An empty result tells FollowLink
    // to open nothing.
    if (!IsPlainName(ta) || !IsPlainName(tb))
        return {};
    const bool oneSource = SameText(Link.SourceA, Link.SourceB);
    const bool oneTarget = SameText(ta, tb);
    const AnsiString& s = Link.Separator;
    // One column leads to one column: a plain comparison, and none for an empty value.
    if (oneSource && oneTarget)
        return ValueA.empty() ? AnsiString() : ta + " = " + Literal(ValueA);
    if (oneSource && !s.empty()) {
        // One column holding both values, as "first S second".
        const std::size_t at = ValueA.find(s);
        // With "AB-001" and separator "-", at is 2, first is "AB" and second "001". When the
        // separator is not found, substr takes the whole value as first and second is empty.
        const AnsiString first = ValueA.substr(0, at);
        const AnsiString second = at == AnsiString::npos ? AnsiString() : ValueA.substr(at + s.size());
        if (Trim(first).empty() && Trim(second).empty())
            return {};
        const AnsiString joined = Literal(first + s + second);
        // For SQLType 0 each target column is cut to the length of its part, so what follows in
        // the column does not count: SUBSTRING(a,1,2) + '-' + SUBSTRING(b,1,3) = 'AB-001'. Other
        // types join the whole columns with || instead.
        if (SQLType == 0)
            return "SUBSTRING(" + ta + ",1," + IntToStr(Integer(first.size())) + ") + " + Literal(s) +
                   " + SUBSTRING(" + tb + ",1," + IntToStr(Integer(second.size())) + ") = " + joined;
        return ta + " || " + Literal(s) + " || " + tb + " = " + joined;
    }
    if (oneSource) {
        if (ValueA.empty())
            return {};
        // Without a separator the value cannot be split, so the two target columns are joined and
        // compared with its first 15 bytes. A value of 18 bytes loses its last 3.
        return ta + (SQLType == 0 ? " + " : " || ") + tb + " = " + Literal(ValueA.substr(0, 15));
    }
    // With two source columns one filled value is enough; only two empty ones give no condition.
    if (ValueA.empty() && ValueB.empty())
        return {};
    // Two sources meet in one target column: "AB" and "001" with separator "-" are looked for as
    // 'AB-001'.
    if (oneTarget)
        return ta + " = " + Literal(ValueA + s + ValueB);
    // Each target is compared with its own source, and an empty source is compared as an empty
    // text rather than left out.
    return ta + " = " + Literal(ValueA) + " AND " + tb + " = " + Literal(ValueB);
}

// Reads the link definitions for the selected column, picks one, turns it into a condition and
// opens the linked program. Any missing piece ends it silently: no field, an empty value, no
// definition, no program or no condition.
void TfrmSingle::FollowLink(TwwDBGrid* Grid, TDataSet* DataSet)
{
    const THourGlass hourGlass;
    const TField* selected = Grid ? Grid->SelectedField() : nullptr;
    if (!selected || !DataSet)
        return;
    const AnsiString column = selected->FieldName();
    if (ValueOf(DataSet, column).empty())
        return;
    // The column may be either source of a definition. MR011 orders the rows, so the first is the
    // one used unless a selector picks another.
    const AnsiString statement = "SELECT MR002,MR003,MR004,MR005,MR006,MR007,MR008,MR009,MR010,MR011 FROM $$ZEBMR "
                                 "WHERE MR001=" + Literal(Brokers->ProgramID) + " AND (MR004=" + Literal(column) +
                                 " OR MR005=" + Literal(column) + ") ORDER BY MR011";
    std::vector<std::vector<Variant>> rows;
    for (const Variant& row : SimpleSqlRows(statement, "MR002,MR003,MR004,MR005,MR006,MR007,MR008,MR009,MR010,MR011"))
        rows.push_back(RowElements(row));
    if (rows.empty())
        return;
    // MR003 names the column whose value picks the row by MR010.
    const std::vector<Variant>* chosen = &rows.front();
    // The row starts at MR002, so element 1 is MR003 and element 8 is MR010. Only the first row's
    // selector counts: if it names a column now holding "2", the first row whose MR010 is "2" is
    // taken. If none matches, nothing opens, not even the first row.
    if (const AnsiString selector = Cell(rows.front(), 1); !selector.empty()) {
        const AnsiString value = ValueOf(DataSet, selector);
        const auto match = std::find_if(rows.begin(), rows.end(), [&](const std::vector<Variant>& row) {
            return !Cell(row, 8).empty() && Cell(row, 8) == value;
        });
        if (match == rows.end())
            return;
        chosen = &*match;
    }
    // Elements 2 to 7 are MR004 to MR009 and go in by position, so the SELECT list and this order
    // must change together. The chosen pointer refers into rows, which must not be altered before
    // this.
    const TLinkDefinition link{Cell(*chosen, 2), Cell(*chosen, 3), Cell(*chosen, 4),
                               Cell(*chosen, 5), Cell(*chosen, 6), Cell(*chosen, 7)};
    const AnsiString condition =
        LinkCondition(link, ValueOf(DataSet, link.SourceA), ValueOf(DataSet, link.SourceB), SQLType);
    if (link.Program.empty() || condition.empty())
        return;
    OpenProgram(link.Program, condition);
}

// ---- Settings hooks ----

void TfrmSingle::GetLinkValues(const AnsiString& Program, const AnsiString& Table, AnsiString& Result,
                               const AnsiString& Where, const AnsiString& Kind, const AnsiString& OtherTable)
{
    // Looks up one value for each matching link definition and appends it to Result as name, type
    // and value. Result is not cleared first, so earlier content stays in front.
    const AnsiString statement = "SELECT MR004,MR005,MR007 FROM $$ZEBMR WHERE MR001=" + Literal(Program) +
                                 " AND MR002=" + Literal(Kind) + " ORDER BY MR011";
    for (const Variant& row : SimpleSqlRows(statement, "MR004,MR005,MR007")) {
        const std::vector<Variant> cells = RowElements(row);
        const AnsiString target = Cell(cells, 2);
        // The target column is read from Table when it equals MR005, otherwise from OtherTable. A
        // definition whose column or table name is not plain is passed over.
        const AnsiString table = Trim(SameText(target, Cell(cells, 1)) ? Table : OtherTable);
        if (!IsPlainName(target) || !IsPlainName(table))
            continue;
        // Where goes into the statement as it stands, without the WHERE word; the caller must pass
        // finished SQL, with its values already quoted.
        AnsiString query = "SELECT " + target + " FROM $$" + table;
        if (!Trim(Where).empty())
            query += " WHERE " + Where;
        const std::vector<Variant> found = SimpleSqlRows(query, target);
        if (found.empty())
            continue;
        // Only the first row found counts, and an empty or null value adds no entry.
        const Variant value = RowElements(found.front()).front();
        if (value.IsEmpty() || value.IsNull())
            continue;
        // Only string variants are marked "C"; every other type, dates included, is "N". The
        // number 12 for column F1 appends "F1,N,12;".
        const bool text = value.Type() == varString || value.Type() == varOleStr;
        Result += Cell(cells, 0) + "," + (text ? "C" : "N") + "," + VarToStr(value) + ";";
    }
}

void TfrmSingle::GetSignOffSetting(const AnsiString& Program, const AnsiString& Company, Variant& Result)
{
    // SYS174 decides which table holds the setting; the row is chosen the same way in both.
    const bool web = UpperCase(Trim(Brokers->GetSysInfoValue("SYS174"))) == "Y";
    // A row for the company and a general '****' row may both exist. Asterisks normally sort
    // before letters and digits, so descending order puts the company's own row first, and only
    // the first is used.
    const AnsiString statement =
        web ? "SELECT MC006 FROM $$OQSMC WHERE MC001=" + Literal(Program) + " AND (MC002=" + Literal(Company) +
                  " OR MC002='****') ORDER BY MC002 DESC"
            : "SELECT MQ003 FROM $$ZEBMQ WHERE MQ001=" + Literal(Program) + " AND (MQ002=" + Literal(Company) +
                  " OR MQ002='****') ORDER BY MQ002 DESC";
    const std::vector<Variant> rows = SimpleSqlRows(statement, web ? "MC006" : "MQ003");
    // The result is a pair: "N" with an empty text when there is no row or the statement failed,
    // otherwise "0" with the value found.
    Result = rows.empty() ? VarArrayOf({"N", AnsiString()})
                          : VarArrayOf({"0", VarToStr(RowElements(rows.front()).front())});
}

void TfrmSingle::GetSignOffDefault(const AnsiString& Program, const AnsiString& Company, Variant& Result)
{
    // Set before anything can return, so the caller receives a valid pair on every path.
    Result = VarArrayOf({"N", AnsiString()});
    try {
        // Unless SYS060 is "Y" the tables are not read at all and the "N" pair stands.
        if (UpperCase(Trim(Brokers->GetSysInfoValue("SYS060"))) != "Y")
            return;
        const bool web = UpperCase(Trim(Brokers->GetSysInfoValue("SYS174"))) == "Y";
        const AnsiString statement =
            web ? "SELECT MC006,MC009 FROM $$OQSMC WHERE MC001=" + Literal(Program) + " AND (MC002=" +
                      Literal(Company) + " OR MC002='****') ORDER BY MC002 DESC"
                : "SELECT MQ003,MQ004 FROM $$ZEBMQ WHERE MQ001=" + Literal(Program) + " AND (MQ002=" +
                      Literal(Company) + " OR MQ002='****') ORDER BY MQ002 DESC";
        const std::vector<Variant> rows = SimpleSqlRows(statement, web ? "MC006,MC009" : "MQ003,MQ004");
        if (rows.empty())
            return;
        const std::vector<Variant> cells = RowElements(rows.front());
        // Unlike GetSignOffSetting, the first element is the stored value itself, not a fixed "0".
        // A row with a single element leaves the second text empty.
        Result = VarArrayOf({VarToStr(cells.front()), cells.size() > 1 ? VarToStr(cells[1]) : AnsiString()});
    } catch (const Exception&) {
        // Any failure ends as "N" here, while GetSignOffSetting lets exceptions through to its
        // caller.
        Result = VarArrayOf({"N", AnsiString()});
    }
}
