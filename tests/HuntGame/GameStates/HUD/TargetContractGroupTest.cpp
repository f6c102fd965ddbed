// The hunt HUD's contract tallies on the HUD layout: a counter per creature kind the level
// spawns (shown when the contract asks for it), kills recorded by the dying hunt character,
// the accuracy and score requirements, and gallery hits by sector.

#include "HuntGame/GameStates/HUD/HuntHudTestSupport.h"
#include "HuntGame/Manager/DabbetHunterLevelLinks.h"
#include "HuntGame/Manager/DabbetHunterMissions.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetHunterLevelObjects.h"
#include "HuntGame/Objects/DabbetHunterShootingGallery.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/CharacterResourceManager/CharacterResourceManager.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Runs a hunt HUD's contract tallies against missions written as XML and reads the results back
// from the counter texts and the collected tallies. MakeHunt comes first in a hunt: it loads the
// contract, spawns the player, has the level make the HUD and enters the level, which clears
// earlier entries. Counters are then added by hand, except where objects already placed in the
// World supply them. Kill sends a death through the hunt character's own code, so it reaches both
// the mission's count and the current HUD. Gallery hits go to the tallies directly or through the
// level links.
class TargetContractGroupTest : public HuntHudTest
{
protected:
    /// The contract (its conditions given) as the current group's active mission, the
    /// creature definitions, and the hunt HUD reset for the hunt.
    void MakeHunt(const std::string& conditions)
    {
        // The conditions become children of the mission with Guid 101, the number the tests use to
        // look it up again. Any mix of condition, activation and information elements can be
        // passed, since the text is spliced in as it stands.
        Write("Missions/Missions.xml",
              "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">"
              "<AchievementGroup Name=\"AchievementGroup\" Guid=\"10\" GroupName=\"Theme 0\">"
              "<Achievement Name=\"Achievement\" Guid=\"101\" MissionName=\"Hunt\">" +
                  conditions + "</Achievement></AchievementGroup></MissionManager></KestXMLDescriptiveNodeFile>");
        // A failing ASSERT returns from this helper alone, which is why the helper must return
        // void.
        ASSERT_TRUE(m_Game->m_Missions.Load());
        // Writes a definition with a DefaultScore of 25 for both kinds. Kill looks its kind up
        // among these definitions, so a test that kills another kind has to add it here.
        SpawnPlayer({"DabbetDog", "DabbetBuck"});
        m_Hud = MakeHud();
        // Entering the level resets the tallies, so counters added by hand must come after this
        // call. Spawn points and targets already in the World get theirs during it.
        m_Hud->OnLevelEnter(m_World);
        // Points into the HUD just made. A test that makes another HUD has to take the tallies
        // from that one instead.
        m_Tallies = &m_Hud->GetTallies();
        ASSERT_TRUE(m_Tallies->IsBound());
    }
    /// A creature of the kind dies as the hunt character does.
    void Kill(const char* kind)
    {
        // The definition has to be loaded already, which MakeHunt does through SpawnPlayer.
        CharacterDefinition* definition = m_Game->GetCharacterResourceManager().FindDefinition(TypeName(kind));
        ASSERT_NE(nullptr, definition) << kind;
        KestStrongRef<DabbetHunterGameCharacter> creature(new DabbetHunterGameCharacter());
        creature->m_bManaged = creature->m_bHeapOwned = true;  // the last reference deletes it
        // The definition is all that tells this creature's kind, so it must be set before the
        // death is reported.
        creature->SetCharacterDefinition(definition);
        // One call moves both counts: the contract's condition comes a step nearer completion and
        // the HUD's tally for the kind goes up, if it has an entry.
        creature->OnKilled();
    }
    static const char* DogContract()
    {
        // CountStored is what remains and Count is the goal, so equal values mean nothing is done
        // yet: 3 - 3 = 0, shown as "0/3".
        return "<Condition Name=\"CharacterDeathCondition\" Guid=\"1\" CharacterName=\"DabbetDog\" CountStored=\"3\" "
               "Count=\"3\"/>";
    }

    // Both pointers are null until MakeHunt sets them, and a second MakeHunt in the same test sets
    // them again.
    DabbetHunterHUD* m_Hud = nullptr;
    TargetContractGroup* m_Tallies = nullptr;
};
} // namespace

TEST_F(TargetContractGroupTest, TheContractsCreatureCountsUpToItsTargetAndOtherKindsCountHidden)
{
    MakeHunt(DogContract());
    m_Tallies->AddSpawnedCreature("DabbetDog", "DabbetDog", false);
    m_Tallies->AddSpawnedCreature("DabbetDog", "DabbetDog", false);  // a second spawn point
    m_Tallies->AddSpawnedCreature("DabbetBuck", "DabbetBuck", false);
    m_Tallies->AddSpawnedCreature("DabbetDoe", "DabbetDoe", false);   // does never count
    m_Tallies->AddSpawnedCreature("Hunter", "Hunter", true);          // nor the player
    // Entries are looked up by the id of the kind's name, not by the spawn point that made them.
    const TypeId dog = TypeName("DabbetDog").id;
    const TypeId buck = TypeName("DabbetBuck").id;
    ASSERT_NE(nullptr, m_Tallies->GetCreatureText(dog));
    EXPECT_EQ("0/3", TextOf(m_Tallies->GetCreatureText(dog)));
    // A counter the contract asks for hangs in the grid. One it does not ask for is both invisible
    // and kept out of the grid, so it is not among the grid's children.
    EXPECT_EQ(m_Tallies->GetGrid(), m_Tallies->GetCreatureItem(dog)->GetParent());
    EXPECT_FALSE(m_Tallies->GetCreatureItem(buck)->IsVisible());
    EXPECT_NE(m_Tallies->GetGrid(), m_Tallies->GetCreatureItem(buck)->GetParent());

    Kill("DabbetDog");
    Kill("DabbetDog");
    Kill("DabbetBuck");
    // The dog has a goal and reads "kills/goal". The buck has none, so its hidden text is the bare
    // number of kills.
    EXPECT_EQ("2/3", TextOf(m_Tallies->GetCreatureText(dog)));
    EXPECT_EQ("1", TextOf(m_Tallies->GetCreatureText(buck)));

    std::vector<CreatureTally> tallies;
    // Filter 2 takes every kind, whichever of the two groups it belongs to, and hidden counters
    // are collected like shown ones.
    EXPECT_EQ(1, m_Tallies->CollectCreatureTallies(&tallies, 2));
    ASSERT_EQ(2u, tallies.size());  // one counter per kind, no doe, no player
    for (const CreatureTally& tally : tallies)
    {
        // Two dogs and one buck were killed above, so any entry that is not the dog must hold 1.
        EXPECT_EQ(tally.creature == dog ? 2 : 1, tally.kills);
        // The score comes from the DefaultScore that SpawnPlayer wrote in the creature's
        // definition.
        EXPECT_EQ(25, tally.defaultScore);
    }

    // A new hunt starts the counts afresh.
    m_Hud->OnLevelEnter(m_World);
    // Emptied first, so that whatever is found afterwards comes from the next collection alone.
    tallies.clear();
    m_Tallies->CollectCreatureTallies(&tallies, 2);
    EXPECT_TRUE(tallies.empty());
    Kill("DabbetDog");  // no spawn point made an entry: not counted
    m_Tallies->CollectCreatureTallies(&tallies, 2);
    EXPECT_TRUE(tallies.empty());
}

TEST_F(TargetContractGroupTest, AContractsCounterShowsTheMissionsOwnCountAndAReplayThisHuntsKills)
{
    MakeHunt(DogContract());
    Achievement* mission = m_Game->m_Missions.FindAchievementByGuid(101);
    ASSERT_NE(nullptr, mission);
    // These are the loaded mission's own conditions, not copies made for the test: changing one
    // changes what the counter shows.
    std::vector<CharacterDeathCondition*> kills = mission->GetChildrenOfType<CharacterDeathCondition>();
    ASSERT_EQ(1u, kills.size());
    // Two dogs counted in hunts before this one: the counter starts where the mission stands.
    kills[0]->SetRemainingCount(1);
    // Added after the remaining count was changed, so the very first text already reads 3 - 1 = 2
    // of 3.
    m_Tallies->AddSpawnedCreature("DabbetDog", "DabbetDog", false);
    const TypeId dog = TypeName("DabbetDog").id;
    EXPECT_EQ("2/3", TextOf(m_Tallies->GetCreatureText(dog)));
    // Takes the remaining count from 1 to 0, which completes the mission and brings the text to
    // "3/3".
    Kill("DabbetDog");
    EXPECT_TRUE(mission->IsComplete());
    EXPECT_EQ("3/3", TextOf(m_Tallies->GetCreatureText(dog)));

    // A replay of the done mission counts this hunt's dogs.
    m_Game->m_Missions.OnLevelEnter();
    // The missions' level entry has to mark the mission as complete beforehand, because that mark
    // makes the counter follow this hunt's kills instead of the mission's finished count.
    ASSERT_TRUE(mission->WasCompleteAtAttemptStart());
    m_Hud->OnLevelEnter(m_World);
    m_Tallies->AddSpawnedCreature("DabbetDog", "DabbetDog", false);
    EXPECT_EQ("0/3", TextOf(m_Tallies->GetCreatureText(dog)));
    Kill("DabbetDog");
    EXPECT_EQ("1/3", TextOf(m_Tallies->GetCreatureText(dog)));
}

TEST_F(TargetContractGroupTest, TheRunnerHudTalliesNoKill)
{
    MakeHunt(DogContract());
    m_Tallies->AddSpawnedCreature("DabbetDog", "DabbetDog", false);
    // Making this HUD puts it in place of the first as the level's current one, so the kill below
    // is reported to it.
    DabbetHunterHUD* runner = MakeHud("DabbetHunterRunnerHUD");
    runner->OnLevelEnter(m_World);
    // With an entry for the dog in place, "0/3" after the kill means that this HUD leaves kills
    // out, not that the counter was lacking.
    runner->GetTallies().AddSpawnedCreature("DabbetDog", "DabbetDog", false);
    Kill("DabbetDog");
    EXPECT_EQ("0/3", TextOf(runner->GetTallies().GetCreatureText(TypeName("DabbetDog").id)));
}

TEST_F(TargetContractGroupTest, AnAccuracyRequirementOfEightyStartsAtZeroInRed)
{
    // One condition gives two counters here, one for the accuracy and one for the score.
    MakeHunt("<Condition Name=\"LevelScoreCondition\" Guid=\"2\" Score=\"5000\" PlayerOneAccuracy=\"80\"/>");
    ASSERT_NE(nullptr, m_Tallies->GetAccuracyText());
    EXPECT_EQ("0/80", TextOf(m_Tallies->GetAccuracyText()));
    // Index 0 of the tint is red and index 1 is green, so full red with no green marks a
    // requirement that is not yet met.
    EXPECT_FLOAT_EQ(0.0f, m_Tallies->GetAccuracyText()->GetTintColour()[1]);
    EXPECT_FLOAT_EQ(1.0f, m_Tallies->GetAccuracyText()->GetTintColour()[0]);
    ASSERT_NE(nullptr, m_Tallies->GetScoreText());
    // The score goal shows the hunt's score against it.
    EXPECT_EQ("0/5000", TextOf(m_Tallies->GetScoreText()));
}

TEST_F(TargetContractGroupTest, GalleryHitsCountBySectorAndASectorOutsideTheFourIsNoHit)
{
    MakeHunt(DogContract());
    // Scores and hits share the sector as their index, 0 to 3, with 3 the centre.
    const int32_t scores[4] = {10, 20, 30, 50};
    m_Tallies->AddShootingTarget("Target", "Target", scores);
    m_Tallies->AddShootingTarget("Duck", "Duck", scores);
    m_Tallies->AddShootingTarget("Duck", "Duck", scores);  // one entry per kind
    const TypeId target = TypeName("Target").id;
    m_Tallies->RecordTargetHit(target, 3);
    m_Tallies->RecordTargetHit(target, 0);
    // Sectors 4 and -1 lie just outside the range on either side. Of the four hits on this kind
    // only sectors 3 and 0 count, which leaves {1, 0, 0, 1}.
    m_Tallies->RecordTargetHit(target, 4);
    m_Tallies->RecordTargetHit(target, -1);
    m_Tallies->RecordTargetHit(TypeName("Balloon").id, 1);  // no entry: ignored

    std::vector<ShootingTargetTally> tallies;
    EXPECT_EQ(1, m_Tallies->CollectTargetTallies(&tallies, 0));
    ASSERT_EQ(1u, tallies.size());  // filter 0: at most "Target"
    EXPECT_EQ(target, tallies[0].kind.id);
    EXPECT_EQ((std::vector<int32_t>{1, 0, 0, 1}), std::vector<int32_t>(tallies[0].hits, tallies[0].hits + 4));
    EXPECT_EQ(50, tallies[0].scores[3]);
    tallies.clear();
    m_Tallies->CollectTargetTallies(&tallies, 1);
    ASSERT_EQ(1u, tallies.size());
    EXPECT_EQ("Duck", tallies[0].dirName);
    tallies.clear();
    // Two entries after three additions: the repeated "Duck" added nothing.
    m_Tallies->CollectTargetTallies(&tallies, 2);
    EXPECT_EQ(2u, tallies.size());
}

TEST_F(TargetContractGroupTest, TheGamesLevelLinksReachTheCurrentHuntHud)
{
    // Made before any HUD exists and still used after MakeHunt, so the links have to find the
    // current HUD when they are called.
    DabbetHunterLevelLinks links;
    const TypeName dog("DabbetDog");
    EXPECT_EQ(0, links.RecordTargetHit(TypeName("Target"), 3));  // no level HUD yet
    EXPECT_EQ(0, links.CountCreatureKills(dog));
    EXPECT_EQ(0, links.SlideInTopCentre());

    MakeHunt(DogContract());
    m_Tallies->AddSpawnedCreature("DabbetDog", "DabbetDog", false);
    const int32_t scores[4] = {10, 20, 30, 50};
    m_Tallies->AddShootingTarget("Target", "Target", scores);
    Kill("DabbetDog");
    Kill("DabbetDog");
    EXPECT_EQ(2, links.CountCreatureKills(dog));
    // A kind without an entry counts as zero kills, the same answer as having no HUD.
    EXPECT_EQ(0, links.CountCreatureKills(TypeName("DabbetBuck")));
    // The result now tells that a HUD took the hit, where the same call returned 0 before the
    // hunt.
    EXPECT_EQ(1, links.RecordTargetHit(TypeName("Target"), 3));
    std::vector<ShootingTargetTally> tallies;
    m_Tallies->CollectTargetTallies(&tallies, 0);
    ASSERT_EQ(1u, tallies.size());
    EXPECT_EQ(1, tallies[0].hits[3]);
    EXPECT_EQ(1, links.SetControlButtonsActive(1, 0, 0));
    // Compared with the HUD's own answer, so the test holds whether or not the zoom crosshair is
    // showing.
    EXPECT_EQ(m_Hud->IsZoomCrosshairVisible() ? 1 : 0, links.IsZoomCrosshairVisible());
}

TEST_F(TargetContractGroupTest, TheLevelsSpawnPointsAndGalleryTargetsMakeTheCounters)
{
    // The definition numbers its sectors from the centre outwards, while the tally's array runs
    // the other way: DefaultHitScore, Sector3Score, Sector2Score, Sector1Score gives {10, 25, 50,
    // 100}.
    Write("Components/Common/Target/Duck/Definition.xml",
          "<Definition><DabbetHunterShootingGalleryTargetInfo><Params DirName='Duck' DisplayName='A duck' "
          "Sector1Score='100' Sector2Score='50' Sector3Score='25' DefaultHitScore='10'/>"
          "</DabbetHunterShootingGalleryTargetInfo></Definition>");
    // Four objects as a level file would describe them: a dog that counts, a doe and a player that
    // must not, and one gallery target.
    struct Made
    {
        const TypeId* type;
        std::vector<std::pair<const char*, const char*>> properties;
    } made[] = {
        {DabbetHunterSpawnPoint::StaticType(),
         {{"CharacterUniqueIdentifierName", "DabbetDog"}, {"CharacterToCreateName", "DabbetDog"}}},
        {DabbetHunterSpawnPoint::StaticType(),
         {{"CharacterUniqueIdentifierName", "DabbetDoe"}, {"CharacterToCreateName", "DabbetDoe"}}},
        {DabbetHunterSpawnPoint::StaticType(),
         {{"CharacterUniqueIdentifierName", "Hunter"}, {"CharacterToCreateName", "Hunter"}, {"IsPlayer", "true"}}},
        {DabbetHunterShootingGalleryTarget::StaticType(),
         {{"DefinitionPath", "Components/Common/Target/Duck/Definition.xml"}}},
    };
    for (const Made& m : made)
    {
        AttributeMap map;
        for (const auto& property : m.properties)
            SetAttribute(&map, KestStringRef(property.first), property.second);
        // The reader works on the map of this pass, so the map has to live until the object is
        // created.
        AttributeReader reader(&map);
        // The objects must be in the World before MakeHunt, because this test never adds a counter
        // itself.
        ASSERT_NE(nullptr, m_World->GetGameObjectSystem().CreateGameObject(*m.type, nullptr, 100.0f, 100.0f, 32, 32,
                                                                             &reader, false, false));
    }

    MakeHunt(DogContract());  // the HUD's reset at level entry walks the World's objects
    std::vector<CreatureTally> creatures;
    m_Tallies->CollectCreatureTallies(&creatures, 2);
    ASSERT_EQ(1u, creatures.size());  // no doe, no player
    EXPECT_EQ(TypeName("DabbetDog").id, creatures[0].creature);
    std::vector<ShootingTargetTally> targets;
    m_Tallies->CollectTargetTallies(&targets, 2);
    ASSERT_EQ(1u, targets.size());
    EXPECT_EQ("Duck", targets[0].dirName);
    EXPECT_EQ((std::vector<int32_t>{10, 25, 50, 100}), std::vector<int32_t>(targets[0].scores, targets[0].scores + 4));
}

namespace
{
/// The kinds a contract's hunt counts when the level spawns a dog, a buck, a bird, a rhino
/// and a doe, in the tallies' order.
std::vector<TypeId> CountedKinds(TargetContractGroup* tallies)
{
    // The doe is offered along with the rest, so her absence from each result is the tallies'
    // doing.
    for (const char* kind : {"DabbetDog", "DabbetBuck", "SeitanBird", "DabbetRhino", "DabbetDoe"})
        tallies->AddSpawnedCreature(kind, kind, false);
    std::vector<CreatureTally> collected;
    tallies->CollectCreatureTallies(&collected, 2);
    std::vector<TypeId> counted;
    for (const CreatureTally& tally : collected)
        counted.push_back(tally.creature);
    return counted;
}

// Sorted by id, because the tests compare this list element by element with the collected kinds,
// which come in ascending id order.
std::vector<TypeId> Kinds(const std::vector<const char*>& names)
{
    std::vector<TypeId> ids;
    for (const char* name : names)
        ids.push_back(TypeName(name).id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The element is left open: each test appends its PlayMode, other attributes and the closing "/>".
const char kInformation[] = "<AchievementInformation Name=\"DabbetHunterLevelAchievementInformation\" ";
} // namespace

TEST_F(TargetContractGroupTest, AFlockContractCountsOnlyItsBirds)
{
    MakeHunt(std::string(kInformation) + "PlayMode=\"SeitanFlockUpperEast\" />" +
             "<Condition Name=\"CharacterDeathCondition\" Guid=\"1\" CharacterName=\"SeitanBird\" CountStored=\"3\" "
             "Count=\"3\"/>");
    // Dog, buck and rhino were spawned as well, yet none of them gets a tally in this play mode.
    EXPECT_EQ(Kinds({"SeitanBird"}), CountedKinds(m_Tallies));
}

TEST_F(TargetContractGroupTest, AStampedeContractCountsItsHerdAndItsOwnCreatures)
{
    MakeHunt(std::string(kInformation) + "PlayMode=\"StampedeWest\" CharacterToUse=\"DabbetRhino\" />" +
             DogContract());
    // The rhino comes from CharacterToUse and the dog from the contract's death condition. Buck
    // and bird are neither, so they drop out.
    EXPECT_EQ(Kinds({"DabbetDog", "DabbetRhino"}), CountedKinds(m_Tallies));
}

TEST_F(TargetContractGroupTest, AnyOtherContractCountsEveryKindButDoes)
{
    // CharacterToUse names the rhino as in the stampede, but without that play mode it narrows
    // nothing.
    MakeHunt(std::string(kInformation) + "PlayMode=\"Default\" CharacterToUse=\"DabbetRhino\" />" + DogContract());
    EXPECT_EQ(Kinds({"DabbetBuck", "DabbetDog", "DabbetRhino", "SeitanBird"}), CountedKinds(m_Tallies));
}

TEST_F(TargetContractGroupTest, FilterZeroKeepsTheBirdsAndSmallCreaturesAndFilterOneTheRest)
{
    MakeHunt(DogContract());
    // No definition was written for the bird, the carrot or the rhino: a kind can have an entry
    // without one.
    for (const char* kind : {"DabbetDog", "DabbetBuck", "SeitanBird", "Carrot", "DabbetRhino"})
        m_Tallies->AddSpawnedCreature(kind, kind, false);
    // Filters 0 and 1 split the kinds without overlap, so their counts add up to filter 2's: 3 + 2
    // = 5.
    const struct
    {
        int filter;
        size_t count;
        std::vector<const char*> kinds;
    } kCases[] = {
        {0, 3, {"DabbetDog", "SeitanBird", "Carrot"}},
        {1, 2, {"DabbetBuck", "DabbetRhino"}},
        {2, 5, {"DabbetDog", "SeitanBird", "Carrot", "DabbetBuck", "DabbetRhino"}},
    };
    for (const auto& c : kCases)
    {
        std::vector<CreatureTally> tallies;
        EXPECT_EQ(1, m_Tallies->CollectCreatureTallies(&tallies, c.filter));
        ASSERT_EQ(c.count, tallies.size()) << c.filter;
        for (const char* kind : c.kinds)
        {
            const TypeId id = TypeName(kind).id;
            EXPECT_TRUE(std::any_of(tallies.begin(), tallies.end(),
                                    [&id](const CreatureTally& tally) { return tally.creature == id; }))
                << c.filter << " " << kind;
        }
    }
}

TEST_F(TargetContractGroupTest, ABullseyeContractCountsOnlyCentreHitsAndOtherKindsEveryHit)
{
    // The duck's condition takes only bullseyes and the target's takes any sector. The bottle is
    // named by neither.
    MakeHunt("<Condition Name=\"ShootingGalleryTargetHitCondition\" Guid=\"7\" CountStored=\"2\" Count=\"2\" "
             "DirName=\"Duck\" BullseyeRequired=\"true\" />"
             "<Condition Name=\"ShootingGalleryTargetHitCondition\" Guid=\"8\" CountStored=\"4\" Count=\"4\" "
             "DirName=\"Target\" />");
    const int32_t scores[4] = {10, 25, 50, 100};
    m_Tallies->AddShootingTarget("Duck", "A duck", scores);
    m_Tallies->AddShootingTarget("Target", "A target", scores);
    m_Tallies->AddShootingTarget("Bottle", "A bottle", scores);
    const TypeId duck = TypeName("Duck").id;
    const TypeId target = TypeName("Target").id;
    const TypeId bottle = TypeName("Bottle").id;
    ASSERT_TRUE(m_Tallies->GetTargetText(duck) && m_Tallies->GetTargetText(target) && m_Tallies->GetTargetText(bottle));
    EXPECT_EQ("0/2", TextOf(m_Tallies->GetTargetText(duck)));
    EXPECT_EQ("0/4", TextOf(m_Tallies->GetTargetText(target)));
    // Remembered rather than spelled out, since the test only requires that later hits leave this
    // text alone.
    const std::string bottleText = TextOf(m_Tallies->GetTargetText(bottle));

    // Each hit as the target reports it: to the missions (a bullseye in the centre sector), then
    // to the HUD; the counters show the contract's own counts.
    const struct
    {
        const char* kind;
        int sector;
        const char* duckText;
        const char* targetText;
    } kHits[] = {
        {"Duck", 0, "0/2", "0/4"},   {"Duck", 2, "0/2", "0/4"},   {"Duck", 3, "1/2", "0/4"},
        {"Target", 0, "1/2", "1/4"}, {"Target", 3, "1/2", "2/4"},
        {"Bottle", 3, "1/2", "2/4"},
    };
    for (const auto& hit : kHits)
    {
        // The mission must count first, because the counter shows the mission's number: in the
        // other order the HUD would record the hit while that number was still the old one.
        ReportShootingGalleryHit(&m_Game->m_Missions, hit.sector == 3, TypeName(hit.kind));
        m_Tallies->RecordTargetHit(TypeName(hit.kind).id, hit.sector);
        EXPECT_EQ(hit.duckText, TextOf(m_Tallies->GetTargetText(duck))) << hit.sector;
        EXPECT_EQ(hit.targetText, TextOf(m_Tallies->GetTargetText(target))) << hit.sector;
    }
    // No sector 4: no hit on the HUD, whose count the counter does not take for the contract's.
    m_Tallies->RecordTargetHit(target, 4);
    // The missions were not told of this hit either, so the contract's count stays at 2 of 4.
    EXPECT_EQ("2/4", TextOf(m_Tallies->GetTargetText(target)));
    // A kind the contract does not ask for counts hidden, its text untouched.
    EXPECT_EQ(bottleText, TextOf(m_Tallies->GetTargetText(bottle)));
    std::vector<ShootingTargetTally> tallies;
    m_Tallies->CollectTargetTallies(&tallies, 1);
    // Filter 1 leaves out "Target", so these two are the duck and the bottle, whose tally is
    // collected although its counter is hidden.
    ASSERT_EQ(2u, tallies.size());
}

TEST_F(TargetContractGroupTest, AContractTakingOnlyThePrimaryWeaponForbidsSwitching)
{
    MakeHunt(DogContract());
    // The same contract without a weapon rule allows switching, which shows that the activation
    // added below is what forbids it.
    EXPECT_EQ(1, HudWidget::IsWeaponSwitchAllowed());
    // The second hunt needs a World of its own. m_World has to be replaced before MakeHunt, which
    // spawns the player in it and hands it to the HUD.
    m_Game->RemoveAllStates();
    m_World = new World();
    m_Game->PushState(m_World, kPlaceBottom);
    MakeHunt(std::string(DogContract()) +
             "<AchievementActivation Name=\"DabbetHunterWeaponAchievementActivation\" WeaponCategory=\"Sniper\" "
             "PrimaryOnly=\"true\" />");
    EXPECT_EQ(0, HudWidget::IsWeaponSwitchAllowed());
    // The switch button is taken out of the HUD.
    KestButton* button = m_Hud->GetSwitchButton().GetButton();
    // Either having no button at all or having one without a parent counts as taken out.
    EXPECT_TRUE(!button || !button->GetParent());
    // A runner HUD always switches.
    DabbetHunterHUD* runner = MakeHud("DabbetHunterRunnerHUD");
    ASSERT_NE(nullptr, runner);
    // The contract for the primary weapon only is still the active one, so the answer changes
    // because of the HUD's class alone.
    EXPECT_EQ(1, HudWidget::IsWeaponSwitchAllowed());
    ASSERT_NE(nullptr, runner->GetSwitchButton().GetButton());
    EXPECT_NE(nullptr, runner->GetSwitchButton().GetButton()->GetParent());
}

TEST_F(TargetContractGroupTest, EveryTallyTurnsGreenWhenItsGoalIsMetAndNotBefore)
{
    // A count of each kind beside the score's, which turns green when met: a creature's
    // kills and a target's hits.
    MakeHunt(std::string(DogContract()) +
             "<Condition Name=\"ShootingGalleryTargetHitCondition\" Guid=\"2\" CountStored=\"2\" Count=\"2\" "
             "DirName=\"Target\"/>");
    m_Tallies->AddSpawnedCreature("DabbetDog", "DabbetDog", false);
    const int32_t scores[4] = {10, 20, 30, 50};
    m_Tallies->AddShootingTarget("Target", "Target", scores);
    const TypeId dog = TypeName("DabbetDog").id;
    const TypeId target = TypeName("Target").id;
    Achievement* mission = m_Game->m_Missions.FindAchievementByGuid(101);
    ASSERT_NE(nullptr, mission);
    ASSERT_EQ(1u, mission->GetChildrenOfType<ShootingGalleryTargetHitCondition>().size());
    ShootingGalleryTargetHitCondition* hits = mission->GetChildrenOfType<ShootingGalleryTargetHitCondition>().front();
    // A hit as the hunt records it: the mission counts it, then the tally.
    auto hit = [&]() {
        // Lowers the mission's remaining count by hand before the tally is told, so that the
        // counter finds the new number when it records the hit.
        hits->SetRemainingCount(hits->GetRemainingCount() - 1);
        m_Tallies->RecordTargetHit(target, 1);
    };
    // Each row's steps equal its condition's Count: three kills and two hits. The text is fetched
    // anew through a function on every check, so no pointer is kept from one step to the next.
    const struct
    {
        const char* what;
        std::function<KestFontHandleBase*()> text;
        std::function<void()> step;  // one step nearer the goal
        int steps;                   // the steps that meet it
    } kTallies[] = {
        {"the dogs", [&]() { return m_Tallies->GetCreatureText(dog); }, [&]() { Kill("DabbetDog"); }, 3},
        {"the targets", [&]() { return m_Tallies->GetTargetText(target); }, hit, 2},
    };
    for (const auto& tally : kTallies)
    {
        ASSERT_NE(nullptr, tally.text()) << tally.what;
        for (int step = 0; step < tally.steps; ++step)
        {
            // Checked before each step, so the last check falls one step short of the goal: after
            // two dogs of three the red part is still 1.0.
            EXPECT_FLOAT_EQ(1.0f, tally.text()->GetTintColour()[0]) << tally.what << " after " << step << " steps";
            tally.step();
        }
        // Met means the tint (0.4, 1.0, 0.4). Red and blue drop while green stays full, so the red
        // part alone tells the two states apart in the loop above.
        EXPECT_FLOAT_EQ(0.4f, tally.text()->GetTintColour()[0]) << tally.what << " met";
        EXPECT_FLOAT_EQ(1.0f, tally.text()->GetTintColour()[1]) << tally.what << " met";
        EXPECT_FLOAT_EQ(0.4f, tally.text()->GetTintColour()[2]) << tally.what << " met";
    }
}
