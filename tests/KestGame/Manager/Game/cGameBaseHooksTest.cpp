// The game object's configuration hooks read by a running World: the one pause gate, and the
// character test screen opened as the game's own class.

#include "KestEngine/Base/IO/IOSystem.h"
#include "KestGame/GameStates/CharacterTestState.h"
#include "KestGame/GameStates/RunningWorldTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{
const TypeId kTime('t', 'i', 'm', 'e');

/// A game's own character test screen (the state name stays "CharacterTestState").
class OwnCharacterTestState : public CharacterTestState
{
public:
    static const TypeName& StaticTypeName()
    {
        static const TypeName s_Type("OwnCharacterTestState");
        return s_Type;
    }
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
};

struct HookCase
{
    const char* name;
    /// Null: the framework's game object, unchanged.
    const char* viewerType;
    int pauseAllowed;
    /// Whether a touch during play opens the pause menu.
    bool pauses;
    /// The type of the screen OpenCharacterTestState opens; null when it opens none.
    const char* openedType;
};

void PrintTo(const HookCase& hooks, std::ostream* out) { *out << hooks.name; }

/// The running-world game answering the row's pause gate and character test type.
class HookGame : public RunningWorldGame
{
public:
    explicit HookGame(const HookCase& hooks) : m_Hooks(hooks) {}
    int IsPauseAllowed() override { return m_Hooks.pauseAllowed; }
    TypeId GetCharacterTestStateType() override { return TypeName(m_Hooks.viewerType).id; }

private:
    HookCase m_Hooks;
};

class GameHooksTest : public RunningWorldFixture, public ::testing::WithParamInterface<HookCase>
{
protected:
    void AfterSetUp() override
    {
        RunningWorldFixture::AfterSetUp();
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            ASSERT_TRUE((RegisterNodeType<OwnCharacterTestState, CharacterTestState>()));
        }
        if (!GetParam().viewerType)
            return;
        // One game object at a time: the old one takes its services with it first.
        m_Game->RemoveAllStates();
        m_Game.reset();
        m_Game.reset(new HookGame(GetParam()));
        ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
        m_Level = m_Game->GetLevelMgr().FindLevel("Jungle", LevelSetTypeId("Story"), "J1");
        ASSERT_NE(nullptr, m_Level);
        m_Game->GetLevelMgr().SetCurrentLevel(m_Level);
    }
    void BeforeTearDown() override
    {
        Touch(false);
        RunningWorldFixture::BeforeTearDown();
    }
    void Touch(bool down)
    {
        TouchRecord touch;
        touch.down = down ? 1 : 0;
        m_Engine->IO().SetTouch(&touch, 0, 0);
    }
};
} // namespace

TEST_P(GameHooksTest, ThePauseGateAndTheCharacterTestScreenFollowTheGame)
{
    const HookCase& hooks = GetParam();
    World* world = StartWorld();
    world->OnLevelEnter();
    world->SetActive(true);
    Touch(true);
    world->HandleMessage(&kTime, &kTime);
    EXPECT_EQ(hooks.pauses, m_Game->FindPauseMenuState() != nullptr);
    Touch(false);
    if (GameState* menu = m_Game->FindPauseMenuState())
        m_Game->RemoveState(menu);

    KestTestLog log;
    const size_t states = m_Game->GetStates().size();
    CharacterTestState* screen = m_Game->OpenCharacterTestState();
    if (!hooks.openedType)
    {
        EXPECT_EQ(nullptr, screen);
        EXPECT_EQ(states, m_Game->GetStates().size());
        EXPECT_TRUE(log.Contains("no character test screen"));
        return;
    }
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ(TypeName(hooks.openedType).id, *screen->GetType());
    EXPECT_EQ(screen, m_Game->GetTopState());
    EXPECT_EQ(screen, m_Game->FindCharacterTestState());
}

INSTANTIATE_TEST_SUITE_P(
    FrameworkHuntAndUnknown, GameHooksTest,
    ::testing::Values(HookCase{"Framework", nullptr, 1, true, "CharacterTestState"},
                      HookCase{"Hunt", "OwnCharacterTestState", 0, false, "OwnCharacterTestState"},
                      HookCase{"UnregisteredViewer", "NoSuchCharacterTestState", 1, true, nullptr}),
    [](const ::testing::TestParamInfo<HookCase>& info) { return std::string(info.param.name); });
