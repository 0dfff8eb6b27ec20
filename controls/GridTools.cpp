/*
 * Copies whole streams to and from the clipboard in the caller's format, and writes strings as
 * bare bytes. StreamToClipboard appends a zero byte and ClipboardToStream drops the last byte, so
 * the two must change together.
 */
#include "controls/GridTools.h"

#include "platform/ui/Clipbrd.h"
#include "platform/ui/Forms.h"

#include <algorithm>

namespace {

constexpr Integer kChunk = 32768;

// The window that opens the clipboard: the main window, else a hidden window made for the call.
class TClipboardOwner {
public:
    TClipboardOwner()
    {
        if (Application && Application->MainForm()) {
            m_window = Application->MainForm()->Handle();
            return;
        }
        // Emptying the clipboard under a null window leaves it without an owner, and storing data
        // then fails.
        m_utility = AllocateHWnd(TWndMethod());
        m_window = m_utility;
    }
    ~TClipboardOwner()
    {
        if (m_utility)
            DeallocateHWnd(m_utility);
    }
    TClipboardOwner(const TClipboardOwner&) = delete;
    TClipboardOwner& operator=(const TClipboardOwner&) = delete;
    HWND Window() const { return m_window; }

private:
    HWND m_window = 0;
    HWND m_utility = 0;
};

} // namespace

void StreamWriteString(TStream* stream, const AnsiString& s)
{
    if (!s.empty())
        stream->WriteBuffer(s.data(), static_cast<Integer>(s.size()));
}

bool StreamToClipboard(TStream* stream, UINT format)
{
    TClipboardOwner owner;
    AnsiString block;
    block.reserve(static_cast<size_t>(stream->Size()) + 1);
    stream->SetPosition(0);
    char chunk[kChunk];
    for (;;) {
        const Integer read = stream->Read(chunk, kChunk);
        if (read <= 0)
            break;
        block.append(chunk, static_cast<size_t>(read));
    }
    block.push_back('\0');
    // The block is complete before the clipboard opens, so a failed read leaves the old contents
    // alone.
    if (!OpenClipboard(owner.Window()))
        return false;
    // Emptying must succeed before storing; the close below runs either way.
    const bool stored = EmptyClipboard() && SetClipboardData(format, block);
    CloseClipboard();
    return stored;
}

void ClipboardToStream(TStream* stream, UINT format)
{
    TClipboardOwner owner;
    if (!OpenClipboard(owner.Window()))
        return;
    AnsiString block;
    const bool have = GetClipboardData(format, block);
    CloseClipboard();
    if (!have || block.empty())
        return;
    stream->SetPosition(0);
    // A stream of 70000 bytes was stored as 70001; it comes back in writes of 32768, 32768 and
    // 4464. A block of one byte writes nothing.
    const auto size = static_cast<Integer>(block.size()) - 1;
    for (Integer done = 0; done < size;) {
        const Integer count = std::min(kChunk, size - done);
        stream->WriteBuffer(block.data() + done, count);
        done += count;
    }
}
