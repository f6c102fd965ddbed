#pragma once
// Pooled reference lists.
//
// [SECTION] KestNodePool: fixed-size nodes in blocks, never returned before the pool dies
// [SECTION] KestList: doubly linked list of reference holders over a node pool
// [SECTION] RefList / WeakRefList: a KestList with its own lazy lock
// [SECTION] KestMultiset: an ordered multiset whose tree nodes come from a node pool
//
// Nodes cycle between the list and the pool's free chain, so pushing and removing
// elements costs no heap traffic once the pool has grown to the list's size.

#include "KestEngine/Base/Misc/KestRefCounted.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"

#include <cstddef>
#include <functional>
#include <new>
#include <set>

// ---------------------------------------------------------------------------
// [SECTION] KestNodePool
// ---------------------------------------------------------------------------

/// A pool of equal-sized nodes that grows in blocks; blocks are freed only by the destructor.
class KestNodePool
{
public:
    /// nodeSize is rounded up to the node alignment; firstBlock nodes are allocated at once (0:
    /// none), or, with deferFirstBlock, by the first Take, so a pool never used costs no heap.
    KestNodePool(const char* name, size_t nodeSize, int firstBlock, int growBy, bool deferFirstBlock = false);
    ~KestNodePool();

    /// Allocates one block of n nodes and threads them, in address order, onto the front of the free chain.
    void AllocateNodeBlock(int n);
    /// Takes the first free node, growing the pool by a block (the first block, then growBy
    /// nodes) when none is free.
    void* Take();
    /// Puts a node back at the front of the free chain.
    void Give(void* node);

    const char* GetName() const { return m_Name; }
    int GetTotal() const { return m_Total; }
    int GetFreeCount() const { return m_FreeCount; }
    size_t GetNodeSize() const { return m_NodeSize; }

    /// Alignment of every node.
    static const size_t kNodeAlignment = alignof(std::max_align_t);

private:
    struct FreeLink
    {
        FreeLink* next;
    };
    struct Block
    {
        Block* previous;
    };

    KestNodePool(const KestNodePool&) = delete;
    KestNodePool& operator=(const KestNodePool&) = delete;

    const char* m_Name;
    FreeLink* m_FreeHead;
    Block* m_Blocks;  // the newest block; each block links to the one before
    int m_Total;
    int m_FreeCount;
    size_t m_NodeSize;
    int m_FirstBlock;
    int m_GrowBy;
};

// ---------------------------------------------------------------------------
// [SECTION] KestList
// ---------------------------------------------------------------------------

/// The links of a list node; the list's head is a bare link without a holder.
struct KestListLink
{
    KestListLink* next;
    KestListLink* prev;
};

/// A list node: links and the reference it holds.
struct KestListNode : KestListLink
{
    RefHolder holder;
};

/// Doubly linked list of reference holders whose nodes come from a private pool
/// ("Kest list": 4 nodes at the first push, then 16 at a time; an empty list that was never
/// pushed to holds no heap memory). Every holder is linked and released
/// in the list's one mode. The list takes no lock: its wrapper's owner does.
class KestList
{
public:
    /// mode is kRefStrong or kRefWeak.
    explicit KestList(int mode, int initialNodes = 4);
    /// Clears the nodes, then frees every block of the pool.
    ~KestList();

    /// Appends a node holding object (a null object appends a node with a null holder).
    void PushBack(RefCounted* object);
    /// Unlinks the node, releases its holder and returns the node to the free chain.
    void Erase(KestListLink* node);
    /// Releases every holder and returns every node to the free chain; the list is empty after.
    void Clear();

    /// The first node whose holder still refers to an object, erasing dead nodes met on the way; End() when none.
    KestListLink* BeginLive();
    /// The same walk from the node after the given one.
    KestListLink* NextLive(KestListLink* node);
    /// The same walk starting at start itself.
    KestListLink* FirstLiveFrom(KestListLink* start);
    /// The end of every walk (the head).
    KestListLink* End() { return &m_Head; }

    /// The object a node (not End()) refers to, or null.
    static RefCounted* ObjectOf(KestListLink* node) { return static_cast<KestListNode*>(node)->holder.object; }

    bool IsEmpty() const { return m_Head.next == &m_Head; }
    /// Nodes in the list, dead ones included.
    int GetNodeCount() const { return m_Pool.GetTotal() - m_Pool.GetFreeCount(); }
    int GetMode() const { return m_Mode; }
    const char* GetName() const { return m_Pool.GetName(); }
    int GetTotal() const { return m_Pool.GetTotal(); }
    int GetFreeCount() const { return m_Pool.GetFreeCount(); }
    KestNodePool& GetPool() { return m_Pool; }

private:
    KestList(const KestList&) = delete;
    KestList& operator=(const KestList&) = delete;

    KestListLink m_Head;
    KestNodePool m_Pool;
    int m_Mode;
};

// ---------------------------------------------------------------------------
// [SECTION] RefList / WeakRefList
// ---------------------------------------------------------------------------

/// A KestList of T (a RefCounted) with its own lazy lock; RefList and WeakRefList fix the mode.
template <class T, int Mode>
class KestRefListBase
{
public:
    /// Walks the live elements; the caller holds GetLock() around the whole walk.
    class Iterator
    {
    public:
        Iterator(KestList* list, KestListLink* node) : m_List(list), m_Node(node) {}
        bool AtEnd() const { return m_Node == m_List->End(); }
        T* Get() const { return static_cast<T*>(KestList::ObjectOf(m_Node)); }
        void Next() { m_Node = m_List->NextLive(m_Node); }
        /// Erases the current element and moves to the next live one.
        void EraseAndNext()
        {
            KestListLink* after = m_Node->next;
            m_List->Erase(m_Node);
            m_Node = m_List->FirstLiveFrom(after);
        }
        KestListLink* Node() const { return m_Node; }

    private:
        KestList* m_List;
        KestListLink* m_Node;
    };

    KestRefListBase() : m_List(Mode, 4) {}
    virtual ~KestRefListBase() { ClearForDestruction(); }

    /// Appends the object (null appends an empty node that the next walk drops).
    void PushBack(T* object)
    {
        // Keeps the object alive while it is being linked.
        RefHolder temporary;
        temporary.Assign(object, Mode);
        m_Lock.Lock();
        m_List.PushBack(object);
        m_Lock.Unlock();
        temporary.Unlink(Mode);
    }

    /// Erases the first node that refers to the object; 1 when one was found, else 0.
    int Remove(T* object)
    {
        KestScopedLock lock(m_Lock);
        for (KestListLink* node = m_List.BeginLive(); node != m_List.End(); node = m_List.NextLive(node))
        {
            if (KestList::ObjectOf(node) == object)
            {
                m_List.Erase(node);
                return 1;
            }
        }
        return 0;
    }

    /// Erases every node that refers to the object; answers how many.
    int RemoveAll(T* object)
    {
        KestScopedLock lock(m_Lock);
        int removed = 0;
        KestListLink* node = m_List.BeginLive();
        while (node != m_List.End())
        {
            if (KestList::ObjectOf(node) == object)
            {
                KestListLink* after = node->next;
                m_List.Erase(node);
                ++removed;
                node = m_List.FirstLiveFrom(after);
            }
            else
            {
                node = m_List.NextLive(node);
            }
        }
        return removed;
    }

    /// Releases every element (strong lists may destroy them here).
    void Clear()
    {
        KestScopedLock lock(m_Lock);
        m_List.Clear();
    }

    /// Clear for the owner's destructor, when no other thread may begin to use the list: a
    /// lock that was never taken guards nothing, so it is not created only to be destroyed.
    /// A destructor that runs during the clear may still lock the list.
    void ClearForDestruction()
    {
        if (m_Lock.IsCreated())
            Clear();
        else
            m_List.Clear();
    }

    /// The first live element; hold GetLock() while iterating.
    Iterator Begin() { return Iterator(&m_List, m_List.BeginLive()); }

    /// Calls the member operation on every live element, under the lock, in list order.
    template <class R>
    void ForEach(R (T::*operation)())
    {
        KestScopedLock lock(m_Lock);
        KestListLink* node = m_List.BeginLive();
        while (node != m_List.End())
        {
            // Read first: the operation may take its own element out of the list.
            KestListLink* after = node->next;
            (static_cast<T*>(KestList::ObjectOf(node))->*operation)();
            node = m_List.FirstLiveFrom(after);
        }
    }

    /// The same with one argument for the operation.
    template <class R, class P, class A>
    void ForEach(R (T::*operation)(P), A argument)
    {
        KestScopedLock lock(m_Lock);
        KestListLink* node = m_List.BeginLive();
        while (node != m_List.End())
        {
            KestListLink* after = node->next;
            (static_cast<T*>(KestList::ObjectOf(node))->*operation)(argument);
            node = m_List.FirstLiveFrom(after);
        }
    }

    KestLazyCriticalSection& GetLock() { return m_Lock; }
    KestList& GetList() { return m_List; }
    const KestList& GetList() const { return m_List; }

private:
    KestRefListBase(const KestRefListBase&) = delete;
    KestRefListBase& operator=(const KestRefListBase&) = delete;

    KestList m_List;
    KestLazyCriticalSection m_Lock;
};

/// A pooled list of strong references: the list keeps its elements alive.
template <class T>
class RefList : public KestRefListBase<T, kRefStrong>
{
};

/// A pooled list of weak references: destroyed elements read null and walks drop them.
template <class T>
class WeakRefList : public KestRefListBase<T, kRefWeak>
{
};

// ---------------------------------------------------------------------------
// [SECTION] KestMultiset
// ---------------------------------------------------------------------------

/// Allocator that serves single tree nodes from a KestNodePool and anything else from the heap.
template <class T>
class KestPoolAllocator
{
public:
    typedef T value_type;

    explicit KestPoolAllocator(KestNodePool* pool) : m_Pool(pool) {}
    template <class U>
    KestPoolAllocator(const KestPoolAllocator<U>& other) : m_Pool(other.m_Pool)
    {
    }

    T* allocate(size_t n)
    {
        if (FromPool(n))
            return static_cast<T*>(m_Pool->Take());
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n)
    {
        if (FromPool(n))
            m_Pool->Give(p);
        else
            ::operator delete(p);
    }

    template <class U>
    bool operator==(const KestPoolAllocator<U>& other) const
    {
        return m_Pool == other.m_Pool;
    }
    template <class U>
    bool operator!=(const KestPoolAllocator<U>& other) const
    {
        return m_Pool != other.m_Pool;
    }

    KestNodePool* m_Pool;

private:
    bool FromPool(size_t n) const
    {
        return n == 1 && sizeof(T) <= m_Pool->GetNodeSize() && alignof(T) <= KestNodePool::kNodeAlignment;
    }
};

/// Ordered multiset (equal keys allowed, kept in insertion order among equals) whose tree
/// nodes come from a "Kest multiset" pool: 1024 nodes at first, then 256 at a time.
/// The lock is for the owner: hold GetLock() around changes and walks shared between threads.
template <class T, class Compare = std::less<T>>
class KestMultiset
{
public:
    typedef std::multiset<T, Compare, KestPoolAllocator<T>> Set;
    typedef typename Set::iterator iterator;
    typedef typename Set::const_iterator const_iterator;

    KestMultiset() : m_Pool("Kest multiset", kTreeNodeSize, 1024, 256), m_Set(Compare(), KestPoolAllocator<T>(&m_Pool)) {}
    ~KestMultiset()
    {
        KestScopedLock lock(m_Lock);
        m_Set.clear();
    }

    iterator Insert(const T& value) { return m_Set.insert(value); }
    iterator Erase(iterator position) { return m_Set.erase(position); }
    /// Erases one element equal to value; true when there was one.
    bool EraseOne(const T& value)
    {
        iterator found = m_Set.find(value);
        if (found == m_Set.end())
            return false;
        m_Set.erase(found);
        return true;
    }
    void Clear() { m_Set.clear(); }

    iterator begin() { return m_Set.begin(); }
    iterator end() { return m_Set.end(); }
    const_iterator begin() const { return m_Set.begin(); }
    const_iterator end() const { return m_Set.end(); }
    size_t Size() const { return m_Set.size(); }

    KestLazyCriticalSection& GetLock() { return m_Lock; }
    const KestNodePool& GetPool() const { return m_Pool; }

private:
    // A red-black tree node: colour and three links, then the value.
    static const size_t kTreeNodeSize = 4 * sizeof(void*) + sizeof(T) + alignof(T);

    KestMultiset(const KestMultiset&) = delete;
    KestMultiset& operator=(const KestMultiset&) = delete;

    KestNodePool m_Pool;
    Set m_Set;
    KestLazyCriticalSection m_Lock;
};
