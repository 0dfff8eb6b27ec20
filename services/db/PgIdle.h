// PostgreSQL connections whose owners closed them, kept open in the process for the next open with the same
// options: such an open skips the connection's start (a new server process, its catalog caches, the session's
// settings) and keeps the statements the connection prepared. A connection is kept only when nothing is under way
// on it; it is handed out again reset to what a new one is. Used by PgDatabase.cpp only.
#pragma once

#include "services/db/KeptConnections.h"
#include "services/db/PgDatabase.h"

#include <memory>

class TIdlePgConnections {
public:
    static TIdlePgConnections& Instance();

    // A kept connection for these options, reset to a new one's state; null when there is none that still works.
    // exists receives whether the options' schema is there.
    std::shared_ptr<PgCore> Take(const PgOpenOptions& options, bool& exists);
    // Keeps the connection when nothing is under way on it (else it is closed with its last owner); the one kept
    // longest ago is closed beyond the limit.
    void Keep(std::shared_ptr<PgCore> core);

    // Connections made with these options may be kept: the set-up's (Create) are not.
    static bool Keepable(const PgOpenOptions& options) { return !options.Create; }

private:
    TIdlePgConnections();

    TKeptConnections<std::shared_ptr<PgCore>> m_kept;
};
