// The briefing before a hunt over a running hunt game: the time slot, the objectives in
// their order and how many fit, the continue button only once the page is open, the close,
// a layout without its page, and the hunt level's hook that makes it.

#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Manager/DabbetHunterLevelLinks.h"
#include "HuntScreenTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Passed by address together with the button release id, which is how the tests press continue
// without a real button.
const TypeId kPreHuntCont('c', 'o', 'n', 't');

std::string Icon(const char* file) { return std::string(" IconSceneGraphFileName=\"") + file + "\""; }
// The guid is fixed at 2, so a mission built here takes at most one score condition and the
// Death() guids must differ from it; the fixture uses 3, 4 and 5.
std::string Score(int score)
{
    return "<Condition Name=\"LevelScoreCondition\" Guid=\"2\" CountStored=\"1\" Score=\"" + std::to_string(score) +
           "\"" + Icon("UI/Icons/Score.xml") + "/>";
}
std::string Death(const char* creature, int count, int guid)
{
    return std::string("<Condition Name=\"CharacterDeathCondition\" Guid=\"") + std::to_string(guid) +
           "\" CountStored=\"" + std::to_string(count) + "\" CharacterName=\"" + creature + "\"" +
           Icon("UI/Icons/Kill.xml") + "/>";
}
} // namespace

class DabbetHunterPreHuntStateTest : public HuntScreenTest
{
protected:
    // The base comes first because the writers and the game it sets up are used here. No screen is
    // made yet, so a test can still replace a layout or set a time limit before it calls Push().
    void AfterSetUp() override
    {
        HuntScreenTest::AfterSetUp();
        Write("UI/Icons/Score.xml", HuntHudNodeFile(Node("scnn", "scor")));
        Write("UI/Icons/Kill.xml", HuntHudNodeFile(Node("scnn", "kill")));
        std::string items;
        // Builds four slots named it00 to it03, each with three children (icon, text, titl) to
        // match the count of 3 given to Node().
        for (int i = 0; i < 4; ++i)
            items += Node("scnn", ("it0" + std::to_string(i)).c_str(),
                          Node("scnn", "icon") + Text("text") + Text("titl"), 3);
        const std::string grid = Node("scnn", "coll", Node("grid", "cite", items, 4), 1);
        const std::string description = Node("scnn", "colr", Node("scnn", "desc", Text("des0") + Text("des1"), 2), 1);
        Write("UI/PreHuntState/MiddleCenter.xml",
              HuntHudNodeFile(Node("sudn", "page", Node("sion", "pane", grid + description, 2), 1)));
        Write("UI/PreHuntState/BottomCenter.xml", HuntHudNodeFile(Node("sion", "slid")));
        WriteCreatures({"Wolf", "Bear", "Boar"});
        // The score stands third of the four conditions, so finding 900 in the first slot proves
        // an ordering and not just the order of the file.
        LoadSeries({Death("Wolf", 3, 3) + Death("Bear", 2, 4) + Score(900) + Death("Boar", 5, 5)});
        Contract()->Activate();
    }
    void TearDown() override
    {
        // Contract() reads the current group from the game's missions, so this has to run before
        // the base tears the fixture down.
        if (Contract())
            Contract()->Deactivate();
        HuntScreenTest::TearDown();
    }
    // The hook's object is a local and is gone on return, while the state lives on in the game's
    // state list. The null check is an EXPECT because a gtest ASSERT cannot be used in a function
    // that returns a value.
    DabbetHunterPreHuntState* Push()
    {
        // The hunt level's own hook makes it, set up.
        DabbetHunterStoryAnswers answers(nullptr);
        GameState* state = answers.CreatePreHuntState();
        EXPECT_NE(nullptr, state);
        m_Game->PushState(state, kPlaceAbove, m_World);
        return static_cast<DabbetHunterPreHuntState*>(state);
    }
    static std::string Count(const DabbetHunterPreHuntState* state, int slot)
    {
        return TextOf(KestFontHandleBase::AsTextNode(state->GetSlot(slot).count.Get()));
    }
    static bool Shown(const DabbetHunterPreHuntState* state, int slot)
    {
        return state->GetSlot(slot).item->IsVisible();
    }
    /// The copy of the condition's icon scene in the slot when it holds the named node.
    static KestSceneNode* IconOf(const DabbetHunterPreHuntState* state, int slot, const char* name)
    {
        KestSceneNode* holder = state->GetSlot(slot).icon.Get();
        // The id is built from the first four characters, so name needs at least four. The parent
        // of the found node is returned because the tests read the scale there; an empty slot or
        // another icon gives null.
        KestSceneNode* found = holder ? holder->FindChild(TypeId(name[0], name[1], name[2], name[3]), 1, TypeId()) : nullptr;
        return found ? found->GetParent() : nullptr;
    }
};

TEST_F(DabbetHunterPreHuntStateTest, WithoutATimeLimitFourObjectivesShowTheScoreFirst)
{
    DabbetHunterPreHuntState* state = Push();
    EXPECT_EQ("DabbetHunterPreHuntState", std::string(state->GetName()));
    // The layout hangs in the screen's own tree.
    ASSERT_NE(nullptr, state->GetPage());
    EXPECT_EQ(state->GetPage(), state->FindChild(TypeId('p', 'a', 'g', 'e'), 1, TypeId()));
    EXPECT_EQ("900", Count(state, 0));
    ASSERT_NE(nullptr, IconOf(state, 0, "scor"));
    EXPECT_FLOAT_EQ(1.0f, IconOf(state, 0, "scor")->GetScale()[0]);
    // The order among the creature objectives is left open, so the counts are sorted first.
    // Sorting them as strings works because each is a single digit.
    std::vector<std::string> counts = {Count(state, 1), Count(state, 2), Count(state, 3)};
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ((std::vector<std::string>{"2", "3", "5"}), counts);
    ASSERT_NE(nullptr, IconOf(state, 1, "kill"));
    EXPECT_FLOAT_EQ(0.75f, IconOf(state, 1, "kill")->GetScale()[0]);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Shown(state, i)) << i;
    EXPECT_EQ("Mission", TextOf(KestFontHandleBase::AsTextNode(state->GetDescriptionLines()[0].Get())).substr(0, 7));
}

TEST_F(DabbetHunterPreHuntStateTest, ATimeLimitOfTwoAndAHalfMinutesTakesTheFirstSlotAndDropsTheFourthObjective)
{
    // 150 seconds are 2 * 60 + 30, shown as "2:30". With the time in slot 0 and the score in slot
    // 1, only slots 2 and 3 remain for three creatures.
    GetLevel()->SetTimeLimit(150.0f);
    DabbetHunterPreHuntState* state = Push();
    EXPECT_EQ("2:30", Count(state, 0));
    EXPECT_TRUE(Shown(state, 0));
    EXPECT_EQ("900", Count(state, 1));
    EXPECT_NE(nullptr, IconOf(state, 1, "scor"));
    EXPECT_TRUE(Shown(state, 3));
    int kills = 0;
    for (int i = 2; i < 4; ++i)
        kills += IconOf(state, i, "kill") ? 1 : 0;
    EXPECT_EQ(2, kills) << "one of the three creature objectives has no room";
}

TEST_F(DabbetHunterPreHuntStateTest, ContinueIsRefusedWhileThePageOpensThenThePageClosesAndTheStateGoes)
{
    DabbetHunterPreHuntState* state = Push();
    EXPECT_TRUE(state->BlocksLowerStates());
    // No frame has run since the push, so the page is still opening and the press must leave the
    // phase as it is.
    state->HandleMessage(&kPreHuntCont, &ButtonReleaseMessageId());
    EXPECT_EQ(HuntPopUpState::kPhaseOpening, state->GetPhase());
    // Waits for the phase and the continue bar's panel together. FramesUntil() gives -1 after 200
    // frames, which fails the check against 0.
    ASSERT_GE(FramesUntil([&] { return state->GetPhase() == HuntPopUpState::kPhaseWaiting &&
                                       HasPanelArrivedIn(state->GetContinueBar()); }),
              0);
    state->HandleMessage(&kPreHuntCont, &ButtonReleaseMessageId());
    EXPECT_EQ(HuntPopUpState::kPhaseClose, state->GetPhase());
    // The accepted press only sets the close phase; it takes one update to move on to closing.
    StateFrames(1);
    // A second press while the page closes changes nothing.
    state->HandleMessage(&kPreHuntCont, &ButtonReleaseMessageId());
    EXPECT_EQ(HuntPopUpState::kPhaseClosing, state->GetPhase());
    // OnStack() only compares pointers, so the state is not dereferenced once it has left the
    // list.
    ASSERT_GE(FramesUntil([&] { return !OnStack(state); }), 0);
}

TEST_F(DabbetHunterPreHuntStateTest, ALayoutWithoutItsPageFinishesAtItsFirstStep)
{
    // Replaces the fixture's layout before Push() makes the state, leaving a file with no "page"
    // node.
    Write("UI/PreHuntState/MiddleCenter.xml", HuntHudNodeFile(Node("scnn", "none")));
    DabbetHunterPreHuntState* state = Push();
    EXPECT_EQ(nullptr, state->GetPage());
    EXPECT_FALSE(state->BlocksLowerStates());
    // The condition is tested before each frame, so the limit of 2 allows the state two updates to
    // leave.
    EXPECT_GE(FramesUntil([&] { return !OnStack(state); }, 2), 0);
}
