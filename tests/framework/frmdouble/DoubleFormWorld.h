// A document form over the in-process application server: inspection levels (YRUMK) with their lot-size
// ranges (YRUML) nested in "qryBody"; demo levels Y1 and Y2 with three ranges each.
#pragma once

#include "../DemoCompany.h"
#include "../HostDouble.h"

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "framework/data/DoubleCD.h"
#include "framework/data/KnlBase.h"
#include "framework/forms/DoubleCF.h"
#include "framework/host/Brokers.h"
#include "platform/com/Sconnect.h"
#include "platform/data/DBClient.h"
#include "platform/data/wwClient.h"
#include "platform/ui/ComCtrls.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/DataRootSetup.h"

#include <utility>
#include <vector>

// A range line: start and end of the lot size.
using TRange = std::pair<double, double>;

class TdmLevelsDouble : public TdmDouble {
    DECLARE_CLASS(TdmLevelsDouble, TdmDouble)
public:
    // Builds the fields in code, with the module as their owner. The nested field qryBody is
    // created first and handed to cdsBody1, which takes its lines from it; the body therefore has
    // no provider of its own and follows the current level.
    explicit TdmLevelsDouble(TComponent* owner) : TdmDouble(owner)
    {
        cdsMain->SetProviderName("pvdMain");
        for (const auto& [name, size] : AuditTexts({{"MK001", 2}, {"MK002", 255}}))
            AddField(TStringField::Create(this), cdsMain, name)->SetSize(size);
        AddField(TFloatField::Create(this), cdsMain, "FLAG");
        cdsBody1->SetDataSetField(AddField(TDataSetField::Create(this), cdsMain, "qryBody"));
        AddField(TFloatField::Create(this), cdsBody1, "ML002");
        AddField(TFloatField::Create(this), cdsBody1, "ML003");
        for (const auto& [name, size] : AuditTexts({{"ML001", 2}, {"ML004", 255}, {"ML005", 255}, {"UDF01", 255}}))
            AddField(TStringField::Create(this), cdsBody1, name)->SetSize(size);
        AddField(TFloatField::Create(this), cdsBody1, "FLAG");
    }

    // One delta per save: every apply is counted with the lines it carried.
    bool ApplyDataSet(TDataSet* DataSet) override
    {
        // Counted before the inherited call, so an apply that fails is counted too. A body that is
        // closed gives -1, which keeps it apart from an open body with 0 lines.
        ++Applies;
        AppliedLines = cdsBody1->Active() ? cdsBody1->RecordCount() : -1;
        return TdmDouble::ApplyDataSet(DataSet);
    }

    // The lot-size ranges of one level are unique, as the program checks them.
    bool RejectBodyPost() override
    {
        // Returning true refuses the post, and the user is shown the message first. Start and end
        // are checked as a pair.
        if (!IsBodyDuplicate(cdsBody1->FieldByName("ML003"), "ML002+ML003"))
            return false;
        Brokers->ShowMsg("E", "000014", {""}, 936, true, 2);
        return true;
    }

    Integer Applies = 0;
    Integer AppliedLines = 0;

private:
    // Takes the list by value, appends the six audit texts shared by both datasets and returns the
    // longer list: two own fields make eight. FLAG is a number and is therefore added separately.
    static std::vector<std::pair<const char*, Integer>> AuditTexts(std::vector<std::pair<const char*, Integer>> own)
    {
        for (const char* name : {"MODI_DATE", "CREATE_DATE"})
            own.emplace_back(name, 17);
        for (const char* name : {"MODIFIER", "USR_GROUP", "CREATOR", "COMPANY"})
            own.emplace_back(name, 10);
        return own;
    }
    // The component name is prefixed with the dataset's name because both datasets have fields
    // such as FLAG under one owner, and names within an owner must be unique. Returning the field
    // with its own type lets the caller go on to set a size or link the nested dataset.
    template <class T>
    T* AddField(T* field, TDataSet* dataSet, const char* name)
    {
        field->SetFieldName(name);
        field->SetName(dataSet->Name() + name);
        field->SetDataSet(dataSet);
        return field;
    }
};

class TfrmLevelsDouble : public TfrmDouble {
    DECLARE_CLASS(TfrmLevelsDouble, TfrmDouble)
public:
    // The data module is created here with the form as owner. Dm relies on it: its static_cast is
    // valid because the module made here is a TdmLevelsDouble.
    explicit TfrmLevelsDouble(TComponent* owner) : TfrmDouble(owner) { DataModule = TdmLevelsDouble::Create(this); }
    TdmLevelsDouble* Dm() const { return static_cast<TdmLevelsDouble*>(DoubleModule()); }
    TField* DocumentDateField() override { return DateField ? DateField : TfrmDouble::DocumentDateField(); }
    // Null leaves the choice of date field to the base form; a test sets it to put another field
    // in its place.
    TField* DateField = nullptr;

    // The confirm and sign-off seams record what the save asks of them.
    bool ChangeConfirmState(Byte Op, bool) override
    {
        // Records the operation and reports success without changing any state, so a test can
        // check both which operations were asked for and their order.
        ConfirmOps.push_back(Op);
        return true;
    }
    bool SignOffRequired(Byte) override { return SignOffAsked; }
    bool SendToSignOff(Byte Op) override
    {
        SignOffSends.push_back(Op);
        return true;
    }
    std::vector<Byte> ConfirmOps;
    std::vector<Byte> SignOffSends;
    bool SignOffAsked = false;

    // The copy: what the wizard answered, the hooks' calls, the look-ups asked for; each copied line takes the
    // next range (the ranges are keys of a line, which the copy leaves out) and keeps its remark as its extra.
    bool ShowCopyDialog(TComponent* Owner, TDataSet* DataSet, TDataSource* DataSource, const AnsiString& KeyFields,
                        Variant& Header, Variant& Rows, Variant& Extras) override
    {
        // Returns before the inherited dialog runs, leaving the three results as they were passed
        // in and the recorded copies untouched.
        if (WizardSaysOK)
            return true;
        const bool copied = TfrmDouble::ShowCopyDialog(Owner, DataSet, DataSource, KeyFields, Header, Rows, Extras);
        // Kept whatever the dialog answered, so a test can look at them after a cancelled copy as
        // well.
        CopiedHeader = Header;
        CopiedRows = Rows;
        return copied;
    }
    void CopySourceLoaded() override { CopyHooks += "loaded;"; }
    void CopyHeaderFilled() override { CopyHooks += "header;"; }
    void CopyBodyRowFilled() override
    {
        CopyHooks += "line;";
        TDataSet* body = Dm()->cdsBody1;
        // The line being filled is not yet in the record count, so the first one sees 0 and gets 1
        // to 100, the second sees 1 and gets 101 to 200. The ranges never meet, so the duplicate
        // check lets the copied lines through.
        const double from = 100.0 * body->RecordCount() + 1;
        body->FieldByName("ML002")->SetAsFloat(from);
        body->FieldByName("ML003")->SetAsFloat(from + 99);
    }
    void GetCopyBodyExtra(Variant& Extra) override
    {
        // The extra is an array with one element, the remark; SetCopyBodyExtra reads it back from
        // index 0, so the two must keep the same shape.
        Extra = VarArrayOf({Dm()->cdsBody1->FieldByName("ML005")->Value()});
    }
    void SetCopyBodyExtra(const Variant& Extra) override { ExtrasBack.push_back(VarToStr(Extra.Get({0}))); }
    void F2Key(Word& Key, TWinControl* Control) override
    {
        // Noted before the inherited look-up runs, with an empty name when there is no control.
        LookupsAsked.push_back(Control ? Control->Name() : AnsiString());
        TfrmDouble::F2Key(Key, Control);
    }
    bool WizardSaysOK = false; // the wizard answers OK at once, having started nothing
    Variant CopiedHeader;
    Variant CopiedRows;
    AnsiString CopyHooks;
    std::vector<AnsiString> ExtrasBack;
    std::vector<AnsiString> LookupsAsked;
};

// A query form standing in for the query-by-example form.
class TDoubleQueryStandIn : public IQueryForm {
public:
    void InitMaster(TDataSet*, const AnsiString&, const AnsiString&, const AnsiString&, bool) override {}
    void InitDetail(TDataSet*, const AnsiString&, const AnsiString&, const AnsiString&, const AnsiString&) override
    {
        ++Details;
    }
    void SetTopRows(Integer) override {}
    Integer GetTopRows() const override { return 0; }
    // Answers as a user who confirms at once, with whatever condition and order the test has set;
    // both are empty by default.
    bool Execute(AnsiString& Condition, AnsiString& OrderBy) override
    {
        Condition = Where;
        OrderBy = Order;
        return true;
    }
    bool LoadScheme(Integer, const AnsiString&) override { return true; }
    void BuildCondition(AnsiString& Condition, AnsiString& OrderBy) override
    {
        Condition = Where;
        OrderBy = Order;
    }
    AnsiString Condition() const override { return Where; }
    AnsiString OrderList() const override { return Order; }
    // Does not free the object, so its lifetime stays with the code that created it.
    void Release() override {}
    Integer Details = 0;
    AnsiString Where;
    AnsiString Order;
};

class DoubleForm : public FrameworkTest {
protected:
    // The order matters: the demo data root exists before the form connects to the company, and
    // the connection is there before the form sets up its context. The script is cleared last, so
    // messages from starting up do not count in a test.
    void SetUp() override
    {
        FrameworkTest::SetUp();
        SetUpDemoDataRoot();
        m_form.reset(TfrmLevelsDouble::Create(nullptr));
        ConnectToDemoCompany(m_form.get());
        m_form->InitContext();
        m_form->AfterInit();
        m_form->IsKeepOnAdd = false;
        Script().Clear();
    }

    void TearDown() override
    {
        // The form goes first, while what the base fixture set up is still there.
        m_form.reset();
        FrameworkTest::TearDown();
    }

    TfrmLevelsDouble& Form() { return *m_form; }
    TdmLevelsDouble* Dm() { return m_form->Dm(); }
    TwwClientDataSet* Main() { return Dm()->cdsMain; }
    TwwClientDataSet* Body() { return Dm()->cdsBody1; }
    // An assertion in a helper leaves just the helper: the failure is recorded, but the calling
    // test carries on. The same holds for Locate and AddLevel.
    void OpenAll() { ASSERT_TRUE(Form().OpenMain(Main(), "", "MK001")); }
    void Locate(const char* level)
    {
        ASSERT_TRUE(Main()->Locate("MK001", AnsiString(level), {})) << level;
    }

    // Appends the ranges as new lines of the document being entered.
    void AppendLines(const std::vector<TRange>& ranges)
    {
        // Each line is posted before the next is appended, and the level key ML001 is not set
        // here.
        for (const auto& [from, to] : ranges) {
            Body()->Append();
            Body()->FieldByName("ML002")->SetAsFloat(from);
            Body()->FieldByName("ML003")->SetAsFloat(to);
            Body()->FieldByName("ML004")->SetAsString("[N]");
            Body()->Post();
        }
    }

    // A new level with its ranges, saved through the form.
    void AddLevel(const char* level, const std::vector<TRange>& ranges)
    {
        ASSERT_TRUE(Form().Add(true));
        Main()->FieldByName("MK001")->SetAsString(level);
        AppendLines(ranges);
        ASSERT_TRUE(Form().Save()) << Script().LastText();
    }

    struct TServerLine {
        AnsiString Level;
        double From;
        double To;
        AnsiString Remark;
    };
    // The lines the server holds for a level, by start.
    std::vector<TServerLine> ServerLines(const char* level)
    {
        // Owns both datasets made below, so they are freed on every way out, including the early
        // return for a level the server does not have.
        Owned<TComponent> owner(TComponent::Create(nullptr));
        auto* levels = TClientDataSet::Create(owner.get());
        levels->SetRemoteServer(Dm()->MIDAS);
        levels->SetProviderName("pvdMain");
        EXPECT_TRUE(OpenWithCondition(levels, "YRUMK.MK001='" + AnsiString(level) + "'", ""));
        std::vector<TServerLine> lines;
        if (levels->IsEmpty())
            return lines;
        auto* ranges = TClientDataSet::Create(owner.get());
        // The lines come from the nested field of the level just fetched, so that dataset must be
        // open and not empty. The index on ML002 sorts by number, giving 1, 4, 301.
        ranges->SetDataSetField(static_cast<TDataSetField*>(levels->FieldByName("qryBody")));
        ranges->Open();
        ranges->SetIndexFieldNames("ML002");
        for (ranges->First(); !ranges->Eof(); ranges->Next())
            lines.push_back({ranges->FieldByName("ML001")->AsString(), ranges->FieldByName("ML002")->AsFloat(),
                             ranges->FieldByName("ML003")->AsFloat(), ranges->FieldByName("ML005")->AsString()});
        return lines;
    }

    static const TShown& LastShown()
    {
        // A static empty entry gives the returned reference something lasting to refer to when
        // nothing has been shown, so callers can read it without a check.
        static const TShown none;
        return Script().Shown().empty() ? none : Script().Shown().back();
    }
    static bool Showed(const char* kindSlashCode)
    {
        for (const TShown& shown : Script().Shown())
            if (shown.Text.find(kindSlashCode) != AnsiString::npos)
                return true;
        return false;
    }

private:
    Owned<TfrmLevelsDouble> m_form;
};
