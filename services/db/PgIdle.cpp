/*
 * Parks PostgreSQL connections their owners have closed and gives them to a later open with equal
 * options. Keep undoes what the owner chose before it stores a resting connection; Take starts a
 * new session on a match before handing it out.
 */
#include "services/db/PgIdle.h"

#include "services/db/PgCore.h"

#include <tuple>

namespace {

// The options match when every field tied here is equal; a connection opened with another
// StatementCacheSize, for example, is no match.
bool SameOptions(const PgOpenOptions& a, const PgOpenOptions& b)
{
    const auto fields = [](const PgOpenOptions& o) {
        return std::tie(o.Params, o.Name, o.Schema, o.CompanyDatabase, o.Create, o.CodePage, o.StatementCacheSize,
                        o.OutsideTimeLimitMs, o.OutsideStepLimit, o.ApplicationName);
    };
    return fields(a) == fields(b);
}

void Abandon(std::shared_ptr<PgCore>& core)
{
    core->Abandon();
}

} // namespace

TIdlePgConnections::TIdlePgConnections() : m_kept(Abandon) {}

TIdlePgConnections& TIdlePgConnections::Instance()
{
    static TIdlePgConnections idle;
    return idle;
}

std::shared_ptr<PgCore> TIdlePgConnections::Take(const PgOpenOptions& options, bool& exists)
{
    // A match that throws EDatabaseError or is not resting after its start is dropped, and the
    // next one is tried, until none is left.
    for (;;) {
        std::optional<std::shared_ptr<PgCore>> core = m_kept.Take(
            [&](const std::shared_ptr<PgCore>& entry) { return SameOptions(entry->Options, options); });
        if (!core)
            return nullptr;
        // A connection the server ended meanwhile fails here and is closed.
        try {
            exists = (*core)->StartSession(true);
            if ((*core)->Resting())
                return std::move(*core);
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
    m_kept.Keep(std::move(core));
}
