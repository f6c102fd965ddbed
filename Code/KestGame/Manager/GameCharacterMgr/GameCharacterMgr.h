#pragma once
// The live characters of the level being played.
//
// [SECTION] CharacterInfoResource: the resource class of the manager's template instance
// [SECTION] GameCharacterMgr: creation, removal, counting, queries and the touch dispatch
//
// One manager is a member of the World state and lives as long as it. It creates
// characters from the definitions the game's character catalogue holds and has loaded,
// owns them until they are removed, counts the active ones, answers the nearest-target
// queries of behaviours, weapons and enemies, and once per frame decides which
// player-controlled character receives the touch. Each character's gesture handler is kept
// here beside the character. A character that leaves hands its copies of its behaviours'
// scene graphs to the manager, which keeps a few of each for the next character showing them,
// and its memory, gesture handler, emptied lists and behaviours' block stay with the manager
// for the next character of its class: the arrival is constructed anew in them, so nothing of
// the one that left remains but room.

#include "KestGame/Objects/GameObject/GameObjectInfo.h"
#include "KestGame/Objects/Input/GestureHandler.h"
#include "KestGame/Objects/ResourceManagers/GameObjectResourceBase.h"

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/SceneGraph/KestSceneCopy.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CharacterResourceManager;
class GameCharacter;
class KestNode;
class Level;
class SpawnPoint;
class World;

// ---------------------------------------------------------------------------
// [SECTION] CharacterInfoResource
// ---------------------------------------------------------------------------

/// The resource of one character definition in the character manager: every load counts a
/// fixed 1372 bytes against the manager (type name "CharacterInfo").
class CharacterInfoResource : public GameObjectResourceBase<GameObjectInfo>
{
public:
    enum
    {
        kLoadCost = 1372,
    };

    CharacterInfoResource() : m_CharacterMemory(0) {}
    static const TypeName& GetStaticTypeName();
    const TypeId* GetType() const override { return &GetStaticTypeName().id; }
    uint64_t* GetMemoryUsage() override { return &m_CharacterMemory; }
    /// Counts the load cost for a non-empty name; always 1.
    int Load(const char* tag, const char* name, int mode) override;

private:
    uint64_t m_CharacterMemory;
};

// ---------------------------------------------------------------------------
// [SECTION] GameCharacterMgr
// ---------------------------------------------------------------------------

/// The live-character manager ("GameCharacterMgr"); not in the resource-manager registry.
class GameCharacterMgr : public GameObjectResourceManager<CharacterInfoResource>
{
public:
    typedef std::vector<GameCharacter*> CharacterList;
    typedef std::map<KestStringRef, int32_t> DefinitionCounts;

    GameCharacterMgr();
    ~GameCharacterMgr() override;

    /// RemoveAllCharacters.
    void OnLastStrongRelease() override;
    /// 'dbgi', 'dbgr' and 'dbrb' only.
    void VisitProperties(PropertyVisitor* visitor) override;
    /// Destroys every character and resets the counts (the manager's last operation).
    virtual void RemoveAllCharacters();

    // -- Creation and removal ------------------------------------------------------------
    /// A new character of the definition, or null on refusal (spawn point while the character
    /// test screen is up, definition missing or not loaded, creation failed).
    GameCharacter* CreateCharacter(const TypeName& definitionName, const TypeName& instanceName, float x, float y,
                                   float angleDegrees, bool playerControlled, int32_t facing, int32_t unused1,
                                   int32_t unused2, SpawnPoint* spawnPoint);
    /// Destroyed at the start of the next update.
    void QueueRemoval(GameCharacter* character);

    // -- Behaviour scene graphs of characters that left --------------------------------------
    /// Copies of one behaviour prototype kept at most.
    static const size_t kKeptSceneCopiesPerPrototype = 8;
    /// Takes over a leaving character's copy of the behaviour prototype for the next character
    /// that shows it: the nodes hung into the copy since it was made leave it, and it is
    /// restored from the prototype and parked, as a new copy stands. False (the copy stays
    /// with the character) when the prototype's copies are full or the copy no longer restores.
    bool KeepBehaviourSceneCopy(KestSceneNode* prototype, KestSceneCopy& copy);
    /// Moves a kept copy of the prototype, restored from it and parked, into out; false when
    /// none is kept (or the prototype has been loaded anew since: its copies go).
    bool TakeBehaviourSceneCopy(KestSceneNode* prototype, KestSceneCopy& out);
    /// Kept copies, all prototypes.
    size_t GetKeptSceneCopyCount() const;
    /// The scene graph of the node file at path (its nodes under a plain root), read on the
    /// first call and held until the characters are all removed, for characters to show copies
    /// of (kept and taken up as the behaviours' copies are); null when the file does not read.
    KestSceneNode* FindFileSceneGraph(const char* path);

    // -- Memory of characters that left ------------------------------------------------------
    /// Blocks of characters that left kept at most (gesture handlers likewise).
    static const size_t kSpareCharactersKept = 16;
    /// Blocks kept for the next character of their class.
    size_t GetSpareCharacterCount() const;
    size_t GetSpareGestureHandlerCount() const { return m_SpareGestureHandlers.size(); }
    /// Every kept copy goes (the level is cleared).
    void ClearKeptSceneCopies();

    // -- Per-frame step and level events -------------------------------------------------
    void Update(World* world, Level* currentLevel);
    /// The step with the frame's seconds given.
    void Update(World* world, Level* currentLevel, float frameSeconds);
    bool OnLevelCreate(World* world);
    void OnLevelEnter(World* world, Level* level);
    void OnLevelExit(World* world, Level* level);
    void OnLevelRestart(World* world, Level* level);

    // -- Lookups and counts ----------------------------------------------------------------
    GameCharacter* FindCharacter(const TypeName& name, bool activeOnly) const;
    GameCharacter* FindInactiveCharacter(const TypeName& name) const;
    GameCharacter* FindPlayerCharacter() const;
    /// The player's accuracy in this level (hits / (hits + misses), 0 without shots): the
    /// player character's, or, once it has been removed from play (a hunter killed in the
    /// hunt), the record it left. The record goes with the level's characters.
    float GetPlayerAccuracy() const;
    int32_t GetNumActiveCharacters(bool nonPlayersOnly) const;
    int32_t GetNumActiveOfDefinition(const TypeName& definitionName);
    void OnCharacterActiveChanged(GameCharacter* character);
    void OnCharacterPlayerFlagChanged(GameCharacter* character);
    void CollectActiveCharacters(std::vector<GameCharacter*>& out, bool nonPlayersOnly) const;
    void CollectCharactersInRange(std::vector<GameCharacter*>& out, const Vector2& point, float radiusSq,
                                  bool hittableOnly) const;

    // -- Nearest-target queries ----------------------------------------------------------------
    GameCharacter* FindNearestCharacter(const Vector2& point, float maxDistanceSq, GameCharacter* seeker,
                                        const std::vector<GameCharacter*>& exclusions) const;
    GameCharacter* FindCharacterNearestOverhead(GameCharacter* seeker, const Vector2& origin,
                                                const std::vector<GameCharacter*>& exclusions) const;
    GameCharacter* FindNearestCharacterAlong(GameCharacter* seeker, const Vector2& origin, const Vector2& direction,
                                             bool verticalOnly, const std::vector<GameCharacter*>& exclusions) const;

    // -- Touch and characters' state -------------------------------------------------------------
    void ForgetTouchedObject(KestNode* object);
    void RechargeEnergy();
    void ClearTouchStates();
    /// The character's touch state and its handler's gesture cancelled (the last code kept
    /// unless clearLast).
    void ClearTouchState(GameCharacter* character, bool clearLast);
    /// The gesture handler of a managed character; null for others.
    GestureHandler* GetGestureHandler(const GameCharacter* character) const;

    const CharacterList& GetCharacters() const { return m_Characters; }
    int32_t GetActivePlayers() const { return m_ActivePlayers; }
    int32_t GetActiveNonPlayers() const { return m_ActiveNonPlayers; }
    size_t GetPendingRemovalCount() const { return m_PendingRemoval.size(); }

    bool m_bDrawInfo;
    bool m_bDrawEnemyRoamAreas;
    bool m_bDrawEnemyCustomRangeBoxes;

protected:
    /// Takes an initialised character into the list with its own gesture handler (the last
    /// step of CreateCharacter; derived managers that build characters themselves use it).
    void AdoptCharacter(GameCharacter* character);
    /// The game's character catalogue (null without a game).
    virtual CharacterResourceManager* GetCharacterResourceManager() const;
    /// Whether the character accepts a hit now.
    virtual bool CanCharacterTakeHit(GameCharacter* character) const;
    /// The character's energy recharge.
    virtual void RechargeCharacterEnergy(GameCharacter* character);
    /// The instance name of the active player inventory's character.
    virtual bool GetPlayerCharacterName(TypeName* out) const;
    /// The game's energy switch.
    virtual bool IsEnergySwitchOn() const;
    /// Whether the game's control method lets the touch reach characters now.
    virtual bool IsTouchDispatchAllowed() const;
    /// The handler's gesture of this frame: touch 0 tracked through the camera, then Update.
    virtual int ReadGesture(GameCharacter* character, GestureHandler* handler, int camera);

private:
    GameCharacterMgr(const GameCharacterMgr&) = delete;
    GameCharacterMgr& operator=(const GameCharacterMgr&) = delete;

    /// Drops the manager's hold of the character; with keepSceneCopies a character going
    /// now hands its behaviours' scene graphs to the manager.
    void DestroyCharacter(GameCharacter* character, bool keepSceneCopies);
    void DispatchTouch();
    void ArbitrateTouch();
    void AgeSwipeJumpReference(float frameSeconds);
    /// The filter shared by the nearest-target queries.
    static bool IsTargetable(GameCharacter* character, const std::vector<GameCharacter*>& exclusions);
    static Vector2 GetCharacterPosition(GameCharacter* character);

    CharacterList m_Characters;
    int32_t m_ActivePlayers;
    int32_t m_ActiveNonPlayers;
    DefinitionCounts m_ActivePlayersByDefinition;
    DefinitionCounts m_ActiveNonPlayersByDefinition;
    CharacterList m_TouchCandidates;
    CharacterList m_PendingRemoval;
    // The hit and miss counts of the player character removed from play in this level.
    bool m_bPlayerRecordKept;
    int32_t m_KeptPlayerHits;
    int32_t m_KeptPlayerMisses;
    /// A character the manager holds and its gesture handler; for a character the manager
    /// made, the game-object registry's id of its class and the block it was constructed in
    /// (allocated as the class's own new would, so its deletion frees it).
    struct ManagedCharacter
    {
        const GameCharacter* character;
        std::unique_ptr<GestureHandler> handler;
        TypeId madeAs;
        void* memory;
    };
    /// The managed record of the character, or null.
    ManagedCharacter* FindManaged(const GameCharacter* character);
    const ManagedCharacter* FindManaged(const GameCharacter* character) const;
    /// The memory of a character that left, for the next character made from the same class,
    /// with the room of its lists and its behaviours' block.
    struct SpareCharacter;
    /// Moves a kept block of the class, with its room, out of the spares into out; false when
    /// none is kept.
    bool TakeSpareCharacter(const TypeId& madeAs, SpareCharacter* out);
    /// Frees every kept block and handler.
    void ClearSpareCharacters();
    std::vector<ManagedCharacter> m_Managed;  // at most one record a character, in arrival order
    std::vector<SpareCharacter> m_SpareCharacters;
    std::vector<std::unique_ptr<GestureHandler>> m_SpareGestureHandlers;
    /// The kept copies of one behaviour prototype.
    struct KeptSceneCopies
    {
        KestWeakRef<KestSceneNode> prototype;  // reads null once the prototype has gone
        std::vector<KestSceneCopy> copies;
    };
    std::map<const KestSceneNode*, KeptSceneCopies> m_KeptSceneCopies;
    /// Scene graphs read from node files, by path.
    struct FileSceneGraph
    {
        std::string path;
        KestStrongRef<KestSceneNode> graph;
    };
    std::vector<FileSceneGraph> m_FileSceneGraphs;
};
