#pragma once
// The hunt's character: one class serves the hunter the player controls and every huntable
// creature. Creatures carry a compass direction and a depth scale (lower on the screen is
// nearer and drawn larger), leave at the level's ends, bleed, choose their death by kind and
// report their kills; the hunter aims and fires at the crosshair.
//
// The character's own data come from its CharacterDefinition (set by Init); the record its
// object manager binds is a DabbetHunterCharacterInfo in the game object's definition slot,
// read through the typed accessor. The two never share a slot.

#include "HuntGame/Objects/HuntObjectInfo.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/SceneObjects/TypedInfoAccessor.h"

/// The hunt character (type 'pgch', type name "DabbetHunterGameCharacter").
class DabbetBehaviourBase;

class DabbetHunterGameCharacter : public GameCharacter, public TypedInfoAccessor<DabbetHunterCharacterInfo>
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'g', 'c', 'h')
    typedef DabbetHunterCharacterInfo InfoType;

    /// Compass directions of the creature behaviours; kDirectionInvalid until one is chosen.
    enum
    {
        kDirectionNorth = 0,
        kDirectionNorthWest = 7,
        kDirectionCount = 8,
        kDirectionInvalid = 9,
    };

    DabbetHunterGameCharacter();
    ~DabbetHunterGameCharacter() override;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// 'pgch' in the node registry and "DabbetHunterGameCharacter" in the game-object registry.
    static bool RegisterType();
    /// The name of the body part and fixture that is the creature's hit box.
    static const TypeName& GetBodyBoxName();

    using TypedInfoAccessor<DabbetHunterCharacterInfo>::GetTypedInfo;
    using TypedInfoAccessor<DabbetHunterCharacterInfo>::SetTypedInfo;

    // -- Overridden operations -------------------------------------------------------------
    /// The warning icon's copy goes to the character manager for the next character, then
    /// the character's last release.
    void OnLastStrongRelease() override;
    void RecordMiss() override;
    /// Hits by a character or an enemy are refused while running with the knife.
    int CanTakeHit(KestNode* attacker, const TypeId* hitKind) override;
    /// Corners of the "BodyBox" box fixture; the definition's bounds without one.
    Vector2 GetBottomLeft() override;
    Vector2 GetTopRight() override;
    /// The current behaviour decides; no contact without one.
    int OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                   b2Contact* contact, const b2Manifold* oldManifold) override;
    int IsYSortEnabled() override { return 1; }
    /// The stored ground position while a leap or flight holds it, else the world position.
    Vector2 GetYSortPosition() override;
    /// Blood at the hit point at the depth scale; a splash on the screen for hits low in view.
    void HitReaction(const Vector2* hitPosition, const Vector2* direction, int32_t damage) override;
    /// Fails without a current level; then reads the warning icon and hides it.
    bool Init(const char* instanceName, const Vector2& position, float angle, int32_t facing,
              CharacterDefinition* definition, bool playerControlled, SpawnPoint* spawnPoint) override;
    bool Spawn(const Vector2& position, float angle, int32_t facing) override;
    using GameCharacter::Update;
    /// Creatures that have left the level's ends go; then the character's step.
    bool Update(World* world) override;
    void Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace) override;
    /// Hunt characters never jump into treasure chests.
    bool TryTreasureChestJumpIn() override { return false; }
    /// "DeathFallEnter", "DeathEnter", "FallOffScreenDeath" while leaping at the player, "Death".
    bool TryDeathBehaviour() override;
    bool DisablesGfxOnDeactivate() override { return m_bDisableGfxOnDeactivate; }
    /// The copy of the definition's DisableGFXOnDeactivate this creature goes by.
    void SetDisablesGfxOnDeactivate(bool disable) { m_bDisableGfxOnDeactivate = disable; }
    /// The position raised by the body box's height.
    Vector2 GetScoreTextPosition() override;
    Vector2 GetDamageTextPosition() override { return GetScoreTextPosition(); }
    /// The texts at the character's depth scale.
    void ShowKillScore() override;
    void ShowDamage(int32_t amount) override;
    /// The framework's kill bookkeeping, then the report of a killed doe to the level.
    void OnKilled() override;

    // -- The hunt's own ---------------------------------------------------------------------
    /// 1 without a "BodyBox" box in the definition; else the level's scale at the character's
    /// depth.
    float GetDepthScale();
    /// True when beyond the left or right end of the level (off-level time grows while it is).
    bool IsOffLevel(float dt);
    /// The current behaviour's key is the key.
    bool IsInKind(const TypeName& key) const { return IsInBehaviourKey(key); }
    /// Requests the key with the current velocity; true when accepted.
    bool SwitchToKind(const TypeName& key);

    int32_t GetDirection() const { return m_Direction; }
    void SetDirection(int32_t direction) { m_Direction = direction; }
    /// The current behaviour when it is a creature behaviour (each one tells its owner on
    /// entry), or null.
    DabbetBehaviourBase* GetCreatureBehaviour() const;
    void SetCreatureBehaviour(DabbetBehaviourBase* creatureBehaviour);
    float GetOffLevelTime() const { return m_OffLevelTime; }
    bool IsOffLeft() const { return m_bOffLeft; }
    /// The hunter's shot: fire is wanted (the hunt HUD's fire button pressed, or key 80) and
    /// no tutorial page blocks aiming.
    bool IsFireWanted();
    /// The hunt HUD's fire button is pressed or key 80 is down, whatever a tutorial page says.
    bool IsFireHeld();
    /// Nearby creatures hear a shot at the world point: predators charge, the others panic.
    void AlertCreaturesToShot(const Vector2& worldPoint);
    /// The predator warning icon, in screen space.
    KestSceneNode& GetWarningIcon() { return m_WarningIcon; }
    /// Moves the warning icon to the screen point; with clamp the icon stays wholly on the
    /// 480 x 320 screen.
    void PlaceWarningIcon(const Vector2& point, bool clamp);
    /// The ground position that sorting keeps while the character is off the ground.
    void StoreGroundPosition(const Vector2& position);
    void ClearStoredGroundPosition() { m_bGroundStored = false; }
    bool IsGroundPositionStored() const { return m_bGroundStored; }

private:
    /// The "BodyBox" fixture's box (centre and size in pixels, relative to the character);
    /// false when the body has no such box.
    bool GetBodyBox(Vector2* centre, Vector2* size) const;
    /// Aims both weapon slots at the crosshair and fires; a shot leaves the marker and alerts
    /// the creatures around the crosshair. A press of fire that comes while the gun cannot
    /// shoot (its bolt being worked after the last shot) is kept, and the shot leaves as soon
    /// as the gun is ready.
    void UpdateShot();
    /// The definition's "BodyBox" entity when it is a box, or null.
    const PhysicsEntityDefinition* FindBodyBoxEntity() const;

    /// The warning icon's nodes hung under the icon: a copy, kept by the character manager
    /// from a character that went or made anew, of the manager's read of the icon's file.
    /// False when the file does not read.
    bool TakeWarningIconCopy(GameCharacterMgr* characters);
    /// The icon's copy to the manager taking the kept copies as the character goes, if any.
    void HandOverWarningIconCopy();

    KestSceneNode m_WarningIcon;  // embedded: detached before it goes
    KestSceneCopy m_WarningIconCopy;
    KestWeakRef<KestSceneNode> m_WarningIconSource;  // what the copy was made from
    bool m_bDisableGfxOnDeactivate;
    float m_OffLevelTime;
    bool m_bOffLeft;
    float m_GroundRect[4];
    bool m_bGroundStored;
    bool m_bFireWasWanted;  // fire was wanted on the last update
    bool m_bFireWasHeld;    // fire was held on the last update
    bool m_bShotKept;       // a press of fire still owed its shot
    int32_t m_Direction;
    KestWeakRef<DabbetBehaviourBase> m_CreatureBehaviour;
};

/// The open part of the hunt's view in world units, as the camera shows it now: what flies
/// below ceiling and left of right is in view, clear of the HUD's boxes along the top (across
/// the whole width, with the tallies on the left, when asked) and down the right side, and
/// where the sights reach. False without a hunt HUD that shows its boxes.
bool FindHuntOpenView(float* ceiling, float* right, bool acrossTheWidth = false);

/// The far line of the creatures' walks in world units: the height of the level's map under
/// which a picture stays clear of the HUD's boxes along the top (across the whole width) while
/// the view shows the map's whole height, so the line does not move with the view's zoom.
/// False without a story level or a hunt HUD that shows its boxes.
bool FindHuntFarLine(float* line);
/// The near line of the creatures' band where a hunt HUD shows: the world height of the top
/// edge of Fire, Load and Gun (as a share of the level's height, as the far line), so that what
/// walks the band is drawn over them wherever the view stands. False without a hunt HUD
/// showing them.
bool FindHuntNearLine(float* line);
