// A single-table form on the inspection levels' main table with user-defined fields UDF01..UDF03 (texts) and
// UDF51..UDF53 (numbers), over the in-process application server and the host's own automation object: the
// formulas run on the company database through the counter, the labels come from the validator, the pick
// windows answer from the host's queue. Formula lines, labels and links are written into the demo data root
// before the form starts.
#pragma once

#include "../DemoCompany.h"

#include "controls/VktEdit.h"
#include "framework/data/SingleCD.h"
#include "framework/data/libUDF.h"
#include "framework/forms/SingleCF.h"
#include "framework/host/Brokers.h"
#include "platform/com/AutoObject.h"
#include "platform/data/DBClient.h"
#include "platform/data/wwClient.h"
#include "services/db/Database.h"
#include "services/host/HostObject.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/DataRootSetup.h"

#include <functional>
#include <string>
#include <vector>

class TdmUDFLevels : public TdmSingle {
    DECLARE_CLASS(TdmUDFLevels, TdmSingle)
public:
    explicit TdmUDFLevels(TComponent* owner) : TdmSingle(owner)
    {
        cdsMain->SetProviderName("pvdMain");
        const std::pair<const char*, Integer> texts[] = {
            {"MK001", 2},     {"MK002", 255},  {"MODI_DATE", 17}, {"MODIFIER", 10}, {"CREATE_DATE", 17},
            {"USR_GROUP", 10}, {"CREATOR", 10}, {"COMPANY", 10},   {"UDF01", 255},   {"UDF02", 255},
            {"UDF03", 255}};
        for (const auto& [name, size] : texts)
            AddField(TStringField::Create(this), name)->SetSize(size);
        for (const char* name : {"FLAG", "UDF51", "UDF52", "UDF53"})
            AddField(TFloatField::Create(this), name);
    }

private:
    template <class T>
    T* AddField(T* field, const char* name)
    {
        field->SetFieldName(name);
        field->SetName(AnsiString("cdsMain") + name);
        field->SetDataSet(cdsMain);
        return field;
    }
};

class TfrmUDFLevels : public TfrmSingle {
    DECLARE_CLASS(TfrmUDFLevels, TfrmSingle)
public:
    explicit TfrmUDFLevels(TComponent* owner) : TfrmSingle(owner) { DataModule = TdmUDFLevels::Create(this); }
    TwwClientDataSet* Main() const { return SingleModule()->cdsMain; }
};

// One formula line of the set Z01 (or another) for the level program.
struct TFormulaLine {
    const char* Target;
    const char* Sources; // names separated by ";"
    const char* Formula;
    const char* Set = "Z01";
    const char* Active = "Y";
    const char* Program = LevelProgramID;
};

class UDFForm : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        SetUpDemoDataRoot();
        m_company = OpenCompanyDatabase(DemoDatabase);
        Company().Execute("INSERT INTO ZEBTK (TK001, TK002, TK003) VALUES ('S1', 'levels', 'Y')");
        Company().Execute("INSERT INTO ZEBTK (TK001, TK002, TK003) VALUES ('S2', 'switched off', 'N')");
    }

    void TearDown() override
    {
        if (m_object)
            Answers().Clear();
        m_form.reset();
        m_object = nullptr;
        m_host.Clear();
        m_company.reset();
        FrameworkTest::TearDown();
    }

    DbConnection& Company() { return *m_company; }

    void AddFormula(const TFormulaLine& Line, const char* FormulaSet = "S1")
    {
        Company().Execute("INSERT INTO ZEBTL (TL001, TL002, TL003, TL005, TL006, TL010, TL011, TL012, TL013) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                          {FormulaSet, ++m_lines, Line.Program, Line.Set, Line.Target, Line.Active, m_lines,
                           Line.Sources, Line.Formula});
    }

    void AddLabel(const char* Column, const char* Label, const char* English)
    {
        Company().Execute("INSERT INTO ZEBMD (MD001, MD002, MD003, MD004) VALUES ('YRUMK', ?, ?, ?)",
                          {Column, Label, English});
    }

    // The screen customisation of the level program for the demo company.
    // Sections: the grids' field settings that follow the components.
    static void SetScreenFormat(const std::string& Components, const std::string& Sections = "")
    {
        OpenSystemDatabase()->Execute("INSERT INTO VKTMH (MH001, MH002, MH003) VALUES (?, ?, ?)",
                                      {DemoCompanyID, LevelProgramID,
                                       "<MT_User><Components>" + Components + "</Components>" + Sections +
                                           "</MT_User>"});
    }

    // Starts the form as the host does, up to the end of its start-up before it is shown.
    void Start() { StartForm(TfrmUDFLevels::Create(nullptr)); }
    void StartForm(TfrmSingle* NewForm)
    {
        const DispatchPtr host = MakeAutoObject<THostObject>();
        m_object = static_cast<THostObject*>(host.Get());
        m_host = Variant(host);
        m_form.reset(NewForm);
        m_form->SetModuleFileName(ModulePath);
        TBrokers& brokers = *m_form->Brokers;
        brokers.HostObject = m_host;
        brokers.UserID = DemoUserID;
        brokers.CompanyID = DemoCompanyID;
        brokers.Database = DemoDatabase;
        brokers.ProgramID = LevelProgramID;
        ASSERT_TRUE(brokers.Connect());
        if (BeforeInit)
            BeforeInit();
        m_form->InitContext();
        m_form->LoadRequiredFields();
        m_form->AfterInit();
        ASSERT_TRUE(m_form->OpenMain(Main(), "", "MK001"));
        Script().Clear();
    }

    // Runs after the form is made, before its start-up.
    std::function<void()> BeforeInit;

    TfrmUDFLevels& Form() { return static_cast<TfrmUDFLevels&>(*m_form); }
    TfrmSingle& SingleForm() { return *m_form; }
    TwwClientDataSet* Main() { return m_form->SingleModule()->cdsMain; }
    TField* Field(const char* Name) { return Main()->FieldByName(Name); }
    TPickAnswerQueue& Answers() { return m_object->Services().AnswerQueue(); }
    TVkBtnDBEdit* Edit(const char* Name) { return dynamic_cast<TVkBtnDBEdit*>(Form().FindComponent(Name)); }

    void EditLevel(const char* Level)
    {
        ASSERT_TRUE(Main()->Locate("MK001", Level, {}));
        ASSERT_TRUE(Form().Edit());
        ASSERT_EQ(Main()->State(), dsEdit);
    }

    // The texts of the message boxes shown since the form started.
    std::vector<AnsiString> Shown() const
    {
        std::vector<AnsiString> texts;
        for (const TShown& shown : Script().Shown())
            texts.push_back(shown.Text);
        return texts;
    }

    // A level's column as the server keeps it.
    AnsiString Stored(const char* Level, const char* Column)
    {
        return Company()
            .QueryValue("SELECT " + std::string(Column) + " FROM YRUMK WHERE MK001 = ?", {Level})
            .AsText();
    }

private:
    std::unique_ptr<DbConnection> m_company;
    Variant m_host;
    THostObject* m_object = nullptr;
    Owned<TfrmSingle> m_form;
    Integer m_lines = 0;
};
