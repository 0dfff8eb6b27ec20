// The control properties and events the grids publish alike. Used inside PUBLISHED blocks only; the order of
// the lines is the order the properties are streamed in.
#pragma once

#include "platform/rtl/TypInfo.h"
#include "platform/ui/Controls.h"

#define YR_PUBLISH_GRID_CONTROL()                                                                                      \
    property("Color", &TControl::Color, &TControl::SetColor);                                                        \
    property("Font", &TControl::Font, &TControl::SetFont);                                                           \
    property("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);                                    \
    property("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);                                    \
    property("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);                                        \
    property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true)

// The data grids' column and input events.
#define YR_PUBLISH_DBGRID_EVENTS()                                                                                     \
    property("OnColEnter", &TCustomDBGrid::OnColEnter);                                                              \
    property("OnColExit", &TCustomDBGrid::OnColExit);                                                                \
    property("OnDblClick", &TControl::OnDblClick);                                                                   \
    property("OnEnter", &TWinControl::OnEnter);                                                                      \
    property("OnExit", &TWinControl::OnExit);                                                                        \
    property("OnKeyDown", &TWinControl::OnKeyDown);                                                                  \
    property("OnKeyPress", &TWinControl::OnKeyPress);                                                                \
    property("OnKeyUp", &TWinControl::OnKeyUp);                                                                      \
    property("OnMouseDown", &TControl::OnMouseDown);                                                                 \
    property("OnMouseMove", &TControl::OnMouseMove);                                                                 \
    property("OnMouseUp", &TControl::OnMouseUp)
