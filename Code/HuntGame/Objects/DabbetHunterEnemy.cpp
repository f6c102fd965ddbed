#include "HuntGame/Objects/DabbetHunterEnemy.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"

#include <algorithm>
#include <cfloat>

namespace
{

const char kTargetHintFont[] = "Fonts//MicrosoftSansSerif79.fnt";
const char kTargetHintText[] = "Tap To Target";
const char kTargetHintCarrier[] = "SoldierRoam";
// An enemy holds its fire at a player this far below it.
const float kPlayerWellBelow = 60.0f;

/// The label's holder: made once and never destroyed by the program's exit (the label's
/// resources belong to the engine, which has gone by then); ReleaseTargetHint empties it.
KestStrongRef<KestFontHandle>& TargetHintHolder()
{
    static KestStrongRef<KestFontHandle>* s_Holder = new KestStrongRef<KestFontHandle>();
    return *s_Holder;
}

bool g_bTargetHintShown = false;

/// The label, made (stopped) on first need.
KestFontHandle* MakeTargetHint()
{
    KestStrongRef<KestFontHandle>& holder = TargetHintHolder();
    if (!holder)
    {
        KestFontHandle* label = new KestFontHandle();
        label->m_bManaged = true;
        label->m_bHeapOwned = true;
        holder.Set(label);
    }
    return holder.Get();
}

/// Loads the label's font and prints the hint into it; the label plays once it has its font.
void CreateTargetHint(KestFontHandle* label)
{
    EngineCore* engine = GetEngine();
    KestGraphics* graphics = engine ? engine->GetGraphics() : nullptr;
    if (!graphics || graphics->CreateFont(KEST_ALLOC_TAG, kTargetHintFont, label) != 1)
        return;
    label->SetRenderLayer(0);
    label->SetPosition(0.0f, 60.0f, -4.0f);
    label->SetTintColour(1.0f, 1.0f, 1.0f, 1.0f);
    label->SetScale(0.4f, 0.4f);
    // A label stopped after it had played still holds its old text.
    label->ClearPrintCommands();
    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t black[4] = {0, 0, 0, 255};
    label->PrintfOutlined(Vector3(0.0f, 0.0f, 0.0f), white, black, 1, 1, "%s", kTargetHintText);
    label->Play();
}

} // namespace

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(DabbetHunterEnemy)

DabbetHunterEnemy::DabbetHunterEnemy()
    : TypedInfoAccessor<DabbetHunterEnemyInfo>(GetInfoAddress()), m_LeftBehindTime(0.0f)
{
}

DabbetHunterEnemy::~DabbetHunterEnemy() {}

// ---------------------------------------------------------------------------
// The target hint
// ---------------------------------------------------------------------------

KestFontHandle* DabbetHunterEnemy::GetTargetHint()
{
    return TargetHintHolder().Get();
}

bool DabbetHunterEnemy::InitTargetHint()
{
    MakeTargetHint();
    return true;
}

bool DabbetHunterEnemy::IsTargetHintShown()
{
    return g_bTargetHintShown;
}

void DabbetHunterEnemy::ReleaseTargetHint()
{
    KestStrongRef<KestFontHandle>& holder = TargetHintHolder();
    if (holder)
        holder->SetParent(nullptr);
    holder.Reset();
    g_bTargetHintShown = false;
}

bool DabbetHunterEnemy::Spawn(const Vector2& position, float angle, int32_t facing)
{
    const bool spawned = Enemy::Spawn(position, angle, facing);
    // The enemy carries the weapons its definition gives it (Spawn emptied the slots).
    EquipWeaponsFromDefinition();
    KestFontHandle* label = MakeTargetHint();
    if (label->GetState() == kSceneNodeStopped)
        CreateTargetHint(label);
    m_LeftBehindTime = 0.0f;
    return spawned;
}

void DabbetHunterEnemy::Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace)
{
    Enemy::Respawn(x, y, facing, behaviourKey, replace);
    KestFontHandle* label = GetTargetHint();
    if (!label || !IsNamed(kTargetHintCarrier))
        return;
    if (g_bTargetHintShown)
    {
        // Only a playing label is paused: a stopped one (its font failed) is hidden already
        // and must stay stopped for the next spawn to try the font again.
        if (label->GetState() == kSceneNodePlaying)
            label->Pause();
        return;
    }
    label->SetParent(this);
    label->GetWorldPosition();
    label->SetSortPriorityFromDepth();
    g_bTargetHintShown = true;
}

void DabbetHunterEnemy::StopAndDeactivate()
{
    // The label leaves first: the deactivation pauses the enemy's children, and the label
    // keeps playing without its carrier.
    KestFontHandle* label = GetTargetHint();
    if (label && label->GetParent() == this)
        label->SetParent(nullptr);
    Enemy::StopAndDeactivate();
}

// ---------------------------------------------------------------------------
// Left behind
// ---------------------------------------------------------------------------

bool DabbetHunterEnemy::Update(World* world)
{
    const bool ran = Enemy::Update(world);
    UpdateLeftBehind();
    return ran;
}

void DabbetHunterEnemy::UpdateLeftBehind()
{
    if (!IsRemovedWhenLeftBehind())
        return;
    const float none[3] = {0.0f, 0.0f, 0.0f};
    if (GetGameObjectServices()->IsNotLeftOfScreen(this, none))
    {
        m_LeftBehindTime = 0.0f;
        return;
    }
    m_LeftBehindTime += GetTimerStep();
    if (m_LeftBehindTime < kLeftBehindTime)
        return;
    // Gone past the player: the kill is counted, but it scores nothing.
    m_bKilledByPlayer = false;
    OnKilled();
    DeactivateOnDeath();
}

// ---------------------------------------------------------------------------
// Helpers of the enemy classes
// ---------------------------------------------------------------------------

GameCharacter* DabbetHunterEnemy::FindPlayer()
{
    GameObject* player = GetGameObjectServices()->GetPlayerCharacter();
    return player && player->GetCategoryBits() == kCategoryCharacter ? static_cast<GameCharacter*>(player) : nullptr;
}

bool DabbetHunterEnemy::IsWellAbove(GameCharacter* player)
{
    return player && player->GetBasePosition().y - GetBasePosition().y <= -kPlayerWellBelow;
}

bool DabbetHunterEnemy::UpdateBurstFiring(const BurstRhythm& rhythm, bool mayRequest)
{
    if (m_FireCooldown > 0.0f)
        m_FireCooldown -= GetTimerStep();
    if (m_FireCooldown <= 0.0f && mayRequest)
        m_bFireRequest = true;
    bool held = false;
    if (m_BurstCount == 0)
    {
        if (GameCharacter* player = FindPlayer())
        {
            AimAtPlayer();
            held = IsWellAbove(player);
        }
    }
    if (!m_bFireRequest)
        return false;
    m_bFireRequest = false;
    // A held shot leaves the timer run out, so the request comes back in the next update.
    if (held)
        return true;
    FireWeapons();
    if (++m_BurstCount < rhythm.shots)
    {
        m_FireCooldown = rhythm.gap;
    }
    else
    {
        m_FireCooldown = rhythm.pause;
        m_BurstCount = 0;
    }
    return true;
}

void DabbetHunterEnemy::AimStraightAhead()
{
    const Vector2 ahead(float(m_Facing), 0.0f);
    const Vector2 none(0.0f, 0.0f);
    SetFirstWeaponSlotAim(ahead, none);
    SetSecondWeaponSlotAim(ahead, none);
}

bool DabbetHunterEnemy::IsWithinViewRightEdge(const float offset[3])
{
    return GetGameObjectServices()->IsNotRightOfScreen(this, offset) != 0;
}

// ---------------------------------------------------------------------------
// Health bars and crews of the vehicles
// ---------------------------------------------------------------------------

void DabbetHunterEnemy::SetUpHealthBar(float x, float y, float z)
{
    static const uint8_t s_Frame[4] = {255, 255, 255, 255};
    static const uint8_t s_Full[4] = {255, 202, 0, 255};
    static const uint8_t s_Empty[4] = {255, 24, 0, 255};
    // Without the graphics' primitive the bar keeps its place and draws nothing (logged there).
    GetHealthBar().Setup(x, y, z, 100.0f, 20.0f, 2, s_Frame, s_Full, s_Empty);
    RestHealthBar();
}

namespace
{
// A bar moved down under the HUD's boxes stands this far under them.
const float kHealthBarHudMargin = 8.0f;
}  // namespace

void DrawnExtent::Take(KestSceneNode* node, const KestSceneNode* leftOut)
{
    if (node == leftOut)
        return;
    const float* bounds = node->GetWorldBounds();
    if (bounds[4] > bounds[1] && bounds[3] > bounds[0])
    {
        top = std::max(top, bounds[4]);
        left = std::min(left, bounds[0]);
        right = std::max(right, bounds[3]);
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
    {
        KestSceneNode* child = node->GetChild(i);
        if (child && child->IsVisible())
            Take(child, leftOut);
    }
}

void DabbetHunterEnemy::RestHealthBar()
{
    HealthBar& bar = GetHealthBar();
    const float* place = bar.GetPosition();
    if (place[0] != 0.0f || place[1] != 0.0f)
        bar.SetPosition(0.0f, 0.0f);
}

float DabbetHunterEnemy::GetDrawnTopWithoutBar()
{
    DrawnExtent drawn;
    drawn.Take(this, &GetHealthBar());
    return drawn.top;
}

void DabbetHunterEnemy::KeepHealthBarUnderTheHud()
{
    RestHealthBar();
    HealthBar& bar = GetHealthBar();
    float ceiling = 0.0f;
    float column = 0.0f;
    if (!FindHuntOpenView(&ceiling, &column, true))
        return;
    // Twice: on a slope the vehicle leans, and the bar with it, so one step down may fall short.
    float drop = 0.0f;
    for (int pass = 0; pass < 2; ++pass)
    {
        DrawnExtent drawn;
        drawn.Take(&bar);
        const float top = drawn.top;
        if (top == -FLT_MAX || top + kHealthBarHudMargin <= ceiling)
            return;
        drop += top + kHealthBarHudMargin - ceiling;
        bar.SetPosition(0.0f, -drop);
    }
}

GameCharacter* DabbetHunterEnemy::PlaceCrewMember(const TypeName& name, const Vector2& offset, int32_t facing,
                                                  const TypeName& startKind)
{
    GameCharacterMgr* characters = GetGameObjectServices()->GetCharacterMgr();
    GameCharacter* crew = characters ? characters->FindInactiveCharacter(name) : nullptr;
    if (!crew)
        return nullptr;
    const float* at = GetWorldPosition();
    const float xy[2] = {at[0] + offset.x, at[1] + offset.y};
    crew->Respawn(xy[0], xy[1], facing, startKind, 1);
    crew->SetPosition2D(xy);
    crew->AttachWithJoint(this, true);
    return crew;
}

void DabbetHunterEnemy::KillCrewMember(GameCharacter* crew)
{
    crew->TakeHit(this, GetType(), m_InstanceName.CStr(), 1, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
}
