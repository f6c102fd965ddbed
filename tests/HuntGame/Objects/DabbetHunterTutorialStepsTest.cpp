// The first hunt's tutorial steps in a game: created from a tutorial file by class name,
// their blocks and delays, the spawn-point pointer, the goal watch and countdown, the HUD
// set-ups, the final buck's completion and the restart.

#include "RecordingHuntLevelLinks.h"

#include "HuntGame/Manager/DabbetHunterLevelLinks.h"
#include "HuntGame/Manager/HuntGameRegistration.h"
#include "HuntGame/Objects/DabbetHunterTutorialSteps.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"
#include "KestGame/GameStates/PopUpStatesTestSupport.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"
#include "KestGame/Objects/GameObject/GameObject.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
/// The game with its level retries counted.
class RetryCountingGame : public CountingGame
{
public:
    void RetryLevel() override { ++m_Retries; }
    /// The game's own services answer the game objects.
    void InstallServices() { InstallObjectServices(); }
    void UninstallServices() { UninstallObjectServices(); }
    int m_Retries = 0;
};

/// A step whose page load fails.
template <class Step>
class FailingLoad : public Step
{
protected:
    int LoadPage(const char*, int, bool, const char*, const TypeId&, const TypeId&) override { return 0; }
};

/// The drag step with the crosshair where the test puts it.
class PlacedCrosshairDrag : public DabbetHunterTutorialDragControls
{
public:
    Vector2 m_Crosshair;

protected:
    bool FindCrosshair(Vector2* position) override
    {
        *position = m_Crosshair;
        return true;
    }
};

struct StepCase
{
    const char* className;
    bool blocksAiming, blocksZoom;
    float delay;
    int loadFailAnswer;
};

const StepCase kSteps[] = {
    {"DabbetHunterTutorialDragControls", false, true, 0.125f, 0},
    {"DabbetHunterDoubleTapZoomIn", true, false, 0.125f, 0},
    {"DabbetHunterPressFireToShoot", false, true, 0.125f, 0},
    {"DabbetHunterPressFireAgainToKill", false, true, 0.125f, 0},
    {"DabbetHunterDoubleTapZoomOut", true, false, 0.125f, 1},
    {"DabbetHunterPressReload", true, true, 0.125f, 1},
    {"DabbetHunterKillFinalBuck", false, false, 2.0f, 1},
    {"DabbetHunterSwitchWeapon", true, true, 0.125f, 0},
    {"DabbetHunterDoeWarning", true, true, 0.125f, 0},
    {"DabbetHunterRestartLevel", true, true, 0.125f, 0},
};

template <class Step>
int FailedLoadAnswer()
{
    KestStrongRef<TutorialPage> page(new FailingLoad<Step>());
    page->m_bManaged = page->m_bHeapOwned = true;  // the last reference deletes it
    return page->Load("Tutorials/None/", 0, false, nullptr, TypeId(), TypeId());
}

class HuntTutorialTest : public PopUpStatesTest
{
protected:
    void AfterSetUp() override
    {
        PopUpStatesTest::AfterSetUp();
        m_Game.reset();
        m_Game.reset(new RetryCountingGame());
        static_cast<RetryCountingGame*>(m_Game.get())->InstallServices();
        RegisterHuntGameTypes();
        WriteAnchor("Tutorials/DefaultFrame", "MiddleLeft",
                    "<sion Name=\"main\" numc=\"2\"><butt Name=\"next\"/><butt Name=\"okay\"/></sion>");
        Write("Tutorials/Pointer/PlayingArena.xml", NodeFile("<scnn Name=\"scnn\"/><scnn Name=\"text\"/>"));
        Write("Spawns/Spawn.xml", "<Definition><ComponentInfo><Params/></ComponentInfo></Definition>");
    }
    void BeforeTearDown() override
    {
        m_SpawnPoints.clear();
        m_Game->RemoveAllStates();
        static_cast<RetryCountingGame*>(m_Game.get())->UninstallServices();
        PopUpStatesTest::BeforeTearDown();
    }

    /// A step of the class made as the tutorial file makes it, loaded from the directory.
    template <class Step = DabbetHunterTutorialStep>
    Step* MakeStep(const char* className, const char* dir = "Tutorials/Pointer/")
    {
        TutorialPage* page = NodeTypeRegistry<TutorialPage>::Instance().Create(
            "test", TypeId(Fnv1aString(className), 0), nullptr);
        EXPECT_NE(nullptr, page) << className;
        m_Pages.emplace_back(page);
        page->Load(dir, 0, false, nullptr, TypeId(), TypeId());
        return static_cast<Step*>(page);
    }
    /// A spawn point of the hunt's manager with the name at (x, y).
    void AddSpawnPoint(const char* name, float x, float y)
    {
        IGameObjectResourceManager* manager = GetResourceManager(TypeName("DabbetHunterSpawnPoint").id);
        ASSERT_NE(nullptr, manager);
        GameObject* point = new GameObject();
        point->m_bManaged = true;
        point->m_bHeapOwned = true;
        m_SpawnPoints.emplace_back(point);
        ASSERT_EQ(1, static_cast<KestResourceManager*>(manager)->CreateObject("test", "Spawns/Spawn.xml", point));
        point->SetInstanceName(name);
        point->SetPosition(x, y);
    }
    KestSceneNode* Pointer(TutorialPage* page)
    {
        return page->GetArena().FindChild(TypeId('s', 'c', 'n', 'n'), 0, *KestSceneNode::StaticType());
    }
    void Release(TutorialPage* page, const TypeId& button) { page->HandleMessage(&button, &ButtonReleaseMessageId()); }
    /// Updates the page after an engine frame of 1/32 s; answers the page's update.
    int FrameAndUpdate(TutorialPage* page)
    {
        Frame(1.0 / 32.0);
        return page->Update();
    }

    RecordingHuntLevelLinks m_Links;
    std::vector<KestStrongRef<TutorialPage>> m_Pages;
    std::vector<KestStrongRef<GameObject>> m_SpawnPoints;
};
} // namespace

TEST_F(HuntTutorialTest, EachStepIsMadeFromTheTutorialFileAndAnswersItsBlocksAndDelay)
{
    std::string entries;
    for (const StepCase& c : kSteps)
        entries += std::string("<Tutorial Name=\"") + c.className + "\" ClassName=\"" + c.className + "\"/>";
    Write("Tutorials/Hunt/Tutorials.xml",
          "<KestXMLDescriptiveNodeFile Version=\"1\"><Tutorials>" + entries + "</Tutorials></KestXMLDescriptiveNodeFile>");
    TutorialState state;
    ASSERT_EQ(1, state.Setup("Tutorials/Hunt", nullptr, 0));
    ASSERT_EQ(10u, state.GetTutorials().GetCount());
    for (size_t i = 0; i < 10; ++i)
    {
        const StepCase& c = kSteps[i];
        TutorialPage* page = state.GetTutorials().GetPage(int(i));
        ASSERT_NE(nullptr, page);
        EXPECT_EQ(TypeName(c.className).id, *page->GetType()) << c.className;
        EXPECT_EQ(c.blocksAiming, page->BlocksAiming()) << c.className;
        EXPECT_EQ(c.blocksZoom, page->BlocksZoom()) << c.className;
        EXPECT_FALSE(page->LocksControls()) << c.className;
        EXPECT_FALSE(page->LocksZoom()) << c.className;
        EXPECT_FLOAT_EQ(c.delay, static_cast<DabbetHunterTutorialStep*>(page)->GetGoalCompleteDelay()) << c.className;
        EXPECT_EQ(DabbetHunterTutorialStep::kWaiting, static_cast<DabbetHunterTutorialStep*>(page)->GetPhase());
        // Also a node type under the class name.
        KestStrongRef<KestNode> node(NodeTypeRegistry<KestNode>::Instance().Create("test", TypeName(c.className).id));
        EXPECT_NE(nullptr, node.Get()) << c.className;
    }

    // What Load answers when the page does not load.
    const int failed[] = {FailedLoadAnswer<DabbetHunterTutorialDragControls>(),
                          FailedLoadAnswer<DabbetHunterDoubleTapZoomIn>(),
                          FailedLoadAnswer<DabbetHunterPressFireToShoot>(),
                          FailedLoadAnswer<DabbetHunterPressFireAgainToKill>(),
                          FailedLoadAnswer<DabbetHunterDoubleTapZoomOut>(),
                          FailedLoadAnswer<DabbetHunterPressReload>(),
                          FailedLoadAnswer<DabbetHunterKillFinalBuck>(),
                          FailedLoadAnswer<DabbetHunterSwitchWeapon>(),
                          FailedLoadAnswer<DabbetHunterDoeWarning>(),
                          FailedLoadAnswer<DabbetHunterRestartLevel>()};
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(kSteps[i].loadFailAnswer, failed[i]) << kSteps[i].className;

    // The final buck blocks the states below only while its page plays; the others keep the
    // page's flag.
    TutorialPage* finalBuck = MakeStep("DabbetHunterKillFinalBuck");
    finalBuck->Play();
    EXPECT_TRUE(finalBuck->BlocksLowerLayers());
    finalBuck->Pause();
    EXPECT_FALSE(finalBuck->BlocksLowerLayers());
    TutorialPage* warning = MakeStep("DabbetHunterDoeWarning");
    for (bool flag : {true, false})
    {
        warning->Load("Tutorials/Pointer/", 0, flag, nullptr, TypeId(), TypeId());
        EXPECT_EQ(flag, warning->BlocksLowerLayers());
    }
}

TEST_F(HuntTutorialTest, ThePointerMovesToItsSpawnPointFoundByName)
{
    m_Game->PushState(new World(), kPlaceBottom);
    AddSpawnPoint("DoeSpawn01", -50.0f, 20.0f);
    AddSpawnPoint("BuckSpawn01", 200.0f, 100.0f);
    AddSpawnPoint("BuckSpawn02", 400.0f, 100.0f);
    ASSERT_NE(nullptr, GetGameObjectServices()->FindWorldState());

    struct Case
    {
        const char* className;
        float x, y;
    } cases[] = {{"DabbetHunterTutorialDragControls", 200.0f, 100.0f},
                 {"DabbetHunterPressFireAgainToKill", 200.0f, 100.0f},
                 {"DabbetHunterDoeWarning", -50.0f, 20.0f},
                 {"DabbetHunterSwitchWeapon", 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        DabbetHunterTutorialStep* step = MakeStep(c.className);
        KestSceneNode* pointer = Pointer(step);
        ASSERT_NE(nullptr, pointer);
        float x = -1.0f, y = -1.0f;
        pointer->GetPosition(x, y);
        EXPECT_FLOAT_EQ(c.x, x) << c.className;
        EXPECT_FLOAT_EQ(c.y, y) << c.className;
        EXPECT_FLOAT_EQ(c.x, step->GetTargetPosition().x) << c.className;
    }

    // No spawn point of the name: nothing moves, the load still succeeds.
    m_SpawnPoints.erase(m_SpawnPoints.begin());
    TutorialPage* page = NodeTypeRegistry<TutorialPage>::Instance().Create(
        "test", TypeName("DabbetHunterDoeWarning").id, nullptr);
    m_Pages.emplace_back(page);
    EXPECT_EQ(1, page->Load("Tutorials/Pointer/", 0, false, nullptr, TypeId(), TypeId()));
    float x = -1.0f, y = -1.0f;
    Pointer(page)->GetPosition(x, y);
    EXPECT_FLOAT_EQ(0.0f, x);
    EXPECT_FLOAT_EQ(0.0f, y);
}

TEST_F(HuntTutorialTest, DragCompletesWithinTheDistanceBlocksAimingOnlyAfterTheGoalAndMovesOn)
{
    m_Game->PushState(new World(), kPlaceBottom);
    AddSpawnPoint("BuckSpawn01", 200.0f, 100.0f);
    for (float dx : {28.0f, 27.0f})
    {
        KestStrongRef<PlacedCrosshairDrag> drag(new PlacedCrosshairDrag());
        drag->m_bManaged = drag->m_bHeapOwned = true;  // the last reference deletes it
        ASSERT_EQ(1, drag->Load("Tutorials/Pointer/", 0, false, nullptr, TypeId(), TypeId()));
        drag->m_Crosshair = Vector2(200.0f + dx, 100.0f);
        EXPECT_FALSE(drag->BlocksAiming());
        EXPECT_EQ(1, FrameAndUpdate(drag.Get()));
        if (dx == 28.0f)
        {
            // 784 is beyond 750: still waiting, still free to aim.
            EXPECT_EQ(DabbetHunterTutorialStep::kWaiting, drag->GetPhase());
            EXPECT_FALSE(drag->BlocksAiming());
            continue;
        }
        // 729: counting down already in this update, aiming blocked until the page changes.
        EXPECT_EQ(DabbetHunterTutorialStep::kCountingDown, drag->GetPhase());
        EXPECT_FLOAT_EQ(0.125f - 1.0f / 32.0f, drag->GetCompletionTimer());
        EXPECT_TRUE(drag->BlocksAiming());
        int updates = 1;
        while (!drag->IsNextPressed() && updates < 20)
        {
            EXPECT_EQ(1, FrameAndUpdate(drag.Get()));
            ++updates;
        }
        EXPECT_EQ(4, updates);  // 0.125 s of 1/32 s frames
        EXPECT_EQ(0, FrameAndUpdate(drag.Get()));
    }

    // The next or okay button finishes any page at once.
    for (const TypeId& button : {TypeId('n', 'e', 'x', 't'), TypeId('o', 'k', 'a', 'y')})
    {
        TutorialPage* page = MakeStep("DabbetHunterSwitchWeapon");
        EXPECT_EQ(1, FrameAndUpdate(page));
        Release(page, button);
        EXPECT_EQ(0, FrameAndUpdate(page));
    }
}

TEST_F(HuntTutorialTest, ZoomFireAndReloadStepsSetUpTheHudAndWatchIt)
{
    struct Case
    {
        const char* className;
        std::vector<std::string> calls;
    } cases[] = {{"DabbetHunterDoubleTapZoomIn", {"SlideInTopCentre"}},
                 {"DabbetHunterPressFireToShoot", {"SetControlButtonsActive 100"}},
                 {"DabbetHunterPressFireAgainToKill", {"SetControlButtonsActive 100"}},
                 // The reload page shows the gun boxes and keeps the time and score in view.
                 {"DabbetHunterPressReload", {"SetControlButtonsActive 101", "SetInfoPanelsActive 111"}},
                 {"DabbetHunterDoubleTapZoomOut", {}}};
    for (const Case& c : cases)
    {
        m_Links.m_Calls.clear();
        TutorialPage* page = MakeStep(c.className);
        EXPECT_EQ(1, page->Show());
        EXPECT_EQ(c.calls, m_Links.m_Calls) << c.className;
    }

    // Zoom in waits for the zoom crosshair to show, zoom out for it to go.
    DabbetHunterTutorialStep* zoomIn = MakeStep("DabbetHunterDoubleTapZoomIn");
    DabbetHunterTutorialStep* zoomOut = MakeStep("DabbetHunterDoubleTapZoomOut");
    m_Links.m_bZoomCrosshair = false;
    EXPECT_FALSE(zoomIn->IsGoalReached());
    EXPECT_TRUE(zoomOut->IsGoalReached());
    m_Links.m_bZoomCrosshair = true;
    EXPECT_TRUE(zoomIn->IsGoalReached());
    EXPECT_FALSE(zoomOut->IsGoalReached());
    // Without a HUD neither zoom step is done: both keep waiting, through the game's links
    // (no current HUD) and through the neutral ones alike.
    m_Links.m_bZoomCrosshair = false;
    m_Links.m_bHasHud = false;
    EXPECT_FALSE(zoomIn->IsGoalReached());
    EXPECT_FALSE(zoomOut->IsGoalReached());
    m_Links.m_bHasHud = true;
    {
        DabbetHunterLevelLinks gameLinks;
        HuntLevelLinks* installed = SetHuntLevelLinks(&gameLinks);
        EXPECT_FALSE(zoomIn->IsGoalReached());
        EXPECT_FALSE(zoomOut->IsGoalReached());
        SetHuntLevelLinks(nullptr);
        EXPECT_FALSE(zoomIn->IsGoalReached());
        EXPECT_FALSE(zoomOut->IsGoalReached());
        SetHuntLevelLinks(installed);
    }

    // The second firing step waits for a buck in the tallies; without a player nothing is
    // refilled and nothing breaks.
    DabbetHunterTutorialStep* kill = MakeStep("DabbetHunterPressFireAgainToKill");
    EXPECT_FALSE(kill->IsGoalReached());
    m_Links.m_BuckKills = 1;
    EXPECT_TRUE(kill->IsGoalReached());
    // Without a player's weapon the reload never completes; without a World no creature is hurt.
    EXPECT_FALSE(MakeStep("DabbetHunterPressReload")->IsGoalReached());
    EXPECT_FALSE(MakeStep("DabbetHunterPressFireToShoot")->IsGoalReached());
}

TEST_F(HuntTutorialTest, TheFinalBuckCompletesTheHuntTwoSecondsAfterTheSecondBuck)
{
    DabbetHunterTutorialStep* step = MakeStep("DabbetHunterKillFinalBuck");
    m_Links.m_BuckKills = 1;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(1, FrameAndUpdate(step));
    EXPECT_EQ(DabbetHunterTutorialStep::kWaiting, step->GetPhase());
    m_Links.m_BuckKills = 2;
    int frames = 0;
    while (m_Links.m_Calls.empty() && frames < 200)
    {
        EXPECT_EQ(1, FrameAndUpdate(step));
        ++frames;
    }
    EXPECT_EQ(64, frames);  // 2 s of 1/32 s frames
    EXPECT_EQ(std::vector<std::string>{"CompleteLevel 111"}, m_Links.m_Calls);
    EXPECT_EQ(0, FrameAndUpdate(step));
    EXPECT_EQ(1u, m_Links.m_Calls.size());
}

TEST_F(HuntTutorialTest, OutsideAHuntTheFinalBuckCompletesNothingAndRestartRetriesOnce)
{
    {
        // Without hunt level links: no kills counted, nothing completed.
        HuntLevelLinks* installed = SetHuntLevelLinks(nullptr);
        DabbetHunterTutorialStep* step = MakeStep("DabbetHunterKillFinalBuck");
        EXPECT_FALSE(step->IsGoalReached());
        step->OnGoalComplete();
        SetHuntLevelLinks(installed);
        EXPECT_TRUE(m_Links.m_Calls.empty());
    }

    RetryCountingGame* game = static_cast<RetryCountingGame*>(m_Game.get());
    TutorialPage* restart = MakeStep("DabbetHunterRestartLevel");
    Release(restart, TypeId('n', 'e', 'x', 't'));
    EXPECT_EQ(0, game->m_Retries);
    restart->Load("Tutorials/Pointer/", 0, false, nullptr, TypeId(), TypeId());
    const TypeId press('p', 'r', 's', 's');
    const TypeId okay('o', 'k', 'a', 'y');
    restart->HandleMessage(&okay, &press);
    EXPECT_EQ(0, game->m_Retries);
    Release(restart, okay);
    Release(restart, okay);
    EXPECT_EQ(1, game->m_Retries);
    EXPECT_EQ(0, FrameAndUpdate(restart));
}
