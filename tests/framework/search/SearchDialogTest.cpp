// Find in a data grid: the record-by-record search over the text the grid shows, and the search dialog driven
// through its form as a user drives it.
#include "controls/VKCheckBox.h"
#include "controls/VkRadioButton.h"
#include "framework/query/VkSearch.h"
#include "platform/data/wwClient.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/User.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The deleter is TObjectFree, so an owned object is released through that functor and not through
// a plain delete.
template <class T>
using Owned = std::unique_ptr<T, TObjectFree>;

// Puts five records behind a grid and a search dialog on one form. The form is passed as owner to
// each component and is the one object held by a smart pointer; the raw pointers below are valid
// until TearDown resets it.
class SearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset here and again in TearDown, so that a user set in one test does not carry over
        // into the next.
        SetUser(nullptr);
        form.reset(TForm::Create(nullptr));
        form->SetBounds(100, 100, 500, 400);
        cds = TwwClientDataSet::Create(form.get());
        cds->FieldDefs()->Add("ID", ftInteger);
        cds->FieldDefs()->Add("NAME", ftString, 10);
        cds->FieldDefs()->Add("CODE", ftString, 10);
        cds->CreateDataSet();
        // The names get IDs 1 to 5. Without regard to case "abc" lies inside 1, 2, 4 and 5 but not
        // in 3; as a whole word it fits 2 alone, once the trailing blanks are dropped; in lower
        // case it is found in 4 alone.
        const char* names[] = {"XABCY", "ABC   ", "abd", "xabc", "ABCZ"};
        Integer id = 1;
        for (const char* name : names) {
            // CODE repeats the ID, "C1" to "C5", so a hit in that column can be told from a hit in
            // NAME.
            cds->AppendRecord({id, AnsiString(name), AnsiString("C") + IntToStr(id)});
            ++id;
        }
        // Folds the appended records into the base data, so that they no longer count as pending
        // inserts.
        cds->MergeChangeLog();
        // Hiding ID leaves NAME and CODE as the visible columns. FieldByName and Locate still
        // reach the hidden field, which is how Id and GoTo work.
        cds->FieldByName("ID")->SetVisible(false);
        // The labels sort in the opposite order to the fields: CODE's label comes first although
        // NAME is the earlier field. That is what lets the tests tell sorting by label from field
        // order.
        cds->FieldByName("NAME")->SetDisplayLabel("名称");
        cds->FieldByName("CODE")->SetDisplayLabel("代码");
        cds->First();
        source = TDataSource::Create(form.get());
        source->SetDataSet(cds);
        grid = TwwDBGrid::Create(form.get());
        grid->SetParent(form.get());
        grid->SetBounds(0, 0, 400, 200);
        grid->SetDataSource(source);
        dialog = TvkSearchDialog::Create(form.get());
        dialog->SetSearchGrid(grid);
        form->Show();
        Application->ProcessMessages();
    }

    void TearDown() override
    {
        // Destroying the form also destroys the data set, source, grid and dialog it owns, so they
        // must not be freed here as well.
        form.reset();
        Application->ProcessMessages();
        SetUser(nullptr);
    }

    Integer Id() const { return cds->FieldByName("ID")->AsInteger(); }
    // A failed ASSERT_TRUE leaves GoTo but not the test that called it, so the test goes on from
    // whatever record the cursor is on.
    void GoTo(Integer id) { ASSERT_TRUE(cds->Locate("ID", id)); }
    // The defaults are a forward search from the cursor in NAME, so a test spells out just the
    // arguments that matter to it.
    bool Search(const AnsiString& text, bool caseSensitive, bool wholeWords, bool backward = false,
                bool fromBeginning = false, const AnsiString& field = "NAME")
    {
        return SearchGridData(grid, field, text, caseSensitive, wholeWords, backward, fromBeginning);
    }

    // Runs the dialog; the user's steps run inside the search form, which closes afterwards.
    bool RunDialog(std::function<void(TfrmSearchDlg&)> steps)
    {
        // The steps have to be registered before Execute, which does not return until the form has
        // closed. If another form appears, ASSERT_NE leaves this lambda alone: the test is marked
        // as failed and the steps are not run.
        ScriptedUser()->Act([steps](TCustomForm& shown) {
            auto* searchForm = dynamic_cast<TfrmSearchDlg*>(&shown);
            ASSERT_NE(searchForm, nullptr);
            steps(*searchForm);
        });
        return dialog->Execute();
    }
    // Filters the user's record down to message boxes, so that tests can count messages without
    // counting other windows that were shown.
    static std::vector<TShown> Boxes()
    {
        std::vector<TShown> boxes;
        for (const TShown& shown : ScriptedUser()->Shown()) {
            if (shown.Kind == TShownKind::MessageBox)
                boxes.push_back(shown);
        }
        return boxes;
    }

    Owned<TForm> form;
    TwwClientDataSet* cds = nullptr;
    TDataSource* source = nullptr;
    TwwDBGrid* grid = nullptr;
    TvkSearchDialog* dialog = nullptr;
};

TEST_F(SearchTest, ComparesTheCellTextByCaseAndWholeWords)
{
    struct Case {
        const char* text;
        bool caseSensitive;
        bool wholeWords;
        Integer foundId; // 0: not found
    };
    const Case cases[] = {
        {"abc", false, false, 1},  // inside "XABCY", upper-cased
        {"abc", false, true, 2},   // only "ABC   ": trailing blanks are ignored
        {"abc", true, false, 4},   // "xabc" is the first lower-case one
        {"abc", true, true, 0},
        {"ABC", true, true, 2},
        {"ABCZ", false, true, 5},
        {"zzz", false, false, 0},
    };
    // Each case starts on record 1 and searches from the beginning, so a match in record 1 itself
    // counts. A case that finds nothing must leave the cursor there, hence the expected ID 1 when
    // foundId is 0.
    for (const Case& c : cases) {
        cds->First();
        const bool found = Search(c.text, c.caseSensitive, c.wholeWords, false, true);
        EXPECT_EQ(found, c.foundId != 0) << c.text << " " << c.caseSensitive << c.wholeWords;
        EXPECT_EQ(Id(), c.foundId ? c.foundId : 1) << c.text << " " << c.caseSensitive << c.wholeWords;
    }
}

// Record 1 holds "XABCY" and would match, but a search from the cursor begins after it. The hits
// are therefore 2, then 4, because "abd" in 3 does not match, then 5.
TEST_F(SearchTest, ASearchFromTheCursorSkipsTheCurrentRecordAndStopsAtTheEnd)
{
    GoTo(1);
    EXPECT_TRUE(Search("abc", false, false));
    EXPECT_EQ(Id(), 2);
    EXPECT_TRUE(Search("abc", false, false));
    EXPECT_EQ(Id(), 4);
    EXPECT_TRUE(Search("abc", false, false));
    EXPECT_EQ(Id(), 5);
    // From the last record nothing is left; the cursor stays.
    EXPECT_FALSE(Search("abc", false, false));
    EXPECT_EQ(Id(), 5);
}

// Going back from 4, whole words pass "abd" and stop at 2. From 2 just "XABCY" is left, which
// contains the text but does not equal it, so the cursor stays.
TEST_F(SearchTest, BackwardSearchesStepWithPriorAndFromTheEnd)
{
    GoTo(4);
    EXPECT_TRUE(Search("abc", false, true, true));
    EXPECT_EQ(Id(), 2);
    EXPECT_FALSE(Search("abc", false, true, true));
    EXPECT_EQ(Id(), 2);
    GoTo(1);
    // With backward set, fromBeginning means starting at the last record: the cursor is on 1, yet
    // the hit is 5, "ABCZ".
    EXPECT_TRUE(Search("abc", false, false, true, true));
    EXPECT_EQ(Id(), 5);
}

TEST_F(SearchTest, TheColumnIsTheFieldsPlaceAmongTheVisibleFields)
{
    GoTo(1);
    EXPECT_TRUE(Search("c3", false, true, false, false, "CODE"));
    EXPECT_EQ(Id(), 3);
    // A hidden (or unknown) field searches the last visible column, CODE.
    GoTo(1);
    EXPECT_TRUE(Search("C4", true, true, false, false, "ID"));
    EXPECT_EQ(Id(), 4);
    GoTo(1);
    // An empty field name takes the same fallback as the hidden ID: "C2" is found in CODE.
    EXPECT_TRUE(Search("C2", true, true, false, false, ""));
    EXPECT_EQ(Id(), 2);
}

TEST_F(SearchTest, PendingEditsArePostedAndAFailingSearchReenablesTheControls)
{
    GoTo(1);
    // The edit is left open on purpose. Finding "qqq" in record 1 and the dsBrowse state
    // afterwards show that the search posted the change before it looked.
    cds->Edit();
    cds->FieldByName("NAME")->SetAsString("QQQ");
    EXPECT_TRUE(Search("qqq", false, true, false, true));
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(Id(), 1);

    // Makes reading the display text throw in the middle of a search, the moment at which the data
    // set's controls are disabled. If the exception skipped the re-enabling, the grid would stay
    // frozen.
    cds->FieldByName("NAME")->OnGetText = TFieldGetTextEvent([](TField*, AnsiString&, bool) {
        throw Exception("cannot show");
    });
    EXPECT_THROW(Search("abc", false, false), Exception);
    EXPECT_FALSE(cds->ControlsDisabled());
    // The handler is taken off again, since any later reading of this field's display text would
    // throw as well.
    cds->FieldByName("NAME")->OnGetText = TFieldGetTextEvent();
}

// Both refusals, a closed data set and no grid at all, raise ESearchError. The empty record of
// shown windows proves that the first one comes before the search form appears.
TEST_F(SearchTest, ExecuteRefusesAGridWithoutAnOpenDataSet)
{
    cds->Close();
    EXPECT_THROW(dialog->Execute(), ESearchError);
    EXPECT_TRUE(ScriptedUser()->Shown().empty());
    dialog->SetSearchGrid(nullptr);
    // A try block instead of EXPECT_THROW, because the wording of the message is checked too.
    try {
        dialog->Execute();
        FAIL() << "no grid";
    } catch (const ESearchError& error) {
        EXPECT_EQ(error.Message(), "DataSource does not reference an active DataSet");
    }
}

// Starting on 5 shows that the first search really goes back to the top, as nothing lies after 5.
// Whole words find 2; the form then switches its origin to the cursor, and with whole words off
// the next hits are 4 and 5.
TEST_F(SearchTest, TheDialogFindsFromTheBeginningThenFromTheCursor)
{
    dialog->SetOrigin(soFromBeginning);
    dialog->SetWholeWordsOnly(true);
    GoTo(5);
    std::vector<Integer> found;
    RunDialog([&](TfrmSearchDlg& f) {
        EXPECT_EQ(f.Caption(), "Search text");
        EXPECT_TRUE(f.chkWholeWords->Checked());
        EXPECT_TRUE(f.rbBeginning->Checked());
        EXPECT_EQ(f.SelectedFieldName(), "CODE"); // "代码" sorts before "名称"
        // FieldNames runs parallel to the items of the combo box, so the index of a field name is
        // also the index of the item to select.
        f.cbbFields->SetItemIndex(f.FieldNames()->IndexOf("NAME"));
        f.cbbText->SetText("abc");
        f.btnNext->Click();
        found.push_back(Id());
        EXPECT_TRUE(f.rbCursor->Checked());
        EXPECT_FALSE(f.rbBeginning->Checked());
        f.chkWholeWords->SetChecked(false);
        f.btnNext->Click();
        found.push_back(Id());
        f.btnNext->Click();
        found.push_back(Id());
    });
    EXPECT_EQ(found, (std::vector<Integer>{2, 4, 5}));
    // No message is expected here; if one was shown, its caption and text go into the failure
    // output.
    for (const TShown& box : Boxes())
        ADD_FAILURE() << box.Caption << ": " << box.Text;
    EXPECT_EQ(dialog->LastSearchText(), "abc");
    // The dialog drops its pointer to the form once Execute has returned, so DialogForm can be
    // used just while the form is up.
    EXPECT_EQ(dialog->DialogForm, nullptr);
}

TEST_F(SearchTest, TheDialogReportsABlankTextAndATextNotFound)
{
    GoTo(1);
    std::vector<bool> afterSearch;
    dialog->AfterSearch = TVkAfterExecuteEvent([&](TfrmSearchDlg*, bool& found) { afterSearch.push_back(found); });
    RunDialog([&](TfrmSearchDlg& f) {
        f.cbbText->SetText("");
        f.btnNext->Click();
        f.cbbText->SetText("zzz");
        f.btnNext->Click();
    });
    const std::vector<TShown> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Text, "The search string cannot be blank.");
    EXPECT_EQ(boxes[0].Icon, TShownIcon::Error);
    EXPECT_EQ(boxes[1].Text, "Search string \"zzz\" not found");
    EXPECT_EQ(boxes[1].Icon, TShownIcon::Information);
    // One entry for two clicks: the blank text is refused before a search takes place, so
    // AfterSearch runs for "zzz" alone and is told false.
    EXPECT_EQ(afterSearch, std::vector<bool>{false});
    EXPECT_EQ(Id(), 1);
}

TEST_F(SearchTest, WithoutShowMessagesTheOwnerReportsAndBeforeSearchMayAbort)
{
    dialog->SetShowMessages(false);
    Integer before = 0;
    // The handler counts before it aborts, so a count of 2 shows that the form survived the abort
    // and accepted the second click. Abort raises the silent exception, which shows no box.
    dialog->BeforeSearch = TVkOnInitSearchDlgEvent([&](TfrmSearchDlg* f) {
        ++before;
        if (f->cbbText->Text() == "stop")
            Abort();
    });
    GoTo(1);
    RunDialog([&](TfrmSearchDlg& f) {
        f.cbbText->SetText("stop");
        f.btnNext->Click();
        f.cbbText->SetText("zzz");
        f.btnNext->Click();
    });
    EXPECT_EQ(before, 2);
    EXPECT_TRUE(Boxes().empty());
}

// The key handler is called directly and must set the key to 0 for both keys, which marks it as
// handled. ModalResult is read inside the steps, while the form still exists.
TEST_F(SearchTest, EnterInTheTextSearchesAndEscCloses)
{
    GoTo(1);
    TModalResult afterEsc = mrNone;
    const bool ok = RunDialog([&](TfrmSearchDlg& f) {
        f.cbbFields->SetItemIndex(f.FieldNames()->IndexOf("NAME"));
        f.cbbText->SetText("abc");
        Word key = VK_RETURN;
        f.cbbTextKeyDown(f.cbbText, key, {});
        EXPECT_EQ(key, 0);
        EXPECT_EQ(Id(), 2);
        key = VK_ESCAPE;
        f.cbbTextKeyDown(f.cbbText, key, {});
        EXPECT_EQ(key, 0);
        afterEsc = f.ModalResult;
    });
    EXPECT_EQ(afterEsc, mrCancel);
    // Execute reports how the form was closed, not whether something was found: the search hit
    // record 2, but Esc still makes the result false.
    EXPECT_FALSE(ok);
}

TEST_F(SearchTest, TheFieldListIsSortedByLabelOrKeptInFieldOrder)
{
    std::vector<AnsiString> labels;
    // Pairs each label with the field name at the same index, so the comparison also fails if one
    // list is sorted without the other. The labels are cleared first because the lambda serves two
    // runs.
    auto readList = [&](TfrmSearchDlg& f) {
        labels.clear();
        for (Integer i = 0; i < f.cbbFields->Items()->Count(); ++i)
            labels.push_back(f.cbbFields->Items()->Strings(i) + "=" + f.FieldNames()->Strings(i));
    };
    RunDialog(readList);
    EXPECT_EQ(labels, (std::vector<AnsiString>{"代码=CODE", "名称=NAME"}));
    dialog->SetSortFields(sfSortByFieldNo);
    RunDialog(readList);
    EXPECT_EQ(labels, (std::vector<AnsiString>{"名称=NAME", "代码=CODE"}));
}

// OnInitDialog has already run when the user's steps begin. PickItem(1) is NAME, as the sorted
// list has CODE at 0, and the event gets the field name before the label.
TEST_F(SearchTest, InitDialogAndSelectFieldSeeTheShownForm)
{
    std::vector<AnsiString> selected;
    TfrmSearchDlg* initForm = nullptr;
    dialog->OnInitDialog = TVkOnInitSearchDlgEvent([&](TfrmSearchDlg* f) { initForm = f; });
    dialog->OnSelectField = TVkSelectFieldEvent(
        [&](TfrmSearchDlg*, const AnsiString& name, const AnsiString& label) { selected.push_back(name + "/" + label); });
    RunDialog([&](TfrmSearchDlg& f) {
        EXPECT_EQ(initForm, &f);
        EXPECT_EQ(dialog->DialogForm, &f);
        f.cbbFields->PickItem(1);
    });
    EXPECT_EQ(selected, std::vector<AnsiString>{"NAME/名称"});
}

TEST_F(SearchTest, UserIntlGivesTheCaptionsAndMessages)
{
    auto* intl = TVkUserIntl::Create(form.get());
    intl->UserDialogInfo()->BtnNext = "下一个(&N)";
    intl->UserMessages()->SearchedTextNotFound = "找不到 %s";
    auto* copy = TVkUserIntl::Create(form.get());
    copy->Assign(intl);
    // Changed after the Assign: the dialog must still show the earlier caption, which proves that
    // the copy holds its own strings. Texts that were not set, such as the close button's, keep
    // their defaults.
    intl->UserDialogInfo()->BtnNext = "changed";
    dialog->SetUserIntl(copy);
    RunDialog([&](TfrmSearchDlg& f) {
        EXPECT_EQ(f.btnNext->Caption(), "下一个(&N)");
        EXPECT_EQ(f.btnClose->Caption(), "Cl&ose");
        EXPECT_EQ(f.Font()->Name(), "MS Sans Serif");
        f.cbbText->SetText("zzz");
        f.btnNext->Click();
    });
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].Text, "找不到 zzz");
    // Freeing the component must clear the dialog's reference to it, or the next Execute would
    // read a destroyed object.
    copy->Free();
    EXPECT_EQ(dialog->UserIntl(), nullptr);
}

// The properties are looked up by name at run time, so renaming one breaks this test and not the
// build.
TEST_F(SearchTest, PublishedPropertiesHaveTheirDefaults)
{
    EXPECT_EQ(GetPropValue(dialog, "Caption").AsString(), "Search text");
    EXPECT_EQ(GetEnumProp(dialog, "Direction"), "sdForward");
    EXPECT_EQ(GetEnumProp(dialog, "SortFields"), "sfSortByFieldName");
    EXPECT_EQ(GetEnumProp(dialog, "Origin"), "soFromCursor");
    EXPECT_TRUE(GetPropValue(dialog, "ShowMessages").AsBoolean());
    EXPECT_FALSE(GetPropValue(dialog, "CaseSensitive").AsBoolean());
}

} // namespace
