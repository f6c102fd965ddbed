#pragma once
// What the sample-game benchmarks share: the program's own start-up (every type registered,
// the hunt game created by the game entry hooks) on data/ at 480 x 320 on the headless OpenGL
// ES 1.1 context, a level of the sample started directly as a level named by the settings is,
// frames exactly 1/60 s apart, a documents folder of its own (made before the start, so a
// benchmark can put a player's progress in it), and the looks at the hunt a benchmark needs.
// The looks wait for the loading screen to go: its loader thread builds the game's tables, the
// World, the level and its objects, and the main thread reads none of them until it is joined.
// The warm-up frames wait for that loader while it works without needing a frame, so that the
// loading takes the same frames however busy the machine is.
// Include it in one source file of a program, after tests/Support/KestCountingNew.h.

#include "HuntGame/GameStates/Hunt/DabbetHunterLoadingScreenThreaded.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "KestEngine/Base/Misc/KestClock.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneEngine.h"
#include "KestEngine/IPhoneEngine/Core/KestAppDelegate.h"
#include "KestEngine/IPhoneEngine/Core/KestApplication.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/GameEntry.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"
#include "Main/DabbetHunterEntry.h"

#include <benchmark/benchmark.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <epoxy/gl.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>  // Required for: mkdtemp
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace SampleBench
{
const double kFrameSeconds = 1.0 / 60.0;

class QuietSink : public EngineLogSink
{
public:
    int Write(const char*, int) override { return 1; }
};

/// Frames exactly 1/60 s apart, whatever the wall clock says. The loader and audio threads
/// read it while the main thread steps it.
class SteppedClock : public KestClock
{
public:
    int Init() override { return 1; }
    int64_t GetTime() const override { return m_Now; }
    int64_t GetWallClockTicks() const override { return 0; }
    void GetTimebase(uint64_t* numerator, uint64_t* denominator) const override
    {
        *numerator = 1;
        *denominator = 1;
    }
    /// The calendar runs with the frames too, from a fixed day (noon UTC, 1 January 2026): a
    /// timer of the game's own (an item's refill and its notification) comes after the same
    /// frames however long the machine takes to draw them.
    time_t GetCalendarSeconds() const override
    {
        return kCalendarStart + time_t(std::floor(TicksToSeconds(m_Now.load() - kStartTicks)));
    }
    void Step() { m_Now += SecondsToTicks(kFrameSeconds); }

    static constexpr int64_t kStartTicks = 1000000000;
    static constexpr time_t kCalendarStart = 1767268800;
    std::atomic<int64_t> m_Now{kStartTicks};
};

/// The level the settings start directly, read by the game creation hook.
struct DirectStart
{
    const char* list = "Theme0";
    const char* set = "Story";
    const char* level = "Level 01";
};

inline DirectStart& PendingDirectStart()
{
    static DirectStart s_Start;
    return s_Start;
}

/// The hunt game with the pending level as the settings' direct start.
inline cGameBase* CreateDirectStartHunt()
{
    cGameBase* game = CreateDabbetHunterGame();
    if (GameSettings* settings = GetGameSettings())
    {
        const DirectStart& pending = PendingDirectStart();
        DirectStartRecord& start = settings->m_DirectStart;
        std::snprintf(start.levelListName, sizeof(start.levelListName), "%s", pending.list);
        start.levelSetType = LevelSetTypeId(pending.set);
        start.levelName = KestStringRef(pending.level);
    }
    return game;
}

/// The "Hunting Series" missions of the sample before the first one named mission (all of
/// them when none is), by their Guids, in the order the mission table lists them; empty when
/// the table cannot be read or the mission is not in it.
inline std::vector<std::string> SeriesMissionsBefore(const char* mission)
{
    std::vector<std::string> guids;
    bool found = false;
    TiXmlDocument document;
    if (!document.LoadFile(KEST_TEST_DATA_DIR "/../data/Missions/Missions.xml"))
        return guids;
    std::function<void(const TiXmlElement*)> walk = [&](const TiXmlElement* element) {
        for (const TiXmlElement* child = element->FirstChildElement(); child && !found;
             child = child->NextSiblingElement())
        {
            const char* category = child->Attribute("MissionCategory");
            const char* name = child->Attribute("MissionName");
            const char* guid = child->Attribute("Guid");
            if (std::string(child->Value()) == "Achievement" && category && guid &&
                std::string(category) == "Hunting Series")
            {
                if (mission && name && std::string(name) == mission)
                    found = true;
                else
                    guids.push_back(guid);
            }
            walk(child);
        }
    };
    walk(document.RootElement());
    return found || !mission ? guids : std::vector<std::string>();
}

/// Writes the mission progress of a player who has completed the missions (by Guid) into the
/// documents folder, as the game saves it.
inline bool WriteCompletedMissions(const std::string& documents, const std::vector<std::string>& guids)
{
    std::string items;
    for (const std::string& guid : guids)
        items += "<AchievementSaveDataItem Name=\"AchievementSaveDataItem\" Guid=\"" + guid + "\" Complete=\"true\"/>";
    const std::string text = "<?xml version=\"1.0\" ?>\n<KestXMLDescriptiveNodeFile Version=\"1\">"
                             "<AchievementGroupSaveData Name=\"AchievementGroupSaveData\">" +
                             items + "</AchievementGroupSaveData></KestXMLDescriptiveNodeFile>\n";
    FILE* file = std::fopen((documents + "/Missions.xml").c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

/// Whether the game is there and no loader is at work on it. While a loading screen is on the
/// stack its loader thread may be building what the game holds (the mission table, the World,
/// the level, the level's objects and characters), which the main thread must then neither
/// read nor change; the screen joins the loader before it leaves the stack.
inline bool IsSettled(cGameBase* game)
{
    return game && !game->FindLoadingScreenState();
}

/// Whether a threaded loading screen's loader works on without needing a frame: while it does,
/// a frame stepped on the clock here would find the loading screen as it stood, however many
/// frames the machine's speed lets pass.
inline bool LoaderIsWorking(cGameBase* game)
{
    GameState* screen = game ? game->FindLoadingScreenState() : nullptr;
    return screen && screen->GetType() == DabbetHunterLoadingScreenThreaded::StaticType() &&
           static_cast<DabbetHunterLoadingScreenThreaded*>(screen)->IsLoaderWorking();
}

/// Closes the hunt's briefing the way its continue button does, once it waits for the player.
inline void CloseBriefing(cGameBase* game)
{
    static const TypeId kContinue('c', 'o', 'n', 't');
    static const TypeId kRelease('r', 'e', 'l', ' ');
    if (GameState* briefing = IsSettled(game) ? game->FindStateByName("DabbetHunterPreHuntState") : nullptr)
        briefing->HandleMessage(&kContinue, &kRelease);
}

/// The level being played, or null (also while a loader is at work).
inline Level* CurrentLevel()
{
    GameObjectServices* services = IsSettled(GetGameEntryObject()) ? GetGameObjectServices() : nullptr;
    return services ? services->GetCurrentLevel() : nullptr;
}

/// Puts a day on the hunt's clock, the way a timer pickup adds time, so a long run stays in
/// the hunt: the end of the hunt (the results, the save) is not a hunt frame.
inline bool GiveTheHuntADay()
{
    Level* level = CurrentLevel();
    if (!level || level->GetTimeLimit() <= 0.0f)
        return false;
    level->SetTimeLimit(level->GetElapsedTime() + 24.0f * 60.0f * 60.0f);
    return true;
}

/// The characters live in the level but the player: all of them, or those of one definition.
inline int LiveCharacters(cGameBase* game, const char* definition = nullptr)
{
    World* world = IsSettled(game) ? game->FindWorldState() : nullptr;
    if (!world)
        return 0;
    GameCharacterMgr& characters = world->GetCharacterMgr();
    return definition ? int(characters.GetNumActiveOfDefinition(TypeName(definition)))
                      : int(characters.GetNumActiveCharacters(true));
}

/// The characters live in the level but the player, by their definitions' names.
inline std::map<std::string, int> LiveByDefinition(cGameBase* game)
{
    std::map<std::string, int> out;
    World* world = IsSettled(game) ? game->FindWorldState() : nullptr;
    if (!world)
        return out;
    std::vector<GameCharacter*> characters;
    world->GetCharacterMgr().CollectActiveCharacters(characters, true);
    for (GameCharacter* character : characters)
        ++out[character->GetNameId().name.CStr() ? character->GetNameId().name.CStr() : "?"];
    return out;
}

/// The program, started on the sample with a level as the direct start: a documents folder of
/// its own under /tmp (gone with the program), the engine, the application delegate and the
/// headless view. Launch() after preparing the documents; Frame() runs one frame.
class SampleProgram
{
public:
    explicit SampleProgram(const DirectStart& start)
    {
        PendingDirectStart() = start;
        SelectHeadlessAudioOutput();
        SetLogSink(&m_Sink);
        char documents[] = "/tmp/kest-sample-hunt-XXXXXX";
        if (mkdtemp(documents))
            m_Documents = documents;
    }
    ~SampleProgram()
    {
        if (m_bLaunched)
            EngineShutdown();
        m_Engine.reset();
        SetGameCreateFunction(nullptr);
        SetLogSink(nullptr);
        if (!m_Documents.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_Documents, ignored);
        }
    }

    /// The documents folder, empty when none could be made.
    const std::string& Documents() const { return m_Documents; }

    /// The program's start-up; false without a documents folder or a headless context.
    bool Launch()
    {
        if (m_Documents.empty())
            return false;
        IPhoneEngineSetup setup;
        setup.clock = &m_Clock;
        InstallDabbetHunterEntry();
        SetGameCreateFunction(&CreateDirectStartHunt);
        // The engine goes before the view's GL context, which its graphics resources need.
        m_Engine.reset(new IPhoneEngine(setup));
        m_Engine->GetIPhoneFileSystem().SetBundleRoot(KEST_TEST_DATA_DIR "/../data");
        m_Engine->GetIPhoneFileSystem().SetDocumentsRoot(m_Documents.c_str());
        m_bLaunched = m_Delegate.DidFinishLaunching(&m_Surface, KestViewFrame{0, 0, 480, 320});
        if (m_bLaunched)
            m_Delegate.DidBecomeActive();
        return m_bLaunched;
    }

    /// One frame of 1/60 s: the engine frame (the game, the World and its level, the HUD, the
    /// draw).
    void Frame()
    {
        m_Clock.Step();
        m_Delegate.KestTick();
    }

    /// Pauses of 200 us a warm-up frame waits at most for a loader at work (two minutes).
    static const int kLoaderWaitSteps = 600000;

    /// One frame of a warm-up: first waits while a loader works without needing a frame (at
    /// most kLoaderWaitSteps pauses), then the frame. False, no frame run, when the loader still
    /// works after the pauses.
    bool WarmUpFrame()
    {
        for (int step = 0; LoaderIsWorking(GetGameEntryObject()); ++step)
        {
            if (step == kLoaderWaitSteps)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        Frame();
        return true;
    }

    /// One whole frame as the benchmarks time it: the frame, then glFinish, so the GPU's share
    /// counts.
    void FinishedFrame()
    {
        Frame();
        glFinish();
    }

private:
    QuietSink m_Sink;
    SteppedClock m_Clock;
    KestHeadlessSurface m_Surface;
    KestAppDelegate m_Delegate;
    std::unique_ptr<IPhoneEngine> m_Engine;
    std::string m_Documents;
    bool m_bLaunched = false;
};
}  // namespace SampleBench
