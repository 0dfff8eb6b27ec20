#include "foundation/UserDefINI.h"

#include "foundation/TarvenorINI.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

namespace {

const char* const Section = "VoucherFormatDef";
const char* const NewFormat = "<New>";

} // namespace

TUserDefIni::TUserDefIni() : m_entries(std::make_unique<TStringList>())
{
    const std::unique_ptr<TTarvenorIniC, TObjectFree> settings(TTarvenorIniC::Create());
    m_fileName = IncludeTrailingPathDelimiter(settings->ClientPath) + "UserDef.ini";
    Load();
}

void TUserDefIni::Load()
{
    m_entries->Clear();
    if (!FileExists(m_fileName))
        return;
    TIniFile ini(m_fileName);
    TStringList keys;
    ini.ReadSection(Section, &keys);
    for (Integer i = 0; i < keys.Count(); ++i)
        m_entries->Add(keys[i] + "=" + ini.ReadString(Section, keys[i], ""));
}

AnsiString TUserDefIni::KeyOf(const AnsiString& Program, const AnsiString& Name)
{
    return Program + "_" + StringReplace(Name, "=", "$EQUAL$", rfReplaceAll);
}

AnsiString TUserDefIni::GetFormat(const AnsiString& Program, const AnsiString& Name) const
{
    const Integer index = m_entries->IndexOfName(KeyOf(Program, Name));
    return index < 0 ? AnsiString(NewFormat) : m_entries->ValueFromIndex(index);
}

void TUserDefIni::SetFormat(const AnsiString& Program, const AnsiString& Name, const AnsiString& Format)
{
    TIniFile ini(m_fileName);
    if (SameText(Format, NewFormat))
        ini.DeleteKey(Section, KeyOf(Program, Name));
    else
        ini.WriteString(Section, KeyOf(Program, Name), Format);
    Load();
}

void TUserDefIni::DeleteFormat(const AnsiString& Program, const AnsiString& Name)
{
    TIniFile ini(m_fileName);
    ini.DeleteKey(Section, KeyOf(Program, Name));
}
