// The owner-drawn page control: caption colours, bold for the active tab, and the captions of visible tabs.
#include "../ControlsFixture.h"

#include "controls/ExtPage.h"

// Paints a three-tab page control onto a recording canvas and checks the recorded drawing
// operations instead of pixels. SetUp builds the pages on the base fixture's form and makes the
// first one active. Painted runs one paint and hands the canvas over, so a test has to hide tabs
// or install OnDrawTab before it calls it.
class ExtPageTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        pages = Add<TExtPageControl>(form.get(), "pcMain", 0, 0);
        pages->SetBounds(0, 0, 300, 200);
        for (const char* caption : {"基本", "明细", "其他"}) {
            auto* sheet = TTabSheet::Create(form.get());
            sheet->SetPageControl(pages);
            sheet->SetCaption(caption);
        }
        pages->SetActivePageIndex(0);
    }

    std::unique_ptr<TRecordingCanvas> Painted()
    {
        auto canvas = std::make_unique<TRecordingCanvas>(TSize{300, 200});
        pages->PaintOn(canvas.get());
        return canvas;
    }

    TExtPageControl* pages = nullptr;
};

TEST_F(ExtPageTest, HiddenTabShiftsTheCaptionsAfterIt)
{
    // The hidden "明细" leaves the output altogether, so two texts remain out of three.
    pages->Pages(1)->SetTabVisible(false);
    auto canvas = Painted();
    // Inactive tabs first, the active one last.
    EXPECT_EQ(canvas->Texts(), (std::vector<AnsiString>{"其他", "基本"}));
}

TEST_F(ExtPageTest, ActiveTabIsBoldInCaptionColours)
{
    auto canvas = Painted();
    const auto texts = canvas->OpsOf(dkText);
    ASSERT_EQ(texts.size(), 3u);
    for (const TDrawOp& op : texts) {
        const bool active = op.Text() == "基本";
        EXPECT_EQ(op.State.Font.Style.Contains(fsBold), active) << op.Text();
        EXPECT_EQ(op.State.TextColor, ColorToRGB(active ? clCaptionText : clInactiveCaptionText)) << op.Text();
    }
    const TRect activeTab = pages->TabRect(0);
    const TRect inactiveTab = pages->TabRect(1);
    bool activeFilled = false;
    bool inactiveFilled = false;
    for (const TDrawOp& op : canvas->OpsOf(dkFillRect)) {
        // The active fill is expected two pixels inside the tab on each side, so a tab of
        // 0,0,60,20 must give 2,2,58,18. An inactive tab is filled over its whole rectangle.
        TRect shrunk = activeTab;
        InflateRect(shrunk, -2, -2);
        activeFilled = activeFilled || (op.Rect == shrunk && op.Brush.Color == clActiveCaption);
        inactiveFilled =
            inactiveFilled || (op.Rect == inactiveTab && op.Brush.Color == clInactiveCaption);
    }
    EXPECT_TRUE(activeFilled);
    EXPECT_TRUE(inactiveFilled);
}

TEST_F(ExtPageTest, OnDrawTabDrawsInstead)
{
    std::vector<std::pair<Integer, bool>> drawn;
    pages->OnDrawTab = [&](TPageControl* control, Integer tab, const TRect& rect, bool active) {
        EXPECT_EQ(control, pages);
        EXPECT_EQ(rect, pages->TabRect(tab));
        drawn.emplace_back(tab, active);
    };
    auto canvas = Painted();
    EXPECT_TRUE(canvas->Texts().empty());
    // Each pair holds a tab index and its active flag in paint order: tabs 1 and 2, then the
    // active tab 0.
    EXPECT_EQ(drawn, (std::vector<std::pair<Integer, bool>>{{1, false}, {2, false}, {0, true}}));
}
