#pragma once
// Shared set-up of the level catalogue and game flow tests: a test level class in the
// level registry (until the tile-map levels exist), a temporary folder as the engine's
// main file system, and a recording analytics sink.

#include "KestGame/Manager/LevelSet/LevelMgr.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "Support/KestTestFiles.h"

#include <string>
#include <vector>

/// A level class that keeps what the catalogue handed to Init.
class TestLevel : public Level
{
public:
    static const TypeId* StaticType()
    {
        static const TypeId s_Type = LevelClassId("TestLevel");
        return &s_Type;
    }
    const TypeId* GetType() const override { return StaticType(); }

    int Init(LevelSet* set, const char* path, const char* name, const char* musicTrackName, float duration,
             int32_t entryFee, bool unlocked) override
    {
        m_bUnlockedArgument = unlocked;
        return Level::Init(set, path, name, musicTrackName, duration, entryFee, unlocked);
    }

    bool m_bUnlockedArgument = false;
};

/// Registers TestLevel once per process.
inline void RegisterTestLevelClass()
{
    static bool s_Registered = RegisterLevelClass<TestLevel>("TestLevel");
    (void)s_Registered;
}

/// A temporary folder as the engine's main file system for a scope.
class ScopedLevelFiles
{
public:
    ScopedLevelFiles() : m_Files(m_Dir.Path())
    {
        m_Files.Init();
        m_Previous = SetMainFileSystem(&m_Files);
    }
    ~ScopedLevelFiles()
    {
        m_Files.Shutdown();
        SetMainFileSystem(m_Previous);
    }
    /// Writes a file under the folder, making its directories.
    bool Write(const std::string& name, const std::string& text)
    {
        std::string path = m_Dir / name;
        for (size_t slash = path.find('/', m_Dir.Path().size() + 1); slash != std::string::npos;
             slash = path.find('/', slash + 1))
            m_Files.MakeDir(path.substr(0, slash).c_str(), FileLocationAsGiven);
        return KestWriteFile(path, text);
    }
    const KestTempDir& Dir() const { return m_Dir; }

private:
    KestTempDir m_Dir;
    KestRootedFileSystem m_Files;
    KestFileSystem* m_Previous;
};

/// Records every analytics event as "name|key=value|...".
class RecordingLevelAnalytics : public LevelAnalyticsSink
{
public:
    void SendEvent(const char* eventName, const char* const* keys, const char* const* values, int count) override
    {
        std::string text = eventName;
        for (int i = 0; i < count; ++i)
            text += std::string("|") + keys[i] + "=" + values[i];
        m_Events.push_back(text);
    }
    std::vector<std::string> m_Events;
};

/// The catalogue the level and flow tests share. Story runs J1 J2 J3 | D1 D2 | A1 over the
/// lists Jungle, Desert, Arctic; Jungle also has Runner JR1. Jungle's second Story element
/// merges into the first; prototypes and the levels after an unregistered class are absent.
inline const char* TestCatalogueXml()
{
    return R"(<?xml version="1.0" ?>
<Levels>
  <LeaderboardInfo Name="AllLevels" ScoreloopGameMode="2" />
  <LevelList DirectoryName="Jungle" DisplayName="Jungle Theme" LoadingScreenName="JungleLoading" IconSceneGraphPath="UI//JungleIcon.xml">
    <LeaderboardInfo Name="" />
    <UnlockRequirement LevelSetType="Story" MedalValue="3" CoinsRequired="100" />
    <UnlockRequirement LevelSetType="Story" MedalValue="9" CoinsRequired="250" />
    <LevelSet Type="Story" DisplayName="Story Mode" DirName="JungleStory">
      <LeaderboardInfo />
      <Level Type="TestLevel" Path="Levels//J1" LevelName="J1" MusicTrackName="Jungle" LevelDuration="90.5" EntryFee="5" Unlocked="true">
        <LeaderboardInfo Name="J1Board" ScoreloopGameMode="4" />
      </Level>
      <!-- a comment between levels -->
      <Level Type="TestLevel" LevelName="J2"><LeaderboardInfo /></Level>
    </LevelSet>
    <LevelSet Type="Runner" DisplayName="Run">
      <LeaderboardInfo />
      <Level Type="TestLevel" LevelName="JR1"><LeaderboardInfo /></Level>
    </LevelSet>
    <LevelSet Type="Story" DisplayName="Second Story Element">
      <LeaderboardInfo />
      <Level Type="TestLevel" LevelName="J3"><LeaderboardInfo /></Level>
    </LevelSet>
    <LevelSet Type="Story" Prototype="true">
      <Level Type="TestLevel" LevelName="JP" />
    </LevelSet>
    <LevelSet Type="Bonus" Prototype="true">
      <Level Type="TestLevel" LevelName="BP" />
    </LevelSet>
  </LevelList>
  <LevelList DirectoryName="Proto" DisplayName="Prototype" Prototype="true">
    <LevelSet Type="Story"><Level Type="TestLevel" LevelName="P1" /></LevelSet>
  </LevelList>
  <LevelList DirectoryName="Desert" DisplayName="Desert Theme">
    <LeaderboardInfo />
    <LevelSet Type="Story" DisplayName="Story Mode">
      <LeaderboardInfo />
      <Level Type="TestLevel" LevelName="D1"><LeaderboardInfo /></Level>
      <Level Type="TestLevel" LevelName="D2"><LeaderboardInfo /></Level>
    </LevelSet>
  </LevelList>
  <LevelList DirectoryName="Arctic" DisplayName="Arctic Theme">
    <LeaderboardInfo />
    <LevelSet Type="Story" DisplayName="Story Mode">
      <LeaderboardInfo />
      <Level Type="TestLevel" LevelName="A1"><LeaderboardInfo /></Level>
      <Level Type="NoSuchLevelClass" LevelName="AX"><LeaderboardInfo /></Level>
      <Level Type="TestLevel" LevelName="A2"><LeaderboardInfo /></Level>
    </LevelSet>
  </LevelList>
</Levels>
)";
}
