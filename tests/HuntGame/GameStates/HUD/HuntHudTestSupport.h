#pragma once
// The running game around a hunt HUD: the game object with its services, a mission manager
// and recorded countdown sounds; a level catalogue whose one level names its HUD class and
// creates it through the HUD registry; a World on the state list; the hunt HUD's layout
// ("UI//HUD//HUD" anchor files) and crosshair ("UI/HUD/CrossHair.xml"); a player character
// whose first weapon slot holds weapons read from definition files.

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/Manager/HuntGameRegistration.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestGame/GameStates/ScreenPixelsTestSupport.h"
#include "KestGame/Manager/Game/HudTestGame.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/GameCharacter/WeaponSlot.h"
#include "KestGame/Objects/Level/Level.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

/// The game with a mission manager and the countdown sounds it was asked to play.
class HuntHudGame : public HudTestGame
{
public:
    MissionManager* GetMissionManager() override { return &m_Missions; }
    void PlayCountdownSound(const char* name) override { m_Countdown.push_back(name ? name : ""); }
    /// No pause menu from the World's own input checks while the frames run.
    int IsPauseAllowed() override { return 0; }

    MissionManager m_Missions;
    std::vector<std::string> m_Countdown;
};

/// A level whose definition names the HUD class s_HudType.
class HuntHudLevel : public Level
{
public:
    static const TypeId* StaticType()
    {
        static const TypeId s_Type = LevelClassId("HuntHudLevel");
        return &s_Type;
    }
    const TypeId* GetType() const override { return StaticType(); }
    const char* GetHudType() const override { return s_HudType; }
    /// The level's own creation of its HUD.
    void MakeHud(World* world) { CreateHud(world); }

    static inline const char* s_HudType = "DabbetHunterHUD";
};

/// The hunt level ("Dark"/"S1" of the catalogue), its HUD made on request as the level makes it.
class HuntHudStory : public DabbetHunterStory
{
public:
    void MakeHud(World* world) { CreateHud(world); }
    /// The map the level loads in place of its set's.
    void UseMap(const char* path) { m_TileMapPathOverride = path; }
};

/// The hunt HUD of a Night level, for the aids that read the lighting mode.
class NightHuntHud : public DabbetHunterHUD
{
protected:
    int32_t GetLevelLightingMode() override { return kLightingNight; }
};

/// On the platform's renderer over the headless GL context, so sprites and texts are real.
class HuntHudTest : public KestEngineFixture<ScreenPixelsGraphics, KestGLTest>
{
protected:
    HuntHudTest()
    {
        m_Width = ScreenPixelsGraphics::kWidth;
        m_Height = ScreenPixelsGraphics::kHeight;
    }
    void AfterSetUp() override;
    void BeforeTearDown() override;

    /// Writes the layout: every anchor file, 'nvis' in the bottom-left one when asked, and
    /// the spotlight 'torc' with its sprite there when asked.
    void WriteLayout(bool nightVision, bool spotlight = false);
    /// The current level's HUD of that class, made by the level and initialised.
    DabbetHunterHUD* MakeHud(const char* type = "DabbetHunterHUD");
    /// The mission table with "Theme 0" / "Hunting Series" of three missions, of which the
    /// first `completed` are complete.
    void CompleteHuntingSeries(int completed);
    /// The World's player character "Hero" ("Hunter"); the creature kinds named are in the
    /// character catalogue too (DefaultScore 25).
    GameCharacter* SpawnPlayer(const std::vector<std::string>& creatures = {});
    /// A weapon read from a definition with the fire parameters given, in the player's first
    /// slot's group; group 0 is selected afterwards.
    WeaponHandle* GiveWeapon(int group, const std::string& name, const std::string& fireParams);
    /// Engine frames of the given length (every engine timer steps; a step is at most 1/30 s).
    void Frames(int count, double seconds = 1.0 / 30.0);
    HuntHudLevel* GetLevel();

    std::unique_ptr<HuntHudGame> m_Game;
    World* m_World = nullptr;
    GameCharacter* m_Player = nullptr;
    /// Extra "Params" attributes of the creature definitions SpawnPlayer writes.
    std::string m_CreatureParams;
};

inline const char* HuntHudCatalogueXml()
{
    return R"(<?xml version="1.0" ?>
<Levels>
  <LeaderboardInfo />
  <LevelList DirectoryName="Forest" DisplayName="Forest">
    <LeaderboardInfo />
    <LevelSet Type="Story" DisplayName="Story"><LeaderboardInfo />
      <Level Type="HuntHudLevel" LevelName="F1" Unlocked="true"><LeaderboardInfo /></Level>
    </LevelSet>
  </LevelList>
  <LevelList DirectoryName="Dark" DisplayName="Dark">
    <LeaderboardInfo />
    <LevelSet Type="Story" DisplayName="Story"><LeaderboardInfo />
      <Level Type="HuntHudStory" LevelName="S1" Unlocked="true"><LeaderboardInfo /></Level>
    </LevelSet>
  </LevelList>
</Levels>
)";
}

/// The text of a text node's first line; empty without one.
inline std::string TextOf(const KestFontHandleBase* text)
{
    const TextPrintCommand* line = text ? text->GetPrintCommand(0) : nullptr;
    return line && line->text ? std::string(line->text, size_t(line->length)) : std::string();
}

inline std::string HuntHudNodeFile(const std::string& elements)
{
    return "<KestXMLNodeFile Version=\"1\">" + elements + "</KestXMLNodeFile>";
}

inline void HuntHudTest::AfterSetUp()
{
    if (!AreEngineTypesRegistered())
        RegisterEngineTypes();
    RegisterGameTypes();
    Write("UI/HUD/white.png", KestTestImages::MakePng(8, 8, 4, [](uint32_t, uint32_t, uint8_t* out) {
              out[0] = out[1] = out[2] = out[3] = 255;
          }));
    RegisterHuntGameTypes();
    static const bool s_Registered = RegisterLevelClass<HuntHudLevel>("HuntHudLevel") &&
                                     RegisterLevelClass<HuntHudStory>("HuntHudStory") &&
                                     RegisterNodeType<NightHuntHud, HUD>(TypeName("NightHuntHUD").id);
    ASSERT_TRUE(s_Registered);
    HuntHudLevel::s_HudType = "DabbetHunterHUD";
    ReloadButton::BlinkClock() = 0.0f;
    m_Game.reset(new HuntHudGame());
    m_Game->GetCamera(1)->SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
    Write("Levels/Levels.xml", HuntHudCatalogueXml());
    LevelMgr& levels = m_Game->GetLevelMgr();
    ASSERT_TRUE(levels.Load("Levels//Levels.xml"));
    levels.SetCurrentLevel(levels.FindLevel("Forest", LevelSetTypeId("Story"), "F1"));
    ASSERT_NE(nullptr, GetLevel());
    m_World = new World();
    m_Game->PushState(m_World, kPlaceBottom);
    WriteLayout(false);
}

inline void HuntHudTest::BeforeTearDown()
{
    m_Game->RemoveAllStates();
    m_Game.reset();
}

inline HuntHudLevel* HuntHudTest::GetLevel()
{
    Level* level = m_Game->GetLevelMgr().GetCurrentLevel();
    return level && *level->GetType() == *HuntHudLevel::StaticType() ? static_cast<HuntHudLevel*>(level) : nullptr;
}

/// A sprite node of the layout on the white sheet.
inline std::string HudSprite(const char* name)
{
    return std::string("<spri Name=\"") + name + "\" resr=\"UI/HUD/white.png\" layr=\"1\"/>";
}
/// A text node of the layout in the built-in font.
inline std::string HudText(const char* name, const char* type = "font")
{
    return std::string("<") + type + " Name=\"" + name + "\" resr=\"Fonts//Tahoma14.fnt\" layr=\"1\"/>";
}

inline void HuntHudTest::WriteLayout(bool nightVision, bool spotlight)
{
    const std::string counters =
        "<grid Name=\"coun\" numc=\"4\"><scnn Name=\"item\" numc=\"3\">" + HudSprite("box ") +
        "<scnn Name=\"icon\"/>" + HudText("coun") + "</scnn><scnn Name=\"scor\" numc=\"3\">" + HudSprite("box ") +
        HudText("titl") + HudText("coun") + "</scnn><scnn Name=\"accu\" numc=\"3\">" + HudSprite("box ") +
        HudText("titl") + HudText("coun") + "</scnn><scnn Name=\"targ\" numc=\"3\">" + HudSprite("box ") +
        "<scnn Name=\"icon\"/>" + HudText("coun") + "</scnn></grid>";
    Write("UI/HUD/HUDTopLeft.xml",
          HuntHudNodeFile("<sion Name=\"slid\" numc=\"2\"><sion Name=\"paus\" numc=\"2\"><butt Name=\"paus\"/>"
                          "<butt Name=\"rest\"/></sion>" +
                          counters + "</sion>"));
    Write("UI/HUD/HUDTopRight.xml",
          HuntHudNodeFile("<sion Name=\"slid\" numc=\"3\"><scnn Name=\"sbox\" stat=\"2\" numc=\"2\">" + HudText("text") +
                          HudText("coun") + "</scnn><butt Name=\"gbin\" numc=\"3\">" + HudSprite("box ") +
                          HudText("name") + HudText("ammo") + "</butt><butt Name=\"gbac\" numc=\"4\">" +
                          HudSprite("box ") + "<scnn Name=\"gsce\"/>" + HudText("name") + HudText("ammo") +
                          "</butt></sion>"));
    Write("UI/HUD/HUDBottomLeft.xml", HuntHudNodeFile("<sion Name=\"slid\"/>" + HudSprite("indi") +
                                                      (nightVision ? "<scnn Name=\"nvis\"/>" : "") +
                                                      (spotlight ? "<scnn Name=\"torc\" numc=\"1\">" +
                                                                       HudSprite("spri") + "</scnn>"
                                                                 : std::string())));
    Write("UI/HUD/HUDBottomRight.xml",
          HuntHudNodeFile(HudSprite("indi") + "<sion Name=\"slid\" numc=\"3\"><butt Name=\"swit\"/>"
                          "<butt Name=\"fire\"/><butt Name=\"relo\" numc=\"1\"><scnn Name=\"box \" numc=\"4\">" +
                          HudSprite("oute") + HudSprite("bul0") + HudSprite("bul1") + HudSprite("bul2") +
                          "</scnn></butt></sion>"));
    std::string pips;
    for (int i = 0; i < 9; ++i)
        pips += "<scnn Name=\"it0" + std::to_string(i) + "\"/>";
    const std::string site = "<scnn Name=\"site\" numc=\"2\"><bnod Name=\"blin\" numc=\"6\">" + HudText("text") +
                             "<sion Name=\"rewa\" numc=\"1\">" + HudText("text") +
                             "</sion><sion Name=\"quot\"/><sudn Name=\"bloo\"/><sudn Name=\"ooam\"/>"
                             "<scnn Name=\"relo\" numc=\"1\"><grid Name=\"grid\" numc=\"9\">" +
                             pips + "</grid></scnn></bnod>" + HudText("tute") + "</scnn>";
    Write("UI/HUD/HUDTopCenter.xml",
          HuntHudNodeFile("<sion Name=\"slid\" numc=\"4\">" + HudSprite("box ") +
                          "<scnn Name=\"time\" stat=\"2\" numc=\"1\">" + HudText("coun", "rfnt") + "</scnn>" +
                          HudText("stex") + site + "</sion>"));
    Write("UI/HUD/HUDBottomCenter.xml",
          HuntHudNodeFile("<sion Name=\"slid\" numc=\"1\"><sion Name=\"mdet\" numc=\"5\">" + HudSprite("unac") +
                          HudSprite("achi") + HudText("titl") + HudText("des0") + HudText("des1") +
                          "</sion></sion>"));
    Write("UI/HUD/CrossHair.xml",
          HuntHudNodeFile("<scnn Name=\"norm\" numc=\"3\">" + HudSprite("norm") + HudSprite("torc") +
                          HudSprite("segm") + "</scnn><scnn Name=\"zoom\" numc=\"1\">" + HudSprite("spri") +
                          "</scnn><scnn Name=\"ztor\" numc=\"1\">" + HudSprite("spri") + "</scnn>"));
}

inline DabbetHunterHUD* HuntHudTest::MakeHud(const char* type)
{
    HuntHudLevel::s_HudType = type;
    GetLevel()->MakeHud(m_World);
    HUD* hud = GetLevel()->GetHud();
    EXPECT_NE(nullptr, hud) << type;
    // The HUD's timer steps it from the next frame on.
    Frames(1);
    return static_cast<DabbetHunterHUD*>(hud);
}

inline void HuntHudTest::CompleteHuntingSeries(int completed)
{
    std::string missions;
    for (int i = 1; i <= 3; ++i)
        missions += "<Achievement Name=\"Achievement\" Guid=\"" + std::to_string(100 + i) +
                    "\" MissionCategory=\"Hunt\" MissionName=\"Mission " + std::to_string(i) +
                    "\"><Condition Name=\"StartRaceCondition\" Guid=\"1\" CountStored=\"1\" Count=\"1\"/>"
                    "</Achievement>";
    Write("Missions/Missions.xml",
          "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">"
          "<AchievementGroup Name=\"AchievementGroup\" Guid=\"10\" GroupName=\"Theme 0\">"
          "<AchievementGroup Name=\"AchievementGroup\" Guid=\"11\" GroupName=\"Hunting Series\">" +
              missions + "</AchievementGroup></AchievementGroup></MissionManager></KestXMLDescriptiveNodeFile>");
    ASSERT_TRUE(m_Game->m_Missions.Load());
    AchievementGroup* theme = m_Game->m_Missions.FindGroup("Theme 0");
    ASSERT_NE(nullptr, theme);
    AchievementGroup* series = theme->FindSubGroup("Hunting Series");
    ASSERT_NE(nullptr, series);
    for (int i = 0; i < 3; ++i)
        series->GetAchievement(i)->SetComplete(i < completed);
    ASSERT_EQ(completed, series->CountCompletedAchievements());
}

inline GameCharacter* HuntHudTest::SpawnPlayer(const std::vector<std::string>& creatures)
{
    std::vector<std::string> names = creatures;
    names.push_back("Hunter");
    std::string catalogue;
    for (const std::string& name : names)
    {
        Write("Character/" + name + "/Definition.xml",
              name == "Hunter" ? "<Definition><Params/></Definition>"
                               : "<Definition><Params DefaultScore=\"25\"" + m_CreatureParams +
                                     "/></Definition>");
        Write("Character/" + name + "/Behaviours.xml", "<Behaviours><BehaviourBase/></Behaviours>");
        catalogue += "<Definition Name=\"" + name + "\" DirPath=\"Character/" + name + "/\"/>";
    }
    Write("Character/CharacterDefinitions.xml", "<CharacterDefinitions>" + catalogue + "</CharacterDefinitions>");
    EXPECT_EQ(1, m_Game->LoadResidentAssets());
    m_Game->GetCharacterResourceManager().LoadDefinitions(names, false);
    m_Player = m_World->GetCharacterMgr().CreateCharacter(TypeName("Hunter"), TypeName("Hero"), 0.0f, 0.0f, 0.0f,
                                                          true, 1, 0, 0, nullptr);
    m_Game->GetUserInventory().SetPlayerName("Hero");
    EXPECT_EQ(m_Player, m_Game->GetPlayerCharacter());
    return m_Player;
}

inline WeaponHandle* HuntHudTest::GiveWeapon(int group, const std::string& name, const std::string& fireParams)
{
    const std::string path = "Weapons/" + name + ".xml";
    Write(path, "<Definition><WeaponInfo Name='" + name + "' Identifier='" + name + "'/><FireParams " + fireParams +
                    "/></Definition>");
    WeaponHandle* weapon = m_Game->NewWeaponHandle();
    if (!weapon)
        return nullptr;
    KestStrongRef<WeaponHandle> holder(weapon);
    EXPECT_EQ(1, m_Game->CreateWeapon("HuntHudTest", path.c_str(), weapon, m_Player));
    KestStrongRef<WeaponSlotEntry> entry(WeaponSlotEntry::Create());
    entry->SetWeapon(weapon);
    WeaponSlot& slot = m_Player->GetWeaponSlot(0);
    slot.AddEntry(group, entry.Get());
    slot.SelectGroup(0);
    return weapon;
}

inline void HuntHudTest::Frames(int count, double seconds)
{
    for (int i = 0; i < count; ++i)
    {
        m_Engine->m_TickAdvance = seconds;
        m_Engine->Tick();
    }
}
