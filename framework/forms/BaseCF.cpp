/*
 * Builds and drives a data-maintenance window whose commands work on cdsMain of its data module.
 * The constructor creates the tool bar, menu, status bar and quick-locate dialog; the
 * initialisation steps run TfrmRadical's version first and then add their own work. Rights, the
 * function mask and the extra rights decide on a command twice: RefreshToolbar shows the result on
 * the buttons, and CommandAllowed asks again when the command runs. Main data is opened through
 * OpenMain, which remembers the condition, opens the colour copy and updates rights and record
 * panel. SetState keeps State, the status word and the buttons in step.
 */
#include "framework/forms/BaseCF.h"

#include "foundation/libLogs.h"
#include "foundation/libProps.h"
#include "framework/data/KnlBase.h"
#include "foundation/libStrs.h"
#include "foundation/libXML.h"
#include "framework/host/Brokers.h"
#include "framework/query/VkSearch.h"
#include "platform/ui/StdCtrls.h"
#include "framework/host/MT_Doc.h"
#include "framework/host/ServerInterface.h"
#include "platform/com/ComObj.h"
#include "platform/dbctrls/wwdbdlg.h"
#include "platform/dbgrids/wwDBGrid.h"
#include "platform/ui/Controls.h"
#include "platform/com/Sconnect.h"
#include "platform/data/DB.h"
#include "platform/data/wwClient.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImgList.h"
#include "platform/graphics/ModuleImages.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ShellAPI.h"
#include "platform/ui/WinUser.h"

#include <algorithm>
#include <string_view>
#include <vector>

// The tool bar's glyphs (18 x 18, the magenta pixels transparent), in the order of ImageList1.
YR_MODULE_IMAGE(BASECF_ADD, R"(
    18 18 6
    . FF00FF
    k 000000
    w FFFFFF
    g 006000
    G 00A000
    s C0C0C0
    ..................
    ..kkkkkkkkk.......
    ..kwwwwwwwkk......
    ..kwwwwwwwkwk.....
    ..kwwwwwwwkkkk....
    ..kwwwwwwwwwwk....
    ..kwwwwwwwwwwk....
    ..kwwwwwwwwwwk....
    ..kwwwwwwwwwwk....
    ..kwwwwwwwggggg...
    ..kwwwwwwwgGGGg...
    ..kwwwwwwggGGGgg..
    ..kwwwwwwgGGGGGg..
    ..kwwwwwwgGGGGGg..
    ..kkkkkkkggGGGgg..
    ..........gGGGg...
    ..........ggggg...
    ..................
)");

// The first line gives width, height and number of colours, here 5; then comes one line per colour
// with its character, then 18 rows of 18 characters. A colour added to the picture has to be
// counted in the first line.
YR_MODULE_IMAGE(BASECF_QUERY, R"(
    18 18 5
    . FF00FF
    k 000000
    w FFFFFF
    c 80C0FF
    t 804000
    ..................
    .....kkkkk........
    ....kwwwwwk.......
    ...kwcccwwwk......
    ..kwcwwwwwwwk.....
    ..kwcwwwwwwwk.....
    ..kwwwwwwwwwk.....
    ..kwwwwwwwwwk.....
    ..kwwwwwwwwwk.....
    ...kwwwwwwwk......
    ....kwwwwwkkk.....
    .....kkkkkkttk....
    ...........kttk...
    ............kttk..
    .............kttk.
    ..............kkk.
    ..................
    ..................
)");

YR_MODULE_IMAGE(BASECF_EDIT, R"(
    18 18 5
    . FF00FF
    k 000000
    y FFC040
    r E04040
    t F0D0A0
    ..................
    .............kk...
    ............krrk..
    ...........krrrrk.
    ..........kyykrk..
    .........kyyyyk...
    ........kyyyyk....
    .......kyyyyk.....
    ......kyyyyk......
    .....kyyyyk.......
    ....kyyyyk........
    ...kyyyyk.........
    ...ktyyk..........
    ...kttk...........
    ...kkk............
    ..kk..............
    ..................
    ..................
)");

YR_MODULE_IMAGE(BASECF_DELETE, R"(
    18 18 2
    . FF00FF
    r D00000
    ..................
    ..................
    ..rr..........rr..
    ..rrr........rrr..
    ...rrr......rrr...
    ....rrr....rrr....
    .....rrr..rrr.....
    ......rrrrrr......
    .......rrrr.......
    .......rrrr.......
    ......rrrrrr......
    .....rrr..rrr.....
    ....rrr....rrr....
    ...rrr......rrr...
    ..rrr........rrr..
    ..rr..........rr..
    ..................
    ..................
)");

YR_MODULE_IMAGE(BASECF_PRINT, R"(
    18 18 6
    . FF00FF
    k 000000
    w FFFFFF
    g 808080
    s C0C0C0
    G 00C000
    ..................
    .....kkkkkkkk.....
    .....kwwwwwwk.....
    .....kwggggwk.....
    .....kwwwwwwk.....
    .....kwggggwk.....
    ..kkkkkkkkkkkkkk..
    ..kssssssssssssk..
    ..kssssssssssGsk..
    ..kssssssssssssk..
    ..kggggggggggggk..
    ..kgkkkkkkkkkkgk..
    ..kkwwwwwwwwwwkk..
    ....kwwwwwwwwk....
    ....kwggggggwk....
    ....kwwwwwwwwk....
    ....kkkkkkkkkk....
    ..................
)");

YR_MODULE_IMAGE(BASECF_FIRST, R"(
    18 18 3
    . FF00FF
    b 000080
    B 4060C0
    ..................
    ..................
    ..................
    ...bb........b....
    ...bb.......bb....
    ...bb......bBb....
    ...bb.....bBBb....
    ...bb....bBBBb....
    ...bb...bBBBBb....
    ...bb...bBBBBb....
    ...bb....bBBBb....
    ...bb.....bBBb....
    ...bb......bBb....
    ...bb.......bb....
    ...bb........b....
    ..................
    ..................
    ..................
)");

YR_MODULE_IMAGE(BASECF_PRIOR, R"(
    18 18 3
    . FF00FF
    b 000080
    B 4060C0
    ..................
    ..................
    ..................
    ...........b......
    ..........bb......
    .........bBb......
    ........bBBb......
    .......bBBBb......
    ......bBBBBb......
    ......bBBBBb......
    .......bBBBb......
    ........bBBb......
    .........bBb......
    ..........bb......
    ...........b......
    ..................
    ..................
    ..................
)");

YR_MODULE_IMAGE(BASECF_NEXT, R"(
    18 18 3
    . FF00FF
    b 000080
    B 4060C0
    ..................
    ..................
    ..................
    ......b...........
    ......bb..........
    ......bBb.........
    ......bBBb........
    ......bBBBb.......
    ......bBBBBb......
    ......bBBBBb......
    ......bBBBb.......
    ......bBBb........
    ......bBb.........
    ......bb..........
    ......b...........
    ..................
    ..................
    ..................
)");

YR_MODULE_IMAGE(BASECF_LAST, R"(
    18 18 3
    . FF00FF
    b 000080
    B 4060C0
    ..................
    ..................
    ..................
    ....b........bb...
    ....bb.......bb...
    ....bBb......bb...
    ....bBBb.....bb...
    ....bBBBb....bb...
    ....bBBBBb...bb...
    ....bBBBBb...bb...
    ....bBBBb....bb...
    ....bBBb.....bb...
    ....bBb......bb...
    ....bb.......bb...
    ....b........bb...
    ..................
    ..................
    ..................
)");

YR_MODULE_IMAGE(BASECF_REFRESH, R"(
    18 18 2
    . FF00FF
    G 008000
    ..................
    ......GGGGGG......
    ....GGG....GGG....
    ...GG........GG...
    ..GG.......GGGGGG.
    ..GG........GGGG..
    .GG..........GG...
    .GG...............
    .GG...............
    ...............GG.
    ...............GG.
    ...GG..........GG.
    ..GGGG........GG..
    .GGGGGG.......GG..
    ...GG........GG...
    ....GGG....GGG....
    ......GGGGGG......
    ..................
)");

namespace {

// The position in this list is the image index that BuildToolBar passes to AddButton, from 0 for
// BASECF_ADD to 9 for BASECF_REFRESH. An entry inserted in the middle would shift the glyphs of
// the buttons after it.
const char* const kToolImages[] = {"BASECF_ADD",   "BASECF_QUERY", "BASECF_EDIT", "BASECF_DELETE",
                                   "BASECF_PRINT", "BASECF_FIRST", "BASECF_PRIOR", "BASECF_NEXT",
                                   "BASECF_LAST",  "BASECF_REFRESH"};

constexpr Integer kGlyphSize = 18;
constexpr Integer kToolButtonSize = 25;
constexpr Integer kDefaultButtonCancel = 3;
constexpr Integer kDefaultButtonOK = 2;

// The panels of the status bar.
constexpr Integer kStatePanel = 0;
// The indexes follow the panel table in BuildStatusBar. Panel 2 has no constant because it keeps
// the fixed label given there.
constexpr Integer kKeyPanel = 1;
constexpr Integer kRecordPanel = 3;
constexpr Integer kServerPanel = 4;
constexpr Integer kRecordPanelMargin = 5;

// Walks up the class chain comparing names, so a control class and its descendants are recognised
// without including its header. A null object gives false.
bool DescendsFrom(const TObject* Object, std::string_view ClassName)
{
    for (TClass cls = Object ? Object->ClassType() : nullptr; cls; cls = cls->ClassParent()) {
        if (cls->ClassNameIs(ClassName))
            return true;
    }
    return false;
}

// Asks the dataset, not the form's State. The two differ for a moment, for instance in Add between
// SetState(esInsert) and Append.
bool IsEditing(const TDataSet* DataSet)
{
    return DataSet && (DataSet->State() == dsEdit || DataSet->State() == dsInsert);
}

// Empty parts are kept, and the result has at least one item: "a,,b" gives "a", "" and "b", and an
// empty text gives one empty item. ViewDocument relies on this when it takes front() without a
// test; loops that need names have to drop the empty ones.
std::vector<AnsiString> Split(const AnsiString& Text, char Separator)
{
    std::vector<AnsiString> items;
    size_t start = 0;
    while (true) {
        const auto at = Text.find(Separator, start);
        items.push_back(Text.substr(start, at == AnsiString::npos ? AnsiString::npos : at - start));
        if (at == AnsiString::npos)
            return items;
        start = at + 1;
    }
}

// Numbers go into a condition as they stand; every other value, raw bytes included, as a quoted literal.
bool IsNumericField(const TField* Field)
{
    switch (Field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat: return true;
    default: return false;
    }
}

// Element i of a one-dimensional answer, whatever its low bound.
Variant Element(const Variant& Array, Integer I)
{
    // With a low bound of 1, I = 0 reads element 1. The index is not checked here, so callers ask
    // ElementCount first.
    return Array.Get({VarArrayLowBound(Array, 1) + I});
}

Integer ElementCount(const Variant& Array)
{
    // Bounds 1 to 3 count 3 elements, bounds 0 to -1 count none, and a value that is no array
    // counts as empty too.
    return Array.IsArray() ? VarArrayHighBound(Array, 1) - VarArrayLowBound(Array, 1) + 1 : 0;
}

// The first row of the validator's answer (a row or an array of rows).
Variant AnswerRow(const Variant& Found)
{
    // An empty or non-array answer gives an empty Variant, which the caller recognises by IsArray.
    // Otherwise the first element decides: if it is an array it is the row, if not, the answer
    // itself is.
    if (ElementCount(Found) == 0)
        return Variant();
    const Variant first = Element(Found, 0);
    return first.IsArray() ? first : Found;
}

} // namespace

// ---- Creation ----

TfrmBase::TfrmBase(TComponent* owner) : TfrmRadical(owner)
{
    ImageList1 = TImageList::Create(this);
    ImageList1->SetName("ImageList1");
    ImageList1->SetSize(kGlyphSize, kGlyphSize);
    // The list has to be filled in this order before BuildToolBar hands it to the tool bar, since
    // the buttons refer to the glyphs by index.
    for (const char* name : kToolImages) {
        TBitmap picture;
        picture.LoadFromResourceName(HInstance(), name);
        ImageList1->AddMasked(&picture, clFuchsia);
    }
    BuildToolBar();
    BuildMenu();
    BuildStatusBar();
    BuildSearchDialog();

    // The events are attached once the controls exist. FormCreate leads to RefreshToolbar, which
    // uses btnPrint and miExit without a null test.
    OnCreate = Method(this, &TfrmBase::FormCreate);
    OnCloseQuery = Method(this, &TfrmBase::FormCloseQuery);
    OnKeyDown = Method(this, &TfrmBase::FormKeyDown);
    OnClose = Method(this, &TfrmBase::FormClose);
    OnActivate = Method(this, &TfrmBase::FormActivate);
}

TfrmBase::~TfrmBase()
{
    // FormClose has usually released the query form already, and the second call then finds
    // nothing; this one covers a form destroyed without being closed.
    FreeQBEForm();
}

TMenuItem* TfrmBase::NewMenuItem(TMenuItem* Parent, const char* Name, const char* Caption, Word Key,
                                 TNotifyEvent Handler)
{
    auto* result = TMenuItem::Create(this);
    result->SetName(Name);
    result->SetCaption(Caption);
    result->SetShortCut(Key);
    result->OnClick = Handler;
    if (Parent)
        Parent->Add(result);
    return result;
}

TPopupMenu* TfrmBase::NewPopupMenu(const char* Name)
{
    auto* result = TPopupMenu::Create(this);
    result->SetName(Name);
    return result;
}

TToolButton* TfrmBase::NewToolButton(const char* Name, const char* Text, Integer Image, TNotifyEvent Handler)
{
    auto* button = TToolButton::Create(this);
    button->SetName(Name);
    button->SetParent(ToolBar1);
    // The left edge grows with the number of buttons on the bar, so a new button lands behind the
    // earlier ones; with 4 buttons counted it starts at 100.
    button->SetLeft(ToolBar1->ButtonCount() * kToolButtonSize);
    button->SetCaption(Text);
    button->SetHint(Text);
    button->SetImageIndex(Image);
    button->OnClick = Handler;
    return button;
}

TToolButton* TfrmBase::AddButton(const char* Name, const char* Caption, Integer Image,
                                 void (TfrmBase::*Handler)(TObject*))
{
    return NewToolButton(Name, Caption, Image, HandlerOf(this, Handler));
}

void TfrmBase::BuildToolBar()
{
    ToolBar1 = TToolBar::Create(this);
    ToolBar1->SetName("ToolBar1");
    ToolBar1->SetParent(this);
    ToolBar1->SetAlign(alTop);
    ToolBar1->SetFlat(true);
    ToolBar1->SetAutoSize(true);
    ToolBar1->SetButtonWidth(kToolButtonSize);
    ToolBar1->SetButtonHeight(kToolButtonSize);
    ToolBar1->SetImages(ImageList1);
    ToolBar1->SetShowHint(true);
    btnAdd = AddButton("btnAdd", "新增", 0, &TfrmBase::miAddClick);
    btnQuery = AddButton("btnQuery", "查询", 1, &TfrmBase::miQueryClick);
    btnEdit = AddButton("btnEdit", "更改", 2, &TfrmBase::miEditClick);
    btnDelete = AddButton("btnDelete", "删除", 3, &TfrmBase::miDeleteClick);
    // The print and refetch buttons get no handler at this level, so a form that uses them has to
    // assign OnClick itself. RefreshToolbar still enables the print button by PrintRight.
    btnPrint = AddButton("btnPrint", "打印", 4, nullptr);
    btnFirst = AddButton("btnFirst", "第一个", 5, &TfrmBase::miFirstClick);
    btnPrior = AddButton("btnPrior", "上一个", 6, &TfrmBase::miPriorClick);
    btnNext = AddButton("btnNext", "下一个", 7, &TfrmBase::miNextClick);
    btnLast = AddButton("btnLast", "最后一个", 8, &TfrmBase::miLastClick);
    btnReFresh = AddButton("btnReFresh", "重取", 9, nullptr);
}

TMenuItem* TfrmBase::AddItem(TMenuItem* Parent, const char* Name, const char* Caption, Word Key,
                             void (TfrmBase::*Handler)(TObject*))
{
    return NewMenuItem(Parent, Name, Caption, Key, HandlerOf(this, Handler));
}

void TfrmBase::BuildMenu()
{
    MainMenu1 = TMainMenu::Create(this);
    MainMenu1->SetName("MainMenu1");
    TMenuItem* root = MainMenu1->Items();

    mnData = AddItem(root, "mnData", "资料(&D)", scNone, nullptr);
    // Menus merged with another window's menu are ordered by group index. The values 11, 12 and
    // 100 leave room between the function and the exit menu for groups in between.
    mnData->SetGroupIndex(11);
    miAdd = AddItem(mnData, "miAdd", "新增(&A)", ShortCut(VK_F5, {}), &TfrmBase::miAddClick);
    miQuery = AddItem(mnData, "miQuery", "查询(&Q)", ShortCut(VK_F6, {}), &TfrmBase::miQueryClick);
    miEdit = AddItem(mnData, "miEdit", "更改(&E)", ShortCut(VK_F7, {}), &TfrmBase::miEditClick);
    miDelete = AddItem(mnData, "miDelete", "删除(&D)", ShortCut(VK_F8, {}), &TfrmBase::miDeleteClick);
    miViewItem = AddItem(mnData, "miViewItem", "查看文档(&V)", ShortCut(VK_F10, {}), &TfrmBase::miViewItemClick);
    // Stays hidden until RefreshToolbar finds a current record and a SpecialFieldList that is not
    // empty.
    miViewItem->SetVisible(false);
    AddItem(mnData, "N1", "-", scNone, nullptr);
    miFirst = AddItem(mnData, "miFirst", "第一个(&F)", ShortCut('H', {ssCtrl}), &TfrmBase::miFirstClick);
    miPrior = AddItem(mnData, "miPrior", "上一个(&P)", scNone, &TfrmBase::miPriorClick);
    miNext = AddItem(mnData, "miNext", "下一个(&N)", scNone, &TfrmBase::miNextClick);
    miLast = AddItem(mnData, "miLast", "最后一个(&L)", ShortCut('E', {ssCtrl}), &TfrmBase::miLastClick);

    MenuItem11 = AddItem(root, "MenuItem11", "功能(&F)", scNone, &TfrmBase::MenuItem11Click);
    MenuItem11->SetGroupIndex(12);
    miToolBar = AddItem(MenuItem11, "miToolBar", "工具栏(&S)", ShortCut('S', {ssCtrl}), &TfrmBase::miToolBarClick);
    miToolBar->SetChecked(true);
    miManager = AddItem(MenuItem11, "miManager", "管理字段(&M)", ShortCut('M', {ssCtrl}), &TfrmBase::miManagerClick);
    mnSearch = AddItem(MenuItem11, "mnSearch", "快速定位(&F)", ShortCut('F', {ssCtrl}), &TfrmBase::mnSearchClick);
    NG = AddItem(MenuItem11, "NG", "保存视图(&G)", scNone, &TfrmBase::NGClick);

    mnExit = AddItem(root, "mnExit", "退出(&X)", scNone, nullptr);
    mnExit->SetGroupIndex(100);
    miExit = AddItem(mnExit, "miExit", "退出(&X)", scNone, &TfrmBase::miExitClick);
    SetMenu(MainMenu1);
}

void TfrmBase::BuildStatusBar()
{
    Status = TStatusBar::Create(this);
    Status->SetName("Status");
    Status->SetParent(this);
    Status->SetAlign(alBottom);
    // The order of this table fixes the panel indexes declared at the top. The wide second panel
    // is also the reserve from which ShowRecordCount takes room for long counts, so the 50 of the
    // count panel is only a starting width.
    const std::pair<Integer, const char*> panels[] = {{40, "浏览"}, {400, ""}, {50, "单据笔数"}, {50, "0/0"}, {60, ""}};
    for (const auto& [width, text] : panels) {
        TStatusPanel* panel = Status->Panels()->Add();
        panel->SetWidth(width);
        panel->SetText(text);
    }
}

void TfrmBase::BuildSearchDialog()
{
    VkUserIntl1 = TVkUserIntl::Create(this);
    VkUserIntl1->SetName("VkUserIntl1");
    VkUserIntl1->DialogFont()->SetName("宋体");
    VkUserIntl1->DialogFont()->SetHeight(-13);
    VkUserIntl1->UserMessages()->SearchedTextBlank = "查找的值不可为空。";
    VkUserIntl1->UserMessages()->SearchedTextNotFound = "\"%s\"没有找到";
    TVkUserDialogInfo* info = VkUserIntl1->UserDialogInfo();
    info->BtnClose = "关闭(&O)";
    info->BtnNext = "下一个(&N)";
    info->ChkCaseSentitive = "区分大小写(&C)";
    info->ChkWholeWords = "全字匹配(&W)";
    info->GrpDirection = "方向";
    info->GrpFields = "字段(&S)";
    info->GrpOptions = "选项";
    info->GrpOrigin = "区域";
    info->LblSearchText = "查找的值(&T)";
    info->RbBackward = "向上(&B)";
    info->RbForward = "向下(&D)";
    info->RbFromCursor = "从当前位置查找(&F)";
    info->RbFromBeginning = "从头开始查找(&E)";

    vkSearchDialog1 = TvkSearchDialog::Create(this);
    vkSearchDialog1->SetName("vkSearchDialog1");
    vkSearchDialog1->SetCaption("快速定位");
    vkSearchDialog1->SetCaseSensitive(false);
    vkSearchDialog1->SetDirection(sdForward);
    // The dialog's own messages are off because the BeforeSearch and AfterSearch handlers report a
    // blank text and an unsuccessful search through Brokers->ShowMsg.
    vkSearchDialog1->SetShowMessages(false);
    vkSearchDialog1->SetSortFields(sfSortByFieldName);
    vkSearchDialog1->SetOrigin(soFromCursor);
    vkSearchDialog1->SetWholeWordsOnly(false);
    vkSearchDialog1->SetUserIntl(VkUserIntl1);
    vkSearchDialog1->AfterSearch = Method(this, &TfrmBase::vkSearchDialog1AfterSearch);
    vkSearchDialog1->BeforeSearch = Method(this, &TfrmBase::vkSearchDialog1BeforeSearch);
    vkSearchDialog1->OnInitDialog = Method(this, &TfrmBase::vkSearchDialog1InitDialog);
    vkSearchDialog1->OnSelectField = Method(this, &TfrmBase::vkSearchDialog1SelectField);
}

void TfrmBase::FormCreate(TObject* Sender)
{
    TfrmRadical::FormCreate(Sender);
    ApplyRights();
}

TdmBase* TfrmBase::BaseModule() const
{
    // Null when no data module is set and also when it is of another class, so a caller has to
    // test the result before using it.
    return dynamic_cast<TdmBase*>(DataModule);
}

void TfrmBase::SetQBEForm(IQueryForm* Form, bool Owned)
{
    // Passing the current form again changes only who owns it. Going on from here would release
    // the form and then store a pointer to it.
    if (Form == QBEForm) {
        m_ownsQBEForm = Owned;
        return;
    }
    FreeQBEForm();
    QBEForm = Form;
    m_ownsQBEForm = Owned && Form;
}

void TfrmBase::FreeQBEForm()
{
    // The members are cleared before Release, so code running during the release no longer finds
    // the form. A form that is not owned is only forgotten.
    IQueryForm* form = QBEForm;
    const bool owned = m_ownsQBEForm;
    QBEForm = nullptr;
    m_ownsQBEForm = false;
    if (form && owned)
        form->Release();
}

// ---- Initialisation ----

void TfrmBase::InitDefaults()
{
    TfrmRadical::InitDefaults();
    // True makes ViewDocument look the field's value up with the "KUDMB" check, false with
    // "HUVMV".
    ItemDocumentMode = true;
    SaveFailed = false;
    PreviewMode = false;
}

void TfrmBase::InitContext()
{
    TfrmRadical::InitContext();
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    // The manager fields are hidden and the data sources bound before AfterConnect runs. Only then
    // are the state and the first record's rights shown, as both read cdsMain.
    dm->ShowManagerFields(false);
    for (Integer i = 0; i < dm->ComponentCount(); ++i) {
        if (dynamic_cast<TDataSource*>(dm->Components(i)))
            BindDataSources(dm->Components(i));
    }
    dm->AfterConnect();
    // Code 1 is browsing; the codes lie one above the state values, as in SetState.
    StateChanged(1);
    RecordChanged(dm->cdsMain);
    Status->Panels()->Items(kServerPanel)->SetText(dm->ServerAddress() + " - " + IntToStr(dm->MIDAS->Port()));
}

void TfrmBase::AfterShow()
{
    TfrmRadical::AfterShow();
    // Open mode 10 leaves out the required fields and, with them, the step that applies the format
    // document to the form. OpenF11Window does nothing in that mode either.
    if (OpenMode != 10)
        LoadRequiredFields();
    LoadGridLayouts();
    PaintFieldColors();
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    for (const char* setting : {"M11_TABLE", "D11_TABLE", "H11_TABLE", "F11_TABLE"})
        dm->LoadFieldPrecisions(Brokers->ServerSettings()->Values(setting));
}

void TfrmBase::FormClose(TObject* Sender, TCloseAction& Action)
{
    TfrmRadical::FormClose(Sender, Action);
    FreeQBEForm();
}

// ---- State, rights and the tool bar ----

void TfrmBase::SetState(TFormEditState Value)
{
    // State is stored first, so whatever StateChanged triggers already sees the new value.
    // StateWord counts its words from 1, hence the + 1.
    State = Value;
    StateChanged(Integer(Value) + 1);
}

AnsiString TfrmBase::StateWord(Integer Code) const
{
    static const char* const english[] = {"Browse", "Edit", "Insert"};
    static const char* const chinese[] = {"浏览", "更改", "新增"};
    // A code outside 1 to 3 falls back to the browse word: 3 gives index 2, the insert word, while
    // 7 gives index 0. The Chinese words are used for code pages 936 and 950 only, and go through
    // ConvertText once ConvertDone is set.
    const Integer index = Code >= 1 && Code <= 3 ? Code - 1 : 0;
    const AnsiString codePage = GetUICodePage();
    if (codePage != "950" && codePage != "936")
        return english[index];
    const AnsiString word = chinese[index];
    return ConvertDone ? VarToStr(ConvertText(GetUIConvertType(), word)) : word;
}

void TfrmBase::StateChanged(Integer Code)
{
    Status->Panels()->Items(kStatePanel)->SetText(StateWord(Code));
    RefreshToolbar();
}

void TfrmBase::SetCommandEnabled(TToolButton* Button, TMenuItem* Item, bool Enabled)
{
    if (Button)
        Button->SetEnabled(Enabled);
    if (Item)
        Item->SetEnabled(Enabled);
}

void TfrmBase::RefreshToolbar()
{
    const TdmBase* dm = BaseModule();
    if (!dm)
        return;
    const TwwClientDataSet* cds = dm->cdsMain;
    const bool editing = IsEditing(cds);
    // An open dataset without records is at its beginning and its end at once. Commands that need
    // a current record are therefore off when both hold, when the dataset is closed, and while a
    // record is being edited.
    const bool records = !editing && cds->Active() && !(cds->Bof() && cds->Eof());
    SetCommandEnabled(btnAdd, miAdd, !editing && AddRight && MaskAllows(MaskBit::Add));
    SetCommandEnabled(btnQuery, miQuery, !editing && QueryRight && MaskAllows(MaskBit::Query));
    SetCommandEnabled(btnEdit, miEdit, records && EditRight && MaskAllows(MaskBit::Edit));
    SetCommandEnabled(btnDelete, miDelete, records && DeleteRight && MaskAllows(MaskBit::Delete));
    btnPrint->SetEnabled(records && PrintRight && MaskAllows(MaskBit::Print));
    SetCommandEnabled(btnFirst, miFirst, records);
    SetCommandEnabled(btnPrior, miPrior, records);
    SetCommandEnabled(btnNext, miNext, records);
    SetCommandEnabled(btnLast, miLast, records);
    // While a record is edited the menu offers no exit; closing the window by other means goes
    // through FormCloseQuery, which asks about the changes.
    miExit->SetEnabled(!editing);
    const bool viewable = records && !SpecialFieldList.empty();
    miViewItem->SetVisible(viewable);
    miViewItem->SetEnabled(viewable);
    // Cleared at each refresh, so the flag lasts only until the next change of state or record.
    SaveFailed = false;
    // Has to come last: the extra rights replace the enabled states set above, granting as well as
    // refusing.
    ApplyExtraRights();
}

bool TfrmBase::ExtraRightOf(const AnsiString& Name, AnsiString& Value) const
{
    bool found = false;
    for (const AnsiString& entry : Split(ExtraRights, ';')) {
        const auto equals = entry.find('=');
        // Without an equals sign the position is npos, so the whole entry becomes the name and the
        // value stays empty. CommandAllowed reads an empty value as a refusal.
        const AnsiString name = Trim(entry.substr(0, equals));
        if (name.empty() || !SameText(name, Name))
            continue;
        Value = equals == AnsiString::npos ? AnsiString() : entry.substr(equals + 1);
        found = true; // the last entry for a name stands, as it does for the components
    }
    return found;
}

// Entries look like "btnAdd=Y;btnPrint=N" and may name any component of the form with a published
// Enabled property; others are skipped. Exactly "Y" enables and every other value disables.
// Entries are applied in order, so for "btnAdd=Y;btnAdd=N" the button ends up disabled.
void TfrmBase::ApplyExtraRights()
{
    for (const AnsiString& entry : Split(ExtraRights, ';')) {
        const auto equals = entry.find('=');
        const AnsiString name = Trim(entry.substr(0, equals));
        if (name.empty())
            continue;
        TComponent* component = FindComponent(name);
        if (!component || !IsPublishedProp(component, "Enabled"))
            continue;
        const AnsiString value = equals == AnsiString::npos ? AnsiString() : entry.substr(equals + 1);
        SetOrdProp(component, "Enabled", value == "Y" ? 1 : 0);
    }
}

// Repeats the button's decision for commands started in another way. An extra right counts under
// the same conditions as in ApplyExtraRights and then replaces both the right and the mask:
// "btnDelete=Y" allows deleting although DeleteRight is false. Only the button's name is looked
// up, so an entry for the menu item alone does not change this answer.
bool TfrmBase::CommandAllowed(const AnsiString& ButtonName, bool Right, Integer Bit) const
{
    AnsiString value;
    const TComponent* button = FindComponent(ButtonName);
    if (button && IsPublishedProp(button, "Enabled") && ExtraRightOf(ButtonName, value))
        return value == "Y";
    return Right && MaskAllows(Bit);
}

void TfrmBase::ApplyRights()
{
    QueryRight = HasRight(BaseRight::Query);
    AddRight = HasRight(BaseRight::Add);
    SignOffRight = HasRight(BaseRight::SignOff);
    // Without the record-level right, the bits for own records hold for all records. With it, the
    // flags belong to the current record and were set by RecordChanged, so they must not be
    // overwritten here.
    if (!HasRight(BaseRight::RecordLevel))
        SetRecordRights(BaseRight::OwnFirst);
    RefreshToolbar();
}

// Edit, delete, confirm, unconfirm and print follow each other from First; the own records' void right sits
// apart at bit 45, the groups' right after print.
void TfrmBase::SetRecordRights(Integer First)
{
    EditRight = HasRight(First);
    DeleteRight = HasRight(First + 1);
    ConfirmRight = HasRight(First + 2);
    UnconfirmRight = HasRight(First + 3);
    PrintRight = HasRight(First + 4);
    VoidRight = HasRight(First == BaseRight::OwnFirst ? 45 : First + 5);
}

void TfrmBase::RecordChanged(TDataSet* DataSet)
{
    if (HasRight(BaseRight::RecordLevel) && DataSet && DataSet->Active()) {
        const TField* creatorField = DataSet->FindField("CREATOR");
        const TField* groupField = DataSet->FindField("USR_GROUP");
        const AnsiString creator = creatorField ? creatorField->AsString() : AnsiString();
        const AnsiString group = groupField ? groupField->AsString() : AnsiString();
        // A record without a creator counts as the user's own, and so does one from a dataset that
        // has no CREATOR field.
        if (creator.empty() || creator == Brokers->UserID)
            SetRecordRights(BaseRight::OwnFirst);
        else if (GroupList.find("'" + group + "'") != AnsiString::npos ||
                 GroupList.find("\"" + group + "\"") != AnsiString::npos)
            SetRecordRights(BaseRight::GroupFirst);
        else
            SetRecordRights(BaseRight::OtherFirst);
    }
    // Follows the choice of rights because it ends in RefreshToolbar, which shows the flags just
    // set. For a null or closed dataset the earlier flags stay.
    ApplyRights();
    ShowRecordNumber();
}

void TfrmBase::ShowRecordNumber()
{
    const TdmBase* dm = BaseModule();
    if (!dm)
        return;
    const TwwClientDataSet* cds = dm->cdsMain;
    // Shows position and total, such as "3/120". When the dataset is closed or empty, or gives no
    // positive record number, only the total appears.
    const Integer number = cds->Active() && !cds->IsEmpty() ? cds->RecNo() : 0;
    const AnsiString total = IntToStr(dm->TotalCount);
    ShowRecordCount(number > 0 ? IntToStr(number) + "/" + total : total);
}

void TfrmBase::ShowRecordCount(const AnsiString& Text)
{
    TStatusPanel* panel = Status->Panels()->Items(kRecordPanel);
    panel->SetText(Text);
    // Counts are digits: once a count of some length fits, every count no longer than it fits too.
    if (Text.size() <= m_recordCountFits)
        return;
    // The text is measured on the canvas of a one-pixel bitmap with the status bar's font, so
    // nothing is drawn on the screen.
    TBitmap measure;
    measure.SetSize(1, 1);
    measure.Canvas()->Font()->Assign(Status->Font());
    const Integer needed = measure.Canvas()->TextWidth(Text) + 2 * kRecordPanelMargin;
    m_recordCountFits = Text.size();
    if (needed <= panel->Width())
        return;
    // The key panel before it gives up the room, so the panels after it stay where they are.
    TStatusPanel* keys = Status->Panels()->Items(kKeyPanel);
    // If the text needs 62 with its two margins and the panel has 50, the key panel goes from 400
    // to 388 and this one to 62. The key panel does not shrink below 0.
    keys->SetWidth(std::max<Integer>(0, keys->Width() - (needed - panel->Width())));
    panel->SetWidth(needed);
}

AnsiString TfrmBase::GetHelpID(const AnsiString& Prefix)
{
    // While browsing, help opens the topic ending in "0000"; during an edit or insert the base
    // form chooses it.
    return State == esBrowse ? Prefix + "0000" : TfrmRadical::GetHelpID(Prefix);
}

// ---- Opening ----

bool TfrmBase::OpenMain(TCustomClientDataSet* DataSet, const AnsiString& Where, const AnsiString& Order)
{
    TdmBase* dm = BaseModule();
    if (dm && DataSet == dm->cdsMain) {
        // Stored before the open, so the two texts describe the last attempt, a failed one
        // included. The result of OpenColorData is ignored, because missing colours must not stop
        // the main data.
        LastWhere = Where;
        LastOrder = Order;
        OpenColorData(Where, Order);
    }
    const bool opened = OpenWithCondition(DataSet, Where, Order);
    // An empty or failed open scrolls nowhere: the commands and the record panel are brought up to date here.
    if (dm && DataSet == dm->cdsMain)
        RecordChanged(DataSet);
    if (opened)
        return true;
    // The reason is in the open log; the user learns that nothing was read rather than seeing an empty list.
    Brokers->ShowMsg("E", "000032", {"资料读取失败，请检查查询条件及服务器连接。"}, 936, true, kDefaultButtonOK);
    return false;
}

// The colour copy is secondary, so an exception here becomes a plain false and does not reach the
// caller's open.
bool TfrmBase::OpenColorData(const AnsiString& Where, const AnsiString& Order)
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return false;
    try {
        const bool opened = OpenWithCondition(dm->cdsMainColor, Where, Order);
        ColorDataOpened();
        return opened;
    } catch (const Exception&) {
        return false;
    }
}

bool TfrmBase::RequeryColorData()
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return false;
    try {
        const AnsiString table = Trim(dm->MainTable);
        const AnsiString prefix = table.empty() ? AnsiString() : table + ".";
        AnsiString condition;
        // Builds the key condition of the current record. With main table T, a numeric key field A
        // holding 5 and a text key field B holding x, it becomes "T.A=5 and T.B='x' ". QuotedStr
        // doubles quotes inside a text, so a value cannot end its literal early. Key names that
        // cdsMain does not have are skipped.
        for (const AnsiString& item : Split(dm->KeyFields, ',')) {
            const TField* field = dm->cdsMain->FindField(Trim(item));
            if (!field)
                continue;
            const AnsiString value = IsNumericField(field) ? field->AsString() : QuotedStr(field->AsString());
            condition += (condition.empty() ? "" : " and ") + prefix + field->FieldName() + "=" + value;
        }
        if (!condition.empty())
            condition += " ";
        // From here LastWhere names the single record and no longer the condition of the last main
        // open; LastOrder is left as it was.
        LastWhere = condition;
        const bool opened = OpenWithCondition(dm->cdsMainColor, condition, "");
        ColorDataOpened();
        return opened;
    } catch (const Exception&) {
        return false;
    }
}

// Repeats the query form's present condition and order, not LastWhere, and so does nothing before
// a query form is set.
void TfrmBase::Refresh()
{
    TdmBase* dm = BaseModule();
    if (!dm || !QBEForm)
        return;
    OpenMain(dm->cdsMain, QBEForm->Condition(), QBEForm->OrderList());
}

// ---- Commands ----

bool TfrmBase::Add(bool)
{
    TdmBase* dm = BaseModule();
    if (!dm || !CommandAllowed("btnAdd", AddRight, MaskBit::Add))
        return false;
    // Reopening under a pending edit would throw the typed values away.
    if (IsEditing(dm->cdsMain))
        return false;
    // The date is renewed before anything is opened, so a failure leaves the data and state on
    // screen as they were.
    try {
        dm->RefreshToday();
    } catch (const Exception& e) {
        Brokers->ShowMsg("E", "000032", {e.Message()}, 936, true, kDefaultButtonOK);
        return false;
    }
    // The condition "1=2" matches no row. The dataset opens with its columns but empty, and the
    // new record is the only one in it.
    if (!OpenMain(dm->cdsMain, "1=2", dm->KeyFields)) {
        SetState(esBrowse);
        return false;
    }
    // Set before Append, so handlers that run during it already see an insert. If Append fails,
    // the state goes back to browsing and the exception travels on.
    SetState(esInsert);
    try {
        dm->cdsMain->Append();
    } catch (...) {
        SetState(esBrowse);
        throw;
    }
    // Repeated because RefreshToolbar looks at the dataset, which was still browsing at the first
    // call. Now it is inserting, and the record commands are switched off.
    SetState(esInsert);
    return true;
}

// Needs the user's right, the module's consent through CheckModifyRights and a dataset that is
// browsing; a missing one ends the command before the state changes. State is set both before and
// after the dataset's Edit for the same reasons as in Add.
bool TfrmBase::Edit()
{
    TdmBase* dm = BaseModule();
    if (!dm || !CommandAllowed("btnEdit", EditRight, MaskBit::Edit) || !dm->CheckModifyRights())
        return false;
    if (!IsDataSetBrowsing(dm->cdsMain))
        return false;
    dm->RefreshToday();
    SetState(esEdit);
    try {
        dm->cdsMain->Edit();
    } catch (...) {
        SetState(esBrowse);
        throw;
    }
    SetState(esEdit);
    return true;
}

bool TfrmBase::Delete(bool Ask)
{
    TdmBase* dm = BaseModule();
    if (!dm || !CommandAllowed("btnDelete", DeleteRight, MaskBit::Delete))
        return false;
    TwwClientDataSet* cds = dm->cdsMain;
    // Refusals are collected in ok instead of returning at once, so from here on the method ends
    // in SetState(esBrowse). A missing module or right has left before that.
    bool ok = IsDataSetBrowsing(cds) && dm->CheckModifyRights();
    if (Ask && ok)
        ok = Brokers->ShowMsg("C", "000001", {""}, 936, true, kDefaultButtonCancel) == mrOk;
    if (ok) {
        AnsiString failure;
        try {
            DeleteAllRecords(cds, true, true);
            // The argument 0 tolerates no error, so a positive result means the server refused the
            // delete. That case and an exception both end up in failure and are handled together
            // below.
            const Integer errors = cds->ApplyUpdates(0);
            if (errors > 0)
                failure = "the server refused the delete (" + IntToStr(errors) + " error(s))";
        } catch (const Exception& e) {
            failure = e.Message();
        }
        if (!failure.empty()) {
            // A refused delete must not stay in the change log to go out with the next save.
            if (cds->Active() && cds->ChangeCount() > 0)
                cds->CancelUpdates();
            WriteAlertLog("BaseCF-484", failure);
            Brokers->ShowMsg("E", "000007", {""}, 936, true, kDefaultButtonOK);
            ok = false;
        }
    }
    SetState(esBrowse);
    return ok;
}

bool TfrmBase::Cancel(bool Ask)
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return true;
    TwwClientDataSet* cds = dm->cdsMain;
    bool result = true;
    // ChangeCount covers changes already in the log, Modified the record still being typed. Either
    // one is worth a question, provided the caller wants one and the form is not browsing.
    const bool pending = cds->Active() && (cds->ChangeCount() > 0 || cds->Modified());
    if (pending && Ask && State != esBrowse) {
        const char* code = State == esInsert ? "000004" : "000002";
        result = Brokers->ShowMsg("C", code, {""}, 936, true, kDefaultButtonOK) == mrOk;
    }
    // Declining keeps the typed values, after a failed save too: the user said not to throw them away.
    if (!result)
        return false;
    if (cds->Active()) {
        // Cancel drops the record being typed, then CancelUpdates empties the log of changes
        // already posted. One alone would leave the other's part behind.
        cds->Cancel();
        cds->CancelUpdates();
    }
    SetState(esBrowse);
    // A form opened with values ends with an empty ReturnValue and a closed dataset, so no result
    // of the cancelled entry remains.
    if (OpenedWithValues) {
        ReturnValue = Variant();
        cds->Close();
    }
    return true;
}

bool TfrmBase::Exit()
{
    // Close passes through FormCloseQuery, which may keep the form open; the result is true either
    // way.
    Close();
    return true;
}

bool TfrmBase::ViewDocument()
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return false;
    if (SpecialFieldList.empty())
        return true;
    // Only the first group of the list counts, written "dataset:field", and all text after the
    // colon is taken as one field name. A missing list, dataset, field or document still gives
    // true and shows nothing; false means there is no data module.
    const AnsiString group = Split(SpecialFieldList, ';').front();
    const auto colon = group.find(':');
    if (colon == AnsiString::npos)
        return true;
    auto* dataSet = dynamic_cast<TDataSet*>(dm->FindComponent(Trim(group.substr(0, colon))));
    const TField* field = dataSet && dataSet->Active() ? dataSet->FindField(Trim(group.substr(colon + 1))) : nullptr;
    if (!field)
        return true;
    try {
        Variant found;
        const bool known = ItemDocumentMode ? Brokers->CheckValue("KUDMB", "12", VarArrayOf({field->AsString()}), found)
                                            : Brokers->CheckValue("HUVMV", "07", VarArrayOf({field->AsString()}), found);
        const Variant row = AnswerRow(found);
        // The first two columns of the row are handed to the document store below, so a shorter
        // row or an empty first column means there is no document.
        if (!known || !row.IsArray() || ElementCount(row) < 2 || VarToStr(Element(row, 0)).empty())
            return true;
        const Variant store = CreateOleObject("RuvC.RUVClass1");
        Variant output;
        // CheckOut returns its result through the last argument, passed by reference; element 0 of
        // that array is the file name. A negative answer or an empty array means nothing was
        // delivered.
        const Integer answer = OleCall(store, "CheckOut",
                                       {Brokers->UserID, "R", Element(row, 0), Element(row, 1), AnsiString(),
                                        ByRef(output)})
                                   .AsInteger();
        if (answer < 0 || !output.IsArray() || ElementCount(output) == 0)
            return true;
        // Only a document file that exists is opened; the shell refuses programs and runs nothing.
        const AnsiString file = VarToStr(Element(output, 0));
        if (!file.empty() && FileExists(file))
            ShellExecute(Handle(), "open", file, "", "", SW_SHOWNORMAL);
    } catch (const Exception&) {
        // No item, no document or no store: nothing to show.
    }
    return true;
}

bool TfrmBase::CheckRequired(TDataSet* DataSet)
{
    // Outside an edit or insert nothing is being entered, so the check passes without looking at
    // the fields.
    if (State != esEdit && State != esInsert)
        return true;
    return CheckRequiredList(DataSet, RequiredFields);
}

// ---- Field handling ----

bool TfrmBase::CheckRequiredList(TDataSet* DataSet, const AnsiString& List)
{
    TField* field = nullptr;
    // One empty field is reported per call. Without a field there would be nothing to name in the
    // message, so that case passes too.
    if (!FindEmptyRequiredField(DataSet, List, field) || !field)
        return true;
    Brokers->ShowMsg("E", "000003", {field->DisplayLabel()}, 936, true, kDefaultButtonOK);
    try {
        FocusRequiredField(DataSet, field);
    } catch (const Exception&) {
        // A control that cannot take the focus still leaves the message said.
    }
    return false;
}

// Brings up the pages that hold the field's control, walking out to the form; a hidden or disabled page
// control stops the walk, as the user could not reach what lies behind it either.
void TfrmBase::FocusRequiredField(TDataSet* DataSet, TField* Field)
{
    const TdmBase* dm = BaseModule();
    // For a dataset other than cdsMain, a focused grid gets the column selected and no page is
    // turned. If the focus is elsewhere, the search below looks for a control bound to the field.
    if (dm && DataSet != dm->cdsMain) {
        if (auto* grid = dynamic_cast<TwwDBGrid*>(ActiveControl())) {
            grid->SetSelectedField(Field);
            return;
        }
    }
    TControl* control = nullptr;
    // Runs from the last component backwards and stops at the first visible control bound to this
    // dataset and field.
    for (Integer i = ComponentCount() - 1; i >= 0 && !control; --i) {
        auto* candidate = dynamic_cast<TControl*>(Components(i));
        if (!candidate || !candidate->Visible() || !IsPublishedProp(candidate, "DataField") ||
            !IsPublishedProp(candidate, "DataSource"))
            continue;
        const auto* source = dynamic_cast<const TDataSource*>(GetObjectProp(candidate, "DataSource"));
        if (source && source->DataSet() == DataSet && SameText(GetStrProp(candidate, "DataField"), Field->FieldName()))
            control = candidate;
    }
    // The walk goes from the inside out: with a page control inside another, the inner page is
    // brought up first and the outer one after it.
    for (TWinControl* parent = control ? control->Parent() : nullptr; parent && parent != this;
         parent = parent->Parent()) {
        auto* sheet = dynamic_cast<TTabSheet*>(parent);
        if (!sheet || !sheet->TabVisible())
            continue;
        TPageControl* pages = sheet->PageControl();
        if (!pages || !pages->Visible() || !pages->Enabled())
            break;
        pages->SetActivePage(sheet);
    }
    Field->FocusControl();
}

void TfrmBase::MergeFieldList(const AnsiString& List, AnsiString& Merged)
{
    // Drops blanks and repeated names and keeps the order of first appearance: "A, B,,A" becomes
    // "A,B". Names are compared exactly, unlike the dataset names in SetRequiredFields, where case
    // is ignored.
    std::vector<AnsiString> items;
    for (const AnsiString& raw : Split(List, ',')) {
        const AnsiString item = Trim(raw);
        if (!item.empty() && std::find(items.begin(), items.end(), item) == items.end())
            items.push_back(item);
    }
    Merged.clear();
    for (const AnsiString& item : items)
        Merged += (Merged.empty() ? "" : ",") + item;
}

void TfrmBase::SetRequiredFields(const AnsiString& List)
{
    if (List == RequiredFields)
        return;
    std::vector<std::pair<AnsiString, AnsiString>> groups; // dataset name, fields
    for (const AnsiString& raw : Split(List, ';')) {
        const AnsiString group = Trim(raw);
        const auto colon = group.find(':');
        if (colon == AnsiString::npos)
            continue;
        const AnsiString name = Trim(group.substr(0, colon));
        const AnsiString fields = group.substr(colon + 1);
        if (name.empty() || Trim(fields).empty())
            continue;
        AnsiString old;
        // Groups of one dataset are joined and move to the end under the latest spelling:
        // "cdsMain:A,B;cdsX:C;CDSMAIN:B,D" becomes "cdsX:C;CDSMAIN:A,B,D". Groups without a colon,
        // a name or fields were skipped above.
        const auto same = std::find_if(groups.begin(), groups.end(),
                                       [&name](const auto& g) { return SameText(g.first, name); });
        // The earlier fields go in front, so their order is kept when MergeFieldList removes the
        // repeats.
        if (same != groups.end()) {
            old = same->second + ",";
            groups.erase(same);
        }
        AnsiString merged;
        MergeFieldList(old + fields, merged);
        groups.emplace_back(name, merged);
    }
    RequiredFields.clear();
    for (const auto& [name, fields] : groups)
        RequiredFields += (RequiredFields.empty() ? "" : ";") + name + ":" + fields;
}

void TfrmBase::AddRequiredFields(const AnsiString& List)
{
    // If no fields were required yet, the text starts with a semicolon; the empty group before it
    // is dropped in SetRequiredFields.
    SetRequiredFields(RequiredFields + ";" + List);
}

void TfrmBase::SetFieldAccess(const AnsiString& List, const AnsiString& Mode)
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    // Any mode other than "Disabled" is treated as read-only.
    const bool disable = Mode == "Disabled";
    for (const AnsiString& group : Split(List, ';')) {
        const auto colon = group.find(':');
        if (colon == AnsiString::npos)
            continue;
        auto* dataSet = dynamic_cast<TDataSet*>(dm->FindComponent(Trim(group.substr(0, colon))));
        if (!dataSet)
            continue;
        for (const AnsiString& raw : Split(group.substr(colon + 1), ',')) {
            const AnsiString name = Trim(raw);
            TField* field = name.empty() ? nullptr : dataSet->FindField(name);
            if (!field)
                continue;
            // Disabling hides the field itself, and read-only locks it, so grids and controls that
            // take these properties from the field follow without being touched here.
            if (disable)
                field->SetVisible(false);
            else
                field->SetReadOnly(true);
            for (Integer i = 0; i < ComponentCount(); ++i) {
                TComponent* c = Components(i);
                // Controls are matched by the name in DataField alone; their data source is not
                // compared.
                if (!IsPublishedProp(c, "DataField") || !SameText(GetStrProp(c, "DataField"), name))
                    continue;
                if (disable) {
                    // An empty DataField detaches the control from its field, so it shows no value
                    // and no later call finds it under this name. Nothing in this method undoes
                    // that.
                    SetStrProp(c, "DataField", "");
                    if (IsPublishedProp(c, "Enabled"))
                        SetOrdProp(c, "Enabled", 0);
                } else {
                    if (IsPublishedProp(c, "ReadOnly"))
                        SetOrdProp(c, "ReadOnly", 1);
                    if (IsPublishedProp(c, "TabStop"))
                        SetOrdProp(c, "TabStop", 0);
                }
                // The form's own colour makes the locked or disabled control look like part of the
                // background.
                if (IsPublishedProp(c, "Color"))
                    SetOrdProp(c, "Color", Color());
            }
        }
    }
}

TMT_Doc* TfrmBase::GetFormatDocument()
{
    // The document is fetched once and kept. Each failure below ends in an empty document, so
    // callers use the result without a null test.
    if (m_formatDocument)
        return m_formatDocument.get();
    AnsiString text;
    try {
        const Variant server = ServerObject();
        if (server.Type() == varDispatch)
            text = VarToStr(VariantToAnsiCP(
                OleCall(server, ServerMember::GetFormat, {Brokers->CompanyID, Brokers->ProgramID}), 936));
    } catch (const Exception&) {
        text.clear();
    }
    try {
        m_formatDocument.reset(Trim(text).empty() ? TMT_Doc::Create() : TMT_Doc::CreateFromXML(text));
    } catch (const Exception&) {
        m_formatDocument.reset(TMT_Doc::Create()); // a format that does not load leaves the screen as designed
    }
    m_formatDocument->VkConverter = VkConverter;
    // FormatDocument is only a second pointer to the same object; m_formatDocument owns it.
    FormatDocument = m_formatDocument.get();
    return FormatDocument;
}

void TfrmBase::ApplyGridFormat(TComponent* Grid)
{
    if (Grid)
        GetFormatDocument()->ApplyFieldSettings(Grid, Grid->Name());
}

void TfrmBase::LoadRequiredFields()
{
    TfrmRadical::LoadRequiredFields();
    TMT_Doc* document = GetFormatDocument();
    document->ApplyToForm(this);
    AnsiString ids;
    // Components marked Required='-1' in the format become required fields of cdsMain, added to
    // those already listed. When there are none, the text ends in "cdsMain:", a group without
    // fields, which SetRequiredFields drops.
    document->ListComponentIDs("Components/*[Required='-1']", ids);
    SetRequiredFields(RequiredFields + ";cdsMain:" + ids);
}

bool TfrmBase::ReadInputSetting(const AnsiString& Section, const AnsiString& Key, bool Default)
{
    // A marker that tells a missing entry from an empty one: a missing entry gives Default, while
    // an empty one gives false like any text other than "True".
    static const char* const missing = "\x01";
    try {
        const Variant answer = Brokers->CallCounter(
            "GetUserDefine", VarArrayOf({Brokers->CompanyID, Brokers->UserID, Brokers->ProgramID, Section}));
        if (VarIsEmptyOrNull(answer))
            return Default;
        const AnsiString value = ReadXMLValue(VarToStr(answer), Key, "", missing);
        return value == missing ? Default : value == "True";
    } catch (...) {
        return Default;
    }
}

void TfrmBase::ApplySys024()
{
    const AnsiString mode = Brokers->GetSysInfoValue("SYS024");
    // Mode 1 disables both lists, 3 only the first and 2 only the second; with any other value
    // both stay as they are.
    if (mode == "1" || mode == "3")
        SetFieldAccess(Sys024List1, "Disabled");
    if (mode == "1" || mode == "2")
        SetFieldAccess(Sys024List2, "Disabled");
}

// A hint whose short part is blank would show an empty tip; the blank in front keeps the long part out of it.
void TfrmBase::BlankShortHints()
{
    for (Integer i = 0; i < ControlCount(); ++i) {
        TControl* control = Controls(i);
        const AnsiString hint = control->Hint();
        // For a hint such as "|Long text" the short part before the bar is empty, and the hint
        // becomes " |Long text". Only controls placed directly on the form are visited.
        if (!hint.empty() && Trim(GetShortHint(hint)).empty())
            control->SetHint(" " + hint);
    }
}

void TfrmBase::AfterInit()
{
    TfrmRadical::AfterInit();
    if (TdmBase* dm = BaseModule()) {
        // For list A, right 34 makes the fields read-only and is tested first; with right 32 alone
        // they stay open, and with neither they are disabled. Rights 35 and 33 work the same way
        // for list B.
        if (HasRight(34))
            SetFieldAccess(FieldAccessListA, "ReadOnly");
        else if (!HasRight(32))
            SetFieldAccess(FieldAccessListA, "Disabled");
        if (HasRight(35))
            SetFieldAccess(FieldAccessListB, "ReadOnly");
        else if (!HasRight(33))
            SetFieldAccess(FieldAccessListB, "Disabled");
        ApplySys024();
        BlankShortHints();
        dm->LoadNumberFieldsSetting();
    }
    IsFocusPageOne = ReadInputSetting("InputSettings001", "IsFocusPageOne", true);
    IsKeepOnAdd = ReadInputSetting("InputSettings002", "IsKeepOnAdd", true);
}

// Clearing Key swallows the keystroke, and Abort raises the silent exception that ends the rest of
// the key's handling. The F2, F3 and F4 handlers call this after the base form has handled the
// key, so only what would follow is stopped.
void TfrmBase::AbortOnReadOnly(Word& Key, TWinControl* Control)
{
    if (!Control || !IsPublishedProp(Control, "ReadOnly") || GetOrdProp(Control, "ReadOnly") == 0)
        return;
    Key = 0;
    Abort();
}

void TfrmBase::F2Key(Word& Key, TWinControl* Control)
{
    TfrmRadical::F2Key(Key, Control);
    AbortOnReadOnly(Key, Control);
}

void TfrmBase::F3Key(Word& Key, TWinControl* Control)
{
    TfrmRadical::F3Key(Key, Control);
    AbortOnReadOnly(Key, Control);
}

void TfrmBase::F4Key(Word& Key, TWinControl* Control)
{
    TfrmRadical::F4Key(Key, Control);
    AbortOnReadOnly(Key, Control);
}

void TfrmBase::F11Key(Word& Key, TWinControl* Control)
{
    TfrmRadical::F11Key(Key, Control);
    OpenF11Window(Control, SpecialFieldList, false);
    // The key is used up even if no window opened, so nothing else reacts to it.
    Key = 0;
}

void TfrmBase::OpenF11Window(TWinControl* Control, const AnsiString& FieldList, bool AllowReadOnly)
{
    if (OpenMode == 10 || !DataModule || FieldList.empty() || !Control)
        return;
    // The two lookup editors are recognised by class name. Their own ReadOnly refuses the window
    // in any case; AllowReadOnly lifts only the field's ReadOnly further down.
    const bool lookup = DescendsFrom(Control, "TVkBtnDBEdit") || DescendsFrom(Control, "TVkBtnDBCombo");
    if (lookup && IsPublishedProp(Control, "ReadOnly") && GetOrdProp(Control, "ReadOnly") != 0)
        return;
    if (!IsPublishedProp(Control, "DataSource"))
        return;
    const auto* source = dynamic_cast<const TDataSource*>(GetObjectProp(Control, "DataSource"));
    TDataSet* dataSet = source ? source->DataSet() : nullptr;
    if (!dataSet || !dataSet->CanModify())
        return;
    AnsiString fields;
    // Blanks are removed from the whole list first, so the names need no trimming. If a dataset is
    // listed twice, its last group is used.
    for (const AnsiString& group : Split(StringReplace(FieldList, " ", "", {rfReplaceAll}), ';')) {
        const auto colon = group.find(':');
        if (colon != AnsiString::npos && SameText(group.substr(0, colon), dataSet->Name()))
            fields = group.substr(colon + 1);
    }
    if (Trim(fields).empty())
        return;
    // In a grid the selected column decides, elsewhere the control's DataField. A control with
    // neither leaves field null and ends the method.
    TField* field = nullptr;
    if (auto* grid = dynamic_cast<TwwDBGrid*>(Control))
        field = grid->SelectedField();
    else if (IsPublishedProp(Control, "DataField"))
        field = dataSet->FindField(GetStrProp(Control, "DataField"));
    if (!field || (field->ReadOnly() && !AllowReadOnly))
        return;
    const std::vector<AnsiString> listed = Split(fields, ',');
    if (std::find_if(listed.begin(), listed.end(), [field](const AnsiString& f) {
            return SameText(f, field->FieldName());
        }) == listed.end())
        return;
    const Variant chosen = Brokers->PickCharacters(2, Variant(), "", "", Variant(), 0);
    // An empty choice changes nothing, and outside an edit or insert the chosen text is dropped.
    if (ElementCount(chosen) == 0 || (State != esEdit && State != esInsert))
        return;
    // The form can be editing while this particular dataset is still browsing, and a field takes a
    // value only in an editing record.
    if (!IsEditing(dataSet))
        dataSet->Edit();
    SetFieldText(field, VarToStr(Element(chosen, 0)), true);
}

void TfrmBase::DateFieldDBComboDlgExit(TObject* Sender)
{
    auto* editor = dynamic_cast<TwwDBComboDlg*>(Sender);
    if (!editor || !IsPublishedProp(editor, "DataSource") || !IsPublishedProp(editor, "DataField"))
        return;
    // A masked date that was emptied still holds its separators, as in "    /  /  ". Taking out
    // the separators and trimming shows whether anything was typed.
    AnsiString text = editor->Text();
    for (const char separator : DateSeparator)
        text = StringReplace(text, AnsiString(1, separator), "", {rfReplaceAll});
    if (!Trim(text).empty())
        return;
    const auto* source = dynamic_cast<const TDataSource*>(GetObjectProp(editor, "DataSource"));
    TDataSet* dataSet = source ? source->DataSet() : nullptr;
    TField* field = dataSet ? dataSet->FindField(GetStrProp(editor, "DataField")) : nullptr;
    const auto* dm = dynamic_cast<const TdmRadical*>(DataModule);
    // Only fields with the data module's date mask are handled, so the handler does nothing for
    // other editors. A field that is already null is left alone and does not mark the record as
    // changed.
    if (!field || !dm || !field->CanModify() || field->IsNull() || field->EditMask() != dm->DateFieldEditMask())
        return;
    // Clearing needs an editing record; an editor left unchanged in browse has nothing to clear.
    if (IsEditing(dataSet))
        field->Clear();
}

void TfrmBase::SaveGridLayouts()
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    // Layouts are stored per user under the program's ID with "C" appended. LoadGridLayouts reads
    // with the same key, so the two have to change together.
    for (Integer i = 0; i < dm->ComponentCount(); ++i) {
        if (auto* dataSet = dynamic_cast<TDataSet*>(dm->Components(i)))
            SaveGridLayout(Brokers->UserID, Brokers->ProgramID + "C", dataSet, -1);
    }
}

void TfrmBase::LoadGridLayouts()
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    for (Integer i = 0; i < dm->ComponentCount(); ++i) {
        if (auto* dataSet = dynamic_cast<TDataSet*>(dm->Components(i)))
            LoadGridLayout(Brokers->UserID, Brokers->ProgramID + "C", dataSet, -1);
    }
}

// ---- Handlers ----

void TfrmBase::FormCloseQuery(TObject*, bool& CanClose)
{
    if (!BaseModule() || State == esBrowse)
        return;
    // Yes closes only if Save succeeds. No drops the changes without a second question, and any
    // other answer keeps the form open.
    const TModalResult answer = Brokers->ShowMsg("D", State == esEdit ? "000002" : "000001", {});
    if (answer == mrYes)
        CanClose = Save();
    else if (answer == mrNo)
        CanClose = Cancel(false);
    else
        CanClose = false;
}

void TfrmBase::FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    TfrmRadical::FormKeyDown(Sender, Key, Shift);
    // Tested after the base form's handler, which receives Key by reference and may have used it
    // up. Escape closes the form while browsing and otherwise cancels with a question.
    if (Key != VK_ESCAPE || !BaseModule())
        return;
    if (State == esBrowse)
        Exit();
    else
        Cancel(true);
}

void TfrmBase::miAddClick(TObject*)
{
    Add(true);
}

void TfrmBase::miQueryClick(TObject*)
{
    Query();
}

void TfrmBase::miEditClick(TObject*)
{
    Edit();
}

void TfrmBase::miDeleteClick(TObject*)
{
    Delete(true);
}

void TfrmBase::miViewItemClick(TObject*)
{
    ViewDocument();
}

void TfrmBase::miFirstClick(TObject*)
{
    if (TdmBase* dm = BaseModule())
        dm->cdsMain->First();
}

void TfrmBase::miPriorClick(TObject*)
{
    TdmBase* dm = BaseModule();
    if (dm && !dm->cdsMain->Bof())
        dm->cdsMain->Prior();
}

// Stepping onto the end once more fetches the next packet through the data module's scroll handler.
void TfrmBase::miNextClick(TObject*)
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    dm->cdsMain->Next();
    if (dm->cdsMain->Eof())
        dm->cdsMain->Next();
}

void TfrmBase::miLastClick(TObject*)
{
    if (TdmBase* dm = BaseModule())
        FetchNextOrLast(dm->cdsMain);
}

void TfrmBase::NGClick(TObject*)
{
    SaveGridLayouts();
}

void TfrmBase::miToolBarClick(TObject*)
{
    miToolBar->SetChecked(!miToolBar->Checked());
    ToolBar1->SetVisible(miToolBar->Checked());
}

void TfrmBase::miManagerClick(TObject*)
{
    miManager->SetChecked(!miManager->Checked());
    if (TdmBase* dm = BaseModule())
        dm->ShowManagerFields(miManager->Checked());
}

void TfrmBase::miExitClick(TObject*)
{
    Close();
}

// ---- Quick locate ----

TwwDBGrid* TfrmBase::SearchGridOf(TControl* Control) const
{
    if (!Control)
        return nullptr;
    if (auto* grid = dynamic_cast<TwwDBGrid*>(Control))
        return grid;
    // While a cell is edited the focus can be on an editor inside the grid, so the direct parent
    // is tried as well; deeper nesting is not searched.
    return dynamic_cast<TwwDBGrid*>(Control->Parent());
}

void TfrmBase::MenuItem11Click(TObject*)
{
    // Set when the menu is clicked, because the answer depends on which control has the focus at
    // that moment. mnSearchClick looks for the grid again by itself.
    mnSearch->SetEnabled(SearchGridOf(ActiveControl()) != nullptr);
}

void TfrmBase::mnSearchClick(TObject*)
{
    TwwDBGrid* grid = SearchGridOf(ActiveControl());
    if (!grid)
        return;
    vkSearchDialog1->SetSearchGrid(grid);
    TdmBase* dm = BaseModule();
    // Fetching on scroll is switched off while the dialog moves the cursor, so the search does not
    // set it off. The former value is put back on both ways out, also when it was already off.
    const bool fetching = dm && dm->FetchOnScroll;
    if (dm)
        dm->FetchOnScroll = false;
    try {
        vkSearchDialog1->Execute();
    } catch (...) {
        if (dm)
            dm->FetchOnScroll = fetching;
        throw;
    }
    if (dm)
        dm->FetchOnScroll = fetching;
}

void TfrmBase::vkSearchDialog1InitDialog(TfrmSearchDlg* Sender)
{
    try {
        Sender->Font()->Assign(ToolBar1->Font());
        AnsiString caption = VarToStr(ConvertFromUI(vkSearchDialog1->Caption()));
        // A BIG5 system draws the caption in its own code page.
        if (GetSysCodePage() == "950")
            caption = VarToStr(ConvertText(2, caption));
        Sender->SetCaption(caption);
        for (Integer i = 0; i < Sender->ComponentCount(); ++i) {
            TComponent* c = Sender->Components(i);
            if (IsPublishedProp(c, "Caption"))
                SetStrProp(c, "Caption", VarToStr(ConvertForUI(GetStrProp(c, "Caption"))));
        }
        const TwwDBGrid* grid = vkSearchDialog1->SearchGrid();
        const TField* field = grid ? grid->SelectedField() : nullptr;
        if (field) {
            // A label missing from the list gives index -1, which selects nothing. Setting the
            // index in code raises no change event, so the dialog's change handler is called by
            // hand.
            Sender->cbbFields->SetItemIndex(Sender->cbbFields->Items()->IndexOf(field->DisplayLabel()));
            Sender->cbbFieldsChange(Sender);
        }
    } catch (const Exception&) {
        // The dialog works with its own texts and field choice.
    }
}

void TfrmBase::vkSearchDialog1SelectField(TfrmSearchDlg*, const AnsiString& FieldName, const AnsiString&)
{
    TDataSet* dataSet = vkSearchDialog1->GetSearchDataSet();
    TField* field = dataSet ? dataSet->FindField(FieldName) : nullptr;
    // Keeps the grid's selected column in line with the field chosen in the dialog.
    if (field && vkSearchDialog1->SearchGrid())
        vkSearchDialog1->SearchGrid()->SetSelectedField(field);
}

void TfrmBase::vkSearchDialog1BeforeSearch(TfrmSearchDlg* Sender)
{
    if (!Trim(Sender->cbbText->Text()).empty())
        return;
    const AnsiString text = VarToStr(ConvertForUI(vkSearchDialog1->Messages()->SearchedTextBlank));
    Brokers->ShowMsg("E", "000032", {text}, 936, true, kDefaultButtonOK);
    // Returning normally would let the search run with a blank text; Abort stops it without a
    // second message.
    Abort();
}

void TfrmBase::vkSearchDialog1AfterSearch(TfrmSearchDlg* Sender, bool& Found)
{
    if (Found)
        return;
    const AnsiString text = VarToStr(ConvertForUI(vkSearchDialog1->Messages()->SearchedTextNotFound));
    // The searched text takes the place of %s, so looking for abc reports "abc" in quotes as not
    // found.
    Brokers->ShowMsg("E", "000032", {Format(text, {Sender->cbbText->Text()})}, 936, true, kDefaultButtonOK);
}

// Makes the handlers available under the names given as text. The text and the method are
// separate, so renaming one does not change the other, and whatever refers to a handler by name
// depends on the text.
PUBLISHED(TfrmBase, TfrmRadical)
{
    method("FormCreate", &TfrmBase::FormCreate);
    method("FormCloseQuery", &TfrmBase::FormCloseQuery);
    method("FormKeyDown", &TfrmBase::FormKeyDown);
    method("FormClose", &TfrmBase::FormClose);
    method("FormActivate", &TfrmBase::FormActivate);
    method("miAddClick", &TfrmBase::miAddClick);
    method("miQueryClick", &TfrmBase::miQueryClick);
    method("miEditClick", &TfrmBase::miEditClick);
    method("miDeleteClick", &TfrmBase::miDeleteClick);
    method("miViewItemClick", &TfrmBase::miViewItemClick);
    method("miFirstClick", &TfrmBase::miFirstClick);
    method("miPriorClick", &TfrmBase::miPriorClick);
    method("miNextClick", &TfrmBase::miNextClick);
    method("miLastClick", &TfrmBase::miLastClick);
    method("NGClick", &TfrmBase::NGClick);
    method("miToolBarClick", &TfrmBase::miToolBarClick);
    method("miManagerClick", &TfrmBase::miManagerClick);
    method("MenuItem11Click", &TfrmBase::MenuItem11Click);
    method("mnSearchClick", &TfrmBase::mnSearchClick);
    method("DateFieldDBComboDlgExit", &TfrmBase::DateFieldDBComboDlgExit);
    method("vkSearchDialog1SelectField", &TfrmBase::vkSearchDialog1SelectField);
    method("vkSearchDialog1InitDialog", &TfrmBase::vkSearchDialog1InitDialog);
    method("vkSearchDialog1BeforeSearch", &TfrmBase::vkSearchDialog1BeforeSearch);
    method("vkSearchDialog1AfterSearch", &TfrmBase::vkSearchDialog1AfterSearch);
    method("miExitClick", &TfrmBase::miExitClick);
}
