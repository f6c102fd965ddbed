/*
 * Generates random hunting contracts. Reading a completed contract, or a direct call, leads to
 * Generate, which lets BuildContract draw until the result differs from the contracts on offer;
 * BuildContract picks a kind from a weighted choice tree, and GenerateContract adds the
 * objectives, lighting, play mode and weapon. Facts about creatures come from one shared
 * HuntCreatureQueries object set from outside. The draws share one random generator, so adding,
 * removing or reordering a draw changes what all later ones produce.
 */
#include "HuntGame/Manager/DabbetHunterContracts.h"

#include "HuntGame/Manager/DabbetHunterMissions.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestGame/Manager/CharacterResourceManager/CharacterResourceManager.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/AchievementRewards.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------
// HuntCreatureQueries
// ---------------------------------------------------------------------------

namespace
{
// Shared by the helpers below and not owned here. While it is null, no creature counts as target,
// bird, small or predator.
HuntCreatureQueries* s_CreatureQueries = nullptr;

// Turns an unset name into "", so the result can be used as a C string.
const char* NameText(const TypeName& name) { return name.name == KestStringRef() ? "" : name.name.CStr(); }

// Null without a game or for an unset name, so callers must check the result.
CharacterDefinition* FindCreature(const TypeName& name)
{
    cGameBase* game = GetGame();
    if (!game || name.name == KestStringRef())
        return nullptr;
    return game->GetCharacterResourceManager().FindDefinition(name);
}

/// An empty place of the hunt's six names (no creature comes for it).
bool IsNameless(const TypeName& name) { return NameText(name)[0] == '\0'; }
bool IsContractTarget(const TypeName& name)
{
    // Without the queries no creature is a target, and a stampede contract then gets no kill
    // objective.
    return !IsNameless(name) && s_CreatureQueries && s_CreatureQueries->IsContractTargetCreature(name);
}
bool IsBirdOrSmall(const TypeName& name) { return s_CreatureQueries && s_CreatureQueries->IsBirdOrSmallCreature(name); }
bool IsPredator(const TypeName& name) { return s_CreatureQueries && s_CreatureQueries->IsPredator(name); }

/// The mean "DefaultScore" of those of the six creatures that a hunt without predators brings:
/// the large ones only, or every one; 0 when there is none.
float MeanScoreOf(const TypeName names[6], bool largeOnly)
{
    int sum = 0, found = 0;
    for (int i = 0; i < 6; ++i)
    {
        // A name that stands twice among the six weighs twice in the mean, and one without a
        // definition does not weigh at all. Scores of 30 and 50 beside a predator give (30 + 50) /
        // 2 = 40.
        if (IsPredator(names[i]) || (largeOnly && IsBirdOrSmall(names[i])))
            continue;
        if (CharacterDefinition* definition = FindCreature(names[i]))
        {
            sum += definition->m_DefaultScore;
            ++found;
        }
    }
    return found > 0 ? float(sum) / float(found) : 0.0f;
}

MissionManager* GameMissionManager()
{
    cGameBase* game = GetGame();
    return game ? game->GetMissionManager() : nullptr;
}

/// The "Hunting Series" of the group "Theme <theme>", or null.
AchievementGroup* FindThemeSeries(int theme)
{
    MissionManager* manager = GameMissionManager();
    char name[32];
    std::snprintf(name, sizeof(name), "Theme %d", theme);
    AchievementGroup* group = manager ? manager->FindGroup(name) : nullptr;
    return group ? group->FindSubGroup("Hunting Series") : nullptr;
}

LevelList* FindLevelListAt(int index)
{
    cGameBase* game = GetGame();
    // An index out of range gives null, which leaves the contract without a level list condition.
    if (!game || index < 0)
        return nullptr;
    const std::vector<LevelList*>& lists = game->GetLevelMgr().GetLevelLists();
    return size_t(index) < lists.size() ? lists[size_t(index)] : nullptr;
}

// Cuts towards zero, so 10.2 birds become 10; amounts that must not reach 0 are raised by their
// callers with std::max.
int Truncate(float value) { return int(value); }

// Picked by a random number modulo the count, so adding or removing a text changes which one a
// given draw selects.
const char* const kCompletionTexts[] = {
    "Nice work claiming that bounty. That gentle beast never stood a chance.",
    "One more bounty collected. Surely it put up a 'fierce' fight.",
    "One more mark on your tally. Hand-woven, is it? Thought so. We're appalled. ",
    "Another bounty done, then? Going to show it off to your commune friends?",
    "Such a glorious feat. You must be so proud of yourself.",
    "Well done. That dripping carcass really is something to admire.",
    "You've topped yourself this time... which we suppose counts as an achievement.",
    "And just when we thought you'd hit rock bottom...",
    "Truly an epic clash of hunter and wild. So very brave of you, no doubt.",
    "Watching you wreck such a harmless animal was truly awful.",
    "Wow. We are so impressed. Is the sarcasm coming through?",
    "Is there really nothing better to do? Go read something! Plant some vegetables!",
};
const size_t kCompletionTextCount = sizeof(kCompletionTexts) / sizeof(kCompletionTexts[0]);

// The first entry is special: PickWeapon always offers it, without asking the shop, and checks the
// rest from index 1 on.
const char* const kWeaponCategories[] = {"Sniper Rifle", "Machine Gun", "Shotgun", "Projectile", "Explosive"};
} // namespace

HuntCreatureQueries* SetHuntCreatureQueries(HuntCreatureQueries* queries)
{
    // The previous object is handed back, not deleted, so a caller can restore it later.
    HuntCreatureQueries* previous = s_CreatureQueries;
    s_CreatureQueries = queries;
    return previous;
}

HuntCreatureQueries* GetHuntCreatureQueries() { return s_CreatureQueries; }

size_t GetContractCompletionTextCount() { return kCompletionTextCount; }

const char* GetContractCompletionText(size_t index)
{
    return index < kCompletionTextCount ? kCompletionTexts[index] : nullptr;
}

// ---------------------------------------------------------------------------
// ChoiceTreeNode
// ---------------------------------------------------------------------------

ChoiceTreeNode& ChoiceTreeNode::Add(int childKey, float childWeight)
{
    // The returned reference points into this node's children, and a later Add to the same node
    // may move them. BuildContract therefore finishes with a child before it adds the next
    // sibling.
    children.push_back(ChoiceTreeNode(childKey, childWeight));
    return children.back();
}

const ChoiceTreeNode& ChoiceTreeNode::Empty()
{
    // One shared node stands for "no child". Choosing from it gives the same node again, so
    // BuildContract can choose level after level without null checks.
    static const ChoiceTreeNode s_Empty;
    return s_Empty;
}

const ChoiceTreeNode& ChoiceTreeNode::GetChild(int childKey) const
{
    for (const ChoiceTreeNode& child : children)
        if (child.key == childKey)
            return child;
    return Empty();
}

ChoiceTreeNode* ChoiceTreeNode::FindChild(int childKey)
{
    // Unlike GetChild this gives a node that can be changed, or null, and is meant for building
    // the tree.
    for (ChoiceTreeNode& child : children)
        if (child.key == childKey)
            return &child;
    return nullptr;
}

const ChoiceTreeNode& ChoiceTreeNode::ChooseChild() const
{
    float sum = 0.0f;
    for (const ChoiceTreeNode& child : children)
        sum += child.weight;
    // The weights must add up to 1 within 0.0001. A leaf or a wrong sum gives the empty node and
    // uses up no random number, whereas a single child of weight 1 still costs one.
    if (children.empty() || std::fabs(sum - 1.0f) > 0.0001f)
        return Empty();
    const float u = KestRandom::NextFloat();
    float total = 0.0f;
    // The weights are summed from the last child back. For keys 0, 1 and 2 with 0.5, 0.15 and
    // 0.35, a draw below 0.35 gives key 2, below 0.5 key 1, and the rest key 0. The first child
    // also takes whatever rounding leaves over.
    for (size_t i = children.size(); i-- > 0;)
    {
        total += children[i].weight;
        if (total > u)
            return children[i];
    }
    return children[0];
}

// ---------------------------------------------------------------------------
// UniqueNamePool
// ---------------------------------------------------------------------------

bool UniqueNamePool::HasUnusedName() const
{
    for (const TypeName& name : m_Source)
        if (m_HandedOut.find(name.id.code) == m_HandedOut.end())
            return true;
    return false;
}

TypeName UniqueNamePool::Draw()
{
    if (m_Source.empty())
        return TypeName();
    for (;;)
    {
        // The copy is refilled from the source once used up. Names handed out before are still in
        // it and are sorted out by the insert below.
        if (m_Left.empty())
        {
            // A refill that holds no new name would draw forever.
            if (!HasUnusedName())
            {
                KestLog(2, "Every name of the pool has been handed out");
                return TypeName();
            }
            m_Left = m_Source;
        }
        const size_t index = KestRandom::Next() % m_Left.size();
        const TypeName name = m_Left[index];
        m_Left.erase(m_Left.begin() + long(index));
        // The insert fails for a name handed out earlier, for instance one that stands twice in
        // the source. It is then drawn again, at the cost of another random number.
        if (m_HandedOut.insert(name.id.code).second)
            return name;
    }
}

// ---------------------------------------------------------------------------
// DabbetHunterGeneratedAchievement
// ---------------------------------------------------------------------------

bool DabbetHunterGeneratedAchievement::RegisterType()
{
    return RegisterHuntMissionType<DabbetHunterGeneratedAchievement, Achievement>();
}

const char* const* DabbetHunterGeneratedAchievement::GetCompletionTexts(size_t* count)
{
    *count = kCompletionTextCount;
    return kCompletionTexts;
}

void DabbetHunterGeneratedAchievement::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId numbId('n', 'u', 'm', 'b'), rseeId('r', 's', 'e', 'e');
    // Not the base's visit: it would generate before the seed is read, and the old seed read
    // afterwards would then stand for the new contract.
    Achievement::VisitProperties(visitor);
    visitor->VisitInt32(&numbId, "Number", "Uses left (-1: unlimited)", &m_Number, -1, -1, INT32_MAX, 1);
    visitor->VisitUInt64(&rseeId, "RandomSeed", "Random generator state at the generation's start", &m_Seed, 0, 0,
                         UINT64_MAX, 1);
    // Only a completed contract is replaced on reading; an open one stays as it was read.
    // Generation also waits for the mission table.
    if (visitor->IsReading() && IsMissionTableLoaded() && IsComplete())
        Generate();
}

int DabbetHunterGeneratedAchievement::GetContractTheme()
{
    // A contract with a level start condition belongs to the theme of that level list, 0 if the
    // list is not found. Without one the theme follows the player: the first whose series is not
    // complete. The answer can therefore change once GenerateContract has added the condition.
    std::vector<LevelStartCondition*> starts = GetChildrenOfType<LevelStartCondition>();
    if (!starts.empty())
    {
        cGameBase* game = GetGame();
        LevelList* list = game ? game->GetLevelMgr().FindLevelList(starts[0]->GetListDirName()) : nullptr;
        return list ? game->GetLevelMgr().GetLevelListIndex(list) : 0;
    }
    MissionManager* manager = GameMissionManager();
    const int limit = manager ? manager->GetGroupCount() : 0;
    int theme = 0;
    while (theme < limit)
    {
        AchievementGroup* series = FindThemeSeries(theme);
        if (!series || !series->IsComplete())
            break;
        ++theme;
    }
    // Past the last theme's series there is no level to play nor creatures to hunt: a player
    // who has completed them all is offered contracts of the last theme.
    if (theme > 0 && !FindThemeSeries(theme))
        --theme;
    return theme;
}

int DabbetHunterGeneratedAchievement::GetContractSeriesProgress()
{
    // Counts within the contract's own theme, so a contract that names a later theme reports the
    // progress made there.
    AchievementGroup* series = FindThemeSeries(GetContractTheme());
    return series ? series->CountCompletedAchievements() : 0;
}

void DabbetHunterGeneratedAchievement::ClearContract()
{
    // The level start condition must go with the others, since GetContractTheme would otherwise
    // read the previous contract's theme from it.
    m_Conditions.clear();
    m_Information.clear();
    m_Activations.clear();
    m_Rewards.clear();
    m_MissionName.Assign("");
    m_Objective.clear();
    for (int i = 0; i < 3; ++i)
    {
        m_Args[i].Assign("");
        m_ArgConditions[i] = nullptr;
    }
}

namespace
{
/// Draws a generation makes at most to come to a contract the player is not offered already.
const int kDrawsAgainstDuplicates = 8;

/// The contract's first play-mode and lighting information, or null.
DabbetHunterLevelAchievementInformation* LevelInformationOf(Achievement* achievement)
{
    for (auto& entry : achievement->GetInformation())
        if (auto* information = NodeCast<DabbetHunterLevelAchievementInformation>(entry.second.Get()))
            return information;
    return nullptr;
}

/// Two contracts a player cannot tell apart: the same objectives, played the same way.
bool SameContract(Achievement* a, Achievement* b)
{
    // The text holds the counts as well, so the same creature asked for in another number is
    // another contract. Weapon and reward are not compared.
    const char* nameA = a->GetMissionNameFormat();
    const char* nameB = b->GetMissionNameFormat();
    if (!nameA || !nameB || std::strcmp(nameA, nameB) != 0)
        return false;
    DabbetHunterLevelAchievementInformation* infoA = LevelInformationOf(a);
    DabbetHunterLevelAchievementInformation* infoB = LevelInformationOf(b);
    if (!infoA || !infoB)
        return infoA == infoB;
    return infoA->GetPlayMode() == infoB->GetPlayMode() && infoA->GetLightingMode() == infoB->GetLightingMode();
}

/// Some other open contract of the group or its sub-groups is the same as this one.
bool GroupOffersTheSame(AchievementGroup* group, Achievement* contract)
{
    bool found = false;
    group->ForEachAchievement([&](Achievement* other) {
        // Only other generated contracts still open are compared. This one sits in a group itself
        // and would otherwise always find itself.
        if (!found && other != contract && other->IsGenerated() && !other->IsComplete())
            found = SameContract(other, contract);
    });
    group->ForEachSubGroup([&](AchievementGroup* sub) { found = found || GroupOffersTheSame(sub, contract); });
    return found;
}
}  // namespace

bool DabbetHunterGeneratedAchievement::Generate()
{
    if (!HasUsesLeft())
        return false;
    // One use is spent per call, however many draws follow. The unlimited value -1 is not positive
    // and so never counts down.
    if (m_Number > 0)
        --m_Number;
    // A contract the player is offered already is drawn again (the generator goes on from
    // where it stands): no two contracts on offer are alike.
    MissionManager* manager = GameMissionManager();
    // If the eighth draw is still a duplicate, it is kept.
    for (int draw = 0; draw < kDrawsAgainstDuplicates; ++draw)
    {
        BuildContract();
        bool offered = false;
        // Without a manager there is nothing to compare with, and the first draw stands.
        for (int i = 0; manager && i < manager->GetGroupCount() && !offered; ++i)
            if (AchievementGroup* group = manager->GetGroup(i))
                offered = GroupOffersTheSame(group, this);
        if (!offered)
            break;
    }
    // A contract made anew while it is on offer (paid and renewed at the results) shows its
    // objectives' and its reward's icons, as the group's activation gave the old ones: the
    // briefing's goal rows and the pause menu's reward are drawn with them.
    AchievementGroup* group = GetGroup();
    if (group)
    {
        const std::vector<Achievement*>& active = group->GetActiveAchievements();
        // Only a contract already among the group's active ones is activated here.
        if (std::find(active.begin(), active.end(), this) != active.end())
            Activate();
    }
    return true;
}

void DabbetHunterGeneratedAchievement::BuildContract()
{
    // What an earlier draw made (a theme ahead names the next theme's level list) must not
    // stand for the player's progress that the contract's kinds follow.
    ClearContract();
    const int series = GetContractSeriesProgress();
    const int theme = GetContractTheme();
    // In the first theme the kinds open up with the series: after 12 completed missions "wide" and
    // "mid" hold but "late" does not, so flocks and the first range can come up while the second
    // cannot. Every later theme has them all.
    const bool wide = theme > 0 || series > 9;
    const bool mid = theme > 0 || series > 2;
    const bool late = theme > 0 || series > 15;

    // The keys are read back by the switch below. First level: 0 hunt, 1 flock, 2 shooting range.
    // For a hunt or flock the second level is 3 for a count or 5 for points, then 7; a hunt goes
    // one level deeper, where 8 is a stampede and 7 a plain hunt. For a range, 9 and 10 choose
    // which one, then 3 or 5 follow, and under 3 the key 11 asks for bullseyes. A key changed in
    // one place must be changed in both.
    ChoiceTreeNode root;
    if (wide)
    {
        root.Add(0, 0.5f);
        root.Add(1, 0.15f);
        root.Add(2, 0.35f);
    }
    else if (mid)
    {
        root.Add(0, 0.8f);
        root.Add(2, 0.2f);
    }
    else
        root.Add(0, 1.0f);
    // Taken once the root has all its children, so the pointer stays valid while the branch is
    // built.
    ChoiceTreeNode* hunt = root.FindChild(0);
    hunt->Add(3, 0.55f).Add(7, 1.0f);
    hunt->Add(5, 0.45f).Add(7, 1.0f);
    for (int kind : {3, 5})
    {
        // One hunt in four becomes a stampede, for counts and points alike.
        ChoiceTreeNode* last = hunt->FindChild(kind)->FindChild(7);
        last->Add(8, 0.25f);
        last->Add(7, 0.75f);
    }
    if (wide)
    {
        ChoiceTreeNode* flock = root.FindChild(1);
        flock->Add(3, 0.55f).Add(7, 1.0f);
        flock->Add(5, 0.45f).Add(7, 1.0f);
    }
    if (mid)
    {
        ChoiceTreeNode* range = root.FindChild(2);
        if (late)
        {
            range->Add(9, 0.4f);
            range->Add(10, 0.6f);
        }
        else
            range->Add(9, 1.0f);
        ChoiceTreeNode* plain = range->FindChild(9);
        // The inner choices go in before the key 5 sibling is added, which could move this child.
        ChoiceTreeNode& plainCount = plain->Add(3, 0.55f);
        plainCount.Add(11, 0.45f);
        plainCount.Add(7, 0.55f);
        plain->Add(5, 0.45f);
        if (late)
        {
            ChoiceTreeNode* named = range->FindChild(10);
            ChoiceTreeNode& namedCount = named->Add(3, 0.55f);
            namedCount.Add(11, 0.3f);
            namedCount.Add(7, 0.7f);
            named->Add(5, 0.45f);
        }
    }

    // Taken before the first choice, so it marks the state from which this very contract was
    // drawn; a redraw stores a new one. GenerateContract also uses it to decide whether to look a
    // theme ahead.
    m_Seed = KestRandom::GetState();

    const ChoiceTreeNode& type = root.ChooseChild();
    const ChoiceTreeNode& second = type.ChooseChild();
    const ChoiceTreeNode& third = second.ChooseChild();
    // Kind 0 asks for a number of kills or hits and kind 2 for points; -1 matches no branch that
    // hunts.
    const int kind = second.key == 3 ? 0 : second.key == 5 ? 2 : -1;
    switch (type.key)
    {
    case 0:
    {
        const ChoiceTreeNode& fourth = third.ChooseChild();
        if (kind >= 0 && third.key == 7 && (fourth.key == 8 || fourth.key == 7))
            GenerateContract(0, kind, false, fourth.key == 8, 0, false);
        break;
    }
    case 1:
        if (kind >= 0 && third.key == 7)
            GenerateContract(1, kind, false, false, 0, false);
        break;
    case 2:
    {
        // Key 9 becomes range 1 and key 10 range 2, which GenerateContract also uses as the play
        // mode.
        const int range = second.key == 9 ? 1 : second.key == 10 ? 2 : 0;
        if (range == 0)
            break;
        if (third.key == 5)
            GenerateContract(2, 2, false, false, range, false);
        else if (third.key == 3)
        {
            const ChoiceTreeNode& fourth = third.ChooseChild();
            if (fourth.key == 11 || fourth.key == 7)
                GenerateContract(2, 0, false, false, range, fourth.key == 11);
        }
        break;
    }
    default:
        break;
    }

    ResolveArguments();
    // Asked again after the contract is built: the level list condition may now name the theme
    // ahead, and the reward then follows that theme.
    AddCoinRewardForTheme(GetContractTheme());
    // Opens the new contract; left complete, it would be replaced at the next read.
    SetComplete(false);
    SetCompleteAtAttemptStart(false);
}

void DabbetHunterGeneratedAchievement::AddCoinRewardForTheme(int theme)
{
    int32_t base = 100;
    if (AchievementGroup* series = FindThemeSeries(theme))
    {
        // The base is the coin reward of the mission that follows the completed ones. With all 20
        // of 20 done, index 20 is taken back to 19, the last. Without a series or a coin reward
        // there the base stays 100.
        int k = series->CountCompletedAchievements();
        if (k >= series->CountAchievements())
            k = k - 1;
        const AchievementRewardMap& rewards = series->GetAchievement(k)->GetRewards();
        AchievementRewardMap::const_iterator coin = rewards.find(*CoinAchievementReward::StaticType());
        if (coin != rewards.end())
            base = static_cast<CoinAchievementReward*>(coin->second.Get())->GetCount();
    }
    AddCoinReward(Truncate(RandomiseAmount(base)));
}

void DabbetHunterGeneratedAchievement::AddLevelListCondition(const char* listName)
{
    // The framework's builder draws the condition's Guid; the contract's sequence of draws has
    // no draw here, so the state is put back and the Guid is left at 0 (it is never an argument).
    const uint64_t state = KestRandom::GetState();
    Condition* condition = AddLevelStartCondition(false, false, listName);
    KestRandom::Seed(state);
    condition->SetGuid(0);
}

void DabbetHunterGeneratedAchievement::AppendObjective(const char* verb, int count, const char* name,
                                                       const char* suffix)
{
    char text[160];
    // Only the first part carries the verb, so two parts read like "Kill 4 As, 5 Bs". The mission
    // name is set again after each part and is whole after the last. Text beyond 159 characters
    // per part is cut.
    if (m_Objective.empty())
        std::snprintf(text, sizeof(text), "%s %d %s%s", verb, count, name, suffix);
    else
        std::snprintf(text, sizeof(text), ", %d %s%s", count, name, suffix);
    m_Objective += text;
    SetMissionCategory("Contract");
    SetMissionName(m_Objective.c_str());
}

void DabbetHunterGeneratedAchievement::AddScoreObjective(int points, const char* format)
{
    // Without a condition there is no text either, so the name never promises a goal that is not
    // tested.
    if (!AddLevelScoreCondition(points, -1))
        return;
    char text[96];
    // The format is handed to snprintf with one int and must hold exactly one %d.
    std::snprintf(text, sizeof(text), format, points);
    m_Objective = text;
    SetMissionCategory("Contract");
    SetMissionName(m_Objective.c_str());
}

void DabbetHunterGeneratedAchievement::AddKillObjectives(const TypeName names[6], int count, int parts,
                                                         bool targetRule, bool birdsOnly)
{
    static const TypeName kSeitanBird("SeitanBird");
    // A nameless place brings no creature: it is never asked for.
    auto askable = [targetRule](const TypeName& name) { return targetRule ? IsContractTarget(name) : !IsNameless(name); };
    // Flocks skip this test, since their creature is fixed and not drawn from the six names.
    if (!birdsOnly && std::none_of(names, names + 6, askable))
    {
        // No creature of the hunt can be asked for: the contract has no kill objective.
        KestLog(2, targetRule ? "A stampede contract without a contract target creature has no kill objective"
                              : "A contract without a creature in its hunt has no kill objective");
        return;
    }
    UniqueNamePool pool(std::vector<TypeName>(names, names + 6));
    const int per = parts > 0 ? count / parts : 0;
    int given = 0;
    for (int i = 0; i < parts; ++i)
    {
        // The last part takes the remainder: 10 in 3 parts gives 3, 3 and 4.
        const int share = i == parts - 1 ? count - given : per;
        given += share;
        TypeName creature = kSeitanBird;
        if (!birdsOnly)
        {
            // Ends in any case, because the pool gives each distinct name once and then an empty
            // one.
            do
                creature = pool.Draw();
            while (!(creature.name == KestStringRef()) && !askable(creature));
            if (creature.name == KestStringRef() || !askable(creature))
                continue;
        }
        CharacterDefinition* definition = FindCreature(creature);
        int adjusted = share;
        if (definition)
        {
            // Predators are asked for less and small creatures more, but at least once: a share of
            // 4 becomes 2 (2.6) for a predator and 5 (5.8) for a small creature. Flock birds do
            // not get the increase, and a creature without a definition keeps its share.
            if (birdsOnly || !IsBirdOrSmall(creature))
                adjusted = IsPredator(creature) ? std::max(1, Truncate(float(share) * 0.65f)) : share;
            else
                adjusted = std::max(1, Truncate(float(share) * 1.45f));
        }
        Condition* condition = AddCharacterDeathCondition(NameText(creature), adjusted, false);
        if (!condition)
            continue;
        const char* displayName = definition ? definition->GetDisplayName() : NameText(creature);
        // Read back from the condition, so the text names the number that is really tested.
        const int target = condition->GetTargetCount();
        AppendObjective("Kill", target, displayName, target > 1 ? "s" : "");
        if (i < 3)
            SetArgument(i, "");
    }
}

void DabbetHunterGeneratedAchievement::AddShootingObjectives(bool plainTargets, int count, int parts, bool bullseye)
{
    static const TypeName kPlain[] = {TypeName("Target")};
    static const TypeName kNamed[] = {TypeName("Buck"), TypeName("Carrot"), TypeName("Granny"), TypeName("Woodsman"),
                                      TypeName("Rancher")};
    static const TypeName kWoodsman("Woodsman");
    // The plain pool holds a single name and can serve only one part, which is what
    // GenerateContract asks for.
    UniqueNamePool pool(plainTargets ? std::vector<TypeName>(kPlain, kPlain + 1)
                                     : std::vector<TypeName>(kNamed, kNamed + 5));
    const int per = parts > 0 ? count / parts : 0;
    int given = 0;
    for (int i = 0; i < parts; ++i)
    {
        const int share = i == parts - 1 ? count - given : per;
        given += share;
        const TypeName target = pool.Draw();
        if (target.name == KestStringRef())
            continue;
        ShootingGalleryTargetHitCondition* condition = new ShootingGalleryTargetHitCondition();
        condition->m_bManaged = true;
        condition->m_bHeapOwned = true;
        condition->Init(share, false, NameText(target), bullseye, FLT_MAX);
        AddCondition(condition);
        // Only the shown word differs; the condition keeps the target's own name, which is what
        // hits are compared by.
        const char* shown = target.id == kWoodsman.id ? "Beaver" : NameText(target);
        // The plural needs no test, as GenerateContract asks for at least 4 hits.
        AppendObjective("Shoot", share, shown, bullseye ? " bullseyes" : "s");
        if (i < 3)
            SetArgument(i, "");
    }
}

void DabbetHunterGeneratedAchievement::AddLevelInformation(int32_t playMode, int32_t lightingMode,
                                                           const char* characterToUse)
{
    DabbetHunterLevelAchievementInformation* information = new DabbetHunterLevelAchievementInformation();
    information->m_bManaged = true;
    information->m_bHeapOwned = true;
    information->Init(playMode, lightingMode, characterToUse);
    AddInformation(information);
}

void DabbetHunterGeneratedAchievement::AddWeaponActivation(bool required, const char* category,
                                                           const char* weaponName)
{
    DabbetHunterWeaponAchievementActivation* activation = new DabbetHunterWeaponAchievementActivation();
    activation->m_bManaged = true;
    activation->m_bHeapOwned = true;
    activation->Set(required, category, weaponName);
    AddActivation(activation);
}

std::string DabbetHunterGeneratedAchievement::PickWeapon(int playMode, int theme, int series, bool ahead,
                                                         std::string* category)
{
    // At a shooting range the sniper rifle stays the only candidate, with or without a theme
    // ahead.
    const bool rangeMode = playMode == kHuntPlayTargetsDefault || playMode == kHuntPlayTargetsDabbet;
    cGameBase* game = GetGame();
    // A contract asks only for a kind of gun the shop sells (a player without one could not
    // take it up); the sniper rifle, the hunter's first gun, is always one.
    auto sold = [game](const char* name) { return game && game->GetShop().CountWeaponsInCategory(name) > 0; };
    std::vector<const char*> candidates(1, kWeaponCategories[0]);
    if (!ahead)
    {
        if (!rangeMode)
        {
            // Kinds open up with progress: the machine gun after 2 missions of the first theme and
            // the shotgun after 8, both from the start in later themes, the projectile from theme
            // 2 and the explosive from theme 3.
            if ((theme > 0 || series >= 2) && sold("Machine Gun"))
                candidates.push_back("Machine Gun");
            if ((theme > 0 || series >= 8) && sold("Shotgun"))
                candidates.push_back("Shotgun");
            if (theme >= 2 && sold("Projectile"))
                candidates.push_back("Projectile");
            if (theme >= 3 && sold("Explosive"))
                candidates.push_back("Explosive");
        }
        *category = candidates[KestRandom::Next() % candidates.size()];
        // An empty name leaves the choice of weapon within the category to the player.
        return std::string();
    }

    // A contract a theme ahead asks for a weapon strong enough for that theme's first level.
    const int avgScore = s_CreatureQueries ? s_CreatureQueries->GetHuntAverageScore(this) : 0;
    const int avgHealth = s_CreatureQueries ? s_CreatureQueries->GetHuntAverageHealth(this) : 0;
    LevelList* list = FindLevelListAt(theme);
    static const TypeName kStory("Story");
    Level* first = game && list ? game->GetLevelMgr().FindLevel(list->GetDirectoryName(), kStory.id, "Level 01")
                                : nullptr;
    const float duration = first ? first->GetDuration() : 0.0f;
    int need = 0;
    std::vector<LevelScoreCondition*> scores = GetChildrenOfType<LevelScoreCondition>();
    if (!scores.empty())
    {
        const int points = scores[0]->GetScore();
        // The points are turned into kills and then into health to shoot away: 300 points at 25 a
        // creature are 12 kills, and at 100 health each that makes 1200. An average score of 0
        // gives 0 instead of a division by zero.
        need = points != 0 && avgScore != 0 ? Truncate(float(avgHealth) * (float(points) / float(avgScore))) : 0;
    }
    else
        for (CharacterDeathCondition* kill : GetChildrenOfType<CharacterDeathCondition>())
            if (CharacterDefinition* definition = FindCreature(TypeName(kill->GetCharacterName())))
                need += definition->m_DefaultHealth * kill->GetTargetCount();
    // Health per minute of the level, times 5: 1200 health in 120 seconds is 600 a minute and a
    // rating of 3000. An unknown need or duration gives 0.
    const int rating = need == 0 || duration == 0.0f ? 0 : 5 * Truncate(float(need) / duration * 60.0f);
    // With a theme ahead every kind the shop sells is a candidate, whatever the player's progress.
    if (!rangeMode)
        for (size_t i = 1; i < sizeof(kWeaponCategories) / sizeof(kWeaponCategories[0]); ++i)
            if (sold(kWeaponCategories[i]))
                candidates.push_back(kWeaponCategories[i]);
    *category = candidates[KestRandom::Next() % candidates.size()];
    if (!game)
        return std::string();
    std::vector<ShopItem*> items;
    game->GetShop().GetWeaponItems(category->c_str(), &items, float(rating), true, true, false);
    // With no matching item the name stays empty and the contract asks for the category alone.
    WeaponInfo* info = items.empty() ? nullptr : static_cast<ShopItemWeapon*>(items[0])->GetWeapon();
    return info ? info->m_Name : std::string();
}

bool DabbetHunterGeneratedAchievement::GenerateContract(int type, int kind, bool accuracy, bool stampede, int range,
                                                        bool bullseye)
{
    // No contract the tree makes asks for accuracy; the score objectives take -1.
    (void)accuracy;
    // One draw decides the lighting, and only range 1 can get value 4. A draw of 0.7 gives 3 there
    // and 2 elsewhere.
    float u = KestRandom::NextFloat();
    int lighting;
    if (type == 2 && range == 1)
        lighting = u < 0.45f ? 1 : u < 0.6f ? 2 : u < 0.85f ? 3 : 4;
    else
        lighting = u < 0.6f ? 1 : u < 0.75f ? 2 : 3;

    // Read before the level list condition is added, while both still describe the player's
    // progress.
    int theme = GetContractTheme();
    int series = GetContractSeriesProgress();
    bool ahead = false;
    // A player in theme 1 with 5 missions done gets theme 2 here. From theme 3 the step would
    // reach 4, so theme and progress stay and "ahead" remains false.
    if (m_Seed % 3 == 0 && series >= 2)
    {
        // Every third seed looks one theme ahead, the last theme excepted.
        ++theme;
        if (theme == 4)
            theme = 3;
        else
        {
            series = 0;
            ahead = true;
        }
    }
    if (LevelList* list = FindLevelListAt(theme))
        AddLevelListCondition(list->GetDirectoryName());

    // Early missions of the first theme limit the lighting: up to 3 completed it is always 1, up
    // to 11 at most 2, and up to 16 at most 3. A 4 drawn after 12 missions becomes 3.
    if (theme == 0 && series <= 3)
        lighting = 1;
    else if ((lighting == 3 || lighting == 4) && theme == 0 && series <= 11)
        lighting = 2;
    else if (lighting == 4 && theme == 0 && series < 17)
        lighting = 3;

    TypeName names[6];
    // Without the queries all six names stay empty, and a kill contract then finds nothing to ask
    // for.
    if (s_CreatureQueries)
        s_CreatureQueries->GetHuntCreatureTypes(this, names);
    std::string characterToUse;
    int playMode = kHuntPlayDefault;

    if (type == 1)
    {
        static const int kFlockModes[4] = {kHuntPlaySeitanFlockEast, kHuntPlaySeitanFlockWest,
                                           kHuntPlaySeitanFlockUpperEast, kHuntPlaySeitanFlockUpperWest};
        const uint32_t x1 = KestRandom::Next();
        const uint32_t x2 = KestRandom::Next();
        // The two upper flocks stand at indexes 2 and 3, exactly those where bit 2 of x1 is set,
        // so the test below recognises them. The order of the table must keep to this.
        playMode = kFlockModes[x1 % 4];
        // 15 to 20 birds, or 10 to 15 for the upper flocks.
        int count = int(x2 % 6) + 15;
        if (x1 & 2)
        {
            // The upper flocks: fewer birds, never in the dark.
            const uint32_t x3 = KestRandom::Next();
            if (lighting == 3 || lighting == 4)
                lighting = 2;
            count = int(x3 % 6) + 10;
        }
        // Any lighting but 1 cuts the count to 60 percent, with at least 5 left: 17 birds become
        // 10. It comes after the lighting change for the upper flocks, which still leaves a value
        // other than 1.
        if (lighting != 1)
            count = std::max(5, Truncate(float(count) * 0.6f));
        if (kind == 2)
        {
            static const TypeName kSeitanBird("SeitanBird");
            CharacterDefinition* bird = FindCreature(kSeitanBird);
            // A bird without a definition counts 25 points, so 12 birds ask for 300.
            const int perBird = bird ? bird->m_DefaultScore : 25;
            AddScoreObjective(count * perBird, "Score %d points during Seitan flock");
        }
        else
            AddKillObjectives(names, count, 1, false, true);
    }
    else if (type == 2)
    {
        // The range number is itself the play mode, and PickWeapon recognises a range by it.
        playMode = range;
        if (range == 2)
            KestRandom::Next();  // drawn and not used: the objective always has one part
        if (kind == 2)
        {
            const uint32_t x = KestRandom::Next();
            int points = range == 1 ? int(x % 101) + 300 : int(x % 76) + 200;
            if (lighting != 1)
                points = std::max(300, Truncate(float(points) * 0.6f));
            AddScoreObjective(points, "Score %d points at the shooting range");
        }
        else
        {
            const uint32_t x = KestRandom::Next();
            int hits;
            // Bullseyes: 6 or 7 on range 1 and 4 or 5 on range 2. Plain hits: 12 to 20 and 6 to 9.
            // Under other lighting than 1 these shrink to 60 percent but not below 4, so 13 become
            // 7.
            if (bullseye)
                hits = int(x % 2) + (range == 1 ? 6 : 4);
            else
                hits = range == 1 ? int(x % 9) + 12 : int(x % 4) + 6;
            if (lighting != 1)
                hits = std::max(4, Truncate(float(hits) * 0.6f));
            AddShootingObjectives(range == 1, hits, 1, bullseye);
        }
    }
    else
    {
        const uint32_t x1 = KestRandom::Next();
        // 10 to 14, used for stampedes and points; a plain kill contract draws its own count
        // below, free of the lighting cut.
        int count = int(x1 % 5) + 10;
        if (lighting != 1)
            count = std::max(1, Truncate(float(count) * 0.6f));
        if (kind == 0 && !stampede)
        {
            u = KestRandom::NextFloat();
            const uint32_t x3 = KestRandom::Next();
            int parts;
            // A quarter of these contracts name one creature, half of them two and a quarter
            // three. The count is the total over the parts: 8 to 10, or 8 to 11 for two.
            if (u < 0.25f)
            {
                count = int(x3 % 3) + 8;
                parts = 1;
            }
            else if (u < 0.75f)
            {
                count = int(x3 % 4) + 8;
                parts = 2;
            }
            else
            {
                count = int(x3 % 3) + 8;
                parts = 3;
            }
            AddKillObjectives(names, count, parts, false, false);
        }
        else if (kind == 0)
            AddKillObjectives(names, count, 1, true, false);
        else
        {
            float perCreature = 0.0f;
            bool picked = true;
            if (!stampede)
            {
                // Points a kill brings: a creature's health counts the hits it takes, which
                // would make a goal of a dozen points that one kill more than meets. A
                // predator is left out: a contract that does not ask for it is hunted without it.
                // When every large creature is one, the birds and small creatures make the score.
                perCreature = MeanScoreOf(names, true);
                // Tried again with birds and small creatures when the large ones give no score.
                if (perCreature <= 0.0f)
                    perCreature = MeanScoreOf(names, false);
            }
            else
            {
                std::vector<TypeName> targets;
                for (int i = 0; i < 6; ++i)
                    if (IsContractTarget(names[i]))
                        targets.push_back(names[i]);
                picked = !targets.empty();
                if (picked)
                {
                    // A stampede for points is scored on one target creature, whose name also goes
                    // into the level information.
                    const TypeName& character = targets[KestRandom::Next() % targets.size()];
                    characterToUse = NameText(character);
                    CharacterDefinition* definition = FindCreature(character);
                    perCreature = definition ? float(definition->m_DefaultScore) : 0.0f;
                }
                else
                    KestLog(2, "A stampede contract without a contract target creature has no score objective");
            }
            // The count serves as a number of typical kills: 12 at a mean of 35 ask for 420
            // points.
            const int points = Truncate(float(count) * perCreature);
            if (picked && points > 0)
                AddScoreObjective(points, "Score %d points");
            else if (picked)
            {
                // No creature of the hunt scores: a goal of no points would be met at the
                // start. The contract asks for kills of the same count instead.
                KestLog(2, "A score contract whose creatures score nothing asks for kills");
                // The creature was chosen for the points goal, which is given up here; the kill
                // objective draws its own.
                characterToUse.clear();
                AddKillObjectives(names, count, 1, stampede, false);
            }
        }
    }

    if (stampede)
    {
        const uint32_t x = KestRandom::Next();
        // Without an objective the suffix would be the whole name, so it is left off.
        if (!m_Objective.empty())
        {
            m_Objective += " during a stampede";
            SetMissionName(m_Objective.c_str());
        }
        // Adds 0 or 1, so the mode that follows kHuntPlayStampedeEast must be a stampede as well.
        playMode = kHuntPlayStampedeEast + int(x % 2);
    }
    // Tests the six names whatever the kind of contract. Coming after the counts does no harm:
    // they treat 2, 3 and 4 alike.
    if ((lighting == 3 || lighting == 4) && std::any_of(names, names + 6, IsPredator))
        lighting = 2;

    SetMissionCompleteText(kCompletionTexts[KestRandom::Next() % kCompletionTextCount]);
    AddLevelInformation(playMode, lighting, characterToUse.c_str());

    std::string category;
    // Called after the objectives are in place, because a weapon for a theme ahead is rated by the
    // health they require.
    const std::string weaponName = PickWeapon(playMode, theme, series, ahead, &category);
    AddWeaponActivation(true, category.c_str(), weaponName.c_str());
    AddPlayerInventoryActivation("eref", "EnergyRefill");
    return true;
}
