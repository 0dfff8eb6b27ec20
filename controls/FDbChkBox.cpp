/*
 * Keeps a check box and one dataset field in step through a field data link. Field changes arrive
 * in DataChange, which turns the value into a box state; user changes go through Toggle, which
 * marks the link modified. UpdateData writes the state back when the link asks for it, at the
 * latest when focus leaves the box.
 */
#include "controls/FDbChkBox.h"

#include "controls/Publishing.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr char Backspace = 8;
constexpr char Escape = 27;

} // namespace

TFDbCheckBox::TFDbCheckBox(TComponent* owner) : TBitCheckBox(owner), m_dataLink(new TFieldDataLink())
{
    ControlStyle.Include(csReplicatable);
    m_dataLink->Control = this;
    m_dataLink->OnDataChange = [this](TObject*) { DataChange(); };
    m_dataLink->OnUpdateData = [this](TObject*) { UpdateData(); };
}

TFDbCheckBox::~TFDbCheckBox()
{
    // The handlers capture this, so they are cleared before the source is detached; a data change
    // raised by the detaching then finds nothing to call.
    m_dataLink->OnDataChange = nullptr;
    m_dataLink->OnUpdateData = nullptr;
    m_dataLink->SetDataSource(nullptr);
}

void TFDbCheckBox::SetDataSource(TDataSource* source)
{
    if (DataSource())
        DataSource()->RemoveFreeNotification(this);
    m_dataLink->SetDataSource(source);
    if (source)
        source->FreeNotification(this);
}

void TFDbCheckBox::SetDataField(const AnsiString& name)
{
    m_dataLink->SetFieldName(name);
}

void TFDbCheckBox::SetValueChecked(const AnsiString& value)
{
    m_valueChecked = value;
    // The value on show may match a different list now, so the state is worked out again.
    DataChange();
}

void TFDbCheckBox::SetValueUnchecked(const AnsiString& value)
{
    m_valueUnchecked = value;
    DataChange();
}

void TFDbCheckBox::SetAutoCaption(bool value)
{
    m_autoCaption = value;
    if (value && Field())
        SetCaption(Field()->DisplayLabel());
}

TCheckBoxState TFDbCheckBox::FieldState() const
{
    const TField* field = Field();
    // No field or a null value shows unchecked, so grey is left for values that match neither
    // list.
    if (!field || field->IsNull())
        return cbUnchecked;
    return CheckStateOfField(*field, m_valueChecked, m_valueUnchecked);
}

void TFDbCheckBox::DataChange()
{
    SetState(FieldState());
}

void TFDbCheckBox::UpdateData()
{
    if (TField* field = Field())
        WriteCheckState(*field, State(), m_valueChecked, m_valueUnchecked);
}

void TFDbCheckBox::Toggle()
{
    // Edit comes first: if it is refused, the box keeps its state and nothing is marked modified.
    if (!m_dataLink->Edit())
        return;
    TBitCheckBox::Toggle();
    m_dataLink->Modified();
}

void TFDbCheckBox::KeyPress(char& key)
{
    TBitCheckBox::KeyPress(key);
    switch (key) {
    case Backspace:
    case ' ': m_dataLink->Edit(); break;
    // Reset drops the pending change and reloads the box from the field.
    case Escape: m_dataLink->Reset(); break;
    default: break;
    }
}

void TFDbCheckBox::Dispatch(TMessage& message)
{
    if (message.Msg != CM_EXIT) {
        TBitCheckBox::Dispatch(message);
        return;
    }
    // Leaving writes the record; a refused value keeps the user in the box.
    try {
        m_dataLink->UpdateRecord();
    } catch (...) {
        // SetFocus raises an error on a control that cannot take focus, which would replace the
        // one being handled. The rethrow keeps the base class from seeing the exit.
        if (CanFocus())
            SetFocus();
        throw;
    }
    TBitCheckBox::Dispatch(message);
}

void TFDbCheckBox::Notification(TComponent* component, TOperation operation)
{
    TBitCheckBox::Notification(component, operation);
    // DataSource() dereferences the link, so the null test must precede it.
    if (operation == opRemove && m_dataLink && component == DataSource())
        m_dataLink->SetDataSource(nullptr);
}

PUBLISHED(TFDbCheckBox, TBitCheckBox)
{
    property("DataSource", &TFDbCheckBox::DataSource, &TFDbCheckBox::SetDataSource);
    property("DataField", &TFDbCheckBox::DataField, &TFDbCheckBox::SetDataField);
    property("ReadOnly", &TFDbCheckBox::ReadOnly, &TFDbCheckBox::SetReadOnly).Default(false);
    property("ValueChecked", &TFDbCheckBox::ValueChecked, &TFDbCheckBox::SetValueChecked);
    property("ValueUnchecked", &TFDbCheckBox::ValueUnchecked, &TFDbCheckBox::SetValueUnchecked);
    property("AutoCaption", &TFDbCheckBox::AutoCaption, &TFDbCheckBox::SetAutoCaption).Default(true);
}
