/*
 * Forms the base of the program windows: it connects to host and server, works out the user's
 * rights, applies the language and handles shared keys, look-ups and help. FormCreate makes
 * Brokers and, when stand-alone, runs Initialize itself; in a host, Initialize has to be called
 * afterwards with the start parameters. Initialize fills Brokers, connects, reads the rights
 * through InitContext and then translates. UserRights is a 64-bit set built by ParseRights, and
 * LookupMode tells F2Key whether it runs normally, collects parameters or takes back a result.
 */
#include "framework/forms/RadicalCF.h"

#include "controls/VktEdit.h"
#include "foundation/CodeConverter.h"
#include "foundation/TarvenorINI.h"
#include "foundation/libProps.h"
#include "framework/data/KnlRadical.h"
#include "framework/data/RadicalCD.h"
#include "framework/host/Brokers.h"
#include "framework/host/HostInterface.h"
#include "framework/host/ServerInterface.h"
#include "platform/com/ComObj.h"
#include "platform/data/DB.h"
#include "platform/dbctrls/Vklookupcombocommon.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/WinUser.h"

#include <cctype>
#include <string_view>
#include <vector>

namespace {

// Both pauses are in milliseconds: a hint appears after a tenth of a second and stays for up to
// 500 seconds.
constexpr Integer kHintHidePause = 500000;
constexpr Integer kHintPause = 100;

// Walks up the class chain comparing names, so the caller needs neither the class's header nor its
// type. Null gives false, which lets IsGrid be asked about a missing parent.
bool DescendsFrom(const TObject* object, std::string_view className)
{
    if (!object)
        return false;
    for (TClass cls = object->ClassType(); cls; cls = cls->ClassParent()) {
        if (cls->ClassNameIs(className))
            return true;
    }
    return false;
}

// Grids keep Enter and the look-up keys for their own editors.
bool IsGrid(const TControl* control)
{
    return DescendsFrom(control, "TCustomGrid");
}

// True for a grid itself and for a control directly inside one, such as its in-place editor.
bool InGrid(const TControl* control)
{
    return control && (IsGrid(control) || IsGrid(control->Parent()));
}

bool IsDigitAt(const AnsiString& text, size_t index)
{
    // The index is zero-based and may lie past the end. The cast matters for bytes above 127,
    // which as negative char values are not valid input for isdigit.
    return index < text.size() && std::isdigit(static_cast<unsigned char>(text[index]));
}

// Touches just the components owned directly by owner, and asks for the property first because
// many components have no ImeName.
void ClearImeNames(TComponent* owner)
{
    for (Integer i = 0; i < owner->ComponentCount(); ++i) {
        if (IsPublishedProp(owner->Components(i), "ImeName"))
            SetStrProp(owner->Components(i), "ImeName", "");
    }
}

// Keeps empty items, because ParseRights addresses items by position: "a,,b" gives three items,
// and an empty text gives one empty item.
std::vector<AnsiString> SplitItems(const AnsiString& text)
{
    std::vector<AnsiString> items;
    size_t start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        items.push_back(text.substr(start, comma == AnsiString::npos ? AnsiString::npos : comma - start));
        if (comma == AnsiString::npos)
            return items;
        start = comma + 1;
    }
}

constexpr std::uint64_t Bit(Integer n)
{
    return std::uint64_t{1} << n;
}

// Sets the bits from and to and those between them: Bits(15, 29) is fifteen ones shifted left by
// 15, 0x3FFF8000. The span must stay below 64 bits, or the shift is undefined.
constexpr std::uint64_t Bits(Integer from, Integer to)
{
    return ((std::uint64_t{1} << (to - from + 1)) - 1) << from;
}

} // namespace

TfrmRadical::TfrmRadical(TComponent* owner) : TVKForm(owner)
{
    OnCreate = Method(this, &TfrmRadical::FormCreate);
    OnShow = Method(this, &TfrmRadical::FormShow);
    OnClose = Method(this, &TfrmRadical::FormClose);
    OnKeyDown = Method(this, &TfrmRadical::FormKeyDown);
    OnKeyPress = Method(this, &TfrmRadical::FormKeyPress);
    OnPaint = Method(this, &TfrmRadical::FormPaint);
    OnResize = Method(this, &TfrmRadical::FormResize);
}

// ---- Creation and start-up ----

void TfrmRadical::FormCreate(TObject* Sender)
{
    TVKForm::FormCreate(Sender);
    // Brokers must exist before StartStandAlone, since that path goes straight on into Initialize.
    Brokers = TBrokers::Create(this);
    Brokers->SetName("Brokers");
    TranslateOnShow = false;
    UserRights = InitialUserRights;
    OperationMask = 511;
    StartKey.clear();
    OpenMode = 0;
    // IsHosted also fills ModuleFileName when the program runs alone, and the program id is later
    // derived from that name.
    if (!IsHosted())
        StartStandAlone();
    Application->HintHidePause = kHintHidePause;
    Application->HintPause = kHintPause;
    ClearImeNames(this);
    LookupMode = 0;
}

// Outside the host the form makes its own host object and starts with the launcher's stand-alone identity.
void TfrmRadical::StartStandAlone()
{
    try {
        const TTarvenorIniC settings;
        Brokers->HostObject = CreateOleObject(HostMember::ManagerProgID);
        OleCall(Brokers->HostObject, HostMember::Connect);
        // The layout Initialize expects: user, company, database, host window handle and extra
        // parameter. The 0 means there is no host window to repaint.
        const Variant params = VarArrayOf({settings.StandAloneUserID, settings.StandAloneCompanyID,
                                           settings.StandAloneDatabase, 0, AnsiString()});
        InitFailed = !Initialize(params);
    } catch (const Exception& e) {
        MessageBox(ParentWindow(), e.Message(), "Error!!", MB_ICONERROR | MB_OK);
        // The form is still being created, so it is only marked here; FormPaint closes it once it
        // is painted.
        InitFailed = true;
    }
}

// Params holds user, company, database and host window in elements 0 to 3, plus the extra
// parameter in element 4 when hosted. The order of the steps matters: the identity is set before
// Connect, and the rights are read before AfterInit. A failed step leaves as an exception.
bool TfrmRadical::Initialize(const Variant& Params)
{
    Hide();
    if (IsHosted()) {
        if (VarArrayHighBound(Params, 1) >= 4) {
            ExtraParam = Params.Get({4});
        } else {
            Brokers->ShowMsg("E", "000038", {""}, 936, true, 2);
            // Posting only queues the close, so the rest of this method still runs and still reads
            // elements 0 to 3.
            PostMessage(Handle(), WM_CLOSE, 0, 0);
        }
    } else {
        // Two dimensions with bounds 0 to 0, that is one empty element, so code that indexes the
        // extra parameter finds an array here too.
        ExtraParam = VarArrayCreate({0, 0, 0, 0}, varVariant);
    }
    InitDefaults();
    Brokers->UserID = VarToStr(Params.Get({0}));
    Brokers->CompanyID = VarToStr(Params.Get({1}));
    Brokers->Database = VarToStr(Params.Get({2}));
    Brokers->ProgramID = UpperCase(GetProgramID());
    Brokers->Connect();
    Brokers->LoadSysInfo();
    InitContext();
    ApplyLanguage();
    TranslateDataModule();
    SetCaption(Brokers->GetProgramCaption() + "[" + Brokers->GetSysInfoValue("VKT002") + "]");
    VkConverter->ConvertFormCaption(this, GetUIConvertType());
    // Runs with connection, rights and language in place. Captions it sets are still covered by
    // the layout step below.
    AfterInit();
    // Captions in another language may be wider than the room the layout left them.
    MakeRoomForCaptions(this);
    // The handle arrives as an integer; 0 makes RepaintHostWindow do nothing.
    HostWindow = static_cast<HWND>(Params.Get({3}).AsInteger());
    const AnsiString printProgram = Trim(Brokers->GetPrintProgramID());
    // An empty answer keeps the print program that was set before.
    if (!printProgram.empty())
        PrintProgramID = printProgram;
    CompanyDatabase = Brokers->Database;
    return true;
}

void TfrmRadical::InitDefaults()
{
    const TTarvenorIniC settings;
    ClientPath = settings.ProfilePath;
    IniFileName = settings.IniFileName;
    CreateGifBeforeSendOQ = settings.CreateGifBeforeSendOQ;
    NoDatabasePrefix = false;
}

void TfrmRadical::InitContext()
{
    // A missing or non-numeric value falls back to kind 1.
    DateFormatKind = StrToIntDef(Brokers->GetSysInfoValue("SYS001"), 1);
    DateSeparator = Brokers->GetSysInfoValue("SYS002");
    // Without a data module there is no server to ask, and the rights set in FormCreate stay in
    // force.
    if (!DataModule)
        return;
    // Fail closed: no rights while connecting, and none when the server refuses the connection.
    UserRights = Bits(15, 29);
    if (!ConnectDataModule()) {
        // The empty text makes ParseRights keep the no-rights set and tell the user.
        ParseRights("", "", "");
        return;
    }
    const TStringList* settings = Brokers->ServerSettings();
    Brokers->UserGroup = settings->Values("USER_GROUP");
    ParseRights(settings->Values("POWER_DATA"), settings->Values("GROUP_LIST"), settings->Values("EX_POWER"));
    PassDateSettings();
    const Variant server = ServerObject();
    // Asked only when there is a real automation object; otherwise SQLType keeps its value.
    if (server.Type() == varDispatch)
        SQLType = static_cast<Byte>(OleCall(server, ServerMember::WhatIs, {ServerQuestion::SQLType}).AsInteger());
}

// A data module that is not a TdmRadical counts as a refused connection. Brokers is handed over
// first so that ConnectServer can use it.
bool TfrmRadical::ConnectDataModule()
{
    auto* dataModule = dynamic_cast<TdmRadical*>(DataModule);
    if (!dataModule)
        return false;
    dataModule->Brokers = Brokers;
    return dataModule->ConnectServer();
}

// An empty Variant stands for no server; callers test for varDispatch before calling into it.
Variant TfrmRadical::ServerObject() const
{
    const auto* dataModule = dynamic_cast<const TdmRadical*>(DataModule);
    return dataModule ? dataModule->AppServer : Variant();
}

void TfrmRadical::PassDateSettings()
{
    if (auto* dataModule = dynamic_cast<TdmRadical*>(DataModule)) {
        dataModule->DateMode = DateFormatKind;
        dataModule->DateSeparator = DateSeparator;
    }
}

void TfrmRadical::CloseDataModuleConnections()
{
    if (auto* dataModule = dynamic_cast<TdmRadical*>(DataModule))
        dataModule->CloseConnections();
}

void TfrmRadical::TranslateDataModuleFields()
{
    if (auto* dataModule = dynamic_cast<TdmRadical*>(DataModule))
        dataModule->TranslateFields();
}

TClass TfrmRadical::DataModuleClass() const
{
    return TDataModule::StaticClass();
}

// RightsText is a comma list read by position. For "A,Y,N,NYNNNNRY", item 1 sets bit 30, and in
// item 3 the Y at position 2 sets bit 38, the R at 7 sets bit 34 and the Y at 8 sets bit 33. Bits
// 0 to 14 and 37 come with any non-empty text.
void TfrmRadical::ParseRights(const AnsiString& RightsText, const AnsiString& GroupList,
                              const AnsiString& ExtraRights)
{
    UserRights = Bits(15, 29);
    this->GroupList = GroupList;
    this->ExtraRights = ExtraRights;
    if (RightsText.empty()) {
        Brokers->ShowMsg("E", "000004", {""}, 936, true, 2);
        return;
    }
    const std::vector<AnsiString> items = SplitItems(RightsText);
    // Items and characters beyond the end read as empty or 0, so a shortened text grants fewer
    // rights instead of reading out of range.
    auto item = [&](size_t index) { return index < items.size() ? items[index] : AnsiString(); };
    // Character at a 1-based position of an item, 0 beyond its end.
    auto at = [&](size_t index, size_t position) {
        const AnsiString text = item(index);
        return position <= text.size() ? text[position - 1] : '\0';
    };
    // An assignment, not an addition: it clears the no-rights bits 15 to 29 set above.
    UserRights = Bits(0, 14) | Bit(37);
    if (item(1) == "Y" || item(1) == "y")
        UserRights |= Bit(30);
    if (item(2) == "Y" || item(2) == "y")
        UserRights |= Bit(31);
    // Pairs of character position in item 3 and bit number. The bits do not follow the positions
    // in order, so each pair has to be kept as it is.
    const std::pair<size_t, Integer> flags3[] = {{2, 38}, {3, 39}, {4, 40}, {5, 41}, {6, 42}, {7, 32},
                                                 {8, 33}, {9, 36}, {10, 43}, {11, 44}, {12, 45}};
    for (const auto& [position, bit] : flags3) {
        if (at(3, position) == 'Y')
            UserRights |= Bit(bit);
    }
    // Positions 7 and 8 have two grades, Y or R, each with its own bit; GetBaseClassParam accepts
    // either of them.
    if (at(3, 7) == 'R')
        UserRights |= Bit(34);
    if (at(3, 8) == 'R')
        UserRights |= Bit(35);
    // Item 4 fills bits 46 to 52 and item 5 bits 53 to 59, both from positions 1 to 7. Unlike
    // items 1 and 2, these letters count in upper case only.
    for (size_t position = 1; position <= 7; ++position) {
        if (at(4, position) == 'Y')
            UserRights |= Bit(45 + Integer(position));
        if (at(5, position) == 'Y')
            UserRights |= Bit(52 + Integer(position));
    }
}

// ---- Look-up hand-over ----

void TfrmRadical::GetBaseClassParam(TObject* Sender, TInteraParam* Param)
{
    // Mode 1 runs F2Key to collect the look-up's parameters in F2OpenParam, which is cleared first
    // so nothing from an earlier control is passed on. The mode must go back to 0 afterwards.
    LookupMode = 1;
    F2OpenParam.Clear();
    Word key = VK_F2;
    F2Key(key, dynamic_cast<TWinControl*>(Sender));
    Param->SetFF2OpenParam(F2OpenParam);
    Param->DateFormatKind = DateFormatKind;
    Param->DateSeparator = DateSeparator;
    // True when the user holds either grade of the right, bit 32 or 34 here and bit 33 or 35 in
    // the next flag.
    Param->RightsFlag1 = (UserRights & (Bit(32) | Bit(34))) != 0;
    Param->RightsFlag2 = (UserRights & (Bit(33) | Bit(35))) != 0;
    Param->FastInputEnabled = FastInputEnabled;
    Param->ConvertForUI = Method(this, &TfrmRadical::ConvertForUIInPlace);
    Param->ConvertForDB = Method(this, &TfrmRadical::ConvertForDBInPlace);
    Param->FormCaption = Caption();
    Param->UICodePage = GetUICodePage();
    LookupMode = 0;
}

void TfrmRadical::SetReturn(TObject* Sender, TInteraParam* Param)
{
    // Mode 2 sends the chosen value back through the same F2Key. LookupResult has to be set before
    // that call.
    LookupMode = 2;
    LookupResult = Param->ReturnValue;
    Word key = VK_F2;
    F2Key(key, dynamic_cast<TWinControl*>(Sender));
    LookupMode = 0;
}

void TfrmRadical::PickPhrase(TField* Field)
{
    if (!Field)
        return;
    const AnsiString phrase = Brokers->PickPhrase(Field->Text());
    // An empty phrase leaves the field's text as it was.
    if (!phrase.empty())
        SetFieldText(Field, phrase, true);
}

// ---- Program id and hosting ----

AnsiString TfrmRadical::ExtractProgramID() const
{
    if (ModuleFileName.empty())
        return {};
    const AnsiString name = ExtractFileName(ModuleFileName);
    const auto dot = name.find('.');
    if (dot == AnsiString::npos)
        return {};
    // Cuts at the first dot, then drops what follows the last digit: "ABCI05_x.dll" becomes
    // "ABCI05". A name without a digit shrinks to an empty id.
    size_t length = dot; // characters before the dot; step back to the last digit
    while (length > 0 && !IsDigitAt(name, length - 1))
        --length;
    return UpperCase(name.substr(0, length));
}

AnsiString TfrmRadical::GetProgramID()
{
    return ExtractProgramID();
}

// A known module name decides by itself: an .exe, or the running program's own file name, means
// stand-alone. Storing the program's name below makes later calls take that first branch and
// answer false again.
bool TfrmRadical::IsHosted()
{
    const AnsiString program = ProgramFileName();
    if (!ModuleFileName.empty())
        return !SameText(ExtractFileExt(ModuleFileName), ".exe") &&
               !SameText(ModuleFileName, ExtractFileName(program));
    if (UpperCase(program).find("PARVIK") != AnsiString::npos)
        return true;
    ModuleFileName = ExtractFileName(program);
    return false;
}

void TfrmRadical::CreateParams(TCreateParams& params)
{
    TVKForm::CreateParams(params);
    // In a host the desktop becomes the parent window, so the form is not tied to this
    // application's own main window.
    if (IsHosted())
        params.WndParent = GetDesktopWindow();
}

// ---- Language and conversion ----

void TfrmRadical::ApplyLanguage()
{
    ApplyCodeConverter();
    TranslateSelf();
    const Byte kind = GetUIConvertType();
    // Screen's fonts are shared by the whole application, so this reaches beyond the current form.
    TCodeConverter::SetFontCharset(kind, Screen->IconFont());
    TCodeConverter::SetFontCharset(kind, Screen->HintFont());
    TCodeConverter::SetFontCharset(kind, Screen->MenuFont());
    // Switching hints off and on rebuilds the hint window with the new hint font.
    Application->SetShowHint(false);
    Application->SetShowHint(true);
}

void TfrmRadical::TranslateDataModule()
{
    if (!DataModule)
        return;
    TranslateDataModuleFields();
    ApplyOwnLangPackages(DataModule, true);
}

// This and the three conversions below use VkConverter without a check, so it must exist before
// they are called.
Variant TfrmRadical::ConvertText(Byte Kind, const Variant& Value) const
{
    return VkConverter->Translate(Kind, Value);
}

Variant TfrmRadical::ConvertForDB(const Variant& Value) const
{
    return VkConverter->Translate(VkConverter->DBConvertKind, Value);
}

Variant TfrmRadical::ConvertForUI(const Variant& Value) const
{
    return VkConverter->ConvertToUI(Value);
}

Variant TfrmRadical::ConvertFromUI(const Variant& Value) const
{
    return VkConverter->ConvertFromUI(Value);
}

AnsiString TfrmRadical::GetLangText(const AnsiString& Package, const AnsiString& Key, const AnsiString& Default,
                                    bool ConvertDefault) const
{
    return TVKForm::GetLangText(Package, Key, Default, ConvertDefault);
}

// ---- Helpers for the later levels ----

void TfrmRadical::BindDataSources(TComponent* DataSource)
{
    if (!DataSource)
        return;
    for (Integer i = 0; i < ComponentCount(); ++i) {
        TComponent* component = Components(i);
        // Looks the property up by name, so any control type with a published DataSource is
        // covered without knowing its class.
        PPropInfo info = GetPropInfo(component->ClassType(), "DataSource");
        if (!info || info->Kind() != tkClass)
            continue;
        const auto* current = dynamic_cast<const TComponent*>(info->GetObject(component));
        // Replaces a source just when it has the same name but is another object. Controls without
        // a source, or bound to one of another name, are left alone.
        if (current && current != DataSource && SameText(current->Name(), DataSource->Name()))
            info->SetObject(component, DataSource);
    }
}

void TfrmRadical::ArrangeToolButtons(TWinControl* ToolBar)
{
    if (!ToolBar)
        return;
    // Packs the visible buttons without gaps: with widths 23, 23 and 23 and the middle one hidden,
    // the outer two land at 0 and 23.
    Integer left = 0;
    for (Integer i = 0; i < ToolBar->ControlCount(); ++i) {
        TControl* button = ToolBar->Controls(i);
        if (!button->Visible())
            continue;
        button->SetLeft(left);
        left = button->Left() + button->Width();
    }
}

Integer TfrmRadical::OpenProgram(const AnsiString& ProgramID, const AnsiString& Where)
{
    Variant result;
    return Brokers->RunProgram(ProgramID, Where, VarArrayOf({0, 0, Variant()}), result, true);
}

AnsiString TfrmRadical::GetProgramName(const AnsiString& ProgramID)
{
    return Brokers->GetProgramName(ProgramID);
}

// ---- Help ----

void TfrmRadical::ShowHelp()
{
    const AnsiString id = GetProgramID();
    // The fourth character of the id selects the kind of program, so a shorter id has no help.
    if (id.size() < 4)
        return;
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(id[3])));
    AnsiString prefix;
    if (kind == 'I' || kind == 'Q')
        prefix = "1";
    else if (kind == 'A')
        prefix = "6";
    else if (kind == 'M')
        prefix = "8";
    else
        return;
    // For "ABCI05" the topic is "1" + "1" + "05" = "1105"; for "ABCQ05" it is "1405".
    const AnsiString topic = prefix + (kind == 'I' ? "1" : "4") + id.substr(id.size() - 2);
    const AnsiString helpID = GetHelpID(topic);
    if (Brokers->HostObject.Type() == varDispatch)
        OleCall(Brokers->HostObject, HostMember::CallHelp, {VarArrayOf({id.substr(0, 3), helpID})});
}

// Tries the most specific source first: the control's own keyword, then the selected grid column,
// then the bound field, and at last Prefix plus "0000".
AnsiString TfrmRadical::GetHelpID(const AnsiString& Prefix)
{
    const AnsiString fallback = Prefix + "0000";
    TWinControl* control = ActiveControl();
    if (!Active() || !control)
        return fallback;
    // A control may name its help topic itself.
    if (!control->HelpKeyword.empty())
        return control->HelpKeyword;
    if (InGrid(control)) {
        TControl* grid = IsGrid(control) ? control : control->Parent();
        PPropInfo selected = GetPropInfo(grid->ClassType(), "SelectedField");
        TObject* field = selected && selected->Kind() == tkClass ? selected->GetObject(grid) : nullptr;
        const AnsiString name = field && IsPublishedProp(field, "FieldName") ? GetStrProp(field, "FieldName") : "";
        // Takes three characters from index 2 of the field name: with prefix "1105", field "XX001"
        // gives "11052001". Fields outside a grid get a 1 in place of the 2.
        return IsDigitAt(name, 2) ? Prefix + "2" + name.substr(2, 3) : fallback;
    }
    if (!IsPublishedProp(control, "DataField") || !IsPublishedProp(control, "DataSource"))
        return fallback;
    const AnsiString name = GetStrProp(control, "DataField");
    TObject* source = GetObjectProp(control, "DataSource");
    TObject* dataSet = source && IsPublishedProp(source, "DataSet") ? GetObjectProp(source, "DataSet") : nullptr;
    const auto* named = dynamic_cast<const TComponent*>(dataSet);
    // Outside grids, field topics exist for the data set named cdsMain alone; a control bound to
    // another one gets the general topic.
    if (!named || !SameText(named->Name(), "cdsMain") || !IsDigitAt(name, 2))
        return fallback;
    return Prefix + "1" + name.substr(2, 3);
}

// ---- Events and messages ----

void TfrmRadical::FormShow(TObject* Sender)
{
    TVKForm::FormShow(Sender);
    if (WindowState() == wsMinimized)
        SetWindowState(wsNormal);
    AfterShow();
    SetForegroundWindow(Handle());
}

void TfrmRadical::FormClose(TObject*, TCloseAction&)
{
    CloseDataModuleConnections();
}

void TfrmRadical::FormPaint(TObject*)
{
    // The delayed end of a failed start: StartStandAlone can only set the mark while the form is
    // being created.
    if (InitFailed)
        Close();
}

void TfrmRadical::FormResize(TObject*)
{
    RepaintHostWindow();
}

void TfrmRadical::RepaintHostWindow()
{
    // Makes the host paint at once what this window uncovered by moving or resizing.
    if (HostWindow)
        UpdateWindow(HostWindow);
}

void TfrmRadical::FormKeyDown(TObject*, Word& Key, TShiftState Shift)
{
    switch (Key) {
    case VK_F1: ShowHelp(); return;
    case VK_F11: F11Key(Key, ActiveControl()); return;
    default: break;
    }
    // A key press is a normal look-up, so a mode left over from a hand-over is cleared first.
    if (Key == VK_F2)
        LookupMode = 0;
    if (RunLookupKey(Key, ActiveControl()))
        return;
    // The intersection drops mouse-button flags. The comparison is exact, so Ctrl+Alt+V works but
    // not with Shift held as well.
    const TShiftState keys = Shift * TShiftState{ssShift, ssAlt, ssCtrl};
    if (Key == 'V' && keys == TShiftState{ssCtrl, ssAlt})
        ShowFileProperties(ModuleFileName);
}

void TfrmRadical::FormKeyPress(TObject*, char& Key)
{
    if (Key != '\r' || InGrid(ActiveControl()))
        return;
    // Enter moves to the next control, as Tab does. Clearing the key keeps the current control
    // from handling it too.
    Key = 0;
    Perform(WM_NEXTDLGCTL, 0, 0);
}

// A grid's in-place editor stays where the grid put it.
void TfrmRadical::FocusLookupControl(TWinControl* Control)
{
    if (Control && !IsGrid(Control->Parent()))
        TVKForm::FocusLookupControl(Control);
}

void TfrmRadical::F11Key(Word&, TWinControl* Control)
{
    FocusLookupControl(Control);
}

void TfrmRadical::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_F2REQUEST:
        LookupMode = 0;
        TVKForm::Dispatch(message);
        return;
    case WM_F11REQUEST: {
        Word key = VK_F11;
        // The message carries its control in LParam. It is finished here and not passed to the
        // base class, unlike the F2 request above.
        F11Key(key, OwnedControl(message.LParam));
        return;
    }
    case WM_MOVE:
        // The base class handles the move first, so the host is repainted for the new position.
        TVKForm::Dispatch(message);
        RepaintHostWindow();
        return;
    default:
        TVKForm::Dispatch(message);
    }
}

// Registers the event handlers and the two look-up hand-over methods by name; each string must
// stay equal to the name others use for it.
PUBLISHED(TfrmRadical, TVKForm)
{
    method("FormCreate", &TfrmRadical::FormCreate);
    method("FormShow", &TfrmRadical::FormShow);
    method("FormClose", &TfrmRadical::FormClose);
    method("FormKeyDown", &TfrmRadical::FormKeyDown);
    method("FormKeyPress", &TfrmRadical::FormKeyPress);
    method("FormPaint", &TfrmRadical::FormPaint);
    method("FormResize", &TfrmRadical::FormResize);
    method("GetBaseClassParam", &TfrmRadical::GetBaseClassParam);
    method("SetReturn", &TfrmRadical::SetReturn);
}
