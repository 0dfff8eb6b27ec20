// TColorQBEForm: the colour-filter dialog of a module form. It lists the colour conditions of the head grid as
// check boxes drawn in their colours; the conditions ticked when it closes with OK filter the main dataset. Its
// enable switch (on a panel the form keeps hidden) turns colour management off for the user.
#pragma once

#include "framework/forms/VKForm.h"
#include "framework/query/libColormanage.h"

#include <memory>

class TBitBtn;
class TBitCheckBox;
class TPanel;
class TScrollBox;

class TColorQBEForm : public TVKForm {
    DECLARE_CLASS(TColorQBEForm, TVKForm)
public:
    explicit TColorQBEForm(TComponent* owner);
    ~TColorQBEForm() override;

    TPanel* pnlHead = nullptr;
    TBitCheckBox* chkColorManage = nullptr;
    TPanel* pnlMain = nullptr;
    TScrollBox* boxMain = nullptr;
    TPanel* pnlFoot = nullptr;
    TBitBtn* BBOK = nullptr;
    TBitBtn* BBCancel = nullptr;

    // The working copy of the conditions, owned by the dialog.
    TColorConditions* Conditions() const { return m_conditions.get(); }
    // The switch state Execute was given.
    bool InitialColorManage = false;

    // Shows the dialog on a copy of Conditions; True after OK, Conditions then holding the ticked states.
    bool Execute(bool Enabled, TColorConditions* Conditions);
    bool GetColorManage() const;
    // One check box per condition ("chkColor0", "chkColor1", ...) in boxMain, in the condition's colours.
    void CreateCheckBoxes(const TColorConditions* Conditions);
    void LoadCheckStates(const TColorConditions* Conditions);
    // The condition check box of that index; null when there is none.
    TBitCheckBox* ConditionBox(Integer Index) const;

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void chkColorManageClick(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);

private:
    void WriteColorManage();

    std::unique_ptr<TColorConditions, TObjectFree> m_conditions;
};

// The dialog owned by Owner, with a copy of Conditions and a check box for each.
TColorQBEForm* CreateColorQBEForm(TComponent* Owner, const TColorConditions* Conditions);
