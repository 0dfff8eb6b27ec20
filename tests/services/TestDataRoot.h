// A data root set up for a test as yrsetup sets one up (the demo company and its users; the demo levels unless
// the options leave them out), naming the build's libraries. Its databases are SQLite files or, when the suite runs
// on PostgreSQL, a database of the test's own there. Everything goes with the object.
#pragma once

#include "ScratchDataRoot.h"
#include "services/PgTestDatabase.h"

#include "services/setup/DataRootSetup.h"

#include <memory>
#include <string>

class TTestDataRoot {
public:
    explicit TTestDataRoot(const std::string& prefix, TDataRootOptions options = {}) : m_root(prefix)
    {
        options.LibraryFolder = std::string(YR_BINARY_DIR) + "/bin";
        if (TestsOnPostgreSql()) {
            m_pg = std::make_unique<TTestPgDatabase>();
            options.Database = m_pg->Address();
        }
        SetUpDataRoot(options);
    }

    // Whether this test is to be skipped: its PostgreSQL run with YR_SKIP_POSTGRESQL=1.
    static bool Skipped() { return TestsOnPostgreSql() && PostgreSqlSkipped(); }

    const std::filesystem::path& Path() const { return m_root.Path(); }
    std::string PgAddress() const { return m_pg ? m_pg->Address() : std::string(); }
    void Keep() { m_root.Keep(); }

private:
    // Declared first: the folder goes before the database.
    std::unique_ptr<TTestPgDatabase> m_pg;
    TScratchDataRoot m_root;
};
