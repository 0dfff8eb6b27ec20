// Format: the class library's format specifiers over FormatArg arguments. The format text is data: it is
// parsed here and never handed to the C library.
#include "platform/rtl/SysUtils.h"

#include "platform/rtl/Windows.h"

#include <algorithm>
#include <cstdint>

namespace {

// Widths and precisions beyond this are refused rather than allocated.
constexpr Integer MaxFieldSize = 65536;

class Formatter {
public:
    Formatter(const AnsiString& format, std::span<const FormatArg> args, const TFormatSettings& fs)
        : m_format(format), m_args(args), m_fs(fs)
    {
    }

    AnsiString Run()
    {
        while (m_pos < m_format.size()) {
            const char c = m_format[m_pos];
            if (c != '%') {
                const size_t n = IsDBCSLeadByte(static_cast<Byte>(c)) && m_pos + 1 < m_format.size() ? 2 : 1;
                m_out.append(m_format, m_pos, n);
                m_pos += n;
                continue;
            }
            ++m_pos;
            if (Peek() == '%') {
                m_out += '%';
                ++m_pos;
                continue;
            }
            Specifier();
        }
        return m_out;
    }

private:
    char Peek() const { return m_pos < m_format.size() ? m_format[m_pos] : '\0'; }

    // The message quotes the format text, cut to 31 bytes without splitting a double-byte character.
    [[noreturn]] void Fail(const char* message) const
    {
        size_t n = std::min<size_t>(m_format.size(), 31);
        if (n > 0 && StrByteType(m_format, static_cast<Cardinal>(n - 1)) == mbLeadByte)
            --n;
        AnsiString text(message);
        text.replace(text.find("%s"), 2, m_format.substr(0, n));
        throw EConvertError(text);
    }

    const FormatArg& NextArg()
    {
        if (m_argIndex >= m_args.size())
            Fail(SArgumentMissing);
        return m_args[m_argIndex++];
    }

    // Digits or "*" (the next argument, which must be an integer); -1 when neither is there.
    Integer ReadNumber()
    {
        if (Peek() == '*') {
            ++m_pos;
            const FormatArg& arg = NextArg();
            if (arg.VType() != FormatArg::Kind::Integer)
                Fail(SInvalidFormat);
            if (arg.AsInt64() > MaxFieldSize)
                Fail(SInvalidFormat);
            return static_cast<Integer>(arg.AsInt64());
        }
        if (Peek() < '0' || Peek() > '9')
            return -1;
        Integer value = 0;
        while (Peek() >= '0' && Peek() <= '9') {
            value = value * 10 + (Peek() - '0');
            if (value > MaxFieldSize)
                Fail(SInvalidFormat);
            ++m_pos;
        }
        return value;
    }

    void Specifier()
    {
        Integer width = ReadNumber();
        if (Peek() == ':') {
            ++m_pos;
            if (width < 0)
                Fail(SInvalidFormat);
            m_argIndex = static_cast<size_t>(width);
            width = -1;
        }
        bool left = false;
        if (Peek() == '-') {
            left = true;
            ++m_pos;
        }
        if (width < 0)
            width = ReadNumber();
        Integer prec = -1;
        if (Peek() == '.') {
            ++m_pos;
            prec = std::max(ReadNumber(), 0);
        }
        const char type = Peek();
        if (type == '\0')
            Fail(SInvalidFormat);
        ++m_pos;
        const AnsiString text = Convert(type, prec);
        const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
        if (text.size() >= w)
            m_out += text;
        else if (left)
            m_out += text + AnsiString(w - text.size(), ' ');
        else
            m_out += AnsiString(w - text.size(), ' ') + text;
    }

    AnsiString Convert(char type, Integer prec)
    {
        switch (type) {
        case 'd': case 'D': return Decimal(NextArg(), prec, true);
        case 'u': case 'U': return Decimal(NextArg(), prec, false);
        case 'x': case 'X': return Hex(NextArg(), prec);
        case 'e': case 'E': return Float(NextArg(), ffExponent, prec < 0 ? 15 : prec, 3);
        case 'f': case 'F': return Float(NextArg(), ffFixed, 15, prec < 0 ? 2 : prec);
        case 'g': case 'G': return Float(NextArg(), ffGeneral, prec < 0 ? 15 : prec, 3);
        case 'n': case 'N': return Float(NextArg(), ffNumber, 15, prec < 0 ? 2 : prec);
        case 'm': case 'M': return Float(NextArg(), ffCurrency, 15, prec < 0 ? m_fs.CurrencyDecimals : prec);
        case 'p': case 'P': return Pointer(NextArg());
        case 's': case 'S': return String(NextArg(), prec);
        default: Fail(SInvalidFormat);
        }
    }

    // Integer arguments; a Variant's Boolean or numeric text counts too.
    bool IntegerOf(const FormatArg& arg, Int64& value, bool& wide) const
    {
        wide = arg.VType() == FormatArg::Kind::Int64;
        switch (arg.VType()) {
        case FormatArg::Kind::Integer:
        case FormatArg::Kind::Int64: value = arg.AsInt64(); return true;
        case FormatArg::Kind::Boolean: value = arg.AsInt64() ? -1 : 0; return arg.IsVariant();
        case FormatArg::Kind::String:
            if (!arg.IsVariant() || !TryStrToInt64(arg.AsString(), value))
                return false;
            wide = value < INT32_MIN || value > INT32_MAX;
            return true;
        default: return false;
        }
    }

    static AnsiString PadDigits(AnsiString digits, Integer prec)
    {
        if (prec > 0 && digits.size() < static_cast<size_t>(prec))
            digits.insert(0, static_cast<size_t>(prec) - digits.size(), '0');
        return digits;
    }

    AnsiString Decimal(const FormatArg& arg, Integer prec, bool isSigned) const
    {
        Int64 value = 0;
        bool wide = false;
        if (!IntegerOf(arg, value, wide))
            Fail(SInvalidFormat);
        if (!isSigned) {
            const std::uint64_t bits = wide ? static_cast<std::uint64_t>(value) : static_cast<std::uint32_t>(value);
            return PadDigits(std::to_string(bits), prec);
        }
        const std::uint64_t magnitude = value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : value;
        return (value < 0 ? "-" : "") + PadDigits(std::to_string(magnitude), prec);
    }

    AnsiString Hex(const FormatArg& arg, Integer prec) const
    {
        Int64 value = 0;
        bool wide = false;
        if (!IntegerOf(arg, value, wide))
            Fail(SInvalidFormat);
        return IntToHex(value, std::max(prec, 0), wide ? 8 : 4);
    }

    AnsiString Float(const FormatArg& arg, TFloatFormat format, Integer precision, Integer digits) const
    {
        Extended value = 0;
        switch (arg.VType()) {
        case FormatArg::Kind::Extended: value = arg.AsExtended(); break;
        case FormatArg::Kind::Integer:
        case FormatArg::Kind::Int64:
            if (!arg.IsVariant())
                Fail(SInvalidFormat);
            value = static_cast<Extended>(arg.AsInt64());
            break;
        case FormatArg::Kind::Boolean:
            if (!arg.IsVariant())
                Fail(SInvalidFormat);
            value = arg.AsInt64() ? -1 : 0;
            break;
        case FormatArg::Kind::String: {
            double parsed = 0;
            if (!arg.IsVariant() || !TryStrToFloat(arg.AsString(), parsed, m_fs))
                Fail(SInvalidFormat);
            value = parsed;
            break;
        }
        default: Fail(SInvalidFormat);
        }
        return FloatToStrF(value, format, precision, digits, m_fs);
    }

    AnsiString Pointer(const FormatArg& arg) const
    {
        if (arg.VType() != FormatArg::Kind::Pointer)
            Fail(SInvalidFormat);
        return IntToHex(static_cast<Int64>(reinterpret_cast<std::uintptr_t>(arg.AsPointer())), 8, 8);
    }

    AnsiString String(const FormatArg& arg, Integer prec) const
    {
        AnsiString text;
        switch (arg.VType()) {
        case FormatArg::Kind::String:
        case FormatArg::Kind::Char: text = arg.AsString(); break;
        case FormatArg::Kind::Integer:
        case FormatArg::Kind::Int64:
            if (!arg.IsVariant())
                Fail(SInvalidFormat);
            text = IntToStr(arg.AsInt64());
            break;
        case FormatArg::Kind::Extended:
            if (!arg.IsVariant())
                Fail(SInvalidFormat);
            text = FloatToStr(arg.AsExtended(), m_fs);
            break;
        case FormatArg::Kind::Boolean:
            if (!arg.IsVariant())
                Fail(SInvalidFormat);
            text = BoolToStr(arg.AsInt64() != 0, true);
            break;
        default: Fail(SInvalidFormat);
        }
        if (prec >= 0 && text.size() > static_cast<size_t>(prec)) {
            // Cutting between a lead byte and its trail would leave half a character.
            size_t n = static_cast<size_t>(prec);
            if (n > 0 && StrByteType(text, static_cast<Cardinal>(n - 1)) == mbLeadByte)
                --n;
            text.resize(n);
        }
        return text;
    }

    const AnsiString& m_format;
    std::span<const FormatArg> m_args;
    const TFormatSettings& m_fs;
    size_t m_pos = 0;
    size_t m_argIndex = 0;
    AnsiString m_out;
};

} // namespace

FormatArg::FormatArg(const WideString& text) : m_kind(Kind::String), m_text(WideToMultiByte(CP_ACP, text)) {}

FormatArg::FormatArg(char16_t c) : m_kind(Kind::Char), m_text(WideToMultiByte(CP_ACP, WideString(1, c))) {}

FormatArg FormatArg::FromVariant(FormatArg arg)
{
    arg.m_variant = true;
    return arg;
}

AnsiString Format(const AnsiString& format, std::initializer_list<FormatArg> args)
{
    return Format(format, std::span<const FormatArg>(args.begin(), args.size()), FormatSettings());
}

AnsiString Format(const AnsiString& format, const std::vector<FormatArg>& args)
{
    return Format(format, std::span<const FormatArg>(args), FormatSettings());
}

AnsiString Format(const AnsiString& format, std::span<const FormatArg> args, const TFormatSettings& settings)
{
    return Formatter(format, args, settings).Run();
}

AnsiString Format(const AnsiString& format, std::initializer_list<FormatArg> args, const TFormatSettings& settings)
{
    return Format(format, std::span<const FormatArg>(args.begin(), args.size()), settings);
}
