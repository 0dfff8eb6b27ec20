#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BitmapBackend.h"
#include "platform/graphics/RecordingCanvas.h"

#include <gtest/gtest.h>

TEST(CanvasState, BrushDecidesTheBackgroundUntilTheContextIsToldOtherwise)
{
    TRecordingCanvas canvas;
    canvas.Brush()->SetColor(clRed);
    const HDC dc = canvas.Handle();
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(GetBkColor(dc), ColorToRGB(clRed));

    // An explicit background mode holds while the brush stays as it is...
    SetBkMode(dc, TRANSPARENT);
    canvas.Font()->SetColor(clBlue);
    canvas.TextOut(0, 0, "a");
    EXPECT_EQ(canvas.Ops().back().State.BkMode, TRANSPARENT);
    EXPECT_EQ(canvas.Ops().back().State.TextColor, ColorToRGB(clBlue));

    // ...and a changed brush is selected again with its own background.
    canvas.Brush()->SetColor(clLime);
    canvas.TextOut(0, 0, "b");
    EXPECT_EQ(canvas.Ops().back().State.BkMode, OPAQUE);
    EXPECT_EQ(canvas.Ops().back().State.BkColor, ColorToRGB(clLime));

    canvas.Brush()->SetStyle(bsClear);
    canvas.FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(canvas.Ops().back().State.BkMode, TRANSPARENT);
}

TEST(CanvasState, ExplicitTextColourHoldsUntilTheFontChanges)
{
    TRecordingCanvas canvas;
    canvas.Font()->SetColor(clNavy);
    SetTextColor(canvas.Handle(), clWhite);
    canvas.TextOut(0, 0, "a");
    EXPECT_EQ(canvas.Ops().back().State.TextColor, ColorToRGB(clWhite));
    canvas.Font()->SetColor(clMaroon);
    canvas.TextOut(0, 0, "b");
    EXPECT_EQ(canvas.Ops().back().State.TextColor, ColorToRGB(clMaroon));
}

TEST(CanvasState, OperationsKeepPenBrushAndFont)
{
    TRecordingCanvas canvas;
    canvas.Pen()->SetColor(clSilver);
    canvas.Pen()->SetWidth(2);
    canvas.Brush()->SetColor(clBtnFace);
    canvas.Font()->SetName("宋体");
    canvas.MoveTo(1, 2);
    canvas.LineTo(10, 2);
    canvas.Rectangle(0, 0, 5, 5);
    canvas.Polygon({Point(0, 0), Point(4, 0), Point(2, 3)});
    const auto& ops = canvas.Ops();
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0].Kind, dkPolyline);
    EXPECT_EQ(ops[0].Points, (std::vector<TPoint>{Point(1, 2), Point(10, 2)}));
    EXPECT_EQ(ops[0].State.Pen, (TPenSpec{clSilver, 2, psSolid, pmCopy}));
    EXPECT_EQ(ops[1].Kind, dkRectangle);
    EXPECT_EQ(ops[1].State.Brush, (TBrushSpec{clBtnFace, bsSolid}));
    EXPECT_EQ(ops[2].Kind, dkPolygon);
    EXPECT_EQ(canvas.PenPos(), Point(10, 2));
}

TEST(CanvasState, FocusRectangleDrawnTwiceLeavesNothing)
{
    TRecordingCanvas canvas;
    canvas.FillRect(Rect(0, 0, 100, 20));
    canvas.DrawFocusRect(Rect(10, 2, 50, 18));
    canvas.TextOut(12, 4, "ab");  // inside the frame: the inverted dots stay as they were
    canvas.DrawFocusRect(Rect(10, 2, 50, 18));
    EXPECT_TRUE(canvas.OpsOf(dkFocusRect).empty());
    EXPECT_EQ(canvas.Ops().size(), 2u);

    // Something drawn over the frame in between: the second call draws a frame again.
    canvas.DrawFocusRect(Rect(10, 2, 50, 18));
    canvas.FillRect(Rect(0, 0, 100, 20));
    canvas.DrawFocusRect(Rect(10, 2, 50, 18));
    EXPECT_EQ(canvas.OpsOf(dkFocusRect).size(), 2u);
}

TEST(CanvasState, FocusRectangleDrawnTwiceRestoresEveryPixel)
{
    TBitmap bitmap;
    bitmap.SetSize(12, 8);
    TCanvas* canvas = bitmap.Canvas();
    for (Integer y = 0; y < 8; ++y)
        for (Integer x = 0; x < 12; ++x)
            canvas->SetPixels(x, y, static_cast<TColor>(RGB(static_cast<Byte>(x * 20), static_cast<Byte>(y * 30), 7)));
    const TPixelBuffer before = bitmap.Image();
    canvas->DrawFocusRect(Rect(1, 1, 11, 7));
    EXPECT_NE(bitmap.Image(), before);
    EXPECT_EQ(canvas->Pixels(1, 1), static_cast<TColor>(~before.Get(1, 1) & 0xFFFFFF));
    EXPECT_EQ(canvas->Pixels(2, 1), static_cast<TColor>(before.Get(2, 1)));
    EXPECT_EQ(canvas->Pixels(5, 5), static_cast<TColor>(before.Get(5, 5)));
    canvas->DrawFocusRect(Rect(1, 1, 11, 7));
    EXPECT_EQ(bitmap.Image(), before);
}

TEST(CanvasState, ClipRectanglesLimitDrawing)
{
    TBitmap bitmap;
    bitmap.SetSize(10, 10);
    TCanvas* canvas = bitmap.Canvas();
    const HDC dc = canvas->Handle();
    EXPECT_EQ(IntersectClipRect(dc, 2, 2, 8, 8), SIMPLEREGION);
    EXPECT_EQ(ExcludeClipRect(dc, 4, 4, 6, 6), COMPLEXREGION);
    EXPECT_EQ(canvas->ClipRect(), Rect(2, 2, 8, 8));
    canvas->Brush()->SetColor(clRed);
    canvas->FillRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(bitmap.Image().Get(1, 1), ColorToRGB(clWhite));
    EXPECT_EQ(bitmap.Image().Get(2, 2), ColorToRGB(clRed));
    EXPECT_EQ(bitmap.Image().Get(7, 7), ColorToRGB(clRed));
    EXPECT_EQ(bitmap.Image().Get(8, 8), ColorToRGB(clWhite));
    EXPECT_EQ(bitmap.Image().Get(5, 5), ColorToRGB(clWhite));
    // Reading a pixel outside the clip region answers CLR_INVALID, as the system does.
    EXPECT_EQ(static_cast<COLORREF>(canvas->Pixels(1, 1)), CLR_INVALID);

    SelectClipRgn(dc, nullptr);
    canvas->FillRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(canvas->Pixels(5, 5), clRed);
}

TEST(CanvasState, RecordedOperationsCarryTheClipRegion)
{
    TRecordingCanvas canvas(TSize{100, 50});
    ExcludeClipRect(canvas.Handle(), 84, 0, 100, 50);
    canvas.FillRect(Rect(0, 0, 100, 50));
    const TClipRegion& clip = canvas.Ops().back().State.Clip;
    EXPECT_EQ(clip.Rects(), (std::vector<TRect>{Rect(0, 0, 84, 50)}));
}

TEST(CanvasState, SavedContextComesBack)
{
    TRecordingCanvas canvas;
    const HDC dc = canvas.Handle();
    const Integer saved = SaveDC(dc);
    SetBkMode(dc, TRANSPARENT);
    IntersectClipRect(dc, 0, 0, 5, 5);
    SetViewportOrgEx(dc, 10, 20, nullptr);
    canvas.FillRect(Rect(0, 0, 5, 5));
    EXPECT_EQ(canvas.Ops().back().Rect, Rect(10, 20, 15, 25));
    EXPECT_TRUE(RestoreDC(dc, saved));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    TPoint origin;
    GetViewportOrgEx(dc, origin);
    EXPECT_EQ(origin, Point(0, 0));
    EXPECT_TRUE(canvas.Context().State().Clip.Unlimited());
    EXPECT_FALSE(RestoreDC(dc, saved));
}

TEST(CanvasState, ACanvasWithoutSurfaceRefusesToDrawAndStaleHandlesFail)
{
    TCanvas canvas;
    EXPECT_THROW(canvas.FillRect(Rect(0, 0, 1, 1)), EInvalidOperation);
    EXPECT_THROW(canvas.Handle(), EInvalidOperation);

    HDC stale = 0;
    {
        TRecordingCanvas recording;
        stale = recording.Handle();
        EXPECT_EQ(SetBkMode(stale, TRANSPARENT), OPAQUE);
    }
    EXPECT_EQ(SetBkMode(stale, TRANSPARENT), 0);
    TRect rect = Rect(0, 0, 10, 10);
    EXPECT_EQ(DrawText(stale, "a", -1, rect, 0), 0);
    EXPECT_FALSE(DrawFocusRect(stale, rect));
}

TEST(CanvasState, FrameControlsAndEdgesAreRecordedWhole)
{
    TRecordingCanvas canvas;
    TRect button = Rect(84, 0, 100, 21);
    EXPECT_TRUE(DrawFrameControl(canvas.Handle(), button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | DFCS_INACTIVE));
    TRect edge = Rect(0, 0, 20, 20);
    canvas.DrawEdge(edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    TRect adjusted = Rect(0, 0, 20, 20);
    canvas.DrawFrameControl(adjusted, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT);
    const auto& ops = canvas.Ops();
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0].Kind, dkFrameControl);
    EXPECT_EQ(ops[0].Rect, Rect(84, 0, 100, 21));
    EXPECT_EQ(ops[0].Type, DFC_SCROLL);
    EXPECT_EQ(ops[0].Flags, DFCS_SCROLLCOMBOBOX | DFCS_INACTIVE);
    EXPECT_EQ(ops[1].Kind, dkEdge);
    EXPECT_EQ(ops[1].Type, EDGE_SUNKEN);
    EXPECT_EQ(edge, Rect(2, 2, 18, 18));
    EXPECT_EQ(adjusted, Rect(2, 2, 18, 18));
}

TEST(CanvasState, FrameControlsDrawThreeDimensionalPixels)
{
    TBitmap bitmap;
    bitmap.SetSize(16, 21);
    TRect r = Rect(0, 0, 16, 21);
    bitmap.Canvas()->DrawFrameControl(r, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
    TCanvas* canvas = bitmap.Canvas();
    EXPECT_EQ(ColorToRGB(canvas->Pixels(0, 0)), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(ColorToRGB(canvas->Pixels(15, 20)), ColorToRGB(cl3DDkShadow));
    EXPECT_EQ(ColorToRGB(canvas->Pixels(14, 19)), ColorToRGB(clBtnShadow));
    EXPECT_EQ(ColorToRGB(canvas->Pixels(3, 3)), ColorToRGB(clBtnFace));
    // The arrow's widest row, centred.
    EXPECT_EQ(ColorToRGB(canvas->Pixels(8, 9)), ColorToRGB(clBtnText));

    TRect edge = Rect(0, 0, 16, 21);
    canvas->DrawEdge(edge, EDGE_SUNKEN, BF_RECT);
    EXPECT_EQ(ColorToRGB(canvas->Pixels(0, 0)), ColorToRGB(clBtnShadow));
    EXPECT_EQ(ColorToRGB(canvas->Pixels(1, 1)), ColorToRGB(cl3DDkShadow));
    EXPECT_EQ(ColorToRGB(canvas->Pixels(15, 20)), ColorToRGB(clBtnHighlight));
}

TEST(CanvasState, SystemColourTableHasTheClassicValues)
{
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(212, 208, 200));
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(128, 128, 128));
    EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_3DDKSHADOW), RGB(64, 64, 64));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(10, 36, 106));
    TRecordingCanvas canvas;
    FillRect(canvas.Handle(), Rect(0, 0, 4, 4), GetSysColorBrush(COLOR_BTNFACE));
    EXPECT_EQ(canvas.Ops().back().Brush.Color, clBtnFace);
}

TEST(CanvasState, ARecordingReplayedOnPixelsMatchesDrawingThemDirectly)
{
    auto paint = [](TCanvas& canvas) {
        canvas.Brush()->SetColor(clBtnFace);
        canvas.FillRect(Rect(0, 0, 40, 20));
        canvas.Pen()->SetColor(clSilver);
        canvas.Rectangle(2, 2, 30, 18);
        TRect button = Rect(24, 0, 40, 20);
        canvas.DrawFrameControl(button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
        canvas.Font()->SetColor(clNavy);
        SetBkMode(canvas.Handle(), TRANSPARENT);
        TRect text = Rect(3, 3, 24, 17);
        canvas.DrawText("ab 检", text, DT_WORDBREAK);
        canvas.DrawFocusRect(Rect(1, 1, 39, 19));
    };
    TBitmap direct;
    direct.SetSize(40, 20);
    paint(*direct.Canvas());

    TRecordingCanvas recording(TSize{40, 20});
    paint(recording);
    TPixelBuffer replayed(40, 20);
    TBitmapBackend backend(replayed);
    ReplayOps(recording.Ops(), backend);
    EXPECT_EQ(replayed, direct.Image());
}

TEST(CanvasState, ACanvasDrawsOnAnotherContextWhileItHasItsHandle)
{
    TRecordingCanvas window;
    window.Brush()->SetColor(clBtnFace);
    window.FillRect(Rect(0, 0, 50, 50));
    const HDC dc = window.Handle();
    {
        TCanvas control;
        EXPECT_FALSE(control.HandleAllocated());
        control.SetHandle(dc);
        EXPECT_TRUE(control.HandleAllocated());
        control.Brush()->SetColor(clRed);
        control.FillRect(Rect(0, 0, 5, 5));
        EXPECT_EQ(window.Ops().back().Brush.Color, clRed);
        EXPECT_EQ(control.Handle(), dc);
    }
    // The window's canvas selects its own brush again after the other canvas drew on its context.
    window.FillRect(Rect(0, 0, 5, 5));
    EXPECT_EQ(window.Ops().back().Brush.Color, clBtnFace);
    const HFONT font = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
    SelectObject(dc, SelectObject(dc, font));
    DeleteObject(font);

    TCanvas stale;
    {
        TRecordingCanvas gone;
        stale.SetHandle(gone.Handle());
        stale.FillRect(Rect(0, 0, 1, 1));
    }
    EXPECT_FALSE(stale.HandleAllocated());
    EXPECT_THROW(stale.FillRect(Rect(0, 0, 1, 1)), EInvalidOperation);
    stale.SetHandle(0);
    EXPECT_THROW(stale.Handle(), EInvalidOperation);
}
