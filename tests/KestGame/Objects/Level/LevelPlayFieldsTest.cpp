// What a level class may put in place of the framework's own parts, played in a real World:
// its screen transition (a screen mask instead of the fade) is the one the restart starts and
// the trigger volumes wait on; its level-complete state is the one pushed above the World;
// and the per-attempt fields (tutorial shown, horizontal speed) start clear at each entry,
// the speed reaching the objects through the game's services.

#include "KestGame/GameStates/RunningWorldTestSupport.h"

#include "KestGame/GameStates/LevelEndStates.h"
#include "KestGame/Objects/Transition/MaskScreenInOutNode.h"
#include "KestGame/Objects/TriggerVolume/TriggerVolume.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace
{

/// A level that keeps a screen mask where the framework keeps its fade, and hears its messages.
class MaskedLevel : public Level
{
public:
    static const TypeId* StaticType()
    {
        static const TypeId s_Type = LevelClassId("MaskedLevel");
        return &s_Type;
    }
    const TypeId* GetType() const override { return StaticType(); }

    void CreateFadeNode() override
    {
        MaskScreenInOutNode* mask = new MaskScreenInOutNode();
        mask->m_bManaged = true;
        mask->m_bHeapOwned = true;
        m_Mask = mask;
    }
    KestStrongRef<TransitionNode> GetFadeNode() const override { return KestStrongRef<TransitionNode>(m_Mask.Get()); }
    const char* GetLevelCompleteStateType() const override { return m_CompleteType.c_str(); }
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        m_Messages.push_back(std::string(TypeName(*sender).name.CStr()) + ":" + TypeName(*message).name.CStr());
        return Level::HandleMessage(sender, message);
    }

    KestStrongRef<MaskScreenInOutNode> m_Mask;
    std::string m_CompleteType = "LevelWinState";
    std::vector<std::string> m_Messages;
};

/// The game's own level-complete screen.
class OwnWinState : public LevelWinState
{
public:
    const TypeId* GetType() const override
    {
        static const TypeName s_Name("OwnWinState");
        return &s_Name.id;
    }
};

/// A screen over the World.
class CoverState : public GameState
{
public:
    CoverState() : GameState("Cover") {}
    void OnLastStrongRelease() override {}
    int Update() override { return 1; }
};

class LevelPlayFieldsTest : public RunningWorldFixture
{
protected:
    void AfterSetUp() override
    {
        RunningWorldFixture::AfterSetUp();
        static bool s_Registered = RegisterLevelClass<MaskedLevel>("MaskedLevel") &&
                                   RegisterNodeType<OwnWinState, LevelWinState>(TypeName("OwnWinState").id);
        ASSERT_TRUE(s_Registered);
        // A game whose catalogue makes its levels of the masked class.
        m_Game.reset();
        m_Game.reset(new RunningWorldGame());
        std::string catalogue = SaveTestCatalogueXml();
        for (size_t at = catalogue.find("TestLevel"); at != std::string::npos; at = catalogue.find("TestLevel", at))
            catalogue.replace(at, 9, "MaskedLevel");
        Write("Levels/Levels.xml", catalogue);
        ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
        m_Masked = static_cast<MaskedLevel*>(m_Game->GetLevelMgr().FindLevel("Jungle", LevelSetTypeId("Story"), "J1"));
        ASSERT_NE(nullptr, m_Masked);
        m_Game->GetLevelMgr().SetCurrentLevel(m_Masked);
        m_Level = m_Masked;
    }

    MaskedLevel* m_Masked = nullptr;
};

}  // namespace

TEST_F(LevelPlayFieldsTest, TheLevelsOwnTransitionIsStartedByTheRestartAndHoldsTheTriggerVolumes)
{
    World* world = StartWorld();
    // The World's set-up created the level's mask and restarted the level: the mask uncovers the
    // screen (it is the level's own node, not a fade the framework made).
    MaskScreenInOutNode* mask = m_Masked->m_Mask.Get();
    ASSERT_NE(nullptr, mask);
    EXPECT_EQ(static_cast<TransitionNode*>(mask), m_Masked->GetFadeNode().Get());
    EXPECT_TRUE(mask->IsTransitioningOut());
    ASSERT_NE(nullptr, m_Masked->GetHud());

    // A trigger volume of the World's game-object system that tells the level "Gate:Open".
    TriggerVolume* volume = NodeCast<TriggerVolume>(MakeLevelObject(
        world, *TriggerVolume::StaticType(), 100.0f, 100.0f, {{"LevelSenderName", "Gate"}, {"LevelMessageName", "Open"}}));
    ASSERT_NE(nullptr, volume);
    // The mask covers the screen again: the armed messages wait for it.
    mask->Start(TransitionNode::kDirectionIn, 0);
    volume->ArmMessages();
    ASSERT_TRUE(volume->AreMessagesPending());
    volume->UpdatePendingMessages(0.1f);
    EXPECT_TRUE(volume->AreMessagesPending());
    EXPECT_TRUE(m_Masked->m_Messages.empty());

    // A second restart uncovers the screen through the same node: the messages go out.
    EXPECT_EQ(1, m_Masked->OnLevelRestart(world));
    EXPECT_TRUE(mask->IsTransitioningOut());
    volume->UpdatePendingMessages(0.1f);
    EXPECT_FALSE(volume->AreMessagesPending());
    EXPECT_EQ((std::vector<std::string>{"Gate:Open"}), m_Masked->m_Messages);
}

TEST_F(LevelPlayFieldsTest, TheLevelCompleteStateIsTheLevelsTypePushedRightAboveTheWorld)
{
    World* world = StartWorld();
    GameState* cover = new CoverState();
    m_Game->PushState(cover, kPlaceTop);

    struct Case
    {
        const char* type;
        const char* expectedType;  // null: nothing is pushed
    } cases[] = {{"LevelWinState", "LevelWinState"}, {"OwnWinState", "OwnWinState"}, {"NoSuchState", nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        m_Masked->m_CompleteType = c.type;
        KestTestLog log;
        const bool pushed = m_Masked->PushLevelCompleteState(world, m_Game->GetCamera(1));
        EXPECT_EQ(c.expectedType != nullptr, pushed);
        ASSERT_GE(m_Game->GetStates().size(), 2u);
        EXPECT_EQ(world, m_Game->GetStates().front());
        GameState* above = *std::next(m_Game->GetStates().begin());
        if (!c.expectedType)
        {
            EXPECT_EQ(cover, above);
            EXPECT_TRUE(log.Contains("No level-complete state of type NoSuchState"));
            continue;
        }
        EXPECT_EQ(TypeName(c.expectedType).id, *above->GetType());
        EXPECT_EQ(above, m_Game->FindLevelWinState());
        m_Game->RemoveState(above);
    }
    EXPECT_FALSE(m_Masked->PushLevelCompleteState(nullptr, nullptr));
}

TEST_F(LevelPlayFieldsTest, EachEntryClearsTheTutorialFlagTheQuotaTimeAndTheSpeedTheServicesAnswer)
{
    GameObjectServices* services = GetGameObjectServices();
    float speed = -1.0f;
    World* world = StartWorld();
    m_Masked->SetTutorialShown(true);
    m_Masked->SetHorizontalSpeed(-275.0f);
    m_Masked->SetQuotaMetTime(12.5f);
    ASSERT_EQ(1, services->GetLevelPlayerRunSpeed(&speed));
    EXPECT_FLOAT_EQ(-275.0f, speed);

    world->OnLevelEnter();
    EXPECT_FALSE(m_Masked->IsTutorialShown());
    EXPECT_FLOAT_EQ(0.0f, m_Masked->GetHorizontalSpeed());
    speed = -1.0f;
    EXPECT_EQ(0, services->GetLevelPlayerRunSpeed(&speed));  // no speed given: the caller keeps its own
    EXPECT_FLOAT_EQ(-1.0f, speed);
    EXPECT_FLOAT_EQ(0.0f, m_Masked->GetQuotaMetTime());  // an earlier attempt's quota time earns nothing
    EXPECT_FALSE(m_Masked->IsQuotaMet());
}
