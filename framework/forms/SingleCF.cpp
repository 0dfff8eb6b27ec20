/*
 * Builds and drives a window for maintaining one main record set, with entry pages for the current
 * record and a browse grid as the last page. The constructor makes the controls and menus and puts
 * this level's handlers around or in place of the base ones; InitContext and AfterInit then
 * connect the data module and the query form, and AfterShow opens the start record and starts the
 * mode asked for. The form's State decides which pages, buttons and menu items are enabled, and it
 * is kept apart from the dataset's own edit state. Query, saved conditions and the colour filter
 * all reach the data through OpenMain, with LastWhere as the filter's base. Changes to certain
 * source fields are hooked so that user-defined formulas recompute their target fields.
 */
#include "framework/forms/SingleCF.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/VktEdit.h"
#include "foundation/libLogs.h"
#include "foundation/libProps.h"
#include "framework/forms/OptionsCF.h"
#include "framework/forms/ShowStatusCF.h"
#include "framework/query/VkColorQBE.h"
#include "framework/query/VkQBE.h"
#include "framework/query/libColormanage.h"
#include "framework/host/Brokers.h"
#include "framework/host/HostInterface.h"
#include "framework/host/MT_Doc.h"
#include "framework/host/ServerInterface.h"
#include "platform/com/ComObj.h"
#include "platform/data/DB.h"
#include "platform/data/wwClient.h"
#include "platform/data/wwDatSrc.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ImgList.h"
#include "platform/graphics/ModuleImages.h"
#include "platform/ui/StdCtrls.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/WinUser.h"

#include <algorithm>
#include <vector>

// The save and cancel glyphs (ImageList1 images 10 and 11), then imgSingle's calculator and colour filter;
// 18 x 18, the magenta pixels transparent.
YR_MODULE_IMAGE(SINGLECF_SAVE, R"(
    18 18 5
    . FF00FF
    k 000000
    b 000080
    w FFFFFF
    s C0C0C0
    ..................
    .kkkkkkkkkkkkkkk..
    .kbbwwwwwwwwwbbk..
    .kbbwwwwwwwwwbbk..
    .kbbwwwwwwwwwbbk..
    .kbbwwwwwwwwwbbk..
    .kbbwwwwwwwwwbbk..
    .kbbbbbbbbbbbbbk..
    .kbbbbbbbbbbbbbk..
    .kbbbsssssssbbbk..
    .kbbbskksssbbbbk..
    .kbbbskksssbbbbk..
    .kbbbskksssbbbbk..
    .kbbbsssssssbbbk..
    ..kkkkkkkkkkkkkk..
    ..................
    ..................
    ..................
)");

YR_MODULE_IMAGE(SINGLECF_CANCEL, R"(
    18 18 3
    . FF00FF
    r C00000
    R FF4040
    ..................
    ..................
    ...rr........rr...
    ...rRr......rRr...
    ....rRr....rRr....
    .....rRr..rRr.....
    ......rRrrRr......
    .......rRRr.......
    .......rRRr.......
    ......rRrrRr......
    .....rRr..rRr.....
    ....rRr....rRr....
    ...rRr......rRr...
    ...rr........rr...
    ..................
    ..................
    ..................
    ..................
)");

// The sort arrows of the grid titles: ascending, then descending; 9 x 9, the magenta pixels transparent.
YR_MODULE_IMAGE(SINGLECF_SORTASC, R"(
    9 9 2
    . FF00FF
    k 404040
    .........
    .........
    ....k....
    ...kkk...
    ..kkkkk..
    .kkkkkkk.
    .........
    .........
    .........
)");

YR_MODULE_IMAGE(SINGLECF_SORTDESC, R"(
    9 9 2
    . FF00FF
    k 404040
    .........
    .........
    .kkkkkkk.
    ..kkkkk..
    ...kkk...
    ....k....
    .........
    .........
    .........
)");

YR_MODULE_IMAGE(SINGLECF_CALC, R"(
    18 18 5
    . FF00FF
    k 000000
    g 808080
    c C0FFC0
    w FFFFFF
    ..................
    ...kkkkkkkkkkkk...
    ...kggggggggggk...
    ...kgccccccccgk...
    ...kgccccccccgk...
    ...kggggggggggk...
    ...kgwwgwwgwwgk...
    ...kgwwgwwgwwgk...
    ...kggggggggggk...
    ...kgwwgwwgwwgk...
    ...kgwwgwwgwwgk...
    ...kggggggggggk...
    ...kgwwgwwgwwgk...
    ...kgwwgwwgwwgk...
    ...kggggggggggk...
    ...kkkkkkkkkkkk...
    ..................
    ..................
)");

YR_MODULE_IMAGE(SINGLECF_COLORFILTER, R"(
    18 18 5
    . FF00FF
    k 000000
    r FF0000
    y FFFF00
    b 0000FF
    ..................
    .kkkkkkkkkkkkkkkk.
    .krrrrryyyyybbbbk.
    ..krrrryyyyybbbk..
    ...krrryyyyybbk...
    ....krryyyyybk....
    .....kryyyyyk.....
    ......kyyyyk......
    .......kyyk.......
    .......kyyk.......
    .......kyyk.......
    .......kyyk.......
    .......kyyk.......
    .......kyykk......
    .......kyyyk......
    .......kkkkk......
    ..................
    ..................
)");

namespace {

// Binds the form's query form to the header: table, keys, select columns; no row limit but for SQL kind 0. The
// saved schemes are loaded with it when asked (the bind before the form shows leaves them to the bind at the show).
void BindQueryForm(TfrmSingle& Form, TdmSingle& Dm, bool WithSchemes = true)
{
    if (!Form.QBEForm)
        return;
    // The destructor switches SchemeListOnBind back on however the function is left, also when
    // InitMaster throws. A bind without schemes therefore affects that one bind only. A query form
    // of another class gives a null pointer here and is left as it is.
    struct TSchemesOnBind {
        TQBEForm* Form;
        ~TSchemesOnBind()
        {
            if (Form)
                Form->SchemeListOnBind = true;
        }
    } schemes{dynamic_cast<TQBEForm*>(Form.QBEForm)};
    if (schemes.Form)
        schemes.Form->SchemeListOnBind = WithSchemes;
    Form.QBEForm->InitMaster(Dm.cdsMain, Dm.MainTable, Dm.KeyFields, Dm.MasterColumns, Form.SQLType != 0);
}

constexpr Integer kDefaultButtonOK = 2;
constexpr Integer kGlyphSize = 18;
// The constructor's check on ImageList1 rests on this position, while BuildSingleMenus names
// images 10 and 11 as plain numbers. The three places have to change together.
constexpr Integer kSaveImage = 10;
constexpr Integer kPageRightBits = 15;   // rights bits 0..14 enable pages 0..14 for entry
constexpr Integer kPageRefusalBase = 15; // rights bit 15 + k refuses turning to page k (1..14)

bool IsSelectionColumn(const TField* Field)
{
    return Field && SameText(Field->FieldName(), TdmSingle::MultiSelectedName);
}

// This asks the dataset for its state, not the form. The two can differ: after Save has posted the
// record, the dataset is no longer editing while the form's State is still esInsert or esEdit.
bool Editing(const TDataSet* DataSet)
{
    return DataSet && DataSet->Active() && (DataSet->State() == dsEdit || DataSet->State() == dsInsert);
}

// The trimmed, non-empty items of a separated list.
std::vector<AnsiString> Split(const AnsiString& Text, char Separator)
{
    // Blank items vanish, so with ',' the text "A, ,B" gives "A" and "B", and the positions of
    // later items move up. Callers may use the items as names, but not as columns of fixed
    // position.
    std::vector<AnsiString> items;
    std::size_t start = 0;
    while (start <= Text.size()) {
        std::size_t end = Text.find(Separator, start);
        if (end == AnsiString::npos)
            end = Text.size();
        const AnsiString item = Trim(Text.substr(start, end - start));
        if (!item.empty())
            items.push_back(item);
        // When no separator is left, end is the text's size, so start becomes size + 1 and the
        // loop ends. The loop condition allows start == size, which is the case of a trailing
        // separator: it yields an empty item that is dropped.
        start = end + 1;
    }
    return items;
}

} // namespace

TfrmSingle::TfrmSingle(TComponent* owner) : TfrmBase(owner), m_pageEndControls(std::make_unique<TStringList>())
{
    SetName("frmSingle");
    SetWidth(733);
    SetHeight(447);
    // Panel 3 is not set here because FormResizeSingle reads its width. The 280 of panel 1 is only
    // a starting value, as the same method works it out again at a resize.
    Status->Panels()->Items(0)->SetWidth(45);
    Status->Panels()->Items(1)->SetWidth(280);
    Status->Panels()->Items(2)->SetWidth(65);
    Status->Panels()->Items(4)->SetWidth(50);
    btnReFresh->SetEnabled(false);
    btnPrint->OnClick = Method(this, &TfrmSingle::miPrintClick);
    // Save and cancel take images 10 and 11, right after the base level's ten.
    for (const char* name : {"SINGLECF_SAVE", "SINGLECF_CANCEL"}) {
        // With ten images present the count is 10 and then 11, so both glyphs are added and land
        // on 10 and 11. A list that already holds twelve or more images is left alone.
        if (ImageList1->Count() > kSaveImage + 1)
            break;
        TBitmap picture;
        picture.LoadFromResourceName(HInstance(), name);
        ImageList1->AddMasked(&picture, clFuchsia);
    }
    imgSingle = TImageList::Create(this);
    imgSingle->SetName("imgSingle");
    imgSingle->SetSize(kGlyphSize, kGlyphSize);
    // The order matters: AddToolImages takes the calculator as the first of these images and the
    // colour filter as the second.
    for (const char* name : {"SINGLECF_CALC", "SINGLECF_COLORFILTER"}) {
        TBitmap picture;
        picture.LoadFromResourceName(HInstance(), name);
        imgSingle->AddMasked(&picture, clFuchsia);
    }
    BuildSingleMenus();
    // BuildPages has to run before BuildUDFEditors, because the editors take tbsUDF as their
    // parent.
    BuildPages();
    BuildUDFEditors();
    // The handler already in place is kept before it is replaced, and FormCreateSingle calls it
    // afterwards. OnShow and OnResize below are treated the same way. Taking the copy after the
    // assignment would make the method call itself without end.
    m_inheritedCreate = OnCreate;
    OnCreate = Method(this, &TfrmSingle::FormCreateSingle);
    m_inheritedShow = OnShow;
    m_inheritedResize = OnResize;
    OnShow = Method(this, &TfrmSingle::FormShowSingle);
    OnResize = Method(this, &TfrmSingle::FormResizeSingle);
    // These three events are replaced without keeping the earlier handler. Their methods call the
    // base class handlers directly instead.
    OnClose = Method(this, &TfrmSingle::FormCloseSingle);
    OnKeyDown = Method(this, &TfrmSingle::FormKeyDownSingle);
    OnKeyPress = Method(this, &TfrmSingle::FormKeyPressSingle);
}

// The source fields belong to the data module, which outlives this level: they get their own handlers back.
TfrmSingle::~TfrmSingle()
{
    ReplaceUDFFormulas(nullptr);
}

// tbsBrowse has to stay the last page. StateChanged, EnablePages and GoToPage take the page at
// PageCount - 1 for the browse page and the ones before it for entry pages. Page 0 is the one that
// Add, Edit and a double click in the grid turn to.
void TfrmSingle::BuildPages()
{
    pnlHead = TPanel::Create(this);
    pnlHead->SetName("pnlHead");
    pnlHead->SetParent(this);
    pnlHead->SetAlign(alTop);
    pnlHead->SetHeight(16);
    pnlHead->SetVisible(false);
    pnlHead->Tag = 4000;

    pgHead = TExtPageControl::Create(this);
    pgHead->SetName("pgHead");
    pgHead->SetParent(this);
    pgHead->SetAlign(alClient);
    pgHead->OnChange = Method(this, &TfrmSingle::pgHeadChange);
    pgHead->OnChanging = Method(this, &TfrmSingle::pgHeadChanging);
    const std::pair<TTabSheet**, const char*> pages[] = {
        {&tbsHead1, "tbsHead1"}, {&tbsUDF, "tbsUDF"}, {&tbsBrowse, "tbsBrowse"}};
    const char* const captions[] = {"详细字段", "自定义信息", "信息浏览"};
    for (Integer i = 0; i < 3; ++i) {
        TTabSheet* sheet = TTabSheet::Create(this);
        sheet->SetName(pages[i].second);
        sheet->SetCaption(captions[i]);
        sheet->SetPageControl(pgHead);
        *pages[i].first = sheet;
    }
    tbsHead1->Tag = 3000;

    SortMapList = TImageList::Create(this);
    SortMapList->SetName("SortMapList");
    SortMapList->SetSize(9, 9);
    // gdHeadCalcTitleImage answers 0 for ascending and 1 for descending, which are the positions
    // given by this order.
    for (const char* name : {"SINGLECF_SORTASC", "SINGLECF_SORTDESC"}) {
        TBitmap picture;
        picture.LoadFromResourceName(HInstance(), name);
        SortMapList->AddMasked(&picture, clFuchsia);
    }

    gdHead = TFDBGrid::Create(this);
    gdHead->SetName("gdHead");
    gdHead->SetParent(tbsBrowse);
    gdHead->SetAlign(alClient);
    gdHead->SetColor(TColor(15532027));
    // The grid starts read-only, and gdHeadColEnter lifts this only while the cursor stands in the
    // selection column.
    gdHead->SetReadOnly(true);
    gdHead->SetTitleButtons(true);
    gdHead->SetTitleImageList(SortMapList);
    gdHead->OnTitleButtonClick = Method(this, &TfrmSingle::gdHeadTitleButtonClick);
    gdHead->OnDblClick = Method(this, &TfrmSingle::gdHeadDblClick);
    gdHead->OnKeyDown = Method(this, &TfrmSingle::gdHeadKeyDown);
    gdHead->OnColEnter = Method(this, &TfrmSingle::gdHeadColEnter);
    gdHead->OnCalcTitleAttributes = Method(this, &TfrmSingle::gdHeadCalcTitleAttributes);
    gdHead->OnCalcTitleImage = Method(this, &TfrmSingle::gdHeadCalcTitleImage);
    gdHead->OnCalcCellColors = Method(this, &TfrmSingle::gdHeadCalcCellColors);
    gdHead->OnMouseMove = Method(this, &TfrmSingle::gdHeadMouseMove);
    gdHead->OnMouseDown = Method(this, &TfrmSingle::gdHeadMouseDown);
    gdHead->OnKeyUp = Method(this, &TfrmSingle::gdHeadKeyUp);
    pgHead->SetActivePage(tbsHead1);
}

// The page of the user-defined fields holds their editors, invisible until the fields are labelled.
void TfrmSingle::BuildUDFEditors()
{
    // The 24 editors stand in two columns of twelve. For i = 13 the number is 52, the left edge 90
    // + 320 = 410 and the top 8 + 26 = 34. LabelUDFFields finds the editors by these names, so the
    // names must match the fields, as edUDF52 matches UDF52.
    for (Integer i = 0; i < 24; ++i) {
        const Integer number = i < 12 ? i + 1 : i + 39; // 01..12, then 51..62
        auto* edit = TVkBtnDBEdit::Create(this);
        edit->SetName(Format("edUDF%.2d", {number}));
        edit->SetParent(tbsUDF);
        edit->SetBounds(90 + (i / 12) * 320, 8 + (i % 12) * 26, 200, 21);
        edit->SetCaption("自定义项" + IntToStr(i + 1));
        edit->SetVisible(false);
        edUDF[i] = edit;
    }
    // Only numbers 01 to 12 get a combo box beside the editor. LabelUDFFields looks them up as
    // "cbo" plus the field name, links them to the data and moves them out of view.
    for (Integer i = 0; i < 12; ++i) {
        auto* combo = TVkDBComboBox::Create(this);
        combo->SetName(Format("cboUDF%.2d", {i + 1}));
        combo->SetParent(tbsUDF);
        combo->SetBounds(730, 8 + i * 26, 200, 21);
        combo->SetStyle(csDropDownList);
        combo->SetCaption("自定义项" + IntToStr(i + 1));
        combo->SetVisible(false);
        cboUDF[i] = combo;
    }
}

// imgSingle's images go after whatever the levels put into ImageList1; the two buttons follow btnCancel.
void TfrmSingle::AddToolImages()
{
    // The count is taken before the images are added, so it is the index of the first new one.
    // With 12 images present the calculator becomes image 12 and the colour filter image 13.
    const Integer first = ImageList1->Count();
    ImageList1->AddImages(imgSingle);
    auto button = [this](const char* name, Integer image, TToolButton* after, void (TfrmSingle::*handler)(TObject*)) {
        auto* result = TToolButton::Create(this);
        result->SetName(name);
        result->SetParent(ToolBar1);
        result->SetImageIndex(image);
        result->SetEnabled(true);
        result->SetVisible(true);
        // Each button is placed at the right edge of the one passed in. ColorFilterButton must
        // therefore exist before CalculatorButton is made.
        result->SetLeft(after->Left() + after->Width());
        result->OnClick = Method(this, handler);
        return result;
    };
    ColorFilterButton = button("ColorFilterButton", first + 1, btnCancel, &TfrmSingle::btnColorQueryClick);
    ColorFilterButton->SetStyle(tbsDropDown);
    ColorFilterButton->SetDropdownMenu(pmColorCondition);
    CalculatorButton = button("CalculatorButton", first, ColorFilterButton, &TfrmSingle::btnCalcClick);
    // Side by side in their order on the bar, without gaps.
    ToolBar1->Relayout();
}

void TfrmSingle::FormCreateSingle(TObject* Sender)
{
    // The two buttons are made before the kept handler runs, so that handler already finds them.
    // Until this event has come they are null, which is why other methods test them before use.
    AddToolImages();
    if (m_inheritedCreate)
        m_inheritedCreate(Sender);
}

void TfrmSingle::BuildSingleMenus()
{
    auto item = [this](TMenuItem* parent, const char* name, const char* caption, Word key,
                       void (TfrmSingle::*handler)(TObject*)) {
        return NewMenuItem(parent, name, caption, key, HandlerOf(this, handler));
    };
    auto button = [this](const char* name, const char* hint, Integer image, void (TfrmSingle::*handler)(TObject*)) {
        TToolButton* result = NewToolButton(name, hint, image, HandlerOf(this, handler));
        result->Tag = 4000;
        return result;
    };
    // Images 10 and 11 are the save and cancel glyphs that the constructor added, so the
    // constructor has to fill ImageList1 before these buttons can show them.
    btnOK = button("btnOK", "保存", 10, &TfrmSingle::miOKClick);
    btnCancel = button("btnCancel", "取消", 11, &TfrmSingle::miCancelClick);

    TMenuItem* root = MainMenu1->Items();
    MenuItem1 = item(root, "MenuItem1", "打印(&P)", scNone, nullptr);
    MenuItem1->SetGroupIndex(11);
    miPreview = item(MenuItem1, "miPreview", "预览(&B)", scNone, &TfrmSingle::miPreviewClick);
    miPrint = item(MenuItem1, "miPrint", "打印(&T)", scNone, &TfrmSingle::miPrintClick);
    MenuItem1->OnClick = Method(this, &TfrmSingle::MenuItem1Click);
    // The format items are made when the menus open (BuildFormatMenu).
    miVoucherFormats = item(MenuItem1, "miVoucherFormats", "凭证格式", scNone, nullptr);
    // Ctrl+P is taken by miPrior here, so the print item has no shortcut of its own and must not
    // be given this one.
    miPrior->SetShortCut(ShortCut('P', {ssCtrl}));
    miNext->SetShortCut(ShortCut('N', {ssCtrl}));
    miOK = item(MenuItem11, "miOK", "确定", ShortCut(VK_F12, {}), &TfrmSingle::miOKClick);
    miCancel = item(MenuItem11, "miCancel", "取消", scNone, &TfrmSingle::miCancelClick);
    miExport = item(MenuItem11, "miExport", "汇出(&E)", scNone, nullptr);
    miTable2Excel = item(miExport, "miTable2Excel", "资料转Excel(含格式)", ShortCut(VK_F1, {ssCtrl}),
                         &TfrmSingle::miTable2ExcelClick);
    miTable2Excel2 = item(miExport, "miTable2Excel2", "资料转Excel(不含格式)", ShortCut(VK_F2, {ssCtrl}),
                          &TfrmSingle::miTable2Excel2Click);
    P1 = item(MenuItem11, "P1", "整批处理(&P)", scNone, &TfrmSingle::P1Click);
    miBBPrint = item(P1, "miBBPrint", "整批打印", scNone, &TfrmSingle::miBBPrintClick);
    item(P1, "mmm", "-", scNone, nullptr);
    miBBSelectAll = item(P1, "miBBSelectAll", "全选", scNone, &TfrmSingle::miBBSelectAllClick);
    miBBUnSelectAll = item(P1, "miBBUnSelectAll", "全不选", scNone, &TfrmSingle::miBBUnSelectAllClick);
    miTools = item(MenuItem11, "miTools", "工具(&T)", scNone, nullptr);
    miCacl = item(miTools, "miCacl", "计算器", scNone, &TfrmSingle::miCaclClick);
    miOptions = item(miTools, "miOptions", "选项(&O)", scNone, &TfrmSingle::miOptionsClick);

    auto popup = [this](const char* name) { return NewPopupMenu(name); };
    popOpenTebrol = popup("popOpenTebrol");
    popOpenTebrol->Tag = 4000;
    item(popOpenTebrol->Items(), "miOpenTebrol", "F2 查询窗口", scNone, nullptr);
    item(popOpenTebrol->Items(), "miOpenF3Window", "F3 查询窗口", scNone, nullptr);
    item(popOpenTebrol->Items(), "miOpenF4Window", "F4 查询窗口", scNone, nullptr);
    // This menu and pmColorCondition are left empty here. BuildConditionMenu and BuildColorMenu
    // fill them later and empty them again on each rebuild.
    mnCondition = popup("mnCondition");
    mnCondition->Tag = 4000;
    popPrint = popup("popPrint");
    popPrint->OnPopup = Method(this, &TfrmSingle::popPrintPopup);
    miDirectPrint = item(popPrint->Items(), "miDirectPrint", "直接打印", scNone, &TfrmSingle::miPrintClick);
    miPriewPrint = item(popPrint->Items(), "miPriewPrint", "打印预览", scNone, &TfrmSingle::miPreviewClick);
    item(popPrint->Items(), "miBreak", "-", scNone, nullptr);
    miVoucherFormatsPrint = item(popPrint->Items(), "miVoucherFormatsPrint", "凭证格式", scNone, nullptr);
    pmMultiSelect = popup("pmMultiSelect");
    item(pmMultiSelect->Items(), "miSelectAll", "全选", scNone, nullptr);
    item(pmMultiSelect->Items(), "miUnSelectAll", "全不选", scNone, nullptr);
    pmColorCondition = popup("pmColorCondition");
    pmColorCondition->Tag = 4000;
}

// A hidden form takes no focus: the control is focused only when it can be.
void TfrmSingle::TryFocus(TWinControl* Control)
{
    if (Control && Visible() && Control->CanFocus())
        Control->SetFocus();
}

TdmSingle* TfrmSingle::SingleModule() const
{
    // The result is null when the data module is absent or is not a TdmSingle. Callers test it on
    // each use, except GoToPage and RunQuery, which rely on their own callers having done so.
    return dynamic_cast<TdmSingle*>(DataModule);
}

TwwDBGrid* TfrmSingle::HeadGrid() const
{
    return gdHead;
}

// ---- Set-up ----

void TfrmSingle::InitDefaults()
{
    // The base defaults come first so that the two values below overrule them. With
    // AttachmentsEnabled off, Delete does not touch attachments unless something switches it on
    // later.
    TfrmBase::InitDefaults();
    AttachmentsEnabled = false;
    m_sortEnabled = true;
}

void TfrmSingle::InitContext()
{
    if (TdmBase* dm = BaseModule())
        gdHead->SetDataSource(dm->dsMain);
    TfrmBase::InitContext();
    pgHead->SetActivePageIndex(0);
    // The list is emptied first, so running this again does not leave names from an earlier pass.
    // FormKeyPressSingle uses it to turn the page when Enter is pressed in a page's last control,
    // and LastControl to save.
    m_pageEndControls->Clear();
    GetPagesLastControls(pgHead, m_pageEndControls.get(), LastControl);
    if (SingleModule()) {
        // The new formulas are hooked while the former set is still held in m_udfFormulas, because
        // the argument is worked out before ReplaceUDFFormulas runs. HookUDFFormulas needs that
        // former set to find the handlers the fields had before they were hooked.
        ReplaceUDFFormulas(HookUDFFormulas(Brokers->ProgramID, "Z01"));
        LabelUDFFields();
    }
}

void TfrmSingle::AfterInit()
{
    TfrmBase::AfterInit();
    TdmSingle* dm = SingleModule();
    if (dm)
        CollectComboFields();
    // A query form that is already set is kept; one is made only when there is none. Its
    // OnSchemesChanged rebuilds the drop-down of the query button whenever the saved schemes
    // change.
    if (dm && !QBEForm) {
        auto* qbe = TQBEForm::Create(this);
        qbe->OnSchemesChanged = [this](TObject*) { BuildConditionMenu(); };
        SetQBEForm(qbe, true);
    }
    if (dm)
        BindQueryForm(*this, *dm, false);
    // The tab of the user-defined page starts hidden. GoToPage takes notice of this: going back
    // from page 0 during entry passes over pages whose tab is not visible.
    tbsUDF->SetTabVisible(false);
    if (dm)
        dm->ApplyLocalCurrencyFormats();
    m_isColorManage = ReadInputSetting("InputSettings003", "IsColorManage", false);
    FastInputEnabled = ReadInputSetting("InputSettings004", "FastInputEnabled", true);
}

void TfrmSingle::LoadRequiredFields()
{
    TfrmBase::LoadRequiredFields();
    ApplyGridFormat(gdHead);
}

void TfrmSingle::AfterShow()
{
    TfrmBase::AfterShow();
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    // StartKey is cleared further down, before the open mode is handled, but ImportXML at the end
    // still needs the text. In mode 11 the text is not a condition, so the open below is passed
    // over.
    const AnsiString startKey = StartKey;
    if (!startKey.empty() && OpenMode != 11) {
        // FormShowSingle clears this flag when it starts and reads it near its end to decide
        // whether the colour record has to be brought in line.
        StartKeyOpened = true;
        try {
            OpenMain(dm->cdsMain, startKey, "");
        } catch (const Exception& e) {
            // The failure is logged and then passed on, so nothing below runs: no query binding,
            // no start mode and no cleared StartKey.
            WriteAlertLog("Class BaseCF-476", e.Message(), "D");
            throw;
        }
    }
    // This is the second binding; the one in AfterInit left out the saved schemes.
    // BuildConditionMenu can then use this load without asking the server again.
    BindQueryForm(*this, *dm);
    AfterFirstOpen();
    StartKey.clear();
    // Mode 1 starts a new record, 3 edits the opened one, 5 prints it without preview, and 7 and 8
    // add or edit with the values handed over by the host. Any other mode stays with what has been
    // opened.
    switch (OpenMode) {
    case 1: Add(true); break;
    case 3: Edit(); break;
    case 5:
        PreviewMode = false;
        Print();
        break;
    case 7: AddWithValues(HostValues); break;
    case 8: EditWithValues(HostValues); break;
    default: break;
    }
    if (OpenMode != 10)
        SetUDFHints();
    if (OpenMode == 11)
        ImportXML(startKey);
}

void TfrmSingle::FormCloseSingle(TObject* Sender, TCloseAction& Action)
{
    // The base handler runs first and may set Action, which is then replaced: caFree makes the
    // form release itself after closing, so nobody may keep using its pointer. CloseResult is 1
    // for the two modes that work with host values and 2 for the others.
    TfrmBase::FormClose(Sender, Action);
    Action = caFree;
    CloseResult = OpenMode == 7 || OpenMode == 8 ? 1 : 2;
}

void TfrmSingle::FormShowSingle(TObject* Sender)
{
    StartKeyOpened = false;
    // Colours are set up before the button is shown or hidden, because the test below asks for
    // ColorQBEForm and SetUpColors is what creates it.
    if (m_isColorManage)
        SetUpColors();
    // The colour filter needs colour management, the query command and its dialog.
    if (ColorFilterButton) {
        ColorFilterButton->SetVisible(m_isColorManage && btnQuery->Visible() && ColorQBEForm);
        ToolBar1->Relayout();
    }
    if (m_inheritedShow)
        m_inheritedShow(Sender);
    // The inherited show has to come first, since the menu can then read the schemes loaded by it
    // instead of asking the server once more.
    BuildConditionMenu();
    if (m_colorComponents)
        m_colorComponents->SaveColors();
    if (TdmSingle* dm = SingleModule(); dm && StartKeyOpened)
        dm->SyncColorRecord();
    if (ColorFilterButton && CalculatorButton) {
        ColorFilterButton->SetHint(VarToStr(ConvertForUI("颜色筛选")));
        CalculatorButton->SetHint(VarToStr(ConvertForUI("计算器")));
    }
    // Close does not leave the method; LoadLinkFields still runs after it.
    if (ImportDone)
        Close();
    LoadLinkFields();
}

void TfrmSingle::FormResizeSingle(TObject* Sender)
{
    if (m_inheritedResize)
        m_inheritedResize(Sender);
    // The key panel takes what the others leave; the record panel (50 wide) may have grown to fit its count.
    if (!Status || Status->Panels()->Count() <= 3)
        return;
    // With the form 733 wide and the record panel at 50, the key panel gets 733 - 240 - 50 = 443.
    // In a very narrow form the sum turns negative and max holds the width at 0.
    const Integer countWidth = Status->Panels()->Items(3)->Width();
    Status->Panels()->Items(1)->SetWidth(std::max<Integer>(0, Width() - 240 - countWidth));
}

// ---- Commands ----

bool TfrmSingle::Add(bool ResetDefaults)
{
    TdmSingle* dm = SingleModule();
    if (!dm)
        return false;
    // A reset drops the values kept from the last record. Save passes false when it goes straight
    // on to the next new record, so that those values survive.
    if (ResetDefaults)
        dm->ClearKeptValues();
    // The first page is shown before the record is started, because AddFocusControl can take the
    // focus only when it is on a visible page.
    pgHead->SetActivePageIndex(0);
    const bool added = TfrmBase::Add(ResetDefaults);
    if (added)
        TryFocus(AddFocusControl);
    return added;
}

bool TfrmSingle::Edit()
{
    if (!SingleModule())
        return false;
    // The browse page is always left for editing. The other pages are left only when the user has
    // chosen to start on page one, so without that choice editing goes on where the user is.
    if (IsFocusPageOne || pgHead->ActivePage() == tbsBrowse)
        pgHead->SetActivePageIndex(0);
    if (m_isColorManage)
        RestoreColors();
    const bool edited = TfrmBase::Edit();
    if (edited)
        TryFocus(EditFocusControl);
    return edited;
}

void TfrmSingle::AddWithValues(const Variant& Values)
{
    // This flag makes Save close the window after a successful save instead of returning to
    // browsing. The values are handed to the module before Add starts the record.
    OpenedWithValues = true;
    if (TdmSingle* dm = SingleModule())
        dm->DefaultValues = Values;
    Add(true);
}

// The host's values are written into the record being edited; storing them alone would let the dialog close
// as a success with nothing changed.
void TfrmSingle::EditWithValues(const Variant& Values)
{
    OpenedWithValues = true;
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    dm->DefaultValues = Values;
    // Edit can be refused, and the dataset can still be out of edit state. The values are written
    // only when the record is really open for editing.
    if (Edit() && Editing(dm->cdsMain))
        dm->ApplyDefaultValues();
}

bool TfrmSingle::Delete(bool Ask)
{
    // The key is read before the delete. Afterwards the dataset no longer stands on the deleted
    // record, and its attachments could not be found by key.
    AnsiString keyText;
    KeyValues("||", keyText);
    // The base level answers true only for a delete the server applied without errors.
    if (!TfrmBase::Delete(Ask))
        return false;
    if (AttachmentsEnabled && !keyText.empty())
        RemoveAttachments(keyText);
    if (TdmBase* dm = BaseModule())
        RecordChanged(dm->cdsMain);
    return true;
}

bool TfrmSingle::Save()
{
    bool result = false;
    // The destructor sets SaveFailed on every way out, including an exception from Post. It holds
    // a reference to result, which must therefore be declared before it and be set to true only
    // after the server has accepted the data.
    struct SaveFlag {
        TfrmSingle* Form;
        bool& Result;
        ~SaveFlag() { Form->SaveFailed = !Result; }
    } flag{this, result};
    TdmSingle* dm = SingleModule();
    if (!dm)
        return false;
    TwwClientDataSet* cds = dm->cdsMain;
    // Pending input has to be posted first, as ApplyDataSet works on the dataset's stored changes.
    // Post ends the dataset's insert state, so the next step asks the form's State whether the
    // record is new.
    if (Editing(cds))
        cds->Post();
    if (State == esInsert)
        dm->UpdateDetailKeys();
    if (dm->ApplyDataSet(cds)) {
        result = true;
        // There are three ways on after success. A window opened with host values closes,
        // continuous entry starts the next record with the kept values, and otherwise the form
        // returns to browsing.
        if (OpenedWithValues) {
            SetState(esBrowse);
            Close();
        } else if (IsKeepOnAdd && State == esInsert) {
            Add(false);
        } else {
            SetState(esBrowse);
        }
        return true;
    }
    Brokers->ShowMsg("E", "000008", {}, 936, true, kDefaultButtonOK);
    // After a refusal the record goes back into edit, so the user can correct it and save again.
    // The form's State has not changed, so it still fits. A closed dataset or one already in edit
    // is left alone.
    if (cds->Active() && !Editing(cds))
        cds->Edit();
    return false;
}

bool TfrmSingle::Cancel(bool Ask)
{
    const bool cancelled = TfrmBase::Cancel(Ask);
    // The condition "1=1" holds for every row. As ApplyColorFilter builds on LastWhere, a colour
    // filter chosen after a cancel is no longer narrowed by the earlier query.
    if (cancelled)
        LastWhere = "1=1";
    if (TdmSingle* dm = SingleModule())
        dm->SyncColorRecord();
    return cancelled;
}

bool TfrmSingle::CheckRequired(TDataSet* DataSet)
{
    TdmSingle* dm = SingleModule();
    // Key fields are checked ahead of the configured required fields, whether or not they are
    // listed there. The list has the form "dataset:field,field", so the keys "A,B" of cdsMain give
    // "cdsMain:A,B".
    if (dm && DataSet == dm->cdsMain && Editing(DataSet) && !dm->KeyFields.empty()) {
        if (!CheckRequiredList(DataSet, DataSet->Name() + ":" + dm->KeyFields))
            return false;
    }
    return TfrmBase::CheckRequired(DataSet);
}

bool TfrmSingle::OpenMain(TCustomClientDataSet* DataSet, const AnsiString& Where, const AnsiString& Order)
{
    const bool opened = TfrmBase::OpenMain(DataSet, Where, Order);
    TdmSingle* dm = SingleModule();
    // The index the open left on the main dataset is kept as the default order. An empty index
    // does not overwrite the default held so far.
    if (dm && DataSet == dm->cdsMain && !dm->cdsMain->IndexFieldNames().empty())
        dm->DefaultIndexFields = dm->cdsMain->IndexFieldNames();
    return opened;
}

// ---- Query ----

Integer TfrmSingle::QueryRowLimit()
{
    // Surrounding blanks are ignored, so " 500 " gives 500, while "-1", "abc" and an empty text
    // all give 0.
    Integer rows = 0;
    // A missing or malformed setting means no limit rather than a query that cannot start.
    if (!TryStrToInt(Trim(Brokers->GetSysInfoValue("SYS151")), rows) || rows < 0)
        return 0;
    return rows;
}

bool TfrmSingle::Query()
{
    TdmSingle* dm = SingleModule();
    if (!dm)
        return false;
    // The query window comes with the data module (AfterInit).
    if (!QBEForm)
        return false;
    const Integer rowLimit = QueryRowLimit();
    // The limit is given to the query form before it runs and read back from it afterwards, so a
    // number changed there is the one that counts.
    QBEForm->SetTopRows(rowLimit);
    AnsiString condition;
    AnsiString order;
    // When the query form is left without a condition, nothing is opened and the records stay as
    // they are. The browse page is shown all the same, and the method returns true: the result
    // says that a query could be offered, not that records were found.
    if (QBEForm->Execute(condition, order)) {
        AnsiString where;
        AdjustWhere(condition, where);
        RunQuery(where, order, QBEForm->GetTopRows());
    }
    ShowBrowsePage();
    return true;
}

// Only for SQL kind 0 does the server take the row limit of the query itself.
bool TfrmSingle::RunQuery(const AnsiString& Where, const AnsiString& Order, Integer RowLimit)
{
    TdmSingle* dm = SingleModule();
    TCursor saved = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
    bool opened = false;
    try {
        // The limit must reach the server before OpenMain, since it applies to the open that
        // follows. A server that is not a dispatch object is passed over.
        if (SQLType == 0) {
            const Variant server = ServerObject();
            if (server.Type() == varDispatch)
                OleCall(server, ServerMember::SetTopRow, {Variant(RowLimit)});
        }
        opened = OpenMain(dm->cdsMain, Where, Order);
        // The form goes to browsing even when OpenMain returns false without throwing. Only an
        // exception leaves State as it was, and then the user sees a message and the caller gets
        // false.
        SetState(esBrowse);
    } catch (const Exception& e) {
        Screen->SetCursor(saved);
        MessageDlg(VarToStr(ConvertForUI(e.Message())), mtError, {mbOK}, 0);
        Brokers->ShowMsg("W", "000001", {""}, 936, false, kDefaultButtonOK);
        return false;
    }
    Screen->SetCursor(saved);
    return opened;
}

void TfrmSingle::ShowBrowsePage()
{
    // The page is brought to the front first, because TryFocus does nothing for a control that
    // cannot take the focus.
    pgHead->SetActivePage(tbsBrowse);
    TryFocus(gdHead);
}

// ---- Saved conditions ----

void TfrmSingle::BuildConditionMenu()
{
    // The item names start at mnu0 on each rebuild, so the former items have to go before new ones
    // are made.
    mnCondition->Items()->Clear();
    // The query form has just loaded the schemes (at the show, after a change): the menu reads that load.
    auto* qbe = dynamic_cast<TQBEForm*>(QBEForm);
    // TakeFreshSchemes tells whether the query form has a load that nobody has used yet. If so the
    // server is not asked; if not, or when the query form is of another class, the schemes are
    // loaded again.
    const std::vector<AnsiString> names = LoadSavedConditionNames(!(qbe && qbe->TakeFreshSchemes()));
    // Without saved conditions the query button is a plain one with no arrow and no menu.
    btnQuery->SetStyle(names.empty() ? tbsButton : tbsDropDown);
    btnQuery->SetDropdownMenu(names.empty() ? nullptr : mnCondition);
    for (Integer i = 0; i < Integer(names.size()); ++i) {
        auto* item = TMenuItem::Create(this);
        item->SetName("mnu" + IntToStr(i));
        // The caption is the key by which SavedConditionClick finds the scheme again. Anything
        // added to it would make that search fail.
        item->SetCaption(VarToStr(ConvertForDB(names[i])));
        item->OnClick = Method(this, &TfrmSingle::SavedConditionClick);
        mnCondition->Items()->Add(item);
    }
}

std::vector<AnsiString> TfrmSingle::LoadSavedConditionNames(bool AskServer)
{
    TdmSingle* dm = SingleModule();
    const Variant server = ServerObject();
    if (!dm || server.Type() != varDispatch)
        return {};
    TClientDataSet* schemes = dm->cdsSaveCondition;
    std::vector<AnsiString> names;
    try {
        // A closed dataset is loaded even if the caller did not ask for it, as there would be
        // nothing to read. LoadTable must come before the reopening, which then brings the rows
        // for this user and program.
        if (AskServer || !schemes->Active()) {
            OleCall(server, ServerMember::LoadTable, {VarArrayOf({Brokers->UserID, Brokers->ProgramID})});
            schemes->Close();
            schemes->Open();
        }
        for (schemes->First(); !schemes->Eof(); schemes->Next())
            names.push_back(schemes->FieldByName("NCONDITION")->AsString());
    } catch (const Exception& e) {
        // The saved schemes are a shortcut: the form works on without them.
        WriteAlertLog("SingleCF-BuildConditionMenu", e.Message(), "D");
        // An error part-way drops the names already read, so the menu shows either the whole list
        // or none.
        return {};
    }
    return names;
}

void TfrmSingle::SavedConditionClick(TObject* Sender)
{
    const auto* item = dynamic_cast<TMenuItem*>(Sender);
    TdmSingle* dm = SingleModule();
    if (!item || !dm)
        return;
    // The caption is turned back into the stored name, and the search then needs name, user and
    // program to match together. The same scheme name saved by another user or in another program
    // is not taken.
    const AnsiString name = VarToStr(ConvertFromUI(item->Caption()));
    TClientDataSet* schemes = dm->cdsSaveCondition;
    // A scheme deleted since the menu was built does nothing.
    if (!schemes->Active() ||
        !schemes->Locate("NCONDITION;CREATOR;PROGRAMME", VarArrayOf({name, Brokers->UserID, Brokers->ProgramID}),
                         {}))
        return;
    if (!QBEForm)
        return;
    // The scheme is loaded into the query form without showing it, and the condition is built from
    // there. A scheme that cannot be loaded runs no query, but the browse page is still shown.
    if (QBEForm->LoadScheme(schemes->FieldByName("ActivePage")->AsInteger(),
                            schemes->FieldByName("VCONDITION")->AsString())) {
        AnsiString condition;
        AnsiString order;
        QBEForm->BuildCondition(condition, order);
        RunQuery(condition, order, QBEForm->GetTopRows());
    }
    ShowBrowsePage();
}

// ---- State, pages and the tool bar ----

void TfrmSingle::EnableButtonsIn(TWinControl* Parent, bool Enabled)
{
    // Only direct children are looked at, so a button inside a nested panel is not changed. A null
    // parent ends the loop before its first pass.
    for (Integer i = 0; Parent && i < Parent->ControlCount(); ++i) {
        TControl* control = Parent->Controls(i);
        if (dynamic_cast<TBitBtn*>(control) || dynamic_cast<TSpeedButton*>(control))
            control->SetEnabled(Enabled);
    }
}

void TfrmSingle::StateChanged(Integer Code)
{
    // Code 1 is the state without entry; for every other code the buttons on the entry pages are
    // enabled. Code 2 is the one that locks the key fields, so that the key of an existing record
    // cannot be changed.
    const bool editing = Code != 1;
    // The bound i + 1 < PageCount leaves out the browse page, whose buttons do not depend on
    // entry.
    for (Integer i = 0; i + 1 < pgHead->PageCount(); ++i)
        EnableButtonsIn(pgHead->Pages(i), editing);
    EnableButtonsIn(pnlHead, editing);
    TdmSingle* dm = SingleModule();
    if (dm && !dm->KeyFields.empty())
        SetFieldControlsEnabled(this, dm->KeyFields, ",", Code != 2);
    EnablePages(editing);
    TfrmBase::StateChanged(Code);
}

void TfrmSingle::EnablePages(bool Editing)
{
    // With three pages last is 2: rights bits 0 and 1 decide about pages 0 and 1 during entry, and
    // page 2, the browse page, is enabled only outside entry. Entry pages beyond the fifteenth
    // have no bit and are not touched.
    const Integer last = pgHead->PageCount() - 1;
    for (Integer i = 0; i < kPageRightBits && i < last; ++i)
        pgHead->Pages(i)->SetEnabled(HasRight(i) && Editing);
    if (last >= 0)
        pgHead->Pages(last)->SetEnabled(!Editing);
    pnlHead->SetEnabled(HasRight(0) && Editing);
}

void TfrmSingle::pgHeadChanging(TObject*, bool&)
{
    // The page being left is only remembered here and the change is not refused. pgHeadChange
    // decides afterwards and goes back to this page if needed.
    PreviousPage = pgHead->ActivePage();
}

void TfrmSingle::pgHeadChange(TObject*)
{
    if (!SingleModule())
        return;
    const Integer index = pgHead->ActivePageIndex();
    // Two cases lead back: turning to the browse page during entry when IsFocusPageOne is set, and
    // a page whose refusal bit is set. For page 3 that is bit 15 + 3 = 18. Page 0 has no refusal
    // bit, so there is always a page to stay on.
    const bool backToPrevious =
        (State != esBrowse && IsFocusPageOne && pgHead->ActivePage() == tbsBrowse) ||
        (index >= 1 && index <= 14 && HasRight(kPageRefusalBase + index));
    if (backToPrevious && PreviousPage)
        pgHead->SetActivePage(PreviousPage);
}

void TfrmSingle::RefreshToolbar()
{
    TfrmBase::RefreshToolbar();
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    const TwwClientDataSet* cds = dm->cdsMain;
    // A dataset is empty when it stands at its beginning and its end at once.
    const bool records = cds->Active() && !(cds->Bof() && cds->Eof());
    // The base level has already set btnPrint, and this line can only narrow that. It must
    // therefore run after the base call, and before the menu items and RefreshBatchMenu, which
    // copy the button's result.
    btnPrint->SetEnabled(btnPrint->Enabled() && !PrintProgramID.empty() && State == esBrowse && records &&
                         PrintRight && MaskAllows(MaskBit::Print));
    for (TMenuItem* item : {miPrint, miPreview, miVoucherFormats})
        item->SetEnabled(btnPrint->Enabled());
    const bool editing = State == esEdit || State == esInsert;
    for (TToolButton* button : {btnOK, btnCancel})
        button->SetEnabled(editing);
    for (TMenuItem* item : {miOK, miCancel})
        item->SetEnabled(editing);
    // Export asks the dataset itself for its state, whereas the save and cancel commands above
    // follow the form's State.
    const bool exportable = records && !Editing(cds) && PrintRight;
    miTable2Excel->SetEnabled(exportable);
    miTable2Excel2->SetEnabled(exportable);
    RefreshBatchMenu();
    tbsBrowse->SetTabVisible(State == esBrowse);
    if (ColorFilterButton)
        ColorFilterButton->SetEnabled(btnQuery->Enabled() && btnQuery->Visible());
}

void TfrmSingle::RefreshBatchMenu()
{
    // Each item depends on the one before it: selecting needs batch printing, which needs the
    // print button. The order of the lines has to stay. The method runs from RefreshToolbar and
    // again when the batch menu opens, so it must not change anything but these switches.
    miBBPrint->SetEnabled(miDirectPrint->Enabled() && btnPrint->Enabled() && !PrintProgramID.empty());
    miBBSelectAll->SetEnabled(State == esBrowse && miBBPrint->Enabled());
    miBBUnSelectAll->SetEnabled(miBBSelectAll->Enabled());
    // The selection column appears only while selecting is possible, so no tick marks are offered
    // during entry.
    if (TdmSingle* dm = SingleModule())
        dm->SetMultiSelectVisible(miBBSelectAll->Enabled());
}

void TfrmSingle::PaintFieldColors()
{
    TfrmBase::PaintFieldColors();
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    // RequiredFields holds groups like "cdsMain:A,B;cdsOther:C". Only the group of the main
    // dataset is coloured here, and a group without a colon is passed over.
    for (const AnsiString& group : Split(RequiredFields, ';')) {
        const auto colon = group.find(':');
        if (colon != AnsiString::npos && Trim(group.substr(0, colon)) == dm->cdsMain->Name())
            SetFieldControlsColor(this, group.substr(colon + 1), ",", RequiredFieldColor);
    }
    // Keys are coloured after the required fields, so a field that is both ends up in the key
    // colour.
    if (!dm->KeyFields.empty())
        SetFieldControlsColor(this, dm->KeyFields, ",", KeyFieldColor);
    FitGridColumns(gdHead);
}

// ---- Keyboard ----


void TfrmSingle::GoToPage(bool Forward)
{
    // During entry the pages form a ring that leaves out the browse page; outside entry the browse
    // page takes part. The module is used without a test here, because both key handlers have made
    // sure of it.
    TdmSingle* dm = SingleModule();
    const Integer count = pgHead->PageCount();
    const Integer browse = count - 1;
    Integer index = pgHead->ActivePageIndex();
    const bool editing = Editing(dm->cdsMain);
    // Going back from page 0 leads to the last visible entry page. With pages 0, 1 and browse, and
    // page 1 hidden, the loop passes over 1 and ends on 0, so the user stays where he is.
    if (!Forward && editing && index == 0) {
        for (Integer i = browse - 1; i >= 0; --i) {
            if (pgHead->Pages(i)->TabVisible()) {
                pgHead->SetActivePageIndex(i);
                return;
            }
        }
        return;
    }
    if (Forward && editing) {
        // FindNextPage may give nothing, give the browse page, or wrap to an earlier one. Each of
        // these means that the last entry page has been passed, and the ring starts again at page
        // 0.
        TTabSheet* next = pgHead->FindNextPage(pgHead->ActivePage(), true, true);
        if (!next || next == tbsBrowse || next->PageIndex() <= index) {
            pgHead->SetActivePageIndex(0);
            return;
        }
    }
    pgHead->SelectNextPage(Forward, true);
}

void TfrmSingle::FormKeyDownSingle(TObject* Sender, Word& Key, TShiftState Shift)
{
    if (!SingleModule())
        return;
    const bool ctrl = Shift.Contains(ssCtrl);
    // Ctrl+Shift+Tab and Ctrl+PageUp go back, Ctrl+Tab and Ctrl+PageDown go forward. The key is
    // then set to 0, so the base handler called at the end no longer sees it.
    const bool backward = ctrl && ((Key == VK_TAB && Shift.Contains(ssShift)) || Key == VK_PRIOR);
    const bool forward = ctrl && ((Key == VK_TAB && !Shift.Contains(ssShift)) || Key == VK_NEXT);
    if (backward || forward) {
        GoToPage(forward);
        Key = 0;
    } else if (Key == VK_RETURN && pgHead->ActivePage() == tbsBrowse &&
               dynamic_cast<TwwDBGrid*>(ActiveControl())) {
        pgHead->SetActivePageIndex(0);
        // The page was set by code, so the change handler is called by hand to apply the same page
        // rules as after a click on a tab.
        pgHeadChange(pgHead);
        Key = 0;
    }
    TfrmBase::FormKeyDown(Sender, Key, Shift);
}

// Dates, texts and all types not listed count as not numeric. This decides where '+', '*' and '/'
// start a calculation instead of being typed, so a text field must not be let in.
static bool IsNumericField(const TField* Field)
{
    if (!Field)
        return false;
    switch (Field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftLargeint: return true;
    default: return false;
    }
}

// The grid answers with the field of its current column, any other data control with the field it
// is linked to. A control without a data link gives null.
static TField* FieldOf(TWinControl* Control, TFDBGrid* Grid)
{
    if (Control == Grid)
        return Grid->SelectedField();
    auto* linked = dynamic_cast<TFieldLinkOwner*>(Control);
    return linked ? linked->Field() : nullptr;
}

void TfrmSingle::FormKeyPressSingle(TObject* Sender, char& Key)
{
    TdmSingle* dm = SingleModule();
    TWinControl* control = ActiveControl();
    if (!dm || !control)
        return;
    // The sign itself is swallowed and the value in the field is worked out. '-' is not in the
    // list, since it is needed to type a negative number.
    if ((Key == '+' || Key == '*' || Key == '/') && IsNumericField(FieldOf(control, gdHead))) {
        Key = 0;
        Calculate(control);
        return;
    }
    // Enter keeps its normal meaning in memos, where it starts a new line, and outside editing.
    if (Key != '\r' || dynamic_cast<TCustomMemo*>(control) || !Editing(dm->cdsMain))
        return;
    // The form's last control is tested first, because it can also be in the list of page ends.
    // The other order would turn the page instead of saving.
    if (control == LastControl) {
        Key = 0;
        Save();
    } else if (m_pageEndControls->IndexOf(control->Name()) >= 0) {
        Key = 0;
        GoToPage(true);
    } else if (const auto* group = dynamic_cast<TCustomRadioGroup*>(control->Parent())) {
        // Enter leaves the group's buttons as a whole: to the next page after the page's last group.
        Key = 0;
        if (m_pageEndControls->IndexOf(group->Name()) >= 0)
            GoToPage(true);
        else
            Perform(WM_NEXTDLGCTL, 0, 0);
    } else {
        TfrmRadical::FormKeyPress(Sender, Key);
    }
}

void TfrmSingle::Calculate(TWinControl* Control)
{
    try {
        TField* field = Control ? FieldOf(Control, gdHead) : nullptr;
        auto* edit = dynamic_cast<TCustomEdit*>(Control);
        // The text of the linked field has precedence over that of the edit box. A control with
        // neither gives an empty expression, and an empty result leaves everything as it is.
        const AnsiString expression = field ? field->Text() : edit ? edit->Text() : AnsiString();
        const AnsiString result = Brokers->CalcExpression(expression);
        if (result.empty())
            return;
        if (field) {
            // In the grid only the field's own read-only mark counts. Elsewhere the control must
            // also be enabled and, if it is an edit box, not read-only.
            const bool editable = !field->ReadOnly() &&
                                  (Control == gdHead || (Control->Enabled() && !(edit && edit->ReadOnly())));
            if (!editable)
                return;
            const AnsiString shown = field->DisplayText();
            // A field counts as a percentage when its display differs from its plain text and ends
            // in '%'. A result of 0.15 is then written as 15, the way the user would enter it.
            const bool percent = shown != field->Text() && !shown.empty() && shown.back() == '%';
            SetFieldText(field, percent ? FloatToStr(StrToFloat(result) * 100) : result, false);
        } else if (edit && edit->Enabled()) {
            edit->SetText(result);
        }
    } catch (const Exception&) {
        // The calculator is a convenience: its failures never reach the user.
    }
}

// ---- Keys and numbers ----

void TfrmSingle::KeyValues(const AnsiString& Separator, AnsiString& Text) const
{
    // The text is emptied first, so a caller sees an empty string when there is no module or the
    // dataset is closed. Delete relies on that before it removes attachments.
    Text.clear();
    const TdmSingle* dm = SingleModule();
    if (!dm || !dm->cdsMain->Active())
        return;
    AnsiString numbered;
    // While a record is being inserted, the automatically numbered key is taken from
    // m_pendingNumber instead of the field.
    if (dm->AutoNumber && State == esInsert)
        numbered = dm->AutoNumberField;
    bool first = true;
    // Keys with the values 10 and 20 and the separator "||" give "10||20". The flag first, not an
    // empty Text, decides about the separator, so an empty first value still gives "||20". An
    // unknown field counts as empty and keeps its place.
    for (const AnsiString& name : Split(dm->KeyFields, ',')) {
        const AnsiString fieldName = Trim(name);
        if (fieldName.empty())
            continue;
        const TField* field = dm->cdsMain->FindField(fieldName);
        const AnsiString value = !numbered.empty() && SameText(fieldName, numbered) ? m_pendingNumber
                                 : field                                            ? field->AsString()
                                                                                    : AnsiString();
        Text += (first ? AnsiString() : Separator) + value;
        first = false;
    }
}

Variant TfrmSingle::KeyValueArray() const
{
    const TdmSingle* dm = SingleModule();
    std::vector<AnsiString> names;
    if (dm)
        for (const AnsiString& name : Split(dm->KeyFields, ','))
            if (!Trim(name).empty())
                names.push_back(Trim(name));
    // If names is not empty there was a module, so dm can be used after the first test. The result
    // is an unassigned Variant when there is no module, no key or no open dataset.
    if (names.empty() || !dm->cdsMain->Active())
        return Variant();
    Variant values = VarArrayCreate({0, Integer(names.size()) - 1}, varVariant);
    for (Integer i = 0; i < Integer(names.size()); ++i) {
        const TField* field = dm->cdsMain->FindField(names[i]);
        values.Put({i}, field ? field->AsString() : AnsiString());
    }
    return values;
}

void TfrmSingle::KeyValueArray(Variant& Values) const
{
    // This form is meant for building SQL text: each quote in a value is doubled, so O'Neil
    // becomes O''Neil. The overload without a parameter returns the plain texts, which are the
    // ones to use for comparing values. An unassigned result is passed on unchanged.
    Values = KeyValueArray();
    if (!Values.IsArray())
        return;
    for (Integer i = VarArrayLowBound(Values, 1); i <= VarArrayHighBound(Values, 1); ++i)
        Values.Put({i}, StringReplace(VarToStr(Values.Get({i})), "'", "''", {rfReplaceAll}));
}

void TfrmSingle::GetNextSeqNo(AnsiString& No)
{
    try {
        TdmSingle* dm = SingleModule();
        // Throwing here leads to the same handler as a failed number request, so every failure
        // ends with No set to "unknown" and one message.
        if (!dm)
            throw Exception("no data module");
        AnsiString numbering;
        dm->GetAutoNumberField(numbering);
        const TField* field = numbering.empty() ? nullptr : dm->cdsMain->FindField(numbering);
        AnsiString dateText;
        // The date for the number comes from the numbering field if it is a date field, or if its
        // text has exactly 8 characters that read as a whole number. In all other cases, an empty
        // field included, it is today's date.
        if (field && field->DataType() == ftDate)
            dateText = FormatDateTime("yyyymmdd", field->AsDateTime());
        else if (Integer digits = 0; field && field->AsString().size() == 8 && TryStrToInt(field->AsString(), digits))
            dateText = field->AsString();
        else
            dateText = FormatDateTime("yyyymmdd", Date());
        No = Brokers->GetNextNumber(dm->cdsMain, dm->MainTable, dm->KeyFields, dateText);
        // The number source can report a failure as a text instead of an exception; that text and
        // an empty answer are treated as errors.
        if (No.empty() || SameText(No, "unKnow"))
            throw Exception("no number");
    } catch (const Exception&) {
        No = "unknown";
        Brokers->ShowMsg("E", "000033", {""}, 936, false, kDefaultButtonOK);
    }
}

bool TfrmSingle::ShowOptions()
{
    // The smart pointer frees the dialog on each return, so its choices must be read before the
    // method ends.
    const std::unique_ptr<TfrmOptions, TObjectFree> dialog(TfrmOptions::Create(this));
    if (dialog->ShowModal() != mrOk)
        return false;
    IsKeepOnAdd = dialog->KeepOnAdd();
    IsFocusPageOne = dialog->FocusPageOne();
    // Switching colour management on waits for the next opening; off holds at once.
    if (ColorComponents() && !dialog->ColorManage())
        TurnColorManageOff();
    TdmBase* dm = BaseModule();
    if (!dm)
        return true;
    dm->QuantityAutoZero = dialog->NumberAutoZero();
    dm->QuantityThousand = dialog->NumberThousand();
    dm->MoneyAutoZero = dialog->MoneyAutoZero();
    dm->MoneyThousand = dialog->MoneyThousand();
    // Linking every data source again redraws its controls in the new formats.
    for (Integer i = 0; i < dm->ComponentCount(); ++i) {
        auto* source = dynamic_cast<TDataSource*>(dm->Components(i));
        if (!source)
            continue;
        // The dataset is remembered before the source is cut off, since the source no longer knows
        // it afterwards. The new formats must be in place before this loop, because the controls
        // are redrawn here.
        TDataSet* dataSet = source->DataSet();
        source->SetDataSet(nullptr);
        source->SetDataSet(dataSet);
    }
    return true;
}

std::vector<AnsiString> TfrmSingle::RequiredFieldsOf(const AnsiString& DataSetName) const
{
    // Names come back in upper case, and callers must compare them in upper case too. If several
    // groups name the same dataset, their fields are gathered into one list.
    std::vector<AnsiString> required;
    for (const AnsiString& group : Split(RequiredFields, ';')) {
        const auto colon = group.find(':');
        if (colon != AnsiString::npos && SameText(Trim(group.substr(0, colon)), DataSetName))
            for (const AnsiString& name : Split(group.substr(colon + 1), ','))
                required.push_back(UpperCase(name));
    }
    return required;
}

void TfrmSingle::CollectComboFields()
{
    TdmSingle* dm = SingleModule();
    // Nothing is added when both the system and the interface use code page 936. Under any other
    // pairing the combo boxes of the main dataset become required fields.
    if (!dm || (GetSysCodePage() == "936" && GetUICodePage() == "936"))
        return;
    std::vector<AnsiString> required = RequiredFieldsOf(dm->cdsMain->Name());
    AnsiString fields;
    for (Integer i = 0; i < ComponentCount(); ++i) {
        const auto* combo = dynamic_cast<const TwwDBCustomComboBox*>(Components(i));
        // Only combo boxes the user can reach and change are counted, and those of the
        // user-defined fields are left out by their name. A field that cannot be filled in must
        // not become required, or the record could not be saved.
        if (!combo || !combo->Enabled() || combo->ReadOnly() || !combo->Visible() ||
            UpperCase(combo->Name()).find("CBOUDF") != AnsiString::npos)
            continue;
        const TDataSource* source = combo->DataSource();
        if (!source || !source->DataSet() || source->DataSet()->Name() != dm->cdsMain->Name())
            continue;
        const TField* field = dm->cdsMain->FindField(combo->DataField());
        if (!field || field->ReadOnly())
            continue;
        const AnsiString name = UpperCase(field->FieldName());
        // Each accepted name is added to required at once. A second combo box on the same field is
        // therefore passed over, just like a field that was required before.
        if (std::find(required.begin(), required.end(), name) != required.end())
            continue;
        required.push_back(name);
        fields += (fields.empty() ? "" : ",") + field->FieldName();
    }
    // The fields A and B are handed on as "cdsMain:A,B", the form that CheckRequired and
    // PaintFieldColors read.
    if (!fields.empty())
        AddRequiredFields(dm->cdsMain->Name() + ":" + fields);
}

// With formats through the spreadsheet application (numbers with their decimals), without them to a native file.
bool TfrmSingle::ExportMain(bool WithFormats)
{
    TdmSingle* module = SingleModule();
    if (!module || !module->cdsMain)
        return false;
    return WithFormats ? module->ExportToExcel(module->cdsMain, true) : module->ExportToXLSFile(module->cdsMain);
}

void TfrmSingle::ShowProgress(const AnsiString& Caption, Integer Max)
{
    // One window is made at the first call and used again until CloseProgress. The caption is
    // remembered because SetProgressMax has to show the status anew with the same text.
    if (!m_progress) {
        m_progress = TfrmShowStatus::Create(this);
        // The window speaks the form's language.
        m_progress->VkConverter = VkConverter;
    }
    m_progressCaption = Caption;
    m_progress->ShowStatus(Caption, 0, Max);
}

// The record count is known only after every record is fetched; the window has shown nothing stepped yet.
void TfrmSingle::SetProgressMax(Integer Max)
{
    if (m_progress)
        m_progress->ShowStatus(m_progressCaption, 0, Max);
}

void TfrmSingle::StepProgress()
{
    if (m_progress)
        m_progress->StepIt();
}

void TfrmSingle::CloseProgress()
{
    if (!m_progress)
        return;
    TfrmShowStatus* window = m_progress;
    // The member is cleared before the window closes, so a StepProgress arriving meanwhile finds
    // nothing to step. The smart pointer frees the window even if CloseStatus throws.
    m_progress = nullptr;
    std::unique_ptr<TfrmShowStatus, TObjectFree> freed(window);
    window->CloseStatus();
}

void TfrmSingle::miOKClick(TObject*)
{
    Save();
}

void TfrmSingle::miCancelClick(TObject*)
{
    Cancel(true);
}

void TfrmSingle::miPrintClick(TObject*)
{
    PreviewMode = false;
    Print();
}

void TfrmSingle::miPreviewClick(TObject*)
{
    // PreviewMode tells Print what to do. It is put back afterwards because miBBPrintClick calls
    // Print without setting it and would otherwise inherit the preview.
    PreviewMode = true;
    Print();
    PreviewMode = false;
}

void TfrmSingle::miOptionsClick(TObject*)
{
    ShowOptions();
}

void TfrmSingle::miCaclClick(TObject*)
{
    Calculate(ActiveControl());
}

void TfrmSingle::btnCalcClick(TObject*)
{
    Calculate(ActiveControl());
}

void TfrmSingle::popPrintPopup(TObject*)
{
    BuildFormatMenu(miVoucherFormatsPrint, false);
}

void TfrmSingle::MenuItem1Click(TObject*)
{
    BuildFormatMenu(miVoucherFormats, false);
}

void TfrmSingle::miTable2ExcelClick(TObject*)
{
    ExportMain(true);
}

void TfrmSingle::miTable2Excel2Click(TObject*)
{
    ExportMain(false);
}

void TfrmSingle::gdHeadTitleButtonClick(TObject*, const AnsiString& FieldName)
{
    TdmSingle* dm = SingleModule();
    // The selection column holds tick marks and no stored data, so a click on its title does not
    // sort.
    if (dm && !SameText(FieldName, TdmSingle::MultiSelectedName))
        dm->SortByField(FieldName);
}

void TfrmSingle::gdHeadDblClick(TObject*)
{
    // In the selection column a double click changes the mark of the record; in any other column
    // it opens the record on the first page.
    if (IsSelectionColumn(gdHead->SelectedField()))
        gdHead->InvertRecordSelection();
    else
        pgHead->SetActivePageIndex(0);
}

void TfrmSingle::gdHeadKeyDown(TObject*, Word& Key, TShiftState Shift)
{
    // Ctrl over a link cell shows the hand: the grid has the link hint there.
    if (State == esBrowse && Shift.Contains(ssCtrl))
        gdHead->SetCursor(gdHead->Hint().empty() ? crDefault : crHandPoint);
    if (Key != VK_SPACE)
        return;
    // The space bar toggles the mark only in the selection column, but the tool bar is refreshed
    // after a space in any column.
    if (IsSelectionColumn(gdHead->SelectedField()))
        gdHead->InvertRecordSelection();
    RefreshToolbar();
}

void TfrmSingle::gdHeadColEnter(TObject*)
{
    // The grid becomes writable for the tick marks alone. Moving to any other column locks it
    // again, so record data cannot be changed in the grid.
    gdHead->SetReadOnly(!IsSelectionColumn(gdHead->SelectedField()));
}

void TfrmSingle::gdHeadCalcTitleAttributes(TObject*, const AnsiString& FieldName, TFont*, TBrush* Brush,
                                           TAlignment&)
{
    const TdmSingle* dm = SingleModule();
    if (!dm || !Brush)
        return;
    for (const AnsiString& key : Split(dm->KeyFields, ','))
        if (SameText(key, FieldName))
            Brush->SetColor(KeyFieldColor);
}

void TfrmSingle::gdHeadCalcTitleImage(TObject*, TField* Field, Integer& ImageIndex)
{
    const TdmSingle* dm = SingleModule();
    // ImageIndex is changed only for the column that is sorted at present; the other titles keep
    // the value the grid passed in.
    if (!dm || !Field || Field != dm->SortField)
        return;
    ImageIndex = TdmSingle::IsAscending(dm->cdsMain) ? 0 : 1;
}

// Selecting every record fetches them all: the data module's fetch-on-scroll stays off meanwhile.
void TfrmSingle::miBBSelectAllClick(TObject*)
{
    pgHead->SetActivePage(tbsBrowse);
    TdmSingle* dm = SingleModule();
    if (!dm) {
        gdHead->SelectAll();
        return;
    }
    // The former setting is put back on both ways out, and an error is passed on afterwards.
    // Without the restore in the handler a failed fetch would leave FetchOnScroll off.
    const bool fetchOnScroll = dm->FetchOnScroll;
    dm->FetchOnScroll = false;
    try {
        gdHead->SelectAll();
    } catch (...) {
        dm->FetchOnScroll = fetchOnScroll;
        throw;
    }
    dm->FetchOnScroll = fetchOnScroll;
}

void TfrmSingle::miBBUnSelectAllClick(TObject*)
{
    gdHead->UnselectAll();
}

// Prints each selected record once, in selection order, with the controls quiet meanwhile.
void TfrmSingle::miBBPrintClick(TObject*)
{
    TdmSingle* dm = SingleModule();
    if (!dm || gdHead->SelectedList().empty())
        return;
    // The list is copied, so a change of the grid's selection during printing does not disturb the
    // loop.
    const std::vector<TBookmark> selected = gdHead->SelectedList();
    TwwClientDataSet* cds = dm->cdsMain;
    cds->DisableControls();
    try {
        for (const TBookmark& bookmark : selected) {
            cds->GotoBookmark(bookmark);
            Print();
        }
    } catch (...) {
        cds->EnableControls();
        throw;
    }
    // The marks are removed only after every record has been printed. If one fails, the selection
    // stays and the user can start again; the controls are switched on in either case, to match
    // DisableControls.
    gdHead->UnselectAll();
    cds->EnableControls();
}

void TfrmSingle::P1Click(TObject*)
{
    RefreshBatchMenu();
}

// The handlers are listed under their names as text. When a method is renamed, its string has to
// stay as long as something looks it up by that name.
PUBLISHED(TfrmSingle, TfrmBase)
{
    method("pgHeadChange", &TfrmSingle::pgHeadChange);
    method("miOKClick", &TfrmSingle::miOKClick);
    method("miCancelClick", &TfrmSingle::miCancelClick);
    method("miPrintClick", &TfrmSingle::miPrintClick);
    method("miPreviewClick", &TfrmSingle::miPreviewClick);
    method("miOptionsClick", &TfrmSingle::miOptionsClick);
    method("miCaclClick", &TfrmSingle::miCaclClick);
    method("miTable2ExcelClick", &TfrmSingle::miTable2ExcelClick);
    method("miTable2Excel2Click", &TfrmSingle::miTable2Excel2Click);
    method("P1Click", &TfrmSingle::P1Click);
    method("btnCalcClick", &TfrmSingle::btnCalcClick);
    method("btnColorQueryClick", &TfrmSingle::btnColorQueryClick);
    method("popPrintPopup", &TfrmSingle::popPrintPopup);
    method("MenuItem1Click", &TfrmSingle::MenuItem1Click);
    method("gdHeadDblClick", &TfrmSingle::gdHeadDblClick);
    method("gdHeadKeyDown", &TfrmSingle::gdHeadKeyDown);
    method("gdHeadColEnter", &TfrmSingle::gdHeadColEnter);
    method("gdHeadCalcCellColors", &TfrmSingle::gdHeadCalcCellColors);
    method("gdHeadMouseMove", &TfrmSingle::gdHeadMouseMove);
    method("gdHeadMouseDown", &TfrmSingle::gdHeadMouseDown);
    method("gdHeadKeyUp", &TfrmSingle::gdHeadKeyUp);
    method("MenuItemVoucherFormatClick", &TfrmSingle::MenuItemVoucherFormatClick);
}

// ---- Colour rules and the colour filter ----

namespace {

const char* const kColorFilterFailed = "颜色筛选出错！！";

} // namespace

void TfrmSingle::GetColorSetName(AnsiString& Text)
{
    // Text stays empty when there is no row for this program or the statement failed.
    Text.clear();
    const AnsiString statement =
        "SELECT NH003 FROM $$ZEBNH WHERE NH001=" + QuotedStr(UpperCase(Brokers->ProgramID));
    const Variant rows = Brokers->CallCounter(
        "SimpleSql", VarArrayOf({statement, AnsiString("NH003"), Brokers->Database, AnsiString("N")}));
    // The counter answers a text instead of rows when the statement failed.
    if (VarArrayDimCount(rows) != 1 || VarArrayHighBound(rows, 1) < VarArrayLowBound(rows, 1))
        return;
    // The answer is an array of rows and each row an array of columns. The bounds are read from
    // the arrays instead of assuming 0, and only the first column of the first row is used.
    const Variant row = rows.Get({VarArrayLowBound(rows, 1)});
    if (VarArrayDimCount(row) != 1 || VarArrayHighBound(row, 1) < VarArrayLowBound(row, 1))
        return;
    Text = VarToStr(row.Get({VarArrayLowBound(row, 1)}));
}

void TfrmSingle::CreateColorComponents(const AnsiString& Text)
{
    // The former rules are released before the new text is read. If reading it throws, the form is
    // left without rules instead of with the old ones.
    m_colorComponents.reset();
    m_colorComponents = TColorComponents::CreateFromXML(this, Text, "head");
}

void TfrmSingle::ParseColorValue(const AnsiString& Text, const AnsiString& Key, AnsiString& Value)
{
    TColorComponent::ReadColorItem(Text, Key, Value);
}

TColorConditions* TfrmSingle::HeadColorConditions() const
{
    // The result is null without colour rules or without an entry for gdHead. The conditions
    // belong to m_colorComponents, so a pointer kept across SetUpColors would refer to released
    // rules; callers fetch it anew each time.
    TColorComponent* item = m_colorComponents ? m_colorComponents->FindItem("gdHead", "") : nullptr;
    return item ? item->Conditions() : nullptr;
}

// A document that cannot be read is reported once and leaves the form without colours; the form shows on.
void TfrmSingle::SetUpColors()
{
    // The dialog was made for the former conditions, so it goes before they are replaced. If no
    // new one can be made, the member stays null and FormShowSingle hides the filter button.
    if (ColorQBEForm) {
        std::unique_ptr<TColorQBEForm, TObjectFree> previous(ColorQBEForm);
        ColorQBEForm = nullptr;
    }
    try {
        AnsiString text;
        GetColorSetName(text);
        CreateColorComponents(text);
    } catch (const EColorRuleError& e) {
        m_colorComponents.reset();
        MessageDlg(VarToStr(ConvertForUI(e.Message())), mtError, {mbOK}, 0);
    } catch (const Exception& e) {
        m_colorComponents.reset();
        WriteAlertLog("SingleCF-ColorRules", e.Message(), "D");
    }
    // The menu is rebuilt after a failure as well, which empties it and removes items that belong
    // to the former rules.
    BuildColorMenu();
    if (TColorConditions* conditions = HeadColorConditions())
        ColorQBEForm = CreateColorQBEForm(this, conditions);
}

bool TfrmSingle::BuildColorMenu()
{
    pmColorCondition->Items()->Clear();
    // Without OwnerDraw the items' OnDrawItem would not be used, and the conditions would appear
    // without their colours.
    pmColorCondition->OwnerDraw = true;
    const TColorConditions* conditions = HeadColorConditions();
    if (!conditions || conditions->Count() == 0)
        return false;
    // Item i stands for condition i. ColorConditionClick and DrawColorMenuItem use the item's
    // position as index into the conditions, so no separator or extra item may be put in between.
    for (Integer i = 0; i < conditions->Count(); ++i) {
        auto* item = TMenuItem::Create(this);
        item->SetName("mnuColor" + IntToStr(i));
        item->SetCaption(VarToStr(ConvertForUI(conditions->Items(i)->Msg)));
        item->OnClick = Method(this, &TfrmSingle::ColorConditionClick);
        item->OnDrawItem = Method(this, &TfrmSingle::DrawColorMenuItem);
        pmColorCondition->Items()->Add(item);
    }
    return true;
}

void TfrmSingle::ColorConditionClick(TObject* Sender)
{
    const auto* item = dynamic_cast<const TMenuItem*>(Sender);
    TColorConditions* conditions = HeadColorConditions();
    if (!item || !conditions)
        return;
    const Integer chosen = item->MenuIndex();
    // The loop leaves exactly one condition checked, whatever was chosen before, and the filter is
    // then built from the conditions.
    for (Integer i = 0; i < conditions->Count(); ++i)
        conditions->Items(i)->Checked = i == chosen;
    ApplyColorFilter();
}

void TfrmSingle::DrawColorMenuItem(TObject* Sender, TCanvas* Canvas, TRect Rect, bool Selected)
{
    const auto* item = dynamic_cast<const TMenuItem*>(Sender);
    const TColorConditions* conditions = HeadColorConditions();
    // The position is checked against the conditions as they are now, because an item may be drawn
    // after the rules have changed.
    if (!item || !conditions || !Canvas || item->MenuIndex() < 0 || item->MenuIndex() >= conditions->Count())
        return;
    const TColorCondition* condition = conditions->Items(item->MenuIndex());
    // A blank colour text leaves the font as the canvas has it. A text that cannot be read as a
    // colour gives black here and the normal menu colour for the background below.
    if (!Trim(condition->ColorX).empty()) {
        TColor font = clBlack;
        try {
            font = ColorOfText(condition->ColorX);
        } catch (const Exception&) {
        }
        Canvas->Font()->SetColor(font);
    }
    TColor brush = clMenu;
    // The highlight of the selected item has precedence over the background colour of the rule;
    // otherwise the user could not see which item is chosen.
    if (Selected) {
        brush = clHighlight;
    } else if (!Trim(condition->BkColor).empty()) {
        try {
            brush = ColorOfText(condition->BkColor);
        } catch (const Exception&) {
        }
    }
    Canvas->Brush()->SetColor(brush);
    Canvas->FillRect(Rect);
    // The text is centred both ways: in a rectangle 100 wide, a text 40 wide starts 30 from the
    // left edge.
    const Integer x = Rect.Left + (Rect.Width() - Canvas->TextWidth(condition->Msg)) / 2;
    const Integer y = Rect.Top + (Rect.Height() - Canvas->TextHeight(condition->Msg)) / 2;
    Canvas->TextOut(x, y, condition->Msg);
}

bool TfrmSingle::ApplyColorFilter()
{
    TdmSingle* dm = SingleModule();
    if (!dm)
        return false;
    // The filter never becomes the base of the next one: the last query condition stays LastWhere.
    const AnsiString base = LastWhere;
    bool opened = false;
    try {
        THourGlass hourGlass;
        AnsiString where;
        try {
            where = QualifyCompanyTables(ColorConditionText(HeadColorConditions(), base), Brokers->Database);
        } catch (const EColorRuleError&) {
            Brokers->ShowMsg("E", "000032", {kColorFilterFailed}, 936, false, kDefaultButtonOK);
            ShowBrowsePage();
            return false;
        }
        // The filter keeps to the row limit the query form was last given.
        if (SQLType == 0) {
            const Variant server = ServerObject();
            if (server.Type() == varDispatch)
                OleCall(server, ServerMember::SetTopRow, {Variant(QBEForm ? QBEForm->GetTopRows() : QueryRowLimit())});
        }
        // This tells an open that threw, where the base records are fetched again in the handler,
        // from one that only returned false. Without it the base condition would be opened twice
        // after an exception.
        bool fellBack = false;
        try {
            opened = OpenMain(dm->cdsMain, where, LastOrder);
            LastWhere = base;
        } catch (const Exception&) {
            Brokers->ShowMsg("E", "000032", {kColorFilterFailed}, 936, false, kDefaultButtonOK);
            fellBack = true;
            OpenMain(dm->cdsMain, base, LastOrder);
        }
        // A filter the server refused was reported by the open; the records of the base condition come back.
        if (!opened && !fellBack)
            OpenMain(dm->cdsMain, base, LastOrder);
        SetState(esBrowse);
    } catch (const Exception& e) {
        MessageDlg(VarToStr(ConvertForUI(e.Message())), mtError, {mbOK}, 0);
        Brokers->ShowMsg("W", "000001", {""}, 936, false, kDefaultButtonOK);
    }
    ShowBrowsePage();
    return opened;
}

void TfrmSingle::TurnColorManageOff()
{
    // Clearing m_isColorManage below stops the cell colouring in the grid at once and keeps Edit
    // from restoring colours again. The loaded rules themselves stay in memory.
    RestoreColors();
    if (ColorFilterButton)
        ColorFilterButton->SetVisible(false);
    m_isColorManage = false;
    ToolBar1->Relayout();
}

void TfrmSingle::btnColorQueryClick(TObject*)
{
    TColorConditions* conditions = HeadColorConditions();
    if (!ColorQBEForm || !conditions)
        return;
    // The dialog receives the conditions themselves, and the filter below reads the same objects.
    // A dialog that was cancelled changes nothing on the form.
    if (!ColorQBEForm->Execute(m_isColorManage, conditions))
        return;
    // The user can switch colour management off in this dialog, and the chosen filter is still
    // applied afterwards.
    if (m_colorComponents && !ColorQBEForm->GetColorManage())
        TurnColorManageOff();
    ApplyColorFilter();
}

void TfrmSingle::DrawLinkFont(const TField* Field, TFont* AFont) const
{
    // The font is reset for each cell. Otherwise the blue underlined look of a link could carry
    // over to cells drawn later with the same font object.
    AFont->SetColor(clBlack);
    AFont->SetStyle({});
    if (State == esBrowse && Field && IsLinkField(Field->FieldName())) {
        AFont->SetColor(clBlue);
        AFont->SetStyle({fsUnderline});
    }
}

void TfrmSingle::gdHeadCalcCellColors(TObject*, TField* Field, TGridDrawState, bool, TFont* AFont, TBrush* ABrush)
{
    if (!AFont || !ABrush)
        return;
    // Links are marked even without colour management. The rule colours are worked out after this,
    // so they can overrule the link's look.
    DrawLinkFont(Field, AFont);
    TdmSingle* dm = SingleModule();
    if (State != esBrowse || !m_isColorManage || !m_colorComponents || !dm || !dm->cdsMainColor->Active())
        return;
    // The raw key texts: the colour dataset is located by value.
    m_colorComponents->CalcCellColors(gdHead, Field, dm->KeyFields, KeyValueArray(), dm->cdsMainColor, AFont,
                                      ABrush);
}

bool TfrmSingle::OpenColorData(const AnsiString& Where, const AnsiString& Order)
{
    return TfrmBase::OpenColorData(Where, Order);
}

bool TfrmSingle::RequeryColorData()
{
    return TfrmBase::RequeryColorData();
}

void TfrmSingle::RestoreColors()
{
    if (!m_colorComponents)
        return;
    try {
        m_colorComponents->RestoreColors();
    } catch (const Exception&) {
        // Colours are decoration: a control that cannot take its colours back keeps the rule's.
    }
}

void TfrmSingle::ApplyColors(TDataSet* ColorDataSet)
{
    if (m_colorComponents)
        m_colorComponents->ApplyToControls(ColorDataSet);
}

// ---- User-defined fields ----

namespace {

// The named parameters "other." + TJ003 + TJ005 of a formula set, each with its element of Values.
std::unique_ptr<TStringList, TObjectFree> UDFParameterList(const Variant& Rows, const Variant& Values)
{
    std::unique_ptr<TStringList, TObjectFree> list(TStringList::Create());
    if (!Rows.IsArray() || VarArrayDimCount(Rows) != 1)
        return list;
    const bool hasValues = Values.IsArray() && VarArrayDimCount(Values) == 1;
    const Integer low = hasValues ? VarArrayLowBound(Values, 1) : 0;
    // Rows and Values are matched by distance from their own low bounds, which may differ. A row
    // with the texts "AB" and "01" and the value 5 gives "other.AB01=5"; a row without a value
    // gives an empty one. A row with fewer than two columns is dropped without shifting the values
    // of the others.
    for (Integer i = 0; i <= VarArrayHighBound(Rows, 1) - VarArrayLowBound(Rows, 1); ++i) {
        const Variant row = Rows.Get({VarArrayLowBound(Rows, 1) + i});
        if (!row.IsArray() || VarArrayHighBound(row, 1) - VarArrayLowBound(row, 1) < 1)
            continue;
        const AnsiString name = "other." + Trim(VarToStr(row.Get({VarArrayLowBound(row, 1)}))) +
                                Trim(VarToStr(row.Get({VarArrayLowBound(row, 1) + 1})));
        const bool inRange = hasValues && low + i <= VarArrayHighBound(Values, 1);
        list->Add(name + "=" + (inRange ? VarToStr(Values.Get({low + i})) : AnsiString()));
    }
    return list;
}

// The rows of a "SimpleSQL" answer; an error text or anything else gives none.
std::vector<Variant> AnswerRows(const Variant& Answer)
{
    std::vector<Variant> rows;
    if (!Answer.IsArray() || VarArrayDimCount(Answer) != 1)
        return rows;
    for (Integer i = VarArrayLowBound(Answer, 1); i <= VarArrayHighBound(Answer, 1); ++i)
        rows.push_back(Answer.Get({i}));
    return rows;
}

// Element Index of a one-dimensional array counted from its low bound; Unassigned when there is none.
Variant ElementOf(const Variant& Array, Integer Index)
{
    if (!Array.IsArray() || VarArrayDimCount(Array) != 1)
        return Variant();
    const Integer at = VarArrayLowBound(Array, 1) + Index;
    return at <= VarArrayHighBound(Array, 1) ? Array.Get({at}) : Variant();
}

AnsiString RowText(const Variant& Row, Integer Index)
{
    return VarToStr(ElementOf(Row, Index));
}

} // namespace

// The look-up settings of a user-defined field in the screen customisation.
struct TfrmSingle::TUDFLookupSettings {
    AnsiString DataSource;
    AnsiString RefFileID;
    AnsiString F2Field;
    AnsiString F2FieldID;
    AnsiString RefFieldID;
    AnsiString RefCondID;

    // The same six names serve two sources of settings, and the reader passed in decides which.
    // The values fill the members by position, so the order here must follow the order of the
    // declarations.
    template <class Read>
    static TUDFLookupSettings From(Read read)
    {
        return {read("DataSource"), read("RefFileID"), read("F2Field"),
                read("F2FieldID"),  read("RefFieldID"), read("RefCondID")};
    }
};

TUDFFieldsPtr TfrmSingle::LoadUDFFormulas(const AnsiString& ProgramID, const AnsiString& SetID,
                                          const AnsiString& Filter)
{
    TUDFFieldsPtr formulas(TUDFFields::Create());
    AnsiString condition;
    // "Y" takes only formulas that name source fields in TL012 and "N" only those that name none.
    // Any other text, such as "All", leaves the condition empty and takes both kinds.
    if (Filter == "Y")
        condition = "TL012 IS NOT NULL AND TL012 <> '' AND ";
    else if (Filter == "N")
        condition = "(TL012 IS NULL OR TL012 = '') AND ";
    const AnsiString statement =
        "SELECT TL006,TL013,TL012 FROM $$ZEBTK LEFT JOIN $$ZEBTL ON TK001 = TL001 AND TL010 = 'Y' WHERE " +
        condition + "TK003 = 'Y' AND TL005 = " + QuotedStr(SetID) + " AND TL003 = " + QuotedStr(ProgramID) +
        " ORDER BY TL011";
    const Variant answer = Brokers->CallCounter(
        CounterService::SimpleSQL, VarArrayOf({statement, "TL006,TL013,TL012", Brokers->Database, "N"}));
    for (const Variant& row : AnswerRows(answer)) {
        TUDFField* formula = formulas->Add();
        formula->FieldName = Trim(RowText(row, 0));
        formula->Formula = RowText(row, 1);
        // The third column lists the source fields, separated by ';'. A name that cannot be
        // matched to a field is still listed, with a null field, so users of the list must test
        // for it.
        for (const AnsiString& name : Split(RowText(row, 2), ';')) {
            TUDFRelatedField* source = formula->RelatedFields()->Add();
            source->FieldName = name;
            source->SetField(FindFieldByQualifiedName(name));
        }
    }
    return formulas;
}

TField* TfrmSingle::FindFieldByQualifiedName(const AnsiString& Name)
{
    const TdmSingle* dm = SingleModule();
    return dm ? FieldOfQualifiedName(dm->cdsMain, Brokers->ServerSettings()->Values("M11_TABLE"), Name) : nullptr;
}

TField* TfrmSingle::FieldOfQualifiedName(TDataSet* DataSet, const AnsiString& Table, const AnsiString& Name)
{
    // With the table T, the name "T.ABCx" gives the field ABC: the part up to a second dot, if
    // there is one, is taken and its last character dropped. A name without a dot, with another
    // table or with fewer than two characters after the dot gives null.
    const std::size_t dot = Name.find('.');
    if (!DataSet || dot == AnsiString::npos || Trim(Table).empty() || !SameText(Trim(Name.substr(0, dot)), Trim(Table)))
        return nullptr;
    const AnsiString field = Name.substr(dot + 1, Name.find('.', dot + 1) - (dot + 1));
    if (field.size() < 2)
        return nullptr;
    return DataSet->FindField(field.substr(0, field.size() - 1));
}

TField* TfrmSingle::FindFieldByTable(const AnsiString& Table, const AnsiString& FieldName)
{
    const TdmSingle* dm = SingleModule();
    const AnsiString mainTable = Trim(Brokers->ServerSettings()->Values("M11_TABLE"));
    // Here the field name is used whole, unlike in FieldOfQualifiedName, which drops the last
    // character.
    if (!dm || mainTable.empty() || !SameText(Trim(Table), mainTable))
        return nullptr;
    return dm->cdsMain->FindField(FieldName);
}

TFieldNotifyEvent TfrmSingle::ChainedChangeOf(const TUDFFields* Formulas, const TField* Field) const
{
    if (!Formulas)
        return nullptr;
    // Several formulas may read the same field, but only the source that hooked it holds the
    // earlier handler. The search therefore goes on past sources whose ChainedChange is empty.
    for (Integer i = 0; i < Formulas->Count(); ++i) {
        const TUDFRelatedFields* sources = Formulas->GetItem(i)->RelatedFields();
        for (Integer j = 0; j < sources->Count(); ++j)
            if (sources->GetItem(j)->Field() == Field && sources->GetItem(j)->ChainedChange)
                return sources->GetItem(j)->ChainedChange;
    }
    return nullptr;
}

TUDFFieldsPtr TfrmSingle::HookUDFFormulas(const AnsiString& ProgramID, const AnsiString& SetID)
{
    TUDFFieldsPtr formulas = LoadUDFFormulas(ProgramID, SetID, "Y");
    const TFieldNotifyEvent hook = Method(this, &TfrmSingle::UDFSourceChange);
    for (Integer i = 0; i < formulas->Count(); ++i) {
        TUDFRelatedFields* sources = formulas->GetItem(i)->RelatedFields();
        for (Integer j = 0; j < sources->Count(); ++j) {
            TUDFRelatedField* source = sources->GetItem(j);
            TField* field = source->Field();
            if (!field)
                continue;
            // A field read by two formulas is met twice. Chaining the hook to itself would make
            // UDFSourceChange call itself without end, so the second meeting stores at most the
            // handler kept by the former set.
            if (field->OnChange == hook) {
                // Hooked already, here or by the formulas loaded before: the handler it had stays chained.
                if (!ChainedChangeOf(formulas.get(), field))
                    source->ChainedChange = ChainedUDFChange(field);
                continue;
            }
            // The earlier handler is stored first and called by UDFSourceChange ahead of the
            // formulas. It may be empty.
            source->ChainedChange = field->OnChange;
            field->OnChange = hook;
        }
    }
    return formulas;
}

void TfrmSingle::ReplaceUDFFormulas(TUDFFieldsPtr Formulas)
{
    const TFieldNotifyEvent hook = Method(this, &TfrmSingle::UDFSourceChange);
    if (m_udfFormulas) {
        for (Integer i = 0; i < m_udfFormulas->Count(); ++i) {
            const TUDFRelatedFields* sources = m_udfFormulas->GetItem(i)->RelatedFields();
            for (Integer j = 0; j < sources->Count(); ++j) {
                TField* field = sources->GetItem(j)->Field();
                bool kept = false;
                // A source that the new set reads too keeps its hook, because HookUDFFormulas has
                // already carried its earlier handler over. With a null set no field is kept,
                // which is how the destructor releases them all.
                for (Integer k = 0; Formulas && k < Formulas->Count() && !kept; ++k)
                    kept = Formulas->GetItem(k)->RelatedFields()->FindByField(field) != nullptr;
                // The earlier handler is put back only if the hook is still in place; a handler
                // set by someone else since then is not overwritten. The first restore ends the
                // hook, so the same field met again is passed over.
                if (field && !kept && field->OnChange == hook)
                    field->OnChange = ChainedChangeOf(m_udfFormulas.get(), field);
            }
        }
    }
    // The former set is released last, as the restored handlers were read from it.
    m_udfFormulas = std::move(Formulas);
}

void TfrmSingle::UDFSourceChange(TField* Sender)
{
    // The field's own handler runs before the formulas, so they work with whatever it has set.
    if (const TFieldNotifyEvent chained = ChainedUDFChange(Sender))
        chained(Sender);
    FieldChanged(Sender);
}

TFieldNotifyEvent TfrmSingle::ChainedUDFChange(const TField* Field) const
{
    return ChainedChangeOf(m_udfFormulas.get(), Field);
}

TUDFAnswer TfrmSingle::ComputeUDFValue(TUDFField* Item, const TStrings* Values, AnsiString& Value)
{
    Value.clear();
    if (!Item)
        return TUDFAnswer::None;
    return QueryUDFValue(*Brokers, *Item, Values, Value);
}

void TfrmSingle::ReportUDFFailure(const AnsiString& ColumnLabel, const AnsiString& Reason)
{
    // One change can set off many formulas. Only the first failure is shown until
    // RecomputeFormulasReading or ApplyUDFFormulas starts a new outer run and clears the flag.
    if (m_udfFailureShown)
        return;
    m_udfFailureShown = true;
    ShowUDFFailure(*Brokers, this, ColumnLabel, Reason);
}

// Writing the target runs its own change event, which recomputes the formulas reading it; a formula already
// being written further up that chain is not started again, so formulas reading each other end.
void TfrmSingle::RecomputeUDFField(TUDFField* Item, const TStrings* Values, TDataSet* DataSet)
{
    if (std::find(m_udfComputing.begin(), m_udfComputing.end(), Item) != m_udfComputing.end())
        return;
    TField* target = DataSet->FindField(Item->FieldName);
    const AnsiString label = target ? target->DisplayLabel() : Item->FieldName;
    AnsiString value;
    TUDFAnswer answer = TUDFAnswer::None;
    try {
        answer = ComputeUDFValue(Item, Values, value);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        ReportUDFFailure(label, e.Message());
        return;
    }
    // A formula without an answer leaves the field as it is, and one whose target is not in the
    // dataset has nowhere to write.
    if (answer == TUDFAnswer::None || !target)
        return;
    // The formula is entered before the write, because the write itself fires the change event. It
    // is taken off again after an abort, a reported failure and a success alike; an entry left
    // behind would block this formula from then on.
    m_udfComputing.push_back(Item);
    try {
        SetFieldText(target, value, true);
    } catch (const EAbort&) {
        m_udfComputing.pop_back();
        throw;
    } catch (const Exception&) {
        ReportUDFFailure(label, AnsiString());
    }
    m_udfComputing.pop_back();
}

void TfrmSingle::FieldChanged(TField* Field)
{
    TdmSingle* dm = SingleModule();
    // Only fields of the main dataset start its formulas; a change in any other dataset is ignored
    // here.
    if (dm && Field && Field->DataSet() == dm->cdsMain)
        RecomputeFormulasReading(m_udfFormulas.get(), Field, dm->cdsMain);
}

void TfrmSingle::RecomputeFormulasReading(const TUDFFields* Formulas, TField* Field, TDataSet* DataSet)
{
    if (!Formulas || Formulas->Count() == 0)
        return;
    if (m_udfComputing.empty())
        m_udfFailureShown = false; // a change by the user, not one of the formulas' own writes
    for (Integer i = 0; i < Formulas->Count(); ++i) {
        TUDFField* formula = Formulas->GetItem(i);
        if (formula->RelatedFields()->FindByField(Field))
            RecomputeUDFField(formula, nullptr, DataSet);
    }
}

void TfrmSingle::ApplyUDFFormulas(const AnsiString& ProgramID, const AnsiString& SetID, TDataSet* DataSet,
                                  const Variant& Values)
{
    if (!DataSet)
        return;
    const AnsiString statement = "SELECT TJ003,TJ005 FROM $$ZEBTJ WHERE TJ002 = " + QuotedStr(SetID) +
                                 " AND TJ001 = " + QuotedStr(ProgramID) + " ORDER BY TJ004, TJ003";
    const Variant rows = Brokers->CallCounter(CounterService::SimpleSQL,
                                              VarArrayOf({statement, "TJ003,TJ005", Brokers->Database, "N"}));
    const auto parameters = UDFParameterList(rows, Values);
    // These formulas are loaded for this call alone and are not hooked to any field. They include
    // those without source fields, which no field change would ever start.
    const TUDFFieldsPtr formulas = LoadUDFFormulas(ProgramID, SetID, "All");
    const bool outermost = m_udfComputing.empty();
    // When this is called from within a running formula, the failure flag is left alone, so the
    // user is not shown a second message for the same change.
    if (outermost)
        m_udfFailureShown = false;
    for (Integer i = 0; i < formulas->Count(); ++i)
        if (DataSet->FindField(formulas->GetItem(i)->FieldName))
            RecomputeUDFField(formulas->GetItem(i), parameters.get(), DataSet);
}

void TfrmSingle::LabelUDFFields()
{
    TfrmBase::LabelUDFFields();
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    // Under code pages 950 and 936 the label comes from the second column of the answer, otherwise
    // from the third.
    const bool chinese = GetUICodePage() == "950" || GetUICodePage() == "936";
    std::vector<Variant> labels;
    bool labelsRead = false;
    Integer found = 0;
    // The names run from UDF01 to UDF100. A number is used only when the form has an editor for it
    // and the main dataset has the field.
    for (Integer i = 1; i <= 100; ++i) {
        const AnsiString name = Format("UDF%.2d", {i});
        auto* edit = dynamic_cast<TCustomDBEdit*>(FindComponent("ed" + name));
        TField* field = dm->cdsMain->FindField(name);
        if (!edit || !field)
            continue;
        ++found;
        edit->SetDataSource(dm->dsMain);
        edit->SetDataField(name);
        // The field is hidden from lists that follow field visibility; its editor on the page is
        // not affected by this.
        field->SetVisible(false);
        auto* combo = dynamic_cast<TCustomDBEdit*>(FindComponent("cbo" + name));
        if (combo) {
            combo->SetDataSource(dm->dsMain);
            combo->SetDataField(name);
            combo->SetLeft(-1000);
        }
        // The labels are fetched at the first field found, and not at all if there is none. The
        // flag, not an empty list, marks the attempt, so a query that failed is not repeated for
        // each field.
        if (!labelsRead) {
            labelsRead = true;
            Variant rows;
            if (Brokers->QueryData("ZEBMD", "03",
                                   VarArrayOf({Trim(Brokers->ServerSettings()->Values("M11_TABLE"))}), rows))
                labels = AnswerRows(rows);
        }
        AnsiString label;
        for (const Variant& row : labels)
            if (SameText(Trim(RowText(row, 0)), name)) {
                label = Trim(RowText(row, chinese ? 1 : 2));
                break;
            }
        // Without a configured label the fields are counted in the order found. If only UDF01 and
        // UDF51 exist, they become number 1 and number 2.
        if (label.empty())
            label = Format(GetLangText("TfrmSingle", "sUdfFieldDisplay", "自定义项%d", false), {found});
        field->SetDisplayLabel(label);
        if (auto* captioned = dynamic_cast<TVkDBEdit*>(edit))
            captioned->SetCaption(label);
        if (auto* captioned = dynamic_cast<TVkDBComboBox*>(combo))
            captioned->SetCaption(label);
    }
}

void TfrmSingle::SetUDFHints()
{
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    TFields* fields = dm->cdsMain->Fields();
    for (Integer i = 0; i < fields->Count(); ++i) {
        const AnsiString name = fields->Fields(i)->FieldName();
        if (!AnsiStartsText("UDF", name))
            continue;
        auto* edit = dynamic_cast<TVkBtnDBEdit*>(FindComponent("ed" + name));
        if (!edit)
            continue;
        // The test on the source is the same as in RunUDFLookup: an empty one or "Custom" offers
        // phrases, any other opens the pick window. The hint takes the editor's caption, so
        // LabelUDFFields has to run before this.
        const AnsiString source = GetFormatDocument()->GetComponentValue(edit->Name(), "DataSource");
        const AnsiString hint =
            !source.empty() && source != "Custom"
                ? Format(GetLangText("TfrmSingle", "sQuery", "%s查询", true), {edit->Caption()})
                : GetLangText("TfrmSingle", "sHINT_PHRASE", "常用语查询", true);
        edit->SetButtonHint(hint);
        edit->SetHint("[F2]" + hint);
    }
}

void TfrmSingle::F2Key(Word& Key, TWinControl* Control)
{
    TfrmBase::F2Key(Key, Control);
    TdmSingle* dm = SingleModule();
    // Only editors whose name starts with "edUDF", in exactly this spelling, get the look-up. The
    // base handling of the key comes first.
    if (dm && Control && AnsiStartsStr("edUDF", Control->Name()))
        UDFLookup(dm->cdsMain, Control);
}

void TfrmSingle::UDFLookup(TDataSet* DataSet, TWinControl* Control)
{
    const auto* edit = dynamic_cast<const TCustomDBEdit*>(Control);
    if (!edit)
        return;
    TMT_Doc* document = GetFormatDocument();
    const AnsiString id = Control->Name();
    // The settings are stored under the control's name here, while the overload below finds them
    // by section and field name. Both end in RunUDFLookup.
    RunUDFLookup(DataSet, edit->Field(), TUDFLookupSettings::From([&](const char* Name) {
                     return document->GetComponentValue(id, Name);
                 }));
}

void TfrmSingle::UDFLookup(TDataSet* DataSet, TField* Field, const AnsiString& Section)
{
    if (!Field)
        return;
    TMT_Doc* document = GetFormatDocument();
    const AnsiString id = Field->FieldName();
    RunUDFLookup(DataSet, Field, TUDFLookupSettings::From([&](const char* Name) {
                     return document->GetFieldValue(Section, id, Name);
                 }));
}

// Nothing is offered for a record that is not being entered: the answer could not be written. While the form
// records or returns a look-up for the host (LookupMode), only the pick window takes part.
void TfrmSingle::RunUDFLookup(TDataSet* DataSet, TField* Field, const TUDFLookupSettings& Settings)
{
    if (!DataSet || !Field || (LookupMode == 0 && !Editing(DataSet)))
        return;
    if (Settings.DataSource.empty() || Settings.DataSource == "Custom") {
        // With LookupMode set no phrase is offered, so nothing happens for such a field.
        if (LookupMode == 0)
            PickPhrase(Field);
        return;
    }
    // The reference is split at its first dash: "A-B-C" gives "A" and "B-C". Without a dash the
    // whole text is the first part and the second is empty.
    const std::size_t dash = Settings.RefFileID.find('-');
    const AnsiString first = Settings.RefFileID.substr(0, dash);
    const AnsiString second = dash == AnsiString::npos ? AnsiString() : Settings.RefFileID.substr(dash + 1);
    Variant link;
    if (!Brokers->CheckValue("F2LINK", "01", VarArrayOf({"1", first, second}), link))
        return;
    // The pick window gets ten conditions in every case, with empty texts where there is no name
    // or no such field. Names after the tenth are ignored, and because Split drops blanks, "A,,B"
    // fills places 0 and 1.
    Variant condition = VarArrayCreate({0, 9}, varVariant);
    for (Integer i = 0; i < 10; ++i)
        condition.Put({i}, AnsiString());
    const std::vector<AnsiString> names = Split(Settings.RefCondID, ',');
    for (Integer i = 0; i < Integer(names.size()) && i < 10; ++i) {
        const TField* field = DataSet->FindField(names[std::size_t(i)]);
        condition.Put({i}, field ? field->AsString() : AnsiString());
    }
    Variant result;
    Brokers->ShowPickWindow(ElementOf(link, 0), ElementOf(link, 1), condition, "", false, false, "", 0,
                            Settings.F2Field, Settings.F2FieldID, Settings.RefFieldID, result);
    // The state is tested again because a look-up for the host opens the window without a record
    // in edit. In that case the answer is not written into the field.
    if (!result.IsArray() || !Editing(DataSet))
        return;
    const Variant row = ElementOf(result, 0);
    AnsiString text;
    // Only the first row of the answer is used. If it has several values, they are joined with
    // commas, so "A" and "B" are written as "A,B".
    if (row.IsArray()) {
        for (Integer i = VarArrayLowBound(row, 1); i <= VarArrayHighBound(row, 1); ++i)
            text += (i > VarArrayLowBound(row, 1) ? "," : "") + VarToStr(row.Get({i}));
    } else {
        text = VarToStr(row);
    }
    SetFieldText(Field, text, true);
}
