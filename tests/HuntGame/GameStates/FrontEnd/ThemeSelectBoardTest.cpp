// The theme select's mission board on a running hunt front end: the card slots kept per
// theme and refilled in slot order, markers from a damaged save taken as empty slots, a
// locked theme without cards, the completion mark, the contract bodies by objective kind,
// the score digits, a pin colour and offset fixed by theme and index, and a layout without
// card templates leaving the grid empty while the arrows and indicators still follow.

#include "HuntGame/GameStates/FrontEnd/ThemeSelectBoard.h"
#include "KestGame/GameStates/ScreenSupport.h"

#include "ThemeSelectTestSupport.h"
#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"

namespace
{
// Each test sets up missions, markers and the selection globals, opens the theme select, then
// checks the scene nodes its board produced. ThemeLevelMarkers, SelectedThemeIndex and
// SelectedHuntKind are shared with the board, so the tests write them before Open or follow a
// later change with Refresh. Hunt kind 0 puts cards in the 'mthe' grid and kind 1 puts contracts
// in 'mbou'. A grid holds one wrapper per slot with the card as the wrapper's first child, which
// is the path the lookups here follow. The score digits are tested on hand-made nodes without a
// page.
const TypeId kBoardBountyTab('b', 'b', 'o', 'a');

/// A contract of the bounty board with the conditions given.
std::string Contract(unsigned guid, const std::string& conditions)
{
    return "<Achievement Name=\"Achievement\" Guid=\"" + std::to_string(guid) + "\" MissionCategory=\"Contract " +
           std::to_string(guid) + "\">" + conditions + "</Achievement>";
}

// The count is the number of separate kill objectives, not of animals: Kills(2) gives two
// conditions with Guids 1 and 2, each asking for two sheep. Conditions added beside these need a
// Guid outside 1 to count.
std::string Kills(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += "<Condition Name=\"CharacterDeathCondition\" Guid=\"" + std::to_string(i + 1) +
               "\" CountStored=\"2\" CharacterName=\"Sheep\" />";
    return out;
}

class ThemeSelectBoardTest : public ThemeSelectTest
{
protected:
    void SetMarkers(int theme, std::initializer_list<int32_t> markers)
    {
        int slot = 0;
        for (int32_t marker : markers)
            ThemeLevelMarkers[theme][slot++] = marker;
    }
    // Copies only the first three entries, one per card slot; the array has a fourth, which the
    // slot test checks separately.
    std::vector<int> Markers(int theme)
    {
        return std::vector<int>(ThemeLevelMarkers[theme], ThemeLevelMarkers[theme] + 3);
    }
    // Sets completion on the missions directly, so a board that is already open shows it only
    // after a Refresh. The indices must exist in the group, as the result of GetAchievement is
    // used unchecked.
    void Complete(AchievementGroup* group, std::initializer_list<int> indices)
    {
        for (int index : indices)
            group->GetAchievement(index)->SetComplete(true);
    }
    /// The card node of a slot's wrapper in the grid ('mthe' or 'mbou'), or null.
    KestSceneNode* Card(const char* grid, int slot)
    {
        // An empty slot still has its wrapper, so a null card can mean a missing grid, a missing
        // wrapper or a slot without a mission.
        KestSceneNode* wrapper = Named(grid) ? Named(grid)->GetChild(slot) : nullptr;
        return wrapper ? wrapper->GetChild(0) : nullptr;
    }
    // A node that is absent counts as not visible, so a false result does not prove that the node
    // exists.
    bool Visible(const char* name) { return Named(name) && Named(name)->IsVisible(); }
};

// A slot keeps its marker while that mission is unfinished; other slots take the lowest unfinished
// mission that no slot holds. With {2, -1, 5} and missions 0 to 2 done, slot 0 loses 2 and gets 3,
// slot 1 gets 4 and slot 2 keeps 5. With {9, -7, 1}, slot 0 gets 0 and slot 1 gets 2, because 1 is
// still held by slot 2.
TEST_F(ThemeSelectBoardTest, CardsKeepTheirSlotsUntilDoneAndFreeSlotsFillInMissionOrder)
{
    const struct
    {
        std::vector<int32_t> markers;
        std::vector<int> complete;
        std::vector<int> shown;
    } cases[] = {
        {{2, -1, 5}, {0, 1, 2}, {3, 4, 5}},
        {{-1, -1, -1}, {}, {0, 1, 2}},
        {{0, 1, 2}, {1}, {0, 3, 2}},
        // Markers a damaged save holds outside the series name no mission.
        {{9, -7, 1}, {}, {0, 2, 1}},
        {{-1, -1, -1}, {0, 1, 2, 3, 4, 5, 6}, {7, -1, -1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.markers));
        m_Game->RemoveAllStates();
        // Cases must not inherit completion: the first completes missions 0 to 2, and the second
        // expects those same missions on the cards.
        WriteMissions();
        for (int slot = 0; slot < 3; ++slot)
            ThemeLevelMarkers[0][slot] = c.markers[size_t(slot)];
        for (int index : c.complete)
            Series(0)->GetAchievement(index)->SetComplete(true);
        SelectedThemeIndex = 0;
        DabbetHunterFrontEndPageThemeSelect* page = Open();
        EXPECT_EQ(c.shown, CardIndices(page));
        // The refilled choice is written back to the markers, so the cards and the stored state
        // must agree.
        EXPECT_EQ(c.shown, Markers(0));
        // There are three wrappers even in the last case, where only mission 7 is left to show.
        EXPECT_EQ(3, Named("mthe")->GetChildCount());
        EXPECT_EQ(-1, ThemeLevelMarkers[0][3]);
    }
}

TEST_F(ThemeSelectBoardTest, ThePreviousThemesUnfinishedSeriesLocksTheThemeAndAFinishedOneMarksItComplete)
{
    SelectedThemeIndex = 1;
    DabbetHunterFrontEndPageThemeSelect* page = Open();
    EXPECT_TRUE(Visible("lock"));
    EXPECT_FALSE(Visible("comp"));
    // A locked theme gets no wrappers at all, unlike an unlocked theme with empty slots.
    EXPECT_EQ(0, Named("mthe")->GetChildCount());

    Complete(Series(0), {0, 1, 2, 3, 4, 5, 6, 7});
    // The missions were completed behind the open board's back; Refresh makes it evaluate the lock
    // again.
    page->GetBoard().Refresh();
    EXPECT_FALSE(Visible("lock"));
    EXPECT_EQ(3, Named("mthe")->GetChildCount());
    page->PreviousTheme();
    EXPECT_EQ(0, SelectedThemeIndex);
    EXPECT_FALSE(Visible("lock"));
    EXPECT_TRUE(Visible("comp"));

    // The bounty board shows neither mark.
    Press(page, kBoardBountyTab);
    Frames(1);
    EXPECT_FALSE(Visible("lock"));
    EXPECT_FALSE(Visible("comp"));
    // Changing the tab empties one grid and fills the other. Theme 0 is still complete at this
    // point, so the hidden mark comes from the bounty mode.
    EXPECT_EQ(0, Named("mthe")->GetChildCount());
    EXPECT_EQ(3, Named("mbou")->GetChildCount());
}

TEST_F(ThemeSelectBoardTest, ACardsButtonIsNamedForItsSlotAndStartsItsMission)
{
    SelectedThemeIndex = 0;
    PlayerInventory* inventory = Inventory(2);
    DabbetHunterFrontEndPageThemeSelect* page = Open();
    KestSceneNode* card = Card("mthe", 1);
    ASSERT_NE(nullptr, card);
    EXPECT_NE(nullptr, FindNamed(card, "but1"));
    // The series card leans by slot. Its hunt starts when the press is let go on it.
    Press(page, TypeId('b', 'u', 't', '1'));
    // The press only records the card; neither the mission nor the energy is checked until the
    // release below.
    EXPECT_FALSE(page->IsStartPending());
    EXPECT_EQ(1, page->GetPressedCard());
    const TypeId card1('b', 'u', 't', '1');
    page->HandleMessage(&card1, &ButtonReleaseMessageId());
    // Slot 1 shows mission 1 here, so the release makes that mission the only active one of the
    // series and spends one of the two refills.
    EXPECT_EQ(Series(0)->GetAchievement(1), Series(0)->GetActiveAchievement(0));
    EXPECT_EQ(1u, Series(0)->GetActiveAchievements().size());
    EXPECT_EQ(1, inventory->GetEnergyRefills());
    EXPECT_TRUE(page->IsStartPending());
}

TEST_F(ThemeSelectBoardTest, ContractBodiesFollowTheObjectivesAndFourKillsGetNone)
{
    const struct
    {
        std::string conditions;
        bool killBody;
        bool scoreBody;
    } cases[] = {
        {Kills(1), true, false},
        {Kills(4), false, false},
        {"<Condition Name=\"LevelScoreCondition\" Guid=\"1\" Score=\"12345\" />", false, true},
        // Two kills find no two-kill bodies in this layout: no body.
        {Kills(2), false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.conditions);
        m_Game->RemoveAllStates();
        // Two contracts for three slots leave the last one empty, which the checks on slot 2 rely
        // on.
        WriteMissions(Contract(401, c.conditions) + Contract(402, Kills(1)));
        SelectedThemeIndex = 0;
        SelectedHuntKind = 1;
        DabbetHunterFrontEndPageThemeSelect* page = Open();
        EXPECT_EQ(Contracts()->GetAchievement(0), page->GetBoard().GetCardMission(0));
        EXPECT_EQ(nullptr, page->GetBoard().GetCardMission(2));
        KestSceneNode* card = Card("mbou", 0);
        ASSERT_NE(nullptr, card);
        KestSceneNode* rotation = FindNamed(card, "rotz");
        // 'dab0' stands for the kill body and 'ite3' for the score body; looking for both also
        // catches a card that was given the wrong one.
        EXPECT_EQ(c.killBody, FindNamed(rotation, "dab0") != nullptr);
        EXPECT_EQ(c.scoreBody, FindNamed(rotation, "ite3") != nullptr);
        // A body gets one badge of its set.
        KestSceneNode* badges = FindNamed(rotation, "btex");
        EXPECT_EQ(c.killBody || c.scoreBody ? 1 : 0, badges ? badges->GetChildCount() : 0);
        // The empty third slot has its wrapper only.
        ASSERT_NE(nullptr, Named("mbou")->GetChild(2));
        EXPECT_EQ(0, Named("mbou")->GetChild(2)->GetChildCount());
    }
}

TEST_F(ThemeSelectBoardTest, AContractCardShowsThePictureOfTheThemeItsLevelStartConditionNames)
{
    // The board's entries name Forest's "Level 00" as the mission table does; the contracts
    // were generated for Swamp (theme 1) and Forest (theme 0).
    const std::string tableLevel = "LevelListDirName=\"Forest\" LevelSetType=\"Story\" LevelName=\"Level 00\"";
    // Both contracts carry the same Forest level attributes and differ only in the condition's
    // list, so only the condition can explain different pictures. Its Guid 9 keeps clear of the 1
    // used by Kills(1).
    const auto contract = [&](unsigned guid, const char* list) {
        return "<Achievement Name=\"Achievement\" Guid=\"" + std::to_string(guid) + "\" " + tableLevel + ">" +
               Kills(1) + "<Condition Name=\"LevelStartCondition\" Guid=\"9\" ListDirName=\"" + list +
               "\" /></Achievement>";
    };
    WriteMissions(contract(401, "Swamp") + contract(402, "Forest"));
    SelectedThemeIndex = 0;
    SelectedHuntKind = 1;
    Open();
    const struct
    {
        int slot;
        bool swamp;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.slot);
        // Two nested nodes share the name 'pict'; the theme pictures are looked up under the inner
        // one.
        KestSceneNode* pictures = FindNamed(FindNamed(FindNamed(Card("mbou", c.slot), "rotz"), "pict"), "pict");
        ASSERT_NE(nullptr, pictures);
        KestSceneNode* forest = FindNamed(pictures, "the0");
        KestSceneNode* swamp = FindNamed(pictures, "the1");
        ASSERT_NE(nullptr, forest);
        ASSERT_NE(nullptr, swamp);
        EXPECT_EQ(c.swamp, swamp->IsVisible());
        EXPECT_EQ(!c.swamp, forest->IsVisible());
    }
}

// Four digits are available, so 12345 does not fit and becomes 999+, while 56 leaves the two left
// digits blank.
TEST_F(ThemeSelectBoardTest, TheScoreGoesRightAlignedOnTheDigitsOrShowsNinesAndAPlus)
{
    InventoryTestFont* newFont = new InventoryTestFont();
    newFont->m_bManaged = newFont->m_bHeapOwned = true;
    KestStrongRef<InventoryTestFont> font(newFont);
    KestSceneNode* newScore = new KestSceneNode();
    newScore->m_bManaged = newScore->m_bHeapOwned = true;
    KestStrongRef<KestSceneNode> score(newScore);
    std::vector<KestFontHandle*> digits;
    for (int i = 0; i < 4; ++i)
    {
        KestFontHandle* digit = new KestFontHandle();
        digit->m_bManaged = true;
        digit->m_bHeapOwned = true;
        // The names run from 'ite0' on the left to 'ite3' on the right, matching the order of the
        // expected strings.
        digit->SetName(TypeId('i', 't', 'e', char('0' + i)));
        digit->SetParent(score.Get());
        font->Bind(digit, "test");
        digits.push_back(digit);
    }
    const struct
    {
        int32_t score;
        std::vector<std::string> shown;
    } cases[] = {{12345, {"9", "9", "9", "+"}}, {1234, {"1", "2", "3", "4"}}, {56, {"", "", "5", "6"}}};
    // The same digits serve all cases in turn: after 1234, writing 56 must also clear the old 1
    // and 2.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.score);
        ThemeSelectBoard::WriteScoreDigits(score.Get(), c.score);
        std::vector<std::string> shown;
        for (KestFontHandle* digit : digits)
            shown.push_back(TextOf(*digit));
        EXPECT_EQ(c.shown, shown);
    }
}

TEST_F(ThemeSelectBoardTest, PinColourAndContractOffsetDependOnlyOnThemeAndIndex)
{
    EXPECT_EQ(ThemeSelectBoard::CardHash(2, 5), ThemeSelectBoard::CardHash(2, 5));
    EXPECT_NE(ThemeSelectBoard::CardHash(0, 5), ThemeSelectBoard::CardHash(1, 5));
    SelectedThemeIndex = 0;
    SelectedHuntKind = 1;
    DabbetHunterFrontEndPageThemeSelect* page = Open();
    // The second pass checks the cards again after a Refresh, so a colour or offset that changed
    // between refreshes would fail.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int slot = 0; slot < 3; ++slot)
        {
            SCOPED_TRACE(slot);
            const uint32_t hash = ThemeSelectBoard::CardHash(0, slot);
            KestSceneNode* card = Card("mbou", slot);
            ASSERT_NE(nullptr, card);
            static const char* const s_Pins[4] = {"yell", "red ", "gree", "blue"};
            // The low two bits of the hash choose the pin: a hash ending in binary 10 shows 'gree'
            // and hides the other three.
            for (int colour = 0; colour < 4; ++colour)
                EXPECT_EQ(uint32_t(colour) == (hash & 3u), FindNamed(card, s_Pins[colour])->IsVisible());
            float x = 0.0f, y = 0.0f, z = 0.0f;
            card->GetPosition(x, y, z);
            // Dividing by the largest 32-bit value scales the hash to an offset from 0 to 15; a
            // hash of about half that maximum gives roughly 7.5.
            EXPECT_FLOAT_EQ(float(15.0 * double(hash) / 4294967295.0), y);
        }
        page->GetBoard().Refresh();
    }
}

TEST_F(ThemeSelectBoardTest, WithoutCardTemplatesTheGridStaysEmptyButArrowsAndIndicatorsFollow)
{
    WriteLayout(LayoutNode("scnn", "mck1"));
    SelectedThemeIndex = 1;
    // Finishing theme 0 unlocks theme 1, so the empty grid below is due to the missing templates
    // and not to the lock.
    Complete(Series(0), {0, 1, 2, 3, 4, 5, 6, 7});
    DabbetHunterFrontEndPageThemeSelect* page = Open();
    EXPECT_EQ(0, Named("mthe")->GetChildCount());
    // Theme 1 has neighbours on both sides, so both arrows play; after the step back to theme 0
    // the left one must stop.
    EXPECT_EQ(kSceneNodePlaying, Named("left")->GetState());
    EXPECT_EQ(kSceneNodePlaying, Named("righ")->GetState());
    EXPECT_EQ(kSceneNodePlaying, Named("pma1")->GetState());
    EXPECT_NE(kSceneNodePlaying, Named("pmi1")->GetState());
    EXPECT_NE(kSceneNodePlaying, Named("pma0")->GetState());
    EXPECT_EQ(0u, page->GetBoard().GetTemplateListSize(ThemeSelectBoard::kListKill2));
    EXPECT_EQ(1u, page->GetBoard().GetTemplateListSize(ThemeSelectBoard::kListKill1));
    page->PreviousTheme();
    EXPECT_NE(kSceneNodePlaying, Named("left")->GetState());
    EXPECT_EQ(nullptr, page->GetBoard().GetCardMission(0));
    // The bounty board is no theme's page: its own title heads it, no theme's name or page
    // mark, whatever was showing before; back on the series the theme's name and mark return.
    EXPECT_TRUE(Visible("name"));
    EXPECT_FALSE(Visible("boun"));
    SelectedHuntKind = 1;
    // The marks are put in the reverse of their series state first, so Refresh has to stop 'pmi0'
    // actively and cannot pass by leaving things as they were.
    ScreenSupport::SetPlaying(Named("pmi0"), true);
    ScreenSupport::SetPlaying(Named("pma0"), false);
    page->GetBoard().Refresh();
    EXPECT_NE(kSceneNodePlaying, Named("pma0")->GetState());
    EXPECT_NE(kSceneNodePlaying, Named("pmi0")->GetState());
    EXPECT_FALSE(Visible("name"));
    EXPECT_TRUE(Visible("boun"));
    SelectedHuntKind = 0;
    page->GetBoard().Refresh();
    EXPECT_EQ(kSceneNodePlaying, Named("pma0")->GetState());
    EXPECT_TRUE(Visible("name"));
    EXPECT_FALSE(Visible("boun"));
}
}  // namespace
