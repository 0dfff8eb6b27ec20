/*
 * Prepares datasets for saving, sends their changes, and converts between stored field values and
 * the texts a user sees or types. Saving runs in a fixed order: negative FLAG values are turned
 * positive through all detail levels, a pending edit is posted, then the change log is sent.
 * NormalizeFlags and NormalizeNested call each other to walk down the levels. The text routines
 * come in pairs, one formatting a stored value for display and one parsing the input back.
 */
#include "framework/data/KnlRadical.h"

#include "foundation/libLogs.h"
#include "foundation/libProps.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ShellAPI.h"

#include <algorithm>
#include <cmath>

namespace {

// Controls off and the ten dataset events detached for as long as it lives.
class TQuietDataSet {
public:
    explicit TQuietDataSet(TDataSet* dataSet) : m_dataSet(dataSet)
    {
        // The destructor undoes the two steps in reverse order, so the handlers are attached again
        // before the controls wake up.
        m_dataSet->DisableControls();
        DisableDataSetEvents(m_dataSet, m_saved);
    }
    ~TQuietDataSet()
    {
        RestoreDataSetEvents(m_dataSet, m_saved);
        m_dataSet->EnableControls();
    }
    TQuietDataSet(const TQuietDataSet&) = delete;
    TQuietDataSet& operator=(const TQuietDataSet&) = delete;

private:
    TDataSet* m_dataSet;
    TDataSetEvents m_saved;
};

// Writes |FLAG| into the current record when FLAG is negative; the dataset is left quiet by the caller.
void MakeFlagPositive(TDataSet* dataSet)
{
    TField* flag = dataSet->FindField("FLAG");
    // Records without a negative FLAG are not put into edit state, so they add nothing to the
    // change log. A FLAG of -6 becomes 6.
    if (!flag || flag->IsNull() || flag->AsFloat() >= 0)
        return;
    dataSet->Edit();
    SetFieldText(flag, FloatToStr(std::fabs(flag->AsFloat())), false);
    dataSet->Post();
}

void NormalizeNested(TDataSet* dataSet)
{
    // Nested datasets show the details of the record their parent stands on, so this covers the
    // current record's details.
    for (TDataSet* nested : DetailDataSets(dataSet))
        NormalizeFlags(nested, true);
}

// Masks show a "." whatever the user's settings say, so their texts are read and written with it.
const TFormatSettings& PointSettings()
{
    static const TFormatSettings settings = [] {
        TFormatSettings s;
        s.DecimalSeparator = '.';
        return s;
    }();
    return settings;
}

// The text before the first separator and the one after it, up to a further separator.
std::pair<AnsiString, AnsiString> SplitTwo(const AnsiString& text, const AnsiString& separator)
{
    // An empty separator is ruled out first because find would report it at position 0. "9:5:7"
    // split at ":" gives "9" and "5".
    const auto at = separator.empty() ? AnsiString::npos : text.find(separator);
    if (at == AnsiString::npos)
        return {text, AnsiString()};
    const AnsiString rest = text.substr(at + separator.size());
    return {text.substr(0, at), rest.substr(0, rest.find(separator))};
}

// The format pads but does not cut: 7 gives "07", 123 gives "123".
AnsiString TwoDigits(Integer value) { return Format("%.2d", {value}); }

// The routines run as the field's own text handler, so the text goes in as its value, not through OnSetText again.
void StoreText(TField* field, const AnsiString& text) { field->SetAsString(text); }

} // namespace

std::vector<TDataSet*> DetailDataSets(const TDataSet* DataSet)
{
    std::vector<TDataSet*> details;
    // A dataset field with no dataset attached is passed over, so callers get no null pointers.
    for (TField* field : DataSet->Fields()->List())
        if (auto* dataSetField = dynamic_cast<TDataSetField*>(field); dataSetField && dataSetField->NestedDataSet())
            details.push_back(dataSetField->NestedDataSet());
    return details;
}

bool NormalizeFlags(TDataSet* DataSet, bool Nested)
{
    if (!DataSet)
        return true;
    if (DataSet->DataSetField() && Nested) {
        TQuietDataSet quiet(DataSet);
        if (DataSet->IsEmpty())
            return true;
        // From the last record back, so a record moved by its own edit is never met twice.
        DataSet->Last();
        do {
            // The details are handled before Prior moves the cursor, since after the move they
            // would be those of another record.
            NormalizeNested(DataSet);
            MakeFlagPositive(DataSet);
            DataSet->Prior();
        } while (!DataSet->Bof());
        return true;
    }
    NormalizeNested(DataSet);
    TField* flag = DataSet->FindField("FLAG");
    // Tested before the guard is built, so that a record with nothing to change has neither its
    // controls nor its events touched.
    if (flag && !flag->IsNull() && flag->AsFloat() < 0) {
        TQuietDataSet quiet(DataSet);
        MakeFlagPositive(DataSet);
    }
    return true;
}

bool ApplyDataSetUpdates(TBrokers*, TCustomClientDataSet* DataSet)
{
    if (!DataSet)
        return false;
    NormalizeFlags(DataSet, true);
    // If the FLAG of the edited record was negative, NormalizeFlags has already posted it with the
    // events detached; this Post takes the edits that are still open.
    if (DataSet->State() == dsEdit || DataSet->State() == dsInsert)
        DataSet->Post();
    Integer errors = 0;
    try {
        // Zero is the number of errors tolerated, so the server stops at the first refused record.
        errors = DataSet->ApplyUpdates(0);
    } catch (const Exception& e) {
        WriteAlertLog("Class knlRadical-311", e.Message(), "D");
        throw;
    }
    return errors == 0;
}

void FillNullDefaults(TDataSet* DataSet)
{
    if (!DataSet)
        return;
    for (TField* field : DataSet->Fields()->List()) {
        // Values already present are kept, and calculated or lookup fields are left out because
        // they are not stored.
        if (field->FieldKind() != fkData || !field->IsNull())
            continue;
        const TFieldType type = field->DataType();
        const bool isText = Is<TStringField>(field);
        const bool isNumber = type == ftSmallint || type == ftInteger || type == ftFloat;
        if (!isText && !isNumber)
            continue;
        const TFieldNotifyEvent onValidate = field->OnValidate;
        // A neutral value may be one the field's check refuses, so the handler is detached for the
        // assignment and put back on both ways out.
        field->OnValidate = nullptr;
        try {
            SetFieldText(field, isText ? AnsiString() : AnsiString("0"), false);
        } catch (...) {
            field->OnValidate = onValidate;
            throw;
        }
        field->OnValidate = onValidate;
    }
}

void ShowFileProperties(const AnsiString& FileName)
{
    SHELLEXECUTEINFO info;
    // The "properties" verb belongs to the shell's context menu, which ShellExecuteEx consults
    // just with this mask.
    info.fMask = SEE_MASK_INVOKEIDLIST;
    info.hwnd = 0;
    info.lpVerb = "properties";
    info.lpFile = FileName;
    ShellExecuteEx(&info);
}

void FormatPercentText(TField* Field, AnsiString& Text)
{
    if (!Field || Field->IsNull())
        return;
    Text = Format("%3.2f%%", {Field->AsFloat() * 100}, PointSettings());
}

void ParsePercentText(TField* Field, const AnsiString& Text)
{
    if (!Field)
        return;
    // Places not filled in the mask stay blank, so the two sides of the point are trimmed apart: "
    // 12.5 %" gives "12" and "5", read together as 12.5 and stored as 0.125. Text without a
    // percent sign is taken whole.
    AnsiString number = Text.substr(0, Text.find('%'));
    const auto point = number.find('.');
    const AnsiString whole = Trim(number.substr(0, point));
    const AnsiString fraction = point == AnsiString::npos ? AnsiString() : Trim(number.substr(point + 1));
    double value = 0;
    if (!TryStrToFloat(whole + "." + fraction, value, PointSettings()))
        value = 0;
    Field->SetAsFloat(value / 100);
}

bool IsValidTimeText(TField* Field)
{
    if (!Field || !Field->DataSet())
        return true;
    const TDataSetState state = Field->DataSet()->State();
    if (state != dsEdit && state != dsInsert)
        return true;
    const AnsiString text = Field->AsString();
    if (text.empty())
        return true;
    // "2359" passes, "2400" fails on the hours and "905" on its length. Empty text passes, as does
    // any value while the record is not being edited.
    if (text.size() != 4)
        return false;
    const Integer hours = StrToInt(text.substr(0, 2));
    const Integer minutes = StrToInt(text.substr(2, 2));
    return hours >= 0 && hours <= 23 && minutes >= 0 && minutes <= 59;
}

void ParseTimeText(TField* Field, const AnsiString& Text)
{
    if (!Field)
        return;
    const auto [before, after] = SplitTwo(Text, ":");
    if (Trim(before).empty() && Trim(after).empty()) {
        Field->Clear();
        return;
    }
    // A missing half counts as zero: "9:" gives "0900" and ":30" gives "0030". The range is not
    // tested here, so "25:70" becomes "2570" and is left to IsValidTimeText.
    StoreText(Field, TwoDigits(StrToIntDef(Trim(before), 0)) + TwoDigits(StrToIntDef(Trim(after), 0)));
}

void FormatTimeText(TField* Field, AnsiString& Text)
{
    if (!Field || Field->IsNull()) {
        Text.clear();
        return;
    }
    Text = Field->AsString();
    // The position is held within the text because inserting past its end would raise; a stored
    // "9" shows as "9:".
    Text.insert(std::min<std::size_t>(2, Text.size()), ":");
}

void ParseDayText(TField* Field, const AnsiString& Text)
{
    if (!Field)
        return;
    if (Trim(Text).empty()) {
        Field->Clear();
        return;
    }
    StoreText(Field, TwoDigits(StrToInt(Trim(Text))));
}

void ParseMonthText(TField* Field, const AnsiString& Text) { ParseDayText(Field, Text); }

void ParseYearMonthText(const AnsiString& Text, Integer DateMode, const AnsiString& Separator, AnsiString& Result)
{
    Result.clear();
    if (Trim(Text).empty())
        return;
    const auto [firstPart, secondPart] = SplitTwo(Text, Separator);
    const AnsiString first = Trim(firstPart);
    const AnsiString second = Trim(secondPart);
    // This compares texts, not numbers: empty and "0" are refused, "00" passes. The range of the
    // result is left to the field's validation.
    if (!(first > "0") || !(second > "0"))
        return;
    try {
        Integer year = 0;
        Integer month = 0;
        switch (DateMode) {
        case 1:
            year = StrToInt(first);
            month = StrToInt(second);
            break;
        // Modes 2 and 3 have the month first: "7/2021" gives year 2021 and month 7, so "202107".
        case 2:
        case 3:
            year = StrToInt(second);
            month = StrToInt(first);
            break;
        // Modes 4 and 5 count years from 1911, as the calendar of the Republic of China does; the
        // display routines subtract the same 1911.
        case 4:
        case 5:
            year = StrToInt(first) + 1911;
            month = StrToInt(second);
            break;
        default:
            return;
        }
        Result = Format("%.4d", {year}) + TwoDigits(month);
    } catch (const Exception&) {
        Result.clear();
    }
}
