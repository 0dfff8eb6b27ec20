// TOLEExcel: the exports' link to the spreadsheet application ("Excel.Application"), driven by late-bound
// calls only: connect, a one-sheet workbook, the sheet's name, typed cell writes with number formats and
// fonts, save and quit. Cells count from 1.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variants.h"

class TFont;

PUBLISHED_ENUM(TDateType, tpDate_1, tpDate_2, tpDate_3, tpDate_4, tpDate_5, tpDate_6, tpDate_7, tpDate_8, tpDate_9,
               tpDate_10, tpDate_11);
PUBLISHED_ENUM(TTimeType, tp_Time1, tp_Time2, tp_Time3, tp_Time4, tp_Time5, tp_Time6, tp_Time7, tp_Time8);
PUBLISHED_ENUM(TDateTimeType, tp_DateTime1, tp_DateTime2);
PUBLISHED_ENUM(TNumberType, tp_Number1, tp_Number2, tp_Number3, tp_Number4, tp_Number5);

extern const char* const ExcelApplicationProgID; // "Excel.Application"

class TOLEExcel : public TComponent {
    DECLARE_CLASS(TOLEExcel, TComponent)
public:
    explicit TOLEExcel(TComponent* owner);
    ~TOLEExcel() override;

    // True creates a new application object (it starts invisible); False quits it when AutoCloseExcel and
    // drops the application, workbook and sheet. Nothing at design time.
    void Connect(bool Active);
    bool Connected() const { return m_connected; }
    // The application, workbook and active sheet held; Unassigned when there is none.
    const Variant& ExcelApp() const { return m_app; }
    const Variant& WorkBook() const { return m_book; }
    const Variant& WorkSheet() const { return m_sheet; }
    // The cell object of the active sheet, for what the writers do not cover.
    Variant Cell(Integer Row, Integer Col) const;

    bool Visible() const { return m_visible; }
    // Only while connected: kept and handed to the application.
    void SetVisible(bool Value);

    void NewWorkbook();
    void SetSheetName(const AnsiString& Name);
    void SaveAs(const AnsiString& FileName);
    void SelectCell(Integer Row, Integer Col);
    void WriteText(Integer Row, Integer Col, const AnsiString& Value, bool AsText, TFont* Font);
    void WriteInteger(Integer Row, Integer Col, Integer Value, bool WithFormat);
    void WriteFloat(Integer Row, Integer Col, double Value, bool WithFormat, TFont* Font);
    // The number format of Decimals, ThousandSign and NumberType.
    AnsiString GetNumberFormat() const;
    // 0 when A and B differ by less than 1e-8, 1 when A > B, else -1.
    static Integer CompareFloat(double A, double B);

    TNotifyEvent AfterConnect;
    TNotifyEvent BeforeConnect;
    TNotifyEvent OnOpenBook;
    TNotifyEvent OnCloseBook;
    bool AutoCloseExcel = true;
    Word Decimals = 0;
    char DecimalSeparator = '.';
    bool ExceptRaise = true;
    TDateType DateType = tpDate_8;
    TTimeType TimeType = tp_Time1;
    TDateTimeType DateTimeType = tp_DateTime1;
    TNumberType NumberType = tp_Number4;
    AnsiString ThousandSign = ",";
    AnsiString UICodePage = "936";

private:
    void ApplyFont(const Variant& cell, const TFont& Font) const;
    void Disconnect();

    Variant m_app;
    Variant m_book;
    Variant m_sheet;
    bool m_connected = false;
    bool m_visible = false;
};
