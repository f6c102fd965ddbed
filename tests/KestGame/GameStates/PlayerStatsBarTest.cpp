// The player stats bar: counting balances, the refill timer text, the energy cells, the
// layout node that places the bar, and the energy button.

#include "KestGame/GameStates/LevelEndStates.h"
#include "KestGame/GameStates/PlayerStatsBar.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "KestGame/Objects/DisplayNodes/ColourCycleBounceNode.h"
#include "KestGame/Objects/DisplayNodes/HealthBar.h"

#include <gtest/gtest.h>

#include <string>

// ---------------------------------------------------------------------------
// The bar's arithmetic
// ---------------------------------------------------------------------------

TEST(StatsBarArithmeticTest, AnIncreaseCountsUpAndADecreaseShowsOnTheSecondFrame)
{
    // Traces one counter through a rise from 100 to 1100 and back. The step that first sees a new
    // balance only sets the rate, here the whole difference of 1000 per second; the shown value
    // moves from the next step on.
    BalanceCounter cash;
    cash.Step(100, 1.0f / 60.0f);  // the first refresh shows the balance as it is
    EXPECT_EQ(100, cash.shown);
    cash.Step(1100, 1.0f / 60.0f);
    EXPECT_EQ(100, cash.shown);
    EXPECT_FLOAT_EQ(1000.0f, cash.rate);
    cash.Step(1100, 1.0f / 60.0f);
    // 1000 / 60 is 16.67 a step, so 100 becomes 116.67 and shows as 117.
    EXPECT_EQ(117, cash.shown);
    cash.Step(1100, 1.0f / 60.0f);
    // Rounding an unrounded running total of 133.33 to the nearest would give 133 here; the
    // counter must show 134.
    EXPECT_EQ(134, cash.shown);
    // Three steps towards 1100 have been made already. At 1/60 s each, about 60 steps make the one
    // second that any rise should take at this rate; the limit of 200 ends the loop if the counter
    // gets stuck.
    int frames = 3;
    while (cash.shown < 1100 && frames < 200)
    {
        cash.Step(1100, 1.0f / 60.0f);
        ++frames;
    }
    EXPECT_EQ(1100, cash.shown);
    EXPECT_NEAR(60, frames, 3);

    // A fall is not counted down: the first step still shows 1100, the second jumps to 100, and
    // the third, with nothing left to do, clears the rate.
    cash.Step(100, 1.0f / 60.0f);
    EXPECT_EQ(1100, cash.shown);
    cash.Step(100, 1.0f / 60.0f);
    EXPECT_EQ(100, cash.shown);
    cash.Step(100, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(0.0f, cash.rate);
}

TEST(StatsBarArithmeticTest, TheTimerRoundsDownAfterAddingAHundredthAndAHalf)
{
    struct Case
    {
        double seconds;
        const char* text;
    } cases[] = {{125.96, "02:06"}, {59.94, "00:59"}, {0.96, "00:01"}, {0.0, "00:00"}, {3599.0, "59:59"}};
    // The cases put the change to the next second between .94 and .96: 125.96 shows as 126 s,
    // 02:06, while 59.94 stays at 59. Zero must not be rounded up, and 3599 is the last whole
    // second before the minutes reach 60.
    for (const Case& c : cases)
    {
        char text[16];
        ASSERT_TRUE(FormatRefillTimer(c.seconds, text, sizeof(text)));
        EXPECT_STREQ(c.text, text) << c.seconds;
    }
    // "01:05" needs six bytes with its terminator; a buffer of four must be refused, not filled
    // with a cut time.
    char tiny[4];
    EXPECT_FALSE(FormatRefillTimer(65.0, tiny, sizeof(tiny)));
}

TEST(StatsBarArithmeticTest, BackgroundDepthOffsetsRoundHalvesAwayFromZero)
{
    // The offset is the depth less 100, rounded: 90 gives -10. The two halves tell the rounding
    // apart, since rounding to even would give 0 for both 0.5 and -0.5.
    EXPECT_EQ(-10, StatsBarDepthOffset(90.0f));
    EXPECT_EQ(0, StatsBarDepthOffset(100.0f));
    EXPECT_EQ(1, StatsBarDepthOffset(100.5f));
    EXPECT_EQ(-1, StatsBarDepthOffset(99.5f));
}

// ---------------------------------------------------------------------------
// The bar with a game
// ---------------------------------------------------------------------------

namespace
{

/// A heap node that its last strong reference deletes.
template <class T>
T* StatsBarHeapOwned(T* node)
{
    // Both flags are set before the caller takes its first strong reference, so the node's life
    // follows the reference count from the start.
    node->m_bManaged = true;
    node->m_bHeapOwned = true;
    return node;
}

std::string NodeFile(const std::string& elements)
{
    return "<KestXMLNodeFile Version=\"1\">" + elements + "</KestXMLNodeFile>";
}

// A game whose player holds 3 of at most 10 energy refills, with the layouts a bar reads at its
// setup. Bars from MakeBar are not pushed on the game's stack, so a test moves them only by its
// own Refresh and Update calls and knows exactly how much time has passed.
class PlayerStatsBarTest : public InventoryFixture
{
protected:
    void AfterSetUp() override
    {
        InventoryFixture::AfterSetUp();
        // A 480 x 320 view, so the x of a right-hand anchor can be told from the middle at 240.
        m_Game->GetCamera(1)->SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
        m_Font = new InventoryTestFont();
        // "numc" gives the number of child nodes, so it has to change with the elements. The grid
        // holds a single "item", the template from which the bar makes its cells.
        Write("UI/PlayerStatsBarState/TopLeft.xml",
              NodeFile("<scnn Name=\"page\" numc=\"1\"><scnn Name=\"ener\" numc=\"3\"><font Name=\"use \"/>"
                       "<font Name=\"time\"/><scnn Name=\"flas\" numc=\"1\"><scnn Name=\"grid\" numc=\"1\">"
                       "<scnn Name=\"item\"/></scnn></scnn></scnn></scnn>"));
        Write("UI/PlayerStatsBarState/TopRight.xml",
              NodeFile("<scnn Name=\"bar \" numc=\"2\"><scnn Name=\"coin\" numc=\"2\"><font Name=\"text\"/>"
                       "<rspr Name=\"icon\"/></scnn>"
                       "<scnn Name=\"gold\" numc=\"1\"><font Name=\"text\"/></scnn></scnn>"));
        PlayerInventory& inventory = User();
        // The refill item carries the limit of 10 and the 600 s for each refill. With 3 held the
        // bar is not full, so it shows a timer.
        ShopItem* refill = AddShopItem("eref", "EnergyRefill", 0.0f);
        refill->m_bAutoIncrementsAfterPurchase = true;
        refill->m_AutoIncrementTime = 600.0f;
        refill->m_PlayerHoldCount = 10;
        inventory.SetEnergyRefills(3, true);
    }
    void BeforeTearDown() override
    {
        m_Font.Reset();
        InventoryFixture::BeforeTearDown();
    }

    // Setup has to come first, since it finds the timer text; the font is bound next, before Play
    // does the first refresh. A layout without a timer text leaves nothing to bind.
    PlayerStatsBarState* MakeBar()
    {
        PlayerStatsBarState* bar = StatsBarHeapOwned(new PlayerStatsBarState());
        m_Keep.emplace_back(bar);
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and cannot stand in
        // a function that returns a pointer.
        EXPECT_EQ(1, bar->Setup());
        if (bar->GetTimerText())
            m_Font->Bind(bar->GetTimerText(), "test");
        bar->Play();
        return bar;
    }

    KestStrongRef<InventoryTestFont> m_Font;
    // Holds each bar made by MakeBar, as the tests themselves keep only plain pointers.
    std::vector<KestStrongRef<PlayerStatsBarState>> m_Keep;
};

} // namespace

TEST_F(PlayerStatsBarTest, TheEnergyCellsShowTheRefillsHeldOfTheirLimit)
{
    PlayerStatsBarState* bar = MakeBar();
    KestSceneNode* grid = bar->GetCellGrid();
    ASSERT_NE(nullptr, grid);
    // One template in the layout has become ten cells, the refill's hold limit and not the 3 held.
    ASSERT_EQ(10, grid->GetChildCount());
    int full = 0;
    for (int i = 0; i < 10; ++i)
    {
        const float opacity = grid->GetChild(i)->GetOpacity();
        EXPECT_TRUE(opacity == 1.0f || opacity == 0.25f) << opacity;
        full += opacity == 1.0f ? 1 : 0;
    }
    EXPECT_EQ(3, full);
    EXPECT_EQ(3, bar->GetShownEnergy());
    // A timer while not full.
    ASSERT_NE(nullptr, bar->GetTimerText());
    // Five commands, as many as "mm:ss" has characters; the time itself is not compared.
    EXPECT_EQ(5, bar->GetTimerText()->GetNumPrintCommands());

    User().SetEnergyRefills(10, true);
    // A refresh with true and no time passed brings both the cells and the timer up to date in one
    // call.
    bar->Refresh(true, 0.0f);
    EXPECT_EQ(10, grid->GetChildCount());
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(1.0f, grid->GetChild(i)->GetOpacity());
    EXPECT_EQ("      FULL", TextOf(*bar->GetTimerText()));
}

TEST_F(PlayerStatsBarTest, APausedBarStillShownKeepsItsEnergyAndTimerWithTheClock)
{
    // Paused (its page covered) but drawn: the cells and the timer follow the refills.
    PlayerStatsBarState* bar = MakeBar();
    bar->Pause();
    User().SetEnergyRefills(10, true);
    bar->Update();
    EXPECT_EQ(10, bar->GetShownEnergy());
    EXPECT_EQ("      FULL", TextOf(*bar->GetTimerText()));
    // Paused and not shown: left as it stands.
    KestSceneNode::SetVisible(bar->GetTimerText(), false);
    User().SetEnergyRefills(4, true);
    bar->Update();
    // Hiding the timer text is enough for the paused bar to stop following: 4 refills are held,
    // yet it still shows 10.
    EXPECT_EQ(10, bar->GetShownEnergy());
}

TEST_F(PlayerStatsBarTest, TheFirstRefreshShowsTheBalancesWithoutCounting)
{
    // Added before the bar is made, so that its first refresh, done by Play, already meets a
    // balance that is not zero.
    User().AddCoins(1100, 0);
    PlayerStatsBarState* bar = MakeBar();
    EXPECT_EQ(User().GetCoins(), bar->GetCash().shown);
    const int32_t before = bar->GetCash().shown;
    User().AddCoins(1000, 0);
    // This refresh only notices the 1000 new coins and sets the rate; the next adds 1000 / 60,
    // rounded to 17.
    bar->Refresh(false, 1.0f / 60.0f);
    EXPECT_EQ(before, bar->GetCash().shown);
    bar->Refresh(false, 1.0f / 60.0f);
    EXPECT_EQ(before + 17, bar->GetCash().shown);
    // Playing again after a pause shows the current values at once.
    bar->Pause();
    bar->Play();
    EXPECT_EQ(User().GetCoins(), bar->GetCash().shown);
}

TEST_F(PlayerStatsBarTest, TheLayoutNodeMakesOneBarAtItsFirstPlayAndOffsetsItsDepth)
{
    KestStrongRef<PlayerStatsBarNode> node(StatsBarHeapOwned(new PlayerStatsBarNode()));
    EXPECT_EQ(nullptr, node->GetStatsBarState());  // no bar from construction (copies, dumps)
    node->Play();
    PlayerStatsBarState* bar = node->GetStatsBarState();
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(bar, m_Game->FindPlayerStatsBarState());
    // Pausing and playing again must find the bar made the first time, or each return to the page
    // would add another to the stack.
    node->Pause();
    node->Play();
    EXPECT_EQ(bar, node->GetStatsBarState());
    // One bar on the stack (the game may have raised its own notices beside it).
    size_t bars = 0;
    for (GameState* state : m_Game->GetStates())
        bars += *state->GetType() == *PlayerStatsBarState::StaticType() ? 1 : 0;
    EXPECT_EQ(1u, bars);

    // A node read from a layout with "BackgroundZDepth" 90.
    Write("UI/Bar.xml", NodeFile("<psba Name=\"psba\" bgzd=\"90\"/>"));
    KestSceneNode holder;
    ASSERT_EQ(1, holder.LoadXml("UI/Bar.xml"));
    ASSERT_EQ(1, holder.GetChildCount());
    PlayerStatsBarNode* read = static_cast<PlayerStatsBarNode*>(holder.GetChild(0));
    ASSERT_EQ(*PlayerStatsBarNode::StaticType(), *read->GetType());
    EXPECT_FLOAT_EQ(90.0f, read->GetBackgroundZDepth());
    read->Play();
    ASSERT_NE(nullptr, read->GetStatsBarState());
    // The node hands its depth of 90 on as 90 - 100 = -10.
    EXPECT_EQ(-10, read->GetStatsBarState()->GetDepthOffset());
    // The game's stack is emptied while both layout nodes are still alive.
    m_Game->RemoveAllStates();
}

TEST_F(PlayerStatsBarTest, TheEnergyButtonOpensTheOfferUnlessALevelWinIsShown)
{
    // Pushed on the game's stack, unlike the bars of MakeBar, because the button's answer depends
    // on the other states there.
    PlayerStatsBarState* bar = new PlayerStatsBarState();
    bar->Setup();
    bar->Play();
    m_Game->PushState(bar, kPlaceBottom);
    m_Engine->m_TickAdvance = 1.0 / 32.0;
    m_Engine->Tick();
    m_Engine->Tick();
    const TypeId energy('e', 'n', 'e', 'r');
    LevelWinState* win = new LevelWinState();
    m_Game->PushState(win, kPlaceTop);
    bar->HandleMessage(&energy, &ButtonDownMessageId());
    EXPECT_EQ(nullptr, m_Game->FindOutOfEnergyState());
    // With the win screen gone the same message opens the offer, which shows that nothing else had
    // held it back.
    m_Game->RemoveState(win);
    bar->HandleMessage(&energy, &ButtonDownMessageId());
    EXPECT_NE(nullptr, m_Game->FindOutOfEnergyState());
    const size_t states = m_Game->GetStates().size();
    bar->HandleMessage(&energy, &ButtonDownMessageId());  // moved to the top, not pushed again
    EXPECT_EQ(states, m_Game->GetStates().size());
    m_Game->RemoveAllStates();
}

TEST_F(PlayerStatsBarTest, TwoLevelUpsFillTheBarTwiceThenToTheNewFraction)
{
    // The fixture writes no top-centre layout, so it is added here, before MakeBar reads it.
    Write("UI/PlayerStatsBarState/TopCenter.xml",
          NodeFile("<scnn Name=\"page\" numc=\"1\"><scnn Name=\"rank\" numc=\"2\"><hbar Name=\"prog\"/>"
                   "<font Name=\"name\"/></scnn></scnn>"));
    PlayerStatsBarState* bar = MakeBar();
    const int start = User().GetXPLevel();
    EXPECT_EQ(start, bar->GetShownLevel());
    const int need = m_Game->GetXpForLevel(start);
    // Two and a half times the first level's need. The ASSERT makes sure that this is exactly two
    // levels up, which the steps below rely on.
    User().AddXP(2 * need + need / 2, false);
    ASSERT_EQ(start + 2, User().GetXPLevel());
    EXPECT_TRUE(bar->HasChanged());
    // The bar fills by one whole bar a second: 0.5 s gives half, and the next 0.5 s completes it,
    // which raises the shown level by one and starts again from 0.
    bar->Refresh(false, 0.5f);
    EXPECT_EQ(start, bar->GetShownLevel());
    EXPECT_FLOAT_EQ(0.5f, bar->GetBarFill());
    KestSceneNode* rank = bar->GetAnchors().FindAnchor(2, 0)->FindChild(TypeId('p', 'a', 'g', 'e'), 0, TypeId());
    // Each step passes a missing node on as null, so a changed layout ends at the ASSERT instead
    // of in a crash.
    rank = rank ? rank->FindChild(TypeId('r', 'a', 'n', 'k'), 0, TypeId()) : nullptr;
    HealthBar* xpBar = rank ? NodeCast<HealthBar>(rank->FindChild(TypeId('p', 'r', 'o', 'g'), 0, TypeId())) : nullptr;
    ASSERT_NE(nullptr, xpBar);
    EXPECT_FLOAT_EQ(0.5f, xpBar->GetLevel());  // the bar on screen shows the fill
    bar->Refresh(false, 0.5f);
    EXPECT_EQ(start + 1, bar->GetShownLevel());
    EXPECT_FLOAT_EQ(0.0f, bar->GetBarFill());
    bar->Refresh(false, 0.5f);
    bar->Refresh(false, 0.5f);
    EXPECT_EQ(start + 2, bar->GetShownLevel());
    // On the last level the fill goes to 0.25 and would reach 0.75, but stops at the player's own
    // fraction. GetXPPercent counts to 100, hence the division. Only now does HasChanged turn
    // false.
    bar->Refresh(false, 0.25f);
    bar->Refresh(false, 0.5f);
    EXPECT_NEAR(User().GetXPPercent() / 100.0f, bar->GetBarFill(), 1e-5f);
    EXPECT_FALSE(bar->HasChanged());
}

TEST_F(PlayerStatsBarTest, TheCashIconGivesItsPositionAndPulses)
{
    PlayerStatsBarState* bar = MakeBar();
    KestSceneNode* anchor = bar->GetAnchors().FindAnchor(4, 0);
    ASSERT_NE(nullptr, anchor);
    // Started at -1 so that a component the call leaves unwritten does not pass for a zero.
    float position[3] = {-1.0f, -1.0f, -1.0f};
    ASSERT_TRUE(bar->GetCashIconPosition(position));
    // The icon sits at the top-right anchor (its parents add no offset).
    const float* expected = anchor->GetWorldPosition();
    EXPECT_GT(expected[0], 240.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(expected[i], position[i]) << i;

    KestSceneNode* coin = anchor->FindChild(TypeId('b', 'a', 'r', ' '), 0, TypeId());
    coin = coin ? coin->FindChild(TypeId('c', 'o', 'i', 'n'), 0, TypeId()) : nullptr;
    ColourCycleNode* icon = coin ? NodeCast<ColourCycleNode>(coin->FindChild(TypeId('i', 'c', 'o', 'n'), 0, TypeId()))
                                 : nullptr;
    ASSERT_NE(nullptr, icon);
    // The icon takes the scale 1.6 at once and then bounces back towards 1.
    bar->PulseCashIcon(1.6f, 1.0f);
    EXPECT_FLOAT_EQ(1.6f, icon->GetScale()[0]);
    EXPECT_TRUE(icon->GetEffect().bounceEnabled);
    EXPECT_FLOAT_EQ(1.0f, icon->GetEffect().bounceDestination);

    // Without the icon: no position, no pulse.
    Write("UI/PlayerStatsBarState/TopRight.xml", NodeFile("<scnn Name=\"bar \"/>"));
    // Only a bar set up after the layout was rewritten lacks the icon. The pulse on it has no
    // result to check; it just has to return.
    PlayerStatsBarState* bare = MakeBar();
    EXPECT_FALSE(bare->GetCashIconPosition(position));
    bare->PulseCashIcon(1.6f, 1.0f);
}
