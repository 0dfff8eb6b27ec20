// A master-detail data module owned by a stand-in document form, connected to the application server in this
// process on a data root with the demo levels Y1 and Y2 (three ranges each) in YRUMK/YRUML. The form answers
// the data module's questions (edit state, pages, required fields) and records the status-bar texts.
#pragma once

#include "../FrameworkFixture.h"
#include "../HostDouble.h"
#include "../OwnerProbe.h"

#include "framework/data/DoubleCD.h"
#include "framework/host/Brokers.h"
#include "framework/host/ServerInterface.h"
#include "platform/data/DBClient.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/DataRootSetup.h"

#include <map>
#include <memory>

// The probe answers the data module's questions from public fields that a test sets beforehand,
// and keeps counts and texts of what the module asked the form to do. DoubleModuleTest wires a
// host double, brokers, the probe and a TdmDouble together in SetUp. Tests that need rows then
// call Connect, which declares the fields before it opens the server connection. The remaining
// helpers move or edit the module's live cursors, so a call to one of them can change the current
// row for the next.
class TDoubleOwnerProbe : public TOwnerProbeBase,
                          public IBaseDataModuleOwner,
                          public ISingleDataModuleOwner,
                          public IDoubleDataModuleOwner {
public:
    bool CheckRequired(TDataSet*) override { return Required; }
    void RecordChanged(TDataSet*) override {}

    void ShowKeyInStatusBar() override { ++KeyShows; }
    void ApplyPendingBodyFormulas() override { ++FormulaRuns; }
    void SetStatusPanelText(Integer Index, const AnsiString& Text) override { Panels[Index] = Text; }
    bool IsHeadBrowsePageActive() const override { return BrowsePage; }
    bool IsBodyPagesVisible() const override { return BodyVisible; }
    bool IsBodySortEnabled() const override { return BodySort; }
    AnsiString BodyCopyFieldList() const override { return CopyFields; }
    AnsiString DocumentProgramID() const override { return "YRUK27"; }
    void ApplyGridDefaultTexts(TwwDBGrid*) override { ++GridDefaults; }
    // Notes the request as "Program/Set/Filter", so an empty filter leaves a trailing slash, then
    // builds a new collection from UDFFormulas on each call. Entries must be in UDFFormulas before
    // the module asks, because later additions do not reach a collection already handed out.
    TUDFFieldsPtr LoadUDFFormulas(const AnsiString& Program, const AnsiString& Set, const AnsiString& Filter) override
    {
        UDFAsked = Program + "/" + Set + "/" + Filter;
        TUDFFieldsPtr formulas(TUDFFields::Create());
        for (const TProbeFormula& probe : UDFFormulas) {
            TUDFField* formula = formulas->Add();
            formula->Formula = probe.Formula;
            formula->FieldName = probe.TargetField;
            // Each source name becomes its own related field that carries just the name; no
            // dataset field is bound to it here.
            for (const AnsiString& name : probe.SourceFields)
                formula->RelatedFields()->Add()->FieldName = name;
        }
        return formulas;
    }

    bool Required = true;
    bool BrowsePage = false;
    bool BodyVisible = true;
    bool BodySort = true;
    AnsiString CopyFields;
    Integer GridDefaults = 0;
    // Overwritten by each request, so it holds the latest one.
    AnsiString UDFAsked;
    // The formulas the data module is given: text, unbound source names, target column.
    struct TProbeFormula {
        AnsiString Formula;
        std::vector<AnsiString> SourceFields;
        AnsiString TargetField;
    };
    std::vector<TProbeFormula> UDFFormulas;
    Integer KeyShows = 0;
    Integer FormulaRuns = 0;
    // Keeps the last text per panel index; earlier texts for the same panel are lost.
    std::map<Integer, AnsiString> Panels;
};

class DoubleModuleTest : public FrameworkTest {
protected:
    // The order matters: the data root exists before the host double is made, and the brokers are
    // filled in before the module receives them. The module holds a plain pointer to the brokers,
    // while its lifetime belongs to m_owner.
    void SetUp() override
    {
        FrameworkTest::SetUp();
        TDataRootOptions options;
        options.LibraryFolder = std::string(YR_BINARY_DIR) + "/bin";
        SetUpDataRoot(options);
        auto [object, host] = THostDouble::Make();
        // The local variant ends with this method, so the member holds on to the host object while
        // Host is used as a plain pointer to it.
        m_hostObject = object;
        Host = host;
        m_brokers.reset(TBrokers::Create(nullptr));
        m_brokers->HostObject = m_hostObject;
        m_brokers->Counter = Host->ComCounter();
        m_brokers->UserID = DemoUserID;
        m_brokers->CompanyID = DemoCompanyID;
        m_brokers->Database = DemoDatabase;
        m_brokers->ProgramID = LevelProgramID;
        m_owner.reset(new TDoubleOwnerProbe);
        dm = TdmDouble::Create(m_owner.get());
        dm->Brokers = m_brokers.get();
        dm->cdsMain->SetProviderName(ServerProvider::Main);
    }

    // Tears down in the reverse order of SetUp: the owner goes first and takes the module with it,
    // while the brokers that the module points to still exist. After this dm and Host must not be
    // used.
    void TearDown() override
    {
        m_owner.reset();
        m_brokers.reset();
        m_hostObject.Clear();
        FrameworkTest::TearDown();
    }

    // The persistent fields a program's data module declares: header and line columns without the
    // user-defined ones, the lines nested in "qryBody" (the data module finds the nested field itself).
    void DeclareFields(bool withCalculatedColumn = false)
    {
        TDataSet* head = dm->cdsMain;
        Declare<TStringField>(head, "MK001", 2);
        Declare<TStringField>(head, "MK002", 255);
        DeclareAudit(head);
        // The nested dataset is declared as a field of the header, so the lines arrive inside the
        // header record instead of through a provider of their own.
        Declare<TDataSetField>(head, "qryBody");
        TDataSet* body = dm->cdsBody1;
        Declare<TFloatField>(body, "ML002");
        Declare<TFloatField>(body, "ML003");
        Declare<TStringField>(body, "ML004", 255);
        Declare<TStringField>(body, "ML005", 255);
        Declare<TStringField>(body, "ML001", 2);
        DeclareAudit(body);
        // A calculated column is not delivered by the server; it is declared with its own kind so
        // that the module meets a body field without stored data.
        if (withCalculatedColumn)
            Declare<TStringField>(body, "CALC", 10)->SetFieldKind(fkCalculated);
    }

    // The fields have to be declared while the datasets are still closed. A failed ASSERT_TRUE
    // here leaves this helper but not the calling test, which goes on running with the failure
    // recorded.
    void Connect(bool withCalculatedColumn = false)
    {
        DeclareFields(withCalculatedColumn);
        ASSERT_TRUE(dm->ConnectServer());
        ASSERT_TRUE(dm->cdsBody1->Active());
    }

    TDoubleOwnerProbe& Owner() { return *m_owner; }
    TBrokers& B() { return *m_brokers; }
    TField* Body(const char* name) const { return dm->cdsBody1->FieldByName(name); }
    TField* Head(const char* name) const { return dm->cdsMain->FieldByName(name); }
    // A hit also moves the header cursor to that level, and with it the nested lines.
    bool FindLevel(const char* code) const { return dm->cdsMain->Locate("MK001", Variant(code)); }

    // The lines' texts of one field in the current order.
    std::vector<AnsiString> Column(const char* name) const
    {
        std::vector<AnsiString> texts;
        // Walks the real body cursor, so cdsBody1 rests at Eof afterwards and a test must
        // reposition it before it edits a line. Values are trimmed, and a body without lines gives
        // an empty vector.
        for (dm->cdsBody1->First(); !dm->cdsBody1->Eof(); dm->cdsBody1->Next())
            texts.push_back(Trim(Body(name)->AsString()));
        return texts;
    }

    // Starts a new document: the form's insert state and a new header.
    void AddHeader(const char* code)
    {
        // The state is set before Append so that handlers running during the append already see
        // the form inserting. The header is left unposted.
        Owner().State = esInsert;
        dm->cdsMain->Append();
        Head("MK001")->SetAsString(code);
    }

    // Sets the range bounds alone and posts at once, so the module's checks on posting run inside
    // this call.
    void AddLine(double from, double to)
    {
        dm->cdsBody1->Append();
        Body("ML002")->SetAsFloat(from);
        Body("ML003")->SetAsFloat(to);
        dm->cdsBody1->Post();
    }

    THostDouble* Host = nullptr;
    TdmDouble* dm = nullptr;

private:
    // The module owns the new field. Name and size are set before the field joins the dataset, and
    // a size of 0 leaves the type's own default, as numeric and nested fields need.
    template <class T>
    T* Declare(TDataSet* dataSet, const char* name, Integer size = 0)
    {
        auto* field = new T(dm);
        field->SetFieldName(name);
        if (size > 0)
            field->SetSize(size);
        field->SetDataSet(dataSet);
        return field;
    }

    // Header and lines carry the same seven columns: FLAG, four texts of width 10 and two stamps
    // of width 17.
    void DeclareAudit(TDataSet* dataSet)
    {
        Declare<TFloatField>(dataSet, "FLAG");
        for (const char* name : {"MODIFIER", "USR_GROUP", "CREATOR", "COMPANY"})
            Declare<TStringField>(dataSet, name, 10);
        for (const char* name : {"MODI_DATE", "CREATE_DATE"})
            Declare<TStringField>(dataSet, name, 17);
    }

private:
    Variant m_hostObject;
    Owned<TBrokers> m_brokers;
    // Declared last so that it is destroyed first if the members go without TearDown, which keeps
    // the brokers alive longer than the module.
    std::unique_ptr<TDoubleOwnerProbe, TObjectFree> m_owner;
};
