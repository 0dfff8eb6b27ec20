// A temporary folder of real SQLite files for each test, and a raw look at them beside the layer.
#pragma once

#include "services/db/SqliteDatabase.h"
#include "TestText.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "yr_db_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// What a file holds, read with the engine alone: the first column of the first row as stored (UTF-8 for texts).
inline std::string RawText(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* statement = nullptr;
    std::string out = "<error>";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        out = "<no row>";
        if (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            out = text ? std::string(text, sqlite3_column_bytes(statement, 0)) : "<null>";
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return out;
}

inline void RawExec(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

inline DbConfinement ReadAccess()
{
    DbConfinement confinement;
    confinement.Access = DbAccess::Read;
    return confinement;
}

class DbFileTest : public ::testing::Test {
protected:
    std::unique_ptr<DbConnection> Open(const std::string& name = "main.db", DbOpenOptions options = {})
    {
        options.Create = true;
        return OpenSqliteDatabase(Folder.File(name), options);
    }

    // Runs a statement that must fail and answers the message.
    static std::string FailureOf(DbConnection& db, const std::string& sql, const DbConfinement& confinement = {})
    {
        try {
            auto statement = db.Prepare(sql, confinement);
            while (statement->Step()) {
            }
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return "<no failure>";
    }

    TempFolder Folder;
};
