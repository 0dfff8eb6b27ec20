/*
 * Counts how often SQLite syncs its write-ahead log, to check that a commit returns after its sync
 * when it must, and that a failed sync is reported. While a TLogSyncCounter lives, a copy of the
 * default file system is the default one; its open call swaps the method table of log files so
 * that their syncs pass through CountedSync. The counter and the failure switch are globals, since
 * SQLite's callbacks are plain functions. A connection must be opened while the counter exists to
 * be counted.
 */
#include "DbTestSupport.h"

#include <sqlite3.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A file system over the default one whose write-ahead logs count their syncs and can be told to fail them; the
// default while a test holds it.
std::atomic<int> g_logSyncs{0};
std::atomic<bool> g_failLogSyncs{false};
const sqlite3_io_methods* g_logMethods = nullptr;
sqlite3_io_methods g_countingLogMethods;

int CountedSync(sqlite3_file* file, int flags)
{
    // Counted before the outcome is known, so a sync that is made to fail counts too.
    ++g_logSyncs;
    return g_failLogSyncs ? SQLITE_IOERR_FSYNC : g_logMethods->xSync(file, flags);
}

int OpenCounting(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    // The base is called with its own structure, not with the copy: the copy's pAppData holds the
    // base pointer, while the base may keep data of its own in that field.
    auto* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
    const int rc = base->xOpen(base, name, file, flags, outFlags);
    if (rc == SQLITE_OK && (flags & SQLITE_OPEN_WAL) && file->pMethods) {
        if (!g_logMethods) {
            // The real table is remembered and copied at the first log file opened, then reused
            // with just xSync replaced.
            g_logMethods = file->pMethods;
            g_countingLogMethods = *file->pMethods;
            g_countingLogMethods.xSync = CountedSync;
        }
        // A file with some other method table keeps it, because the copied functions would not
        // belong to it.
        if (file->pMethods == g_logMethods)
            file->pMethods = &g_countingLogMethods;
    }
    return rc;
}

class TLogSyncCounter {
public:
    TLogSyncCounter()
    {
        // Static, because SQLite keeps the pointer it is given and does not copy the structure.
        // The base is looked up before the copy is registered, so it is the ordinary default.
        static sqlite3_vfs vfs = [] {
            sqlite3_initialize();
            sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
            sqlite3_vfs counting = *base;
            counting.zName = "yr-log-sync-counter";
            counting.pAppData = base;
            counting.xOpen = OpenCounting;
            return counting;
        }();
        m_vfs = &vfs;
        // The 1 makes it the default, which is how connections that name no file system end up on
        // it.
        sqlite3_vfs_register(m_vfs, 1);
        g_logSyncs = 0;
        g_failLogSyncs = false;
    }
    ~TLogSyncCounter()
    {
        g_failLogSyncs = false;
        sqlite3_vfs_unregister(m_vfs);
    }

private:
    sqlite3_vfs* m_vfs;
};

class LogSyncs : public DbFileTest {
protected:
    void SetUp() override
    {
        if (OnPostgreSql())
            GTEST_SKIP() << "about SQLite's write-ahead log";
    }

    std::unique_ptr<DbConnection> OpenLogged(bool syncEveryCommit)
    {
        DbOpenOptions options;
        options.Create = true;
        options.SyncEveryCommit = syncEveryCommit;
        // No clock option: the connection is made afresh, on the counting file system.
        auto db = OpenSqliteDatabase(File("logged.db"), options);
        db->Execute("CREATE TABLE IF NOT EXISTS T (ID INTEGER PRIMARY KEY, V TEXT)");
        return db;
    }

    // The caller chooses the id, which must be new to the file, since ID is the primary key.
    static void InsertCommitted(DbConnection& db, int id)
    {
        db.BeginTransaction();
        db.Execute("INSERT INTO T (ID, V) VALUES (" + std::to_string(id) + ", 'x')");
        db.CommitTransaction();
    }

    // A member of the fixture, so it is registered before the test body opens a connection and
    // removed after the body's local connections are gone.
    TLogSyncCounter Counter;
};

} // namespace

TEST_F(LogSyncs, EachCommitIsSyncedBeforeItReturnsOnlyWhenEveryCommitMustBe)
{
    for (const bool syncEveryCommit : {true, false}) {
        SCOPED_TRACE(syncEveryCommit);
        auto db = OpenLogged(syncEveryCommit);
        EXPECT_EQ(db->QueryValue("PRAGMA synchronous").AsInt64(), 1); // the engine leaves syncing the log to us
        // Both rounds write to the same file, so the ids are kept apart: 10 to 13 and 19 in the
        // first, 0 to 3 and 9 in the second.
        InsertCommitted(*db, syncEveryCommit * 10); // a log written from its start again syncs its header once
        for (int commit = 1; commit <= 3; ++commit) {
            const int before = g_logSyncs;
            InsertCommitted(*db, syncEveryCommit * 10 + commit);
            EXPECT_EQ(g_logSyncs > before, syncEveryCommit) << "commit " << commit;
        }
        const int before = g_logSyncs;
        db->Execute("INSERT INTO T (ID, V) VALUES (" + std::to_string(syncEveryCommit * 10 + 9) + ", 'outside')");
        EXPECT_EQ(g_logSyncs > before, syncEveryCommit) << "a write outside a transaction";
    }
}

TEST_F(LogSyncs, ACommitTheDiskDidNotConfirmIsReported)
{
    auto db = OpenLogged(true);
    // Switched on after the open, so that the commit is what meets the failure.
    g_failLogSyncs = true;
    try {
        InsertCommitted(*db, 1);
        ADD_FAILURE() << "the commit reported success";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.Message()).find("did not confirm"), std::string::npos) << e.Message();
    }
    g_failLogSyncs = false;
    // The failed commit must still end its transaction, or the next insert could not begin one of
    // its own.
    EXPECT_EQ(db->TransactionDepth(), 0);
    InsertCommitted(*db, 2);
}

TEST_F(LogSyncs, CommitsOfManyConnectionsAtOnceAllLand)
{
    constexpr int kThreads = 8;
    constexpr int kCommits = 25;
    // Creates the file and its table before the threads start, and lets OpenCounting fill its
    // plain globals while a single thread is running.
    OpenLogged(true);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            try {
                auto db = OpenLogged(true);
                for (int c = 0; c < kCommits; ++c)
                    InsertCommitted(*db, 1000 + t * kCommits + c);
            } catch (const EDatabaseError&) {
                // An exception that left the thread's function would end the whole process, so it
                // is counted and checked after the joins.
                ++failures;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(OpenLogged(true)->QueryValue("SELECT COUNT(*) FROM T").AsInt64(), kThreads * kCommits);
    // At least one sync is asked for, not 200, which leaves commits free to share one.
    EXPECT_GE(g_logSyncs, 1);
}
