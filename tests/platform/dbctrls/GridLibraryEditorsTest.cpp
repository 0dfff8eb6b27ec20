// The grid library's combo box and combo dialog, and the look-up combo's hand-over with its owner form.
#include "DBCtrlsFixture.h"

#include "platform/graphics/RecordingCanvas.h"
#include "platform/ui/Buttons.h"

#include <algorithm>

// A form answering the look-up combo as a module form does: it records a request and takes the choice.
class TLookupForm : public TForm {
    DECLARE_CLASS(TLookupForm, TForm)
public:
    explicit TLookupForm(TComponent* owner) : TForm(owner) {}

    std::vector<AnsiString> Calls;
    // The field that receives the choice. It has to be set before a lookup succeeds, because
    // SetReturn uses it without a check; the dataset owns it.
    TField* Target = nullptr;

    // Runs before the lookup and fills the parameter object that OnLookup then receives. Sender
    // has to be a component, since its name goes into the record of calls.
    void GetBaseClassParam(TObject* Sender, TInteraParam* Param)
    {
        Calls.push_back("GetBaseClassParam:" + dynamic_cast<TComponent*>(Sender)->Name());
        Param->SetFF2OpenParam(VarArrayOf({"YRUMK", "01"}));
        Param->FormCaption = Caption();
        Param->RightsFlag1 = true;
        // The converter changes its argument in place, so "x" becomes "ui:x" for the caller.
        Param->ConvertForUI = [](Variant& value) { value = "ui:" + VarToStr(value); };
    }

    void SetReturn(TObject*, TInteraParam* Param)
    {
        Calls.push_back("SetReturn:" + VarToStr(Param->ReturnValue));
        // A field can be written only while its dataset is in an edit state, so Edit comes before
        // the assignment. The record is left unposted.
        Target->DataSet()->Edit();
        Target->SetAsString(VarToStr(Param->ReturnValue));
    }
};

PUBLISHED(TLookupForm, TForm)
{
    // A search by name matches the string given here, not the C++ identifier, so the two must be
    // kept in step.
    method("GetBaseClassParam", &TLookupForm::GetBaseClassParam);
    method("SetReturn", &TLookupForm::SetReturn);
}

namespace {

// Each line holds the display part, a tab and the stored value. By index, 0 is Y1, 1 is Y2 and 2
// is X1, the numbers the picks below use.
constexpr const char* kLevels = "Y1.化学及一般药\tY1\r\nY2.中药材\tY2\r\nX1.计量自定1\tX1";

class LevelCombo : public DataControlsTest {
protected:
    void SetUp() override
    {
        DataControlsTest::SetUp();
        combo = Add<TwwDBComboBox>(form.get(), "cboMK001", 10, 10);
        // Makes the combo split items at the tab: the part before it is shown, the part after it
        // is stored.
        combo->SetMapList(true);
        combo->SetShowMatchText(true);
        // The items are in place before the field is bound, so the first value, Y1, can already be
        // mapped.
        combo->Items()->SetText(kLevels);
        combo->SetDataSource(source);
        combo->SetDataField("LEVEL");
        other = Add<TEdit>(form.get(), "edOther", 10, 40);
    }

    TField* Level() const { return cds->FieldByName("LEVEL"); }

    TwwDBComboBox* combo = nullptr;
    TEdit* other = nullptr;
};

} // namespace

TEST_F(LevelCombo, ShowsTheDisplayPartOfTheItemMappingTheStoredValue)
{
    EXPECT_EQ(combo->Text(), "Y1.化学及一般药");
    cds->Next();
    EXPECT_EQ(combo->Text(), "Y2.中药材");
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Value(), "Y2");
    // The two conversions search the item list and do not depend on the current record: X1 is
    // found while the record holds Y2.
    EXPECT_EQ(combo->GetComboDisplay("X1"), "X1.计量自定1");
    EXPECT_EQ(combo->GetComboValue("Y2.中药材"), "Y2");
    EXPECT_EQ(combo->GetComboDisplay("Z9"), "Z9") << "an unmapped value shows as it is";
}

TEST_F(LevelCombo, APickedItemStoresItsValuePart)
{
    // A pick writes the field at once; the next check reads "Y2" before any Post or change of
    // focus.
    combo->PickItem(1);
    EXPECT_EQ(Level()->AsString(), "Y2");
    EXPECT_EQ(combo->Text(), "Y2.中药材");
    cds->Post();
    EXPECT_EQ(Level()->AsString(), "Y2");
}

TEST_F(LevelCombo, TypedTextIsCompletedToTheMatchingItemAndStoredAsItsValue)
{
    combo->SetFocus();
    combo->SelectAll();
    // Matching ignores case, and the item's own spelling replaces what was typed. The completed
    // rest, ".中药材", stays selected, so further typing would overwrite it.
    TypeText("y2");
    EXPECT_EQ(combo->Text(), "Y2.中药材");
    EXPECT_EQ(combo->SelText(), ".中药材");
    other->SetFocus();
    EXPECT_EQ(Level()->AsString(), "Y2");
}

TEST_F(LevelCombo, ARefusedPickLeavesTheFieldAndShowsItAgain)
{
    Level()->OnValidate = [](TField* field) {
        if (field->AsString() == "X1")
            Abort();
    };
    // The pick writes "X1" immediately, so the veto comes out of PickItem itself, and the combo
    // goes back to the item for Y1.
    EXPECT_THROW(combo->PickItem(2), EAbort);
    EXPECT_EQ(Level()->AsString(), "Y1");
    EXPECT_EQ(combo->Text(), "Y1.化学及一般药");
}

TEST_F(LevelCombo, ClearKeysOfADropDownListWorkOnlyWhenAllowed)
{
    combo->SetStyle(csDropDownList);
    combo->SetFocus();
    // Delete has no effect until AllowClearKey is set; the same key then empties the combo.
    PressKey(VK_DELETE);
    EXPECT_EQ(combo->Text(), "Y1.化学及一般药");
    combo->SetAllowClearKey(true);
    PressKey(VK_DELETE);
    EXPECT_EQ(combo->Text(), "");
    other->SetFocus();
    // Cleared text is stored as null, not as an empty string.
    EXPECT_TRUE(Level()->IsNull());
}

TEST_F(LevelCombo, ADropDownListTakesNoTypedTextButFindsItemsByTheirFirstCharacter)
{
    combo->SetStyle(csDropDownList);
    combo->SetFocus();
    // The key selects an item instead of entering text: "x" finds index 2, ignoring case, and Up
    // then moves to index 1.
    TypeText("x");
    EXPECT_EQ(combo->Text(), "X1.计量自定1");
    PressKey(VK_UP);
    EXPECT_EQ(combo->Text(), "Y2.中药材");
    other->SetFocus();
    EXPECT_EQ(Level()->AsString(), "Y2");
}

TEST_F(LevelCombo, PropertiesAreSetByName)
{
    SetOrdProp(combo, "AllowClearKey", 1);
    SetEnumProp(combo, "Style", "csDropDownList");
    SetOrdProp(combo, "DropDownCount", 12);
    EXPECT_TRUE(combo->AllowClearKey());
    EXPECT_EQ(combo->Style(), csDropDownList);
    EXPECT_EQ(combo->DropDownCount(), 12);
    // Value gives the stored part "Y1", not the display text.
    EXPECT_EQ(GetStrProp(combo, "Value"), "Y1");
}

TEST_F(DataControlsTest, TheComboDialogButtonRunsOnCustomDlgAlsoWhenReadOnly)
{
    auto* dialog = Add<TwwDBComboDlg>(form.get(), "cboML004G", 10, 10);
    dialog->SetDataSource(source);
    dialog->SetDataField("NAME");
    // Read-only guards the field, not the button: the dialog still opens, while typing is refused.
    dialog->SetReadOnly(true);
    std::vector<TObject*> senders;
    dialog->OnCustomDlg = [&](TObject* sender) { senders.push_back(sender); };
    ClickControl(dialog->Button());
    // The sender is the combo dialog itself, not the button inside it.
    EXPECT_EQ(senders, std::vector<TObject*>{dialog});
    EXPECT_TRUE(Script().Shown().empty()) << "a click on the button shows no error";
    dialog->SetFocus();
    // Alt+Down does the same as the button, so the count goes from one to two.
    PressKey(VK_DOWN, TShiftState{ssAlt});
    EXPECT_EQ(senders.size(), 2u);
    TypeText("z");
    EXPECT_EQ(dialog->Text(), "alpha") << "read-only refuses typing";
    EXPECT_EQ(cds->State(), dsBrowse);

    dialog->SetShowButton(false);
    EXPECT_FALSE(dialog->Button()->Visible());
}

TEST_F(DataControlsTest, TheLookupComboAsksItsOwnerFormByNameAndHandsTheChoiceBack)
{
    // The combo needs an owner that has the two handlers, so it sits on a form of its own while
    // still using the fixture's data source.
    Owned<TLookupForm> lookupForm = ShownForm<TLookupForm>("Levels");
    lookupForm->Target = Name();
    auto* combo = Add<TVkBtnDBCombo>(lookupForm.get(), "cboLookup", 10, 10);
    combo->SetDataSource(source);
    combo->SetDataField("NAME");
    Variant request;
    AnsiString caption;
    bool flag = false;
    Variant converted = "x";
    // The parameter object arrives as GetBaseClassParam filled it. Its values are copied out here
    // and checked after the click.
    combo->OnLookup = [&](TVkBtnDBCombo*, TInteraParam* param) {
        request = param->FF2OpenParam();
        caption = param->FormCaption;
        flag = param->RightsFlag1;
        param->ConvertForUI(converted);
        param->ReturnValue = "chosen";
        // Returning true reports that something was chosen, and only then is SetReturn called with
        // ReturnValue.
        return true;
    };
    EXPECT_EQ(combo->Button()->NumGlyphs(), 1) << "a one-frame glyph that forms can extend";
    EXPECT_FALSE(combo->Button()->Glyph()->Empty());
    ClickControl(combo->Button());
    EXPECT_EQ(lookupForm->Calls, (std::vector<AnsiString>{"GetBaseClassParam:cboLookup", "SetReturn:chosen"}));
    EXPECT_EQ(VarToStr(std::as_const(request)[0]), "YRUMK");
    EXPECT_EQ(caption, "Levels");
    EXPECT_TRUE(flag);
    EXPECT_EQ(VarToStr(converted), "ui:x");
    EXPECT_EQ(Name()->AsString(), "chosen");

    combo->SetFocus();
    PressKey(VK_F2);
    // Each completed hand-over adds two calls, the request and the return, so the second one
    // brings the count to four.
    EXPECT_EQ(lookupForm->Calls.size(), 4u) << "F2 runs the same hand-over";
    // With KeyPreview on, the combo leaves F2 alone and the count stays at four.
    lookupForm->KeyPreview = true;
    PressKey(VK_F2);
    EXPECT_EQ(lookupForm->Calls.size(), 4u) << "a form previewing keys answers F2 itself";
}

TEST_F(DataControlsTest, TheLookupComboDoesNothingWhenReadOnlyOrNothingIsChosen)
{
    Owned<TLookupForm> lookupForm = ShownForm<TLookupForm>("Levels");
    lookupForm->Target = Name();
    auto* combo = Add<TVkBtnDBCombo>(lookupForm.get(), "cboLookup", 10, 10);
    // Returning false stops after the request: the form was asked, but SetReturn does not follow.
    combo->OnLookup = [](TVkBtnDBCombo*, TInteraParam*) { return false; };
    EXPECT_FALSE(combo->Lookup());
    EXPECT_EQ(lookupForm->Calls, std::vector<AnsiString>{"GetBaseClassParam:cboLookup"});
    // Read-only stops the lookup before the form is asked, so no further call is recorded.
    combo->SetReadOnly(true);
    EXPECT_FALSE(combo->Lookup());
    EXPECT_EQ(lookupForm->Calls.size(), 1u);
}

TEST_F(LevelCombo, AltDownOpensTheListAndEscapeRestoresTheItemShownBefore)
{
    std::vector<std::string> events;
    combo->OnDropDown = [&](TObject*) { events.push_back("drop"); };
    combo->OnCloseUp = [&](TObject*) { events.push_back("close"); };
    combo->SetFocus();
    PressKey(VK_DOWN, TShiftState{ssAlt});
    EXPECT_TRUE(combo->DroppedDown());
    // Moving in the open list changes the shown item only for now; Escape goes back to Y1, while
    // Return in the second round keeps Y2.
    PressKey(VK_DOWN);
    EXPECT_EQ(combo->Text(), "Y2.中药材");
    PressKey(VK_ESCAPE);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(combo->Text(), "Y1.化学及一般药");

    PressKey(VK_DOWN, TShiftState{ssAlt});
    PressKey(VK_DOWN);
    PressKey(VK_RETURN);
    EXPECT_FALSE(combo->DroppedDown());
    other->SetFocus();
    EXPECT_EQ(Level()->AsString(), "Y2");
    // Each opening has its one closing event, whether Escape or Return ends it.
    EXPECT_EQ(events, (std::vector<std::string>{"drop", "close", "drop", "close"}));
}

TEST(GridLibraryEditorClasses, CombosAreGridLibraryEditsNotStandardCombos)
{
    struct Case {
        TClass Class;
        TClass Base;
        bool Is;
    };
    // The false rows matter as much as the true ones: a type test for the standard combo or edit
    // must not match these grid library classes.
    const Case cases[] = {
        {TwwDBComboBox::StaticClass(), TwwDBCustomEdit::StaticClass(), true},
        {TwwDBComboBox::StaticClass(), TCustomComboBox::StaticClass(), false},
        {TwwDBComboDlg::StaticClass(), TwwDBCustomCombo::StaticClass(), true},
        {TVkBtnDBCombo::StaticClass(), TwwDBCustomCombo::StaticClass(), true},
        {TwwDBEdit::StaticClass(), TDBEdit::StaticClass(), false},
        {TDBEdit::StaticClass(), TCustomMaskEdit::StaticClass(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Class->InheritsFrom(c.Base), c.Is) << c.Class->ClassName() << " / " << c.Base->ClassName();
}

TEST_F(LevelCombo, PaintsTheDisplayTextAndTheArrowAndOpensTheListOfDisplayPartsAsAWindowBelow)
{
    TRecordingCanvas canvas(TSize{400, 400});
    // The canvas handle goes along in wParam, so the combo paints onto the recorder and its
    // drawing can be searched.
    combo->Perform(WM_PAINT, canvas.Handle(), 0);
    const auto contains = [&](const AnsiString& text) {
        const std::vector<AnsiString> texts = canvas.Texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    EXPECT_TRUE(contains("Y1.化学及一般药"));
    EXPECT_FALSE(canvas.OpsOf(dkPolygon).empty()) << "the button's arrow";

    // The open list is a window of its own below the combo, not painted by the combo.
    canvas.ClearOps();
    combo->DropDown();
    combo->Perform(WM_PAINT, canvas.Handle(), 0);
    EXPECT_FALSE(contains("X1.计量自定1"));
    TDropDownList* list = combo->ListWindow();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->Visible());
    // Without a parent the list is placed in screen coordinates.
    EXPECT_EQ(list->Parent(), nullptr);
    // The client origin less the top border is the combo's outer top; adding the height gives its
    // bottom edge. An origin at 142, a border of 2 and a height of 21 would give 161.
    EXPECT_EQ(list->Top(), combo->ClientToScreen(TPoint(0, 0)).Y - combo->BorderInsets().Top + combo->Height());
    // The canvas is not cleared here, but the X1 text was absent just before, so finding it now
    // means that the list drew it.
    list->Perform(WM_PAINT, canvas.Handle(), 0);
    EXPECT_TRUE(contains("Y2.中药材"));
    EXPECT_TRUE(contains("X1.计量自定1"));
    EXPECT_FALSE(contains("Y2.中药材\tY2"));

    // A click on an item picks it and closes the list; a click outside closes it unpicked.
    ClickControlAt(list, TPoint(10, 16 + 8));
    // The click at height 16 + 8 = 24 falls on the second item, hence Y2.
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_FALSE(list->Visible());
    EXPECT_EQ(combo->Text(), "Y2.中药材");
    combo->DropDown();
    // A negative height lies above the list's own area, so this counts as a click outside.
    ClickControlAt(list, TPoint(10, -30));
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(combo->Text(), "Y2.中药材");
}
