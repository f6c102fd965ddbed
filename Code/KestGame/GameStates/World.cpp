#include "KestGame/GameStates/World.h"

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/Manager/Game/cGameBase.h"

World::World() : GameState("World"), m_Phase(kPhasePlaying), m_LoadedLevel(nullptr), m_bHasLoadedLevel(false)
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
    // The level's content (resident assets, characters, the level's own creation, the game
    // objects) is made by the level classes; without a level there is nothing to play.
    (void)level;
    return false;
}

bool World::Initialise()
{
    cGameBase::ScopedGameLock lock(m_Owner);
    Level* current = GetCurrentLevel();
    if (!m_bHasLoadedLevel || current != m_LoadedLevel)
    {
        LevelExit(m_LoadedLevel);
        // The previous level's objects go with it, and the live particles, explosions,
        // projectiles and camera shakes of the game systems.
        m_GameObjectSystem.OnLevelExit(&m_ProfileList);
        if (m_Owner)
            m_Owner->ClearSystemInstances(false);
        if (current)
        {
            m_GameObjectSystem.OnLevelCreate(&m_ProfileList);
            if (!OnLevelCreate(current))
                return false;
        }
    }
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
    LevelEnter(m_LoadedLevel);
    m_GameObjectSystem.EnterLevel(this, m_LoadedLevel);
    m_Phase = kPhaseEntering;
}
