#pragma once
// The game object system: a level's objects, grouped in layers.
//
// [SECTION] Depth bands: the z ranges of the game's draw bands
// [SECTION] GameObjectLayer: one layer's root node, objects, offset and switch
// [SECTION] GameObjectSystem: creation by type, names, layers, depth sort, queries
//
// The World owns one system. The level loader creates every map object through
// CreateGameObject (type id, definition path among the object's properties), which finds
// the type's creator and resource manager, binds the object to its shared definition and
// hangs it under the current layer's root node. Each frame the World calls DepthSort, which
// gives the y-sorted objects consecutive depths in band 4 by their y.
//
// The World's entry points: OnLevelCreate (profile sections joined), EnterLevel (objects
// of layers 0 and 2147483647 enter the level), DepthSort (every frame), HandleMessage
// ("CheckPointSpawn"), OnLevelExit (profile sections left, everything cleared).

#include "KestEngine/Base/Graphics/KestGraph.h"
#include "KestEngine/Base/Misc/KestList.h"
#include "KestEngine/Base/Misc/KestLoadTimer.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestGame/Objects/GameObject/GameObject.h"

#include <climits>
#include <cstdint>
#include <map>
#include <vector>

class Level;
class World;

// ---------------------------------------------------------------------------
// [SECTION] Depth bands
// ---------------------------------------------------------------------------

enum
{
    kDepthBandCount = 7,
    /// The band the game object system sorts objects into by their y.
    kDepthBandYSorted = 4,
};

/// The z range of a draw band: 0 79000-79999, 1 78000-78999, 2 77000-77999, 3 76000-76999,
/// 4 35000-69999, 5 25000-29999, 6 20000-24999. False, with (0, 0), for any other band.
bool GetLayerDepthRange(int band, int32_t* minZ, int32_t* maxZ);

// ---------------------------------------------------------------------------
// [SECTION] GameObjectLayer
// ---------------------------------------------------------------------------

/// One layer of objects: made by the system on first use, deleted by Clear.
struct GameObjectLayer
{
    GameObjectLayer() : enabled(1) { offset[0] = offset[1] = 0.0f; }

    uint8_t enabled;
    /// The node every object of the layer hangs under.
    KestSceneNode root;
    /// The layer's objects, held strongly; walk and change under objects.GetLock().
    RefList<GameObject> objects;
    float offset[2];
};

// ---------------------------------------------------------------------------
// [SECTION] GameObjectSystem
// ---------------------------------------------------------------------------

/// What the system asks of the level an object is created in. The level classes plug their
/// answers in; without a function the level has no say (its type is '????' and it accepts
/// every object).
struct GameObjectLevelQueries
{
    /// The level's type name id ("RunnerGame", "RunnerGameTutorial", ...).
    TypeId (*getLevelType)(Level* level);
    /// Whether the level wants the object of the type with these properties created.
    bool (*acceptsObject)(Level* level, const TypeId& type, PropertyVisitor* properties);
};

class GameObjectSystem : public KestNode
{
public:
    typedef std::map<int, GameObjectLayer*> LayerMap;
    typedef std::map<TypeId, KestWeakRef<GameObject>> NameMap;

    /// The layer every object is entered in when the level starts, besides layer 0.
    static const int kTopLayer = INT_MAX;

    GameObjectSystem();
    /// Clears everything.
    ~GameObjectSystem() override;

    /// The type name of "GameObjectSystem".
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }
    /// Clear.
    void OnLastStrongRelease() override;
    /// "CheckPointSpawn" goes on to every object of every enabled layer, with the system's
    /// type as sender. Always 0.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    // -- Creation -------------------------------------------------------------------
    /// A new object of the type, made by the game-object registry and bound to the named
    /// definition by the type's manager; empty when the type has no manager or creator or
    /// the binding failed (the new object is deleted again).
    KestStrongRef<GameObject> CreateObjectFromDefinition(const char* tag, const char* definitionPath,
                                                         const TypeId& type);
    /// A level object: made from the "DefinitionPath" of the properties, given them, placed at
    /// (x, y) (plus the current layer's offset unless absolute), sized, refreshed ('refr'),
    /// hung under the current layer's root and listed there; entered under its name when asked
    /// and it has one. Null when the level refuses it (a check point in a runner level among
    /// others) or it could not be made.
    GameObject* CreateGameObject(const TypeId& type, Level* level, float x, float y, int32_t width, int32_t height,
                                 PropertyVisitor* properties, bool registerName, bool absolute);
    /// Takes the object out of the layer's list and out of the scene; its name entry goes only
    /// when it names this very object.
    void RemoveGameObject(GameObject* object, int layerId);
    /// The object entered under the name, or null.
    GameObject* FindNamedObject(const TypeName& name);
    GameObject* FindNamedObject(const TypeId& name);

    // -- Layers ---------------------------------------------------------------------
    /// Makes the layer current (created when missing) and answers it.
    GameObjectLayer* SetCurrentLayer(int layerId);
    int GetCurrentLayer() const { return m_CurrentLayer; }
    /// The layer, or null.
    GameObjectLayer* FindLayer(int layerId);
    /// The layer, created when missing.
    GameObjectLayer* GetOrCreateLayer(int layerId);
    /// Moves every live object of an existing layer by the change of offset; changes whose
    /// squared length is below 0.001 are ignored.
    void SetLayerOffset(int layerId, float x, float y);
    /// Switches the layer off and pauses its objects; queries and "CheckPointSpawn" skip it.
    void DisableLayer(int layerId);
    const LayerMap& GetLayers() const { return m_Layers; }

    // -- Level ----------------------------------------------------------------------
    /// The World's level creation: the two profile sections join its profile list.
    void OnLevelCreate(std::vector<ProfileSection*>* profileList);
    /// GameObject::OnLevelEnter (world, level) for the objects of layers 0 and kTopLayer.
    void EnterLevel(World* world, Level* level);
    /// The World's level exit: the profile sections leave its list and everything is cleared.
    void OnLevelExit(std::vector<ProfileSection*>* profileList);
    /// Before a level's objects are made: the character definitions its spawn points of the
    /// type and its treasure chests name are loaded.
    void LoadCharacterDefinitions(const TypeId& spawnPointType);
    /// Every layer and name entry removed; the current layer id stays.
    void Clear();
    /// Plugs in the level's answers (null functions: the level has no say).
    void SetLevelQueries(const GameObjectLevelQueries& queries) { m_LevelQueries = queries; }

    // -- Depth ----------------------------------------------------------------------
    /// Gives every playing object that takes part a depth in band 4, in ascending order of
    /// its y-sort y: consecutive from the band's minimum, wrapping to it past the maximum.
    void DepthSort();
    /// The depth after z in the range: z + 1 below the maximum, else the minimum.
    static int32_t NextDepth(int32_t z, int32_t minZ, int32_t maxZ) { return z < maxZ ? z + 1 : minZ; }

    // -- Queries (enabled layers; playing objects with an active body and health) ---
    /// The object nearest the point whose squared distance is below the limit, or null.
    GameObject* FindNearestObject(const Vector2& point, float squaredLimit);
    /// Of the objects right of the point (side not 1) or left of it (side 1) and not excluded,
    /// the one whose offset from the point is closest in angle to +Y. The direction takes no part.
    GameObject* FindObjectAbove(const Vector2& point, const Vector2& direction, int side,
                                const std::vector<GameObject*>* exclusions);
    /// Of the objects not behind the direction from the origin (dx 0 with ignoreX), right of
    /// the side reference's x (side not 1) or left of it (side 1) and not excluded, the nearest.
    GameObject* FindObjectAhead(const Vector2& sideReference, int side, const Vector2& origin,
                                const Vector2& direction, bool ignoreX, const std::vector<GameObject*>* exclusions);

    KestLoadTimerGroup& GetLoadTimers() { return m_LoadTimers; }
    ProfileSection& GetSortSection() { return m_SortedSection; }
    ProfileSection& GetDepthSection() { return m_DepthSortSection; }

private:
    GameObjectSystem(const GameObjectSystem&) = delete;
    GameObjectSystem& operator=(const GameObjectSystem&) = delete;

    struct SortEntry
    {
        float y;
        GameObject* object;
        bool operator<(const SortEntry& other) const { return y < other.y; }
    };
    typedef KestMultiset<SortEntry> SortSet;

    /// Whether the object may be an answer of the nearest queries.
    static bool IsQueryCandidate(GameObject* object);
    static bool IsExcluded(GameObject* object, const std::vector<GameObject*>* exclusions);
    bool LevelAccepts(Level* level, const TypeId& type, PropertyVisitor* properties);
    /// The World's playing characters for the depth sort.
    void CollectWorldCharacters(SortSet& set);
    /// Whether a character takes part in the depth sort this frame (its character conditions).
    bool CharacterTakesPartInDepthSort(GameObject* character);
    /// The character names of the spawn points of the type and of the treasure chests, each
    /// name once, and the loading of exactly those definitions.
    void CollectSpawnPointCharacterNames(const TypeId& spawnPointType, std::vector<TypeId>& names);
    void CollectTreasureChestCharacterNames(std::vector<TypeId>& names);
    static void AddCharacterName(const TypeId& name, std::vector<TypeId>& names);
    void LoadCharacterDefinitionSet(const std::vector<TypeId>& names);

    ProfileSection m_SortedSection;
    ProfileSection m_DepthSortSection;
    LayerMap m_Layers;
    NameMap m_Names;
    int m_CurrentLayer;
    KestLoadTimerGroup m_LoadTimers;
    GameObjectLevelQueries m_LevelQueries;
    SortSet m_SortSet;
    bool m_bDepthBandRead;
    int32_t m_DepthMin;
    int32_t m_DepthMax;
};
