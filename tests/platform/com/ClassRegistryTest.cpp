/*
 * Checks how CreateOleObject finds a class through the registry file. Each test starts on a
 * scratch data root, fills the file through RegisterClassLibrary or by writing its text, and then
 * creates objects by name or class id. The objects made by the test library report the ProgID and
 * the library they were made with, so the assertions can see which entry was used. Failed
 * creations are compared by their message text.
 */
#include "ScratchDataRoot.h"
#include "TestServers.h"

#include "platform/com/ComServ.h"
#include "platform/rtl/Environment.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

constexpr const char* PluginClassID = "{5B9C2E61-0F4A-4B8D-A1C3-7E2F9D4B6A80}";

class ClassRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = std::make_unique<TScratchDataRoot>("yr-com-");
    }
    void TearDown() override { m_root.reset(); }

    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the next lookup. Opening it this way replaces what the file held before.
    void WriteRegistry(const std::string& text) const { std::ofstream(ClassRegistryFile()) << text; }
    static std::string ReadRegistry()
    {
        std::ifstream in(ClassRegistryFile());
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::unique_ptr<TScratchDataRoot> m_root;
};

// Gives the message of the EOleSysError, or "created" when there was none, so that an unexpected
// success shows as a text mismatch. Other exceptions pass through and fail the test.
AnsiString FailureOf(const AnsiString& className)
{
    try {
        CreateOleObject(className);
    } catch (const EOleSysError& e) {
        return e.Message();
    }
    return "created";
}

TEST_F(ClassRegistry, ALibraryNamedInTheFileServesItsClass)
{
    RegisterClassLibrary("ComTest.Plugin", PluginClassID, COM_TEST_LIBRARY);
    EXPECT_NE(ReadRegistry().find("[ComTest.Plugin]"), std::string::npos);
    // The registered spelling, another case and the class id must all lead to the same entry.
    for (const char* name : {"ComTest.Plugin", "COMTEST.PLUGIN", PluginClassID}) {
        const Variant plugin = CreateOleObject(name);
        Variant result;
        // The call has two results: the return value says that it worked, and the doubled number,
        // 21 to 42, comes back through the by-reference argument.
        EXPECT_TRUE(OleCall(plugin, "twice", {21, ByRef(result)}).AsBoolean()) << name;
        EXPECT_EQ(result.AsInteger(), 42) << name;
        EXPECT_EQ(OleGet(plugin, "ProgID").AsString(), "ComTest.Plugin") << "the entry gets the registry's spelling";
        EXPECT_EQ(OleGet(plugin, "Library").AsString(), COM_TEST_LIBRARY);
    }
    EXPECT_EQ(ProgIDToClassID("comtest.plugin"), PluginClassID);
    EXPECT_EQ(ClassIDToProgID(PluginClassID), "ComTest.Plugin");

    UnregisterClassLibrary("COMTEST.PLUGIN");
    EXPECT_EQ(FailureOf("ComTest.Plugin"), "Invalid class string \"ComTest.Plugin\"");
}

TEST_F(ClassRegistry, AFileWrittenByHandIsEnough)
{
    // The section name alone gives the ProgID and no class id is needed. The first entry has no
    // Entry line and so depends on the default one.
    WriteRegistry(std::string("; written by an installer\n[comtest.PLUGIN]\nLibrary=") + COM_TEST_LIBRARY +
                  "\n[Other.Plugin]\nLibrary=" + COM_TEST_LIBRARY + "\nEntry=MakeAnyPlugin\n");
    EXPECT_EQ(OleGet(CreateOleObject("ComTest.Plugin"), "ProgID").AsString(), "comtest.PLUGIN");
    EXPECT_EQ(OleGet(CreateOleObject("other.plugin"), "ProgID").AsString(), "Other.Plugin");
}

TEST_F(ClassRegistry, BadEntriesGiveReadableErrors)
{
    WriteRegistry(std::string("[Relative.Plugin]\nLibrary=libcomtestlibrary.so\n"
                              "[Missing.Plugin]\nLibrary=/nonexistent/libnothing.so\n"
                              "[NoEntry.Plugin]\nLibrary=") +
                  COM_TEST_LIBRARY + "\nEntry=NoSuchEntry\n[Unmade.Plugin]\nLibrary=" + COM_TEST_LIBRARY + "\n");
    EXPECT_EQ(FailureOf("Relative.Plugin"),
              "The class library \"libcomtestlibrary.so\" is not named by an absolute path");
    // Only the start is compared, because what follows the colon is the reason for the failed
    // load.
    EXPECT_EQ(FailureOf("Missing.Plugin").rfind("Cannot load the class library \"/nonexistent/libnothing.so\": ", 0),
              0u);
    EXPECT_EQ(FailureOf("NoEntry.Plugin"),
              "The class library \"" + std::string(COM_TEST_LIBRARY) + "\" has no entry \"NoSuchEntry\"");
    EXPECT_EQ(FailureOf("Unmade.Plugin"),
              "The class library \"" + std::string(COM_TEST_LIBRARY) + "\" does not make \"Unmade.Plugin\"");
    EXPECT_EQ(FailureOf("Nobody.Knows"), "Invalid class string \"Nobody.Knows\"");
    EXPECT_THROW(RegisterClassLibrary("Relative.Plugin", "", "lib/x.so"), EOleSysError);
}

TEST_F(ClassRegistry, ClassesOfThisProcessComeFirst)
{
    RegisterClassLibrary("ComTest.Plugin", PluginClassID, COM_TEST_LIBRARY);
    {
        // The factory counts only while it lives: after the closing brace the same name is served
        // from the file again.
        const TAutoObjectFactory local("comtest.plugin", "", [] { return MakeAutoObject<TTestLookup>(); });
        EXPECT_EQ(OleGet(CreateOleObject("ComTest.Plugin"), "Kind").AsString(), "lookup");
    }
    EXPECT_EQ(OleGet(CreateOleObject("ComTest.Plugin"), "ProgID").AsString(), "ComTest.Plugin");
}

} // namespace
