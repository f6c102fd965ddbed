// The hunt's start-up tables as the start-up registration builds them.

#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/Manager/HuntStartupTables.h"

#include "HuntGame/Manager/HuntGameRegistration.h"
#include "KestGame/KestGameRegistration.h"
#include "Support/KestEngineFixture.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

namespace
{
class HuntStartupTablesTest : public KestEngineFixture<KestTestGraphics>
{
protected:
    void AfterSetUp() override
    {
        // The base game's types are registered before the hunt's, and a failed hunt registration
        // ends the set-up here.
        RegisterGameTypes();
        ASSERT_TRUE(RegisterHuntGameTypes());
    }
};
} // namespace

TEST_F(HuntStartupTablesTest, ModeNamesTurnIntoNumbersAndNumbersIntoTheFirstNameInNameOrder)
{
    const struct
    {
        const char* name;
        int32_t mode;
    } kLighting[] = {{"None", 1}, {"Day", 1}, {"Evening", 2}, {"Night", 3}, {"Spotter", 4}};
    for (const auto& row : kLighting)
    {
        // No row holds -7, so a lookup that returns true without writing its result fails the
        // comparison below.
        int32_t mode = -7;
        EXPECT_TRUE(FindLightingMode(row.name, &mode)) << row.name;
        EXPECT_EQ(row.mode, mode) << row.name;
    }
    // None and Day both stand for 1; the reverse lookup gives Day because it sorts before None.
    EXPECT_STREQ("Day", GetLightingModeName(1));
    EXPECT_STREQ("Spotter", GetLightingModeName(4));
    EXPECT_EQ(nullptr, GetLightingModeName(0));

    int32_t mode = -7;
    EXPECT_TRUE(FindPlayMode("TargetsDabbet", &mode));
    EXPECT_EQ(2, mode);
    EXPECT_TRUE(FindPlayMode("SeitanFlockUpperWest", &mode));
    EXPECT_EQ(11, mode);
    EXPECT_STREQ("Default", GetPlayModeName(0));
    EXPECT_STREQ("StampedeWest", GetPlayModeName(5));
    // Reset once for all six failing lookups below; the last check shows that none of them wrote
    // to it.
    mode = -7;
    // Names must match exactly: a different case, an empty string or a trailing space is refused.
    for (const char* unknown : {"day", "Dawn", "", "TargetsDabbet "})
        EXPECT_FALSE(FindLightingMode(unknown, &mode)) << unknown;
    // Night is a lighting mode only, so the play modes must not find it.
    EXPECT_FALSE(FindPlayMode("Night", &mode));
    EXPECT_FALSE(FindPlayMode(nullptr, &mode));
    EXPECT_EQ(-7, mode);
}

TEST_F(HuntStartupTablesTest, MarkersStartUnsetAndTheNamesAreInterned)
{
    // Both values are dirtied first, so the checks below pass only if the init call really resets
    // them.
    ThemeLevelMarkers[1][2] = 5;
    BountyBoardTutorialPlayed = true;
    InitThemeSelectProgressTable();
    for (int theme = 0; theme < kFrontEndThemeCount; ++theme)
        for (int slot = 0; slot < kFrontEndMarkerCount; ++slot)
            EXPECT_EQ(-1, ThemeLevelMarkers[theme][slot]);
    EXPECT_FALSE(BountyBoardTutorialPlayed);

    EXPECT_EQ(TypeName("KilledADoe").id, GetKilledADoeName().id);
    EXPECT_EQ(TypeName("KilledByAPredator").id, GetKilledByAPredatorName().id);
}
