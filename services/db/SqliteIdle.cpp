/*
 * Keeps closed connections for reuse and hands one out when path, options and file stamp all
 * match. Keep records the file's stamp and Take compares it again, so a connection is reused only
 * if its file still looks as it did.
 */
#include "services/db/SqliteIdle.h"

#include <tuple>

namespace {

bool SameOptions(const DbOpenOptions& a, const DbOpenOptions& b)
{
    const auto fields = [](const DbOpenOptions& o) {
        return std::tie(o.Create, o.ReadOnly, o.BusyTimeoutMs, o.Wal, o.SyncEveryCommit, o.CodePage, o.Name,
                        o.CompanyDatabase, o.StatementCacheSize, o.OutsideTimeLimitMs, o.OutsideStepLimit);
    };
    // Both sides must be Keepable because a Clock is not among the compared fields.
    return fields(a) == fields(b) && TIdleSqliteConnections::Keepable(a) && TIdleSqliteConnections::Keepable(b);
}

} // namespace

TIdleSqliteConnections::TIdleSqliteConnections()
    : m_kept([](Entry& entry) { AbandonSqliteCore(*entry.Core); })
{
}

TIdleSqliteConnections& TIdleSqliteConnections::Instance()
{
    static TIdleSqliteConnections idle;
    return idle;
}

std::shared_ptr<SqliteCore> TIdleSqliteConnections::Take(const std::string& path, const DbOpenOptions& options)
{
    for (;;) {
        std::optional<Entry> found = m_kept.Take(
            [&](const Entry& entry) { return entry.Path == path && SameOptions(entry.Options, options); });
        if (!found)
            return nullptr;
        // On a mismatch found goes out of scope, giving up its connection, and the search goes on.
        if (FileStampOf(path) == found->Stamp)
            return std::move(found->Core);
    }
}

void TIdleSqliteConnections::Keep(const std::string& path, const DbOpenOptions& options,
                                  std::shared_ptr<SqliteCore> core)
{
    const TFileStamp stamp = FileStampOf(path);
    if (!stamp.Exists)
        return;
    m_kept.Keep({path, options, stamp, std::move(core)});
}
