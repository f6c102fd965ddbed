/*
 * Drives a level object from entering the level, through its timed steps, hits and death, until it
 * is paused. BindSceneGraph() finds the 'main', 'dest' and 'thit' subtrees that the other methods
 * start, pause and measure. From then on the 'time' message does the regular work, with scaling
 * and off-screen checks in Update(). TakeHit() leads through OnHit() to a pending removal, which a
 * later 'time' message turns into Kill(). Tuning values come from m_Definition, which may be null,
 * so it is tested before use. World, level, score and logging requests go through
 * GameObjectServices.
 */
#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/GameObject/LevelScore.h"

#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"  // Required for: CreateObjectOfType()
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/MeshResourceContainer/MeshResourceContainer.h"  // Required for: the mesh container

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestMesh2D.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/Graphics/KestTexture.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"  // Required for: the status of 'sfx ' nodes

#include <cfloat>  // Required for: FLT_MAX
#include <cmath>   // Required for: sqrtf()
#include <cstdio>  // Required for: snprintf()
#include <cstring>

namespace
{

// Game objects name their properties by the interned key text, as the level loader's
// attribute maps key them.
const TypeId kNameId(Fnv1aString("Name"));
const TypeId kCentreXId(Fnv1aString("CentreX"));
const TypeId kCentreYId(Fnv1aString("CentreY"));
const TypeId kDimensionsWId(Fnv1aString("DimensionsW"));
const TypeId kDimensionsHId(Fnv1aString("DimensionsH"));
const TypeId kRotationId(Fnv1aString("Rotation"));
const TypeId kOnLevelEnterEnableId(Fnv1aString("OnLevelEnterEnable"));

// Names of children that BindSceneGraph() looks up: 'main' is the part shown while alive, 'dest'
// is played by Kill() and 'thit' by HitReaction().
const TypeId kMainName("main");
const TypeId kDestructionName("dest");
const TypeId kTakeHitName("thit");
const TypeId kMeshName("mesh");

// A function-local static is built on the first call, so the name is ready even when a static
// initialiser in another source file asks for it. The two trigger messages below work the same
// way.
const TypeName& ListenerAddedMessage()
{
    static const TypeName s_Name("ListenerAdded");
    return s_Name;
}

const TypeName& TriggerOnMessage()
{
    static const TypeName s_Name("TriggerOn");
    return s_Name;
}

const TypeName& TriggerOffMessage()
{
    static const TypeName s_Name("TriggerOff");
    return s_Name;
}

struct NamedValue
{
    const char* name;
    uint32_t value;
};

// GetGameObjectCategoryBit() scans this table from the top and compares the text exactly, so
// spelling and letter case must match the names used in the data.
const NamedValue kCategories[] = {
    {"GameObjectHandle", kCategoryGameObjectHandle},
    {"Terrain", kCategoryTerrain},
    {"Surface", kCategorySurface},
    {"SurfaceSensor", kCategorySurfaceSensor},
    {"Platform", kCategoryPlatform},
    {"Character", kCategoryCharacter},
    {"Projectile", kCategoryProjectile},
    {"Collectable", kCategoryCollectable},
    {"PickupVolume", kCategoryPickupVolume},
    {"PickupMagnetVolume", kCategoryPickupMagnetVolume},
    {"Vehicle", kCategoryVehicle},
    {"InvisibleBlock", kCategoryInvisibleBlock},
    {"Particle", kCategoryParticle},
    {"Explosion", kCategoryExplosion},
};

const NamedValue kRemovalTypes[] = {
    {"None", kOffScreenRemovalNone},
    {"Full", kOffScreenRemovalFull},
    {"Left", kOffScreenRemovalLeft},
};

/// The length of a matrix row (the scale along that axis).
float RowLength(const Matrix4& m, int row)
{
    // Each row takes four floats, of which the first three give the axis. The length keeps the
    // scale even when the node is rotated: a row of (3, 4, 0) gives 5.
    const float* r = &m.m[row * 4];
    return sqrtf(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

/// True while the child itself still runs an effect (its subtree is asked separately).
bool IsEffectBusy(KestSceneNode* child)
{
    // The effect kinds differ in how they tell that they are done. Some count as busy for as long
    // as they play, while others need a further status, and a kind not listed never holds up the
    // end of the object.
    const bool playing = child->GetState() == kSceneNodePlaying;
    switch (child->GetType()->code)
    {
    case KestFourCC('e', 'm', 'i', 't'):
    case KestFourCC('e', 'x', 'p', 'l'):
    case KestFourCC('c', 's', 'h', 'a'):
        return playing;
    case KestFourCC('s', 'p', 'r', 'i'):
    {
        // Playing is not enough for a sprite: its animation status must be 1 as well. Otherwise a
        // sprite that merely stays in the playing state would keep IsSubtreeFinished() at 0.
        KestSpriteHandle* sprite = AsSpriteHandle(child);
        return playing && sprite && sprite->GetAnimationStatus() == 1;
    }
    case KestFourCC('p', 'a', 'h', 's'):
        // This kind and 'sion' below are judged by the services alone; the playing state read
        // above has no say in them.
        return GetGameObjectServices()->IsHoldTimeSpriteFinished(child) == 0;
    case KestFourCC('s', 'f', 'x', ' '):
    {
        // The type's extra value is checked before the static_cast below, because that cast does
        // no runtime check of its own.
        if (!playing || child->GetType()->extra != 0)
            return false;
        KestAudioHandle* sound = static_cast<KestSfxHandle*>(child);
        // Either of the two lowest status bits keeps the sound busy: a status of 2 does, a status
        // of 4 does not.
        return (sound->GetStatus() & 3u) != 0;
    }
    case KestFourCC('s', 'i', 'o', 'n'):
        return GetGameObjectServices()->IsSlideTransitionFinished(child) != 1;
    default:
        return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Categories and removal types
// ---------------------------------------------------------------------------

uint32_t GetGameObjectCategoryBit(const char* name)
{
    if (name)
    {
        for (const NamedValue& entry : kCategories)
            if (strcmp(entry.name, name) == 0)
                return entry.value;
    }
    // Null and unknown names end up here, so callers get a usable category bit and no sign that
    // the name was not found.
    return kCategoryGameObjectHandle;
}

int32_t GetOffScreenRemovalType(const char* name)
{
    if (name)
    {
        for (const NamedValue& entry : kRemovalTypes)
            if (strcmp(entry.name, name) == 0)
                return int32_t(entry.value);
    }
    // A null or unknown name means that the object is not removed for being off screen.
    return kOffScreenRemovalNone;
}

// ---------------------------------------------------------------------------
// Construction and identity
// ---------------------------------------------------------------------------

GameObject::GameObject()
    : m_Definition(nullptr),
      m_DimensionsW(10),
      m_DimensionsH(10),
      m_bListenerAdded(false),
      m_TriggerState(0),
      m_bPendingRemoval(false),
      m_OffScreenTime(0.0f),
      m_bOnLevelEnterEnable(true),
      m_bTerrainFixture(false),
      m_Health(0),
      m_Hits(0),
      m_Misses(0),
      m_CentreX(0.0f),
      m_CentreY(0.0f),
      m_PlacementRotation(0.0f),
      m_CurrentRotation(0.0f),
      m_CategoryBits(kCategoryGameObjectHandle),
      m_bOffScreen(false)
{
}

GameObject::~GameObject()
{
    // Comes first, while the members still hold their values. Called from this destructor, it runs
    // GameObject's own version even when the object was of a derived class, whose part is already
    // gone by now.
    OnLastStrongRelease();
    m_TimerLink.Unbind();
    m_AllSprites.clear();
    m_MaskedSprites.clear();
    m_TriggerListeners.ClearForDestruction();
    m_MeshContainer.Reset();
    m_Target.Reset();
    m_TakeHitChildren.ClearForDestruction();
    m_TakeHitNode.Reset();
    m_DestructionNode.Reset();
    m_MainNode.Reset();
    m_SceneGraphRoot.Reset();
}

bool GameObject::RegisterType()
{
    return RegisterSceneNodeType<GameObject>();
}

const TypeName& GameObject::GetStaticTypeName()
{
    static const TypeName s_Name("GameObjectHandle");
    return s_Name;
}

void GameObject::OnLastStrongRelease()
{
    GameObjectServices* services = GetGameObjectServices();
    // Takes the object out of the world state's record of touching objects, so that no entry for
    // it is left behind.
    services->ForgetTouchingObject(services->FindWorldState(), this);
}

// ---------------------------------------------------------------------------
// Messages and properties
// ---------------------------------------------------------------------------

int GameObject::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    // A missing message counts as handled. Only a 'time' message to an object that is not playing
    // returns 0.
    if (!message)
        return 1;
    if (*message == ListenerAddedMessage().id)
    {
        m_bListenerAdded = true;
        return 1;
    }
    if (*message == TriggerOnMessage().id)
    {
        // The state is stored before the listeners run, so a listener that looks back at this
        // object finds the new value. Listeners that are game objects come through this same
        // branch and pass the trigger on to their own listeners.
        m_TriggerState = 1;
        NotifyTriggerListeners(&TriggerOnMessage().id);
        return 1;
    }
    if (*message == TriggerOffMessage().id)
    {
        m_TriggerState = 0;
        NotifyTriggerListeners(&TriggerOffMessage().id);
        return 1;
    }

    GameObjectServices* services = GetGameObjectServices();
    if (*message == TypeId('t', 'i', 'm', 'e'))
    {
        // Pausing an object therefore stops its updates, its off-screen timing and its death
        // sequence together.
        if (m_State != kSceneNodePlaying)
            return 0;
        // Keeps the object alive through a step that may release its last holder elsewhere.
        KestStrongRef<GameObject> self(this);
        World* world = services->FindWorldState();
        Level* level = services->GetCurrentLevel();
        // OnHit() only sets the flag, and the kill itself waits for this step. Kill() clears the
        // flag again, so a death is reported and scored once.
        if (m_bPendingRemoval)
            Kill();
        // Read after Kill(), which pauses 'main'. A kill in this step therefore skips the normal
        // update at once and goes to the dying branch; with no 'dest' node, IsSubtreeFinished()
        // gives 1 and the object pauses in the same step.
        KestSceneNode* main = m_MainNode.Get();
        if (!main || main->GetState() != kSceneNodePaused)
        {
            Update(world, level);
            OnPostUpdate(world, level);
            if (MeshResourceContainer* container = NodeCast<MeshResourceContainer>(m_MeshContainer.Get()))
                container->Update();
        }
        else if (IsSubtreeFinished(m_DestructionNode.Get()) && m_State == kSceneNodePlaying)
        {
            // Dying: 'main' was paused by the kill, the object goes once 'dest' has played out.
            Pause();
        }
        return 1;
    }
    if (*message == TypeId('r', 'e', 'f', 'r'))
    {
        Refresh(services->FindWorldState(), services->GetCurrentLevel());
        return 1;
    }
    return 1;
}

void GameObject::VisitProperties(PropertyVisitor* visitor)
{
    // The 'patr' visitor belongs to the container and sees none of the fields below; they are
    // offered to the other visitor types.
    if (visitor->GetType()->code == KestFourCC('p', 'a', 't', 'r'))
    {
        ResourceContainer::VisitProperties(visitor);
        // Entering the level belongs to reading the object; a writer or a dumper must not
        // reset the object it describes.
        if (visitor->IsReading())
        {
            GameObjectServices* services = GetGameObjectServices();
            OnLevelEnter(services->FindWorldState(), services->GetCurrentLevel());
        }
        return;
    }
    visitor->VisitString(&kNameId, "Name", "Name", &m_InstanceName);
    visitor->VisitFloat(&kCentreXId, "CentreX", "CentreX", &m_CentreX, 0.0f, -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitFloat(&kCentreYId, "CentreY", "CentreY", &m_CentreY, 0.0f, -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitInt32(&kDimensionsWId, "DimensionsW", "DimensionsW", &m_DimensionsW, 0, -2147483647, 2147483647,
                        0);
    visitor->VisitInt32(&kDimensionsHId, "DimensionsH", "DimensionsH", &m_DimensionsH, 0, -2147483647, 2147483647,
                        0);
    visitor->VisitFloat(&kRotationId, "Rotation", "Rotation", &m_PlacementRotation, 0.0f, -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitBool(&kOnLevelEnterEnableId, "OnLevelEnterEnable", "OnLevelEnterEnable", &m_bOnLevelEnterEnable,
                       m_bOnLevelEnterEnable, false);
    // Rebuilt after the visit because a reading visitor may have replaced the text. An empty name
    // gets a default TypeName instead of one made from empty text.
    m_NameId = m_InstanceName.Length() > 0 ? TypeName(m_InstanceName.CStr()) : TypeName();
}

void GameObject::SetInstanceName(const char* name)
{
    m_InstanceName.Assign(name);
    // The id must follow the text on each change, or lookups by id would still find the old name.
    m_NameId = m_InstanceName.Length() > 0 ? TypeName(m_InstanceName.CStr()) : TypeName();
}

// Puts the per-instance fields back to their constructor values so the object can be filled again.
// The definition, the category bits and the bound scene nodes stay as they are. Unlike Reset(), it
// also clears the hit and miss counts and the trigger listeners.
void GameObject::ResetObjectFields()
{
    m_DimensionsW = 10;
    m_DimensionsH = 10;
    m_Target.Reset();
    m_bListenerAdded = false;
    m_TriggerListeners.Clear();
    m_TriggerState = 0;
    m_bPendingRemoval = false;
    m_OffScreenTime = 0.0f;
    m_bOnLevelEnterEnable = true;
    if (m_InstanceName.Length() > 0)
        SetInstanceName("");
    m_bTerrainFixture = false;
    m_Health = 0;
    m_Hits = 0;
    m_Misses = 0;
    m_CentreX = 0.0f;
    m_CentreY = 0.0f;
    m_PlacementRotation = 0.0f;
    m_CurrentRotation = 0.0f;
    m_bOffScreen = false;
}

void GameObject::SetDimensions(int32_t width, int32_t height)
{
    m_DimensionsW = width;
    m_DimensionsH = height;
}

// ---------------------------------------------------------------------------
// Run state
// ---------------------------------------------------------------------------

void GameObject::Reset()
{
    KestSceneNode::Reset();
    // Only run-time state goes back here. Hits, misses, the target and the placement values
    // survive, so accuracy carries over a reset.
    m_TriggerState = 0;
    m_OffScreenTime = 0.0f;
    m_bPendingRemoval = false;
    // Without a definition there is nothing to restore from, and health and rotation keep their
    // present values.
    if (m_Definition)
    {
        m_CurrentRotation = m_Definition->m_RotationZ;
        m_Health = m_Definition->m_DefaultHealth;
    }
}

void GameObject::Play()
{
    // Checked before anything is started, so a refused call leaves the container, the mesh slots
    // and the effects untouched.
    if (!CanPlay())
        return;
    ResourceContainer::Play();
    if (MeshResourceContainer* container = NodeCast<MeshResourceContainer>(m_MeshContainer.Get()))
        container->ResumeFiringSlots();
    // Must follow ResourceContainer::Play(), so that the pauses have the last word on 'dest' and
    // 'thit'. In the reverse order, a start passed down to the children would set off the death
    // and hit effects on a healthy object.
    if (m_SceneGraphRoot)
    {
        // The destruction and hit effects wait for their moment.
        if (KestSceneNode* destruction = m_DestructionNode.Get())
            destruction->Pause();
        if (KestSceneNode* takeHit = m_TakeHitNode.Get())
            takeHit->Pause();
    }
}

void GameObject::Pause()
{
    ResourceContainer::Pause();
    // The mesh container is kept apart from the scene nodes and is paused by its own call; Play()
    // has the matching resume.
    if (MeshResourceContainer* container = NodeCast<MeshResourceContainer>(m_MeshContainer.Get()))
        container->PauseAll();
}

int GameObject::Load(const char* name)
{
    // A plain GameObject has no resources of its own to create. Only a derived type gets past this
    // test, and its own type id then selects what is built into this object.
    if (*GetType() == *GameObject::StaticType())
        return 0;
    return CreateObjectOfType("KestGame/Objects/GameObject", name, this, *GetType());
}

void GameObject::BindTimer(KestTimer* timer)
{
    // Binding the timer that is already linked is skipped, so repeated refreshes do not disturb
    // the link.
    if (timer != m_TimerLink.GetTimer())
        m_TimerLink.Bind(timer, this);
}

int GameObject::Refresh(World* world, Level* level)
{
    (void)world;
    (void)level;
    // Without an engine there are no engine timers to choose from: a timer bound by hand stays.
    if (EngineCore* engine = GetEngine())
    {
        int index = GetTimerIndex();
        // An index outside 0 to kEngineTimerCount - 1 falls back to timer 0, which keeps the
        // lookup below within range.
        if (index < 0 || index >= kEngineTimerCount)
            index = 0;
        BindTimer(engine->GetTimer(index));
    }
    // Runs with or without an engine, so a refresh restores health and rotation from the
    // definition in both cases.
    Reset();
    return 1;
}

void GameObject::OnLevelEnter(World* world, Level* level)
{
    (void)world;
    (void)level;
    // Reset() comes first so the object enters with full health and no pending removal. The
    // scaling follows with 1, the only call that satisfies the "only at init" option, and comes
    // before Play() so the first visible step has the right size.
    Reset();
    ApplyYScaling(1);
    if (!m_Definition)
        return;
    // The instance and its definition must both allow the start; either one can hold the object
    // back in the paused state until something else plays it.
    if (m_bOnLevelEnterEnable && m_Definition->m_bOnLevelEnterEnable)
        Play();
    else
        Pause();
}

int GameObject::Update(World* world, Level* level)
{
    (void)world;
    (void)level;
    // Passing 0 marks a regular step, so objects that scale only at init are left alone here.
    ApplyYScaling(0);
    UpdateOffScreenRemoval();
    UpdateOffScreenFlag();
    return 1;
}

// Called right after Update() in the same step, before the mesh container is updated. At this
// level there is nothing to do.
void GameObject::OnPostUpdate(World* world, Level* level)
{
    (void)world;
    (void)level;
}

// Pauses the object once it has been off screen without a break for the time set in the
// definition. With a limit of 2.0 and steps of 0.25, the eighth off-screen step in a row reaches
// it. One step back on screen sets the count to zero.
void GameObject::UpdateOffScreenRemoval()
{
    if (!m_Definition || m_Definition->m_OffScreenRemovalType == kOffScreenRemovalNone)
        return;
    GameObjectServices* services = GetGameObjectServices();
    int onScreen;
    if (m_Definition->m_OffScreenRemovalType == kOffScreenRemovalLeft)
        onScreen = services->IsNotLeftOfScreen(this, m_Definition->m_ExtendedOffScreenRemovalBounds);
    else if (m_Definition->m_OffScreenRemovalType == kOffScreenRemovalFull)
        onScreen = services->IsNodeOnScreen(this, m_Definition->m_ExtendedOffScreenRemovalBounds);
    else
    {
        m_OffScreenTime = 0.0f;
        return;
    }
    if (onScreen)
    {
        m_OffScreenTime = 0.0f;
        return;
    }
    KestTimer* timer = m_TimerLink.GetTimer();
    // Without a bound timer the count stands still, so a limit above zero is not reached.
    m_OffScreenTime += timer ? timer->GetStep() : 0.0f;
    // Removal here means a pause, not a kill: no 'dest' effect, no destruction report and no
    // score.
    if (m_OffScreenTime >= m_Definition->m_OffScreenTimeBeforeRemoval)
        Pause();
}

void GameObject::UpdateOffScreenFlag()
{
    // With the check switched off, the flag keeps its last value; it is not cleared here.
    if (!m_Definition || !m_Definition->m_bPerformOffScreenCheck)
        return;
    Vector3 minimum;
    Vector3 maximum;
    if (KestSceneNode* main = m_MainNode.Get())
        main->CalculateBounds(minimum, maximum);
    m_bOffScreen = GetGameObjectServices()->IsBoxOnScreen(minimum, maximum) ? false : true;
}

// ---------------------------------------------------------------------------
// Death and score
// ---------------------------------------------------------------------------

void GameObject::Kill()
{
    if (KestSceneNode* main = m_MainNode.Get())
        main->Pause();
    if (KestSceneNode* destruction = m_DestructionNode.Get())
        destruction->Play();

    GameObjectServices* services = GetGameObjectServices();
    // Reported before the definition and score tests below, so objects worth no points are counted
    // as destroyed too.
    services->ReportObjectDestroyed(GetTypeNameId().id.code);
    m_bPendingRemoval = false;

    if (!m_Definition)
        return;
    int32_t score = GetDefaultScore();
    if (score == 0)
        return;
    // AddToLevelScore() changes the score, while AwardScore() only shows the points on screen, so
    // both calls are needed.
    AddToLevelScore(score);
    AwardScore();
}

void AddToLevelScore(int32_t points)
{
    GameObjectServices* services = GetGameObjectServices();
    Level* level = services->GetCurrentLevel();
    int32_t levelScore = 0;
    // With no level, or when the services refuse the points, nothing is reported either.
    if (!level || !services->AddLevelScore(level, points, &levelScore))
        return;
    // The points are already added by now; a missing player only skips the report. Accuracy is a
    // fraction, so 0.75 is reported as 75.
    if (GameObject* player = services->GetPlayerCharacter())
        services->ReportLevelScore(levelScore, player->GetAccuracy() * 100.0f);
}

int GameObject::AwardScore()
{
    if (!m_Definition)
        return 0;
    // The particle appears at the object's world position shifted by GetScoreOffset() and shows
    // the definition's score.
    const float* position = GetWorldPosition();
    Vector2 offset = GetScoreOffset();
    return GetGameObjectServices()->ShowScoreParticle(position[0] + offset.x, position[1] + offset.y,
                                                      GetDefaultScore(), 1.0f);
}

int32_t GameObject::GetDefaultScore()
{
    return m_Definition ? m_Definition->m_DefaultScore : 0;
}

// ---------------------------------------------------------------------------
// Hits and health
// ---------------------------------------------------------------------------

float GameObject::GetAccuracy()
{
    // Avoids dividing by zero before the first shot is counted. Afterwards 3 hits and 1 miss give
    // 3 / 4 = 0.75.
    if (m_Hits + m_Misses == 0)
        return 0.0f;
    return float(m_Hits) / float(m_Hits + m_Misses);
}

int GameObject::CanTakeHit(KestNode* attacker, const TypeId* hitKind)
{
    (void)attacker;
    (void)hitKind;
    // An object whose health has run out refuses further hits, so a second hit cannot start its
    // death again while 'dest' plays.
    return (m_Health > 0 && m_Definition && m_Definition->m_bCanTakeHit) ? 1 : 0;
}

void GameObject::TakeHit(KestNode* attacker, const TypeId* hitKind, const char* source, int instant, int32_t damage,
                         int fromPlayer, const Vector2* attackerPosition, const Vector2* hitPosition,
                         const Vector2* direction, int logDeath, const char* category, const char* name)
{
    (void)attackerPosition;
    // An instant hit gets through even when CanTakeHit() refuses, as long as some health is left.
    // At zero health both ways are closed.
    if (!CanTakeHit(attacker, hitKind) && !(instant == 1 && m_Health > 0))
        return;
    if ((logDeath == 1 && instant != 0) || damage == m_Health)
    {
        const float* position = GetWorldPosition();
        LogDeath(instant, position[0], position[1], category, name);
    }
    // Replaces the caller's damage with all the remaining health, so ReduceHealth() lands on
    // exactly 0 where the definition lets health drop.
    if (instant == 1)
        damage = m_Health;
    OnHit(attacker, hitKind, source, hitPosition, direction, fromPlayer, damage);
}

void GameObject::LogDeath(int instant, float x, float y, const char* category, const char* name)
{
    // Both texts go into the event values, so without them there is no event to send.
    if (!category || !name)
        return;
    int32_t theme = -1;
    int32_t level = -1;
    GameObjectServices* services = GetGameObjectServices();
    services->GetLevelIndices(&theme, &level);
    // Integer division truncates toward zero: x = -40 is column -1.
    int32_t tileX = int32_t(x) / 32;
    int32_t tileY = int32_t(y) / 32;

    char themeLevel[32];
    char themeIndex[16];
    char position[32];
    char eventName[48];
    snprintf(themeLevel, sizeof(themeLevel), "%d.%d", theme, level);
    snprintf(themeIndex, sizeof(themeIndex), "%d", theme);
    snprintf(position, sizeof(position), "%d.%d", tileX, tileY);
    snprintf(eventName, sizeof(eventName), "Death %d.%d", theme, level);
    const char* instantText = instant ? "True" : "False";

    const char* keys[6] = {"ThemeLevelIndex", "ThemeIndex", "Category", "Name", "Instant Hit", "Position"};
    const char* values[6] = {themeLevel, themeIndex, category, name, instantText, position};
    // The same death is sent twice: once under a common name with all six pairs, and once under a
    // name for the level, such as "Death 1.4". The second call starts at entry 2, since its name
    // already holds the theme and level; Category, Name, Instant Hit and Position remain.
    services->LogAnalyticsEvent("Death", keys, values, 6);
    services->LogAnalyticsEvent(eventName, keys + 2, values + 2, 4);
}

void GameObject::AddHealth(int32_t amount)
{
    // The definition's default health is also the ceiling. Without a definition the ceiling is 0,
    // and any amount leaves the object at zero.
    int32_t maximum = m_Definition ? m_Definition->m_DefaultHealth : 0;
    // The sum is made in 64 bits so that large values cannot overflow before they are limited.
    // With a default of 100, health 90 plus 25 gives 115 and is cut to 100.
    int64_t health = int64_t(m_Health) + int64_t(amount);
    if (health > maximum)
        health = maximum;
    if (health < 0)
        health = 0;
    m_Health = int32_t(health);
}

void GameObject::ReduceHealth(int32_t amount)
{
    if (!m_Definition || !m_Definition->m_bCanReduceHealth)
        return;
    int64_t health = int64_t(m_Health) - int64_t(amount);
    // Damage beyond the remaining health stops at zero: 10 minus 25 gives -15, stored as 0. A
    // negative amount raises health, limited here by the 32-bit range and not by the default
    // health.
    m_Health = health < 0 ? 0 : int32_t(health > INT32_MAX ? INT32_MAX : health);
}

int GameObject::ShouldDestroy()
{
    // Empty health alone does not destroy an object; the definition must allow it. Objects without
    // a definition are not destroyed by hits.
    return (m_Health < 1 && m_Definition && m_Definition->m_bCanDestroy) ? 1 : 0;
}

void GameObject::OnHit(KestNode* attacker, const TypeId* hitKind, const char* source, const Vector2* hitPosition,
                       const Vector2* direction, int fromPlayer, int32_t damage)
{
    (void)attacker;
    (void)hitKind;
    (void)source;
    (void)fromPlayer;
    // Must come before ShouldDestroy(), which looks at the health left after this hit.
    ReduceHealth(damage);
    if (ShouldDestroy())
    {
        GameObject* player = GetGameObjectServices()->GetPlayerCharacter();
        // The player lets go of a dying object straight away, without waiting for the kill in the
        // next 'time' step.
        if (player && player->GetTarget() == this)
            player->SetTarget(nullptr);
        if (KestSceneNode* main = m_MainNode.Get())
            main->Pause();
        // The kill is left to the 'time' handler, so score, report and 'dest' effect do not run in
        // the middle of hit handling. Until then IsAimTarget() already refuses the object.
        m_bPendingRemoval = true;
    }
    // Shown for a fatal hit as well, since it sits outside the destroy branch.
    HitReaction(hitPosition, direction, damage);
}

void GameObject::HitReaction(const Vector2* hitPosition, const Vector2* direction, int32_t damage)
{
    // The container is told of the hit even when no position or direction is known; default
    // vectors then stand in for them.
    if (MeshResourceContainer* container = NodeCast<MeshResourceContainer>(m_MeshContainer.Get()))
        container->QueueHit(hitPosition ? *hitPosition : Vector2(), direction ? *direction : Vector2(), damage);
    KestSceneNode* takeHit = m_TakeHitNode.Get();
    if (!takeHit)
        return;
    float offset[2] = {0.0f, 0.0f};
    if (hitPosition)
    {
        const float* position = GetWorldPosition();
        // Turns the world hit point into an offset from the object: a hit at (110, 55) on an
        // object at (100, 50) gives (10, 5). Without a hit point the offset stays at zero.
        offset[0] = hitPosition->x - position[0];
        offset[1] = hitPosition->y - position[1];
    }
    {
        // The children are moved before 'thit' plays, so that the effect starts at the point of
        // the hit and not where the last one was. The lock keeps the list steady during the walk.
        KestScopedLock lock(m_TakeHitChildren.GetLock());
        for (WeakRefList<KestSceneNode>::Iterator it = m_TakeHitChildren.Begin(); !it.AtEnd(); it.Next())
            it.Get()->SetPosition2D(offset);
    }
    takeHit->Play();
    // The damage record for the mesh container goes here once the level objects' container exists.
}

// ---------------------------------------------------------------------------
// Placement
// ---------------------------------------------------------------------------

Vector2 GameObject::GetCentre()
{
    // Starts at the bottom edge and goes up half the height. An object at y = 100 with height 40
    // has its base at 80, and 80 + 20 leads back to 100. The result comes from the world position,
    // not from m_CentreX and m_CentreY.
    Vector2 base = GetBasePosition();
    return Vector2(base.x, base.y + (GetTopRight().y - GetBottomLeft().y) * 0.5f);
}

Vector2 GameObject::GetBasePosition()
{
    const float* position = GetWorldPosition();
    return Vector2(position[0], position[1] + GetBottomLeft().y);
}

Vector2 GameObject::GetBottomLeft()
{
    // The corner methods return offsets from the object's position, not world points. Half sizes
    // are taken in float, so an odd width of 5 gives -2.5.
    return Vector2(-float(m_DimensionsW) * 0.5f, -float(m_DimensionsH) * 0.5f);
}

Vector2 GameObject::GetTopLeft()
{
    return Vector2(-float(m_DimensionsW) * 0.5f, float(m_DimensionsH) * 0.5f);
}

Vector2 GameObject::GetTopRight()
{
    return Vector2(float(m_DimensionsW) * 0.5f, float(m_DimensionsH) * 0.5f);
}

Vector2 GameObject::GetBottomRight()
{
    return Vector2(float(m_DimensionsW) * 0.5f, -float(m_DimensionsH) * 0.5f);
}

Vector2 GameObject::GetBottomCentre()
{
    return Vector2(0.0f, -float(m_DimensionsH) * 0.5f);
}

// The contact callbacks at this level ignore their arguments and change nothing, so contacts have
// no effect on a plain object.
void GameObject::OnBeginContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                                b2Contact* contact)
{
    (void)other;
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
}

void GameObject::OnEndContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                              b2Contact* contact)
{
    (void)other;
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
}

void GameObject::OnIntersection(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                                b2Contact* contact)
{
    (void)other;
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
}

int GameObject::OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                           b2Contact* contact, const b2Manifold* oldManifold)
{
    (void)other;
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
    (void)oldManifold;
    // The answer is 1 for any pair of fixtures, as it is in ShouldCollideWith() below.
    return 1;
}

int GameObject::ShouldCollideWith(GameObject* other)
{
    (void)other;
    return 1;
}

bool GameObject::IsAimTarget(GameObject* object)
{
    // The null test must stay first, since the rest reads the object. A pending removal is checked
    // apart from health because the object goes on playing until its death has run out.
    return object && object->GetState() == kSceneNodePlaying && object->m_Health > 0 && !object->m_bPendingRemoval &&
           object->CanBeTargeted();
}

bool GameObject::DropUnaimableTarget()
{
    GameObject* target = m_Target.Get();
    // True means that a target was dropped by this call. Having no target and having a good one
    // both give false.
    if (!target || IsAimTarget(target))
        return false;
    SetTarget(nullptr);
    return true;
}

void GameObject::SetTarget(GameObject* target)
{
    m_Target.Set(target);
}

void GameObject::SetCentre(float x, float y)
{
    // Only stores the placement values that VisitProperties() reads and writes; the scene node
    // does not move.
    m_CentreX = x;
    m_CentreY = y;
}

// ---------------------------------------------------------------------------
// Depth sorting
// ---------------------------------------------------------------------------

int GameObject::IsYSortEnabled()
{
    return (m_Definition && m_Definition->m_bSetZAndFixupSortPriorityBasedOnYPosEnabled) ? 1 : 0;
}

// Gives the point used for depth order: the object's own position or, when the definition asks for
// it, the terrain found below. Each failed condition on the way returns the plain world position,
// so callers get a usable point in any case.
Vector2 GameObject::GetYSortPosition()
{
    const float* position = GetWorldPosition();
    Vector2 result(position[0], position[1]);
    if (!m_Definition || !m_Definition->m_bRayCastDownToTerrainOnYSortPos || !CanRayCastForYSort())
        return result;
    GameObjectServices* services = GetGameObjectServices();
    World* world = services->FindWorldState();
    if (!world)
        return result;
    Vector2 hitPoint;
    GameObject* hitObject = nullptr;
    if (!services->RayCastTerrain(world, result, Vector2(0.0f, -10000.0f), m_Definition->m_bIgnoreWorldBoundsOnYSortPos,
                                  &hitPoint, &hitObject))
        return result;
    // Only the height comes from the terrain; x stays that of the object, so a jump does not
    // change its depth order.
    result.y = hitPoint.y;
    // An object standing on terrain that sorts lower itself (a slope, a platform) sorts this one above it.
    if (hitObject && hitObject != this)
    {
        // The terrain object is asked for its own sorting point, which may lead to a further ray
        // cast. With a hit at 120 and terrain sorting at 100 the result is 101; with terrain
        // sorting at 130 it stays at 120.
        float below = hitObject->GetYSortPosition().y;
        if (below < result.y)
            result.y = below + 1.0f;
    }
    return result;
}

void GameObject::ApplyYScaling(int initial)
{
    if (!m_Definition)
        return;
    // Scaling runs in each step with the first option, and only for the call from OnLevelEnter()
    // with the second. With neither set, the scale is left as it is.
    if (!m_Definition->m_bApplyScalingBasedOnWorldPosY &&
        !(m_Definition->m_bApplyScalingBasedOnWorldPosYOnlyAtInit && initial == 1))
        return;
    GameObjectServices* services = GetGameObjectServices();
    Level* level = services->GetCurrentLevel();
    if (!level)
        return;
    // The offsets run from the object's position: a height of 40 gives a bottom of -20 and a span
    // of 20 - (-20) = 40.
    float bottom = GetBottomLeft().y;
    float height = GetTopRight().y - bottom;
    float scale = 1.0f;
    // The scale is applied only when the services report a result, so a failed lookup does not
    // force it back to 1.
    if (services->GetScaleForWorldPosY(level, bottom, height, GetYSortPosition().y, &scale))
        SetScale(scale, scale);
}

// ---------------------------------------------------------------------------
// Sprites
// ---------------------------------------------------------------------------

void GameObject::ClearMaskedSprites()
{
    m_MaskedSprites.clear();
}

void GameObject::RebuildMaskedSprites(KestSceneNode* node)
{
    // The collecting below only appends, so without this clear a second call would list the same
    // sprites twice.
    ClearMaskedSprites();
    CollectMaskedSprites(node);
}

int GameObject::HasCollisionMask(KestSpriteHandle* sprite)
{
    // A null sprite, a sprite without a texture and a texture with an empty mask all give 0.
    TextureInfo* texture = sprite ? sprite->GetTextureInfo() : nullptr;
    return (texture && !texture->CollisionMask.empty()) ? 1 : 0;
}

void GameObject::CollectMaskedSprites(KestSceneNode* node)
{
    if (!node)
        return;
    if (node->GetType()->code == KestFourCC('s', 'p', 'r', 'i'))
    {
        KestSpriteHandle* sprite = AsSpriteHandle(node);
        // Only sprites with a mask are kept, since HitTestSprites() has no use for the others. The
        // references are weak, so the list does not keep a removed sprite alive.
        if (sprite && HasCollisionMask(sprite))
            m_MaskedSprites.push_back(KestWeakRef<KestSpriteHandle>(sprite));
    }
    // The lock is held through the recursion, so the children cannot change while their subtrees
    // are walked.
    KestScopedLock lock(node->GetChildren().GetLock());
    for (RefList<KestSceneNode>::Iterator it = node->GetChildren().Begin(); !it.AtEnd(); it.Next())
        CollectMaskedSprites(it.Get());
}

void GameObject::CollectSprites(KestSceneNode* node, std::vector<KestWeakRef<KestSpriteHandle>>* sprites)
{
    if (!node || !sprites)
        return;
    // Takes each sprite, with or without a mask, and appends to what the caller already has;
    // BindSceneGraph() clears m_AllSprites first.
    if (KestSpriteHandle* sprite = AsSpriteHandle(node))
        sprites->push_back(KestWeakRef<KestSpriteHandle>(sprite));
    KestScopedLock lock(node->GetChildren().GetLock());
    for (RefList<KestSceneNode>::Iterator it = node->GetChildren().Begin(); !it.AtEnd(); it.Next())
        CollectSprites(it.Get(), sprites);
}

void GameObject::HitTestSprites(const Vector2& point, bool* inRect, bool* inFrame, bool* onSolidPixel)
{
    bool rect = false;
    bool frame = false;
    bool solid = false;
    for (const KestWeakRef<KestSpriteHandle>& entry : m_MaskedSprites)
    {
        KestSpriteHandle* sprite = entry.Get();
        // A weak reference may have lost its sprite since the list was built. Sprites that are
        // paused, hidden or fully transparent are skipped too, so only what can be seen can be
        // hit.
        if (!sprite || sprite->GetState() != kSceneNodePlaying || !sprite->IsWorldVisible())
            continue;
        if (sprite->GetWorldOpacity() <= 0.0f || sprite->GetTintColour()[3] <= 0.0f)
            continue;
        KestSpriteHit hit;
        sprite->HitTest(point.x, point.y, &hit);
        // The three answers are gathered over all sprites, so one sprite may set the bounds flag
        // and another the mask flag. With no sprite left to test, all three are false.
        rect = rect || hit.bInBounds;
        frame = frame || hit.bInFrame;
        solid = solid || hit.bMaskHit;
    }
    if (inRect)
        *inRect = rect;
    if (inFrame)
        *inFrame = frame;
    if (onSolidPixel)
        *onSolidPixel = solid;
}

void GameObject::OnPostHitTest(const Vector2& point)
{
    (void)point;
}

void GameObject::GetSpriteExtents(float* width, float* height)
{
    // Width and height are tracked apart, so the widest and the tallest sprite may be different
    // ones: 40 x 10 and 20 x 60 give 40 x 60.
    float widest = 0.0f;
    float tallest = 0.0f;
    for (const KestWeakRef<KestSpriteHandle>& entry : m_AllSprites)
    {
        KestSpriteHandle* sprite = entry.Get();
        const SpriteInfo* sheet = sprite ? sprite->GetSheet() : nullptr;
        if (!sheet)
            continue;
        const Matrix4& world = sprite->GetWorldMatrix();
        // Measures the first frame of the sheet, so the size does not change with the animation.
        // The world matrix adds the scale of the node and its parents: a 32 wide frame at scale 2
        // counts as 64.
        float w = KestSpriteResource::GetFrameWidth(sheet, 0, 0) * RowLength(world, 0);
        float h = KestSpriteResource::GetFrameHeight(sheet, 0, 0) * RowLength(world, 1);
        if (w > widest)
            widest = w;
        if (h > tallest)
            tallest = h;
    }
    if (width)
        *width = widest;
    if (height)
        *height = tallest;
}

Vector2 GameObject::GetVisualCentre()
{
    float width = 0.0f;
    float height = 0.0f;
    GetSpriteExtents(&width, &height);
    const float* position = GetWorldPosition();
    // Takes the world position as the foot of the sprites and goes up half the tallest one,
    // whereas GetCentre() works from the set dimensions.
    return Vector2(position[0], position[1] + height * 0.5f);
}

void GameObject::GetHitCircle(Vector2* centre, float* radius)
{
    float width = 0.0f;
    float height = 0.0f;
    GetSpriteExtents(&width, &height);
    if (centre)
        *centre = GetVisualCentre();
    // The larger side decides, so the circle spans it in full: 40 x 60 gives a radius of 30.
    if (radius)
        *radius = (width > height ? width : height) * 0.5f;
}

int GameObject::IsWithinSquaredDistance(const Vector2& point, float squaredRadius)
{
    const float* position = GetWorldPosition();
    float dx = position[0] - point.x;
    float dy = position[1] - point.y;
    // The caller must pass the radius already squared, which saves a square root. The edge is
    // outside: an offset of (3, 4) gives 25, which is not below a limit of 25.
    return (dx * dx + dy * dy < squaredRadius) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Scene graph
// ---------------------------------------------------------------------------

MeshResourceContainer* GameObject::CreateMeshContainer(KestMesh2DHandle* mesh, bool singleIkTarget)
{
    MeshResourceContainer* current = NodeCast<MeshResourceContainer>(m_MeshContainer.Get());
    // Passing null is the way to drop the container, as BindSceneGraph() does when there is no
    // mesh.
    if (!mesh)
    {
        m_MeshContainer.Reset();
        return nullptr;
    }
    // The same mesh keeps its container and the state in it. The singleIkTarget argument has no
    // effect in that case.
    if (current && current->GetMesh() == mesh)
        return current;
    MeshResourceContainer* container = new MeshResourceContainer(this, mesh, singleIkTarget);
    container->m_bManaged = true;
    container->m_bHeapOwned = true;
    m_MeshContainer.Set(container);
    return container;
}

MeshResourceContainer* GameObject::GetMeshContainer() const
{
    return NodeCast<MeshResourceContainer>(m_MeshContainer.Get());
}

// Looks up all node references again and must run after the scene graph root changes, or the other
// methods would go on using nodes of the old graph. A null root clears the references and lists.
void GameObject::BindSceneGraph()
{
    KestSceneNode* root = m_SceneGraphRoot.Get();
    static const TypeId s_AnyType;
    m_MainNode.Set(root ? root->FindChild(kMainName, 0, s_AnyType) : nullptr);
    m_DestructionNode.Set(root ? root->FindChild(kDestructionName, 0, s_AnyType) : nullptr);
    m_TakeHitNode.Set(root ? root->FindChild(kTakeHitName, 0, s_AnyType) : nullptr);

    // A skeleton 'mesh' under 'main' gets its mesh container (emitters, damage animations,
    // hit targets and weapon sets driven by the skeleton's names).
    {
        static const TypeId s_MeshName('m', 'e', 's', 'h');
        KestSceneNode* main = m_MainNode.Get();
        KestMesh2DHandle* mesh = main ? AsMesh2DHandle(main->FindChild(s_MeshName, 0, s_AnyType)) : nullptr;
        CreateMeshContainer(mesh, false);
    }

    if (root && HasZDepth())
    {
        // HasZDepth() has already made sure that the definition exists. Only the depth changes; x
        // and y are written back as they were.
        float* position = root->GetPosition();
        root->SetPosition(position[0], position[1], m_Definition->m_ZDepth);
    }

    {
        // Emptied first so that a second binding does not keep the children of the old 'thit'
        // node. The inner scope gives up the lock before PushBack() is called on the same list
        // below.
        KestScopedLock lock(m_TakeHitChildren.GetLock());
        m_TakeHitChildren.GetList().Clear();
    }
    if (KestSceneNode* takeHit = m_TakeHitNode.Get())
    {
        KestScopedLock lock(takeHit->GetChildren().GetLock());
        for (RefList<KestSceneNode>::Iterator it = takeHit->GetChildren().Begin(); !it.AtEnd(); it.Next())
            m_TakeHitChildren.PushBack(it.Get());
    }

    m_AllSprites.clear();
    if (KestSceneNode* main = m_MainNode.Get())
    {
        // Both sprite lists are built from 'main' alone, so sprites in 'dest' and 'thit' take no
        // part in hit tests or size measurements.
        RebuildMaskedSprites(main);
        CollectSprites(main, &m_AllSprites);
    }
    else
    {
        ClearMaskedSprites();
    }
}

int GameObject::HasZDepth() const
{
    // A depth of -1 or less means that none is set, and the node keeps its own. A depth of 0 or
    // -0.5 counts as set.
    return (m_Definition && m_Definition->m_ZDepth > -1.0f) ? 1 : 0;
}

// Answers for everything below the node, not for the node itself; a missing node counts as
// finished. The walk stops at the first busy effect, at any depth.
int GameObject::IsSubtreeFinished(KestSceneNode* node)
{
    if (!node)
        return 1;
    KestScopedLock lock(node->GetChildren().GetLock());
    for (RefList<KestSceneNode>::Iterator it = node->GetChildren().Begin(); !it.AtEnd(); it.Next())
    {
        KestSceneNode* child = it.Get();
        if (IsEffectBusy(child) || !IsSubtreeFinished(child))
            return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Triggers
// ---------------------------------------------------------------------------

void GameObject::SetTriggered(int on)
{
    m_TriggerState = on;
    // Only the value 1 sends the "on" message. The state is stored first, so listeners that look
    // back see it already changed.
    NotifyTriggerListeners(on == 1 ? &TriggerOnMessage().id : &TriggerOffMessage().id);
}

void GameObject::NotifyTriggerListeners(const TypeId* message)
{
    KestScopedLock lock(m_TriggerListeners.GetLock());
    // Listeners are called directly, with the list locked until the last one returns. They receive
    // this object's type as the sender, not the object.
    for (WeakRefList<KestNode>::Iterator it = m_TriggerListeners.Begin(); !it.AtEnd(); it.Next())
        it.Get()->HandleMessage(GetType(), message);
}

void GameObject::AddTriggerListener(KestNode* listener)
{
    // Null is left out here, so the notify loop is not handed an empty entry by a caller.
    if (listener)
        m_TriggerListeners.PushBack(listener);
}
