// More controls of the class library: panels, bevels, radio groups, images, splitters and scroll boxes.
#pragma once

#include "platform/graphics/Picture.h"
#include "platform/ui/StdCtrls.h"

PUBLISHED_ENUM(TBevelCut, bvNone, bvLowered, bvRaised, bvSpace);
PUBLISHED_ENUM(TBevelShape, bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer);
PUBLISHED_ENUM(TBevelStyle, bsLowered, bsRaised);
PUBLISHED_ENUM(TResizeStyle, rsNone, rsLine, rsUpdate, rsPattern);
using TBevelWidth = Integer;
using TBorderWidth = Integer;

// A raised or lowered line or frame.
class TBevel : public TGraphicControl {
    DECLARE_CLASS(TBevel, TGraphicControl)
public:
    explicit TBevel(TComponent* owner);
    TBevelShape Shape() const { return m_shape; }
    void SetShape(TBevelShape value);
    TBevelStyle Style() const { return m_style; }
    void SetStyle(TBevelStyle value);
    TCanvas* Canvas() const { return m_painter.Canvas(); }
    void Dispatch(TMessage& message) override;

protected:
    void Paint() override;

private:
    TBevelShape m_shape = bsBox;
    TBevelStyle m_style = bsLowered;
    TControlPainter m_painter;
};

// A panel: a container with an outer and an inner bevel and a centred caption. The bevels and the border
// narrow the area its aligned children share.
class TCustomPanel : public TCustomControl {
    DECLARE_CLASS(TCustomPanel, TCustomControl)
public:
    explicit TCustomPanel(TComponent* owner);

    TBevelCut BevelInner() const { return m_bevelInner; }
    void SetBevelInner(TBevelCut value);
    TBevelCut BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(TBevelCut value);
    TBevelWidth BevelWidth() const { return m_bevelWidth; }
    void SetBevelWidth(TBevelWidth value);
    TBorderWidth BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(TBorderWidth value);
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle value);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment value);
    void SetText(const AnsiString& text) override;
    TCanvas* Canvas() const { return m_painter.Canvas(); }

protected:
    void AdjustClientRect(TRect& rect) override;
    void PaintWindow(HDC dc) override;
    void Paint() override;
    // The width all frames take from each edge.
    Integer FrameWidth() const;

private:
    void Changed();

    TBevelCut m_bevelInner = bvNone;
    TBevelCut m_bevelOuter = bvRaised;
    TBevelWidth m_bevelWidth = 1;
    TBorderWidth m_borderWidth = 0;
    TBorderStyle m_borderStyle = bsNone;
    TAlignment m_alignment = taCenter;
    TControlPainter m_painter;
};

class TPanel : public TCustomPanel {
    DECLARE_CLASS(TPanel, TCustomPanel)
public:
    explicit TPanel(TComponent* owner) : TCustomPanel(owner) {}
};

// A group box of radio buttons, one per line of Items, in Columns columns. ItemIndex is the checked one;
// the user's choice fires OnClick.
class TCustomRadioGroup : public TCustomGroupBox {
    DECLARE_CLASS(TCustomRadioGroup, TCustomGroupBox)
public:
    explicit TCustomRadioGroup(TComponent* owner);
    ~TCustomRadioGroup() override;

    TStrings* Items() const;
    void SetItems(const TStrings* items);
    Integer ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(Integer value);
    Integer Columns() const { return m_columns; }
    void SetColumns(Integer value);
    // The radio button of an item.
    TRadioButton* Buttons(Integer index) const;
    Integer ButtonCount() const { return static_cast<Integer>(m_buttons.size()); }

protected:
    void BoundsChanged(bool moved, bool sized) override;

private:
    void ItemsChanged();
    void ArrangeButtons();
    void ButtonClicked(TObject* sender);

    std::unique_ptr<TStringList, TObjectFree> m_items;
    std::vector<TRadioButton*> m_buttons;
    Integer m_itemIndex = -1;
    Integer m_columns = 1;
    bool m_updating = false;
};

class TRadioGroup : public TCustomRadioGroup {
    DECLARE_CLASS(TRadioGroup, TCustomRadioGroup)
public:
    explicit TRadioGroup(TComponent* owner) : TCustomRadioGroup(owner) {}
};

// Shows a picture: at its corner, centred or stretched; AutoSize takes the picture's size.
class TImage : public TGraphicControl {
    DECLARE_CLASS(TImage, TGraphicControl)
public:
    explicit TImage(TComponent* owner);
    ~TImage() override;

    TPicture* Picture() const { return m_picture.get(); }
    void SetPicture(const TPicture* picture);
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool value);
    bool Center() const { return m_center; }
    void SetCenter(bool value);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool value);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool value);
    // Where the picture is drawn, in client coordinates.
    TRect DestRect() const;
    // Call after changing the picture's graphic in place.
    void PictureChanged();
    TCanvas* Canvas() const { return m_painter.Canvas(); }
    void Dispatch(TMessage& message) override;

protected:
    void Paint() override;

private:
    std::unique_ptr<TPicture, TObjectFree> m_picture;
    bool m_stretch = false;
    bool m_center = false;
    bool m_autoSize = false;
    bool m_transparent = false;
    TControlPainter m_painter;
};

// A bar the user drags to resize the aligned control before it (on the side it is aligned to).
class TSplitter : public TGraphicControl {
    DECLARE_CLASS(TSplitter, TGraphicControl)
public:
    explicit TSplitter(TComponent* owner);

    Integer MinSize() const { return m_minSize; }
    void SetMinSize(Integer value) { m_minSize = std::max(0, value); }
    TResizeStyle ResizeStyle() const { return m_resizeStyle; }
    void SetResizeStyle(TResizeStyle value) { m_resizeStyle = value; }
    bool AutoSnap() const { return m_autoSnap; }
    void SetAutoSnap(bool value) { m_autoSnap = value; }
    // The control it resizes: the one aligned to the same side just before it.
    TControl* FindControl() const;
    TNotifyEvent OnMoved;
    void Dispatch(TMessage& message) override;

protected:
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void MouseMove(TShiftState shift, Integer x, Integer y) override;
    void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void Paint() override;

private:
    void ResizeTo(Integer delta);

    Integer m_minSize = 30;
    TResizeStyle m_resizeStyle = rsPattern;
    bool m_autoSnap = true;
    TControl* m_control = nullptr;
    TPoint m_downPos;
    Integer m_startSize = 0;
    bool m_dragging = false;
    TControlPainter m_painter;
};

// A container whose children may lie beyond its client area; the position scrolls them.
class TScrollBox : public TCustomControl {
    DECLARE_CLASS(TScrollBox, TCustomControl)
public:
    explicit TScrollBox(TComponent* owner);

    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle value);
    // The scrolled-to position; children move by the change.
    TPoint ScrollPos() const { return m_scrollPos; }
    void ScrollBy(Integer dx, Integer dy);
    void SetScrollPos(TPoint pos);
    // The extent of the children at the current scroll position.
    TSize ContentSize() const;
    // Scrolls so that a child is wholly in view.
    void ScrollInView(TControl* control);
    TCanvas* Canvas() const { return m_painter.Canvas(); }

protected:
    void PaintWindow(HDC dc) override;
    void Paint() override;

private:
    TBorderStyle m_borderStyle = bsSingle;
    TPoint m_scrollPos;
    TControlPainter m_painter;
};
