#include "KestGame/GameStates/RewardPopUps.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"  // Required for: FormatGroupedInteger
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Objects/SlideTransitionNode.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>

namespace
{
const TypeId kOkay('o', 'k', 'a', 'y');
const TypeId kBack('b', 'a', 'c', 'k');
const TypeId kWatchVideo('w', 'v', 'i', 'd');
const TypeId kUseGold('u', 'g', 'o', 'l');
const TypeId kMain('m', 'a', 'i', 'n');
const TypeId kPage('p', 'a', 'g', 'e');
const TypeId kSlid('s', 'l', 'i', 'd');
const TypeId kSceneNodeType('s', 'c', 'n', 'n');
const TypeId kPanelSizeType('s', 'u', 'd', 'n');
const TypeId kFontType('f', 'o', 'n', 't');
const int kNoInput = INT_MAX;
/// Refills the energy counts up to when its shop item gives no limit.
const int32_t kDefaultMaxRefills = 10;

// The transition nodes carry no slide operations yet: a slide takes effect at once.
void Slide(KestSceneNode* panel, bool out, bool immediate, int direction)
{
    (void)panel, (void)out, (void)immediate, (void)direction;
}

bool IsHidden(KestSceneNode* panel)
{
    (void)panel;
    return true;
}

bool IsShown(KestSceneNode* panel)
{
    (void)panel;
    return true;
}

KestSceneNode* Child(KestSceneNode* parent, const TypeId& name, const TypeId& type)
{
    return parent ? parent->FindChild(name, 0, type) : nullptr;
}

KestFontHandle* TextChild(KestSceneNode* parent, const TypeId& name)
{
    KestSceneNode* node = Child(parent, name, kFontType);
    return node ? static_cast<KestFontHandle*>(node) : nullptr;
}

int EngineFrame()
{
    EngineCore* engine = GetEngine();
    return engine ? engine->GetFrameCount() : 0;
}

KestCamera* HudCamera()
{
    cGameBase* game = GetGame();
    return game ? game->GetCamera(1) : nullptr;
}

PlayerInventory* ActiveInventory()
{
    cGameBase* game = GetGame();
    return game ? game->GetActiveInventory() : nullptr;
}

void PlayButtonSound()
{
    if (cGameBase* game = GetGame())
        game->PlayButtonSound();
}

void PlaySlideInSound()
{
    if (cGameBase* game = GetGame())
    {
        KestSfxHandle& sound = game->GetUISound(0);
        sound.Stop();
        sound.Play();
    }
}

/// The energy limit: the refill item's PlayerHoldCount, 10 without the item or its shop item.
int32_t MaxRefills(PlayerInventory* inventory)
{
    InventoryItem* item = inventory ? inventory->FindItem(GetInventoryItemNames().energyRefill.id) : nullptr;
    ShopItem* shopItem = item ? item->GetShopItem() : nullptr;
    return shopItem ? shopItem->m_PlayerHoldCount : kDefaultMaxRefills;
}

void SetPlaying(KestSceneNode* node, bool playing)
{
    if (!node)
        return;
    if (playing)
        node->Play();
    else
        node->Pause();
}
} // namespace

void FormatEnergyTimer(double seconds, int* figure, char* unit, size_t unitSize)
{
    const bool minutes = seconds > 60.0;
    const int value = int(std::ceil(minutes ? seconds / 60.0 : seconds));
    if (figure)
        *figure = value;
    if (unit && unitSize)
        std::snprintf(unit, unitSize, minutes ? "MINUTE%s" : "SECOND%s", value > 1 ? "S" : "");
}

// ---------------------------------------------------------------------------
// CoinsAwardedState
// ---------------------------------------------------------------------------

const TypeName& CoinsAwardedState::StaticTypeName()
{
    static const TypeName s_Type("CoinsAwardedState");
    return s_Type;
}

CoinsAwardedState::CoinsAwardedState()
    : GameState("CoinsAwardedState"), m_Anchors(this, 0.3075f, 0.8f), m_bShowPending(false), m_bClosing(false),
      m_bBlocks(true), m_Kind(0), m_Granted(0), m_InputFrame(1), m_bDeactivated(false), m_bFinished(false),
      m_bShowBackground(false)
{
}

void CoinsAwardedState::Grant(PlayerInventory* inventory, int kind, int amount, int counter)
{
    m_Granted = amount;
    if (!inventory)
    {
        // Nothing to grant to: the amount with an empty word.
        m_Word.clear();
        return;
    }
    // No negative grants: an amount below 1 grants nothing.
    const int32_t grant = std::max(amount, 0);
    switch (kind)
    {
    case kRewardEnergyRefills:
    {
        const int32_t held = inventory->GetEnergyRefills();
        const int32_t limit = MaxRefills(inventory);
        m_Granted = std::min(std::max(limit - held, 0), grant);
        if (m_Granted > 0)
            inventory->SetEnergyRefills(held + m_Granted, held + m_Granted >= limit);
        m_Word = m_Granted == 0 ? "full energy" : (m_Granted > 1 ? "energy refills" : "energy refill");
        break;
    }
    case kRewardGold:
        m_Granted = grant;
        if (grant > 0)
            inventory->AddPremiumCurrency(grant, counter);
        m_Word = "gold";
        break;
    case kRewardCash:
        m_Granted = grant;
        if (grant > 0)
            inventory->AddCoins(grant, counter);
        m_Word = "cash";
        break;
    default:
        m_Granted = 0;
        m_Word.clear();
        break;
    }
    if (cGameBase* game = GetGame())
        game->SaveInventory();
}

int CoinsAwardedState::Setup(int kind, int amount, int counter, bool showBackground)
{
    m_Kind = kind;
    m_bShowBackground = showBackground;
    Grant(ActiveInventory(), kind, amount, counter);
    m_Anchors.Load("UI/CoinsAwarded/CoinsAwarded", 0, HudCamera(), 0);
    Bind();
    Slide(m_Panel.Get(), true, true, 0);
    m_bShowPending = true;
    return 1;
}

void CoinsAwardedState::Bind()
{
    KestSceneNode* main = Child(m_Anchors.FindAnchor(2, 1), kMain, kSceneNodeType);
    m_Background.Set(Child(main, TypeId('b', 'g', 'r', ' '), TypeId()));
    KestSceneNode* panel = Child(main, kSlid, *SlideTransitionNode::StaticType());
    if (!panel)
        panel = Child(main, kSlid, kPanelSizeType);
    m_Panel.Set(panel);
    m_Text.Set(TextChild(panel, TypeId('t', 'x', 't', '2')));
}

std::string CoinsAwardedState::GetAnnouncement() const
{
    if (m_Granted == 0)
        return m_Word;
    char amount[32];
    if (!FormatGroupedInteger(amount, sizeof(amount), m_Granted))
        std::snprintf(amount, sizeof(amount), "%d", m_Granted);
    return std::string(amount) + " " + m_Word;
}

void CoinsAwardedState::Show()
{
    KestFontHandleBase::SetText(m_Text.Get(), "%s", GetAnnouncement().c_str());
    PlaySlideInSound();
    Slide(m_Panel.Get(), true, true, 0);
    Slide(m_Panel.Get(), false, false, 2);
    SetPlaying(m_Background.Get(), m_bShowBackground);
    m_bClosing = false;
    m_bFinished = false;
    m_bBlocks = true;
}

int CoinsAwardedState::Update()
{
    if (m_bClosing)
        return !m_Panel.Get() || IsHidden(m_Panel.Get()) ? 0 : 1;
    if (m_bFinished)
        return 0;
    if (m_bActive && m_bShowPending)
    {
        m_bShowPending = false;
        Show();
    }
    return 1;
}

int CoinsAwardedState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (IsGameStateDeactivation(sender, message))
    {
        m_InputFrame = kNoInput;
        m_Anchors.PauseAnchors();
        m_bDeactivated = true;
        m_bFinished = true;
        return 1;
    }
    if (IsGameStateReactivation(sender, message))
    {
        m_Anchors.PlayAnchors();
        m_InputFrame = EngineFrame() + 1;
        if (m_bDeactivated)
        {
            m_bClosing = false;
            m_bFinished = false;
            m_bBlocks = true;
        }
        else
        {
            m_bShowPending = false;
            Show();
        }
        m_bDeactivated = false;
        return 1;
    }
    if (sender && message && *sender == kOkay && *message == ButtonReleaseMessageId() && m_bActive &&
        EngineFrame() >= m_InputFrame)
    {
        PlayButtonSound();
        m_bBlocks = false;
        Slide(m_Panel.Get(), true, false, 3);
        m_bClosing = true;
        return 1;
    }
    return GameState::HandleMessage(sender, message);
}

// ---------------------------------------------------------------------------
// OutOfEnergyState
// ---------------------------------------------------------------------------

const TypeName& OutOfEnergyState::StaticTypeName()
{
    static const TypeName s_Type("OutOfEnergyState");
    return s_Type;
}

OutOfEnergyState::OutOfEnergyState()
    : GameState("OutOfEnergyState"), m_Phase(9), m_Anchors(this, 0.3075f, 0.8f), m_bBlocks(true), m_InputFrame(1),
      m_bDeactivated(false), m_bPushing(false), m_bBackPressed(false), m_RefillAmount(0), m_bVideoReward(false)
{
}

int OutOfEnergyState::Setup()
{
    m_Anchors.Load("UI/OutOfEnergyState/OutOfEnergyState", 0, HudCamera(), 0);
    Bind();
    Show();
    return 1;
}

void OutOfEnergyState::Bind()
{
    m_Pages.clear();
    KestSceneNode* main = Child(m_Anchors.FindAnchor(2, 1), kMain, kSceneNodeType);
    KestSceneNode* page = Child(main, kPage, kPanelSizeType);
    if (!page)
        page = Child(main, kPage, *SlideTransitionNode::StaticType());
    m_MainPage.Set(page);
    m_Full.Set(Child(page, TypeId('e', 'f', 'u', 'l'), TypeId()));
    KestSceneNode* notFull = Child(page, TypeId('e', 'n', 'f', 'u'), TypeId());
    m_NotFull.Set(notFull);
    static const TypeId s_Texts[3] = {TypeId('n', 'r', 'e', '0'), TypeId('n', 'r', 'e', '1'),
                                      TypeId('n', 'r', 'e', '2')};
    for (int i = 0; i < 3; ++i)
        m_Texts[i].Set(TextChild(notFull, s_Texts[i]));
    if (page)
        m_Pages.push_back(page);
    if (KestSceneNode* corner = Child(m_Anchors.FindAnchor(0, 0), kPage, *SlideTransitionNode::StaticType()))
        m_Pages.push_back(corner);
}

void OutOfEnergyState::Show()
{
    PlaySlideInSound();
    Slide(m_MainPage.Get(), false, true, 0);
    m_bBlocks = true;
    m_Phase = 2;
    m_bPushing = false;
    m_bBackPressed = false;
    m_RefillAmount = 0;
    RefreshTimer();
}

bool OutOfEnergyState::IsEnergyFull() const
{
    PlayerInventory* inventory = ActiveInventory();
    return inventory && inventory->GetEnergyRefills() >= MaxRefills(inventory);
}

void OutOfEnergyState::RefreshTimer()
{
    const bool full = IsEnergyFull();
    SetPlaying(m_Full.Get(), full);
    if (full)
    {
        SetPlaying(m_NotFull.Get(), false);
        return;
    }
    SetPlaying(m_NotFull.Get(), true);
    for (int i = 0; i < 3; ++i)
        SetPlaying(m_Texts[i].Get(), false);
    PlayerInventory* inventory = ActiveInventory();
    InventoryItem* item = inventory ? inventory->FindItem(GetInventoryItemNames().energyRefill.id) : nullptr;
    if (!item)
        return;
    const double seconds = TimebaseTicksToSeconds(item->GetAutoIncrementTimeRemaining());
    int figure = 0;
    char unit[16];
    FormatEnergyTimer(seconds, &figure, unit, sizeof(unit));
    KestFontHandleBase::SetText(m_Texts[1].Get(), "%d", figure);
    KestFontHandleBase::SetText(m_Texts[2].Get(), "%s", unit);
    for (int i = 0; i < 3; ++i)
        SetPlaying(m_Texts[i].Get(), true);
}

bool OutOfEnergyState::PopVideoReward(std::string* text)
{
    (void)text;
    return false;
}

bool OutOfEnergyState::StartVideo()
{
    return false;
}

GameState* OutOfEnergyState::CreateVideoUnavailableNotice()
{
    return nullptr;
}

int OutOfEnergyState::Update()
{
    if (m_bBackPressed)
        return 0;
    RefreshTimer();
    if (!m_bActive)
        return 1;
    std::string reward;
    while (PopVideoReward(&reward))
    {
        int amount = 0;
        if (std::sscanf(reward.c_str(), "EnergyRefill_%d", &amount) != 1)
            amount = 0;
        if (cGameBase* game = GetGame())
        {
            std::map<std::string, std::string> parameters;
            parameters["Location"] = "OutOfEnergyState";
            game->LogAnalyticsEventWithContext("PlayVideo", parameters, false, false, false, false);
            game->LogAnalyticsEvent("PlayVideo.OutOfEnergyState");
        }
        // Only a positive grant refills: no negative energy.
        if (amount > 0)
        {
            m_RefillAmount = amount;
            m_Phase = 6;
            m_bVideoReward = true;
        }
    }
    cGameBase* game = GetGame();
    switch (m_Phase)
    {
    case 0:
    {
        bool anyShown = false;
        for (KestSceneNode* page : m_Pages)
            anyShown = anyShown || IsShown(page);
        if (anyShown)
            Slide(m_MainPage.Get(), false, false, 0);
        else
            for (KestSceneNode* page : m_Pages)
                Slide(page, false, false, 0);
        m_Phase = 1;
        break;
    }
    case 1:
    {
        bool allShown = true;
        for (KestSceneNode* page : m_Pages)
            allShown = allShown && IsShown(page);
        if (allShown)
            m_Phase = 2;
        break;
    }
    case 3:
        for (KestSceneNode* page : m_Pages)
            Slide(page, true, false, 0);
        m_Phase = 4;
        break;
    case 4:
    {
        bool allHidden = true;
        for (KestSceneNode* page : m_Pages)
            allHidden = allHidden && IsHidden(page);
        if (!allHidden)
            break;
        if (GameState* notice = CreateVideoUnavailableNotice())
        {
            if (game)
                game->PushState(notice, kPlaceAbove, this);
            else
                delete notice;
        }
        m_Phase = 8;
        break;
    }
    case 6:
        for (KestSceneNode* page : m_Pages)
            Slide(page, true, false, 0);
        m_Phase = 7;
        break;
    case 7:
    {
        bool allHidden = true;
        for (KestSceneNode* page : m_Pages)
            allHidden = allHidden && IsHidden(page);
        if (!allHidden)
            break;
        CoinsAwardedState* award = new CoinsAwardedState();
        award->Setup(kRewardEnergyRefills, m_RefillAmount, 0, false);
        m_bPushing = true;
        if (game)
            game->PushState(award, kPlaceAbove, this);
        else
            delete award;
        m_bPushing = false;
        m_bVideoReward = false;
        m_Phase = 0;
        break;
    }
    case 8:
        m_Phase = 0;
        break;
    case 9:
        return 0;
    default:
        break;
    }
    return 1;
}

int OutOfEnergyState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (IsGameStateDeactivation(sender, message))
    {
        if (!m_bPushing)
        {
            m_InputFrame = kNoInput;
            m_Anchors.PauseAnchors();
        }
        m_bDeactivated = true;
        return 1;
    }
    if (IsGameStateReactivation(sender, message))
    {
        m_Anchors.PlayAnchors();
        m_InputFrame = EngineFrame() + 1;
        if (m_bDeactivated)
            RefreshTimer();
        else if (m_Phase != 9)  // a state never set up stays unset, and finishes
            Show();
        m_bDeactivated = false;
        return 1;
    }
    if (!sender || !message || *message != ButtonDownMessageId() || !m_bActive || EngineFrame() < m_InputFrame)
        return GameState::HandleMessage(sender, message);
    PlayButtonSound();
    if (*sender == kWatchVideo)
    {
        if (!StartVideo())
            m_Phase = 3;
    }
    else if (*sender == kUseGold)
    {
        PlayerInventory* inventory = ActiveInventory();
        // Gold is only spent when there is energy to refill.
        if (inventory && inventory->GetPremiumCurrency() >= kGoldPrice && !IsEnergyFull())
        {
            inventory->SpendPremiumCurrency(kGoldPrice);
            m_RefillAmount = kGoldRefills;
            m_Phase = 6;
            m_bVideoReward = false;
        }
    }
    else if (*sender == kBack)
    {
        m_bBackPressed = true;
    }
    return 1;
}
