#include "platform/com/AutoObject.h"

#include <algorithm>
#include <cctype>

namespace {

// Member names are identifiers in ASCII; case folding byte by byte is exact for them.
std::string KeyOf(std::string_view name)
{
    std::string key(name);
    for (char& c : key)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

} // namespace

const TDispatchTable::Member* TDispatchTable::Find(std::string_view name) const
{
    const std::string key = KeyOf(name);
    for (const TDispatchTable* table = this; table; table = table->m_parent) {
        const auto found = table->m_members.find(key);
        if (found != table->m_members.end())
            return &found->second;
    }
    return nullptr;
}

std::vector<AnsiString> TDispatchTable::Names() const
{
    std::vector<AnsiString> names;
    for (const TDispatchTable* table = this; table; table = table->m_parent)
        for (const auto& [key, member] : table->m_members)
            names.push_back(member.Name);
    std::sort(names.begin(), names.end());
    return names;
}

TDispatchTable::Member& TDispatchTable::Add(std::string_view name)
{
    Member& member = m_members[KeyOf(name)];
    member.Name = AnsiString(name);
    return member;
}

Integer TAutoObject::AddRef() { return ++m_refCount; }

Integer TAutoObject::Release()
{
    const Integer count = --m_refCount;
    if (count == 0)
        delete this;
    return count;
}

const TDispatchTable& TAutoObject::DispatchTable() const
{
    static const TDispatchTable empty;
    return empty;
}

Variant TAutoObject::Invoke(std::string_view name, Word flags, TDispParams& params)
{
    const TDispatchTable::Member* member = DispatchTable().Find(name);
    if (!member)
        throw EOleSysError(Format("The automation object has no member named \"%s\"", {AnsiString(name)}),
                           DISP_E_UNKNOWNNAME);
    if (flags & DISPATCH_PROPERTYPUT) {
        if (!member->Put)
            throw EOleSysError(Format("\"%s\" cannot be assigned", {member->Name}), DISP_E_MEMBERNOTFOUND);
        member->Put(*this, params);
        return Variant();
    }
    if (member->Call)
        return member->Call(*this, params);
    if (member->Get)
        return member->Get(*this, params);
    throw EOleSysError(Format("\"%s\" cannot be read", {member->Name}), DISP_E_MEMBERNOTFOUND);
}
