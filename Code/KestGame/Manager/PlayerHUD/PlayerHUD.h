#pragma once
// The profile bar outside the hunts ("PlayerHUD"): the player's coin total and experience
// level, written into the text nodes of its layout.

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

#include <cstddef>
#include <cstdint>

class InventoryItem;
class PlayerInventory;

class PlayerHUD : public KestSceneNode
{
public:
    PlayerHUD();
    ~PlayerHUD() override;

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
    /// The scene node's handling; the HUD consumes every message (1).
    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    /// Loads the layout of the base path and its two sounds, then attaches to the layout's
    /// anchor at column 4, row 0.
    virtual void Init(const char* layout, PlayerInventory* inventory);
    /// Finds 'xpcn' under the anchor and its 'xptx', 'coin' and 'cttx', then shows the
    /// inventory's coins (without sound) and level. Nothing is found without 'xpcn'.
    void Attach(KestSceneNode* anchor, PlayerInventory* inventory);

    void SetCoins(int32_t count, bool playSound);
    void SetXPLevel(int32_t level);
    void SetPremiumCurrency(int32_t count);
    /// Told of each purchase (the item and the quantity added); the profile bar shows
    /// nothing of it (0), a game's HUD may.
    virtual int ShowPurchase(InventoryItem* item, int32_t quantity)
    {
        (void)item, (void)quantity;
        return 0;
    }

    /// The grid of the loaded layout.
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }

    /// The count with "," between groups of three digits ("-" in front when negative).
    static void FormatGrouped(int64_t count, char* out, size_t size);

protected:
    /// Plays "CoinsAddRemove".
    virtual void PlayCoinSound();

private:
    /// Loads the layout on the anchor grid with the HUD camera; its anchor at column 4,
    /// row 0, or null without a layout.
    KestSceneNode* LoadLayoutAnchor(const char* layout);

    ScreenAlignedNodes m_Anchors;

    KestWeakRef<KestSceneNode> m_XPContainer;
    KestWeakRef<KestSceneNode> m_CoinText;
    KestWeakRef<KestSceneNode> m_CoinSprite;
    KestWeakRef<KestSceneNode> m_PremiumText;
    KestWeakRef<KestSceneNode> m_Unused;
    KestWeakRef<KestSceneNode> m_XPText;
    KestSfxHandle m_XPBarSound;
    KestSfxHandle m_CoinSound;
    int m_Counters[2];
};
