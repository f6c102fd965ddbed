#pragma once
// Intrusive strong and weak references without control blocks: a counted object
// keeps its two counts and a list of every holder that points at it, so its
// destruction can clear them all and weak references then read null.

#include "KestEngine/Base/Misc/KestTypeId.h"

class RefCounted;

/// Mode of a link or release: 1 strong, anything else weak.
enum RefMode
{
    kRefWeak = 0,
    kRefStrong = 1,
};

/// One reference, living inside whatever keeps it; linked into the object's holder list.
/// A holder does not know its mode: its embedder uses the same mode for every link and release.
struct RefHolder
{
    RefCounted* object = nullptr;
    RefHolder* next = nullptr;
    RefHolder* prev = nullptr;
    /// Told through HandleMessage when the referenced object broadcasts; set by the embedder.
    RefCounted* owner = nullptr;

    /// Links the holder (object already set) at the front of its object's list.
    void Link(int mode);
    /// Releases the holder; may end the object's life when it was the last strong one.
    void Unlink(int mode);
    /// Points the holder at the source's object in strong mode.
    void AssignStrong(const RefHolder& source) { Assign(source.object, kRefStrong); }
    /// Points the holder at the source's object in weak mode.
    void AssignWeak(const RefHolder& source) { Assign(source.object, kRefWeak); }
    /// Points the holder at an object (or null) in the given mode.
    void Assign(RefCounted* target, int mode);
    bool IsLinked() const { return next != nullptr || prev != nullptr; }
};

/// Base of nodes, resources, visitors and thread primitives.
class RefCounted
{
public:
    RefCounted() {}
    virtual ~RefCounted();

    /// Called when the last strong reference of a managed object goes.
    virtual void OnLastStrongRelease() {}
    /// A message from a sender; answers 1 when handled.
    virtual int HandleMessage(const TypeId* sender, const TypeId* message)
    {
        (void)sender;
        (void)message;
        return 0;
    }

    /// The release of one holder in the given mode.
    void DetachHolder(RefHolder* holder, int mode);
    /// Calls HandleMessage on the owner of every holder that has one, newest link first.
    /// A receiver may release its own holder or any other, bind new ones, or end the life
    /// of other receivers: the walk still reaches every holder linked when its turn comes.
    /// Holders linked during the walk (at the front) are not told this time.
    void Broadcast(const TypeId* sender, const TypeId* message);

    /// The first holder pointing here, or null.
    RefHolder* FirstHolder() const { return m_Holders.next; }

    bool m_bManaged = false;
    bool m_bHeapOwned = false;
    int m_StrongCount = 0;
    int m_WeakCount = 0;

private:
    void Splice(RefHolder* holder, int mode);
    void ReleaseFinished(int mode);

    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    friend struct RefHolder;
    RefHolder m_Holders;  // sentinel: next is the first holder
};

/// A typed holder that is always used in one mode; copying makes a new link.
template <class T, int Mode>
class KestRef
{
public:
    KestRef() {}
    KestRef(T* object) { Set(object); }
    KestRef(const KestRef& other) { Set(other.Get()); }
    KestRef(KestRef&& other) { Set(other.Get()); other.Reset(); }
    ~KestRef() { m_Holder.Unlink(Mode); }

    KestRef& operator=(const KestRef& other) { Set(other.Get()); return *this; }
    KestRef& operator=(KestRef&& other)
    {
        if (this != &other)
        {
            Set(other.Get());
            other.Reset();
        }
        return *this;
    }
    KestRef& operator=(T* object) { Set(object); return *this; }

    void Set(T* object) { m_Holder.Assign(object, Mode); }
    void Reset() { m_Holder.Unlink(Mode); }

    T* Get() const { return static_cast<T*>(m_Holder.object); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return m_Holder.object != nullptr; }

    /// The embedded holder (to set an owner that receives broadcasts).
    RefHolder& Holder() { return m_Holder; }
    const RefHolder& Holder() const { return m_Holder; }

private:
    RefHolder m_Holder;
};

template <class T> using KestStrongRef = KestRef<T, kRefStrong>;
template <class T> using KestWeakRef = KestRef<T, kRefWeak>;
