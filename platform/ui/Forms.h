// Forms, the application and the screen. A form is a top-level window with its activation, focus bookkeeping,
// keyboard preview and dialog keys, shown modelessly or in a modal loop that runs until ModalResult is set.
// Application runs the message loop and shows what handlers let through; Screen keeps the forms, the active
// form and control, the cursor and the system fonts.
#pragma once

#include "platform/ui/Controls.h"

#include <vector>

class TForm;
class TDataModule;

PUBLISHED_ENUM(TFormBorderStyle, bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin);
using TBorderStyle = TFormBorderStyle;
PUBLISHED_ENUM(TBorderIcon, biSystemMenu, biMinimize, biMaximize, biHelp);
PUBLISHED_SET(TBorderIcons, TBorderIcon);
PUBLISHED_ENUM(TPosition, poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
               poDesktopCenter, poMainFormCenter, poOwnerFormCenter);
PUBLISHED_ENUM(TFormStyle, fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop);
PUBLISHED_ENUM(TWindowState, wsNormal, wsMinimized, wsMaximized);
PUBLISHED_ENUM(TCloseAction, caNone, caHide, caFree, caMinimize);
enum TFormStateItem { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = TSet<TFormStateItem>;

using TCloseEvent = TEvent<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = TEvent<void(TObject* sender, bool& canClose)>;
using TShortCutEvent = TEvent<void(TMessage& message, bool& handled)>;
using TExceptionEvent = TEvent<void(TObject* sender, Exception* e)>;
using TIdleEvent = TEvent<void(TObject* sender, bool& done)>;
using TMessageEvent = TEvent<void(TMsg& message, bool& handled)>;
using TShowHintEvent = TEvent<void(AnsiString& hintStr, bool& canShow, THintInfo& hintInfo)>;
PUBLISHED_EVENT(TCloseEvent);
PUBLISHED_EVENT(TCloseQueryEvent);
PUBLISHED_EVENT(TShortCutEvent);

// A windowed control whose contents may scroll; forms and scroll boxes build on it.
class TScrollingWinControl : public TWinControl {
    DECLARE_CLASS(TScrollingWinControl, TWinControl)
public:
    explicit TScrollingWinControl(TComponent* owner);

    bool AutoScroll = true;
};

class TCustomForm : public TScrollingWinControl {
    DECLARE_CLASS(TCustomForm, TScrollingWinControl)
public:
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;
    void AfterConstruction() override;
    void BeforeDestruction() override;

    TFormBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TFormBorderStyle style);
    TBorderIcons BorderIcons() const { return m_borderIcons; }
    void SetBorderIcons(TBorderIcons icons);
    TPosition Position() const { return m_position; }
    void SetPosition(TPosition position) { m_position = position; }
    TFormStyle FormStyle() const { return m_formStyle; }
    void SetFormStyle(TFormStyle style);
    TWindowState WindowState() const { return m_windowState; }
    void SetWindowState(TWindowState state);
    TFormState FormState() const { return m_formState; }
    // The form holds the focus of the application.
    bool Active() const { return m_active; }
    TWinControl* ActiveControl() const { return m_activeControl; }
    // Raises EInvalidOperation "Cannot focus a disabled or invisible window" for a control that cannot take it.
    void SetActiveControl(TWinControl* control);

    bool KeyPreview = false;
    TModalResult ModalResult = mrNone;
    bool Scaled = true;
    Integer PixelsPerInch = 96;
    bool OldCreateOrder = false;
    AnsiString HelpFile;

    void SetVisible(bool visible) override;
    bool Showing() const override;
    TRect BorderInsets() const override;

    void Show();
    void Hide() { SetVisible(false); }
    // Shows the form and runs messages until ModalResult is set and the form agrees to close; answers the
    // result. Raises EInvalidOperation "Cannot make a visible window modal" for a visible or disabled form.
    virtual TModalResult ShowModal();
    // Asks OnCloseQuery, then OnClose with the action (hide; free releases the form). In a modal loop it only
    // sets ModalResult to mrCancel; closing the main form ends the application.
    void Close();
    virtual bool CloseQuery();
    // Frees the form once the messages queued before have been handled.
    void Release();
    void SetFocus() override;
    void FocusControl(TWinControl* control);
    void DefocusControl(TWinControl* control, bool removing);
    // Runs the exit and enter notifications of a focus change; false when a handler moved the focus elsewhere.
    bool SetFocusedControl(TWinControl* control);
    TWinControl* FocusedControl() const { return m_focusedControl; }
    // The form's menu bar (the menus unit gives it meaning); it takes room above the client area.
    TMainMenu* Menu() const { return m_menu; }
    void SetMenu(TMainMenu* menu);
    // A key that OnShortCut or the form's menu takes.
    // Opens the menu bar at the item under a screen point, by an accelerator, or at its first item.
    bool TrackMenuBar(const TPoint* point, char accelerator);
    virtual bool IsShortCut(TMessage& keyMessage);
    // A click began on sender: the active control drops what it has open (CM_CANCELMODE, LParam the sender).
    void SendCancelMode(TControl* sender);

    void Dispatch(TMessage& message) override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    TNotifyEvent OnPaint;
    TShortCutEvent OnShortCut;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void PaintWindow(HDC dc) override;
    void Notification(TComponent* component, TOperation operation) override;
    virtual void DoCreate();
    virtual void DoDestroy();
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction& action);
    virtual void Activate();
    virtual void Deactivate();
    virtual void Paint();
    void CloseModal();
    void SetActive(bool active);
    void SetWindowFocus();
    // The window styles the border style and icons give.
    DWORD FrameStyle() const;
    DWORD FrameExStyle() const;

private:
    void ShowingChanged();
    void DialogKey(TMessage& message);
    void NextDialogControl(TMessage& message);
    void PlaceOnScreen();
    void ApplyWindowState();

    TFormBorderStyle m_borderStyle = bsSizeable;
    TBorderIcons m_borderIcons{biSystemMenu, biMinimize, biMaximize};
    TPosition m_position = poDesigned;
    TFormStyle m_formStyle = fsNormal;
    TWindowState m_windowState = wsNormal;
    TFormState m_formState;
    bool m_active = false;
    bool m_placed = false;
    TWinControl* m_activeControl = nullptr;
    TWinControl* m_focusedControl = nullptr;
    TMainMenu* m_menu = nullptr;
};

class TForm : public TCustomForm {
    DECLARE_CLASS(TForm, TCustomForm)
public:
    explicit TForm(TComponent* owner);
};

class TApplication : public TComponent {
    DECLARE_CLASS(TApplication, TComponent)
public:
    explicit TApplication(TComponent* owner);
    ~TApplication() override;

    // The application's hidden window: the owner of the forms' windows.
    HWND Handle();
    TForm* MainForm() const { return m_mainForm; }
    // The host names its main form; the first form made by CreateForm becomes it too.
    void SetMainForm(TForm* form);
    bool ShowMainForm = true;
    AnsiString Title() const;
    void SetTitle(const AnsiString& title) { m_title = title; }
    // The running program's file name.
    AnsiString ExeName() const;
    AnsiString HelpFile;

    TColor HintColor = clInfoBk;
    Integer HintPause = 500;
    Integer HintShortPause = 50;
    Integer HintHidePause = 2500;
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool showHint);
    // The long hint of the control under the mouse; OnHint follows a change.
    const AnsiString& Hint() const { return m_hint; }
    void SetHint(const AnsiString& hint);
    // The hint now shown (HintControl null when none).
    const THintInfo& CurrentHint() const { return m_hintInfo; }
    bool HintShowing() const { return m_hintShowing; }
    void ActivateHint(TPoint cursorPos);
    void CancelHint();
    void HideHint();
    void HintMouseMessage(TControl* control, TMessage& message);
    // The mouse left the application's windows: no control is under it, and no hint stays or comes.
    void MouseLeft();
    // A window was activated: the hint of a control of another one goes.
    void FormActivated();

    void Initialize() {}
    void Run();
    void Terminate();
    // Set once the quit message ends the loop; Run clears it when it returns, so a later loop runs afresh.
    bool Terminated() const { return m_terminated; }
    // Run's loop is running.
    bool Running() const { return m_running; }
    // Handles every queued message, then returns.
    void ProcessMessages();
    // Handles one message, or waits for input when there is none.
    void HandleMessage();
    // Shows the exception being handled (call it inside a catch block); EAbort is silent.
    void HandleException(TObject* sender);
    void ShowException(const Exception& e);
    Integer MessageBox(const AnsiString& text, const AnsiString& caption = {}, UINT flags = MB_OK);
    // Makes a form owned by the application; the first becomes the main form.
    TCustomForm* CreateForm(TClass formClass);
    template <class T>
    void CreateForm(T*& reference)
    {
        reference = static_cast<T*>(CreateForm(T::StaticClass()));
    }
    void Minimize();
    void Restore();
    void BringToFront();

    // The modal forms now running, innermost last.
    const std::vector<TCustomForm*>& ModalForms() const { return m_modalForms; }
    TCustomForm* ModalForm() const { return m_modalForms.empty() ? nullptr : m_modalForms.back(); }
    void ModalStarted(TCustomForm* form);
    void ModalFinished(TCustomForm* form);
    void ControlDestroyed(TControl* control);

    TExceptionEvent OnException;
    TIdleEvent OnIdle;
    TMessageEvent OnMessage;
    TNotifyEvent OnHint;
    TShowHintEvent OnShowHint;

private:
    bool ProcessMessage(TMsg& message);
    bool IsKeyMsg(TMsg& message);
    void Idle();
    void WndProc(TMessage& message);
    void HintTimerExpired(UINT timer);

    HWND m_handle = 0;
    TForm* m_mainForm = nullptr;
    AnsiString m_title;
    bool m_terminated = false;
    bool m_running = false;
    bool m_showHint = true;
    AnsiString m_hint;
    THintInfo m_hintInfo;
    bool m_hintShowing = false;
    TControl* m_mouseControl = nullptr;
    bool m_hintPending = false;
    std::vector<TCustomForm*> m_modalForms;
};

class TScreen : public TComponent {
    DECLARE_CLASS(TScreen, TComponent)
public:
    explicit TScreen(TComponent* owner);
    ~TScreen() override;

    // Forms in z-order of activation: the last active first.
    Integer FormCount() const { return static_cast<Integer>(m_forms.size()); }
    TForm* Forms(Integer index) const;
    Integer CustomFormCount() const { return static_cast<Integer>(m_customForms.size()); }
    TCustomForm* CustomForms(Integer index) const;
    TForm* ActiveForm() const { return m_activeForm; }
    TCustomForm* ActiveCustomForm() const { return m_activeCustomForm; }
    TWinControl* ActiveControl() const { return m_activeControl; }
    TCustomForm* FocusedForm() const { return m_focusedForm; }
    Integer DataModuleCount() const { return static_cast<Integer>(m_dataModules.size()); }
    TDataModule* DataModules(Integer index) const;

    // The cursor for the whole screen (crHourGlass while the program works); crDefault leaves it to the
    // controls under the mouse.
    TCursor Cursor() const { return m_cursor; }
    void SetCursor(TCursor cursor);
    // The cursor number standing for a cursor (the handle the window system takes).
    HCURSOR Cursors(TCursor cursor) const { return cursor; }
    // The shape the mouse shows now.
    TCursor ShownCursor() const { return static_cast<TCursor>(GetCursor()); }

    Integer Width() const;
    Integer Height() const;
    Integer PixelsPerInch() const { return ScreenLogPixels; }
    TRect DesktopRect() const { return Bounds(0, 0, Width(), Height()); }
    Integer DesktopLeft() const { return 0; }
    Integer DesktopTop() const { return 0; }
    Integer DesktopWidth() const { return Width(); }
    Integer DesktopHeight() const { return Height(); }
    TRect WorkAreaRect() const { return DesktopRect(); }
    TFont* IconFont() const { return m_iconFont.get(); }
    void SetIconFont(const TFont* font) { m_iconFont->Assign(font); }
    TFont* HintFont() const { return m_hintFont.get(); }
    void SetHintFont(const TFont* font) { m_hintFont->Assign(font); }
    TFont* MenuFont() const { return m_menuFont.get(); }
    void SetMenuFont(const TFont* font) { m_menuFont->Assign(font); }
    // Names of the fonts the screen offers.
    TStrings* Fonts() const { return m_fonts.get(); }

    TNotifyEvent OnActiveControlChange;
    TNotifyEvent OnActiveFormChange;

    // Bookkeeping of the forms unit.
    void AddForm(TCustomForm* form);
    void RemoveForm(TCustomForm* form);
    void FormFocused(TCustomForm* form, TWinControl* control);
    void SetFocusedForm(TCustomForm* form) { m_focusedForm = form; }
    Integer CursorCount() const { return m_cursorCount; }
    void ControlDestroyed(TControl* control);

private:
    void AddDataModule(TDataModule* module);
    void RemoveDataModule(TDataModule* module);

    std::vector<TForm*> m_forms;
    std::vector<TCustomForm*> m_customForms;
    std::vector<TDataModule*> m_dataModules;
    TForm* m_activeForm = nullptr;
    TCustomForm* m_activeCustomForm = nullptr;
    TWinControl* m_activeControl = nullptr;
    TCustomForm* m_focusedForm = nullptr;
    TCursor m_cursor = crDefault;
    Integer m_cursorCount = 0;
    std::unique_ptr<TFont, TObjectFree> m_iconFont;
    std::unique_ptr<TFont, TObjectFree> m_hintFont;
    std::unique_ptr<TFont, TObjectFree> m_menuFont;
    std::unique_ptr<TStringList, TObjectFree> m_fonts;
};

extern TApplication* Application;
extern TScreen* Screen;
