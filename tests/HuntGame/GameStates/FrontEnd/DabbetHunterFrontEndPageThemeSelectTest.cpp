// The theme select's save element: written whole under the save's root (four themes of four
// markers, the bounty-board tutorial flag last), read back into the front-end values, extra
// markers ignored, and a save without the element leaving the values as they are.

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageThemeSelect.h"

#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstring>
#include <string>

namespace
{
class ThemeSelectSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::memcpy(m_Markers, ThemeLevelMarkers, sizeof(m_Markers));
        m_bTutorial = BountyBoardTutorialPlayed;
    }
    void TearDown() override
    {
        std::memcpy(ThemeLevelMarkers, m_Markers, sizeof(m_Markers));
        BountyBoardTutorialPlayed = m_bTutorial;
    }
    static std::string Print(const TiXmlNode& node)
    {
        TiXmlPrinter printer;
        printer.SetStreamPrinting();
        node.Accept(&printer);
        return printer.CStr();
    }

    int32_t m_Markers[kFrontEndThemeCount][kFrontEndMarkerCount];
    bool m_bTutorial = false;
};

TEST_F(ThemeSelectSaveTest, TheElementHoldsFourThemesOfFourMarkersThenTheTutorialFlag)
{
    for (int theme = 0; theme < kFrontEndThemeCount; ++theme)
        for (int slot = 0; slot < kFrontEndMarkerCount; ++slot)
            ThemeLevelMarkers[theme][slot] = theme == 1 ? slot + 2 : -1;
    BountyBoardTutorialPlayed = true;
    TiXmlElement root("SaveSlot");
    ASSERT_TRUE(DabbetHunterFrontEndPageThemeSelect::WriteSaveElement(&root));
    // A second write replaces the first.
    ASSERT_TRUE(DabbetHunterFrontEndPageThemeSelect::WriteSaveElement(&root));
    const std::string none = "<LevelMarker MissionIndex=\"-1\" />";
    const std::string empty = none + none + none + none;
    EXPECT_EQ("<SaveSlot><ThemeSelect><Theme0>" + empty +
                  "</Theme0><Theme1><LevelMarker MissionIndex=\"2\" /><LevelMarker MissionIndex=\"3\" />"
                  "<LevelMarker MissionIndex=\"4\" /><LevelMarker MissionIndex=\"5\" /></Theme1><Theme2>" +
                  empty + "</Theme2><Theme3>" + empty +
                  "</Theme3><BountyBoard TutorialPlayed=\"1\" /></ThemeSelect></SaveSlot>",
              Print(root));

    for (auto& theme : ThemeLevelMarkers)
        for (int32_t& marker : theme)
            marker = 7;
    BountyBoardTutorialPlayed = false;
    ASSERT_TRUE(DabbetHunterFrontEndPageThemeSelect::ReadSaveElement(&root));
    EXPECT_EQ(-1, ThemeLevelMarkers[0][0]);
    EXPECT_EQ(5, ThemeLevelMarkers[1][3]);
    EXPECT_EQ(-1, ThemeLevelMarkers[3][3]);
    EXPECT_TRUE(BountyBoardTutorialPlayed);
    EXPECT_FALSE(DabbetHunterFrontEndPageThemeSelect::WriteSaveElement(nullptr));
}

TEST_F(ThemeSelectSaveTest, SixMarkersFillFourAndAMissingElementChangesNothing)
{
    TiXmlDocument document;
    document.Parse("<SaveSlot><ThemeSelect><Theme2><LevelMarker MissionIndex=\"1\"/><LevelMarker/>"
                   "<LevelMarker MissionIndex=\"3\"/><LevelMarker MissionIndex=\"4\"/>"
                   "<LevelMarker MissionIndex=\"5\"/><LevelMarker MissionIndex=\"6\"/></Theme2>"
                   "<BountyBoard TutorialPlayed=\"true\"/></ThemeSelect></SaveSlot>");
    ThemeLevelMarkers[2][1] = 9;
    ThemeLevelMarkers[3][0] = 8;
    BountyBoardTutorialPlayed = false;
    ASSERT_TRUE(DabbetHunterFrontEndPageThemeSelect::ReadSaveElement(document.RootElement()));
    EXPECT_EQ(1, ThemeLevelMarkers[2][0]);
    EXPECT_EQ(9, ThemeLevelMarkers[2][1]);  // a marker without an index keeps the slot's value
    EXPECT_EQ(3, ThemeLevelMarkers[2][2]);
    EXPECT_EQ(4, ThemeLevelMarkers[2][3]);
    EXPECT_EQ(8, ThemeLevelMarkers[3][0]);  // a theme not in the save keeps its markers
    EXPECT_TRUE(BountyBoardTutorialPlayed);

    TiXmlElement bare("SaveSlot");
    EXPECT_FALSE(DabbetHunterFrontEndPageThemeSelect::ReadSaveElement(&bare));
    EXPECT_FALSE(DabbetHunterFrontEndPageThemeSelect::ReadSaveElement(nullptr));
    EXPECT_EQ(1, ThemeLevelMarkers[2][0]);
    EXPECT_TRUE(BountyBoardTutorialPlayed);
}
}  // namespace
