// The usual control properties, published by the controls that draw themselves on a bare custom control.
// Used inside PUBLISHED blocks only.
#pragma once

#include "platform/rtl/TypInfo.h"
#include "platform/ui/Controls.h"

#define YR_CONTROLS_PUBLISH_CONTROL()                                                                                 \
    property("Caption", &TControl::Caption, &TControl::SetCaption);                                                  \
    property("Color", &TControl::Color, &TControl::SetColor);                                                        \
    property("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);                                    \
    property("Font", &TControl::Font, &TControl::SetFont);                                                           \
    property("ParentColor", &TControl::ParentColor, &TControl::SetParentColor);                                      \
    property("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true);                           \
    property("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint).Default(true);               \
    property("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);                                               \
    property("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);                                    \
    property("OnClick", &TControl::OnClick);                                                                         \
    property("OnDblClick", &TControl::OnDblClick);                                                                   \
    property("OnMouseDown", &TControl::OnMouseDown);                                                                 \
    property("OnMouseMove", &TControl::OnMouseMove);                                                                 \
    property("OnMouseUp", &TControl::OnMouseUp);                                                                     \
    property("OnDragDrop", &TControl::OnDragDrop);                                                                   \
    property("OnDragOver", &TControl::OnDragOver);                                                                   \
    property("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);                                        \
    property("OnEnter", &TWinControl::OnEnter);                                                                      \
    property("OnExit", &TWinControl::OnExit);                                                                        \
    property("OnKeyDown", &TWinControl::OnKeyDown);                                                                  \
    property("OnKeyPress", &TWinControl::OnKeyPress);                                                                \
    property("OnKeyUp", &TWinControl::OnKeyUp)
