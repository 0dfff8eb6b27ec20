// The grid library's data-aware edit, and the base of its combo editors: a data-aware edit with a button at
// its right edge that drops a list or opens a dialog.
#pragma once

#include "platform/dbctrls/DBCtrls.h"

#include "platform/ui/Buttons.h"

PUBLISHED_ENUM(TwwComboButtonStyle, cbsEllipsis, cbsDownArrow, cbsCustom);

// Every edit of the grid library, plain or combo.
class TwwDBCustomEdit : public TCustomDBEdit {
    DECLARE_CLASS(TwwDBCustomEdit, TCustomDBEdit)
public:
    explicit TwwDBCustomEdit(TComponent* owner) : TCustomDBEdit(owner) {}
};

class TwwDBEdit : public TwwDBCustomEdit {
    DECLARE_CLASS(TwwDBEdit, TwwDBCustomEdit)
public:
    explicit TwwDBEdit(TComponent* owner) : TwwDBCustomEdit(owner) {}
};

// The button of a combo: a speed button that draws a drop-down arrow while it has no glyph and no caption.
class TwwComboButton : public TSpeedButton {
    DECLARE_CLASS(TwwComboButton, TSpeedButton)
public:
    explicit TwwComboButton(TComponent* owner) : TSpeedButton(owner) {}
    bool DownArrow = true;

protected:
    void Paint() override;
};

// A data-aware edit with a button. The button (or Alt+Down) calls DropDown, which each kind of combo defines.
class TwwDBCustomCombo : public TwwDBCustomEdit {
    DECLARE_CLASS(TwwDBCustomCombo, TwwDBCustomEdit)
public:
    explicit TwwDBCustomCombo(TComponent* owner);

    // The button is the combo's own child (owned by it, not by the form).
    TSpeedButton* Button() const { return m_button; }
    bool ShowButton() const { return m_showButton; }
    void SetShowButton(bool value);
    TwwComboButtonStyle ButtonStyle() const { return m_buttonStyle; }
    void SetButtonStyle(TwwComboButtonStyle value);
    bool DroppedDown() const { return m_droppedDown; }

    virtual void DropDown();
    // Closes the list; Accept takes the choice made in it.
    virtual void CloseUp(bool accept);

    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;

protected:
    void KeyDown(Word& key, TShiftState shift) override;
    void BoundsChanged(bool moved, bool sized) override;
    void Notification(TComponent* component, TOperation operation) override;
    // The button was clicked: drops down (or closes an open list).
    virtual void ButtonClick();
    // While the list is open, Enter and Escape close it instead of reaching the form's buttons.
    LRESULT DialogCode() const override;
    void Dispatch(TMessage& message) override;

private:
    void PlaceButton();

    TwwComboButton* m_button = nullptr;
    bool m_showButton = true;
    TwwComboButtonStyle m_buttonStyle = cbsDownArrow;
    bool m_droppedDown = false;
};
