/*
 * Builds the fixture in layers: scratch root, clock, registry key and settings first, then a
 * database file filled from the schema script. The server and client are made only when a test
 * first calls Client(), and both work on the file named by File. Seeding and raw reads go to that
 * file directly, past the client. Teardown releases the layers from the client back to the root.
 */
#include "KnlWorld.h"

#include "foundation/TarvenorINI.h"
#include "platform/com/AutoObject.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

// Walks the nested lines and leaves cdsBody1 at its end, so a caller that goes on to edit a line
// must position it first. A header 5 with two lines reads "5 1-10:1 11-20:7".
std::string TLevelClient::Flags()
{
    std::string text = FloatToStr(MainFlag->AsFloat());
    for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next())
        text += " " + FloatToStr(ML002->AsFloat()) + "-" + FloatToStr(ML003->AsFloat()) + ":" +
                FloatToStr(BodyFlag->AsFloat());
    return text;
}

void KnlWorld::SetUp()
{
    m_root = std::make_unique<TScratchDataRoot>("yr_knl_");
    // AlertLog's file name and the stamps expected in the log depend on this date and time.
    SetClockForTesting(EncodeDateTime(2026, 3, 5, 7, 8, 9, 0));
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(LauncherRegistryKey, true));
    registry.WriteString("ClientPath", "C:\\Erp\\");
    registry.WriteString("ProfileType", "0");
    ForceDirectories("C:\\Erp");
    WriteClientSettings("[Server Information]\nComputerName=127.0.0.1\n");

    m_folder = std::make_unique<TempFolder>();
    File = m_folder->File("KYUcbk98.db");
    DbOpenOptions options;
    options.Create = true;
    const auto db = OpenSqliteDatabase(File, options);
    std::ifstream script(std::string(YR_SOURCE_DIR) + "/services/setup/sql/company/001_inspection_levels.sql");
    std::stringstream text;
    text << script.rdbuf();
    // An unreadable script yields empty text, so setup stops here and not later on missing tables.
    ASSERT_FALSE(text.str().empty());
    db->ExecScript(Utf8ToAnsi(text.str(), 936));
}

void KnlWorld::TearDown()
{
    // The client goes first because it holds the server. m_provider only points into the server
    // object, so it is cleared before that reference is dropped.
    m_client.reset();
    m_provider = nullptr;
    m_server = Variant();
    m_folder.reset();
    ResetClockForTesting();
    m_root.reset();
}

void KnlWorld::Seed(int levels, int linesEach)
{
    for (int h = 1; h <= levels; ++h) {
        const std::string code = "X" + std::to_string(h);
        RawExec(File, "INSERT INTO YRUMK (MK001, MK002, FLAG) VALUES ('" + code + "', 'level', 1)");
        for (int l = 0; l < linesEach; ++l)
            RawExec(File, "INSERT INTO YRUML (ML001, ML002, ML003, ML004, FLAG) VALUES ('" + code + "', " +
                              std::to_string(10 * l + 1) + ", " + std::to_string(10 * l + 10) + ", '[N]', 1)");
    }
}

TLevelClient& KnlWorld::Client()
{
    // Later calls return the same client. Provider() may be used only after the first call, since
    // m_provider is null until then.
    if (!m_client) {
        const auto server = MakeAutoObject<TLevelServer>(File);
        m_provider = &static_cast<TLevelServer*>(server.Get())->Main();
        // This reference keeps the server object, and so m_provider, alive after the local one
        // goes out of scope.
        m_server = Variant(server);
        m_client = std::make_unique<TLevelClient>();
        m_client->cdsMain->SetAppServer(m_server);
    }
    return *m_client;
}

Lines KnlWorld::AlertLog(const std::string& name)
{
    // A file that does not exist gives an empty list, which is how a test sees that nothing was
    // logged.
    std::ifstream file(MapPath(AnsiString("C:\\Erp\\Log\\Alert_") + name + "_20260305.log"));
    Lines lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

void KnlWorld::WriteClientSettings(const std::string& text)
{
    SaveStringToFile("C:\\Erp\\TarvenorC.ini", text);
}
