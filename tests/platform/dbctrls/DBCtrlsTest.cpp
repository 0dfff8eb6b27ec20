// Data-aware controls: what they show of a field, how the user's change reaches it, and what a refusal leaves.
#include "DBCtrlsFixture.h"

#include <functional>

namespace {

// Drives data-aware controls with simulated typing, keys and clicks, then compares what the
// control shows, what the field holds and which state the dataset is in. Typing into an edit puts
// the dataset into edit state at once, but the text reaches the field only when the focus moves on
// or the dataset posts. So the edit tests focus a second, plain edit or call Post before they read
// the field. Tests of other controls build their own control on the same form and give it the data
// source before the field name.
class DataEdit : public DataControlsTest {
protected:
    void SetUp() override
    {
        DataControlsTest::SetUp();
        edit = Add<TDBEdit>(form.get(), "edName", 10, 10);
        edit->SetDataSource(source);
        edit->SetDataField("NAME");
        other = Add<TEdit>(form.get(), "edOther", 10, 40);
    }

    TDBEdit* edit = nullptr;
    TEdit* other = nullptr;
};

} // namespace

TEST_F(DataEdit, ShowsTheFieldAndWritesTypedTextThroughOnSetTextWhenLeft)
{
    std::vector<AnsiString> setTexts;
    // An assigned handler takes over the store, so it has to write the field itself: "gamma"
    // arrives here and "GAMMA" goes into the field.
    Name()->OnSetText = [&](TField* field, const AnsiString& text) {
        setTexts.push_back(text);
        field->SetAsString(UpperCase(text));
    };
    EXPECT_EQ(edit->Text(), "alpha");
    edit->SetFocus();
    // With the whole text selected, typing replaces "alpha" instead of being inserted into it.
    edit->SelectAll();
    TypeText("gamma");
    EXPECT_EQ(cds->State(), dsEdit);
    EXPECT_EQ(Name()->AsString(), "alpha") << "the field changes when the edit is left, not per key";
    other->SetFocus();
    // A single entry shows that the handler runs once for the finished text, not once for each of
    // the five keys.
    EXPECT_EQ(setTexts, std::vector<AnsiString>{"gamma"});
    EXPECT_EQ(Name()->AsString(), "GAMMA");
    EXPECT_EQ(edit->Text(), "GAMMA");
}

TEST_F(DataEdit, AValueRefusedByOnValidateLeavesTheFieldAndKeepsTheFocus)
{
    // During validation the field already reads as the candidate value, so the handler can compare
    // AsString with "bad". Abort raises EAbort, which vetoes the store.
    Name()->OnValidate = [](TField* field) {
        if (field->AsString() == "bad")
            Abort();
    };
    edit->SetFocus();
    edit->SelectAll();
    TypeText("bad");
    other->SetFocus();
    // The refusal brings the focus back to the edit, which is why the Escape below reaches it.
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(Name()->AsString(), "alpha");
    EXPECT_EQ(cds->State(), dsEdit);
    // Post first collects the edit's pending text, so OnValidate runs again. This time the EAbort
    // comes out to the caller, while the focus change above let no exception through.
    EXPECT_THROW(cds->Post(), EAbort) << "the refused text is still pending";
    EXPECT_EQ(Name()->AsString(), "alpha");

    // Escape drops the pending text; without it the second Post would be refused like the first.
    PressKey(VK_ESCAPE);
    EXPECT_EQ(edit->Text(), "alpha") << "Escape shows the field's value again";
    cds->Post();
    EXPECT_EQ(Name()->AsString(), "alpha");
}

TEST_F(DataEdit, TextThatDoesNotConvertIsRefusedAndTheOldValueStays)
{
    edit->SetDataField("AMOUNT");
    edit->SetFocus();
    edit->SelectAll();
    TypeText("1..2");
    // Post makes the edit hand over "1..2", which is no number, and the failed conversion reaches
    // the test as an exception. The field keeps 1.5.
    EXPECT_THROW(cds->Post(), Exception);
    EXPECT_DOUBLE_EQ(cds->FieldByName("AMOUNT")->AsFloat(), 1.5);
    PressKey(VK_ESCAPE);
    cds->Post();
    EXPECT_DOUBLE_EQ(cds->FieldByName("AMOUNT")->AsFloat(), 1.5);
}

TEST_F(DataEdit, TypingIsRefusedWhereverTheFieldCannotBeChanged)
{
    // Three separate locks, on the control, on the field and on the data source; any one of them
    // must be enough to keep the dataset out of edit state.
    const std::function<void()> lockings[] = {
        [&] { edit->SetReadOnly(true); },
        [&] { Name()->SetReadOnly(true); },
        [&] { source->AutoEdit = false; },
    };
    for (const auto& lock : lockings) {
        // All three locks are lifted before one is set, so each round tests a single reason for
        // the refusal.
        edit->SetReadOnly(false);
        Name()->SetReadOnly(false);
        source->AutoEdit = true;
        lock();
        edit->SetFocus();
        edit->SelectAll();
        TypeText("x");
        // The whole text is selected, so either the character or the Backspace would change it if
        // it got through.
        PressKey(VK_BACK);
        EXPECT_EQ(cds->State(), dsBrowse);
        EXPECT_EQ(edit->Text(), "alpha");
        other->SetFocus();
    }
}

TEST_F(DataEdit, ALinkOutlivesNeitherItsControlNorItsDataSource)
{
    auto* memo = Add<TDBMemo>(form.get(), "mmName");
    memo->SetDataSource(source);
    memo->SetDataField("NAME");
    // The memo is freed while still bound. Its link has to leave the data source with it, or the
    // Next below would notify a destroyed control.
    memo->Free();
    cds->Next();
    EXPECT_EQ(edit->Text(), "beta");
    // Here the source goes first. The edit must forget its pointer, so it reports no source and no
    // field and shows empty text.
    source->Free();
    EXPECT_EQ(edit->DataSource(), nullptr);
    EXPECT_EQ(edit->Field(), nullptr);
    EXPECT_EQ(edit->Text(), "");
    // Moves the dataset once more after both the memo and the source are gone, so a link left
    // behind would be reached here.
    cds->First();
}

TEST_F(DataEdit, FollowsTheCurrentRecordAndShowsDisplayTextWhenNotFocused)
{
    // The handler gives two forms of one value: 1.5 is "#1.5" for display and "1.5" for editing.
    cds->FieldByName("AMOUNT")->OnGetText = [](TField* field, AnsiString& text, bool displayText) {
        text = displayText ? "#" + field->AsString() : field->AsString();
    };
    edit->SetDataField("AMOUNT");
    EXPECT_EQ(edit->Text(), "#1.5");
    cds->Next();
    EXPECT_EQ(edit->Text(), "#2");
    // Taking the focus asks for the text again with displayText false, so the "#" does not become
    // part of what the user edits.
    edit->SetFocus();
    EXPECT_EQ(edit->Text(), "2") << "the focused edit shows the text for editing";
}

TEST_F(DataControlsTest, DataAwareControlsPublishDataSourceAndDataField)
{
    auto* memo = Add<TDBMemo>(form.get(), "mmName");
    // Sets both properties by name through run-time type information, which works only if they are
    // published.
    SetObjectProp(memo, "DataSource", source);
    SetStrProp(memo, "DataField", "NAME");
    EXPECT_EQ(memo->Text(), "alpha");
    for (TControl* control : std::initializer_list<TControl*>{
             memo, Add<TDBEdit>(form.get(), "e"), Add<TDBText>(form.get(), "t"), Add<TDBCheckBox>(form.get(), "c"),
             Add<TDBComboBox>(form.get(), "cb"), Add<TDBRadioGroup>(form.get(), "rg"),
             Add<TwwDBEdit>(form.get(), "we"), Add<TwwDBComboBox>(form.get(), "wc"),
             Add<TwwDBComboDlg>(form.get(), "wd"), Add<TVkBtnDBCombo>(form.get(), "vc")}) {
        EXPECT_EQ(PropType(control, "DataSource"), tkClass) << control->ClassName();
        EXPECT_EQ(PropType(control, "DataField"), tkLString) << control->ClassName();
    }
}

TEST_F(DataControlsTest, ALabelShowsTheDisplayTextOfTheCurrentRecord)
{
    auto* text = Add<TDBText>(form.get(), "txName");
    text->SetDataSource(source);
    text->SetDataField("NAME");
    EXPECT_EQ(text->Caption(), "alpha");
    cds->Next();
    EXPECT_EQ(text->Caption(), "beta");
}

TEST_F(DataControlsTest, ACheckBoxMatchesValueListsAndWritesTheirFirstEntry)
{
    auto* check = Add<TDBCheckBox>(form.get(), "ckFlag");
    // The list holds several values split by semicolons. Any of them shows as checked, but a click
    // writes the first: "1" matches, yet checking the box stores "Y".
    check->SetValueChecked("Y;1");
    check->SetValueUnchecked("N");
    check->SetDataSource(source);
    check->SetDataField("FLAG");
    struct Case {
        const char* Stored;
        TCheckBoxState Shown;
    };
    // "y" shows that case is ignored; "X" is in neither list and gives the grayed state.
    const Case cases[] = {{"Y", cbChecked}, {"y", cbChecked}, {"1", cbChecked}, {"N", cbUnchecked}, {"X", cbGrayed}};
    for (const Case& c : cases) {
        cds->Edit();
        cds->FieldByName("FLAG")->SetAsString(c.Stored);
        cds->Post();
        EXPECT_EQ(check->State(), c.Shown) << c.Stored;
    }

    // The loop ends on "X", so "N" is stored to let the click start from unchecked.
    cds->Edit();
    cds->FieldByName("FLAG")->SetAsString("N");
    cds->Post();
    ClickControl(check);
    EXPECT_TRUE(check->Checked());
    cds->Post();
    EXPECT_EQ(cds->FieldByName("FLAG")->AsString(), "Y");
}

TEST_F(DataControlsTest, ACheckBoxOnAReadOnlyLinkDoesNotChange)
{
    auto* check = Add<TDBCheckBox>(form.get(), "ckFlag");
    check->SetValueChecked("Y");
    check->SetValueUnchecked("N");
    check->SetDataSource(source);
    check->SetDataField("FLAG");
    check->SetReadOnly(true);
    ClickControl(check);
    EXPECT_FALSE(check->Checked());
    // The refused click must not even start an edit.
    EXPECT_EQ(cds->State(), dsBrowse);
}

TEST_F(DataControlsTest, ARadioGroupStandsForItsValues)
{
    auto* group = Add<TDBRadioGroup>(form.get(), "rgFlag");
    group->SetBounds(10, 10, 200, 80);
    group->Items()->SetText("Yes\r\nNo");
    // Values run parallel to Items by position: the stored "N" is at index 1 and so selects "No",
    // while button 0 stands for "Y".
    group->Values()->SetText("Y\r\nN");
    group->SetDataSource(source);
    group->SetDataField("FLAG");
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_EQ(group->Value(), "N");
    ClickControl(group->Buttons(0));
    EXPECT_EQ(group->Value(), "Y");
    cds->Post();
    EXPECT_EQ(cds->FieldByName("FLAG")->AsString(), "Y");
}

TEST_F(DataControlsTest, AComboBoxWritesTheChosenItem)
{
    auto* combo = Add<TDBComboBox>(form.get(), "cbFlag");
    combo->Items()->SetText("Y\r\nN");
    combo->SetStyle(csDropDownList);
    combo->SetDataSource(source);
    combo->SetDataField("FLAG");
    // No separate values are given, so the item text itself is matched and stored; "N" is the
    // second item.
    EXPECT_EQ(combo->ItemIndex(), 1);
    combo->PickItem(0);
    cds->Post();
    EXPECT_EQ(cds->FieldByName("FLAG")->AsString(), "Y");
}

TEST_F(DataControlsTest, AnEditTakesTheFieldsEditMaskAndStoresTheMaskedValue)
{
    auto* date = Add<TwwDBComboDlg>(form.get(), "cboDate", 10, 10);
    auto* other = Add<TEdit>(form.get(), "edOther", 10, 40);
    TField* field = cds->FieldByName("NAME");
    // The middle part of the mask, 0, keeps literals out of the stored value: the field holds
    // "20260315" while the edit shows "2026/03/15".
    field->SetEditMask("!9999/99/99;0;_");
    cds->Edit();
    field->SetAsString("20260315");
    cds->Post();
    date->SetDataSource(source);
    date->SetDataField("NAME");
    EXPECT_EQ(date->EditMask(), "!9999/99/99;0;_");
    EXPECT_EQ(date->EditText(), "2026/03/15");

    date->SetFocus();
    date->SelectAll();
    // Only digits are typed; the mask supplies the slashes, and leaving the edit stores the eight
    // digits without them.
    TypeText("20251231");
    other->SetFocus();
    EXPECT_EQ(field->AsString(), "20251231");
    EXPECT_EQ(date->EditText(), "2025/12/31");
}

TEST_F(DataControlsTest, ANavigatorEnablesWhatCanRunAndAsksBeforeDeleting)
{
    auto* navigator = Add<TDBNavigator>(form.get(), "nav");
    navigator->SetDataSource(source);
    // Hint lines belong to buttons by position. The empty first line keeps the default hint of
    // nbFirst, and the second replaces that of nbPrior.
    navigator->Hints()->SetText("\r\nBack");
    EXPECT_EQ(navigator->Buttons(nbFirst)->Hint(), "First record");
    EXPECT_EQ(navigator->Buttons(nbPrior)->Hint(), "Back");
    // The cursor is on the first record with nothing being edited, so there is no way back and
    // nothing to post.
    EXPECT_FALSE(navigator->Buttons(nbPrior)->Enabled());
    EXPECT_TRUE(navigator->Buttons(nbNext)->Enabled());
    EXPECT_FALSE(navigator->Buttons(nbPost)->Enabled());

    ClickControl(navigator->Buttons(nbEdit));
    EXPECT_TRUE(Script().Shown().empty()) << "a click on a button shows no error";
    EXPECT_EQ(cds->State(), dsEdit);
    EXPECT_TRUE(navigator->Buttons(nbPost)->Enabled());
    EXPECT_FALSE(navigator->Buttons(nbNext)->Enabled());
    // Cancel ends the edit first; then nbNext is disabled for another reason, because the cursor
    // is on the last record.
    navigator->BtnClick(nbCancel);
    navigator->BtnClick(nbLast);
    EXPECT_FALSE(navigator->Buttons(nbNext)->Enabled());

    // The answer must be scripted before the click, as the question is asked inside BtnClick.
    // Cancel keeps both records, OK leaves one.
    Script().Answer(mrCancel);
    navigator->BtnClick(nbDelete);
    EXPECT_EQ(cds->RecordCount(), 2);
    Script().Answer(mrOk);
    navigator->BtnClick(nbDelete);
    EXPECT_EQ(cds->RecordCount(), 1);
}
