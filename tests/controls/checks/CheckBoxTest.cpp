// Bitmap check boxes, the data-aware one, and the check box and radio button that paint their own caption.
#include "../ControlsFixture.h"

#include "controls/BtChkBox.h"
#include "controls/FDbChkBox.h"
#include "controls/VKCheckBox.h"
#include "controls/VkRadioButton.h"
#include "platform/data/DBClient.h"
#include "platform/ui/ExtCtrls.h"

namespace {

// The pictures reach the canvas as blits, so this list tells which picture was drawn, where, and
// from which part of its strip.
std::vector<TDrawOp> Blits(const TRecordingCanvas& canvas)
{
    return canvas.OpsOf(dkBlit);
}

const TDrawOp* TextOp(const TRecordingCanvas& canvas, const AnsiString& text)
{
    // A later match replaces an earlier one, so the last drawing of the text is returned, or null
    // if there is none. The pointer leads into the canvas's recording and is valid only as long as
    // that canvas lives.
    const TDrawOp* found = nullptr;
    for (const TDrawOp& op : canvas.Ops()) {
        if (op.Kind == dkText && op.Text() == text)
            found = &op;
    }
    return found;
}

} // namespace

class OwnCaptionTest : public ControlsTest {};

class BitCheckBoxTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        box = Add<TBitCheckBox>(form.get(), "chkOption", 10, 10);
        // The ampersand makes S the accelerator and is not drawn, so paint tests look for "Save".
        box->SetCaption("&Save");
        box->OnClick = [this](TObject*) { ++clicks; };
    }

    TBitCheckBox* box = nullptr;
    int clicks = 0;
};

TEST_F(BitCheckBoxTest, StartsUncheckedWithTheLibraryPictures)
{
    EXPECT_EQ(box->Width(), 97);
    EXPECT_EQ(box->Height(), 17);
    EXPECT_EQ(box->State(), cbUnchecked);
    EXPECT_TRUE(box->TabStop());
    const struct {
        TCheckBoxState State;
        const char* Name;
    } pictures[] = {{cbChecked, "CHECKED"}, {cbUnchecked, "UNCHECKED"}, {cbGrayed, "GRAYED"}};
    for (const auto& p : pictures) {
        EXPECT_EQ(box->Glyph(p.State)->ResourceName(), p.Name);
        EXPECT_EQ(box->Glyph(p.State)->Width(), 19);
        EXPECT_EQ(box->Glyph(p.State)->Height(), 14);
        EXPECT_EQ(box->NumGlyphs(p.State), 1);
        TPixelBuffer pixels;
        Integer colors = 0;
        // Reads the picture directly from the module, because its colour count in the resource is
        // not visible through the loaded glyph.
        ASSERT_TRUE(FindModuleImage(0, p.Name, pixels, &colors));
        EXPECT_EQ(colors, 16);
    }
}

TEST_F(BitCheckBoxTest, ClicksCycleThroughTheStates)
{
    const struct {
        bool AllowGrayed;
        std::vector<TCheckBoxState> States;
    } cases[] = {
        {true, {cbGrayed, cbChecked, cbUnchecked, cbGrayed}},
        {false, {cbChecked, cbUnchecked, cbChecked, cbUnchecked}},
    };
    for (const auto& c : cases) {
        // The state is set before the counter is cleared, so that an event raised by setting it
        // could not disturb the count of four clicks. With grey allowed, an unchecked box goes to
        // grey first, then checked, then unchecked.
        box->SetState(cbUnchecked);
        box->AllowGrayed = c.AllowGrayed;
        clicks = 0;
        for (TCheckBoxState expected : c.States) {
            ClickControl(box);
            EXPECT_EQ(box->State(), expected) << c.AllowGrayed;
        }
        EXPECT_EQ(clicks, 4);
    }
    EXPECT_TRUE(box->Focused());
}

TEST_F(BitCheckBoxTest, AcceleratorTogglesWithoutOnClickButSpaceClicks)
{
    // The accelerator changes state and focus without raising OnClick. The space bar that follows
    // depends on that focus and does raise it.
    PressKey('S', {ssAlt});
    EXPECT_EQ(box->State(), cbChecked);
    EXPECT_TRUE(box->Focused());
    EXPECT_EQ(clicks, 0);
    PressKey(VK_SPACE);
    EXPECT_EQ(box->State(), cbUnchecked);
    EXPECT_EQ(clicks, 1);
}

TEST_F(BitCheckBoxTest, PaintsThePictureOfItsStateBesideTheCaption)
{
    box->SetState(cbChecked);
    auto canvas = PaintRecorded(box);
    const auto blits = Blits(*canvas);
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].ImageName, "CHECKED");
    // The picture is 14 high in a box of 17, so (17 - 14) / 2 leaves one pixel above it.
    EXPECT_EQ(blits[0].Rect, Bounds(0, 1, 19, 14));
    const TDrawOp* text = TextOp(*canvas, "Save");
    ASSERT_NE(text, nullptr);
    // The picture's width of 19 and a gap of at least 4 come before the caption.
    EXPECT_GE(text->Run.Origin.X, 19 + 4);

    box->SetAlignment(taLeftJustify);
    canvas = PaintRecorded(box);
    // Left-justified means caption first: the picture moves to the right edge at 97 - 19 = 78 and
    // the text starts at 1.
    EXPECT_EQ(Blits(*canvas).at(0).Rect.Left, 97 - 19);
    EXPECT_EQ(TextOp(*canvas, "Save")->Run.Origin.X, 1);
}

TEST_F(BitCheckBoxTest, DisabledBoxShowsTheSecondFrameAndAnEmbossedCaption)
{
    // Square frames tell their number (at most two); others are given.
    TBitmap strip;
    // Width divided by height gives the frames: 28 / 14 is 2, and 56 / 14 would be 4 but is held
    // at 2. 38 is no multiple of 14, so there the count is set by hand.
    strip.SetSize(28, 14);
    box->SetUncheckedGlyph(&strip);
    EXPECT_EQ(box->UncheckedNumGlyphs(), 2);
    strip.SetSize(56, 14);
    box->SetUncheckedGlyph(&strip);
    EXPECT_EQ(box->UncheckedNumGlyphs(), 2);
    strip.SetSize(38, 14);
    box->SetUncheckedGlyph(&strip);
    box->SetUncheckedNumGlyphs(2);
    box->SetEnabled(false);
    auto canvas = PaintRecorded(box);
    // Two frames in 38 pixels are 19 wide each; the disabled box takes the second, from 19 to 38.
    EXPECT_EQ(Blits(*canvas).at(0).Source, Rect(19, 0, 38, 14));
    std::vector<TDrawOp> texts;
    for (const TDrawOp& op : canvas->OpsOf(dkText)) {
        if (op.Text() == "Save")
            texts.push_back(op);
    }
    // The embossed look is two drawings of the caption: the highlight first, one pixel right and
    // down, then the grey text over it. The order matters, as the grey one has to end up on top.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].Run.Origin.X, texts[1].Run.Origin.X + 1);
    EXPECT_EQ(texts[0].Run.Origin.Y, texts[1].Run.Origin.Y + 1);
    EXPECT_EQ(texts[0].State.TextColor, ColorToRGB(clBtnHighlight));
    EXPECT_EQ(texts[1].State.TextColor, ColorToRGB(clGrayText));

    // An empty picture brings back the library's one.
    box->SetUncheckedGlyph(nullptr);
    EXPECT_EQ(box->UncheckedGlyph()->ResourceName(), "UNCHECKED");
}

// Records 1 to 5 hold y, 1, N, X and null, one for each way a field text can map to a state. Tests
// pick a record by its number, so the order must stay.
class DbCheckBoxTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        cds = TClientDataSet::Create(form.get());
        cds->FieldDefs()->Add("FLAG", ftString, 1);
        cds->CreateDataSet();
        for (const char* flag : {"y", "1", "N", "X"})
            cds->AppendRecord({flag});
        cds->AppendRecord({Variant()});
        // Makes the appended records the original data instead of pending inserts.
        cds->MergeChangeLog();
        // Appending leaves the cursor on the last record, and the tests start from the first.
        cds->First();
        source = TDataSource::Create(form.get());
        source->SetDataSet(cds);
        box = Add<TFDbCheckBox>(form.get(), "chkFlag", 10, 10);
        box->SetValueChecked("Y;1");
        box->SetDataSource(source);
        box->SetDataField("FLAG");
    }

    TField* Flag() const { return cds->FieldByName("FLAG"); }

    TClientDataSet* cds = nullptr;
    TDataSource* source = nullptr;
    TFDbCheckBox* box = nullptr;
};

TEST_F(DbCheckBoxTest, ShowsTheStateOfTheFieldText)
{
    // "y" matches the entry Y despite its case and "1" matches the second entry. "N" is unchecked,
    // "X" fits neither side and turns grey, and null counts as unchecked.
    const TCheckBoxState expected[] = {cbChecked, cbChecked, cbUnchecked, cbGrayed, cbUnchecked};
    for (TCheckBoxState state : expected) {
        EXPECT_EQ(box->State(), state) << cds->RecNo();
        cds->Next();
    }
}

TEST_F(DbCheckBoxTest, WritesTheFirstEntryAndNullForGrey)
{
    // Record 3 holds "N", so one click checks the box. Of the two accepted texts "Y;1" the first
    // is written.
    cds->SetRecNo(3);
    ClickControl(box);
    EXPECT_EQ(box->State(), cbChecked);
    cds->Post();
    EXPECT_EQ(Flag()->AsString(), "Y");

    // From checked, the next click unchecks and the one after that turns grey, which is stored as
    // null.
    box->AllowGrayed = true;
    ClickControl(box);
    ClickControl(box);
    EXPECT_EQ(box->State(), cbGrayed);
    cds->Post();
    EXPECT_TRUE(Flag()->IsNull());
}

TEST_F(DbCheckBoxTest, ReadOnlyDataDoesNotChange)
{
    cds->SetReadOnly(true);
    // The first record is checked, so a click that got through would show as unchecked.
    ClickControl(box);
    EXPECT_EQ(box->State(), cbChecked);
    EXPECT_EQ(Flag()->AsString(), "y");
}

TEST_F(DbCheckBoxTest, EscapeShowsTheFieldAgainAndAFreedSourceIsForgotten)
{
    cds->SetRecNo(3);
    box->SetFocus();
    // The space bar changes the box before anything is posted. Escape drops that edit, and the box
    // shows the record's "N" again.
    PressKey(VK_SPACE);
    EXPECT_EQ(box->State(), cbChecked);
    PressKey(VK_ESCAPE);
    EXPECT_EQ(box->State(), cbUnchecked);
    // The source goes while the box still refers to it, so the box has to let go of its pointer.
    source->Free();
    EXPECT_EQ(box->DataSource(), nullptr);
}

TEST_F(OwnCaptionTest, CheckingARadioButtonUnchecksOnlyItsNeighbours)
{
    auto* left = Add<TPanel>(form.get(), "pnlLeft", 0, 0);
    auto* right = Add<TPanel>(form.get(), "pnlRight", 200, 0);
    auto* a1 = Add<TVkRadioButton>(left, "rbA1", 5, 5);
    auto* a2 = Add<TVkRadioButton>(left, "rbA2", 5, 30);
    auto* b1 = Add<TVkRadioButton>(right, "rbB1", 5, 5);
    int clicks = 0;
    a2->OnClick = [&](TObject*) { ++clicks; };
    // Checked first and in another panel: it must survive both later changes, since buttons
    // exclude each other only within one parent.
    b1->SetChecked(true);
    a1->SetChecked(true);
    ClickControl(a2);
    EXPECT_FALSE(a1->Checked());
    EXPECT_TRUE(a2->Checked());
    // The tab stop moves along with the check, so the Tab key reaches a group at its checked
    // button.
    EXPECT_TRUE(a2->TabStop());
    EXPECT_FALSE(a1->TabStop());
    EXPECT_TRUE(b1->Checked());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(a1->Width(), 113);
    EXPECT_EQ(a1->Height(), 17);
}

TEST_F(OwnCaptionTest, OwnCaptionsStayInsideTheControl)
{
    struct CaptionCase {
        TAlignment Alignment;
        Integer Points;
        TPoint Origin; // of the caption; X -1: right-aligned, checked by its right edge
        // Used only where Origin.X is -1; the other cases leave it at 0.
        Integer Right;
    };
    // 97 by 17; caption of ten bytes.
    const CaptionCase cases[] = {
        {taRightJustify, 9, {19, 2}, 0},
        {taRightJustify, 12, {19, 0}, 0},
        {taLeftJustify, 8, {-1, 2}, 97 - 49},
        {taLeftJustify, 9, {-1, 2}, 60},
        {taLeftJustify, 12, {-1, 0}, 60 + 14},
    };
    const AnsiString caption = "区分大小写";
    for (const auto& c : cases) {
        // Each case gets a new box, so no font or alignment carries over from the one before.
        auto* box = Add<TVKCheckBox>(form.get(), "", 10, 10);
        box->SetBounds(10, 10, 97, 17);
        box->SetCaption(caption);
        box->SetAlignment(c.Alignment);
        box->Font()->SetSize(c.Points);
        auto canvas = PaintRecorded(box);
        const TDrawOp* text = TextOp(*canvas, caption);
        ASSERT_NE(text, nullptr) << c.Points;
        EXPECT_EQ(text->Run.Origin.Y, c.Origin.Y) << c.Alignment << " " << c.Points;
        if (c.Origin.X >= 0) {
            EXPECT_EQ(text->Run.Origin.X, c.Origin.X) << c.Points;
        } else {
            // The start of a right-aligned caption depends on its width in the chosen font, so
            // start plus measured width is compared with the expected right edge.
            EXPECT_EQ(text->Run.Origin.X + MeasureText(box->Font(), caption).cx, c.Right) << c.Points;
        }
    }
}

TEST_F(OwnCaptionTest, RadioButtonCaptionFollowsTheCircle)
{
    auto* radio = Add<TVkRadioButton>(form.get(), "rbCase", 10, 10);
    radio->SetCaption("全字匹配");
    auto canvas = PaintRecorded(radio);
    // The circle is drawn as a single system frame control, not as a picture, so no blit is looked
    // for here.
    ASSERT_EQ(canvas->OpsOf(dkFrameControl).size(), 1u);
    const TDrawOp* text = TextOp(*canvas, "全字匹配");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Run.Origin.X, 19);
}
