#pragma once
// The missions a player of the sample meets, read from data/Missions/Missions.xml: each theme's
// "Hunting Series" in order with what it asks and pays, and the documents of a player who has
// come as far as one of them (the series before it done, the coins their rewards paid).

#include "Main/ProgramPathSupport.h"

#include <tinyxml.h>

#include <functional>
#include <string>
#include <vector>

namespace SampleGame
{
/// One series mission as the missions file gives it.
struct SeriesMission
{
    std::string guid;
    std::string name;
    int reward = 0;               // its coin reward
    std::string weaponCategory;   // the gun category it must be hunted with, or ""
};

/// The "Hunting Series" missions of a theme in order.
inline std::vector<SeriesMission> SeriesMissionsOf(int theme)
{
    std::vector<SeriesMission> missions;
    ForEachSeriesMission(theme, [&](const TiXmlElement* child) {
        SeriesMission mission;
        mission.guid = child->Attribute("Guid") ? child->Attribute("Guid") : "";
        mission.name = child->Attribute("MissionName") ? child->Attribute("MissionName") : "";
        for (const TiXmlElement* part = child->FirstChildElement(); part; part = part->NextSiblingElement())
        {
            const char* kind = part->Attribute("Name");
            if (!kind)
                continue;
            if (std::string(kind) == "CoinAchievementReward" && part->Attribute("ItemCount"))
                mission.reward = std::atoi(part->Attribute("ItemCount"));
            if (std::string(kind) == "DabbetHunterWeaponAchievementActivation" && part->Attribute("WeaponCategory"))
                mission.weaponCategory = part->Attribute("WeaponCategory");
        }
        missions.push_back(mission);
    });
    return missions;
}

/// The documents of a player who has done every series before the theme and the theme's first
/// done missions, with the sample's starting inventory and the coins those missions' rewards
/// paid on top of its coins.
inline void WriteWalkerProgress(const std::string& documents, int theme, int done)
{
    std::vector<std::string> guids;
    int coins = 0;
    for (int t = 0; t <= theme; ++t)
    {
        const std::vector<SeriesMission> series = SeriesMissionsOf(t);
        const size_t count = t < theme ? series.size() : std::min(series.size(), size_t(std::max(done, 0)));
        for (size_t i = 0; i < count; ++i)
        {
            guids.push_back(series[i].guid);
            coins += series[i].reward;
        }
    }
    WriteCompletedMissions(documents, guids);
    TiXmlDocument inventory;
    ASSERT_TRUE(inventory.LoadFile((fs::path(kDataFolder) / "Inventory/Inventory.xml").string().c_str()));
    TiXmlElement* coin = inventory.RootElement()->FirstChildElement("Inventory")->FirstChildElement("coin");
    ASSERT_NE(nullptr, coin);
    int start = 0;
    coin->FirstChildElement("x0")->QueryIntAttribute("ItemCount", &start);
    coin->FirstChildElement("x0")->SetAttribute("ItemCount", start + coins);
    ASSERT_TRUE(inventory.SaveFile((fs::path(documents) / "Inventory.xml").string().c_str()));
}
}  // namespace SampleGame
