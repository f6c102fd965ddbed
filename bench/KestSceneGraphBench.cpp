// Scene graph costs with threading on (every child-list walk takes its lock):
// - marking a 1,000-node subtree dirty and bringing every world matrix up to date;
// - loading a 500-node layout from an XML node file and from the binary form of the
//   same tree, and pugixml's own parse of that XML in the same run (the XML reader's
//   cost over the bare parse is what node creation and property matching add);
// - a deep copy of a 100-node tree.

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "Platform/LinuxThreads.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <ctime>
#include <string>
#include <vector>

namespace
{
struct Platform
{
    Platform()
    {
        factories.Init();
        SetThreadPrimitiveFactories(&factories);
        SetThreadingEnabled(true);
        memory.Init();
        SetMemFileSystem(&memory);
        KestSceneNode::RegisterType();
    }
    LinuxThreadFactories factories;
    MemFileSystem memory;
};

Platform& GetPlatform()
{
    static Platform s_Platform;
    return s_Platform;
}

KestStrongRef<KestSceneNode> MakeNode(KestSceneNode* parent, float x, float y)
{
    KestStrongRef<KestSceneNode> node(static_cast<KestSceneNode*>(
        NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, *KestSceneNode::StaticType())));
    TypeId name;
    name.FourCCFromString("node");
    name.extra = 0;
    node->SetName(name);
    node->SetPosition(x, y, 0.0f);
    if (parent)
        node->SetParent(parent);
    return node;
}

/// A root with groups of leaves; every node is collected in out.
KestStrongRef<KestSceneNode> MakeTree(int groups, int leaves, std::vector<KestSceneNode*>* out)
{
    KestStrongRef<KestSceneNode> root = MakeNode(nullptr, 0.0f, 0.0f);
    if (out)
        out->push_back(root.Get());
    for (int g = 0; g < groups; ++g)
    {
        KestStrongRef<KestSceneNode> group = MakeNode(root.Get(), float(g), 0.0f);
        if (out)
            out->push_back(group.Get());
        for (int l = 0; l < leaves; ++l)
        {
            KestStrongRef<KestSceneNode> leaf = MakeNode(group.Get(), 0.0f, float(l));
            if (out)
                out->push_back(leaf.Get());
        }
    }
    return root;
}

void BM_MarkDirtyAndUpdate1000(benchmark::State& state)
{
    GetPlatform();
    std::vector<KestSceneNode*> nodes;
    KestStrongRef<KestSceneNode> root = MakeTree(10, 99, &nodes);  // 1,001 nodes
    float x = 0.0f;
    for (auto _ : state)
    {
        x = x == 0.0f ? 1.0f : 0.0f;
        root->SetPosition(x, 0.0f, 0.0f);
        for (KestSceneNode* node : nodes)
            benchmark::DoNotOptimize(node->GetWorldMatrix().m[12]);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(nodes.size()));
}
BENCHMARK(BM_MarkDirtyAndUpdate1000)->Unit(benchmark::kMicrosecond);

/// The 500-node layout as XML: a root, 20 groups and 24 items in each group (501 nodes).
std::string LayoutXml()
{
    std::string xml = "<KestXMLNodeFile Version=\"1\">\n<scnn Name=\"root\" stat=\"2\" numc=\"20\">\n";
    for (int g = 0; g < 20; ++g)
    {
        xml += "  <scnn Name=\"grp" + std::to_string(g % 10) + "\" stat=\"2\" posx=\"" + std::to_string(g * 16) +
               "\" posy=\"40\" numc=\"24\">\n";
        for (int l = 0; l < 24; ++l)
            xml += "    <scnn Name=\"item\" stat=\"2\" posx=\"" + std::to_string(l * 4) + "\" posy=\"" +
                   std::to_string(l) + ".5\" posz=\"1\" visi=\"true\" opac=\"0.75\" maxx=\"16\" maxy=\"16\"/>\n";
        xml += "  </scnn>\n";
    }
    xml += "</scnn>\n</KestXMLNodeFile>\n";
    return xml;
}

struct Layout
{
    Layout()
    {
        xml = LayoutXml();
        KestSceneNode parent;
        ReadXml(&parent);
        std::vector<char> block(1 << 20);
        FileHandle h = GetPlatform().memory.OpenMemory(block.data(), uint32_t(block.size()));
        BinaryNodeWriter writer;
        writer.SetFile(h, &GetPlatform().memory);
        writer.VisitChildNode("root", parent.GetChild(0));
        binary.assign(block.data(), size_t(GetPlatform().memory.Tell(&h)));
        writer.Close();
        GetPlatform().memory.Close(&h);
    }
    void ReadXml(KestSceneNode* parent)
    {
        FileHandle h = GetPlatform().memory.OpenMemory(&xml[0], uint32_t(xml.size()));
        XmlNodeReader reader;
        reader.ReadHandle(h, parent, nullptr, &GetPlatform().memory);
        GetPlatform().memory.Close(&h);
    }
    void ReadBinary(KestSceneNode* parent)
    {
        FileHandle h = GetPlatform().memory.OpenMemory(&binary[0], uint32_t(binary.size()));
        BinaryNodeReader reader;
        reader.ReadFile(h, parent, nullptr, &GetPlatform().memory);
        GetPlatform().memory.Close(&h);
    }
    size_t ParseOnly()
    {
        pugi::xml_document document;
        document.load_buffer(xml.data(), xml.size());
        return size_t(document.document_element().first_child().first_attribute().as_int());
    }
    std::string xml;
    std::string binary;
};

void BM_LoadLayoutXml500(benchmark::State& state)
{
    GetPlatform();
    Layout layout;
    for (auto _ : state)
    {
        KestSceneNode parent;
        layout.ReadXml(&parent);
        benchmark::DoNotOptimize(parent.GetChildCount());
    }
}
BENCHMARK(BM_LoadLayoutXml500)->Unit(benchmark::kMillisecond);

void BM_LoadLayoutBinary500(benchmark::State& state)
{
    GetPlatform();
    Layout layout;
    for (auto _ : state)
    {
        KestSceneNode parent;
        layout.ReadBinary(&parent);
        benchmark::DoNotOptimize(parent.GetChildCount());
    }
}
BENCHMARK(BM_LoadLayoutBinary500)->Unit(benchmark::kMillisecond);

void BM_PugixmlParseLayout500(benchmark::State& state)
{
    GetPlatform();
    Layout layout;
    for (auto _ : state)
        benchmark::DoNotOptimize(layout.ParseOnly());
}
BENCHMARK(BM_PugixmlParseLayout500)->Unit(benchmark::kMillisecond);

/// This thread's CPU time in milliseconds: a busy machine stretches the wall clock of
/// one load more than another's, but not the work each one does.
double ThreadMilliseconds()
{
    struct timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

/// All three loads in one loop, with the XML load's ratio to the binary load of the same
/// tree and both loads' ratios to pugixml's bare parse as counters (thread CPU time).
void BM_LayoutLoadRatios(benchmark::State& state)
{
    GetPlatform();
    Layout layout;
    double xml = 0.0, binary = 0.0, parse = 0.0;
    for (auto _ : state)
    {
        const double t0 = ThreadMilliseconds();
        {
            KestSceneNode parent;
            layout.ReadXml(&parent);
        }
        const double t1 = ThreadMilliseconds();
        {
            KestSceneNode parent;
            layout.ReadBinary(&parent);
        }
        const double t2 = ThreadMilliseconds();
        benchmark::DoNotOptimize(layout.ParseOnly());
        const double t3 = ThreadMilliseconds();
        xml += t1 - t0;
        binary += t2 - t1;
        parse += t3 - t2;
    }
    const double n = double(state.iterations());
    state.counters["xml_ms"] = xml / n;
    state.counters["binary_ms"] = binary / n;
    state.counters["pugixml_ms"] = parse / n;
    state.counters["xml_to_binary"] = binary > 0.0 ? xml / binary : 0.0;
    state.counters["xml_to_pugixml"] = parse > 0.0 ? xml / parse : 0.0;
    state.counters["binary_to_pugixml"] = parse > 0.0 ? binary / parse : 0.0;
}
BENCHMARK(BM_LayoutLoadRatios)->Unit(benchmark::kMillisecond);

void BM_Copy100(benchmark::State& state)
{
    GetPlatform();
    KestStrongRef<KestSceneNode> root = MakeTree(9, 10, nullptr);  // 100 nodes
    for (auto _ : state)
    {
        KestStrongRef<KestSceneNode> copy = root->Copy();
        benchmark::DoNotOptimize(copy.Get());
    }
}
BENCHMARK(BM_Copy100)->Unit(benchmark::kMicrosecond);
} // namespace
