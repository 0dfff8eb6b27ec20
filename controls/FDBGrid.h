// The list grid of every module form: the grid library's data grid with alternating record colours and the
// current record in a third colour, empty rows painted below the last record (a click there appends one),
// check-box fields drawn with the library's own pictures, and money fields painted as ledger digit boxes.
#pragma once

#include "platform/dbgrids/wwDBGrid.h"

#include <memory>

class TFDBGrid;
class TBitmap;

// The three record colours ($00BBGGRR).
class TFDBGridColors : public TPersistent {
    DECLARE_CLASS(TFDBGridColors, TPersistent)
public:
    explicit TFDBGridColors(TFDBGrid* grid = nullptr) : m_grid(grid) {}

    TColor OddRecColor() const { return m_odd; }
    void SetOddRecColor(TColor color) { Change(m_odd, color); }
    TColor EvenRecColor() const { return m_even; }
    void SetEvenRecColor(TColor color) { Change(m_even, color); }
    TColor FocusRecColor() const { return m_focus; }
    void SetFocusRecColor(TColor color) { Change(m_focus, color); }
    void Assign(const TPersistent* source) override;

private:
    void Change(TColor& stored, TColor color);

    TFDBGrid* m_grid;
    TColor m_odd = TColor(0x00ECFFFB);
    TColor m_even = TColor(0x00E7F9CE);
    TColor m_focus = TColor(0x00F2DCB7);
};

// Paints a money cell as a row of digit boxes: a red line before the decimals, green lines every three integer
// digits, silver lines elsewhere. Only the fields listed in CurrencyNames, and only while enabled.
class TCurrencyStyle : public TPersistent {
    DECLARE_CLASS(TCurrencyStyle, TPersistent)
public:
    explicit TCurrencyStyle(TFDBGrid* grid = nullptr);
    ~TCurrencyStyle() override;

    // Published as "_Enabled" (an identifier the language keeps for itself).
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value);
    bool FixColWidth = true;
    TFont* CurrencyFont() const { return m_currencyFont.get(); }
    void SetCurrencyFont(const TFont* font);
    Integer CHNWidth() const { return m_chnWidth; }
    Integer ENGWidth() const { return m_engWidth; }
    Integer CHNHeight() const { return m_chnHeight; }
    Integer ENGHeight() const { return m_engHeight; }
    const AnsiString& CurrencySymbol() const { return m_currencySymbol; }
    void SetCurrencySymbol(const AnsiString& value) { Change(m_currencySymbol, value); }
    bool CurrencySymbolAligned() const { return m_symbolAligned; }
    void SetCurrencySymbolAligned(bool value) { Change(m_symbolAligned, value); }
    Integer DecimalNumber() const { return m_decimalNumber; }
    void SetDecimalNumber(Integer value);
    TColor DecimalSeparatorColor() const { return m_decimalColor; }
    void SetDecimalSeparatorColor(TColor value) { Change(m_decimalColor, value); }
    // The box count: 1 to 18 and more than DecimalNumber; other writes are ignored.
    Integer DigitalNumber() const { return m_digitalNumber; }
    void SetDigitalNumber(Integer value);
    TColor GridLineColor() const { return m_gridLineColor; }
    void SetGridLineColor(TColor value) { Change(m_gridLineColor, value); }
    Integer GridLineWidth() const { return m_gridLineWidth; }
    void SetGridLineWidth(Integer value) { Change(m_gridLineWidth, value); }
    TColor KilobitSeparatorColor() const { return m_kilobitColor; }
    void SetKilobitSeparatorColor(TColor value) { Change(m_kilobitColor, value); }
    Integer MaxLength() const { return m_maxLength; }
    void SetMaxLength(Integer value);
    TColor NegativeColor() const { return m_negativeColor; }
    void SetNegativeColor(TColor value) { ChangeNegative(m_negativeColor, value); }
    TFont* NegativeFont() const { return m_negativeFont.get(); }
    void SetNegativeFont(const TFont* font);
    bool ShowNegativeColor() const { return m_showNegativeColor; }
    void SetShowNegativeColor(bool value) { ChangeNegative(m_showNegativeColor, value); }
    bool ShowNegativeFont() const { return m_showNegativeFont; }
    void SetShowNegativeFont(bool value) { ChangeNegative(m_showNegativeFont, value); }
    bool ShowNegativeSign() const { return m_showNegativeSign; }
    void SetShowNegativeSign(bool value) { ChangeNegative(m_showNegativeSign, value); }
    TTextVertLayout TextLayout() const { return m_textLayout; }
    void SetTextLayout(TTextVertLayout value) { Change(m_textLayout, value); }
    Extended Value() const { return m_sign * m_magnitude; }
    void SetValue(Extended value);
    TColor Color() const { return m_color; }
    void SetColor(TColor value) { m_color = value; }
    bool ColorUseGridCellColor() const { return m_useCellColor; }
    void SetColorUseGridCellColor(bool value) { Change(m_useCellColor, value); }
    bool ZeroEmpty() const { return m_zeroEmpty; }
    void SetZeroEmpty(bool value) { Change(m_zeroEmpty, value); }
    const AnsiString& CurrencyNames() const { return m_currencyNames; }
    void SetCurrencyNames(const AnsiString& value);
    // The decimals a listed field paints with; false when the field is not listed.
    bool FieldDecimals(const AnsiString& fieldName, Integer& decimals) const;

    TNotifyEvent OnChange;

    // Paints the cell of a listed field (nothing for others or while disabled).
    void PaintField(TCanvas* canvas, const TRect& rect, const AnsiString& fieldName, Extended value,
                    Integer lineExtension, bool blank);
    // Paints one cell: blank draws the empty boxes without a value.
    void PaintValue(TCanvas* canvas, const TRect& rect, Extended value, Integer decimals, Integer lineExtension,
                    bool blank);
    void Changed();
    void Assign(const TPersistent* source) override;

private:
    template <class T>
    void Change(T& stored, const T& value);
    template <class T>
    void ChangeNegative(T& stored, const T& value);
    void CurrencyFontChanged(TObject*);
    void NegativeFontChanged(TObject*);
    void Measure();

    TFDBGrid* m_grid;
    std::unique_ptr<TFont, TObjectFree> m_currencyFont;
    std::unique_ptr<TFont, TObjectFree> m_negativeFont;
    std::unique_ptr<TStringList, TObjectFree> m_names;
    bool m_enabled = false;
    Integer m_chnWidth = 0;
    Integer m_engWidth = 0;
    Integer m_chnHeight = 0;
    Integer m_engHeight = 0;
    AnsiString m_currencySymbol;
    bool m_symbolAligned = false;
    Integer m_decimalNumber = 2;
    TColor m_decimalColor = TColor(0x000000FF);
    Integer m_digitalNumber = 10;
    TColor m_gridLineColor = TColor(0x00C0C0C0);
    Integer m_gridLineWidth = 1;
    TColor m_kilobitColor = TColor(0x00008000);
    Integer m_maxLength = 18;
    TColor m_negativeColor = TColor(0x000000FF);
    bool m_showNegativeColor = false;
    bool m_showNegativeFont = false;
    bool m_showNegativeSign = true;
    TTextVertLayout m_textLayout = tlCenter;
    Extended m_magnitude = 0;
    Integer m_sign = 1;
    TColor m_color = TColor(0x00FFFFFF);
    bool m_useCellColor = true;
    bool m_zeroEmpty = false;
    AnsiString m_currencyNames = ";;";
};

template <class T>
void TCurrencyStyle::Change(T& stored, const T& value)
{
    if (stored == value)
        return;
    stored = value;
    Changed();
}

// Only a negative value shows the negative settings.
template <class T>
void TCurrencyStyle::ChangeNegative(T& stored, const T& value)
{
    if (stored == value)
        return;
    stored = value;
    if (m_sign < 0)
        Changed();
}

class TFDBGrid : public TwwDBGrid {
    DECLARE_CLASS(TFDBGrid, TwwDBGrid)
public:
    explicit TFDBGrid(TComponent* owner);
    ~TFDBGrid() override;

    TFDBGridColors* GridColors() const { return m_colors.get(); }
    void SetGridColors(const TFDBGridColors* colors) { m_colors->Assign(colors); }
    TCurrencyStyle* CHNCurrencyFields() const { return m_currency.get(); }
    bool GrawGridInBlank() const { return m_grawGridInBlank; }
    void SetGrawGridInBlank(bool value);
    // The grid library's list kept under this name; never written to a form resource.
    TStrings* Selected() const { return m_selected.get(); }
    void SetSelected(const TStrings* lines);

protected:
    void CalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font, TBrush* brush) override;
    void DrawDataCell(const TRect& rect, TField* field, TGridDrawState state) override;
    void DrawCheckBox(const TRect& rect, TCheckBoxState state) override;
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;

private:
    // Top of the blank area: the shown rows less one grid line.
    Integer BlankTop() const;
    Integer BlankBottom() const;
    void PaintBlankArea();
    void PaintBlankRow(Integer top, Integer height, bool complete);
    void PaintBlankEdges(const TRect& rect, bool fixed, bool complete);
    // The grid column whose span holds x; -1 when none.
    Integer ColumnAtX(Integer x) const;

    std::unique_ptr<TBitmap, TObjectFree> m_checked;
    std::unique_ptr<TBitmap, TObjectFree> m_unchecked;
    std::unique_ptr<TFDBGridColors, TObjectFree> m_colors;
    std::unique_ptr<TCurrencyStyle, TObjectFree> m_currency;
    std::unique_ptr<TStringList, TObjectFree> m_selected;
    bool m_grawGridInBlank = true;
    // The colour of the record row painted last, which the blank rows continue from.
    TColor m_lastRecordColor = clNone;
};
