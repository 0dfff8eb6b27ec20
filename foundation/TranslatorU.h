// GB/BIG5 conversion, two ways. TTranslator wraps the outside conversion library "Vklanguage.dll" (the code
// converter's way). ConvertGBToBig5 and ConvertBig5ToGB map each double-byte character through the table file
// "Language" of the installation and fall back on the system's code-page conversion for characters the table
// does not cover (the coded message boxes' way).
#pragma once

#include "platform/rtl/Objects.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"

// The name of the outside GB/BIG5 conversion library.
extern const char* const TranslatorLibraryName;

// The position of a double-byte character in the GB or BIG5 table; -1 when it has none.
Integer GBCharIndex(Byte Lead, Byte Trail);
Integer BIG5CharIndex(Byte Lead, Byte Trail);

// Texts through the table file, which is read on the first conversion that finds its table empty. Without a
// table file each attempt shows "Can't find file Language !!" and converts through the system alone. A table
// value that is not four upper-case hexadecimal digits fails the load with EConvertError, passed on here.
AnsiString ConvertGBToBig5(const AnsiString& S);
AnsiString ConvertBig5ToGB(const AnsiString& S);
// Reads the table file: the client folder's "Language", else the one in the running program's folder.
void LoadLanguageTable();
// Drops both tables; the next conversion reads the file again.
void ReleaseLanguageTable();
Integer GBTableCount();
Integer BIG5TableCount();

// The outside library's two conversions. Creating one loads the library and binds its entry points, raising
// "Load Library Vklanguage.dll Error!" or "Get Library Procedure Address Error!".
class TTranslator : public TObject {
    DECLARE_CLASS(TTranslator, TObject)
public:
    TTranslator();
    ~TTranslator() override;

    // S converted by the library; S unchanged when the entry point is not bound.
    AnsiString GBtoBIG5(const AnsiString& S) const;
    AnsiString BIG5toGB(const AnsiString& S) const;

private:
    // The library's conversions: the converted text is written into Result.
    using TConvertProc = void (*)(const AnsiString& S, AnsiString& Result);

    static AnsiString Call(TConvertProc proc, const AnsiString& S);

    HMODULE m_library = nullptr;
    TConvertProc m_GBtoBIG5 = nullptr;
    TConvertProc m_BIG5toGB = nullptr;
    void* m_GetBIG5Data = nullptr; // looked up, never called
    void* m_GetGBData = nullptr;
    void* m_SaveOrder = nullptr;
};
