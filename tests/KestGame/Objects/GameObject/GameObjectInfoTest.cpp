// The definition record: defaults, the "ComponentInfo" reader with its boolean rule, the
// length limit of the scene-graph path and the one-time load of the prototype scene graph.

#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/GameObject/GameObjectInfo.h"

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

namespace
{

/// Reads a definition document's text into the record.
void ReadInto(GameObjectInfo* info, const std::string& text)
{
    // ASSERT_FALSE leaves only this helper, not the test that called it. After a parse error the
    // record stays unread and the caller still runs its own checks.
    TiXmlDocument document;
    document.Parse(text.c_str());
    ASSERT_FALSE(document.Error()) << document.ErrorDesc();
    // Read has to answer 1 even when a single attribute is rejected: the tests with a bad boolean
    // and with a path that is too long come through here as well.
    EXPECT_EQ(1, info->Read(document.FirstChildElement("Definition")));
}

// The attribute text is pasted in unescaped, so callers quote values with single quotes.
// "ZDepth='12.5'" becomes <Definition><ComponentInfo><Params
// ZDepth='12.5'/></ComponentInfo></Definition>.
std::string WithParams(const std::string& attributes)
{
    return "<Definition><ComponentInfo><Params " + attributes + "/></ComponentInfo></Definition>";
}

}  // namespace

TEST(GameObjectInfoTest, WithoutComponentInfoEveryDefaultStands)
{
    // Two ways of giving no parameters: no ComponentInfo at all, and a ComponentInfo without
    // Params. Each pass uses a fresh record, so the values checked are the ones it was constructed
    // with.
    for (const char* text : {"<Definition/>", "<Definition><ComponentInfo/></Definition>"})
    {
        GameObjectInfo info;
        ReadInto(&info, text);
        EXPECT_EQ(100, info.m_DefaultHealth);
        EXPECT_EQ(0, info.m_DefaultScore);
        // A depth of -1 means that none is set. An object with such a definition answers 0 from
        // HasZDepth and keeps its root at depth 0.
        EXPECT_FLOAT_EQ(-1.0f, info.m_ZDepth);
        EXPECT_TRUE(info.m_bCanDestroy);
        EXPECT_TRUE(info.m_bCanTakeHit);
        EXPECT_TRUE(info.m_bCanReduceHealth);
        EXPECT_TRUE(info.m_bOnLevelEnterEnable);
        EXPECT_FALSE(info.m_bPerformOffScreenCheck);
        EXPECT_FALSE(info.m_bApplyScalingBasedOnWorldPosY);
        EXPECT_FALSE(info.m_bApplyScalingBasedOnWorldPosYOnlyAtInit);
        EXPECT_FALSE(info.m_bSetZAndFixupSortPriorityBasedOnYPosEnabled);
        EXPECT_FALSE(info.m_bRayCastDownToTerrainOnYSortPos);
        EXPECT_FALSE(info.m_bIgnoreWorldBoundsOnYSortPos);
        EXPECT_EQ(kOffScreenRemovalNone, info.m_OffScreenRemovalType);
        // No path was given, so no load was tried. This differs from a path whose file is missing,
        // which does count as loaded.
        EXPECT_FALSE(info.IsSceneGraphLoaded());
    }
}

TEST(GameObjectInfoTest, ParamsAreReadAsNumbersNamesAndBooleans)
{
    GameObjectInfo info;
    // Every attribute whose default is checked in the test above gets a different value here, so
    // one that the reader skips shows up as a failure. The booleans mix words and digits.
    ReadInto(&info, WithParams("DefaultHealth='250' DefaultScore='40' ZDepth='12.5' RotationZ='90' "
                               "OffScreenRemovalType='Left' OffScreenTimeBeforeRemoval='2.0' "
                               "ExtendedOffScreenRemovalBoundsX='8' ExtendedOffScreenRemovalBoundsY='4' "
                               "ExtendedOffScreenRemovalBoundsZ='2' CanDestroy='false' CanReduceHealth='0' "
                               "PerformOffScreenCheck='1' SetZAndFixupSortPriorityBasedOnYPosEnabled='True'"));
    EXPECT_EQ(250, info.m_DefaultHealth);
    EXPECT_EQ(40, info.m_DefaultScore);
    EXPECT_FLOAT_EQ(12.5f, info.m_ZDepth);
    EXPECT_FLOAT_EQ(90.0f, info.m_RotationZ);
    EXPECT_EQ(kOffScreenRemovalLeft, info.m_OffScreenRemovalType);
    EXPECT_FLOAT_EQ(2.0f, info.m_OffScreenTimeBeforeRemoval);
    EXPECT_FLOAT_EQ(8.0f, info.m_ExtendedOffScreenRemovalBounds[0]);
    EXPECT_FLOAT_EQ(4.0f, info.m_ExtendedOffScreenRemovalBounds[1]);
    EXPECT_FLOAT_EQ(2.0f, info.m_ExtendedOffScreenRemovalBounds[2]);
    EXPECT_FALSE(info.m_bCanDestroy);
    EXPECT_FALSE(info.m_bCanReduceHealth);
    EXPECT_TRUE(info.m_bPerformOffScreenCheck);
    EXPECT_TRUE(info.m_bSetZAndFixupSortPriorityBasedOnYPosEnabled);
}

TEST(GameObjectInfoTest, BooleanTextOtherThanTrueOrFalseIsLoggedAndKeepsTheValue)
{
    // The whole text is compared, not just its start: "10" is rejected although it begins with the
    // accepted "1". Letter case does not matter, and an empty text is rejected like any other
    // unknown one.
    struct Case
    {
        const char* text;
        bool expected;
        bool logged;
    } cases[] = {
        {"TRUE", true, false}, {"true", true, false}, {"1", true, false},    {"FALSE", false, false},
        {"0", false, false},   {"yes", true, true},   {"", true, true},      {"10", true, true},
    };
    for (const Case& c : cases)
    {
        // A new log for each case, so the check for an empty log sees only what this one text
        // caused.
        KestTestLog log;
        GameObjectInfo info;
        // For accepted texts the field starts at the opposite of the expected result: "TRUE"
        // starts from false and "0" from true. The reader has to change it, and the default cannot
        // pass for a read value.
        info.m_bCanTakeHit = !c.expected || c.logged;  // a logged text must leave this value
        bool before = info.m_bCanTakeHit;
        ReadInto(&info, WithParams(std::string("CanTakeHit='") + c.text + "'"));
        if (c.logged)
        {
            EXPECT_EQ(before, info.m_bCanTakeHit) << c.text;
            EXPECT_TRUE(log.Contains(std::string("Attribute 'CanTakeHit' not true of false, was '") + c.text + "'!"))
                << c.text;
        }
        else
        {
            EXPECT_EQ(c.expected, info.m_bCanTakeHit) << c.text;
            EXPECT_TRUE(log.m_Entries.empty()) << c.text;
        }
    }
}

TEST(GameObjectInfoTest, RemovalTypeNamesAndCategoryNamesFallBackToTheirFirstEntry)
{
    // The names are case-sensitive: "full" is unknown and, like a null pointer, gives the None
    // type.
    EXPECT_EQ(kOffScreenRemovalFull, GetOffScreenRemovalType("Full"));
    EXPECT_EQ(kOffScreenRemovalLeft, GetOffScreenRemovalType("Left"));
    EXPECT_EQ(kOffScreenRemovalNone, GetOffScreenRemovalType("full"));
    EXPECT_EQ(kOffScreenRemovalNone, GetOffScreenRemovalType(nullptr));

    // The bit of a known name is 1 shifted left by its place in this list, counted from 0:
    // "Vehicle" is at place 10, so 1 << 10 = 1024. Unknown, wrongly cased and empty names give 1,
    // which is also the bit of "GameObjectHandle", so a result of 1 does not prove that the name
    // was known.
    struct Case
    {
        const char* name;
        uint32_t bit;
    } cases[] = {{"GameObjectHandle", 1},   {"Terrain", 2},     {"Surface", 4},          {"SurfaceSensor", 8},
                 {"Platform", 16},          {"Character", 32},  {"Projectile", 64},      {"Collectable", 128},
                 {"PickupVolume", 256},     {"PickupMagnetVolume", 512}, {"Vehicle", 1024},
                 {"InvisibleBlock", 2048},  {"Particle", 4096}, {"Explosion", 8192},     {"terrain", 1},
                 {"Unknown", 1},            {"", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.bit, GetGameObjectCategoryBit(c.name)) << c.name;
}

TEST(GameObjectInfoTest, ASceneGraphPathOverTheLimitIsRefusedNotCut)
{
    KestTestLog log;
    GameObjectInfo info;
    // 511 characters is the longest path accepted, and the 512 below are the first length refused.
    std::string fits(511, 'a');
    EXPECT_TRUE(info.SetSceneGraphPath(fits.c_str()));
    EXPECT_EQ(fits, info.GetSceneGraphPath());

    std::string tooLong(512, 'b');
    // The refused path goes through Read this time. The earlier path stays as it was, and Read
    // does not go on to load that one instead.
    ReadInto(&info, WithParams("SceneGraphPath='" + tooLong + "'"));
    EXPECT_EQ(fits, info.GetSceneGraphPath());
    EXPECT_FALSE(info.IsSceneGraphLoaded());
    EXPECT_TRUE(log.Contains("SceneGraphPath longer than 511 characters refused"));
}

class GameObjectInfoFileTest : public ::testing::Test
{
protected:
    // The types are registered before any test loads a file whose 'scnn' elements have to become
    // nodes. Both setters return the file system they replace, which is kept for TearDown.
    void SetUp() override
    {
        RegisterEngineTypes();
        m_Files.Init();
        m_Memory.Init();
        m_Previous = SetMainFileSystem(&m_Files);
        m_PreviousMemory = SetMemFileSystem(&m_Memory);
    }
    void TearDown() override
    {
        // The global pointers must be put back before m_Files and m_Memory are destroyed with the
        // fixture, or later tests would reach dead objects.
        SetMainFileSystem(m_Previous);
        SetMemFileSystem(m_PreviousMemory);
    }
    void Write(const char* name, const std::string& nodes)
    {
        ASSERT_TRUE(KestWriteFile(m_Dir / name, "<KestXMLNodeFile Version=\"1\">" + nodes + "</KestXMLNodeFile>"));
    }

    // Declaration order matters: m_Files is built from the path of m_Dir. Members are destroyed in
    // reverse, so the file system also goes before its directory.
    KestTempDir m_Dir;
    KestRootedFileSystem m_Files{m_Dir.Path()};
    MemFileSystem m_Memory;
    KestFileSystem* m_Previous = nullptr;
    KestFileSystem* m_PreviousMemory = nullptr;
};

TEST_F(GameObjectInfoFileTest, TheSceneGraphIsLoadedOnceAndPausedOrLeftEmptyAndStopped)
{
    Write("Crate.xml", "<scnn Name='main'/><scnn Name='dest'/>");

    GameObjectInfo info;
    ReadInto(&info, WithParams("SceneGraphPath='Crate.xml'"));
    // Read itself performs the load, with no separate LoadSceneGraph call.
    EXPECT_TRUE(info.IsSceneGraphLoaded());
    EXPECT_EQ(kSceneNodePaused, info.GetPrototype()->GetState());
    EXPECT_EQ(2, info.GetPrototype()->GetChildCount());

    // A later path does not reload.
    Write("Other.xml", "<scnn Name='main'/>");
    // LoadSceneGraph answers 0 because the graph is already there. The file read next has one
    // node, so a child count that stays at 2 shows that it was neither loaded in place of the
    // first graph nor added to it.
    EXPECT_EQ(0, info.LoadSceneGraph());
    ReadInto(&info, WithParams("SceneGraphPath='Other.xml'"));
    EXPECT_EQ(2, info.GetPrototype()->GetChildCount());

    // A failed load is final too: the record counts as loaded and its prototype exists. Callers
    // can tell it from a good one by the Stopped state and the missing children.
    GameObjectInfo missing;
    ReadInto(&missing, WithParams("SceneGraphPath='Missing.xml'"));
    EXPECT_TRUE(missing.IsSceneGraphLoaded());
    EXPECT_EQ(kSceneNodeStopped, missing.GetPrototype()->GetState());
    EXPECT_EQ(0, missing.GetPrototype()->GetChildCount());
}
