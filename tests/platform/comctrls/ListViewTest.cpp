// The report list view: selection by mouse and keys, sorting, change events and deletion.
#include "ComCtrlsFixture.h"

#include "platform/ui/ComCtrlsListView.h"
#include "platform/ui/Input.h"

namespace {

// Runs a report-style list of four rows through simulated clicks, keys and direct item calls, then
// checks its selection, order, events, layout and in-place caption editing. The set-up builds a
// new form and list before each test, so rows and handlers never carry over. One helper turns an
// item index into a click inside that row. Two others read the captions and selection flags back
// in index order, so one comparison covers every row and shows a wrong order as well as a wrong
// value.
class ListViewTest : public ComCtrlsTest {
protected:
    void SetUp() override
    {
        ComCtrlsTest::SetUp();
        form = ShownForm();
        view = Add<TListView>(form.get(), "lvValues", 10, 10);
        view->SetBounds(10, 10, 200, 150);
        view->SetViewStyle(vsReport);
        // Tests start with bare rows; the column test turns the headers back on before it clicks
        // one.
        view->SetShowColumnHeaders(false);
        view->Columns()->Add()->SetCaption("Code");
        // The letters are out of order and one is a capital on purpose: a sort by character code
        // would put C before a, while the expected text sort gives a, b, C, d.
        for (const char* caption : {"b", "C", "a", "d"})
            view->Items()->Add()->SetCaption(caption);
    }

    std::vector<AnsiString> Captions() const
    {
        std::vector<AnsiString> captions;
        // Reads by current index rather than by remembered item pointers, so a sort or a deletion
        // shows in the result.
        for (Integer i = 0; i < view->Items()->Count(); ++i)
            captions.push_back(view->Items()->Item(i)->Caption());
        return captions;
    }

    std::vector<bool> Selection() const
    {
        std::vector<bool> selected;
        for (Integer i = 0; i < view->Items()->Count(); ++i)
            selected.push_back(view->Items()->Item(i)->Selected());
        return selected;
    }

    void ClickRow(Integer index, TShiftState shift = {})
    {
        // The rectangle is asked for on each call, so the helper still hits the row after a change
        // of view style, bounds or order.
        const TRect row = view->ItemRect(view->Items()->Item(index));
        ClickControlAt(view, {row.Left + 4, row.Top + 2}, mbLeft, shift);
    }

    Owned<TForm> form;
    // Does not own the list. A test that frees the list itself sets this to null afterwards.
    TListView* view = nullptr;
};

} // namespace

TEST_F(ListViewTest, ClicksSelectOneOrMoreRows)
{
    ClickRow(1);
    EXPECT_EQ(Selection(), (std::vector<bool>{false, true, false, false}));
    EXPECT_TRUE(view->Focused());
    ClickRow(3);
    EXPECT_EQ(Selection(), (std::vector<bool>{false, false, false, true}));

    view->SetMultiSelect(true);
    // Row 3 is still selected from the single-selection part, so the Ctrl click adds row 1 to it
    // and gives rows 1 and 3.
    ClickRow(1, {ssCtrl});
    EXPECT_EQ(Selection(), (std::vector<bool>{false, true, false, true}));
    // A plain click drops the earlier selection and sets the row from which the Shift click
    // extends: 0 to 2 selects three rows.
    ClickRow(0);
    ClickRow(2, {ssShift});
    EXPECT_EQ(Selection(), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(view->SelCount(), 3);
    // With several rows selected, Selected() gives the first of them, not the row clicked last.
    EXPECT_EQ(view->Selected(), view->Items()->Item(0));
    // The arrow moves on from row 2, where the Shift click left the focus, and replaces the three
    // selected rows with row 3.
    PressKey(VK_DOWN);
    EXPECT_EQ(Selection(), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(view->ItemFocused(), view->Items()->Item(3));
}

TEST_F(ListViewTest, SortingByTextFollowsCaptionChanges)
{
    view->SetSortType(stText);
    EXPECT_EQ(Captions(), (std::vector<AnsiString>{"a", "b", "C", "d"}));
    // Item 0 is "a" after the sort. Renaming it to "e" moves it to the end with no call to sort,
    // because the sort type stays in force.
    view->Items()->Item(0)->SetCaption("e");
    EXPECT_EQ(Captions(), (std::vector<AnsiString>{"b", "C", "d", "e"}));
    // The negated result reverses the order, so AlphaSort now gives e, d, C, b: the handler
    // decides in place of the built-in text comparison.
    view->OnCompare = [](TObject*, TListItem* a, TListItem* b, Integer, Integer& compare) {
        compare = -AnsiCompareText(a->Caption(), b->Caption());
    };
    view->AlphaSort();
    EXPECT_EQ(Captions(), (std::vector<AnsiString>{"e", "d", "C", "b"}));
}

TEST_F(ListViewTest, ChangingMayRefuseAndEventsNameTheItem)
{
    std::vector<std::pair<AnsiString, TItemChange>> changes;
    std::vector<std::pair<AnsiString, bool>> selections;
    // Refuses just a text change of the item "a". Selection changes go through the same event and
    // stay allowed, which the rest of the test needs.
    view->OnChanging = [](TObject*, TListItem* item, TItemChange change, bool& allow) {
        allow = !(item->Caption() == "a" && change == ctText);
    };
    view->OnChange = [&](TObject*, TListItem* item, TItemChange change) {
        changes.emplace_back(item->Caption(), change);
    };
    view->OnSelectItem = [&](TObject*, TListItem* item, bool selected) {
        selections.emplace_back(item->Caption(), selected);
    };
    view->Items()->Item(2)->SetCaption("z");
    // A refused change is silent: the setter returns normally and the old caption stays.
    EXPECT_EQ(view->Items()->Item(2)->Caption(), "a");
    view->Items()->Item(0)->SetSelected(true);
    view->Items()->Item(1)->SetSelected(true); // single selection: b goes
    EXPECT_EQ(selections, (std::vector<std::pair<AnsiString, bool>>{{"b", true}, {"b", false}, {"C", true}}));
    // The three changes are b selected, b deselected and C selected. The refused rename of "a"
    // reports nothing here.
    EXPECT_EQ(changes.size(), 3u);
}

TEST_F(ListViewTest, DeletingTheFocusedItemLeavesNoFocus)
{
    // The click gives row 2 the focus as well as the selection, so the deletion hits the focused
    // item.
    ClickRow(2);
    view->Items()->Item(2)->Delete();
    EXPECT_EQ(view->ItemFocused(), nullptr);
    EXPECT_EQ(Captions(), (std::vector<AnsiString>{"b", "C", "d"}));
    view->Items()->Clear();
    EXPECT_EQ(view->Items()->Count(), 0);
    // Clearing the list must leave no pointer to a deleted item behind as the selection.
    EXPECT_EQ(view->Selected(), nullptr);
}

TEST_F(ListViewTest, AColumnSizedToItsTextsIsAsWideAsTheWidest)
{
    TListColumn* column = view->Columns()->Items(0);
    // A special value in place of a pixel width. It is set before the long caption is added, so
    // the column has to follow texts that come later.
    column->SetWidth(TListColumn::ColumnTextWidth);
    view->Items()->Add()->SetCaption("化学药品和一般药品");
    // Strictly greater, because the column needs some room beside the text itself.
    EXPECT_GT(column->Width(), MeasureText(view->Font(), "化学药品和一般药品").cx);
    view->SetShowColumnHeaders(true);
    std::vector<TListColumn*> clicked;
    view->OnColumnClick = [&](TObject*, TListColumn* c) { clicked.push_back(c); };
    // With the headers shown, this point near the top left corner lies in the header of the first
    // column, not in a row.
    ClickControlAt(view, {8, 4});
    EXPECT_EQ(clicked, std::vector<TListColumn*>{column});
}

TEST_F(ListViewTest, EachViewStyleLaysItsItemsOutAndFindsThemAgain)
{
    struct TCase {
        TViewStyle Style;
        bool SecondBesideFirst; // else below it
        Word NextKey;           // the arrow that moves to the second item
    } const cases[] = {
        {vsReport, false, VK_DOWN}, {vsList, false, VK_DOWN}, {vsSmallIcon, true, VK_RIGHT}, {vsIcon, true, VK_RIGHT}};
    for (const TCase& c : cases) {
        view->SetViewStyle(c.Style);
        const TRect first = view->ItemRect(view->Items()->Item(0));
        const TRect second = view->ItemRect(view->Items()->Item(1));
        if (c.SecondBesideFirst) {
            EXPECT_EQ(second.Top, first.Top) << c.Style;
            // The cells touch: the second starts exactly where the first ends, with no gap between
            // them.
            EXPECT_EQ(second.Left, first.Right) << c.Style;
        } else {
            EXPECT_EQ(second.Left, first.Left) << c.Style;
            EXPECT_EQ(second.Top, first.Bottom) << c.Style;
        }
        for (Integer i = 0; i < view->Items()->Count(); ++i) {
            const TRect cell = view->ItemRect(view->Items()->Item(i));
            // Probes near the bottom left corner of each cell, so the layout in ItemRect and the
            // search in GetItemAt must agree for every item.
            EXPECT_EQ(view->GetItemAt(cell.Left + 2, cell.Bottom - 2), view->Items()->Item(i)) << c.Style;
        }
        // Each round ends with the second item selected, so the next one has to go back to the
        // first before it presses the arrow.
        ClickRow(0);
        PressKey(c.NextKey);
        EXPECT_EQ(view->Selected(), view->Items()->Item(1)) << c.Style;
    }
    // The list style starts a new column when the first is full.
    view->SetViewStyle(vsList);
    // Room for two rows and a little more: items 0 and 1 fill the first column, and item 2 starts
    // the next one at the same height as item 0.
    view->SetBounds(10, 10, 200, 2 * view->RowHeight() + 4);
    const TRect third = view->ItemRect(view->Items()->Item(2));
    EXPECT_EQ(third.Top, view->ItemRect(view->Items()->Item(0)).Top);
    EXPECT_GT(third.Left, view->ItemRect(view->Items()->Item(0)).Left);
}

TEST_F(ListViewTest, ACaptionEditedInPlaceIsAcceptedChangedOrRefusedByOnEdited)
{
    std::vector<AnsiString> edited;
    // The text comes by reference, so the handler has the last word. Putting the old caption back
    // amounts to refusing the edit.
    view->OnEdited = [&](TObject*, TListItem* item, AnsiString& s) {
        edited.push_back(item->Caption() + ">" + s);
        if (s == "taken")
            s = item->Caption();
    };
    TListItem* item = view->Items()->Item(0);
    // Runs one whole edit from opening to the end key. The typed text replaces the old caption
    // rather than being added to it. A failed ASSERT leaves just this lambda, and the test goes on
    // after the call.
    const auto editTo = [&](const char* text, Word endKey) {
        ASSERT_TRUE(item->EditCaption());
        ASSERT_NE(view->EditControl(), nullptr);
        EXPECT_TRUE(view->EditControl()->Focused());
        EXPECT_EQ(view->EditControl()->Text(), item->Caption());
        TypeText(text);
        PressKey(endKey);
        EXPECT_FALSE(view->IsEditing());
        EXPECT_TRUE(view->Focused());
    };
    editTo("x", VK_ESCAPE);
    EXPECT_EQ(item->Caption(), "b");
    EXPECT_TRUE(edited.empty()) << "Esc tells nobody";
    editTo("taken", VK_RETURN);
    EXPECT_EQ(item->Caption(), "b");
    editTo("e", VK_RETURN);
    EXPECT_EQ(item->Caption(), "e");
    // The part before ">" is the old caption, since the item is not changed until the handler has
    // returned. The cancelled "x" is missing.
    EXPECT_EQ(edited, (std::vector<AnsiString>{"b>taken", "b>e"}));

    // Leaving the edit accepts it.
    ASSERT_TRUE(item->EditCaption());
    TypeText("f");
    view->SetFocus();
    EXPECT_EQ(item->Caption(), "f");

    // A handler that refills the list takes the item away: nothing is written to it.
    view->OnEdited = [&](TObject*, TListItem*, AnsiString&) { view->Items()->Item(0)->Delete(); };
    // The handler deletes the very item being edited, so `item` must not be used from here on; the
    // lines below fetch Item(0) again.
    ASSERT_TRUE(item->EditCaption());
    TypeText("g");
    PressKey(VK_RETURN);
    EXPECT_EQ(Captions(), (std::vector<AnsiString>{"C", "a", "d"}));

    view->OnEditing = [](TObject*, TListItem*, bool& allow) { allow = false; };
    EXPECT_FALSE(view->Items()->Item(0)->EditCaption());
    // The refusing handler is taken off first, so that the next refusal can come from ReadOnly
    // alone.
    view->OnEditing = {};
    view->ReadOnly = true;
    EXPECT_FALSE(view->Items()->Item(0)->EditCaption());
}

TEST_F(ListViewTest, AListFreedWhileACaptionIsEditedTellsNobody)
{
    bool edited = false;
    view->OnEdited = [&](TObject*, TListItem*, AnsiString&) { edited = true; };
    ASSERT_TRUE(view->Items()->Item(0)->EditCaption());
    TypeText("x");
    // The edit is still open with "x" typed. Freeing the list must drop that text rather than
    // accept it, as a loss of focus would.
    view->Free();
    view = nullptr;
    EXPECT_FALSE(edited);
}
