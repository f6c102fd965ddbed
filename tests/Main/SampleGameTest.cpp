// The bundled sample game in data/: its generator writes the same bytes on every run and
// matches what is committed, and the program started on it asks for no file the sample
// lacks (beyond the names listed in tools/sample_game_allowed_absent.txt) and logs no error.

#include "KestEngine/Base/Audio/KestSoundResource.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/IPhoneEngine/Core/KestApplication.h"
#include "KestGame/Manager/Game/GameEntry.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterLoadingScreenThreaded.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "Main/DabbetHunterEntry.h"

#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestEngine/IPhoneEngine/Core/GameEntryHooks.h"
#include "KestEngine/SharedEngine/Audio/OggAudioReader.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestShell.h"
#include "Support/KestTestThreading.h"
#include "Main/SampleGameSupport.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace SampleGame;

const char kGenerator[] = "../tools/make_sample_game.py";

/// Every regular file below root, as a path relative to it.
std::set<std::string> ListFiles(const fs::path& root)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            names.insert(fs::relative(entry.path(), root).generic_string());
    return names;
}

bool CanRunGenerator()
{
    return std::system("/usr/bin/python3 -c 'import PIL, ctypes; ctypes.CDLL(\"libsndfile.so.1\")' 2>/dev/null") == 0;
}

bool RunGenerator(const fs::path& out)
{
    const std::string command = std::string("/usr/bin/python3 ") + kGenerator + " --out '" + out.string() + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

TEST(SampleGameDataTest, TheGeneratorWritesTheSameBytesTwiceAndTheyAreTheCommittedOnes)
{
    if (!CanRunGenerator())
        GTEST_SKIP() << "python3-pil or libsndfile1 is not installed";
    KestTempDir first, second;
    ASSERT_TRUE(RunGenerator(first.Path()));
    ASSERT_TRUE(RunGenerator(second.Path()));
    const std::set<std::string> names = ListFiles(first.Path());
    ASSERT_GT(names.size(), 50u);
    EXPECT_EQ(names, ListFiles(second.Path()));
    uint64_t bytes = 0;
    for (const std::string& name : names)
    {
        const std::string made = ReadAll(fs::path(first.Path()) / name);
        EXPECT_EQ(made, ReadAll(fs::path(second.Path()) / name)) << name << " differs between two runs";
        // data/ holds what the generator makes: nobody edits it by hand or forgets to rerun it.
        EXPECT_EQ(made, ReadAll(fs::path(kDataFolder) / name)) << "data/" << name << " is not the generator's";
        bytes += made.size();
    }
    // A few MB at most.
    EXPECT_LT(bytes, 4u * 1024u * 1024u);
}

bool g_bStartTheHunt = false;

/// The program's game, created once the engine stands, with the recorder in front of the
/// engine's file system; for the hunt run its settings start the sample's level directly.
cGameBase* CreateRecordedGame()
{
    GameRecording::PutInFront();
    cGameBase* game = CreateDabbetHunterGame();
    GameSettings* settings = GetGameSettings();
    if (g_bStartTheHunt && settings)
    {
        DirectStartRecord& start = settings->m_DirectStart;
        std::snprintf(start.levelListName, sizeof(start.levelListName), "%s", "Theme0");
        start.levelSetType = LevelSetTypeId("Story");
        start.levelName = KestStringRef("Level 01");
    }
    return game;
}

/// What one run of the program on data/ asked for that data/ lacks (beyond the allow-list),
/// and the error lines it logged from its game's creation on.
struct SampleRun
{
    bool skipped = false;
    std::set<std::string> asked;
    std::set<std::string> absent;
    std::vector<std::string> errors;
};

/// Counts the program's frames that are not spent waiting for the loader thread, and ends the
/// run as Ctrl-C does once the count is reached. The loader runs in real time while the program
/// paces its frames by the clock, so a busy machine or an instrumented build would otherwise
/// end the run before the load has finished.
struct FramesPastLoading
{
    static inline const GameEntryHooks* gameHooks = nullptr;
    static inline int left = 0;

    static bool LoaderIsBuilding()
    {
        // Found under the stack's lock: the loader pushes states meanwhile.
        cGameBase* game = GetGame();
        LoadingScreen* screen = game ? game->FindLoadingScreenState() : nullptr;
        return screen && screen->GetType() == DabbetHunterLoadingScreenThreaded::StaticType() &&
               static_cast<DabbetHunterLoadingScreenThreaded*>(screen)->GetPhase() ==
                   DabbetHunterLoadingScreenThreaded::kPhaseLoading;
    }

    static int Tick()
    {
        const int result = gameHooks && gameHooks->tick ? gameHooks->tick() : 1;
        if (left > 0 && !LoaderIsBuilding() && --left == 0)
            std::raise(SIGINT);
        return result;
    }

    static int Init() { return gameHooks && gameHooks->init ? gameHooks->init() : 1; }

    static void Shutdown()
    {
        if (gameHooks && gameHooks->shutdown)
            gameHooks->shutdown();
    }
};

const GameEntryHooks kCountingHooks = {&FramesPastLoading::Init, &FramesPastLoading::Tick, &FramesPastLoading::Shutdown};

/// frames: frames drawn past the loading (see FramesPastLoading); with loadingCounts, frames
/// drawn in all (the program's own --frames). runLog: where the run logs (a log of its own
/// when null).
SampleRun RunOnTheSample(int frames, bool startTheHunt, KestTestLog* runLog = nullptr, bool loadingCounts = false)
{
    SampleRun run;
    const std::vector<std::string> allowed = ReadAllowList();
    EXPECT_FALSE(allowed.empty()) << kAllowList;
    KestTempDir documents;
    const std::string data = fs::absolute(kDataFolder).string();

    InstallDabbetHunterEntry();
    if (!loadingCounts)
    {
        FramesPastLoading::left = frames;
        FramesPastLoading::gameHooks = SetGameEntryHooks(&kCountingHooks);
        // The count ends the run; the program's own budget is only a backstop (an hour at 60 Hz).
        frames = 216000;
    }
    SetGameCreateFunction(&CreateRecordedGame);
    // A log is the active sink from its construction on: only one is made.
    std::unique_ptr<KestTestLog> ownLog(runLog ? nullptr : new KestTestLog());
    KestTestLog& log = runLog ? *runLog : *ownLog;
    GameRecording::log = &log;
    g_bStartTheHunt = startTheHunt;
    std::vector<std::string> arguments = {"DabbetHunter", "--headless", "--frames", std::to_string(frames), "--data",
                                          data, "--documents", documents.Path()};
    const int result = RunTheProgram(arguments);
    if (!loadingCounts)
    {
        EXPECT_EQ(0, FramesPastLoading::left) << "the program stopped before its frames past the loading were drawn";
        SetGameEntryHooks(FramesPastLoading::gameHooks);
        FramesPastLoading::gameHooks = nullptr;
        FramesPastLoading::left = 0;
    }
    KestResetShellState();
    SetGameCreateFunction(nullptr);
    GameRecording::log = nullptr;
    g_bStartTheHunt = false;
    // The engine gave the main file system back when it ended; the recorder is the test's.
    std::unique_ptr<RecordingFileSystem> recorder = GameRecording::Take();
    if (result == 1 && !recorder)
    {
        run.skipped = true;
        return run;
    }
    EXPECT_EQ(0, result);
    if (!recorder)
    {
        ADD_FAILURE() << "the program never created its game";
        return run;
    }

    run.absent = AbsentNames(recorder->Names(), allowed, &run.asked);
    // From the game's creation on: the outside services' launch before it writes its own
    // files and knows nothing of the game's data.
    run.errors = ErrorLines(log, GameRecording::logEntriesBeforeGame);
    return run;
}

TEST(SampleGameDataTest, TheTitleMenuOnTheSampleAsksForNoAbsentFileAndLogsNoError)
{
    // 180 frames at 60 Hz past the loading: the start-up, the front end and its disclaimer on top.
    const SampleRun run = RunOnTheSample(180, false);
    if (run.skipped)
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    // The start-up reads the level list, the tables, the sounds and the front end's layouts.
    for (const char* name : {"Levels/Levels.xml", "Missions/Missions.xml", "audio/effects/Buttons/ButtonPress.ogg",
                             "Weapons/Managers/MountedGunBurst/Definition.xml",
                             "Weapons/Managers/MountedRifle/Definition.xml",
                             "UI/FrontEnd/Pages/MainMenu.xml", "UI/DisclaimerState/MiddleCenter.xml"})
        EXPECT_EQ(1u, run.asked.count(name)) << name << " was never asked for";
    EXPECT_TRUE(run.absent.empty()) << Lines("asked for, but not in data/:", {run.absent.begin(), run.absent.end()});
    EXPECT_TRUE(run.errors.empty()) << Lines("error lines:", run.errors);
}

TEST(SampleGameDataTest, TheSampleHuntAsksForNoAbsentFileAndLogsNoError)
{
    // The sample's level started directly, as a level named by the settings is: it loads, and
    // 300 frames past the loading play its first seconds.
    const SampleRun run = RunOnTheSample(300, true);
    if (run.skipped)
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    // The level, its map and background, the HUD, the briefing (the first tutorial waits for
    // its continue) and the buck's running sheet.
    for (const char* name : {"Levels/Theme0/Story/Level01/Definition.xml", "TileMaps/Theme0/StoryLevel01.tmx",
                             "Layers/Theme0/StoryLevel01.xml", "UI/HUD/CrossHair.xml", "UI/PreHuntState/MiddleCenter.xml",
                             "Character/Dabbets/DabbetBuck/RunEastSheet.png", "UI/HUD/VirtualControlSystem/BottomLeft.xml",
                             "UI/HUD/VirtualControlSystem/BottomRight.xml", "UI/HUD/AnalogueStick/AnalogueStick.xml"})
        EXPECT_EQ(1u, run.asked.count(name)) << name << " was never asked for";
    EXPECT_TRUE(run.absent.empty()) << Lines("asked for, but not in data/:", {run.absent.begin(), run.absent.end()});
    EXPECT_TRUE(run.errors.empty()) << Lines("error lines:", run.errors);
}
/// Every element under the given one whose child count ("numc") differs from the number of
/// child elements it holds, as "Name (numc, held)": the reader stops at the count, so what
/// lies past it is never read.
void CollectMiscountedChildren(const TiXmlElement* element, std::vector<std::string>* out)
{
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
    {
        int held = 0;
        for (const TiXmlElement* each = child->FirstChildElement(); each; each = each->NextSiblingElement())
            ++held;
        int count = 0;
        if (child->QueryIntAttribute("numc", &count) == TIXML_SUCCESS && count != held)
        {
            const char* name = child->Attribute("Name");
            out->push_back(std::string(name ? name : child->Value()) + " (" + std::to_string(count) + ", " +
                           std::to_string(held) + ")");
        }
        CollectMiscountedChildren(child, out);
    }
}

/// The loader thread held at its first read of the hunt's map until the program has drawn its
/// last frame and its shutdown has come to the loader (it says it waits for the start of play).
struct LoaderHold
{
    static inline std::thread::id mainThread;
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool exiting = false;
    static inline bool shutdownWaits = false;
    static inline int held = 0;

    static void OnAsk(const char* name)
    {
        if (std::this_thread::get_id() == mainThread || Normalise(name) != "TileMaps/Theme0/StoryLevel01.tmx")
            return;
        std::unique_lock<std::mutex> lock(mutex);
        if (held++ > 0)
            return;
        // Only a bound against a shutdown that never comes: a shutdown that did not wait for
        // the loader has already taken the game down when this gives up, and the test says so.
        changed.wait_for(lock, std::chrono::minutes(2), [] { return shutdownWaits; });
    }
};

/// Tells the hold when the program says it has drawn its frames and exits, and when its
/// shutdown waits for the loader.
class ExitWatchingLog : public KestTestLog
{
public:
    int Write(const char* message, int level) override
    {
        const int result = KestTestLog::Write(message, level);
        const bool exiting = message && std::strstr(message, "frames drawn, exiting");
        const bool waits = message && std::strstr(message, "still runs on the loader; waiting for it to end");
        if (exiting || waits)
        {
            std::lock_guard<std::mutex> lock(LoaderHold::mutex);
            LoaderHold::exiting = LoaderHold::exiting || exiting;
            LoaderHold::shutdownWaits = LoaderHold::shutdownWaits || (waits && LoaderHold::exiting);
            LoaderHold::changed.notify_all();
        }
        return result;
    }
};

TEST(SampleGameDataTest, TheProgramEndedWhileTheLoaderBuildsTheHuntWaitsForItBeforeTheGameGoes)
{
    // The program's frames run out while the loader thread is still in the hunt's start of play:
    // the game's shutdown waits for that start of play before it takes down what it reaches
    // (the settings, the mission manager, the World), and the start of play runs to its end.
    LoaderHold::mainThread = std::this_thread::get_id();
    LoaderHold::exiting = false;
    LoaderHold::shutdownWaits = false;
    LoaderHold::held = 0;
    RecordingFileSystem::onAsk = &LoaderHold::OnAsk;
    ExitWatchingLog log;
    const SampleRun run = RunOnTheSample(40, true, &log, true);
    RecordingFileSystem::onAsk = nullptr;
    if (run.skipped)
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    ASSERT_EQ(1, LoaderHold::held) << "the loader never read the hunt's map";
    EXPECT_TRUE(LoaderHold::exiting) << "the loader was let go before the program's frames ran out";
    EXPECT_TRUE(LoaderHold::shutdownWaits) << "the shutdown never came to wait for the loader's start of play";
    // The start of play went on after the hold: the level's layers were read.
    EXPECT_EQ(1u, run.asked.count("Layers/Theme0/StoryLevel01.xml"));
    EXPECT_TRUE(run.errors.empty()) << Lines("error lines:", run.errors);
}

/// The program's types registered, the main file system rooted at data/.
class SampleLayoutsTest : public KestEngineFixture<KestTestGraphics>
{
protected:
    SampleLayoutsTest() : KestEngineFixture<KestTestGraphics>(fs::absolute(kDataFolder).string()) {}
    void AfterSetUp() override { InstallDabbetHunterEntry(); }
    void BeforeTearDown() override
    {
        SetGameCreateFunction(nullptr);
        SetGameEntryHooks(nullptr);
    }
};

TEST_F(SampleLayoutsTest, EveryNodeFileOfTheSampleReadsWholeWithKnownTypes)
{
    // Every attribute read in its property's order, every element a registered node type,
    // every child counted: what the node reader reports otherwise is a fault of the file.
    const char* const kFaults[] = {"Not all XML attribute", "Unknown node type", "Failed to find XML element",
                                   "First attribute of an XML node", "Incompatible XML file version"};
    int files = 0;
    for (const std::string& name : ListFiles(kDataFolder))
    {
        if (fs::path(name).extension() != ".xml" ||
            ReadAll(fs::path(kDataFolder) / name).find("<KestXMLNodeFile") == std::string::npos)
            continue;
        ++files;
        KestTestLog log;
        KestSceneNode* newRoot = new KestSceneNode();
        newRoot->m_bManaged = newRoot->m_bHeapOwned = true;
        KestStrongRef<KestSceneNode> root(newRoot);
        EXPECT_TRUE(XmlNodeReader().ReadFile(name.c_str(), root.Get(), nullptr)) << name;
        TiXmlDocument document;
        ASSERT_TRUE(document.LoadFile((fs::path(kDataFolder) / name).string().c_str())) << name;
        std::vector<std::string> miscounted;
        if (document.RootElement())
            CollectMiscountedChildren(document.RootElement(), &miscounted);
        EXPECT_TRUE(miscounted.empty()) << Lines(name + ": children past their node's count are never read:", miscounted);
        for (const std::string& message : log.Messages())
            for (const char* fault : kFaults)
                EXPECT_EQ(std::string::npos, message.find(fault)) << name << ": " << message;
        root->RemoveAllChildren();
    }
    EXPECT_GT(files, 60);
}
TEST_F(SampleLayoutsTest, EveryCreatureCallsWithASoundOfItsOwn)
{
    // Each creature of the roster, read as the character catalogue reads it: every behaviour
    // names one sound descriptor, whose Ogg file is its own (no other creature's bytes) and
    // decodes.
    const char* const kCreatures[] = {"DabbetDoe", "DabbetBuck", "DabbetGolden", "DabbetOryx", "DabbetDisguise",
                                      "DabbetUnicorn", "DabbetBuffalo", "DabbetFourHornedGoat", "DabbetZebra",
                                      "DabbetBoar", "DabbetRhino", "DabbetLeopard", "DabbetTiger", "DabbetDog",
                                      "SeitanBird", "BeanBurger", "Carrot", "RunnerBean", "EggPlant"};
    std::map<std::string, std::string> folders;
    TiXmlDocument catalogue;
    ASSERT_TRUE(catalogue.LoadFile((fs::path(kDataFolder) / "Character/CharacterDefinitions.xml").string().c_str()));
    for (const TiXmlElement* entry = catalogue.RootElement()->FirstChildElement("Definition"); entry;
         entry = entry->NextSiblingElement("Definition"))
        folders[entry->Attribute("Name")] = entry->Attribute("DirPath");
    std::map<std::string, std::string> soundOf;  // the Ogg file's bytes -> the creature
    for (const char* name : kCreatures)
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(1u, folders.count(name)) << "not in the character catalogue";
        CharacterDefinition definition;
        ASSERT_TRUE(definition.Load(name, name, folders[name].c_str()));
        std::set<std::string> descriptors;
        for (const auto& entry : definition.GetBehaviourSet())
            for (const BehaviourDefinition* variant : entry.second->GetVariants())
                descriptors.insert(variant->GetSfxPath());
        ASSERT_EQ(1u, descriptors.size()) << "its behaviours call with more than one sound, or with none";
        const std::string descriptor = *descriptors.begin();
        ASSERT_FALSE(descriptor.empty()) << "its behaviours name no sound";
        TiXmlDocument sfx;
        ASSERT_TRUE(sfx.LoadFile((fs::path(kDataFolder) / descriptor).string().c_str())) << descriptor;
        const TiXmlElement* element = sfx.RootElement() ? sfx.RootElement()->FirstChildElement("Sfx") : nullptr;
        const char* file = element ? element->Attribute("Filename") : nullptr;
        ASSERT_NE(nullptr, file) << descriptor << " names no sound file";
        const std::string bytes = ReadAll(fs::path(kDataFolder) / Normalise(file));
        ASSERT_FALSE(bytes.empty()) << file << " is missing";
        const auto [other, added] = soundOf.emplace(bytes, name);
        EXPECT_TRUE(added) << "it sounds like " << other->second;
        OggAudioReader reader;
        KestSoundResource properties;
        ASSERT_TRUE(reader.Open(file, &properties)) << file;
        EXPECT_GT(properties.m_Length, 0.1f) << file;
        char buffer[4096];
        EXPECT_EQ(int(sizeof(buffer)), reader.Read(buffer, int(sizeof(buffer)), false)) << file;
        reader.Close();
    }
}
}  // namespace
