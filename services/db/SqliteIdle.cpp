#include "services/db/SqliteIdle.h"

#include <unistd.h>

#include <algorithm>

#include <tuple>

namespace {

constexpr std::size_t kMostIdle = 16;

bool SameOptions(const DbOpenOptions& a, const DbOpenOptions& b)
{
    const auto fields = [](const DbOpenOptions& o) {
        return std::tie(o.Create, o.ReadOnly, o.BusyTimeoutMs, o.Wal, o.SyncEveryCommit, o.CodePage, o.Name,
                        o.CompanyDatabase, o.StatementCacheSize, o.OutsideTimeLimitMs, o.OutsideStepLimit);
    };
    return fields(a) == fields(b) && TIdleSqliteConnections::Keepable(a) && TIdleSqliteConnections::Keepable(b);
}

} // namespace

TIdleSqliteConnections& TIdleSqliteConnections::Instance()
{
    static TIdleSqliteConnections idle;
    return idle;
}

TIdleSqliteConnections::~TIdleSqliteConnections()
{
    const std::lock_guard lock(m_mutex);
    Own().clear();
}

TIdleSqliteConnections::Entries& TIdleSqliteConnections::Own()
{
    const pid_t pid = getpid();
    if (pid != m_pid) {
        for (Entry& entry : m_entries)
            AbandonSqliteCore(*entry.Core);
        m_entries.clear();
        m_pid = pid;
    }
    return m_entries;
}

std::shared_ptr<SqliteCore> TIdleSqliteConnections::Take(const std::string& path, const DbOpenOptions& options)
{
    for (;;) {
        Entry found;
        {
            const std::lock_guard lock(m_mutex);
            Entries& entries = Own();
            const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) {
                return entry.Path == path && SameOptions(entry.Options, options);
            });
            if (it == entries.end())
                return nullptr;
            found = std::move(*it);
            entries.erase(it);
        }
        if (FileStampOf(path) == found.Stamp)
            return std::move(found.Core);
    }
}

void TIdleSqliteConnections::Keep(const std::string& path, const DbOpenOptions& options,
                                  std::shared_ptr<SqliteCore> core)
{
    const TFileStamp stamp = FileStampOf(path);
    if (!stamp.Exists)
        return;
    Entries closing;
    const std::lock_guard lock(m_mutex);
    Entries& entries = Own();
    entries.push_front({path, options, stamp, std::move(core)});
    while (entries.size() > kMostIdle)
        closing.splice(closing.begin(), entries, std::prev(entries.end()));
}
