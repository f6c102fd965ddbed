#pragma once
// The World state ("World"): the state that plays a level, at the bottom of the stack
// while a level runs.
//
// What stands here is the World's level set-up as the game object drives it: Initialise
// and the start of the level, both under the game lock, and the phase through which the
// game object makes the World leave, the level's game objects (its game object system)
// and its live characters (its character manager), both created with the World and driven
// by the level steps: the game objects first, then the characters, at the level's exit and
// entry; the characters before the level at its creation and restart. The level's own
// steps are the protected operations below.

#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/WorldPhysics.h"
#include "KestGame/Manager/GameObjectSystem/GameObjectSystem.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"

#include <memory>
#include <vector>

class Level;

/// The state that plays a level.
class World : public GameState
{
public:
    /// Phases (the World's status).
    enum Phase
    {
        kPhaseEntering = 0,
        kPhasePlaying = 1,
        kPhaseLeaveToGameComplete = 6,
        kPhaseLeaveToFrontEnd = 7,
    };

    World();
    ~World() override;

    /// The interned name "World".
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    /// ('GMAN','dact'): every character's touch state is reset (answers 0). Other messages
    /// go to the scene node.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The phase.
    int GetStatus() override { return m_Phase; }
    /// Finishes (0) once the game object has set a leaving phase (6 or 7); stays (1) while
    /// another thread holds the game lock.
    int Update() override;

    /// Level set-up under the game lock: exit of the previous level and creation of the
    /// current one when they differ, then the restart. True on success.
    virtual bool Initialise();
    /// The start of the level under the game lock; the phase becomes 0 (entering).
    virtual void OnLevelEnter();

    int GetPhase() const { return m_Phase; }
    void SetPhase(int phase) { m_Phase = phase; }
    /// The level the World has set up (null before one was).
    Level* GetLoadedLevel() const { return m_LoadedLevel; }
    /// The level's physics world with the contact listener, made without gravity on first use.
    WorldPhysics& GetPhysics();
    /// The level's game objects.
    GameObjectSystem& GetGameObjectSystem() { return m_GameObjectSystem; }
    /// The profile sections of the level's steps.
    const std::vector<ProfileSection*>& GetProfileList() const { return m_ProfileList; }
    /// Forgets the level it has set up (the level manager is going away).
    void ForgetLoadedLevel()
    {
        m_LoadedLevel = nullptr;
        m_bHasLoadedLevel = false;
    }
    /// The level's live characters.
    GameCharacterMgr& GetCharacterMgr() { return m_CharacterMgr; }
    /// How the level ended: 0 while it runs, 2 failed, 4 completed (the level sets it).
    int GetOutcome() const { return m_Outcome; }
    void SetOutcome(int outcome) { m_Outcome = outcome; }

protected:
    // Level steps of the set-up.
    /// The level manager's current level.
    virtual Level* GetCurrentLevel();
    /// The previous level's exit (its objects, map and HUD go).
    virtual void LevelExit(Level* previous);
    /// Creates the current level's content (Level::OnLevelCreate); false without a level.
    virtual bool OnLevelCreate(Level* level);
    virtual void LevelRestart(Level* level);
    /// The level's own enter step (camera, analytics, HUD, level clock).
    virtual void LevelEnter(Level* level);

    int m_Phase;
    Level* m_LoadedLevel;
    bool m_bHasLoadedLevel;
    std::unique_ptr<WorldPhysics> m_Physics;
    GameObjectSystem m_GameObjectSystem;
    std::vector<ProfileSection*> m_ProfileList;
    GameCharacterMgr m_CharacterMgr;
    int m_Outcome;
};
