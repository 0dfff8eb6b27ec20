#include "HostFixture.h"

#include "platform/com/ComServ.h"

// A module started outside the host creates its host object by name, from the data root's class registry,
// which names the built library.
TEST_F(HostTest, TheManagerComesFromTheLibraryTheClassRegistryNames)
{
    TAutoClassInfo info;
    ASSERT_TRUE(FindAutoClass("ParvikWorkCenter.Manager", info));
    EXPECT_EQ(std::filesystem::path(info.Library).filename(), "libparvikmanager.so");
    EXPECT_EQ(info.Entry, "DllGetAutoObject");
    EXPECT_EQ(info.ClassID, "{4C2E7A51-3B8D-4F06-A1E9-6D0B5C7F2A93}");

    const Variant manager = CreateOleObject("ParvikWorkCenter.Manager");
    ASSERT_EQ(VarType(manager), varDispatch);
    EXPECT_TRUE(OleCall(manager, "Connect").AsBoolean());
    EXPECT_EQ(OleCall(manager, "DependencyVersion").AsInteger(), 8000);
    EXPECT_EQ(VarToStr(OleCall(manager, "GetMessage", {"T", "000032"})), "%s");
    EXPECT_EQ(VarType(OleGet(manager, "Com_Counter")), varDispatch);

    Variant record;
    Variant database = DemoDatabase;
    Variant values = VarArrayOf({"YRUK27", DemoDatabase});
    EXPECT_TRUE(OleCall(OleGet(manager, "Com_Validator"), "CheckValue",
                        {"ZEBMB", "06", ByRef(database), ByRef(values), ByRef(record)})
                    .AsBoolean());
    EXPECT_EQ(VarToStr(record[0]), "检验水平维护");
}

TEST_F(HostTest, TheManagerLibraryMakesNoOtherClass)
{
    RegisterClassLibrary("ParvikWorkCenter.Other", "", std::string(YR_BINARY_DIR) + "/bin/libparvikmanager.so");
    EXPECT_THROW(CreateOleObject("ParvikWorkCenter.Other"), EOleError);
}

TEST_F(HostTest, TheManagersConnectFailsOnADataRootThatIsNotSetUp)
{
    const Variant manager = CreateOleObject("ParvikWorkCenter.Manager");
    char pattern[] = "/tmp/yr_host_empty_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    SetDataRoot(pattern);
    EXPECT_THROW(OleCall(manager, "Connect"), EOleError);
    std::filesystem::remove_all(pattern);
}
