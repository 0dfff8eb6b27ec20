/*
 * Checks what new records get from formulas without sources, and what remains when a formula fails
 * or is refused. Formulas are stored before Start; those without sources run on Add, the others
 * when a source field is set. A failure leaves its target as it was, does not hold back the other
 * formulas, and shows one message per change. The last test skips the form's fields and calls the
 * QueryUDFData service directly.
 */
#include "UDFWorld.h"

// The defaults set off dependent formulas too: UDF01 becomes "新批", and that change gives UDF02
// "新批-1". UDF51 counts 2 because the new record is not yet in the table.
TEST_F(UDFForm, ANewRecordTakesTheFormulasWithoutSources)
{
    AddFormula({"UDF01", "", "'新批'"});
    AddFormula({"UDF51", "", "(SELECT COUNT(*) FROM $$YRUMK)"});
    AddFormula({"UDF02", "YRUMK.UDF01]", "? || '-1'"}); // has a source: follows it, is no default itself
    AddFormula({"UDF53", "", "'not a number'", "Z01", "N"}); // switched off
    Start();
    ASSERT_TRUE(Form().Add(true));
    EXPECT_EQ(Field("UDF01")->AsString(), "新批");
    EXPECT_EQ(Field("UDF51")->AsFloat(), 2.0);
    EXPECT_EQ(Field("UDF02")->AsString(), "新批-1");
    EXPECT_EQ(Field("UDF53")->AsString(), "0"); // the new record's zero
    EXPECT_TRUE(Shown().empty());
}

TEST_F(UDFForm, ABadFormulaLeavesTheColumnAsItWasWithTheServersReason)
{
    AddFormula({"UDF52", "YRUMK.UDF51]", "? * 2"});
    // Incomplete on purpose, so the query fails, while UDF52 with the same source still gets 4 * 2
    // = 8.
    AddFormula({"UDF53", "YRUMK.UDF51]", "? *"});
    Start();
    EditLevel("Y1");
    // A value other than zero or null, so that clearing the column on failure would be noticed.
    Field("UDF53")->SetAsFloat(11);
    Field("UDF51")->SetAsFloat(4);
    EXPECT_EQ(Field("UDF53")->AsFloat(), 11.0);
    EXPECT_EQ(Field("UDF52")->AsFloat(), 8.0);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_NE(Shown()[0].find("自定义栏位(自定义项6)公式计算失败"), AnsiString::npos) << Shown()[0];
    EXPECT_NE(Shown()[0].find("QueryUDFData"), AnsiString::npos) << Shown()[0];
}

TEST_F(UDFForm, AFormulaThatWouldChangeDataIsRefused)
{
    struct RefusedCase {
        const char* Formula;
    };
    // The third case begins with a plain SELECT, so judging a formula by its first word would not
    // be enough.
    const RefusedCase cases[] = {{"DELETE FROM $$YRUMK"},
                                 {"1; DELETE FROM $$YRUMK"},
                                 {"SELECT 1; UPDATE $$YRUMK SET MK002 = 'x'"}};
    for (const RefusedCase& c : cases)
        AddFormula({"UDF02", "YRUMK.UDF01]", c.Formula});
    Start();
    EditLevel("Y1");
    Field("UDF02")->SetAsString("kept");
    Field("UDF01")->SetAsString("go");
    EXPECT_EQ(Field("UDF02")->AsString(), "kept");
    EXPECT_EQ(Shown().size(), 1u) << "one message for one change";
    EXPECT_EQ(Company().QueryValue("SELECT COUNT(*) FROM YRUMK").AsInt64(), 2);
    EXPECT_EQ(Stored("Y1", "MK002"), "化学及一般药");
}

// The text is bound to the placeholder, so its quote and semicolons stay data and come back
// unchanged.
TEST_F(UDFForm, RecordValuesReachTheFormulaOnlyAsValues)
{
    AddFormula({"UDF02", "YRUMK.UDF01]", "? || ''"});
    Start();
    EditLevel("Y1");
    const char* hostile = "x'); DROP TABLE YRUMK; --";
    Field("UDF01")->SetAsString(hostile);
    EXPECT_EQ(Field("UDF02")->AsString(), hostile);
    EXPECT_EQ(Company().QueryValue("SELECT COUNT(*) FROM YRUMK").AsInt64(), 2);
}

TEST_F(UDFForm, TwoFailingFormulasOfOneChangeShowOneMessageNamingTheFirst)
{
    AddLabel("UDF52", "容差", "Tolerance");
    // These formulas compute without error but give text for numeric columns, so it is the
    // assignment that fails. UDF03 comes after both and must still be written.
    AddFormula({"UDF52", "YRUMK.UDF01]", "'no number'"});
    AddFormula({"UDF53", "YRUMK.UDF01]", "'nor this'"});
    AddFormula({"UDF03", "YRUMK.UDF01]", "'still written'"});
    Start();
    EditLevel("Y1");
    Field("UDF01")->SetAsString("a");
    EXPECT_EQ(Field("UDF03")->AsString(), "still written");
    EXPECT_TRUE(Field("UDF52")->IsNull());
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_NE(Shown()[0].find("自定义栏位(容差)赋值错误，可能是类型不匹配！！"), AnsiString::npos) << Shown()[0];
    // The next change reports again.
    Field("UDF01")->SetAsString("b");
    // Shown() keeps earlier messages: one from each change makes two.
    EXPECT_EQ(Shown().size(), 2u);
}

TEST_F(UDFForm, AFailingDefaultLeavesTheNewRecordUsableWithOneMessage)
{
    // Two kinds of failure in one Add: this one fails in the query, the next on assignment. Only
    // the first is reported.
    AddFormula({"UDF51", "", "SELECT NOSUCH FROM $$YRUMK"});
    AddFormula({"UDF52", "", "'no number'"});
    AddFormula({"UDF01", "", "'written'"});
    Start();
    ASSERT_TRUE(Form().Add(true));
    EXPECT_EQ(Main()->State(), dsInsert);
    EXPECT_EQ(Field("UDF51")->AsString(), "0"); // as every new record starts
    EXPECT_EQ(Field("UDF52")->AsString(), "0");
    EXPECT_EQ(Field("UDF01")->AsString(), "written");
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_NE(Shown()[0].find("公式计算失败"), AnsiString::npos) << Shown()[0];
}

TEST_F(UDFForm, TheServiceRefusesAFormulaReadingMoreValuesThanItIsGiven)
{
    Start();
    const auto ask = [this](const char* Formula, const Variant& Values) {
        return Form().Brokers->CallCounter("QueryUDFData",
                                           VarArrayOf({Formula, "", DemoDatabase, "N", Values}));
    };
    EXPECT_THROW(ask("? + ?", VarArrayOf({"1"})), Exception);
    EXPECT_THROW(ask("", VarArrayOf({})), Exception);
    // Numbered placeholders pick values by position, from 1: ?2 is "b" and ?1 is "a", giving "ba".
    // The result is read as the first cell of the first row.
    const Variant answer = ask("?2 || ?1", VarArrayOf({"a", "b"}));
    EXPECT_EQ(VarToStr(answer.Get({0}).Get({0})), "ba");
}
