// The shooting-target generator in a World: its record, the targets it makes through the
// World's object system, the target it pops up by play mode, and how it pauses itself.

#include "RecordingHuntLevelLinks.h"

#include "HuntGame/Manager/HuntGameRegistration.h"
#include "HuntGame/Objects/DabbetHunterShootingGallery.h"
#include "KestGame/Objects/LevelObjectTestWorld.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tinyxml.h>

namespace
{
/// The level-object services with the game's object creation and a mission with open kills.
class GeneratorServices : public LevelWorldServices
{
public:
    GameObject* CreateLevelObject(World* world, const TypeId& type, Level* level, float x, float y,
                                  PropertyVisitor* properties) override
    {
        return world ? world->GetGameObjectSystem().CreateGameObject(type, level, x, y, 0, 0, properties, false, true)
                     : nullptr;
    }
    void CollectOpenKillTargets(std::vector<TypeName>* out) override
    {
        for (const std::string& name : m_OpenKills)
            out->push_back(TypeName(name.c_str()));
    }
    void CollectWantedTargetTypes(std::vector<TypeName>* out) override
    {
        for (const std::string& name : m_WantedTargets)
            out->push_back(TypeName(name.c_str()));
    }
    std::vector<std::string> m_OpenKills;
    std::vector<std::string> m_WantedTargets;
};

std::string Target(const char* className, const char* path, const char* isDefault)
{
    std::string text = "<Target";
    if (className)
        text += std::string(" ClassName='") + className + "'";
    if (path)
        text += std::string(" DefinitionPath='") + path + "'";
    return text + " Name='T' DefaultTarget='" + isDefault + "'/>";
}

class GeneratorTest : public LevelObjectFixture
{
protected:
    void AfterSetUp() override
    {
        LevelObjectFixture::AfterSetUp();
        RegisterHuntGameTypes();
        m_Generator.m_Game = m_Game.get();
        m_Generator.m_World = m_World.get();
        m_Outer = SetGameObjectServices(&m_Generator);
        for (const char* kind : {"Doe", "DabbetBuck", "Target"})
            Write(std::string("Targets/") + kind + ".xml",
                  std::string("<Definition><DabbetHunterShootingGalleryTargetInfo><Params DirName='") + kind +
                      "'/></DabbetHunterShootingGalleryTargetInfo></Definition>");
    }
    void BeforeTearDown() override
    {
        SetGameObjectServices(m_Outer);
        LevelObjectFixture::BeforeTearDown();
    }

    /// A generator at (50, 70) whose list is the targets' XML.
    DabbetHunterShootingTargetGenerator* MakeGenerator(const std::string& targets)
    {
        const std::string path = "Generator" + std::to_string(++m_Count) + ".xml";
        Write(path, "<Definition><DabbetHunterShootingTargetGeneratorInfo><Params><TargetList>" + targets +
                        "</TargetList></Params></DabbetHunterShootingTargetGeneratorInfo></Definition>");
        return Make<DabbetHunterShootingTargetGenerator>(50.0f, 70.0f, 10, 10, {{"DefinitionPath", path}});
    }
    /// The index KestRandom's next draw gives in a list of the size, the state kept.
    static size_t NextDraw(size_t count)
    {
        const uint64_t state = KestRandom::GetState();
        const size_t index = KestRandom::Next() % count;
        KestRandom::Seed(state);
        return index;
    }
    /// Seeds rand() so that its next draw is at most (low) or above (!low) half its range.
    static void SeedRand(bool low)
    {
        for (unsigned seed = 1;; ++seed)
        {
            std::srand(seed);
            const bool isLow = double(std::rand()) * 4.656613e-10 <= 0.5;
            if (isLow == low)
            {
                std::srand(seed);
                return;
            }
        }
    }

    GeneratorServices m_Generator;
    GameObjectServices* m_Outer = nullptr;
    RecordingHuntLevelLinks m_Links;
    int m_Count = 0;
};

TEST_F(GeneratorTest, TheRecordKeepsEveryTargetWithClassAndDefinition)
{
    DabbetHunterShootingTargetGeneratorInfo info;
    TiXmlDocument document;
    document.Parse(("<Definition><DabbetHunterShootingTargetGeneratorInfo><Params><TargetList>" +
                    Target("DabbetHunterShootingGalleryTarget", "Targets/Doe.xml", "true") +
                    Target(nullptr, "Targets/Doe.xml", "true") + Target("DabbetHunterShootingGalleryTarget", nullptr, "true") +
                    "<Other ClassName='X' DefinitionPath='Y'/>" +
                    Target("DabbetHunterShootingGalleryTarget", "Targets/DabbetBuck.xml", "false") +
                    "</TargetList></Params></DabbetHunterShootingTargetGeneratorInfo></Definition>")
                       .c_str());
    info.Read(document.FirstChildElement("Definition"));
    ASSERT_EQ(2u, info.GetEntries().size());
    EXPECT_EQ("Targets/Doe.xml", info.GetEntries()[0].m_DefinitionPath);
    EXPECT_TRUE(info.GetEntries()[0].m_bDefaultTarget);
    EXPECT_EQ(TypeName("DabbetHunterShootingGalleryTarget").id, info.GetEntries()[0].m_ClassId.id);
    EXPECT_EQ("T", info.GetEntries()[1].m_Name);
    EXPECT_FALSE(info.GetEntries()[1].m_bDefaultTarget);
}

TEST_F(GeneratorTest, RefreshMakesOneTargetPerEntryAtTheGeneratorAndSkipsWhatFailed)
{
    DabbetHunterShootingTargetGenerator* generator =
        MakeGenerator(Target("DabbetHunterShootingGalleryTarget", "Targets/Doe.xml", "true") +
                      Target("NoSuchClass", "Targets/Doe.xml", "true") +
                      Target("DabbetHunterShootingGalleryTarget", "Targets/DabbetBuck.xml", "false") +
                      Target("DabbetHunterShootingGalleryTarget", "Targets/Target.xml", "false"));
    ASSERT_NE(nullptr, generator);
    ASSERT_EQ(1u, generator->GetDefaultTargets().size());
    ASSERT_EQ(2u, generator->GetOtherTargets().size());
    for (const auto* list : {&generator->GetDefaultTargets(), &generator->GetOtherTargets()})
    {
        for (const KestStrongRef<GameObject>& target : *list)
        {
            ASSERT_NE(nullptr, NodeCast<DabbetHunterShootingGalleryTarget>(target.Get()));
            EXPECT_FLOAT_EQ(50.0f, target->GetCentreX());
            EXPECT_FLOAT_EQ(70.0f, target->GetCentreY());
        }
    }
    // A second refresh keeps the targets it has.
    generator->Refresh(m_World.get(), nullptr);
    EXPECT_EQ(1u, generator->GetDefaultTargets().size());
    EXPECT_EQ(2u, generator->GetOtherTargets().size());
}

TEST_F(GeneratorTest, ModeOnePlaysADrawnDefaultTargetAndPausesOnTheStepAfterItRests)
{
    DabbetHunterShootingTargetGenerator* generator =
        MakeGenerator(Target("DabbetHunterShootingGalleryTarget", "Targets/Doe.xml", "true") +
                      Target("DabbetHunterShootingGalleryTarget", "Targets/DabbetBuck.xml", "true") +
                      Target("DabbetHunterShootingGalleryTarget", "Targets/Target.xml", "true"));
    ASSERT_EQ(3u, generator->GetDefaultTargets().size());
    m_Links.m_PlayMode = 1;
    for (uint64_t seed : {1u, 2u, 3u, 4u})
    {
        KestRandom::Seed(seed * 7919u);
        GameObject* expected = generator->GetDefaultTargets()[NextDraw(3)].Get();
        generator->Play();
        ASSERT_EQ(expected, generator->GetCurrentTarget());
        EXPECT_EQ(kSceneNodePlaying, expected->GetState());
        Step(1.0f / 60.0f);
        EXPECT_EQ(kSceneNodePlaying, generator->GetState());
        expected->Pause();
        Step(1.0f / 60.0f);
        EXPECT_EQ(kSceneNodePaused, generator->GetState());
        EXPECT_EQ(nullptr, generator->GetCurrentTarget());
    }

    // With no default targets nothing plays, and the generator pauses on its next step.
    DabbetHunterShootingTargetGenerator* empty =
        MakeGenerator(Target("DabbetHunterShootingGalleryTarget", "Targets/Doe.xml", "false"));
    empty->Play();
    EXPECT_EQ(nullptr, empty->GetCurrentTarget());
    EXPECT_EQ(kSceneNodePlaying, empty->GetState());
    Step(1.0f / 60.0f);
    EXPECT_EQ(kSceneNodePaused, empty->GetState());
}

TEST_F(GeneratorTest, ModeTwoPrefersTheKindAnOpenKillWantsAndPlaysNothingWithoutIt)
{
    DabbetHunterShootingTargetGenerator* generator =
        MakeGenerator(Target("DabbetHunterShootingGalleryTarget", "Targets/Doe.xml", "false") +
                      Target("DabbetHunterShootingGalleryTarget", "Targets/DabbetBuck.xml", "false"));
    ASSERT_EQ(2u, generator->GetOtherTargets().size());
    GameObject* buck = generator->GetOtherTargets()[1].Get();
    m_Links.m_PlayMode = 2;
    m_Generator.m_OpenKills = {"DabbetBuck"};
    for (int round = 0; round < 3; ++round)
    {
        SeedRand(true);
        EXPECT_EQ(buck, generator->ChooseTarget(2)) << round;
    }
    // Above half the range: a drawn target of the hunt's own.
    SeedRand(false);
    KestRandom::Seed(11);
    GameObject* drawn = generator->GetOtherTargets()[NextDraw(2)].Get();
    EXPECT_EQ(drawn, generator->ChooseTarget(2));

    // The wanted kind has no target: nothing plays.
    m_Generator.m_OpenKills = {"Wolf"};
    SeedRand(true);
    generator->Play();
    EXPECT_EQ(nullptr, generator->GetCurrentTarget());
    Step(1.0f / 60.0f);
    EXPECT_EQ(kSceneNodePaused, generator->GetState());

    // Outside a hunt level (mode 0) no target is chosen.
    EXPECT_EQ(nullptr, generator->ChooseTarget(0));
}
TEST_F(GeneratorTest, ModeTwoPrefersTheKindAnOpenRangeHitWants)
{
    // A mission that asks for hits on one kind of range target and kills nothing: that kind
    // comes up whenever the hunt leans to what is wanted, whatever the hunt's own draw would be.
    DabbetHunterShootingTargetGenerator* generator =
        MakeGenerator(Target("DabbetHunterShootingGalleryTarget", "Targets/Doe.xml", "false") +
                      Target("DabbetHunterShootingGalleryTarget", "Targets/DabbetBuck.xml", "false"));
    ASSERT_EQ(2u, generator->GetOtherTargets().size());
    GameObject* buck = generator->GetOtherTargets()[1].Get();
    m_Links.m_PlayMode = 2;
    m_Generator.m_WantedTargets = {"DabbetBuck"};
    int tried = 0;
    for (uint64_t seed = 1; tried < 4 && seed < 1000; ++seed)
    {
        KestRandom::Seed(seed);
        if (NextDraw(2) != 0)
            continue;
        ++tried;
        SeedRand(true);
        EXPECT_EQ(buck, generator->ChooseTarget(2)) << "seed " << seed;
    }
    EXPECT_EQ(4, tried);
    // A wanted kind already hit enough is no longer asked for: the hunt's own draw.
    m_Generator.m_WantedTargets.clear();
    SeedRand(true);
    KestRandom::Seed(11);
    GameObject* drawn = generator->GetOtherTargets()[NextDraw(2)].Get();
    EXPECT_EQ(drawn, generator->ChooseTarget(2));
}

TEST_F(GeneratorTest, WithoutANewChoiceThePreviousTargetPopsUpAgainWhileHeld)
{
    DabbetHunterShootingTargetGenerator* generator =
        MakeGenerator(Target("DabbetHunterShootingGalleryTarget", "Targets/Doe.xml", "true"));
    ASSERT_EQ(1u, generator->GetDefaultTargets().size());
    m_Links.m_PlayMode = 1;
    generator->Play();
    GameObject* target = generator->GetCurrentTarget();
    ASSERT_NE(nullptr, target);

    // The target has rested but the generator has not stepped since: no mode chooses anew
    // (mode 0 chooses nothing; mode 2 finds no target of the wanted kind and has no others).
    m_Generator.m_OpenKills = {"Wolf"};
    for (int mode : {0, 2})
    {
        target->Pause();
        m_Links.m_PlayMode = mode;
        SeedRand(true);
        generator->Play();
        EXPECT_EQ(target, generator->GetCurrentTarget()) << mode;
        EXPECT_EQ(kSceneNodePlaying, target->GetState()) << mode;
    }

    // Once the step has let the rested target go, there is nothing to play again.
    target->Pause();
    Step(1.0f / 60.0f);
    EXPECT_EQ(nullptr, generator->GetCurrentTarget());
    m_Links.m_PlayMode = 0;
    generator->Play();
    EXPECT_EQ(nullptr, generator->GetCurrentTarget());
    EXPECT_EQ(kSceneNodePaused, target->GetState());
}
}  // namespace
