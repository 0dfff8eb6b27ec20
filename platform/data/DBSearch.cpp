// Searching (Locate, Lookup), bookmarks and filters of TDataSet.
#include "platform/data/DB.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

bool IsLeadByte(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

unsigned char Fold(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// Compares texts of the ANSI code page: with caseInsensitive only single-byte letters fold (a double-byte
// character's trail byte is compared as it stands); with partial, text only needs to start with key.
bool TextMatches(std::string_view text, std::string_view key, bool caseInsensitive, bool partial)
{
    if (partial ? text.size() < key.size() : text.size() != key.size())
        return false;
    for (size_t i = 0; i < key.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(key[i]);
        if (IsLeadByte(a)) {
            if (a != b)
                return false;
            if (i + 1 < key.size()) {
                if (text[i + 1] != key[i + 1])
                    return false;
                ++i;
            }
            continue;
        }
        if (caseInsensitive ? Fold(a) != Fold(b) : a != b)
            return false;
    }
    return true;
}

// A key value turned once into what the record holds, so rows compare without conversions.
struct TKey {
    Integer Slot = -1;
    TDSKind Kind = TDSKind::None;
    bool IsNull = false;
    bool Valid = true;
    Int64 IntValue = 0;
    double FloatValue = 0;
    AnsiString Bytes;
};

TKey MakeKey(const TField* field, Integer slot, TDSKind kind, const Variant& value)
{
    TKey key;
    key.Slot = slot;
    key.Kind = kind;
    if (value.IsNull() || value.IsEmpty()) {
        key.IsNull = true;
        return key;
    }
    try {
        switch (kind) {
        case TDSKind::Integer:
            if (field->DataType() == ftBoolean)
                key.IntValue = value.AsBoolean() ? 1 : 0;
            else
                key.FloatValue = value.AsDouble();
            break;
        case TDSKind::Float:
            key.FloatValue = VarIsStr(value) ? StrToFloat(value.AsString()) : value.AsDouble();
            break;
        case TDSKind::Bcd:
            key.IntValue = value.AsCurrency().Scaled();
            break;
        case TDSKind::Wide: {
            const WideString w = value.AsWideString();
            key.Bytes.assign(reinterpret_cast<const char*>(w.data()), w.size() * 2);
            break;
        }
        default:
            key.Bytes = value.AsString();
            break;
        }
    } catch (const Exception&) {
        key.Valid = false;
    }
    return key;
}

bool KeyMatches(const TKey& key, const TDSRecord& record, const TField* field, TLocateOptions options)
{
    if (!key.Valid)
        return false;
    if (record.IsNull(key.Slot))
        return key.IsNull;
    if (key.IsNull)
        return false;
    switch (key.Kind) {
    case TDSKind::Integer:
        if (field->DataType() == ftBoolean)
            return (record.Integer64(key.Slot) != 0) == (key.IntValue != 0);
        return static_cast<double>(record.Integer64(key.Slot)) == key.FloatValue;
    case TDSKind::Float:
        return record.Float(key.Slot) == key.FloatValue;
    case TDSKind::Bcd:
        return record.Integer64(key.Slot) == key.IntValue;
    case TDSKind::Text:
        return TextMatches(record.Bytes(key.Slot), key.Bytes, options.Contains(loCaseInsensitive),
                           options.Contains(loPartialKey));
    default:
        return record.Bytes(key.Slot) == key.Bytes;
    }
}

// Hashes of values that KeyMatches finds equal (without options) are equal: integers hash as the doubles they
// are compared as, Booleans as their truth, texts and bytes by their bytes; a null has a hash of its own.
constexpr std::uint64_t kNullHash = 0x9E3779B97F4A7C15ull;

std::uint64_t HashDouble(double value)
{
    if (value == 0)
        value = 0;  // -0 equals 0
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return std::hash<std::uint64_t>{}(bits);
}

std::uint64_t HashInteger(Int64 value)
{
    return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(value) * 0xFF51AFD7ED558CCDull);
}

std::uint64_t HashBytes(std::string_view bytes)
{
    return std::hash<std::string_view>{}(bytes);
}

std::uint64_t Combine(std::uint64_t hash, std::uint64_t value)
{
    return (hash ^ value) * 0x100000001B3ull + (hash >> 29);
}

std::uint64_t RecordHash(const TDSRecord& record, Integer slot, TDSKind kind, const TField* field)
{
    if (record.IsNull(slot))
        return kNullHash;
    switch (kind) {
    case TDSKind::Integer:
        if (field->DataType() == ftBoolean)
            return HashInteger(record.Integer64(slot) != 0);
        return HashDouble(static_cast<double>(record.Integer64(slot)));
    case TDSKind::Float:
        return HashDouble(record.Float(slot));
    case TDSKind::Bcd:
        return HashInteger(record.Integer64(slot));
    default:
        return HashBytes(record.Bytes(slot));
    }
}

std::uint64_t KeyHash(const TKey& key, const TField* field)
{
    if (key.IsNull)
        return kNullHash;
    switch (key.Kind) {
    case TDSKind::Integer:
        if (field->DataType() == ftBoolean)
            return HashInteger(key.IntValue != 0);
        return HashDouble(key.FloatValue);
    case TDSKind::Float:
        return HashDouble(key.FloatValue);
    case TDSKind::Bcd:
        return HashInteger(key.IntValue);
    default:
        return HashBytes(key.Bytes);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Locate and Lookup

struct TDataSet::TSearchIndex {
    std::vector<TField*> Fields;
    std::uint64_t Stamp = 0;
    bool Built = false;
    // Hash of each row's values with its position, in hash order and, within a hash, in the view's order.
    std::vector<std::pair<std::uint64_t, Cardinal>> Entries;
};

const TDataSet::TSearchIndex* TDataSet::SearchIndexFor(const std::vector<TField*>& fields) const
{
    // The first search on some fields walks the rows; a second one on the same, unchanged view hashes them.
    const std::uint64_t stamp = m_view.Stamp();
    if (!m_searchIndex || m_searchIndex->Fields != fields || m_searchIndex->Stamp != stamp) {
        m_searchIndex = std::make_shared<TSearchIndex>();
        m_searchIndex->Fields = fields;
        m_searchIndex->Stamp = stamp;
        return nullptr;
    }
    TSearchIndex& index = *m_searchIndex;
    if (!index.Built) {
        index.Entries.reserve(m_view.Size());
        m_view.Walk(0, [&](size_t position, TDSRow* row) {
            std::uint64_t hash = 0;
            for (const TField* field : fields)
                hash = Combine(hash, RecordHash(row->Data, field->m_slot, field->m_storage, field));
            index.Entries.emplace_back(hash, static_cast<Cardinal>(position));
            return true;
        });
        std::sort(index.Entries.begin(), index.Entries.end());
        index.Built = true;
    }
    return &index;
}

Integer TDataSet::FindRow(const std::vector<TField*>& fields, const Variant& values, TLocateOptions options,
                          Integer start) const
{
    std::vector<TKey> keys;
    for (size_t i = 0; i < fields.size(); ++i) {
        TField* field = fields[i];
        if (field->m_inCalcRecord || field->m_slot < 0 || field->m_storage == TDSKind::Nested)
            DatabaseErrorFmt("Field '%s' cannot be used in a search", {field->DisplayName()}, this);
        const Variant value = fields.size() == 1 && !values.IsArray() ? values : values[static_cast<Integer>(i)];
        keys.push_back(MakeKey(field, field->m_slot, field->m_storage, value));
    }
    SyncView();
    if (options.Empty() && start <= 0)
        if (const TSearchIndex* index = SearchIndexFor(fields)) {
            std::uint64_t hash = 0;
            for (size_t k = 0; k < keys.size(); ++k) {
                if (!keys[k].Valid)
                    return -1;
                hash = Combine(hash, KeyHash(keys[k], fields[k]));
            }
            auto it = std::lower_bound(index->Entries.begin(), index->Entries.end(),
                                       std::pair<std::uint64_t, Cardinal>(hash, 0));
            for (; it != index->Entries.end() && it->first == hash; ++it) {
                const TDSRecord& record = m_view.At(it->second)->Data;
                bool all = true;
                for (size_t k = 0; k < keys.size() && all; ++k)
                    all = KeyMatches(keys[k], record, fields[k], options);
                if (all)
                    return static_cast<Integer>(it->second);
            }
            return -1;
        }
    Integer found = -1;
    m_view.Walk(static_cast<size_t>(std::max(start, 0)), [&](size_t position, TDSRow* row) {
        for (size_t k = 0; k < keys.size(); ++k)
            if (!KeyMatches(keys[k], row->Data, fields[k], options))
                return true;
        found = static_cast<Integer>(position);
        return false;
    });
    return found;
}

void TDataSet::JumpTo(Integer index)
{
    MoveTo(index);
    m_bof = m_eof = false;
    DataEvent(deDataSetChange, 0);
    AfterScroll(this);
}

bool TDataSet::Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    std::vector<TField*> fields;
    GetFieldList(fields, keyFields);
    BeforeScroll(this);
    const Integer index = FindRow(fields, keyValues, options);
    if (index < 0)
        return false;
    JumpTo(index);
    return true;
}

Variant TDataSet::Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields)
{
    CheckActive();
    std::vector<TField*> fields;
    GetFieldList(fields, keyFields);
    const Integer index = FindRow(fields, keyValues, {});
    if (index < 0)
        return Null();
    std::vector<TField*> results;
    GetFieldList(results, resultFields);
    // The result fields read the found row without moving the cursor.
    TDSRow* savedRow = m_filterRow;
    const TDataSetState savedState = m_state;
    m_filterRow = m_view.At(size_t(index));
    m_state = dsFilter;
    std::vector<Variant> values;
    try {
        for (TField* field : results)
            values.push_back(field->Value());
    } catch (...) {
        m_filterRow = savedRow;
        m_state = savedState;
        throw;
    }
    m_filterRow = savedRow;
    m_state = savedState;
    if (values.size() == 1)
        return values[0];
    return VarArrayOf(std::span<const Variant>(values));
}

Integer TDataSet::FindRecord(bool backward, bool fromEnd, const std::function<bool()>& match)
{
    CheckBrowseMode();
    SyncView();
    // As Next and Prior would: nothing lies beyond an end the cursor has reached.
    if (!fromEnd && (backward ? m_bof : m_eof))
        return 0;
    if (fromEnd && backward && FetchMoreRows(true))
        SyncView();
    const auto size = [this] { return static_cast<Integer>(m_view.Size()); };
    Integer index = fromEnd ? (backward ? size() - 1 : 0) : m_cursor + (backward ? -1 : 1);

    // The fields read the row walked on, as a grid's fields read the row it draws.
    struct TRestore {
        TDataSet& DataSet;
        Integer Override;
        ~TRestore()
        {
            DataSet.m_activeOverride = Override;
            DataSet.m_calcCache.clear();
        }
    } restore{*this, m_activeOverride};
    // Reading the fields keeps the view in step with changes a handler might make.
    for (;;) {
        if (!backward && index > 0 && index == size()) {
            // The rows fetched may sort anywhere: go on after the row walked last.
            const Cardinal serial = m_view.At(size_t(index - 1))->Serial;
            if (!FetchMoreRows(false))
                return 0;
            index = ViewIndexOf(serial) + 1;
            continue;
        }
        if (index < 0 || index >= size())
            return 0;
        m_activeOverride = index;
        if (HasCalcFields())
            m_calcCache.clear();
        if (match())
            return index + 1;
        index += backward ? -1 : 1;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Bookmarks

Integer TDataSet::ViewIndexOf(Cardinal serial) const
{
    SyncView();
    const TDSStore* store = Store();
    const TDSRow* row = serial != 0 && store ? store->FindSerial(serial) : nullptr;
    return row ? m_view.IndexOf(*row) : -1;
}

TBookmark TDataSet::GetBookmark() const
{
    if (!m_cursorOpen)
        return {};
    const TDSRow* row = ActiveRow();
    if (!row)
        return {};
    return TBookmark{Store(), row->Serial};
}

void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    CheckBrowseMode();
    const Integer index = bookmark.Store == Store() ? ViewIndexOf(bookmark.Serial) : -1;
    if (index < 0)
        Error("Record not found");
    BeforeScroll(this);
    JumpTo(index);
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const
{
    if (!m_cursorOpen || !bookmark || bookmark.Store != Store())
        return false;
    return ViewIndexOf(bookmark.Serial) >= 0;
}

Integer TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const
{
    if (!a && !b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    if (a.Serial == b.Serial)
        return 0;
    const Integer ia = ViewIndexOf(a.Serial);
    const Integer ib = ViewIndexOf(b.Serial);
    if (ia == ib)
        return 0;
    return ia < ib ? -1 : 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Filter expressions: field comparisons joined by and, or and not, as in
//     MK001 = 'Y*' and (FLAG > 0 or FLAG is null)
// A text ending in * matches by its start unless foNoPartialCompare; foCaseInsensitive folds letters.

struct TDataSet::TFilterNode {
    enum Kind { Or, And, Not, Compare, IsNull, IsNotNull, FieldRef, Literal };
    Kind NodeKind = Literal;
    AnsiString Op;  // for Compare: = <> < > <= >=
    AnsiString Name;
    Variant Value;
    std::vector<std::shared_ptr<TFilterNode>> Children;
};

namespace {

class TFilterParser {
public:
    using Node = TDataSet::TFilterNode;

    TFilterParser(const AnsiString& text, const TDataSet* dataSet) : m_text(text), m_dataSet(dataSet) {}

    std::shared_ptr<Node> Parse()
    {
        Next();
        auto node = ParseOr();
        if (m_token != End)
            Fail();
        return node;
    }

private:
    enum Token { End, Name, String, Number, Op, LParen, RParen, KwAnd, KwOr, KwNot, KwIs, KwNull };

    [[noreturn]] void Fail() const { DatabaseErrorFmt("Filter expression incorrectly formed: %s", {m_text}); }

    void Next()
    {
        while (m_pos < m_text.size() && static_cast<unsigned char>(m_text[m_pos]) <= ' ')
            ++m_pos;
        m_word.clear();
        if (m_pos >= m_text.size()) {
            m_token = End;
            return;
        }
        const char c = m_text[m_pos];
        if (c == '(' || c == ')') {
            ++m_pos;
            m_token = c == '(' ? LParen : RParen;
            return;
        }
        if (c == '\'' || c == '"') {
            ++m_pos;
            while (m_pos < m_text.size()) {
                if (m_text[m_pos] == c) {
                    if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == c) {
                        m_word += c;
                        m_pos += 2;
                        continue;
                    }
                    break;
                }
                m_word += m_text[m_pos++];
            }
            if (m_pos >= m_text.size())
                Fail();
            ++m_pos;
            m_token = String;
            return;
        }
        if (c == '[') {
            const auto close = m_text.find(']', m_pos);
            if (close == AnsiString::npos)
                Fail();
            m_word = m_text.substr(m_pos + 1, close - m_pos - 1);
            m_pos = close + 1;
            m_token = Name;
            return;
        }
        if (std::strchr("=<>", c)) {
            m_word = c;
            ++m_pos;
            if (m_pos < m_text.size() && (m_text[m_pos] == '=' || (c == '<' && m_text[m_pos] == '>'))) {
                m_word += m_text[m_pos];
                ++m_pos;
            }
            m_token = Op;
            return;
        }
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
            while (m_pos < m_text.size() && (std::isdigit(static_cast<unsigned char>(m_text[m_pos])) ||
                                             m_text[m_pos] == '.' || m_text[m_pos] == '-' || m_text[m_pos] == 'E' ||
                                             m_text[m_pos] == 'e'))
                m_word += m_text[m_pos++];
            m_token = Number;
            return;
        }
        while (m_pos < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) ||
                                         m_text[m_pos] == '_' || static_cast<unsigned char>(m_text[m_pos]) >= 0x80))
            m_word += m_text[m_pos++];
        if (m_word.empty())
            Fail();
        const AnsiString upper = UpperCase(m_word);
        m_token = upper == "AND" ? KwAnd : upper == "OR" ? KwOr : upper == "NOT" ? KwNot : upper == "IS" ? KwIs
                : upper == "NULL" ? KwNull : Name;
    }

    std::shared_ptr<Node> Make(Node::Kind kind)
    {
        auto node = std::make_shared<Node>();
        node->NodeKind = kind;
        return node;
    }

    std::shared_ptr<Node> ParseOr()
    {
        auto left = ParseAnd();
        while (m_token == KwOr) {
            Next();
            auto node = Make(Node::Or);
            node->Children = {left, ParseAnd()};
            left = node;
        }
        return left;
    }

    std::shared_ptr<Node> ParseAnd()
    {
        auto left = ParseNot();
        while (m_token == KwAnd) {
            Next();
            auto node = Make(Node::And);
            node->Children = {left, ParseNot()};
            left = node;
        }
        return left;
    }

    std::shared_ptr<Node> ParseNot()
    {
        if (m_token == KwNot) {
            Next();
            auto node = Make(Node::Not);
            node->Children = {ParseNot()};
            return node;
        }
        return ParseCompare();
    }

    std::shared_ptr<Node> ParseCompare()
    {
        auto left = ParseOperand();
        if (m_token == KwIs) {
            Next();
            bool negate = false;
            if (m_token == KwNot) {
                negate = true;
                Next();
            }
            if (m_token != KwNull)
                Fail();
            Next();
            auto node = Make(negate ? Node::IsNotNull : Node::IsNull);
            node->Children = {left};
            return node;
        }
        if (m_token != Op)
            return left;
        auto node = Make(Node::Compare);
        node->Op = m_word;
        Next();
        node->Children = {left, ParseOperand()};
        return node;
    }

    std::shared_ptr<Node> ParseOperand()
    {
        std::shared_ptr<Node> node;
        switch (m_token) {
        case LParen:
            Next();
            node = ParseOr();
            if (m_token != RParen)
                Fail();
            Next();
            return node;
        case Name:
            if (!m_dataSet->FindField(m_word))
                DatabaseErrorFmt("Field '%s' not found", {m_word}, m_dataSet);
            node = Make(Node::FieldRef);
            node->Name = m_word;
            break;
        case String:
            node = Make(Node::Literal);
            node->Value = Variant(m_word);
            break;
        case Number: {
            double number;
            if (!TryStrToFloat(m_word, number))
                Fail();
            node = Make(Node::Literal);
            node->Value = Variant(number);
            break;
        }
        case KwNull:
            node = Make(Node::Literal);
            node->Value = Null();
            break;
        default:
            Fail();
        }
        Next();
        return node;
    }

    const AnsiString& m_text;
    const TDataSet* m_dataSet;
    size_t m_pos = 0;
    Token m_token = End;
    AnsiString m_word;
};

Variant EvalOperand(const TDataSet::TFilterNode& node, const TDataSet* dataSet)
{
    if (node.NodeKind == TDataSet::TFilterNode::FieldRef)
        return dataSet->FieldByName(node.Name)->Value();
    return node.Value;
}

bool EvalNode(const TDataSet::TFilterNode& node, const TDataSet* dataSet, TFilterOptions options)
{
    using Node = TDataSet::TFilterNode;
    switch (node.NodeKind) {
    case Node::Or:
        return EvalNode(*node.Children[0], dataSet, options) || EvalNode(*node.Children[1], dataSet, options);
    case Node::And:
        return EvalNode(*node.Children[0], dataSet, options) && EvalNode(*node.Children[1], dataSet, options);
    case Node::Not:
        return !EvalNode(*node.Children[0], dataSet, options);
    case Node::IsNull:
        return EvalOperand(*node.Children[0], dataSet).IsNull();
    case Node::IsNotNull:
        return !EvalOperand(*node.Children[0], dataSet).IsNull();
    case Node::Compare: {
        const Variant a = EvalOperand(*node.Children[0], dataSet);
        const Variant b = EvalOperand(*node.Children[1], dataSet);
        if (a.IsNull() || b.IsNull() || a.IsEmpty() || b.IsEmpty())
            return false;
        int order;
        if (VarIsStr(a) && VarIsStr(b)) {
            AnsiString left = a.AsString(), right = b.AsString();
            const bool caseInsensitive = options.Contains(foCaseInsensitive);
            if (!options.Contains(foNoPartialCompare) && !right.empty() && right.back() == '*' &&
                (node.Op == "=" || node.Op == "<>")) {
                right.pop_back();
                const bool match = TextMatches(left, right, caseInsensitive, true);
                return node.Op == "=" ? match : !match;
            }
            order = caseInsensitive ? AnsiCompareText(left, right) : AnsiCompareStr(left, right);
        } else {
            const double x = a.AsDouble(), y = b.AsDouble();
            order = x < y ? -1 : (y < x ? 1 : 0);
        }
        if (node.Op == "=")
            return order == 0;
        if (node.Op == "<>")
            return order != 0;
        if (node.Op == "<")
            return order < 0;
        if (node.Op == ">")
            return order > 0;
        if (node.Op == "<=")
            return order <= 0;
        return order >= 0;
    }
    case Node::FieldRef: {
        const Variant v = EvalOperand(node, dataSet);
        return !v.IsNull() && !v.IsEmpty() && v.AsBoolean();
    }
    case Node::Literal:
        return !node.Value.IsNull() && node.Value.AsBoolean();
    }
    return false;
}

} // namespace

bool TDataSet::EvaluateFilter()
{
    if (m_filterText.empty())
        return true;
    if (!m_filterExpr || m_filterExprText != m_filterText) {
        m_filterExpr = TFilterParser(m_filterText, this).Parse();
        m_filterExprText = m_filterText;
    }
    return EvalNode(*m_filterExpr, this, m_filterOptions);
}

bool TDataSet::RecordFiltered(TDSRow* row)
{
    if (!m_filtered)
        return true;
    TDSRow* savedRow = m_filterRow;
    const TDataSetState savedState = m_state;
    m_filterRow = row;
    m_state = dsFilter;
    bool accept = true;
    try {
        accept = EvaluateFilter();
        if (accept && OnFilterRecord)
            OnFilterRecord(this, accept);
    } catch (...) {
        m_filterRow = savedRow;
        m_state = savedState;
        throw;
    }
    m_filterRow = savedRow;
    m_state = savedState;
    return accept;
}
