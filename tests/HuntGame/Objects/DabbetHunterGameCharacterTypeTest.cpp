// The hunt character as the game makes it: its registration under 'pgch' and its class name
// with its manager, and a character made by type that keeps its character definition apart
// from the record its manager binds.

#include "HuntGame/Manager/HuntGameRegistration.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"

#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Objects/LevelObjectTestWorld.h"

#include <gtest/gtest.h>

namespace
{
// Checks the hunt character as the type system makes it, and what its Init takes from the world
// around it. The fixture sets up the world and then registers the hunt types, so characters can be
// made by four-character code, by class name or from a definition file. Where a file matters, the
// test writes it first, then makes the character and looks at what was bound or read. Levels and
// character definitions are locals, so tests detach them from the characters and the services
// before returning.
const char kCharacterTypeTag[] = "DabbetHunterGameCharacterTypeTest";
const TypeId kHunterType("pgch");

class HuntCharacterTypeTest : public LevelObjectFixture
{
protected:
    void AfterSetUp() override
    {
        // The hunt types are registered after the base has done its own setup. A failed ASSERT
        // leaves just this method, so the registration comes last.
        LevelObjectFixture::AfterSetUp();
        ASSERT_TRUE(RegisterHuntGameTypes());
    }
    static DabbetHunterGameCharacter* New()
    {
        // The pointer has no owner yet. Callers wrap it in a strong reference at once, and the
        // flags are set before that reference is taken.
        DabbetHunterGameCharacter* hunter = new DabbetHunterGameCharacter();
        hunter->m_bManaged = true;
        hunter->m_bHeapOwned = true;
        return hunter;
    }
};

TEST_F(HuntCharacterTypeTest, RegisteredUnderItsFourCCAndNameWithItsManager)
{
    // No strong reference is taken to either object made in this test, so each is deleted by hand
    // once it has been checked.
    KestNode* byFourCC = NodeTypeRegistry<KestNode>::Instance().Create(kCharacterTypeTag, kHunterType);
    ASSERT_NE(byFourCC, nullptr);
    EXPECT_EQ(*byFourCC->GetType(), kHunterType);
    EXPECT_TRUE(IsSceneNodeType(kHunterType));
    delete byFourCC;

    // The same class is reached through another registry and by its name's identifier, yet its
    // type is still the four-character code and not the name.
    GameObject* byName =
        NodeTypeRegistry<GameObject>::Instance().Create(kCharacterTypeTag, DabbetHunterGameCharacter::GetStaticTypeName().id);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(*byName->GetType(), kHunterType);
    EXPECT_STREQ(byName->GetTypeName(), "DabbetHunterGameCharacter");
    delete byName;

    IGameObjectResourceManager* manager = GetResourceManager(kHunterType);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetResourceManager(DabbetHunterGameCharacter::GetStaticTypeName().id), manager);

    size_t count = 0;
    const HuntTypeRow* rows = GetHuntTypeRows(&count);
    const HuntTypeRow* row = nullptr;
    // The search stops at the first match, because a row that was found ends the loop's condition.
    // If no row has this manager type, the pointer stays null and the ASSERT below stops the test
    // before it is used.
    for (size_t i = 0; i < count && !row; ++i)
        row = rows[i].m_ManagerType == kHunterType ? &rows[i] : nullptr;
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->m_pName, "DabbetHunterGameCharacter");
    EXPECT_STREQ(row->m_pManagerName, "DabbetHunterGameCharacterManager");
    EXPECT_NE(row->m_pRegisterClass, nullptr);
}

TEST_F(HuntCharacterTypeTest, MadeByTypeKeepsItsCharacterDefinitionApartFromItsManagersRecord)
{
    // Two different healths tell the two records apart: 7 from this file goes into the manager's
    // record, and the character definition below has 3. After Init the character has 3 health
    // while the record still reads 7.
    WriteDefinition("Dabbets/Doe.xml", "DefaultHealth=\"7\"");
    KestStrongRef<GameObject> object =
        m_World->GetGameObjectSystem().CreateObjectFromDefinition(kCharacterTypeTag, "Dabbets/Doe.xml", kHunterType);
    ASSERT_TRUE(object);
    ASSERT_EQ(*object->GetType(), kHunterType);
    // The type check just above is what makes this unchecked cast valid.
    DabbetHunterGameCharacter* hunter = static_cast<DabbetHunterGameCharacter*>(object.Get());

    DabbetHunterCharacterInfo* record = hunter->GetTypedInfo();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(static_cast<GameObjectInfo*>(record), hunter->GetDefinition());
    EXPECT_EQ(record->GetTypeNameId().id, DabbetHunterCharacterInfo::GetStaticTypeName().id);
    EXPECT_EQ(record->m_DefaultHealth, 7);

    Level level;
    m_Services.m_Level = &level;
    CharacterDefinition definition;
    definition.m_DefaultHealth = 3;
    ASSERT_TRUE(hunter->Init("DabbetDoe", Vector2(10.0f, 20.0f), 0.0f, 1, &definition, false, nullptr));

    // Both stay where they were put: neither slot overwrites the other.
    EXPECT_EQ(hunter->GetCharacterDefinition(), &definition);
    EXPECT_EQ(hunter->GetTypedInfo(), record);
    EXPECT_EQ(hunter->GetDefinition(), static_cast<GameObjectInfo*>(record));
    EXPECT_EQ(hunter->GetHealth(), 3);
    EXPECT_EQ(hunter->GetTypedInfo()->m_DefaultHealth, 7);

    // The definition and the level are declared after the object and so are destroyed before it.
    // Both pointers are cleared here, or the character and the services would be left pointing at
    // ended locals.
    hunter->SetCharacterDefinition(nullptr);
    m_Services.m_Level = nullptr;
}

TEST_F(HuntCharacterTypeTest, InitReadsTheWarningIconAndHidesIt)
{
    // The file has to exist before Init, which reads it. Its node becomes the first child of the
    // character's icon node, and the icon is left paused.
    Write("Character/Dabbets/WarningIconScreen.xml",
          "<KestXMLNodeFile Version=\"1\"><scnn Name=\"mark\"/></KestXMLNodeFile>");
    KestStrongRef<DabbetHunterGameCharacter> hunter(New());
    Level level;
    m_Services.m_Level = &level;
    CharacterDefinition definition;
    ASSERT_TRUE(hunter->Init("DabbetWolf", Vector2(0.0f, 0.0f), 0.0f, 1, &definition, false, nullptr));
    KestSceneNode& icon = hunter->GetWarningIcon();
    ASSERT_NE(icon.GetChild(0), nullptr);
    EXPECT_EQ(icon.GetChild(0)->GetName(), TypeId("mark"));
    EXPECT_EQ(icon.GetState(), kSceneNodePaused);
    hunter->SetCharacterDefinition(nullptr);
    m_Services.m_Level = nullptr;
}

TEST_F(HuntCharacterTypeTest, TheNextCharacterTakesUpTheWarningIconOneThatWentLeftWithNothingOfItsUse)
{
    Write("Character/Dabbets/WarningIconScreen.xml",
          "<KestXMLNodeFile Version=\"1\"><scnn Name=\"mark\" posx=\"5\"/></KestXMLNodeFile>");
    GameCharacterMgr& characters = m_World->GetCharacterMgr();
    Level level;
    m_Services.m_Level = &level;
    CharacterDefinition definition;

    KestStrongRef<DabbetHunterGameCharacter> first(New());
    ASSERT_TRUE(first->Init("DabbetWolf", Vector2(0.0f, 0.0f), 0.0f, 1, &definition, false, nullptr));
    // The test's own reference keeps this node alive after the first character is gone. Without
    // it, a new node at the same address could pass for the old one in the comparisons below.
    KestStrongRef<KestSceneNode> mark(first->GetWarningIcon().GetChild(0));
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->GetName(), TypeId("mark"));
    // Shown, moved, and a node hung into it while the first character had it.
    first->GetWarningIcon().Play();
    // Both coordinates are moved away from the file's 5 and 0, so the checks on the second
    // character show whether they were restored.
    mark->SetPosition(40.0f, 7.0f, 0.0f);
    KestSceneNode* node = new KestSceneNode();
    node->m_bManaged = true;
    node->m_bHeapOwned = true;
    KestStrongRef<KestSceneNode> hung(node);
    hung->SetParent(mark.Get());
    first->SetCharacterDefinition(nullptr);
    // The copy is handed over before the reset, which drops the test's reference to the character.
    // The manager then keeps one copy, and the node hung into it has been cut loose.
    first->HandKeptSceneGraphsTo(&characters);
    first.Reset();
    EXPECT_EQ(characters.GetKeptSceneCopyCount(), 1u);
    EXPECT_NE(mark->GetParent(), nullptr);  // under the kept copy's root
    EXPECT_EQ(hung->GetParent(), nullptr);

    // The file is read once: what it says now is not read again while its copies serve.
    Write("Character/Dabbets/WarningIconScreen.xml",
          "<KestXMLNodeFile Version=\"1\"><scnn Name=\"other\"/></KestXMLNodeFile>");
    KestStrongRef<DabbetHunterGameCharacter> second(New());
    ASSERT_TRUE(second->Init("DabbetWolf", Vector2(0.0f, 0.0f), 0.0f, 1, &definition, false, nullptr));
    KestSceneNode& icon = second->GetWarningIcon();
    ASSERT_EQ(icon.GetChildCount(), 1);
    // The second character gets the very same node, and the count of kept copies falls from 1 to
    // 0. The traces of use are gone: (40, 7) is back to (5, 0), the hung child is missing and the
    // state is paused.
    EXPECT_EQ(icon.GetChild(0), mark.Get());
    EXPECT_EQ(characters.GetKeptSceneCopyCount(), 0u);
    EXPECT_EQ(mark->GetChildCount(), 0);
    EXPECT_FLOAT_EQ(mark->GetPosition()[0], 5.0f);
    EXPECT_FLOAT_EQ(mark->GetPosition()[1], 0.0f);
    EXPECT_EQ(icon.GetState(), kSceneNodePaused);
    EXPECT_EQ(mark->GetState(), kSceneNodePaused);

    // A third, with the second still there, has a copy of its own.
    KestStrongRef<DabbetHunterGameCharacter> third(New());
    // No copy is kept at this point, so a further one is made. It is named "mark" although the
    // file now says "other", which shows that it comes from the first reading.
    ASSERT_TRUE(third->Init("DabbetWolf", Vector2(0.0f, 0.0f), 0.0f, 1, &definition, false, nullptr));
    ASSERT_EQ(third->GetWarningIcon().GetChildCount(), 1);
    EXPECT_NE(third->GetWarningIcon().GetChild(0), mark.Get());
    EXPECT_EQ(third->GetWarningIcon().GetChild(0)->GetName(), TypeId("mark"));
    second->SetCharacterDefinition(nullptr);
    third->SetCharacterDefinition(nullptr);
    m_Services.m_Level = nullptr;
}

TEST_F(HuntCharacterTypeTest, InitFailsWithoutACurrentLevel)
{
    KestStrongRef<DabbetHunterGameCharacter> hunter(New());
    CharacterDefinition definition;
    m_Services.m_Level = nullptr;
    EXPECT_FALSE(hunter->Init("DabbetBuck", Vector2(0.0f, 0.0f), 0.0f, 1, &definition, false, nullptr));
    // The definition ends before the hunter does, so it is detached here too, whatever Init had
    // bound before it failed.
    hunter->SetCharacterDefinition(nullptr);
}

} // namespace
