/*
 * Builds the mission cards of the theme-select page, for the chosen theme's series or for the
 * bounty board. CollectTemplates first lifts the sample cards, bodies, badges and titles out of
 * the layout; it has to run before Refresh, which empties the grids they stand in. Refresh reads
 * the front end's selection values, sets the headings, picks a mission for each slot and hands it
 * to BuildSlot, which copies and fills a card and calls AddContractBody for a contract. The looks
 * come from the mission's seed and a hash, not from a random draw, so a rebuilt card looks the
 * same.
 */
#include "HuntGame/GameStates/FrontEnd/ThemeSelectBoard.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/Manager/DabbetHunterMissions.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestTypeId.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementActivations.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/AchievementRewards.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
using ScreenSupport::Child;
using ScreenSupport::SetPlaying;

const TypeId kRotation('r', 'o', 't', 'z');
const TypeId kPicture('p', 'i', 'c', 't');
const TypeId kText('t', 'e', 'x', 't');

KestSceneNode* Path(KestSceneNode* node, const TypeId& a, const TypeId& b)
{
    return Child(Child(node, a), b);
}

/// Hides the node and all its descendants, then shows the node alone again.
void HideAll(KestSceneNode* node)
{
    KestSceneNode::SetVisible(node, false);
    const int count = node->GetChildCount();
    for (int i = 0; i < count; ++i)
        if (KestSceneNode* child = node->GetChild(i))
            HideAll(child);
}

void HideBelow(KestSceneNode* node)
{
    if (!node)
        return;
    // Descendants are hidden one by one, not just through their parent, so a caller has to show
    // each level down to the wanted leaf again, as BuildSlot does with the theme node and then its
    // variant.
    HideAll(node);
    KestSceneNode::SetVisible(node, true);
}

/// The child 'd   ' (d the digit (seed & 0xF) mod the child count) shown; nothing without children.
void ShowVariant(KestSceneNode* node, uint32_t seed)
{
    const int count = node ? node->GetChildCount() : 0;
    if (count <= 0)
        return;
    // Seed 0x1B with four children: the low four bits are 11, 11 mod 4 is 3, so the child '3   '
    // is shown. Its siblings are not hidden here; the callers do that beforehand with HideBelow.
    const char digit = char('0' + (seed & 0xF) % uint32_t(count));
    KestSceneNode::SetVisible(Child(node, TypeId(digit, ' ', ' ', ' ')), true);
}

/// A played copy of a set's child number index mod its child count, added under parent.
void AddSetCopy(KestSceneNode* set, uint32_t index, KestSceneNode* parent)
{
    const int count = set ? set->GetChildCount() : 0;
    if (count <= 0 || !parent)
        return;
    // The set itself stays as the pattern for later cards. The index wraps: 12 with five children
    // takes child 2.
    KestSceneNode* source = set->GetChild(int(index % uint32_t(count)));
    KestStrongRef<KestSceneNode> copy = source ? source->Copy() : KestStrongRef<KestSceneNode>();
    if (!copy)
        return;
    copy->SetParent(parent);
    copy->Play();
}

KestStrongRef<KestSceneNode> CopyOf(KestSceneNode* source)
{
    return source ? source->Copy() : KestStrongRef<KestSceneNode>();
}

TypeId DigitName(char a, char b, char c, int digit)
{
    return TypeId(a, b, c, char('0' + digit));
}

/// The theme digit name 'the<t>'.
TypeId ThemeName(int theme)
{
    return DigitName('t', 'h', 'e', theme);
}

template <class T>
T* FirstCondition(Achievement* mission)
{
    std::vector<T*> found = mission->GetChildrenOfType<T>();
    return found.empty() ? nullptr : found.front();
}

template <class T>
T* FirstActivation(Achievement* mission)
{
    // The cast relies on the map's key being the entry's own type id: only entries filed under T's
    // id are looked at.
    auto range = mission->GetActivations().equal_range(*T::StaticType());
    return range.first == range.second ? nullptr : static_cast<T*>(range.first->second.Get());
}

WeaponAchievementActivation* FirstWeaponActivation(Achievement* mission)
{
    // The object is tested here, not the key, so an entry that passes as a weapon is found
    // whatever type id it is filed under.
    for (AchievementActivationMap::value_type& entry : mission->GetActivations())
        if (WeaponAchievementActivation* weapon = AsHuntWeaponActivation(entry.second.Get()))
            return weapon;
    return nullptr;
}


/// The group's mission at an item index; null past the items or for a sub-group item (where
/// the group answers a shared empty mission).
Achievement* MissionAt(AchievementGroup* group, int index)
{
    Achievement* mission = group->GetAchievement(index);
    return group->IndexOfAchievement(mission) == index ? mission : nullptr;
}

/// The index of the mission among its group's items; 0 when it is not one of them.
int IndexInGroup(Achievement* mission)
{
    AchievementGroup* group = mission->GetGroup();
    const int index = group ? group->IndexOfAchievement(mission) : -1;
    return index < 0 ? 0 : index;
}

/// The theme of the level list the mission's first level-start condition names (the list's
/// index): a contract is played on that list's level, and its card shows that theme's
/// picture. 0 without the condition or the list.
int MissionLevelIndex(Achievement* mission)
{
    LevelStartCondition* start = FirstCondition<LevelStartCondition>(mission);
    cGameBase* game = GetGame();
    LevelList* list = start && game ? game->GetLevelMgr().FindLevelList(start->GetListDirName()) : nullptr;
    // An index of 2 ends as the picture child 'the2' in BuildSlot.
    const int index = list ? game->GetLevelMgr().GetLevelListIndex(list) : -1;
    return index < 0 ? 0 : index;
}

/// The lines a fitted text took laid evenly about the middle of the layout's lines, at the
/// layout's step between them: a text that takes fewer lines than the body holds stands in the
/// body's middle, beside its icons, not in its top lines.
void CentreFittedLines(KestSceneNode* const* lines, int count)
{
    int present = 0;
    while (present < count && lines[present])
        ++present;
    // A single line has no step to its neighbour, and the division below would be by zero.
    if (present < 2)
        return;
    float top = 0.0f, bottom = 0.0f, x = 0.0f;
    lines[0]->GetPosition(x, top);
    lines[present - 1]->GetPosition(x, bottom);
    const float step = (top - bottom) / float(present - 1);
    const float middle = 0.5f * (top + bottom);
    // A line counts as used only when it is visible, not paused and has a print command with some
    // length; a line that is present but empty gets no place.
    const auto shown = [](KestSceneNode* line) {
        const KestFontHandleBase* text = KestFontHandleBase::AsTextNode(line);
        if (!text || !line->IsVisible() || line->GetState() == kSceneNodePaused)
            return false;
        for (int i = 0; i < text->GetNumPrintCommands(); ++i)
            if (text->GetPrintCommand(i) && text->GetPrintCommand(i)->length > 0)
                return true;
        return false;
    };
    int used = 0;
    for (int i = 0; i < present; ++i)
        used += shown(lines[i]) ? 1 : 0;
    int at = 0;
    for (int i = 0; i < present; ++i)
    {
        if (!shown(lines[i]))
            continue;
        float y = 0.0f;
        lines[i]->GetPosition(x, y);
        // With lines at 20, 0 and -20 the step is 20 and the middle 0; two used lines go to 10 and
        // -10, a single one goes to 0.
        lines[i]->SetPosition(x, middle + step * (0.5f * float(used - 1) - float(at)));
        ++at;
    }
}

std::string UpperCase(std::string text)
{
    // toupper is undefined for negative values other than EOF, which a plain char above 127 may
    // be, hence the cast to unsigned char.
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

/// A contract body's objective text into its lines 'tex0'-'tex2' of 'ecou': one line takes it
/// whole, two or three are fitted to the card's width and laid about its middle.
void WriteObjectiveLines(KestSceneNode* body, const std::string& text)
{
    KestSceneNode* counts = body ? body->FindChild(TypeId('e', 'c', 'o', 'u'), 1, TypeId()) : nullptr;
    KestSceneNode* texts[3] = {Child(counts, TypeId('t', 'e', 'x', '0')), Child(counts, TypeId('t', 'e', 'x', '1')),
                               Child(counts, TypeId('t', 'e', 'x', '2'))};
    if (texts[0] && !texts[1])
        KestFontHandleBase::SetText(texts[0], "%s", text.c_str());
    else if (texts[0] && texts[1] && !texts[2])
        // The first line holds the whole text alone when it fits.
        KestFontHandleBase::FitTextToTwoLines(120.0f, texts[0], texts[0], texts[1], text.c_str());
    else if (texts[2])
        KestFontHandleBase::FitTextToThreeLines(120.0f, texts[0], texts[1], texts[2], text.c_str());
    // Must follow the fitting, since it looks at which lines hold text. It stops at the first
    // missing line, so a one-line body keeps its place.
    CentreFittedLines(texts, 3);
}

}  // namespace

ThemeSelectBoard::ThemeSelectBoard() : m_pListener(nullptr)
{
    for (Achievement*& mission : m_CardMissions)
        mission = nullptr;
}

// Writes the score right-aligned, one digit to each text node 'ite0', 'ite1' and so on up to the
// first missing one. With five nodes, 1234 gives a blank and then 1, 2, 3, 4, while 123456 does
// not fit and shows 9999+. A negative score is written as 0.
void ThemeSelectBoard::WriteScoreDigits(KestSceneNode* score, int32_t value)
{
    std::vector<KestSceneNode*> texts;
    for (int i = 0; i < 10; ++i)
    {
        KestSceneNode* text = Child(score, DigitName('i', 't', 'e', i));
        if (!text)
            break;
        texts.push_back(text);
    }
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%d", int(value < 0 ? 0 : value));
    const size_t length = std::strlen(digits);
    const size_t count = texts.size();
    for (size_t i = 0; i < count; ++i)
    {
        if (count < length)
        {
            KestFontHandleBase::SetText(texts[i], "%s", i + 1 == count ? "+" : "9");
            continue;
        }
        const size_t lead = count - length;
        char one[2] = {i >= lead ? digits[i - lead] : '\0', '\0'};
        KestFontHandleBase::SetText(texts[i], "%s", one);
    }
}
int32_t ThemeSelectBoard::LastCoinReward(Achievement* mission)
{
    int32_t coins = 0;
    auto range = mission->GetRewards().equal_range(*CoinAchievementReward::StaticType());
    // Each reward overwrites the one before: 50 followed by 200 gives 200, not 250. Without a coin
    // reward the answer is 0.
    for (auto it = range.first; it != range.second; ++it)
        if (CoinAchievementReward* reward = static_cast<CoinAchievementReward*>(it->second.Get()))
            coins = reward->GetCount();
    return coins;
}

int ThemeSelectBoard::ClampTheme(int theme)
{
    // With four themes, -1 gives 0 and 7 gives 3, so the result is a valid row of
    // ThemeLevelMarkers.
    return theme < 0 ? 0 : (theme >= kFrontEndThemeCount ? kFrontEndThemeCount - 1 : theme);
}

int ThemeSelectBoard::GetThemePageCount() const
{
    KestSceneNode* grid = m_ThemeGrid.Get();
    return grid ? grid->GetChildCount() : 0;
}

uint32_t ThemeSelectBoard::CardHash(int theme, int index)
{
    const uint32_t value = uint32_t(index);
    // The index is split by shifts, low byte first, so the hash does not depend on the machine's
    // byte order. The theme sets the start value, 0x10101010 for theme 0 and 0x20202020 for theme
    // 1, so equal indices in two themes start apart.
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return Fnv1aAccumulate(bytes, sizeof(bytes), uint32_t(theme + 1) * 0x10101010u);
}

void ThemeSelectBoard::CollectTemplates()
{
    KestSceneNode* series = m_Grids[0].Get();
    KestSceneNode* bounty = m_Grids[1].Get();
    // The rows are reached through the kTemplate constants, so their order must stay in step with
    // them. The last column tells whether the search goes deeper than the direct children.
    struct
    {
        KestSceneNode* parent;
        TypeId name;
        bool recursive;
    } const singles[kTemplateCount] = {
        {series, TypeId('l', 'a', 'r', 'g'), false},  {series, TypeId('s', 'm', 'a', 'l'), false},
        {bounty, TypeId('m', 'a', 's', '0'), false},  {bounty, TypeId('m', 'a', 's', '1'), false},
        {bounty, TypeId('m', 'a', 's', '2'), false},  {bounty, TypeId('m', 'c', 'k', 'b'), true},
        {bounty, TypeId('m', 'c', 's', 'b'), true},   {bounty, TypeId('m', 'c', 't', 'b'), true},
        {bounty, TypeId('m', 'k', '1', 't'), true},
    };
    for (int i = 0; i < kTemplateCount; ++i)
    {
        KestSceneNode* node =
            singles[i].parent ? singles[i].parent->FindChild(singles[i].name, singles[i].recursive ? 1 : 0, TypeId())
                              : nullptr;
        m_Templates[i] = node;
        if (!node)
            continue;
        node->SetParent(nullptr);
        // The rows up to kTemplateContract2 are whole cards and are stopped here; BuildSlot plays
        // their copies. The badge and title sets are left as they are, since AddSetCopy plays the
        // child it copies.
        if (i <= kTemplateContract2)
            node->Pause();
        node->SetPosition(0.0f, 0.0f, 0.0f);
    }
    static const TypeId s_ListNames[kListCount] = {TypeId('m', 'c', 'k', '1'), TypeId('m', 'c', 'k', '2'),
                                                   TypeId('m', 'c', 'k', '3'), TypeId('m', 'c', 's', 'c'),
                                                   TypeId('m', 'c', 't', 'a')};
    for (int list = 0; list < kListCount; ++list)
    {
        m_Lists[list].clear();
        // Each found entry leaves the layout, so the next search finds the next one.
        while (KestSceneNode* node = bounty ? bounty->FindChild(s_ListNames[list], 1, TypeId()) : nullptr)
        {
            // A strong reference is held across the detaching, since the grid may have been the
            // node's only holder.
            KestStrongRef<KestSceneNode> keep(node);
            node->SetParent(nullptr);
            // A node that could not be detached would be found again by the next search, and the
            // loop would not end.
            if (node->GetParent())
                break;
            node->Pause();
            node->SetPosition(0.0f, 0.0f, 0.0f);
            m_Lists[list].push_back(keep);
        }
    }
    if (bounty)
        bounty->RemoveAllChildren();
}

void ThemeSelectBoard::Refresh()
{
    const int theme = SelectedThemeIndex;
    // The raw theme may be -1 and is still used for the name, the marks and the group; the clamped
    // one serves only the marker row and the lock test.
    const int themeIndex = ClampTheme(theme);
    const bool bounty = SelectedHuntKind == 1;
    // Both stay stopped on the bounty board. In the series m_Left stops at theme 0 and m_Right at
    // the page count less two, which is theme 3 with five pages.
    SetPlaying(m_Left.Get(), !(bounty || theme == 0));
    SetPlaying(m_Right.Get(), !(bounty || theme == GetThemePageCount() - 2));
    cGameBase* game = GetGame();
    // The theme's name and the page indicator head the series board. The bounty board is no
    // theme's page (its cards come from any theme, each showing its own): its own title heads it,
    // and no theme's name or page mark stays over it, whichever page it was opened from.
    const std::vector<LevelList*>* lists = game ? &game->GetLevelMgr().GetLevelLists() : nullptr;
    // A theme without a level list has no name yet: the last theme's name does not stay.
    if (lists && theme >= 0 && size_t(theme) < lists->size() && (*lists)[size_t(theme)])
        KestFontHandleBase::SetText(m_ThemeName.Get(), "%s", (*lists)[size_t(theme)]->GetDisplayName());
    else
        KestFontHandleBase::SetText(m_ThemeName.Get(), "%s", "");
    if (KestSceneNode* name = m_ThemeName.Get())
        KestSceneNode::SetVisible(name, !bounty);
    if (KestSceneNode* title = m_BoardTitle.Get())
        KestSceneNode::SetVisible(title, bounty);
    // Each pair holds the mark for the theme in view and the one for a theme not in view: at theme
    // 1, pair 1 plays its first node and the others play their second. On the bounty board neither
    // plays.
    for (size_t i = 0; i < m_Indicators.size(); ++i)
    {
        SetPlaying(m_Indicators[i].first.Get(), !bounty && int(i) == theme);
        SetPlaying(m_Indicators[i].second.Get(), !bounty && int(i) != theme);
    }
    // The grid not in use is emptied before the early returns below, so cards of the other hunt
    // kind do not stay.
    if (KestSceneNode* other = m_Grids[bounty ? 0 : 1].Get())
        other->RemoveAllChildren();
    KestSceneNode* grid = m_Grids[bounty ? 1 : 0].Get();
    if (!grid)
        return;
    // Tested before the grid is emptied: with a card pattern missing, the cards already there are
    // left in place.
    for (int i = kTemplateLarge; i <= kTemplateContract2; ++i)
        if (!m_Templates[i])
            return;
    grid->RemoveAllChildren();

    MissionManager* missions = game ? game->GetMissionManager() : nullptr;
    // The contracts are a sub-group of "Theme 0" whatever theme was chosen; the same 0 goes to
    // BuildSlot and into the card hash.
    const int groupTheme = bounty ? 0 : theme;
    char name[32];
    std::snprintf(name, sizeof(name), "Theme %d", groupTheme);
    AchievementGroup* themeGroup = missions ? missions->FindGroup(name) : nullptr;
    AchievementGroup* group = themeGroup ? themeGroup->FindSubGroup(bounty ? "Contract Hunt 1/2" : "Hunting Series")
                                         : nullptr;
    if (!group)
    {
        // Nothing to hunt here yet: no other theme's progress or markers stay on show.
        KestSceneNode::SetVisible(m_ProgressPanel.Get(), false);
        KestSceneNode::SetVisible(m_Lock.Get(), false);
        KestSceneNode::SetVisible(m_Complete.Get(), false);
        return;
    }
    if (KestSceneNode* panel = m_ProgressPanel.Get())
    {
        if (!bounty)
            KestFontHandleBase::SetText(Child(panel, kText), "%d/%d", group->CountCompletedAchievements(),
                                        group->CountAchievements());
        KestSceneNode::SetVisible(panel, !bounty);
    }

    for (Achievement*& mission : m_CardMissions)
        mission = nullptr;
    const int count = group->CountAchievements();
    if (bounty)
    {
        // Contracts take the group's items in order; a slot past the last item stays null.
        for (int slot = 0; slot < kSlotCount; ++slot)
            m_CardMissions[slot] = MissionAt(group, slot);
    }
    else
    {
        // A mission that is still open keeps its slot between visits, and only freed slots get new
        // ones. Markers 2, 0, 5 with mission 0 finished and the others open: slots 0 and 2 keep
        // theirs, mission 1 is the first open one not on the board and goes to slot 1, giving 2,
        // 1, 5.
        int32_t* markers = ThemeLevelMarkers[themeIndex];
        int32_t newIndex[kSlotCount] = {-1, -1, -1};
        // A marker the save holds outside the group's missions names no mission.
        for (int slot = 0; slot < kSlotCount; ++slot)
            if (markers[slot] < -1 || markers[slot] >= count)
                markers[slot] = -1;
        // A sub-group item counts as done, so it is neither kept nor handed out.
        auto isDone = [group](int index) {
            Achievement* mission = MissionAt(group, index);
            return !mission || mission->IsComplete();
        };
        for (int slot = 0; slot < kSlotCount; ++slot)
        {
            if (markers[slot] != -1 && !isDone(markers[slot]))
            {
                newIndex[slot] = markers[slot];
                m_CardMissions[slot] = MissionAt(group, markers[slot]);
            }
        }
        for (int index = 0; index < count; ++index)
        {
            if (isDone(index) || markers[0] == index || markers[1] == index || markers[2] == index)
                continue;
            for (int slot = 0; slot < kSlotCount; ++slot)
            {
                if (markers[slot] == -1 || isDone(markers[slot]))
                {
                    // The marker is changed at once, so the next index in the loop finds this slot
                    // taken.
                    markers[slot] = index;
                    newIndex[slot] = index;
                    m_CardMissions[slot] = MissionAt(group, index);
                    break;
                }
            }
        }
        // A slot that found no mission goes to -1 here; the index of its finished mission would
        // otherwise stay in the row.
        for (int slot = 0; slot < kSlotCount; ++slot)
            markers[slot] = newIndex[slot];
    }

    bool locked = false;
    bool complete = false;
    if (!bounty)
    {
        locked = IsSeriesThemeLocked(themeIndex);
        complete = group->CountCompletedAchievements() == count;
    }
    KestSceneNode::SetVisible(m_Lock.Get(), locked);
    KestSceneNode::SetVisible(m_Complete.Get(), complete);
    // By now the markers are up to date and the grid is empty, so a locked theme shows the lock
    // and no cards.
    if (locked)
        return;
    for (int slot = 0; slot < kSlotCount; ++slot)
        BuildSlot(slot, m_CardMissions[slot], groupTheme, bounty, grid);
}

void ThemeSelectBoard::BuildSlot(int slot, Achievement* mission, int theme, bool bounty, KestSceneNode* grid)
{
    // The wrapper enters the grid before the returns below, so a slot without a mission or card
    // still yields a child there and keeps its place.
    KestSceneNode* wrapper = new KestSceneNode();
    wrapper->m_bManaged = true;
    wrapper->m_bHeapOwned = true;
    KestStrongRef<KestSceneNode> keepWrapper(wrapper);
    wrapper->SetParent(grid);
    if (!mission)
        return;

    const int index = IndexInGroup(mission);
    // Four bits of the seed serve each choice: bits 0-3 the picture, 4-7 the badge, 8-11 the title
    // and 12-15 the contract body. Seed 0x3A5C gives 12, 5, 10 and 3, each then wrapped to the
    // number of patterns at hand. A generated mission brings its own seed in place of the guid's
    // code.
    uint32_t seed = uint32_t(mission->GetGuid().code);
    if (mission->IsGenerated())
        seed = uint32_t(static_cast<GeneratedAchievement*>(mission)->GetSeed());
    // Depends on the mission's place in its group, not on the seed; it picks the pin's colour and
    // a contract's height.
    const uint32_t hash = CardHash(theme, index);

    KestStrongRef<KestSceneNode> card = CopyOf(m_Templates[bounty ? kTemplateContract0 + slot : kTemplateLarge].Get());
    if (!card)
        return;
    KestSceneNode* rotation = Child(card.Get(), kRotation);
    if (bounty)
    {
        KestSceneNode* picture = Path(rotation, kPicture, kPicture);
        HideBelow(picture);
        const int levelIndex = MissionLevelIndex(mission);
        if (KestSceneNode* themed = Child(picture, ThemeName(levelIndex)))
        {
            KestSceneNode::SetVisible(themed, true);
            ShowVariant(themed, seed);
        }
        // The body is attached before the recursive listener call below, which then reaches its
        // nodes too.
        AddContractBody(card.Get(), mission, seed, levelIndex);
    }
    card->Play();
    if (cGameBase* game = GetGame())
        KestButton::AssignCamera(card.Get(), game->GetCamera(1));
    if (m_pListener)
        card->SetListenerRecursive(m_pListener);

    if (!bounty && rotation)
    {
        static const float s_Angles[kSlotCount] = {5.0f, -5.0f, 0.0f};
        rotation->SetRotationDegrees(s_Angles[slot]);
        KestSceneNode* picture = Child(rotation, kPicture);
        HideBelow(picture);
        if (KestSceneNode* themed = Child(picture, ThemeName(theme)))
        {
            KestSceneNode::SetVisible(themed, true);
            ShowVariant(themed, seed);
        }
    }
    WeaponAchievementActivation* weapon = FirstWeaponActivation(mission);
    KestSceneNode* card0 = card.Get();
    if (weapon && weapon->GetWeaponRentalName() && weapon->GetWeaponRentalName()[0])
        KestFontHandleBase::SetText(card0->FindChild(TypeId('g', 't', 'e', 'x'), 1, TypeId()), "%s", "FREE GUN TRIAL");
    if (KestSceneNode* gun = card0->FindChild(TypeId('g', 'u', 'n', ' '), 1, TypeId()))
    {
        HideBelow(gun);
        if (weapon)
            KestSceneNode::SetVisible(Child(gun, weapon->GetCategoryTypeId()), true);
    }
    const bool kills = !mission->GetChildrenOfType<CharacterDeathCondition>().empty();
    const bool scores = !mission->GetChildrenOfType<LevelScoreCondition>().empty();
    const bool targets = !mission->GetChildrenOfType<ShootingGalleryTargetHitCondition>().empty();
    if (KestSceneNode* icon = card0->FindChild(TypeId('i', 'c', 'o', 'n'), 1, TypeId()))
    {
        // Kills go before scores and scores before targets, the same order as in AddContractBody.
        // A mission with none of them leaves the icon's children hidden.
        HideBelow(icon);
        const TypeId shown = kills ? TypeId('d', 'a', 'b', 'b')
                                   : (scores ? TypeId('s', 'c', 'o', 'r') : TypeId('t', 'a', 'r', 'g'));
        if (kills || scores || targets)
            KestSceneNode::SetVisible(Child(icon, shown), true);
    }
    // The slot is put into the button's name, 'but0' for slot 0, so the cards' buttons can be told
    // apart by name.
    if (KestSceneNode* button = card0->FindChild(TypeId('b', 'u', 't', 't'), 1, TypeId()))
        button->SetName(DigitName('b', 'u', 't', slot));
    char coins[32];
    if (FormatGroupedInteger(coins, sizeof(coins), LastCoinReward(mission)))
        KestFontHandleBase::SetText(Path(card0, TypeId('r', 'e', 'w', 'a'), kText), "%s", coins);
    if (KestSceneNode* level = card0->FindChild(TypeId('l', 'l', 'e', 'v'), 1, TypeId()))
    {
        RequiredExperienceLevelAchievementActivation* experience =
            FirstActivation<RequiredExperienceLevelAchievementActivation>(mission);
        // A missing level requirement and a level of 0 are treated alike: the label is paused.
        if (experience && experience->GetLevel() != 0)
            KestFontHandleBase::SetText(Child(level, kText), "Level: %d", int(experience->GetLevel()));
        else
            level->Pause();
    }
    if (KestSceneNode* pin = card0->FindChild(TypeId('p', 'i', 'n', ' '), 1, TypeId()))
    {
        static const TypeId s_Pins[4] = {TypeId('y', 'e', 'l', 'l'), TypeId('r', 'e', 'd', ' '),
                                         TypeId('g', 'r', 'e', 'e'), TypeId('b', 'l', 'u', 'e')};
        // Exactly one colour is chosen: a hash ending in binary 10 gives 2, the third pin, 'gree'.
        for (int colour = 0; colour < 4; ++colour)
            KestSceneNode::SetVisible(Child(pin, s_Pins[colour]), uint32_t(colour) == (hash & 3u));
    }
    card->SetParent(wrapper);
    // A contract's height lies between 0 and 15 by its hash: 0 gives 0, 0x80000000 about 7.5 and
    // the largest value 15. The division is done in double because a float cannot hold every
    // 32-bit value exactly.
    const float y = bounty ? float(15.0 * double(hash) / 4294967295.0) : 30.0f;
    card->SetPosition(0.0f, y, 0.0f);
}

// A mission with several kinds of objective is shown by one kind only: kills, else scores, else
// targets. More than three kill conditions, no condition of these kinds, or an empty pattern list
// leave the card without a body, and so without badge and title.
void ThemeSelectBoard::AddContractBody(KestSceneNode* card, Achievement* mission, uint32_t seed, int levelIndex)
{
    const std::vector<CharacterDeathCondition*> kills = mission->GetChildrenOfType<CharacterDeathCondition>();
    const std::vector<LevelScoreCondition*> scores = mission->GetChildrenOfType<LevelScoreCondition>();
    const std::vector<ShootingGalleryTargetHitCondition*> targets =
        mission->GetChildrenOfType<ShootingGalleryTargetHitCondition>();
    const uint32_t variant = (seed >> 12) & 0xF;
    const std::vector<KestStrongRef<KestSceneNode> >* list = nullptr;
    KestSceneNode* badges = nullptr;
    KestSceneNode* titles = nullptr;
    if (!kills.empty())
    {
        if (kills.size() > 3)
            return;
        // One, two or three kills select kListKill1 and the two lists after it, so those constants
        // must stay consecutive. Only a single kill gets a title.
        list = &m_Lists[kListKill1 + int(kills.size()) - 1];
        badges = m_Templates[kTemplateKillBadges].Get();
        if (kills.size() == 1)
            titles = m_Templates[kTemplateKillTitles].Get();
    }
    else if (!scores.empty())
    {
        list = &m_Lists[kListScore];
        std::vector<DabbetHunterLevelAchievementInformation*> information =
            mission->GetInformationOfType<DabbetHunterLevelAchievementInformation>();
        const int32_t playMode = information.empty() ? 0 : information.front()->GetPlayMode();
        badges = m_Templates[playMode == kPlayModeTargetsDefault || playMode == kPlayModeTargetsDabbet
                                 ? kTemplateTargetBadges
                                 : kTemplateScoreBadges]
                     .Get();
    }
    else if (!targets.empty())
    {
        list = &m_Lists[kListTarget];
        badges = m_Templates[kTemplateTargetBadges].Get();
    }
    // An objective list the layout has no body for shows none.
    if (!list || list->empty())
        return;
    // The list is not empty here, so the modulo is defined; variant 3 with two patterns takes
    // pattern 1.
    KestStrongRef<KestSceneNode> body = CopyOf((*list)[variant % list->size()].Get());
    if (!body)
        return;
    KestSceneNode* rotation = Child(card, kRotation);
    body->SetParent(rotation ? rotation : card);
    body->Play();
    KestSceneNode* bodyRotation = Child(body.Get(), kRotation);

    if (!kills.empty())
    {
        if (kills.size() == 1)
        {
            KestSceneNode* images = Path(Child(bodyRotation, TypeId('d', 'a', 'b', '0')), TypeId('i', 'm', 'a', 'g'),
                                         ThemeName(levelIndex));
            const int count = images ? images->GetChildCount() : 0;
            // Uses the same four seed bits as the card's picture, but these children are named
            // 'ima0', 'ima1' and so on: 12 with five images shows 'ima2'.
            if (count > 0)
                KestSceneNode::SetVisible(Child(images, DigitName('i', 'm', 'a', int((seed & 0xF) % uint32_t(count)))),
                                          true);
        }
        std::vector<KestSceneNode*> icons;
        for (int i = 0; i < 10; ++i)
        {
            KestSceneNode* icon = Path(bodyRotation, DigitName('d', 'a', 'b', i), TypeId('i', 'c', 'o', 'n'));
            if (!icon)
                break;
            icons.push_back(icon);
        }
        cGameBase* game = GetGame();
        // Icons and kill conditions are paired by position, so a body with another number of icons
        // gets neither icons nor text.
        if (icons.size() == kills.size() && game)
        {
            std::string text;
            for (size_t i = 0; i < kills.size(); ++i)
            {
                CharacterDefinition* definition =
                    game->GetCharacterResourceManager().FindDefinition(TypeName(kills[i]->GetCharacterName()));
                // The layout's own content goes even when no definition or icon path is found.
                icons[i]->RemoveAllChildren();
                if (definition && !definition->m_IconPath.IsEmpty())
                    icons[i]->LoadXml(definition->m_IconPath.CStr());
                const std::string display =
                    UpperCase(definition ? definition->GetDisplayName() : kills[i]->GetCharacterName());
                // Two kills read, for example, "3 BUCK, 2 DOE"; an entry longer than 127
                // characters is cut by the buffer.
                char one[128];
                std::snprintf(one, sizeof(one), "%d %s", int(kills[i]->GetTargetCount()), display.c_str());
                if (!text.empty())
                    text += ", ";
                text += one;
            }
            WriteObjectiveLines(body.Get(), text);
        }
    }
    else if (!scores.empty())
        WriteScoreDigits(Child(bodyRotation, TypeId('s', 'c', 'o', 'r')), scores.front()->GetScore());
    else
    {
        KestSceneNode* target = Child(bodyRotation, TypeId('t', 'a', 'r', 'g'));
        KestSceneNode* icon = Child(target, TypeId('i', 'c', 'o', 'n'));
        if (icon)
            icon->RemoveAllChildren();
        // Only the first target condition decides the picture; the text below lists them all.
        ShootingGalleryTargetHitCondition* first = targets.front();
        const char* targetName = first->GetDirName();
        KestSceneNode* plain = Child(target, TypeId('b', 'g', 'n', 'b'));
        KestSceneNode* bullseye = Child(target, TypeId('b', 'g', 'b', 'u'));
        // The common target loads no icon: it is told by one of two backgrounds, plain or
        // bullseye, of which one is shown. Another target loads the icon from the directory of its
        // name and keeps the plain background.
        if (targetName && std::strcmp(targetName, "Target") == 0)
        {
            KestSceneNode::SetVisible(plain, !first->IsBullseyeRequired());
            KestSceneNode::SetVisible(bullseye, first->IsBullseyeRequired());
        }
        else
        {
            char path[256];
            std::snprintf(path, sizeof(path), "Components/Common/Target/%s/ContractIconResource.xml",
                          targetName ? targetName : "");
            if (icon)
            {
                icon->LoadXml(path);
                icon->Play();
            }
            KestSceneNode::SetVisible(plain, true);
            KestSceneNode::SetVisible(bullseye, false);
        }
        // What is asked beside the picture, worded as the contract's rows name it ("12 TARGETS",
        // "6 BULLSEYES", "8 BUCK").
        std::string text;
        for (ShootingGalleryTargetHitCondition* objective : targets)
        {
            const char* dirName = objective->GetDirName();
            std::string name;
            // A target without a name is worded like the common one; another uses its description,
            // or its directory name when it has none.
            if (!dirName || !dirName[0] || std::strcmp(dirName, "Target") == 0)
                name = objective->IsBullseyeRequired() ? "BULLSEYES" : "TARGETS";
            else
                name = objective->GetDescription() ? objective->GetDescription() : dirName;
            char one[128];
            std::snprintf(one, sizeof(one), "%d %s", int(objective->GetTargetCount()), UpperCase(name).c_str());
            if (!text.empty())
                text += ", ";
            text += one;
        }
        WriteObjectiveLines(body.Get(), text);
    }
    // The badge hangs on the body's own 'btex' node, and a body without that node gets none, since
    // AddSetCopy returns on a null parent. The title works the same way with 'titl'.
    if (badges)
        AddSetCopy(badges, (seed >> 4) & 0xF, Child(body.Get(), TypeId('b', 't', 'e', 'x')));
    if (titles)
        AddSetCopy(titles, (seed >> 8) & 0xF, Child(body.Get(), TypeId('t', 'i', 't', 'l')));
}
