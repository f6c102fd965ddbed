#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterContractPane.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/Manager/DabbetHunterMissions.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/GameStates/WeaponShopWithUpgradeState.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestGame/Manager/Game/GameScreenRegistry.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/AchievementRewards.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Objects/Transition/PanelSizeTransitionNode.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"
#include "Platform/PlatformContentPlacements.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstdio>
#include <cstring>

using ScreenSupport::Child;
using ScreenSupport::PlayButtonSound;

namespace
{
const char* const kPlacementName = "post_hunt";
const float kSubPhaseDelay = 0.1f;
/// The eased counters' half-life once the screen is laid out, and the rate counters' count per second.
const float kCounterHalfLife = 0.05f;
const float kCounterRate = 200.0f;
const char* const kTickerSound = "audio//effects//UI//Ticker.ogg";
const char* const kCashTickerSound = "audio//effects//UI//CashTicker.ogg";
const float kDescriptionWidth = 200.0f;
const int kDescriptionShrinkSteps = 5;
const int kLastLevelSetWithOffer = 4;
/// Said on the results while the game's saves fail, on a line of the description's look under
/// the shot report.
const char* const kUnsavedWords = "The progress of this hunt was not saved.";
const float kUnsavedLineY = -44.0f;

GameState* CreateScreen(const char* tag, const char* argument)
{
    (void)argument;
    LevelWinState* state =
        NodeTypeRegistry<LevelWinState>::Instance().Create(tag, *DabbetHunterPostHuntState::StaticType());
    if (!state)
    {
        LogError("DabbetHunterPostHuntState: not registered");
        return nullptr;
    }
    state->Setup(ScreenSupport::HudCamera());
    return state;
}

AchievementGroup* CurrentGroup()
{
    cGameBase* game = GetGame();
    MissionManager* missions = game ? game->GetMissionManager() : nullptr;
    return missions ? missions->GetCurrentGroup() : nullptr;
}

Achievement* CurrentContract()
{
    AchievementGroup* group = CurrentGroup();
    return group ? group->GetActiveAchievement(0) : nullptr;
}

/// The contract opens the first theme's "Hunting Series".
bool IsFirstSeriesMission(AchievementGroup* group, Achievement* contract)
{
    const char* name = group->GetGroupName();
    AchievementGroup* parent = group->GetParentGroup();
    unsigned theme = 0;
    return name && std::strcmp(name, "Hunting Series") == 0 && parent && parent->GetGroupName() &&
           std::sscanf(parent->GetGroupName(), "Theme %u", &theme) == 1 && theme == 0 &&
           group->IndexOfAchievement(contract) == 0;
}

PlayerInventory* Inventory()
{
    cGameBase* game = GetGame();
    return game ? game->GetActiveInventory() : nullptr;
}

/// Tallies counted into the hits: the first six kinds.
const size_t kCountedTallies = 6;
/// The HUD's tally filters.
const int kOnlyDefaultTarget = 0;
const int kOtherTargets = 1;
const int kAllCreatures = 2;

/// The hunt's story level and its own HUD, both or neither.
DabbetHunterHUD* StoryHud(DabbetHunterStory** story)
{
    cGameBase* game = GetGame();
    *story = game ? AsDabbetHunterStory(game->GetLevelMgr().GetCurrentLevel()) : nullptr;
    return *story ? DabbetHunterHUD::FindCurrent() : nullptr;
}

/// Hits of the hunt: target sectors in the two target modes, else kills of known creatures.
int CountHits()
{
    DabbetHunterStory* story = nullptr;
    DabbetHunterHUD* hud = StoryHud(&story);
    if (!hud)
        return 0;
    TargetContractGroup& tallies = hud->GetTallies();
    int hits = 0;
    const int mode = story->GetPlayMode();
    if (mode == 1 || mode == 2)
    {
        std::vector<ShootingTargetTally> targets;
        tallies.CollectTargetTallies(&targets, mode == 2 ? kOtherTargets : kOnlyDefaultTarget);
        // A second default "Target" tally is not counted.
        const size_t counted = mode == 2 ? std::min(targets.size(), kCountedTallies) : std::min<size_t>(targets.size(), 1);
        for (size_t i = 0; i < counted; ++i)
            for (int sector = 0; sector < 4; ++sector)
                hits += targets[i].hits[sector];
        return hits;
    }
    std::vector<CreatureTally> creatures;
    tallies.CollectCreatureTallies(&creatures, kAllCreatures);
    const CharacterResourceManager::DefinitionMap& known = GetGame()->GetCharacterResourceManager().GetDefinitions();
    for (size_t i = 0; i < std::min(creatures.size(), kCountedTallies); ++i)
    {
        if (known.count(creatures[i].creature))
            hits += creatures[i].kills;
    }
    return hits;
}

const char* const kShotgun = "Shotgun";

/// The category of the contract's first hunt weapon requirement, or null.
const char* ContractWeaponCategory(Achievement* contract)
{
    for (auto& entry : contract->GetActivations())
    {
        if (auto* weapon = NodeCast<DabbetHunterWeaponAchievementActivation>(entry.second.Get()))
            return weapon->GetWeaponCategory();
    }
    return nullptr;
}

/// An unfinished mission asks for a shotgun.
bool IsShotgunContractWaiting(cGameBase* game)
{
    MissionManager* missions = game->GetMissionManager();
    std::vector<Achievement*> active;
    if (!missions || !missions->CollectActiveAchievements(&active))
        return false;
    for (Achievement* mission : active)
    {
        const char* category = mission && !mission->IsComplete() ? ContractWeaponCategory(mission) : nullptr;
        if (category && std::strcmp(category, kShotgun) == 0)
            return true;
    }
    return false;
}

bool IsOpen(KestSceneNode* node)
{
    return node && HasPanelArrivedIn(node);
}

/// The ticker goes on while a shown value counts; a play still waiting for the audio thread
/// counts as playing, so it is not asked for again every frame.
void TickWhileCounting(KestSfxHandle& sound, int shown)
{
    if (shown >= 1 && !(sound.GetStatus() & (kAudioPlayRequested | kAudioPlaying)))
        sound.Play(0.0f, true);
}

/// The hunter's hits in the hunt as a percentage: his record, kept when he was killed in it.
int PlayerAccuracyPercent()
{
    GameObjectServices* services = GetGameObjectServices();
    World* world = services ? services->FindWorldState() : nullptr;
    if (world)
        return int(std::floor(world->GetCharacterMgr().GetPlayerAccuracy() * 100.0f));
    GameObject* player = services ? services->GetPlayerCharacter() : nullptr;
    return player ? int(std::floor(player->GetAccuracy() * 100.0f)) : 0;
}
} // namespace

const TypeName& DabbetHunterPostHuntState::StaticTypeName()
{
    static const TypeName s_Name("DabbetHunterPostHuntState");
    return s_Name;
}

bool DabbetHunterPostHuntState::RegisterType()
{
    bool all = RegisterNodeType<DabbetHunterPostHuntState, LevelWinState>(*StaticType());
    all = RegisterSceneNodeType<DabbetHunterPostHuntState>(*StaticType()) && all;
    all = RegisterNodeType<DabbetHunterPostHuntState, GameState>(*StaticType()) && all;
    return RegisterGameScreen(*StaticType(), &CreateScreen) && all;
}

DabbetHunterPostHuntState::DabbetHunterPostHuntState()
    : m_WeaponCategory(kShotgun), m_ResultsPhase(kWaitActive), m_PhaseTimer(0.0f), m_bPageInstant(true), m_bResultsRunning(true),
      m_bSettled(false), m_bFirstTime(false), m_StripState(0), m_StripTimer(0.0f), m_ScoreSubPhase(0), m_AwardSubPhase(0),
      m_BaseScore(0), m_AccuracyBonus(0), m_TimeBonus(0), m_Hits(0), m_TimeBonusSeconds(0), m_ContractCoinReward(0),
      m_AccuracyPercent(0), m_Cash(0), m_Xp(0), m_Gold(0), m_bUnsavedShown(false)
{
}

DabbetHunterPostHuntState::~DabbetHunterPostHuntState()
{
    KeepNoticeClear(false);
    // Its bubble tells of these results: it does not stay over the screen that comes next.
    if (TutorialState* tutorial = m_Tutorial.Get())
        tutorial->Abandon();
}

void DabbetHunterPostHuntState::KeepNoticeClear(bool keep)
{
    cGameBase* game = GetGame();
    if (!game)
        return;
    SaveFailureNotice& notice = game->GetSaveFailureNotice();
    for (int i = 0; i < kButtonCount; ++i)
    {
        if (keep)
            notice.KeepClearOf(m_Buttons[i].Get(), true);
        else
            notice.ForgetKeepClear(m_Buttons[i].Get());
    }
    if (keep)
        notice.KeepClearOf(m_Page.Get(), false);
    else
        notice.ForgetKeepClear(m_Page.Get());
}

int DabbetHunterPostHuntState::Setup(KestCamera* camera)
{
    cGameBase* game = GetGame();
    if (game)
        game->GetLevelMgr().UnlockNextLevel(true, false);
    GetKestContentService().PreloadContent(kPlacementName);
    LevelWinState::Setup(camera);
    if (game)
        game->SetFrontEndPageToOpen(1);
    return 1;
}

void DabbetHunterPostHuntState::LoadUI(int reload, KestCamera* camera)
{
    // The bonuses as counted so far; the hunt's own figures are settled once, below.
    m_AccuracyBonus = m_TimeBonus = 0;
    m_ScoreCounter.Reset(kCounterHalfLife);
    m_CashCounter.Reset(kCounterHalfLife);
    for (RateCounter* counter : {&m_AccuracyCounter, &m_TimeCounter, &m_XpCounter, &m_GoldCounter})
        counter->Start(0, kCounterRate);
    DabbetHunterStory* story = nullptr;
    if (DabbetHunterHUD* hud = StoryHud(&story))
    {
        hud->HideAimOverlays();
        // A hunt ended by its clock kept its time in sight until now: the results take the
        // screen, and the time leaves it as they open.
        hud->SlideOutTopCentre();
    }
    m_CashTickerSound.Load(kCashTickerSound);
    m_TickerSound.Load(kTickerSound);
    LevelWinState::LoadUI(reload, camera);
    // The layout comes in stopped: played here, its page and buttons draw once they slide in
    // (each is slid out at once below, and in again as the results open).
    m_Anchors.PlayAnchors();

    const TypeId& size = *PanelSizeTransitionNode::StaticType();
    const TypeId& slide = *SlideTransitionNode::StaticType();
    m_Page = Child(m_Anchors.FindAnchor(2, 1), TypeId('p', 'a', 'g', 'e'), size);
    KestSceneNode* pane = Child(m_Page.Get(), TypeId('p', 'a', 'n', 'e'), slide);
    m_Title = Child(pane, TypeId('t', 'i', 't', 'l'), TypeId('f', 'o', 'n', 't'));
    m_DescriptionLines.clear();
    m_DescriptionScales.clear();
    KestSceneNode* description = Child(pane, TypeId('d', 'e', 's', 'c'));
    for (char line = '0'; line <= '9'; ++line)
    {
        KestSceneNode* node = Child(description, TypeId('d', 'e', 's', line));
        if (!node)
            break;
        m_DescriptionLines.push_back(KestStrongRef<KestSceneNode>(node));
        m_DescriptionScales.push_back(std::make_pair(node->GetScale()[0], node->GetScale()[1]));
    }
    // The line that says the hunt was not saved: a copy of a description line, empty while
    // the saves work.
    if (m_UnsavedLine)
        m_UnsavedLine->SetParent(nullptr);
    m_UnsavedLine.Reset();
    m_bUnsavedShown = false;
    if (!m_DescriptionLines.empty())
    {
        KestStrongRef<KestSceneNode> line = m_DescriptionLines.front()->Copy();
        if (line && pane)
        {
            line->SetName(TypeId('u', 'n', 's', 'v'));
            line->SetPosition(0.0f, kUnsavedLineY, line->GetPosition()[2]);
            line->SetParent(pane);
            KestFontHandleBase::SetText(line.Get(), "%s", "");
            line->Play();
            m_UnsavedLine = line.Get();
        }
        else
            KestLog(3, "ERROR: DabbetHunterPostHuntState: the line that says a hunt was not saved cannot be made");
    }
    static const TypeId s_TextNames[kTextCount] = {TypeId('s', 'c', 'o', 'r'), TypeId('a', 'c', 'c', 'u'),
                                                   TypeId('t', 'i', 'm', 'e'), TypeId('c', 'a', 's', 'h'),
                                                   TypeId('g', 'o', 'l', 'd'), TypeId('x', 'p', 'e', 'r')};
    for (int i = 0; i < kTextCount; ++i)
        m_Texts[i] = Child(pane, s_TextNames[i]);

    KestSceneNode* bottom = m_Anchors.FindAnchor(2, 2);
    KestSceneNode* strip = Child(bottom, TypeId('s', 'l', 'i', 'd'), slide);
    m_Buttons[kButtonHome] = Child(strip, TypeId('h', 'o', 'm', 'e'), size);
    m_Buttons[kButtonPlay] = Child(strip, TypeId('p', 'l', 'a', 'y'), size);
    m_Buttons[kButtonRetry] = Child(strip, TypeId('r', 'e', 't', 'r'), size);
    m_ContinueStrip = Child(bottom, TypeId('c', 's', 'l', 'i'), slide);
    m_Buttons[kButtonContinue] = Child(m_ContinueStrip.Get(), TypeId('c', 'o', 'n', 't'), size);

    for (int i = 0; i < kButtonCount; ++i)
        ::SlidePanel(m_Buttons[i].Get(), true, true);
    ::SlidePanel(m_ContinueStrip.Get(), true, true);
    ::SlidePanel(m_Page.Get(), true, true);
    m_bResultsRunning = true;
    KeepNoticeClear(true);

    m_ResultsPhase = CurrentContract() ? kEvaluate : kWaitActive;
    m_PhaseTimer = 0.0f;
    m_StripState = 0;
    m_StripTimer = 0.0f;

    cGameBase* game = GetGame();
    LeaveLevelCompleteScreen();
    if (game)
        game->GetMusicMgr().PlayTrack("ShotReport");
    Settle();
    SetCounterTargets();
}

void DabbetHunterPostHuntState::Settle()
{
    cGameBase* game = GetGame();
    if (m_bSettled || !game)
        return;
    m_bSettled = true;
    {
        // A reward or a refill that saves on its own would write the hunt's result in halves:
        // a close between two such saves would keep the mission and lose what it paid.
        cGameBase::ScopedSaveHold hold(game);
        if (Achievement* contract = CurrentContract())
            Evaluate(CurrentGroup(), contract);
        m_BaseScore = GetHuntScore();
        m_AccuracyPercent = PlayerAccuracyPercent();
        m_Hits = CountHits();
        m_Cash = ComputeCash();
        if (PlayerInventory* inventory = Inventory())
        {
            if (m_Cash > 0)
                inventory->AddCoins(m_Cash, 0);
            const int32_t levelBefore = inventory->GetXPLevel();
            m_Xp = game->GetExperienceBase();
            inventory->AddXP(m_Xp, true);
            const int32_t levels = inventory->GetXPLevel() - levelBefore;
            m_Gold = int(float(levels) * game->GetRewardFactor());
            if (levels != 0)
                inventory->RefillEnergy();
            if (m_Gold > 0)
                inventory->AddPremiumCurrency(m_Gold, 0);
        }
        // Until now every save of the hunt wrote the missions as they stood when it began: a
        // goal met in the hunt was not the player's before it was paid.
        if (MissionManager* missions = game->GetMissionManager())
            missions->SettleAttempt();
    }
    // The hunt's result in one save: the mission it completed, the level it unlocked and all
    // it paid reach the disk together, or none of it does.
    game->SaveGame();
}

void DabbetHunterPostHuntState::SetCounterTargets()
{
    m_AccuracyCounter.target = m_AccuracyPercent;
    m_TimeCounter.target = m_TimeBonusSeconds;
    m_CashCounter.target = m_Cash;
    m_XpCounter.target = m_Xp;
    m_GoldCounter.target = m_Gold;
}

void DabbetHunterPostHuntState::SetPhase(int phase)
{
    m_ResultsPhase = phase;
    m_PhaseTimer = 0.0f;
}

bool DabbetHunterPostHuntState::ShowDescription(const char* text)
{
    if (!text || m_DescriptionLines.empty())
        return false;
    std::vector<KestNode*> lines;
    for (auto& line : m_DescriptionLines)
    {
        // A line an earlier, shorter text left unused was put away: each may be needed again.
        line->Play();
        lines.push_back(line.Get());
    }
    // The verdict is read whole: rather than cut it short, its lines print it a size smaller
    // at a time, down to half their own.
    bool whole = false;
    for (int step = 0; step <= kDescriptionShrinkSteps && !whole; ++step)
    {
        const float factor = 1.0f - 0.5f * float(step) / float(std::max(1, kDescriptionShrinkSteps));
        for (size_t i = 0; i < m_DescriptionLines.size(); ++i)
        {
            if (i < m_DescriptionScales.size())
                m_DescriptionLines[i]->SetScale(m_DescriptionScales[i].first * factor, m_DescriptionScales[i].second * factor);
        }
        whole = KestFontHandleBase::FitTextToLines(kDescriptionWidth, lines, text);
    }
    if (!whole)
        KestLog(3, "ERROR: DabbetHunterPostHuntState: the verdict \"%s\" does not fit its lines", text);
    return whole;
}

void DabbetHunterPostHuntState::Evaluate(AchievementGroup* group, Achievement* contract)
{
    m_bFirstTime = IsFirstSeriesMission(group, contract);
    for (auto& entry : contract->GetRewards())
    {
        AchievementReward* reward = entry.second.Get();
        if (CoinAchievementReward* coins = NodeCast<CoinAchievementReward>(reward))
        {
            m_ContractCoinReward = coins->GetCount();
            break;
        }
    }
    ChooseFeaturedWeapon(contract);
    // A mission already complete as this hunt began (a replay of it) was paid when it was
    // met: it is neither paid again nor failed. Its time bonus is this hunt's own: the clock
    // left when this hunt's tallies met its goals, none when they never did.
    if (contract->WasCompleteAtAttemptStart())
    {
        DabbetHunterStory* story = nullptr;
        DabbetHunterHUD* hud = StoryHud(&story);
        if (CurrentQuotaMet() || (hud && hud->GetTallies().MeetsContract(contract)))
            m_TimeBonusSeconds = QuotaTimeBonusSeconds();
        return;
    }
    if (contract->IsComplete())
    {
        const char* text = contract->GetMissionCompleteText();
        if (text && text[0])
            ShowDescription(text);
        m_TimeBonusSeconds = QuotaTimeBonusSeconds();
        contract->GrantRewards();
        // A repeating contract makes its next one now that this one is paid.
        if (contract->IsGenerated())
        {
            GeneratedAchievement* repeating = static_cast<GeneratedAchievement*>(contract);
            if (repeating->HasUsesLeft())
                repeating->ConsumeUse();
        }
    }
    else
    {
        KestFontHandleBase::SetText(m_Title.Get(), "%s", "CONTRACT FAILED!");
        if (cGameBase* game = GetGame())
            game->GetEventLog().MissionFailed(contract, "Quota not met");
    }
}

bool DabbetHunterPostHuntState::CurrentQuotaMet() const
{
    cGameBase* game = GetGame();
    Level* level = game ? game->GetLevelMgr().GetCurrentLevel() : nullptr;
    return level && level->IsQuotaMet();
}

int DabbetHunterPostHuntState::QuotaTimeBonusSeconds() const
{
    // The seconds left on the clock when the HUD's status panel saw the quota met.
    cGameBase* game = GetGame();
    Level* level = game ? game->GetLevelMgr().GetCurrentLevel() : nullptr;
    if (!level)
        return 0;
    if (level->GetTimeLimit() < 0.0f)
        return kUntimedBonusSeconds;
    // A quota the panel never saw met (the contract completed as the hunt ended) was met at the
    // hunt's end: the seconds then left, never the whole limit. The seconds the clock showed
    // then, never more: time added after the quota (an extension bought at the time-up) was not
    // left when it was met.
    const float left = level->IsQuotaMet() ? level->GetQuotaTimeLeft() : level->GetTimeRemaining();
    return std::max(0, int(left));
}

void DabbetHunterPostHuntState::ChooseFeaturedWeapon(Achievement* contract)
{
    cGameBase* game = GetGame();
    if (!game)
        return;
    Shop& shop = game->GetShop();
    if (shop.FindFirstChoiceWeapon(kShotgun) || !IsShotgunContractWaiting(game))
    {
        if (const char* category = ContractWeaponCategory(contract))
            m_WeaponCategory = category;
        InventoryItemWeapon* weapon =
            m_WeaponCategory.empty() ? nullptr : shop.FindFirstChoiceWeapon(m_WeaponCategory.c_str());
        if (!weapon || weapon->IsRented())
            return;
        if (weapon->IsFullyUpgraded())
            FeatureNextUnowned(weapon);
        else
            m_WeaponOfferName = TypeName(weapon->GetItemNameText());
        return;
    }
    m_WeaponCategory = kShotgun;
    FeatureNextUnowned(nullptr);
}

void DabbetHunterPostHuntState::FeatureNextUnowned(const InventoryItemWeapon* after)
{
    std::vector<WeaponInfo*> weapons;
    std::vector<uint32_t> owned;
    CollectCategoryWeapons(m_WeaponCategory, false, &weapons, &owned);
    bool past = after == nullptr;
    for (uint32_t i = 0; i < weapons.size(); ++i)
    {
        if (!past)
        {
            past = FindOwnedWeaponItem(weapons[i]) == after;
            continue;
        }
        if (std::find(owned.begin(), owned.end(), i) == owned.end())
        {
            m_WeaponOfferName = weapons[i]->m_Identifier;
            return;
        }
    }
}

void DabbetHunterPostHuntState::StepScore(float seconds)
{
    m_ScoreCounter.target = m_BaseScore + m_AccuracyBonus + m_TimeBonus;
    m_ScoreCounter.Step(seconds);
}

bool DabbetHunterPostHuntState::CountScore(float seconds)
{
    StepScore(seconds);
    if (m_ScoreSubPhase == 0)
    {
        if (m_ScoreCounter.current == m_BaseScore)
        {
            m_PhaseTimer = 0.0f;
            m_ScoreSubPhase = 1;
        }
        return false;
    }
    if (m_PhaseTimer <= kSubPhaseDelay)
        return false;
    RateCounter& counter = m_ScoreSubPhase == 1 ? m_AccuracyCounter : m_TimeCounter;
    const bool done = counter.Step(seconds);
    int& bonus = m_ScoreSubPhase == 1 ? m_AccuracyBonus : m_TimeBonus;
    bonus = counter.current * (m_ScoreSubPhase == 1 ? kPointsPerAccuracyPercent : kPointsPerBonusSecond);
    TickWhileCounting(m_TickerSound, bonus);
    if (!done)
        return false;
    if (m_ScoreSubPhase == 2)
        return true;
    m_PhaseTimer = 0.0f;
    m_ScoreSubPhase = 2;
    return false;
}

int DabbetHunterPostHuntState::ComputeCash() const
{
    const int seconds = m_TimeBonusSeconds;
    const int accuracy = m_AccuracyPercent;
    float performance = 0.0f;
    if (seconds > 0)
        performance += 0.25f * std::min(float(seconds) / 10.0f, 1.0f);
    if (accuracy > 0)
        performance += 0.25f * std::min(float(accuracy) / 100.0f, 1.0f);
    if (m_Hits > 0)
        performance += 0.5f * std::min(float(m_Hits) / 10.0f, 1.0f);
    performance = std::min(performance, 1.0f);
    const int maximum = m_ContractCoinReward != 0 ? int(float(m_ContractCoinReward) * 0.25f) : kCashWithoutReward;
    const int cash = std::min(int(performance * float(maximum)), maximum);
    return cash > 0 ? cash : 0;
}

bool DabbetHunterPostHuntState::Award(float seconds)
{
    // Everything shown here was paid and saved as the results opened: this only counts it up.
    if (!Inventory() || !GetGame() || m_PhaseTimer <= kSubPhaseDelay)
        return false;
    if (m_AwardSubPhase == 0)
    {
        const bool done = m_CashCounter.Step(seconds);
        TickWhileCounting(m_CashTickerSound, m_CashCounter.current);
        if (done)
        {
            m_PhaseTimer = 0.0f;
            m_AwardSubPhase = 1;
        }
        return false;
    }
    if (m_AwardSubPhase == 1)
    {
        const bool done = m_XpCounter.Step(seconds);
        TickWhileCounting(m_TickerSound, m_XpCounter.current);
        if (done)
        {
            m_PhaseTimer = 0.0f;
            m_AwardSubPhase = 2;
        }
        return false;
    }
    const bool done = m_GoldCounter.Step(seconds);
    TickWhileCounting(m_TickerSound, m_GoldCounter.current);
    if (!done)
        return false;
    if (m_Gold > 0)
    {
        LevelUpState* levelUp = new LevelUpState();
        levelUp->Setup(m_Gold);
        ScreenSupport::PushAbove(this, levelUp);
    }
    return true;
}

bool DabbetHunterPostHuntState::ShowFirstTimeTutorial()
{
    if (!m_bFirstTime)
        return true;
    cGameBase* game = GetGame();
    if (game && game->FindTutorialState())
        return false;
    m_bFirstTime = false;
    TutorialState* tutorial = new TutorialState();
    // The tutorial's pages are read now, between hunts, whatever the engine allows.
    ScopedLoadingEnabled loading(true);
    if (!tutorial->Setup("Tutorials/FirstTimeOnShotReport", nullptr, 0))
    {
        KestLog(3, "Post hunt: the tutorial Tutorials/FirstTimeOnShotReport could not be read");
        delete tutorial;
        return true;
    }
    m_Tutorial = tutorial;
    ScreenSupport::PushAbove(this, tutorial);
    return true;
}

int DabbetHunterPostHuntState::Update()
{
    const int result = LevelWinState::Update();
    if (!m_bActive)
        return 1;
    const float seconds = GetStateFrameSeconds();
    m_PhaseTimer += seconds;
    switch (m_ResultsPhase)
    {
    case kEvaluate:
        // The contract was judged and paid as the results opened.
        SetPhase(kWaitActive);
        break;
    case kWaitActive:
        SetPhase(kOpenPage);
        break;
    case kOpenPage:
        ::SlidePanel(m_Page.Get(), false, m_bPageInstant);
        SetPhase(kStartScore);
        break;
    case kStartScore:
        m_ScoreSubPhase = 0;
        SetPhase(kScore);
        [[fallthrough]];
    case kScore:
        if (CountScore(seconds))
            SetPhase(kCash);
        break;
    case kCash:
        m_AwardSubPhase = 0;
        SetPhase(kAward);
        [[fallthrough]];
    case kAward:
        // The score keeps closing on its total while the awards count.
        StepScore(seconds);
        if (Award(seconds))
            SetPhase(kFinish);
        break;
    case kFinish:
        if (!ShowFirstTimeTutorial())
            break;
        SlidePanel(false, false);
        m_bResultsRunning = false;
        SetPhase(kWaitPanel);
        break;
    case kWaitPanel:
        if (!IsPanelBusy())
            SetPhase(kSettle);
        break;
    case kSettle:
        SetPhase(kPlacement);
        break;
    case kPlacement:
        // Shown once: asking again every frame would show it again and again.
        if (GetKestContentService().GetPlacementState(kPlacementName) == KestContentService::kPlacementReady)
        {
            GetKestContentService().RequestContent(kPlacementName);
            SetPhase(kDone);
        }
        break;
    default:
        break;
    }
    UpdateStrip(seconds);
    RefreshTexts();
    if (result == 0)
        KeepNoticeClear(false);
    return result;
}

void DabbetHunterPostHuntState::RefreshTexts()
{
    char grouped[32];
    if (!FormatGroupedInteger(grouped, sizeof(grouped), m_ScoreCounter.current))
        grouped[0] = '\0';
    KestFontHandleBase::SetText(m_Texts[kTextScore].Get(), "%s", grouped);
    KestFontHandleBase::SetText(m_Texts[kTextAccuracy].Get(), "%d%% (x%d)", m_AccuracyCounter.current, kPointsPerAccuracyPercent);
    KestFontHandleBase::SetText(m_Texts[kTextTime].Get(), "%d (x%d)", m_TimeCounter.current, kPointsPerBonusSecond);
    KestFontHandleBase::SetText(m_Texts[kTextCash].Get(), "%d", m_CashCounter.current);
    KestFontHandleBase::SetText(m_Texts[kTextXp].Get(), "%d", m_XpCounter.current);
    KestFontHandleBase::SetText(m_Texts[kTextGold].Get(), "%d", m_GoldCounter.current);
    cGameBase* game = GetGame();
    const bool unsaved = game && game->GetSaveFailureNotice().IsFailing();
    if (m_UnsavedLine && unsaved != m_bUnsavedShown)
    {
        m_bUnsavedShown = unsaved;
        KestFontHandleBase::SetText(m_UnsavedLine.Get(), "%s", unsaved ? kUnsavedWords : "");
    }
}

void DabbetHunterPostHuntState::OpenButton(int index, int next, int without)
{
    if (!m_Buttons[index])
    {
        m_StripState = without;
        return;
    }
    ::SlidePanel(m_Buttons[index].Get(), false, false);
    m_StripState = next;
    m_StripTimer = 0.0f;
}

void DabbetHunterPostHuntState::UpdateStrip(float seconds)
{
    m_StripTimer += seconds;
    switch (m_StripState)
    {
    case 1:
        OpenButton(kButtonHome, 2, 3);
        break;
    case 3:
        OpenButton(kButtonPlay, 4, 5);
        break;
    case 5:
        OpenButton(kButtonRetry, 6, 9);
        break;
    case 2:
    case 4:
        if (m_StripTimer > kStripStepSeconds)
            ++m_StripState;
        break;
    case 6:
        if (IsOpen(m_Buttons[kButtonRetry].Get()))
            m_StripState = 9;
        break;
    case 10:
        for (int i = 0; i < kButtonCount; ++i)
            ::SlidePanel(m_Buttons[i].Get(), true, false);
        m_StripState = 11;
        break;
    case 11:
    {
        bool closed = true;
        for (int i = 0; i < kButtonCount; ++i)
            closed = closed && HasPanelArrivedOut(m_Buttons[i].Get());
        if (closed)
            m_StripState = 12;
        break;
    }
    default:
        break;
    }
}

void DabbetHunterPostHuntState::OnCloseStarted()
{
    ::SlidePanel(m_Page.Get(), true, !IsOpen(m_Page.Get()));
    m_Phase = kPhaseSlidingOut;
}

bool DabbetHunterPostHuntState::IsPanelBusy()
{
    bool busy = LevelWinState::IsPanelBusy();
    for (int i = 0; i < kButtonCount; ++i)
        busy = busy || IsPanelSliding(m_Buttons[i].Get());
    return busy;
}

bool DabbetHunterPostHuntState::SlidePanel(bool out, bool immediate)
{
    (void)immediate;
    if (out)
    {
        m_StripState = 10;
        return false;
    }
    ::SlidePanel(m_Panel.Get(), false, true);
    m_StripState = 1;
    for (int i = 0; i < kButtonCount; ++i)
        ::SlidePanel(m_Buttons[i].Get(), true, true);
    return false;
}

void DabbetHunterPostHuntState::SetPageInstant(bool instant)
{
    m_bPageInstant = instant;
    if (instant && m_ResultsPhase == kWaitActive)
        ::SlidePanel(m_Page.Get(), false, true);
}

int DabbetHunterPostHuntState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    cGameBase* game = GetGame();
    if (game && game->FilterStateMessage(this, sender, message))
        return 1;
    static const TypeId s_Play('p', 'l', 'a', 'y');
    if (sender && *sender == s_Play && message && *message == ButtonDownMessageId() && !IsPanelBusy())
    {
        PlayButtonSound(*sender);
        Level* level = game ? game->GetLevelMgr().GetCurrentLevel() : nullptr;
        LevelSet* set = level ? level->GetLevelSet() : nullptr;
        bool last = false;
        int index = 0;
        const bool lastOfSet = set && set->GetLevelPosition(level, &index, &last) && last;
        m_Status = lastOfSet && game->GetLevelMgr().GetCurrentListIndex() == kLastLevelSetWithOffer
                       ? kStatusHomeWithOffer
                       : kStatusPlayOn;
        m_Phase = kPhaseCloseRequested;
        LogDecision("Level Complete Screen", "Play");
        LeaveLevelCompleteScreen();
        return 1;
    }
    return LevelWinState::HandleMessage(sender, message);
}
