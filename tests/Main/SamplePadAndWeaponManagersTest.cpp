// The sample game's data for the virtual pad and the weapon handle managers is what their
// code asks for: the pad binds every part from its two layouts, and every manager listed
// binds its definition and carries a weapon of the catalogue.

#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/IPhoneEngine/Core/GameEntryHooks.h"
#include "KestGame/Manager/Game/GameEntry.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Input/VirtualControlSystem.h"
#include "KestGame/Systems/WeaponHandleManager.h"
#include "KestGame/Systems/WeaponSystem.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"
#include "Main/DabbetHunterEntry.h"

#include "Support/KestEngineFixture.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace
{
namespace fs = std::filesystem;

// Tests run in tests/; the project root is one up.
const char kPadDataFolder[] = "../data";
const char kTag[] = "SamplePadAndWeaponManagersTest";

/// The framework's game with its object services installed and the weapon lists read, as its
/// Init does.
class ServicesGame : public cGameBase
{
public:
    void Install() { InstallObjectServices(); }
    bool LoadWeapons()
    {
        return LoadWeaponList("Weapons//Weapons.xml") && LoadWeaponManagerList("Weapons//WeaponManagers.xml");
    }
};

class SamplePadAndWeaponManagersTest : public KestEngineFixture<KestTestGraphics>
{
protected:
    SamplePadAndWeaponManagersTest() : KestEngineFixture<KestTestGraphics>(fs::absolute(kPadDataFolder).string()) {}
    void AfterSetUp() override
    {
        InstallDabbetHunterEntry();
        m_Game.reset(new ServicesGame());
        m_Game->Install();
        m_Game->GetCamera(1)->SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
    }
    void BeforeTearDown() override
    {
        m_Game.reset();
        SetGameCreateFunction(nullptr);
        SetGameEntryHooks(nullptr);
    }

    std::unique_ptr<ServicesGame> m_Game;
};

/// Nothing logged at the warning level or above (a file missing or not read whole says so).
void ExpectNoWarningOrError(const KestTestLog& log)
{
    for (const KestTestLog::Entry& entry : log.m_Entries)
        EXPECT_LT(entry.level, 2) << entry.message;
}

TEST_F(SamplePadAndWeaponManagersTest, ThePadBindsEveryPartFromTheSampleLayouts)
{
    // The test graphics draw nothing, so the pictures' resources log; what the layouts hold
    // is checked by the parts bound (and each file reads whole: SampleGameTest).
    VirtualJoystick joystick;
    ASSERT_EQ(1, joystick.Init());
    ASSERT_NE(nullptr, joystick.GetLeftStick());
    EXPECT_NE(nullptr, joystick.GetLeftStick()->GetBaseSprite());
    EXPECT_NE(nullptr, joystick.GetLeftStick()->GetKnobSprite());
    EXPECT_NE(nullptr, joystick.GetLeftSlide());
    ASSERT_NE(nullptr, joystick.GetRightSlide());
    // The gauge inside 'B   ' gives its full size from its ScaleX.
    ASSERT_NE(nullptr, joystick.GetGauge());
    EXPECT_FLOAT_EQ(40.0f, joystick.GetGaugeFullSize());
    for (const TypeId& name : {TypeId('A', ' ', ' ', ' '), TypeId('X', ' ', ' ', ' '), TypeId('B', ' ', ' ', ' ')})
        EXPECT_NE(nullptr, joystick.GetRightSlide()->FindChild(name, 1, *KestButton::StaticType()));
}

TEST_F(SamplePadAndWeaponManagersTest, EveryListedManagerCarriesAWeaponOfTheCatalogue)
{
    KestTestLog log;
    ASSERT_TRUE(m_Game->LoadWeapons());
    EXPECT_EQ(2, m_Game->GetSystems().m_WeaponHandleManagerManager.GetPrototypeCount());
    const struct
    {
        const char* path;
        const char* weapon;
    } managers[] = {{"Weapons//Managers//MountedGunBurst//Definition.xml", "MachineGun"},
                    {"Weapons//Managers//MountedRifle//Definition.xml", "SniperRifle"}};
    for (const auto& manager : managers)
    {
        const char* path = manager.path;
        KestStrongRef<WeaponHandleManagerHandle> handle(m_Game->NewWeaponHandleManager());
        ASSERT_NE(nullptr, handle.Get());
        ASSERT_EQ(1, m_Game->CreateWeaponHandleManager(kTag, path, handle.Get())) << path;
        EXPECT_EQ(1, handle->SetupWeapon(nullptr, Vector2(1.0f, 0.0f), nullptr, 0, false)) << path;
        ASSERT_NE(nullptr, handle->GetWeapon()) << path;
        // A missing weapon file would still give a definition, with no identifier.
        const WeaponInfo* weapon = handle->GetWeapon()->GetWeaponInfo();
        ASSERT_NE(nullptr, weapon) << path;
        EXPECT_STREQ(manager.weapon, weapon->GetIdentifierText()) << path;
    }
    ExpectNoWarningOrError(log);
}
}  // namespace
