#include "AppServerFixture.h"
#include "LevelClient.h"

#include "platform/rtl/IniFiles.h"
#include "services/db/Provider.h"

namespace {

using Strings = std::vector<std::string>;

Int64 Count(const std::string& sql)
{
    auto company = OpenCompanyDatabase("KYUcbk98");
    return company->QueryValue(sql).AsInt64();
}

std::string Remark(const char* level)
{
    auto company = OpenCompanyDatabase("KYUcbk98");
    return company->QueryValue("SELECT MK002 FROM YRUMK WHERE MK001 = ?", {level}).AsText();
}

} // namespace

TEST_P(ServerCalls, MainProviderServesTheLevelsWithTheirLinesNested)
{
    TLevelClient client(ConnectedServer());
    client.Open();
    EXPECT_EQ(client.cdsMain->RecordCount(), 2);
    ASSERT_TRUE(client.Find("Y1"));
    EXPECT_EQ(client.Lines(), (Strings{"1-3", "4-300", "301-99999999"}));
    EXPECT_EQ(client.cdsBody1->FieldByName("ML004")->AsString(), "SQRT([N] ) / 2 + 1");
    ASSERT_TRUE(client.Find("Y2"));
    EXPECT_EQ(client.Lines().size(), 3u);
}

TEST_P(ServerCalls, ASavedLevelIsFoundAgainWithItsLines)
{
    Variant server = ConnectedServer();
    TLevelClient client(server);
    client.Open();
    client.AddLevel("X1", "自定义水平", {{1, 10}, {11, 100}, {101, 1000}});
    EXPECT_EQ(client.Save(), 0);
    EXPECT_EQ(OleCall(server, "WhatIs", {"SEQNO"}).AsString(), "X1");

    TLevelClient other(ConnectedServer());
    other.Open("YRUMK.MK001 = 'X1'");
    ASSERT_EQ(other.cdsMain->RecordCount(), 1);
    EXPECT_EQ(other.cdsMain->FieldByName("MK002")->AsString(), "自定义水平");
    EXPECT_EQ(other.Lines(), (Strings{"1-10", "11-100", "101-1000"}));
}

TEST_P(ServerCalls, RecordCountIsOfTheLastOpenWithinTheTopRowLimit)
{
    Variant server = ConnectedServer();
    TLevelClient client(server);
    client.Open("YRUMK.MK001 LIKE 'Y%'");
    EXPECT_EQ(OleCall(server, "GetRecCount").AsInteger(), 2);
    client.Open("YRUMK.MK001 = 'Y2'");
    EXPECT_EQ(OleCall(server, "GetRecCount").AsInteger(), 1);
    OleCall(server, "SetTopRow", {1});
    client.Open();
    EXPECT_EQ(client.cdsMain->RecordCount(), 1);
    EXPECT_EQ(OleCall(server, "GetRecCount").AsInteger(), 1);
    OleCall(server, "SetTopRow", {0});
    client.Open();
    EXPECT_EQ(client.cdsMain->RecordCount(), 2);
}

TEST_P(ServerCalls, AConcurrentEditOfTheSameLevelIsRefusedAndTheFirstEditStays)
{
    TLevelClient first(ConnectedServer());
    TLevelClient second(ConnectedServer());
    first.Open();
    second.Open();
    ASSERT_TRUE(first.Find("Y1"));
    ASSERT_TRUE(second.Find("Y1"));
    first.EditRemark("first");
    second.EditRemark("second");

    EXPECT_EQ(first.Save(), 0);
    EXPECT_EQ(second.Save(), 1);
    ASSERT_EQ(second.Refusals.size(), 1u);
    EXPECT_EQ(second.Refusals[0].Code, peRecordChanged);
    EXPECT_EQ(second.cdsMain->ChangeCount(), 1) << "the refused edit stays in the log";
    EXPECT_EQ(Remark("Y1"), "first");
}

TEST_P(ServerCalls, HostileConditionsAreRefusedAndTheTablesStayIntact)
{
    TLevelClient client(ConnectedServer());
    const char* hostile[] = {
        "1=1; DELETE FROM YRUMK",
        "1=1 UNION SELECT * FROM YRUMK",
        "1=1) OR (1=1",
        "MK001 IN (SELECT MA001 FROM VKTMA)",
    };
    for (const char* condition : hostile) {
        bool refused = false;
        try {
            client.Open(condition);
        } catch (const Exception&) {
            refused = true;
        }
        EXPECT_TRUE(refused) << condition;
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM YRUMK"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM YRUML"), 6);
}

TEST_P(ServerCalls, ANumberedNewDocumentTakesTheNextFreeNumber)
{
    Variant server = ConnectedServer();
    TLevelClient first(server);
    first.Open();
    first.AddLevel("X1", "one", {{1, 10}});
    ASSERT_EQ(first.Save(), 0);

    Variant other = ConnectedServer();
    TLevelClient second(other);
    second.Open();
    OleCall(other, "SetIsSeq", {true});
    second.AddLevel("X1", "two", {{1, 20}, {21, 40}});
    EXPECT_EQ(second.Save(), 0);
    EXPECT_EQ(OleCall(other, "WhatIs", {"SEQNO"}).AsString(), "X2");
    EXPECT_EQ(Remark("X1"), "one");
    EXPECT_EQ(Remark("X2"), "two");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM YRUML WHERE ML001 = 'X2'"), 2);
}

TEST_P(ServerCalls, SavedConditionsServeTheConnectionsUserOnly)
{
    Variant vk = ConnectedServer("VK");
    Variant qc = ConnectedServer("QC01");
    auto scheme = [](const char* name, const char* user) {
        return VarArrayOf({Variant(name), Variant(user), Variant("20240101"), Variant("YRUK27"), Variant("t"),
                           Variant(0), Variant(false)});
    };
    ASSERT_EQ(OleCall(vk, "InsertConTable", {scheme("Mine", "VK")}).AsString(), "");
    ASSERT_EQ(OleCall(qc, "InsertConTable", {scheme("Theirs", "QC01")}).AsString(), "");

    // QC01 asks for VK's schemes: the provider serves QC01's own.
    OleCall(qc, "LoadTable", {VarArrayOf({Variant("VK"), Variant("YRUK27")})});
    std::unique_ptr<TComponent, TObjectFree> owner(new TComponent(nullptr));
    auto* cdsSaveCondition = new TClientDataSet(owner.get());
    cdsSaveCondition->SetProviderName("pvdConSave");
    cdsSaveCondition->SetAppServer(qc);
    cdsSaveCondition->Open();
    ASSERT_EQ(cdsSaveCondition->RecordCount(), 1);
    EXPECT_EQ(cdsSaveCondition->FieldByName("NCONDITION")->AsString(), "Theirs");
    EXPECT_EQ(cdsSaveCondition->FieldByName("CREATOR")->AsString(), "QC01");

    // Changing a scheme through the provider is refused: only the scheme calls change them.
    cdsSaveCondition->Edit();
    cdsSaveCondition->FieldByName("CREATOR")->SetAsString("VK");
    cdsSaveCondition->Post();
    EXPECT_THROW(cdsSaveCondition->ApplyUpdates(0), Exception);
    auto system = OpenSystemDatabase();
    EXPECT_EQ(system->QueryValue("SELECT COUNT(*) FROM DOCUS WHERE CREATOR = 'VK'").AsInt64(), 1);
}

TEST_P(ServerCalls, ColourProviderGivesEachRecordTheColoursOfItsFirstMatchingRule)
{
    {
        auto company = OpenCompanyDatabase("KYUcbk98");
        company->Execute(
            "INSERT INTO ZEBNH (NH001, NH003) VALUES ('YRUK27', ?)",
            {"<colormanager><head>"
             "<component name=\"gdHead\" enable=\"Y\">"
             "<condition value=\"MK001 = 'Y1'\" colorx=\"0\" bkcolor=\"255\" msg=\"化学\"/>"
             "<condition value=\"1=1\" colorx=\"\" bkcolor=\"65280\"/></component>"
             "<component name=\"edMK002\" enable=\"N\"><condition value=\"1=1\" colorx=\"1\" bkcolor=\"1\"/></component>"
             "</head><body>"
             "<component name=\"cdsBody1ML002\" enable=\"Y\">"
             "<condition value=\"ML002 &gt; 100\" colorx=\"16711680\" bkcolor=\"\"/></component>"
             "</body></colormanager>"});
    }
    Variant server = ConnectedServer();
    std::unique_ptr<TComponent, TObjectFree> owner(new TComponent(nullptr));
    auto* cdsMainColor = new TClientDataSet(owner.get());
    cdsMainColor->SetProviderName("pvdColor");
    cdsMainColor->SetAppServer(server);
    cdsMainColor->Open();
    EXPECT_EQ(cdsMainColor->FindField("edMK002"), nullptr) << "a disabled component has no column";
    ASSERT_TRUE(cdsMainColor->Locate("MK001", Variant("Y1"), {}));
    EXPECT_EQ(cdsMainColor->FieldByName("gdHead")->AsString(), "bkcolor=255;colorx=0;");

    auto* cdsBodyColor = new TClientDataSet(owner.get());
    cdsBodyColor->SetDataSetField(static_cast<TDataSetField*>(cdsMainColor->FieldByName("qryBodyColor")));
    cdsBodyColor->Open();
    Strings lines;
    for (cdsBodyColor->First(); !cdsBodyColor->Eof(); cdsBodyColor->Next())
        lines.push_back(cdsBodyColor->FieldByName("ML002")->AsString() + ":" +
                        cdsBodyColor->FieldByName("cdsBody1ML002")->AsString());
    EXPECT_EQ(lines, (Strings{"1:", "4:", "301:colorx=16711680;"}));

    ASSERT_TRUE(cdsMainColor->Locate("MK001", Variant("Y2"), {}));
    EXPECT_EQ(cdsMainColor->FieldByName("gdHead")->AsString(), "bkcolor=65280;");
}

TEST_P(ServerCalls, AUserWithoutRightsSavesNothing)
{
    {
        auto system = OpenSystemDatabase();
        system->Execute("INSERT INTO VKTMA (MA001, MA002, MA003, MA005) VALUES ('NEW', 'Newcomer', 'G02', 'Y')");
        system->Execute("INSERT INTO VKTMD (MD001, MD002) VALUES ('NEW', 'KYUcbk98')");
    }
    TLevelClient client(ConnectedServer("NEW"), "NEW");
    client.Open();
    client.AddLevel("X5", "none", {{1, 2}});
    EXPECT_THROW(client.Save(), Exception);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM YRUMK WHERE MK001 = 'X5'"), 0);
}
