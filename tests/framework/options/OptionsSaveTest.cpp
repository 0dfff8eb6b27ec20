// What OK and Cancel of the options dialog write to the per-user settings store, writes the store refuses, and
// the values the form takes back at once and at its next start.
#include "OptionsWorld.h"

#include "controls/BtChkBox.h"
#include "controls/FDBGrid.h"
#include "platform/dbctrls/DBCtrls.h"

namespace {

// The document expected when only the money zero box has been cleared from the default state:
// three values True, MoneyFieldAutoZero False. It is compared as text, so the order of the
// elements and the double spaces between them count.
const char* const DefaultNumberDocument =
    "<NumberFieldsSetting Enabled=\"True\">  <QuantityFieldAutoZero>True</QuantityFieldAutoZero>"
    "  <QuantityFieldThousand>True</QuantityFieldThousand>  <MoneyFieldAutoZero>False</MoneyFieldAutoZero>"
    "  <MoneyFieldThousand>True</MoneyFieldThousand></NumberFieldsSetting>";

// Shows a number field as the data module's quantity switches say, as the quantity display handler does.
class TQuantityText : public TObject {
public:
    // Keeps a plain pointer, so the data module must outlive this object.
    explicit TQuantityText(TdmBase* dm) : Dm(dm) {}
    TdmBase* Dm;
    // The switch is read on every call and the field's own value is ignored. The text therefore
    // changes only when a control asks again after the switch has changed.
    void GetText(TField*, AnsiString& Text, bool) { Text = Dm->QuantityThousand ? "1,000" : "1000"; }
};

// Clicked holds component names, pressed in order; Writes holds the expected entries as "program
// key|path=value".
struct TWriteCase {
    std::vector<const char*> Clicked;
    std::vector<AnsiString> Writes;
};

} // namespace

TEST_F(OptionsWorld, OkWithoutChangesWritesNothing)
{
    // The stored value differs from the default, so the box opens unticked. That OK still writes
    // nothing shows that the boxes are compared with what was loaded, not with the defaults.
    Store(AllPrograms, "InputSettings002/IsKeepOnAdd", "False");
    RunOptions(nullptr, mrOk);
    EXPECT_TRUE(Counter().Writes().empty());
    ASSERT_EQ(Script().Shown().size(), 1u) << Script().LastText(); // the dialog alone, no message
    EXPECT_EQ(Script().Shown().front().Answer, mrOk);
}

TEST_F(OptionsWorld, OkWritesOnlyTheChangedSettingsUnderTheirKeys)
{
    const AnsiString program = B().ProgramID;
    const TWriteCase cases[] = {
        {{"chkKeepOnAdd"}, {AllPrograms + "|InputSettings002/IsKeepOnAdd=False"}},
        {{"chkFocusPageOne"}, {AllPrograms + "|InputSettings001/IsFocusPageOne=False"}},
        {{"chkColorManage"}, {program + "|InputSettings003/IsColorManage=True"}},
        {{"chkFastInput"}, {program + "|InputSettings004/FastInputEnabled=False"}},
        // Any number box writes the whole document.
        {{"chkMoneyAutoZero"}, {AllPrograms + "|.=" + DefaultNumberDocument}},
        // Changed and changed back: nothing to write.
        {{"chkKeepOnAdd", "chkKeepOnAdd", "chkNumberThousand", "chkNumberThousand"}, {}},
    };
    for (const TWriteCase& c : cases) {
        // Only the recorded requests are cleared, not the store, so each case opens on what the
        // earlier ones saved. By the last case chkKeepOnAdd starts unticked, and its two clicks
        // bring it back there.
        Counter().Requests.clear();
        RunOptions(
            [&](TfrmOptions& dialog) {
                for (const char* name : c.Clicked)
                    dynamic_cast<TBitCheckBox*>(dialog.FindComponent(name))->Click();
            },
            mrOk);
        EXPECT_EQ(Counter().Writes(), c.Writes) << c.Clicked.front();
    }
    // What the form reads at its next start.
    EXPECT_EQ(Stored("InputSettings002"), "<InputSettings002><IsKeepOnAdd>False</IsKeepOnAdd></InputSettings002>");
    // Both sections are read with this program's key, though keep-on-add was written under the key
    // for all programs; a setting shared by all programs must be found from there too.
    EXPECT_EQ(Stored("InputSettings003"), "<InputSettings003><IsColorManage>True</IsColorManage></InputSettings003>");
}

TEST_F(OptionsWorld, CancelWritesNothing)
{
    // The stored text is compared as well as the requests, because a dialog could leave the store
    // alone yet change the form, or the reverse; the form's own flags are checked last for that
    // reason.
    const AnsiString before = Stored("InputSettings001") + Stored("NumberFieldsSetting");
    RunOptions(
        [](TfrmOptions& dialog) {
            for (TBitCheckBox* box : {dialog.chkKeepOnAdd, dialog.chkFocusPageOne, dialog.chkColorManage,
                                      dialog.chkFastInput, dialog.chkNumberThousand, dialog.chkMoneyAutoZero})
                box->Click();
        },
        mrCancel);
    EXPECT_TRUE(Counter().Writes().empty());
    EXPECT_EQ(Stored("InputSettings001") + Stored("NumberFieldsSetting"), before);
    EXPECT_TRUE(Form().IsKeepOnAdd);
    EXPECT_TRUE(Form().IsFocusPageOne);
}

TEST_F(OptionsWorld, TheFormTakesTheNewValuesAtOnceAndAtItsNextStart)
{
    // Records must be loaded for the later checks to mean anything. The column count and the
    // current key are noted before saving, because linking the data sources again could rebuild
    // the columns or move to another record.
    OpenAll();
    const Integer columns = Integer(Form().gdHead->Columns().size());
    const AnsiString current = Main()->FieldByName("MK001")->AsString();
    RunOptions(
        [](TfrmOptions& dialog) {
            for (TBitCheckBox* box : {dialog.chkKeepOnAdd, dialog.chkFocusPageOne, dialog.chkNumberThousand,
                                      dialog.chkMoneyAutoZero, dialog.chkColorManage, dialog.chkFastInput})
                box->Click();
        },
        mrOk);
    EXPECT_FALSE(Form().IsKeepOnAdd);
    EXPECT_FALSE(Form().IsFocusPageOne);
    TdmSingle* dm = Form().Dm();
    // Of the four number switches only the two whose boxes were clicked turn off. QuantityAutoZero
    // and MoneyThousand keep their value, although all four are saved together in one document.
    EXPECT_FALSE(dm->QuantityThousand);
    EXPECT_TRUE(dm->QuantityAutoZero);
    EXPECT_TRUE(dm->MoneyThousand);
    EXPECT_FALSE(dm->MoneyAutoZero);
    // Colour management and fast input start with the next opening.
    EXPECT_FALSE(Form().IsColorManage());
    EXPECT_TRUE(Form().FastInputEnabled);
    // The data sources were linked again: the grid still shows the same record with its columns.
    EXPECT_EQ(dm->dsMain->DataSet(), Main());
    EXPECT_EQ(Form().gdHead->DataSource(), dm->dsMain);
    EXPECT_EQ(Integer(Form().gdHead->Columns().size()), columns);
    EXPECT_EQ(Main()->FieldByName("MK001")->AsString(), current);

    // This replaces the form, so dm from above must not be used any longer; the data module is
    // fetched again from the new form. Colour management and fast input now show the values that
    // were saved earlier but not yet in force.
    StartForm();
    EXPECT_FALSE(Form().IsKeepOnAdd);
    EXPECT_FALSE(Form().IsFocusPageOne);
    EXPECT_TRUE(Form().IsColorManage());
    EXPECT_FALSE(Form().FastInputEnabled);
    EXPECT_FALSE(Form().Dm()->QuantityThousand);
    EXPECT_FALSE(Form().Dm()->MoneyAutoZero);
}

TEST_F(OptionsWorld, ARefusedWriteIsToldAndTheStoredSettingsStayAsTheyWere)
{
    // The user is kept aside because Stored passes the current user ID to the store; without
    // putting it back, the comparison after the dialog would not read this user's settings.
    const AnsiString user = B().UserID;
    const AnsiString before = Stored("InputSettings002") + Stored("NumberFieldsSetting");
    RunOptions(
        [&](TfrmOptions& dialog) {
            dialog.chkKeepOnAdd->Click();
            dialog.chkMoneyThousand->Click();
            // Cleared after the dialog has loaded and before OK is pressed, so reading works and
            // only the writes are refused.
            B().UserID = ""; // the store takes no setting without a user
        },
        mrOk);
    B().UserID = user;
    const AnsiString shown = Script().LastText();
    EXPECT_NE(shown.find("E/000032"), AnsiString::npos) << shown;
    EXPECT_EQ(Stored("InputSettings002") + Stored("NumberFieldsSetting"), before);
    // A new form reads the store again. Both settings are still on, so the clicks left no trace
    // that a later start could pick up.
    StartForm();
    EXPECT_TRUE(Form().IsKeepOnAdd);
    EXPECT_TRUE(Form().Dm()->MoneyThousand);
}

TEST_F(OptionsWorld, WithoutTheSettingsServiceNothingPretendsToBeSaved)
{
    // Drops only the form's own reference to the counter. The write then has nowhere to go, and
    // the user must see the same error as for a refused write instead of a dialog that closes
    // quietly.
    B().Counter.Clear();
    RunOptions([](TfrmOptions& dialog) { dialog.chkFastInput->Click(); }, mrOk);
    EXPECT_NE(Script().LastText().find("E/000032"), AnsiString::npos) << Script().LastText();
}

TEST_F(OptionsWorld, TheFormsDataControlsShowTheNewFormatsAtOnce)
{
    // The switch starts as False and the form is started again to take it up, so the click in the
    // dialog turns it on and the text can be seen to change from "1000" to "1,000".
    Store(AllPrograms, ".", "<NumberFieldsSetting><QuantityFieldThousand>False</QuantityFieldThousand></NumberFieldsSetting>");
    StartForm();
    OpenAll();
    TQuantityText quantity(Form().Dm());
    // The field now points to a local object of this test, while the form lives on until the
    // fixture is torn down. The handler is therefore removed at the end, before the local object
    // goes away.
    Main()->FieldByName("FLAG")->OnGetText = Method(&quantity, &TQuantityText::GetText);
    auto* edit = TDBEdit::Create(&Form());
    edit->SetParent(Form().tbsHead1);
    edit->SetDataSource(Form().Dm()->dsMain);
    edit->SetDataField("FLAG");
    EXPECT_EQ(edit->Text(), "1000");
    RunOptions([](TfrmOptions& dialog) { dialog.chkNumberThousand->Click(); }, mrOk);
    EXPECT_TRUE(Form().Dm()->QuantityThousand);
    // No record was moved and no value edited in between, so the edit must have been made to fetch
    // its text again when the settings were taken over.
    EXPECT_EQ(edit->Text(), "1,000");
    Main()->FieldByName("FLAG")->OnGetText = nullptr;
}

TEST_F(OptionsWorld, SwitchingColourManagementOffHoldsAtOnce)
{
    // The colour rule has to be in the company database before the form starts, together with the
    // stored switch; the form created next is the one that loads both.
    Company().Execute("INSERT INTO ZEBNH (NH001, NH003) VALUES ('YRUK27', ?)",
                      {AnsiString("<colormanager><head><component name=\"gdHead\" enable=\"Y\">"
                                  "<condition value=\"MK001 = 'Y1'\" colorx=\"0\" bkcolor=\"255\" msg=\"Y1\"/>"
                                  "</component></head></colormanager>")});
    Store(B().ProgramID, "InputSettings003/IsColorManage", "True");
    StartForm();
    Form().Show();
    // Colour management has to be working first. Otherwise the checks after the dialog would pass
    // on a form that never had it.
    ASSERT_NE(Form().ColorComponents(), nullptr);
    ASSERT_TRUE(Form().ColorFilterButton->Visible());
    RunOptions([](TfrmOptions& dialog) { dialog.chkColorManage->Click(); }, mrOk);
    // Turning it on waits for the next opening, but turning it off takes effect on the open form:
    // the flag drops and the filter button disappears without a restart.
    EXPECT_FALSE(Form().IsColorManage());
    EXPECT_FALSE(Form().ColorFilterButton->Visible());
    EXPECT_EQ(Stored("InputSettings003"), "<InputSettings003><IsColorManage>False</IsColorManage></InputSettings003>");
    Form().Hide();
}
