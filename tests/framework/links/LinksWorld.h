// The single-table level form on the real host over the in-process application server, for the grid links and
// the print formats: link rows in ZEBMR and format rows in WARRANT of the demo company, the program starts the
// host is asked for recorded. The levels are Y1, Y2 (demo) and X1 ("it's one", with a quote) and X2 (no remark).
#pragma once

#include "../RealHost.h"
#include "../frmsingle/SingleFormWorld.h"

#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menus.h"

#include <vector>

// One program start the host was asked for.
struct TStarted {
    AnsiString Program;
    AnsiString Condition;
};

class LinksForm : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        SetUpDemoDataRoot();
        m_host = std::make_unique<TRealHost>();
        m_host->Object().OnExecWork = [this](const TExecWorkCall& Call, Variant&) {
            m_calls.push_back(Call);
            return 0;
        };
        // The demo company's own link and formats stay out of the way.
        Company().ExecScript(
            "DELETE FROM ZEBMR; DELETE FROM WARRANT;"
            "INSERT INTO YRUMK (MK001, MK002, COMPANY, FLAG) VALUES ('X1', 'it''s one', 'KYUcbk98', 1);"
            "INSERT INTO YRUMK (MK001, MK002, COMPANY, FLAG) VALUES ('X2', '', 'KYUcbk98', 1);");
    }

    void TearDown() override
    {
        m_form.reset();
        m_host.reset();
        ResetClockForTesting();
        FrameworkTest::TearDown();
    }

    DbConnection& Company() { return m_host->Company(); }

    // A ZEBMR row of the level program: source columns, target program and columns, separator, selector.
    void AddLink(Integer Order, const char* SourceA, const char* SourceB, const char* Program, const char* TargetA,
                 const char* TargetB, const char* Separator = "", const char* Selector = "", const char* Value = "")
    {
        Company().Execute("INSERT INTO ZEBMR (MR001, MR002, MR003, MR004, MR005, MR006, MR007, MR008, MR009, MR010, "
                          "MR011) VALUES ('YRUK27', 'L', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                          {Selector, SourceA, SourceB, Program, TargetA, TargetB, Separator, Value, Order});
    }

    void AddFormat(const char* Programs, const char* Name)
    {
        Company().Execute("INSERT INTO WARRANT (NT001, NT002) VALUES (?, ?)", {Programs, Name});
    }

    // The form as the host starts it for the demo user, initialised but not shown.
    void MakeForm()
    {
        m_form.reset(TfrmLevelsSingle::Create(nullptr));
        ASSERT_TRUE(m_host->Connect(m_form.get()));
        m_form->InitContext();
        m_form->AfterInit();
        Script().Clear();
    }

    // Shown on its browse page with every level open in key order.
    void ShowBrowsing()
    {
        Form().Show();
        ASSERT_TRUE(Form().OpenMain(Main(), "", "MK001"));
        Form().pgHead->SetActivePage(Form().tbsBrowse);
        Application->ProcessMessages();
    }

    // The centre of the head grid's cell of a column on the row of a level (the record is made current).
    TPoint CellCentre(const char* Level, const char* Column)
    {
        TFDBGrid* grid = Form().gdHead;
        EXPECT_TRUE(Main()->Locate("MK001", Variant(AnsiString(Level)), {})) << Level;
        Application->ProcessMessages();
        for (Integer col = 0; col < grid->FieldCount(); ++col) {
            if (grid->Fields(col) && SameText(grid->Fields(col)->FieldName(), Column)) {
                const TRect rect = grid->CellRect(grid->DataToRawColumn(col), grid->Row());
                return Point((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2);
            }
        }
        ADD_FAILURE() << "no column " << Column;
        return Point(0, 0);
    }

    // The mouse moved over the cell with the modifier keys as given.
    void HoverCell(const char* Level, const char* Column, TShiftState Shift)
    {
        const TPoint centre = CellCentre(Level, Column);
        PostMouseInput(WM_MOUSEMOVE, Form().gdHead->ClientToScreen(centre), Shift);
        Application->ProcessMessages();
    }

    // Ctrl held over the cell, then a click there, as a person follows a link.
    void CtrlClickCell(const char* Level, const char* Column)
    {
        HoverCell(Level, Column, {ssCtrl});
        ClickControlAt(Form().gdHead, CellCentre(Level, Column), mbLeft, {ssCtrl});
    }

    // The program starts asked of the host (print requests left out).
    std::vector<TStarted> Started() const
    {
        std::vector<TStarted> started;
        for (const TExecWorkCall& call : m_calls)
            if (call.Mode == 2)
                started.push_back({VarToStr(call.Who.Get({2})), VarToStr(call.Params)});
        return started;
    }

    TfrmLevelsSingle& Form() { return *m_form; }
    TwwClientDataSet* Main() { return m_form->Main(); }

private:
    std::unique_ptr<TRealHost> m_host;
    std::vector<TExecWorkCall> m_calls;
    Owned<TfrmLevelsSingle> m_form;
};
