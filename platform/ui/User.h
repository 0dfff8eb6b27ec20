// The user: whoever answers message boxes, works in modal dialogs and hears beeps. On a display that is the
// person at the screen; in tests and scripts it is a TScriptedUser that answers from a queue (or as pressing
// Enter would) and records everything it was shown. The user in use can be replaced at any time.
#pragma once

#include "platform/rtl/System.h"
#include "platform/ui/Messages.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class TCustomForm;

// What the user was shown.
enum class TShownKind { MessageBox, MessageDialog, ModalForm, OpenDialog, SaveDialog, FileProperties, Beep };

// The icon of a box: as the message dialog's types.
enum class TShownIcon { None, Warning, Error, Information, Confirmation };

struct TShown {
    TShownKind Kind = TShownKind::MessageBox;
    AnsiString Caption;
    AnsiString Text;                 // message text, file name, or the form's class name
    TShownIcon Icon = TShownIcon::None;
    std::vector<AnsiString> Buttons; // button names in tab order: "Yes", "No", "OK", "Cancel", ...
    AnsiString DefaultButton;        // empty when no button is the default
    Integer Answer = 0;              // ID* or modal result; 0 while a modal form is still open
    bool Scripted = false;           // the answer came from the script, not the default
};

// A request to pick a file.
struct TFileRequest {
    bool Save = false;
    AnsiString Title;
    AnsiString FileName;   // initial name; the chosen one on return
    AnsiString InitialDir;
    AnsiString Filter;     // "Text files|*.txt|All|*.*"
    Integer FilterIndex = 1;
    AnsiString DefaultExt;
};

class TUser {
public:
    virtual ~TUser() = default;

    // A system message box: answers the ID* of the button chosen.
    virtual Integer MessageBox(HWND owner, const AnsiString& text, const AnsiString& caption, UINT type) = 0;
    // A modal form (message dialogs included) has just been shown; FormClosedModal follows when its loop ends.
    virtual void FormShownModal(TCustomForm& form) = 0;
    virtual void FormClosedModal(TCustomForm& form, Integer modalResult) = 0;
    // A loop waits and no input will come by itself: act in the innermost modal form (null in the main loop).
    virtual void Idle(TCustomForm* modalForm) = 0;
    virtual bool ChooseFile(TFileRequest& request) = 0;
    virtual void ShowFileProperties(const AnsiString& fileName) = 0;
    virtual void Beep(UINT type) = 0;
};

// An action a script takes inside a modal form (sets a control, clicks a button).
using TUserAction = std::function<void(TCustomForm& form)>;

class TScriptedUser : public TUser {
public:
    // The next box or dialog is answered with this modal result (ID*), or with the button of this name
    // ("Yes", "Cancel", ...); a file dialog takes the text as the chosen file name and mrCancel as cancel.
    TScriptedUser& Answer(Integer modalResult);
    TScriptedUser& Answer(const AnsiString& buttonOrFileName);
    // The next modal form that waits runs the action; a form still open afterwards waits again for the next
    // step. Message boxes pass over actions: an action always goes to a modal form.
    TScriptedUser& Act(TUserAction action);

    const std::vector<TShown>& Shown() const { return m_shown; }
    // The last box or dialog shown ("" when none), as "caption: text" is often all a test needs.
    AnsiString LastText() const;
    Integer PendingAnswers() const { return static_cast<Integer>(m_script.size()); }
    void Clear();

    Integer MessageBox(HWND owner, const AnsiString& text, const AnsiString& caption, UINT type) override;
    void FormShownModal(TCustomForm& form) override;
    void FormClosedModal(TCustomForm& form, Integer modalResult) override;
    // With nothing scripted the user presses Enter in a message dialog (the focused button answers: the first
    // in tab order unless the dialog moved the focus) and closes any other modal form; a
    // form that refuses to close twice in a row raises EInvalidOperation rather than hang. In Run's loop the
    // user quits the application.
    void Idle(TCustomForm* modalForm) override;
    bool ChooseFile(TFileRequest& request) override;
    void ShowFileProperties(const AnsiString& fileName) override;
    void Beep(UINT type) override;

private:
    struct TStep {
        bool IsAction = false;
        Integer Result = 0;
        AnsiString Name;
        TUserAction Action;
    };
    // The next answer for a box, skipping nothing; null when the script holds none (or an action comes first).
    const TStep* NextAnswer() const;
    void AnswerMessageForm(TCustomForm& form, TShown& shown);
    TShown* OpenEntry(const TCustomForm& form);

    std::deque<TStep> m_script;
    std::vector<TShown> m_shown;
    std::vector<std::pair<const TCustomForm*, size_t>> m_open; // modal forms shown and their entries
    const TCustomForm* m_lastClosed = nullptr;
    Integer m_refusals = 0;
};

// The person at a display: boxes become message dialogs shown modally, beeps sound through the window
// backend; input comes from the display, so waiting loops leave the user alone.
class TDesktopUser : public TUser {
public:
    Integer MessageBox(HWND owner, const AnsiString& text, const AnsiString& caption, UINT type) override;
    void FormShownModal(TCustomForm&) override {}
    void FormClosedModal(TCustomForm&, Integer) override {}
    void Idle(TCustomForm*) override {}
    // No file chooser on the desktop yet: the choice is cancelled.
    bool ChooseFile(TFileRequest&) override { return false; }
    void ShowFileProperties(const AnsiString& fileName) override;
    void Beep(UINT type) override;
};

// The user in use; a TScriptedUser until another is installed.
TUser& User();
// Installs a user; null restores a fresh scripted user. Answers the scripted user when that is the one in use.
void SetUser(std::unique_ptr<TUser> user);
TScriptedUser* ScriptedUser();
