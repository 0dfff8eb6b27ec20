// The world of the provider tests: a company database (a file, or a PostgreSQL place: DbTestSupport.h) with the real schema, application-server objects
// with the level provider (one database connection each, as one per client connection), and clients whose
// header and detail datasets are built as the framework's data modules build them.
#pragma once

#include "services/db/LevelData.h"

#include "platform/com/Sconnect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

Variant NewLevelServer(const std::string& file);

// One user's datasets, recording the reconcile errors.
struct TLevelClient : TLevelDataSets {
    explicit TLevelClient(const Variant& server);
    explicit TLevelClient(TDispatchConnection* connection);

    // Lines "CODE remark [from-to formula, ...]" of every header fetched, the cursor kept.
    Lines Describe();
    Lines Ranges();

    // As the framework stamps them: a new row's version -1, an edited row's next one, made positive before the apply.
    void AddLevel(const char* code, const char* remark, std::initializer_list<std::pair<double, double>> ranges);
    void EditRemark(const char* remark);
    void StampHeader();
    void NormalizeFlags();

    // Every reconcile error raised on either dataset, "dataset kind code: message | context".
    Lines Refusals;
    std::vector<Integer> PreviousErrors;
    TReconcileAction Answer = raSkip;

private:
    void RecordRefusals();
};

class ProviderWorld : public ::testing::Test {
protected:
    void SetUp() override;

    // Levels "X1".. with lines (1-10, 11-20, ...), written straight into the file.
    void Seed(int levels, int linesEach);
    std::string Raw(const std::string& sql) { return RawText(File, sql); }
    // The first column of every row, joined by " ".
    std::string RawJoined(const std::string& sql);
    int Count(const std::string& table) { return std::stoi(Raw("SELECT COUNT(*) FROM " + table)); }

    TestDatabases Databases;
    std::string File;
};
