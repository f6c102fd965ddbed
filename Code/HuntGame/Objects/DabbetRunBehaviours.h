#pragma once
// The creatures' running behaviours: the running layer every creature's "Run", "RunPanic",
// "Stampede" and "ChargePlayer" class shares (changes of action when the timer has run out
// and the run cycle ends, turning back from the level's ends, turning away from obstacles,
// keeping to the upper band where the spawn point asks for it) and the running classes of
// the four-legged creatures.
//
// "Draw" is the engine's shared generator (KestRandom::Next); a "pick" is element (draw mod
// count) of the candidates the creature has a direction node for; "rand()" is the C
// library's, as a fraction of 2^31.

#include "HuntGame/Objects/DabbetBehaviours.h"

#include <cfloat>

class DabbetHunterSpawnPoint;

/// rand() as a fraction of 2^31, in [0, 1).
float RandFraction();

/// The running layer (not registered itself).
class DabbetRunningBehaviour : public DabbetBehaviourBase
{
public:
    /// chooseNext: the timer leads to ChooseNextAction; wanderTurn: the upper-band rule.
    DabbetRunningBehaviour(bool chooseNext, bool wanderTurn);

    /// Entered at GetSpeed on both axes, then the run cycle's frame time.
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    /// The running update.
    void Update(World* world) override { RunningUpdate(world); }
    /// The running contact: a creature walking into something that is not a character turns
    /// away from it and the contact is dropped; characters push each other.
    bool KeepContact(const PhysicsContactRecord& contact) override;
    /// The run cycle plays faster as the speed grows past the walking speed.
    void UpdateAnimationSpeed() override;

    // -- The running layer's own operations ----------------------------------------------------
    /// What to do once the timer has run out (an idle, a breath, or more running).
    virtual void ChooseNextAction();
    /// The reaction to being beyond a level end; 0 when the behaviour removed its creature.
    virtual int HandleLevelEnd();
    /// Seconds beyond an end before HandleLevelEnd reacts.
    virtual float GetLevelEndDelay() { return 0.5f; }

    /// The owner's direction when it has one; else its hunt spawn point's "CompassDirection";
    /// else a draw mod 8.
    void KeepDirection();
    /// True when the creature is within 250 of a level end, and then only when rand() <= 0.75;
    /// offset := the level centre less the creature's position.
    bool IsNearLevelEnd(Vector2* offset);
    /// A pick from the candidates; false (nothing picked) when the creature has none of them.
    bool Pick(const int32_t* candidates, int32_t count, int32_t* picked) const;
    /// A pick from the available directions, the next one (cyclic) when it is the current;
    /// false when the creature has none.
    bool PickOtherAvailable(int32_t* picked) const;
    /// Turns back from a level end the creature has been beyond for longer than the delay.
    void TurnBack();
    /// Creatures the spawn point keeps to the upper band turn away from the lower two thirds.
    void WanderTurn();
    /// The body sprite shows the last frame of its play direction (no sprite: nothing to wait for).
    bool IsAtLastFrame() const;

protected:
    /// The running end of a next-action choice: back to "Run" when not in it; in it a draw
    /// restarts the timer or turns to another available direction, or, with turnFromLevelEnd,
    /// away from a level end the creature is near.
    void RunOnOrTurn(bool turnFromLevelEnd);
    /// Steps 1 to 4 of every running update; false when HandleLevelEnd ended it.
    bool RunningUpdate(World* world);
    /// Steps 1 to 3 of the running contact: 1 (keep) without a hunt owner or against a
    /// character, 0 (drop) when the creature is not moving into the contact, -1 to go on.
    int GateContact(const PhysicsContactRecord& contact);
    /// What the box of the owner's body size, centred 8 ahead of its body box along the
    /// direction, holds (filters 32 and 2051): 0 nothing, or only the level's bounds when they
    /// are allowed; 1 something; -1 without a World or a hunt owner (nothing asked).
    int QueryWayAhead(World* world, int32_t direction, bool allowWorldBounds);
    /// The turn away from a contact of world normal n (a table by the normal's signs).
    void TurnAway(const Vector2& normal);
    /// The owner's "WalkSpeed", "RunSpeed" and "SprintSpeed"; 0 without a definition.
    float GetWalkSpeed() const;
    float GetRunSpeed() const;
    float GetSprintSpeed() const;
    /// Applies the first case that has a direction: a triple is picked from, a single
    /// direction taken when the creature has it.
    bool TryTriple(const int32_t* triple, bool resetAnimation, bool restartTimer);
    bool TrySingle(int32_t direction, bool restartTimer);
    /// The owner's spawn point keeps it to the upper band (the hunt spawn point's
    /// "RestrictEnvironmentMovement"); false without a hunt spawn point.
    bool IsKeptToUpperBand() const;
    /// The owner's spawn point when it is exactly a hunt spawn point, else null.
    const DabbetHunterSpawnPoint* GetHuntSpawnPoint() const;

    bool m_bChooseNext;
    bool m_bWanderTurn;
};

/// A creature wandering (class "DabbetRun", kind "Run").
class DabbetRun : public DabbetRunningBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetRun, "Run")

    DabbetRun() : DabbetRunningBehaviour(true, true) {}
    void ChooseDirection() override { KeepDirection(); }
    /// Two to four seconds.
    float GetDuration() override;
    float GetSpeed() override { return GetWalkSpeed(); }
};

/// A creature fleeing a shot (class "DabbetRunPanic", kind "RunPanic").
class DabbetRunPanic : public DabbetRunningBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetRunPanic, "RunPanic")

    DabbetRunPanic() : DabbetRunningBehaviour(true, true) {}
    /// Nothing without a hunt owner.
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    /// Flees the way it faced.
    void ChooseDirection() override;
    float GetDuration() override { return 1.5f; }
    float GetSpeed() override { return GetRunSpeed(); }
};

/// A herd running for one end of the level (class "DabbetStampede", kind "Stampede").
class DabbetStampede : public DabbetRunningBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetStampede, "Stampede")

    DabbetStampede() : DabbetRunningBehaviour(false, true), m_Heading(kCompassWest) {}
    /// The heading first (the hunt spawn point's direction, else West), then the entry.
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    void ChooseDirection() override { KeepDirection(); }
    /// The running update, then back to the heading once the way ahead is clear.
    void Update(World* world) override;
    /// Side faces turn it North or South; top and bottom faces send a West-heading herd West.
    bool KeepContact(const PhysicsContactRecord& contact) override;
    /// A stampede neither panics nor charges.
    bool CanSwitchTo(const TypeId& key) const override;
    /// Without end while on the heading; a tenth of a second off it.
    float GetDuration() override { return m_Direction == m_Heading ? FLT_MAX : 0.1f; }
    float GetSpeed() override { return GetSprintSpeed(); }
    /// Leaves the level half a second after passing the end it heads for (0 then).
    int HandleLevelEnd() override;

    int32_t GetHeading() const { return m_Heading; }

private:
    int32_t m_Heading;
};

/// A predator charging the hunter (class "DabbetChargePlayer", kind "ChargePlayer").
class DabbetChargePlayer : public DabbetRunningBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetChargePlayer, "ChargePlayer")

    DabbetChargePlayer() : DabbetRunningBehaviour(false, false) {}
    /// Nothing without a hunt owner.
    void OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    /// Towards the middle of the view; the owner's direction when the way is blocked.
    void ChooseDirection() override;
    /// The running update, the charge's turns, the warning icon and the leap.
    void Update(World* world) override;
    /// Side faces turn it South; top and bottom faces send it towards the view's centre.
    bool KeepContact(const PhysicsContactRecord& contact) override;
    float GetDuration() override { return 0.5f; }
    float GetSpeed() override { return GetRunSpeed(); }
    int HandleLevelEnd() override { return 1; }

    /// The direction towards the middle of the view from where the owner stands on screen:
    /// East, SouthEast, South, SouthWest or West; Invalid when the view gives no answer.
    /// With the path test a southward answer is Invalid when the box ahead is occupied.
    int32_t ComputeChargeDirection(World* world, bool pathTest);
};
