// The exports' progress window: its form, the gauge range it is shown with, steps that stop at the maximum,
// a window without a gauge, closing, and how it looks.
#include "../FrameworkFixture.h"
#include "GoldenScreen.h"

#include "framework/forms/ShowStatusCF.h"
#include "platform/ui/FormSnapshot.h"
#include "platform/ui/Gauges.h"
#include "platform/ui/StdCtrls.h"

namespace {

class ShowStatus : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        status.reset(TfrmShowStatus::Create(nullptr));
    }
    void TearDown() override
    {
        status.reset();
        FrameworkTest::TearDown();
    }
    void Steps(Integer count)
    {
        for (Integer i = 0; i < count; ++i)
            status->StepIt();
    }

    Owned<TfrmShowStatus> status;
};

} // namespace

TEST_F(ShowStatus, FormResource)
{
    EXPECT_EQ(status->Caption(), "Status");
    EXPECT_EQ(status->BorderStyle(), bsSingle);
    EXPECT_EQ(status->BorderIcons(), TBorderIcons{biSystemMenu});
    EXPECT_EQ(status->Position(), poScreenCenter);
    EXPECT_EQ(status->ClientWidth(), 501);
    EXPECT_EQ(status->ClientHeight(), 65);
    EXPECT_EQ(status->Label1->Caption(), "处理进度");
    EXPECT_EQ(status->StatusBar->BackColor(), clWindow);
    EXPECT_EQ(status->StatusBar->ForeColor(), clBlue);
    EXPECT_EQ(status->StatusBar->Progress(), 0);
    EXPECT_EQ(status->FindComponent("StatusBar"), status->StatusBar);
    EXPECT_FALSE(status->Visible());
}

TEST_F(ShowStatus, ShowsTheCaptionAndRangeAndStepsStopAtTheMaximum)
{
    status->ShowStatus("查询结果转 Excel 文件进度", 0, 3);
    EXPECT_TRUE(status->Visible());
    EXPECT_EQ(status->Caption(), "查询结果转 Excel 文件进度");
    EXPECT_EQ(status->Label1->Caption(), "查询结果转 Excel 文件进度");
    EXPECT_TRUE(status->StatusBar->Visible());
    EXPECT_EQ(status->StatusBar->MinValue(), 0);
    EXPECT_EQ(status->StatusBar->MaxValue(), 3);
    EXPECT_EQ(status->StatusBar->Progress(), 0);

    Steps(2);
    EXPECT_EQ(status->StatusBar->Progress(), 2);
    Steps(5);
    EXPECT_EQ(status->StatusBar->Progress(), 3);
    EXPECT_EQ(status->StatusBar->PercentDone(), 100);

    // The exports raise the maximum once every record is fetched; steps go on up to it.
    status->StatusBar->SetMaxValue(5);
    Steps(3);
    EXPECT_EQ(status->StatusBar->Progress(), 5);

    status->CloseStatus();
    EXPECT_FALSE(status->Visible());
}

TEST_F(ShowStatus, ARangeAboveTheOldOneStartsAtItsMinimum)
{
    status->ShowStatus("a", 0, 10);
    Steps(4);
    status->ShowStatus("b", 200, 300);
    EXPECT_EQ(status->StatusBar->MinValue(), 200);
    EXPECT_EQ(status->StatusBar->MaxValue(), 300);
    EXPECT_EQ(status->StatusBar->Progress(), 200);
    status->StepIt();
    EXPECT_EQ(status->StatusBar->Progress(), 201);
}

TEST_F(ShowStatus, AnEmptyRangeShowsTheWindowWithoutAGauge)
{
    status->ShowStatus("Exporting", 0, 0);
    EXPECT_TRUE(status->Visible());
    EXPECT_FALSE(status->StatusBar->Visible());
    EXPECT_EQ(status->Label1->Caption(), "Exporting");

    status->ShowStatus("Exporting", 0, 2);
    EXPECT_TRUE(status->StatusBar->Visible());
}

TEST_F(ShowStatus, ProgressWindowLooksAsItsGoldenScreen)
{
    // Laid out as the program lays it out for people: with the fonts that draw it.
    const TTextMetricsScope drawingFonts(TTextMetrics::DrawingFonts);
    status->ShowStatus("资料转Excel进度", 0, 10);
    Steps(4);
    ExpectLooksAsGoldenScreen(RenderForm(status.get()), "export-progress");
}
