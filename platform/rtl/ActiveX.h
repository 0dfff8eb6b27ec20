// Automation objects: the reference-counted interface a Variant can carry (varDispatch).
#pragma once

#include "platform/rtl/System.h"

#include <cstddef>
#include <utility>

// An automation object. Only lifetime is managed here; late-bound calls are declared on top of it.
// AddRef/Release return the new count; an implementation frees itself when Release reaches zero.
class IDispatch {
public:
    virtual ~IDispatch() = default;
    virtual Integer AddRef() = 0;
    virtual Integer Release() = 0;
};

// Owning reference to a reference-counted interface: copying adds a reference, destruction drops it.
template <class T>
class InterfacePtr {
public:
    InterfacePtr() = default;
    InterfacePtr(std::nullptr_t) {}
    // Takes a new reference on the object (the caller keeps its own).
    explicit InterfacePtr(T* object) : m_object(object) { Acquire(); }
    InterfacePtr(const InterfacePtr& other) : m_object(other.m_object) { Acquire(); }
    InterfacePtr(InterfacePtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    template <class U>
    InterfacePtr(const InterfacePtr<U>& other) : m_object(other.Get()) { Acquire(); }
    ~InterfacePtr() { Drop(); }

    InterfacePtr& operator=(InterfacePtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    void Reset() { InterfacePtr().Swap(*this); }
    void Swap(InterfacePtr& other) noexcept { std::swap(m_object, other.m_object); }

    friend bool operator==(const InterfacePtr& a, const InterfacePtr& b) { return a.m_object == b.m_object; }

private:
    void Acquire()
    {
        if (m_object)
            m_object->AddRef();
    }
    void Drop()
    {
        if (m_object)
            std::exchange(m_object, nullptr)->Release();
    }

    T* m_object = nullptr;
};

using DispatchPtr = InterfacePtr<IDispatch>;
