// Controls: the visual components. A control has a parent, bounds, visibility, font, colour, text and hint,
// and answers messages through its window procedure. Windowed controls (TWinControl) own a window handle made
// on demand, hold child controls, take the focus and the keyboard; graphic controls draw on their parent.
// Everything is state in memory; drawing (Paint, PaintWindow) gets its canvas with the canvas unit.
#pragma once

#include "platform/graphics/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"
#include "platform/ui/Messages.h"
#include "platform/ui/ScrollBars.h"
#include "platform/ui/WinUser.h"

#include <memory>
#include <vector>

class TControl;
class TWinControl;
class TCustomForm;
class TPopupMenu;

PUBLISHED_ENUM(TAlign, alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom);
PUBLISHED_ENUM(TAnchorKind, akLeft, akTop, akRight, akBottom);
PUBLISHED_SET(TAnchors, TAnchorKind);
PUBLISHED_ENUM(TMouseButton, mbLeft, mbRight, mbMiddle);
PUBLISHED_ENUM(TDragMode, dmManual, dmAutomatic);
PUBLISHED_ENUM(TDragState, dsDragEnter, dsDragLeave, dsDragMove);
PUBLISHED_ENUM(THelpType, htKeyword, htContext);

enum TControlStyleItem {
    csAcceptsControls, csCaptureMouse, csDesignInteractive, csClickEvents, csFramed, csSetCaption, csOpaque,
    csDoubleClicks, csFixedWidth, csFixedHeight, csNoDesignVisible, csReplicatable, csNoStdEvents,
    csDisplayDragImage, csReflector, csActionClient, csMenuEvents
};
using TControlStyle = TSet<TControlStyleItem>;
enum TControlStateItem {
    csLButtonDown, csClicked, csPalette, csReadingState, csAlignmentNeeded, csFocusing, csCreating, csPaintCopy,
    csCustomPaint, csDestroyingHandle, csDocking
};
using TControlState = TSet<TControlStateItem>;

using TCaption = AnsiString;
using TTabOrder = SmallInt;

using TModalResult = Integer;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = IDOK;
constexpr TModalResult mrCancel = IDCANCEL;
constexpr TModalResult mrAbort = IDABORT;
constexpr TModalResult mrRetry = IDRETRY;
constexpr TModalResult mrIgnore = IDIGNORE;
constexpr TModalResult mrYes = IDYES;
constexpr TModalResult mrNo = IDNO;
constexpr TModalResult mrAll = mrNo + 1;
constexpr TModalResult mrNoToAll = mrAll + 1;
constexpr TModalResult mrYesToAll = mrNoToAll + 1;

// What is being dragged; the source handed to OnDragOver and OnDragDrop is its Control.
class TDragObject : public TObject {
    DECLARE_CLASS(TDragObject, TObject)
public:
    TControl* Control = nullptr;
    TPoint DragPos;
    TControl* DragTarget = nullptr;
    bool Cancelling = false;
};

using TMouseEvent = TEvent<void(TObject* sender, TMouseButton button, TShiftState shift, Integer x, Integer y)>;
using TMouseMoveEvent = TEvent<void(TObject* sender, TShiftState shift, Integer x, Integer y)>;
using TKeyEvent = TEvent<void(TObject* sender, Word& key, TShiftState shift)>;
using TKeyPressEvent = TEvent<void(TObject* sender, char& key)>;
using TDragOverEvent =
    TEvent<void(TObject* sender, TObject* source, Integer x, Integer y, TDragState state, bool& accept)>;
using TDragDropEvent = TEvent<void(TObject* sender, TObject* source, Integer x, Integer y)>;
using TStartDragEvent = TEvent<void(TObject* sender, TDragObject*& dragObject)>;
using TEndDragEvent = TEvent<void(TObject* sender, TObject* target, Integer x, Integer y)>;
using TContextPopupEvent = TEvent<void(TObject* sender, TPoint mousePos, bool& handled)>;
PUBLISHED_EVENT(TMouseEvent);
PUBLISHED_EVENT(TMouseMoveEvent);
PUBLISHED_EVENT(TKeyEvent);
PUBLISHED_EVENT(TKeyPressEvent);
PUBLISHED_EVENT(TDragOverEvent);
PUBLISHED_EVENT(TDragDropEvent); // TEndDragEvent has the same signature
PUBLISHED_EVENT(TStartDragEvent);
PUBLISHED_EVENT(TContextPopupEvent);

// What CM_HINTSHOW hands a control (LParam points to it) before its hint shows; a non-zero Result, or
// an empty HintStr, shows no hint.
struct THintInfo {
    TControl* HintControl = nullptr;
    TPoint HintPos;   // screen coordinates of the hint window
    Integer HintMaxWidth = 0;
    TColor HintColor = clInfoBk;
    TRect CursorRect; // the hint stays while the mouse stays here (HintControl's client coordinates)
    TPoint CursorPos; // HintControl's client coordinates
    Integer ReshowTimeout = 0;
    Integer HideTimeout = 0;
    AnsiString HintStr;
    void* HintData = nullptr;
};

// Window-creation parameters; a control's CreateParams adjusts them before its window is made.
struct TCreateParams {
    AnsiString Caption;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    Integer X = 0;
    Integer Y = 0;
    Integer Width = 0;
    Integer Height = 0;
    HWND WndParent = 0; // the parent window of a child, the owner of a top-level window
    struct {
        DWORD style = 0;
    } WindowClass;
    AnsiString WinClassName;
};

class TMainMenu;

// What controls and forms need of menus; the menus unit installs it, so controls need not know menu classes.
struct TMenuHooks {
    TComponent* (*PopupAsComponent)(TPopupMenu* menu) = nullptr;
    void (*Popup)(TPopupMenu* menu, TControl* control, TPoint screenPos) = nullptr;
    bool (*PopupIsShortCut)(TPopupMenu* menu, TMessage& keyMessage) = nullptr;
    TComponent* (*MainMenuAsComponent)(TMainMenu* menu) = nullptr;
    bool (*MainMenuIsShortCut)(TMainMenu* menu, TMessage& keyMessage) = nullptr;
    // The menu bar painted on dc within bar, and opened (at a screen point, by an accelerator character, or at
    // its first menu when both are unset); bar is its place on the screen.
    void (*PaintMainMenu)(TMainMenu* menu, HDC dc, const TRect& bar, const TFont* font) = nullptr;
    bool (*TrackMainMenu)(TMainMenu* menu, HWND window, const TFont* font, const TRect& bar, const TPoint* point,
                          char accelerator) = nullptr;
};
void SetMenuHooks(const TMenuHooks& hooks);
const TMenuHooks& MenuHooks();

class TControl : public TComponent {
    DECLARE_CLASS(TControl, TComponent)
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;
    void BeforeDestruction() override;

    TWinControl* Parent() const { return m_parent; }
    virtual void SetParent(TWinControl* parent);
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;

    Integer Left() const { return m_left; }
    void SetLeft(Integer left) { SetBounds(left, m_top, m_width, m_height); }
    Integer Top() const { return m_top; }
    void SetTop(Integer top) { SetBounds(m_left, top, m_width, m_height); }
    Integer Width() const { return m_width; }
    void SetWidth(Integer width) { SetBounds(m_left, m_top, width, m_height); }
    Integer Height() const { return m_height; }
    void SetHeight(Integer height) { SetBounds(m_left, m_top, m_width, height); }
    virtual void SetBounds(Integer left, Integer top, Integer width, Integer height);
    TRect BoundsRect() const { return Bounds(m_left, m_top, m_width, m_height); }
    void SetBoundsRect(const TRect& rect) { SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height()); }
    virtual TRect ClientRect() const;
    Integer ClientWidth() const { return ClientRect().Width(); }
    void SetClientWidth(Integer width) { SetClientSize(width, ClientHeight()); }
    Integer ClientHeight() const { return ClientRect().Height(); }
    void SetClientHeight(Integer height) { SetClientSize(ClientWidth(), height); }
    void SetClientSize(Integer width, Integer height);
    // Screen position of the client area's top-left corner.
    virtual TPoint ClientOrigin() const;
    TPoint ClientToScreen(TPoint point) const;
    TPoint ScreenToClient(TPoint point) const;
    TAlign Align() const { return m_align; }
    void SetAlign(TAlign align);
    TAnchors Anchors() const { return m_anchors; }
    void SetAnchors(TAnchors anchors);

    bool Visible() const { return m_visible; }
    virtual void SetVisible(bool visible);
    void Show();
    void Hide();
    // Visible here and in every parent up to a visible form.
    virtual bool Showing() const;
    bool Enabled() const { return m_enabled; }
    virtual void SetEnabled(bool enabled);

    // Caption and Text are one text, as in the class library.
    AnsiString Caption() const { return m_text; }
    void SetCaption(const AnsiString& caption) { SetText(caption); }
    AnsiString Text() const { return m_text; }
    virtual void SetText(const AnsiString& text);
    // The whole hint; the short hint is the text before "|", the long one after it.
    const AnsiString& Hint() const { return m_hint; }
    void SetHint(const AnsiString& hint) { m_hint = hint; }
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool showHint);
    bool ParentShowHint() const { return m_parentShowHint; }
    void SetParentShowHint(bool parentShowHint);

    TFont* Font() const { return m_font.get(); }
    void SetFont(const TFont* font) { m_font->Assign(font); }
    bool ParentFont() const { return m_parentFont; }
    void SetParentFont(bool parentFont);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    bool ParentColor() const { return m_parentColor; }
    void SetParentColor(bool parentColor);
    TCursor Cursor() const { return m_cursor; }
    void SetCursor(TCursor cursor);
    TPopupMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(TPopupMenu* menu);
    TDragMode DragMode() const { return m_dragMode; }
    void SetDragMode(TDragMode mode) { m_dragMode = mode; }

    TControlStyle ControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    TControlState ControlState;
    TCursor DragCursor = crDrag;
    Integer HelpContext = 0;
    AnsiString HelpKeyword;
    THelpType HelpType = htContext;

    // Messages: Perform calls the window procedure directly; WindowProc may be replaced to watch messages.
    LRESULT Perform(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    TWndMethod WindowProc;
    // Routes a message to its handler; descendants add cases and call the inherited Dispatch for the rest.
    virtual void Dispatch(TMessage& message);
    virtual void DefaultHandler(TMessage& message);

    // Painting: Invalidate marks the control for painting (counted, so a repaint can be seen), Update
    // paints what is marked now, Repaint does both.
    virtual void Invalidate();
    virtual void Update();
    virtual void Repaint();
    void Refresh() { Repaint(); }
    Integer InvalidateCount() const { return m_invalidateCount; }
    Integer PaintCount() const { return m_paintCount; }
    void BringToFront();
    void SendToBack();

    virtual void Click();
    virtual void DblClick();
    virtual void DragOver(TObject* source, Integer x, Integer y, TDragState state, bool& accept);
    virtual void DoStartDrag(TDragObject*& dragObject);
    virtual void DoEndDrag(TObject* target, Integer x, Integer y);

    // Dragging: immediate starts at once, else after the mouse moved threshold pixels (-1: the default).
    void BeginDrag(bool immediate, Integer threshold = -1);
    void EndDrag(bool drop);
    bool Dragging() const;
    virtual void DragDrop(TObject* source, Integer x, Integer y);
    bool MouseCapture() const;
    void SetMouseCapture(bool capture);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnResize;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TStartDragEvent OnStartDrag;
    TEndDragEvent OnEndDrag;
    TContextPopupEvent OnContextPopup;

protected:
    virtual void WndProc(TMessage& message);
    void Notification(TComponent* component, TOperation operation) override;
    void Loaded() override;
    virtual void Resize();
    virtual void RequestAlign();
    virtual void VisibleChanging() {}
    virtual void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y);
    virtual void MouseMove(TShiftState shift, Integer x, Integer y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y);
    virtual void DoContextPopup(TPoint mousePos, bool& handled);
    // A wheel turn (WM_MOUSEWHEEL, 120 a notch, positive away from the user) at a screen point: true when the
    // control used it. By default the turn goes to DoMouseWheelDown or DoMouseWheelUp.
    virtual bool DoMouseWheel(TShiftState shift, Integer wheelDelta, TPoint mousePos);
    virtual bool DoMouseWheelDown(TShiftState, TPoint) { return false; }
    virtual bool DoMouseWheelUp(TShiftState, TPoint) { return false; }
    // The new bounds are stored; windowed controls move their window and lay out their children.
    virtual void BoundsChanged(bool moved, bool sized);
    // Anchors keep the distance to the parent's edges they had when the control was last placed.
    void UpdateAnchorRules();
    void ApplyAnchors(TPoint parentClientSize);
    friend class TWinControl;

private:
    void FontChanged(TObject* sender);
    void MouseButtonDown(TMessage& message, TMouseButton button, TShiftState extra);
    void MouseButtonUp(TMessage& message, TMouseButton button);
    void ContextMenu(TMessage& message);
    void ParentFontChanged(TMessage& message);
    void ParentColorChanged(TMessage& message);
    void ParentShowHintChanged();
    void BeginAutoDrag();
    // Tells the active control of each form up the parents that a click elsewhere began (CM_CANCELMODE).
    void SendCancelMode(TControl* sender);
    // Leaves the drag, the capture, the application, the screen and the parent; harmless when repeated.
    void Detach();

    TWinControl* m_parent = nullptr;
    Integer m_left = 0;
    Integer m_top = 0;
    Integer m_width = 0;
    Integer m_height = 0;
    TAlign m_align = alNone;
    TAnchors m_anchors{akLeft, akTop};
    TPoint m_anchorParentSize{-1, -1};
    TPoint m_anchorGap; // distance from the right and bottom edges
    bool m_anchoring = false;
    bool m_visible = true;
    bool m_enabled = true;
    AnsiString m_text;
    AnsiString m_hint;
    bool m_showHint = false;
    bool m_parentShowHint = true;
    std::unique_ptr<TFont, TObjectFree> m_font;
    bool m_parentFont = true;
    bool m_takingParentFont = false;
    TColor m_color = clWindow;
    bool m_parentColor = true;
    TCursor m_cursor = crDefault;
    TPopupMenu* m_popupMenu = nullptr;
    TDragMode m_dragMode = dmManual;
    Integer m_invalidateCount = 0;

protected:
    Integer m_paintCount = 0;
};

class TWinControl : public TControl {
    DECLARE_CLASS(TWinControl, TControl)
public:
    // The timer that repeats a scroll bar's arrow or track while the mouse holds it down.
    static constexpr UINT kScrollRepeatTimer = 0x5C01;
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;
    void BeforeDestruction() override;

    // The window, made (with the parent's) on first use.
    HWND Handle();
    bool HandleAllocated() const { return m_handle != 0; }
    void HandleNeeded() { Handle(); }
    // The window of a control without a parent control (a window of another program or the desktop).
    HWND ParentWindow() const { return m_parentWindow; }
    void SetParentWindow(HWND parentWindow);
    void RecreateWnd();

    Integer ControlCount() const { return static_cast<Integer>(m_controls.size()); }
    TControl* Controls(Integer index) const;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    bool ContainsControl(const TControl* control) const;
    // The graphic or (allowWinControls) windowed child at a point of the client area.
    TControl* ControlAtPos(TPoint point, bool allowDisabled, bool allowWinControls = false) const;
    // Performs the message on every child until one answers non-zero.
    void Broadcast(TMessage& message);
    void NotifyControls(UINT message);

    TTabOrder TabOrder() const;
    void SetTabOrder(TTabOrder order);
    bool TabStop() const { return m_tabStop; }
    void SetTabStop(bool tabStop);
    // This control's windowed children and theirs, depth first in tab order.
    void GetTabOrderList(std::vector<TWinControl*>& list) const;
    TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent) const;
    void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);
    virtual bool CanFocus() const;
    bool Focused() const;
    virtual void SetFocus();

    bool Showing() const override;
    TRect ClientRect() const override;
    TPoint ClientOrigin() const override;
    // The frame around the client area.
    virtual TRect BorderInsets() const { return {}; }
    // The frame and the scroll bars that show: all that lies between the bounds and the client area.
    TRect NonClientInsets() const;

    // The window's own scroll bars (WS_VSCROLL and WS_HSCROLL), right of and below the client area: a bar that
    // shows takes its width from the client area. Positions run from min to max, page of them showing at once;
    // the arrows, the track and the thumb send WM_VSCROLL / WM_HSCROLL to the control.
    void SetScrollBar(bool vertical, bool shown, Integer min, Integer max, Integer page, Integer position);
    bool ScrollBarShown(bool vertical) const { return m_scrollBars[vertical ? 1 : 0].Shown; }
    // A bar as it shows now, its bounds in client coordinates; while its thumb is dragged, at the dragged position.
    TScrollBarInfo WindowScrollBar(bool vertical) const;
    // The thumb's position a WM_VSCROLL / WM_HSCROLL of SB_THUMBTRACK or SB_THUMBPOSITION means: the dragged
    // position while this window's thumb is dragged (it may not fit the message's 16 bits), else the message's.
    Integer ScrollThumbPosition(const TMessage& message) const;
    void DisableAlign() { ++m_alignLevel; }
    void EnableAlign();
    void Realign();

    void Invalidate() override;
    void Update() override;
    void Repaint() override;

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyUp;

    void Dispatch(TMessage& message) override;

protected:
    void WndProc(TMessage& message) override;
    virtual void CreateParams(TCreateParams& params);
    virtual void CreateWnd();
    virtual void DestroyWnd();
    void CreateHandle();
    void DestroyHandle();
    // The window procedure given to the window system: exceptions go to the application, not to the sender.
    void MainWndProc(TMessage& message);
    virtual void AlignControls(TControl* control, TRect& rect);
    virtual void AdjustClientRect(TRect&) {}
    void AlignControl(TControl* control);
    void BoundsChanged(bool moved, bool sized) override;
    void Loaded() override;

    virtual void DoEnter();
    virtual void DoExit();
    virtual void KeyDown(Word& key, TShiftState shift);
    virtual void KeyUp(Word& key, TShiftState shift);
    virtual void KeyPress(char& key);
    // The key events after the form's preview; true when the key was consumed.
    bool DoKeyDown(TMessage& message);
    bool DoKeyUp(TMessage& message);
    bool DoKeyPress(TMessage& message);
    virtual void PaintWindow(HDC dc);
    // Paints the non-client area (the window's scroll bars) on dc, whose origin is the window's top-left corner.
    virtual void PaintNonClient(HDC dc);
    void PaintHandler(TMessage& message);
    void PaintControls(HDC dc);
    // Shows or hides the window as Showing now says, for this control and its windowed children.
    void UpdateShowing();
    friend class TControl;
    friend class TCustomForm;

private:
    void AddToTabList(TWinControl* control);
    bool IsControlMouseMsg(TMessage& message);
    void CNKeyDown(TMessage& message);
    void CNChar(TMessage& message);
    void CNSysChar(TMessage& message);
    void ReflectToControl(TMessage& message);
    void UpdateBounds();
    void RemoveFocus(bool removing);
    void SetCursorMessage(TMessage& message);
    // The mouse on the window's scroll bars (a press, then the thumb's drag until the release): true when the
    // message was theirs.
    bool ScrollBarMouse(TMessage& message);
    void MouseWheel(TMessage& message);

    struct TWindowScrollBar {
        bool Shown = false;
        Integer Min = 0;
        Integer Max = 0;
        Integer Page = 1;
        Integer Position = 0;
        bool operator==(const TWindowScrollBar&) const = default;
    };
    TWindowScrollBar m_scrollBars[2]; // horizontal, vertical
    TScrollThumbDrag m_thumbDrag;
    Integer m_thumbPosition = 0;
    // An arrow or the track held down: the bar and code that repeat, and where the pointer is.
    void RepeatScroll();
    void StopRepeat();
    Integer m_repeatCode = -1;
    bool m_repeatVertical = true;
    TPoint m_repeatPoint;
    HWND m_handle = 0;
    HWND m_parentWindow = 0;
    bool m_showingState = false;
    std::vector<TControl*> m_controls;  // back() lies on top
    std::vector<TWinControl*> m_tabList;
    TTabOrder m_pendingTabOrder = -1;
    bool m_tabStop = false;
    Integer m_alignLevel = 0;
};

// A control drawn on its parent's window; it has no window of its own.
class TGraphicControl : public TControl {
    DECLARE_CLASS(TGraphicControl, TControl)
public:
    explicit TGraphicControl(TComponent* owner);
    void Dispatch(TMessage& message) override;

protected:
    virtual void Paint() {}
};

// A windowed control that draws itself.
class TCustomControl : public TWinControl {
    DECLARE_CLASS(TCustomControl, TWinControl)
public:
    explicit TCustomControl(TComponent* owner);

protected:
    virtual void Paint() {}
    void PaintWindow(HDC dc) override;
};

// The mouse as the class library shows it.
class TMouse {
public:
    TPoint CursorPos() const;
    void SetCursorPos(TPoint point);
    HWND Capture() const { return GetCapture(); }
    void SetCapture(HWND window);
    bool DragImmediate = true;
    Integer DragThreshold = 5;
    Integer WheelScrollLines() const { return 3; }
};
extern TMouse* Mouse;

// The form a control sits on (its topmost parent when that is a form); null when none.
TCustomForm* GetParentForm(const TControl* control);
// As GetParentForm, but raises EInvalidOperation "Control 'X' has no parent window" when there is none.
TCustomForm* ValidParentForm(const TControl* control);
// The control behind a window handle.
TWinControl* FindControl(HWND window);
// The windowed control at a screen point.
TWinControl* FindVCLWindow(TPoint point);
// The control (graphic ones too) at a screen point.
TControl* FindDragTarget(TPoint point, bool allowDisabled);
TControl* GetCaptureControl();
void SetCaptureControl(TControl* control);
void CancelDrag();

TShiftState KeysToShiftState(WPARAM keys);
TShiftState KeyDataToShiftState(LPARAM keyData);
TShiftState KeyboardStateToShiftState();

AnsiString GetShortHint(const AnsiString& hint);
AnsiString GetLongHint(const AnsiString& hint);
