// Confirm, unconfirm and void of inspection levels over the in-process application server, the confirm itself
// done by the transaction component "VolmerixC.Class1" from the class registry. The header's UDF01 stands in for
// the confirm state, UDF02 for the confirm date, and the lines' UDF01 mirrors the state; the program's server
// settings tell the component the same.
#pragma once

#include "../frmdouble/DoubleFormWorld.h"

#include "framework/forms/VKConfirmDate.h"
#include "platform/com/ComObj.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/StdCtrls.h"

#include <cstring>
#include <memory>
#include <set>

// Adds UDF01 and UDF02 to the header data set as string fields, so that the form can find state
// and date under the names it is given.
class TdmConfirmLevels : public TdmLevelsDouble {
    DECLARE_CLASS(TdmConfirmLevels, TdmLevelsDouble)
public:
    explicit TdmConfirmLevels(TComponent* owner) : TdmLevelsDouble(owner)
    {
        for (const char* name : {"UDF01", "UDF02"}) {
            auto* field = TStringField::Create(this);
            field->SetFieldName(name);
            field->SetName(AnsiString("cdsMain") + name);
            field->SetSize(255);
            // Attaching the field to the data set is what lets FieldByName find it below, where
            // the label is set.
            field->SetDataSet(cdsMain);
        }
        cdsMain->FieldByName("UDF02")->SetDisplayLabel("确认日");
    }
};

// Points the confirm logic of the form at the borrowed fields and records which of its hooks were
// called, so that tests can check the outcome the form was told.
class TfrmConfirmLevels : public TfrmDouble {
    DECLARE_CLASS(TfrmConfirmLevels, TfrmDouble)
public:
    explicit TfrmConfirmLevels(TComponent* owner) : TfrmDouble(owner)
    {
        DataModule = TdmConfirmLevels::Create(this);
        ConfirmFieldName = "UDF01";
        ConfirmDateFieldName = "UDF02";
        BodyConfirmFieldName = "UDF01";
    }
    TdmDouble* Dm() const { return DoubleModule(); }

    // Both hooks keep only the operation. Tests compare the whole list, so a hook called twice or
    // for another operation fails them too.
    void TxnSucceeded(Byte Op, const Variant&, const Variant&) override { Succeeded.push_back(Op); }
    void TxnFailed(Byte Op, const Variant&, const Variant&) override { Failed.push_back(Op); }
    // A date passes unless a test has put it into RefusedDates, written as eight digits such as
    // 20260315.
    bool CheckConfirmDate(const AnsiString& Date) override { return RefusedDates.count(Date) == 0; }

    std::vector<Byte> Succeeded;
    std::vector<Byte> Failed;
    std::set<AnsiString> RefusedDates;
};

// What the server holds for one level.
struct TServerDocument {
    AnsiString State;
    AnsiString Date;
    // For a level that is not in the table, the version stays 0 and the texts and line states stay
    // empty.
    Integer Flag = 0;
    std::vector<AnsiString> LineStates;
};

// Base fixture of the confirm tests. A test usually changes the tables with Company, loads them
// into the form with OpenAt, gives a command, and then compares Server, the stored document, with
// ShownState and ShownStamp, what the form displays.
class ConfirmForm : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        SetUpDemoDataRoot();
        auto system = OpenSystemDatabase();
        // These rows tell the component which fields hold state and date. They must name the same
        // fields as the constructor of TfrmConfirmLevels, or form and component would work on
        // different columns.
        for (const auto& [name, value] : {std::pair<const char*, const char*>{"TXN_CONFIRM_FIELD", "UDF01"},
                                          {"TXN_CONFIRM_DATE_FIELD", "UDF02"},
                                          {"TXN_BODY_CONFIRM_FIELD", "UDF01"}})
            system->Execute("INSERT INTO ZEBMS (MS001, MS002, MS003) VALUES (?, ?, ?)",
                            {AnsiString(LevelProgramID), AnsiString(name), AnsiString(value)});
        // Gives all the levels a known start: unconfirmed, version 1. The expected versions in the
        // tests count from there.
        Company("UPDATE YRUMK SET UDF01 = 'N', FLAG = 1", {});
        m_form.reset(TfrmConfirmLevels::Create(nullptr));
        ConnectToDemoCompany(m_form.get());
        // Coded messages answer "kind/code"; the batch summary shows its own text.
        auto [hostObject, host] = THostDouble::Make();
        // The summary is passed through unchanged, so that tests can compare its full text. Other
        // coded messages are recognised by kind and code, as in "E/000005".
        host->Messages["I/200010"] = "%s";
        m_form->Brokers->HostObject = hostObject;
        m_form->Brokers->Counter = Variant(DispatchPtr(host->Counter));
        m_form->Brokers->SetSysInfoValue("SYS001", "1");
        m_form->Brokers->SetSysInfoValue("SYS002", "/");
        // "1" makes today the confirm date. Tests that need the header's own date set "0"
        // themselves.
        m_form->Brokers->SetSysInfoValue("SYS025", "1");
        m_form->InitContext();
        m_form->AfterInit();
        m_form->DateFormatKind = 1;
        m_form->DateSeparator = "/";
        m_form->IsKeepOnAdd = false;
        // Whatever the start of the form has shown is dropped, so that a test can expect an empty
        // log.
        Script().Clear();
    }

    void TearDown() override
    {
        // The form goes first, while the base fixture it was built on is still up; this is the
        // reverse of SetUp.
        m_form.reset();
        FrameworkTest::TearDown();
    }

    TfrmConfirmLevels& Form() { return *m_form; }
    TwwClientDataSet* Main() { return Form().Dm()->cdsMain; }

    // Opens every level and moves to one.
    void OpenAt(const char* level)
    {
        // A failed ASSERT here leaves only this method. The calling test runs on, with the failure
        // recorded.
        ASSERT_TRUE(Form().OpenMain(Main(), "", "MK001"));
        Form().ApplyRights();
        ASSERT_TRUE(Main()->Locate("MK001", AnsiString(level), {})) << level;
        // The commands depend on the state of the current document, so the toolbar is refreshed
        // only after moving to the level.
        Form().RefreshToolbar();
    }

    static void Company(const char* sql, const std::vector<DbValue>& values)
    {
        // The statement goes straight to the database and bypasses the form's data set. The form
        // keeps its old values until the next OpenAt, which is how tests play a change made by
        // another user.
        OpenCompanyDatabase(DemoDatabase)->Execute(sql, values);
    }

    // New levels with a line each, unconfirmed.
    static void AddLevels(std::initializer_list<const char*> levels)
    {
        for (const char* level : levels) {
            Company("INSERT INTO YRUMK (MK001, FLAG, UDF01, COMPANY) VALUES (?, 1, 'N', ?)",
                    {AnsiString(level), AnsiString(DemoCompanyID)});
            // The line belongs to the level through ML001. Its UDF01 is not set here; a confirm or
            // unconfirm of the level fills it.
            Company("INSERT INTO YRUML (ML001, ML002, ML003, ML004, FLAG) VALUES (?, 1, 10, '[N]', 1)",
                    {AnsiString(level)});
        }
    }

    // Reads the document from the database rather than from the form, so a change that only
    // reached the data set does not pass for a saved one.
    static TServerDocument Server(const char* level)
    {
        auto db = OpenCompanyDatabase(DemoDatabase);
        TServerDocument document;
        auto row = db->Prepare("SELECT UDF01, UDF02, FLAG FROM YRUMK WHERE MK001 = ?");
        row->Bind(1, AnsiString(level));
        if (row->Step()) {
            document.State = row->AsText(0);
            document.Date = row->AsText(1);
            document.Flag = Integer(row->AsFloat(2));
        }
        row->Reset();
        // Sorted by line number, so that two reads of the same document give vectors that can be
        // compared.
        auto lines = db->Prepare("SELECT UDF01 FROM YRUML WHERE ML001 = ? ORDER BY ML002");
        lines->Bind(1, AnsiString(level));
        while (lines->Step())
            document.LineStates.push_back(lines->AsText(0));
        return document;
    }

    // The stamp the form shows (the image holds a copy of one of the form's stamps).
    enum TStamp { NoStamp, ConfirmedStamp, NotGoodStamp, VoidedStamp, OtherPicture };
    TStamp ShownStamp()
    {
        // An image without a bitmap, or with an empty one, counts as no stamp.
        auto* shown = dynamic_cast<TBitmap*>(Form().ImgConfirm->Picture()->Graphic());
        if (!shown || shown->Empty())
            return NoStamp;
        const std::pair<TBitmap*, TStamp> stamps[] = {
            {Form().ConfirmStamp(), ConfirmedStamp}, {Form().NoGoodStamp(), NotGoodStamp}, {Form().VoidStamp(), VoidedStamp}};
        // The image holds a copy, so comparing pointers would not find the stamp; its pixels are
        // compared instead. A picture that matches none is reported as OtherPicture, not as
        // NoStamp.
        for (const auto& [stamp, kind] : stamps)
            if (SamePixels(shown, stamp))
                return kind;
        return OtherPicture;
    }

    // The state the form shows for the current document.
    AnsiString ShownState() { return Main()->FieldByName("UDF01")->AsString(); }

    // Finds the text anywhere in the messages shown since the log was last cleared, not just in
    // the last one.
    static bool Showed(const AnsiString& text)
    {
        for (const TShown& shown : Script().Shown())
            if (shown.Text.find(text) != AnsiString::npos)
                return true;
        return false;
    }

private:
    static bool SamePixels(TBitmap* a, TBitmap* b)
    {
        // Equal sizes are established first, because the loop reads both bitmaps with the width
        // and height of the first.
        if (a->Width() != b->Width() || a->Height() != b->Height())
            return false;
        // Both bitmaps are taken to have three bytes per pixel. Only the pixels of a row are
        // compared: at a width of 10 that is 30 bytes, without the padding that may follow.
        for (Integer row = 0; row < a->Height(); ++row)
            if (std::memcmp(a->ScanLine(row), b->ScanLine(row), sizeof(TRGBTriple) * std::size_t(a->Width())) != 0)
                return false;
        return true;
    }

    Owned<TfrmConfirmLevels> m_form;
};
