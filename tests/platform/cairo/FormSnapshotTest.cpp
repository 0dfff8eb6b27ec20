// A real form, painted by its controls, compared with tests/platform/cairo/golden/form.png. After a deliberate
// change to how forms or controls draw, write the picture again with
//     YR_UPDATE_GOLDEN=1 build/bin/test_platform_cairo --gtest_filter='FormSnapshot.*'
// and look at it before keeping it. A failing comparison leaves the picture it got beside the test program
// (form.actual.png in the build folder).
#include "ImageCompare.h"

#include "platform/graphics/FontMap.h"
#include "platform/graphics/PngSnapshot.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/FormSnapshot.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/User.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

const AnsiString kGolden = AnsiString(YR_SOURCE_DIR) + "/tests/platform/cairo/golden/form.png";
const AnsiString kActual = AnsiString(YR_BINARY_DIR) + "/form.actual.png";

// Another machine's font library may hint a glyph a pixel aside or shade its edges differently: a pixel counts
// only when nothing within a pixel of it in the other picture is near its colour, and a few such pixels are
// allowed. A control's frame alone is more than the budget.
constexpr Integer kChannelTolerance = 64;
constexpr Integer kNearbyRadius = 1;
constexpr Integer kDifferingBudget = 48;

template <class T>
using Owned = std::unique_ptr<T, TObjectFree>;

// The form of the picture: a label, an edit, a button, a check box and a two-row grid, captions in Chinese.
struct TSampleForm {
    Owned<TForm> Form{TForm::Create(nullptr)};
    TLabel* Label = nullptr;
    TEdit* Edit = nullptr;
    TButton* Button = nullptr;
    TCheckBox* CheckBox = nullptr;
    TStringGrid* Grid = nullptr;

    TSampleForm()
    {
        Form->SetCaption("检验水准维护");
        Form->SetBounds(0, 0, 360, 220);
        Label = TLabel::Create(Form.get());
        Label->SetParent(Form.get());
        Label->SetBounds(12, 14, 70, 13);
        Label->SetCaption("水准代码:");
        Edit = TEdit::Create(Form.get());
        Edit->SetParent(Form.get());
        Edit->SetBounds(84, 10, 120, 21);
        Edit->SetText("Y1");
        Button = TButton::Create(Form.get());
        Button->SetParent(Form.get());
        Button->SetBounds(228, 8, 75, 25);
        Button->SetCaption("确定");
        CheckBox = TCheckBox::Create(Form.get());
        CheckBox->SetParent(Form.get());
        CheckBox->SetBounds(12, 42, 120, 17);
        CheckBox->SetCaption("化学品通用");
        CheckBox->SetChecked(true);
        Grid = TStringGrid::Create(Form.get());
        Grid->SetParent(Form.get());
        Grid->SetBounds(12, 68, 320, 60);
        Grid->SetColCount(3);
        Grid->SetRowCount(2);
        Grid->SetFixedCols(0);
        Grid->SetFixedRows(1);
        Grid->SetDefaultColWidth(100);
        Grid->SetCells(0, 0, "起始批量");
        Grid->SetCells(1, 0, "截止批量");
        Grid->SetCells(2, 0, "计算公式");
        Grid->SetCells(0, 1, "1");
        Grid->SetCells(1, 1, "300");
        Grid->SetCells(2, 1, "SQRT(N)+1");
        Grid->SetCol(0);
        Form->Show();
        // No control has the focus, so hiding one in a test moves no focus and changes only its own pixels.
        Form->SetActiveControl(nullptr);
        Application->ProcessMessages();
    }
};

class FormSnapshot : public ::testing::Test {
protected:
    void SetUp() override { SetUser(nullptr); }
    void TearDown() override
    {
        Application->ProcessMessages();
        SetUser(nullptr);
    }
};

} // namespace

TEST_F(FormSnapshot, SampleFormLooksAsTheStoredPicture)
{
    ASSERT_TRUE(TFontMap::System().Installed(kChineseFamily)) << "the font package fonts-wqy-microhei is missing";
    TSampleForm sample;
    const TPixelBuffer actual = RenderForm(sample.Form.get());
    if (std::getenv("YR_UPDATE_GOLDEN")) {
        SavePng(actual, kGolden);
        GTEST_SKIP() << "wrote " << kGolden << "; look at it before keeping it";
    }
    const TImageDifference difference =
        CompareImagesNearby(LoadPng(kGolden), actual, kChannelTolerance, kNearbyRadius);
    if (difference.Differing > kDifferingBudget || !difference.SameSize)
        SavePng(actual, kActual);
    ASSERT_TRUE(difference.SameSize);
    EXPECT_LE(difference.Differing, kDifferingBudget)
        << "largest channel difference " << difference.Largest << "; the picture drawn is " << kActual;
}

TEST_F(FormSnapshot, ComparisonNoticesAnyMissingControl)
{
    TSampleForm sample;
    const TPixelBuffer whole = RenderForm(sample.Form.get());
    EXPECT_EQ(CompareImagesNearby(whole, RenderForm(sample.Form.get()), 0, 0).Differing, 0);
    const std::pair<const char*, TControl*> controls[] = {{"label", sample.Label},
                                                          {"edit", sample.Edit},
                                                          {"button", sample.Button},
                                                          {"check box", sample.CheckBox},
                                                          {"grid", sample.Grid}};
    for (const auto& [name, control] : controls) {
        control->SetVisible(false);
        const TImageDifference difference =
            CompareImagesNearby(whole, RenderForm(sample.Form.get()), kChannelTolerance, kNearbyRadius);
        control->SetVisible(true);
        EXPECT_GT(difference.Differing, kDifferingBudget) << "without the " << name;
    }
}

TEST_F(FormSnapshot, ChildControlsArePaintedInsideTheirParentsClientArea)
{
    TSampleForm sample;
    const TPixelBuffer picture = RenderForm(sample.Form.get());
    ASSERT_EQ(picture.Width(), 360);
    ASSERT_EQ(picture.Height(), 220);
    // The edit's white face lies at its place in the client area, below the caption bar.
    const TRect insets = sample.Form->BorderInsets();
    const TRect edit = sample.Edit->BoundsRect();
    EXPECT_EQ(picture.Get(insets.Left + edit.Right - 6, insets.Top + edit.Top + 10), ColorToRGB(clWindow));
    // The caption bar has the caption colour; the client area the form's own.
    EXPECT_EQ(picture.Get(insets.Left + 200, insets.Top / 2), ColorToRGB(clActiveCaption));
    EXPECT_EQ(picture.Get(insets.Left + 340, insets.Top + 190), ColorToRGB(sample.Form->Color()));
}

TEST_F(FormSnapshot, FormIsWrittenAsAPngFile)
{
    TSampleForm sample;
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "yr_form_snapshot_test.png";
    SaveFormToPng(sample.Form.get(), file.string());
    const TPixelBuffer read = LoadPng(file.string());
    std::filesystem::remove(file);
    EXPECT_TRUE(read == RenderForm(sample.Form.get()));
}
