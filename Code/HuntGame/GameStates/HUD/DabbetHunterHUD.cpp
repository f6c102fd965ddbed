/*
 * Binds the panels, buttons, sights and texts of the hunt's screen layout and drives them while
 * the hunt runs. Init binds the layout, LoadCrosshair the sights, and ResetHunt puts them into a
 * hunt's opening state, storing the level's lighting mode in m_LightingMode, which the sights, the
 * lamp, the night cover and the arrows then follow. Tick runs the countdowns, the ammunition ring,
 * the fade under the sights, the two dark-hunt aids and last the arrows. Play, Pause, Show and
 * Hide slide the panels in and out, held back by the number of series missions completed. Touch
 * queries and box measurements read the same bound nodes, so they answer for what is on the screen
 * at that moment.
 */
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"

#include "HuntGame/Manager/DabbetHunterGame.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetHunterShootingGallery.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "HuntGame/Objects/HuntLiveObjects.h"
#include "HuntGame/Objects/SoyMilkLevelTimerModifier.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestGame/GameStates/PlayerStatsBar.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/GameStates/Tutorials.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

namespace
{
// The first four ids are compared with the senders and messages in HandleMessage; kPauseId and
// kRestartId are also layout names, of the pause panel and the buttons in it. Ids have four
// characters, so shorter ones are padded with a space.
const TypeId kLevelSenderId('l', 'e', 'v', 'l');
const TypeId kPauseId('p', 'a', 'u', 's');
const TypeId kRestartId('r', 'e', 's', 't');
const TypeId kReleaseId('r', 'e', 'l', ' ');
const TypeId kSlideName('s', 'l', 'i', 'd');
const TypeId kCountersName('c', 'o', 'u', 'n');
const TypeId kScoreBoxName('s', 'b', 'o', 'x');
const TypeId kInactiveBoxName('g', 'b', 'i', 'n');
const TypeId kActiveBoxName('g', 'b', 'a', 'c');
// Both arrows carry this name; the anchor the search starts from tells the left one from the right
// one.
const TypeId kIndicatorName('i', 'n', 'd', 'i');
// Used in two places: for the lamp under the bottom left anchor, and for the night sprite inside
// the normal sights.
const TypeId kTorchName('t', 'o', 'r', 'c');
const TypeId kNightVisionName('n', 'v', 'i', 's');
const TypeId kSpriteName('s', 'p', 'r', 'i');
const TypeId kSwitchName('s', 'w', 'i', 't');
const TypeId kFireName('f', 'i', 'r', 'e');
const TypeId kReloadName('r', 'e', 'l', 'o');
const TypeId kBoxName('b', 'o', 'x', ' ');
const TypeId kEdgeNames[4] = {TypeId('l', 'e', 'f', '0'), TypeId('l', 'e', 'f', '1'), TypeId('r', 'i', 'g', '0'),
                              TypeId('r', 'i', 'g', '1')};
const TypeId kTimerName('t', 'i', 'm', 'e');
const TypeId kStatusPanelName('s', 'i', 't', 'e');
const TypeId kStatusTextName('s', 't', 'e', 'x');
const TypeId kMissionDetailName('m', 'd', 'e', 't');
const TypeId kUnachievedName('u', 'n', 'a', 'c');
const TypeId kAchievedName('a', 'c', 'h', 'i');
const TypeId kIconName('i', 'c', 'o', 'n');
const TypeId kTitleName('t', 'i', 't', 'l');
const TypeId kTargetName('t', 'a', 'r', 'g');
const TypeId kLine0Name('d', 'e', 's', '0');
const TypeId kLine1Name('d', 'e', 's', '1');
// Names both the normal sights' node under the crosshair and the plain sprite inside that node.
const TypeId kNormalName('n', 'o', 'r', 'm');
const TypeId kSegmentName('s', 'e', 'g', 'm');
const TypeId kZoomName('z', 'o', 'o', 'm');
/// The scope's view draws just under the HUD's boxes and buttons (order 100 on).
const int kScopeSortPriority = 99;
const TypeId kZoomTorchName('z', 't', 'o', 'r');

/// Anchor grid places (column, row).
enum
{
    // These index the grid handed to GetAnchor and FindAnchor. Columns 1 and 3 are not used here,
    // which is why the centre is 2 and the right side 4.
    kLeft = 0,
    kCentre = 2,
    kRight = 4,
    kTop = 0,
    kMiddle = 1,
    kBottom = 2,
};

// Counted down only while the banner's panel reports that it is in.
const float kBannerSeconds = 3.0f;
const float kStatusTextSeconds = 0.65f;
// What the top box, its edges and the pause button fade towards while the sights lie over the box.
const float kFadedOpacity = 0.3f;
const float kFadeHalfLife = 0.1f;
const float kBannerTextWidth = 180.0f;
// The lamp's arrow appears once the lamp's sprite lies wholly outside 0 to this width.
const float kScreenWidth = 480.0f;
// How long the lamp waits between letting one target go and picking the next: shorter for gallery
// targets than for creatures.
const float kSpotlightTargetInterval = 0.1f;
const float kSpotlightCreatureInterval = 0.5f;
// Kept squared (360000) so that PickSpotlightCreature can compare squared distances without taking
// a root. The distance is in world units, not HUD units.
const float kSpotlightNearRadiusSquared = 600.0f * 600.0f;
const float kSpotlightEdgeMargin = 50.0f;
const float kSpotlightDoeSeconds = 1.75f;
const float kSpotlightHalfLife = 0.2f;

// The name is a static inside the function, so it is built at the first call and does not depend
// on the order in which global objects are constructed.
const TypeName& LevelTimeUpName()
{
    static const TypeName s_Name("LevelTimeUp");
    return s_Name;
}

const TypeName& CashNoteName()
{
    static const TypeName s_Name("CashNote");
    return s_Name;
}

// Takes null, so callers can pass an unbound node straight in, and calls SetVisible only on a
// change, which lets per-frame code such as the ammunition ring call it freely.
void SetShown(KestSceneNode* node, bool visible)
{
    if (node && node->IsVisible() != visible)
        KestSceneNode::SetVisible(node, visible);
}

// Play and Pause serve here as an on and off switch. For a button this also decides touches:
// CollectTouchButtons leaves out a button that is not playing.
void PlayNode(KestSceneNode* node, bool play)
{
    if (!node)
        return;
    if (play)
        node->Play();
    else
        node->Pause();
}

void SlideIn(SlideTransitionNode* panel, bool instant)
{
    if (panel)
        panel->Start(TransitionNode::kDirectionIn, instant ? 1 : 0);
}

void SlideOut(SlideTransitionNode* panel, bool instant)
{
    if (panel)
        panel->Start(TransitionNode::kDirectionOut, instant ? 1 : 0);
}

// Slides along one of the panel's variants, chosen by direction. Callers pass 1 for the top centre
// anchor, and 0 for the mission banner except in HideBanners.
void SlideAlong(SlideTransitionNode* panel, bool out, int direction, bool instant)
{
    if (panel)
        panel->StartVariant(out ? TransitionNode::kDirectionOut : TransitionNode::kDirectionIn, direction,
                            instant ? 1 : 0);
}

// Null without a game or when the current level yields no hunt story. Callers take null as "no
// hunt": the lighting mode falls back to none and the aiming scheme to -1.
DabbetHunterStory* CurrentStory()
{
    cGameBase* game = GetGame();
    return game ? AsDabbetHunterStory(game->GetLevelMgr().GetCurrentLevel()) : nullptr;
}

// Decides three things: how long the lamp waits, whether it picks gallery targets or creatures,
// and whether the arrows look for targets off the screen. A null story counts as no target mode.
bool IsTargetMode(const DabbetHunterStory* story)
{
    return story &&
           (story->GetPlayMode() == kPlayModeTargetsDefault || story->GetPlayMode() == kPlayModeTargetsDabbet);
}

// Null counts as not playing, so the result of a NodeCast can be tested without a check of its
// own.
bool IsPlaying(const KestSceneNode* node)
{
    return node && node->GetState() == kSceneNodePlaying;
}

/// Moves the node so its world position is (x, y): its parent's world position comes off.
/// How far left of the view a dark hunt's closed cover puts its clear circle: two views' widths
/// (the cover reaches well past three views on every side of the circle).
const float kClosedCoverOffset = 960.0f;

// The node must not be null. Only the parent's position is taken off, not any turn or scale it
// has: with the parent at (100, 20), a goal of (130, 50) sets the local position (30, 30). A node
// without a parent takes the goal as it is.
void PlaceAtWorld(KestSceneNode* node, float x, float y)
{
    float local[2] = {x, y};
    if (KestSceneNode* parent = node->GetParent())
    {
        const float* origin = parent->GetWorldPosition();
        local[0] -= origin[0];
        local[1] -= origin[1];
    }
    node->SetPosition2D(local);
}

/// The completed "Hunting Series" missions of "Theme 0"; -1 when either group is missing.
int CountHuntingSeriesCompleted()
{
    // The -1 lies below both unlock counts, so a missing group keeps the HUD and the pause button
    // locked, just as no completed mission does.
    cGameBase* game = GetGame();
    MissionManager* missions = game ? game->GetMissionManager() : nullptr;
    AchievementGroup* theme = missions ? missions->FindGroup("Theme 0") : nullptr;
    AchievementGroup* series = theme ? theme->FindSubGroup("Hunting Series") : nullptr;
    return series ? series->CountCompletedAchievements() : -1;
}
} // namespace

// ---------------------------------------------------------------------------
// DabbetHunterHUD
// ---------------------------------------------------------------------------

DabbetHunterHUD::DabbetHunterHUD()
    : m_bScopedWeapon(false), m_StatusTextTime(0.0f), m_BannerTime(0.0f), m_bBannerPending(false),
      m_SpotlightTimer(0.0f), m_SpotlightState(2), m_LightingMode(kLightingNone), m_SmallCreaturesLit(0),
      m_DoesLit(0), m_TargetOpacity(1.0f), m_Opacity(1.0f)
{
}

// The ring root is a member, not a node the scene owns, so it has to leave its parent before it is
// destroyed; otherwise 'norm' would still hold a child that no longer exists.
DabbetHunterHUD::~DabbetHunterHUD()
{
    // The ring root lives here; the crosshair's 'norm' node that holds it goes with the base.
    m_RingRoot.SetParent(nullptr);
}

const TypeName& DabbetHunterHUD::StaticTypeName()
{
    static const TypeName s_Name("DabbetHunterHUD");
    return s_Name;
}

const TypeName& DabbetHunterRunnerHUD::StaticTypeName()
{
    static const TypeName s_Name("DabbetHunterRunnerHUD");
    return s_Name;
}

const TypeName& DabbetHunterTimedModeHUD::StaticTypeName()
{
    static const TypeName s_Name("DabbetHunterTimedModeHUD");
    return s_Name;
}

DabbetHunterHUD* DabbetHunterHUD::FindCurrent()
{
    cGameBase* game = GetGame();
    return NodeCast<DabbetHunterHUD>(game ? game->GetCurrentLevelHud() : nullptr);
}

// One completed series mission unlocks the panels. Until then ResetHunt and Show leave it to the
// tutorial to bring them in.
bool DabbetHunterHUD::IsHudUnlocked()
{
    return CountHuntingSeriesCompleted() >= 1;
}

// Needs one mission more than the HUD itself, so with exactly one completed the panels come in
// while the pause button stays out.
bool DabbetHunterHUD::IsPauseButtonUnlocked()
{
    return CountHuntingSeriesCompleted() >= 2;
}

// Returns 0 without an engine or timer, which makes the countdowns stand still instead of running
// out.
float DabbetHunterHUD::GetFrameStep()
{
    EngineCore* engine = GetEngine();
    KestTimer* timer = engine ? engine->GetTimer(6) : nullptr;
    return timer ? timer->GetStep() : 0.0f;
}

// The order is top left, top right, bottom left, bottom right; any other index gives null.
SlideTransitionNode* DabbetHunterHUD::GetCornerPanel(int index) const
{
    switch (index)
    {
    case 0:
        return m_TopLeftPanel.Get();
    case 1:
        return m_TopRightPanel.Get();
    case 2:
        return m_BottomLeftPanel.Get();
    case 3:
        return m_BottomRightPanel.Get();
    default:
        return nullptr;
    }
}

// The layout is bound again after each base Init, whatever reload says, so that the references
// follow the nodes the base leaves in place.
void DabbetHunterHUD::Init(int reload)
{
    HUD::Init(reload);
    BindLayout();
}

// Works down from the anchors: the sliding panel of a corner is stored first and then serves as
// the root for the lookups inside it. A panel must therefore be bound before the parts it holds.
void DabbetHunterHUD::BindLayout()
{
    ScreenAlignedNodes& anchors = GetAnchors();

    SlideTransitionNode* topLeft = anchors.GetAnchor(kLeft, kTop);
    m_TopLeftPanel = FindHudChild<SlideTransitionNode>(topLeft, kSlideName);
    m_PausePanel = FindHudChild<SlideTransitionNode>(m_TopLeftPanel.Get(), kPauseId);
    m_Tallies.Bind(m_TopLeftPanel.Get(), kCountersName);

    SlideTransitionNode* topRight = anchors.GetAnchor(kRight, kTop);
    m_TopRightPanel = FindHudChild<SlideTransitionNode>(topRight, kSlideName);
    // The pause panel may sit in either upper corner; the top left one wins when both have it.
    if (!m_PausePanel.Get())
        m_PausePanel = FindHudChild<SlideTransitionNode>(m_TopRightPanel.Get(), kPauseId);
    m_ScoreBox.Bind(m_TopRightPanel.Get(), kScoreBoxName);
    // Box 0 is bound to 'gbin' and box 1 to 'gbac'. SetInfoPanelsActive and ResetHunt treat the
    // two alike, while GetOpenView measures both.
    m_WeaponBoxes[0].Bind(m_TopRightPanel.Get(), kInactiveBoxName, 0);
    m_WeaponBoxes[1].Bind(m_TopRightPanel.Get(), kActiveBoxName, 1);

    if (SlideTransitionNode* pause = m_PausePanel.Get())
    {
        // The hunt offers no restart from its pause panel: the first 'rest' button goes.
        if (KestSceneNode* restart = pause->FindChild(kRestartId, 0, *KestButton::StaticType()))
            restart->SetParent(nullptr);
        m_PauseButton = FindHudChild<KestButton>(pause, kPauseId);
        // This lookup runs after the first 'rest' button was detached, so it can bind only another
        // one in the panel. Without one the reference stays empty, and CollectTouchButtons passes
        // over it.
        m_RestartButton = FindHudChild<KestButton>(pause, kRestartId);
    }

    SlideTransitionNode* bottomLeft = anchors.GetAnchor(kLeft, kBottom);
    m_LeftIndicator = FindHudChild<KestSpriteHandle>(bottomLeft, kIndicatorName);
    m_BottomLeftPanel = FindHudChild<SlideTransitionNode>(bottomLeft, kSlideName);
    m_Spotlight = FindHudChild<KestSceneNode>(bottomLeft, kTorchName);
    m_SpotlightSprite = FindHudChild<KestSpriteHandle>(m_Spotlight.Get(), kSpriteName);
    m_NightVision = FindHudChild<KestSceneNode>(bottomLeft, kNightVisionName);

    SlideTransitionNode* bottomRight = anchors.GetAnchor(kRight, kBottom);
    m_RightIndicator = FindHudChild<KestSpriteHandle>(bottomRight, kIndicatorName);
    m_BottomRightPanel = FindHudChild<SlideTransitionNode>(bottomRight, kSlideName);
    m_SwitchButton.Bind(m_BottomRightPanel.Get(), kSwitchName);
    m_FireButton.Bind(m_BottomRightPanel.Get(), kFireName);
    m_ReloadButton.Bind(m_BottomRightPanel.Get(), kReloadName);

    if (SlideTransitionNode* topCentre = anchors.GetAnchor(kCentre, kTop))
    {
        // Set on the anchor itself, because the anchor is the node that Play, Pause and the two
        // top centre slides move; the 'slid' panel inside only holds the boxes.
        topCentre->m_Mode = 1;
        topCentre->m_Duration = 0.5f;
        SlideTransitionNode* panel = FindHudChild<SlideTransitionNode>(topCentre, kSlideName);
        m_TopBox = FindHudChild<KestSpriteHandle>(panel, kBoxName);
        for (int i = 0; i < 4; ++i)
            m_TopEdges[i] = FindHudChild<KestPrimitiveHandle>(panel, kEdgeNames[i]);
        m_TimerBox.Bind(panel, kTimerName);
        m_StatusPanel.Bind(panel, kStatusPanelName);
        m_StatusText = FindHudChild<KestFontHandleBase>(panel, kStatusTextName);
    }

    if (SlideTransitionNode* bottomCentre = anchors.GetAnchor(kCentre, kBottom))
    {
        bottomCentre->m_Mode = 1;
        bottomCentre->m_Duration = 0.5f;
        SlideTransitionNode* panel = FindHudChild<SlideTransitionNode>(bottomCentre, kSlideName);
        m_MissionDetailPanel = FindHudChild<SlideTransitionNode>(panel, kMissionDetailName);
        SlideTransitionNode* banner = m_MissionDetailPanel.Get();
        m_BannerUnachieved = FindHudChild<KestSpriteHandle>(banner, kUnachievedName);
        m_BannerAchieved = FindHudChild<KestSpriteHandle>(banner, kAchievedName);
        m_BannerIcon = FindHudChild<KestSpriteHandle>(banner, kIconName);
        m_BannerTitle = FindHudChild<KestFontHandleBase>(banner, kTitleName);
        m_BannerTarget = FindHudChild<KestFontHandleBase>(banner, kTargetName);
        m_BannerLine0 = FindHudChild<KestFontHandleBase>(banner, kLine0Name);
        m_BannerLine1 = FindHudChild<KestFontHandleBase>(banner, kLine1Name);
    }

    // A layout may place the arrows at the bottom corners or halfway up the sides. The side
    // anchors are tried only where the corner had none.
    if (!m_LeftIndicator.Get())
        m_LeftIndicator = FindHudChild<KestSpriteHandle>(anchors.GetAnchor(kLeft, kMiddle), kIndicatorName);
    if (!m_RightIndicator.Get())
        m_RightIndicator = FindHudChild<KestSpriteHandle>(anchors.GetAnchor(kRight, kMiddle), kIndicatorName);
}

// Returns false before binding anything when the base fails. Otherwise it binds the sights, builds
// the ammunition ring and leaves the normal sights showing. It may run again, as the ring of an
// earlier load is cleared first.
bool DabbetHunterHUD::LoadCrosshair()
{
    if (!HUD::LoadCrosshair())
        return false;
    KestSceneNode& crosshair = GetCrosshair();
    m_CrosshairNormal = FindHudChild<KestSceneNode>(&crosshair, kNormalName);
    KestSceneNode* normal = m_CrosshairNormal.Get();
    m_CrosshairNormalSprite = FindHudChild<KestSpriteHandle>(normal, kNormalName);
    m_CrosshairNightSprite = FindHudChild<KestSpriteHandle>(normal, kTorchName);
    // Hanging the ring under 'norm' makes it vanish with the normal sights when the view zooms.
    // The old copies go before new ones are made, or a second load would stack two rings.
    m_RingRoot.SetParent(normal);
    m_RingRoot.RemoveAllChildren();
    m_RingSegments.clear();
    if (KestSpriteHandle* first = FindHudChild<KestSpriteHandle>(normal, kSegmentName))
    {
        // Segments stand ten degrees apart, starting at 5: the copies below get 15 for i = 1, 25
        // for i = 2 and so on. The first one stays where the layout has it, while the copies hang
        // under the ring root.
        first->SetRotationDegrees(5.0f);
        m_RingSegments.push_back(KestStrongRef<KestSpriteHandle>(first));
        for (int i = 1; i < kRingSegmentCount; ++i)
        {
            KestStrongRef<KestSceneNode> copy = first->Copy();
            // The type is checked because the copy is cast to a sprite handle below without a
            // further test. A failed copy ends the ring early; UpdateAmmunitionRing walks the
            // segments there are.
            if (!copy.Get() || *copy->GetType() != *KestSpriteHandle::StaticType())
                break;
            copy->m_bManaged = true;
            copy->m_bHeapOwned = true;
            copy->SetRotationDegrees(10.0f * float(i) + 5.0f);
            copy->SetParent(&m_RingRoot);
            m_RingSegments.push_back(KestStrongRef<KestSpriteHandle>(static_cast<KestSpriteHandle*>(copy.Get())));
        }
    }
    // Both zoom views hold a sprite of the same name, so each is searched for under its own node.
    m_ZoomCrosshair = FindHudChild<KestSceneNode>(&crosshair, kZoomName);
    m_ZoomCrosshairSprite = FindHudChild<KestSpriteHandle>(m_ZoomCrosshair.Get(), kSpriteName);
    m_ZoomTorchCrosshair = FindHudChild<KestSceneNode>(&crosshair, kZoomTorchName);
    m_ZoomTorchCrosshairSprite = FindHudChild<KestSpriteHandle>(m_ZoomTorchCrosshair.Get(), kSpriteName);
    // The scope's view is wide: it passes under the HUD's boxes and buttons (drawn from order
    // 100 on), which stay whole over it, and over the hunt.
    for (KestSpriteHandle* scope : {m_ZoomCrosshairSprite.Get(), m_ZoomTorchCrosshairSprite.Get()})
        if (scope)
            scope->SetSortPriority(kScopeSortPriority);
    ShowNormalCrosshair();
    return true;
}

// Swaps the normal sights for one of the two zoom views; as both take the same flag, one negated,
// they are not shown together. ShowNormalCrosshair undoes it.
void DabbetHunterHUD::ShowZoomCrosshair()
{
    SetShown(m_CrosshairNormal.Get(), false);
    KestSceneNode* spotlight = m_Spotlight.Get();
    const bool torch = (spotlight && spotlight->GetState() == kSceneNodePlaying) || m_NightVision.Get();
    SetShown(m_ZoomTorchCrosshair.Get(), torch);
    SetShown(m_ZoomCrosshair.Get(), !torch);
}

// Leaves both zoom views hidden and chooses the sprite inside the normal sights by m_LightingMode.
// ResetHunt therefore has to store the new hunt's mode before it calls this.
void DabbetHunterHUD::ShowNormalCrosshair()
{
    if (m_CrosshairNormal.Get())
    {
        SetShown(m_CrosshairNormal.Get(), true);
        const bool night = m_LightingMode == kLightingNight;
        SetShown(m_CrosshairNightSprite.Get(), night);
        SetShown(m_CrosshairNormalSprite.Get(), !night);
    }
    SetShown(m_ZoomCrosshair.Get(), false);
    SetShown(m_ZoomTorchCrosshair.Get(), false);
}

// Asks for world visibility, so a zoom view under a hidden parent does not count as showing.
bool DabbetHunterHUD::IsZoomCrosshairVisible()
{
    return (m_ZoomCrosshair.Get() && m_ZoomCrosshair->IsWorldVisible()) ||
           (m_ZoomTorchCrosshair.Get() && m_ZoomTorchCrosshair->IsWorldVisible());
}

// Called for the end of the aiming. With a cover left in place it sets m_bCoverClosed, which stops
// UpdateSpotlight and UpdateNightVision from moving the cover back until ResetHunt clears the
// flag.
void DabbetHunterHUD::HideAimOverlays()
{
    SetShown(m_CrosshairNormal.Get(), false);
    SetShown(m_ZoomCrosshair.Get(), false);
    SetShown(m_ZoomTorchCrosshair.Get(), false);
    // A dark hunt's view stays dark behind what follows the hunt (the results): its cover
    // stays, still, with its clear circle put out of the view, so that no day-lit sky shows
    // over the land the dark left unlit. The lamp's ring goes with the sights.
    KestSceneNode* cover = nullptr;
    if (m_LightingMode == kLightingNight)
        cover = m_NightVision.Get();
    else if (m_LightingMode == kLightingSpotter)
        cover = m_Spotlight.Get();
    // Whichever aid is not the cover is stopped and hidden; without a dark hunt that holds for
    // both.
    for (KestSceneNode* aid : {m_Spotlight.Get(), m_NightVision.Get()})
    {
        if (aid == cover)
            continue;
        PlayNode(aid, false);
        SetShown(aid, false);
    }
    SetShown(m_SpotlightSprite.Get(), false);
    m_bCoverClosed = cover != nullptr;
    if (cover)
    {
        // Only x changes, to -960, which is two screen widths of 480 to the left of the origin;
        // the cover keeps its height.
        const float* at = cover->GetWorldPosition();
        PlaceAtWorld(cover, -kClosedCoverOffset, at[1]);
    }
}

// Answers 1 in the frame a double tap is completed away from the buttons, and otherwise 0. A
// weapon without a scope or a tutorial page that blocks zooming rules it out before any touch is
// looked at.
int DabbetHunterHUD::IsZoomTouch()
{
    if (!m_bScopedWeapon)
        return 0;
    cGameBase* game = GetGame();
    TutorialState* tutorial = game ? static_cast<TutorialState*>(game->FindTutorialState()) : nullptr;
    TutorialPage* page = tutorial ? tutorial->GetCurrentPage() : nullptr;
    if (page && page->BlocksZoom())
        return 0;
    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    if (!io)
        return 0;
    // The level asks every frame: a held touch (a drag of the crosshair) would toggle the zoom
    // each frame, so only the frame a touch completes a double tap counts. A tap quicker than a
    // frame (pressed and lifted between two frames, as a quick mouse click is) completes it too.
    for (int touch = 0; touch < kTouchCount; ++touch)
    {
        // The claim test comes last and keeps quick taps on Fire or another button from toggling
        // the zoom.
        if (io->WasDoubleTapped(touch) && (IsTouchDown(touch) || io->WasTouchEnded(touch)) &&
            !IsTouchClaimed(touch))
            return 1;
    }
    return 0;
}

// Tells whether a touch belongs to one of the HUD's buttons, so that it is not also taken as a
// gesture on the hunt. Without an input system no touch is claimed.
bool DabbetHunterHUD::IsTouchClaimed(int touch)
{
    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    if (!io)
        return false;
    TouchRecord record;
    io->GetTouch(&record, touch);
    // A touch lifted this frame is judged where it was lifted.
    if (!record.down && !io->WasTouchEnded(touch))
        return false;
    // Five is the number of buttons CollectTouchButtons can hand out. A further button there needs
    // this array, and the box and candidate arrays in KeepSightsClearOfButtons, to grow with it.
    KestButton* buttons[5];
    const int count = CollectTouchButtons(buttons);
    for (int i = 0; i < count; ++i)
    {
        if (buttons[i]->IsPointInside(record.x, record.y))
            return true;
    }
    return false;
}

// Fills out from the front and returns how many entries are set; the rest are left unwritten, so
// callers must stop at the count. The array must have room for all five.
int DabbetHunterHUD::CollectTouchButtons(KestButton* out[5])
{
    // A button stopped or hidden is disabled: it takes no touch.
    KestButton* const buttons[] = {m_RestartButton.Get(), m_PauseButton.Get(), m_FireButton.GetButton(),
                                   m_SwitchButton.GetButton(), m_ReloadButton.GetButton()};
    int count = 0;
    for (KestButton* button : buttons)
    {
        if (button && button->GetState() == kSceneNodePlaying && button->IsWorldVisible())
            out[count++] = button;
    }
    return count;
}

// Moves the sights out from under the live buttons; reach is the allowed area as min x, min y, max
// x, max y. Take a button from (100, 0) to (140, 40), widened to (96, -4) to (144, 44): sights at
// (120, 30) go to (120, 44), 14 units away, rather than to (120, -4), 34 units away. Sights
// already clear are left alone.
void DabbetHunterHUD::KeepSightsClearOfButtons(Vector2* sights, const float reach[4])
{
    // Room around a button for the fingertip that lands on the sights.
    const float kRoom = 4.0f;
    KestButton* buttons[5];
    const int count = CollectTouchButtons(buttons);
    float boxes[5][4];
    int shown = 0;
    for (int i = 0; i < count; ++i)
    {
        const float* bounds = buttons[i]->GetWorldBounds();
        // World bounds hold the three minimums and then the three maximums, so 3 and 4 are the far
        // x and y. A button without any extent covers nothing and would only add useless
        // candidates.
        if (!(bounds[3] > bounds[0]) || !(bounds[4] > bounds[1]))
            continue;
        const float box[4] = {bounds[0] - kRoom, bounds[1] - kRoom, bounds[3] + kRoom, bounds[4] + kRoom};
        std::copy(box, box + 4, boxes[shown++]);
    }
    const auto clear = [&](float x, float y) {
        if (x < reach[0] || y < reach[1] || x > reach[2] || y > reach[3])
            return false;
        for (int i = 0; i < shown; ++i)
        {
            // The comparisons are strict, so a point exactly on a side counts as clear. The
            // candidates below lie on those very sides and would all be refused otherwise.
            if (x > boxes[i][0] && x < boxes[i][2] && y > boxes[i][1] && y < boxes[i][3])
                return false;
        }
        return true;
    };
    if (clear(sights->x, sights->y))
        return;
    // The nearest clear place of those whose x and y are the sights' own or just past a
    // button's side: buttons side by side (or one above another) are left as one. A place
    // straight above or below comes first: the buttons stand along the screen's top and bottom
    // edges, and sights dragged along an edge ride over them to the screen's corner.
    float xs[1 + 2 * 5];
    // Room for the sights' own coordinate and both sides of five buttons, eleven in all. The two
    // arrays fill in step, which is why one counter serves both.
    float ys[1 + 2 * 5];
    int candidates = 0;
    xs[candidates] = sights->x;
    ys[candidates++] = sights->y;
    for (int i = 0; i < shown; ++i)
    {
        xs[candidates] = boxes[i][0];
        ys[candidates++] = boxes[i][1];
        xs[candidates] = boxes[i][2];
        ys[candidates++] = boxes[i][3];
    }
    float best = FLT_MAX;
    // Starting from the sights themselves means they stay where they are when no candidate is
    // clear.
    Vector2 nearest = *sights;
    // First the sights' own x (xs[0]), then every x.
    for (const int columns : {1, candidates})
        for (int i = 0; i < columns && (columns == 1 || best == FLT_MAX); ++i)
            for (int j = 0; j < candidates; ++j)
            {
                // Squared distances are enough to rank the places, so no root is taken.
                const float dx = xs[i] - sights->x;
                const float dy = ys[j] - sights->y;
                const float distance = dx * dx + dy * dy;
                if (distance < best && clear(xs[i], ys[j]))
                {
                    best = distance;
                    nearest = Vector2(xs[i], ys[j]);
                }
            }
    *sights = nearest;
}

// Returns 1 for a message that ends here and 0 for one that may go on. Messages from the pause and
// restart buttons return the base's own answer; for the rest the base is told as well, but its
// answer is dropped.
int DabbetHunterHUD::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!message)
        return 0;
    cGameBase* game = GetGame();
    World* world = game ? game->FindWorldState() : nullptr;
    // The level's deactivate and reactivate messages bypass the world's filter. If the filter
    // could stop them, the base would miss its cue to hide or show the HUD.
    const bool activity = sender && *sender == kLevelSenderId &&
                          (*message == GameStateDeactivateId() || *message == GameStateReactivateId());
    if (!activity && world && game->FilterStateMessage(world, sender, message))
        return 1;
    if (!world || !game->GetLevelMgr().GetCurrentLevel())
        return 0;
    // Comes before the release test below, so a release from these two buttons still reaches the
    // base.
    if (sender && (*sender == kPauseId || *sender == kRestartId))
        return HUD::HandleMessage(sender, message);
    if (*message == kReleaseId)
        return 1;
    // A cash note that has flown to the HUD makes the cash icon pulse. The message is not used up
    // by this and goes on to the base.
    if (sender && *sender == TransitionToHUDItem::StaticTypeName().id && *message == CashNoteName().id)
    {
        if (PlayerStatsBarState* bar = static_cast<PlayerStatsBarState*>(game->FindPlayerStatsBarState()))
            bar->PulseCashIcon(0.85f, 1.0f);
    }
    // The status panel learns of the time-up here; Pause later asks it for that state to decide
    // whether the top centre stays in view.
    if (sender && *sender == kLevelSenderId && *message == LevelTimeUpName().id)
        m_StatusPanel.HandleMessage(sender, message);
    // The base sets the touch-down flag on 'down', ticks on 'time' and hides or shows on the
    // level's activity messages.
    HUD::HandleMessage(sender, message);
    return 0;
}

// Answers only for the cash note. For another key, or when the stats bar has no icon position to
// give, *position is left unwritten, so the caller should set it beforehand.
void DabbetHunterHUD::GetTargetPosition(const TypeId& key, Vector2* position)
{
    if (!position || key != CashNoteName().id)
        return;
    cGameBase* game = GetGame();
    PlayerStatsBarState* bar = game ? static_cast<PlayerStatsBarState*>(game->FindPlayerStatsBarState()) : nullptr;
    float at[3] = {0.0f, 0.0f, 0.0f};
    if (bar && bar->GetCashIconPosition(at))
        *position = Vector2(at[0], at[1]);
}

// Within 0 to 29 the aiming scheme repeats the five factors: scheme 7 gives 7 % 5 = 2 and so 2.0,
// scheme 29 gives 5.0. Outside that range, and so for the -1 of a missing story, the base's scale
// holds.
Vector2 DabbetHunterHUD::GetScale()
{
    const int32_t scheme = GetLevelAimingScheme();
    if (scheme < 0 || scheme >= 30)
        return HUD::GetScale();
    static const float kFactors[5] = {1.0f, 1.5f, 2.0f, 3.0f, 5.0f};
    const float factor = kFactors[scheme % 5];
    return Vector2(factor, factor);
}

int32_t DabbetHunterHUD::GetLevelLightingMode()
{
    const DabbetHunterStory* story = CurrentStory();
    return story ? story->GetLightingMode() : kLightingNone;
}

int32_t DabbetHunterHUD::GetLevelAimingScheme()
{
    const DabbetHunterStory* story = CurrentStory();
    return story ? story->GetControlScheme() : -1;
}

// Brings in the panels that are not in yet; the IsIn tests keep a repeated call, such as the one
// from Hide, from starting a finished slide again. The pause panel is handled apart, since it has
// its own unlock count.
void DabbetHunterHUD::Play()
{
    HUD::Play();
    SlideTransitionNode* corners[4] = {m_TopLeftPanel.Get(), m_TopRightPanel.Get(), m_BottomLeftPanel.Get(),
                                       m_BottomRightPanel.Get()};
    for (SlideTransitionNode* panel : corners)
    {
        if (panel && !panel->IsIn())
            SlideIn(panel, false);
    }
    SlideTransitionNode* topCentre = GetAnchors().FindAnchor(kCentre, kTop);
    if (topCentre && !topCentre->IsIn())
        SlideAlong(topCentre, false, 1, false);
    if (IsPauseButtonUnlocked())
        ShowPauseButton(false);
    else
        SlideOut(m_PausePanel.Get(), true);
}

// Takes the panels out at once, without a slide, and stops the status text and both arrows, which
// would otherwise stay on the screen with nothing left to update them.
void DabbetHunterHUD::Pause()
{
    HUD::Pause();
    SlideOut(m_TopLeftPanel.Get(), true);
    SlideOut(m_TopRightPanel.Get(), true);
    SlideOut(m_BottomLeftPanel.Get(), true);
    SlideOut(m_BottomRightPanel.Get(), true);
    if (m_PausePanel.Get())
        HidePauseButton(true);
    // A hunt ended by its clock keeps the time, run out, and the time-up under it in sight as
    // it closes.
    if (m_StatusPanel.GetState() != StatusPanel::kTimeUp)
        SlideAlong(GetAnchors().FindAnchor(kCentre, kTop), true, 1, true);
    PlayNode(m_StatusText.Get(), false);
    PlayNode(m_LeftIndicator.Get(), false);
    PlayNode(m_RightIndicator.Get(), false);
}

// Tests the unlock itself, so a caller cannot bring the button in too early. A panel already in is
// not started again.
void DabbetHunterHUD::ShowPauseButton(bool instant)
{
    SlideTransitionNode* panel = m_PausePanel.Get();
    if (panel && !panel->IsIn() && IsPauseButtonUnlocked())
        SlideIn(panel, instant);
}

void DabbetHunterHUD::HidePauseButton(bool instant)
{
    SlideTransitionNode* panel = m_PausePanel.Get();
    if (panel && !panel->IsOut())
        SlideOut(panel, instant);
}

// The status panel has to be reset before Pause runs: Pause keeps the top centre in sight while
// the panel is in its time-up state.
void DabbetHunterHUD::ResetFlyingItems()
{
    HUD::ResetFlyingItems();
    // The level is left: its time-up goes with it.
    m_StatusPanel.Reset();
    Pause();
}

// Puts away the hunt's buttons and puts off the mission banner. Under a win or mask screen nothing
// else is touched; otherwise a running tutorial stops it altogether, since the tutorial arranges
// the panels itself.
void DabbetHunterHUD::Hide()
{
    cGameBase* game = GetGame();
    const bool covered = game && (game->FindLevelWinState() || game->FindMaskScreenState());
    SlideTransitionNode* buttons = m_BottomRightPanel.Get();
    if (!covered)
    {
        if (game && game->FindTutorialState())
            return;
        // The hunt's buttons put away in sight come back with Show, also while the HUD is
        // still locked and the tutorial, not Play, has brought them in.
        if (buttons && !buttons->IsOut())
            m_bButtonsPutAway = true;
        // Play brings in all the corner panels, including the buttons taken out again just below.
        // That is why the flag above has to note beforehand whether they were in sight.
        Play();
    }
    SlideOut(buttons, true);
    // A banner cut short is remembered for Show, which gives it the full three seconds again and
    // not just the remainder. With the time at zero, the next update slides out a banner that is
    // in.
    if (m_BannerTime > 0.0f)
    {
        m_bBannerPending = true;
        m_BannerTime = 0.0f;
    }
}

void DabbetHunterHUD::Show()
{
    // The flag is read and cleared before the branches, so one Hide brings the buttons back at
    // most once whichever way this returns.
    const bool buttonsPutAway = m_bButtonsPutAway;
    m_bButtonsPutAway = false;
    if (!IsHudUnlocked())
    {
        // A first hunt's panels stay where its tutorial put them: what Hide took away
        // (Fire, Gun and Load) comes back, nothing more.
        if (buttonsPutAway)
            SlideIn(m_BottomRightPanel.Get(), false);
        return;
    }
    Play();
    if (m_bBannerPending)
    {
        m_bBannerPending = false;
        m_BannerTime = kBannerSeconds;
        SlideAlong(m_MissionDetailPanel.Get(), false, 0, false);
    }
}

// Exactly 1 turns a button on; any other value turns it off and takes it out of the touch test.
// The panel slides in even when all three are off, so that stopped buttons can still be seen.
void DabbetHunterHUD::SetControlButtonsActive(int fire, int switchWeapon, int reload)
{
    SlideTransitionNode* panel = m_BottomRightPanel.Get();
    if (panel && !panel->IsIn())
        SlideIn(panel, false);
    PlayNode(m_FireButton.GetButton(), fire == 1);
    PlayNode(m_SwitchButton.GetButton(), switchWeapon == 1);
    PlayNode(m_ReloadButton.GetButton(), reload == 1);
}

// Brings in only the top right panel. The timer hangs under the top centre anchor, so switching it
// on here does not bring it into view; SlideInTopCentre does that.
void DabbetHunterHUD::SetInfoPanelsActive(int score, int timer, int weaponBoxes)
{
    SlideTransitionNode* panel = m_TopRightPanel.Get();
    if (panel && !panel->IsIn())
        SlideIn(panel, false);
    PlayNode(m_ScoreBox.GetNode(), score == 1);
    PlayNode(m_TimerBox.GetNode(), timer == 1);
    PlayNode(m_WeaponBoxes[0].GetBox(), weaponBoxes == 1);
    PlayNode(m_WeaponBoxes[1].GetBox(), weaponBoxes == 1);
}

void DabbetHunterHUD::SlideInTopCentre()
{
    SlideTransitionNode* topCentre = GetAnchors().FindAnchor(kCentre, kTop);
    if (topCentre && !topCentre->IsIn())
        SlideAlong(topCentre, false, 1, false);
}

void DabbetHunterHUD::SlideOutTopCentre()
{
    SlideTransitionNode* topCentre = GetAnchors().FindAnchor(kCentre, kTop);
    if (topCentre && !topCentre->IsOut())
        SlideAlong(topCentre, true, 1, false);
}

// Takes the banner out at once and stops the text and the arrows, but leaves the countdowns alone;
// ResetHunt zeroes them itself.
void DabbetHunterHUD::HideBanners()
{
    SlideAlong(m_MissionDetailPanel.Get(), true, 1, true);
    PlayNode(m_StatusText.Get(), false);
    PlayNode(m_LeftIndicator.Get(), false);
    PlayNode(m_RightIndicator.Get(), false);
}

// Opens a hunt: widgets and counters are reset first, then the panels placed, then the lighting
// aids chosen, and last the banner for the next open mission shown. The lighting part must come
// before ShowNormalCrosshair, which reads the mode.
int DabbetHunterHUD::ResetHunt(World* world)
{
    HUD::Reset(0);
    HideBanners();
    // These two counts hold for one hunt. Left over from the last one, they would keep small
    // creatures or does out of the lamp's choice.
    m_SmallCreaturesLit = 0;
    m_DoesLit = 0;
    m_StatusPanel.Reset();
    m_TimerBox.Reset();
    if (m_ScoreBox.IsBound())
        m_ScoreBox.Update();
    cGameBase* game = GetGame();
    // The weapon boxes are reset only once there is a player character to show weapons for.
    if (game && game->GetPlayerCharacter())
    {
        m_WeaponBoxes[0].Reset(world);
        m_WeaponBoxes[1].Reset(world);
    }
    m_Tallies.Reset(world);
    if (IsHudUnlocked())
    {
        SlideIn(m_TopLeftPanel.Get(), true);
        SlideIn(m_TopRightPanel.Get(), true);
        SlideIn(m_BottomRightPanel.Get(), true);
        if (IsPauseButtonUnlocked())
            ShowPauseButton(false);
        else
            SlideOut(m_PausePanel.Get(), true);
    }
    else
    {
        // A first hunt brings its HUD in as its briefing and tutorial show it: the tallies, the
        // hunt's buttons and the pause button stay out until then, also behind a pop-up that
        // comes over the hunt as it opens (the request to send notices).
        SlideOut(m_TopLeftPanel.Get(), true);
        SlideOut(m_BottomRightPanel.Get(), true);
        SlideOut(m_PausePanel.Get(), true);
    }

    m_bButtonsPutAway = false;
    // Stored once for the hunt instead of being asked of the story each frame.
    m_LightingMode = GetLevelLightingMode();
    m_bCoverClosed = false;
    // Undoes what HideAimOverlays did at the end of a dark hunt. Both aids are then switched off
    // before one is chosen, so the aid of the last hunt cannot stay on beside the new one.
    SetShown(m_SpotlightSprite.Get(), true);
    PlayNode(m_Spotlight.Get(), false);
    SetShown(m_Spotlight.Get(), false);
    PlayNode(m_NightVision.Get(), false);
    SetShown(m_NightVision.Get(), false);
    if (m_LightingMode == kLightingNight)
    {
        PlayNode(m_NightVision.Get(), true);
        SetShown(m_NightVision.Get(), true);
    }
    else if (m_LightingMode == kLightingSpotter)
    {
        PlayNode(m_Spotlight.Get(), true);
        SetShown(m_Spotlight.Get(), true);
    }
    ShowNormalCrosshair();
    m_SpotlightState = 2;

    m_BannerTime = 0.0f;
    m_bBannerPending = false;
    // Taken out at once, so that the banner of the new hunt slides in from outside even if the old
    // one was still showing.
    SlideAlong(m_MissionDetailPanel.Get(), true, 0, true);
    MissionManager* missions = game ? game->GetMissionManager() : nullptr;
    // The result may be null once the group has nothing left to do; ShowMissionDetail then returns
    // and no banner comes.
    if (AchievementGroup* group = missions ? missions->GetCurrentGroup() : nullptr)
        ShowMissionDetail(group->FindFirstIncomplete(), 0);
    UpdateMissionDetail(GetFrameStep());
    m_StatusTextTime = 0.0f;
    return 1;
}

// Fills the banner and slides it in for three seconds. The icon and target text are switched off
// first and come back only for an uncompleted mission that has an icon path. An empty category or
// name leaves the earlier text standing.
void DabbetHunterHUD::ShowMissionDetail(Achievement* achievement, int completed)
{
    if (!achievement)
        return;
    PlayNode(m_BannerIcon.Get(), false);
    PlayNode(m_BannerTarget.Get(), false);
    PlayNode(m_BannerAchieved.Get(), completed == 1);
    PlayNode(m_BannerUnachieved.Get(), completed != 1);
    if (completed != 1 && m_BannerIcon.Get())
    {
        const char* icon = achievement->GetMissionIconPath();
        if (icon && icon[0])
        {
            SetSpriteSheet(m_BannerIcon.Get(), icon);
            PlayNode(m_BannerIcon.Get(), true);
            PlayNode(m_BannerTarget.Get(), true);
        }
    }
    const char* category = achievement->GetMissionCategory();
    if (m_BannerTitle.Get() && category && category[0])
        KestFontHandleBase::SetText(m_BannerTitle.Get(), "%s", category);
    const char* name = achievement->GetMissionName();
    // The name is fitted to a width of 180 over two text nodes, so it is written only when both of
    // them exist.
    if (name && name[0] && m_BannerLine0.Get() && m_BannerLine1.Get())
        KestFontHandleBase::FitTextToTwoLines(kBannerTextWidth, m_BannerLine0.Get(), m_BannerLine0.Get(),
                                              m_BannerLine1.Get(), name);
    SlideAlong(m_MissionDetailPanel.Get(), false, 0, false);
    m_BannerTime = kBannerSeconds;
}

// The time runs only while the panel is in, so a banner that reports itself out, as before its
// slide or after it was put away, uses none of it.
void DabbetHunterHUD::UpdateMissionDetail(float step)
{
    SlideTransitionNode* banner = m_MissionDetailPanel.Get();
    if (!banner || !banner->IsIn())
        return;
    m_BannerTime -= step;
    if (m_BannerTime <= 0.0f)
        SlideAlong(banner, true, 0, false);
}

// Shows the text for 0.65 seconds; a second call replaces it and starts the time afresh. All three
// arguments are needed, and without any of them the old text stays.
void DabbetHunterHUD::ShowStatusText(const char* text, const float colour[4])
{
    KestFontHandleBase* node = m_StatusText.Get();
    if (!node || !text || !colour)
        return;
    // Passed through "%s" so that a percent sign in the text is printed and not read as a format.
    KestFontHandleBase::SetText(node, "%s", text);
    node->Play();
    node->SetTintColour(colour[0], colour[1], colour[2], colour[3]);
    m_StatusTextTime = kStatusTextSeconds;
}

// Takes the text down only if it is still the one given, so a caller whose message has since been
// replaced does not remove the newer one. The comparison uses the stored length rather than
// relying on a terminator.
void DabbetHunterHUD::HideStatusText(const char* text)
{
    KestFontHandleBase* node = m_StatusText.Get();
    const TextPrintCommand* line = node ? node->GetPrintCommand(0) : nullptr;
    if (!text || !line || !line->text || node->GetState() != kSceneNodePlaying ||
        std::string(line->text, size_t(line->length)) != text)
        return;
    node->Pause();
    m_StatusTextTime = 0.0f;
}

// The countdown runs only while the text is playing, so a hidden text cannot carry a stale time
// below zero frame after frame.
void DabbetHunterHUD::UpdateStatusText(float step)
{
    KestFontHandleBase* node = m_StatusText.Get();
    if (!node || node->GetState() != kSceneNodePlaying)
        return;
    m_StatusTextTime -= step;
    if (m_StatusTextTime <= 0.0f)
        node->Pause();
}

void DabbetHunterHUD::UpdateAmmunitionRing()
{
    if (m_RingSegments.empty())
        return;
    // Without a weapon in hand the ring keeps its last state.
    WeaponHandle* weapon = HudWidget::GetActiveWeapon();
    if (!weapon)
        return;
    const int32_t size = weapon->GetCartridgeSize();
    // A weapon without a cartridge never runs dry: its ring stays full.
    const float shown = size > 0 ? float(weapon->GetAmmo()) / float(size) * float(kRingSegmentCount)
                                 : float(kRingSegmentCount);
    // A part of a segment lights it whole: a value of 4.5 shows segments 0 to 4, five in all. The
    // last round therefore keeps at least one segment lit, and an empty cartridge shows none.
    for (size_t i = 0; i < m_RingSegments.size(); ++i)
        SetShown(m_RingSegments[i].Get(), shown > float(i));
}

// Finds the one sprite that stands for the sights now, looking at the normal sights first and then
// the two zoom views. Null means there is nothing to measure, and both size queries below handle
// that.
KestSpriteHandle* DabbetHunterHUD::GetShownSightsSprite()
{
    if (m_CrosshairNormal.Get() && m_CrosshairNormal->IsVisible())
    {
        if (m_CrosshairNormalSprite.Get() && m_CrosshairNormalSprite->IsWorldVisible())
            return m_CrosshairNormalSprite.Get();
        if (m_CrosshairNightSprite.Get() && m_CrosshairNightSprite->IsWorldVisible())
            return m_CrosshairNightSprite.Get();
        return nullptr;
    }
    if (m_ZoomCrosshair.Get() && m_ZoomCrosshair->IsVisible())
        return m_ZoomCrosshairSprite.Get();
    if (m_ZoomTorchCrosshair.Get() && m_ZoomTorchCrosshair->IsVisible())
        return m_ZoomTorchCrosshairSprite.Get();
    return nullptr;
}

// Gives the middle fifth of the sights on each axis, in the min-then-max order of world bounds, so
// the top box fades only when the aim itself reaches it. A sprite from 100 to 200 gives 140 to
// 160. Without sights all six values are zero.
void DabbetHunterHUD::GetCrosshairBox(float box[6])
{
    for (int i = 0; i < 6; ++i)
        box[i] = 0.0f;
    KestSpriteHandle* sprite = GetShownSightsSprite();
    if (!sprite)
        return;
    const float* bounds = sprite->GetWorldBounds();
    for (int axis = 0; axis < 3; ++axis)
    {
        const float centre = (bounds[axis] + bounds[axis + 3]) * 0.5f;
        const float half = (bounds[axis + 3] - bounds[axis]) * 0.5f * 0.2f;
        box[axis] = centre - half;
        box[axis + 3] = centre + half;
    }
}

// The full half size, not the middle fifth that GetCrosshairBox uses. It returns false and leaves
// *half unwritten when no sights show or their bounds are empty; the negated tests also refuse
// values that are not numbers.
bool DabbetHunterHUD::GetSightsHalfSize(Vector2* half)
{
    KestSpriteHandle* sprite = GetShownSightsSprite();
    if (!sprite)
        return false;
    const float* bounds = sprite->GetWorldBounds();
    if (!(bounds[3] > bounds[0]) || !(bounds[4] > bounds[1]))
        return false;
    *half = Vector2((bounds[3] - bounds[0]) * 0.5f, (bounds[4] - bounds[1]) * 0.5f);
    return true;
}

namespace
{
/// The box the node's art covers on the HUD ({min x, min y, max x, max y}): its own bounds,
/// or those of the shown nodes it holds; false when it draws nothing.
bool DrawnBox(KestSceneNode* node, float box[4])
{
    // Bounds with an extent settle it, and the children are then not asked. A node that is a mere
    // holder goes on to join the boxes of its visible children, however deep they lie.
    const float* bounds = node->GetWorldBounds();
    if (bounds[3] > bounds[0] && bounds[4] > bounds[1])
    {
        box[0] = bounds[0];
        box[1] = bounds[1];
        box[2] = bounds[3];
        box[3] = bounds[4];
        return true;
    }
    bool any = false;
    for (int i = 0; i < node->GetChildCount(); ++i)
    {
        KestSceneNode* child = node->GetChild(i);
        float part[4];
        if (!child || !child->IsVisible() || !DrawnBox(child, part))
            continue;
        // The first part is copied whole, because box may hold nothing valid yet to compare with.
        if (!any)
        {
            std::copy(part, part + 4, box);
            any = true;
            continue;
        }
        box[0] = std::min(box[0], part[0]);
        box[1] = std::min(box[1], part[1]);
        box[2] = std::max(box[2], part[2]);
        box[3] = std::max(box[3], part[3]);
    }
    return any;
}

/// The shown node's box in HUD units where it rests: the slides above it that are under way
/// home (a box sliding in counts where it will stand), seen through the HUD's camera.
bool RestingBox(KestSceneNode* node, KestCamera* camera, const CameraBounds& view, float box[4])
{
    // box is written only as the measurement goes through; a hidden node or one that draws nothing
    // gives false before that.
    float drawn[4];
    if (!node || !node->IsWorldVisible() || !DrawnBox(node, drawn))
        return false;
    // The walk starts at the node itself and takes in each ancestor, so nested slides add up. A
    // panel on its way at y = 60 with its home at 0 takes 60 off both y values.
    for (KestSceneNode* up = node; up; up = up->GetParent())
    {
        SlideTransitionNode* slide = NodeCast<SlideTransitionNode>(up);
        if (!slide || !slide->IsTransitioning())
            continue;
        const float* at = slide->GetPosition();
        const float* home = slide->GetHome();
        drawn[0] -= at[0] - home[0];
        drawn[2] -= at[0] - home[0];
        drawn[1] -= at[1] - home[1];
        drawn[3] -= at[1] - home[1];
    }
    // Two opposite corners are enough as long as the camera does not turn the HUD. Should it
    // mirror an axis, the swaps at the end put the corners back in order.
    for (int corner = 0; corner < 2; ++corner)
    {
        Vector4 clip;
        Transform(clip, camera->GetViewProjectionMatrix(),
                  Vector4(drawn[corner * 2], drawn[corner * 2 + 1], 0.0f, 1.0f));
        // The division below needs w, so a point without one makes the box unusable.
        if (clip.w == 0.0f)
            return false;
        // Clip positions run from -1 to 1 and are spread over the view's width: with a view from 0
        // to 480, 0.5 becomes 0.75 * 480 = 360. The line below does the same for the height.
        box[corner * 2] = view.left + (clip.x / clip.w + 1.0f) * 0.5f * (view.right - view.left);
        box[corner * 2 + 1] = view.bottom + (clip.y / clip.w + 1.0f) * 0.5f * (view.top - view.bottom);
    }
    if (box[0] > box[2])
        std::swap(box[0], box[2]);
    if (box[1] > box[3])
        std::swap(box[1], box[3]);
    return true;
}
} // namespace

bool DabbetHunterHUD::GetOpenView(float* top, float* right, bool acrossTheWidth)
{
    cGameBase* game = GetGame();
    KestCamera* camera = game ? game->GetCamera(1) : nullptr;
    CameraBounds view;
    if (!camera || !camera->GetOrthographic(view))
        return false;
    // Across the width the tallies down the left and the gun boxes down the right count too.
    KestSceneNode* const along[] = {m_TimerBox.GetNode(),
                                    m_ScoreBox.GetNode(),
                                    m_PauseButton.Get(),
                                    acrossTheWidth ? m_Tallies.GetGrid() : nullptr,
                                    acrossTheWidth ? m_WeaponBoxes[0].GetButton() : nullptr,
                                    acrossTheWidth ? m_WeaponBoxes[1].GetButton() : nullptr};
    // Fire, Load and Gun lie along the bottom edge, under the ground's top, where nothing that
    // flies goes: the column is the boxes under the score.
    KestSceneNode* const down[] = {m_ScoreBox.GetNode(), m_WeaponBoxes[0].GetButton(), m_WeaponBoxes[1].GetButton()};
    // Tells whether at least one box was measured. Without any, the function returns false with
    // *top and *right at the view's own edges; without a camera neither is written.
    bool any = false;
    *top = view.top;
    *right = view.right;
    float box[4];
    for (KestSceneNode* node : along)
    {
        if (!RestingBox(node, camera, view, box))
            continue;
        *top = std::min(*top, box[1]);
        any = true;
    }
    // Here the left edges count, and the box reaching furthest left sets the limit. The loop above
    // takes the lowest bottom edge in the same way.
    for (KestSceneNode* node : down)
    {
        if (!RestingBox(node, camera, view, box))
            continue;
        *right = std::min(*right, box[0]);
        any = true;
    }
    return any;
}

// Gives the part of the view's height left under the boxes along the top, the tallies and gun
// boxes included. With a view from 0 to 320 and the lowest box edge at 240 it is 0.75.
bool DabbetHunterHUD::GetOpenViewShare(float* share)
{
    cGameBase* game = GetGame();
    KestCamera* camera = game ? game->GetCamera(1) : nullptr;
    CameraBounds view;
    float top = 0.0f;
    float right = 0.0f;
    // A view without height is refused first, as the division below would fail on it.
    if (!camera || !camera->GetOrthographic(view) || !(view.top > view.bottom) || !GetOpenView(&top, &right, true))
        return false;
    *share = (top - view.bottom) / (view.top - view.bottom);
    return true;
}

// The counterpart at the bottom: how far up the highest of the three buttons reaches. In a view
// from 0 to 320 with a top edge at 80 that is 0.25. With no button showing it returns false and
// leaves *share unwritten.
bool DabbetHunterHUD::GetButtonsShare(float* share)
{
    cGameBase* game = GetGame();
    KestCamera* camera = game ? game->GetCamera(1) : nullptr;
    CameraBounds view;
    if (!camera || !camera->GetOrthographic(view) || !(view.top > view.bottom))
        return false;
    KestSceneNode* const buttons[] = {m_FireButton.GetButton(), m_ReloadButton.GetButton(), m_SwitchButton.GetButton()};
    bool any = false;
    float top = view.bottom;
    float box[4];
    for (KestSceneNode* node : buttons)
    {
        if (!RestingBox(node, camera, view, box))
            continue;
        top = std::max(top, box[3]);
        any = true;
    }
    if (any)
        *share = (top - view.bottom) / (view.top - view.bottom);
    return any;
}

void DabbetHunterHUD::UpdateOverlapFade(float step)
{
    float crosshair[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    if (DabbetHunterHUD* hunt = FindCurrent())
        hunt->GetCrosshairBox(crosshair);
    KestSpriteHandle* top = m_TopBox.Get();
    if (top)
        m_TargetOpacity = HudWidget::AreApart(crosshair, top->GetWorldBounds()) ? 1.0f : kFadedOpacity;
    // Moves by a fraction of what is left, so the fade is quick at first and then settles: from
    // 1.0 towards 0.3, a blend of 0.5 gives 0.65 and then 0.475. The time step goes into the
    // blend, so the frame rate does not set the pace.
    m_Opacity += HalfLifeBlend(kFadeHalfLife, step) * (m_TargetOpacity - m_Opacity);
    if (top)
        top->SetOpacity(m_Opacity);
    for (int i = 0; i < 4; ++i)
    {
        if (KestPrimitiveHandle* edge = m_TopEdges[i].Get())
            edge->SetOpacity(m_Opacity);
    }
    // The pause button has no overlap test of its own and fades together with the top box.
    if (m_PauseButton.Get())
        m_PauseButton->SetOpacity(m_Opacity);
}

void DabbetHunterHUD::Tick(World* world)
{
    HUD::Tick(world);
    // The weapon in hand decides whether the sights zoom. The switch button's binding asks
    // before the hunt's player holds a weapon, so the flag follows the weapon from here.
    if (WeaponHandle* weapon = HudWidget::GetActiveWeapon())
        m_bScopedWeapon = weapon->IsScoped();
    const float step = GetFrameStep();
    UpdateMissionDetail(step);
    UpdateStatusText(step);
    UpdateAmmunitionRing();
    UpdateOverlapFade(step);
    UpdateSpotlight(world);
    UpdateNightVision(world);
    // The arrows come after the lamp, because in a spotter hunt they are placed by where the
    // lamp's sprite is. A hidden HUD skips them, while the countdowns above keep running.
    if (IsVisible())
        UpdateIndicators(world);
}

// ---------------------------------------------------------------------------
// Night and spotter aids
// ---------------------------------------------------------------------------

bool DabbetHunterHUD::IsNearLevelSideEdge(GameCharacter* character, float margin, Vector2* offset)
{
    // Without a story or character the answer is false and *offset is not written. Otherwise the
    // offset, if asked for, is filled in whatever the answer and points from the character to the
    // middle of the level.
    DabbetHunterStory* story = CurrentStory();
    if (!story || !character)
        return false;
    float top = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    story->GetWorldBounds(&top, &bottom, &left, &right);
    const float* p = character->GetWorldPosition();
    // These are taken relative to the character's position. With the left edge at -1000, a
    // character at -970 reaching 15 to its left has a gap of 15, which is inside a margin of 50.
    // One already past the edge has a negative gap and counts as near too.
    const float a = character->GetBottomLeft().x;
    const float b = character->GetTopRight().x;
    if (offset)
        *offset = Vector2((left + right) * 0.5f - p[0], (top + bottom) * 0.5f - p[1]);
    // The right gap is measured from the character's right edge, as the left one from its left.
    const float leftGap = p[0] + a - left;
    const float rightGap = right - (p[0] + b);
    return leftGap < margin || rightGap < margin;
}

// Goes by the name id of the character's definition; a missing character or definition is no doe.
bool DabbetHunterHUD::IsDoe(GameCharacter* character)
{
    static const TypeName s_Doe("DabbetDoe");
    const CharacterDefinition* definition = character ? character->GetCharacterDefinition() : nullptr;
    return definition && definition->GetNameId().id == s_Doe.id;
}

void DabbetHunterHUD::RemoveExcludedSpotlightCandidates(std::vector<GameCharacter*>* list, bool excludeSmall,
                                                         bool excludeDoes)
{
    if (!list)
        return;
    // Packs the list in place and keeps its order. The write index cannot pass the entry being
    // read, so nothing is overwritten before it was looked at.
    size_t kept = 0;
    for (GameCharacter* character : *list)
    {
        const CharacterDefinition* definition = character ? character->GetCharacterDefinition() : nullptr;
        const bool small = definition && IsBirdOrSmallCreature(definition->GetNameId());
        if ((excludeSmall && small) || (excludeDoes && IsDoe(character)))
            continue;
        (*list)[kept++] = character;
    }
    list->resize(kept);
}

// A small state machine for the lamp: wait for the interval, pick something, follow it until it is
// done, then start over. One state is handled per Tick, and a change takes effect in the next one.
void DabbetHunterHUD::UpdateSpotlight(World* world)
{
    KestSceneNode* spotlight = m_Spotlight.Get();
    if (!spotlight || m_LightingMode != kLightingSpotter || m_bCoverClosed || !world || !world->IsActive() ||
        !IsPlaying(spotlight))
        return;
    const float step = GetFrameStep();
    const float interval = IsTargetMode(CurrentStory()) ? kSpotlightTargetInterval : kSpotlightCreatureInterval;
    m_SpotlightTimer += step;
    switch (m_SpotlightState)
    {
    case kSpotlightRestart:
        m_SpotlightTimer = 0.0f;
        m_SpotlightState = kSpotlightWait;
        break;
    case kSpotlightWait:
        if (m_SpotlightTimer >= interval)
            m_SpotlightState = kSpotlightPick;
        break;
    case kSpotlightPick:
        // The old target is dropped before the pick, so when nothing is found the state stays at
        // picking and the next Tick tries again without a new wait.
        m_SpotlightTarget = nullptr;
        // From here on the timer measures the time spent on the target, which
        // FollowSpotlightTarget reads for its limit on does.
        m_SpotlightTimer = 0.0f;
        if (DabbetHunterStory* story = CurrentStory())
        {
            if (IsTargetMode(story))
                PickSpotlightTarget(world);
            else
                PickSpotlightCreature(world);
        }
        if (m_SpotlightTarget.Get())
            m_SpotlightState = kSpotlightFollow;
        break;
    case kSpotlightFollow:
        if (FollowSpotlightTarget(step))
            m_SpotlightState = kSpotlightRestart;
        break;
    default:
        break;
    }
}

void DabbetHunterHUD::PickSpotlightTarget(World* world)
{
    (void)world;
    GameObject* first = nullptr;
    // Takes the first playing target in the order the live objects are visited; the test on first
    // makes the later ones pass by.
    ForEachLiveObject(*DabbetHunterShootingGalleryTarget::StaticType(), [&first](ResourceContainer* object) {
        GameObject* target = NodeCast<DabbetHunterShootingGalleryTarget>(object);
        if (!first && IsPlaying(target))
            first = target;
    });
    if (first)
    {
        // One draw per pick: the later draws of every other user of the generator shift with it.
        KestRandom::Next();
        m_SpotlightTarget = first;
    }
    // A rising soy-milk pickup wins over any target.
    GameObject* pickup = nullptr;
    // Runs after the target was chosen and simply replaces it, so a playing pickup gets the lamp
    // even when there is no gallery target at all.
    ForEachLiveObject(*SoyMilkLevelTimerModifier::StaticType(), [&pickup](ResourceContainer* object) {
        GameObject* modifier = NodeCast<SoyMilkLevelTimerModifier>(object);
        if (!pickup && IsPlaying(modifier))
            pickup = modifier;
    });
    if (pickup)
        m_SpotlightTarget = pickup;
}

// Chooses among the active creatures, preferring those within 600 units of the lamp. It leaves the
// target empty when nothing fits, and UpdateSpotlight then tries again.
void DabbetHunterHUD::PickSpotlightCreature(World* world)
{
    std::vector<GameCharacter*>& candidates = m_SpotlightCandidates;
    candidates.clear();
    world->GetCharacterMgr().CollectActiveCharacters(candidates, true);
    if (candidates.empty())
        return;
    // Once one small creature or one doe has been lit, the rest of that kind are left out until
    // ResetHunt clears the counts.
    RemoveExcludedSpotlightCandidates(&candidates, m_SmallCreaturesLit >= 1, m_DoesLit != 0);
    // Drawn before the list is tested for being empty, so the generator moves on once per call
    // whenever there are active characters, even if all of them are excluded.
    const uint32_t drawn = KestRandom::Next();
    // With every candidate excluded there is nothing to pick; the next Tick tries again.
    if (candidates.empty())
        return;
    const size_t count = candidates.size();
    size_t index = drawn % count;

    cGameBase* game = GetGame();
    const float* at = m_Spotlight->GetWorldPosition();
    // The lamp lives on the HUD and the creatures in the world, so its place is converted before
    // distances are taken.
    const Vector2 centre = game ? game->HudToWorld(Vector2(at[0], at[1])) : Vector2(at[0], at[1]);
    std::vector<GameCharacter*>& pool = m_SpotlightPool;
    pool.clear();
    for (GameCharacter* character : candidates)
    {
        const float* p = character->GetWorldPosition();
        const float dx = p[0] - centre.x;
        const float dy = p[1] - centre.y;
        if (dx * dx + dy * dy < kSpotlightNearRadiusSquared)
            pool.push_back(character);
    }
    // With nobody near, the lamp may travel to a creature further off.
    if (pool.empty())
        pool = candidates;

    for (size_t i = 0; i < pool.size(); ++i)
    {
        if (i != index)
            continue;
        DabbetHunterGameCharacter* creature = NodeCast<DabbetHunterGameCharacter>(pool[i]);
        if (!creature)
            continue;
        if (IsNearLevelSideEdge(creature, kSpotlightEdgeMargin, nullptr))
        {
            // Skipped for the next one; past the last there is nothing this time.
            index = (i + 1) % count;
            continue;
        }
        m_SpotlightTarget = creature;
        const CharacterDefinition* definition = creature->GetCharacterDefinition();
        if (definition && IsBirdOrSmallCreature(definition->GetNameId()))
            ++m_SmallCreaturesLit;
        else if (IsDoe(creature))
            ++m_DoesLit;
        break;
    }
}

// Returns true when the lamp should let go; a target that no longer exists ends it at once. The
// lamp still makes its move in the frame it lets go, so it does not halt abruptly.
bool DabbetHunterHUD::FollowSpotlightTarget(float step)
{
    GameObject* target = m_SpotlightTarget.Get();
    if (!target)
        return true;
    bool done = false;
    if (target->GetCategoryBits() == kCategoryCharacter)
    {
        if (DabbetHunterGameCharacter* creature = NodeCast<DabbetHunterGameCharacter>(target))
        {
            // A doe is held for 1.75 seconds at most, counted from the pick. Other creatures stay
            // lit until they go inactive, die or enter a behaviour that blocks firing.
            const bool switchAway = IsDoe(creature) && m_SpotlightTimer >= kSpotlightDoeSeconds;
            const int32_t life = creature->GetLifeState();
            behaviour* current = creature->GetCurrentBehaviour();
            done = !creature->IsActive() || life == GameCharacter::kLifeDeathRequested ||
                   life == GameCharacter::kLifeDying || (current && current->BlocksFiring()) || switchAway;
        }
    }
    else
    {
        // Gallery targets and pickups are finished when their node is paused.
        done = target->GetState() == kSceneNodePaused;
    }

    cGameBase* game = GetGame();
    const Vector2 centre = target->GetCentre();
    const Vector2 goal = game ? game->WorldToScreen(centre) : centre;
    KestSceneNode* spotlight = m_Spotlight.Get();
    const float* at = spotlight->GetWorldPosition();
    const float blend = HalfLifeBlend(kSpotlightHalfLife, step);
    // Covers a share of the remaining way on each call: from 100 towards 200, a blend of 0.25
    // gives 125. The goal is taken anew each frame, so the lamp trails a moving target a little.
    PlaceAtWorld(spotlight, at[0] + blend * (goal.x - at[0]), at[1] + blend * (goal.y - at[1]));
    return done;
}

// The cover's clear circle is set on the sights each frame without easing, unlike the lamp, so the
// player sees exactly where they aim. After HideAimOverlays the closed flag keeps it from being
// pulled back.
void DabbetHunterHUD::UpdateNightVision(World* world)
{
    KestSceneNode* vision = m_NightVision.Get();
    if (!vision || m_LightingMode != kLightingNight || m_bCoverClosed || !world || !world->IsActive() ||
        !IsPlaying(vision))
        return;
    const float* crosshair = GetCrosshair().GetWorldPosition();
    PlaceAtWorld(vision, crosshair[0], crosshair[1]);
}

float DabbetHunterHUD::GetIndicatorFloor(KestSpriteHandle* indicator)
{
    // The arrow stands whole on the screen: its middle half its height above the bottom edge
    // (an arrow at the edge itself would show only its upper half, cut by the corner).
    return indicator->GetSheet() ? 0.5f * (indicator->GetBoundsMax()[1] - indicator->GetBoundsMin()[1]) : 0.0f;
}

// The highest middle an arrow may have: the view's height less half the arrow and the height of
// the top box. For 320, an arrow 32 high and a box of 40, that is 320 - 16 - 40 = 264. An arrow
// without a sheet counts as half a unit.
float DabbetHunterHUD::GetIndicatorCeiling(KestSpriteHandle* indicator)
{
    cGameBase* game = GetGame();
    CameraBounds view;
    const float height =
        game && game->GetCamera(1) && game->GetCamera(1)->GetOrthographic(view) ? view.top - view.bottom : 0.0f;
    const float half = indicator->GetSheet() ? 0.5f * (indicator->GetBoundsMax()[1] - indicator->GetBoundsMin()[1])
                                             : 0.5f;
    float box = 0.0f;
    if (KestSpriteHandle* top = m_TopBox.Get())
    {
        const float* bounds = top->GetWorldBounds();
        box = bounds[4] - bounds[1];
    }
    return height - half - box;
}

void DabbetHunterHUD::UpdateIndicators(World* world)
{
    (void)world;
    // Both arrows are required, since showing one often means stopping the other.
    KestSpriteHandle* left = m_LeftIndicator.Get();
    KestSpriteHandle* right = m_RightIndicator.Get();
    DabbetHunterStory* story = CurrentStory();
    if (!left || !right || !story)
        return;
    if (m_LightingMode == kLightingSpotter)
    {
        KestSpriteHandle* sprite = m_SpotlightSprite.Get();
        if (!sprite)
            return;
        const float* bounds = sprite->GetWorldBounds();
        // The near side of the sprite must have passed the screen's edge, so a lamp that is partly
        // visible needs no arrow.
        const bool toRight = bounds[0] > kScreenWidth;
        const bool toLeft = bounds[3] < 0.0f;
        if (!toRight && !toLeft)
        {
            left->Pause();
            right->Pause();
            return;
        }
        KestSpriteHandle* arrow = toRight ? right : left;
        // The arrow stands level with the lamp but is kept between the two limits. The floor is
        // applied last and so wins if the limits should cross.
        const float y = std::max(GetIndicatorFloor(arrow), std::min(sprite->GetWorldPosition()[1], GetIndicatorCeiling(arrow)));
        PlaceAtWorld(arrow, arrow->GetWorldPosition()[0], y);
        arrow->Play();
        return;
    }
    // Hunts for creatures without the lamp have no arrows.
    if (!IsTargetMode(story))
        return;

    // One target in view is enough to put both arrows away; the flag also makes the remaining
    // visits return at once.
    bool onScreen = false;
    Vector2 crosshair;
    GetCrosshairPosition(&crosshair, 0);
    float distance = FLT_MAX;
    Vector2 kept(0.0f, 0.0f);
    ForEachLiveObject(*DabbetHunterShootingGalleryTarget::StaticType(), [&](ResourceContainer* object) {
        DabbetHunterShootingGalleryTarget* target = NodeCast<DabbetHunterShootingGalleryTarget>(object);
        if (onScreen || !IsPlaying(target))
            return;
        if (!target->IsOffScreen())
        {
            onScreen = true;
            return;
        }
        const float* p = target->GetWorldPosition();
        const float d = p[0] - crosshair.x;
        // Nearness is judged by horizontal distance alone, while the sign is kept to choose the
        // side: with targets at -700 and 400 from the sights, 400 wins and the right arrow shows.
        if (std::fabs(d) < std::fabs(distance))
        {
            distance = d;
            kept = Vector2(p[0], p[1]);
        }
    });
    if (onScreen)
    {
        left->Pause();
        right->Pause();
        return;
    }
    cGameBase* game = GetGame();
    // The target's place is converted to HUD coordinates for the arrow's height; its x stays where
    // the layout put it.
    const Vector2 onHud = game ? game->WorldToScreen(kept) : kept;
    KestSpriteHandle* arrow = distance < 0.0f ? left : right;
    KestSpriteHandle* other = distance < 0.0f ? right : left;
    arrow->Play();
    const float y = std::max(GetIndicatorFloor(arrow), std::min(onHud.y, GetIndicatorCeiling(arrow)));
    PlaceAtWorld(arrow, arrow->GetWorldPosition()[0], y);
    other->Pause();
}
