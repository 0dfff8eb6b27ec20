// The turns of this process's SQLite writers and what every connection of the process shares: writers of one
// database file take turns at its gate, a commit's log is synced once for all that end together, and the
// process's end wakes whoever waits. Used by SqliteDatabase.cpp only.
#pragma once

#include "platform/rtl/System.h"

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace SqliteDetail {

Int64 MonotonicMs();

// Syncs a file of the engine's through its own file object; false when the disk did not confirm it.
bool SyncEngineFile(sqlite3_file& file);

// Whether the process is ending (InterruptDatabaseWork): nothing waits or starts any more.
bool ProcessEnding();
// Marks the process as ending; WakeWaiters then wakes every writer that waits at a gate or for another's write.
void MarkProcessEnding();
void WakeWaiters();

// Writers of one database file in this process take turns at its gate: a write transaction that must wait for
// another sleeps on a condition until that one ends, instead of polling in the engine's busy handler. Whoever
// is running when the gate opens may take it (a queue in arrival order would hand the file to a waiter that is
// not yet running, and stall every writer behind it). Writers of other processes are still waited for by the
// engine's busy handler (AwaitWriteEnd).
class WriterGate {
public:
    // False when the time ran out or the process is ending (stop says which).
    bool Enter(Int64 untilMs, bool& stop);
    void Leave();
    void WakeAll();

    // The checkpoints of the file's log made by this process's connections: one at a time, and only once the log
    // has grown by a checkpoint's worth since the last (while writers keep the log from starting again, it stays
    // long, and a checkpoint at every commit would sync the files for a few pages each time).
    bool CheckpointDue(int frames) const
    {
        const int last = m_checkpointedAt.load(std::memory_order_relaxed);
        return frames < last || frames - last >= kCheckpointFrames;
    }
    template <class Checkpoint>
    void RunCheckpoint(const Checkpoint& checkpoint)
    {
        if (m_checkpointing.exchange(true))
            return;
        m_checkpointedAt.store(checkpoint(), std::memory_order_relaxed);
        m_checkpointing.store(false);
    }

    static constexpr int kCheckpointFrames = 1000; // the engine's default

    // Makes the file's log durable up to this commit, written before: commits that end while a sync is under way
    // share the next one (a write transaction need not hold the gate while the disk syncs). False when the sync
    // failed.
    bool SyncLog(sqlite3_file& log);

private:
    std::mutex m_lock;
    std::condition_variable m_open;
    bool m_busy = false;
    std::atomic<bool> m_checkpointing{false};
    std::atomic<int> m_checkpointedAt{0};
    std::mutex m_syncLock;
    std::condition_variable m_syncDone;
    bool m_syncing = false;
    std::uint64_t m_commits = 0;
    std::uint64_t m_synced = 0;
};

// The gate of a database file, shared by every name of the file; null for an in-memory or temporary database.
std::shared_ptr<WriterGate> GateOf(const char* path);

// Every end of a write in this process, for the engine's busy handler to wait on.
void WriteEnded();
// Waits up to sliceMs for a write of this process to end; false when the process is ending.
bool AwaitWriteEnd(Int64 sliceMs);

} // namespace SqliteDetail
