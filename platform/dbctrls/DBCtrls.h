// Data-aware controls of the class library: each shows one field of a data source through a field data link.
// The user's change puts the dataset into edit (refused, the key does nothing); the control's value reaches
// the field through the field's Text (so OnSetText and OnValidate run) when the link writes the record, on
// leaving the control or on Post. A refused value leaves the field as it was and keeps the focus here.
#pragma once

#include "platform/data/DB.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Mask.h"
#include "platform/ui/StdCtrls.h"

#include <memory>

class TSpeedButton;
class TStringList;

// The field data link a data-aware control owns, with the DataSource, DataField and ReadOnly accessors the
// controls publish. A second base beside the control class, so it is built once the control part exists (the
// link names the control) and on destruction it clears the link's events before the control part goes.
class TFieldLinkOwner {
public:
    explicit TFieldLinkOwner(TComponent* control);
    ~TFieldLinkOwner();
    TFieldLinkOwner(const TFieldLinkOwner&) = delete;
    TFieldLinkOwner& operator=(const TFieldLinkOwner&) = delete;

    TDataSource* DataSource() const { return m_dataLink->DataSource(); }
    void SetDataSource(TDataSource* source) { m_dataLink->SetDataSource(source); }
    const AnsiString& DataField() const { return m_dataLink->FieldName(); }
    void SetDataField(const AnsiString& name) { m_dataLink->SetFieldName(name); }
    TField* Field() const { return m_dataLink->Field(); }
    TFieldDataLink* DataLink() const { return m_dataLink.get(); }
    bool ReadOnly() const { return m_dataLink->ReadOnly(); }
    void SetReadOnly(bool value) { m_dataLink->SetReadOnly(value); }

protected:
    std::unique_ptr<TFieldDataLink, TObjectFree> m_dataLink;
};

// The shared workings of the data-aware edits (this library's TDBEdit and the grid library's edits and combos):
// shows the field's Text while focused and editable, else its DisplayText, and writes the field's Text.
class TCustomDBEdit : public TCustomMaskEdit, public TFieldLinkOwner {
    DECLARE_CLASS(TCustomDBEdit, TCustomMaskEdit)
public:
    explicit TCustomDBEdit(TComponent* owner);

    virtual void SetDataField(const AnsiString& name);
    // Read-only for the user: the edit refuses typing and the link never asks for edit.
    bool ReadOnly() const { return TFieldLinkOwner::ReadOnly(); }
    void SetReadOnly(bool value);

    bool EditCanModify() override;
    // Shows the field's value again (the user's change is dropped).
    void Reset();

protected:
    void Change() override;
    void KeyPress(char& key) override;
    void DoEnter() override;
    void DoExit() override;
    bool UserReplace(const AnsiString& text) override;
    void UserDelete(bool backward) override;
    // The text shown for the field now (Text while focused and editable, else DisplayText).
    virtual AnsiString FieldToText(TField* field) const;
    // Writes the control's text to the field; raises when the field refuses it.
    virtual void TextToField(TField* field);
    // The field's value changed (or another record is current): shows it again.
    virtual void DataChange();
    void UpdateData();
    bool IsFocused() const { return m_focused; }

private:
    void EditingChange();

    bool m_focused = false;
};

class TDBEdit : public TCustomDBEdit {
    DECLARE_CLASS(TDBEdit, TCustomDBEdit)
public:
    explicit TDBEdit(TComponent* owner) : TCustomDBEdit(owner) {}
};

// A label showing the field's DisplayText.
class TDBText : public TCustomLabel, public TFieldLinkOwner {
    DECLARE_CLASS(TDBText, TCustomLabel)
public:
    explicit TDBText(TComponent* owner);

private:
    void DataChange();
};

// A memo on a text or memo field; the whole text is written back through the field's Text.
class TDBMemo : public TCustomMemo, public TFieldLinkOwner {
    DECLARE_CLASS(TDBMemo, TCustomMemo)
public:
    explicit TDBMemo(TComponent* owner);

    bool ReadOnly() const { return TFieldLinkOwner::ReadOnly(); }
    void SetReadOnly(bool value);

protected:
    void Change() override;
    void KeyPress(char& key) override;
    void DoExit() override;
    bool UserReplace(const AnsiString& text) override;
    void UserDelete(bool backward) override;

private:
    void DataChange();
    void UpdateData();
};

// A check box on a field: Boolean fields take the state, other fields the first entry of ValueChecked or
// ValueUnchecked (entries separated by ";", matched without case); grayed writes null.
class TDBCheckBox : public TCustomCheckBox, public TFieldLinkOwner {
    DECLARE_CLASS(TDBCheckBox, TCustomCheckBox)
public:
    explicit TDBCheckBox(TComponent* owner);

    const AnsiString& ValueChecked() const { return m_valueChecked; }
    void SetValueChecked(const AnsiString& value);
    const AnsiString& ValueUnchecked() const { return m_valueUnchecked; }
    void SetValueUnchecked(const AnsiString& value);

    // Asks for edit first; a dataset that cannot edit leaves the box as it is.
    void Toggle() override;

protected:
    void KeyPress(char& key) override;
    void DoExit() override;

private:
    TCheckBoxState FieldState() const;
    void DataChange();
    void UpdateData();

    AnsiString m_valueChecked = "True";
    AnsiString m_valueUnchecked = "False";
};

// A combo box on a field: the text is the field's text; choosing or typing writes it back.
class TDBComboBox : public TCustomComboBox, public TFieldLinkOwner {
    DECLARE_CLASS(TDBComboBox, TCustomComboBox)
public:
    explicit TDBComboBox(TComponent* owner);

protected:
    void Change() override;
    void Select() override;
    void DropDown() override;
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void DoExit() override;

private:
    void DataChange();
    void UpdateData();

    bool m_showing = false;
};

// A radio group on a field: item i stands for Values[i] (or, without Values, for Items[i]).
class TDBRadioGroup : public TCustomRadioGroup, public TFieldLinkOwner {
    DECLARE_CLASS(TDBRadioGroup, TCustomRadioGroup)
public:
    explicit TDBRadioGroup(TComponent* owner);

    TStrings* Values() const;
    void SetValues(const TStrings* values);
    // The value of the checked item (empty when none); setting it checks the item standing for it.
    const AnsiString& Value() const { return m_value; }
    void SetValue(const AnsiString& value);

    TNotifyEvent OnChange;

    void Click() override;

protected:
    void DoExit() override;

private:
    AnsiString ValueOf(Integer index) const;
    void DataChange();
    void UpdateData();

    std::unique_ptr<TStringList, TObjectFree> m_values;
    AnsiString m_value;
    bool m_showing = false;
};

PUBLISHED_ENUM(TNavigateBtn, nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel,
               nbRefresh);
PUBLISHED_SET(TNavButtonSet, TNavigateBtn);
using TNavClickEvent = TEvent<void(TObject* Sender, TNavigateBtn Button)>;
PUBLISHED_EVENT(TNavClickEvent);

// A row of buttons that move through and edit a data source's dataset. Each button's hint is the line of Hints
// at its position (the built-in hint where Hints has none); a button is enabled only when its action can run.
class TDBNavigator : public TCustomPanel {
    DECLARE_CLASS(TDBNavigator, TCustomPanel)
public:
    explicit TDBNavigator(TComponent* owner);
    ~TDBNavigator() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TNavButtonSet VisibleButtons() const { return m_visibleButtons; }
    void SetVisibleButtons(TNavButtonSet value);
    TStrings* Hints() const;
    void SetHints(const TStrings* hints);
    TSpeedButton* Buttons(TNavigateBtn button) const { return m_buttons[button]; }

    // Runs a button's action as its click does: BeforeAction, the action, then OnClick.
    void BtnClick(TNavigateBtn button);

    bool ConfirmDelete = true;
    TNavClickEvent BeforeAction;
    TNavClickEvent OnClick;

protected:
    void BoundsChanged(bool moved, bool sized) override;

private:
    friend class TNavDataLink;
    void UpdateButtons();
    void UpdateHints();
    void ArrangeButtons();

    std::unique_ptr<TDataLink, TObjectFree> m_dataLink;
    std::unique_ptr<TStringList, TObjectFree> m_hints;
    TSpeedButton* m_buttons[nbRefresh + 1] = {};
    TNavButtonSet m_visibleButtons{nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel,
                                   nbRefresh};
};

// Writes the link's pending change; on failure the control takes the focus back and the error goes on.
void UpdateRecordKeepingFocus(TFieldDataLink* link, TWinControl* control);

// Check boxes on fields (this library's and the controls library's): a Boolean field takes the state itself,
// another field the text of ValueChecked or ValueUnchecked, ";"-separated lists matched without case.
// The state the present (non-null) value of the field stands for; grayed when neither list holds its text.
TCheckBoxState CheckStateOfField(const TField& field, const AnsiString& valueChecked, const AnsiString& valueUnchecked);
// Writes a state to the field: grayed clears it, else the Boolean or the first entry of the state's list.
void WriteCheckState(TField& field, TCheckBoxState state, const AnsiString& valueChecked,
                     const AnsiString& valueUnchecked);
