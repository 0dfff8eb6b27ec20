#include "platform/rtl/Objects.h"

#include "platform/rtl/SysUtils.h"

namespace {

bool SameAsciiText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (ca != cb && !(ca < 0x80 && cb < 0x80 && std::tolower(ca) == std::tolower(cb)))
            return false;
    }
    return true;
}

} // namespace

TMetaClass::TMetaClass(const char* name, TClass parent, Factory factory, const std::type_info& type)
    : m_name(name), m_parent(parent), m_factory(factory), m_type(&type)
{
}

bool TMetaClass::InheritsFrom(TClass other) const
{
    for (TClass cls = this; cls; cls = cls->m_parent)
        if (cls == other)
            return true;
    return false;
}

bool TMetaClass::ClassNameIs(std::string_view name) const
{
    // Class names are identifiers: ASCII case folding is the whole rule.
    return SameAsciiText(m_name, name);
}

TObject* TMetaClass::Create(TComponent* owner) const
{
    if (!m_factory)
        throw EInvalidOperation("Cannot create an instance of the abstract class " + m_name);
    return yr_detail::FinishCreate(m_factory(owner, nullptr));
}

TObject* TMetaClass::CreateItem(TCollection* collection) const
{
    if (!m_factory)
        throw EInvalidOperation("Cannot create an instance of the abstract class " + m_name);
    return yr_detail::FinishCreate(m_factory(nullptr, collection));
}

TClass TObject::StaticClass()
{
    static const TMetaClass meta("TObject", nullptr, yr_detail::FactoryOf<TObject>(), typeid(TObject));
    return &meta;
}

void TObject::Free()
{
    BeforeDestruction();
    delete this;
}

void RaiseInvalidCast()
{
    throw EInvalidCast("Invalid class typecast");
}
