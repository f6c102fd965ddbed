/*
 * Checks how holders link into an object's list, when a release deletes the object, and how a
 * broadcast reaches the owners of holders, first on one thread and then across several. A holder
 * is both a count and a list entry, so the tests read the counts together with the list. Two flags
 * decide what the last strong release does: a managed object is told of it, and one that is also
 * heap-owned is then deleted. The threaded tests use an object that marks itself shared and counts
 * in atomics.
 */
#include "KestEngine/Base/Misc/KestRefCounted.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Counts through pointers to variables of the test, so the results can be read after the probe has
// been deleted. Those variables must outlive it.
struct Probe : RefCounted
{
    int* lastReleases;
    int* deletions;
    Probe(int* releases, int* deleted) : lastReleases(releases), deletions(deleted) {}
    ~Probe() override { ++*deletions; }
    void OnLastStrongRelease() override { ++*lastReleases; }
};

struct Listener : RefCounted
{
    int messages = 0;
    TypeId lastMessage;
    int HandleMessage(const TypeId*, const TypeId* message) override
    {
        ++messages;
        // Copied by value, so the test can compare it after the broadcast has returned.
        lastMessage = *message;
        return 1;
    }
};

// Lists the holders from newest to oldest, since Link adds at the front. It walks without
// synchronization, so no other thread may be linking or unlinking meanwhile.
std::vector<RefHolder*> HolderOrder(const RefCounted& object)
{
    std::vector<RefHolder*> out;
    for (RefHolder* h = object.FirstHolder(); h; h = h->next)
        out.push_back(h);
    return out;
}
} // namespace

TEST(RefHolder, LinksAtTheFrontAndUnlinksFromTheMiddle)
{
    RefCounted object;
    RefHolder a, b, c;
    for (RefHolder* h : {&a, &b, &c})
    {
        // Link finds its target in the holder's own field, so this has to be set first.
        h->object = &object;
        h->Link(kRefWeak);
    }
    EXPECT_EQ(HolderOrder(object), (std::vector<RefHolder*>{&c, &b, &a}));
    EXPECT_EQ(object.GetWeakCount(), 3);
    // Removes the middle entry, so c and a must be joined to each other. Unlink also clears the
    // object field, which therefore has to be set again before another Link.
    b.Unlink(kRefWeak);
    EXPECT_EQ(HolderOrder(object), (std::vector<RefHolder*>{&c, &a}));
    EXPECT_EQ(b.object, nullptr);
    EXPECT_FALSE(b.IsLinked());
    // These two take away the tail and then the only entry left, the remaining positions in the
    // list.
    a.Unlink(kRefWeak);
    c.Unlink(kRefWeak);
    EXPECT_EQ(object.GetWeakCount(), 0);
}

TEST(RefCounted, ManagedHeapObjectIsDeletedOnLastStrongRelease)
{
    int releases = 0, deletions = 0;
    Probe* p = new Probe(&releases, &deletions);
    // Both flags are needed for the deletion below; with m_bManaged alone the object would only be
    // told of its release.
    p->m_bManaged = true;
    p->m_bHeapOwned = true;
    // Lives outside the block, so it is still linked when the object dies and can show that it was
    // cleared.
    KestWeakRef<Probe> weak(p);
    {
        KestStrongRef<Probe> strong(p);
        // The copy links a holder of its own, hence the count of 2. Leaving the block takes it to
        // 1 and then to 0, and only the second step releases and deletes.
        KestStrongRef<Probe> second(strong);
        EXPECT_EQ(p->GetStrongCount(), 2);
        EXPECT_EQ(p->GetWeakCount(), 1);
    }
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(weak.Get(), nullptr);
    weak.Reset();  // releasing the cleared weak holder changes nothing
    EXPECT_EQ(deletions, 1);
}

TEST(RefCounted, UnmanagedOrNotHeapOwnedObjectsSurvive)
{
    int releases = 0, deletions = 0;
    {
        Probe unmanaged(&releases, &deletions);
        {
            // The count goes from 0 to 1 and back to 0, but an unmanaged object gets no call for
            // it.
            KestStrongRef<Probe> strong(&unmanaged);
        }
        EXPECT_EQ(releases, 0);
        EXPECT_EQ(deletions, 0);

        Probe inPlace(&releases, &deletions);
        // m_bHeapOwned stays false. This is a local object, so a delete at its last release would
        // be an error.
        inPlace.m_bManaged = true;
        {
            KestStrongRef<Probe> strong(&inPlace);
        }
        EXPECT_EQ(releases, 1) << "managed: told of its last release";
        EXPECT_EQ(deletions, 0) << "not heap-owned: its creator destroys it";

        KestWeakRef<Probe> weak(&inPlace);
        weak.Reset();
        EXPECT_EQ(releases, 1) << "a weak release never triggers last-release";
    }
    // Both probes are local to the block that just ended, so these two deletions come from scope
    // and not from references.
    EXPECT_EQ(deletions, 2);
}

TEST(RefCounted, DestructionClearsEveryHolder)
{
    int releases = 0, deletions = 0;
    // The references are declared outside the block so that they outlive the object and can be
    // inspected afterwards.
    KestStrongRef<Probe> strong;
    KestWeakRef<Probe> weak;
    std::vector<KestWeakRef<Probe>> many;
    {
        Probe p(&releases, &deletions);
        p.m_bManaged = true;
        strong = &p;
        weak = &p;
        // The temporary reference is unlinked at the end of the statement, so 20 copies and the
        // one above make 21.
        many.assign(20, KestWeakRef<Probe>(&p));  // vector growth copies holders
        EXPECT_EQ(p.GetWeakCount(), 21);
    }
    EXPECT_EQ(strong.Get(), nullptr);
    EXPECT_EQ(weak.Get(), nullptr);
    for (auto& w : many)
        EXPECT_EQ(w.Get(), nullptr);
    // Resetting a cleared holder does nothing. The releases stay at 0 although the object was
    // managed and strongly held: destruction empties the holders without counting as a last
    // release.
    strong.Reset();
    EXPECT_EQ(releases, 0);
}

TEST(RefCounted, AssignToSameObjectKeepsCounts)
{
    RefCounted object;
    KestStrongRef<RefCounted> a(&object);
    KestStrongRef<RefCounted> b(&object);
    EXPECT_EQ(object.GetStrongCount(), 2);
    // Both forms of assignment, by reference object and by bare holder, must leave the count at 2
    // when source and target already hold the same object.
    a = b;
    a.Holder().AssignStrong(b.Holder());
    EXPECT_EQ(object.GetStrongCount(), 2);
    RefCounted other;
    // Moves one count from the old object, 2 to 1, to the new one, 0 to 1.
    a = &other;
    EXPECT_EQ(object.GetStrongCount(), 1);
    EXPECT_EQ(other.GetStrongCount(), 1);
    a = nullptr;
    EXPECT_EQ(other.GetStrongCount(), 0);
}

TEST(RefCounted, ReassigningToAnObjectOwnedByTheOldOneKeepsItAlive)
{
    // The holder's old object owns the new one: the new link is taken first.
    struct Owner : RefCounted
    {
        KestStrongRef<RefCounted> child;
    };
    int releases = 0, deletions = 0;
    Owner* owner = new Owner;
    owner->m_bManaged = owner->m_bHeapOwned = true;
    Probe* child = new Probe(&releases, &deletions);
    child->m_bManaged = child->m_bHeapOwned = true;
    owner->child = child;
    KestStrongRef<RefCounted> ref(owner);
    // ref has the only strong reference to the owner, so this assignment destroys it together with
    // its child member. The child's count goes from 1 to 2 and back to 1; with the release first
    // it would reach 0 and the child would be deleted before ref could take it.
    ref = owner->child.Get();
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(ref.Get(), child);
    // Now the child loses its last reference, so the deletion comes here and only here.
    ref = nullptr;
    EXPECT_EQ(deletions, 1);
}

TEST(RefCounted, BroadcastReachesOnlyOwnersAndKeepsThemAcrossRelinks)
{
    RefCounted timer;
    Listener listener;
    RefHolder first, second, third;
    // Only this holder has an owner. The other two are in the list but have nobody to deliver to,
    // so one broadcast gives one message and not three.
    first.owner = &listener;
    for (RefHolder* h : {&first, &second, &third})
    {
        h->object = &timer;
        h->Link(kRefWeak);
    }
    const TypeId sender("tim0"), message("time");
    timer.Broadcast(&sender, &message);
    EXPECT_EQ(listener.messages, 1);
    EXPECT_EQ(listener.lastMessage, message);

    // Unlink clears the object but keeps the owner, so linking again needs only the object to be
    // set and messages arrive as before.
    first.Unlink(kRefWeak);
    EXPECT_EQ(first.owner, &listener);
    first.object = &timer;
    first.Link(kRefWeak);
    timer.Broadcast(&sender, &message);
    EXPECT_EQ(listener.messages, 2);
    second.Unlink(kRefWeak);
    third.Unlink(kRefWeak);
    first.Unlink(kRefWeak);
}

// The broadcast has to survive the current entry leaving the list inside its own handler. Both
// receivers unlink themselves there, and each must still be called exactly once.
TEST(RefCounted, ReceiverMayReleaseItsOwnHolderDuringBroadcast)
{
    struct SelfRelease : RefCounted
    {
        RefHolder holder;
        int calls = 0;
        int HandleMessage(const TypeId*, const TypeId*) override
        {
            ++calls;
            holder.Unlink(kRefWeak);
            return 1;
        }
    };
    RefCounted timer;
    SelfRelease a, b;
    for (SelfRelease* s : {&a, &b})
    {
        s->holder.owner = s;
        s->holder.object = &timer;
        s->holder.Link(kRefWeak);
    }
    const TypeId sender("tim0"), message("time");
    timer.Broadcast(&sender, &message);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(timer.GetWeakCount(), 0);
}

// ---------------------------------------------------------------------------
// Taking a reference unless the last one has gone; shared objects across threads
// ---------------------------------------------------------------------------

TEST(RefCounted, TryLinkStrongRefusesOnlyAnObjectWhoseLastStrongReferenceWent)
{
    int releases = 0, deletions = 0;
    Probe object(&releases, &deletions);
    object.m_bManaged = true;  // not heap-owned: it survives its last release
    KestStrongRef<Probe> first;
    EXPECT_TRUE(first.TrySet(&object)) << "never held yet";
    EXPECT_EQ(object.GetStrongCount(), 1);
    EXPECT_FALSE(object.IsReleased());

    // The last strong release of a managed object marks it as released. TrySet goes by that mark
    // and not by the count, which is 0 for an object never held as well.
    first.Reset();
    EXPECT_EQ(releases, 1);
    EXPECT_TRUE(object.IsReleased());
    KestStrongRef<Probe> late;
    EXPECT_FALSE(late.TrySet(&object));
    // A refused attempt leaves no trace: the reference is empty and the object has neither a count
    // nor a list entry.
    EXPECT_FALSE(late);
    EXPECT_EQ(object.GetStrongCount(), 0);
    EXPECT_EQ(object.FirstHolder(), nullptr);

    // Its owner may hold it again (a managed object that is not heap-owned lives on).
    first.Set(&object);
    // Set, unlike TrySet, accepts a released object and takes the mark away, so TrySet succeeds
    // again afterwards.
    EXPECT_FALSE(object.IsReleased());
    EXPECT_TRUE(late.TrySet(&object));
    EXPECT_EQ(object.GetStrongCount(), 2);
    late.Reset();
    first.Reset();
    EXPECT_EQ(releases, 2);

    // An unmanaged object's count falling to 0 is no release: it may be taken again.
    Probe plain(&releases, &deletions);
    KestStrongRef<Probe> a(&plain);
    a.Reset();
    EXPECT_FALSE(plain.IsReleased());
    EXPECT_TRUE(a.TrySet(&plain));
}

namespace
{
// The counters are atomic because the callbacks run on whichever thread drops the reference.
struct SharedProbe : RefCounted
{
    std::atomic<int>* lastReleases;
    std::atomic<int>* deletions;
    SharedProbe(std::atomic<int>* releases, std::atomic<int>* deleted) : lastReleases(releases), deletions(deleted)
    {
        // Done in the constructor, before another thread can know the address.
        MarkShared();
    }
    ~SharedProbe() override { ++*deletions; }
    void OnLastStrongRelease() override { ++*lastReleases; }
};

// A starting gate: each thread adds itself and yields until count have arrived, so their work
// overlaps. With fewer than count callers it would wait forever.
void WaitFor(std::atomic<int>& ready, int count)
{
    ++ready;
    while (ready.load() < count)
        std::this_thread::yield();
}
} // namespace

TEST(RefCountedThreads, SharedObjectKeepsItsCountsAndListWhileThreadsLinkAndRelease)
{
    std::atomic<int> releases{0}, deletions{0};
    SharedProbe object(&releases, &deletions);
    object.m_bManaged = true;
    // Keeps the strong count at 1 or more during the whole run, so no release in the threads may
    // count as the last one.
    KestStrongRef<SharedProbe> keep(&object);

    const int kThreads = 4;
    const int kRounds = 20000;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&] {
            WaitFor(ready, kThreads);
            KestStrongRef<SharedProbe> strong;
            KestWeakRef<SharedProbe> weak;
            for (int i = 0; i < kRounds; ++i)
            {
                strong.Set(&object);
                weak.Set(&object);
                // Each round links three holders and removes them all, the copy at the end of its
                // scope. Four threads with 20000 rounds make 240000 links on one list.
                KestStrongRef<SharedProbe> copy(strong);
                strong.Reset();
                weak.Reset();
            }
        });
    }
    // After the joins nothing else touches the object, so its counts and list can be read without
    // synchronization.
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(object.GetStrongCount(), 1);
    EXPECT_EQ(object.GetWeakCount(), 0);
    EXPECT_EQ(HolderOrder(object), std::vector<RefHolder*>{&keep.Holder()});
    EXPECT_EQ(releases.load(), 0);
    keep.Reset();
    EXPECT_EQ(releases.load(), 1);
    EXPECT_EQ(deletions.load(), 0);
}

TEST(RefCountedThreads, ExactlyOneOfManyConcurrentReleasesIsTheLast)
{
    const int kThreads = 6;
    // A race may not show in a single attempt, so the same release is repeated with a fresh object
    // each time.
    for (int round = 0; round < 200; ++round)
    {
        std::atomic<int> releases{0}, deletions{0};
        SharedProbe* object = new SharedProbe(&releases, &deletions);
        object->m_bManaged = true;
        object->m_bHeapOwned = true;
        // Sized before the threads start, so the elements do not move and each thread touches only
        // its own.
        std::vector<KestStrongRef<SharedProbe>> refs(kThreads);
        for (KestStrongRef<SharedProbe>& ref : refs)
            ref.Set(object);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            // The index is captured by value, because the loop variable changes while the threads
            // are starting.
            threads.emplace_back([&, t] {
                WaitFor(ready, kThreads);
                refs[size_t(t)].Reset();
            });
        }
        for (std::thread& t : threads)
            t.join();
        // Zero would mean a leaked object and two a double deletion, so both counters must be
        // exactly 1.
        ASSERT_EQ(releases.load(), 1) << "round " << round;
        ASSERT_EQ(deletions.load(), 1) << "round " << round;
    }
}

TEST(RefCountedThreads, ASharedObjectBroadcastsWhileAnotherThreadLinksAndUnlinksListeners)
{
    // The engine's timers: the main thread steps them while a loader thread binds the nodes
    // it builds. Every listener linked for the whole walk hears each broadcast exactly once.
    std::atomic<int> releases{0}, deletions{0};
    SharedProbe timer(&releases, &deletions);
    struct Counter : RefCounted
    {
        std::atomic<int> messages{0};
        int HandleMessage(const TypeId*, const TypeId*) override
        {
            ++messages;
            return 1;
        }
    };
    // Linked before the loader starts and unlinked after it has ended, so it is in the list during
    // every broadcast.
    Counter steady;
    RefHolder steadyHolder;
    steadyHolder.owner = &steady;
    steadyHolder.object = &timer;
    steadyHolder.Link(kRefWeak);

    std::atomic<bool> stop{false};
    std::thread loader([&] {
        // The receiver and its holders live on this thread's stack. The stop flag is read only
        // between rounds, so all eight holders are unlinked when the thread ends.
        Counter passing;
        RefHolder holders[8];
        while (!stop.load())
        {
            for (RefHolder& h : holders)
            {
                // Owner and object are set before Link, since the broadcasting thread can reach
                // the holder as soon as it is in the list.
                h.owner = &passing;
                h.object = &timer;
                h.Link(kRefWeak);
            }
            for (RefHolder& h : holders)
                h.Unlink(kRefWeak);
        }
    });
    const TypeId sender("tim0"), message("time");
    const int kBroadcasts = 20000;
    for (int i = 0; i < kBroadcasts; ++i)
        timer.Broadcast(&sender, &message);
    stop = true;
    loader.join();

    // Equality excludes both faults a changing list could cause: a listener skipped and a listener
    // called twice.
    EXPECT_EQ(steady.messages.load(), kBroadcasts);
    EXPECT_EQ(HolderOrder(timer), std::vector<RefHolder*>{&steadyHolder});
    steadyHolder.Unlink(kRefWeak);
}
