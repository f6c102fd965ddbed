// The foot soldiers under a game whose view ends at x 960: the RPG soldier arms within 125 of
// that edge and stays armed, then fires every 4 s only facing left at a player on its left (its
// timer holding otherwise); the flamethrower soldier starts its flame once within 50, never
// while its weapon is not playing, and again after a new activation.

#include "HuntGame/Objects/HuntEnemyTestSupport.h"

#include "HuntGame/Objects/DabbetHunterSoldiers.h"

#include <gtest/gtest.h>

namespace
{

class DabbetHunterSoldiersTest : public HuntEnemyFixture
{
protected:
    /// A soldier of type T facing left at (x, 100) with a counting weapon.
    template <class T>
    T* MakeSoldier(float x, CountingWeapon** weapon)
    {
        T* soldier = Make<T>(x, 100.0f);
        soldier->SetFacing(-1);
        *weapon = Arm(soldier);
        return soldier;
    }
};

} // namespace

TEST_F(DabbetHunterSoldiersTest, TheRPGSoldierArmsWithin125OfTheViewsRightEdgeAndStaysArmed)
{
    MakePlayer(0.0f, 100.0f);
    // The soldier's left edge is x - 10: it arms once x - 10 - 125 <= 960.
    CountingWeapon* far = nullptr;
    DabbetHunterEnemySoldierRPG* waiting = MakeSoldier<DabbetHunterEnemySoldierRPG>(1095.5f, &far);
    CountingWeapon* weapon = nullptr;
    DabbetHunterEnemySoldierRPG* soldier = MakeSoldier<DabbetHunterEnemySoldierRPG>(1095.0f, &weapon);

    // Arming is all that happens in its update; the first rocket leaves in the next.
    Step();
    EXPECT_EQ(DabbetHunterEnemySoldierRPG::kArmed, soldier->GetFiringState());
    EXPECT_EQ(0, weapon->m_Shots);
    Step();
    EXPECT_EQ(1, weapon->m_Shots);
    EXPECT_LT(weapon->m_LastDirection.x, 0.0f);  // at the player
    EXPECT_FLOAT_EQ(4.0f, soldier->GetFireCooldown());

    // The view leaves it behind on the right: armed still, one rocket every 4 s.
    Place(soldier, 3000.0f, 100.0f);
    Step(31);
    EXPECT_EQ(1, weapon->m_Shots);
    Step();
    EXPECT_EQ(2, weapon->m_Shots);
    EXPECT_EQ(DabbetHunterEnemySoldierRPG::kArmed, soldier->GetFiringState());

    EXPECT_EQ(DabbetHunterEnemySoldierRPG::kWaiting, waiting->GetFiringState());
    EXPECT_EQ(0, far->m_Shots);

    // A new activation waits to arm again.
    soldier->Respawn(3000.0f, 100.0f, -1, TypeName("Idle"), 0);
    EXPECT_EQ(DabbetHunterEnemySoldierRPG::kWaiting, soldier->GetFiringState());
}

TEST_F(DabbetHunterSoldiersTest, TheRPGSoldierFiresOnlyFacingLeftAtAPlayerOnItsLeft)
{
    TestCharacter* player = MakePlayer(0.0f, 100.0f);
    CountingWeapon* weapon = nullptr;
    DabbetHunterEnemySoldierRPG* soldier = MakeSoldier<DabbetHunterEnemySoldierRPG>(900.0f, &weapon);
    Step(2);
    ASSERT_EQ(1, weapon->m_Shots);
    Step(8);
    ASSERT_FLOAT_EQ(3.0f, soldier->GetFireCooldown());

    struct Case
    {
        int32_t facing;
        float playerX;
    } holds[] = {
        {1, 0.0f},      // facing right
        {-1, 1000.0f},  // the player on its right
        {-1, 900.0f},   // level with the player
    };
    for (const Case& c : holds)
    {
        SCOPED_TRACE(testing::Message() << "facing " << c.facing << ", player at " << c.playerX);
        soldier->SetFacing(c.facing);
        Place(player, c.playerX, 100.0f);
        Step(8);
        EXPECT_FLOAT_EQ(3.0f, soldier->GetFireCooldown());
        EXPECT_EQ(1, weapon->m_Shots);
        EXPECT_FLOAT_EQ(float(c.facing), soldier->GetWeaponSlotAimDirection(0).x);  // straight ahead
        EXPECT_FLOAT_EQ(0.0f, soldier->GetWeaponSlotAimDirection(0).y);
    }

    soldier->SetFacing(-1);
    Place(player, 0.0f, 100.0f);
    Step(23);
    EXPECT_EQ(1, weapon->m_Shots);
    Step();
    EXPECT_EQ(2, weapon->m_Shots);
}

TEST_F(DabbetHunterSoldiersTest, WithoutAPlayerTheRPGSoldierArmsAndFiresAlongItsLastAim)
{
    CountingWeapon* weapon = nullptr;
    DabbetHunterEnemySoldierRPG* soldier = MakeSoldier<DabbetHunterEnemySoldierRPG>(900.0f, &weapon);
    soldier->SetFirstWeaponSlotAim(Vector2(0.0f, 1.0f), Vector2(5.0f, 6.0f));
    Step(2);
    ASSERT_EQ(1, weapon->m_Shots);
    EXPECT_FLOAT_EQ(1.0f, weapon->m_LastDirection.y);
    EXPECT_FLOAT_EQ(5.0f, weapon->m_LastTarget.x);
}

TEST_F(DabbetHunterSoldiersTest, TheFlamethrowerStartsItsFlameOnceWithin50OfTheViewsRightEdge)
{
    MakePlayer(0.0f, 100.0f);
    CountingWeapon* far = nullptr;
    DabbetHunterEnemySoldierFlamethrower* waiting = MakeSoldier<DabbetHunterEnemySoldierFlamethrower>(1020.5f, &far);
    CountingWeapon* weapon = nullptr;
    DabbetHunterEnemySoldierFlamethrower* soldier = MakeSoldier<DabbetHunterEnemySoldierFlamethrower>(1020.0f, &weapon);

    // It starts in the update that finds it near, aimed at the player.
    Step();
    EXPECT_EQ(1, weapon->m_Shots);
    EXPECT_LT(weapon->m_LastDirection.x, 0.0f);
    EXPECT_EQ(DabbetHunterEnemySoldierFlamethrower::kStarted, soldier->GetFlameState());
    Step();
    EXPECT_EQ(DabbetHunterEnemySoldierFlamethrower::kDone, soldier->GetFlameState());
    Step(20);
    EXPECT_EQ(1, weapon->m_Shots);
    EXPECT_EQ(0, far->m_Shots);
    EXPECT_EQ(DabbetHunterEnemySoldierFlamethrower::kWaiting, waiting->GetFlameState());

    soldier->Respawn(1020.0f, 100.0f, -1, TypeName("Idle"), 0);
    EXPECT_EQ(DabbetHunterEnemySoldierFlamethrower::kWaiting, soldier->GetFlameState());
    Step();
    EXPECT_EQ(2, weapon->m_Shots);
}

TEST_F(DabbetHunterSoldiersTest, TheFlamethrowerWaitsWhileItsWeaponIsNotPlaying)
{
    CountingWeapon* weapon = nullptr;
    DabbetHunterEnemySoldierFlamethrower* soldier = MakeSoldier<DabbetHunterEnemySoldierFlamethrower>(500.0f, &weapon);
    weapon->Pause();
    Step(5);
    EXPECT_EQ(DabbetHunterEnemySoldierFlamethrower::kWaiting, soldier->GetFlameState());
    EXPECT_EQ(0, weapon->m_Shots);

    weapon->Play();
    Step();
    EXPECT_EQ(1, weapon->m_Shots);
}
