// Creating nodes by type id through the node-type registry.

#include "KestEngine/Base/Misc/KestNode.h"

#include <benchmark/benchmark.h>

namespace
{
// Both benchmarks create this node through the registry by its static type id. They differ in who
// owns the storage: the heap run deletes each node, the other builds it in one stack buffer.
class BenchNode : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('b', 'n', 'c', 'h')
    float m_Values[8] = {0};
};

class OtherBenchNode : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('b', 'n', 'c', 'o')
};

void Register()
{
    // The library may call a benchmark function several times, and both call this, so the types
    // are registered once per process.
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    RegisterNodeType<BenchNode>();
    RegisterNodeType<OtherBenchNode>();
    // A registry of realistic size: a few hundred types.
    static NodeFactory<OtherBenchNode> s_Filler;
    // One static factory serves all 300 ids, 0x10000 to 0x1012B.
    for (uint32_t i = 0; i < 300; ++i)
        NodeTypeRegistry<KestNode>::Instance().Register(&s_Filler, TypeId(0x10000u + i, 0));
}

void BM_CreateNodeOnHeap(benchmark::State& state)
{
    Register();
    NodeTypeRegistry<KestNode>& registry = NodeTypeRegistry<KestNode>::Instance();
    const TypeId id = *BenchNode::StaticType();
    for (auto _ : state)
    {
        KestNode* node = registry.Create(KEST_ALLOC_TAG, id);
        benchmark::DoNotOptimize(node);
        delete node;
    }
}
BENCHMARK(BM_CreateNodeOnHeap);

void BM_CreateNodeInCallerMemory(benchmark::State& state)
{
    Register();
    NodeTypeRegistry<KestNode>& registry = NodeTypeRegistry<KestNode>::Instance();
    const TypeId id = *BenchNode::StaticType();
    // A plain byte array only promises alignment 1.
    alignas(BenchNode) unsigned char memory[sizeof(BenchNode)];
    for (auto _ : state)
    {
        KestNode* node = registry.Create(KEST_ALLOC_TAG, id, memory);
        benchmark::DoNotOptimize(node);
        // Destructor only: the buffer is reused next round and never came from the heap.
        node->~KestNode();
    }
}
BENCHMARK(BM_CreateNodeInCallerMemory);
} // namespace
