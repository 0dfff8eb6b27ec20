// A single-table form over the in-process application server, with a single-table data module on the
// inspection levels' main table (demo levels Y1 and Y2).
#pragma once

#include "../DemoCompany.h"
#include "../HostDouble.h"

#include "framework/data/KnlBase.h"
#include "framework/data/SingleCD.h"
#include "framework/forms/SingleCF.h"
#include "framework/host/Brokers.h"
#include "platform/data/DBClient.h"
#include "platform/data/wwClient.h"
#include "platform/rtl/DateUtils.h"
#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "platform/com/Sconnect.h"
#include "platform/ui/ComCtrls.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/DataRootSetup.h"

class TdmLevelsSingle : public TdmSingle {
    DECLARE_CLASS(TdmLevelsSingle, TdmSingle)
public:
    explicit TdmLevelsSingle(TComponent* owner) : TdmSingle(owner)
    {
        cdsMain->SetProviderName("pvdMain");
        // A data module of this level declares its fields: the selection column comes on top of them.
        const std::pair<const char*, Integer> texts[] = {{"MK001", 2},     {"MK002", 255},    {"MODI_DATE", 17},
                                                         {"MODIFIER", 10}, {"CREATE_DATE", 17}, {"USR_GROUP", 10},
                                                         {"CREATOR", 10},  {"COMPANY", 10}};
        for (const auto& [name, size] : texts)
            AddField(TStringField::Create(this), name)->SetSize(size);
        AddField(TFloatField::Create(this), "FLAG");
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

class TfrmLevelsSingle : public TfrmSingle {
    DECLARE_CLASS(TfrmLevelsSingle, TfrmSingle)
public:
    explicit TfrmLevelsSingle(TComponent* owner) : TfrmSingle(owner) { DataModule = TdmLevelsSingle::Create(this); }
    TdmSingle* Dm() const { return SingleModule(); }
    TwwClientDataSet* Main() const { return SingleModule()->cdsMain; }
    bool RemoveAttachments(const AnsiString& KeyText) override
    {
        Removed.push_back(KeyText);
        return true;
    }
    bool Print() override
    {
        Printed.push_back(Main()->FieldByName("MK001")->AsString());
        return true;
    }
    std::vector<AnsiString> Printed;
    std::vector<AnsiString> Removed;
};

// A query form standing in for the query-by-example form.
class TQueryStandIn : public IQueryForm {
public:
    void InitMaster(TDataSet*, const AnsiString&, const AnsiString&, const AnsiString&, bool) override { ++Bound; }
    void InitDetail(TDataSet*, const AnsiString&, const AnsiString&, const AnsiString&, const AnsiString&) override {}
    void SetTopRows(Integer Rows) override { TopRows = Rows; }
    Integer GetTopRows() const override { return TopRows; }
    bool Execute(AnsiString& Condition, AnsiString& OrderBy) override
    {
        Condition = Where;
        OrderBy = Order;
        return Confirm;
    }
    bool LoadScheme(Integer Page, const AnsiString& SchemeText) override
    {
        Loaded.push_back(IntToStr(Page) + ":" + SchemeText);
        return true;
    }
    void BuildCondition(AnsiString& Condition, AnsiString& OrderBy) override
    {
        Condition = Where;
        OrderBy = Order;
    }
    AnsiString Condition() const override { return Where; }
    AnsiString OrderList() const override { return Order; }
    void Release() override {}
    Integer Bound = 0;
    Integer TopRows = -1;
    std::vector<AnsiString> Loaded;
    bool Confirm = true;
    AnsiString Where;
    AnsiString Order;
};

class SingleForm : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        SetUpDemoDataRoot();
        m_form.reset(TfrmLevelsSingle::Create(nullptr));
        ConnectToDemoCompany(m_form.get());
        m_form->InitContext();
        m_form->AfterInit();
        Script().Clear();
    }

    void TearDown() override
    {
        m_form.reset();
        ResetClockForTesting();
        FrameworkTest::TearDown();
    }

    TfrmLevelsSingle& Form() { return *m_form; }
    TwwClientDataSet* Main() { return m_form->Main(); }
    void OpenAll() { ASSERT_TRUE(Form().OpenMain(Main(), "", "MK001")); }

    static const TShown& LastShown()
    {
        static const TShown none;
        return Script().Shown().empty() ? none : Script().Shown().back();
    }
    bool LastShownIs(const char* kind, const char* code)
    {
        return LastShown().Text.find(AnsiString(kind) + "/" + code) != AnsiString::npos;
    }

    Integer ServerCount(const char* level)
    {
        Owned<TClientDataSet> levels(TClientDataSet::Create(nullptr));
        levels->SetRemoteServer(m_form->Dm()->MIDAS);
        levels->SetProviderName("pvdMain");
        EXPECT_TRUE(OpenWithCondition(levels.get(), "", ""));
        Integer count = 0;
        for (levels->First(); !levels->Eof(); levels->Next())
            count += levels->FieldByName("MK001")->AsString() == level ? 1 : 0;
        return count;
    }

    AnsiString ServerText(const char* level)
    {
        Owned<TClientDataSet> levels(TClientDataSet::Create(nullptr));
        levels->SetRemoteServer(m_form->Dm()->MIDAS);
        levels->SetProviderName("pvdMain");
        EXPECT_TRUE(OpenWithCondition(levels.get(), "", ""));
        for (levels->First(); !levels->Eof(); levels->Next())
            if (levels->FieldByName("MK001")->AsString() == level)
                return levels->FieldByName("MK002")->AsString();
        return {};
    }

    // An entry page placed before the user-defined-field page.
    TTabSheet* AddEntryPage(const char* name, Integer index)
    {
        TTabSheet* sheet = TTabSheet::Create(&Form());
        sheet->SetName(name);
        sheet->SetPageControl(Form().pgHead);
        sheet->SetPageIndex(index);
        return sheet;
    }

private:
    Owned<TfrmLevelsSingle> m_form;
};
