/*
 * Shows the player's coins and experience level by writing into text nodes of a loaded layout.
 * Init loads the layout and the two sounds and hands the layout's anchor to Attach, which looks
 * the nodes up and pushes the first values through SetCoins and SetXPLevel. The nodes are held as
 * weak references, so each setter fetches its node anew and does nothing when it is gone. Attach
 * reads the inventory once and keeps no pointer to it; later changes must come in through the
 * setters.
 */
#include "KestGame/Manager/PlayerHUD/PlayerHUD.h"

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"

#include <cstdio>

namespace
{
const TypeId kAnyType;
}  // namespace

const TypeName& PlayerHUD::StaticTypeName()
{
    static const TypeName s_Name("PlayerHUD");
    return s_Name;
}

PlayerHUD::PlayerHUD() : m_Anchors(this, 0.3075f, 0.8f), m_Counters{0, 0} {}

PlayerHUD::~PlayerHUD() {}

int PlayerHUD::HandleMessage(const TypeId* sender, const TypeId* message)
{
    KestSceneNode::HandleMessage(sender, message);
    return 1;
}

KestSceneNode* PlayerHUD::LoadLayoutAnchor(const char* layout)
{
    if (!layout)
        return nullptr;
    cGameBase* game = GetGame();
    m_Anchors.Load(layout, 0, game ? game->GetCamera(1) : nullptr, 0);
    m_Anchors.PlayAnchors();
    return m_Anchors.FindAnchor(4, 0);
}

void PlayerHUD::Init(const char* layout, PlayerInventory* inventory)
{
    m_Counters[0] = 0;
    m_Counters[1] = 0;
    KestSceneNode* anchor = LoadLayoutAnchor(layout);
    m_XPBarSound.Load("audio//effects//Frontend//XPBarSlide.ogg");
    m_CoinSound.Load("audio//effects//Frontend//CoinsAddRemove.ogg");
    if (anchor)
        Attach(anchor, inventory);
}

void PlayerHUD::Attach(KestSceneNode* anchor, PlayerInventory* inventory)
{
    // Without an anchor or an 'xpcn' container the method returns before it assigns anything, so
    // references from an earlier layout stay as they were.
    KestSceneNode* container =
        anchor ? anchor->FindChild(TypeId('x', 'p', 'c', 'n'), 0, *SlideTransitionNode::StaticType()) : nullptr;
    if (!container)
        return;
    m_XPContainer = container;
    m_XPText = container->FindChild(TypeId('x', 'p', 't', 'x'), 1, kAnyType);
    m_CoinSprite = container->FindChild(TypeId('c', 'o', 'i', 'n'), 1, kAnyType);
    m_CoinText = container->FindChild(TypeId('c', 't', 't', 'x'), 1, kAnyType);
    SetCoins(inventory ? inventory->GetCoins() : 0, false);
    SetXPLevel(inventory ? inventory->GetXPLevel() : 0);
}

void PlayerHUD::FormatGrouped(int64_t count, char* out, size_t size)
{
    char digits[32];
    const bool negative = count < 0;
    // The lowest int64_t has no positive counterpart, so one is added before negating and again as
    // unsigned: -5 becomes -(-4) + 1 = 5.
    uint64_t magnitude = negative ? uint64_t(-(count + 1)) + 1 : uint64_t(count);
    int n = snprintf(digits, sizeof(digits), "%llu", static_cast<unsigned long long>(magnitude));
    char grouped[48];
    size_t length = 0;
    if (negative)
        grouped[length++] = '-';
    for (int i = 0; i < n; ++i)
    {
        // A comma goes in front of a digit when the digits left, this one included, are a multiple
        // of three: with 1234567, n is 7 and commas land at i = 1 and i = 4, giving 1,234,567.
        if (i > 0 && (n - i) % 3 == 0)
            grouped[length++] = ',';
        grouped[length++] = digits[i];
    }
    grouped[length] = 0;
    snprintf(out, size, "%s", grouped);
}

void PlayerHUD::PlayCoinSound() { m_CoinSound.Play(0.0f, true); }

void PlayerHUD::SetCoins(int32_t count, bool playSound)
{
    KestSceneNode* text = m_CoinText.Get();
    if (!text)
        return;
    if (playSound)
        PlayCoinSound();
    char grouped[48];
    FormatGrouped(count, grouped, sizeof(grouped));
    KestFontHandleBase::SetText(text, "%s", grouped);
}

void PlayerHUD::SetXPLevel(int32_t level)
{
    KestSceneNode* text = m_XPText.Get();
    if (!text)
        return;
    const int32_t shown = level < 1 ? 0 : (level >= 99 ? 99 : level);
    KestFontHandleBase::SetText(text, "XP LEVEL %d", int(shown));
}

void PlayerHUD::SetPremiumCurrency(int32_t count)
{
    KestSceneNode* text = m_PremiumText.Get();
    if (!text)
        return;
    char grouped[48];
    FormatGrouped(count, grouped, sizeof(grouped));
    KestFontHandleBase::SetText(text, "%s", grouped);
}
