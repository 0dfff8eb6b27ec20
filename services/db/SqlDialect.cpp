#include "services/db/SqlDialect.h"

#include "services/db/SqlTokens.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

struct Tok {
    SqlTokenKind Kind;
    std::string Text;

    bool IsTrivia() const { return Kind == SqlTokenKind::Space || Kind == SqlTokenKind::Comment; }
    bool IsPunct(std::string_view punct) const { return Kind == SqlTokenKind::Punct && Text == punct; }
    bool IsWord(std::string_view keyword) const { return SqlToken{Kind, Text}.IsWord(keyword); }
};

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::toupper(x) == std::toupper(y);
           });
}

bool InList(std::string_view word, std::initializer_list<std::string_view> list)
{
    return std::any_of(list.begin(), list.end(), [&](std::string_view item) { return SameText(word, item); });
}

// ---- names, ISNULL, N'', NOLOCK and TOP ---------------------------------------------------------------------

class NameRewriter {
public:
    NameRewriter(const std::vector<SqlToken>& in, const SqlDialectContext& context) : m_in(in), m_context(context) {}

    std::vector<Tok> Run()
    {
        for (m_i = 0; m_i < m_in.size(); ++m_i) {
            if (CompanyTable() || DatabaseTable() || NoLock())
                continue;
            if (m_context.Engine == SqlEngine::PostgreSql && PgToken())
                continue;
            const SqlToken& t = m_in[m_i];
            if (t.IsWord("ISNULL") && NextSignificantIs("("))
                m_out.push_back({SqlTokenKind::Word, "IFNULL"});
            else if (t.Kind == SqlTokenKind::String && t.Text.front() != '\'')
                m_out.push_back({t.Kind, std::string(t.Text.substr(1))});
            else
                m_out.push_back({t.Kind, std::string(t.Text)});
        }
        if (m_onConflict)
            AppendAtEnd(" ON CONFLICT DO NOTHING");
        return std::move(m_out);
    }

    std::vector<std::string> TakeParamNames() { return std::move(m_paramNames); }

private:
    // ---- PostgreSQL ----

    bool PgToken()
    {
        const SqlToken& t = m_in[m_i];
        if (t.Kind == SqlTokenKind::Param)
            return PgParam(t.Text);
        if (t.Kind != SqlTokenKind::Word)
            return false;
        if (t.IsWord("INSERT") && InsertOrIgnore())
            return true;
        if (t.IsWord("LIKE"))
            return Emit(SqlTokenKind::Word, "ILIKE");
        if (t.IsWord("ROWID"))
            return Emit(SqlTokenKind::Word, "ctid");
        if (t.IsWord("BLOB"))
            return Emit(SqlTokenKind::Word, "BYTEA");
        if (!NextSignificantIs("("))
            return false;
        static const std::pair<const char*, const char*> renamed[] = {
            {"ISNULL", "COALESCE"}, {"IFNULL", "COALESCE"}, {"LOG", "LN"},           {"LEN", "CHAR_LENGTH"},
            {"DATALENGTH", "OCTET_LENGTH"}, {"INSTR", "STRPOS"}, {"POW", "POWER"},  {"ATN2", "ATAN2"},
            {"STDEV", "STDDEV_SAMP"}, {"STDEVP", "STDDEV_POP"}, {"VAR", "VAR_SAMP"}, {"VARP", "VAR_POP"},
        };
        for (const auto& [from, to] : renamed)
            if (t.IsWord(from))
                return Emit(SqlTokenKind::Word, to);
        if (t.IsWord("GETDATE")) {
            // GETDATE() -> the local date and time as the text SQLite's function answers.
            const std::size_t open = SkipTrivia(m_i + 1);
            const std::size_t close = SkipTrivia(open + 1);
            if (close >= m_in.size() || !m_in[close].IsPunct(")"))
                return false;
            m_i = close;
            return Emit(SqlTokenKind::Word, "to_char(LOCALTIMESTAMP, 'YYYY-MM-DD HH24:MI:SS.MS')");
        }
        return false;
    }

    bool Emit(SqlTokenKind kind, std::string text)
    {
        m_out.push_back({kind, std::move(text)});
        return true;
    }

    // "?" takes the number after the highest so far, "?NNN" its own, a name the number of its first use.
    bool PgParam(std::string_view text)
    {
        std::size_t index = 0;
        if (text[0] == '?' && text.size() == 1) {
            index = m_paramNames.size() + 1;
        } else if (text[0] == '?') {
            if (text.size() > 6)
                return false;
            index = std::stoul(std::string(text.substr(1)));
            if (index == 0 || index > 32766)
                return false;
        } else {
            const std::string name(text.substr(1));
            const auto known = std::find(m_paramNames.begin(), m_paramNames.end(), name);
            index = std::size_t(known - m_paramNames.begin()) + 1;
            if (known == m_paramNames.end())
                m_paramNames.push_back(name);
        }
        if (index > m_paramNames.size())
            m_paramNames.resize(index);
        // "x IS ?" compares as SQLite's IS does, NULL equal to NULL.
        const std::ptrdiff_t is = LastSignificantOut();
        if (is >= 0 && m_out[size_t(is)].IsWord("IS")) {
            m_out[size_t(is)].Text = "IS NOT DISTINCT FROM";
        } else if (is >= 1 && m_out[size_t(is)].IsWord("NOT")) {
            const std::ptrdiff_t before = LastSignificantOut(is);
            if (before >= 0 && m_out[size_t(before)].IsWord("IS")) {
                m_out[size_t(before)].Text = "IS";
                m_out[size_t(is)].Text = "DISTINCT FROM";
            }
        }
        return Emit(SqlTokenKind::Param, "$" + std::to_string(index));
    }

    std::ptrdiff_t LastSignificantOut(std::ptrdiff_t before = -1) const
    {
        std::ptrdiff_t i = before < 0 ? std::ptrdiff_t(m_out.size()) - 1 : before - 1;
        while (i >= 0 && m_out[size_t(i)].IsTrivia())
            --i;
        return i;
    }

    // "INSERT OR IGNORE INTO": a row whose key is there already is passed over.
    bool InsertOrIgnore()
    {
        const std::size_t orAt = SkipTrivia(m_i + 1);
        const std::size_t ignoreAt = SkipTrivia(orAt + 1);
        if (ignoreAt >= m_in.size() || !m_in[orAt].IsWord("OR") || !m_in[ignoreAt].IsWord("IGNORE"))
            return false;
        m_i = ignoreAt;
        m_onConflict = true;
        return Emit(SqlTokenKind::Word, "INSERT");
    }

    void AppendAtEnd(const char* text)
    {
        std::size_t end = m_out.size();
        while (end > 0 && (m_out[end - 1].IsTrivia() || m_out[end - 1].IsPunct(";")))
            --end;
        m_out.insert(m_out.begin() + std::ptrdiff_t(end), {SqlTokenKind::Word, text});
    }

    bool m_onConflict = false;
    std::vector<std::string> m_paramNames;

    // ---- both ----

    bool IsName(std::size_t i) const
    {
        return i < m_in.size() && (m_in[i].Kind == SqlTokenKind::Word || m_in[i].Kind == SqlTokenKind::QuotedName);
    }

    bool IsAttached(std::string_view name) const
    {
        return std::any_of(m_context.Attached.begin(), m_context.Attached.end(),
                           [&](const AnsiString& attached) { return SameText(attached, name); });
    }

    // An attached database keeps its name and the main database's own name means the main one. Any other name
    // stays, so that the engine reports it unknown rather than reading another database's table of that name.
    std::string Qualify(std::string_view database, std::string_view table) const
    {
        if (database.empty())
            return std::string(table);
        if (m_context.Engine == SqlEngine::PostgreSql) {
            if (IsAttached(database))
                return PgSchemaName(database) + "." + std::string(table);
            if (SameText(database, m_context.MainName) || SameText(database, "main"))
                return std::string(m_context.MainSchema) + "." + std::string(table);
            return std::string(database) + "." + std::string(table);
        }
        if (!IsAttached(database) && SameText(database, m_context.MainName))
            return "main." + std::string(table);
        return std::string(database) + "." + std::string(table);
    }

    bool CompanyTable()
    {
        if (!m_in[m_i].IsPunct("$$") || !IsName(m_i + 1))
            return false;
        m_out.push_back({SqlTokenKind::Word, Qualify(m_context.CompanyDatabase, m_in[m_i + 1].Text)});
        ++m_i;
        return true;
    }

    bool DatabaseTable()
    {
        if (m_in[m_i].Kind != SqlTokenKind::Word || m_i + 3 >= m_in.size() || !m_in[m_i + 1].IsPunct(".") ||
            !m_in[m_i + 2].IsPunct(".") || !IsName(m_i + 3))
            return false;
        m_out.push_back({SqlTokenKind::Word, Qualify(m_in[m_i].Text, m_in[m_i + 3].Text)});
        m_i += 3;
        return true;
    }

    std::size_t SkipTrivia(std::size_t i) const
    {
        while (i < m_in.size() && m_in[i].IsTrivia())
            ++i;
        return i;
    }

    bool NextSignificantIs(std::string_view punct) const
    {
        const std::size_t i = SkipTrivia(m_i + 1);
        return i < m_in.size() && m_in[i].IsPunct(punct);
    }

    // "WITH (NOLOCK)" or "(NOLOCK)": the engine reads without locks anyway.
    bool NoLock()
    {
        std::size_t i = m_i;
        if (m_in[i].IsWord("WITH"))
            i = SkipTrivia(i + 1);
        if (i >= m_in.size() || !m_in[i].IsPunct("("))
            return false;
        i = SkipTrivia(i + 1);
        if (i >= m_in.size() || !m_in[i].IsWord("NOLOCK"))
            return false;
        i = SkipTrivia(i + 1);
        if (i >= m_in.size() || !m_in[i].IsPunct(")"))
            return false;
        m_out.push_back({SqlTokenKind::Space, " "});
        m_i = i;
        return true;
    }

    const std::vector<SqlToken>& m_in;
    const SqlDialectContext& m_context;
    std::vector<Tok> m_out;
    std::size_t m_i = 0;
};

std::size_t SkipTrivia(const std::vector<Tok>& toks, std::size_t i)
{
    while (i < toks.size() && toks[i].IsTrivia())
        ++i;
    return i;
}

// "SELECT [DISTINCT] TOP n ..." becomes "SELECT [DISTINCT] ... LIMIT n".
void RewriteTop(std::vector<Tok>& toks)
{
    std::size_t i = SkipTrivia(toks, 0);
    if (i >= toks.size() || !toks[i].IsWord("SELECT"))
        return;
    i = SkipTrivia(toks, i + 1);
    if (i < toks.size() && (toks[i].IsWord("DISTINCT") || toks[i].IsWord("ALL")))
        i = SkipTrivia(toks, i + 1);
    if (i >= toks.size() || !toks[i].IsWord("TOP"))
        return;
    const std::size_t top = i;
    i = SkipTrivia(toks, i + 1);
    const bool parenthesised = i < toks.size() && toks[i].IsPunct("(");
    if (parenthesised)
        i = SkipTrivia(toks, i + 1);
    if (i >= toks.size() || toks[i].Kind != SqlTokenKind::Number ||
        !std::all_of(toks[i].Text.begin(), toks[i].Text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return;
    const std::string count = toks[i].Text;
    if (parenthesised) {
        i = SkipTrivia(toks, i + 1);
        if (i >= toks.size() || !toks[i].IsPunct(")"))
            return;
    }
    toks.erase(toks.begin() + top, toks.begin() + i + 1);
    std::size_t end = toks.size();
    while (end > 0 && (toks[end - 1].IsTrivia() || toks[end - 1].IsPunct(";")))
        --end;
    toks.insert(toks.begin() + end, {{SqlTokenKind::Space, " "}, {SqlTokenKind::Word, "LIMIT"},
                                     {SqlTokenKind::Space, " "}, {SqlTokenKind::Number, count}});
}

// ---- checked division ---------------------------------------------------------------------------------------

// A parenthesised group and a CASE ... END block each act as one operand; their insides are rewritten in turn.
struct Node {
    enum Kind { Leaf, Group, Case } Kind = Leaf;
    std::size_t Open = 0;  // the token; for a group "(", for a block CASE
    std::size_t Close = 0; // ")" or END
    std::vector<Node> Children;
};

constexpr int MaxNesting = 200;

class Parser {
public:
    explicit Parser(const std::vector<Tok>& toks) : m_toks(toks) {}

    std::optional<std::vector<Node>> Run()
    {
        std::vector<Node> nodes;
        std::size_t i = 0;
        if (!List(i, nodes, Closer::None, 0))
            return std::nullopt;
        return nodes;
    }

private:
    enum class Closer { None, Paren, End };

    bool List(std::size_t& i, std::vector<Node>& out, Closer closer, int depth)
    {
        if (depth > MaxNesting)
            return false;
        while (i < m_toks.size()) {
            const Tok& t = m_toks[i];
            if (t.IsPunct(")"))
                return closer == Closer::Paren;
            if (t.IsWord("END") && closer == Closer::End)
                return true;
            if (t.IsWord("END"))
                return false;
            if (t.IsPunct("(") || t.IsWord("CASE")) {
                Node node;
                node.Kind = t.IsPunct("(") ? Node::Group : Node::Case;
                node.Open = i++;
                if (!List(i, node.Children, node.Kind == Node::Group ? Closer::Paren : Closer::End, depth + 1) ||
                    i >= m_toks.size())
                    return false;
                node.Close = i++;
                out.push_back(std::move(node));
                continue;
            }
            Node leaf;
            leaf.Open = i++;
            out.push_back(std::move(leaf));
        }
        return closer == Closer::None;
    }

    const std::vector<Tok>& m_toks;
};

class DivisionRewriter {
public:
    explicit DivisionRewriter(const std::vector<Tok>& toks) : m_toks(toks) {}

    std::string Emit(const std::vector<Node>& list)
    {
        m_list = &list;
        m_sig.clear();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (!(list[i].Kind == Node::Leaf && m_toks[list[i].Open].IsTrivia()))
                m_sig.push_back(i);
        std::vector<std::string> prefix(list.size()), suffix(list.size());
        std::vector<std::optional<std::string>> replace(list.size());
        FindChains(prefix, suffix, replace);

        std::string out;
        for (std::size_t i = 0; i < list.size(); ++i) {
            out += prefix[i];
            out += replace[i] ? *replace[i] : EmitNode(list[i]);
            out += suffix[i];
        }
        return out;
    }

    bool Checked() const { return m_checked; }

private:
    static constexpr std::size_t None = static_cast<std::size_t>(-1);

    std::string EmitNode(const Node& node)
    {
        if (node.Kind == Node::Leaf)
            return m_toks[node.Open].Text;
        const std::vector<Node>* saved = m_list;
        const std::vector<std::size_t> savedSig = m_sig;
        std::string out = m_toks[node.Open].Text + Emit(node.Children) + m_toks[node.Close].Text;
        m_list = saved;
        m_sig = savedSig;
        return out;
    }

    const Node& At(std::size_t k) const { return (*m_list)[m_sig[k]]; }
    const Tok* Leaf(std::size_t k) const
    {
        return k < m_sig.size() && At(k).Kind == Node::Leaf ? &m_toks[At(k).Open] : nullptr;
    }
    bool IsPunct(std::size_t k, std::string_view punct) const
    {
        const Tok* t = Leaf(k);
        return t && t->IsPunct(punct);
    }
    bool IsWord(std::size_t k, std::string_view word) const
    {
        const Tok* t = Leaf(k);
        return t && t->IsWord(word);
    }
    bool IsGroup(std::size_t k) const { return k < m_sig.size() && At(k).Kind == Node::Group; }
    bool IsDivision(std::size_t k) const { return IsPunct(k, "/") || IsPunct(k, "%"); }
    bool IsMultiplicative(std::size_t k) const { return IsPunct(k, "*") || IsDivision(k); }
    bool IsUnary(std::size_t k) const { return IsPunct(k, "-") || IsPunct(k, "+") || IsPunct(k, "~"); }
    bool IsConcat(std::size_t k) const { return IsPunct(k, "||") || IsPunct(k, "->") || IsPunct(k, "->>"); }

    static bool IsStructural(std::string_view word)
    {
        return InList(word, {"ALL",     "AND",    "AS",        "ASC",    "BETWEEN", "BY",     "CASE",      "CAST",
                             "COLLATE", "CROSS",  "DELETE",    "DESC",   "DISTINCT", "ELSE",  "END",       "ESCAPE",
                             "EXCEPT",  "EXISTS", "FILTER",    "FROM",   "FULL",    "GLOB",   "GROUP",     "HAVING",
                             "IN",      "INNER",  "INSERT",    "INTERSECT", "INTO", "IS",     "ISNULL",    "JOIN",
                             "LEFT",    "LIKE",   "LIMIT",     "MATCH",  "NATURAL", "NOT",    "NOTNULL",   "NULLS",
                             "OFFSET",  "ON",     "OR",        "ORDER",  "OUTER",   "OVER",   "PARTITION", "REGEXP",
                             "REPLACE", "RETURNING", "RIGHT",  "SELECT", "SET",     "THEN",   "UNION",     "UPDATE",
                             "USING",   "VALUES", "WHEN",      "WHERE",  "WINDOW",  "WITH"});
    }
    static bool IsOperandKeyword(std::string_view word)
    {
        return InList(word, {"NULL", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP"});
    }
    // Keywords that also name a function; LIKE and GLOB do too, but there they are read as the operators.
    static bool IsFunctionKeyword(std::string_view word) { return InList(word, {"CAST", "EXISTS", "REPLACE"}); }

    bool IsOperandEnd(std::size_t k) const
    {
        if (At(k).Kind != Node::Leaf)
            return true;
        const Tok& t = m_toks[At(k).Open];
        switch (t.Kind) {
        case SqlTokenKind::Word: return !IsStructural(t.Text) || IsOperandKeyword(t.Text);
        case SqlTokenKind::Punct: return false;
        default: return true;
        }
    }

    // After a primary: qualification, a call with its FILTER and OVER, COLLATE.
    std::size_t Postfix(std::size_t k, bool callable) const
    {
        while (IsPunct(k, ".") && k + 1 < m_sig.size() && (Leaf(k + 1) && (Leaf(k + 1)->Kind == SqlTokenKind::Word ||
                                                                           Leaf(k + 1)->Kind == SqlTokenKind::QuotedName ||
                                                                           Leaf(k + 1)->IsPunct("*"))))
            k += 2;
        if (callable && IsGroup(k)) {
            ++k;
            if (IsWord(k, "FILTER") && IsGroup(k + 1))
                k += 2;
            if (IsWord(k, "OVER") && k + 1 < m_sig.size() && (IsGroup(k + 1) || Leaf(k + 1)))
                k += 2;
        }
        while (IsWord(k, "COLLATE") && k + 1 < m_sig.size() && Leaf(k + 1))
            k += 2;
        return k;
    }

    std::size_t Primary(std::size_t k) const
    {
        if (k >= m_sig.size())
            return None;
        if (At(k).Kind != Node::Leaf)
            return Postfix(k + 1, false);
        const Tok& t = m_toks[At(k).Open];
        switch (t.Kind) {
        case SqlTokenKind::Number:
        case SqlTokenKind::String:
        case SqlTokenKind::Blob:
        case SqlTokenKind::Param: return Postfix(k + 1, false);
        case SqlTokenKind::QuotedName: return Postfix(k + 1, true);
        case SqlTokenKind::Word:
            if (IsOperandKeyword(t.Text))
                return Postfix(k + 1, false);
            if (IsFunctionKeyword(t.Text))
                return IsGroup(k + 1) ? Postfix(k + 2, false) : None;
            if (IsStructural(t.Text))
                return None;
            return Postfix(k + 1, true);
        default: return None;
        }
    }

    std::size_t UnaryPrimary(std::size_t k) const
    {
        while (IsUnary(k))
            ++k;
        return Primary(k);
    }

    // One operand of "*", "/" and "%": what binds tighter, unary operators, "||" and "->" included.
    std::size_t Term(std::size_t k) const
    {
        std::size_t end = UnaryPrimary(k);
        while (end != None && IsConcat(end)) {
            const std::size_t next = UnaryPrimary(end + 1);
            if (next == None)
                break;
            end = next;
        }
        return end;
    }

    void FindChains(std::vector<std::string>& prefix, std::vector<std::string>& suffix,
                    std::vector<std::optional<std::string>>& replace)
    {
        bool afterOperand = false;
        std::size_t k = 0;
        while (k < m_sig.size()) {
            const bool binarySign = afterOperand && (IsPunct(k, "-") || IsPunct(k, "+"));
            const std::size_t end = binarySign ? None : Term(k);
            if (end == None) {
                if (IsDivision(k))
                    m_checked = false;
                afterOperand = IsOperandEnd(k);
                ++k;
                continue;
            }
            k = Chain(k, end, prefix, suffix, replace);
            afterOperand = true;
        }
    }

    // term (op term)*: each "/" or "%" wraps everything before it, left to right.
    std::size_t Chain(std::size_t start, std::size_t end, std::vector<std::string>& prefix,
                      std::vector<std::string>& suffix, std::vector<std::optional<std::string>>& replace)
    {
        std::vector<std::string> openers;
        while (IsMultiplicative(end)) {
            const std::size_t next = Term(end + 1);
            if (next == None)
                break;
            if (IsDivision(end)) {
                openers.push_back(IsPunct(end, "/") ? "YR_DIV(" : "YR_MOD(");
                replace[m_sig[end]] = ",";
                suffix[m_sig[next - 1]] += ")";
            }
            end = next;
        }
        for (auto it = openers.rbegin(); it != openers.rend(); ++it)
            prefix[m_sig[start]] += *it;
        return end;
    }

    const std::vector<Tok>& m_toks;
    const std::vector<Node>* m_list = nullptr;
    std::vector<std::size_t> m_sig;
    bool m_checked = true;
};

bool HasDivision(const std::vector<Tok>& toks)
{
    return std::any_of(toks.begin(), toks.end(), [](const Tok& t) { return t.IsPunct("/") || t.IsPunct("%"); });
}

bool IsSchemaStatement(const std::vector<Tok>& toks)
{
    const std::size_t i = SkipTrivia(toks, 0);
    return i < toks.size() && (toks[i].IsWord("CREATE") || toks[i].IsWord("ALTER") || toks[i].IsWord("DROP"));
}

std::string Join(const std::vector<Tok>& toks)
{
    std::string out;
    for (const Tok& t : toks)
        out += t.Text;
    return out;
}

} // namespace

std::string PgSchemaName(std::string_view database)
{
    std::string schema = "co_";
    for (const char c : database)
        schema += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return schema;
}

SqlTranslation TranslateSql(std::string_view sql, const SqlDialectContext& context)
{
    const std::vector<SqlToken> tokens = TokenizeSql(sql, SqlEncoding::Utf8);
    NameRewriter names(tokens, context);
    std::vector<Tok> toks = names.Run();
    RewriteTop(toks);
    SqlTranslation result;
    if (context.Engine == SqlEngine::PostgreSql) {
        result.Sql = Join(toks);
        result.ParamNames = names.TakeParamNames();
        return result;
    }
    if (!HasDivision(toks)) {
        result.Sql = Join(toks);
        return result;
    }
    const auto tree = IsSchemaStatement(toks) ? std::nullopt : Parser(toks).Run();
    if (!tree) {
        result.Sql = Join(toks);
        result.DivisionsChecked = false;
        return result;
    }
    DivisionRewriter rewriter(toks);
    result.Sql = rewriter.Emit(*tree);
    result.DivisionsChecked = rewriter.Checked();
    return result;
}
