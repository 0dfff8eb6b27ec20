#include "framework/forms/SingleCF.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/VktEdit.h"
#include "foundation/libLogs.h"
#include "foundation/libProps.h"
#include "framework/forms/ShowStatusCF.h"
#include "framework/host/Brokers.h"
#include "framework/host/ServerInterface.h"
#include "platform/com/ComObj.h"
#include "platform/data/DB.h"
#include "platform/data/wwClient.h"
#include "platform/data/wwDatSrc.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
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

constexpr Integer kDefaultButtonOK = 2;
constexpr Integer kGlyphSize = 18;
constexpr Integer kSaveImage = 10;
constexpr Integer kPageRightBits = 15;   // rights bits 0..14 enable pages 0..14 for entry
constexpr Integer kPageRefusalBase = 15; // rights bit 15 + k refuses turning to page k (1..14)

bool IsSelectionColumn(const TField* Field)
{
    return Field && SameText(Field->FieldName(), TdmSingle::MultiSelectedName);
}

bool Editing(const TDataSet* DataSet)
{
    return DataSet && DataSet->Active() && (DataSet->State() == dsEdit || DataSet->State() == dsInsert);
}

// The trimmed, non-empty items of a separated list.
std::vector<AnsiString> Split(const AnsiString& Text, char Separator)
{
    std::vector<AnsiString> items;
    std::size_t start = 0;
    while (start <= Text.size()) {
        std::size_t end = Text.find(Separator, start);
        if (end == AnsiString::npos)
            end = Text.size();
        const AnsiString item = Trim(Text.substr(start, end - start));
        if (!item.empty())
            items.push_back(item);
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
    Status->Panels()->Items(0)->SetWidth(45);
    Status->Panels()->Items(1)->SetWidth(280);
    Status->Panels()->Items(2)->SetWidth(65);
    Status->Panels()->Items(4)->SetWidth(50);
    btnReFresh->SetEnabled(false);
    btnPrint->OnClick = Method(this, &TfrmSingle::miPrintClick);
    // Save and cancel take images 10 and 11, right after the base level's ten.
    for (const char* name : {"SINGLECF_SAVE", "SINGLECF_CANCEL"}) {
        if (ImageList1->Count() > kSaveImage + 1)
            break;
        TBitmap picture;
        picture.LoadFromResourceName(HInstance(), name);
        ImageList1->AddMasked(&picture, clFuchsia);
    }
    imgSingle = TImageList::Create(this);
    imgSingle->SetName("imgSingle");
    imgSingle->SetSize(kGlyphSize, kGlyphSize);
    for (const char* name : {"SINGLECF_CALC", "SINGLECF_COLORFILTER"}) {
        TBitmap picture;
        picture.LoadFromResourceName(HInstance(), name);
        imgSingle->AddMasked(&picture, clFuchsia);
    }
    BuildSingleMenus();
    BuildPages();
    BuildUDFEditors();
    m_inheritedCreate = OnCreate;
    OnCreate = Method(this, &TfrmSingle::FormCreateSingle);
    m_inheritedShow = OnShow;
    m_inheritedResize = OnResize;
    OnShow = Method(this, &TfrmSingle::FormShowSingle);
    OnResize = Method(this, &TfrmSingle::FormResizeSingle);
    OnClose = Method(this, &TfrmSingle::FormCloseSingle);
    OnKeyDown = Method(this, &TfrmSingle::FormKeyDownSingle);
    OnKeyPress = Method(this, &TfrmSingle::FormKeyPressSingle);
}

TfrmSingle::~TfrmSingle() = default;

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
    gdHead->SetReadOnly(true);
    gdHead->SetTitleButtons(true);
    gdHead->SetTitleImageList(SortMapList);
    gdHead->OnTitleButtonClick = Method(this, &TfrmSingle::gdHeadTitleButtonClick);
    gdHead->OnDblClick = Method(this, &TfrmSingle::gdHeadDblClick);
    gdHead->OnKeyDown = Method(this, &TfrmSingle::gdHeadKeyDown);
    gdHead->OnColEnter = Method(this, &TfrmSingle::gdHeadColEnter);
    gdHead->OnCalcTitleAttributes = Method(this, &TfrmSingle::gdHeadCalcTitleAttributes);
    gdHead->OnCalcTitleImage = Method(this, &TfrmSingle::gdHeadCalcTitleImage);
    pgHead->SetActivePage(tbsHead1);
}

// The page of the user-defined fields holds their editors, invisible until the fields are labelled.
void TfrmSingle::BuildUDFEditors()
{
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
    const Integer first = ImageList1->Count();
    ImageList1->AddImages(imgSingle);
    auto button = [this](const char* name, Integer image, TToolButton* after, void (TfrmSingle::*handler)(TObject*)) {
        auto* result = TToolButton::Create(this);
        result->SetName(name);
        result->SetParent(ToolBar1);
        result->SetImageIndex(image);
        result->SetEnabled(true);
        result->SetVisible(true);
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
    btnOK = button("btnOK", "保存", 10, &TfrmSingle::miOKClick);
    btnCancel = button("btnCancel", "取消", 11, &TfrmSingle::miCancelClick);

    TMenuItem* root = MainMenu1->Items();
    MenuItem1 = item(root, "MenuItem1", "打印(&P)", scNone, nullptr);
    MenuItem1->SetGroupIndex(11);
    miPreview = item(MenuItem1, "miPreview", "预览(&B)", scNone, &TfrmSingle::miPreviewClick);
    miPrint = item(MenuItem1, "miPrint", "打印(&T)", scNone, &TfrmSingle::miPrintClick);
    MenuItem1->OnClick = Method(this, &TfrmSingle::MenuItem1Click);
    miVoucherFormats = item(MenuItem1, "miVoucherFormats", "凭证格式", scNone, &TfrmSingle::miVoucherFormatsClick);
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
    mnCondition = popup("mnCondition");
    mnCondition->Tag = 4000;
    popPrint = popup("popPrint");
    popPrint->OnPopup = Method(this, &TfrmSingle::popPrintPopup);
    miDirectPrint = item(popPrint->Items(), "miDirectPrint", "直接打印", scNone, &TfrmSingle::miPrintClick);
    miPriewPrint = item(popPrint->Items(), "miPriewPrint", "打印预览", scNone, &TfrmSingle::miPreviewClick);
    item(popPrint->Items(), "miBreak", "-", scNone, nullptr);
    miVoucherFormatsPrint =
        item(popPrint->Items(), "miVoucherFormatsPrint", "凭证格式", scNone, &TfrmSingle::miVoucherFormatsClick);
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
    return dynamic_cast<TdmSingle*>(DataModule);
}

TwwDBGrid* TfrmSingle::HeadGrid() const
{
    return gdHead;
}

// ---- Set-up ----

void TfrmSingle::InitDefaults()
{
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
    m_pageEndControls->Clear();
    GetPagesLastControls(pgHead, m_pageEndControls.get(), LastControl);
}

void TfrmSingle::AfterInit()
{
    TfrmBase::AfterInit();
    TdmSingle* dm = SingleModule();
    if (dm)
        CollectComboFields();
    if (dm && QBEForm)
        QBEForm->InitMaster(dm->cdsMain);
    tbsUDF->SetTabVisible(false);
    if (dm)
        dm->ApplyLocalCurrencyFormats();
    m_isColorManage = ReadInputSetting("InputSettings003", "IsColorManage", false);
    FastInputEnabled = ReadInputSetting("InputSettings004", "FastInputEnabled", true);
}

void TfrmSingle::AfterShow()
{
    TfrmBase::AfterShow();
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    const AnsiString startKey = StartKey;
    if (!startKey.empty() && OpenMode != 11) {
        StartKeyOpened = true;
        try {
            OpenMain(dm->cdsMain, startKey, "");
        } catch (const Exception& e) {
            WriteAlertLog("Class BaseCF-476", e.Message(), "D");
            throw;
        }
    }
    if (QBEForm)
        QBEForm->InitMaster(dm->cdsMain);
    AfterFirstOpen();
    StartKey.clear();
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
    if (OpenMode == 11)
        ImportXML(startKey);
}

void TfrmSingle::FormCloseSingle(TObject* Sender, TCloseAction& Action)
{
    TfrmBase::FormClose(Sender, Action);
    Action = caFree;
    CloseResult = OpenMode == 7 || OpenMode == 8 ? 1 : 2;
}

void TfrmSingle::FormShowSingle(TObject* Sender)
{
    StartKeyOpened = false;
    // The colour filter needs colour management and its dialog, which this level does not make.
    if (ColorFilterButton) {
        ColorFilterButton->SetVisible(false);
        ToolBar1->Relayout();
    }
    if (m_inheritedShow)
        m_inheritedShow(Sender);
    BuildConditionMenu();
    if (ColorFilterButton && CalculatorButton) {
        ColorFilterButton->SetHint(VarToStr(ConvertForUI("颜色筛选")));
        CalculatorButton->SetHint(VarToStr(ConvertForUI("计算器")));
    }
    if (ImportDone)
        Close();
}

void TfrmSingle::FormResizeSingle(TObject* Sender)
{
    if (m_inheritedResize)
        m_inheritedResize(Sender);
    if (Status && Status->Panels()->Count() > 1)
        Status->Panels()->Items(1)->SetWidth(std::max<Integer>(0, Width() - 290));
}

// ---- Commands ----

bool TfrmSingle::Add(bool ResetDefaults)
{
    TdmSingle* dm = SingleModule();
    if (!dm)
        return false;
    if (ResetDefaults)
        dm->ClearKeptValues();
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
    if (IsFocusPageOne || pgHead->ActivePage() == tbsBrowse)
        pgHead->SetActivePageIndex(0);
    const bool edited = TfrmBase::Edit();
    if (edited)
        TryFocus(EditFocusControl);
    return edited;
}

void TfrmSingle::AddWithValues(const Variant& Values)
{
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
    if (Edit() && Editing(dm->cdsMain))
        dm->ApplyDefaultValues();
}

bool TfrmSingle::Delete(bool Ask)
{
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
    struct SaveFlag {
        TfrmSingle* Form;
        bool& Result;
        ~SaveFlag() { Form->SaveFailed = !Result; }
    } flag{this, result};
    TdmSingle* dm = SingleModule();
    if (!dm)
        return false;
    TwwClientDataSet* cds = dm->cdsMain;
    if (Editing(cds))
        cds->Post();
    if (State == esInsert)
        dm->UpdateDetailKeys();
    if (dm->ApplyDataSet(cds)) {
        result = true;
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
    if (cds->Active() && !Editing(cds))
        cds->Edit();
    return false;
}

bool TfrmSingle::Cancel(bool Ask)
{
    const bool cancelled = TfrmBase::Cancel(Ask);
    if (cancelled)
        LastWhere = "1=1";
    if (TdmSingle* dm = SingleModule())
        dm->SyncColorRecord();
    return cancelled;
}

bool TfrmSingle::CheckRequired(TDataSet* DataSet)
{
    TdmSingle* dm = SingleModule();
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
    if (dm && DataSet == dm->cdsMain && !dm->cdsMain->IndexFieldNames().empty())
        dm->DefaultIndexFields = dm->cdsMain->IndexFieldNames();
    return opened;
}

// ---- Query ----

Integer TfrmSingle::QueryRowLimit()
{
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
    if (!QBEForm) {
        ShowNotAvailable("查询窗口");
        return true;
    }
    const Integer rowLimit = QueryRowLimit();
    QBEForm->SetTopRows(rowLimit);
    if (QBEForm->Execute()) {
        AnsiString where;
        AdjustWhere(QBEForm->Condition(), where);
        RunQuery(where, QBEForm->OrderList(), rowLimit);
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
        if (SQLType == 0) {
            const Variant server = ServerObject();
            if (server.Type() == varDispatch)
                OleCall(server, ServerMember::SetTopRow, {Variant(RowLimit)});
        }
        opened = OpenMain(dm->cdsMain, Where, Order);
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
    pgHead->SetActivePage(tbsBrowse);
    TryFocus(gdHead);
}

// ---- Saved conditions ----

void TfrmSingle::BuildConditionMenu()
{
    mnCondition->Items()->Clear();
    const std::vector<AnsiString> names = LoadSavedConditionNames();
    btnQuery->SetStyle(names.empty() ? tbsButton : tbsDropDown);
    btnQuery->SetDropdownMenu(names.empty() ? nullptr : mnCondition);
    for (Integer i = 0; i < Integer(names.size()); ++i) {
        auto* item = TMenuItem::Create(this);
        item->SetName("mnu" + IntToStr(i));
        item->SetCaption(VarToStr(ConvertForDB(names[i])));
        item->OnClick = Method(this, &TfrmSingle::SavedConditionClick);
        mnCondition->Items()->Add(item);
    }
}

std::vector<AnsiString> TfrmSingle::LoadSavedConditionNames()
{
    TdmSingle* dm = SingleModule();
    const Variant server = ServerObject();
    if (!dm || server.Type() != varDispatch)
        return {};
    TClientDataSet* schemes = dm->cdsSaveCondition;
    std::vector<AnsiString> names;
    try {
        OleCall(server, ServerMember::LoadTable, {VarArrayOf({Brokers->UserID, Brokers->ProgramID})});
        schemes->Close();
        schemes->Open();
        for (schemes->First(); !schemes->Eof(); schemes->Next())
            names.push_back(schemes->FieldByName("NCONDITION")->AsString());
    } catch (const Exception& e) {
        // The saved schemes are a shortcut: the form works on without them.
        WriteAlertLog("SingleCF-BuildConditionMenu", e.Message(), "D");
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
    const AnsiString name = VarToStr(ConvertFromUI(item->Caption()));
    TClientDataSet* schemes = dm->cdsSaveCondition;
    // A scheme deleted since the menu was built does nothing.
    if (!schemes->Active() ||
        !schemes->Locate("NCONDITION;CREATOR;PROGRAMME", VarArrayOf({name, Brokers->UserID, Brokers->ProgramID}),
                         {}))
        return;
    if (!QBEForm) {
        ShowNotAvailable("查询窗口");
        return;
    }
    if (QBEForm->LoadScheme(name)) {
        QBEForm->BuildCondition();
        RunQuery(QBEForm->Condition(), QBEForm->OrderList(), QueryRowLimit());
    }
    ShowBrowsePage();
}

// ---- State, pages and the tool bar ----

void TfrmSingle::StateChanged(Integer Code)
{
    const bool editing = Code != 1;
    TdmSingle* dm = SingleModule();
    if (dm && !dm->KeyFields.empty())
        SetFieldControlsEnabled(this, dm->KeyFields, ",", Code != 2);
    EnablePages(editing);
    TfrmBase::StateChanged(Code);
}

void TfrmSingle::EnablePages(bool Editing)
{
    const Integer last = pgHead->PageCount() - 1;
    for (Integer i = 0; i < kPageRightBits && i < last; ++i)
        pgHead->Pages(i)->SetEnabled(HasRight(i) && Editing);
    if (last >= 0)
        pgHead->Pages(last)->SetEnabled(!Editing);
    pnlHead->SetEnabled(HasRight(0) && Editing);
}

void TfrmSingle::pgHeadChanging(TObject*, bool&)
{
    PreviousPage = pgHead->ActivePage();
}

void TfrmSingle::pgHeadChange(TObject*)
{
    if (!SingleModule())
        return;
    const Integer index = pgHead->ActivePageIndex();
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
    const bool records = cds->Active() && !(cds->Bof() && cds->Eof());
    btnPrint->SetEnabled(btnPrint->Enabled() && !PrintProgramID.empty() && State == esBrowse && records &&
                         PrintRight && MaskAllows(MaskBit::Print));
    for (TMenuItem* item : {miPrint, miPreview, miVoucherFormats})
        item->SetEnabled(btnPrint->Enabled());
    const bool editing = State == esEdit || State == esInsert;
    for (TToolButton* button : {btnOK, btnCancel})
        button->SetEnabled(editing);
    for (TMenuItem* item : {miOK, miCancel})
        item->SetEnabled(editing);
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
    miBBPrint->SetEnabled(miDirectPrint->Enabled() && btnPrint->Enabled() && !PrintProgramID.empty());
    miBBSelectAll->SetEnabled(State == esBrowse && miBBPrint->Enabled());
    miBBUnSelectAll->SetEnabled(miBBSelectAll->Enabled());
    if (TdmSingle* dm = SingleModule())
        dm->SetMultiSelectVisible(miBBSelectAll->Enabled());
}

void TfrmSingle::PaintFieldColors()
{
    TfrmBase::PaintFieldColors();
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    for (const AnsiString& group : Split(RequiredFields, ';')) {
        const auto colon = group.find(':');
        if (colon != AnsiString::npos && Trim(group.substr(0, colon)) == dm->cdsMain->Name())
            SetFieldControlsColor(this, group.substr(colon + 1), ",", RequiredFieldColor);
    }
    if (!dm->KeyFields.empty())
        SetFieldControlsColor(this, dm->KeyFields, ",", KeyFieldColor);
    FitGridColumns(gdHead);
}

// ---- Keyboard ----


void TfrmSingle::GoToPage(bool Forward)
{
    TdmSingle* dm = SingleModule();
    const Integer count = pgHead->PageCount();
    const Integer browse = count - 1;
    Integer index = pgHead->ActivePageIndex();
    const bool editing = Editing(dm->cdsMain);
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
    const bool backward = ctrl && ((Key == VK_TAB && Shift.Contains(ssShift)) || Key == VK_PRIOR);
    const bool forward = ctrl && ((Key == VK_TAB && !Shift.Contains(ssShift)) || Key == VK_NEXT);
    if (backward || forward) {
        GoToPage(forward);
        Key = 0;
    } else if (Key == VK_RETURN && pgHead->ActivePage() == tbsBrowse &&
               dynamic_cast<TwwDBGrid*>(ActiveControl())) {
        pgHead->SetActivePageIndex(0);
        pgHeadChange(pgHead);
        Key = 0;
    }
    TfrmBase::FormKeyDown(Sender, Key, Shift);
}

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
    if ((Key == '+' || Key == '*' || Key == '/') && IsNumericField(FieldOf(control, gdHead))) {
        Key = 0;
        Calculate(control);
        return;
    }
    if (Key != '\r' || dynamic_cast<TCustomMemo*>(control) || !Editing(dm->cdsMain))
        return;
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
        const AnsiString expression = field ? field->Text() : edit ? edit->Text() : AnsiString();
        const AnsiString result = Brokers->CalcExpression(expression);
        if (result.empty())
            return;
        if (field) {
            const bool editable = !field->ReadOnly() &&
                                  (Control == gdHead || (Control->Enabled() && !(edit && edit->ReadOnly())));
            if (!editable)
                return;
            const AnsiString shown = field->DisplayText();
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
    Text.clear();
    const TdmSingle* dm = SingleModule();
    if (!dm || !dm->cdsMain->Active())
        return;
    AnsiString numbered;
    if (dm->AutoNumber && State == esInsert)
        numbered = dm->AutoNumberField;
    bool first = true;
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
        if (!dm)
            throw Exception("no data module");
        AnsiString numbering;
        dm->GetAutoNumberField(numbering);
        const TField* field = numbering.empty() ? nullptr : dm->cdsMain->FindField(numbering);
        AnsiString dateText;
        if (field && field->DataType() == ftDate)
            dateText = FormatDateTime("yyyymmdd", field->AsDateTime());
        else if (Integer digits = 0; field && field->AsString().size() == 8 && TryStrToInt(field->AsString(), digits))
            dateText = field->AsString();
        else
            dateText = FormatDateTime("yyyymmdd", Date());
        No = Brokers->GetNextNumber(dm->cdsMain, dm->MainTable, dm->KeyFields, dateText);
        if (No.empty() || SameText(No, "unKnow"))
            throw Exception("no number");
    } catch (const Exception&) {
        No = "unknown";
        Brokers->ShowMsg("E", "000033", {""}, 936, false, kDefaultButtonOK);
    }
}

// ---- Later levels ----

void TfrmSingle::ShowNotAvailable(const AnsiString& What)
{
    ShowMessage(VarToStr(ConvertForUI(What + "：此功能尚未提供。")));
}

bool TfrmSingle::ShowOptions()
{
    ShowNotAvailable("选项");
    return false;
}

bool TfrmSingle::RemoveAttachments(const AnsiString&)
{
    return false;
}

bool TfrmSingle::ApplyColorFilter()
{
    ShowNotAvailable("颜色筛选");
    return false;
}

void TfrmSingle::BuildFormatMenu()
{
}

void TfrmSingle::ShowPrintFormats()
{
    ShowNotAvailable("凭证格式");
}

// Nothing is imported, so nothing closes the form as if it had been.
void TfrmSingle::ImportXML(const AnsiString&)
{
    ImportDone = false;
    ShowNotAvailable("XML 汇入");
}

void TfrmSingle::CollectComboFields()
{
    TdmSingle* dm = SingleModule();
    if (!dm || (GetSysCodePage() == "936" && GetUICodePage() == "936"))
        return;
    std::vector<AnsiString> required;
    for (const AnsiString& group : Split(RequiredFields, ';')) {
        const auto colon = group.find(':');
        if (colon != AnsiString::npos && SameText(Trim(group.substr(0, colon)), dm->cdsMain->Name()))
            for (const AnsiString& name : Split(group.substr(colon + 1), ','))
                required.push_back(UpperCase(name));
    }
    AnsiString fields;
    for (Integer i = 0; i < ComponentCount(); ++i) {
        const auto* combo = dynamic_cast<const TwwDBCustomComboBox*>(Components(i));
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
        if (std::find(required.begin(), required.end(), name) != required.end())
            continue;
        required.push_back(name);
        fields += (fields.empty() ? "" : ",") + field->FieldName();
    }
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

void TfrmSingle::btnColorQueryClick(TObject*)
{
    ApplyColorFilter();
}

void TfrmSingle::popPrintPopup(TObject*)
{
    BuildFormatMenu();
}

void TfrmSingle::MenuItem1Click(TObject*)
{
    BuildFormatMenu();
}

void TfrmSingle::miVoucherFormatsClick(TObject*)
{
    ShowPrintFormats();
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
    if (dm && !SameText(FieldName, TdmSingle::MultiSelectedName))
        dm->SortByField(FieldName);
}

void TfrmSingle::gdHeadDblClick(TObject*)
{
    if (IsSelectionColumn(gdHead->SelectedField()))
        gdHead->InvertRecordSelection();
    else
        pgHead->SetActivePageIndex(0);
}

void TfrmSingle::gdHeadKeyDown(TObject*, Word& Key, TShiftState Shift)
{
    // Ctrl over a link cell shows the hand; this level has no links, so the grid has no link hint.
    if (State == esBrowse && Shift.Contains(ssCtrl))
        gdHead->SetCursor(gdHead->Hint().empty() ? crDefault : crHandPoint);
    if (Key != VK_SPACE)
        return;
    if (IsSelectionColumn(gdHead->SelectedField()))
        gdHead->InvertRecordSelection();
    RefreshToolbar();
}

void TfrmSingle::gdHeadColEnter(TObject*)
{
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
    if (!dm || !Field || Field != dm->SortField)
        return;
    ImageIndex = TdmSingle::IsAscending(dm->cdsMain) ? 0 : 1;
}

void TfrmSingle::miBBSelectAllClick(TObject*)
{
    pgHead->SetActivePage(tbsBrowse);
    gdHead->SelectAll();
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
    gdHead->UnselectAll();
    cds->EnableControls();
}

void TfrmSingle::P1Click(TObject*)
{
    RefreshBatchMenu();
}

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
}
