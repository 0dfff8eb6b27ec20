// The grid library's client dataset: a client dataset that also tells its grids and editors which control
// edits each field (ControlType lines) and can check values against picture masks.
#pragma once

#include "platform/data/DBClient.h"

class TwwClientDataSet : public TClientDataSet {
    DECLARE_CLASS(TwwClientDataSet, TClientDataSet)
public:
    explicit TwwClientDataSet(TComponent* owner);
    ~TwwClientDataSet() override;

    // Lines "FIELD;ControlType;Parameters", e.g. "MK001;CustomEdit;cboMK001G" or "FLAG;CheckBox;Y;N".
    TStrings* ControlType() const { return m_controlType.get(); }
    void SetControlType(const TStrings* lines);
    // The control line of a field: its control type and the parameters after it (the rest of the line).
    bool GetControlType(const AnsiString& fieldName, AnsiString& controlType, AnsiString& parameters) const;

    // Lines "FIELD;picture;AutoFill" of the grid library's picture masks, kept for its editors; ValidateWithMask
    // asks them to check typed values against the masks.
    TStrings* PictureMasks() const { return m_pictureMasks.get(); }
    void SetPictureMasks(const TStrings* lines);
    bool ValidateWithMask = false;

private:
    std::unique_ptr<TStringList> m_controlType;
    std::unique_ptr<TStringList> m_pictureMasks;
};
