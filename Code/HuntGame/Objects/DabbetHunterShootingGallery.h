#pragma once
// The shooting gallery: pop-up targets that flip up, stay a few seconds, flip down and score
// a hit by how close it lands to their centre (a bullseye and two rings), and the generators
// placed in the map that own a set of targets and pop one of them up whenever the hunt level
// starts them.

#include "HuntGame/Objects/HuntObjectInfo.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestGame/Objects/LevelObjects/LevelObjects.h"

#include <vector>

/// A pop-up target (type 'sgta'); a kill adds its "Time" to the level's limit and flips it down.
class DabbetHunterShootingGalleryTarget : public LevelTimerModifier
{
public:
    KEST_LEVEL_OBJECT_IDENTITY('s', 'g', 't', 'a', "DabbetHunterShootingGalleryTarget",
                               DabbetHunterShootingGalleryTargetInfo)

    enum TargetState
    {
        kShow = 0,
        kFlippingUp = 1,
        kUp = 2,
        kFlipDown = 3,
        kFlippingDown = 4,
        kDone = 5,
    };
    /// Rings of a hit, outermost first.
    enum Sector
    {
        kSectorOutside = 0,
        kSectorOuterRing = 1,
        kSectorInnerRing = 2,
        kSectorBullseye = 3,
    };

    DabbetHunterShootingGalleryTarget();
    ~DabbetHunterShootingGalleryTarget() override;
    static bool RegisterType();

    /// The game object's handling, then on 'time' while playing one step of the engine's frame time.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The body activated, the target sprite held, ready to flip up.
    void Play() override;
    /// The ground sort point, the timer modifier's entry, then the sprite held and the body off.
    void OnLevelEnter(World* world, Level* level) override;
    /// The timer modifier's kill, then the flip down.
    void Kill() override;
    /// Where the score shows: the destruction node's position raised by the target's height,
    /// at the depth scale; (0, 0) without a destruction node.
    Vector2 GetScoreOffset() override;
    /// The score of the last hit.
    int32_t GetDefaultScore() override { return m_HitScore; }
    Vector2 GetYSortPosition() override { return m_YSortPosition; }
    /// The physics object's hit handling, then the hit scored at the hit point.
    void OnHit(KestNode* attacker, const TypeId* hitKind, const char* source, const Vector2* hitPosition,
               const Vector2* direction, int fromPlayer, int32_t damage) override;
    /// The game object's binding, then the sprite 'targ' under 'main' > 'base' and the sounds.
    void BindSceneGraph() override;

    /// One step with the frame's seconds.
    void Step(float frameSeconds);
    /// Scores a hit at the world point: the ring it lands in (a Sector), reported to the
    /// missions and the HUD's tallies; -1 (only the base score kept) without a definition,
    /// target sprite or destruction node.
    int ScoreHit(const Vector2& point);
    /// The level's depth scale at the target's sort point; 1 without a level that scales.
    float GetDepthScale();

    int32_t GetTargetState() const { return m_TargetState; }
    float GetUpTime() const { return m_UpTime; }
    KestSpriteHandle* GetTargetSprite() const { return m_TargetSprite.Get(); }
    /// Seconds a target stays up: a doe briefly, any other kind long.
    float GetStayUpTime() const;

    static constexpr float kDoeUpTime = 3.0f;
    static constexpr float kUpTime = 10.0f;

protected:
    /// Plays the hit or bullseye sound from its start.
    virtual void PlaySound(KestSfxHandle& sound);
    KestSfxHandle& GetHitSound() { return m_HitSound; }
    KestSfxHandle& GetBullseyeSound() { return m_BullseyeSound; }

private:
    void SetBodyActive(bool active);
    /// The target sprite plays once in the playback mode from its first frame.
    void PlaySpriteOnce(int playbackMode);
    bool IsSpriteStopped() const;

    KestStrongRef<KestSpriteHandle> m_TargetSprite;
    int32_t m_TargetState;
    KestSfxHandle m_HitSound;
    KestSfxHandle m_BullseyeSound;
    Vector2 m_YSortPosition;
    float m_UpTime;
    int32_t m_HitScore;
};

/// Owns a set of gallery targets made from its definition's list and pops one up each time
/// it is played (type 'stge'); it pauses itself once that target is done.
class DabbetHunterShootingTargetGenerator : public GameObject
{
public:
    KEST_LEVEL_OBJECT_IDENTITY('s', 't', 'g', 'e', "DabbetHunterShootingTargetGenerator",
                               DabbetHunterShootingTargetGeneratorInfo)

    DabbetHunterShootingTargetGenerator();
    ~DabbetHunterShootingTargetGenerator() override;
    static bool RegisterType();

    /// The game object's handling, then on 'time' while playing: once the current target is
    /// done the generator lets it go and pauses.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The game object's play, then a target chosen by the hunt level's play mode is reset
    /// and played.
    void Play() override;
    /// The game object's refresh, then one target per entry of the definition, made at the
    /// generator through the World's object system (once: the targets live with the level).
    int Refresh(World* world, Level* level) override;

    /// The target for the play mode: mode 1 a default target, mode 2 one of the hunt's own
    /// targets (by preference the kind an open kill contract wants); null when none fits.
    GameObject* ChooseTarget(int playMode);

    const std::vector<KestStrongRef<GameObject>>& GetDefaultTargets() const { return m_DefaultTargets; }
    const std::vector<KestStrongRef<GameObject>>& GetOtherTargets() const { return m_OtherTargets; }
    GameObject* GetCurrentTarget() const { return m_CurrentTarget.Get(); }

private:
    /// The first target of the list whose kind is the name; null without one.
    static GameObject* FindTargetOfKind(const std::vector<KestStrongRef<GameObject>>& targets, const TypeName& kind);
    /// A target of the list by the engine's draw; null for an empty list.
    static GameObject* DrawTarget(const std::vector<KestStrongRef<GameObject>>& targets);

    std::vector<KestStrongRef<GameObject>> m_DefaultTargets;
    std::vector<KestStrongRef<GameObject>> m_OtherTargets;
    KestStrongRef<GameObject> m_CurrentTarget;
    std::vector<TypeName> m_OpenKillTargets;  // kept to reuse its storage
};
