/*
 * Writes the texts of the user interface as XML package files, one folder for each of simplified
 * Chinese, traditional Chinese and English. InstallLanguagePackages hands a translator to
 * TPackageWriter, which turns the form texts and the coded messages into packages for one language
 * at a time; PackageXml then renders each package for saving. The Chinese texts are kept once, in
 * GB, and converted on the way: directly to UTF-8 for simplified, through BIG5 for traditional.
 * Without a translator the traditional folder is skipped and the other two are still written.
 */
#include "services/setup/LanguagePackages.h"

#include "foundation/TranslatorU.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "services/setup/MessageTexts.h"

#include <map>
#include <memory>

// Serves as both the file name and the root element of the message package in each language
// folder. It must differ from the form packages' names, or the messages would be merged into that
// form's file.
const char* const HostMessagePackage = "ParvikWorkCenter";

namespace {

// One property of one component in a form's package; Element is the component's name, or the package's own
// name for the form itself.
struct TFormText {
    // Becomes the file name and the root element, so it has to be a valid XML name.
    const char* Package;
    // Becomes an XML element name without escaping.
    const char* Element;
    // Becomes an attribute name. A component may have several properties but each only once, since
    // XML forbids a repeated attribute and nothing here checks for it.
    const char* Property;
    const char* Chinese; // the program's GB text
    // Written as it stands, with no conversion, so anything beyond ASCII would have to be UTF-8.
    const char* English;
};

// Rows of one component need not stand together, because Put finds the element by name. The two
// btnAdd rows end up as one btnAdd element with the attributes Caption and Hint. An ampersand
// marks the access key of a caption and is escaped when the XML is written.
const TFormText kFormTexts[] = {
    {"TfrmBase", "MenuItem11", "Caption", "功能(&F)", "&Function"},
    {"TfrmBase", "mnData", "Caption", "资料(&D)", "&Data"},
    {"TfrmBase", "mnSearch", "Caption", "快速定位(&F)", "&Find"},
    {"TfrmBase", "mnExit", "Caption", "退出(&X)", "E&xit"},
    {"TfrmBase", "miAdd", "Caption", "新增(&A)", "&Add"},
    {"TfrmBase", "miEdit", "Caption", "更改(&E)", "&Edit"},
    {"TfrmBase", "miDelete", "Caption", "删除(&D)", "&Delete"},
    {"TfrmBase", "miQuery", "Caption", "查询(&Q)", "&Query"},
    {"TfrmBase", "miFirst", "Caption", "第一个(&F)", "&First"},
    {"TfrmBase", "miPrior", "Caption", "上一个(&P)", "&Previous"},
    {"TfrmBase", "miNext", "Caption", "下一个(&N)", "&Next"},
    {"TfrmBase", "miLast", "Caption", "最后一个(&L)", "&Last"},
    {"TfrmBase", "miExit", "Caption", "退出(&X)", "E&xit"},
    {"TfrmBase", "miManager", "Caption", "管理字段(&M)", "&Manage Fields"},
    {"TfrmBase", "miToolBar", "Caption", "工具栏(&S)", "Tool Bar(&S)"},
    {"TfrmBase", "miViewItem", "Caption", "查看文档(&V)", "&View Documents"},
    {"TfrmBase", "NG", "Caption", "保存视图(&G)", "Save View(&G)"},
    {"TfrmBase", "btnAdd", "Caption", "新增", "Add"},
    {"TfrmBase", "btnAdd", "Hint", "新增", "Add"},
    {"TfrmBase", "btnEdit", "Caption", "更改", "Edit"},
    {"TfrmBase", "btnEdit", "Hint", "更改", "Edit"},
    {"TfrmBase", "btnDelete", "Caption", "删除", "Delete"},
    {"TfrmBase", "btnDelete", "Hint", "删除", "Delete"},
    {"TfrmBase", "btnQuery", "Caption", "查询", "Query"},
    {"TfrmBase", "btnQuery", "Hint", "查询", "Query"},
    {"TfrmBase", "btnReFresh", "Caption", "重取", "Refresh"},
    {"TfrmBase", "btnReFresh", "Hint", "重取", "Refresh"},
    {"TfrmBase", "btnPrint", "Caption", "打印", "Print"},
    {"TfrmBase", "btnPrint", "Hint", "打印", "Print"},
    {"TfrmBase", "btnFirst", "Caption", "第一个", "First"},
    {"TfrmBase", "btnFirst", "Hint", "第一个", "First"},
    {"TfrmBase", "btnPrior", "Caption", "上一个", "Previous"},
    {"TfrmBase", "btnPrior", "Hint", "上一个", "Previous"},
    {"TfrmBase", "btnNext", "Caption", "下一个", "Next"},
    {"TfrmBase", "btnNext", "Hint", "下一个", "Next"},
    {"TfrmBase", "btnLast", "Caption", "最后一个", "Last"},
    {"TfrmBase", "btnLast", "Hint", "最后一个", "Last"},
    {"TfrmBase", "vkSearchDialog1", "Caption", "快速定位", "Find"},
    {"TfrmSingle", "tbsHead1", "Caption", "详细字段", "Details"},
    {"TfrmSingle", "tbsUDF", "Caption", "自定义信息", "User Fields"},
    {"TfrmSingle", "tbsBrowse", "Caption", "信息浏览", "Browse"},
    {"TfrmSingle", "btnOK", "Caption", "保存", "Save"},
    {"TfrmSingle", "btnOK", "Hint", "保存", "Save"},
    {"TfrmSingle", "btnCancel", "Caption", "取消", "Cancel"},
    {"TfrmSingle", "btnCancel", "Hint", "取消", "Cancel"},
    {"TfrmSingle", "btnConfirm", "Caption", "审核", "Confirm"},
    {"TfrmSingle", "btnConfirm", "Hint", "审核", "Confirm"},
    {"TfrmSingle", "btnUnConfirm", "Caption", "撤销审核", "Unconfirm"},
    {"TfrmSingle", "btnUnConfirm", "Hint", "撤销审核", "Unconfirm"},
    {"TfrmSingle", "btnInvalid", "Caption", "作废", "Void"},
    {"TfrmSingle", "btnInvalid", "Hint", "作废", "Void"},
    {"TfrmSingle", "MenuItem1", "Caption", "打印(&P)", "&Print"},
    {"TfrmSingle", "miPreview", "Caption", "预览(&B)", "Preview(&B)"},
    {"TfrmSingle", "miPrint", "Caption", "打印(&T)", "Prin&t"},
    {"TfrmSingle", "miVoucherFormats", "Caption", "凭证格式", "Voucher Formats"},
    {"TfrmSingle", "miOK", "Caption", "确定", "OK"},
    {"TfrmSingle", "miCancel", "Caption", "取消", "Cancel"},
    {"TfrmSingle", "miExport", "Caption", "汇出(&E)", "&Export"},
    {"TfrmSingle", "miTable2Excel", "Caption", "资料转Excel(含格式)", "Records to Excel (with Formats)"},
    {"TfrmSingle", "miTable2Excel2", "Caption", "资料转Excel(不含格式)", "Records to Excel (without Formats)"},
    {"TfrmSingle", "P1", "Caption", "整批处理(&P)", "Batch &Processing"},
    {"TfrmSingle", "miBBConfirm", "Caption", "整批审核", "Confirm Selected"},
    {"TfrmSingle", "miBBCancelConfirm", "Caption", "整批撤销审核", "Unconfirm Selected"},
    {"TfrmSingle", "miBBPrint", "Caption", "整批打印", "Print Selected"},
    {"TfrmSingle", "miBBSelectAll", "Caption", "全选", "Select All"},
    {"TfrmSingle", "miBBUnSelectAll", "Caption", "全不选", "Select None"},
    {"TfrmSingle", "miConfirm", "Caption", "单据审核", "Confirm Document"},
    {"TfrmSingle", "miUnConfirm", "Caption", "撤销审核", "Unconfirm Document"},
    {"TfrmSingle", "miInvalid", "Caption", "单据作废", "Void Document"},
    {"TfrmSingle", "miTools", "Caption", "工具(&T)", "&Tools"},
    {"TfrmSingle", "miCacl", "Caption", "计算器", "Calculator"},
    {"TfrmSingle", "miOptions", "Caption", "选项(&O)", "&Options"},
    {"TfrmSingle", "miGoConfirm", "Caption", "送签-审核", "Sign-off: Confirm"},
    {"TfrmSingle", "miGoUnConfirm", "Caption", "送签-取消审核", "Sign-off: Unconfirm"},
    {"TfrmSingle", "miGoInvalid", "Caption", "送签-作废", "Sign-off: Void"},
    {"TfrmSingle", "miViewOrquin", "Caption", "查看Orquin签核状况", "Orquin Sign-off State"},
    {"TfrmSingle", "mConfirmErp", "Caption", "审核'已核准'单据", "Confirm 'Approved' Documents"},
    {"TfrmSingle", "mUpdateConfirm", "Caption", "修改'已核准'单据", "Change 'Approved' Documents"},
    {"TfrmDouble", "sBodyRecCount", "Msg", "单身笔数", "Lines"},
    {"TfrmDouble", "sHeadRecCount", "Msg", "单头笔数", "Headers"},
    {"TfrmDouble", "mnuCopy", "Caption", "复制单据", "Copy Document"},
    {"TfrmDouble", "miBodyToExcel", "Caption", "单身资料转Excel（含格式）", "Lines to Excel (with Formats)"},
    {"TfrmDouble", "miBodyToExcel2", "Caption", "单身资料转Excel（不含格式）", "Lines to Excel (without Formats)"},
    {"TfrmDouble", "btnAttach", "Caption", "附件", "Attachments"},
    {"TfrmDouble", "btnAttach", "Hint", "附件", "Attachments"},
    {"TfrmYruk27", "cboMK001", "Caption", "检验水平", "Inspection Level"},
    {"TfrmYruk27", "edMK002", "Caption", "备注", "Remark"},
    {"TfrmYruk27", "edMK002", "Hint", "[F2]常用语查询", "[F2] Common Phrases"},
    {"TfrmYruk27", "edMK002", "ButtonHint", "常用语查询", "Common Phrases"},
    {"TdmYruk27", "cdsMainMK001", "DisplayLabel", "检验水平", "Inspection Level"},
    {"TdmYruk27", "cdsMainMK002", "DisplayLabel", "备注", "Remark"},
    {"TdmYruk27", "cdsBody1ML001", "DisplayLabel", "检验水平", "Inspection Level"},
    {"TdmYruk27", "cdsBody1ML002", "DisplayLabel", "起始批量", "Lot from"},
    {"TdmYruk27", "cdsBody1ML003", "DisplayLabel", "截止批量", "Lot to"},
    {"TdmYruk27", "cdsBody1ML004", "DisplayLabel", "计算公式", "Formula"},
    {"TdmYruk27", "cdsBody1ML005", "DisplayLabel", "备注", "Remark"},
    {"TfrmYRUK27DF", "btnModi", "Caption", "修改&M", "Modify(&M)"},
    {"TfrmYRUK27DF", "btnModi", "Hint", "修改", "Modify"},
    {"TfrmYRUK27DF", "btnDel", "Caption", "清除&D", "Clear(&D)"},
    {"TfrmYRUK27DF", "btnDel", "Hint", "清除", "Clear"},
    {"TfrmYRUK27DF", "btnUp", "Caption", "反编&U", "Decompile(&U)"},
    {"TfrmYRUK27DF", "btnUp", "Hint", "反编", "Decompile"},
    {"TfrmYRUK27DF", "btnDown", "Caption", "编绎&D", "Compile(&D)"},
    {"TfrmYRUK27DF", "btnDown", "Hint", "编绎", "Compile"},
    {"TfrmYRUK27DF", "btnOK", "Caption", "确定&O", "OK(&O)"},
    {"TfrmYRUK27DF", "btnOK", "Hint", "确定", "OK"},
    {"TfrmYRUK27DF", "btnCancel", "Caption", "取消&C", "Cancel(&C)"},
    {"TfrmYRUK27DF", "btnCancel", "Hint", "取消", "Cancel"},
    {"TfrmYRUK27DF", "btnCheck", "Caption", "检查&K", "Check(&K)"},
    {"TfrmYRUK27DF", "btnCheck", "Hint", "检查", "Check"},
    {"TfrmYRUK27DF", "btnQuit", "Caption", "退出&Q", "Quit(&Q)"},
    {"TfrmYRUK27DF", "btnQuit", "Hint", "退出", "Quit"},
    {"TfrmYRUK27DF", "gbOperator", "Caption", "运算符", "Operators"},
    {"TfrmYRUK27DF", "gbParams", "Caption", "参数", "Parameters"},
    {"TfrmYRUK27DF", "gbFormula", "Caption", "计算公式", "Formula"},
    {"TfrmYRUK27DF", "Label1", "Caption", "注意事项\r\n1.按Shift+Alt+F5可查看公式代码。",
     "Notes\r\n1. Shift+Alt+F5 shows the formula's code."},
    {"TfrmYRUK27DF", "btnCalc11", "Hint", "加", "Plus"},
    {"TfrmYRUK27DF", "btnCalc12", "Hint", "减", "Minus"},
    {"TfrmYRUK27DF", "btnCalc13", "Hint", "乘", "Times"},
    {"TfrmYRUK27DF", "btnCalc14", "Hint", "除", "Divided by"},
    {"TfrmYRUK27DF", "btnCalc21", "Hint", "左括号", "Left parenthesis"},
    {"TfrmYRUK27DF", "btnCalc22", "Hint", "右括号", "Right parenthesis"},
    {"TfrmYRUK27DF", "btnCalc23", "Hint", "等于", "Equal to"},
    {"TfrmYRUK27DF", "btnCalc24", "Hint", "不等于", "Not equal to"},
    {"TfrmYRUK27DF", "btnCalc31", "Hint", "小于", "Less than"},
    {"TfrmYRUK27DF", "btnCalc32", "Hint", "大于", "Greater than"},
    {"TfrmYRUK27DF", "btnCalc33", "Hint", "小于等于", "Less than or equal to"},
    {"TfrmYRUK27DF", "btnCalc34", "Hint", "大于等于", "Greater than or equal to"},
    {"TfrmYRUK27DF", "btnCalc41", "Hint", "平方根", "Square root"},
    {"TfrmYRUK27DF", "btnCalc42", "Hint", "自然对数", "Natural logarithm"},
    {"TfrmYRUK27DF", "btnCalc43", "Hint", "10为底的对数", "Logarithm to base 10"},
    {"TfrmYRUK27DF", "btnCalc44", "Hint", "标准差", "Standard deviation"},
    {"TfrmYRUK27DF", "btnCalc51", "Hint", "正弦", "Sine"},
    {"TfrmYRUK27DF", "btnCalc52", "Hint", "余弦", "Cosine"},
    {"TfrmYRUK27DF", "btnCalc53", "Hint", "正切", "Tangent"},
    {"TfrmYRUK27DF", "btnCalc54", "Hint", "余切", "Cotangent"},
    {"TfrmYRUK27DF", "btnCalc71", "Hint", "逻辑运算符", "Logical operator"},
    {"TfrmYRUK27DF", "btnCalc81", "Hint", "逻辑运算符", "Logical operator"},
    {"TfrmYRUK27DF", "btnCalc82", "Hint", "关系运算", "Condition"},
    {"TfrmYRUK27DF", "btnCalc72", "Hint", "关系运算", "Condition"},
    {"TfrmYRUK27DF", "btnCalc83", "Hint", "关系运算", "Condition"},
};

// The host's coded messages in English, by kind and code; "%s" where the Chinese text takes its arguments.
struct TEnglishMessage {
    // Needed along with the code to find a message: code 000001 occurs under C, D, E and W with
    // different texts.
    const char* Kind;
    const char* Code;
    // The placeholders carry no number, so arguments are taken in order. A translation must keep
    // both their count and their order: in E 100083 the first is the value that has to be greater,
    // the second its limit.
    const char* Text;
};

// Only messages that MessageTexts() also holds reach a package; an entry here without a
// counterpart there is never looked up. A message with no entry here gets an empty text in the
// English package. If a kind and code stood here twice, the first would win.
const TEnglishMessage kEnglishMessages[] = {
    {"C", "000001", "Delete this record?%s"},
    {"C", "000002", "The record was changed. Discard the changes?%s"},
    {"C", "000004", "The new record has not been saved. Discard it?%s"},
    {"C", "000005", "Delete all lines?"},
    {"C", "200002", "Change the void state of this document?"},
    {"D", "000001", "The new record has not been saved. Save it?"},
    {"D", "000002", "The record was changed. Save it?"},
    {"E", "000001", "%s: the value entered does not exist!"},
    {"E", "000002", "%s already exists and may not be repeated!"},
    {"E", "000003", "%s may not be blank!"},
    {"E", "000004", "You have no right to use this program; please ask the system administrator!%s"},
    {"E", "000005", "Wrong date; please enter a valid date!%s"},
    {"E", "000007", "Deleting failed!%s"},
    {"E", "000008", "Saving failed!"},
    {"E", "000009", "The document date is not after the closing date: it may not be changed or deleted!"},
    {"E", "000014", "Duplicate record!%s"},
    {"E", "000015", "The launcher's registry settings are missing; please install the client again!"},
    {"E", "000016", "The client settings name no application server!"},
    {"E", "000032", "%s"},
    {"E", "000033", "Getting the document number failed!"},
    {"E", "000038", "The start parameters are incomplete; please start this program from the main program!%s"},
    {"E", "100002", "The month must be from 1 to 12!%s"},
    {"E", "100006", "%s must be greater than 0!"},
    {"E", "100083", "%s must be greater than %s!"},
    {"E", "100187", "Wrong time; please enter a valid time!%s"},
    {"E", "100280", "%s may not be greater than %s!"},
    {"E", "100288", "%s may not be less than %s!"},
    {"E", "200128", "This document is already being signed off and may not be sent again!"},
    {"E", "200129", "Sending for sign-off failed: the sign-off work was not written!"},
    {"E", "200130", "This document is already waiting in the sign-off queue!"},
    {"E", "200132", "The settings of the sign-off fields are missing!"},
    {"E", "200300", "Formula error: the server cannot calculate it!%s"},
    {"E", "200570", "You have no right to all the basic data of this document!%s"},
    {"E", "200571", "You have no right to the following basic data:%s"},
    {"E", "200572", "You have no right to all the basic data of the lines!%s"},
    {"E", "200573", "You have no right to the following basic data of the lines:%s"},
    {"E", "200574", "You have no right to all the basic data of the sub-lines!%s"},
    {"E", "200575", "You have no right to the following basic data of the sub-lines:%s"},
    {"E", "200820", "The year must be from 1753 to 9999!%s"},
    {"I", "000006", "%s was renumbered by the system as %s."},
    {"I", "200007", "Sent for sign-off!%s"},
    {"I", "200010", "%s"},
    {"W", "000001", "The query failed; please check the conditions!"},
    {"W", "000004", "%s: the value entered does not exist. Continue?"},
    {"W", "000005", "%s already exists. Continue?"},
    {"W", "100079", "%s"},
    {"W", "200399", "The header was changed. Calculate the user-defined fields of the lines again?"},
};

// A further language needs a case in TPackageWriter::Text and a pair in the loop of
// InstallLanguagePackages.
enum class TLanguage { CHS, CHT, ENG };

// Works byte by byte on UTF-8. The bytes of a multi-byte character are all above the ASCII range,
// so none can be taken for one of the characters escaped here.
std::string XmlAttribute(const std::string& text)
{
    std::string escaped;
    // Each input character is looked at once and the result is never scanned again, so the
    // ampersand that begins an entity is not escaped a second time.
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        // PackageXml puts values between double quotes, so a bare one would end the value early.
        // Apostrophes, as in 'Approved', may stay.
        case '"': escaped += "&quot;"; break;
        // An XML parser turns a bare line break inside an attribute into a space. As character
        // references, this and the line feed survive, which keeps the notes in Label1 on two
        // lines.
        case '\r': escaped += "&#13;"; break;
        case '\n': escaped += "&#10;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// Package name -> element -> (property, UTF-8 text), in the order first met.
using TPackage = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

// Adds the property to the element's entry, or starts a new entry at the end, so elements keep the
// order in which they were first met. The search is linear, which is enough for packages of this
// size. A property that is already there is not replaced but added again, so callers must pass
// each one once.
void Put(TPackage& package, const std::string& element, const std::string& property, const std::string& text)
{
    // Bound by reference, so that the new property goes into the package and not into a copy.
    for (auto& [name, properties] : package) {
        if (name == element) {
            properties.emplace_back(property, text);
            return;
        }
    }
    package.push_back({element, {{property, text}}});
}

// Only the texts are escaped; root, element and property names go in as they are and must be valid
// XML names. The texts must be UTF-8 already, as the declaration promises.
std::string PackageXml(const std::string& root, const TPackage& package)
{
    // The root's start tag stays open here, because the form's own properties may still have to be
    // added to it as attributes.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + root;
    // Child elements are collected apart, since the entry for the root may stand anywhere in the
    // package and its attributes have to be written before the first child.
    std::string children;
    for (const auto& [element, properties] : package) {
        std::string attributes;
        for (const auto& [property, text] : properties)
            attributes += " " + property + "=\"" + XmlAttribute(text) + "\"";
        // An element with the package's own name stands for the form itself, so its properties go
        // on the root tag and not on a child.
        if (element == root)
            xml += attributes;
        else
            children += "  <" + element + attributes + "/>\r\n";
    }
    return xml + ">\r\n" + children + "</" + root + ">\r\n";
}

// Owns the translator, which may be null. In that case the simplified and English texts still
// work, but nothing may be asked for in CHT.
class TPackageWriter {
public:
    explicit TPackageWriter(std::unique_ptr<TTranslator, TObjectFree> translator) : m_translator(std::move(translator))
    {
    }

    // The GB text in the language, as UTF-8.
    std::string Text(TLanguage language, const char* chinese, const char* english) const
    {
        // Code page 936 reads the GB bytes directly. Traditional text takes two steps, first GB to
        // BIG5 by the translator, then BIG5 to UTF-8 by code page 950; reading the GB bytes as 950
        // would give wrong characters.
        switch (language) {
        case TLanguage::CHS: return AnsiToUtf8(chinese, 936);
        case TLanguage::CHT: return AnsiToUtf8(m_translator->GBtoBIG5(chinese), 950);
        case TLanguage::ENG: return english;
        }
        // Reached only by a value outside the enumeration; it makes every path return a text.
        return english;
    }

    // Builds all packages of one language in memory, so no file is touched until every text has
    // been converted. The map orders them by name.
    std::map<std::string, TPackage> Packages(TLanguage language) const
    {
        std::map<std::string, TPackage> packages;
        for (const TFormText& text : kFormTexts)
            Put(packages[text.Package], text.Element, text.Property, Text(language, text.Chinese, text.English));
        // References into a std::map stay valid when entries are added, so this one can be kept
        // through the loop. The package is created here even if there are no messages.
        TPackage& messages = packages[HostMessagePackage];
        // Kind and code are joined into the element name: C and 000001 give C000001. The letter in
        // front is needed, as an XML name may not begin with a digit.
        for (const TMessageText& message : MessageTexts()) {
            // Null when there is no translation. It is replaced by an empty text before the call,
            // because Text would otherwise build a std::string from a null pointer when the
            // language is English.
            const char* english = EnglishMessage(message.Kind, message.Code);
            Put(messages, std::string(message.Kind) + message.Code, "Msg",
                Text(language, message.Text, english ? english : ""));
        }
        return packages;
    }

private:
    static const char* EnglishMessage(const char* kind, const char* code)
    {
        // The string_view wraps make these comparisons of content; comparing the bare pointers
        // would only tell whether both are the same array.
        for (const TEnglishMessage& message : kEnglishMessages)
            if (std::string_view(message.Kind) == kind && std::string_view(message.Code) == code)
                return message.Text;
        return nullptr;
    }

    std::unique_ptr<TTranslator, TObjectFree> m_translator;
};

} // namespace

// Folder must end with a backslash, as the subfolder is appended directly. The answer is one UTF-8
// line for each language written, plus one if the traditional packages were left out. Only a
// failure to create the translator is handled here: an error while writing goes to the caller, and
// files already saved stay.
std::vector<std::string> InstallLanguagePackages(const AnsiString& Folder)
{
    // Stays null when Create raises, which is what marks traditional Chinese as unavailable below.
    std::unique_ptr<TTranslator, TObjectFree> translator;
    std::vector<std::string> report;
    try {
        translator.reset(TTranslator::Create());
    } catch (const Exception& e) {
        // Exception messages are in code page 936 while the report is UTF-8, hence the conversion.
        report.push_back("Traditional-Chinese packages left out: " + AnsiToUtf8(e.Message(), 936));
    }
    // Has to be taken before the next line, which moves the translator away and leaves this
    // pointer null.
    const bool big5 = translator != nullptr;
    const TPackageWriter writer(std::move(translator));
    // The first entry spells out std::pair so that the list's type can be deduced; the others
    // follow it.
    for (const auto& [language, sub] : {std::pair{TLanguage::CHS, "CHS"}, {TLanguage::CHT, "CHT"}, {TLanguage::ENG, "ENG"}}) {
        // Text would call through the null translator for this language.
        if (language == TLanguage::CHT && !big5)
            continue;
        const AnsiString folder = Folder + "MultiLanguage\\" + sub + "\\";
        // Creates missing parent folders as well, so MultiLanguage itself need not exist; it has
        // to come before the first save.
        ForceDirectories(folder);
        // Seven packages come out for each language: six for the forms and data modules in
        // kFormTexts and one for the messages.
        const auto packages = writer.Packages(language);
        // The map key is used twice, as the file name and as the root element, so the two cannot
        // differ.
        for (const auto& [name, package] : packages)
            SaveStringToFile(folder + name + ".Lng", PackageXml(name, package));
        // Added only after all files of the language are saved, for example "Language packages
        // ENG: 7".
        report.push_back("Language packages " + std::string(sub) + ": " + std::to_string(packages.size()));
    }
    return report;
}
