/*
 * Collects filter criteria in a three-page dialog and turns them into the text of a condition and
 * a sort order for the master dataset. The free functions do the text work on plain values: some
 * build SQL fragments from rows, single assignments and master/detail pairs, others write and read
 * the text of a saved scheme. TQBEForm feeds them: InitMaster, then InitDetail where there is a
 * detail, fill the field lists; DoCondition stores the results, which Execute and BuildCondition
 * hand out. Schemes travel through the server object of the owner form's data module and are put
 * back into the same controls. A grid row finds its field by the display label, so the record
 * infos must be built before a row is set up.
 */
#include "framework/query/VkQBE.h"

#include "controls/Aligrid.h"
#include "controls/BtChkBox.h"
#include "controls/ChkList.h"
#include "controls/ExtPage.h"
#include "controls/FDbChkBox.h"
#include "controls/VktEdit.h"
#include "foundation/CodeConverter.h"
#include "foundation/libLogs.h"
#include "foundation/libProps.h"
#include "foundation/libStrs.h"
#include "framework/data/BaseCD.h"
#include "framework/data/KnlRadical.h"
#include "framework/forms/DocuConditionCF.h"
#include "framework/host/Brokers.h"
#include "framework/host/ServerInterface.h"
#include "platform/com/ComObj.h"
#include "platform/data/DBClient.h"
#include "platform/data/wwDatSrc.h"
#include "platform/dbctrls/wwdbcomb.h"
#include "platform/graphics/ImgList.h"
#include "platform/graphics/ModuleImages.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ComCtrlsListView.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/HintWnd.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

#include <cmath>
#include <utility>

// The scheme list's image, small (16 x 16) and large (32 x 32): a condition sheet under a magnifier, the magenta
// pixels transparent.
YR_MODULE_IMAGE(VKQBE_SCHEME, R"(
    16 16 6
    . FF00FF
    k 000000
    w FFFFFF
    b 0000A0
    y C0E0FF
    g 808080
    ................
    .kkkkkkkkkk.....
    .kwwwwwwwwkk....
    .kwbbbbbwwkwk...
    .kwwwwwwwwkkkk..
    .kwbbbbbbbwwwk..
    .kwwwwwwwwwwwk..
    .kwbbbbkkkkwwk..
    .kwwwwkyyyykwk..
    .kwbbkyyyyyykk..
    .kwwwkyyyyyyk...
    .kwwwkyyyyyyk...
    .kkkkkkyyyykkk..
    ......kkkkgkkkk.
    ............kkkk
    .............kk.
)");

// The small picture with each pixel doubled across and down. A change to one drawing has to be
// repeated in the other, or the icon view and the small views show different images.
YR_MODULE_IMAGE(VKQBE_SCHEME_LARGE, R"(
    32 32 6
    . FF00FF
    k 000000
    w FFFFFF
    b 0000A0
    y C0E0FF
    g 808080
    ................................
    ................................
    ..kkkkkkkkkkkkkkkkkkkk..........
    ..kkkkkkkkkkkkkkkkkkkk..........
    ..kkwwwwwwwwwwwwwwwwkkkk........
    ..kkwwwwwwwwwwwwwwwwkkkk........
    ..kkwwbbbbbbbbbbwwwwkkwwkk......
    ..kkwwbbbbbbbbbbwwwwkkwwkk......
    ..kkwwwwwwwwwwwwwwwwkkkkkkkk....
    ..kkwwwwwwwwwwwwwwwwkkkkkkkk....
    ..kkwwbbbbbbbbbbbbbbwwwwwwkk....
    ..kkwwbbbbbbbbbbbbbbwwwwwwkk....
    ..kkwwwwwwwwwwwwwwwwwwwwwwkk....
    ..kkwwwwwwwwwwwwwwwwwwwwwwkk....
    ..kkwwbbbbbbbbkkkkkkkkwwwwkk....
    ..kkwwbbbbbbbbkkkkkkkkwwwwkk....
    ..kkwwwwwwwwkkyyyyyyyykkwwkk....
    ..kkwwwwwwwwkkyyyyyyyykkwwkk....
    ..kkwwbbbbkkyyyyyyyyyyyykkkk....
    ..kkwwbbbbkkyyyyyyyyyyyykkkk....
    ..kkwwwwwwkkyyyyyyyyyyyykk......
    ..kkwwwwwwkkyyyyyyyyyyyykk......
    ..kkwwwwwwkkyyyyyyyyyyyykk......
    ..kkwwwwwwkkyyyyyyyyyyyykk......
    ..kkkkkkkkkkkkyyyyyyyykkkkkk....
    ..kkkkkkkkkkkkyyyyyyyykkkkkk....
    ............kkkkkkkkggkkkkkkkk..
    ............kkkkkkkkggkkkkkkkk..
    ........................kkkkkkkk
    ........................kkkkkkkk
    ..........................kkkk..
    ..........................kkkk..
)");

// ---- Records of the criteria grid ----

TRecordInfo::TRecordInfo() : m_pickList(TStringList::Create()) {}

TRecordInfo::~TRecordInfo() = default;

// The list owns the records attached to its lines, so they are freed here before the base class
// drops the lines.
TRecordInfoList::~TRecordInfoList() { ClearRecords(); }

// Frees the record of each line and then drops the lines. Pointers got earlier from Records or
// FindByLabel are dangling afterwards.
void TRecordInfoList::ClearRecords()
{
    for (Integer i = 0; i < Count(); ++i) {
        TObject* record = Objects(i);
        // The slot is emptied before the object is freed, so the list at no time holds a pointer
        // to a freed record.
        SetObjects(i, nullptr);
        if (record)
            record->Free();
    }
    Clear();
}

// Null when the line carries no object or one of another type, which is why callers test the
// result before using it.
TRecordInfo* TRecordInfoList::Records(Integer Index) const { return dynamic_cast<TRecordInfo*>(Objects(Index)); }

// Finds a record by the label the user sees, not by the field name, ignoring case. When two fields
// share a label, the one added first is returned for both.
TRecordInfo* TRecordInfoList::FindByLabel(const AnsiString& Label) const
{
    for (Integer i = 0; i < Count(); ++i) {
        TRecordInfo* record = Records(i);
        if (record && SameText(record->Caption, Label))
            return record;
    }
    return nullptr;
}

PUBLISHED(TRecordInfo, TObject) {}
PUBLISHED(TRecordInfoList, TStringList) {}

// ---- Field kinds ----

bool IsQBETextKind(TFieldType Type) { return Type == ftString || Type == ftFixedChar || Type == ftWideString; }

// Decides how the grid treats a value: for these kinds it is parsed as a number and written
// without quotes, for the others it is quoted as text. The two byte kinds count as numbers here.
bool IsQBENumericKind(TFieldType Type)
{
    switch (Type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftLargeint:
    case ftBytes:
    case ftVarBytes:
        return true;
    default:
        return false;
    }
}

// The narrower set used by BuildAssignClause. Currency, BCD, large integer and variable byte
// fields are numbers for the grid but not here, so on the advanced and detail pages their values
// are quoted and not checked as numbers.
bool IsQBEPlainNumberKind(TFieldType Type)
{
    return Type == ftSmallint || Type == ftInteger || Type == ftWord || Type == ftFloat || Type == ftBytes;
}

// ---- Values ----

namespace {

// The number format for SQL text: a point as decimal separator whatever the user's regional
// settings say, so a German or Chinese desktop produces the same literal.
const TFormatSettings& SqlNumberFormat()
{
    // Built once, on the first call, from the settings of that moment; later changes to the global
    // settings do not reach it.
    static const TFormatSettings settings = [] {
        TFormatSettings s = FormatSettings();
        s.DecimalSeparator = '.';
        s.ThousandSeparator = ',';
        return s;
    }();
    return settings;
}

// The operator codes of the grid and how they are written.
bool IsLikeOperator(const AnsiString& Code)
{
    return SameText(Code, "LLIKE") || SameText(Code, "RLIKE") || SameText(Code, "ILIKE");
}

// Places the wildcard: for the value AB, LLIKE gives AB%, RLIKE gives %AB and ILIKE gives %AB%.
// Any other code is treated like ILIKE, so IsLikeOperator has to be asked first. The result is not
// quoted yet; callers do that.
AnsiString LikePattern(const AnsiString& Code, const AnsiString& Value)
{
    if (SameText(Code, "LLIKE"))
        return Value + "%";
    if (SameText(Code, "RLIKE"))
        return "%" + Value;
    return "%" + Value + "%";
}

// The comparison operators a row may use, as written in SQL; empty for an unknown code.
AnsiString SqlOperator(const AnsiString& Code)
{
    static const char* const plain[] = {"=", ">=", "<=", ">", "<", "<>"};
    for (const char* op : plain) {
        if (Code == op)
            return op;
    }
    // The three like codes share one SQL word. What tells them apart is the pattern LikePattern
    // makes, so the code itself is still needed after this call.
    if (IsLikeOperator(Code))
        return "like";
    if (SameText(Code, "IN"))
        return "IN";
    // An empty operator is the sign for BuildRowClause to leave the row out of the condition.
    return {};
}

// Only AND and OR join clauses; anything else joins as AND.
AnsiString SqlLogic(const AnsiString& Logic) { return SameText(Trim(Logic), "OR") ? "OR" : "AND"; }

// The value part of the pick-list line whose display part is Display; Display itself when none is.
AnsiString PickValue(const TStringList* PickList, const AnsiString& Display)
{
    // Without a pick list there is nothing to translate and the text stands for itself.
    if (!PickList)
        return Display;
    for (Integer i = 0; i < PickList->Count(); ++i) {
        const AnsiString line = PickList->Strings(i);
        // A line reads display, TAB, value: from "Open<TAB>Y" the display text Open gives Y. The
        // comparison is exact, case included, and a line without a TAB is passed over.
        const size_t tab = line.find('\t');
        if (tab != AnsiString::npos && line.substr(0, tab) == Display)
            return line.substr(tab + 1);
    }
    return Display;
}

// Tells a year-month field from a full date by its edit mask. The test for an empty mask comes
// first because a plain field and an owner without a year-month mask would otherwise both be empty
// and match.
bool IsYearMonthMask(const TRecordInfo& Record, const TQBEDateFormat& Dates)
{
    return !Record.EditMask.empty() && Record.EditMask == Dates.YearMonthMask;
}

// "YYYYMM" of a year-month typed by date kind; empty unless the month is 1 to 12.
AnsiString YearMonthValue(const AnsiString& Value, const TQBEDateFormat& Dates)
{
    // The outcome is judged by the text alone: whatever the parser reports, a result that stayed
    // empty or is not six characters long is refused below.
    AnsiString result;
    ParseYearMonthText(Value, Dates.Kind, Dates.Separator, result);
    if (result.size() != 6)
        return {};
    // The month is what follows the four year digits: "202412" gives 12 and passes, "202413" gives
    // 13 and is refused. The year itself is not range-checked here.
    Integer month = 0;
    if (!TryStrToInt(result.substr(4), month) || month < 1 || month > 12)
        return {};
    return result;
}

// The IN list of Value: numbers written back as numbers, texts mapped through the pick list and quoted;
// empty when an item is not a number of a number field.
AnsiString InList(const AnsiString& Value, const TRecordInfo& Record)
{
    AnsiString items;
    AnsiString rest = Value;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        // With no comma left, find returns npos and substr takes the whole remainder, so the last
        // item needs no special case.
        const AnsiString item = Trim(rest.substr(0, comma));
        rest = comma == AnsiString::npos ? AnsiString() : rest.substr(comma + 1);
        // Blank items are passed over, so "A,,B" yields the two items A and B, and a value made of
        // commas alone yields an empty list.
        if (item.empty())
            continue;
        if (IsQBENumericKind(Record.FieldType)) {
            // One item that is no number refuses the whole list. Leaving out just that item would
            // give the user a filter that differs from the one typed.
            const AnsiString number = QBENumberText(item);
            if (number.empty())
                return {};
            items += number + ",";
        } else {
            // Each item is looked up by itself; this is why BuildRowClause does not translate the
            // value as a whole for IN, where no pick-list line would match the joined text.
            const AnsiString mapped = Record.PickList()->Count() > 0 ? PickValue(Record.PickList(), item) : item;
            items += QuotedStr(mapped) + ",";
        }
    }
    // Each item added its own comma, so the last one is taken off again. The test guards against
    // calling pop_back on an empty string.
    if (!items.empty())
        items.pop_back();
    return items;
}

} // namespace

// Brings a typed number to one SQL spelling, such as " 12.50 " to "12.5". An empty result means
// the text is no number, and callers rely on that as the only sign of refusal.
AnsiString QBENumberText(const AnsiString& Text)
{
    double value = 0;
    const AnsiString trimmed = Trim(Text);
    // Infinity and not-a-number are refused even if the conversion takes them, because they have
    // no plain numeric literal in SQL.
    if (trimmed.empty() || !TryStrToFloat(trimmed, value, SqlNumberFormat()) || !std::isfinite(value))
        return {};
    return FloatToStr(value, SqlNumberFormat());
}

// Splits a typed date at the separator and puts its parts into year, month, day order. With Kind 2
// and "/", "3/5/2024" has the parts 3, 5 and 2024, which become month, day and year and give
// "20240305". Only whole numbers are required of the parts; whether the day exists in the calendar
// is tested by sg1ValidateEdit.
AnsiString ConvertDateValue(const AnsiString& Text, Integer Kind, const AnsiString& Separator)
{
    // An empty separator is found at position 0 of any text, so it could not divide the date into
    // parts.
    if (Separator.empty())
        return {};
    AnsiString rest = Trim(Text);
    Integer parts[3] = {0, 0, 0};
    for (Integer i = 0; i < 3; ++i) {
        // Only the first two parts are ended by a separator. The third takes all that is left, so
        // a fourth part stays inside it and makes the number conversion fail.
        const size_t sep = i < 2 ? rest.find(Separator) : AnsiString::npos;
        if (i < 2 && sep == AnsiString::npos)
            return {};
        const AnsiString part = Trim(rest.substr(0, sep));
        if (!TryStrToInt(part, parts[i]))
            return {};
        rest = sep == AnsiString::npos ? AnsiString() : rest.substr(sep + Separator.size());
    }
    Integer year = 0, month = 0, day = 0;
    // Kind fixes the order of the three parts. For kinds 4 and 5 the typed year is 1911 behind:
    // 113 becomes 2024. An unknown kind gives an empty result.
    switch (Kind) {
    case 1: year = parts[0], month = parts[1], day = parts[2]; break;
    case 2: month = parts[0], day = parts[1], year = parts[2]; break;
    case 3: day = parts[0], month = parts[1], year = parts[2]; break;
    case 4:
    case 5: year = parts[0] + 1911, month = parts[1], day = parts[2]; break;
    default: return {};
    }
    // Month and day are padded to two digits, but the year is written as it came: 24 stays 24,
    // without a century, and the result is then six characters and not eight.
    return Format("%d%.2d%.2d", {year, month, day});
}

// Turns one grid row into a clause that ends with its joining word. A numeric field with the
// expression T.TA005, the operator ">=" and the value "10" gives "T.TA005 >= 10 AND". The result
// is empty when the row is incomplete, its label or operator is unknown, or its value does not
// suit the field. The ending matters: BuildGridCondition cuts the last three characters off as the
// joining word.
AnsiString BuildRowClause(const TQBEGridRow& Row, const TRecordInfoList& Records, const TQBEDateFormat& Dates)
{
    const AnsiString field = Trim(Row.Field);
    const AnsiString code = Trim(Row.Operator);
    AnsiString value = Row.Value;
    if (field.empty() || code.empty() || Trim(value).empty())
        return {};
    // The row holds the label, and only the record behind it knows the SQL expression and the
    // field kind, so a label that is not in the list cannot be turned into SQL.
    const TRecordInfo* record = Records.FindByLabel(field);
    const AnsiString op = SqlOperator(code);
    if (!record || op.empty())
        return {};
    // SqlOperator returns IN in capitals however the code was written, so this plain comparison is
    // enough.
    const bool in = op == "IN";
    if (!in && record->PickList()->Count() > 0)
        value = PickValue(record->PickList(), value);

    // Date and year-month values are turned into bare digits before they are quoted, since the
    // display form depends on the user's date settings. A value that cannot be converted takes the
    // row out of the condition.
    if (!record->EditMask.empty() && !in) {
        value = IsYearMonthMask(*record, Dates) ? YearMonthValue(value, Dates)
                                                : ConvertDateValue(value, Dates.Kind, Dates.Separator);
        if (value.empty())
            return {};
    }

    // Three spellings follow: a bracketed list for IN, a quoted pattern for the like codes, and a
    // value that is quoted unless the field is numeric.
    AnsiString clause;
    if (in) {
        const AnsiString items = InList(value, *record);
        if (items.empty())
            return {};
        clause = Format("%s %s (%s)", {record->FieldExpr, AnsiString("IN"), items});
    } else {
        // The number is checked before the wildcard is added, because "5%" would no longer parse
        // as one.
        if (IsQBENumericKind(record->FieldType)) {
            value = QBENumberText(value);
            if (value.empty())
                return {};
        }
        // A pattern is quoted for number fields too: 5 with LLIKE becomes '5%', which only makes
        // sense as text.
        if (IsLikeOperator(code))
            value = QuotedStr(LikePattern(code, value));
        else if (!IsQBENumericKind(record->FieldType))
            value = QuotedStr(value);
        clause = Format("%s %s %s", {record->FieldExpr, op, value});
    }
    // The joining word is added to the last row as well; BuildGridCondition removes that surplus
    // one.
    return Trim(clause) + " " + SqlLogic(Row.Logic);
}

// Joins the row clauses, each in brackets. From "A = 1 AND" and "B = 2 OR" come " (A = 1 ) AND"
// and " (B = 2)  OR"; after the final cut the text is " (A = 1 ) AND (B = 2) ". The joining word
// of the last row therefore has no effect.
AnsiString BuildGridCondition(const std::vector<AnsiString>& Clauses)
{
    AnsiString condition;
    for (const AnsiString& clause : Clauses) {
        if (clause.size() < 3)
            continue;
        // Three characters are "AND", or "OR" together with the blank before it, so one fixed cut
        // serves both words.
        const size_t cut = clause.size() - 3;
        condition += " (" + clause.substr(0, cut) + ") " + clause.substr(cut);
    }
    // Takes off the last joining word, which has no clause after it. With no clauses the text is
    // empty and is left alone.
    if (condition.size() >= 3)
        condition.resize(condition.size() - 3);
    return condition;
}

// Tells whether Column stands in List as a whole word, judged at its first occurrence and with
// case respected. Callers use a column found there as it is and put the table name before one that
// is not.
bool IsSelectWord(const AnsiString& Column, const AnsiString& List)
{
    if (Column.empty())
        return false;
    const size_t at = List.find(Column);
    if (at == AnsiString::npos)
        return false;
    // A word ends at a blank, a comma or a line break, or at either end of the list. In
    // "TA0010,TA002" the text TA001 is followed by a 0 and so does not count.
    auto bound = [](char c) { return c == ' ' || c == ',' || c == '\r' || c == '\n'; };
    const size_t end = at + Column.size();
    return (at == 0 || bound(List[at - 1])) && (end == List.size() || bound(List[end]));
}

// Builds the bracketed clause for one choice on the advanced or detail page, such as "(T.TA001 >=
// '5')" for a text field. An empty result means that no operator is chosen, the value is no number
// for a number field, or a stamp field meets an unknown SQLType.
AnsiString BuildAssignClause(const TQBEAssign& Assign)
{
    // The positions follow the items the constructor puts into CbOperator and CbOperator2: six
    // comparisons, then starts with, ends with and contains. Reordering one list without the other
    // would give the user a different operator from the one shown.
    static const char* const operators[] = {"=", ">=", "<=", ">", "<", "<>", "like", "like", "like"};
    if (Assign.OperatorIndex < 0 || Assign.OperatorIndex > 8)
        return {};
    const AnsiString op = operators[Assign.OperatorIndex];
    AnsiString value = Assign.Value;
    const bool like = Assign.OperatorIndex >= 6;
    // As in the grid, the number is checked while it is still bare, before a wildcard or quotes
    // are put around it.
    if (IsQBEPlainNumberKind(Assign.FieldType)) {
        value = QBENumberText(value);
        if (value.empty())
            return {};
    }
    // Positions 6, 7 and 8 map to LLIKE, RLIKE and ILIKE by taking 6 off. A number field gets its
    // pattern quoted as well.
    if (like) {
        static const char* const codes[] = {"LLIKE", "RLIKE", "ILIKE"};
        value = QuotedStr(LikePattern(codes[Assign.OperatorIndex - 6], value));
    } else if (!IsQBEPlainNumberKind(Assign.FieldType)) {
        value = QuotedStr(value);
    }

    // A column taken from the select list, such as ZEB.MB002, already names its table; another
    // prefix would make it invalid.
    if (IsSelectWord(Assign.Column, Assign.SelectColumns))
        return Format("(%s %s %s)", {Assign.Column, op, value});
    // The point goes in only together with a table name, so that without one the field stands
    // alone and not as ".TA001".
    const AnsiString dot = Assign.Table.empty() ? AnsiString() : AnsiString(".");
    if (SameText(Assign.FieldName, "CREATE_DATE") || SameText(Assign.FieldName, "MODI_DATE")) {
        // The stamps are compared by their first eight characters, the date, in the server's own dialect.
        if (Assign.SQLType == 0)
            return Format("(SUBSTRING(%s%s%s ,1,8 ) %s %s)", {Assign.Table, dot, Assign.FieldName, op, value});
        if (Assign.SQLType == 1)
            return Format("(SUBSTR(%s%s%s,1,8) %s %s)", {Assign.Table, dot, Assign.FieldName, op, value});
        // No substring function is known for other server types, so the clause is refused and
        // AssignClause shows its message.
        return {};
    }
    return Format("(%s%s%s %s %s)", {Assign.Table, dot, Assign.FieldName, op, value});
}

namespace {

// Splits a key list into bare field names. Whatever follows the first blank of an item is dropped,
// so "TA001 DESC, TA002" gives TA001 and TA002.
std::vector<AnsiString> KeyNames(const AnsiString& List)
{
    std::vector<AnsiString> names;
    AnsiString rest = List;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        AnsiString item = Trim(rest.substr(0, comma));
        rest = comma == AnsiString::npos ? AnsiString() : rest.substr(comma + 1);
        if (const size_t blank = item.find(' '); blank != AnsiString::npos)
            item.resize(blank);
        if (!item.empty())
            names.push_back(item);
    }
    return names;
}

AnsiString Qualified(const AnsiString& Table, const AnsiString& Field)
{
    return Table.empty() ? Field : Table + "." + Field;
}

} // namespace

// Keeps the master rows that have at least one detail row meeting the detail condition, by
// counting those rows in a subquery and asking for more than zero. Without a detail condition the
// master condition is returned alone.
AnsiString BuildCombinedCondition(const TQBEDetailQuery& Query)
{
    const AnsiString master = Trim(Query.MasterCondition);
    const AnsiString detail = Trim(Query.DetailCondition);
    if (detail.empty())
        return master;
    const std::vector<AnsiString> masterKeys = KeyNames(Query.MasterKeyFields);
    const std::vector<AnsiString> detailKeys = KeyNames(Query.DetailKeyFields);
    AnsiString keys;
    // Keys are paired by position: the first master key with the first detail key, and so on. With
    // master table M, detail table D and the keys A and B this adds " (M.A=D.B) and ". Surplus
    // keys of the longer list are left out.
    for (size_t i = 0; i < masterKeys.size() && i < detailKeys.size(); ++i)
        keys += " (" + Qualified(Query.MasterTable, masterKeys[i]) + "=" +
                Qualified(Query.DetailTable, detailKeys[i]) + ") and ";
    // The detail table is named with its database and then given its own plain name as alias, so
    // that the key pairs and the detail condition can refer to it without the database.
    const AnsiString sub = " select count(*) FROM " + Query.CompanyDatabase + ".." + Query.DetailTable + " " +
                           Query.DetailTable + Query.DetailJoin + " where " + keys + " ( " + detail + " ) ";
    // The brackets around the master condition keep an OR inside it from taking the detail part
    // along, since AND binds more tightly than OR.
    return (master.empty() ? AnsiString() : "(" + master + ") and ") + " (" + sub + ") > 0 ";
}

AnsiString BuildOrderList(const std::vector<TQBESortItem>& Items, const AnsiString& SelectColumns,
                          const AnsiString& Table)
{
    // Each item brings its own direction and comma, such as "T.TA001 desc,T.TA002 asc,", and the
    // last comma is cut at the end. No items give an empty text, which Execute replaces with the
    // key fields.
    AnsiString order;
    for (const TQBESortItem& item : Items) {
        const AnsiString column =
            IsSelectWord(item.Column, SelectColumns) ? item.Column : Qualified(Table, item.Column);
        order += column + (item.Descending ? " desc," : " asc,");
    }
    if (!order.empty())
        order.pop_back();
    return order;
}

// ---- Scheme texts ----

namespace {

// Separators of the stored scheme text: the first ends the row limit, the second ends a grid row
// or a sort item, the third divides the parts of the advanced layout. Schemes already saved
// contain these characters, so new values would make them unreadable.
constexpr char kTopEnd = '\x07';
constexpr char kRowEnd = '\x08';
constexpr char kPart = '\x03';

// Cuts Text at each separator and keeps empty pieces, so a piece can be addressed by its position.
// There is at least one piece, an empty one for an empty text, and a separator at the end adds an
// empty last piece.
std::vector<AnsiString> SplitAt(const AnsiString& Text, char Separator)
{
    std::vector<AnsiString> pieces;
    size_t from = 0;
    for (;;) {
        const size_t at = Text.find(Separator, from);
        pieces.push_back(Text.substr(from, at == AnsiString::npos ? AnsiString::npos : at - from));
        if (at == AnsiString::npos)
            return pieces;
        from = at + 1;
    }
}

std::vector<AnsiString> SplitLines(const AnsiString& Text)
{
    std::vector<AnsiString> lines;
    for (AnsiString line : SplitAt(Text, '\n')) {
        // A carriage return left before the line feed is taken off, so both kinds of line ending
        // give the same lines.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

} // namespace

// Writes the text ParseSchemeText reads back; the two must be changed together. It starts with the
// row limit on all pages. The general page then adds its rows, four lines each; the other two add
// condition, sort list, detail mark and detail condition.
AnsiString BuildSchemeText(Integer Page, const TQBESchemeContent& Content)
{
    AnsiString text = Content.TopRows + kTopEnd;
    if (Page == QBEGeneralPage) {
        for (const TQBEGridRow& row : Content.Rows) {
            // A row with neither field nor value is not saved, even when an operator or a joining
            // word is set, as the AND of a fresh first row is.
            if (row.Field.empty() && row.Value.empty())
                continue;
            text += row.Field + "\r\n" + row.Operator + "\r\n" + row.Value + "\r\n" + row.Logic + kRowEnd;
        }
        return text;
    }
    AnsiString sort;
    for (size_t i = 0; i < Content.SortItems.size(); ++i) {
        // A direction list shorter than the item list counts as ascending for the items left over.
        const bool descending = i < Content.SortDescending.size() && Content.SortDescending[i];
        sort += Content.SortItems[i] + kRowEnd + (descending ? "1" : "0") + "\t";
    }
    return text + Content.Condition + kPart + sort + kPart + (Content.WithDetail ? "1" : "0") + kPart +
           Content.DetailCondition;
}

// Reads what BuildSchemeText wrote. It raises no error over missing pieces: they become empty
// texts or False, so a shortened scheme still loads with what it has. Page must be the one the
// text was saved for, because the two layouts have nothing but the beginning in common.
TQBESchemeContent ParseSchemeText(Integer Page, const AnsiString& Text)
{
    TQBESchemeContent content;
    // Without the end mark the whole text is taken for the row limit, and nothing remains for the
    // page.
    const size_t top = Text.find(kTopEnd);
    content.TopRows = Text.substr(0, top);
    const AnsiString rest = top == AnsiString::npos ? AnsiString() : Text.substr(top + 1);
    if (Page == QBEGeneralPage) {
        for (const AnsiString& piece : SplitAt(rest, kRowEnd)) {
            // The piece after the last row's end mark is empty, because each row closes with one;
            // it is passed over here.
            const AnsiString trimmed = Trim(piece);
            if (trimmed.empty())
                continue;
            const std::vector<AnsiString> lines = SplitLines(trimmed);
            TQBEGridRow row;
            row.Field = lines.size() > 0 ? lines[0] : AnsiString();
            row.Operator = lines.size() > 1 ? lines[1] : AnsiString();
            row.Value = lines.size() > 2 ? lines[2] : AnsiString();
            row.Logic = lines.size() > 3 ? lines[3] : AnsiString();
            // A value of blanks only becomes empty; otherwise the value keeps its blanks.
            if (Trim(row.Value).empty())
                row.Value.clear();
            content.Rows.push_back(row);
        }
        return content;
    }
    // Empty parts keep their place, so the detail condition is the fourth part even when the sort
    // list before it is empty.
    const std::vector<AnsiString> parts = SplitAt(rest, kPart);
    content.Condition = parts.size() > 0 ? parts[0] : AnsiString();
    if (parts.size() > 1 && !Trim(parts[1]).empty()) {
        // "item<#8>mark<TAB>item<#8>mark<TAB>...": the item is the text up to #8, the mark up to the TAB.
        const AnsiString& sort = parts[1];
        size_t from = 0;
        while (from < sort.size()) {
            const size_t mark = sort.find(kRowEnd, from);
            if (mark == AnsiString::npos)
                break;
            // The TAB is looked for only behind the item's end mark. The item has a TAB of its own
            // between label and column, which a search from the start would take for the end of
            // the pair.
            const size_t tab = sort.find('\t', mark + 1);
            const AnsiString item = Trim(sort.substr(from, mark - from));
            const AnsiString flag = sort.substr(mark + 1, tab == AnsiString::npos ? AnsiString::npos : tab - mark - 1);
            // Item and direction are added together or not at all, because LoadScheme reads the
            // direction at the position of the item.
            if (!item.empty()) {
                // The item keeps its TAB between label and column: only the blanks around it go.
                content.SortItems.push_back(item);
                content.SortDescending.push_back(Trim(flag) == "1");
            }
            if (tab == AnsiString::npos)
                break;
            from = tab + 1;
        }
    }
    // Only the mark "1" switches the detail on; a missing or different one leaves it off.
    content.WithDetail = parts.size() > 2 && Trim(parts[2]) == "1";
    content.DetailCondition = parts.size() > 3 ? parts[3] : AnsiString();
    return content;
}

// ---- The dialog ----

namespace {

constexpr TColor kOddRowColor = TColor(0xECFFFB);
constexpr TColor kEvenRowColor = TColor(0xE7F9CE);
// Compared with the size of the string, so a character stored in several bytes counts more than
// once. The message for a name that is too long mentions the same 20.
constexpr Integer kSchemeNameLimit = 20;

// Each line has the text shown, a TAB and the code. The shown texts may be translated, but the
// codes have to stay as SqlOperator and LikePattern know them. The order is free, since
// OperatorCode searches by text.
const char* const kDefaultOperators = "等于\t=\r\n大于或等于\t>=\r\n小于或等于\t<=\r\n大于\t>\r\n小于\t<\r\n不等于\t<>\r\n"
                                      "起始于\tLLIKE\r\n终止于\tRLIKE\r\n包含\tILIKE\r\n存在于\tIN";
// MsgLine fetches these by position, 0 to 11, for instance 4 when a scheme cannot be loaded and 10
// when its name is taken. A translation must keep the same order and number of lines.
const char* const kMessageLines = "希望您能够先输入您要找的信息!\r\n方案保存失败!\r\n方案名称\r\n创建时间\r\n方案载入失败!\r\n"
                                  "确实要删除此方案吗？\r\n输入的日期信息错误, 请重新输入!\r\n输入的年月信息错误, 请重新输入!\r\n"
                                  "方案名不可空白!\r\n方案名长度不可大于20!\r\n此方案名称已经存在！\r\n更改方案名失败!";

void FillItems(TStrings* items, std::initializer_list<const char*> texts)
{
    items->Clear();
    for (const char* text : texts)
        items->Add(text);
}

// FieldLines puts these record stamps at the end of its list and offers them even when the dataset
// hides them.
bool IsSystemFieldName(const AnsiString& Name)
{
    for (const char* field : {"COMPANY", "CREATOR", "USR_GROUP", "CREATE_DATE", "MODIFIER", "MODI_DATE", "FLAG"}) {
        if (SameText(Name, field))
            return true;
    }
    return false;
}

// ERP columns end in a number of at least 1 (TA001): two digits, or three on the detail page.
bool IsErpColumn(const AnsiString& Name, Integer Digits)
{
    if (Integer(Name.size()) < Digits)
        return false;
    Integer number = 0;
    const AnsiString tail = Name.substr(Name.size() - Digits);
    // Each character is checked for itself, so that a sign or a blank in the tail cannot pass as
    // part of a number.
    for (char c : tail) {
        if (c < '0' || c > '9')
            return false;
    }
    return TryStrToInt(tail, number) && number >= 1;
}

// The comma items of a select list; "alias=expression" becomes "expression alias".
std::vector<AnsiString> SelectItems(const AnsiString& List)
{
    std::vector<AnsiString> items;
    AnsiString rest = List;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        AnsiString item = Trim(rest.substr(0, comma));
        rest = comma == AnsiString::npos ? AnsiString() : rest.substr(comma + 1);
        // Only an equals sign with no blank before it marks an alias: "Name=T.F" becomes "T.F
        // Name", while in "case when a=b" the sign belongs to the expression and the item stays as
        // it is.
        const size_t eq = item.find('=');
        if (eq != AnsiString::npos && item.substr(0, eq).find(' ') == AnsiString::npos)
            item = Trim(item.substr(eq + 1)) + " " + Trim(item.substr(0, eq));
        if (!item.empty())
            items.push_back(item);
    }
    return items;
}

// The expression under which the select list names Field ("expr FIELD"), else empty.
AnsiString SelectExpression(const std::vector<AnsiString>& Items, const AnsiString& Field, bool* Found)
{
    // There are three outcomes. From "ZEB.MB002 ProgName" the field ProgName gets ZEB.MB002 with
    // Found true; an item naming the field without a blank before it gives an empty text with
    // Found true; no item at all sets Found to false. The first item containing the name decides.
    for (const AnsiString& item : Items) {
        const size_t at = item.find(Field);
        if (at == AnsiString::npos)
            continue;
        *Found = true;
        const size_t mark = item.find(" " + Field);
        return mark == AnsiString::npos ? AnsiString() : Trim(item.substr(0, mark));
    }
    *Found = false;
    return {};
}

// Lengthens a label with blanks to Width. A longer label is kept whole, so its column moves to the
// right but no text is lost.
AnsiString PadLabel(const AnsiString& Label, Integer Width)
{
    return Integer(Label.size()) >= Width ? Label : Label + AnsiString(Width - Label.size(), ' ');
}

// The column of a field-list line: the part after its TAB.
AnsiString LineColumn(const AnsiString& Line)
{
    const size_t tab = Line.find('\t');
    return tab == AnsiString::npos ? Line : Line.substr(tab + 1);
}

// An image list of the form holding the scheme image of that size.
TImageList* NewSchemeImages(TComponent* Owner, const char* Name, const char* Image, Integer Size)
{
    // The form owns the list and frees it, so the caller only has to assign it.
    auto* list = TImageList::Create(Owner);
    list->SetName(Name);
    list->SetSize(Size, Size);
    TBitmap picture;
    picture.LoadFromResourceName(HInstance(), Image);
    // The mask colour is the FF00FF that both drawings give to their "." pixels; a new background
    // colour there has to be changed here too.
    list->AddMasked(&picture, clFuchsia);
    return list;
}

} // namespace

// Creates the controls, the view menu and the two work datasets and connects their events. The
// order counts where one control uses another, as when the list takes over the click handler of
// btnOpen. Start values, translated texts and grid pick lists follow in FormCreate, the field
// lists in InitMaster.
TQBEForm::TQBEForm(TComponent* owner)
    : TVKForm(owner), m_fieldNames(TStringList::Create()), m_detailFieldNames(TStringList::Create()),
      m_recordInfos(TRecordInfoList::Create())
{
    SetName("QBEForm");
    SetCaption("设置查询条件");
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    KeyPreview = true;
    SetClientWidth(640);
    SetClientHeight(400);

    Panel2 = NewPlacedControl<TPanel>(this, this, "Panel2", {0, 0, 640, 33});
    Panel2->SetAlign(alTop);
    cbTopRow = NewPlacedControl<TVkComboBox>(Panel2, this, "cbTopRow", {120, 6, 80, 21});
    cbTopRow->SetCaption("总信息笔数限制");
    FillItems(cbTopRow->Items(), {"500", "0", "100", "200", "1000", "1500"});
    cbTopRow->SetText("500");
    // Keeps typing to digits and the backspace. Text that gets in by another way is caught by
    // GetTopRows, which falls back to 500.
    cbTopRow->OnKeyPress = [](TObject*, char& key) {
        if (key != '\b' && (key < '0' || key > '9'))
            key = 0;
    };

    Panel1 = NewPlacedControl<TPanel>(this, this, "Panel1", {0, 360, 640, 40});
    Panel1->SetAlign(alBottom);
    BBOK = NewPlacedControl<TBitBtn>(Panel1, this, "BBOK", {450, 8, 85, 25});
    BBOK->SetCaption("确定(&O)");
    BBOK->ModalResult = mrOk;
    BBOK->OnClick = Method(this, &TQBEForm::BBOKClick);
    BBCancel = NewPlacedControl<TBitBtn>(Panel1, this, "BBCancel", {545, 8, 85, 25});
    BBCancel->SetCaption("取消(&C)");
    BBCancel->ModalResult = mrCancel;
    BBCancel->Cancel = true;

    pnlCondition = NewPlacedControl<TPanel>(this, this, "pnlCondition", {0, 33, 196, 327});
    pnlCondition->SetAlign(alLeft);
    lblCondition = NewPlacedControl<TLabel>(pnlCondition, this, "lblCondition", {2, 2, 192, 16});
    lblCondition->SetCaption(" 查询方案");
    // Under the list's title, the scheme commands with their captions; the panel is wide enough for the three.
    ToolBar1 = NewPlacedControl<TToolBar>(pnlCondition, this, "ToolBar1", {2, 20, 192, 24});
    ToolBar1->SetAlign(alNone);
    ToolBar1->SetBounds(2, 20, 192, 24);
    btnInsert = NewPlacedControl<TToolButton>(ToolBar1, this, "btnInsert", {0, 0, 36, 22});
    btnInsert->SetCaption("保存(&N)");
    btnInsert->OnClick = Method(this, &TQBEForm::btnInsertClick);
    btnOpen = NewPlacedControl<TToolButton>(ToolBar1, this, "btnOpen", {36, 0, 36, 22});
    btnOpen->SetCaption("开启(&O)");
    // Does nothing while no scheme is selected. The list uses the same handler for a double click,
    // so that it opens a scheme exactly as the button does.
    btnOpen->OnClick = [this](TObject*) {
        if (const AnsiString name = SelectedSchemeName(); !name.empty())
            OpenScheme(name);
    };
    btnDelete = NewPlacedControl<TToolButton>(ToolBar1, this, "btnDelete", {72, 0, 36, 22});
    btnDelete->SetCaption("删除(&D)");
    btnDelete->OnClick = Method(this, &TQBEForm::btnDeleteClick);
    ToolButton1 = NewPlacedControl<TToolButton>(ToolBar1, this, "ToolButton1", {108, 0, 36, 22});
    ToolButton1->SetStyle(tbsDropDown);
    ToolButton1->OnClick = Method(this, &TQBEForm::ToolButton1Click);
    mnList = TPopupMenu::Create(this);
    mnList->SetName("mnList");
    // The four view items differ only in name, caption and handler. As radio items they show one
    // mark among them, which SetSchemeViewStyle moves.
    const auto newViewItem = [this](const char* name, const char* caption, void (TQBEForm::*handler)(TObject*)) {
        auto* item = TMenuItem::Create(this);
        item->SetName(name);
        item->SetCaption(caption);
        item->SetRadioItem(true);
        item->OnClick = Method(this, handler);
        mnList->Items()->Add(item);
        return item;
    };
    N7 = newViewItem("N7", "大型图标(&G)", &TQBEForm::ViewIconExecute);
    N8 = newViewItem("N8", "小型图标(&M)", &TQBEForm::ViewSmallIconExecute);
    N9 = newViewItem("N9", "清单(&L)", &TQBEForm::ViewListExecute);
    N10 = newViewItem("N10", "详细信息(&D)", &TQBEForm::ViewReportExecute);
    ToolButton1->SetDropdownMenu(mnList);
    ToolBar1->ShowCaptions = true;
    // The buttons have to be laid out with their captions first, because the top of the list is
    // worked out from the height the bar has now.
    ToolBar1->Relayout();
    // With captions shown the view button wraps to a second row: the list starts below the bar.
    const Integer listTop = std::max<Integer>(46, ToolBar1->Top() + ToolBar1->Height() + 2);
    // Top and height add up to 324, so the lower edge stays put however tall the bar is: a top of
    // 46 leaves 278 for the list.
    lstCondition = NewPlacedControl<TListView>(pnlCondition, this, "lstCondition", {2, listTop, 192, 324 - listTop});
    lstCondition->OnDblClick = btnOpen->OnClick;
    lstCondition->SetHideSelection(false);
    lstCondition->SetRowSelect(true);
    lstCondition->OnKeyDown = Method(this, &TQBEForm::lstConditionKeyDown);
    lstCondition->OnEdited = Method(this, &TQBEForm::lstConditionEdited);
    lstCondition->SetSmallImages(NewSchemeImages(this, "ilSchemeSmall", "VKQBE_SCHEME", 16));
    lstCondition->SetLargeImages(NewSchemeImages(this, "ilSchemeLarge", "VKQBE_SCHEME_LARGE", 32));
    // Needs the list and the four menu items, so it has to come after both have been created.
    SetSchemeViewStyle(vsReport);

    ExtPageControl1 = NewPlacedControl<TExtPageControl>(this, this, "ExtPageControl1", {196, 33, 444, 327});
    ExtPageControl1->SetAlign(alClient);
    ExtPageControl1->OnChange = Method(this, &TQBEForm::ExtPageControl1Change);
    TabSheet1 = TTabSheet::Create(this);
    TabSheet1->SetName("TabSheet1");
    TabSheet1->SetPageControl(ExtPageControl1);
    TabSheet1->SetCaption("一般选项");
    TabSheet2 = TTabSheet::Create(this);
    TabSheet2->SetName("TabSheet2");
    TabSheet2->SetPageControl(ExtPageControl1);
    TabSheet2->SetCaption("高级设置");
    TabSheet3 = TTabSheet::Create(this);
    TabSheet3->SetName("TabSheet3");
    TabSheet3->SetPageControl(ExtPageControl1);
    TabSheet3->SetCaption("单身设置");

    sg1 = NewPlacedControl<TStringAlignGrid>(TabSheet1, this, "sg1", {4, 4, 464, 290});
    sg1->SetColor(TColor(15532027));
    sg1->SetColCount(4);
    sg1->SetRowCount(2);
    sg1->SetFixedCols(0);
    sg1->SetFixedRows(1);
    sg1->SetColWidths(kFieldCol, 131);
    sg1->SetColWidths(kOperatorCol, 88);
    sg1->SetColWidths(kValueCol, 187);
    sg1->SetColWidths(kLogicCol, 32);
    TGridOptions options = sg1->Options();
    options.Include(goEditing).Include(goTabs).Include(goAlwaysShowEditor);
    sg1->SetOptions(options);
    sg1->AutoEditNextCell = true;
    sg1->OnSelectCell = Method(this, &TQBEForm::sg1SelectCell);
    sg1->OnKeyDown = Method(this, &TQBEForm::sg1KeyDown);
    sg1->OnKeyPress = Method(this, &TQBEForm::sg1KeyPress);
    sg1->OnMouseDown = Method(this, &TQBEForm::sg1MouseDown);
    // The grid's own window procedure is saved before it is replaced. Saved afterwards, it would
    // be the replacement, and passing a message on to it would never end.
    m_gridWindowProc = sg1->WindowProc;
    sg1->WindowProc = [this](TMessage& message) { sg1WindowProc(message); };
    sg1->OnValidateEdit = Method(this, &TQBEForm::sg1ValidateEdit);
    // Colours the data rows in turn and sets black text for them; the heading row 0 returns early
    // and keeps its own colours.
    sg1->OnCalcCellColors = [](TObject*, Integer, Integer row, const TRect&, TGridDrawState, TFont* font,
                               TBrush* brush) {
        if (row < 1)
            return;
        brush->SetColor(row % 2 ? kOddRowColor : kEvenRowColor);
        font->SetColor(clBlack);
    };
    // A hidden store for the message texts: FormCreate fills it and MsgLine reads it line by line.
    moMsgLNG = NewPlacedControl<TMemo>(TabSheet1, this, "moMsgLNG", {4, 296, 100, 20});
    moMsgLNG->SetVisible(false);

    Memo1 = NewPlacedControl<TMemo>(TabSheet2, this, "Memo1", {4, 4, 464, 100});
    Memo1->OnChange = Method(this, &TQBEForm::Memo1Change);
    cboField = NewPlacedControl<TComboBox>(TabSheet2, this, "cboField", {4, 110, 150, 21});
    cboField->SetStyle(csOwnerDrawFixed);
    cboField->OnChange = Method(this, &TQBEForm::cboFieldChange);
    CbOperator = NewPlacedControl<TComboBox>(TabSheet2, this, "CbOperator", {158, 110, 90, 21});
    CbOperator->SetStyle(csDropDownList);
    cboValue = NewPlacedControl<TwwDBComboBox>(TabSheet2, this, "cboValue", {252, 110, 130, 21});
    // Lies on the same spot as cboValue. SetUpValueEditor shows one of the two, depending on the
    // chosen field.
    ckbValue = NewPlacedControl<TFDbCheckBox>(TabSheet2, this, "ckbValue", {252, 110, 130, 21});
    ckbValue->SetVisible(false);
    BbAssign = NewPlacedControl<TBitBtn>(TabSheet2, this, "BbAssign", {386, 108, 80, 25});
    BbAssign->SetCaption("添加(&A)");
    BbAssign->OnClick = Method(this, &TQBEForm::BbAssignClick);
    BBClear = NewPlacedControl<TBitBtn>(TabSheet2, this, "BBClear", {386, 136, 80, 25});
    BBClear->SetCaption("清除(&L)");
    BBClear->OnClick = Method(this, &TQBEForm::BBClearClick);
    rgLogic = NewPlacedControl<TRadioGroup>(TabSheet2, this, "rgLogic", {4, 136, 150, 40});
    rgLogic->SetCaption("条件关系");
    rgLogic->SetColumns(2);
    FillItems(rgLogic->Items(), {"AND", "OR"});
    ListBox1 = NewPlacedControl<TFCheckListBox>(TabSheet2, this, "ListBox1", {4, 180, 200, 110});
    ListBox1->SetCheckStyle(0);
    ListBox1->OnDblClick = Method(this, &TQBEForm::SpeedButton1Click);
    ListBox2 = NewPlacedControl<TFCheckListBox>(TabSheet2, this, "ListBox2", {240, 180, 200, 110});
    ListBox2->SetCheckStyle(4);
    ListBox2->OnDblClick = Method(this, &TQBEForm::SpeedButton2Click);
    // Dragging starts once the mouse moves with the button held, so that a click still selects and marks.
    ListBox2->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, Integer x, Integer y) {
        if (button == mbLeft && ListBox2->ItemAtPos(Point(x, y), true) >= 0)
            ListBox2->BeginDrag(false);
    };
    ListBox2->OnDragOver = Method(this, &TQBEForm::ListBox2DragOver);
    ListBox2->OnDragDrop = Method(this, &TQBEForm::ListBox2DragDrop);
    ListBox1->OnMouseMove = [this](TObject*, TShiftState, Integer x, Integer y) { ShowLongItemHint(ListBox1, x, y); };
    ListBox2->OnMouseMove = [this](TObject*, TShiftState, Integer x, Integer y) { ShowLongItemHint(ListBox2, x, y); };
    TabSheet2->OnMouseMove = [this](TObject*, TShiftState, Integer, Integer) { HideLongItemHint(); };
    HintWindow = THintWindow::Create(this);
    HintWindow->SetColor(TColor(0xDDFFFF));
    SpeedButton1 = NewPlacedControl<TSpeedButton>(TabSheet2, this, "SpeedButton1", {210, 200, 24, 24});
    SpeedButton1->OnClick = Method(this, &TQBEForm::SpeedButton1Click);
    SpeedButton2 = NewPlacedControl<TSpeedButton>(TabSheet2, this, "SpeedButton2", {210, 230, 24, 24});
    SpeedButton2->OnClick = Method(this, &TQBEForm::SpeedButton2Click);
    chkBody = NewPlacedControl<TBitCheckBox>(TabSheet2, this, "chkBody", {4, 294, 150, 17});
    chkBody->SetCaption("含单身筛选条件");
    chkBody->SetVisible(false);
    chkBody->OnClick = Method(this, &TQBEForm::chkBodyClick);

    Memo2 = NewPlacedControl<TMemo>(TabSheet3, this, "Memo2", {4, 4, 464, 100});
    Memo2->OnChange = Method(this, &TQBEForm::Memo2Change);
    cboField2 = NewPlacedControl<TComboBox>(TabSheet3, this, "cboField2", {4, 110, 150, 21});
    cboField2->SetStyle(csOwnerDrawFixed);
    cboField2->OnChange = Method(this, &TQBEForm::cboField2Change);
    CbOperator2 = NewPlacedControl<TComboBox>(TabSheet3, this, "CbOperator2", {158, 110, 90, 21});
    CbOperator2->SetStyle(csDropDownList);
    cboValue2 = NewPlacedControl<TwwDBComboBox>(TabSheet3, this, "cboValue2", {252, 110, 130, 21});
    // Both value editors are connected here and not beside cboValue; the flag tells the shared
    // handler which page the key comes from.
    cboValue->OnKeyPress = [this](TObject*, char& key) { ValueKeyPress(false, key); };
    cboValue2->OnKeyPress = [this](TObject*, char& key) { ValueKeyPress(true, key); };
    ckbValue2 = NewPlacedControl<TFDbCheckBox>(TabSheet3, this, "ckbValue2", {252, 110, 130, 21});
    ckbValue2->SetVisible(false);
    BbAssign2 = NewPlacedControl<TBitBtn>(TabSheet3, this, "BbAssign2", {386, 108, 80, 25});
    BbAssign2->SetCaption("添加(&A)");
    BbAssign2->OnClick = Method(this, &TQBEForm::BbAssign2Click);
    BBClear2 = NewPlacedControl<TBitBtn>(TabSheet3, this, "BBClear2", {386, 136, 80, 25});
    BBClear2->SetCaption("清除(&L)");
    BBClear2->OnClick = Method(this, &TQBEForm::BBClear2Click);
    rgLogic2 = NewPlacedControl<TRadioGroup>(TabSheet3, this, "rgLogic2", {4, 136, 150, 40});
    rgLogic2->SetCaption("条件关系");
    rgLogic2->SetColumns(2);
    FillItems(rgLogic2->Items(), {"AND", "OR"});

    // The order of these items is the operator index BuildAssignClause works with, so it has to
    // match the table there.
    for (TComboBox* list : {CbOperator, CbOperator2})
        FillItems(list->Items(), {"等于", "大于或等于", "小于或等于", "大于", "小于", "不等于", "起始于", "终止于", "包含"});

    cdsTemp = TClientDataSet::Create(this);
    cdsTemp->SetName("cdsTemp");
    cdsTemp2 = TClientDataSet::Create(this);
    cdsTemp2->SetName("cdsTemp2");
    wwDataSource1 = TwwDataSource::Create(this);
    wwDataSource1->SetName("wwDataSource1");
    wwDataSource1->SetDataSet(cdsTemp);
    wwDataSource2 = TwwDataSource::Create(this);
    wwDataSource2->SetName("wwDataSource2");
    wwDataSource2->SetDataSet(cdsTemp2);
    // Each work dataset has a single text field that takes the value being typed. Through it the
    // combo and the check box of a page share one value, which AssignClause reads without asking
    // which editor is showing.
    for (TClientDataSet* temp : {cdsTemp, cdsTemp2}) {
        temp->FieldDefs()->Add("QBE", ftString, 255);
        temp->CreateDataSet();
    }
    cboValue->SetDataSource(wwDataSource1);
    cboValue->SetDataField("QBE");
    ckbValue->SetDataSource(wwDataSource1);
    ckbValue->SetDataField("QBE");
    cboValue2->SetDataSource(wwDataSource2);
    cboValue2->SetDataField("QBE");
    ckbValue2->SetDataSource(wwDataSource2);
    ckbValue2->SetDataField("QBE");

    OnCreate = Method(this, &TQBEForm::FormCreate);
    OnShow = Method(this, &TQBEForm::FormShow);
    OnClose = [this](TObject*, TCloseAction&) { HideLongItemHint(); };
    OnActivate = Method(this, &TQBEForm::FormActivate);
    OnKeyPress = Method(this, &TQBEForm::FormKeyPress);
}

TQBEForm::~TQBEForm() = default;

// Null when the dialog belongs to something other than a TfrmBase. The members that ask the owner
// for data test for this and go on with empty or default values.
TfrmBase* TQBEForm::OwnerForm() const { return dynamic_cast<TfrmBase*>(Owner()); }

// Sets the start state that does not depend on a dataset: indexes, flags, headings, texts and the
// fixed pick lists of the grid. InitMaster builds on it, since it takes its column captions from
// the messages loaded here.
void TQBEForm::FormCreate(TObject* Sender)
{
    TVKForm::FormCreate(Sender);
    CbOperator->SetItemIndex(0);
    CbOperator2->SetItemIndex(0);
    rgLogic->SetItemIndex(0);
    rgLogic2->SetItemIndex(0);
    // A joining word means nothing before the first clause, so the groups stay disabled until
    // their memo has a line.
    rgLogic->SetEnabled(false);
    rgLogic2->SetEnabled(false);
    // The work datasets are kept in an editing state so that the editors bound to them take input
    // at once.
    cdsTemp->Edit();
    cdsTemp2->Edit();
    FirstActivation = true;
    HasDetail = false;
    Converted = false;
    ExtPageControl1->SetActivePage(TabSheet1);
    TabSheet3->SetTabVisible(false);

    // Row -1 stands for the column as a whole, so rows added later have the operator list too.
    sg1->SetControlCell(kOperatorCol, -1, ck_picklist, GetLangText("TQBEForm", "C_Operators", kDefaultOperators, true),
                        true);
    sg1->SetControlCell(kLogicCol, -1, ck_picklist, "AND\r\nOR", true);
    sg1->SetCellText(kFieldCol, 0, GetLangText("TQBEForm", "Cells00", "查询字段", true));
    sg1->SetCellText(kOperatorCol, 0, GetLangText("TQBEForm", "Cells10", "操作符", true));
    sg1->SetCellText(kValueCol, 0, GetLangText("TQBEForm", "Cells20", "条件", true));
    // The first data row starts with AND, so the user does not have to choose a joining word for a
    // single criterion.
    sg1->SetCellText(kLogicCol, 1, "AND");
    moMsgLNG->Lines()->SetText(GetLangText("TQBEForm", "moMsgLngLines", kMessageLines, true));
    // 936 and 950 are the simplified and traditional Chinese code pages. With them labels are
    // padded to 14 characters, with any other to 22, before the column name follows.
    const AnsiString ui = GetUICodePage();
    const bool wide = ui != "936" && ui != "950";
    LabelWidth = wide ? 22 : 14;
    ItemDrawFormat = wide ? 2048 : 1024;
}

namespace {

// Opens the combo's list at least as wide as its longest item and Margin.
void WidenDropDown(TComboBox* Combo, Integer Margin)
{
    Integer widest = 0;
    for (Integer i = 0; i < Combo->Items()->Count(); ++i) {
        // The TAB between label and column is measured as one blank, so the width follows the
        // visible text.
        const AnsiString item = ReplaceAllStr(Combo->Items()->Strings(i), "\t", " ", true);
        widest = std::max(widest, MeasureText(Combo->Font(), item).cx);
    }
    Combo->SetDropDownWidth(std::max(Combo->Width(), widest + Margin));
}

} // namespace

// The lists are measured at each showing, as InitMaster and InitDetail may have filled them with
// other fields since the last one.
void TQBEForm::FormShow(TObject* Sender)
{
    TVKForm::FormShow(Sender);
    WidenDropDown(cboField, 60);
    WidenDropDown(cboField2, 60);
    WidenDropDown(CbOperator, 5);
    WidenDropDown(CbOperator2, 5);
    if (GetUICodePage() == "950")
        cbTopRow->SetStyle(csDropDown);
}

// The first activation opens the general page and later ones keep the page in use. Where the
// detail choice is offered, it is reset each time: unticked, its page left and its tab hidden.
void TQBEForm::FormActivate(TObject*)
{
    if (FirstActivation)
        ExtPageControl1->SetActivePage(TabSheet1);
    if (chkBody->Visible()) {
        chkBody->SetChecked(false);
        // The detail page is left before its tab disappears, so that the active page is not a
        // hidden one.
        if (ExtPageControl1->ActivePage() == TabSheet3)
            ExtPageControl1->SetActivePage(TabSheet2);
        TabSheet3->SetTabVisible(false);
    }
    ExtPageControl1Change(ExtPageControl1);
    FirstActivation = false;
}

// The form sees keys before the focused control because KeyPreview is set. Escape cancels from
// anywhere, and the key is cleared so that no control acts on it as well.
void TQBEForm::FormKeyPress(TObject*, char& Key)
{
    if (Key == 27) {
        ModalResult = mrCancel;
        Key = 0;
        return;
    }
    // Enter in the last column decides where the grid goes next: into a new row if one may be
    // added, else back to the first cell.
    if (Key == 13 && ActiveControl() == sg1 && sg1->Col() == kLogicCol)
        sg1->AfterLastCellEdit = CanAddGridRow() ? lc_newcolrow : lc_first;
}

// On the general page Enter moves through the grid cells, so OK must not be the default button
// there, or the key would close the dialog in the middle of a row.
void TQBEForm::ExtPageControl1Change(TObject*)
{
    BBOK->SetDefault(ExtPageControl1->ActivePage() != TabSheet1);
}

// A position outside the loaded texts gives an empty message and no error, so an incomplete
// translation does not stop the dialog.
AnsiString TQBEForm::MsgLine(Integer Index) const
{
    TStrings* lines = moMsgLNG->Lines();
    return Index >= 0 && Index < lines->Count() ? lines->Strings(Index) : AnsiString();
}

void TQBEForm::ShowError(const AnsiString& Text) { ShowMessageDlg(Text, mtError, {mbOK}); }

Integer TQBEForm::ActivePageIndex() const
{
    if (ExtPageControl1->ActivePage() == TabSheet3)
        return QBEDetailPage;
    return ExtPageControl1->ActivePage() == TabSheet2 ? QBEAdvancedPage : QBEGeneralPage;
}

// Used when a scheme is loaded. The detail tab has to be visible before it can become active, and
// the change handler is called directly so that the default button fits the page.
void TQBEForm::SetActivePageIndex(Integer Page)
{
    if (Page == QBEDetailPage)
        TabSheet3->SetTabVisible(true);
    ExtPageControl1->SetActivePage(Page == QBEDetailPage ? TabSheet3 : Page == QBEAdvancedPage ? TabSheet2 : TabSheet1);
    ExtPageControl1Change(ExtPageControl1);
}

// ---- What the owner gives ----

TQBEDateFormat TQBEForm::DateFormat() const
{
    TQBEDateFormat format;
    // Without an owner form the format keeps its initial values. Without a TdmRadical behind that
    // form only the year-month mask does.
    if (const TfrmBase* owner = OwnerForm()) {
        format.Kind = owner->DateFormatKind;
        format.Separator = owner->DateSeparator;
        if (const auto* dm = dynamic_cast<const TdmRadical*>(owner->DataModule))
            format.YearMonthMask = dm->YMFieldEditMask();
    }
    return format;
}

// An unset Variant stands for no server. Callers test for varDispatch before a call, which covers
// a missing owner, a data module of another type and a server that is not connected.
Variant TQBEForm::ServerObject() const
{
    const TfrmBase* owner = OwnerForm();
    const auto* dm = owner ? dynamic_cast<const TdmRadical*>(owner->DataModule) : nullptr;
    return dm ? dm->AppServer : Variant();
}

AnsiString TQBEForm::UserID() const
{
    const TfrmBase* owner = OwnerForm();
    return owner && owner->Brokers ? owner->Brokers->UserID : AnsiString();
}

AnsiString TQBEForm::ProgramID() const
{
    const TfrmBase* owner = OwnerForm();
    return owner && owner->Brokers ? owner->Brokers->ProgramID : AnsiString();
}

// ForUI, FromUI and ForDB leave the text conversion to the owner form and return the text
// unchanged without one. Texts from a scheme go through ForUI, conditions handed out through
// FromUI, and names and scheme texts bound for the server through ForDB.
AnsiString TQBEForm::ForUI(const AnsiString& Text) const
{
    const TfrmBase* owner = OwnerForm();
    return owner ? VarToStr(owner->ConvertForUI(Variant(Text))) : Text;
}

AnsiString TQBEForm::FromUI(const AnsiString& Text) const
{
    const TfrmBase* owner = OwnerForm();
    return owner ? VarToStr(owner->ConvertFromUI(Variant(Text))) : Text;
}

AnsiString TQBEForm::ForDB(const AnsiString& Text) const
{
    const TfrmBase* owner = OwnerForm();
    return owner ? VarToStr(owner->ConvertForDB(Variant(Text))) : Text;
}

// ---- Binding ----

void TQBEForm::InitMaster(TDataSet* DataSet, const AnsiString& TableName, const AnsiString& KeyFields,
                          const AnsiString& SelectColumns, bool NoTopRowLimit)
{
    // May be called again for another dataset. The dataset and its names are stored first because
    // both field lists below are built from them.
    MasterDataSet = DataSet;
    MasterTable = TableName;
    MasterKeyFields = KeyFields;
    // For the ATTACH table the select list is fixed here and the one passed in is ignored. It
    // supplies the expressions behind the joined name columns.
    MasterSelectColumns = SameText(TableName, "ATTACH")
                              ? AnsiString("VKTMA.MA002 UserName, ZEB.MB002 ProgName, VKT.MB002 CompanyName, "
                                           "RUV.Status, RUV.DocName, RUV.DocType, RUV.Description")
                              : Trim(SelectColumns);
    BuildFieldLists();
    // The two flags are equal just when the panel's state has to change, so a repeated call leaves
    // the height alone. Hiding the panel takes its 33 pixels off, from 400 to 367, and showing it
    // adds them again.
    if (Panel2->Visible() == NoTopRowLimit) {
        Panel2->SetVisible(!NoTopRowLimit);
        SetClientHeight(ClientHeight() + (NoTopRowLimit ? -33 : 33));
    }
    ExtPageControl1->SetActivePage(TabSheet1);
    // The columns are built anew, so a second call does not add another pair.
    lstCondition->Columns()->Clear();
    TListColumn* nameColumn = lstCondition->Columns()->Add();
    nameColumn->SetCaption(MsgLine(2));
    nameColumn->SetAlignment(taRightJustify);
    nameColumn->SetWidth(TListColumn::ColumnTextWidth);
    TListColumn* dateColumn = lstCondition->Columns()->Add();
    dateColumn->SetCaption(MsgLine(3));
    dateColumn->SetWidth(TListColumn::ColumnTextWidth);
    try {
        if (SchemeListOnBind)
            LoadSchemeList();
    } catch (const Exception& e) {
        // The schemes are a shortcut: the dialog works on without them.
        WriteAlertLog("VkQBE-LoadSchemeList", e.Message(), "D");
    }
    BuildGridFieldList();
    // The form's texts are converted once only. Until then the two list builders pass labels
    // through FromUI, so that this conversion can take them along with the rest; it therefore has
    // to come after them.
    if (!Converted) {
        VkConverter->ConvertFormExcept(this, Variant(), true);
        Converted = true;
    }
    // The starting rows need the labels of an open dataset; without one the grid stays empty but
    // usable.
    if (!DataSet || !DataSet->Active())
        return;
    // Offers the key fields as ready rows. The counter moves on only for a key that exists and is
    // visible, so skipped keys leave no gaps.
    Integer row = 1;
    for (const AnsiString& key : KeyNames(KeyFields)) {
        const TField* field = DataSet->FindField(key);
        if (!field || !field->Visible())
            continue;
        if (row >= sg1->RowCount())
            sg1->SetRowCount(row + 1);
        sg1->SetCellText(kFieldCol, row, Trim(field->DisplayLabel()));
        // Has to come after the label is written, since it uses the label to find the record that
        // shapes the value cell.
        SetUpGridValueCell(row);
        ++row;
    }
    // The cursor waits at the first value, as the field beside it is usually filled in already.
    sg1->SetRow(1);
    sg1->SetCol(kValueCol);
}

void TQBEForm::InitDetail(TDataSet* DataSet, const AnsiString& TableName, const AnsiString& KeyFields,
                          const AnsiString& SelectColumns, const AnsiString& JoinText)
{
    // Comes after InitMaster, whose setting of the row-limit panel decides below whether the
    // detail choice is offered.
    DetailDataSet = DataSet;
    DetailTable = TableName;
    DetailKeyFields = KeyFields;
    HasDetail = true;
    DetailSelectColumns = Trim(SelectColumns);
    // An empty join text leaves an earlier one in force.
    if (!Trim(JoinText).empty())
        DetailJoin = JoinText;
    chkBody->SetVisible(Panel2->Visible());
    BuildDetailFieldList();
}

void TQBEForm::SetTopRows(Integer Value)
{
    // A limit that is not in the list is put at its top, so any number can be shown as the
    // selected item.
    const AnsiString text = IntToStr(Value);
    TStrings* items = cbTopRow->Items();
    if (items->IndexOf(text) < 0)
        items->Insert(0, text);
    cbTopRow->SetItemIndex(items->IndexOf(text));
    cbTopRow->SetText(text);
}

Integer TQBEForm::GetTopRows() const
{
    // An empty text or one that is no number counts as 500, the value the constructor shows. Zero
    // is a number and is returned as such.
    Integer rows = 0;
    return TryStrToInt(Trim(cbTopRow->Text()), rows) ? rows : 500;
}

// ---- Field lists ----

std::vector<TQBEForm::TFieldLine> TQBEForm::FieldLines(TDataSet* DataSet, const AnsiString& SelectColumns,
                                                        bool Detail) const
{
    // Each entry pairs the line shown, label, TAB and SQL column, with the field's name. Two lists
    // are kept so that the record stamps come after the ordinary fields whatever their place in
    // the dataset.
    std::vector<TFieldLine> ordinary;
    std::vector<TFieldLine> system;
    if (!DataSet)
        return ordinary;
    const std::vector<AnsiString> items = SelectItems(SelectColumns);
    const AnsiString table = Detail ? DetailTable : MasterTable;
    const bool attach = SameText(table, "ATTACH");
    for (Integer i = 0; i < DataSet->FieldCount(); ++i) {
        const TField* field = DataSet->Fields()->Fields(i);
        // Calculated and lookup fields exist only in the client, so the server could not filter by
        // them.
        if (field->FieldKind() != fkData)
            continue;
        const AnsiString name = field->FieldName();
        AnsiString label = Trim(field->DisplayLabel());
        if (!Converted)
            label = FromUI(label);
        const AnsiString padded = PadLabel(label, LabelWidth) + "\t";
        // The stamps are taken before the visibility test, so they can be chosen even when the
        // form hides them.
        if (IsSystemFieldName(name)) {
            system.push_back({padded + name, name});
            continue;
        }
        if (!field->Visible() && !(attach && Detail))
            continue;
        static const char* const attachFields[] = {"Parent", "KeyValues", "CompanyID", "UserID", "Type", "SeqNo",
                                                   "FileName", "DocID", "Revision", "AddDate", "AddTime",
                                                   "KeyFields"};
        // These fields are columns of the table itself and go in under their own names: TA001 by
        // its two-digit ending, a three-digit ending on the detail page, and the known columns of
        // ATTACH.
        bool byName = IsErpColumn(name, 2) || (Detail && IsErpColumn(name, 3)) || (attach && Detail);
        for (const char* attachField : attachFields)
            byName = byName || (attach && SameText(name, attachField));
        if (byName) {
            ordinary.push_back({padded + name, name});
            continue;
        }
        // For any other field only the select list could tell where it comes from, so without one
        // the field is not offered.
        if (items.empty())
            continue;
        bool found = false;
        const AnsiString expression = SelectExpression(items, name, &found);
        if (!found) {
            ordinary.push_back({padded + name, name});
            continue;
        }
        // A detail field whose select item contains a SELECT is computed by a subquery and is left
        // out of the list.
        if (Detail) {
            bool subQuery = false;
            for (const AnsiString& item : items)
                subQuery = subQuery || (item.find(name) != AnsiString::npos && UpperCase(item).find("SELECT") != AnsiString::npos);
            if (subQuery)
                continue;
        }
        // The expression and not the alias follows the TAB: ProgName is listed with ZEB.MB002, and
        // LineColumn later takes that into the condition. The name is still needed to find the
        // field in the dataset.
        ordinary.push_back({padded + (expression.empty() ? name : expression), name});
    }
    ordinary.insert(ordinary.end(), system.begin(), system.end());
    return ordinary;
}

void TQBEForm::BuildFieldLists()
{
    // The names and the combo lines are filled side by side and must stay in step: AssignClause
    // and SetUpValueEditor use the combo's index to read the name. The sort source list gets the
    // same lines.
    FieldNames()->Clear();
    cboField->Items()->Clear();
    ListBox1->Items()->Clear();
    for (const TFieldLine& line : FieldLines(MasterDataSet, MasterSelectColumns, false)) {
        FieldNames()->Add(line.Name);
        cboField->Items()->Add(line.Line);
        ListBox1->Items()->Add(line.Line);
    }
    // Selecting an item in code does not prepare the value editor, so this is done directly for
    // the first field.
    if (cboField->Items()->Count() > 0) {
        cboField->SetItemIndex(0);
        SetUpValueEditor(false);
    }
}

void TQBEForm::BuildDetailFieldList()
{
    // The same pairing of names and lines for the detail page. There is no sort list to fill,
    // since the order is made from master columns only.
    DetailFieldNames()->Clear();
    cboField2->Items()->Clear();
    for (const TFieldLine& line : FieldLines(DetailDataSet, DetailSelectColumns, true)) {
        DetailFieldNames()->Add(line.Name);
        cboField2->Items()->Add(line.Line);
    }
    if (cboField2->Items()->Count() > 0) {
        cboField2->SetItemIndex(0);
        SetUpValueEditor(true);
    }
}

void TQBEForm::BuildGridFieldList()
{
    // Records and grid rows are dropped together, because a row finds its record by label and
    // would otherwise point to a field of the previous dataset.
    RecordInfos()->ClearRecords();
    ClearGrid();
    if (!MasterDataSet)
        return;
    const TfrmBase* owner = OwnerForm();
    const auto* dm = owner ? dynamic_cast<const TdmRadical*>(owner->DataModule) : nullptr;
    const auto* wwSet = dynamic_cast<const TwwClientDataSet*>(MasterDataSet);
    const std::vector<AnsiString> items = SelectItems(MasterSelectColumns);
    AnsiString fieldPicks;
    for (Integer i = 0; i < MasterDataSet->FieldCount(); ++i) {
        TField* field = MasterDataSet->Fields()->Fields(i);
        if (field->FieldKind() != fkData || !field->Visible())
            continue;
        const TFieldType type = field->DataType();
        // Fields that are neither text nor numbers, such as memos and pictures, get no record, so
        // the grid cannot filter by them.
        if (!IsQBETextKind(type) && !IsQBENumericKind(type))
            continue;
        const AnsiString name = field->FieldName();
        AnsiString expression;
        if (IsErpColumn(name, 2) || SameText(MasterTable, "ATTACH")) {
            expression = Qualified(MasterTable, name);
        } else if (const size_t at = MasterSelectColumns.find(name); at != AnsiString::npos) {
            // What stands between the previous comma and the field's name is its expression:
            // "ZEB.MB002" in "RUV.Status, ZEB.MB002 ProgName". With nothing there, the name is the
            // expression itself.
            AnsiString before = MasterSelectColumns.substr(0, at);
            const size_t comma = before.rfind(',');
            expression = Trim(comma == AnsiString::npos ? before : before.substr(comma + 1));
            if (expression.empty())
                expression = name;
        } else if (MasterSelectColumns.empty()) {
            continue;
        } else {
            expression = Qualified(MasterTable, name);
        }
        auto* record = TRecordInfo::Create();
        record->Caption = Trim(field->DisplayLabel());
        record->FieldType = type;
        record->FieldExpr = expression;
        AnsiString controlType, parameters;
        // The first match decides how the value is entered. Date and year-month fields are
        // recognised by the display handler the data module attached to them, since their data
        // type is plain text or a number.
        if (wwSet && wwSet->GetControlType(name, controlType, parameters) && SameText(controlType, "CheckBox")) {
            record->IsCheckBox = true;
        } else if (dm && field->OnGetText == Method(const_cast<TdmRadical*>(dm), &TdmRadical::DateFieldGetText)) {
            record->EditMask = dm->DateFieldEditMask();
        } else if (dm && field->OnGetText == Method(const_cast<TdmRadical*>(dm), &TdmRadical::YMFieldGetText)) {
            record->EditMask = dm->YMFieldEditMask();
        }
        if (owner) {
            // The choices are copied from the first combo box on the owner form that is bound to
            // the same field, so the grid offers what the form offers.
            for (Integer c = 0; c < owner->ComponentCount(); ++c) {
                const auto* combo = dynamic_cast<const TwwDBComboBox*>(owner->Components(c));
                if (combo && SameText(combo->DataField(), name)) {
                    record->PickList()->Assign(combo->Items());
                    break;
                }
            }
        }
        // From here on the list owns the record and ClearRecords frees it.
        RecordInfos()->AddObject(name + "=" + record->Caption, record);
        const AnsiString shown = Converted ? record->Caption : FromUI(record->Caption);
        // The grid shows the part before the TAB, the label, which is what FindByLabel is later
        // asked for.
        fieldPicks += shown + "\t" + name + "\r\n";
    }
    sg1->SetControlCell(kFieldCol, -1, ck_picklist, fieldPicks, true);
}

void TQBEForm::ClearGrid()
{
    // Rows are removed from the bottom up, so that the numbers of those still to go do not shift.
    // Row 1 stays and is only emptied, as the grid needs a data row under its heading.
    for (Integer row = sg1->RowCount() - 1; row >= 2; --row)
        sg1->RemoveRow(row);
    sg1->SetRowCount(2);
    for (Integer col = 0; col < 4; ++col) {
        sg1->SetCellText(col, 1, "");
        // The control, mask and alignment of the cell go as well; otherwise the next field would
        // inherit the editor of the last one.
        sg1->ResetPropCell(col, 1);
    }
}

// ---- The criteria grid ----

AnsiString TQBEForm::OperatorCode(const AnsiString& Display) const
{
    // The list is set for the whole column, so the one in row 1 serves any row. A text without a
    // match is returned as it is, which lets a cell that already holds a code, such as ">=", pass.
    const TGridStrings* picks = sg1->GetCellPickList(kOperatorCol, 1);
    const AnsiString trimmed = Trim(Display);
    if (!picks)
        return trimmed;
    for (Integer i = 0; i < picks->Count(); ++i) {
        const AnsiString line = picks->Strings(i);
        const size_t tab = line.find('\t');
        if (tab != AnsiString::npos && line.substr(0, tab) == trimmed)
            return line.substr(tab + 1);
    }
    return trimmed;
}

// Takes the cells as shown, operators included as display text. That suits a saved scheme, which
// is written back into the cells; for SQL, BuildRowClause translates the operator.
std::vector<TQBEGridRow> TQBEForm::GridRows() const
{
    std::vector<TQBEGridRow> rows;
    for (Integer row = 1; row < sg1->RowCount(); ++row)
        rows.push_back({sg1->Cells(kFieldCol, row), sg1->Cells(kOperatorCol, row), sg1->Cells(kValueCol, row),
                        sg1->Cells(kLogicCol, row)});
    return rows;
}

AnsiString TQBEForm::BuildRowClause(Integer Row) const
{
    // The heading row and rows beyond the grid give an empty clause, the same answer as an
    // unfinished row.
    if (Row < sg1->FixedRows() || Row >= sg1->RowCount())
        return {};
    TQBEGridRow row{sg1->Cells(kFieldCol, Row), OperatorCode(sg1->Cells(kOperatorCol, Row)),
                    sg1->Cells(kValueCol, Row), sg1->Cells(kLogicCol, Row)};
    // The value of a check-box cell is the checked or unchecked value it shows.
    return ::BuildRowClause(row, *RecordInfos(), DateFormat());
}

AnsiString TQBEForm::BuildGridCondition() const
{
    std::vector<AnsiString> clauses;
    // Unfinished rows are left out, so a half-filled row in the middle does not break the joining
    // of those around it.
    for (Integer row = 1; row < sg1->RowCount(); ++row) {
        const AnsiString clause = BuildRowClause(row);
        if (!clause.empty())
            clauses.push_back(clause);
    }
    return ::BuildGridCondition(clauses);
}

// Prepares the value cell for the field named in the row, and always empties it first. Whoever
// wants to set a value has to do so after this call.
void TQBEForm::SetUpGridValueCell(Integer Row)
{
    sg1->SetCellText(kValueCol, Row, "");
    sg1->ResetPropCell(kValueCol, Row);
    const TRecordInfo* record = RecordInfos()->FindByLabel(Trim(sg1->Cells(kFieldCol, Row)));
    if (!record)
        return;
    // The right alignment is more than looks: sg1ValidateEdit takes it as the sign that the cell
    // must hold a number. Number fields with a pick list keep the other alignment, since their
    // cell shows a text.
    if (IsQBENumericKind(record->FieldType) && record->PickList()->Count() == 0) {
        sg1->SetAlignCell(kValueCol, Row, TMyAlign::alRight);
    } else if (record->IsCheckBox) {
        // The cell starts as N, a real value and not an empty one, so the row counts as soon as it
        // has an operator.
        sg1->SetControlCell(kValueCol, Row, ck_checkbox, "Y;N", false);
        sg1->SetCellText(kValueCol, Row, "N");
    } else {
        // The mask may be empty, which leaves the cell free. A pick list is set after it.
        sg1->SetEditMaskCell(kValueCol, Row, record->EditMask);
        if (record->PickList()->Count() > 0)
            sg1->SetControlCell(kValueCol, Row, ck_picklist, record->PickList()->Text(), true);
    }
}

void TQBEForm::sg1ValidateEdit(TObject*, Integer ACol, Integer ARow, bool& Result)
{
    if (ACol == kFieldCol) {
        // Only a change of field empties the value; leaving the cell with the same field keeps
        // what was typed.
        if (Trim(sg1->Cells(kFieldCol, ARow)) != LastGridField) {
            SetUpGridValueCell(ARow);
            LastGridField = Trim(sg1->Cells(kFieldCol, ARow));
        }
        return;
    }
    if (ACol != kValueCol)
        return;
    const AnsiString text = sg1->Cells(kValueCol, ARow);
    if (Trim(text).empty())
        return;
    // A text that is no number is cleared without a message, and the user may move on. Dates are
    // treated more strictly below and hold the user in the cell.
    if (sg1->GetAlignCell(kValueCol, ARow) == TMyAlign::alRight) {
        if (QBENumberText(text).empty())
            sg1->SetCellText(kValueCol, ARow, "");
        return;
    }
    const TRecordInfo* record = RecordInfos()->FindByLabel(Trim(sg1->Cells(kFieldCol, ARow)));
    if (!record || record->EditMask.empty())
        return;
    // An untouched mask is not an entry: a cell with nothing but the mask or its separators is
    // made empty, so BuildRowClause leaves the row out and no date error appears.
    const AnsiString emptyMask = GridFormatMaskText(record->EditMask, "");
    if (text == emptyMask || Trim(ReplaceAllStr(text, DateFormat().Separator, "", true)).empty()) {
        sg1->SetCellText(kValueCol, ARow, "");
        return;
    }
    const TQBEDateFormat dates = DateFormat();
    // A year-month has no day and cannot pass the date test, so it gets its own test and its own
    // message.
    if (IsYearMonthMask(*record, dates)) {
        if (YearMonthValue(text, dates).empty()) {
            ShowError(MsgLine(7));
            Result = false;
        }
        return;
    }
    // ConvertDateValue accepts any three whole numbers. A date such as 31 February is only caught
    // here, by the calendar test on its result.
    if (!IsValidYYYYMMDD(ConvertDateValue(text, dates.Kind, dates.Separator))) {
        ShowError(MsgLine(6));
        Result = false;
    }
}

// ---- Advanced and detail pages ----

void TQBEForm::SetUpValueEditor(bool Detail)
{
    // One routine serves both pages; Detail picks the matching set of controls, names and dataset,
    // and the rest is the same.
    TComboBox* fields = Detail ? cboField2 : cboField;
    TClientDataSet* temp = Detail ? cdsTemp2 : cdsTemp;
    TwwDBComboBox* combo = Detail ? cboValue2 : cboValue;
    TFDbCheckBox* check = Detail ? ckbValue2 : ckbValue;
    TStringList* names = Detail ? DetailFieldNames() : FieldNames();
    TDataSet* dataSet = Detail ? DetailDataSet : MasterDataSet;
    const Integer index = fields->ItemIndex();
    if (!temp->Active())
        return;
    // A post returns the dataset to browsing, where the field could not be cleared.
    if (temp->State() == dsBrowse)
        temp->Edit();
    temp->FieldByName("QBE")->Clear();
    SetUpValueField(Detail);
    // The combo box without choices is the plain form of the editor. It is set first, so that each
    // early return below leaves a usable state and nothing from the previous field.
    combo->SetVisible(true);
    check->SetVisible(false);
    combo->Items()->Clear();
    combo->SetMapList(false);
    if (index < 0 || index >= names->Count() || !dataSet)
        return;
    const auto* wwSet = dynamic_cast<const TwwClientDataSet*>(dataSet);
    AnsiString controlType, parameters;
    if (!wwSet || !wwSet->GetControlType(names->Strings(index), controlType, parameters))
        return;
    if (SameText(controlType, "CheckBox")) {
        // The parameters read checked value, semicolon, unchecked value. From "Y;N" the box writes
        // Y when ticked and N when not.
        check->SetValueChecked(GetToken(parameters, ";", 1));
        check->SetValueUnchecked(GetToken(parameters, ";", 2));
        check->SetVisible(true);
        combo->SetVisible(false);
        return;
    }
    if (!SameText(controlType, "CustomEdit") || !OwnerForm())
        return;
    // The first parameter names a control on the owner form. If it is a combo box, its style and
    // choices are copied, so the value is picked here as it is on the form.
    if (const auto* source = dynamic_cast<const TwwDBComboBox*>(OwnerForm()->FindComponent(GetToken(parameters, ";", 1)))) {
        combo->SetStyle(source->Style());
        combo->SetMapList(source->MapList());
        combo->Items()->Assign(source->Items());
    }
}

void TQBEForm::cboFieldChange(TObject*) { SetUpValueEditor(false); }

void TQBEForm::cboField2Change(TObject*) { SetUpValueEditor(true); }

void TQBEForm::AssignClause(bool Detail)
{
    TComboBox* fields = Detail ? cboField2 : cboField;
    TComboBox* operators = Detail ? CbOperator2 : CbOperator;
    TClientDataSet* temp = Detail ? cdsTemp2 : cdsTemp;
    TMemo* memo = Detail ? Memo2 : Memo1;
    TRadioGroup* logic = Detail ? rgLogic2 : rgLogic;
    TWinControl* editor = Detail ? static_cast<TWinControl*>(cboValue2) : static_cast<TWinControl*>(cboValue);
    TStringList* names = Detail ? DetailFieldNames() : FieldNames();
    TDataSet* dataSet = Detail ? DetailDataSet : MasterDataSet;

    // Taking the focus away makes the editor hand its text to the bound field; without this the
    // last typed value would be missing from the post.
    SetActiveControl(nullptr);
    if (temp->State() == dsEdit || temp->State() == dsInsert)
        temp->Post();
    const AnsiString value = temp->Active() ? temp->FieldByName("QBE")->AsString() : AnsiString();
    // Straight back to editing, so the editor takes the next value even if this one is refused
    // below.
    if (temp->Active())
        temp->Edit();
    const Integer index = fields->ItemIndex();
    if (Trim(value).empty() || index < 0 || index >= names->Count()) {
        ShowError(MsgLine(0));
        if (Showing() && editor->CanFocus())
            editor->SetFocus();
        return;
    }
    TQBEAssign assign;
    assign.Column = LineColumn(fields->Items()->Strings(index));
    assign.FieldName = names->Strings(index);
    const TField* field = dataSet ? dataSet->FindField(assign.FieldName) : nullptr;
    // A field the dataset does not have is treated as text, so its value is quoted and not checked
    // as a number.
    assign.FieldType = field ? field->DataType() : ftString;
    assign.OperatorIndex = operators->ItemIndex();
    assign.Value = value;
    assign.SelectColumns = Detail ? DetailSelectColumns : MasterSelectColumns;
    assign.Table = Detail ? DetailTable : MasterTable;
    assign.SQLType = OwnerForm() ? OwnerForm()->SQLType : 0;
    const AnsiString clause = BuildAssignClause(assign);
    if (clause.empty()) {
        // A value that cannot stand in the condition (no number for a number field) adds nothing.
        ShowError(MsgLine(0));
        if (Showing() && editor->CanFocus())
            editor->SetFocus();
        return;
    }
    TStrings* lines = memo->Lines();
    // Item 1 of the group is OR, as the constructor filled it; no choice counts as AND.
    const AnsiString join = logic->ItemIndex() == 1 ? "OR" : "AND";
    // The first clause stands alone and later ones bring their joining word along: "(T.TA001 =
    // '5')" is followed by "  AND (T.TA002 = '7')". The memo can so be read as one condition from
    // top to bottom.
    lines->Add(lines->Count() > 0 ? "  " + join + " " + clause : clause);
    logic->SetEnabled(lines->Count() > 0);
}

void TQBEForm::BbAssignClick(TObject*) { AssignClause(false); }

void TQBEForm::BbAssign2Click(TObject*) { AssignClause(true); }

void TQBEForm::BBClearClick(TObject*)
{
    Memo1->Lines()->Clear();
    rgLogic->SetEnabled(false);
}

void TQBEForm::BBClear2Click(TObject*)
{
    Memo2->Lines()->Clear();
    rgLogic2->SetEnabled(false);
}

// The memo can be edited by hand too, so the group follows its content and not just the two
// buttons.
void TQBEForm::Memo1Change(TObject*) { rgLogic->SetEnabled(Memo1->Lines()->Count() > 0); }

void TQBEForm::Memo2Change(TObject*) { rgLogic2->SetEnabled(Memo2->Lines()->Count() > 0); }

// The detail page exists for the user only while the box is ticked: ticking opens it, unticking
// goes back to the advanced page.
void TQBEForm::chkBodyClick(TObject*)
{
    TabSheet3->SetTabVisible(chkBody->Checked());
    ExtPageControl1->SetActivePage(chkBody->Checked() ? TabSheet3 : TabSheet2);
    ExtPageControl1Change(ExtPageControl1);
}

void TQBEForm::SpeedButton1Click(TObject*)
{
    TStrings* target = ListBox2->Items();
    // Copies the chosen fields to the sort list and skips those already there, since a column
    // sorted twice has no use. The order of arrival is the order of sorting until the user drags
    // the lines.
    for (Integer i = 0; i < ListBox1->Items()->Count(); ++i) {
        const bool chosen = ListBox1->MultiSelect() ? ListBox1->Selected(i) : i == ListBox1->ItemIndex();
        if (chosen && target->IndexOf(ListBox1->Items()->Strings(i)) < 0)
            target->Add(ListBox1->Items()->Strings(i));
    }
}

void TQBEForm::SpeedButton2Click(TObject*)
{
    const Integer index = ListBox2->ItemIndex();
    if (index >= 0 && index < ListBox2->Items()->Count())
        ListBox2->Items()->Delete(index);
}

// Reads the sort list from top to bottom. The column is the part after the TAB, and a tick in this
// list means descending.
std::vector<TQBESortItem> TQBEForm::SortItems() const
{
    std::vector<TQBESortItem> items;
    for (Integer i = 0; i < ListBox2->Items()->Count(); ++i)
        items.push_back({LineColumn(ListBox2->Items()->Strings(i)), ListBox2->GetChecked(i)});
    return items;
}

// ---- Building the condition ----

void TQBEForm::DoCondition()
{
    // Only the active page counts: criteria typed on another one are not mixed in. The results
    // stay in the members until the next call, and Condition reads them.
    if (ActivePageIndex() == QBEGeneralPage) {
        // The cell being edited has not handed over its text yet, so without this the last value
        // typed would be missing.
        if (sg1->Editing())
            sg1->EndEdit(false);
        MasterCondition = BuildGridCondition();
        // The grid has no sort choice. The empty order makes Execute fall back to the key fields,
        // and an earlier order must not linger.
        OrderBy.clear();
        return;
    }
    if (!chkBody->Checked()) {
        MasterCondition = Memo1->Lines()->Text();
    } else {
        // MasterCondition keeps the master part alone, while the text with the subquery goes into
        // CombinedCondition, so the two can be read apart.
        MasterCondition = Trim(Memo1->Lines()->Text());
        DetailCondition = Trim(Memo2->Lines()->Text());
        TQBEDetailQuery query;
        query.MasterCondition = MasterCondition;
        query.DetailCondition = DetailCondition;
        query.MasterTable = MasterTable;
        query.MasterKeyFields = MasterKeyFields;
        query.DetailTable = DetailTable;
        query.DetailKeyFields = DetailKeyFields;
        query.CompanyDatabase = OwnerForm() ? OwnerForm()->CompanyDatabase : AnsiString();
        query.DetailJoin = DetailJoin;
        CombinedCondition = BuildCombinedCondition(query);
    }
    OrderBy = BuildOrderList(SortItems(), MasterSelectColumns, MasterTable);
}

// Runs while the dialog is closing with OK, so the texts are ready when ShowModal returns in
// Execute.
void TQBEForm::BBOKClick(TObject*) { DoCondition(); }

AnsiString TQBEForm::Condition() const
{
    // The same test as in DoCondition: the combined text is current only if the box was ticked and
    // the general page was not active. Changing the page between the two calls could pick an
    // outdated text.
    const bool combined = chkBody->Checked() && ActivePageIndex() != QBEGeneralPage;
    return FromUI(combined ? CombinedCondition : MasterCondition);
}

bool TQBEForm::Execute(AnsiString& Condition, AnsiString& Order)
{
    // After Cancel both arguments keep the caller's values.
    if (ShowModal() != mrOk)
        return false;
    // The caller always gets an order where key fields are known. BuildCondition, in contrast,
    // hands the order out as it is, even empty.
    Order = Trim(OrderBy).empty() ? MasterKeyFields : OrderBy;
    Condition = this->Condition();
    return true;
}

// Gives the condition for the current input without showing the dialog, for callers that have
// loaded a scheme or set the controls in code.
void TQBEForm::BuildCondition(AnsiString& Condition, AnsiString& Order)
{
    DoCondition();
    Condition = this->Condition();
    Order = OrderBy;
}

void TQBEForm::Release() { Free(); }

// ---- Query schemes ----

AnsiString TQBEForm::SchemeText() const
{
    // Collects the controls as they stand; only the content of the active page is saved, with the
    // advanced and detail pages counted as one.
    TQBESchemeContent content;
    content.TopRows = cbTopRow->Text();
    const Integer page = ActivePageIndex();
    if (page == QBEGeneralPage) {
        content.Rows = GridRows();
        return BuildSchemeText(page, content);
    }
    content.Condition = Memo1->Lines()->Text();
    for (Integer i = 0; i < ListBox2->Items()->Count(); ++i) {
        // The whole line is kept, label and column, so that it can be put back into the list as it
        // was.
        content.SortItems.push_back(ListBox2->Items()->Strings(i));
        content.SortDescending.push_back(ListBox2->GetChecked(i));
    }
    content.WithDetail = chkBody->Checked();
    content.DetailCondition = Memo2->Lines()->Text();
    return BuildSchemeText(page, content);
}

bool TQBEForm::SaveScheme(const AnsiString& Name, bool Replace)
{
    // Any failure, from a missing server to an error in the call, comes back as False, and the
    // caller shows one message for all of them.
    try {
        const Variant server = ServerObject();
        if (server.Type() != varDispatch)
            return false;
        const AnsiString today = FormatDateTime("yyyymmdd", Now());
        // The server reads these by position: name, user, day, program, scheme text, page, and
        // whether a scheme of that name may be replaced.
        const Variant scheme = VarArrayOf({ForDB(Name), UserID(), today, ProgramID(), ForDB(SchemeText()),
                                           IntToStr(ActivePageIndex()), Replace ? "Y" : "N"});
        const AnsiString error = VarToStr(OleCall(server, ServerMember::InsertConTable, {VariantToWideCP(scheme, 936)}));
        // The server answers with an error text; an empty one means success.
        return error.empty();
    } catch (const Exception&) {
        return false;
    }
}

bool TQBEForm::LoadScheme(Integer Page, const AnsiString& SchemeText)
{
    try {
        // The page number comes from storage, so a value outside the three pages is refused before
        // a control is touched.
        if (Page < QBEGeneralPage || Page > QBEDetailPage)
            return false;
        const TQBESchemeContent content = ParseSchemeText(Page, SchemeText);
        SetActivePageIndex(Page);
        cbTopRow->SetText(content.TopRows);
        if (Page == QBEGeneralPage) {
            ClearGrid();
            Integer row = 1;
            for (const TQBEGridRow& cells : content.Rows) {
                if (row >= sg1->RowCount())
                    sg1->SetRowCount(row + 1);
                sg1->SetCellText(kFieldCol, row, ForUI(cells.Field));
                // Empties the value cell and gives it the editor of the field just named, so
                // operator and value can only be written afterwards.
                SetUpGridValueCell(row);
                sg1->SetCellText(kFieldCol, row, ForUI(cells.Field));
                sg1->SetCellText(kOperatorCol, row, ForUI(cells.Operator));
                sg1->SetCellText(kValueCol, row, ForUI(cells.Value));
                sg1->SetCellText(kLogicCol, row, cells.Logic);
                ++row;
            }
            return true;
        }
        // The sort list is emptied first, so that the position of each added line equals its index
        // and the tick lands on the right one.
        ListBox2->Items()->Clear();
        Memo1->Lines()->SetText(ForUI(content.Condition));
        for (size_t i = 0; i < content.SortItems.size(); ++i) {
            ListBox2->Items()->Add(ForUI(content.SortItems[i]));
            ListBox2->SetChecked(Integer(i), content.SortDescending[i]);
        }
        chkBody->SetChecked(content.WithDetail);
        TabSheet3->SetTabVisible(content.WithDetail);
        Memo2->Lines()->SetText(ForUI(content.DetailCondition));
        // The handlers are called directly so that the joining groups are enabled or not according
        // to the text just loaded.
        Memo1Change(Memo1);
        Memo2Change(Memo2);
        // Set once more because ticking the detail box can switch to another page on its own.
        SetActivePageIndex(Page);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// Answers True once after a successful LoadSchemeList and then False until the next one, so a
// caller can avoid loading the same list again.
bool TQBEForm::TakeFreshSchemes()
{
    return std::exchange(m_freshSchemes, false);
}

void TQBEForm::LoadSchemeList()
{
    // Lowered at the start and raised only at the very end, so neither an error nor a missing
    // server leaves it True.
    m_freshSchemes = false;
    lstCondition->Items()->Clear();
    const TfrmBase* owner = OwnerForm();
    const auto* dm = owner ? dynamic_cast<const TdmRadical*>(owner->DataModule) : nullptr;
    const Variant server = ServerObject();
    if (!dm || server.Type() != varDispatch)
        return;
    TCursor saved = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
    // Filled in the list style, then shown again in the user's style.
    const TViewStyle style = lstCondition->ViewStyle();
    lstCondition->SetViewStyle(vsList);
    // Both ways out, the error and the normal one, have to bring back the view style and the
    // cursor.
    const auto restore = [&] {
        lstCondition->SetViewStyle(style);
        Screen->SetCursor(saved);
    };
    try {
        // The server call comes before the dataset is reopened, so that the rows read are those
        // for this user and program. The dataset stays open afterwards, because OpenScheme
        // searches in it.
        OleCall(server, ServerMember::LoadTable, {VariantToWideCP(VarArrayOf({UserID(), ProgramID()}), 936)});
        TClientDataSet* schemes = dm->cdsSaveCondition;
        schemes->Close();
        schemes->Open();
        for (schemes->First(); !schemes->Eof(); schemes->Next()) {
            const AnsiString name = schemes->FieldByName("NCONDITION")->AsString();
            const AnsiString created = schemes->FieldByName("CREATE_DATE")->AsString();
            TListItem* item = lstCondition->Items()->Add();
            item->SetImageIndex(0);
            item->SetCaption(Converted ? ForUI(name) : name);
            // A day that can be read as a date is shown in the user's short format; anything else
            // appears as it is stored.
            item->SubItems()->Add(IsValidYYYYMMDD(created) && !created.empty()
                                      ? FormatDateTime(FormatSettings().ShortDateFormat, YYYYMMDDToDate(created))
                                      : created);
        }
    } catch (const Exception& e) {
        restore();
        // Passed on after the display is restored. InitMaster only logs it, since the dialog works
        // without schemes; other callers receive it.
        throw Exception(e.Message());
    }
    restore();
    m_freshSchemes = true;
}

AnsiString TQBEForm::SelectedSchemeName() const
{
    const TListItem* item = lstCondition->Selected();
    return item ? item->Caption() : AnsiString();
}

// Takes the scheme from the dataset LoadSchemeList left open, without another server call. It is
// searched by name, user and program together, since a name alone may occur for several. Any
// failure shows the same message.
bool TQBEForm::OpenScheme(const AnsiString& Name)
{
    const TfrmBase* owner = OwnerForm();
    const auto* dm = owner ? dynamic_cast<const TdmRadical*>(owner->DataModule) : nullptr;
    TClientDataSet* schemes = dm ? dm->cdsSaveCondition : nullptr;
    bool loaded = false;
    if (schemes && schemes->Active() &&
        schemes->Locate("NCONDITION;CREATOR;PROGRAMME", VarArrayOf({ForDB(Name), UserID(), ProgramID()}), {}))
        loaded = LoadScheme(schemes->FieldByName("ActivePage")->AsInteger(),
                            schemes->FieldByName("VCONDITION")->AsString());
    if (!loaded)
        ShowError(MsgLine(4));
    return loaded;
}

// The list is loaded before the event is raised, so a handler that looks at the schemes finds the
// new state.
void TQBEForm::NotifySchemesChanged()
{
    LoadSchemeList();
    OnSchemesChanged(this);
}

void TQBEForm::btnInsertClick(TObject*)
{
    // Ends the open cell so that its text becomes part of the saved scheme.
    if (sg1->Editing())
        sg1->EndEdit(false);
    Variant answer;
    ShowDocuCondition(OwnerForm() ? static_cast<TComponent*>(OwnerForm()) : this, answer);
    // The answer is an array with the name first; anything else means the user gave no name, and
    // nothing is saved.
    const AnsiString name = VarIsArray(answer) ? VarToStr(answer[0]) : AnsiString();
    if (name.empty())
        return;
    // The second element, permission to replace, is optional and counts as no when it is missing.
    if (!SaveScheme(name, VarArrayHighBound(answer, 1) > 0 && answer[1].AsBoolean())) {
        ShowError(MsgLine(1));
        return;
    }
    NotifySchemesChanged();
}

void TQBEForm::btnDeleteClick(TObject*)
{
    const AnsiString name = SelectedSchemeName();
    if (!lstCondition->Selected())
        return;
    if (ShowMessageDlg(MsgLine(5) + name, mtConfirmation, {mbYes, mbNo}) != mrYes)
        return;
    DeleteScheme(name);
}

// Deletes without asking; btnDeleteClick does that. An error text from the server is raised as an
// exception, and the list is reloaded only after success.
void TQBEForm::DeleteScheme(const AnsiString& Name)
{
    const Variant server = ServerObject();
    if (server.Type() != varDispatch)
        return;
    const AnsiString error = VarToStr(OleCall(
        server, ServerMember::DeleteConTable, {VariantToWideCP(VarArrayOf({ForDB(Name), UserID(), ProgramID()}), 936)}));
    if (!error.empty())
        throw Exception(error);
    NotifySchemesChanged();
}

bool TQBEForm::RenameScheme(const AnsiString& OldName, const AnsiString& NewName)
{
    // The name is trimmed before all tests, so blanks around it neither count towards the length
    // nor make it differ from an existing one.
    const AnsiString name = Trim(NewName);
    if (name.empty()) {
        ShowError(MsgLine(8));
        return false;
    }
    if (Integer(name.size()) > kSchemeNameLimit) {
        ShowError(MsgLine(9));
        return false;
    }
    const TListItems* items = lstCondition->Items();
    // The old name is in the list too, so it is exempted here; a user who confirms it unchanged
    // must not be told that it is taken.
    for (Integer i = 0; i < items->Count(); ++i) {
        if (items->Item(i)->Caption() == name && name != OldName) {
            ShowError(MsgLine(10));
            return false;
        }
    }
    // An unchanged name succeeds without a call to the server or a reload.
    if (name == OldName)
        return true;
    const Variant server = ServerObject();
    if (server.Type() != varDispatch)
        return false;
    // Two keys of the same shape, the old and the new: name, user and program. Only the name
    // differs between them.
    const AnsiString error = VarToStr(OleCall(
        server, ServerMember::ChangeConName,
        {VariantToWideCP(VarArrayOf({ForDB(OldName), UserID(), ProgramID()}), 936),
         VariantToWideCP(VarArrayOf({ForDB(name), UserID(), ProgramID()}), 936)}));
    // The user sees the general message, and the server's own text travels on in the exception.
    if (!error.empty()) {
        ShowError(MsgLine(11));
        throw Exception(error);
    }
    NotifySchemesChanged();
    return true;
}

void TQBEForm::lstConditionEdited(TObject*, TListItem* Item, AnsiString& S)
{
    // A refused name leaves the old one in the list (RenameScheme says why); an accepted one reloads the list.
    const AnsiString oldName = Item->Caption();
    if (!RenameScheme(oldName, S))
        S = oldName;
}

// ---- The scheme list's view style ----

namespace {

// The handlers ToolButton1 turns through, by its tag.
constexpr const char* kViewHandlers[] = {"ViewIcon", "ViewSmallIcon", "ViewList", "ViewReport"};

} // namespace

void TQBEForm::SetSchemeViewStyle(Integer Style)
{
    lstCondition->SetViewStyle(static_cast<TViewStyle>(Style));
    // The style number is also the index here, so the items must stand in the order icon, small
    // icon, list, report. A value outside 0 to 3 would read past the array.
    TMenuItem* const items[] = {N7, N8, N9, N10};
    items[Style]->SetChecked(true);
}

void TQBEForm::ViewIconExecute(TObject*) { SetSchemeViewStyle(vsIcon); }
void TQBEForm::ViewSmallIconExecute(TObject*) { SetSchemeViewStyle(vsSmallIcon); }
void TQBEForm::ViewListExecute(TObject*) { SetSchemeViewStyle(vsList); }
void TQBEForm::ViewReportExecute(TObject*) { SetSchemeViewStyle(vsReport); }

void TQBEForm::ToolButton1Click(TObject* Sender)
{
    // Counts 0 to 3 and starts again: after 3 comes 4 % 4, which is 0.
    ToolButton1->Tag = (ToolButton1->Tag + 1) % 4;
    // The handler is found by its name as text: tag 2 gives "ViewList", which becomes
    // "ViewListExecute". A renamed method has to be changed in the name table and the published
    // list as well.
    const auto handler = TNotifyEvent::FromMethod(
        FindPublishedMethod(this, AnsiString(kViewHandlers[ToolButton1->Tag]) + "Execute"));
    handler(Sender);
}

// Makes these methods available by name at run time. ToolButton1Click depends on the four view
// entries; without them its lookup finds nothing to call.
PUBLISHED(TQBEForm, TVKForm)
{
    method("ViewIconExecute", &TQBEForm::ViewIconExecute);
    method("ViewSmallIconExecute", &TQBEForm::ViewSmallIconExecute);
    method("ViewListExecute", &TQBEForm::ViewListExecute);
    method("ViewReportExecute", &TQBEForm::ViewReportExecute);
    method("FormShow", &TQBEForm::FormShow);
    method("FormCreate", &TQBEForm::FormCreate);
    method("FormActivate", &TQBEForm::FormActivate);
    method("FormKeyPress", &TQBEForm::FormKeyPress);
    method("BBOKClick", &TQBEForm::BBOKClick);
    method("DoCondition", &TQBEForm::DoCondition);
    method("BbAssignClick", &TQBEForm::BbAssignClick);
    method("BbAssign2Click", &TQBEForm::BbAssign2Click);
    method("BBClearClick", &TQBEForm::BBClearClick);
    method("BBClear2Click", &TQBEForm::BBClear2Click);
    method("cboFieldChange", &TQBEForm::cboFieldChange);
    method("cboField2Change", &TQBEForm::cboField2Change);
    method("chkBodyClick", &TQBEForm::chkBodyClick);
    method("SpeedButton1Click", &TQBEForm::SpeedButton1Click);
    method("SpeedButton2Click", &TQBEForm::SpeedButton2Click);
    method("btnInsertClick", &TQBEForm::btnInsertClick);
    method("btnDeleteClick", &TQBEForm::btnDeleteClick);
}
