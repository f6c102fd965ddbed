// Weapon slots: group selection and its faults, temporary weapons running out, the aim
// falling back to straight ahead, firing and its blocks, and the aim offsets.

#include "KestGame/Objects/GameCharacter/CharacterTestSupport.h"
#include "KestGame/Objects/GameCharacter/WeaponSlot.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

namespace
{

/// A weapon that records its shots.
class TestWeapon : public WeaponHandle
{
public:
    // Keeps copies of the aim vectors, since Fire gets them by reference. The owner is a plain
    // pointer, used only for comparison.
    struct Shot
    {
        GameObject* owner;
        Vector2 direction;
        Vector2 target;
    };
    // Always reports a shot, so when FireWeapons returns false in a test the refusal came from the
    // character or its slots and not from the weapon.
    bool Fire(GameObject* owner, const Vector2& aimDirection, const Vector2& aimTarget) override
    {
        m_Shots.push_back(Shot{owner, aimDirection, aimTarget});
        return true;
    }
    std::vector<Shot> m_Shots;
};

// Bound to the RunKnife key, in which the character must not fire; the plain Idle behaviour serves
// as the counterpart in which it may.
class behaviourWeaponTestRunKnife : public TestScriptedBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourWeaponTestRunKnife, "RunKnife")
};

class WeaponSlotTest : public ::testing::Test
{
protected:
    WeaponSlotTest() : m_Scene(0.0f)
    {
        // The constructor runs anew for every test while registered types last for the whole
        // process, so the flag lets the registration happen only once.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterBehaviourType<behaviourWeaponTestRunKnife>();
        }
        m_Definition = new TestDefinition<WeaponInfo>();
        m_Definition->m_bManaged = true;
        m_Definition->m_bHeapOwned = true;
        // m_Definition is a plain pointer; this reference keeps the definition alive for the
        // weapons bound to it.
        m_DefinitionHolder.Set(m_Definition);
    }

    /// A bound weapon in an entry with the remaining time.
    WeaponSlotEntry* NewEntry(float remaining, TestWeapon** weaponOut = nullptr, bool left = false)
    {
        TestWeapon* weapon = new TestWeapon();
        weapon->m_bManaged = true;
        weapon->m_bHeapOwned = true;
        weapon->SetSetupDirectionLeft(left);
        WeaponSlotEntry* entry = WeaponSlotEntry::Create();
        // The entry takes its strong reference first, so the weapon already has an owner when it
        // is bound below.
        entry->SetWeapon(weapon);
        entry->SetRemainingTime(remaining);
        m_Definition->Bind(weapon, "test");
        // Starts paused, so a weapon found playing later was started by SelectGroup.
        weapon->Pause();
        if (weaponOut)
            *weaponOut = weapon;
        // The entry is returned without a strong reference; the caller has to pass it to AddEntry
        // or hold it at once.
        return entry;
    }

    CharacterWorldFixture m_Scene;
    TestDefinition<WeaponInfo>* m_Definition;
    KestStrongRef<TestDefinition<WeaponInfo>> m_DefinitionHolder;
};

} // namespace

TEST_F(WeaponSlotTest, GroupsSelectAndTemporaryWeaponsRunOut)
{
    WeaponSlot slot;
    EXPECT_EQ(2u, slot.GetGroupCount());
    EXPECT_EQ(0, slot.GetSelectedGroup());
    TestWeapon* first = nullptr;
    TestWeapon* second = nullptr;
    slot.AddEntry(0, NewEntry(0.5f, &first));
    slot.AddEntry(0, NewEntry(FLT_MAX, &second));

    // Selecting starts only the front entry of the group. The second waits paused until the first
    // one is gone.
    EXPECT_TRUE(slot.SelectGroup(0));
    EXPECT_EQ(kSceneNodePlaying, first->GetState());
    EXPECT_EQ(kSceneNodePaused, second->GetState());
    EXPECT_EQ(first, slot.GetActiveWeapon());

    // 0.5 - 0.3 leaves 0.2, so nothing changes and the answer is false. The same step again passes
    // zero: the entry is dropped, the next one starts playing and the answer is true.
    EXPECT_FALSE(slot.Update(0.3f));
    EXPECT_TRUE(slot.Update(0.3f));  // run out: the second takes over
    EXPECT_EQ(1u, slot.GetGroup(0)->size());
    EXPECT_EQ(second, slot.GetActiveWeapon());
    // FLT_MAX is about 3.4e38, so even a step of 1e30 gets nowhere near its end.
    EXPECT_FALSE(slot.Update(1.0e30f));  // unlimited never runs out
    EXPECT_EQ(second, slot.GetActiveWeapon());

    // An empty group plays nothing.
    EXPECT_FALSE(slot.SelectGroup(1));
    // An empty group inside the slot is still selected although the call returns false, and the
    // weapon that was playing is paused. An index outside the slot, tried below, changes nothing.
    EXPECT_EQ(1, slot.GetSelectedGroup());
    EXPECT_EQ(kSceneNodePaused, second->GetState());
    EXPECT_EQ(nullptr, slot.GetActiveWeapon());
    EXPECT_FALSE(slot.Update(1.0f));

    // A group outside the slot: false, nothing played, the selection kept.
    EXPECT_TRUE(slot.SelectGroup(0));
    // The slot has groups 0 and 1, so these are the first index past the end, one far past it and
    // a negative one.
    for (int index : {2, 7, -1})
    {
        EXPECT_FALSE(slot.SelectGroup(index)) << index;
        EXPECT_EQ(0, slot.GetSelectedGroup()) << index;
        EXPECT_EQ(second, slot.GetActiveWeapon()) << index;
        EXPECT_FALSE(slot.Update(1.0f)) << index;
    }
}

TEST_F(WeaponSlotTest, PausedWeaponsKeepTheirTimeAndEntriesNeedAGame)
{
    WeaponSlot slot;
    TestWeapon* weapon = nullptr;
    WeaponSlotEntry* entry = NewEntry(1.0f, &weapon);
    slot.AddEntry(0, entry);
    EXPECT_FALSE(slot.Update(5.0f));  // not selected yet: paused
    EXPECT_FLOAT_EQ(1.0f, entry->GetRemainingTime());
    slot.SelectGroup(0);
    // Being selected is not enough for time to pass: the weapon also has to be playing.
    weapon->Pause();
    EXPECT_FALSE(slot.Update(5.0f));
    EXPECT_FLOAT_EQ(1.0f, entry->GetRemainingTime());

    KestStrongRef<WeaponSlotEntry> fresh(WeaponSlotEntry::Create());
    // Init fails without a game but has stored the time by then, so the entry reads 3 and not
    // unlimited.
    EXPECT_FALSE(fresh->Init("Pistol", nullptr, 3.0f));  // no game to make the weapon
    EXPECT_FLOAT_EQ(3.0f, fresh->GetRemainingTime());
}

TEST_F(WeaponSlotTest, AWeaponGivenUpLeavesTheHandAndGoes)
{
    // A weapon leaves its slot when the group is emptied (at each spawn) or when its time has
    // run out: either way it is taken out of the hand that held it and released, not kept
    // alive (and drawn) by the hand's child list.
    const struct
    {
        // Printed when a check fails, to tell the two cases apart.
        const char* how;
        float remaining;
        // Lambdas that capture nothing convert to a plain function pointer, so each case can carry
        // its own way of giving up the weapon.
        void (*giveUp)(WeaponSlot&);
    } cases[] = {{"cleared", FLT_MAX, [](WeaponSlot& slot) { slot.ClearGroup(0); }},
                 {"run out", 0.5f, [](WeaponSlot& slot) { EXPECT_TRUE(slot.Update(1.0f)); }}};
    for (const auto& c : cases)
    {
        KestSceneNode* newHand = new KestSceneNode();
        newHand->m_bManaged = newHand->m_bHeapOwned = true;
        KestStrongRef<KestSceneNode> hand(newHand);
        WeaponSlot slot;
        TestWeapon* weapon = nullptr;
        slot.AddEntry(0, NewEntry(c.remaining, &weapon));
        slot.SelectGroup(0);
        // The hand's child list now holds the weapon besides the slot entry, so dropping the entry
        // alone would not release it.
        weapon->SetParent(hand.Get());
        // A weak reference reads null once the weapon is gone, whereas the plain pointer could no
        // longer be looked at.
        KestWeakRef<TestWeapon> held(weapon);
        c.giveUp(slot);
        EXPECT_EQ(0, hand->GetChildCount()) << c.how;
        EXPECT_EQ(nullptr, held.Get()) << c.how;
        EXPECT_EQ(nullptr, slot.GetActiveWeapon()) << c.how;
    }
}

TEST_F(WeaponSlotTest, AimsFallBackByEachWeaponsSetUpSide)
{
    CharacterDefinition* definition = NewCharacterDefinition(BoxEntity("BodyBox", 40.0f, 80.0f, CharacterFilter()));
    TestCharacter* character = m_Scene.MakeCharacter(definition, 0.0f, 100.0f);
    // Facing left makes the two fallbacks differ: a normal weapon aims along the facing at x = -1,
    // one set up to the left aims the opposite way at x = 1.
    character->SetFacing(-1);
    TestWeapon* left = nullptr;
    TestWeapon* normal = nullptr;
    character->GetWeaponSlot(0).AddEntry(0, NewEntry(FLT_MAX, &left, true));
    character->GetWeaponSlot(1).AddEntry(0, NewEntry(FLT_MAX, &normal, false));
    character->GetWeaponSlot(0).SelectGroup(0);
    character->GetWeaponSlot(1).SelectGroup(0);

    // Setting an aim also sets its weight to 0.35 seconds, which UpdateWeaponAim counts down
    // unless the weapon is firing.
    character->SetFirstWeaponSlotAim(Vector2(0.0f, 1.0f), Vector2(10.0f, 20.0f));
    character->SetSecondWeaponSlotAim(Vector2(0.0f, -1.0f), Vector2(30.0f, 40.0f));
    left->SetFireState(WeaponHandle::kFireStateFiring);
    character->UpdateWeaponAim(0.3f);
    // Two steps are needed: the idle weapon goes from 0.35 to 0.05 and only then below zero, where
    // its direction and target are reset.
    character->UpdateWeaponAim(0.3f);
    // The firing weapon holds its aim; the other one has had its 0.35 s.
    EXPECT_FLOAT_EQ(1.0f, character->GetWeaponSlotAimDirection(0).y);
    EXPECT_FLOAT_EQ(0.35f, character->GetWeaponSlotAimWeight(0));
    EXPECT_FLOAT_EQ(-1.0f, character->GetWeaponSlotAimDirection(1).x);
    EXPECT_FLOAT_EQ(0.0f, character->GetWeaponSlotAimDirection(1).y);
    EXPECT_FLOAT_EQ(0.0f, character->GetWeaponSlotAimTarget(1).x);

    left->SetFireState(WeaponHandle::kFireStateIdle);
    // No longer firing, the first weapon's 0.35 starts to run and is used up by this single step
    // of 0.4.
    character->UpdateWeaponAim(0.4f);
    EXPECT_FLOAT_EQ(1.0f, character->GetWeaponSlotAimDirection(0).x);  // left set-up, facing -1
    EXPECT_FLOAT_EQ(0.0f, character->GetWeaponSlotAimDirection(0).y);
    EXPECT_FLOAT_EQ(0.0f, character->GetWeaponSlotAimTarget(0).y);
}

TEST_F(WeaponSlotTest, FiringIsBlockedWhileDyingAndInRunKnife)
{
    CharacterDefinition* definition = NewCharacterDefinition(BoxEntity("BodyBox", 40.0f, 80.0f, CharacterFilter()));
    AddTestBehaviour(definition, "Idle", "behaviourTestIdle");
    AddTestBehaviour(definition, "RunKnife", "behaviourWeaponTestRunKnife");
    TestCharacter* character = m_Scene.MakeCharacter(definition, 0.0f, 100.0f);
    TestWeapon* weapon = nullptr;
    character->GetWeaponSlot(1).AddEntry(0, NewEntry(FLT_MAX, &weapon));
    // The entry is in the slot, but without SelectGroup there is no active weapon to fire.
    EXPECT_FALSE(character->FireWeapons());  // nothing selected and playing yet
    character->GetWeaponSlot(1).SelectGroup(0);
    character->SetSecondWeaponSlotAim(Vector2(0.0f, 1.0f), Vector2(5.0f, 6.0f));

    EXPECT_TRUE(character->FireWeapons());
    ASSERT_EQ(1u, weapon->m_Shots.size());
    EXPECT_EQ(character, weapon->m_Shots[0].owner);
    EXPECT_FLOAT_EQ(1.0f, weapon->m_Shots[0].direction.y);
    EXPECT_FLOAT_EQ(6.0f, weapon->m_Shots[0].target.y);

    // Firing stops as soon as death is requested, before the character has begun dying.
    for (int state : {GameCharacter::kLifeDeathRequested, GameCharacter::kLifeDying})
    {
        character->SetLifeState(state);
        EXPECT_FALSE(character->FireWeapons()) << state;
    }
    character->SetLifeState(GameCharacter::kLifeAlive);
    character->SwitchBehaviourNow(TypeName("RunKnife"));
    EXPECT_FALSE(character->FireWeapons());
    character->SwitchBehaviourNow(TypeName("Idle"));
    EXPECT_TRUE(character->FireWeapons());
    // Only the first and the last call reached the weapon; the blocked ones in between left no
    // shot behind.
    EXPECT_EQ(2u, weapon->m_Shots.size());
}

TEST_F(WeaponSlotTest, AimOffsetsByInstanceName)
{
    CharacterDefinition* definition = NewCharacterDefinition(BoxEntity("BodyBox", 40.0f, 80.0f, CharacterFilter()));
    // JetPack keeps x = 75 whichever way it faces, while the other names mirror x and keep y.
    const struct
    {
        const char* name;
        Vector2 right;
        Vector2 left;
    } cases[] = {{"JetPack", Vector2(75.0f, -60.0f), Vector2(75.0f, -60.0f)},
                 {"Mech", Vector2(108.0f, 32.0f), Vector2(-108.0f, 32.0f)},
                 {"HeliSmall", Vector2(86.0f, -100.0f), Vector2(-86.0f, -100.0f)},
                 {"Hero", Vector2(55.0f, 5.0f), Vector2(-55.0f, 5.0f)}};
    // One character serves all cases: the offset follows the instance name and facing at the
    // moment of the call, not those it was made with.
    TestCharacter* character = m_Scene.MakeCharacter(definition, 0.0f, 100.0f);
    for (const auto& c : cases)
    {
        character->SetInstanceName(c.name);
        character->SetFacing(1);
        EXPECT_FLOAT_EQ(c.right.x, character->GetAimOffset().x) << c.name;
        EXPECT_FLOAT_EQ(c.right.y, character->GetAimOffset().y) << c.name;
        character->SetFacing(-1);
        EXPECT_FLOAT_EQ(c.left.x, character->GetAimOffset().x) << c.name;
        EXPECT_FLOAT_EQ(c.left.y, character->GetAimOffset().y) << c.name;
    }
}
