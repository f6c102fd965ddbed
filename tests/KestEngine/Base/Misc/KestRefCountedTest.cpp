#include "KestEngine/Base/Misc/KestRefCounted.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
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
        lastMessage = *message;
        return 1;
    }
};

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
        h->object = &object;
        h->Link(kRefWeak);
    }
    EXPECT_EQ(HolderOrder(object), (std::vector<RefHolder*>{&c, &b, &a}));
    EXPECT_EQ(object.m_WeakCount, 3);
    b.Unlink(kRefWeak);
    EXPECT_EQ(HolderOrder(object), (std::vector<RefHolder*>{&c, &a}));
    EXPECT_EQ(b.object, nullptr);
    EXPECT_FALSE(b.IsLinked());
    a.Unlink(kRefWeak);
    c.Unlink(kRefWeak);
    EXPECT_EQ(object.m_WeakCount, 0);
}

TEST(RefCounted, ManagedHeapObjectIsDeletedOnLastStrongRelease)
{
    int releases = 0, deletions = 0;
    Probe* p = new Probe(&releases, &deletions);
    p->m_bManaged = true;
    p->m_bHeapOwned = true;
    KestWeakRef<Probe> weak(p);
    {
        KestStrongRef<Probe> strong(p);
        KestStrongRef<Probe> second(strong);
        EXPECT_EQ(p->m_StrongCount, 2);
        EXPECT_EQ(p->m_WeakCount, 1);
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
            KestStrongRef<Probe> strong(&unmanaged);
        }
        EXPECT_EQ(releases, 0);
        EXPECT_EQ(deletions, 0);

        Probe inPlace(&releases, &deletions);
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
    EXPECT_EQ(deletions, 2);
}

TEST(RefCounted, DestructionClearsEveryHolder)
{
    int releases = 0, deletions = 0;
    KestStrongRef<Probe> strong;
    KestWeakRef<Probe> weak;
    std::vector<KestWeakRef<Probe>> many;
    {
        Probe p(&releases, &deletions);
        p.m_bManaged = true;
        strong = &p;
        weak = &p;
        many.assign(20, KestWeakRef<Probe>(&p));  // vector growth copies holders
        EXPECT_EQ(p.m_WeakCount, 21);
    }
    EXPECT_EQ(strong.Get(), nullptr);
    EXPECT_EQ(weak.Get(), nullptr);
    for (auto& w : many)
        EXPECT_EQ(w.Get(), nullptr);
    strong.Reset();
    EXPECT_EQ(releases, 0);
}

TEST(RefCounted, AssignToSameObjectKeepsCounts)
{
    RefCounted object;
    KestStrongRef<RefCounted> a(&object);
    KestStrongRef<RefCounted> b(&object);
    EXPECT_EQ(object.m_StrongCount, 2);
    a = b;
    a.Holder().AssignStrong(b.Holder());
    EXPECT_EQ(object.m_StrongCount, 2);
    RefCounted other;
    a = &other;
    EXPECT_EQ(object.m_StrongCount, 1);
    EXPECT_EQ(other.m_StrongCount, 1);
    a = nullptr;
    EXPECT_EQ(other.m_StrongCount, 0);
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
    ref = owner->child.Get();
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(ref.Get(), child);
    ref = nullptr;
    EXPECT_EQ(deletions, 1);
}

TEST(RefCounted, BroadcastReachesOnlyOwnersAndKeepsThemAcrossRelinks)
{
    RefCounted timer;
    Listener listener;
    RefHolder first, second, third;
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
    EXPECT_EQ(timer.m_WeakCount, 0);
}
