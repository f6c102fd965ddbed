#pragma once
// What the benchmarks of the player's slot share: a game whose save is the slot alone (the
// inventory is its own file with its own figure, PlayerInventoryBench), a file system whose every
// location is one folder, a log sink that keeps nothing, and the catalogue of a long-played game
// (three lists of two sets of thirty levels).

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"
#include "KestGame/Manager/Game/cGame.h"

#include <cstdio>
#include <string>

namespace SlotBench
{
/// The game without a player inventory: without one the game rightly reports its inventory save
/// as failed.
class SlotOnlyGame : public cGame
{
public:
    int SaveInventory() override { return 1; }
};

/// Every location is the folder.
class FolderFileSystem : public StdioFileSystem
{
public:
    explicit FolderFileSystem(const std::string& root) : StdioFileSystem(0), m_Root(root) {}
    int GetFullFilePath(char* out, size_t outSize, const char* name, FileLocation location) override
    {
        (void)location;
        const int length = std::snprintf(out, outSize, "%s/%s", m_Root.c_str(), name ? name : "");
        return length > 0 && size_t(length) < outSize ? 1 : 0;
    }
    std::string m_Root;
};

class QuietSink : public EngineLogSink
{
public:
    int Write(const char*, int) override { return 1; }
};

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
} // namespace SlotBench
