// The pages that stand for a framework screen (pushed at entry, closed once the screen is
// gone, nothing pushed while it exists, the data update run again after it finished) and the
// challenging-mission warning with its layout (the unmet requirements, the buttons that fit
// them, the hand-over to the weapon shop, the accepted start once energy is taken).

#include "FrontEndTestSupport.h"

#include "KestGame/GameStates/CurrentWeaponsStates.h"

namespace
{
const TypeId kShop('s', 'h', 'o', 'p');
const TypeId kAcce('a', 'c', 'c', 'e');

// Names are compared as text, since comparing the char pointers would only test addresses. The
// whole state list is walked, so covered states count as well as the top one.
int CountStates(cGameBase* game, const char* name)
{
    int count = 0;
    for (GameState* state : game->GetStates())
        if (std::string(state->GetName()) == name)
            ++count;
    return count;
}

// The tests drive pages by request and frame count, then read the stack with PageIds from bottom
// to top: 29 is the root page, 1 the title menu, and what follows was opened over them.
class DabbetHunterFrontEndStatePagesTest : public HuntTablesTest
{
protected:
    void AfterSetUp() override
    {
        HuntTablesTest::AfterSetUp();
        // In every group numc equals the number of direct children, for example 4 for unna and 6
        // for each row, so adding or dropping a node means changing it too. The names shop, vhun
        // and weap occur in both button groups and are only unique together with their parent.
        WriteAnchor("UI//FrontEnd//Pages//ChallengingMissionWarning", "MiddleCenter",
                    "<butt Name=\"canc\"/><scnn Name=\"butt\" numc=\"2\"><scnn Name=\"unna\" numc=\"4\">"
                    "<butt Name=\"shop\"/><butt Name=\"weap\"/><butt Name=\"vhun\"/><butt Name=\"okay\"/></scnn>"
                    "<scnn Name=\"acce\" numc=\"4\"><butt Name=\"acce\"/><butt Name=\"shop\"/><butt Name=\"vhun\"/>"
                    "<butt Name=\"weap\"/></scnn></scnn><scnn Name=\"dreq\"/><scnn Name=\"drec\"/>"
                    "<grid Name=\"requ\" numc=\"2\">" +
                        Row("req0") + Row("req1") + "</grid>");
    }
    static std::string Row(const char* name)
    {
        return std::string("<scnn Name=\"") + name +
               "\" numc=\"6\"><scnn Name=\"freq\"/><scnn Name=\"frec\"/><scnn Name=\"icon\"/>"
               "<scnn Name=\"tcen\"/><scnn Name=\"ttop\"/><scnn Name=\"tbot\"/></scnn>";
    }
    /// A front end with the page opened on top of the title menu, one frame on.
    DabbetHunterFrontEndState* OpenPage(int page)
    {
        DabbetHunterFrontEndState* frontEnd = PushFrontEnd(kPageMainMenu);
        // This frame opens the title menu. The request after it is only recorded and moves the
        // stack in the next frame, which is why a second frame follows.
        Frames(1);
        frontEnd->FindPage(kPageMainMenu)->RequestPage(page);
        Frames(1);
        return frontEnd;
    }
    // Looks up the group first, then the child inside it, and gives null when either is absent.
    // Both names are read by their first four characters without a length check, so pass exactly
    // four.
    static KestSceneNode* Find(KestSceneNode* root, const char* parent, const char* name)
    {
        KestSceneNode* group = root->FindChild(TypeId(parent[0], parent[1], parent[2], parent[3]), 1, TypeId());
        return group ? group->FindChild(TypeId(name[0], name[1], name[2], name[3]), 0, TypeId()) : nullptr;
    }
    // Returns -1 for a missing node, so a broken layout shows up as a failed comparison instead of
    // a null access.
    static int StateOf(KestSceneNode* root, const char* parent, const char* name)
    {
        KestSceneNode* node = Find(root, parent, name);
        return node ? node->GetState() : -1;
    }
};

TEST_F(DabbetHunterFrontEndStatePagesTest, AShopPageWhoseScreenExistsPushesNothingAndStaysUntilItIsGone)
{
    // The screen goes in before the page opens and bears the name counted below. A count of 2
    // would mean the page had pushed its own.
    AskingState* screen = new AskingState("CurrentWeaponsWithUpgradeState", false);
    m_Game->PushState(screen, kPlaceTop);
    DabbetHunterFrontEndState* frontEnd = OpenPage(kPageShop);
    Frames(2);
    EXPECT_EQ((std::vector<int>{29, 1, 15}), PageIds(frontEnd));
    EXPECT_EQ(1, CountStates(m_Game.get(), "CurrentWeaponsWithUpgradeState"));

    m_Game->RemoveState(screen);
    Frames(2);
    EXPECT_EQ((std::vector<int>{29, 1}), PageIds(frontEnd));
}

TEST_F(DabbetHunterFrontEndStatePagesTest, TheShopPageTakesTheContextsPreSelectionAndClearsIt)
{
    DabbetHunterFrontEndState* frontEnd = PushFrontEnd(kPageMainMenu);
    Frames(1);
    // The selection must be in the context before the page is requested, because the page consumes
    // it on opening: slot 1 brings up the secondary list, and both values are back at 0
    // afterwards.
    frontEnd->GetContext().m_ShopSlot = 1;
    frontEnd->GetContext().m_ShopValue = 2;
    frontEnd->FindPage(kPageMainMenu)->RequestPage(kPageShop);
    Frames(2);
    CurrentWeaponsWithUpgradeState* screen =
        static_cast<CurrentWeaponsWithUpgradeState*>(m_Game->FindCurrentWeaponsWithUpgradeState());
    ASSERT_NE(nullptr, screen);
    EXPECT_TRUE(screen->IsSecondaryShown());
    EXPECT_EQ(0, frontEnd->GetContext().m_ShopSlot);
    EXPECT_EQ(0, frontEnd->GetContext().m_ShopValue);
}

TEST_F(DabbetHunterFrontEndStatePagesTest, TheDataUpdatePageRunsBothUpdatesAgainAfterItFinished)
{
    DabbetHunterFrontEndState* frontEnd = PushFrontEnd(kPageMainMenu);
    Frames(1);
    // The second run uses the same front end, so anything the page kept from its first run would
    // show here.
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        frontEnd->FindPage(kPageMainMenu)->RequestPage(kPageUpdateFiles);
        Frames(2);
        GameState* weapons = m_Game->FindUpdateWeaponsState();
        ASSERT_NE(nullptr, weapons);
        // The two updates run one after the other: the characters state may appear only once the
        // weapons state has been removed, while page 31 stays open throughout.
        EXPECT_EQ(nullptr, m_Game->FindUpdateCharactersState());
        m_Game->RemoveState(weapons);
        Frames(2);
        GameState* characters = m_Game->FindUpdateCharactersState();
        ASSERT_NE(nullptr, characters);
        EXPECT_EQ((std::vector<int>{29, 1, 31}), PageIds(frontEnd));
        m_Game->RemoveState(characters);
        Frames(3);
        EXPECT_EQ((std::vector<int>{29, 1}), PageIds(frontEnd));
    }
}

TEST_F(DabbetHunterFrontEndStatePagesTest, AnUnownedRequiredWeaponOffersTheShopOfItsCategory)
{
    Inventory(3);
    m_Game->GetMissionManager()->SetCurrentGroup(Series());
    Require(Series()->GetActiveAchievement(0), "Sniper Rifle", "");
    DabbetHunterFrontEndState* frontEnd = OpenPage(kPageChallengingMissionWarning);
    DabbetHunterFrontEndPageChallengingMissionWarning* warning =
        static_cast<DabbetHunterFrontEndPageChallengingMissionWarning*>(
            frontEnd->FindPage(kPageChallengingMissionWarning));
    EXPECT_EQ(DabbetHunterFrontEndPageChallengingMissionWarning::kKindWeaponNotOwned, warning->GetKind());
    EXPECT_EQ("Sniper Rifle", warning->GetShopWeaponName());
    // This anchor holds the MiddleCenter layout written in AfterSetUp.
    KestSceneNode* middle = warning->GetAnchors().FindAnchor(2, 1);
    ASSERT_NE(nullptr, middle);
    EXPECT_EQ(kSceneNodePlaying, middle->FindChild(TypeId('d', 'r', 'e', 'q'), 0, TypeId())->GetState());
    EXPECT_EQ(kSceneNodePaused, middle->FindChild(TypeId('d', 'r', 'e', 'c'), 0, TypeId())->GetState());
    EXPECT_EQ(kSceneNodePlaying, StateOf(middle, "requ", "req0"));
    // Only one weapon is required, so the second row has nothing to show and stays paused.
    EXPECT_EQ(kSceneNodePaused, StateOf(middle, "requ", "req1"));
    EXPECT_EQ(kSceneNodePlaying, StateOf(middle, "unna", "shop"));
    for (const char* paused : {"weap", "vhun", "okay"})
        EXPECT_EQ(kSceneNodePaused, StateOf(middle, "unna", paused)) << paused;
    // The acce group belongs to recommendations. Its own shop button must stay paused even though
    // the one under unna plays.
    for (const char* paused : {"acce", "shop", "vhun", "weap"})
        EXPECT_EQ(kSceneNodePaused, StateOf(middle, "acce", paused)) << paused;

    // 'shop' hands the category to the weapon shop page, which takes the warning's place.
    Frames(1);
    Press(warning, kShop);
    EXPECT_TRUE(frontEnd->GetContext().m_bPauseThemeSelectRequest);
    Frames(1);
    EXPECT_EQ((std::vector<int>{29, 1, 17}), PageIds(frontEnd));
    EXPECT_TRUE(frontEnd->GetContext().m_ShopWeaponName.empty());  // taken by the shop page
    Frames(1);
    EXPECT_NE(nullptr, m_Game->FindWeaponShopState());
}

TEST_F(DabbetHunterFrontEndStatePagesTest, AcceptingARecommendationStartsTheHuntOnlyWithEnergy)
{
    for (int32_t energy : {0, 2})
    {
        SCOPED_TRACE(energy);
        // Both passes share one game, so states and the start flag are reset; a flag left set by a
        // successful start would spoil a later pass without energy.
        m_Game->RemoveAllStates();
        m_Game->SetLevelStartUnderWay(false);
        PlayerInventory* inventory = Inventory(energy);
        m_Game->GetMissionManager()->SetCurrentGroup(Series());
        // The last argument, false, makes the weapon a recommendation, so accepting is offered
        // beside the shop.
        Require(Series()->GetActiveAchievement(0), "Sniper Rifle", "", false);
        DabbetHunterFrontEndState* frontEnd = OpenPage(kPageChallengingMissionWarning);
        FrontEndPageBase* warning = frontEnd->FindPage(kPageChallengingMissionWarning);
        KestSceneNode* middle =
            static_cast<DabbetHunterFrontEndPageChallengingMissionWarning*>(warning)->GetAnchors().FindAnchor(2, 1);
        EXPECT_EQ(kSceneNodePlaying, StateOf(middle, "acce", "acce"));
        EXPECT_EQ(kSceneNodePlaying, StateOf(middle, "acce", "shop"));
        // A page becomes active only in the frame after its entry, so the press waits for it.
        Frames(1);
        Press(warning, kAcce);
        // Energy is taken by the press itself, before any frame runs: 2 becomes 1, while 0 stays 0
        // and nothing starts.
        EXPECT_EQ(energy > 0 ? energy - 1 : 0, inventory->GetEnergyRefills());
        Frames(1);
        EXPECT_EQ(energy > 0, m_Game->IsLevelStartUnderWay());
        Frames(1);
        // After a start the front end is gone one frame later, so its pointer is only compared
        // here, not followed.
        EXPECT_EQ(energy > 0 ? nullptr : frontEnd, m_Game->FindFrontEndState());
    }
}
}  // namespace
