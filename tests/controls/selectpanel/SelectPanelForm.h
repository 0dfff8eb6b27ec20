// A form with a selection panel of each style: a horizontal range, a vertical range, a value list and the
// user's choice. The tests use it and write its picture.
#pragma once

#include "../ControlsFixture.h"

#include "controls/SelectPnl.h"

class TSelectPanelForm : public TRequestForm {
    DECLARE_CLASS(TSelectPanelForm, TRequestForm)
public:
    explicit TSelectPanelForm(TComponent* owner) : TRequestForm(owner)
    {
        SetCaption("区间选择");
        SetBounds(100, 100, 650, 220);
        pnlRange = AddPanel("pnlRange", "检验水准", 8, 8);
        pnlVertical = AddPanel("pnlVertical", "批量", 8, 64);
        pnlVertical->SetUseVertical(true);
        pnlList = AddPanel("pnlList", "水准代码", 216, 64);
        pnlList->SetStyle(SelectPnl::sp_Discrete);
        for (const char* value : {"Y1", "Y2", "X1"})
            pnlList->AddValue(value);
        pnlChoice = AddPanel("pnlChoice", "起始批量", 424, 64);
        pnlChoice->SetStyle(SelectPnl::sp_UserChoice);
        edOther = TEdit::Create(this);
        edOther->SetName("edOther");
        edOther->SetParent(this);
        edOther->SetBounds(380, 8, 100, 21);
    }

    TSelectPanel* pnlRange = nullptr;
    TSelectPanel* pnlVertical = nullptr;
    TSelectPanel* pnlList = nullptr;
    TSelectPanel* pnlChoice = nullptr;
    TEdit* edOther = nullptr;

private:
    TSelectPanel* AddPanel(const char* name, const char* caption, Integer left, Integer top)
    {
        auto* panel = TSelectPanel::Create(this);
        panel->SetName(name);
        panel->SetCaption(caption);
        panel->SetLeft(left);
        panel->SetTop(top);
        panel->SetParent(this);
        return panel;
    }
};
