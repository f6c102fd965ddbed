#pragma once
// Page 11: the theme select with its mission board. The page stands in the page map and
// on the page stack already; its layout, board, tutorials and start checks join with the
// theme-select screen's own work.

#include "HuntGame/GameStates/FrontEnd/FrontEndPageBase.h"

class PlayerStatsBarState;
class TiXmlElement;

/// Page 11: the theme select.
class DabbetHunterFrontEndPageThemeSelect : public FrontEndPageBase
{
public:
    explicit DabbetHunterFrontEndPageThemeSelect(FrontEndPageContext* context) : FrontEndPageBase(context) {}
    ~DabbetHunterFrontEndPageThemeSelect() override {}

    /// Clears the shop-from-theme-select mark, as every entry of the page does.
    void OnEnter() override { m_pContext->m_bOpenedShopFromThemeSelect = false; }
    /// The page's player stats bar; none until the page shows its own.
    PlayerStatsBarState* GetStatsBarState() const { return nullptr; }
    /// Takes the page's particle emitters off the scene before a hunt starts; the page has
    /// none until its board shows them.
    void DetachEmitters() {}

    /// Writes the "ThemeSelect" element (the board's card markers of the four themes, then
    /// whether the bounty-board tutorial was played) anew under the save's parent element;
    /// false only without a parent.
    static bool WriteSaveElement(TiXmlElement* parent);
    /// Reads the "ThemeSelect" element under the parent into the front-end values; false
    /// (nothing changed) when there is none.
    static bool ReadSaveElement(const TiXmlElement* parent);
};
