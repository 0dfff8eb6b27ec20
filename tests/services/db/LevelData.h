// The level data shared by the provider and dataset-routine tests: the application-server object serving
// "pvdMain" (levels with their ranges) and the client datasets built on it as the framework's data modules
// build them: cdsMain with its levels, cdsBody1 nested in "qryBody" with their ranges.
#pragma once

#include "services/db/DbTestSupport.h"

#include "platform/data/DBClient.h"
#include "services/db/ProviderServer.h"

#include <memory>

// An application-server object of its own connection (to a file, or a PostgreSQL place: DbTestSupport.h).
class TLevelServer : public TProviderServer {
public:
    explicit TLevelServer(const std::string& file) : m_db(OpenTestDatabase(file))
    {
        AddProvider("pvdMain",
                    std::make_unique<TDbProvider>(*m_db, MasterDetailLevel("YRUMK", "MK001", "", "qryBody", "YRUML",
                                                                           "ML001,ML002,ML003", "")));
    }
    ~TLevelServer() override { ReleaseProviders(); }

    TDbProvider& Main() { return Provider("pvdMain"); }

private:
    std::unique_ptr<DbConnection> m_db;
};

struct TLevelDataSets {
    TLevelDataSets() : owner(new TComponent(nullptr))
    {
        cdsMain = new TClientDataSet(owner.get());
        cdsMain->SetName("cdsMain");
        cdsMain->SetProviderName("pvdMain");
        MK001 = AddField<TStringField>(cdsMain, "MK001", 2);
        MK002 = AddField<TStringField>(cdsMain, "MK002", 255);
        MainFlag = AddField<TFloatField>(cdsMain, "FLAG");
        qryBody = AddField<TDataSetField>(cdsMain, "qryBody");
        cdsBody1 = new TClientDataSet(owner.get());
        cdsBody1->SetName("cdsBody1");
        cdsBody1->SetDataSetField(qryBody);
        ML001 = AddField<TStringField>(cdsBody1, "ML001", 2);
        ML002 = AddField<TFloatField>(cdsBody1, "ML002");
        ML003 = AddField<TFloatField>(cdsBody1, "ML003");
        ML004 = AddField<TStringField>(cdsBody1, "ML004", 255);
        BodyFlag = AddField<TFloatField>(cdsBody1, "FLAG");
    }

    void Open()
    {
        cdsMain->Open();
        cdsBody1->Open();
    }
    bool Find(const char* code) { return cdsMain->Locate("MK001", Variant(code)); }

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

private:
    template <class T>
    T* AddField(TDataSet* dataSet, const AnsiString& name, Integer size = 0)
    {
        auto* field = new T(owner.get());
        field->SetFieldName(name);
        if (size > 0)
            field->SetSize(size);
        field->SetDataSet(dataSet);
        return field;
    }
};
