// The single-table form of the levels over the in-process server, its counter the host's real counter service
// (per-user settings in the system database), seen through a recorder that keeps every request it passes on.
#pragma once

#include "../frmsingle/SingleFormWorld.h"

#include "framework/forms/OptionsCF.h"
#include "framework/host/HostInterface.h"
#include "platform/com/ComObj.h"
#include "platform/ui/Buttons.h"
#include "services/db/Database.h"
#include "services/host/HostObject.h"

#include <functional>
#include <map>
#include <vector>

// Passes every counter request to the real counter and remembers the service names and their parameters.
class TRecordingCounter : public TAutoObject {
public:
    explicit TRecordingCounter(Variant Real) : m_real(std::move(Real)) {}

    struct TRequest {
        AnsiString Service;
        Variant Params;
    };
    std::vector<TRequest> Requests;
    // Answers given in place of the real counter's, by service name.
    std::map<AnsiString, Variant> Answers;

    Variant GetCounter(Variant& service, Variant& params, const Variant& company)
    {
        Requests.push_back({service.AsString(), params});
        const auto found = Answers.find(service.AsString());
        if (found != Answers.end())
            return found->second;
        return OleCall(m_real, CounterMember::GetCounter, {ByRef(service), ByRef(params), company});
    }
    Variant GetSysInfo(Variant& company) { return OleCall(m_real, CounterMember::GetSysInfo, {ByRef(company)}); }

    // The "path=value" of every SetUserDefine, in order, and its program key.
    std::vector<AnsiString> Writes() const
    {
        std::vector<AnsiString> writes;
        for (const TRequest& r : Requests)
            if (r.Service == "SetUserDefine")
                writes.push_back(VarToStr(r.Params.Get({2})) + "|" + VarToStr(r.Params.Get({3})) + "=" +
                                 VarToStr(r.Params.Get({4})));
        return writes;
    }

protected:
    const TDispatchTable& DispatchTable() const override
    {
        static const TDispatchTable table = TDispatchTableOf<TRecordingCounter>(&TAutoObject::DispatchTable())
                                                .Method("GETCOUNTER", &TRecordingCounter::GetCounter)
                                                .Method("GetSysInfo", &TRecordingCounter::GetSysInfo);
        return table;
    }

private:
    Variant m_real;
};

inline const AnsiString AllPrograms = "********************";

class OptionsWorld : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        SetUpDemoDataRoot();
        const DispatchPtr host = MakeAutoObject<THostObject>();
        m_object = static_cast<THostObject*>(host.Get());
        m_host = Variant(host);
        const DispatchPtr counter = MakeAutoObject<TRecordingCounter>(OleGet(m_host, "Com_Counter"));
        m_counter = static_cast<TRecordingCounter*>(counter.Get());
        m_counterVariant = Variant(counter);
        StartForm();
    }

    void TearDown() override
    {
        m_form.reset();
        m_counter = nullptr;
        m_counterVariant.Clear();
        m_object = nullptr;
        m_host.Clear();
        ResetClockForTesting();
        FrameworkTest::TearDown();
    }

    // A form started afresh, as the next opening of the program would be.
    void StartForm()
    {
        m_form.reset(TfrmLevelsSingle::Create(nullptr));
        ConnectToDemoCompany(m_form.get());
        B().Counter = m_counterVariant;
        ASSERT_TRUE(B().LoadSysInfo());
        m_form->InitContext();
        m_form->AfterInit();
        m_counter->Requests.clear();
        Script().Clear();
    }

    TfrmLevelsSingle& Form() { return *m_form; }
    TBrokers& B() { return *m_form->Brokers; }
    TRecordingCounter& Counter() { return *m_counter; }
    TwwClientDataSet* Main() { return m_form->Main(); }
    void OpenAll() { ASSERT_TRUE(Form().OpenMain(Main(), "", "MK001")); }

    // Writes a setting as another program's options dialog would have.
    void Store(const AnsiString& ProgramKey, const AnsiString& Path, const AnsiString& Value)
    {
        B().CallCounter("SetUserDefine", VarArrayOf({B().CompanyID, B().UserID, ProgramKey, Path, Value}));
        m_counter->Requests.clear();
    }

    DbConnection& Company() { return m_object->Services().Database().Use(DemoDatabase); }

    // The section as the form reads it.
    AnsiString Stored(const AnsiString& Section)
    {
        return VarToStr(B().CallCounter("GetUserDefine", VarArrayOf({B().CompanyID, B().UserID, B().ProgramID, Section})));
    }

    // Opens the options dialog from the form's menu item; Act runs inside it before Close presses a button.
    void RunOptions(std::function<void(TfrmOptions&)> Act, TModalResult Close)
    {
        Script().Act([Act, Close](TCustomForm& form) {
            auto& dialog = dynamic_cast<TfrmOptions&>(form);
            if (Act)
                Act(dialog);
            (Close == mrOk ? static_cast<TButton*>(dialog.btnOK) : static_cast<TButton*>(dialog.btnCancel))->Click();
        });
        Form().miOptions->OnClick(nullptr);
    }

private:
    Variant m_host;
    Variant m_counterVariant;
    TRecordingCounter* m_counter = nullptr;
    THostObject* m_object = nullptr;
    Owned<TfrmLevelsSingle> m_form;
};
