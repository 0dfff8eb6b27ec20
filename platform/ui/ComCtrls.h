// Common controls: the page control with its tab sheets, the tool bar with its buttons and the status bar with
// its panels. Each keeps its state in memory and draws itself in the plain classic style on the canvas of one
// paint (or a canvas handed to PaintOn).
#pragma once

#include "platform/graphics/ImgList.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

#include <functional>
#include <memory>
#include <vector>

// The canvas of one paint: bound to the paint's device context, or to a canvas a caller hands in.
class TPaintSlot {
public:
    TPaintSlot();
    ~TPaintSlot();
    // The canvas while painting; a canvas without a surface otherwise.
    TCanvas* Canvas() const { return m_current; }
    // A graphic control paints on its parent's dc: onParent moves the origin to the control and clips to it.
    void Paint(HDC dc, const TFont* font, const std::function<void()>& paint, const TControl* onParent = nullptr);
    void PaintOn(TCanvas* canvas, const TFont* font, const std::function<void()>& paint);

private:
    std::unique_ptr<TCanvas> m_own;
    TCanvas* m_current = nullptr;
};

class TPageControl;

class TTabSheet : public TWinControl {
    DECLARE_CLASS(TTabSheet, TWinControl)
public:
    explicit TTabSheet(TComponent* owner);
    void BeforeDestruction() override;
    // A sheet put on a page control becomes one of its pages.
    void SetParent(TWinControl* parent) override;

    TPageControl* PageControl() const { return m_pageControl; }
    void SetPageControl(TPageControl* pageControl);
    // The place among all pages.
    Integer PageIndex() const;
    void SetPageIndex(Integer index);
    // The place among the tabs shown; -1 while the tab is hidden.
    Integer TabIndex() const;
    bool TabVisible() const { return m_tabVisible; }
    void SetTabVisible(bool visible);
    Integer ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(Integer index);
    bool Highlighted = false;

    TNotifyEvent OnShow;
    TNotifyEvent OnHide;

protected:
    void SetText(const AnsiString& text) override;
    void PaintWindow(HDC dc) override;

private:
    friend class TPageControl;
    TPageControl* m_pageControl = nullptr;
    bool m_tabVisible = true;
    Integer m_imageIndex = -1;
};

PUBLISHED_ENUM(TTabPosition, tpTop, tpBottom, tpLeft, tpRight);
PUBLISHED_ENUM(TTabStyle, tsTabs, tsButtons, tsFlatButtons);

// The same type as the form's OnCloseQuery, whose type information serves both.
using TTabChangingEvent = TEvent<void(TObject* sender, bool& allowChange)>;
using TDrawTabEvent = TEvent<void(TPageControl* control, Integer tabIndex, const TRect& rect, bool active)>;
PUBLISHED_EVENT(TDrawTabEvent);

class TPageControl : public TWinControl {
    DECLARE_CLASS(TPageControl, TWinControl)
public:
    explicit TPageControl(TComponent* owner);
    void BeforeDestruction() override;

    Integer PageCount() const { return static_cast<Integer>(m_pages.size()); }
    TTabSheet* Pages(Integer index) const;
    // Setting the page in code fires neither OnChanging nor OnChange, as in the class library.
    TTabSheet* ActivePage() const { return m_activePage; }
    void SetActivePage(TTabSheet* page);
    Integer ActivePageIndex() const;
    void SetActivePageIndex(Integer index);
    // Tabs shown (pages whose TabVisible holds), and the page behind a tab.
    Integer TabCount() const;
    TTabSheet* TabPage(Integer tabIndex) const;
    Integer TabIndex() const { return m_activePage ? m_activePage->TabIndex() : -1; }
    // The next (or previous) page with a visible tab, wrapping round; null when none.
    TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;
    // Moves as a user would: OnChanging may refuse, OnChange follows.
    void SelectNextPage(bool goForward, bool checkTabVisible = true);
    bool ChangeActivePage(TTabSheet* page);

    TRect TabRect(Integer tabIndex) const;
    Integer IndexOfTabAt(Integer x, Integer y) const;
    TRect DisplayRect() const;
    TCustomImageList* Images() const { return m_images; }
    void SetImages(TCustomImageList* images);
    bool OwnerDraw = false;
    Integer TabHeight = 0; // 0: the default height
    Integer TabWidth = 0;  // 0: sized to the caption
    TTabPosition TabPosition = tpTop;
    TTabStyle Style = tsTabs;
    bool HotTrack = false;
    bool MultiLine = false;

    void PaintOn(TCanvas* canvas);
    TCanvas* Canvas() const { return m_paint.Canvas(); }
    // Ctrl+Tab and Ctrl+Shift+Tab turn the pages while the focus is on the control or one of its pages.
    void Dispatch(TMessage& message) override;

    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;
    TDrawTabEvent OnDrawTab;

protected:
    virtual bool CanChange();
    virtual void Change();
    // Draws one tab: OnDrawTab when owner-drawn and set, else the classic look.
    virtual void DrawTab(Integer tabIndex, const TRect& rect, bool active);
    void PaintWindow(HDC dc) override;
    void Paint();
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void AdjustClientRect(TRect& rect) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void ShowActivePage();
    void PlaceSheets();
    void TabsChanged();
    Integer TabRowHeight() const;
    // The tab row with its margin; 0 when no tab is visible.
    Integer TabAreaHeight() const;

    std::vector<TTabSheet*> m_pages;
    TTabSheet* m_activePage = nullptr;
    TCustomImageList* m_images = nullptr;
    bool m_hadTabRow = false;
    TPaintSlot m_paint;
};

PUBLISHED_ENUM(TToolButtonStyle, tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider);

class TToolBar;

class TToolButton : public TGraphicControl {
    DECLARE_CLASS(TToolButton, TGraphicControl)
public:
    explicit TToolButton(TComponent* owner);
    void BeforeDestruction() override;

    TToolButtonStyle Style() const { return m_style; }
    void SetStyle(TToolButtonStyle style);
    // A check button stays down; grouped check buttons side by side let only one stay down.
    bool Down() const { return m_down; }
    void SetDown(bool down);
    bool Grouped() const { return m_grouped; }
    void SetGrouped(bool grouped);
    bool AllowAllUp = false;
    Integer ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(Integer index);
    TPopupMenu* DropdownMenu() const { return m_dropdownMenu; }
    void SetDropdownMenu(TPopupMenu* menu);
    TMenuItem* MenuItem = nullptr;
    bool Indeterminate = false;
    bool Marked = false;
    bool Wrap = false;
    Integer Index() const;
    TToolBar* ToolBar() const;

    void SetParent(TWinControl* parent) override;
    void SetBounds(Integer left, Integer top, Integer width, Integer height) override;
    // A check button toggles Down; a plain button with a drop-down menu opens it, else OnClick.
    void Click() override;
    // Opens the drop-down menu below the button; false when it has none.
    bool CheckMenuDropdown();
    // Width of the arrow part of a drop-down button.
    static constexpr Integer DropDownWidth = 14;

protected:
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void Notification(TComponent* component, TOperation operation) override;
    void Paint() override;

public:
    void Dispatch(TMessage& message) override;
    void PaintOn(TCanvas* canvas);
    TCanvas* Canvas() const { return m_paint.Canvas(); }

private:
    friend class TToolBar;
    void UncheckGroup();

    TToolButtonStyle m_style = tbsButton;
    bool m_down = false;
    bool m_grouped = false;
    bool m_pressed = false;
    Integer m_imageIndex = -1;
    TPopupMenu* m_dropdownMenu = nullptr;
    TPaintSlot m_paint;
};

class TToolBar : public TWinControl {
    DECLARE_CLASS(TToolBar, TWinControl)
public:
    explicit TToolBar(TComponent* owner);
    void BeforeDestruction() override;

    // Buttons in their order on the bar, which their Left decides.
    Integer ButtonCount() const { return static_cast<Integer>(m_buttons.size()); }
    TToolButton* Buttons(Integer index) const;
    Integer ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(Integer width);
    Integer ButtonHeight() const { return m_buttonHeight; }
    void SetButtonHeight(Integer height);
    bool Flat() const { return m_flat; }
    void SetFlat(bool flat);
    // The bar's height follows its buttons.
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool autoSize);
    Integer Indent() const { return m_indent; }
    void SetIndent(Integer indent);
    TCustomImageList* Images() const { return m_images; }
    void SetImages(TCustomImageList* images);
    bool ShowCaptions = false;
    bool List = false;
    bool Wrapable = true;

    // Places the buttons side by side in order, in as many rows as the width needs when Wrapable.
    void Relayout();
    void SetBounds(Integer left, Integer top, Integer width, Integer height) override;
    // The size every button takes (separators keep their own width).
    TSize ButtonSize() const;
    // Room between a button's edge and its image or caption.
    static constexpr Integer ButtonMargin = 4;
    void PaintOn(TCanvas* canvas);
    TCanvas* Canvas() const { return m_paint.Canvas(); }

protected:
    void PaintWindow(HDC dc) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TToolButton;
    void InsertButton(TToolButton* button);
    void RemoveButton(TToolButton* button);
    // A button moved by hand: it takes its place by its new Left.
    void ButtonMoved(TToolButton* button, Integer left);
    Integer WidthOf(const TToolButton* button, Integer buttonWidth) const;

    std::vector<TToolButton*> m_buttons;
    Integer m_buttonWidth = 23;
    Integer m_buttonHeight = 22;
    bool m_flat = false;
    bool m_autoSize = false;
    Integer m_indent = 0;
    TCustomImageList* m_images = nullptr;
    bool m_layingOut = false;
    Integer m_designHeight = 29;  // the height set from outside, which a wrapping bar grows beyond
    TPaintSlot m_paint;
};

PUBLISHED_ENUM(TStatusPanelStyle, psText, psOwnerDraw);
PUBLISHED_ENUM(TStatusPanelBevel, pbNone, pbLowered, pbRaised);

class TStatusBar;

class TStatusPanel : public TCollectionItem {
    DECLARE_CLASS(TStatusPanel, TCollectionItem)
public:
    explicit TStatusPanel(TCollection* collection);

    const AnsiString& Text() const { return m_text; }
    void SetText(const AnsiString& text);
    Integer Width() const { return m_width; }
    void SetWidth(Integer width);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);
    TStatusPanelStyle Style = psText;
    TStatusPanelBevel Bevel = pbLowered;

    void Assign(const TPersistent* source) override;

private:
    AnsiString m_text;
    Integer m_width = 50;
    TAlignment m_alignment = taLeftJustify;
};

class TStatusPanels : public TCollection {
    DECLARE_CLASS(TStatusPanels, TCollection)
public:
    explicit TStatusPanels(TStatusBar* statusBar = nullptr);
    TStatusPanel* Add() { return static_cast<TStatusPanel*>(TCollection::Add()); }
    TStatusPanel* Items(Integer index) const { return static_cast<TStatusPanel*>(TCollection::Items(index)); }

protected:
    TPersistent* GetOwner() const override;
    void Update(TCollectionItem* item) override;

private:
    TStatusBar* m_statusBar;
};

using TDrawPanelEvent = TEvent<void(TStatusBar* statusBar, TStatusPanel* panel, const TRect& rect)>;
PUBLISHED_EVENT(TDrawPanelEvent);

class TStatusBar : public TWinControl {
    DECLARE_CLASS(TStatusBar, TWinControl)
public:
    explicit TStatusBar(TComponent* owner);
    ~TStatusBar() override;

    TStatusPanels* Panels() const { return m_panels.get(); }
    void SetPanels(const TStatusPanels* panels);
    // One text over the whole bar instead of the panels.
    bool SimplePanel() const { return m_simplePanel; }
    void SetSimplePanel(bool simple);
    const AnsiString& SimpleText() const { return m_simpleText; }
    void SetSimpleText(const AnsiString& text);
    bool SizeGrip = true;
    // The panel's rectangle: panels lie side by side by their Width; the last takes what is left.
    TRect PanelRect(Integer index) const;

    void PaintOn(TCanvas* canvas);
    TCanvas* Canvas() const { return m_paint.Canvas(); }

    TDrawPanelEvent OnDrawPanel;

protected:
    void PaintWindow(HDC dc) override;
    void Paint();

private:
    std::unique_ptr<TStatusPanels, TObjectFree> m_panels;
    bool m_simplePanel = false;
    AnsiString m_simpleText;
    TPaintSlot m_paint;
};

class TCustomRichEdit;

// Character attributes of a rich edit: those of the selection (or of the text typed next), or the defaults.
class TTextAttributes : public TPersistent {
    DECLARE_CLASS(TTextAttributes, TPersistent)
public:
    enum TAttributeKind { atSelected, atDefault };
    TTextAttributes(TCustomRichEdit* richEdit = nullptr, TAttributeKind kind = atSelected);

    // The selection's first character, or what text typed at the caret gets.
    TColor Color() const;
    void SetColor(TColor color);

    void Assign(const TPersistent* source) override;

private:
    TCustomRichEdit* m_richEdit;
    TAttributeKind m_kind;
};

// A memo whose characters carry their own colour, with an undo history of its edits. Every change of the text
// (typed, by SelText or by Lines) fires OnChange; setting Text in code starts afresh with the default colour and
// an empty history.
class TCustomRichEdit : public TCustomMemo {
    DECLARE_CLASS(TCustomRichEdit, TCustomMemo)
public:
    explicit TCustomRichEdit(TComponent* owner);
    ~TCustomRichEdit() override;

    TTextAttributes* SelAttributes() const { return m_selAttributes.get(); }
    void SetSelAttributes(const TTextAttributes* attributes) { m_selAttributes->Assign(attributes); }
    TTextAttributes* DefAttributes() const { return m_defAttributes.get(); }
    void SetDefAttributes(const TTextAttributes* attributes) { m_defAttributes->Assign(attributes); }
    TColor CharColor(Integer index) const;
    // The character at a client point (an index into Text), and the point of a character.
    Integer CharFromPos(TPoint client) const;
    TPoint PosFromChar(Integer index) const;

    bool CanUndo() const { return !m_undo.empty(); }
    // Takes back the last edit, colours included, and selects the text it brought back.
    void Undo();
    void ClearUndo() { m_undo.clear(); }
    // Holds painting until the last EndUpdate; OnChange still fires for every change.
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();
    bool Updating() const { return m_updateCount > 0; }
    bool PlainText = false;

    void SetText(const AnsiString& text) override;
    void Invalidate() override;

protected:
    void Change() override;
    void Paint() override;

private:
    friend class TTextAttributes;
    struct TSnapshot {
        AnsiString Text;
        std::vector<TColor> Colors;
    };
    Integer LineStart(Integer line) const;
    void SetRangeColor(Integer start, Integer length, TColor color);
    void SetDefaultColor(TColor color);
    TColor TypingColor() const;

    std::unique_ptr<TTextAttributes, TObjectFree> m_selAttributes;
    std::unique_ptr<TTextAttributes, TObjectFree> m_defAttributes;
    std::vector<TColor> m_colors; // one per byte of the text
    AnsiString m_lastText;
    std::vector<TSnapshot> m_undo;
    TColor m_defaultColor = clWindowText;
    TColor m_typingColor = clNone;
    bool m_resetting = false;
    bool m_undoing = false;
    Integer m_updateCount = 0;
    bool m_paintHeld = false;
};

class TRichEdit : public TCustomRichEdit {
    DECLARE_CLASS(TRichEdit, TCustomRichEdit)
public:
    explicit TRichEdit(TComponent* owner) : TCustomRichEdit(owner) {}
};
