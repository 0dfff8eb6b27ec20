#include "platform/ui/Clipbrd.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Windows.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

class TMemoryClipboard : public TClipboardStore {
public:
    void Clear() override { m_data.clear(); }
    void Set(UINT format, const AnsiString& data) override { m_data[format] = data; }
    std::optional<AnsiString> Get(UINT format) const override
    {
        auto it = m_data.find(format);
        if (it == m_data.end())
            return std::nullopt;
        return it->second;
    }

private:
    std::map<UINT, AnsiString> m_data;
};

struct TClipboardState {
    std::unique_ptr<TClipboardStore> Store = std::make_unique<TMemoryClipboard>();
    bool Open = false;
    bool OpenFails = false;
    std::map<AnsiString, UINT> Formats;
    UINT NextFormat = 0xC000;
};

TClipboardState& State()
{
    static TClipboardState state;
    return state;
}

AnsiString UntilZero(const AnsiString& data)
{
    return data.substr(0, data.find('\0'));
}

// Text held in one text format, read in the other.
std::optional<AnsiString> Synthesized(UINT format)
{
    const TClipboardStore& store = *State().Store;
    if (format == CF_UNICODETEXT) {
        const auto text = store.Get(CF_TEXT);
        if (!text)
            return std::nullopt;
        const WideString wide = MultiByteToWide(CP_ACP, UntilZero(*text)) + u'\0';
        AnsiString bytes;
        for (char16_t c : wide) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        return bytes;
    }
    if (format == CF_TEXT) {
        const auto bytes = store.Get(CF_UNICODETEXT);
        if (!bytes)
            return std::nullopt;
        WideString wide;
        for (size_t i = 0; i + 1 < bytes->size(); i += 2) {
            const auto c = static_cast<char16_t>(static_cast<Byte>((*bytes)[i]) |
                                                 (static_cast<Byte>((*bytes)[i + 1]) << 8));
            if (c == 0)
                break;
            wide += c;
        }
        return WideToMultiByte(CP_ACP, wide) + '\0';
    }
    return std::nullopt;
}

} // namespace

void SetClipboardStore(std::unique_ptr<TClipboardStore> store)
{
    State().Store = store ? std::move(store) : std::make_unique<TMemoryClipboard>();
    State().Open = false;
}

void SetClipboardOpenFailsForTesting(bool fails)
{
    State().OpenFails = fails;
}

bool OpenClipboard(HWND)
{
    auto& state = State();
    if (state.OpenFails || state.Open || !state.Store->Open())
        return false;
    state.Open = true;
    return true;
}

bool CloseClipboard()
{
    auto& state = State();
    if (!state.Open)
        return false;
    state.Open = false;
    state.Store->Close();
    return true;
}

bool EmptyClipboard()
{
    auto& state = State();
    if (!state.Open)
        return false;
    state.Store->Clear();
    return true;
}

bool SetClipboardData(UINT format, const AnsiString& data)
{
    auto& state = State();
    if (!state.Open || format == 0)
        return false;
    state.Store->Set(format, data);
    return true;
}

bool GetClipboardData(UINT format, AnsiString& data)
{
    auto& state = State();
    if (!state.Open)
        return false;
    auto found = state.Store->Get(format);
    if (!found)
        found = Synthesized(format);
    if (!found)
        return false;
    data = *found;
    return true;
}

bool IsClipboardFormatAvailable(UINT format)
{
    return State().Store->Get(format).has_value() || Synthesized(format).has_value();
}

UINT RegisterClipboardFormat(const AnsiString& name)
{
    auto& state = State();
    const AnsiString key = UpperCase(name);
    auto it = state.Formats.find(key);
    if (it != state.Formats.end())
        return it->second;
    const UINT format = state.NextFormat++;
    state.Formats.emplace(key, format);
    return format;
}

// ---- TClipboard ---------------------------------------------------------------------------------------------------

void TClipboard::Open()
{
    if (m_openCount == 0) {
        if (!OpenClipboard(0))
            throw EClipboardException("Cannot open clipboard");
        m_emptied = false;
    }
    ++m_openCount;
}

void TClipboard::Close()
{
    if (m_openCount == 0)
        return;
    if (--m_openCount == 0)
        CloseClipboard();
}

void TClipboard::Clear()
{
    Open();
    EmptyClipboard();
    m_emptied = true;
    Close();
}

void TClipboard::Adding()
{
    if (m_emptied)
        return;
    EmptyClipboard();
    m_emptied = true;
}

bool TClipboard::HasFormat(UINT format) const
{
    return IsClipboardFormatAvailable(format);
}

AnsiString TClipboard::AsText() const
{
    auto* self = const_cast<TClipboard*>(this);
    self->Open();
    AnsiString data;
    const bool found = GetClipboardData(CF_TEXT, data);
    self->Close();
    return found ? UntilZero(data) : AnsiString();
}

void TClipboard::SetAsText(const AnsiString& text)
{
    SetBuffer(CF_TEXT, text.c_str(), static_cast<Integer>(text.size()) + 1);
}

Integer TClipboard::GetTextBuf(char* buffer, Integer size) const
{
    if (!buffer || size <= 0)
        return 0;
    const AnsiString text = AsText();
    const Integer count = std::min<Integer>(static_cast<Integer>(text.size()), size - 1);
    std::memcpy(buffer, text.data(), static_cast<size_t>(count));
    buffer[count] = '\0';
    return count;
}

void TClipboard::SetBuffer(UINT format, const void* data, Integer size)
{
    Open();
    try {
        Adding();
        SetClipboardData(format, AnsiString(static_cast<const char*>(data), static_cast<size_t>(std::max(size, 0))));
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

TClipboard* Clipboard()
{
    static std::unique_ptr<TClipboard, TObjectFree> clipboard(TClipboard::Create());
    return clipboard.get();
}

PUBLISHED(TClipboard, TPersistent)
{
    property("AsText", &TClipboard::AsText, &TClipboard::SetAsText);
}
