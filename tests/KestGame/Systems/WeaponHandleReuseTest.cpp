// A weapon made after one went takes the old one's memory, constructed anew: nothing of the
// old weapon (definition, state, ammunition, parts, children, owner, holders) stays.

#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include "KestGame/Systems/WeaponTestSupport.h"
#include "Support/KestCountingNew.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

const char kBullet[] = "<Definition><Physics><Body><Entity Type='Circle' Radius='2' Density='1'>"
                       "<CategoryBits><Bit Type='Projectile'/></CategoryBits></Entity></Body></Physics>"
                       "<ProjectileInfo Name='Bullet'><Range Distance='1000'/></ProjectileInfo></Definition>";
// Six rounds, so one shot still leaves ammunition: the zero read from the next weapon cannot be a
// cartridge that merely ran out.
const char kRifle[] = "<Definition><WeaponInfo Name='Rifle' Identifier='rifle'></WeaponInfo>"
                      "<Projectile Path='Projectiles/Bullet.xml' LaunchForce='300'/>"
                      "<FireParams FireDelay='0.5' ReloadTime='0.25' CartridgeSize='6'/></Definition>";

/// A longer weapon class: its memory is not another class's.
class LongWeapon : public WeaponHandle
{
public:
    // These bytes make the class larger than WeaponHandle, so a block kept from a plain weapon is
    // too short for it.
    char m_Extra[96] = {};
};

class WeaponHandleReuseTest : public SystemsFixture
{
protected:
    void AfterSetUp() override
    {
        SystemsFixture::AfterSetUp();
        // The spare blocks are held statically and outlive a test, so they are dropped first;
        // otherwise the exact counts below would depend on the tests run before.
        WeaponHandle::ReleaseSpareBlocks();
        Write("Projectiles/Bullet.xml", kBullet);
        Write("Weapons/Rifle.xml", kRifle);
        // The registry is one shared instance, so the type is registered only when an earlier test
        // has not done it already.
        if (!NodeTypeRegistry<WeaponHandle>::Instance().Find(*WeaponHandle::StaticType()))
            RegisterNodeType<WeaponHandle, WeaponHandle>();
    }
    void BeforeTearDown() override
    {
        WeaponHandle::ReleaseSpareBlocks();
        SystemsFixture::BeforeTearDown();
    }
};

}  // namespace

TEST_F(WeaponHandleReuseTest, AWeaponMadeAfterOneWentTakesItsMemoryAndNothingOfIt)
{
    KestStrongRef<KestSceneNode> child(NewManaged<KestSceneNode>());
    KestStrongRef<GameObject> owner(NewManaged<GameObject>());
    KestWeakRef<WeaponHandle> old;
    // Once the weapon has gone this is only an address to compare with the next weapon's; it must
    // not be dereferenced.
    WeaponHandle* used = nullptr;
    {
        KestStrongRef<WeaponHandle> weapon(NewWeaponOfType(*WeaponHandle::StaticType()));
        ASSERT_TRUE(weapon.Get());
        used = weapon.Get();
        // The weak reference does not keep the weapon alive, so the end of the inner scope still
        // destroys it.
        old.Set(used);
        ASSERT_EQ(1, m_Services->CreateWeapon("WeaponHandleReuseTest", "Weapons/Rifle.xml", used, owner.Get()));
        weapon->Play();
        ASSERT_TRUE(weapon->Fire(owner.Get(), Vector2(1.0f, 0.0f), Vector2(0.0f, 0.0f)));
        ASSERT_NE(nullptr, weapon->GetWeaponInfo());
        ASSERT_NE(WeaponHandle::kFireStateIdle, weapon->GetFireState());
        ASSERT_NE(0, weapon->GetAmmo());
        child->SetParent(used);
        ASSERT_EQ(1, weapon->GetChildCount());
    }
    // Destroyed for real: its holders read null and its child is let go.
    EXPECT_EQ(nullptr, old.Get());
    EXPECT_EQ(nullptr, child->GetParent());
    EXPECT_EQ(1, WeaponHandle::GetSpareBlockCount());

    // The counter is read on both sides of the creation: an unchanged value means the new weapon
    // came from the kept block and not from the heap.
    const uint64_t before = KestAllocationCount();
    KestStrongRef<WeaponHandle> next(NewWeaponOfType(*WeaponHandle::StaticType()));
    EXPECT_EQ(before, KestAllocationCount());
    // Fatal, because the checks that follow show a fresh construction only if this is the very
    // memory the old weapon used.
    ASSERT_EQ(used, next.Get());
    EXPECT_EQ(0, WeaponHandle::GetSpareBlockCount());
    EXPECT_EQ(nullptr, next->GetWeaponInfo());
    EXPECT_EQ(WeaponHandle::kFireStateIdle, next->GetFireState());
    EXPECT_EQ(0, next->GetAmmo());
    EXPECT_EQ(0.0f, next->GetLaunchForce());
    EXPECT_EQ(nullptr, next->GetOwner());
    EXPECT_EQ(nullptr, next->GetBackpack());
    EXPECT_EQ(nullptr, next->GetParent());
    EXPECT_EQ(0, next->GetChildCount());
    EXPECT_FALSE(next->IsReleased());
    EXPECT_EQ(1, next->GetStrongCount());
    EXPECT_EQ(0, next->GetWeakCount());
    EXPECT_TRUE(next->m_bHeapOwned);
}

TEST_F(WeaponHandleReuseTest, KeptMemoryIsBoundedAndGoesOnlyToAWeaponOfItsSize)
{
    {
        // All of these weapons live at once, so each needs its own block. When the vector goes,
        // four more blocks than the limit come back and the count must stop at the limit.
        std::vector<KestStrongRef<WeaponHandle>> many(WeaponHandle::kMaxSpareBlocks + 4);
        for (KestStrongRef<WeaponHandle>& weapon : many)
            weapon = NewWeaponOfType(*WeaponHandle::StaticType());
    }
    EXPECT_EQ(WeaponHandle::kMaxSpareBlocks, WeaponHandle::GetSpareBlockCount());

    // A longer class takes no block of the plain one's size.
    LongWeapon* longer = new LongWeapon();
    EXPECT_EQ(WeaponHandle::kMaxSpareBlocks, WeaponHandle::GetSpareBlockCount());
    // With the plain blocks gone, the single block counted after the delete can only be the longer
    // weapon's.
    WeaponHandle::ReleaseSpareBlocks();
    delete longer;
    ASSERT_EQ(1, WeaponHandle::GetSpareBlockCount());
    const uint64_t before = KestAllocationCount();
    LongWeapon* again = new LongWeapon();
    EXPECT_EQ(before, KestAllocationCount());
    EXPECT_EQ(0, WeaponHandle::GetSpareBlockCount());
    delete again;
}
