/*
 * Checks how states and nodes are made from a type name and recognised again afterwards.
 * Registration fills one registry for nodes and one for states; creation looks the name up, builds
 * the object on the heap or in the caller's memory, and flags who owns it; NodeCast then turns a
 * base pointer back into the concrete type by comparing type ids. The registries are reached
 * through Instance() and outlive a single test, so the refused second registration must leave the
 * first entry working. The last test stands apart and compares three label tables.
 */
#include "KestGame/GameStates/GameStatesRegistration.h"

#include "GameStatesTestSupport.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestGame/GameStates/DisclaimerState.h"
#include "KestGame/GameStates/FadeState.h"
#include "KestGame/GameStates/MaskScreenState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
typedef GameStatesTest GameStatesRegistrationTest;

/// A node that claims the button's code with a non-zero extra word.
class ButtonLookalike : public KestSceneNode
{
public:
    const TypeId* GetType() const override
    {
        // The four characters are those of the button's type and only the fifth argument differs,
        // so a cast that compared the characters alone would accept this node.
        static const TypeId s_Type('b', 'u', 't', 't', 1);
        return &s_Type;
    }
};

TEST_F(GameStatesRegistrationTest, EveryStateIsCreatedByItsTypeName)
{
    const char* const names[] = {"DisclaimerState", "FadeState", "MaskScreenState"};
    for (const char* name : names)
    {
        GameState* state = CreateGameState(name);
        ASSERT_TRUE(state) << name;
        EXPECT_STREQ(name, state->GetName());
        EXPECT_EQ(TypeName(name).id, *state->GetType()) << name;
        EXPECT_TRUE(state->m_bManaged);
        EXPECT_TRUE(state->m_bHeapOwned);
        delete state;

        // The same name must also work through the node registry, since a state is a node as well;
        // this second object is separate from the one deleted above.
        KestNode* node = NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, TypeName(name).id);
        ASSERT_TRUE(node) << name;
        EXPECT_TRUE(IsSceneNodeType(TypeName(name).id));
        delete node;
    }
    KestNode* grid = NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, TypeName("ScreenAlignedNodes").id);
    ASSERT_TRUE(grid);
    EXPECT_TRUE(NodeCast<ScreenAlignedNodes>(grid));
    delete grid;
    // The grid is a node but no state, so it must be missing from the state registry, or it could
    // be created and pushed as one.
    EXPECT_EQ(nullptr, NodeTypeRegistry<GameState>::Instance().Find(TypeName("ScreenAlignedNodes").id));

    EXPECT_EQ(nullptr, CreateGameState("NoSuchState"));
    EXPECT_EQ(nullptr, CreateGameState(nullptr));
    EXPECT_EQ(nullptr, CreateGameState(""));
}

TEST_F(GameStatesRegistrationTest, CallerMemoryLeavesTheStateNotHeapOwned)
{
    NodeFactoryBase<GameState>* factory = NodeTypeRegistry<GameState>::Instance().Find(TypeName("FadeState").id);
    ASSERT_TRUE(factory);
    // The buffer below is sized by the class, so the factory must not need more than that or it
    // would write past the end.
    ASSERT_GE(sizeof(FadeState), factory->GetNodeSize());
    alignas(FadeState) unsigned char memory[sizeof(FadeState)];
    GameState* state = CreateGameState("FadeState", memory);
    ASSERT_EQ(static_cast<void*>(memory), static_cast<void*>(state));
    EXPECT_TRUE(state->m_bManaged);
    EXPECT_FALSE(state->m_bHeapOwned);
    // The object lies in a local array, so only its destructor may run; delete would hand stack
    // memory to the heap.
    state->~GameState();
}

TEST_F(GameStatesRegistrationTest, ASecondRegistrationIsRefusedAndTheFirstKept)
{
    EXPECT_TRUE(RegisterGameStateTypes());  // already done: nothing more happens
    KestTestLog log;
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument in two.
    EXPECT_FALSE((RegisterNodeType<MaskScreenState, GameState>(TypeName("FadeState").id)));
    EXPECT_TRUE(log.Contains("ERROR: Attempting to register a node type with the name of an existing node!"));
    std::unique_ptr<GameState> state(CreateGameState("FadeState"));
    ASSERT_TRUE(state);
    EXPECT_STREQ("FadeState", state->GetName());
}

TEST_F(GameStatesRegistrationTest, NodeCastComparesBothWordsOfTheType)
{
    ButtonLookalike lookalike;
    EXPECT_EQ(nullptr, NodeCast<KestButton>(&lookalike));
    KestButton button;
    EXPECT_EQ(&button, NodeCast<KestButton>(&button));

    FadeState fade;
    MaskScreenState mask;
    EXPECT_EQ(&fade, NodeCast<FadeState>(&fade));
    // A sibling state shares the base class but not the type id, so it gives null, as does a null
    // pointer below.
    EXPECT_EQ(nullptr, NodeCast<FadeState>(&mask));
    EXPECT_EQ(nullptr, NodeCast<DisclaimerState>(&fade));
    EXPECT_EQ(nullptr, NodeCast<FadeState>(static_cast<KestNode*>(nullptr)));
}

TEST_F(GameStatesRegistrationTest, TheWeaponStatLabelTables)
{
    const char* const labels[4] = {"Damage", "Ammo", "Fire Rate", "Reload"};
    const char* const shopLabels[4] = {"DAMAGE", "AMMO", "FIRE RATE", "RELOAD"};
    const TypeId stats[4] = {TypeId('d', 'a', 'm', 'a'), TypeId('a', 'm', 'm', 'o'), TypeId('r', 'a', 't', 'e'),
                             TypeId('r', 'e', 'l', 'o')};
    size_t current = 0, upgrade = 0, shop = 0;
    const WeaponStatLabel* currentTable = GetCurrentWeaponsStatLabels(&current);
    const WeaponStatLabel* upgradeTable = GetUpgradeWeaponStatLabels(&upgrade);
    const IndexedWeaponStatLabel* shopTable = GetWeaponShopStatLabels(&shop);
    ASSERT_EQ(4u, current);
    ASSERT_EQ(4u, upgrade);
    ASSERT_EQ(4u, shop);
    EXPECT_NE(static_cast<const void*>(currentTable), static_cast<const void*>(upgradeTable));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(labels[i], currentTable[i].label);
        EXPECT_EQ(stats[i], currentTable[i].stat);
        EXPECT_STREQ(labels[i], upgradeTable[i].label);
        EXPECT_EQ(stats[i], upgradeTable[i].stat);
        EXPECT_STREQ(shopLabels[i], shopTable[i].label);
        EXPECT_EQ(stats[i], shopTable[i].stat);
        // The shop's rows carry their own index, which has to equal their position in the table.
        EXPECT_EQ(i, shopTable[i].index);
    }
}
} // namespace
