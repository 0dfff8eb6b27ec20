/*
 * Builds menus as trees of items, where a root item that the menu owns holds the top level and
 * each item points to its parent. A change to an item climbs to the root and raises a change
 * counter on the menu that the root points to, if there is one. A shortcut key or a popup choice
 * comes down the tree instead: it is looked up by key code or caption path, checked for visible
 * and enabled parents, and ends in Click. Popup choices can also come from a queue shared by all
 * popup menus, filled before a menu pops up. At start-up a set of hooks is registered through
 * which controls and forms reach these menus.
 */
#include "platform/ui/Menus.h"

#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <deque>

namespace {

struct TKeyName {
    Word Key;
    const char* Name;
};

// Names of the keys that are not a letter or a digit.
constexpr TKeyName KeyNames[] = {
    {VK_BACK, "BkSp"},   {VK_TAB, "Tab"},       {VK_ESCAPE, "Esc"},   {VK_RETURN, "Enter"}, {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"},  {VK_NEXT, "PgDn"},     {VK_END, "End"},      {VK_HOME, "Home"},    {VK_LEFT, "Left"},
    {VK_UP, "Up"},       {VK_RIGHT, "Right"},   {VK_DOWN, "Down"},    {VK_INSERT, "Ins"},   {VK_DELETE, "Del"},
};

struct TModifierName {
    TShortCut Bit;
    const char* Name;
};
// ShortCutToText writes the modifiers in this order, so Ctrl, Shift and S together read
// "Shift+Ctrl+S"; TextToShortCut accepts them in any order.
constexpr TModifierName ModifierNames[] = {{scShift, "Shift+"}, {scCtrl, "Ctrl+"}, {scAlt, "Alt+"}};

// Gives an empty string for a key without a name, which both text conversions below take to mean
// "no such key".
AnsiString KeyToText(Word key)
{
    // The virtual key codes of digits and capital letters equal their character codes, so the code
    // itself is the text.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return AnsiString(1, static_cast<char>(key));
    // The function keys have consecutive codes: VK_F1 + 4 gives "F5".
    if (key >= VK_F1 && key <= VK_F12)
        return "F" + IntToStr(key - VK_F1 + 1);
    for (const auto& entry : KeyNames) {
        if (entry.Key == key)
            return entry.Name;
    }
    return {};
}

// Queue of scripted choices, oldest first. As a local static it is created on first use, so it is
// ready even for a caller that runs during static initialization.
std::deque<AnsiString>& PopupChoices()
{
    static std::deque<AnsiString> choices;
    return choices;
}

// Walks down one caption per "|" part: "File|Open" finds "File" under root, then "Open" under that
// item. The result is null as soon as one part has no match. Visibility and enabled state are not
// looked at, so callers test them separately.
TMenuItem* FindByPath(TMenuItem* root, const AnsiString& path)
{
    TMenuItem* item = root;
    size_t start = 0;
    // The bound includes path.size(), so a path ending in "|" still looks up an empty last part.
    while (item && start <= path.size()) {
        const size_t bar = path.find('|', start);
        const AnsiString part = path.substr(start, bar == AnsiString::npos ? AnsiString::npos : bar - start);
        item = item->Find(part);
        if (bar == AnsiString::npos)
            return item;
        start = bar + 1;
    }
    return item;
}

// True when the item and its ancestors are visible and enabled. The walk stops before the item
// without a parent, so the root's own flags don't count.
bool BranchUsable(const TMenuItem* item)
{
    for (; item && item->Parent(); item = item->Parent()) {
        if (!item->Visible() || !item->Enabled())
            return false;
    }
    return true;
}

// The item of shortCut under usable (visible, enabled) parents; a disabled item only when enabledOnly is false.
TMenuItem* FindShortCut(TMenuItem* item, TShortCut shortCut, bool enabledOnly = true)
{
    for (Integer i = 0; i < item->Count(); ++i) {
        TMenuItem* child = item->Items(i);
        if (!child->Visible())
            continue;
        // The item itself may be disabled in the second kind of search, but the descent below
        // still enters enabled children only. The search is depth first, so the first match in
        // menu order wins.
        if (child->ShortCut() == shortCut && (child->Enabled() || !enabledOnly))
            return child;
        if (child->Enabled())
            if (TMenuItem* found = FindShortCut(child, shortCut, enabledOnly))
                return found;
    }
    return nullptr;
}

// A caption as the user reads it: without its "&" accelerator marks.
AnsiString PlainCaption(const AnsiString& text)
{
    AnsiString result;
    for (size_t i = 0; i < text.size(); ++i) {
        // The increment inside the condition skips the mark and lets the next character through
        // unexamined: "&File" becomes "File", "A&&B" becomes "A&B", and a lone "&" at the end is
        // dropped.
        if (text[i] == '&' && ++i >= text.size())
            break;
        result += text[i];
    }
    return result;
}

} // namespace

// ---- Shortcuts ----------------------------------------------------------------------------------------------------

TShortCut ShortCut(Word key, TShiftState shift)
{
    // The low byte of a shortcut holds the key and the modifier bits lie above it, so a wider key
    // code would be mistaken for modifiers.
    if (key & 0xFF00)
        return scNone;
    TShortCut result = key;
    if (shift.Contains(ssShift))
        result |= scShift;
    if (shift.Contains(ssCtrl))
        result |= scCtrl;
    if (shift.Contains(ssAlt))
        result |= scAlt;
    return result;
}

// Reverses ShortCut by splitting the low byte from the modifier bits; shift is emptied first, so
// its earlier content is lost.
void ShortCutToKey(TShortCut shortCut, Word& key, TShiftState& shift)
{
    key = shortCut & 0xFF;
    shift = {};
    if (shortCut & scShift)
        shift.Include(ssShift);
    if (shortCut & scCtrl)
        shift.Include(ssCtrl);
    if (shortCut & scAlt)
        shift.Include(ssAlt);
}

AnsiString ShortCutToText(TShortCut shortCut)
{
    const AnsiString key = KeyToText(shortCut & 0xFF);
    // Modifiers alone make no readable shortcut, so an unnamed key gives an empty text whatever
    // bits are set.
    if (key.empty())
        return {};
    AnsiString text;
    for (const auto& modifier : ModifierNames) {
        if (shortCut & modifier.Bit)
            text += modifier.Name;
    }
    return text + key;
}

// Strips modifier prefixes in any order and letter case, then tries each key code until its name
// equals what is left. "ctrl+shift+f5" loses "ctrl+" in the first pass and "shift+" in the second;
// the third finds nothing and "f5" matches F5. Text that names no key gives scNone.
TShortCut TextToShortCut(const AnsiString& text)
{
    AnsiString rest = text;
    TShortCut modifiers = 0;
    for (bool found = true; found;) {
        found = false;
        for (const auto& modifier : ModifierNames) {
            const AnsiString name = modifier.Name;
            // The strict comparison keeps a prefix that has nothing after it, so "Ctrl+" alone
            // stays as the key text and matches no key.
            if (rest.size() > name.size() && SameText(rest.substr(0, name.size()), name)) {
                modifiers |= modifier.Bit;
                rest.erase(0, name.size());
                found = true;
            }
        }
    }
    for (Word key = 1; key <= 0xFF; ++key) {
        const AnsiString name = KeyToText(key);
        if (!name.empty() && SameText(name, rest))
            return modifiers | key;
    }
    return scNone;
}

// ---- TMenuItem ----------------------------------------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner)
{
}

// An item frees its children along with itself.
TMenuItem::~TMenuItem()
{
    // Leaving the parent first keeps its list from holding a pointer to a destroyed item.
    if (m_parent)
        m_parent->Remove(this);
    while (!m_items.empty()) {
        TMenuItem* item = m_items.back();
        m_items.pop_back();
        // With its parent pointer cleared, the child's destructor doesn't call Remove on this
        // half-destroyed item.
        item->m_parent = nullptr;
        item->Free();
    }
}

void TMenuItem::SetCaption(const AnsiString& caption)
{
    if (m_caption == caption)
        return;
    m_caption = caption;
    Changed();
}

void TMenuItem::SetEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Changed();
}

void TMenuItem::SetVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    Changed();
}

void TMenuItem::SetChecked(bool checked)
{
    if (m_checked == checked)
        return;
    m_checked = checked;
    // Checking a radio item unchecks the others of its group; unchecking one leaves the group with
    // none checked.
    if (checked && m_radioItem)
        UncheckGroup();
    Changed();
}

void TMenuItem::SetRadioItem(bool radioItem)
{
    if (m_radioItem == radioItem)
        return;
    m_radioItem = radioItem;
    // An item that was already checked joins its group here, so it displaces the group's checked
    // item, just as when its group index changes.
    if (m_checked && m_radioItem)
        UncheckGroup();
    Changed();
}

void TMenuItem::SetGroupIndex(Byte groupIndex)
{
    if (m_groupIndex == groupIndex)
        return;
    m_groupIndex = groupIndex;
    if (m_checked && m_radioItem)
        UncheckGroup();
    Changed();
}

void TMenuItem::SetShortCut(TShortCut shortCut)
{
    if (m_shortCut == shortCut)
        return;
    m_shortCut = shortCut;
    Changed();
}

// Keeps at most one radio item checked among siblings with the same group index, this item being
// the one that stays. Group 0 is a group like the others. An item without a parent has no siblings
// to uncheck.
void TMenuItem::UncheckGroup()
{
    if (!m_parent)
        return;
    for (TMenuItem* sibling : m_parent->m_items) {
        if (sibling != this && sibling->m_radioItem && sibling->m_groupIndex == m_groupIndex && sibling->m_checked) {
            sibling->m_checked = false;
            sibling->Changed();
        }
    }
}

TMenuItem* TMenuItem::Items(Integer index) const
{
    if (index < 0 || index >= Count())
        throw EMenuError("Menu index out of range");
    return m_items[index];
}

Integer TMenuItem::MenuIndex() const
{
    return m_parent ? m_parent->IndexOf(this) : -1;
}

Integer TMenuItem::IndexOf(const TMenuItem* item) const
{
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<Integer>(it - m_items.begin());
}

void TMenuItem::Add(TMenuItem* item)
{
    Insert(Count(), item);
}

// The index may equal Count(), which appends. The item must have no parent yet; moving one means
// calling Remove on its old parent first. A null item is ignored.
void TMenuItem::Insert(Integer index, TMenuItem* item)
{
    if (!item)
        return;
    if (item->m_parent)
        throw EMenuError("Menu inserted twice");
    if (index < 0 || index > Count())
        throw EMenuError("Menu index out of range");
    // Starting at this item also refuses inserting an item into itself. A cycle would make the
    // walks up to the root, as in GetParentMenu, run forever.
    for (const TMenuItem* up = this; up; up = up->m_parent) {
        if (up == item)
            throw EMenuError("Menu inserted into itself");
    }
    m_items.insert(m_items.begin() + index, item);
    item->m_parent = this;
    // Needs the parent set above to reach the siblings. The newcomer keeps its check and the item
    // checked before loses it.
    if (item->m_checked && item->m_radioItem)
        item->UncheckGroup();
    Changed();
}

// Only detaches the item; freeing it is left to the caller. An item that is not a direct child is
// ignored.
void TMenuItem::Remove(TMenuItem* item)
{
    const Integer index = IndexOf(item);
    if (index < 0)
        return;
    m_items.erase(m_items.begin() + index);
    item->m_parent = nullptr;
    Changed();
}

void TMenuItem::Delete(Integer index)
{
    TMenuItem* item = Items(index);
    // Detached before it is freed, so its destructor has no parent to call back. Items has already
    // thrown if the index was out of range.
    Remove(item);
    item->Free();
}

void TMenuItem::Clear()
{
    // Deleting from the end means no remaining items have to shift.
    while (!m_items.empty())
        Delete(Count() - 1);
}

// Looks at direct children only, ignoring letter case and "&" marks on both sides; the first match
// wins.
TMenuItem* TMenuItem::Find(const AnsiString& caption) const
{
    const AnsiString wanted = PlainCaption(caption);
    for (TMenuItem* item : m_items) {
        if (SameText(PlainCaption(item->m_caption), wanted))
            return item;
    }
    return nullptr;
}

// Only a menu's root carries the menu pointer, so the walk goes to the top. A branch not attached
// to a menu gives null, and Changed then does nothing.
TMenu* TMenuItem::GetParentMenu() const
{
    const TMenuItem* root = this;
    while (root->m_parent)
        root = root->m_parent;
    return root->m_menu;
}

void TMenuItem::Changed()
{
    if (TMenu* menu = GetParentMenu())
        ++menu->m_changeCount;
}

void TMenuItem::Click()
{
    if (!m_enabled)
        return;
    // A checked radio item stays checked when clicked, since it is replaced only by choosing
    // another. The toggle comes before OnClick, so the handler sees the new state.
    if (AutoCheck && !(m_radioItem && m_checked))
        SetChecked(!m_checked);
    if (OnClick)
        OnClick(this);
}

void TMenuItem::DrawItem(TCanvas* canvas, const TRect& rect, bool selected)
{
    const TMenu* menu = GetParentMenu();
    // The handler draws an item of an owner-drawn menu, or an item that belongs to no menu;
    // otherwise the standard look is used.
    if (OnDrawItem && (!menu || menu->OwnerDraw)) {
        OnDrawItem(this, canvas, rect, selected);
        return;
    }
    DefaultDraw(canvas, rect, selected);
}

void TMenuItem::DefaultDraw(TCanvas* canvas, const TRect& rect, bool selected) const
{
    canvas->Brush()->SetColor(selected ? clHighlight : clMenu);
    canvas->FillRect(rect);
    if (IsLine()) {
        const Integer y = rect.Top + rect.Height() / 2;
        canvas->Pen()->SetColor(clBtnShadow);
        canvas->MoveTo(rect.Left + 2, y);
        canvas->LineTo(rect.Right - 2, y);
        return;
    }
    canvas->Font()->SetColor(!m_enabled ? clGrayText : selected ? clHighlightText : clMenuText);
    // A clear brush keeps the text calls from painting over the background just filled; the solid
    // style is put back at the end.
    canvas->Brush()->SetStyle(bsClear);
    // Centres the line by the height of a fixed sample, so the position doesn't depend on the
    // caption: in a rectangle 20 high with text 14 high, it starts 3 below the top.
    const Integer textTop = rect.Top + (rect.Height() - canvas->TextHeight("Wg")) / 2;
    if (m_checked)
        canvas->TextOut(rect.Left + 4, textTop, m_radioItem ? "*" : "v");
    // The caption's "&" letter is drawn underlined, as in every menu.
    TRect text(rect.Left + 20, textTop, rect.Right, rect.Bottom);
    canvas->DrawText(m_caption, text, DT_SINGLELINE | DT_LEFT | DT_TOP | DT_NOCLIP);
    if (m_shortCut != scNone) {
        const AnsiString keys = ShortCutToText(m_shortCut);
        // Right-aligned: the text's width is subtracted so that it ends 8 units before the right
        // edge.
        canvas->TextOut(rect.Right - 8 - canvas->TextWidth(keys), textTop, keys);
    }
    canvas->Brush()->SetStyle(bsSolid);
}

// ---- TMenu --------------------------------------------------------------------------------------------------------

TMenu::TMenu(TComponent* owner) : TComponent(owner)
{
    m_items = TMenuItem::Create(this);
    m_items->m_menu = this;
}

TMenu::~TMenu()
{
    // The root item is an owned component, freed after this body with the items the menu owns: none of them
    // may reach back to the menu by then.
    m_items->m_menu = nullptr;
    m_items = nullptr;
}

TMenuItem* TMenu::FindItem(TShortCut shortCut) const
{
    // Items without a shortcut hold scNone, so searching for it would match one of them.
    if (shortCut == scNone || !m_items)
        return nullptr;
    return FindShortCut(m_items, shortCut);
}

// Runs the item that a key message stands for. The parents are clicked from the outside in before
// the item, so their handlers can update it. Returns true and sets the message result only when
// the item was usable at the end; the parents' handlers may have run even when it returns false.
bool TMenu::IsShortCut(TMessage& keyMessage)
{
    const TShortCut shortCut = ShortCut(keyMessage.CharCode(), KeyDataToShiftState(keyMessage.LParam));
    TMenuItem* item = FindItem(shortCut);
    // A disabled item may be enabled by its parents' click handlers, which run first as when the menu opens.
    if (!item && shortCut != scNone && m_items)
        item = FindShortCut(m_items, shortCut, false);
    if (!item)
        return false;
    std::vector<TMenuItem*> parents;
    // Inserting at the front turns the upward walk around: for File, Export, PDF it meets Export
    // then File, and File is clicked first. The root is left out.
    for (TMenuItem* up = item->Parent(); up && up->Parent(); up = up->Parent())
        parents.insert(parents.begin(), up);
    for (TMenuItem* parent : parents)
        parent->Click();
    // Tested again because the handlers just run may have enabled, disabled or hidden any item on
    // the way.
    if (!BranchUsable(item))
        return false;
    item->Click();
    keyMessage.Result = 1;
    return true;
}

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner)
{
}

// ---- TPopupMenu ---------------------------------------------------------------------------------------------------

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner)
{
}

void TPopupMenu::Popup(Integer x, Integer y)
{
    m_popupPoint = Point(x, y);
    ++m_popupCount;
    // Runs before the queue and the items are looked at, so the handler can still change the menu
    // or queue a choice.
    if (OnPopup)
        OnPopup(this);
    auto& choices = PopupChoices();
    if (choices.empty()) {
        // At a display the person chooses in the menu's window.
        TrackPopupItems(Items(), m_popupPoint);
        return;
    }
    const AnsiString path = choices.front();
    // Taken off before it is used, so one popup uses up one choice even if the path is not found
    // and an exception follows.
    choices.pop_front();
    // An empty path stands for closing the menu without choosing.
    if (path.empty())
        return;
    TMenuItem* item = FindByPath(Items(), path);
    if (!item)
        throw EMenuError("Menu item '" + path + "' not found");
    // A hidden or disabled item is skipped silently, whereas a missing one throws.
    if (item->Visible() && BranchUsable(item))
        item->Click();
}

void TPopupMenu::Notification(TComponent* component, TOperation operation)
{
    TMenu::Notification(component, operation);
    // Drops the pointer when the control that popped the menu up is being removed, so that it
    // doesn't dangle.
    if (operation == opRemove && component == PopupComponent)
        PopupComponent = nullptr;
}

// Queues a path of captions separated by "|" for a later Popup of whichever popup menu comes
// first.
void ScriptPopupChoice(const AnsiString& captionPath)
{
    PopupChoices().push_back(captionPath);
}

Integer PendingPopupChoices()
{
    return static_cast<Integer>(PopupChoices().size());
}

void ClearPopupChoices()
{
    PopupChoices().clear();
}

// ---- Hooks for controls and forms ---------------------------------------------------------------------------------

namespace {

// The initializer is run for its side effect: it registers the hooks during static initialization,
// and the constant itself only gives it a place to run.
const bool HooksInstalled = [] {
    TMenuHooks hooks;
    hooks.PopupAsComponent = [](TPopupMenu* menu) -> TComponent* { return menu; };
    hooks.Popup = [](TPopupMenu* menu, TControl* control, TPoint screenPos) {
        if (!menu->AutoPopup)
            return;
        // Ties the menu and the control together for removal notices, which Notification needs to
        // clear PopupComponent.
        if (control)
            menu->FreeNotification(control);
        menu->PopupComponent = control;
        menu->Popup(screenPos.X, screenPos.Y);
    };
    hooks.PopupIsShortCut = [](TPopupMenu* menu, TMessage& keyMessage) { return menu->IsShortCut(keyMessage); };
    hooks.MainMenuAsComponent = [](TMainMenu* menu) -> TComponent* { return menu; };
    hooks.MainMenuIsShortCut = [](TMainMenu* menu, TMessage& keyMessage) { return menu->IsShortCut(keyMessage); };
    hooks.PaintMainMenu = [](TMainMenu* menu, HDC dc, const TRect& bar, const TFont* font) {
        TCanvas canvas;
        canvas.SetHandle(dc);
        PaintMenuBar(canvas, *menu, font, bar);
        // The device context belongs to the caller, so it is detached before the canvas is
        // destroyed.
        canvas.SetHandle(0);
    };
    hooks.TrackMainMenu = [](TMainMenu* menu, HWND window, const TFont* font, const TRect& bar, const TPoint* point,
                             char accelerator) {
        TMenuBarOpening how;
        // A null point means the bar was not opened at a position; Point is then just a zero
        // filler and ByPoint tells the two cases apart.
        how.ByPoint = point != nullptr;
        how.Point = point ? *point : TPoint{};
        how.Accelerator = accelerator;
        return TrackMenuBar(*menu, window, font, bar, how);
    };
    SetMenuHooks(hooks);
    return true;
}();

} // namespace

// Properties listed with a setter go through it when assigned by name, so the radio group rule and
// the change counter apply to them too. Those without one, such as Hint and OnClick, are assigned
// without raising the counter.
PUBLISHED(TMenuItem, TComponent)
{
    property("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption);
    property("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled).Default(true);
    property("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible).Default(true);
    property("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked).Default(false);
    property("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem).Default(false);
    property("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex).Default(0);
    property("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut).Default(0);
    property("ImageIndex", &TMenuItem::ImageIndex).Default(-1);
    property("Hint", &TMenuItem::Hint);
    property("AutoCheck", &TMenuItem::AutoCheck).Default(false);
    property("OnClick", &TMenuItem::OnClick);
    property("OnDrawItem", &TMenuItem::OnDrawItem);
}

PUBLISHED(TMenu, TComponent)
{
    property("OwnerDraw", &TMenu::OwnerDraw).Default(false);
}

PUBLISHED(TMainMenu, TMenu)
{
    property("AutoMerge", &TMainMenu::AutoMerge).Default(false);
}

PUBLISHED(TPopupMenu, TMenu)
{
    property("AutoPopup", &TPopupMenu::AutoPopup).Default(true);
    property("Alignment", &TPopupMenu::Alignment).Default(paLeft);
    property("OnPopup", &TPopupMenu::OnPopup);
}
