#include "services/appserver/ColourRules.h"
#include "services/appserver/DocumentNumbering.h"
#include "services/appserver/ProgramSettings.h"
#include "services/appserver/ProviderSql.h"
#include "services/appserver/ServerSession.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

TEST(DocumentNumbers, TrailingDigitsCountUpKeepingTheirWidth)
{
    const std::pair<const char*, const char*> cases[] = {
        {"X1", "X2"}, {"A0009", "A0010"}, {"9", "10"}, {"AB99", "AB100"}, {"2024-001", "2024-002"}, {"X", ""}, {"", ""},
    };
    for (const auto& [text, next] : cases)
        EXPECT_EQ(NextNumber(text), next) << text;
}

TEST(ServerSettingsText, EverySettingStaysOneNameValueLine)
{
    TProgramSettings settings;
    settings.Set("M11_TABLE", "YRUMK");
    settings.Set("M11_SELECT", "SELECT *\r\nFROM YRUMK");
    settings.Set("m11_table", "YRUMK2");
    settings.Set("", "ignored");
    EXPECT_EQ(settings.Text(), "M11_TABLE=YRUMK2\r\nM11_SELECT=SELECT *  FROM YRUMK");
    EXPECT_EQ(settings.Value("m11_select"), "SELECT *\r\nFROM YRUMK");
    EXPECT_EQ(settings.Value("D11_TABLE"), "");
}

TEST(ServerSettingsText, KeyListsAreTrimmedAndCutAtTheirFirstBlank)
{
    EXPECT_EQ(SplitKeyList(" ML001, ML002 desc,,ML003 "), (std::vector<AnsiString>{"ML001", "ML002", "ML003"}));
    EXPECT_TRUE(SplitKeyList("").empty());
}

TEST(ProviderQueries, ComeFromTheSettingsWithKeysPairedItemByItem)
{
    TProgramSettings settings;
    settings.Set("M11_TABLE", "YRUMK");
    settings.Set("M11_KEY", "YRUMK.MK001");
    settings.Set("D11_TABLE", "YRUML");
    settings.Set("D11_KEY", "ML001,ML002,ML003");
    settings.Set("D11_SELECT", "SELECT YRUML.*, 1 AS N FROM YRUML");
    const TProviderSql sql = MakeProviderSql(settings);
    EXPECT_EQ(sql.MasterSelect, "SELECT * FROM YRUMK");
    EXPECT_EQ(sql.DetailSelect, "SELECT YRUML.*, 1 AS N FROM YRUML");
    ASSERT_EQ(sql.Links.size(), 1u);
    EXPECT_EQ(sql.Links[0], (std::pair<AnsiString, AnsiString>{"MK001", "ML001"}));

    settings.Set("M11_TABLE", "YRUMK; DROP TABLE YRUMK");
    EXPECT_THROW(MakeProviderSql(settings), EAppServerError);
    settings.Set("M11_TABLE", "");
    EXPECT_THROW(MakeProviderSql(settings), EAppServerError);
}

TEST(ColourRuleSql, OnlySoundRulesOfEnabledComponentsBecomeColumns)
{
    const char* xml =
        "<colormanager><head>"
        "<component name=\"gdHead\" enable=\"Y\">"
        "<condition value=\"MK002 = 'it''s'\" colorx=\"-16\" bkcolor=\"255\"/>"
        "<condition value=\"1=1; DELETE FROM YRUMK\" colorx=\"0\" bkcolor=\"0\"/>"
        "<condition value=\"1=1\" colorx=\"red\" bkcolor=\"0\"/>"
        "</component>"
        "<component name=\"a b\" enable=\"Y\"><condition value=\"1=1\" colorx=\"1\" bkcolor=\"1\"/></component>"
        "<component name=\"edOff\" enable=\"N\"><condition value=\"1=1\" colorx=\"1\" bkcolor=\"1\"/></component>"
        "<component name=\"edEmpty\" enable=\"Y\"/>"
        "</head></colormanager>";
    const auto columns = ReadColourRules(xml, "head");
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].Name, "gdHead");
    EXPECT_EQ(ColourExpression(columns[0]), "CASE WHEN (MK002 = 'it''s') THEN 'bkcolor=255;colorx=-16;' ELSE '' END");
    EXPECT_EQ(columns[1].Name, "edEmpty");
    EXPECT_EQ(ColourExpression(columns[1]), "''");
    EXPECT_TRUE(ReadColourRules("<not xml", "head").empty());
    EXPECT_TRUE(ReadColourRules(xml, "body").empty());
}

TEST(ColourRuleSql, FromClauseStartsAtTheOuterFrom)
{
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT * FROM YRUMK", "FROM YRUMK"},
        {"select (SELECT 1 FROM X) AS A, 'from' AS B from T LEFT JOIN U ON 1=1", "from T LEFT JOIN U ON 1=1"},
        {"SELECT FROMAGE FROM T", "FROM T"},
        {"SELECT 1", ""},
    };
    for (const auto& [select, from] : cases)
        EXPECT_EQ(FromClause(select), from) << select;
}
