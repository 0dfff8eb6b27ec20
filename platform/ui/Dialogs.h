// Message dialogs and file dialogs. A message dialog is a modal form whose buttons are components named after
// their kind ("Yes", "No", "OK", "Cancel", ...), so callers may change captions and the default button
// before showing it. File dialogs ask the user (User.h) for a file name.
#pragma once

#include "platform/ui/Forms.h"

class TButton;

PUBLISHED_ENUM(TMsgDlgType, mtWarning, mtError, mtInformation, mtConfirmation, mtCustom);
PUBLISHED_ENUM(TMsgDlgBtn, mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll,
               mbHelp);
PUBLISHED_SET(TMsgDlgButtons, TMsgDlgBtn);

inline const TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline const TMsgDlgButtons mbYesAllNoAllCancel{mbYes, mbYesToAll, mbNo, mbNoToAll, mbCancel};
inline const TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline const TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};
inline const TMsgDlgButtons mbAbortIgnore{mbAbort, mbIgnore};

// The component name, the caption and the modal result of each button kind.
const char* MsgDlgButtonName(TMsgDlgBtn button);
const char* MsgDlgButtonCaption(TMsgDlgBtn button);
TModalResult MsgDlgButtonResult(TMsgDlgBtn button);

// The form CreateMessageDialog makes.
class TMessageForm : public TForm {
    DECLARE_CLASS(TMessageForm, TForm)
public:
    explicit TMessageForm(TComponent* owner);

    const AnsiString& Message() const { return m_message; }
    void SetMessage(const AnsiString& message) { m_message = message; }
    TMsgDlgType DlgType = mtCustom;
    // The push buttons in tab order.
    std::vector<TButton*> Buttons() const;

private:
    AnsiString m_message;
};

// A message dialog owned by the application, not yet shown; the caller shows it modally and frees it.
// The default button is OK, else Yes, else Retry; the cancel button Cancel, else No, else OK.
TForm* CreateMessageDialog(const AnsiString& message, TMsgDlgType dlgType, TMsgDlgButtons buttons);
Integer MessageDlg(const AnsiString& message, TMsgDlgType dlgType, TMsgDlgButtons buttons, Integer helpContext);
Integer MessageDlgPos(const AnsiString& message, TMsgDlgType dlgType, TMsgDlgButtons buttons, Integer helpContext,
                      Integer x, Integer y);
// A dialog with the application's title and an OK button.
void ShowMessage(const AnsiString& message);
void ShowMessageFmt(const AnsiString& format, std::initializer_list<FormatArg> args);

PUBLISHED_ENUM(TOpenOption, ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
               ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt,
               ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames,
               ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing, ofDontAddToRecent,
               ofForceShowHidden);
PUBLISHED_SET(TOpenOptions, TOpenOption);

class TCommonDialog : public TComponent {
    DECLARE_CLASS(TCommonDialog, TComponent)
public:
    explicit TCommonDialog(TComponent* owner);

    virtual bool Execute() = 0;
    Integer HelpContext = 0;
    TNotifyEvent OnShow;
    TNotifyEvent OnClose;
};

// Asks for a file to open. Execute answers false when the user cancels.
class TOpenDialog : public TCommonDialog {
    DECLARE_CLASS(TOpenDialog, TCommonDialog)
public:
    explicit TOpenDialog(TComponent* owner);
    ~TOpenDialog() override;

    bool Execute() override;
    TStrings* Files() const { return m_files.get(); }

    AnsiString DefaultExt;
    AnsiString FileName;
    AnsiString Filter;
    Integer FilterIndex = 1;
    AnsiString InitialDir;
    TOpenOptions Options{ofHideReadOnly, ofEnableSizing};
    AnsiString Title;

protected:
    virtual bool IsSave() const { return false; }

private:
    std::unique_ptr<TStringList, TObjectFree> m_files;
};

// Asks for a file to save; with ofOverwritePrompt an existing file is replaced only when the user agrees.
class TSaveDialog : public TOpenDialog {
    DECLARE_CLASS(TSaveDialog, TOpenDialog)
public:
    explicit TSaveDialog(TComponent* owner);

protected:
    bool IsSave() const override { return true; }
};
