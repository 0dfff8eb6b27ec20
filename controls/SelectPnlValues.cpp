// The selection panel's range on exit: texts trimmed, then the two ends put in order by the value type.
#include "controls/SelectPnl.h"

#include "platform/rtl/DateUtils.h"

#include <algorithm>
#include <cctype>

using namespace SelectPnl;

namespace {

// Added to a Republic-of-China year to get the Gregorian one: 113 becomes 2024.
constexpr Integer kRepublicYearOffset = 1911;

bool AllDigits(const AnsiString& text)
{
    // An empty text does not count as digits. The cast is needed because isdigit is undefined for
    // negative char values.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

Integer CountOf(const AnsiString& text, const AnsiString& sign)
{
    // An empty sign would be found at every position without moving on, and the loop below would
    // never end.
    if (sign.empty())
        return 0;
    Integer count = 0;
    for (auto at = text.find(sign); at != AnsiString::npos; at = text.find(sign, at + sign.size()))
        ++count;
    return count;
}

TDateTime DateOf(Integer year, Integer month, Integer day)
{
    // An impossible date such as 30 February gives 0, the same value that stands for no date.
    TDateTime date = 0;
    return TryEncodeDate(year, month, day, date) ? date : 0;
}

// Three numbers in the order of the date type.
TDateTime DateOfParts(TDateType dateType, Integer first, Integer second, Integer third)
{
    // With dt_MMDDYYYY the numbers 3, 15, 2024 are month, day, year; with dt_YYYMMDD 113, 5, 1 is
    // 1 May 2024.
    switch (dateType) {
    case dt_MMDDYYYY: return DateOf(third, first, second);
    case dt_DDMMYYYY: return DateOf(third, second, first);
    case dt_YYMMDD:
    case dt_YYYMMDD: return DateOf(first + kRepublicYearOffset, second, third);
    default: return DateOf(first, second, third);
    }
}

// A date written without separators: eight digits in the order of the type (for Republic-of-China years
// eight digits are the stored Gregorian YYYYMMDD), six (YYMMDD) or seven (YYYMMDD) Republic-of-China digits.
TDateTime ReadDigitDate(const AnsiString& text, TDateType dateType)
{
    if (!AllDigits(text))
        return 0;
    auto part = [&](size_t from, size_t length) { return StrToInt(text.substr(from, length)); };
    const size_t length = text.size();
    if (length == 8) {
        switch (dateType) {
        case dt_MMDDYYYY: return DateOf(part(4, 4), part(0, 2), part(2, 2));
        case dt_DDMMYYYY: return DateOf(part(4, 4), part(2, 2), part(0, 2));
        default: return DateOf(part(0, 4), part(4, 2), part(6, 2));
        }
    }
    if ((dateType == dt_YYMMDD && length == 6) || (dateType == dt_YYYMMDD && length == 7)) {
        // Month and day take the last four digits and the year the rest: 1130501 splits into 113,
        // 05 and 01, which is 1 May 2024.
        const size_t yearLength = length - 4;
        return DateOf(part(0, yearLength) + kRepublicYearOffset, part(yearLength, 2), part(yearLength + 2, 2));
    }
    return 0;
}

// An integer text as its sign and its digits without leading zeros; 0 for anything else.
struct TBigInteger {
    // Stays false for zero, so that -0 and 0 compare as equal.
    bool Negative = false;
    // Empty for zero; without leading zeros a longer text is a larger number.
    AnsiString Digits;
};

TBigInteger ReadInteger(const AnsiString& text)
{
    AnsiString digits = Trim(text);
    bool negative = false;
    // Only one sign is taken off; a second one, or a blank after it, fails the digit test and the
    // whole text reads as zero.
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.erase(0, 1);
    }
    if (!AllDigits(digits))
        return {};
    // For a text of zeros alone the search gives npos, which min cuts to the length, so 000
    // becomes empty and 007 becomes 7.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    return {negative && !digits.empty(), digits};
}

Integer CompareMagnitude(const AnsiString& a, const AnsiString& b)
{
    // More digits mean a larger number, so 99 is below 100 although it sorts after it as text.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return CompareStr(a, b) < 0 ? -1 : CompareStr(a, b) > 0 ? 1 : 0;
}

double FloatOf(const AnsiString& text)
{
    double value = 0;
    return TryStrToFloat(Trim(text), value) ? value : 0;
}

} // namespace

// Gives 0 for a blank, unreadable or impossible date. The number of separators decides how the
// text is read: none means a run of digits, one a year and month, two a full date, and more are
// refused.
TDateTime SelectPnl::ReadPanelDate(const AnsiString& text, TDateType dateType, const AnsiString& dateSign,
                                   const AnsiString& emptyText)
{
    AnsiString date = Trim(text);
    if (date.empty() || date == Trim(emptyText))
        return 0;
    const Integer signs = CountOf(date, dateSign);
    if (signs == 0)
        return ReadDigitDate(date, dateType);
    // A year and month alone stand for the first of the month.
    if (signs == 1) {
        // The day goes where the type expects it: 05/2024 becomes 05/01/2024 for dt_MMDDYYYY and
        // 01/05/2024 for dt_DDMMYYYY, while 2024/05 becomes 2024/05/01.
        switch (dateType) {
        case dt_MMDDYYYY: date = date.substr(0, 2) + dateSign + "01" + date.substr(2, 5); break;
        case dt_DDMMYYYY: date = "01" + dateSign + date; break;
        default: date = date + dateSign + "01"; break;
        }
    } else if (signs != 2) {
        return 0;
    }
    Integer parts[3] = {};
    size_t from = 0;
    for (Integer i = 0; i < 3; ++i) {
        const size_t to = i < 2 ? date.find(dateSign, from) : AnsiString::npos;
        const AnsiString piece = Trim(date.substr(from, to == AnsiString::npos ? AnsiString::npos : to - from));
        if (!TryStrToInt(piece, parts[i]))
            return 0;
        from = to == AnsiString::npos ? date.size() : to + dateSign.size();
    }
    return DateOfParts(dateType, parts[0], parts[1], parts[2]);
}

// Works on the digits as text, so numbers too long for Integer still compare correctly. For two
// negatives the order of the magnitudes is turned round: 12 is above 5, thus -12 is below -5.
Integer SelectPnl::CompareIntegerTexts(const AnsiString& a, const AnsiString& b)
{
    const TBigInteger x = ReadInteger(a);
    const TBigInteger y = ReadInteger(b);
    if (x.Negative != y.Negative)
        return x.Negative ? -1 : 1;
    const Integer magnitude = CompareMagnitude(x.Digits, y.Digits);
    return x.Negative ? -magnitude : magnitude;
}

// Blanks around the point go and a missing whole part becomes 0: -.5 gives -0.5, and 12. gives 12.
// If the result is still no number, the text comes back as it was passed, untrimmed.
AnsiString SelectPnl::CleanFloatText(const AnsiString& text)
{
    const AnsiString trimmed = Trim(text);
    const auto point = trimmed.find('.');
    AnsiString whole = Trim(trimmed.substr(0, point));
    const AnsiString fraction = point == AnsiString::npos ? AnsiString() : Trim(trimmed.substr(point + 1));
    if (whole.empty() || whole == "-" || whole == "+")
        whole += "0";
    const AnsiString clean = fraction.empty() ? whole : whole + "." + fraction;
    double value = 0;
    return TryStrToFloat(clean, value) ? clean : text;
}

bool TSelectPanel::IsBlankOrDiscard(const AnsiString& text) const
{
    return text == m_emptyMaskText || (UseDiscard && Trim(text) == Discard);
}

bool TSelectPanel::ShouldExchange(const AnsiString& start, const AnsiString& end) const
{
    const bool discarded = UseDiscard && (Trim(start) == Discard || Trim(end) == Discard);
    switch (ValueType) {
    case vt_String:
    // A blank end sorts before other text, so without these tests a range with only a start would
    // be turned round.
    case vt_Time: return !IsBlankOrDiscard(start) && !IsBlankOrDiscard(end) && CompareStr(start, end) > 0;
    case vt_Number: return !discarded && CompareIntegerTexts(start, end) > 0;
    case vt_Float: return !discarded && FloatOf(start) > FloatOf(end);
    case vt_Date:
        if (!AutoChangeDateSite || IsBlankOrDiscard(start) || IsBlankOrDiscard(end))
            return false;
        if (DateType == dt_NoneCare)
            return CompareStr(start, end) > 0;
        return ReadPanelDate(start, DateType, DateSign, m_emptyMaskText) >
               ReadPanelDate(end, DateType, DateSign, m_emptyMaskText);
    case vt_OtherMask: return false;
    }
    return false;
}

void TSelectPanel::NormaliseRange()
{
    // A mask that keeps leading blanks keeps the blanks as typed.
    if (m_editMask.empty() || m_editMask[0] != '!') {
        StartValueEdit->SetText(Trim(StartValueEdit->Text()));
        EndValueEdit->SetText(Trim(EndValueEdit->Text()));
    }
    AnsiString start = StartValueEdit->Text();
    AnsiString end = EndValueEdit->Text();
    // With one end empty nothing is exchanged. Leaving here also keeps CleanFloatText from turning
    // the empty end into 0.
    if (start.empty() || end.empty())
        return;
    if (ValueType == vt_Float) {
        start = CleanFloatText(start);
        end = CleanFloatText(end);
        StartValueEdit->SetText(start);
        EndValueEdit->SetText(end);
    }
    if (!ShouldExchange(start, end))
        return;
    StartValueEdit->SetText(end);
    EndValueEdit->SetText(start);
}

void TSelectPanel::DoExit()
{
    // Comes first, so that whatever the inherited exit runs finds the range already in order.
    NormaliseRange();
    TCustomGroupBox::DoExit();
}
