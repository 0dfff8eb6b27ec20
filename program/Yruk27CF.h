// TfrmYruk27: the main form of the inspection levels. A level (MK001, with its remark MK002) is entered on
// the header page, its lot-size ranges in the body grid; every command comes from the document form. The
// program adds the list of levels, the check of a range's start against its end, the common phrases of the
// remarks and the formula editor of a range.
#pragma once

#include "framework/forms/DoubleCF.h"
#include "program/Yruk27CD.h"

class TLabel;
class TVkBtnDBEdit;
class TVkDBComboBox;
class TwwDBComboBox;
class TwwDBComboDlg;

class TfrmYruk27 : public TfrmDouble, public IYruk27DataModuleOwner {
    DECLARE_CLASS(TfrmYruk27, TfrmDouble)
public:
    explicit TfrmYruk27(TComponent* owner);

    TLabel* lbl01 = nullptr;
    TVkBtnDBEdit* edMK002 = nullptr;
    TVkDBComboBox* cboMK001 = nullptr;
    TwwDBComboBox* cboMK001G = nullptr;
    TwwDBComboDlg* cboML005 = nullptr;
    TwwDBComboDlg* cboML004G = nullptr;

    TdmYruk27* Dm() const;

    TClass DataModuleClass() const override;
    void InitDefaults() override;
    // Over the document form's check: a range must start below its end (E/100083).
    bool CheckRequired(TDataSet* DataSet) override;
    // Common phrases for the remarks, the formula editor for a range's formula; only while editing.
    void F2Key(Word& Key, TWinControl* Control) override;
    // The document copy is offered in the flow menu.
    void RefreshToolbar() override;
    // A copied line keeps its range: ML002 and ML003 are keys of the line, but they are its data too.
    void GetCopyBodyValue(TField* Field, Variant& Value) override;

    // The display name of the formula parameter N: the caption of lbl01.
    AnsiString FormulaParameterName() const override;

    void FormCreate(TObject* Sender);
    void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);

private:
    TKeyEvent m_documentKeyDown;
    void BuildHeaderControls();
    void BuildBrowseControls();
    void BuildBodyControls();
    bool IsEditing() const { return State == esEdit || State == esInsert; }
    bool IsOnBodyGrid(const TWinControl* Control) const;
    void BodyGridF2();
    // The phrase window for Field; a chosen phrase that differs is written, the line put into edit first.
    bool PickPhraseInto(TField* Field);
    // The formula editor over the current line's formula; a changed formula that fits is written back.
    bool EditLineFormula();
    // The formula editor over the current line's formula, only to look at it: nothing is written.
    void ViewLineFormula();
};
