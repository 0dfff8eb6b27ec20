// Inspection levels as a document program whose confirm goes through the sign-off system: the header's UDF01
// is the confirm state, UDF03 the sign-off status; the settings of every document type ("****") route confirm
// and unconfirm through sign-off and map the level, its remark and the lines' formulas. The form runs over the
// in-process application server with the host's own automation object, whose counter hands jobs to the approval
// system's stand-in in the data root; the confirm itself is done by "VolmerixC.Class1".
#pragma once

#include "../frmdouble/DoubleFormWorld.h"
#include "../../ShellCommand.h"

#include "framework/forms/FOQInfo.h"
#include "framework/forms/SetOQINFO.h"
#include "platform/com/AutoObject.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Grids.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "services/host/HostObject.h"
#include "services/orquin/OrquinJobs.h"

#include <filesystem>
#include <string>

class TdmSignOffLevels : public TdmLevelsDouble {
    DECLARE_CLASS(TdmSignOffLevels, TdmLevelsDouble)
public:
    explicit TdmSignOffLevels(TComponent* owner) : TdmLevelsDouble(owner)
    {
        static_cast<TStringField*>(cdsMain->FieldByName("MK001"))->SetSize(20);
        for (const char* name : {"UDF01", "UDF03"}) {
            auto* field = TStringField::Create(this);
            field->SetFieldName(name);
            field->SetName(AnsiString("cdsMain") + name);
            field->SetSize(255);
            field->SetDataSet(cdsMain);
        }
    }
};

class TfrmSignOffLevels : public TfrmDouble {
    DECLARE_CLASS(TfrmSignOffLevels, TfrmDouble)
public:
    explicit TfrmSignOffLevels(TComponent* owner) : TfrmDouble(owner)
    {
        DataModule = TdmSignOffLevels::Create(this);
        ConfirmFieldName = "UDF01";
        SignOffStatusFieldName = "UDF03";
    }
    TdmDouble* Dm() const { return DoubleModule(); }
};

// One sign-off job as the approval system keeps it.
struct TStoredJob {
    Int64 Id = 0;
    AnsiString State;
    AnsiString Values;
    AnsiString Urgency;
    AnsiString Contact;
    Integer Pages = 0;
};

class SignOffForm : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        SetUpDemoDataRoot();
        auto system = OpenSystemDatabase();
        for (const auto& [name, value] : {std::pair<const char*, const char*>{"TXN_CONFIRM_FIELD", "UDF01"},
                                          {"SIGNOFF_STATUS_FIELD", "UDF03"}})
            system->Execute("INSERT INTO ZEBMS (MS001, MS002, MS003) VALUES (?, ?, ?)",
                            {AnsiString(LevelProgramID), AnsiString(name), AnsiString(value)});
        // Sign-off settings 5 and 6 of the program record name the sign-off forms.
        system->Execute("UPDATE ZEBMB SET MB007 = 'OQ', MB008 = 'OQ' WHERE MB001 = ?", {AnsiString(LevelProgramID)});
        Company("UPDATE YRUMK SET UDF01 = 'N', UDF03 = '0', FLAG = 1", {});
        Company("INSERT INTO ZEBMQ (MQ001, MQ002, MQ003, MQ006, MQ007, MQ008) VALUES (?, '****', 'C', 'Y', 'N', 'N')",
                {AnsiString(LevelProgramID)});
        Company("INSERT INTO OQSMC (MC001, MC002, MC006, MC007, MC008) VALUES (?, '****', 'C', 'Y', 'N')",
                {AnsiString(LevelProgramID)});
        const std::pair<const char*, const char*> mapped[] = {
            {"MK001", "YRUMK"}, {"MK002", "YRUMK"}, {"ML004", "YRUML"}};
        Integer line = 0;
        for (const auto& [field, table] : mapped) {
            ++line;
            Company("INSERT INTO ZEBMU (MU001, MU002, MU003, MU004, MU005, MU006, MU007) "
                    "VALUES (?, '****', ?, 'FORM-LV', ?, ?, ?)",
                    {AnsiString(LevelProgramID), line, AnsiString(field), AnsiString(table),
                     AnsiString("LV_") + field});
        }
        system->Execute("UPDATE VKTMB SET MB008 = 'http://approvals.example/', MB009 = 'opinion' WHERE MB001 = ?",
                        {AnsiString(DemoCompanyID)});
    }

    void TearDown() override
    {
        m_form.reset();
        m_host.Clear();
        FrameworkTest::TearDown();
    }

    // Starts the form as the host does; Web: the web sign-off mode.
    void Start(bool Web = false)
    {
        const DispatchPtr host = MakeAutoObject<THostObject>();
        m_object = static_cast<THostObject*>(host.Get());
        m_host = Variant(host);
        m_form.reset(TfrmSignOffLevels::Create(nullptr));
        m_form->SetModuleFileName(ModulePath);
        TBrokers& brokers = *m_form->Brokers;
        brokers.HostObject = m_host;
        brokers.UserID = DemoUserID;
        brokers.CompanyID = DemoCompanyID;
        brokers.Database = DemoDatabase;
        brokers.ProgramID = LevelProgramID;
        ASSERT_TRUE(brokers.Connect());
        brokers.SetSysInfoValue("SYS060", "Y");
        brokers.SetSysInfoValue("SYS174", Web ? "Y" : "N");
        brokers.SetSysInfoValue("SYS025", "1");
        m_form->InitContext();
        // As the host's start gives it from the program record: the level program prints its own documents.
        m_form->PrintProgramID = Trim(brokers.GetPrintProgramID());
        m_form->LoadRequiredFields();
        m_form->AfterInit();
        m_form->IsKeepOnAdd = false;
        Script().Clear();
    }

    TfrmSignOffLevels& Form() { return *m_form; }
    TwwClientDataSet* Main() { return Form().Dm()->cdsMain; }
    THostObject& Host() { return *m_object; }

    // Reads the levels again and moves to one, as a refresh would.
    void OpenAt(const char* Level)
    {
        ASSERT_TRUE(Form().OpenMain(Main(), "", "MK001"));
        Form().ApplyRights();
        ASSERT_TRUE(Main()->Locate("MK001", AnsiString(Level), {})) << Level;
        Form().RefreshToolbar();
    }

    // The next send-info dialog is answered with the urgency item and the contact person.
    static void AnswerSendInfo(Integer Urgency, const char* Contact)
    {
        Script().Act([Urgency, Contact](TCustomForm& form) {
            auto& dialog = dynamic_cast<TfrmSetOQINFO&>(form);
            dialog.cbo01->SetItemIndex(Urgency);
            dialog.ed02->SetText(Contact);
            dialog.btnOK->Click();
        });
    }

    // Sends the current level for confirm; a refusal reported with an error aborts silently.
    void SendForConfirm()
    {
        try {
            Form().miGoConfirmClick(Form().miGoConfirm);
        } catch (const EAbort&) {
        }
    }

    static void Company(const char* Sql, const std::vector<DbValue>& Values)
    {
        OpenCompanyDatabase(DemoDatabase)->Execute(Sql, Values);
    }

    static AnsiString Stored(const char* Level, const char* Column)
    {
        return OpenCompanyDatabase(DemoDatabase)
            ->QueryValue("SELECT " + std::string(Column) + " FROM YRUMK WHERE MK001 = ?", {AnsiString(Level)})
            .AsText();
    }

    static Int64 QueuedCount()
    {
        return OpenCompanyDatabase(DemoDatabase)->QueryValue("SELECT COUNT(*) FROM OQJOBQUE").AsInt64();
    }

    static std::vector<TStoredJob> Jobs()
    {
        auto system = OpenSystemDatabase();
        std::vector<TStoredJob> jobs;
        for (const TOrquinJob& job : ListOrquinJobs(*system, true))
            jobs.push_back({job.Id, job.State, job.Values, job.Urgency, job.Contact, job.Pages});
        return jobs;
    }

    // The approver's command, as a person runs it.
    static TShellResult Approver(const std::string& Arguments)
    {
        return Shell(std::string(YR_BINARY_DIR) + "/bin/yrapprove --data-root '" + DataRootUtf8() + "' " + Arguments);
    }

    static bool Showed(const AnsiString& Text)
    {
        for (const TShown& shown : Script().Shown())
            if (shown.Text.find(Text) != AnsiString::npos)
                return true;
        return false;
    }

private:
    Variant m_host;
    THostObject* m_object = nullptr;
    Owned<TfrmSignOffLevels> m_form;
};
