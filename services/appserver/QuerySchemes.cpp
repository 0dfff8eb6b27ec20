#include "services/appserver/QuerySchemes.h"

#include "services/appserver/CallArguments.h"
#include "services/db/DbText.h"

const char* const SchemeIncomplete = "查询方案资料不完整!";
const char* const SchemeNameBlank = "方案名不可空白!";
const char* const SchemeNameTooLong = "方案名太长!";
const char* const SchemeExists = "此方案名已存在!";
const char* const SchemeMissing = "此方案不存在!";

namespace {

constexpr Integer kNameSize = 60;    // DOCUS.NCONDITION
constexpr Integer kProgramSize = 20; // DOCUS.PROGRAMME

// A name and program that can be stored, or the error text.
AnsiString CheckKey(const AnsiString& name, const AnsiString& program)
{
    if (program.empty() || !DbTextFits(program, kProgramSize))
        return SchemeIncomplete;
    if (name.empty())
        return SchemeNameBlank;
    if (!DbTextFits(name, kNameSize))
        return SchemeNameTooLong;
    return {};
}

} // namespace

bool TQuerySchemes::Exists(const AnsiString& name, const AnsiString& program)
{
    return m_db.QueryValue("SELECT COUNT(*) FROM DOCUS WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?",
                           {name, m_user, program})
               .AsInt64() > 0;
}

AnsiString TQuerySchemes::Insert(const Variant& scheme, const AnsiString& today)
{
    const AnsiString name = Trim(GbText(ArgElement(scheme, 0)));
    const AnsiString program = Trim(GbText(ArgElement(scheme, 3)));
    if (AnsiString error = CheckKey(name, program); !error.empty())
        return error;
    const AnsiString text = GbText(ArgElement(scheme, 4));
    const Integer page = StrToIntDef(Trim(GbText(ArgElement(scheme, 5))), -1);
    if (page < 0 || page > 2)
        return SchemeIncomplete;
    const bool replace = ArgIsYes(ArgElement(scheme, 6));

    DbTransaction transaction(m_db);
    if (Exists(name, program)) {
        if (!replace)
            return SchemeExists;
        m_db.Execute("UPDATE DOCUS SET CREATE_DATE = ?, VCONDITION = ?, ActivePage = ? "
                     "WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?",
                     {today, text, page, name, m_user, program});
    } else {
        m_db.Execute("INSERT INTO DOCUS (NCONDITION, CREATOR, PROGRAMME, CREATE_DATE, VCONDITION, ActivePage) "
                     "VALUES (?, ?, ?, ?, ?, ?)",
                     {name, m_user, program, today, text, page});
    }
    transaction.Commit();
    return {};
}

AnsiString TQuerySchemes::Delete(const Variant& key)
{
    const AnsiString name = Trim(GbText(ArgElement(key, 0)));
    const AnsiString program = Trim(GbText(ArgElement(key, 2)));
    if (AnsiString error = CheckKey(name, program); !error.empty())
        return error;
    const Int64 removed = m_db.Execute("DELETE FROM DOCUS WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?",
                                       {name, m_user, program});
    return removed > 0 ? AnsiString() : AnsiString(SchemeMissing);
}

AnsiString TQuerySchemes::Rename(const Variant& oldKey, const Variant& newKey)
{
    const AnsiString oldName = Trim(GbText(ArgElement(oldKey, 0)));
    const AnsiString program = Trim(GbText(ArgElement(oldKey, 2)));
    const AnsiString newName = Trim(GbText(ArgElement(newKey, 0)));
    if (AnsiString error = CheckKey(oldName, program); !error.empty())
        return error;
    if (AnsiString error = CheckKey(newName, program); !error.empty())
        return error;
    if (newName == oldName)
        return {};

    DbTransaction transaction(m_db);
    if (!Exists(oldName, program))
        return SchemeMissing;
    if (Exists(newName, program))
        return SchemeExists;
    m_db.Execute("UPDATE DOCUS SET NCONDITION = ? WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?",
                 {newName, oldName, m_user, program});
    transaction.Commit();
    return {};
}
