#include "services/host/PrintedForm.h"

#include "platform/graphics/Canvas.h"
#include "platform/graphics/PngSnapshot.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

namespace {

// ---- Reading ----

// The columns every document table carries, which a printed form leaves out.
const std::set<AnsiString> kSystemColumns = {"COMPANY", "CREATOR", "USR_GROUP", "CREATE_DATE",
                                             "MODIFIER", "MODI_DATE", "FLAG"};

// Table and column names come from the program's settings; only plain names reach the statements.
bool IsPlainName(const AnsiString& Name)
{
    if (Name.empty() || Name.size() > 64 || std::isdigit(static_cast<unsigned char>(Name[0])))
        return false;
    return std::all_of(Name.begin(), Name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::vector<AnsiString> NameList(const AnsiString& Setting, const AnsiString& What)
{
    std::vector<AnsiString> names;
    std::size_t start = 0;
    while (start <= Setting.size()) {
        const std::size_t comma = std::min(Setting.find(',', start), Setting.size());
        const AnsiString name = Trim(Setting.substr(start, comma - start));
        if (!name.empty()) {
            if (!IsPlainName(name))
                throw EPrintError(What + " \"" + name + "\" 不是有效的名称");
            names.push_back(UpperCase(name));
        }
        start = comma + 1;
    }
    return names;
}

AnsiString CompanyDatabaseOf(DbConnection& System, const AnsiString& Company)
{
    auto query = System.Prepare("SELECT MB003 FROM VKTMB WHERE MB001 = ?");
    query->BindAll({Company});
    if (!query->Step() || Trim(query->AsText(0)).empty())
        throw EPrintError("公司 [" + Company + "] 不存在");
    return Trim(query->AsText(0));
}

struct TDocumentSettings {
    AnsiString Caption;
    AnsiString HeaderTable;
    std::vector<AnsiString> HeaderKeys;
    AnsiString DetailTable;
    std::vector<AnsiString> DetailKeys;
};

// The print program's own record when it names the tables, else the record of a program it prints for.
TDocumentSettings SettingsOf(DbConnection& System, const AnsiString& PrintProgram)
{
    auto programs = System.Prepare("SELECT MB001, MB002 FROM ZEBMB WHERE UPPER(MB001) = UPPER(?) OR "
                                   "UPPER(MB003) = UPPER(?) ORDER BY CASE WHEN UPPER(MB001) = UPPER(?) THEN 0 "
                                   "ELSE 1 END, MB001");
    programs->BindAll({PrintProgram, PrintProgram, PrintProgram});
    while (programs->Step()) {
        std::map<AnsiString, AnsiString> values;
        auto settings = System.Prepare("SELECT MS002, MS003 FROM ZEBMS WHERE MS001 = ?");
        settings->BindAll({programs->AsText(0)});
        while (settings->Step())
            values[UpperCase(Trim(settings->AsText(0)))] = Trim(settings->AsText(1));
        const std::vector<AnsiString> header = NameList(values["M11_TABLE"], "表");
        if (header.empty())
            continue;
        TDocumentSettings found;
        found.Caption = Trim(programs->AsText(1));
        found.HeaderTable = header.front();
        found.HeaderKeys = NameList(values["M11_KEY"], "栏位");
        const std::vector<AnsiString> detail = NameList(values["D11_TABLE"], "表");
        found.DetailTable = detail.empty() ? AnsiString() : detail.front();
        found.DetailKeys = NameList(values["D11_KEY"], "栏位");
        if (found.HeaderKeys.empty())
            throw EPrintError("作业 [" + PrintProgram + "] 的单头没有键值栏位");
        return found;
    }
    throw EPrintError("打印作业 [" + PrintProgram + "] 不存在或没有单据设定");
}

std::map<AnsiString, AnsiString> LabelsOf(DbConnection& Db, const AnsiString& Table)
{
    std::map<AnsiString, AnsiString> labels;
    auto query = Db.Prepare("SELECT MD002, MD003 FROM $$ZEBMD WHERE UPPER(MD001) = ?");
    query->BindAll({Table});
    while (query->Step())
        if (!Trim(query->AsText(1)).empty())
            labels[UpperCase(Trim(query->AsText(0)))] = Trim(query->AsText(1));
    return labels;
}

AnsiString NumberText(double Value)
{
    if (std::floor(Value) == Value && std::fabs(Value) < 1e15)
        return IntToStr(static_cast<Int64>(Value));
    return FloatToStr(Value);
}

AnsiString ValueText(const DbStatement& Row, int Column)
{
    const DbFieldKind kind = Row.Column(Column).Kind;
    switch (Row.ValueType(Column)) {
    case DbValueType::Null: return {};
    case DbValueType::Integer: return IntToStr(Row.AsInt64(Column));
    case DbValueType::Float: return NumberText(Row.AsFloat(Column));
    case DbValueType::Blob: return "(二进制资料)";
    case DbValueType::Text:
        // A decimal the engine hands over as text ("4.000000") prints as a number.
        if (kind == DbFieldKind::Decimal || kind == DbFieldKind::Float)
            return NumberText(Row.AsFloat(Column));
        return TrimRight(Row.AsText(Column));
    }
    return {};
}

// The columns of a statement that a printed form shows: the labelled ones (every column but the system ones
// when the table has no labels), without the ones left out.
std::vector<int> PrintedColumns(const DbStatement& Row, const std::map<AnsiString, AnsiString>& Labels,
                                const std::vector<AnsiString>& LeftOut, std::vector<AnsiString>& Titles)
{
    std::vector<int> columns;
    for (int i = 0; i < Row.ColumnCount(); ++i) {
        const AnsiString name = UpperCase(Row.Column(i).Name);
        if (kSystemColumns.count(name) || std::find(LeftOut.begin(), LeftOut.end(), name) != LeftOut.end())
            continue;
        const auto label = Labels.find(name);
        if (!Labels.empty() && label == Labels.end())
            continue;
        columns.push_back(i);
        Titles.push_back(label == Labels.end() ? name : label->second);
    }
    return columns;
}

AnsiString KeyCondition(const std::vector<AnsiString>& Keys)
{
    AnsiString where;
    for (const AnsiString& key : Keys)
        where += (where.empty() ? " WHERE " : " AND ") + key + " = ?";
    return where;
}

AnsiString KeyText(const std::vector<AnsiString>& Values)
{
    AnsiString text;
    for (const AnsiString& value : Values)
        text += (text.empty() ? "" : ", ") + value;
    return text;
}

void ReadHeader(DbConnection& Db, const TDocumentSettings& Settings, const TPrintTarget& Target,
                TPrintedDocument& Document)
{
    auto header = Db.Prepare("SELECT * FROM $$" + Settings.HeaderTable + KeyCondition(Settings.HeaderKeys));
    std::vector<DbValue> keys(Target.KeyValues.begin(), Target.KeyValues.end());
    header->BindAll(keys);
    if (!header->Step())
        throw EPrintError("找不到要打印的单据 [" + KeyText(Target.KeyValues) + "]");
    std::vector<AnsiString> titles;
    const std::vector<int> columns = PrintedColumns(*header, LabelsOf(Db, Settings.HeaderTable), {}, titles);
    for (std::size_t i = 0; i < columns.size(); ++i)
        Document.Header.push_back({titles[i], ValueText(*header, columns[i])});
}

void ReadLines(DbConnection& Db, const TDocumentSettings& Settings, const TPrintTarget& Target,
               TPrintedDocument& Document)
{
    const std::size_t linked = Settings.HeaderKeys.size();
    if (Settings.DetailTable.empty() || Settings.DetailKeys.size() < linked)
        return;
    const auto linkEnd = Settings.DetailKeys.begin() + std::ptrdiff_t(linked);
    const std::vector<AnsiString> links(Settings.DetailKeys.begin(), linkEnd);
    AnsiString order;
    for (std::size_t i = linked; i < Settings.DetailKeys.size(); ++i)
        order += (order.empty() ? " ORDER BY " : ", ") + Settings.DetailKeys[i];
    auto lines = Db.Prepare("SELECT * FROM $$" + Settings.DetailTable + KeyCondition(links) + order);
    lines->BindAll(std::vector<DbValue>(Target.KeyValues.begin(), Target.KeyValues.end()));
    const std::map<AnsiString, AnsiString> labels = LabelsOf(Db, Settings.DetailTable);
    std::vector<int> columns;
    bool first = true;
    while (lines->Step()) {
        if (first) {
            columns = PrintedColumns(*lines, labels, links, Document.Columns);
            first = false;
        }
        std::vector<AnsiString> line;
        for (const int column : columns)
            line.push_back(ValueText(*lines, column));
        Document.Lines.push_back(std::move(line));
    }
}

// ---- Layout ----

constexpr Integer kMargin = 56;
constexpr Integer kTitleSize = 16;
constexpr Integer kTextSize = 10;
constexpr Integer kFieldHeight = 22;
constexpr Integer kRowHeight = 22;
constexpr Integer kTitleTop = kMargin;
constexpr Integer kFormatTop = kTitleTop + 40;
constexpr Integer kHeaderTop = kFormatTop + 30;
constexpr Integer kFooterTop = PrintedPageHeight - kMargin;
constexpr Integer kCellPadding = 4;

Integer TableTop(std::size_t HeaderFields)
{
    const Integer rows = Integer((HeaderFields + 1) / 2);
    return kHeaderTop + rows * kFieldHeight + 16;
}

// Column widths in proportion to what the widest text of each needs, within the page's width.
std::vector<Integer> ColumnWidths(TCanvas& Canvas, const TPrintedDocument& Document)
{
    const Integer room = PrintedPageWidth - 2 * kMargin;
    std::vector<Integer> needed;
    for (std::size_t c = 0; c < Document.Columns.size(); ++c) {
        Integer width = Canvas.TextWidth(Document.Columns[c]);
        for (const auto& line : Document.Lines)
            if (c < line.size())
                width = std::max(width, Canvas.TextWidth(line[c]));
        needed.push_back(std::min(width, room) + 2 * kCellPadding);
    }
    Integer total = 0;
    for (const Integer width : needed)
        total += width;
    std::vector<Integer> widths;
    Integer used = 0;
    for (std::size_t c = 0; c < needed.size(); ++c) {
        const Integer width = c + 1 == needed.size() ? room - used : needed[c] * room / std::max<Integer>(total, 1);
        widths.push_back(width);
        used += width;
    }
    return widths;
}

void DrawRow(TCanvas& Canvas, const std::vector<AnsiString>& Texts, const std::vector<Integer>& Widths, Integer Top)
{
    Integer x = kMargin;
    for (std::size_t c = 0; c < Widths.size(); ++c) {
        const TRect cell = Rect(x, Top, x + Widths[c], Top + kRowHeight);
        Canvas.Rectangle(cell);
        const AnsiString text = c < Texts.size() ? Texts[c] : AnsiString();
        Canvas.TextRect(Rect(cell.Left + 1, cell.Top + 1, cell.Right - 1, cell.Bottom - 1), cell.Left + kCellPadding,
                        cell.Top + (kRowHeight - Canvas.TextHeight("Ag")) / 2, text);
        x += Widths[c];
    }
}

void DrawPage(TCanvas& Canvas, const TPrintedDocument& Document, const std::vector<Integer>& Widths,
              std::size_t FirstLine, std::size_t LineCount, Integer Page, Integer Pages)
{
    Canvas.Brush()->SetColor(clWhite);
    Canvas.FillRect(Rect(0, 0, PrintedPageWidth, PrintedPageHeight));
    Canvas.Font()->SetColor(clBlack);
    Canvas.Pen()->SetColor(clBlack);

    Canvas.Font()->SetSize(kTitleSize);
    Canvas.Font()->SetStyle(TFontStyles{fsBold});
    Canvas.TextOut((PrintedPageWidth - Canvas.TextWidth(Document.Title)) / 2, kTitleTop, Document.Title);

    Canvas.Font()->SetSize(kTextSize);
    Canvas.Font()->SetStyle({});
    if (!Document.Format.empty()) {
        const AnsiString format = "凭证格式: " + Document.Format;
        Canvas.TextOut(PrintedPageWidth - kMargin - Canvas.TextWidth(format), kFormatTop, format);
    }
    const Integer half = (PrintedPageWidth - 2 * kMargin) / 2;
    for (std::size_t i = 0; i < Document.Header.size(); ++i) {
        const TPrintedField& field = Document.Header[i];
        const Integer x = kMargin + Integer(i % 2) * half;
        const Integer y = kHeaderTop + Integer(i / 2) * kFieldHeight;
        Canvas.TextRect(Rect(x, y, x + half - 8, y + kFieldHeight), x, y, field.Label + ": " + field.Value);
    }

    if (!Document.Columns.empty()) {
        Integer top = TableTop(Document.Header.size());
        Canvas.Brush()->SetColor(TColor(0xE0E0E0));
        DrawRow(Canvas, Document.Columns, Widths, top);
        Canvas.Brush()->SetColor(clWhite);
        for (std::size_t i = FirstLine; i < FirstLine + LineCount; ++i)
            DrawRow(Canvas, Document.Lines[i], Widths, top += kRowHeight);
    }

    const AnsiString number = "第 " + IntToStr(Page) + " 页 / 共 " + IntToStr(Pages) + " 页";
    Canvas.TextOut((PrintedPageWidth - Canvas.TextWidth(number)) / 2, kFooterTop, number);
}

} // namespace

TPrintedDocument ReadPrintedDocument(THostDatabase& Database, const TPrintTarget& Target)
{
    DbConnection& system = Database.System();
    const AnsiString company = CompanyDatabaseOf(system, Trim(Target.Company));
    const TDocumentSettings settings = SettingsOf(system, Trim(Target.PrintProgram));
    if (Target.KeyValues.size() != settings.HeaderKeys.size())
        throw EPrintError("单据的键值有 " + IntToStr(Integer(Target.KeyValues.size())) + " 个, 作业要 " +
                          IntToStr(Integer(settings.HeaderKeys.size())) + " 个");
    DbConnection& db = Database.Use(company);
    TPrintedDocument document;
    document.Title = settings.Caption;
    document.Format = Target.Format;
    ReadHeader(db, settings, Target, document);
    ReadLines(db, settings, Target, document);
    return document;
}

std::string GreyPixels(TBitmap& Page)
{
    std::string grey;
    grey.reserve(std::size_t(Page.Width()) * std::size_t(Page.Height()));
    for (Integer row = 0; row < Page.Height(); ++row) {
        const TRGBTriple* line = Page.ScanLine(row);
        for (Integer x = 0; x < Page.Width(); ++x)
            grey.push_back(char((line[x].rgbtRed * 299 + line[x].rgbtGreen * 587 + line[x].rgbtBlue * 114) / 1000));
    }
    return grey;
}

Integer LinesPerPage(std::size_t HeaderFields)
{
    const Integer room = kFooterTop - 16 - TableTop(HeaderFields) - kRowHeight;
    return std::max<Integer>(1, room / kRowHeight);
}

std::vector<TPageImage> RenderPrintedPages(const TPrintedDocument& Document)
{
    const std::size_t perPage = std::size_t(LinesPerPage(Document.Header.size()));
    const Integer pages = std::max<Integer>(1, Integer((Document.Lines.size() + perPage - 1) / perPage));
    std::vector<TPageImage> images;
    std::vector<Integer> widths;
    for (Integer page = 0; page < pages; ++page) {
        const std::size_t first = std::size_t(page) * perPage;
        const std::size_t count = std::min(perPage, Document.Lines.size() - std::min(first, Document.Lines.size()));
        // Drawn with the fonts people read, so every character of the text shows.
        const TPixelBuffer pixels = RenderCanvas(
            TSize{PrintedPageWidth, PrintedPageHeight},
            [&](TCanvas& canvas) {
                canvas.Font()->SetSize(kTextSize);
                if (widths.empty())
                    widths = ColumnWidths(canvas, Document);
                DrawPage(canvas, Document, widths, first, count, page + 1, pages);
            },
            clWhite);
        TPageImage image(TBitmap::Create());
        image->SetImage(pixels);
        images.push_back(std::move(image));
    }
    return images;
}
