// The user of a scripted host run: answers boxes and dialogs from the script's queue as the scripted user does,
// writes what it was shown to the event log, and hands every wait of the module's own window to the script, one
// step at a time. Log lines are UTF-8, one event a line (README.md, "Scripting the host"):
//   msgbox source=box|dialog kind=E code=000038 icon=error caption="..." text="..." buttons=OK,Cancel
//          default=OK answer=OK by=script|default
//   dialog open class=TfrmX caption="..."        dialog close class=TfrmX result=OK
//   error class=EConvertError text="..."         an exception no handler caught, before the box showing it
//   file-dialog kind=open|save title="..." file="..." answer=OK|Cancel by=script|default
//   properties file="..."                         beep type=<n>
// The module's own window, shown modally, is no dialog: the controller's notifications tell of it.
#pragma once

#include "platform/rtl/SysUtils.h"
#include "platform/ui/User.h"

#include <functional>
#include <map>
#include <string>

class TCustomForm;

// A text as a log value: in double quotes, UTF-8, with \" \\ \r \n \t escaped so an event stays on one line.
std::string QuoteLogText(const AnsiString& text);

class TScriptUser : public TScriptedUser {
public:
    using TLogLine = std::function<void(const std::string& utf8Line)>;
    // Called when the module's window waits for the user; answers false when the script has nothing more to do.
    using TStepHook = std::function<bool(TCustomForm* modalForm)>;

    explicit TScriptUser(TLogLine log);

    // The form whose waits belong to the script (the module's window); the hook that runs the next step.
    void SetMainForm(std::function<TCustomForm*()> mainForm) { m_mainForm = std::move(mainForm); }
    void SetStepHook(TStepHook hook) { m_step = std::move(hook); }
    // The coded message the host gave last, so the box showing it can be told by kind and code.
    void MessageGiven(const AnsiString& kind, const AnsiString& code, const AnsiString& text);
    void ForgetMessage() { m_message = {}; }
    // Writes an exception that reached the message loop.
    void LogError(const Exception& e);

    Integer MessageBox(HWND owner, const AnsiString& text, const AnsiString& caption, UINT type) override;
    void FormShownModal(TCustomForm& form) override;
    void FormClosedModal(TCustomForm& form, Integer modalResult) override;
    void Idle(TCustomForm* modalForm) override;
    bool ChooseFile(TFileRequest& request) override;
    void ShowFileProperties(const AnsiString& fileName) override;
    void Beep(UINT type) override;

private:
    struct TGivenMessage {
        AnsiString Kind, Code, Text;
    };
    struct TCode {
        AnsiString Kind = "-", Code = "-";
    };
    TCode CodeOf(const AnsiString& shownText);
    void LogBox(const TShown& shown, const TCode& code, const char* source);

    TLogLine m_log;
    std::function<TCustomForm*()> m_mainForm;
    TStepHook m_step;
    TGivenMessage m_message;
    std::map<const TCustomForm*, std::pair<size_t, TCode>> m_open; // modal forms shown: their entry and code
};
