#pragma once
// The briefing before a hunt, above the World: the contract's mission text, the level's time
// limit and the contract's objectives with their icons and counts; closes when the player
// releases the continue button.

#include "HuntGame/GameStates/Hunt/HuntPopUpState.h"

#include <vector>

class Achievement;
class Condition;

class DabbetHunterPreHuntState : public HuntPopUpState
{
public:
    enum
    {
        kSlotCount = 4,
    };
    /// One objective (or the time) in the item grid.
    struct ItemSlot
    {
        KestStrongRef<KestSceneNode> item;
        KestStrongRef<KestSceneNode> count;
        KestStrongRef<KestSceneNode> title;
        KestStrongRef<KestSceneNode> icon;
    };

    DabbetHunterPreHuntState();
    ~DabbetHunterPreHuntState() override;

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
    /// In the state and node registries and among the game's screens (created set up).
    static bool RegisterType();
    static GameState* CreateScreen(const char* tag, const char* argument);

    /// Loads "UI/PreHuntState/", binds and fills it and starts the page opening; 1.
    virtual int Setup();
    /// The pop-up's phases; while the briefing is up (until it starts to close) the HUD's
    /// tallies are hidden: the briefing tells the contract itself, and a tally beside its panel
    /// would show cut at its edge.
    int Update() override;

    const ItemSlot& GetSlot(int index) const { return m_Slots[index]; }
    KestSceneNode* GetItemGrid() const { return m_ItemGrid.Get(); }
    const std::vector<KestStrongRef<KestSceneNode>>& GetDescriptionLines() const { return m_DescriptionLines; }

private:
    void Bind();
    void Fill();
    /// The condition into the slot when it is a kind the briefing shows and has an icon.
    bool FillSlot(ItemSlot& slot, Condition* condition);
    /// Hides or shows again, when that changes, what of the current HUD the briefing stands
    /// over: its tally grid, its pause button and the other gun's "SELECT" (which, the hunt
    /// blocked below the briefing, would do nothing).
    void HideHudBehind(bool hidden);

    ItemSlot m_Slots[kSlotCount];
    KestStrongRef<KestSceneNode> m_ItemGrid;
    std::vector<KestStrongRef<KestSceneNode>> m_DescriptionLines;
    bool m_bHudBehindHidden = false;
};
