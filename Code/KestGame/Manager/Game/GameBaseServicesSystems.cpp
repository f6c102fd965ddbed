// The game's answers to the particles, emitters and camera shakes of its objects.

#include "KestGame/Manager/Game/GameBaseServices.h"

#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Systems/Emitter/EmitterHandle.h"
#include "KestGame/Systems/Particle/ParticleHandle.h"

#include <cstdio>

// The address of a member of the game's systems, so it is not null and the caller must not delete
// it.
ParticleManager* GameBaseServices::GetParticleManager()
{
    return &m_Game->GetSystems().m_ParticleManager;
}

// Camera 0 is the one used for the World. It can be null, which is why ShakeWorldCamera tests it.
KestCamera* GameBaseServices::GetWorldCamera()
{
    return m_Game->GetCamera(0);
}

int GameBaseServices::CreateCameraShake(const char* tag, const char* name, ResourceContainer* node)
{
    return m_Game->CreateCameraShake(tag, name, node);
}

int GameBaseServices::ShakeWorldCamera(const CameraShake& shake)
{
    KestCamera* camera = m_Game->GetCamera(0);
    if (!camera)
        return 0;
    camera->AddShake(shake);
    return 1;
}

void GameBaseServices::GetGravity(float* value, Vector2* direction)
{
    GameSettings* settings = GetGameSettings();
    if (!settings)
    {
        // Without settings the base class fills both outputs, so callers get its gravity and not
        // unset values.
        GameObjectServices::GetGravity(value, direction);
        return;
    }
    if (value)
        *value = settings->GetGravity();
    if (direction)
        *direction = Vector2(settings->m_GravityDirection[0], settings->m_GravityDirection[1]);
}

int GameBaseServices::IsGameOfType(const TypeName& typeName)
{
    // An equality test on one type id, so only the game's own reported type matches.
    return *m_Game->GetType() == typeName.id ? 1 : 0;
}

GameObject* GameBaseServices::CreateLevelObject(World* world, const TypeId& type, Level* level, float x, float y,
                                                PropertyVisitor* properties)
{
    if (!world)
        return nullptr;
    // The object is made in the World the caller passes, not in the one the game would find.
    return world->GetGameObjectSystem().CreateGameObject(type, level, x, y, 0, 0, properties, false, true);
}

int GameBaseServices::GetWorldStatus(World* world)
{
    return world ? world->GetStatus() : 0;
}

int GameBaseServices::SendLevelMessage(const TypeId& message, const TypeId& sender)
{
    Level* level = m_Game->GetLevelMgr().GetCurrentLevel();
    // HandleMessage takes the sender first, the reverse of this method's order. Both are TypeId
    // pointers, so swapping them would still compile.
    return level ? level->HandleMessage(&sender, &message) : 0;
}

// Passes the player's present velocity along with the key, so the request carries the current
// motion. Without a player it is dropped.
void GameBaseServices::RequestPlayerBehaviour(const TypeName& key)
{
    if (GameCharacter* player = m_Game->GetPlayerCharacter())
        player->RequestCharacterState(key, player->GetVelocity());
}

int GameBaseServices::IsPlayerCharacterNamed(const TypeName& name)
{
    GameCharacter* player = m_Game->GetPlayerCharacter();
    CharacterDefinition* definition = player ? player->GetCharacterDefinition() : nullptr;
    // Compares the name id in the character's definition, so a player without a definition matches
    // no name.
    return definition && definition->GetNameId().id == name.id ? 1 : 0;
}

int GameBaseServices::CreateEmitter(const char* tag, const char* path, EmitterHandle* emitter)
{
    return m_Game->CreateEmitter(tag, path, emitter);
}

KestSceneNode* GameBaseServices::CreateParticle(const char* path, const Vector3& position, const Vector3& velocity,
                                                const Vector3& acceleration, int value, KestSceneNode* parent,
                                                bool attach)
{
    // The leading :: is needed: inside this class the plain name would find this method and not
    // the free function. Particles are placed in two dimensions, so the z of all three vectors is
    // dropped.
    KestWeakRef<ParticleHandle> made =
        ::CreateParticle(m_Game->GetSystems().m_ParticleManager, path, Vector2(position.x, position.y),
                         Vector2(velocity.x, velocity.y), Vector2(acceleration.x, acceleration.y), 0.0f, nullptr,
                         nullptr);
    ParticleHandle* particle = made.Get();
    if (!particle)
        return nullptr;
    // 0 stands for no text, so a particle cannot show the number 0 this way.
    if (value != 0)
    {
        // Room for any 32-bit value: -2147483648 takes 11 characters plus the terminator, 12 of
        // the 16.
        char text[16];
        snprintf(text, sizeof(text), "%d", value);
        particle->SetText(text);
    }
    // Both are needed; a parent passed with attach false is ignored and the particle stays
    // unattached.
    if (parent && attach)
        particle->SetParent(parent);
    // Only a weak reference was held here, so the returned pointer does not keep the particle
    // alive.
    return particle;
}
