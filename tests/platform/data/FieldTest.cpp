// Fields: validation, change events, sizes in bytes, texts and formats, conversions.
#include "DataTestKit.h"

#include <gtest/gtest.h>

using namespace datatest;

namespace {

class Fields : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = MakeOwner();
        cds = new TClientDataSet(owner.get());
        cds->SetName("cdsMain");
        code = AddField<TStringField>(cds, owner.get(), "CODE", 5);
        amount = AddField<TFloatField>(cds, owner.get(), "AMOUNT");
        count = AddField<TIntegerField>(cds, owner.get(), "QTY");
        flag = AddField<TBooleanField>(cds, owner.get(), "OK");
        when = AddField<TDateTimeField>(cds, owner.get(), "WHEN");
        cds->CreateDataSet();
        cds->Append();
    }

    OwnerPtr owner;
    TClientDataSet* cds = nullptr;
    TStringField* code = nullptr;
    TFloatField* amount = nullptr;
    TIntegerField* count = nullptr;
    TBooleanField* flag = nullptr;
    TDateTimeField* when = nullptr;
};

TEST_F(Fields, StringOfSizeFiveKeepsTheFirstFiveBytes)
{
    code->SetAsString("ABCDEFGH");
    EXPECT_EQ(code->AsString(), "ABCDE");
    // Sizes count bytes of the ANSI code page: a double-byte character cut at the size loses its second byte.
    code->SetAsString("AB中文");
    EXPECT_EQ(code->AsString(), AnsiString("AB中文").substr(0, 5));
    EXPECT_EQ(code->AsString().size(), 5u);
}

TEST_F(Fields, OnValidateReadsTheProposedValueAndARefusalKeepsTheOld)
{
    amount->SetAsFloat(5);
    std::vector<double> seen;
    amount->OnValidate = [&](TField* field) {
        seen.push_back(field->AsFloat());
        if (field->AsFloat() <= 0)
            throw EDatabaseError("must be above 0");
    };
    EXPECT_THROW(amount->SetAsFloat(-1), EDatabaseError);
    EXPECT_DOUBLE_EQ(amount->AsFloat(), 5);
    amount->SetAsFloat(8);
    EXPECT_DOUBLE_EQ(amount->AsFloat(), 8);
    EXPECT_EQ(seen, (std::vector<double>{-1, 8}));
}

TEST_F(Fields, DuringValidationOnlyTheValidatedFieldShowsItsNewValue)
{
    count->SetAsInteger(1);
    amount->SetAsFloat(1);
    double amountSeen = -1;
    count->OnValidate = [&](TField*) { amountSeen = amount->AsFloat() + count->AsInteger(); };
    count->SetAsInteger(10);
    EXPECT_DOUBLE_EQ(amountSeen, 11);
}

TEST_F(Fields, OnChangeFiresOnEveryWriteAlsoOfTheSameValue)
{
    int changes = 0;
    code->OnChange = [&](TField*) { ++changes; };
    code->SetAsString("A");
    code->SetAsString("A");
    code->Clear();
    EXPECT_EQ(changes, 3);
}

TEST_F(Fields, AbortInOnValidateIsSilentAndKeepsTheValue)
{
    code->SetAsString("OLD");
    code->OnValidate = [](TField*) { Abort(); };
    EXPECT_THROW(code->SetAsString("NEW"), EAbort);
    EXPECT_EQ(code->AsString(), "OLD");
}

TEST_F(Fields, WritesOutsideEditOrInsertAreRefused)
{
    code->SetAsString("A");
    cds->Post();
    EXPECT_THROW(code->SetAsString("B"), EDatabaseError);
    code->SetReadOnly(true);
    cds->Edit();
    EXPECT_THROW(code->SetAsString("B"), EDatabaseError);
}

TEST_F(Fields, RequiredFieldsRefuseAnEmptyPost)
{
    code->SetRequired(true);
    try {
        cds->Post();
        FAIL() << "posted without a required value";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'CODE' must have a value");
    }
    code->SetAsString("X");
    cds->Post();
    EXPECT_EQ(cds->RecordCount(), 1);
}

TEST_F(Fields, DisplayLabelDefaultsToTheFieldName)
{
    EXPECT_EQ(code->DisplayLabel(), "CODE");
    code->SetDisplayLabel("检验水平");
    EXPECT_EQ(code->DisplayLabel(), "检验水平");
    EXPECT_EQ(code->DisplayName(), "检验水平");
    EXPECT_EQ(code->DisplayWidth(), 5);
    code->SetDisplayWidth(16);
    EXPECT_EQ(code->DisplayWidth(), 16);
}

TEST_F(Fields, IndexMovesTheFieldInTheList)
{
    EXPECT_EQ(flag->Index(), 3);
    flag->SetIndex(0);
    EXPECT_EQ(cds->Fields()->Fields(0), flag);
    EXPECT_EQ(code->Index(), 1);
}

struct FormatCase {
    const char* display;
    const char* edit;
    double value;
    const char* displayText;
    const char* editText;
};

TEST_F(Fields, NumericFieldsFormatDisplayAndEditTexts)
{
    const FormatCase cases[] = {
        {"", "", 1234.5, "1234.5", "1234.5"},
        {"#,##0.00", "", 1234.5, "1,234.50", "1,234.50"},
        {"#,##0.00", "0.0", 1234.5, "1,234.50", "1234.5"},
        {"0.#;(0.#)", "", -2.5, "(2.5)", "(2.5)"},
    };
    for (const auto& c : cases) {
        amount->SetDisplayFormat(c.display);
        amount->SetEditFormat(c.edit);
        amount->SetAsFloat(c.value);
        EXPECT_EQ(amount->DisplayText(), c.displayText) << c.display;
        EXPECT_EQ(amount->Text(), c.editText) << c.display;
    }
    count->SetDisplayFormat("#,##0");
    count->SetAsInteger(1234567);
    EXPECT_EQ(count->DisplayText(), "1,234,567");
    EXPECT_EQ(count->AsString(), "1234567");
}

TEST_F(Fields, NullFieldsShowNothingAndNumericTextClearsThem)
{
    EXPECT_TRUE(amount->IsNull());
    EXPECT_EQ(amount->DisplayText(), "");
    EXPECT_TRUE(amount->Value().IsNull());
    amount->SetText("12.5");
    EXPECT_DOUBLE_EQ(amount->AsFloat(), 12.5);
    amount->SetText("");
    EXPECT_TRUE(amount->IsNull());
    EXPECT_THROW(count->SetText("abc"), EDatabaseError);
    EXPECT_TRUE(count->IsNull());
}

TEST_F(Fields, OnGetTextAndOnSetTextReplaceTheTextForms)
{
    code->OnGetText = [](TField* field, AnsiString& text, bool display) {
        text = (display ? "D:" : "E:") + field->AsString();
    };
    code->OnSetText = [](TField* field, const AnsiString& text) { field->SetAsString(LowerCase(text)); };
    code->SetText("ABC");
    EXPECT_EQ(code->AsString(), "abc");
    EXPECT_EQ(code->Text(), "E:abc");
    EXPECT_EQ(code->DisplayText(), "D:abc");
}

TEST_F(Fields, BooleanFieldsUseTheirDisplayValues)
{
    flag->SetDisplayValues("Y;N");
    flag->SetAsString("y");
    EXPECT_TRUE(flag->AsBoolean());
    EXPECT_EQ(flag->AsString(), "Y");
    flag->SetAsBoolean(false);
    EXPECT_EQ(flag->DisplayText(), "N");
    EXPECT_THROW(flag->SetAsString("maybe"), EDatabaseError);
}

TEST_F(Fields, ConversionsFollowTheFieldType)
{
    code->SetAsString("42");
    EXPECT_EQ(code->AsInteger(), 42);
    EXPECT_DOUBLE_EQ(code->AsFloat(), 42);
    code->SetAsString("x");
    EXPECT_THROW(code->AsInteger(), EConvertError);
    count->SetAsFloat(2.6);
    EXPECT_EQ(count->AsInteger(), 3);
    count->SetValue(Variant(7));
    EXPECT_EQ(count->Value().AsInteger(), 7);
    EXPECT_EQ(count->AsString(), "7");
    amount->SetValue(Variant("3.25"));
    EXPECT_DOUBLE_EQ(amount->AsFloat(), 3.25);
    amount->SetValue(Null());
    EXPECT_TRUE(amount->IsNull());
    when->SetAsDateTime(45000.5);
    EXPECT_DOUBLE_EQ(when->AsDateTime(), 45000.5);
    EXPECT_EQ(when->Value().Type(), varDate);
}

TEST_F(Fields, IntegerRangesAreChecked)
{
    auto* small = new TSmallintField(owner.get());
    small->SetFieldName("S");
    cds->Cancel();
    cds->Close();
    small->SetDataSet(cds);
    cds->FieldDefs()->Clear();
    cds->CreateDataSet();
    cds->Append();
    EXPECT_THROW(small->SetAsInteger(40000), EDatabaseError);
    small->SetAsInteger(-32768);
    EXPECT_EQ(small->AsInteger(), -32768);
}

TEST_F(Fields, EditMasksCheckTexts)
{
    struct MaskCase {
        const char* mask;
        const char* text;
        bool valid;
    };
    const MaskCase cases[] = {
        {"99:99;1; ", "09:05", true},  {"99:99;1; ", "  :  ", true}, {"99:99;1; ", "0905", false},
        {"99:99;0; ", "0905", true},   {"0000;1;_", "12a4", false},  {"0000;1;_", "1234", true},
        {"###.##%;1; ", "12 .50%", true}, {"LL-00;1;_", "AB-12", true}, {"LL-00;1;_", "A1-12", false},
    };
    for (const auto& c : cases) {
        code->SetEditMask(c.mask);
        EXPECT_EQ(code->IsValidEditText(c.text), c.valid) << c.mask << " " << c.text;
    }
}

TEST_F(Fields, OldValueIsTheValueBeforeTheEdit)
{
    code->SetAsString("A");
    cds->Post();
    cds->MergeChangeLog();
    cds->Edit();
    code->SetAsString("B");
    cds->Post();
    EXPECT_EQ(code->AsString(), "B");
    EXPECT_EQ(code->OldValue().AsString(), "A");
    cds->Append();
    EXPECT_TRUE(code->OldValue().IsNull());
}

TEST_F(Fields, FieldByNameAndFindField)
{
    EXPECT_EQ(cds->FieldByName("code"), code);
    EXPECT_EQ(cds->FindField("missing"), nullptr);
    try {
        cds->FieldByName("missing");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "cdsMain: Field 'missing' not found");
    }
    EXPECT_EQ(cds->FieldCount(), 5);
    EXPECT_EQ(code->FieldNo(), 1);
}

} // namespace
