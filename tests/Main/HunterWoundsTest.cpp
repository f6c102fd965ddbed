// The hunter's wounds as a player sees them in an enemy hunt: the real program on data/,
// headless, its clock set by hand and nothing but touches. The hunter waits in his high seat
// at the view's top left while the enemies of the runner hunt ("Run the enemy gauntlet") come;
// when a shot strikes him, the damage it dealt ("-3HP") and his blood are drawn on the frame,
// and for as long as they show, clear of every box and button of the HUD (the pause button
// above him included).

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Systems/GameSystems.h"
#include "KestGame/Systems/Particle/ParticleHandle.h"
#include "KestGame/Systems/ParticleSystem.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace SampleGame;

const char kDamageScene[] = "Particles/Damage/Scene.xml";
const char kBloodScene[] = "Particles/Blood/CharacterHit/Scene.xml";

/// The particles of the scene graph playing now.
std::vector<ParticleHandle*> Playing(ScriptedHunt& hunt, const char* sceneGraph)
{
    std::vector<ParticleHandle*> out;
    for (const auto& live : hunt.Game()->GetSystems().m_ParticleManager.GetLiveObjects().GetObjects())
    {
        ParticleHandle* particle = static_cast<ParticleHandle*>(live.first);
        ParticleInfo* info = particle->GetParticleInfo();
        if (info && particle->GetState() == kSceneNodePlaying && std::string(info->GetSceneGraphPath()) == sceneGraph)
            out.push_back(particle);
    }
    return out;
}

/// The particle, as the world camera draws it, lies clear of every box and button of the HUD
/// that is shown.
::testing::AssertionResult ClearOfTheHud(ParticleHandle* particle, const char* what, DabbetHunterHUD* hud)
{
    ScreenBox a;
    if (!ScreenBoxOf(particle, &a, GetGame()->GetCamera(0)))
        return ::testing::AssertionSuccess();
    return ClearOfShownBoxes(a, what, "is drawn under", HudBoxNodes(hud, true));
}

TEST(HunterWoundsTest, TheHuntersDamageAndBloodAreDrawnClearOfTheHud)
{
    const std::vector<std::string> before = SeriesGuidsBefore([](const TiXmlElement* mission) {
        const char* name = mission->Attribute("MissionName");
        return name && std::string(name) == "Run the enemy gauntlet";
    });
    ASSERT_FALSE(before.empty());
    ScriptedHunt hunt;
    hunt.CaptureFrames(true);
    if (!hunt.Start([&](const std::string& documents) { WriteCompletedMissions(documents, before); }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    ASSERT_NO_FATAL_FAILURE(EnterTheSelectedHunt(hunt));
    DabbetHunterHUD* hud = Hud(hunt);
    ASSERT_NE(nullptr, hud);
    GameCharacter* player = hunt.Game()->GetPlayerCharacter();
    ASSERT_NE(nullptr, player);

    // The hunter waits; the enemies come and shoot at him.
    const int32_t health = player->GetHealth();
    bool struck = false;
    for (int frame = 0; frame < 150 * 30 && !struck && hunt.TopIs("World"); ++frame)
    {
        hunt.Frame();
        struck = player->GetHealth() < health;
    }
    ASSERT_TRUE(struck) << "no shot struck the hunter";

    // The strike's damage and blood, every frame while they show: drawn, and clear of the HUD.
    bool damageDrawn = false;
    bool bloodDrawn = false;
    for (int frame = 0; frame < 30; ++frame)
    {
        for (ParticleHandle* damage : Playing(hunt, kDamageScene))
        {
            damageDrawn = damageDrawn || hunt.LookFor(damage, nullptr, GetGame()->GetCamera(0)).changed > 0.02;
            EXPECT_TRUE(ClearOfTheHud(damage, "the damage", hud)) << "frame " << frame;
        }
        for (ParticleHandle* blood : Playing(hunt, kBloodScene))
        {
            bloodDrawn = bloodDrawn || hunt.LookFor(blood, nullptr, GetGame()->GetCamera(0)).changed > 0.1;
            EXPECT_TRUE(ClearOfTheHud(blood, "the hunter's blood", hud)) << "frame " << frame;
        }
        if (frame == 0 && getenv("KEST_WOUND_PNG"))
            WritePNG(getenv("KEST_WOUND_PNG"), hunt.Redraw());
        if (::testing::Test::HasFailure())
            break;
        hunt.Frame();
    }
    EXPECT_TRUE(damageDrawn) << "the damage is not drawn";
    EXPECT_TRUE(bloodDrawn) << "the hunter's blood is not drawn";
}
} // namespace
