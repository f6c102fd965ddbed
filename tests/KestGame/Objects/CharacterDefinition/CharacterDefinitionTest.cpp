// Character definitions: the "Params" reader and its defaults, the resource lists, the
// behaviours file with its derived paths and duplicates, the energy rule, the random pick,
// the length limit of the formatted file names and the guarded resource loading.

#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"

#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include "Support/KestGameObjectTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Checks how a character definition is built from its files and how its resources are loaded. A
// test writes "Definition.xml" and "Behaviours.xml" into a folder, loads a definition from there,
// and compares the fields, the resource maps and the logged messages. Files must be written before
// the load, and a log must exist before the call whose messages it should catch. Reading only
// records paths; scene graphs and emitters come with a separate load that can be undone and
// repeated. The folder ends in a slash because file names are appended to it directly.
const char kDir[] = "Character/Hunter/";

/// A scene-graph file with one child node.
const char kSceneGraph[] = "<KestXMLNodeFile Version=\"1\"><scnn Name=\"main\"/></KestXMLNodeFile>";

// The write helpers replace a file of the same name, so a test can change the text and read again.
// ReadDefinition reads into the same object, which shows what survives a second read;
// LoadDefinition starts from a new one.
class CharacterDefinitionTest : public KestGameObjectFixture
{
protected:
    // The attributes go into the "Params" tag itself and the children inside it, so the resource
    // lists, weapons and physics body are passed as children.
    void WriteParams(const std::string& attributes, const std::string& children = std::string(),
                     const std::string& dir = kDir)
    {
        Write(dir + "Definition.xml",
              "<Definition><Params " + attributes + ">" + children + "</Params></Definition>");
    }

    // This file is optional: tests that write only the definition file still expect the load to
    // succeed.
    void WriteBehaviours(const std::string& body, const std::string& dir = kDir)
    {
        Write(dir + "Behaviours.xml", "<Behaviours>" + body + "</Behaviours>");
    }

    /// A definition loaded from kDir (the files written before).
    std::unique_ptr<CharacterDefinition> LoadDefinition(bool expected = true, const std::string& dir = kDir)
    {
        // The result is checked without stopping the test, and the object is returned even when
        // the load was expected to fail.
        std::unique_ptr<CharacterDefinition> definition(new CharacterDefinition());
        EXPECT_EQ(expected, definition->Load("Hunter", "The Hunter", dir.c_str()));
        return definition;
    }

    // Gives the id under which the definition's maps and behaviour set store a name, so tests can
    // look entries up by their text.
    static TypeId Key(const char* text) { return TypeName(text).id; }
};

/// A game whose energy rules are on.
class EnergyGame : public cGameBase
{
public:
    // Creating the object is enough to make it the current game, and it stops being that when it
    // goes out of scope. Tests therefore limit the energy rules with a block.
    int UsesBehaviourEnergy() override { return 1; }
};

/// An emitter loader that hands out plain nodes and remembers the paths it was asked for.
class EmitterServices : public GameObjectServices
{
public:
    // The node is returned without a strong holder, marked as managed and on the heap so that its
    // last reference frees it. The caller has to take hold of it.
    KestSceneNode* LoadEmitter(const char* tag, const char* path) override
    {
        (void)tag;
        m_Paths.push_back(path);
        KestSceneNode* emitter = new KestSceneNode();
        emitter->m_bManaged = true;
        emitter->m_bHeapOwned = true;
        emitter->Play();
        // A weak reference, so that this record does not keep the emitter alive and a test can see
        // when the definition lets go of it.
        m_Last.Set(emitter);
        return emitter;
    }
    std::vector<std::string> m_Paths;
    KestWeakRef<KestSceneNode> m_Last;
};

} // namespace

TEST_F(CharacterDefinitionTest, KeysThatAreAbsentKeepTheirDefaults)
{
    // Each attribute stands for one reading rule: a flag in capitals, a flag as a digit, a flag
    // with unknown text, a fraction given to a whole number, and empty texts.
    WriteParams("RunSpeed='90.5' IsPlayable='TRUE' CanSwitchDirection='0' DieInWater='maybe' ZDepth='36000.7' "
                "DefaultHealth='7.9' IconPath='' ClassType='' ProjectileName='Rock'");
    KestTestLog log;
    std::unique_ptr<CharacterDefinition> definition = LoadDefinition();

    EXPECT_STREQ("Hunter", definition->GetName());
    EXPECT_EQ(TypeName("Hunter").id, definition->GetNameId().id);
    EXPECT_STREQ("The Hunter", definition->GetDisplayName());
    EXPECT_STREQ(kDir, definition->GetDirPath());
    // What the file gave.
    EXPECT_FLOAT_EQ(90.5f, definition->m_RunSpeed);
    EXPECT_TRUE(definition->m_bIsPlayable);
    EXPECT_FALSE(definition->m_bCanSwitchDirection);
    EXPECT_FLOAT_EQ(36000.7f, definition->m_ZDepth);
    // The fraction is dropped, not rounded: '7.9' gives 7.
    EXPECT_EQ(7, definition->m_DefaultHealth);  // atoi
    EXPECT_EQ(TypeName("Rock").id, definition->m_ProjectileName.id);
    // A flag with other text logs and keeps its default.
    EXPECT_TRUE(definition->m_bDieInWater);
    EXPECT_TRUE(log.Contains("Attribute 'DieInWater' not true of false, was 'maybe'!"));
    // Empty texts set nothing.
    EXPECT_TRUE(definition->m_IconPath.IsEmpty());
    EXPECT_EQ(TypeId(), definition->GetClassType().id);
    // Everything else at the table's defaults.
    EXPECT_EQ(100, definition->m_DefaultScore);
    EXPECT_EQ(25, definition->m_HPDamageToIssueOnCollision);
    EXPECT_FLOAT_EQ(120.0f, definition->m_SprintSpeed);
    EXPECT_FLOAT_EQ(0.045f, definition->m_SprintAnimSpeed);
    EXPECT_FLOAT_EQ(30.0f, definition->m_WalkSpeed);
    EXPECT_FLOAT_EQ(-5.0f, definition->m_TakeHitEnergyCost);
    EXPECT_FLOAT_EQ(100.0f, definition->m_JumpHeight);
    EXPECT_FLOAT_EQ(1.0f, definition->m_MaximumBodyRadius);
    EXPECT_FLOAT_EQ(1.0f, definition->m_IdleTimeout);
    EXPECT_FALSE(definition->m_bHasIdleTimeout);
    EXPECT_FALSE(definition->m_bHasDashTime);
    EXPECT_EQ(1, definition->m_CharacterLevel);
    EXPECT_EQ(kCharacterTypeLand, definition->m_CharacterType);
    EXPECT_EQ(kHitDetectionNone, definition->m_HitDetectionMethod);
    EXPECT_TRUE(definition->m_bTakeHitVelocityAllowed);
    EXPECT_TRUE(definition->m_bOffsetSpriteToFootPos);
    EXPECT_TRUE(definition->m_bInformSpawnPointOnDeactivate);
    EXPECT_TRUE(definition->m_bLocked);
    EXPECT_EQ(TypeId(), definition->GetSpawnBehaviourId().id);
    EXPECT_FLOAT_EQ(0.0f, definition->m_FallVelocity.x);
    EXPECT_FLOAT_EQ(0.0f, definition->m_FallVelocity.y);
    EXPECT_FALSE(definition->AreResourcesLoaded());
}

TEST_F(CharacterDefinitionTest, ZDepthDefaultsToTheYSortedBand)
{
    // Never loaded, so this is the value the constructor sets, before a file has had a say.
    CharacterDefinition definition;
    EXPECT_FLOAT_EQ(35000.0f, definition.m_ZDepth);
}

TEST_F(CharacterDefinitionTest, BounceForceAndCollisionDamageDefaultToTheGameSettings)
{
    {
        // Without settings: the framework's values.
        GameSettings* previous = SetGameSettings(nullptr);
        // Built while no settings are installed, since the fallback values are chosen at that
        // moment.
        CharacterDefinition definition;
        EXPECT_FLOAT_EQ(123.0f, definition.m_BounceForce.x);
        EXPECT_FLOAT_EQ(700.0f, definition.m_BounceForce.y);
        EXPECT_EQ(25, definition.m_HPDamageToIssueOnCollision);
        SetGameSettings(previous);
    }
    GameSettings settings;
    // The pair supplies the bounce force and the second count the collision damage. All three
    // differ from the fallbacks 123, 700 and 25, so the source of a value can be told.
    settings.m_JumpPair[0] = 10.0f;
    settings.m_JumpPair[1] = 20.0f;
    settings.m_Counts[1] = 40;
    GameSettings* previous = SetGameSettings(&settings);
    WriteParams("BounceForceY='300'");
    std::unique_ptr<CharacterDefinition> definition = LoadDefinition();
    // Put back before the checks because the settings object is local. The definition holds copies
    // of the values by now, not a link to the settings.
    SetGameSettings(previous);
    // The file names only the Y key, so X comes from the settings (10) while Y is the file's 300
    // and not the settings' 20.
    EXPECT_FLOAT_EQ(10.0f, definition->m_BounceForce.x);  // each key on its own
    EXPECT_FLOAT_EQ(300.0f, definition->m_BounceForce.y);
    EXPECT_EQ(40, definition->m_HPDamageToIssueOnCollision);
}

TEST_F(CharacterDefinitionTest, DashTimeAndIdleTimeoutFlagsFollowEachRead)
{
    WriteParams("DashTime='0.4' IdleTimeout='2.5'");
    std::unique_ptr<CharacterDefinition> definition = LoadDefinition();
    EXPECT_TRUE(definition->m_bHasDashTime);
    EXPECT_FLOAT_EQ(0.4f, definition->m_DashTime);
    EXPECT_TRUE(definition->m_bHasIdleTimeout);
    EXPECT_FLOAT_EQ(2.5f, definition->m_IdleTimeout);

    WriteParams("RunSpeed='80'");
    // The second read goes into the same object. Both flags say whether the latest file named the
    // key, so they drop back to false when it does not.
    ASSERT_TRUE(definition->ReadDefinition());
    EXPECT_FALSE(definition->m_bHasDashTime);
    EXPECT_FALSE(definition->m_bHasIdleTimeout);
}

TEST_F(CharacterDefinitionTest, FallVelocityNeedsBothKeys)
{
    // A single key is ignored as a whole: 12 for X alone leaves X at 0. The pair is stored only
    // when both are there.
    WriteParams("FallVelocityX='12'");
    EXPECT_FLOAT_EQ(0.0f, LoadDefinition()->m_FallVelocity.x);
    WriteParams("FallVelocityY='-40'");
    EXPECT_FLOAT_EQ(0.0f, LoadDefinition()->m_FallVelocity.y);
    WriteParams("FallVelocityX='12' FallVelocityY='-40'");
    std::unique_ptr<CharacterDefinition> both = LoadDefinition();
    EXPECT_FLOAT_EQ(12.0f, both->m_FallVelocity.x);
    EXPECT_FLOAT_EQ(-40.0f, both->m_FallVelocity.y);
}

TEST_F(CharacterDefinitionTest, NameTablesKeepTheValueForUnknownTexts)
{
    struct Case
    {
        const char* first;   // attributes of the first read
        const char* second;  // attributes of the second read
        int32_t hitDetection;
        int32_t characterType;
    };
    // Hit detection names match in any case ('tile', 'SPRITE'), while character types need the
    // exact case: 'land' after 'Air' is unknown and leaves Air, but 'Land' after 'LandVehicle'
    // does change it. An unknown or absent name leaves the value from the first read.
    const Case cases[] = {
        {"HitDetectionMethod='tile'", "", kHitDetectionTile, kCharacterTypeLand},
        {"HitDetectionMethod='SPRITE'", "HitDetectionMethod='Mesh'", kHitDetectionSprite, kCharacterTypeLand},
        {"HitDetectionMethod='Mesh'", "", kHitDetectionNone, kCharacterTypeLand},
        {"CharacterType='Water'", "", kHitDetectionNone, kCharacterTypeLand},
        {"CharacterType='AirVehicle'", "", kHitDetectionNone, kCharacterTypeAirVehicle},
        {"CharacterType='Air'", "CharacterType='land'", kHitDetectionNone, kCharacterTypeAir},
        {"CharacterType='LandVehicle'", "CharacterType='Land'", kHitDetectionNone, kCharacterTypeLand},
    };
    for (const Case& c : cases)
    {
        WriteParams(c.first);
        std::unique_ptr<CharacterDefinition> definition = LoadDefinition();
        WriteParams(c.second);
        // Reading into the same object matters here: a new definition would start at the defaults,
        // and the rows could not tell a kept value from a default one.
        ASSERT_TRUE(definition->ReadDefinition());
        EXPECT_EQ(c.hitDetection, definition->m_HitDetectionMethod) << c.first << " / " << c.second;
        EXPECT_EQ(c.characterType, definition->m_CharacterType) << c.first << " / " << c.second;
    }
}

TEST_F(CharacterDefinitionTest, LoadNeedsAFolderADisplayNameAndADefinitionFile)
{
    {
        KestTestLog log;
        CharacterDefinition definition;
        // A missing folder and an empty display name are both refused before a file is looked for.
        EXPECT_FALSE(definition.Load("Hunter", "The Hunter", nullptr));
        EXPECT_FALSE(definition.Load("Hunter", "", kDir));
        EXPECT_TRUE(log.Contains("Invalid DirPath or Name!"));
    }
    {
        // No definition file: the load fails without a message.
        KestTestLog log;
        CharacterDefinition definition;
        // This block has to come before the ones below, which write a definition file into the
        // same folder.
        EXPECT_FALSE(definition.Load("Hunter", "The Hunter", kDir));
        // Lower levels are the more serious ones here, so an entry at level 0 or 1 would count as
        // a message.
        for (const KestTestLog::Entry& entry : log.m_Entries)
            EXPECT_GT(entry.level, 1) << entry.message;
    }
    {
        // A file without "Definition" > "Params" keeps the defaults and still reads the behaviours.
        Write(std::string(kDir) + "Definition.xml", "<Other/>");
        // Lets the variant derive its scene graph from its class name, 'Walk' giving "Walk.xml" in
        // the folder.
        Write(std::string(kDir) + "Walk.xml", kSceneGraph);
        WriteBehaviours("<BehaviourBase Name='Walk'><Behaviour ClassName='Walk'/></BehaviourBase>");
        std::unique_ptr<CharacterDefinition> definition = LoadDefinition();
        EXPECT_FLOAT_EQ(85.0f, definition->m_RunSpeed);
        EXPECT_TRUE(definition->HasBehaviour(Key("Walk")));
    }
    {
        // A broken definition file is an error, not a character with defaults.
        KestTestLog log;
        // The text ends inside the tag, so it cannot be parsed. That differs from the block above,
        // where a well-formed file merely lacks the expected nodes.
        Write(std::string(kDir) + "Definition.xml", "<Definition><Params RunSpeed='1'");
        LoadDefinition(false);
        EXPECT_TRUE(log.Contains("Could not read character definition"));
    }
}

TEST_F(CharacterDefinitionTest, ResourceListsKeepTheFirstRecordOfAnIdentifier)
{
    // Of the four sound records only the first 'Jump' stays: the second repeats its identifier,
    // the third has an empty one and 'Land' has no path. The XML comment between them is stepped
    // over.
    WriteParams("", "<SFX><Resource Identifier='Jump' Path='Sfx/Jump.xml'/><!-- note -->"
                    "<Resource Identifier='Jump' Path='Sfx/Other.xml'/>"
                    "<Resource Identifier='' Path='Sfx/NoName.xml'/><Resource Identifier='Land'/></SFX>"
                    "<Emitter><Resource Identifier='Dust' Path='Fx/Dust.xml'/></Emitter>"
                    "<SceneNode><Resource Identifier='Shield' Path='Fx/Shield.xml' DisableOnBehaviourChange='false'/>"
                    "<Resource Identifier='Halo' Path='Fx/Halo.xml' IgnoreDisabledOnEnable='1'/></SceneNode>"
                    "<Physics><Body GravityScale='0.5'><Entity Type='Box' Name='BodyBox' Width='40' Height='50'/>"
                    "</Body></Physics>");
    std::unique_ptr<CharacterDefinition> definition = LoadDefinition();

    const CharacterDefinition::SfxResourceMap& sfx = definition->GetSfxResources();
    ASSERT_EQ(1u, sfx.size());
    EXPECT_STREQ("Sfx/Jump.xml", sfx.at(Key("Jump"))->m_Path.CStr());
    ASSERT_EQ(1u, definition->GetEmitterResources().size());
    EXPECT_STREQ("Fx/Dust.xml", definition->GetEmitterResources().at(Key("Dust"))->m_Path.CStr());
    const CharacterDefinition::SceneNodeResourceMap& nodes = definition->GetSceneNodeResources();
    ASSERT_EQ(2u, nodes.size());
    // The two nodes set one flag each, so the other flag shows its default: disabling on a
    // behaviour change is on, ignoring the disabled state is off.
    EXPECT_FALSE(nodes.at(Key("Shield"))->m_bDisableOnBehaviourChange);
    EXPECT_FALSE(nodes.at(Key("Shield"))->m_bIgnoreDisabledOnEnable);
    EXPECT_TRUE(nodes.at(Key("Halo"))->m_bDisableOnBehaviourChange);
    EXPECT_TRUE(nodes.at(Key("Halo"))->m_bIgnoreDisabledOnEnable);

    ASSERT_EQ(1u, definition->GetBody().GetEntities().size());
    EXPECT_FLOAT_EQ(0.5f, definition->GetBody().m_GravityScale);
}

TEST_F(CharacterDefinitionTest, WeaponsListTheirSlotAndPathInFileOrder)
{
    KestTestLog log;
    // The first weapon names no slot and gets 0. Slots may repeat, so 'Spare' also stays in slot
    // 0, behind the gun because the list follows the file. Slots other than 0 and 1 are not
    // accepted.
    WriteParams("", "<Weapons><Weapon Path='Weapons/Rocket.xml'/><!-- note -->"
                    "<Weapon Slot='1' Path='Weapons/Gun.xml'/><Weapon Slot='0' Path='Weapons/Spare.xml'/>"
                    "<Weapon Slot='2' Path='Weapons/Third.xml'/><Weapon Slot='1'/></Weapons>");
    std::unique_ptr<CharacterDefinition> definition = LoadDefinition();

    const std::vector<CharacterWeaponDefinition>& weapons = definition->GetWeapons();
    ASSERT_EQ(3u, weapons.size());
    EXPECT_EQ(0, weapons[0].m_Slot);
    EXPECT_STREQ("Weapons/Rocket.xml", weapons[0].m_Path.CStr());
    EXPECT_EQ(1, weapons[1].m_Slot);
    EXPECT_STREQ("Weapons/Gun.xml", weapons[1].m_Path.CStr());
    EXPECT_STREQ("Weapons/Spare.xml", weapons[2].m_Path.CStr());
    // A third slot and a weapon without a path are left out, each with an error line.
    int errors = 0;
    // Counted instead of only looked for, because the two refused weapons share one message and
    // each must log its own line.
    for (const std::string& message : log.Messages())
        errors += message.find("names a weapon without a path") != std::string::npos ? 1 : 0;
    EXPECT_EQ(2, errors);

    // Read again, the list is the new file's.
    WriteParams("", "");
    definition = LoadDefinition();
    EXPECT_TRUE(definition->GetWeapons().empty());
}

TEST_F(CharacterDefinitionTest, BehavioursMergeByNameAndDeriveTheirPaths)
{
    WriteParams("");
    const std::string dir = kDir;
    // Only the existence of this file matters, not its content. A derived sprite path is kept only
    // if its file is there.
    Write(dir + "behaviourRunning.ini", "sprite");     // the derived sprite exists
    Write(dir + "behaviourFall.xml", kSceneGraph);     // the derived scene graph and sfx exist
    // In the first 'Run', the second variant has no class and the third repeats the first, so one
    // is left. The second 'Run' adds its sprint variant to the same entry, but its energy of 50
    // does not replace the 10. The entry without a name is skipped, which leaves 'Run' and 'Fall'.
    WriteBehaviours("<BehaviourBase Name='Run' EnergyRequiredToChangeBehaviour='10' EnergyCostOfBehaviour='-2'>"
                    "  <Behaviour ClassName='behaviourRunning'/>"
                    "  <Behaviour SpritePath='Other.ini'/>"
                    "  <Behaviour ClassName='behaviourRunning'/>"
                    "</BehaviourBase>"
                    "<BehaviourBase Name='Run' EnergyRequiredToChangeBehaviour='50'>"
                    "  <Behaviour ClassName='behaviourSprint' SceneGraphPath='Sprint.xml' DamageIssueAmount='3'/>"
                    "</BehaviourBase>"
                    "<BehaviourBase Name='Fall'><Behaviour ClassName='behaviourFall'/></BehaviourBase>"
                    "<BehaviourBase><Behaviour ClassName='behaviourNameless'/></BehaviourBase>");
    std::unique_ptr<CharacterDefinition> definition = LoadDefinition();

    EXPECT_EQ(2u, definition->GetBehaviourSet().size());
    const BehaviourBaseDefinition* run = definition->FindBehaviourEntry(Key("Run"));
    ASSERT_NE(nullptr, run);
    EXPECT_FLOAT_EQ(10.0f, run->m_EnergyRequiredToChangeBehaviour);
    EXPECT_FLOAT_EQ(-2.0f, run->m_EnergyCostOfBehaviour);
    ASSERT_EQ(2u, run->GetVariants().size());

    const BehaviourDefinition* running = run->GetVariants()[0];
    EXPECT_EQ(TypeName("behaviourRunning").id, running->GetClassName().id);
    EXPECT_EQ(dir + "behaviourRunning.ini", running->GetSpritePath());
    // The scene graph path is derived even though no such file was written. The sound path uses
    // the same file name but is set only when the file exists, hence the empty text that follows.
    EXPECT_EQ(dir + "behaviourRunning.xml", running->GetSceneGraphPath());
    EXPECT_STREQ("", running->GetSfxPath());  // no such file
    EXPECT_EQ(0, running->GetDamageIssueAmount());

    const BehaviourDefinition* sprint = run->GetVariants()[1];
    // A path given in the file is taken as it stands, without the folder in front, unlike the
    // derived ones.
    EXPECT_STREQ("Sprint.xml", sprint->GetSceneGraphPath());
    EXPECT_STREQ("", sprint->GetSpritePath());
    EXPECT_EQ(3, sprint->GetDamageIssueAmount());

    const BehaviourBaseDefinition* fall = definition->FindBehaviourEntry(Key("Fall"));
    ASSERT_NE(nullptr, fall);
    ASSERT_EQ(1u, fall->GetVariants().size());
    EXPECT_EQ(dir + "behaviourFall.xml", fall->GetVariants()[0]->GetSfxPath());
    EXPECT_STREQ("", fall->GetVariants()[0]->GetSpritePath());
}

TEST_F(CharacterDefinitionTest, VariantWithoutSpriteOrSceneGraphIsDropped)
{
    KestTestLog log;
    CharacterDefinition definition;
    // The named sprite does not exist and there is no scene graph to fall back on, so the variant
    // has nothing to show. The entry for the key is created all the same.
    definition.AddBehaviour(Key("Idle"), "behaviourIdle", "", "Missing.ini", "", "", 0, 0.0f, 0.0f);
    EXPECT_TRUE(log.Contains("Invalid sprite file path!"));
    ASSERT_NE(nullptr, definition.FindBehaviourEntry(Key("Idle")));
    EXPECT_TRUE(definition.FindBehaviourEntry(Key("Idle"))->GetVariants().empty());
    // An entry without variants picks nothing, but still reports its cost.
    float cost = 1.0f;
    EXPECT_EQ(nullptr, definition.PickBehaviour(Key("Idle"), &cost));
    // Starts at 1 so that the 0 can only have been written by the pick.
    EXPECT_FLOAT_EQ(0.0f, cost);
}

TEST_F(CharacterDefinitionTest, BehaviourFileProblemsStopTheReadButKeepTheDefinition)
{
    WriteParams("");
    struct Case
    {
        const char* body;
        const char* message;
        size_t entries;
    };
    // In the second case 'Walk' has no variant and ends the read there. 'Idle' before it is kept,
    // 'Run' after it is not reached, so one entry remains.
    const Case cases[] = {
        {"", "Could not find 'BehaviourBase' node in XML!", 0},
        {"<BehaviourBase Name='Idle'><Behaviour ClassName='a' SceneGraphPath='a.xml'/></BehaviourBase>"
         "<BehaviourBase Name='Walk'/>"
         "<BehaviourBase Name='Run'><Behaviour ClassName='r' SceneGraphPath='r.xml'/></BehaviourBase>",
         "Could not find 'Behaviour' node in XML!", 1},
    };
    for (const Case& c : cases)
    {
        WriteBehaviours(c.body);
        KestTestLog log;
        // The load is still expected to succeed: a problem in the behaviours file costs
        // behaviours, not the character.
        std::unique_ptr<CharacterDefinition> definition = LoadDefinition();
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        EXPECT_EQ(c.entries, definition->GetBehaviourSet().size()) << c.message;
    }
    Write(std::string(kDir) + "Behaviours.xml", "<Other/>");
    KestTestLog log;
    LoadDefinition();
    EXPECT_TRUE(log.Contains("Could not find 'Behaviours' node in XML!"));
}

TEST_F(CharacterDefinitionTest, AffordingNeedsAnEntryAndEnoughEnergyUnderTheEnergyRules)
{
    CharacterDefinition definition;
    definition.AddBehaviour(Key("Jump"), "behaviourJumping", "Jump.xml", "", "", "", 0, 30.0f, -4.0f);
    // No amount of energy helps when the key has no entry, whether the energy rules are on or off.
    EXPECT_FALSE(definition.CanAffordBehaviour(Key("Swim"), 100.0f));
    EXPECT_TRUE(definition.CanAffordBehaviour(Key("Jump"), 0.0f));  // rules off: no game
    {
        EnergyGame game;
        // The limit is inclusive: with 30 required, 29 is too little and exactly 30 will do.
        EXPECT_FALSE(definition.CanAffordBehaviour(Key("Jump"), 29.0f));
        EXPECT_TRUE(definition.CanAffordBehaviour(Key("Jump"), 30.0f));
        EXPECT_FALSE(definition.CanAffordBehaviour(Key("Swim"), 100.0f));
    }
}

TEST_F(CharacterDefinitionTest, PickDrawsTheVariantFromTheEngineGenerator)
{
    CharacterDefinition definition;
    // Both variants use the same class but different scene graphs, so the second is not treated as
    // a duplicate. The cost belongs to the entry and stays at the -3 of the first call.
    definition.AddBehaviour(Key("Idle"), "behaviourIdle", "IdleA.xml", "", "", "", 0, 0.0f, -3.0f);
    definition.AddBehaviour(Key("Idle"), "behaviourIdle", "IdleB.xml", "", "", "", 0, 0.0f, 0.0f);
    const BehaviourBaseDefinition* idle = definition.FindBehaviourEntry(Key("Idle"));
    ASSERT_EQ(2u, idle->GetVariants().size());

    // x = 1, carry 0: one step gives x = 36969, odd, so the second variant.
    KestRandom::Seed(1);
    // The pick takes the drawn number modulo the count of variants, so 36969 % 2 = 1 selects the
    // second. The seed must be set right before the pick, since another draw in between would
    // shift the result.
    float cost = 0.0f;
    EXPECT_EQ(idle->GetVariants()[1], definition.PickBehaviour(Key("Idle"), &cost));
    EXPECT_FLOAT_EQ(-3.0f, cost);
    // Shows that exactly one number was drawn from the shared generator.
    EXPECT_EQ(36969u, uint32_t(KestRandom::GetState()));
    // x = 2: 73938, even.
    KestRandom::Seed(2);
    // Asked on the entry itself, the draw works the same way: 73938 % 2 = 0 selects the first.
    EXPECT_EQ(idle->GetVariants()[0], idle->PickClass(nullptr));
    EXPECT_EQ(nullptr, definition.PickBehaviour(Key("Run"), &cost));
}

TEST_F(CharacterDefinitionTest, FileNamesThatDoNotFitAreRefusedNotCut)
{
    // A folder path of 245 characters: "%sDefinition.xml" would need 259 and be cut to 255,
    // "…Definition.x". A file under that cut name must not be read in its place.
    std::string dir;
    // Ten characters are added per round up to 240, and the five that follow make 245.
    while (dir.size() < 240)
        dir += "abcdefghi/";
    dir += "abcd/";
    ASSERT_EQ(245u, dir.size());
    const std::string cut = (dir + "Definition.xml").substr(0, 255);
    // The two files carry different speeds, so the check below can tell them apart: 1 would mean
    // the full name was read, 2 the shortened one. The default of 85 shows that neither was.
    WriteParams("RunSpeed='1'", std::string(), dir);
    Write(cut, "<Definition><Params RunSpeed='2'/></Definition>");
    KestTestLog log;
    CharacterDefinition definition;
    EXPECT_FALSE(definition.Load("Hunter", "The Hunter", dir.c_str()));
    EXPECT_FLOAT_EQ(85.0f, definition.m_RunSpeed);
    EXPECT_TRUE(log.Contains("longer than 255 characters refused"));
}

TEST_F(CharacterDefinitionTest, DerivedBehaviourPathsThatDoNotFitAreLeftOut)
{
    // "%sBehaviours.xml" fits in 256 bytes; the class name's derived paths do not, and a file
    // under the cut sprite name must not become the variant's sprite.
    std::string dir;
    // The folder has 200 characters, so "Behaviours.xml" makes 214 and fits, while the 62 of the
    // class name plus a four-character ending make 266 and do not.
    while (dir.size() < 200)
        dir += "abcdefghi/";
    const std::string className = "behaviourWithAClassNameLongEnoughToOverflowTheBufferOfItsPaths";
    ASSERT_GT(dir.size() + className.size() + 4, 255u);
    WriteParams("", std::string(), dir);
    // The decoy lies under the first 255 characters of the path, where a shortened sprite path
    // would find it.
    Write(dir + className.substr(0, 255 - dir.size()), "decoy");
    // Both variants have the same class. The first depends on derived paths alone and is dropped;
    // the second names its own scene graph and stays, with no sprite and no sound.
    WriteBehaviours("<BehaviourBase Name='Walk'><Behaviour ClassName='" + className + "'/>"
                    "<Behaviour ClassName='" + className + "' SceneGraphPath='Walk.xml'/></BehaviourBase>",
                    dir);
    KestTestLog log;
    CharacterDefinition definition;
    // A path that does not fit costs only that path or variant, so the load as a whole succeeds.
    ASSERT_TRUE(definition.Load("Hunter", "The Hunter", dir.c_str()));
    EXPECT_TRUE(log.Contains("longer than 255 characters refused"));
    EXPECT_TRUE(log.Contains("Invalid sprite file path!"));
    const BehaviourBaseDefinition* walk = definition.FindBehaviourEntry(Key("Walk"));
    ASSERT_NE(nullptr, walk);
    ASSERT_EQ(1u, walk->GetVariants().size());
    EXPECT_STREQ("Walk.xml", walk->GetVariants()[0]->GetSceneGraphPath());
    EXPECT_STREQ("", walk->GetVariants()[0]->GetSpritePath());
    EXPECT_STREQ("", walk->GetVariants()[0]->GetSfxPath());
}

TEST_F(CharacterDefinitionTest, ResourcesLoadOnceUntilUnloaded)
{
    const std::string dir = kDir;
    WriteParams("MeshSceneGraphPath='Character/Hunter/Mesh.xml'",
                "<SceneNode><Resource Identifier='Shield' Path='Character/Hunter/Shield.xml'/></SceneNode>"
                "<Emitter><Resource Identifier='Dust' Path='Fx/Dust.xml'/></Emitter>");
    EmitterServices services;
    // Restores the former services even if a check ends the test early. It is declared after the
    // services, so it is destroyed first and the table is not left pointing at a dead object. The
    // definition, declared later still, goes while the services are installed.
    struct Installed
    {
        explicit Installed(GameObjectServices* table) : previous(SetGameObjectServices(table)) {}
        ~Installed() { SetGameObjectServices(previous); }
        GameObjectServices* previous;
    } installed(&services);
    // Each of the three files holds a single child node, so a child count of 1 means loaded once
    // and 2 would mean loaded twice.
    Write(dir + "behaviourIdle.xml", kSceneGraph);
    Write(dir + "Shield.xml", kSceneGraph);
    Write(dir + "Mesh.xml", kSceneGraph);
    WriteBehaviours("<BehaviourBase Name='Idle'><Behaviour ClassName='behaviourIdle'/></BehaviourBase>");
    std::unique_ptr<CharacterDefinition> definition = LoadDefinition();
    // These pointers lead into objects the definition owns. They are used across loading,
    // unloading and loading again, so those steps have to keep the same nodes.
    BehaviourDefinition* idle = definition->FindBehaviourEntry(Key("Idle"))->GetVariants()[0];
    KestSceneNode* shield = &definition->GetSceneNodeResources().at(Key("Shield"))->m_Node;
    KestSceneNode* mesh = definition->GetMeshSceneGraph();

    // Reading touched nothing.
    EXPECT_EQ(0, idle->GetSceneGraph()->GetChildCount());
    EXPECT_EQ(0, shield->GetChildCount());

    definition->LoadResources();
    EXPECT_TRUE(definition->AreResourcesLoaded());
    EXPECT_EQ(1, idle->GetSceneGraph()->GetChildCount());
    EXPECT_EQ(1, idle->GetSceneGraph()->GetState());  // paused
    EXPECT_EQ(1, shield->GetChildCount());
    // The shared nodes and the mesh are loaded hidden.
    EXPECT_FALSE(shield->IsVisible());
    EXPECT_EQ(1, mesh->GetChildCount());
    EXPECT_FALSE(mesh->IsVisible());
    EmitterResourceDefinition* dust = definition->GetEmitterResources().at(Key("Dust"));
    // The definition holds the very node the services handed out.
    EXPECT_EQ(services.m_Last.Get(), dust->m_Handle.Get());
    ASSERT_EQ(1u, services.m_Paths.size());
    EXPECT_EQ("Fx/Dust.xml", services.m_Paths[0]);

    // A second load does nothing: what was taken away stays away.
    idle->GetSceneGraph()->RemoveAllChildren();
    definition->LoadResources();
    EXPECT_EQ(0, idle->GetSceneGraph()->GetChildCount());
    EXPECT_EQ(1, shield->GetChildCount());

    definition->UnloadResources();
    EXPECT_FALSE(definition->AreResourcesLoaded());
    // Unloading takes the nodes from paused back to state 0, and the emitter handle is emptied.
    EXPECT_EQ(0, idle->GetSceneGraph()->GetState());
    EXPECT_EQ(0, shield->GetState());
    EXPECT_EQ(nullptr, dust->m_Handle.Get());
    EXPECT_EQ(nullptr, services.m_Last.Get());  // the emitter went with its last holder

    // Loaded again: every scene graph once, none twice.
    definition->LoadResources();
    // The child removed above is back, because unloading cleared the loaded mark. The counts of 1
    // for the others show that the reload does not add to what an earlier load left.
    EXPECT_EQ(1, idle->GetSceneGraph()->GetChildCount());
    EXPECT_EQ(1, shield->GetChildCount());
    EXPECT_EQ(1, mesh->GetChildCount());
    // The emitter was asked for twice in all, once for each load that did its work. The ignored
    // call in between asked for nothing.
    EXPECT_EQ(2u, services.m_Paths.size());
}
