// The world of the provider tests: a company database file with the real schema, application-server objects
// with the level provider (one database connection each, as one per client connection), and clients whose
// header and detail datasets are built as the framework's data modules build them.
#pragma once

#include "services/db/DbTestSupport.h"

#include "platform/com/Sconnect.h"
#include "platform/data/DBClient.h"
#include "services/db/ProviderServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// An application-server object of its own connection, serving "pvdMain": levels with their ranges.
class TLevelServer : public TProviderServer {
public:
    explicit TLevelServer(const std::string& file);
    ~TLevelServer() override { ReleaseProviders(); }

    TDbProvider& Main() { return Provider("pvdMain"); }

private:
    std::unique_ptr<DbConnection> m_db;
};

Variant NewLevelServer(const std::string& file);

// One user's datasets: cdsMain with its levels, cdsBody1 nested in "qryBody" with their ranges.
struct TLevelClient {
    explicit TLevelClient(const Variant& server);
    explicit TLevelClient(TDispatchConnection* connection);

    void Open()
    {
        cdsMain->Open();
        cdsBody1->Open();
    }
    // Lines "CODE remark [from-to formula, ...]" of every header fetched, the cursor kept.
    Lines Describe();
    Lines Ranges();
    bool Find(const char* code) { return cdsMain->Locate("MK001", Variant(code)); }

    // As the framework stamps them: a new row's version -1, an edited row's next one, made positive before the apply.
    void AddLevel(const char* code, const char* remark, std::initializer_list<std::pair<double, double>> ranges);
    void EditRemark(const char* remark);
    void StampHeader();
    void NormalizeFlags();

    std::unique_ptr<TComponent, TObjectFree> owner;
    TClientDataSet* cdsMain = nullptr;
    TClientDataSet* cdsBody1 = nullptr;
    TStringField* MK001 = nullptr;
    TStringField* MK002 = nullptr;
    TFloatField* MainFlag = nullptr;
    TDataSetField* qryBody = nullptr;
    TStringField* ML001 = nullptr;
    TFloatField* ML002 = nullptr;
    TFloatField* ML003 = nullptr;
    TStringField* ML004 = nullptr;
    TFloatField* BodyFlag = nullptr;

    // Every reconcile error raised on either dataset, "dataset kind code: message | context".
    Lines Refusals;
    std::vector<Integer> PreviousErrors;
    TReconcileAction Answer = raSkip;

private:
    void Build();
};

class ProviderWorld : public ::testing::Test {
protected:
    void SetUp() override;

    // Levels "X1".. with lines (1-10, 11-20, ...), written straight into the file.
    void Seed(int levels, int linesEach);
    std::string Raw(const std::string& sql) { return RawText(File, sql); }
    int Count(const std::string& table) { return std::stoi(Raw("SELECT COUNT(*) FROM " + table)); }

    TempFolder Folder;
    std::string File;
};
