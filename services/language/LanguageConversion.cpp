#include "services/language/LanguageConversion.h"

#include <unicode/ucnv.h>
#include <unicode/utrans.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace {

struct ConverterClose {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
struct TransliteratorClose {
    void operator()(UTransliterator* t) const { utrans_close(t); }
};

// One code page: its converter, with "?" for what cannot be encoded.
class CodePage {
public:
    explicit CodePage(const char* name)
    {
        UErrorCode err = U_ZERO_ERROR;
        m_converter.reset(ucnv_open(name, &err));
        if (U_FAILURE(err))
            throw std::runtime_error(std::string("cannot open the code page ") + name);
        ucnv_setSubstChars(m_converter.get(), "?", 1, &err);
    }

    std::u16string Decode(std::string_view text)
    {
        ucnv_resetToUnicode(m_converter.get());
        std::u16string out(text.size() + 1, u'\0');
        UErrorCode err = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(m_converter.get(), out.data(), int32_t(out.size()), text.data(),
                                        int32_t(text.size()), &err);
        if (U_FAILURE(err))
            return {};
        out.resize(n);
        // Bytes the code page does not define read as "?", as the system's tables do.
        for (char16_t& c : out) {
            if (c == 0xFFFD || c == 0x1A)
                c = u'?';
        }
        return out;
    }

    std::string Encode(std::u16string_view text)
    {
        ucnv_resetFromUnicode(m_converter.get());
        std::string out(text.size() * 2 + 1, '\0');
        UErrorCode err = U_ZERO_ERROR;
        const int32_t n = ucnv_fromUChars(m_converter.get(), out.data(), int32_t(out.size()), text.data(),
                                          int32_t(text.size()), &err);
        if (U_FAILURE(err))
            return {};
        out.resize(n);
        return out;
    }

private:
    std::unique_ptr<UConverter, ConverterClose> m_converter;
};

class Script {
public:
    explicit Script(const char16_t* id)
    {
        UErrorCode err = U_ZERO_ERROR;
        m_transliterator.reset(utrans_openU(id, -1, UTRANS_FORWARD, nullptr, 0, nullptr, &err));
        if (U_FAILURE(err))
            throw std::runtime_error("cannot open the script transform");
    }

    std::u16string Apply(const std::u16string& text)
    {
        for (size_t capacity = text.size() * 2 + 16; capacity <= text.size() * 16 + 64; capacity *= 2) {
            std::u16string buffer = text;
            buffer.resize(capacity);
            int32_t length = int32_t(text.size());
            int32_t limit = length;
            UErrorCode err = U_ZERO_ERROR;
            utrans_transUChars(m_transliterator.get(), buffer.data(), &length, int32_t(capacity), 0, &limit, &err);
            if (err == U_BUFFER_OVERFLOW_ERROR)
                continue;
            if (U_FAILURE(err))
                break;
            buffer.resize(length);
            return buffer;
        }
        return text; // the transform failed: the characters stay as they are
    }

private:
    std::unique_ptr<UTransliterator, TransliteratorClose> m_transliterator;
};

struct Conversions {
    std::mutex Lock;
    CodePage GB{"windows-936-2000"};
    CodePage BIG5{"windows-950-2000"};
    Script ToTraditional{u"Hans-Hant"};
    Script ToSimplified{u"Hant-Hans"};
};

Conversions& Shared()
{
    static Conversions conversions;
    return conversions;
}

bool IsAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// The code of one double-byte character in the other code page: 0 when it has none of its own (it becomes "?"
// or another length, or it is a user-defined character, which the table leaves to the system conversion).
unsigned ConvertPair(unsigned code, CodePage& from, Script& script, CodePage& to)
{
    const std::u16string wide = from.Decode(std::string{char(code >> 8), char(code & 0xFF)});
    if (wide.size() != 1 || wide[0] == u'?' || (wide[0] >= 0xE000 && wide[0] <= 0xF8FF))
        return 0;
    const std::string bytes = to.Encode(script.Apply(wide));
    if (bytes.size() != 2)
        return 0;
    return (static_cast<unsigned char>(bytes[0]) << 8) | static_cast<unsigned char>(bytes[1]);
}

void WriteEntry(std::ostream& out, const char* kind, unsigned from, unsigned to)
{
    char line[32];
    std::snprintf(line, sizeof line, "%s%04X=$%04X\r\n", kind, from, to);
    out << line;
}

// The character of each GB index, in the index's order (the rows of the GB index).
unsigned GBCodeOfIndex(unsigned index)
{
    if (index < 8178)
        return ((0xA1 + index / 94) << 8) | (0xA1 + index % 94);
    if (index < 14290)
        return ((0x81 + (index - 8178) / 191) << 8) | (0x40 + (index - 8178) % 191);
    if (index < 22535)
        return ((0xAA + (index - 14290) / 97) << 8) | (0x40 + (index - 14290) % 97);
    return ((0xA8 + (index - 22535) / 97) << 8) | (0x40 + (index - 22535) % 97);
}

unsigned BIG5CodeOfIndex(unsigned index)
{
    const unsigned lead = 0xA1 + index / 157, r = index % 157;
    return (lead << 8) | (r < 63 ? 0x40 + r : 0x62 + r);
}

constexpr unsigned kGBCount = 22535 + 2 * 97;
constexpr unsigned kBIG5Count = 94 * 157;

} // namespace

std::string ConvertGBTextToBIG5(std::string_view gb)
{
    if (IsAscii(gb))
        return std::string(gb);
    Conversions& c = Shared();
    std::lock_guard lock(c.Lock);
    return c.BIG5.Encode(c.ToTraditional.Apply(c.GB.Decode(gb)));
}

std::string ConvertBIG5TextToGB(std::string_view big5)
{
    if (IsAscii(big5))
        return std::string(big5);
    Conversions& c = Shared();
    std::lock_guard lock(c.Lock);
    return c.GB.Encode(c.ToSimplified.Apply(c.BIG5.Decode(big5)));
}

void WriteLanguageTable(std::ostream& out)
{
    Conversions& c = Shared();
    std::lock_guard lock(c.Lock);
    out << "[BIG5]\r\n";
    for (unsigned i = 0; i < kBIG5Count; ++i) {
        const unsigned code = BIG5CodeOfIndex(i);
        WriteEntry(out, "BIG5", code, ConvertPair(code, c.BIG5, c.ToSimplified, c.GB));
    }
    out << "\r\n[GB]\r\n";
    for (unsigned j = 0; j < kGBCount; ++j) {
        const unsigned code = GBCodeOfIndex(j);
        WriteEntry(out, "GB", code, ConvertPair(code, c.GB, c.ToTraditional, c.BIG5));
    }
}
