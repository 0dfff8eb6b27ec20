// Connections whose owners closed them, kept by the process for the next open with the same options: the most
// recently kept first, at most kMostKept of them, the one kept longest ago closed beyond that. After a fork the
// child leaves the parent's connections alone (closing them would act on the parent's sessions, locks and files).
// Used by the engines' idle lists only.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <list>
#include <mutex>
#include <optional>

template <class Entry>
class TKeptConnections {
public:
    static constexpr std::size_t kMostKept = 16;

    // abandon lets go of an entry made by another process without closing it there.
    explicit TKeptConnections(void (*abandon)(Entry&)) : m_abandon(abandon) {}

    ~TKeptConnections()
    {
        const std::lock_guard lock(m_mutex);
        Own().clear();
    }

    TKeptConnections(const TKeptConnections&) = delete;
    TKeptConnections& operator=(const TKeptConnections&) = delete;

    // The most recently kept entry that matches, taken out; none when no entry matches.
    template <class Matches>
    std::optional<Entry> Take(const Matches& matches)
    {
        const std::lock_guard lock(m_mutex);
        Entries& entries = Own();
        const auto it = std::find_if(entries.begin(), entries.end(), matches);
        if (it == entries.end())
            return std::nullopt;
        std::optional<Entry> found(std::move(*it));
        entries.erase(it);
        return found;
    }

    void Keep(Entry entry)
    {
        Entries closing; // closed after the lock is let go
        const std::lock_guard lock(m_mutex);
        Entries& entries = Own();
        entries.push_front(std::move(entry));
        while (entries.size() > kMostKept)
            closing.splice(closing.begin(), entries, std::prev(entries.end()));
    }

private:
    using Entries = std::list<Entry>;

    // Under the lock: the entries of the process that made them; after a fork those are the parent's.
    Entries& Own()
    {
        const pid_t pid = getpid();
        if (pid != m_pid) {
            for (Entry& entry : m_entries)
                m_abandon(entry);
            m_entries.clear();
            m_pid = pid;
        }
        return m_entries;
    }

    void (*const m_abandon)(Entry&);
    std::mutex m_mutex;
    pid_t m_pid = 0;
    Entries m_entries;
};
