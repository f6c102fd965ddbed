#pragma once
// The objects that mark a player's progress through a level: the level exit, the timer
// modifier, check points, doors, the treasure-chest passages and the terrain markers.
// The level object loader creates them through the object registries; their managers
// cache their definition records.

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestGame/Objects/DisplayNodes/ColourCycleBounceNode.h"
#include "KestGame/Objects/LevelObjects/LevelObjectInfo.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"

#include <cstdint>

class GameCharacter;

// ---------------------------------------------------------------------------
// Level exit
// ---------------------------------------------------------------------------

/// Counts the player's arrivals and ends the level with "LevelExited" once the level's
/// arrival target is met (type 'lexi').
class LevelExit : public StaticPhysicsGameObject
{
public:
    KEST_LEVEL_OBJECT_IDENTITY('l', 'e', 'x', 'i', "LevelExit", LevelExitInfo)

    enum
    {
        kDigitCount = 10,
    };

    LevelExit();
    ~LevelExit() override;

    /// The sprites pause, the sounds pause, the texts are cleared, then the base's.
    void OnLastStrongRelease() override;
    /// The game object's properties, then "AllSavedSfxTriggerTime" and "PreCompleteWaitTime".
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The static body's refresh moved down by half the height, the texts and sounds, then the
    /// exit's own sensor body.
    int Refresh(World* world, Level* level) override;
    /// The count back to the required arrivals and the display reset.
    void OnLevelEnter(World* world, Level* level) override;
    /// The sound delays and the display and completion states, by the timer's step.
    int Update(World* world, Level* level) override;
    /// Counts a touch by the player while arrivals are missing.
    void OnBeginContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                        b2Contact* contact) override;

    /// One step of dt seconds (what Update does with the timer's step).
    void Step(float dt);
    /// Whether the touch by the object counts as an arrival.
    bool CountsArrival(GameObject* other);

    int32_t GetState() const { return m_ExitState; }
    int32_t GetArrived() const { return m_Arrived; }
    int32_t GetCountdown() const { return m_Countdown; }
    int32_t GetShownOnes() const { return m_ShownOnes; }
    int32_t GetShownTens() const { return m_ShownTens; }
    bool IsTargetReached() const { return m_bTargetReached != 0; }
    KestSfxHandle& GetArrivalSfx() { return m_ArrivalSfx; }
    KestSfxHandle& GetCompleteSfx() { return m_CompleteSfx; }
    KestSfxHandle& GetTargetReachedSfx() { return m_TargetReachedSfx; }
    KestSpriteHandle& GetSign() { return m_Sign; }

    int32_t m_Required;
    float m_PreCompleteWaitTime;
    float m_AllSavedSfxTriggerTime;

protected:
    /// Plays a sound from its start (no fade); a sound without a resource stays silent.
    virtual void PlaySound(KestSfxHandle& sound);

private:
    /// A digit place shows (required - arrived) within 0..99: the units and the tens.
    void ComputeDigits(int32_t count, int32_t* ones, int32_t* tens) const;
    /// The sign, the digit sprites and the shown digits back to the start.
    void ResetDisplay();

    KestSpriteHandle m_Sign;
    KestSpriteHandle m_OnesDigits[kDigitCount];
    KestSpriteHandle m_TensDigits[kDigitCount];
    KestSfxHandle m_ArrivalSfx;
    KestSfxHandle m_CompleteSfx;
    KestSfxHandle m_TargetReachedSfx;
    uint8_t m_bTargetReached;
    ColourCycleBounceNode m_InnerText;
    ColourCycleBounceNode m_OutlineText;
    float m_ArrivalFlash;
    float m_CompleteSfxTimer;
    float m_PreCompleteTimer;
    float m_TargetReachedSfxDelay;
    Vector2 m_OnesOffset;
    Vector2 m_TensOffset;
    int32_t m_ShownOnes, m_ShownTens, m_TargetOnes, m_TargetTens;
    int32_t m_Arrived;
    uint8_t m_EntryFlags[2];
    int32_t m_Countdown;
    int32_t m_ExitState;
};

// ---------------------------------------------------------------------------
// Level timer modifier
// ---------------------------------------------------------------------------

/// Adds its definition's "Time" to the current level's time limit when it is killed (type 'ltmo').
class LevelTimerModifier : public DynamicPhysicsGameObject
{
public:
    KEST_LEVEL_OBJECT_IDENTITY('l', 't', 'm', 'o', "LevelTimerModifier", LevelTimerModifierInfo)

    LevelTimerModifier() {}
    ~LevelTimerModifier() override {}

    /// The physics object's kill, then the time added to a level that has a limit.
    void Kill() override;
};

// ---------------------------------------------------------------------------
// Check point
// ---------------------------------------------------------------------------

/// Records the player's respawn point when the player passes through it and reports first
/// passes of its grid position (type 'cpoi').
class CheckPoint : public StaticPhysicsGameObject
{
public:
    KEST_LEVEL_OBJECT_IDENTITY('c', 'p', 'o', 'i', "CheckPoint", CheckPointInfo)

    CheckPoint();
    ~CheckPoint() override {}

    /// The game object's properties, then the facing and the three switches.
    void VisitProperties(PropertyVisitor* visitor) override;
    /// Re-armed.
    void OnLevelEnter(World* world, Level* level) override;
    void OnBeginContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                        b2Contact* contact) override;
    /// With AlwaysTrigger the end of any contact re-arms it.
    void OnEndContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                      b2Contact* contact) override;
    /// The trigger test.
    void OnIntersection(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                        b2Contact* contact) override;

    /// The trigger test for the other object; true when it triggered.
    bool TryTrigger(GameObject* other);
    bool IsPassed() const { return m_bPassed; }
    /// The grid cell of a world coordinate: truncated to an integer, then divided by 32.
    static int32_t GridCoordinate(float value) { return int32_t(value) / 32; }

    float FacingDirection;
    bool AlwaysTrigger;
    bool RequiresInfiniteHealthToTrigger;
    bool RequiresOnGroundToTrigger;

private:
    /// The analytics events of a pass at the grid position.
    void ReportPass(Level* level, int32_t gridX, int32_t gridY);

    bool m_bPassed;
};

// ---------------------------------------------------------------------------
// Door
// ---------------------------------------------------------------------------

/// Opens and closes on its trigger state (type 'door').
class Door : public KinematicPhysicsGameObject
{
public:
    KEST_LEVEL_OBJECT_IDENTITY('d', 'o', 'o', 'r', "Door", DoorInfo)

    enum DoorState
    {
        kStartClosed = 0,
        kClosed = 1,
        kOpening = 2,
        kSnapOpen = 3,
        kOpen = 4,
        kClosing = 5,
    };

    Door();
    ~Door() override;

    void VisitProperties(PropertyVisitor* visitor) override;
    /// The kinematic refresh, category Terrain, then the door's own box body.
    int Refresh(World* world, Level* level) override;
    /// State 0 (closed) or, when the trigger closes it, 3 (open), then one door step.
    void OnLevelEnter(World* world, Level* level) override;
    /// The physics object's update, then one door step; 1.
    int Update(World* world, Level* level) override;
    /// The sprite 'door' (its frame 0 gives the door's size) and the sounds 'open' and 'clos'.
    void BindSceneGraph() override;

    /// One step of the door's state machine.
    void StepDoor();
    int32_t GetDoorState() const { return m_DoorState; }
    bool HasReachedDestination() const { return m_bReachedDestination; }
    KestSpriteHandle* GetDoorSprite() const { return m_DoorSprite.Get(); }

    KestString ResourcePath;
    bool TriggeredOpens;
    bool AnimControlled;
    bool AllowStateChangeAfterReachingDestination;
    bool SnapOpen;
    bool IsCollidable;
    bool HFlipped;

protected:
    /// Plays the door's sound from its start (no fade); nothing without one.
    virtual void PlaySound(KestSfxHandle* sound);

private:
    bool IsOpenWanted() const;
    bool IsCloseWanted() const;
    bool IsBlocked() const { return m_bReachedDestination && !AllowStateChangeAfterReachingDestination; }
    bool IsAnimationRunning() const;
    void SetCollision(bool on);
    void Snap();

    KestWeakRef<KestSpriteHandle> m_DoorSprite;
    KestWeakRef<KestSfxHandle> m_OpenSound;
    KestWeakRef<KestSfxHandle> m_CloseSound;
    int32_t m_DoorState;
    bool m_bReachedDestination;
};

// ---------------------------------------------------------------------------
// Treasure chests
// ---------------------------------------------------------------------------

/// A chest that opens at level entry and takes the player in and out (type 'tche').
class TreasureChest : public StaticPhysicsGameObject
{
public:
    KEST_LEVEL_OBJECT_IDENTITY('t', 'c', 'h', 'e', "TreasureChest", TreasureChestInfo)

    enum ChestState
    {
        kReset = 0,
        kOpenNow = 2,
        kOpening = 3,
        kOpened = 4,
        kWaiting = 5,
        kPlayerInside = 6,
        kFinished = 7,
    };

    TreasureChest();
    ~TreasureChest() override {}

    /// The game object's properties, then "CharacterIdentifierName" and "CharacterTypeName".
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The physics refresh, then the chest's sensor body.
    int Refresh(World* world, Level* level) override;
    /// Brings its character in, state 0, then one update.
    void OnLevelEnter(World* world, Level* level) override;
    int Update(World* world, Level* level) override;
    void OnBeginContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                        b2Contact* contact) override;
    void OnEndContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                      b2Contact* contact) override;
    void OnIntersection(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                        b2Contact* contact) override;
    /// 'main' with the sprite 'ches' (its frame 0 gives the chest's size) and the sound 'open'.
    void BindSceneGraph() override;

    /// The states of the chest.
    void UpdateState(Level* level);
    /// The sensor body (offset (0, 128), half extents (width / 2 + 32, 256)).
    void CreateTriggerBody(World* world);
    /// A character touching the chest makes it its touched object.
    void OnTouch(GameObject* other);
    /// The character of "CharacterTypeName" at the first linked marker.
    void SpawnCharacter(World* world);
    /// The chest's sprite runs backwards once (the jump-in behaviour's close).
    void PlayCloseAnimation();
    /// Puts the player 20 above the chest, starts its exit behaviour, restarts the music and
    /// snaps the camera.
    static void ExitPlayerAt(TreasureChest* chest);

    int32_t GetChestState() const { return m_ChestState; }
    /// The jump-in behaviour sets 6 once the character is inside.
    void SetChestState(int32_t state) { m_ChestState = state; }
    const TypeName& GetCharacterType() const { return m_CharacterType; }
    const TypeName& GetCharacterIdentifier() const { return m_CharacterIdentifier; }
    KestSceneNode* GetChestMain() const { return m_ChestMain.Get(); }

protected:
    /// Plays the opening sound from its start (no fade); nothing without one.
    virtual void PlaySound(KestSfxHandle* sound);
    /// Asks the World's character manager for the chest's character at (x, y), not
    /// player-controlled, placed as at spawning.
    virtual void BringCharacterIn(float x, float y);

private:
    KestWeakRef<KestSceneNode> m_ChestMain;
    KestWeakRef<KestSpriteHandle> m_ChestSprite;
    KestWeakRef<KestSfxHandle> m_OpenSound;
    int32_t m_ChestState;
    TypeName m_CharacterIdentifier;
    KestString m_CharacterIdentifierText;
    TypeName m_CharacterType;
    KestString m_CharacterTypeText;
};

/// An invisible area that brings the player out of a linked chest (type 'tcou').
class TreasureChestOut : public StaticPhysicsGameObject
{
public:
    KEST_LEVEL_OBJECT_IDENTITY('t', 'c', 'o', 'u', "TreasureChestOut", TreasureChestOutInfo)

    TreasureChestOut() : m_PassageState(0) {}
    ~TreasureChestOut() override {}

    int Refresh(World* world, Level* level) override;
    void OnLevelEnter(World* world, Level* level) override;
    int Update(World* world, Level* level) override;
    /// An armed area starts its sequence when any character enters.
    void OnBeginContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                        b2Contact* contact) override;

    void UpdateState(Level* level);
    void CreateTriggerBody(World* world);
    int32_t GetPassageState() const { return m_PassageState; }

private:
    /// The first live listener that is a chest, or null.
    TreasureChest* FindLinkedChest();

    int32_t m_PassageState;
};

/// The position where a linked chest brings its character in (type 'tcin').
class TreasureChestIn : public GameObject
{
public:
    KEST_LEVEL_OBJECT_IDENTITY('t', 'c', 'i', 'n', "TreasureChestIn", TreasureChestInInfo)

    TreasureChestIn() {}
    ~TreasureChestIn() override {}

    int Refresh(World* world, Level* level) override;
    void OnLevelEnter(World* world, Level* level) override;
    int Update(World* world, Level* level) override;
};

// ---------------------------------------------------------------------------
// Terrain markers
// ---------------------------------------------------------------------------

/// Where a level's terrain begins (type 'tbeg'); never an aim target.
class TerrainBegin : public GameObject
{
public:
    KEST_LEVEL_OBJECT_IDENTITY('t', 'b', 'e', 'g', "TerrainBegin", TerrainBeginInfo)
    int CanBeTargeted() const override { return 0; }
};

/// Where a level's terrain ends (type 'tend'); never an aim target.
class TerrainEnd : public GameObject
{
public:
    KEST_LEVEL_OBJECT_IDENTITY('t', 'e', 'n', 'd', "TerrainEnd", TerrainEndInfo)
    int CanBeTargeted() const override { return 0; }
};

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

/// First objects unit: the check point, then the door.
bool RegisterFirstUnitLevelObjects();
/// Second objects unit: the level exit, then the timer modifier.
bool RegisterSecondUnitLevelObjects();
/// Third objects unit: the terrain markers, the chest, the inner and the outer chest.
bool RegisterThirdUnitLevelObjects();
