// The document form's hand-off to the outside sign-off system and to the launcher's message centre.
#include "framework/forms/DoubleCF.h"

#include "foundation/UserDefINI.h"
#include "foundation/libProps.h"
#include "foundation/libXML.h"
#include "framework/forms/FOQInfo.h"
#include "framework/forms/SetOQINFO.h"
#include "framework/host/Brokers.h"
#include "framework/host/HostInterface.h"
#include "platform/com/ComObj.h"
#include "platform/data/DB.h"
#include "platform/data/wwClient.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Messages.h"
#include "platform/ui/ShellAPI.h"
#include "platform/ui/WinUser.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Joins the nine values of one settings row into a single list string. AddSignOffRows writes it
// and CurrentSignOffSetting splits on it, so both must use the same character.
const char kSettingSeparator = '\x03';
// A settings query returns ten columns. The first is the document type and the other nine are
// stored as values 0 to 8, which SignOffRequired reads by position.
constexpr std::size_t kSettingValues = 9;
// A settings row with this document type stands for all types. CurrentSignOffSetting decides
// whether it or the type's own row applies.
const char* const kAnyDocType = "****";
const char* const kJpgMark = "§";
const char* const kMessageCentreClass = "VKT_Tarvenor_MainMenu";
constexpr Integer kImageRequest = 11;
constexpr Integer kImageResolution = 96;
// Must stay among the characters that SignOffImageBaseName replaces, because PageNumber relies on
// it to tell where the base name ends.
const char* const kPageMark = "#";
constexpr Integer kDefaultButtonOK = 2;

// The status letters of the sign-off system.
bool IsOneOf(const AnsiString& Status, std::initializer_list<const char*> Letters)
{
    // Compares whole texts, so a status of "02" matches neither "0" nor "2", unlike OccursIn,
    // which looks for a part of the letters.
    return std::any_of(Letters.begin(), Letters.end(), [&](const char* letter) { return Status == letter; });
}

// The status (or state) text occurs in the letters, as a non-empty text.
bool OccursIn(const AnsiString& Text, const char* Letters)
{
    // Searching for an empty text succeeds at position 0, so without the first test a document
    // with no status would pass as one with a permitted status.
    return !Text.empty() && AnsiString(Letters).find(Text) != AnsiString::npos;
}

AnsiString CellText(const Variant& Value)
{
    return Value.IsEmpty() || Value.IsNull() || Value.IsArray() ? AnsiString() : VarToStr(Value);
}

Variant Element(const Variant& Array, Integer Index)
{
    if (!VarIsArray(Array))
        return {};
    // Index counts from the array's own lower bound. Past the end the result is Unassigned, so
    // nested calls such as Element(Element(sheet, 0), 0) need no test between them. There is no
    // lower test: callers must pass zero or more.
    const Integer low = VarArrayLowBound(Array);
    return low + Index <= VarArrayHighBound(Array) ? Array[low + Index] : Variant();
}

bool HasRows(const Variant& Rows)
{
    // A one-dimensional array with at least one element. Unassigned, or an array whose upper bound
    // lies below its lower one, counts as no rows.
    return VarIsArray(Rows) && VarArrayDimCount(Rows) == 1 && VarArrayHighBound(Rows) >= VarArrayLowBound(Rows);
}

bool IsNumericField(const TField* Field)
{
    const TFieldType type = Field->DataType();
    return type == ftSmallint || type == ftInteger || type == ftFloat;
}

AnsiString Unescaped(AnsiString Text)
{
    // The ampersand entity comes last. Replaced first, it would turn "&amp;lt;" into "&lt;" and
    // then into "<", decoding the text twice; in this order the result is "&lt;".
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, character] : entities)
        Text = StringReplace(Text, entity, character, {rfReplaceAll});
    return Text;
}

// Takes the first Tag element out of Text: its content, the whole element removed from Text.
bool TakeTag(AnsiString& Text, const char* Tag, AnsiString& Content)
{
    // The tags are matched as exact text, so an element with attributes or different letter case
    // is not found. When either tag is missing, Text and Content keep what they had.
    const AnsiString open = AnsiString("<") + Tag + ">";
    const AnsiString close = AnsiString("</") + Tag + ">";
    const auto start = Text.find(open);
    if (start == AnsiString::npos)
        return false;
    const auto end = Text.find(close, start + open.size());
    if (end == AnsiString::npos)
        return false;
    Content = Text.substr(start + open.size(), end - start - open.size());
    // Removing the element is what moves a caller on: the loops in ParseApproveInfo call again
    // with the same text and get the next element, until none is left.
    Text.erase(start, end + close.size() - start);
    return true;
}

AnsiString Take(AnsiString& Text, const char* Tag)
{
    // A missing element and an empty one both give an empty text.
    AnsiString content;
    TakeTag(Text, Tag, content);
    return content;
}

// Only a web page is opened, never a file or a program.
bool IsWebAddress(const AnsiString& Url)
{
    const bool web = (AnsiStartsText("http://", Url) && Url.size() > 7) || (AnsiStartsText("https://", Url) && Url.size() > 8);
    // The address becomes a program argument, so blanks, quotes and control characters are
    // refused. The cast matters where char is signed: bytes above 0x7F would be negative there and
    // count as control characters.
    return web && std::none_of(Url.begin(), Url.end(), [](char c) {
               return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == 0x7F;
           });
}

// The page number of a page image of Base: Base, "#", digits, then the extension (any case); 0 for any other
// name. The "#" never occurs in a base name, so no document's pages are taken for another's.
Integer PageNumber(const AnsiString& Name, const AnsiString& Base, const AnsiString& Extension)
{
    const AnsiString prefix = Base + kPageMark;
    // The size test leaves room for at least one digit between the mark and the extension. With
    // base "2201-0001", the name "2201-0001#12.GIF" gives the digits "12" and so page 12.
    if (Name.size() <= prefix.size() + Extension.size() || Name.compare(0, prefix.size(), prefix) != 0 ||
        !SameText(Name.substr(Name.size() - Extension.size()), Extension))
        return 0;
    const AnsiString digits = Name.substr(prefix.size(), Name.size() - prefix.size() - Extension.size());
    // Six digits at most keep StrToInt within the range of an Integer. A page written as 0 gives 0
    // too and is therefore skipped by PageFiles.
    if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return StrToInt(digits);
}

// The page images of Base in Folder, in page order.
std::vector<std::pair<Integer, AnsiString>> PageFiles(const AnsiString& Folder, const AnsiString& Base)
{
    std::vector<std::pair<Integer, AnsiString>> pages;
    std::error_code error;
    // With the error code passed in, a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(MapPath(Folder), error)) {
        if (!entry.is_regular_file(error))
            continue;
        const AnsiString name = FromSystemPath(entry.path().filename().string());
        // Both image kinds are collected whatever the present setting asks for, so
        // ExportFormImages also clears pages left from the time of the other kind.
        for (const char* extension : {".GIF", ".JPG"})
            if (const Integer page = PageNumber(name, Base, extension))
                pages.emplace_back(page, Folder + name);
    }
    // Pairs sort by page number first, which puts page 2 before page 10; sorting by file name
    // would not.
    std::sort(pages.begin(), pages.end());
    return pages;
}

AnsiString SettingValue(const TBrokers& Brokers, const char* Name)
{
    // Trimmed because SendToSignOff compares the table names from here with trimmed names from the
    // mapping.
    return Trim(Brokers.ServerSettings()->Values(Name));
}

} // namespace

AnsiString SignOffImageBaseName(const AnsiString& KeyValues)
{
    // Keys joined as "2201||0001" become "2201-0001", and an asterisk becomes a blank. This runs
    // before the loop, which would otherwise turn each bar into an underscore.
    const AnsiString joined = StringReplace(StringReplace(KeyValues, "||", "-", {rfReplaceAll}), "*", " ", {rfReplaceAll});
    AnsiString name;
    for (std::size_t i = 0; i < joined.size(); ++i) {
        const auto c = static_cast<unsigned char>(joined[i]);
        // The second byte of a double-byte character can have the code of a backslash or a bar.
        // Copying the pair whole keeps such a character from being broken by the replacement
        // below.
        if (IsDBCSLeadByte(c) && i + 1 < joined.size()) {
            name += joined.substr(i, 2);
            ++i;
            continue;
        }
        // Characters that a Windows file name cannot hold become underscores, and so does "#",
        // which PageNumber needs as an unambiguous mark. Path separators go too, so the result
        // stays one name within its folder.
        const bool unsafe = c < ' ' || c == 0x7F || AnsiString("\\/:<>\"|?#").find(char(c)) != AnsiString::npos;
        name += unsafe ? '_' : char(c);
    }
    return name;
}

// ---- Settings and rules ----

void TfrmDouble::PlaceSignOffButton()
{
    const bool inUse = Brokers->GetSysInfoValue("SYS060") == "Y";
    const bool web = Brokers->GetSysInfoValue("SYS174") == "Y";
    // The button's visibility is more than looks: CurrentSignOffSetting and RefreshSignOffMenu
    // read it as the sign that sign-off is in use. Outside web mode both connection settings must
    // be filled.
    const bool visible = inUse && !SignOffStatusFieldName.empty() &&
                         (web || (!Brokers->SignOffSetting5.empty() && !Brokers->SignOffSetting6.empty()));
    btnOrquin->SetVisible(visible);
    btnSepOrquin->SetVisible(visible);
}

// Adds the type to one list and the joined values to the other. The two lists are tied by index
// alone, so they must be added to and cleared together.
void TfrmDouble::AddSignOffRows(const Variant& Rows)
{
    if (!HasRows(Rows))
        return;
    for (Integer i = VarArrayLowBound(Rows); i <= VarArrayHighBound(Rows); ++i) {
        const Variant row = Rows[i];
        AnsiString values;
        // A column missing from the row is stored as an empty value, so a setting string still
        // gets its eight separators and later values keep their positions.
        for (Integer value = 1; value <= Integer(kSettingValues); ++value) {
            if (value > 1)
                values += kSettingSeparator;
            values += CellText(Element(row, value));
        }
        m_signOffDocTypes->Add(CellText(Element(row, 0)));
        m_signOffSettings->Add(values);
    }
}

void TfrmDouble::LoadSignOffSettings()
{
    // Clearing comes before the query, so an answer without rows leaves no settings and
    // CurrentSignOffSetting then returns false.
    m_signOffDocTypes->Clear();
    m_signOffSettings->Clear();
    if (Brokers->GetSysInfoValue("SYS174") == "Y") {
        LoadWebSignOffSettings();
        return;
    }
    // The order of the columns is the contract with SignOffRequired: MQ002 is the type, MQ003
    // becomes value 0, and MQ006, MQ007 and MQ008 become values 6, 7 and 8. The left join keeps
    // types that have no ZEBMR row.
    const AnsiString columns = "MQ002,MQ003,MQ004,MR003,MR004,MR005,MR007,MQ006,MQ007,MQ008";
    const AnsiString sql = " SELECT " + columns +
                           "  FROM $$ZEBMQ AS ZEBMQ  LEFT JOIN $$ZEBMR AS ZEBMR ON (MQ001=MR001 AND MQ002=MR002)  "
                           "WHERE MQ001= " +
                           QuotedStr(ExtractProgramID()) + " order by MQ002";
    AddSignOffRows(Brokers->CallCounter(CounterService::SimpleSQL,
                                        VarArrayOf({sql, columns, Brokers->Database, AnsiString("N")})));
}

void TfrmDouble::LoadWebSignOffSettings()
{
    m_signOffDocTypes->Clear();
    m_signOffSettings->Clear();
    // The blank columns only hold places, so that the values line up with those of the other
    // query: MC006 is value 0, MC007 value 6 and MC008 value 7. The constant 'N' is value 8, so
    // web mode does not require sign-off for lifting a void.
    const AnsiString sql = " SELECT MC002, MC006, '' AAA, '' MD003, '' MD005, '' MD004,'' BBB, MC007, MC008, 'N' CCC "
                           " FROM $$OQSMC  WHERE MC001 = " +
                           QuotedStr(ExtractProgramID()) + " ORDER BY MC002 ";
    AddSignOffRows(Brokers->CallCounter(
        CounterService::SimpleSQL,
        VarArrayOf({sql, AnsiString("MC002,MC006,AAA,MD003,MD005,MD004,BBB,MC007,MC008,CCC"), Brokers->Database,
                    AnsiString("N")})));
}

// A missing field, a null and a failed read all give an empty status. OccursIn rejects that, so
// SignOffRequired returns false for it.
AnsiString TfrmDouble::SignOffStatus() const
{
    try {
        const TField* field = SignOffStatusFieldOf();
        return field && !field->IsNull() ? field->AsString() : AnsiString();
    } catch (const Exception&) {
        return AnsiString();
    }
}

bool TfrmDouble::CurrentSignOffSetting(std::vector<AnsiString>& Values)
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return false;
    // The type is taken from KeyValues[0] below, so the keys are saved first to match the current
    // record.
    dm->SaveKeyValues();
    if (!btnOrquin->Visible() || m_signOffDocTypes->Count() == 0)
        return false;
    const AnsiString type = CellText(dm->KeyValues[0]);
    const bool web = Brokers->GetSysInfoValue("SYS060") == "Y" && Brokers->GetSysInfoValue("SYS174") == "Y";
    const Integer own = m_signOffDocTypes->IndexOf(type);
    const Integer any = m_signOffDocTypes->IndexOf(kAnyDocType);
    // Web mode lets the entry for every type win over the type's own one.
    const Integer index = web ? (any >= 0 ? any : own) : (own >= 0 ? own : any);
    if (index < 0)
        return false;
    Values.clear();
    const AnsiString setting = m_signOffSettings->Strings(index);
    std::size_t start = 0;
    // Stops after nine values or at the last separator, whichever comes first. Empty values
    // between separators are kept, since position carries the meaning.
    while (Values.size() < kSettingValues) {
        const auto end = setting.find(kSettingSeparator, start);
        Values.push_back(setting.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start));
        if (end == AnsiString::npos)
            break;
        start = end + 1;
    }
    // Pads a short setting with empty texts, so callers can read values[8] without testing the
    // size.
    Values.resize(kSettingValues);
    return true;
}

// Answers whether an operation must go through sign-off, from three things: the setting for that
// operation, the sign-off status and the confirm state. It also sets SignOffMode, so calling it is
// not a mere query.
bool TfrmDouble::SignOffRequired(Byte Op)
{
    std::vector<AnsiString> values;
    if (!CurrentSignOffSetting(values))
        return false;
    AnsiString state;
    try {
        const TField* confirm = ConfirmFieldOf();
        state = confirm && !confirm->IsNull() ? confirm->AsString() : AnsiString();
    } catch (const Exception&) {
        state.clear();
    }
    const AnsiString status = SignOffStatus();
    // Cleared for each operation and filled for a required confirm alone. A later call for another
    // operation thus wipes the mode, which is why SendToSignOff calls this again before
    // NeedsSignOffSendInfo reads it.
    SignOffMode.clear();
    switch (Op) {
    case ConfirmOp::Confirm:
        // With setting "Y", status "0" and state "N" the confirm needs sign-off. With status "3"
        // it does not, whereas unconfirming below accepts "3" and not "2".
        if (!IsOneOf(values[0], {"Y", "C", "y"}) || !OccursIn(status, "02N") || state != "N")
            return false;
        SignOffMode = values[0];
        return true;
    case ConfirmOp::Unconfirm: return values[6] == "Y" && OccursIn(status, "03N") && state == "Y";
    case ConfirmOp::Void: return values[7] == "Y" && OccursIn(status, "02N") && state == "N";
    case ConfirmOp::Unvoid: return values[8] == "Y" && OccursIn(status, "0N") && state == "V";
    default: return false;
    }
}

// The value a header field sends: the number a new document will get stands for its numbered field.
AnsiString TfrmDouble::SentValue(const TField* Field) const
{
    const TdmDouble* dm = DoubleModule();
    // The dataset is compared as well as the name, because a line field may bear the same name as
    // the numbered header field and must send its own value.
    const bool numbered = State == esInsert && dm->AutoNumber && Field->DataSet() == dm->cdsMain &&
                          SameText(Field->FieldName(), dm->AutoNumberField);
    return numbered ? PendingNumber() : Field->AsString();
}

bool TfrmDouble::NeedsSignOffSendInfo()
{
    // The send dialog is skipped in one case: confirm mode "Y" on a document still being inserted.
    // SendToSignOff then keeps its defaults, urgency 1 and the current user as contact.
    return !(SignOffMode == "Y" && State == esInsert);
}

bool TfrmDouble::MayConfirmApproved() const
{
    const TField* field = ConfirmFieldOf();
    // The order of the tests keeps the field from being read while its dataset is closed. No field
    // or a closed dataset counts as not confirmed, so the confirm right is what gets checked.
    const bool confirmed = field && field->DataSet() && field->DataSet()->Active() && field->AsString() == "Y";
    return confirmed ? UnconfirmRight && MaskAllows(MaskBit::Unconfirm) : ConfirmRight && MaskAllows(MaskBit::Confirm);
}

bool TfrmDouble::MayReopenApproved() const
{
    // Reopening writes the header's status field, so it is judged by the edit right and not by the
    // confirm rights.
    return EditRight && MaskAllows(MaskBit::Edit);
}

// Narrows what is already enabled. Apart from btnOrquin and miViewOrquin, items are combined with
// their present state or switched off, so their general state has to be set before this runs.
void TfrmDouble::RefreshSignOffMenu()
{
    btnOrquin->SetEnabled(btnOrquin->Visible() && btnFirst->Enabled());
    mConfirmErp->SetEnabled(mConfirmErp->Enabled() && MayConfirmApproved());
    mUpdateConfirm->SetEnabled(mUpdateConfirm->Enabled() && MayReopenApproved());
    if (!btnOrquin->Visible() || !SignOffStatusFieldOf()) {
        miViewOrquin->SetEnabled(false);
        return;
    }
    miViewOrquin->SetEnabled(true);
    const AnsiString status = SignOffStatus();
    TToolButton* const direct[] = {btnConfirm, btnUnConfirm, btnInvalid};
    TMenuItem* const directItems[] = {miConfirm, miUnConfirm, miInvalid};
    TMenuItem* const sends[] = {miGoConfirm, miGoUnConfirm, miGoInvalid};
    // These statuses lock the document against editing, deleting and all confirm operations, but
    // its sign-off can still be viewed. "S" is what SendToSignOff writes once the job is in the
    // queue.
    if (IsOneOf(status, {"1", "4", "5", "6", "S"})) {
        for (TToolButton* button : {btnEdit, btnDelete, btnConfirm, btnUnConfirm, btnInvalid})
            button->SetEnabled(false);
        for (TMenuItem* item : {miEdit, miDelete, miConfirm, miUnConfirm, miInvalid, miGoConfirm, miGoUnConfirm,
                                miGoInvalid})
            item->SetEnabled(false);
        return;
    }
    if (IsOneOf(status, {"0", "2", "3"})) {
        // The operations run parallel to sends, direct and directItems: index 0 is confirm, 1
        // unconfirm and 2 void. A change to one array needs the same change in the others.
        const Byte ops[] = {ConfirmOp::Confirm, ConfirmOp::Unconfirm, ConfirmOp::Void};
        for (std::size_t i = 0; i < std::size(ops); ++i) {
            // The send item must be settled first, since the next two lines switch off the direct
            // way when sending is offered. For a document that needs sign-off to confirm,
            // miGoConfirm stays on while btnConfirm and miConfirm go off.
            sends[i]->SetEnabled(sends[i]->Enabled() && SignOffRequired(ops[i]));
            direct[i]->SetEnabled(direct[i]->Enabled() && !sends[i]->Enabled());
            directItems[i]->SetEnabled(directItems[i]->Enabled() && !sends[i]->Enabled());
        }
        return;
    }
    // Any other status, an empty one included, offers neither sending nor viewing; the direct
    // buttons keep the state they had.
    for (TMenuItem* item : sends)
        item->SetEnabled(false);
    miViewOrquin->SetEnabled(false);
}

// ---- Sending ----

bool TfrmDouble::IsInJobQueue()
{
    AnsiString keys;
    KeyValues("||", keys);
    Variant row;
    // Looks for company, program and joined keys, the same three values that the queue query at
    // the end of SendToSignOff uses.
    return Brokers->CheckValue("OQJOBQUE", "02", VarArrayOf({Brokers->CompanyID, ExtractProgramID(), keys}), row);
}

// Runs the checks, builds the mapped values, asks for urgency and contact, adds page images
// outside web mode and hands the job to the broker. A false result means nothing was sent; true
// means the broker took the job, even if the status could not be marked.
bool TfrmDouble::SendToSignOff(Byte Op)
{
    LastConfirmOp = Op;
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return false;
    const bool web = Brokers->GetSysInfoValue("SYS174") == "Y";
    if (Brokers->GetSysInfoValue("SYS060") == "Y") {
        // Tested first, so that a document still waiting in the queue is not sent a second time.
        if (IsInJobQueue()) {
            Brokers->ShowMsg("E", "200130", {""}, 936, true, kDefaultButtonOK);
            return false;
        }
        if (!web && (Brokers->SignOffSetting5.empty() || Brokers->SignOffSetting6.empty()))
            return false;
        // Besides the check, this call sets SignOffMode for the operation, which decides further
        // down whether the send dialog appears.
        if (!SignOffRequired(Op) || !dm->CheckModifyRights())
            return false;
    }
    if (!CanChangeConfirmState(Op))
        return false;
    dm->SaveKeyValues();
    Variant mapping;
    if (!Brokers->QueryData("ZEBMQ", "02", VarArrayOf({ExtractProgramID(), CellText(dm->KeyValues[0])}), mapping))
        return false;
    if (!HasRows(mapping)) {
        Brokers->ShowMsg("E", "200132", {""}, 936, true, kDefaultButtonOK);
        return false;
    }

    // The mapped values, the mapping and the return value, row by row.
    const AnsiString headTable = SettingValue(*Brokers, "M11_TABLE");
    const AnsiString bodyTable = SettingValue(*Brokers, "D11_TABLE");
    const Integer low = VarArrayLowBound(mapping);
    // Counts rows up to the first element that is no array, so an empty element at the end of the
    // answer is not taken for a mapping row.
    Integer count = 0;
    while (low + count <= VarArrayHighBound(mapping) && VarIsArray(mapping[low + count]))
        ++count;
    const AnsiString formID = CellText(Element(mapping[low], 1));
    AnsiString values;
    AnsiString mappingText;
    // The first dimension holds the field name at 0 and its value at 1; the second is the mapping
    // row. At least one column is created, because a count of zero would give an upper bound of
    // -1.
    Variant returned = VarArrayCreate({0, 1, 0, std::max(count, 1) - 1}, varVariant);
    for (Integer i = 0; i < count; ++i) {
        const Variant row = mapping[low + i];
        const AnsiString name = Trim(CellText(Element(row, 3)));
        const AnsiString table = Trim(CellText(Element(row, 4)));
        const AnsiString code = CellText(Element(row, 5));
        const bool head = SameText(table, headTable);
        // A row for a table that is neither head nor body is left out of both texts, and its
        // column in the returned array stays Unassigned.
        if (!head && !SameText(table, bodyTable))
            continue;
        TField* field = (head ? dm->cdsMain : dm->cdsBody1)->FindField(name);
        // A header field TA001 with code F01 and the text 2201 adds "F01,C,2201;" to the values
        // and "M;TA001,C,F01" to the mapping. A name without a field still adds its entry, but
        // without kind and code and with no value.
        AnsiString entry = AnsiString(head ? "M;" : "D;") + name;
        if (field) {
            const AnsiString kind = IsNumericField(field) ? "N" : "C";
            const AnsiString value = SentValue(field);
            values += code + "," + kind + "," + value + ";";
            entry += "," + kind + "," + code;
            returned.Put({0, i}, name);
            returned.Put({1, i}, value);
        }
        mappingText += (mappingText.empty() ? "" : "||") + entry;
    }
    ReturnValue = returned;

    AnsiString condition;
    // An empty or failed key condition would leave the job without its document, so sending ends
    // here.
    if (!dm->GetKeyCondition(condition))
        return false;
    // The transaction component checks confirm and unconfirm; a document it refuses is not sent.
    if ((Op == ConfirmOp::Confirm || Op == ConfirmOp::Unconfirm) && !RunTxnCheck(Op))
        return false;

    Variant urgency = 1;
    Variant contact = Brokers->UserID;
    // Cancelling the dialog ends the sending; up to this point nothing has gone to the queue.
    if (NeedsSignOffSendInfo()) {
        Variant info;
        if (!AskSignOffSendInfo(this, info))
            return false;
        urgency = Element(info, 0);
        contact = Element(info, 1);
    }
    const AnsiString formatKey = dm->KeyValues[0].IsEmpty() ? AnsiString() : CellText(dm->KeyValues[0]);
    const AnsiString printFormat = TUserDefIni().GetFormat(PrintProgramID, formatKey);
    Variant txnInfo;
    GetTxnServerInfo(txnInfo);
    AnsiString keys;
    KeyValues("||", keys);

    // The job is an array read by position, so the order here is fixed. These twelve elements are
    // followed by the two image elements, when there are any, and then by two more: 16 in all with
    // images, 14 without.
    std::vector<Variant> job = {formID,
                                condition,
                                values,
                                IntToStr(3 - Integer(Op)),
                                PrintProgramID,
                                SignOffStatus(),
                                keys,
                                Element(txnInfo, 0),
                                Element(txnInfo, 1),
                                urgency,
                                contact,
                                printFormat};
    if (CreateGifBeforeSendOQ != "N" && !web) {
        const AnsiString folder = SignOffImageFolder();
        const AnsiString base = SignOffImageBaseName(keys);
        // Exporting and loading use the same folder and base name, since the name is the only link
        // between the files and the document. The pages are read straight after the host call
        // returns.
        ExportFormImages(folder, base, printFormat);
        TSignOffImages images = LoadFormImages(folder, base);
        job.push_back(Variant::FromBytes(std::move(images.Bytes)));
        job.push_back(images.Sizes);
    }
    // Gives the form "head table;head key||body table;body key".
    job.push_back(headTable + ";" + SettingValue(*Brokers, "M11_KEY") + "||" + bodyTable + ";" +
                  SettingValue(*Brokers, "D11_KEY"));
    job.push_back(mappingText);
    if (!Brokers->SendDocument(1, VarArrayOf(job)))
        return false;

    const AnsiString check = "SELECT TOP 1 1 AS REC FROM OQJOBQUE WITH (NOLOCK) WHERE OQ001 = " +
                             QuotedStr(Brokers->CompanyID) + " AND OQ002 = " + QuotedStr(ExtractProgramID()) +
                             " AND OQ003 = " + QuotedStr(keys);
    const Variant queued =
        Brokers->CallCounter(CounterService::SimpleSQL, VarArrayOf({check, AnsiString("REC"), AnsiString(), AnsiString("N")}));
    // The status becomes "S" when the queue really holds the job, not merely because the broker
    // accepted it. Otherwise the document keeps its status and is not locked.
    if (HasRows(queued))
        WriteSignOffStatus("S");
    return true;
}

bool TfrmDouble::WriteSignOffStatus(const AnsiString& Status)
{
    TdmDouble* dm = DoubleModule();
    TField* field = SignOffStatusFieldOf();
    if (!dm || !field)
        return false;
    TwwClientDataSet* main = dm->cdsMain;
    try {
        // The data source's events stay off for the edit and post alone. The guard ends with the
        // try block, before the toolbar is refreshed.
        TDataSourceEventsOff events(dm->dsMain);
        main->Edit();
        field->SetAsString(Status);
        // Steps the version inside the same edit as the status, so both are posted and applied as
        // one change.
        StepHeaderVersion();
        main->Post();
    } catch (const Exception&) {
        // Leaves edit state before passing the error on, so the form does not stay in a half-made
        // change.
        main->Cancel();
        throw;
    }
    RefreshToolbar();
    if (dm->ApplyDataSet(main))
        return true;
    // What the server refused must not show as the document's status.
    main->CancelUpdates();
    RefreshToolbar();
    return false;
}

// ---- Page images ----

AnsiString TfrmDouble::SignOffImageFolder() const
{
    // The company gets a folder of its own, its ID cleaned by the same rules as a file name. The
    // ending backslash is needed, because callers append the file name directly.
    const AnsiString folder =
        IncludeTrailingBackslash(ClientPath) + "c_temp\\" + SignOffImageBaseName(Brokers->CompanyID) + "\\";
    ForceDirectories(folder);
    return folder;
}

void TfrmDouble::ExportFormImages(const AnsiString& Folder, const AnsiString& Base, const AnsiString& PrintFormat)
{
    // Old pages go first. If an earlier export had five pages and this one has three, pages 4 and
    // 5 would otherwise be sent along.
    for (const auto& page : PageFiles(Folder, Base))
        DeleteFile(page.second);
    std::vector<Variant> keys;
    TdmDouble* dm = DoubleModule();
    for (const AnsiString& name : KeyFieldNames(dm->KeyFields))
        if (const TField* field = dm->cdsMain->FindField(name))
            keys.emplace_back(SentValue(field));
    const bool jpg = AnsiPos(kJpgMark, Brokers->SignOffSetting5) > 0;
    // The path handed to the host is folder plus base name, without page mark or extension. If the
    // folder could not be created, an empty path is passed instead.
    const Variant request = VarArrayOf({VarArrayOf(keys), jpg ? 1 : 2,
                                        DirectoryExists(Folder) ? Folder + Base : AnsiString(), kImageResolution,
                                        PrintFormat});
    Variant who = VarArrayOf({Brokers->UserID, Brokers->CompanyID, PrintProgramID, Variant()});
    Variant params;
    Variant options = VarArrayOf({kImageRequest, 0, request});
    Variant mode = 0;
    Variant result;
    // The arguments go by reference, so they must be variables of their own; the host may change
    // them, and the result comes back in the last one.
    OleCall(Brokers->HostObject, HostMember::ExecWork,
            {ByRef(who), ByRef(params), ByRef(options), ByRef(mode), ByRef(result)});
    if (result.Type() == varDispatch)
        OleCall(result, "Quit", {Variant(0)});
}

TSignOffImages TfrmDouble::LoadFormImages(const AnsiString& Folder, const AnsiString& Base)
{
    TSignOffImages images;
    for (const auto& [page, file] : PageFiles(Folder, Base)) {
        std::ifstream stream(MapPath(file), std::ios::binary);
        const std::vector<Byte> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        // All pages run together in one block in page order, and Sizes tells where to cut it:
        // pages of 1200 and 800 bytes give "1200;800". The two must be built in the same loop.
        images.Bytes.insert(images.Bytes.end(), bytes.begin(), bytes.end());
        images.Sizes += (images.Sizes.empty() ? "" : ";") + IntToStr(Integer(bytes.size()));
        DeleteFile(file);
    }
    return images;
}

// ---- Status and history ----

Variant TfrmDouble::ParseApproveInfo(const AnsiString& Answer)
{
    // The result ends with one Unassigned element in both outcomes. An error answer gives that
    // element alone, and this is how miViewOrquinClick tells whether there is anything to show.
    std::vector<Variant> rows;
    AnsiString text = Answer;
    AnsiString retVal = Take(text, "RetVal");
    AnsiString approveInfo = Take(retVal, "ApproveInfo");
    AnsiString retInfo = Take(retVal, "RetInfo");
    const AnsiString errNum = Take(retInfo, "ErrNum");
    const AnsiString errDis = Unescaped(Take(retInfo, "ErrDis"));
    // An answer without an ErrNum element gives an empty text, so an empty or unreadable answer is
    // reported as an error too.
    if (errNum != "0") {
        const AnsiString message = Format(
            GetLangText("TfrmDouble", "sOrqErrorInfo", "取签核信息失败 !\n\r错误代号: %s\n\r错误消息: %s", true),
            {errNum, VarToStr(ConvertForUI(Variant(errDis)))});
        ShowMessageDlg(message, mtError, {mbOK});
        return VarArrayOf({Variant()});
    }
    AnsiString list = Take(approveInfo, "PassNoInfoList");
    AnsiString pass;
    while (TakeTag(list, "PassNoInfo", pass)) {
        const AnsiString passNo = Unescaped(Take(pass, "PassNo"));
        AnsiString branches = Take(pass, "BranchInfoList");
        AnsiString branch;
        while (TakeTag(branches, "BranchInfo", branch)) {
            // Number and role belong to the whole branch. They are taken out before the person
            // loop and repeated in each of its rows.
            const AnsiString branchNo = Unescaped(Take(branch, "BranchNo"));
            const AnsiString role = Unescaped(Take(branch, "FlowRole"));
            while (branch.find("<RecPersonId>") != AnsiString::npos) {
                std::vector<Variant> row = {passNo, branchNo, role};
                // Each round takes the first remaining element of each tag, so values are put
                // together by their order in the branch: the second RecTime goes with the second
                // RecPersonId. A row has ten values, three of the branch and seven here.
                for (const char* tag : {"RecTime", "ApproveTime", "ApproveRet", "RecPersonId", "RecPersonName",
                                        "ApprovePersonId", "ApprovePersonName"})
                    row.emplace_back(Unescaped(Take(branch, tag)));
                rows.push_back(VarArrayOf(row));
            }
        }
    }
    rows.emplace_back();
    return VarArrayOf(rows);
}

void TfrmDouble::ViewWebApprovalOpinion()
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    const std::vector<AnsiString> names = KeyFieldNames(dm->KeyFields);
    AnsiString k[5];
    for (std::size_t i = 0; i < names.size(); ++i) {
        const TField* field = dm->cdsMain->FindField(names[i]);
        const AnsiString value = field ? field->AsString() : AnsiString();
        // The sheet table has five key columns, so further keys are joined to the fifth: with six
        // keys the last column is "E||F". With fewer than five keys the rest stay empty texts and
        // are compared as such.
        if (i < 5)
            k[i] = value;
        else
            k[4] += "||" + value;
    }
    const AnsiString program = ExtractProgramID();
    const AnsiString sheetSql = " SELECT ME007 FROM $$OQSME WHERE ME001 = " + QuotedStr(program) +
                                " AND ME002 = " + QuotedStr(k[0]) + " AND ME003 = " + QuotedStr(k[1]) +
                                " AND ME004 = " + QuotedStr(k[2]) + " AND ME005 = " + QuotedStr(k[3]) +
                                " AND ME006 = " + QuotedStr(k[4]);
    const Variant sheet = Brokers->CallCounter(CounterService::SimpleSQL,
                                               VarArrayOf({sheetSql, AnsiString("ME007"), Brokers->Database, AnsiString("N")}));
    // No sheet found means an empty XML text, from which form and sheet number are then read with
    // empty defaults.
    const AnsiString sheetXml = HasRows(sheet) ? CellText(Element(Element(sheet, 0), 0)) : AnsiString();
    const AnsiString formID = ReadXMLValue(sheetXml, "//Response/ResponseContent/ContentText/Form/TargetFormID", "", "");
    const AnsiString sheetNo = ReadXMLValue(sheetXml, "//Response/ResponseContent/ContentText/Form/TargetSheetNo", "", "");
    const Variant site = Brokers->CallCounter(
        CounterService::SimpleSQL,
        VarArrayOf({" SELECT MB008, MB009, MB010, MB011 FROM VKTMB WHERE MB001 = " + QuotedStr(Brokers->CompanyID),
                    AnsiString("MB008,MB009,MB010,MB011"), Brokers->Database, AnsiString("N")}));
    const Variant address = Element(site, 0);
    const AnsiString sender = TIniFile(IniFileName).ReadString("Orquin", "SenderIP", "127.0.0.1");
    // Values are escaped before they enter the request, since a "<" or "&" in one of them would
    // break the XML.
    const AnsiString request =
        "<Request><RequestMethod>GetApproveOpinion</RequestMethod><LogOnInfo><SenderIP>" + HtmlEscape(sender) +
        "</SenderIP><ReceiverIP>" + HtmlEscape(CellText(Element(address, 3))) + "</ReceiverIP>" + "<OQSiteName>" +
        HtmlEscape(CellText(Element(address, 2))) + "</OQSiteName>" + "<OQLogonID>" + HtmlEscape(Brokers->UserID) +
        "</OQLogonID>" + "<SystemID>Quenlo</SystemID >" + "</LogOnInfo>" + "<RequestContent>" + "<ContentText>" +
        "<Form>" + "<TargetFormID>" + HtmlEscape(formID) + "</TargetFormID>" + "<TargetSheetNo>" +
        HtmlEscape(sheetNo) + "</TargetSheetNo>" + "</Form>" + "</ContentText>" + "</RequestContent>" + "</Request>";
    const Variant answer = Brokers->CallCounter(
        CounterService::CallWebService,
        VarArrayOf({CellText(Element(address, 0)), CellText(Element(address, 1)), request, AnsiString("N")}));
    // The declaration names the encoding for the parser. XML permits one at the very start alone,
    // so the answer is expected to come without its own.
    const AnsiString url = ReadXMLValue("<?xml version=\"1.0\" encoding=\"GB2312\"?>" + CellText(answer),
                                        "//Response/ResponseContent/ContentText/URL", "", "");
    OpenApprovalOpinion(url);
}

void TfrmDouble::OpenApprovalOpinion(const AnsiString& Url)
{
    // An empty address fails this test too, so a service answer without a URL ends in this
    // message.
    if (!IsWebAddress(Url)) {
        ShowMessageDlg(VarToStr(ConvertForUI(Variant(AnsiString("签核意见的网址不是网页地址(http/https)，未打开：") + Url))),
                       mtError, {mbOK});
        return;
    }
    // The address goes to the browser as its one argument.
    ShellExecute(Handle(), "open", "IExplore.EXE", Url, "", SW_SHOWNORMAL);
}

// ---- Handlers ----

void TfrmDouble::btnOrquinClick(TObject*)
{
    // A click sends for confirming when that is offered; otherwise it drops down the menu with the
    // other operations.
    if (miGoConfirm->Enabled())
        miGoConfirmClick(miGoConfirm);
    else
        btnOrquin->CheckMenuDropdown();
}

void TfrmDouble::miGoConfirmClick(TObject*)
{
    SendToSignOff(ConfirmOp::Confirm);
}

void TfrmDouble::miGoUnConfirmClick(TObject*)
{
    SendToSignOff(ConfirmOp::Unconfirm);
}

void TfrmDouble::miGoInvalidClick(TObject*)
{
    SendToSignOff(ConfirmOp::Void);
}

void TfrmDouble::miViewOrquinClick(TObject*)
{
    // For these statuses the message is given at once, without asking the server.
    if (IsOneOf(SignOffStatus(), {"0", "S", "N"})) {
        ShowMessageDlg(GetLangText("TfrmDouble", "sNoOrqInfo", "表单未送签或在传送中，无签核信息 !", true), mtError,
                       {mbOK});
        return;
    }
    if (Brokers->GetSysInfoValue("SYS174") == "Y") {
        ViewWebApprovalOpinion();
        return;
    }
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    dm->SaveKeyValues();
    Variant form;
    if (!Brokers->CheckValue("ZEBMQ", "02", VarArrayOf({ExtractProgramID(), CellText(dm->KeyValues[0])}), form))
        return;
    AnsiString condition;
    if (!dm->GetKeyCondition(condition))
        return;
    const Variant answer = Brokers->CallCounter(
        CounterService::GetOQApprove,
        VarArrayOf({Brokers->UserID, CellText(Element(form, 1)), condition, AnsiString("936")}));
    const Variant rows = ParseApproveInfo(CellText(answer));
    // ParseApproveInfo returns at least its closing element, so more than one element is needed
    // before there is a row to show.
    if (VarArrayHighBound(rows) > VarArrayLowBound(rows))
        ShowSignOffStatus(rows);
}

void TfrmDouble::mConfirmErpClick(TObject*)
{
    const TField* field = ConfirmFieldOf();
    if (!field || !MayConfirmApproved())
        return;
    // Reverses the present state: "Y" leads to unconfirm, anything else to confirm.
    // MayConfirmApproved reads the same field, so the right it checked is the one for this
    // direction.
    ChangeConfirmState(field->AsString() != "Y" ? ConfirmOp::Confirm : ConfirmOp::Unconfirm, false);
}

void TfrmDouble::mUpdateConfirmClick(TObject*)
{
    if (!SignOffStatusFieldOf() || !MayReopenApproved())
        return;
    // Status "0" is one for which RefreshSignOffMenu can offer sending again, and it lifts the
    // lock on editing.
    WriteSignOffStatus("0");
}

// ---- Message centre ----

AnsiString TfrmDouble::MessageCentreText()
{
    TdmDouble* dm = DoubleModule();
    AnsiString condition;
    // Without a key condition the link could not lead to the document, so the text is empty and
    // SendToMessageCentre stops there.
    if (!dm || !dm->GetKeyCondition(condition))
        return AnsiString();
    AnsiString keyText;
    for (const AnsiString& name : KeyFieldNames(dm->KeyFields)) {
        const TField* field = dm->cdsMain->FindField(name);
        if (field)
            keyText = "<p>" + keyText + HtmlEscape(field->DisplayLabel()) + " : " + HtmlEscape(field->AsString()) + "</p>";
    }
    const AnsiString name = Brokers->GetProgramName(ExtractProgramID());
    // The part before "$$" names the program and the part after it is the link. The condition is
    // escaped because it stands inside the quoted address, where a quote would end it early.
    return "ZARQ:" + HtmlEscape(name) + "$$" + "<font size=\"2\"><p>&nbsp</p> " + "<A href=\"zarq://Quenlo/" +
           HtmlEscape(Brokers->CompanyID) + "/" + HtmlEscape(ExtractProgramID()) + "/query/" + HtmlEscape(condition) +
           "\">" + keyText + "</font>" + "</A>";
}

void TfrmDouble::SendToMessageCentre()
{
    const AnsiString text = MessageCentreText();
    if (text.empty())
        return;
    // A copy with a closing zero byte, which the length sent below includes, so the receiver can
    // read it as a C string.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    const HWND target = FindWindow(kMessageCentreClass, "");
    if (target) {
        COPYDATASTRUCT data;
        data.cbData = DWORD(buffer.size());
        data.lpData = buffer.data();
        // SendMessage waits until the other window has handled the message. The buffer is local,
        // so a posted message would arrive after it was gone.
        SendMessage(target, WM_COPYDATA, WPARAM(Handle()), reinterpret_cast<LPARAM>(&data));
    } else {
        ShowMessage(VarToStr(ConvertForUI(Variant(AnsiString("目标窗口没找到！")))));
    }
    // Minimises the form even when the target window was not found; only an empty text leaves it
    // as it is.
    SetWindowState(wsMinimized);
}

void TfrmDouble::VKPagerClick(TObject*)
{
    SendToMessageCentre();
}
