/*
 * Creates game characters at a place in a level and keeps a list of those it made, so that it can
 * hold their number to a pool size. Properties give the limits, delays and offsets; OnLevelEnter
 * resets the running state and may spawn at once, and Update then calls TrySpawn, which passes a
 * row of tests before SpawnCharacter makes a character. The list, the spawn count and the two
 * timers are shared by these steps. Characters hold a link back to their point, so list and links
 * have to be released together when either side goes away.
 */
#include "KestGame/Objects/SpawnPoint/SpawnPoint.h"

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const TypeName& TriggerOn()
{
    static const TypeName s_Name("TriggerOn");
    return s_Name;
}

const TypeName& TriggerOff()
{
    static const TypeName s_Name("TriggerOff");
    return s_Name;
}

// Turns null text into an empty string, so callers can build a TypeName from it or test its first
// character directly.
const char* Text(const KestString& text)
{
    return text.CStr() ? text.CStr() : "";
}

// The id in this helper and the three after it lives only for the call, so a visitor must not keep
// its address.
void VisitFlag(PropertyVisitor* visitor, const char* key, bool* value, bool readOnly = false)
{
    const TypeName id(key);
    visitor->VisitBool(&id.id, key, key, value, *value, readOnly);
}

void VisitNumber(PropertyVisitor* visitor, const char* key, float* value, float minimum, float maximum, float step)
{
    const TypeName id(key);
    visitor->VisitFloat(&id.id, key, key, value, *value, minimum, maximum, step);
}

void VisitCount(PropertyVisitor* visitor, const char* key, int32_t* value)
{
    const TypeName id(key);
    visitor->VisitInt32(&id.id, key, key, value, *value, 0, INT_MAX, 1);
}

void VisitText(PropertyVisitor* visitor, const char* key, KestString* value)
{
    const TypeName id(key);
    visitor->VisitString(&id.id, key, key, value);
}
}  // namespace

// Blends linearly from a to b. The factor is about 1/2^31, so t spans 0 to 1 where RAND_MAX is
// 2147483647. With a = 2, b = 6 and t = 0.25 the result is 1.5 + 1.5 = 3.
float SpawnPointRandomDraw(float a, float b)
{
    const float t = float(std::rand()) * 4.656613e-10f;
    return t * b + (1.0f - t) * a;
}

const TypeName& SpawnPointInfo::GetStaticTypeName()
{
    static const TypeName s_Name("SpawnPointInfo");
    return s_Name;
}

// The defaults describe a point that keeps one character tracked and replaces it without a total
// limit. The -1 in the two active limits switches those tests off in TrySpawn.
SpawnPoint::SpawnPoint()
    : m_SpawnDirection(1.0f),
      m_bIsPlayer(false),
      m_bIsPlayable(false),
      m_bUnderWaterCostume(false),
      m_bCreateAtSpawnPointBase(false),
      m_bRemainTriggered(false),
      m_SpawnCount(0),
      m_NumCharactersInPool(1),
      m_SpawnMax(INT_MAX),
      m_MaxActiveInLevel(-1),
      m_MaxOfTypeActiveInLevel(-1),
      m_SpawnDelay(0.0f),
      m_SpawnDelayMin(0.0f),
      m_SpawnDelayMax(0.0f),
      m_InitialSpawnDelay(0.0f),
      m_InitialSpawnDelayMin(0.0f),
      m_InitialSpawnDelayMax(0.0f),
      m_SpawnOffsetMinX(0.0f),
      m_SpawnOffsetMinY(0.0f),
      m_SpawnOffsetMaxX(0.0f),
      m_SpawnOffsetMaxY(0.0f),
      m_SpawnTimer(0.0f),
      m_bOffScreenCheckRequired(true),
      m_bIgnoreDelayOnFirstSpawn(false),
      m_bRaycastOnSpawn(true),
      m_RangeTop(0.0f),
      m_RangeBottom(0.0f),
      m_RangeLeft(0.0f),
      m_RangeRight(0.0f),
      m_CurrentSpawnAngle(0.0f),
      m_InitialSpawnAngle(0.0f),
      m_SpawnRotationDelta(0.0f),
      m_Radius(0.0f),
      m_SpawnOrientationAngle(0.0f),
      m_bShouldIgnoreRoamArea(false),
      m_bDisableCharactersOnDisable(false),
      m_bManualSpawnPoint(false),
      m_OffScreenTimer(0.0f),
      m_OffScreenTimeBeforeSpawn(2.0f)
{
}

// Characters can outlive the point, so their links back to it are cleared before it goes.
SpawnPoint::~SpawnPoint()
{
    ClearCharacters();
}

const TypeName& SpawnPoint::GetStaticTypeName()
{
    static const TypeName s_Name("SpawnPoint");
    return s_Name;
}

bool SpawnPoint::RegisterType()
{
    return RegisterManagedObjectType<SpawnPoint>();
}

// The order is top, bottom, left, right, and callers index the array by it.
void SpawnPoint::GetRange(float range[4]) const
{
    range[0] = m_RangeTop;
    range[1] = m_RangeBottom;
    range[2] = m_RangeLeft;
    range[3] = m_RangeRight;
}

float SpawnPoint::TimerStep() const
{
    // Without a bound timer the step is 0, so neither the spawn delay nor the off-screen wait
    // advances.
    KestTimer* timer = GetBoundTimer();
    return timer ? timer->GetStep() : 0.0f;
}

// ---------------------------------------------------------------------------
// Properties and names
// ---------------------------------------------------------------------------

void SpawnPoint::SetCharacterUniqueIdentifierName(const char* text)
{
    // Text and interned id change together, and null is taken as empty text.
    m_CharacterUniqueIdentifierName.Assign(text ? text : "");
    m_CharacterUniqueIdentifier = TypeName(Text(m_CharacterUniqueIdentifierName));
}

void SpawnPoint::SetCharacterToCreateName(const char* text)
{
    m_CharacterToCreateName.Assign(text ? text : "");
    m_CharacterToCreate = TypeName(Text(m_CharacterToCreateName));
}

void SpawnPoint::SetCharacterName(const char* text)
{
    // Null leaves both names as they are, unlike the two single setters, which clear theirs.
    if (!text)
        return;
    SetCharacterUniqueIdentifierName(text);
    SetCharacterToCreateName(text);
}

// Serves both reading and writing; the derived values are computed only while reading, so writing
// does not alter the point. The order of visits matters, because a value just read becomes the
// starting value of the finer ones after it. If a visitor supplies only SpawnDelay = 5 and leaves
// the other fields untouched, both delay bounds, the initial delay and its bounds all become 5.
void SpawnPoint::VisitProperties(PropertyVisitor* visitor)
{
    GameObject::VisitProperties(visitor);
    const bool reading = visitor->IsReading();

    VisitText(visitor, "Name", &m_Name);
    if (reading)
        m_NameIdOfPoint = TypeName(Text(m_Name));
    VisitText(visitor, "CharacterUniqueIdentifierName", &m_CharacterUniqueIdentifierName);
    VisitText(visitor, "CharacterToCreateName", &m_CharacterToCreateName);
    // The behaviour text is not kept: only its interned id.
    KestString behaviour;
    // For writing, the text is rebuilt from the name held by the interned id.
    if (!reading)
        behaviour.Assign(m_SpawnBehaviour.name.CStr() ? m_SpawnBehaviour.name.CStr() : "");
    VisitText(visitor, "SpawnBehaviourBaseType", &behaviour);
    // When both a behaviour and a character to create are given, the character to create also
    // replaces the unique identifier read above.
    if (reading && Text(behaviour)[0] && Text(m_CharacterToCreateName)[0])
    {
        // A copy is needed because SetCharacterToCreateName assigns to the very string the name
        // comes from.
        const KestString name(Text(m_CharacterToCreateName));
        SetCharacterUniqueIdentifierName(Text(name));
        SetCharacterToCreateName(Text(name));
        m_SpawnBehaviour = TypeName(Text(behaviour));
    }
    VisitFlag(visitor, "IsPlayer", &m_bIsPlayer);
    VisitFlag(visitor, "IsPlayable", &m_bIsPlayable);
    VisitFlag(visitor, "UnderWaterCostume", &m_bUnderWaterCostume);
    VisitFlag(visitor, "CreateAtSpawnPointBase", &m_bCreateAtSpawnPointBase);
    VisitFlag(visitor, "ManualSpawnPoint", &m_bManualSpawnPoint);
    VisitNumber(visitor, "SpawnDirection", &m_SpawnDirection, -1.0f, 1.0f, 1.0f);
    VisitNumber(visitor, "SpawnDelay", &m_SpawnDelay, 0.0f, FLT_MAX, 1.0f);
    if (reading)
        m_SpawnDelayMin = m_SpawnDelayMax = m_SpawnDelay;
    VisitNumber(visitor, "SpawnDelayMin", &m_SpawnDelayMin, -FLT_MAX, FLT_MAX, 0.0f);
    VisitNumber(visitor, "SpawnDelayMax", &m_SpawnDelayMax, -FLT_MAX, FLT_MAX, 0.0f);
    VisitNumber(visitor, "OffScreenTimeBeforeSpawn", &m_OffScreenTimeBeforeSpawn, 0.0f, FLT_MAX, 1.0f);
    if (reading)
        m_InitialSpawnDelay = m_SpawnDelay;
    VisitNumber(visitor, "InitialSpawnDelay", &m_InitialSpawnDelay, 0.0f, FLT_MAX, 1.0f);
    if (reading)
        m_InitialSpawnDelayMin = m_InitialSpawnDelayMax = m_InitialSpawnDelay;
    VisitNumber(visitor, "InitialSpawnDelayMin", &m_InitialSpawnDelayMin, -FLT_MAX, FLT_MAX, 0.0f);
    VisitNumber(visitor, "InitialSpawnDelayMax", &m_InitialSpawnDelayMax, -FLT_MAX, FLT_MAX, 0.0f);
    // The first delay is drawn once per read and then stays the same, while m_SpawnDelay is drawn
    // again in TrySpawn. Both bounds must have been read by now.
    if (reading)
        m_InitialSpawnDelay = SpawnPointRandomDraw(m_InitialSpawnDelayMin, m_InitialSpawnDelayMax);
    VisitNumber(visitor, "SpawnOffsetMinX", &m_SpawnOffsetMinX, -FLT_MAX, FLT_MAX, 0.0f);
    VisitNumber(visitor, "SpawnOffsetMinY", &m_SpawnOffsetMinY, -FLT_MAX, FLT_MAX, 0.0f);
    VisitNumber(visitor, "SpawnOffsetMaxX", &m_SpawnOffsetMaxX, -FLT_MAX, FLT_MAX, 0.0f);
    VisitNumber(visitor, "SpawnOffsetMaxY", &m_SpawnOffsetMaxY, -FLT_MAX, FLT_MAX, 0.0f);
    // The draw uses all four offset bounds, so it has to follow their visits.
    if (reading)
        RandomiseSpawnOffset();
    VisitCount(visitor, "NumCharactersInPool", &m_NumCharactersInPool);
    VisitCount(visitor, "SpawnMax", &m_SpawnMax);
    VisitCount(visitor, "MaxActiveInLevel", &m_MaxActiveInLevel);
    VisitCount(visitor, "MaxOfTypeActiveInLevel", &m_MaxOfTypeActiveInLevel);
    VisitFlag(visitor, "OffScreenCheckRequired", &m_bOffScreenCheckRequired);
    VisitFlag(visitor, "IgnoreDelayOnFirstSpawn", &m_bIgnoreDelayOnFirstSpawn);
    VisitFlag(visitor, "RemainTriggered", &m_bRemainTriggered);
    VisitFlag(visitor, "RaycastOnSpawn", &m_bRaycastOnSpawn, true);
    VisitNumber(visitor, "RangeLeft", &m_RangeLeft, 0.0f, FLT_MAX, 0.0f);
    VisitNumber(visitor, "RangeRight", &m_RangeRight, 0.0f, FLT_MAX, 0.0f);
    VisitNumber(visitor, "RangeTop", &m_RangeTop, 0.0f, FLT_MAX, 0.0f);
    VisitNumber(visitor, "RangeBottom", &m_RangeBottom, 0.0f, FLT_MAX, 0.0f);
    VisitNumber(visitor, "InitialSpawnAngle", &m_InitialSpawnAngle, 0.0f, 360.0f, 0.0f);
    VisitNumber(visitor, "SpawnRotationDelta", &m_SpawnRotationDelta, 0.0f, FLT_MAX, 0.0f);
    VisitNumber(visitor, "Radius", &m_Radius, 0.0f, FLT_MAX, 0.0f);
    VisitNumber(visitor, "SpawnOrientationAngle", &m_SpawnOrientationAngle, 0.0f, 360.0f, 0.0f);
    VisitFlag(visitor, "ShouldIgnoreRoamArea", &m_bShouldIgnoreRoamArea);
    VisitFlag(visitor, "DisableCharactersOnDisable", &m_bDisableCharactersOnDisable);
}

// The drawn offset is kept rather than drawn on demand, so the off-screen check and the spawn that
// follows it use the same place.
void SpawnPoint::RandomiseSpawnOffset()
{
    m_CurrentOffset.x = SpawnPointRandomDraw(m_SpawnOffsetMinX, m_SpawnOffsetMaxX);
    m_CurrentOffset.y = SpawnPointRandomDraw(m_SpawnOffsetMinY, m_SpawnOffsetMaxY);
}

// ---------------------------------------------------------------------------
// Messages and life
// ---------------------------------------------------------------------------

int SpawnPoint::HandleMessage(const TypeId* sender, const TypeId* message)
{
    // A null message skips both tests and goes to the base handler.
    if (message && *message == TriggerOn().id)
    {
        SetTriggered(1);
        return 1;
    }
    if (message && *message == TriggerOff().id)
    {
        // A point that remains triggered still consumes the message and returns 1, but its state
        // does not change.
        if (!m_bRemainTriggered)
            SetTriggered(0);
        return 1;
    }
    return GameObject::HandleMessage(sender, message);
}

void SpawnPoint::Pause()
{
    GameObject::Pause();
    if (!m_bDisableCharactersOnDisable)
        return;
    // Each deactivation calls back ReleaseCharacter, which erases its entry: the characters
    // are taken as they stand (into the kept list, held here while the calls run), and each
    // one still tracked is deactivated, in creation order.
    std::vector<GameCharacter*> going;
    // The swap leaves the member empty, so a Pause entered again from a deactivation works on a
    // list of its own and cannot disturb this loop.
    going.swap(m_Deactivating);
    going.assign(m_Characters.begin(), m_Characters.end());
    for (GameCharacter* character : going)
    {
        // Tracking is checked again for each character because an earlier deactivation may have
        // released a later one. With A, B and C listed, if deactivating A also releases B, B is
        // skipped and C is still reached.
        if (IsTracked(character))
            character->Deactivate(true);
    }
    // Clearing before the swap back keeps the allocated room for the next Pause but no character
    // pointers.
    going.clear();
    m_Deactivating.swap(going);
}

int SpawnPoint::Refresh(World* world, Level* level)
{
    const int result = GameObject::Refresh(world, level);
    // Changes only the names and ids used for later creations; characters already tracked stay as
    // they are.
    ApplyPlayableCharacter();
    return result;
}

void SpawnPoint::OnLevelEnter(World* world, Level* level)
{
    GameObject::OnLevelEnter(world, level);
    ApplyPlayableCharacter();
    // Characters from an earlier entry are unlinked and forgotten here, not removed from the
    // level.
    ClearCharacters();
    // Room for the characters the point tracks at once, made before play: an arrival in the
    // hunt does not grow the list.
    m_Characters.reserve(kReservedCharacters);
    // The wait starts out as already served, so a place that is out of view at the first check may
    // spawn without the usual off-screen time. Being seen sets it back to 0.
    m_OffScreenTimer = m_OffScreenTimeBeforeSpawn;
    m_SpawnCount = 0;
    m_SpawnTimer = 0.0f;
    m_CurrentSpawnAngle = m_InitialSpawnAngle;
    // The qualified call runs the scene node's own version and bypasses overrides.
    KestSceneNode::SetPosition(GetCentreX(), GetCentreY());
    // The 1 marks the level-entry attempt, which skips the off-screen check, so characters can
    // appear in view at the start.
    if (m_State == kSceneNodePlaying)
        TrySpawn(world, 1);
}

int SpawnPoint::Update(World* world, Level* level)
{
    GameObject::Update(world, level);
    TrySpawn(world, 0);
    return 1;
}

// ---------------------------------------------------------------------------
// Spawning
// ---------------------------------------------------------------------------

void SpawnPoint::TrySpawn(World* world, int atLevelEnter)
{
    // A manual point makes characters only through direct calls to SpawnCharacter.
    if (m_bManualSpawnPoint)
        return;
    // The trigger state counts only for a point with a listener; one without a listener spawns
    // freely.
    if (IsListenerAdded() && IsTriggered() != 1)
        return;
    GameObjectServices* services = GetGameObjectServices();
    if (services->IsCharacterTestStateUp())
        return;
    // This call also advances the off-screen timer, so it stands after the tests above: an
    // untriggered point gathers no off-screen time.
    if (!atLevelEnter && !CheckOffScreen(world))
        return;
    if (GetTrackedCount() == m_NumCharactersInPool)
        return;
    // Counts every creation since level entry, including characters that have since gone.
    if (m_SpawnCount >= m_SpawnMax)
        return;
    if (world)
    {
        GameCharacterMgr& characters = world->GetCharacterMgr();
        // Both limits look at the whole level's characters, not just this point's, and -1 means no
        // limit. Without a world they are not tested.
        if (m_MaxActiveInLevel != -1 && characters.GetNumActiveCharacters(true) >= m_MaxActiveInLevel)
            return;
        if (m_MaxOfTypeActiveInLevel != -1 &&
            characters.GetNumActiveOfDefinition(m_CharacterToCreate) >= m_MaxOfTypeActiveInLevel)
            return;
    }
    // Time is added only on calls that pass all the tests above. A point with a delay of 3 whose
    // pool stays full for 10 seconds therefore still waits its 3 seconds after a place becomes
    // free.
    m_SpawnTimer += TimerStep();
    // The delay is drawn on each call that gets this far, not once per spawn. With bounds 2 and 6
    // and the timer at 3, a spawn goes through if this call's draw is 3 or less.
    m_SpawnDelay = SpawnPointRandomDraw(m_SpawnDelayMin, m_SpawnDelayMax);
    const float required = m_SpawnCount == 0 ? m_InitialSpawnDelay : m_SpawnDelay;
    // The flag waives the delay only for the level-entry attempt; if that attempt is stopped by an
    // earlier test, later calls wait for the initial delay as usual.
    if (!(atLevelEnter == 1 && m_bIgnoreDelayOnFirstSpawn) && m_SpawnTimer < required)
        return;
    // The burst fills the pool only with no delay between spawns, and ends at the first
    // creation that fails (a missing definition would otherwise be retried without end).
    bool first = true;
    // The first flag lets one creation through even when there is a delay. An empty pool of 3 gets
    // three characters with delay 0, but only one with delay 4.
    while (GetTrackedCount() < m_NumCharactersInPool && (first || m_SpawnDelay == 0.0f))
    {
        first = false;
        if (!SpawnCharacter(1))
            break;
    }
}

bool SpawnPoint::CheckOffScreen(World* world)
{
    const Vector2 position = GetSpawnPosition();
    if (!m_bOffScreenCheckRequired)
        return true;
    // A full pool holds the timer at 0, so the off-screen wait for a replacement begins only once
    // a place is free.
    if (GetTrackedCount() == m_NumCharactersInPool)
    {
        m_OffScreenTimer = 0.0f;
        return false;
    }
    (void)world;
    // Without a definition the radius stays 0 and the view test is made for a bare point.
    float radius = 0.0f;
    GameObjectServices* services = GetGameObjectServices();
    if (CharacterDefinition* definition = services->FindCharacterDefinition(m_CharacterToCreate))
    {
        const float* bounds = definition->GetBody().m_SolidBounds;
        // Half the longer side of the bounds: a body 40 wide and 100 high gives a radius of 50.
        radius = std::max(bounds[2] - bounds[0], bounds[3] - bounds[1]) * 0.5f;
    }
    if (services->IsSphereInWorldView(Vector3(position.x, position.y, 0.0f), radius))
    {
        // The time out of view has to be unbroken. With a wait of 2 seconds, being seen after 1.5
        // starts the count again from 0.
        m_OffScreenTimer = 0.0f;
        return false;
    }
    m_OffScreenTimer += TimerStep();
    return m_OffScreenTimer >= m_OffScreenTimeBeforeSpawn;
}

// Only reads state, so repeated calls give the same place until the point moves or SpawnCharacter
// advances the angle and offset.
Vector2 SpawnPoint::GetSpawnPosition()
{
    const float* world = GetWorldPosition();
    Vector2 position(world[0], world[1]);
    // Moves down from the centre by half the object's height: a height of 80 lowers y by 40.
    if (m_bCreateAtSpawnPointBase)
        position.y -= float(GetDimensionsH()) * 0.5f;
    position.x += m_CurrentOffset.x;
    position.y += m_CurrentOffset.y;
    if (m_Radius > 0.0f)
    {
        // Converts degrees to radians. Angle 0 lies along positive y and the angle grows toward
        // negative x, so a radius of 50 at 90 degrees shifts the place by about (-50, 0).
        const float theta = m_CurrentSpawnAngle * 0.017453292f;
        position.x += m_Radius * -FastSin(theta);
        position.y += m_Radius * FastCos(theta);
    }
    return position;
}

GameCharacter* SpawnPoint::SpawnCharacter(int activate)
{
    GameObjectServices* services = GetGameObjectServices();
    World* world = services->FindWorldState();
    if (!world)
        return nullptr;
    // A direction of 0 counts as facing 1.
    const int32_t facing = m_SpawnDirection < 0.0f ? -1 : 1;
    const float* at = GetWorldPosition();
    // The flag is up only while CreateCharacter runs, and comes down before the null test so that
    // a failed creation does not leave it set.
    m_bCreatingForRespawn = activate == 1;
    GameCharacter* character =
        world->GetCharacterMgr().CreateCharacter(m_CharacterToCreate, m_CharacterUniqueIdentifier, at[0], at[1],
                                                 m_SpawnOrientationAngle, m_bIsPlayer, facing, 0, 0, this);
    m_bCreatingForRespawn = false;
    if (!character)
        return nullptr;
    // Must be taken before the angle and offset move on below, or this character would get the
    // next one's place.
    const Vector2 position = GetSpawnPosition();
    // With any other value of activate the character is not respawned here, so the computed
    // position is not applied to it.
    if (activate == 1)
        character->Respawn(position.x, position.y, facing, m_SpawnBehaviour, 1);
    // Successive characters step round the circle: from 0 with a delta of 90 the angles run 0, 90,
    // 180, 270 and then 0 again.
    m_CurrentSpawnAngle = std::fmod(m_CurrentSpawnAngle + m_SpawnRotationDelta, 360.0f);
    RandomiseSpawnOffset();
    character->SetRotation(std::fmod(m_SpawnOrientationAngle, 360.0f));
    const float* placed = character->GetWorldPosition();
    const float xy[2] = {placed[0], placed[1]};
    character->SetPosition2D(xy);
    // Reached only after a successful creation; a failed one leaves timer and count alone, so the
    // next permitted call can try again.
    m_SpawnTimer = 0.0f;
    m_SpawnCount += 1;
    // A character already in the list is not added twice, since a duplicate would take up a second
    // place in the pool.
    if (!IsTracked(character))
        m_Characters.push_back(character);
    return character;
}

void SpawnPoint::ApplyPlayableCharacter()
{
    if (!m_bIsPlayable)
        return;
    GameObjectServices* services = GetGameObjectServices();
    const char* player = services->GetPlayerCharacterText();
    if (!player)
        return;
    // The player's own name stands unless a definition is found and its costume name for land or
    // water is not empty.
    std::string name = player;
    if (CharacterDefinition* definition = services->FindCharacterDefinition(TypeName(player)))
    {
        const char* costume =
            m_bUnderWaterCostume ? definition->m_UnderWaterCostumeName.CStr() : definition->m_OnLandCostumeName.CStr();
        if (costume && costume[0])
        {
            name = costume;
            // Only a point that makes the player passes the costume on to the inventory; other
            // playable points just use it themselves.
            if (m_bIsPlayer)
                services->SetInventoryPlayerName(costume);
        }
    }
    // Both ids end up naming the same character, while the text m_CharacterToCreateName keeps what
    // it held.
    m_CharacterUniqueIdentifierName.Assign(name.c_str());
    m_CharacterUniqueIdentifier = TypeName(name.c_str());
    m_CharacterToCreate = m_CharacterUniqueIdentifier;
}

// ---------------------------------------------------------------------------
// Character bookkeeping
// ---------------------------------------------------------------------------

void SpawnPoint::ReleaseCharacter(GameCharacter* character)
{
    if (!character)
        return;
    // Removal is only queued, but the pool place is freed at once by Untrack, even when there is
    // no world.
    if (World* world = GetGameObjectServices()->FindWorldState())
        world->GetCharacterMgr().QueueRemoval(character);
    Untrack(character);
    // The character is no longer this point's: its link goes too, or a point destroyed
    // before the queued removal (level exit clears the objects first) would be reached
    // through it by the character's final release.
    if (character->GetSpawnPoint() == this)
        character->SetSpawnPoint(nullptr);
}

void SpawnPoint::ForgetCharacter(GameCharacter* character)
{
    // Drops the list entry alone; the character's link and its place in the level are left to the
    // caller.
    Untrack(character);
}

void SpawnPoint::Untrack(GameCharacter* character)
{
    // Erasing keeps the others in creation order, which Pause relies on, and a character not in
    // the list changes nothing.
    std::vector<GameCharacter*>::iterator found = std::find(m_Characters.begin(), m_Characters.end(), character);
    if (found != m_Characters.end())
        m_Characters.erase(found);
}

void SpawnPoint::ClearCharacters()
{
    // The links are cleared while the list still names the characters. SetSpawnPoint must not
    // change this list, or the loop's iterators would become invalid.
    for (GameCharacter* character : m_Characters)
        character->SetSpawnPoint(nullptr);
    m_Characters.clear();
}
