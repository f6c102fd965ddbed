/*
 * Holds a level's objects in numbered layers, from their creation through the per-frame depth sort
 * to the final clearing. A created object passes the level's veto, is bound to its definition by
 * its type's resource manager, and then joins the current layer twice: in the scene under the root
 * node and in the list that keeps it alive. Names are a separate map of weak references, so an
 * entry there keeps no object alive. Messages, offsets, sorting and queries walk the layer lists
 * under each list's lock. The current layer has to be chosen before objects are created, because
 * creation reads it for both the offset and the parent.
 */
#include "KestGame/Manager/GameObjectSystem/GameObjectSystem.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/LevelObjects/LevelObjects.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "KestGame/Objects/SpawnPoint/SpawnPoint.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

// ---------------------------------------------------------------------------
// Depth bands
// ---------------------------------------------------------------------------

namespace
{
// Each row is an inclusive minimum and maximum, indexed by band number. Row 4 holds 69999 - 35000
// + 1 = 35000 depths, so that many objects can be sorted before a depth repeats.
const int32_t kDepthBands[kDepthBandCount][2] = {
    {79000, 79999}, {78000, 78999}, {77000, 77999}, {76000, 76999}, {35000, 69999}, {25000, 29999}, {20000, 24999},
};

const TypeId kKiio('k', 'i', 'i', 'o');
const TypeId kRefresh('r', 'e', 'f', 'r');
const TypeId kCheckPointFourCC('c', 'p', 'o', 'i');
const uint32_t kCharacterCategory = 32;

// The name is a local static, built on the first call, so it does not depend on the order in which
// source files initialise their globals.
const TypeName& CheckPointName()
{
    static const TypeName s_Name("CheckPoint");
    return s_Name;
}

const TypeName& CheckPointSpawnName()
{
    static const TypeName s_Name("CheckPointSpawn");
    return s_Name;
}

bool IsRunnerLevelType(const TypeId& type)
{
    static const TypeName s_Runner("RunnerGame");
    static const TypeName s_RunnerTutorial("RunnerGameTutorial");
    return type == s_Runner.id || type == s_RunnerTutorial.id;
}

/// The "DefinitionPath" text of the properties (empty without them).
KestString ReadDefinitionPath(PropertyVisitor* properties)
{
    KestString path;
    if (!properties)
        return path;
    static const TypeId kDefinitionPathId(Fnv1aString("DefinitionPath"));
    properties->VisitString(&kDefinitionPathId, "DefinitionPath", "DefinitionPath", &path);
    return path;
}

// Answers the node itself when it has no parent. The node must not be null, since it is
// dereferenced at once.
KestSceneNode* TopmostAncestor(KestSceneNode* node)
{
    while (KestSceneNode* parent = node->GetParent())
        node = parent;
    return node;
}
} // namespace

// Either output pointer may be null, so a caller can ask for one end or merely test the band. Band
// 6 is the last known one; 7 and -1 give false and zeros.
bool GetLayerDepthRange(int band, int32_t* minZ, int32_t* maxZ)
{
    bool known = band >= 0 && band < kDepthBandCount;
    if (minZ)
        *minZ = known ? kDepthBands[band][0] : 0;
    if (maxZ)
        *maxZ = known ? kDepthBands[band][1] : 0;
    return known;
}

// ---------------------------------------------------------------------------
// GameObjectSystem
// ---------------------------------------------------------------------------

GameObjectSystem::GameObjectSystem()
    : m_SortedSection("GetSortedGameObjs"),
      m_DepthSortSection("DepthSortGameObjs"),
      m_CurrentLayer(0),
      m_LevelQueries{nullptr, nullptr},
      m_bDepthBandRead(false),
      m_DepthMin(0),
      m_DepthMax(0)
{
}

GameObjectSystem::~GameObjectSystem()
{
    // The layer map holds plain pointers, so destroying the map alone would not delete the layers.
    Clear();
}

const TypeId* GameObjectSystem::StaticType()
{
    static const TypeName s_Type("GameObjectSystem");
    return &s_Type.id;
}

void GameObjectSystem::OnLastStrongRelease()
{
    // Clear leaves both maps empty, so the destructor's later call finds nothing left to do.
    Clear();
}

int GameObjectSystem::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    // Ids are compared, not texts; any other message ends here without reaching the objects.
    if (!message || *message != CheckPointSpawnName().id)
        return 0;
    for (LayerMap::iterator it = m_Layers.begin(); it != m_Layers.end(); ++it)
    {
        GameObjectLayer* layer = it->second;
        if (!layer->enabled)
            continue;
        KestScopedLock lock(layer->objects.GetLock());
        for (RefList<GameObject>::Iterator object = layer->objects.Begin(); !object.AtEnd(); object.Next())
            object.Get()->HandleMessage(StaticType(), message);
    }
    return 0;
}

KestStrongRef<GameObject> GameObjectSystem::CreateObjectFromDefinition(const char* tag, const char* definitionPath,
                                                                       const TypeId& type)
{
    // The manager is looked up before anything is made, so an unknown type leaves nothing to undo.
    IGameObjectResourceManager* manager =
        ResourceManagerRegistry::Instance().Find(ResourceManagerRegistry::kCreatableTypes, type);
    if (!manager)
        return KestStrongRef<GameObject>();
    KestStrongRef<GameObject> object(NodeTypeRegistry<GameObject>::Instance().Create(
        tag, ResourceManagerRegistry::Instance().GetCreatorName(type), nullptr));
    if (!object)
        return object;
    // Only an answer of exactly 1 counts as bound. On any other, the caller receives an empty
    // reference rather than an object without a definition.
    if (manager->CreateObject(tag, definitionPath, object.Get()) != 1)
        object.Reset();  // the last hold: the new object is deleted
    return object;
}

bool GameObjectSystem::LevelAccepts(Level* level, const TypeId& type, PropertyVisitor* properties)
{
    // A check point can arrive under two ids, the one made from its name and the four-character
    // code, and both must be caught. This refusal comes first, so the level's own acceptsObject is
    // not asked about it.
    if (level && m_LevelQueries.getLevelType &&
        (type.code == CheckPointName().id.code || type == kCheckPointFourCC) &&
        IsRunnerLevelType(m_LevelQueries.getLevelType(level)))
        return false;
    if (level && m_LevelQueries.acceptsObject && !m_LevelQueries.acceptsObject(level, type, properties))
        return false;
    return true;
}

GameObject* GameObjectSystem::CreateGameObject(const TypeId& type, Level* level, float x, float y, int32_t width,
                                               int32_t height, PropertyVisitor* properties, bool registerName,
                                               bool absolute)
{
    // The veto comes before any allocation, timing or layer creation, so a refused object leaves
    // no trace.
    if (!LevelAccepts(level, type, properties))
        return nullptr;
    KestString definitionPath = ReadDefinitionPath(properties);
    KestStrongRef<GameObject> object = CreateObjectFromDefinition(KEST_ALLOC_TAG, definitionPath.CStr(), type);
    if (!object)
        return nullptr;

    const char* timerName = object->GetTypeName();
    // No return lies between Start and the matching Stop below. One added in between would leave
    // this timer running.
    m_LoadTimers.Start(timerName);

    GameObjectLayer* layer = GetOrCreateLayer(m_CurrentLayer);
    // Map positions are relative to the layer: x = 100 in a layer with offset 30 is placed at 130.
    // An absolute position skips this, yet a later SetLayerOffset still moves the object along
    // with the others.
    if (!absolute)
    {
        x += layer->offset[0];
        y += layer->offset[1];
    }
    // Properties go in before the placement, so the position, centre and size from the arguments
    // are set last.
    if (properties)
        object->VisitProperties(properties);
    const float position[2] = {x, y};
    object->SetPosition2D(position);
    object->SetCentre(x, y);
    object->SetDimensions(width, height);
    // The refresh follows the properties, position and size, so the object handles it with those
    // values already in place.
    object->HandleMessage(&kKiio, &kRefresh);
    object->m_bManaged = true;
    object->m_bHeapOwned = true;

    // The object may already hang under another node by now, such as a physics object's follower.
    // Moving the topmost ancestor keeps that chain whole, and the comparison stops the layer's
    // root from being made its own parent.
    KestSceneNode* top = TopmostAncestor(object.Get());
    if (top != &layer->root)
        top->SetParent(&layer->root);
    layer->objects.PushBack(object.Get());

    if (registerName)
    {
        // An empty name id is not entered, or all nameless objects would share one entry. A second
        // object with the same name takes over the entry of the first.
        const TypeId& nameId = object->GetNameId().id;
        if (nameId != TypeId())
            m_Names[nameId] = object.Get();
    }
    m_LoadTimers.Stop(timerName);
    return object.Get();  // the layer's list holds it now
}

void GameObjectSystem::RemoveGameObject(GameObject* object, int layerId)
{
    if (!object)
        return;
    // This hold keeps the object alive to the end of the method, as the steps below give up other
    // references to it, the layer list's included.
    KestStrongRef<GameObject> keep(object);
    // A physics object and the follower node that carries it keep each other alive.
    if (PhysicsGameObject* physics = object->AsPhysicsObject())
        physics->LeaveFollower();
    // The entry may belong to a later object of the same name: if A and then B were entered under
    // one name, removing A must leave B findable.
    NameMap::iterator named = m_Names.find(object->GetNameId().id);
    if (named != m_Names.end() && named->second.Get() == object)
        m_Names.erase(named);
    KestSceneNode* top = TopmostAncestor(object);
    if (top != object)
    {
        // Finds the ancestor directly below the top and cuts there, so a carrying node leaves the
        // scene together with the object. For root, follower, object it stops at the follower; for
        // an object directly under the root it stops at the object. The loop ends because top is
        // known to be an ancestor.
        KestSceneNode* belowTop = object;
        while (belowTop->GetParent() != top)
            belowTop = belowTop->GetParent();
        belowTop->SetParent(nullptr);
    }
    // Still true when the object hung under an intermediate node: the cut above freed that node,
    // not the object from it.
    if (object->GetParent())
        object->SetParent(nullptr);
    // With an unknown layer id the object has still left the scene and the names, but stays in
    // whichever list holds it.
    if (GameObjectLayer* layer = FindLayer(layerId))
        layer->objects.Remove(object);
}

GameObject* GameObjectSystem::FindNamedObject(const TypeName& name)
{
    return FindNamedObject(name.id);
}

GameObject* GameObjectSystem::FindNamedObject(const TypeId& name)
{
    // Uses find rather than the index operator, which would add an empty entry for each unknown
    // name asked about.
    NameMap::iterator found = m_Names.find(name);
    return found == m_Names.end() ? nullptr : found->second.Get();
}

GameObjectLayer* GameObjectSystem::FindLayer(int layerId)
{
    LayerMap::iterator found = m_Layers.find(layerId);
    return found == m_Layers.end() ? nullptr : found->second;
}

GameObjectLayer* GameObjectSystem::GetOrCreateLayer(int layerId)
{
    // The index operator adds a null slot for a new id. Since layer is a reference to that slot,
    // the assignment below stores the new layer in the map itself.
    GameObjectLayer*& layer = m_Layers[layerId];
    if (!layer)
        layer = new GameObjectLayer();
    return layer;
}

GameObjectLayer* GameObjectSystem::SetCurrentLayer(int layerId)
{
    m_CurrentLayer = layerId;
    return GetOrCreateLayer(layerId);
}

void GameObjectSystem::SetLayerOffset(int layerId, float x, float y)
{
    GameObjectLayer* layer = FindLayer(layerId);
    if (!layer)
        return;
    // Objects are moved by the difference, which keeps their places relative to each other: an
    // offset going from 10 to 25 adds 15 to each x.
    float dx = x - layer->offset[0];
    float dy = y - layer->offset[1];
    // An ignored change is not stored either, so small steps add up. A first step of 0.02 gives
    // 0.0004 and is dropped; a second makes the difference 0.04, gives 0.0016 and is applied in
    // full.
    if (dx * dx + dy * dy < 0.001f)
        return;
    layer->offset[0] = x;
    layer->offset[1] = y;
    KestScopedLock lock(layer->objects.GetLock());
    for (RefList<GameObject>::Iterator it = layer->objects.Begin(); !it.AtEnd(); it.Next())
    {
        GameObject* object = it.Get();
        const float* p = object->GetPosition();
        const float moved[2] = {p[0] + dx, p[1] + dy};
        object->SetPosition2D(moved);
        object->SetCentre(object->GetCentreX() + dx, object->GetCentreY() + dy);
    }
}

void GameObjectSystem::DisableLayer(int layerId)
{
    GameObjectLayer* layer = FindLayer(layerId);
    if (!layer)
        return;
    // DepthSort does not look at this flag; it goes by each object's own state.
    layer->enabled = 0;
    layer->objects.ForEach(&GameObject::Pause);
}

void GameObjectSystem::OnLevelCreate(std::vector<ProfileSection*>* profileList)
{
    if (!profileList)
        return;
    ProfileSection* sections[] = {&m_SortedSection, &m_DepthSortSection};
    for (ProfileSection* section : sections)
    {
        // The search keeps a repeated call from listing a section twice. The list receives
        // pointers to members of this system, so OnLevelExit has to take them out before the
        // system is destroyed.
        if (std::find(profileList->begin(), profileList->end(), section) == profileList->end())
            profileList->push_back(section);
    }
}

void GameObjectSystem::EnterLevel(World* world, Level* level)
{
    const int layerIds[] = {0, kTopLayer};
    for (int layerId : layerIds)
    {
        GameObjectLayer* layer = FindLayer(layerId);
        // A layer that has not been made yet is skipped, not created.
        if (!layer)
            continue;
        KestScopedLock lock(layer->objects.GetLock());
        for (RefList<GameObject>::Iterator it = layer->objects.Begin(); !it.AtEnd(); it.Next())
            it.Get()->OnLevelEnter(world, level);
    }
}

void GameObjectSystem::OnLevelExit(std::vector<ProfileSection*>* profileList)
{
    if (profileList)
    {
        ProfileSection* sections[] = {&m_SortedSection, &m_DepthSortSection};
        // Removes each occurrence of the section and does nothing when it is absent. The clearing
        // below happens even without a list.
        for (ProfileSection* section : sections)
            profileList->erase(std::remove(profileList->begin(), profileList->end(), section), profileList->end());
    }
    Clear();
}

void GameObjectSystem::Clear()
{
    for (LayerMap::iterator it = m_Layers.begin(); it != m_Layers.end(); ++it)
    {
        GameObjectLayer* layer = it->second;
        {
            // The inner block releases the lock before the layer, which owns the lock, is deleted.
            KestScopedLock lock(layer->objects.GetLock());
            for (RefList<GameObject>::Iterator object = layer->objects.Begin(); !object.AtEnd(); object.Next())
            {
                // The follower has to be left first: it and the physics object hold each other, so
                // emptying the list alone would not free them.
                if (PhysicsGameObject* physics = object.Get()->AsPhysicsObject())
                    physics->LeaveFollower();
                if (object.Get()->GetParent())
                    object.Get()->SetParent(nullptr);
            }
        }
        // The root lets go of its remaining children, such as emptied followers, before the list
        // drops its holds and the layer is deleted.
        layer->root.RemoveAllChildren();
        layer->objects.Clear();
        delete layer;
    }
    // Until this line the map still holds pointers to deleted layers, so nothing may look up a
    // layer between the loop and here.
    m_Layers.clear();
    m_Names.clear();
}

void GameObjectSystem::LoadCharacterDefinitions(const TypeId& spawnPointType)
{
    std::vector<TypeId> names;
    // Both collectors append to the same list, so a character named by a spawn point and by a
    // chest is loaded once.
    CollectSpawnPointCharacterNames(spawnPointType, names);
    CollectTreasureChestCharacterNames(names);
    LoadCharacterDefinitionSet(names);
}

void GameObjectSystem::AddCharacterName(const TypeId& name, std::vector<TypeId>& names)
{
    // The empty id means no character and is left out. The search is linear, and names keep the
    // order in which they were first met.
    if (name != TypeId() && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
}

void GameObjectSystem::CollectSpawnPointCharacterNames(const TypeId& spawnPointType, std::vector<TypeId>& names)
{
    // The live objects of the spawn-point type's manager are spawn points (of that class or
    // one derived from it).
    IGameObjectResourceManager* manager =
        ResourceManagerRegistry::Instance().Find(ResourceManagerRegistry::kObjectTypes, spawnPointType);
    // Without a manager for the type there are no live spawn points to ask, and the chests are
    // still collected afterwards.
    if (!manager)
        return;
    ResourceAndHandleAccess walk(manager);
    for (ResourceAndHandleAccess::Iterator it = walk.Begin(); it.Get(); it = walk.Next(it))
    {
        AddCharacterName(it.GetAs<SpawnPoint>()->GetCharacterToCreateNameId().id, names);
    }
}

void GameObjectSystem::CollectTreasureChestCharacterNames(std::vector<TypeId>& names)
{
    IGameObjectResourceManager* manager =
        ResourceManagerRegistry::Instance().Find(ResourceManagerRegistry::kObjectTypes, *TreasureChest::StaticType());
    if (!manager)
        return;
    ResourceAndHandleAccess walk(manager);
    for (ResourceAndHandleAccess::Iterator it = walk.Begin(); it.Get(); it = walk.Next(it))
        AddCharacterName(it.GetAs<TreasureChest>()->GetCharacterType().id, names);
}

void GameObjectSystem::LoadCharacterDefinitionSet(const std::vector<TypeId>& names)
{
    cGameBase* game = GetGame();
    if (!game)
        return;
    std::vector<std::string> texts;
    texts.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i)
    {
        // The loader takes texts while the objects supply ids, so each id is turned back into its
        // string. An id with no known string is left out.
        if (const char* text = KestStringRef::FindString(names[i].code))
            texts.push_back(text);
    }
    game->GetCharacterResourceManager().LoadDefinitions(texts, true);
}

void GameObjectSystem::CollectWorldCharacters(SortSet& set)
{
    cGameBase* game = GetGame();
    World* world = game ? game->FindWorldState() : nullptr;
    if (!world)
        return;
    // These characters come from the world's own character manager rather than from the layers, so
    // the layer walk in DepthSort does not stand in for this one.
    const GameCharacterMgr::CharacterList& characters = world->GetCharacterMgr().GetCharacters();
    for (size_t i = 0; i < characters.size(); ++i)
    {
        GameCharacter* character = characters[i];
        if (character->GetState() != kSceneNodePlaying)
            continue;
        SortEntry entry = {character->GetYSortPosition().y, character};
        set.Insert(entry);
    }
}

bool GameObjectSystem::CharacterTakesPartInDepthSort(GameObject* object)
{
    // A dying character, or one whose behaviour blocks firing, keeps its place in the draw
    // order though it may no longer be active.
    GameCharacter* character = object->AsCharacter();
    return character && (character->IsActive() || character->IsFiringBlocked());
}

void GameObjectSystem::DepthSort()
{
    // The band's limits are constant, so they are fetched on the first sort and kept.
    if (!m_bDepthBandRead)
    {
        GetLayerDepthRange(kDepthBandYSorted, &m_DepthMin, &m_DepthMax);
        m_bDepthBandRead = true;
    }
    {
        // The block ends this section before the next begins: gathering and ordering are timed
        // here, handing out depths separately below.
        ScopedProfileSection timed(m_SortedSection);
        m_SortSet.Clear();
        for (LayerMap::iterator it = m_Layers.begin(); it != m_Layers.end(); ++it)
        {
            GameObjectLayer* layer = it->second;
            KestScopedLock lock(layer->objects.GetLock());
            for (RefList<GameObject>::Iterator object = layer->objects.Begin(); !object.AtEnd(); object.Next())
            {
                GameObject* o = object.Get();
                if (o->GetState() != kSceneNodePlaying)
                    continue;
                SortEntry entry = {o->GetYSortPosition().y, o};
                m_SortSet.Insert(entry);
            }
        }
        CollectWorldCharacters(m_SortSet);
    }
    ScopedProfileSection timed(m_DepthSortSection);
    // Objects with y 10, 40 and 25 get depths 35000, 35002 and 35001. Depths in this band are
    // whole numbers far below 2^24, so a float holds them exactly and the comparison with the
    // current depth is reliable.
    int32_t z = m_DepthMin;
    for (SortSet::iterator it = m_SortSet.begin(); it != m_SortSet.end(); ++it)
    {
        GameObject* object = it->object;
        // The category is compared as a whole value, not tested as a bit: an object with 32 and a
        // further bit set takes the second branch and needs its y-sort switched on.
        bool takesPart = object->GetCategoryBits() == kCharacterCategory
                             ? CharacterTakesPartInDepthSort(object)
                             : (object->IsYSortEnabled() && object->GetState() == kSceneNodePlaying);
        // A skipped object uses up no depth, so the ones that take part stay consecutive.
        if (!takesPart)
            continue;
        // An object already at its depth keeps its draw order: re-sorting its subtree every
        // frame would cost a walk of every scene graph for nothing.
        if (object->GetPosition()[2] != float(z))
            object->SetDepth(z);
        // After 69999 the next depth is 35000 again, which keeps objects inside the band at the
        // price of repeated depths.
        z = NextDepth(z, m_DepthMin, m_DepthMax);
    }
    // The entries are plain pointers without a hold, so none may be left over for the next frame.
    m_SortSet.Clear();
}

bool GameObjectSystem::IsQueryCandidate(GameObject* object)
{
    // The null test has to stay first, as the others dereference the object. Health of exactly 0
    // already rules an object out.
    return object && object->GetState() == kSceneNodePlaying && object->IsBodyActive() && object->GetHealth() > 0;
}

bool GameObjectSystem::IsExcluded(GameObject* object, const std::vector<GameObject*>* exclusions)
{
    // A null list excludes nothing.
    return exclusions && std::find(exclusions->begin(), exclusions->end(), object) != exclusions->end();
}

GameObject* GameObjectSystem::FindNearestObject(const Vector2& point, float squaredLimit)
{
    GameObject* nearest = nullptr;
    float best = FLT_MAX;
    for (LayerMap::iterator it = m_Layers.begin(); it != m_Layers.end(); ++it)
    {
        GameObjectLayer* layer = it->second;
        if (!layer->enabled)
            continue;
        KestScopedLock lock(layer->objects.GetLock());
        for (RefList<GameObject>::Iterator object = layer->objects.Begin(); !object.AtEnd(); object.Next())
        {
            GameObject* o = object.Get();
            if (!IsQueryCandidate(o))
                continue;
            const float* p = o->GetWorldPosition();
            float dx = p[0] - point.x;
            float dy = p[1] - point.y;
            float squared = dx * dx + dy * dy;
            // Both tests are strict: an object exactly at the limit is not found, and of two
            // equally near the first one met stays. The limit is squared, so a reach of 50 is
            // passed as 2500.
            if (squared < best && squared < squaredLimit)
            {
                best = squared;
                nearest = o;
            }
        }
    }
    return nearest;
}

GameObject* GameObjectSystem::FindObjectAbove(const Vector2& point, const Vector2& direction, int side,
                                              const std::vector<GameObject*>* exclusions)
{
    (void)direction;
    GameObject* chosen = nullptr;
    float best = FLT_MAX;
    for (LayerMap::iterator it = m_Layers.begin(); it != m_Layers.end(); ++it)
    {
        GameObjectLayer* layer = it->second;
        if (!layer->enabled)
            continue;
        KestScopedLock lock(layer->objects.GetLock());
        for (RefList<GameObject>::Iterator object = layer->objects.Begin(); !object.AtEnd(); object.Next())
        {
            GameObject* o = object.Get();
            if (!IsQueryCandidate(o) || IsExcluded(o, exclusions))
                continue;
            const float* p = o->GetWorldPosition();
            // An object with exactly the point's x passes for either side.
            if (side == 1 ? p[0] > point.x : p[0] < point.x)
                continue;
            float dx = p[0] - point.x;
            float dy = p[1] - point.y;
            // Scores the offset by its angle away from 90 degrees, which is +Y: (0, 5) scores 0
            // and beats (3, 3), which scores 45. Distance plays no part.
            float angle = std::fabs(std::atan2(dy, dx) * (180.0f / float(M_PI)) - 90.0f);
            if (angle < best)
            {
                best = angle;
                chosen = o;
            }
        }
    }
    return chosen;
}

GameObject* GameObjectSystem::FindObjectAhead(const Vector2& sideReference, int side, const Vector2& origin,
                                              const Vector2& direction, bool ignoreX,
                                              const std::vector<GameObject*>* exclusions)
{
    GameObject* chosen = nullptr;
    float best = FLT_MAX;
    for (LayerMap::iterator it = m_Layers.begin(); it != m_Layers.end(); ++it)
    {
        GameObjectLayer* layer = it->second;
        if (!layer->enabled)
            continue;
        KestScopedLock lock(layer->objects.GetLock());
        for (RefList<GameObject>::Iterator object = layer->objects.Begin(); !object.AtEnd(); object.Next())
        {
            GameObject* o = object.Get();
            if (!IsQueryCandidate(o) || IsExcluded(o, exclusions))
                continue;
            const float* p = o->GetWorldPosition();
            // With ignoreX both the direction test and the distance go by y alone, while the side
            // test below still uses the real x.
            float dx = ignoreX ? 0.0f : p[0] - origin.x;
            float dy = p[1] - origin.y;
            // Only the sign of the dot product counts, so the direction need not have unit length.
            // With direction (0, 1) and origin y 100, an object at y 90 gives -10 and is dropped;
            // one exactly level gives 0 and stays.
            if (dx * direction.x + dy * direction.y < 0.0f)
                continue;
            // The side is measured from its own reference point, which may differ from the origin
            // used for direction and distance.
            if (side == 1 ? p[0] > sideReference.x : p[0] < sideReference.x)
                continue;
            float squared = dx * dx + dy * dy;
            if (squared < best)
            {
                best = squared;
                chosen = o;
            }
        }
    }
    return chosen;
}
