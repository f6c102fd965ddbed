#pragma once
// What a loader thread builds stays its own until the main thread publishes it.
//
// A loader thread (the threaded loading screen's) builds nodes that the main thread's timer
// step and the audio managers' update would otherwise reach while they are still being built.
// While a thread works inside a KestLoaderScope, the bindings it makes that other threads walk
// are held back in the scope's batch: the nodes it binds to engine timers are linked to their
// timer without a receiver (the timer's step passes them by), and the sound handles it binds
// to sound resources are left out of the sound managers' update. Once the loader is done with
// them, the main thread publishes the batch (after the loader's signal or join, which orders
// the loader's writes before it): the held timer bindings get their receivers and the sound
// handles become visible.

#include "KestEngine/Base/Misc/KestRefCounted.h"

#include <atomic>
#include <mutex>
#include <vector>

struct KestTimerLink;

/// A loader's batch of held-back bindings. Managed and heap-owned: it dies with its last
/// strong reference (the loading screen's and those of the sound handles' entries).
class KestLoadBatch : public RefCounted
{
public:
    KestLoadBatch();
    /// Publishes what is still held.
    ~KestLoadBatch() override;

    /// Main thread, once the loader has finished with what it built: the held timer bindings get
    /// their receivers and the sound handles bound in the batch are seen by the sound managers.
    void Publish();
    /// True once published (acquire: the loader's writes before the publication are visible).
    bool IsPublished() const { return m_bPublished.load(std::memory_order_acquire); }
    /// Timer bindings still held back.
    size_t GetHeldTimerLinkCount();

    /// The batch the calling thread builds into, or null (the main thread, unscoped threads).
    static KestLoadBatch* GetCurrent();

    /// The loader thread binds the link (linked to its timer, without a receiver) for owner.
    void HoldTimerLink(KestTimerLink* link, RefCounted* owner);
    /// The link's binding goes (released or bound anew): nothing to publish for it.
    void ForgetTimerLink(KestTimerLink* link);

private:
    friend class KestLoaderScope;

    struct HeldLink
    {
        KestTimerLink* link;
        RefCounted* owner;
    };
    std::mutex m_Mutex;
    std::vector<HeldLink> m_HeldLinks;
    std::atomic<bool> m_bPublished{false};
};

/// Makes the calling thread build into the batch for its lifetime (the loader thread's body).
class KestLoaderScope
{
public:
    explicit KestLoaderScope(KestLoadBatch* batch);
    ~KestLoaderScope();

private:
    KestLoaderScope(const KestLoaderScope&) = delete;
    KestLoaderScope& operator=(const KestLoaderScope&) = delete;
    KestLoadBatch* m_Previous;
};
