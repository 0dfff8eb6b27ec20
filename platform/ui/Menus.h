// Menus: the form's menu bar and pop-up menus, trees of menu items with captions, checks, radio groups and
// shortcuts. A form hands key messages to its main menu; a control hands them to its pop-up menu. Shown
// headless, a pop-up menu records where it opened and lets a scripted choice click one of its items.
#pragma once

#include "platform/graphics/Canvas.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Controls.h"

#include <vector>

// A key with its modifiers in one word, as the class library keeps shortcuts.
using TShortCut = Word;
constexpr TShortCut scNone = 0;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

TShortCut ShortCut(Word key, TShiftState shift);
void ShortCutToKey(TShortCut shortCut, Word& key, TShiftState& shift);
// "Ctrl+S", "Shift+F5", "Del"; an empty text for scNone.
AnsiString ShortCutToText(TShortCut shortCut);
// The reverse of ShortCutToText, without regard to case; scNone for a text that names no key.
TShortCut TextToShortCut(const AnsiString& text);

class TMenu;
class TMenuItem;

// A menu item put where it cannot go (twice into a menu, an index out of range).
YR_DECLARE_EXCEPTION(EMenuError, Exception);

using TMenuDrawItemEvent = TEvent<void(TObject* sender, TCanvas* canvas, TRect rect, bool selected)>;
PUBLISHED_EVENT(TMenuDrawItemEvent);

class TMenuItem : public TComponent {
    DECLARE_CLASS(TMenuItem, TComponent)
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    const AnsiString& Caption() const { return m_caption; }
    void SetCaption(const AnsiString& caption);
    // A caption of "-" makes a separator line.
    bool IsLine() const { return m_caption == "-"; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    // Checking a radio item unchecks the radio items of its group under the same parent.
    bool Checked() const { return m_checked; }
    void SetChecked(bool checked);
    bool RadioItem() const { return m_radioItem; }
    void SetRadioItem(bool radioItem);
    Byte GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(Byte groupIndex);
    TShortCut ShortCut() const { return m_shortCut; }
    void SetShortCut(TShortCut shortCut);
    Integer ImageIndex = -1;
    AnsiString Hint;
    bool AutoCheck = false;

    // Sub-items: the item frees those it still holds when it goes.
    Integer Count() const { return static_cast<Integer>(m_items.size()); }
    TMenuItem* Items(Integer index) const;
    TMenuItem* Parent() const { return m_parent; }
    Integer MenuIndex() const;
    Integer IndexOf(const TMenuItem* item) const;
    void Add(TMenuItem* item);
    void Insert(Integer index, TMenuItem* item);
    // Takes the item out without freeing it.
    void Remove(TMenuItem* item);
    // Frees the sub-item at index.
    void Delete(Integer index);
    void Clear();
    // The sub-item of that caption (accelerators and case ignored); null when none.
    TMenuItem* Find(const AnsiString& caption) const;
    // The menu this item belongs to (through its parents); null when none.
    TMenu* GetParentMenu() const;

    // Fires OnClick when the item is enabled (toggling Checked first for AutoCheck).
    virtual void Click();
    // Draws the item: OnDrawItem when its menu is owner-drawn (or it has no menu), else the classic look.
    void DrawItem(TCanvas* canvas, const TRect& rect, bool selected);

    TNotifyEvent OnClick;
    TMenuDrawItemEvent OnDrawItem;

private:
    friend class TMenu;
    void Changed();
    void UncheckGroup();
    void DefaultDraw(TCanvas* canvas, const TRect& rect, bool selected) const;

    AnsiString m_caption;
    bool m_enabled = true;
    bool m_visible = true;
    bool m_checked = false;
    bool m_radioItem = false;
    Byte m_groupIndex = 0;
    TShortCut m_shortCut = scNone;
    std::vector<TMenuItem*> m_items;
    TMenuItem* m_parent = nullptr;
    TMenu* m_menu = nullptr; // set on the root item only
};

class TMenu : public TComponent {
    DECLARE_CLASS(TMenu, TComponent)
public:
    explicit TMenu(TComponent* owner);
    ~TMenu() override;

    // The root item; its sub-items are the menu's top-level items.
    TMenuItem* Items() const { return m_items; }
    bool OwnerDraw = false;
    // The item, anywhere in the tree, whose shortcut this is; skips hidden and disabled branches.
    TMenuItem* FindItem(TShortCut shortCut) const;
    // Clicks the item of the key message's shortcut (the parents' OnClick first, as opening them would).
    bool IsShortCut(TMessage& keyMessage);
    // Counts changes to the items, so a repaint of the bar can be seen.
    Integer ChangeCount() const { return m_changeCount; }

private:
    friend class TMenuItem;
    TMenuItem* m_items = nullptr;
    Integer m_changeCount = 0;
};

class TMainMenu : public TMenu {
    DECLARE_CLASS(TMainMenu, TMenu)
public:
    explicit TMainMenu(TComponent* owner);
    bool AutoMerge = false;
};

PUBLISHED_ENUM(TPopupAlignment, paLeft, paRight, paCenter);

class TPopupMenu : public TMenu {
    DECLARE_CLASS(TPopupMenu, TMenu)
public:
    explicit TPopupMenu(TComponent* owner);

    // Opens the menu at a screen point: OnPopup, then (headless) the next scripted choice is clicked.
    virtual void Popup(Integer x, Integer y);
    // The control (or tool button) that opened the menu last.
    TComponent* PopupComponent = nullptr;
    TPoint PopupPoint() const { return m_popupPoint; }
    Integer PopupCount() const { return m_popupCount; }
    bool AutoPopup = true;
    TPopupAlignment Alignment = paLeft;

    TNotifyEvent OnPopup;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TPoint m_popupPoint{-1, -1};
    Integer m_popupCount = 0;
};

// The menu bar, the same on the screen and in pictures: where each top-level item stands in the bar (an empty
// rectangle for a hidden one) and the bar painted, the item open now raised.
std::vector<TRect> MenuBarItemRects(const TMenu& menu, const TFont* font, const TRect& bar);
void PaintMenuBar(TCanvas& canvas, const TMenu& menu, const TFont* font, const TRect& bar);

// At a display: the item's sub-items open as a pop-up window at the screen point and follow the mouse (which
// they grab) and the keys until an item is chosen, which is clicked once the windows are gone, or the menu
// closes (Esc, a click outside). Answers the item chosen; null when none. Headless nothing opens.
TMenuItem* TrackPopupItems(TMenuItem* parent, TPoint screenPos);
// The form's menu bar opened: at the item under a screen point, by its accelerator, or (neither) at the first
// item; Left and Right move along the bar. bar is the bar's place on the screen. Answers whether it opened.
struct TMenuBarOpening {
    bool ByPoint = false;
    TPoint Point;
    char Accelerator = 0;
};
bool TrackMenuBar(TMenu& menu, HWND window, const TFont* font, const TRect& bar, const TMenuBarOpening& how);

// Headless choice of pop-up items, for tests and scripts: the next menu that pops up clicks the item of this
// caption path ("Edit|Copy", accelerators and case ignored); an empty path closes the menu unchosen.
void ScriptPopupChoice(const AnsiString& captionPath);
Integer PendingPopupChoices();
void ClearPopupChoices();
