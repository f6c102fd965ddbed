#pragma once
// The theme select's mission board: the theme's name, progress, lock and completion marks
// and up to three mission cards of the theme's "Hunting Series" (series mode), or up to three
// contract cards of the bounty board (bounty mode). The page binds the board's nodes and
// collects its card templates; Refresh rebuilds the board from the mission manager and keeps
// ThemeLevelMarkers, the per-theme memory of which mission sits on which card slot.

#include "KestEngine/Base/SceneGraph/KestGridNode.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <cstdint>
#include <utility>
#include <vector>

class Achievement;
class AchievementGroup;
class KestNode;

class ThemeSelectBoard
{
public:
    enum
    {
        kSlotCount = 3,
        kMissionCount = 4,
    };
    enum Template
    {
        kTemplateLarge = 0,   // 'larg': the series card
        kTemplateSmall,       // 'smal': must exist for the board to be built
        kTemplateContract0,   // 'mas0'-'mas2': the contract card of bounty slot 0-2
        kTemplateContract1,
        kTemplateContract2,
        kTemplateKillBadges,   // 'mckb'
        kTemplateScoreBadges,  // 'mcsb'
        kTemplateTargetBadges, // 'mctb'
        kTemplateKillTitles,   // 'mk1t'
        kTemplateCount,
    };
    enum TemplateList
    {
        kListKill1 = 0,  // 'mck1'-'mck3': contract bodies for 1-3 kill objectives
        kListKill2,
        kListKill3,
        kListScore,      // 'mcsc'
        kListTarget,     // 'mcta'
        kListCount,
    };

    ThemeSelectBoard();

    /// Rebuilds the board for SelectedThemeIndex and SelectedHuntKind.
    void Refresh();

    /// Detaches the card templates from the layout and holds them: the series templates
    /// under 'mthe', the contract cards under 'mbou', and the body lists and sets anywhere
    /// under 'mbou'; then 'mbou' is emptied.
    void CollectTemplates();

    /// The number of theme pages ('tgri' children); 0 without the grid.
    int GetThemePageCount() const;
    /// The coins of the mission's last coin reward; 0 without one.
    static int32_t LastCoinReward(Achievement* mission);
    /// The theme index as an index of ThemeLevelMarkers (0-3).
    static int ClampTheme(int theme);
    /// The mission of a card slot (null for an empty slot or a slot out of range).
    Achievement* GetCardMission(int slot) const
    {
        return slot >= 0 && slot < kMissionCount ? m_CardMissions[slot] : nullptr;
    }
    KestSceneNode* GetTemplate(Template which) const { return m_Templates[which].Get(); }
    size_t GetTemplateListSize(TemplateList which) const { return m_Lists[which].size(); }
    /// Writes the score right-aligned on the digit texts 'ite0', 'ite1', ... of the node, one
    /// digit each, the leading texts emptied; too few texts show "9", ..., "9", "+".
    static void WriteScoreDigits(KestSceneNode* score, int32_t value);
    /// The pin colour (0-3) and the bounty card's vertical offset of a mission index of a theme.
    static uint32_t CardHash(int theme, int index);

    // The page's nodes the board drives (bound by the page; each may be missing).
    KestWeakRef<KestSceneNode> m_Left;
    KestWeakRef<KestSceneNode> m_Right;
    KestWeakRef<KestSceneNode> m_ThemeName;
    /// The bounty board's own title beside the theme's name ('boun'), shown in its stead on the board.
    KestWeakRef<KestSceneNode> m_BoardTitle;
    std::vector<std::pair<KestWeakRef<KestSceneNode>, KestWeakRef<KestSceneNode> > > m_Indicators;
    KestWeakRef<KestSceneNode> m_ProgressPanel;
    /// 0 'mthe' (series), 1 'mbou' (bounty).
    KestWeakRef<KestGridNode> m_Grids[2];
    KestWeakRef<KestSceneNode> m_Lock;
    KestWeakRef<KestSceneNode> m_Complete;
    KestWeakRef<KestSceneNode> m_ThemeGrid;
    /// The listener of the cards' buttons (the page).
    KestNode* m_pListener;

private:
    void BuildSlot(int slot, Achievement* mission, int theme, bool bounty, KestSceneNode* grid);
    /// Adds the contract body of the mission's objectives under the card; false when none fits.
    void AddContractBody(KestSceneNode* card, Achievement* mission, uint32_t seed, int levelIndex);

    KestStrongRef<KestSceneNode> m_Templates[kTemplateCount];
    std::vector<KestStrongRef<KestSceneNode> > m_Lists[kListCount];
    Achievement* m_CardMissions[kMissionCount];
};
