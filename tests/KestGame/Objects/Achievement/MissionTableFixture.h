// A game whose mission manager has loaded a mission table the test writes, with the
// analytics and online stand-ins emptied before and after.
#pragma once

#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "Platform/PlatformAnalytics.h"
#include "Platform/PlatformOnline.h"

#include <string>

class MissionTableFixture : public InventoryFixture
{
protected:
    /// The "Missions/Missions.xml" the manager loads.
    virtual std::string MissionTableText() const = 0;

    void AfterSetUp() override
    {
        InventoryFixture::AfterSetUp();
        GetPlatformAnalytics().Reset();
        GetPlatformOnline().Reset();
        Write("Missions/Missions.xml", MissionTableText());
        ASSERT_TRUE(Missions()->Load());
    }
    void BeforeTearDown() override
    {
        GetPlatformAnalytics().Reset();
        GetPlatformOnline().Reset();
        InventoryFixture::BeforeTearDown();
    }
    MissionManager* Missions() { return m_Game->GetMissionManager(); }
};
