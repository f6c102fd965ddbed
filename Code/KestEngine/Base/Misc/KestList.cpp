#include "KestEngine/Base/Misc/KestList.h"

#include "KestEngine/Base/Misc/KestKeptMemory.h"

#include <mutex>

namespace
{
size_t RoundUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// The block cache: the largest block it keeps, how many block sizes and how many blocks of each.
const size_t kMaxCachedBlockBytes = 4096;
const int kCachedBlockSizes = 8;
const int kCachedBlocksPerSize = 128;

// Blocks of the common sizes that dying pools give back, kept for the next pool that grows by
// a block of the same size: a list made after one of its kind died takes no heap. Pools live
// and die on any thread, so the cache is locked. It is constant-initialised and never torn
// down, so pools that die during static destruction still find it; what it holds at exit stays
// reachable from it.
struct NodeBlockCache
{
    struct Shelf
    {
        size_t bytes;  // 0: a free shelf
        void* head;    // blocks chained through their first word
        int count;
    };
    std::mutex lock;
    Shelf shelves[kCachedBlockSizes];
};

NodeBlockCache s_NodeBlockCache{};

void* TakeCachedBlock(size_t bytes)
{
    if (bytes > kMaxCachedBlockBytes)
        return nullptr;
    std::lock_guard<std::mutex> guard(s_NodeBlockCache.lock);
    for (NodeBlockCache::Shelf& shelf : s_NodeBlockCache.shelves)
    {
        if (shelf.bytes != bytes || !shelf.head)
            continue;
        void* block = shelf.head;
        KestTakeKeptMemory(block, bytes);
        shelf.head = *static_cast<void**>(block);
        if (--shelf.count == 0)
            shelf.bytes = 0;
        return block;
    }
    return nullptr;
}

/// False when the block's size is not kept or its shelf is full: the caller frees it.
bool GiveCachedBlock(void* block, size_t bytes)
{
    if (bytes > kMaxCachedBlockBytes)
        return false;
    std::lock_guard<std::mutex> guard(s_NodeBlockCache.lock);
    NodeBlockCache::Shelf* target = nullptr;
    for (NodeBlockCache::Shelf& shelf : s_NodeBlockCache.shelves)
    {
        if (shelf.bytes == bytes)
        {
            target = &shelf;
            break;
        }
        if (!target && shelf.bytes == 0)
            target = &shelf;
    }
    if (!target || target->count >= kCachedBlocksPerSize)
        return false;
    target->bytes = bytes;
    *static_cast<void**>(block) = target->head;
    target->head = block;
    ++target->count;
    // The link stays readable: the leak checker finds the blocks through it.
    KestMarkKeptMemory(static_cast<char*>(block) + sizeof(void*), bytes - sizeof(void*));
    return true;
}

// A block starts with its link to the previous block and, after it, its node count.
size_t BlockHeaderBytes()
{
    return RoundUp(2 * sizeof(void*), KestNodePool::kNodeAlignment);
}

int* BlockNodeCount(void* block)
{
    return reinterpret_cast<int*>(static_cast<char*>(block) + sizeof(void*));
}
} // namespace

// ---------------------------------------------------------------------------
// KestNodePool
// ---------------------------------------------------------------------------

KestNodePool::KestNodePool(const char* name, size_t nodeSize, int firstBlock, int growBy, bool deferFirstBlock)
    : m_Name(name),
      m_FreeHead(nullptr),
      m_Blocks(nullptr),
      m_Total(0),
      m_FreeCount(0),
      m_NodeSize(RoundUp(nodeSize < sizeof(FreeLink) ? sizeof(FreeLink) : nodeSize, kNodeAlignment)),
      m_FirstBlock(firstBlock > 0 ? firstBlock : (growBy > 0 ? growBy : 1)),
      m_GrowBy(growBy > 0 ? growBy : 1)
{
    if (firstBlock > 0 && !deferFirstBlock)
        AllocateNodeBlock(firstBlock);
}

KestNodePool::~KestNodePool()
{
    const size_t header = BlockHeaderBytes();
    Block* block = m_Blocks;
    while (block)
    {
        Block* previous = block->previous;
        const size_t bytes = header + size_t(*BlockNodeCount(block)) * m_NodeSize;
        KestTakeKeptMemory(block, bytes);
        if (!GiveCachedBlock(block, bytes))
            ::operator delete(block);
        block = previous;
    }
}

void KestNodePool::AllocateNodeBlock(int n)
{
    if (n <= 0)
        return;
    static_assert(sizeof(Block) <= sizeof(void*), "a block's header holds its link, then its node count");
    const size_t header = BlockHeaderBytes();
    const size_t bytes = header + size_t(n) * m_NodeSize;
    char* memory = static_cast<char*>(TakeCachedBlock(bytes));
    if (!memory)
        memory = static_cast<char*>(::operator new(bytes));
    Block* block = new (memory) Block{m_Blocks};
    *BlockNodeCount(block) = n;
    m_Blocks = block;
    char* first = memory + header;
    for (int i = 0; i < n; ++i)
    {
        FreeLink* next = (i + 1 < n) ? reinterpret_cast<FreeLink*>(first + size_t(i + 1) * m_NodeSize) : m_FreeHead;
        new (first + size_t(i) * m_NodeSize) FreeLink{next};
        KestMarkKeptMemory(first + size_t(i) * m_NodeSize, m_NodeSize);
    }
    m_FreeHead = reinterpret_cast<FreeLink*>(first);
    m_Total += n;
    m_FreeCount += n;
}

void* KestNodePool::Take()
{
    if (!m_FreeHead)
        AllocateNodeBlock(m_Blocks ? m_GrowBy : m_FirstBlock);
    FreeLink* node = m_FreeHead;
    KestTakeKeptMemory(node, m_NodeSize);
    m_FreeHead = node->next;
    --m_FreeCount;
    return node;
}

void KestNodePool::Give(void* node)
{
    if (!node)
        return;
    m_FreeHead = new (node) FreeLink{m_FreeHead};
    ++m_FreeCount;
    KestMarkKeptMemory(node, m_NodeSize);
}

// ---------------------------------------------------------------------------
// KestList
// ---------------------------------------------------------------------------

KestList::KestList(int mode, int initialNodes)
    : m_Pool("Kest list", sizeof(KestListNode), initialNodes, 16, true),
      m_Mode(mode == kRefStrong ? kRefStrong : kRefWeak)
{
    m_Head.next = &m_Head;
    m_Head.prev = &m_Head;
}

KestList::~KestList()
{
    Clear();
}

void KestList::PushBack(RefCounted* object)
{
    KestListNode* node = new (m_Pool.Take()) KestListNode;
    node->holder.object = object;
    node->holder.Link(m_Mode);
    node->next = &m_Head;
    node->prev = m_Head.prev;
    m_Head.prev->next = node;
    m_Head.prev = node;
}

void KestList::Erase(KestListLink* link)
{
    if (!link || link == &m_Head)
        return;
    link->prev->next = link->next;
    link->next->prev = link->prev;
    KestListNode* node = static_cast<KestListNode*>(link);
    node->holder.Unlink(m_Mode);
    m_Pool.Give(node);
}

void KestList::Clear()
{
    // Take the chain out first: releasing a strong holder may destroy an object whose
    // destructor pushes to or removes from this list, and it must find a consistent list.
    KestListLink* link = m_Head.next;
    m_Head.next = &m_Head;
    m_Head.prev = &m_Head;
    while (link != &m_Head)
    {
        KestListLink* next = link->next;
        KestListNode* node = static_cast<KestListNode*>(link);
        node->holder.Unlink(m_Mode);
        m_Pool.Give(node);
        link = next;
    }
}

KestListLink* KestList::FirstLiveFrom(KestListLink* start)
{
    KestListLink* link = start;
    while (link != &m_Head)
    {
        if (ObjectOf(link))
            return link;
        KestListLink* dead = link;
        link = link->next;
        Erase(dead);
    }
    return &m_Head;
}

KestListLink* KestList::BeginLive()
{
    return FirstLiveFrom(m_Head.next);
}

KestListLink* KestList::NextLive(KestListLink* node)
{
    if (!node || node == &m_Head)
        return &m_Head;
    return FirstLiveFrom(node->next);
}
