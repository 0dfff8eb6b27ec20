#include "services/db/PgIdle.h"

#include "services/db/PgCore.h"

#include <unistd.h>

#include <algorithm>
#include <tuple>

namespace {

constexpr std::size_t kMostIdle = 16;

bool SameOptions(const PgOpenOptions& a, const PgOpenOptions& b)
{
    const auto fields = [](const PgOpenOptions& o) {
        return std::tie(o.Params, o.Name, o.Schema, o.CompanyDatabase, o.Create, o.CodePage, o.StatementCacheSize,
                        o.OutsideTimeLimitMs, o.OutsideStepLimit, o.ApplicationName);
    };
    return fields(a) == fields(b);
}

} // namespace

TIdlePgConnections& TIdlePgConnections::Instance()
{
    static TIdlePgConnections idle;
    return idle;
}

TIdlePgConnections::~TIdlePgConnections()
{
    const std::lock_guard lock(m_mutex);
    Own().clear();
}

TIdlePgConnections::Entries& TIdlePgConnections::Own()
{
    const pid_t pid = getpid();
    if (pid != m_pid) {
        for (const std::shared_ptr<PgCore>& core : m_entries)
            core->Abandon();
        m_entries.clear();
        m_pid = pid;
    }
    return m_entries;
}

std::shared_ptr<PgCore> TIdlePgConnections::Take(const PgOpenOptions& options, bool& exists)
{
    for (;;) {
        std::shared_ptr<PgCore> core;
        {
            const std::lock_guard lock(m_mutex);
            Entries& entries = Own();
            const auto it = std::find_if(entries.begin(), entries.end(), [&](const std::shared_ptr<PgCore>& entry) {
                return SameOptions(entry->Options, options);
            });
            if (it == entries.end())
                return nullptr;
            core = std::move(*it);
            entries.erase(it);
        }
        // A connection the server ended meanwhile fails here and is closed.
        try {
            exists = core->StartSession(true);
            if (core->Resting())
                return core;
        } catch (const EDatabaseError&) {
        }
    }
}

void TIdlePgConnections::Keep(std::shared_ptr<PgCore> core)
{
    if (!core->Resting())
        return;
    // Back to the options' own database names: what the owner attached or chose goes.
    PgCore& kept = *core;
    if (!kept.Dialect.Attached.empty() || kept.Dialect.CompanyDatabase != kept.Options.CompanyDatabase) {
        kept.Dialect.Attached.clear();
        kept.Dialect.CompanyDatabase = kept.Options.CompanyDatabase;
        kept.ClearIdle();
    }
    kept.LastChanges = 0;
    Entries closing;
    const std::lock_guard lock(m_mutex);
    Entries& entries = Own();
    entries.push_front(std::move(core));
    while (entries.size() > kMostIdle)
        closing.splice(closing.begin(), entries, std::prev(entries.end()));
}
