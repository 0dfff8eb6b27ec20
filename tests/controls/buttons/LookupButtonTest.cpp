// Glyph buttons and F2 buttons: glyphs by number, the button glued to its edit, and the look-up request.
#include "../ControlsFixture.h"

#include "controls/F2Button.h"
#include "platform/graphics/Glyphs.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"

namespace {

// Compared with the text of the shown message, so it has to match the control's wording exactly,
// final full stop included.
const char* const DuplicateText = "不能同时有两个 F2Button 指到同一个 Edit.";

} // namespace

class GlyphButtonTest : public ControlsTest {};

TEST_F(GlyphButtonTest, GlyphIndexLoadsTheGlyphOrShowsTheNumber)
{
    struct GlyphCase {
        Integer Index;
        bool HasGlyph;
        const char* Caption;
        // -1 leaves the frame count unchecked, for the cases that have no glyph.
        Integer NumGlyphs;
    };
    // The last case expects the caption "65", which ties it to a library whose highest number is
    // 64. Adding glyphs means changing that caption.
    const GlyphCase cases[] = {
        {8, true, "", 1},      // the look-up magnifier
        {4, true, "", 2},      // the eraser with its disabled frame
        {0, false, "0", -1},   // no glyph
        {-3, false, "-3", -1}, // below 1: never asked of the library
        {GetMaxBmpID() + 1, false, "65", -1},
    };
    for (const auto& c : cases) {
        auto* button = TGSpeedButton::Create(form.get());
        // A different index goes first because setting the current one again does not reload. Case
        // 8 goes from 9 to 8, the others start from 8, so cases without a glyph also have to
        // remove a loaded one.
        button->SetGlyphIndex(8 == c.Index ? 9 : 8);
        button->SetGlyphIndex(c.Index);
        EXPECT_EQ(button->GlyphIndex(), c.Index);
        EXPECT_EQ(!button->Glyph()->Empty(), c.HasGlyph) << c.Index;
        EXPECT_EQ(button->Caption(), c.Caption) << c.Index;
        if (c.NumGlyphs > 0) {
            EXPECT_EQ(button->NumGlyphs(), c.NumGlyphs) << c.Index;
        }
    }
    // A number without a glyph shows up as the caption, not as a message.
    EXPECT_TRUE(Script().Shown().empty());
}

TEST_F(GlyphButtonTest, NewGlyphButtonHasNoCaptionAndTheSameIndexDoesNotReload)
{
    auto* button = TGSpeedButton::Create(form.get());
    EXPECT_EQ(button->Caption(), "");
    EXPECT_TRUE(button->Glyph()->Empty());
    button->SetGlyphIndex(8);
    // Empties the glyph while the index stays 8. If setting 8 again reloaded, the glyph would be
    // back.
    button->SetGlyph(nullptr);
    button->SetGlyphIndex(8);
    EXPECT_TRUE(button->Glyph()->Empty());
}

TEST_F(GlyphButtonTest, GlyphIsNeverWrittenToAFormResource)
{
    auto* button = TGSpeedButton::Create(form.get());
    button->SetGlyphIndex(8);
    // The index is enough to restore the picture, so the picture itself is left out of the
    // resource.
    EXPECT_FALSE(IsStoredProp(button, GetPropInfo(button, "Glyph")));
    EXPECT_EQ(GetOrdProp(button, "GlyphIndex"), 8);
}

class F2ButtonTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        edit = Add<TEdit>(form.get(), "edCode", 100, 20);
        // Right edge 220 and height 21: the positions expected of the glued button follow from
        // these.
        edit->SetBounds(100, 20, 120, 21);
        button = Add<TF2Button>(form.get(), "btnCode");
    }

    TEdit* edit = nullptr;
    TF2Button* button = nullptr;
};

TEST_F(F2ButtonTest, StartsFlatWithTheLookupGlyph)
{
    EXPECT_TRUE(button->Flat());
    EXPECT_EQ(button->GlyphIndex(), 8);
    EXPECT_FALSE(button->Glyph()->Empty());
    EXPECT_EQ(button->Gap(), 2);
    EXPECT_TRUE(button->AutoAlign());
}

TEST_F(F2ButtonTest, GluesItselfSquareToTheRightOfItsEdit)
{
    button->SetF2Control(edit);
    // The edit ends at 100 + 120 = 220. With the default gap of 2 the button starts at 222, and it
    // takes the edit's height of 21 for both sides.
    EXPECT_EQ(button->BoundsRect(), Bounds(222, 20, 21, 21));
    button->SetGap(6);
    // Changing the gap places the button anew: 220 + 6 = 226.
    EXPECT_EQ(button->Left(), 226);
    // A later move of the edit is not followed.
    edit->SetLeft(10);
    EXPECT_EQ(button->Left(), 226);
}

TEST_F(F2ButtonTest, ClickFocusesTheEditAndSendsTheRequestWithIt)
{
    button->SetF2Control(edit);
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    ClickControl(button);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(edit->Focused());
    // The count must hold before the entry is read. The request carries 0 and the edit itself, so
    // the receiver knows which field asked.
    ASSERT_EQ(form->Requests.size(), 1u);
    EXPECT_EQ(form->Requests[0].first, 0u);
    EXPECT_EQ(form->Requests[0].second, edit);
}

TEST_F(F2ButtonTest, NoRequestForADisabledEditOrOneOnAHiddenPage)
{
    button->SetF2Control(edit);
    edit->SetEnabled(false);
    button->Click();
    EXPECT_TRUE(form->Requests.empty());

    auto* pages = Add<TPageControl>(form.get(), "pcMain");
    pages->SetBounds(0, 60, 300, 200);
    auto* first = TTabSheet::Create(form.get());
    first->SetPageControl(pages);
    auto* second = TTabSheet::Create(form.get());
    second->SetPageControl(pages);
    pages->SetActivePage(first);
    auto* hidden = TEdit::Create(form.get());
    // The edit is enabled but sits on the sheet that is not active, so the page alone holds the
    // request back.
    hidden->SetParent(second);
    auto* other = Add<TF2Button>(form.get(), "btnHidden");
    other->SetF2Control(hidden);
    other->Click();
    EXPECT_TRUE(form->Requests.empty());

    // Nothing but the active page changes, and the same button now sends its request.
    pages->SetActivePage(second);
    other->Click();
    ASSERT_EQ(form->Requests.size(), 1u);
    EXPECT_EQ(form->Requests[0].second, hidden);
}

TEST_F(F2ButtonTest, SecondButtonOnTheSameEditIsRefused)
{
    button->SetF2Control(edit);
    auto* second = Add<TF2Button>(form.get(), "btnSecond");
    second->SetF2Control(edit);
    // The refused button keeps no target at all, and the first one keeps the edit.
    EXPECT_EQ(second->F2Control(), nullptr);
    EXPECT_EQ(ShownWithText(DuplicateText), 1);
    EXPECT_EQ(Script().Shown().back().Icon, TShownIcon::Error);

    // Pointing a button at its own edit again changes nothing and says nothing.
    button->SetF2Control(edit);
    EXPECT_EQ(button->F2Control(), edit);
    EXPECT_EQ(ShownWithText(DuplicateText), 1);
}

TEST_F(F2ButtonTest, ButtonsOnAPanelOrWithoutParentAreNotChecked)
{
    auto* panel = Add<TPanel>(form.get(), "pnlLookups");
    // Both buttons are on the panel while the edit is on the form. The duplicate check does not
    // apply there, so both may keep the same edit.
    auto* first = TF2Button::Create(form.get());
    first->SetParent(panel);
    auto* second = TF2Button::Create(form.get());
    second->SetParent(panel);
    first->SetF2Control(edit);
    second->SetF2Control(edit);
    EXPECT_EQ(second->F2Control(), edit);

    // Owned by the form but given no parent, so it is accepted although two buttons already point
    // to the edit.
    auto* loose = TF2Button::Create(form.get());
    loose->SetF2Control(edit);
    EXPECT_EQ(loose->F2Control(), edit);
    EXPECT_EQ(ShownWithText(DuplicateText), 0);
}

TEST_F(F2ButtonTest, FreedEditLeavesTheButtonWithoutTarget)
{
    button->SetF2Control(edit);
    // The button has to drop its pointer when the edit goes; otherwise the click below would reach
    // into freed memory.
    edit->Free();
    EXPECT_EQ(button->F2Control(), nullptr);
    button->Click();
    EXPECT_TRUE(form->Requests.empty());
}
