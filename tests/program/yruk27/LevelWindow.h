// The inspection-level window on the in-process application server, over a fresh data root with the demo
// levels Y1 and Y2 (ranges 1-3, 4-300, 301-99999999), and the host's own automation object, whose coded
// messages are recorded by kind and code as the window asks for their texts.
#pragma once

#include "framework/DemoCompany.h"

#include "controls/FDBGrid.h"
#include "controls/VktEdit.h"
#include "framework/host/Brokers.h"
#include "platform/com/AutoObject.h"
#include "platform/data/DB.h"
#include "platform/data/wwClient.h"
#include "platform/dbctrls/wwdbdlg.h"
#include "platform/ui/ComCtrls.h"
#include "program/Yruk27CF.h"
#include "program/Yruk27DF.h"
#include "services/host/HostObject.h"
#include "services/setup/DataRootSetup.h"

#include <functional>
#include <string>
#include <vector>

class TRecordingHostObject : public THostObject {
public:
    AnsiString GetMessageRecorded(const Variant& Kind, const Variant& Code)
    {
        Codes.push_back(UpperCase(Trim(VarToStr(Kind))) + "/" + Trim(VarToStr(Code)));
        return GetMessage(Kind, Code);
    }
    std::vector<AnsiString> Codes;

protected:
    const TDispatchTable& DispatchTable() const override
    {
        static const TDispatchTable table =
            TDispatchTableOf<TRecordingHostObject>(&THostObject::DispatchTable())
                .Method("GetMessage", &TRecordingHostObject::GetMessageRecorded);
        return table;
    }
};

class LevelWindow : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        SetUpDemoDataRoot();
        const DispatchPtr host = MakeAutoObject<TRecordingHostObject>();
        m_recorder = static_cast<TRecordingHostObject*>(host.Get());
        m_host = Variant(host);
        m_form.reset(TfrmYruk27::Create(nullptr));
        m_form->SetModuleFileName(ModulePath);
        m_form->Brokers->HostObject = m_host;
        ASSERT_TRUE(m_form->Initialize(VarArrayOf({DemoUserID, DemoCompanyID, DemoDatabase, 0, AnsiString()})));
        ASSERT_TRUE(m_form->OpenMain(Main(), "", "MK001"));
        Script().Clear();
        m_recorder->Codes.clear();
    }

    void TearDown() override
    {
        // Answered pick requests hold the host object.
        Answers().Clear();
        m_form.reset();
        m_recorder = nullptr;
        m_host.Clear();
        FrameworkTest::TearDown();
    }

    TfrmYruk27& Form() { return *m_form; }
    TdmYruk27& Dm() { return *m_form->Dm(); }
    TwwClientDataSet* Main() { return m_form->Dm()->cdsMain; }
    TwwClientDataSet* Lines() { return m_form->Dm()->cdsBody1; }
    const std::vector<AnsiString>& Codes() const { return m_recorder->Codes; }
    void ForgetCodes() { m_recorder->Codes.clear(); }
    TPickAnswerQueue& Answers() { return m_recorder->Services().AnswerQueue(); }
    bool Shown(const char* code) const
    {
        for (const AnsiString& c : Codes())
            if (c == code)
                return true;
        return false;
    }

    // True when the step was refused with the silent abort.
    static bool Refused(const std::function<void()>& step)
    {
        try {
            step();
        } catch (const EAbort&) {
            return true;
        }
        return false;
    }

    // A new level in the insert state; Code replaces the default level when given.
    void NewLevel(const char* code)
    {
        ASSERT_TRUE(Form().Add(true));
        if (code)
            Dm().cdsMainMK001->SetText(code);
    }

    // A new line with the range and the display formula, posted; false when any step was refused.
    bool AddRange(double from, double to, const char* formula = "批量*2")
    {
        Lines()->Append();
        const bool refused = Refused([&] {
            Dm().cdsBody1ML002->SetAsFloat(from);
            Dm().cdsBody1ML003->SetAsFloat(to);
            Dm().cdsBody1ML004->SetText(formula);
            Lines()->Post();
        });
        return !refused;
    }

    // The level's line with that start; false when it has none.
    bool GoToRange(double from)
    {
        for (Lines()->First(); !Lines()->Eof(); Lines()->Next())
            if (Dm().cdsBody1ML002->AsFloat() == from)
                return true;
        return false;
    }

    // The F2 key on a control, as the form's key handling runs it; a silent abort ends it as in the window.
    // F2 as the user presses it: in the shown window, which focuses the asking control.
    void PressF2(TWinControl* control)
    {
        if (!Form().Visible())
            Form().Show();
        Word key = VK_F2;
        Refused([&] { Form().F2Key(key, control); });
    }

    bool DialogShown() const
    {
        for (const TShown& shown : Script().Shown())
            if (shown.Kind == TShownKind::ModalForm)
                return true;
        return false;
    }

private:
    Variant m_host;
    TRecordingHostObject* m_recorder = nullptr;
    Owned<TfrmYruk27> m_form;
};
