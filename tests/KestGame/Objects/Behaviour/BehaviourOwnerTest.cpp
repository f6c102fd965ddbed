// The behaviour base driving a character: what the common entry does to its owner (air
// special and jump counts, facing, chest contact), the turn-around rule, the rotation blend,
// the jump and its dust, the air time, and the scene graph and weapons a behaviour hangs
// under its owner and takes off again when it goes.

#include "KestGame/Objects/Behaviour/Behaviour.h"

#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameCharacter/WeaponSlot.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/GameObjectTestServices.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "Support/KestGameObjectTestSupport.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

/// A behaviour with the base's entry and update (the key is the class's).
#define OWNER_TEST_BEHAVIOUR(ClassName, Key)                                                                           \
    class ClassName : public behaviour                                                                                 \
    {                                                                                                                  \
    public:                                                                                                            \
        KEST_DECLARE_BEHAVIOUR(ClassName, Key)                                                                         \
    };

// These four classes add nothing to the base, so differences between them in the tests come from
// which key was entered, such as the air special being counted.
OWNER_TEST_BEHAVIOUR(behaviourOwnerTestWalk, "Walk")
OWNER_TEST_BEHAVIOUR(behaviourOwnerTestAirDash, "AirSpecial")
OWNER_TEST_BEHAVIOUR(behaviourOwnerTestJump, "Jump")
OWNER_TEST_BEHAVIOUR(behaviourOwnerTestJumpStanding, "JumpStanding")

/// A behaviour whose flags the test sets before entering it.
class behaviourOwnerTestFlags : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourOwnerTestFlags, "Flags")

    struct Flags
    {
        // Keeping the contact also requires that firing is not blocked: with both flags set the
        // contact is reset on entry.
        bool keepsChestContact = false;
        bool blocksFiring = false;
        bool acceptsGestures = true;
    };
    // The overrides read static flags because a switch creates the behaviour from its class name,
    // leaving the test no object to configure beforehand.
    bool KeepsChestContact() const override { return s_Flags.keepsChestContact; }
    bool BlocksFiring() const override { return s_Flags.blocksFiring; }
    bool AcceptsGestures() const override { return s_Flags.acceptsGestures; }

    // Shared by every instance and by later tests in the same process, so a test that changes it
    // has to put the defaults back.
    static Flags s_Flags;
};
behaviourOwnerTestFlags::Flags behaviourOwnerTestFlags::s_Flags;

/// An engine (for the memory file system scene graphs are copied through) and a character.
class BehaviourOwnerTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterPhysicsTypeNames();
        // This set-up runs for each test while the type registration outlasts them, so the static
        // flag keeps the classes from being registered twice.
        static bool s_bRegistered = false;
        if (!s_bRegistered)
        {
            s_bRegistered = true;
            RegisterBehaviourType<behaviourOwnerTestWalk>();
            RegisterBehaviourType<behaviourOwnerTestAirDash>();
            RegisterBehaviourType<behaviourOwnerTestJump>();
            RegisterBehaviourType<behaviourOwnerTestJumpStanding>();
            RegisterBehaviourType<behaviourOwnerTestFlags>();
        }
        m_Definition.reset(new CharacterDefinition());
        // Each key is tied to a class registered above by the class name as a string, so a renamed
        // class must be changed in both places.
        Add("Walk", "behaviourOwnerTestWalk");
        Add("AirSpecial", "behaviourOwnerTestAirDash");
        Add("Jump", "behaviourOwnerTestJump");
        Add("JumpStanding", "behaviourOwnerTestJumpStanding");
        Add("Flags", "behaviourOwnerTestFlags");

        m_Character = new GameCharacter();
        m_Character->m_bManaged = true;
        m_Character->m_bHeapOwned = true;
        // m_Holder is the owning reference; m_Character is a plain pointer for convenience and is
        // not valid after the holder is reset.
        m_Holder.Set(m_Character);
        m_Character->SetCharacterDefinition(m_Definition.get());
        m_Character->SetFacing(1);
        m_Character->BindTimer(&m_Timer);
        // Gives the timer a step of 0.1 s. It is not advanced again, so each later behaviour
        // update counts the same 0.1 s.
        m_Timer.Update(0.1f);
    }

    void BeforeTearDown() override
    {
        // The character was given a raw pointer to the definition, so it is let go first and the
        // definition after it.
        m_Holder.Reset();
        m_Definition.reset();
    }

    void Add(const char* key, const char* className)
    {
        // The fixture writes no file at this path, so tests that need a scene graph root supply
        // one themselves or add another key with a real file.
        m_Definition->AddBehaviour(TypeName(key).id, className, "Behaviours/None.xml", "", "", "", 0, 0.0f, 0.0f);
    }

    /// Requests the key with the velocity and applies it at once.
    behaviour* Enter(const char* key, const Vector2& velocity)
    {
        // A refused key only records a failure here and the helper goes on, so callers assert that
        // the result is not null. The returned pointer is good until the next Enter, because that
        // switch destroys the behaviour it points to.
        EXPECT_TRUE(m_Character->RequestCharacterState(TypeName(key), velocity)) << key;
        return m_Character->ApplyPendingBehaviour();
    }

    KestTimer m_Timer;  // outlives the character bound to it
    std::unique_ptr<CharacterDefinition> m_Definition;
    GameCharacter* m_Character = nullptr;
    KestStrongRef<GameCharacter> m_Holder;
};

} // namespace

TEST_F(BehaviourOwnerTest, EnteringOnGroundResetsTheAirCountsAndAnAirSpecialCountsOne)
{
    // The starting values 2, 3 and false all differ from the reset values 0, 0 and true, so both a
    // wrong reset and a missing one show up.
    m_Character->SetAirSpecialCount(2);
    m_Character->SetJumpCount(3);
    m_Character->SetSideKickAvailable(false);

    // Airborne: an ordinary behaviour leaves the counts, an air special adds one.
    m_Character->SetGrounded(false);
    // The grounded state is read on entry, which is why it is set before this call. In the air
    // Walk leaves 2 and 3 as they are.
    behaviour* walk = Enter("Walk", Vector2());
    ASSERT_NE(nullptr, walk);
    EXPECT_EQ(m_Character, walk->GetOwner());
    EXPECT_EQ(2, m_Character->GetAirSpecialCount());
    EXPECT_EQ(3, m_Character->GetJumpCount());
    EXPECT_FALSE(m_Character->IsSideKickAvailable());
    Enter("AirSpecial", Vector2());
    // The count goes from 2 to 3: an air special adds to what is there and does not start again at
    // one.
    EXPECT_EQ(3, m_Character->GetAirSpecialCount());

    // Grounded: every other behaviour resets them.
    m_Character->SetGrounded(true);
    Enter("Walk", Vector2());
    EXPECT_EQ(0, m_Character->GetAirSpecialCount());
    EXPECT_EQ(0, m_Character->GetJumpCount());
    EXPECT_TRUE(m_Character->IsSideKickAvailable());
    EXPECT_FLOAT_EQ(0.0f, m_Character->GetCurrentBehaviour()->GetAirTime());
}

TEST_F(BehaviourOwnerTest, EnteringFacesTheVelocityUnlessItIsStill)
{
    struct Case
    {
        float x;
        int32_t facingBefore;
        int32_t facingAfter;
    };
    // With x = 0 either facing survives. In the two moving cases the facing before is opposite to
    // the direction of travel, so they pass only if entry turns the character: -20 turns 1 into
    // -1.
    const Case cases[] = {{0.0f, -1, -1}, {0.0f, 1, 1}, {-20.0f, 1, -1}, {20.0f, -1, 1}};
    for (const Case& c : cases)
    {
        m_Character->SetFacing(c.facingBefore);
        ASSERT_NE(nullptr, Enter("Walk", Vector2(c.x, 0.0f)));
        EXPECT_EQ(c.facingAfter, m_Character->GetFacing()) << c.x << " from " << c.facingBefore;
    }
}

TEST_F(BehaviourOwnerTest, EnteringResetsAnActiveChestContact)
{
    ChestContactTimer& timer = m_Character->GetChestContactTimer();
    KestSceneNode chest;
    timer.duration = 0.2f;
    timer.Start(&chest, Vector2(5.0f, 5.0f));
    // Remaining and elapsed are set by hand to look like a used-up contact. Entry must clear the
    // active flag, refill remaining from the duration of 0.2 and put elapsed back to 0.
    timer.remaining = 0.0f;
    timer.elapsed = 1.5f;
    Enter("Walk", Vector2());
    EXPECT_FALSE(timer.active);
    EXPECT_FLOAT_EQ(0.2f, timer.remaining);
    EXPECT_FLOAT_EQ(0.0f, timer.elapsed);
}

TEST_F(BehaviourOwnerTest, TheOwnerReadsTheBehavioursFlags)
{
    struct Case
    {
        const char* what;
        behaviourOwnerTestFlags::Flags flags;
        bool chestKept;
        bool firingBlocked;
        bool touchAccepted;
    };
    const Case cases[] = {
        {"defaults", {false, false, true}, false, false, true},
        {"keeps the chest", {true, false, true}, true, false, true},
        {"keeps the chest but blocks firing", {true, true, true}, false, true, true},
        {"refuses gestures", {false, false, false}, false, false, false},
    };
    ChestContactTimer& timer = m_Character->GetChestContactTimer();
    KestSceneNode chest;
    timer.duration = 0.2f;
    // The character is made active before the loop so that the touch column varies with the
    // gesture flag alone.
    m_Character->SetActive(true);
    for (const Case& c : cases)
    {
        // The flags must be in place before Enter, since the entry itself decides whether the
        // chest contact survives.
        behaviourOwnerTestFlags::s_Flags = c.flags;
        // The second case leaves the contact active, so it is cleared and started afresh to give
        // every case the same beginning.
        timer.Reset();
        timer.Start(&chest, Vector2(5.0f, 5.0f));
        ASSERT_NE(nullptr, Enter("Flags", Vector2())) << c.what;
        EXPECT_EQ(c.chestKept, timer.active) << c.what;
        EXPECT_EQ(c.firingBlocked, m_Character->IsFiringBlocked()) << c.what;
        EXPECT_EQ(c.touchAccepted, m_Character->AcceptsTouchInput()) << c.what;
    }
    // Puts the shared flags back, or the last case's refusal of gestures would carry over to
    // whatever enters this class next.
    behaviourOwnerTestFlags::s_Flags = behaviourOwnerTestFlags::Flags();
}

TEST_F(BehaviourOwnerTest, TurnAroundNeedsTheDefinitionsPermission)
{
    behaviour* walk = Enter("Walk", Vector2());
    ASSERT_NE(nullptr, walk);
    m_Definition->m_bCanSwitchDirection = false;
    // The definition's flag decides, not the arguments: both true is still refused here, and both
    // false is accepted below once the flag is set.
    EXPECT_FALSE(walk->TurnAround(true, true));
    EXPECT_EQ(1, m_Character->GetFacing());

    m_Definition->m_bCanSwitchDirection = true;
    EXPECT_TRUE(walk->TurnAround(false, false));
    EXPECT_EQ(-1, m_Character->GetFacing());
}

TEST_F(BehaviourOwnerTest, JumpRequestsByItsSpeedAndResetsTheChestContact)
{
    behaviour* walk = Enter("Walk", Vector2());
    ASSERT_NE(nullptr, walk);
    ChestContactTimer& timer = m_Character->GetChestContactTimer();
    KestSceneNode chest;
    timer.Start(&chest, Vector2(5.0f, 5.0f));

    // No sideways speed selects JumpStanding. Jump only leaves a request pending, so walk is still
    // the current behaviour and can be used again for the air jump.
    walk->Jump(Vector2(0.0f, 300.0f));
    EXPECT_EQ(TypeName("JumpStanding").id, m_Character->GetPendingKey().id);
    EXPECT_EQ(1, m_Character->GetJumpCount());
    EXPECT_FALSE(timer.active);

    // The air jump counts too but keeps the chest contact.
    timer.Start(&chest, Vector2(5.0f, 5.0f));
    // The ground jump ended the contact, so it had to be started again for this check to mean
    // anything. A sideways speed of 40 asks for Jump, and the count goes from 1 to 2.
    walk->AirJump(Vector2(40.0f, 300.0f));
    EXPECT_EQ(TypeName("Jump").id, m_Character->GetPendingKey().id);
    EXPECT_EQ(2, m_Character->GetJumpCount());
    EXPECT_TRUE(timer.active);
}

TEST_F(BehaviourOwnerTest, RotationSnapsBelowOneDegreeAndBlendsFromThere)
{
    behaviour* walk = Enter("Walk", Vector2());
    ASSERT_NE(nullptr, walk);
    KestSceneNode root;
    // The root is a local node lent to the character so that the rotation can be read from its
    // matrix. It is taken away at the end, because the character outlives it.
    m_Character->SetSceneGraphRoot(&root);

    // From 0 the target is 0.9 degrees away, under the limit of one, so a single update lands on
    // it exactly.
    walk->SetTargetRotation(0.9f);
    walk->UpdateRotation();
    EXPECT_FLOAT_EQ(0.9f, walk->GetCurrentRotation());
    // The cosine of 0.9 degrees is about 0.99988, which differs from an unrotated 1 by more than
    // the tolerance, so a matrix left untouched would fail.
    EXPECT_NEAR(std::cos(0.9f * 3.14159265f / 180.0f), root.GetLocalMatrix()->m[0], 1e-5f);

    // 10 degrees away: a step of 0.1 s covers HalfLifeBlend(0.25, 0.1) of the way.
    walk->SetTargetRotation(10.9f);
    walk->UpdateRotation();
    // The expected value is the start of 0.9 plus the blended share of the 10 degrees left. It
    // calls HalfLifeBlend itself, so the test covers how the share is applied and not the formula
    // behind it.
    EXPECT_NEAR(0.9f + 10.0f * HalfLifeBlend(0.25f, 0.1f), walk->GetCurrentRotation(), 1e-4f);
    EXPECT_LT(walk->GetCurrentRotation(), 10.9f);

    // Exactly one degree away blends as well.
    walk->SetCurrentRotation(0.0f);
    walk->SetTargetRotation(1.0f);
    walk->UpdateRotation();
    EXPECT_NEAR(HalfLifeBlend(0.25f, 0.1f), walk->GetCurrentRotation(), 1e-5f);
    m_Character->SetSceneGraphRoot(nullptr);
}

TEST_F(BehaviourOwnerTest, AirTimeCountsTheTimersStepsWhileAirborne)
{
    m_Character->SetGrounded(false);
    behaviour* walk = Enter("Walk", Vector2());
    ASSERT_NE(nullptr, walk);
    // The base update works without a world. Two updates of 0.1 s each add up to 0.2 s in the air.
    walk->Update(nullptr);
    walk->Update(nullptr);
    EXPECT_NEAR(0.2f, walk->GetAirTime(), 1e-6f);
    m_Character->SetGrounded(true);
    // Landing is noticed by the update and not by SetGrounded, so the air time returns to 0 only
    // after this call.
    walk->Update(nullptr);
    EXPECT_FLOAT_EQ(0.0f, walk->GetAirTime());
}

TEST_F(BehaviourOwnerTest, SceneGraphRootGoesWithTheBehaviour)
{
    behaviour* walk = Enter("Walk", Vector2());
    ASSERT_NE(nullptr, walk);
    KestSceneNode root;
    m_Character->SetSceneGraphRoot(&root);
    // The root is hung and played by hand, standing in the place of a graph the behaviour would
    // have brought.
    root.SetParent(m_Character);
    root.Play();
    // The next switch destroys the behaviour in place, which takes the root off the owner.
    Enter("AirSpecial", Vector2());
    // From here walk points to a destroyed behaviour, so only the root and the character are
    // examined. The root must have lost its parent and also left the state Play put it in.
    EXPECT_EQ(nullptr, root.GetParent());
    EXPECT_EQ(0, root.GetState());
    // Drops the pointer to the local root before it goes out of scope, as the character lives on
    // until teardown.
    m_Character->SetSceneGraphRoot(nullptr);
}

TEST_F(BehaviourOwnerTest, EnteringHangsACopyOfTheDefinitionsSceneGraphAtTheFoot)
{
    // The file has to exist and the key has to be added before LoadResources below, which is what
    // gives the variant its scene graph.
    Write("Behaviours/Run.xml", "<KestXMLNodeFile Version=\"1\"><scnn Name=\"main\" numc=\"1\"><spri Name=\"body\"/></scnn>"
                                "</KestXMLNodeFile>");
    // Run reuses the Walk class; only the key and the file differ, so the scene graph comes from
    // the definition and not from the class.
    m_Definition->AddBehaviour(TypeName("Run").id, "behaviourOwnerTestWalk", "Behaviours/Run.xml", "", "", "", 0,
                               0.0f, 0.0f);
    // A body 40 x 50 around the centre: the feet are 25 below it.
    TiXmlDocument document;
    document.Parse("<Params><Physics><Body><Entity Type='Box' Width='40' Height='50'/></Body></Physics></Params>");
    m_Definition->GetBody().Read(document.FirstChildElement("Params"));
    m_Definition->LoadResources();
    BehaviourDefinition* variant = m_Definition->FindBehaviourEntry(TypeName("Run").id)->GetVariants()[0];
    ASSERT_TRUE(variant->HasSceneGraph());

    // Entering with zero velocity keeps the facing, so the -1 set here still holds when the sprite
    // is mirrored.
    m_Character->SetFacing(-1);
    behaviour* run = Enter("Run", Vector2());
    ASSERT_NE(nullptr, run);
    KestSceneNode* root = m_Character->GetSceneGraphRoot();
    ASSERT_NE(nullptr, root);
    EXPECT_NE(variant->GetSceneGraph(), root);  // a copy, not the prototype
    EXPECT_EQ(static_cast<KestSceneNode*>(m_Character), root->GetParent());
    EXPECT_EQ(2, root->GetState());
    // The values start at 1 so that a position which was not written could not pass for the
    // expected 0.
    float x = 1.0f, y = 1.0f, z = 1.0f;
    root->GetPosition(x, y, z);
    EXPECT_FLOAT_EQ(0.0f, x);
    EXPECT_FLOAT_EQ(m_Character->GetBottomCentre().y, y);
    // A height of 50 puts the feet half of it below the centre, at -25. The literal guards against
    // GetBottomCentre and the root being wrong together.
    EXPECT_FLOAT_EQ(-25.0f, y);
    // The body sprite is found and mirrored to the facing.
    KestSpriteHandle* body = run->GetBodySprite();
    ASSERT_NE(nullptr, body);
    EXPECT_FLOAT_EQ(-1.0f, body->GetScale()[0]);

    // Without the foot offset the root sits at the owner's origin.
    KestWeakRef<KestSceneNode> first(root);
    m_Definition->m_bOffsetSpriteToFootPos = false;
    // This switch takes the first root off the character before hanging one again, so run is no
    // longer valid afterwards.
    behaviour* again = Enter("Run", Vector2());
    ASSERT_NE(nullptr, again);
    KestSceneNode* second = m_Character->GetSceneGraphRoot();
    ASSERT_NE(nullptr, second);
    second->GetPosition(x, y, z);
    EXPECT_FLOAT_EQ(0.0f, y);
    // The character's own copy came back, restored (the body as new, mirrored again).
    EXPECT_EQ(first.Get(), second);
    EXPECT_EQ(static_cast<KestSceneNode*>(m_Character), second->GetParent());
    EXPECT_EQ(again->GetBodySprite(), body);
    // The sprite is restored before it is mirrored. Mirroring the scale left from the first entry
    // would give -1 x -1 = 1 and face it the wrong way.
    EXPECT_FLOAT_EQ(-1.0f, body->GetScale()[0]);
}

namespace
{
/// Records the particles the character asks for.
class DustServices : public GameObjectServices
{
public:
    // Installing returns the services in use before, and the destructor puts them back, so objects
    // of this class must be destroyed in the reverse order of their creation.
    DustServices() { m_Previous = SetGameObjectServices(this); }
    ~DustServices() override { SetGameObjectServices(m_Previous); }
    KestSceneNode* CreateParticle(const char* path, const Vector3&, const Vector3&, const Vector3&, int,
                                  KestSceneNode*, bool) override
    {
        // A null path is recorded as empty text, since a std::string cannot be built from a null
        // pointer. Returning null means the caller has to manage without a particle node.
        m_Particles.push_back(path ? path : "");
        return nullptr;
    }
    std::vector<std::string> m_Particles;
    GameObjectServices* m_Previous = nullptr;
};

/// A playing weapon (bound to the definition) held by the slot's selected group.
WeaponHandle* AddPlayingWeapon(WeaponSlot& slot, TestDefinition<WeaponInfo>* definition)
{
    WeaponHandle* weapon = new WeaponHandle();
    weapon->m_bManaged = true;
    weapon->m_bHeapOwned = true;
    definition->Bind(weapon, "test");
    // This reference ends with the function, so the slot's own hold on the entry is what keeps it
    // and its weapon alive. The pointer returned to the test owns nothing.
    KestStrongRef<WeaponSlotEntry> entry(WeaponSlotEntry::Create());
    entry->SetWeapon(weapon);
    EXPECT_TRUE(slot.AddEntry(0, entry.Get()));
    EXPECT_TRUE(slot.SelectGroup(0));
    return weapon;
}
} // namespace

TEST_F(BehaviourOwnerTest, AJumpFromTheGroundRaisesDustAndAnAirJumpNone)
{
    DustServices services;
    behaviour* walk = Enter("Walk", Vector2());
    ASSERT_NE(nullptr, walk);
    // Grounded is set before the jump because it decides whether dust is raised.
    m_Character->SetGrounded(true);
    walk->Jump(Vector2(40.0f, 300.0f));
    ASSERT_EQ(1u, services.m_Particles.size());
    EXPECT_EQ("Particles/FootDustJump/Particle.xml", services.m_Particles[0]);

    m_Character->SetGrounded(false);
    walk->AirJump(Vector2(40.0f, 300.0f));
    // Even the ordinary Jump raises no dust when airborne, so the state matters and not just the
    // method called. It is still counted, making 3 with the two jumps before it.
    walk->Jump(Vector2(40.0f, 300.0f));
    EXPECT_EQ(1u, services.m_Particles.size());
    EXPECT_EQ(3, m_Character->GetJumpCount());
}

TEST_F(BehaviourOwnerTest, LeavingTakesEachSlotsActiveWeaponOffItsHand)
{
    behaviour* walk = Enter("Walk", Vector2());
    ASSERT_NE(nullptr, walk);
    KestStrongRef<TestDefinition<WeaponInfo>> definition(new TestDefinition<WeaponInfo>());
    definition->m_bManaged = true;
    definition->m_bHeapOwned = true;
    // The hands are local nodes while the weapons belong to the character's slots and live longer,
    // so no weapon may still hang from a hand when the test ends.
    KestSceneNode rightHand;
    KestSceneNode leftHand;
    WeaponHandle* first = AddPlayingWeapon(m_Character->GetWeaponSlot(0), definition.Get());
    WeaponHandle* second = AddPlayingWeapon(m_Character->GetWeaponSlot(1), definition.Get());
    ASSERT_EQ(first, m_Character->GetWeaponSlot(0).GetActiveWeapon());
    first->SetParent(&rightHand);
    second->SetParent(&leftHand);
    // A weapon that is not playing is no slot's active weapon and stays where it is.
    WeaponHandle* paused = AddPlayingWeapon(m_Character->GetWeaponSlot(1), definition.Get());
    paused->SetParent(&leftHand);
    paused->Pause();

    // Leaving Walk does the detaching, and it covers both slots, not just the first.
    Enter("AirSpecial", Vector2());
    EXPECT_EQ(nullptr, first->GetParent());
    EXPECT_EQ(nullptr, second->GetParent());
    EXPECT_EQ(&leftHand, paused->GetParent());
    // The switch left this weapon on the hand, so the test takes it off before the local node is
    // destroyed.
    paused->SetParent(nullptr);
}
