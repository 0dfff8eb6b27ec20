// TFDbCheckBox: the bitmap check box bound to a dataset field, with ";"-separated text lists for the
// checked and the unchecked state. A value in neither list shows grey; a grey box writes null.
#pragma once

#include "controls/BtChkBox.h"
#include "platform/data/DB.h"

class TFDbCheckBox : public TBitCheckBox {
    DECLARE_CLASS(TFDbCheckBox, TBitCheckBox)
public:
    explicit TFDbCheckBox(TComponent* owner);
    ~TFDbCheckBox() override;

    TDataSource* DataSource() const { return m_dataLink->DataSource(); }
    void SetDataSource(TDataSource* source);
    AnsiString DataField() const { return m_dataLink->FieldName(); }
    void SetDataField(const AnsiString& name);
    bool ReadOnly() const { return m_dataLink->ReadOnly(); }
    void SetReadOnly(bool value) { m_dataLink->SetReadOnly(value); }
    const AnsiString& ValueChecked() const { return m_valueChecked; }
    void SetValueChecked(const AnsiString& value);
    const AnsiString& ValueUnchecked() const { return m_valueUnchecked; }
    void SetValueUnchecked(const AnsiString& value);
    // Writing True while a field is bound copies the field's display label into the caption.
    bool AutoCaption() const { return m_autoCaption; }
    void SetAutoCaption(bool value);
    TField* Field() const { return m_dataLink->Field(); }
    TFieldDataLink* DataLink() const { return m_dataLink.get(); }

    // Toggles only when the dataset could be put into edit state.
    void Toggle() override;
    void Dispatch(TMessage& message) override;

protected:
    void KeyPress(char& key) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    TCheckBoxState FieldState() const;
    void DataChange();
    void UpdateData();

    std::unique_ptr<TFieldDataLink, TObjectFree> m_dataLink;
    AnsiString m_valueChecked = "Y";
    AnsiString m_valueUnchecked = "N";
    bool m_autoCaption = true;
};
