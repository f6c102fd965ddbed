// The bundled sample game in data/: its generator writes the same bytes on every run and
// matches what is committed, and the program started on it asks for no file the sample
// lacks (beyond the names listed in tools/sample_game_allowed_absent.txt) and logs no error.

#include "KestEngine/Base/Audio/KestSoundResource.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/IPhoneEngine/Core/KestApplication.h"
#include "KestGame/Manager/Game/GameEntry.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"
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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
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

SampleRun RunOnTheSample(int frames, bool startTheHunt)
{
    SampleRun run;
    const std::vector<std::string> allowed = ReadAllowList();
    EXPECT_FALSE(allowed.empty()) << kAllowList;
    KestTempDir documents;
    const std::string data = fs::absolute(kDataFolder).string();

    InstallDabbetHunterEntry();
    SetGameCreateFunction(&CreateRecordedGame);
    KestTestLog log;
    GameRecording::log = &log;
    g_bStartTheHunt = startTheHunt;
    std::vector<std::string> arguments = {"DabbetHunter", "--headless", "--frames", std::to_string(frames), "--data",
                                          data, "--documents", documents.Path()};
    const int result = RunTheProgram(arguments);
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
    // 180 frames at 60 Hz: the start-up, the front end and its disclaimer on top.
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
    // The sample's level started directly, as a level named by the settings is: 300 frames
    // load it and play its first seconds.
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
