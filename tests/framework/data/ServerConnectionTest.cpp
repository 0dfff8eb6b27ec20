// The data module's connection to the application server, in process and over TCP, and what the form makes
// of the server's answer: settings, rights and the SQL type, or no rights at all when it refuses.
#include "DataModuleWorld.h"

#include "platform/com/ComObj.h"

// Checks what InitContext makes of the application server's answer, once with the server in this
// process and once with an appserverd over TCP. The suite parameter picks the transport in SetUp;
// the tests then sign a probe form in and compare rights, settings, connections and the count of
// OpenDataSets calls. A refused or unreachable server must leave the no-rights mask. The last two
// tests do without the parameter and change the client settings instead.
PUBLISHED(TdmProbe, TdmRadical)
{
}

PUBLISHED(TfrmProbe, TfrmRadical)
{
}

namespace {

// The one is 64 bits wide because the rights reach beyond bit 31; the tests ask for bit 38.
constexpr std::uint64_t Bit(Integer n)
{
    return std::uint64_t{1} << n;
}
constexpr std::uint64_t NoRights = ((std::uint64_t{1} << 15) - 1) << 15; // bits 15-29

class ServerConnection : public ServerWorld, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        ServerWorld::SetUp();
        // The data root has to be filled first, as appserverd is started on it.
        if (GetParam())
            UseDaemon();
    }
};

} // namespace

TEST_P(ServerConnection, AcceptedUserGetsSettingsRightsAndData)
{
    TfrmProbe& form = Form("VK");
    form.InitContext();
    TdmProbe* dm = form.Dm();

    EXPECT_EQ(dm->AppServer.Type(), varDispatch);
    EXPECT_EQ(dm->IsLocalServer(), !GetParam());
    EXPECT_EQ(form.Brokers->ServerSettings()->Values("M11_TABLE"), "YRUMK");
    EXPECT_FALSE(form.Brokers->UserGroup.empty());
    // "YRUK27,Y,N,YYYY...": the commands, item 1 and the flags of item 3; nothing of the no-rights range.
    EXPECT_EQ(form.UserRights & 0x7FFFu, 0x7FFFu);
    EXPECT_TRUE(form.UserRights & Bit(30));
    EXPECT_TRUE(form.UserRights & Bit(38));
    EXPECT_EQ(form.UserRights & NoRights, 0u);
    EXPECT_EQ(form.SQLType, 1);
    EXPECT_EQ(dm->Opens, 1);
    EXPECT_TRUE(dm->cdsSaveCondition->Active());
    EXPECT_TRUE(Connection(dm, "scLookUpData")->Connected());
    EXPECT_TRUE(Script().Shown().empty());

    form.CloseDataModuleConnections();
    EXPECT_FALSE(Connection(dm, "MIDAS")->Connected());
    EXPECT_FALSE(Connection(dm, "scLookUpData")->Connected());
}

TEST_P(ServerConnection, RefusedConnectOpensNothingAndGrantsNoRights)
{
    TfrmProbe& form = Form("NOBODY");
    // Settings with rights are left over from before, so the test shows that a refusal clears them
    // and grants nothing from them.
    form.Brokers->ServerSettings()->SetText("POWER_DATA=YRUK27,Y,Y,YYYYYYYYYYYY\r\n");
    form.InitContext();
    TdmProbe* dm = form.Dm();

    EXPECT_EQ(form.UserRights, NoRights);
    EXPECT_EQ(form.Brokers->ServerSettings()->Count(), 0);
    EXPECT_EQ(dm->Opens, 0);
    EXPECT_FALSE(dm->cdsSaveCondition->Active());
    EXPECT_FALSE(Connection(dm, "scLookUpData")->Connected());
    EXPECT_EQ(form.SQLType, 0);
    ASSERT_EQ(Script().Shown().size(), 1u); // E/000004, as for an empty rights text
    EXPECT_EQ(Script().Shown().front().Icon, TShownIcon::Error);
}

TEST_P(ServerConnection, ConnectSendsTheProgramUserCompanyAndFlags)
{
    TfrmProbe& form = Form("VK");
    form.Brokers->ProgramEnabled = true;
    form.Dm()->Brokers = form.Brokers;
    const Variant params = form.Dm()->ServerConnectParams();
    ASSERT_EQ(VarArrayHighBound(params, 1), 5);
    const char* expected[] = {"YRUK27", "VK", "KYUcbk98", "KYUcbk98", "True", "True"};
    // Each of the six values, 0 to 5, goes out as a string, the flags included, as the text True.
    for (Integer i = 0; i <= 5; ++i) {
        EXPECT_EQ(params.Get({i}).Type(), varOleStr) << i;
        EXPECT_EQ(params.Get({i}).AsString(), expected[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, ServerConnection, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("OverTcp") : std::string("InProcess");
                         });

TEST_F(ServerWorld, UnreachableServerRaisesAndLeavesNoRights)
{
    SetServer("localhost", 1); // nothing listens there
    TfrmProbe& form = Form("VK");
    EXPECT_THROW(form.InitContext(), Exception);
    // The mask is in place even though InitContext was left by an exception.
    EXPECT_EQ(form.UserRights, NoRights);
    EXPECT_EQ(form.Dm()->Opens, 0);
}

TEST_F(ServerWorld, WithoutClientSettingsTheConnectionFailsOnTheEmptyAddress)
{
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(LauncherRegistryKey, false));
    // ClientPath leads to the client folder with the server settings; without it the address stays
    // empty and ConnectServer raises.
    ASSERT_TRUE(registry.DeleteValue("ClientPath"));
    TfrmProbe& form = Form("VK");
    form.Dm()->Brokers = form.Brokers;
    EXPECT_THROW(form.Dm()->ConnectServer(), Exception);
    EXPECT_EQ(form.Dm()->ServerAddress(), "");
}
