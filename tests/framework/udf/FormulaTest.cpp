/*
 * Follows a formula from its stored line to the written column: which lines are hooked, how their
 * sources bind to fields, and when a change recomputes the target. Source values fill the
 * placeholders in the order the sources are listed. A written target counts as a change itself, so
 * formulas can feed one another. The last test takes the other way in, ApplyUDFFormulas, where the
 * caller passes the values instead of a field change supplying them.
 */
#include "UDFWorld.h"

TEST_F(UDFForm, AFormulaIsRecomputedWhenItsSourceColumnChanges)
{
    AddFormula({"UDF52", "YRUMK.UDF51]", "? * 2"});
    AddFormula({"UDF02", "YRUMK.MK001];YRUMK.UDF01]", "? || '-' || ?"});
    Start();
    EditLevel("Y1");
    Field("UDF51")->SetAsFloat(2.5);
    EXPECT_EQ(Field("UDF52")->AsFloat(), 5.0);
    // UDF51 is no source of UDF02, so changing it must not run that formula, although MK001
    // already has a value.
    EXPECT_EQ(Field("UDF02")->AsString(), "");
    Field("UDF01")->SetAsString("A7");
    EXPECT_EQ(Field("UDF02")->AsString(), "Y1-A7");
    EXPECT_TRUE(Form().Save());
    EXPECT_EQ(Stored("Y1", "UDF52"), "5");
    EXPECT_EQ(Stored("Y1", "UDF02"), "Y1-A7");
    EXPECT_TRUE(Shown().empty());
}

// The source value is a key here: "Y1" finds a row and copies its name, "Q9" finds none.
TEST_F(UDFForm, AFormulaReadsTheCompanyDatabase)
{
    AddFormula({"UDF03", "YRUMK.UDF01]", "SELECT MK002 FROM $$YRUMK WHERE MK001 = ?"});
    Start();
    EditLevel("Y2");
    Field("UDF01")->SetAsString("Y1");
    EXPECT_EQ(Field("UDF03")->AsString(), "化学及一般药");
    // No row: the column is emptied, the old name no longer belongs to the new code.
    Field("UDF01")->SetAsString("Q9");
    EXPECT_EQ(Field("UDF03")->AsString(), "");
}

// One change runs through both: 4 * 2 = 8 in UDF52, then 8 + 1 = 9 in UDF53.
TEST_F(UDFForm, AFormulaColumnThatFeedsAnotherRecomputesItInTurn)
{
    AddFormula({"UDF52", "YRUMK.UDF51]", "? * 2"});
    AddFormula({"UDF53", "YRUMK.UDF52]", "? + 1"});
    Start();
    EditLevel("Y1");
    Field("UDF51")->SetAsFloat(4);
    EXPECT_EQ(Field("UDF52")->AsFloat(), 8.0);
    EXPECT_EQ(Field("UDF53")->AsFloat(), 9.0);
}

// Setting UDF51 to 1 makes UDF52 2, which makes UDF51 3. There the chain ends; another round would
// make UDF52 4, and without a stop it would never finish.
TEST_F(UDFForm, FormulasReadingEachOtherStopAfterOneRound)
{
    AddFormula({"UDF52", "YRUMK.UDF51]", "? + 1"});
    AddFormula({"UDF51", "YRUMK.UDF52]", "? + 1"});
    Start();
    EditLevel("Y1");
    Field("UDF51")->SetAsFloat(1);
    EXPECT_EQ(Field("UDF52")->AsFloat(), 2.0);
    EXPECT_EQ(Field("UDF51")->AsFloat(), 3.0);
}

TEST_F(UDFForm, OnlyActiveLinesOfActiveSetsOfThisProgramAndSetAreHooked)
{
    // All five share the source UDF51, and each of the other four differs from this one in what
    // should exclude it, so a target that gets written names the broken filter.
    AddFormula({"UDF52", "YRUMK.UDF51]", "1"});
    AddFormula({"UDF53", "YRUMK.UDF51]", "2", "Z01", "N"});                 // line switched off
    AddFormula({"UDF02", "YRUMK.UDF51]", "'other program'", "Z01", "Y", "YRUK99"});
    AddFormula({"UDF03", "YRUMK.UDF51]", "'copy set'", "F01"});
    AddFormula({"UDF01", "YRUMK.UDF51]", "'inactive set'"}, "S2");
    Start();
    ASSERT_EQ(Form().UDFFormulas()->Count(), 1);
    EXPECT_EQ(Form().UDFFormulas()->GetItem(0)->FieldName, "UDF52");
    EditLevel("Y1");
    Field("UDF51")->SetAsFloat(7);
    EXPECT_EQ(Field("UDF52")->AsFloat(), 1.0);
    EXPECT_TRUE(Field("UDF53")->IsNull());
    for (const char* untouched : {"UDF01", "UDF02", "UDF03"})
        EXPECT_EQ(Field(untouched)->AsString(), "") << untouched;
}

// The unbound source keeps its place in the list with a null field. Dropping it would shift "x"
// into the first placeholder and give "[x][]" or a missing value instead of "[][x]".
TEST_F(UDFForm, ASourceOfAnotherTableBindsToNoFieldAndReadsEmpty)
{
    AddFormula({"UDF02", "YRUML.ML002];YRUMK.UDF01]", "'[' || ? || '][' || ? || ']'"});
    Start();
    const TUDFRelatedFields* sources = Form().UDFFormulas()->GetItem(0)->RelatedFields();
    ASSERT_EQ(sources->Count(), 2);
    EXPECT_EQ(sources->GetItem(0)->Field(), nullptr);
    EXPECT_EQ(sources->GetItem(1)->Field(), Field("UDF01"));
    EXPECT_EQ(sources->FindByField(Field("UDF01")), sources->GetItem(1));
    EditLevel("Y1");
    Field("UDF01")->SetAsString("x");
    EXPECT_EQ(Field("UDF02")->AsString(), "[][x]");
}

TEST_F(UDFForm, AChangeHandlerTheFieldHadStillRunsFirst)
{
    AddFormula({"UDF52", "YRUMK.UDF51]", "? * 10"});
    std::vector<AnsiString> seen;
    // A handler of the program's own, set before the form hooks the formulas.
    BeforeInit = [&] {
        Field("UDF51")->OnChange = [&](TField* f) { seen.push_back(f->AsString() + "|" + Field("UDF52")->AsString()); };
    };
    Start();
    EditLevel("Y1");
    Field("UDF51")->SetAsFloat(3);
    // The recorded "3|" shows the new source value beside a still empty UDF52, so the program's
    // handler ran before the formula, and ran once.
    EXPECT_EQ(seen, std::vector<AnsiString>{"3|"});
    EXPECT_EQ(Field("UDF52")->AsFloat(), 30.0);
}

TEST_F(UDFForm, ParametersFillTheFormulaColumnsOfADataSet)
{
    // TJ003 and TJ005 joined give the names A01 and B02, which the formula below uses as its
    // sources "other.A01" and "other.B02".
    Company().Execute("INSERT INTO ZEBTJ (TJ001, TJ002, TJ003, TJ004, TJ005) VALUES (?, 'F01', 'A', 1, '01')",
                      {LevelProgramID});
    Company().Execute("INSERT INTO ZEBTJ (TJ001, TJ002, TJ003, TJ004, TJ005) VALUES (?, 'F01', 'B', 2, '02')",
                      {LevelProgramID});
    AddFormula({"UDF02", "other.A01;other.B02", "? || '/' || ?", "F01"});
    AddFormula({"UDF52", "", "40 + 2", "F01"});
    // The data set has no UDF99; such a line must be passed over without a message.
    AddFormula({"UDF99", "", "'no such column'", "F01"});
    Start();
    EditLevel("Y2");
    // "first" goes to A01 and "second" to B02, giving "first/second". UDF52 has no sources and is
    // computed all the same.
    Form().ApplyUDFFormulas(LevelProgramID, "F01", Main(), VarArrayOf({"first", "second"}));
    EXPECT_EQ(Field("UDF02")->AsString(), "first/second");
    EXPECT_EQ(Field("UDF52")->AsFloat(), 42.0);
    EXPECT_TRUE(Shown().empty());
}
