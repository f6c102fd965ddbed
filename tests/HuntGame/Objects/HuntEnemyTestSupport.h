#pragma once
// The stage of the hunt enemy tests: an engine whose graphics load the hint's font on the
// test's word, the enemies' physics world and services, and a game object whose world camera
// sees x 0..960 and y 0..640 and answers the services' questions about the view's edges.

#include "HuntGame/Objects/DabbetHunterEnemy.h"

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "HuntGame/Objects/AdoptingCharacterMgr.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Objects/Enemy/EnemyTestSupport.h"
#include "KestGame/Systems/WeaponSystem.h"
#include "Support/KestEngineFixture.h"

#include <memory>
#include <string>
#include <vector>

/// A font without glyphs or pages: enough for a label to hold its texts and play.
class TestFontResource : public KestFontResource
{
public:
    int Load(const char*, const char*, int) override { return 1; }
};

/// Graphics whose fonts load while the test lets them; the names asked for are recorded.
class HuntEnemyGraphics : public KestTestGraphics
{
public:
    int CreateFont(const char* tag, const char* name, ResourceContainer* handle) override
    {
        m_Fonts.push_back(name ? name : "");
        if (!m_bFontsLoad)
            return 0;
        // Made with new: the bound label owns it.
        TestFontResource* font = new TestFontResource();
        font->m_bManaged = true;
        font->m_bHeapOwned = true;
        return font->Bind(handle, tag);
    }
    bool m_bFontsLoad = true;
    std::vector<std::string> m_Fonts;
};

/// The game object, its cameras set by the test.
class HuntEnemyGame : public cGameBase
{
public:
    HuntEnemyGame()
    {
        m_Settings.m_bCameraZoom = false;
        m_PreviousSettings = SetGameSettings(&m_Settings);
    }
    ~HuntEnemyGame() override { SetGameSettings(m_PreviousSettings); }
    using cGameBase::UpdateCameras;

    GameSettings m_Settings;
    GameSettings* m_PreviousSettings = nullptr;
};

/// The enemies' services whose view edges and camera conversions are the game's.
class HuntEnemyServices : public EnemyTestServices
{
public:
    int IsNotLeftOfScreen(GameObject* object, const float* extra) override
    {
        return m_Game->IsNotLeftOfScreen(object, extra);
    }
    int IsNotRightOfScreen(KestSceneNode* node, const float margin[3]) override
    {
        return m_Game->IsNotRightOfScreen(node, margin);
    }
    Vector2 PixelToWorld(const Vector2& pixel) override { return m_Game->PixelToWorld(pixel); }
    Vector2 WorldToScreen(const Vector2& point) override { return m_Game->WorldToScreen(point); }
    Vector2 HudToWorld(const Vector2& point) override { return m_Game->HudToWorld(point); }
    int AddLevelScore(Level* level, int32_t score, int32_t* newScore) override
    {
        m_ScoresAdded.push_back(score);
        return EnemyTestServices::AddLevelScore(level, score, newScore);
    }

    GameCharacterMgr* GetCharacterMgr() override { return m_Characters; }

    HuntEnemyGame* m_Game = nullptr;
    GameCharacterMgr* m_Characters = nullptr;
    std::vector<int32_t> m_ScoresAdded;
};

/// A heap weapon that counts its shots and keeps the aim of the last one.
class CountingWeapon : public WeaponHandle
{
public:
    bool Fire(GameObject* owner, const Vector2& aimDirection, const Vector2& aimTarget) override
    {
        (void)owner;
        ++m_Shots;
        m_LastDirection = aimDirection;
        m_LastTarget = aimTarget;
        return true;
    }
    int m_Shots = 0;
    Vector2 m_LastDirection;
    Vector2 m_LastTarget;
};

/// The engine, the enemies' world with the game's view edges, and a 0.125 s step.
class HuntEnemyFixture : public KestEngineFixture<HuntEnemyGraphics>
{
protected:
    static constexpr float kStep = 0.125f;
    static constexpr float kViewRight = 960.0f;

    void AfterSetUp() override
    {
        m_World.reset(new EnemyWorldFixture(-900.0f));
        m_Game.reset(new HuntEnemyGame());
        m_Graphics->m_Width = 480;
        m_Graphics->m_Height = 320;
        m_Game->GetCamera(0)->SetOrthographic(0.0f, kViewRight, 0.0f, 640.0f);
        m_Game->GetCamera(1)->SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
        m_Game->UpdateCameras();
        m_Services.reset(new HuntEnemyServices());
        m_Services->m_Game = m_Game.get();
        m_Services->m_World = m_World->m_Services.m_World;
        m_Services->m_Physics = m_World->m_Services.m_Physics;
        m_Services->m_WorldPhysics = m_World->m_Services.m_WorldPhysics;
        m_Services->UseEmptyLevel();
        m_World->m_Timer.Update(kStep);
    }
    void BeforeTearDown() override
    {
        DabbetHunterEnemy::ReleaseTargetHint();
        for (KestStrongRef<CountingWeapon>& weapon : m_Weapons)
            weapon->SetParent(nullptr);
        m_Weapons.clear();
        // Each services table puts back the one it found: the last installed goes first.
        m_Services.reset();
        m_World.reset();
        m_Game.reset();
    }

    /// An enemy of type T at (x, y), 20 wide and 40 high (or of the definition given, which
    /// has "Idle"), activated in "Idle".
    template <class T>
    T* Make(float x, float y, const char* name = "Soldier", int32_t score = 0,
            CharacterDefinition* definition = nullptr)
    {
        if (!definition)
            definition = m_World->NewDefinition({{"Idle", "behaviourTestIdle"}}, false);
        definition->m_DefaultScore = score;
        T* enemy = m_World->MakeEnemy<T>(definition, x, y, nullptr, name);
        // Its record, as its manager binds it: an enemy plays only with a resource.
        TestDefinition<typename T::InfoType>* record = new TestDefinition<typename T::InfoType>();
        record->m_bManaged = true;
        record->m_bHeapOwned = true;
        record->Bind(enemy, "test");
        // The view tests measure what the enemy draws: a 20 x 40 box about its position.
        KestSceneNode* look = AddTestNode(enemy, "look");
        look->SetBounds(Vector3(-10.0f, -20.0f, 0.0f), Vector3(10.0f, 20.0f, 0.0f));
        enemy->Respawn(x, y, 1, TypeName("Idle"), 0);
        // Under an engine the activation chose an engine timer: the test steps its own.
        enemy->BindTimer(&m_World->m_Timer);
        return enemy;
    }

    /// Moves the enemy to (x, y).
    static void Place(GameCharacter* enemy, float x, float y)
    {
        const float xy[2] = {x, y};
        enemy->SetPosition2D(xy);
    }

    /// A playing counting weapon in the enemy's first slot.
    CountingWeapon* Arm(GameCharacter* enemy)
    {
        CountingWeapon* weapon = new CountingWeapon();
        weapon->m_bManaged = true;
        weapon->m_bHeapOwned = true;
        m_Weapons.emplace_back(weapon);
        // A weapon plays only with its definition.
        TestDefinition<WeaponInfo>* definition = new TestDefinition<WeaponInfo>();
        definition->m_bManaged = true;
        definition->m_bHeapOwned = true;
        definition->ReadXml("<Definition><WeaponInfo Identifier='gun'/></Definition>");
        definition->Bind(weapon, "test");
        weapon->SetParent(enemy);
        WeaponSlotEntry* entry = WeaponSlotEntry::Create();
        entry->SetWeapon(weapon);
        enemy->GetWeaponSlot(0).AddEntry(0, entry);
        enemy->GetWeaponSlot(0).SelectGroup(0);
        return weapon;
    }

    /// The player: a character in "Idle" at (x, y), 20 x 40 (or of the body's entities given).
    TestCharacter* MakePlayer(float x, float y, const std::string& entities = std::string(),
                              const char* name = "Hero")
    {
        CharacterDefinition* definition = NewCharacterDefinition(
            entities.empty() ? BoxEntity("BodyBox", 20.0f, 40.0f, CharacterFilter()) : entities);
        AddTestBehaviour(definition, "Idle", "behaviourTestIdle");
        TestCharacter* player = m_World->m_Scene.MakeCharacter(definition, x, y, name, true);
        player->Respawn(x, y, 1, TypeName("Idle"), 0);
        m_Services->m_Player = player;
        return player;
    }

    /// One step of the enemies' timer (each bound, live enemy updates once).
    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            m_World->m_Timer.Update(kStep);
    }

    std::unique_ptr<EnemyWorldFixture> m_World;
    std::unique_ptr<HuntEnemyGame> m_Game;
    std::unique_ptr<HuntEnemyServices> m_Services;
    std::vector<KestStrongRef<CountingWeapon>> m_Weapons;
};
