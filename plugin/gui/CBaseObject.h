/*
 * SharedPointer holds one reference for as long as it points at an object. Constructing from or
 * assigning a raw pointer remembers it, destroying or replacing it forgets it, and moving hands
 * the reference over without changing the count. makeOwned uses adopt, so a new object ends up
 * with a count of 1, not 2.
 */
#pragma once
// Reference counting as VSTGUI does it: a new object has one reference,
// remember() adds one, forget() drops one and deletes at zero.
#include <cstdint>
#include <utility>

namespace VSTGUI {

class CBaseObject {
public:
    CBaseObject() = default;
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;
    virtual ~CBaseObject() = default;

    void remember() { ++references; }
    // Deletes itself at zero, so the object must have been created with new.
    void forget()
    {
        if (--references == 0)
            delete this;
    }
    int32_t getNbReference() const { return references; }

private:
    int32_t references = 1;
};

template <class T>
class SharedPointer {
public:
    SharedPointer() = default;
    // This remembers the object, so wrapping a new object this way gives it a count of 2; use
    // adopt or makeOwned instead.
    SharedPointer(T* p) : ptr(p) { if (ptr) ptr->remember(); }
    SharedPointer(const SharedPointer& o) : SharedPointer(o.ptr) {}
    // The source is left null, so its destructor forgets nothing.
    SharedPointer(SharedPointer&& o) noexcept : ptr(std::exchange(o.ptr, nullptr)) {}
    template <class U>
    SharedPointer(const SharedPointer<U>& o) : SharedPointer(o.get())
    {
    }
    ~SharedPointer() { if (ptr) ptr->forget(); }
    // Copy assignment reuses raw-pointer assignment, which handles self-assignment and reference
    // order.
    SharedPointer& operator=(const SharedPointer& o) { return *this = o.ptr; }
    SharedPointer& operator=(SharedPointer&& o) noexcept
    {
        if (this != &o) {
            if (ptr) ptr->forget();
            ptr = std::exchange(o.ptr, nullptr);
        }
        return *this;
    }
    SharedPointer& operator=(T* p)
    {
        // Equal pointers change nothing. Otherwise the new object is remembered before the old one
        // is forgotten, in case the old object holds the only other reference to it.
        if (p != ptr) {
            if (p) p->remember();
            if (ptr) ptr->forget();
            ptr = p;
        }
        return *this;
    }
    T* get() const { return ptr; }
    T* operator->() const { return ptr; }
    T& operator*() const { return *ptr; }
    operator T*() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }

    // Takes over a reference the caller already holds (a new object's first one).
    static SharedPointer adopt(T* p)
    {
        // No remember(): the reference the caller already holds becomes this pointer's reference.
        SharedPointer s;
        s.ptr = p;
        return s;
    }

private:
    T* ptr = nullptr;
};

template <class T, class... Args>
SharedPointer<T> makeOwned(Args&&... args)
{
    return SharedPointer<T>::adopt(new T(std::forward<Args>(args)...));
}

} // namespace VSTGUI
