#include "services/host/ArithmeticExpression.h"

#include <cmath>
#include <charconv>

namespace {

constexpr std::size_t kMaxLength = 1000;
constexpr int kMaxDepth = 64;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A recursive-descent reader of
//   sum     := product (("+" | "-") product)*
//   product := unary (("*" | "/") unary)*
//   unary   := ("+" | "-") unary | postfix
//   postfix := primary "%"*
//   primary := number | "(" sum ")"
class TArithmeticReader {
public:
    explicit TArithmeticReader(const AnsiString& text) : m_text(text) {}

    double Read()
    {
        const double value = Sum();
        SkipBlanks();
        if (m_at < m_text.size())
            Fail("unexpected \"" + m_text.substr(m_at, 1) + "\"");
        return value;
    }

private:
    [[noreturn]] void Fail(const AnsiString& why) const
    {
        throw EConvertError("\"" + m_text + "\" is no arithmetic expression: " + why);
    }

    void SkipBlanks()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t'))
            ++m_at;
    }

    bool Take(char c)
    {
        SkipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    double Sum()
    {
        double value = Product();
        for (;;) {
            if (Take('+'))
                value += Product();
            else if (Take('-'))
                value -= Product();
            else
                return value;
        }
    }

    double Product()
    {
        double value = Unary();
        for (;;) {
            if (Take('*')) {
                value *= Unary();
            } else if (Take('/')) {
                const double divisor = Unary();
                if (divisor == 0)
                    Fail("division by zero");
                value /= divisor;
            } else {
                return value;
            }
        }
    }

    double Unary()
    {
        if (Take('+'))
            return Nested([this] { return Unary(); });
        if (Take('-'))
            return -Nested([this] { return Unary(); });
        double value = Primary();
        while (Take('%'))
            value /= 100;
        return value;
    }

    double Primary()
    {
        if (Take('(')) {
            const double value = Nested([this] { return Sum(); });
            if (!Take(')'))
                Fail("a parenthesis is not closed");
            return value;
        }
        return Number();
    }

    // Signs and parentheses nest; the depth is bounded so that no text can exhaust the stack.
    template <class F>
    double Nested(F read)
    {
        if (++m_depth > kMaxDepth)
            Fail("nested too deeply");
        const double value = read();
        --m_depth;
        return value;
    }

    // Digits, optionally grouped "1,234,567" (each "," followed by exactly three digits), then "." and digits.
    double Number()
    {
        SkipBlanks();
        std::string digits;
        const std::size_t start = m_at;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (IsDigit(c)) {
                digits += c;
                ++m_at;
            } else if (c == ',' && !digits.empty() && IsGroup(m_at + 1)) {
                ++m_at;
            } else {
                break;
            }
        }
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            digits += '.';
            ++m_at;
            while (m_at < m_text.size() && IsDigit(m_text[m_at]))
                digits += m_text[m_at++];
        }
        if (digits.empty() || digits == ".")
            Fail(m_at < m_text.size() ? "unexpected \"" + m_text.substr(start, 1) + "\"" : "a number is missing");
        if (digits.back() == '.')
            digits.pop_back();
        double value = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), value); // not the C locale's separator
        return value;
    }

    bool IsGroup(std::size_t at) const
    {
        for (std::size_t i = 0; i < 3; ++i)
            if (at + i >= m_text.size() || !IsDigit(m_text[at + i]))
                return false;
        return at + 3 >= m_text.size() || !IsDigit(m_text[at + 3]);
    }

    const AnsiString& m_text;
    std::size_t m_at = 0;
    int m_depth = 0;
};

} // namespace

double EvaluateArithmetic(const AnsiString& Expression)
{
    if (Expression.size() > kMaxLength)
        throw EConvertError("The expression is longer than " + IntToStr(Int64(kMaxLength)) + " characters");
    const double value = TArithmeticReader(Expression).Read();
    if (!std::isfinite(value))
        throw EConvertError("\"" + Expression + "\" gives no finite number");
    return value == 0 ? 0.0 : value; // no "-0"
}

bool TryEvaluateArithmetic(const AnsiString& Expression, double& Value)
{
    try {
        Value = EvaluateArithmetic(Expression);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}
