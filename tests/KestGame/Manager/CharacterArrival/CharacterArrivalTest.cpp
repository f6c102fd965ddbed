// A character arriving at a spawn point: it takes up the behaviour scene graphs a character
// of its kind left behind (the character manager keeps them), and the memory and gesture
// handler of one of its class, and then stands, walks and shows its graph exactly as a new
// character; the spawn point's respawn makes its one body. The program counts allocations (tests/Support/KestCountingNew.h).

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

/// The walker's definition and behaviours.
const char kWalkerDefinition[] =
    "<Definition><Params WalkSpeed='40' SpawnBehaviourBaseType='Walk'><Physics><Body FixedRotation='true'>"
    "<Entity Type='Box' Name='BodyBox' Width='20' Height='30' OffsetY='15' Density='1'><CategoryBits>"
    "<Bit Type='Character'/></CategoryBits><MaskBits><Bit Type='Terrain'/></MaskBits></Entity></Body>"
    "</Physics></Params></Definition>";
const char kWalkerBehaviours[] =
    "<Behaviours><BehaviourBase Name='Walk'><Behaviour ClassName='behaviourWalk' "
    "SceneGraphPath='Graphs/Walk.xml'/></BehaviourBase><BehaviourBase Name='Death'><Behaviour "
    "ClassName='behaviourGenericDeath' SceneGraphPath='Graphs/Death.xml'/></BehaviourBase></Behaviours>";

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
        Write("Character/Walker/Definition.xml", kWalkerDefinition);
        Write("Character/Walker/Behaviours.xml", kWalkerBehaviours);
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

namespace
{
/// What game logic reads of a character as it stands.
struct CharacterState
{
    int32_t health, lifeState, score, userTag, facing, gesture, jumps, noHitFrames;
    float energy, invulnerability, x, y;
    bool active, killedByPlayer, grounded, recentlyHit, hitReaction, flashing, sideKick, touchAimActive;
    int32_t currentKey;
    size_t groundContacts, releasedContacts, keptGraphs;
    GestureHandler* handler;
    int handlerCode;

    static CharacterState Of(GameCharacterMgr& characters, GameCharacter* c)
    {
        const float* at = c->GetWorldPosition();
        GestureHandler* handler = characters.GetGestureHandler(c);
        return CharacterState{c->GetHealth(), c->GetLifeState(), c->GetScore(), c->GetUserTag(), c->GetFacing(),
                              c->GetGestureCode(), c->GetJumpCount(), c->GetNoHitFrames(), c->GetEnergy(),
                              c->GetInvulnerabilityTimer(), at[0], at[1], c->IsActive(), c->IsKilledByPlayer(),
                              c->IsGrounded(), c->IsRecentlyHit(), c->GetHitReaction(), c->IsFlashing(),
                              c->IsSideKickAvailable(), c->IsTouchAimActive(), int32_t(c->GetCurrentKey().id.code),
                              c->GetGroundContactCount(), c->GetReleasedContactCount(), c->GetKeptSceneGraphCount(),
                              handler, handler ? handler->Update() : -1};
    }
};

void ExpectSameState(const CharacterState& a, const CharacterState& b)
{
    EXPECT_EQ(a.health, b.health);
    EXPECT_EQ(a.lifeState, b.lifeState);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.userTag, b.userTag);
    EXPECT_EQ(a.facing, b.facing);
    EXPECT_EQ(a.gesture, b.gesture);
    EXPECT_EQ(a.jumps, b.jumps);
    EXPECT_EQ(a.noHitFrames, b.noHitFrames);
    EXPECT_EQ(a.energy, b.energy);
    EXPECT_EQ(a.invulnerability, b.invulnerability);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.active, b.active);
    EXPECT_EQ(a.killedByPlayer, b.killedByPlayer);
    EXPECT_EQ(a.grounded, b.grounded);
    EXPECT_EQ(a.recentlyHit, b.recentlyHit);
    EXPECT_EQ(a.hitReaction, b.hitReaction);
    EXPECT_EQ(a.flashing, b.flashing);
    EXPECT_EQ(a.sideKick, b.sideKick);
    EXPECT_EQ(a.touchAimActive, b.touchAimActive);
    EXPECT_EQ(a.currentKey, b.currentKey);
    EXPECT_EQ(a.groundContacts, b.groundContacts);
    EXPECT_EQ(a.releasedContacts, b.releasedContacts);
    EXPECT_EQ(a.keptGraphs, b.keptGraphs);
    EXPECT_EQ(a.handlerCode, b.handlerCode);
}
} // namespace

TEST_F(CharacterArrivalTest, AnArrivalInTheMemoryOfOneThatLeftStandsAsANewOneWithNothingOfTheOld)
{
    GameCharacter* first = Arrive();
    ASSERT_NE(first, nullptr);
    const CharacterState fresh = CharacterState::Of(Characters(), first);
    ASSERT_NE(fresh.handler, nullptr);
    ASSERT_EQ(fresh.lifeState, int32_t(GameCharacter::kLifeAlive));
    KestWeakRef<GameCharacter> watcher(first);

    // Its life leaves marks on everything game logic reads.
    Walk(first, 20);
    first->ReduceHealth(1);
    first->SetScore(750);
    first->SetUserTag(42);
    first->SetEnergy(0.25f);
    first->SetJumpCount(3);
    first->SuppressHits();
    first->SetHitReaction(true);
    first->SetSideKickAvailable(!fresh.sideKick);
    first->SetTouchAimActive(true);
    first->SetGestureCode(GestureHandler::SwipeSideways);
    first->StartInvulnerability(true);
    first->FlipFacing();
    first->SetLifeState(GameCharacter::kLifeDying);
    first->SwitchBehaviourNow(TypeName("Death"));
    Leave(first);
    EXPECT_EQ(watcher.Get(), nullptr) << "the one that left reads as gone";
    EXPECT_EQ(Characters().GetSpareCharacterCount(), 1u);
    EXPECT_EQ(Characters().GetSpareGestureHandlerCount(), 1u);

    GameCharacter* second = Arrive();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(first)) << "the memory it left is taken up";
    EXPECT_EQ(Characters().GetGestureHandler(second), fresh.handler) << "and the gesture handler";
    EXPECT_EQ(Characters().GetSpareCharacterCount(), 0u);
    EXPECT_EQ(Characters().GetSpareGestureHandlerCount(), 0u);
    EXPECT_EQ(watcher.Get(), nullptr) << "a reference to the old one never reaches the new one";
    ExpectSameState(CharacterState::Of(Characters(), second), fresh);
    EXPECT_EQ(second->GetSpawnPoint(), m_Point);

    // Taken up, it lives and leaves as a new one does.
    const ArrivalState walked = Walk(second, 20);
    EXPECT_EQ(walked.keptGraphs, fresh.keptGraphs);
    Leave(second);
    EXPECT_EQ(Characters().GetSpareCharacterCount(), 1u);
    Characters().RemoveAllCharacters();
    EXPECT_EQ(Characters().GetSpareCharacterCount(), 0u);
    EXPECT_EQ(Characters().GetSpareGestureHandlerCount(), 0u);
}

TEST_F(CharacterArrivalTest, AnArrivalInTheMemoryOfOneThatLeftTakesNoHeapMemory)
{
    // Its lists' room and its behaviours' block stay with its memory for the next one.
    GameCharacter* first = Arrive();
    ASSERT_NE(first, nullptr);
    Walk(first, 10);
    Leave(first);
    uint64_t allocations = 0;
    GameCharacter* second = Arrive(&allocations);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_EQ(allocations, 0u);
    // The room came empty: it shows and walks as the first did.
    EXPECT_EQ(second->GetKeptSceneGraphCount(), 2u);
    const ArrivalState walked = Walk(second, 10);
    EXPECT_EQ(walked.keptNodes, 8u);
    EXPECT_NE(second->GetCurrentBehaviour(), nullptr);
}

TEST_F(CharacterArrivalTest, TheFirstCharacterToLeaveGoesWithoutTakingHeapMemory)
{
    // Its arrival made the places where its graphs and its memory are kept when it goes.
    GameCharacter* character = Arrive();
    ASSERT_NE(character, nullptr);
    Walk(character, 10);
    const uint64_t before = KestAllocationCount();
    Leave(character);
    EXPECT_EQ(KestAllocationCount() - before, 0u);
    EXPECT_EQ(Characters().GetKeptSceneCopyCount(), 2u);
    EXPECT_EQ(Characters().GetSpareCharacterCount(), 1u);
}

TEST_F(CharacterArrivalTest, OnlyACharacterThatGoesWithTheManagersHoldLeavesItsMemoryAndOnlyToItsOwnClass)
{
    // Held elsewhere when it leaves: it goes later, with its memory.
    GameCharacter* held = Arrive();
    ASSERT_NE(held, nullptr);
    KestStrongRef<GameCharacter> keeper(held);
    Leave(held);
    EXPECT_EQ(Characters().GetSpareCharacterCount(), 0u);
    keeper.Reset();

    // A character of another class never takes up a walker's memory; the next walker does.
    GameCharacter* walker = Arrive();
    ASSERT_NE(walker, nullptr);
    Leave(walker);
    ASSERT_EQ(Characters().GetSpareCharacterCount(), 1u);
    Write("Character/Plain/Definition.xml", kWalkerDefinition);
    Write("Character/Plain/Behaviours.xml", kWalkerBehaviours);
    CharacterDefinition* plainDefinition =
        m_Game->GetCharacterResourceManager().AddDefinition("Plain", "Character/Plain/", "Plain");
    ASSERT_NE(plainDefinition, nullptr);
    plainDefinition->LoadResources();
    GameCharacter* plain =
        Characters().CreateCharacter(TypeName("Plain"), TypeName("Plain"), 10.0f, 200.0f, 0.0f, false, 1, 0, 0, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(static_cast<void*>(plain), static_cast<void*>(walker));
    EXPECT_EQ(Characters().GetSpareCharacterCount(), 1u);
    GameCharacter* next = Characters().CreateCharacter(TypeName("Walker"), TypeName("Walker"), 10.0f, 200.0f, 0.0f,
                                                       false, 1, 0, 0, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(static_cast<void*>(next), static_cast<void*>(walker));
    EXPECT_EQ(Characters().GetSpareCharacterCount(), 0u);

    // Bounded: more leave at once than the manager keeps.
    const size_t limit = GameCharacterMgr::kSpareCharactersKept;
    m_Point->m_NumCharactersInPool = int32_t(limit + 3);
    std::vector<GameCharacter*> crowd;
    for (size_t i = 0; i < limit + 3; ++i)
        crowd.push_back(Arrive());
    for (GameCharacter* character : crowd)
        m_Point->ReleaseCharacter(character);
    Characters().Update(m_World.get(), nullptr, 0.0f);
    EXPECT_EQ(Characters().GetSpareCharacterCount(), limit);
    EXPECT_EQ(Characters().GetSpareGestureHandlerCount(), limit);
}

namespace
{
/// A glow the character shows as a scene-node resource: a node with a child of its own.
const char kGlowGraph[] = "<KestXMLNodeFile Version=\"1\"><scnn Name=\"glow\" posx=\"2\" numc=\"1\"><scnn Name=\"ring\" "
                          "posy=\"5\"/></scnn></KestXMLNodeFile>";
const char kGlowerDefinition[] =
    "<Definition><Params WalkSpeed='40' SpawnBehaviourBaseType='Walk'><SceneNode><Resource Identifier='Glow' "
    "Path='Graphs/Glow.xml'/></SceneNode><Physics><Body FixedRotation='true'><Entity Type='Box' Name='BodyBox' "
    "Width='20' Height='30' OffsetY='15' Density='1'><CategoryBits><Bit Type='Character'/></CategoryBits><MaskBits>"
    "<Bit Type='Terrain'/></MaskBits></Entity></Body></Physics></Params></Definition>";

class CharacterResourceArrivalTest : public CharacterArrivalTest
{
protected:
    void AfterSetUp() override
    {
        CharacterArrivalTest::AfterSetUp();
        Write("Graphs/Glow.xml", kGlowGraph);
        Write("Character/Glower/Definition.xml", kGlowerDefinition);
        Write("Character/Glower/Behaviours.xml", kWalkerBehaviours);
        CharacterDefinition* glower =
            m_Game->GetCharacterResourceManager().AddDefinition("Glower", "Character/Glower/", "Glower");
        ASSERT_NE(glower, nullptr);
        glower->LoadResources();
    }

    /// A character of the definition; allocations counts what its arrival allocated.
    GameCharacter* ArriveGlower(uint64_t* allocations, const char* definition = "Glower")
    {
        const uint64_t before = KestAllocationCount();
        GameCharacter* character = Characters().CreateCharacter(TypeName(definition), TypeName(definition), 10.0f,
                                                                200.0f, 0.0f, false, 1, 0, 0, nullptr);
        *allocations = KestAllocationCount() - before;
        EXPECT_NE(character, nullptr);
        return character;
    }

    void LeaveGlower(GameCharacter* character)
    {
        Characters().QueueRemoval(character);
        Characters().Update(m_World.get(), nullptr, 0.0f);
    }
};

TEST_F(CharacterResourceArrivalTest, TheNextArrivalTakesUpTheResourceCopyALeavingCharacterKeptWithNothingOfIt)
{
    uint64_t fresh = 0;
    GameCharacter* first = ArriveGlower(&fresh);
    ASSERT_NE(first, nullptr);
    KestStrongRef<KestSceneNode> glow(first->FindSceneNodeResource("Glow"));
    ASSERT_NE(glow.Get(), nullptr);
    ASSERT_EQ(glow->GetParent(), first);
    std::vector<NodeState> expected;
    ReadGraph(glow.Get(), 0, expected);
    ASSERT_EQ(expected.size(), 3u);  // the resource node, the glow and its ring

    // The character's life changes the glow and hangs a node of its own into it.
    KestSceneNode* ring = glow->GetChild(0)->GetChild(0);
    ring->SetPosition(40.0f, 50.0f, 0.0f);
    ring->SetScale(0.5f, 0.5f);
    glow->GetChild(0)->SetOpacity(0.25f);
    first->PlaySceneNodeResource("Glow");
    KestStrongRef<KestSceneNode> hung(new KestSceneNode());
    hung->m_bManaged = true;
    hung->m_bHeapOwned = true;
    hung->SetParent(ring);

    const size_t keptBefore = Characters().GetKeptSceneCopyCount();
    LeaveGlower(first);
    EXPECT_EQ(Characters().GetKeptSceneCopyCount(), keptBefore + 3);  // two behaviour graphs and the glow
    EXPECT_EQ(glow->GetParent(), nullptr);
    EXPECT_EQ(hung->GetParent(), nullptr);

    uint64_t reused = 0;
    GameCharacter* second = ArriveGlower(&reused);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->FindSceneNodeResource("Glow"), glow.Get()) << "the same nodes taken up";
    EXPECT_EQ(glow->GetParent(), second);
    EXPECT_EQ(Characters().GetKeptSceneCopyCount(), keptBefore);
    std::vector<NodeState> state;
    ReadGraph(glow.Get(), 0, state);
    ASSERT_EQ(state.size(), expected.size());
    for (size_t i = 0; i < state.size(); ++i)
        EXPECT_TRUE(state[i] == expected[i]) << "node " << i;

    // Its resource costs the arrival nothing: it allocates what a walker without one does.
    uint64_t walker = 0;
    LeaveGlower(ArriveGlower(&walker, "Walker"));
    ASSERT_NE(ArriveGlower(&walker, "Walker"), nullptr);
    EXPECT_EQ(reused, walker) << "fresh " << fresh << ", reused " << reused;
}
} // namespace
