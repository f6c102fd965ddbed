#pragma once
// The title menu (page 1), the settings page (page 6) and the extras page (page 3).
//
// Each loads its layout into its anchor grid when it is built and binds the nodes it
// drives by name. The title menu starts the first hunt of a new player and opens the other
// pages; settings and extras switch sound effects and music; extras also carries the Game
// Center achievements, the web links and a panel that must close before the page leaves.

#include "HuntGame/GameStates/FrontEnd/FrontEndPageBase.h"
#include "KestEngine/Base/SceneGraph/KestGridNode.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"
#include "KestGame/Objects/Transition/PanelSizeTransitionNode.h"

#include <vector>

/// The web sites the menus link to, by button id ('mksi', 'pbgs', 'pbms'); null for another id.
const char* GetFrontEndWebAddress(const TypeId& buttonId);

/// The four sound sprites of a settings-like page and their refresh.
struct FrontEndSoundSprites
{
    /// Binds 'audi' → 'butt' → 'sfx ' ('sena', 'sdis') and 'musi' ('mena', 'mdis') under the node.
    void Bind(KestSceneNode* parent);
    /// The "on" sprite plays while the volume is above 0, the "off" sprite otherwise.
    void Refresh();

    KestWeakRef<KestSceneNode> m_SfxOn;
    KestWeakRef<KestSceneNode> m_SfxOff;
    KestWeakRef<KestSceneNode> m_MusicOn;
    KestWeakRef<KestSceneNode> m_MusicOff;
};

/// Page 1: the title menu.
class DabbetHunterFrontEndPageMainMenu : public FrontEndPageBase
{
public:
    explicit DabbetHunterFrontEndPageMainMenu(FrontEndPageContext* context);
    ~DabbetHunterFrontEndPageMainMenu() override;

    /// 'play', 'trop', 'extr', 'sett' and the web links, from the frame after the entry on.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void OnEnter() override;
    /// Slides the panels back in once they are out, counts the stay-playing frames down and
    /// asks for the title placement's content once it is ready.
    void Update() override;
    bool StaysPlayingWhenCovered() override { return m_StayPlayingCountdown > 0; }

    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }
    int32_t GetStayPlayingCountdown() const { return m_StayPlayingCountdown; }
    size_t GetSlideNodeCount() const { return m_SlideNodes.size(); }
    static const char* GetPlacementName() { return "title_screen"; }

private:
    /// A new player's first hunt ('play'): theme 0's series, one energy when there are ten.
    void StartFirstPlay();
    bool AllSlideNodes(bool (*test)(SlideTransitionNode*)) const;
    void SlideAll(int direction, int instant);

    ScreenAlignedNodes m_Anchors;
    std::vector<KestWeakRef<SlideTransitionNode> > m_SlideNodes;
    int32_t m_StayPlayingCountdown;
    int32_t m_InputFromFrame;
    /// The title placement's content was asked for since the last entry.
    bool m_bContentRequested;
};

/// Page 6: the settings.
class DabbetHunterFrontEndPageSettings : public FrontEndPageBase
{
public:
    explicit DabbetHunterFrontEndPageSettings(FrontEndPageContext* context);
    ~DabbetHunterFrontEndPageSettings() override;

    /// 'sfx ' and 'musi' switch the game's volumes (kept in the save), 'done' saves them when
    /// they changed and closes, 'weap' opens page 31.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void OnEnter() override;
    /// The page fills the screen.
    bool CoversPagesBelow() override { return true; }

    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }
    const FrontEndSoundSprites& GetSoundSprites() const { return m_Sprites; }

private:
    ScreenAlignedNodes m_Anchors;
    FrontEndSoundSprites m_Sprites;
    /// The volumes when the page was entered: 'done' saves only a change.
    float m_SfxVolumeAtEntry;
    float m_MusicVolumeAtEntry;
};

/// Page 3: the extras.
class DabbetHunterFrontEndPageExtras : public FrontEndPageBase
{
public:
    explicit DabbetHunterFrontEndPageExtras(FrontEndPageContext* context);
    ~DabbetHunterFrontEndPageExtras() override;

    /// 'sfx ', 'musi' (the game's toggles), 'gcen', 'done', 'clos'/'wclo', 'weap' and the links.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void OnEnter() override;
    /// Closes the page once the panel has finished closing.
    void Update() override;
    /// The page fills the screen.
    bool CoversPagesBelow() override { return true; }

    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }
    PanelSizeTransitionNode* GetPanel() const { return m_Panel.Get(); }
    KestGridNode* GetGrid(int index) const { return m_Grids[index].Get(); }

private:
    /// 'eios', 'eand', 'enon'.
    KestWeakRef<KestGridNode> m_Grids[3];
    ScreenAlignedNodes m_Anchors;
    KestWeakRef<PanelSizeTransitionNode> m_Panel;
    FrontEndSoundSprites m_Sprites;
    KestWeakRef<KestSceneNode> m_WeaponsButton;
    KestWeakRef<KestSceneNode> m_CloseButton;
};
