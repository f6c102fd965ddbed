// The level objects made the way the map loader makes them: through the World's game-object
// system by FourCC, with the map object's properties, their bodies built by the refresh.

#include "KestGame/Objects/LevelObjectTestWorld.h"
#include "KestGame/Objects/LevelObjects/LevelObjects.h"

#include <gtest/gtest.h>

namespace
{
// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class LevelObjectCreationTest : public LevelObjectFixture
{
};

TEST_F(LevelObjectCreationTest, TheMapsPropertiesReachTheObjectsAndTheRefreshBuildsTheirBodies)
{
    // Properties arrive as text and are converted by the object: "true" becomes a bool and "-1"
    // the float -1. RequiresOnGroundToTrigger is left out of the list and keeps its default,
    // false.
    CheckPoint* point =
        Make<CheckPoint>(64.0f, 32.0f, 32, 64, {{"AlwaysTrigger", "true"}, {"FacingDirection", "-1"}});
    ASSERT_NE(nullptr, point);
    EXPECT_TRUE(point->AlwaysTrigger);
    EXPECT_FALSE(point->RequiresOnGroundToTrigger);
    EXPECT_EQ(-1.0f, point->FacingDirection);

    Door* door = Make<Door>(200.0f, 48.0f, 32, 96, {{"TriggeredOpens", "false"}, {"HFlipped", "true"}});
    ASSERT_NE(nullptr, door);
    EXPECT_FALSE(door->TriggeredOpens);
    // A body must exist before its fixture can be read, and it is the refresh that builds it, so
    // this also shows that the refresh took place.
    ASSERT_NE(nullptr, door->GetBox2DBody());
    EXPECT_EQ(uint32_t(kCategoryTerrain), door->GetCategoryBits());
    // The HFlipped property shows up as a negative x scale on the finished door.
    EXPECT_EQ(-1.0f, door->GetScale()[0]);
    ASSERT_NE(nullptr, door->GetBox2DBody()->GetFixtureList());
    EXPECT_EQ(1128, door->GetBox2DBody()->GetFixtureList()->GetFilterData().maskBits);

    TreasureChest* chest = Make<TreasureChest>(300.0f, 0.0f, 64, 64, {{"CharacterTypeName", "Hunter"}});
    ASSERT_NE(nullptr, chest);
    // The property holds a name as text, while the chest keeps it as a type name, so the two are
    // compared by id.
    EXPECT_EQ(TypeName("Hunter").id, chest->GetCharacterType().id);
    ASSERT_NE(nullptr, chest->GetBox2DBody());
    EXPECT_TRUE(chest->GetBox2DBody()->GetFixtureList()->IsSensor());

    TreasureChestOut* passage = Make<TreasureChestOut>(400.0f, 0.0f, 96, 64, {});
    ASSERT_NE(nullptr, passage);
    ASSERT_NE(nullptr, passage->GetBox2DBody());
    EXPECT_EQ(32, passage->GetBox2DBody()->GetFixtureList()->GetFilterData().maskBits);

    LevelExit* exit = Make<LevelExit>(500.0f, 32.0f, 32, 64, {{"PreCompleteWaitTime", "2"}});
    ASSERT_NE(nullptr, exit);
    EXPECT_EQ(2.0f, exit->m_PreCompleteWaitTime);
    ASSERT_NE(nullptr, exit->GetBox2DBody());
    // 0x20 is the same single bit as the passage's 32 above: both bodies meet one category only.
    EXPECT_EQ(0x20, exit->GetBox2DBody()->GetFixtureList()->GetFilterData().maskBits);

    // For the markers and the timer modifier it is enough that the creators yield an object; no
    // body is expected of them here.
    EXPECT_NE(nullptr, Make<LevelTimerModifier>(600.0f, 0.0f, 16, 16, {}));
    EXPECT_NE(nullptr, Make<TreasureChestIn>(700.0f, 0.0f, 16, 16, {}));
    TerrainBegin* begin = Make<TerrainBegin>(0.0f, 0.0f, 16, 16, {});
    TerrainEnd* end = Make<TerrainEnd>(800.0f, 0.0f, 16, 16, {});
    ASSERT_TRUE(begin && end);
    EXPECT_EQ(0, begin->CanBeTargeted());
    EXPECT_EQ(0, end->CanBeTargeted());
}
}  // namespace
