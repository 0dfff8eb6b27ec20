#include "platform/ui/User.h"

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WindowBackend.h"

#include <algorithm>
#include <filesystem>

namespace {

struct TInstalledUser {
    std::unique_ptr<TUser> User = std::make_unique<TScriptedUser>();
};

TInstalledUser& Installed()
{
    static TInstalledUser installed;
    return installed;
}

TShownIcon IconOfType(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return TShownIcon::Error;
    case MB_ICONQUESTION: return TShownIcon::Confirmation;
    case MB_ICONEXCLAMATION: return TShownIcon::Warning;
    case MB_ICONASTERISK: return TShownIcon::Information;
    default: return TShownIcon::None;
    }
}

TShownIcon IconOfDialog(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return TShownIcon::Warning;
    case mtError: return TShownIcon::Error;
    case mtInformation: return TShownIcon::Information;
    case mtConfirmation: return TShownIcon::Confirmation;
    default: return TShownIcon::None;
    }
}

struct TBoxButton {
    const char* Name;
    Integer Id;
};

std::vector<TBoxButton> ButtonsOfType(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{"OK", IDOK}, {"Cancel", IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{"Abort", IDABORT}, {"Retry", IDRETRY}, {"Ignore", IDIGNORE}};
    case MB_YESNOCANCEL: return {{"Yes", IDYES}, {"No", IDNO}, {"Cancel", IDCANCEL}};
    case MB_YESNO: return {{"Yes", IDYES}, {"No", IDNO}};
    case MB_RETRYCANCEL: return {{"Retry", IDRETRY}, {"Cancel", IDCANCEL}};
    default: return {{"OK", IDOK}};
    }
}

// Runs a scripted step as input arrives: what a handler lets through is shown, not thrown at the script.
template <class F>
void AsInput(TObject* sender, F&& step)
{
    try {
        step();
    } catch (...) {
        Application->HandleException(sender);
    }
}

} // namespace

TUser& User()
{
    return *Installed().User;
}

void SetUser(std::unique_ptr<TUser> user)
{
    Installed().User = user ? std::move(user) : std::make_unique<TScriptedUser>();
}

TScriptedUser* ScriptedUser()
{
    return dynamic_cast<TScriptedUser*>(Installed().User.get());
}

// ---- TScriptedUser ------------------------------------------------------------------------------------------------

TScriptedUser& TScriptedUser::Answer(Integer modalResult)
{
    TStep step;
    step.Result = modalResult;
    m_script.push_back(std::move(step));
    return *this;
}

TScriptedUser& TScriptedUser::Answer(const AnsiString& buttonOrFileName)
{
    TStep step;
    step.Name = buttonOrFileName;
    m_script.push_back(std::move(step));
    return *this;
}

TScriptedUser& TScriptedUser::Act(TUserAction action)
{
    TStep step;
    step.IsAction = true;
    step.Action = std::move(action);
    m_script.push_back(std::move(step));
    return *this;
}

AnsiString TScriptedUser::LastText() const
{
    for (auto it = m_shown.rbegin(); it != m_shown.rend(); ++it) {
        if (it->Kind == TShownKind::MessageBox || it->Kind == TShownKind::MessageDialog)
            return it->Text;
    }
    return {};
}

void TScriptedUser::Clear()
{
    m_script.clear();
    m_shown.clear();
    m_open.clear();
    m_lastClosed = nullptr;
    m_refusals = 0;
}

const TScriptedUser::TStep* TScriptedUser::NextAnswer() const
{
    if (m_script.empty() || m_script.front().IsAction)
        return nullptr;
    return &m_script.front();
}

Integer TScriptedUser::MessageBox(HWND, const AnsiString& text, const AnsiString& caption, UINT type)
{
    TShown shown;
    shown.Kind = TShownKind::MessageBox;
    shown.Caption = caption;
    shown.Text = text;
    shown.Icon = IconOfType(type);
    const std::vector<TBoxButton> buttons = ButtonsOfType(type);
    for (const TBoxButton& button : buttons)
        shown.Buttons.push_back(button.Name);
    size_t defaultIndex = (type & MB_DEFMASK) >> 8;
    if (defaultIndex >= buttons.size())
        defaultIndex = 0;
    shown.DefaultButton = buttons[defaultIndex].Name;
    Integer answer = buttons[defaultIndex].Id;
    if (const TStep* step = NextAnswer()) {
        auto it = std::find_if(buttons.begin(), buttons.end(), [&](const TBoxButton& button) {
            return step->Name.empty() ? button.Id == step->Result : SameText(step->Name, button.Name);
        });
        if (it == buttons.end()) {
            m_shown.push_back(shown);
            const AnsiString wanted = step->Name.empty() ? IntToStr(step->Result) : step->Name;
            m_script.pop_front();
            throw EInvalidOperation("The scripted answer " + wanted + " matches no button of the box \"" + text +
                                    "\"");
        }
        answer = it->Id;
        shown.Scripted = true;
        m_script.pop_front();
    }
    shown.Answer = answer;
    m_shown.push_back(std::move(shown));
    return answer;
}

void TScriptedUser::FormShownModal(TCustomForm& form)
{
    TShown shown;
    shown.Caption = form.Caption();
    if (auto* dialog = dynamic_cast<TMessageForm*>(&form)) {
        shown.Kind = TShownKind::MessageDialog;
        shown.Text = dialog->Message();
        shown.Icon = IconOfDialog(dialog->DlgType);
        for (TButton* button : dialog->Buttons()) {
            shown.Buttons.push_back(button->Name());
            if (button->Default())
                shown.DefaultButton = button->Name();
        }
    } else {
        shown.Kind = TShownKind::ModalForm;
        shown.Text = form.ClassName();
    }
    m_shown.push_back(std::move(shown));
    m_open.emplace_back(&form, m_shown.size() - 1);
}

TShown* TScriptedUser::OpenEntry(const TCustomForm& form)
{
    for (auto it = m_open.rbegin(); it != m_open.rend(); ++it) {
        if (it->first == &form)
            return &m_shown[it->second];
    }
    return nullptr;
}

void TScriptedUser::FormClosedModal(TCustomForm& form, Integer modalResult)
{
    if (TShown* shown = OpenEntry(form))
        shown->Answer = modalResult;
    auto it = std::find_if(m_open.rbegin(), m_open.rend(), [&](const auto& entry) { return entry.first == &form; });
    if (it != m_open.rend())
        m_open.erase(std::next(it).base());
    if (m_lastClosed == &form) {
        m_lastClosed = nullptr;
        m_refusals = 0;
    }
}

void TScriptedUser::AnswerMessageForm(TCustomForm& form, TShown& shown)
{
    auto& dialog = static_cast<TMessageForm&>(form);
    const std::vector<TButton*> buttons = dialog.Buttons();
    TButton* chosen = nullptr;
    if (const TStep* step = NextAnswer()) {
        auto it = std::find_if(buttons.begin(), buttons.end(), [&](const TButton* button) {
            return step->Name.empty() ? button->ModalResult == step->Result : SameText(step->Name, button->Name());
        });
        const AnsiString wanted = step->Name.empty() ? IntToStr(step->Result) : step->Name;
        m_script.pop_front();
        if (it == buttons.end())
            throw EInvalidOperation("The scripted answer " + wanted + " matches no button of the dialog \"" +
                                    dialog.Message() + "\"");
        chosen = *it;
        shown.Scripted = true;
    } else {
        // Enter clicks the button that has the focus (the first in tab order when the dialog showed), else the
        // default button.
        chosen = dynamic_cast<TButton*>(form.ActiveControl());
        if (!chosen) {
            auto it =
                std::find_if(buttons.begin(), buttons.end(), [](const TButton* button) { return button->Default(); });
            chosen = it != buttons.end() ? *it : (buttons.empty() ? nullptr : buttons.front());
        }
    }
    if (!chosen) {
        form.Close();
        return;
    }
    AsInput(chosen, [&] { chosen->Click(); });
}

void TScriptedUser::Idle(TCustomForm* modalForm)
{
    if (!modalForm) {
        TCustomForm* active = Screen ? Screen->ActiveCustomForm() : nullptr;
        if (!m_script.empty() && m_script.front().IsAction && active) {
            TUserAction action = std::move(m_script.front().Action);
            m_script.pop_front();
            AsInput(active, [&] { action(*active); });
            return;
        }
        if (Application->Running())
            Application->Terminate();
        return;
    }
    if (!m_script.empty() && m_script.front().IsAction) {
        TUserAction action = std::move(m_script.front().Action);
        m_script.pop_front();
        m_refusals = 0;
        if (TShown* shown = OpenEntry(*modalForm))
            shown->Scripted = true;
        AsInput(modalForm, [&] { action(*modalForm); });
        return;
    }
    TShown* shown = OpenEntry(*modalForm);
    if (dynamic_cast<TMessageForm*>(modalForm) && shown && modalForm->ModalResult == mrNone) {
        AnswerMessageForm(*modalForm, *shown);
        return;
    }
    // Nothing scripted: the user closes the window. A form that keeps refusing would hold the loop forever.
    if (m_lastClosed == modalForm) {
        if (++m_refusals >= 2)
            throw EInvalidOperation("The scripted user cannot close the modal form " + modalForm->ClassName() +
                                    ": it refuses to close");
    } else {
        m_lastClosed = modalForm;
        m_refusals = 0;
    }
    AsInput(modalForm, [&] { modalForm->Close(); });
}

bool TScriptedUser::ChooseFile(TFileRequest& request)
{
    TShown shown;
    shown.Kind = request.Save ? TShownKind::SaveDialog : TShownKind::OpenDialog;
    shown.Caption = request.Title;
    shown.Text = request.FileName;
    bool chosen = false;
    if (const TStep* step = NextAnswer()) {
        if (!step->Name.empty()) {
            request.FileName = step->Name;
            chosen = true;
        } else {
            chosen = step->Result == mrOk;
        }
        shown.Scripted = true;
        m_script.pop_front();
    }
    shown.Answer = chosen ? mrOk : mrCancel;
    m_shown.push_back(std::move(shown));
    return chosen;
}

void TScriptedUser::ShowFileProperties(const AnsiString& fileName)
{
    TShown shown;
    shown.Kind = TShownKind::FileProperties;
    shown.Text = fileName;
    m_shown.push_back(std::move(shown));
}

void TScriptedUser::Beep(UINT type)
{
    TShown shown;
    shown.Kind = TShownKind::Beep;
    shown.Answer = static_cast<Integer>(type);
    m_shown.push_back(std::move(shown));
}

// ---- TDesktopUser -------------------------------------------------------------------------------------------------

namespace {

TMsgDlgType DialogTypeOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return mtError;
    case MB_ICONQUESTION: return mtConfirmation;
    case MB_ICONEXCLAMATION: return mtWarning;
    case MB_ICONASTERISK: return mtInformation;
    default: return mtCustom;
    }
}

} // namespace

Integer TDesktopUser::MessageBox(HWND, const AnsiString& text, const AnsiString& caption, UINT type)
{
    const std::vector<TBoxButton> buttons = ButtonsOfType(type);
    TMsgDlgButtons kinds;
    for (const TBoxButton& button : buttons) {
        for (Integer b = mbYes; b <= mbHelp; ++b) {
            if (SameText(MsgDlgButtonName(static_cast<TMsgDlgBtn>(b)), button.Name))
                kinds.Include(static_cast<TMsgDlgBtn>(b));
        }
    }
    std::unique_ptr<TForm, TObjectFree> dialog(CreateMessageDialog(text, DialogTypeOf(type), kinds));
    dialog->SetCaption(caption);
    size_t defaultIndex = (type & MB_DEFMASK) >> 8;
    if (defaultIndex >= buttons.size())
        defaultIndex = 0;
    // As the system's box does, the default button also has the focus.
    for (TButton* button : static_cast<TMessageForm&>(*dialog).Buttons()) {
        button->SetDefault(SameText(button->Name(), buttons[defaultIndex].Name));
        if (button->Default())
            button->SetTabOrder(0);
    }
    const Integer result = dialog->ShowModal();
    return result == mrNone ? IDCANCEL : result;
}

void TDesktopUser::ShowFileProperties(const AnsiString& fileName)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(MapPath(fileName), error);
    MessageDlg(ExtractFileName(fileName) + "\r\n" + ExtractFilePath(fileName) + "\r\n" + (error ? AnsiString("?") : IntToStr(static_cast<Int64>(size))) + " bytes",
               mtInformation, {mbOK}, 0);
}

void TDesktopUser::Beep(UINT)
{
    WindowBackend().Beep();
}
