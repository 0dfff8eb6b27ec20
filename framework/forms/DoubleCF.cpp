/*
 * Edits one header record together with its detail lines: the lines grid, menus and tool buttons
 * are built in code on top of TfrmSingle, which keeps doing the header's part. Save posts lines
 * and header, applies them to the server, then goes through SaveApplied, AfterApply and FinishSave
 * while State still tells a new document from a changed one. Confirm and unconfirm run a COM
 * transaction through ChangeConfirmState, while a void is written into the dataset itself. The
 * confirm field's letter then decides what is locked, which commands are enabled and which stamp
 * shows, and RangeRefresh decides what the next Refresh loads.
 */
#include "framework/forms/DoubleCF.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "foundation/libLogs.h"
#include "foundation/libProps.h"
#include "foundation/libStrs.h"
#include "framework/data/KnlBase.h"
#include "framework/forms/DoubleImages.h"
#include "framework/forms/VKConfirmDate.h"
#include "framework/host/Brokers.h"
#include "framework/host/MT_Doc.h"
#include "framework/host/ServerInterface.h"
#include "framework/query/libColormanage.h"
#include "platform/com/ComObj.h"
#include "platform/data/DB.h"
#include "platform/data/wwClient.h"
#include "platform/data/wwDatSrc.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImgList.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WinUser.h"

#include <vector>

namespace {

// Binds the query form to the detail lines: the detail table (server setting D11_TABLE), keys, select columns
// and join text.
void BindQueryDetail(IQueryForm& Query, TdmDouble& Dm, const TBrokers& Brokers)
{
    // Called from AfterInit and again from AfterFirstOpen, so key, column and join values that
    // change between the two still reach the query form.
    Query.InitDetail(Dm.cdsBody1, Brokers.ServerSettings()->Values("D11_TABLE"), Dm.DetailKeyFields,
                     Dm.DetailColumns, Dm.DetailJoin);
}

constexpr Integer kDefaultButtonOK = 2;
constexpr Integer kHeadHeight = 185; // the header pages' height over the lines until the format says otherwise
// Panel numbers count from 0: panel 1 shows the line's key, panel 2 the caption of the count and
// panel 3 the count itself.
constexpr Integer kKeyPanel = 1;
constexpr Integer kCountCaptionPanel = 2;
constexpr Integer kCountPanel = 3;
constexpr Integer kStatusKeyCount = 5;
constexpr Integer kAttachImage = 16;
constexpr Integer kAttachedImage = 17;

// Insert counts as editing too, so callers can use this one test before a Post or to decide
// whether an Edit is still needed. A null or closed dataset gives false.
bool Editing(const TDataSet* DataSet)
{
    return DataSet && DataSet->Active() && (DataSet->State() == dsEdit || DataSet->State() == dsInsert);
}

// Bof and Eof are both true at once when the cursor has no row to stand on. A null or closed
// dataset is reported as empty as well, so callers need no test of their own before they walk it.
bool HasNoRecords(const TDataSet* DataSet)
{
    return !DataSet || !DataSet->Active() || (DataSet->Bof() && DataSet->Eof());
}

// Key values of these kinds go into conditions unquoted.
bool IsNumericKey(const TField* Field)
{
    switch (Field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftBytes: return true;
    default: return false;
    }
}

// Text is quoted with inner quotes doubled, so O'Neil becomes 'O''Neil', while 7 in an integer
// field stays 7. Types that IsNumericKey does not list, dates among them, are treated as text.
AnsiString ConditionValue(const TField* Field, const AnsiString& Text)
{
    return IsNumericKey(Field) ? Text : QuotedStr(Text);
}

// Cuts the trailing " and " of a condition built term by term (leaving the blank before it).
AnsiString CutLastAnd(const AnsiString& Condition)
{
    // The joining word with its two blanks is 5 characters and 4 are cut: "T.A='1' and " (12)
    // becomes "T.A='1' " (8). An empty condition stays empty instead of underflowing the length.
    return Condition.size() >= 4 ? Condition.substr(0, Condition.size() - 4) : AnsiString();
}

// The body position kept over a walk with the controls quiet; restored however the walk ends.
class TBodyPosition {
public:
    // The bookmark is taken before the walk can move the cursor. The dataset must outlive this
    // object, since the destructor uses it again.
    explicit TBodyPosition(TDataSet* DataSet) : m_dataSet(DataSet), m_bookmark(DataSet->GetBookmark())
    {
        m_dataSet->DisableControls();
    }
    // The cursor goes back before the controls are enabled, so they repaint for the final row and
    // not for the place where the walk ended. The catch keeps a failed jump from leaving the
    // destructor, which would end the program, and lets EnableControls still run.
    ~TBodyPosition()
    {
        try {
            if (m_dataSet->BookmarkValid(m_bookmark))
                m_dataSet->GotoBookmark(m_bookmark);
        } catch (const Exception&) {
            // A line that is gone leaves the cursor where the walk ended.
        }
        m_dataSet->EnableControls();
    }
    // DisableControls and EnableControls must stay paired; a copied object would enable the
    // controls a second time.
    TBodyPosition(const TBodyPosition&) = delete;
    TBodyPosition& operator=(const TBodyPosition&) = delete;

private:
    TDataSet* m_dataSet;
    TBookmark m_bookmark;
};

} // namespace

// Splits a comma list into bare field names and drops whatever follows a blank inside an item,
// such as a sort direction: "A, B DESC,,C" gives A, B and C. Empty items vanish, and an empty list
// gives an empty vector. Order is kept, and callers rely on it when they match the header's keys
// against the first detail keys.
std::vector<AnsiString> KeyFieldNames(const AnsiString& List)
{
    std::vector<AnsiString> names;
    std::size_t start = 0;
    // The test is <= so that a last item ending at the end of the text is still cut; the step to
    // end + 1 then passes the size and stops the loop.
    while (start <= List.size()) {
        std::size_t end = List.find(',', start);
        if (end == AnsiString::npos)
            end = List.size();
        AnsiString item = Trim(List.substr(start, end - start));
        const auto blank = item.find(' ');
        if (blank != AnsiString::npos)
            item = item.substr(0, blank);
        if (!item.empty())
            names.push_back(item);
        start = end + 1;
    }
    return names;
}

TfrmDouble::TfrmDouble(TComponent* owner)
    : TfrmSingle(owner), m_signOffDocTypes(TStringList::Create()), m_signOffSettings(TStringList::Create())
{
    SetName("frmDouble");
    // The tool glyphs 12 to 19 of the document level's buttons come before those the single-table level adds
    // when the form is created.
    AddDocumentToolGlyphs(ImageList1);
    // A status bar with fewer than five panels gets as many widths as it has panels. The two
    // captions set after the loop have no such guard, so panels 2 and 3 must exist by now.
    const Integer widths[] = {40, 280, 60, 50, 60};
    for (Integer i = 0; i < Status->Panels()->Count() && i < 5; ++i)
        Status->Panels()->Items(i)->SetWidth(widths[i]);
    Status->Panels()->Items(kCountCaptionPanel)->SetText("单据笔数");
    Status->Panels()->Items(kCountPanel)->SetText("0/0");
    BuildDoubleMenus();
    BuildBody();
    gdHead->SetMultiSelectOptions({msoAutoUnselect, msoShiftSelect});
    gdHead->OnDblClick = Method(this, &TfrmDouble::gdHeadDblClick);
    btnReFresh->OnClick = Method(this, &TfrmDouble::btnReFreshClick);
    // The handlers the base constructor left in these events are saved before they are replaced.
    // The methods of this form call them in turn, each after a null test; assigning first would
    // cut off the single-table level.
    m_inheritedCreate = OnCreate;
    m_inheritedDestroy = OnDestroy;
    m_inheritedShow = OnShow;
    m_inheritedKeyPress = OnKeyPress;
    m_inheritedKeyDown = OnKeyDown;
    OnCreate = Method(this, &TfrmDouble::FormCreate);
    OnDestroy = Method(this, &TfrmDouble::FormDestroy);
    OnShow = Method(this, &TfrmDouble::FormShow);
    OnKeyPress = Method(this, &TfrmDouble::FormKeyPress);
    OnKeyDown = Method(this, &TfrmDouble::FormKeyDown);
}

TfrmDouble::~TfrmDouble() = default;

// Stacks the form from top to bottom: header pages, splitter, then the body pages filling what is
// left above the foot panel. ShowBodyLayout later switches between this stack and the header pages
// alone.
void TfrmDouble::BuildBody()
{
    pgHead->SetAlign(alTop);
    pgHead->SetHeight(kHeadHeight);
    pgHead->OnResize = Method(this, &TfrmDouble::pgHeadResize);
    pnlHead->OnResize = Method(this, &TfrmDouble::pnlHeadResize);

    sprBody = TSplitter::Create(this);
    sprBody->SetName("sprBody");
    sprBody->SetParent(this);
    sprBody->SetAlign(alTop);
    sprBody->SetHeight(1);
    // Controls aligned to the top are ordered by their Top value, so the splitter is put at the
    // header's lower edge to dock below it and not above.
    sprBody->SetTop(pgHead->Top() + pgHead->Height());

    pnlFoot = TPanel::Create(this);
    pnlFoot->SetName("pnlFoot");
    pnlFoot->SetParent(this);
    pnlFoot->SetAlign(alBottom);
    pnlFoot->SetHeight(25);
    // The foot starts hidden. StateChanged enables or disables it with the edit state but does not
    // show it.
    pnlFoot->SetVisible(false);

    pgBody = TPageControl::Create(this);
    pgBody->SetName("pgBody");
    pgBody->SetParent(this);
    pgBody->SetAlign(alClient);
    pgBody->TabHeight = 20;
    pgBody->TabWidth = 80;
    pgBody->SetTabStop(false);
    pgBody->OnEnter = Method(this, &TfrmDouble::pgBodyEnter);
    tbsBody1 = TTabSheet::Create(this);
    tbsBody1->SetName("tbsBody1");
    tbsBody1->SetPageControl(pgBody);
    tbsBody1->SetTabVisible(false);
    // With its tab hidden the page cannot be picked by the user, so it is made the active one
    // here.
    pgBody->SetActivePage(tbsBody1);

    gdBody1 = TFDBGrid::Create(this);
    gdBody1->SetName("gdBody1");
    gdBody1->SetParent(tbsBody1);
    gdBody1->SetAlign(alClient);
    gdBody1->SetColor(TColor(15532027));
    gdBody1->SetFixedDataCols(1);
    gdBody1->SetTitleAlignment(taCenter);
    gdBody1->SetTitleLines(1);
    gdBody1->SetTitleButtons(true);
    gdBody1->SetTitleImageList(SortMapList);
    // Neither dgAllowInsert nor dgAllowDelete is set at the start. AllowBodyKeys adds them when an
    // add or edit begins and takes both away after a save or cancel.
    gdBody1->SetKeyOptions({dgEnterToTab});
    gdBody1->SetOptions({dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
                         dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgWordWrap});
    gdBody1->OnEnter = Method(this, &TfrmDouble::gdBody1Enter);
    gdBody1->OnExit = Method(this, &TfrmDouble::gdBody1Exit);
    gdBody1->OnKeyDown = Method(this, &TfrmDouble::gdBody1KeyDown);
    gdBody1->OnKeyUp = Method(this, &TfrmDouble::gdBody1KeyUp);
    gdBody1->OnMouseMove = Method(this, &TfrmDouble::gdBody1MouseMove);
    gdBody1->OnMouseDown = Method(this, &TfrmDouble::gdBody1MouseDown);
    gdBody1->OnMouseUp = Method(this, &TfrmDouble::gdBody1MouseUp);
    gdBody1->OnColEnter = Method(this, &TfrmDouble::gdBody1ColEnter);
    gdBody1->OnDblClick = Method(this, &TfrmDouble::gdBody1DblClick);
    gdBody1->OnTitleButtonClick = Method(this, &TfrmDouble::gdBody1TitleButtonClick);
    gdBody1->OnCalcTitleImage = Method(this, &TfrmDouble::gdBody1CalcTitleImage);
    gdBody1->OnCalcTitleAttributes = Method(this, &TfrmDouble::gdBody1CalcTitleAttributes);
    gdBody1->OnCalcCellColors = Method(this, &TfrmDouble::gdBody1CalcCellColors);

    // The image has a fixed size but no picture or place yet: RefreshConfirmState chooses the
    // stamp and PlaceConfirmImage moves it to the right edge of the header panel.
    ImgConfirm = TImage::Create(this);
    ImgConfirm->SetName("ImgConfirm");
    ImgConfirm->SetParent(pnlHead);
    ImgConfirm->SetWidth(49);
    ImgConfirm->SetHeight(48);
    ImgConfirm->SetTransparent(true);
}

// Creates the popup menus first, since the drop-down buttons made after them take them as their
// menus. The local helpers only turn a member function of this class into a handler and pass it to
// the inherited factory methods.
void TfrmDouble::BuildDoubleMenus()
{
    auto item = [this](TMenuItem* parent, const char* name, const char* caption, Word key,
                       void (TfrmDouble::*handler)(TObject*)) {
        return NewMenuItem(parent, name, caption, key, HandlerOf(this, handler));
    };
    auto popup = [this](const char* name) { return NewPopupMenu(name); };
    auto button = [this](const char* name, const char* hint, Integer image, void (TfrmDouble::*handler)(TObject*)) {
        return NewToolButton(name, hint, image, HandlerOf(this, handler));
    };

    DropDownPopupMenu = popup("DropDownPopupMenu");
    VKPager = item(DropDownPopupMenu->Items(), "VKPager", "消息中心", scNone, &TfrmDouble::VKPagerClick);
    Attach = item(DropDownPopupMenu->Items(), "Attach", "附件", scNone, &TfrmDouble::VezareZlick);
    Attach->SetVisible(false);
    mnuCopy = item(DropDownPopupMenu->Items(), "mnuCopy", "复制单据", scNone, &TfrmDouble::mnuCopyClick);

    popOrquin = popup("popOrquin");
    TMenuItem* orquin = popOrquin->Items();
    miGoConfirm = item(orquin, "miGoConfirm", "送签-审核", scNone, &TfrmDouble::miGoConfirmClick);
    miGoUnConfirm = item(orquin, "miGoUnConfirm", "送签-取消审核", scNone, &TfrmDouble::miGoUnConfirmClick);
    miGoInvalid = item(orquin, "miGoInvalid", "送签-作废", scNone, &TfrmDouble::miGoInvalidClick);
    // A caption of a single dash makes a menu item a separator line, so it needs no handler.
    miSeprator = item(orquin, "miSeprator", "-", scNone, nullptr);
    miViewOrquin = item(orquin, "miViewOrquin", "查看Orquin签核状况", scNone, &TfrmDouble::miViewOrquinClick);
    miSeprator2 = item(orquin, "miSeprator2", "-", scNone, nullptr);
    mConfirmErp = item(orquin, "mConfirmErp", "审核'已核准'单据", scNone, &TfrmDouble::mConfirmErpClick);
    mUpdateConfirm = item(orquin, "mUpdateConfirm", "修改'已核准'单据", scNone, &TfrmDouble::mUpdateConfirmClick);

    btnConfirm = button("btnConfirm", "审核", 12, &TfrmDouble::miConfirmClick);
    btnUnConfirm = button("btnUnConfirm", "撤销审核", 13, &TfrmDouble::miUnConfirmClick);
    btnInvalid = button("btnInvalid", "作废", 14, &TfrmDouble::miInvalidClick);
    // No click handler is given: this button serves to open its drop-down menu. btnOrquin further
    // down has both, a click of its own and a menu.
    btnFlow = button("btnFlow", "", 15, nullptr);
    btnFlow->SetStyle(tbsDropDown);
    btnFlow->SetDropdownMenu(DropDownPopupMenu);
    btnAttach = button("btnAttach", "附件", kAttachImage, &TfrmDouble::btnVezareZlick);
    btnSepOrquin = button("btnSepOrquin", "", 19, nullptr);
    btnSepOrquin->SetStyle(tbsSeparator);
    btnOrquin = button("btnOrquin", "", 18, &TfrmDouble::btnOrquinClick);
    btnOrquin->SetStyle(tbsDropDown);
    btnOrquin->SetDropdownMenu(popOrquin);

    N2 = item(MenuItem11, "N2", "-", scNone, nullptr);
    miConfirm = item(MenuItem11, "miConfirm", "单据审核", scNone, &TfrmDouble::miConfirmClick);
    miUnConfirm = item(MenuItem11, "miUnConfirm", "撤销审核", scNone, &TfrmDouble::miUnConfirmClick);
    miInvalid = item(MenuItem11, "miInvalid", "单据作废", scNone, &TfrmDouble::miInvalidClick);
    miBodyToExcel = item(miExport, "miBodyToExcel", "单身资料转Excel（含格式）", ShortCut(VK_F3, {ssCtrl}),
                         &TfrmDouble::miBodyToExcelClick);
    miBodyToExcel->SetVisible(false);
    miBodyToExcel2 = item(miExport, "miBodyToExcel2", "单身资料转Excel（不含格式）", ShortCut(VK_F4, {ssCtrl}),
                          &TfrmDouble::miBodyToExcel2Click);
    miBodyToExcel2->SetVisible(false);
    miBBConfirm = item(P1, "miBBConfirm", "整批审核", scNone, &TfrmDouble::miBBConfirmClick);
    miBBCancelConfirm = item(P1, "miBBCancelConfirm", "整批撤销审核", scNone, &TfrmDouble::miBBCancelConfirmClick);
    // The item itself comes from the single-table level; its click is redirected to this form's
    // method, which calls the inherited one and then shows the browse page.
    miBBSelectAll->OnClick = Method(this, &TfrmDouble::miBBSelectAllClick);

    // These items belong to the inherited menus and are found by component name. A name that is
    // missing, or that belongs to something other than a menu item, is passed over.
    const std::pair<const char*, void (TfrmDouble::*)(TObject*)> lookups[] = {
        {"miOpenTebrol", &TfrmDouble::miOpenTebrolClick},
        {"miOpenF3Window", &TfrmDouble::miOpenF3WindowClick},
        {"miOpenF4Window", &TfrmDouble::miOpenF4WindowClick}};
    for (const auto& [name, handler] : lookups)
        if (auto* lookup = dynamic_cast<TMenuItem*>(FindComponent(name)))
            lookup->OnClick = Method(this, handler);
}

// Gives null when the form runs with another kind of data module or with none, and the public
// commands then do nothing or fall back to a default. Helpers such as StepHeaderVersion and
// SaveApplied use the result untested and rely on their caller having checked it.
TdmDouble* TfrmDouble::DoubleModule() const
{
    return dynamic_cast<TdmDouble*>(DataModule);
}

// ---- Life cycle ----

void TfrmDouble::FormCreate(TObject* Sender)
{
    // Any value other than 1 means no automatic confirm after a save. The value is set before the
    // inherited handler runs, so that handler may still change it.
    ConfirmAfterSaveMode = 2;
    // Zero marks the layout as not ready: pgHeadChange stops early while it stands, so page
    // changes during the inherited creation do not rearrange the body. The real height is taken
    // right after that handler.
    SavedHeadHeight = 0;
    m_signOffDocTypes->Clear();
    m_signOffSettings->Clear();
    if (m_inheritedCreate)
        m_inheritedCreate(Sender);
    SavedHeadHeight = pgHead->Height();
    LoadStamps();
    HeaderUDFPending = false;
    CopyFormulaSet = "F01";
}

// Loads the three stamps once per form. Under code page 437 the names get a suffix, so "CONFIRM"
// becomes "CONFIRM_ENG"; with any other code page the plain names are used.
void TfrmDouble::LoadStamps()
{
    const AnsiString suffix = GetUICodePage() == "437" ? "_ENG" : "";
    const std::pair<std::unique_ptr<TBitmap, TObjectFree>*, const char*> stamps[] = {
        {&m_confirmStamp, "CONFIRM"}, {&m_voidStamp, "INVALID"}, {&m_noGoodStamp, "NOGOOD"}};
    for (const auto& [stamp, name] : stamps) {
        stamp->reset(TBitmap::Create());
        LoadStampBitmap(stamp->get(), name + suffix);
    }
}

// The inherited handler goes first, while this level's objects still exist. The image is then
// emptied before the stamp bitmaps are freed, so the order also holds if the picture merely refers
// to them.
void TfrmDouble::FormDestroy(TObject* Sender)
{
    if (m_inheritedDestroy)
        m_inheritedDestroy(Sender);
    if (ImgConfirm)
        ImgConfirm->Picture()->SetGraphic(nullptr);
    m_confirmStamp.reset();
    m_voidStamp.reset();
    m_noGoodStamp.reset();
    m_bodyColorComponents.reset();
    m_signOffDocTypes->Clear();
    m_signOffSettings->Clear();
}

// The inherited show comes first; after it the date editors, the stamp and command state, and the
// sign-off menu are set up. Editors for user-defined fields are built unless OpenMode is 10.
void TfrmDouble::FormShow(TObject* Sender)
{
    if (m_inheritedShow)
        m_inheritedShow(Sender);
    SetBodyDateEditors();
    RefreshConfirmState();
    RefreshSignOffMenu();
    if (OpenMode != 10)
        BuildBodyUDFEditors();
    LoadLinkFields();
}

// The inherited defaults are set first, so the values here win where both set the same one. With
// SignOffMode at "N" a saved document is not handed to sign-off by itself; AfterApply does that
// for "Y" and "C".
void TfrmDouble::InitDefaults()
{
    TfrmSingle::InitDefaults();
    AttachmentsEnabled = true;
    SignOffMode = "N";
    BodySortEnabled = 1;
    BatchRunning = false;
    if (TdmDouble* dm = DoubleModule())
        dm->SetMultiSelectVisible(true);
}

void TfrmDouble::InitContext()
{
    // The grid gets its data source before the inherited step runs, so the lines are already bound
    // when that step works on the form.
    if (TdmDouble* dm = DoubleModule())
        gdBody1->SetDataSource(dm->dsBody1);
    TfrmSingle::InitContext();
    BodyUDFFormulas = HookUDFFormulas(ExtractProgramID(), "Z01D");
}

// Everything here builds on the inherited initialisation: status keys need the data module, and
// the query form may not exist at all, hence the test before it is bound.
void TfrmDouble::AfterInit()
{
    TfrmSingle::AfterInit();
    // Lets the first Refresh reload the range from the current document onwards instead of that
    // one document.
    RangeRefresh = true;
    BuildStatusKeyControls();
    PlaceConfirmImage();
    TdmDouble* dm = DoubleModule();
    if (dm && QBEForm)
        BindQueryDetail(*QBEForm, *dm, *Brokers);
    LoadAttachmentKeys();
    ShowAttachmentImage();
    PlaceSignOffButton();
    LoadSignOffSettings();
    // Copied once, so EmptyBodyAllows works with the value of this moment and not with a later
    // change in the broker.
    EmptyBodyPolicy = Brokers->EmptyBodyPolicy;
}

void TfrmDouble::AfterFirstOpen()
{
    TfrmSingle::AfterFirstOpen();
    TdmDouble* dm = DoubleModule();
    if (dm && QBEForm)
        BindQueryDetail(*QBEForm, *dm, *Brokers);
}

// Adds the lines' required columns to the list the header already has. With the component names
// "C,D" the list grows by ";cdsBody1:C,D"; without any, it is left alone.
void TfrmDouble::LoadRequiredFields()
{
    TfrmSingle::LoadRequiredFields();
    ApplyGridFormat(gdBody1);
    AnsiString ids;
    GetFormatDocument()->ListComponentIDs("gdBody1/*[Required='-1']", ids);
    if (!ids.empty())
        SetRequiredFields(RequiredFields + ";cdsBody1:" + ids);
    // Loading and applying the format can change the header's height, so the height to return to
    // is measured again at the end.
    SavedHeadHeight = pgHead->Height();
}

// ---- State, tool bar and layout ----

void TfrmDouble::StateChanged(Integer Code)
{
    TfrmSingle::StateChanged(Code);
    // Code 1 is taken as browsing and every other code as editing. Grid and foot panel both follow
    // this one flag, so they cannot disagree.
    const bool editing = Code != 1;
    gdBody1->SetReadOnly(!editing);
    pnlFoot->SetEnabled(editing);
    EnableButtonsIn(pnlFoot, editing);
}

// The inherited step enables the buttons by state, and this one then takes away what the
// document's own state forbids. The order matters: run the other way round, a locked document
// would get its edit and delete buttons back.
void TfrmDouble::RefreshToolbar()
{
    TfrmSingle::RefreshToolbar();
    if (!DoubleModule())
        return;
    if (IsLocked()) {
        btnEdit->SetEnabled(false);
        miEdit->SetEnabled(false);
        btnDelete->SetEnabled(false);
        miDelete->SetEnabled(false);
    }
    mnuCopy->SetVisible(false);
    mnuCopy->SetEnabled(btnFirst->Enabled());
    RefreshConfirmState();
    // The attachment button works when there is a record to stand on, read from miLast being
    // enabled, and also during an edit; in a new, unsaved document it depends on miLast alone.
    btnAttach->SetEnabled(AttachmentsEnabled && (miLast->Enabled() || State == esEdit));
    ShowAttachmentImage();
    miBodyToExcel->SetEnabled(miTable2Excel->Enabled());
    miBodyToExcel2->SetEnabled(miTable2Excel->Enabled());
    RefreshSignOffMenu();
}

// Batch commands need the browse state, a named confirm field and the matching right, and finally
// at least one selected header.
void TfrmDouble::RefreshBatchMenu()
{
    TfrmSingle::RefreshBatchMenu();
    const bool browsing = State == esBrowse && !ConfirmFieldName.empty();
    miBBConfirm->SetEnabled(ConfirmRight && browsing);
    miBBCancelConfirm->SetEnabled(UnconfirmRight && browsing);
    // Select-all is decided before the selection is looked at. If it came after the last loop, an
    // empty selection would disable the batch items and with them the command that makes a
    // selection.
    miBBSelectAll->SetEnabled(miBBConfirm->Enabled() || miBBCancelConfirm->Enabled() || miBBPrint->Enabled());
    miBBUnSelectAll->SetEnabled(miBBSelectAll->Enabled());
    if (TdmDouble* dm = DoubleModule())
        dm->SetMultiSelectVisible(miBBSelectAll->Enabled());
    const bool selected = !gdHead->SelectedList().empty();
    for (TMenuItem* batch : {miBBConfirm, miBBCancelConfirm, miBBPrint})
        batch->SetEnabled(batch->Enabled() && selected);
}

// A field set directly wins over the name. Otherwise the field is looked up on each call, so a
// changed name or a reopened dataset is followed; null means the program keeps no confirm state.
TField* TfrmDouble::ConfirmFieldOf() const
{
    if (ConfirmField)
        return ConfirmField;
    const TdmDouble* dm = DoubleModule();
    if (!dm || ConfirmFieldName.empty())
        return nullptr;
    return dm->cdsMain->FindField(ConfirmFieldName);
}

// Y, U and V lock a document; N, any other text, a null value or a closed dataset does not. Edit,
// Delete and the tool bar all ask this one method.
bool TfrmDouble::IsLocked() const
{
    const TField* field = ConfirmFieldOf();
    if (!field || !field->DataSet() || !field->DataSet()->Active() || field->IsNull())
        return false;
    const AnsiString state = field->AsString();
    return state == "Y" || state == "U" || state == "V";
}

// Takes the last name in the auto-number list as the date field: "TYPE, DAY" gives DAY, and a
// single name is used whole. No name or no such field gives null, which ClosingDateAllows treats
// as nothing to check.
TField* TfrmDouble::DocumentDateField()
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return nullptr;
    AnsiString names;
    dm->GetAutoNumberField(names);
    const auto comma = names.rfind(',');
    const AnsiString name = Trim(comma == AnsiString::npos ? names : names.substr(comma + 1));
    return name.empty() ? nullptr : dm->cdsMain->FindField(name);
}

// The document date must lie after the closing date; the same day is refused. A null date counts
// as 0 and is therefore refused as well, while a switched-off check, a closing date of 0 or a
// missing date field lets everything pass.
bool TfrmDouble::ClosingDateAllows()
{
    if (!ClosingCheckEnabled || ClosingDate <= 0)
        return true;
    const TField* field = DocumentDateField();
    if (!field)
        return true;
    TDateTime date = 0;
    if (field->IsNull())
        date = 0;
    else if (field->DataType() == ftDate || field->DataType() == ftDateTime)
        date = field->AsDateTime();
    else
        date = YYYYMMDDToDate(field->AsString().substr(0, 8)); // stamped texts carry the time after the date
    return date > ClosingDate;
}

// Sets the confirm, unconfirm and void commands and the stamp from the header's current state. All
// commands are turned off first, so outside browsing, or with a state not listed below, nothing
// stays enabled from the previous record.
void TfrmDouble::RefreshConfirmState()
{
    for (TToolButton* command : {btnConfirm, btnUnConfirm, btnInvalid})
        command->SetEnabled(false);
    for (TMenuItem* command : {miConfirm, miGoConfirm, miUnConfirm, miGoUnConfirm, miInvalid, miGoInvalid})
        command->SetEnabled(false);
    btnInvalid->SetDown(false);
    miInvalid->SetChecked(false);
    miGoInvalid->SetChecked(false);
    const TBitmap* stamp = nullptr;
    const TdmDouble* dm = DoubleModule();
    const TField* field = ConfirmFieldOf();
    if (dm && field && IsDataSetBrowsing(dm->cdsMain)) {
        const AnsiString state = field->IsNull() ? AnsiString() : field->AsString();
        const TField* signOff = SignOffStatusFieldOf();
        const AnsiString status = signOff && !signOff->IsNull() ? signOff->AsString() : AnsiString();
        if (signOff) {
            mConfirmErp->SetEnabled(false);
            mUpdateConfirm->SetEnabled(false);
            // One menu item serves both directions, so its caption is changed with the state: for
            // Y it offers to take the confirm back, otherwise to confirm.
            mConfirmErp->SetCaption(VarToStr(ConvertForUI(state != "Y" ? "审核'已核准'单据" : "取消审核'未处理'单据")));
        }
        const bool confirm = ConfirmRight && MaskAllows(MaskBit::Confirm);
        const bool unconfirm = UnconfirmRight && MaskAllows(MaskBit::Unconfirm);
        // The direct commands ask the confirm right, while the send item asks the sign-off right;
        // both must also pass the same mask bit. A user may thus be able to send a document
        // without being able to confirm it.
        auto enableConfirm = [&] {
            btnConfirm->SetEnabled(confirm);
            miConfirm->SetEnabled(confirm);
            miGoConfirm->SetEnabled(SignOffRight && MaskAllows(MaskBit::Confirm));
        };
        auto enableUnconfirm = [&] {
            btnUnConfirm->SetEnabled(unconfirm);
            miUnConfirm->SetEnabled(unconfirm);
            miGoUnConfirm->SetEnabled(SignOffRight && MaskAllows(MaskBit::Unconfirm));
        };
        // An empty state is handled as N. The states allow: empty or N confirm and void, U confirm
        // and unconfirm, Y unconfirm, V none of them.
        if (state.empty() || state == "N") {
            enableConfirm();
            const bool voiding = VoidRight && MaskAllows(MaskBit::Void);
            btnInvalid->SetEnabled(voiding);
            miInvalid->SetEnabled(voiding);
            miGoInvalid->SetEnabled(SignOffRight && MaskAllows(MaskBit::Void));
            // With a sign-off field present, an unconfirmed document can be confirmed through this
            // menu at status 3, and then only with the confirm right; changing it needs the status
            // alone.
            if (signOff) {
                mConfirmErp->SetEnabled(status == "3" && confirm);
                mUpdateConfirm->SetEnabled(status == "3");
            }
        } else if (state == "U") {
            stamp = m_noGoodStamp.get();
            enableConfirm();
            enableUnconfirm();
            if (signOff) {
                mUpdateConfirm->SetEnabled(status != "0");
                mConfirmErp->SetEnabled(btnConfirm->Enabled());
            }
        } else if (state == "Y") {
            stamp = m_confirmStamp.get();
            enableUnconfirm();
            if (signOff)
                mConfirmErp->SetEnabled(status == "0");
        } else if (state == "V") {
            stamp = m_voidStamp.get();
        }
    }
    // A null stamp empties the image, which is what an unconfirmed document, an edit in progress
    // or an unknown state should show.
    ImgConfirm->Picture()->SetGraphic(stamp);
    ImgConfirm->Invalidate();
}

// Keeps 5 pixels from the right edge: on a panel 600 wide the 49 wide image starts at 546. A
// hidden panel is skipped, and pnlHeadResize calls this again when the width changes.
void TfrmDouble::PlaceConfirmImage()
{
    if (!pnlHead->Visible())
        return;
    ImgConfirm->SetParent(pnlHead);
    ImgConfirm->SetTop(5);
    ImgConfirm->SetLeft(pnlHead->Width() - ImgConfirm->Width() - 5);
}

void TfrmDouble::pgHeadResize(TObject*)
{
    // On the browse page the header fills the whole form, and keeping that height would leave no
    // room for the lines later. The height is therefore recorded away from that page, and in
    // OpenMode 10 alone.
    if (OpenMode == 10 && pgHead->ActivePage() != tbsBrowse)
        SavedHeadHeight = pgHead->Height();
}

void TfrmDouble::pnlHeadResize(TObject*)
{
    PlaceConfirmImage();
}

// Handles the page event and is also called directly after a query, add, edit or double click, so
// the layout follows a page that was switched in code.
void TfrmDouble::pgHeadChange(TObject* Sender)
{
    TfrmSingle::pgHeadChange(Sender);
    if (SavedHeadHeight == 0)
        return;
    ShowBodyLayout(pgHead->ActivePage() == tbsBrowse);
    ShowRecordNumber();
}

// On the browse page the header pages take all the space and the lines are hidden. Otherwise the
// saved height is put back.
void TfrmDouble::ShowBodyLayout(bool Browse)
{
    if (Browse) {
        sprBody->SetVisible(false);
        pgHead->SetAlign(alClient);
        pgBody->SetVisible(false);
        return;
    }
    pgHead->SetAlign(alTop);
    pgHead->SetHeight(SavedHeadHeight);
    sprBody->SetVisible(true);
    // Set after the header has its height again, because the splitter must dock exactly below that
    // edge and a hidden splitter may have lost its place.
    sprBody->SetTop(pgHead->Top() + pgHead->Height());
    pgBody->SetVisible(true);
}

// The count panels follow the page: the headers' counts on the browse page, the lines' otherwise.
void TfrmDouble::ShowRecordNumber()
{
    const TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    if (pgHead->ActivePage() == tbsBrowse) {
        SetStatusPanelText(kCountCaptionPanel, GetLangText("TfrmDouble", "sHeadRecCount", "单头笔数", true));
        TfrmSingle::ShowRecordNumber();
        return;
    }
    // A closed or empty body shows "0/0"; standing on the third of twelve lines shows "3/12".
    // RecNo is not asked of a body without records.
    const TwwClientDataSet* body = dm->cdsBody1;
    const Integer number = body->Active() && !body->IsEmpty() ? body->RecNo() : 0;
    const Integer count = body->Active() ? body->RecordCount() : 0;
    const AnsiString counts = number == 0 || count == 0 ? AnsiString("0/0") : IntToStr(number) + "/" + IntToStr(count);
    SetStatusPanelText(kCountCaptionPanel, GetLangText("TfrmDouble", "sBodyRecCount", "单身笔数", true));
    SetStatusPanelText(kCountPanel, VarToStr(ConvertForUI(counts)));
}

// The count panel goes through ShowRecordCount, the way the inherited level writes it; other
// indexes outside the bar are ignored.
void TfrmDouble::SetStatusPanelText(Integer Index, const AnsiString& Text)
{
    if (Index == kCountPanel)
        ShowRecordCount(Text);
    else if (Index >= 0 && Index < Status->Panels()->Count())
        Status->Panels()->Items(Index)->SetText(Text);
}

bool TfrmDouble::IsHeadBrowsePageActive() const
{
    return pgHead->ActivePage() == tbsBrowse;
}

bool TfrmDouble::IsBodyPagesVisible() const
{
    return pgBody->Visible();
}

TwwDBGrid* TfrmDouble::BodyGrid() const
{
    return gdBody1;
}

HWND TfrmDouble::FormWindowHandle() const
{
    return const_cast<TfrmDouble*>(this)->Handle();
}

// Finds, for each status key, the object whose text is shown: the edit component named in the
// column's control settings, or else the dataset field. The array is emptied first, so a shorter
// list leaves no pointer from an earlier build.
void TfrmDouble::BuildStatusKeyControls()
{
    StatusKeyControls.fill(nullptr);
    const TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    const std::vector<AnsiString> names = KeyFieldNames(StatusKeyFieldNames);
    // Only five names have a place; the rest are left out.
    for (Integer i = 0; i < Integer(names.size()) && i < kStatusKeyCount; ++i) {
        AnsiString controlType;
        AnsiString parameters;
        if (!dm->cdsBody1->GetControlType(names[i], controlType, parameters) ||
            !SameText(controlType, "CustomEdit")) {
            StatusKeyControls[i] = dm->cdsBody1->FindField(names[i]);
            continue;
        }
        const auto separator = parameters.find(';');
        // The component name is the part before the first semicolon, or the whole text without
        // one. An unknown name leaves null, which ShowKeyInStatusBar passes over.
        StatusKeyControls[i] = FindComponent(Trim(parameters.substr(0, separator)));
    }
}

// Joins the texts with single blanks, so "A1" and "7" show as "A1 7"; the blank after the last one
// is removed. Edits are read directly and so also show what has been typed but not yet posted.
void TfrmDouble::ShowKeyInStatusBar()
{
    AnsiString text;
    for (TObject* control : StatusKeyControls) {
        if (const auto* edit = dynamic_cast<const TCustomEdit*>(control))
            text += Trim(edit->Text()) + " ";
        else if (const auto* field = dynamic_cast<const TField*>(control))
            text += Trim(field->Text()) + " ";
    }
    if (!text.empty())
        text.pop_back();
    SetStatusPanelText(kKeyPanel, text);
}

// ---- Opening and query ----

bool TfrmDouble::OpenMain(TCustomClientDataSet* DataSet, const AnsiString& Where, const AnsiString& Order)
{
    // The inherited opening handles any dataset; what follows concerns the module's own header,
    // since only that one has lines hanging on it.
    const bool opened = TfrmSingle::OpenMain(DataSet, Where, Order);
    TdmDouble* dm = DoubleModule();
    if (!dm || DataSet != dm->cdsMain || !dm->cdsMain->Active())
        return opened;
    TwwClientDataSet* body = dm->cdsBody1;
    if (!body->Active())
        body->Open();
    // Lines without an order are sorted by the first detail key the header does not have: header
    // keys "A,B" and detail keys "A,B,C" give C. An index chosen elsewhere is left alone.
    if (body->IndexFieldNames().empty() && body->IndexName().empty()) {
        const std::vector<AnsiString> detailKeys = KeyFieldNames(dm->DetailKeyFields);
        const std::size_t headerKeys = KeyFieldNames(dm->KeyFields).size();
        if (headerKeys < detailKeys.size()) {
            body->SetIndexFieldNames(detailKeys[headerKeys]);
            // The clone gets the same index so that both list the lines in the same order.
            if (dm->BodyClone && dm->BodyClone->Active())
                dm->BodyClone->SetIndexFieldNames(detailKeys[headerKeys]);
        }
    }
    // Records whatever field index is now in force, including one set before the opening, as the
    // body's default order.
    if (!body->IndexFieldNames().empty())
        dm->DefaultBodyIndexFields = body->IndexFieldNames();
    return opened;
}

// Closes and reopens the lines so they are read afresh for the new set of headers. The attachment
// keys and paper clip come last because they depend on the header the cursor ends on.
void TfrmDouble::ReopenBody()
{
    TdmDouble* dm = DoubleModule();
    if (!dm || !dm->cdsMain->Active())
        return;
    dm->cdsBody1->Close();
    dm->cdsBody1->Open();
    dm->cdsMain->First();
    // Stepping on and back ends at the first header after real cursor moves, for whatever follows
    // the header's position.
    dm->cdsMain->Next();
    dm->cdsMain->Prior();
    LoadAttachmentKeys();
    ShowAttachmentImage();
}

// The layout is applied again even when the query did not run, since the page may have changed
// meanwhile; the lines are reopened only after a query that ran.
bool TfrmDouble::Query()
{
    const bool ran = TfrmSingle::Query();
    pgHeadChange(pgHead);
    if (ran)
        ReopenBody();
    return ran;
}

void TfrmDouble::SavedConditionClick(TObject* Sender)
{
    TfrmSingle::SavedConditionClick(Sender);
    pgHeadChange(pgHead);
    // The inherited click returns no result to test, so the lines are reopened each time;
    // ReopenBody itself stops when the header is closed.
    ReopenBody();
}

bool TfrmDouble::ApplyColorFilter()
{
    const bool applied = TfrmSingle::ApplyColorFilter();
    pgHeadChange(pgHead);
    if (TdmDouble* dm = DoubleModule(); dm && dm->cdsMain->Active()) {
        dm->cdsMain->First();
        dm->cdsMain->Next();
        dm->cdsMain->Prior();
    }
    return applied;
}

void TfrmDouble::gdHeadDblClick(TObject* Sender)
{
    TfrmSingle::gdHeadDblClick(Sender);
    pgHeadChange(pgHead);
}

void TfrmDouble::miBBSelectAllClick(TObject* Sender)
{
    TfrmSingle::miBBSelectAllClick(Sender);
    // The selection belongs to the header grid, so the browse page is brought up; the layout is
    // set directly because the page was switched in code.
    pgHead->SetActivePage(tbsBrowse);
    ShowBodyLayout(true);
}

// ---- Commands ----

void TfrmDouble::AllowBodyKeys(bool Insert, bool Delete)
{
    // Changes just the two options and writes the others back as they were, so Enter keeps working
    // as Tab.
    TwwDBGridKeyOptions options = gdBody1->KeyOptions();
    if (Insert)
        options.Include(dgAllowInsert);
    else
        options.Exclude(dgAllowInsert);
    if (Delete)
        options.Include(dgAllowDelete);
    else
        options.Exclude(dgAllowDelete);
    gdBody1->SetKeyOptions(options);
}

// Button and menu item are kept in step. Save turns them off while the server applies the document
// and on again when it has to go back to editing.
void TfrmDouble::SetOKEnabled(bool Enabled)
{
    btnOK->SetEnabled(Enabled);
    miOK->SetEnabled(Enabled);
}

// Starts a new document: the inherited add creates the header, then the lines are opened, unlocked
// for inserting and ordered. With ClearKept, the values kept from the previous document are
// dropped first, before that add could take them over.
bool TfrmDouble::Add(bool ClearKept)
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return false;
    if (ClearKept)
        dm->ClearKeptValues();
    const bool added = TfrmSingle::Add(ClearKept);
    pgHeadChange(pgHead);
    TwwClientDataSet* body = dm->cdsBody1;
    if (!body->Active() && dm->cdsMain->Active())
        body->Open();
    if (added) {
        ImgConfirm->Picture()->SetGraphic(nullptr);
        // Insert is switched on, while delete keeps its present setting: Edit does the same, so
        // deleting lines by key stays off unless it was enabled elsewhere.
        AllowBodyKeys(true, gdBody1->KeyOptions().Contains(dgAllowDelete));
        dm->BeforeBodyPost();
        ApplyRights();
        // The inherited add may have moved the header pages, so the remembered height is put back;
        // on the browse page they fill the form and have no height of their own.
        if (SavedHeadHeight > 0 && pgHead->ActivePage() != tbsBrowse)
            pgHead->SetHeight(SavedHeadHeight);
        if (body->IndexName().empty())
            dm->RestoreBodyIndex();
    }
    // A refused add leaves nothing open to clone.
    if (body->Active() && !dm->SyncBodyClone())
        throw Exception("Copy Body Clone Error!!");
    return added;
}

// Opens the current document for change. A date inside the closed period is reported and ends the
// command with the silent abort exception, while a locked document just returns false.
bool TfrmDouble::Edit()
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return false;
    if (!ClosingDateAllows()) {
        Brokers->ShowMsg("E", "000009", {""}, 936, true, kDefaultButtonOK);
        Abort();
    }
    if (IsLocked())
        return false;
    const bool edited = TfrmSingle::Edit();
    pgHeadChange(pgHead);
    TwwClientDataSet* body = dm->cdsBody1;
    if (edited) {
        AllowBodyKeys(true, gdBody1->KeyOptions().Contains(dgAllowDelete));
        dm->BeforeBodyPost();
        ApplyRights();
        if (body->IndexName().empty() && body->IndexFieldNames().empty())
            dm->RestoreBodyIndex();
        // The clone must match the lines before editing begins; if it cannot be brought level the
        // edit stops with an exception.
        if (!dm->SyncBodyClone())
            throw Exception("Copy Body Clone Error!!");
    }
    // Back to the same line with the controls brought up to date from the first one.
    if (body->Active() && !HasNoRecords(body)) {
        const TBookmark bookmark = body->GetBookmark();
        body->DisableControls();
        body->First();
        body->EnableControls();
        // The bookmark was taken before the jump to the first line. Should it no longer be valid,
        // the cursor simply stays on that first line.
        if (body->BookmarkValid(bookmark))
            body->GotoBookmark(bookmark);
    }
    return edited;
}

// Checks the closing date and the lock before the inherited delete, so no question is put to the
// user for a document that cannot go.
bool TfrmDouble::Delete(bool Ask)
{
    if (!DoubleModule())
        return false;
    if (!ClosingDateAllows()) {
        Brokers->ShowMsg("E", "000009", {""}, 936, true, kDefaultButtonOK);
        Abort();
    }
    // A confirmed, not-good or voided document is kept, whoever asks.
    if (IsLocked())
        return false;
    bool deleted = false;
    try {
        deleted = TfrmSingle::Delete(Ask);
        // The form returns to browsing after a delete that went through; a refused or declined one
        // leaves the state as the inherited step set it.
        if (deleted)
            SetState(esBrowse);
    } catch (const EAbort&) {
        // The silent abort is passed on unchanged, because the general handler below it would turn
        // it into an error message.
        throw;
    } catch (const Exception&) {
        Brokers->ShowMsg("E", "000007", {""}, 936, true, kDefaultButtonOK);
        deleted = false;
    }
    ApplyRights();
    if (deleted)
        btnAttach->SetImageIndex(kAttachImage);
    return deleted;
}

// The lines are tested for their own keys before the usual required fields. Focus goes to the grid
// first, so the user is already there when a missing value is reported.
bool TfrmDouble::CheckRequired(TDataSet* DataSet)
{
    TdmDouble* dm = DoubleModule();
    if (dm && DataSet == dm->cdsBody1) {
        if (Visible() && gdBody1->CanFocus())
            gdBody1->SetFocus();
        const std::vector<AnsiString> detailKeys = KeyFieldNames(dm->DetailKeyFields);
        AnsiString lineKeys;
        // Starts after the header's keys, which the lines take over and the user does not type:
        // with header "A,B" and detail "A,B,C,D" the list to check is "C,D".
        for (std::size_t i = KeyFieldNames(dm->KeyFields).size(); i < detailKeys.size(); ++i)
            lineKeys += (lineKeys.empty() ? "" : ",") + detailKeys[i];
        if (!lineKeys.empty() && !CheckRequiredList(DataSet, DataSet->Name() + ":" + lineKeys))
            return false;
    }
    return TfrmSingle::CheckRequired(DataSet);
}

void TfrmDouble::F2Key(Word& Key, TWinControl* Control)
{
    TfrmSingle::F2Key(Key, Control);
    TdmDouble* dm = DoubleModule();
    // The key counts as the grid's when the grid itself has the focus or one of its child editors
    // does.
    if (!dm || !Control || (Control != gdBody1 && Control->Parent() != gdBody1))
        return;
    // Only the user-defined-field look-up writes the line here; the line goes into edit just for it, so a
    // look-up of a program's own column that writes nothing leaves the line unstamped.
    TField* field = gdBody1->SelectedField();
    if (!field || !AnsiStartsStr("UDF", field->FieldName()))
        return;
    // The line is put into edit only while its header is being edited, so a look-up in a browsed
    // document does not open the line.
    if (!Editing(dm->cdsBody1) && Editing(dm->cdsMain))
        dm->cdsBody1->Edit();
    UDFLookup(dm->cdsBody1, field, gdBody1->Name());
}

// Runs the same path as F2 pressed in the sending control. While the header is not being edited,
// the key passed on is 0 instead of F2.
void TfrmDouble::BodyCustomDlg(TObject* Sender)
{
    LookupMode = 0;
    TdmDouble* dm = DoubleModule();
    Word key = dm && Editing(dm->cdsMain) ? VK_F2 : 0;
    F2Key(key, dynamic_cast<TWinControl*>(Sender));
}

// ---- Print ----

bool TfrmDouble::Print()
{
    // The right is tested first, so the inherited step does not run for a user who may not print.
    if (!CommandAllowed("btnPrint", PrintRight, MaskBit::Print) || !TfrmSingle::Print())
        return false;
    Variant target;
    Variant params;
    if (!BuildPrintParams(target, params))
        return false;
    // The first element is the preview flag that BuildPrintParams puts in as false. It is turned
    // on here, after a check that the parameters are an array with at least one element.
    if (PreviewMode && params.IsArray() && VarArrayHighBound(params, 1) >= VarArrayLowBound(params, 1))
        params.Put({VarArrayLowBound(params, 1)}, true);
    // The user's default voucher format goes with the request; without one the print program chooses.
    const Variant answer = Brokers->ExecPrint(target, params, DefaultPrintFormat());
    // An empty or null answer counts as not printed, and is tested before the conversion to a
    // truth value.
    return !answer.IsEmpty() && !answer.IsNull() && answer.AsBoolean();
}

// Builds who asks, as user, company, program and window, and what to print. For the keys "A,B" the
// parameters are the preview flag followed by the values of A and B; without a data module just
// the flag remains.
bool TfrmDouble::BuildPrintParams(Variant& Target, Variant& Params)
{
    const TdmDouble* dm = DoubleModule();
    Target = VarArrayOf({Brokers->UserID, Brokers->CompanyID, PrintProgramID,
                         Integer(const_cast<TfrmDouble*>(this)->Handle())});
    const std::vector<AnsiString> keys = dm ? KeyFieldNames(dm->KeyFields) : std::vector<AnsiString>();
    Params = VarArrayCreate({0, Integer(keys.size())}, varVariant);
    Params.Put({0}, false);
    for (Integer i = 0; i < Integer(keys.size()); ++i) {
        const TField* field = dm->cdsMain->FindField(keys[i]);
        Params.Put({i + 1}, field && dm->cdsMain->Active() ? field->AsString() : AnsiString());
    }
    // A document still in the insert state may hold a number the server has since replaced, so the
    // last key is overwritten with the pending one. This relies on the number being the last of
    // the key fields.
    if (!keys.empty() && State == esInsert && dm->AutoNumber)
        Params.Put({Integer(keys.size())}, PendingNumber());
    return true;
}

// ---- Conditions ----

AnsiString TfrmDouble::QualifiedName(const AnsiString& FieldName) const
{
    // Prefixes the header's table so that a name also found in a joined table stays unambiguous;
    // with no table name the field name goes out bare.
    const TdmDouble* dm = DoubleModule();
    const AnsiString table = dm ? Trim(dm->MainTable) : AnsiString();
    return table.empty() ? FieldName : table + "." + FieldName;
}

// Matches exactly the current document by all its keys: text A = 1 and number B = 7 in table T
// give "T.A='1' and T.B=7 ". Key names without a field in the header are left out of the
// condition.
AnsiString TfrmDouble::CurrentDocumentCondition() const
{
    const TdmDouble* dm = DoubleModule();
    if (!dm)
        return {};
    AnsiString condition;
    for (const AnsiString& name : KeyFieldNames(dm->KeyFields)) {
        const TField* field = dm->cdsMain->FindField(name);
        if (field)
            condition += QualifiedName(field->FieldName()) + "=" + ConditionValue(field, field->AsString()) + " and ";
    }
    return CutLastAnd(condition);
}

// Selects the current document and those after it. With a numeric key among them, the last key is
// compared by >= and the ones before it by equality. When all keys are text they are compared as
// one joined string, so documents under a later first key are included too.
AnsiString TfrmDouble::RangeCondition() const
{
    const TdmDouble* dm = DoubleModule();
    if (!dm)
        return {};
    std::vector<const TField*> fields;
    for (const AnsiString& name : KeyFieldNames(dm->KeyFields))
        if (const TField* field = dm->cdsMain->FindField(name))
            fields.push_back(field);
    AnsiString condition;
    AnsiString combinedKey;
    AnsiString combinedName;
    bool allText = true;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TField* field = fields[i];
        const bool last = i + 1 == fields.size();
        const AnsiString name = QualifiedName(field->FieldName());
        const AnsiString value = field->AsString();
        condition += name + (last ? ">=" : "=") + ConditionValue(field, value) + " and ";
        if (IsNumericKey(field)) {
            allText = false;
            continue;
        }
        const Integer size = field->Size();
        // Each value is filled up to its field size so the keys line up: "AB" in a size of 4 and
        // "7" in a size of 3 give "AB  7  ". Without the blanks the second key would slide into
        // the first. The max keeps an overlong value from asking for a negative count.
        combinedKey += value + StringOfChar(' ', std::max<Integer>(0, size - Integer(value.size())));
        // For SQLType 1 the columns are padded in the statement and joined by ||; otherwise they
        // are joined by + as they stand.
        combinedName += SQLType == 1 ? "RPAD(" + name + "," + IntToStr(size) + ",' ')" : name;
        if (!last)
            combinedName += SQLType == 1 ? "||" : "+";
    }
    // The joined form replaces the key by key condition only if no numeric key was met; a
    // half-built joined name is otherwise dropped unused.
    if (allText && !fields.empty())
        condition = combinedName + ">=" + QuotedStr(combinedKey) + " and ";
    // The query's own condition may hold an OR: it is bracketed so the range still holds for every row.
    const AnsiString query = QBEForm ? Trim(QBEForm->Condition()) : AnsiString();
    // With a query "X=1 or Y=2" the result reads "T.A>='1' and (X=1 or Y=2)", so the last joining
    // word is needed there and is cut only when no query follows.
    return query.empty() ? CutLastAnd(condition) : condition + "(" + query + ")";
}

// ---- Save, cancel and refresh ----

bool TfrmDouble::EmptyBodyAllows()
{
    // A body that is hidden or at most 5 pixels high is not in use on this form, so its missing
    // lines are no reason to stop a save.
    const TdmDouble* dm = DoubleModule();
    if (!dm || !pgBody->Visible() || !gdBody1->Visible() || pgBody->Height() <= 5 || !HasNoRecords(dm->cdsBody1))
        return true;
    const AnsiString text = GetLangText("TfrmDouble", "sNoBodyRec", "单身没有资料", false);
    // Policy 2 refuses the save, 1 warns and goes on only if the user accepts, and any other value
    // lets an empty document through.
    switch (EmptyBodyPolicy) {
    case 2: Brokers->ShowMsg("E", "000032", {text}, 936, false, kDefaultButtonOK); return false;
    case 1: return Brokers->ShowMsg("W", "100079", {text}, 936, false, kDefaultButtonOK) == mrOk;
    default: return true;
    }
}

// Walks all lines and copies the mapped header fields into each. Nothing is done for an empty
// body.
void TfrmDouble::RecalculateBody()
{
    TdmDouble* dm = DoubleModule();
    if (!dm || HasNoRecords(dm->cdsBody1))
        return;
    TwwClientDataSet* body = dm->cdsBody1;
    // The two guards end in reverse order: the cursor is put back and the controls enabled while
    // the data source's events are still off, so the walk and the return jump do not set off the
    // form's handlers.
    TDataSourceEventsOff events(dm->dsBody1);
    TBodyPosition position(body);
    for (body->First(); !body->Eof(); body->Next()) {
        dm->CopyMappedFields();
        // A line is posted only if the copy put it into edit; one that needed no change is left
        // untouched.
        if (Editing(body))
            body->Post();
    }
}

// Used twice in one save, by AfterApply to start the confirm and by FinishSave to reload the
// document, so both take the same decision.
bool TfrmDouble::AutoConfirmAllowed() const
{
    return ConfirmAfterSaveMode == 1 && ConfirmRight && MaskAllows(MaskBit::Confirm);
}

// Posts what is being typed, checks, recalculates the lines and applies everything to the server.
// Until the server has accepted it, each failure leads back to editing with the typed document
// intact; after that, errors no longer reopen it.
bool TfrmDouble::Save()
{
    bool result = false;
    // Sets SaveFailed on each way out, exceptions included. It holds a reference to result and so
    // sees the last value; an error after a successful apply thus leaves SaveFailed false.
    struct SaveFlag {
        TfrmDouble* Form;
        bool& Result;
        ~SaveFlag() { Form->SaveFailed = !Result; }
    } flag{this, result};
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return false;
    TwwClientDataSet* main = dm->cdsMain;
    // The open line goes first and its header second, so the checks below see posted values in
    // both.
    if (Editing(dm->cdsBody1))
        dm->cdsBody1->Post();
    if (Editing(main))
        main->Post();
    // Post has ended the edit state, so a save that stops must open the header again as well as
    // re-enable OK; otherwise the user could neither type on nor retry.
    auto backToEditing = [this, main] {
        SetOKEnabled(true);
        if (main->Active() && !Editing(main))
            main->Edit();
    };
    const TField* numbered = dm->AutoNumber ? main->FindField(dm->AutoNumberField) : nullptr;
    // Remembered before the server gets the document, because AfterApply compares it with the
    // number the server reports.
    const AnsiString numberBefore = numbered ? numbered->AsString() : AnsiString();
    if (!EmptyBodyAllows()) {
        backToEditing();
        return false;
    }
    dm->SaveKeyValues();
    if (!ClosingDateAllows()) {
        Brokers->ShowMsg("E", "000009", {""}, 936, true, kDefaultButtonOK);
        backToEditing();
        return false;
    }
    try {
        {
            TDataSourceEventsOff events(dm->dsMain);
            // The header is held in edit while the lines are recalculated. A new document's lines
            // also get their keys at this point, before the header is posted and applied.
            main->Edit();
            RecalculateBody();
            if (State == esInsert)
                dm->UpdateDetailKeys();
            main->Post();
        }
        const Variant server = ServerObject();
        // The server must know whether to number the document before it receives it, so this comes
        // ahead of the apply.
        if (server.Type() == varDispatch)
            SendNumbering(server, dm->AutoNumber);
        // Disabled during the apply so that the same document is not sent a second time.
        SetOKEnabled(false);
        result = dm->ApplyDataSet(main);
        if (!result) {
            // The typed document stays as it was, ready for another try or for the user's own cancel.
            if (!KeepEditAfterFailedSave())
                Brokers->ShowMsg("E", "000008", {}, 936, true, kDefaultButtonOK);
            backToEditing();
            return false;
        }
        SaveApplied(numberBefore);
        return true;
    } catch (const EAbort&) {
        // An exception can also come from SaveApplied, when the document is already stored;
        // reopening it then would offer a finished save for another try.
        if (!result)
            backToEditing();
        throw;
    } catch (const Exception& e) {
        WriteAlertLog("Radical", "DoubleCF-876 :" + e.Message(), "D");
        if (!result)
            backToEditing();
        throw;
    }
}

// Sends the numbering flag only when the server object or the flag differs from the last
// successful call, which spares a call on repeated saves.
void TfrmDouble::SendNumbering(const Variant& Server, bool Numbered)
{
    const DispatchPtr object = Server.AsDispatch();
    if (object && object == m_numberingServer && Numbered == m_numberingSent)
        return;
    // Forgotten before the call and noted after it: if the call throws, nothing is recorded as
    // sent and the next save tries again.
    m_numberingServer = nullptr;
    OleCall(Server, ServerMember::SetIsSeq, {Variant(Numbered)});
    m_numberingServer = object;
    m_numberingSent = Numbered;
}

void TfrmDouble::SaveApplied(const AnsiString& NumberBefore)
{
    // The server has taken the changes, so whatever is still pending is dropped and cannot go out
    // again with the next save.
    DoubleModule()->cdsMain->CancelUpdates();
    AllowBodyKeys(false, false);
    AfterSave();
    // Kept in a local because FinishSave changes State and the steps after the apply still need to
    // know that the document was new.
    const bool inserted = State == esInsert;
    bool numberChanged = false;
    try {
        // The number flag is passed by reference so that it survives an exception. FinishSave then
        // runs in both cases: a failed print or confirm must not leave a stored document standing
        // in the editing state.
        AfterApply(inserted, NumberBefore, numberChanged);
    } catch (...) {
        FinishSave(inserted, numberChanged);
        throw;
    }
    FinishSave(inserted, numberChanged);
}

// Follow-up work for new documents only: fetch the number, hand over to sign-off or confirm, then
// print. A changed document returns at once.
void TfrmDouble::AfterApply(bool Inserted, const AnsiString& NumberBefore, bool& NumberChanged)
{
    if (!Inserted)
        return;
    TdmDouble* dm = DoubleModule();
    const Variant server = ServerObject();
    if (server.Type() == varDispatch)
        SetPendingNumber(VarToStr(OleCall(server, ServerMember::WhatIs, {ServerQuestion::SeqNo})));
    // The user is told when the number given by the server differs from the one shown while
    // typing, as happens when another document took it meanwhile.
    if (dm->AutoNumber && PendingNumber() != NumberBefore) {
        NumberChanged = true;
        const TField* numbered = dm->cdsMain->FindField(dm->AutoNumberField);
        Brokers->ShowMsg("I", "000006", {numbered ? numbered->DisplayLabel() : dm->AutoNumberField, PendingNumber()},
                         936, true, kDefaultButtonOK);
    }
    // Sign-off takes precedence: a document that needs it is not confirmed automatically, even if
    // its sign-off mode does not send it by itself.
    if (SignOffRequired(ConfirmOp::Confirm)) {
        // The automatic hand-off asks the same right as the command that sends a document for confirm.
        if ((SignOffMode == "Y" || SignOffMode == "C") && SignOffRight && MaskAllows(MaskBit::Confirm))
            SendToSignOff(ConfirmOp::Confirm);
    } else if (AutoConfirmAllowed()) {
        // State is still esInsert here. ChangeConfirmState therefore skips its refresh, and the
        // transaction gets the pending number instead of the typed one.
        ChangeConfirmState(ConfirmOp::Confirm, false);
    }
    if (PrintAfterSave) {
        PreviewMode = false;
        Print();
    }
}

// Brings the form out of the save, in order of precedence: a form opened with values closes,
// keep-on-add starts the next document, and otherwise the stored document is shown for browsing.
void TfrmDouble::FinishSave(bool Inserted, bool NumberChanged)
{
    TdmDouble* dm = DoubleModule();
    TwwClientDataSet* main = dm->cdsMain;
    if (OpenedWithValues) {
        SetState(esBrowse);
        Close();
        return;
    }
    if (IsKeepOnAdd) {
        RangeRefresh = true;
        if (Inserted)
            Add(false);
        else
            SetState(esBrowse);
        return;
    }
    if (Inserted && AutoConfirmAllowed()) {
        const TCursor saved = Screen->Cursor();
        Screen->SetCursor(crHourGlass);
        try {
            // The confirm changed the document on the server, so it is read again. The hourglass
            // is put back on both ways out.
            OpenMain(main, CurrentDocumentCondition(), "");
        } catch (...) {
            Screen->SetCursor(saved);
            throw;
        }
        Screen->SetCursor(saved);
        RangeRefresh = true;
    } else {
        // Makes the next Refresh load just this document; Refresh turns the flag on again
        // afterwards.
        RangeRefresh = false;
    }
    SetState(esBrowse);
    if (Inserted && dm->AutoNumber && NumberChanged) {
        AnsiString condition;
        for (const AnsiString& name : KeyFieldNames(dm->KeyFields)) {
            const TField* field = main->FindField(name);
            if (!field)
                continue;
            // The header in memory still holds the number typed before the save, so the condition
            // takes the server's number for that key and the header's own values for the rest.
            const AnsiString value = SameText(name, dm->AutoNumberField) ? QuotedStr(PendingNumber())
                                                                           : ConditionValue(field, field->AsString());
            condition += QualifiedName(field->FieldName()) + "=" + value + " and ";
        }
        OpenMain(main, CutLastAnd(condition), "");
    }
    ApplyRights();
}

// The inherited cancel asks and undoes. When it went through, a form opened with values returns an
// empty result and closes; the rights are applied again whether or not it was cancelled.
bool TfrmDouble::Cancel(bool Ask)
{
    const bool cancelled = TfrmSingle::Cancel(Ask);
    if (cancelled) {
        if (OpenedWithValues) {
            ReturnValue = Variant();
            Close();
        }
        AllowBodyKeys(false, false);
    }
    ApplyRights();
    return cancelled;
}

// Reloads in one of three ways: the last query when there is no current document, that document
// alone when RangeRefresh is off, or the range from it onwards.
void TfrmDouble::Refresh()
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    TwwClientDataSet* main = dm->cdsMain;
    const AnsiString order = QBEForm ? QBEForm->OrderList() : LastOrder;
    // Without a current document there is nothing to start from: the last query runs again.
    if (!main->Active() || main->IsEmpty()) {
        OpenMain(main, QBEForm ? QBEForm->Condition() : LastWhere, order);
        return;
    }
    if (!RangeRefresh) {
        OpenMain(main, CurrentDocumentCondition(), "");
        // The single reload is used up after one time, so pressing refresh again brings the range
        // back.
        RangeRefresh = true;
        return;
    }
    OpenMain(main, VarToStr(ConvertFromUI(RangeCondition())), order);
}

void TfrmDouble::btnReFreshClick(TObject*)
{
    Refresh();
}

// ---- Keys ----

void TfrmDouble::GoToBody(bool FirstField)
{
    // The first body page is chosen and the layout applied before the focus moves, since a hidden
    // grid cannot take it; CanFocus covers the browse page, where the lines stay hidden.
    if (pgBody->PageCount() > 0)
        pgBody->SetActivePage(pgBody->Pages(0));
    pgHeadChange(pgHead);
    if (Visible() && gdBody1->CanFocus())
        gdBody1->SetFocus();
    TdmDouble* dm = DoubleModule();
    if (FirstField && dm && dm->cdsBody1->FieldCount() > 0)
        gdBody1->SetSelectedField(dm->cdsBody1->Fields()->Fields(0));
}

void TfrmDouble::FormKeyPress(TObject* Sender, char& Key)
{
    TWinControl* control = ActiveControl();
    if (!control)
        return;
    // Enter in a grid, or in an editor inside one, is swallowed so the inherited handler does not
    // act on the same key a second time.
    const bool gridEnter = Key == '\r' && (dynamic_cast<TCustomGrid*>(control) ||
                                           dynamic_cast<TCustomGrid*>(control->Parent()));
    if (gridEnter) {
        Key = 0;
        return;
    }
    TdmDouble* dm = DoubleModule();
    // Enter in the header's last control leads on to the first field of the lines. A memo is left
    // out because Enter makes a new line there.
    if (Key == '\r' && dm && Editing(dm->cdsMain) && control == LastControl &&
        !dynamic_cast<TCustomMemo*>(control)) {
        Key = 0;
        GoToBody(true);
        return;
    }
    if (m_inheritedKeyPress)
        m_inheritedKeyPress(Sender, Key);
}

void TfrmDouble::FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    const bool lookupKey = Key == VK_F2 || Key == VK_F3 || Key == VK_F4;
    // A read-only grid must not open look-ups. The key is cleared but still goes to the inherited
    // handler, unlike Ctrl+Down, which ends here.
    if (lookupKey && ActiveControl() == gdBody1 && gdBody1->ReadOnly())
        Key = 0;
    if (Key == VK_DOWN && Shift.Contains(ssCtrl)) {
        Key = 0;
        GoToBody(false);
        return;
    }
    if (m_inheritedKeyDown)
        m_inheritedKeyDown(Sender, Key, Shift);
}

// Entering the lines during an edit posts the header first, so the lines work with its posted
// values, and an empty body gets its first line at once.
void TfrmDouble::gdBody1Enter(TObject*)
{
    TdmDouble* dm = DoubleModule();
    if (!dm || State == esBrowse || gdBody1->ReadOnly() || Editing(dm->cdsBody1))
        return;
    TwwClientDataSet* main = dm->cdsMain;
    TwwClientDataSet* body = dm->cdsBody1;
    // Posting the header can move the lines' cursor, so the record number is noted before it and
    // set again afterwards if it is still within the count.
    const Integer recNo = body->Active() && !body->IsEmpty() ? body->RecNo() : 0;
    if (Editing(main)) {
        main->Post();
        main->Edit();
    }
    if (recNo > 0 && recNo <= body->RecordCount())
        body->SetRecNo(recNo);
    if (body->Active() && HasNoRecords(body))
        body->Insert();
}

void TfrmDouble::gdBody1Exit(TObject*)
{
    TdmDouble* dm = DoubleModule();
    // The open line is posted on leaving, so header controls and buttons do not work beside a
    // half-typed line.
    if (dm && Editing(dm->cdsBody1))
        dm->cdsBody1->Post();
}

void TfrmDouble::gdBody1KeyDown(TObject*, Word& Key, TShiftState Shift)
{
    if (State == esBrowse && Shift.Contains(ssCtrl))
        gdBody1->SetCursor(gdBody1->Hint().empty() ? crDefault : crHandPoint);
    TdmDouble* dm = DoubleModule();
    // Ctrl+Delete removes all lines after a question. It is ignored while browsing, on a read-only
    // grid or dataset, and when there are no lines.
    if (!dm || Key != VK_DELETE || !Shift.Contains(ssCtrl) || State == esBrowse)
        return;
    TwwClientDataSet* body = dm->cdsBody1;
    if (body->ReadOnly() || gdBody1->ReadOnly() || HasNoRecords(body))
        return;
    const TModalResult answer = Brokers->ShowMsg("C", "000005", {""}, 936, true, kDefaultButtonOK);
    // Cleared whatever the answer, so that a refusal does not let the grid handle the key as well.
    Key = 0;
    if (answer == mrOk)
        DeleteAllRecords(body, true, false);
}

void TfrmDouble::miOpenTebrolClick(TObject*)
{
    // The three look-up items differ only in the message number, 10, 11 or 12 above WM_USER. The
    // component is cast to TObject first so that the number carried by the message is the address
    // of that base and can be turned back from it.
    Perform(WM_USER + 10, 0, reinterpret_cast<LPARAM>(static_cast<TObject*>(popOpenTebrol->PopupComponent)));
}

void TfrmDouble::miOpenF3WindowClick(TObject*)
{
    Perform(WM_USER + 11, 0, reinterpret_cast<LPARAM>(static_cast<TObject*>(popOpenTebrol->PopupComponent)));
}

void TfrmDouble::miOpenF4WindowClick(TObject*)
{
    Perform(WM_USER + 12, 0, reinterpret_cast<LPARAM>(static_cast<TObject*>(popOpenTebrol->PopupComponent)));
}

// ---- Confirm, unconfirm and void ----

namespace {

const char* const kTxnComponent = "VolmerixC.Class1";
constexpr Integer kMessageArgs = 10;
constexpr Integer kFailuresPerLine = 5;

// The index counts from the array's own lower bound: in an array from 1 to 3, index 0 is element
// 1. No array, or an index past the end, gives an empty value, so shorter answers need no test by
// the caller.
Variant ElementOf(const Variant& Array, Integer Index)
{
    if (!Array.IsArray())
        return {};
    const Integer low = VarArrayLowBound(Array, 1);
    return low + Index <= VarArrayHighBound(Array, 1) ? Array[low + Index] : Variant();
}

// Empty, null and array values become an empty text, which the callers read as nothing to report.
AnsiString TextOf(const Variant& Value)
{
    return Value.IsEmpty() || Value.IsNull() || Value.IsArray() ? AnsiString() : VarToStr(Value);
}

// A transaction's coded message: ResultDesc = [kind text, code, argument texts].
struct TCodedResult {
    AnsiString KindText;
    AnsiString Code;
    std::vector<FormatArg> Args;
};

// False means the result carries no coded message, and callers then fall back to the plain text in
// element 2. Missing arguments are filled with empty texts, so there are ten in each case.
bool CodedResultOf(const Variant& Result, TCodedResult& Coded)
{
    const Variant desc = ElementOf(Result, 1);
    if (!desc.IsArray())
        return false;
    Coded.KindText = TextOf(ElementOf(desc, 0));
    Coded.Code = TextOf(ElementOf(desc, 1));
    const Variant args = ElementOf(desc, 2);
    for (Integer i = 0; i < kMessageArgs; ++i)
        Coded.Args.emplace_back(TextOf(ElementOf(args, i)));
    return true;
}

// The hourglass while the transaction runs, put back however it ends.
class TTxnCursor {
public:
    TTxnCursor() : m_saved(Screen->Cursor()) { Screen->SetCursor(crHourGlass); }
    ~TTxnCursor() { Screen->SetCursor(m_saved); }
    TTxnCursor(const TTxnCursor&) = delete;
    TTxnCursor& operator=(const TTxnCursor&) = delete;

private:
    TCursor m_saved;
};

} // namespace

// Runs a confirm, unconfirm, void or unvoid on the current document and applies the rights again
// however it ends. True is also returned when the operation was not allowed and nothing happened;
// false comes from a void that failed.
bool TfrmDouble::ChangeConfirmState(Byte Op, bool AskDate)
{
    // ExecuteConfirmTxn takes the operation from here and not from a parameter, so it must be set
    // before RunConfirmTxn is called. RunBatch does the same for each row.
    LastConfirmOp = Op;
    TdmDouble* dm = DoubleModule();
    if (!dm || !dm->CheckModifyRights() || !CanChangeConfirmState(Op))
        return true;
    bool result = true;
    try {
        if (Op == ConfirmOp::Void || Op == ConfirmOp::Unvoid) {
            result = ChangeVoidState(Op);
        } else if (Op == ConfirmOp::Confirm || Op == ConfirmOp::Unconfirm) {
            Variant outcome;
            if (RunConfirmTxn(Variant(), outcome, AskDate)) {
                TxnSucceeded(Op, Variant(), outcome);
                // The automatic confirm after a save relocates to the document itself.
                if (Op != ConfirmOp::Confirm || State != esInsert)
                    Refresh();
                if (Op == ConfirmOp::Confirm)
                    ReportTxnSucceeded(outcome);
            } else {
                TxnFailed(Op, Variant(), outcome);
                // A coded message of kind E aborts inside this call, and the refresh below is then
                // skipped; the catch still applies the rights.
                ReportTxnFailed(outcome);
                Refresh();
            }
        }
    } catch (...) {
        ApplyRights();
        throw;
    }
    ApplyRights();
    return result;
}

// Writes V or N into the confirm field and saves the document through the dataset, without the COM
// transaction. Failures are undone in memory and return false.
bool TfrmDouble::ChangeVoidState(Byte Op)
{
    TdmDouble* dm = DoubleModule();
    TwwClientDataSet* main = dm->cdsMain;
    try {
        TField* field = main->FieldByName(ConfirmFieldName);
        {
            // The dataset's own edit stamping stays out: the void writes its own row version.
            TDataSourceEventsOff events(dm->dsMain);
            SetState(esEdit);
            main->Edit();
            SetFieldText(field, Op == ConfirmOp::Void ? "V" : "N", false);
            StepHeaderVersion();
            // The lines take the new state through the header-to-line map.
            const AnsiString map = dm->HeaderDetailMap;
            // The map is narrowed for one walk so that just the state is copied: "CF->BF" for a
            // header field CF and a line field BF. It is restored on both ways out, as later saves
            // need the full map.
            if (!BodyConfirmFieldName.empty())
                dm->HeaderDetailMap = ConfirmFieldName + "->" + BodyConfirmFieldName;
            try {
                RecalculateBody();
            } catch (...) {
                dm->HeaderDetailMap = map;
                throw;
            }
            dm->HeaderDetailMap = map;
            main->Post();
        }
        SetState(esBrowse);
        if (dm->ApplyDataSet(main)) {
            // The server stepped the row versions of the lines: read them back for the next save.
            Refresh();
            return true;
        }
        // What the server refused must not show as the document's state.
        main->CancelUpdates();
        return false;
    } catch (const Exception&) {
        // Leaves a header that may still be in edit and returns the form to browsing, so an error
        // halfway does not show an open document.
        main->Cancel();
        if (State != esBrowse)
            SetState(esBrowse);
        return false;
    }
}

// Steps through 1 to 999 and starts over: 0 becomes 1, 998 becomes 999 and 999 becomes 1. A header
// without this field is left alone.
void TfrmDouble::StepHeaderVersion()
{
    TField* flag = DoubleModule()->cdsMain->FindField("FLAG");
    if (!flag)
        return;
    try {
        flag->SetAsInteger(flag->AsInteger() % 999 + 1);
    } catch (const Exception&) {
        // A row version that cannot be read stays as it is.
    }
}

bool TfrmDouble::RunConfirmTxn(const Variant& Context, Variant& Result, bool AskDate)
{
    // Cleared first, so that a false return before the transaction started, such as a cancelled
    // date dialog, leaves nothing for the reports to show.
    Result = Variant();
    return ExecuteConfirmTxn(Context, Result, AskDate);
}

bool TfrmDouble::ExecuteConfirmTxn(const Variant&, Variant& Result, bool AskDate)
{
    Variant params;
    Variant info;
    // The parameters may open the date dialog, so they are built before the COM object exists and
    // before the hourglass appears.
    if (!BuildConfirmTxnParams(LastConfirmOp, AskDate, params, info))
        return false;
    Variant txn = CreateOleObject(kTxnComponent);
    const Variant names = VarArrayOf({TextOf(ElementOf(info, 0)), TextOf(ElementOf(info, 1))});
    bool done = false;
    {
        TTxnCursor cursor;
        done = OleCall(txn, "DoIt2", {ByRef(params), names}).AsBoolean();
    }
    // Element 2 holds the returned text on success. On failure the three elements are the error
    // code, the coded description and the plain text, the layout that CodedResultOf and the report
    // methods read.
    Result = VarArrayCreate({0, 2}, varVariant);
    if (done) {
        Result.Put({2}, OleGet(txn, "ReturnSeq"));
    } else {
        Result.Put({0}, OleGet(txn, "ErrorCode"));
        Result.Put({1}, OleGet(txn, "ResultDesc"));
        Result.Put({2}, OleGet(txn, "ErrorDescript"));
    }
    // Closed only after the result properties have been read from the object.
    OleCall(txn, "CloseCOM");
    txn = Variant();
    return done;
}

// As the transaction itself, but only checked: a refusal is reported as a failed transaction is. A confirm asks
// its date when the program keeps one.
bool TfrmDouble::RunTxnCheck(Byte Op)
{
    Variant params;
    Variant info;
    // False here means the parameters could not be completed, for instance because the date was
    // cancelled; nothing is reported then and no object is created.
    if (!BuildConfirmTxnParams(Op, Op == ConfirmOp::Confirm && !ConfirmDateFieldName.empty(), params, info))
        return false;
    Variant txn = CreateOleObject(kTxnComponent);
    const Variant names = VarArrayOf({TextOf(ElementOf(info, 0)), TextOf(ElementOf(info, 1))});
    bool passed = false;
    {
        TTxnCursor cursor;
        passed = OleCall(txn, "DoCheck", {ByRef(params), names}).AsBoolean();
    }
    Variant result = VarArrayCreate({0, 2}, varVariant);
    if (!passed) {
        result.Put({0}, OleGet(txn, "ErrorCode"));
        result.Put({1}, OleGet(txn, "ResultDesc"));
        result.Put({2}, OleGet(txn, "ErrorDescript"));
    }
    OleCall(txn, "CloseCOM");
    txn = Variant();
    if (!passed)
        ReportTxnFailed(result);
    return passed;
}

// Returns the pair of class and program, the reverse of the order in the record. "P1;C1" gives C1
// and P1, "P1" keeps the default class, and an empty entry keeps both defaults.
bool TfrmDouble::GetTxnServerInfo(Variant& Info)
{
    AnsiString progID;
    AnsiString program;
    GetTxnProgID(progID);
    GetTxnProgram(program);
    // The program record's entry reads "transaction program;component class": each piece replaces its own
    // default, so that a record naming both sends the class as the class and the program as the program.
    const AnsiString entry = Brokers->GetTxnProgInfo();
    const auto separator = entry.find(';');
    const AnsiString recordProgram = Trim(entry.substr(0, separator));
    const AnsiString recordClass = separator == AnsiString::npos ? AnsiString() : Trim(entry.substr(separator + 1));
    Info = VarArrayOf({recordClass.empty() ? progID : recordClass, recordProgram.empty() ? program : recordProgram});
    return true;
}

// Fills the document array and the envelope around it. With two keys, elements 3 and 4 hold the
// keys, 5 the row version, 7 the confirm date and 8 the program; the array is sized by the number
// of keys, so the positions after them shift with it.
bool TfrmDouble::BuildConfirmTxnParams(Byte Op, bool AskDate, Variant& Params, Variant& Info)
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return false;
    TwwClientDataSet* main = dm->cdsMain;
    const std::vector<AnsiString> keys = KeyFieldNames(dm->KeyFields);
    const Integer k = Integer(keys.size());
    Variant document = VarArrayCreate({0, k + 6}, varVariant);
    document.Put({0}, AnsiString());
    document.Put({1}, AnsiString("N"));
    document.Put({2}, AnsiString(Op == ConfirmOp::Confirm ? "DO" : Op == ConfirmOp::Unconfirm ? "UNDO" : ""));
    for (Integer i = 0; i < k; ++i)
        document.Put({3 + i}, main->FieldByName(keys[size_t(i)])->AsString());
    // Slot k + 2 is the last key. During the automatic confirm after a save the header still has
    // the typed number there, so the one from the server replaces it.
    if (k > 0 && Op == ConfirmOp::Confirm && State == esInsert && dm->AutoNumber)
        document.Put({k + 2}, PendingNumber());
    document.Put({k + 3}, IntToStr(main->FieldByName("FLAG")->AsInteger()));
    document.Put({k + 4}, AnsiString());
    GetTxnServerInfo(Info);
    // Without a dialog, as in a batch or after a save, a confirm takes its date from the system
    // setting or the document.
    if (!AskDate && LastConfirmOp == ConfirmOp::Confirm)
        document.Put({k + 5}, ConfirmDateBySys025());
    if (AskDate) {
        // Cancelling the dialog or failing the date check ends the whole operation before anything
        // is sent.
        AnsiString date;
        if (!AskConfirmDate(date))
            return false;
        document.Put({k + 5}, date);
        if (!CheckConfirmDate(date))
            return false;
    }
    document.Put({k + 6}, GetProgramID());
    Params = VarArrayCreate({0, 9}, varVariant);
    Params.Put({0}, "TXN" + TextOf(ElementOf(Info, 1)));
    Params.Put({1}, Brokers->CompanyID);
    Params.Put({2}, AnsiString("S"));
    Params.Put({3}, Brokers->UserID);
    Params.Put({4}, AnsiString());
    Params.Put({5}, document);
    Params.Put({6}, GetUICodePage());
    Params.Put({7}, GetSysCodePage());
    Params.Put({8}, Brokers->ProgramEnabled);
    return true;
}

// Setting value 1 takes today; any other takes the document's own confirm date. With neither
// available the text "0" is sent instead of an empty one.
AnsiString TfrmDouble::ConfirmDateBySys025()
{
    TDateTime date = 0;
    if (Brokers->GetSysInfoValue("SYS025") == "1") {
        date = Date();
    } else {
        const TField* field = ConfirmDateFieldName.empty() ? nullptr : DoubleModule()->cdsMain->FindField(ConfirmDateFieldName);
        if (field && !field->IsNull())
            date = YYYYMMDDToDate(field->AsString().substr(0, 8));
    }
    if (date <= 0)
        return "0";
    // Through the user's own format and back, as a typed date would come.
    return DateStrToYYYYMMDD(FormatDateByKind(DateFormatKind, DateSeparator, date), DateFormatKind, DateSeparator);
}

// The dialog is created at the first use, owned by this form and prepared afresh for each
// question. Date is written only when the user accepts.
bool TfrmDouble::AskConfirmDate(AnsiString& Date)
{
    if (!ConfirmDateForm)
        ConfirmDateForm = TVKConfirmDateForm::Create(this);
    try {
        // FieldByName raises an exception when the program has no such field; the handler below
        // turns that into a message and a refusal.
        const TField* field = DoubleModule()->cdsMain->FieldByName(ConfirmDateFieldName);
        ConfirmDateForm->Prepare(Brokers->GetSysInfoValue("SYS025"), field->AsString(), field->DisplayLabel());
    } catch (const Exception&) {
        ShowMessage("There is no ConfirmDate !");
        return false;
    }
    if (ConfirmDateForm->ShowModal() != mrOk)
        return false;
    Date = ConfirmDateForm->ConfirmDate;
    return true;
}

void TfrmDouble::ReportTxnSucceeded(const Variant& Result)
{
    const AnsiString text = TextOf(ElementOf(Result, 2));
    if (!text.empty())
        ShowMessage(text);
}

// Shows the coded message if there is one, else the plain text. Kind E then aborts the caller,
// while other kinds return normally; an empty result shows nothing.
void TfrmDouble::ReportTxnFailed(const Variant& Result)
{
    TCodedResult coded;
    if (CodedResultOf(Result, coded)) {
        Brokers->ShowMsg(coded.KindText.substr(0, 1), coded.Code, coded.Args, 936, true, kDefaultButtonOK);
        if (coded.KindText == "E")
            Abort();
        return;
    }
    const AnsiString text = TextOf(ElementOf(Result, 2));
    if (!text.empty())
        ShowMessage(text);
}

// Unlike the single report it does not abort but returns the user's answer, which RunBatch uses to
// go on, go on silently or stop. mrNone means that no question was put.
TModalResult TfrmDouble::ReportBatchFailure(const Variant& Result)
{
    TCodedResult coded;
    if (CodedResultOf(Result, coded)) {
        if (coded.KindText != "E")
            return mrNone;
        return Brokers->ShowMsg("T", coded.Code, coded.Args, 936, true, kDefaultButtonOK);
    }
    const AnsiString text = TextOf(ElementOf(Result, 2));
    if (!text.empty())
        ShowMessage(text);
    return mrNone;
}

// Follows the same rule as ConfirmFieldOf: a field set directly wins, then the name; null means
// that the program has no sign-off status.
TField* TfrmDouble::SignOffStatusFieldOf() const
{
    if (SignOffStatusField)
        return SignOffStatusField;
    const TdmDouble* dm = DoubleModule();
    return dm && !SignOffStatusFieldName.empty() ? dm->cdsMain->FindField(SignOffStatusFieldName) : nullptr;
}

// Confirms or unconfirms the selected headers one after another and ends with a summary. One
// document's failure does not undo or stop the others unless the user chooses to stop.
void TfrmDouble::RunBatch(Byte Op)
{
    BatchRunning = true;
    // Clears BatchRunning on each way out, the early return and exceptions included.
    struct TBatchFlag {
        bool& Running;
        ~TBatchFlag() { Running = false; }
    } running{BatchRunning};
    TdmDouble* dm = DoubleModule();
    if (!dm || gdHead->SelectedList().empty())
        return;
    TwwClientDataSet* main = dm->cdsMain;
    const std::vector<AnsiString> keys = KeyFieldNames(dm->KeyFields);
    AnsiString failures = " ";
    Integer total = 0;
    Integer succeeded = 0;
    Integer abnormal = 0;
    Integer failed = 0;
    bool asking = true;
    {
        TDataSetControlsOff frozen(main);
        // A copy of the selection is walked, so changes to the grid's own list during the
        // transactions do not disturb the loop.
        const std::vector<TBookmark> selected = gdHead->SelectedList();
        for (const TBookmark& bookmark : selected) {
            main->GotoBookmark(bookmark);
            const TField* signOff = SignOffStatusFieldOf();
            const TField* state = ConfirmFieldOf();
            // A confirm takes headers in state N and an unconfirm those in Y, and a sign-off
            // status, if kept, must be N. Others are passed over and do not enter the total.
            const bool eligible = (!signOff || signOff->AsString() == "N") && state &&
                                  state->AsString() == (Op == ConfirmOp::Confirm ? "N" : "Y");
            if (!eligible)
                continue;
            ++total;
            try {
                LastConfirmOp = Op;
                Variant outcome;
                TModalResult answer = mrNone;
                const bool done = RunConfirmTxn(Variant(), outcome, false);
                if (done) {
                    TxnSucceeded(Op, Variant(), outcome);
                    if (asking && Op == ConfirmOp::Confirm)
                        ReportTxnSucceeded(outcome);
                } else {
                    TxnFailed(Op, Variant(), outcome);
                    if (asking)
                        answer = ReportBatchFailure(outcome);
                }
                ApplyRights();
                if (done && answer == mrNone) {
                    ++succeeded;
                } else {
                    // Notes the document by its keys, joined with dashes: the keys A1 and 7 are
                    // listed as "A1-7". After every fifth failure the list goes on in a new line.
                    ++failed;
                    AnsiString keyText;
                    for (const AnsiString& name : keys)
                        keyText += main->FieldByName(name)->AsString() + "-";
                    if (!keyText.empty())
                        keyText.pop_back();
                    failures += keyText + ",";
                    if (failed % kFailuresPerLine == 0)
                        failures += "\r\n";
                }
                // Yes to all silences later messages and goes on, yes or no question goes on to
                // the next document, and any other answer ends the batch.
                if (answer == mrYesToAll)
                    asking = false;
                else if (answer != mrNone && answer != mrYes)
                    break;
            } catch (const Exception&) {
                // An exception is counted apart from refusals and the loop continues. These
                // documents appear in the summary's number but not in its list of keys.
                ++abnormal;
            }
        }
    }
    // Done after the controls are live again, and before the summary and the refresh, so the old
    // selection does not carry over to reloaded rows.
    gdHead->UnselectAll();
    if (!failures.empty() && failures.back() == ',')
        failures.pop_back();
    // The list of keys is shown only if something failed. Translated texts must keep the
    // placeholders in this order: total, succeeded, abnormal, failed, then the list.
    const AnsiString info =
        failed > 0
            ? Format(GetLangText("TfrmDouble", "sConfirmInfo",
                                 "共有%d笔资料,成功%d笔.异常%d笔.失败%d笔.失败的单据有:%s", true),
                     {total, succeeded, abnormal, failed, failures})
            : Format(GetLangText("TfrmDouble", "sConfirmInfo2", "共有%d笔资料,成功%d笔.异常%d笔.失败%d笔.", true),
                     {total, succeeded, abnormal, failed});
    Brokers->ShowMsg("I", "200010", {info}, 936, true, kDefaultButtonOK);
    Refresh();
}

// ---- Transaction defaults ----

void TfrmDouble::GetTxnProgID(AnsiString& S)
{
    // The default class, used when the program record names none.
    S = "Volmerix.TxnManager";
}

void TfrmDouble::GetTxnProgram(AnsiString& S)
{
    // The broker's program comes first and the form's own identifier is the fallback; a program
    // named in the record overrides both in GetTxnServerInfo.
    S = Brokers->ProgramID.empty() ? ExtractProgramID() : Brokers->ProgramID;
}

void TfrmDouble::miConfirmClick(TObject*)
{
    // The one confirm path here that asks the user for the date; the batch and the confirm after a
    // save pass false.
    ChangeConfirmState(ConfirmOp::Confirm, true);
}

void TfrmDouble::miUnConfirmClick(TObject*)
{
    ChangeConfirmState(ConfirmOp::Unconfirm, false);
}

void TfrmDouble::miInvalidClick(TObject*)
{
    // The question comes before any change, and every answer but OK leaves the document as it is.
    if (Brokers->ShowMsg("C", "200002", {""}, 936, true, kDefaultButtonOK) != mrOk)
        return;
    ChangeConfirmState(miInvalid->Checked() ? ConfirmOp::Unvoid : ConfirmOp::Void, false);
}

void TfrmDouble::miBBConfirmClick(TObject*)
{
    RunBatch(ConfirmOp::Confirm);
}

void TfrmDouble::miBBCancelConfirmClick(TObject*)
{
    RunBatch(ConfirmOp::Unconfirm);
}

void TfrmDouble::miBodyToExcelClick(TObject*)
{
    if (TdmDouble* dm = DoubleModule())
        dm->ExportMasterDetailToExcel(dm->cdsMain, dm->cdsBody1, true, Owner());
}

void TfrmDouble::miBodyToExcel2Click(TObject*)
{
    if (TdmDouble* dm = DoubleModule())
        dm->ExportMasterDetailToXLS(dm->cdsMain, dm->cdsBody1, false, Owner());
}

void TfrmDouble::btnVezareZlick(TObject*)
{
    if (AttachmentsEnabled)
        ShowAttachments();
    // The dialog may have added or removed attachments, so the keys are loaded again before the
    // image is chosen from them.
    LoadAttachmentKeys();
    ShowAttachmentImage();
}

// The paper clip shows whether the current document has attachments.
void TfrmDouble::ShowAttachmentImage()
{
    btnAttach->SetImageIndex(AttachmentsEnabled && HasAttachment() ? kAttachedImage : kAttachImage);
}

// Ties each handler to a text name for look-ups at run time. The text and the method are separate,
// so renaming a method does not rename what is looked up; names such as VezareZlick must keep
// their spelling wherever they are used as text.
PUBLISHED(TfrmDouble, TfrmSingle)
{
    method("FormCreate", &TfrmDouble::FormCreate);
    method("FormDestroy", &TfrmDouble::FormDestroy);
    method("FormShow", &TfrmDouble::FormShow);
    method("FormKeyPress", &TfrmDouble::FormKeyPress);
    method("FormKeyDown", &TfrmDouble::FormKeyDown);
    method("pgHeadChange", &TfrmDouble::pgHeadChange);
    method("pgHeadResize", &TfrmDouble::pgHeadResize);
    method("pnlHeadResize", &TfrmDouble::pnlHeadResize);
    method("pgBodyEnter", &TfrmDouble::pgBodyEnter);
    method("gdBody1ColEnter", &TfrmDouble::gdBody1ColEnter);
    method("gdBody1DblClick", &TfrmDouble::gdBody1DblClick);
    method("VezareZlick", &TfrmDouble::VezareZlick);
    method("gdBody1Enter", &TfrmDouble::gdBody1Enter);
    method("gdBody1Exit", &TfrmDouble::gdBody1Exit);
    method("gdBody1KeyDown", &TfrmDouble::gdBody1KeyDown);
    method("gdHeadDblClick", &TfrmDouble::gdHeadDblClick);
    method("btnReFreshClick", &TfrmDouble::btnReFreshClick);
    method("btnVezareZlick", &TfrmDouble::btnVezareZlick);
    method("mnuCopyClick", &TfrmDouble::mnuCopyClick);
    method("miOpenTebrolClick", &TfrmDouble::miOpenTebrolClick);
    method("miOpenF3WindowClick", &TfrmDouble::miOpenF3WindowClick);
    method("miOpenF4WindowClick", &TfrmDouble::miOpenF4WindowClick);
    method("miBBSelectAllClick", &TfrmDouble::miBBSelectAllClick);
    method("miConfirmClick", &TfrmDouble::miConfirmClick);
    method("miUnConfirmClick", &TfrmDouble::miUnConfirmClick);
    method("miInvalidClick", &TfrmDouble::miInvalidClick);
    method("miBBConfirmClick", &TfrmDouble::miBBConfirmClick);
    method("miBBCancelConfirmClick", &TfrmDouble::miBBCancelConfirmClick);
    method("miBodyToExcelClick", &TfrmDouble::miBodyToExcelClick);
    method("miBodyToExcel2Click", &TfrmDouble::miBodyToExcel2Click);
    method("btnOrquinClick", &TfrmDouble::btnOrquinClick);
    method("miGoConfirmClick", &TfrmDouble::miGoConfirmClick);
    method("miGoUnConfirmClick", &TfrmDouble::miGoUnConfirmClick);
    method("miGoInvalidClick", &TfrmDouble::miGoInvalidClick);
    method("miViewOrquinClick", &TfrmDouble::miViewOrquinClick);
    method("mConfirmErpClick", &TfrmDouble::mConfirmErpClick);
    method("mUpdateConfirmClick", &TfrmDouble::mUpdateConfirmClick);
    method("VKPagerClick", &TfrmDouble::VKPagerClick);
    method("BodyCustomDlg", &TfrmDouble::BodyCustomDlg);
    method("gdBody1TitleButtonClick", &TfrmDouble::gdBody1TitleButtonClick);
    method("gdBody1CalcTitleImage", &TfrmDouble::gdBody1CalcTitleImage);
    method("gdBody1CalcTitleAttributes", &TfrmDouble::gdBody1CalcTitleAttributes);
    method("gdBody1CalcCellColors", &TfrmDouble::gdBody1CalcCellColors);
    method("gdBody1MouseMove", &TfrmDouble::gdBody1MouseMove);
    method("gdBody1MouseDown", &TfrmDouble::gdBody1MouseDown);
    method("gdBody1MouseUp", &TfrmDouble::gdBody1MouseUp);
    method("gdBody1KeyUp", &TfrmDouble::gdBody1KeyUp);
}
