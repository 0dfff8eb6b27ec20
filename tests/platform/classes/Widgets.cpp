#include "Widgets.h"

TWidget::TWidget(TComponent* owner)
    : TComponent(owner), m_font(std::make_unique<TFont>()), m_items(std::make_unique<TStringList>())
{
}

void TWidget::SetCaption(const AnsiString& caption)
{
    if (m_caption == caption)
        return;
    m_caption = caption;
    ++CaptionChanges;
}

PUBLISHED(TWidget, TComponent)
{
    property("Align", &TWidget::Align).Default(taNone);
    property("Buddy", &TWidget::Buddy, &TWidget::SetBuddy);
    property("Caption", &TWidget::Caption, &TWidget::SetCaption);
    property("Color", &TWidget::Color, &TWidget::SetColor).Default(clBtnFace);
    property("Cursor", &TWidget::Cursor).Default(crDefault);
    property("Data", &TWidget::Data);
    property("Enabled", &TWidget::Enabled).Default(true);
    property("Font", &TWidget::Font, &TWidget::SetFont);
    property("Items", &TWidget::Items, &TWidget::SetItems);
    property("Ratio", &TWidget::Ratio);
    property("Summary", &TWidget::Summary);
    property("WideCaption", &TWidget::WideCaption);
    property("Width", &TWidget::Width, &TWidget::SetWidth).Default(64);
    property("OnClick", &TWidget::OnClick);
    property("OnKeyDown", &TWidget::OnKeyDown);
}

PUBLISHED(TFancyWidget, TWidget)
{
    property("Decoration", &TFancyWidget::Decoration);
    property("Width", &TFancyWidget::Width, &TFancyWidget::SetWidth).NoDefault();
}

PUBLISHED(TTestForm, TComponent)
{
    method("ButtonClick", &TTestForm::ButtonClick);
    method("WidgetKeyDown", &TTestForm::WidgetKeyDown);
}
