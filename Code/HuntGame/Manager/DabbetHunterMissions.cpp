/*
 * Defines the hunt's own mission parts and carries hunt events to them. Properties are read first,
 * and names from the data are then resolved into types, modes, icons and display names. During
 * play, a target hit or level start becomes a small event that is offered to the active missions
 * of the persistent and the current group, where matching conditions count down and completed
 * missions are logged. The mission manager class at the end chooses which unfinished missions are
 * active, and the RegisterType methods make the mission parts known by type.
 */
#include "HuntGame/Manager/DabbetHunterMissions.h"

#include "HuntGame/Manager/HuntStartupTables.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"

#include <cstring>
#include <tinyxml.h>

namespace
{
const char* const kTargetFolder = "Components/Common/Target/";
} // namespace

// ---------------------------------------------------------------------------
// DabbetHunterWeaponAchievementActivation
// ---------------------------------------------------------------------------

void DabbetHunterWeaponAchievementActivation::VisitProperties(PropertyVisitor* visitor)
{
    WeaponAchievementActivation::VisitProperties(visitor);
    // The icon depends on the requirements and category that the base call has just read, so it
    // can be loaded only afterwards. A visitor that is not reading leaves the scene as it is.
    if (visitor->IsReading())
        LoadIconScene();
}

// The first match wins, so a weapon requirement naming both damage and reload time shows the
// damage icon. The category is compared only when none of the four stats is required, and it must
// match exactly, including case. An unlisted category gives null.
const char* DabbetHunterWeaponAchievementActivation::GetIconFile() const
{
    // The stat the requirement names shows before the category.
    if (HasDamageRequirement())
        return "UI/Achievement/Icons/Damage.xml";
    if (HasCartridgeSizeRequirement())
        return "UI/Achievement/Icons/Ammo.xml";
    if (HasFireDelayRequirement())
        return "UI/Achievement/Icons/FireRate.xml";
    if (HasChangeTimeRequirement())
        return "UI/Achievement/Icons/Reload.xml";
    static const struct
    {
        const char* category;
        const char* file;
    } kCategoryIcons[] = {
        {"Machine Gun", "UI/Achievement/Icons/MachineGun.xml"}, {"Projectile", "UI/Achievement/Icons/Projectile.xml"},
        {"Sniper Rifle", "UI/Achievement/Icons/SniperRifle.xml"}, {"Shotgun", "UI/Achievement/Icons/Shotgun.xml"},
        {"Explosive", "UI/Achievement/Icons/Explosive.xml"},
    };
    for (const auto& icon : kCategoryIcons)
        if (std::strcmp(icon.category, GetWeaponCategory()) == 0)
            return icon.file;
    return nullptr;
}

void DabbetHunterWeaponAchievementActivation::LoadIconScene()
{
    const char* file = GetIconFile();
    if (LoadAchievementIcon(&m_IconScene, file))
    {
        // The scene is sorted and paused only after a successful load, which leaves it as a still
        // picture.
        m_IconScene.UpdateDepthSort();
        m_IconScene.Pause();
    }
}

// ---------------------------------------------------------------------------
// ShootingGalleryTargetHitCondition
// ---------------------------------------------------------------------------

ShootingGalleryTargetHitCondition::ShootingGalleryTargetHitCondition()
    : m_bBullseyeRequired(false), m_HitsWithinTime(FLT_MAX)
{
}

void ShootingGalleryTargetHitCondition::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId breqId('b', 'r', 'e', 'q'), hwitId('h', 'w', 'i', 't'), dnamId('d', 'n', 'a', 'm');
    Condition::VisitProperties(visitor);
    visitor->VisitBool(&breqId, "BullseyeRequired", "Only bullseye hits count", &m_bBullseyeRequired, false, false);
    // FLT_MAX, the default, stands for no time limit; OnHit tests for exactly this value.
    visitor->VisitFloat(&hwitId, "HitsWithinTime", "Seconds within which the hits must fall", &m_HitsWithinTime,
                        FLT_MAX, -FLT_MAX, FLT_MAX, 1.0f);
    visitor->VisitString(&dnamId, "DirName", "Target folder under Components/Common/Target", &m_DirName);
    // The target type and display name are not stored as properties. They are derived from
    // DirName, so they must be worked out again after each read.
    if (visitor->IsReading())
        ResolveTarget();
}

void ShootingGalleryTargetHitCondition::Reset()
{
    Condition::Reset();
    // Hit times belong to one attempt. Left in place, old entries could fill up a set together
    // with hits made after the reset; RestoreSnapshot clears them for the same reason.
    m_HitTimes.clear();
}

void ShootingGalleryTargetHitCondition::RestoreSnapshot()
{
    Condition::RestoreSnapshot();
    m_HitTimes.clear();
}

void ShootingGalleryTargetHitCondition::Init(int32_t count, bool accumulative, const char* dirName,
                                             bool bullseyeRequired, float hitsWithinTime)
{
    m_DirName.Assign(dirName ? dirName : "");
    m_bBullseyeRequired = bullseyeRequired;
    m_HitsWithinTime = hitsWithinTime;
    // ResolveTarget reads m_DirName, so the name has to be assigned before this call.
    ResolveTarget();
    Condition::Setup(count, accumulative);
}

// Sets the target type first and looks for the display name second. A missing file system,
// definition or attribute therefore costs only the display name, and hits can still be matched by
// type. An empty folder name changes nothing.
void ShootingGalleryTargetHitCondition::ResolveTarget()
{
    if (m_DirName.IsEmpty())
        return;
    m_TargetType = TypeName(m_DirName.CStr());
    KestFileSystem* files = GetMainFileSystem();
    if (!files)
        return;
    const std::string base = std::string(kTargetFolder) + m_DirName.CStr() + "/";
    // The first existing file wins, in this order. For the folder name Target the search begins
    // with Components/Common/Target/Target/Definition.xml, and the left and right variants are
    // tried only if that is absent.
    static const char* const kDefinitions[] = {"Definition.xml", "DefinitionLeft.xml", "DefinitionRight.xml"};
    std::string path;
    for (const char* name : kDefinitions)
        if (files->FileExists((base + name).c_str(), FileLocationBundle))
        {
            path = base + name;
            break;
        }
    if (path.empty())
        return;
    TiXmlDocument document;
    if (!KestXmlLoadFile(&document, path.c_str(), FileLocationBundle))
    {
        KestLog(2, "Target definition %s could not be read", path.c_str());
        return;
    }
    // Each level of the XML is tested before the next is entered, so a definition without the
    // expected elements leaves params null and the current display name in place.
    const TiXmlElement* params = nullptr;
    if (const TiXmlElement* definition = document.FirstChildElement("Definition"))
        if (const TiXmlElement* info = definition->FirstChildElement("DabbetHunterShootingGalleryTargetInfo"))
            params = info->FirstChildElement("Params");
    const char* displayName = params ? params->Attribute("DisplayName") : nullptr;
    if (displayName && displayName[0])
        m_DisplayName = displayName;
}

const char* ShootingGalleryTargetHitCondition::GetIconPath()
{
    // An icon supplied by the base class wins over the ones derived from the target folder.
    if (const char* own = Condition::GetIconPath())
        return own;
    if (m_DirName.IsEmpty())
        return nullptr;
    static const TypeName kPlainTarget("Target");
    // The bullseye icon is used only for the plain target type. A bullseye condition on another
    // target still shows the icon from that target's folder.
    if (m_bBullseyeRequired && m_TargetType.id == kPlainTarget.id)
        return "UI/Icons/BullseyeContractIcon.xml";
    // The path is kept in a member because the caller gets a pointer into it. That pointer holds
    // only until the string is rebuilt by a later call or the condition is destroyed.
    m_IconPath = std::string(kTargetFolder) + m_DirName.CStr() + "/ContractIconResource.xml";
    return m_IconPath.c_str();
}

// Filters the hit by bullseye and target type, then either counts it at once or adds it to a
// sliding time window. Rejected hits leave the window untouched.
void ShootingGalleryTargetHitCondition::OnHit(const ShootingGalleryHit& hit)
{
    if (m_bBullseyeRequired && !hit.bullseye)
        return;
    // A target type still at the default id accepts hits on any target; otherwise the ids must be
    // equal.
    if (!(m_TargetType.id == TypeId()) && !(m_TargetType.id == hit.targetType.id))
        return;
    if (m_HitsWithinTime == FLT_MAX)
    {
        Decrement();
        return;
    }
    // Only a full set of hits inside the window counts, and then all at once.
    const float now = GetConditionLevelSeconds();
    // With a target count of 3 and a window of 5 seconds, hits at 0, 2 and 6 do not count: at 6
    // the first is 6 seconds old and is dropped, leaving two. A hit at 7 keeps the one at 2, since
    // exactly 5 seconds is still inside, and makes three. Times are added in order, so the expired
    // ones are at the front.
    size_t drop = 0;
    while (drop < m_HitTimes.size() && now - m_HitTimes[drop] > m_HitsWithinTime)
        ++drop;
    m_HitTimes.erase(m_HitTimes.begin(), m_HitTimes.begin() + long(drop));
    m_HitTimes.push_back(now);
    // The whole target count is taken off in one step, so until a set is full the condition shows
    // no partial progress from timed hits.
    if (m_HitTimes.size() == size_t(GetTargetCount()))
        DecrementTimes(GetTargetCount());
}

// ---------------------------------------------------------------------------
// DabbetHunterLevelStartCondition
// ---------------------------------------------------------------------------

void DabbetHunterLevelStartCondition::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId istaId('i', 's', 't', 'a');
    Condition::VisitProperties(visitor);
    visitor->VisitBool(&istaId, "IsStampede", "Counts levels started as a stampede", &m_bIsStampede, false, false);
}

void DabbetHunterLevelStartCondition::HandleEvent(const HuntLevelStartEvent& event)
{
    // Both flags must be set. A condition left at the default false does not count down on any
    // level start, whether a stampede or not.
    if (m_bIsStampede && event.stampede)
        Decrement();
}

// ---------------------------------------------------------------------------
// DabbetHunterLevelAchievementInformation
// ---------------------------------------------------------------------------

void DabbetHunterLevelAchievementInformation::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId pmodId('p', 'm', 'o', 'd'), lmodId('l', 'm', 'o', 'd'), ctusId('c', 't', 'u', 's');
    // The modes are held as numbers but stored as names, so reading and writing go through
    // temporary strings and need separate branches. Reading converts the names after the visit,
    // while writing must fill the strings before it.
    if (visitor->IsReading())
    {
        KestString playMode, lightingMode;
        visitor->VisitString(&pmodId, "PlayMode", "Play mode", &playMode);
        visitor->VisitString(&lmodId, "LightingMode", "Lighting mode", &lightingMode);
        SetPlayModeByName(playMode.CStr());
        SetLightingModeByName(lightingMode.CStr());
        visitor->VisitString(&ctusId, "CharacterToUse", "Character to use", &m_CharacterToUse);
        // The character type is derived from the name and is not stored itself, so it is rebuilt
        // here after reading.
        if (!m_CharacterToUse.IsEmpty())
            m_CharacterType = TypeName(m_CharacterToUse.CStr());
        return;
    }
    // A value without a name (none arises from the tables) is written as an empty text.
    const char* playName = GetPlayModeName();
    const char* lightingName = GetLightingModeName();
    KestString playMode, lightingMode;
    playMode.Assign(playName ? playName : "");
    lightingMode.Assign(lightingName ? lightingName : "");
    visitor->VisitString(&pmodId, "PlayMode", "Play mode", &playMode);
    visitor->VisitString(&lmodId, "LightingMode", "Lighting mode", &lightingMode);
    visitor->VisitString(&ctusId, "CharacterToUse", "Character to use", &m_CharacterToUse);
}

const char* DabbetHunterLevelAchievementInformation::GetIconPath()
{
    if (const char* own = AchievementInformation::GetIconPath())
        return own;
    return "UI/Icons/MissionInfoIcons.xml";
}

bool DabbetHunterLevelAchievementInformation::Init(int32_t playMode, int32_t lightingMode, const char* characterName)
{
    m_PlayMode = playMode;
    m_LightingMode = lightingMode;
    // A null or empty name leaves the character name and type unchanged, while both modes are
    // always overwritten.
    if (characterName && characterName[0])
    {
        m_CharacterToUse.Assign(characterName);
        m_CharacterType = TypeName(characterName);
    }
    return true;
}

void DabbetHunterLevelAchievementInformation::SetPlayModeByName(const char* name)
{
    FindPlayMode(name, &m_PlayMode);
}

void DabbetHunterLevelAchievementInformation::SetLightingModeByName(const char* name)
{
    FindLightingMode(name, &m_LightingMode);
}

const char* DabbetHunterLevelAchievementInformation::GetPlayModeName() const
{
    return ::GetPlayModeName(m_PlayMode);
}

const char* DabbetHunterLevelAchievementInformation::GetLightingModeName() const
{
    return ::GetLightingModeName(m_LightingMode);
}

// ---------------------------------------------------------------------------
// Hunt events
// ---------------------------------------------------------------------------

namespace
{
/// The persistent group, then the current group (each once); a complete group is passed over.
/// Each mission the event completes is logged as a completion.
template <class Event>
void DispatchHuntEvent(MissionManager* manager, const Event& event)
{
    // Without a manager the event is dropped, so the public dispatch functions may be called with
    // null.
    if (!manager)
        return;
    AchievementGroup* persistent = manager->GetPersistentGroup();
    AchievementGroup* current = manager->GetCurrentGroup();
    // When the persistent group is also the current one, the second slot stays null. Otherwise a
    // single hit would be offered to the same missions twice and count down by two.
    AchievementGroup* groups[2] = {persistent, current != persistent ? current : nullptr};
    for (AchievementGroup* group : groups)
    {
        // Being unfinished is not enough: a group that is not active gets no events either.
        if (!group || group->IsComplete() || !group->IsActive())
            continue;
        std::vector<uint32_t> completed;
        // The loop runs over its own copy of the list, so changes to the group's active missions
        // while a completion is logged cannot invalidate the iteration.
        const std::vector<Achievement*> active = group->GetActiveAchievements();
        for (Achievement* achievement : active)
        {
            // Completion is tested again for each mission as its turn comes, so one already
            // finished is neither offered the event nor logged a second time.
            if (!achievement || achievement->IsComplete())
                continue;
            if (DispatchAchievementEvent(achievement, event))
                manager->LogMissionComplete(group, achievement, &completed);
        }
    }
}
} // namespace

void ReportShootingGalleryHit(MissionManager* manager, int bullseye, const TypeName& targetType)
{
    ShootingGalleryHit hit;
    // Any nonzero bullseye value counts as a bullseye.
    hit.bullseye = bullseye != 0;
    hit.targetType = targetType;
    DispatchTargetHit(manager, hit);
}

void DispatchTargetHit(MissionManager* manager, const ShootingGalleryHit& hit) { DispatchHuntEvent(manager, hit); }

void DispatchLevelStart(MissionManager* manager, bool stampede)
{
    HuntLevelStartEvent event;
    event.stampede = stampede;
    DispatchHuntEvent(manager, event);
}

bool IsStampedeContract(MissionManager* manager)
{
    AchievementGroup* group = manager ? manager->GetCurrentGroup() : nullptr;
    // The count is checked before index 0 is used, so an empty group gives no achievement and the
    // answer is false.
    Achievement* achievement = group && group->GetNumActiveAchievements() > 0 ? group->GetActiveAchievement(0) : nullptr;
    if (!achievement)
        return false;
    std::vector<DabbetHunterLevelAchievementInformation*> information =
        achievement->GetInformationOfType<DabbetHunterLevelAchievementInformation>();
    if (information.empty())
        return false;
    const int32_t mode = information[0]->GetPlayMode();
    // This is an inclusive range test, so it relies on the stampede modes being numbered together
    // from kHuntPlayStampede to kHuntPlayStampedeWest. A mode added between those two is treated
    // as a stampede.
    return mode >= kHuntPlayStampede && mode <= kHuntPlayStampedeWest;
}

// ---------------------------------------------------------------------------
// DabbetHunterMissionManager
// ---------------------------------------------------------------------------

const TypeId* DabbetHunterMissionManager::StaticType()
{
    static const TypeId s_Type('p', 'a', 'c', 'h');
    // The id is a function-local static, so the returned pointer stays valid and is the same on
    // each call.
    return &s_Type;
}

// Walks the groups in order and appends up to three unfinished missions from a group's Hunting
// Series, stopping at the first series that is not complete. The list is not cleared first, and
// the result is true even when nothing was added.
bool DabbetHunterMissionManager::CollectActiveAchievements(std::vector<Achievement*>* out)
{
    static const KestStringRef kPersistent("Persistent");
    for (int i = 0; i < GetGroupCount(); ++i)
    {
        AchievementGroup* group = GetGroup(i);
        // The persistent group is left out here; event dispatch fetches it separately from the
        // manager.
        if (!group || group->IsComplete() || group->GetGroupNameKey() == kPersistent)
            continue;
        AchievementGroup* series = group->FindSubGroup("Hunting Series");
        if (!series)
            continue;
        int taken = 0;
        // Completed items are skipped without using up a place. In a series of five with the first
        // two done, the third, fourth and fifth are taken.
        for (size_t item = 0; item < series->GetItemCount() && taken < 3; ++item)
        {
            Achievement* achievement = series->GetItem(item).achievement.Get();
            if (achievement && !achievement->IsComplete())
            {
                out->push_back(achievement);
                ++taken;
            }
        }
        // The first theme with an unfinished series is the one being played.
        if (series->CountCompletedAchievements() != series->CountAchievements())
            break;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

bool DabbetHunterWeaponAchievementActivation::RegisterType()
{
    // The second type argument is the general kind the class is registered under, here
    // AchievementActivation; the conditions and the information record below name their own kinds
    // in the same way.
    return RegisterHuntMissionType<DabbetHunterWeaponAchievementActivation, AchievementActivation>();
}

bool ShootingGalleryTargetHitCondition::RegisterType()
{
    return RegisterHuntMissionType<ShootingGalleryTargetHitCondition, Condition>();
}

bool DabbetHunterLevelStartCondition::RegisterType()
{
    return RegisterHuntMissionType<DabbetHunterLevelStartCondition, Condition>();
}

bool DabbetHunterLevelAchievementInformation::RegisterType()
{
    return RegisterHuntMissionType<DabbetHunterLevelAchievementInformation, AchievementInformation>();
}
