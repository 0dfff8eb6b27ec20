// TfrmSingle: the import of records from an XML document (open mode 11). Each record is added, filled and saved
// through the form's own commands, as a person would enter it; the first record that cannot be saved stops the
// import with the reason shown, its entry cancelled, and the form stays open.
#include "framework/forms/SingleCF.h"

#include "foundation/libProps.h"
#include "foundation/libXML.h"
#include "framework/host/Brokers.h"
#include "platform/data/DB.h"
#include "platform/rtl/StrUtils.h"

#include <vector>

namespace {

constexpr Integer kDefaultButtonOK = 2;

// A document larger than this is no data import of a form's records.
constexpr std::size_t kMaxImportSize = 16u << 20;

// Columns every row carries that the data module stamps itself; a document never writes them.
const char* const kSystemColumns[] = {"COMPANY", "CREATOR", "USR_GROUP", "CREATE_DATE", "MODIFIER", "MODI_DATE",
                                      "FLAG"};

YR_DECLARE_EXCEPTION(EImportError, Exception);

struct TImportRow {
    std::vector<std::pair<AnsiString, AnsiString>> Values; // field, value
};

struct TImportRecord {
    TImportRow Head;
    std::vector<TImportRow> Body;
};

std::vector<AnsiString> FieldList(const AnsiString& Text)
{
    std::vector<AnsiString> fields;
    for (const AnsiString& name : SplitTrimmed(Text, '|'))
        if (!name.empty())
            fields.push_back(name);
    return fields;
}

// The values of the listed fields that the row element carries; a field it lacks is left as the new record has it.
TImportRow ReadRow(const XmlNode& Row, const std::vector<AnsiString>& Fields)
{
    TImportRow row;
    for (const AnsiString& field : Fields)
        if (Row.hasAttribute(field))
            row.Values.emplace_back(field, Row.getAttribute(field));
    return row;
}

// The offset of the first byte that is no character of the double-byte code pages (a lead byte without its trail
// byte, or 0xFF); npos when the text is sound. Such a byte would be read as "?" and stored so.
std::size_t FirstBadByte(const AnsiString& Text)
{
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(Text[i]);
        if (byte == 0xFF)
            return i;
        if (byte < 0x81)
            continue;
        const auto trail = i + 1 < Text.size() ? static_cast<unsigned char>(Text[i + 1]) : 0;
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF)
            return i;
        ++i;
    }
    return AnsiString::npos;
}

std::vector<TImportRecord> ReadImportDocument(const AnsiString& Text)
{
    if (Text.size() > kMaxImportSize)
        throw EImportError("汇入的 XML 文件太大 (最大 " + IntToStr(Integer(kMaxImportSize >> 20)) + " MB)。");
    if (const std::size_t bad = FirstBadByte(Text); bad != AnsiString::npos)
        throw EImportError("汇入的 XML 文件在第 " + IntToStr(Integer(bad + 1)) + " 个字节有无法识别的字元编码。");
    const IXMLDOMDocument doc = NewXMLDocument();
    if (!doc->loadXML(Text))
        throw EImportError("汇入的 XML 文件格式不正确: " + doc->parseError().reason + " (第 " +
                           IntToStr(doc->parseError().line) + " 行)。");
    // A data import needs no document type; its entities are refused rather than expanded.
    for (const XmlNode child : doc->childNodes())
        if (child.nodeType() == NODE_DOCUMENT_TYPE)
            throw EImportError("汇入的 XML 文件不可以含有 DOCTYPE 或实体宣告。");
    const XmlNode root = doc->documentElement();
    if (!root || root.nodeName() != "dataimport")
        throw EImportError("汇入的 XML 文件不是资料汇入文件 (根元素须为 dataimport)。");
    const std::vector<AnsiString> headFields = FieldList(root.getAttribute("headfields"));
    const std::vector<AnsiString> bodyFields = FieldList(root.getAttribute("bodyfields"));
    std::vector<TImportRecord> records;
    for (const XmlNode element : root.selectNodes("*")) {
        TImportRecord record;
        if (const XmlNode head = element.selectSingleNode("head/row"))
            record.Head = ReadRow(head, headFields);
        for (const XmlNode line : element.selectNodes("body/*"))
            record.Body.push_back(ReadRow(line, bodyFields));
        records.push_back(std::move(record));
    }
    return records;
}

bool IsSystemColumn(const AnsiString& Name)
{
    for (const char* column : kSystemColumns)
        if (SameText(Name, column))
            return true;
    return false;
}

// Writes the row's values into the dataset's current record: system, read-only and calculated columns are
// passed over; a field the dataset lacks, a text too long for its field or a value it does not take raises.
void FillRow(TDataSet* DataSet, const TImportRow& Row)
{
    for (const auto& [name, value] : Row.Values) {
        if (IsSystemColumn(name))
            continue;
        TField* field = DataSet->FindField(name);
        if (!field)
            throw EImportError("栏位 " + name + " 不存在。");
        if (field->ReadOnly() || field->FieldKind() != fkData)
            continue;
        if (field->DataType() == ftString && Integer(value.size()) > field->Size())
            throw EImportError("栏位 " + name + " 的值 \"" + value + "\" 太长 (最多 " + IntToStr(field->Size()) +
                               " 字节)。");
        SetFieldText(field, value, true);
    }
}

// Adds one record with its detail rows and saves it. Whatever stops it cancels the entry, so nothing of the
// record stays: the server applies a record and its rows together or not at all.
void ImportRecord(TfrmSingle& Form, TDataSet* Main, TDataSet* Body, const TImportRecord& Record)
{
    if (!Form.Add(true))
        throw EImportError("不能新增资料。");
    try {
        FillRow(Main, Record.Head);
        for (const TImportRow& row : Record.Body) {
            Body->Append();
            FillRow(Body, row);
            Body->Post();
        }
        if (!Form.Save())
            throw EAbort("");
    } catch (...) {
        if (Body && Body->Active() && (Body->State() == dsEdit || Body->State() == dsInsert))
            Body->Cancel();
        Form.Cancel(false);
        throw;
    }
}

} // namespace

void TfrmSingle::ImportXML(const AnsiString& Text)
{
    ImportDone = false;
    if (Text.empty())
        return;
    IsKeepOnAdd = false;
    std::size_t imported = 0;
    AnsiString reason;
    try {
        TdmSingle* dm = SingleModule();
        if (!dm)
            return;
        const std::vector<TImportRecord> records = ReadImportDocument(Text);
        auto* body = dynamic_cast<TDataSet*>(dm->FindComponent("cdsBody1"));
        for (const TImportRecord& record : records)
            if (!record.Body.empty() && !body)
                throw EImportError("这个表单没有单身, 不能汇入含有单身资料的文件。");
        for (const TImportRecord& record : records) {
            ImportRecord(*this, dm->cdsMain, body, record);
            ++imported;
        }
        ImportDone = true;
        return;
    } catch (const EAbort&) {
        // The form has said why (its save messages, or a coded message before the abort).
    } catch (const Exception& e) {
        reason = e.Message();
    }
    // The form stays open: the person sees what was imported and what stopped the rest.
    AnsiString text = "XML 汇入在第 " + IntToStr(Integer(imported + 1)) + " 笔资料停止, 已汇入 " +
                      IntToStr(Integer(imported)) + " 笔。";
    if (!reason.empty())
        text += "\r" + reason;
    Brokers->ShowMsg("E", "000032", {text}, 936, false, kDefaultButtonOK);
}
