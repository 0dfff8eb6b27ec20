/*
 * Swaps the process's conversion services for functions that cut a text into runs: stretches
 * without a special pair go to the plain services, and the special pairs are worked out by
 * arithmetic in between. PairOf reverses MappedPair's arithmetic, so the two must change together.
 * A file-level object drives installation and removal from its constructor and destructor, with
 * g_installed telling the destructor's path whether there is anything to remove.
 */
#include "foundation/BIG5Patch.h"

#include "foundation/TarvenorINI.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"

#include <atomic>

namespace {

std::atomic<bool> g_installed{false};

bool Patches(Cardinal codePage)
{
    return codePage == 950 || (codePage == CP_ACP && GetACP() == 950);
}

// The wide character of a pair the system does not define; 0 for any other pair.
char16_t MappedPair(Byte lead, Byte trail)
{
    // The trail makes the high byte and the lead the low byte: 0x81 0x80 gives 0xA0 * 256 + 1 =
    // 0xA001.
    if (lead > 0x80 && trail >= 0x80 && trail <= 0xA0)
        return char16_t((trail + 0x20) * 256 + (lead - 0x80));
    // 0xA3 0xC0 gives 0xC101 and 0xA3 0xE1 gives 0xC122; trail 0xE0 is in neither range and
    // converts plainly.
    if (lead == 0xA3 && ((trail >= 0xC0 && trail <= 0xDF) || (trail >= 0xE1 && trail <= 0xFE)))
        return char16_t(0xC100 + (trail - 0xBF));
    return 0;
}

// The pair of such a wide character; false for any other character.
bool PairOf(char16_t c, Byte& lead, Byte& trail)
{
    const Byte high = Byte(c >> 8), low = Byte(c & 0xFF);
    if (high >= 0xA0 && high <= 0xC0 && low >= 0x01 && low <= 0x7E) {
        lead = Byte(low + 0x80);
        trail = Byte(high - 0x20);
        return true;
    }
    if (high == 0xC1 && ((low >= 0x01 && low <= 0x20) || (low >= 0x22 && low <= 0x3F))) {
        lead = 0xA3;
        trail = Byte(low + 0xBF);
        return true;
    }
    return false;
}

void Restore()
{
    SetConversionServices(nullptr, nullptr);
    g_installed = false;
}

// The unit's initialization and finalization.
struct TBIG5PatchUnit {
    TBIG5PatchUnit() { InitializeBIG5Patch(); }
    ~TBIG5PatchUnit() { FinalizeBIG5Patch(); }
};

const TBIG5PatchUnit g_unit;

} // namespace

bool IsKBIG5Enabled()
{
    try {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKeyReadOnly(LauncherRegistryKey) || !registry.ValueExists("UseKBIG5"))
            return true;
        // A number and a string are both compared as text, so a stored 0 and a stored "0" switch
        // the patch off alike.
        const AnsiString value = registry.GetDataType("UseKBIG5") == rdInteger
                                     ? IntToStr(registry.ReadInteger("UseKBIG5"))
                                     : registry.ReadString("UseKBIG5");
        return value != "0";
    } catch (const Exception&) {
        return true;
    }
}

void InstallBIG5Patch()
{
    SetConversionServices(PatchedMultiByteToWide, PatchedWideToMultiByte);
    g_installed = true;
}

void RemoveBIG5Patch()
{
    Restore();
}

bool IsBIG5PatchInstalled()
{
    return g_installed;
}

bool InitializeBIG5Patch()
{
    if (GetACP() != 950 || !IsKBIG5Enabled())
        return false;
    InstallBIG5Patch();
    return true;
}

void FinalizeBIG5Patch()
{
    if (g_installed)
        Restore();
}

WideString PatchedMultiByteToWide(Cardinal codePage, std::string_view text)
{
    if (!Patches(codePage))
        return PlainMultiByteToWide(codePage, text);
    WideString out;
    size_t runStart = 0;
    auto flush = [&](size_t end) {
        out += PlainMultiByteToWide(codePage, text.substr(runStart, end - runStart));
    };
    for (size_t j = 0; j < text.size();) {
        const Byte lead = Byte(text[j]);
        // A byte up to 0x80, or a last byte with no trail after it, stays in the current run.
        if (lead <= 0x80 || j + 1 >= text.size()) {
            ++j;
            continue;
        }
        if (const char16_t mapped = MappedPair(lead, Byte(text[j + 1]))) {
            flush(j);
            out += mapped;
            runStart = j + 2;
        }
        // Both bytes are passed even when the pair is not mapped, so a trail byte above 0x80 is
        // not taken for the next lead.
        j += 2;
    }
    flush(text.size());
    return out;
}

AnsiString PatchedWideToMultiByte(Cardinal codePage, std::u16string_view text)
{
    if (!Patches(codePage))
        return PlainWideToMultiByte(codePage, text);
    AnsiString out;
    size_t runStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        Byte lead = 0, trail = 0;
        // Only a character the system cannot write takes the pair.
        if (!PairOf(text[i], lead, trail) || PlainWideToMultiByte(codePage, text.substr(i, 1)) != "?")
            continue;
        // The characters since the last pair go out first, which keeps the order.
        out += PlainWideToMultiByte(codePage, text.substr(runStart, i - runStart));
        out += char(lead);
        out += char(trail);
        runStart = i + 1;
    }
    out += PlainWideToMultiByte(codePage, text.substr(runStart));
    return out;
}
