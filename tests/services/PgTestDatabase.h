// The PostgreSQL side of the server suites. A test program runs on PostgreSQL when YR_TEST_DATABASE is
// "postgresql" (ctest registers the server suites a second time so): each test then gets a database of its own
// on the throw-away cluster ctest started (tools/pg-test-cluster; "postgresql:STATE" names its state folder), or,
// run alone, on one the program starts for itself. YR_SKIP_POSTGRESQL=1 skips those tests, saying so; without
// it a missing PostgreSQL fails them.
#pragma once

#include "services/db/PgDatabase.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

inline std::string TestDatabaseSetting()
{
    const char* engine = std::getenv("YR_TEST_DATABASE");
    return engine ? engine : "";
}

inline bool TestsOnPostgreSql()
{
    const std::string engine = TestDatabaseSetting();
    return engine == "postgresql" || engine.rfind("postgresql:", 0) == 0;
}

inline bool PostgreSqlSkipped()
{
    const char* skip = std::getenv("YR_SKIP_POSTGRESQL");
    return skip && std::string(skip) == "1";
}

// The socket folder of the tests' cluster; the program's own cluster when ctest started none.
inline const std::string& TestPgHost()
{
    struct TOwnCluster {
        std::string State;
        std::string Host;
        ~TOwnCluster()
        {
            if (!State.empty())
                std::system(("'" YR_SOURCE_DIR "/tools/pg-test-cluster' stop '" + State + "' >/dev/null 2>&1").c_str());
        }
    };
    static TOwnCluster cluster = [] {
        TOwnCluster own;
        std::string state;
        if (const std::string setting = TestDatabaseSetting(); setting.size() > 11) {
            state = setting.substr(11);
        } else {
            char pattern[] = "/tmp/yr_pgstate_XXXXXX";
            if (!mkdtemp(pattern))
                throw std::runtime_error("cannot make a folder for the PostgreSQL test cluster");
            state = own.State = pattern;
            const std::string start = "'" YR_SOURCE_DIR "/tools/pg-test-cluster' start '" + state + "' >&2";
            if (std::system(start.c_str()) != 0)
                throw std::runtime_error("the PostgreSQL test cluster did not start (see above)");
        }
        std::ifstream host(state + "/host");
        if (!std::getline(host, own.Host) || own.Host.empty())
            throw std::runtime_error("no PostgreSQL test cluster runs (" + state +
                                     "/host is missing): run the tests through ctest, or install PostgreSQL");
        return own;
    }();
    return cluster.Host;
}

inline std::vector<std::pair<std::string, std::string>> TestPgServer()
{
    return {{"host", TestPgHost()}, {"user", "postgres"}};
}

// A new database on the tests' cluster, its address for yrsetup --database.
class TTestPgDatabase {
public:
    TTestPgDatabase()
    {
        static std::atomic<int> serial{0};
        m_name = "yr_test_" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
        PgCreateDatabase(TestPgServer(), m_name);
    }
    ~TTestPgDatabase()
    {
        try {
            PgDropDatabase(TestPgServer(), m_name);
        } catch (...) {
            // The cluster is gone with the run.
        }
    }
    TTestPgDatabase(const TTestPgDatabase&) = delete;
    TTestPgDatabase& operator=(const TTestPgDatabase&) = delete;

    const std::string& Name() const { return m_name; }
    std::string Address() const { return "postgresql:///" + m_name + "?host=" + TestPgHost() + "&user=postgres"; }

private:
    std::string m_name;
};
