#include "services/appserver/ProgramSettings.h"

#include "platform/rtl/SysUtils.h"

namespace {

AnsiString OneLine(AnsiString value)
{
    for (char& c : value)
        if (c == '\r' || c == '\n')
            c = ' ';
    return value;
}

} // namespace

TProgramSettings TProgramSettings::Load(DbConnection& system, const AnsiString& programID, const AnsiString& userID)
{
    TProgramSettings settings;
    auto rows = system.Prepare("SELECT MS002, MS003 FROM ZEBMS WHERE UPPER(MS001) = UPPER(?) ORDER BY rowid");
    rows->Bind(1, programID);
    while (rows->Step())
        settings.Set(Trim(rows->AsText(0)), rows->AsText(1));

    settings.Set("USER_GROUP", system.QueryValue("SELECT MA003 FROM VKTMA WHERE MA001 = ?", {userID}).AsText());
    AnsiString power, extra, groups;
    auto rights = system.Prepare("SELECT ME003, ME004, ME005 FROM VKTME WHERE ME001 = ? AND UPPER(ME002) = UPPER(?)");
    rights->BindAll({userID, programID});
    if (rights->Step()) {
        power = rights->AsText(0);
        extra = rights->AsText(1);
        groups = rights->AsText(2);
    }
    rights->Reset();
    settings.Set("POWER_DATA", power);
    settings.Set("EX_POWER", extra);
    settings.Set("GROUP_LIST", groups);
    return settings;
}

AnsiString TProgramSettings::Value(const AnsiString& name) const
{
    for (const auto& [key, value] : m_items)
        if (SameText(key, name))
            return value;
    return {};
}

void TProgramSettings::Set(const AnsiString& name, const AnsiString& value)
{
    if (name.empty())
        return;
    for (auto& [key, old] : m_items) {
        if (SameText(key, name)) {
            old = value;
            return;
        }
    }
    m_items.emplace_back(name, value);
}

AnsiString TProgramSettings::Text() const
{
    AnsiString text;
    for (const auto& [name, value] : m_items) {
        if (!text.empty())
            text += "\r\n";
        text += name + "=" + OneLine(value);
    }
    return text;
}

std::vector<AnsiString> SplitKeyList(const AnsiString& list)
{
    std::vector<AnsiString> names;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == AnsiString::npos)
            end = list.size();
        AnsiString item = Trim(list.substr(start, end - start));
        const std::size_t blank = item.find(' ');
        if (blank != AnsiString::npos)
            item.resize(blank);
        if (!item.empty())
            names.push_back(item);
        start = end + 1;
    }
    return names;
}
