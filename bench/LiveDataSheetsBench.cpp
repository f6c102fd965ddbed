// Converting five weapon sheets for 30 weapons of 5 levels into "LiveData/" definitions,
// against loading and saving the same 30 definition files unchanged (the floor of the work).

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"
#include "KestGame/GameStates/LiveDataSheets.h"
#include "Platform/IPhoneFileSystem.h"
#include "Platform/LinuxThreads.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
// Writes weapon definitions and CSV sheets to a temporary folder once, then times two jobs over
// them. One reads all the sheets into a single row map and writes live data for the listed
// definitions; the other loads each definition and saves it to its live data path. Both take their
// files from GetFiles and skip with an error when the setup did not finish.
const int kWeapons = 30;
const int kLevels = 5;
const int kSheets = 5;

bool WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The file is closed even after a short write. Buffered data may only reach the file in
    // fclose, so its result counts as well.
    return std::fclose(file) == 0 && ok;
}

std::string WeaponDefinition(int weapon)
{
    std::string stats;
    const char* const elements[] = {"CartridgeSize", "CartridgeChangeTime", "DamageAmt", "FireDelay", "BlastRadius"};
    for (const char* element : elements)
    {
        stats += std::string("<") + element + ">";
        // Starts at 1 because the base level is given by the Projectile and FireParams attributes:
        // 5 levels make 4 Upgrade entries per element, 20 per weapon.
        for (int level = 1; level < kLevels; ++level)
            stats += "<Upgrade Cost=\"10\" PremiumCost=\"1\" ImportTime=\"2.000000\" SceneGraphPath=\"S/U.sg\"/>";
        stats += std::string("</") + element + ">";
    }
    return "<Definition><WeaponInfo Identifier=\"W" + std::to_string(weapon) +
           "\" Name=\"Gun\" Cost=\"100\"><Projectile DamageAmt=\"5\" BlastRadius=\"1.000000\"/>"
           "<FireParams CartridgeSize=\"6\" FireDelay=\"0.500000\" CartridgeChangeTime=\"1.000000\"/>" +
           stats + "</WeaponInfo></Definition>";
}

std::string Sheet(int sheet)
{
    std::string text = "Identifier,Name,Cost,Premium Cost,Import Time,Damage,Damage Upgrade Cost,Fire Delay,"
                       "Fire Delay Upgrade Cost,Cartridge Size,Cartridge Change Time,Blast Radius,"
                       "Blast Radius Upgrade Scene Graph Path\n";
    // Deals the weapons out in steps of kSheets, so none appears in two sheets. Sheet 1 gets
    // weapons 1, 6, 11, 16, 21 and 26, which makes 30 rows.
    for (int weapon = sheet; weapon < kWeapons; weapon += kSheets)
    {
        for (int level = 0; level < kLevels; ++level)
        {
            // Only the level 0 row names the weapon; the later rows leave the first column empty.
            // For level 2 the row starts with ",Gun 2,120,3,1.5,12".
            text += (level == 0 ? "W" + std::to_string(weapon) : std::string()) + ",Gun " + std::to_string(level) +
                    ",120,3,1.5," + std::to_string(10 + level) + ",50,0.25,60,8,1.25,2.5,Scenes/B.sg\n";
        }
    }
    return text;
}

struct Files
{
    // Declared ahead of the file systems, so it is destroyed after them.
    LinuxThreadFactories factories;
    MemFileSystem memory;
    IPhoneFileSystem files;
    std::string root;
    std::vector<std::string> sheets;
    std::vector<std::string> paths;
    // Set as the last step of the constructor, so any early return leaves it false.
    bool ready = false;

    Files()
    {
        factories.Init();
        SetThreadPrimitiveFactories(&factories);
        memory.Init();
        SetMemFileSystem(&memory);
        struct stat info;
        // Prefers the memory-backed /dev/shm, which keeps disk speed out of the timings.
        const std::string base = stat("/dev/shm", &info) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/KestLiveDataBench.XXXXXX";
        // mkdtemp rewrites the pattern in place, so it needs a mutable, null-terminated copy.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            return;
        root = buffer.data();
        mkdir((root + "/Weapons").c_str(), 0700);
        for (int weapon = 0; weapon < kWeapons; ++weapon)
        {
            const std::string folder = "Weapons/W" + std::to_string(weapon);
            mkdir((root + "/" + folder).c_str(), 0700);
            if (!WriteText(root + "/" + folder + "/Definition.xml", WeaponDefinition(weapon)))
                return;
            // Kept relative to the root, because the file system is given that root separately.
            paths.push_back(folder + "/Definition.xml");
        }
        for (int sheet = 0; sheet < kSheets; ++sheet)
        {
            sheets.push_back("Sheet" + std::to_string(sheet) + ".csv");
            if (!WriteText(root + "/" + sheets.back(), Sheet(sheet)))
                return;
        }
        files.SetBundleRoot(root.c_str());
        // Bundle and documents share one folder, so the converted files land in the same tree as
        // the sources and are removed with it.
        files.SetDocumentsRoot(root.c_str());
        files.Init();
        SetMainFileSystem(&files);
        ready = true;
    }
    ~Files()
    {
        // The global pointer refers to a member of this object, so it is cleared before the
        // members are destroyed. An empty root means that no folder was made and there is nothing
        // to remove.
        SetMainFileSystem(nullptr);
        if (!root.empty())
            std::filesystem::remove_all(root);
    }
};

Files& GetFiles()
{
    // Built on the first call and shared by both benchmarks, so the setup stays outside their
    // timed loops; destroyed at program exit.
    static Files s_Files;
    return s_Files;
}

void BM_ConvertWeaponSheets(benchmark::State& state)
{
    Files& files = GetFiles();
    if (!files.ready)
    {
        state.SkipWithError("no bench folder");
        return;
    }
    for (auto _ : state)
    {
        // A new map for each iteration, so no rows carry over from the previous conversion.
        WeaponRowMap rows;
        for (const std::string& sheet : files.sheets)
            ReadWeaponSheetFile(sheet.c_str(), &rows);
        WriteWeaponLiveData(rows, files.paths);
        benchmark::DoNotOptimize(rows.size());
        // Set inside the loop because the map ends with the iteration; the last values are the
        // ones reported.
        state.counters["weapons"] = double(rows.size());
        state.counters["levels"] = rows.empty() ? 0.0 : double(rows.begin()->second.size());
    }
}
BENCHMARK(BM_ConvertWeaponSheets)->Unit(benchmark::kMillisecond);

void BM_LoadAndSaveDefinitionsUnchanged(benchmark::State& state)
{
    Files& files = GetFiles();
    if (!files.ready)
    {
        state.SkipWithError("no bench folder");
        return;
    }
    for (auto _ : state)
    {
        for (const std::string& path : files.paths)
        {
            TiXmlDocument document;
            KestXmlLoadFile(&document, path.c_str(), FileLocationBundle);
            const std::string target = LiveDataOutputPath(path.c_str());
            // Cuts the target at its last slash to get the folder, which is made before the save.
            // This path work is part of the measured floor.
            files.files.MakeDirectories(target.substr(0, target.rfind('/')).c_str(), FileLocationDocuments);
            KestXmlSaveFile(&document, target.c_str(), FileLocationDocuments);
        }
    }
}
BENCHMARK(BM_LoadAndSaveDefinitionsUnchanged)->Unit(benchmark::kMillisecond);
} // namespace
