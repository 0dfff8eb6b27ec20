// TfrmYRUK27DF: the formula editor of a range line. It shows the formula in its display form in a rich edit that
// colours keywords, operators and parameter names as they are typed, keeps the stored form in a hidden memo,
// inserts operators, functions, keyword blocks and parameters in edit mode, and checks the formula on the
// server before it accepts it.
#pragma once

#include "framework/forms/VKDialogCF.h"
#include "program/LibGMP.h"

#include <memory>

class TBevel;
class TGroupBox;
class TImageList;
class TLabel;
class TListBox;
class TMemo;
class TRichEdit;
class TSpeedButton;
class TSplitter;
class TToolBar;
class TToolButton;

class TfrmYRUK27DF : public TfrmVKDialog {
    DECLARE_CLASS(TfrmYRUK27DF, TfrmVKDialog)
public:
    explicit TfrmYRUK27DF(TComponent* owner);
    ~TfrmYRUK27DF() override;

    std::unique_ptr<TFormularParameters> Parameters;
    AnsiString ParamType;
    bool Editing = false;
    AnsiString SavedFormula;
    AnsiString DraggedParam;
    // The caller cannot take a changed formula: Modify stays disabled.
    bool ViewOnly = false;

    TGroupBox* gbOperator = nullptr;
    TLabel* Label1 = nullptr;
    TBevel* Bevel1 = nullptr;
    TBevel* Bevel2 = nullptr;
    TGroupBox* gbFormula = nullptr;
    TToolBar* tb01 = nullptr;
    TToolButton* btnModi = nullptr;
    TToolButton* btnDel = nullptr;
    TToolButton* btnUp = nullptr;
    TToolButton* btnDown = nullptr;
    TToolButton* btnOK = nullptr;
    TToolButton* btnCancel = nullptr;
    TToolButton* btnCheck = nullptr;
    TToolButton* btnQuit = nullptr;
    TRichEdit* reFormula = nullptr;
    TSplitter* spl01 = nullptr;
    TMemo* meFormula = nullptr;
    TMemo* meStrings = nullptr;
    TMemo* MemLNG = nullptr;
    TGroupBox* gbParams = nullptr;
    TListBox* lbParams = nullptr;
    TImageList* ImageList1 = nullptr;

    // The operator button of that tag; null when none.
    TSpeedButton* OperatorButton(Integer Tag) const;

    AnsiString GetFormula() const;
    // Takes a stored formula and shows its display form.
    void SetFormula(const AnsiString& S);
    void FillParamList(const TFormularParameters& Params, TListBox* ListBox) const;
    void SetEditMode(bool Value);
    bool BeginEdit();
    bool CancelEdit();
    bool ConfirmEdit();
    bool CheckFormula();
    void HighlightAtCaret();

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void btnModiClick(TObject* Sender);
    void btnDelClick(TObject* Sender);
    void btnOKClick(TObject* Sender);
    void btnCancelClick(TObject* Sender);
    void btnCheckClick(TObject* Sender);
    void btnQuitClick(TObject* Sender);
    void btnUpClick(TObject* Sender);
    void btnDownClick(TObject* Sender);
    void BtnCalcClick(TObject* Sender);
    void lbParamsClick(TObject* Sender);
    void lbParamsDblClick(TObject* Sender);
    void reFormulaDragOver(TObject* Sender, TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept);
    void reFormulaDragDrop(TObject* Sender, TObject* Source, Integer X, Integer Y);
    void reFormulaChange(TObject* Sender);

private:
    void BuildOperatorGroup();
    void BuildFormulaGroup();
    void BuildToolBar();
    void BuildParamGroup();
    void BuildHiddenTexts();
    const TFormularParameters& Params() const;
    void InsertAtCaret(const AnsiString& Text);
    void FocusEditor();
    // The keyword block or text a button inserts.
    AnsiString ButtonText(const TSpeedButton& Button) const;
    AnsiString KeywordLine(Integer Index) const;
    void ColourToken(Integer Start, const AnsiString& Token);

    TFormularParameters m_noParameters;
    bool m_highlighting = false;
};

// The dialog while EditFormula shows it; null otherwise.
extern TfrmYRUK27DF* frmYRUK27DF;

// Shows the formula editor for a stored formula with the parameter lines Params ("code TAB name"), modally, in
// edit mode when Editing; answers the stored form it holds when it closes. Without CanModify the formula is only
// shown and checked.
AnsiString EditFormula(TComponent* Owner, const AnsiString& ParamType, const AnsiString& Formula,
                       const TStrings* Params, bool Editing, bool CanModify = true);

// The formula check's view of a form's host link: the counter gateway and the coded message box of TBrokers.
class TBrokersFormulaCheckHost : public IFormulaCheckHost {
public:
    explicit TBrokersFormulaCheckHost(TBrokers* Broker) : m_broker(Broker) {}
    Variant CallCounter(const AnsiString& ServiceName, const Variant& Params) override;
    void ShowMsg(const AnsiString& Kind, const AnsiString& Code, const std::vector<Variant>& Args) override;

private:
    TBrokers* m_broker;
};
