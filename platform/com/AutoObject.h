// The base of automation objects written in C++: a reference count and a dispatch table of methods and
// properties, found by name without regard to case.
//
//   class TValidator : public TAutoObject {
//   public:
//       bool CheckValue(const Variant& table, const Variant& code, const Variant& db, const Variant& values,
//                       Variant& result);
//       Variant BaseLimited() const;
//       void SetBaseLimited(const Variant& value);
//   protected:
//       const TDispatchTable& DispatchTable() const override;
//   };
//
//   const TDispatchTable& TValidator::DispatchTable() const
//   {
//       static const TDispatchTable table = TDispatchTableOf<TValidator>(&TAutoObject::DispatchTable())
//           .Method("CheckValue", &TValidator::CheckValue)
//           .Property("BaseLimited", &TValidator::BaseLimited, &TValidator::SetBaseLimited);
//       return table;
//   }
//
// Handler parameters: `const Variant&` (or `Variant`) reads an argument; `Variant&` is the caller's Variant when
// it passed ByRef (else a scratch copy); a lone `TDispParams&` takes any number of arguments. A handler with
// Variant parameters gets exactly that many arguments (EOleSysError otherwise). A property setter takes the
// property's arguments, then the new value. Results: void, or anything a Variant holds (Variant, bool,
// Integer, AnsiString, WideString, DispatchPtr for a sub-object, ...).
#pragma once

#include "platform/com/ComObj.h"

#include <atomic>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class TAutoObject;

class TDispatchTable {
public:
    using Handler = std::function<Variant(TAutoObject& self, TDispParams& params)>;
    struct Member {
        AnsiString Name;
        Handler Call; // a method
        Handler Get;  // a property read
        Handler Put;  // a property write, new value last
    };

    // Members not found here are looked up in parent (the base class's table).
    explicit TDispatchTable(const TDispatchTable* parent = nullptr) : m_parent(parent) {}

    const Member* Find(std::string_view name) const;
    // Every member name, this class's and its parents', for diagnostics.
    std::vector<AnsiString> Names() const;

protected:
    Member& Add(std::string_view name);

private:
    const TDispatchTable* m_parent;
    std::unordered_map<std::string, Member> m_members; // keyed by the upper-cased name
};

namespace yr_com {

template <class A>
decltype(auto) Arg(TDispParams& params, Integer index)
{
    if constexpr (std::is_same_v<A, Variant&>) {
        return params.Ref(index);
    } else {
        static_assert(std::is_same_v<std::remove_cvref_t<A>, Variant>,
                      "automation handler parameters are const Variant&, Variant or Variant&");
        return static_cast<const Variant&>(params[index]);
    }
}

template <class R, class F, class... A, std::size_t... I>
Variant Apply(F&& call, TDispParams& params, std::index_sequence<I...>)
{
    if constexpr (std::is_void_v<R>) {
        call(Arg<A>(params, Integer(I))...);
        return Variant();
    } else {
        return Variant(call(Arg<A>(params, Integer(I))...));
    }
}

// Builds the handler of a member function: checks the argument count, converts the object, calls.
template <class T, class R, class... A, class Fn>
TDispatchTable::Handler MakeHandler(AnsiString name, Fn fn)
{
    if constexpr (sizeof...(A) == 1 && (std::is_same_v<A, TDispParams&> && ...)) {
        return [fn](TAutoObject& self, TDispParams& params) -> Variant {
            auto call = [&](TDispParams& p) -> decltype(auto) { return (static_cast<T&>(self).*fn)(p); };
            if constexpr (std::is_void_v<R>) {
                call(params);
                return Variant();
            } else {
                return Variant(call(params));
            }
        };
    } else {
        return [fn, name](TAutoObject& self, TDispParams& params) -> Variant {
            params.CheckCount(Integer(sizeof...(A)), name);
            auto call = [&](auto&&... args) -> decltype(auto) {
                return (static_cast<T&>(self).*fn)(std::forward<decltype(args)>(args)...);
            };
            return Apply<R, decltype(call)&, A...>(call, params, std::index_sequence_for<A...>{});
        };
    }
}

template <class T, class R, class... A>
TDispatchTable::Handler HandlerOf(AnsiString name, R (T::*fn)(A...))
{
    return MakeHandler<T, R, A...>(std::move(name), fn);
}

template <class T, class R, class... A>
TDispatchTable::Handler HandlerOf(AnsiString name, R (T::*fn)(A...) const)
{
    return MakeHandler<T, R, A...>(std::move(name), fn);
}

// A callable taking (T&, TDispParams&): the free form for members that need it.
template <class T, class F>
    requires std::is_invocable_v<F&, T&, TDispParams&>
TDispatchTable::Handler HandlerOf(AnsiString, F fn)
{
    return [fn](TAutoObject& self, TDispParams& params) -> Variant {
        using R = std::invoke_result_t<F&, T&, TDispParams&>;
        if constexpr (std::is_void_v<R>) {
            fn(static_cast<T&>(self), params);
            return Variant();
        } else {
            return Variant(fn(static_cast<T&>(self), params));
        }
    };
}

} // namespace yr_com

// The table of class T, filled in a chain: TDispatchTableOf<T>(&Base::DispatchTable()).Method(...)...
template <class T>
class TDispatchTableOf : public TDispatchTable {
public:
    explicit TDispatchTableOf(const TDispatchTable* parent = nullptr) : TDispatchTable(parent) {}

    template <class F>
    TDispatchTableOf& Method(std::string_view name, F fn)
    {
        Add(name).Call = yr_com::HandlerOf<T>(AnsiString(name), fn);
        return *this;
    }
    template <class G>
    TDispatchTableOf& Property(std::string_view name, G getter)
    {
        Add(name).Get = yr_com::HandlerOf<T>(AnsiString(name), getter);
        return *this;
    }
    template <class G, class S>
    TDispatchTableOf& Property(std::string_view name, G getter, S setter)
    {
        Member& member = Add(name);
        member.Get = yr_com::HandlerOf<T>(AnsiString(name), getter);
        member.Put = yr_com::HandlerOf<T>(AnsiString(name), setter);
        return *this;
    }
};

// Reference counted; frees itself when the last reference goes, so it lives on the heap only
// (MakeAutoObject). Calls to one object come from one thread at a time; the count is thread-safe.
class TAutoObject : public IAutoDispatch {
public:
    TAutoObject() = default;
    TAutoObject(const TAutoObject&) = delete;
    TAutoObject& operator=(const TAutoObject&) = delete;

    Integer AddRef() override;
    Integer Release() override;
    // Dispatches through DispatchTable(); unknown names and wrong use raise EOleSysError.
    Variant Invoke(std::string_view name, Word flags, TDispParams& params) override;

protected:
    // This class's members; override in each class that adds members, chaining to the base's table.
    virtual const TDispatchTable& DispatchTable() const;

private:
    std::atomic<Integer> m_refCount{0};
};

// A new automation object, held by the answer.
template <class T, class... Args>
DispatchPtr MakeAutoObject(Args&&... args)
{
    return DispatchPtr(new T(std::forward<Args>(args)...));
}
