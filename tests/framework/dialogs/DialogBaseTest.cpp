// The framework's modal dialog base on the real host: look-up keys and requests, Enter, date entry through the
// calendar, pick-window look-ups and code validation.
#include "framework/brokers/HostWorld.h"

#include "framework/forms/VKDialogCF.h"
#include "platform/rtl/DateUtils.h"
#include "platform/ui/Input.h"
#include "platform/ui/StdCtrls.h"

#include <utility>
#include <vector>

namespace {

// A dialog with two edits, a label naming the first, a memo and a caption label; it records its look-up keys.
class TTestDialog : public TfrmVKDialog {
    DECLARE_CLASS(TTestDialog, TfrmVKDialog)
public:
    explicit TTestDialog(TComponent* owner) : TfrmVKDialog(owner)
    {
        // edCode comes before edName, and the Enter test relies on that order when the focus moves
        // on.
        edCode = AddEdit("edCode", 10);
        edName = AddEdit("edName", 40);
        meNote = TMemo::Create(this);
        meNote->SetName("meNote");
        meNote->SetParent(this);
        meNote->SetBounds(10, 70, 200, 60);
        lbCode = TLabel::Create(this);
        lbCode->SetName("lbCode");
        lbCode->SetParent(this);
        lbCode->SetCaption("检验水平");
        // The link to edCode is what lets messages and GetControlCaption name the edit; lbName
        // gets no such link.
        lbCode->SetFocusControl(edCode);
        lbName = TLabel::Create(this);
        lbName->SetName("lbName");
        lbName->SetParent(this);
    }

    void F2Key(Word& Key, TWinControl* Control) override
    {
        // Noted before the base runs, as the base F2 handling moves the focus. F3 and F4 below are
        // noted without calling the base.
        Keys.emplace_back(Key, Control);
        TfrmVKDialog::F2Key(Key, Control);
    }
    void F3Key(Word& Key, TWinControl* Control) override { Keys.emplace_back(Key, Control); }
    void F4Key(Word& Key, TWinControl* Control) override { Keys.emplace_back(Key, Control); }

    TEdit* edCode;
    TEdit* edName;
    TMemo* meNote;
    TLabel* lbCode;
    TLabel* lbName;
    // Key and asking control in order of arrival; the control is null when a request named
    // something outside the dialog.
    std::vector<std::pair<Word, TWinControl*>> Keys;

private:
    TEdit* AddEdit(const char* name, Integer top)
    {
        auto* edit = TEdit::Create(this);
        edit->SetName(name);
        edit->SetParent(this);
        edit->SetBounds(10, top, 120, 21);
        return edit;
    }
};

PUBLISHED(TTestDialog, TfrmVKDialog) {}

class DialogBase : public HostWorld {
protected:
    void SetUp() override
    {
        HostWorld::SetUp();
        Form().SetCaption("检验水平维护");
        // The dialog takes these from its owner, so they are in place before the first call of
        // Dialog().
        Form().DateFormatKind = 1;
        Form().DateSeparator = "/";
    }

    void TearDown() override
    {
        // The dialog is owned by Form(), so it goes first, while its owner is still there. The
        // empty clock function ends a fixed time set by a test.
        m_dialog.reset();
        SetClockForTesting(TClockFunction());
        HostWorld::TearDown();
    }

    TTestDialog& Dialog()
    {
        if (!m_dialog) {
            // Made on first use, so a test can still change the owner's settings beforehand; shown
            // at once, because a control in a hidden form cannot take the focus.
            m_dialog.reset(TTestDialog::Create(&Form()));
            m_dialog->Show();
        }
        return *m_dialog;
    }

    LPARAM Address(TObject* object) { return reinterpret_cast<LPARAM>(object); }

private:
    Owned<TTestDialog> m_dialog;
};

} // namespace

TEST_F(DialogBase, TakesTheHostLinkDateSettingsAndCaptionOfItsOwner)
{
    Form().DateFormatKind = 3;
    Form().DateSeparator = "-";
    EXPECT_EQ(Dialog().Broker, Form().Brokers);
    EXPECT_EQ(Dialog().DateFormatKind, 3);
    EXPECT_EQ(Dialog().DateSeparator, "-");
    EXPECT_EQ(Dialog().Caption(), "检验水平维护");
}

TEST_F(DialogBase, DateTemplateFollowsTheDateKind)
{
    struct MaskCase {
        Integer Kind;
        const char* Mask;
    };
    // Blanks hold the places of the digits, so the width of the year follows the kind: four for 1
    // to 3, two for 4, three for 5. Kinds 2 and 3 share one template.
    const MaskCase cases[] = {
        {1, "    /  /  "}, {2, "  /  /    "}, {3, "  /  /    "}, {4, "  /  /  "}, {5, "   /  /  "},
    };
    for (const MaskCase& c : cases) {
        // One dialog goes through the kinds in turn, so the template has to follow the present
        // kind.
        Dialog().SetDateFormatKind(c.Kind);
        EXPECT_EQ(Dialog().GetDateEditMask(), c.Mask) << c.Kind;
    }
}

TEST_F(DialogBase, LookupKeysReachTheDialogWithTheActiveControl)
{
    Dialog().edName->SetFocus();
    PressKey(VK_F2);
    PressKey(VK_F3);
    PressKey(VK_F4);
    const std::vector<std::pair<Word, TWinControl*>> expected = {
        {VK_F2, Dialog().edName}, {VK_F3, Dialog().edName}, {VK_F4, Dialog().edName}};
    EXPECT_EQ(Dialog().Keys, expected);
}

TEST_F(DialogBase, LookupRequestsAreTheKeysPressedInTheAskingControl)
{
    // The focus is on edName while the requests name other controls, which shows that the control
    // comes from the message.
    Dialog().edName->SetFocus();
    Dialog().Perform(WM_F2REQUEST, 0, Address(Dialog().edCode));
    Dialog().Perform(WM_F3REQUEST, 0, Address(Dialog().edCode));
    Dialog().Perform(WM_F4REQUEST, 0, Address(Dialog().meNote));
    const std::vector<std::pair<Word, TWinControl*>> expected = {
        {VK_F2, Dialog().edCode}, {VK_F3, Dialog().edCode}, {VK_F4, Dialog().meNote}};
    EXPECT_EQ(Dialog().Keys, expected);
    // The base F2 gives the asking control the focus.
    EXPECT_TRUE(Dialog().edCode->Focused());
}

TEST_F(DialogBase, LookupRequestNamingAForeignObjectIsIgnored)
{
    // An edit without an owner is not one of the dialog's controls, and 4711 is no object at all.
    // The address therefore has to be matched against known controls before it is used as a
    // pointer. The key still arrives, with a null control, so F2Key must bear null.
    Owned<TEdit> stranger(TEdit::Create(nullptr));
    Dialog().Perform(WM_F2REQUEST, 0, Address(stranger.get()));
    Dialog().Perform(WM_F2REQUEST, 0, 4711);
    ASSERT_EQ(Dialog().Keys.size(), 2u);
    EXPECT_EQ(Dialog().Keys[0].second, nullptr);
    EXPECT_EQ(Dialog().Keys[1].second, nullptr);
}

TEST_F(DialogBase, EnterMovesOnFromAnEditButBreaksTheLineInAMemo)
{
    Dialog().edCode->SetFocus();
    PressKey(VK_RETURN);
    EXPECT_TRUE(Dialog().edName->Focused());

    // In the memo Enter stays with the control and adds a CR LF pair.
    Dialog().meNote->SetFocus();
    TypeText("a");
    PressKey(VK_RETURN);
    TypeText("b");
    EXPECT_TRUE(Dialog().meNote->Focused());
    EXPECT_EQ(Dialog().meNote->Text(), "a\r\nb");
}

TEST_F(DialogBase, CalendarOpensAtTheEditsDateAndWritesTheChosenOne)
{
    // The fixed day is what the calendar opens at when the edit holds no readable date: the last
    // two cases expect 20261217.
    SetClockForTesting(EncodeDate(2026, 12, 17));
    struct DateCase {
        Integer Kind;
        const char* Sep;
        const char* Text;
        const char* Start; // the date the calendar opens at
        bool RocFlag;
        const char* Chosen;
        const char* Written;
    };
    // In the third case year 113 + 1911 = 2024, so the calendar opens at 20240115 with the flag
    // set, and the chosen 20240131 is written back as 113/01/31.
    const DateCase cases[] = {
        {1, "/", "2024/01/15", "20240115", false, "20240131", "2024/01/31"},
        {3, "-", "15-01-2024", "20240115", false, "20240201", "01-02-2024"},
        {4, "/", "113/01/15", "20240115", true, "20240131", "113/01/31"},
        {1, "/", "not a date", "20261217", false, "20250101", "2025/01/01"},
        {1, "/", "", "20261217", false, "20250101", "2025/01/01"},
    };
    for (const DateCase& c : cases) {
        Dialog().SetDateFormatKind(c.Kind);
        Dialog().SetDateSeparator(c.Sep);
        Dialog().edCode->SetText(c.Text);
        // The answer is queued first, because PickDate returns only after the window has been
        // answered.
        Answers().Push(TPickKind::Date, c.Chosen);
        Dialog().PickDate(Dialog().edCode);
        const Variant request = Answers().Prompts.back().Request;
        EXPECT_EQ(request[0].AsBoolean(), c.RocFlag) << c.Text;
        EXPECT_EQ(VarToStr(request[1]), c.Start) << c.Text;
        EXPECT_EQ(Dialog().edCode->Text(), c.Written) << c.Text;
    }
}

TEST_F(DialogBase, CancelledCalendarLeavesTheEditAlone)
{
    Dialog().edCode->SetText("2024/01/15");
    Dialog().PickDate(Dialog().edCode); // no answer queued: the window is cancelled
    EXPECT_EQ(Dialog().edCode->Text(), "2024/01/15");
}

TEST_F(DialogBase, LookupFillsTheControlsFromTheChosenRow)
{
    Dialog().edCode->SetText("X");
    // Row values go to the controls by position: X1 into the text of the edit, the second value
    // into the caption of the label.
    Answers().Push(TPickKind::Row, VarArrayOf({"X1", "计量水平"}));
    Dialog().DoLookup({Dialog().edCode, Dialog().lbName}, "YRUMK", "01", VarArrayOf({"X"}));
    EXPECT_EQ(Dialog().edCode->Text(), "X1");
    EXPECT_EQ(Dialog().lbName->Caption(), "计量水平");
    const Variant request = Answers().Prompts.back().Request;
    EXPECT_EQ(VarToStr(request[0]), "YRUMK");
    EXPECT_EQ(VarToStr(request[1]), "01");
    EXPECT_EQ(VarToStr(request[4]), "X"); // the first control's text
}

TEST_F(DialogBase, LookupRowShorterThanTheControlsLeavesTheRestAlone)
{
    Dialog().edName->SetText("kept");
    Answers().Push(TPickKind::Row, VarArrayOf({"Y2"}));
    Dialog().DoLookup({Dialog().edCode, Dialog().lbName, Dialog().edName}, "YRUMK", "01", Variant());
    EXPECT_EQ(Dialog().edCode->Text(), "Y2");
    EXPECT_EQ(Dialog().edName->Text(), "kept");
}

TEST_F(DialogBase, CancelledLookupChangesNothing)
{
    Dialog().edCode->SetText("X");
    Dialog().ShowLookup(Dialog().edCode, "YRUMK", "01", Variant());
    EXPECT_EQ(Dialog().edCode->Text(), "X");
}

TEST_F(DialogBase, ValidationOfAnEmptyCodeAsksNothing)
{
    Script().Clear();
    EXPECT_TRUE(Dialog().ValidateCode({Dialog().edCode, Dialog().edName}, "YRUMK", "01", Variant(), "E"));
    EXPECT_TRUE(Script().Shown().empty());
}

TEST_F(DialogBase, ValidationFillsTheDependentControlsOfAKnownCode)
{
    // The row goes straight into the demo database, where the validation finds X7.
    Host().Services().Database().Use(DemoDatabase).ExecScript(
        "INSERT INTO YRUMK (MK001, MK002) VALUES ('X7', '七号水平')");
    Dialog().edCode->SetText("X7");
    Script().Clear();
    EXPECT_TRUE(Dialog().ValidateCode({Dialog().edCode, Dialog().edName, Dialog().lbName}, "YRUMK", "01", "",
                                      "E"));
    // The first control is the code itself; the dependent ones after it take the returned columns
    // from the first on, so edName gets MK001 and lbName MK002.
    EXPECT_EQ(Dialog().edName->Text(), "X7");
    EXPECT_EQ(Dialog().lbName->Caption(), "七号水平");
    EXPECT_TRUE(Script().Shown().empty());
}

TEST_F(DialogBase, UnknownCodeShowsTheErrorWithTheLabelsCaptionAndTakesTheFocus)
{
    Dialog().edCode->SetText("QQ");
    // The focus starts elsewhere, so that its return to edCode at the end is the work of the
    // failed validation.
    Dialog().edName->SetFocus();
    Script().Clear();
    EXPECT_FALSE(Dialog().ValidateCode({Dialog().edCode}, "YRUMK", "01", Variant(), "E"));
    ASSERT_EQ(Script().Shown().size(), 1u);
    EXPECT_EQ(LastShown().Icon, TShownIcon::Error);
    EXPECT_NE(LastShown().Text.find("检验水平 输入的资料不存在!"), AnsiString::npos) << LastShown().Text;
    EXPECT_TRUE(Dialog().edCode->Focused());
}

TEST_F(DialogBase, UnknownCodeAsAWarningAbortsWhenTheUserCancels)
{
    Dialog().edCode->SetText("QQ");
    Script().Clear();
    Script().Answer("OK");
    // False is returned even after OK: the code is still unknown, but the caller may go on. Cancel
    // below raises EAbort instead.
    EXPECT_FALSE(Dialog().ValidateCode({Dialog().edCode}, "YRUMK", "01", Variant(), "W"));
    EXPECT_EQ(LastShown().Icon, TShownIcon::Warning);
    EXPECT_NE(LastShown().Text.find("检验水平 输入的资料不存在, 是否继续?"), AnsiString::npos);

    Script().Answer("Cancel");
    EXPECT_THROW(Dialog().ValidateCode({Dialog().edCode}, "YRUMK", "01", Variant(), "W"), EAbort);
}

TEST_F(DialogBase, ControlCaptionComesFromItselfOrItsLabel)
{
    Dialog().lbName->SetCaption("名称");
    EXPECT_EQ(TfrmVKDialog::GetControlCaption(&Dialog(), Dialog().lbName), "名称");
    EXPECT_EQ(TfrmVKDialog::GetControlCaption(&Dialog(), Dialog().edCode), "检验水平");
    // Being named alike is not enough: lbName has a caption but no link to edName, so the edit has
    // none.
    EXPECT_EQ(TfrmVKDialog::GetControlCaption(&Dialog(), Dialog().edName), "");
}
