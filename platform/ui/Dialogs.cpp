/*
 * Builds message boxes as ordinary forms and runs the open and save dialogs. CreateMessageDialog
 * measures the text and captions, sizes a form from them and fills it with icon, label and
 * buttons; MessageDlgPos shows that form modally and frees it, and the shorter calls all end
 * there. TOpenDialog::Execute copies its properties into a request, has User() choose the file,
 * and copies the result back only if the choice stands. The PUBLISHED blocks at the end list the
 * properties by name.
 */
#include "platform/ui/Dialogs.h"

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/CairoBackend.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/User.h"

#include <algorithm>

namespace {

struct TButtonKind {
    const char* Name;
    const char* Caption;
    TModalResult Result;
};

// Indexed directly by the TMsgDlgBtn value, so the rows must stay in the order of that
// enumeration; a moved row would give a button another one's caption and result. Help carries
// mrNone, which does not end a modal form.
const TButtonKind kButtons[] = {
    {"Yes", "&Yes", mrYes},       {"No", "&No", mrNo},          {"OK", "OK", mrOk},
    {"Cancel", "Cancel", mrCancel}, {"Abort", "&Abort", mrAbort}, {"Retry", "&Retry", mrRetry},
    {"Ignore", "&Ignore", mrIgnore}, {"All", "&All", mrAll},      {"NoToAll", "N&o to All", mrNoToAll},
    {"YesToAll", "Yes to &All", mrYesToAll}, {"Help", "&Help", mrNone},
};

// Null means the type has no caption of its own, and CreateMessageDialog then uses the
// application's title.
const char* DialogCaption(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirm";
    default: return nullptr;
    }
}

// The dialog's measures in dialog units (a quarter of the font's average character width across, an eighth of its
// height down), as the class library lays out its message dialogs.
struct TDialogUnits {
    Integer X = 0;
    Integer Y = 0;
    // Adding half the divisor rounds to the nearest pixel: with X at 7, 10 units are 72 / 4 = 18
    // for an exact 17.5. Down does the same with eighths.
    Integer Across(Integer units) const { return (units * X + 2) / 4; }
    Integer Down(Integer units) const { return (units * Y + 4) / 8; }
};

// Text is measured with the fonts that draw it.
TDialogUnits DialogUnitsOf(TCanvas& measure)
{
    // The sample has 52 letters, so dividing by 26 gives twice the average width, and the halving
    // then rounds up: 338 pixels give 13, then 14 / 2 = 7. The floor of 1 keeps the measures from
    // collapsing to zero.
    const TSize letters = measure.TextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {std::max<Integer>(1, (letters.cx / 26 + 1) / 2), std::max<Integer>(1, letters.cy)};
}

constexpr Integer kIconSize = 32;

// The system's icons of the message types, drawn on the button face: a warning triangle with "!", a red disc
// with a cross, and white discs with "i" and "?".
void DrawDialogIcon(TCanvas& canvas, TMsgDlgType type)
{
    // The whole square gets the face colour first, so the parts outside the triangle or disc blend
    // into the form.
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(Rect(0, 0, kIconSize, kIconSize));
    canvas.Pen()->SetColor(clBlack);
    canvas.Pen()->SetWidth(1);
    switch (type) {
    case mtWarning: canvas.Brush()->SetColor(clYellow); canvas.Polygon({{15, 1}, {30, 29}, {1, 29}}); break;
    case mtError: canvas.Brush()->SetColor(clRed); canvas.Ellipse(1, 1, 31, 31); break;
    case mtInformation:
    case mtConfirmation: canvas.Brush()->SetColor(clWhite); canvas.Ellipse(1, 1, 31, 31); break;
    default: return;
    }
    // Pen and brush both take the mark's colour, since the marks are made of filled rectangles as
    // well as lines.
    const TColor mark = type == mtError ? clWhite : type == mtWarning ? clBlack : clBlue;
    canvas.Brush()->SetColor(mark);
    canvas.Pen()->SetColor(mark);
    switch (type) {
    case mtWarning:
        canvas.FillRect(Rect(14, 9, 18, 21));
        canvas.FillRect(Rect(14, 23, 18, 27));
        break;
    case mtError:
        canvas.Pen()->SetWidth(4);
        canvas.MoveTo(10, 10);
        canvas.LineTo(22, 22);
        canvas.MoveTo(22, 10);
        canvas.LineTo(10, 22);
        break;
    case mtInformation:
        canvas.FillRect(Rect(14, 6, 18, 10));
        canvas.FillRect(Rect(14, 12, 18, 26));
        break;
    // Only mtConfirmation gets here, as the types without an icon have returned above: a polyline
    // draws the hook of the question mark and a rectangle its dot.
    default:
        canvas.Pen()->SetWidth(3);
        canvas.Polyline({{10, 11}, {11, 8}, {14, 6}, {18, 6}, {21, 8}, {22, 11}, {21, 14}, {16, 17}, {16, 21}});
        canvas.FillRect(Rect(14, 23, 18, 27));
        break;
    }
    canvas.Pen()->SetWidth(1);
}

} // namespace

const char* MsgDlgButtonName(TMsgDlgBtn button)
{
    return kButtons[button].Name;
}

const char* MsgDlgButtonCaption(TMsgDlgBtn button)
{
    return kButtons[button].Caption;
}

TModalResult MsgDlgButtonResult(TMsgDlgBtn button)
{
    return kButtons[button].Result;
}

// ---- TMessageForm -------------------------------------------------------------------------------------------------

TMessageForm::TMessageForm(TComponent* owner) : TForm(owner)
{
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
}

// Gives the buttons in tab order, whatever their order among the controls; equal tab orders keep
// the control order. The pointers stay the form's and are not to be freed.
std::vector<TButton*> TMessageForm::Buttons() const
{
    std::vector<TButton*> buttons;
    for (Integer i = 0; i < ControlCount(); ++i) {
        if (auto* button = dynamic_cast<TButton*>(Controls(i)))
            buttons.push_back(button);
    }
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](const TButton* a, const TButton* b) { return a->TabOrder() < b->TabOrder(); });
    return buttons;
}

// The caller gets the form and must free it. The icon, label and buttons are created with the form
// as owner, so they go with it, also when an exception cuts the building short.
TForm* CreateMessageDialog(const AnsiString& message, TMsgDlgType dlgType, TMsgDlgButtons buttons)
{
    auto* form = TMessageForm::Create(Application);
    try {
        form->SetMessage(message);
        form->DlgType = dlgType;
        const char* caption = DialogCaption(dlgType);
        form->SetCaption(caption ? AnsiString(caption) : Application->Title());
        // Enter goes to OK, else Yes, else Retry; Escape goes to Cancel, else No, else OK. With
        // Yes and No alone, Enter means Yes and Escape means No. The fallback need not be in the
        // set: with Abort, Retry and Ignore no button is marked for Escape.
        TMsgDlgBtn defaultButton = mbOK;
        if (!buttons.Contains(mbOK))
            defaultButton = buttons.Contains(mbYes) ? mbYes : mbRetry;
        TMsgDlgBtn cancelButton = mbCancel;
        if (!buttons.Contains(mbCancel))
            cancelButton = buttons.Contains(mbNo) ? mbNo : mbOK;

        // The text is broken into lines no wider than half the screen; the icon stands at its left, the
        // buttons centred below both.
        TCanvas measure(std::make_unique<TCairoBackend>(TSize{1, 1}));
        measure.SetFont(form->Font());
        const TDialogUnits units = DialogUnitsOf(measure);
        const Integer horzMargin = units.Across(8);
        const Integer vertMargin = units.Down(8);
        const Integer horzSpacing = units.Across(10);
        const Integer vertSpacing = units.Down(10);
        const Integer buttonSpacing = units.Across(4);
        const Integer buttonHeight = units.Down(14);
        Integer buttonWidth = units.Across(50);
        Integer count = 0;
        for (Integer b = mbYes; b <= mbHelp; ++b) {
            const auto kind = static_cast<TMsgDlgBtn>(b);
            if (!buttons.Contains(kind))
                continue;
            ++count;
            // The ampersand marks the hotkey and is not drawn as a letter, so it is stripped
            // before measuring. All buttons share the width of the widest, and never go below 50
            // units.
            const TSize caption = measure.TextExtent(StripHotkey(MsgDlgButtonCaption(kind)));
            buttonWidth = std::max(buttonWidth, caption.cx + 8);
        }
        // The width given is the limit for wrapping. DT_CALCRECT draws nothing and sets the
        // rectangle to the size the wrapped text needs.
        TRect textRect(0, 0, Screen->Width() / 2, 0);
        measure.DrawText(message, textRect, DT_EXPANDTABS | DT_CALCRECT | DT_WORDBREAK);
        const bool hasIcon = dlgType != mtCustom;
        // With X 7 and Y 13, a 200 by 13 text beside an icon takes 200 + 32 + 18 = 250 across and
        // 32 down. Two buttons of 88 with a gap of 7 take 183, so the client area is 250 + 28 =
        // 278 wide and 32 + 23 + 16 + 26 = 97 high.
        const Integer iconTextWidth = textRect.Width() + (hasIcon ? kIconSize + horzSpacing : 0);
        const Integer iconTextHeight = hasIcon ? std::max(textRect.Height(), kIconSize) : textRect.Height();
        // The floor of zero keeps an empty button set from adding a negative gap.
        const Integer buttonsWidth = count * buttonWidth + std::max(count - 1, 0) * buttonSpacing;
        const Integer clientWidth = std::max(iconTextWidth, buttonsWidth) + horzMargin * 2;
        form->SetClientSize(clientWidth, iconTextHeight + buttonHeight + vertSpacing + vertMargin * 2);

        if (hasIcon) {
            auto* image = TImage::Create(form);
            image->SetName("Image");
            TBitmap* bitmap = image->Picture()->Bitmap();
            bitmap->SetSize(kIconSize, kIconSize);
            DrawDialogIcon(*bitmap->Canvas(), dlgType);
            // The icon was drawn straight onto the bitmap's canvas, so the image is told of the
            // change afterwards.
            image->PictureChanged();
            image->SetBounds(horzMargin, vertMargin, kIconSize, kIconSize);
            image->SetParent(form);
        }
        auto* text = TLabel::Create(form);
        text->SetName("Message");
        // The label must keep the rectangle measured above, so it may not size itself to its
        // caption.
        text->SetAutoSize(false);
        text->SetWordWrap(true);
        text->SetCaption(message);
        // The left edge is the margin, plus icon and gap if there is an icon: 250 - 200 + 14 = 64
        // in the case above, or 14 without one.
        text->SetBounds(iconTextWidth - textRect.Width() + horzMargin, vertMargin, textRect.Width(),
                        textRect.Height());
        text->SetParent(form);

        // In the same case the row starts at (278 - 183) / 2 = 47 and lies at 32 + 13 + 16 = 61,
        // which leaves the bottom margin of 13 under buttons 23 high.
        Integer x = (clientWidth - buttonsWidth) / 2;
        const Integer y = iconTextHeight + vertMargin + vertSpacing;
        for (Integer b = mbYes; b <= mbHelp; ++b) {
            const auto kind = static_cast<TMsgDlgBtn>(b);
            if (!buttons.Contains(kind))
                continue;
            auto* button = TButton::Create(form);
            button->SetName(MsgDlgButtonName(kind));
            button->SetCaption(MsgDlgButtonCaption(kind));
            button->ModalResult = MsgDlgButtonResult(kind);
            button->SetBounds(x, y, buttonWidth, buttonHeight);
            button->SetParent(form);
            if (kind == defaultButton)
                button->SetDefault(true);
            if (kind == cancelButton)
                button->Cancel = true;
            x += buttonWidth + buttonSpacing;
        }
    } catch (...) {
        form->Free();
        throw;
    }
    return form;
}

// A negative x or y means that coordinate is not given. With both negative the form stays centred
// on the screen; if either is given, centring is switched off, since it would override the place
// set here.
Integer MessageDlgPos(const AnsiString& message, TMsgDlgType dlgType, TMsgDlgButtons buttons, Integer helpContext,
                      Integer x, Integer y)
{
    std::unique_ptr<TForm, TObjectFree> form(CreateMessageDialog(message, dlgType, buttons));
    form->HelpContext = helpContext;
    if (x >= 0)
        form->SetLeft(x);
    if (y >= 0)
        form->SetTop(y);
    if (x >= 0 || y >= 0)
        form->SetPosition(poDesigned);
    return form->ShowModal();
}

Integer MessageDlg(const AnsiString& message, TMsgDlgType dlgType, TMsgDlgButtons buttons, Integer helpContext)
{
    return MessageDlgPos(message, dlgType, buttons, helpContext, -1, -1);
}

void ShowMessage(const AnsiString& message)
{
    // mtCustom gives a box without an icon, titled with the application's title. Its single OK
    // button answers both Enter and Escape.
    MessageDlgPos(message, mtCustom, {mbOK}, 0, -1, -1);
}

void ShowMessageFmt(const AnsiString& format, std::initializer_list<FormatArg> args)
{
    ShowMessage(Format(format, args));
}

// ---- File dialogs -------------------------------------------------------------------------------------------------

TCommonDialog::TCommonDialog(TComponent* owner) : TComponent(owner)
{
}

TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner), m_files(TStringList::Create())
{
}

TOpenDialog::~TOpenDialog() = default;

// Returns true only if a file was chosen and any overwriting was agreed to. On false, FileName,
// FilterIndex and the file list keep their earlier values. The request is filled before OnShow, so
// what a handler assigns to FileName or Filter there does not reach it.
bool TOpenDialog::Execute()
{
    TFileRequest request;
    request.Save = IsSave();
    request.Title = Title;
    request.FileName = FileName;
    request.InitialDir = InitialDir;
    request.Filter = Filter;
    request.FilterIndex = FilterIndex;
    request.DefaultExt = DefaultExt;
    if (OnShow)
        OnShow(this);
    bool chosen = User().ChooseFile(request);
    // Only a name without an extension gets the default one: with "txt", "report" becomes
    // "report.txt" and "report.doc" stays. This has to come before the overwrite question, which
    // must look for the final name.
    if (chosen && !request.DefaultExt.empty() && ExtractFileExt(request.FileName).empty())
        request.FileName += "." + request.DefaultExt;
    if (chosen && request.Save && Options.Contains(ofOverwritePrompt) && FileExists(request.FileName)) {
        const AnsiString question =
            Format("%s already exists.\r\nDo you want to replace it?", {ExtractFileName(request.FileName)});
        // Any answer but Yes turns the choice into a cancel; the file chooser is not opened again.
        chosen = ::MessageBox(GetActiveWindow(), question, Title.empty() ? AnsiString("Save As") : Title,
                              MB_YESNO | MB_ICONWARNING) == IDYES;
    }
    // Called after a cancel as well as after a choice, and before the results are copied to the
    // properties.
    if (OnClose)
        OnClose(this);
    if (!chosen)
        return false;
    FileName = request.FileName;
    FilterIndex = request.FilterIndex;
    // The list holds just the file of the latest successful run.
    m_files->Clear();
    m_files->Add(FileName);
    return true;
}

TSaveDialog::TSaveDialog(TComponent* owner) : TOpenDialog(owner)
{
}

PUBLISHED(TMessageForm, TForm)
{
}

PUBLISHED(TCommonDialog, TComponent)
{
    property("HelpContext", &TCommonDialog::HelpContext).Default(0);
    property("OnShow", &TCommonDialog::OnShow);
    property("OnClose", &TCommonDialog::OnClose);
}

PUBLISHED(TOpenDialog, TCommonDialog)
{
    property("DefaultExt", &TOpenDialog::DefaultExt);
    property("FileName", &TOpenDialog::FileName);
    property("Filter", &TOpenDialog::Filter);
    // This value goes both ways: Execute hands it to the request and, after a choice, takes back
    // the index the request ends with.
    property("FilterIndex", &TOpenDialog::FilterIndex).Default(1);
    property("InitialDir", &TOpenDialog::InitialDir);
    property("Options", &TOpenDialog::Options);
    property("Title", &TOpenDialog::Title);
}

// Adds nothing to the properties listed for TOpenDialog.
PUBLISHED(TSaveDialog, TOpenDialog)
{
}
