// Default values of user-defined fields computed by the counter service, and the colour row that follows the
// current main record.
#include "SingleWorld.h"

namespace {

class UdfDefaults : public SingleModuleTest {
protected:
    void SetUp() override
    {
        SingleModuleTest::SetUp();
        auto [object, host] = THostDouble::Make();
        m_hostObject = object;
        Host = host;
        // The bare placeholder lets the inserted text through unchanged, so a test can look for
        // the field label in the message.
        Host->Messages["E/000032"] = "%s";
        Brokers().HostObject = m_hostObject;
        Brokers().CompanyID = "KYU";
        Brokers().Database = "KYUDB";
        Brokers().Counter = Host->ComCounter();
        AddSingleField<TStringField>(Main(), dm, "MK001", 6);
        AddSingleField<TFloatField>(Main(), dm, "UDF01")->SetDisplayLabel("自定义一");
        AddSingleField<TFloatField>(Main(), dm, "UDF02")->SetDisplayLabel("自定义二");
        AddSingleField<TStringField>(Main(), dm, "UDF03", 10);
        Main()->CreateDataSet();
        // The record stays in insert state so that the defaults can be written into its fields;
        // TearDown cancels it.
        Main()->Append();
        Main()->FieldByName("MK001")->SetAsString("Y1");
    }
    void TearDown() override
    {
        // The open insert is dropped while the data module still exists, since the base TearDown
        // frees it.
        Main()->Cancel();
        m_hostObject.Clear();
        SingleModuleTest::TearDown();
    }

    TBrokers& Brokers() { return *dm->Brokers; }
    THostDouble* Host = nullptr;

private:
    Variant m_hostObject;
};

// Formulas as the form gives them: each source bound to the field of DataSet of its name, when there is one.
struct TFormulaSpec {
    const char* Formula;
    std::vector<const char*> Sources;
    const char* Target;
};

// Builds the formula list in the given order and returns it with ownership. FindField gives null
// for an unknown name, so such a source stays in the list without a field and keeps its position
// among the parameters.
TUDFFieldsPtr Formulas(TDataSet* DataSet, std::initializer_list<TFormulaSpec> Specs)
{
    TUDFFieldsPtr formulas(TUDFFields::Create());
    for (const TFormulaSpec& spec : Specs) {
        TUDFField* formula = formulas->Add();
        formula->Formula = spec.Formula;
        formula->FieldName = spec.Target;
        for (const char* name : spec.Sources) {
            TUDFRelatedField* source = formula->RelatedFields()->Add();
            source->FieldName = name;
            source->SetField(DataSet->FindField(name));
        }
    }
    return formulas;
}

} // namespace

TEST_F(UdfDefaults, TheCounterAnswerFillsTheTargetField)
{
    // The answer is a row array inside an outer array, and the default is the first value of the
    // first row.
    Host->Counter->Answers["QueryUDFData"] = VarArrayOf({VarArrayOf({Variant("A-Y1")})});
    dm->LoadUDFDefaults(Main(), Formulas(Main(), {{"MK001 + 'A'", {"MK001", "NOSUCH"}, "UDF03"}}));
    EXPECT_EQ(Trim(Main()->FieldByName("UDF03")->AsString()), "A-Y1");
    // Element 4 of the parameters holds the source values in formula order: MK001 gives "Y1" and
    // NOSUCH an empty text.
    const Variant sources = Host->Counter->LastParams.Get({4});
    EXPECT_EQ(VarToStr(sources.Get({0})), "Y1");
    EXPECT_EQ(VarToStr(sources.Get({1})), ""); // bound to no field
    ASSERT_EQ(Host->Counter->Services.size(), 1u);
    EXPECT_EQ(Host->Counter->Services[0], "QueryUDFData");
    EXPECT_TRUE(Script().Shown().empty());
}

TEST_F(UdfDefaults, TwoFailingFormulasShowOneMessageNamingTheFirstField)
{
    // Both targets are number fields, so this text fails to convert for each of them.
    Host->Counter->Answers["QueryUDFData"] = VarArrayOf({VarArrayOf({Variant("not a number")})});
    Script().Answer("OK");
    dm->LoadUDFDefaults(Main(), Formulas(Main(), {{"'x'", {}, "UDF01"}, {"'y'", {}, "UDF02"}}));
    // The first failure does not stop the second formula from being asked, yet just one message
    // appears, with the label of UDF01.
    EXPECT_EQ(Host->Counter->Services.size(), 2u);
    ASSERT_EQ(Script().Shown().size(), 1u);
    EXPECT_NE(Script().Shown()[0].Text.find("自定义栏位(自定义一)"), AnsiString::npos) << Script().Shown()[0].Text;
}

TEST_F(UdfDefaults, EmptyOrMalformedAnswersLeaveTheFieldAlone)
{
    // These are an unassigned value, a null, a plain text and an array whose element is not itself
    // a row. None has the nested form, so the field stays empty and no message is shown.
    for (const Variant& answer : {Variant(), Variant::Null(), Variant("text"), VarArrayOf({Variant("flat")})}) {
        Host->Counter->Answers["QueryUDFData"] = answer;
        dm->LoadUDFDefaults(Main(), Formulas(Main(), {{"'x'", {}, "UDF03"}}));
        EXPECT_EQ(Trim(Main()->FieldByName("UDF03")->AsString()), "");
    }
    EXPECT_TRUE(Script().Shown().empty());
}

namespace {

class ColorSync : public SingleModuleTest {
protected:
    void SetUp() override
    {
        SingleModuleTest::SetUp();
        // Both datasets get the rows A1 and O'K with the same MK002, so MK001 alone tells the rows
        // apart. The casts give the list one common pointer type.
        for (TClientDataSet* cds : {static_cast<TClientDataSet*>(dm->cdsMain), static_cast<TClientDataSet*>(dm->cdsMainColor)}) {
            AddSingleField<TStringField>(cds, dm, "MK001", 6);
            AddSingleField<TStringField>(cds, dm, "MK002", 6);
            cds->CreateDataSet();
            for (const char* key : {"A1", "O'K"}) {
                cds->Append();
                cds->FieldByName("MK001")->SetAsString(key);
                cds->FieldByName("MK002")->SetAsString("2");
                cds->Post();
            }
        }
        dm->SetKeyFields("MK001,MK002");
    }
};

} // namespace

TEST_F(ColorSync, TheColourRowIsFoundWithRawKeyTexts)
{
    Owner().ColorManage = true;
    // The values follow the order of the key fields, and the quote is passed as it is, not doubled
    // as in an SQL condition.
    Owner().Keys = VarArrayOf({Variant("O'K"), Variant("2")});
    dm->SyncColorRecord();
    EXPECT_EQ(Owner().ColorsApplied, 1);
    EXPECT_EQ(Trim(dm->cdsMainColor->FieldByName("MK001")->AsString()), "O'K");
}

TEST_F(ColorSync, WithoutColourManagementNothingIsTouched)
{
    Owner().Keys = VarArrayOf({Variant("O'K"), Variant("2")});
    // The cursor starts on A1 while the keys name O'K, so a lookup made in spite of the switch
    // would show as a moved row.
    dm->cdsMainColor->First();
    dm->SyncColorRecord();
    dm->cdsMain->Next();
    EXPECT_EQ(Owner().ColorsApplied, 0);
    EXPECT_EQ(Trim(dm->cdsMainColor->FieldByName("MK001")->AsString()), "A1");
}
