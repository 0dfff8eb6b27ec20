#include "framework/query/OleExcel.h"

#include "foundation/TarvenorINI.h"
#include "platform/com/ComObj.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/TypInfo.h"

#include <cmath>

const char* const ExcelApplicationProgID = "Excel.Application";

namespace {

constexpr Integer xlUnderlineStyleSingle = 2;
constexpr Integer xlUnderlineStyleNone = -4142;
constexpr Integer kRed = 255;
constexpr double kFloatTolerance = 1e-8;

// The format writers select A1 before they format a cell, as the application's recorded macros do.
void SelectHome(const Variant& sheet)
{
    OleCall(OleGet(sheet, "Cells", {1, 1}), "Select");
}

} // namespace

TOLEExcel::TOLEExcel(TComponent* owner) : TComponent(owner)
{
    const TTarvenorIniC settings;
    if (!settings.UICodePage.empty())
        UICodePage = settings.UICodePage;
}

TOLEExcel::~TOLEExcel()
{
    Disconnect();
}

void TOLEExcel::Connect(bool Active)
{
    if (ComponentState().Contains(csDesigning))
        return;
    if (!Active) {
        Disconnect();
        return;
    }
    // A failed creation leaves what was held untouched.
    m_app = CreateOleObject(ExcelApplicationProgID);
    m_book = Variant();
    m_sheet = Variant();
    m_connected = true;
    m_visible = false;
}

// The references go whatever Quit answers: an application the user already closed fails the call, and the
// component must not stay tied to it (nor raise out of its destructor).
void TOLEExcel::Disconnect()
{
    if (m_connected && AutoCloseExcel) {
        try {
            OleCall(m_app, "Quit");
        } catch (const EOleError&) {
        }
    }
    m_sheet = Variant();
    m_book = Variant();
    m_app = Variant();
    m_connected = false;
}

Variant TOLEExcel::Cell(Integer Row, Integer Col) const
{
    return OleGet(m_sheet, "Cells", {Row, Col});
}

// Always handed on while connected: a new application starts invisible whatever was kept before.
void TOLEExcel::SetVisible(bool Value)
{
    if (!m_connected)
        return;
    m_visible = Value;
    OlePut(m_app, "Visible", Value);
}

void TOLEExcel::NewWorkbook()
{
    if (!m_connected)
        return;
    OlePut(m_app, "SheetsInNewWorkbook", 1);
    m_book = OleCall(OleGet(m_app, "WorkBooks"), "Add");
    m_sheet = OleGet(m_book, "ActiveSheet");
}

void TOLEExcel::SetSheetName(const AnsiString& Name)
{
    if (VarIsEmpty(m_sheet))
        return;
    OlePut(m_sheet, "Name", Name);
}

void TOLEExcel::SaveAs(const AnsiString& FileName)
{
    if (VarIsEmpty(m_book))
        return;
    OleCall(m_book, "SaveAs", {FileName});
}

void TOLEExcel::SelectCell(Integer Row, Integer Col)
{
    OleCall(Cell(Row, Col), "Select");
}

void TOLEExcel::ApplyFont(const Variant& cell, const TFont& Font) const
{
    const Variant font = OleGet(cell, "Font");
    OlePut(font, "Name", Font.Name());
    const TFontStyles style = Font.Style();
    const bool bold = style.Contains(fsBold);
    const bool italic = style.Contains(fsItalic);
    if (bold || italic)
        OlePut(font, "FontStyle", bold && italic ? "Bold Italic" : bold ? "Bold" : "Italic");
    OlePut(font, "Underline", style.Contains(fsUnderline) ? xlUnderlineStyleSingle : xlUnderlineStyleNone);
    OlePut(font, "Strikethrough", style.Contains(fsStrikeOut));
    OlePut(font, "Size", Font.Size());
}

void TOLEExcel::WriteText(Integer Row, Integer Col, const AnsiString& Value, bool AsText, TFont* Font)
{
    const Variant cell = Cell(Row, Col);
    if (AsText) {
        SelectHome(m_sheet);
        OlePut(cell, "NumberFormatLocal", "@");
    }
    if (Font)
        ApplyFont(cell, *Font);
    OlePut(cell, "Value", Value);
}

void TOLEExcel::WriteInteger(Integer Row, Integer Col, Integer Value, bool WithFormat)
{
    const Variant cell = Cell(Row, Col);
    if (WithFormat) {
        SelectHome(m_sheet);
        OlePut(cell, "NumberFormatLocal", "0_ ");
    }
    OlePut(cell, "Value", Value);
}

void TOLEExcel::WriteFloat(Integer Row, Integer Col, double Value, bool WithFormat, TFont* Font)
{
    const Variant cell = Cell(Row, Col);
    if (WithFormat) {
        SelectHome(m_sheet);
        OlePut(cell, "NumberFormatLocal", GetNumberFormat());
    }
    if (Font) {
        if (CompareFloat(Value, 0) < 0)
            OlePut(OleGet(cell, "Font"), "Color", kRed);
        ApplyFont(cell, *Font);
    }
    OlePut(cell, "Value", Value);
}

AnsiString TOLEExcel::GetNumberFormat() const
{
    const AnsiString dec = Decimals == 0 ? AnsiString("0") : "0." + AnsiString(Decimals, '0');
    const AnsiString number = ThousandSign.empty() ? dec : "#" + ThousandSign + "##" + dec;
    switch (NumberType) {
    case tp_Number1:
    case tp_Number2:
        return number + "_);(" + number + ")";
    case tp_Number3:
        return number + ";" + number;
    case tp_Number4:
        return number + "_ ";
    case tp_Number5:
        return number + "_ ;-" + number + " ";
    }
    return number;
}

Integer TOLEExcel::CompareFloat(double A, double B)
{
    if (std::fabs(A - B) < kFloatTolerance)
        return 0;
    return A > B ? 1 : -1;
}

PUBLISHED(TOLEExcel, TComponent)
{
    property("AfterConnect", &TOLEExcel::AfterConnect);
    property("BeforeConnect", &TOLEExcel::BeforeConnect);
    property("OnOpenBook", &TOLEExcel::OnOpenBook);
    property("OnCloseBook", &TOLEExcel::OnCloseBook);
    property("AutoCloseExcel", &TOLEExcel::AutoCloseExcel).Default(true);
    property("Decimals", &TOLEExcel::Decimals).Default(0);
    property("DecimalSeparator", &TOLEExcel::DecimalSeparator);
    property("ExceptRaise", &TOLEExcel::ExceptRaise).Default(true);
    property("Visible", &TOLEExcel::Visible, &TOLEExcel::SetVisible).Default(false);
    property("DateType", &TOLEExcel::DateType).Default(tpDate_8);
    property("TimeType", &TOLEExcel::TimeType).Default(tp_Time1);
    property("DateTimeType", &TOLEExcel::DateTimeType).Default(tp_DateTime1);
    property("NumberType", &TOLEExcel::NumberType).Default(tp_Number4);
    property("ThousandSign", &TOLEExcel::ThousandSign);
    property("UICodePage", &TOLEExcel::UICodePage);
}
