// The hunt level's HUD class: the hunt HUD unless the level definition names one of its
// variants (the runner and the timed-mode HUD), which the HUD registry then makes.

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/Manager/HuntGameRegistration.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "KestGame/Objects/GameObject/GameObject.h"
#include "Support/KestTestLog.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
TEST(DabbetHunterStoryHudTest, TheLevelDefinitionNamesTheHuntHudVariant)
{
    ASSERT_TRUE(RegisterHuntGameTypes() || AreHuntGameTypesRegistered());
    const struct
    {
        const char* params;  // the "LevelParams" element ("" for none)
        const char* hud;     // the HUD class the level creates
        bool logged;         // an error line
    } cases[] = {
        {"", "DabbetHunterHUD", false},
        {"<LevelParams Mode=\"Default\"/>", "DabbetHunterHUD", false},
        {"<LevelParams Mode=\"Default\" HUDType=\"DabbetHunterRunnerHUD\"/>", "DabbetHunterRunnerHUD", false},
        {"<LevelParams HUDType=\"DabbetHunterTimedModeHUD\"/>", "DabbetHunterTimedModeHUD", false},
        {"<LevelParams HUDType=\"DabbetHunterHUD\"/>", "DabbetHunterHUD", false},
        // A class that is no hunt HUD (the framework's) would leave the hunt without its HUD.
        {"<LevelParams HUDType=\"HUD\"/>", "DabbetHunterHUD", true},
        {"<LevelParams HUDType=\"RunnerHUD\"/>", "DabbetHunterHUD", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.params);
        KestTestLog log;
        std::unique_ptr<DabbetHunterStory> level(new DabbetHunterStory());
        TiXmlDocument document;
        document.Parse((std::string("<Definition>") + c.params + "</Definition>").c_str());
        ASSERT_FALSE(document.Error());
        EXPECT_TRUE(level->ReadDefinition(document.RootElement()));
        EXPECT_STREQ(c.hud, level->GetHudType());
        EXPECT_EQ(c.logged, log.Contains("no hunt HUD"));
        // The registry makes exactly that class.
        KestStrongRef<HUD> hud(
            NodeTypeRegistry<HUD>::Instance().Create("DabbetHunterStoryHudTest", TypeName(level->GetHudType()).id));
        ASSERT_TRUE(hud);
        EXPECT_EQ(TypeName(c.hud).id, *hud->GetType());
    }
}
}  // namespace
