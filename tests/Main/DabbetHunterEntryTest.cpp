// The program's own start-up: after it, the engine's first frame creates the program's game
// through the game entry hooks, and the framework's types are made by the names data uses.

#include "Main/DabbetHunterEntry.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/IPhoneEngine/Core/GameEntryHooks.h"
#include "KestGame/GameStates/HUD.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/GameScreenRegistry.h"
#include "KestGame/Manager/Game/GameEntry.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/GameObject/GameObject.h"
#include "Support/KestEngineFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class DabbetHunterEntryTest : public KestEngineFixture<KestTestGraphics>
{
protected:
    void BeforeTearDown() override
    {
        GameShutdown();
        SetGameCreateFunction(nullptr);
        SetGameEntryHooks(nullptr);
    }
};

TEST_F(DabbetHunterEntryTest, TheProgramsFirstFrameCreatesItsGameAndDataNamesTheFrameworksTypes)
{
    // In a new process nothing registers the framework before the program's start-up, and the
    // start-up does. Other tests of this program may have registered it already in this one,
    // so that is seen in a child process that starts afresh and runs this test up to here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool before = AreGameTypesRegistered();
            const bool installed = InstallDabbetHunterEntry();
            std::_Exit(!before && installed && AreGameTypesRegistered() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GameObjectServices* neutral = GetGameObjectServices();
    EXPECT_TRUE(InstallDabbetHunterEntry());
    EXPECT_TRUE(AreGameTypesRegistered());

    EXPECT_EQ(1, GameInit());
    EXPECT_EQ(nullptr, GetGameEntryObject());
    IOSystem* io = GetEngine()->GetIOSystem();
    ASSERT_NE(nullptr, io);
    io->SetTapDistance(1.0f);
    const float narrow = io->GetTapDistance();
    EXPECT_EQ(1, GameTick());
    cGameBase* game = GetGameEntryObject();
    ASSERT_NE(nullptr, game);
    EXPECT_EQ(game, GetGame());
    // The hunt game, with its settings and its services.
    EXPECT_EQ(TypeName("DabbetHunterGame").id, *game->GetType());
    ASSERT_NE(nullptr, GetGameSettings());
    EXPECT_FLOAT_EQ(1350.0f, GetGameSettings()->m_Gravity);
    EXPECT_NE(neutral, GetGameObjectServices());
    // The hunt's start-up widens the tap distance to 40.
    EXPECT_FLOAT_EQ(40.0f * narrow, io->GetTapDistance());
    EXPECT_EQ(1, GameTick());
    EXPECT_EQ(game, GetGameEntryObject());

    // The names a level or a list file gives: a class name and a FourCC.
    const TypeName names[] = {TypeName("GameCharacter"), TypeName("Enemy"), TypeName("WeaponHandle")};
    for (const TypeName& name : names)
    {
        GameObject* made = NodeTypeRegistry<GameObject>::Instance().Create(KEST_ALLOC_TAG, name.id);
        ASSERT_NE(nullptr, made) << name.name.CStr();
        delete made;
    }
    KestStrongRef<KestNode> node(NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, TypeId("gcha")));
    EXPECT_TRUE(node);
    // A layout's slide panel and the hunt's HUD by its class name.
    KestStrongRef<KestNode> slide(NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, TypeId("sion")));
    EXPECT_TRUE(slide);
    KestStrongRef<HUD> hud(NodeTypeRegistry<HUD>::Instance().Create(KEST_ALLOC_TAG, TypeName("DabbetHunterHUD").id));
    ASSERT_TRUE(hud);
    EXPECT_EQ(TypeName("DabbetHunterHUD").id, *hud->GetType());

    // The screens the game object opens by type: the hunt's front end and game-complete screen,
    // and a weapon offer.
    const struct
    {
        TypeId type;
        const char* argument;
        const char* name;
    } screens[] = {{game->GetFrontEndStateType(), nullptr, "FrontEndStateBase"},
                   {game->GetGameCompleteStateType(), nullptr, "GameComplete"},
                   {GameScreenTypeId("WeaponIncentiveState"), "SniperRifle", "WeaponIncentiveState"}};
    for (const auto& screen : screens)
    {
        GameState* made = CreateGameScreen(screen.type, KEST_ALLOC_TAG, screen.argument);
        ASSERT_NE(nullptr, made) << screen.name;
        made->m_bManaged = made->m_bHeapOwned = true;  // the state list's ownership
        KestStrongRef<GameState> state(made);
        EXPECT_STREQ(screen.name, state->GetName());
        if (screen.type != GameScreenTypeId("WeaponIncentiveState"))
        {
            EXPECT_EQ(screen.type, *state->GetType()) << screen.name;  // the hunt's own class
        }
    }

    GameShutdown();
    EXPECT_EQ(nullptr, GetGame());
    EXPECT_EQ(nullptr, GetGameSettings());
    EXPECT_EQ(neutral, GetGameObjectServices());
}
}  // namespace
