// The game's answers from the World state: its physics queries, its messages and respawn
// frame, its time control, its character manager, and the emitters the game's emitter
// system binds.

#include "KestGame/Manager/Game/GameBaseServices.h"

#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Systems/Emitter/EmitterHandle.h"

#include "KestEngine/Base/Misc/KestLog.h"

// A null world and a cast that hits nothing both answer 0, and then hitPoint and hitObject keep
// whatever the caller had in them, so test the result before reading either.
int GameBaseServices::RayCastTerrain(World* world, const Vector2& from, const Vector2& delta, bool ignoreWorldBounds,
                                     Vector2* hitPoint, GameObject** hitObject)
{
    if (!world)
        return 0;
    PhysicsRayCastFilter filter;
    filter.categoryMask = kCategoryTerrain;
    filter.ignoreWorldBounds = ignoreWorldBounds;
    PhysicsRayCastResult result;
    if (world->GetPhysics().RayCast(&result, &filter, from, delta) <= 0)
        return 0;
    // Either output may be null when the caller only wants the yes or no.
    if (hitPoint)
        *hitPoint = result.nearestPoint;
    if (hitObject)
        *hitObject = result.nearestObject;
    return 1;
}

int GameBaseServices::FixtureOverlapsCircle(World* world, KestPhysicsFixture* fixture, const Vector2& centre,
                                            float radius)
{
    // The conditional covers the whole && expression, so a null world gives 0 without reaching the
    // physics.
    return world && world->GetPhysics().OverlapsCircle(fixture, centre, radius) ? 1 : 0;
}

void GameBaseServices::RecordRespawnFrame(World* world)
{
    if (world)
        world->RecordRespawnFrame();
}

void GameBaseServices::SendWorldMessage(World* world, const TypeId& message, const TypeId& sender)
{
    // HandleMessage takes the sender first, the reverse of this method's parameters. Both are
    // TypeId pointers, so a swap would still compile.
    if (world)
        world->HandleMessage(&sender, &message);
}

float GameBaseServices::GetWorldTimeFactor(World* world)
{
    // Without a world the qualified name calls GameObjectServices' own version rather than this
    // one again.
    return world ? world->GetTimeControl().GetFactor() : GameObjectServices::GetWorldTimeFactor(world);
}

void GameBaseServices::ForgetTouchingObject(World* world, GameObject* object)
{
    if (world && object)
        world->GetCharacterMgr().ForgetTouchedObject(object);
}

KestSceneNode* GameBaseServices::LoadEmitter(const char* tag, const char* path)
{
    if (!path || !path[0])
    {
        KestLog(3, "GameBaseServices::LoadEmitter: no emitter path given");
        return nullptr;
    }
    EmitterHandle* emitter = new EmitterHandle();
    // Both flags are set before CreateEmitter sees the handle. On success the raw pointer goes
    // back with no strong reference taken here; only the failure path takes one, and dropping it
    // deletes the handle.
    emitter->m_bManaged = true;
    emitter->m_bHeapOwned = true;
    if (m_Game->CreateEmitter(tag, path, emitter) == 1)
        return emitter;
    KestLog(3, "GameBaseServices::LoadEmitter: no emitter definition at \"%s\"", path);
    // The last strong reference deletes the unbound emitter.
    KestStrongRef<EmitterHandle> unbound(emitter);
    return nullptr;
}
