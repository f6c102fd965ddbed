#pragma once
// Bounty-board contracts: achievements whose objectives are drawn at run time.
//
// [SECTION] HuntCreatureQueries: what the generator asks the hunt game about its creatures
// [SECTION] ChoiceTreeNode and UniqueNamePool: the weighted tree and the no-repeat name draw
// [SECTION] DabbetHunterGeneratedAchievement: one contract, rebuilt by each generation
//
// Every number a generation uses comes from the engine's one random generator, in a fixed
// order, so a contract is the same for the same generator state and the same progress. The
// state at the start of the generation is kept as "RandomSeed". Main thread.

#include "KestGame/Objects/Achievement/Achievement.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// [SECTION] HuntCreatureQueries
// ---------------------------------------------------------------------------

/// The hunt game's answers about the creatures of a hunt. The hunt game installs its own at
/// start-up; without one a hunt has six empty names and no creature is of any kind.
class HuntCreatureQueries
{
public:
    virtual ~HuntCreatureQueries() {}
    /// The six creature type names of the achievement's hunt (repetitions kept).
    virtual void GetHuntCreatureTypes(Achievement* achievement, TypeName out[6]) = 0;
    virtual int GetHuntAverageScore(Achievement* achievement) = 0;
    virtual int GetHuntAverageHealth(Achievement* achievement) = 0;
    virtual bool IsContractTargetCreature(const TypeName& type) = 0;
    virtual bool IsBirdOrSmallCreature(const TypeName& type) = 0;
    virtual bool IsPredator(const TypeName& type) = 0;
};

/// Installs the queries (null: none); answers the previous ones.
HuntCreatureQueries* SetHuntCreatureQueries(HuntCreatureQueries* queries);
HuntCreatureQueries* GetHuntCreatureQueries();

/// The words a contract of the board says when it is done, one of which each new one takes:
/// how many, and one of them (null past the last).
size_t GetContractCompletionTextCount();
const char* GetContractCompletionText(size_t index);

// ---------------------------------------------------------------------------
// [SECTION] ChoiceTreeNode and UniqueNamePool
// ---------------------------------------------------------------------------

/// A weighted decision: each child is one choice with its weight.
struct ChoiceTreeNode
{
    int key;
    float weight;
    std::vector<ChoiceTreeNode> children;

    ChoiceTreeNode() : key(-1), weight(0.0f) {}
    ChoiceTreeNode(int k, float w) : key(k), weight(w) {}

    /// Appends a child; answers it (valid until the next child of this node is added).
    ChoiceTreeNode& Add(int childKey, float childWeight);
    /// The first child with the key, or the shared empty node (key -1).
    const ChoiceTreeNode& GetChild(int childKey) const;
    ChoiceTreeNode* FindChild(int childKey);
    /// With weights adding up to 1, one draw u picks a child (running total from the last
    /// child exceeding u; the first child when none does); otherwise the empty node, no draw.
    const ChoiceTreeNode& ChooseChild() const;

    static const ChoiceTreeNode& Empty();
};

/// Hands out the names of a source at random, never one twice.
class UniqueNamePool
{
public:
    explicit UniqueNamePool(const std::vector<TypeName>& source) : m_Source(source) {}

    /// A name not handed out yet (one draw per try); the empty name when the source is empty
    /// or every name of it has been handed out.
    TypeName Draw();

private:
    bool HasUnusedName() const;

    std::vector<TypeName> m_Source;
    std::vector<TypeName> m_Left;
    std::set<uint32_t> m_HandedOut;
};

// ---------------------------------------------------------------------------
// [SECTION] DabbetHunterGeneratedAchievement
// ---------------------------------------------------------------------------

/// One bounty-board contract; each use of it (ConsumeUse) generates it anew.
class DabbetHunterGeneratedAchievement : public GeneratedAchievement
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(DabbetHunterGeneratedAchievement)
    /// Enters the class where mission files and "ActiveMissions.xml" create achievements.
    static bool RegisterType();

    /// The achievement's properties, "Number", then 'rsee' "RandomSeed". A complete contract
    /// read once the mission table is loaded is generated anew (after its seed was read, so
    /// the new contract's seed stands).
    void VisitProperties(PropertyVisitor* visitor) override;
    /// Generate.
    bool ConsumeUse() override { return Generate(); }

    /// Rebuilds the contract, drawing it again (a few times at most) while another open
    /// contract reads and plays the same; each draw starts from nothing, so what an earlier one
    /// made never stands for the player's progress. False, with nothing changed, when no use
    /// is left.
    bool Generate();
    /// The theme the contract is played in (its level list, else the first unfinished series;
    /// the last theme when every series is done).
    int GetContractTheme();
    /// Completed missions of that theme's "Hunting Series"; 0 without the groups.
    int GetContractSeriesProgress();

    void AddLevelInformation(int32_t playMode, int32_t lightingMode, const char* characterToUse);
    void AddWeaponActivation(bool required, const char* category, const char* weaponName);
    /// Drops every condition, information, activation and reward, the objective text and the
    /// arguments.
    void ClearContract();

    /// The completion texts, in draw order.
    static const char* const* GetCompletionTexts(size_t* count);

    /// One contract of the kind the tree chose; always true.
    bool GenerateContract(int type, int kind, bool accuracy, bool stampede, int range, bool bullseye);
    /// Kill objectives over the hunt's names in parts (the last part takes the remainder), no
    /// creature twice; with the target rule only contract targets are asked for.
    void AddKillObjectives(const TypeName names[6], int count, int parts, bool targetRule, bool birdsOnly);
    /// Target-hit objectives on the plain target or the named targets, no kind twice.
    void AddShootingObjectives(bool plainTargets, int count, int parts, bool bullseye);

private:
    /// One generation from the generator's present state: the tree's choice, the contract of
    /// that kind, its reward.
    void BuildContract();
    /// A level-list condition without a draw: it takes no part in the generator's sequence.
    void AddLevelListCondition(const char* listName);
    void AddScoreObjective(int points, const char* format);
    /// Appends one objective to the text: "<verb> <count> <name><suffix>", then ", ..." for
    /// each further one.
    void AppendObjective(const char* verb, int count, const char* name, const char* suffix);
    void AddCoinRewardForTheme(int theme);
    std::string PickWeapon(int playMode, int theme, int series, bool ahead, std::string* category);

    std::string m_Objective;
};
