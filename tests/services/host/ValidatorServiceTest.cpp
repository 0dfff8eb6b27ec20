#include "HostFixture.h"

#include "services/host/ValidatorService.h"

namespace {

Integer Count(const Variant& array) { return VarArrayHighBound(array) - VarArrayLowBound(array) + 1; }

} // namespace

class ValidatorTest : public HostTest {
protected:
    Variant Validator() const { return OleGet(Host(), "Com_Validator"); }

    bool Call(const char* member, const char* table, const char* code, const Variant& values, Variant& result,
              const AnsiString& db = DemoDatabase) const
    {
        Variant database = db;
        Variant keys = values;
        return OleCall(Validator(), member, {table, code, ByRef(database), ByRef(keys), ByRef(result)}).AsBoolean();
    }
    bool Check(const char* table, const char* code, const Variant& values, Variant& result) const
    {
        return Call("CheckValue", table, code, values, result);
    }
    bool Query(const char* table, const char* code, const Variant& values, Variant& result) const
    {
        return Call("QueryData", table, code, values, result);
    }

    bool NextNumber(const char* table, const char* keys, const Variant& values, const char* date,
                    Variant& number) const
    {
        Variant t = table, k = keys, v = values, d = date, program = "YRUK27", database = DemoDatabase;
        return OleCall(Validator(), "QueryMaxSeq",
                       {ByRef(t), ByRef(k), ByRef(v), ByRef(d), ByRef(program), ByRef(database), ByRef(number)})
            .AsBoolean();
    }
};

TEST_F(ValidatorTest, FindsAnExistingLevelAndNotAMissingOne)
{
    Variant row;
    // As the data module asks before posting a new level: the code, then one empty value.
    EXPECT_TRUE(Check("YRUMK", "01", VarArrayOf({"Y1", ""}), row));
    ASSERT_TRUE(VarIsArray(row));
    EXPECT_EQ(VarToStr(row[0]), "Y1");
    EXPECT_FALSE(Check("YRUMK", "01", VarArrayOf({"X9", ""}), row));
    EXPECT_TRUE(row.IsEmpty());
    EXPECT_TRUE(Check("YRUMK", "01", "Y2", row)) << "a lone value is one key";
}

TEST_F(ValidatorTest, AnswersTheProgramRecordElementByElement)
{
    Variant record;
    ASSERT_TRUE(Check("ZEBMB", "06", VarArrayOf({"YRUK27", DemoDatabase}), record));
    ASSERT_EQ(VarArrayHighBound(record), 9);
    EXPECT_EQ(VarToStr(record[0]), "检验水平维护");
    EXPECT_EQ(VarToStr(record[1]), "YRUK27");
    EXPECT_EQ(VarToStr(record[7]), "Y");
    EXPECT_EQ(VarToStr(record[8]), "W");
    EXPECT_EQ(VarToStr(record[9]), "Inspection Levels");
    EXPECT_FALSE(Check("ZEBMB", "06", VarArrayOf({"NOPROG", DemoDatabase}), record));
}

TEST_F(ValidatorTest, AnswersFieldPrecisionsAndLabels)
{
    Variant rows;
    ASSERT_TRUE(Query("NUMFD", "01", VarArrayOf({"YRUML"}), rows));
    ASSERT_GT(Count(rows), 2);
    EXPECT_EQ(VarToStr(rows[0][0]), "ML002");
    EXPECT_EQ(rows[0][1].AsInteger(), 18);
    EXPECT_EQ(rows[0][2].AsInteger(), 6);

    Variant label;
    ASSERT_TRUE(Check("ZEBMD", "02", VarArrayOf({"YRUML", "ML002"}), label));
    EXPECT_EQ(VarToStr(label[0]), "起始批量");
    EXPECT_EQ(VarToStr(label[1]), "Lot from");

    Variant labels;
    ASSERT_TRUE(Query("ZEBMD", "03", VarArrayOf({"YRUMK"}), labels));
    ASSERT_EQ(Count(labels), 2);
    EXPECT_EQ(VarToStr(labels[0][0]), "MK001");
    EXPECT_EQ(VarToStr(labels[0][1]), "检验水平");
    EXPECT_EQ(VarToStr(labels[0][2]), "Level");

    ASSERT_TRUE(Query("ZEBMD", "03", VarArrayOf({"NOTABLE"}), labels)) << "the look-up ran";
    EXPECT_EQ(Count(labels), 0);
}

TEST_F(ValidatorTest, ChecksItemsAndSavedSchemes)
{
    CompanyExec("INSERT INTO KUDMB (MB001, MB002) VALUES ('I-1', '当归');"
                "INSERT INTO HUVMV (MV001, MV002) VALUES ('V-1', 'misc')");
    Variant row;
    EXPECT_TRUE(Check("KUDMB", "12", VarArrayOf({"I-1"}), row));
    EXPECT_EQ(VarToStr(row[1]), "当归");
    EXPECT_TRUE(Check("HUVMV", "07", VarArrayOf({"V-1"}), row));
    EXPECT_FALSE(Check("HUVMV", "07", VarArrayOf({"I-1"}), row));

    EXPECT_FALSE(Check("DOCUS", "01", VarArrayOf({"方案1", "VK", "YRUK27"}), row));
    OpenSystemDatabase()->ExecScript(
        "INSERT INTO DOCUS (NCONDITION, CREATOR, PROGRAMME) VALUES ('方案1', 'VK', 'YRUK27')");
    EXPECT_TRUE(Check("DOCUS", "01", VarArrayOf({"方案1", "VK", "YRUK27"}), row));
    EXPECT_FALSE(Check("DOCUS", "01", VarArrayOf({"方案1", "QC01", "YRUK27"}), row));
}

TEST_F(ValidatorTest, RefusesUnknownLookUpsTooFewValuesAndAMissingDatabase)
{
    Variant row;
    EXPECT_THROW(Check("YRUMK", "99", VarArrayOf({"Y1"}), row), EOleError);
    EXPECT_THROW(Check("NOSUCH", "01", VarArrayOf({"Y1"}), row), EOleError);
    EXPECT_THROW(Check("ZEBMD", "02", VarArrayOf({"YRUML"}), row), EOleError);
    EXPECT_THROW(Call("CheckValue", "YRUMK", "01", VarArrayOf({"Y1"}), row, ""), EOleError);
    EXPECT_THROW(Call("CheckValue", "YRUMK", "01", VarArrayOf({"Y1"}), row, "Other"), EOleError);
}

TEST_F(ValidatorTest, EveryCatalogueLookUpRunsOnAFreshDataRoot)
{
    for (const TLookup& lookup : ValidatorLookups()) {
        std::vector<Variant> keys(std::size_t(lookup.Keys), Variant("?"));
        Variant result;
        EXPECT_NO_THROW(Call("QueryData", lookup.Table, lookup.Code, VarArrayOf(keys), result))
            << lookup.Table << "/" << lookup.Code;
    }
}

TEST_F(ValidatorTest, KeepsBaseLimited)
{
    OlePut(Validator(), "BaseLimited", "Y");
    EXPECT_EQ(VarToStr(OleGet(Validator(), "BaseLimited")), "Y");
}

TEST_F(ValidatorTest, IssuesTheNextNumberOfADateForTheSameKeys)
{
    CompanyExec("CREATE TABLE DOCNO (TA001 VARCHAR(4) NOT NULL, TA002 VARCHAR(11) NOT NULL, "
                "PRIMARY KEY (TA001, TA002))");
    Variant number;
    ASSERT_TRUE(NextNumber("DOCNO", "TA001,TA002", VarArrayOf({"QC", ""}), "20240115", number));
    EXPECT_EQ(VarToStr(number), "20240115001");

    CompanyExec("INSERT INTO DOCNO VALUES ('QC', '20240115001'), ('QC', '20240115007'), ('QC', '2024011500X'),"
                " ('QC', '20240116003'), ('PO', '20240115042')");
    ASSERT_TRUE(NextNumber("DOCNO", "TA001,TA002", VarArrayOf({"QC", ""}), "20240115", number));
    EXPECT_EQ(VarToStr(number), "20240115008");
    ASSERT_TRUE(NextNumber("DOCNO", "TA001, TA002", VarArrayOf({"PO", ""}), "20240115", number));
    EXPECT_EQ(VarToStr(number), "20240115043");
    ASSERT_TRUE(NextNumber("DOCNO", "TA001,TA002", VarArrayOf({"QC", ""}), "20240117", number));
    EXPECT_EQ(VarToStr(number), "20240117001");

    CompanyExec("INSERT INTO DOCNO VALUES ('QC', '20240118999')");
    number = "kept";
    EXPECT_FALSE(NextNumber("DOCNO", "TA001,TA002", VarArrayOf({"QC", ""}), "20240118", number));
    EXPECT_EQ(VarToStr(number), "kept");
}

TEST_F(ValidatorTest, NumbersOnlyTablesAndFieldsTheCompanyDatabaseHas)
{
    CompanyExec("CREATE TABLE DOCNO (TA001 VARCHAR(4) NOT NULL, TA002 VARCHAR(11) NOT NULL)");
    Variant number;
    EXPECT_THROW(NextNumber("NOTABLE", "TA001,TA002", VarArrayOf({"QC"}), "20240115", number), EOleError);
    EXPECT_THROW(NextNumber("DOCNO", "TA001,NOFIELD", VarArrayOf({"QC"}), "20240115", number), EOleError);
    EXPECT_THROW(NextNumber("DOCNO", "TA001=1 OR 1,TA002", VarArrayOf({"QC"}), "20240115", number), EOleError);
    EXPECT_THROW(NextNumber("DOCNO", "TA001,TA002", VarArrayOf({"QC"}), "2024'--", number), EOleError);
    EXPECT_THROW(NextNumber("DOCNO", "TA001,TA002", Variant(), "20240115", number), EOleError);
    EXPECT_THROW(NextNumber("DOCNO", "TA001,TA002", VarArrayOf({"QC"}), "2024011512345", number), EOleError);
}
