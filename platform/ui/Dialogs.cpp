#include "platform/ui/Dialogs.h"

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/User.h"

#include <algorithm>

namespace {

struct TButtonKind {
    const char* Name;
    const char* Caption;
    TModalResult Result;
};

const TButtonKind kButtons[] = {
    {"Yes", "&Yes", mrYes},       {"No", "&No", mrNo},          {"OK", "OK", mrOk},
    {"Cancel", "Cancel", mrCancel}, {"Abort", "&Abort", mrAbort}, {"Retry", "&Retry", mrRetry},
    {"Ignore", "&Ignore", mrIgnore}, {"All", "&All", mrAll},      {"NoToAll", "N&o to All", mrNoToAll},
    {"YesToAll", "Yes to &All", mrYesToAll}, {"Help", "&Help", mrNone},
};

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

// Layout without text metrics: a character cell of the default dialog font.
constexpr Integer kCharWidth = 7;
constexpr Integer kLineHeight = 13;
constexpr Integer kButtonWidth = 75;
constexpr Integer kButtonHeight = 25;
constexpr Integer kSpacing = 8;
constexpr Integer kIconSize = 32;

TPoint TextExtent(const AnsiString& text)
{
    Integer widest = 0;
    Integer lines = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == AnsiString::npos)
            end = text.size();
        widest = std::max<Integer>(widest, static_cast<Integer>(end - start));
        ++lines;
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return {widest * kCharWidth, std::max(lines, 1) * kLineHeight};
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

TForm* CreateMessageDialog(const AnsiString& message, TMsgDlgType dlgType, TMsgDlgButtons buttons)
{
    auto* form = TMessageForm::Create(Application);
    try {
        form->SetMessage(message);
        form->DlgType = dlgType;
        const char* caption = DialogCaption(dlgType);
        form->SetCaption(caption ? AnsiString(caption) : Application->Title());
        TMsgDlgBtn defaultButton = mbOK;
        if (!buttons.Contains(mbOK))
            defaultButton = buttons.Contains(mbYes) ? mbYes : mbRetry;
        TMsgDlgBtn cancelButton = mbCancel;
        if (!buttons.Contains(mbCancel))
            cancelButton = buttons.Contains(mbNo) ? mbNo : mbOK;

        const TPoint text = TextExtent(message);
        const Integer textLeft = kSpacing + (dlgType != mtCustom ? kIconSize + kSpacing : 0);
        Integer count = 0;
        for (Integer b = mbYes; b <= mbHelp; ++b)
            count += buttons.Contains(static_cast<TMsgDlgBtn>(b)) ? 1 : 0;
        const Integer buttonsWidth = count * kButtonWidth + std::max(count - 1, 0) * kSpacing;
        const Integer clientWidth = std::max(textLeft + text.X + kSpacing, buttonsWidth + 2 * kSpacing);
        const Integer textBottom = kSpacing + std::max(text.Y, dlgType != mtCustom ? kIconSize : 0);
        form->SetClientSize(clientWidth, textBottom + kSpacing * 2 + kButtonHeight + kSpacing);

        Integer x = (clientWidth - buttonsWidth) / 2;
        for (Integer b = mbYes; b <= mbHelp; ++b) {
            const auto kind = static_cast<TMsgDlgBtn>(b);
            if (!buttons.Contains(kind))
                continue;
            auto* button = TButton::Create(form);
            button->SetName(MsgDlgButtonName(kind));
            button->SetCaption(MsgDlgButtonCaption(kind));
            button->ModalResult = MsgDlgButtonResult(kind);
            button->SetBounds(x, textBottom + kSpacing * 2, kButtonWidth, kButtonHeight);
            button->SetParent(form);
            if (kind == defaultButton)
                button->SetDefault(true);
            if (kind == cancelButton)
                button->Cancel = true;
            x += kButtonWidth + kSpacing;
        }
    } catch (...) {
        form->Free();
        throw;
    }
    return form;
}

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
    if (chosen && !request.DefaultExt.empty() && ExtractFileExt(request.FileName).empty())
        request.FileName += "." + request.DefaultExt;
    if (chosen && request.Save && Options.Contains(ofOverwritePrompt) && FileExists(request.FileName)) {
        const AnsiString question =
            Format("%s already exists.\r\nDo you want to replace it?", {ExtractFileName(request.FileName)});
        chosen = ::MessageBox(GetActiveWindow(), question, Title.empty() ? AnsiString("Save As") : Title,
                              MB_YESNO | MB_ICONWARNING) == IDYES;
    }
    if (OnClose)
        OnClose(this);
    if (!chosen)
        return false;
    FileName = request.FileName;
    FilterIndex = request.FilterIndex;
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
    property("FilterIndex", &TOpenDialog::FilterIndex).Default(1);
    property("InitialDir", &TOpenDialog::InitialDir);
    property("Options", &TOpenDialog::Options);
    property("Title", &TOpenDialog::Title);
}

PUBLISHED(TSaveDialog, TOpenDialog)
{
}
