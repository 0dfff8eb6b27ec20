/*
 * Provides the dialog that shows and edits a formula; EditFormula opens it and returns the stored
 * text once it closes. Two texts are kept side by side: the memo meFormula holds the stored form
 * that callers get, and the rich edit reFormula the coloured display form. btnUpClick translates
 * stored into display and btnDownClick display into stored, and CheckFormula runs both before it
 * calls the server check. SetEditMode switches between viewing and editing: confirming needs a
 * passed check, while cancelling puts back the text that BeginEdit saved.
 */
#include "program/Yruk27DF.h"

#include "framework/host/Brokers.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImgList.h"
#include "platform/graphics/ModuleImages.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WinUser.h"

#include <string_view>

// Points at the dialog that EditFormula has open and goes back to null when that call ends. It
// does not own the form.
TfrmYRUK27DF* frmYRUK27DF = nullptr;

// The tool bar's pictures, drawn for this dialog (16 x 16, the magenta pixels transparent).
YR_MODULE_IMAGE(YRUK27DF_MODI, R"(
    16 16 5
    . FF00FF
    k 000000
    y FFFF00
    r FF0000
    t C08040
    ................
    ............k...
    ...........kr...
    ...........krrk.
    ..........kyyk..
    .........kyyk...
    ........kyyk....
    .......kyyk.....
    ......kyyk......
    .....kyyk.......
    ....kyyk........
    ...kyyk.........
    ..tyyk..........
    ..ktk...........
    .k..............
    ................
)");

// The first line gives width, height and number of colours, then each colour gets a letter, and
// the rows of pixels follow. The number must stay in step with the colour lines when a picture is
// changed.
YR_MODULE_IMAGE(YRUK27DF_CLEAR, R"(
    16 16 5
    . FF00FF
    w FFFFFF
    g 808080
    r FF0000
    s C0C0C0
    ................
    ..gggggggggg....
    ..gwwwwwwwwg....
    ..gwwwwwwwwg....
    ..gwsssssswg....
    ..gwwwwwwwwg....
    ..gwsssssswg....
    ..gwwwwwwwwg....
    ..gwsssssswg....
    ..gwwwwwrrwg..rr
    ..gwwwwwrrrg.rrr
    ..gwwwwwwrrrrrr.
    ..gwwwwwwwrrrr..
    ..gwwwwwwwrrrr..
    ..gggggggrrrrrr.
    ........rrr..rrr
)");

YR_MODULE_IMAGE(YRUK27DF_UP, R"(
    16 16 3
    . FF00FF
    b 0000FF
    n 000080
    ................
    .......nbn......
    ......nbbbn.....
    .....nbbbbbn....
    ....nbbbbbbbn...
    ...nbbbbbbbbbn..
    ..nbbbbbbbbbbbn.
    .nbbbbbbbbbbbbbn
    .....nbbbbbn....
    .....nbbbbbn....
    .....nbbbbbn....
    .....nbbbbbn....
    .....nbbbbbn....
    .....nbbbbbn....
    .....nbbbbbn....
    ................
)");

YR_MODULE_IMAGE(YRUK27DF_DOWN, R"(
    16 16 3
    . FF00FF
    b 0000FF
    n 000080
    ................
    .....nbbbbbn....
    .....nbbbbbn....
    .....nbbbbbn....
    .....nbbbbbn....
    .....nbbbbbn....
    .....nbbbbbn....
    .....nbbbbbn....
    .nbbbbbbbbbbbbbn
    ..nbbbbbbbbbbbn.
    ...nbbbbbbbbbn..
    ....nbbbbbbbn...
    .....nbbbbbn....
    ......nbbbn.....
    .......nbn......
    ................
)");

YR_MODULE_IMAGE(YRUK27DF_OK, R"(
    16 16 3
    . FF00FF
    G 008000
    L 00C000
    ................
    ................
    ................
    .............GG.
    ............GLG.
    ...........GLG..
    ..........GLLG..
    ..........LLG...
    ..GL.....LLG....
    ..GGL...LLG.....
    ...GGL.GLGG.....
    ....GGLLGG......
    .....GGGG.......
    ......GG........
    ................
    ................
)");

YR_MODULE_IMAGE(YRUK27DF_CANCEL, R"(
    16 16 2
    . FF00FF
    r FF0000
    ................
    ................
    ................
    ...rr.......rr..
    ...rrr.....rrr..
    ....rrr...rrr...
    .....rrr.rrr....
    ......rrrrr.....
    .......rrr......
    ......rrrrr.....
    .....rrr.rrr....
    ....rrr...rrr...
    ...rrr.....rrr..
    ...rr.......rr..
    ................
    ................
)");

YR_MODULE_IMAGE(YRUK27DF_CHECK, R"(
    16 16 5
    . FF00FF
    k 000000
    w FFFFFF
    c 00FFFF
    d 804000
    ................
    ................
    ...kkkkkkk......
    ..kk.ccc.kk.....
    ..k.wwccc.k.....
    ..kcwccccck.....
    ..kccccccck.....
    ..kccccccck.....
    ..k.ccccc.k.....
    ..kk.ccc.kk.....
    ...kkkkkkdd.....
    .........ddd....
    ..........ddd...
    ...........ddd..
    ............ddd.
    .............dd.
)");

YR_MODULE_IMAGE(YRUK27DF_QUIT, R"(
    16 16 5
    . FF00FF
    y FFFF00
    G 008000
    t C08040
    d 804000
    ................
    ..dddddddd......
    ..dttttttd......
    ..dttttttd......
    ..dttttttd......
    ..dttttttd..G...
    ..dttttttd...G..
    ..dtttttGGGGGGG.
    ..dttttyGGGGGGG.
    ..dttttttd...G..
    ..dttttttd..G...
    ..dttttttd......
    ..dttttttd......
    ..dttttttd......
    ..dddddddd......
    ................
)");

namespace {

// The tool bar's pictures, in the order of ImageList1.
const char* const kToolImages[] = {"YRUK27DF_MODI", "YRUK27DF_CLEAR", "YRUK27DF_UP",    "YRUK27DF_DOWN",
                                   "YRUK27DF_OK",   "YRUK27DF_CANCEL", "YRUK27DF_CHECK", "YRUK27DF_QUIT"};

// One button of the operator grid. Tag identifies the button and decides in ButtonText what a
// click inserts; Row and Column count from 0 in a grid four columns wide.
struct TOperatorButton {
    Integer Tag;
    const char* Caption;
    const char* Hint;
    Integer Row;
    Integer Column;
    Integer Span; // in columns of the grid
};

// The place on screen comes from Row and Column, not from the order here. A new tag must suit
// ButtonText: 41 to 54 are inserted with brackets, so 41 gives "SQRT()"; 71, 72, 81, 82 and 83
// have cases of their own; the others insert their caption as it is, so 33 gives "<=".
const TOperatorButton kOperators[] = {
    {11, "+", "加", 0, 0, 1},          {12, "-", "减", 0, 1, 1},
    {13, "*", "乘", 0, 2, 1},          {14, "/", "除", 0, 3, 1},
    {21, "(", "左括号", 1, 0, 1},      {22, ")", "右括号", 1, 1, 1},
    {23, "=", "等于", 1, 2, 1},        {24, "<>", "不等于", 1, 3, 1},
    {31, "<", "小于", 2, 0, 1},        {32, ">", "大于", 2, 1, 1},
    {33, "<=", "小于等于", 2, 2, 1},   {34, ">=", "大于等于", 2, 3, 1},
    {41, "SQRT", "平方根", 3, 0, 1},   {42, "LN", "自然对数", 3, 1, 1},
    {43, "LOG", "10为底的对数", 3, 2, 1}, {44, "s", "标准差", 3, 3, 1},
    {51, "SIN", "正弦", 4, 0, 1},      {52, "COS", "余弦", 4, 1, 1},
    {53, "TAN", "正切", 4, 2, 1},      {54, "COT", "余切", 4, 3, 1},
    {71, "且", "逻辑运算符", 5, 0, 2}, {81, "或", "逻辑运算符", 5, 2, 2},
    {82, "如果", "关系运算", 6, 0, 2}, {72, "如果...否则...", "关系运算", 7, 0, 4},
    {83, "否则如果", "关系运算", 6, 2, 2},
};

// Wide enough for the note's longest line under the buttons.
constexpr Integer kButtonWidth = 56;
constexpr Integer kButtonHeight = 24;
constexpr Integer kGroupLeft = 8;
constexpr Integer kGroupTop = 18;

// The characters that stand alone as an operator token, and the ones that end a word.
constexpr std::string_view kOperatorChars = "()*+-/<=>";

// Testing single bytes is enough: the second byte of a two-byte GB character is 0x40 or above, and
// these characters all lie below that, so a Chinese word is not split by mistake.
bool IsOperatorChar(char c)
{
    return kOperatorChars.find(c) != std::string_view::npos;
}

// Line breaks are not tested here; HighlightAtCaret keeps its scans within one line instead.
bool EndsWord(char c)
{
    return c == ' ' || IsOperatorChar(c);
}

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// A GB character of two bytes begins with a lead byte; both go in as one.
bool IsLeadByte(char c)
{
    // char may be signed, in which case a byte such as 0xB0 would be negative and fail the lower
    // bound; hence the cast before comparing.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x81 && byte <= 0xFE;
}

FormatArg ToFormatArg(const Variant& value)
{
    // Whole numbers and fractions keep their kind, so that a message can format them as numbers;
    // what is not listed here goes in as text.
    switch (VarType(value)) {
    case varSmallint:
    case varInteger:
    case varByte:
        return FormatArg::FromVariant(FormatArg(value.AsInteger()));
    case varSingle:
    case varDouble:
    case varCurrency:
        return FormatArg::FromVariant(FormatArg(value.AsDouble()));
    default:
        return FormatArg::FromVariant(FormatArg(VarToStr(value)));
    }
}

// The edit steps answer the caller with a result: a step that raises has not succeeded.
template <class Step>
bool FalseOnError(Step step)
{
    // Only errors derived from Exception turn into false; anything else thrown passes through to
    // the caller.
    try {
        return step();
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

// ---- The check's host link ----

Variant TBrokersFormulaCheckHost::CallCounter(const AnsiString& ServiceName, const Variant& Params)
{
    // Without a broker the check gets an empty Variant as its answer.
    return m_broker ? m_broker->CallCounter(ServiceName, Params) : Variant();
}

void TBrokersFormulaCheckHost::ShowMsg(const AnsiString& Kind, const AnsiString& Code,
                                       const std::vector<Variant>& Args)
{
    if (!m_broker)
        return;
    std::vector<FormatArg> args;
    for (const Variant& arg : Args)
        args.push_back(ToFormatArg(arg));
    m_broker->ShowMsg(Kind, Code, args);
}

// ---- Building the dialog ----

TfrmYRUK27DF::TfrmYRUK27DF(TComponent* owner) : TfrmVKDialog(owner)
{
    SetName("frmYRUK27DF");
    SetBorderStyle(bsSizeable);
    SetClientWidth(640);
    SetClientHeight(360);
    // The order of building matters: BuildFormulaGroup calls BuildToolBar, which loads pictures
    // into this list, and BuildHiddenTexts puts its memos on the group that BuildFormulaGroup
    // makes.
    ImageList1 = TImageList::Create(this);
    ImageList1->SetName("ImageList1");
    ImageList1->SetSize(16, 16);
    BuildOperatorGroup();
    BuildParamGroup();
    BuildFormulaGroup();
    BuildHiddenTexts();

    OnCreate = Method(this, &TfrmYRUK27DF::FormCreate);
    OnShow = Method(this, &TfrmYRUK27DF::FormShow);
    OnCloseQuery = Method(this, &TfrmYRUK27DF::FormCloseQuery);
    OnKeyDown = Method(this, &TfrmYRUK27DF::FormKeyDown);
}

TfrmYRUK27DF::~TfrmYRUK27DF() = default;

void TfrmYRUK27DF::BuildOperatorGroup()
{
    gbOperator = TGroupBox::Create(this);
    gbOperator->SetName("gbOperator");
    gbOperator->SetParent(this);
    gbOperator->SetCaption("运算符");
    gbOperator->SetAlign(alLeft);
    // Four columns of 56 with a margin of 8 on either side: 240.
    gbOperator->SetWidth(kGroupLeft * 2 + kButtonWidth * 4);

    for (const TOperatorButton& op : kOperators) {
        auto* button = TSpeedButton::Create(this);
        button->SetName("btnCalc" + IntToStr(op.Tag));
        button->SetParent(gbOperator);
        button->Tag = op.Tag;
        button->SetCaption(op.Caption);
        button->SetHint(op.Hint);
        // For tag 81 in row 5, column 2, span 2: left 8 + 2 * 56 = 120, top 18 + 5 * 24 = 138,
        // width 112.
        button->SetBounds(kGroupLeft + op.Column * kButtonWidth, kGroupTop + op.Row * kButtonHeight,
                          op.Span * kButtonWidth, kButtonHeight);
        button->OnClick = Method(this, &TfrmYRUK27DF::BtnCalcClick);
    }

    // The note begins under the eight button rows, 0 to 7: 18 + 8 * 24 + 6 = 216. A ninth row
    // needs a larger factor here.
    const Integer noteTop = kGroupTop + 8 * kButtonHeight + 6;
    Bevel1 = TBevel::Create(this);
    Bevel1->SetName("Bevel1");
    Bevel1->SetParent(gbOperator);
    Bevel1->SetShape(bsTopLine);
    Bevel1->SetBounds(kGroupLeft, noteTop, kButtonWidth * 4, 2);
    // Room for the note's two lines; a line too long for the group wraps rather than being cut off.
    Label1 = TLabel::Create(this);
    Label1->SetName("Label1");
    Label1->SetParent(gbOperator);
    Label1->Font()->SetColor(clRed);
    Label1->SetAutoSize(false);
    Label1->SetBounds(kGroupLeft, noteTop + 6, kButtonWidth * 4, 40);
    Label1->SetWordWrap(true);
    Label1->SetCaption("注意事项\r\n1.按Shift+Alt+F5可查看公式代码。");
    Bevel2 = TBevel::Create(this);
    Bevel2->SetName("Bevel2");
    Bevel2->SetParent(gbOperator);
    Bevel2->SetShape(bsTopLine);
    // Placed from the label's own bounds, 222 + 40 + 6 = 268, so it moves along when the label's
    // height changes.
    Bevel2->SetBounds(kGroupLeft, Label1->Top() + Label1->Height() + 6, kButtonWidth * 4, 2);
}

void TfrmYRUK27DF::BuildParamGroup()
{
    gbParams = TGroupBox::Create(this);
    gbParams->SetName("gbParams");
    gbParams->SetParent(this);
    gbParams->SetCaption("参数");
    gbParams->SetAlign(alRight);
    gbParams->SetWidth(130);
    lbParams = TListBox::Create(this);
    lbParams->SetName("lbParams");
    lbParams->SetParent(gbParams);
    lbParams->SetAlign(alClient);
    lbParams->SetDragMode(dmAutomatic);
    lbParams->OnClick = Method(this, &TfrmYRUK27DF::lbParamsClick);
    lbParams->OnDblClick = Method(this, &TfrmYRUK27DF::lbParamsDblClick);
}

void TfrmYRUK27DF::BuildFormulaGroup()
{
    gbFormula = TGroupBox::Create(this);
    gbFormula->SetName("gbFormula");
    gbFormula->SetParent(this);
    gbFormula->SetCaption("计算公式");
    gbFormula->SetAlign(alClient);
    BuildToolBar();

    // Holds the stored form all the time, visible or not, since GetFormula reads it from here.
    // Shift+Alt+F5 shows it together with the splitter.
    meFormula = TMemo::Create(this);
    meFormula->SetName("meFormula");
    meFormula->SetParent(gbFormula);
    meFormula->SetAlign(alBottom);
    meFormula->SetHeight(80);
    meFormula->SetColor(clBtnFace);
    meFormula->SetScrollBars(ssBoth);
    meFormula->SetWordWrap(false);
    meFormula->SetVisible(false);
    spl01 = TSplitter::Create(this);
    spl01->SetName("spl01");
    spl01->SetParent(gbFormula);
    spl01->SetAlign(alBottom);
    spl01->SetVisible(false);

    reFormula = TRichEdit::Create(this);
    reFormula->SetName("reFormula");
    reFormula->SetParent(gbFormula);
    reFormula->SetAlign(alClient);
    reFormula->Font()->SetName("宋体");
    reFormula->Font()->SetCharset(GB2312_CHARSET);
    reFormula->Font()->SetHeight(-13);
    reFormula->SetScrollBars(ssBoth);
    reFormula->SetWordWrap(false);
    // Fires for inserted text as well as for typing; this is how text from the buttons, the
    // parameter list and btnUpClick gets its colours.
    reFormula->OnChange = Method(this, &TfrmYRUK27DF::reFormulaChange);
    reFormula->OnDragOver = Method(this, &TfrmYRUK27DF::reFormulaDragOver);
    reFormula->OnDragDrop = Method(this, &TfrmYRUK27DF::reFormulaDragDrop);
}

void TfrmYRUK27DF::BuildToolBar()
{
    // The position in this list is the image number passed to add below, 0 for btnModi up to 7 for
    // btnQuit, so both must change together.
    for (const char* name : kToolImages) {
        TBitmap picture;
        picture.LoadFromResourceName(HInstance(), name);
        // clFuchsia is the FF00FF that the pictures assign to the dot, which makes those pixels
        // transparent.
        ImageList1->AddMasked(&picture, clFuchsia);
    }
    tb01 = TToolBar::Create(this);
    tb01->SetName("tb01");
    tb01->SetParent(gbFormula);
    tb01->SetAlign(alTop);
    tb01->SetFlat(true);
    tb01->SetImages(ImageList1);
    tb01->ShowCaptions = true;
    tb01->List = true;
    tb01->SetButtonWidth(64);

    Integer left = 0;
    Integer separators = 0;
    const auto add = [&](const char* name, const char* caption, const char* hint, Integer image,
                         void (TfrmYRUK27DF::*handler)(TObject*)) {
        auto* button = TToolButton::Create(this);
        button->SetName(name);
        button->SetParent(tb01);
        // The value only has to grow: steps of 100 keep a new button to the right of the one
        // before it, and so the bar shows them in the order of creation. Separators take a step as
        // well.
        button->SetLeft(left++ * 100);
        button->SetCaption(caption);
        button->SetHint(hint);
        button->SetImageIndex(image);
        button->OnClick = Method(this, handler);
        return button;
    };
    const auto separator = [&] {
        auto* button = TToolButton::Create(this);
        button->SetName("ToolButton" + IntToStr(++separators));
        button->SetParent(tb01);
        button->SetLeft(left++ * 100);
        button->SetStyle(tbsSeparator);
    };
    btnModi = add("btnModi", "修改&M", "修改", 0, &TfrmYRUK27DF::btnModiClick);
    btnDel = add("btnDel", "清除&D", "清除", 1, &TfrmYRUK27DF::btnDelClick);
    separator();
    btnUp = add("btnUp", "反编&U", "反编", 2, &TfrmYRUK27DF::btnUpClick);
    btnDown = add("btnDown", "编绎&D", "编绎", 3, &TfrmYRUK27DF::btnDownClick);
    btnOK = add("btnOK", "确定&O", "确定", 4, &TfrmYRUK27DF::btnOKClick);
    btnCancel = add("btnCancel", "取消&C", "取消", 5, &TfrmYRUK27DF::btnCancelClick);
    separator();
    btnCheck = add("btnCheck", "检查&K", "检查", 6, &TfrmYRUK27DF::btnCheckClick);
    separator();
    btnQuit = add("btnQuit", "退出&Q", "退出", 7, &TfrmYRUK27DF::btnQuitClick);
    // The two translation buttons go with the stored form, so FormKeyDown shows and hides them
    // along with the memo.
    btnUp->SetVisible(false);
    btnDown->SetVisible(false);
}

// Texts a language package may replace as a whole: the keyword lines and the dialog's own words.
void TfrmYRUK27DF::BuildHiddenTexts()
{
    meStrings = TMemo::Create(this);
    meStrings->SetName("meStrings");
    meStrings->SetParent(gbFormula);
    meStrings->SetVisible(false);
    meStrings->SetText("如果\r\n则\r\n如果结束\r\n否则\r\n否则如果\r\n且\r\n或");
    MemLNG = TMemo::Create(this);
    MemLNG->SetName("MemLNG");
    MemLNG->SetParent(gbFormula);
    MemLNG->SetVisible(false);
    MemLNG->SetText("公式正确!!\r\n"
                    "#如果#则#否则#否则如果#如果结束#SQRT#LN#LOG#s#SIN#COS#TAN#COT#\r\n"
                    "+-*/=<>()且或");
}

TSpeedButton* TfrmYRUK27DF::OperatorButton(Integer Tag) const
{
    // The group also holds labels and bevels; they fail the cast and are passed over. An unknown
    // tag ends in null.
    for (Integer i = 0; i < gbOperator->ControlCount(); ++i) {
        auto* button = dynamic_cast<TSpeedButton*>(gbOperator->Controls(i));
        if (button && button->Tag == Tag)
            return button;
    }
    return nullptr;
}

// ---- Modes and the formula ----

const TFormularParameters& TfrmYRUK27DF::Params() const
{
    // Parameters is null again once FormCloseQuery has let the dialog close; the spare list spares
    // callers a null test.
    return Parameters ? *Parameters : m_noParameters;
}

AnsiString TfrmYRUK27DF::GetFormula() const
{
    return meFormula->Text();
}

void TfrmYRUK27DF::SetFormula(const AnsiString& S)
{
    // The memo is filled first because btnUpClick reads the text back from it to rebuild the
    // display.
    meFormula->SetText(S);
    btnUpClick(this);
}

void TfrmYRUK27DF::FillParamList(const TFormularParameters& Params, TListBox* ListBox) const
{
    if (!ListBox)
        return;
    // Cleared first, so that showing the dialog again does not list the names twice.
    ListBox->Items()->Clear();
    for (Integer i = 0; i < Params.Count(); ++i)
        ListBox->Items()->Add(Params.GetName(i));
}

void TfrmYRUK27DF::SetEditMode(bool Value)
{
    Editing = Value;
    // Modify runs opposite to the buttons below: it is on outside editing, unless ViewOnly keeps
    // it off. ViewOnly must therefore be set before this call, as EditFormula does.
    btnModi->SetEnabled(!Value && !ViewOnly);
    btnDel->SetEnabled(Value);
    btnOK->SetEnabled(Value);
    btnCancel->SetEnabled(Value);
    gbOperator->SetEnabled(Value);
    // The operator buttons show their state; the note keeps its colour.
    for (Integer i = 0; i < gbOperator->ControlCount(); ++i) {
        if (auto* button = dynamic_cast<TSpeedButton*>(gbOperator->Controls(i)))
            button->SetEnabled(Value);
    }
    reFormula->SetReadOnly(!Value);
    meFormula->SetReadOnly(!Value);
}

bool TfrmYRUK27DF::BeginEdit()
{
    return FalseOnError([this] {
        // Taken before the editors open for writing; CancelEdit returns to this text.
        SavedFormula = GetFormula();
        SetEditMode(true);
        return true;
    });
}

bool TfrmYRUK27DF::CancelEdit()
{
    return FalseOnError([this] {
        // Rebuilds the display from the saved text as well, which discards what was typed there.
        SetFormula(SavedFormula);
        SetEditMode(false);
        return true;
    });
}

bool TfrmYRUK27DF::ConfirmEdit()
{
    return FalseOnError([this] {
        // A refused formula leaves the dialog in edit mode, where it can be corrected or
        // cancelled.
        if (!CheckFormula())
            return false;
        SetEditMode(false);
        return true;
    });
}

// Both views are made to agree first, so that the text checked is the one the record will hold.
bool TfrmYRUK27DF::CheckFormula()
{
    return FalseOnError([this] {
        // The order counts. The user types in the display, so that text must reach the memo before
        // btnUpClick rebuilds the display from it; the other way round, the typing would be
        // overwritten by the old stored text.
        btnDownClick(this);
        btnUpClick(this);
        TBrokersFormulaCheckHost host(Broker);
        TFormularParameters none;
        return CheckFormulaOnServer(GetFormula(), Parameters ? *Parameters : none, ParamType, host);
    });
}

// ---- Handlers ----

void TfrmYRUK27DF::FormCreate(TObject* Sender)
{
    TfrmVKDialog::FormCreate(Sender);
    // EditFormula fills this list after creating the dialog and before it sets the formula, so it
    // has to exist by then.
    Parameters = std::make_unique<TFormularParameters>();
}

void TfrmYRUK27DF::FormShow(TObject* Sender)
{
    TfrmVKDialog::FormShow(Sender);
    // Done on showing rather than on creation, because EditFormula supplies the names in between.
    FillParamList(Params(), lbParams);
}

void TfrmYRUK27DF::FormCloseQuery(TObject*, bool& CanClose)
{
    CanClose = true;
    if (Editing) {
        // Yes closes only if the formula passes its check, No restores the saved text, and another
        // answer keeps the dialog open with the edit going on. Without a broker nobody can be
        // asked, and the answer counts as No.
        const TModalResult answer = Broker ? Broker->ShowMsg("D", "000002") : mrNo;
        if (answer == mrYes)
            CanClose = ConfirmEdit();
        else if (answer == mrNo)
            CanClose = CancelEdit();
        else
            CanClose = false;
    }
    // Released only when the dialog may really close; as long as it stays open, translation,
    // colouring and the check need the names.
    if (CanClose)
        Parameters.reset();
}

void TfrmYRUK27DF::FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    TfrmVKDialog::FormKeyDown(Sender, Key, Shift);
    // Esc leaves the dialog as Quit does.
    if (Key == VK_ESCAPE && Shift.Empty()) {
        // The zeroed key counts as handled. Quit calls Close and so reaches FormCloseQuery, which
        // means that Esc during an edit leads to the same question.
        Key = 0;
        btnQuitClick(btnQuit);
        return;
    }
    // The intersection drops other flags in the shift state, such as a pressed mouse button.
    // ssCtrl is part of the mask so that Ctrl+Shift+Alt+F5 is not taken for Shift+Alt+F5.
    if (Key != VK_F5 || Shift * TShiftState{ssShift, ssAlt, ssCtrl} != TShiftState{ssShift, ssAlt})
        return;
    // The memo's present state decides for all four controls, so the same keys hide them again.
    const bool show = !meFormula->Visible();
    meFormula->SetVisible(show);
    spl01->SetVisible(show);
    btnUp->SetVisible(show);
    btnDown->SetVisible(show);
}

void TfrmYRUK27DF::btnModiClick(TObject*)
{
    BeginEdit();
}

void TfrmYRUK27DF::btnDelClick(TObject*)
{
    // Empties both the memo and the display. The text saved by BeginEdit is left alone, so Cancel
    // still brings the formula back.
    SetFormula("");
}

void TfrmYRUK27DF::btnOKClick(TObject*)
{
    ConfirmEdit();
}

void TfrmYRUK27DF::btnCancelClick(TObject*)
{
    CancelEdit();
}

void TfrmYRUK27DF::btnCheckClick(TObject*)
{
    if (!CheckFormula() || !Broker)
        return;
    // Under code page 437 the message is the fixed English one; otherwise it is the first line of
    // MemLNG, or empty when that memo has no lines.
    const AnsiString text = GetUICodePage() == "437" ? AnsiString("Formula is correct")
                            : MemLNG->Lines()->Count() > 0 ? MemLNG->Lines()->Strings(0)
                                                           : AnsiString();
    Broker->ShowMsg("I", "200010", {text});
}

void TfrmYRUK27DF::btnQuitClick(TObject*)
{
    Close();
}

// Shows the stored form: the display text goes in a character at a time, so that each word is coloured as it
// grows, just as when it is typed.
void TfrmYRUK27DF::btnUpClick(TObject*)
{
    // The text is inserted through the editor itself, so it must be writable for the moment. The
    // old state is put back on the error path too, where EndUpdate must also match BeginUpdate.
    const bool readOnly = reFormula->ReadOnly();
    reFormula->BeginUpdate();
    reFormula->SetReadOnly(false);
    try {
        reFormula->Clear();
        const AnsiString display = TranslateFormula(meFormula->Text(), Params(), 1);
        size_t start = 0;
        // start may equal the size: a text that ends in a line break still has an empty last line,
        // for which substr gives an empty string. A wholly empty text skips the loop.
        while (start <= display.size() && !display.empty()) {
            const size_t end = display.find("\r\n", start);
            const AnsiString line = display.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
            for (size_t i = 0; i < line.size(); ++i) {
                // A lead byte takes the next byte with it, unless it is the last of the line. For
                // "批A", three bytes, i = 0 inserts two bytes and moves on to 2, where "A" goes in
                // alone.
                const size_t width = IsLeadByte(line[i]) && i + 1 < line.size() ? 2 : 1;
                InsertAtCaret(line.substr(i, width));
                i += width - 1;
            }
            InsertAtCaret("\r\n");
            if (end == AnsiString::npos)
                break;
            start = end + 2;
        }
        // Shows the formula from its beginning, as the inserting has left the caret at the end.
        reFormula->SetSelStart(0);
        reFormula->SetSelLength(0);
    } catch (...) {
        reFormula->SetReadOnly(readOnly);
        reFormula->EndUpdate();
        throw;
    }
    reFormula->SetReadOnly(readOnly);
    reFormula->EndUpdate();
}

void TfrmYRUK27DF::btnDownClick(TObject*)
{
    // -1 is the reverse of the 1 in btnUpClick. The memo is replaced as a whole, so a change typed
    // straight into it counts only after btnUpClick has carried it into the display.
    meFormula->SetText(TranslateFormula(reFormula->Text(), Params(), -1));
}

AnsiString TfrmYRUK27DF::KeywordLine(Integer Index) const
{
    TStrings* lines = meStrings->Lines();
    // A replacement text with too few lines yields an empty word instead of a read past the end.
    return Index < lines->Count() ? lines->Strings(Index) : AnsiString();
}

AnsiString TfrmYRUK27DF::ButtonText(const TSpeedButton& Button) const
{
    const AnsiString caption = Button.Caption();
    const Integer tag = Button.Tag;
    // Later lines of a block start under the caret: at column 4, the closing word gets four blanks
    // before it. max keeps a negative column from turning into a huge size_t.
    const AnsiString indent(size_t(std::max(0, reFormula->CaretPos().X)), ' ');
    const AnsiString condition = "  " + KeywordLine(1) + " ";
    switch (tag) {
    // At column 0 the built-in keywords give "如果  则 ", an empty line for the result and then
    // "如果结束". The condition goes between the two blanks.
    case 82: return KeywordLine(0) + condition + "\r\n\r\n" + indent + KeywordLine(2);
    case 72:
        return KeywordLine(0) + condition + "\r\n\r\n" + indent + KeywordLine(3) + "\r\n\r\n" + indent +
               KeywordLine(2);
    // No closing word here: this branch goes inside a block that has its own.
    case 83: return KeywordLine(4) + condition + "\r\n\r\n";
    case 71:
    case 81: return " " + caption + " ";
    default: break;
    }
    if (tag >= 41 && tag <= 54)
        return caption + "()";
    return caption;
}

void TfrmYRUK27DF::BtnCalcClick(TObject* Sender)
{
    if (!Editing)
        return;
    const auto* button = dynamic_cast<const TSpeedButton*>(Sender);
    if (!button)
        return;
    InsertAtCaret(ButtonText(*button));
    // A click on a button or in the list should not interrupt typing, so the editor gets the focus
    // back.
    FocusEditor();
}

void TfrmYRUK27DF::lbParamsClick(TObject*)
{
    // Notes the name for a drag, since reFormulaDragDrop inserts DraggedParam and does not ask the
    // list. Without a selection the index is -1, and the last name stays.
    const Integer index = lbParams->ItemIndex();
    if (index >= 0 && index < lbParams->Items()->Count())
        DraggedParam = lbParams->Items()->Strings(index);
    FocusEditor();
}

void TfrmYRUK27DF::lbParamsDblClick(TObject* Sender)
{
    // SetEditMode does not disable the list, so this test is what keeps a double click from
    // inserting while the formula is only viewed.
    if (!Editing)
        return;
    const auto* list = dynamic_cast<const TCustomListBox*>(Sender);
    if (!list)
        return;
    const Integer index = list->ItemIndex();
    if (index >= 0 && index < list->Items()->Count())
        InsertAtCaret(list->Items()->Strings(index));
    FocusEditor();
}

void TfrmYRUK27DF::reFormulaDragOver(TObject*, TObject*, Integer X, Integer Y, TDragState, bool& Accept)
{
    // The caret follows the mouse during the drag, so the drop can insert at the caret and ignore
    // its own coordinates. Any source is accepted here; reFormulaDragDrop turns away what is not a
    // list box.
    reFormula->SetSelStart(reFormula->CharFromPos(TPoint{X, Y}));
    reFormula->SetSelLength(0);
    Accept = true;
}

void TfrmYRUK27DF::reFormulaDragDrop(TObject*, TObject* Source, Integer, Integer)
{
    if (!Editing || !dynamic_cast<TCustomListBox*>(Source))
        return;
    InsertAtCaret(DraggedParam);
    FocusEditor();
}

void TfrmYRUK27DF::reFormulaChange(TObject*)
{
    HighlightAtCaret();
}

void TfrmYRUK27DF::InsertAtCaret(const AnsiString& Text)
{
    // Replaces the selected text, if there is any; otherwise the text goes in at the caret.
    reFormula->SetSelText(Text);
}

void TfrmYRUK27DF::FocusEditor()
{
    if (reFormula->CanFocus())
        reFormula->SetFocus();
}

// ---- Colouring ----

void TfrmYRUK27DF::ColourToken(Integer Start, const AnsiString& Token)
{
    TColor colour = reFormula->DefAttributes()->Color();
    const TStrings* words = MemLNG->Lines();
    const AnsiString operators = words->Count() > 2 ? words->Strings(2) : AnsiString();
    const AnsiString keywords = words->Count() > 1 ? words->Strings(1) : AnsiString();
    // The first match wins: operators, then keywords, then parameter names. A word found nowhere
    // gets the default colour, so it loses an earlier one once it stops matching. 且 and 或 stand in
    // the operator line and become teal, while "LOG" is found as "#LOG#" and becomes blue.
    if (operators.find(Token) != AnsiString::npos)
        colour = clTeal;
    else if (keywords.find("#" + Token + "#") != AnsiString::npos)
        colour = clBlue;
    else if (Params().IndexOfName(Token) >= 0)
        colour = clMaroon;
    // The colour applies to the selection, so the token is selected first; HighlightAtCaret puts
    // the caret back afterwards.
    reFormula->SetSelStart(Start);
    reFormula->SetSelLength(Integer(Token.size()));
    reFormula->SelAttributes()->SetColor(colour);
}

// Colours the word left of the caret and the word right of it, then leaves the caret where it was with the
// default colour for what is typed next.
void TfrmYRUK27DF::HighlightAtCaret()
{
    // Colouring changes the editor and may raise its change event again; the flag makes such a
    // nested call return at once.
    if (m_highlighting)
        return;
    m_highlighting = true;
    const AnsiString text = reFormula->Text();
    const Integer caret = std::min<Integer>(reFormula->SelStart(), Integer(text.size()));
    Integer lineStart = caret;
    while (lineStart > 0 && !IsLineBreak(text[size_t(lineStart) - 1]))
        --lineStart;
    Integer lineEnd = caret;
    while (lineEnd < Integer(text.size()) && !IsLineBreak(text[size_t(lineEnd)]))
        ++lineEnd;

    // A blank just typed is skipped, so that the word it ends is coloured: in "SQRT " with the
    // caret at 5, from drops to 4 and the scan then runs back to 0.
    Integer from = caret;
    if (from > lineStart && text[size_t(from) - 1] == ' ')
        --from;
    Integer to = from;
    // An operator is taken as one character. After "A<=" only "=" is the token; "<" got its colour
    // when it was typed.
    if (from > lineStart && IsOperatorChar(text[size_t(from) - 1])) {
        --from;
    } else {
        while (from > lineStart && !EndsWord(text[size_t(from) - 1]))
            --from;
    }
    if (from < to) {
        ColourToken(from, text.substr(size_t(from), size_t(to - from)));
        // Typing inside a word splits it, so the rest on the right needs a new colour as well: a
        // blank put into "LNX" after "LN" makes "LN" a keyword and leaves "X" to be judged alone.
        if (caret < lineEnd) {
            to = caret;
            if (IsOperatorChar(text[size_t(caret)])) {
                to = caret + 1;
            } else {
                while (to < lineEnd && !EndsWord(text[size_t(to)]))
                    ++to;
            }
            if (to > caret)
                ColourToken(caret, text.substr(size_t(caret), size_t(to - caret)));
        }
    }
    reFormula->SetSelStart(caret);
    reFormula->SetSelLength(0);
    reFormula->SelAttributes()->SetColor(reFormula->DefAttributes()->Color());
    m_highlighting = false;
}

// ---- Opening the dialog ----

AnsiString EditFormula(TComponent* Owner, const AnsiString& ParamType, const AnsiString& Formula,
                       const TStrings* Params, bool Editing, bool CanModify)
{
    const std::unique_ptr<TfrmYRUK27DF, TObjectFree> dialog(TfrmYRUK27DF::Create(Owner));
    frmYRUK27DF = dialog.get();
    // Locals are destroyed in reverse order, so the global pointer is cleared before the dialog it
    // points to is freed, also when an exception leaves the function.
    struct TForget {
        ~TForget() { frmYRUK27DF = nullptr; }
    } forget;
    dialog->ParamType = ParamType;
    // The names must be in place before SetFormula, which translates the stored text into display
    // names with them.
    if (Params && dialog->Parameters)
        dialog->Parameters->SetText(Params->Text());
    dialog->SetFormula(Formula);
    dialog->ViewOnly = !CanModify;
    // A caller that forbids changes gets the viewing mode even when it asks for editing.
    dialog->SetEditMode(Editing && CanModify);
    dialog->ShowModal();
    // Read from the memo, which outlives the closing of the window. After a cancelled edit this is
    // the saved text, so a caller can compare it with what it passed in, as EditLineFormula does.
    return dialog->GetFormula();
}

// Pairs handlers with the names they are published under; when one is renamed, the string and the
// member pointer must change together.
PUBLISHED(TfrmYRUK27DF, TfrmVKDialog)
{
    method("FormCreate", &TfrmYRUK27DF::FormCreate);
    method("FormShow", &TfrmYRUK27DF::FormShow);
    method("FormCloseQuery", &TfrmYRUK27DF::FormCloseQuery);
    method("FormKeyDown", &TfrmYRUK27DF::FormKeyDown);
    method("btnModiClick", &TfrmYRUK27DF::btnModiClick);
    method("btnDelClick", &TfrmYRUK27DF::btnDelClick);
    method("btnOKClick", &TfrmYRUK27DF::btnOKClick);
    method("btnCancelClick", &TfrmYRUK27DF::btnCancelClick);
    method("btnCheckClick", &TfrmYRUK27DF::btnCheckClick);
    method("btnQuitClick", &TfrmYRUK27DF::btnQuitClick);
    method("btnUpClick", &TfrmYRUK27DF::btnUpClick);
    method("btnDownClick", &TfrmYRUK27DF::btnDownClick);
    method("BtnCalcClick", &TfrmYRUK27DF::BtnCalcClick);
    method("lbParamsClick", &TfrmYRUK27DF::lbParamsClick);
    method("lbParamsDblClick", &TfrmYRUK27DF::lbParamsDblClick);
    method("reFormulaDragOver", &TfrmYRUK27DF::reFormulaDragOver);
    method("reFormulaDragDrop", &TfrmYRUK27DF::reFormulaDragDrop);
    method("reFormulaChange", &TfrmYRUK27DF::reFormulaChange);
}
