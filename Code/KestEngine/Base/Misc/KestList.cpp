#include "KestEngine/Base/Misc/KestList.h"

namespace
{
size_t RoundUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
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
    Block* block = m_Blocks;
    while (block)
    {
        Block* previous = block->previous;
        ::operator delete(block);
        block = previous;
    }
}

void KestNodePool::AllocateNodeBlock(int n)
{
    if (n <= 0)
        return;
    const size_t header = RoundUp(sizeof(Block), kNodeAlignment);
    char* memory = static_cast<char*>(::operator new(header + size_t(n) * m_NodeSize));
    Block* block = new (memory) Block{m_Blocks};
    m_Blocks = block;
    char* first = memory + header;
    for (int i = 0; i < n; ++i)
    {
        FreeLink* next = (i + 1 < n) ? reinterpret_cast<FreeLink*>(first + size_t(i + 1) * m_NodeSize) : m_FreeHead;
        new (first + size_t(i) * m_NodeSize) FreeLink{next};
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
