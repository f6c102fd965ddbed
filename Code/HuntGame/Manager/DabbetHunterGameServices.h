#pragma once
// The hunt game's answers to its game objects: the framework's table, with the hunt's mission
// queries (the open kill targets and target types of the current mission, shooting-range hits).

#include "KestGame/Manager/Game/GameBaseServices.h"

class Achievement;
class DabbetHunterGame;

class DabbetHunterGameServices : public GameBaseServices
{
public:
    explicit DabbetHunterGameServices(DabbetHunterGame* game);

    /// Appends the creature name of every open CharacterDeathCondition of the current group's
    /// first active mission; nothing without a group or an active mission.
    void CollectOpenKillTargets(std::vector<TypeName>* out) override;
    /// The hit goes to the mission manager's target-hit conditions.
    void ReportShootingGalleryHit(int bullseye, const TypeName& targetType) override;
    /// Appends the target type of every open ShootingGalleryTargetHitCondition of the current
    /// group's first active mission, in condition order.
    void CollectWantedTargetTypes(std::vector<TypeName>* out) override;

private:
    /// The first active achievement of the mission manager's current group, or null.
    Achievement* FindCurrentMission();

    DabbetHunterGame* m_HuntGame;
};
