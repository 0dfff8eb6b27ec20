// The root of the object model: TObject and its metaclass, so a class can be handed around and created by
// reference (a form class, a data module class) and asked for its name, parent and published members.
#pragma once

#include "platform/rtl/System.h"

#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

class TObject;
class TComponent;
class TCollection;
struct TMethodCode;
class TMetaClass;
struct TPublishedTable;

// A class reference: one immutable metaclass object per class.
using TClass = const TMetaClass*;

class TMetaClass {
public:
    // Builds a new instance: components get the owner, collection items the collection, others neither.
    using Factory = TObject* (*)(TComponent* owner, TCollection* collection);
    // Fills in the published members of a class (see TypInfo.h); runs once, on first use.
    using Publisher = void (*)(TPublishedTable& table);

    TMetaClass(const char* name, TClass parent, Factory factory, const std::type_info& type);
    TMetaClass(const TMetaClass&) = delete;
    TMetaClass& operator=(const TMetaClass&) = delete;
    ~TMetaClass();

    const AnsiString& ClassName() const { return m_name; }
    TClass ClassParent() const { return m_parent; }
    const std::type_info& TypeInfo() const { return *m_type; }
    // True for this class and every class derived from other.
    bool InheritsFrom(TClass other) const;
    // Compares the class name ignoring case, as the class library does.
    bool ClassNameIs(std::string_view name) const;

    bool CanCreate() const { return m_factory != nullptr; }
    // Constructs an instance of this very class, then runs AfterConstruction. The caller owns the result
    // unless owner takes it; an abstract class raises EInvalidOperation.
    TObject* Create(TComponent* owner = nullptr) const;
    // The same for a collection item, which is made for its collection.
    TObject* CreateItem(TCollection* collection) const;

    // Published properties and methods of this class alone; TypInfo.h searches the parents too.
    const TPublishedTable& Published() const;
    void SetPublisher(Publisher publisher) const;

private:
    AnsiString m_name;
    TClass m_parent;
    Factory m_factory;
    const std::type_info* m_type;
    mutable Publisher m_publisher = nullptr;
    mutable TPublishedTable* m_published = nullptr;
};

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    static TClass StaticClass();
    virtual TClass ClassType() const { return StaticClass(); }
    AnsiString ClassName() const { return ClassType()->ClassName(); }
    TClass ClassParent() const { return ClassType()->ClassParent(); }
    bool InheritsFrom(TClass other) const { return ClassType()->InheritsFrom(other); }
    bool ClassNameIs(std::string_view name) const { return ClassType()->ClassNameIs(name); }

    // Second phase of creation, run by the creating code once the whole object exists, so handlers
    // and virtual calls made here reach the most derived class.
    virtual void AfterConstruction() {}
    // First phase of freeing, run while the whole object still exists.
    virtual void BeforeDestruction() {}
    // BeforeDestruction, then delete: the way to free a heap object of this model.
    void Free();

    // The published handler of that name (ignoring case) in this class or an ancestor; unassigned when none.
    TMethodCode MethodAddress(std::string_view name) const;
    // The published name of a handler of this class or an ancestor; empty when it has none.
    AnsiString MethodName(const TMethodCode& code) const;
};

// Frees the object (when there is one) and clears the reference.
template <class T>
void FreeAndNil(T*& object)
{
    T* doomed = object;
    object = nullptr;
    if (doomed)
        doomed->Free();
}

// A unique_ptr deleter that frees through Free(), so BeforeDestruction runs.
struct TObjectFree {
    void operator()(TObject* object) const
    {
        if (object)
            object->Free();
    }
};

// Is-test: object is of class T or a descendant (false for null).
template <class T>
bool Is(const TObject* object)
{
    return object && object->InheritsFrom(T::StaticClass());
}

// Checked cast: null stays null, an object of another class raises EInvalidCast.
[[noreturn]] void RaiseInvalidCast();
template <class T>
T* As(TObject* object)
{
    if (!object)
        return nullptr;
    if (auto* result = dynamic_cast<T*>(object))
        return result;
    RaiseInvalidCast();
}

namespace yr_detail {

template <class T>
TObject* Construct([[maybe_unused]] TComponent* owner, [[maybe_unused]] TCollection* collection)
{
    if constexpr (std::is_constructible_v<T, TComponent*>)
        return new T(owner);
    else if constexpr (std::is_constructible_v<T, TCollection*>)
        return new T(collection);
    else
        return new T();
}

template <class T>
constexpr TMetaClass::Factory FactoryOf()
{
    if constexpr (std::is_abstract_v<T>)
        return nullptr;
    else if constexpr (std::is_constructible_v<T, TComponent*> || std::is_constructible_v<T, TCollection*> ||
                       std::is_default_constructible_v<T>)
        return &Construct<T>;
    else
        return nullptr;
}

// Second phase of creation; a failure frees the half-made object before passing the exception on.
template <class T>
T* FinishCreate(T* object)
{
    try {
        static_cast<TObject*>(object)->AfterConstruction();
    } catch (...) {
        static_cast<TObject*>(object)->Free();
        throw;
    }
    return object;
}

} // namespace yr_detail

// Declares the metaclass of a class; put it first in the class body:
//     class TForm1 : public TForm {
//         DECLARE_CLASS(TForm1, TForm)
//     public: ...
// It gives StaticClass() (the class reference), the ClassType() override, `inherited`, and
// TForm1::Create(args...) which constructs and then runs AfterConstruction.
#define DECLARE_CLASS(Name, Parent)                                                                                    \
public:                                                                                                                \
    using inherited = Parent;                                                                                          \
    static TClass StaticClass()                                                                                        \
    {                                                                                                                  \
        static const TMetaClass meta(#Name, Parent::StaticClass(), yr_detail::FactoryOf<Name>(), typeid(Name));        \
        return &meta;                                                                                                  \
    }                                                                                                                  \
    TClass ClassType() const override { return StaticClass(); }                                                        \
    template <class... Args>                                                                                           \
    static Name* Create(Args&&... args)                                                                                \
    {                                                                                                                  \
        return yr_detail::FinishCreate(new Name(std::forward<Args>(args)...));                                         \
    }                                                                                                                  \
                                                                                                                       \
private:

// A class reference restricted to T and its descendants (the class library's `class of T`).
template <class T>
class TClassOf {
public:
    TClassOf() = default;
    TClassOf(std::nullptr_t) {}
    TClassOf(TClass cls);  // raises EInvalidCast when cls does not descend from T

    TClass Class() const { return m_class; }
    operator TClass() const { return m_class; }
    explicit operator bool() const { return m_class != nullptr; }
    const TMetaClass* operator->() const { return m_class; }

    // Constructs the referenced (most derived) class, then runs AfterConstruction.
    T* Create(TComponent* owner = nullptr) const { return static_cast<T*>(m_class->Create(owner)); }

private:
    TClass m_class = nullptr;
};

template <class T>
TClassOf<T>::TClassOf(TClass cls) : m_class(cls)
{
    if (cls && !cls->InheritsFrom(T::StaticClass()))
        RaiseInvalidCast();
}

// Method values refer to TObject, so they come after it.
#include "platform/rtl/Events.h"
