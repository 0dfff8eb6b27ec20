// The lexical pieces of an SQL text, for translating the framework's dialect and checking outside text without
// mistaking the inside of a literal, a quoted name or a comment for SQL.
#pragma once

#include <string_view>
#include <vector>

enum class SqlTokenKind {
    Space,
    Comment,      // "-- ..." to the end of the line, "/* ... */"
    Word,         // identifier or keyword
    QuotedName,   // "name", [name], `name`
    String,       // 'text' ('' inside), also N'text'
    Blob,         // X'ABCD'
    Number,
    Param,        // ?, ?1, :name, @name, $name
    Punct,        // operators and punctuation; "||", "<=", ">=", "<>", "!=", "==", "<<", ">>", "->", "->>", "$$"
    Unterminated, // a literal, quoted name or block comment missing its end: the rest of the text
};

struct SqlToken {
    SqlTokenKind Kind;
    std::string_view Text;

    bool IsTrivia() const { return Kind == SqlTokenKind::Space || Kind == SqlTokenKind::Comment; }
    bool IsPunct(std::string_view punct) const { return Kind == SqlTokenKind::Punct && Text == punct; }
    // A word equal to keyword (given in upper case) without regard to case.
    bool IsWord(std::string_view keyword) const;
};

// Utf8: bytes above 0x7F belong to words. Dbcs: GB or BIG5 bytes, where a lead byte takes a trail byte after
// it with it, since a trail byte may look like "\", "]" or "|"; a lead byte before any other byte stands alone.
enum class SqlEncoding { Utf8, Dbcs };

std::vector<SqlToken> TokenizeSql(std::string_view text, SqlEncoding encoding);
