// A client of the inspection levels as the module's data module is one: the header dataset cdsMain on the
// provider "pvdMain" with its lines cdsBody1 nested in "qryBody", the audit columns and the row version FLAG
// stamped on new and edited rows, and the pending FLAGs made positive before a save.
#pragma once

#include "platform/data/DBClient.h"
#include "platform/rtl/Variants.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TLevelClient {
public:
    explicit TLevelClient(const Variant& server, const char* user = "VK") : m_user(user)
    {
        m_owner.reset(new TComponent(nullptr));
        cdsMain = new TClientDataSet(m_owner.get());
        cdsMain->SetName("cdsMain");
        cdsMain->SetProviderName("pvdMain");
        cdsMain->SetAppServer(server);
        cdsBody1 = new TClientDataSet(m_owner.get());
        cdsBody1->SetName("cdsBody1");
        auto onError = [this](TCustomClientDataSet* dataSet, EReconcileError* e, TUpdateKind, TReconcileAction&) {
            TField* key = dataSet->FindField("MK001");
            key = key ? key : dataSet->FindField("ML001");
            Refusals.push_back({e->ErrorCode, e->Message(), key ? key->AsString() : AnsiString()});
        };
        cdsMain->OnReconcileError = onError;
        cdsBody1->OnReconcileError = onError;
    }

    // Opens the headers the condition selects (all for an empty one), with their lines.
    void Open(const AnsiString& where = "", const AnsiString& order = "")
    {
        cdsBody1->Close();
        cdsMain->Close();
        cdsMain->DataRequest(VarArrayOf({Variant(where), Variant(order)}));
        cdsMain->Open();
        cdsBody1->SetDataSetField(static_cast<TDataSetField*>(cdsMain->FieldByName("qryBody")));
        cdsBody1->Open();
    }

    bool Find(const AnsiString& level) { return cdsMain->Locate("MK001", Variant(level), {}); }

    // A new level with its ranges (start, end), stamped as the framework stamps new rows.
    void AddLevel(const AnsiString& level, const AnsiString& remark,
                  const std::vector<std::pair<double, double>>& ranges)
    {
        cdsMain->Append();
        Stamp(cdsMain, level);
        cdsMain->FieldByName("MK002")->SetAsString(remark);
        for (const auto& [from, to] : ranges) {
            cdsBody1->Append();
            Stamp(cdsBody1, level);
            cdsBody1->FieldByName("ML002")->SetAsFloat(from);
            cdsBody1->FieldByName("ML003")->SetAsFloat(to);
            cdsBody1->FieldByName("ML004")->SetAsString("SQRT([N] ) + 1");
            cdsBody1->Post();
        }
        cdsMain->Post();
    }

    // Edits the current header's remark, stepping its FLAG as an edit does.
    void EditRemark(const AnsiString& remark)
    {
        cdsMain->Edit();
        TField* flag = cdsMain->FieldByName("FLAG");
        flag->SetAsInteger((flag->AsInteger() + 1) % 1000);
        cdsMain->FieldByName("MODIFIER")->SetAsString(m_user);
        cdsMain->FieldByName("MK002")->SetAsString(remark);
        cdsMain->Post();
    }

    // Applies the change log as one delta; the error count.
    Integer Save(Integer maxErrors = 0)
    {
        Refusals.clear();
        return cdsMain->ApplyUpdates(maxErrors);
    }

    // The current header's lines as "start-end".
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next())
            lines.push_back(cdsBody1->FieldByName("ML002")->AsString() + "-" +
                            cdsBody1->FieldByName("ML003")->AsString());
        return lines;
    }

    struct Refusal {
        Integer Code;
        AnsiString Message;
        AnsiString Level; // the refused row's
    };
    std::vector<Refusal> Refusals;
    TClientDataSet* cdsMain = nullptr;
    TClientDataSet* cdsBody1 = nullptr;

private:
    void Stamp(TDataSet* dataSet, const AnsiString& level)
    {
        dataSet->FieldByName(dataSet == cdsMain ? "MK001" : "ML001")->SetAsString(level);
        dataSet->FieldByName("COMPANY")->SetAsString("KYUcbk98");
        dataSet->FieldByName("CREATOR")->SetAsString(m_user);
        dataSet->FieldByName("USR_GROUP")->SetAsString("G01");
        dataSet->FieldByName("CREATE_DATE")->SetAsString("20240101");
        dataSet->FieldByName("FLAG")->SetAsInteger(1);
    }

    struct TFree {
        void operator()(TComponent* c) const { c->Free(); }
    };
    std::unique_ptr<TComponent, TFree> m_owner;
    AnsiString m_user;
};
