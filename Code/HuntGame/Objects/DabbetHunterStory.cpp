#include "HuntGame/Objects/DabbetHunterStory.h"

#include "HuntGame/Objects/DabbetHunterLevelObjects.h"
#include "HuntGame/Objects/HuntLevelLinks.h"
#include "HuntGame/Objects/HuntLiveObjects.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/Misc/Threading/KestLoadBatch.h"
#include "KestGame/GameStates/MaskScreenState.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/GameStates/Tutorials.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/SaveFields.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/CollisionBox/CollisionBox.h"
#include "KestGame/Objects/DisplayNodes/NodeTiming.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace
{
/// The mask the end of a hunt uses when the player has none of its own.
const char* const kDefaultEndMask = "UI/ScreenMask/Player1.ini";
const char* const kDragControlsTutorial = "Tutorials/DragControls";

const TypeName& KilledADoeMessage()
{
    static const TypeName s_Name("KilledADoe");
    return s_Name;
}

const TypeName& KilledByAPredatorMessage()
{
    static const TypeName s_Name("KilledByAPredator");
    return s_Name;
}

/// The C library's rand() in [0, 1).
float RandomUnit()
{
    return float(double(std::rand()) * (1.0 / 2147483648.0));
}

bool StartsWithNoCase(const char* text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    for (size_t i = 0; i < length; ++i)
    {
        if (!text[i] || std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

bool IsStampedePlayMode(int32_t mode)
{
    return mode == kPlayModeStampede || mode == kPlayModeStampedeEast || mode == kPlayModeStampedeWest;
}

DabbetHunterStoryHooks s_NeutralHooks;
DabbetHunterStoryHooks* s_pHooks = &s_NeutralHooks;

/// Gives every spawn point of the list the creature; its restriction follows whether the
/// creature is a predator. An empty name changes nothing.
void GiveCreature(const DabbetHunterStory::SpawnPointList& points, const std::string& creature)
{
    if (creature.empty())
        return;
    const bool predator = GetDabbetHunterStoryHooks().IsPredator(creature.c_str());
    for (DabbetHunterSpawnPoint* point : points)
    {
        point->SetCharacterName(creature.c_str());
        point->m_bRestrictEnvironmentMovement = predator;
    }
}

/// The mean progress of the mission's conditions; 0 without conditions.
float MeanConditionProgress(Achievement* mission)
{
    const ConditionMap& conditions = mission->GetConditions();
    if (conditions.empty())
        return 0.0f;
    float sum = 0.0f;
    for (const ConditionMap::value_type& entry : conditions)
        sum += entry.second ? entry.second->GetProgress() : 0.0f;
    return sum / float(conditions.size());
}

/// Hands visit every live handle of every resource of the manager, with its position, in the
/// order a ResourceAndHandleAccess walk gives them and under the same locks, until visit
/// answers true; the handles visited. Nothing is allocated, so a frame may walk them freely.
template <class Visit>
int WalkHandles(KestResourceManager* resources, Visit visit)
{
    int position = 0;
    KestScopedLock lock(resources->GetLock());
    for (const KestResourceManager::ResourceMap::value_type& entry : resources->GetResources())
    {
        KestResourceBase* resource = entry.second;
        if (!resource)
            continue;
        KestScopedLock handles(resource->GetHandlesLock());
        KestList& list = resource->GetHandles();
        for (KestListLink* node = list.BeginLive(); node != list.End(); node = list.NextLive(node), ++position)
        {
            if (visit(static_cast<ResourceContainer*>(KestList::ObjectOf(node)), position))
                return position + 1;
        }
    }
    return position;
}

/// True when an object of the manager's kind lives, the question a handle walk
/// (ResourceAndHandleAccess) answers, asked without the walk's tokens and iterators, which
/// allocate: the timer pickups' manager is asked every frame of a level that has none. Every
/// manager of an object type is a KestResourceManager (RegisterObjectManager makes them).
bool HasLiveObjects(IGameObjectResourceManager* manager)
{
    return WalkHandles(static_cast<KestResourceManager*>(manager), [](ResourceContainer*, int) { return true; }) > 0;
}
} // namespace

// ---------------------------------------------------------------------------
// Hooks
// ---------------------------------------------------------------------------

bool DabbetHunterStoryHooks::GetMissionModes(Achievement* mission, HuntMissionModes* modes)
{
    // The hunt information record is the hunt game's class; without it a mission says nothing.
    (void)mission;
    (void)modes;
    return false;
}

bool DabbetHunterStoryHooks::GetHuntCreatureTypes(Achievement* mission, std::string roster[kHuntRosterSize])
{
    // The creature tables live in the hunt game's settings.
    (void)mission;
    (void)roster;
    return false;
}

bool DabbetHunterStoryHooks::IsPredator(const char* creature)
{
    // Whether a creature charges is its definition's behaviour table, which the hunt game reads.
    (void)creature;
    return false;
}

bool IsSmallCreature(const TypeName& creature)
{
    static const TypeName kSmall[] = {TypeName("DabbetDog"), TypeName("BeanBurger"), TypeName("Carrot"),
                                      TypeName("RunnerBean"), TypeName("EggPlant")};
    for (const TypeName& name : kSmall)
    {
        if (name.id == creature.id)
            return true;
    }
    return false;
}

bool DabbetHunterStoryHooks::IsSmallCreature(const char* creature)
{
    return creature && ::IsSmallCreature(TypeName(creature));
}

void DabbetHunterStoryHooks::NotifyHuntStarted(MissionManager* missions, bool stampede)
{
    // The hunt's start condition is the hunt game's class.
    (void)missions;
    (void)stampede;
}

GameState* DabbetHunterStoryHooks::CreatePreHuntState()
{
    return nullptr;
}

GameState* DabbetHunterStoryHooks::CreateKilledADoeState()
{
    return nullptr;
}

GameState* DabbetHunterStoryHooks::CreateKilledByAPredatorState(const TypeName& predator)
{
    (void)predator;
    return nullptr;
}

bool DabbetHunterStoryHooks::IsZoomToggleRequested(HUD* hud)
{
    // The double tap is the hunt HUD's.
    (void)hud;
    return false;
}

void DabbetHunterStoryHooks::OnHuntEnding(HUD* hud)
{
    (void)hud;
}

void DabbetHunterStoryHooks::OnZoomChanged(HUD* hud, bool zoomedIn)
{
    (void)hud;
    (void)zoomedIn;
}

bool DabbetHunterStoryHooks::IsZoomEnabled(HUD* hud)
{
    // Without the hunt HUD's zoom panel the view stays at normal zoom.
    (void)hud;
    return false;
}

bool DabbetHunterStoryHooks::GetSightsHalfSize(HUD* hud, Vector2* half)
{
    (void)hud;
    (void)half;
    return false;
}

void DabbetHunterStoryHooks::KeepSightsClearOfButtons(HUD* hud, Vector2* sights, const float reach[4])
{
    (void)hud;
    (void)sights;
    (void)reach;
}

bool DabbetHunterStoryHooks::GetButtonsShare(HUD* hud, float* share)
{
    (void)hud;
    (void)share;
    return false;
}

DabbetHunterStoryHooks* SetDabbetHunterStoryHooks(DabbetHunterStoryHooks* hooks)
{
    DabbetHunterStoryHooks* previous = s_pHooks == &s_NeutralHooks ? nullptr : s_pHooks;
    s_pHooks = hooks ? hooks : &s_NeutralHooks;
    return previous;
}

DabbetHunterStoryHooks& GetDabbetHunterStoryHooks()
{
    return *s_pHooks;
}

const TypeName& CollectableSaveInfo::GetStaticTypeName()
{
    static const TypeName s_Name("CollectableSaveInfo");
    return s_Name;
}

DabbetHunterStory* AsDabbetHunterStory(Level* level)
{
    return level && *level->GetType() == *DabbetHunterStory::StaticType() ? static_cast<DabbetHunterStory*>(level)
                                                                           : nullptr;
}

// ---------------------------------------------------------------------------
// Construction, registration
// ---------------------------------------------------------------------------

DabbetHunterStory::DabbetHunterStory()
    : m_bTimeExtensionOffered(false),
      m_HudType("DabbetHunterHUD"),
      m_ControlScheme(kHuntDefaultControlScheme),
      m_LightingMode(0),
      m_PlayMode(0),
      m_bKilledADoe(false),
      m_bKilledByAPredator(false),
      m_bHuntEnded(false),
      m_bEndScreenStarted(false),
      m_TimerPickupsShown(0),
      m_NextTimerPickupTime(0.0f),
      m_TargetGeneratorsStarted(0),
      m_NextTargetGeneratorTime(0.0f),
      m_bWorldBoundsCached(false),
      m_WorldBounds{0.0f, 0.0f, 0.0f, 0.0f},
      m_bPreHuntShown(false),
      m_Zoom(1.0f),
      m_TutorialCountdown(1),
      m_PreHuntCountdown(1),
      m_FinalBuckDelay(-1.0f)
{
    m_CollectableSaveInfo.m_pLevel = this;
    m_DoeBands[std::make_pair(0, 1)] = 0;
    m_DoeBands[std::make_pair(2, 14)] = 2;
    m_DoeBands[std::make_pair(15, 30)] = 3;
    m_DoeBands[std::make_pair(31, 9999)] = 4;
}

DabbetHunterStory::~DabbetHunterStory()
{
    m_PendingTransitionNodes.clear();
}

const TypeName& DabbetHunterStory::StaticTypeName()
{
    static const TypeName s_Name("DabbetHunterStory");
    return s_Name;
}

bool DabbetHunterStory::RegisterType()
{
    const bool asLevel = RegisterLevelClass<DabbetHunterStory>("DabbetHunterStory");
    return RegisterNodeType<DabbetHunterStory>(LevelClassId("DabbetHunterStory")) && asLevel;
}

// ---------------------------------------------------------------------------
// Missions
// ---------------------------------------------------------------------------

Achievement* DabbetHunterStory::GetCurrentMission() const
{
    cGameBase* game = GetGame();
    MissionManager* missions = game ? game->GetMissionManager() : nullptr;
    AchievementGroup* group = missions ? missions->GetCurrentGroup() : nullptr;
    return group && group->GetNumActiveAchievements() > 0 ? group->GetActiveAchievement(0) : nullptr;
}

bool DabbetHunterStory::HasCompletedHuntingSeries() const
{
    cGameBase* game = GetGame();
    MissionManager* missions = game ? game->GetMissionManager() : nullptr;
    AchievementGroup* theme = missions ? missions->FindGroup("Theme 0") : nullptr;
    AchievementGroup* series = theme ? theme->FindSubGroup("Hunting Series") : nullptr;
    return series && series->CountCompletedAchievements() > 0;
}

int32_t DabbetHunterStory::GetDoeBand()
{
    cGameBase* game = GetGame();
    MissionManager* missions = game ? game->GetMissionManager() : nullptr;
    AchievementGroup* theme = missions ? missions->FindGroup("Theme 0") : nullptr;
    AchievementGroup* series = theme ? theme->FindSubGroup("Hunting Series") : nullptr;
    if (!series)
        return 2;
    const int32_t count = series->CountCompletedAchievements();
    for (const auto& band : m_DoeBands)
    {
        if (band.first.second >= count)
            return band.first.first <= count ? band.second : 2;
    }
    return 2;
}

// ---------------------------------------------------------------------------
// Creation and the lists
// ---------------------------------------------------------------------------

bool DabbetHunterStory::ReadDefinition(const TiXmlElement* definition)
{
    TileMapFileLevel::ReadDefinition(definition);
    static const char* const kHuntHuds[] = {"DabbetHunterHUD", "DabbetHunterRunnerHUD", "DabbetHunterTimedModeHUD"};
    m_HudType = kHuntHuds[0];
    const TiXmlElement* params = definition ? definition->FirstChildElement("LevelParams") : nullptr;
    const char* named = params ? params->Attribute("HUDType") : nullptr;
    if (!named || !named[0])
        return true;
    for (const char* hud : kHuntHuds)
    {
        if (std::strcmp(hud, named) == 0)
        {
            m_HudType = hud;
            return true;
        }
    }
    KestLog(3, "ERROR: The level '%s' names the HUD '%s', which is no hunt HUD!", GetLevelName(), named);
    return true;
}

void DabbetHunterStory::OnLevelCreate(World* world)
{
    m_LightingMode = 0;
    m_PlayMode = 0;
    if (Achievement* mission = GetCurrentMission())
    {
        HuntMissionModes modes;
        if (GetDabbetHunterStoryHooks().GetMissionModes(mission, &modes))
        {
            m_LightingMode = modes.lightingMode;
            m_PlayMode = modes.playMode;
        }
    }
    TileMapFileLevel::OnLevelCreate(world);
    SetScoreCounter(0, 1);
    SetScoreCounter(1, 1);
    BuildSpawnLists();
}

void DabbetHunterStory::ClearSpawnLists()
{
    SpawnPointList* lists[] = {&m_DoeSpawnPoints,         &m_BuckSpawnPoints,           &m_GoldenSpawnPoints,
                               &m_RhinoSpawnPoints,       &m_DogSpawnPoints,            &m_DefaultSpawnPoints,
                               &m_StampedeWestSpawnPoints, &m_StampedeEastSpawnPoints,  &m_FlockEastSpawnPoints,
                               &m_FlockWestSpawnPoints,   &m_FlockUpperEastSpawnPoints, &m_FlockUpperWestSpawnPoints,
                               &m_AllSpawnPoints};
    for (SpawnPointList* list : lists)
        list->clear();
    m_TargetGenerators.clear();
}

void DabbetHunterStory::BuildSpawnLists()
{
    ClearSpawnLists();
    static const TypeName s_Doe("DabbetDoe");
    static const TypeName s_Golden("DabbetGolden");
    static const TypeName s_Buck("DabbetBuck");
    static const TypeName s_Rhino("DabbetRhino");
    static const TypeName s_Dog("DabbetDog");
    static const TypeName s_Bird("SeitanBird");
    const struct
    {
        const char* prefix;
        SpawnPointList* list;
    } named[] = {
        {"StampedeWest", &m_StampedeWestSpawnPoints},       {"StampedeEast", &m_StampedeEastSpawnPoints},
        {"SeitanFlockWest", &m_FlockWestSpawnPoints},       {"SeitanFlockEast", &m_FlockEastSpawnPoints},
        {"SeitanFlockUpperWest", &m_FlockUpperWestSpawnPoints}, {"SeitanFlockUpperEast", &m_FlockUpperEastSpawnPoints},
    };

    ForEachLiveObject(*DabbetHunterSpawnPoint::StaticType(), [&](ResourceContainer* object) {
        DabbetHunterSpawnPoint* point = NodeCast<DabbetHunterSpawnPoint>(object);
        if (!point || point->m_bIsPlayer)
            return;
        const TypeId& creature = point->GetCharacterToCreateNameId().id;
        const char* name = point->m_Name.CStr() ? point->m_Name.CStr() : "";
        if (creature == s_Doe.id)
        {
            m_DoeSpawnPoints.push_back(point);
            m_DefaultSpawnPoints.push_back(point);
        }
        else if (creature == s_Golden.id)
        {
            m_GoldenSpawnPoints.push_back(point);
            m_DefaultSpawnPoints.push_back(point);
        }
        else if (creature == s_Buck.id)
        {
            // Stampede bucks run only in stampede hunts.
            if (!StartsWithNoCase(name, "Stampede"))
            {
                m_BuckSpawnPoints.push_back(point);
                m_DefaultSpawnPoints.push_back(point);
            }
        }
        else if (creature == s_Rhino.id)
        {
            m_RhinoSpawnPoints.push_back(point);
            m_DefaultSpawnPoints.push_back(point);
        }
        else if (creature == s_Dog.id)
        {
            m_DogSpawnPoints.push_back(point);
            m_DefaultSpawnPoints.push_back(point);
        }
        else if (creature == s_Bird.id)
        {
            if (!StartsWithNoCase(name, "SeitanFlock"))
                m_DefaultSpawnPoints.push_back(point);
        }
        for (const auto& entry : named)
        {
            if (StartsWithNoCase(name, entry.prefix))
                entry.list->push_back(point);
        }
        m_AllSpawnPoints.push_back(point);
    });

    // The generators are the shooting-gallery hunt's objects; their manager knows only them.
    static const TypeId s_Generator('s', 't', 'g', 'e');
    ForEachLiveObject(s_Generator, [&](ResourceContainer* object) {
        if (*object->GetType() == s_Generator)
            m_TargetGenerators.push_back(static_cast<GameObject*>(object));
    });
}

const DabbetHunterStory::SpawnPointList* DabbetHunterStory::ChoosePlayModeList(int32_t mode)
{
    switch (mode)
    {
    case kPlayModeDefault:
        return &m_DefaultSpawnPoints;
    case kPlayModeStampede:
        return (KestRandom::Next() & 1) ? &m_StampedeWestSpawnPoints : &m_StampedeEastSpawnPoints;
    case kPlayModeStampedeEast:
        return &m_StampedeEastSpawnPoints;
    case kPlayModeStampedeWest:
        return &m_StampedeWestSpawnPoints;
    case kPlayModeSeitanFlock:
        return (KestRandom::Next() & 1) ? &m_FlockWestSpawnPoints : &m_FlockEastSpawnPoints;
    case kPlayModeSeitanFlockEast:
        return &m_FlockEastSpawnPoints;
    case kPlayModeSeitanFlockWest:
        return &m_FlockWestSpawnPoints;
    case kPlayModeSeitanFlockUpper:
        return (KestRandom::Next() & 1) ? &m_FlockUpperWestSpawnPoints : &m_FlockUpperEastSpawnPoints;
    case kPlayModeSeitanFlockUpperEast:
        return &m_FlockUpperEastSpawnPoints;
    case kPlayModeSeitanFlockUpperWest:
        return &m_FlockUpperWestSpawnPoints;
    default:
        // The shooting-gallery hunts (and unknown modes) enable no creature spawn points.
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Hunt start: creatures, foreground, spawn points
// ---------------------------------------------------------------------------

void DabbetHunterStory::AssignHuntCreatures(Achievement* mission, bool useConditions)
{
    DabbetHunterStoryHooks& hooks = GetDabbetHunterStoryHooks();
    std::string roster[kHuntRosterSize];
    hooks.GetHuntCreatureTypes(mission, roster);

    std::string characterToUse;
    bool stampedeMission = false;
    CharacterDeathCondition* firstCondition = nullptr;
    if (useConditions && mission)
    {
        HuntMissionModes modes;
        if (hooks.GetMissionModes(mission, &modes))
        {
            characterToUse = modes.characterToUse;
            stampedeMission = IsStampedePlayMode(modes.playMode);
        }
        const std::vector<CharacterDeathCondition*> conditions = mission->GetChildrenOfType<CharacterDeathCondition>();
        if (!conditions.empty())
            firstCondition = conditions[0];
        bool missing = false;
        for (CharacterDeathCondition* condition : conditions)
        {
            missing = missing || std::find(roster, roster + kHuntRosterSize, std::string(condition->GetCharacterName())) ==
                                     roster + kHuntRosterSize;
        }
        if (missing)
        {
            for (size_t k = 0; k < conditions.size(); ++k)
            {
                const char* creature = conditions[k]->GetCharacterName();
                if (hooks.IsSmallCreature(creature))
                    roster[5] = creature;
                else if (k <= 3)
                    roster[3 - k] = creature;
                // A fifth large creature has no entry left: it keeps its map's spawn points.
            }
        }
    }

    // The one entry a predator may take is 3, the rhinos'.
    static const int kSwapOrder[] = {0, 1, 2, 4, 5};
    for (int entry : kSwapOrder)
    {
        if (!roster[entry].empty() && hooks.IsPredator(roster[entry].c_str()))
            std::swap(roster[entry], roster[3]);
    }

    GiveCreature(m_GoldenSpawnPoints, roster[0]);
    SpawnPointList even;
    SpawnPointList odd;
    for (size_t i = 0; i < m_BuckSpawnPoints.size(); ++i)
        (i % 2 == 0 ? even : odd).push_back(m_BuckSpawnPoints[i]);
    GiveCreature(even, roster[1]);
    GiveCreature(odd, roster[2]);
    GiveCreature(m_RhinoSpawnPoints, roster[3]);
    const bool useCharacter = stampedeMission && !characterToUse.empty();
    if (firstCondition || useCharacter)
    {
        const std::string stampede = useCharacter ? characterToUse : std::string(firstCondition->GetCharacterName());
        GiveCreature(m_StampedeEastSpawnPoints, stampede);
        GiveCreature(m_StampedeWestSpawnPoints, stampede);
    }
    GiveCreature(m_DogSpawnPoints, roster[5]);
}

void DabbetHunterStory::ResetCamera(World* world)
{
    TileMapFileLevel::ResetCamera(world);

    const int32_t doeBand = GetDoeBand();
    for (DabbetHunterSpawnPoint* point : m_DoeSpawnPoints)
    {
        point->SetCharacterName("DabbetDoe");
        point->m_MaxOfTypeActiveInLevel = doeBand;
    }
    for (DabbetHunterSpawnPoint* point : m_BuckSpawnPoints)
        point->SetCharacterName("DabbetBuck");
    for (DabbetHunterSpawnPoint* point : m_GoldenSpawnPoints)
        point->SetCharacterName("DabbetGolden");
    for (DabbetHunterSpawnPoint* point : m_RhinoSpawnPoints)
    {
        point->SetCharacterName("DabbetRhino");
        point->m_bRestrictEnvironmentMovement = true;
    }
    for (DabbetHunterSpawnPoint* point : m_DogSpawnPoints)
        point->SetCharacterName("DabbetDog");

    AssignHuntCreatures(GetCurrentMission(), true);

    RenderNode* foreground = GetBakedForeground();
    RenderNode* foreground2 = GetBakedForeground2();
    const bool night = m_LightingMode == 3 || m_LightingMode == 4;
    const bool evening = m_LightingMode == 2;
    if (foreground)
    {
        if (night || evening)
            foreground->Pause();
        else
            foreground->Play();
    }
    if (foreground2)
    {
        if (evening)
            foreground2->Play();
        else
            foreground2->Pause();
    }

    for (DabbetHunterSpawnPoint* point : m_AllSpawnPoints)
        point->SetOnLevelEnterEnable(false);
    if (const SpawnPointList* enabled = ChoosePlayModeList(m_PlayMode))
    {
        for (DabbetHunterSpawnPoint* point : *enabled)
            point->SetOnLevelEnterEnable(!BringsUnwarnedPredator(GetCurrentMission(), point));
    }
}

bool DabbetHunterStory::BringsUnwarnedPredator(Achievement* mission, DabbetHunterSpawnPoint* point)
{
    // A briefing warns of a predator only when its mission asks for it, so one it does not ask
    // for stays away (a predator's leap would end the hunt and undo its progress). A contract is
    // played on its theme's first level, whose points bring any predator of the theme's
    // creatures; a series mission's creatures are those of its place in the series, but the
    // level's points must not bring an unasked predator whatever the roster gives them.
    if (!mission || !point)
        return false;
    const char* creature = point->GetCharacterToCreateNameId().name.CStr();
    if (!creature || !creature[0] || !GetDabbetHunterStoryHooks().IsPredator(creature))
        return false;
    for (CharacterDeathCondition* condition : mission->GetChildrenOfType<CharacterDeathCondition>())
        if (condition->GetCharacterName() && std::strcmp(condition->GetCharacterName(), creature) == 0)
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Entry, exit, update
// ---------------------------------------------------------------------------

void DabbetHunterStory::OnLevelEnter(World* world)
{
    TileMapFileLevel::OnLevelEnter(world);
    cGameBase* game = GetGame();
    HuntMissionModes modes;
    Achievement* mission = GetCurrentMission();
    const bool stampede =
        mission && GetDabbetHunterStoryHooks().GetMissionModes(mission, &modes) && IsStampedePlayMode(modes.playMode);
    GetDabbetHunterStoryHooks().NotifyHuntStarted(game ? game->GetMissionManager() : nullptr, stampede);

    m_TutorialCountdown = 1;
    m_PreHuntCountdown = 1;
    m_FinalBuckDelay = -1.0f;
    m_bTimeExtensionOffered = false;
    m_CameraFocus.focusRequested = false;
    m_CameraFocus.returning = false;
    m_bKilledADoe = false;
    m_bKilledByAPredator = false;
    m_bHuntEnded = false;
    m_bEndScreenStarted = false;
    m_Zoom = 1.0f;
    m_TimerPickupsShown = 0;
    m_NextTimerPickupTime = GetElapsedTime() + 10.0f + 10.0f * RandomUnit();
    m_TargetGeneratorsStarted = 0;
    m_NextTargetGeneratorTime = 0.0f;
    GetLevelCameraState().snapRequested = true;

    // The camera step places the view by where the sights stand in the world, read through the
    // world camera. As the window's set-up or an earlier hunt left that camera, it would open
    // the hunt on another part of the world at each window size and on every replay: it first
    // takes the hunt's own view at the level's near end, the sights in the middle of the screen.
    HUD* hud = GetHud();
    CameraBounds hudView;
    const bool middleKnown = hud && game && game->GetCamera(1) && game->GetCamera(1)->GetOrthographic(hudView);
    const Vector2 middle((hudView.left + hudView.right) * 0.5f, (hudView.bottom + hudView.top) * 0.5f);
    if (middleKnown && StepsHuntCamera(world))
    {
        float top = 0.0f;
        float bottom = 0.0f;
        float left = 0.0f;
        float right = 0.0f;
        GetTileLayerBounds(&top, &bottom, &left, &right);
        FrameWorldCamera(Vector2(left, bottom), m_Zoom);
        hud->SetCrosshairPosition(middle);
    }
    UpdateCamera(world);
    // The camera has snapped to the hunt's start and the sights go back to the middle of the
    // screen; they do not stay there. The camera's steps read the sights' place in the world and,
    // with the default follow scheme, move the view by it, the sights keeping their place in the
    // world: over the first frames the two settle at the level's near end with the sights about
    // a fifth of the way in from the left, under the pause button (the HUD's tallies stand in a
    // row above that place).
    if (middleKnown)
        hud->SetCrosshairPosition(middle);
    if (KestStrongRef<TransitionNode> reveal = GetFadeNode())
        reveal->Start(TransitionNode::kDirectionOut, 0);
    m_bPreHuntShown = false;
}

void DabbetHunterStory::OnLevelExit(World* world)
{
    TileMapFileLevel::OnLevelExit(world);
    ClearSpawnLists();
    // A tutorial still teaching this hunt goes with it (Home or Again from its pages).
    if (TutorialState* tutorial = m_Tutorial.Get())
        tutorial->Abandon();
    m_Tutorial = nullptr;
    // The invulnerability of a debug or tutorial hunt ends with the hunt.
    static const TypeName s_NeverDie("NeverDie");
    cGameBase* game = GetGame();
    PlayerInventory* inventory = game ? game->GetActiveInventory() : nullptr;
    if (inventory && inventory->FindItem(s_NeverDie.id))
        inventory->SetItemCount(s_NeverDie.id, 0, nullptr, false);
    m_PendingLock.Lock();
    m_PendingTransitionNodes.clear();
    m_PendingLock.Unlock();
    m_bWorldBoundsCached = false;
}

void DabbetHunterStory::Update(World* world)
{
    if (m_PreHuntCountdown == 0 && !m_bPreHuntShown)
    {
        cGameBase* game = GetGame();
        if (GameState* preHunt = GetDabbetHunterStoryHooks().CreatePreHuntState())
        {
            if (!game || !game->PushState(preHunt, kPlaceAbove, world))
                delete preHunt;
        }
        m_bPreHuntShown = true;
        return;
    }
    if (m_PreHuntCountdown >= 0)
        --m_PreHuntCountdown;
    if (!m_bPreHuntShown)
        return;

    if (m_TutorialCountdown == 0 && !HasCompletedHuntingSeries())
        PushTutorial(world, kDragControlsTutorial);
    if (m_TutorialCountdown >= 0)
        --m_TutorialCountdown;

    TileMapFileLevel::Update(world);

    if (m_FinalBuckDelay >= 0.0f && GetHuntLevelLinks()->CountCreatureKills(TypeName("DabbetBuck")) > 1)
    {
        m_FinalBuckDelay -= RawFrameSeconds();
        if (m_FinalBuckDelay <= 0.0f)
        {
            m_FinalBuckDelay = -1.0f;
            EndHuntOnce(world);
        }
    }
    if (GetElapsedTime() >= m_NextTimerPickupTime)
        SpawnTimerPickup(world, false);
    if ((m_PlayMode == kPlayModeTargetsDefault || m_PlayMode == kPlayModeTargetsDabbet) &&
        GetElapsedTime() >= m_NextTargetGeneratorTime)
        StartTargetGenerator(false);
    // A creature asks for the camera every frame it wants it; once it stops asking the camera
    // eases back. A predator's kill keeps the camera on the predator.
    if (!m_bKilledByAPredator && m_CameraFocus.focusRequested)
    {
        m_CameraFocus.returning = true;
        m_CameraFocus.focusRequested = false;
    }
}

bool DabbetHunterStory::PushTutorial(World* world, const char* directory)
{
    cGameBase* game = GetGame();
    if (!game)
        return false;
    // One tutorial at a time: one still up from the screens before (a bubble left over the
    // last results) makes way for the hunt's.
    if (TutorialState* earlier = static_cast<TutorialState*>(game->FindTutorialState()))
        earlier->Abandon();
    TutorialState* tutorial = new TutorialState();
    tutorial->Setup(directory, nullptr, 0);
    if (!game->PushState(tutorial, kPlaceAbove, world))
    {
        delete tutorial;
        return false;
    }
    SetTutorialShown(true);
    m_Tutorial = tutorial;
    return true;
}

void DabbetHunterStory::SpawnTimerPickup(World* world, bool force)
{
    (void)world;
    if (!force && m_TimerPickupsShown >= INT32_MAX)
        return;
    IGameObjectResourceManager* manager =
        ResourceManagerRegistry::Instance().Find(ResourceManagerRegistry::kObjectTypes, TypeId('s', 'm', 'l', 't'));
    if (!manager || !HasLiveObjects(manager))
        return;
    // The manager stays locked from the count to the choice, as one walk over it would keep it.
    KestResourceManager* resources = static_cast<KestResourceManager*>(manager);
    KestScopedLock lock(resources->GetLock());
    const int n = WalkHandles(resources, [](ResourceContainer*, int) { return false; });
    if (n == 0)
        return;
    // From a random pickup on, the first one waiting off stage comes into play.
    const int target = int(KestRandom::Next() % uint32_t(n));
    WalkHandles(resources, [this, target](ResourceContainer* pickup, int position) {
        if (position < target || pickup->GetState() != kSceneNodePaused)
            return false;
        pickup->Reset();
        pickup->Play();
        ++m_TimerPickupsShown;
        m_NextTimerPickupTime = GetElapsedTime() + 10.0f + 10.0f * RandomUnit();
        return true;
    });
}

void DabbetHunterStory::StartTargetGenerator(bool force)
{
    if (!force && m_TargetGeneratorsStarted >= INT32_MAX)
        return;
    int playing = 0;
    std::vector<GameObject*> idle;
    for (GameObject* generator : m_TargetGenerators)
    {
        if (generator->GetState() == kSceneNodePlaying)
            ++playing;
        else
            idle.push_back(generator);
    }
    if (idle.empty() || playing > 6)
        return;
    idle[KestRandom::Next() % uint32_t(idle.size())]->Play();
    ++m_TargetGeneratorsStarted;
    m_NextTargetGeneratorTime = GetElapsedTime() + 1.5f + RandomUnit();
}

bool DabbetHunterStory::AcceptsObject(const TypeId& classTypeId, PropertyVisitor* properties)
{
    static const TypeName s_SpawnPoint("DabbetHunterSpawnPoint");
    static const TypeName s_GalleryTarget("DabbetHunterShootingGalleryTarget");
    const bool gallery = m_PlayMode == kPlayModeTargetsDefault || m_PlayMode == kPlayModeTargetsDabbet;
    const uint32_t code = classTypeId.code;
    if (gallery && (code == s_SpawnPoint.id.code || code == DabbetHunterSpawnPoint::StaticType()->code))
    {
        KestString name;
        if (properties)
        {
            static const TypeName s_Name("Name");
            properties->VisitString(&s_Name.id, "Name", "Name", &name);
        }
        return name.CStr() && std::strcmp(name.CStr(), "PlayerSpawn") == 0;
    }
    if (!gallery && (code == s_GalleryTarget.id.code || code == TypeId('s', 'g', 't', 'a').code))
        return false;
    return TileMapFileLevel::AcceptsObject(classTypeId, properties);
}

GameObject* DabbetHunterStory::CreateMapObject(World* world, const TypeId& type, float x, float y, int32_t width,
                                               int32_t height, PropertyVisitor* properties, int flag)
{
    if (!AcceptsObject(type, properties))
        return nullptr;
    return TileMapFileLevel::CreateMapObject(world, type, x, y, width, height, properties, flag);
}

// ---------------------------------------------------------------------------
// Save data
// ---------------------------------------------------------------------------

int DabbetHunterStory::ReadSave(const TiXmlElement* element)
{
    if (!TileMapFileLevel::ReadSave(element))
        return 0;
    m_CollectableSaveInfo.m_bCompleted = IsCompleted();
    return 1;
}

int DabbetHunterStory::WriteSave(TiXmlElement* element) const
{
    if (!TileMapFileLevel::WriteSave(element))
        return 0;
    element->LinkEndChild(new TiXmlElement(SlotElements::Collectables.tag));
    return 1;
}

// ---------------------------------------------------------------------------
// Ending
// ---------------------------------------------------------------------------

int DabbetHunterStory::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (message && (*message == KilledADoeMessage().id || *message == KilledByAPredatorMessage().id))
    {
        cGameBase* game = GetGame();
        EndHuntByKill(game ? game->FindWorldState() : nullptr, *message == KilledByAPredatorMessage().id);
        return 1;
    }
    return TileMapFileLevel::HandleMessage(sender, message);
}

bool DabbetHunterStory::EndHuntByKill(World* world, bool predator)
{
    if (m_bHuntEnded)
        return false;
    cGameBase* game = GetGame();
    Achievement* mission = GetCurrentMission();
    if (game && game->GetLevelMgr().GetCurrentLevel() && mission)
        game->GetEventLog().MissionFailed(mission, predator ? "Killed by a predator" : "Killed a Doe");
    if (predator)
        m_bKilledByAPredator = true;
    else
        m_bKilledADoe = true;
    if (MissionManager* missions = game ? game->GetMissionManager() : nullptr)
        missions->RestoreActiveProgress();
    return EndHuntOnce(world);
}

bool DabbetHunterStory::EndHuntOnce(World* world)
{
    if (m_bHuntEnded)
        return false;
    Complete(world, 1, 1);
    return true;
}

void DabbetHunterStory::LogLevelComplete()
{
    GameObjectServices* services = GetGameObjectServices();
    cGameBase* game = GetGame();
    int32_t theme = -1;
    int32_t index = -1;
    if (game)
    {
        theme = game->GetLevelMgr().GetCurrentListIndex();
        index = game->GetLevelMgr().GetLevelIndex(this);
    }
    const std::string playTime = game ? game->GetTotalPlayTimeRangeLabel() : std::string();
    const std::string levelPlayTime =
        game ? game->GetPlayTimeRangeLabel(TimebaseSecondsToTicks(double(GetElapsedTime()))) : std::string();
    PlayerInventory* inventory = game ? game->GetActiveInventory() : nullptr;
    const char* coins = inventory ? inventory->GetCoinBalanceLabel() : "";
    const char* gold = inventory ? inventory->GetPremiumCurrencyBalanceLabel() : "";
    const char* keys[] = {"PlayTime", "LevelPlayTime", "CoinTotal", "PremiumCurrencyTotal"};
    const char* values[] = {playTime.c_str(), levelPlayTime.c_str(), coins ? coins : "", gold ? gold : ""};
    char name[64];
    if (!IsCompleted())
    {
        std::snprintf(name, sizeof(name), "LevelCompleteFirstTime %d.%d", int(theme), int(index));
        services->LogAnalyticsEvent(name, keys, values, 4);
    }
    std::snprintf(name, sizeof(name), "Level %d.%d Complete", int(theme), int(index));
    services->LogAnalyticsEvent(name, keys, values, 4);
}

void DabbetHunterStory::Complete(World* world, int setWorldOutcome, int pauseHud)
{
    // A hunt ends once: a doe kill after the time-out, a predator after a doe or the
    // tutorial's end after either would otherwise complete it again.
    if (m_bHuntEnded)
        return;
    m_bHuntEnded = true;
    LogLevelComplete();
    TileMapFileLevel::Complete(world, setWorldOutcome, pauseHud);
}

void DabbetHunterStory::OnTimeUp(World* world)
{
    Achievement* mission = GetCurrentMission();
    cGameBase* game = GetGame();
    if (!m_bTimeExtensionOffered && !m_bHuntEnded && mission && game && !mission->IsComplete() &&
        MeanConditionProgress(mission) >= 0.0f)
    {
        ExtendLevelTimeState* offer = new ExtendLevelTimeState();
        offer->Setup();
        if (game->PushState(offer, kPlaceTop))
        {
            m_bTimeExtensionOffered = true;
            return;
        }
        delete offer;
    }
    TileMapFileLevel::OnTimeUp(world);
}

void DabbetHunterStory::GetEndMaskSprite(char* out, size_t size) const
{
    std::snprintf(out, size, "%s", kDefaultEndMask);
    cGameBase* game = GetGame();
    GameCharacter* player = game ? game->GetPlayerCharacter() : nullptr;
    CharacterDefinition* definition = player ? player->GetCharacterDefinition() : nullptr;
    const char* name = definition ? definition->GetName() : nullptr;
    if (!name || !name[0])
        return;
    char path[MaskScreenParams::kSpriteNameCapacity];
    const int length = std::snprintf(path, sizeof(path), "UI/ScreenMask/%s.ini", name);
    // A name that does not fit would name some other, cut-off file.
    if (length < 0 || size_t(length) >= sizeof(path) || size_t(length) >= size)
        return;
    KestFileSystem* files = GetMainFileSystem();
    if (files && files->FileExists(path, FileLocationBundle))
        std::snprintf(out, size, "%s", path);
}

bool DabbetHunterStory::HasThemeOutro() const
{
    cGameBase* game = GetGame();
    LevelSet* set = GetLevelSet();
    if (!game || !set || set->GetLevelCount() == 0 || game->GetLevelMgr().GetLevelIndex(this) != set->GetLevelCount() - 1)
        return false;
    char path[64];
    std::snprintf(path, sizeof(path), "CutScenes/Theme%d/Outro.xml", int(game->GetLevelMgr().GetCurrentListIndex()) + 1);
    KestFileSystem* files = GetMainFileSystem();
    return files && files->FileExists(path, FileLocationBundle);
}

void DabbetHunterStory::UpdateEnded(World* world, KestCamera* hudCamera)
{
    if (m_bEndScreenStarted || !world)
        return;
    m_bEndScreenStarted = true;
    m_EndRecord.world = world;
    m_EndRecord.level = this;
    m_EndRecord.results = hudCamera;
    m_EndRecord.killedADoe = m_bKilledADoe;
    m_EndRecord.killedByAPredator = m_bKilledByAPredator;
    m_EndRecord.predatorType = m_PredatorType;
    // The mask closes over the hunt: the sights (and a dark hunt's lamp) are not drawn on it.
    GetDabbetHunterStoryHooks().OnHuntEnding(GetHud());

    MaskScreenParams params;
    params.duration = 0.75f;
    params.destinationScale = 7.5f;
    params.in = true;
    params.out = true;
    GetEndMaskSprite(params.spriteName, sizeof(params.spriteName));
    // After the last level of a theme its outro follows the mask; nothing is pushed here.
    params.covered = HasThemeOutro() ? nullptr : &DabbetHunterStory::EndHuntLevel;
    params.coveredArgument = &m_EndRecord;
    cGameBase* game = world->GetOwner();
    MaskScreenState* mask = new MaskScreenState();
    if (!mask->Setup(params) || !game || !game->PushState(mask, kPlaceAbove, world))
        delete mask;
    world->SetPhase(World::kPhaseWaiting);
}

void DabbetHunterStory::EndHuntLevel(void* argument)
{
    HuntEndRecord* record = static_cast<HuntEndRecord*>(argument);
    if (!record || !record->world)
        return;
    cGameBase* game = record->world->GetOwner();
    DabbetHunterStoryHooks& hooks = GetDabbetHunterStoryHooks();
    GameState* popUp = nullptr;
    if (record->killedADoe)
        popUp = hooks.CreateKilledADoeState();
    else if (record->killedByAPredator)
        popUp = hooks.CreateKilledByAPredatorState(record->predatorType);
    else
    {
        if (record->level)
            record->level->PushLevelCompleteState(record->world, record->results);
        return;
    }
    if (popUp && (!game || !game->PushState(popUp, kPlaceAbove, record->world)))
        delete popUp;
}

// ---------------------------------------------------------------------------
// Transition, bounds, depth, layers
// ---------------------------------------------------------------------------

void DabbetHunterStory::CreateFadeNode()
{
    MaskScreenInOutNode* reveal = new MaskScreenInOutNode();
    reveal->m_bManaged = true;
    reveal->m_bHeapOwned = true;
    KestStrongRef<TransitionNode> held(reveal);
    // The reveal node's properties have four-letter ids: the map is keyed by those.
    AttributeMap attributes;
    SetAttributeFloat(&attributes, KestStringRef::FromId(TypeId("dura")), 0.75f);
    SetAttribute(&attributes, KestStringRef::FromId(TypeId("sfil")), kDefaultEndMask);
    AttributeReader reader(&attributes);
    reveal->VisitProperties(&reader);
    m_PendingLock.Lock();
    m_PendingTransitionNodes.push_back(held);
    m_PendingLock.Unlock();
}

KestStrongRef<TransitionNode> DabbetHunterStory::GetFadeNode() const
{
    m_PendingLock.Lock();
    while (!m_PendingTransitionNodes.empty() && !m_PendingTransitionNodes.front())
        m_PendingTransitionNodes.pop_front();
    KestStrongRef<TransitionNode> first =
        m_PendingTransitionNodes.empty() ? KestStrongRef<TransitionNode>() : m_PendingTransitionNodes.front();
    m_PendingLock.Unlock();
    return first;
}

void DabbetHunterStory::GetTileLayerBounds(float* top, float* bottom, float* left, float* right)
{
    TileMapFileLevel::GetWorldBounds(top, bottom, left, right);
}

void DabbetHunterStory::GetWorldBounds(float* top, float* bottom, float* left, float* right)
{
    if (!m_bWorldBoundsCached)
    {
        cGameBase* game = GetGame();
        World* world = game ? game->FindWorldState() : nullptr;
        static const TypeName s_WorldBounds("WorldBounds");
        CollisionBox* box =
            world ? NodeCast<CollisionBox>(world->GetGameObjectSystem().FindNamedObject(s_WorldBounds)) : nullptr;
        if (box)
        {
            const float* position = box->GetWorldPosition();
            const float* low = box->GetBoundsMin();
            const float* high = box->GetBoundsMax();
            float minX = low[0];
            float minY = low[1];
            float maxX = high[0];
            float maxY = high[1];
            // A box placed from a map has its size but no bounds: its rectangle is centred on it.
            if (!(maxX > minX) || !(maxY > minY))
            {
                maxX = 0.5f * float(box->GetDimensionsW());
                maxY = 0.5f * float(box->GetDimensionsH());
                minX = -maxX;
                minY = -maxY;
            }
            m_WorldBounds[0] = position[1] + maxY;
            m_WorldBounds[1] = position[1] + minY;
            m_WorldBounds[2] = position[0] + minX;
            m_WorldBounds[3] = position[0] + maxX;
            m_bWorldBoundsCached = true;
        }
        else
        {
            GetTileLayerBounds(&m_WorldBounds[0], &m_WorldBounds[1], &m_WorldBounds[2], &m_WorldBounds[3]);
        }
    }
    *top = m_WorldBounds[0];
    *bottom = m_WorldBounds[1];
    *left = m_WorldBounds[2];
    *right = m_WorldBounds[3];
}

namespace
{
bool IsSnowLevel(const Level* level)
{
    LevelSet* set = level->GetLevelSet();
    const LevelList* list = set ? set->GetLevelList() : nullptr;
    return list && std::strcmp(list->GetDisplayName(), "SNOW") == 0;
}

/// The lighting mode's refusal of a foreground layer.
bool LightingAcceptsLayer(int32_t lighting, const char* name)
{
    if (!name)
        return true;
    const bool fg = std::strcmp(name, "Baked_FG") == 0;
    const bool fg2 = std::strcmp(name, "Baked_FG2") == 0;
    switch (lighting)
    {
    case 1:
        return !fg2;
    case 2:
        return !fg;
    case 3:
    case 4:
        return !fg && !fg2;
    default:
        return true;
    }
}
} // namespace

float DabbetHunterStory::GetFarDepthScale()
{
    return IsSnowLevel(this) ? 0.4f : 0.2f;
}

float DabbetHunterStory::GetNearDepthScale()
{
    return IsSnowLevel(this) ? 0.92f : 1.0f;
}

bool DabbetHunterStory::AcceptLayerA(const char* name)
{
    return TileMapFileLevel::AcceptLayerA(name) && LightingAcceptsLayer(m_LightingMode, name);
}

bool DabbetHunterStory::AcceptLayerB(const char* name)
{
    return TileMapFileLevel::AcceptLayerB(name) && LightingAcceptsLayer(m_LightingMode, name);
}

// ---------------------------------------------------------------------------
// Camera
// ---------------------------------------------------------------------------

Vector2 DabbetHunterStory::GetCameraFocus()
{
    return ComputeCameraTarget(1.0f);
}

Vector2 DabbetHunterStory::ComputeCameraTarget(float zoom)
{
    HuntCameraFrame frame;
    float top = 0.0f;
    float bottom = 0.0f;
    GetTileLayerBounds(&top, &bottom, &frame.minX, &frame.maxX);
    frame.minY = bottom;
    frame.maxY = top;
    KestGraphics* graphics = GetEngineGraphics();
    const float width = graphics ? float(graphics->GetScreenWidth(5)) : 480.0f;
    const float height = graphics ? float(graphics->GetScreenHeight(5)) : 320.0f;
    frame.aspect = height > 0.0f ? width / height : 1.5f;
    GetHuntCameraMargins(width, height, &frame.kx, &frame.ky);
    frame.zoom = zoom;
    frame.scheme = m_ControlScheme;
    EngineCore* engine = GetEngine();
    frame.dt = engine ? float(TimebaseTicksToSeconds(engine->GetFrameDeltaTicks())) : 0.0f;

    cGameBase* game = GetGame();
    HUD* hud = GetHud();
    if (hud)
    {
        hud->GetCrosshairPosition(&frame.crosshair, 0);
        Vector2 onHud;
        hud->GetCrosshairPosition(&onHud, 1);
        frame.crosshairHudX = onHud.x;
    }
    if (game)
    {
        CameraBounds view;
        if (game->GetCamera(1) && game->GetCamera(1)->GetOrthographic(view))
        {
            frame.deadZoneLeft = view.left + 100.0f;
            frame.deadZoneRight = view.right - 100.0f;
            frame.deadZoneLeftWorldX = game->HudToWorld(Vector2(frame.deadZoneLeft, 0.0f)).x;
            frame.deadZoneRightWorldX = game->HudToWorld(Vector2(frame.deadZoneRight, 0.0f)).x;
        }
    }
    // The sights stop where their whole picture stays on the screen; the camera's rule counts
    // with that shorter reach.
    CameraBounds hudView;
    if (game && hud && game->GetCamera(1) && game->GetCamera(1)->GetOrthographic(hudView) &&
        GetDabbetHunterStoryHooks().GetSightsHalfSize(hud, &frame.sightsHalf))
        frame.hudSize = Vector2(hudView.right - hudView.left, hudView.top - hudView.bottom);
    // The creatures' near line, at the buttons' share of the level's height (as the creatures
    // count it).
    float share = 0.0f;
    if (hud && GetDabbetHunterStoryHooks().GetButtonsShare(hud, &share))
    {
        frame.hasNearLine = true;
        frame.nearLine = frame.minY + share * (frame.maxY - frame.minY);
    }
    m_CameraFocus.position = m_CameraPosition;
    return ComputeHuntCameraTarget(frame, &m_CameraFocus);
}

void DabbetHunterStory::FrameWorldCamera(const Vector2& corner, float zoom)
{
    cGameBase* game = GetGame();
    KestCamera* camera = game ? game->GetCamera(0) : nullptr;
    if (!camera || zoom <= 0.0f)
        return;
    float top = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    GetTileLayerBounds(&top, &bottom, &left, &right);
    KestGraphics* graphics = GetEngineGraphics();
    const float width = graphics ? float(graphics->GetScreenWidth(5)) : 480.0f;
    const float height = graphics ? float(graphics->GetScreenHeight(5)) : 320.0f;
    float kx = 0.0f;
    float ky = 0.0f;
    GetHuntCameraMargins(width, height, &kx, &ky);
    const float v = (top - bottom) / zoom;
    const float u = (height > 0.0f ? width / height : 1.5f) * v;
    camera->SetOrthographic(0.0f, u - 2.0f * kx, 0.0f, v - 2.0f * ky);
    camera->SetPosition(Vector3(corner.x + kx, corner.y + ky, 0.0f));
}

bool DabbetHunterStory::StepsHuntCamera(World* world)
{
    HUD* hud = GetHud();
    cGameBase* game = GetGame();
    // The runner and timed-mode HUDs are the hunt HUD under other types: the sights steer and
    // the camera follows under them as under the hunt HUD.
    static const TypeName s_HuntHuds[] = {TypeName("DabbetHunterHUD"), TypeName("DabbetHunterRunnerHUD"),
                                          TypeName("DabbetHunterTimedModeHUD")};
    const bool huntHud = hud && std::any_of(std::begin(s_HuntHuds), std::end(s_HuntHuds),
                                            [hud](const TypeName& name) { return *hud->GetType() == name.id; });
    return world && game && !m_ActiveCells.empty() && m_ActiveCells[0]->handle && !game->FindCharacterTestState() &&
           huntHud;
}

void DabbetHunterStory::UpdateCamera(World* world)
{
    if (!StepsHuntCamera(world))
        return;
    HUD* hud = GetHud();
    cGameBase* game = GetGame();
    DabbetHunterStoryHooks& hooks = GetDabbetHunterStoryHooks();
    // Entered on the loader thread (the hunt loads while the loading screen shows), the camera
    // is placed without the player's input: the touches and the stick are the main thread's,
    // which steps them meanwhile.
    const bool input = KestLoadBatch::GetCurrent() == nullptr;
    if (input && hooks.IsZoomToggleRequested(hud))
    {
        m_Zoom = m_Zoom == 1.0f ? 2.0f : 1.0f;
        hooks.OnZoomChanged(hud, m_Zoom == 2.0f);
    }
    if (!hooks.IsZoomEnabled(hud))
    {
        // A weapon without a scope takes the zoom back: the HUD returns to its normal crosshair.
        if (m_Zoom != 1.0f)
            hooks.OnZoomChanged(hud, false);
        m_Zoom = 1.0f;
    }

    AnalogueStick* stick = hud->GetAnalogueStick();
    if (IsHuntStickScheme(m_ControlScheme))
    {
        if (stick)
            stick->Activate();
        if (input)
            hud->MoveCrosshairWithStick();
    }
    else
    {
        if (stick)
            stick->Deactivate();
        // A tutorial page that blocks aiming holds the sights where they are.
        if (input && !GetGameObjectServices()->IsAimingBlockedByTutorial())
            hud->DragCrosshairByTouch();
    }

    Vector2 crosshair;
    hud->GetCrosshairPosition(&crosshair, 0);
    m_CameraPosition = ComputeCameraTarget(m_Zoom);

    FrameWorldCamera(m_CameraPosition, m_Zoom);

    Vector2 onHud = game->WorldToScreen(crosshair);
    CameraBounds view;
    if (game->GetCamera(1) && game->GetCamera(1)->GetOrthographic(view))
    {
        // The sights stop where their whole picture is still on the screen, not half off it.
        Vector2 half;
        if (!hooks.GetSightsHalfSize(hud, &half))
            half = Vector2(0.0f, 0.0f);
        half.x = std::max(0.0f, std::min(half.x, 0.5f * (view.right - view.left)));
        half.y = std::max(0.0f, std::min(half.y, 0.5f * (view.top - view.bottom)));
        onHud.x = std::max(view.left + half.x, std::min(onHud.x, view.right - half.x));
        onHud.y = std::max(view.bottom + half.y, std::min(onHud.y, view.top - half.y));
        // Nor do they rest under a button: a finger put on them would press it.
        const float reach[4] = {view.left + half.x, view.bottom + half.y, view.right - half.x, view.top - half.y};
        hooks.KeepSightsClearOfButtons(hud, &onHud, reach);
    }
    hud->SetCrosshairPosition(onHud);
}
