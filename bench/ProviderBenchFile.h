// What the provider benchmarks share: a database file with the inspection-level schema (codes widened to hold six
// digits), the plain prepared inserts of a document, and an in-process server whose provider reads headers with
// their lines.
#pragma once

#include "platform/data/DBClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "services/db/ProviderServer.h"
#include "services/db/SqliteDatabase.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace providerbench {

inline std::string Code(int n)
{
    char code[16];
    std::snprintf(code, sizeof code, "H%06d", n);
    return code;
}

// A database file with the schema (codes widened to hold six digits) in a folder of its own.
class TBenchFile {
public:
    explicit TBenchFile(const char* name)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "yr_bench_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_folder = pattern;
        Path = (m_folder / name).string();
        std::ifstream file(std::string(YR_SOURCE_DIR) + "/services/setup/sql/company/001_inspection_levels.sql");
        std::stringstream script;
        script << file.rdbuf();
        std::string sql = script.str();
        for (size_t at; (at = sql.find("VARCHAR(2)")) != std::string::npos;)
            sql.replace(at, 10, "VARCHAR(10)");
        DbOpenOptions options;
        options.Create = true;
        OpenSqliteDatabase(Path, options)->ExecScript(Utf8ToAnsi(sql, 936));
    }
    ~TBenchFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::string Path;

private:
    std::filesystem::path m_folder;
};

// The file opened plainly in WAL mode; syncEveryCommit as the layer's option of that name does it (FULL waits for
// the disk at every commit, NORMAL at checkpoints only).
inline sqlite3* OpenRaw(const std::string& path, bool syncEveryCommit = false)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, syncEveryCommit ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", nullptr, nullptr,
                 nullptr);
    return db;
}

// The plain way to write a document: prepared inserts of every column the provider would write.
class TPlainWriter {
public:
    explicit TPlainWriter(sqlite3* db) : m_db(db)
    {
        sqlite3_prepare_v2(db,
                           "INSERT INTO YRUMK (MK001, MK002, FLAG, CREATE_DATE, USR_GROUP, CREATOR, COMPANY) "
                           "VALUES (?, ?, 1, '20240611', 'G01', 'VK', 'KYUcbk98')",
                           -1, &m_head, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO YRUML (ML002, ML003, ML004, ML005, ML001, COMPANY, CREATOR, USR_GROUP, "
                           "CREATE_DATE, FLAG) VALUES (?, ?, 'SQRT([N] )+1', ?, ?, 'KYUcbk98', 'VK', 'G01', "
                           "'20240611', 1)",
                           -1, &m_line, nullptr);
    }
    ~TPlainWriter()
    {
        sqlite3_finalize(m_head);
        sqlite3_finalize(m_line);
    }

    void Document(int n, int lines)
    {
        const std::string code = Code(n);
        const std::string remark = reinterpret_cast<const char*>(u8"检验水平 ") + std::to_string(n);
        sqlite3_bind_text(m_head, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(m_head, 2, remark.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(m_head);
        sqlite3_reset(m_head);
        for (int l = 0; l < lines; ++l) {
            sqlite3_bind_double(m_line, 1, 100.0 * l + 1);
            sqlite3_bind_double(m_line, 2, 100.0 * l + 100);
            sqlite3_bind_text(m_line, 3, reinterpret_cast<const char*>(u8"备注"), -1, SQLITE_STATIC);
            sqlite3_bind_text(m_line, 4, code.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(m_line);
            sqlite3_reset(m_line);
        }
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_head = nullptr;
    sqlite3_stmt* m_line = nullptr;
};

// Documents 1 to headers, each with its lines, written plainly in one transaction.
inline void WriteDocuments(sqlite3* db, int headers, int lines)
{
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    {
        TPlainWriter writer(db);
        for (int n = 1; n <= headers; ++n)
            writer.Document(n, lines);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// An in-process application server with one provider: the headers of YRUMK with their lines of YRUML.
class TBenchServer : public TProviderServer {
public:
    explicit TBenchServer(const std::string& file, const DbOpenOptions& options = {})
        : m_db(OpenSqliteDatabase(file, options))
    {
        AddProvider("pvdMain", std::make_unique<TDbProvider>(*m_db, MasterDetailLevel("YRUMK", "MK001", "", "qryBody",
                                                                                       "YRUML", "ML001,ML002,ML003",
                                                                                       "")));
    }
    ~TBenchServer() override { ReleaseProviders(); }

private:
    std::unique_ptr<DbConnection> m_db;
};

using DataSetPtr = std::unique_ptr<TClientDataSet, TObjectFree>;

inline DataSetPtr NewClient(const Variant& server)
{
    DataSetPtr cds(new TClientDataSet(nullptr));
    cds->SetProviderName("pvdMain");
    cds->SetAppServer(server);
    return cds;
}

} // namespace providerbench
