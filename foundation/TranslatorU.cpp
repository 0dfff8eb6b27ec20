/*
 * Converts text between GB and BIG5 one character at a time, through two tables read from a file
 * named Language. A character pair is turned into a table index, and the entry there is the code
 * in the other encoding; a pair without a usable entry goes through the system's code pages 936
 * and 950. The tables are shared by the whole process and filled by the first conversion that
 * finds its own table empty. TTranslator is a separate route that uses none of this: it hands the
 * text to functions of a loaded library.
 */
#include "foundation/TranslatorU.h"

#include "foundation/TarvenorINI.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/FileUtils.h"
#include "platform/ui/Forms.h"

#include <algorithm>
#include <vector>

const char* const TranslatorLibraryName = "Vklanguage.dll";

namespace {

// The two tables of the table file, kept for the life of the library.
std::vector<Word> g_big5Table;
// Indexed by GBCharIndex and holding BIG5 codes; the other table is the reverse, indexed by
// BIG5CharIndex. An empty table means "not loaded".
std::vector<Word> g_gbTable;

// The cast matters where char is signed: a byte such as 0xA1 would otherwise be negative and fail
// every range test.
Byte At(const AnsiString& s, size_t i)
{
    return static_cast<Byte>(s[i]);
}

bool IsHexDigit(char c)
{
    // Lower-case digits are refused, so a table line that uses them makes the load fail.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The code of a table line: the four hexadecimal digits after the first "=" and its prefix character.
Word EntryCode(const AnsiString& line)
{
    const auto equals = line.find('=');
    const AnsiString value = equals == AnsiString::npos ? line : line.substr(equals + 1);
    const AnsiString digits = value.size() >= 5 ? value.substr(1, 4) : AnsiString();
    if (digits.size() != 4 || !std::all_of(digits.begin(), digits.end(), IsHexDigit))
        throw EConvertError(Format("'%s' is not a valid code of the table file Language", {value}));
    return static_cast<Word>(std::stoul(digits, nullptr, 16));
}

// Both bytes blank or control characters: no mapping.
bool IsMapping(Word code)
{
    // 0x2020 and 0x0000 are not mappings, 0xA1A1 is. Since 0 can never be a mapping, TableCode can
    // use it for "none".
    return (code >> 8) > 0x20 || (code & 0xFF) > 0x20;
}

// The client folder from the settings comes first; the program's own folder is tried when that
// path is empty or has no such file. An empty result means neither has it.
AnsiString TableFileName()
{
    const AnsiString client = TTarvenorIniC().ClientPath;
    if (!client.empty()) {
        const AnsiString name = IncludeTrailingBackslash(client) + "Language";
        if (FileExists(name))
            return name;
    }
    const AnsiString beside = ExtractFilePath(ProgramFileName()) + "Language";
    return FileExists(beside) ? beside : AnsiString();
}

// One character through the system: the pair decoded with one code page, its first character encoded with
// the other. Answers how many bytes the character took: a pair the system reads as two characters (a lead
// byte that does not lead there) gives up only its first byte, so the second is converted on its own.
size_t SystemConvert(const AnsiString& pair, Cardinal from, Cardinal to, AnsiString& out)
{
    const WideString wide = MultiByteToWide(from, pair);
    if (wide.empty()) {
        out += '?';
        return 2;
    }
    out += WideToMultiByte(to, wide.substr(0, 1));
    return wide.size() > 1 ? 1 : 2;
}

void AppendCode(AnsiString& out, Word code)
{
    out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
}

bool IsGBPair(const AnsiString& s, size_t i)
{
    // Second bytes below 0x40 pass here, but GBCharIndex gives -1 for them, which leaves the
    // decision to SystemConvert.
    return i + 1 < s.size() && At(s, i) >= 0x81 && At(s, i + 1) != 0x7F;
}

bool IsBIG5Pair(const AnsiString& s, size_t i)
{
    if (i + 1 >= s.size() || At(s, i) < 0x80)
        return false;
    const Byte t = At(s, i + 1);
    return (t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE);
}

// The table's code of a character, or 0 when it has none.
Word TableCode(const std::vector<Word>& table, Integer index)
{
    if (index < 0 || index >= Integer(table.size()) || !IsMapping(table[index]))
        return 0;
    return table[index];
}

} // namespace

// Four blocks laid end to end: 94 codes per lead byte from 0, then 191 from 8178, 97 from 14290
// and 97 from 22535. The pair B0 A1 gives 15 * 94 + 0 = 1410, and 81 40 gives 8178. The order must
// match the GB lines of the table file.
Integer GBCharIndex(Byte a, Byte t)
{
    if (((a >= 0xA1 && a <= 0xA9) || (a >= 0xB0 && a <= 0xF7)) && t >= 0xA1 && t <= 0xFE)
        return (a - 0xA1) * 94 + (t - 0xA1);
    if (a >= 0x81 && a <= 0xA0 && t >= 0x40 && t <= 0xFE)
        return 8178 + (a - 0x81) * 191 + (t - 0x40);
    if (a >= 0xAA && a <= 0xFE && t >= 0x40 && t <= 0xA0)
        return 14290 + (a - 0xAA) * 97 + (t - 0x40);
    if (a >= 0xA8 && a <= 0xA9 && t >= 0x40 && t <= 0xA0)
        return 22535 + (a - 0xA8) * 97 + (t - 0x40);
    return -1;
}

Integer BIG5CharIndex(Byte a, Byte t)
{
    if (a < 0xA1)
        return -1;
    if (t >= 0x40 && t <= 0x7E)
        return (a - 0xA1) * 157 + (t - 0x40);
    // Second bytes 0x40 to 0x7E fill columns 0 to 62, so 0xA1 must land on 63: 0xA1 - 0x62 = 63.
    // That makes 157 columns per lead byte.
    if (t >= 0xA1 && t <= 0xFE)
        return (a - 0xA1) * 157 + (t - 0x62);
    return -1;
}

void LoadLanguageTable()
{
    const AnsiString fileName = TableFileName();
    if (fileName.empty()) {
        Application->MessageBox("Can't find file Language !!");
        // The tables stay empty, so conversions still run through the system code pages, and the
        // next one looks for the file and shows the message again.
        return;
    }
    std::unique_ptr<TStringList, TObjectFree> lines(TStringList::Create());
    lines->LoadFromFile(fileName);
    std::vector<AnsiString> kept;
    Integer big5Count = 0, gbCount = 0;
    for (Integer i = 0; i < lines->Count(); ++i) {
        const AnsiString line = lines->Strings(i);
        if (Trim(line).empty() || line[0] == '[')
            continue;
        kept.push_back(line);
        // Only the counts come from the prefixes. Entries are then taken by position, so the file
        // must list all BIG5 lines first and the GB lines after them, each in index order; any
        // other kept line would shift the entries behind it.
        if (line.starts_with("BIG5"))
            ++big5Count;
        else if (line.starts_with("GB"))
            ++gbCount;
    }
    std::vector<Word> big5(big5Count), gb(gbCount);
    for (Integer i = 0; i < big5Count; ++i)
        big5[i] = EntryCode(kept[i]);
    for (Integer j = 0; j < gbCount; ++j)
        gb[j] = EntryCode(kept[big5Count + j]);
    // Replaced only after every line has been decoded: an exception from EntryCode leaves the
    // previous tables as they were.
    g_big5Table = std::move(big5);
    g_gbTable = std::move(gb);
}

// The next conversion finds its table empty and loads the file again.
void ReleaseLanguageTable()
{
    g_big5Table.clear();
    g_gbTable.clear();
}

Integer GBTableCount()
{
    return Integer(g_gbTable.size());
}

Integer BIG5TableCount()
{
    return Integer(g_big5Table.size());
}

AnsiString ConvertGBToBig5(const AnsiString& S)
{
    if (g_gbTable.empty())
        LoadLanguageTable();
    AnsiString out;
    out.reserve(S.size() + 2);
    for (size_t i = 0; i < S.size();) {
        if (At(S, i) == 0x80) { // the GB euro sign
            out += "\xA3\xE1";
            ++i;
        } else if (IsGBPair(S, i)) {
            if (const Word code = TableCode(g_gbTable, GBCharIndex(At(S, i), At(S, i + 1)))) {
                AppendCode(out, code);
                i += 2;
            } else {
                i += SystemConvert(S.substr(i, 2), 936, 950, out);
            }
        } else {
            // Single bytes are copied unchanged, including a lead byte that ends the text.
            out += S[i++];
        }
    }
    return out;
}

AnsiString ConvertBig5ToGB(const AnsiString& S)
{
    if (g_big5Table.empty())
        LoadLanguageTable();
    AnsiString out;
    out.reserve(S.size());
    for (size_t i = 0; i < S.size();) {
        if (!IsBIG5Pair(S, i)) {
            out += S[i++];
            continue;
        }
        const Integer index = BIG5CharIndex(At(S, i), At(S, i + 1));
        // Tested before the table lookup, so the table's own entry for this pair is not used. Its
        // index is 2 * 157 + 127 = 441; with a table too short to reach it, the pair goes to
        // SystemConvert.
        if (At(S, i) == 0xA3 && At(S, i + 1) == 0xE1 && index >= 0 && index < Integer(g_big5Table.size())) {
            out += '\x80'; // the BIG5 euro sign
            i += 2;
        } else if (const Word code = TableCode(g_big5Table, index)) {
            AppendCode(out, code);
            i += 2;
        } else {
            i += SystemConvert(S.substr(i, 2), 950, 936, out);
        }
    }
    return out;
}

// ---- TTranslator ----

TTranslator::TTranslator()
{
    m_library = LoadLibrary(TranslatorLibraryName);
    if (!m_library)
        throw Exception(Format("Load Library %s Error!", {TranslatorLibraryName}));
    m_GBtoBIG5 = reinterpret_cast<TConvertProc>(GetProcAddress(m_library, "GBtoBIG5"));
    m_BIG5toGB = reinterpret_cast<TConvertProc>(GetProcAddress(m_library, "BIG5toGB"));
    m_GetBIG5Data = GetProcAddress(m_library, "GetBIG5Data");
    m_GetGBData = GetProcAddress(m_library, "GetGBData");
    m_SaveOrder = GetProcAddress(m_library, "SaveOrder");
    // Only the two conversion functions are required; the other three pointers may stay null.
    if (!m_GBtoBIG5 || !m_BIG5toGB) {
        // The destructor does not run when a constructor throws, so the library has to be freed
        // here.
        FreeLibrary(m_library);
        m_library = nullptr;
        throw Exception("Get Library Procedure Address Error!");
    }
}

TTranslator::~TTranslator()
{
    if (m_library)
        FreeLibrary(m_library);
}

AnsiString TTranslator::Call(TConvertProc proc, const AnsiString& S)
{
    if (!proc)
        return S;
    AnsiString result;
    // The library function delivers its text through the second argument.
    proc(S, result);
    return result;
}

AnsiString TTranslator::GBtoBIG5(const AnsiString& S) const
{
    return Call(m_GBtoBIG5, S);
}

AnsiString TTranslator::BIG5toGB(const AnsiString& S) const
{
    return Call(m_BIG5toGB, S);
}
