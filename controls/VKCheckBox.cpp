#include "controls/VKCheckBox.h"

#include "platform/rtl/TypInfo.h"

namespace {

struct TSizeRow {
    Integer UpTo;  // the last point size of the row
    Integer RightShift; // what the right edge moves by, added to -W (-49 for the smallest fonts)
    Integer TopShift;   // what the top moves by, added to T
};

// Caption of a box at the right edge: W = width - 6 x caption length, T = (height - 17) / 2 + 2.
constexpr TSizeRow LeftCaptionRows[] = {
    {8, 0, 0}, {11, 0, 0}, {12, 14, -2}, {15, 0, 0}, {17, -10, -1}, {23, 0, -2}, {29, -4, -4}, {35, -6, -6},
    {41, -8, -8}, {43, -10, -10}, {60, -12, -12}, {80, -20, -20},
};

void FillBehind(TCanvas* canvas, TColor color, const TRect& rect)
{
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(color);
    canvas->Pen()->SetColor(color);
    canvas->Rectangle(rect);
}

} // namespace

Integer CaptionGlyphWidth(Integer points)
{
    constexpr std::pair<Integer, Integer> widths[] = {{8, 17},  {15, 19}, {17, 20}, {23, 21}, {29, 23}, {35, 25},
                                                      {41, 27}, {43, 29}, {60, 31}, {80, 39}};
    if (points < 1)
        return 44;
    for (const auto& [upTo, width] : widths) {
        if (points <= upTo)
            return width;
    }
    return 44;
}

void TVKCheckBox::Dispatch(TMessage& message)
{
    TCheckBox::Dispatch(message);
    if (message.Msg == CM_ENABLEDCHANGED)
        Invalidate();
}

void TVKCheckBox::Paint()
{
    TCheckBox::Paint();
    PaintCaption();
}

void TVKCheckBox::PaintCaption()
{
    TCanvas* canvas = Canvas();
    const Integer points = Font()->Size();
    TRect r = ClientRect();
    canvas->Font()->Assign(Font());
    if (Alignment() == taRightJustify) {
        r.Left += CaptionGlyphWidth(points);
        FillBehind(canvas, Color(), Rect(r.Left - 4, r.Top - 4, r.Right + 4, r.Bottom + 4));
        if (points == 9)
            r.Top = 2;
        canvas->Brush()->SetStyle(bsClear);
        canvas->DrawText(Caption(), r, DT_LEFT | DT_TOP | DT_SINGLELINE);
        return;
    }
    const Integer w = Width() - 6 * static_cast<Integer>(Caption().size());
    const Integer t = (Height() - 17) / 2 + 2;
    // Small fonts take the top like the others; the box then keeps its caption beside it, not above.
    Integer rightShift = -25;
    Integer topShift = -25;
    if (points >= 1) {
        for (const TSizeRow& row : LeftCaptionRows) {
            if (points <= row.UpTo) {
                rightShift = row.RightShift;
                topShift = row.TopShift;
                break;
            }
        }
    }
    r.Right = points >= 1 && points <= 8 ? r.Right - 49 : r.Right - w + rightShift;
    r.Top += t + topShift;
    FillBehind(canvas, Color(), Rect(r.Left - 4, r.Top - 4, r.Right + 4, r.Bottom + 4));
    canvas->Brush()->SetStyle(bsClear);
    canvas->DrawText(Caption(), r, DT_RIGHT | DT_TOP | DT_SINGLELINE);
}

PUBLISHED(TVKCheckBox, TCheckBox)
{
}
