// The gauge and the hint window.
#include "ComCtrlsFixture.h"

#include "platform/ui/Gauges.h"
#include "platform/ui/HintWnd.h"

TEST_F(ComCtrlsTest, GaugeKeepsProgressInsideItsRange)
{
    Owned<TGauge> gauge(TGauge::Create(nullptr));
    struct Case {
        Integer min, max, progress;
        Integer expectedProgress, percent;
    };
    const Case cases[] = {
        {0, 100, 40, 40, 40},   {0, 200, 50, 50, 25}, {10, 20, 15, 15, 50},
        {0, 100, 150, 100, 100}, {0, 100, -5, 0, 0},  {5, 5, 5, 5, 0},
    };
    for (const auto& c : cases) {
        gauge->SetMinValue(0);
        gauge->SetMaxValue(c.max);
        gauge->SetMinValue(c.min);
        gauge->SetProgress(c.progress);
        EXPECT_EQ(gauge->Progress(), c.expectedProgress) << c.min << ".." << c.max << " " << c.progress;
        EXPECT_EQ(gauge->PercentDone(), c.percent) << c.min << ".." << c.max << " " << c.progress;
    }
    gauge->SetMaxValue(100);
    gauge->SetMinValue(0);
    gauge->SetProgress(80);
    gauge->SetMaxValue(50); // progress follows the bound down
    EXPECT_EQ(gauge->Progress(), 50);
    gauge->SetMinValue(70); // the other bound moves up too
    EXPECT_EQ(gauge->MaxValue(), 70);
    EXPECT_EQ(gauge->Progress(), 70);
}

TEST_F(ComCtrlsTest, GaugeDrawsItsBarInTheForeColourAndThePercentage)
{
    Owned<TGauge> gauge(TGauge::Create(nullptr));
    gauge->SetBounds(0, 0, 102, 20);
    gauge->SetForeColor(clNavy);
    gauge->SetBackColor(clSilver);
    gauge->SetProgress(25);
    TRecordingCanvas canvas;
    gauge->PaintOn(&canvas);
    const auto fills = canvas.OpsOf(dkFillRect);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[1].Rect, Rect(1, 1, 26, 19));
    EXPECT_EQ(canvas.Texts(), (std::vector<AnsiString>{"25%"}));
}

TEST_F(ComCtrlsTest, HintWindowShowsTheTextItMeasured)
{
    Owned<THintWindow> hint(THintWindow::Create(nullptr));
    const TRect size = hint->CalcHintRect(300, "Save the level", nullptr);
    EXPECT_GT(size.Width(), 0);
    const TRect narrow = hint->CalcHintRect(60, "Save the level", nullptr);
    EXPECT_LT(narrow.Width(), size.Width());
    EXPECT_GT(narrow.Height(), size.Height());

    TRect place = size;
    OffsetRect(place, 200, 150);
    EXPECT_TRUE(hint->IsHintMsg(place, "Save the level"));
    hint->ActivateHint(place, "Save the level");
    EXPECT_TRUE(hint->Active());
    EXPECT_EQ(hint->BoundsRect(), place);
    EXPECT_FALSE(hint->IsHintMsg(place, "Save the level"));
    EXPECT_TRUE(hint->IsHintMsg(place, "Delete"));

    TRecordingCanvas canvas;
    hint->PaintOn(&canvas);
    EXPECT_EQ(canvas.Texts(), (std::vector<AnsiString>{"Save the level"}));
    hint->ReleaseHandle();
    EXPECT_FALSE(hint->Active());
    EXPECT_FALSE(hint->Visible());
    EXPECT_EQ(HintWindowClass, THintWindow::StaticClass());
}
