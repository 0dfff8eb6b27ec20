/*
 * Lets the writers of one database file take turns within the process and sleep until another's
 * write ends. GateOf hands every name of a file the same WriterGate; a writer then calls Enter,
 * writes and calls Leave, while SyncLog works under a lock of its own and does not need the turn.
 * A process-wide count of write ends serves the waits that belong to no gate. At the end
 * MarkProcessEnding must come before WakeWaiters, because woken sleepers look at the flag again.
 */
#include "services/db/SqliteGate.h"

#include <algorithm>
#include <map>
#include <utility>

#include <sys/stat.h>
#include <time.h>

namespace SqliteDetail {

namespace {

std::atomic<bool> g_ending{false};

// A file by its device and inode, so that two names of one file share its gate.
using FileIdentity = std::pair<dev_t, ino_t>;

std::mutex g_gatesLock;
std::map<FileIdentity, std::weak_ptr<WriterGate>> g_gates;

std::mutex g_writeEndLock;
std::condition_variable g_writeEnded;
std::uint64_t g_writeEnds = 0;

void WakeAllGates()
{
    std::lock_guard lock(g_gatesLock);
    for (auto& [identity, weak] : g_gates)
        if (std::shared_ptr<WriterGate> gate = weak.lock())
            gate->WakeAll();
}

} // namespace

Int64 MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return Int64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool SyncEngineFile(sqlite3_file& file)
{
    return file.pMethods && file.pMethods->xSync(&file, SQLITE_SYNC_NORMAL) == SQLITE_OK;
}

bool ProcessEnding() { return g_ending; }

void MarkProcessEnding() { g_ending = true; }

void WakeWaiters()
{
    WakeAllGates();
    WriteEnded();
}

bool WriterGate::Enter(Int64 untilMs, bool& stop)
{
    std::unique_lock lock(m_lock);
    // untilMs is a point on MonotonicMs's scale: with 5000 asked and 4800 on the clock, the wait
    // lasts 200 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(untilMs - MonotonicMs());
    const bool open = m_open.wait_until(lock, deadline, [&] { return g_ending || !m_busy; });
    if (open && !g_ending) {
        m_busy = true;
        return true;
    }
    stop = g_ending;
    if (!m_busy)
        m_open.notify_one(); // the gate opened as this one gave up: the wake-up goes on to another
    return false;
}

void WriterGate::Leave()
{
    {
        std::lock_guard lock(m_lock);
        m_busy = false;
    }
    m_open.notify_one();
}

// Passing through the lock, though nothing is changed under it, keeps the wake-up from falling
// between a waiter's check of g_ending and its sleep.
void WriterGate::WakeAll()
{
    { std::lock_guard lock(m_lock); }
    m_open.notify_all();
}

bool WriterGate::SyncLog(sqlite3_file& log)
{
    std::unique_lock lock(m_syncLock);
    const std::uint64_t ticket = ++m_commits;
    while (m_synced < ticket) {
        if (m_syncing) {
            m_syncDone.wait(lock);
            continue;
        }
        m_syncing = true;
        // Read before the lock is released: if commits 1 to 3 are in and a fourth comes during the
        // sync, through stays 3 and the fourth needs another round.
        const std::uint64_t through = m_commits;
        lock.unlock();
        const bool synced = SyncEngineFile(log);
        lock.lock();
        m_syncing = false;
        m_syncDone.notify_all();
        if (!synced)
            return false;
        m_synced = std::max(m_synced, through);
    }
    return true;
}

std::shared_ptr<WriterGate> GateOf(const char* path)
{
    struct stat info{};
    if (!path || !*path || stat(path, &info) != 0)
        return nullptr; // an in-memory or temporary database: no other connection writes it
    std::lock_guard lock(g_gatesLock);
    // Gates that nobody holds any more are dropped here, so the map does not grow with every file
    // ever opened.
    for (auto it = g_gates.begin(); it != g_gates.end();)
        it = it->second.expired() ? g_gates.erase(it) : std::next(it);
    std::weak_ptr<WriterGate>& slot = g_gates[{info.st_dev, info.st_ino}];
    std::shared_ptr<WriterGate> gate = slot.lock();
    if (!gate) {
        gate = std::make_shared<WriterGate>();
        slot = gate;
    }
    return gate;
}

void WriteEnded()
{
    {
        std::lock_guard lock(g_writeEndLock);
        ++g_writeEnds;
    }
    g_writeEnded.notify_all();
}

bool AwaitWriteEnd(Int64 sliceMs)
{
    std::unique_lock lock(g_writeEndLock);
    const std::uint64_t seen = g_writeEnds;
    g_writeEnded.wait_for(lock, std::chrono::milliseconds(sliceMs), [&] { return g_writeEnds != seen || g_ending; });
    return !g_ending;
}

} // namespace SqliteDetail
