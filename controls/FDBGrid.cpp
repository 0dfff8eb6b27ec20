/*
 * Draws a data grid with striped records, currency cells split into digit boxes, picture check
 * boxes and ruled empty rows under the records. The grid hands its cells to TCurrencyStyle, which
 * paints only the fields listed in its names and leaves other cells as they are. CalcCellColors
 * notes the last stripe colour, and the blank rows painted after the inherited Paint carry the
 * stripes on from it. A click in that blank area picks a column of an untouched new record or
 * appends a record.
 */
#include "controls/FDBGrid.h"

#include "controls/ControlImages.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/FontMetrics.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <cmath>

// ---- TFDBGridColors -------------------------------------------------------------------------------------------

void TFDBGridColors::Change(TColor& stored, TColor color)
{
    if (stored == color)
        return;
    stored = color;
    // The colours may exist without a grid; then the value is only stored.
    if (m_grid)
        m_grid->Invalidate();
}

void TFDBGridColors::Assign(const TPersistent* source)
{
    const auto* colors = dynamic_cast<const TFDBGridColors*>(source);
    if (!colors) {
        TPersistent::Assign(source);
        return;
    }
    // Copied through the setters, so a colour that differs also repaints the grid that owns this
    // object.
    SetOddRecColor(colors->OddRecColor());
    SetEvenRecColor(colors->EvenRecColor());
    SetFocusRecColor(colors->FocusRecColor());
}

PUBLISHED(TFDBGridColors, TPersistent)
{
    // A value equal to its default is left out of the saved form, so a default has to equal the
    // value a new object starts with.
    property("OddRecColor", &TFDBGridColors::OddRecColor, &TFDBGridColors::SetOddRecColor).Default(TColor(0x00ECFFFB));
    property("EvenRecColor", &TFDBGridColors::EvenRecColor, &TFDBGridColors::SetEvenRecColor)
        .Default(TColor(0x00E7F9CE));
    property("FocusRecColor", &TFDBGridColors::FocusRecColor, &TFDBGridColors::SetFocusRecColor)
        .Default(TColor(0x00F2DCB7));
}

// ---- TCurrencyStyle -------------------------------------------------------------------------------------------

namespace {

// Fills a rectangle with the canvas's brush.
void Fill(TCanvas* canvas, const TRect& rect)
{
    canvas->FillRect(rect);
}

} // namespace

TCurrencyStyle::TCurrencyStyle(TFDBGrid* grid)
    : m_grid(grid), m_currencyFont(TFont::Create()), m_negativeFont(TFont::Create()), m_names(new TStringList)
{
    // Called directly because the font handlers are not attached yet. Attaching them afterwards
    // keeps Changed from running while the object is still being built.
    Measure();
    m_currencyFont->OnChange = Method(this, &TCurrencyStyle::CurrencyFontChanged);
    m_negativeFont->OnChange = Method(this, &TCurrencyStyle::NegativeFontChanged);
}

TCurrencyStyle::~TCurrencyStyle() = default;

void TCurrencyStyle::Changed()
{
    OnChange(this);
    if (m_grid)
        m_grid->Invalidate();
}

void TCurrencyStyle::SetEnabled(bool value)
{
    Change(m_enabled, value);
}

void TCurrencyStyle::SetCurrencyFont(const TFont* font)
{
    m_currencyFont->Assign(font);
    // The currency font drops bold, italic and underline, whereas the negative font keeps its
    // style. Each change to the font goes through CurrencyFontChanged, which measures again.
    m_currencyFont->SetStyle({});
}

void TCurrencyStyle::SetNegativeFont(const TFont* font)
{
    m_negativeFont->Assign(font);
}

void TCurrencyStyle::CurrencyFontChanged(TObject*)
{
    // Measured before Changed, so an OnChange handler already reads the new widths and heights.
    Measure();
    Changed();
}

void TCurrencyStyle::NegativeFontChanged(TObject*)
{
    if (m_sign < 0)
        Changed();
}

void TCurrencyStyle::Measure()
{
    const TFontSpec english = FontSpecOf(*m_currencyFont);
    m_engWidth = SimpleTextExtent(english, "0").cx;
    m_engHeight = SimpleTextExtent(english, "09").cy;
    // The Chinese unit is measured in a font as tall as it and half again as narrow as two digits.
    TFontSpec chinese = english;
    chinese.Height = SimpleTextExtent(english, "分").cy;
    // With a digit 8 wide this asks for (8 + 4) / 2 = 6. Integer division drops the halves: 7
    // gives (7 + 3) / 2 = 5.
    chinese.Width = (m_engWidth + m_engWidth / 2) / 2;
    const TSize unit = SimpleTextExtent(chinese, "分");
    m_chnWidth = unit.cx;
    m_chnHeight = unit.cy;
}

void TCurrencyStyle::SetDecimalNumber(Integer value)
{
    // Decimals stay below the box count, which leaves at least one integer box; other values are
    // ignored silently. To go from 10 boxes and 2 decimals to 14 and 12, DigitalNumber has to be
    // set first.
    if (value < 0 || value >= m_digitalNumber)
        return;
    Change(m_decimalNumber, value);
}

// Takes 1 to 18 boxes, and only more than there are decimals: with 2 decimals, 3 to 18 pass and
// anything else leaves the old count.
void TCurrencyStyle::SetDigitalNumber(Integer value)
{
    // Zero boxes would divide by zero when the boxes share the width.
    if (value < 1 || value <= m_decimalNumber || value > 18)
        return;
    Change(m_digitalNumber, value);
}

void TCurrencyStyle::SetMaxLength(Integer value)
{
    if (value < 0 || value > 18)
        return;
    m_maxLength = value;
}

void TCurrencyStyle::SetValue(Extended value)
{
    // Sign and magnitude are kept apart, and zero counts as positive.
    const Integer sign = value < 0 ? -1 : 1;
    const Extended magnitude = std::fabs(value);
    // Only a change that starts or ends below zero is reported: 5 to 7 stays quiet, while 5 to -5
    // and -5 to -6 call Changed.
    const bool repaint = (sign < 0 || m_sign < 0) && (sign != m_sign || magnitude != m_magnitude);
    m_sign = sign;
    m_magnitude = magnitude;
    if (repaint)
        Changed();
}

void TCurrencyStyle::SetCurrencyNames(const AnsiString& value)
{
    if (value == m_currencyNames)
        return;
    m_currencyNames = value;
    // Entries are separated by ";" or line breaks.
    m_names->SetText(StringReplace(value, ";", "\r\n", {rfReplaceAll}));
    Changed();
}

// Looks the field up in the name list and gives its decimal count. With "Price=3;Qty" and a
// DecimalNumber of 2, Price gives 3 and Qty gives 2. Case is ignored, the first matching entry
// wins, and decimals is left untouched when the result is false.
bool TCurrencyStyle::FieldDecimals(const AnsiString& fieldName, Integer& decimals) const
{
    if (fieldName.empty())
        return false;
    for (Integer i = 0; i < m_names->Count(); ++i) {
        const AnsiString entry = m_names->Strings(i);
        const auto equals = entry.find('=');
        // Without "=" the find result is npos, so substr takes the whole entry as the name.
        if (!SameText(Trim(entry.substr(0, equals)), fieldName))
            continue;
        decimals = m_decimalNumber;
        if (equals != AnsiString::npos) {
            // A count that is no integer, or a negative one, takes the default.
            const Integer listed = StrToIntDef(Trim(entry.substr(equals + 1)), -1);
            if (listed >= 0)
                decimals = listed;
        }
        return true;
    }
    return false;
}

void TCurrencyStyle::Assign(const TPersistent* source)
{
    const auto* style = dynamic_cast<const TCurrencyStyle*>(source);
    if (!style) {
        TPersistent::Assign(source);
        return;
    }
    SetCurrencyFont(style->CurrencyFont());
}

void TCurrencyStyle::PaintField(TCanvas* canvas, const TRect& rect, const AnsiString& fieldName, Extended value,
                                Integer lineExtension, bool blank)
{
    Integer decimals = 0;
    // An unlisted field returns before anything is drawn, so the cell keeps what the grid painted.
    if (!m_enabled || !FieldDecimals(fieldName, decimals))
        return;
    PaintValue(canvas, rect, value, decimals, lineExtension, blank);
}

// Paints one value right-aligned, one character per box. The order matters: the font decides the
// box width, the box layout decides whether anything fits, the background goes under the separator
// lines, and symbol and digits come last. A cell too narrow for its decimals and symbol gets the
// background only, and a number too long for its boxes turns into "#" marks.
void TCurrencyStyle::PaintValue(TCanvas* canvas, const TRect& rect, Extended value, Integer decimals,
                                Integer lineExtension, bool blank)
{
    if (!m_enabled)
        return;
    const Integer left = rect.Left;
    const Integer top = rect.Top;
    const Integer width = rect.Width();
    const Integer height = rect.Height();
    const Integer gap = m_gridLineWidth;
    const bool negative = value < 0;

    auto savedFont = std::unique_ptr<TFont, TObjectFree>(TFont::Create());
    savedFont->Assign(canvas->Font());
    const TColor savedBrush = canvas->Brush()->Color();
    const TBrushStyle savedStyle = canvas->Brush()->Style();
    // Puts brush and font back on each way out, including the early returns. It must be declared
    // after savedFont: locals are destroyed in reverse order, so the saved font is still alive
    // when the destructor copies it back.
    struct Restore {
        TCanvas* canvas;
        TFont* font;
        TColor brush;
        TBrushStyle style;
        ~Restore()
        {
            canvas->Brush()->SetColor(brush);
            canvas->Brush()->SetStyle(style);
            canvas->Font()->Assign(font);
        }
    } restore{canvas, savedFont.get(), savedBrush, savedStyle};

    // Has to come before the width of "0" is taken, because boxes and digit positions are computed
    // from the font used here.
    canvas->Font()->Assign(negative && m_showNegativeFont ? m_negativeFont.get() : m_currencyFont.get());
    const Integer zeroWidth = canvas->TextWidth("0");

    // The box count of this paint; DigitalNumber keeps what the user set.
    Integer count = m_digitalNumber;
    Integer boxWidth = 0;
    if (FixColWidth) {
        // Fixed boxes take as many as fit: a cell 100 wide, a digit 7 wide and a gap of 1 give
        // boxes of 8 and a count of 100 / 9 = 11.
        boxWidth = zeroWidth + 1;
        count = width / (gap + boxWidth);
    } else {
        // Otherwise the set count shares the width: 100 wide with 10 boxes and a gap of 1 gives
        // (100 - 9) / 10 = 9 per box.
        boxWidth = (width - gap * (count - 1)) / count;
    }
    // What the division leaves over goes to the left, so the last box ends exactly at the cell's
    // right edge. For 11 boxes of 8 in a width of 100 that is 100 - 10 - 88 = 2.
    const Integer margin = count > 0 ? width - gap * (count - 1) - count * boxWidth : width;
    auto boxX = [&](Integer j) { return left + margin + j * (boxWidth + gap); };
    // Box 0 is stretched left over the margin, so filling it leaves no unpainted strip at the
    // cell's edge.
    auto box = [&](Integer j) { return Rect(j == 0 ? left : boxX(j), top, boxX(j) + boxWidth, rect.Bottom); };

    // The brush still carries the colour the grid chose for this cell; it has to be read before
    // the brush is changed below.
    if (m_useCellColor)
        m_color = canvas->Brush()->Color();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(negative && m_showNegativeColor ? m_negativeColor : m_color);
    Fill(canvas, rect);

    const Integer symbolBoxes = m_currencySymbol.empty() ? 0 : 1;
    // Too few boxes for the decimals (and the symbol), or boxes of no width: the background alone, nothing
    // outside the cell.
    if (count <= 0 || boxWidth <= 0 || count < decimals + symbolBoxes)
        return;

    {
        // The Restore guard does not cover the pen, so this block saves and resets its colour,
        // width and position itself.
        TPen* pen = canvas->Pen();
        const TColor penColor = pen->Color();
        const Integer penWidth = pen->Width();
        const TPoint penPos = canvas->PenPos();
        pen->SetWidth(gap);
        for (Integer i = 1; i < count; ++i) {
            const Integer integerBoxes = count - decimals - i;
            if (integerBoxes == 0)
                pen->SetColor(m_decimalColor);
            else if (integerBoxes % 3 == 0)
                pen->SetColor(m_kilobitColor);
            else
                pen->SetColor(m_gridLineColor);
            // The line stands in the gap before box i and starts lineExtension higher, to run
            // across the grid's own row line above the cell.
            const Integer x = boxX(i) - gap;
            canvas->MoveTo(x, top - lineExtension);
            canvas->LineTo(x, rect.Bottom);
        }
        pen->SetColor(penColor);
        pen->SetWidth(penWidth);
        canvas->MoveTo(penPos.X, penPos.Y);
    }

    // An empty cell still shows its ruling, because only the boxes are filled and not the gaps
    // between them.
    if (blank || (m_zeroEmpty && value == 0)) {
        for (Integer j = 0; j < count; ++j)
            Fill(canvas, box(j));
        return;
    }

    AnsiString format = "0";
    if (decimals > 0)
        format += "." + AnsiString(size_t(decimals), '0');
    // The text is split at "." further down, so the separator is fixed here whatever the regional
    // settings say.
    TFormatSettings settings = FormatSettings();
    settings.DecimalSeparator = '.';
    // With the sign switched off a negative value is formatted by its magnitude: -12.5 with 2
    // decimals gives "12.50" instead of "-12.50".
    AnsiString text = FormatFloat(format, negative && !m_showNegativeSign ? -value : value, settings);
    const Integer point = decimals > 0 ? 1 : 0;
    // The point takes no box, the minus sign does: "-12.50" has 6 characters and needs 5 boxes.
    Integer needed = static_cast<Integer>(text.size()) - point;
    // Too long for the boxes: with 6 boxes, 2 decimals and a symbol, 12345.67 needs 7 and becomes
    // "###.##", which needs 5 and leaves one box for the symbol. The box test above keeps these
    // lengths from going negative.
    if (count - needed < symbolBoxes) {
        text = AnsiString(size_t(count - decimals - symbolBoxes), '#') + (point ? "." : "") +
               AnsiString(size_t(decimals), '#');
        needed = static_cast<Integer>(text.size()) - point;
    }

    Integer y = 0;
    const Integer zeroHeight = canvas->TextHeight("0");
    if (m_textLayout == tlCenter)
        y = (height - zeroHeight) / 2 + 1;
    else if (m_textLayout == tlBottom)
        y = height - zeroHeight;

    // Boxes left of the first character; after the overflow step there is at least one whenever a
    // symbol has to be shown.
    const Integer empty = count - needed;
    Fill(canvas, box(0));
    if (symbolBoxes > 0) {
        const Integer symbolWidth = canvas->TextWidth(m_currencySymbol);
        canvas->Brush()->SetStyle(bsClear);
        // Aligned symbols stand in box 0, others directly before the number. "12.50" in 10 boxes
        // leaves 6 empty, so the symbol goes to box 0 or to box 5. A single empty box is box 0 in
        // either case.
        if (m_symbolAligned || empty == 1) {
            // Half the margin is added because box 0 is wider than the rest by that margin.
            canvas->TextRect(box(0), left + (boxWidth - symbolWidth) / 2 + margin / 2, top + y, m_currencySymbol);
            canvas->Brush()->SetStyle(bsSolid);
            for (Integer j = 1; j < empty; ++j)
                Fill(canvas, box(j));
        } else {
            canvas->TextRect(box(empty - 1), boxX(empty - 1) + (boxWidth - symbolWidth) / 2, top + y,
                             m_currencySymbol);
            canvas->Brush()->SetStyle(bsSolid);
            // Stops before box empty - 1, which holds the symbol just drawn.
            for (Integer j = 1; j <= empty - 2; ++j)
                Fill(canvas, box(j));
        }
    } else {
        for (Integer j = 1; j < empty; ++j)
            Fill(canvas, box(j));
    }

    // One character per box; the last decimal always sits in the last box. The point is the decimal line.
    const Integer offset = (boxWidth - zeroWidth) / 2;
    const auto pointAt = point ? text.find('.') : text.size();
    const AnsiString whole = text.substr(0, pointAt);
    const AnsiString fraction = point ? text.substr(pointAt + 1) : AnsiString();
    // The box is cleared with the solid brush, then the character is written with a clear one and
    // clipped to its box.
    auto drawChar = [&](Integer j, char ch) {
        const TRect cell = box(j);
        canvas->Rectangle(cell);
        canvas->Brush()->SetStyle(bsClear);
        canvas->TextRect(cell, boxX(j) + offset, top + y, AnsiString(1, ch));
        canvas->Brush()->SetStyle(bsSolid);
    };
    // Whole part and fraction are placed separately, which skips the point: "12.50" in 10 boxes
    // puts 1 and 2 in boxes 6 and 7, 5 and 0 in boxes 8 and 9.
    for (size_t k = 0; k < whole.size(); ++k)
        drawChar(empty + static_cast<Integer>(k), whole[k]);
    for (size_t k = 0; k < fraction.size(); ++k)
        drawChar(count - decimals + static_cast<Integer>(k), fraction[k]);
}

PUBLISHED(TCurrencyStyle, TPersistent)
{
    property("_Enabled", &TCurrencyStyle::Enabled, &TCurrencyStyle::SetEnabled).NoDefault();
    property("FixColWidth", &TCurrencyStyle::FixColWidth).Default(true);
    property("CurrencyFont", &TCurrencyStyle::CurrencyFont, &TCurrencyStyle::SetCurrencyFont);
    property("CHNWidth", &TCurrencyStyle::CHNWidth);
    property("ENGWidth", &TCurrencyStyle::ENGWidth);
    property("CHNHeight", &TCurrencyStyle::CHNHeight);
    property("ENGHeight", &TCurrencyStyle::ENGHeight);
    property("OnChange", &TCurrencyStyle::OnChange);
    property("CurrencySymbol", &TCurrencyStyle::CurrencySymbol, &TCurrencyStyle::SetCurrencySymbol);
    property("CurrencySymbolAligned", &TCurrencyStyle::CurrencySymbolAligned, &TCurrencyStyle::SetCurrencySymbolAligned)
        .Default(false);
    property("DecimalNumber", &TCurrencyStyle::DecimalNumber, &TCurrencyStyle::SetDecimalNumber).Default(2);
    property("DecimalSeparatorColor", &TCurrencyStyle::DecimalSeparatorColor,
             &TCurrencyStyle::SetDecimalSeparatorColor)
        .Default(TColor(0x000000FF));
    property("DigitalNumber", &TCurrencyStyle::DigitalNumber, &TCurrencyStyle::SetDigitalNumber).Default(10);
    property("GridLineColor", &TCurrencyStyle::GridLineColor, &TCurrencyStyle::SetGridLineColor)
        .Default(TColor(0x00C0C0C0));
    property("GridLineWidth", &TCurrencyStyle::GridLineWidth, &TCurrencyStyle::SetGridLineWidth).Default(1);
    property("KilobitSeparatorColor", &TCurrencyStyle::KilobitSeparatorColor,
             &TCurrencyStyle::SetKilobitSeparatorColor)
        .Default(TColor(0x00008000));
    property("MaxLength", &TCurrencyStyle::MaxLength, &TCurrencyStyle::SetMaxLength).Default(18);
    property("NegativeColor", &TCurrencyStyle::NegativeColor, &TCurrencyStyle::SetNegativeColor)
        .Default(TColor(0x000000FF));
    property("NegativeFont", &TCurrencyStyle::NegativeFont, &TCurrencyStyle::SetNegativeFont);
    property("ShowNegativeColor", &TCurrencyStyle::ShowNegativeColor, &TCurrencyStyle::SetShowNegativeColor)
        .Default(false);
    property("ShowNegativeFont", &TCurrencyStyle::ShowNegativeFont, &TCurrencyStyle::SetShowNegativeFont)
        .Default(false);
    property("ShowNegativeSign", &TCurrencyStyle::ShowNegativeSign, &TCurrencyStyle::SetShowNegativeSign)
        .Default(true);
    property("TextLayout", &TCurrencyStyle::TextLayout, &TCurrencyStyle::SetTextLayout).Default(tlCenter);
    property("Value", &TCurrencyStyle::Value, &TCurrencyStyle::SetValue);
    property("Color", &TCurrencyStyle::Color, &TCurrencyStyle::SetColor).Default(TColor(0x00FFFFFF));
    property("ColorUseGridCellColor", &TCurrencyStyle::ColorUseGridCellColor,
             &TCurrencyStyle::SetColorUseGridCellColor)
        .Default(true);
    // A new style starts with False, and so does one read back: the resource default matches the start.
    property("ZeroEmpty", &TCurrencyStyle::ZeroEmpty, &TCurrencyStyle::SetZeroEmpty).Default(false);
    property("CurrencyNames", &TCurrencyStyle::CurrencyNames, &TCurrencyStyle::SetCurrencyNames);
}

// ---- TFDBGrid -------------------------------------------------------------------------------------------------

TFDBGrid::TFDBGrid(TComponent* owner)
    : TwwDBGrid(owner), m_checked(TBitmap::Create()), m_unchecked(TBitmap::Create()),
      m_colors(TFDBGridColors::Create(this)), m_currency(TCurrencyStyle::Create(this)), m_selected(new TStringList)
{
    LoadControlBitmap(m_checked.get(), "CHECKED");
    LoadControlBitmap(m_unchecked.get(), "UNCHECKED");
}

TFDBGrid::~TFDBGrid() = default;

void TFDBGrid::SetGrawGridInBlank(bool value)
{
    if (value == m_grawGridInBlank)
        return;
    m_grawGridInBlank = value;
    Invalidate();
}

void TFDBGrid::SetSelected(const TStrings* lines)
{
    m_selected->Assign(lines);
}

void TFDBGrid::CalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font, TBrush* brush)
{
    TDataSet* dataSet = DataLink()->DataSet();
    // Without a data set there is no record number to stripe by, so the inherited colours apply.
    if (!dataSet) {
        TwwDBGrid::CalcCellColors(field, state, highlight, font, brush);
        return;
    }
    // Title and indicator cells keep their own colours and never reach the form's handler.
    if (state == TGridDrawState{gdFixed})
        return;
    // Stripes follow the record number, not the screen row, so a record keeps its colour while the
    // grid scrolls.
    brush->SetColor(dataSet->RecNo() % 2 == 0 ? m_colors->EvenRecColor() : m_colors->OddRecColor());
    // Noted before the focus colour can replace it; the blank rows need the stripe colour even if
    // the focused record is the last one drawn.
    m_lastRecordColor = brush->Color();
    if (DrawingRow() == Row())
        brush->SetColor(m_colors->FocusRecColor());
    font->SetColor(Font()->Color());
    // Called last, so the form's handler sees the stripe and font colours set above and can
    // override them.
    TwwDBGrid::CalcCellColors(field, state, highlight, font, brush);
}

void TFDBGrid::DrawDataCell(const TRect& rect, TField* field, TGridDrawState state)
{
    TwwDBGrid::DrawDataCell(rect, field, state);
    // A text that is no number counts as 0, so an empty field shows a zero, or empty boxes when
    // ZeroEmpty is set.
    const Extended value = StrToFloatDef(field->Text(), 0);
    m_currency->PaintField(Canvas(), rect, field->FieldName(), value, GridLineWidth(), false);
}

void TFDBGrid::DrawCheckBox(const TRect& rect, TCheckBoxState state)
{
    TCanvas* canvas = Canvas();
    // Any state other than checked, the grayed one included, uses the unchecked picture.
    const TBitmap* bitmap = state == cbChecked ? m_checked.get() : m_unchecked.get();
    // One size serves for both, since the two pictures have equal dimensions.
    const Integer width = m_checked->Width();
    const Integer height = m_checked->Height();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(rect);
    // Centred and then moved 2 right and 1 down: a cell 40 by 20 puts the 19 by 14 picture at 12,
    // 4.
    const Integer x = rect.Left + (rect.Width() - width) / 2 + 2;
    const Integer y = rect.Top + (rect.Height() - height) / 2 + 1;
    canvas->BrushCopy(Bounds(x, y, bitmap->Width(), bitmap->Height()), bitmap,
                      Rect(0, 0, bitmap->Width(), bitmap->Height()), bitmap->TransparentColor());
}

void TFDBGrid::Paint()
{
    // The inherited painting goes first, because drawing the records sets the colour from which
    // the blank rows continue.
    TwwDBGrid::Paint();
    if (m_grawGridInBlank)
        PaintBlankArea();
}

Integer TFDBGrid::BlankTop() const
{
    return RowsHeight() - GridLineWidth();
}

Integer TFDBGrid::BlankBottom() const
{
    // No footer band: the rows reach down to the client area's edge, less one grid line.
    return ClientHeight() - GridLineWidth();
}

void TFDBGrid::PaintBlankArea()
{
    TCanvas* canvas = Canvas();
    // PaintBlankRow and PaintBlankEdges change brush and pen freely; both are put back after the
    // last row.
    const TColor brushColor = canvas->Brush()->Color();
    const TBrushStyle brushStyle = canvas->Brush()->Style();
    const TColor penColor = canvas->Pen()->Color();
    const Integer penWidth = canvas->Pen()->Width();
    const Integer top = BlankTop();
    const Integer bottom = BlankBottom();
    const Integer lines = RowLineWidth();
    const Integer height = DefaultRowHeight();
    // Rows go on until the bottom is reached, whatever the height of the first record row.
    for (Integer k = 0;; ++k) {
        // A line width is added before each row, the first included, which makes up for the one
        // BlankTop takes off. With RowsHeight 100, lines of 1 and rows of 20, the blank rows start
        // at 100, 121 and 142.
        const Integer rowTop = top + k * height + (lines > 0 ? (k + 1) * lines : 0);
        // A row height of zero or less would never reach the bottom, so it ends the loop too.
        if (rowTop >= bottom || height <= 0)
            break;
        // The last row is cut at the bottom: one starting at 142 with the bottom at 150 is painted
        // 8 high and counts as incomplete.
        const bool complete = rowTop + height <= bottom;
        PaintBlankRow(rowTop, complete ? height : bottom - rowTop, complete);
    }
    canvas->Brush()->SetColor(brushColor);
    canvas->Brush()->SetStyle(brushStyle);
    canvas->Pen()->SetColor(penColor);
    canvas->Pen()->SetWidth(penWidth);
}

void TFDBGrid::PaintBlankRow(Integer top, Integer height, bool complete)
{
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetStyle(bsSolid);
    const Integer lines = ColLineWidth();
    const Integer line = GridLineWidth();
    Integer x = 0;
    // Reads x at the time of the call, so x may move on only after all drawing for a column is
    // done.
    auto cell = [&](Integer col) { return Rect(x, top, x + ColWidths(col), top + height); };
    if (IndicatorOffset() > 0) {
        canvas->Brush()->SetColor(FixedColor());
        canvas->FillRect(cell(0));
        PaintBlankEdges(cell(0), true, complete);
        x += ColWidths(0) + lines;
    }
    const bool fixedShown = FixedDataCols() <= FieldCount();
    if (fixedShown) {
        // Fixed columns come first, at the left edge; the scrolling ones follow from LeftCol at
        // the x reached here, as in the record rows.
        for (Integer col = IndicatorOffset(); col < FixedCols(); ++col) {
            canvas->Brush()->SetColor(FixedColor());
            canvas->FillRect(cell(col));
            PaintBlankEdges(cell(col), true, complete);
            if (TField* field = Fields(RawToDataColumn(col)))
                m_currency->PaintField(canvas, cell(col), field->FieldName(), 0, line, true);
            x += ColWidths(col) + lines;
        }
    }
    // Takes the stripe opposite to the row above and stores it for the next one. This happens
    // before the early return, so the alternation goes on even when there are only fixed columns.
    const TColor rowColor =
        m_lastRecordColor == m_colors->OddRecColor() ? m_colors->EvenRecColor() : m_colors->OddRecColor();
    m_lastRecordColor = rowColor;
    if (fixedShown && FixedDataCols() >= FieldCount())
        return; // every data column is fixed
    for (Integer col = LeftCol(); col < ColCount() && RawToDataColumn(col) < FieldCount(); ++col) {
        canvas->Brush()->SetColor(rowColor);
        canvas->FillRect(cell(col));
        PaintBlankEdges(cell(col), false, complete);
        // The brush still holds rowColor here, since PaintBlankEdges touches only the pen; a style
        // that uses the cell colour picks it up. The value 0 is not shown because blank is true.
        if (TField* field = Fields(RawToDataColumn(col)))
            m_currency->PaintField(canvas, cell(col), field->FieldName(), 0, line, true);
        x += ColWidths(col) + lines;
    }
}

void TFDBGrid::PaintBlankEdges(const TRect& rect, bool fixed, bool complete)
{
    TCanvas* canvas = Canvas();
    TPen* pen = canvas->Pen();
    pen->SetWidth(1);
    const TColor dark = fixed ? clBlack : clBtnShadow;
    // A row cut off at the bottom gets no horizontal edges, as its lower edge would lie outside
    // the blank area.
    if (RowLineWidth() > 0 && complete) {
        pen->SetColor(clWhite);
        canvas->MoveTo(rect.Left, rect.Top);
        canvas->LineTo(rect.Right, rect.Top);
        pen->SetColor(dark);
        // Starts one pixel early to join the column line on the left.
        canvas->MoveTo(rect.Left - 1, rect.Bottom);
        canvas->LineTo(rect.Right, rect.Bottom);
    }
    if (ColLineWidth() > 0) {
        pen->SetColor(clWhite);
        canvas->MoveTo(rect.Left, rect.Top);
        canvas->LineTo(rect.Left, rect.Bottom);
        pen->SetColor(dark);
        canvas->MoveTo(rect.Right, rect.Top - 1);
        canvas->LineTo(rect.Right, rect.Bottom);
    }
}

Integer TFDBGrid::ColumnAtX(Integer x) const
{
    for (Integer col = 0; col < ColCount(); ++col) {
        const TRect r = CellRect(col, 0);
        // Columns of no width are skipped, and the line right of a column belongs to it: a cell
        // from 50 to 120 with a line of 1 takes x from 50 to 120.
        if (r.Width() > 0 && x >= r.Left && x < r.Right + ColLineWidth())
            return col;
    }
    return -1;
}

void TFDBGrid::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    TwwDBGrid::MouseDown(button, shift, x, y);
    TDataSet* dataSet = DataLink()->DataSet();
    if (!DataLinkActive() || !dataSet)
        return;
    const Integer lines = ColLineWidth();
    Integer left = 0;
    for (Integer col = 0; col < FixedCols(); ++col)
        left += ColWidths(col) + lines;
    Integer right = 0;
    for (Integer col = 0; col < ColCount(); ++col)
        right += ColWidths(col) + lines;
    // Only a click right of the fixed columns, left of the last column's end and inside the blank
    // rows goes on.
    if (!(x > left && x < right && y > BlankTop() && y < BlankBottom()))
        return;
    const bool rowSelect = Options().Contains(dgRowSelect);
    const Integer clicked = RawToDataColumn(ColumnAtX(x));
    if (dataSet->State() == dsInsert && !dataSet->Modified() && !EditModified()) {
        if (dataSet->Eof()) {
            // The new record is still untouched: the click only picks its column.
            if (!rowSelect && clicked >= 0)
                SetSelectedIndex(clicked);
            return;
        }
        // The untouched record was inserted between others; it is dropped so that the new one can
        // be appended at the end.
        dataSet->Cancel();
    }
    if (!dataSet->CanModify() || !Options().Contains(dgEditing) || ReadOnly() ||
        !KeyOptions().Contains(dgAllowInsert))
        return;
    // Append moves to another record, so open editors are closed before it.
    HideEditor();
    HideCustomEditor();
    dataSet->Append();
    // In row-select mode there is no single cell to pick, and a negative column means the click
    // hit no data column.
    if (!rowSelect && clicked >= 0)
        SetSelectedIndex(clicked);
}

PUBLISHED(TFDBGrid, TwwDBGrid)
{
    property("GridColors", &TFDBGrid::GridColors, &TFDBGrid::SetGridColors);
    property("CHNCurrencyFields", &TFDBGrid::CHNCurrencyFields);
    property("GrawGridInBlank", &TFDBGrid::GrawGridInBlank, &TFDBGrid::SetGrawGridInBlank).Default(true);
    // Stored(false) keeps the list out of the saved form, while a form that contains it can still
    // be read.
    property("Selected", &TFDBGrid::Selected, &TFDBGrid::SetSelected).Stored(false);
}
