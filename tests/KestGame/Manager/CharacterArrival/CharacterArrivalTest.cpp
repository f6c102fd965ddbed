// A character arriving at a spawn point: it takes up the behaviour scene graphs a character
// of its kind left behind (the character manager keeps them) and then stands, walks and shows
// its graph exactly as a character with new copies; the spawn point's respawn makes its one
// body. The program counts allocations (tests/Support/KestCountingNew.h).

#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Objects/SpawnPoint/SpawnPoint.h"

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestGame/Objects/LevelObjectTestWorld.h"

#include <gtest/gtest.h>
#include "tests/Support/KestCountingNew.h"

#include <string>
#include <vector>

namespace
{
/// The walk graph: 'main' holding the body sprite and a node with a child of its own.
const char kWalkGraph[] = "<KestXMLNodeFile Version=\"1\"><scnn Name=\"main\" numc=\"2\"><spri Name=\"body\" aani=\"1\"/>"
                          "<scnn Name=\"tail\" posx=\"3\" numc=\"1\"><scnn Name=\"tip\"/></scnn></scnn></KestXMLNodeFile>";
/// The death graph: 'main' and its sprite.
const char kDeathGraph[] = "<KestXMLNodeFile Version=\"1\"><scnn Name=\"main\" numc=\"1\"><spri Name=\"body\"/></scnn>"
                           "</KestXMLNodeFile>";

/// The walker: a character that notes whether it had a body when its respawn began.
class ArrivalWalker : public GameCharacter
{
public:
    static const TypeName& GetStaticTypeName()
    {
        static const TypeName s_Name("Walker");
        return s_Name;
    }
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    void Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace) override
    {
        m_bBodyBeforeRespawn = HasBody();
        GameCharacter::Respawn(x, y, facing, behaviourKey, replace);
    }
    bool m_bBodyBeforeRespawn = false;
};

/// What a node of a character's graph shows: its place in the tree and its own state.
struct NodeState
{
    int depth;
    int32_t name;
    int state;
    float x, y, scaleX, opacity;
    bool drawn;
    bool operator==(const NodeState& other) const
    {
        return depth == other.depth && name == other.name && state == other.state && x == other.x &&
               y == other.y && scaleX == other.scaleX && opacity == other.opacity && drawn == other.drawn;
    }
};

void ReadGraph(KestSceneNode* node, int depth, std::vector<NodeState>& out)
{
    const KestSpriteHandle* sprite = AsSpriteHandle(node);
    out.push_back(NodeState{depth, int32_t(node->GetName().code), node->GetState(), node->GetPosition()[0],
                            node->GetPosition()[1], node->GetScale()[0], node->GetOpacity(),
                            sprite && sprite->IsInLayerList()});
    for (int c = 0; c < node->GetChildCount(); ++c)
        ReadGraph(node->GetChild(c), depth + 1, out);
}

/// What an arrival stands as, and after its steps.
struct ArrivalState
{
    size_t keptGraphs, keptNodes;
    std::vector<NodeState> graph;
    float x, y, vx, vy;
};

class CharacterArrivalTest : public LevelObjectFixture
{
protected:
    void AfterSetUp() override
    {
        LevelObjectFixture::AfterSetUp();
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterNodeType<ArrivalWalker, GameObject>(ArrivalWalker::GetStaticTypeName().id);
        }
        Write("Graphs/Walk.xml", kWalkGraph);
        Write("Graphs/Death.xml", kDeathGraph);
        Write("Character/Walker/Definition.xml",
              "<Definition><Params WalkSpeed='40' SpawnBehaviourBaseType='Walk'><Physics><Body FixedRotation='true'>"
              "<Entity Type='Box' Name='BodyBox' Width='20' Height='30' OffsetY='15' Density='1'><CategoryBits>"
              "<Bit Type='Character'/></CategoryBits><MaskBits><Bit Type='Terrain'/></MaskBits></Entity></Body>"
              "</Physics></Params></Definition>");
        Write("Character/Walker/Behaviours.xml",
              "<Behaviours><BehaviourBase Name='Walk'><Behaviour ClassName='behaviourWalk' "
              "SceneGraphPath='Graphs/Walk.xml'/></BehaviourBase><BehaviourBase Name='Death'><Behaviour "
              "ClassName='behaviourGenericDeath' SceneGraphPath='Graphs/Death.xml'/></BehaviourBase></Behaviours>");
        m_Definition = m_Game->GetCharacterResourceManager().AddDefinition("Walker", "Character/Walker/", "Walker");
        ASSERT_NE(m_Definition, nullptr);
        m_Definition->LoadResources();
        m_Point = Make<SpawnPoint>(100.0f, 200.0f, 32, 64,
                                   {{"CharacterToCreateName", "Walker"}, {"SpawnBehaviourBaseType", "Walk"},
                                    {"NumCharactersInPool", "4"}});
        ASSERT_NE(m_Point, nullptr);
    }

    GameCharacterMgr& Characters() { return m_World->GetCharacterMgr(); }

    /// A walker from the spawn point; allocations counts what its arrival allocated.
    GameCharacter* Arrive(uint64_t* allocations = nullptr)
    {
        const uint64_t before = KestAllocationCount();
        GameCharacter* character = m_Point->SpawnCharacter(1);
        if (allocations)
            *allocations = KestAllocationCount() - before;
        EXPECT_NE(character, nullptr);
        return character;
    }

    /// The character leaves: let go by its spawn point, then removed by the manager's step.
    void Leave(GameCharacter* character)
    {
        m_Point->ReleaseCharacter(character);
        Characters().Update(m_World.get(), nullptr, 0.0f);
    }

    /// The arrival's graph as it stands, then its place and speed after steps of walking.
    ArrivalState Walk(GameCharacter* character, int steps)
    {
        ArrivalState state;
        state.keptGraphs = character->GetKeptSceneGraphCount();
        state.keptNodes = character->GetKeptSceneNodeCount();
        if (KestSceneNode* root = character->GetSceneGraphRoot())
            ReadGraph(root, 0, state.graph);
        for (int i = 0; i < steps; ++i)
        {
            character->Update(m_World.get());
            m_World->GetPhysics().Step(1.0f / 60.0f);
        }
        const float* at = character->GetWorldPosition();
        const Vector2 velocity = character->GetCharacterVelocity();
        state.x = at[0];
        state.y = at[1];
        state.vx = velocity.x;
        state.vy = velocity.y;
        return state;
    }

    CharacterDefinition* m_Definition = nullptr;
    SpawnPoint* m_Point = nullptr;
};

TEST_F(CharacterArrivalTest, TheNextArrivalTakesUpTheGraphsALeavingCharacterKeptAndStandsAsANewOne)
{
    uint64_t fresh = 0;
    GameCharacter* first = Arrive(&fresh);
    ASSERT_NE(first, nullptr);
    const ArrivalState expected = Walk(first, 30);
    ASSERT_EQ(expected.keptGraphs, 2u);
    ASSERT_EQ(expected.keptNodes, 8u);  // walk 1 + 4, death 1 + 2
    ASSERT_FALSE(expected.graph.empty());

    // The walk leaves its graph changed, with a node of the character's own hung into it.
    KestStrongRef<KestSceneNode> root(first->GetSceneGraphRoot());
    ASSERT_NE(root.Get(), nullptr);
    KestSceneNode* main = root->GetChild(0);
    main->SetScale(0.5f, 0.5f);
    main->GetChild(1)->SetParent(nullptr);  // the tail taken off
    KestStrongRef<KestSceneNode> hung(new KestSceneNode());
    hung->m_bManaged = true;
    hung->m_bHeapOwned = true;
    hung->SetParent(main->GetChild(0));

    Leave(first);
    EXPECT_EQ(Characters().GetKeptSceneCopyCount(), 2u);
    // Kept out of the character's reach: its node gone from the graph, under no parent, not drawn.
    EXPECT_EQ(hung->GetParent(), nullptr);
    EXPECT_EQ(root->GetParent(), nullptr);
    std::vector<NodeState> parked;
    ReadGraph(root.Get(), 0, parked);
    EXPECT_EQ(parked.size(), 5u);
    for (const NodeState& node : parked)
        EXPECT_FALSE(node.drawn);

    uint64_t reused = 0;
    GameCharacter* second = Arrive(&reused);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetSceneGraphRoot(), root.Get());  // the same nodes taken up
    EXPECT_EQ(Characters().GetKeptSceneCopyCount(), 0u);
    // Each kept node is an allocation of a new copy at least.
    EXPECT_GE(fresh, reused + expected.keptNodes) << "fresh " << fresh << ", reused " << reused;

    const ArrivalState state = Walk(second, 30);
    EXPECT_EQ(state.keptGraphs, expected.keptGraphs);
    EXPECT_EQ(state.keptNodes, expected.keptNodes);
    ASSERT_EQ(state.graph.size(), expected.graph.size());
    for (size_t i = 0; i < state.graph.size(); ++i)
        EXPECT_TRUE(state.graph[i] == expected.graph[i]) << "node " << i;
    EXPECT_EQ(state.x, expected.x);
    EXPECT_EQ(state.y, expected.y);
    EXPECT_EQ(state.vx, expected.vx);
    EXPECT_EQ(state.vy, expected.vy);
}

TEST_F(CharacterArrivalTest, KeptGraphsAreBoundedAndGoWithAChangedPrototypeOrAClearedLevel)
{
    // More leave at once than the manager keeps of a prototype.
    const size_t limit = GameCharacterMgr::kKeptSceneCopiesPerPrototype;
    std::vector<GameCharacter*> crowd;
    m_Point->m_NumCharactersInPool = int32_t(limit + 2);
    for (size_t i = 0; i < limit + 2; ++i)
        crowd.push_back(Arrive());
    for (GameCharacter* character : crowd)
        m_Point->ReleaseCharacter(character);
    Characters().Update(m_World.get(), nullptr, 0.0f);
    EXPECT_EQ(Characters().GetKeptSceneCopyCount(), 2 * limit);

    // A prototype loaded again with another graph: its kept copies no longer serve.
    BehaviourDefinition* walk = m_Definition->FindBehaviourEntry(TypeName("Walk").id)->GetVariants()[0];
    Write("Graphs/Walk.xml", kDeathGraph);
    walk->UnloadResources();
    walk->LoadResources();
    GameCharacter* arrival = Arrive();
    ASSERT_NE(arrival, nullptr);
    EXPECT_EQ(arrival->GetKeptSceneNodeCount(), 6u);  // new walk 1 + 2, kept death 1 + 2
    EXPECT_EQ(Characters().GetKeptSceneCopyCount(), limit - 1);  // the walk copies went

    Characters().RemoveAllCharacters();
    EXPECT_EQ(Characters().GetKeptSceneCopyCount(), 0u);
}

TEST_F(CharacterArrivalTest, TheSpawnPointsRespawnMakesTheArrivalsOneBody)
{
    // Through the spawn point the set-up makes no body for the respawn to replace; created
    // otherwise (no respawn follows) the character has its body from its set-up.
    struct Case
    {
        const char* what;
        bool throughSpawnPoint;
    } cases[] = {{"spawn point", true}, {"created directly", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        b2World* physics = m_World->GetPhysics().GetBox2DWorld();
        const int bodiesBefore = physics->GetBodyCount();
        GameCharacter* character =
            c.throughSpawnPoint
                ? Arrive()
                : Characters().CreateCharacter(TypeName("Walker"), TypeName("Walker"), 100.0f, 200.0f, 0.0f, false, 1, 0,
                                               0, nullptr);
        ASSERT_NE(character, nullptr);
        EXPECT_TRUE(character->HasBody());
        EXPECT_EQ(physics->GetBodyCount(), bodiesBefore + 1);
        if (c.throughSpawnPoint)
        {
            EXPECT_FALSE(static_cast<ArrivalWalker*>(character)->m_bBodyBeforeRespawn);
            // Where the respawn put it, awake.
            EXPECT_EQ(character->GetWorldPosition()[0], 100.0f);
            EXPECT_EQ(character->GetWorldPosition()[1], 200.0f);
            EXPECT_TRUE(character->GetBox2DBody()->IsEnabled());
        }
    }
}
} // namespace
