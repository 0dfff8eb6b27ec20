// The options dialog over the real settings store: what it shows, what OK and Cancel write, the number-format
// samples, writes the store refuses, and what the form takes back.
#include "OptionsWorld.h"

#include "controls/BtChkBox.h"
#include "controls/ExtPage.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Name is the component name, used to look the box up in the dialog at run time.
struct TBoxState {
    const char* Name;
    bool Checked;
};

// A missing box is reported as a failure and then read as unchecked, so the test goes on to the
// remaining boxes instead of dereferencing null. The result alone therefore does not prove that
// the box exists.
bool BoxChecked(TfrmOptions& dialog, const char* name)
{
    auto* box = dynamic_cast<TBitCheckBox*>(dialog.FindComponent(name));
    EXPECT_NE(box, nullptr) << name;
    return box && box->Checked();
}

} // namespace

TEST_F(OptionsWorld, WithNothingStoredTheDialogShowsTheDefaults)
{
    // Names and states are copied out while the dialog is open. The comparison at the end then
    // needs no pointer into it, and a failure prints the whole list at once.
    std::vector<std::pair<AnsiString, bool>> shown;
    AnsiString caption;
    RunOptions(
        [&](TfrmOptions& dialog) {
            caption = dialog.Caption();
            for (TBitCheckBox* box : {dialog.chkKeepOnAdd, dialog.chkFocusPageOne, dialog.chkColorManage,
                                      dialog.chkFastInput, dialog.chkNumberThousand, dialog.chkNumberAutoZero,
                                      dialog.chkMoneyThousand, dialog.chkMoneyAutoZero})
                shown.emplace_back(box->Name(), box->Checked());
            EXPECT_EQ(dialog.pgMain->ActivePage(), dialog.tsGeneral);
            EXPECT_TRUE(dialog.pnlNumber->Visible());
            EXPECT_FALSE(dialog.pnlMoney->Visible());
        },
        mrCancel);
    EXPECT_EQ(caption, "选项");
    const std::vector<std::pair<AnsiString, bool>> expected = {
        {"chkKeepOnAdd", true},      {"chkFocusPageOne", true},   {"chkColorManage", false},
        {"chkFastInput", true},      {"chkNumberThousand", true}, {"chkNumberAutoZero", true},
        {"chkMoneyThousand", true},  {"chkMoneyAutoZero", true},
    };
    EXPECT_EQ(shown, expected);
}

TEST_F(OptionsWorld, TheDialogShowsTheStoredSettings)
{
    // The settings are stored after the form has started, and the form is not restarted. The
    // dialog must therefore read the store when it opens rather than show the values the form
    // loaded. Keep-on-add and focus are kept under the key for all programs, colour management and
    // fast input under this program's own key.
    Store(AllPrograms, "InputSettings002/IsKeepOnAdd", "False");
    Store(AllPrograms, "InputSettings001/IsFocusPageOne", "False");
    Store(B().ProgramID, "InputSettings003/IsColorManage", "True");
    Store(B().ProgramID, "InputSettings004/FastInputEnabled", "False");
    // The path "." stores a whole document instead of a single value. The mixed spellings false,
    // TRUE and False check that case does not matter, and MoneyFieldThousand is left out on
    // purpose for the default.
    Store(AllPrograms, ".",
          "<NumberFieldsSetting Enabled=\"True\"><QuantityFieldAutoZero>false</QuantityFieldAutoZero>"
          "<QuantityFieldThousand>TRUE</QuantityFieldThousand><MoneyFieldAutoZero>False</MoneyFieldAutoZero>"
          "</NumberFieldsSetting>");
    const TBoxState expected[] = {
        {"chkKeepOnAdd", false},     {"chkFocusPageOne", false},  {"chkColorManage", true},
        {"chkFastInput", false},     {"chkNumberAutoZero", false}, {"chkNumberThousand", true},
        {"chkMoneyAutoZero", false}, {"chkMoneyThousand", true}, // a missing element counts as on
    };
    RunOptions(
        [&](TfrmOptions& dialog) {
            for (const TBoxState& c : expected)
                EXPECT_EQ(BoxChecked(dialog, c.Name), c.Checked) << c.Name;
        },
        mrCancel);
}

TEST_F(OptionsWorld, AnUnreadableNumberSettingLeavesTheNumberBoxesAsTheyAre)
{
    for (const char* answer : {"not xml", "<NumberFieldsSetting><QuantityFieldAutoZero>"}) {
        // From here on the recorder answers every GetUserDefine with this text and does not ask
        // the real counter. One text is no XML at all, the other breaks off inside an element.
        Counter().Answers["GetUserDefine"] = AnsiString(answer);
        RunOptions(
            [&](TfrmOptions& dialog) {
                // Two boxes are cleared against their default before loading again. Had the failed
                // read fallen back to defaults, they would be ticked again; chkNumberThousand,
                // left alone, stays ticked.
                dialog.chkNumberAutoZero->SetChecked(false);
                dialog.chkMoneyThousand->SetChecked(false);
                dialog.LoadOptions();
                EXPECT_FALSE(dialog.chkNumberAutoZero->Checked()) << answer;
                EXPECT_FALSE(dialog.chkMoneyThousand->Checked()) << answer;
                EXPECT_TRUE(dialog.chkNumberThousand->Checked()) << answer;
            },
            mrCancel);
    }
}

// The same two switches are applied to the number boxes and the money boxes, and the two texts
// differ only in how many decimals are filled with zeros.
struct TSampleCase {
    bool Thousand;
    bool AutoZero;
    const char* Number;
    const char* Money; // the local currency (RMB) has two money decimals
};

TEST_F(OptionsWorld, TheSamplesFollowTheirBoxesAndTheLocalCurrency)
{
    // The sample amount is 9999999.9. Filling with zeros pads it to three decimals for numbers and
    // two for money; without it the single 9 remains. The thousand switch only adds the commas.
    const TSampleCase cases[] = {
        {true, true, "9,999,999.900", "9,999,999.90"},
        {true, false, "9,999,999.9", "9,999,999.9"},
        {false, true, "9999999.900", "9999999.90"},
        {false, false, "9999999.9", "9999999.9"},
    };
    RunOptions(
        [&](TfrmOptions& dialog) {
            // Shown at once, not the resource's text.
            EXPECT_EQ(dialog.lblNumberExample->Caption(), "9,999,999.900");
            EXPECT_EQ(dialog.lblMoneyExample->Caption(), "9,999,999.90");
            for (const TSampleCase& c : cases) {
                // Click toggles, so a box is pressed only when its state differs from the case.
                // Every case continues from the boxes of the one before, and the first needs no
                // click because all four start ticked.
                if (dialog.chkNumberThousand->Checked() != c.Thousand)
                    dialog.chkNumberThousand->Click();
                if (dialog.chkNumberAutoZero->Checked() != c.AutoZero)
                    dialog.chkNumberAutoZero->Click();
                if (dialog.chkMoneyThousand->Checked() != c.Thousand)
                    dialog.chkMoneyThousand->Click();
                if (dialog.chkMoneyAutoZero->Checked() != c.AutoZero)
                    dialog.chkMoneyAutoZero->Click();
                EXPECT_EQ(dialog.lblNumberExample->Caption(), c.Number);
                EXPECT_EQ(dialog.lblMoneyExample->Caption(), c.Money);
            }
        },
        mrCancel);
}

TEST_F(OptionsWorld, WithoutMoneyDecimalsTheMoneySampleShowsNone)
{
    // No local currency (decimals unknown), and one the server does not know.
    for (const char* currency : {"", "USD"}) {
        // The currency is changed before the dialog opens, as the dialog works out its money
        // decimals anew each time. With no decimals, 9,999,999.9 is rounded up to 10,000,000, not
        // cut to 9,999,999.
        B().SetSysInfoValue("SYS003", currency);
        AnsiString money;
        RunOptions([&](TfrmOptions& dialog) { money = dialog.lblMoneyExample->Caption(); }, mrCancel);
        EXPECT_EQ(money, "10,000,000") << currency;
    }
}

TEST_F(OptionsWorld, TheTypeListShowsThePanelOfItsItem)
{
    RunOptions(
        [&](TfrmOptions& dialog) {
            // Setting the index from code does not raise the click event, so the handler is called
            // by hand as a user's click would. Item 1 belongs to the money panel and item 0 to the
            // number panel; going back shows that each choice also hides the other panel.
            dialog.lstType->SetItemIndex(1);
            dialog.lstType->OnClick(dialog.lstType);
            EXPECT_FALSE(dialog.pnlNumber->Visible());
            EXPECT_TRUE(dialog.pnlMoney->Visible());
            dialog.lstType->SetItemIndex(0);
            dialog.lstType->OnClick(dialog.lstType);
            EXPECT_TRUE(dialog.pnlNumber->Visible());
            EXPECT_FALSE(dialog.pnlMoney->Visible());
        },
        mrCancel);
}
