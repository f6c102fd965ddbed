/*
 * Answers the framework's mission questions by going from the game's mission manager to its
 * current group and that group's active achievement at index 0. The two collecting methods read
 * that one mission's conditions, while a shooting-range hit goes through the mission event
 * dispatch, which can reach further missions. No mission is kept between calls, so the answers
 * follow the manager's present state.
 */
#include "HuntGame/Manager/DabbetHunterGameServices.h"

#include "HuntGame/Manager/DabbetHunterGame.h"
#include "HuntGame/Manager/DabbetHunterMissions.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

DabbetHunterGameServices::DabbetHunterGameServices(DabbetHunterGame* game) : GameBaseServices(game), m_HuntGame(game)
{
}

Achievement* DabbetHunterGameServices::FindCurrentMission()
{
    MissionManager* missions = m_HuntGame->GetMissionManager();
    AchievementGroup* group = missions ? missions->GetCurrentGroup() : nullptr;
    return group ? group->GetActiveAchievement(0) : nullptr;
}

void DabbetHunterGameServices::CollectOpenKillTargets(std::vector<TypeName>* out)
{
    // A null out is handled like a missing mission, so the loop can write without checking.
    // Entries are appended to what the list already holds, and two open conditions for one
    // creature add it twice.
    Achievement* mission = out ? FindCurrentMission() : nullptr;
    if (!mission)
        return;
    for (CharacterDeathCondition* condition : mission->GetChildrenOfType<CharacterDeathCondition>())
    {
        if (!condition->IsComplete())
            out->push_back(TypeName(condition->GetCharacterName()));
    }
}

void DabbetHunterGameServices::ReportShootingGalleryHit(int bullseye, const TypeName& targetType)
{
    ::ReportShootingGalleryHit(m_HuntGame->GetMissionManager(), bullseye, targetType);
}

void DabbetHunterGameServices::CollectWantedTargetTypes(std::vector<TypeName>* out)
{
    Achievement* mission = out ? FindCurrentMission() : nullptr;
    if (!mission)
        return;
    for (ShootingGalleryTargetHitCondition* condition : mission->GetChildrenOfType<ShootingGalleryTargetHitCondition>())
    {
        if (!condition->IsComplete())
            out->push_back(condition->GetTargetType());
    }
}
