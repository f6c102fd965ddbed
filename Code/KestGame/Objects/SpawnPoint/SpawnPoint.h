#pragma once
// The spawn point (type 'spoi', type name "SpawnPoint"): the level object that brings
// characters into a level at its position. On every frame step it decides whether to create
// one more character of its character definition, under its pool size, its count per level
// entry, the level-wide and per-type activity caps, its delays (drawn from their ranges),
// its off-screen rule and its trigger gate. It keeps the characters it created that are
// still alive; the World's character manager owns them.

#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/GameObject/GameObjectInfo.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

class GameCharacter;

/// The spawn point's definition record: the game object's, under its own type name.
class SpawnPointInfo : public GameObjectInfo
{
public:
    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
};

class SpawnPoint : public GameObject
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'p', 'o', 'i')
    typedef SpawnPointInfo InfoType;

    SpawnPoint();
    /// The characters' links are cleared first.
    ~SpawnPoint() override;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// Registers the type, its manager ("SpawnPointManager") and creators; start-up only.
    static bool RegisterType();

    /// "TriggerOn" and "TriggerOff" set the trigger gate ("TriggerOff" not with
    /// RemainTriggered); everything else as the game object.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void VisitProperties(PropertyVisitor* visitor) override;
    /// With DisableCharactersOnDisable every tracked character is deactivated with release.
    void Pause() override;
    int Refresh(World* world, Level* level) override;
    /// The level-entry reset, then (while playing) the first evaluation.
    void OnLevelEnter(World* world, Level* level) override;
    /// The game object's step, then the spawn evaluation; 1.
    int Update(World* world, Level* level) override;
    /// A spawn point is never an aim target.
    int CanBeTargeted() const override { return 0; }

    virtual bool GetRaycastOnSpawn() const { return m_bRaycastOnSpawn; }
    /// top, bottom, left, right.
    virtual void GetRange(float range[4]) const;
    virtual bool GetShouldIgnoreRoamArea() const { return m_bShouldIgnoreRoamArea; }
    virtual float GetRadius() const { return m_Radius; }
    virtual float GetSpawnDirection() const { return m_SpawnDirection; }

    /// One character now: null (nothing changed) without a World or when the character
    /// manager refuses it.
    GameCharacter* SpawnCharacter(int activate);
    /// True while SpawnCharacter has the manager create a character it respawns at once: the
    /// respawn makes the character's body, so its set-up makes none.
    bool IsCreatingForRespawn() const { return m_bCreatingForRespawn; }
    /// The frame step's decision and burst; atLevelEnter 1 for the entry evaluation.
    void TrySpawn(World* world, int atLevelEnter);
    /// The off-screen rule: true once the spawn position has been out of view long enough.
    bool CheckOffScreen(World* world);
    /// The position the next character is spawned at.
    Vector2 GetSpawnPosition();
    /// With IsPlayable: the character to create becomes the player's character (costume).
    void ApplyPlayableCharacter();
    /// The next offset, x drawn first.
    void RandomiseSpawnOffset();

    /// The character is gone from the level: queued for removal and no longer tracked.
    void ReleaseCharacter(GameCharacter* character);
    /// The character's final release: no longer tracked.
    void ForgetCharacter(GameCharacter* character);
    /// Every tracked character's link cleared and the set emptied.
    void ClearCharacters();

    const TypeName& GetCharacterToCreateNameId() const { return m_CharacterToCreate; }
    const TypeName& GetCharacterUniqueIdentifier() const { return m_CharacterUniqueIdentifier; }
    void SetCharacterUniqueIdentifierName(const char* text);
    void SetCharacterToCreateName(const char* text);
    /// Both names at once; nothing for null.
    void SetCharacterName(const char* text);

    int GetTrackedCount() const { return int(m_Characters.size()); }
    bool IsTracked(GameCharacter* character) const
    {
        return std::find(m_Characters.begin(), m_Characters.end(), character) != m_Characters.end();
    }
    int32_t GetSpawnCount() const { return m_SpawnCount; }
    float GetOffScreenTimer() const { return m_OffScreenTimer; }
    float GetSpawnTimer() const { return m_SpawnTimer; }
    float GetCurrentSpawnAngle() const { return m_CurrentSpawnAngle; }
    const Vector2& GetCurrentOffset() const { return m_CurrentOffset; }
    float GetSpawnDelay() const { return m_SpawnDelay; }
    float GetInitialSpawnDelay() const { return m_InitialSpawnDelay; }
    const TypeName& GetSpawnBehaviour() const { return m_SpawnBehaviour; }

    // Settings (the properties).
    TypeName m_NameIdOfPoint;
    TypeName m_CharacterUniqueIdentifier;
    KestString m_CharacterUniqueIdentifierName;
    TypeName m_CharacterToCreate;
    KestString m_CharacterToCreateName;
    TypeName m_SpawnBehaviour;
    float m_SpawnDirection;
    bool m_bIsPlayer;
    bool m_bIsPlayable;
    bool m_bUnderWaterCostume;
    bool m_bCreateAtSpawnPointBase;
    bool m_bRemainTriggered;
    int32_t m_SpawnCount;
    int32_t m_NumCharactersInPool;
    int32_t m_SpawnMax;
    int32_t m_MaxActiveInLevel;
    int32_t m_MaxOfTypeActiveInLevel;
    float m_SpawnDelay;
    float m_SpawnDelayMin;
    float m_SpawnDelayMax;
    float m_InitialSpawnDelay;
    float m_InitialSpawnDelayMin;
    float m_InitialSpawnDelayMax;
    float m_SpawnOffsetMinX;
    float m_SpawnOffsetMinY;
    float m_SpawnOffsetMaxX;
    float m_SpawnOffsetMaxY;
    Vector2 m_CurrentOffset;
    float m_SpawnTimer;
    bool m_bOffScreenCheckRequired;
    bool m_bIgnoreDelayOnFirstSpawn;
    bool m_bRaycastOnSpawn;
    float m_RangeTop;
    float m_RangeBottom;
    float m_RangeLeft;
    float m_RangeRight;
    float m_CurrentSpawnAngle;
    float m_InitialSpawnAngle;
    float m_SpawnRotationDelta;
    float m_Radius;
    float m_SpawnOrientationAngle;
    bool m_bShouldIgnoreRoamArea;
    bool m_bDisableCharactersOnDisable;
    bool m_bManualSpawnPoint;
    bool m_bCreatingForRespawn = false;
    float m_OffScreenTimer;
    float m_OffScreenTimeBeforeSpawn;
    /// Tracked characters the list has room for from level entry.
    static constexpr size_t kReservedCharacters = 16;
    /// The tracked characters, in the order they were created (walks over them go in that
    /// order, the same from run to run).
    std::vector<GameCharacter*> m_Characters;
    KestString m_Name;

private:
    /// The step of the spawn point's timer this frame; 0 without one.
    float TimerStep() const;
    /// The character is no longer tracked (nothing when it was not).
    void Untrack(GameCharacter* character);

    std::vector<GameCharacter*> m_Deactivating;  // the characters a pause lets go of
};

/// A draw in [a, b] from rand(): t·b + (1 - t)·a with t = rand() × 2^-31.
float SpawnPointRandomDraw(float a, float b);
