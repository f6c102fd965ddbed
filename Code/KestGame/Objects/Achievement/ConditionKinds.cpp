/*
 * Decides, for each kind of condition, whether a game event counts towards it. VisitProperties
 * handles the base's properties, then the kind's own, and interns name texts as keys after a read;
 * HandleEvent compares the event with those keys and limits and calls the base's Decrement on a
 * match. CharacterDeathCondition also keeps the times of recent kills, measured with a level clock
 * that SetConditionLevelClock can replace. For the kinds after ProjectileHitCondition only the
 * properties are handled here. The registration functions at the end enter the classes in the node
 * registries.
 */
#include "KestGame/Objects/Achievement/ConditionKinds.h"

#include "KestGame/Manager/CharacterResourceManager/CharacterResourceManager.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"

#include <cfloat>
#include <climits>
#include <cstring>

namespace
{
// One above the smallest int32_t, -2147483647, the same lowest value Condition::VisitProperties
// uses.
const int32_t kIntMin = -0x7fffffff;
const int32_t kIntMax = 0x7fffffff;

/// The current level's clock; 0 between levels.
float CurrentLevelElapsedSeconds()
{
    Level* level = GetGameObjectServices()->GetCurrentLevel();
    return level ? level->GetElapsedTime() : 0.0f;
}

// Null selects the current level's own clock, see GetConditionLevelSeconds.
ConditionLevelClock s_LevelClock = nullptr;

/// Interns the text as the key, or clears the key for an empty text.
void InternKey(const KestString& text, KestStringRef* key)
{
    *key = text.IsEmpty() ? KestStringRef() : KestStringRef(text.CStr());
}

bool IsSet(const KestString& text) { return !text.IsEmpty(); }

/// A character object, when the object's category is exactly Character.
GameCharacter* AsCharacter(GameObject* object)
{
    // Equality and not a mask test: an object with further category bits is not cast and counts as
    // a non-character. Null gives null.
    return object && object->GetCategoryBits() == kCategoryCharacter ? static_cast<GameCharacter*>(object) : nullptr;
}

bool IsPlayerCharacter(GameObject* object)
{
    GameCharacter* character = AsCharacter(object);
    return character && character->IsPlayer();
}

// The caller must pass an object. The code is comparable with KestStringRef::GetHash of an
// interned name, which is how object names are tested below.
uint32_t NameKeyOf(GameObject* object) { return object->GetNameId().id.code; }
}  // namespace

// Returns the clock used so far, so a caller can put it back afterwards. The clock is one static
// shared by all conditions, and null selects the current level's elapsed time again.
ConditionLevelClock SetConditionLevelClock(ConditionLevelClock clock)
{
    ConditionLevelClock previous = s_LevelClock;
    s_LevelClock = clock;
    return previous;
}

float GetConditionLevelSeconds() { return s_LevelClock ? s_LevelClock() : CurrentLevelElapsedSeconds(); }

// ---------------------------------------------------------------------------
// CharacterDeathCondition
// ---------------------------------------------------------------------------

CharacterDeathCondition::CharacterDeathCondition() : m_KilledWithinTime(FLT_MAX) {}

void CharacterDeathCondition::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId ctypId('c', 't', 'y', 'p'), kwitId('k', 'w', 'i', 't');
    Condition::VisitProperties(visitor);
    visitor->VisitString(&ctypId, "CharacterName", "Character definition name", &m_CharacterName);
    visitor->VisitFloat(&kwitId, "KilledWithinTime", "Seconds within which the kills must fall", &m_KilledWithinTime,
                        FLT_MAX, -FLT_MAX, FLT_MAX, 1.0f);
    if (visitor->IsReading())
    {
        // The key and the kill times are not properties of the file: the key is derived from the
        // name, and times gathered under the old settings must not count.
        InternKey(m_CharacterName, &m_CharacterKey);
        m_KillTimes.clear();
    }
}

void CharacterDeathCondition::Reset()
{
    Condition::Reset();
    // Times of an earlier attempt would otherwise be measured against a clock that may have
    // started again.
    m_KillTimes.clear();
}

void CharacterDeathCondition::RestoreSnapshot()
{
    Condition::RestoreSnapshot();
    m_KillTimes.clear();
}

CharacterDefinition* CharacterDeathCondition::FindDefinition() const
{
    cGameBase* game = GetGame();
    if (!game || m_CharacterName.IsEmpty())
        return nullptr;
    return game->GetCharacterResourceManager().FindDefinition(TypeName(m_CharacterName.CStr()));
}

const char* CharacterDeathCondition::GetDescription()
{
    CharacterDefinition* definition = FindDefinition();
    return definition ? definition->GetDisplayName() : nullptr;
}

const char* CharacterDeathCondition::GetIconPath()
{
    if (!m_IconSceneGraphFileName.IsEmpty())
        return m_IconSceneGraphFileName.CStr();
    CharacterDefinition* definition = FindDefinition();
    if (!definition)
        return nullptr;
    // Built in a member because the returned pointer must outlive the call; it holds until the
    // next call that rebuilds the path or the condition's end. The file name is joined without a
    // separator, so the directory path is expected to end with one.
    m_IconPath = definition->GetDirPath();
    m_IconPath += "ContractIconResource.xml";
    return m_IconPath.c_str();
}

// Pass FLT_MAX as the window for kills without a time limit. A null name becomes empty and then
// matches no event.
void CharacterDeathCondition::Setup(int32_t count, bool accumulative, const char* characterName, float window)
{
    Condition::Setup(count, accumulative);
    m_CharacterName.Assign(characterName ? characterName : "");
    InternKey(m_CharacterName, &m_CharacterKey);
    m_KilledWithinTime = window;
    m_KillTimes.clear();
}

void CharacterDeathCondition::HandleEvent(const CharacterDeathEvent& event)
{
    // An empty name matches nothing.
    if (m_CharacterName.IsEmpty() || event.characterName != m_CharacterKey)
        return;
    if (m_KilledWithinTime == FLT_MAX)
    {
        Decrement();
        return;
    }
    // With a window the kills count together or not at all. Take a target of 3 and a window of 5
    // seconds: kills at 10, 12 and 14 leave three times in the list, and DecrementTimes(3)
    // completes the condition. Kills at 10, 12 and 16 drop the first, since 5 < 16 - 10, and leave
    // two, so the count stays at 3. A gap of exactly 5 is kept.
    const float now = GetConditionLevelSeconds();
    // Times are appended in clock order, so the loop can stop at the first one still inside the
    // window.
    size_t drop = 0;
    while (drop < m_KillTimes.size() && m_KilledWithinTime < now - m_KillTimes[drop])
        ++drop;
    m_KillTimes.erase(m_KillTimes.begin(), m_KillTimes.begin() + long(drop));
    m_KillTimes.push_back(now);
    // The list is as long as the target, so that many steps bring a remaining count at or below
    // the target to 0. Testing for a target of 1 or more first keeps a negative one from being
    // converted to size_t.
    if (m_CountStored >= 1 && m_KillTimes.size() == size_t(m_CountStored))
        DecrementTimes(int(m_KillTimes.size()));
}

// ---------------------------------------------------------------------------
// LevelScoreCondition
// ---------------------------------------------------------------------------

LevelScoreCondition::LevelScoreCondition()
    : m_Score(0), m_PlayerOneAccuracy(-1), m_LastScore(-1), m_LastAccuracy(-1.0f), m_CountedAccuracy(-1)
{
}

void LevelScoreCondition::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId scorId('s', 'c', 'o', 'r'), poacId('p', 'o', 'a', 'c');
    Condition::VisitProperties(visitor);
    visitor->VisitInt32(&scorId, "Score", "Level score to reach", &m_Score, 0, kIntMin, kIntMax, 1);
    visitor->VisitInt32(&poacId, "PlayerOneAccuracy", "Accuracy to reach (percent)", &m_PlayerOneAccuracy, -1,
                        kIntMin, kIntMax, 1);
}

// The base's count of 1 could show only nothing or everything, so progress follows the last event
// instead. With Score 1000 and PlayerOneAccuracy 80, a level with 500 points and accuracy 40 gives
// (0.5 + 0.5) / 2 = 0.5. A score target below 1 contributes 0, and an accuracy target below 1
// leaves the score alone to decide. Results past a target are not capped, so the value can exceed
// 1.
float LevelScoreCondition::GetProgress() const
{
    const float x = m_Score >= 1 ? float(m_LastScore) / float(m_Score) : 0.0f;
    if (m_PlayerOneAccuracy >= 1)
        return (x + m_LastAccuracy / float(m_PlayerOneAccuracy)) / 2.0f;
    return x;
}

// The second icon has a fixed path and does not depend on GetIconPath; ReleaseIcon has to empty
// both.
void LevelScoreCondition::LoadIcon()
{
    Condition::LoadIcon();
    LoadAchievementIcon(&m_AccuracyIcon, "UI/Icons/AccuracyContractIcon.xml");
}

void LevelScoreCondition::ReleaseIcon()
{
    Condition::ReleaseIcon();
    m_AccuracyIcon.RemoveAllChildren();
}

const char* LevelScoreCondition::GetIconPath()
{
    return m_IconSceneGraphFileName.IsEmpty() ? "UI/Icons/ScoreContractIcon.xml" : m_IconSceneGraphFileName.CStr();
}

void LevelScoreCondition::Setup(int32_t score, int32_t accuracy)
{
    Condition::Setup(1, false);
    m_Score = score;
    m_PlayerOneAccuracy = accuracy;
}

void LevelScoreCondition::HandleEvent(const LevelScoreEvent& event)
{
    // Stored before the test so that GetProgress can show a level that missed the targets too.
    m_LastScore = event.score;
    m_LastAccuracy = event.accuracy;
    if (event.score >= m_Score && event.accuracy >= float(m_PlayerOneAccuracy))
    {
        // The cast drops the fraction: 87.9 is kept as 87. The test above uses the full value, so
        // 79.9 does not reach a target of 80.
        m_CountedAccuracy = int32_t(event.accuracy);
        Decrement();
    }
}

// ---------------------------------------------------------------------------
// LevelCompleteCondition
// ---------------------------------------------------------------------------

LevelCompleteCondition::LevelCompleteCondition() : m_PlayerOneAccuracy(-1), m_TimeRemaining(FLT_MAX) {}

void LevelCompleteCondition::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId poacId('p', 'o', 'a', 'c');
    Condition::VisitProperties(visitor);
    visitor->VisitInt32(&poacId, "PlayerOneAccuracy", "Accuracy to reach (percent)", &m_PlayerOneAccuracy, -1,
                        kIntMin, kIntMax, 1);
    visitor->VisitFloat(&poacId, "TimeRemainingOnAchievementComplete", "Largest time value", &m_TimeRemaining,
                        FLT_MAX, -FLT_MAX, FLT_MAX, 1.0f);
}

const char* LevelCompleteCondition::GetIconPath()
{
    return m_IconSceneGraphFileName.IsEmpty() ? "UI/Icons/AccuracyContractIcon.xml"
                                              : m_IconSceneGraphFileName.CStr();
}

void LevelCompleteCondition::Setup(int32_t accuracy, float timeValue)
{
    Condition::Setup(1, false);
    m_PlayerOneAccuracy = accuracy;
    m_TimeRemaining = timeValue;
}

void LevelCompleteCondition::HandleEvent(const LevelCompleteEvent& event)
{
    // Accuracy is a minimum and the time value a maximum, both inclusive. The constructor's -1 and
    // FLT_MAX let a level pass with an accuracy from -1 up and any finite time value.
    if (event.accuracy >= float(m_PlayerOneAccuracy) && event.timeValue <= m_TimeRemaining)
        Decrement();
}

// ---------------------------------------------------------------------------
// LevelStartCondition
// ---------------------------------------------------------------------------

LevelStartCondition::LevelStartCondition() {}

void LevelStartCondition::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId llisId('l', 'l', 'i', 's'), lnamId('l', 'n', 'a', 'm'), ltypId('l', 't', 'y', 'p');
    Condition::VisitProperties(visitor);
    visitor->VisitString(&llisId, "ListDirName", "Level list folder", &m_ListDirName);
    visitor->VisitString(&lnamId, "LevelName", "Level name", &m_LevelName);
    visitor->VisitString(&ltypId, "LevelType", "Level type", &m_LevelType);
    if (visitor->IsReading())
    {
        InternKey(m_LevelName, &m_LevelNameKey);
        InternKey(m_LevelType, &m_LevelTypeKey);
    }
}

void LevelStartCondition::Setup(bool useName, bool useType, const char* listDirName, const char* levelName,
                                const char* levelType)
{
    Condition::Setup(1, false);
    m_ListDirName.Assign(listDirName ? listDirName : "");
    // A null name or type leaves the earlier text in place, whereas a null folder clears it.
    if (levelName)
        m_LevelName.Assign(levelName);
    if (levelType)
        m_LevelType.Assign(levelType);
    // Only the texts the flags name take part in the test.
    m_LevelNameKey = KestStringRef();
    m_LevelTypeKey = KestStringRef();
    if (useName)
        InternKey(m_LevelName, &m_LevelNameKey);
    if (useType)
        InternKey(m_LevelType, &m_LevelTypeKey);
}

void LevelStartCondition::HandleEvent(const LevelStartEvent& event)
{
    // A default key means the name or type is not tested, and an empty folder text likewise; with
    // none of the three set, each level start counts. The tests add up: folder "A" with level name
    // "B" needs both to match.
    const KestStringRef none;
    // A null folder in the event is compared as an empty text, because strcmp must not get null.
    if (IsSet(m_ListDirName) && std::strcmp(m_ListDirName.CStr(), event.listDirName ? event.listDirName : "") != 0)
        return;
    if (m_LevelNameKey != none && event.levelName != m_LevelNameKey)
        return;
    if (m_LevelTypeKey != none && event.levelType != m_LevelTypeKey)
        return;
    Decrement();
}

// ---------------------------------------------------------------------------
// GameObjectDestroyCondition, CollectablePickupCondition, WeaponUpgradeCondition
// ---------------------------------------------------------------------------

void GameObjectDestroyCondition::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId ltnaId('l', 't', 'n', 'a');
    Condition::VisitProperties(visitor);
    visitor->VisitString(&ltnaId, "LocalTypeName", "Local type name of the object", &m_LocalTypeName);
    if (visitor->IsReading())
        InternKey(m_LocalTypeName, &m_Key);
}

void GameObjectDestroyCondition::HandleEvent(const GameObjectDestroyEvent& event)
{
    // An empty LocalTypeName counts every destroyed object, unlike CollectablePickupCondition,
    // where an empty type counts nothing.
    if (!IsSet(m_LocalTypeName) || event.localTypeName == m_Key)
        Decrement();
}

void CollectablePickupCondition::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId ctypId('c', 't', 'y', 'p');
    Condition::VisitProperties(visitor);
    visitor->VisitString(&ctypId, "CollectableType", "Collectable type", &m_CollectableType);
    if (visitor->IsReading())
        InternKey(m_CollectableType, &m_Key);
}

void CollectablePickupCondition::HandleEvent(const CollectablePickupEvent& event)
{
    // The text has to be set: an empty type must not match an event whose own key is empty.
    if (IsSet(m_CollectableType) && event.collectableType == m_Key)
        Decrement();
}

void WeaponUpgradeCondition::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId wideId('w', 'i', 'd', 'e'), rssmId('r', 's', 's', 'm');
    Condition::VisitProperties(visitor);
    visitor->VisitString(&wideId, "WeaponIdentifier", "Weapon identifier", &m_WeaponIdentifier);
    visitor->VisitBool(&rssmId, "IsFullyUpgraded", "Counts only a fully upgraded weapon", &m_bIsFullyUpgraded, false,
                       false);
    if (visitor->IsReading())
        InternKey(m_WeaponIdentifier, &m_Key);
}

void WeaponUpgradeCondition::HandleEvent(const WeaponUpgradeEvent& event)
{
    // An empty identifier stands for any weapon. The flag below narrows this further: with it set,
    // an upgrade that does not finish the weapon is skipped.
    if (IsSet(m_WeaponIdentifier) && event.weaponIdentifier != m_Key)
        return;
    if (m_bIsFullyUpgraded && !event.fullyUpgraded)
        return;
    Decrement();
}

// ---------------------------------------------------------------------------
// ProjectileHitCondition
// ---------------------------------------------------------------------------

ProjectileHitCondition::ProjectileHitCondition()
    : m_bPlayerIsOwner(false),
      m_bHitSelf(false),
      m_bInterestedInOwnerRider(true),
      m_bInterestedInCollisionObjRider(true),
      m_DistanceTravelled(0.0f),
      m_BounceCount(0)
{
}

void ProjectileHitCondition::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId piowId('p', 'i', 'o', 'w'), hselId('h', 's', 'e', 'l'), iiorId('i', 'i', 'o', 'r'),
        iicoId('i', 'i', 'c', 'o'), ponaId('p', 'o', 'n', 'a'), conaId('c', 'o', 'n', 'a'), pnamId('p', 'n', 'a', 'm'),
        pdtrId('p', 'd', 't', 'r'), pbcoId('p', 'b', 'c', 'o');
    Condition::VisitProperties(visitor);
    visitor->VisitBool(&piowId, "PlayerIsOwner", "The player fired", &m_bPlayerIsOwner, false, false);
    visitor->VisitBool(&hselId, "HitSelf", "The player hit itself", &m_bHitSelf, false, false);
    visitor->VisitBool(&iiorId, "InterestedInOwnerRider", "Interested in the owner's rider",
                       &m_bInterestedInOwnerRider, true, false);
    visitor->VisitBool(&iicoId, "InterestedInCollisionObjRider", "Interested in the hit object's rider",
                       &m_bInterestedInCollisionObjRider, true, false);
    visitor->VisitString(&ponaId, "ProjectileOwnerName", "Name of the firing object", &m_ProjectileOwnerName);
    visitor->VisitString(&conaId, "CollisionObjectName", "Name of the hit object", &m_CollisionObjectName);
    visitor->VisitString(&pnamId, "ProjectileName", "Projectile name", &m_ProjectileName);
    visitor->VisitFloat(&pdtrId, "ProjectileDistanceTravelled", "Distance limit", &m_DistanceTravelled, 0.0f,
                        -FLT_MAX, FLT_MAX, 1.0f);
    visitor->VisitInt32(&pbcoId, "ProjectileBounceCount", "Bounce limit", &m_BounceCount, 0, kIntMin, kIntMax, 1);
    if (visitor->IsReading())
    {
        InternKey(m_ProjectileOwnerName, &m_OwnerKey);
        InternKey(m_CollisionObjectName, &m_CollisionKey);
        InternKey(m_ProjectileName, &m_ProjectileKey);
    }
}

// Both limits are inclusive maxima: with 50 and 2, a shot of 40 with 1 bounce passes and one of 60
// with 1 bounce does not. With the constructor's 0 and 0, a distance or bounce count above 0
// fails, so data for the cases that use this has to set them.
bool ProjectileHitCondition::WithinLimits(const ProjectileHitEvent& event) const
{
    return event.distanceTravelled <= m_DistanceTravelled && event.bounceCount <= m_BounceCount;
}

// Splits on PlayerIsOwner, HitSelf and the hit object into cases that exclude each other: the
// player is hit, the player hits a character, the player hits itself, the player hits something
// that is no character. One set of rules applies to an event, and at most one Decrement follows.
void ProjectileHitCondition::HandleEvent(const ProjectileHitEvent& event)
{
    GameObject* owner = event.owner;
    GameObject* hit = event.hitObject;
    if (!owner || !hit)
        return;
    const bool ownerNameSet = IsSet(m_ProjectileOwnerName);
    const bool projectileSet = IsSet(m_ProjectileName);
    if (projectileSet && event.projectileName != m_ProjectileKey)
        return;

    // Without PlayerIsOwner the hit object has to be the player; who fired is not looked at.
    if (!m_bPlayerIsOwner)
    {
        if (!IsPlayerCharacter(hit))
            return;
        if (ownerNameSet && NameKeyOf(hit) != m_OwnerKey.GetHash())
            return;
        if (WithinLimits(event))
            Decrement();
        return;
    }

    if (!IsPlayerCharacter(owner))
        return;
    GameCharacter* hitCharacter = AsCharacter(hit);
    if (hitCharacter)
    {
        // With limits of 50 and 2, a shot of 60 with 3 bounces counts here, while 60 with 1 bounce
        // does not: both minima must be met. The constructor's 0 and 0 let a direct shot from any
        // distance through.
        if (!m_bHitSelf)
        {
            if (ownerNameSet && NameKeyOf(owner) != m_OwnerKey.GetHash())
                return;
            if (IsSet(m_CollisionObjectName) && NameKeyOf(hit) != m_CollisionKey.GetHash())
                return;
            // Here the limits are minima: a long or bouncing shot is the feat.
            if (event.distanceTravelled >= m_DistanceTravelled && event.bounceCount >= m_BounceCount)
                Decrement();
            return;
        }
        if (ownerNameSet && NameKeyOf(owner) != m_OwnerKey.GetHash())
            return;
        // Hitting oneself is told by name key: the player character that was hit must carry the
        // same name as the one that fired.
        if (!hitCharacter->IsPlayer() || NameKeyOf(hit) != NameKeyOf(owner))
            return;
        if (WithinLimits(event))
            Decrement();
        return;
    }

    // Only non-characters get this far, and such an object cannot be the player, so a HitSelf
    // condition ends here.
    if (m_bHitSelf)
        return;
    // A named object other than a character is compared with the generic object type code,
    // which an interned name practically never equals.
    if (IsSet(m_CollisionObjectName) && m_CollisionKey.GetHash() != GameObject::StaticType()->code)
        return;
    if (WithinLimits(event))
        Decrement();
}

// ---------------------------------------------------------------------------
// Kinds of other games
// ---------------------------------------------------------------------------

void DestructibleBlockBreakCondition::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId rssmId('r', 's', 's', 'm'), rmsmId('r', 'm', 's', 'm');
    Condition::VisitProperties(visitor);
    visitor->VisitBool(&rssmId, "RequiresSuperSmash", "Requires a super smash", &m_bRequiresSuperSmash, false, false);
    visitor->VisitBool(&rmsmId, "RequiresMegaSmash", "Requires a mega smash", &m_bRequiresMegaSmash, false, false);
}

void StartRaceCondition::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId themId('t', 'h', 'e', 'm'), lsetId('l', 's', 'e', 't'), leveId('l', 'e', 'v', 'e'),
        raftId('r', 'a', 'f', 't'), rideId('r', 'i', 'd', 'e');
    Condition::VisitProperties(visitor);
    visitor->VisitInt32(&themId, "Theme", "Theme", &m_Theme, -1, kIntMin, kIntMax, 1);
    visitor->VisitString(&lsetId, "LevelSet", "Level set", &m_LevelSet);
    visitor->VisitInt32(&leveId, "Level", "Level", &m_Level, -1, kIntMin, kIntMax, 1);
    visitor->VisitString(&raftId, "Vehicle", "Vehicle", &m_Vehicle);
    visitor->VisitString(&rideId, "Rider", "Rider", &m_Rider);
    // The keys are derived from the texts, so they have to follow each read; the numbers need no
    // such step.
    if (visitor->IsReading())
    {
        InternKey(m_LevelSet, &m_LevelSetKey);
        InternKey(m_Vehicle, &m_VehicleKey);
        InternKey(m_Rider, &m_RiderKey);
    }
}

void FinishRaceCondition::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId rposId('r', 'p', 'o', 's'), btpoId('b', 't', 'p', 'o'), bttiId('b', 't', 't', 'i'),
        owrcId('o', 'w', 'r', 'c');
    Condition::VisitProperties(visitor);
    visitor->VisitInt32(&rposId, "RequirePosition", "Position required", &m_RequirePosition, -1, kIntMin, kIntMax,
                        1);
    visitor->VisitInt32(&btpoId, "BetterThanPosition", "Better than position", &m_BetterThanPosition, -1, kIntMin,
                        kIntMax, 1);
    visitor->VisitFloat(&bttiId, "BetterThanTime", "Better than time", &m_BetterThanTime, -1.0f, -FLT_MAX, FLT_MAX,
                        1.0f);
    visitor->VisitFloat(&owrcId, "OvertakeWithinRaceCompleteTime", "Overtake within time", &m_OvertakeWithinTime,
                        -1.0f, -FLT_MAX, FLT_MAX, 1.0f);
}

void LevelSetCompleteCondition::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId themId('t', 'h', 'e', 'm'), lsetId('l', 's', 'e', 't'), raftId('r', 'a', 'f', 't'),
        rideId('r', 'i', 'd', 'e'), rposId('r', 'p', 'o', 's'), btpoId('b', 't', 'p', 'o');
    Condition::VisitProperties(visitor);
    visitor->VisitInt32(&themId, "Theme", "Theme", &m_Theme, -1, kIntMin, kIntMax, 1);
    visitor->VisitString(&lsetId, "LevelSet", "Level set", &m_LevelSet);
    visitor->VisitString(&raftId, "Vehicle", "Vehicle", &m_Vehicle);
    visitor->VisitString(&rideId, "Rider", "Rider", &m_Rider);
    visitor->VisitInt32(&rposId, "RequirePosition", "Position required", &m_RequirePosition, -1, kIntMin, kIntMax,
                        1);
    visitor->VisitInt32(&btpoId, "BetterThanPosition", "Better than position", &m_BetterThanPosition, -1, kIntMin,
                        kIntMax, 1);
    if (visitor->IsReading())
    {
        InternKey(m_LevelSet, &m_LevelSetKey);
        InternKey(m_Vehicle, &m_VehicleKey);
        InternKey(m_Rider, &m_RiderKey);
    }
}

void MaxVehicleSpeedCondition::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId rspeId('r', 's', 'p', 'e');
    Condition::VisitProperties(visitor);
    visitor->VisitFloat(&rspeId, "RequireSpeed", "Speed required", &m_RequireSpeed, -1.0f, -FLT_MAX, FLT_MAX, 1.0f);
}

void LevelDistanceCondition::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId rdisId('r', 'd', 'i', 's');
    Condition::VisitProperties(visitor);
    visitor->VisitFloat(&rdisId, "RequiredDistance", "Distance required", &m_RequiredDistance, -1.0f, -FLT_MAX,
                        FLT_MAX, 1.0f);
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

namespace
{
template <class T>
bool RegisterConditionKind()
{
    // The kind goes into two registries, the one for Condition and the general one for KestNode,
    // so it can be found by name through either. Both results are stored first, so a failure in
    // the first call does not skip the second as a direct && would.
    const bool inKinds = RegisterNodeType<T, Condition>();
    const bool inGeneral = RegisterNodeType<T, KestNode>();
    return inKinds && inGeneral;
}
}  // namespace

bool RegisterAchievementTypes()
{
    // Achievements go into the general registry alone, unlike the condition kinds.
    bool registered = RegisterNodeType<Achievement, KestNode>();
    registered = RegisterNodeType<GeneratedAchievement, KestNode>() && registered;
    return registered;
}

bool RegisterConditionKinds()
{
    bool registered = true;
    // The call stands before && so that it runs even after an earlier failure; with the operands
    // swapped, one failure would leave the rest unregistered. The result is true when each kind
    // went into both registries. A new kind needs its own line here to be entered with the others.
    registered = RegisterConditionKind<StartRaceCondition>() && registered;
    registered = RegisterConditionKind<FinishRaceCondition>() && registered;
    registered = RegisterConditionKind<LevelSetCompleteCondition>() && registered;
    registered = RegisterConditionKind<MaxVehicleSpeedCondition>() && registered;
    registered = RegisterConditionKind<LevelDistanceCondition>() && registered;
    registered = RegisterConditionKind<ProjectileHitCondition>() && registered;
    registered = RegisterConditionKind<CollectablePickupCondition>() && registered;
    registered = RegisterConditionKind<WeaponUpgradeCondition>() && registered;
    registered = RegisterConditionKind<GameObjectDestroyCondition>() && registered;
    registered = RegisterConditionKind<CharacterDeathCondition>() && registered;
    registered = RegisterConditionKind<DestructibleBlockBreakCondition>() && registered;
    registered = RegisterConditionKind<LevelStartCondition>() && registered;
    registered = RegisterConditionKind<LevelCompleteCondition>() && registered;
    registered = RegisterConditionKind<LevelScoreCondition>() && registered;
    return registered;
}
