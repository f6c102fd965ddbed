// The game object's characters: the character catalogue it owns (read with the resident
// assets, unlocked after the save, written to and read from the save) and the player
// character of the World state's live-character manager.

#include "KestGame/Manager/Game/cGameBase.h"

#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"

#include <tinyxml.h>

bool cGameBase::LoadCharacterDefinitionList()
{
    return m_CharacterResourceManager.LoadDefinitionList();
}

void cGameBase::ApplyCharacterUnlocks()
{
    m_CharacterResourceManager.ApplyUnlocks();
}

void cGameBase::UnloadCharacterDefinitions()
{
    m_CharacterResourceManager.UnloadAll();
}

void cGameBase::WriteCharacterResources(TiXmlElement* root)
{
    m_CharacterResourceManager.WriteSaveNode(root);
}

void cGameBase::ReadCharacterResources(const TiXmlElement* root)
{
    m_CharacterResourceManager.ReadSaveNode(root);
}

GameCharacter* cGameBase::GetPlayerCharacter()
{
    World* world = FindWorldState();
    return world ? world->GetCharacterMgr().FindPlayerCharacter() : nullptr;
}

int cGameBase::GetPlayerControlKind()
{
    GameCharacter* player = GetPlayerCharacter();
    if (!player)
        return kNoPlayerCharacter;
    const CharacterDefinition* definition = player->GetCharacterDefinition();
    return definition && definition->m_bHasUnderwaterAbility ? kUnderwaterPlayer : kOrdinaryPlayer;
}

void cGameBase::UpdateWorldCharacters(World* world)
{
    if (world)
        world->GetCharacterMgr().RechargeEnergy();
}
