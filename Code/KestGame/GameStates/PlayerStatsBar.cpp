/*
 * Shows the player's level, XP, two balances and energy refills, and moves the shown values
 * towards those of the active inventory. PlayerStatsBarNode stands in a screen's scene, creates
 * the PlayerStatsBarState on its first Play with a game, and passes play, pause and depth on to
 * it. In the state, Update runs Refresh, which compares the m_Shown values with the inventory and
 * steps them by the frame time. Setup must load the layout before Bind and bind before
 * ResetCounters, since the counters write straight to the bound nodes.
 */
#include "KestGame/GameStates/PlayerStatsBar.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/IO/KestInput.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"  // Required for: FormatGroupedInteger
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/DisplayNodes/ColourCycleBounceNode.h"
#include "KestGame/Objects/DisplayNodes/HealthBar.h"

#include <cmath>
#include <cstdio>

namespace
{
using ScreenSupport::Child;
using ScreenSupport::EngineFrame;

const TypeId kEnergyButton('e', 'n', 'e', 'r');
const TypeId kFontType('f', 'o', 'n', 't');
/// The debug keys: a refill used, the clock advanced by 150 minutes. Off unless a debug
/// build turns them on: they change the player's data.
#ifdef KEST_STATS_BAR_DEBUG_KEYS
const bool kDebugKeys = true;
#else
const bool kDebugKeys = false;
#endif

KestFontHandle* TextChild(KestSceneNode* parent, const TypeId& name)
{
    KestSceneNode* node = Child(parent, name);
    // The type id is compared before the static_cast, which does no check of its own. The match is
    // exact, so a node with another id gives null.
    return node && *node->GetType() == kFontType ? static_cast<KestFontHandle*>(node) : nullptr;
}

PlayerInventory* ActiveInventory()
{
    cGameBase* game = GetGame();
    return game ? game->GetActiveInventory() : nullptr;
}

float FrameSeconds()
{
    EngineCore* engine = GetEngine();
    // Without an engine the frame lasts 0 seconds, so the counts and the bar stand still.
    return engine ? float(engine->TicksToSeconds(engine->GetFrameDeltaTicks())) : 0.0f;
}

void SetGrouped(KestFontHandle* text, int32_t value)
{
    if (!text)
        return;
    char buffer[32];
    // Falls back to plain digits when grouping fails. An int32_t needs at most 11 characters, as
    // in -2147483648, so the buffer has room.
    if (!FormatGroupedInteger(buffer, sizeof(buffer), value))
        std::snprintf(buffer, sizeof(buffer), "%d", value);
    KestFontHandleBase::SetText(text, "%s", buffer);
}
} // namespace

// ---------------------------------------------------------------------------
// BalanceCounter and the timer text
// ---------------------------------------------------------------------------

void BalanceCounter::Step(int32_t target, float seconds)
{
    // A negative value means nothing has been shown yet, so the counter starts at the target
    // without counting.
    if (shown < 0)
        shown = target;
    if (shown == target)
    {
        rate = 0.0f;
        return;
    }
    const int32_t difference = target - shown;
    // The first call after a change sets the rate to the whole difference per second and moves
    // nothing; later calls move. From 100 to 160 with frames of 0.25 s, the rate becomes 60 and
    // the shown values are 100, 115, 130, 145, 160. A change of direction sets a new rate.
    if (rate != 0.0f && (rate > 0.0f) == (difference > 0))
    {
        // Rounding up moves a slow count by at least 1 in a frame that has a duration: a rate of 1
        // over 0.016 s still gives 1.
        const int32_t step = int32_t(std::ceil(rate * seconds));
        // The minimum stops a rise at the target. For a fall the target is the smaller value, so
        // the counter goes straight to it.
        shown = std::min(target, shown + step);
    }
    else
    {
        rate = float(difference);
    }
}

bool FormatRefillTimer(double seconds, char* out, size_t outSize)
{
    if (!out || !outSize)
        return false;
    // The small addition lifts a time just under a full second: 59.96 becomes 60 and prints 01:00,
    // while 59.90 stays 59 and prints 00:59. Negative times print 00:00.
    const double whole = std::floor(seconds + 0.05);
    const int total = whole > 0.0 ? int(whole) : 0;
    const int written = std::snprintf(out, outSize, "%02d:%02d", total / 60, total % 60);
    // False when the text was cut short. Minutes are not wrapped into hours, so 6000 seconds need
    // six characters, 100:00.
    return written >= 0 && size_t(written) < outSize;
}

int32_t StatsBarDepthOffset(float backgroundZDepth)
{
    // A depth of 100 is the neutral value, the same as the property's default, and gives 0; 250
    // gives 150.
    return int32_t(std::lround(double(backgroundZDepth) - 100.0));
}

// ---------------------------------------------------------------------------
// PlayerStatsBarState
// ---------------------------------------------------------------------------

const TypeName& PlayerStatsBarState::StaticTypeName()
{
    static const TypeName s_Type("PlayerStatsBarState");
    return s_Type;
}

PlayerStatsBarState::PlayerStatsBarState()
    : GameState("PlayerStatsBarState"), m_Anchors(this, 0.3075f, 0.8f), m_ShownLevel(-1), m_ShownFraction(-1.0f),
      m_BarFill(0.0f), m_ShownEnergy(-1), m_bFinished(false), m_InputFrame(-1), m_DepthOffset(0)
{
}

int PlayerStatsBarState::Setup()
{
    cGameBase* game = GetGame();
    m_Anchors.Load("UI/PlayerStatsBarState/", 0, game ? game->GetCamera(1) : nullptr, 0);
    // SetDepthOffset may have been called before the layout existed. The collected total is
    // applied here to the anchors just read.
    if (m_DepthOffset != 0)
        m_Anchors.OffsetDepth(m_DepthOffset);
    Bind();
    m_Anchors.PlayAnchors();
    m_bFinished = false;
    ResetCounters();
    // Input counts from the next frame, so a press that led to this Setup cannot also reach the
    // bar. Set up in frame 500, it accepts buttons from 501.
    m_InputFrame = EngineFrame() + 1;
    m_bActive = true;
    return 1;
}

// Looks the nodes up once, so the refreshes work on handles instead of searching each frame. It
// has to run again after the layout is loaded anew, as the handles refer to the nodes found here.
void PlayerStatsBarState::Bind()
{
    static const TypeId s_Page('p', 'a', 'g', 'e'), s_Rank('r', 'a', 'n', 'k'), s_Energy('e', 'n', 'e', 'r'),
        s_Flash('f', 'l', 'a', 's'), s_Grid('g', 'r', 'i', 'd'), s_Item('i', 't', 'e', 'm'), s_Bar('b', 'a', 'r', ' '),
        s_Coin('c', 'o', 'i', 'n'), s_Gold('g', 'o', 'l', 'd'), s_Text('t', 'e', 'x', 't'), s_Icon('i', 'c', 'o', 'n');
    KestSceneNode* rank = Child(Child(m_Anchors.FindAnchor(2, 0), s_Page), s_Rank);
    m_Bar.Set(NodeCast<HealthBar>(Child(rank, TypeId('p', 'r', 'o', 'g'))));
    m_LevelText.Set(TextChild(rank, TypeId('n', 'a', 'm', 'e')));
    KestSceneNode* energy = Child(Child(m_Anchors.FindAnchor(0, 0), s_Page), s_Energy);
    m_UseText.Set(Child(energy, TypeId('u', 's', 'e', ' ')));
    m_Timer.Set(TextChild(energy, TypeId('t', 'i', 'm', 'e')));
    KestSceneNode* flash = Child(energy, s_Flash);
    m_Flash.Set(flash);
    KestSceneNode* grid = Child(flash, s_Grid);
    m_Grid.Set(grid);
    m_CellTemplate.Set(Child(grid, s_Item));
    KestSceneNode* bar = Child(m_Anchors.FindAnchor(4, 0), s_Bar);
    KestSceneNode* coin = Child(bar, s_Coin);
    KestSceneNode* gold = Child(bar, s_Gold);
    m_CashText.Set(TextChild(coin, s_Text));
    m_CashIcon.Set(Child(coin, s_Icon));
    m_GoldText.Set(TextChild(gold, s_Text));
    m_GoldIcon.Set(Child(gold, s_Icon));
}

void PlayerStatsBarState::SetDepthOffset(int32_t offset)
{
    // Offsets are relative and add up, so two calls with 50 move the bar by 100.
    m_DepthOffset += offset;
    m_Anchors.OffsetDepth(offset);
    // RefreshEnergy takes the template out of the grid, after which moving the anchors no longer
    // reaches it. While it still has a parent it moves with the anchors, and shifting it here as
    // well would count the offset twice.
    if (m_CellTemplate && !m_CellTemplate->GetParent())
        m_CellTemplate->OffsetDepth(offset);
}

bool PlayerStatsBarState::HasChanged()
{
    PlayerInventory* inventory = ActiveInventory();
    if (!inventory)
        return false;
    // The percentage is scaled to 0 to 1 before the comparison, so 50 matches a shown fraction of
    // 0.5. The tolerance absorbs float rounding. The balances are not part of this test.
    return inventory->GetXPLevel() != m_ShownLevel ||
           std::fabs(inventory->GetXPPercent() / 100.0f - m_ShownFraction) > 1.1920929e-7f ||
           inventory->GetEnergyRefills() != m_ShownEnergy;
}

void PlayerStatsBarState::ResetCounters()
{
    PlayerInventory* inventory = ActiveInventory();
    if (!inventory)
        return;
    m_Cash.shown = inventory->GetCoins();
    m_Gold.shown = inventory->GetPremiumCurrency();
    // Negative values send Refresh into the branch that takes over the current level and fraction
    // without animation. The large energy value differs from any real count, which makes
    // RefreshEnergy rebuild the cells.
    m_ShownFraction = -1.0f;
    m_ShownLevel = -1;
    m_ShownEnergy = 0x7FFFFFFF;
    Refresh(true, 0.0f);
    Refresh(true, 0.0f);
}

void PlayerStatsBarState::Play()
{
    // A bar that starts playing jumps to the current values, while Play on one already playing
    // leaves a running count alone.
    if (GetState() != kSceneNodePlaying)
        ResetCounters();
    GameState::Play();
}

void PlayerStatsBarState::ApplyBarFill(float fill)
{
    if (HealthBar* bar = m_Bar.Get())
        bar->SetLevel(fill);
}

bool PlayerStatsBarState::GetCashIconPosition(float out[3])
{
    KestSceneNode* icon = m_CashIcon.Get();
    if (!icon || !out)
        return false;
    const float* position = icon->GetWorldPosition();
    for (int i = 0; i < 3; ++i)
        out[i] = position[i];
    return true;
}

void PlayerStatsBarState::PulseCashIcon(float startScale, float endScale)
{
    if (ColourCycleNode* icon = NodeCast<ColourCycleNode>(m_CashIcon.Get()))
        icon->StartBounce(startScale, endScale);
}

void PlayerStatsBarState::Refresh(bool forced, float dt)
{
    // ResetCounters forces the refresh because it runs before the state is playing.
    if (!forced && GetState() != kSceneNodePlaying)
        return;
    PlayerInventory* inventory = ActiveInventory();
    if (!inventory)
        return;

    // Level and XP bar: a bar fills one bar a second through level-ups.
    const int level = inventory->GetXPLevel();
    const float fraction = inventory->GetXPPercent() / 100.0f;
    const bool hasBar = m_Bar.Get() != nullptr;
    int shownLevel = level;
    if (m_ShownLevel < 0 || m_ShownFraction < 0.0f)
    {
        m_ShownLevel = level;
        m_ShownFraction = fraction;
        m_BarFill = fraction;
        ApplyBarFill(m_BarFill);
    }
    else
    {
        // One level is gained for each full bar. From level 3 at 0.6 to level 5 at 0.2, the bar
        // fills for 0.4 s, then for 1 s from empty, then for 0.2 s, about 1.6 s in all.
        if (m_ShownLevel < level && hasBar)
        {
            m_BarFill += dt;
            if (m_BarFill >= 1.0f)
            {
                ++m_ShownLevel;
                m_BarFill = 0.0f;
            }
            ApplyBarFill(m_BarFill);
        }
        else if (m_ShownLevel >= level && fraction > m_BarFill && hasBar)
        {
            // The minimum keeps the fill from passing the real fraction on a long frame.
            m_BarFill = std::min(fraction, m_BarFill + dt);
            m_ShownFraction = m_BarFill;
            ApplyBarFill(m_BarFill);
        }
        shownLevel = m_ShownLevel;
    }
    // Prints the shown level, not the inventory's, so the number changes when the bar has filled.
    KestFontHandleBase::SetText(m_LevelText.Get(), "LEVEL %d", shownLevel);

    // Balances.
    m_Cash.Step(inventory->GetCoins(), dt);
    m_Gold.Step(inventory->GetPremiumCurrency(), dt);
    SetGrouped(m_CashText.Get(), m_Cash.shown);
    SetGrouped(m_GoldText.Get(), m_Gold.shown);

    // Runs before the energy and timer refresh, so a change made by a key shows in the same frame.
    HandleDebugKeys(inventory);
    RefreshEnergy(inventory);
    RefreshTimerText(inventory);
}

void PlayerStatsBarState::HandleDebugKeys(PlayerInventory* inventory)
{
    if (!kDebugKeys)
        return;
    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    KestKeyboard* keyboard = io ? io->GetKeyboard() : nullptr;
    if (!keyboard)
        return;
    if (keyboard->WasKeyPressed(73, 0))
        inventory->UseEnergyRefill();
    else if (keyboard->WasKeyPressed(74, 0))
    {
        if (cGameBase* game = GetGame())
            game->AdvanceClock(150);
    }
}

void PlayerStatsBarState::RefreshEnergy(PlayerInventory* inventory)
{
    const int32_t held = inventory->GetEnergyRefills();
    const int32_t limit = inventory->GetMaxEnergyRefills();
    // The cells are rebuilt when the held count changes and not in each frame, since that copies a
    // node per cell.
    if (held == m_ShownEnergy)
        return;
    KestSceneNode::SetVisible(m_UseText.Get(), false);
    KestSceneNode* grid = m_Grid.Get();
    KestSceneNode* cell = m_CellTemplate.Get();
    if (grid && cell)
    {
        grid->RemoveAllChildren();
        // The template must not stay among the cells, or the grid would hold one more than the
        // limit. SetDepthOffset relies on it having no parent from here on.
        if (cell->GetParent())
            cell->SetParent(nullptr);
        KestSceneNode::SetVisible(cell, false);
        for (int32_t i = 0; i < limit; ++i)
        {
            KestStrongRef<KestSceneNode> copy = cell->Copy();
            if (!copy)
                continue;
            // The template was hidden just above, so each copy is made visible explicitly.
            KestSceneNode::SetVisible(copy.Get(), true);
            copy->SetParent(grid);
            // With 3 held of 5, three cells are opaque and two are faded to 0.25. Refills held
            // above the limit add no cells.
            copy->SetOpacity(i < held ? 1.0f : 0.25f);
        }
    }
    m_ShownEnergy = held;
}

void PlayerStatsBarState::RefreshTimerText(PlayerInventory* inventory)
{
    KestFontHandle* timer = m_Timer.Get();
    if (!timer)
        return;
    const int32_t held = inventory->GetEnergyRefills();
    const int32_t limit = inventory->GetMaxEnergyRefills();
    if (held >= limit)
    {
        timer->ClearPrintCommands();
        timer->Print("      FULL");
        KestSceneNode::SetVisible(timer, true);
        return;
    }
    InventoryItem* item = inventory->FindItem(GetInventoryItemNames().energyRefill.id);
    // Without the item there is no time to show, and the timer keeps its last text.
    if (!item)
        return;
    char text[16];
    if (!FormatRefillTimer(TimebaseTicksToSeconds(item->GetAutoIncrementTimeRemaining()), text, sizeof(text)))
        return;
    // PrintAt adds one command per character, so the old ones have to go first or the times would
    // overlap.
    timer->ClearPrintCommands();
    // Digits at the width of "9", the colon at 1.4 times its own, so the time does not jitter.
    const float scale = timer->GetScale()[0];
    const float digit = float(timer->GetTextWidth("9")) * scale;
    const float colon = float(timer->GetTextWidth(":")) * scale * 1.4f;
    float x = 0.0f;
    // With a digit width of 10 and a colon width of 5.6, the characters of 12:34 start at 0, 10,
    // 20, 25.6 and 35.6.
    for (const char* c = text; *c; ++c)
    {
        timer->PrintAt(x, 0.0f, 0.0f, "%c", *c);
        x += (*c >= '0' && *c <= '9') ? digit : colon;
    }
    KestSceneNode::SetVisible(timer, true);
}

int PlayerStatsBarState::Update()
{
    // Returns early unless the bar is playing, so the block below does not repeat its energy and
    // timer work in one frame.
    Refresh(false, FrameSeconds());
    // A paused bar can still be on the screen: the theme select's stays drawn over the gun
    // shop that covers (and pauses) its page. Its count-ups wait for it to play again, but the
    // energy it shows and the time to the next refill are a clock and keep following it.
    KestFontHandle* timer = m_Timer.Get();
    if (GetState() != kSceneNodePlaying && timer && timer->IsWorldVisible())
    {
        if (PlayerInventory* inventory = ActiveInventory())
        {
            RefreshEnergy(inventory);
            RefreshTimerText(inventory);
        }
    }
    return m_bFinished ? 0 : 1;
}

int PlayerStatsBarState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    cGameBase* game = GetGame();
    if (game && game->FilterStateMessage(this, sender, message) == 1)
        return 1;
    if (game && sender && message && EngineFrame() >= m_InputFrame && game->CanShowPlayerStats() &&
        *message == ButtonDownMessageId() && GetState() == kSceneNodePlaying)
    {
        game->PlayButtonSound(*sender);
        if (*sender == kEnergyButton)
        {
            // An offer that already exists is moved to the top, so a second press does not create
            // another one.
            if (GameState* offer = game->FindOutOfEnergyState())
            {
                game->MoveState(offer, kPlaceTop, this);
            }
            else
            {
                OutOfEnergyState* created = new OutOfEnergyState();
                created->Setup();
                game->PushState(created, kPlaceTop);
            }
        }
    }
    // The base class sees the message even after the energy button was handled, and its result is
    // returned.
    return GameState::HandleMessage(sender, message);
}

// ---------------------------------------------------------------------------
// PlayerStatsBarNode
// ---------------------------------------------------------------------------

PlayerStatsBarNode::PlayerStatsBarNode() : m_bStateMade(false), m_BackgroundZDepth(100.0f), m_PendingOffset(0) {}

PlayerStatsBarNode::~PlayerStatsBarNode()
{
    // The state was also pushed to the game, so it is asked to close instead of being deleted;
    // then this node drops its own reference.
    if (PlayerStatsBarState* state = m_State.Get())
        state->RequestClose();
    m_State.Reset();
}

void PlayerStatsBarNode::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId s_Depth('b', 'g', 'z', 'd');
    KestSceneNode::VisitProperties(visitor);
    visitor->VisitFloat(&s_Depth, "BackgroundZDepth", "BackgroundZDepth", &m_BackgroundZDepth, 100.0f, 0.0f,
                        100000.0f, 1.0f);
    if (!visitor->IsReading())
        return;
    const int32_t offset = StatsBarDepthOffset(m_BackgroundZDepth);
    if (offset != 0)
    {
        // Before the first Play there is no state to move, so the offset waits in m_PendingOffset.
        if (m_State)
            m_State->SetDepthOffset(offset);
        else
            m_PendingOffset += offset;
    }
    if (m_State)
    {
        // The state is not driven by this node's scene, so the play state after reading is passed
        // on by hand.
        if (KestSceneNode::GetState() == kSceneNodePlaying)
            m_State->Play();
        else if (KestSceneNode::GetState() == kSceneNodePaused)
            m_State->Pause();
    }
}

void PlayerStatsBarNode::Play()
{
    KestSceneNode::Play();
    cGameBase* game = GetGame();
    // Without a game the flag stays clear and a later Play tries again. Once set, it keeps further
    // calls from making a second bar.
    if (!m_bStateMade && game)
    {
        m_bStateMade = true;
        PlayerStatsBarState* state = new PlayerStatsBarState();
        m_State.Set(state);
        // Has to come before Setup, which applies the collected offset to the layout it loads.
        if (m_PendingOffset != 0)
            state->SetDepthOffset(m_PendingOffset);
        m_PendingOffset = 0;
        state->Setup();
        game->PushState(state, kPlaceBottom);
    }
    if (m_State)
        m_State->Play();
}

void PlayerStatsBarNode::Pause()
{
    KestSceneNode::Pause();
    // A paused state that is still visible keeps its energy and timer current through its own
    // Update.
    if (m_State)
        m_State->Pause();
}
