// Loading a screen layout into the anchor grid: 15 anchors of 20 nodes each (300 nodes),
// from the XML files and from their binary variants for a 1024x768 texture pack. Reported:
// ms of thread CPU time per XML load, per binary load and the binary load as a ratio to the XML load, for
// layouts whose XML states every property of its nodes (as exported: /1) and for hand-written
// ones that state only a position (/0).

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"
#include "KestGame/KestGameRegistration.h"
#include "Platform/IPhoneFileSystem.h"
#include "Platform/LinuxThreads.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <time.h>

namespace
{
class BenchGraphics : public KestGraphics
{
public:
    void OnLastStrongRelease() override {}
    int Update(float) override { return 1; }
    int ReleaseTextures() override { return 1; }
    int DumpTextureUsage() override { return 1; }
    int GetScreenWidth(int) override { return 480; }
    int GetScreenHeight(int) override { return 320; }
};

class BenchEngine : public EngineCore
{
public:
    BenchEngine(KestGraphics* graphics, KestFileSystem* files, KestFileSystem* memory)
        : EngineCore(nullptr, graphics, nullptr, files, nullptr, nullptr, nullptr, nullptr, memory, nullptr, nullptr,
                     nullptr, nullptr)
    {
    }
    void OnLastStrongRelease() override {}
    bool Init(int, int) override { return true; }
    bool Tick() override { return true; }
};

bool WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

const char* const kRows[3] = {"Top", "Middle", "Bottom"};
const char* const kColumns[5] = {"Left", "LeftColCenter", "Center", "RightColCenter", "Right"};

/// Every property of a scene node as an XML attribute, or only a position.
std::string NodeAttributes(int i, bool full)
{
    std::string text = "posx=\"" + std::to_string(i) + "\"";
    if (!full)
        return text;
    const char* const names[] = {"sidx", "sidy", "sidz", "upvx", "upvy", "upvz", "dirx", "diry", "dirz", "posy",
                                 "posz", "offx", "offy", "offz", "sclx", "scly", "sclz", "opac", "minx", "miny",
                                 "minz", "maxx", "maxy", "maxz"};
    const char* const values[] = {"1", "0", "0", "0", "1", "0", "0", "0", "1", "12.5", "0", "0", "0", "0",
                                  "1", "1", "1", "1", "-1", "-1", "0", "1", "1", "0"};
    text = "stat=\"2\" " + text + " visi=\"true\" numc=\"0\"";
    for (size_t k = 0; k < sizeof(names) / sizeof(names[0]); ++k)
        text += std::string(" ") + names[k] + "=\"" + values[k] + "\"";
    return text;
}

/// A folder with the 15 layout files "<base><Row><Column>.xml" and their binary variants, for
/// the bases "Sparse" and "Full".
struct Platform
{
    Platform()
    {
        factories.Init();
        SetThreadPrimitiveFactories(&factories);
        memory.Init();
        SetMemFileSystem(&memory);
        char pattern[] = "/tmp/KestLayoutBench.XXXXXX";
        root = mkdtemp(pattern) ? pattern : "/tmp";
        files.SetBundleRoot(root.c_str());
        files.SetDocumentsRoot(root.c_str());
        files.Init();
        SetMainFileSystem(&files);
        engine = new BenchEngine(&graphics, &files, &memory);
        if (!AreEngineTypesRegistered())
            RegisterEngineTypes();
        RegisterGameTypes();

        const std::string binaryFolder = root + "/PlatformSpecific/1024x768";
        ok = std::system(("mkdir -p '" + binaryFolder + "'").c_str()) == 0;
        for (int full = 0; full < 2 && ok; ++full)
            ok = WriteLayout(full != 0);
    }

    bool WriteLayout(bool full)
    {
        bool written = true;
        std::string layout = "<KestXMLNodeFile Version=\"1\">";
        for (int i = 0; i < 20; ++i)
            layout += "<scnn Name=\"n" + std::to_string(i % 10) + "\" " + NodeAttributes(i, full) + "/>";
        layout += "</KestXMLNodeFile>";
        for (int row = 0; row < 3 && written; ++row)
        {
            for (int column = 0; column < 5 && written; ++column)
            {
                const std::string name = std::string(full ? "Full" : "Sparse") + kRows[row] + kColumns[column];
                written = WriteText(root + "/" + name + ".xml", layout);
                KestSceneNode holder;
                XmlNodeReader reader;
                written = written && reader.ReadFile((name + ".xml").c_str(), &holder, nullptr);
                FileHandle handle =
                    files.Open(("PlatformSpecific/1024x768/" + name + ".bxml").c_str(), OpenModeWrite, FileLocationBundle, 0);
                written = written && handle != 0;
                if (!written)
                    break;
                BinaryNodeWriter writer;
                writer.SetFile(handle, &files);
                for (int i = 0; i < holder.GetChildCount(); ++i)
                    writer.VisitChildNode("Node", holder.GetChild(i));
                writer.Close();
                files.Close(&handle);
            }
        }
        return written;
    }
    LinuxThreadFactories factories;
    IPhoneFileSystem files;
    MemFileSystem memory;
    BenchGraphics graphics;
    BenchEngine* engine = nullptr;
    std::string root;
    bool ok = false;
};

Platform& GetPlatform()
{
    static Platform s_Platform;
    return s_Platform;
}

/// Milliseconds of CPU time this thread has spent: the loads' system calls count, other
/// programs on the machine do not.
double CpuMs()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

/// Milliseconds of one full load of the layout with the given texture-pack size.
double TimeLoad(const char* base, int texPack, int* nodes)
{
    GetPlatform().graphics.SetTexPackSize(texPack ? 1024 : -1, texPack ? 768 : -1);
    ScreenAlignedNodes grid;
    const double start = CpuMs();
    grid.Load(base, 1, nullptr, 0);
    const double end = CpuMs();
    *nodes = 0;
    for (int i = 0; i < grid.GetChildCount(); ++i)
        *nodes += grid.GetChild(i)->GetChildCount();
    return end - start;
}

void BM_LayoutLoadBinaryToXml(benchmark::State& state)
{
    if (!GetPlatform().ok)
    {
        state.SkipWithError("could not write the layout files");
        return;
    }
    const char* base = state.range(0) ? "Full" : "Sparse";
    double xml = 0.0, binary = 0.0;
    int xmlNodes = 0, binaryNodes = 0;
    for (auto _ : state)
    {
        xml += TimeLoad(base, 0, &xmlNodes);
        binary += TimeLoad(base, 1, &binaryNodes);
    }
    if (xmlNodes != 300 || binaryNodes != 300)
    {
        state.SkipWithError("a load did not give 300 nodes");
        return;
    }
    const double n = double(state.iterations());
    state.counters["xml_ms"] = xml / n;
    state.counters["binary_ms"] = binary / n;
    state.counters["binary_to_xml"] = xml > 0.0 ? binary / xml : 0.0;
}
BENCHMARK(BM_LayoutLoadBinaryToXml)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
} // namespace
