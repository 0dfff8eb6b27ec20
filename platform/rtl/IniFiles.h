// Settings files in the Windows profile format, read and written with the Windows profile rules:
//   - sections and keys are compared without regard to case; of two equal sections or keys the first wins;
//   - names and values are trimmed; a value in matching quotes ('x' or "x") is read without them;
//   - lines starting with ";" are comments; a key line without "=" has no value (reads as the default);
//   - a missing or unreadable file reads as empty; writing creates the file (not its folder), changes only
//     the line concerned and keeps every other line, comment and blank line as it was;
//   - the file's bytes are ANSI text; its name goes through the path service.
// A name or value that would break the file's structure (a line break, a key with "=" or starting with ";" or
// "[", a section with "]") is refused with EIniFileException instead of being written.
#pragma once

#include "platform/rtl/SysUtils.h"

#include <memory>
#include <optional>
#include <vector>

class TStrings;
class TIniDocument;

YR_DECLARE_EXCEPTION(EIniFileException, Exception);

class TCustomIniFile {
public:
    explicit TCustomIniFile(AnsiString fileName) : m_fileName(std::move(fileName)) {}
    virtual ~TCustomIniFile() = default;
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;

    const AnsiString& FileName() const { return m_fileName; }

    virtual AnsiString ReadString(const AnsiString& section, const AnsiString& ident,
                                  const AnsiString& defaultValue) = 0;
    virtual void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) = 0;
    // Key names of a section in file order (duplicates included), section names (first spelling, once each).
    virtual std::vector<AnsiString> SectionKeys(const AnsiString& section) = 0;
    virtual std::vector<AnsiString> SectionNames() = 0;
    virtual void EraseSection(const AnsiString& section) = 0;
    virtual void DeleteKey(const AnsiString& section, const AnsiString& ident) = 0;
    virtual void UpdateFile() = 0;

    // "0x1F" reads as hexadecimal; anything that is not a number gives the default.
    Integer ReadInteger(const AnsiString& section, const AnsiString& ident, Integer defaultValue);
    void WriteInteger(const AnsiString& section, const AnsiString& ident, Integer value);
    // A number other than 0 is true ("1", "-1"); text that is not a number gives the default.
    bool ReadBool(const AnsiString& section, const AnsiString& ident, bool defaultValue);
    void WriteBool(const AnsiString& section, const AnsiString& ident, bool value);
    double ReadFloat(const AnsiString& section, const AnsiString& ident, double defaultValue);
    void WriteFloat(const AnsiString& section, const AnsiString& ident, double value);

    // Each list is cleared first. ReadSectionValues gives "key=value" per key line, every line of a
    // duplicated key with the first one's value.
    void ReadSection(const AnsiString& section, TStrings* strings);
    void ReadSections(TStrings* strings);
    void ReadSectionValues(const AnsiString& section, TStrings* strings);
    // As the class library: a section exists when it holds at least one key.
    bool SectionExists(const AnsiString& section);
    bool ValueExists(const AnsiString& section, const AnsiString& ident);

protected:
    void SetFileName(const AnsiString& fileName) { m_fileName = fileName; }

private:
    AnsiString m_fileName;
};

// Reads the file at every call and writes it at every change, as the Windows profile functions do.
class TIniFile : public TCustomIniFile {
public:
    explicit TIniFile(const AnsiString& fileName) : TCustomIniFile(fileName) {}

    AnsiString ReadString(const AnsiString& section, const AnsiString& ident,
                          const AnsiString& defaultValue) override;
    void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) override;
    std::vector<AnsiString> SectionKeys(const AnsiString& section) override;
    std::vector<AnsiString> SectionNames() override;
    void EraseSection(const AnsiString& section) override;
    void DeleteKey(const AnsiString& section, const AnsiString& ident) override;
    void UpdateFile() override {}
};

// Reads the file once; changes stay in memory until UpdateFile writes them. A file that exists but could not
// be read is never replaced by UpdateFile.
class TMemIniFile : public TCustomIniFile {
public:
    explicit TMemIniFile(const AnsiString& fileName);
    ~TMemIniFile() override;

    AnsiString ReadString(const AnsiString& section, const AnsiString& ident,
                          const AnsiString& defaultValue) override;
    void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) override;
    std::vector<AnsiString> SectionKeys(const AnsiString& section) override;
    std::vector<AnsiString> SectionNames() override;
    void EraseSection(const AnsiString& section) override;
    void DeleteKey(const AnsiString& section, const AnsiString& ident) override;
    void UpdateFile() override;
    // Points at another file; reload reads it, dropping unsaved changes.
    void Rename(const AnsiString& fileName, bool reload);

private:
    std::unique_ptr<TIniDocument> m_document;
    bool m_complete = true; // the file was read whole (or is missing): UpdateFile may replace it
};
