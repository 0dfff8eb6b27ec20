#include "AppServerFixture.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <functional>
#include <string>

namespace {

std::vector<std::string> Lines(const AnsiString& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == AnsiString::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Raises(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

} // namespace

TEST_P(ServerCalls, ConnectAnswersZeroForAPermittedUserCompanyAndProgram)
{
    EXPECT_EQ(OleCall(NewServer(), "Connect", {ConnectParams("VK")}).AsInteger(), 0);
    EXPECT_EQ(OleCall(NewServer("QC01"), "connect", {ConnectParams("QC01")}).AsInteger(), 0)
        << "names match without case";
}

TEST_P(ServerCalls, ConnectRefusesWhatIsNotPermitted)
{
    {
        auto system = OpenSystemDatabase();
        system->Execute("INSERT INTO VKTMA (MA001, MA002, MA003, MA005) VALUES ('OLD', 'Former', 'G02', 'N')");
        system->Execute("INSERT INTO VKTMD (MD001, MD002) VALUES ('OLD', 'KYUcbk98')");
        system->Execute("INSERT INTO VKTMA (MA001, MA002, MA003, MA005) VALUES ('ELSE', 'Elsewhere', 'G02', 'Y')");
        system->Execute("INSERT INTO ZEBMB (MB001, MB002, MB009) VALUES ('YRUK99', 'Off', 'N')");
    }
    struct Case {
        const char* User;
        Variant Params;
        Integer Answer;
        const char* What;
    };
    const Case cases[] = {
        {"NOBODY", ConnectParams("NOBODY"), 2, "unknown user"},
        {"VK", ConnectParams(""), 1, "empty user"},
        {"OLD", ConnectParams("OLD"), 2, "inactive user"},
        {"ELSE", ConnectParams("ELSE"), 3, "company not permitted to the user"},
        {"VK", ConnectParams("VK", "NOCOMPANY", "KYUcbk98"), 3, "unknown company"},
        {"VK", ConnectParams("VK", "KYUcbk98", "Other"), 4, "database of another company"},
        {"VK", ConnectParams("VK", "KYUcbk98", "KYUcbk98", "NOPROG"), 5, "unknown program"},
        {"VK", ConnectParams("VK", "KYUcbk98", "KYUcbk98", "YRUK99"), 6, "disabled program"},
        {"VK", VarArrayOf({Variant("YRUK27"), Variant("VK")}), 1, "too few elements"},
        {"VK", Variant("YRUK27"), 1, "no array"},
    };
    for (const Case& c : cases) {
        // Over TCP each user comes with a ticket of their own.
        Variant server = NewServer(c.User);
        EXPECT_EQ(OleCall(server, "Connect", {c.Params}).AsInteger(), c.Answer) << c.What;
    }
}

TEST_P(ServerCalls, ARefusedConnectGrantsNothing)
{
    Variant server = NewServer();
    ASSERT_EQ(OleCall(server, "Connect", {ConnectParams("VK")}).AsInteger(), 0);
    ASSERT_NE(OleCall(server, "Connect", {ConnectParams("NOBODY")}).AsInteger(), 0);

    EXPECT_EQ(OleCall(server, "SvrData").AsString(), "") << "no settings, so no rights";
    const Variant scheme = VarArrayOf({Variant("S"), Variant("NOBODY"), Variant("20240101"), Variant("YRUK27"),
                                       Variant("x"), Variant(0), Variant(false)});
    EXPECT_NE(Raises([&] { OleCall(server, "InsertConTable", {scheme}); }), "");
    EXPECT_NE(Raises([&] { OleCall(server, "GetFormat", {"KYUcbk98", "YRUK27"}); }), "");
    EXPECT_NE(Raises([&] { OleCall(server, "LoadTable", {VarArrayOf({Variant("VK"), Variant("YRUK27")})}); }), "");
    EXPECT_NE(Raises([&] { OleCall(server, "GetRecCount"); }), "");
    EXPECT_NE(Raises([&] { OleCall(server, "SetIsSeq", {true}); }), "");
    auto system = OpenSystemDatabase();
    EXPECT_EQ(system->QueryValue("SELECT COUNT(*) FROM DOCUS").AsInt64(), 0);
}

TEST_P(ServerCalls, SettingsHoldTheProgramsTablesAndTheUsersRights)
{
    Variant server = ConnectedServer("VK");
    const auto lines = Lines(OleCall(server, "SvrData").AsString());
    for (const char* line : {"M11_TABLE=YRUMK", "M11_KEY=MK001", "D11_TABLE=YRUML", "D11_KEY=ML001,ML002,ML003",
                             "MAX_RECORD=40", "BaseLimited=N", "USER_GROUP=G01", "GROUP_LIST='G01'",
                             "POWER_DATA=YRUK27,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY", "EX_POWER="})
        EXPECT_TRUE(Has(lines, line)) << line;

    Variant limited = ConnectedServer("QC01");
    const auto its = Lines(OleCall(limited, "SvrData").AsString());
    EXPECT_TRUE(Has(its, "USER_GROUP=G02"));
    EXPECT_TRUE(Has(its, "POWER_DATA=YRUK27,N,N,NNNNNYNNNNNN,NNNNNNN,NNNNNNN"));
}

TEST_P(ServerCalls, AUserWithoutARightsRowGetsEmptyRights)
{
    {
        auto system = OpenSystemDatabase();
        system->Execute("INSERT INTO VKTMA (MA001, MA002, MA003, MA005) VALUES ('NEW', 'Newcomer', 'G02', 'Y')");
        system->Execute("INSERT INTO VKTMD (MD001, MD002) VALUES ('NEW', 'KYUcbk98')");
    }
    Variant server = ConnectedServer("NEW");
    const auto lines = Lines(OleCall(server, "SvrData").AsString());
    EXPECT_TRUE(Has(lines, "POWER_DATA="));
    EXPECT_TRUE(Has(lines, "GROUP_LIST="));
}

TEST_P(ServerCalls, WhatIsAnswersTheSqlKindTheDateAndRefusesOtherItems)
{
    Variant server = ConnectedServer();
    EXPECT_EQ(OleCall(server, "WhatIs", {"SQLTYPE"}).AsInteger(), 1);
    const AnsiString today = OleCall(server, "Whatis", {"TODAY"}).AsString();
    ASSERT_EQ(today.size(), 8u);
    EXPECT_EQ(today.find_first_not_of("0123456789"), AnsiString::npos);
    EXPECT_EQ(OleCall(server, "WhatIs", {"SEQNO"}).AsString(), "") << "nothing saved yet";
    EXPECT_NE(Raises([&] { OleCall(server, "WhatIs", {"PASSWORD"}); }), "");
}

TEST_P(ServerCalls, BaseLimitedRecordsAreAllPermitted)
{
    Variant server = ConnectedServer();
    const Variant answer = OleCall(server, "GetBaseLimitedRecs", {"D11_", "YRUML.ML001='Y1'", 3});
    ASSERT_TRUE(answer.IsArray());
    EXPECT_LT(answer[0].AsInteger(), 0);
}

TEST_P(ServerCalls, FormatIsTheConnectedCompanysDocument)
{
    const AnsiString xml = "<MT_User><Components/></MT_User>";
    {
        auto system = OpenSystemDatabase();
        system->Execute("INSERT INTO VKTMH (MH001, MH002, MH003) VALUES ('KYUcbk98', 'YRUK27', ?)", {xml});
        system->Execute("INSERT INTO VKTMH (MH001, MH002, MH003) VALUES ('OTHER', 'YRUK27', '<secret/>')");
    }
    Variant server = ConnectedServer();
    EXPECT_EQ(OleCall(server, "GetFormat", {"KYUcbk98", "YRUK27"}).AsString(), xml);
    EXPECT_EQ(OleCall(server, "GetFormat", {"OTHER", "YRUK27"}).AsString(), "");
    EXPECT_EQ(OleCall(server, "GetFormat", {"KYUcbk98", "YRUK11"}).AsString(), "");
}

TEST_P(ServerCalls, TheLookupServerIsCreatedBesideTheApplicationServer)
{
    if (Remote()) {
        EXPECT_FALSE(VarIsClear(RemoteServer("TebrolS.Class1")));
        EXPECT_FALSE(VarIsClear(RemoteServer("", "{BB19C8CE-93C6-11D2-B924-0080C8938389}")));
    } else {
        EXPECT_FALSE(VarIsClear(LocalServer("TebrolS.Class1")));
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, ServerCalls, ::testing::Bool(), TransportName);

TEST_F(ServerWorld, TheClassRegistryFindsTheServerLibraryByProgIDInAnyCase)
{
    for (const char* progID : {"WIQIS01S.Class1", "wiqis01s.class1", "{BB7E4B70-77C3-11D2-9FDC-0080C844E23B}"}) {
        Variant server = LocalServer(progID);
        EXPECT_EQ(OleCall(server, "Connect", {ConnectParams("VK")}).AsInteger(), 0) << progID;
    }
}
