// The look-up hand-over between a look-up combo and its owner form: the form's own F2 handling first records
// the look-up request it would show, then takes the value chosen in the combo's look-up as if picked.
#include "../FrameworkFixture.h"

#include "framework/host/Brokers.h"
#include "platform/com/AutoObject.h"
#include "platform/data/DBClient.h"
#include "platform/dbctrls/Vklookupcombocommon.h"

namespace {

std::uint64_t Bit(Integer n)
{
    return std::uint64_t{1} << n;
}

// A module form whose F2 on its level combo asks for the level pick window, as the later levels do.
class TLevelForm : public TfrmRadical {
    DECLARE_CLASS(TLevelForm, TfrmRadical)
public:
    explicit TLevelForm(TComponent* owner) : TfrmRadical(owner)
    {
        cboMK001 = TVkBtnDBCombo::Create(this);
        cboMK001->SetName("cboMK001");
        cboMK001->SetParent(this);
    }

    void F2Key(Word& Key, TWinControl* Control) override
    {
        TfrmRadical::F2Key(Key, Control);
        if (Control != cboMK001)
            return;
        ModesSeen.push_back(LookupMode);
        Variant result;
        Brokers->ShowPickWindow("YRUMK", "01", VarArrayOf({"Y"}), "Y", false, true, "", 0, "", "", "", result);
        if (VarArrayDimCount(result) == 1 && VarIsArray(result[0]))
            Picked = VarToStr(result[0][0]);
    }

    TVkBtnDBCombo* cboMK001 = nullptr;
    std::vector<Integer> ModesSeen;
    AnsiString Picked;
};

class LookupHandOver : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        m_form.reset(TLevelForm::Create(nullptr));
        m_form->SetModuleFileName(ModulePath);
        m_form->SetCaption("检验水平维护[YR]");
        m_form->DateFormatKind = 4;
        m_form->DateSeparator = "/";
        m_form->FastInputEnabled = true;
        m_form->Show();
    }

    void TearDown() override
    {
        m_form.reset();
        FrameworkTest::TearDown();
    }

    TLevelForm& Form() { return *m_form; }

private:
    Owned<TLevelForm> m_form;
};

// The host's common-phrase window: offers one phrase, or is cancelled.
class TPhrasePicker : public TAutoObject {
public:
    Integer Answer = 0;
    AnsiString Asked;

    Integer GetPhrase2(const Variant&, const Variant&, const Variant&, Variant& text)
    {
        Asked = VarToStr(text);
        if (Answer >= 0)
            text = "外观合格";
        return Answer;
    }

protected:
    const TDispatchTable& DispatchTable() const override
    {
        static const TDispatchTable table = TDispatchTableOf<TPhrasePicker>(&TAutoObject::DispatchTable())
                                                .Method("GetPhrase2", &TPhrasePicker::GetPhrase2);
        return table;
    }
};

} // namespace

PUBLISHED(TLevelForm, TfrmRadical)
{
}

TEST_F(LookupHandOver, ComboGetsTheRecordedRequestAndItsChoiceIsPicked)
{
    Form().UserRights = Bit(34);
    Form().Brokers->ServerSettings()->SetValues("BaseLimited", "Y");
    TInteraParam seen;
    Form().cboMK001->OnLookup = [&](TVkBtnDBCombo*, TInteraParam* param) {
        seen.SetFF2OpenParam(param->FF2OpenParam());
        seen.RightsFlag1 = param->RightsFlag1;
        seen.RightsFlag2 = param->RightsFlag2;
        seen.DateFormatKind = param->DateFormatKind;
        seen.DateSeparator = param->DateSeparator;
        seen.FastInputEnabled = param->FastInputEnabled;
        seen.FormCaption = param->FormCaption;
        seen.UICodePage = param->UICodePage;
        seen.ConvertForUI = param->ConvertForUI;
        seen.ConvertForDB = param->ConvertForDB;
        param->ReturnValue = VarArrayOf({VarArrayOf({"Y2", "中药材"})});
        return true;
    };

    EXPECT_TRUE(Form().cboMK001->Lookup());

    const Variant request = seen.FF2OpenParam();
    ASSERT_EQ(VarArrayHighBound(request), 13);
    EXPECT_EQ(VarToStr(request[0]), "YRUMK");
    EXPECT_EQ(VarToStr(request[10]), "Y");
    EXPECT_EQ(VarToStr(request[13]), "9");
    EXPECT_TRUE(seen.RightsFlag1); // bit 34 without bit 32
    EXPECT_FALSE(seen.RightsFlag2);
    EXPECT_EQ(seen.DateFormatKind, 4);
    EXPECT_EQ(seen.DateSeparator, "/");
    EXPECT_TRUE(seen.FastInputEnabled);
    EXPECT_EQ(seen.FormCaption, "检验水平维护[YR]");
    EXPECT_EQ(seen.UICodePage, Form().GetUICodePage());
    ASSERT_TRUE(seen.ConvertForUI);
    ASSERT_TRUE(seen.ConvertForDB);
    Variant text = "水平";
    seen.ConvertForUI(text);
    EXPECT_EQ(VarToStr(text), "水平");

    EXPECT_EQ(Form().ModesSeen, (std::vector<Integer>{1, 2}));
    EXPECT_EQ(Form().Picked, "Y2");
    EXPECT_EQ(Form().LookupMode, 0);
}

TEST_F(LookupHandOver, NothingChosenLeavesTheFormAlone)
{
    Form().cboMK001->OnLookup = [](TVkBtnDBCombo*, TInteraParam*) { return false; };
    EXPECT_FALSE(Form().cboMK001->Lookup());
    EXPECT_EQ(Form().ModesSeen, (std::vector<Integer>{1}));
    EXPECT_EQ(Form().Picked, "");
    EXPECT_EQ(Form().LookupMode, 0);
}

TEST_F(LookupHandOver, KeyboardF2AfterALookupShowsThePickWindowAgain)
{
    Form().cboMK001->OnLookup = [](TVkBtnDBCombo*, TInteraParam* param) {
        param->ReturnValue = VarArrayOf({VarArrayOf({"Y1"})});
        return true;
    };
    ASSERT_TRUE(Form().cboMK001->Lookup());
    Form().LookupMode = 2; // as if a look-up had failed half-way
    Form().Perform(WM_F2REQUEST, 0, reinterpret_cast<LPARAM>(static_cast<TObject*>(Form().cboMK001)));
    EXPECT_EQ(Form().ModesSeen.back(), 0);
}

TEST_F(LookupHandOver, PhraseWindowWritesTheChosenPhraseIntoTheField)
{
    auto* cds = TClientDataSet::Create(&Form());
    cds->FieldDefs()->Add("ML005", ftString, 20);
    cds->CreateDataSet();
    cds->Append();
    TField* remark = cds->FieldByName("ML005");
    remark->SetAsString("外观");
    remark->SetReadOnly(true);

    auto picker = MakeAutoObject<TPhrasePicker>();
    auto* phrases = static_cast<TPhrasePicker*>(picker.Get());
    Form().Brokers->PickWindow = Variant(picker);
    Form().Brokers->UserID = "VK";
    phrases->Answer = 0;
    Form().PickPhrase(remark);
    EXPECT_EQ(phrases->Asked, "外观");
    EXPECT_EQ(remark->AsString(), "外观合格");
    EXPECT_TRUE(remark->ReadOnly());

    phrases->Answer = -1; // cancelled
    remark->SetReadOnly(false);
    remark->SetAsString("外观");
    Form().PickPhrase(remark);
    EXPECT_EQ(remark->AsString(), "外观");
}
