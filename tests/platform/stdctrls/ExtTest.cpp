// Glyph buttons, speed buttons, panels, radio groups, images, splitters and scroll boxes.
#include "../ui/UiFixture.h"

#include "platform/graphics/Glyphs.h"
#include "platform/graphics/RecordingCanvas.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ExtCtrls.h"

TEST_F(UiTest, SpeedButtonsOfAGroupStayDownOneAtATime)
{
    auto form = ShownForm();
    auto* bold = Add<TSpeedButton>(form.get(), "sbBold", 10, 10);
    auto* italic = Add<TSpeedButton>(form.get(), "sbItalic", 40, 10);
    auto* plain = Add<TSpeedButton>(form.get(), "sbPlain", 70, 10);
    bold->SetGroupIndex(1);
    italic->SetGroupIndex(1);
    int clicks = 0;
    italic->OnClick = [&](TObject*) { ++clicks; };

    ClickControl(bold);
    EXPECT_TRUE(bold->Down());
    ClickControl(italic);
    EXPECT_TRUE(italic->Down());
    EXPECT_FALSE(bold->Down());
    EXPECT_EQ(clicks, 1);
    ClickControl(italic);
    EXPECT_TRUE(italic->Down()) << "the last one stays down without AllowAllUp";

    italic->SetAllowAllUp(true);
    EXPECT_TRUE(bold->AllowAllUp()) << "the group shares AllowAllUp";
    ClickControl(italic);
    EXPECT_FALSE(italic->Down());
    EXPECT_EQ(clicks, 3);

    ClickControl(plain);
    EXPECT_FALSE(plain->Down()) << "an ungrouped button springs back";
    plain->SetDown(true);
    EXPECT_FALSE(plain->Down());
    SetPropValue(bold, "Down", true);
    EXPECT_TRUE(bold->Down());
}

TEST_F(UiTest, GlyphsTellTheirFrames)
{
    auto form = ShownForm();
    auto* button = Add<TSpeedButton>(form.get(), "sb", 10, 10);
    Owned<TBitmap> glyph(new TBitmap);
    ASSERT_TRUE(LoadBmp(glyph.get(), 4));
    button->SetGlyph(glyph.get());
    EXPECT_EQ(button->NumGlyphs(), glyph->Width() / glyph->Height());
    button->SetNumGlyphs(7);
    EXPECT_EQ(button->NumGlyphs(), glyph->Width() / glyph->Height()) << "1 to 4 only";
    EXPECT_FALSE(button->Glyph()->Empty());
}

TEST_F(UiTest, BitBtnKindSetsCaptionAndModalResult)
{
    auto form = ShownForm();
    auto* ok = Add<TBitBtn>(form.get(), "btnOK", 10, 10);
    auto* cancel = Add<TBitBtn>(form.get(), "btnCancel", 100, 10);
    ok->SetKind(bkOK);
    SetEnumProp(cancel, "Kind", "bkCancel");
    EXPECT_EQ(ok->Caption(), "OK");
    EXPECT_TRUE(ok->Default());
    EXPECT_EQ(ok->ModalResult, mrOk);
    EXPECT_TRUE(cancel->Cancel);

    ClickControl(ok);
    EXPECT_EQ(form->ModalResult, mrOk);
}

TEST_F(UiTest, PanelBevelsNarrowTheAreaOfAlignedChildren)
{
    auto form = ShownForm();
    auto* panel = Add<TPanel>(form.get(), "pnl", 10, 10);
    panel->SetBounds(10, 10, 200, 100);
    auto* child = Add<TPanel>(panel, "inner");
    child->SetAlign(alClient);
    EXPECT_EQ(child->BoundsRect(), TRect(1, 1, 199, 99));
    panel->SetBevelInner(bvLowered);
    panel->SetBorderWidth(3);
    EXPECT_EQ(child->BoundsRect(), TRect(5, 5, 195, 95));
    SetStrProp(panel, "Caption", "Title");
    EXPECT_EQ(panel->Caption(), "Title");
}

TEST_F(UiTest, RadioGroupChecksOneItem)
{
    auto form = ShownForm();
    auto* group = Add<TRadioGroup>(form.get(), "rgKind", 10, 10);
    group->SetBounds(10, 10, 200, 120);
    int clicks = 0;
    group->OnClick = [&](TObject*) { ++clicks; };
    group->Items()->Add("One");
    group->Items()->Add("Two");
    group->Items()->Add("Three");
    ASSERT_EQ(group->ButtonCount(), 3);
    EXPECT_EQ(group->Buttons(1)->Caption(), "Two");

    group->SetItemIndex(0);
    EXPECT_TRUE(group->Buttons(0)->Checked());
    EXPECT_EQ(clicks, 0) << "the program's choice does not click";
    ClickControl(group->Buttons(2));
    EXPECT_EQ(group->ItemIndex(), 2);
    EXPECT_FALSE(group->Buttons(0)->Checked());
    EXPECT_EQ(clicks, 1);

    group->Items()->Delete(2);
    EXPECT_EQ(group->ItemIndex(), -1);
    EXPECT_EQ(group->ButtonCount(), 2);
    group->SetColumns(2);
    EXPECT_GT(group->Buttons(1)->Left(), group->Buttons(0)->Left());
}

TEST_F(UiTest, SplitterResizesTheControlBeforeIt)
{
    auto form = ShownForm();
    form->SetClientSize(400, 200);
    auto* left = Add<TPanel>(form.get(), "pnlLeft");
    left->SetWidth(100);
    left->SetAlign(alLeft);
    auto* splitter = Add<TSplitter>(form.get(), "split", 100);
    EXPECT_EQ(splitter->FindControl(), left);
    int moved = 0;
    splitter->OnMoved = [&](TObject*) { ++moved; };

    const TPoint start = splitter->ClientToScreen({1, 10});
    PostMouseInput(WM_LBUTTONDOWN, start);
    PostMouseInput(WM_MOUSEMOVE, {start.X + 50, start.Y});
    PostMouseInput(WM_LBUTTONUP, {start.X + 50, start.Y});
    Application->ProcessMessages();
    EXPECT_EQ(left->Width(), 150);
    EXPECT_EQ(moved, 1);
}

TEST_F(UiTest, ScrollBoxMovesItsChildren)
{
    auto form = ShownForm();
    auto* box = Add<TScrollBox>(form.get(), "sb", 10, 10);
    box->SetBounds(10, 10, 100, 100);
    auto* far = Add<TPanel>(box, "far", 10, 300);
    box->ScrollInView(far);
    EXPECT_EQ(far->Top() + far->Height(), box->ClientHeight());
    box->SetScrollPos({0, 0});
    EXPECT_EQ(far->Top(), 300);
    box->SetScrollPos({0, 10000});
    EXPECT_EQ(box->ScrollPos().Y, 341 - box->ClientHeight());
}

TEST_F(UiTest, ImageTakesThePictureSize)
{
    auto form = ShownForm();
    auto* image = Add<TImage>(form.get(), "img", 10, 10);
    image->SetAutoSize(true);
    ASSERT_TRUE(LoadBmp(image->Picture()->Bitmap(), 8));
    image->PictureChanged();
    EXPECT_EQ(image->Width(), image->Picture()->Width());
    image->SetAutoSize(false);
    image->SetBounds(10, 10, 100, 100);
    image->SetCenter(true);
    EXPECT_EQ(image->DestRect().Left, (100 - image->Picture()->Width()) / 2);
}

TEST_F(UiTest, EveryControlPaintsOnARecordingContext)
{
    auto form = ShownForm();
    Add<TLabel>(form.get(), "lbl")->SetCaption("&Label");
    Add<TEdit>(form.get(), "edt")->SetText("text");
    Add<TMemo>(form.get(), "memo")->SetText("one\r\ntwo");
    Add<TButton>(form.get(), "btn")->SetCaption("OK");
    Add<TBitBtn>(form.get(), "bit")->SetKind(bkCancel);
    Add<TSpeedButton>(form.get(), "sb")->SetCaption("S");
    Add<TCheckBox>(form.get(), "chk")->SetChecked(true);
    Add<TRadioButton>(form.get(), "rb")->SetChecked(true);
    Add<TGroupBox>(form.get(), "grp")->SetCaption("Group");
    Add<TPanel>(form.get(), "pnl")->SetBevelInner(bvLowered);
    Add<TBevel>(form.get(), "bvl")->SetShape(bsTopLine);
    Add<TRadioGroup>(form.get(), "rg")->Items()->Add("a");
    Add<TListBox>(form.get(), "lb")->Items()->Add("x");
    Add<TComboBox>(form.get(), "cb")->Items()->Add("y");
    Add<TImage>(form.get(), "img");
    Add<TSplitter>(form.get(), "split");
    Add<TScrollBox>(form.get(), "box");

    auto backend = std::make_unique<TRecordingBackend>(TSize{400, 300});
    TRecordingBackend* recording = backend.get();
    TCanvas canvas(std::move(backend));
    for (Integer i = 0; i < form->ControlCount(); ++i) {
        TControl* control = form->Controls(i);
        const std::size_t before = recording->Ops().size();
        EXPECT_NO_THROW(control->Perform(WM_PAINT, canvas.Handle(), 0)) << control->Name();
        if (control->Name() != "img") {
            EXPECT_GT(recording->Ops().size(), before) << control->Name() << " drew nothing";
        }
    }
}
