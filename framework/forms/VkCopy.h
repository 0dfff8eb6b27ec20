// TfrmCopy: the two-page wizard of the document copy. The first page asks for the key values of the source
// document (it starts with the current document's), the owner document form reads that document and starts a new
// one; the second page edits the new document's key fields directly, with the owner form's look-ups on F2. The
// wizard keeps what the owner collected from the source: the header values, the lines and their extras.
#pragma once

#include "framework/forms/VKForm.h"
#include "platform/rtl/Variants.h"

#include <array>

class TBitBtn;
class TDataSet;
class TDataSource;
class TDBEdit;
class TEdit;
class TF2Button;
class TGroupBox;
class TLabel;
class TPageControl;
class TPanel;
class TTabSheet;

class TfrmCopy : public TVKForm {
    DECLARE_CLASS(TfrmCopy, TVKForm)
public:
    static constexpr Integer RowCount = 8;

    explicit TfrmCopy(TComponent* owner);

    TPageControl* PageControl1 = nullptr;
    TTabSheet* tbsSource = nullptr;
    TGroupBox* GroupBox1 = nullptr;
    TTabSheet* tbsDest = nullptr;
    TGroupBox* GroupBox2 = nullptr;
    std::array<TLabel*, RowCount> lblSource{};
    std::array<TEdit*, RowCount> edSource{};
    std::array<TLabel*, RowCount> lblDest{};
    std::array<TDBEdit*, RowCount> edDest{};
    std::array<TF2Button*, RowCount> btnDest{};
    TPanel* Panel1 = nullptr;
    TBitBtn* BBOK = nullptr;
    TBitBtn* BBCancel = nullptr;
    TBitBtn* BBPrior = nullptr;

    // What the owner collected from the source document (see TfrmDouble::FetchCopySource).
    Variant HeaderValues;
    Variant BodyRows;
    Variant BodyExtras;

    // Shows one row per key field of KeyFields (comma list), the destination edits bound to DataSource; the
    // source edits start with DataSet's current key texts. A field DataSet lacks stops the filling with an
    // error box.
    void FillPages(TDataSet* DataSet, TDataSource* DataSource, const AnsiString& KeyFields);
    // The look-up keys go to the owner form, so the key fields have the document form's look-ups.
    void F2Key(Word& Key, TWinControl* Control) override;

    void FormCreate(TObject* Sender);
    void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void FormKeyPress(TObject* Sender, char& Key);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void BBOKClick(TObject* Sender);

private:
    void BuildPage(TTabSheet*& Page, TGroupBox*& Box, const char* PageName, const char* BoxName,
                   const char* Caption);
    void BuildRows();
    void BuildButtons();
    // The error box through the converter: the destination label of row Index and " 不可空白 !".
    void ShowBlankError(Integer Index);
    void ShowError(const AnsiString& Text);
    // The source key texts of the visible rows, converted from the interface, followed by one Unassigned;
    // Empty when a row is blank (after its error box).
    Variant CollectSourceKeys();
};

// Runs the wizard for the document form Owner over DataSet/DataSource and its header keys KeyFields; on OK the
// three results go to Header, Rows and Extras and the answer is true. The wizard is freed in every case.
bool ShowCopyDialog(TComponent* Owner, TDataSet* DataSet, TDataSource* DataSource, const AnsiString& KeyFields,
                    Variant& Header, Variant& Rows, Variant& Extras);
