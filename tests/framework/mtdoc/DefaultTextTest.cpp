// Default texts of new records and the items of user-defined combo boxes, on a form with the grid library's
// data-aware combo boxes.
#include "framework/host/MT_Doc.h"

#include "platform/data/DBClient.h"
#include "platform/dbctrls/wwdbcomb.h"
#include "platform/ui/Forms.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The document code gets this control as a plain object, so the dataset behind it can be reached
// only through the DataSource property published further down; columns and painting play no part.
class TGridOfBody : public TCustomControl {
    DECLARE_CLASS(TGridOfBody, TCustomControl)
public:
    explicit TGridOfBody(TComponent* owner) : TCustomControl(owner) {}
    TDataSource* DataSource = nullptr;
};

// A head dataset with two user-defined fields shown in combo boxes, and a body grid.
class TfrmDefaults : public TForm {
    DECLARE_CLASS(TfrmDefaults, TForm)
public:
    // Order matters here: MakeCombo binds to dsMain, so the head dataset and its data source must
    // exist before the first combo box is made, or the combo would be bound to a null source.
    explicit TfrmDefaults(TComponent* owner) : TForm(owner)
    {
        SetName("frmDefaults");
        cdsMain = MakeDataSet("cdsMain", {"MK001", "UDF01", "UDF02"});
        dsMain = new TDataSource(this);
        dsMain->SetDataSet(cdsMain);
        // A left edge of 80 makes this combo count as placed on the form, so it is the one
        // expected to deliver a default.
        cboUDF01 = MakeCombo("cboUDF01", "UDF01", 80);
        cboUDF02 = MakeCombo("cboUDF02", "UDF02", 0); // not placed: no default
        cdsBody1 = MakeDataSet("cdsBody1", {"ML002", "UDF51", "UDF52"});
        dsBody1 = new TDataSource(this);
        dsBody1->SetDataSet(cdsBody1);
        gdBody1 = TGridOfBody::Create(this);
        gdBody1->SetName("gdBody1");
        gdBody1->DataSource = dsBody1;
    }

    TClientDataSet* MakeDataSet(const char* name, std::initializer_list<const char*> fields)
    {
        auto* cds = new TClientDataSet(this);
        cds->SetName(name);
        // The fields are attached before CreateDataSet opens the dataset, because its columns come
        // from them. The form owns both dataset and fields and frees them with itself.
        for (const char* fieldName : fields) {
            auto* field = new TStringField(this);
            field->SetFieldName(fieldName);
            field->SetSize(20);
            field->SetDataSet(cds);
        }
        cds->CreateDataSet();
        return cds;
    }

    TwwDBComboBox* MakeCombo(const char* name, const char* field, Integer left)
    {
        TwwDBComboBox* combo = TwwDBComboBox::Create(this);
        combo->SetName(name);
        combo->SetParent(this);
        combo->SetLeft(left);
        combo->SetDataSource(dsMain);
        combo->SetDataField(field);
        return combo;
    }

    TClientDataSet* cdsMain = nullptr;
    TDataSource* dsMain = nullptr;
    TwwDBComboBox* cboUDF01 = nullptr;
    TwwDBComboBox* cboUDF02 = nullptr;
    TClientDataSet* cdsBody1 = nullptr;
    TDataSource* dsBody1 = nullptr;
    TGridOfBody* gdBody1 = nullptr;
};

} // namespace

PUBLISHED(TGridOfBody, TCustomControl)
{
    // Publishing the pointer makes it readable by name at run time, which a plain C++ member is
    // not.
    property("DataSource", &TGridOfBody::DataSource);
}

PUBLISHED(TfrmDefaults, TForm)
{
}

namespace {

using DocPtr = std::unique_ptr<TMT_Doc, TObjectFree>;

class DefaultTexts : public ::testing::Test {
protected:
    // Created without an owner, so the smart pointer must free it. Each test gets a new form, and
    // a read-only or hidden setting cannot leak into the next one.
    std::unique_ptr<TfrmDefaults, TObjectFree> form{TfrmDefaults::Create(nullptr)};
};

TEST_F(DefaultTexts, PlacedVisibleComboBoxesWriteTheirDefaultIntoTheNewRecordEvenWhenReadOnly)
{
    // The two entries spell the tag differently. A1 comes from the upper-case DEFAULTTEXT, so the
    // lookup has to accept that spelling as well as DefaultText.
    DocPtr doc(TMT_Doc::CreateFromXML(
        "<MT_User><Components>"
        "<Component ID=\"cboUDF01\"><DEFAULTTEXT>A1</DEFAULTTEXT></Component>"
        "<Component ID=\"cboUDF02\"><DefaultText>B2</DefaultText></Component>"
        "</Components></MT_User>"));
    // A read-only field normally refuses an assignment. A1 must arrive all the same, and the field
    // must still be read-only after the call.
    form->cdsMain->FieldByName("UDF01")->SetReadOnly(true);
    form->cdsMain->Append();
    doc->ApplyDefaultTexts(form.get());
    EXPECT_EQ(form->cdsMain->FieldByName("UDF01")->AsString(), "A1");
    EXPECT_TRUE(form->cdsMain->FieldByName("UDF01")->ReadOnly());
    EXPECT_EQ(form->cdsMain->FieldByName("UDF02")->AsString(), ""); // left 0: not placed

    // Cancel discards the record that already holds A1. The next Append starts blank, so the empty
    // value below shows that the hidden combo box wrote nothing, not that an old value was
    // overwritten.
    form->cdsMain->Cancel();
    form->cboUDF01->SetVisible(false);
    form->cdsMain->Append();
    doc->ApplyDefaultTexts(form.get());
    EXPECT_EQ(form->cdsMain->FieldByName("UDF01")->AsString(), "");
}

TEST_F(DefaultTexts, UserDefinedComboBoxesTakeTheirItems)
{
    DocPtr doc(TMT_Doc::CreateFromXML(
        "<MT_User><Components><Component ID=\"cboUDF01\"><Items>A&#13;&#10;B</Items></Component>"
        "</Components></MT_User>"));
    // The character references give the parser a carriage return and a line feed that survive XML
    // line-end normalisation. Each becomes a tab, so the text stays one item, "A\t\tB", instead of
    // splitting into "A" and "B".
    doc->ApplyToForm(form.get());
    EXPECT_EQ(form->cboUDF01->Items()->Count(), 1);
    EXPECT_EQ(form->cboUDF01->Items()->Strings(0), "A\t\tB");
}

TEST_F(DefaultTexts, GridDefaultsFillUserDefinedComboFieldsOfTheNewLine)
{
    DocPtr doc(TMT_Doc::CreateFromXML(
        "<MT_User><Components/><gdBody1>"
        "<Field ID=\"UDF51\"><ControlType>Combo</ControlType><DefaultText>X</DefaultText></Field>"
        "<Field ID=\"UDF52\"><ControlType>Edit</ControlType><DefaultText>Y</DefaultText></Field>"
        "<Field ID=\"ML002\"><ControlType>Combo</ControlType><DefaultText>Z</DefaultText></Field>"
        "</gdBody1></MT_User>"));
    // The new line must be open before the defaults are written into it. Only UDF51 meets both
    // conditions: UDF52 is user-defined but an Edit, and ML002 is a Combo but not a user-defined
    // field.
    form->cdsBody1->Append();
    doc->ApplyGridDefaultTexts(form->gdBody1);
    EXPECT_EQ(form->cdsBody1->FieldByName("UDF51")->AsString(), "X");
    EXPECT_EQ(form->cdsBody1->FieldByName("UDF52")->AsString(), "");
    EXPECT_EQ(form->cdsBody1->FieldByName("ML002")->AsString(), "");
}

} // namespace
