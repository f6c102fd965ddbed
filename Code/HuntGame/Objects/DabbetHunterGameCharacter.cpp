#include "HuntGame/Objects/DabbetHunterGameCharacter.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/Objects/DabbetBehaviours.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "HuntGame/Objects/DabbetRunBehaviours.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestGame/GameStates/HUD.h"
#include "KestGame/GameStates/WorldPhysics.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Enemy/Enemy.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include <box2d/box2d.h>

#include <algorithm>

namespace
{

const TypeName& MessageKilledADoe()
{
    static const TypeName s_Name("KilledADoe");
    return s_Name;
}
const TypeName& NameDabbetDoe()
{
    static const TypeName s_Name("DabbetDoe");
    return s_Name;
}

const char kShotMarker[] = "Particles/CrossHair/ShotMarker/Definition.xml";
const char kWarningIconPath[] = "Character//Dabbets//WarningIconScreen.xml";
const char kCharacterHitBlood[] = "Particles/Blood/CharacterHit/Definition.xml";
const char kScreenHitBlood[] = "Particles/Blood/ScreenHit/Definition.xml";

// The depth scale is measured against a band raised by this share of the body box's height.
const float kDepthBandShare = 0.2f;
// Key code of the keyboard's fire key.
const int kFireKey = 80;
// The button state of a pressed button.
const int kFireButtonPressed = 1;
// What the HUD's status says while a press of Fire waits for the rifle's bolt.
const char kBoltWaitText[] = "Wait...";
const float kBoltWaitColour[4] = {1.0f, 0.85f, 0.3f, 1.0f};
// What it says when a tutorial page holds the gun while it asks for something else.
const char kHeldByTheTipText[] = "Not now";

/// The current level's HUD; null without a level or while it has none.
HUD* FindCurrentLevelHud()
{
    Level* level = GetGameObjectServices()->GetCurrentLevel();
    return level ? level->GetHud() : nullptr;
}

/// The current level's HUD when it is exactly the hunt HUD (its variants show no "Miss").
DabbetHunterHUD* FindHuntHud()
{
    return NodeCast<DabbetHunterHUD>(FindCurrentLevelHud());
}

/// The current level's HUD when it is the hunt HUD or one of its variants (the runner and
/// timed-mode HUDs, the same class under other types): their fire control is the hunt HUD's.
DabbetHunterHUD* FindLevelHuntHud()
{
    static const TypeName s_Variants[] = {TypeName("DabbetHunterRunnerHUD"), TypeName("DabbetHunterTimedModeHUD")};
    HUD* hud = FindCurrentLevelHud();
    if (DabbetHunterHUD* hunt = NodeCast<DabbetHunterHUD>(hud))
        return hunt;
    for (const TypeName& variant : s_Variants)
    {
        if (hud && *hud->GetType() == variant.id)
            return static_cast<DabbetHunterHUD*>(hud);
    }
    return nullptr;
}
// Creatures within this squared distance of a shot hear it (radius 180).
const float kShotAlertRadiusSq = 32400.0f;

// The screen the warning icon is kept on.
const float kScreenWidth = 480.0f;
const float kScreenHeight = 320.0f;
// Hits in this lowest share of the view splash the screen.
const float kScreenSplashShare = 0.2f;

// How far a wound's display reaches from the point it is shown at (world units), to each side.
struct WoundReach
{
    float left;
    float right;
    float below;
    float above;
};
// A damage number fans out as it rises (at most 40 left, 80 right and 150 up per second, slowed
// by 50 per second squared, over its 0.8 s life), half its text to each side of its path.
const WoundReach kDamageTextReach = {32.0f + 30.0f, 64.0f + 30.0f, 12.0f, 104.0f + 12.0f};
// Half the blood splat's picture, before the depth scale.
const float kBloodHalfSize = 12.0f;
// The room a wound keeps from where the HUD's boxes rest.
const float kWoundMargin = 12.0f;

} // namespace

/// The player's wounds are shown where the HUD leaves the view open: his place (a high seat at
/// the top of the view) may lie under the boxes along the top, which would hide them.
static void KeepWoundInOpenView(Vector2* at, const WoundReach& reach)
{
    float ceiling = 0.0f;
    float right = 0.0f;
    if (!FindHuntOpenView(&ceiling, &right, true))
        return;
    at->y = std::min(at->y, ceiling - reach.above - kWoundMargin);
    at->x = std::min(at->x, right - reach.right - kWoundMargin);
}

bool FindHuntOpenView(float* ceiling, float* right, bool acrossTheWidth)
{
    DabbetHunterHUD* hud = FindLevelHuntHud();
    float top = 0.0f;
    float side = 0.0f;
    if (!hud || !hud->GetOpenView(&top, &side, acrossTheWidth))
        return false;
    const Vector2 corner = GetGameObjectServices()->HudToWorld(Vector2(side, top));
    *ceiling = corner.y;
    *right = corner.x;
    return true;
}

namespace
{
/// The height at the given share of the current level's tile layers, the hunt HUD's answer
/// (a share of the screen's height) taken for the share.
bool FindHuntLineAtShare(bool (DabbetHunterHUD::*shareOf)(float*), float* line)
{
    auto* story = NodeCast<DabbetHunterStory>(GetGameObjectServices()->GetCurrentLevel());
    DabbetHunterHUD* hud = FindLevelHuntHud();
    float share = 0.0f;
    if (!story || !hud || !(hud->*shareOf)(&share))
        return false;
    float top = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    story->GetTileLayerBounds(&top, &bottom, &left, &right);
    if (!(top > bottom))
        return false;
    *line = bottom + share * (top - bottom);
    return true;
}
} // namespace

bool FindHuntFarLine(float* line)
{
    return FindHuntLineAtShare(&DabbetHunterHUD::GetOpenViewShare, line);
}

bool FindHuntNearLine(float* line)
{
    return FindHuntLineAtShare(&DabbetHunterHUD::GetButtonsShare, line);
}

DabbetHunterGameCharacter::DabbetHunterGameCharacter()
    : TypedInfoAccessor<DabbetHunterCharacterInfo>(GetInfoAddress()),
      m_bDisableGfxOnDeactivate(true),
      m_OffLevelTime(0.0f),
      m_bOffLeft(false),
      m_bGroundStored(false),
      m_bFireWasWanted(false),
      m_bFireWasHeld(false),
      m_bShotKept(false),
      m_Direction(kDirectionInvalid)
{
    m_GroundRect[0] = 0.0f;
    m_GroundRect[1] = 0.0f;
    m_GroundRect[2] = 0.0f;
    m_GroundRect[3] = 1.0f;
}

DabbetHunterGameCharacter::~DabbetHunterGameCharacter()
{
    m_WarningIcon.SetParent(nullptr);
    m_WarningIcon.RemoveAllChildren();
}

const TypeName& DabbetHunterGameCharacter::GetStaticTypeName()
{
    static const TypeName s_Name("DabbetHunterGameCharacter");
    return s_Name;
}

const TypeName& DabbetHunterGameCharacter::GetBodyBoxName()
{
    static const TypeName s_Name("BodyBox");
    return s_Name;
}

bool DabbetHunterGameCharacter::RegisterType()
{
    return RegisterGameObjectCreators<DabbetHunterGameCharacter>();
}

// ---------------------------------------------------------------------------
// Body box, corners and depth
// ---------------------------------------------------------------------------

bool DabbetHunterGameCharacter::GetBodyBox(Vector2* centre, Vector2* size) const
{
    KestPhysicsFixture* fixture = GetBodyFixture(kBodyBox);
    b2Fixture* box2d = fixture ? fixture->GetFixture() : nullptr;
    if (!box2d || box2d->GetType() != b2Shape::e_polygon)
        return false;
    const b2PolygonShape* shape = static_cast<const b2PolygonShape*>(box2d->GetShape());
    if (shape->m_count < 3)
        return false;
    b2Vec2 low = shape->m_vertices[0];
    b2Vec2 high = shape->m_vertices[0];
    for (int32 i = 1; i < shape->m_count; ++i)
    {
        low = b2Min(low, shape->m_vertices[i]);
        high = b2Max(high, shape->m_vertices[i]);
    }
    *centre = Vector2(shape->m_centroid.x * kPhysicsPixelsPerMetre, shape->m_centroid.y * kPhysicsPixelsPerMetre);
    *size = Vector2((high.x - low.x) * kPhysicsPixelsPerMetre, (high.y - low.y) * kPhysicsPixelsPerMetre);
    return true;
}

const PhysicsEntityDefinition* DabbetHunterGameCharacter::FindBodyBoxEntity() const
{
    if (!m_CharacterDefinition)
        return nullptr;
    for (const PhysicsEntityDefinition* entity : m_CharacterDefinition->GetBody().GetEntities())
    {
        if (entity && entity->m_Shape == kPhysicsShapeBox && entity->m_NameId.id == GetBodyBoxName().id)
            return entity;
    }
    return nullptr;
}

Vector2 DabbetHunterGameCharacter::GetBottomLeft()
{
    Vector2 centre;
    Vector2 size;
    if (GetBodyBox(&centre, &size))
        return Vector2(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f);
    return GameCharacter::GetBottomLeft();
}

Vector2 DabbetHunterGameCharacter::GetTopRight()
{
    Vector2 centre;
    Vector2 size;
    if (GetBodyBox(&centre, &size))
        return Vector2(centre.x + size.x * 0.5f, centre.y + size.y * 0.5f);
    return GameCharacter::GetTopRight();
}

float DabbetHunterGameCharacter::GetDepthScale()
{
    const PhysicsEntityDefinition* box = FindBodyBoxEntity();
    if (!box)
        return 1.0f;
    GameObjectServices* services = GetGameObjectServices();
    float scale = 1.0f;
    if (!services->GetScaleForWorldPosY(services->GetCurrentLevel(), GetBottomLeft().y, kDepthBandShare * box->m_Height,
                                        GetYSortPosition().y, &scale))
        return 1.0f;
    return scale;
}

Vector2 DabbetHunterGameCharacter::GetYSortPosition()
{
    if (m_bGroundStored)
        return Vector2(m_GroundRect[0], m_GroundRect[1]);
    const float* position = GetWorldPosition();
    return Vector2(position[0], position[1]);
}

void DabbetHunterGameCharacter::StoreGroundPosition(const Vector2& position)
{
    m_GroundRect[0] = position.x;
    m_GroundRect[1] = position.y;
    m_bGroundStored = true;
}

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------

bool DabbetHunterGameCharacter::Init(const char* instanceName, const Vector2& position, float angle, int32_t facing,
                                     CharacterDefinition* definition, bool playerControlled, SpawnPoint* spawnPoint)
{
    if (!GameCharacter::Init(instanceName, position, angle, facing, definition, playerControlled, spawnPoint))
        return false;
    if (!GetGameObjectServices()->GetCurrentLevel())
    {
        KestLog(3, "DabbetHunterGameCharacter %s: no current level to init in", instanceName ? instanceName : "");
        return false;
    }
    // Through the character manager the icon's file is read once; copies of it serve.
    GameCharacterMgr* characters = GetGameObjectServices()->GetCharacterMgr();
    if (!(characters ? TakeWarningIconCopy(characters) : m_WarningIcon.LoadXml(kWarningIconPath)))
        KestLog(3, "DabbetHunterGameCharacter %s: no warning icon in %s", instanceName ? instanceName : "",
                kWarningIconPath);
    // Hidden until a charging predator shows it.
    m_WarningIcon.Pause();
    return true;
}

bool DabbetHunterGameCharacter::TakeWarningIconCopy(GameCharacterMgr* characters)
{
    if (m_WarningIconCopy.GetRoot())
        return true;
    KestSceneNode* source = characters->FindFileSceneGraph(kWarningIconPath);
    if (!source)
        return false;
    // A copy a character that went left, restored as a new one stands; else a new copy.
    if (!characters->TakeBehaviourSceneCopy(source, m_WarningIconCopy))
    {
        KestStrongRef<KestSceneNode> copy = source->Copy();
        if (!copy || !m_WarningIconCopy.Adopt(copy.Get()))
            return false;
    }
    m_WarningIconSource = source;
    // The file's nodes hang under the icon itself, as a read of the file puts them (the copy
    // puts them back under its root as it is kept).
    KestSceneNode* root = m_WarningIconCopy.GetRoot();
    while (KestSceneNode* node = root->GetChild(0))
        node->SetParent(&m_WarningIcon);
    return true;
}

void DabbetHunterGameCharacter::HandOverWarningIconCopy()
{
    GameCharacterMgr* taker = GetKeptSceneGraphTaker();
    KestSceneNode* source = m_WarningIconSource.Get();
    if (taker && source && m_WarningIconCopy.GetRoot())
        taker->KeepBehaviourSceneCopy(source, m_WarningIconCopy);
    // A copy the manager did not take goes with the character.
    m_WarningIconSource.Reset();
}

void DabbetHunterGameCharacter::OnLastStrongRelease()
{
    HandOverWarningIconCopy();
    GameCharacter::OnLastStrongRelease();
}

void DabbetHunterGameCharacter::PlaceWarningIcon(const Vector2& point, bool clamp)
{
    Vector2 at = point;
    if (clamp)
    {
        const float* low = m_WarningIcon.GetBoundsMin();
        const float* high = m_WarningIcon.GetBoundsMax();
        const float halfWidth = 0.5f * (high[0] - low[0]);
        const float halfHeight = 0.5f * (high[1] - low[1]);
        at.x = std::min(std::max(at.x, halfWidth), kScreenWidth - halfWidth);
        at.y = std::min(std::max(at.y, halfHeight), kScreenHeight - halfHeight);
    }
    m_WarningIcon.SetPosition(at.x, at.y);
}

bool DabbetHunterGameCharacter::Spawn(const Vector2& position, float angle, int32_t facing)
{
    const bool spawned = GameCharacter::Spawn(position, angle, facing);
    m_OffLevelTime = 0.0f;
    m_bFireWasWanted = false;
    m_bFireWasHeld = false;
    m_bShotKept = false;
    m_Direction = kDirectionInvalid;
    const float* at = GetWorldPosition();
    m_GroundRect[0] = at[0];
    m_GroundRect[1] = at[1];
    m_GroundRect[2] = at[2];
    m_GroundRect[3] = 1.0f;
    m_bDisableGfxOnDeactivate = !m_CharacterDefinition || m_CharacterDefinition->m_bDisableGFXOnDeactivate;
    return spawned;
}

void DabbetHunterGameCharacter::Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace)
{
    m_bGroundStored = false;
    m_bOffLeft = false;
    // The key may be the character's own current key, which the switch overwrites.
    const TypeName key = behaviourKey;
    GameCharacter::Respawn(x, y, facing, key, replace);
}

bool DabbetHunterGameCharacter::IsOffLevel(float dt)
{
    GameObjectServices* services = GetGameObjectServices();
    float left = 0.0f;
    float right = 0.0f;
    Vector2 centre;
    Vector2 size;
    bool offLeft = false;
    bool offRight = false;
    if (GetBodyBox(&centre, &size) && services->GetLevelWorldBounds(services->GetCurrentLevel(), &left, &right))
    {
        const float x = GetWorldPosition()[0];
        // The depth scale costs a level query: only a creature at or past an end needs it.
        if (x <= left)
            offLeft = x + GetDepthScale() * GetTopRight().x < left;
        else if (x >= right)
            offRight = x + GetDepthScale() * GetBottomLeft().x > right;
    }
    m_bOffLeft = offLeft;
    if (offLeft || offRight)
    {
        m_OffLevelTime += dt;
        return true;
    }
    m_OffLevelTime = 0.0f;
    return false;
}

bool DabbetHunterGameCharacter::Update(World* world)
{
    // Every creature keeps its off-level time: the running behaviours turn back or leave by it.
    if (!m_bPlayerControlled && IsOffLevel(GetTimerStep()) && !IsInKind(HuntKind::Stampede()) &&
        m_CharacterDefinition && m_CharacterDefinition->m_bDeactivateOnWorldBoundExit)
    {
        Deactivate(true);
        return true;
    }
    if (m_bPlayerControlled)
        UpdateShot();
    return GameCharacter::Update(world);
}

// ---------------------------------------------------------------------------
// The hunter's shot
// ---------------------------------------------------------------------------

bool DabbetHunterGameCharacter::IsFireWanted()
{
    return !GetGameObjectServices()->IsAimingBlockedByTutorial() && IsFireHeld();
}

bool DabbetHunterGameCharacter::IsFireHeld()
{
    if (DabbetHunterHUD* hud = FindLevelHuntHud())
    {
        KestButton* fire = hud->GetFireButton().GetButton();
        if (fire && fire->GetButtonState() == kFireButtonPressed)
            return true;
    }
    return GetGameObjectServices()->IsKeyDown(kFireKey) != 0;
}

void DabbetHunterGameCharacter::UpdateShot()
{
    const bool wanted = IsFireWanted();
    const bool pressed = wanted && !m_bFireWasWanted;
    m_bFireWasWanted = wanted;
    // A tutorial page that asks for something else holds the gun: a press of Fire is told so.
    const bool held = IsFireHeld();
    if (held && !m_bFireWasHeld && !wanted && GetGameObjectServices()->IsAimingBlockedByTutorial())
        if (DabbetHunterHUD* huntHud = FindLevelHuntHud())
            huntHud->ShowStatusText(kHeldByTheTipText, kBoltWaitColour);
    m_bFireWasHeld = held;
    if (pressed)
        m_bShotKept = true;
    else if (GetGameObjectServices()->IsAimingBlockedByTutorial())
        m_bShotKept = false;
    if (!wanted && !m_bShotKept)
        return;
    Level* level = GetGameObjectServices()->GetCurrentLevel();
    HUD* hud = level ? level->GetHud() : nullptr;
    Vector2 target;
    if (hud)
    {
        hud->GetCrosshairPosition(&target, 0);
        SetFirstWeaponSlotAim(Vector2(1.0f, 0.0f), target);
        SetSecondWeaponSlotAim(Vector2(1.0f, 0.0f), target);
    }
    if (!FireWeapons())
    {
        // Only the bolt's cycle keeps a press; an empty gun waits for Load, not for a shot.
        WeaponHandle* weapon = GetWeaponSlot(0).GetActiveWeapon();
        if (!weapon || (weapon->GetFireState() != WeaponHandle::kFireStateFiring &&
                        weapon->GetFireState() != WeaponHandle::kFireStateReloadWait))
            m_bShotKept = false;
        // The press waits for the bolt: the HUD says so until the shot goes (the runner and
        // timed hunts' HUDs too). A gun without a bolt (no wait after its shot) is ready again
        // within frames and says nothing.
        const WeaponInfo* info = weapon ? weapon->GetWeaponInfo() : nullptr;
        if (m_bShotKept && info && info->m_ReloadTime > 0.0f)
            if (DabbetHunterHUD* huntHud = FindLevelHuntHud())
                huntHud->ShowStatusText(kBoltWaitText, kBoltWaitColour);
        return;
    }
    m_bShotKept = false;
    if (!hud)
        return;
    // The shot went: a wait shown for it goes (a miss has put its own word there).
    if (DabbetHunterHUD* huntHud = FindLevelHuntHud())
        huntHud->HideStatusText(kBoltWaitText);
    Vector2 raw;
    hud->GetCrosshairPosition(&raw, 1);
    const Vector3 zero(0.0f, 0.0f, 0.0f);
    GetGameObjectServices()->CreateParticle(kShotMarker, Vector3(raw.x, raw.y, 0.0f), zero, zero, 0, nullptr, false);
    AlertCreaturesToShot(target);
}

DabbetBehaviourBase* DabbetHunterGameCharacter::GetCreatureBehaviour() const
{
    DabbetBehaviourBase* creatureBehaviour = m_CreatureBehaviour.Get();
    return creatureBehaviour && creatureBehaviour == GetCurrentBehaviour() ? creatureBehaviour : nullptr;
}

void DabbetHunterGameCharacter::SetCreatureBehaviour(DabbetBehaviourBase* creatureBehaviour)
{
    m_CreatureBehaviour = creatureBehaviour;
}

void DabbetHunterGameCharacter::AlertCreaturesToShot(const Vector2& worldPoint)
{
    GameCharacterMgr* characters = GetGameObjectServices()->GetCharacterMgr();
    if (!characters)
        return;
    std::vector<GameCharacter*> nearby;
    characters->CollectCharactersInRange(nearby, worldPoint, kShotAlertRadiusSq, false);
    for (GameCharacter* character : nearby)
    {
        if (*character->GetType() != *StaticType() || character->IsPlayer() || character->GetHealth() < 1)
            continue;
        DabbetHunterGameCharacter* creature = static_cast<DabbetHunterGameCharacter*>(character);
        behaviour* current = creature->GetCurrentBehaviour();
        if (!current)
            continue;
        if (current->CanSwitchTo(HuntKind::ChargePlayer().id) &&
            (creature->IsInKind(HuntKind::ChargePlayer()) || creature->SwitchToKind(HuntKind::ChargePlayer())))
            continue;
        if (!current->CanSwitchTo(HuntKind::RunPanic().id))
            continue;
        // A creature already panicking runs on for its whole panic again.
        if (*current->GetType() == *DabbetRunPanic::StaticType())
        {
            static_cast<DabbetRunPanic*>(current)->RestartTimer();
            continue;
        }
        creature->SwitchToKind(HuntKind::RunPanic());
    }
}

// ---------------------------------------------------------------------------
// Contacts, hits and death
// ---------------------------------------------------------------------------

int DabbetHunterGameCharacter::OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture,
                                          KestPhysicsFixture* otherFixture, b2Contact* contact,
                                          const b2Manifold* oldManifold)
{
    (void)other;
    (void)otherFixture;
    (void)oldManifold;
    if (!m_CurrentBehaviour || !contact || !ownFixture)
        return 0;
    PhysicsContactRecord record;
    if (!MakePhysicsContactRecord(contact, ownFixture->Wraps(contact->GetFixtureA()), &record))
        return 0;
    return m_CurrentBehaviour->KeepContact(record) ? 1 : 0;
}

void DabbetHunterGameCharacter::RecordMiss()
{
    GameCharacter::RecordMiss();
    static const float kMissColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (DabbetHunterHUD* hud = FindHuntHud())
        hud->ShowStatusText("Miss", kMissColour);
}

int DabbetHunterGameCharacter::CanTakeHit(KestNode* attacker, const TypeId* hitKind)
{
    if (hitKind && (hitKind->code == GameCharacter::StaticType()->code || hitKind->code == Enemy::StaticType()->code) &&
        IsInKind(HuntKind::RunKnife()))
        return 0;
    return GameCharacter::CanTakeHit(attacker, hitKind);
}

void DabbetHunterGameCharacter::HitReaction(const Vector2* hitPosition, const Vector2* direction, int32_t damage)
{
    (void)direction;
    (void)damage;
    if (!hitPosition)
        return;
    GameObjectServices* services = GetGameObjectServices();
    const float s = GetDepthScale();
    const Vector3 zero(0.0f, 0.0f, 0.0f);
    Vector2 bleeds = *hitPosition;
    if (IsPlayer())
    {
        const float half = kBloodHalfSize * s;
        KeepWoundInOpenView(&bleeds, WoundReach{half, half, half, half});
    }
    if (KestSceneNode* blood = services->CreateParticle(kCharacterHitBlood, Vector3(bleeds.x, bleeds.y, 0.0f), zero,
                                                        zero, 0, nullptr, false))
        blood->SetScale(s, s, s);

    // The view's height is the world camera's; the hunt's screen and world cameras share it.
    KestCamera* camera = services->GetWorldCamera();
    CameraBounds view;
    if (!camera || !camera->GetOrthographic(view) || view.top == view.bottom)
        return;
    const Vector2 screen = services->WorldToScreen(*hitPosition);
    if ((screen.y - view.bottom) / (view.top - view.bottom) < kScreenSplashShare)
        services->CreateParticle(kScreenHitBlood, Vector3(screen.x, screen.y, 0.0f), zero, zero, 0, nullptr, false);
}

bool DabbetHunterGameCharacter::SwitchToKind(const TypeName& key)
{
    return RequestCharacterState(key, GetCharacterVelocity());
}

bool DabbetHunterGameCharacter::TryDeathBehaviour()
{
    if (SwitchToKind(HuntKind::DeathFallEnter()) || SwitchToKind(HuntKind::DeathEnter()))
        return true;
    if (IsInKind(HuntKind::JumpAtPlayer()) && SwitchToKind(HuntKind::FallOffScreenDeath()))
        return true;
    return SwitchToKind(HuntKind::Death());
}

Vector2 DabbetHunterGameCharacter::GetScoreTextPosition()
{
    const float* position = GetWorldPosition();
    return Vector2(position[0], position[1] + (GetTopRight().y - GetBottomLeft().y));
}

void DabbetHunterGameCharacter::ShowKillScore()
{
    const Vector2 at = GetScoreTextPosition();
    GetGameObjectServices()->ShowScoreParticle(at.x, at.y, m_Score, GetDepthScale());
}

void DabbetHunterGameCharacter::ShowDamage(int32_t amount)
{
    Vector2 at = GetDamageTextPosition();
    if (IsPlayer())
        KeepWoundInOpenView(&at, kDamageTextReach);
    GetGameObjectServices()->ShowDamageParticle(at.x, at.y, amount, GetDepthScale());
}

void DabbetHunterGameCharacter::OnKilled()
{
    GameCharacter::OnKilled();
    if (DabbetHunterHUD* hud = FindHuntHud())
        hud->GetTallies().RecordKill(this);
    if (GetNameId().id == NameDabbetDoe().id)
        GetGameObjectServices()->SendLevelMessage(MessageKilledADoe().id, *StaticType());
}
