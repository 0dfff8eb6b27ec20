// Key conditions written for the server's SQL and the existence check of typed keys.
#include "DataModuleWorld.h"

#include "platform/rtl/DateUtils.h"

namespace {

// Covers what the data module does with key fields: BuildKeyCondition turns a row's values into
// SQL comparisons joined by "and", and CheckNotExists asks the host's validator whether a typed
// key is already there. The first fixture reads from a posted row with values of several field
// types. The second keeps its row unposted, since a posted one is not checked, and uses a host
// double whose Records say what exists and whose AskedValues show what was asked.
class KeyCondition : public DataModuleWorld {
protected:
    void SetUp() override
    {
        DataModuleWorld::SetUp();
        m_dm = Form().Dm();
        m_rows = TClientDataSet::Create(m_dm);
        m_rows->FieldDefs()->Add("X", ftString, 20);
        m_rows->FieldDefs()->Add("Y", ftInteger);
        m_rows->FieldDefs()->Add("AMOUNT", ftFloat);
        m_rows->FieldDefs()->Add("PRICE", ftCurrency);
        m_rows->FieldDefs()->Add("DAY", ftDate);
        m_rows->FieldDefs()->Add("AT", ftDateTime);
        m_rows->FieldDefs()->Add("NOTE", ftString, 20);
        m_rows->CreateDataSet();
        m_rows->Append();
        // The apostrophe, the negative fraction and the 6 milliseconds below are each there for a
        // literal that is easy to get wrong; NOTE stays unset, so it is null.
        m_rows->FieldByName("X")->SetAsString("O'K");
        m_rows->FieldByName("Y")->SetAsInteger(5);
        m_rows->FieldByName("AMOUNT")->SetAsFloat(1234.5);
        m_rows->FieldByName("PRICE")->SetAsFloat(-0.25);
        m_rows->FieldByName("DAY")->SetAsDateTime(EncodeDate(2021, 7, 5));
        m_rows->FieldByName("AT")->SetAsDateTime(EncodeDate(2021, 7, 5) + EncodeTime(13, 4, 5, 6));
        m_rows->Post();
    }

    AnsiString Condition(const AnsiString& fields, const AnsiString& qualified = "", const AnsiString& table = "")
    {
        // BuildKeyCondition appends to what it is given, so the start has to be empty.
        AnsiString condition;
        m_dm->BuildKeyCondition(m_rows, fields, qualified, table, condition);
        return condition;
    }

    TdmProbe* m_dm = nullptr;
    TClientDataSet* m_rows = nullptr;
};

} // namespace

TEST_F(KeyCondition, TextsAreQuotedAndNumbersAreNot)
{
    // The prefix is kept in the condition but dropped to find the field: A.X reads X. The
    // apostrophe is doubled, as SQL wants it within quotes.
    EXPECT_EQ(Condition("A.X,B.Y"), "A.X='O''K' and B.Y=5");
}

TEST_F(KeyCondition, ValuesAreSqlLiteralsWhateverTheUsersFormats)
{
    // A decimal comma in the user's settings must not split a number.
    const TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ThousandSeparator = '.';
    FormatSettings().ShortDateFormat = "d/m/yyyy";
    const AnsiString condition = Condition("AMOUNT,PRICE,DAY,AT", "", "T");
    // The settings outlive this test, so they go back before the comparison.
    FormatSettings() = saved;
    EXPECT_EQ(condition, "T.AMOUNT=1234.5 and T.PRICE=-0.25 and T.DAY='2021-07-05 00:00:00.000' and "
                         "T.AT='2021-07-05 13:04:05.006'");
}

TEST_F(KeyCondition, NamesAreQualifiedByTheirItemOrTheDefaultTable)
{
    // The two lists pair up by position: Y is written as B.Y2 with the value of Y, and the empty
    // second item leaves X to the default table T.
    EXPECT_EQ(Condition("Y,X", "B.Y2,", "T"), "B.Y2=5 and T.X='O''K'");
    EXPECT_EQ(Condition("Y"), "Y=5");
    // A field the dataset lacks is skipped together with its qualified name.
    EXPECT_EQ(Condition("MISSING,Y", "A.M,B.Y"), "B.Y=5");
    AnsiString condition = "K=1";
    m_dm->BuildKeyCondition(m_rows, "Y", "", "", condition);
    EXPECT_EQ(condition, "K=1 and Y=5");
}

TEST_F(KeyCondition, NullValueIsComparedAsNull)
{
    // In SQL a comparison with = NULL is not true for any row, so null needs its own form.
    EXPECT_EQ(Condition("NOTE", "", "T"), "T.NOTE IS NULL");
}

// ---- CheckNotExists ----

namespace {

class ExistenceCheck : public DataModuleWorld {
protected:
    void SetUp() override
    {
        DataModuleWorld::SetUp();
        auto [hostObject, host] = THostDouble::Make();
        m_host = host;
        host->Messages["E/000002"] = "%s exists";
        host->Messages["W/000005"] = "%s exists, go on?";
        TfrmProbe& form = Form();
        form.Brokers->HostObject = hostObject;
        form.Brokers->Validator = Variant(DispatchPtr(host->Validator));
        m_dm = form.Dm();
        m_dm->Brokers = form.Brokers;
        m_rows = TClientDataSet::Create(m_dm);
        m_rows->FieldDefs()->Add("MK001", ftString, 10);
        m_rows->FieldDefs()->Add("MK002", ftString, 10);
        m_rows->CreateDataSet();
        m_rows->FieldByName("MK001")->SetDisplayLabel("Level");
        // Without a Post the row stays new, the state in which CheckNotExists asks the validator.
        m_rows->Append();
        m_rows->FieldByName("MK001")->SetAsString("Y1");
        m_rows->FieldByName("MK002")->SetAsString("R");
    }

    bool Check(const AnsiString& mode, const AnsiString& fields = "")
    {
        return m_dm->CheckNotExists(m_rows->FieldByName("MK001"), "YRUMK", "01", fields, mode);
    }
    void Exists() { m_host->Validator->Records["YRUMK/01"] = VarArrayOf({"Y1"}); }

    THostDouble* m_host = nullptr;
    TdmProbe* m_dm = nullptr;
    TClientDataSet* m_rows = nullptr;
};

} // namespace

TEST_F(ExistenceCheck, NewKeyPassesAndSendsTheListedValuesWithAnEmptyLast)
{
    // Two listed fields give three values, 0 to 2: the validator gets an extra empty one at the
    // end.
    EXPECT_TRUE(Check("E", "MK001,MK002"));
    ASSERT_EQ(m_host->Validator->AskedValues.size(), 1u);
    const Variant& values = m_host->Validator->AskedValues[0];
    ASSERT_EQ(VarArrayHighBound(values, 1), 2);
    EXPECT_EQ(values.Get({0}).AsString(), "Y1");
    EXPECT_EQ(values.Get({1}).AsString(), "R");
    EXPECT_EQ(values.Get({2}).AsString(), "");
    EXPECT_TRUE(Script().Shown().empty());
}

TEST_F(ExistenceCheck, BrowsingOrEmptyKeyIsNotChecked)
{
    // The record exists, so a true result can only mean that the validator was not asked.
    Exists();
    m_rows->FieldByName("MK001")->SetAsString("");
    EXPECT_TRUE(Check("E"));
    m_rows->FieldByName("MK001")->SetAsString("Y1");
    m_rows->Post();
    EXPECT_TRUE(Check("E"));
    EXPECT_TRUE(m_host->Validator->AskedValues.empty());
}

TEST_F(ExistenceCheck, ModeEShowsTheErrorAndAborts)
{
    Exists();
    EXPECT_THROW(Check("E"), EAbort);
    ASSERT_EQ(Script().Shown().size(), 1u);
    EXPECT_NE(Script().LastText().find("Level exists"), AnsiString::npos);
}

TEST_F(ExistenceCheck, ModeWLetsTheInputStandWhenAnsweredOk)
{
    Exists();
    // OK returns false: the key exists but the input stands. Cancel raises EAbort, which ends the
    // input.
    Script().Answer(mrOk);
    EXPECT_FALSE(Check("W"));
    Script().Answer(mrCancel);
    EXPECT_THROW(Check("W"), EAbort);
    EXPECT_EQ(Script().Shown().size(), 2u);
}

TEST_F(ExistenceCheck, OtherModesAnswerFalseSilently)
{
    Exists();
    EXPECT_FALSE(Check("N"));
    EXPECT_TRUE(Script().Shown().empty());
}
