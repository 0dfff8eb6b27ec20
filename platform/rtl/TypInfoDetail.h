// The templates behind PUBLISHED: typed property accessors and the registration helpers. Included by TypInfo.h.
#pragma once

#include "platform/rtl/Windows.h"

#include <cstdint>
#include <limits>

namespace yr_typinfo {

template <class T>
struct IsEventType : std::false_type {};
template <class S>
struct IsEventType<TEvent<S>> : std::true_type {};
template <class T>
struct IsSetType : std::false_type {};
template <class E>
struct IsSetType<TSet<E>> : std::true_type {};

template <class T>
constexpr bool IsObjectPtr =
    std::is_pointer_v<T> && std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<T>>>;
template <class T>
constexpr bool IsOrdinal = std::is_integral_v<T> || std::is_enum_v<T> || IsSetType<T>::value || IsObjectPtr<T>;
template <class T>
constexpr bool IsFloat = std::is_floating_point_v<T> || std::is_same_v<T, Currency>;

[[noreturn]] void RaiseInvalidPropertyValue();

template <class T>
Int64 ToOrd(const T& value)
{
    if constexpr (IsSetType<T>::value)
        return static_cast<Int64>(value.Bits());
    else if constexpr (IsObjectPtr<T>)
        return static_cast<Int64>(reinterpret_cast<std::intptr_t>(static_cast<const TObject*>(value)));
    else if constexpr (std::is_same_v<T, char>)
        return static_cast<unsigned char>(value);
    else if constexpr (std::is_same_v<T, bool>)
        return value ? 1 : 0;
    else
        return static_cast<Int64>(value);
}

template <class T>
T FromOrd(Int64 value)
{
    if constexpr (IsSetType<T>::value) {
        return T::FromBits(static_cast<std::uint64_t>(value));
    } else if constexpr (IsObjectPtr<T>) {
        auto* object = reinterpret_cast<TObject*>(static_cast<std::intptr_t>(value));
        if (!object)
            return nullptr;
        auto* typed = dynamic_cast<T>(object);
        if (!typed)
            RaiseInvalidPropertyValue();
        return typed;
    } else if constexpr (std::is_same_v<T, bool>) {
        return value != 0;
    } else {
        return static_cast<T>(value);
    }
}

// What a getter, setter or data member pointer reads and writes.
template <class G>
struct MemberTraits;
template <class B, class R>
struct MemberTraits<R (B::*)() const> {
    using Class = B;
    using Value = std::decay_t<R>;
    static Value Get(R (B::*getter)() const, const B& object) { return (object.*getter)(); }
};
template <class B, class R>
struct MemberTraits<R (B::*)()> {
    using Class = B;
    using Value = std::decay_t<R>;
    static Value Get(R (B::*getter)(), const B& object) { return (const_cast<B&>(object).*getter)(); }
};
template <class B, class R, class A>
struct MemberTraits<R (B::*)(A)> {
    using Class = B;
    using Value = std::decay_t<A>;
    template <class V>
    static void Set(R (B::*setter)(A), B& object, const V& value)
    {
        (object.*setter)(value);
    }
};
template <class B, class M>
    requires(!std::is_function_v<M>)
struct MemberTraits<M B::*> {
    using Class = B;
    using Value = std::remove_cv_t<M>;
    static constexpr bool Writable = !std::is_const_v<M>;
    static Value Get(M B::*field, const B& object) { return object.*field; }
    template <class V>
    static void Set(M B::*field, B& object, const V& value)
    {
        if constexpr (Writable)
            object.*field = value;
    }
};

template <class G>
constexpr bool IsDataMember = std::is_member_object_pointer_v<G>;

} // namespace yr_typinfo

// A property with typed accessors on class C holding values of type T.
template <class C, class T>
class TTypedPropInfo final : public TPropInfo {
public:
    using Getter = std::function<T(const C&)>;
    using Setter = std::function<void(C&, const T&)>;

    TTypedPropInfo(AnsiString name, PTypeInfo type, Getter getter, Setter setter)
        : TPropInfo(std::move(name), type), m_get(std::move(getter)), m_set(std::move(setter))
    {
    }

    bool IsReadable() const override { return static_cast<bool>(m_get); }
    bool IsWritable() const override { return static_cast<bool>(m_set); }

    Int64 GetOrd(const TObject* instance) const override
    {
        if constexpr (yr_typinfo::IsOrdinal<T>)
            return yr_typinfo::ToOrd<T>(Read(instance));
        else
            return TPropInfo::GetOrd(instance);
    }
    void SetOrd(TObject* instance, Int64 value) const override
    {
        if constexpr (yr_typinfo::IsOrdinal<T>)
            Write(instance, yr_typinfo::FromOrd<T>(value));
        else
            TPropInfo::SetOrd(instance, value);
    }
    Extended GetFloat(const TObject* instance) const override
    {
        if constexpr (std::is_same_v<T, Currency>)
            return Read(instance).ToDouble();
        else if constexpr (std::is_floating_point_v<T>)
            return Read(instance);
        else
            return TPropInfo::GetFloat(instance);
    }
    void SetFloat(TObject* instance, Extended value) const override
    {
        if constexpr (std::is_same_v<T, Currency>)
            Write(instance, Currency(static_cast<double>(value)));
        else if constexpr (std::is_floating_point_v<T>)
            Write(instance, static_cast<T>(value));
        else
            TPropInfo::SetFloat(instance, value);
    }
    AnsiString GetStr(const TObject* instance) const override
    {
        if constexpr (std::is_same_v<T, AnsiString>)
            return Read(instance);
        else if constexpr (std::is_same_v<T, WideString>)
            return WideToMultiByte(CP_ACP, Read(instance));
        else
            return TPropInfo::GetStr(instance);
    }
    void SetStr(TObject* instance, const AnsiString& value) const override
    {
        if constexpr (std::is_same_v<T, AnsiString>)
            Write(instance, value);
        else if constexpr (std::is_same_v<T, WideString>)
            Write(instance, MultiByteToWide(CP_ACP, value));
        else
            TPropInfo::SetStr(instance, value);
    }
    WideString GetWideStr(const TObject* instance) const override
    {
        if constexpr (std::is_same_v<T, WideString>)
            return Read(instance);
        else if constexpr (std::is_same_v<T, AnsiString>)
            return MultiByteToWide(CP_ACP, Read(instance));
        else
            return TPropInfo::GetWideStr(instance);
    }
    void SetWideStr(TObject* instance, const WideString& value) const override
    {
        if constexpr (std::is_same_v<T, WideString>)
            Write(instance, value);
        else if constexpr (std::is_same_v<T, AnsiString>)
            Write(instance, WideToMultiByte(CP_ACP, value));
        else
            TPropInfo::SetWideStr(instance, value);
    }
    TMethod GetMethod(const TObject* instance) const override
    {
        if constexpr (yr_typinfo::IsEventType<T>::value)
            return Read(instance).ToMethod();
        else
            return TPropInfo::GetMethod(instance);
    }
    void SetMethod(TObject* instance, const TMethod& value) const override
    {
        if constexpr (yr_typinfo::IsEventType<T>::value)
            Write(instance, T::FromMethod(value));
        else
            TPropInfo::SetMethod(instance, value);
    }
    Variant GetVariant(const TObject* instance) const override
    {
        if constexpr (std::is_same_v<T, Variant>)
            return Read(instance);
        else
            return TPropInfo::GetVariant(instance);
    }
    void SetVariant(TObject* instance, const Variant& value) const override
    {
        if constexpr (std::is_same_v<T, Variant>)
            Write(instance, value);
        else
            TPropInfo::SetVariant(instance, value);
    }
    TObject* GetObject(const TObject* instance) const override
    {
        if constexpr (yr_typinfo::IsObjectPtr<T>)
            return const_cast<TObject*>(static_cast<const TObject*>(Read(instance)));
        else
            return TPropInfo::GetObject(instance);
    }
    void SetObject(TObject* instance, TObject* value) const override
    {
        if constexpr (yr_typinfo::IsObjectPtr<T>)
            Write(instance, yr_typinfo::FromOrd<T>(yr_typinfo::ToOrd<TObject*>(value)));
        else
            TPropInfo::SetObject(instance, value);
    }

private:
    const C& Target(const TObject* instance) const
    {
        const auto* target = dynamic_cast<const C*>(instance);
        if (!target)
            KindError();
        return *target;
    }
    T Read(const TObject* instance) const
    {
        const C& target = Target(instance);
        if (!m_get)
            KindError();
        return m_get(target);
    }
    void Write(TObject* instance, const T& value) const
    {
        const C& target = Target(instance);
        if (!m_set)
            ReadOnlyError();
        m_set(const_cast<C&>(target), value);
    }

    Getter m_get;
    Setter m_set;
};

// Fine-tunes a property just registered: default, stored flag, type information.
class TPropBuilder {
public:
    explicit TPropBuilder(TPropInfo& info) : m_info(info) {}

    template <class V>
    TPropBuilder& Default(const V& value)
    {
        m_info.Default = yr_typinfo::ToOrd<V>(value);
        return *this;
    }
    TPropBuilder& NoDefault()
    {
        m_info.Default.reset();
        return *this;
    }
    TPropBuilder& Stored(bool stored)
    {
        m_info.SetStored(stored);
        return *this;
    }
    template <class B>
    TPropBuilder& Stored(bool (B::*stored)() const)
    {
        m_info.SetStoredFunction([stored](const TObject* instance) {
            const auto* target = dynamic_cast<const B*>(instance);
            return target ? (target->*stored)() : true;
        });
        return *this;
    }
    TPropBuilder& Type(PTypeInfo type)
    {
        m_info.SetType(type);
        return *this;
    }

private:
    TPropInfo& m_info;
};

// The registration context of PUBLISHED(C, Parent) { ... }.
template <class C>
class TPublisher {
public:
    explicit TPublisher(TPublishedTable& table) : m_table(table) {}

protected:
    // A property read by getter and written by setter (member functions of C or an ancestor).
    template <class G, class S>
    TPropBuilder property(const char* name, G getter, S setter)
    {
        using GetT = yr_typinfo::MemberTraits<G>;
        using SetT = yr_typinfo::MemberTraits<S>;
        using T = typename GetT::Value;
        static_assert(std::is_base_of_v<typename GetT::Class, C> && std::is_base_of_v<typename SetT::Class, C>,
                      "the accessors must belong to the class or an ancestor");
        static_assert(std::is_convertible_v<const T&, typename SetT::Value>, "the setter must take the getter's type");
        typename TTypedPropInfo<C, T>::Getter get = [getter](const C& object) { return GetT::Get(getter, object); };
        typename TTypedPropInfo<C, T>::Setter set = [setter](C& object, const T& value) {
            SetT::Set(setter, object, value);
        };
        return Add(std::make_unique<TTypedPropInfo<C, T>>(name, TypeInfo<T>(), std::move(get), std::move(set)));
    }

    // A public data member (read and written directly), or a getter alone (a read-only property).
    template <class G>
    TPropBuilder property(const char* name, G member)
    {
        using GetT = yr_typinfo::MemberTraits<G>;
        using T = typename GetT::Value;
        static_assert(std::is_base_of_v<typename GetT::Class, C>, "the member must belong to the class or an ancestor");
        typename TTypedPropInfo<C, T>::Getter get = [member](const C& object) { return GetT::Get(member, object); };
        typename TTypedPropInfo<C, T>::Setter set;
        if constexpr (yr_typinfo::IsDataMember<G>) {
            if constexpr (GetT::Writable)
                set = [member](C& object, const T& value) { GetT::Set(member, object, value); };
        }
        return Add(std::make_unique<TTypedPropInfo<C, T>>(name, TypeInfo<T>(), std::move(get), std::move(set)));
    }

    // A handler that can be found by name (MethodAddress) and written to streams by name.
    template <class B, class R, class... A>
    void method(const char* name, R (B::*member)(A...))
    {
        static_assert(std::is_base_of_v<B, C>, "the method must belong to the class or an ancestor");
        m_table.Methods.push_back(TPublishedMethod{name, TEvent<R(A...)>::template CodeOf<B>(member)});
    }

private:
    TPropBuilder Add(std::unique_ptr<TPropInfo> info);

    TPublishedTable& m_table;
};

void ReplaceOrAddProperty(TPublishedTable& table, std::unique_ptr<TPropInfo> info);

template <class C>
TPropBuilder TPublisher<C>::Add(std::unique_ptr<TPropInfo> info)
{
    TPropInfo& added = *info;
    ReplaceOrAddProperty(m_table, std::move(info));
    return TPropBuilder(added);
}
