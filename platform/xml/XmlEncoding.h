// Byte-level helpers of the XML documents: the declaration, byte-order marks and encodings.
#pragma once

#include "platform/rtl/System.h"

#include <optional>
#include <string>
#include <string_view>

namespace xmldom {

// The XML declaration at the very start of a text ("<?xml ... ?>"), read without parsing the rest.
struct Declaration {
    std::string data;     // what stands between "<?xml" and "?>", trimmed
    std::string encoding; // the encoding pseudo-attribute, empty when not given
};
std::optional<Declaration> ReadDeclaration(std::string_view text);
// A pseudo-attribute ("version", "encoding", ...) of a declaration's data; empty when missing.
std::string PseudoAttribute(std::string_view data, std::string_view name);

// The Windows code page that decodes an encoding name of its family (GB2312/GBK read as 936, BIG5
// as 950, ...); 0 when the name is not one of them.
Cardinal CodePageOfEncoding(std::string_view name);
bool IsUtf8Encoding(std::string_view name);
bool IsUtf16Encoding(std::string_view name);
// The converter name that writes an encoding (the code-page families by their Windows name).
std::string WriterEncodingName(std::string_view name);

// A file's bytes turned into UTF-8 by its byte-order mark or declared encoding. No value when the
// encoding is one that libxml2 must decode itself from the bytes as they are.
std::optional<std::string> FileBytesToUtf8(std::string_view bytes);

// UTF-8 as UTF-16 little-endian bytes behind a byte-order mark.
std::string Utf8ToUtf16LEWithBom(std::string_view utf8);

// Characters that XML 1.0 does not allow in text (control characters other than tab, LF and CR).
bool HasForbiddenControlCharacter(std::string_view utf8);
// Leading and trailing XML white space (blank, tab, CR, LF) removed.
std::string TrimXmlSpace(std::string_view text);
bool IsXmlSpaceOnly(std::string_view text);

} // namespace xmldom
