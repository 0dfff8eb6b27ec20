/*
 * Turns what the user is shown into log lines while the base class decides the answers. Most
 * overrides call the base first, then log the record it left last in Shown(). A coded message
 * announced through MessageGiven waits in m_message until the next box takes it, so the
 * announcement must come before its box. Modal forms are logged across two calls, paired through
 * m_open. Idle gives the script's step hook its turn before the base class acts.
 */
#include "services/host/ScriptUser.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "platform/ui/Forms.h"
#include "services/host/ScriptFile.h"

namespace {

const char* IconName(TShownIcon icon)
{
    switch (icon) {
    case TShownIcon::Warning: return "warning";
    case TShownIcon::Error: return "error";
    case TShownIcon::Information: return "information";
    case TShownIcon::Confirmation: return "confirmation";
    default: return "none";
    }
}

// Comma-separated, as "Yes,No"; an empty list gives "-" so the log field is never blank.
std::string Joined(const std::vector<AnsiString>& names)
{
    std::string text;
    for (const AnsiString& name : names)
        text += (text.empty() ? "" : ",") + AnsiToUtf8(name);
    return text.empty() ? "-" : text;
}

} // namespace

// Keeps an event on one line: a"b followed by a line feed becomes "a\"b\n". Escaping follows the
// conversion to UTF-8, where no byte of a multi-byte character can equal a quote or backslash; in
// BIG5 a second byte can be a backslash.
std::string QuoteLogText(const AnsiString& text)
{
    std::string quoted = "\"";
    for (const char c : AnsiToUtf8(text)) {
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\r': quoted += "\\r"; break;
        case '\n': quoted += "\\n"; break;
        case '\t': quoted += "\\t"; break;
        default: quoted += c;
        }
    }
    return quoted + "\"";
}

TScriptUser::TScriptUser(TLogLine log) : m_log(std::move(log))
{
}

void TScriptUser::MessageGiven(const AnsiString& kind, const AnsiString& code, const AnsiString& text)
{
    m_message = {kind, code, text};
}

// The box shows the coded message given last when its text begins as the message's text does up to the first
// place an argument goes.
TScriptUser::TCode TScriptUser::CodeOf(const AnsiString& shownText)
{
    // Taken and cleared whether or not it matches, so an old code can't attach itself to a later
    // box.
    TGivenMessage given = std::move(m_message);
    m_message = {};
    if (given.Kind.empty())
        return {};
    // "Record %s is locked" leaves "Record", which matches "Record 12 is locked". Without a % the
    // whole text must match; a text starting with % leaves an empty prefix, which matches every
    // box.
    const AnsiString prefix = Trim(given.Text.substr(0, given.Text.find('%')));
    if (TrimLeft(shownText).rfind(prefix, 0) != 0)
        return {};
    return {given.Kind, given.Code};
}

void TScriptUser::LogBox(const TShown& shown, const TCode& code, const char* source)
{
    m_log(std::string("msgbox source=") + source + " kind=" + AnsiToUtf8(code.Kind) + " code=" +
          AnsiToUtf8(code.Code) + " icon=" + IconName(shown.Icon) + " caption=" + QuoteLogText(shown.Caption) +
          " text=" + QuoteLogText(shown.Text) + " buttons=" + Joined(shown.Buttons) +
          " default=" + (shown.DefaultButton.empty() ? std::string("-") : AnsiToUtf8(shown.DefaultButton)) +
          " answer=" + AnsiToUtf8(ModalResultName(shown.Answer)) + " by=" + (shown.Scripted ? "script" : "default"));
}

void TScriptUser::LogError(const Exception& e)
{
    m_log(std::string("error class=") + e.ClassName() + " text=" + QuoteLogText(e.Message()));
}

Integer TScriptUser::MessageBox(HWND owner, const AnsiString& text, const AnsiString& caption, UINT type)
{
    const TCode code = CodeOf(text);
    try {
        const Integer answer = TScriptedUser::MessageBox(owner, text, caption, type);
        LogBox(Shown().back(), code, "box");
        return answer;
    } catch (...) {
        // A box already recorded is still logged when the base class raises, and the exception
        // goes on to the caller.
        if (!Shown().empty())
            LogBox(Shown().back(), code, "box");
        throw;
    }
}

// The main window shown modally gets no entry in m_open, so its closing is not logged either. A
// message dialog takes its code now, before a nested box can use it up, but is logged at closing,
// when its answer is known.
void TScriptUser::FormShownModal(TCustomForm& form)
{
    TScriptedUser::FormShownModal(form);
    if (m_mainForm && m_mainForm() == &form)
        return;
    const TShown& shown = Shown().back();
    TCode code;
    if (shown.Kind == TShownKind::MessageDialog)
        code = CodeOf(shown.Text);
    else
        m_log("dialog open class=" + form.ClassName() + " caption=" + QuoteLogText(form.Caption()));
    // A position rather than a reference, since boxes shown while this form is open may add to the
    // list.
    m_open[&form] = {Shown().size() - 1, code};
}

void TScriptUser::FormClosedModal(TCustomForm& form, Integer modalResult)
{
    TScriptedUser::FormClosedModal(form, modalResult);
    const auto it = m_open.find(&form);
    if (it == m_open.end())
        return;
    const auto [index, code] = it->second;
    m_open.erase(it);
    if (index < Shown().size() && Shown()[index].Kind == TShownKind::MessageDialog)
        LogBox(Shown()[index], code, "dialog");
    else
        m_log("dialog close class=" + form.ClassName() + " result=" + AnsiToUtf8(ModalResultName(modalResult)));
}

void TScriptUser::Idle(TCustomForm* modalForm)
{
    TCustomForm* main = m_mainForm ? m_mainForm() : nullptr;
    // The hook runs when no form is modal or the main window is; other dialogs go straight to the
    // base class. Once the hook returns false, a modal main window goes there too.
    if ((!modalForm || modalForm == main) && m_step && m_step(modalForm))
        return;
    // A modeless window is closed by the host once the script has ended.
    if (modalForm)
        TScriptedUser::Idle(modalForm);
}

bool TScriptUser::ChooseFile(TFileRequest& request)
{
    // Saved first because the base call may change the request; a cancelled dialog logs this name.
    const AnsiString offered = request.FileName;
    const bool chosen = TScriptedUser::ChooseFile(request);
    const TShown& shown = Shown().back();
    m_log(std::string("file-dialog kind=") + (request.Save ? "save" : "open") + " title=" + QuoteLogText(request.Title) +
          " file=" + QuoteLogText(chosen ? request.FileName : offered) + " answer=" + (chosen ? "OK" : "Cancel") +
          " by=" + (shown.Scripted ? "script" : "default"));
    return chosen;
}

void TScriptUser::ShowFileProperties(const AnsiString& fileName)
{
    TScriptedUser::ShowFileProperties(fileName);
    m_log("properties file=" + QuoteLogText(fileName));
}

void TScriptUser::Beep(UINT type)
{
    TScriptedUser::Beep(type);
    m_log("beep type=" + std::to_string(type));
}
