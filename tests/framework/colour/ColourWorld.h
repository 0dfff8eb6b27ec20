// The single-table level form on the real host over the in-process application server, with colour rules: the
// program's rule document is stored in ZEBNH of the demo company, the form reads it through the host's counter
// and the server colours the records from it. The levels are Y1, Y2 (demo) and X1 to X3.
#pragma once

#include "../RealHost.h"
#include "../frmsingle/SingleFormWorld.h"

#include "controls/BtChkBox.h"
#include "framework/query/VkColorQBE.h"
#include "framework/query/libColormanage.h"
#include "platform/com/ComServ.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "services/db/Database.h"
#include "services/host/HostObject.h"

#include <algorithm>

#include <vector>

// Head rules, the first that a record meets colouring it: Y1 red with black text, the remark "三号" blue on blue,
// the other X levels green; the remark edit yellow with red text for Y2.
inline const char* const HeadRules =
    "<colormanager><head>"
    "<component name=\"gdHead\" enable=\"Y\">"
    "<condition value=\"MK001 = 'Y1'\" colorx=\"0\" bkcolor=\"255\" msg=\"化学\"/>"
    "<condition value=\"MK002 = '三号'\" colorx=\"16711680\" bkcolor=\"16711680\" msg=\"三号\"/>"
    "<condition value=\"MK001 LIKE 'X%'\" colorx=\"\" bkcolor=\"65280\" msg=\"自定义\"/>"
    "</component>"
    "<component name=\"edMK002\" enable=\"Y\">"
    "<condition value=\"MK001 = 'Y2'\" colorx=\"255\" bkcolor=\"65535\" msg=\"中药\"/>"
    "</component>"
    "<component name=\"gdHead\" enable=\"N\"><condition value=\"1=1\" colorx=\"1\" bkcolor=\"1\"/></component>"
    "</head></colormanager>";

class ColourForm : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        SetUpDemoDataRoot();
        m_host = std::make_unique<TRealHost>();
        // Without the demo company's link, the cells show the rules' colours alone.
        Company().ExecScript("DELETE FROM ZEBMR;"
                             "INSERT INTO YRUMK (MK001, MK002, COMPANY, FLAG) VALUES ('X1', '一号', 'KYUcbk98', 1);"
                             "INSERT INTO YRUMK (MK001, MK002, COMPANY, FLAG) VALUES ('X2', '二号', 'KYUcbk98', 1);"
                             "INSERT INTO YRUMK (MK001, MK002, COMPANY, FLAG) VALUES ('X3', '三号', 'KYUcbk98', 1);");
    }

    void TearDown() override
    {
        m_form.reset();
        m_host.reset();
        ResetClockForTesting();
        FrameworkTest::TearDown();
    }

    DbConnection& Company() { return m_host->Company(); }
    void StoreRules(const AnsiString& xml)
    {
        Company().Execute("INSERT INTO ZEBNH (NH001, NH003) VALUES ('YRUK27', ?)", {xml});
    }

    // The form as the host starts it for the demo user, with the user's colour management switch as given. The
    // remark edit is placed on the first page, bound to MK002, before the form is initialised.
    void MakeForm(bool colorManage = true) { MakeFormOf(TfrmLevelsSingle::Create(nullptr), colorManage); }
    void MakeFormOf(TfrmSingle* form, bool colorManage)
    {
        m_form.reset(form);
        ASSERT_TRUE(m_host->Connect(m_form.get()));
        WriteColorManage(colorManage);
        edMK002 = TDBEdit::Create(m_form.get());
        edMK002->SetName("edMK002");
        edMK002->SetParent(m_form->tbsHead1);
        edMK002->SetDataSource(m_form->SingleModule()->dsMain);
        edMK002->SetDataField("MK002");
        m_form->InitContext();
        m_form->AfterInit();
        Script().Clear();
    }

    void WriteColorManage(bool on)
    {
        B().CallCounter("SetUserDefine", VarArrayOf({AnsiString(DemoCompanyID), AnsiString(DemoUserID),
                                                     AnsiString(LevelProgramID),
                                                     AnsiString("InputSettings003/IsColorManage"),
                                                     AnsiString(on ? "True" : "False")}));
    }

    // Shown, with every level open in key order.
    void ShowAndOpen()
    {
        SingleForm().Show();
        ASSERT_TRUE(SingleForm().OpenMain(Main(), "", "MK001"));
    }

    TfrmLevelsSingle& Form() { return static_cast<TfrmLevelsSingle&>(*m_form); }
    TfrmSingle& SingleForm() { return *m_form; }
    TBrokers& B() { return *m_form->Brokers; }
    TwwClientDataSet* Main() { return m_form->SingleModule()->cdsMain; }

    // The levels cdsMain holds, in order.
    std::vector<AnsiString> Levels()
    {
        std::vector<AnsiString> levels;
        if (!Main()->Active())
            return levels;
        for (Main()->First(); !Main()->Eof(); Main()->Next())
            levels.push_back(Trim(Main()->FieldByName("MK001")->AsString()));
        return levels;
    }

    struct TCellColours {
        TColor Brush;
        TColor Font;
        bool Bold;
    };
    // The colours the head grid's handler gives the level's MK001 cell, from grey on white.
    TCellColours CellOf(const char* level)
    {
        EXPECT_TRUE(Main()->Locate("MK001", Variant(AnsiString(level)), {})) << level;
        TFont font;
        font.SetColor(clGray);
        TBrush brush;
        brush.SetColor(clWhite);
        Form().gdHead->OnCalcCellColors(Form().gdHead, Main()->FieldByName("MK001"), {}, false, &font, &brush);
        return {brush.Color(), font.Color(), font.Style().Contains(fsBold)};
    }

    // Ticks the condition boxes of the given indexes (the others cleared) and presses OK in the dialog.
    static TUserAction TickAndConfirm(std::vector<Integer> ticked)
    {
        return [ticked](TCustomForm& form) {
            auto& dialog = dynamic_cast<TColorQBEForm&>(form);
            for (Integer i = 0; TBitCheckBox* box = dialog.ConditionBox(i); ++i)
                box->SetChecked(std::find(ticked.begin(), ticked.end(), i) != ticked.end());
            dialog.BBOK->Click();
        };
    }

    static bool Shown(const char* text)
    {
        for (const TShown& shown : Script().Shown())
            if (shown.Text.find(text) != AnsiString::npos)
                return true;
        return false;
    }

    TDBEdit* edMK002 = nullptr;

private:
    std::unique_ptr<TRealHost> m_host;
    Owned<TfrmSingle> m_form;
};
