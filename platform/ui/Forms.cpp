#include "platform/ui/Forms.h"

#include "platform/rtl/Environment.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/HintWnd.h"
#include "platform/ui/User.h"
#include "platform/ui/WindowBackend.h"

#include <algorithm>

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {

constexpr const char* kCannotFocus = "Cannot focus a disabled or invisible window";
constexpr const char* kCannotShowModal = "Cannot make a visible window modal";

// Counts focus changes, so a focus message can tell whether its handler moved the focus elsewhere.
Integer g_focusCount = 0;

bool SendFocusMessage(HWND window, UINT message)
{
    const Integer count = g_focusCount;
    SendMessage(window, message, 0, 0);
    return g_focusCount == count;
}

// The visible, enabled top-level windows a modal form keeps the user away from.
std::vector<HWND> DisableTaskWindows()
{
    std::vector<HWND> disabled;
    for (Integer i = 0; Screen && i < Screen->CustomFormCount(); ++i) {
        TCustomForm* form = Screen->CustomForms(i);
        if (!form->HandleAllocated() || form->Parent())
            continue;
        const HWND window = form->Handle();
        if (IsWindowVisible(window) && IsWindowEnabled(window)) {
            EnableWindow(window, false);
            disabled.push_back(window);
        }
    }
    return disabled;
}

void EnableTaskWindows(const std::vector<HWND>& windows)
{
    for (HWND window : windows) {
        if (IsWindow(window))
            EnableWindow(window, true);
    }
}

template <class T>
void MoveToFront(std::vector<T*>& list, T* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end())
        return;
    list.erase(it);
    list.insert(list.begin(), item);
}

template <class T>
void EraseItem(std::vector<T*>& list, const void* item)
{
    list.erase(std::remove_if(list.begin(), list.end(), [item](T* x) { return x == item; }), list.end());
}

} // namespace

// ---- TScrollingWinControl -----------------------------------------------------------------------------------------

TScrollingWinControl::TScrollingWinControl(TComponent* owner) : TWinControl(owner)
{
}

// ---- TCustomForm --------------------------------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* owner) : TScrollingWinControl(owner)
{
    TControl::SetVisible(false);
    m_formState.Include(fsCreating);
    ControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    SetParentFont(false);
    SetParentColor(false);
    SetColor(clBtnFace);
    SetBounds(0, 0, 320, 240);
}

// A form deleted without Free leaves the screen's lists and the application here (no-ops after Free).
TCustomForm::~TCustomForm()
{
    if (Screen)
        Screen->RemoveForm(this);
    if (Application && Application->MainForm() == this)
        Application->SetMainForm(nullptr);
}

void TCustomForm::AfterConstruction()
{
    TScrollingWinControl::AfterConstruction();
    // The screen lists the form once its class is whole, so it knows whether it is a TForm.
    if (Screen)
        Screen->AddForm(this);
    m_formState.Exclude(fsCreating);
    DoCreate();
    if (m_formState.Contains(fsVisible)) {
        m_formState.Exclude(fsVisible);
        SetVisible(true);
    }
}

void TCustomForm::BeforeDestruction()
{
    Destroying();
    DoDestroy();
    TScrollingWinControl::BeforeDestruction();
    if (Screen)
        Screen->RemoveForm(this);
    if (Application && Application->MainForm() == this)
        Application->SetMainForm(nullptr);
}

void TCustomForm::DoCreate()
{
    try {
        if (OnCreate)
            OnCreate(this);
    } catch (...) {
        Application->HandleException(this);
    }
}

void TCustomForm::DoDestroy()
{
    try {
        if (OnDestroy)
            OnDestroy(this);
    } catch (...) {
        Application->HandleException(this);
    }
}

void TCustomForm::SetBorderStyle(TFormBorderStyle style)
{
    if (m_borderStyle == style)
        return;
    m_borderStyle = style;
    if (HandleAllocated())
        SetWindowLong(Handle(), GWL_STYLE, static_cast<Integer>((GetWindowLong(Handle(), GWL_STYLE) &
                                                                   ~(WS_CAPTION | WS_THICKFRAME | WS_POPUP)) |
                                                                  FrameStyle()));
    Realign();
}

void TCustomForm::SetBorderIcons(TBorderIcons icons)
{
    if (m_borderIcons == icons)
        return;
    m_borderIcons = icons;
}

void TCustomForm::SetFormStyle(TFormStyle style)
{
    if (m_formStyle == style)
        return;
    m_formStyle = style;
    if (HandleAllocated())
        SetWindowLong(Handle(), GWL_EXSTYLE, static_cast<Integer>(FrameExStyle()));
}

void TCustomForm::SetWindowState(TWindowState state)
{
    if (m_windowState == state)
        return;
    m_windowState = state;
    if (HandleAllocated() && Showing())
        ApplyWindowState();
}

void TCustomForm::ApplyWindowState()
{
    static const Integer commands[] = {SW_RESTORE, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED};
    ShowWindow(Handle(), commands[m_windowState]);
}

DWORD TCustomForm::FrameStyle() const
{
    DWORD style = 0;
    switch (m_borderStyle) {
    case bsNone: return WS_POPUP;
    case bsSingle:
    case bsToolWindow: style = WS_CAPTION | WS_BORDER; break;
    case bsSizeable:
    case bsSizeToolWin: style = WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog: style = WS_POPUP | WS_CAPTION; break;
    }
    if (m_borderIcons.Contains(biSystemMenu))
        style |= WS_SYSMENU;
    if (m_borderStyle == bsSingle || m_borderStyle == bsSizeable) {
        if (m_borderIcons.Contains(biMinimize))
            style |= WS_MINIMIZEBOX;
        if (m_borderIcons.Contains(biMaximize))
            style |= WS_MAXIMIZEBOX;
    }
    return style;
}

DWORD TCustomForm::FrameExStyle() const
{
    DWORD exStyle = 0;
    if (m_borderStyle == bsDialog)
        exStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
    if (m_borderStyle == bsToolWindow || m_borderStyle == bsSizeToolWin)
        exStyle |= WS_EX_TOOLWINDOW;
    if (m_formStyle == fsStayOnTop)
        exStyle |= WS_EX_TOPMOST;
    return exStyle;
}

TRect TCustomForm::BorderInsets() const
{
    if (Parent())
        return {};
    TRect insets = WindowFrameInsets(FrameStyle(), FrameExStyle());
    if (m_menu)
        insets.Top += GetSystemMetrics(SM_CYMENU);
    return insets;
}

void TCustomForm::CreateParams(TCreateParams& params)
{
    TScrollingWinControl::CreateParams(params);
    if (Parent() || ParentWindow())
        return;
    params.WndParent = Application ? Application->Handle() : 0;
    params.Style &= ~(WS_CHILD | WS_GROUP | WS_TABSTOP);
    params.Style |= FrameStyle();
    params.ExStyle |= FrameExStyle();
    params.WindowClass.style |= CS_DBLCLKS;
}

void TCustomForm::CreateWnd()
{
    TScrollingWinControl::CreateWnd();
    if (m_menu && !Parent())
        ::SetMenu(Handle(), reinterpret_cast<HMENU>(m_menu));
}

void TCustomForm::SetVisible(bool visible)
{
    if (m_formState.Contains(fsCreating)) {
        if (visible)
            m_formState.Include(fsVisible);
        else
            m_formState.Exclude(fsVisible);
        return;
    }
    TScrollingWinControl::SetVisible(visible);
}

bool TCustomForm::Showing() const
{
    if (Parent() || ParentWindow())
        return TScrollingWinControl::Showing();
    return Visible();
}

void TCustomForm::Show()
{
    SetVisible(true);
    BringToFront();
}

void TCustomForm::PlaceOnScreen()
{
    Integer x = Left();
    Integer y = Top();
    const TCustomForm* centre = nullptr;
    switch (m_position) {
    case poScreenCenter:
    case poDesktopCenter:
        x = (Screen->Width() - Width()) / 2;
        y = (Screen->Height() - Height()) / 2;
        break;
    case poMainFormCenter: centre = Application ? Application->MainForm() : nullptr; break;
    case poOwnerFormCenter: centre = dynamic_cast<const TCustomForm*>(Owner()); break;
    default: return;
    }
    if (m_position == poMainFormCenter || m_position == poOwnerFormCenter) {
        if (centre && centre != this) {
            x = centre->Left() + (centre->Width() - Width()) / 2;
            y = centre->Top() + (centre->Height() - Height()) / 2;
        } else {
            x = (Screen->Width() - Width()) / 2;
            y = (Screen->Height() - Height()) / 2;
        }
    }
    SetBounds(std::max(x, 0), std::max(y, 0), Width(), Height());
}

void TCustomForm::ShowingChanged()
{
    if (m_showingState) {
        try {
            DoShow();
        } catch (...) {
            Application->HandleException(this);
        }
        if (!Parent() && !ParentWindow())
            PlaceOnScreen();
        if (!HandleAllocated() || !m_showingState)
            return;
        if (Parent()) {
            ShowWindow(Handle(), SW_SHOWNA);
            return;
        }
        static const Integer commands[] = {SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED};
        ShowWindow(Handle(), commands[m_windowState]);
        return;
    }
    ShowWindow(Handle(), SW_HIDE);
    try {
        DoHide();
    } catch (...) {
        Application->HandleException(this);
    }
}

void TCustomForm::DoShow()
{
    if (OnShow)
        OnShow(this);
}

void TCustomForm::DoHide()
{
    if (OnHide)
        OnHide(this);
}

void TCustomForm::DoClose(TCloseAction& action)
{
    if (OnClose)
        OnClose(this, action);
}

void TCustomForm::Activate()
{
    if (OnActivate)
        OnActivate(this);
}

void TCustomForm::Deactivate()
{
    if (OnDeactivate)
        OnDeactivate(this);
}

void TCustomForm::Paint()
{
    if (OnPaint)
        OnPaint(this);
}

void TCustomForm::PaintWindow(HDC)
{
    Paint();
}

void TCustomForm::Notification(TComponent* component, TOperation operation)
{
    TScrollingWinControl::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (component == m_activeControl)
        m_activeControl = nullptr;
    if (component == m_focusedControl)
        m_focusedControl = nullptr;
    if (m_menu && MenuHooks().MainMenuAsComponent && component == MenuHooks().MainMenuAsComponent(m_menu))
        m_menu = nullptr;
}

TModalResult TCustomForm::ShowModal()
{
    CancelDrag();
    if (Visible() || !Enabled() || m_formState.Contains(fsModal) || m_formStyle == fsMDIChild)
        throw EInvalidOperation(kCannotShowModal);
    if (GetCapture())
        SendMessage(GetCapture(), WM_CANCELMODE, 0, 0);
    ReleaseCapture();
    m_formState.Include(fsModal);
    HWND activeWindow = GetActiveWindow();
    const Integer savedFocusCount = g_focusCount;
    TCustomForm* savedFocusedForm = Screen->FocusedForm();
    Screen->SetFocusedForm(this);
    const TCursor savedCursor = Screen->Cursor();
    Screen->SetCursor(crDefault);
    const Integer savedCursorCount = Screen->CursorCount();
    const std::vector<HWND> disabled = DisableTaskWindows();
    Application->ModalStarted(this);

    auto restore = [&] {
        Screen->SetCursor(Screen->CursorCount() == savedCursorCount ? savedCursor : crDefault);
        EnableTaskWindows(disabled);
        Screen->SetFocusedForm(savedFocusedForm);
        if (activeWindow && IsWindow(activeWindow))
            SetActiveWindow(activeWindow);
        g_focusCount = savedFocusCount;
        m_formState.Exclude(fsModal);
        Application->ModalFinished(this);
    };

    TModalResult result = mrNone;
    try {
        Show();
        try {
            SendMessage(Handle(), CM_ACTIVATE, 0, 0);
            ModalResult = mrNone;
            User().FormShownModal(*this);
            do {
                Application->HandleMessage();
                if (Application->Terminated())
                    ModalResult = mrCancel;
                else if (ModalResult != mrNone)
                    CloseModal();
            } while (ModalResult == mrNone);
            result = ModalResult;
            SendMessage(Handle(), CM_DEACTIVATE, 0, 0);
            if (GetActiveWindow() != Handle())
                activeWindow = 0;
        } catch (...) {
            Hide();
            throw;
        }
        Hide();
    } catch (...) {
        restore();
        User().FormClosedModal(*this, mrNone);
        throw;
    }
    restore();
    User().FormClosedModal(*this, result);
    return result;
}

void TCustomForm::CloseModal()
{
    try {
        TCloseAction action = caNone;
        if (CloseQuery()) {
            action = caHide;
            DoClose(action);
        }
        switch (action) {
        case caNone: ModalResult = mrNone; break;
        case caFree: Release(); break;
        default: break;
        }
    } catch (...) {
        ModalResult = mrNone;
        Application->HandleException(this);
    }
}

void TCustomForm::Close()
{
    if (m_formState.Contains(fsModal)) {
        ModalResult = mrCancel;
        return;
    }
    if (!CloseQuery())
        return;
    TCloseAction action = caHide;
    if (m_formStyle == fsMDIChild)
        action = m_borderIcons.Contains(biMinimize) ? caMinimize : caNone;
    DoClose(action);
    if (action == caNone)
        return;
    if (Application && Application->MainForm() == this)
        Application->Terminate();
    else if (action == caHide)
        Hide();
    else if (action == caMinimize)
        SetWindowState(wsMinimized);
    else
        Release();
}

bool TCustomForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::Release()
{
    PostMessage(Handle(), CM_RELEASE, 0, 0);
}

void TCustomForm::SetActiveControl(TWinControl* control)
{
    if (m_activeControl == control)
        return;
    const bool loading = ComponentState().Contains(csLoading);
    if (control && (control == this || GetParentForm(control) != this || !(loading || control->CanFocus())))
        throw EInvalidOperation(kCannotFocus);
    m_activeControl = control;
    if (loading || ComponentState().Contains(csDestroying))
        return;
    if (m_active)
        SetWindowFocus();
}

void TCustomForm::SetFocus()
{
    if (m_active)
        return;
    if (!Visible() || !Enabled())
        throw EInvalidOperation(kCannotFocus);
    SetWindowFocus();
}

void TCustomForm::FocusControl(TWinControl* control)
{
    const bool wasActive = m_active;
    SetActiveControl(control);
    if (!wasActive)
        SetFocus();
}

void TCustomForm::DefocusControl(TWinControl* control, bool removing)
{
    if (removing && control->ContainsControl(m_focusedControl))
        m_focusedControl = control->Parent();
    if (control->ContainsControl(m_activeControl)) {
        if (ComponentState().Contains(csDestroying))
            m_activeControl = nullptr;
        else
            SetActiveControl(nullptr);
    }
}

void TCustomForm::SetWindowFocus()
{
    TWinControl* control = m_activeControl ? m_activeControl : this;
    if (control->ComponentState().Contains(csDestroying))
        return;
    ::SetFocus(control->Handle());
}

void TCustomForm::SetActive(bool active)
{
    m_active = active;
    if (!active)
        return;
    if (!m_activeControl && !ComponentState().Contains(csDesigning))
        m_activeControl = FindNextControl(nullptr, true, true, false);
    SetWindowFocus();
}

bool TCustomForm::SetFocusedControl(TWinControl* control)
{
    ++g_focusCount;
    m_activeControl = control != this ? control : nullptr;
    if (Screen)
        Screen->FormFocused(this, control);
    if (control->ControlState.Contains(csFocusing))
        return false;
    control->ControlState.Include(csFocusing);
    struct TFocusingGuard {
        TWinControl* Control;
        ~TFocusingGuard() { Control->ControlState.Exclude(csFocusing); }
    } guard{control};

    if (Screen && Screen->FocusedForm() != this) {
        if (TCustomForm* old = Screen->FocusedForm()) {
            const HWND oldWindow = old->HandleAllocated() ? old->Handle() : 0;
            Screen->SetFocusedForm(nullptr);
            if (!SendFocusMessage(oldWindow, CM_DEACTIVATE))
                return false;
        }
        Screen->SetFocusedForm(this);
        if (!SendFocusMessage(Handle(), CM_ACTIVATE))
            return false;
    }
    if (!m_focusedControl)
        m_focusedControl = this;
    if (m_focusedControl == control)
        return true;
    while (m_focusedControl && !m_focusedControl->ContainsControl(control)) {
        const HWND window = m_focusedControl->HandleAllocated() ? m_focusedControl->Handle() : 0;
        m_focusedControl = m_focusedControl->Parent();
        if (!SendFocusMessage(window, CM_EXIT))
            return false;
    }
    while (m_focusedControl != control) {
        TWinControl* step = control;
        while (step->Parent() && step->Parent() != m_focusedControl)
            step = step->Parent();
        m_focusedControl = step;
        if (!SendFocusMessage(step->Handle(), CM_ENTER))
            return false;
    }
    Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
    return true;
}

void TCustomForm::SendCancelMode(TControl* sender)
{
    if (m_active && m_activeControl)
        m_activeControl->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(sender));
}

bool TCustomForm::IsShortCut(TMessage& keyMessage)
{
    bool handled = false;
    if (OnShortCut)
        OnShortCut(keyMessage, handled);
    if (!handled && m_menu && MenuHooks().MainMenuIsShortCut)
        handled = MenuHooks().MainMenuIsShortCut(m_menu, keyMessage);
    // F10 opens the menu bar at its first menu.
    if (!handled && m_menu && keyMessage.CharCode() == VK_F10 && KeyDataToShiftState(keyMessage.LParam).Empty())
        handled = Perform(WM_SYSCOMMAND, SC_KEYMENU, 0) != 0;
    return handled;
}

// The menu bar lies just above the client area, as wide as it.
bool TCustomForm::TrackMenuBar(const TPoint* point, char accelerator)
{
    if (!m_menu || Parent() || !MenuHooks().TrackMainMenu || !HandleAllocated())
        return false;
    const TPoint origin = ClientToScreen(TPoint(0, 0));
    const TRect bar(origin.X, origin.Y - GetSystemMetrics(SM_CYMENU), origin.X + ClientWidth(), origin.Y);
    return MenuHooks().TrackMainMenu(m_menu, Handle(), Font(), bar, point, accelerator);
}

void TCustomForm::SetMenu(TMainMenu* menu)
{
    if (m_menu == menu)
        return;
    const auto asComponent = MenuHooks().MainMenuAsComponent;
    if (m_menu && asComponent)
        asComponent(m_menu)->RemoveFreeNotification(this);
    m_menu = menu;
    if (m_menu && asComponent)
        asComponent(m_menu)->FreeNotification(this);
    if (HandleAllocated() && !Parent())
        ::SetMenu(Handle(), reinterpret_cast<HMENU>(m_menu));
    Realign();
}

void TCustomForm::DialogKey(TMessage& message)
{
    if (GetKeyState(VK_MENU) >= 0) {
        switch (message.CharCode()) {
        case VK_TAB:
            if (GetKeyState(VK_CONTROL) >= 0) {
                SelectNext(m_activeControl, GetKeyState(VK_SHIFT) >= 0, true);
                message.Result = 1;
                return;
            }
            break;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            if (m_activeControl && m_activeControl->Parent()) {
                const bool forward = message.CharCode() == VK_RIGHT || message.CharCode() == VK_DOWN;
                m_activeControl->Parent()->SelectNext(m_activeControl, forward, false);
                message.Result = 1;
            }
            return;
        default: break;
        }
    }
    TScrollingWinControl::Dispatch(message);
}

void TCustomForm::NextDialogControl(TMessage& message)
{
    if (message.LParamLo() != 0)
        ::SetFocus(static_cast<HWND>(message.WParam));
    else
        SelectNext(m_activeControl, message.WParam == 0, true);
}

void TCustomForm::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_CLOSE: Close(); return;
    case WM_SYSCOMMAND:
        switch (message.WParam & 0xFFF0) {
        case SC_CLOSE: Close(); return;
        case SC_MINIMIZE: SetWindowState(wsMinimized); return;
        case SC_MAXIMIZE: SetWindowState(wsMaximized); return;
        case SC_RESTORE: SetWindowState(wsNormal); return;
        case SC_KEYMENU: message.Result = TrackMenuBar(nullptr, static_cast<char>(message.LParam)) ? 1 : 0; return;
        default: break;
        }
        break;
    case WM_NCPAINT:
        if (m_menu && MenuHooks().PaintMainMenu)
            MenuHooks().PaintMainMenu(m_menu, static_cast<HDC>(message.WParam),
                                      Rect(0, 0, LoWord(message.LParam), HiWord(message.LParam)), Font());
        return;
    case WM_NCLBUTTONDOWN:
        if (message.WParam == HTMENU) {
            const TPoint point(static_cast<short>(LoWord(message.LParam)), static_cast<short>(HiWord(message.LParam)));
            TrackMenuBar(&point, 0);
        }
        return;
    case CM_RELEASE: Free(); return;
    case WM_ACTIVATE:
        if (LoWord(message.WParam) != WA_INACTIVE && Application)
            Application->FormActivated();
        SetActive(LoWord(message.WParam) != WA_INACTIVE);
        return;
    case CM_ACTIVATE: Activate(); return;
    case CM_DEACTIVATE: Deactivate(); return;
    case WM_NEXTDLGCTL: NextDialogControl(message); return;
    case CM_DIALOGKEY: DialogKey(message); return;
    case CM_SHOWINGCHANGED: ShowingChanged(); return;
    default: break;
    }
    TScrollingWinControl::Dispatch(message);
}

TForm::TForm(TComponent* owner) : TCustomForm(owner)
{
}

// ---- TApplication -------------------------------------------------------------------------------------------------

TApplication::TApplication(TComponent* owner) : TComponent(owner)
{
}

TApplication::~TApplication()
{
    if (m_handle)
        DeallocateHWnd(m_handle);
}

HWND TApplication::Handle()
{
    if (!m_handle)
        m_handle = CreateWindowEx(0, "TApplication", Title(), WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU,
                                  0, 0, 0, 0, 0, Method(this, &TApplication::WndProc));
    return m_handle;
}

namespace {

// The application window's timers of the hint: the pause before a hint shows, and how long it stays.
constexpr UINT kHintShowTimer = 1;
constexpr UINT kHintHideTimer = 2;

} // namespace

void TApplication::WndProc(TMessage& message)
{
    if (message.Msg == WM_CLOSE && m_mainForm)
        m_mainForm->Close();
    if (message.Msg == WM_TIMER)
        HintTimerExpired(static_cast<UINT>(message.WParam));
}

void TApplication::HintTimerExpired(UINT timer)
{
    KillTimer(Handle(), timer);
    if (timer == kHintHideTimer) {
        // The hint has been read: it stays away until the mouse comes to another control.
        HideHint();
        return;
    }
    if (timer == kHintShowTimer && m_hintPending && m_mouseControl) {
        TPoint cursor;
        GetCursorPos(cursor);
        ActivateHint(cursor);
    }
}

void TApplication::SetMainForm(TForm* form)
{
    m_mainForm = form;
}

AnsiString TApplication::Title() const
{
    if (!m_title.empty())
        return m_title;
    return ChangeFileExt(ExtractFileName(ExeName()), "");
}

AnsiString TApplication::ExeName() const
{
    return ProgramFileName();
}

void TApplication::SetShowHint(bool showHint)
{
    if (m_showHint == showHint)
        return;
    m_showHint = showHint;
    if (!showHint)
        CancelHint();
}

namespace {

// At a display the hint shows in the application's hint window, below the cursor; it goes with the application.
constexpr const char* kHintWindowName = "HintWindow";

void ShowHintWindow(TApplication* application, const THintInfo& info)
{
    if (!WindowBackend().HasDisplay())
        return;
    auto* window = dynamic_cast<THintWindow*>(application->FindComponent(kHintWindowName));
    if (!window) {
        window = dynamic_cast<THintWindow*>(HintWindowClass->Create(application));
        if (!window)
            return;
        window->SetName(kHintWindowName);
        window->SetParentWindow(application->Handle());
    }
    window->SetColor(info.HintColor);
    TRect rect = window->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
    OffsetRect(rect, info.HintPos.X, info.HintPos.Y);
    window->ActivateHintData(rect, info.HintStr, info.HintData);
}

void HideHintWindow(TApplication* application)
{
    if (auto* window = dynamic_cast<THintWindow*>(application->FindComponent(kHintWindowName)))
        window->ReleaseHandle();
}

} // namespace

void TApplication::SetHint(const AnsiString& hint)
{
    m_hint = hint;
    if (OnHint)
        OnHint(this);
}

void TApplication::HintMouseMessage(TControl* control, TMessage&)
{
    if (control == m_mouseControl)
        return;
    TControl* old = m_mouseControl;
    m_mouseControl = control;
    if (old)
        old->Perform(CM_MOUSELEAVE);
    if (control)
        control->Perform(CM_MOUSEENTER);
    // From one hint to the next the pause is the short one.
    const bool wasShowing = m_hintShowing;
    CancelHint();
    SetHint(control ? GetLongHint(control->Hint()) : AnsiString());
    m_hintPending = m_showHint && control && control->ShowHint() && !GetShortHint(control->Hint()).empty();
    if (m_hintPending)
        SetTimer(Handle(), kHintShowTimer, static_cast<UINT>(std::max(wasShowing ? HintShortPause : HintPause, 0)));
}

void TApplication::MouseLeft()
{
    TControl* old = m_mouseControl;
    m_mouseControl = nullptr;
    CancelHint();
    if (old)
        old->Perform(CM_MOUSELEAVE);
}

void TApplication::FormActivated()
{
    CancelHint();
}

void TApplication::ActivateHint(TPoint cursorPos)
{
    TControl* control = FindDragTarget(cursorPos, true);
    m_hintPending = false;
    if (!control || !m_showHint || !control->ShowHint()) {
        CancelHint();
        return;
    }
    THintInfo info;
    info.HintControl = control;
    info.HintPos = {cursorPos.X, cursorPos.Y + GetSystemMetrics(SM_CYCURSOR) / 2};
    info.HintMaxWidth = Screen->Width();
    info.HintColor = HintColor;
    info.CursorRect = control->ClientRect();
    info.CursorPos = control->ScreenToClient(cursorPos);
    info.HideTimeout = HintHidePause;
    info.HintStr = GetShortHint(control->Hint());
    bool canShow = control->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
    if (canShow && OnShowHint)
        OnShowHint(info.HintStr, canShow, info);
    if (!canShow || info.HintStr.empty()) {
        CancelHint();
        return;
    }
    m_hintInfo = info;
    m_hintShowing = true;
    ShowHintWindow(this, info);
    if (info.HideTimeout > 0)
        SetTimer(Handle(), kHintHideTimer, static_cast<UINT>(info.HideTimeout));
}

void TApplication::CancelHint()
{
    m_hintShowing = false;
    m_hintPending = false;
    m_hintInfo = THintInfo{};
    if (m_handle)
        KillTimer(m_handle, kHintShowTimer);
    HideHint();
}

void TApplication::HideHint()
{
    m_hintShowing = false;
    if (m_handle)
        KillTimer(m_handle, kHintHideTimer);
    HideHintWindow(this);
}

void TApplication::Run()
{
    m_terminated = false;
    if (m_mainForm && ShowMainForm) {
        if (m_mainForm->WindowState() == wsMinimized)
            Minimize();
        else
            m_mainForm->SetVisible(true);
    }
    m_running = true;
    do {
        try {
            HandleMessage();
        } catch (...) {
            HandleException(this);
        }
    } while (!m_terminated);
    m_running = false;
    m_terminated = false;
}

void TApplication::Terminate()
{
    PostQuitMessage(0);
}

bool TApplication::IsKeyMsg(TMsg& message)
{
    if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST)
        return false;
    HWND window = GetCapture();
    if (!window) {
        window = message.hwnd;
        while (window && !FindControl(window))
            window = GetParent(window);
        if (!window)
            window = message.hwnd;
    }
    return SendMessage(window, CN_BASE + message.message, message.wParam, message.lParam) != 0;
}

namespace {

// A key or a button pressed ends the hint shown or waiting; it comes again only when the mouse moves to another
// control and back.
bool EndsHint(UINT message)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: return true;
    default: return false;
    }
}

} // namespace

bool TApplication::ProcessMessage(TMsg& message)
{
    if (!PeekMessage(message, 0, 0, 0, PM_REMOVE))
        return false;
    if (message.message == WM_QUIT) {
        m_terminated = true;
        return true;
    }
    bool handled = false;
    if (OnMessage)
        OnMessage(message, handled);
    if (handled)
        return true;
    if (message.message == WM_MOUSELEAVE) {
        MouseLeft();
        return true;
    }
    if ((m_hintShowing || m_hintPending) && EndsHint(message.message))
        CancelHint();
    if (IsKeyMsg(message))
        return true;
    // The window under the mouse chooses the cursor's shape before it hears of the mouse.
    if (message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST && !GetCapture() && IsWindow(message.hwnd))
        SendMessage(message.hwnd, WM_SETCURSOR, message.hwnd, MakeLParam(HTCLIENT, message.message));
    TranslateMessage(message);
    DispatchMessage(message);
    return true;
}

void TApplication::ProcessMessages()
{
    TMsg message;
    while (ProcessMessage(message)) {
    }
}

void TApplication::HandleMessage()
{
    TMsg message;
    if (!ProcessMessage(message))
        Idle();
}

void TApplication::Idle()
{
    bool done = true;
    try {
        if (OnIdle)
            OnIdle(this, done);
    } catch (...) {
        HandleException(this);
    }
    if (done && !WaitMessage())
        User().Idle(ModalForm());
}

void TApplication::HandleException(TObject* sender)
{
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    if (const HWND capture = GetCapture())
        SendMessage(capture, WM_CANCELMODE, 0, 0);
    auto report = [&](Exception& e) {
        if (OnException)
            OnException(sender, &e);
        else
            ShowException(e);
    };
    try {
        std::rethrow_exception(current);
    } catch (const EAbort&) {
        return;
    } catch (Exception& e) {
        report(e);
    } catch (const std::exception& e) {
        Exception wrapped(e.what());
        report(wrapped);
    } catch (...) {
        Exception wrapped("Unknown exception");
        report(wrapped);
    }
}

void TApplication::ShowException(const Exception& e)
{
    AnsiString text = e.Message();
    // The class library ends the shown text with a period unless it already ends in one or a lower character.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    MessageBox(text, Title(), MB_OK | MB_ICONSTOP);
}

Integer TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, UINT flags)
{
    HWND owner = GetActiveWindow();
    if (!owner)
        owner = Handle();
    return ::MessageBox(owner, text, caption.empty() ? Title() : caption, flags);
}

TCustomForm* TApplication::CreateForm(TClass formClass)
{
    TObject* instance = formClass->Create(this);
    auto* form = dynamic_cast<TCustomForm*>(instance);
    if (!form) {
        instance->Free();
        throw EInvalidCast("Application.CreateForm needs a form class, not " + formClass->ClassName());
    }
    if (!m_mainForm) {
        if (auto* mainForm = dynamic_cast<TForm*>(form)) {
            mainForm->HandleNeeded();
            m_mainForm = mainForm;
        }
    }
    return form;
}

void TApplication::Minimize()
{
    if (m_mainForm)
        m_mainForm->SetWindowState(wsMinimized);
}

void TApplication::Restore()
{
    if (m_mainForm)
        m_mainForm->SetWindowState(wsNormal);
}

void TApplication::BringToFront()
{
    if (m_mainForm && m_mainForm->HandleAllocated())
        BringWindowToTop(m_mainForm->Handle());
}

void TApplication::ModalStarted(TCustomForm* form)
{
    // The window opened covers the control whose hint it was.
    CancelHint();
    m_modalForms.push_back(form);
}

void TApplication::ModalFinished(TCustomForm* form)
{
    auto it = std::find(m_modalForms.rbegin(), m_modalForms.rend(), form);
    if (it != m_modalForms.rend())
        m_modalForms.erase(std::next(it).base());
}

void TApplication::ControlDestroyed(TControl* control)
{
    if (m_mouseControl == control)
        m_mouseControl = nullptr;
    if (m_hintInfo.HintControl == control)
        CancelHint();
    if (m_mainForm == control)
        m_mainForm = nullptr;
}

// ---- TScreen ------------------------------------------------------------------------------------------------------

namespace {

std::unique_ptr<TFont, TObjectFree> SystemFont()
{
    std::unique_ptr<TFont, TObjectFree> font(TFont::Create());
    font->SetName("宋体");
    font->SetHeight(-12);
    font->SetCharset(GB2312_CHARSET);
    return font;
}

} // namespace

TScreen::TScreen(TComponent* owner) : TComponent(owner)
{
    m_iconFont = SystemFont();
    m_hintFont = SystemFont();
    m_menuFont = SystemFont();
    m_fonts.reset(TStringList::Create());
    for (const char* name : {"Arial", "MS Sans Serif", "SimSun", "Tahoma", "Times New Roman", "宋体"})
        m_fonts->Add(name);
    ::AddDataModule = Method(this, &TScreen::AddDataModule);
    ::RemoveDataModule = Method(this, &TScreen::RemoveDataModule);
}

TScreen::~TScreen()
{
    if (::AddDataModule.Object() == this)
        ::AddDataModule = nullptr;
    if (::RemoveDataModule.Object() == this)
        ::RemoveDataModule = nullptr;
}

TForm* TScreen::Forms(Integer index) const
{
    if (index < 0 || index >= FormCount())
        throw EListError(Format("List index out of bounds (%d)", {index}));
    return m_forms[static_cast<size_t>(index)];
}

TCustomForm* TScreen::CustomForms(Integer index) const
{
    if (index < 0 || index >= CustomFormCount())
        throw EListError(Format("List index out of bounds (%d)", {index}));
    return m_customForms[static_cast<size_t>(index)];
}

TDataModule* TScreen::DataModules(Integer index) const
{
    if (index < 0 || index >= DataModuleCount())
        throw EListError(Format("List index out of bounds (%d)", {index}));
    return m_dataModules[static_cast<size_t>(index)];
}

void TScreen::SetCursor(TCursor cursor)
{
    ++m_cursorCount;
    if (m_cursor == cursor)
        return;
    m_cursor = cursor;
    if (cursor != crDefault) {
        ::SetCursor(Cursors(cursor));
        return;
    }
    // Back to the controls' own cursors: the window under the mouse chooses again.
    TPoint point;
    GetCursorPos(point);
    const HWND window = WindowFromPoint(point);
    if (window && window != GetDesktopWindow())
        SendMessage(window, WM_SETCURSOR, window, MakeLParam(HTCLIENT, WM_MOUSEMOVE));
    else
        ::SetCursor(crArrow);
}

Integer TScreen::Width() const
{
    return WindowBackend().ScreenSize().X;
}

Integer TScreen::Height() const
{
    return WindowBackend().ScreenSize().Y;
}

void TScreen::AddForm(TCustomForm* form)
{
    m_customForms.push_back(form);
    if (auto* plain = dynamic_cast<TForm*>(form))
        m_forms.push_back(plain);
}

void TScreen::RemoveForm(TCustomForm* form)
{
    EraseItem(m_customForms, form);
    EraseItem(m_forms, form);
    const bool activeChanged = m_activeCustomForm == form;
    if (m_activeForm == form)
        m_activeForm = nullptr;
    if (m_activeCustomForm == form)
        m_activeCustomForm = nullptr;
    if (m_focusedForm == form)
        m_focusedForm = nullptr;
    if (m_activeControl && (m_activeControl == form || form->ContainsControl(m_activeControl)))
        m_activeControl = nullptr;
    if (activeChanged && OnActiveFormChange)
        OnActiveFormChange(this);
}

void TScreen::FormFocused(TCustomForm* form, TWinControl* control)
{
    const bool controlChanged = m_activeControl != control;
    const bool formChanged = m_activeCustomForm != form;
    m_activeControl = control;
    m_activeCustomForm = form;
    MoveToFront(m_customForms, form);
    if (auto* plain = dynamic_cast<TForm*>(form)) {
        m_activeForm = plain;
        MoveToFront(m_forms, plain);
    } else {
        m_activeForm = nullptr;
    }
    if (controlChanged && OnActiveControlChange)
        OnActiveControlChange(this);
    if (formChanged && OnActiveFormChange)
        OnActiveFormChange(this);
}

void TScreen::ControlDestroyed(TControl* control)
{
    if (m_activeControl == control)
        m_activeControl = nullptr;
}

void TScreen::AddDataModule(TDataModule* module)
{
    m_dataModules.push_back(module);
}

void TScreen::RemoveDataModule(TDataModule* module)
{
    EraseItem(m_dataModules, module);
}

// ---- The unit's globals -------------------------------------------------------------------------------------------

namespace {

struct TFormsUnit {
    TFormsUnit()
    {
        // The window system, its backend and the user must outlive the forms freed at exit.
        GetDesktopWindow();
        WindowBackend();
        User();
        Screen = TScreen::Create(nullptr);
        Application = TApplication::Create(nullptr);
        ApplicationHandleException = Method(Application, &TApplication::HandleException);
    }
    ~TFormsUnit()
    {
        ApplicationHandleException = nullptr;
        TApplication* application = Application;
        application->DestroyComponents();
        Application = nullptr;
        application->Free();
        TScreen* screen = Screen;
        Screen = nullptr;
        screen->Free();
    }
};

const TFormsUnit g_formsUnit;

} // namespace

// ---- Published properties -----------------------------------------------------------------------------------------

PUBLISHED(TScrollingWinControl, TWinControl)
{
    property("AutoScroll", &TScrollingWinControl::AutoScroll).Default(true);
}

PUBLISHED(TCustomForm, TScrollingWinControl)
{
}

PUBLISHED(TForm, TCustomForm)
{
    property("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl);
    property("BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons);
    property("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle).Default(bsSizeable);
    property("Caption", &TControl::Caption, &TControl::SetCaption);
    property("ClientHeight", &TControl::ClientHeight, &TControl::SetClientHeight);
    property("ClientWidth", &TControl::ClientWidth, &TControl::SetClientWidth);
    property("Color", &TControl::Color, &TControl::SetColor).Default(clBtnFace);
    property("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);
    property("Font", &TControl::Font, &TControl::SetFont);
    property("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle).Default(fsNormal);
    property("HelpFile", &TCustomForm::HelpFile);
    property("KeyPreview", &TCustomForm::KeyPreview).Default(false);
    property("OldCreateOrder", &TCustomForm::OldCreateOrder).Default(false);
    property("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(false);
    property("PixelsPerInch", &TCustomForm::PixelsPerInch);
    property("Position", &TCustomForm::Position, &TCustomForm::SetPosition).Default(poDesigned);
    property("Scaled", &TCustomForm::Scaled).Default(true);
    property("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
    property("Visible", &TControl::Visible, &TControl::SetVisible).Default(false);
    property("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState).Default(wsNormal);
    property("OnActivate", &TCustomForm::OnActivate);
    property("OnClick", &TControl::OnClick);
    property("OnClose", &TCustomForm::OnClose);
    property("OnCloseQuery", &TCustomForm::OnCloseQuery);
    property("OnCreate", &TCustomForm::OnCreate);
    property("OnDblClick", &TControl::OnDblClick);
    property("OnDeactivate", &TCustomForm::OnDeactivate);
    property("OnDestroy", &TCustomForm::OnDestroy);
    property("OnHide", &TCustomForm::OnHide);
    property("OnKeyDown", &TWinControl::OnKeyDown);
    property("OnKeyPress", &TWinControl::OnKeyPress);
    property("OnKeyUp", &TWinControl::OnKeyUp);
    property("OnMouseDown", &TControl::OnMouseDown);
    property("OnMouseMove", &TControl::OnMouseMove);
    property("OnMouseUp", &TControl::OnMouseUp);
    property("OnPaint", &TCustomForm::OnPaint);
    property("OnResize", &TControl::OnResize);
    property("OnShortCut", &TCustomForm::OnShortCut);
    property("OnShow", &TCustomForm::OnShow);
}

PUBLISHED(TApplication, TComponent)
{
}

PUBLISHED(TScreen, TComponent)
{
}
