// Captioned editors and attached labels: where the caption label goes, what follows the editor, the look-up
// button of the button edit, and the label glued to another control.
#include "../ControlsFixture.h"

#include "controls/DBLabel.h"
#include "controls/VktEdit.h"
#include "platform/data/DBClient.h"
#include "platform/ui/ExtCtrls.h"

#include <functional>

namespace {

const char* const DuplicateLabelText = "不能同时有两个 DBLabel 指到同一个 Control.";

// One captioned editor class, seen through what the caption mechanism offers.
struct EditorKind {
    const char* Name;
    // Takes the owner only; the caller still has to set the parent before the label has a place on
    // a form.
    std::function<TWinControl*(TComponent*)> Create;
};

// The lambda returns the new editor as a TWinControl, which lets editors of different classes
// share one table and one test loop.
template <class T>
EditorKind Kind(const char* name)
{
    return {name, [](TComponent* owner) { return T::Create(owner); }};
}

std::vector<EditorKind> Kinds()
{
    return {Kind<TVkDBEdit>("TVkDBEdit"), Kind<TVkBtnDBEdit>("TVkBtnDBEdit"), Kind<TVkDBComboBox>("TVkDBComboBox"),
            Kind<TVkComboBox>("TVkComboBox")};
}

// Looks among the components the editor owns, so it works for each kind without knowing its class.
// It gives nullptr when there is no such component or when it is not a TLabel.
TLabel* EditLabelOf(TWinControl* editor)
{
    return dynamic_cast<TLabel*>(editor->FindComponent("EditLabel"));
}

} // namespace

class CaptionedEditorTest : public ControlsTest {};

TEST_F(CaptionedEditorTest, CaptionLabelSitsOnTheChosenSide)
{
    struct PositionCase {
        // The enum value by name, as SetEnumProp takes it: the loop knows the editor only as a
        // TWinControl and has to go through its published properties.
        const char* Position;
        TPoint At;
    };
    // The editor at left 100, top 40, 150 wide and 21 high; the label 48 by 13, spacing 4.
    const PositionCase cases[] = {
        {"lpLeft", {48, 44}}, {"lpAbove", {100, 23}}, {"lpBelow", {100, 65}}, {"lpRight", {254, 44}}};
    // The expected points follow from the bounds. Left is 100 - 4 - 48 = 48, above is 40 - 4 - 13
    // = 23, below is 40 + 21 + 4 = 65 and right is 100 + 150 + 4 = 254. Beside the editor the
    // label is centred on its height: 40 + (21 - 13) / 2 = 44.
    for (const EditorKind& kind : Kinds()) {
        TWinControl* editor = kind.Create(form.get());
        editor->SetParent(form.get());
        TLabel* label = EditLabelOf(editor);
        ASSERT_NE(label, nullptr) << kind.Name;
        EXPECT_EQ(label->Owner(), editor);
        EXPECT_EQ(label->FocusControl(), editor);
        EXPECT_EQ(label->Parent(), form.get());
        // Auto-sizing has to go off before the bounds are set, or the label could fit itself to
        // its caption and the fixed 48 by 13 would not hold.
        label->SetAutoSize(false);
        label->SetBounds(0, 0, 48, 13);
        editor->SetBounds(100, 40, 150, 21);
        for (const auto& c : cases) {
            SetEnumProp(editor, "LabelPosition", c.Position);
            EXPECT_EQ(label->BoundsRect(), Bounds(c.At.X, c.At.Y, 48, 13)) << kind.Name << " " << c.Position;
        }
        // Negative spacing is ignored; other spacing moves the label at once.
        SetOrdProp(editor, "LabelSpacing", -1);
        EXPECT_EQ(GetOrdProp(editor, "LabelSpacing"), 4) << kind.Name;
        SetOrdProp(editor, "LabelSpacing", 10);
        // The last case left the label on the right, so its new left is 100 + 150 + 10 = 260.
        EXPECT_EQ(label->Left(), 260) << kind.Name;
    }
}

TEST_F(CaptionedEditorTest, CaptionLabelFollowsMovesVisibilityAndEnabledState)
{
    auto* edit = TVkDBEdit::Create(form.get());
    edit->SetParent(form.get());
    edit->SetCaption("备注");
    TLabel* label = edit->EditLabel();
    EXPECT_EQ(label->Caption(), "备注");
    EXPECT_EQ(GetStrProp(edit, "Caption"), "备注");
    edit->SetBounds(200, 100, 120, 21);
    // The label sits on the left by default, and its right edge keeps the spacing of 4 from the
    // editor. Its width depends on the caption and font, so it is read instead of written as a
    // number.
    EXPECT_EQ(label->Left(), 200 - 4 - label->Width());
    edit->SetVisible(false);
    EXPECT_FALSE(label->Visible());
    edit->SetVisible(true);
    edit->SetEnabled(false);
    EXPECT_FALSE(label->Enabled());
    auto* panel = Add<TPanel>(form.get(), "pnlEdits");
    // The label is a separate control on the same parent, so it has to change parents along with
    // the editor or it would stay behind on the form.
    edit->SetParent(panel);
    EXPECT_EQ(label->Parent(), panel);
}

TEST_F(CaptionedEditorTest, FreedCaptionLabelIsForgotten)
{
    auto* combo = TVkComboBox::Create(form.get());
    combo->SetParent(form.get());
    combo->SetCaption("等级");
    // The label is freed while its editor lives on. The editor has to drop its pointer, and from
    // then on the caption reads as empty.
    combo->EditLabel()->Free();
    EXPECT_EQ(combo->EditLabel(), nullptr);
    EXPECT_EQ(combo->Caption(), "");
    // Without a label the write has no effect, and the position reads as lpLeft.
    combo->SetLabelPosition(lpAbove);
    EXPECT_EQ(combo->LabelPosition(), lpLeft);
    // Moving and hiding the editor normally passes on to the label. These calls have no
    // expectation of their own; they must simply get through with the label gone.
    combo->SetBounds(10, 10, 100, 21);
    combo->SetVisible(false);
}

class ButtonEditTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        edit = TVkBtnDBEdit::Create(form.get());
        edit->SetName("edPhrase");
        edit->SetParent(form.get());
        // The edit ends at x = 250, the base for the button positions in the tests below.
        edit->SetBounds(100, 40, 150, 21);
    }

    TVkBtnDBEdit* edit = nullptr;
};

TEST_F(ButtonEditTest, ButtonIsASquareBesideTheEditAndFollowsIt)
{
    TGSpeedButton* button = edit->Button();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Name(), "F2Button");
    EXPECT_EQ(button->Owner(), edit);
    EXPECT_EQ(GetObjectProp(edit, "Button"), button);
    EXPECT_TRUE(button->Flat());
    EXPECT_EQ(button->GlyphIndex(), 8);
    // The button's side is the edit's height of 21, and it starts 2 pixels after the edit: 250 + 2
    // = 252. A spacing of 5 then moves it to 255 at once.
    EXPECT_EQ(button->BoundsRect(), Bounds(252, 40, 21, 21));
    edit->SetButtonSpacing(5);
    EXPECT_EQ(button->Left(), 255);
    edit->SetGlyphIndex(11);
    EXPECT_EQ(button->GlyphIndex(), 11);
    edit->SetButtonHint("常用短语");
    EXPECT_EQ(button->Hint(), "常用短语");
    edit->SetEnabled(false);
    EXPECT_FALSE(button->Enabled());
    edit->SetVisible(false);
    EXPECT_FALSE(button->Visible());
}

TEST_F(ButtonEditTest, ButtonAsksTheFormForTheLookupOfTheEdit)
{
    ClickControl(edit->Button());
    // The focus ends up in the edit, not on the button, so the user can go on typing there after
    // the look-up.
    EXPECT_TRUE(edit->Focused());
    ASSERT_EQ(form->Requests.size(), 1u);
    EXPECT_EQ(form->Requests[0].first, 0u);
    // The form is told which editor asked, not which button was pressed.
    EXPECT_EQ(form->Requests[0].second, edit);
}

TEST_F(ButtonEditTest, OnDialogReplacesTheRequest)
{
    TObject* sender = nullptr;
    // The handler gets the edit as its sender. Once it is assigned, the click no longer reaches
    // the form as a request.
    edit->OnDialog = [&](TObject* s) { sender = s; };
    ClickControl(edit->Button());
    EXPECT_EQ(sender, edit);
    EXPECT_TRUE(form->Requests.empty());
}

class DBLabelTest : public ControlsTest {
protected:
    // Makes a label of a known size. With auto-sizing off, a caption taken from a field cannot
    // change the width that the expected positions are worked out from.
    TDBLabel* NewLabel(TWinControl* parent, Integer width = 40, Integer height = 13)
    {
        auto* label = TDBLabel::Create(form.get());
        label->SetParent(parent);
        label->SetAutoSize(false);
        label->SetBounds(0, 0, width, height);
        return label;
    }
};

TEST_F(DBLabelTest, StartsWithItsOwnCaptionAndDefaults)
{
    auto* label = TDBLabel::Create(form.get());
    EXPECT_EQ(label->Caption(), "挂靠标签");
    EXPECT_EQ(label->Pos(), psLeft);
    EXPECT_EQ(label->Gap(), 4);
    // Both settings start on, which is why the tests below only assign FocusControl and then find
    // the label moved or its caption replaced.
    EXPECT_TRUE(label->AutoAlign());
    EXPECT_TRUE(label->AutoCaption());
}

TEST_F(DBLabelTest, GluesToEachSideAndStaysOnTheParent)
{
    struct SideCase {
        TPos Pos;
        TRect Control;
        TPoint At;
    };
    // The label 40 by 13, gap 4.
    const SideCase cases[] = {
        {psLeft, Bounds(30, 10, 100, 21), {0, 14}},    // 30 - 40 - 4 clamps to 0
        {psLeft, Bounds(100, 10, 100, 13), {56, 10}},  // as high as the label: the control's top
        {psRight, Bounds(100, 10, 100, 21), {204, 14}},
        {psTop, Bounds(100, 10, 100, 21), {100, 0}},   // 10 - 13 - 4 clamps to 0
        {psTop, Bounds(100, 50, 100, 21), {100, 33}},
        {psBottom, Bounds(100, 50, 100, 21), {100, 75}},
    };
    for (const auto& c : cases) {
        // Each case needs an edit of its own, because a second label on an edit that already has
        // one is refused.
        auto* edit = TEdit::Create(form.get());
        edit->SetParent(form.get());
        edit->SetBoundsRect(c.Control);
        TDBLabel* label = NewLabel(form.get());
        // The side is chosen before the label is attached, so attaching it places it on that side
        // straight away.
        label->SetPos(c.Pos);
        label->SetFocusControl(edit);
        // With the edit at 100, 10 and 21 high, the right side gives 100 + 100 + 4 = 204 across
        // and 10 + (21 - 13) / 2 = 14 down. Below an edit at top 50 it gives 50 + 21 + 4 = 75.
        EXPECT_EQ(label->BoundsRect(), Bounds(c.At.X, c.At.Y, 40, 13)) << c.Pos << " " << c.Control.Top;
    }
}

TEST_F(DBLabelTest, SecondLabelOnTheSameControlIsRefused)
{
    auto* edit = Add<TEdit>(form.get(), "edName", 100, 10);
    TDBLabel* first = NewLabel(form.get());
    first->SetFocusControl(edit);
    TDBLabel* second = NewLabel(form.get());
    second->SetFocusControl(edit);
    // The refused label stays unattached while the first keeps its control, and the user sees the
    // message once.
    EXPECT_EQ(second->FocusControl(), nullptr);
    EXPECT_EQ(ShownWithText(DuplicateLabelText), 1);

    // Without a parent there is nothing to compare with, and nothing breaks.
    auto* loose = TDBLabel::Create(form.get());
    loose->SetFocusControl(edit);
    EXPECT_EQ(loose->FocusControl(), edit);
}

TEST_F(DBLabelTest, CaptionComesFromTheBoundFieldOnly)
{
    auto* cds = TClientDataSet::Create(form.get());
    cds->FieldDefs()->Add("MK002", ftString, 40);
    cds->CreateDataSet();
    // The display label is set on the field object, which exists once CreateDataSet has built the
    // fields from their definitions.
    cds->FieldByName("MK002")->SetDisplayLabel("备注");
    auto* source = TDataSource::Create(form.get());
    source->SetDataSet(cds);
    auto* bound = Add<TDBEdit>(form.get(), "edMK002", 100, 10);
    bound->SetDataSource(source);
    bound->SetDataField("MK002");
    auto* plain = Add<TEdit>(form.get(), "edPlain", 100, 60);

    TDBLabel* fromField = NewLabel(form.get());
    // The edit is already bound when the label is attached, so the field's display label is there
    // to be taken as the caption.
    fromField->SetFocusControl(bound);
    EXPECT_EQ(fromField->Caption(), "备注");
    TDBLabel* kept = NewLabel(form.get());
    kept->SetFocusControl(plain);
    // A plain edit has no field to ask, so the label keeps the caption it was created with.
    EXPECT_EQ(kept->Caption(), "挂靠标签");
}

TEST_F(CaptionedEditorTest, DataFieldGivesTheCaptionOnlyInADesigner)
{
    auto* cds = TClientDataSet::Create(form.get());
    cds->FieldDefs()->Add("MK001", ftString, 2);
    cds->CreateDataSet();
    cds->FieldByName("MK001")->SetDisplayLabel("检验水平");
    auto* source = TDataSource::Create(form.get());
    source->SetDataSet(cds);
    auto* running = TVkDBEdit::Create(form.get());
    running->SetDataSource(source);
    running->SetDataField("MK001");
    // The field does have a display label, yet outside a designer the editor leaves its caption
    // empty.
    EXPECT_EQ(running->Caption(), "");
    auto* designed = TVkDBComboBox::Create(form.get());
    // The designing state is set before the field is named, so the DataField write already takes
    // place as it would in a designer.
    designed->SetDesigning(true);
    designed->SetDataSource(source);
    SetStrProp(designed, "DataField", "MK001");
    EXPECT_EQ(designed->Caption(), "检验水平");
}

TEST_F(CaptionedEditorTest, CaptionsWiderThanTheirRoomMoveTheirEditorsRightTogether)
{
    auto* panel = TPanel::Create(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(0, 0, 500, 100);
    auto* level = TVkDBComboBox::Create(form.get());
    level->SetParent(panel);
    level->SetBounds(80, 12, 180, 20);
    auto* remark = TVkDBEdit::Create(form.get());
    remark->SetParent(panel);
    remark->SetBounds(80, 40, 300, 20);
    remark->SetCaption("Remark");

    // Captions that fit leave the layout as it is.
    level->SetCaption("Level");
    // The call gets the form although the editors sit on a panel inside it, so it has to look into
    // nested parents.
    MakeRoomForCaptions(form.get());
    EXPECT_EQ(level->Left(), 80);
    EXPECT_EQ(remark->Left(), 80);

    // A caption starting outside the panel moves both editors right until it starts inside; both captions stay
    // beside their editors.
    level->SetCaption("A caption far wider than eighty pixels");
    // Makes sure the case is a real one: the label starts at 80 - 4 - width, which is negative
    // once the caption is wider than 76 pixels.
    ASSERT_LT(level->EditLabel()->Left(), 0);
    MakeRoomForCaptions(form.get());
    // The caption ends up 2 pixels inside the panel. A caption 200 pixels wide would start at
    // -124, so the editors would move right by 126, from 80 to 206.
    EXPECT_EQ(level->EditLabel()->Left(), 2);
    // The short caption needed no room, but its editor moves by the same distance so that the two
    // left edges stay in line.
    EXPECT_EQ(remark->Left(), level->Left());
    EXPECT_EQ(level->EditLabel()->Left() + level->EditLabel()->Width() + level->LabelSpacing(), level->Left());
    EXPECT_EQ(remark->EditLabel()->Left() + remark->EditLabel()->Width() + remark->LabelSpacing(), remark->Left());
}
