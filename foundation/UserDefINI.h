// The user file "UserDef.ini" of the client folder: the voucher format chosen as default per program and
// print-format group (section "VoucherFormatDef"). Created for one operation; each creation reads the file.
#pragma once

#include "platform/rtl/Classes.h"

#include <memory>

class TUserDefIni : public TObject {
    DECLARE_CLASS(TUserDefIni, TObject)
public:
    TUserDefIni();

    // Re-reads the section; a missing file leaves the entries empty.
    void Load();
    // The format kept for Program and Name (case-insensitive), "<New>" when there is none.
    AnsiString GetFormat(const AnsiString& Program, const AnsiString& Name) const;
    // Writes Format, or deletes the entry when Format is "<New>" (any case); then reloads.
    void SetFormat(const AnsiString& Program, const AnsiString& Name, const AnsiString& Format);
    void DeleteFormat(const AnsiString& Program, const AnsiString& Name);

    const AnsiString& FileName() const { return m_fileName; }
    const TStringList& Entries() const { return *m_entries; }

private:
    static AnsiString KeyOf(const AnsiString& Program, const AnsiString& Name);

    AnsiString m_fileName;
    std::unique_ptr<TStringList> m_entries;
};
