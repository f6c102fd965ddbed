// The countdown at 1/32 s frames: nothing for a second, then 3, 2, 1 and GO! a second apart,
// the World's time control resumed at GO!, blocking until then, the level told once about a
// second later; no time passes while it is inactive.

#include "PopUpStatesTestSupport.h"
#include "KestGame/GameStates/CountdownState.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/SaveTestGame.h"
#include "Support/KestLevelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/// A level that counts the countdown's 'comp'.
class CountingLevel : public Level
{
public:
    static const TypeId* StaticType()
    {
        static const TypeId s_Type = LevelClassId("CountingLevel");
        return &s_Type;
    }
    const TypeId* GetType() const override { return StaticType(); }
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        // Both pointers are tested before they are read, and a message counts only when sender and
        // code match, so other traffic to the level leaves the counter alone.
        static const TypeName s_Countdown("Countdown");
        if (sender && message && *sender == s_Countdown.id && *message == TypeId('c', 'o', 'm', 'p'))
            ++s_Completions;
        return 0;
    }
    // Static because the level object is made from the catalogue by its class name and the tests
    // hold no pointer to it; the fixture sets it back to 0 for each test.
    static int s_Completions;
};
int CountingLevel::s_Completions = 0;

class CountdownStateTest : public PopUpStatesTest
{
protected:
    void AfterSetUp() override
    {
        PopUpStatesTest::AfterSetUp();
        // The set-up runs before each test but a class needs registering only once per process,
        // which the static initialiser ensures.
        static bool s_Registered = RegisterLevelClass<CountingLevel>("CountingLevel");
        (void)s_Registered;
        std::string catalogue = SaveTestCatalogueXml();
        // Each search starts again from the beginning, which ends only because the replacement
        // does not itself contain "TestLevel". The 9 is the length of that word.
        for (size_t at = catalogue.find("TestLevel"); at != std::string::npos; at = catalogue.find("TestLevel"))
            catalogue.replace(at, 9, "CountingLevel");
        Write("Levels/Levels.xml", catalogue);
        ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
        m_Game->GetLevelMgr().SetCurrentLevel(m_Game->GetLevelMgr().FindLevel("Jungle", LevelSetTypeId("Story"), "J1"));
        CountingLevel::s_Completions = 0;
    }
};
} // namespace

TEST_F(CountdownStateTest, CountsThreeTwoOneGoAndTellsTheLevelOnce)
{
    World* world = new World();
    m_Game->PushState(world, kPlaceBottom);
    // The World starts paused so that the resume at GO! can be seen; without this the checks on
    // the time control would prove nothing.
    world->GetTimeControl().Pause();
    CountdownState* countdown = new CountdownState();
    ASSERT_EQ(1, countdown->Setup());
    m_Game->PushState(countdown, kPlaceTop);

    // Each change of the shown count with the frame (1/32 s) it came in.
    std::vector<std::pair<std::string, int>> shown;
    std::string last;
    int goFrame = -1;
    // The limit of 200 frames leaves room for the whole run: "3" at frame 33, GO! three seconds
    // later at 129, and about 32 more until the countdown leaves.
    for (int frame = 1; frame <= 200 && m_Game->FindStateByName("Countdown"); ++frame)
    {
        EXPECT_EQ(countdown->GetRemaining() > 0.0f, countdown->BlocksLowerStates());
        Frames(1);
        // The countdown may have finished within this frame, so it is looked up by name before its
        // pointer is used again.
        if (!m_Game->FindStateByName("Countdown"))
            break;
        if (last != countdown->GetShownCount())
        {
            last = countdown->GetShownCount();
            shown.push_back(std::make_pair(last, frame));
            if (last == "GO!")
            {
                goFrame = frame;
                EXPECT_FALSE(world->GetTimeControl().IsPaused());
            }
        }
        if (goFrame < 0)
        {
            EXPECT_TRUE(world->GetTimeControl().IsPaused()) << frame;
        }
    }
    ASSERT_EQ(4u, shown.size());
    EXPECT_EQ("3", shown[0].first);
    EXPECT_EQ("2", shown[1].first);
    EXPECT_EQ("1", shown[2].first);
    EXPECT_EQ("GO!", shown[3].first);
    EXPECT_EQ(33, shown[0].second);  // the first whole second passed
    // 1/32 is exact in binary, so adding up frames gives no rounding error and one second is
    // exactly 32 of them.
    EXPECT_EQ(32, shown[1].second - shown[0].second);
    EXPECT_EQ(32, shown[3].second - shown[2].second);
    EXPECT_EQ(nullptr, m_Game->FindStateByName("Countdown"));
    EXPECT_EQ(1, CountingLevel::s_Completions);
}

TEST_F(CountdownStateTest, NoTimePassesWhileInactiveAndALayoutWithoutItsPanelIsNoFault)
{
    CountdownState countdown;
    countdown.Setup();  // no layout at all
    Frame(1.0 / 32.0);
    Frame(1.0 / 32.0);
    countdown.SetActive(false);
    // Forty updates would be 1.25 seconds, enough to bring up the "3", so an unchanged 4.0 shows
    // that none of them counted.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(1, countdown.Update());
    EXPECT_FLOAT_EQ(4.0f, countdown.GetRemaining());
    countdown.SetActive(true);
    // The same forty updates now leave 2.75 seconds, past the first change and short of the "2".
    for (int i = 0; i < 40; ++i)
        countdown.Update();
    EXPECT_STREQ("3", countdown.GetShownCount());
}
