#include "AppServerFixture.h"

#include "platform/rtl/PathMap.h"

#include <fstream>
#include <functional>
#include <optional>

namespace {

std::filesystem::path CompanyFile() { return MapPath("C:\\VKT\\Server\\Data\\KYUcbk98.db"); }

// The company database's file replaced by the given bytes (none: removed), its journal files with it.
void ReplaceCompanyFile(const std::optional<std::string>& bytes)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(CompanyFile().string() + suffix);
    if (bytes)
        std::ofstream(CompanyFile(), std::ios::binary) << *bytes;
}

void AddLaterSchemaStep()
{
    OpenCompanyDatabase("KYUcbk98")->Execute("INSERT INTO YR_SCHEMA (STEP, NAME, APPLIED_DATE) VALUES (99, 'later', '')");
}

} // namespace

// A company database that cannot be used is reported as that, with its file and the cause, never as a user
// without rights; an empty file is left as it is.
TEST_P(ServerCalls, ACompanyDatabaseThatCannotBeUsedIsReportedWithItsFileAndCause)
{
    struct Case {
        const char* name;
        std::function<void()> damage;
        const char* cause;
    };
    const Case cases[] = {
        {"newer schema", [] { AddLaterSchemaStep(); }, "it has schema step 99, but this program knows steps up to"},
        {"missing", [] { ReplaceCompanyFile(std::nullopt); }, "unable to open database file"},
        {"empty", [] { ReplaceCompanyFile(std::string()); }, "The database file is empty"},
        {"no database", [] { ReplaceCompanyFile(std::string(8192, 'x')); }, "file is not a database"},
    };
    if (Remote())
        StartDaemon(); // before the damage, which would keep it from starting
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        Variant server = NewServer();
        try {
            const Integer answer = OleCall(server, "Connect", {ConnectParams("VK")}).AsInteger();
            ADD_FAILURE() << "Connect answered " << answer;
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find("The company database C:\\VKT\\Server\\Data\\KYUcbk98.db cannot be used"),
                      std::string::npos)
                << e.Message();
            EXPECT_NE(e.Message().find(c.cause), std::string::npos) << e.Message();
        }
    }
    EXPECT_EQ(std::filesystem::file_size(CompanyFile()), 8192u);
    ReplaceCompanyFile(std::string());
    EXPECT_THROW(OleCall(NewServer(), "Connect", {ConnectParams("VK")}), Exception);
    EXPECT_EQ(std::filesystem::file_size(CompanyFile()), 0u) << "an empty database file is left untouched";
    EXPECT_FALSE(std::filesystem::exists(CompanyFile().string() + "-wal"));
}


TEST_F(ServerWorld, DaemonRefusesToStartOnADatabaseOfANewerSchema)
{
    AddLaterSchemaStep();
    TServerProcess daemon;
    EXPECT_FALSE(daemon.Start(Root().string()));
    const int status = daemon.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}
