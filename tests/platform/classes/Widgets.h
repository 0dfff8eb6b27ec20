// Small published classes the property, event and stream tests share.
#pragma once

#include "platform/graphics/Graphics.h"
#include "platform/rtl/Classes.h"

#include <memory>
#include <string>
#include <vector>

PUBLISHED_ENUM(TTestAlign, taNone, taTop, taBottom, taClient);

using TKeyEvent = TEvent<void(TObject*, Word&, TShiftState)>;
PUBLISHED_EVENT(TKeyEvent);

class TWidget : public TComponent {
    DECLARE_CLASS(TWidget, TComponent)
public:
    explicit TWidget(TComponent* owner);

    const AnsiString& Caption() const { return m_caption; }
    void SetCaption(const AnsiString& caption);
    Integer Width() const { return m_width; }
    void SetWidth(Integer width) { m_width = width; }
    TColor Color() const { return m_color; }
    void SetColor(TColor color) { m_color = color; }
    TFont* Font() const { return m_font.get(); }
    void SetFont(TFont* font) { m_font->Assign(font); }
    TStrings* Items() const { return m_items.get(); }
    void SetItems(TStrings* items) { m_items->Assign(items); }
    TComponent* Buddy() const { return m_buddy; }
    void SetBuddy(TComponent* buddy) { m_buddy = buddy; }
    AnsiString Summary() const { return m_caption + "/" + std::to_string(m_width); }

    TTestAlign Align = taNone;
    bool Enabled = true;
    double Ratio = 0;
    TCursor Cursor = crDefault;
    Variant Data;
    WideString WideCaption;
    TNotifyEvent OnClick;
    TKeyEvent OnKeyDown;

    void Click() { OnClick(this); }
    Integer CaptionChanges = 0;

private:
    AnsiString m_caption;
    Integer m_width = 64;
    TColor m_color = clBtnFace;
    std::unique_ptr<TFont> m_font;
    std::unique_ptr<TStringList> m_items;
    TComponent* m_buddy = nullptr;
};

class TFancyWidget : public TWidget {
    DECLARE_CLASS(TFancyWidget, TWidget)
public:
    using TWidget::TWidget;
    TFontStyles Decoration;
};

// A form-like root with published handlers.
class TTestForm : public TComponent {
    DECLARE_CLASS(TTestForm, TComponent)
public:
    using TComponent::TComponent;

    void ButtonClick(TObject* sender) { Clicks.push_back(sender); }
    virtual void WidgetKeyDown(TObject*, Word& key, TShiftState shift)
    {
        if (shift.Contains(ssCtrl))
            key = 0;
    }

    // A form streams the components it owns as its children.
    void GetChildren(const TGetChildProc& proc, TComponent*) override
    {
        for (Integer i = 0; i < ComponentCount(); ++i)
            proc(Components(i));
    }

    std::vector<TObject*> Clicks;
};
