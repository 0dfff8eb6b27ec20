// Connections whose owners closed them, kept open in the process for the next open of the same file with the same
// options: such an open skips the engine's start (the file's log and shared memory, the read of the schema) and
// such a close its end. Used by SqliteDatabase.cpp only.
#pragma once

#include "platform/rtl/FileCache.h"
#include "services/db/KeptConnections.h"
#include "services/db/SqliteDatabase.h"

#include <memory>
#include <string>

// Leaves a connection that another process opened (this one a fork of it) to that process: closing it here would
// act on that process's locks and files. Defined in SqliteDatabase.cpp.
void AbandonSqliteCore(SqliteCore& core);

class TIdleSqliteConnections {
public:
    static TIdleSqliteConnections& Instance();

    // The connection kept last for the file opened with these options, taken out; null when there is none. A
    // connection whose file changed outside it since (another file put there, pages written in place) is closed.
    std::shared_ptr<SqliteCore> Take(const std::string& path, const DbOpenOptions& options);
    // Keeps a connection, with its file as it is now; the one kept longest ago is closed beyond the limit.
    void Keep(const std::string& path, const DbOpenOptions& options, std::shared_ptr<SqliteCore> core);

    // Whether connections opened with these options may be kept: the options say all they do.
    static bool Keepable(const DbOpenOptions& options) { return !options.Clock; }

private:
    struct Entry {
        std::string Path;
        DbOpenOptions Options;
        TFileStamp Stamp;
        std::shared_ptr<SqliteCore> Core;
    };

    TIdleSqliteConnections();

    TKeptConnections<Entry> m_kept;
};
