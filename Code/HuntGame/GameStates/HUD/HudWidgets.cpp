/*
 * Keeps the widgets of a hunt level's HUD in step with the game: the gun boxes, the control
 * buttons, the time and score boxes, the status panel and the contract's tallies. Bind finds a
 * widget's nodes in the layout by four-letter names, and the boxes, panel and tallies also have a
 * Reset that prepares them for a new hunt, so Bind comes first. After that the "time" messages of
 * engine timer 2 drive the display: a widget reads the player's weapon slot, the level or the
 * active contract afresh and writes text, tint or opacity. Presses arrive as "down" messages from
 * a button and act on the player's weapons. The status panel leans on the tallies to judge the
 * quota when a mission is replayed.
 */
#include "HuntGame/GameStates/HUD/HudWidgets.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/Manager/DabbetHunterGame.h"
#include "HuntGame/Manager/DabbetHunterMissions.h"
#include "HuntGame/Objects/DabbetHunterLevelObjects.h"
#include "HuntGame/Objects/DabbetHunterShootingGallery.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "HuntGame/Objects/HuntLiveObjects.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestGame/GameStates/World.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/SceneGraph/KestGridNode.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/AchievementRewards.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/DisplayNodes/SmallAnimatedNodes.h"
#include "KestGame/Objects/DisplayNodes/ColourCycleBounceNode.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Objects/WeaponPanels/WeaponPanels.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace
{
// Messages and layout nodes are matched by four-character ids, so a shorter name is padded: "box"
// is looked up with a trailing space. These must agree with the names in the layout exactly, or
// the Bind that uses them finds nothing.
const TypeId kTimeId('t', 'i', 'm', 'e');
const TypeId kDownId('d', 'o', 'w', 'n');
const TypeId kBoxName('b', 'o', 'x', ' ');
const TypeId kIconHolderName('g', 's', 'c', 'e');
const TypeId kNameName('n', 'a', 'm', 'e');
const TypeId kAmmoName('a', 'm', 'm', 'o');
const TypeId kOutlineName('o', 'u', 't', 'e');
const TypeId kCountName('c', 'o', 'u', 'n');
const TypeId kTextName('t', 'e', 'x', 't');
const TypeId kBulletNames[3] = {TypeId('b', 'u', 'l', '0'), TypeId('b', 'u', 'l', '1'), TypeId('b', 'u', 'l', '2')};

KestSceneNode* FindSceneNode(KestSceneNode* parent, const TypeId& name)
{
    return FindHudChild<KestSceneNode>(parent, name);
}

KestFontHandleBase* FindText(KestSceneNode* parent, const TypeId& name)
{
    return FindHudChild<KestFontHandleBase>(parent, name);
}

/// The HUD's control buttons follow all three touches, not the first alone: a finger that
/// lands on one while another drags the sights, or in the same frame as the dragging finger
/// lifts (its ended touch keeps the first slot until the frame is over), presses it too.
void FollowEveryTouch(KestButton* button)
{
    if (button)
        button->SetInputId(-1);
}

Level* CurrentLevel()
{
    cGameBase* game = GetGame();
    return game ? game->GetLevelMgr().GetCurrentLevel() : nullptr;
}

// Accepts null and answers false for it. Callers lean on that: the fire button dereferences a
// weapon after this test alone, with no null check of its own.
bool IsPlaying(const KestSceneNode* node)
{
    return node && node->GetState() == kSceneNodePlaying;
}

void SetTint(KestSpriteHandle* sprite, const float colour[4])
{
    if (sprite)
        sprite->SetTintColour(colour[0], colour[1], colour[2], colour[3]);
}
} // namespace

// ---------------------------------------------------------------------------
// HudWidget
// ---------------------------------------------------------------------------

HudWidget::HudWidget()
{
    // Binding to engine timer 2 is what brings the widget its "time" messages. A widget
    // constructed while there is no engine is not bound, and nothing here binds it later.
    if (GetEngine())
        m_Timer.BindEngineTimer(2, this);
}

HudWidget::~HudWidget()
{
    // The timer was given this object as its receiver, so the link has to be cut before the widget
    // is gone.
    m_Timer.Unbind();
}

DabbetHunterHUD* HudWidget::FindHuntHud()
{
    return DabbetHunterHUD::FindCurrent();
}

// Copies the HUD's eased opacity onto one node. Under the runner or timed-mode HUD FindHuntHud
// gives null, because it matches the exact type, and the node's opacity is then left as it is.
void HudWidget::FollowHudOpacity(KestSceneNode* node)
{
    DabbetHunterHUD* hud = FindHuntHud();
    if (hud && node)
        node->SetOpacity(hud->GetOpacity());
}

GameCharacter* HudWidget::GetPlayer()
{
    cGameBase* game = GetGame();
    return game ? game->GetPlayerCharacter() : nullptr;
}

// The first weapon of a group in the player's weapon slot 0. Null stands for a missing player, a
// missing or empty group, or an empty first entry, so callers need to test only the result.
WeaponHandle* HudWidget::GetPlayerGroupWeapon(int group)
{
    GameCharacter* player = GetPlayer();
    const WeaponSlot::Group* weapons = player ? player->GetWeaponSlot(0).GetGroup(group) : nullptr;
    if (!weapons || weapons->empty() || !weapons->front().Get())
        return nullptr;
    return weapons->front()->GetWeapon();
}

// A weapon counts as the one in hand while its node is playing; group 0 is asked first. Null is a
// normal answer, for instance while neither gun plays, and callers have to be ready for it.
WeaponHandle* HudWidget::GetActiveWeapon()
{
    for (int group = 0; group < 2; ++group)
    {
        WeaponHandle* weapon = GetPlayerGroupWeapon(group);
        if (IsPlaying(weapon))
            return weapon;
    }
    return nullptr;
}

// Switching is refused only when the active contract has a weapon activation marked primary-only;
// no contract means it is allowed. The activation's type is compared exactly before the cast, so a
// type derived from it would not be recognised here.
int HudWidget::IsWeaponSwitchAllowed()
{
    // The runner and timed-mode HUDs always switch.
    Achievement* contract = FindHuntHud() ? GetActiveContract() : nullptr;
    if (!contract)
        return 1;
    for (const std::pair<const TypeId, KestStrongRef<AchievementActivation>>& entry : contract->GetActivations())
    {
        AchievementActivation* activation = entry.second.Get();
        if (activation && *activation->GetType() == *DabbetHunterWeaponAchievementActivation::StaticType() &&
            static_cast<DabbetHunterWeaponAchievementActivation*>(activation)->IsPrimaryOnly())
            return 0;
    }
    return 1;
}

// Without an engine or timer the step is 0, which freezes the blink, the fades and the reward's
// countdown instead of failing.
float HudWidget::GetFrameStep()
{
    EngineCore* engine = GetEngine();
    KestTimer* timer = engine ? engine->GetTimer(2) : nullptr;
    return timer ? timer->GetStep() : 0.0f;
}

// Lets the game's state filter swallow a message before a button acts on it. With no world there
// is nothing to filter for, so the message passes.
bool HudWidget::IsFiltered(const TypeId* sender, const TypeId* message)
{
    cGameBase* game = GetGame();
    World* world = game ? game->FindWorldState() : nullptr;
    return world && game->FilterStateMessage(world, sender, message) != 0;
}

// ---------------------------------------------------------------------------
// WeaponBox
// ---------------------------------------------------------------------------

WeaponBox::WeaponBox() : m_bActive(0), m_LastShown(nullptr) {}

WeaponBox::~WeaponBox()
{
    // The icons live here; their holder in the layout may outlive the box.
    m_Icons[0].SetParent(nullptr);
    m_Icons[1].SetParent(nullptr);
}

// The active flag decides which gun the box stands for: the one in hand when set, the one put away
// when clear. The same class serves both boxes. The result also depends on the player carrying
// such a gun, so false does not have to mean that the layout lacks a node.
bool WeaponBox::Bind(KestSceneNode* panel, const TypeId& name, int32_t active)
{
    m_bActive = active;
    m_Button = FindHudChild<KestButton>(panel, name);
    KestButton* button = m_Button.Get();
    m_Box = FindHudChild<KestSpriteHandle>(button, kBoxName);
    m_IconHolder = FindSceneNode(button, kIconHolderName);
    m_Name = FindText(button, kNameName);
    m_Ammo = FindText(button, kAmmoName);
    return IsBound();
}

// Only the active box needs the icon holder and the ammunition text; the other can do without. A
// gun to show is part of the test too, which is why callers use GetShownWeapon's result without a
// null check right after this has returned true.
bool WeaponBox::IsBound()
{
    if (!m_Button.Get() || !m_Box.Get() || !m_Name.Get())
        return false;
    if (m_bActive && (!m_IconHolder.Get() || !m_Ammo.Get()))
        return false;
    return GetShownWeapon() != nullptr;
}

WeaponHandle* WeaponBox::GetShownWeapon()
{
    const int slot = GetShownSlot();
    return slot < 2 ? GetPlayerGroupWeapon(slot) : nullptr;
}

// Finds the group whose playing state matches the box: with gun 0 in hand and gun 1 put away, the
// active box gets 0 and the other box gets 1. The value 2 means no gun fits, and callers test for
// it with "< 2".
int WeaponBox::GetShownSlot()
{
    for (int group = 0; group < 2; ++group)
    {
        WeaponHandle* weapon = GetPlayerGroupWeapon(group);
        if (weapon && (IsPlaying(weapon) ? 1 : 0) == (m_bActive ? 1 : 0))
            return group;
    }
    return 2;
}

void WeaponBox::ShowWhileAGunIsShown()
{
    KestButton* button = m_Button.Get();
    if (!button)
        return;
    // A box without a gun to show (the other gun's, for a hunter who carries one) is not
    // drawn at all rather than drawn empty.
    const bool shows = GetShownSlot() < 2;
    if (button->IsVisible() != shows)
        KestSceneNode::SetVisible(button, shows);
}

// Prepares the box for a new hunt: blanks the name, loads the icons, then writes name, ammunition
// and icon state. The name is blanked before the bound check, so a box that has no gun now does
// not keep the name from the last hunt.
int WeaponBox::Reset(World* world)
{
    (void)world;
    if (m_Name.Get())
        KestFontHandleBase::SetText(m_Name.Get(), "%s", "");
    ShowWhileAGunIsShown();
    if (!IsBound())
        return 0;
    const int switchAllowed = IsWeaponSwitchAllowed();
    if (m_bActive && GetPlayer())
    {
        KestSceneNode* holder = m_IconHolder.Get();
        // Both guns' icons are loaded up front and sit in the holder together; a switch later only
        // plays one and pauses the other. When the contract forbids switching, only group 0 is
        // loaded, since the second gun cannot come up.
        for (int group = 0; group <= (switchAllowed ? 1 : 0); ++group)
        {
            WeaponHandle* weapon = GetPlayerGroupWeapon(group);
            if (!weapon)
                continue;
            KestSceneNode& icon = m_Icons[group];
            // The icon nodes belong to the box and are kept from hunt to hunt, so the old picture
            // is removed before the new one is loaded; otherwise the two would pile up.
            icon.RemoveAllChildren();
            const char* path = weapon->GetIconSceneGraphPath();
            if (path && path[0])
                icon.LoadXml(path);
            if (icon.GetParent() != holder)
                icon.SetParent(holder);
        }
        holder->UpdateDepthSort();
    }
    WeaponHandle* shown = GetShownWeapon();
    // When switching is forbidden, only the gun of group 0 is named here; a box that shows group 1
    // gets an empty name.
    const bool named = switchAllowed || GetShownSlot() == 0;
    KestFontHandleBase::SetText(m_Name.Get(), "%s", named && shown->GetWeaponName() ? shown->GetWeaponName() : "");
    m_Button->SetListener(this);
    UpdateAmmoText();
    UpdateIcons();
    return 1;
}

// The order of the tests matters. A gun that is put away reads "SELECT" whatever its load, and a
// cartridge change reads "RELOADING" even if rounds are left. Only then does the count decide: 3
// rounds of 8 print "3/8", none prints "RELOAD".
void WeaponBox::UpdateAmmoText()
{
    WeaponHandle* weapon = GetShownWeapon();
    if (!weapon || !m_Ammo.Get())
        return;
    if (!IsPlaying(weapon))
        KestFontHandleBase::SetText(m_Ammo.Get(), "SELECT");
    else if (weapon->IsChangingCartridge())
        KestFontHandleBase::SetText(m_Ammo.Get(), "RELOADING");
    else if (weapon->GetAmmo() > 0)
        KestFontHandleBase::SetText(m_Ammo.Get(), "%d/%d", int(weapon->GetAmmo()), int(weapon->GetCartridgeSize()));
    else
        KestFontHandleBase::SetText(m_Ammo.Get(), "RELOAD");
}

void WeaponBox::UpdateIcons()
{
    if (!IsBound() || !m_IconHolder.Get())
        return;
    const int shown = GetShownSlot();
    for (int i = 0; i < 2; ++i)
    {
        if (i == shown)
            m_Icons[i].Play();
        else
            m_Icons[i].Pause();
    }
    // Remembers the gun whose icon is now up, so that HandleMessage does its change work only when
    // the shown gun differs from this one.
    m_LastShown = GetShownWeapon();
}

int WeaponBox::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    if (!message || *message != kTimeId)
        return 0;
    // Runs before the bound check because IsBound is false for a box without a gun. Placed after
    // it, the button would stay visible once its gun was gone.
    ShowWhileAGunIsShown();
    if (!IsBound())
        return 0;
    FollowHudOpacity(m_Button.Get());
    WeaponHandle* shown = GetShownWeapon();
    if (shown != m_LastShown)
    {
        // Only the active box gets icons loaded in Reset, so only it has icons to swap. The name
        // is rewritten for both boxes.
        if (m_bActive)
            UpdateIcons();
        KestFontHandleBase::SetText(m_Name.Get(), "%s", shown->GetWeaponName() ? shown->GetWeaponName() : "");
        m_LastShown = shown;
    }
    if (m_bActive)
        UpdateAmmoText();
    return 1;
}

// ---------------------------------------------------------------------------
// SwitchWeaponButton, FireButton, ReloadButton
// ---------------------------------------------------------------------------

SwitchWeaponButton::~SwitchWeaponButton() {}

// Finds the button, or takes it out of the HUD when the contract forbids switching; the result is
// false in that case as well as when the layout has none. The choice is made here once, against
// the contract active at this moment.
bool SwitchWeaponButton::Bind(KestSceneNode* panel, const TypeId& name)
{
    m_Button = FindHudChild<KestButton>(panel, name);
    if (KestButton* button = m_Button.Get())
    {
        if (IsWeaponSwitchAllowed())
        {
            button->SetListener(this);
            FollowEveryTouch(button);
        }
        else
        {
            // Gone from the HUD: neither drawn nor pressed, nor a button a touch can land on.
            button->SetParent(nullptr);
            m_Button.Reset();
        }
    }
    // The zoom works from the HUD's scoped flag, so it gets a first value here from the player's
    // weapon in slot 0, with or without a switch button. From then on HandleMessage sets it at
    // each switch.
    if (DabbetHunterHUD* hud = FindHuntHud())
    {
        WeaponInfo* info = GetPlayerWeaponHandleForSlot(0);
        hud->SetScopedWeapon(info && info->m_bIsScoped);
    }
    return m_Button.Get() != nullptr;
}

int SwitchWeaponButton::HandleMessage(const TypeId* sender, const TypeId* message)
{
    KestButton* button = m_Button.Get();
    // Handled ahead of the state filter, so the button's visibility keeps following the guns
    // carried even while presses are being filtered out.
    if (message && *message == kTimeId)
    {
        // A hunter who carries one gun has nothing to switch to: the button is not drawn (nor
        // pressed) until a second gun is carried.
        if (button && GetPlayer())
            KestSceneNode::SetVisible(button, GetPlayerGroupWeapon(0) && GetPlayerGroupWeapon(1));
        return 1;
    }
    if (!sender || !message || IsFiltered(sender, message))
        return 1;
    // The sender of a press is the button's name; comparing it keeps a press on another button
    // from switching the gun.
    if (*message != kDownId || !button || *sender != button->GetName() || !GetPlayer())
        return 1;
    // Takes the first gun that is not in hand: with gun 0 playing this is group 1, with gun 1
    // playing it is group 0. If every gun carried is already playing, group stays -1 and the press
    // does nothing.
    int group = -1;
    for (int g = 0; g < 2 && group < 0; ++g)
    {
        WeaponHandle* weapon = GetPlayerGroupWeapon(g);
        if (weapon && !IsPlaying(weapon))
            group = g;
    }
    if (group < 0)
        return 1;
    GetPlayer()->GetWeaponSlot(0).SelectGroup(group);
    WeaponHandle* selected = GetPlayerGroupWeapon(group);
    // A gun that was put away empty starts its reload as soon as it is selected, without a press
    // of the reload button.
    if (selected->GetAmmo() <= 0)
        selected->Reload();
    if (DabbetHunterHUD* hud = FindHuntHud())
    {
        hud->SetScopedWeapon(selected->IsScoped());
        // If the new gun has no scope, the normal crosshair is put back at once; otherwise the
        // zoom sights of the previous gun would stay up over a gun that cannot zoom.
        if (!hud->IsScopedWeapon())
            hud->ShowNormalCrosshair();
    }
    return 1;
}

FireButton::~FireButton() {}

bool FireButton::Bind(KestSceneNode* panel, const TypeId& name)
{
    m_Button = FindHudChild<KestButton>(panel, name);
    if (KestButton* button = m_Button.Get())
    {
        button->SetListener(this);
        FollowEveryTouch(button);
    }
    return m_Button.Get() != nullptr;
}

// This handler fires no shot. A press matters here only when the gun in hand is empty and not
// already changing its cartridge: it then starts the reload, so pressing fire on an empty gun
// loads it.
int FireButton::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!sender || !message || IsFiltered(sender, message))
        return 1;
    KestButton* button = m_Button.Get();
    if (*message != kDownId || !button || *sender != button->GetName() || !GetPlayer())
        return 1;
    for (int group = 0; group < 2; ++group)
    {
        WeaponHandle* weapon = GetPlayerGroupWeapon(group);
        if (IsPlaying(weapon) && weapon->GetAmmo() <= 0 && !weapon->IsChangingCartridge())
            weapon->Reload();
    }
    return 1;
}

ReloadButton::~ReloadButton() {}

// One clock shared by all reload buttons, since it is a function static. It advances only while
// the blink runs and is never set back, so a later blink continues from the phase where the last
// one stopped.
float& ReloadButton::BlinkClock()
{
    static float s_Clock = 0.0f;
    return s_Clock;
}

// Finds the button and the parts inside its box that blink. Bound means that the outline and all
// three bullets are there, and UpdateBlink makes the same demand, so a layout lacking one bullet
// has a working button that does not blink.
bool ReloadButton::Bind(KestSceneNode* panel, const TypeId& name)
{
    m_Button = FindHudChild<KestButton>(panel, name);
    KestButton* button = m_Button.Get();
    if (button)
    {
        button->SetListener(this);
        FollowEveryTouch(button);
    }
    KestSceneNode* box = button ? button->FindChild(kBoxName, 0, TypeId()) : nullptr;
    m_Outline = FindHudChild<KestSpriteHandle>(box, kOutlineName);
    for (int i = 0; i < 3; ++i)
        m_Bullets[i] = FindHudChild<KestSpriteHandle>(box, kBulletNames[i]);
    const bool bound = button && m_Outline.Get() && m_Bullets[0].Get() && m_Bullets[1].Get() && m_Bullets[2].Get();
    if (bound)
        UpdateBlink();
    return bound;
}

void ReloadButton::UpdateBlink()
{
    WeaponHandle* weapon = GetActiveWeapon();
    if (!m_Button.Get() || !m_Outline.Get() || !m_Bullets[0].Get() || !m_Bullets[1].Get() || !m_Bullets[2].Get() ||
        !weapon)
        return;
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    static const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float* tint = kWhite;
    if (weapon->GetAmmo() <= 0 && !weapon->IsChangingCartridge())
    {
        float& clock = BlinkClock();
        clock += GetFrameStep();
        // Switches colour every quarter of a second: a clock of 0.3 gives int(1.2) = 1, which is
        // odd and red, while 0.6 gives int(2.4) = 2, which is even and white. The full cycle takes
        // half a second.
        if (int(clock * 4.0f) % 2 == 1)
            tint = kRed;
    }
    // Runs in the white case too. This is what clears the red as soon as the gun has rounds again
    // or its cartridge change begins.
    SetTint(m_Outline.Get(), tint);
    for (int i = 0; i < 3; ++i)
        SetTint(m_Bullets[i].Get(), tint);
}

int ReloadButton::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!sender || !message || IsFiltered(sender, message))
        return 1;
    KestButton* button = m_Button.Get();
    if (*message == kDownId && button && *sender == button->GetName())
    {
        WeaponHandle* weapon = GetActiveWeapon();
        // A press reloads whatever is left in the gun, not only when it is empty. The test for a
        // running change keeps repeated presses from asking for it again.
        if (weapon && !weapon->IsChangingCartridge())
            weapon->Reload();
    }
    else if (*message == kTimeId)
    {
        UpdateBlink();
    }
    return 1;
}

// ---------------------------------------------------------------------------
// LevelTimerBox, ScoreBox
// ---------------------------------------------------------------------------

LevelTimerBox::LevelTimerBox() : m_ShownSeconds(INT_MAX), m_TextScale(1.0f) {}

LevelTimerBox::~LevelTimerBox() {}

// Turns the text's own colour cycling off, since Update picks the colours itself, and notes the
// scale given by the layout before any countdown bounce can change it. Reset returns the text to
// that scale.
bool LevelTimerBox::Bind(KestSceneNode* panel, const TypeId& name)
{
    m_Node = FindSceneNode(panel, name);
    m_Text = FindHudChild<ColourCycleBounceNode>(m_Node.Get(), kCountName);
    if (ColourCycleBounceNode* text = m_Text.Get())
    {
        text->GetEffect().colourCycleEnabled = false;
        m_TextScale = text->GetScale()[1];
    }
    return m_Node.Get() && m_Text.Get();
}

int LevelTimerBox::Reset()
{
    if (!m_Node.Get() || !m_Text.Get())
        return 0;
    // The countdown's bounce belongs to the hunt that ran out: a new hunt's count starts at
    // the size the layout gives it, not wherever the bounce left it.
    m_Text->GetEffect().bounceEnabled = false;
    m_Text->SetScale(m_TextScale);
    if (Level* level = CurrentLevel())
    {
        // A limit of -1 means the level has no time limit. The node is paused for it, and since
        // HandleMessage updates only a playing node, the box then stays as it is.
        if (level->GetTimeLimit() == -1.0f)
            m_Node->Pause();
        // Preset to the current count so that the Update below sees neither a fall nor a rise. A
        // hunt that starts with few seconds left therefore does not play a countdown sound on the
        // spot.
        m_ShownSeconds = int32_t(level->GetTimeRemaining());
    }
    Update();
    return 1;
}

// Prints the time left and compares its whole seconds with those last handled, so that a sound
// plays once per second and not once per frame. With 125.7 seconds left it prints int(2.095) = 2
// and 125 % 60 = 5, that is "2:05".
void LevelTimerBox::Update()
{
    Level* level = CurrentLevel();
    ColourCycleBounceNode* text = m_Text.Get();
    if (!level || !text)
        return;
    const float remaining = level->GetTimeRemaining();
    const int32_t seconds = int32_t(remaining);
    static const uint8_t kBlack[4] = {0, 0, 0, 255};
    static const uint8_t kRed[4] = {255, 0, 0, 255};
    static const uint8_t kWhite[4] = {255, 255, 255, 255};
    text->ClearPrintCommands();
    // Print commands add up on the text node, so the last frame's are cleared before this print.
    // The colour is chosen from the count stored by the previous update, so red begins one update
    // after the count has reached 4.
    text->PrintfOutlined(Vector3(0.0f, 0.0f, 0.0f), m_ShownSeconds <= 4 ? kRed : kBlack, kWhite, 1, 1, "%d:%02d",
                         int(remaining / 60.0f), int(seconds % 60));
    if (seconds < m_ShownSeconds)
    {
        m_ShownSeconds = seconds;
        // The index is the time left rounded down, one less than the number spoken. The count
        // becomes 4 just as the time falls below 5.0, and "Five" plays then; at 0, with less than
        // a second left, it is "One".
        static const char* const kCountdown[5] = {"One", "Two", "Three", "Four", "Five"};
        if (seconds >= 0 && seconds <= 4)
        {
            if (cGameBase* game = GetGame())
                game->PlayCountdownSound(kCountdown[seconds]);
            text->StartBounce(0.48f, 0.235f);
        }
    }
    else if (seconds > m_ShownSeconds)
    {
        // Time was added (a bonus): the new count stands without a countdown sound.
        m_ShownSeconds = seconds;
    }
}

int LevelTimerBox::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    if (!message || *message != kTimeId)
        return 0;
    if (m_Node.Get() && m_Text.Get() && IsPlaying(m_Node.Get()))
    {
        Update();
        FollowHudOpacity(m_Node.Get());
        FollowHudOpacity(m_Text.Get());
    }
    return 1;
}

ScoreBox::~ScoreBox() {}

bool ScoreBox::Bind(KestSceneNode* panel, const TypeId& name)
{
    m_Node = FindSceneNode(panel, name);
    m_Label = FindText(m_Node.Get(), kTextName);
    m_Count = FindText(m_Node.Get(), kCountName);
    return IsBound();
}

int ScoreBox::Reset()
{
    if (!IsBound())
        return 0;
    Update();
    return 1;
}

void ScoreBox::Update()
{
    Level* level = CurrentLevel();
    if (!level || !m_Count.Get())
        return;
    // The count text is replaced only when the formatting succeeds; if it fails, the last score
    // stays on screen.
    char grouped[32];
    if (FormatGroupedInteger(grouped, sizeof(grouped), level->GetScore()))
        KestFontHandleBase::SetText(m_Count.Get(), "%s", grouped);
}

int ScoreBox::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    if (!message || *message != kTimeId)
        return 0;
    if (IsBound() && IsPlaying(m_Node.Get()))
    {
        Update();
        FollowHudOpacity(m_Node.Get());
        FollowHudOpacity(m_Label.Get());
        FollowHudOpacity(m_Count.Get());
    }
    return 1;
}

// ---------------------------------------------------------------------------
// StatusPanel
// ---------------------------------------------------------------------------

namespace
{
const TypeId kLevelSenderId('l', 'e', 'v', 'l');
const TypeId kPulseName('b', 'l', 'i', 'n');
const TypeId kRewardSlideName('r', 'e', 'w', 'a');
const TypeId kQuotaSlideName('q', 'u', 'o', 't');
const TypeId kBonusPanelName('b', 'l', 'o', 'o');
const TypeId kOutOfAmmoName('o', 'o', 'a', 'm');
const TypeId kReloadPanelName('r', 'e', 'l', 'o');
const TypeId kGridName('g', 'r', 'i', 'd');
const TypeId kTutorialTextName('t', 'u', 't', 'e');

// Timing of the reward display in seconds: how long it stands, and further down how far the coins'
// slide trails the quota's. The two are compared with the same countdown in Step.
const float kRewardSeconds = 1.5f;
const char kTimeUpText[] = "Time up";
const float kRewardSlideDelay = 0.075f;
const float kStatusFadedOpacity = 0.3f;
const float kStatusFadeHalfLife = 0.1f;

const TypeName& LevelTimeUpName()
{
    static const TypeName s_Name("LevelTimeUp");
    return s_Name;
}

void PauseNode(KestSceneNode* node)
{
    if (node)
        node->Pause();
}

// Starts a node only if it is not playing yet, so it can be called each frame without starting a
// running animation over.
void PlayIfPaused(KestSceneNode* node)
{
    if (node && node->GetState() != kSceneNodePlaying)
        node->Play();
}
} // namespace

StatusPanel::StatusPanel()
    : m_PipCount(0), m_Opacity(1.0f), m_TargetOpacity(1.0f), m_State(kIdle), m_Timer(0.0f), m_RewardAmount(0),
      m_bRewardSlideStarted(false), m_bQuotaSlideStarted(false), m_bRewardShown(false), m_bFirstFullLevel(false),
      m_bQuotaRecorded(false), m_TimeUpLimit(0.0f)
{
}

StatusPanel::~StatusPanel() {}

// Only the site itself is required, so the result is true even if the displays inside it are
// missing; the other methods test each of those before use. The displays are set to their hidden
// state here: slides sent out, panels paused.
bool StatusPanel::Bind(KestSceneNode* panel, const TypeId& name)
{
    m_Site = panel ? panel->FindChild(name, 0, TypeId()) : nullptr;
    KestSceneNode* site = m_Site.Get();
    if (!site)
        return false;
    if (KestSceneNode* pulse = FindHudChild<PulseNode>(site, kPulseName))
    {
        m_RewardSlide = FindHudChild<SlideTransitionNode>(pulse, kRewardSlideName);
        m_RewardText = FindText(m_RewardSlide.Get(), kTextName);
        if (SlideTransitionNode* reward = m_RewardSlide.Get())
            reward->Start(TransitionNode::kDirectionOut, 1);
        m_QuotaSlide = FindHudChild<SlideTransitionNode>(pulse, kQuotaSlideName);
        if (SlideTransitionNode* quota = m_QuotaSlide.Get())
            quota->Start(TransitionNode::kDirectionOut, 1);
        m_Text = FindText(pulse, kTextName);
        m_BonusPanel = FindHudChild<PanelSizeTransitionNode>(pulse, kBonusPanelName);
        PauseNode(m_BonusPanel.Get());
        m_OutOfAmmoPanel = FindHudChild<PanelSizeTransitionNode>(pulse, kOutOfAmmoName);
        PauseNode(m_OutOfAmmoPanel.Get());
        m_ReloadPanel = FindSceneNode(pulse, kReloadPanelName);
        PauseNode(m_ReloadPanel.Get());
        m_ReloadGrid = FindHudChild<KestGridNode>(m_ReloadPanel.Get(), kGridName);
        m_PipCount = 0;
        // Pips are named "it00", "it01" and so on; the thirteenth, index 12, is "it12". The search
        // stops at the first name it cannot find, so pips after a gap in the numbering are not
        // used.
        while (m_PipCount < kPipCount)
        {
            const TypeId pip('i', 't', char('0' + m_PipCount / 10), char('0' + m_PipCount % 10));
            KestSceneNode* found = m_ReloadGrid.Get() ? m_ReloadGrid->FindChild(pip, 0, *KestSceneNode::StaticType())
                                                      : nullptr;
            if (!found)
                break;
            m_Pips[m_PipCount++] = found;
        }
    }
    m_TutorialText = FindText(site, kTutorialTextName);
    PauseNode(m_TutorialText.Get());
    return true;
}

// Clears the once-per-hunt flags, so that the quota can be recorded and its reward shown again in
// the new hunt. The displays are not touched here: the first idle step finds a site still playing
// and pauses it.
void StatusPanel::Reset()
{
    // The first-full-level tutorial is pushed when this flag is set as a reward display ends;
    // nothing in the hunt sets it.
    m_bRewardShown = false;
    m_bFirstFullLevel = false;
    m_bQuotaRecorded = false;
    m_Opacity = 1.0f;
    m_TargetOpacity = 1.0f;
    m_State = kIdle;
}

// Stops the displays that can share the site. The state is left alone, so after an interruption
// Step can bring back what belongs to the current state.
void StatusPanel::PauseDisplays()
{
    PauseNode(m_OutOfAmmoPanel.Get());
    PauseNode(m_ReloadPanel.Get());
    PauseNode(m_BonusPanel.Get());
    PauseNode(m_RewardSlide.Get());
    PauseNode(m_QuotaSlide.Get());
}

// Takes three kinds of event in a fixed order: an inactive world pauses everything, the level's
// time-up message takes the panel over, and a "time" message steps it. In a step the quota is
// checked before Step, so a quota met this frame opens its display in the same frame.
int StatusPanel::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!message)
        return 0;
    cGameBase* game = GetGame();
    World* world = game ? game->FindWorldState() : nullptr;
    if (world && !world->IsActive())
    {
        PauseDisplays();
        for (int i = 0; i < m_PipCount; ++i)
            PauseNode(m_Pips[i].Get());
        return 1;
    }
    if (sender && *sender == kLevelSenderId)
    {
        if (*message != LevelTimeUpName().id)
            return 0;
        if (KestSceneNode* site = m_Site.Get())
        {
            site->Reset();
            site->Play();
        }
        PauseDisplays();
        PauseNode(m_TutorialText.Get());
        if (m_Text.Get())
            KestFontHandleBase::SetText(m_Text.Get(), "%s", kTimeUpText);
        Level* level = CurrentLevel();
        // The limit at the moment of time-up is kept as a yardstick: more time shows later as a
        // limit above it. A limit of 60 raised to 90 with time remaining sends the panel back to
        // idle; while the limit is unchanged, the time-up text stays.
        m_TimeUpLimit = level ? level->GetTimeLimit() : 0.0f;
        m_Timer = 0.0f;
        m_State = kTimeUp;
        return 1;
    }
    if (*message != kTimeId)
        return 0;
    UpdateOverlapFade();
    // Time bought at the time-up: the hunt goes on, and so does the panel.
    if (m_State == kTimeUp)
    {
        Level* level = CurrentLevel();
        if (level && level->GetTimeLimit() > m_TimeUpLimit && level->GetTimeRemaining() > 0.0f)
            GoIdle();
    }
    CheckQuota();
    // The state machine needs a gun in hand, so it waits while there is none. The fade and the
    // quota check above do not depend on that and go on.
    WeaponHandle* weapon = GetActiveWeapon();
    if (m_Site.Get() && weapon)
        Step(weapon);
    return 1;
}

// Dims the panel while it lies under the crosshair, so that the target can be seen. During a
// reload the reload panel's bounds are tested, otherwise those of the whole site, but the fade is
// applied to the site in both cases.
void StatusPanel::UpdateOverlapFade()
{
    KestSceneNode* site = m_Site.Get();
    if (!site)
        return;
    float crosshair[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    if (DabbetHunterHUD* hud = FindHuntHud())
        hud->GetCrosshairBox(crosshair);
    KestSceneNode* reload = m_ReloadPanel.Get();
    KestSceneNode* covered = reload && IsPlaying(reload) ? reload : site;
    m_TargetOpacity = AreApart(crosshair, covered->GetWorldBounds()) ? 1.0f : kStatusFadedOpacity;
    // Moves part of the way to the target, in proportion to what is left, so the fade eases out
    // and depends on the frame's step and not on the number of frames.
    m_Opacity += HalfLifeBlend(kStatusFadeHalfLife, GetFrameStep()) * (m_TargetOpacity - m_Opacity);
    site->SetOpacity(m_Opacity);
}

// Records when the contract's goals were met and starts the reward display, each once per hunt.
// The two have separate flags because the record must not wait for the display, which can be held
// up.
void StatusPanel::CheckQuota()
{
    if (m_bRewardShown && m_bQuotaRecorded)
        return;
    Achievement* contract = GetActiveContract();
    if (!contract)
        return;
    // The results' time bonus counts from this moment: a layout without the panel's site, a
    // hunter between guns or a panel showing the time-up must not lose it. A mission complete
    // before this hunt began is complete from its first frame: its quota is met when this
    // hunt's own tallies meet its goals.
    const bool replay = contract->WasCompleteAtAttemptStart();
    // In a replay the goals are judged by the tallies of this hunt, which only the exact hunt HUD
    // can supply; without that HUD the replay's quota does not count as met.
    DabbetHunterHUD* hud = replay ? FindHuntHud() : nullptr;
    const bool met = replay ? hud && hud->GetTallies().MeetsContract(contract) : contract->IsComplete();
    if (!met)
        return;
    if (!m_bQuotaRecorded)
    {
        m_bQuotaRecorded = true;
        if (Level* level = CurrentLevel())
            level->SetQuotaMetTime(level->GetElapsedTime());
    }
    if (m_bRewardShown)
        return;
    // A replayed mission was paid when it was first met: its quota shows without coins.
    const AchievementRewardMap& rewards = contract->GetRewards();
    AchievementRewardMap::const_iterator coins = rewards.find(*CoinAchievementReward::StaticType());
    // The amount stays 0 for a replay and for a contract without a coin reward. Step reads 0 as
    // "show no coins" and leaves the coin slide out.
    m_RewardAmount = !replay && coins != rewards.end() && coins->second.Get()
                         ? static_cast<CoinAchievementReward*>(coins->second.Get())->GetCount()
                         : 0;
    // A time-up on display is not replaced. The shown flag then stays clear, so if more time is
    // bought and the panel returns to idle, the next check starts the reward after all.
    if (m_State != kTimeUp)
    {
        m_State = kRewardStarting;
        m_bRewardShown = true;
    }
}

// Pausing the site here means that the next idle step finds nothing left to clean up and goes
// straight to looking at the gun.
void StatusPanel::GoIdle()
{
    if (m_Text.Get())
        KestFontHandleBase::SetText(m_Text.Get(), "%s", "");
    PauseNode(m_Site.Get());
    m_State = kIdle;
}

void StatusPanel::ShowSite()
{
    KestSceneNode* site = m_Site.Get();
    site->Reset();
    site->Play();
    PauseNode(m_TutorialText.Get());
}

// Shared by the opening of the empty display and its later steps. A cartridge change comes first,
// because the reload display replaces this one; rounds that appear without a change close it. The
// panel is restarted if an inactive world paused it in between.
void StatusPanel::CheckEmpty(WeaponHandle* weapon)
{
    if (weapon->IsChangingCartridge())
    {
        m_State = kReloadStarted;
        return;
    }
    PlayIfPaused(m_OutOfAmmoPanel.Get());
    if (weapon->GetAmmo() > 0)
        GoIdle();
}

// One step of the panel's state machine. An opening state sets the displays up once and hands over
// to its steady state: empty to reloading, reloading to idle, reward to idle. Time-up falls to the
// default case and does nothing, so only a new hunt or added time ends it.
void StatusPanel::Step(WeaponHandle* weapon)
{
    switch (m_State)
    {
    case kIdle:
        // A reward that has run out sets only the state, leaving its site playing; it is put away
        // here on the next step. After GoIdle the site is paused already and this is skipped.
        if (m_Site->GetState() != kSceneNodePaused)
        {
            if (m_Text.Get())
                KestFontHandleBase::SetText(m_Text.Get(), "%s", "");
            m_Site->Pause();
            PauseNode(m_OutOfAmmoPanel.Get());
            PauseNode(m_ReloadPanel.Get());
        }
        // The cartridge change is tested before the empty gun, because a gun being reloaded may
        // hold no rounds and would otherwise be announced as out of ammunition.
        if (weapon->IsChangingCartridge())
            m_State = kReloadStarted;
        else if (weapon->GetAmmo() <= 0)
            m_State = kEmptyOpening;
        break;
    case kEmptyOpening:
        ShowSite();
        if (PanelSizeTransitionNode* empty = m_OutOfAmmoPanel.Get())
        {
            empty->Play();
            empty->Start(TransitionNode::kDirectionIn, 0);
        }
        PauseNode(m_ReloadPanel.Get());
        PauseNode(m_BonusPanel.Get());
        PauseNode(m_RewardSlide.Get());
        PauseNode(m_QuotaSlide.Get());
        if (m_Text.Get())
            KestFontHandleBase::SetText(m_Text.Get(), "%s", "");
        m_State = kEmpty;
        CheckEmpty(weapon);
        break;
    case kEmpty:
        CheckEmpty(weapon);
        break;
    case kReloadStarted:
        ShowSite();
        PauseNode(m_OutOfAmmoPanel.Get());
        if (KestSceneNode* reload = m_ReloadPanel.Get())
            reload->Play();
        // Pips still lit from the last reload are put out, so that the row fills from its start
        // again.
        for (int i = 0; i < m_PipCount; ++i)
            PauseNode(m_Pips[i].Get());
        PauseNode(m_BonusPanel.Get());
        PauseNode(m_RewardSlide.Get());
        PauseNode(m_QuotaSlide.Get());
        m_State = kReloading;
        // The first reload step is this frame's.
        [[fallthrough]];
    case kReloading:
    {
        const float total = weapon->GetEffectiveCartridgeChangeTime();
        // A change time of nothing (no definition) has nothing left to wait for.
        float progress = total > 0.0f ? 1.0f - weapon->GetCartridgeChangeTimeRemaining() / total : 1.0f;
        // The value is kept within 0 and 1, so a remaining time above the total or below zero
        // cannot light a wrong number of pips. With a change time of 2.0 and 0.5 remaining it is
        // 0.75.
        progress = progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress);
        KestSceneNode* reload = m_ReloadPanel.Get();
        // The panel is found paused here when the world was inactive during the reload. The pips
        // are paused as well, and the loop below lights again those that the progress calls for.
        if (reload && reload->GetState() == kSceneNodePaused)
        {
            reload->Play();
            for (int i = 0; i < m_PipCount; ++i)
                PauseNode(m_Pips[i].Get());
        }
        // Rounded down, so a pip lights only when its whole share of the time has passed, and the
        // last one only at the end. The count found in the layout limits the loop separately.
        const int lit = int(progress * float(kPipCount));
        for (int i = 0; i < m_PipCount && i < lit; ++i)
            PlayIfPaused(m_Pips[i].Get());
        // Both tests are needed: rounds alone do not end the display while the change is still
        // running.
        if (weapon->GetAmmo() > 0 && !weapon->IsChangingCartridge())
            GoIdle();
        break;
    }
    case kRewardStarting:
        ShowSite();
        PauseNode(m_OutOfAmmoPanel.Get());
        PauseNode(m_ReloadPanel.Get());
        if (PanelSizeTransitionNode* bonus = m_BonusPanel.Get())
        {
            bonus->Play();
            bonus->Start(TransitionNode::kDirectionIn, 0);
        }
        // Both slides are sent out first, so that a display left over from an earlier hunt does
        // not stand in place before this one slides in.
        if (m_RewardSlide.Get())
            m_RewardSlide->Start(TransitionNode::kDirectionOut, 1);
        if (m_QuotaSlide.Get())
            m_QuotaSlide->Start(TransitionNode::kDirectionOut, 1);
        if (m_RewardText.Get())
            KestFontHandleBase::SetText(m_RewardText.Get(), "+%d", int(m_RewardAmount));
        m_bRewardSlideStarted = false;
        m_bQuotaSlideStarted = false;
        m_Timer = kRewardSeconds;
        m_State = kRewardShown;
        // The display's first step is this frame's.
        [[fallthrough]];
    case kRewardShown:
        m_Timer -= GetFrameStep();
        PlayIfPaused(m_BonusPanel.Get());
        if (m_RewardAmount > 0)
            PlayIfPaused(m_RewardSlide.Get());
        else
            PauseNode(m_RewardSlide.Get());
        PlayIfPaused(m_QuotaSlide.Get());
        // The timer counts down from 1.5. The quota slide starts on the first step, and the coins
        // once 1.425 is reached: at 60 steps a second the timer reads about 1.417 on the fifth
        // step, so the coins begin there. The flags keep each slide from being started again every
        // frame.
        if (!m_bQuotaSlideStarted && m_Timer <= kRewardSeconds)
        {
            m_bQuotaSlideStarted = true;
            if (m_QuotaSlide.Get())
                m_QuotaSlide->Start(TransitionNode::kDirectionIn, 0);
        }
        if (!m_bRewardSlideStarted && m_Timer <= kRewardSeconds - kRewardSlideDelay)
        {
            m_bRewardSlideStarted = true;
            if (m_RewardSlide.Get() && m_RewardAmount > 0)
                m_RewardSlide->Start(TransitionNode::kDirectionIn, 0);
        }
        if (m_Timer <= 0.0f)
            m_State = kIdle;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// TargetContractGroup
// ---------------------------------------------------------------------------

namespace
{
const TypeId kItemTemplateName('i', 't', 'e', 'm');
const TypeId kScoreTemplateName('s', 'c', 'o', 'r');
const TypeId kAccuracyTemplateName('a', 'c', 'c', 'u');
const TypeId kTargetTemplateName('t', 'a', 'r', 'g');
const TypeId kIconName('i', 'c', 'o', 'n');
const TypeId kTitleName('t', 'i', 't', 'l');

void SetTextTint(KestFontHandleBase* text, float r, float g, float b)
{
    if (text)
        text->SetTintColour(r, g, b, 1.0f);
}

/// A tally's count in green once its goal is met, white until then: every tally (a kind's
/// kills, a target's hits, the score) reads met alike.
void TintMet(KestFontHandleBase* text, bool met)
{
    if (met)
        SetTextTint(text, 0.4f, 1.0f, 0.4f);
    else
        SetTextTint(text, 1.0f, 1.0f, 1.0f);
}

/// The contract's death condition for the creature name id, or null.
CharacterDeathCondition* FindDeathCondition(Achievement* contract, const TypeId& creature)
{
    if (!contract)
        return nullptr;
    for (CharacterDeathCondition* condition : contract->GetChildrenOfType<CharacterDeathCondition>())
    {
        if (TypeName(condition->GetCharacterName()).id == creature)
            return condition;
    }
    return nullptr;
}

ShootingGalleryTargetHitCondition* FindHitCondition(Achievement* contract, const TypeId& kind)
{
    if (!contract)
        return nullptr;
    for (ShootingGalleryTargetHitCondition* condition : contract->GetChildrenOfType<ShootingGalleryTargetHitCondition>())
    {
        if (TypeName(condition->GetDirName()).id == kind)
            return condition;
    }
    return nullptr;
}

/// What a counter of the contract's goal shows: the condition's own count, which the mission
/// completes on and the pause menu, the theme page and the results read; in a replay of a
/// mission complete before this hunt, this hunt's own count (the condition counts no more).
int32_t GoalCount(Achievement* contract, const Condition* condition, int32_t huntCount)
{
    if (!contract || !condition || contract->WasCompleteAtAttemptStart())
        return huntCount;
    const int32_t target = condition->GetTargetCount();
    // Turns "how many are left" into "how many are done", kept between 0 and the target. With a
    // target of 5, 2 remaining gives 3; 7 remaining would give -2 and shows 0. A replay's count,
    // returned above, is not limited this way and may read "7/5".
    return std::max(0, std::min(target, target - condition->GetRemainingCount()));
}

const int kCountShrinkSteps = 5;
/// The room a count keeps from its box's edge, in the item's units.
const float kCountEdgeRoom = 4.0f;
} // namespace

// The contract of the hunt is the first active achievement of the mission manager's current group;
// further active ones are not looked at. Null when there is no game, manager, group or active
// achievement.
Achievement* HudWidget::GetActiveContract()
{
    cGameBase* game = GetGame();
    MissionManager* missions = game ? game->GetMissionManager() : nullptr;
    AchievementGroup* group = missions ? missions->GetCurrentGroup() : nullptr;
    return group && group->GetNumActiveAchievements() > 0 ? group->GetActiveAchievement(0) : nullptr;
}

TargetContractGroup::TargetContractGroup() {}

TargetContractGroup::~TargetContractGroup() {}

// The grid's own children serve as patterns for the counters. They are hidden here, and Reset
// later copies the one it needs for each tally.
bool TargetContractGroup::Bind(KestSceneNode* panel, const TypeId& name)
{
    m_Grid = FindHudChild<KestGridNode>(panel, name);
    KestSceneNode* grid = m_Grid.Get();
    m_CreatureTemplate = FindSceneNode(grid, kItemTemplateName);
    m_ScoreTemplate = FindSceneNode(grid, kScoreTemplateName);
    m_AccuracyTemplate = FindSceneNode(grid, kAccuracyTemplateName);
    m_TargetTemplate = FindSceneNode(grid, kTargetTemplateName);
    KestSceneNode* templates[] = {m_CreatureTemplate.Get(), m_ScoreTemplate.Get(), m_AccuracyTemplate.Get(),
                                  m_TargetTemplate.Get()};
    for (KestSceneNode* templ : templates)
    {
        if (templ)
            KestSceneNode::SetVisible(templ, false);
    }
    return IsBound();
}

// Copies a template and looks up the parts inside the copy, not in the template, so that each
// counter has its own text and icon. On failure the item is left untouched and callers skip the
// rest of its setup.
bool TargetContractGroup::MakeItem(KestSceneNode* templ, Item* item)
{
    KestStrongRef<KestSceneNode> copy = templ ? templ->Copy() : KestStrongRef<KestSceneNode>();
    if (!copy.Get())
        return false;
    KestSceneNode::SetVisible(copy.Get(), true);
    item->node = copy;
    item->box = FindHudChild<KestSpriteHandle>(copy.Get(), kBoxName);
    item->icon = FindSceneNode(copy.Get(), kIconName);
    item->count = FindText(copy.Get(), kCountName);
    item->title = FindText(copy.Get(), kTitleName);
    item->shown.clear();
    if (KestFontHandleBase* count = item->count.Get())
    {
        // The layout's scale and position are noted because SetCountText changes both. It always
        // works from these values, so a count that was shrunk can grow back and does not shrink a
        // little more each time.
        item->countScale[0] = count->GetScale()[0];
        item->countScale[1] = count->GetScale()[1];
        item->countX = count->GetPosition()[0];
    }
    return true;
}

// Sets a count and makes it fit its box. An unchanged text returns at once, which matters because
// the counts are refreshed on every timer step and measuring would be repeated for nothing.
void TargetContractGroup::SetCountText(Item& item, const char* text)
{
    KestFontHandleBase* count = item.count.Get();
    if (!count || !text || item.shown == text)
        return;
    item.shown = text;
    KestFontHandleBase::SetText(count, "%s", text);
    // The count is read whole inside its box: rather than run past the box's edge it prints a
    // size smaller at a time, down to half its own, as the results' verdict does.
    KestSpriteHandle* box = item.box.Get();
    const SpriteInfo* sheet = box ? box->GetSheet() : nullptr;
    const float width = sheet ? KestSpriteResource::GetFrameWidth(sheet, 0, kFrameSizeOriginal) : 0.0f;
    // Without a box picture there is no width to fit into, so the count simply gets the size from
    // the layout.
    if (width <= 0.0f)
    {
        count->SetScale(item.countScale[0], item.countScale[1]);
        return;
    }
    const float boxHalf = 0.5f * width * std::fabs(box->GetScale()[0]);
    const float boxMiddle = box->GetPosition()[0];
    const TextPrintCommand* command = count->GetPrintCommand(0);
    const int align = command ? command->alignH : kTextAlignCentre;
    // Beside an icon the count keeps its place; a box without one (the score, the accuracy)
    // gives a count too wide for its place the whole box, the count in its middle.
    const bool beside = item.icon.Get() && item.icon->GetChildCount() > 0;
    const float ownWidth = float(count->GetTextWidth(text)) * std::fabs(item.countScale[0]);
    // A centred text grows equally to both sides, so its room is twice the shorter side. Example:
    // a box from -50 to 50 with the count at 20 leaves 26 to the right and 66 to the left, which
    // makes 52.
    const float ownRoom = 2.0f * std::min(boxMiddle + boxHalf - kCountEdgeRoom - item.countX,
                                          item.countX - (boxMiddle - boxHalf + kCountEdgeRoom));
    const float at = !beside && align == kTextAlignCentre && ownWidth > ownRoom ? boxMiddle : item.countX;
    const float* position = count->GetPosition();
    if (position[0] != at)
        count->SetPosition(at, position[1], position[2]);
    const float right = boxMiddle + boxHalf - kCountEdgeRoom - at;
    // The room is measured from the place chosen just before, which may now be the box's middle.
    // In the example above a box without an icon and a count 70 wide moves the count to 0 and has
    // 92, so it stays at full size.
    const float left = at - (boxMiddle - boxHalf + kCountEdgeRoom);
    // The width the count may take at its place, by its alignment.
    float room = 2.0f * std::min(right, left);
    if (align == kTextAlignLeft)
        room = right;
    else if (align == kTextAlignRight)
        room = left;
    const float printed = float(count->GetTextWidth(text));
    float factor = 1.0f;
    // Tries the factors 1.0, 0.9, 0.8, 0.7, 0.6 and 0.5 and takes the first that fits. A count 70
    // wide in a room of 52 gives 70, 63, 56 and then 49, so it prints at 0.7. If none fits, 0.5 is
    // kept.
    for (int step = 0; step <= kCountShrinkSteps; ++step)
    {
        factor = 1.0f - 0.5f * float(step) / float(kCountShrinkSteps);
        if (printed * std::fabs(item.countScale[0]) * factor <= room)
            break;
    }
    count->SetScale(item.countScale[0] * factor, item.countScale[1] * factor);
}

void TargetContractGroup::LoadItemIcon(const Item& item, const char* path)
{
    KestSceneNode* icon = item.icon.Get();
    if (!icon)
        return;
    icon->RemoveAllChildren();
    icon->LoadXml(path);
    // The item was copied from a playing template: what the file adds plays with it.
    if (item.node.Get() && item.node->GetState() == kSceneNodePlaying)
        icon->Play();
}

void TargetContractGroup::AddToGrid(KestSceneNode* item)
{
    if (!item || !m_Grid.Get())
        return;
    item->SetParent(m_Grid.Get());
    item->MarkTransformDirty();
}

// Rebuilds the tallies for a new hunt from the level's live objects, so the spawn points and
// targets have to exist by now. The old counters and their counts are dropped first.
int TargetContractGroup::Reset(World* world)
{
    if (!IsBound() || !world)
        return 0;
    m_Creatures.clear();
    m_Targets.clear();
    m_Accuracy = RequirementItem();
    m_Score = RequirementItem();
    // The templates sit in the grid too and leave it along with the old counters. From here on
    // they are reached only through the member handles, from which MakeItem copies.
    m_Grid->RemoveAllChildren();
    // Play mode and character are set before the spawn points are visited, because
    // AddSpawnedCreature filters by them. They return to defaults first, so a contract without
    // this information does not inherit the last one's filter.
    m_ContractPlayMode = kPlayModeDefault;
    m_CharacterToUse.clear();
    Achievement* contract = GetActiveContract();
    std::vector<DabbetHunterLevelAchievementInformation*> information =
        contract ? contract->GetInformationOfType<DabbetHunterLevelAchievementInformation>()
                 : std::vector<DabbetHunterLevelAchievementInformation*>();
    if (!information.empty())
    {
        m_ContractPlayMode = information[0]->GetPlayMode();
        const char* character = information[0]->GetCharacterToUse();
        m_CharacterToUse = character ? character : "";
    }
    // One counter per creature kind the level's spawn points create, then per gallery target kind.
    ForEachLiveObject(*DabbetHunterSpawnPoint::StaticType(), [this](ResourceContainer* object) {
        DabbetHunterSpawnPoint* point = NodeCast<DabbetHunterSpawnPoint>(object);
        if (point)
            AddSpawnedCreature(point->m_CharacterUniqueIdentifierName.CStr(), point->m_CharacterToCreateName.CStr(),
                               point->m_bIsPlayer);
    });
    ForEachLiveObject(*DabbetHunterShootingGalleryTarget::StaticType(), [this](ResourceContainer* object) {
        DabbetHunterShootingGalleryTarget* target = NodeCast<DabbetHunterShootingGalleryTarget>(object);
        const DabbetHunterShootingGalleryTargetInfo* info = target ? target->GetInfo() : nullptr;
        // A target without its information record gives neither a name nor scores, so it gets no
        // counter.
        if (!info)
            return;
        // By ring: outside, then the outer ring up to the bullseye (the record keeps the bullseye first).
        const int32_t scores[4] = {info->m_DefaultHitScore, info->m_SectorScores[2], info->m_SectorScores[1],
                                   info->m_SectorScores[0]};
        AddShootingTarget(info->m_DirName.CStr(), info->m_DisplayName.CStr(), scores);
    });
    AddRequirementItems();
    m_Grid->UpdateDepthSort();
    return 1;
}

// Decides whether a spawn point's creature gets a counter. The player and the creature "DabbetDoe"
// never do. The entry is stored under the id of the unique name, the key by which RecordKill looks
// up a dead character's definition.
void TargetContractGroup::AddSpawnedCreature(const char* uniqueName, const char* createName, bool isPlayer)
{
    if (isPlayer || !uniqueName || !createName || std::string(createName) == "DabbetDoe")
        return;
    const TypeId created = TypeName(createName).id;
    // A flock contract counts only its birds; a stampede one its herd and its own creatures.
    const bool flock = m_ContractPlayMode >= kPlayModeSeitanFlock && m_ContractPlayMode <= kPlayModeSeitanFlockUpperWest;
    const bool stampede = m_ContractPlayMode >= kPlayModeStampede && m_ContractPlayMode <= kPlayModeStampedeWest;
    if (flock && std::string(createName) != "SeitanBird")
        return;
    if (stampede && m_CharacterToUse != createName && !FindDeathCondition(GetActiveContract(), created))
        return;
    if (m_Creatures.count(created))
        return;
    const TypeId id = TypeName(uniqueName).id;
    CreatureEntry& entry = m_Creatures[id];
    AddCreatureItem(&entry, uniqueName);
}

// Fills one creature's entry and its counter. A name without a definition leaves the entry in the
// map without an item; the text and opacity updates have nothing to write to then.
void TargetContractGroup::AddCreatureItem(CreatureEntry* entry, const char* name)
{
    cGameBase* game = GetGame();
    CharacterDefinition* definition =
        game ? game->GetCharacterResourceManager().FindDefinition(TypeName(name)) : nullptr;
    if (!definition)
        return;
    entry->name = name;
    entry->nameId = TypeName(name).id;
    if (!MakeItem(m_CreatureTemplate.Get(), &entry->item))
        return;
    if (definition->m_IconPath.CStr() && definition->m_IconPath.CStr()[0])
        LoadItemIcon(entry->item, definition->m_IconPath.CStr());
    else if (KestSceneNode* icon = entry->item.icon.Get())
        icon->RemoveAllChildren();
    entry->defaultScore = definition->m_DefaultScore;
    UpdateCreatureText(*entry);
    // Only creatures the contract asks for stand in the grid. The others keep a hidden item and go
    // on counting, since CollectCreatureTallies hands out their kills too.
    if (FindDeathCondition(GetActiveContract(), entry->nameId))
        AddToGrid(entry->item.node.Get());
    else
        KestSceneNode::SetVisible(entry->item.node.Get(), false);
}

void TargetContractGroup::AddShootingTarget(const char* dirName, const char* displayName, const int32_t scores[4])
{
    if (!dirName || !scores)
        return;
    const TypeName kind(dirName);
    // Many targets in a level can share a kind; the first one makes the counter and gives its
    // scores, and the rest are skipped. Without this check a second target would rebuild the
    // counter.
    if (m_Targets.count(kind.id))
        return;
    TargetEntry& entry = m_Targets[kind.id];
    ShootingGalleryTargetHitCondition* condition = FindHitCondition(GetActiveContract(), kind.id);
    entry.bullseyeRequired = condition && condition->IsBullseyeRequired();
    entry.dirName = dirName;
    entry.displayName = displayName ? displayName : "";
    entry.kind = kind;
    for (int i = 0; i < 4; ++i)
        entry.scores[i] = scores[i];
    if (!MakeItem(m_TargetTemplate.Get(), &entry.item))
        return;
    LoadItemIcon(entry.item, ("Components/Common/Target/" + entry.dirName + "/HUDIconResource.xml").c_str());
    UpdateTargetText(entry);
    if (condition)
        AddToGrid(entry.item.node.Get());
    else
        KestSceneNode::SetVisible(entry.item.node.Get(), false);
}

// Uses the contract's first score condition only. A requirement of 0 or less means it is not asked
// for and gets no counter. The required value is set before the text is written, because the text
// prints it, and these counters join the grid after the creatures and targets.
void TargetContractGroup::AddRequirementItems()
{
    Achievement* contract = GetActiveContract();
    std::vector<LevelScoreCondition*> conditions =
        contract ? contract->GetChildrenOfType<LevelScoreCondition>() : std::vector<LevelScoreCondition*>();
    if (conditions.empty())
        return;
    LevelScoreCondition* condition = conditions.front();
    if (condition->GetPlayerOneAccuracy() > 0 && MakeItem(m_AccuracyTemplate.Get(), &m_Accuracy.item))
    {
        m_Accuracy.required = condition->GetPlayerOneAccuracy();
        UpdateAccuracyText();
        AddToGrid(m_Accuracy.item.node.Get());
    }
    if (condition->GetScore() > 0 && MakeItem(m_ScoreTemplate.Get(), &m_Score.item))
    {
        m_Score.required = condition->GetScore();
        UpdateScoreText();
        AddToGrid(m_Score.item.node.Get());
    }
}

// A creature with a death condition reads "done/goal", such as "3/5", and turns green at the goal.
// One without reads its plain kill count and stays white.
void TargetContractGroup::UpdateCreatureText(CreatureEntry& entry)
{
    if (!entry.item.count.Get())
        return;
    Achievement* contract = GetActiveContract();
    char text[48];
    CharacterDeathCondition* condition = FindDeathCondition(contract, entry.nameId);
    const int32_t counted = condition ? GoalCount(contract, condition, entry.kills) : entry.kills;
    if (condition)
        std::snprintf(text, sizeof(text), "%d/%d", int(counted), int(condition->GetTargetCount()));
    else
        std::snprintf(text, sizeof(text), "%d", int(entry.kills));
    SetCountText(entry.item, text);
    TintMet(entry.item.count.Get(), condition && counted >= condition->GetTargetCount());
}

void TargetContractGroup::UpdateTargetText(TargetEntry& entry)
{
    Achievement* contract = GetActiveContract();
    ShootingGalleryTargetHitCondition* condition = FindHitCondition(contract, entry.kind.id);
    // Only a contract's hit condition for the kind gives the counter a text.
    if (!entry.item.count.Get() || !condition)
        return;
    // Hits are stored by ring from the outside in, so index 3 is the bullseye. If the contract
    // demands bullseyes only those count: hits of 4, 2, 1 and 3 make 3, otherwise they make 10.
    const int32_t counted =
        entry.bullseyeRequired ? entry.hits[3] : entry.hits[0] + entry.hits[1] + entry.hits[2] + entry.hits[3];
    const int32_t goal = GoalCount(contract, condition, counted);
    char text[48];
    std::snprintf(text, sizeof(text), "%d/%d", int(goal), int(condition->GetTargetCount()));
    SetCountText(entry.item, text);
    TintMet(entry.item.count.Get(), goal >= condition->GetTargetCount());
}

int32_t TargetContractGroup::TallyScore() const
{
    // The enemies' and vehicles' points count as the creatures' and the targets' do.
    cGameBase* game = GetGame();
    Level* level = game ? game->GetLevelMgr().GetCurrentLevel() : nullptr;
    return level ? level->GetScore() : 0;
}

// Judges the whole contract by what happened in this hunt, ignoring the progress stored in its
// conditions. Every condition has to hold. A contract without conditions, or with a kind not
// handled here, counts as not met, so neither can pass by accident.
bool TargetContractGroup::MeetsContract(Achievement* contract) const
{
    if (!contract || contract->GetConditions().empty())
        return false;
    for (const std::pair<const TypeId, KestStrongRef<Condition> >& child : contract->GetConditions())
    {
        const Condition* condition = child.second.Get();
        if (!condition)
            return false;
        // The map's key is the condition's type, and comparing it is what makes the cast below
        // valid.
        if (child.first == *CharacterDeathCondition::StaticType())
        {
            const TypeId creature =
                TypeName(static_cast<const CharacterDeathCondition*>(condition)->GetCharacterName()).id;
            // Kills are added up over all entries with this name id, in 64 bits so that the sum
            // cannot overflow.
            int64_t kills = 0;
            for (const std::pair<const TypeId, CreatureEntry>& entry : m_Creatures)
                if (entry.second.nameId == creature)
                    kills += entry.second.kills;
            if (kills < condition->GetTargetCount())
                return false;
        }
        else if (child.first == *ShootingGalleryTargetHitCondition::StaticType())
        {
            const ShootingGalleryTargetHitCondition* hit = static_cast<const ShootingGalleryTargetHitCondition*>(condition);
            std::map<TypeId, TargetEntry>::const_iterator found = m_Targets.find(TypeName(hit->GetDirName()).id);
            // A kind with no target in this level cannot have been hit, so the condition fails.
            if (found == m_Targets.end())
                return false;
            const int32_t* hits = found->second.hits;
            const int64_t counted = found->second.bullseyeRequired ? hits[3] : int64_t(hits[0]) + hits[1] + hits[2] + hits[3];
            if (counted < condition->GetTargetCount())
                return false;
        }
        else if (child.first == *LevelScoreCondition::StaticType())
        {
            const LevelScoreCondition* score = static_cast<const LevelScoreCondition*>(condition);
            if (score->GetScore() > 0 && TallyScore() < score->GetScore())
                return false;
            if (score->GetPlayerOneAccuracy() > 0)
            {
                GameCharacter* player = GetPlayer();
                // Accuracy is turned into whole percent rounded down: 0.796 gives 79 and fails a
                // requirement of 80. UpdateAccuracyText rounds the same way, so the number on
                // screen and this verdict agree.
                if (!player || int(std::floor(player->GetAccuracy() * 100.0f)) < score->GetPlayerOneAccuracy())
                    return false;
            }
        }
        else
            return false;
    }
    return true;
}

void TargetContractGroup::UpdateScoreText()
{
    KestFontHandleBase* text = m_Score.item.count.Get();
    if (!text || m_Score.required <= 0)
        return;
    const int32_t score = TallyScore();
    char shown[48];
    std::snprintf(shown, sizeof(shown), "%d/%d", int(score), int(m_Score.required));
    SetCountText(m_Score.item, shown);
    TintMet(text, score >= m_Score.required);
}

void TargetContractGroup::UpdateAccuracyText()
{
    KestFontHandleBase* text = m_Accuracy.item.count.Get();
    GameCharacter* player = GetPlayer();
    if (!text || !player)
        return;
    const int accuracy = int(std::floor(player->GetAccuracy() * 100.0f));
    char shown[48];
    std::snprintf(shown, sizeof(shown), "%d/%d", accuracy, int(m_Accuracy.required));
    SetCountText(m_Accuracy.item, shown);
    // Here the colour warns instead of rewarding: red below the requirement and white once it is
    // reached, where the other tallies go from white to green.
    if (accuracy < m_Accuracy.required)
        SetTextTint(text, 1.0f, 0.0f, 0.0f);
    else
        SetTextTint(text, 1.0f, 1.0f, 1.0f);
}

// Adds one kill for a character whose definition has an entry; any other kind is ignored. The
// score is rewritten along with it, so the two counters change together.
void TargetContractGroup::RecordKill(GameCharacter* character)
{
    const CharacterDefinition* definition = character ? character->GetCharacterDefinition() : nullptr;
    if (!definition)
        return;
    std::map<TypeId, CreatureEntry>::iterator found = m_Creatures.find(definition->GetNameId().id);
    if (found == m_Creatures.end())
        return;
    ++found->second.kills;
    UpdateCreatureText(found->second);
    UpdateScoreText();
}

// The sector is an index from the outside in, with 3 the bullseye, the same order in which Reset
// lays out the scores.
void TargetContractGroup::RecordTargetHit(const TypeId& kind, int sector)
{
    // A sector outside the four a target has is no hit on it.
    if (sector < 0 || sector > 3)
        return;
    std::map<TypeId, TargetEntry>::iterator found = m_Targets.find(kind);
    if (found == m_Targets.end())
        return;
    ++found->second.hits[sector];
    UpdateTargetText(found->second);
    UpdateScoreText();
}

// Appends one tally per matching creature kind and does not clear the list it is given. Filter 0
// takes only birds and small creatures, 1 takes only the rest, and any other value takes all. The
// result 1 means that the list was valid, not that something was added.
int TargetContractGroup::CollectCreatureTallies(std::vector<CreatureTally>* out, int filter)
{
    if (!out)
        return 0;
    for (const std::pair<const TypeId, CreatureEntry>& entry : m_Creatures)
    {
        const bool small = IsBirdOrSmallCreature(TypeName(entry.first));
        if ((filter == 0 && !small) || (filter == 1 && small))
            continue;
        out->push_back(CreatureTally{entry.first, entry.second.kills, entry.second.defaultScore});
    }
    return 1;
}

int TargetContractGroup::CollectTargetTallies(std::vector<ShootingTargetTally>* out, int filter)
{
    if (!out)
        return 0;
    static const TypeName s_Target("Target");
    for (const std::pair<const TypeId, TargetEntry>& entry : m_Targets)
    {
        // The kind named "Target" stands apart from the rest: filter 0 returns it alone, 1 returns
        // all other kinds, and any other value returns every kind.
        const bool target = entry.first == s_Target.id;
        if ((filter == 0 && !target) || (filter == 1 && target))
            continue;
        ShootingTargetTally tally;
        for (int i = 0; i < 4; ++i)
        {
            tally.scores[i] = entry.second.scores[i];
            tally.hits[i] = entry.second.hits[i];
        }
        tally.dirName = entry.second.dirName;
        tally.displayName = entry.second.displayName;
        tally.kind = entry.second.kind;
        out->push_back(tally);
    }
    return 1;
}

// Reads every count again instead of waiting for RecordKill or RecordTargetHit, because a
// condition's progress, the level's score and the player's accuracy can change without either
// being called.
void TargetContractGroup::RefreshCounts()
{
    for (std::pair<const TypeId, CreatureEntry>& entry : m_Creatures)
        UpdateCreatureText(entry.second);
    for (std::pair<const TypeId, TargetEntry>& entry : m_Targets)
        UpdateTargetText(entry.second);
    UpdateScoreText();
    UpdateAccuracyText();
}

// The key is the creature's unique name id. Null means there is no such entry or its item could
// not be made; a creature outside the contract still returns its hidden item.
KestSceneNode* TargetContractGroup::GetCreatureItem(const TypeId& creature) const
{
    std::map<TypeId, CreatureEntry>::const_iterator found = m_Creatures.find(creature);
    return found != m_Creatures.end() ? found->second.item.node.Get() : nullptr;
}

KestFontHandleBase* TargetContractGroup::GetCreatureText(const TypeId& creature) const
{
    std::map<TypeId, CreatureEntry>::const_iterator found = m_Creatures.find(creature);
    return found != m_Creatures.end() ? found->second.item.count.Get() : nullptr;
}

KestFontHandleBase* TargetContractGroup::GetTargetText(const TypeId& kind) const
{
    std::map<TypeId, TargetEntry>::const_iterator found = m_Targets.find(kind);
    return found != m_Targets.end() ? found->second.item.count.Get() : nullptr;
}

int TargetContractGroup::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    if (!message || *message != kTimeId)
        return 0;
    // The counts follow what they stand for in every hunt HUD, the runner's and the timed
    // hunt's too.
    RefreshCounts();
    if (!FindHuntHud())
        return 1;
    // The opacity is set on the visible parts of each counter one by one. The score and accuracy
    // have a title where the creatures and targets have an icon, hence the separate loops.
    const Item* items[] = {&m_Accuracy.item, &m_Score.item};
    for (const Item* item : items)
    {
        FollowHudOpacity(item->box.Get());
        FollowHudOpacity(item->title.Get());
        FollowHudOpacity(item->count.Get());
    }
    for (std::pair<const TypeId, CreatureEntry>& entry : m_Creatures)
    {
        FollowHudOpacity(entry.second.item.box.Get());
        FollowHudOpacity(entry.second.item.icon.Get());
        FollowHudOpacity(entry.second.item.count.Get());
    }
    for (std::pair<const TypeId, TargetEntry>& entry : m_Targets)
    {
        FollowHudOpacity(entry.second.item.box.Get());
        FollowHudOpacity(entry.second.item.icon.Get());
        FollowHudOpacity(entry.second.item.count.Get());
    }
    return 1;
}
