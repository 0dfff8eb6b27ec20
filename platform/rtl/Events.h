// Events: method values with identity. An event holds an object and one of its member functions (or,
// for code that has no object, a callable), so it can be saved, compared, cleared and restored, and
// set or read by name through the published properties.
#pragma once

#include "platform/rtl/Objects.h"

#include <array>
#include <cstring>
#include <functional>
#include <memory>

// Which function a method value calls: the member of a class, or a callable bound without an object.
struct TMethodCode {
    const std::type_info* Class = nullptr;      // class declaring the member; null for a callable
    const std::type_info* Signature = nullptr;  // the handler's function type R(A...)
    void (*Thunk)() = nullptr;                  // typed caller; TEvent<R(A...)> casts it back
    std::array<unsigned char, 16> Member{};     // bytes of the member function pointer
    std::shared_ptr<void> Callable;             // the std::function of a callable

    bool Assigned() const { return Thunk != nullptr; }
    bool operator==(const TMethodCode& other) const;
};

// The untyped method value (the class library's TMethod): what GetMethodProp returns and SetMethodProp takes.
struct TMethod {
    TMethodCode Code;
    TObject* Data = nullptr;

    bool Assigned() const { return Code.Assigned(); }
    bool operator==(const TMethod& other) const { return Data == other.Data && Code == other.Code; }
};

// Raised when a method value is given to an event of another signature.
[[noreturn]] void RaiseMethodSignatureMismatch();

template <class Signature>
class TEvent;

template <class R, class... A>
class TEvent<R(A...)> {
public:
    using Signature = R(A...);
    using Caller = R (*)(const TMethod&, A...);

    TEvent() = default;
    TEvent(std::nullptr_t) {}
    // A handler without an object (a lambda, a function); copies compare equal, others do not.
    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, TEvent> && !std::is_same_v<std::decay_t<F>, std::nullptr_t> &&
                 std::is_invocable_r_v<R, F&, A...>)
    TEvent(F&& handler)
    {
        m_method.Code.Signature = &typeid(Signature);
        m_method.Code.Thunk = reinterpret_cast<void (*)()>(static_cast<Caller>(&CallCallable));
        m_method.Code.Callable = std::make_shared<std::function<R(A...)>>(std::forward<F>(handler));
    }

    // The typed view of an untyped method value; raises when its signature differs.
    static TEvent FromMethod(const TMethod& method);
    const TMethod& ToMethod() const { return m_method; }
    TObject* Object() const { return m_method.Data; }

    explicit operator bool() const { return m_method.Assigned(); }
    bool operator==(const TEvent& other) const { return m_method == other.m_method; }
    bool operator==(std::nullptr_t) const { return !m_method.Assigned(); }

    // Calls the handler when one is assigned; an empty event does nothing and returns R().
    R operator()(A... args) const;

    // Used by Method(): binds object and member.
    template <class C>
    static TEvent Bind(C* object, R (C::*member)(A...));

    // The code half of a member binding, without an object (published methods are kept this way).
    template <class C>
    static TMethodCode CodeOf(R (C::*member)(A...));

private:
    template <class C>
    static R CallMember(const TMethod& method, A... args);
    static R CallCallable(const TMethod& method, A... args);

    TMethod m_method;
};

using TNotifyEvent = TEvent<void(TObject*)>;

// Binds an object's member function as an event handler: OnClick = Method(this, &TForm1::Button1Click).
template <class O, class C, class R, class... A>
TEvent<R(A...)> Method(O* object, R (C::*member)(A...))
{
    static_assert(std::is_base_of_v<C, O>, "the member must belong to the object's class");
    return TEvent<R(A...)>::template Bind<C>(object, member);
}

template <class R, class... A>
TEvent<R(A...)> TEvent<R(A...)>::FromMethod(const TMethod& method)
{
    TEvent event;
    if (!method.Assigned())
        return event;
    if (!method.Code.Signature || *method.Code.Signature != typeid(Signature))
        RaiseMethodSignatureMismatch();
    event.m_method = method;
    return event;
}

template <class R, class... A>
R TEvent<R(A...)>::operator()(A... args) const
{
    if (!m_method.Code.Thunk) {
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R();
    }
    auto caller = reinterpret_cast<Caller>(m_method.Code.Thunk);
    return caller(m_method, std::forward<A>(args)...);
}

template <class R, class... A>
template <class C>
TMethodCode TEvent<R(A...)>::CodeOf(R (C::*member)(A...))
{
    static_assert(std::is_base_of_v<TObject, C>, "event handlers are members of TObject descendants");
    static_assert(sizeof(member) <= sizeof(TMethodCode::Member), "unexpected member pointer size");
    TMethodCode code;
    if (!member)
        return code;
    code.Class = &typeid(C);
    code.Signature = &typeid(Signature);
    code.Thunk = reinterpret_cast<void (*)()>(static_cast<Caller>(&CallMember<C>));
    std::memcpy(code.Member.data(), &member, sizeof(member));
    return code;
}

template <class R, class... A>
template <class C>
TEvent<R(A...)> TEvent<R(A...)>::Bind(C* object, R (C::*member)(A...))
{
    TEvent event;
    if (!object || !member)
        return event;
    event.m_method.Code = CodeOf<C>(member);
    event.m_method.Data = static_cast<TObject*>(object);
    return event;
}

template <class R, class... A>
template <class C>
R TEvent<R(A...)>::CallMember(const TMethod& method, A... args)
{
    R (C::*member)(A...);
    std::memcpy(&member, method.Code.Member.data(), sizeof(member));
    return (static_cast<C*>(method.Data)->*member)(std::forward<A>(args)...);
}

template <class R, class... A>
R TEvent<R(A...)>::CallCallable(const TMethod& method, A... args)
{
    const auto& function = *static_cast<const std::function<R(A...)>*>(method.Code.Callable.get());
    return function(std::forward<A>(args)...);
}
