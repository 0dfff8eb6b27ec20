// The world of the dataset-routine tests: a private installation (launcher key, client settings, log folder and
// a fixed clock), a company database file with the real schema, an application-server object serving levels
// with their ranges, and a client holding cdsMain with cdsBody1 nested in it, as the data modules build them.
#pragma once

#include "ScratchDataRoot.h"
#include "services/db/LevelData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

struct TLevelClient : TLevelDataSets {
    // "FLAG start-end:FLAG ..." of the current header.
    std::string Flags();
};

class KnlWorld : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Levels X1.. with their lines (1-10, 11-20, ...), FLAG 1 everywhere, written straight into the file.
    void Seed(int levels, int linesEach);
    std::string Raw(const std::string& sql) { return RawText(File, sql); }
    int Count(const std::string& sql) { return std::stoi(Raw("SELECT COUNT(*) FROM " + sql)); }
    // The client on the server, opened.
    TLevelClient& Client();
    TDbProvider& Provider() { return *m_provider; }
    // The lines of today's alert log of that name.
    static Lines AlertLog(const std::string& name);
    // The client folder's settings file gets these lines.
    static void WriteClientSettings(const std::string& text);
    const std::filesystem::path& Root() const { return m_root->Path(); }

    std::string File;

private:
    std::unique_ptr<TScratchDataRoot> m_root;
    std::unique_ptr<TempFolder> m_folder;
    Variant m_server;
    TDbProvider* m_provider = nullptr;
    std::unique_ptr<TLevelClient> m_client;
};
