#pragma once
// The typed definition accessor the framework's object classes carry as a secondary base: it
// holds the address of the object's definition pointer (the one GameObject keeps) and reads
// and writes it as the class's own definition record. It adds no state of its own.

/// Typed access to an object's definition pointer.
template <class T>
class TypedInfoAccessor
{
public:
    explicit TypedInfoAccessor(void** address) : m_Address(address) {}
    virtual ~TypedInfoAccessor() {}

    /// The definition pointer, typed as T (null while the object is unbound).
    virtual T*& GetTypedInfo() { return *reinterpret_cast<T**>(m_Address); }
    /// Stores a definition into the object's definition pointer.
    virtual void SetTypedInfo(T* info) { *reinterpret_cast<T**>(m_Address) = info; }

private:
    TypedInfoAccessor(const TypedInfoAccessor&) = delete;
    TypedInfoAccessor& operator=(const TypedInfoAccessor&) = delete;

    void** m_Address;
};
