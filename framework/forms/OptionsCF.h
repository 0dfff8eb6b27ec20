// TfrmOptions: the per-user options dialog of a module main form. It shows the user's input settings and the
// number-display settings, previews both number formats, and on OK writes the settings the user changed to the
// server's per-user settings store; the opening form then takes the values it keeps from the accessors.
#pragma once

#include "framework/forms/VKDialogCF.h"

#include <array>
#include <memory>

class TBitBtn;
class TBitCheckBox;
class TDBLabel;
class TExtPageControl;
class TGroupBox;
class TLabel;
class TListBox;
class TMemo;
class TPanel;
class TStringList;
class TTabSheet;

// The settings key that counts for every program of the user.
extern const char* const AllProgramsSettingsKey;

class TfrmOptions : public TfrmVKDialog {
    DECLARE_CLASS(TfrmOptions, TfrmVKDialog)
public:
    explicit TfrmOptions(TComponent* owner);
    ~TfrmOptions() override;

    TExtPageControl* pgMain = nullptr;
    TTabSheet* tsGeneral = nullptr;
    TTabSheet* tsDisplay = nullptr;
    TBitCheckBox* chkKeepOnAdd = nullptr;
    TBitCheckBox* chkFocusPageOne = nullptr;
    TBitCheckBox* chkColorManage = nullptr;
    TBitCheckBox* chkFastInput = nullptr;
    TLabel* lblStart = nullptr;
    TLabel* lbl02 = nullptr;
    TLabel* lblType = nullptr;
    TListBox* lstType = nullptr;
    TPanel* pnlNumber = nullptr;
    TGroupBox* grpNumberExample = nullptr;
    TLabel* lblNumberExample = nullptr;
    TBitCheckBox* chkNumberThousand = nullptr;
    TBitCheckBox* chkNumberAutoZero = nullptr;
    TPanel* pnlMoney = nullptr;
    TGroupBox* grpMoneyExample = nullptr;
    TLabel* lblMoneyExample = nullptr;
    TBitCheckBox* chkMoneyThousand = nullptr;
    TBitCheckBox* chkMoneyAutoZero = nullptr;
    TDBLabel* lblNumberHint = nullptr;
    TBitBtn* btnOK = nullptr;
    TBitBtn* btnCancel = nullptr;
    TMemo* mmoMsg = nullptr;

    // "chkName=True" per check box, taken when the dialog is shown; made on first use.
    TStringList* Snapshot();

    // What the boxes hold, read by the opening form after OK.
    bool FocusPageOne() const;
    bool KeepOnAdd() const;
    bool MoneyAutoZero() const;
    bool MoneyThousand() const;
    bool NumberAutoZero() const;
    bool NumberThousand() const;
    bool ColorManage() const;

    // Refreshes the display page and both samples, then takes the snapshot.
    virtual void SyncControls();
    virtual void AfterCreate() {}

    void ShowPanel(Integer Index);
    void LoadOptions();
    // Writes the changed settings; true when every write was taken. A refused write is told to the user.
    bool SaveOptions();
    // The one-line number-display document of the four number boxes.
    AnsiString NumberFieldsDocument() const;

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void btnOKClick(TObject* Sender);
    void lstTypeClick(TObject* Sender);
    void chkMoneyThousandClick(TObject* Sender);
    void chkMoneyAutoZeroClick(TObject* Sender);
    void chkNumberThousandClick(TObject* Sender);
    void chkNumberAutoZeroClick(TObject* Sender);

private:
    void BuildGeneralPage();
    void BuildDisplayPage();
    void BuildButtons();
    TPanel* BuildSamplePanel(const char* Name, TGroupBox*& Group, TLabel*& Sample);
    TBitCheckBox* AddCheckBox(TWinControl* Parent, const char* Name, const char* Caption, Integer Left, Integer Top,
                              bool Checked);
    TLabel* AddLabel(TWinControl* Parent, const char* Name, const char* Caption, Integer Left, Integer Top);
    void LoadNumberOptions();
    void LoadInputOptions();
    void RefreshNumberSample();
    void RefreshMoneySample();
    Integer LocalMoneyDecimals() const;
    bool Changed(const TBitCheckBox* Box);
    bool WriteSetting(const AnsiString& ProgramKey, const AnsiString& Path, const AnsiString& Value,
                      AnsiString& Failures);
    // The eight boxes in snapshot order.
    std::array<TBitCheckBox*, 8> CheckBoxes() const;

    std::unique_ptr<TStringList> m_snapshot;
};
