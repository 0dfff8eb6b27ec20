#include "platform/rtl/TypInfo.h"

#include "platform/rtl/ClassesText.h"

#include <map>
#include <mutex>

using namespace yr_classes;

namespace {

constexpr const char* kUnknownProperty = "Property %s does not exist";
constexpr const char* kInvalidPropertyPath = "Invalid property path";
constexpr const char* kInvalidPropertyValue = "Invalid property value";
constexpr const char* kInvalidPropertyElement = "Invalid property element: %s";
constexpr const char* kInvalidPropertyType = "Invalid property type: %s";
constexpr const char* kReadOnlyProperty = "Property %s is read-only";

std::unique_ptr<TTypeInfo> NewType(TTypeKind kind, const char* name)
{
    auto type = std::make_unique<TTypeInfo>();
    type->Kind = kind;
    type->Name = name;
    return type;
}

// Type information objects live as long as the process; the registry keeps them.
PTypeInfo Keep(std::unique_ptr<TTypeInfo> type)
{
    static std::mutex lock;
    static std::vector<std::unique_ptr<TTypeInfo>> kept;
    std::lock_guard guard(lock);
    kept.push_back(std::move(type));
    return kept.back().get();
}

PTypeInfo Ordinal(TTypeKind kind, const char* name, TOrdType ordType, Int64 minValue, Int64 maxValue)
{
    auto type = NewType(kind, name);
    type->OrdType = ordType;
    type->MinValue = minValue;
    type->MaxValue = maxValue;
    return Keep(std::move(type));
}

PTypeInfo Float(const char* name, TFloatType floatType)
{
    auto type = NewType(tkFloat, name);
    type->FloatType = floatType;
    return Keep(std::move(type));
}

AnsiString Trimmed(std::string_view s)
{
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && static_cast<unsigned char>(s[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(s[end - 1]) <= ' ')
        --end;
    return AnsiString(s.substr(begin, end - begin));
}

[[noreturn]] void UnknownProperty(std::string_view path)
{
    throw EPropertyError(FormatText(kUnknownProperty, {path}));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Type information of the built-in types

PTypeInfo TypeInfoOf(bool*)
{
    static const PTypeInfo info = yr_typinfo::MakeEnumType("Boolean", "False, True");
    return info;
}

#define YR_ORDINAL_TYPE(CType, kind, name, ordType, minValue, maxValue)                                                \
    PTypeInfo TypeInfoOf(CType*)                                                                                       \
    {                                                                                                                  \
        static const PTypeInfo info = Ordinal(kind, name, ordType, minValue, maxValue);                                \
        return info;                                                                                                   \
    }

YR_ORDINAL_TYPE(char, tkChar, "Char", otUByte, 0, 255)
YR_ORDINAL_TYPE(char16_t, tkWChar, "WideChar", otUWord, 0, 65535)
YR_ORDINAL_TYPE(ShortInt, tkInteger, "Shortint", otSByte, -128, 127)
YR_ORDINAL_TYPE(Byte, tkInteger, "Byte", otUByte, 0, 255)
YR_ORDINAL_TYPE(SmallInt, tkInteger, "Smallint", otSWord, -32768, 32767)
YR_ORDINAL_TYPE(Word, tkInteger, "Word", otUWord, 0, 65535)
YR_ORDINAL_TYPE(Integer, tkInteger, "Integer", otSLong, std::numeric_limits<Integer>::min(),
                std::numeric_limits<Integer>::max())
YR_ORDINAL_TYPE(Cardinal, tkInteger, "Cardinal", otULong, 0, std::numeric_limits<Cardinal>::max())
YR_ORDINAL_TYPE(Int64, tkInt64, "Int64", otSLong, std::numeric_limits<Int64>::min(), std::numeric_limits<Int64>::max())

PTypeInfo TypeInfoOf(float*)
{
    static const PTypeInfo info = Float("Single", ftSingle);
    return info;
}

PTypeInfo TypeInfoOf(double*)
{
    static const PTypeInfo info = Float("Double", ftDouble);
    return info;
}

PTypeInfo TypeInfoOf(long double*)
{
    static const PTypeInfo info = Float("Extended", ftExtended);
    return info;
}

PTypeInfo TypeInfoOf(Currency*)
{
    static const PTypeInfo info = Float("Currency", ftCurr);
    return info;
}

PTypeInfo DateTimeTypeInfo()
{
    static const PTypeInfo info = Float("TDateTime", ftDouble);
    return info;
}

PTypeInfo TypeInfoOf(AnsiString*)
{
    static const PTypeInfo info = Keep(NewType(tkLString, "String"));
    return info;
}

PTypeInfo TypeInfoOf(WideString*)
{
    static const PTypeInfo info = Keep(NewType(tkWString, "WideString"));
    return info;
}

PTypeInfo TypeInfoOf(Variant*)
{
    static const PTypeInfo info = Keep(NewType(tkVariant, "Variant"));
    return info;
}

namespace yr_typinfo {

PTypeInfo MakeEnumType(const char* name, const char* commaSeparatedNames)
{
    auto type = NewType(tkEnumeration, name);
    std::string_view names(commaSeparatedNames);
    while (!names.empty()) {
        const size_t comma = names.find(',');
        type->EnumNames.push_back(Trimmed(names.substr(0, comma)));
        if (comma == std::string_view::npos)
            break;
        names.remove_prefix(comma + 1);
    }
    type->OrdType = type->EnumNames.size() <= 256 ? otUByte : otUWord;
    type->MinValue = 0;
    type->MaxValue = static_cast<Int64>(type->EnumNames.size()) - 1;
    return Keep(std::move(type));
}

PTypeInfo MakeIntegerType(const char* name, TOrdType ordType, Int64 minValue, Int64 maxValue)
{
    return Ordinal(tkInteger, name, ordType, minValue, maxValue);
}

PTypeInfo MakeSetType(const char* name, PTypeInfo compType)
{
    auto type = NewType(tkSet, name);
    type->CompType = compType;
    type->OrdType = otULong;
    return Keep(std::move(type));
}

PTypeInfo MakeClassType(TClass cls)
{
    auto type = NewType(tkClass, cls->ClassName().c_str());
    type->ClassType = cls;
    return Keep(std::move(type));
}

PTypeInfo MakeMethodType(const char* name, const std::type_info& signature)
{
    auto type = NewType(tkMethod, name);
    type->Signature = &signature;
    return Keep(std::move(type));
}

void RaiseInvalidPropertyValue()
{
    throw EPropertyConvertError(kInvalidPropertyValue);
}

} // namespace yr_typinfo

// ---------------------------------------------------------------------------------------------------------------
// Enumerations and sets as text

AnsiString GetEnumName(PTypeInfo type, Integer value)
{
    if (!type)
        return {};
    if (type->Kind == tkEnumeration && value >= 0 && value < static_cast<Integer>(type->EnumNames.size()))
        return type->EnumNames[static_cast<size_t>(value)];
    if (type->Kind == tkEnumeration)
        return {};
    return std::to_string(value);
}

Integer GetEnumValue(PTypeInfo type, const AnsiString& name)
{
    if (!type)
        return -1;
    if (type->Kind == tkInteger) {
        // Integer types read numbers, as the class library allows for them.
        Integer value = 0;
        return TryStrToInt(name, value) ? value : -1;
    }
    for (size_t i = 0; i < type->EnumNames.size(); ++i)
        if (SameTextIgnoringCase(type->EnumNames[i], name))
            return static_cast<Integer>(i);
    return -1;
}

AnsiString SetToString(PTypeInfo type, Int64 value, bool brackets)
{
    PTypeInfo element = type && type->Kind == tkSet ? type->CompType : type;
    AnsiString result;
    const auto bits = static_cast<std::uint64_t>(value);
    for (Integer i = 0; i < 64; ++i) {
        if ((bits & (std::uint64_t{1} << i)) == 0)
            continue;
        if (!result.empty())
            result += ',';
        result += GetEnumName(element, i);
    }
    return brackets ? "[" + result + "]" : result;
}

Int64 StringToSet(PTypeInfo type, const AnsiString& value)
{
    PTypeInfo element = type && type->Kind == tkSet ? type->CompType : type;
    std::uint64_t bits = 0;
    size_t i = 0;
    const auto isSeparator = [](char c) { return c == ',' || c == ' ' || c == '[' || c == ']'; };
    while (i < value.size()) {
        while (i < value.size() && (isSeparator(value[i]) || static_cast<unsigned char>(value[i]) < ' '))
            ++i;
        const size_t start = i;
        while (i < value.size() && !isSeparator(value[i]) && static_cast<unsigned char>(value[i]) >= ' ')
            ++i;
        if (start == i)
            continue;
        const AnsiString name = value.substr(start, i - start);
        const Integer ordinal = GetEnumValue(element, name);
        if (ordinal < 0 || ordinal >= 64)
            throw EPropertyConvertError(FormatText(kInvalidPropertyElement, {name}));
        bits |= std::uint64_t{1} << ordinal;
    }
    return static_cast<Int64>(bits);
}

// ---------------------------------------------------------------------------------------------------------------
// TPropInfo

Int64 TPropInfo::GetOrd(const TObject*) const
{
    KindError();
}

void TPropInfo::SetOrd(TObject*, Int64) const
{
    KindError();
}

Extended TPropInfo::GetFloat(const TObject*) const
{
    KindError();
}

void TPropInfo::SetFloat(TObject*, Extended) const
{
    KindError();
}

AnsiString TPropInfo::GetStr(const TObject*) const
{
    KindError();
}

void TPropInfo::SetStr(TObject*, const AnsiString&) const
{
    KindError();
}

WideString TPropInfo::GetWideStr(const TObject*) const
{
    KindError();
}

void TPropInfo::SetWideStr(TObject*, const WideString&) const
{
    KindError();
}

TMethod TPropInfo::GetMethod(const TObject*) const
{
    KindError();
}

void TPropInfo::SetMethod(TObject*, const TMethod&) const
{
    KindError();
}

Variant TPropInfo::GetVariant(const TObject*) const
{
    KindError();
}

void TPropInfo::SetVariant(TObject*, const Variant&) const
{
    KindError();
}

TObject* TPropInfo::GetObject(const TObject*) const
{
    KindError();
}

void TPropInfo::SetObject(TObject*, TObject*) const
{
    KindError();
}

bool TPropInfo::IsStored(const TObject* instance) const
{
    if (!m_stored)
        return false;
    return m_storedFunction ? m_storedFunction(instance) : true;
}

void TPropInfo::KindError() const
{
    throw EPropertyConvertError(FormatText(kInvalidPropertyType, {m_type->Name}));
}

void TPropInfo::ReadOnlyError() const
{
    throw EPropertyError(FormatText(kReadOnlyProperty, {m_name}));
}

void ReplaceOrAddProperty(TPublishedTable& table, std::unique_ptr<TPropInfo> info)
{
    for (auto& existing : table.Properties) {
        if (SameTextIgnoringCase(existing->Name(), info->Name())) {
            existing = std::move(info);
            return;
        }
    }
    table.Properties.push_back(std::move(info));
}

// ---------------------------------------------------------------------------------------------------------------
// Metaclass tables

TMetaClass::~TMetaClass()
{
    delete m_published;
}

const TPublishedTable& TMetaClass::Published() const
{
    static std::recursive_mutex lock;
    std::lock_guard guard(lock);
    if (!m_published) {
        auto table = std::make_unique<TPublishedTable>();
        if (m_publisher)
            m_publisher(*table);
        m_published = table.release();
    }
    return *m_published;
}

void TMetaClass::SetPublisher(Publisher publisher) const
{
    m_publisher = publisher;
    // A table built before the registration ran (static initialisation order) is built again.
    delete m_published;
    m_published = nullptr;
}

TMethodCode TObject::MethodAddress(std::string_view name) const
{
    for (TClass cls = ClassType(); cls; cls = cls->ClassParent())
        for (const auto& method : cls->Published().Methods)
            if (SameTextIgnoringCase(method.Name, name))
                return method.Code;
    return {};
}

AnsiString TObject::MethodName(const TMethodCode& code) const
{
    if (!code.Assigned())
        return {};
    for (TClass cls = ClassType(); cls; cls = cls->ClassParent())
        for (const auto& method : cls->Published().Methods)
            if (method.Code == code)
                return method.Name;
    return {};
}

TMethod FindPublishedMethod(TObject* instance, std::string_view name)
{
    TMethod method;
    if (!instance)
        return method;
    method.Code = instance->MethodAddress(name);
    if (method.Code.Assigned())
        method.Data = instance;
    return method;
}

// ---------------------------------------------------------------------------------------------------------------
// Look-up

PPropInfo GetPropInfo(TClass cls, std::string_view name)
{
    if (name.empty())
        return nullptr;
    for (; cls; cls = cls->ClassParent())
        for (const auto& info : cls->Published().Properties)
            if (SameTextIgnoringCase(info->Name(), name))
                return info.get();
    return nullptr;
}

TPropTarget ResolvePropPath(TObject* instance, std::string_view path)
{
    TPropTarget target;
    if (!instance)
        return target;
    while (true) {
        const size_t dot = path.find('.');
        if (dot == std::string_view::npos) {
            target.Instance = instance;
            target.Info = GetPropInfo(instance->ClassType(), path);
            return target;
        }
        PPropInfo step = GetPropInfo(instance->ClassType(), path.substr(0, dot));
        if (!step || step->Kind() != tkClass)
            throw EPropertyError(kInvalidPropertyPath);
        instance = step->GetObject(instance);
        if (!instance)
            throw EPropertyError(kInvalidPropertyPath);
        path.remove_prefix(dot + 1);
    }
}

PPropInfo GetPropInfo(const TObject* instance, std::string_view path)
{
    if (!instance)
        return nullptr;
    if (path.find('.') == std::string_view::npos)
        return GetPropInfo(instance->ClassType(), path);
    try {
        return ResolvePropPath(const_cast<TObject*>(instance), path).Info;
    } catch (const EPropertyError&) {
        return nullptr;
    }
}

std::vector<PPropInfo> GetPropList(TClass cls)
{
    std::vector<TClass> chain;
    for (; cls; cls = cls->ClassParent())
        chain.push_back(cls);
    std::vector<PPropInfo> result;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const auto& info : (*it)->Published().Properties) {
            bool replaced = false;
            for (auto& existing : result) {
                if (SameTextIgnoringCase(existing->Name(), info->Name())) {
                    existing = info.get();
                    replaced = true;
                    break;
                }
            }
            if (!replaced)
                result.push_back(info.get());
        }
    }
    return result;
}

bool IsPublishedProp(const TObject* instance, std::string_view path)
{
    return GetPropInfo(instance, path) != nullptr;
}

bool IsPublishedProp(TClass cls, std::string_view name)
{
    return GetPropInfo(cls, name) != nullptr;
}

TTypeKind PropType(const TObject* instance, std::string_view path)
{
    PPropInfo info = GetPropInfo(instance, path);
    if (!info)
        UnknownProperty(path);
    return info->Kind();
}

bool IsStoredProp(const TObject* instance, PPropInfo info)
{
    return info && info->IsStored(instance);
}

// ---------------------------------------------------------------------------------------------------------------
// By-name access

namespace {

TPropTarget Require(const TObject* instance, std::string_view path)
{
    TPropTarget target = ResolvePropPath(const_cast<TObject*>(instance), path);
    if (!target.Info)
        UnknownProperty(path);
    return target;
}

} // namespace

Int64 GetOrdProp(const TObject* instance, std::string_view path)
{
    const auto t = Require(instance, path);
    return t.Info->GetOrd(t.Instance);
}

void SetOrdProp(TObject* instance, std::string_view path, Int64 value)
{
    const auto t = Require(instance, path);
    t.Info->SetOrd(t.Instance, value);
}

AnsiString GetEnumProp(const TObject* instance, std::string_view path)
{
    const auto t = Require(instance, path);
    return GetEnumName(t.Info->PropType(), static_cast<Integer>(t.Info->GetOrd(t.Instance)));
}

void SetEnumProp(TObject* instance, std::string_view path, const AnsiString& value)
{
    const auto t = Require(instance, path);
    const Integer ordinal = GetEnumValue(t.Info->PropType(), value);
    if (ordinal < 0)
        throw EPropertyConvertError(FormatText(kInvalidPropertyElement, {value}));
    t.Info->SetOrd(t.Instance, ordinal);
}

AnsiString GetSetProp(const TObject* instance, std::string_view path, bool brackets)
{
    const auto t = Require(instance, path);
    return SetToString(t.Info->PropType(), t.Info->GetOrd(t.Instance), brackets);
}

void SetSetProp(TObject* instance, std::string_view path, const AnsiString& value)
{
    const auto t = Require(instance, path);
    t.Info->SetOrd(t.Instance, StringToSet(t.Info->PropType(), value));
}

AnsiString GetStrProp(const TObject* instance, std::string_view path)
{
    const auto t = Require(instance, path);
    return t.Info->GetStr(t.Instance);
}

void SetStrProp(TObject* instance, std::string_view path, const AnsiString& value)
{
    const auto t = Require(instance, path);
    t.Info->SetStr(t.Instance, value);
}

WideString GetWideStrProp(const TObject* instance, std::string_view path)
{
    const auto t = Require(instance, path);
    return t.Info->GetWideStr(t.Instance);
}

void SetWideStrProp(TObject* instance, std::string_view path, const WideString& value)
{
    const auto t = Require(instance, path);
    t.Info->SetWideStr(t.Instance, value);
}

Extended GetFloatProp(const TObject* instance, std::string_view path)
{
    const auto t = Require(instance, path);
    return t.Info->GetFloat(t.Instance);
}

void SetFloatProp(TObject* instance, std::string_view path, Extended value)
{
    const auto t = Require(instance, path);
    t.Info->SetFloat(t.Instance, value);
}

Variant GetVariantProp(const TObject* instance, std::string_view path)
{
    const auto t = Require(instance, path);
    return t.Info->GetVariant(t.Instance);
}

void SetVariantProp(TObject* instance, std::string_view path, const Variant& value)
{
    const auto t = Require(instance, path);
    t.Info->SetVariant(t.Instance, value);
}

TMethod GetMethodProp(const TObject* instance, std::string_view path)
{
    const auto t = Require(instance, path);
    return t.Info->GetMethod(t.Instance);
}

void SetMethodProp(TObject* instance, std::string_view path, const TMethod& value)
{
    const auto t = Require(instance, path);
    t.Info->SetMethod(t.Instance, value);
}

TObject* GetObjectProp(const TObject* instance, std::string_view path)
{
    const auto t = Require(instance, path);
    return t.Info->GetObject(t.Instance);
}

void SetObjectProp(TObject* instance, std::string_view path, TObject* value)
{
    const auto t = Require(instance, path);
    t.Info->SetObject(t.Instance, value);
}

Variant GetPropValue(const TObject* instance, std::string_view path, bool preferStrings)
{
    const auto t = Require(instance, path);
    PPropInfo info = t.Info;
    PTypeInfo type = info->PropType();
    switch (type->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkClass:
        return Variant(static_cast<long long>(info->GetOrd(t.Instance)));
    case tkInt64:
        return Variant(static_cast<long long>(info->GetOrd(t.Instance)));
    case tkEnumeration: {
        const auto ordinal = static_cast<Integer>(info->GetOrd(t.Instance));
        if (preferStrings)
            return Variant(GetEnumName(type, ordinal));
        if (type == TypeInfo<bool>())
            return Variant(ordinal != 0);
        return Variant(ordinal);
    }
    case tkSet:
        if (preferStrings)
            return Variant(SetToString(type, info->GetOrd(t.Instance)));
        return Variant(static_cast<long long>(info->GetOrd(t.Instance)));
    case tkFloat:
        if (type->FloatType == ftCurr)
            return Variant(Currency(static_cast<double>(info->GetFloat(t.Instance))));
        if (type == DateTimeTypeInfo())
            return Variant::FromDate(static_cast<double>(info->GetFloat(t.Instance)));
        return Variant(static_cast<double>(info->GetFloat(t.Instance)));
    case tkString:
    case tkLString:
        return Variant(info->GetStr(t.Instance));
    case tkWString:
        return Variant(info->GetWideStr(t.Instance));
    case tkVariant:
        return info->GetVariant(t.Instance);
    default:
        throw EPropertyConvertError(FormatText(kInvalidPropertyType, {type->Name}));
    }
}

void SetPropValue(TObject* instance, std::string_view path, const Variant& value)
{
    const auto t = Require(instance, path);
    PPropInfo info = t.Info;
    PTypeInfo type = info->PropType();
    switch (type->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkInt64:
        info->SetOrd(t.Instance, value.AsInt64());
        return;
    case tkEnumeration:
        if (VarIsStr(value)) {
            SetEnumProp(t.Instance, info->Name(), Trimmed(value.AsString()));
            return;
        }
        if (VarType(value) == varBoolean) {
            info->SetOrd(t.Instance, value.AsBoolean() ? 1 : 0);
            return;
        }
        info->SetOrd(t.Instance, value.AsInteger());
        return;
    case tkSet:
        if (VarIsStr(value)) {
            info->SetOrd(t.Instance, StringToSet(type, value.AsString()));
            return;
        }
        info->SetOrd(t.Instance, value.AsInt64());
        return;
    case tkFloat:
        info->SetFloat(t.Instance, value.AsDouble());
        return;
    case tkString:
    case tkLString:
        info->SetStr(t.Instance, VarToStr(value));
        return;
    case tkWString:
        info->SetWideStr(t.Instance, VarToWideStr(value));
        return;
    case tkVariant:
        info->SetVariant(t.Instance, value);
        return;
    default:
        throw EPropertyConvertError(FormatText(kInvalidPropertyType, {type->Name}));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Identifier maps

bool IdentToInt(const AnsiString& ident, Integer& value, std::span<const TIdentMapEntry> map)
{
    for (const auto& entry : map) {
        if (SameTextIgnoringCase(entry.Name, ident)) {
            value = entry.Value;
            return true;
        }
    }
    return false;
}

bool IntToIdent(Integer value, AnsiString& ident, std::span<const TIdentMapEntry> map)
{
    for (const auto& entry : map) {
        if (entry.Value == value) {
            ident = entry.Name;
            return true;
        }
    }
    return false;
}

namespace {

struct IntConsts {
    TIdentToInt IdentToInt;
    TIntToIdent IntToIdent;
};

// Keyed by type name: the same type may have more than one type information object across libraries.
std::map<AnsiString, IntConsts>& IntConstRegistry()
{
    static std::map<AnsiString, IntConsts> registry;
    return registry;
}

AnsiString RegistryKey(PTypeInfo type)
{
    AnsiString key = type->Name;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return key;
}

} // namespace

void RegisterIntegerConsts(PTypeInfo type, TIdentToInt identToInt, TIntToIdent intToIdent)
{
    if (!type)
        return;
    IntConstRegistry()[RegistryKey(type)] = IntConsts{identToInt, intToIdent};
}

TIdentToInt FindIdentToInt(PTypeInfo type)
{
    if (!type)
        return nullptr;
    const auto it = IntConstRegistry().find(RegistryKey(type));
    return it == IntConstRegistry().end() ? nullptr : it->second.IdentToInt;
}

TIntToIdent FindIntToIdent(PTypeInfo type)
{
    if (!type)
        return nullptr;
    const auto it = IntConstRegistry().find(RegistryKey(type));
    return it == IntConstRegistry().end() ? nullptr : it->second.IntToIdent;
}
