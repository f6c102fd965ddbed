/*
 * Fills the contract pane from the current mission's conditions and rewards, then plays its rows
 * open one after another while their numbers count up. Bind looks up the layout nodes once; Fill
 * resets everything and sets up rows for a given mode. StartAnimation opens the first row in use,
 * and Update steps that row each frame until it reports done, then opens the next. ShowAllRows
 * jumps to the end result instead. Rows read the pane's mode back through their pointer to it, so
 * the mode has to be set before they are set up.
 */
#include "HuntGame/GameStates/Hunt/DabbetHunterContractPane.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/Manager/DabbetHunterGame.h"
#include "HuntGame/Manager/DabbetHunterMissions.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestDragPlane.h"
#include "KestEngine/Base/SceneGraph/KestGridNode.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementActivations.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/AchievementRewards.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/Level/Level.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
/// The draw orders of a node and of everything under it, to be given back after a depth sort.
void CollectDrawOrder(KestSceneNode* node, std::vector<std::pair<KestSceneNode*, int>>* orders)
{
    // Recursion ends here for a missing node, so a caller may pass a pop-up that the layout
    // doesn't have and get an empty list.
    if (!node)
        return;
    // A node that draws nothing has no order worth saving, but its children are still visited
    // below.
    if (node->IsRenderNode())
        orders->emplace_back(node, node->GetSortPriority());
    for (int i = 0; i < node->GetChildCount(); ++i)
        CollectDrawOrder(node->GetChild(i), orders);
}

using ScreenSupport::Child;

const TypeId kOpen('o', 'p', 'e', 'n');
const TypeId kClos('c', 'l', 'o', 's');
const TypeId kTitl('t', 'i', 't', 'l');
const TypeId kIcon('i', 'c', 'o', 'n');
const TypeId kPass('p', 'a', 's', 's');
const TypeId kFail('f', 'a', 'i', 'l');
const TypeId kProg('p', 'r', 'o', 'g');
const TypeId kOver('o', 'v', 'e', 'r');
const TypeId kText('t', 'e', 'x', 't');
const TypeId kSfx('s', 'f', 'x', ' ');
const TypeId kPup('p', 'u', 'p', ' ');
const TypeId kInfoLine[3] = {TypeId('i', 't', 'e', '0'), TypeId('i', 't', 'e', '1'), TypeId('i', 't', 'e', '2')};

const char* const kTickSound = "audio//effects//UI//Ticker.ogg";
const char* const kCashTickSound = "audio//effects//UI//CashTicker.ogg";
const char* const kFailedSound = "audio//effects//UI//Contract//ContractFailed.ogg";
const char* const kFailedIcon = "UI/Icons/ContractFailedContractIcon.xml";
const char* const kCashNoteSprite = "UI/InventoryInfo/CashNote.ini";

// Used twice: the pane waits this long after opening a row before stepping it, and the row waits
// as long again before it counts. A later row therefore starts counting roughly 0.2 seconds after
// it opens, the first one after about 0.35.
const float kRowStepDelay = 0.1f;
const float kFirstRowDelay = 0.25f;
const float kCashNoteInterval = 0.15f;
const float kCashNoteSpeed = 600.0f;
// Bit tested in a sound's GetStatus() so that the tick is not restarted on every frame while it
// still plays.
const uint32_t kSfxPlaying = 2;

// Accepts null so that callers can pass lookups straight in; a layout lacking one of the optional
// parts simply shows nothing there.
void Show(KestSceneNode* node, bool shown)
{
    if (node)
        KestSceneNode::SetVisible(node, shown);
}

// The type must match exactly, so a node of another type under the same id gives null and the
// static cast is reached only for a real sound handle.
KestSfxHandle* AsSfx(KestSceneNode* node)
{
    return node && *node->GetType() == *KestSfxHandle::StaticType() ? static_cast<KestSfxHandle*>(node) : nullptr;
}

void PlaySfx(KestSfxHandle* sound)
{
    if (sound)
        sound->Play(0.0f, true);
}

// Both results matter to Fill: a group with a null return means the series has no active
// achievement left, while a null group means there is no mission manager or no current group. The
// group is written on every path.
Achievement* CurrentContract(AchievementGroup** group)
{
    cGameBase* game = GetGame();
    MissionManager* missions = game ? game->GetMissionManager() : nullptr;
    *group = missions ? missions->GetCurrentGroup() : nullptr;
    return *group ? (*group)->GetActiveAchievement(0) : nullptr;
}

// Rounds down, so an accuracy of 0.799 gives 79 and does not pass for a goal of 80. Without a game
// or a player character the result is 0.
int32_t PlayerAccuracyPercent()
{
    cGameBase* game = GetGame();
    GameCharacter* player = game ? game->GetPlayerCharacter() : nullptr;
    return player ? int32_t(std::floor(player->GetAccuracy() * 100.0f)) : 0;
}

CoinAchievementReward* AsCoinReward(AchievementReward* reward)
{
    return reward && *reward->GetType() == *CoinAchievementReward::StaticType()
               ? static_cast<CoinAchievementReward*>(reward)
               : nullptr;
}

// Takes the first coin reward in the container's order; further ones are ignored here, though
// FillOutcomeRows gives each coin reward its own row where there is room.
CoinAchievementReward* FirstCoinReward(Achievement* contract)
{
    for (auto& entry : contract->GetRewards())
        if (CoinAchievementReward* coins = AsCoinReward(entry.second.Get()))
            return coins;
    return nullptr;
}
} // namespace

// ---------------------------------------------------------------------------
// Shared with the briefing
// ---------------------------------------------------------------------------

std::vector<Condition*> GetConditionsScoreFirst(Achievement* contract)
{
    // An empty list stands for a null contract, so callers can loop over the result without a
    // check of their own. Null entries are dropped, which lets FillConditionRow dereference each
    // condition.
    std::vector<Condition*> conditions;
    if (!contract)
        return conditions;
    for (auto& entry : contract->GetConditions())
        if (entry.second.Get())
            conditions.push_back(entry.second.Get());
    // The stable partition moves score conditions to the front and leaves the rest in contract
    // order: targets, score, creature becomes score, targets, creature. Row order in the pane
    // follows from this.
    std::stable_partition(conditions.begin(), conditions.end(), [](Condition* condition) {
        return *condition->GetType() == *LevelScoreCondition::StaticType();
    });
    return conditions;
}

// Puts a copy of the scene under the holder in place of whatever was there, leaving the source
// untouched for further use. Returns null when nothing was replaced.
KestSceneNode* ReplaceWithPlayingCopy(KestSceneNode* holder, KestSceneNode* scene)
{
    if (!holder || !scene)
        return nullptr;
    // The copy is made before the holder is emptied, so a failed copy leaves the old picture
    // standing.
    KestStrongRef<KestSceneNode> copy = scene->Copy();
    if (!copy)
        return nullptr;
    holder->RemoveAllChildren();
    copy->SetParent(holder);
    copy->Play();
    copy->UpdateDepthSort();
    // The local strong reference ends here, so the returned pointer relies on the holder keeping
    // its new child.
    return copy.Get();
}

// ---------------------------------------------------------------------------
// The hunt's score
// ---------------------------------------------------------------------------

int32_t GetHuntScore()
{
    // The level's own score, which every kill, hit and wreck adds to: the one the HUD's score
    // box and its score goal show and the mission's score condition hears.
    cGameBase* game = GetGame();
    Level* level = game ? game->GetLevelMgr().GetCurrentLevel() : nullptr;
    // Anything but a hunt story level, matched by exact type, scores 0, as does having no level at
    // all.
    if (!level || *level->GetType() != *DabbetHunterStory::StaticType())
        return 0;
    return level->GetScore();
}

// ---------------------------------------------------------------------------
// ContractObjectiveRow
// ---------------------------------------------------------------------------

ContractObjectiveRow::ContractObjectiveRow()
    : m_SoundsOn(0), m_bBullseyes(false), m_bAccumulative(false), m_bReveal(false), m_Reward(nullptr),
      m_Kind(kKindNone), m_CurrentCounter(0), m_Credited(0), m_Delay(0.0f), m_bPresent(false), m_Total(0),
      m_bDone(false), m_Pane(nullptr), m_Target(0), m_CashNoteTimer(0.0f), m_bGranted(false)
{
}

ContractObjectiveRow::~ContractObjectiveRow()
{
}

KestFontHandleBase* ContractObjectiveRow::GetTitleText() const
{
    return KestFontHandleBase::AsTextNode(m_Title.Get());
}

KestFontHandleBase* ContractObjectiveRow::GetValueText() const
{
    return KestFontHandleBase::AsTextNode(m_ValueText.Get());
}

// Looks up the row's nodes under its layout item. With a null item the row stays unbound:
// GetItem() gives null, and the pane's fill methods test for that before setting a row up.
void ContractObjectiveRow::Bind(DabbetHunterContractPane* pane, KestSceneNode* item)
{
    m_Pane = pane;
    if (!item)
        return;
    m_TickSound.Load(m_Reward ? kCashTickSound : kTickSound);
    m_FailedSound.Load(kFailedSound);
    m_Item = item;
    KestSceneNode* open = Child(item, kOpen);
    m_OpenView = open;
    m_OpenSound = AsSfx(Child(open, kSfx));
    m_Title = Child(open, kTitl);
    m_Icon = Child(open, kIcon);
    m_PassMark = Child(open, kPass);
    m_PassSound = AsSfx(Child(m_PassMark.Get(), kSfx));
    m_FailMark = Child(open, kFail);
    m_FailSound = AsSfx(Child(m_FailMark.Get(), kSfx));
    m_ProgressMark = Child(open, kProg);
    m_OverSprite = Child(open, kOver);
    m_ValueText = Child(open, kText);
    m_ExtraTexts[0] = Child(open, TypeId('h', 't', 'e', 'x'));
    m_ExtraTexts[1] = Child(open, TypeId('t', 't', 'e', 'x'));
    m_ExtraTexts[2] = Child(open, TypeId('t', 's', 'c', 'o'));
    m_ClosedView = Child(item, kClos);
    // Has to come last, since it hides and shows the nodes found above: the row starts closed,
    // with its open view and result marks hidden.
    Reset();
}

// Returns the row to the closed, unused state. The item's own visibility is not touched, so a row
// hidden by HideUnusedRows stays hidden until Setup shows it again.
void ContractObjectiveRow::Reset()
{
    for (Counter& counter : m_Counters)
        counter = Counter();
    m_Kind = kKindNone;
    m_CurrentCounter = 0;
    m_Credited = 0;
    m_Delay = 0.0f;
    m_bPresent = false;
    m_Total = 0;
    m_bDone = false;
    m_Target = 0;
    m_CashNoteTimer = 0.0f;
    m_bGranted = false;
    m_bBullseyes = false;
    m_bAccumulative = false;
    m_bReveal = false;
    m_Reward = nullptr;
    m_SoundsOn = 0;
    Show(m_OpenView.Get(), false);
    Show(m_PassMark.Get(), false);
    Show(m_FailMark.Get(), false);
    Show(m_ProgressMark.Get(), false);
    Show(m_ClosedView.Get(), true);
}

// Marks the row as present and gives it its numbers: the counter runs to counterTarget, the
// player's result, while rowTarget is the goal it is judged against. With 7 hits out of 10 the
// counter stops at 7 and the row's goal is 10. The bullseye and accumulative flags must be set
// beforehand, because the text written at the end depends on them.
void ContractObjectiveRow::Setup(int kind, const char* title, int32_t counterTarget, int32_t rowTarget, bool reveal)
{
    Show(m_Item.Get(), true);
    m_SoundsOn = 1;
    m_bPresent = true;
    m_Kind = kind;
    m_Target = rowTarget;
    m_bReveal = reveal;
    // A failed row has nothing to count, so its counter stays inactive and Finish passes over it.
    if (kind != kKindFailed)
    {
        Counter& counter = m_Counters[0];
        counter.bActive = true;
        counter.multiplier = 1;
        counter.value = 0;
        // The second argument has a floor of 20: a target of 5 passes 20, a target of 300 passes
        // 300.
        counter.counter.Start(counterTarget, float(std::max<int32_t>(20, counterTarget)));
    }
    Show(m_OverSprite.Get(), false);
    KestFontHandleBase::SetText(m_Title.Get(), "%s", title ? title : "");
    RefreshText();
}

void ContractObjectiveRow::SetIcon(KestSceneNode* scene)
{
    // Null when the scene or the icon holder is missing or the copy failed; the row then keeps the
    // icon it had. On the loading screen the new copy must also be moved to render layer 3, with
    // everything under it.
    KestSceneNode* copy = ReplaceWithPlayingCopy(m_Icon.Get(), scene);
    if (copy && m_Pane && m_Pane->GetMode() == DabbetHunterContractPane::kModeLoadingScreen)
        copy->SetRenderLayerRecursive(3);
}

// Rebuilds the value text from the current counter and the row's goal. It runs on each counting
// step as well as from Setup and Finish, so the wording for every kind and mode is decided here
// alone.
void ContractObjectiveRow::RefreshText()
{
    KestSceneNode* text = m_ValueText.Get();
    if (!KestFontHandleBase::AsTextNode(text))
        return;
    const int32_t v = m_Counters[m_CurrentCounter].value;
    const int32_t t = m_Target;
    if (m_Kind == kKindReward)
    {
        KestFontHandleBase::SetText(text, "+%d", v);
        return;
    }
    if (m_Kind == kKindFailed)
    {
        KestFontHandleBase::SetText(text, "%s", "");
        return;
    }
    char value[32];
    char target[32];
    // The bounty board shows the goal by itself, as the hunt is still ahead: 5 bullseyes read "5
    // Bullseyes". An accumulative condition carries progress between hunts, so it shows both
    // numbers, such as "2/5 Bullseyes".
    if (m_Pane && m_Pane->GetMode() == DabbetHunterContractPane::kModeBountyBoard)
    {
        if (m_bAccumulative)
            KestFontHandleBase::SetText(text, m_bBullseyes ? "%d/%d Bullseyes" : "%d/%d", v, t);
        else if (m_bBullseyes)
            KestFontHandleBase::SetText(text, "%d Bullseyes", t);
        else if (FormatGroupedInteger(target, sizeof(target), t))
            KestFontHandleBase::SetText(text, "%s", target);
        return;
    }
    // Outside the bounty board progress is shown against the goal. The plain form needs both
    // numbers formatted; if either does not fit its buffer, the previous text stays.
    if (m_bBullseyes)
        KestFontHandleBase::SetText(text, "%d/%d Bullseyes", v, t);
    else if (FormatGroupedInteger(value, sizeof(value), v) && FormatGroupedInteger(target, sizeof(target), t))
        KestFontHandleBase::SetText(text, "%s/%s", value, target);
}

// Swaps the closed view for the open one and plays the opening sound. The numbers are left alone:
// counting is up to Step, or Finish when the animation is skipped.
void ContractObjectiveRow::Open()
{
    KestSceneNode* open = m_OpenView.Get();
    if (open)
    {
        Show(open, true);
        PlaySfx(m_OpenSound.Get());
        Show(m_ValueText.Get(), true);
        for (auto& extra : m_ExtraTexts)
            Show(extra.Get(), false);
    }
    Show(m_ClosedView.Get(), false);
    // The failure sound belongs to the results after a hunt; a failed row opened in another mode
    // stays without it.
    if (open && m_Kind == kKindFailed && m_Pane && m_Pane->GetMode() == DabbetHunterContractPane::kModeAfterHunt)
        PlaySfx(&m_FailedSound);
}

// Pays out the row's reward. Step calls this on every counting frame and ShowAllRows may call it
// too, so the flag is what keeps a reward from being paid twice; it is set before the reward runs.
// Rows without a reward pass through.
void ContractObjectiveRow::Grant()
{
    if (m_Reward && !m_bGranted)
    {
        m_bGranted = true;
        m_Reward->Grant();
    }
}

// Shows the verdict by comparing the counted total with the goal, so it gives the right mark only
// once counting has ended or Finish has run. Reward and failed rows are set up with reveal off and
// get no mark.
void ContractObjectiveRow::Reveal()
{
    if (!m_bReveal)
        return;
    if (m_Total < m_Target)
    {
        // Falling short on an accumulative condition is no failure, since later hunts add to it: 6
        // of 10 shows the progress mark, where an ordinary condition would show the failure mark
        // with its sound.
        if (m_bAccumulative)
            Show(m_ProgressMark.Get(), true);
        else
        {
            Show(m_FailMark.Get(), true);
            PlaySfx(m_FailSound.Get());
        }
        return;
    }
    Show(m_PassMark.Get(), true);
    PlaySfx(m_PassSound.Get());
}

// Sends one banknote picture flying through the level's HUD, starting from the row's icon. It is
// decoration only: the money is paid by Grant, and a missing HUD or icon skips just the picture.
void ContractObjectiveRow::SendCashNote()
{
    cGameBase* game = GetGame();
    Level* level = game ? game->GetLevelMgr().GetCurrentLevel() : nullptr;
    HUD* hud = level ? level->GetHud() : nullptr;
    KestSceneNode* icon = m_Icon.Get();
    if (!hud || !icon)
        return;
    const float* position = icon->GetWorldPosition();
    static const TypeName s_CashNote("CashNote");
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    hud->AddFlyingItem(nullptr, kCashNoteSprite, white, s_CashNote.id, Vector2(position[0], position[1]),
                       Vector2(), kCashNoteSpeed, kCashNoteSpeed, 0.0f, 0.0f, 1.0f, 1.0f, 0, false, false);
}

// Advances the row by one frame and returns 1 once it is done, which tells the pane to move on to
// the next row. 0 means the row is still waiting or counting.
int ContractObjectiveRow::Step(float seconds)
{
    // A row finished early through Finish still owes its payment and its mark, so both are handled
    // here before it reports done.
    if (m_bDone)
    {
        Grant();
        Reveal();
        return 1;
    }
    // The wait builds up across frames and is not cleared once passed, so each later step goes
    // straight to counting until another counter takes over.
    m_Delay += seconds;
    if (m_Delay < kRowStepDelay)
        return 0;
    Counter& counter = m_Counters[m_CurrentCounter];
    const bool finished = counter.counter.Step(seconds);
    const int32_t before = counter.value;
    counter.value = counter.counter.current * counter.multiplier;
    RefreshText();
    Grant();
    if (m_Kind == kKindReward && m_Icon.Get())
    {
        // The timer starts at zero, so the first note leaves on the first counting step. Adding
        // the interval instead of setting it keeps the rhythm even: a 0.02 second step takes it to
        // -0.02, then to 0.13. At most one note leaves per step, even after a long frame.
        m_CashNoteTimer -= seconds;
        if (m_CashNoteTimer <= 0.0f)
        {
            m_CashNoteTimer += kCashNoteInterval;
            SendCashNote();
        }
    }
    // Only the change since the last step is added, so the total can span several counters: a
    // value going from 0 to 12 to 25 adds 12, then 13.
    m_Total += counter.value - before;
    // Standing on the target counts as finished even if the counter did not say so, so a row with
    // nothing to count does not hold up the ones after it.
    if (!finished && counter.counter.current != counter.counter.target)
    {
        if (m_SoundsOn && !(m_TickSound.GetStatus() & kSfxPlaying))
            m_TickSound.Play(0.0f, true);
        return 0;
    }
    m_TickSound.Stop(0.0f);
    Reveal();
    // Looks for another active counter and restarts the wait for it; the row is done once none
    // follows.
    for (int next = m_CurrentCounter + 1; next < kCounterCount; ++next)
    {
        if (m_Counters[next].bActive)
        {
            m_CurrentCounter = next;
            m_Delay = 0.0f;
            return 0;
        }
    }
    m_bDone = true;
    return 1;
}

// Jumps the counters to their end values without waiting. Payment and mark are left out on
// purpose: ShowAllRows decides on them by its arguments, and a later Step would handle both.
void ContractObjectiveRow::Finish()
{
    // The total is rebuilt from zero, because a row interrupted halfway has already added part of
    // it: stopped at 12 of 25, it must end at 25 and not at 37.
    m_Total = 0;
    for (Counter& counter : m_Counters)
    {
        if (!counter.bActive)
            continue;
        counter.counter.current = counter.counter.target;
        counter.value = counter.counter.current * counter.multiplier;
        m_Total += counter.value;
    }
    RefreshText();
    m_bDone = true;
}

// ---------------------------------------------------------------------------
// DabbetHunterContractPane
// ---------------------------------------------------------------------------

DabbetHunterContractPane::DabbetHunterContractPane()
    : m_Mode(0), m_CoinReward(0), m_CurrentRow(0), m_Credited(0), m_RowDelay(0.0f), m_RunningTotal(0),
      m_bAnimating(false), m_bDone(false)
{
    m_TotalCounter.Reset(0.175f);
}

DabbetHunterContractPane::~DabbetHunterContractPane()
{
}

KestSceneNode* DabbetHunterContractPane::GetInfoGrid() const
{
    return m_InfoGrid.Get();
}

// Finds the pane's parts under the layout root and binds the rows. It must run before Fill, which
// works on the nodes kept here.
void DabbetHunterContractPane::Bind(KestSceneNode* root)
{
    if (!root)
    {
        LogError("DabbetHunterContractPane: no layout to bind");
        return;
    }
    m_Title = Child(root, kTitl);
    m_Subtitle = Child(root, TypeId('s', 't', 'i', 't'));
    m_Tab = Child(root, TypeId('i', 't', 'a', 'b'));
    m_TotalText = Child(root, TypeId('s', 'c', 'o', 'r'));
    KestSceneNode* info = Child(root, TypeId('i', 'n', 'f', 'o'));
    m_InfoPanel = info;
    for (int i = 0; i < 3; ++i)
        m_InfoLines[i] = Child(info, kInfoLine[i]);
    Show(info, false);
    KestSceneNode* grid = Child(root, TypeId('c', 'i', 't', 'e'), *KestGridNode::StaticType());
    m_ObjectiveGrid = grid;
    for (int i = 0; i < kRowCount; ++i)
    {
        // Row items are named by index, so row 3 looks for "it03". The first missing item ends the
        // search, and the rows after it stay unbound.
        KestSceneNode* item = Child(grid, TypeId('i', 't', '0', char('0' + i)));
        if (!item)
            break;
        m_Rows[i].Bind(this, item);
    }
    KestSceneNode* infoGrid = Child(root, TypeId('a', 'i', 'g', 'r'), *KestGridNode::StaticType());
    m_InfoGrid = infoGrid;
    m_InfoItemTemplate = Child(infoGrid, TypeId('i', 't', 'e', 'm'), *KestButton::StaticType());
    KestSceneNode* reward = Child(root, TypeId('r', 'e', 'w', 'a'), *KestButton::StaticType());
    m_RewardButton = reward;
    m_RewardIcon = Child(reward, kIcon);
    m_RewardText = Child(reward, kText);
    m_RewardPopup = Child(reward, kPup);
    // The pop-up is held back from the start; FillRewardButton pauses it again whenever it plays
    // the button.
    if (m_RewardPopup.Get())
        m_RewardPopup->Pause();
    KestSceneNode* skip = Child(root, TypeId('s', 'k', 'i', 'p'), *KestButton::StaticType());
    m_SkipButton = skip;
    // The skip button leaves the layout: the owning screen places and shows it.
    if (skip)
        skip->SetParent(nullptr);
}

void DabbetHunterContractPane::Reset()
{
    m_CurrentRow = 0;
    m_Credited = 0;
    m_RowDelay = 0.0f;
    m_RunningTotal = 0;
    m_bAnimating = false;
    m_bDone = false;
    for (ContractObjectiveRow& row : m_Rows)
        row.Reset();
    Show(m_InfoPanel.Get(), false);
}

// Rebuilds the pane for the current contract in the given mode, starting from a full reset so that
// nothing from an earlier contract remains. It only prepares: rows stay closed until
// StartAnimation or ShowAllRows opens them.
void DabbetHunterContractPane::Fill(int mode)
{
    Reset();
    // Set before any row is filled, since the rows ask the pane for its mode when they write their
    // text and place their icon.
    m_Mode = mode;
    m_CurrentRow = 0;
    m_Credited = 0;
    // Reset left this at zero; the longer first wait has to be put back after it.
    m_RowDelay = kFirstRowDelay;
    m_TotalCounter.Reset(0.05f);
    m_RunningTotal = 0;
    m_CoinReward = 0;
    m_bAnimating = false;
    m_bDone = false;

    KestFontHandleBase::SetText(m_Title.Get(), "%s", "CONTRACT");
    Show(m_TotalText.Get(), false);
    const char* subtitle = "";
    AchievementGroup* group = nullptr;
    Achievement* contract = CurrentContract(&group);
    // A group without an active contract has nothing to skip to, so the button is paused. With no
    // group at all it is left as it was.
    if (group && !contract && m_SkipButton.Get())
        m_SkipButton->Pause();
    if (!contract)
    {
        // Nothing left to hunt for (a series complete): the pane names no contract and pays
        // nothing, whatever contract it showed before.
        KestFontHandleBase::SetText(m_Title.Get(), "%s", "");
        HideRewardButton();
        if (KestSceneNode* grid = m_InfoGrid.Get())
        {
            // As a contract's facts are cleared: the grid's template stays put away.
            grid->RemoveAllChildren();
            grid->Play();
            if (m_InfoItemTemplate.Get())
                m_InfoItemTemplate->Pause();
        }
    }
    // Without an objective grid there are no rows to fill, so the mission's name goes into the
    // info panel instead and the skip button is paused.
    if (contract && !m_ObjectiveGrid.Get())
    {
        SetInfoText(contract->GetMissionName(), 1);
        if (m_SkipButton.Get())
            m_SkipButton->Pause();
        contract = nullptr;
    }
    else if (contract)
    {
        int row = 0;
        for (Condition* condition : GetConditionsScoreFirst(contract))
        {
            if (row >= kRowCount)
                break;
            // Each call returns the next free row, since one condition may take two. The subtitle
            // is overwritten by each condition that has one, so the last wins: a score followed by
            // ordinary targets ends as "SHOOT".
            row = FillConditionRow(row, condition, &subtitle);
        }
        if (mode == kModeAfterHunt)
            FillOutcomeRows(row, contract);
        FillRewardButton(contract);
        FillInfoItems(contract);
        if (mode == kModeBountyBoard)
            HideUnusedRows();
        if (m_SkipButton.Get())
            m_SkipButton->Play();
    }
    KestFontHandleBase::SetText(m_Subtitle.Get(), "%s", subtitle);
}

// Turns one condition into one or two rows and returns the index after them. A row is used up even
// when the condition is of an unknown type or the item is missing; such a gap is not marked
// present, and the animation steps over it.
int DabbetHunterContractPane::FillConditionRow(int row, Condition* condition, const char** subtitle)
{
    static const TypeName s_DefaultTarget("Target");
    ContractObjectiveRow& first = m_Rows[row];
    const TypeId& type = *condition->GetType();
    if (!first.GetItem())
        return row + 1;
    if (type == *LevelCompleteCondition::StaticType())
    {
        LevelCompleteCondition* complete = static_cast<LevelCompleteCondition*>(condition);
        first.m_bAccumulative = condition->IsAccumulative();
        first.Setup(ContractObjectiveRow::kKindAccuracy, "ACCURACY", PlayerAccuracyPercent(),
                    complete->GetPlayerOneAccuracy(), true);
        first.SetIcon(condition->GetIcon());
        return row + 1;
    }
    if (type == *LevelScoreCondition::StaticType())
    {
        LevelScoreCondition* score = static_cast<LevelScoreCondition*>(condition);
        first.m_bAccumulative = condition->IsAccumulative();
        first.Setup(ContractObjectiveRow::kKindPoints, "POINTS", GetHuntScore(), score->GetScore(), true);
        first.SetIcon(condition->GetIcon());
        *subtitle = "Score";
        // A score goal may carry an accuracy goal, which gets a row of its own. Below 1 percent
        // there is none, and without a second row to hold it the condition keeps just the points.
        if (score->GetPlayerOneAccuracy() < 1 || row + 1 >= kRowCount || !m_Rows[row + 1].GetItem())
            return row + 1;
        ContractObjectiveRow& second = m_Rows[row + 1];
        // A complete condition supplies the accuracy it counted itself; one still open shows the
        // player's accuracy as it stands now.
        const int32_t accuracy = condition->IsComplete() ? score->GetCountedAccuracy() : PlayerAccuracyPercent();
        second.m_bAccumulative = condition->IsAccumulative();
        second.Setup(ContractObjectiveRow::kKindAccuracy, "ACCURACY", accuracy, score->GetPlayerOneAccuracy(), true);
        second.SetIcon(score->GetAccuracyIcon());
        return row + 2;
    }
    // Conditions keep what is left to do, so progress is worked out backwards: a target count of
    // 10 with 4 remaining gives 6 done.
    const int32_t done = condition->GetTargetCount() - condition->GetRemainingCount();
    if (type == *ShootingGalleryTargetHitCondition::StaticType())
    {
        ShootingGalleryTargetHitCondition* hits = static_cast<ShootingGalleryTargetHitCondition*>(condition);
        // With no directory name, or with the plain target type, the row gets a general title; any
        // other target is titled by its own description.
        const bool isDefault = hits->GetDirName()[0] == '\0' || hits->GetTargetType().id == s_DefaultTarget.id;
        const char* title = isDefault ? (hits->IsBullseyeRequired() ? "BULLSEYES" : "TARGETS") : hits->GetDescription();
        first.m_bBullseyes = hits->IsBullseyeRequired();
        first.m_bAccumulative = condition->IsAccumulative();
        first.Setup(isDefault ? ContractObjectiveRow::kKindDefaultTarget : ContractObjectiveRow::kKindNamedTarget, title,
                    done, condition->GetTargetCount(), true);
        first.SetIcon(condition->GetIcon());
        *subtitle = condition->IsAccumulative() ? "Accumulate" : "SHOOT";
        return row + 1;
    }
    if (type == *CharacterDeathCondition::StaticType())
    {
        // The description is the creature's display name, null without its definition.
        const char* name = condition->GetDescription();
        if (name)
        {
            first.m_bAccumulative = condition->IsAccumulative();
            first.Setup(ContractObjectiveRow::kKindCreature, name, done, condition->GetTargetCount(), true);
            first.SetIcon(condition->GetIcon());
            *subtitle = condition->IsAccumulative() ? "Accumulate" : "SHOOT";
        }
        return row + 1;
    }
    return row + 1;
}

// Adds the result below the condition rows: one row per coin reward for a completed contract,
// otherwise a single failed row. Fill calls this only in the after-hunt mode.
void DabbetHunterContractPane::FillOutcomeRows(int row, Achievement* contract)
{
    if (contract->IsComplete())
    {
        for (auto& entry : contract->GetRewards())
        {
            if (row >= kRowCount)
                return;
            // The row is taken before the reward's type is known, so a reward that isn't coins
            // leaves an unused row behind, which the animation skips.
            ContractObjectiveRow& target = m_Rows[row++];
            CoinAchievementReward* coins = AsCoinReward(entry.second.Get());
            if (!coins || !target.GetItem())
                continue;
            target.Setup(ContractObjectiveRow::kKindReward, "REWARD", coins->GetCount(), coins->GetCount(), false);
            target.SetIcon(coins->GetIcon());
            // Tying the reward to the row is what makes Grant pay it, once the row counts or is
            // shown at once.
            target.m_Reward = coins;
        }
        return;
    }
    // A contract made up wholly of accumulative conditions goes on into later hunts, so falling
    // short is no failure and gets no failed row.
    if (contract->AreAllConditionsAccumulative() || row >= kRowCount || !m_Rows[row].GetItem())
        return;
    ContractObjectiveRow& failed = m_Rows[row];
    failed.Setup(ContractObjectiveRow::kKindFailed, "FAILED", 0, 0, false);
    if (KestSceneNode* icon = failed.GetIconNode())
    {
        icon->RemoveAllChildren();
        XmlNodeReader reader;
        if (!reader.ReadFile(kFailedIcon, icon, nullptr))
            KestLog(2, "Contract pane: %s could not be read", kFailedIcon);
    }
}

// Shows the first coin reward on the button. All four parts of the button are needed; if one is
// missing, nothing is changed and the amount stays at the 0 that Fill set.
void DabbetHunterContractPane::FillRewardButton(Achievement* contract)
{
    KestSceneNode* button = m_RewardButton.Get();
    if (!button || !m_RewardIcon.Get() || !m_RewardText.Get() || !m_RewardPopup.Get())
        return;
    m_RewardPopup->Pause();
    CoinAchievementReward* coins = FirstCoinReward(contract);
    KestSceneNode* icon = coins ? coins->GetIcon() : nullptr;
    if (!icon)
    {
        HideRewardButton();
        // The amount is kept even when the reward has no icon and its button is hidden.
        if (coins)
            m_CoinReward = coins->GetCount();
        return;
    }
    m_CoinReward = coins->GetCount();
    {
        KestSceneNode::SetVisible(button, true);
        button->Play();
        // Playing the button plays its children: the pop-up waits for a press.
        m_RewardPopup->Pause();
        ReplaceWithPlayingCopy(m_RewardIcon.Get(), icon);
        KestFontHandleBase::SetText(m_RewardText.Get(), "+%d", m_CoinReward);
    }
}

void DabbetHunterContractPane::HideRewardButton()
{
    KestSceneNode* button = m_RewardButton.Get();
    if (!button)
        return;
    if (m_RewardPopup.Get())
        m_RewardPopup->Pause();
    KestFontHandleBase::SetText(m_RewardText.Get(), "%s", "");
    KestSceneNode::SetVisible(button, false);
}

// Lists the contract's special facts, such as lighting, play mode, predators and a required
// weapon, as buttons in the info grid. Every icon comes from the level information record, so
// without such a record no fact is added, the weapon included.
void DabbetHunterContractPane::FillInfoItems(Achievement* contract)
{
    KestSceneNode* grid = m_InfoGrid.Get();
    if (!grid || !m_InfoItemTemplate.Get())
        return;
    grid->RemoveAllChildren();
    grid->Play();
    m_InfoItemTemplate->Pause();

    const char* weaponCategory = nullptr;
    TypeId weaponId;
    for (auto& entry : contract->GetActivations())
    {
        AchievementActivation* activation = entry.second.Get();
        if (!activation || *activation->GetType() != *DabbetHunterWeaponAchievementActivation::StaticType())
            continue;
        DabbetHunterWeaponAchievementActivation* weapon = static_cast<DabbetHunterWeaponAchievementActivation*>(activation);
        // The first weapon activation limited to the primary weapon decides, and the search stops
        // there. A category not in the table leaves the id empty, and no weapon item is added
        // later.
        if (!weapon->IsPrimaryOnly())
            continue;
        static const struct
        {
            const char* category;
            TypeId id;
        } kWeaponItems[] = {{"Machine Gun", TypeId('m', 'g', 'u', 'n')}, {"Projectile", TypeId('p', 'r', 'o', 'j')},
                            {"Sniper Rifle", TypeId('s', 'n', 'i', 'p')}, {"Shotgun", TypeId('s', 'h', 'o', 't')},
                            {"Explosive", TypeId('e', 'x', 'p', 'l')}};
        weaponCategory = weapon->GetWeaponCategory();
        for (const auto& item : kWeaponItems)
            if (weaponCategory && std::strcmp(weaponCategory, item.category) == 0)
                weaponId = item.id;
        break;
    }

    std::vector<DabbetHunterLevelAchievementInformation*> records =
        contract->GetInformationOfType<DabbetHunterLevelAchievementInformation>();
    if (records.empty())
        return;
    DabbetHunterLevelAchievementInformation* record = records.front();
    KestSceneNode* source = record->GetIconNode();

    static const struct
    {
        TypeId id;
        const char* text;
    } kLighting[] = {{TypeId('d', 'a', 'y', ' '), "This is a day time hunt."},
                     {TypeId('e', 'v', 'e', 'n'), "This is an evening hunt."},
                     {TypeId('n', 'i', 'g', 'h'), "This is a night time hunt."},
                     {TypeId('s', 'p', 'o', 't'), "This is a night time hunt with spotter support."}};
    const int32_t lighting = record->GetLightingMode();
    // The modes count from 1 and the table from 0, so mode 2 picks the evening entry. A value
    // outside 1 to 4 adds nothing.
    if (lighting >= 1 && lighting <= 4)
        AddInfoItem(source, kLighting[lighting - 1].id, kLighting[lighting - 1].text);

    const int32_t playMode = record->GetPlayMode();
    if (playMode == 1)
        AddInfoItem(source, TypeId('s', 'g', 'd', 'e'), "Shoot targets at the shooting range.");
    else if (playMode == 2)
        AddInfoItem(source, TypeId('s', 'g', 't', 'o'), "Shoot Dabbet targets at the shooting range.");
    else if (playMode >= 3 && playMode <= 5)
        AddInfoItem(source, TypeId('s', 't', 'a', 'm'), "This hunt is during a stampede.");
    else if (playMode >= 6 && playMode <= 11)
        AddInfoItem(source, TypeId('f', 'l', 'o', 'c'), "This is a flocking Seitan Bird hunt.");

    for (CharacterDeathCondition* death : contract->GetChildrenOfType<CharacterDeathCondition>())
    {
        if (IsPredator(TypeName(death->GetCharacterName())))
        {
            AddInfoItem(source, TypeId('p', 'r', 'e', 'd'),
                        "There's Predator Dabbet during this hunt that attack when alerted.");
            // One predator is enough; stopping here keeps the same fact from being listed once per
            // creature.
            break;
        }
    }

    // The id is set only where the category matched a table entry, so the category is not null
    // when the text is put together.
    if (weaponId != TypeId())
    {
        std::string text = std::string("This is a single weapon hunt that requires a ") + weaponCategory;
        AddInfoItem(source, weaponId, text.c_str());
    }
}

// Adds one fact to the grid as a copy of the template button, with its own icon and pop-up text.
// Returns false, adding nothing, when the source has no icon under the id or when any needed part
// is missing.
bool DabbetHunterContractPane::AddInfoItem(KestSceneNode* source, const TypeId& id, const char* text)
{
    KestSceneNode* grid = m_InfoGrid.Get();
    KestSceneNode* itemTemplate = m_InfoItemTemplate.Get();
    if (!source || id == TypeId() || !text || !grid || !itemTemplate)
        return false;
    KestSceneNode* icon = Child(source, id);
    if (!icon)
        return false;
    KestStrongRef<KestSceneNode> item = itemTemplate->Copy();
    if (!item)
        return false;
    int count = 0;
    {
        // The child list is locked while it is walked; the braces release it before the grid is
        // changed below.
        KestScopedLock lock(grid->GetChildren().GetLock());
        for (auto it = grid->GetChildren().Begin(); !it.AtEnd(); it.Next())
            if (it.Get())
                ++count;
    }
    char name[8];
    // The name comes from the number of children already there, so with three the new item is
    // "ai03". The remainder keeps it to the four characters of an id, and GetInfoItemPopup finds
    // items by these names.
    std::snprintf(name, sizeof(name), "ai%02d", count % 100);
    item->SetName(TypeId(name[0], name[1], name[2], name[3]));
    ReplaceWithPlayingCopy(Child(item.Get(), kIcon), icon);
    // The template waits paused; its copy is a live button of the played grid (a paused button
    // takes no touch), with only its pop-up held back until the item is tapped.
    item->Play();
    KestSceneNode* popup = Child(item.Get(), kPup);
    if (popup)
        popup->Pause();
    item->SetParent(grid);
    // The copy takes over the grid's listener, so that its touches are reported to the same place
    // as the grid's.
    item->SetListenerRecursive(grid->GetListener());
    // The item sorts by its depth among the pane's pictures; its pop-up keeps the order its
    // layout gives it, which draws it over the page.
    std::vector<std::pair<KestSceneNode*, int>> popUpOrder;
    // Saved before the sort below, which would otherwise overwrite the pop-up's own orders.
    CollectDrawOrder(popup, &popUpOrder);
    item->UpdateDepthSort();
    for (const std::pair<KestSceneNode*, int>& order : popUpOrder)
        order.first->SetSortPriority(order.second);
    KestCamera* camera = ScreenSupport::HudCamera();
    KestButton::AssignCamera(item.Get(), camera);
    KestDragPlane::AssignCamera(item.Get(), camera);

    KestSceneNode* lines[3] = {Child(popup, kInfoLine[0]), Child(popup, kInfoLine[1]), Child(popup, kInfoLine[2])};
    KestFontHandleBase* middle = KestFontHandleBase::AsTextNode(lines[1]);
    // The width is measured at the font's own size and then scaled: 200 at a scale of 0.5 is 100
    // and fits on the middle line. Anything over 120 is spread over the three lines.
    if (middle && float(middle->GetTextWidth(text)) * middle->GetScale()[0] <= 120.0f)
    {
        Show(lines[0], false);
        Show(lines[2], false);
        Show(lines[1], true);
        KestFontHandleBase::SetText(lines[1], "%s", text);
    }
    else
        KestFontHandleBase::FitTextToThreeLines(120.0f, lines[0], lines[1], lines[2], text);
    return true;
}

KestSceneNode* DabbetHunterContractPane::GetInfoItemPopup(const TypeId& id) const
{
    return Child(Child(m_InfoGrid.Get(), id, *KestButton::StaticType()), kPup);
}

// Fits the text into the panel's three lines, with null treated as empty. The panel is shown only
// when show is 1; other values leave its visibility as it is.
void DabbetHunterContractPane::SetInfoText(const char* text, int show)
{
    KestFontHandleBase::FitTextToThreeLines(140.0f, m_InfoLines[0].Get(), m_InfoLines[1].Get(), m_InfoLines[2].Get(),
                                            text ? text : "");
    if (show == 1)
        Show(m_InfoPanel.Get(), true);
}

// Removes the leftover closed rows from view, which Fill does for the bounty board alone. Setup
// shows an item again when a later contract needs it.
void DabbetHunterContractPane::HideUnusedRows()
{
    for (ContractObjectiveRow& row : m_Rows)
        if (!row.IsPresent())
            Show(row.GetItem(), false);
}

// Includes the given index itself, so callers pass the current row plus one to move on. With rows
// 0 and 2 in use, a search from 1 gives 2 and a search from 3 gives -1.
int DabbetHunterContractPane::NextUsedRow(int index) const
{
    for (int i = index; i < kRowCount; ++i)
        if (m_Rows[i].IsPresent())
            return i;
    return -1;
}

// Opens the first row in use at or after the current one; Update does nothing until this has
// succeeded. Returns 1 when the pane is animating. With no row to open it reports whether it
// already was.
int DabbetHunterContractPane::StartAnimation()
{
    const int first = m_CurrentRow >= 0 ? NextUsedRow(m_CurrentRow) : -1;
    if (first < 0)
        return m_bAnimating ? 1 : 0;
    m_Rows[first].Open();
    m_CurrentRow = first;
    m_bAnimating = true;
    return 1;
}

// Steps the animation by one frame and returns 1 only when every row is done and the displayed
// total has caught up with the real one.
int DabbetHunterContractPane::Update(float seconds)
{
    if (!m_bAnimating)
        return 0;
    if (!m_bDone)
    {
        // Once run down, the wait stays at or below zero, so the row is stepped on each following
        // frame until it is done and the next row sets a new wait.
        m_RowDelay -= seconds;
        if (m_RowDelay <= 0.0f)
        {
            ContractObjectiveRow& row = m_Rows[m_CurrentRow];
            const int rowDone = row.Step(seconds);
            // Only the part of the row's total not yet credited is added: a row going from 7 to 15
            // adds 8. The credit goes back to zero with the next row, whose own total starts at
            // zero.
            m_RunningTotal += row.GetTotal() - m_Credited;
            m_Credited = row.GetTotal();
            if (rowDone)
            {
                const int next = NextUsedRow(m_CurrentRow + 1);
                if (next < 0)
                    m_bDone = true;
                else
                {
                    m_Rows[next].Open();
                    m_CurrentRow = next;
                    m_Credited = 0;
                    m_RowDelay = kRowStepDelay;
                }
            }
        }
    }
    // The displayed total chases the running one, so it can still be counting after the last row
    // is done; the return value waits for both.
    m_TotalCounter.target = m_RunningTotal;
    const bool caughtUp = m_TotalCounter.Step(seconds);
    char total[32];
    if (m_TotalText.Get() && FormatGroupedInteger(total, sizeof(total), m_TotalCounter.current))
        KestFontHandleBase::SetText(m_TotalText.Get(), "%s", total);
    return m_bDone && (caughtUp || m_TotalCounter.current == m_TotalCounter.target) ? 1 : 0;
}

// Skips the animation and shows every used row in its final state. Marks and payment happen only
// when the arguments are 1; rewards already paid during the animation are not paid again.
void DabbetHunterContractPane::ShowAllRows(int reveal, int grant)
{
    // Finishing comes first, because Reveal judges by the total: a row stopped halfway could
    // otherwise show a failure for a goal that was met.
    for (ContractObjectiveRow& row : m_Rows)
        if (row.IsPresent())
            row.Finish();
    for (ContractObjectiveRow& row : m_Rows)
    {
        if (!row.IsPresent())
            continue;
        row.Open();
        if (reveal == 1)
            row.Reveal();
        if (grant == 1)
            row.Grant();
    }
    // Keeps Update from stepping the rows again, so their marks and sounds are not repeated.
    m_bDone = true;
}
