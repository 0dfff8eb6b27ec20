/*
 * Base behaviour of visual controls: windowless ones that paint on their parent's window, and
 * windowed ones that own a system window. A window's messages enter at MainWndProc and pass
 * through the replaceable WindowProc to WndProc, which filters mouse, drag and focus traffic, then
 * to Dispatch and finally DefaultHandler; Perform feeds the same chain directly. Geometry runs in
 * a loop: SetBounds asks the parent to realign, and the parent answers by calling SetBounds on its
 * children, with a nesting counter ending the recursion. One drag and one mouse capture exist at a
 * time in file-level state, so a control must be detached from both before its memory goes.
 */
#include "platform/ui/Controls.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Forms.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The menu code plugs in here. Each use tests the hook's pointer first, so controls work with no
// hooks set, only without pop-up menus.
TMenuHooks g_menuHooks;
// Set only while a windowless control has the capture. The window system knows just the parent's
// window, so this remembers which child inside it is meant.
TControl* g_captureControl = nullptr;
TMouse g_mouse;

// The one drag in progress: begun by a control, started once the mouse moved far enough.
struct TDragOperation {
    // Non-null exactly while a drag is pending or running; BeginDrag, CancelDrag and WndProc test
    // it to learn whether one exists.
    TControl* Source = nullptr;
    // The object in use, whether a start handler supplied it or Owned holds it. Null until
    // StartDrag has run.
    TDragObject* Object = nullptr;
    // Filled only when the start handler supplied no object. Besides owning the memory it decides
    // what handlers receive as source: the control if this is set, the drag object otherwise.
    std::unique_ptr<TDragObject, TObjectFree> Owned;
    // Control last told about the drag, or null. Detach clears it when that control goes away, so
    // no leave notice reaches freed memory.
    TControl* Target = nullptr;
    // Answer of the most recent DragOver; the drop relies on it without asking again.
    bool Accepted = false;
    bool Started = false;
    // Screen point where the drag was begun; the threshold is measured from here on each axis
    // separately.
    TPoint Start;
    Integer Threshold = 5;
};
TDragOperation g_drag;

// Turns a menu into its component view through the hook. Null for no menu or no hook, so callers
// can compare or test the result directly.
TComponent* PopupComponent(TPopupMenu* menu)
{
    return menu && g_menuHooks.PopupAsComponent ? g_menuHooks.PopupAsComponent(menu) : nullptr;
}

TPoint CursorPoint()
{
    TPoint point;
    GetCursorPos(point);
    return point;
}

// Screen point of a mouse message that arrived at a control.
TPoint MessageScreenPoint(const TControl* control, const TMessage& message)
{
    return control->ClientToScreen({message.XPos(), message.YPos()});
}

// Handlers written for plain drags expect the dragged control as source, while those that supplied
// their own drag object expect that object back.
TObject* DragSourceObject()
{
    return g_drag.Owned ? static_cast<TObject*>(g_drag.Source) : static_cast<TObject*>(g_drag.Object);
}

// Moves the drag to a screen point. A changed target gives a leave to the old control and an enter
// to the new one; an unchanged target gets a move. Each receives the point in its own client
// coordinates.
void DragTo(TPoint screen)
{
    TControl* target = FindDragTarget(screen, false);
    TObject* source = DragSourceObject();
    bool accept = false;
    if (target != g_drag.Target) {
        if (g_drag.Target) {
            const TPoint p = g_drag.Target->ScreenToClient(screen);
            // A leaving target's answer has no effect, but DragOver needs a variable to write to.
            bool ignored = false;
            g_drag.Target->DragOver(source, p.X, p.Y, dsDragLeave, ignored);
        }
        g_drag.Target = target;
        if (target) {
            const TPoint p = target->ScreenToClient(screen);
            target->DragOver(source, p.X, p.Y, dsDragEnter, accept);
        }
    } else if (target) {
        const TPoint p = target->ScreenToClient(screen);
        target->DragOver(source, p.X, p.Y, dsDragMove, accept);
    }
    // With no target this is false, so releasing the button over nothing ends the drag without a
    // drop.
    g_drag.Accepted = target && accept;
    if (g_drag.Object) {
        g_drag.Object->DragPos = screen;
        g_drag.Object->DragTarget = g_drag.Target;
    }
}

// Turns a pending drag into a running one. The source's handler may supply a drag object; if it
// leaves the pointer null, a default one is created and owned here. The closing DragTo gives the
// control under the mouse its enter notice at once, without waiting for a further move.
void StartDrag()
{
    TControl* source = g_drag.Source;
    g_drag.Started = true;
    TDragObject* object = nullptr;
    source->DoStartDrag(object);
    if (!object) {
        g_drag.Owned.reset(TDragObject::Create());
        object = g_drag.Owned.get();
    }
    object->Control = source;
    g_drag.Object = object;
    DragTo(CursorPoint());
}

// Ends the drag by drop or cancel. The target hears DragDrop or a leave notice, and the source
// hears its end event last, with a null target when nothing was accepted.
void DragDone(bool drop)
{
    // The state is moved out and reset before any handler runs. Handlers then see no drag in
    // progress, a nested CancelDrag does nothing, and a handler may begin a new drag.
    TDragOperation done = std::move(g_drag);
    g_drag = TDragOperation{};
    // Released only if the source still holds it; a capture taken by another control in the
    // meantime stays.
    if (GetCaptureControl() == done.Source)
        SetCaptureControl(nullptr);
    // A press that never passed the threshold ends here, so a plain click on a draggable control
    // raises no drag events.
    if (!done.Started)
        return;
    const TPoint screen = CursorPoint();
    // DragSourceObject cannot be used here because g_drag is already empty; the same choice is
    // made from the moved copy.
    TObject* source = done.Owned ? static_cast<TObject*>(done.Source) : static_cast<TObject*>(done.Object);
    TControl* target = done.Target;
    const bool accepted = drop && done.Accepted && target;
    // Client coordinates of the target, or the raw screen point when there is none. The end event
    // gets the same pair.
    TPoint p = target ? target->ScreenToClient(screen) : screen;
    if (target && !accepted) {
        bool ignored = false;
        target->DragOver(source, p.X, p.Y, dsDragLeave, ignored);
    }
    if (accepted)
        target->DragDrop(source, p.X, p.Y);
    if (done.Source)
        done.Source->DoEndDrag(accepted ? target : nullptr, p.X, p.Y);
}

} // namespace

TMouse* Mouse = &g_mouse;

void SetMenuHooks(const TMenuHooks& hooks)
{
    g_menuHooks = hooks;
}

const TMenuHooks& MenuHooks()
{
    return g_menuHooks;
}

// ---- TControl -----------------------------------------------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner)
{
    // Messages go through this member rather than straight to WndProc, so code can replace it and
    // see a control's messages first.
    WindowProc = Method(this, &TControl::WndProc);
    m_font.reset(TFont::Create());
    m_font->OnChange = Method(this, &TControl::FontChanged);
}

// A control deleted without Free skipped BeforeDestruction: nothing may keep pointing at it.
TControl::~TControl()
{
    // After a normal Free this is the second Detach, and its drag, capture and parent tests find
    // nothing left. Virtual calls and casts no longer reach derived classes here, which is why
    // TWinControl's destructor removes itself from its parent earlier.
    Detach();
}

void TControl::BeforeDestruction()
{
    TComponent::BeforeDestruction();
    Detach();
}

// Cuts each link by which others could still reach this control. The drag goes first because
// cancelling it runs handlers, and they should still find the control in its parent; leaving the
// parent comes last.
void TControl::Detach()
{
    if (g_drag.Source == this)
        CancelDrag();
    if (g_drag.Target == this)
        g_drag.Target = nullptr;
    if (g_captureControl == this)
        SetCaptureControl(nullptr);
    // The global may be null while the program starts or ends, so controls can be destroyed
    // without it.
    if (Application)
        Application->ControlDestroyed(this);
    if (Screen)
        Screen->ControlDestroyed(this);
    if (m_parent)
        m_parent->RemoveControl(this);
}

TComponent* TControl::GetParentComponent() const
{
    return m_parent;
}

// Moves the control between parents. Both checks come before any change, so a refused call leaves
// the old parent in place.
void TControl::SetParent(TWinControl* parent)
{
    if (m_parent == parent)
        return;
    if (parent == this)
        throw EInvalidOperation("A control cannot have itself as its parent");
    // Only a windowed control can contain others, hence the cast. If panel A holds panel B, making
    // B the parent of A would close a loop, and each walk up the parents would run forever.
    if (auto* self = dynamic_cast<TWinControl*>(this); self && parent && self->ContainsControl(parent))
        throw EInvalidOperation("A control cannot have one of its children as its parent");
    // Removal precedes insertion: RemoveControl clears the parent and destroys the control's
    // window, and InsertControl then links it afresh.
    if (m_parent)
        m_parent->RemoveControl(this);
    if (parent)
        parent->InsertControl(this);
}

// The central geometry setter. Negative sizes become 0 and an unchanged rectangle returns early,
// which also stops the alignment loop once positions settle.
void TControl::SetBounds(Integer left, Integer top, Integer width, Integer height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (left == m_left && top == m_top && width == m_width && height == m_height)
        return;
    const bool moved = left != m_left || top != m_top;
    const bool sized = width != m_width || height != m_height;
    // A windowless control is painted on its parent's window, so the area it is leaving must be
    // marked while the fields still hold the old rectangle. The later Invalidate covers the new
    // one.
    if (!dynamic_cast<TWinControl*>(this) && m_parent && m_parent->HandleAllocated()) {
        const TRect old = BoundsRect();
        InvalidateRect(m_parent->m_handle, &old, true);
    }
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    // A move made by ApplyAnchors must not redefine the distances it was computed from; any other
    // move sets a new baseline.
    if (!m_anchoring)
        UpdateAnchorRules();
    Invalidate();
    // The window follows and the children realign before the parent is asked to align this control
    // among its siblings.
    BoundsChanged(moved, sized);
    RequestAlign();
    // While loading, intermediate sizes raise no resize event.
    if (sized && !ComponentState().Contains(csLoading))
        Resize();
}

// Nothing to do without a window; TWinControl moves its window and realigns its children here.
void TControl::BoundsChanged(bool, bool)
{
}

TRect TControl::ClientRect() const
{
    return {0, 0, m_width, m_height};
}

// Adds whatever the frame takes to the requested client size. With width 200 and a client width of
// 196, asking for 300 sets the width to 200 - 196 + 300 = 304.
void TControl::SetClientSize(Integer width, Integer height)
{
    const TRect client = ClientRect();
    SetBounds(m_left, m_top, m_width - client.Width() + width, m_height - client.Height() + height);
}

// Sums positions up the parent chain. A windowed parent's override adds its frame and its place on
// the screen, so the result is a screen point.
TPoint TControl::ClientOrigin() const
{
    if (!m_parent)
        return {m_left, m_top};
    const TPoint origin = m_parent->ClientOrigin();
    return {origin.X + m_left, origin.Y + m_top};
}

TPoint TControl::ClientToScreen(TPoint point) const
{
    const TPoint origin = ClientOrigin();
    return {point.X + origin.X, point.Y + origin.Y};
}

TPoint TControl::ScreenToClient(TPoint point) const
{
    const TPoint origin = ClientOrigin();
    return {point.X - origin.X, point.Y - origin.Y};
}

void TControl::SetAlign(TAlign align)
{
    if (m_align == align)
        return;
    const TAlign old = m_align;
    m_align = align;
    // Aligned edges are anchored to the parent; back to none, the control keeps the usual top-left anchors.
    switch (align) {
    case alTop: m_anchors = {akLeft, akTop, akRight}; break;
    case alBottom: m_anchors = {akLeft, akRight, akBottom}; break;
    case alLeft: m_anchors = {akLeft, akTop, akBottom}; break;
    case alRight: m_anchors = {akRight, akTop, akBottom}; break;
    case alClient: m_anchors = {akLeft, akTop, akRight, akBottom}; break;
    default:
        // Only leaving an alignment resets the anchors; a control that had none keeps those it was
        // given.
        if (old != alNone)
            m_anchors = {akLeft, akTop};
        break;
    }
    RequestAlign();
}

void TControl::SetAnchors(TAnchors anchors)
{
    if (m_anchors == anchors)
        return;
    m_anchors = anchors;
    UpdateAnchorRules();
}

// Records the baseline for anchoring: the parent's client size now, and the gap from the control's
// right and bottom edges to the parent's. In a client width of 300, a control at left 10 and 80
// wide has a right gap of 300 - 90 = 210.
void TControl::UpdateAnchorRules()
{
    if (!m_parent) {
        // A negative size marks that no baseline exists, which makes ApplyAnchors do nothing.
        m_anchorParentSize = {-1, -1};
        return;
    }
    const TRect client = m_parent->ClientRect();
    m_anchorParentSize = {client.Width(), client.Height()};
    m_anchorGap = {client.Width() - (m_left + m_width), client.Height() - (m_top + m_height)};
}

// Recomputes position from the recorded gaps after the parent changed size. With left 10, width 80
// and gap 210, a parent growing from 300 to 400 gives left 400 - 210 - 80 = 110 for a right anchor
// alone, or width 400 - 210 - 10 = 180 for left and right together.
void TControl::ApplyAnchors(TPoint parentClientSize)
{
    // Aligned controls are placed by Position instead, and an unchanged parent size needs no work.
    if (m_anchorParentSize.X < 0 || m_align != alNone || parentClientSize == m_anchorParentSize)
        return;
    Integer left = m_left;
    Integer top = m_top;
    Integer width = m_width;
    Integer height = m_height;
    if (m_anchors.Contains(akRight)) {
        if (m_anchors.Contains(akLeft))
            width = parentClientSize.X - m_anchorGap.X - left;
        else
            left = parentClientSize.X - m_anchorGap.X - width;
    }
    if (m_anchors.Contains(akBottom)) {
        if (m_anchors.Contains(akTop))
            height = parentClientSize.Y - m_anchorGap.Y - top;
        else
            top = parentClientSize.Y - m_anchorGap.Y - height;
    }
    // The size is updated but the gaps are kept, so shrinking loses nothing. In the example above,
    // a parent of 200 gives a width of -20, clamped to 0, and going back to 300 gives 80 again.
    m_anchorParentSize = parentClientSize;
    // Keeps SetBounds from calling UpdateAnchorRules, which would overwrite the gaps with ones
    // taken from clamped sizes.
    m_anchoring = true;
    SetBounds(left, top, width, height);
    m_anchoring = false;
}

// VisibleChanging runs before the field changes, so an exception from it leaves the control as it
// was. The realign is needed because AlignControls gives no room to hidden children.
void TControl::SetVisible(bool visible)
{
    if (m_visible == visible)
        return;
    VisibleChanging();
    m_visible = visible;
    Perform(CM_VISIBLECHANGED, visible ? 1 : 0, 0);
    RequestAlign();
}

// Shows the parents first, since a visible control inside a hidden parent would still not appear.
void TControl::Show()
{
    if (m_parent)
        m_parent->Show();
    SetVisible(true);
}

void TControl::Hide()
{
    SetVisible(false);
}

// True only when the control and its whole parent chain are visible. A windowless control without
// a parent has nothing to paint on and never shows.
bool TControl::Showing() const
{
    return m_visible && m_parent && m_parent->Showing();
}

void TControl::SetEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Perform(CM_ENABLEDCHANGED);
}

void TControl::SetText(const AnsiString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    Perform(CM_TEXTCHANGED);
}

// An explicit value breaks the link to the parent's setting. Assigning the value already held
// returns early and leaves the link as it is.
void TControl::SetShowHint(bool showHint)
{
    if (m_showHint == showHint)
        return;
    m_showHint = showHint;
    m_parentShowHint = false;
    Perform(CM_SHOWHINTCHANGED);
}

// Turning the link on fetches the parent's value through the message; turning it off keeps the
// current one.
void TControl::SetParentShowHint(bool parentShowHint)
{
    if (m_parentShowHint == parentShowHint)
        return;
    m_parentShowHint = parentShowHint;
    if (parentShowHint && m_parent)
        Perform(CM_PARENTSHOWHINTCHANGED);
}

// Takes the parent's value and passes the change on, as a windowed control forwards
// CM_SHOWHINTCHANGED to its children. The cascade stops at a control whose link is off or whose
// value already matches.
void TControl::ParentShowHintChanged()
{
    if (!m_parentShowHint || !m_parent)
        return;
    const bool value = m_parent->ShowHint();
    if (m_showHint == value)
        return;
    m_showHint = value;
    Perform(CM_SHOWHINTCHANGED);
}

// Called for each change of the font object, including edits of a single attribute. Unless the
// change was copied from the parent, it counts as the control's own choice and ends the link.
void TControl::FontChanged(TObject*)
{
    if (!m_takingParentFont)
        m_parentFont = false;
    Perform(CM_FONTCHANGED);
}

void TControl::SetParentFont(bool parentFont)
{
    if (m_parentFont == parentFont)
        return;
    m_parentFont = parentFont;
    if (parentFont && m_parent)
        Perform(CM_PARENTFONTCHANGED);
}

// The message may carry the font itself, flagged by a non-zero WParam with the pointer in LParam.
// NotifyControls sends zeros, so in that case the parent's current font is read.
void TControl::ParentFontChanged(TMessage& message)
{
    if (!m_parentFont)
        return;
    const TFont* source = message.WParam ? reinterpret_cast<const TFont*>(message.LParam)
                                         : (m_parent ? m_parent->Font() : nullptr);
    if (!source)
        return;
    // Assigning fires FontChanged, which would otherwise clear m_parentFont and cut the link being
    // followed. The flag is reset on an exception too, or later changes by the program would be
    // mistaken for the parent's.
    m_takingParentFont = true;
    try {
        m_font->Assign(source);
    } catch (...) {
        m_takingParentFont = false;
        throw;
    }
    m_takingParentFont = false;
}

void TControl::SetColor(TColor color)
{
    if (m_color == color)
        return;
    m_color = color;
    // A colour of its own ends the link to the parent; ParentColorChanged writes the field
    // directly instead of calling this setter so that the link survives.
    m_parentColor = false;
    Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool parentColor)
{
    if (m_parentColor == parentColor)
        return;
    m_parentColor = parentColor;
    if (parentColor && m_parent)
        Perform(CM_PARENTCOLORCHANGED);
}

// Accepts the colour in the message when WParam is non-zero, otherwise reads the parent's. Without
// a parent the present colour stands, so nothing happens.
void TControl::ParentColorChanged(TMessage& message)
{
    if (!m_parentColor)
        return;
    const TColor color = message.WParam ? static_cast<TColor>(message.LParam)
                                        : (m_parent ? m_parent->Color() : m_color);
    if (m_color != color) {
        m_color = color;
        Perform(CM_COLORCHANGED);
    }
}

void TControl::SetCursor(TCursor cursor)
{
    if (m_cursor == cursor)
        return;
    m_cursor = cursor;
    Perform(CM_CURSORCHANGED);
    // Under the mouse the new shape shows at once.
    auto* window = dynamic_cast<TWinControl*>(this);
    if (!window)
        window = m_parent;
    TPoint point;
    // Only if no window has the capture and this control is the topmost one under the mouse is the
    // window asked to choose its cursor again; otherwise the shape belongs to something else.
    if (window && window->HandleAllocated() && !GetCapture() && GetCursorPos(point) &&
        FindDragTarget(point, false) == this)
        SendMessage(window->m_handle, WM_SETCURSOR, window->m_handle, MakeLParam(HTCLIENT, WM_MOUSEMOVE));
}

// Registers for notice of the menu's destruction and cancels the registration with the previous
// menu, so that Notification can drop the pointer in time.
void TControl::SetPopupMenu(TPopupMenu* menu)
{
    if (m_popupMenu == menu)
        return;
    if (TComponent* old = PopupComponent(m_popupMenu))
        old->RemoveFreeNotification(this);
    m_popupMenu = menu;
    if (TComponent* added = PopupComponent(menu))
        added->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    // The menu is compared as a component because that is the form the notice carries. Without
    // this the pointer would outlive the menu.
    if (operation == opRemove && component && component == PopupComponent(m_popupMenu))
        m_popupMenu = nullptr;
}

// Properties arrive one at a time while loading, so the anchor baseline is taken again once they
// are all set.
void TControl::Loaded()
{
    TComponent::Loaded();
    UpdateAnchorRules();
    RequestAlign();
}

// Delivers a message synchronously through WindowProc and returns its result. No window handle is
// needed, so it serves windowless controls as well.
LRESULT TControl::Perform(UINT message, WPARAM wParam, LPARAM lParam)
{
    TMessage m{message, wParam, lParam, 0};
    // A copy is called because a handler may replace WindowProc while it is running.
    const TWndMethod proc = WindowProc;
    proc(m);
    return m.Result;
}

// First stage for each message: adjusts double-clicks, gives the mouse to a running drag and
// starts automatic drags. What remains goes to Dispatch.
void TControl::WndProc(TMessage& message)
{
    if (message.Msg >= WM_MOUSEFIRST && message.Msg <= WM_MOUSELAST) {
        if (!ControlStyle.Contains(csDoubleClicks)) {
            switch (message.Msg) {
            case WM_LBUTTONDBLCLK:
            case WM_RBUTTONDBLCLK:
            // The three buttons have the same distance of 2 between press and double-click, so one
            // subtraction serves all: 0x203 becomes 0x201, 0x206 becomes 0x204 and 0x209 becomes
            // 0x207.
            case WM_MBUTTONDBLCLK: message.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN; break;
            default: break;
            }
        }
        if (g_drag.Source == this) {
            // While a drag runs the mouse belongs to it.
            const TPoint screen = MessageScreenPoint(this, message);
            // StartDrag and DragDone read the cursor position rather than the message, so the
            // cursor is first set to the message's point.
            SetCursorPos(screen.X, screen.Y);
            switch (message.Msg) {
            case WM_MOUSEMOVE:
                // Reaching the threshold on either axis is enough. With a threshold of 5 and a
                // start at (100, 100), a move to (104, 103) keeps waiting and one to (105, 100)
                // starts the drag.
                if (!g_drag.Started && (std::abs(screen.X - g_drag.Start.X) >= g_drag.Threshold ||
                                        std::abs(screen.Y - g_drag.Start.Y) >= g_drag.Threshold))
                    StartDrag();
                else if (g_drag.Started)
                    DragTo(screen);
                return;
            case WM_LBUTTONUP: DragDone(true); return;
            case WM_RBUTTONDOWN: DragDone(false); return;
            // Other mouse messages are swallowed, so no click or mouse event of the source fires
            // during a drag.
            default: return;
            }
        }
        switch (message.Msg) {
        case WM_MOUSEMOVE:
            if (Application)
                Application->HintMouseMessage(this, message);
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // In automatic mode the press begins a drag and goes no further: neither OnMouseDown
            // nor a click follows from it. The cursor is set first because BeginDrag takes its
            // starting point from there.
            if (m_dragMode == dmAutomatic) {
                const TPoint screen = MessageScreenPoint(this, message);
                SetCursorPos(screen.X, screen.Y);
                BeginAutoDrag();
                return;
            }
            ControlState.Include(csLButtonDown);
            break;
        case WM_LBUTTONUP: ControlState.Exclude(csLButtonDown); break;
        default: break;
        }
    }
    Dispatch(message);
}

// Maps messages to methods. Derived classes handle theirs first and pass the rest down to this
// one.
void TControl::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_LBUTTONDOWN: MouseButtonDown(message, mbLeft, {}); return;
    case WM_LBUTTONDBLCLK: MouseButtonDown(message, mbLeft, {ssDouble}); return;
    case WM_RBUTTONDOWN: MouseButtonDown(message, mbRight, {}); return;
    case WM_RBUTTONDBLCLK: MouseButtonDown(message, mbRight, {ssDouble}); return;
    case WM_MBUTTONDOWN: MouseButtonDown(message, mbMiddle, {}); return;
    case WM_MBUTTONDBLCLK: MouseButtonDown(message, mbMiddle, {ssDouble}); return;
    case WM_LBUTTONUP: MouseButtonUp(message, mbLeft); return;
    case WM_RBUTTONUP: MouseButtonUp(message, mbRight); return;
    case WM_MBUTTONUP: MouseButtonUp(message, mbMiddle); return;
    case WM_MOUSEMOVE:
        if (!ControlStyle.Contains(csNoStdEvents))
            MouseMove(KeysToShiftState(message.WParam), message.XPos(), message.YPos());
        return;
    case WM_CONTEXTMENU: ContextMenu(message); return;
    case WM_CANCELMODE:
        // Releases only a capture this control holds; another control's capture is untouched.
        if (MouseCapture())
            SetMouseCapture(false);
        return;
    case CM_ENABLEDCHANGED:
    case CM_VISIBLECHANGED:
    case CM_FONTCHANGED:
    case CM_COLORCHANGED:
    case CM_TEXTCHANGED: Invalidate(); return;
    case CM_PARENTFONTCHANGED: ParentFontChanged(message); return;
    case CM_PARENTCOLORCHANGED: ParentColorChanged(message); return;
    case CM_PARENTSHOWHINTCHANGED: ParentShowHintChanged(); return;
    // By default the whole rectangle counts as part of the control.
    case CM_HITTEST: message.Result = 1; return;
    default: DefaultHandler(message); return;
    }
}

// Last stop: serves the text messages from m_text and answers 0 to everything else.
void TControl::DefaultHandler(TMessage& message)
{
    switch (message.Msg) {
    case WM_GETTEXTLENGTH: message.Result = static_cast<LRESULT>(m_text.size()); return;
    case WM_GETTEXT: {
        // WParam is the buffer's size, LParam the buffer; the text is cut to fit with its zero.
        auto* buffer = reinterpret_cast<char*>(message.LParam);
        const size_t size = static_cast<size_t>(message.WParam);
        if (!buffer || size == 0) {
            message.Result = 0;
            return;
        }
        // One place is kept for the terminating zero. With the text "Hello" and a size of 4, three
        // characters are copied and the result is 3, since the zero is not counted.
        const size_t count = std::min(m_text.size(), size - 1);
        m_text.copy(buffer, count);
        buffer[count] = '\0';
        message.Result = static_cast<LRESULT>(count);
        return;
    }
    case WM_SETTEXT: {
        const auto* text = reinterpret_cast<const char*>(message.LParam);
        SetText(text ? text : "");
        message.Result = 1;
        return;
    }
    default: message.Result = 0; return;
    }
}

// Walks from this control to the top and tells each form on the way, so a form nested in another
// is not the only one to hear it.
void TControl::SendCancelMode(TControl* sender)
{
    for (TControl* control = this; control; control = control->Parent()) {
        if (auto* form = dynamic_cast<TCustomForm*>(control))
            form->SendCancelMode(sender);
    }
}

// The order is cancel modes elsewhere, take the capture, note or raise the click, then
// OnMouseDown. For a double-click, DblClick therefore comes before the mouse event.
void TControl::MouseButtonDown(TMessage& message, TMouseButton button, TShiftState extra)
{
    SendCancelMode(this);
    if (button == mbLeft) {
        // The capture makes the release arrive here even if the mouse has left the control by
        // then.
        if (ControlStyle.Contains(csCaptureMouse))
            SetMouseCapture(true);
        if (ControlStyle.Contains(csClickEvents)) {
            // A double-click does not set csClicked, so its release raises no further Click.
            if (extra.Contains(ssDouble))
                DblClick();
            else
                ControlState.Include(csClicked);
        }
    }
    if (!ControlStyle.Contains(csNoStdEvents))
        MouseDown(button, KeysToShiftState(message.WParam) + extra, message.XPos(), message.YPos());
}

// Completes the click begun by MouseButtonDown. Click fires before OnMouseUp, and a right-button
// release also asks for the context menu.
void TControl::MouseButtonUp(TMessage& message, TMouseButton button)
{
    const TPoint point{message.XPos(), message.YPos()};
    if (button == mbLeft) {
        // Released before Click runs, so a handler that opens another window does not find the
        // mouse still tied to this control.
        if (ControlStyle.Contains(csCaptureMouse))
            SetMouseCapture(false);
        if (ControlState.Contains(csClicked)) {
            // Cleared even when the release is outside, so a press dragged off the control is
            // forgotten. It also precedes Click, so a nested release cannot click twice.
            ControlState.Exclude(csClicked);
            if (PtInRect(ClientRect(), point))
                Click();
        }
    }
    if (!ControlStyle.Contains(csNoStdEvents))
        MouseUp(button, KeysToShiftState(message.WParam), point.X, point.Y);
    if (button == mbRight) {
        const TPoint screen = ClientToScreen(point);
        // The menu message carries screen coordinates, unlike the mouse message that led to it.
        Perform(WM_CONTEXTMENU, 0, MakeLParam(screen.X, screen.Y));
    }
}

// Offers the request in turn to the event handler, this control's own menu and the parent. A
// result of 0 means that nobody up the chain took it.
void TControl::ContextMenu(TMessage& message)
{
    const TPoint screen{message.XPos(), message.YPos()};
    // A request from the keyboard has no position and carries -1 in both coordinates. The handler
    // gets the same pair, and the menu opens at the control's top-left corner.
    const bool fromKeyboard = screen.X == -1 && screen.Y == -1;
    const TPoint local = fromKeyboard ? TPoint{-1, -1} : ScreenToClient(screen);
    bool handled = false;
    DoContextPopup(local, handled);
    message.Result = 1;
    if (handled)
        return;
    if (m_popupMenu && g_menuHooks.Popup) {
        g_menuHooks.Popup(m_popupMenu, this, fromKeyboard ? ClientToScreen({0, 0}) : screen);
        return;
    }
    // The original parameters go up unchanged; being in screen coordinates they need no conversion
    // for the parent.
    if (m_parent)
        message.Result = m_parent->Perform(WM_CONTEXTMENU, message.WParam, message.LParam);
    else
        message.Result = 0;
}

void TControl::DoContextPopup(TPoint mousePos, bool& handled)
{
    if (OnContextPopup)
        OnContextPopup(this, mousePos, handled);
}

// Marks the control's rectangle on the parent's window, where it is painted. The counter rises
// even when no window exists yet.
void TControl::Invalidate()
{
    ++m_invalidateCount;
    if (m_parent && m_parent->HandleAllocated()) {
        const TRect rect = BoundsRect();
        InvalidateRect(m_parent->m_handle, &rect, true);
    }
}

// Painting belongs to a window, so the request climbs until a windowed control handles it.
void TControl::Update()
{
    if (m_parent)
        m_parent->Update();
}

void TControl::Repaint()
{
    Invalidate();
    Update();
}

// The order of m_controls is the stacking order: later entries paint over earlier ones and
// ControlAtPos searches from the end, so the front is the last place. System windows have their
// own order, which is changed separately.
void TControl::BringToFront()
{
    if (m_parent) {
        auto& list = m_parent->m_controls;
        list.erase(std::find(list.begin(), list.end(), this));
        list.push_back(this);
        Invalidate();
    }
    if (auto* self = dynamic_cast<TWinControl*>(this); self && self->HandleAllocated())
        SetWindowPos(self->m_handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TControl::SendToBack()
{
    if (m_parent) {
        auto& list = m_parent->m_controls;
        list.erase(std::find(list.begin(), list.end(), this));
        list.insert(list.begin(), this);
        Invalidate();
    }
    // SWP_NOACTIVATE keeps a window that is sent back from becoming active through the same call.
    if (auto* self = dynamic_cast<TWinControl*>(this); self && self->HandleAllocated())
        SetWindowPos(self->m_handle, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TControl::Resize()
{
    if (OnResize)
        OnResize(this);
}

// Only the parent can place a control among its siblings; without a parent there is nothing to
// align.
void TControl::RequestAlign()
{
    if (m_parent)
        m_parent->AlignControl(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, Integer x, Integer y)
{
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TControl::BeginAutoDrag()
{
    BeginDrag(Mouse->DragImmediate, Mouse->DragThreshold);
}

// Begins a drag unless one exists already. With immediate it starts at once; otherwise it stays
// pending until WndProc sees enough movement. A negative threshold selects the one set in Mouse.
void TControl::BeginDrag(bool immediate, Integer threshold)
{
    if (g_drag.Source)
        return;
    g_drag = TDragOperation{};
    g_drag.Source = this;
    g_drag.Start = CursorPoint();
    g_drag.Threshold = threshold < 0 ? Mouse->DragThreshold : threshold;
    // With the capture held, moves outside the control still reach the source, and they drive the
    // drag.
    SetCaptureControl(this);
    if (immediate)
        StartDrag();
}

// Has an effect only on the control being dragged, so a call on some other control cannot end the
// drag.
void TControl::EndDrag(bool drop)
{
    if (g_drag.Source == this)
        DragDone(drop);
}

bool TControl::Dragging() const
{
    return g_drag.Source == this;
}

// Having a handler already means consent: accept is set to true before the call and the handler
// clears it to refuse. Without a handler the control refuses.
void TControl::DragOver(TObject* source, Integer x, Integer y, TDragState state, bool& accept)
{
    accept = false;
    if (OnDragOver) {
        accept = true;
        OnDragOver(this, source, x, y, state, accept);
    }
}

void TControl::DragDrop(TObject* source, Integer x, Integer y)
{
    if (OnDragDrop)
        OnDragDrop(this, source, x, y);
}

void TControl::DoStartDrag(TDragObject*& dragObject)
{
    if (OnStartDrag)
        OnStartDrag(this, dragObject);
}

void TControl::DoEndDrag(TObject* target, Integer x, Integer y)
{
    if (OnEndDrag)
        OnEndDrag(this, target, x, y);
}

bool TControl::MouseCapture() const
{
    return GetCaptureControl() == this;
}

void TControl::SetMouseCapture(bool capture)
{
    // This test also protects others: asking to release a capture this control does not hold
    // returns here.
    if (MouseCapture() == capture)
        return;
    SetCaptureControl(capture ? this : nullptr);
}

// ---- TWinControl --------------------------------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner)
{
}

// While this body runs the object still counts as a TWinControl, so the cast in RemoveControl
// succeeds and the window is destroyed; in the base destructor it would fail.
TWinControl::~TWinControl()
{
    // Deleted without Free, the control still has its window, whose procedure would be called on freed memory
    // when its owner window goes: it goes now, after its children's windows, as BeforeDestruction does.
    if (m_parent)
        m_parent->RemoveControl(this);
    else if (m_handle)
        DestroyHandle();
    // Children hear nothing more from a parent that is going away.
    for (TControl* control : m_controls)
        control->m_parent = nullptr;
}

// Orderly teardown: mark, free the children, destroy the window, then detach from the parent.
void TWinControl::BeforeDestruction()
{
    // The mark comes first because RemoveControl and AlignControl test csDestroying; otherwise
    // each freed child would cause another layout pass.
    Destroying();
    // A windowed control takes its child controls with it, whoever owns them.
    while (!m_controls.empty()) {
        // Freeing a child makes it detach itself, which shortens m_controls and lets the loop end.
        TControl* control = m_controls.back();
        control->Free();
    }
    if (m_handle)
        DestroyHandle();
    TControl::BeforeDestruction();
}

// Creates the window on first use. As CreateParams asks the parent for its handle, one call can
// create the windows of a whole chain of parents.
HWND TWinControl::Handle()
{
    if (!m_handle)
        CreateHandle();
    return m_handle;
}

// Sets a foreign window as host for a control without a parent control. With a parent the value is
// only stored, as the parent's window takes precedence.
void TWinControl::SetParentWindow(HWND parentWindow)
{
    if (m_parentWindow == parentWindow)
        return;
    m_parentWindow = parentWindow;
    if (Parent())
        return;
    if (m_handle)
        DestroyHandle();
    UpdateShowing();
}

// Replaces the window so that changed creation parameters take effect. If the control is not
// showing, the new window waits until Handle or UpdateShowing needs it.
void TWinControl::RecreateWnd()
{
    if (!m_handle)
        return;
    DestroyHandle();
    UpdateShowing();
}

// Collects the creation parameters from the current properties, starting from a child window. A
// control that accepts others is clipped around its children and lets keyboard navigation enter
// it.
void TWinControl::CreateParams(TCreateParams& params)
{
    params.Caption = Text();
    params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (ControlStyle.Contains(csAcceptsControls)) {
        params.Style |= WS_CLIPCHILDREN;
        params.ExStyle |= WS_EX_CONTROLPARENT;
    }
    if (!Enabled())
        params.Style |= WS_DISABLED;
    if (m_tabStop)
        params.Style |= WS_TABSTOP;
    params.X = Left();
    params.Y = Top();
    params.Width = Width();
    params.Height = Height();
    // Asking for the parent's handle creates its window if needed, so a parent's window exists
    // before its child's.
    params.WndParent = Parent() ? Parent()->Handle() : m_parentWindow;
    if (ScrollBarShown(true))
        params.Style |= WS_VSCROLL;
    if (ScrollBarShown(false))
        params.Style |= WS_HSCROLL;
    params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    params.WinClassName = ClassName();
}

void TWinControl::CreateWnd()
{
    TCreateParams params;
    CreateParams(params);
    // A child window cannot exist without a host; the error names the control instead of leaving a
    // bare creation failure.
    if ((params.Style & WS_CHILD) && params.WndParent == 0)
        throw EInvalidOperation(Format("Control '%s' has no parent window", {Name()}));
    ControlState.Include(csCreating);
    // WS_VISIBLE is masked out: windows are created hidden and appear through CM_SHOWINGCHANGED,
    // once UpdateShowing has prepared their children.
    m_handle = CreateWindowEx(params.ExStyle, params.WinClassName, params.Caption, params.Style & ~WS_VISIBLE,
                              params.X, params.Y, params.Width, params.Height, params.WndParent,
                              Method(this, &TWinControl::MainWndProc), this);
    ControlState.Exclude(csCreating);
    if (!m_handle)
        throw EInvalidOperation(Format("Error creating window of control '%s'", {Name()}));
}

// The handle is cleared before the window is destroyed, so code reached by messages during
// destruction already sees a control without a window.
void TWinControl::DestroyWnd()
{
    const HWND handle = m_handle;
    m_handle = 0;
    m_showingState = false;
    DestroyWindow(handle);
}

void TWinControl::CreateHandle()
{
    if (m_handle)
        return;
    CreateWnd();
    // The children take a new anchor baseline against the client area of the control now that its
    // window exists.
    for (TControl* control : m_controls)
        control->UpdateAnchorRules();
}

// Works from the innermost windows outwards, so each child clears its own handle before the
// parent's window goes and takes its child windows with it.
void TWinControl::DestroyHandle()
{
    if (!m_handle)
        return;
    ControlState.Include(csDestroyingHandle);
    for (TControl* control : m_controls) {
        if (auto* child = dynamic_cast<TWinControl*>(control))
            child->DestroyHandle();
    }
    DestroyWnd();
    ControlState.Exclude(csDestroyingHandle);
}

// The entry point for the window system. Exceptions are caught here because they must not travel
// through the system's calling code; they go to the application's handler.
void TWinControl::MainWndProc(TMessage& message)
{
    try {
        const TWndMethod proc = WindowProc;
        proc(message);
    } catch (...) {
        if (Application)
            Application->HandleException(this);
    }
}

TControl* TWinControl::Controls(Integer index) const
{
    if (index < 0 || index >= ControlCount())
        throw EListError(Format("List index out of bounds (%s)", {IntToStr(index)}));
    return m_controls[static_cast<size_t>(index)];
}

// Links a control to this parent and brings it into line: tab order, window, inherited properties,
// anchors, visibility and layout, in that order.
void TWinControl::InsertControl(TControl* control)
{
    // The link comes first, as the following steps read the parent through the control.
    control->m_parent = this;
    m_controls.push_back(control);
    auto* child = dynamic_cast<TWinControl*>(control);
    if (child) {
        AddToTabList(child);
        // A window the control already has moves under this one if this has a window; otherwise it
        // is destroyed and created again later.
        if (child->m_handle) {
            if (m_handle)
                ::SetParent(child->m_handle, m_handle);
            else
                child->DestroyHandle();
        }
    }
    if (control->m_parentFont)
        control->Perform(CM_PARENTFONTCHANGED);
    if (control->m_parentColor)
        control->Perform(CM_PARENTCOLORCHANGED);
    if (control->m_parentShowHint)
        control->Perform(CM_PARENTSHOWHINTCHANGED);
    control->UpdateAnchorRules();
    // The last parameter tells insertion, 1, from removal, 0.
    Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(control), 1);
    if (child)
        child->UpdateShowing();
    else
        control->Invalidate();
    AlignControl(control);
}

// Focus and window are given up while the control is still linked, because finding the form needs
// the parent chain. A control that is not in the list is ignored.
void TWinControl::RemoveControl(TControl* control)
{
    auto it = std::find(m_controls.begin(), m_controls.end(), control);
    if (it == m_controls.end())
        return;
    if (auto* child = dynamic_cast<TWinControl*>(control)) {
        child->RemoveFocus(true);
        child->DestroyHandle();
        m_tabList.erase(std::remove(m_tabList.begin(), m_tabList.end(), child), m_tabList.end());
    } else {
        control->Invalidate();
    }
    // Searched again because removing the focus and the window can run handlers that change the
    // list, leaving the earlier iterator invalid.
    m_controls.erase(std::find(m_controls.begin(), m_controls.end(), control));
    control->m_parent = nullptr;
    if (ComponentState().Contains(csDestroying))
        return;
    Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(control), 0);
    Realign();
}

// A control counts as containing itself. Null gives false.
bool TWinControl::ContainsControl(const TControl* control) const
{
    for (const TControl* c = control; c; c = c->Parent()) {
        if (c == this)
            return true;
    }
    return false;
}

// Searches from the front of the stacking order, so the topmost of overlapping children wins. The
// point is in this control's client coordinates, and hidden children are passed over.
TControl* TWinControl::ControlAtPos(TPoint point, bool allowDisabled, bool allowWinControls) const
{
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
        TControl* control = *it;
        if (!allowWinControls && dynamic_cast<TWinControl*>(control))
            continue;
        if (!control->Visible() || (!allowDisabled && !control->Enabled()))
            continue;
        if (PtInRect(control->BoundsRect(), point))
            return control;
    }
    return nullptr;
}

// Sends one message to the children in turn until one sets a non-zero result. It walks a copy,
// since handlers may add or remove controls, and looks each one up in the live list before
// touching it.
void TWinControl::Broadcast(TMessage& message)
{
    const std::vector<TControl*> controls = m_controls;
    for (TControl* control : controls) {
        if (std::find(m_controls.begin(), m_controls.end(), control) == m_controls.end())
            continue;
        const TWndMethod proc = control->WindowProc;
        proc(message);
        if (message.Result != 0)
            return;
    }
}

void TWinControl::NotifyControls(UINT message)
{
    TMessage m{message, 0, 0, 0};
    Broadcast(m);
}

// New controls join at the end. An order assigned before there was a parent was kept aside and is
// applied now.
void TWinControl::AddToTabList(TWinControl* control)
{
    m_tabList.push_back(control);
    if (control->m_pendingTabOrder >= 0) {
        const TTabOrder order = control->m_pendingTabOrder;
        control->m_pendingTabOrder = -1;
        control->SetTabOrder(order);
    }
}

// Derived from the position in the parent's list rather than stored, so it cannot disagree with
// the list. Without a parent it is the pending value.
TTabOrder TWinControl::TabOrder() const
{
    if (!Parent())
        return m_pendingTabOrder;
    const auto& list = Parent()->m_tabList;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<TTabOrder>(it - list.begin());
}

// Out-of-range values are clamped to the ends. The target is the final index: moving A to 2 in A B
// C D first leaves B C D, then gives B C A D.
void TWinControl::SetTabOrder(TTabOrder order)
{
    if (!Parent()) {
        m_pendingTabOrder = order;
        return;
    }
    auto& list = Parent()->m_tabList;
    const TTabOrder current = TabOrder();
    if (current < 0)
        return;
    const Integer count = static_cast<Integer>(list.size());
    Integer target = std::clamp<Integer>(order, 0, count - 1);
    if (target == current)
        return;
    list.erase(list.begin() + current);
    list.insert(list.begin() + target, this);
}

void TWinControl::SetTabStop(bool tabStop)
{
    if (m_tabStop == tabStop)
        return;
    m_tabStop = tabStop;
    Perform(CM_TABSTOPCHANGED);
}

// Lists each control before its own descendants, so tabbing enters a container's children before
// its next sibling.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const
{
    for (TWinControl* control : m_tabList) {
        list.push_back(control);
        control->GetTabOrderList(list);
    }
}

// Goes round the flattened tab list from the current control and returns the first that qualifies,
// or null.
TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                          bool checkParent) const
{
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty())
        return nullptr;
    const Integer count = static_cast<Integer>(list.size());
    auto found = std::find(list.begin(), list.end(), current);
    // When current is not in the list, the start is chosen so that the first step lands on an end.
    // With 4 entries, forward starts at 3 and examines 0 first; backward starts at 0 and examines
    // 3 first.
    Integer start = found == list.end() ? (goForward ? count - 1 : 0) : static_cast<Integer>(found - list.begin());
    Integer i = start;
    do {
        i = goForward ? (i + 1) % count : (i == 0 ? count - 1 : i - 1);
        TWinControl* candidate = list[static_cast<size_t>(i)];
        // The loop ends only after reaching the start, so the current control is tried last and is
        // returned if it alone qualifies.
        if (candidate->CanFocus() && (!checkTabStop || candidate->TabStop()) &&
            (!checkParent || candidate->Parent() == this))
            return candidate;
    } while (i != start);
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop)
{
    // When tab stops are ignored the search is limited to direct children, so it does not wander
    // into nested containers.
    if (TWinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop))
        next->SetFocus();
}

// Needs a form and a visible, enabled chain below it. The form's own state is not tested, so a
// control can be chosen on a form that is not shown yet.
bool TWinControl::CanFocus() const
{
    const TCustomForm* form = GetParentForm(this);
    if (!form)
        return false;
    for (const TWinControl* control = this; control && control != form; control = control->Parent()) {
        if (!control->Visible() || !control->Enabled())
            return false;
    }
    return true;
}

bool TWinControl::Focused() const
{
    return m_handle != 0 && m_handle == GetFocus();
}

// The form manages focus for its controls. Without a form a hosted control focuses its window
// directly, and with neither, ValidParentForm raises the error.
void TWinControl::SetFocus()
{
    if (TCustomForm* form = GetParentForm(this))
        form->FocusControl(this);
    else if (m_parentWindow)
        ::SetFocus(Handle());
    else
        ValidParentForm(this);
}

// A control without a parent counts as showing only inside a foreign parent window.
bool TWinControl::Showing() const
{
    if (Parent())
        return Visible() && Parent()->Showing();
    return Visible() && m_parentWindow != 0;
}

// The client area excludes the frame and scroll bars and is clamped at 0 when they need more than
// the whole size.
TRect TWinControl::ClientRect() const
{
    const TRect insets = NonClientInsets();
    return {0, 0, std::max(Width() - insets.Left - insets.Right, 0),
            std::max(Height() - insets.Top - insets.Bottom, 0)};
}

// Screen position of the client area. Insets are added at each level because children are placed
// relative to the client area, not the outer edge.
TPoint TWinControl::ClientOrigin() const
{
    const TRect insets = NonClientInsets();
    if (Parent()) {
        const TPoint origin = Parent()->ClientOrigin();
        return {origin.X + Left() + insets.Left, origin.Y + Top() + insets.Top};
    }
    TPoint origin{Left() + insets.Left, Top() + insets.Top};
    // A pop-up's place is on the screen, whatever window owns it: the window system knows where it is.
    if (m_handle && (GetWindowLong(m_handle, GWL_STYLE) & WS_CHILD) == 0) {
        TPoint client{0, 0};
        ::ClientToScreen(m_handle, client);
        return client;
    }
    if (m_parentWindow)
        ::ClientToScreen(m_parentWindow, origin);
    return origin;
}

// Counterpart of DisableAlign. When the last level is released, one realign makes up for all the
// requests put off meanwhile.
void TWinControl::EnableAlign()
{
    if (m_alignLevel > 0)
        --m_alignLevel;
    if (m_alignLevel == 0 && ControlState.Contains(csAlignmentNeeded))
        Realign();
}

void TWinControl::Realign()
{
    AlignControl(nullptr);
}

// Runs one layout pass; control is the child that caused it, or null for a general one. Nothing is
// laid out while loading or being destroyed.
void TWinControl::AlignControl(TControl* control)
{
    if (ComponentState().Contains(csDestroying) || ComponentState().Contains(csLoading))
        return;
    if (m_alignLevel != 0) {
        // Positioning a child calls its SetBounds, which asks for alignment again; that request
        // ends here as a flag instead of recursing.
        ControlState.Include(csAlignmentNeeded);
        return;
    }
    DisableAlign();
    try {
        TRect rect = ClientRect();
        AlignControls(control, rect);
    } catch (...) {
        ControlState.Exclude(csAlignmentNeeded);
        EnableAlign();
        throw;
    }
    // Requests made during the pass came from the pass itself, so they are dropped before
    // EnableAlign could turn them into another one.
    ControlState.Exclude(csAlignmentNeeded);
    EnableAlign();
}

namespace {

// Tells whether c1 lies nearer the edge that align names. The bottom and right cases compare far
// edges, and there a tie puts c1 first; at the top and left a tie keeps the existing order.
bool InsertBefore(const TControl* c1, const TControl* c2, TAlign align)
{
    switch (align) {
    case alTop: return c1->Top() < c2->Top();
    case alBottom: return c1->Top() + c1->Height() >= c2->Top() + c2->Height();
    case alLeft: return c1->Left() < c2->Left();
    case alRight: return c1->Left() + c1->Width() >= c2->Left() + c2->Width();
    default: return false;
    }
}

// Places a control along one side of rect and cuts that strip off. In a rect of 200 by 100, a top
// control 20 high gets 200 by 20 at the top, and the rest starts at 20.
void Position(TControl* control, TAlign align, TRect& rect)
{
    Integer left = rect.Left;
    Integer top = rect.Top;
    Integer width = rect.Width();
    Integer height = rect.Height();
    switch (align) {
    case alTop: height = control->Height(); break;
    case alBottom:
        height = control->Height();
        top = rect.Bottom - height;
        break;
    case alLeft: width = control->Width(); break;
    case alRight:
        width = control->Width();
        left = rect.Right - width;
        break;
    default: break;
    }
    // Earlier strips may have used up more than the space available, leaving a negative remainder.
    control->SetBounds(left, top, std::max(width, 0), std::max(height, 0));
    switch (align) {
    // The height is read back after SetBounds, so a control that settled on another size takes
    // exactly the room it occupies.
    case alTop: rect.Top += control->Height(); break;
    case alBottom: rect.Bottom -= control->Height(); break;
    case alLeft: rect.Left += control->Width(); break;
    case alRight: rect.Right -= control->Width(); break;
    default: break;
    }
}

} // namespace

// Places anchored children first, then aligned ones side by side. Top and bottom come before left
// and right, so they span the full width; alClient comes last and does not reduce the rectangle,
// so several such children share the same area.
void TWinControl::AlignControls(TControl* control, TRect& rect)
{
    AdjustClientRect(rect);
    const TRect client = ClientRect();
    for (TControl* child : std::vector<TControl*>(m_controls)) {
        if (child->Align() == alNone)
            child->ApplyAnchors({client.Width(), client.Height()});
    }
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
        std::vector<TControl*> list;
        // The control that caused the pass enters its list first. At the top and left, a neighbour
        // in the same position then goes behind it, so a control dropped onto another's place
        // takes it.
        if (control && control->Visible() && control->Align() == align &&
            std::find(m_controls.begin(), m_controls.end(), control) != m_controls.end())
            list.push_back(control);
        for (TControl* child : m_controls) {
            if (child == control || child->Align() != align || !child->Visible())
                continue;
            auto at = list.begin();
            // Insertion by current position: the order along an edge follows where the controls
            // are now, not the order in which they were added.
            while (at != list.end() && !InsertBefore(child, *at, align))
                ++at;
            list.insert(at, child);
        }
        for (TControl* child : list)
            Position(child, align, rect);
    }
}

void TWinControl::BoundsChanged(bool, bool sized)
{
    if (m_handle)
        SetWindowPos(m_handle, 0, Left(), Top(), Width(), Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    if (sized)
        Realign();
}

// The reverse of BoundsChanged: takes over a position that the window system changed. The echo of
// the control's own SetWindowPos finds equal values and stops at the comparison.
void TWinControl::UpdateBounds()
{
    TRect rect;
    if (!m_handle || !GetWindowRect(m_handle, rect))
        return;
    TPoint topLeft = rect.TopLeft();
    if (Parent() && Parent()->HandleAllocated())
        ::ScreenToClient(Parent()->m_handle, topLeft);
    else if (m_parentWindow)
        ::ScreenToClient(m_parentWindow, topLeft);
    const Integer width = rect.Width();
    const Integer height = rect.Height();
    if (topLeft.X == Left() && topLeft.Y == Top() && width == Width() && height == Height())
        return;
    const bool sized = width != Width() || height != Height();
    // The fields are written directly because SetBounds would move the window again.
    m_left = topLeft.X;
    m_top = topLeft.Y;
    m_width = width;
    m_height = height;
    UpdateAnchorRules();
    if (sized) {
        Realign();
        Resize();
    }
}

void TWinControl::Loaded()
{
    TControl::Loaded();
    Realign();
}

// Brings window and visibility into agreement for this control and its windowed children. When
// showing, the children come first, so the window appears complete; when hiding, the window itself
// goes first.
void TWinControl::UpdateShowing()
{
    const bool show = Showing();
    if (show) {
        if (!m_handle)
            CreateHandle();
        for (TControl* control : std::vector<TControl*>(m_controls)) {
            if (auto* child = dynamic_cast<TWinControl*>(control))
                child->UpdateShowing();
        }
    }
    if (m_handle && m_showingState != show) {
        m_showingState = show;
        try {
            Perform(CM_SHOWINGCHANGED);
        } catch (...) {
            // The old state is restored if a handler fails, so the next call sees the difference
            // and tries again.
            m_showingState = !show;
            throw;
        }
    }
    if (!show) {
        for (TControl* control : std::vector<TControl*>(m_controls)) {
            if (auto* child = dynamic_cast<TWinControl*>(control))
                child->UpdateShowing();
        }
    }
}

void TWinControl::Invalidate()
{
    ++m_invalidateCount;
    if (m_handle)
        InvalidateRect(m_handle, nullptr, true);
}

void TWinControl::Update()
{
    if (m_handle)
        UpdateWindow(m_handle);
}

void TWinControl::Repaint()
{
    Invalidate();
    Update();
}

// Passes a window's mouse message on to the windowless child it concerns. True means a child
// received it and the window must not handle it too.
bool TWinControl::IsControlMouseMsg(TMessage& message)
{
    if (message.Msg < WM_MOUSEFIRST || message.Msg > WM_MOUSELAST)
        return false;
    TControl* control = nullptr;
    TControl* capture = GetCaptureControl();
    // A captured child of this window gets the message wherever the mouse is. If the window itself
    // has the capture, no child is looked up and it handles the message.
    if (capture && capture != this) {
        if (capture->Parent() != this)
            return false;
        control = capture;
    } else if (!capture) {
        control = ControlAtPos({message.XPos(), message.YPos()}, false);
    }
    if (!control)
        return false;
    // Translated into the child's coordinates: (50, 40) on the window becomes (20, 30) for a child
    // at (30, 10).
    const LPARAM point = MakeLParam(message.XPos() - control->Left(), message.YPos() - control->Top());
    message.Result = control->Perform(message.Msg, message.WParam, point);
    return true;
}

void TWinControl::RemoveFocus(bool removing)
{
    if (TCustomForm* form = GetParentForm(this))
        form->DefocusControl(this, removing);
}

void TWinControl::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WM_SETFOCUS:
        // The form may refuse the new focus; the control then behaves as if it had not received
        // it.
        if (TCustomForm* form = GetParentForm(this); form && !form->SetFocusedControl(this))
            return;
        break;
    case WM_KILLFOCUS:
        // While csFocusing is set, a loss of focus is not passed on.
        if (ControlState.Contains(csFocusing))
            return;
        break;
    default:
        if (ScrollBarMouse(message) || IsControlMouseMsg(message))
            return;
        if (message.Msg == WM_TIMER && message.WParam == kScrollRepeatTimer && m_repeatCode >= 0) {
            RepeatScroll();
            return;
        }
        if ((message.Msg == WM_LBUTTONDOWN || message.Msg == WM_LBUTTONDBLCLK) && m_tabStop && !Focused() &&
            CanFocus()) {
            // A click focuses a control that takes the keyboard; when an exit handler keeps the focus
            // elsewhere, or a window it showed took the button's release, the click does not happen (a press
            // whose release is gone would keep the mouse captured).
            const DWORD releases = ButtonReleaseCount();
            ::SetFocus(Handle());
            if (!Focused() || ButtonReleaseCount() != releases)
                return;
        }
        break;
    }
    TControl::WndProc(message);
}

// Adds the messages that matter only to a window, such as keyboard, painting, size and focus, and
// leaves the rest to TControl.
void TWinControl::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // A true result means that a handler consumed the key, so the default treatment is
        // skipped.
        if (!DoKeyDown(message))
            DefaultHandler(message);
        return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (!DoKeyUp(message))
            DefaultHandler(message);
        return;
    case WM_CHAR:
        if (!DoKeyPress(message))
            DefaultHandler(message);
        return;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN: CNKeyDown(message); return;
    case CN_CHAR: CNChar(message); return;
    case CN_SYSCHAR: CNSysChar(message); return;
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL: ReflectToControl(message); return;
    case WM_MOVE:
    case WM_SIZE: UpdateBounds(); return;
    case WM_PAINT: PaintHandler(message); return;
    case WM_NCPAINT: PaintNonClient(static_cast<HDC>(message.WParam)); return;
    case WM_MOUSEWHEEL: MouseWheel(message); return;
    case WM_DESTROY:
        // The window may be destroyed from outside, for instance with its owner, so the handle is
        // dropped here as well.
        m_handle = 0;
        m_showingState = false;
        return;
    case WM_GETDLGCODE: message.Result = 0; return;
    case WM_SETCURSOR: SetCursorMessage(message); return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
    case CM_FOCUSCHANGED: Broadcast(message); return;
    case CM_ENTER: DoEnter(); return;
    case CM_EXIT: DoExit(); return;
    case CM_SHOWINGCHANGED:
        if (m_handle)
            ShowWindow(m_handle, m_showingState ? SW_SHOWNA : SW_HIDE);
        return;
    case CM_VISIBLECHANGED:
        // Focus leaves before the window is hidden or disabled, so that it does not stay on a
        // control that cannot take input.
        if (!Visible() && Parent())
            RemoveFocus(false);
        UpdateShowing();
        return;
    case CM_ENABLEDCHANGED:
        if (!Enabled() && Parent())
            RemoveFocus(false);
        if (m_handle)
            EnableWindow(m_handle, Enabled());
        Invalidate();
        return;
    case CM_FONTCHANGED:
        Invalidate();
        // Children linked to the parent's font follow, and windowed ones pass it on to their own
        // children in the same way.
        NotifyControls(CM_PARENTFONTCHANGED);
        return;
    case CM_COLORCHANGED:
        Invalidate();
        NotifyControls(CM_PARENTCOLORCHANGED);
        return;
    case CM_SHOWHINTCHANGED: NotifyControls(CM_PARENTSHOWHINTCHANGED); return;
    case CM_TEXTCHANGED:
        if (m_handle)
            SetWindowText(m_handle, Text());
        Invalidate();
        return;
    case WM_CANCELMODE:
        // The window system knows only this window as holder of the capture, so the windowless
        // child that really has it is told first.
        if (TControl* capture = GetCaptureControl(); capture && capture != this && capture->Parent() == this)
            capture->Perform(WM_CANCELMODE);
        break;
    default: break;
    }
    TControl::Dispatch(message);
}

// Chooses the shape in order of precedence: a cursor set for the whole screen, the child under the
// mouse, this control, the parent, and last the arrow. crDefault means no choice at that level.
void TWinControl::SetCursorMessage(TMessage& message)
{
    if (message.LParamLo() == HTCLIENT) {
        TCursor cursor = Screen ? Screen->Cursor() : crDefault;
        if (cursor == crDefault) {
            TPoint point;
            GetCursorPos(point);
            if (const TControl* control = ControlAtPos(ScreenToClient(point), false))
                cursor = control->Cursor();
            if (cursor == crDefault)
                cursor = Cursor();
        }
        if (cursor != crDefault) {
            ::SetCursor(cursor);
            message.Result = 1;
            return;
        }
    }
    // As the default window procedure does: the parent decides first, else the arrow shows.
    if (Parent() && Parent()->HandleAllocated() &&
        SendMessage(Parent()->m_handle, WM_SETCURSOR, message.WParam, message.LParam) != 0) {
        message.Result = 1;
        return;
    }
    ::SetCursor(crArrow);
    message.Result = 0;
}

// System controls report to their parent window. The message goes back to the sending control,
// shifted by CN_BASE so that it is not taken for a message from that control's own children.
void TWinControl::ReflectToControl(TMessage& message)
{
    TWinControl* control = FindControl(static_cast<HWND>(message.LParam));
    if (control && control != this) {
        message.Result = control->Perform(CN_BASE + message.Msg, message.WParam, message.LParam);
        return;
    }
    DefaultHandler(message);
}

// Looks at a key before the control gets it: pop-up menu shortcuts, form shortcuts, the parents
// through CM_CHILDKEY, then dialog keys. A result of 1 says it was used up; 0 lets normal
// processing go on.
void TWinControl::CNKeyDown(TMessage& message)
{
    message.Result = 1;
    // Menu shortcuts: the pop-up menus of this control and its parents, then the form's.
    for (TControl* control = this; control; control = control->Parent()) {
        if (control->PopupMenu() && g_menuHooks.PopupIsShortCut &&
            g_menuHooks.PopupIsShortCut(control->PopupMenu(), message))
            return;
    }
    TCustomForm* form = GetParentForm(this);
    if (form && form->IsShortCut(message))
        return;
    if (Perform(CM_CHILDKEY, message.WParam, reinterpret_cast<LPARAM>(this)) != 0)
        return;
    // Picks the answer by which a control claims this kind of key for itself. A memo that wants
    // tabs, for example, reports DLGC_WANTTAB and Tab is not used for navigation.
    LRESULT mask = 0;
    switch (message.CharCode()) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN:
    case VK_EXECUTE:
    case VK_ESCAPE:
    case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
    default: break;
    }
    if (mask != 0 && Perform(CM_WANTSPECIALKEY, message.WParam, message.LParam) == 0 &&
        (Perform(WM_GETDLGCODE) & mask) == 0) {
        // Fetched again because the handlers called meanwhile may have changed the control's
        // parent.
        form = GetParentForm(this);
        if (form && form->Perform(CM_DIALOGKEY, message.WParam, message.LParam) != 0)
            return;
    }
    message.Result = 0;
}

// Offers a character to the form as an accelerator unless the control says it wants characters, so
// typing in an edit does not trigger buttons.
void TWinControl::CNChar(TMessage& message)
{
    message.Result = 1;
    if ((Perform(WM_GETDLGCODE) & DLGC_WANTCHARS) == 0) {
        TCustomForm* form = GetParentForm(this);
        if (form && form->Perform(CM_DIALOGCHAR, message.WParam, message.LParam) != 0)
            return;
    }
    message.Result = 0;
}

// Alt with a letter: the form's controls get it as a dialog character, so accelerators work from any control.
void TWinControl::CNSysChar(TMessage& message)
{
    message.Result = 0;
    // Alt with Space belongs to the window's system menu and is left unhandled.
    if (message.CharCode() == VK_SPACE)
        return;
    TCustomForm* form = GetParentForm(this);
    if (!form)
        return;
    message.Result = form->Perform(CM_DIALOGCHAR, message.WParam, message.LParam);
    // No control took it: the menu bar item of that accelerator opens.
    if (message.Result == 0)
        message.Result = form->Perform(WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(message.CharCode()));
}

// With KeyPreview the form sees the key first, and a key it consumes never reaches the control. A
// handler consumes a key by setting it to 0.
bool TWinControl::DoKeyDown(TMessage& message)
{
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview && static_cast<TWinControl*>(form)->DoKeyDown(message))
        return true;
    if (!ControlStyle.Contains(csNoStdEvents)) {
        Word key = message.CharCode();
        KeyDown(key, KeyDataToShiftState(message.LParam));
        // A key replaced by the handler is written back, so the default handling works with the
        // new one.
        message.SetCharCode(key);
        if (key == 0)
            return true;
    }
    return false;
}

bool TWinControl::DoKeyUp(TMessage& message)
{
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview && static_cast<TWinControl*>(form)->DoKeyUp(message))
        return true;
    if (!ControlStyle.Contains(csNoStdEvents)) {
        Word key = message.CharCode();
        KeyUp(key, KeyDataToShiftState(message.LParam));
        message.SetCharCode(key);
        if (key == 0)
            return true;
    }
    return false;
}

bool TWinControl::DoKeyPress(TMessage& message)
{
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview && static_cast<TWinControl*>(form)->DoKeyPress(message))
        return true;
    if (!ControlStyle.Contains(csNoStdEvents)) {
        char key = static_cast<char>(message.WParam);
        KeyPress(key);
        // The cast through Byte keeps characters above 127 positive: a signed char of -23 becomes
        // 233 instead of a huge value.
        message.WParam = static_cast<Byte>(key);
        if (key == 0)
            return true;
    }
    return false;
}

void TWinControl::KeyDown(Word& key, TShiftState shift)
{
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(Word& key, TShiftState shift)
{
    if (OnKeyUp)
        OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key)
{
    if (OnKeyPress)
        OnKeyPress(this, key);
}

void TWinControl::DoEnter()
{
    if (OnEnter)
        OnEnter(this);
}

void TWinControl::DoExit()
{
    if (OnExit)
        OnExit(this);
}

void TWinControl::PaintWindow(HDC)
{
}

// Paints the control, then its windowless children over it. BeginPaint and EndPaint are paired on
// the exception path too; otherwise the painting would stay open.
void TWinControl::PaintHandler(TMessage& message)
{
    // A WM_PAINT sent with a device context paints on it; otherwise the window's own context is used.
    HDC dc = static_cast<HDC>(message.WParam);
    // Kept in a local because painting may run code that recreates or drops the window, while
    // EndPaint needs the one that was begun.
    const HWND window = m_handle;
    const bool ownContext = dc == 0 && window != 0;
    if (ownContext)
        dc = BeginPaint(window);
    ++m_paintCount;
    try {
        PaintWindow(dc);
        PaintControls(dc);
    } catch (...) {
        if (ownContext)
            EndPaint(window, dc);
        throw;
    }
    if (ownContext)
        EndPaint(window, dc);
    // The scroll bars outside the client area paint with it.
    if (ownContext && (ScrollBarShown(true) || ScrollBarShown(false))) {
        if (HDC frame = GetWindowDC(window)) {
            Perform(WM_NCPAINT, frame, 0);
            ReleaseDC(window, frame);
        }
    }
}

// Goes from back to front so that later controls cover earlier ones. Windowed children are skipped
// since they receive their own WM_PAINT.
void TWinControl::PaintControls(HDC dc)
{
    for (TControl* control : std::vector<TControl*>(m_controls)) {
        if (dynamic_cast<TWinControl*>(control) || !control->Visible())
            continue;
        control->Perform(WM_PAINT, dc, 0);
    }
}

// ---- TGraphicControl and TCustomControl ---------------------------------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner)
{
}

void TGraphicControl::Dispatch(TMessage& message)
{
    if (message.Msg == WM_PAINT) {
        // A visible control may still sit in a hidden parent, so the whole chain is tested before
        // painting.
        if (Showing()) {
            ++m_paintCount;
            Paint();
        }
        return;
    }
    TControl::Dispatch(message);
}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner)
{
}

void TCustomControl::PaintWindow(HDC)
{
    Paint();
}

// ---- TMouse -------------------------------------------------------------------------------------------------------

TPoint TMouse::CursorPos() const
{
    return CursorPoint();
}

void TMouse::SetCursorPos(TPoint point)
{
    ::SetCursorPos(point.X, point.Y);
}

void TMouse::SetCapture(HWND window)
{
    // A null window means release, so one call serves both purposes.
    if (window)
        ::SetCapture(window);
    else
        ReleaseCapture();
}

// ---- Routines -----------------------------------------------------------------------------------------------------

TCustomForm* GetParentForm(const TControl* control)
{
    if (!control)
        return nullptr;
    // Only the topmost control counts. For a form placed inside another form the result is the
    // outer one, and a top that is not a form gives null.
    while (control->Parent())
        control = control->Parent();
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(control));
}

// For callers that cannot go on without a form: throws instead of returning null.
TCustomForm* ValidParentForm(const TControl* control)
{
    TCustomForm* form = GetParentForm(control);
    if (!form)
        throw EInvalidOperation(Format("Control '%s' has no parent window", {control ? control->Name() : ""}));
    return form;
}

TWinControl* FindControl(HWND window)
{
    return window ? dynamic_cast<TWinControl*>(GetWindowObject(window)) : nullptr;
}

// The window at the point may not belong to a control, for instance an inner part of a system
// control, so its parents are tried until one does.
TWinControl* FindVCLWindow(TPoint point)
{
    for (HWND window = WindowFromPoint(point); window; window = GetParent(window)) {
        if (TWinControl* control = FindControl(window))
            return control;
    }
    return nullptr;
}

// Prefers a windowless child at the point over the window that holds it. The flag for disabled
// controls applies only to the children; the window itself is returned either way.
TControl* FindDragTarget(TPoint point, bool allowDisabled)
{
    TWinControl* window = FindVCLWindow(point);
    if (!window)
        return nullptr;
    if (TControl* control = window->ControlAtPos(window->ScreenToClient(point), allowDisabled))
        return control;
    return window;
}

// The real capture decides. The remembered child counts only while its parent's window has the
// capture, so a capture lost to another window makes it void without being cleared.
TControl* GetCaptureControl()
{
    TWinControl* window = FindControl(GetCapture());
    if (window && g_captureControl && g_captureControl->Parent() == window)
        return g_captureControl;
    return window;
}

// For a windowless control the parent's window is captured and the control remembered; a control
// with no window to use releases the capture instead.
void SetCaptureControl(TControl* control)
{
    // Cleared first so that a windowed control does not leave an earlier windowless one
    // remembered.
    g_captureControl = nullptr;
    if (!control) {
        ReleaseCapture();
        return;
    }
    auto* window = dynamic_cast<TWinControl*>(control);
    if (!window) {
        window = control->Parent();
        if (!window) {
            ReleaseCapture();
            return;
        }
        g_captureControl = control;
    }
    SetCapture(window->Handle());
}

void CancelDrag()
{
    if (g_drag.Source)
        DragDone(false);
}

TShiftState KeysToShiftState(WPARAM keys)
{
    TShiftState shift;
    if (keys & MK_SHIFT)
        shift.Include(ssShift);
    if (keys & MK_CONTROL)
        shift.Include(ssCtrl);
    if (keys & MK_LBUTTON)
        shift.Include(ssLeft);
    if (keys & MK_RBUTTON)
        shift.Include(ssRight);
    if (keys & MK_MBUTTON)
        shift.Include(ssMiddle);
    // Mouse messages carry no flag for Alt, so the keyboard is asked; a negative key state means
    // the key is down.
    if (GetKeyState(VK_MENU) < 0)
        shift.Include(ssAlt);
    return shift;
}

TShiftState KeyDataToShiftState(LPARAM keyData)
{
    TShiftState shift;
    if (GetKeyState(VK_SHIFT) < 0)
        shift.Include(ssShift);
    if (GetKeyState(VK_CONTROL) < 0)
        shift.Include(ssCtrl);
    // Bit 29 of the key data is set while Alt is held. Shift and Ctrl are not in it and come from
    // the key state.
    if (keyData & 0x20000000)
        shift.Include(ssAlt);
    return shift;
}

// For use where no message is at hand: keys and mouse buttons all come from the current key state.
TShiftState KeyboardStateToShiftState()
{
    TShiftState shift;
    if (GetKeyState(VK_SHIFT) < 0)
        shift.Include(ssShift);
    if (GetKeyState(VK_CONTROL) < 0)
        shift.Include(ssCtrl);
    if (GetKeyState(VK_MENU) < 0)
        shift.Include(ssAlt);
    if (GetKeyState(VK_LBUTTON) < 0)
        shift.Include(ssLeft);
    if (GetKeyState(VK_RBUTTON) < 0)
        shift.Include(ssRight);
    if (GetKeyState(VK_MBUTTON) < 0)
        shift.Include(ssMiddle);
    return shift;
}

// A hint can hold two texts separated by a bar: "Save|Saves the file" gives "Save" here and "Saves
// the file" from GetLongHint. Without a bar both return the whole text.
AnsiString GetShortHint(const AnsiString& hint)
{
    const auto bar = hint.find('|');
    return bar == AnsiString::npos ? hint : hint.substr(0, bar);
}

AnsiString GetLongHint(const AnsiString& hint)
{
    const auto bar = hint.find('|');
    // Only the first bar separates; any later one stays in the long text.
    return bar == AnsiString::npos ? hint : hint.substr(bar + 1);
}

// ---- Published properties -----------------------------------------------------------------------------------------

PUBLISHED(TControl, TComponent)
{
    property("Left", &TControl::Left, &TControl::SetLeft);
    property("Top", &TControl::Top, &TControl::SetTop);
    property("Width", &TControl::Width, &TControl::SetWidth);
    property("Height", &TControl::Height, &TControl::SetHeight);
    // Assigned through SetCursor, so setting it by name also refreshes a shape already under the
    // mouse.
    property("Cursor", &TControl::Cursor, &TControl::SetCursor).Default(crDefault);
    property("Hint", &TControl::Hint, &TControl::SetHint);
    property("HelpType", &TControl::HelpType).Default(htContext);
    property("HelpKeyword", &TControl::HelpKeyword);
    property("HelpContext", &TControl::HelpContext).Default(0);
}

PUBLISHED(TWinControl, TControl)
{
}

PUBLISHED(TGraphicControl, TControl)
{
}

PUBLISHED(TCustomControl, TWinControl)
{
}

PUBLISHED(TDragObject, TObject)
{
}
