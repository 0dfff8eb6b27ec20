#include "AppServerFixture.h"
#include "LevelClient.h"

#include "platform/rtl/IniFiles.h"
#include "services/appserver/ServerRights.h"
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
    // An open in packets is counted before its last packet, with the client's condition.
    client.cdsMain->SetPacketRecords(1);
    client.cdsMain->FetchOnDemand = false;
    client.Open("YRUMK.MK001 LIKE 'Y%'");
    EXPECT_EQ(client.cdsMain->RecordCount(), 1);
    EXPECT_EQ(OleCall(server, "GetRecCount").AsInteger(), 2);
    client.Open();
    EXPECT_EQ(OleCall(server, "GetRecCount").AsInteger(), 2);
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

// The rows of a save may reach the database together: the one refused in their middle is still the one reported,
// and the save keeps nothing (MaxErrors 0) or only the other documents (MaxErrors -1).
TEST_P(ServerCalls, ARowRefusedAmongOthersIsTheOneReportedAndTheSaveKeepsWhatMaxErrorsAllows)
{
    struct Case {
        const char* Name;
        bool Duplicate; // a new level under a key that is there already, else an edit of a level changed since
        Integer MaxErrors;
    };
    const Case cases[] = {{"changed since", false, 0}, {"changed since", false, -1},
                          {"duplicate key", true, 0},  {"duplicate key", true, -1}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + ", MaxErrors " + std::to_string(c.MaxErrors));
        const std::string before = "B" + std::to_string(++round);
        const std::string after = "C" + std::to_string(round);
        TLevelClient client(ConnectedServer());
        client.Open();
        ASSERT_TRUE(client.Find("Y1"));
        TLevelClient other(ConnectedServer());
        other.Open();
        ASSERT_TRUE(other.Find("Y1"));
        other.EditRemark(("other " + std::to_string(round)).c_str());
        ASSERT_EQ(other.Save(), 0);

        client.AddLevel(before.c_str(), "before", {{1, 5}, {6, 50}, {51, 500}});
        if (c.Duplicate) {
            client.AddLevel("Y2", "again", {{1, 2}});
        } else {
            ASSERT_TRUE(client.Find("Y1"));
            client.EditRemark("stale");
        }
        client.AddLevel(after.c_str(), "after", {{1, 9}, {10, 99}});

        EXPECT_EQ(client.Save(c.MaxErrors), 1);
        ASSERT_EQ(client.Refusals.size(), 1u);
        EXPECT_EQ(client.Refusals[0].Level, c.Duplicate ? "Y2" : "Y1");
        if (!c.Duplicate) {
            EXPECT_EQ(client.Refusals[0].Code, peRecordChanged);
        }
        const Int64 kept = c.MaxErrors == 0 ? 0 : 1;
        for (const std::string& level : {before, after}) {
            EXPECT_EQ(Count("SELECT COUNT(*) FROM YRUMK WHERE MK001 = '" + level + "'"), kept) << level;
            EXPECT_EQ(Count("SELECT COUNT(*) FROM YRUML WHERE ML001 = '" + level + "'") > 0, kept == 1) << level;
        }
        EXPECT_EQ(Remark("Y1"), "other " + std::to_string(round));
        EXPECT_EQ(Count("SELECT COUNT(*) FROM YRUMK WHERE MK001 = 'Y2'"), 1);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM YRUML WHERE ML001 = 'Y2'"), 3);
    }
}

TEST_P(ServerCalls, HostileConditionsAreRefusedAndTheTablesStayIntact)
{
    TLevelClient client(ConnectedServer());
    const char* hostile[] = {
        "1=1; DELETE FROM YRUMK",
        "1=1 UNION SELECT * FROM YRUMK",
        "1=1) OR (1=1",
        "MK001 IN (SELECT MA001 FROM VKTMA)",
        "EXISTS (SELECT 1 FROM NUMFD)",
        "MK001 IN (SELECT FD001 FROM NUMFD UNION SELECT MK001 FROM YRUMK)",
        "(SELECT COUNT(*) FROM ZEBMD) >= 0",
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

TEST_P(ServerCalls, ConditionsMayReadTheProgramsOwnTables)
{
    TLevelClient client(ConnectedServer());
    client.Open("MK001 IN (SELECT ML001 FROM YRUML WHERE ML003 = 99999999) AND MK001 = 'Y1'");
    EXPECT_EQ(client.cdsMain->RecordCount(), 1);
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

TEST_P(ServerCalls, AQueryOnlyUserCannotAddChangeOrDeleteALevel)
{
    struct Case {
        const char* Name;
        void (*Change)(TLevelClient&);
    };
    const Case cases[] = {
        {"add", [](TLevelClient& c) { c.AddLevel("X7", "by QC01", {{1, 2}}); }},
        {"edit", [](TLevelClient& c) { ASSERT_TRUE(c.Find("Y1")); c.EditRemark("by QC01"); }},
        {"edit a line", [](TLevelClient& c) {
             ASSERT_TRUE(c.Find("Y1"));
             c.cdsBody1->First();
             c.cdsBody1->Edit();
             c.cdsBody1->FieldByName("ML004")->SetAsString("1");
             c.cdsBody1->Post();
         }},
        {"delete", [](TLevelClient& c) { ASSERT_TRUE(c.Find("Y2")); c.cdsMain->Delete(); }},
    };
    const std::string before = Remark("Y1");
    for (const Case& change : cases) {
        TLevelClient client(ConnectedServer("QC01"), "QC01");
        client.Open();
        change.Change(client);
        EXPECT_THROW(client.Save(), Exception) << change.Name;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM YRUMK"), 2) << change.Name;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM YRUML"), 6) << change.Name;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM YRUML WHERE ML004 = '1'"), 0) << change.Name;
        EXPECT_EQ(Remark("Y1"), before) << change.Name;
    }
}

TEST(UserRights, RecordLevelRightsFollowTheDocumentsCreatorAndGroup)
{
    // Own documents: edit only; the group's: delete only; other groups': confirm only.
    const TUserRights rights("P,Y,Y,NYNNNNNNYNNN,NNYNNNN,NNNYNNN", "'G01','G03'", "ME");
    struct Case {
        TDocumentAction Action;
        const char* Creator;
        const char* Group;
        bool Allowed;
    };
    const Case cases[] = {
        {TDocumentAction::Add, "", "", true},
        {TDocumentAction::Edit, "ME", "G09", true},
        {TDocumentAction::Edit, "", "G09", true},
        {TDocumentAction::Delete, "ME", "G01", false},
        {TDocumentAction::Delete, "YOU", "G03", true},
        {TDocumentAction::Edit, "YOU", "G03", false},
        {TDocumentAction::Confirm, "YOU", "G07", true},
        {TDocumentAction::Delete, "YOU", "G07", false},
        {TDocumentAction::Void, "ME", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rights.Allows(c.Action, c.Creator, c.Group), c.Allowed)
            << int(c.Action) << " " << c.Creator << " " << c.Group;
    EXPECT_FALSE(TUserRights("", "", "ME").Allows(TDocumentAction::Add, "", ""));
}

TEST_P(ServerCalls, TheConfirmStateChangesOnlyWithItsOwnRight)
{
    {
        // UDF01 stands for the confirm state; VK may edit but neither confirm nor void.
        auto system = OpenSystemDatabase();
        system->Execute("INSERT INTO ZEBMS (MS001, MS002, MS003) VALUES ('YRUK27', 'TXN_CONFIRM_FIELD', 'UDF01')");
        system->Execute("UPDATE VKTME SET ME003 = 'YRUK27,Y,N,YYNNNYNNYNNN,NNNNNNN,NNNNNNN' WHERE ME001 = 'VK'");
    }
    auto setState = [](TLevelClient& c, const char* state) {
        c.cdsMain->Edit();
        c.cdsMain->FieldByName("UDF01")->SetAsString(state);
        c.cdsMain->Post();
    };
    for (const char* state : {"Y", "V"}) {
        TLevelClient client(ConnectedServer());
        client.Open();
        ASSERT_TRUE(client.Find("Y1"));
        setState(client, state);
        EXPECT_THROW(client.Save(), Exception) << state;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM YRUMK WHERE UDF01 IS NOT NULL"), 0) << state;
    }
    TLevelClient client(ConnectedServer());
    client.Open();
    ASSERT_TRUE(client.Find("Y1"));
    client.EditRemark("edited");
    EXPECT_EQ(client.Save(), 0) << "an edit that leaves the state alone needs the edit right only";
    EXPECT_EQ(Remark("Y1"), "edited");
}
