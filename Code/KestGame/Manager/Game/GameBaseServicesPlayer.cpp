// The game's answers about the player: the level flow a death leads to, the active
// inventory's items, hearts and lives, and the switch of the player to another character of
// the World.

#include "KestGame/Manager/Game/GameBaseServices.h"

#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"

// ---------------------------------------------------------------------------
// The level flow
// ---------------------------------------------------------------------------

int GameBaseServices::RequestStartLevel(int startOption)
{
    return m_Game->RequestStartLevel(startOption);
}

int GameBaseServices::ReturnToFrontEnd(int page)
{
    return m_Game->ReturnToFrontEnd(page);
}

// ---------------------------------------------------------------------------
// The active inventory
// ---------------------------------------------------------------------------

int GameBaseServices::HasPlayerInventory()
{
    return m_Game->GetActiveInventory() ? 1 : 0;
}

int GameBaseServices::FindPlayerInventoryItem(const char* name, int32_t* count, int* hasCountLeft)
{
    PlayerInventory* inventory = m_Game->GetActiveInventory();
    // Item ids are the hashes of their names: looking one up interns nothing.
    InventoryItem* item = inventory && name ? inventory->FindItem(TypeId(Fnv1aString(name))) : nullptr;
    if (!item)
        return GameObjectServices::FindPlayerInventoryItem(name, count, hasCountLeft);
    if (count)
        *count = item->GetItemCount();
    if (hasCountLeft)
        *hasCountLeft = item->HasCountLeft() ? 1 : 0;
    return 1;
}

int32_t GameBaseServices::GetPlayerInventoryMaxHealth()
{
    PlayerInventory* inventory = m_Game->GetActiveInventory();
    return inventory ? inventory->GetMaxHealth() : 0;
}

int32_t GameBaseServices::GetPlayerLifeCount()
{
    PlayerInventory* inventory = m_Game->GetActiveInventory();
    return inventory ? inventory->GetLifeCount() : 0;
}

void GameBaseServices::UsePlayerLife()
{
    if (PlayerInventory* inventory = m_Game->GetActiveInventory())
        inventory->UseLife();
}

// ---------------------------------------------------------------------------
// The character switch
// ---------------------------------------------------------------------------

int GameBaseServices::SwitchPlayerCharacter(const char* name, const TypeName& nameId, const Vector2& at,
                                            const TypeName& behaviour)
{
    World* world = m_Game->FindWorldState();
    if (!world || !world->GetCharacterMgr().FindCharacter(nameId, false))
        return 0;

    // The old player leaves play; its speed, target and climb target go over to the new one.
    GameCharacter* old = m_Game->GetPlayerCharacter();
    float speed = 0.0f;
    Vector2 climbTarget(0.0f, 0.0f);
    KestWeakRef<GameObject> target;
    if (old)
    {
        speed = old->GetRunSpeed();
        climbTarget = old->GetClimbTarget();
        target.Set(old->GetTarget());
        old->Deactivate(false);
        old->SetPlayer(false);
    }
    if (PlayerInventory* inventory = m_Game->GetActiveInventory())
        inventory->SetPlayerName(name);
    GameCharacter* player = m_Game->GetPlayerCharacter();
    if (!player)
        return 0;

    if (old)
        player->SetRunSpeed(speed);
    player->SetPlayer(true);
    // The spawn below keeps the speed handed over.
    player->SetKeepRunSpeed(true);
    TypeName key = behaviour;
    if (key.id == TypeId())
    {
        const CharacterDefinition* definition = player->GetCharacterDefinition();
        key = definition ? definition->GetSpawnBehaviourId() : TypeName();
    }
    player->Respawn(at.x, at.y, 1, key, 1);
    player->SetTarget(target.Get());
    if (old && old != player)
        old->SetTarget(nullptr);
    if (old)
        player->SetClimbTarget(climbTarget);
    player->EmptyHook(0);
    return 1;
}
