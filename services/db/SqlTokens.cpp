#include "services/db/SqlTokens.h"

#include <cctype>

namespace {

class Lexer {
public:
    Lexer(std::string_view text, SqlEncoding encoding) : m_text(text), m_dbcs(encoding == SqlEncoding::Dbcs) {}

    std::vector<SqlToken> Run()
    {
        std::vector<SqlToken> tokens;
        while (m_pos < m_text.size()) {
            const std::size_t start = m_pos;
            const SqlTokenKind kind = Next();
            tokens.push_back({kind, m_text.substr(start, m_pos - start)});
        }
        return tokens;
    }

private:
    unsigned char At(std::size_t i) const { return i < m_text.size() ? static_cast<unsigned char>(m_text[i]) : 0; }
    bool More(std::size_t i) const { return i < m_text.size(); }

    // Width of the character at i: a lead byte carries the next byte only when that is a trail byte (GB and BIG5
    // trail bytes lie in 0x40..0xFE, 0x7F excluded); any other byte ends the character, as the conversion to the
    // engine's text ends it, so a quote after a stray lead byte is still a quote.
    std::size_t Width(std::size_t i) const
    {
        return m_dbcs && IsLead(At(i)) && More(i + 1) && IsTrail(At(i + 1)) ? 2 : 1;
    }
    static bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
    static bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

    static bool WordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
    static bool WordPart(unsigned char c) { return WordStart(c) || std::isdigit(c) || c == '$'; }

    void SkipWord()
    {
        while (More(m_pos) && WordPart(At(m_pos)))
            m_pos += Width(m_pos);
    }

    // From an opening quote to its closing one; a doubled closing quote stands for itself when doubling is allowed.
    SqlTokenKind Quoted(char close, bool doubling, SqlTokenKind kind)
    {
        ++m_pos;
        while (More(m_pos)) {
            if (At(m_pos) == static_cast<unsigned char>(close)) {
                if (doubling && At(m_pos + 1) == static_cast<unsigned char>(close)) {
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                return kind;
            }
            m_pos += Width(m_pos);
        }
        return SqlTokenKind::Unterminated;
    }

    SqlTokenKind Number()
    {
        if (At(m_pos) == '0' && (At(m_pos + 1) == 'x' || At(m_pos + 1) == 'X') && std::isxdigit(At(m_pos + 2))) {
            m_pos += 2;
            while (std::isxdigit(At(m_pos)))
                ++m_pos;
            return SqlTokenKind::Number;
        }
        while (std::isdigit(At(m_pos)))
            ++m_pos;
        if (At(m_pos) == '.') {
            ++m_pos;
            while (std::isdigit(At(m_pos)))
                ++m_pos;
        }
        if ((At(m_pos) == 'e' || At(m_pos) == 'E') &&
            (std::isdigit(At(m_pos + 1)) || ((At(m_pos + 1) == '+' || At(m_pos + 1) == '-') && std::isdigit(At(m_pos + 2))))) {
            m_pos += 2;
            while (std::isdigit(At(m_pos)))
                ++m_pos;
        }
        return SqlTokenKind::Number;
    }

    SqlTokenKind Punct()
    {
        static const std::string_view multi[] = {"->>", "||", "<=", ">=", "<>", "!=", "==", "<<", ">>", "->"};
        for (std::string_view op : multi) {
            if (m_text.substr(m_pos, op.size()) == op) {
                m_pos += op.size();
                return SqlTokenKind::Punct;
            }
        }
        m_pos += Width(m_pos);
        return SqlTokenKind::Punct;
    }

    SqlTokenKind Next()
    {
        const unsigned char c = At(m_pos);
        if (std::isspace(c)) {
            while (More(m_pos) && std::isspace(At(m_pos)))
                ++m_pos;
            return SqlTokenKind::Space;
        }
        if (c == '-' && At(m_pos + 1) == '-') {
            while (More(m_pos) && At(m_pos) != '\n')
                ++m_pos;
            return SqlTokenKind::Comment;
        }
        if (c == '/' && At(m_pos + 1) == '*') {
            const std::size_t end = m_text.find("*/", m_pos + 2);
            if (end == std::string_view::npos) {
                m_pos = m_text.size();
                return SqlTokenKind::Unterminated;
            }
            m_pos = end + 2;
            return SqlTokenKind::Comment;
        }
        if (c == '\'')
            return Quoted('\'', true, SqlTokenKind::String);
        if (c == '"')
            return Quoted('"', true, SqlTokenKind::QuotedName);
        if (c == '`')
            return Quoted('`', true, SqlTokenKind::QuotedName);
        if (c == '[')
            return Quoted(']', false, SqlTokenKind::QuotedName);
        if ((c == 'x' || c == 'X') && At(m_pos + 1) == '\'') {
            ++m_pos;
            return Quoted('\'', false, SqlTokenKind::Blob);
        }
        if ((c == 'n' || c == 'N') && At(m_pos + 1) == '\'') {
            ++m_pos;
            return Quoted('\'', true, SqlTokenKind::String);
        }
        if (std::isdigit(c) || (c == '.' && std::isdigit(At(m_pos + 1))))
            return Number();
        if (WordStart(c)) {
            SkipWord();
            return SqlTokenKind::Word;
        }
        if (c == '$' && At(m_pos + 1) == '$' && WordStart(At(m_pos + 2))) {
            m_pos += 2;
            return SqlTokenKind::Punct;
        }
        if (c == '?') {
            ++m_pos;
            while (std::isdigit(At(m_pos)))
                ++m_pos;
            return SqlTokenKind::Param;
        }
        if ((c == ':' || c == '@' || c == '$') && WordPart(At(m_pos + 1))) {
            ++m_pos;
            SkipWord();
            return SqlTokenKind::Param;
        }
        return Punct();
    }

    std::string_view m_text;
    bool m_dbcs;
    std::size_t m_pos = 0;
};

} // namespace

bool SqlToken::IsWord(std::string_view keyword) const
{
    if (Kind != SqlTokenKind::Word || Text.size() != keyword.size())
        return false;
    for (std::size_t i = 0; i < Text.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(Text[i])) != static_cast<unsigned char>(keyword[i]))
            return false;
    return true;
}

std::vector<SqlToken> TokenizeSql(std::string_view text, SqlEncoding encoding)
{
    return Lexer(text, encoding).Run();
}
