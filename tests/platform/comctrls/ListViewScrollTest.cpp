// The list view's images and scrolling: each item's image from the image list of its view style, and the scroll
// bars items that overflow the list bring, moved by the wheel, the bars' arrows, track and thumb, and the keyboard.
#include "ComCtrlsFixture.h"

#include "platform/ui/ComCtrlsListView.h"
#include "platform/ui/FormSnapshot.h"
#include "platform/ui/Input.h"

#include <algorithm>
#include <string>

namespace {

class ListViewScrollTest : public ComCtrlsTest {
protected:
    void SetUp() override
    {
        ComCtrlsTest::SetUp();
        form = ShownForm();
        view = Add<TListView>(form.get(), "lvSchemes", 10, 10);
        view->SetBounds(10, 10, 200, 150);
        view->Columns()->Add()->SetCaption("Name");
        view->Columns()->Add()->SetCaption("Date");
    }

    void AddItems(Integer count)
    {
        for (Integer i = 0; i < count; ++i) {
            TListItem* item = view->Items()->Add();
            item->SetCaption("S" + std::to_string(i));
            item->SubItems()->Add("20260101");
        }
    }

    static bool Shows(const TCustomListView::TScrollBarInfo& bar) { return bar.Bounds.Right > bar.Bounds.Left; }

    // A point of the bar, at the fraction of its length (0: its first arrow, 1: its last), in client coordinates.
    static TPoint Along(const TCustomListView::TScrollBarInfo& bar, double fraction)
    {
        const TRect& r = bar.Bounds;
        const Integer across = bar.Vertical ? (r.Left + r.Right) / 2 : (r.Top + r.Bottom) / 2;
        const Integer from = bar.Vertical ? r.Top : r.Left;
        const Integer length = (bar.Vertical ? r.Bottom : r.Right) - from - 1;
        const Integer at = from + static_cast<Integer>(fraction * length);
        return bar.Vertical ? TPoint{across, at} : TPoint{at, across};
    }

    void Wheel(Integer notches)
    {
        view->SetFocus();
        view->Perform(WM_MOUSEWHEEL, MakeWParam(0, -120 * notches), 0);
    }

    // Pixels of the form's picture in the colour (BGR, as the picture keeps it).
    Integer PixelsOf(Cardinal bgr) const
    {
        const TPixelBuffer picture = RenderForm(form.get());
        Integer count = 0;
        for (Integer y = 0; y < picture.Height(); ++y)
            for (Integer x = 0; x < picture.Width(); ++x)
                count += picture.Get(x, y) == bgr ? 1 : 0;
        return count;
    }

    Owned<TForm> form;
    TListView* view = nullptr;
};

constexpr Cardinal kRed = 0x0000FF;
constexpr Cardinal kBlue = 0xFF0000;

} // namespace

TEST_F(ListViewScrollTest, ItemsDrawTheImageOfTheirViewStyle)
{
    view->SetSmallImages(SolidImages(form.get(), {clRed}));
    view->SetLargeImages(SolidImages(form.get(), {clBlue}, 32));
    AddItems(3);
    for (Integer i = 0; i < 3; ++i)
        view->Items()->Item(i)->SetImageIndex(0);
    view->Items()->Add()->SetCaption("no image");
    struct TCase {
        TViewStyle Style;
        Integer Red;
        Integer Blue;
    } const cases[] = {{vsReport, 3 * 16 * 16, 0},
                       {vsList, 3 * 16 * 16, 0},
                       {vsSmallIcon, 3 * 16 * 16, 0},
                       {vsIcon, 0, 3 * 32 * 32}};
    for (const TCase& c : cases) {
        view->SetViewStyle(c.Style);
        EXPECT_EQ(PixelsOf(kRed), c.Red) << c.Style;
        EXPECT_EQ(PixelsOf(kBlue), c.Blue) << c.Style;
        // The caption starts right of a small image, and an item is still found where its image is.
        const TRect cell = view->ItemRect(view->Items()->Item(0));
        EXPECT_EQ(view->GetItemAt(cell.Left + 4, cell.Top + 4), view->Items()->Item(0)) << c.Style;
    }
    // An image list that goes leaves the view without images.
    delete view->SmallImages();
    view->SetViewStyle(vsReport);
    EXPECT_EQ(view->SmallImages(), nullptr);
    EXPECT_EQ(PixelsOf(kRed), 0);
}

TEST_F(ListViewScrollTest, ItemsThatOverflowBringTheScrollBarOfTheirViewStyle)
{
    struct TCase {
        TViewStyle Style;
        bool Vertical;
    } const cases[] = {{vsReport, true}, {vsList, false}, {vsSmallIcon, true}, {vsIcon, true}};
    AddItems(2);
    for (const TCase& c : cases) {
        view->SetViewStyle(c.Style);
        EXPECT_FALSE(Shows(view->ScrollBar(true))) << c.Style;
        EXPECT_FALSE(Shows(view->ScrollBar(false))) << c.Style;
    }
    AddItems(60);
    for (const TCase& c : cases) {
        view->SetViewStyle(c.Style);
        EXPECT_TRUE(Shows(view->ScrollBar(c.Vertical))) << c.Style;
        EXPECT_FALSE(Shows(view->ScrollBar(!c.Vertical))) << c.Style;
        // No item shows under the bar.
        const TRect bar = view->ScrollBar(c.Vertical).Bounds;
        EXPECT_EQ(view->GetItemAt((bar.Left + bar.Right) / 2, (bar.Top + bar.Bottom) / 2), nullptr) << c.Style;
    }
    // Report columns wider than the list scroll across by pixels.
    view->SetViewStyle(vsReport);
    view->Columns()->Items(1)->SetWidth(400);
    const auto across = view->ScrollBar(false);
    ASSERT_TRUE(Shows(across));
    EXPECT_EQ(view->ColumnAtHeader(4, 4), 0);
    ClickControlAt(view, Along(across, 0.99)); // the right arrow
    EXPECT_GT(view->ScrollBar(false).Position, 0);
    ClickControlAt(view, Along(across, 0.9)); // the track right of the thumb: a page
    EXPECT_EQ(view->ColumnAtHeader(4, 4), 1) << "the first column scrolled out of sight";
}

TEST_F(ListViewScrollTest, WheelArrowsTrackAndThumbScrollAndTheKeyboardKeepsTheFocusInSight)
{
    view->SetViewStyle(vsReport);
    AddItems(40);
    const auto bar = view->ScrollBar(true);
    ASSERT_TRUE(Shows(bar));
    const Integer last = bar.Max;
    EXPECT_EQ(last, 40 - bar.Page);

    Wheel(1);
    EXPECT_EQ(view->TopIndex(), 3);
    Wheel(-1);
    EXPECT_EQ(view->TopIndex(), 0);

    ClickControlAt(view, Along(bar, 0.99)); // the down arrow
    EXPECT_EQ(view->TopIndex(), 1);
    ClickControlAt(view, Along(bar, 0.7)); // the track below the thumb: a page
    EXPECT_EQ(view->TopIndex(), 1 + bar.Page - 1);
    ClickControlAt(view, Along(bar, 0.0)); // the up arrow
    EXPECT_EQ(view->TopIndex(), bar.Page - 1);

    // The thumb dragged to the bar's end shows the last page; dragged back, the first.
    const TPoint thumb = Along(view->ScrollBar(true), 0.5);
    const auto drag = [&](TPoint from, TPoint to) {
        PostMouseInput(WM_MOUSEMOVE, view->ClientToScreen(from));
        PostMouseInput(WM_LBUTTONDOWN, view->ClientToScreen(from));
        PostMouseInput(WM_MOUSEMOVE, view->ClientToScreen(to), {ssLeft});
        PostMouseInput(WM_LBUTTONUP, view->ClientToScreen(to));
        Application->ProcessMessages();
    };
    // The thumb lies on the track between the two square arrows, its length the page's share of the track.
    const auto thumbCentre = [&] {
        const auto now = view->ScrollBar(true);
        const Integer arrow = now.Bounds.Right - now.Bounds.Left;
        const Integer track = now.Bounds.Bottom - now.Bounds.Top - 2 * arrow;
        const Integer length = std::max<Integer>(8, track * now.Page / (now.Max + now.Page));
        const Integer start = now.Bounds.Top + arrow + (track - length) * now.Position / std::max(1, now.Max);
        return TPoint{(now.Bounds.Left + now.Bounds.Right) / 2, start + length / 2};
    };
    drag(thumbCentre(), {thumb.X, view->ClientHeight() + 50});
    EXPECT_EQ(view->ScrollBar(true).Position, last);
    drag(thumbCentre(), {thumb.X, -50});
    EXPECT_EQ(view->ScrollBar(true).Position, 0);

    // Keys move the focus out of sight: the list follows it, and the bar with it.
    view->Items()->Item(0)->SetFocused(true);
    PressKey(VK_END);
    EXPECT_EQ(view->ScrollBar(true).Position, last);
    const TRect end = view->ItemRect(view->Items()->Item(39));
    EXPECT_LE(end.Bottom, view->ScrollBar(true).Bounds.Bottom);
    PressKey(VK_HOME);
    EXPECT_EQ(view->TopIndex(), 0);

    // The list style scrolls its columns across, the wheel too.
    view->SetViewStyle(vsList);
    Wheel(1);
    EXPECT_EQ(view->ScrollBar(false).Position, std::min(3, view->ScrollBar(false).Max));
}
