// TdmYruk27: the data module of the inspection levels. One header per level (YRUMK: level MK001, remark
// MK002) with its lot-size ranges nested as detail lines (YRUML: level ML001, start ML002, end ML003,
// formula ML004, remark ML005). It adds the program's fields, the default level of a new header, the start
// and end of a new range, the checks of ranges and level codes, and shows the formula in its display form
// while storing it in its stored form.
#pragma once

#include "framework/data/DoubleCD.h"

class TDataSetField;
class TFloatField;
class TStringField;

// What the program's data module asks of its form beyond the framework: the display name of the formula's
// one parameter, the lot size N. Without such a form the name is the design's "批量".
class IYruk27DataModuleOwner {
public:
    virtual AnsiString FormulaParameterName() const = 0;

protected:
    ~IYruk27DataModuleOwner() = default;
};

class TdmYruk27 : public TdmDouble {
    DECLARE_CLASS(TdmYruk27, TdmDouble)
public:
    static constexpr const char* DefaultParameterName = "批量";

    explicit TdmYruk27(TComponent* owner);

    TStringField* cdsMainMK001 = nullptr;
    TStringField* cdsMainMK002 = nullptr;
    TDataSetField* cdsMainqryBody = nullptr;
    TFloatField* cdsBody1ML002 = nullptr;
    TFloatField* cdsBody1ML003 = nullptr;
    TStringField* cdsBody1ML004 = nullptr;
    TStringField* cdsBody1ML005 = nullptr;
    TStringField* cdsBody1ML001 = nullptr;

    void SetDefaultValues() override;

    // The parameter list of a range's formula: the one line "N", TAB, the form's name for it.
    AnsiString FormulaParameterLines() const;
    // False, after a message, when the stored formula is longer than ML004 holds: it would be cut.
    bool FormulaFits(const AnsiString& Stored) const;
    // Refuses (E/000014, silent abort) a range that another line of the level has already.
    void CheckBodyDuplicate(TField* Field);

    void cdsMainBeforePost(TDataSet* DataSet);
    void cdsBody1NewRecord(TDataSet* DataSet);
    void cdsBody1ML002Validate(TField* Sender);
    void cdsBody1ML003Validate(TField* Sender);
    void cdsBody1ML004GetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void cdsBody1ML004SetText(TField* Sender, const AnsiString& Text);

private:
    void BuildHeaderFields();
    void BuildDetailFields();
    void CheckRangeBound(TField* Field);
    TFormEditState FormState() const;
};
