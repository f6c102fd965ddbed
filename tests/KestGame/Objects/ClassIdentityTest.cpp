// Class identities: the interned-class-name form answers one static id object whose code is
// the hash of the class name, keeps the name interned, and equals every other copy built
// from the same text; it never equals a FourCC id.

#include "KestGame/Objects/ClassIdentity.h"

#include <gtest/gtest.h>

namespace
{

class IdentityTestAchievement : public KestNode
{
public:
    KEST_DECLARE_NAMED_NODE_TYPE(IdentityTestAchievement)
};

class IdentityTestCondition : public KestNode
{
public:
    KEST_DECLARE_NAMED_NODE_TYPE(IdentityTestCondition)
};

class IdentityTestSceneNode : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('i', 't', 's', 'n')
};

} // namespace

TEST(ClassIdentityTest, TheInternedNameFormAnswersOneStaticIdOfTheClassName)
{
    IdentityTestAchievement first;
    IdentityTestAchievement second;
    const TypeId* id = first.GetType();
    EXPECT_EQ(id, first.GetType());
    EXPECT_EQ(id, second.GetType());
    EXPECT_EQ(id, IdentityTestAchievement::StaticType());
    EXPECT_EQ(0u, id->extra);
    EXPECT_STREQ("IdentityTestAchievement", KestStringRef::FindString(id->code));

    // A copy built elsewhere from the same text is a different object that compares equal.
    const TypeName copy("IdentityTestAchievement");
    EXPECT_NE(&copy.id, id);
    EXPECT_EQ(copy.id, *id);

    IdentityTestCondition condition;
    EXPECT_NE(*condition.GetType(), *id);
    IdentityTestSceneNode node;
    EXPECT_EQ(TypeId("itsn"), *node.GetType());
    EXPECT_NE(*node.GetType(), *id);
}
