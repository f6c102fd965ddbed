// The hunt's frame, in two parts.
// - BM_HuntHudFrame: one frame of the hunt HUD on a Spotter level: the HUD's Tick (ring, fade,
//   banner, the spotlight following a creature) and the widgets' 'time' (the two weapon boxes,
//   three buttons, timer, score, status panel and the tallies with six creature counters); the
//   engine's frame, which also steps the World, runs between the measured frames. Budget
//   100 us a frame; a steady frame allocates nothing (allocs_per_frame). The bench has no
//   renderer: sprites and texts have no sheets or fonts.
// - BM_HuntLevelUpdate / BM_HuntLevelBaseUpdate: the hunt level's update with 100 hunt spawn
//   points, 20 soy-milk pickups and 20 target generators on a target level (a generator and
//   a pickup come to rest every half second), and the tile-map level's own update it runs
//   inside; the difference is the hunt's own time (budget 50 us).

#include "BenchSupport.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/Manager/HuntGameRegistration.h"
#include "HuntGame/Objects/DabbetHunterShootingGallery.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "HuntGame/Objects/SoyMilkLevelTimerModifier.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/cGame.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"

#include <benchmark/benchmark.h>
#include "tests/Support/KestCountingNew.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
/// The hunt level with its HUD made on request, its base update in reach and the bounds of a
/// map 1280 x 320 (it loads none).
class BenchStory : public DabbetHunterStory
{
public:
    void MakeHud(World* world) { CreateHud(world); }
    void GetWorldBounds(float* top, float* bottom, float* left, float* right) override
    {
        *top = 320.0f;
        *bottom = 0.0f;
        *left = 0.0f;
        *right = 1280.0f;
    }
    void BaseUpdate(World* world) { TileMapFileLevel::Update(world); }
};

/// The game with the hunt's missions.
class BenchGame : public cGame
{
public:
    MissionManager* GetMissionManager() override { return &m_Missions; }
    MissionManager m_Missions;
};

std::string Sprite(const char* name)
{
    return std::string("<spri Name=\"") + name + "\" layr=\"1\"/>";
}

std::string Text(const char* name)
{
    return std::string("<font Name=\"") + name + "\" layr=\"1\"/>";
}

const char* const kCreatures[6] = {"DabbetBuck", "DabbetRhino", "DabbetGolden", "DabbetDog", "SeitanBird", "Carrot"};

/// A folder with the level catalogue, the hunt HUD's layout and crosshair, the creatures, a
/// contract asking for each of them, and the definitions of the pickups and generators.
struct Platform : BenchPlatform
{
    Platform() : BenchPlatform("KestHuntLevelBench")
    {
        Start();
        RegisterHuntGameTypes();
        RegisterLevelClass<BenchStory>("BenchStory");
        std::vector<std::string> folders = {"Levels", "UI/HUD", "Missions", "Objects", "Character/Hunter"};
        for (const char* creature : kCreatures)
            folders.push_back(std::string("Character/") + creature);
        ok = MakeFolders(folders) && WriteFiles();
    }

    bool WriteFiles()
    {
        bool written = WriteText(root + "/Levels/Levels.xml",
                                 "<Levels><LeaderboardInfo /><LevelList DirectoryName=\"Meadow\" DisplayName=\"Meadow\">"
                                 "<LeaderboardInfo /><LevelSet Type=\"Story\" DisplayName=\"Story\"><LeaderboardInfo />"
                                 "<Level Type=\"BenchStory\" LevelName=\"H1\" Unlocked=\"true\"><LeaderboardInfo />"
                                 "</Level></LevelSet></LevelList></Levels>");
        // The HUD: counters, pause panel, weapon boxes, buttons, timer, status panel, banner.
        const std::string counters = "<grid Name=\"coun\" numc=\"4\"><scnn Name=\"item\" numc=\"3\">" + Sprite("box ") +
                                     "<scnn Name=\"icon\"/>" + Text("coun") + "</scnn><scnn Name=\"scor\" numc=\"3\">" +
                                     Sprite("box ") + Text("titl") + Text("coun") +
                                     "</scnn><scnn Name=\"accu\" numc=\"3\">" + Sprite("box ") + Text("titl") +
                                     Text("coun") + "</scnn><scnn Name=\"targ\" numc=\"3\">" + Sprite("box ") +
                                     "<scnn Name=\"icon\"/>" + Text("coun") + "</scnn></grid>";
        written = written && WriteText(root + "/UI/HUD/HUDTopLeft.xml",
                                       NodeFile("<sion Name=\"slid\" numc=\"2\"><sion Name=\"paus\" numc=\"1\">"
                                                "<butt Name=\"paus\"/></sion>" +
                                                counters + "</sion>"));
        written = written &&
                  WriteText(root + "/UI/HUD/HUDTopRight.xml",
                            NodeFile("<sion Name=\"slid\" numc=\"3\"><scnn Name=\"sbox\" stat=\"2\" numc=\"2\">" +
                                     Text("text") + Text("coun") + "</scnn><butt Name=\"gbin\" numc=\"3\">" +
                                     Sprite("box ") + Text("name") + Text("ammo") + "</butt><butt Name=\"gbac\" numc=\"4\">" +
                                     Sprite("box ") + "<scnn Name=\"gsce\"/>" + Text("name") + Text("ammo") +
                                     "</butt></sion>"));
        written = written && WriteText(root + "/UI/HUD/HUDBottomLeft.xml",
                                       NodeFile("<sion Name=\"slid\"/>" + Sprite("indi") +
                                                "<scnn Name=\"torc\" numc=\"1\">" + Sprite("spri") + "</scnn>"));
        written = written && WriteText(root + "/UI/HUD/HUDBottomRight.xml",
                                       NodeFile(Sprite("indi") +
                                                "<sion Name=\"slid\" numc=\"3\"><butt Name=\"swit\"/><butt Name=\"fire\"/>"
                                                "<butt Name=\"relo\" numc=\"1\"><scnn Name=\"box \" numc=\"4\">" +
                                                Sprite("oute") + Sprite("bul0") + Sprite("bul1") + Sprite("bul2") +
                                                "</scnn></butt></sion>"));
        std::string pips;
        for (int i = 0; i < 9; ++i)
            pips += "<scnn Name=\"it0" + std::to_string(i) + "\"/>";
        const std::string site = "<scnn Name=\"site\" numc=\"2\"><bnod Name=\"blin\" numc=\"6\">" + Text("text") +
                                 "<sion Name=\"rewa\" numc=\"1\">" + Text("text") +
                                 "</sion><sion Name=\"quot\"/><sudn Name=\"bloo\"/><sudn Name=\"ooam\"/>"
                                 "<scnn Name=\"relo\" numc=\"1\"><grid Name=\"grid\" numc=\"9\">" +
                                 pips + "</grid></scnn></bnod>" + Text("tute") + "</scnn>";
        written = written && WriteText(root + "/UI/HUD/HUDTopCenter.xml",
                                       NodeFile("<sion Name=\"slid\" numc=\"4\">" + Sprite("box ") +
                                                "<scnn Name=\"time\" stat=\"2\" numc=\"1\">" + Text("coun") + "</scnn>" +
                                                Text("stex") + site + "</sion>"));
        written = written && WriteText(root + "/UI/HUD/HUDBottomCenter.xml",
                                       NodeFile("<sion Name=\"slid\" numc=\"1\"><sion Name=\"mdet\" numc=\"5\">" +
                                                Sprite("unac") + Sprite("achi") + Text("titl") + Text("des0") +
                                                Text("des1") + "</sion></sion>"));
        written = written && WriteText(root + "/UI/HUD/CrossHair.xml",
                                       NodeFile("<scnn Name=\"norm\" numc=\"3\">" + Sprite("norm") + Sprite("torc") +
                                                Sprite("segm") + "</scnn><scnn Name=\"zoom\" numc=\"1\">" +
                                                Sprite("spri") + "</scnn><scnn Name=\"ztor\" numc=\"1\">" +
                                                Sprite("spri") + "</scnn>"));

        // The creatures (hunt characters by class) and the hunter; a contract for each creature.
        std::string catalogue = "<Definition Name=\"Hunter\" DirPath=\"Character/Hunter/\"/>";
        std::string conditions;
        int guid = 1;
        written = written && WriteText(root + "/Character/Hunter/Definition.xml", "<Definition><Params/></Definition>") &&
                  WriteText(root + "/Character/Hunter/Behaviours.xml", "<Behaviours><BehaviourBase/></Behaviours>");
        for (const char* creature : kCreatures)
        {
            const std::string dir = root + "/Character/" + creature + "/";
            written = written &&
                      WriteText(dir + "Definition.xml", "<Definition><Params DefaultScore=\"25\" "
                                                        "ClassType=\"DabbetHunterGameCharacter\"/></Definition>") &&
                      WriteText(dir + "Behaviours.xml", "<Behaviours><BehaviourBase/></Behaviours>");
            catalogue += std::string("<Definition Name=\"") + creature + "\" DirPath=\"Character/" + creature + "/\"/>";
            conditions += "<Condition Name=\"CharacterDeathCondition\" Guid=\"" + std::to_string(guid++) +
                          "\" CharacterName=\"" + creature + "\" CountStored=\"3\" Count=\"3\"/>";
        }
        written = written && WriteText(root + "/Character/CharacterDefinitions.xml",
                                       "<CharacterDefinitions>" + catalogue + "</CharacterDefinitions>");
        written = written &&
                  WriteText(root + "/Missions/Missions.xml",
                            "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">"
                            "<AchievementGroup Name=\"AchievementGroup\" Guid=\"10\" GroupName=\"Theme 0\">"
                            "<Achievement Name=\"Achievement\" Guid=\"101\" MissionName=\"Hunt\">" +
                                conditions +
                                "</Achievement><AchievementGroup Name=\"AchievementGroup\" Guid=\"11\" "
                                "GroupName=\"Hunting Series\"><Achievement Name=\"Achievement\" Guid=\"201\"/>"
                                "</AchievementGroup></AchievementGroup></MissionManager></KestXMLDescriptiveNodeFile>");

        // The level objects: a hunt spawn point, a pickup, a generator of three targets.
        written = written && WriteText(root + "/Objects/Point.xml", "<Definition />");
        written = written && WriteText(root + "/Objects/Milk.xml",
                                       "<Definition><LevelTimerModifierInfo><Params Time=\"5\"/></LevelTimerModifierInfo>"
                                       "</Definition>");
        written = written && WriteText(root + "/Objects/Target.xml",
                                       "<Definition><DabbetHunterShootingGalleryTargetInfo><Params DirName=\"Duck\"/>"
                                       "</DabbetHunterShootingGalleryTargetInfo></Definition>");
        std::string list;
        for (int i = 0; i < 3; ++i)
            list += "<Target ClassName=\"DabbetHunterShootingGalleryTarget\" DefinitionPath=\"Objects/Target.xml\" "
                    "DefaultTarget=\"true\"/>";
        return written && WriteText(root + "/Objects/Generator.xml",
                                    "<Definition><DabbetHunterShootingTargetGeneratorInfo><Params><TargetList>" + list +
                                        "</TargetList></Params></DabbetHunterShootingTargetGeneratorInfo></Definition>");
    }

    bool ok = false;
};

Platform& GetPlatform()
{
    // Never destroyed: the engine stays installed to the end of the program.
    static Platform* s_Platform = new Platform();
    return *s_Platform;
}

/// The game with its HUD camera on a 480 x 320 screen, the hunt level current and a World on
/// the state list, active as the state pass leaves it.
struct Hunt : BenchGameHost<BenchGame>
{
    Hunt()
    {
        LevelMgr& levels = game->GetLevelMgr();
        ok = levels.Load("Levels//Levels.xml") && game->m_Missions.Load();
        levels.SetCurrentLevel(levels.FindLevel("Meadow", LevelSetTypeId("Story"), "H1"));
        story = static_cast<BenchStory*>(AsDabbetHunterStory(levels.GetCurrentLevel()));
        ok = ok && story;
        world = new World();
        game->PushState(world, kPlaceBottom);
        world->SetActive(true);
    }
    GameObject* Make(const TypeId& type, const char* definition, float x, float y,
                     const std::vector<std::pair<const char*, const char*>>& properties = {})
    {
        AttributeMap map;
        for (const auto& property : properties)
            SetAttribute(&map, KestStringRef(property.first), property.second);
        SetAttribute(&map, KestStringRef("DefinitionPath"), definition);
        AttributeReader reader(&map);
        return world->GetGameObjectSystem().CreateGameObject(type, story, x, y, 32, 32, &reader, false, false);
    }

    BenchStory* story = nullptr;
    World* world = nullptr;
    std::vector<GameObject*> pickups;
    bool ok = false;
};

void BM_HuntHudFrame(benchmark::State& state)
{
    if (!GetPlatform().ok)
    {
        state.SkipWithError("could not write the bench files");
        return;
    }
    Hunt hunt;
    BenchEngine* engine = GetPlatform().engine.get();
    std::vector<std::string> names(kCreatures, kCreatures + 6);
    names.push_back("Hunter");
    hunt.game->LoadResidentAssets();
    hunt.game->GetCharacterResourceManager().LoadDefinitions(names, false);
    GameCharacterMgr& characters = hunt.world->GetCharacterMgr();
    characters.CreateCharacter(TypeName("Hunter"), TypeName("Hero"), 0.0f, 0.0f, 0.0f, true, 1, 0, 0, nullptr);
    hunt.story->SetLightingMode(DabbetHunterHUD::kLightingSpotter);
    hunt.story->MakeHud(hunt.world);
    DabbetHunterHUD* hud = NodeCast<DabbetHunterHUD>(hunt.story->GetHud());
    if (!hunt.ok || !hud)
    {
        state.SkipWithError("the hunt or its HUD was not made");
        return;
    }
    engine->Tick();
    for (int i = 0; i < 6; ++i)
    {
        if (GameCharacter* creature = characters.CreateCharacter(TypeName(kCreatures[i]), TypeName(kCreatures[i]),
                                                                 150.0f + 100.0f * float(i), 100.0f, 0.0f, false, 1, 0,
                                                                 0, nullptr))
            creature->SetActive(true);
    }
    hud->OnLevelEnter(hunt.world);
    // The HUD's creation hid it and paused the World; the state pass makes it active again.
    hunt.world->SetActive(true);
    for (const char* creature : kCreatures)
        hud->GetTallies().AddSpawnedCreature(creature, creature, false);
    for (int i = 0; i < 64; ++i)  // the spotlight picks and follows; the texts take their size
        engine->Tick();
    if (hud->GetSpotlightState() != DabbetHunterHUD::kSpotlightFollow)
    {
        state.SkipWithError("the spotlight follows no creature");
        return;
    }
    // The HUD's frame alone: its Tick and the widgets' 'time'. The engine's frame, which also
    // steps the World, runs between the measured frames.
    static const TypeId s_Time('t', 'i', 'm', 'e');
    HudWidget* widgets[] = {&hud->GetWeaponBox(0), &hud->GetWeaponBox(1), &hud->GetSwitchButton(),
                            &hud->GetFireButton(),  &hud->GetReloadButton(), &hud->GetTimerBox(),
                            &hud->GetScoreBox(),    &hud->GetStatusPanel(),  &hud->GetTallies()};
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const uint64_t before = KestAllocationCount();
        hud->Tick(hunt.world);
        for (HudWidget* widget : widgets)
            widget->HandleMessage(&s_Time, &s_Time);
        allocations += KestAllocationCount() - before;
        state.PauseTiming();
        engine->Tick();
        state.ResumeTiming();
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
    state.counters["spotlight_following"] = hud->GetSpotlightState() == DabbetHunterHUD::kSpotlightFollow ? 1.0 : 0.0;
}
BENCHMARK(BM_HuntHudFrame)->Unit(benchmark::kMicrosecond);

/// A target hunt of 100 spawn points, 20 pickups and 20 generators, entered and past its
/// pre-hunt frames.
bool MakeLevelHunt(Hunt& hunt)
{
    if (!hunt.ok)
        return false;
    for (int i = 0; i < 100; ++i)
    {
        const char* creature = kCreatures[i % 6];
        const std::string name = std::string(i % 10 == 0 ? "StampedeEast" : "Point") + std::to_string(i);
        hunt.Make(TypeId("dhsp"), "Objects/Point.xml", 20.0f * float(i), 100.0f,
                  {{"Name", name.c_str()},
                   {"CharacterToCreateName", creature},
                   {"CharacterUniqueIdentifierName", creature},
                   {"IsPlayer", "false"}});
    }
    for (int i = 0; i < 20; ++i)
    {
        // Both rest until the hunt level plays them.
        GameObject* pickup =
            hunt.Make(*SoyMilkLevelTimerModifier::StaticType(), "Objects/Milk.xml", 100.0f * float(i), 50.0f);
        GameObject* generator = hunt.Make(*DabbetHunterShootingTargetGenerator::StaticType(), "Objects/Generator.xml",
                                          100.0f * float(i), 150.0f);
        if (!pickup || !generator)
            return false;
        pickup->Pause();
        generator->Pause();
        hunt.pickups.push_back(pickup);
    }
    hunt.story->SetPlayMode(kPlayModeTargetsDefault);
    hunt.story->BuildSpawnLists();
    hunt.story->OnLevelEnter(hunt.world);
    // The hunt's clock runs, as a played map leaves it: pickups and generators come on time.
    SetLevelClockRunning(true);
    for (int i = 0; i < 8; ++i)
        hunt.story->Update(hunt.world);
    return hunt.story->GetAllSpawnPoints().size() == 100 && hunt.story->GetTargetGenerators().size() == 20;
}

/// The level hunt, made once: the game's level objects outlive a hunt made and ended again.
Hunt* GetLevelHunt()
{
    static Hunt* s_Hunt = nullptr;
    static bool s_Made = false;
    if (!s_Hunt && GetPlatform().ok)
    {
        s_Hunt = new Hunt();
        s_Made = MakeLevelHunt(*s_Hunt);
    }
    return s_Made ? s_Hunt : nullptr;
}

void BM_HuntLevelUpdate(benchmark::State& state)
{
    // Resource loading on, as the program starts: the HUD's hunt before leaves it off, and
    // the level's objects load their definitions when made.
    ScopedLoadingEnabled loading(true);
    Hunt* hunt = GetLevelHunt();
    if (!hunt)
    {
        state.SkipWithError("the hunt's spawn points or generators were not made");
        return;
    }
    const int generatorsBefore = hunt->story->GetTargetGeneratorsStarted();
    const int pickupsBefore = hunt->story->GetTimerPickupsShown();
    int frame = 0;
    for (auto _ : state)
    {
        hunt->story->Update(hunt->world);
        state.PauseTiming();
        GetPlatform().engine->Tick();  // the pickups and targets step on the engine's timers
        // Every half second a generator runs out of targets and a pickup sinks back to rest.
        if (++frame % 16 == 0)
        {
            hunt->story->GetTargetGenerators()[size_t(frame / 16) % 20]->Pause();
            hunt->pickups[size_t(frame / 16) % hunt->pickups.size()]->Pause();
        }
        state.ResumeTiming();
    }
    state.counters["generators_started"] = double(hunt->story->GetTargetGeneratorsStarted() - generatorsBefore);
    state.counters["pickups_shown"] = double(hunt->story->GetTimerPickupsShown() - pickupsBefore);
}
BENCHMARK(BM_HuntLevelUpdate)->Unit(benchmark::kMicrosecond);

void BM_HuntLevelBaseUpdate(benchmark::State& state)
{
    // Resource loading on, as the program starts: the HUD's hunt before leaves it off, and
    // the level's objects load their definitions when made.
    ScopedLoadingEnabled loading(true);
    Hunt* hunt = GetLevelHunt();
    if (!hunt)
    {
        state.SkipWithError("the hunt's spawn points or generators were not made");
        return;
    }
    for (auto _ : state)
    {
        hunt->story->BaseUpdate(hunt->world);
        state.PauseTiming();
        GetPlatform().engine->Tick();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HuntLevelBaseUpdate)->Unit(benchmark::kMicrosecond);
}  // namespace
