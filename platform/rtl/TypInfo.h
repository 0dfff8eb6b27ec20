// Published properties and methods: registered per class, found by name ignoring case, read and written
// through their kind, with enumeration and set values as text and identifier maps for integer types.
//
// Registration, in the class's .cpp (the parent must be the one DECLARE_CLASS names):
//     PUBLISHED(TCheckBox, TButtonControl) {
//         property("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked).Default(false);
//         property("AllowGrayed", &TCheckBox::AllowGrayed);          // a public data member
//         property("OnClick", &TCheckBox::OnClick);                  // an event member
//         method("Toggle", &TCheckBox::Toggle);                      // a handler bound by name
//     }
// Enumerations and sets that properties use declare their names once, beside their type:
//     PUBLISHED_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter);
//     PUBLISHED_SET(TFontStyles, TFontStyle);
//     PUBLISHED_INTEGER(TColor);   // an integer type of its own (an enum with a fixed underlying type)
//     PUBLISHED_EVENT(TKeyEvent);  // an event type's name (TNotifyEvent is known)
// Classes and these types live at namespace scope (PUBLISHED pastes the class name into identifiers).
#pragma once

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/System.h"
#include "platform/rtl/Variants.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

enum TTypeKind {
    tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkMethod, tkWChar,
    tkLString, tkWString, tkVariant, tkArray, tkRecord, tkInterface, tkInt64, tkDynArray
};
enum TOrdType { otSByte, otUByte, otSWord, otUWord, otSLong, otULong };
enum TFloatType { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

YR_DECLARE_EXCEPTION(EPropertyError, Exception);
YR_DECLARE_EXCEPTION(EPropertyConvertError, Exception);

// What the run-time type information knows of a property's type.
struct TTypeInfo {
    TTypeKind Kind = tkUnknown;
    AnsiString Name;
    TOrdType OrdType = otSLong;
    TFloatType FloatType = ftDouble;
    Int64 MinValue = 0;
    Int64 MaxValue = 0;
    std::vector<AnsiString> EnumNames;          // tkEnumeration: the names of 0, 1, ...
    const TTypeInfo* CompType = nullptr;        // tkSet: the element type
    TClass ClassType = nullptr;                 // tkClass
    const std::type_info* Signature = nullptr;  // tkMethod: the handler's function type
};
using PTypeInfo = const TTypeInfo*;

// ---- Type information of C++ types ---------------------------------------------------------------------------------

PTypeInfo TypeInfoOf(bool*);
PTypeInfo TypeInfoOf(char*);
PTypeInfo TypeInfoOf(char16_t*);
PTypeInfo TypeInfoOf(ShortInt*);
PTypeInfo TypeInfoOf(Byte*);
PTypeInfo TypeInfoOf(SmallInt*);
PTypeInfo TypeInfoOf(Word*);
PTypeInfo TypeInfoOf(Integer*);
PTypeInfo TypeInfoOf(Cardinal*);
PTypeInfo TypeInfoOf(Int64*);
PTypeInfo TypeInfoOf(float*);
PTypeInfo TypeInfoOf(double*);
PTypeInfo TypeInfoOf(long double*);
PTypeInfo TypeInfoOf(Currency*);
PTypeInfo TypeInfoOf(AnsiString*);
PTypeInfo TypeInfoOf(WideString*);
PTypeInfo TypeInfoOf(Variant*);
// TDateTime is a double in C++; a property of that type names it with .Type(DateTimeTypeInfo()).
PTypeInfo DateTimeTypeInfo();

namespace yr_typinfo {
PTypeInfo MakeEnumType(const char* name, const char* commaSeparatedNames);
PTypeInfo MakeIntegerType(const char* name, TOrdType ordType, Int64 minValue, Int64 maxValue);
PTypeInfo MakeSetType(const char* name, PTypeInfo compType);
PTypeInfo MakeClassType(TClass cls);
PTypeInfo MakeMethodType(const char* name, const std::type_info& signature);

template <class T>
constexpr TOrdType OrdTypeOf()
{
    if constexpr (sizeof(T) == 1)
        return std::is_signed_v<T> ? otSByte : otUByte;
    else if constexpr (sizeof(T) == 2)
        return std::is_signed_v<T> ? otSWord : otUWord;
    else
        return std::is_signed_v<T> ? otSLong : otULong;
}
} // namespace yr_typinfo

template <class C>
    requires std::is_base_of_v<TObject, C>
PTypeInfo TypeInfoOf(C**)
{
    static const PTypeInfo info = yr_typinfo::MakeClassType(C::StaticClass());
    return info;
}

template <class Sig>
PTypeInfo TypeInfoOf(TEvent<Sig>*)
{
    static const PTypeInfo info = yr_typinfo::MakeMethodType(
        std::is_same_v<Sig, void(TObject*)> ? "TNotifyEvent" : "TMethod", typeid(Sig));
    return info;
}

// The type information of T, found through the TypeInfoOf overloads above and beside each published type.
template <class T>
PTypeInfo TypeInfo()
{
    return TypeInfoOf(static_cast<T*>(nullptr));
}

#define PUBLISHED_ENUM(Name, ...)                                                                                      \
    enum Name { __VA_ARGS__ };                                                                                         \
    PUBLISHED_ENUM_NAMES(Name, __VA_ARGS__)

// Names for an enumeration declared elsewhere; list every value, in order.
#define PUBLISHED_ENUM_NAMES(Name, ...)                                                                                \
    inline PTypeInfo TypeInfoOf(Name*)                                                                                 \
    {                                                                                                                  \
        static const PTypeInfo info = yr_typinfo::MakeEnumType(#Name, #__VA_ARGS__);                                   \
        return info;                                                                                                   \
    }

#define PUBLISHED_SET(SetName, Enum)                                                                                   \
    using SetName = TSet<Enum>;                                                                                        \
    inline PTypeInfo TypeInfoOf(TSet<Enum>*)                                                                           \
    {                                                                                                                  \
        static const PTypeInfo info = yr_typinfo::MakeSetType(#SetName, TypeInfo<Enum>());                             \
        return info;                                                                                                   \
    }

// Names an event type for the type information: PUBLISHED_EVENT(TKeyEvent) after
//     using TKeyEvent = TEvent<void(TObject*, Word&, TShiftState)>;
#define PUBLISHED_EVENT(Name)                                                                                          \
    inline PTypeInfo TypeInfoOf(Name*)                                                                                 \
    {                                                                                                                  \
        static const PTypeInfo info = yr_typinfo::MakeMethodType(#Name, typeid(Name::Signature));                      \
        return info;                                                                                                   \
    }

#define PUBLISHED_INTEGER(Name)                                                                                        \
    inline PTypeInfo TypeInfoOf(Name*)                                                                                 \
    {                                                                                                                  \
        using Under = std::underlying_type_t<Name>;                                                                    \
        static const PTypeInfo info = yr_typinfo::MakeIntegerType(                                                     \
            #Name, yr_typinfo::OrdTypeOf<Under>(), std::numeric_limits<Under>::min(), std::numeric_limits<Under>::max()); \
        return info;                                                                                                   \
    }

// ---- Enumeration and set values as text ----------------------------------------------------------------------------

AnsiString GetEnumName(PTypeInfo type, Integer value);
// The ordinal of name ignoring case, -1 when the type has no such value.
Integer GetEnumValue(PTypeInfo type, const AnsiString& name);
// "fsBold,fsItalic", or "[fsBold,fsItalic]" with brackets; type is the set type.
AnsiString SetToString(PTypeInfo type, Int64 value, bool brackets = false);
// Reads both forms; an unknown element raises EPropertyConvertError "Invalid property element: x".
Int64 StringToSet(PTypeInfo type, const AnsiString& value);

// ---- Properties ----------------------------------------------------------------------------------------------------

// One published property; the accessors of another kind raise EPropertyConvertError.
class TPropInfo {
public:
    TPropInfo(AnsiString name, PTypeInfo type) : m_name(std::move(name)), m_type(type) {}
    virtual ~TPropInfo() = default;
    TPropInfo(const TPropInfo&) = delete;
    TPropInfo& operator=(const TPropInfo&) = delete;

    const AnsiString& Name() const { return m_name; }
    PTypeInfo PropType() const { return m_type; }
    TTypeKind Kind() const { return m_type->Kind; }
    virtual bool IsReadable() const = 0;
    virtual bool IsWritable() const = 0;

    // Integers, characters, enumerations, Booleans, sets (their bits) and objects (their address).
    virtual Int64 GetOrd(const TObject* instance) const;
    virtual void SetOrd(TObject* instance, Int64 value) const;
    virtual Extended GetFloat(const TObject* instance) const;
    virtual void SetFloat(TObject* instance, Extended value) const;
    // Narrow and wide texts; the other width converts through the ANSI code page.
    virtual AnsiString GetStr(const TObject* instance) const;
    virtual void SetStr(TObject* instance, const AnsiString& value) const;
    virtual WideString GetWideStr(const TObject* instance) const;
    virtual void SetWideStr(TObject* instance, const WideString& value) const;
    virtual TMethod GetMethod(const TObject* instance) const;
    virtual void SetMethod(TObject* instance, const TMethod& value) const;
    virtual Variant GetVariant(const TObject* instance) const;
    virtual void SetVariant(TObject* instance, const Variant& value) const;
    virtual TObject* GetObject(const TObject* instance) const;
    virtual void SetObject(TObject* instance, TObject* value) const;

    // Streaming: an ordinal property equal to its default is not written; Stored may switch writing off.
    std::optional<Int64> Default;
    bool IsStored(const TObject* instance) const;
    void SetStored(bool stored) { m_stored = stored; }
    void SetStoredFunction(std::function<bool(const TObject*)> stored) { m_storedFunction = std::move(stored); }
    void SetType(PTypeInfo type) { m_type = type; }

protected:
    [[noreturn]] void KindError() const;
    [[noreturn]] void ReadOnlyError() const;

private:
    AnsiString m_name;
    PTypeInfo m_type;
    bool m_stored = true;
    std::function<bool(const TObject*)> m_storedFunction;
};
using PPropInfo = const TPropInfo*;

// The property of the class (or an ancestor) with that name ignoring case; nullptr when none.
PPropInfo GetPropInfo(TClass cls, std::string_view name);
// Also follows paths through object properties: "Font.Color" is the Color of the object in Font.
PPropInfo GetPropInfo(const TObject* instance, std::string_view path);
// All published properties, ancestors' first, a redeclared property in its first place.
std::vector<PPropInfo> GetPropList(TClass cls);
bool IsPublishedProp(const TObject* instance, std::string_view path);
bool IsPublishedProp(TClass cls, std::string_view name);
TTypeKind PropType(const TObject* instance, std::string_view path);
bool IsStoredProp(const TObject* instance, PPropInfo info);

// Follows a property path: the object that holds the last property, and that property. A missing last
// property gives a null Info; a missing or empty object on the way raises EPropertyError.
struct TPropTarget {
    TObject* Instance = nullptr;
    PPropInfo Info = nullptr;
};
TPropTarget ResolvePropPath(TObject* instance, std::string_view path);

// The by-name family; an unknown property raises EPropertyError "Property X does not exist".
Int64 GetOrdProp(const TObject* instance, std::string_view path);
void SetOrdProp(TObject* instance, std::string_view path, Int64 value);
AnsiString GetEnumProp(const TObject* instance, std::string_view path);
void SetEnumProp(TObject* instance, std::string_view path, const AnsiString& value);
AnsiString GetSetProp(const TObject* instance, std::string_view path, bool brackets = false);
void SetSetProp(TObject* instance, std::string_view path, const AnsiString& value);
AnsiString GetStrProp(const TObject* instance, std::string_view path);
void SetStrProp(TObject* instance, std::string_view path, const AnsiString& value);
WideString GetWideStrProp(const TObject* instance, std::string_view path);
void SetWideStrProp(TObject* instance, std::string_view path, const WideString& value);
Extended GetFloatProp(const TObject* instance, std::string_view path);
void SetFloatProp(TObject* instance, std::string_view path, Extended value);
Variant GetVariantProp(const TObject* instance, std::string_view path);
void SetVariantProp(TObject* instance, std::string_view path, const Variant& value);
TMethod GetMethodProp(const TObject* instance, std::string_view path);
void SetMethodProp(TObject* instance, std::string_view path, const TMethod& value);
TObject* GetObjectProp(const TObject* instance, std::string_view path);
void SetObjectProp(TObject* instance, std::string_view path, TObject* value);
// Any kind as a Variant: enumerations and sets as their names when preferStrings, objects as their address.
Variant GetPropValue(const TObject* instance, std::string_view path, bool preferStrings = true);
// Enumerations and sets take their names (or ordinals); other kinds convert the Variant as the class library does.
void SetPropValue(TObject* instance, std::string_view path, const Variant& value);

// ---- Identifier maps for integer types (colours, cursors, character sets) -----------------------------------------

struct TIdentMapEntry {
    Integer Value;
    const char* Name;
};
using TIdentToInt = bool (*)(const AnsiString& ident, Integer& value);
using TIntToIdent = bool (*)(Integer value, AnsiString& ident);

bool IdentToInt(const AnsiString& ident, Integer& value, std::span<const TIdentMapEntry> map);
bool IntToIdent(Integer value, AnsiString& ident, std::span<const TIdentMapEntry> map);
void RegisterIntegerConsts(PTypeInfo type, TIdentToInt identToInt, TIntToIdent intToIdent);
TIdentToInt FindIdentToInt(PTypeInfo type);
TIntToIdent FindIntToIdent(PTypeInfo type);

// ---- Published methods ---------------------------------------------------------------------------------------------

// The handler named name of the instance's class (or an ancestor) bound to the instance; unassigned when none.
TMethod FindPublishedMethod(TObject* instance, std::string_view name);

// ---- Registration --------------------------------------------------------------------------------------------------

// A published method: a handler that can be bound by name.
struct TPublishedMethod {
    AnsiString Name;
    TMethodCode Code;
};

// What one class publishes itself; its ancestors' members stay in their own tables.
struct TPublishedTable {
    std::vector<std::unique_ptr<TPropInfo>> Properties;
    std::vector<TPublishedMethod> Methods;
};

#include "platform/rtl/TypInfoDetail.h"

#define PUBLISHED(Class, Parent)                                                                                       \
    namespace {                                                                                                        \
    struct YrPublisher_##Class : TPublisher<Class> {                                                                   \
        static_assert(std::is_same_v<Class::inherited, Parent>, "PUBLISHED names another parent than DECLARE_CLASS");   \
        using TPublisher<Class>::TPublisher;                                                                           \
        void Publish();                                                                                                \
        static void Run(TPublishedTable& table)                                                                        \
        {                                                                                                              \
            YrPublisher_##Class publisher(table);                                                                      \
            publisher.Publish();                                                                                       \
        }                                                                                                              \
    };                                                                                                                 \
    [[maybe_unused]] const bool yrPublished_##Class =                                                                  \
        (Class::StaticClass()->SetPublisher(&YrPublisher_##Class::Run), true);                                         \
    }                                                                                                                  \
    void YrPublisher_##Class::Publish()
