#pragma once
// What the benchmarks of the player's slot share: a game whose save is the slot alone (the
// inventory is its own file with its own figure, PlayerInventoryBench), the folder file system and
// quiet log of every file benchmark, and the catalogue of a long-played game (three lists of two
// sets of thirty levels).

#include "BenchFolderSupport.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"
#include "KestGame/Manager/Game/cGame.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace SlotBench
{
/// The game without a player inventory: without one the game rightly reports its inventory save
/// as failed.
class SlotOnlyGame : public cGame
{
public:
    int SaveInventory() override { return 1; }
};

using BenchSupport::FolderFileSystem;
using BenchSupport::QuietSink;

/// Three lists of two sets of thirty levels of the registered level type.
inline std::string LevelCatalogue(const char* levelType)
{
    const char* setTypes[] = {"Story", "Runner"};
    std::string xml = "<?xml version=\"1.0\" ?>\n<Levels>\n  <LeaderboardInfo />\n";
    for (int l = 0; l < 3; ++l)
    {
        const std::string list = "Theme" + std::to_string(l);
        xml += "  <LevelList DirectoryName=\"" + list + "\" DisplayName=\"" + list + "\">\n    <LeaderboardInfo />\n";
        for (int s = 0; s < 2; ++s)
        {
            xml += std::string("    <LevelSet Type=\"") + setTypes[s] + "\" DisplayName=\"Set\">\n      <LeaderboardInfo />\n";
            for (int i = 0; i < 30; ++i)
                xml += std::string("      <Level Type=\"") + levelType + "\" LevelName=\"" + list + "_" +
                       std::to_string(s) + "_" + std::to_string(i) + "\"><LeaderboardInfo /></Level>\n";
            xml += "    </LevelSet>\n";
        }
        xml += "  </LevelList>\n";
    }
    return xml + "</Levels>\n";
}
/// A new folder as the main file system, the log quiet and the game's settings in place, for the
/// length of a benchmark; the game given to it (m_Game) goes with it, and so does the folder.
class SlotBenchFolder
{
public:
    /// prefix: the start of the folder's name under /tmp.
    explicit SlotBenchFolder(const char* prefix) : m_Files(MakeFolder(prefix))
    {
        m_PreviousSink = ReplaceLogSink(&m_Quiet);
        m_Files.Init();
        m_Previous = SetMainFileSystem(&m_Files);
        SetGameSettings(&m_Settings);
    }
    ~SlotBenchFolder()
    {
        delete m_Game;
        SetGameSettings(nullptr);
        SetMainFileSystem(m_Previous);
        m_Files.Shutdown();
        ReplaceLogSink(m_PreviousSink);
        std::system(("rm -rf '" + m_Files.m_Root + "'").c_str());
    }

    /// Writes a file of the folder whole; false when any byte was not written.
    bool Write(const char* name, const std::string& bytes) const
    {
        FILE* file = std::fopen((m_Files.m_Root + "/" + name).c_str(), "wb");
        const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return file && std::fclose(file) == 0 && written;
    }

    QuietSink m_Quiet;
    EngineLogSink* m_PreviousSink;
    FolderFileSystem m_Files;
    KestFileSystem* m_Previous;
    GameSettings m_Settings;
    cGame* m_Game = nullptr;

private:
    SlotBenchFolder(const SlotBenchFolder&) = delete;
    SlotBenchFolder& operator=(const SlotBenchFolder&) = delete;

    static std::string MakeFolder(const char* prefix)
    {
        std::string path = std::string("/tmp/") + prefix + "-XXXXXX";
        return ::mkdtemp(&path[0]) ? path : std::string("/tmp");
    }
};
} // namespace SlotBench
