#include "platform/graphics/RecordingCanvas.h"

#include <gtest/gtest.h>

namespace {

// The default form font: SimSun, character height 12, so a single-byte character is 7 pixels wide.
struct FormCanvas : ::testing::Test {
    FormCanvas()
    {
        canvas.Font()->SetName("SimSun");
        canvas.Font()->SetHeight(-12);
    }

    std::vector<TTextRun> Runs() const
    {
        std::vector<TTextRun> runs;
        for (const TDrawOp& op : canvas.OpsOf(dkText))
            runs.push_back(op.Run);
        return runs;
    }

    TRecordingCanvas canvas;
};

} // namespace

TEST_F(FormCanvas, MeasuresTheDefaultFontWithTheDocumentedMetrics)
{
    EXPECT_EQ(canvas.TextWidth("0"), 7);
    EXPECT_EQ(canvas.TextWidth("09"), 14);
    EXPECT_EQ(canvas.TextHeight("09"), 12);
    EXPECT_EQ(canvas.TextWidth("分"), 14);
    EXPECT_EQ(canvas.TextWidth("检验水准"), 56);
    EXPECT_EQ(canvas.TextExtent(""), (TSize{0, 12}));

    canvas.Font()->SetHeight(-11);
    EXPECT_EQ(canvas.TextWidth("0"), 6);
    canvas.Font()->SetSize(12);  // height -16
    EXPECT_EQ(canvas.TextWidth("0"), 9);
    EXPECT_EQ(canvas.TextHeight("0"), 16);
}

TEST_F(FormCanvas, WordBreakPutsEachWordThatDoesNotFitOnTheNextLine)
{
    TRect rect = Rect(10, 20, 60, 100);  // 50 pixels: seven characters
    const Integer height = canvas.DrawText("abc defgh ij", rect, DT_WORDBREAK | DT_NOPREFIX);
    EXPECT_EQ(height, 36);
    const std::vector<TTextRun> expected = {
        {Point(10, 20), "abc", -1},
        {Point(10, 32), "defgh", -1},
        {Point(10, 44), "ij", -1},
    };
    EXPECT_EQ(Runs(), expected);
    for (const TDrawOp& op : canvas.Ops()) {
        EXPECT_EQ(op.Options, ETO_CLIPPED);
        EXPECT_EQ(op.Rect, Rect(10, 20, 60, 100));
    }
}

TEST_F(FormCanvas, WordBreakBreaksBetweenChineseCharactersAndKeepsLongWordsWhole)
{
    TRect rect = Rect(0, 0, 50, 100);
    canvas.DrawText("检验水准维护", rect, DT_WORDBREAK);
    EXPECT_EQ(canvas.Texts(), (std::vector<AnsiString>{"检验水", "准维护"}));

    canvas.ClearOps();
    canvas.DrawText("ab abcdefghijk c", rect, DT_WORDBREAK);
    EXPECT_EQ(canvas.Texts(), (std::vector<AnsiString>{"ab", "abcdefghijk", "c"}));

    canvas.ClearOps();
    canvas.DrawText("abcdefghijk", rect, DT_WORDBREAK | DT_EDITCONTROL);
    EXPECT_EQ(canvas.Texts(), (std::vector<AnsiString>{"abcdefg", "hijk"}));
}

TEST_F(FormCanvas, EndEllipsisCutsWhatDoesNotFitBeforeThreeDots)
{
    struct Case {
        const char* text;
        Cardinal format;
        std::vector<AnsiString> lines;
    };
    const Case cases[] = {
        // 50 pixels hold seven characters: four and the dots.
        {"abcdefghij", DT_SINGLELINE | DT_END_ELLIPSIS, {"abcd..."}},
        {"abcdefg", DT_SINGLELINE | DT_END_ELLIPSIS, {"abcdefg"}},
        {"检验水准维护", DT_SINGLELINE | DT_END_ELLIPSIS, {"检验..."}},
        {"abcdefghij\r\nxy", DT_END_ELLIPSIS, {"abcd...", "xy"}},
        // With word breaking only the text's last line gets the dots; a long word elsewhere is cut.
        {"abcdefghij xy", DT_WORDBREAK | DT_END_ELLIPSIS, {"abcdefg", "xy"}},
        {"xy abcdefghij", DT_WORDBREAK | DT_END_ELLIPSIS, {"xy", "abcd..."}},
    };
    for (const Case& c : cases) {
        canvas.ClearOps();
        TRect rect = Rect(0, 0, 50, 100);
        canvas.DrawText(c.text, rect, c.format);
        EXPECT_EQ(canvas.Texts(), c.lines) << c.text;
    }
}

TEST_F(FormCanvas, AlignsLinesAndCentresSingleLinesVertically)
{
    TRect rect = Rect(0, 0, 100, 40);
    canvas.DrawText("abcd", rect, DT_RIGHT);
    canvas.DrawText("abcd", rect, DT_CENTER);
    const Integer offset = canvas.DrawText("ab", rect, DT_SINGLELINE | DT_VCENTER);
    canvas.DrawText("ab", rect, DT_SINGLELINE | DT_BOTTOM);
    const std::vector<TTextRun> runs = Runs();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].Origin, Point(72, 0));
    EXPECT_EQ(runs[1].Origin, Point(36, 0));
    EXPECT_EQ(runs[2].Origin, Point(0, 14));
    EXPECT_EQ(offset, 26);
    EXPECT_EQ(runs[3].Origin, Point(0, 28));
}

TEST_F(FormCanvas, CalcRectMeasuresWithoutDrawing)
{
    TRect rect = Rect(5, 5, 55, 5);
    const Integer height = canvas.DrawText("abc defgh ij", rect, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(height, 36);
    EXPECT_EQ(rect, Rect(5, 5, 40, 41));
    TRect single = Rect(0, 0, 0, 0);
    canvas.DrawText("测试", single, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(single, Rect(0, 0, 28, 12));
    EXPECT_TRUE(canvas.Ops().empty());
}

TEST_F(FormCanvas, ExpandsTabsAtStopsGivenInTheFormatsHighByte)
{
    TRect rect = Rect(0, 0, 200, 20);
    canvas.DrawText("ab\tc\td", rect, DT_SINGLELINE | DT_EXPANDTABS);
    canvas.DrawText("ab\tc", rect, DT_SINGLELINE | DT_EXPANDTABS | DT_TABSTOP | (4u << 8));
    const std::vector<TTextRun> runs = Runs();
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].Origin.X, 0);
    EXPECT_EQ(runs[1].Origin.X, 56);   // eight characters
    EXPECT_EQ(runs[2].Origin.X, 112);
    EXPECT_EQ(runs[3].Text, "ab");
    EXPECT_EQ(runs[4].Origin.X, 28);   // four characters
    EXPECT_EQ(runs[4].Text, "c");
}

TEST_F(FormCanvas, PrefixCharactersUnderlineUnlessSwitchedOff)
{
    TRect rect = Rect(0, 0, 200, 20);
    canvas.DrawText("&File && more", rect, DT_SINGLELINE);
    canvas.DrawText("&File", rect, DT_SINGLELINE | DT_NOPREFIX);
    canvas.DrawText("&File", rect, DT_SINGLELINE | DT_HIDEPREFIX);
    const std::vector<TTextRun> runs = Runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].Text, "File & more");
    EXPECT_EQ(runs[0].Underline, 0);
    EXPECT_EQ(runs[1].Text, "&File");
    EXPECT_EQ(runs[1].Underline, -1);
    EXPECT_EQ(runs[2].Text, "File");
    EXPECT_EQ(runs[2].Underline, -1);
}

TEST_F(FormCanvas, LineBreaksStartNewLinesAndNoClipLeavesTextUnclipped)
{
    TRect rect = Rect(0, 0, 100, 100);
    canvas.DrawText("a\r\nb\nc\n", rect, DT_NOCLIP);
    EXPECT_EQ(canvas.Texts(), (std::vector<AnsiString>{"a", "b", "c"}));
    for (const TDrawOp& op : canvas.Ops())
        EXPECT_EQ(op.Options, 0u);
}

TEST_F(FormCanvas, AFontWithAnExplicitAverageWidthMeasuresWithIt)
{
    const HDC dc = canvas.Handle();
    const HFONT narrow = CreateFont(-12, 5, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "宋体");
    const HGDIOBJ previous = SelectObject(dc, narrow);
    EXPECT_EQ(canvas.TextWidth("分"), 10);
    EXPECT_EQ(canvas.TextHeight("分"), 12);
    LOGFONT log;
    ASSERT_TRUE(GetObject(narrow, log));
    EXPECT_EQ(log.lfWidth, 5);

    SelectObject(dc, previous);
    EXPECT_EQ(canvas.TextWidth("分"), 14);
    SelectObject(dc, narrow);
    canvas.Font()->SetStyle(TFontStyles{fsBold});  // a changed font is selected again
    EXPECT_EQ(canvas.TextWidth("分"), 14);
    EXPECT_TRUE(DeleteObject(narrow));
    EXPECT_FALSE(GetObject(narrow, log));
}

TEST_F(FormCanvas, TextOutMovesThePenAndTextRectFillsWithASolidBrush)
{
    canvas.Brush()->SetColor(clYellow);
    canvas.TextOut(3, 4, "abc");
    EXPECT_EQ(canvas.PenPos(), Point(24, 4));
    canvas.TextRect(Rect(0, 0, 10, 10), 1, 1, "abc");
    canvas.Brush()->SetStyle(bsClear);
    canvas.TextRect(Rect(0, 0, 10, 10), 1, 1, "abc");
    const std::vector<TDrawOp> texts = canvas.OpsOf(dkText);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].Options, 0u);
    EXPECT_EQ(texts[1].Options, ETO_CLIPPED | ETO_OPAQUE);
    EXPECT_EQ(texts[1].State.BkColor, ColorToRGB(clYellow));
    EXPECT_EQ(texts[2].Options, ETO_CLIPPED);
    EXPECT_EQ(texts[2].State.BkMode, TRANSPARENT);
}
