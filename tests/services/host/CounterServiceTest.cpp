#include "HostFixture.h"

#include "platform/xml/MSXML.h"

namespace {

Integer Count(const Variant& array) { return VarArrayHighBound(array) - VarArrayLowBound(array) + 1; }

AnsiString Cell(const Variant& rows, Integer row, Integer column) { return VarToStr(rows[row][column]); }

Variant SimpleSql(const AnsiString& statement, const AnsiString& columns)
{
    return VarArrayOf({statement, columns, DemoDatabase, "N"});
}

} // namespace

TEST_F(HostTest, SimpleSqlAnswersRowsOfTheListedColumnsInListOrder)
{
    const Variant rows =
        Counter("SimpleSQL", SimpleSql("SELECT MK001, MK002 FROM $$YRUMK ORDER BY MK001", "MK002, MK001"));
    ASSERT_TRUE(VarIsArray(rows));
    ASSERT_EQ(Count(rows), 2);
    EXPECT_EQ(Count(rows[0]), 2);
    EXPECT_EQ(Cell(rows, 0, 1), "Y1");
    EXPECT_EQ(Cell(rows, 1, 1), "Y2");
    EXPECT_FALSE(Cell(rows, 0, 0).empty());
}

TEST_F(HostTest, SimpleSqlKeepsNumbersAndNullsAndTakesAnyCaseOfItsName)
{
    const Variant rows = Counter("SimpleSql", SimpleSql("SELECT ML002, ML003, NULL AS NONE_ FROM $$YRUML "
                                                        "WHERE ML001 = 'Y1' ORDER BY ML002", "ML002,ML003,NONE_"));
    ASSERT_EQ(Count(rows), 3);
    EXPECT_DOUBLE_EQ(rows[1][0].AsDouble(), 4.0);
    EXPECT_DOUBLE_EQ(rows[1][1].AsDouble(), 300.0);
    EXPECT_TRUE(rows[1][2].Value().IsNull());
}

TEST_F(HostTest, SimpleSqlWithTwoParamsUsesTheCallersDatabase)
{
    const Variant rows = Counter("SimpleSQL", VarArrayOf({"SELECT (1 + 2) * 3 AS RESULT ", "RESULT"}));
    ASSERT_EQ(Count(rows), 1);
    EXPECT_EQ(rows[0][0].AsInteger(), 9);
    const Variant levels = Counter("SimpleSQL", VarArrayOf({"SELECT COUNT(*) AS N FROM $$YRUMK", "N"}));
    EXPECT_EQ(levels[0][0].AsInteger(), 2);
}

TEST_F(HostTest, SimpleSqlAnswersAnEmptyArrayForNoRows)
{
    const Variant rows = Counter("SimpleSQL", SimpleSql("SELECT MK001 FROM $$YRUMK WHERE MK001 = 'X9'", "MK001"));
    ASSERT_TRUE(VarIsArray(rows));
    EXPECT_EQ(Count(rows), 0);
}

TEST_F(HostTest, SimpleSqlAnswersTheErrorTextForEveryFailedOrRefusedStatement)
{
    const char* statements[] = {
        "SELECT (1/0) AS RESULT ",
        "SELECT MK001 FROM $$NOSUCHTABLE",
        "SELECT FROM WHERE",
        "SELECT MK001 FROM $$YRUMK; DELETE FROM $$YRUMK",
        "DELETE FROM $$YRUMK",
        "UPDATE $$YRUMK SET MK002 = 'x'",
        "SELECT name FROM sqlite_master",
        "SELECT MK001 AS A FROM $$YRUMK",
    };
    for (const char* statement : statements)
        EXPECT_EQ(VarToStr(Counter("SimpleSQL", SimpleSql(statement, "MK001"))), "SQL ERROR!!") << statement;
    const Variant rows = Counter("SimpleSQL", SimpleSql("SELECT MK001 FROM $$YRUMK", "MK001"));
    EXPECT_EQ(Count(rows), 2) << "a refused statement changed nothing";
}

TEST_F(HostTest, SimpleSqlRefusesAnotherCompanysDatabaseName)
{
    EXPECT_EQ(VarToStr(Counter("SimpleSQL", VarArrayOf({"SELECT 1 AS A", "A", "NoSuchCompany", "N"}))), "SQL ERROR!!");
    EXPECT_EQ(VarToStr(Counter("SimpleSQL", VarArrayOf({"SELECT 1 AS A", "A", "../x", "N"}))), "SQL ERROR!!");
}

TEST_F(HostTest, UnknownServicesAndMisshapenParamsRaise)
{
    EXPECT_THROW(Counter("NoSuchService", VarArrayOf({"x"})), EOleError);
    EXPECT_THROW(Counter("SimpleSQL", VarArrayOf({"SELECT 1 AS A"})), EOleError);
    EXPECT_THROW(Counter("SimpleSQL", Variant()), EOleError);
}

TEST_F(HostTest, TransactionSqlAppliesAllStatementsOrNone)
{
    const Variant statements = VarArrayOf({"INSERT INTO $$HUVMV (MV001, MV002) VALUES ('A1', 'a')",
                                           "INSERT INTO $$HUVMV (MV001, MV002) VALUES ('A2', 'b')"});
    EXPECT_EQ(Counter("TransactionSQL", VarArrayOf({statements, ""})).AsInteger(), 2);

    const Variant failing = VarArrayOf({"DELETE FROM $$HUVMV WHERE MV001 = 'A1'",
                                        "INSERT INTO $$HUVMV (MV001, MV002) VALUES ('A2', 'duplicate')"});
    EXPECT_THROW(Counter("TransactionSQL", VarArrayOf({failing, ""})), EOleError);
    const Variant refused = VarArrayOf({"DELETE FROM $$HUVMV", "DROP TABLE $$HUVMV"});
    EXPECT_THROW(Counter("TransactionSQL", VarArrayOf({refused, ""})), EOleError);

    const Variant rows = Counter("SimpleSQL", SimpleSql("SELECT MV001 FROM $$HUVMV ORDER BY MV001", "MV001"));
    ASSERT_EQ(Count(rows), 2);
    EXPECT_EQ(Cell(rows, 0, 0), "A1");
    EXPECT_EQ(Cell(rows, 1, 0), "A2");
}

TEST_F(HostTest, UserSettingsUnderTheAllProgramsKeyAreReadWithAProgramID)
{
    const char* all = "********************";
    EXPECT_EQ(VarToStr(Counter("GetUserDefine", VarArrayOf({DemoCompanyID, "VK", "YRUK27", "InputSettings002"}))), "");
    Counter("SetUserDefine", VarArrayOf({DemoCompanyID, "VK", all, "InputSettings002/IsKeepOnAdd", "False"}));
    EXPECT_EQ(VarToStr(Counter("GetUserDefine", VarArrayOf({DemoCompanyID, "VK", "YRUK27", "InputSettings002"}))),
              "<InputSettings002><IsKeepOnAdd>False</IsKeepOnAdd></InputSettings002>");

    // The program's own value wins over the all-programs one, for that program only.
    Counter("SetUserDefine", VarArrayOf({DemoCompanyID, "VK", "YRUK27", "InputSettings002/IsKeepOnAdd", "True"}));
    EXPECT_EQ(VarToStr(Counter("GetUserDefine", VarArrayOf({DemoCompanyID, "VK", "YRUK27", "InputSettings002"}))),
              "<InputSettings002><IsKeepOnAdd>True</IsKeepOnAdd></InputSettings002>");
    EXPECT_EQ(VarToStr(Counter("GetUserDefine", VarArrayOf({DemoCompanyID, "VK", "YRUK28", "InputSettings002"}))),
              "<InputSettings002><IsKeepOnAdd>False</IsKeepOnAdd></InputSettings002>");
    // Other users and sections keep nothing of it.
    EXPECT_EQ(VarToStr(Counter("GetUserDefine", VarArrayOf({DemoCompanyID, "QC01", "YRUK27", "InputSettings002"}))),
              "");
    EXPECT_EQ(VarToStr(Counter("GetUserDefine", VarArrayOf({DemoCompanyID, "VK", "YRUK27", "InputSettings00"}))), "");
}

TEST_F(HostTest, AWholeSectionWrittenAsADocumentReadsBackAsThatDocument)
{
    const char* all = "********************";
    const AnsiString document = "<NumberFieldsSetting Enabled=\"True\">\r\n"
                                "  <QuantityFieldAutoZero>False</QuantityFieldAutoZero>\r\n"
                                "  <QuantityFieldThousand>True</QuantityFieldThousand>\r\n"
                                "  <MoneyFieldAutoZero>True</MoneyFieldAutoZero>\r\n"
                                "  <MoneyFieldThousand>False</MoneyFieldThousand>\r\n"
                                "</NumberFieldsSetting>";
    Counter("SetUserDefine", VarArrayOf({DemoCompanyID, "VK", all, ".", document}));
    const IXMLDOMDocument read = CoDOMDocument::Create();
    ASSERT_TRUE(read->loadXML(VarToStr(
        Counter("GetUserDefine", VarArrayOf({DemoCompanyID, "VK", "YRUK27", "NumberFieldsSetting"})))));
    const XmlNode root = read->documentElement();
    EXPECT_EQ(root.nodeName(), "NumberFieldsSetting");
    EXPECT_EQ(root.getAttribute("Enabled"), "True");
    EXPECT_EQ(root.selectSingleNode("QuantityFieldAutoZero").text(), "False");
    EXPECT_EQ(root.selectSingleNode("QuantityFieldThousand").text(), "True");
    EXPECT_EQ(root.selectSingleNode("MoneyFieldAutoZero").text(), "True");
    EXPECT_EQ(root.selectSingleNode("MoneyFieldThousand").text(), "False");

    // Written again, the document replaces the section.
    Counter("SetUserDefine", VarArrayOf({DemoCompanyID, "VK", all, ".",
                                         "<NumberFieldsSetting><MoneyFieldThousand>True</MoneyFieldThousand>"
                                         "</NumberFieldsSetting>"}));
    EXPECT_EQ(VarToStr(Counter("GetUserDefine", VarArrayOf({DemoCompanyID, "VK", "YRUK27", "NumberFieldsSetting"}))),
              "<NumberFieldsSetting><MoneyFieldThousand>True</MoneyFieldThousand></NumberFieldsSetting>");
}

TEST_F(HostTest, SettingValuesAreEscapedInTheDocument)
{
    Counter("SetUserDefine", VarArrayOf({DemoCompanyID, "VK", "YRUK27", "Notes/Text", "a<b & \"c\" 检验"}));
    const IXMLDOMDocument read = CoDOMDocument::Create();
    ASSERT_TRUE(
        read->loadXML(VarToStr(Counter("GetUserDefine", VarArrayOf({DemoCompanyID, "VK", "YRUK27", "Notes"})))));
    EXPECT_EQ(read->documentElement().selectSingleNode("Text").text(), "a<b & \"c\" 检验");
}

TEST_F(HostTest, BadUserSettingsAreRefusedAndChangeNothing)
{
    const char* paths[] = {"", "IsColorManage", "InputSettings003/", "/IsColorManage", "A/B/C", "1Section/Key",
                           "Section/Key<"};
    for (const char* path : paths)
        EXPECT_THROW(Counter("SetUserDefine", VarArrayOf({DemoCompanyID, "VK", "YRUK27", path, "True"})), EOleError)
            << path;
    EXPECT_THROW(Counter("SetUserDefine", VarArrayOf({DemoCompanyID, "", "YRUK27", "A/B", "True"})), EOleError);
    EXPECT_THROW(Counter("SetUserDefine", VarArrayOf({DemoCompanyID, "VK", "YRUK27", ".", "<broken"})), EOleError);
    EXPECT_THROW(Counter("SetUserDefine",
                         VarArrayOf({DemoCompanyID, "VK", "YRUK27", "A/B", AnsiString(2001, 'x')})),
                 EOleError);
    EXPECT_THROW(Counter("GetUserDefine", VarArrayOf({DemoCompanyID, "VK", "YRUK27", "no section"})), EOleError);
    EXPECT_EQ(VarToStr(Counter("GetUserDefine", VarArrayOf({DemoCompanyID, "VK", "YRUK27", "A"}))), "");
}

TEST_F(HostTest, GetSysInfoAnswersNamesAndValuesOfTheCompanysParameters)
{
    Variant company = DemoCompanyID;
    const Variant info = OleCall(OleGet(Host(), "Com_Counter"), "GetSysInfo", {ByRef(company)});
    ASSERT_EQ(VarArrayDimCount(info), 2);
    EXPECT_EQ(VarArrayLowBound(info, 1), 0);
    EXPECT_EQ(VarArrayHighBound(info, 1), 1);
    bool found = false;
    for (Integer i = VarArrayLowBound(info, 2); i <= VarArrayHighBound(info, 2); ++i) {
        if (VarToStr(info.Get({0, i})) == "SYS003") {
            found = true;
            EXPECT_EQ(VarToStr(info.Get({1, i})), "RMB");
        }
    }
    EXPECT_TRUE(found);
    Variant unknown = "NOBODY";
    EXPECT_TRUE(OleCall(OleGet(Host(), "Com_Counter"), "GetSysInfo", {ByRef(unknown)}).IsEmpty());
}
