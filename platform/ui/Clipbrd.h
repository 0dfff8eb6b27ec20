// The clipboard: data by format, opened and closed around each exchange. The store is in this process unless
// a window backend installs one that shares the desktop's clipboard. Text (CF_TEXT) is held with its
// terminating zero byte, as the system's callers write and read it; CF_TEXT and CF_UNICODETEXT stand in for
// each other through the ANSI code page.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/ui/Messages.h"

#include <memory>
#include <optional>

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_UNICODETEXT = 13;

YR_DECLARE_EXCEPTION(EClipboardException, Exception);

// Where clipboard data lives.
class TClipboardStore {
public:
    virtual ~TClipboardStore() = default;
    virtual bool Open() { return true; }
    virtual void Close() {}
    virtual void Clear() = 0;
    virtual void Set(UINT format, const AnsiString& data) = 0;
    virtual std::optional<AnsiString> Get(UINT format) const = 0;
};
// Installs a store; null restores a fresh in-process one.
void SetClipboardStore(std::unique_ptr<TClipboardStore> store);
// While set, opening the clipboard fails (as when another program holds it).
void SetClipboardOpenFailsForTesting(bool fails);

// The system calls; data as bytes. Each fails (false) unless the clipboard is open where it must be.
bool OpenClipboard(HWND owner);
bool CloseClipboard();
bool EmptyClipboard();
bool SetClipboardData(UINT format, const AnsiString& data);
bool GetClipboardData(UINT format, AnsiString& data);
bool IsClipboardFormatAvailable(UINT format);
// A format number for a name (the same name gives the same number), from 0xC000 up.
UINT RegisterClipboardFormat(const AnsiString& name);

class TClipboard : public TPersistent {
    DECLARE_CLASS(TClipboard, TPersistent)
public:
    // Open and Close nest; Open raises EClipboardException "Cannot open clipboard" when it fails.
    void Open();
    void Close();
    void Clear();
    bool HasFormat(UINT format) const;
    // The text up to its terminating zero; empty without text.
    AnsiString AsText() const;
    void SetAsText(const AnsiString& text);
    void SetTextBuf(const char* buffer) { SetAsText(buffer ? buffer : ""); }
    // Copies up to size - 1 bytes and a zero; answers the number of text bytes copied.
    Integer GetTextBuf(char* buffer, Integer size) const;
    void SetBuffer(UINT format, const void* data, Integer size);

private:
    void Adding();

    Integer m_openCount = 0;
    bool m_emptied = false;
};

TClipboard* Clipboard();
