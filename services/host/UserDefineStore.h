// Per-user settings behind the counter services "GetUserDefine" and "SetUserDefine", kept in the system
// database's table VKTMG, one row per company, user, program key and path "Section/Key".
//
// A read of a section answers an XML text whose document element, named after the section, holds one element
// per key with the value as its text ("<InputSettings003><IsColorManage>True</IsColorManage></InputSettings003>");
// keys kept under the all-programs key of twenty asterisks count for every program unless the program has its
// own. A section without keys answers an empty text. The path "." writes a whole section: the value is an XML
// document named after the section, whose child elements become its keys and whose attributes are kept as
// keys "@name" and given back as attributes.
#pragma once

#include "services/db/Database.h"

extern const char* const AllProgramsKey; // "********************"

class TUserDefineStore {
public:
    explicit TUserDefineStore(DbConnection& SystemDatabase) : m_db(SystemDatabase) {}

    AnsiString Read(const AnsiString& Company, const AnsiString& User, const AnsiString& ProgramID,
                    const AnsiString& Section);
    // EOleError for an empty company, user or program key, a path that is not "Section/Key" (XML names) or
    // ".", a value too long for the table, or a "." value that is no XML document.
    void Write(const AnsiString& Company, const AnsiString& User, const AnsiString& ProgramKey,
               const AnsiString& Path, const AnsiString& Value);

private:
    void WriteKey(const AnsiString& Company, const AnsiString& User, const AnsiString& ProgramKey,
                  const AnsiString& Path, const AnsiString& Value);
    void WriteSection(const AnsiString& Company, const AnsiString& User, const AnsiString& ProgramKey,
                      const AnsiString& Document);

    DbConnection& m_db;
};
