/*
 * Runs the pop-ups that offer energy, level time or gold, and the screen that grants and announces
 * a reward. The three offers are phase machines: a press or a video result sets m_Phase, and later
 * Updates slide pages out, push another state above and bring the pages back. Video results share
 * one queue in the ad service, from which an offer takes its own kind and unknown texts. Presses
 * are gated by m_InputFrame, which reactivation sets to the next engine frame. The power-up
 * banners are simpler: they take no input and end when the banner has slid out.
 */
#include "KestGame/GameStates/RewardPopUps.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"  // Required for: FormatGroupedInteger
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/Online/KestOnline.h"
#include "KestEngine/Base/Online/KestOnlineServices.h"
#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/VideoAdvertsNotAvailableState.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"
#include "KestGame/Objects/Transition/TransitionNode.h"
#include "Platform/PlatformContentPlacements.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

namespace
{
using ScreenSupport::Child;
using ScreenSupport::EngineFrame;
using ScreenSupport::HudCamera;
using ScreenSupport::PlayButtonSound;
using ScreenSupport::PlayUISound;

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
// Stored in m_InputFrame on deactivation: the test EngineFrame() < m_InputFrame then rejects
// presses until reactivation stores a real frame number.
const int kNoInput = INT_MAX;
/// Refills the energy counts up to when its shop item gives no limit.
const int32_t kDefaultMaxRefills = 10;

KestFontHandle* TextChild(KestSceneNode* parent, const TypeId& name)
{
    // Asking for type 'font' is what justifies the cast below; with another type here the cast
    // would be wrong.
    KestSceneNode* node = Child(parent, name, kFontType);
    return node ? static_cast<KestFontHandle*>(node) : nullptr;
}

PlayerInventory* ActiveInventory()
{
    cGameBase* game = GetGame();
    return game ? game->GetActiveInventory() : nullptr;
}

/// An offer that asks for gold tells the player how much he holds: the page's 'hgol' text, when
/// the layout has one. Its gold button ('ugol') is drawn as unavailable while the gold held falls
/// short of the price, as the shop draws a price the player cannot pay (and while buyable is
/// false: there is nothing to buy now).
void ShowGoldHeld(KestSceneNode* page, int price, bool buyable = true)
{
    PlayerInventory* inventory = ActiveInventory();
    const int held = inventory ? int(inventory->GetPremiumCurrency()) : 0;
    if (KestFontHandle* text = TextChild(page, TypeId('h', 'g', 'o', 'l')))
        KestFontHandleBase::SetText(text, "You have %d gold", held);
    ScreenSupport::ShowAvailable(page ? page->FindChild(kUseGold, 1, TypeId()) : nullptr,
                                 inventory && held >= price && buyable);
}

/// Every page of the list reports itself shown (or hidden).
bool AllShown(const std::vector<KestSceneNode*>& pages)
{
    // An empty list counts as shown, so an offer whose layout gave no pages still moves on to its
    // next phase.
    for (KestSceneNode* page : pages)
    {
        if (!HasPanelArrivedIn(page))
            return false;
    }
    return true;
}

bool AllHidden(const std::vector<KestSceneNode*>& pages)
{
    // As in AllShown, an empty list passes, so a slide-out with no pages does not hold the offer
    // up.
    for (KestSceneNode* page : pages)
    {
        if (!HasPanelArrivedOut(page))
            return false;
    }
    return true;
}

/// When a page already shows, only the main page slides in; otherwise every page does.
void BringPagesIn(const std::vector<KestSceneNode*>& pages, KestSceneNode* mainPage)
{
    bool anyShown = false;
    for (KestSceneNode* page : pages)
        anyShown = anyShown || HasPanelArrivedIn(page);
    // GetCurrencyState sends only its main page away before a gold award, so its other pages still
    // rest in place; sliding them in again would replay their entrance. After a full slide-out no
    // page is shown and every page comes in.
    if (anyShown)
        SlidePanel(mainPage, false, false);
    else
        for (KestSceneNode* page : pages)
            SlidePanel(page, false, false);
}

void SlideAllOut(const std::vector<KestSceneNode*>& pages)
{
    for (KestSceneNode* page : pages)
        SlidePanel(page, true, false);
}

/// The game's first UI sound, the slide-in counter.
void PlaySlideInSound()
{
    PlayUISound(cGameBase::kSoundSlideInCounter);
}

/// The energy limit: the refill item's PlayerHoldCount, 10 without the item or its shop item.
int32_t MaxRefills(PlayerInventory* inventory)
{
    InventoryItem* item = inventory ? inventory->FindItem(GetInventoryItemNames().energyRefill.id) : nullptr;
    ShopItem* shopItem = item ? item->GetShopItem() : nullptr;
    // The shop item's count is used as it stands, so a count of 0 makes the player full with no
    // refills at all.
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

/// Pushes a state directly above the given one (deleted when there is no game).
void PushAbove(GameState* state, GameState* below)
{
    if (!state)
        return;
    // The game takes the state over; without a game nothing else would own it, hence the delete.
    if (cGameBase* game = GetGame())
        game->PushState(state, kPlaceAbove, below);
    else
        delete state;
}

/// A line in the online services' log.
void LogOnline(const char* text)
{
    if (KestOnline* online = GetStateOnline())
        online->LogText(text);
}

// -- Rewarded videos ----------------------------------------------------------------------

/// The rewarded-video service of the states' online services; null without one.
KestAdService* VideoAds()
{
    KestOnline* online = GetStateOnline();
    KestVideoService* video = online ? online->GetVideoService() : nullptr;
    return video ? video->GetAdService() : nullptr;
}

/// The video offers' settings: the game's, else the defaults.
const VideoOfferSettings& VideoOffers()
{
    // Static because a reference is returned: a plain local would be gone when the caller reads
    // it.
    static const VideoOfferSettings s_Defaults;
    GameSettings* settings = GetGameSettings();
    return settings ? settings->VideoOffers : s_Defaults;
}

/// Shows a video of the placement when the service has one ready; false when none started.
bool StartVideo(const std::string& placement)
{
    KestAdService* ads = VideoAds();
    // The order matters: the video is requested only after the service has reported one ready for
    // this placement. False also covers a missing service, so callers treat every failure as "no
    // video".
    return ads && ads->IsAdAvailable(placement.c_str()) && ads->ShowAd(placement.c_str());
}

/// Takes the next video result for an offer of the kind: a reward of its own kind or an
/// unknown text. Another offer's reward stays queued for that offer's screen. A video the
/// player skipped is taken with skipped set: it grants nothing.
bool TakeVideoReward(VideoRewardKind own, std::string* text, bool* skipped)
{
    KestAdService* ads = VideoAds();
    KestServiceResult result;
    // Peeks before popping, because a popped result could not be left for its own screen. A
    // foreign reward at the front therefore also holds back the results behind it until its screen
    // takes it. When false is returned, text and skipped are untouched.
    if (!ads || !ads->PeekResult(&result) || !IsOwnOrUnknownReward(result.text, own) || !ads->PopResult(&result))
        return false;
    // Copied into the caller's string, since result ends with this call.
    text->assign(result.text);
    *skipped = result.value != 0;
    if (*skipped)
        KestLog(1, "The video of \"%s\" was skipped: no reward", result.text);
    return true;
}

/// The amount a reward text gives after its prefix; fallback when the text does not match.
/// Nothing (0) below 1, and nothing above the cap: such a grant is refused and logged.
int ReadVideoAmount(const char* text, const char* prefix, int fallback, int32_t cap)
{
    // With the prefix "EnergyRefill_" and a cap of 10, "EnergyRefill_3" gives 3, "EnergyRefill_-2"
    // gives 0 and "EnergyRefill_12" gives 0, not 10. A text with another prefix, or with no digits
    // after this one, keeps the fallback, which has to pass the same cap.
    long amount = fallback;
    const size_t length = std::strlen(prefix);
    if (text && std::strncmp(text, prefix, length) == 0)
    {
        const char* digits = text + length;
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
        // otherwise be mistaken for a new one.
        errno = 0;
        const long read = std::strtol(digits, &end, 10);
        // end equals digits when no number was read. A number too large or too small for a long
        // becomes LONG_MAX, so that it runs into the cap check instead of being taken for a real
        // amount.
        if (end != digits)
            amount = errno == ERANGE ? LONG_MAX : read;
    }
    if (amount > long(cap))
    {
        KestLog(3, "ERROR: The video reward \"%s\" gives more than one video may (%d); refused", text ? text : "",
                int(cap));
        return 0;
    }
    return amount > 0 ? int(amount) : 0;
}

/// The analytics of a granted video reward at the location.
void ReportVideoReward(const char* location)
{
    cGameBase* game = GetGame();
    if (!game)
        return;
    std::map<std::string, std::string> parameters;
    parameters["Location"] = location;
    // Two events go out for one video: "PlayVideo" with the location as a parameter, and one with
    // the location in its name, such as "PlayVideo.OutOfEnergyState".
    game->LogAnalyticsEventWithContext("PlayVideo", parameters, false, false, false, false);
    game->LogAnalyticsEvent((std::string("PlayVideo.") + location).c_str());
}

/// The "no video" notice, pushed directly above the offer.
void PushVideoUnavailableNotice(GameState* offer, int fitToScreenBackground)
{
    VideoAdvertsNotAvailableState* notice = new VideoAdvertsNotAvailableState();
    notice->Setup(fitToScreenBackground);
    PushAbove(notice, offer);
}
} // namespace

// Decides by prefix alone: "TimeExtend_30" is a time reward whatever follows the underscore. Null
// and unmatched texts are unknown, and TakeVideoReward lets whichever offer asks first have those.
// A new reward kind needs a row in this table, or every offer would accept its text.
VideoRewardKind GetVideoRewardKind(const char* text)
{
    static const struct
    {
        const char* prefix;
        VideoRewardKind kind;
    } kKinds[] = {{"EnergyRefill_", kVideoRewardEnergy}, {"TimeExtend_", kVideoRewardTime},
                  {"PremiumCurrency_", kVideoRewardGold}};
    for (const auto& entry : kKinds)
    {
        if (text && std::strncmp(text, entry.prefix, std::strlen(entry.prefix)) == 0)
            return entry.kind;
    }
    return kVideoRewardUnknown;
}

// Rounds up, so a started second or minute counts as whole: 59.2 gives 60 SECONDS, 60 still gives
// 60 SECONDS, and 61 gives 2 MINUTES (61 / 60 = 1.02). Minutes begin above 60 seconds and so start
// at 2. Either output may be null when the caller does not need it.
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

// Pays the reward into the inventory and leaves in m_Granted and m_Word what GetAnnouncement later
// reads. The amount shown is the amount really paid, which for refills can be less than the amount
// asked for.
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
        // Refills stop at the limit: with a limit of 10, 8 held and 5 offered, 2 are granted and
        // the count becomes 10. A player already above the limit gets 0 and, thanks to the max,
        // loses nothing.
        m_Granted = std::min(std::max(limit - held, 0), grant);
        // The second argument says whether the new count reaches the limit; in the example 8 + 2
        // >= 10 makes it true.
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
    // An unknown kind pays nothing, and its empty word makes the announcement empty too.
    default:
        m_Granted = 0;
        m_Word.clear();
        break;
    }
    // Saved while the pop-up is still being set up, so keeping the reward does not depend on the
    // player pressing 'okay'.
    if (cGameBase* game = GetGame())
        game->SaveGame();
}

// Grants before it loads anything: the reward is paid here, not when the pop-up shows or closes,
// so a second call pays again. Bind needs the loaded anchors, and the panel is parked hidden until
// the first active Update or the first activation message calls Show.
int CoinsAwardedState::Setup(int kind, int amount, int counter, bool showBackground)
{
    m_Kind = kind;
    m_bShowBackground = showBackground;
    Grant(ActiveInventory(), kind, amount, counter);
    m_Anchors.Load("UI/CoinsAwarded/CoinsAwarded", 0, HudCamera(), 0);
    Bind();
    SlidePanel(m_Panel.Get(), true, true);
    m_bShowPending = true;
    return 1;
}

void CoinsAwardedState::Bind()
{
    KestSceneNode* main = Child(m_Anchors.FindAnchor(2, 1), kMain, kSceneNodeType);
    m_Background.Set(Child(main, TypeId('b', 'g', 'r', ' '), TypeId()));
    KestSceneNode* panel = Child(main, kSlid, *SlideTransitionNode::StaticType());
    // Two layouts are accepted: a slide transition node is preferred, then a 'sudn' panel of the
    // same name.
    if (!panel)
        panel = Child(main, kSlid, kPanelSizeType);
    m_Panel.Set(panel);
    m_Text.Set(TextChild(panel, TypeId('t', 'x', 't', '2')));
}

// Gives "2 energy refills" for an amount of 2. An amount of 0 gives the word alone, which is how
// "full energy" reads without a number in front.
std::string CoinsAwardedState::GetAnnouncement() const
{
    if (m_Granted == 0)
        return m_Word;
    char amount[32];
    // Plain digits stand in when the grouped form cannot be written.
    if (!FormatGroupedInteger(amount, sizeof(amount), m_Granted))
        std::snprintf(amount, sizeof(amount), "%d", m_Granted);
    return std::string(amount) + " " + m_Word;
}

void CoinsAwardedState::Show()
{
    // The text goes in through "%s", so a percent sign in it would not be read as a format.
    KestFontHandleBase::SetText(m_Text.Get(), "%s", GetAnnouncement().c_str());
    PlaySlideInSound();
    // Jumps to the hidden end first, so the entrance starts from there even if an earlier showing
    // left the panel in view.
    SlidePanel(m_Panel.Get(), true, true);
    SlidePanelFrom(m_Panel.Get(), false, 2, false);
    SetPlaying(m_Background.Get(), m_bShowBackground);
    m_bClosing = false;
    m_bFinished = false;
    m_bBlocks = true;
}

int CoinsAwardedState::Update()
{
    // Tested before m_bFinished, so a closing pop-up stays alive until its slide-out has ended.
    // Without a panel there is nothing to wait for and it ends at once.
    if (m_bClosing)
        return !m_Panel.Get() || HasPanelArrivedOut(m_Panel.Get()) ? 0 : 1;
    if (m_bFinished)
        return 0;
    // Setup may run before the state is on the list, so the slide-in and its sound wait until the
    // state is active.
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
        // A pop-up that gets covered ends at its next Update, unless a reactivation clears the
        // flag first.
        m_bFinished = true;
        return 1;
    }
    if (IsGameStateReactivation(sender, message))
    {
        m_Anchors.PlayAnchors();
        // Input opens one engine frame later, so a release in the very frame of the reactivation
        // is not taken as an answer.
        m_InputFrame = EngineFrame() + 1;
        if (m_bDeactivated)
        {
            m_bClosing = false;
            m_bFinished = false;
            m_bBlocks = true;
        }
        else
        {
            // First activation, with no deactivation before it: Show runs here, and clearing the
            // pending flag keeps Update from showing the pop-up and playing its sound a second
            // time.
            m_bShowPending = false;
            Show();
        }
        m_bDeactivated = false;
        return 1;
    }
    // This screen answers the release of 'okay', while the offers below answer the press.
    if (sender && message && *sender == kOkay && *message == ButtonReleaseMessageId() && m_bActive &&
        EngineFrame() >= m_InputFrame)
    {
        PlayButtonSound(*sender);
        m_bBlocks = false;
        SlidePanelFrom(m_Panel.Get(), true, 3, false);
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

// Phases: 0 starts the slide-in, 1 waits for it, 2 rests; 3 and 4 clear the pages for the "no
// video" notice, 8 follows it; 6 and 7 clear them for the award, and kPhaseAfterRefill follows
// that. It starts in 9, where Update returns 0, until Setup calls Show.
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
    LogOnline("Out of energy state");
    return 1;
}

void OutOfEnergyState::Bind()
{
    // Emptied first, so binding again does not list a page twice.
    m_Pages.clear();
    KestSceneNode* main = Child(m_Anchors.FindAnchor(2, 1), kMain, kSceneNodeType);
    KestSceneNode* page = Child(main, kPage, kPanelSizeType);
    // Here the 'sudn' panel is tried first and the slide transition second, the reverse of
    // CoinsAwardedState.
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
    KestFontHandle* offer = TextChild(page, TypeId('o', 'f', 'f', 'e'));
    m_OfferLine.Set(offer);
    const TextPrintCommand* words = offer ? offer->GetPrintCommand(0) : nullptr;
    // Keeps the layout's own offer line, because RefreshTimer overwrites the node with the "more
    // needed" text and has to be able to put it back. It is copied by its stored length; a missing
    // node or text gives an empty line.
    m_OfferText = words && words->text ? std::string(words->text, size_t(words->length)) : std::string();
    if (page)
        m_Pages.push_back(page);
    if (KestSceneNode* corner = Child(m_Anchors.FindAnchor(0, 0), kPage, *SlideTransitionNode::StaticType()))
        m_Pages.push_back(corner);
}

void OutOfEnergyState::Show()
{
    PlaySlideInSound();
    // Puts the page at its shown end without a slide, which is why the phase can go straight to 2,
    // at rest.
    SlidePanel(m_MainPage.Get(), false, true);
    m_bBlocks = true;
    m_Phase = 2;
    m_bPushing = false;
    m_bBackPressed = false;
    m_RefillAmount = 0;
    RefreshTimer();
}

// Without an inventory the answer is false, so the offer then shows its "not full" part.
bool OutOfEnergyState::IsEnergyFull() const
{
    PlayerInventory* inventory = ActiveInventory();
    return inventory && inventory->GetEnergyRefills() >= MaxRefills(inventory);
}

void OutOfEnergyState::RefreshTimer()
{
    // The offer comes back after a refill (or a visit to the shop) that changed the gold held.
    const bool full = IsEnergyFull();
    ShowGoldHeld(m_MainPage.Get(), kGoldPrice, !full);
    // Too little gold: the offer's line says what is missing instead of the offer.
    PlayerInventory* held = ActiveInventory();
    // Stays 0 without an inventory or with full energy, so the layout's own line is used then.
    // Holding one gold less than the price gives 1, and the line asks for 1 more.
    const int missing = held && !full ? kGoldPrice - int(held->GetPremiumCurrency()) : 0;
    if (missing > 0)
        KestFontHandleBase::SetText(m_OfferLine.Get(), "%d refills cost %d gold: %d more needed", kGoldRefills,
                                    kGoldPrice, missing);
    else
        KestFontHandleBase::SetText(m_OfferLine.Get(), "%s", m_OfferText.c_str());
    SetPlaying(m_Full.Get(), full);
    if (full)
    {
        SetPlaying(m_NotFull.Get(), false);
        return;
    }
    SetPlaying(m_NotFull.Get(), true);
    // The texts are hidden first and come back only at the end, so when the refill item is missing
    // no stale time stays on screen.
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
    // Only the figure and the unit are written; 'nre0' keeps the layout's words. With 90 seconds
    // left they read "2" and "MINUTES".
    KestFontHandleBase::SetText(m_Texts[1].Get(), "%d", figure);
    KestFontHandleBase::SetText(m_Texts[2].Get(), "%s", unit);
    for (int i = 0; i < 3; ++i)
        SetPlaying(m_Texts[i].Get(), true);
}

int OutOfEnergyState::Update()
{
    // 'back' ends the state at once, without a slide-out.
    if (m_bBackPressed)
        return 0;
    // Runs before the active check, so the countdown stays current while another state covers the
    // offer.
    RefreshTimer();
    if (!m_bActive)
        return 1;
    std::string reward;
    bool skipped = false;
    // Empties the queue of this offer's results in one Update. A skipped video is taken out as
    // well, but neither reported nor paid.
    while (TakeVideoReward(kVideoRewardEnergy, &reward, &skipped))
    {
        if (skipped)
            continue;
        // Reported before the amount is read, so a video whose amount is refused still counts as
        // played.
        ReportVideoReward("OutOfEnergyState");
        // Only a positive grant refills: no negative energy.
        const int amount = ReadVideoAmount(reward.c_str(), "EnergyRefill_", 0, VideoOffers().maxEnergyRefills);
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
    case kPhaseAfterRefill:
        // The refill's pop-up has closed. Energy filled up, the player is out of energy no
        // more: the offer leaves, and the screen below takes the player's next press. A part
        // refill brings the offer back with the time to the next one.
        if (IsEnergyFull())
            return 0;
        [[fallthrough]];
    case 0:
        BringPagesIn(m_Pages, m_MainPage.Get());
        m_Phase = 1;
        break;
    case 1:
        if (AllShown(m_Pages))
            m_Phase = 2;
        break;
    case 3:
        SlideAllOut(m_Pages);
        m_Phase = 4;
        break;
    case 4:
        // The notice waits for every page to be gone, so it does not appear over an offer still
        // sliding out.
        if (!AllHidden(m_Pages))
            break;
        PushVideoUnavailableNotice(this, 0);
        m_Phase = 8;
        break;
    case 6:
        SlideAllOut(m_Pages);
        m_Phase = 7;
        break;
    case 7:
    {
        if (!AllHidden(m_Pages))
            break;
        CoinsAwardedState* award = new CoinsAwardedState();
        // Setup already pays the refills, so the check in kPhaseAfterRefill sees the new count.
        award->Setup(kRewardEnergyRefills, m_RefillAmount, 0, false);
        // Marks the push as the offer's own: a deactivation that arrives inside PushState then
        // leaves the anchors playing and m_InputFrame as it was.
        m_bPushing = true;
        if (game)
            game->PushState(award, kPlaceAbove, this);
        else
            delete award;
        m_bPushing = false;
        m_bVideoReward = false;
        m_Phase = kPhaseAfterRefill;
        break;
    }
    // Update returns early while the state is inactive, so the pages come back only once the offer
    // is on top again.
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
        // Only a push from phase 7 skips this; the "no video" notice and foreign states pause the
        // offer and close its input.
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
        // Coming back from a covering state only refreshes the texts and keeps the phase, so
        // phases 8 and kPhaseAfterRefill can carry on. Show would reset the phase to 2 and lose
        // them.
        if (m_bDeactivated)
            RefreshTimer();
        else if (m_Phase != 9)  // a state never set up stays unset, and finishes
            Show();
        m_bDeactivated = false;
        return 1;
    }
    // Whatever is not a press on an active, open offer goes to the base class. From here on a
    // press counts as handled, even when the button is unknown or buys nothing.
    if (!sender || !message || *message != ButtonDownMessageId() || !m_bActive || EngineFrame() < m_InputFrame)
        return GameState::HandleMessage(sender, message);
    PlayButtonSound(*sender);
    if (*sender == kWatchVideo)
    {
        // A started video leaves the phase alone: its result arrives later through the queue that
        // Update reads. When none starts, phase 3 leads to the notice.
        if (!StartVideo(VideoOffers().energyPlacement))
            m_Phase = 3;
    }
    else if (*sender == kUseGold)
    {
        PlayerInventory* inventory = ActiveInventory();
        // Gold is only spent when there is energy to refill. Too little gold buys nothing: the
        // offer's line says how much is missing, and the button is drawn as unavailable.
        if (inventory && inventory->GetPremiumCurrency() >= kGoldPrice && !IsEnergyFull())
        {
            // Paid at the press; the refills follow in phase 7, when the award state is set up
            // after the pages have left.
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

// ---------------------------------------------------------------------------
// ExtendLevelTimeState
// ---------------------------------------------------------------------------

namespace
{
/// Starts the panel's slide-out unless it is hidden or already sliding out.
void SlideOutUnlessLeaving(KestSceneNode* panel)
{
    // When the panel has no transition, only the arrived-out test decides, and the slide-out is
    // requested.
    TransitionNode* transition = AsPanelTransition(panel);
    if (!HasPanelArrivedOut(panel) && !(transition && transition->IsTransitioningOut()))
        SlidePanel(panel, true, false);
}

/// An event with one parameter through the game's analytics.
void SendEvent(const char* name, const char* key, const char* value)
{
    if (cGameBase* game = GetGame())
    {
        const char* keys[1] = {key};
        const char* values[1] = {value};
        game->SendEvent(name, keys, values, 1);
    }
}

} // namespace

const TypeName& ExtendLevelTimeState::StaticTypeName()
{
    static const TypeName s_Type("ExtendLevelTimeState");
    return s_Type;
}

// Phases: 0 and 1 bring the page in, 2 rests on it; 3 swaps it for the confirmation, 4 waits for
// that and 5 rests on it; 6 and 7 clear the page for the "no video" notice and 10 follows it; 8
// and 9 slide everything out. 11 is both "not set up" and "finished": Update returns 0 there.
ExtendLevelTimeState::ExtendLevelTimeState()
    : GameState("ExtendLevelTimeState"), m_Phase(11), m_Anchors(this, 0.3075f, 0.8f), m_bBlocks(true),
      m_InputFrame(1), m_bDeactivated(false), m_bVideoReward(false)
{
}

int ExtendLevelTimeState::Setup()
{
    {
        // Offered during play, while resource loading is off.
        ScopedLoadingEnabled loading(true);
        m_Anchors.Load("UI/ExtendLevelTimeState/ExtendLevelTimeState", 0, HudCamera(), 0);
    }
    // Loading is allowed only inside the block above; the lookups from here on work on nodes that
    // are already loaded.
    KestSceneNode* centre = m_Anchors.FindAnchor(2, 1);
    m_Page.Set(Child(centre, kPage, kPanelSizeType));
    KestSceneNode* confirmation = Child(centre, TypeId('v', 'c', 'o', 'm'), kPanelSizeType);
    m_Confirmation.Set(confirmation);
    m_Text.Set(TextChild(Child(confirmation, TypeId('d', 'e', 's', 'c'), kSceneNodeType), TypeId('t', 'x', 't', '2')));
    Reset();
    LogOnline("Extend Level Time State");
    return 1;
}

// Back to the start: both panels jump to their hidden ends, and phase 0 lets the next active
// Update slide the page in. Setup and the first activation both come through here.
void ExtendLevelTimeState::Reset()
{
    // Without a gold to pay with, the gold button shows that it buys nothing now.
    ShowGoldHeld(m_Page.Get(), 1);
    SlidePanel(m_Page.Get(), true, true);
    SlidePanel(m_Confirmation.Get(), true, true);
    m_bBlocks = true;
    m_Phase = 0;
    m_bVideoReward = false;
}

namespace
{
Level* CurrentLevel()
{
    cGameBase* game = GetGame();
    return game ? game->GetLevelMgr().GetCurrentLevel() : nullptr;
}
} // namespace

// -1 stands for "no current level"; ExtendLevelTime tests for exactly that value, so the two must
// change together.
float ExtendLevelTimeState::GetLevelRemainingTime()
{
    Level* level = CurrentLevel();
    return level ? level->GetTimeRemaining() : -1.0f;
}

// Moves the limit, not the clock: with 95 seconds elapsed and 30 asked for, the limit becomes 125
// and 30 remain. Without a level nothing happens.
void ExtendLevelTimeState::SetLevelRemainingTime(float seconds)
{
    // Also a level whose clock has run past its limit gets the whole remaining time.
    if (Level* level = CurrentLevel())
        level->SetTimeLimit(level->GetElapsedTime() + seconds);
}

// Adds to what is left: with 4.5 seconds remaining and 30 granted, the level is set to 35.49. The
// event is sent even when there is no level to extend.
void ExtendLevelTimeState::ExtendLevelTime(int seconds, bool byGold)
{
    const float remaining = GetLevelRemainingTime();
    // No negative extensions.
    if (remaining != -1.0f && seconds > 0)
        SetLevelRemainingTime(remaining + float(seconds) + 0.99f);
    SendEvent("ExtendLevelTime", "ExtendMethod", byGold ? "Gold" : "Video");
}

// True means the text was this offer's to take, not that time was added. Unlike the energy and
// gold offers, a text without a readable amount falls back to kSecondsForGold; a refused amount
// leaves the phase as it was.
bool ExtendLevelTimeState::GrantVideoReward(const char* text)
{
    if (!IsOwnOrUnknownReward(text, kVideoRewardTime))
        return false;
    ReportVideoReward("ExtendLevelTime");
    const int seconds = ReadVideoAmount(text, "TimeExtend_", kSecondsForGold, VideoOffers().maxSeconds);
    if (seconds < 1)
        return true;
    m_Phase = 3;
    ExtendLevelTime(seconds, false);
    m_bVideoReward = true;
    return true;
}

int ExtendLevelTimeState::Update()
{
    if (!m_bActive)
        return 1;
    std::string reward;
    bool skipped = false;
    // The phase is tested first, so an offer that is finished or not set up takes nothing and
    // leaves the reward in the queue.
    while (m_Phase != 11 && TakeVideoReward(kVideoRewardTime, &reward, &skipped))
    {
        if (!skipped)
            GrantVideoReward(reward.c_str());
    }
    KestSceneNode* page = m_Page.Get();
    KestSceneNode* confirmation = m_Confirmation.Get();
    switch (m_Phase)
    {
    case 0:
        SlidePanel(page, false, false);
        m_Phase = 1;
        break;
    case 1:
        // A layout without the page has nothing to slide in.
        if (!page || HasPanelArrivedIn(page))
            m_Phase = 2;
        break;
    case 3:
        // The slide-out starts once, from where the page rests; restarting it every update
        // would hold the page in place.
        if (HasPanelArrivedIn(page))
            SlidePanel(page, true, false);
        // The confirmation starts only once the page is completely out, so the two are not in view
        // together. Until then this phase repeats.
        if (HasPanelArrivedOut(page))
        {
            // The confirmation names the gold price's seconds, whatever was granted.
            KestFontHandleBase::SetText(m_Text.Get(), "%d seconds!", kSecondsForGold);
            SlidePanel(confirmation, false, false);
            m_Phase = 4;
        }
        break;
    case 4:
        // A layout without the confirmation counts as arrived. Phase 5 has no case of its own: it
        // rests there until a press.
        if (!confirmation || HasPanelArrivedIn(confirmation))
            m_Phase = 5;
        break;
    case 6:
        SlidePanel(page, true, false);
        m_Phase = 7;
        break;
    case 7:
        if (HasPanelArrivedOut(page))
        {
            // The only offer that passes 1 for the notice's fit-to-screen background; the other
            // two pass 0.
            PushVideoUnavailableNotice(this, 1);
            m_Phase = 10;
        }
        break;
    case 10:
        m_Phase = 0;
        break;
    case 8:
        // A page that shows (or is still sliding in) slides out; a hidden page stays hidden and
        // a page already on its way out is not restarted.
        SlideOutUnlessLeaving(page);
        SlideOutUnlessLeaving(confirmation);
        m_Phase = 9;
        break;
    case 9:
        // Both panels must be out, because 'back' is accepted with either one showing. The next
        // active Update then returns 0.
        if (HasPanelArrivedOut(page) && HasPanelArrivedOut(confirmation))
        {
            m_bVideoReward = false;
            m_Phase = 11;
        }
        break;
    case 11:
        return 0;
    default:
        break;
    }
    return 1;
}

// 2 is the page at rest and 5 the confirmation, so 'back' works on both.
bool ExtendLevelTimeState::IsPanelAtRest() const
{
    return m_Phase == 2 || m_Phase == 5;
}

int ExtendLevelTimeState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (IsGameStateDeactivation(sender, message))
    {
        m_InputFrame = kNoInput;
        m_Anchors.PauseAnchors();
        m_bDeactivated = true;
        return 1;
    }
    if (IsGameStateReactivation(sender, message))
    {
        m_Anchors.PlayAnchors();
        m_InputFrame = EngineFrame() + 1;
        // Only the first activation starts over. Coming back from the notice keeps phase 10, which
        // then brings the page in again.
        if (!m_bDeactivated && m_Phase != 11)
            Reset();
        m_bDeactivated = false;
        return 1;
    }
    if (!sender || !message || *message != ButtonDownMessageId() || !m_bActive || EngineFrame() < m_InputFrame)
        return GameState::HandleMessage(sender, message);
    // Only a panel at rest takes presses: a touch meant for the hunt that lands on the offer
    // while it slides in (or on its way out) spends no gold.
    if (!IsPanelAtRest())
        return 1;
    PlayButtonSound(*sender);
    if (*sender == kUseGold)
    {
        PlayerInventory* inventory = ActiveInventory();
        if (inventory && inventory->GetPremiumCurrency() >= 1)
        {
            // The price of 1 gold also stands in the test above and in Reset's ShowGoldHeld call;
            // all three must change together, or the button would show the wrong availability.
            inventory->SpendPremiumCurrency(1);
            // The time is added at once, before the page has left; phase 3 only swaps the panels.
            ExtendLevelTime(kSecondsForGold, true);
            m_Phase = 3;
            m_bVideoReward = false;
        }
    }
    else if (*sender == kWatchVideo)
    {
        if (!StartVideo(VideoOffers().levelTimePlacement))
            m_Phase = 6;
    }
    else if (*sender == kBack)
    {
        m_Phase = 8;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// GetCurrencyState
// ---------------------------------------------------------------------------

const TypeName& GetCurrencyState::StaticTypeName()
{
    static const TypeName s_Type("GetCurrencyState");
    return s_Type;
}

// Phases: 0 and 1 bring the pages in, 2 rests and polls the content service, 3 and 4 lead to the
// "no video" notice, 9 and 10 to the gold award, and 11 follows either. There is no "not set up"
// phase here: it starts in 2.
GetCurrencyState::GetCurrencyState()
    : GameState("GetCurrencyState"), m_Phase(2), m_Anchors(this, 0.3075f, 0.8f), m_bBlocks(true),
      m_bBackPressed(false), m_InputFrame(1), m_bDeactivated(false), m_bPauseOnDeactivation(true), m_GoldAmount(0)
{
}

int GetCurrencyState::Setup()
{
    LoadLayout(0);
    BindNodes();
    Show();
    return 1;
}

void GetCurrencyState::LoadLayout(int reload)
{
    m_Anchors.Load("UI/GetCurrencyState/GetCurrencyState", reload, HudCamera(), 0);
}

// m_Pages holds plain pointers into the loaded layout, so each new load needs this call again
// before the pages are used. Missing corner or bottom pages are left out of the list, and the
// waits then do not depend on them.
void GetCurrencyState::BindNodes()
{
    m_Pages.clear();
    KestSceneNode* main = Child(m_Anchors.FindAnchor(2, 1), kPage, kPanelSizeType);
    m_MainPage.Set(main);
    if (main)
        m_Pages.push_back(main);
    if (KestSceneNode* corner = Child(m_Anchors.FindAnchor(0, 0), kPage, *SlideTransitionNode::StaticType()))
        m_Pages.push_back(corner);
    if (KestSceneNode* bottom = Child(m_Anchors.FindAnchor(2, 2), kSlid, *SlideTransitionNode::StaticType()))
        m_Pages.push_back(bottom);
}

// A full restart: every page jumps to its shown end, a gold amount not yet awarded is dropped, and
// the placement's content is preloaded so that phase 2 can find it ready.
void GetCurrencyState::Show()
{
    m_Phase = 2;
    m_Anchors.PlayAnchors();
    for (KestSceneNode* page : m_Pages)
        SlidePanel(page, false, true);
    m_GoldAmount = 0;
    GetKestContentService().PreloadContent(GetPlacementName());
    Resume();
}

// The part of Show that a return from a covering state needs. It leaves m_Phase alone, so phase 11
// can still bring the pages back.
void GetCurrencyState::Resume()
{
    m_bBlocks = true;
    m_bPauseOnDeactivation = true;
}

bool GetCurrencyState::GrantVideoReward(const char* text)
{
    if (!IsOwnOrUnknownReward(text, kVideoRewardGold))
        return false;
    ReportVideoReward("GetCurrencyState");
    const int amount = ReadVideoAmount(text, "PremiumCurrency_", 0, VideoOffers().maxGold);
    // The fallback amount is 0, so an unknown text is taken from the queue but starts no award.
    if (amount > 0 && ActiveInventory())
    {
        m_GoldAmount = amount;
        m_Phase = 9;
    }
    return true;
}

int GetCurrencyState::Update()
{
    if (m_bBackPressed)
        return 0;
    if (!m_bActive)
        return 1;
    switch (m_Phase)
    {
    case 0:
        BringPagesIn(m_Pages, m_MainPage.Get());
        m_Phase = 1;
        break;
    case 1:
        if (AllShown(m_Pages))
            m_Phase = 2;
        break;
    case 2:
    {
        KestContentService& content = GetKestContentService();
        // Asked at each active Update at rest, so content that becomes ready late is still
        // requested.
        if (content.GetPlacementState(GetPlacementName()) == KestContentService::kPlacementReady)
            content.RequestContent(GetPlacementName());
        break;
    }
    case 3:
        SlideAllOut(m_Pages);
        m_Phase = 4;
        break;
    case 4:
        if (AllHidden(m_Pages))
        {
            PushVideoUnavailableNotice(this, 0);
            m_Phase = 11;
        }
        break;
    case 9:
        // Only the main page makes room for the award; BringPagesIn later slides just that page
        // back.
        SlidePanel(m_MainPage.Get(), true, false);
        m_Phase = 10;
        break;
    case 10:
        if (!m_MainPage.Get() || HasPanelArrivedOut(m_MainPage.Get()))
        {
            CoinsAwardedState* award = new CoinsAwardedState();
            award->Setup(kRewardGold, m_GoldAmount, 0, false);
            // Keeps the anchors playing if the deactivation arrives during the push, so the pages
            // left in view go on under the award. HandleMessage still closes the input.
            m_bPauseOnDeactivation = false;
            PushAbove(award, this);
            m_bPauseOnDeactivation = true;
            m_Phase = 11;
        }
        break;
    case 11:
        m_Phase = 0;
        break;
    default:
        break;
    }
    std::string reward;
    bool skipped = false;
    // Runs after the switch, so a reward taken now sets phase 9 for the next Update and replaces
    // whatever phase the switch has just chosen.
    while (TakeVideoReward(kVideoRewardGold, &reward, &skipped))
    {
        if (!skipped)
            GrantVideoReward(reward.c_str());
    }
    return 1;
}

int GetCurrencyState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (IsGameStateDeactivation(sender, message))
    {
        m_InputFrame = kNoInput;
        if (m_bPauseOnDeactivation)
            m_Anchors.PauseAnchors();
        m_bDeactivated = true;
        return 1;
    }
    if (IsGameStateReactivation(sender, message))
    {
        m_Anchors.PlayAnchors();
        m_InputFrame = EngineFrame() + 1;
        // A return keeps the running phase through Resume; the first activation gets the full
        // Show.
        if (m_bDeactivated)
            Resume();
        else
            Show();
        m_bDeactivated = false;
        return 1;
    }
    if (!sender || !message || *message != ButtonDownMessageId() || !m_bActive || EngineFrame() < m_InputFrame)
        return GameState::HandleMessage(sender, message);
    PlayButtonSound(*sender);
    static const TypeId s_FreeGold('f', 'g', 'o', 'l'), s_MoreGames('m', 'g', 'a', 'm');
    if (*sender == s_FreeGold)
    {
        if (!StartVideo(VideoOffers().freeGoldPlacement))
            m_Phase = 3;
    }
    else if (*sender == s_MoreGames)
    {
        // Needs no phase change: the pages stay as they are while the request goes to the content
        // service.
        GetKestContentService().RequestContent("more_games");
    }
    else if (*sender == kBack)
    {
        m_bBackPressed = true;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Power-up banners
// ---------------------------------------------------------------------------

const TypeName& VehiclePowerUpState::StaticTypeName()
{
    static const TypeName s_Type("VehiclePowerUpState");
    return s_Type;
}

const TypeName& WeaponPowerUpState::StaticTypeName()
{
    static const TypeName s_Type("WeaponPowerUpState");
    return s_Type;
}

// Common base of the two banners, which differ in name and layout; loading, binding, showing and
// ending are shared here.
PowerUpState::PowerUpState(const char* name, const char* layout)
    : GameState(name), m_Layout(layout), m_Anchors(this, 0.3075f, 0.8f)
{
}

int PowerUpState::Setup()
{
    LoadLayout(0);
    BindNodes();
    Show();
    return 1;
}

void PowerUpState::LoadLayout(int reload)
{
    m_Anchors.Load(m_Layout, reload, HudCamera(), 0);
}

void PowerUpState::BindNodes()
{
    // The banner is the layout's hold-timer node 'tasn'.
    static const TypeId s_Banner('t', 'a', 's', 'n');
    m_Banner.Set(Child(m_Anchors.FindAnchor(2, 1), s_Banner, TypeId()));
}

void PowerUpState::Show()
{
    // The banner's hold node runs on its own timer from here on: in, held, then out.
    if (KestSceneNode* banner = m_Banner.Get())
        banner->Play();
    // Jumps to the hidden end, then slides in, so a banner shown again repeats its whole entrance.
    SlidePanel(m_Banner.Get(), true, true);
    SlidePanel(m_Banner.Get(), false, false);
}

int PowerUpState::Update()
{
    if (!m_bActive)
        return 1;
    KestSceneNode* banner = m_Banner.Get();
    // A layout without the banner ends the state at its first active Update, since no slide-out
    // would ever finish it.
    if (!banner)
        return 0;
    // Relies on Show having started the slide-in: a banner still resting at its hidden end would
    // count as done and end the state at once.
    return HasPanelArrivedOut(banner) ? 0 : 1;
}
