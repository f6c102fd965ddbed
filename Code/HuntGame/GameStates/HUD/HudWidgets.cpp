#include "HuntGame/GameStates/HUD/HudWidgets.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/DisplayNodes/ColourCycleBounceNode.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Objects/WeaponPanels/WeaponPanels.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <climits>

namespace
{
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

/// Sprite, text and button children are accepted only as their own class.
template <class T>
T* FindTyped(KestSceneNode* parent, const TypeId& name)
{
    return parent ? static_cast<T*>(parent->FindChild(name, 0, *T::StaticType())) : nullptr;
}

KestSceneNode* FindSceneNode(KestSceneNode* parent, const TypeId& name)
{
    return FindTyped<KestSceneNode>(parent, name);
}

KestFontHandleBase* FindText(KestSceneNode* parent, const TypeId& name)
{
    return FindTyped<KestFontHandleBase>(parent, name);
}

Level* CurrentLevel()
{
    cGameBase* game = GetGame();
    return game ? game->GetLevelMgr().GetCurrentLevel() : nullptr;
}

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
    if (GetEngine())
        m_Timer.BindEngineTimer(2, this);
}

HudWidget::~HudWidget()
{
    m_Timer.Unbind();
}

DabbetHunterHUD* HudWidget::FindHuntHud()
{
    return DabbetHunterHUD::FindCurrent();
}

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

WeaponHandle* HudWidget::GetPlayerGroupWeapon(int group)
{
    GameCharacter* player = GetPlayer();
    const WeaponSlot::Group* weapons = player ? player->GetWeaponSlot(0).GetGroup(group) : nullptr;
    if (!weapons || weapons->empty() || !weapons->front().Get())
        return nullptr;
    return weapons->front()->GetWeapon();
}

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

int HudWidget::IsWeaponSwitchAllowed()
{
    // Only a contract's weapon activation with PrimaryOnly forbids switching; that activation
    // class joins with the hunt's mission nodes, and until then no contract carries one.
    return 1;
}

float HudWidget::GetFrameStep()
{
    EngineCore* engine = GetEngine();
    KestTimer* timer = engine ? engine->GetTimer(2) : nullptr;
    return timer ? timer->GetStep() : 0.0f;
}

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

bool WeaponBox::Bind(KestSceneNode* panel, const TypeId& name, int32_t active)
{
    m_bActive = active;
    m_Button = FindTyped<KestButton>(panel, name);
    KestButton* button = m_Button.Get();
    m_Box = FindTyped<KestSpriteHandle>(button, kBoxName);
    m_IconHolder = FindSceneNode(button, kIconHolderName);
    m_Name = FindText(button, kNameName);
    m_Ammo = FindText(button, kAmmoName);
    return IsBound();
}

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

int WeaponBox::Reset(World* world)
{
    (void)world;
    if (m_Name.Get())
        KestFontHandleBase::SetText(m_Name.Get(), "%s", "");
    if (!IsBound())
        return 0;
    const int switchAllowed = IsWeaponSwitchAllowed();
    if (m_bActive && GetPlayer())
    {
        KestSceneNode* holder = m_IconHolder.Get();
        for (int group = 0; group <= (switchAllowed ? 1 : 0); ++group)
        {
            WeaponHandle* weapon = GetPlayerGroupWeapon(group);
            if (!weapon)
                continue;
            KestSceneNode& icon = m_Icons[group];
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
    const bool named = switchAllowed || GetShownSlot() == 0;
    KestFontHandleBase::SetText(m_Name.Get(), "%s", named && shown->GetWeaponName() ? shown->GetWeaponName() : "");
    m_Button->SetListener(this);
    UpdateAmmoText();
    UpdateIcons();
    return 1;
}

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
    m_LastShown = GetShownWeapon();
}

int WeaponBox::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    if (!message || *message != kTimeId || !IsBound())
        return 0;
    FollowHudOpacity(m_Button.Get());
    WeaponHandle* shown = GetShownWeapon();
    if (shown != m_LastShown)
    {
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

bool SwitchWeaponButton::Bind(KestSceneNode* panel, const TypeId& name)
{
    m_Button = FindTyped<KestButton>(panel, name);
    if (KestButton* button = m_Button.Get())
    {
        if (IsWeaponSwitchAllowed())
        {
            button->SetListener(this);
        }
        else
        {
            // Gone from the HUD: neither drawn nor pressed, nor a button a touch can land on.
            button->SetParent(nullptr);
            m_Button.Reset();
        }
    }
    if (DabbetHunterHUD* hud = FindHuntHud())
    {
        WeaponInfo* info = GetPlayerWeaponHandleForSlot(0);
        hud->SetScopedWeapon(info && info->m_bIsScoped);
    }
    return m_Button.Get() != nullptr;
}

int SwitchWeaponButton::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!sender || !message || IsFiltered(sender, message))
        return 1;
    KestButton* button = m_Button.Get();
    if (*message != kDownId || !button || *sender != button->GetName() || !GetPlayer())
        return 1;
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
    if (selected->GetAmmo() <= 0)
        selected->Reload();
    if (DabbetHunterHUD* hud = FindHuntHud())
    {
        hud->SetScopedWeapon(selected->IsScoped());
        if (!hud->IsScopedWeapon())
            hud->ShowNormalCrosshair();
    }
    return 1;
}

FireButton::~FireButton() {}

bool FireButton::Bind(KestSceneNode* panel, const TypeId& name)
{
    m_Button = FindTyped<KestButton>(panel, name);
    if (KestButton* button = m_Button.Get())
        button->SetListener(this);
    return m_Button.Get() != nullptr;
}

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

float& ReloadButton::BlinkClock()
{
    static float s_Clock = 0.0f;
    return s_Clock;
}

bool ReloadButton::Bind(KestSceneNode* panel, const TypeId& name)
{
    m_Button = FindTyped<KestButton>(panel, name);
    KestButton* button = m_Button.Get();
    if (button)
        button->SetListener(this);
    KestSceneNode* box = button ? button->FindChild(kBoxName, 0, TypeId()) : nullptr;
    m_Outline = FindTyped<KestSpriteHandle>(box, kOutlineName);
    for (int i = 0; i < 3; ++i)
        m_Bullets[i] = FindTyped<KestSpriteHandle>(box, kBulletNames[i]);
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
        if (int(clock * 4.0f) % 2 == 1)
            tint = kRed;
    }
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

LevelTimerBox::LevelTimerBox() : m_ShownSeconds(INT_MAX) {}

LevelTimerBox::~LevelTimerBox() {}

bool LevelTimerBox::Bind(KestSceneNode* panel, const TypeId& name)
{
    m_Node = FindSceneNode(panel, name);
    m_Text = FindTyped<ColourCycleBounceNode>(m_Node.Get(), kCountName);
    if (ColourCycleBounceNode* text = m_Text.Get())
        text->GetEffect().colourCycleEnabled = false;
    return m_Node.Get() && m_Text.Get();
}

int LevelTimerBox::Reset()
{
    if (!m_Node.Get() || !m_Text.Get())
        return 0;
    if (Level* level = CurrentLevel())
    {
        if (level->GetTimeLimit() == -1.0f)
            m_Node->Pause();
        m_ShownSeconds = int32_t(level->GetTimeRemaining());
    }
    Update();
    return 1;
}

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
    text->PrintfOutlined(Vector3(0.0f, 0.0f, 0.0f), m_ShownSeconds <= 4 ? kRed : kBlack, kWhite, 1, 1, "%d:%02d",
                         int(remaining / 60.0f), int(seconds % 60));
    if (seconds < m_ShownSeconds)
    {
        m_ShownSeconds = seconds;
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
