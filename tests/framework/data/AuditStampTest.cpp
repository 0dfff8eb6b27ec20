// The audit stamp of new and edited rows: company, creator, group and dates from the host link and the
// server's date, and the row version FLAG; and saving, which makes pending versions positive first.
#include "DataModuleWorld.h"

#include "framework/data/KnlRadical.h"
#include "platform/com/AutoObject.h"
#include "platform/rtl/DateUtils.h"

namespace {

// An application server that knows only its date, or fails to tell it.
class TDateServer : public TAutoObject {
public:
    AnsiString Today = "20200102";
    bool Fail = false;

    // Raises an exception for any question other than TODAY, and for TODAY too once Fail is set.
    // This is how the tests make the server's date unavailable.
    Variant WhatIs(const Variant& item)
    {
        if (Fail || item.AsString() != "TODAY")
            throw Exception("no date");
        return Today;
    }

protected:
    // Adds WhatIs to the inherited table, so that a call by name through the Variant finds it. The
    // table is static and built on first use.
    const TDispatchTable& DispatchTable() const override
    {
        static const TDispatchTable table =
            TDispatchTableOf<TDateServer>(&TAutoObject::DispatchTable()).Method("WhatIs", &TDateServer::WhatIs);
        return table;
    }
};

class AuditStamp : public DataModuleWorld {
protected:
    void SetUp() override
    {
        DataModuleWorld::SetUp();
        TfrmProbe& form = Form("alice");
        form.Brokers->CompanyID = "C01";
        form.Brokers->UserGroup = "G7";
        m_dm = form.Dm();
        m_dm->Brokers = form.Brokers;
        m_server = new TDateServer;
        // The data module reaches the server through this Variant. m_server is a plain pointer to
        // the same object, kept so that a test can set Fail.
        m_dm->AppServer = Variant(DispatchPtr(m_server));

        m_rows = TClientDataSet::Create(m_dm);
        for (const char* name : {"COMPANY", "CREATOR", "USR_GROUP", "CREATE_DATE", "MODIFIER", "MODI_DATE"})
            m_rows->FieldDefs()->Add(name, ftString, 20);
        m_rows->FieldDefs()->Add("FLAG", ftInteger);
        m_rows->CreateDataSet();
        m_rows->FieldByName("FLAG")->SetReadOnly(true); // the stamp writes past read-only
    }

    TClientDataSet* Rows() const { return m_rows; }
    TdmProbe* Dm() const { return m_dm; }
    TDateServer* Server() const { return m_server; }
    AnsiString Value(const char* name) const { return m_rows->FieldByName(name)->AsString(); }

    // A saved row with the given version, put into edit.
    void EditRowWithFlag(Integer flag)
    {
        m_rows->Append();
        // Read-only is lifted just to plant the version and put back at once, so that the stamp
        // meets a protected field as it does on a new row.
        m_rows->FieldByName("FLAG")->SetReadOnly(false);
        m_rows->FieldByName("FLAG")->SetAsInteger(flag);
        m_rows->FieldByName("FLAG")->SetReadOnly(true);
        // Posting first turns the new row into an existing one, so that the Edit that follows is
        // stamped as a change and not as an insert.
        m_rows->Post();
        m_rows->Edit();
    }

private:
    TdmProbe* m_dm = nullptr;
    TDateServer* m_server = nullptr;
    TClientDataSet* m_rows = nullptr;
};

} // namespace

TEST_F(AuditStamp, NewRowGetsCreatorCompanyGroupServerDateAndVersionMinusOne)
{
    // Today has to be fetched before stamping; the stamp uses the date held by the data module.
    Dm()->RefreshToday();
    Rows()->Append(); // FLAG is Null
    Dm()->SetSystemFields(Rows());
    EXPECT_EQ(Value("COMPANY"), "C01");
    EXPECT_EQ(Value("CREATOR"), "alice");
    EXPECT_EQ(Value("USR_GROUP"), "G7");
    EXPECT_EQ(Value("CREATE_DATE"), "20200102");
    // A Null version counts as 0, the next one is 1, and it is written negative to mark the row as
    // pending.
    EXPECT_EQ(Value("FLAG"), "-1");
    EXPECT_EQ(Value("MODIFIER"), "");
}

TEST_F(AuditStamp, EditWritesModifierServerDateAndTheNextVersionNegated)
{
    Dm()->RefreshToday();
    // The next version is the saved one plus one, negated, so 5 gives -6. After 999 it wraps to 0,
    // which has no negative and so cannot mark the row as pending.
    const std::pair<Integer, const char*> cases[] = {{0, "-1"}, {5, "-6"}, {998, "-999"}, {999, "0"}};
    for (const auto& [saved, stamped] : cases) {
        EditRowWithFlag(saved);
        Dm()->SetSystemFields(Rows());
        EXPECT_EQ(Value("FLAG"), stamped) << saved;
        EXPECT_EQ(Value("MODIFIER"), "alice") << saved;
        EXPECT_EQ(Value("MODI_DATE"), "20200102") << saved;
        // The creator is written for new rows only, so it stays empty on these edited ones.
        EXPECT_EQ(Value("CREATOR"), "") << saved;
        Rows()->Post();
    }
}

TEST_F(AuditStamp, PendingRowIsNotStampedAgain)
{
    // The date is set so that an empty MODI_DATE below can only mean that the row was skipped.
    Dm()->Today = "20200102";
    // A negative version means that the row already carries a stamp not yet saved. Stamping again
    // would count one change twice.
    EditRowWithFlag(-7);
    Dm()->SetSystemFields(Rows());
    EXPECT_EQ(Value("FLAG"), "-7");
    EXPECT_EQ(Value("MODIFIER"), "");
    EXPECT_EQ(Value("MODI_DATE"), "");
}

TEST_F(AuditStamp, VersionAfter999CountsOnFromZero)
{
    // Traces the wrap over two edits: 999 is stamped 0 and stays 0 when normalised, then 0 is
    // stamped -1 and normalised to 1.
    EditRowWithFlag(999);
    Dm()->SetSystemFields(Rows());
    Rows()->Post(); // 0 is not pending: a save keeps it
    NormalizeFlags(Rows(), false);
    EXPECT_EQ(Value("FLAG"), "0");
    Rows()->Edit();
    Dm()->SetSystemFields(Rows());
    Rows()->Post();
    NormalizeFlags(Rows(), false);
    EXPECT_EQ(Value("FLAG"), "1");
}

TEST_F(AuditStamp, WithoutTheServersDateTheLocalDateIsUsed)
{
    // The clock is fixed at noon of 6 May 2021, half a day past the encoded date, and only the day
    // is expected in Today.
    SetClockForTesting(EncodeDate(2021, 5, 6) + 0.5);
    Server()->Fail = true;
    Dm()->RefreshToday();
    EXPECT_EQ(Dm()->Today, "20210506");
    // The second way to have no date is having no server at all. Today is cleared first, or the
    // value left by the failed call would satisfy the check.
    Dm()->AppServer = Variant();
    Dm()->Today.clear();
    Dm()->RefreshToday();
    EXPECT_EQ(Dm()->Today, "20210506");
}

TEST_F(AuditStamp, SystemFieldsAreNamedWithoutRegardToCase)
{
    for (const char* name : {"company", "Creator", "USR_GROUP", "create_date", "MODIFIER", "Modi_Date", "flag"})
        EXPECT_TRUE(TdmRadical::IsSystemField(name)) << name;
    // The whole name has to match; a name that merely begins with FLAG is not a system field.
    EXPECT_FALSE(TdmRadical::IsSystemField("FLAGS"));
    EXPECT_FALSE(TdmRadical::IsSystemField(""));
}

TEST_F(AuditStamp, SystemFieldsAreLabelledAndShownReadOnly)
{
    Dm()->LabelSystemFields(Rows());
    EXPECT_EQ(Rows()->FieldByName("CREATOR")->DisplayLabel(), "录入者");
    EXPECT_EQ(Rows()->FieldByName("FLAG")->DisplayLabel(), "标识");
    // The date fields are given a handler that supplies their display text; only its presence is
    // checked here.
    EXPECT_TRUE(bool(Rows()->FieldByName("CREATE_DATE")->OnGetText));
    Dm()->SetSystemFieldsVisible(Rows(), false);
    EXPECT_FALSE(Rows()->FieldByName("MODIFIER")->Visible());
    // Hiding the fields also lifts their read-only mark, and showing them sets it again, so the
    // two properties change together.
    EXPECT_FALSE(Rows()->FieldByName("MODIFIER")->ReadOnly());
    Dm()->SetSystemFieldsVisible(Rows(), true);
    EXPECT_TRUE(Rows()->FieldByName("MODIFIER")->Visible());
    EXPECT_TRUE(Rows()->FieldByName("MODIFIER")->ReadOnly());
}
