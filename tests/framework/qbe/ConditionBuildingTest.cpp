// How the query dialog turns criteria rows, Add clauses, detail conditions and sort items into the where text
// and order list, with every value written as an SQL literal.
#include "framework/query/VkQBE.h"

#include <gtest/gtest.h>

namespace {

// The grid records of the inspection levels: code (text, pick list), remark (text), count (number),
// date and year-month fields.
class GridRecords : public ::testing::Test {
protected:
    // Entries are added under the label a criteria row shows; the column behind it is reached
    // through FieldExpr. Both date fields are plain ftString, so it is their EditMask that makes
    // the clause builder turn 2026/12/7 into 20261207 and 2026/3 into 202603.
    void SetUp() override
    {
        // A pick list line is the shown text, a tab and the stored code. A row naming 化学药品
        // therefore compares with 'Y1', while a value that is not in the list, such as Y2, is
        // written as typed.
        Add("MK001", "检验水准", ftString, "YRUMK.MK001")->PickList()->Add("化学药品\tY1");
        Add("MK002", "备注", ftString, "YRUMK.MK002");
        Add("MK003", "数量", ftFloat, "YRUMK.MK003");
        Add("MK004", "日期", ftString, "YRUMK.MK004")->EditMask = "!9999/99/99;1;_";
        Add("MK005", "年月", ftString, "YRUMK.MK005")->EditMask = "!9999/99;1;_";
        // Kind 1 reads year, month, day, split at Separator. YearMonthMask has to be the same text
        // as the EditMask of MK005, or that field would not be recognised as a year-month.
        Dates.Kind = 1;
        Dates.Separator = "/";
        Dates.YearMonthMask = "!9999/99;1;_";
    }

    // The entry text is "field=label" with the record as its object. The record returned is the
    // one already in the list, so a mask or pick list set after the call still reaches the clause
    // builder.
    TRecordInfo* Add(const char* field, const char* label, TFieldType type, const char* expr)
    {
        auto* record = TRecordInfo::Create();
        record->Caption = label;
        record->FieldType = type;
        record->FieldExpr = expr;
        m_records->AddObject(AnsiString(field) + "=" + label, record);
        return record;
    }

    // Here field means the label, not the column name: 备注 finds its record, MK002 finds none.
    // Unless a test passes logic itself, the clause ends in AND.
    AnsiString Clause(const char* field, const char* op, const char* value, const char* logic = "AND")
    {
        return BuildRowClause({field, op, value, logic}, *m_records, Dates);
    }

    TQBEDateFormat Dates;
    // The list comes from Create(), so the pointer gives it back through TObjectFree instead of a
    // plain delete.
    std::unique_ptr<TRecordInfoList, TObjectFree> m_records{TRecordInfoList::Create()};
};

} // namespace

TEST_F(GridRecords, EachOperatorWritesItsClauseWithQuotedTextsAndPlainNumbers)
{
    // The join word stays at the end of each clause, for BuildGridCondition to place or drop
    // later. An IN value is split at commas, trimmed and rid of empty pieces: "a, b,,O'x" gives
    // three literals. Numbers are rewritten, not copied, so 007 becomes 7, but a like on a number
    // field still needs a quoted pattern.
    struct TCase {
        const char* Field;
        const char* Op;
        const char* Value;
        const char* Clause;
    } const cases[] = {
        {"备注", "=", "abc", "YRUMK.MK002 = 'abc' AND"},
        {"备注", "<>", "O'Hara", "YRUMK.MK002 <> 'O''Hara' AND"},
        {"备注", "LLIKE", "ab", "YRUMK.MK002 like 'ab%' AND"},
        {"备注", "rlike", "ab", "YRUMK.MK002 like '%ab' AND"},
        {"备注", "ILIKE", "中文", "YRUMK.MK002 like '%中文%' AND"},
        {"备注", "IN", "a, b,,O'x", "YRUMK.MK002 IN ('a','b','O''x') AND"},
        {"数量", ">=", "007", "YRUMK.MK003 >= 7 AND"},
        {"数量", "<", "12.5", "YRUMK.MK003 < 12.5 AND"},
        {"数量", "IN", "1, 2, 3", "YRUMK.MK003 IN (1,2,3) AND"},
        {"数量", "ILIKE", "5", "YRUMK.MK003 like '%5%' AND"},
        {"检验水准", "=", "化学药品", "YRUMK.MK001 = 'Y1' AND"},
        {"检验水准", "=", "Y2", "YRUMK.MK001 = 'Y2' AND"},
        {"检验水准", "IN", "化学药品, Y2", "YRUMK.MK001 IN ('Y1','Y2') AND"},
        {"日期", "=", "2026/12/7", "YRUMK.MK004 = '20261207' AND"},
        {"年月", ">", "2026/3", "YRUMK.MK005 > '202603' AND"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Clause(c.Field, c.Op, c.Value), c.Clause) << c.Field << " " << c.Op << " " << c.Value;
}

TEST_F(GridRecords, UserTextNeverLeavesItsLiteral)
{
    // One bad piece voids a whole IN list: in "1, 2) OR (1=1" the 1 is a number, yet no clause
    // comes out, because dropping just the second piece would change what the user asked for.
    // 1e999 has the form of a number but does not fit a double. In texts the single quotes are
    // doubled.
    struct TCase {
        const char* Field;
        const char* Op;
        const char* Value;
        const char* Clause;
    } const cases[] = {
        // A number field takes only numbers: anything else gives no clause, also inside an IN list.
        {"数量", "=", "1 OR 1=1", ""},
        {"数量", "IN", "1, 2) OR (1=1", ""},
        {"数量", "=", "1e999", ""},
        // Texts stay inside their quotes.
        {"备注", "=", "x' OR '1'='1", "YRUMK.MK002 = 'x'' OR ''1''=''1' AND"},
        {"备注", "LLIKE", "x'--", "YRUMK.MK002 like 'x''--%' AND"},
        // Unknown operators and labels give nothing.
        {"备注", "= 1 OR", "x", ""},
        {"MK002", "=", "x", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Clause(c.Field, c.Op, c.Value), c.Clause) << c.Field << " " << c.Op << " " << c.Value;
    // Only AND and OR join clauses.
    EXPECT_EQ(Clause("备注", "=", "x", "OR 1=1 OR"), "YRUMK.MK002 = 'x' AND");
    // A blank or unknown join word falls back to AND and keeps the clause, unlike an unknown
    // operator, which drops the whole row.
    EXPECT_EQ(Clause("备注", "=", "x", ""), "YRUMK.MK002 = 'x' AND");
}

TEST_F(GridRecords, RowsWithoutFieldOperatorValueOrWithABadDateGiveNoClause)
{
    EXPECT_EQ(Clause("", "=", "x"), "");
    EXPECT_EQ(Clause("备注", "", "x"), "");
    // A value made of blanks counts as no value, so the row is skipped instead of comparing with
    // an empty text.
    EXPECT_EQ(Clause("备注", "=", "   "), "");
    EXPECT_EQ(Clause("日期", "=", "2026/ab/01"), "");
    // The parts are range-checked as well as read: 13 is a number but no month, so no clause is
    // written.
    EXPECT_EQ(Clause("年月", "=", "2026/13"), "");
    EXPECT_EQ(Clause("数量", "=", "abc"), "");
}

TEST(QueryConditionText, GridClausesAreParenthesisedAndTheLastLogicDropped)
{
    // With no clauses the result is wholly empty, without brackets, so a caller can add it to a
    // query or test it for emptiness.
    EXPECT_EQ(BuildGridCondition({}), "");
    EXPECT_EQ(BuildGridCondition({"E = 'x' OR"}), " (E = 'x') ");
    // The results fit a cut of three characters from the last clause. " OR" goes with its blank,
    // while "AND" leaves its blank behind, hence the space before the bracket here and none in the
    // OR case.
    EXPECT_EQ(BuildGridCondition({"E = 'x' AND"}), " (E = 'x' ) ");
    EXPECT_EQ(BuildGridCondition({"YRUMK.MK001 = 'Y1' AND", "YRUMK.MK002 like '%abc%' OR"}),
              " (YRUMK.MK001 = 'Y1' ) AND (YRUMK.MK002 like '%abc%') ");
}

TEST(QueryConditionText, DatesAreReadByDateKind)
{
    // Kinds 1 to 3 differ in the order of the parts: year first, month first, day first. Kinds 4
    // and 5 take years counted from 1911, so 92 + 1911 = 2003 and 115 + 1911 = 2026. Month and day
    // are padded to two digits. A missing, blank or non-numeric part, or an unknown kind, gives an
    // empty text.
    struct TCase {
        const char* Text;
        Integer Kind;
        const char* Sep;
        const char* Result;
    } const cases[] = {
        {"2026/5/1", 1, "/", "20260501"}, {"5/1/2026", 2, "/", "20260501"}, {"1-5-2026", 3, "-", "20260501"},
        {"92/5/1", 4, "/", "20030501"},   {"115/5/1", 5, "/", "20260501"}, {"2026/5", 1, "/", ""},
        {"a/5/1", 1, "/", ""},            {"2026/5/1", 6, "/", ""},        {" / / ", 1, "/", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ConvertDateValue(c.Text, c.Kind, c.Sep), c.Result) << c.Text << " kind " << c.Kind;
}

TEST(QueryConditionText, AddBuildsTheClauseOfTheChosenFieldAndOperator)
{
    // MK002 is not a word of SelectColumns, so the clause puts Table in front of it. OperatorIndex
    // 0 is equal, 5 is unequal, 6 to 8 are starts with, ends with and contains, and 9 lies outside
    // the list and gives nothing.
    TQBEAssign assign;
    assign.Column = "MK002";
    assign.FieldName = "MK002";
    assign.Table = "YRUMK";
    assign.SelectColumns = "ISNULL(X.A,'') XA, B.C MKX";
    assign.Value = "ab'c";
    struct TCase {
        Integer Op;
        const char* Clause;
    } const cases[] = {{0, "(YRUMK.MK002 = 'ab''c')"},        {5, "(YRUMK.MK002 <> 'ab''c')"},
                       {6, "(YRUMK.MK002 like 'ab''c%')"},    {7, "(YRUMK.MK002 like '%ab''c')"},
                       {8, "(YRUMK.MK002 like '%ab''c%')"},   {9, ""}};
    for (const TCase& c : cases) {
        assign.OperatorIndex = c.Op;
        EXPECT_EQ(BuildAssignClause(assign), c.Clause) << c.Op;
    }

    // A column the select list names as a whole word is written as it stands there.
    assign.Column = "B.C";
    // The loop above left the index at 9, which yields no clause, so it must be set back before
    // the next check.
    assign.OperatorIndex = 0;
    EXPECT_EQ(BuildAssignClause(assign), "(B.C = 'ab''c')");

    assign.Column = "MK003";
    assign.FieldName = "MK003";
    // From here the value is a number and is written without quotes, which is why "4 or 1=1" has
    // to be refused outright. Operator 8 goes back to a quoted pattern.
    assign.FieldType = ftInteger;
    assign.Value = "42";
    EXPECT_EQ(BuildAssignClause(assign), "(YRUMK.MK003 = 42)");
    assign.Value = "4 or 1=1";
    EXPECT_EQ(BuildAssignClause(assign), "");
    assign.Value = "4";
    assign.OperatorIndex = 8;
    EXPECT_EQ(BuildAssignClause(assign), "(YRUMK.MK003 like '%4%')");
}

TEST(QueryConditionText, AddComparesStampDatesByTheirFirstEightCharactersInTheServersDialect)
{
    TQBEAssign assign;
    assign.Column = "CREATE_DATE";
    assign.FieldName = "CREATE_DATE";
    assign.Table = "YRUMK";
    assign.Value = "20261217";
    assign.OperatorIndex = 1;
    EXPECT_EQ(BuildAssignClause(assign), "(SUBSTRING(YRUMK.CREATE_DATE ,1,8 ) >= '20261217')");
    // SQLType picks the spelling: unset gives SUBSTRING, 1 gives SUBSTR, and an unknown kind gives
    // no clause at all, not one the server might reject.
    assign.SQLType = 1;
    EXPECT_EQ(BuildAssignClause(assign), "(SUBSTR(YRUMK.CREATE_DATE,1,8) >= '20261217')");
    assign.SQLType = 2;
    EXPECT_EQ(BuildAssignClause(assign), "");
}

TEST(QueryConditionText, TheDetailConditionBecomesACountSubQueryOnTheKeys)
{
    // Key fields are paired by position: MK001 joins ML001, the sort word ASC is dropped, and
    // ML002 has no partner and is left out. The detail table is given its own name as alias after
    // DB1.., so that YRUML.ML002 in the detail condition still resolves.
    TQBEDetailQuery query;
    query.MasterCondition = "(YRUMK.MK001 = 'Y1')";
    query.DetailCondition = "(YRUML.ML002 > 100)";
    query.MasterTable = "YRUMK";
    query.MasterKeyFields = "MK001";
    query.DetailTable = "YRUML";
    query.DetailKeyFields = "ML001 ASC,ML002";
    query.CompanyDatabase = "DB1";
    EXPECT_EQ(BuildCombinedCondition(query),
              "((YRUMK.MK001 = 'Y1')) and  ( select count(*) FROM DB1..YRUML YRUML where  "
              "(YRUMK.MK001=YRUML.ML001) and  ( (YRUML.ML002 > 100) ) ) > 0 ");
    // A blank master condition must leave no "and" in front of the sub-query; the first 23
    // characters are enough to show that.
    query.MasterCondition = "  ";
    EXPECT_EQ(BuildCombinedCondition(query).substr(0, 23), " ( select count(*) FROM");
    query.MasterCondition = "(A = 1)";
    // Without a detail condition the master condition comes back unchanged, even without the extra
    // brackets.
    query.DetailCondition = " ";
    EXPECT_EQ(BuildCombinedCondition(query), "(A = 1)");
}

TEST(QueryConditionText, SortItemsBecomeTheOrderList)
{
    EXPECT_EQ(BuildOrderList({}, "", "YRUMK"), "");
    // The flag marks a descending item. B.C is a word of the select list and is kept as it stands,
    // while the other two get the table in front.
    EXPECT_EQ(BuildOrderList({{"MK001", true}, {"B.C", false}, {"MK002", false}}, "B.C MKX", "YRUMK"),
              "YRUMK.MK001 desc,B.C asc,YRUMK.MK002 asc");
    EXPECT_EQ(BuildOrderList({{"MK001", false}}, "", ""), "MK001 asc");
}

TEST(QueryConditionText, WholeWordsOfTheSelectListAreBoundedByBlanksCommasAndLineEnds)
{
    EXPECT_TRUE(IsSelectWord("B.C", "B.C MKX"));
    EXPECT_TRUE(IsSelectWord("B.C", "X, B.C"));
    EXPECT_TRUE(IsSelectWord("B.C", "X\r\nB.C\nY"));
    // The match must be bounded on both sides: AB.C fails on the left, B.CD on the right.
    // Otherwise a column would lose its table prefix because of a longer name that merely contains
    // it.
    EXPECT_FALSE(IsSelectWord("B.C", "AB.C X"));
    EXPECT_FALSE(IsSelectWord("B.C", "B.CD X"));
    EXPECT_FALSE(IsSelectWord("", "B.C"));
}

TEST(QuerySchemeText, GeneralRowsSkipEmptyRowsAndRoundTrip)
{
    TQBESchemeContent content;
    content.TopRows = "500";
    // The middle row still holds an operator and a join word, as an unused grid row does, but it
    // has no field and is not stored.
    content.Rows = {{"检验水准", "等于", "Y1", "AND"}, {"", "等于", "", "AND"}, {"备注", "包含", "a b", "OR"}};
    const AnsiString text = BuildSchemeText(QBEGeneralPage, content);
    // \x07 ends the row limit, line breaks part the four cells and \x08 closes each row.
    EXPECT_EQ(text, "500\x07检验水准\r\n等于\r\nY1\r\nAND\x08备注\r\n包含\r\na b\r\nOR\x08");
    const TQBESchemeContent back = ParseSchemeText(QBEGeneralPage, text);
    EXPECT_EQ(back.TopRows, "500");
    ASSERT_EQ(back.Rows.size(), 2u);
    EXPECT_EQ(back.Rows[1].Field, "备注");
    EXPECT_EQ(back.Rows[1].Operator, "包含");
    EXPECT_EQ(back.Rows[1].Value, "a b");
    EXPECT_EQ(back.Rows[1].Logic, "OR");
}

TEST(QuerySchemeText, AdvancedPagesKeepConditionSortMarksAndDetail)
{
    TQBESchemeContent content;
    content.TopRows = "100";
    content.Condition = "(YRUMK.MK001 = 'Y1')\r\n  OR (YRUMK.MK002 like '%a%')";
    content.SortItems = {"检验水准      \tMK001", "备注          \tMK002"};
    // The marks run parallel to SortItems, one for each item in the same order.
    content.SortDescending = {true, false};
    content.WithDetail = true;
    content.DetailCondition = "(YRUML.ML002 > 1)";
    const AnsiString text = BuildSchemeText(QBEAdvancedPage, content);
    // \x03 parts the condition, the sort items, the detail flag and the detail condition; each
    // item ends in \x08, then its mark and a tab. The literal is broken before the digits on
    // purpose: a hex escape takes in every hex digit after it, so "\x081" would be read as one
    // character.
    EXPECT_EQ(text, "100\x07(YRUMK.MK001 = 'Y1')\r\n  OR (YRUMK.MK002 like '%a%')\x03"
                    "检验水准      \tMK001\x08"
                    "1\t备注          \tMK002\x08"
                    "0\t\x03"
                    "1\x03(YRUML.ML002 > 1)");
    const TQBESchemeContent back = ParseSchemeText(QBEAdvancedPage, text);
    EXPECT_EQ(back.TopRows, "100");
    EXPECT_EQ(back.Condition, content.Condition);
    EXPECT_EQ(back.SortItems, content.SortItems);
    EXPECT_EQ(back.SortDescending, content.SortDescending);
    EXPECT_TRUE(back.WithDetail);
    EXPECT_EQ(back.DetailCondition, content.DetailCondition);
}
