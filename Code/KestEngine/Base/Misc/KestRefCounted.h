#pragma once
// Intrusive strong and weak references without control blocks: a counted object
// keeps its two counts and a list of every holder that points at it, so its
// destruction can clear them all and weak references then read null.
//
// Threads: an object and its holders are changed by one thread at a time, except for
// objects marked shared (MarkShared, at construction): shared resources and the thread
// primitives, which one thread binds while another releases. Their holder list and counts
// change under a small per-object spin lock, the release that takes the strong count to 0
// marks them released in the same step, and TryLinkStrong refuses an object so marked,
// so a lookup never hands out an object that is on its way out. The counts are atomic, so
// they may be read from any thread.

#include "KestEngine/Base/Misc/KestTypeId.h"

#include <atomic>
#include <cstdint>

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
    /// Points the empty holder at the object in strong mode unless the object's last strong
    /// reference has already gone (its strong count fell to 0 by a release while managed);
    /// false then, and the holder stays empty. An object that was never held is accepted.
    bool TryLinkStrong(RefCounted* target);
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

    /// Guards the holder list with the object's spin lock from now on. Called by the
    /// constructors of objects whose references are taken and dropped on several threads,
    /// before any holder points at them.
    void MarkShared() { m_bShared = true; }
    bool IsShared() const { return m_bShared; }
    /// True while the strong count stands at 0 after a release took it there with the object
    /// managed: its last-release handling has begun or is done.
    bool IsReleased();
    int32_t GetStrongCount() const { return m_StrongCount.load(std::memory_order_acquire); }
    int32_t GetWeakCount() const { return m_WeakCount.load(std::memory_order_acquire); }

    bool m_bManaged = false;
    bool m_bHeapOwned = false;

private:
    /// Holds a shared object's spin lock for a scope; does nothing for other objects.
    class ListGuard
    {
    public:
        explicit ListGuard(RefCounted* object);
        ~ListGuard();

    private:
        RefCounted* m_Locked;
    };

    void LockList();
    void UnlockList() { m_ListLock.store(0, std::memory_order_release); }
    /// Counts and links a holder whose object is this one (the list lock held).
    void LinkLocked(RefHolder* holder, int mode);
    /// Unlinks and clears the holder; true when this was the last strong release of a
    /// managed object (which is then marked released).
    bool Splice(RefHolder* holder, int mode);
    /// Splice's unlinking and counting (the list lock held).
    bool SpliceLocked(RefHolder* holder, int mode);
    /// The destructor's clearing of the holders of a shared object, under its lock.
    void ClearSharedHolders();
    /// The last strong release: OnLastStrongRelease, then the deletion of a heap-owned object.
    void ReleaseFinished();

    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    friend struct RefHolder;
    bool m_bShared = false;
    bool m_bReleased = false;  // changed with the count, under the list lock when shared
    std::atomic<int32_t> m_StrongCount{0};
    std::atomic<int32_t> m_WeakCount{0};
    std::atomic<uint8_t> m_ListLock{0};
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
    /// Lets go of the current object, then holds the object unless its last strong reference
    /// has already gone (see RefHolder::TryLinkStrong); false then, holding nothing.
    bool TrySet(T* object)
    {
        static_assert(Mode == kRefStrong, "only strong references are taken this way");
        if (object && object == Get())
            return true;
        Reset();
        return object && m_Holder.TryLinkStrong(object);
    }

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
