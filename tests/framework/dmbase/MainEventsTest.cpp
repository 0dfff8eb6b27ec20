// What cdsMain's events do with the owner form: audit stamps of new and edited rows, the required-field check
// before a post, record changes after a scroll; and the user's number display options.
#include "BaseWorld.h"

#include "../OwnerProbe.h"

namespace {

// The form as the data module sees it: its edit state, its required-field answer and the changes it heard of.
class TOwnerProbe : public TOwnerProbeBase, public IBaseDataModuleOwner {
public:
    bool CheckRequired(TDataSet*) override { return Complete; }
    void RecordChanged(TDataSet* DataSet) override
    {
        Changes.push_back(Trim(DataSet->FieldByName("MK001")->AsString()));
    }

    bool Complete = true;
    std::vector<AnsiString> Changes;
};

class MainEvents : public BaseModuleTest {
protected:
    void SetUp() override
    {
        BaseModuleTest::SetUp();
        m_owner.reset(new TOwnerProbe);
        dm = TdmBase::Create(m_owner.get());
        dm->Brokers = &B();
        dm->Today = "20261217";
        TClientDataSet* main = dm->cdsMain;
        AddField<TStringField>(main, dm, "MK001", 2);
        AddField<TStringField>(main, dm, "MK002", 20);
        AddField<TStringField>(main, dm, "COMPANY", 10);
        AddField<TStringField>(main, dm, "CREATOR", 10);
        AddField<TStringField>(main, dm, "MODIFIER", 10);
        AddField<TFloatField>(main, dm, "FLAG");
        main->CreateDataSet();
    }

    void TearDown() override
    {
        m_owner.reset();
        BaseModuleTest::TearDown();
    }

    TOwnerProbe& Owner() { return *m_owner; }
    AnsiString Text(const char* name) const { return dm->cdsMain->FieldByName(name)->AsString(); }

    TdmBase* dm = nullptr;

private:
    std::unique_ptr<TOwnerProbe, TObjectFree> m_owner;
};

} // namespace

TEST_F(MainEvents, NewRowsAreStampedAndPostOnlyWhenTheFormAgrees)
{
    TClientDataSet* main = dm->cdsMain;
    main->Append();
    EXPECT_EQ(Text("FLAG"), "-1");
    EXPECT_EQ(Text("COMPANY"), "KYU");
    EXPECT_FALSE(main->FieldByName("MK002")->IsNull()); // nulls filled with neutral values
    main->FieldByName("MK001")->SetAsString("Y1");

    Owner().Complete = false;
    EXPECT_THROW(main->Post(), EAbort);
    EXPECT_EQ(main->State(), dsInsert);
    Owner().Complete = true;
    main->Post();
    EXPECT_EQ(main->RecordCount(), 1);
}

TEST_F(MainEvents, EditsAreStampedOnlyInTheFormsEditState)
{
    TClientDataSet* main = dm->cdsMain;
    main->Append();
    main->FieldByName("MK001")->SetAsString("Y1");
    main->FieldByName("FLAG")->SetAsFloat(5);
    main->Post();

    main->Edit(); // a change made by code while the form browses
    EXPECT_EQ(Text("FLAG"), "5");
    main->Cancel();
    Owner().State = esEdit;
    main->Edit();
    EXPECT_EQ(Text("FLAG"), "-6");
    EXPECT_EQ(Text("MODIFIER"), "");
    main->Cancel();
}

TEST_F(MainEvents, ScrollingTellsTheForm)
{
    TClientDataSet* main = dm->cdsMain;
    for (const char* code : {"Y1", "Y2"}) {
        main->Append();
        main->FieldByName("MK001")->SetAsString(code);
        main->Post();
    }
    Owner().Changes.clear();
    main->First();
    main->Next();
    ASSERT_GE(Owner().Changes.size(), 2u);
    EXPECT_EQ(Owner().Changes.back(), "Y2");
}

TEST_F(BaseModuleTest, TheUsersNumberOptionsComeFromTheSettingDocument)
{
    Host->Counter->Answers["GetUserDefine"] =
        "<NumberFieldsSetting><QuantityFieldAutoZero>false</QuantityFieldAutoZero>"
        "<QuantityFieldThousand>TRUE</QuantityFieldThousand><MoneyFieldThousand>no</MoneyFieldThousand>"
        "</NumberFieldsSetting>";
    Dm().LoadNumberFieldsSetting();
    EXPECT_FALSE(Dm().QuantityAutoZero);
    EXPECT_TRUE(Dm().QuantityThousand);
    EXPECT_TRUE(Dm().MoneyAutoZero); // absent: on
    EXPECT_FALSE(Dm().MoneyThousand);
    const Variant asked = Host->Counter->LastParams;
    EXPECT_EQ(VarToStr(asked.Get({3})), "NumberFieldsSetting");

    // An unreadable document leaves the options as they are.
    Host->Counter->Answers["GetUserDefine"] = "<broken";
    Dm().LoadNumberFieldsSetting();
    EXPECT_FALSE(Dm().QuantityAutoZero);
    EXPECT_FALSE(Dm().MoneyThousand);
}
