#include "KestGame/GameStates/World.h"

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Level/Level.h"

World::World() : GameState("World"), m_Phase(kPhasePlaying), m_LoadedLevel(nullptr), m_bHasLoadedLevel(false), m_Outcome(0)
{
}

World::~World()
{
}

const TypeId* World::StaticType()
{
    static const TypeName s_Name("World");
    return &s_Name.id;
}

WorldPhysics& World::GetPhysics()
{
    if (!m_Physics)
        m_Physics.reset(new WorldPhysics(0.0f, 0.0f));
    return *m_Physics;
}

int World::Update()
{
    // While the loader thread sets the level up it holds the game lock: the World waits
    // for a later frame and stays.
    KestCriticalSectionBase* lock = m_Owner ? m_Owner->GetGameLock() : nullptr;
    if (lock && !lock->TryLock())
        return 1;
    const int result = (m_Phase == kPhaseLeaveToGameComplete || m_Phase == kPhaseLeaveToFrontEnd) ? 0 : 1;
    if (result)
    {
        if (m_LoadedLevel)
            m_LoadedLevel->Update(this);
        m_GameObjectSystem.DepthSort();
        if (m_Owner)
            m_Owner->GetLevelMgr().UpdatePlayTime();
    }
    if (lock)
        lock->Unlock();
    return result;
}

Level* World::GetCurrentLevel()
{
    return m_Owner ? m_Owner->GetLevelMgr().GetCurrentLevel() : nullptr;
}

bool World::OnLevelCreate(Level* level)
{
    // Without a level there is nothing to play.
    if (!level)
        return false;
    m_Outcome = 0;
    level->OnLevelCreate(this);
    return true;
}

void World::LevelExit(Level* previous)
{
    if (previous)
        previous->OnLevelExit(this);
}

void World::LevelRestart(Level* level)
{
    if (!level)
        return;
    m_Outcome = 0;
    level->OnLevelRestart(this);
}

void World::LevelEnter(Level* level)
{
    if (!level)
        return;
    level->ResetCamera(this);
    level->OnLevelEnter(this);
}

bool World::Initialise()
{
    cGameBase::ScopedGameLock lock(m_Owner);
    Level* current = GetCurrentLevel();
    if (!m_bHasLoadedLevel || current != m_LoadedLevel)
    {
        // The previous level's objects and characters go with it, and the live particles,
        // explosions, projectiles and camera shakes of the game systems.
        Level* previous = m_LoadedLevel;
        m_GameObjectSystem.OnLevelExit(&m_ProfileList);
        m_CharacterMgr.OnLevelExit(this, previous);
        if (m_Owner)
            m_Owner->ClearSystemInstances(false);
        if (previous)
            LevelExit(previous);
        if (current)
        {
            m_CharacterMgr.OnLevelCreate(this);
            if (!OnLevelCreate(current))
                return false;
            m_GameObjectSystem.OnLevelCreate(&m_ProfileList);
        }
    }
    m_CharacterMgr.OnLevelRestart(this, current);
    LevelRestart(current);
    if (m_Owner)
        m_Owner->ClearSystemInstances(true);
    m_LoadedLevel = current;
    m_bHasLoadedLevel = true;
    if (m_Owner)
        m_Owner->GetLevelMgr().RememberCurrentLevel();
    return true;
}

void World::OnLevelEnter()
{
    cGameBase::ScopedGameLock lock(m_Owner);
    m_GameObjectSystem.EnterLevel(this, m_LoadedLevel);
    m_CharacterMgr.OnLevelEnter(this, m_LoadedLevel);
    LevelEnter(m_LoadedLevel);
    m_Phase = kPhaseEntering;
}

int World::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (IsGameStateDeactivation(sender, message))
    {
        // A blocking state covers the World: no character keeps a touch it began.
        m_CharacterMgr.ClearTouchStates();
        return 0;
    }
    return GameState::HandleMessage(sender, message);
}
