// The arm rig of a behaviour: which arms are mounted for which weapons, hands and depths, the
// backpack order, the arm angle clamps, lead aim and dropping a target behind the owner.

#include "KestGame/Objects/GameCharacter/CharacterTestSupport.h"

#include "KestGame/Systems/WeaponSystem.h"

#include "Support/KestSpriteTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

/// A behaviour whose sockets the test hands it and which records the arm calls.
class behaviourArmsProbe : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourArmsProbe, "Idle")

    struct ArmCall
    {
        // The weapon's ArmType, or 'defa' for a side on which no weapon is mounted.
        TypeId armType;
        // True leaves the right side out of the call. A two-handed weapon sends both flags false,
        // a single side sends the other side's flag true.
        bool skipRight;
        bool skipLeft;
    };

    void OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool) override {}
    // EquipWeapons reaches the arms through this override, so the order and the flags of its
    // requests can be checked without real arm sets. It has to fill the rig as well as record,
    // because a weapon is then hung on the hand node found there.
    void SetUpArms(const TypeId& armType, bool skipRight, bool skipLeft) override
    {
        m_ArmCalls.push_back({armType, skipRight, skipLeft});
        // The arm nodes the sets would give: a plain node per side, so the hands exist.
        for (int side = 0; side < 2; ++side)
        {
            // A skipped side keeps the rig entries it had, so the call for the left arm doesn't
            // undo the one for the right.
            if (side == 0 ? skipRight : skipLeft)
                continue;
            m_Arms[side].SetName(side == 0 ? TypeId('r', 'i', 'g', 'h') : TypeId('l', 'e', 'f', 't'));
            // The rig is indexed by side, so each left entry must directly follow its right one.
            // One node serves as both arm and hand, which is why the tests expect a mounted
            // weapon's parent to be m_Arms[side].
            m_ArmRig[kRigRightArm + side].Set(&m_Arms[side]);
            m_ArmRig[kRigRightHand + side].Set(&m_Arms[side]);
        }
    }
    // Notes each weapon offered, refused or not, and answers true just for m_WeaponWithBackpack.
    // The null check keeps an empty slot from matching while that field is still null. The real
    // attaching is reached with the qualified call behaviour::AttachBackpack.
    bool AttachBackpack(GameObject* weapon) override
    {
        m_Backpacks.push_back(weapon);
        return weapon && weapon == m_WeaponWithBackpack;
    }
    // Side 0 is right and 1 is left. A side left without a socket can't take its weapon, which is
    // then paused.
    void SetSocket(int side, KestSceneNode* socket) { m_ArmRig[kRigRightArmSocket + side].Set(socket); }
    void SetBodySprite(KestSpriteHandle* body) { m_BodySprite.Set(body); }

    std::vector<ArmCall> m_ArmCalls;
    std::vector<GameObject*> m_Backpacks;
    GameObject* m_WeaponWithBackpack = nullptr;
    KestSceneNode m_Arms[2];
};

namespace
{

/// A weapon whose backpack node the test gives (binding copies the definition's, which needs
/// the engine's file system).
class BackpackWeapon : public WeaponHandle
{
public:
    void SetBackpack(KestSceneNode* backpack) { m_Backpack.Set(backpack); }
};

class BehaviourArmsTest : public ::testing::Test
{
protected:
    BehaviourArmsTest() : m_Scene(0.0f)
    {
        // The fixture is built anew for each test, but the behaviour type needs registering once
        // per process, hence the static flag.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterBehaviourType<behaviourArmsProbe>();
        }
    }
    // A mounted weapon hangs on an arm node inside a character's probe. The destructor's body runs
    // before the members are destroyed, so both ends of that link still exist when it is cut.
    ~BehaviourArmsTest() override
    {
        for (KestStrongRef<WeaponHandle>& weapon : m_Weapons)
            weapon->SetParent(nullptr);
    }

    TestCharacter* MakeCharacter(bool player)
    {
        CharacterDefinition* definition =
            NewCharacterDefinition(BoxEntity("BodyBox", 20.0f, 40.0f, CharacterFilter()));
        AddTestBehaviour(definition, "Idle", "behaviourArmsProbe");
        TestCharacter* character = m_Scene.MakeCharacter(definition, 0.0f, 100.0f, "Hero", player);
        // The behaviour exists once the character has respawned into "Idle"; Probe relies on that.
        character->Respawn(0.0f, 100.0f, 1, TypeName("Idle"), 0);
        return character;
    }

    behaviourArmsProbe* Probe(GameCharacter* character)
    {
        // The cast is unchecked. It holds because MakeCharacter maps "Idle", the behaviour it
        // starts, to behaviourArmsProbe.
        return static_cast<behaviourArmsProbe*>(character->GetCurrentBehaviour());
    }

    /// A weapon bound to a definition read from the attributes, in the slot's group 0.
    template <class Weapon = WeaponHandle>
    Weapon* GiveWeapon(GameCharacter* character, int slot, const char* fireAttributes,
                       const char* projectileAttributes = "")
    {
        TestDefinition<WeaponInfo>* definition = new TestDefinition<WeaponInfo>();
        // The attribute strings are pasted into the tags as they are, so they must be well-formed
        // and quoted, such as "ArmType='pist'". An empty string leaves the element without further
        // attributes.
        definition->ReadXml((std::string("<Definition><WeaponInfo Identifier='gun'/><FireParams ") + fireAttributes +
                             "/><Projectile " + projectileAttributes + "/></Definition>")
                                .c_str());
        Weapon* weapon = new Weapon();
        weapon->m_bManaged = true;
        weapon->m_bHeapOwned = true;
        // The fixture's own reference keeps the weapon alive for the whole test, so the raw
        // pointer returned stays usable whatever the slot does with its entry.
        m_Weapons.emplace_back(weapon);
        definition->Bind(weapon, "test");
        WeaponSlotEntry* entry = WeaponSlotEntry::Create();
        entry->SetWeapon(weapon);
        character->GetWeaponSlot(slot).AddEntry(0, entry);
        character->GetWeaponSlot(slot).SelectGroup(0);
        return weapon;
    }

    /// A body sprite on a one-frame sheet with the locators (the sheet's extra flags given).
    KestSpriteHandle* MakeBodySprite(const std::vector<std::pair<std::string, std::pair<float, float>>>& locators,
                                     uint8_t flags = 0)
    {
        KestSheetLayout layout;
        layout.frameCount = 1;
        layout.flags = flags;
        // One frame means one position per locator, hence the single-element list.
        for (const auto& locator : locators)
            layout.locators.emplace_back(locator.first, std::vector<std::pair<float, float>>{locator.second});
        // The sheet is kept for as long as the fixture, since the body bound to it is used after
        // this method returns.
        m_Sheets.push_back(KestMakeSheet(layout));
        KestSpriteHandle* body = AddTestNode<KestSpriteHandle>(&m_Bodies, "body");
        m_Sheets.back()->Bind(body, "test");
        return body;
    }

    CharacterWorldFixture m_Scene;
    // Declared before m_Bodies and so destroyed after it: the sprites go before the sheets they
    // are bound to.
    std::vector<KestStrongRef<KestTestSpriteSheet>> m_Sheets;
    KestSceneNode m_Bodies;
    std::vector<KestStrongRef<WeaponHandle>> m_Weapons;
    // Index 0 is right, 1 is left. The tests need them just to be present: the weapons end up on
    // the probe's arm nodes, not on these.
    KestSceneNode m_Sockets[2];
};

} // namespace

TEST_F(BehaviourArmsTest, WithoutWeaponsBothDefaultArmSetsAreMounted)
{
    TestCharacter* character = MakeCharacter(true);
    behaviourArmsProbe* probe = Probe(character);
    probe->EquipWeapons();
    // One call per side, right first, each skipping the other side.
    ASSERT_EQ(2u, probe->m_ArmCalls.size());
    EXPECT_EQ(TypeId('d', 'e', 'f', 'a'), probe->m_ArmCalls[0].armType);
    EXPECT_FALSE(probe->m_ArmCalls[0].skipRight);
    EXPECT_TRUE(probe->m_ArmCalls[0].skipLeft);
    EXPECT_EQ(TypeId('d', 'e', 'f', 'a'), probe->m_ArmCalls[1].armType);
    EXPECT_TRUE(probe->m_ArmCalls[1].skipRight);
    EXPECT_FALSE(probe->m_ArmCalls[1].skipLeft);
}

TEST_F(BehaviourArmsTest, ATwoHandedFirstWeaponTakesBothArmsAndTheSecondStaysUnmounted)
{
    TestCharacter* character = MakeCharacter(true);
    WeaponHandle* rifle = GiveWeapon(character, 0, "TwoHanded='true' ArmType='rifl'");
    WeaponHandle* pistol = GiveWeapon(character, 1, "ArmType='pist'");
    behaviourArmsProbe* probe = Probe(character);
    // Both sockets are given, so the pistol can't be left out for want of one: the two-handed
    // rifle alone keeps it off the left hand.
    probe->SetSocket(0, &m_Sockets[0]);
    probe->SetSocket(1, &m_Sockets[1]);
    probe->EquipWeapons();
    ASSERT_EQ(1u, probe->m_ArmCalls.size());
    EXPECT_EQ(TypeId('r', 'i', 'f', 'l'), probe->m_ArmCalls[0].armType);
    EXPECT_FALSE(probe->m_ArmCalls[0].skipRight);
    EXPECT_FALSE(probe->m_ArmCalls[0].skipLeft);
    EXPECT_EQ(&probe->m_Arms[0], rifle->GetParent());
    EXPECT_EQ(kSceneNodePlaying, rifle->GetState());
    EXPECT_NE(&probe->m_Arms[1], pistol->GetParent());
}

TEST_F(BehaviourArmsTest, OneHandedWeaponsGoIntoTheirOwnHandsAndWithoutASocketArePaused)
{
    TestCharacter* character = MakeCharacter(true);
    WeaponHandle* right = GiveWeapon(character, 0, "ArmType='pist'");
    WeaponHandle* left = GiveWeapon(character, 1, "ArmType='knif'");
    behaviourArmsProbe* probe = Probe(character);
    probe->SetSocket(0, &m_Sockets[0]);  // no left socket
    probe->EquipWeapons();
    ASSERT_EQ(2u, probe->m_ArmCalls.size());
    // The right weapon asks for its own side alone, which leaves the left to the second call.
    EXPECT_EQ(TypeId('p', 'i', 's', 't'), probe->m_ArmCalls[0].armType);
    EXPECT_TRUE(probe->m_ArmCalls[0].skipLeft);
    // The left weapon has nothing to hang on: paused, and the left side gets the default arms.
    EXPECT_EQ(TypeId('d', 'e', 'f', 'a'), probe->m_ArmCalls[1].armType);
    EXPECT_TRUE(probe->m_ArmCalls[1].skipRight);
    EXPECT_EQ(&probe->m_Arms[0], right->GetParent());
    EXPECT_EQ(kSceneNodePlaying, right->GetState());
    EXPECT_EQ(kSceneNodePaused, left->GetState());
}

TEST_F(BehaviourArmsTest, TheFirstSlotsBackpackWins)
{
    TestCharacter* character = MakeCharacter(true);
    WeaponHandle* right = GiveWeapon(character, 0, "ArmType='pist'");
    WeaponHandle* left = GiveWeapon(character, 1, "ArmType='pist'");
    behaviourArmsProbe* probe = Probe(character);
    // No sockets are set in this test: a backpack is offered even when its weapon can't be
    // mounted.
    probe->m_WeaponWithBackpack = right;
    probe->EquipWeapons();
    // The first true answer ends the search, so the left weapon isn't asked.
    ASSERT_EQ(1u, probe->m_Backpacks.size());
    EXPECT_EQ(right, probe->m_Backpacks[0]);
    probe->m_Backpacks.clear();
    probe->m_WeaponWithBackpack = left;
    probe->EquipWeapons();
    // Here the right weapon is asked first and refuses, which makes the left one the second entry.
    ASSERT_EQ(2u, probe->m_Backpacks.size());
    EXPECT_EQ(left, probe->m_Backpacks[1]);
}

TEST_F(BehaviourArmsTest, ArmAnglesClampFurtherForThePlayerAndStayLevelForAHorizontalAim)
{
    // The limit is 75 degrees either way for the player and 55 for others: straight down is -90
    // and becomes -75 or -55, while 45 passes unchanged. The angle is relative to the facing, so
    // (-1, 0) facing left is 0.
    struct Case
    {
        bool player;
        int facing;
        Vector2 aim;
        float angle;
    } cases[] = {
        {true, 1, Vector2(0.0f, -1.0f), -75.0f}, {false, 1, Vector2(0.0f, -1.0f), -55.0f},
        {true, 1, Vector2(0.0f, 1.0f), 75.0f},   {true, 1, Vector2(1.0f, 0.0f), 0.0f},
        {true, -1, Vector2(-1.0f, 0.0f), 0.0f},  {false, 1, Vector2(1.0f, 1.0f), 45.0f},
    };
    for (const Case& c : cases)
    {
        TestCharacter* character = MakeCharacter(c.player);
        character->SetFacing(c.facing);
        character->SetFirstWeaponSlotAim(c.aim, Vector2(0.0f, 0.0f));
        EXPECT_NEAR(c.angle, Probe(character)->ComputeArmAngle(0), 0.01f)
            << c.player << " " << c.aim.x << "," << c.aim.y;
    }
    // A weapon drawn facing left mirrors the aim's x, then the clamped angle turns the other
    // way: (1, 1) is measured as (-1, 1), 135 degrees, clamped to 75 and negated.
    TestCharacter* character = MakeCharacter(true);
    WeaponHandle* weapon = GiveWeapon(character, 0, "SetupDirectionIsLeft='true'");
    weapon->SetSetupDirectionLeft(true);
    character->SetFirstWeaponSlotAim(Vector2(1.0f, 1.0f), Vector2(0.0f, 0.0f));
    EXPECT_NEAR(-75.0f, Probe(character)->ComputeArmAngle(0), 0.01f);
    // Mirrored, (-1, 0) becomes (1, 0), which is level: there is nothing to clamp or to turn
    // round.
    character->SetFirstWeaponSlotAim(Vector2(-1.0f, 0.0f), Vector2(0.0f, 0.0f));
    EXPECT_NEAR(0.0f, Probe(character)->ComputeArmAngle(0), 0.01f);
}

TEST_F(BehaviourArmsTest, LeadAimDividesTheDistanceByLaunchForceAndOwnSpeed)
{
    TestCharacter* character = MakeCharacter(true);
    // Only slot 0 gets a weapon. Slot 1 stays empty so that its launch force of 0 can serve the
    // case without a lead below.
    GiveWeapon(character, 0, "", "LaunchForce='100'");
    behaviourArmsProbe* probe = Probe(character);
    EXPECT_FLOAT_EQ(100.0f, probe->GetFirstSlotLaunchForce());
    EXPECT_FLOAT_EQ(0.0f, probe->GetSecondSlotLaunchForce());

    TestCharacter* target = MakeCharacter(false);
    target->SetVelocity(Vector2(20.0f, 0.0f), false, false);
    const float* at = target->GetWorldPosition();
    const Vector2 origin(at[0] - 300.0f, at[1] - 400.0f);  // 500 away
    // With the owner at rest the divisor is the launch force alone.
    character->SetVelocity(Vector2(0.0f, 0.0f), false, false);
    ASSERT_TRUE(probe->LeadAim(0, target, origin));
    // t = 500 / (100 + 0) = 5: the lead is 100 ahead of the target.
    EXPECT_NEAR(at[0] + 100.0f, character->GetWeaponSlotAimTarget(0).x, 0.05f);
    EXPECT_NEAR(at[1], character->GetWeaponSlotAimTarget(0).y, 0.05f);

    // No launch force on an owner at rest: no lead (and no division by zero).
    ASSERT_TRUE(probe->LeadAim(1, target, origin));
    // Slot 1 has launch force 0 and the owner's speed is 0, so the sum to divide by is 0 and the
    // aim falls on the target's present position.
    EXPECT_NEAR(at[0], character->GetWeaponSlotAimTarget(1).x, 0.05f);
    EXPECT_TRUE(std::isfinite(character->GetWeaponSlotAimDirection(1).x));
}

TEST_F(BehaviourArmsTest, ATargetBehindTheOwnerIsDroppedAndAimIsOffByDefault)
{
    TestCharacter* character = MakeCharacter(true);
    TestCharacter* behind = MakeCharacter(false);
    const float xy[2] = {-200.0f, 100.0f};
    // Characters are made at x = 0, level with the owner, so the target has to be moved left to
    // count as behind.
    behind->SetPosition2D(xy);
    character->SetTarget(behind);
    // TouchAim is called directly, so the target is dropped whether or not the aiming switch is
    // on.
    Probe(character)->TouchAim();
    EXPECT_EQ(nullptr, character->GetTarget());
    EXPECT_FALSE(Probe(character)->Aim(true));
}

TEST_F(BehaviourArmsTest, ABackpackGoesOnTheBodysLocatorAndAnEmptyOneIsNone)
{
    TestCharacter* character = MakeCharacter(true);
    BackpackWeapon* right = GiveWeapon<BackpackWeapon>(character, 0, "ArmType='pist'");
    BackpackWeapon* left = GiveWeapon<BackpackWeapon>(character, 1, "ArmType='pist'");
    // The right weapon's definition names no backpack: its copy is an empty node.
    KestSceneNode empty;
    KestSceneNode tank;
    AddTestNode(&tank, "tank");
    right->SetBackpack(&empty);
    left->SetBackpack(&tank);
    behaviourArmsProbe* probe = Probe(character);
    // The qualified name gets past the probe's recording override to the base method under test.
    EXPECT_FALSE(probe->behaviour::AttachBackpack(left));  // no body sprite yet
    KestSpriteHandle* body = MakeBodySprite({{"Backpack", {0.0f, 12.0f}}});
    probe->SetBodySprite(body);
    KestSceneNode* locator = body->GetLocatorNode("Backpack");
    ASSERT_NE(nullptr, locator);
    EXPECT_FALSE(probe->behaviour::AttachBackpack(right));
    // A refused backpack must not be moved, so its parent is still null.
    EXPECT_EQ(nullptr, empty.GetParent());
    EXPECT_TRUE(probe->behaviour::AttachBackpack(left));
    EXPECT_EQ(locator, tank.GetParent());
    // tank is a local and is destroyed before the fixture's body sprite, so it is taken off the
    // locator first.
    tank.SetParent(nullptr);
}

TEST_F(BehaviourArmsTest, AMirroredSheetMeasuresTheArmFromTheLeftWhenFacingLeft)
{
    TestCharacter* character = MakeCharacter(true);
    behaviourArmsProbe* probe = Probe(character);
    character->SetFacing(-1);
    character->SetFirstWeaponSlotAim(Vector2(-0.70710677f, 0.70710677f), Vector2(0.0f, 0.0f));
    probe->SetBodySprite(MakeBodySprite({}));
    // Facing left, the aim up and to the left is 45 degrees from the facing direction, inside the
    // player's limit of 75.
    EXPECT_NEAR(45.0f, probe->ComputeArmAngle(0), 0.01f);
    // Mirrored: the signed angle from (-1, 0) to (0.71, 0.71) is 135, clamped to 75.
    probe->SetBodySprite(MakeBodySprite({}, kSpriteFlipX));
    EXPECT_NEAR(75.0f, probe->ComputeArmAngle(0), 0.01f);
    // Facing right the mark changes nothing.
    character->SetFacing(1);
    // The aim is turned along with the facing, while the body still has the mirrored sheet: 45
    // comes out unclamped, as with a plain one.
    character->SetFirstWeaponSlotAim(Vector2(0.70710677f, 0.70710677f), Vector2(0.0f, 0.0f));
    EXPECT_NEAR(45.0f, probe->ComputeArmAngle(0), 0.01f);
}

TEST_F(BehaviourArmsTest, TheSlotsMuzzleIsTheWeaponsMuzzleElseTheWeaponItself)
{
    TestCharacter* character = MakeCharacter(true);
    WeaponHandle* weapon = GiveWeapon(character, 0, "ArmType='pist'");
    // With no scene graph bound yet, the muzzle is expected at exactly this position.
    weapon->SetPosition(100.0f, 50.0f);
    behaviourArmsProbe* probe = Probe(character);
    Vector2 muzzle;
    ASSERT_TRUE(probe->GetFirstSlotMuzzle(&muzzle));
    EXPECT_FLOAT_EQ(100.0f, muzzle.x);
    EXPECT_FLOAT_EQ(50.0f, muzzle.y);
    // The second slot has no weapon, so there is no position to give and the answer is false.
    EXPECT_FALSE(probe->GetSecondSlotMuzzle(&muzzle));

    KestStrongRef<KestSceneNode> root(new KestSceneNode());
    root->m_bManaged = true;
    root->m_bHeapOwned = true;
    KestSceneNode* main = AddTestNode(root.Get(), "main");
    AddTestNode(main, "muzz")->SetPosition(30.0f, 5.0f);
    weapon->SetSceneGraphRoot(root.Get());
    root->SetParent(weapon);
    // The tree is complete and hung on the weapon before it is bound. From then on the "muzz" node
    // counts, placed relative to the weapon: 100 + 30 and 50 + 5.
    weapon->BindSceneGraph();
    ASSERT_TRUE(probe->GetFirstSlotMuzzle(&muzzle));
    EXPECT_FLOAT_EQ(130.0f, muzzle.x);
    EXPECT_FLOAT_EQ(55.0f, muzzle.y);
}

TEST_F(BehaviourArmsTest, LeavingABehaviourTakesTheActiveWeaponsBackpackOff)
{
    TestCharacter* character = MakeCharacter(true);
    BackpackWeapon* right = GiveWeapon<BackpackWeapon>(character, 0, "ArmType='pist'");
    right->Play();
    // Guards the precondition: the backpack taken off is the active weapon's, and EquipWeapons
    // isn't called here, so the weapon is set playing by hand.
    ASSERT_EQ(right, character->GetWeaponSlot(0).GetActiveWeapon());
    KestSceneNode locator;
    KestSceneNode tank;
    AddTestNode(&tank, "tank");
    right->SetBackpack(&tank);
    // Hung by hand, because the probe's AttachBackpack moves nothing. For the same reason the
    // behaviour entered next can't put it back and hide the result.
    tank.SetParent(&locator);
    // Switching from "Idle" to "Idle" still leaves the old behaviour, which is the step under
    // test.
    character->SwitchBehaviourNow(TypeName("Idle"));
    EXPECT_EQ(nullptr, tank.GetParent());
}
