#pragma once
// The common base of the hunt's enemies (soldiers, worm and sheep, land vehicles and their
// crews, helicopters): the framework's Enemy plus
// - the target hint, one "Tap To Target" label for all enemies, made at the first spawn and
//   hung above the first "SoldierRoam" activated in a run;
// - the removal, without score, of an enemy that has stayed wholly left of the view for a
//   quarter of a second;
// - the typed accessor of its own definition record, one per registered enemy class, all
//   reaching the game object's definition slot.
//
// Each enemy class is registered with its own resource manager (rows of the hunt's start-up
// table); its creators come from RegisterType.

#include "HuntGame/Objects/HuntObjectInfo.h"
#include "KestGame/Objects/Enemy/Enemy.h"
#include "KestGame/Objects/SceneObjects/TypedInfoAccessor.h"

#include <cfloat>

class KestFontHandle;

/// The identity every registered enemy class declares: its definition record, its type name
/// (the class name), its creators and its typed definition accessor.
#define DABBET_HUNTER_ENEMY_IDENTITY(Info)                                                                             \
public:                                                                                                                \
    typedef Info InfoType;                                                                                             \
    static const TypeName& GetStaticTypeName();                                                                        \
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }                                     \
    /** The FourCC in the node registry and the class name in the game-object registry. */                            \
    static bool RegisterType();                                                                                        \
    using TypedInfoAccessor<Info>::GetTypedInfo;                                                                       \
    using TypedInfoAccessor<Info>::SetTypedInfo;

/// The type name and creators of a class that declared DABBET_HUNTER_ENEMY_IDENTITY.
#define DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(Class)                                                                \
    const TypeName& Class::GetStaticTypeName()                                                                         \
    {                                                                                                                  \
        static const TypeName s_Name(#Class);                                                                          \
        return s_Name;                                                                                                 \
    }                                                                                                                  \
    bool Class::RegisterType() { return RegisterGameObjectCreators<Class>(); }

/// Where a node and the shown nodes under it draw, in world units (their world bounds that
/// hold something): the highest, the leftmost and the rightmost point.
struct DrawnExtent
{
    float top = -FLT_MAX;   ///< -FLT_MAX while nothing is drawn
    float left = FLT_MAX;   ///< FLT_MAX while nothing is drawn
    float right = -FLT_MAX; ///< -FLT_MAX while nothing is drawn

    bool IsEmpty() const { return left > right; }
    /// Widened by what the node and the shown nodes under it draw; the node left out, and all
    /// under it, are passed over.
    void Take(KestSceneNode* node, const KestSceneNode* leftOut = nullptr);
};

/// The hunt enemy (type 'pene', type name "DabbetHunterEnemy").
class DabbetHunterEnemy : public Enemy, public TypedInfoAccessor<DabbetHunterEnemyInfo>
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'e', 'n', 'e')
    DABBET_HUNTER_ENEMY_IDENTITY(DabbetHunterEnemyInfo)

    /// Seconds wholly left of the view after which an enemy is removed.
    static constexpr float kLeftBehindTime = 0.25f;

    DabbetHunterEnemy();
    ~DabbetHunterEnemy() override;

    // -- Overridden operations -------------------------------------------------------------
    /// The enemy's spawn; then the target hint is made while it is stopped (a font that
    /// failed is tried again at the next spawn), and the left-behind time starts again.
    bool Spawn(const Vector2& position, float angle, int32_t facing) override;
    using Enemy::Update;
    /// The enemy's update, then the removal of an enemy left behind.
    bool Update(World* world) override;
    /// The enemy's activation, then a "SoldierRoam" takes the target hint (the first) or
    /// hides it (every later one).
    void Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace) override;
    /// The character's stop; the target hint leaves its carrier, still playing.
    void StopAndDeactivate() override;

    // -- Added operations ------------------------------------------------------------------
    /// Whether the enemy goes once it has been left behind; helicopters and their gunners stay.
    virtual bool IsRemovedWhenLeftBehind() { return true; }

    float GetLeftBehindTime() const { return m_LeftBehindTime; }

    /// The "Tap To Target" label shared by all enemies, or null before start-up.
    static KestFontHandle* GetTargetHint();
    /// Makes the shared label, empty and stopped, at start-up; true.
    static bool InitTargetHint();
    /// Set once the label has been hung on a "SoldierRoam"; stays set for the run.
    static bool IsTargetHintShown();
    /// Lets the label go at the game's shutdown (detached first); the next run starts afresh.
    static void ReleaseTargetHint();

protected:
    /// A firing rhythm: shots in a burst, seconds between them and after the burst.
    struct BurstRhythm
    {
        int32_t shots;
        float gap;
        float pause;
    };

    /// The game's player character, or null.
    static GameCharacter* FindPlayer();
    /// The player's base position is 60 or more below the enemy's.
    bool IsWellAbove(GameCharacter* player);
    /// One update of burst firing: the fire timer counts down and (when mayRequest) asks for a
    /// shot once run out; a new burst aims at the player and is held while the player is well
    /// below, the held shot asked again next update. True when a shot was asked for.
    bool UpdateBurstFiring(const BurstRhythm& rhythm, bool mayRequest);
    /// Both weapon slots aim along the facing, at no particular point.
    void AimStraightAhead();
    /// The enemy's left edge, moved left by offset, is at or left of the view's right edge.
    bool IsWithinViewRightEdge(const float offset[3]);
    /// The vehicles' health bar: 100 x 20 with a white frame, centred at (x, y), depth z.
    void SetUpHealthBar(float x, float y, float z);
    /// Keeps the health bar under the HUD's boxes across the top of the view (the gun boxes
    /// down the right included): where it would reach in among them it is drawn lower, over or
    /// on the vehicle, never hidden for it.
    void KeepHealthBarUnderTheHud();
    /// Puts the health bar back at its own place over the vehicle.
    void RestHealthBar();
    /// The highest point of all it shows but its health bar, in world units; -FLT_MAX when it
    /// shows nothing.
    float GetDrawnTopWithoutBar();
    /// Activates the first inactive character of the name beside the vehicle (offset from its
    /// position) in the start kind and joins it to the vehicle's body; null when none is free.
    GameCharacter* PlaceCrewMember(const TypeName& name, const Vector2& offset, int32_t facing,
                                   const TypeName& startKind);
    /// The character is set and active.
    static bool IsCrewActive(GameCharacter* crew) { return crew && crew->IsActive(); }
    /// The vehicle's forced hit that kills a crew member with it.
    void KillCrewMember(GameCharacter* crew);

private:
    /// Removes the enemy, without score, once it has been wholly left of the view long enough.
    void UpdateLeftBehind();

    float m_LeftBehindTime;
};
