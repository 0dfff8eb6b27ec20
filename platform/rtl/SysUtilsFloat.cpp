// Floating-point text: FloatToDecimal, FloatToStr(F), FormatFloat and currency amounts.
//
// The class library formats from decimal digits, never from the binary value: the value is first rounded to
// the precision's significant digits (15 unless asked otherwise), then half away from zero to the decimals
// wanted. That is why 2.675 (stored as 2.67499999...) shows as "2.68" and 0.1 + 0.2 as "0.3".
#include "platform/rtl/SysUtils.h"

#include "platform/rtl/Windows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

constexpr Integer GeneralPrecision = 15;
constexpr Integer MaxPrecision = 18;
constexpr Integer NoDecimalLimit = 9999;

bool IsSpecial(const TFloatRec& rec) { return rec.Exponent == FloatRecInfinity || rec.Exponent == FloatRecNaN; }

AnsiString SpecialText(const TFloatRec& rec)
{
    if (rec.Exponent == FloatRecNaN)
        return "NAN";
    return rec.Negative ? "-INF" : "INF";
}

// Rounds the digit string half away from zero so that keep digits remain.
void RoundDigits(TFloatRec& rec, Integer keep)
{
    if (keep >= static_cast<Integer>(rec.Digits.size()))
        return;
    if (keep < 0) {
        rec.Digits.clear();
        return;
    }
    const bool up = rec.Digits[static_cast<size_t>(keep)] >= '5';
    rec.Digits.resize(static_cast<size_t>(keep));
    if (!up)
        return;
    Integer i = keep - 1;
    while (i >= 0 && rec.Digits[static_cast<size_t>(i)] == '9')
        rec.Digits[static_cast<size_t>(i--)] = '0';
    if (i < 0) {
        rec.Digits.insert(rec.Digits.begin(), '1');
        ++rec.Exponent;
    } else {
        ++rec.Digits[static_cast<size_t>(i)];
    }
}

AnsiString ExponentText(Integer exponent, Integer minDigits, bool plusSign)
{
    AnsiString out;
    if (exponent < 0)
        out += '-';
    else if (plusSign)
        out += '+';
    const AnsiString digits = std::to_string(std::abs(exponent));
    if (static_cast<Integer>(digits.size()) < minDigits)
        out.append(static_cast<size_t>(minDigits) - digits.size(), '0');
    return out + digits;
}

// Digits of the integer part, grouped by thousands when separator is not 0.
AnsiString IntegerPart(const TFloatRec& rec, char separator)
{
    if (rec.Exponent <= 0 || rec.Digits.empty())
        return "0";
    AnsiString digits = rec.Digits.substr(0, static_cast<size_t>(std::min<Integer>(rec.Exponent, rec.Digits.size())));
    digits.append(static_cast<size_t>(rec.Exponent) - digits.size(), '0');
    if (!separator)
        return digits;
    AnsiString out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

// The digit at position pos after the decimal point (1-based).
char FractionDigit(const TFloatRec& rec, Integer pos)
{
    const Integer index = rec.Exponent + pos - 1;
    if (index < 0 || index >= static_cast<Integer>(rec.Digits.size()))
        return '0';
    return rec.Digits[static_cast<size_t>(index)];
}

AnsiString FixedText(const TFloatRec& rec, Integer decimals, char thousands, const TFormatSettings& fs)
{
    AnsiString out = IntegerPart(rec, thousands);
    if (decimals > 0) {
        out += fs.DecimalSeparator;
        for (Integer i = 1; i <= decimals; ++i)
            out += FractionDigit(rec, i);
    }
    return out;
}

AnsiString GeneralText(const TFloatRec& rec, Integer precision, Integer expDigits, const TFormatSettings& fs)
{
    if (IsSpecial(rec))
        return SpecialText(rec);
    if (rec.Digits.empty())
        return "0";
    AnsiString out = rec.Negative ? "-" : "";
    const Integer n = static_cast<Integer>(rec.Digits.size());
    if (rec.Exponent > precision || rec.Exponent < -3) {
        out += rec.Digits[0];
        if (n > 1)
            out += fs.DecimalSeparator + rec.Digits.substr(1);
        return out + 'E' + ExponentText(rec.Exponent - 1, expDigits, false);
    }
    out += IntegerPart(rec, 0);
    if (n > rec.Exponent) {
        out += fs.DecimalSeparator;
        for (Integer i = 1; i <= n - rec.Exponent; ++i)
            out += FractionDigit(rec, i);
    }
    return out;
}

AnsiString ExponentFormText(const TFloatRec& rec, Integer precision, Integer expDigits, const TFormatSettings& fs)
{
    if (IsSpecial(rec))
        return SpecialText(rec);
    AnsiString digits = rec.Digits;
    digits.resize(static_cast<size_t>(precision), '0');
    AnsiString out = rec.Negative ? "-" : "";
    out += digits[0];
    if (precision > 1)
        out += fs.DecimalSeparator + digits.substr(1);
    const Integer exponent = rec.Digits.empty() ? 0 : rec.Exponent - 1;
    return out + 'E' + ExponentText(exponent, expDigits, true);
}

// The class library's sixteen negative-currency patterns; "$" stands for CurrencyString, "1" for the number.
constexpr const char* NegCurrPatterns[16] = {"($1)",  "-$1",  "$-1",  "$1-",  "(1$)",  "-1$",  "1-$",   "1$-",
                                             "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};
constexpr const char* PosCurrPatterns[4] = {"$1", "1$", "$ 1", "1 $"};

AnsiString ApplyCurrencyPattern(const char* pattern, const AnsiString& number, const TFormatSettings& fs)
{
    AnsiString out;
    for (const char* p = pattern; *p; ++p) {
        if (*p == '$')
            out += fs.CurrencyString;
        else if (*p == '1')
            out += number;
        else
            out += *p;
    }
    return out;
}

AnsiString FixedFormText(const TFloatRec& rec, TFloatFormat format, Integer precision, Integer digits,
                         const TFormatSettings& fs)
{
    if (IsSpecial(rec))
        return SpecialText(rec);
    if (rec.Exponent > precision)
        return GeneralText(rec, precision, 0, fs);
    const char thousands = format == ffFixed ? 0 : fs.ThousandSeparator;
    const AnsiString number = FixedText(rec, digits, thousands, fs);
    const bool negative = rec.Negative && !rec.Digits.empty();
    if (format != ffCurrency)
        return negative ? "-" + number : number;
    if (negative)
        return ApplyCurrencyPattern(NegCurrPatterns[fs.NegCurrFormat % 16], number, fs);
    return ApplyCurrencyPattern(PosCurrPatterns[fs.CurrencyFormat % 4], number, fs);
}

AnsiString FloatText(Extended value, TFloatFormat format, Integer precision, Integer digits, Integer decimals,
                     const TFormatSettings& fs)
{
    TFloatRec rec;
    switch (format) {
    case ffGeneral:
        FloatToDecimal(rec, value, precision, decimals);
        return GeneralText(rec, precision, std::clamp(digits, 0, 4), fs);
    case ffExponent:
        precision = std::max(precision, 2);
        FloatToDecimal(rec, value, precision, NoDecimalLimit);
        return ExponentFormText(rec, precision, std::clamp(digits, 0, 4), fs);
    case ffFixed:
    case ffNumber:
    case ffCurrency:
        digits = std::clamp(digits, 0, MaxPrecision);
        FloatToDecimal(rec, value, precision, digits);
        return FixedFormText(rec, format, precision, digits, fs);
    }
    return {};
}

// ---- FormatFloat pictures -------------------------------------------------------------------------------------

bool IsLeadByte(const AnsiString& s, size_t i)
{
    return IsDBCSLeadByteEx(0, static_cast<Byte>(s[i])) && i + 1 < s.size();
}

// Splits at ";" outside quoted text; the class library looks at three sections at most.
std::vector<AnsiString> SplitSections(const AnsiString& format)
{
    std::vector<AnsiString> sections(1);
    char quote = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (!quote && IsLeadByte(format, i)) {
            sections.back() += format.substr(i, 2);
            ++i;
            continue;
        }
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            if (sections.size() == 3)
                break;
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

struct Picture {
    Integer intPlaces = 0;     // digit placeholders before the decimal point
    Integer fracPlaces = 0;    // digit placeholders after it
    Integer firstIntZero = -1; // index of the first "0" among the integer placeholders
    Integer lastFracZero = 0;  // fraction placeholders up to and including the last "0"
    bool thousands = false;
    bool scientific = false;
};

bool IsExponentAt(const AnsiString& s, size_t i)
{
    return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

Picture ScanPicture(const AnsiString& section)
{
    Picture pic;
    bool afterPoint = false;
    for (size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (IsLeadByte(section, i)) {
            ++i;
        } else if (c == '\'' || c == '"') {
            const size_t end = section.find(c, i + 1);
            i = end == AnsiString::npos ? section.size() : end;
        } else if (c == '0' || c == '#') {
            if (afterPoint) {
                ++pic.fracPlaces;
                if (c == '0')
                    pic.lastFracZero = pic.fracPlaces;
            } else {
                if (c == '0' && pic.firstIntZero < 0)
                    pic.firstIntZero = pic.intPlaces;
                ++pic.intPlaces;
            }
        } else if (c == '.') {
            afterPoint = true;
        } else if (c == ',') {
            pic.thousands = true;
        } else if (IsExponentAt(section, i)) {
            pic.scientific = true;
            break;
        }
    }
    return pic;
}

class PictureWriter {
public:
    PictureWriter(const Picture& pic, const TFloatRec& rec, const TFormatSettings& fs) : m_pic(pic), m_fs(fs)
    {
        const Integer n = static_cast<Integer>(rec.Digits.size());
        if (pic.scientific) {
            m_exponent = n == 0 ? 0 : rec.Exponent - pic.intPlaces;
            m_int = rec.Digits.substr(0, static_cast<size_t>(std::min(pic.intPlaces, n)));
            if (n > 0)
                m_int.resize(static_cast<size_t>(pic.intPlaces), '0');
            m_frac = n > pic.intPlaces ? rec.Digits.substr(static_cast<size_t>(pic.intPlaces)) : "";
        } else {
            if (rec.Exponent > 0 && n > 0) {
                m_int = rec.Digits.substr(0, static_cast<size_t>(std::min(rec.Exponent, n)));
                m_int.resize(static_cast<size_t>(rec.Exponent), '0');
            }
            for (Integer i = 1; i <= n - rec.Exponent; ++i)
                m_frac += FractionDigit(rec, i);
        }
        // An all-zero integer part prints nothing unless a "0" placeholder asks for it.
        if (m_int.find_first_not_of('0') == AnsiString::npos)
            m_int.clear();
    }

    AnsiString Render(const AnsiString& section, bool minus)
    {
        if (minus)
            m_out += '-';
        bool afterPoint = false;
        for (size_t i = 0; i < section.size(); ++i) {
            const char c = section[i];
            if (IsLeadByte(section, i)) {
                m_out += section.substr(i++, 2);
            } else if (c == '\'' || c == '"') {
                const size_t end = section.find(c, i + 1);
                m_out += section.substr(i + 1, (end == AnsiString::npos ? section.size() : end) - i - 1);
                i = end == AnsiString::npos ? section.size() : end;
            } else if (c == '0' || c == '#') {
                if (afterPoint)
                    PutFraction();
                else
                    PutInteger();
            } else if (c == '.') {
                if (!afterPoint && m_pic.intPlaces == 0)
                    PutLeadingDigits();
                afterPoint = true;
            } else if (c == ',') {
                // Only switches thousands separators on.
            } else if (m_pic.scientific && IsExponentAt(section, i)) {
                i = PutExponent(section, i);
            } else {
                m_out += c;
            }
        }
        return m_out;
    }

private:
    void PutDigit(char digit, Integer fromRight)
    {
        m_out += digit;
        if (m_pic.thousands && fromRight > 0 && fromRight % 3 == 0)
            m_out += m_fs.ThousandSeparator;
    }

    // Integer digits beyond the placeholders all go where the first placeholder (or the point) stands.
    void PutLeadingDigits()
    {
        const Integer len = static_cast<Integer>(m_int.size());
        for (Integer j = 0; j < len - m_pic.intPlaces; ++j)
            PutDigit(m_int[static_cast<size_t>(j)], len - 1 - j);
    }

    void PutInteger()
    {
        const Integer len = static_cast<Integer>(m_int.size());
        const Integer fromRight = m_pic.intPlaces - 1 - m_intSeen;
        if (m_intSeen == 0)
            PutLeadingDigits();
        if (fromRight < len)
            PutDigit(m_int[static_cast<size_t>(len - 1 - fromRight)], fromRight);
        else if (m_pic.firstIntZero >= 0 && m_intSeen >= m_pic.firstIntZero)
            PutDigit('0', fromRight);
        ++m_intSeen;
    }

    void PutFraction()
    {
        ++m_fracSeen;
        const Integer significant = static_cast<Integer>(m_frac.size());
        if (m_fracSeen > m_pic.lastFracZero && m_fracSeen > significant)
            return;
        if (!m_pointWritten) {
            m_out += m_fs.DecimalSeparator;
            m_pointWritten = true;
        }
        m_out += m_fracSeen <= significant ? m_frac[static_cast<size_t>(m_fracSeen - 1)] : '0';
    }

    // Writes "E+0..." and returns the index of the last character it consumed.
    size_t PutExponent(const AnsiString& section, size_t i)
    {
        const bool plus = section[i + 1] == '+';
        m_out += section[i];
        size_t j = i + 2;
        Integer zeros = 0;
        while (j < section.size() && section[j] == '0' && zeros < 4) {
            ++zeros;
            ++j;
        }
        m_out += ExponentText(m_exponent, zeros, plus);
        return j - 1;
    }

    const Picture& m_pic;
    const TFormatSettings& m_fs;
    AnsiString m_int;
    AnsiString m_frac;
    Integer m_exponent = 0;
    Integer m_intSeen = 0;
    Integer m_fracSeen = 0;
    bool m_pointWritten = false;
    AnsiString m_out;
};

} // namespace

void FloatToDecimal(TFloatRec& result, Extended value, Integer precision, Integer decimals)
{
    result = TFloatRec{};
    if (std::isnan(value)) {
        result.Exponent = FloatRecNaN;
        return;
    }
    result.Negative = std::signbit(value);
    if (std::isinf(value)) {
        result.Exponent = FloatRecInfinity;
        return;
    }
    if (value == 0) {
        result.Negative = false;
        return;
    }
    precision = std::clamp(precision, 1, MaxPrecision);
    // Enough extra digits to tell an exact half from a value just below or above it.
    constexpr Integer Guard = 30;
    char buf[96];
    const auto conv =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, precision - 1 + Guard);
    const std::string_view text(buf, static_cast<size_t>(conv.ptr - buf));
    const size_t e = text.find('e');
    result.Digits += text[0];
    result.Digits.append(text.substr(2, e - 2));
    Integer exponent = 0;
    const std::string_view expText = text.substr(e + 1);
    std::from_chars(expText.data() + (expText[0] == '+' ? 1 : 0), expText.data() + expText.size(), exponent);
    result.Exponent = exponent + 1;
    RoundDigits(result, precision);
    if (decimals < NoDecimalLimit)
        RoundDigits(result, result.Exponent + decimals);
    while (!result.Digits.empty() && result.Digits.back() == '0')
        result.Digits.pop_back();
    if (result.Digits.empty()) {
        result.Exponent = 0;
        result.Negative = false;
    }
}

AnsiString FloatToStr(Extended value) { return FloatToStr(value, FormatSettings()); }

AnsiString FloatToStr(Extended value, const TFormatSettings& settings)
{
    return FloatText(value, ffGeneral, GeneralPrecision, 0, NoDecimalLimit, settings);
}

AnsiString FloatToStrF(Extended value, TFloatFormat format, Integer precision, Integer digits)
{
    return FloatToStrF(value, format, precision, digits, FormatSettings());
}

AnsiString FloatToStrF(Extended value, TFloatFormat format, Integer precision, Integer digits,
                       const TFormatSettings& settings)
{
    return FloatText(value, format, std::clamp(precision, 1, MaxPrecision), digits, NoDecimalLimit, settings);
}

AnsiString FormatFloat(const AnsiString& format, Extended value)
{
    return FormatFloat(format, value, FormatSettings());
}

AnsiString FormatFloat(const AnsiString& format, Extended value, const TFormatSettings& settings)
{
    if (std::isnan(value) || std::isinf(value))
        return FloatToStr(value, settings);
    const std::vector<AnsiString> sections = SplitSections(format);
    auto sectionFor = [&](size_t index) -> const AnsiString& {
        return index < sections.size() && !sections[index].empty() ? sections[index] : sections[0];
    };
    const size_t index = value > 0 ? 0 : value < 0 ? 1 : 2;
    const AnsiString* section = &sectionFor(index);
    bool minus = value < 0 && section == &sections[0];
    if (section->empty())
        return FloatToStr(value, settings);

    Picture pic = ScanPicture(*section);
    TFloatRec rec;
    if (pic.scientific) {
        FloatToDecimal(rec, value, std::clamp(pic.intPlaces + pic.fracPlaces, 1, MaxPrecision), NoDecimalLimit);
    } else {
        FloatToDecimal(rec, value, GeneralPrecision, pic.fracPlaces);
        if (rec.Exponent > MaxPrecision)
            return FloatToStrF(value, ffGeneral, GeneralPrecision, 0, settings);
        // A value that rounds to zero is shown as zero, by the zero section (or the first), never with a sign.
        if (rec.Digits.empty() && value != 0) {
            minus = false;
            section = &sectionFor(2);
            if (section->empty())
                return "0";
            pic = ScanPicture(*section);
            FloatToDecimal(rec, 0, GeneralPrecision, pic.fracPlaces);
        }
    }
    PictureWriter writer(pic, rec, settings);
    return writer.Render(*section, minus && !rec.Digits.empty());
}

// ---- Currency -------------------------------------------------------------------------------------------------

namespace {

constexpr Extended MaxCurrency = 922337203685477.5807L;

// A currency amount has four decimals, so digits beyond them are noise of the binary value.
Integer CurrencyPrecision(Extended value)
{
    const Extended magnitude = std::fabs(value);
    const Integer intDigits = magnitude < 1 ? 1 : static_cast<Integer>(std::floor(std::log10(magnitude))) + 1;
    return std::clamp(intDigits + 4, GeneralPrecision, MaxPrecision);
}

} // namespace

bool TryFloatToCurr(Extended value, double& result)
{
    if (!(std::fabs(value) <= MaxCurrency))
        return false;
    TFloatRec rec;
    FloatToDecimal(rec, value, CurrencyPrecision(value), 4);
    const AnsiString text = (rec.Negative ? "-0." : "0.") + (rec.Digits.empty() ? "0" : rec.Digits) + "e" +
                            std::to_string(rec.Exponent);
    std::from_chars(text.data(), text.data() + text.size(), result);
    return true;
}

double FloatToCurr(Extended value)
{
    double result = 0;
    if (!TryFloatToCurr(value, result))
        throw EConvertError(Format(SInvalidCurrency, {FloatToStr(value)}));
    return result;
}

AnsiString CurrToStr(Extended value)
{
    const double amount = FloatToCurr(value);
    return FloatText(amount, ffGeneral, CurrencyPrecision(amount), 0, 4, FormatSettings());
}

AnsiString CurrToStrF(Extended value, TFloatFormat format, Integer digits)
{
    const double amount = FloatToCurr(value);
    return FloatText(amount, format, CurrencyPrecision(amount), digits, NoDecimalLimit, FormatSettings());
}
