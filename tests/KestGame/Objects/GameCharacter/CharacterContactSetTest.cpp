// The contacts a character keeps: one per pair, in pair order, found, counted down and erased
// while walked, more of them than the reserved room included; after the first contact,
// adding and removing the contacts of a steady frame allocates nothing; a set holds its first
// contacts in places of its own, so the frames in which a character lands and walks off
// allocate nothing.

#include "KestGame/Objects/GameCharacter/CharacterTestSupport.h"
#include "tests/Support/KestCountingNew.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
std::vector<std::pair<KestPhysicsFixture*, KestPhysicsFixture*>> Pairs(const CharacterContactSet& set)
{
    std::vector<std::pair<KestPhysicsFixture*, KestPhysicsFixture*>> pairs;
    for (const CharacterContact& contact : set)
        pairs.push_back(std::make_pair(contact.own, contact.other));
    return pairs;
}
} // namespace

TEST(CharacterContactSet, OnePerPairInPairOrderBeyondTheReservedRoom)
{
    const int kFixtures = CharacterContactSet::kReserved + 5;
    std::unique_ptr<KestPhysicsFixture[]> fixtures(new KestPhysicsFixture[kFixtures]);
    KestPhysicsFixture* own = &fixtures[0];
    const uint64_t made = KestAllocationCount();
    CharacterContactSet set;
    EXPECT_EQ(KestAllocationCount() - made, 0u) << "a character that never touches anything holds no heap room";
    EXPECT_EQ(set.capacity(), size_t(CharacterContactSet::kReserved));

    // Added in reverse, each twice: the second is refused and the first keeps its data. The
    // contacts move to the heap only with one more than the set's own places.
    for (int i = kFixtures - 1; i >= 1; --i)
    {
        CharacterContact contact(own, &fixtures[i]);
        contact.pointCount = i;
        EXPECT_TRUE(set.insert(contact)) << i;
        contact.pointCount = -1;
        EXPECT_FALSE(set.insert(contact)) << i;
        EXPECT_EQ(set.IsOnHeap(), set.size() > size_t(CharacterContactSet::kReserved)) << i;
    }
    ASSERT_EQ(set.size(), size_t(kFixtures - 1));
    std::vector<std::pair<KestPhysicsFixture*, KestPhysicsFixture*>> expected;
    for (int i = 1; i < kFixtures; ++i)
        expected.push_back(std::make_pair(own, &fixtures[i]));
    EXPECT_EQ(Pairs(set), expected);
    for (int i = 1; i < kFixtures; ++i)
    {
        CharacterContactSet::iterator found = set.find(CharacterContact(own, &fixtures[i]));
        ASSERT_NE(found, set.end());
        EXPECT_EQ(found->pointCount, i);
        EXPECT_EQ(found->otherRef.Get(), &fixtures[i]) << "the weak reference survives the moves";
    }
    EXPECT_EQ(set.count(CharacterContact(&fixtures[1], own)), 0u) << "the pair is ordered: own first";
    EXPECT_EQ(set.find(CharacterContact(own, own)), set.end());

    // Erasing while walking, as the countdown of released contacts does.
    for (CharacterContactSet::iterator it = set.begin(); it != set.end();)
    {
        if (it->pointCount % 2 == 0)
            it = set.erase(it);
        else
            ++it;
    }
    for (const CharacterContact& contact : set)
        EXPECT_EQ(contact.pointCount % 2, 1);
    EXPECT_EQ(set.size(), size_t(kFixtures / 2));

    // A fixture destroyed while listed reads as gone.
    KestPhysicsFixture* gone = new KestPhysicsFixture();
    set.insert(CharacterContact(own, gone));
    delete gone;
    // Looked up by the pair alone: a key made with the constructor would reference the dead one.
    CharacterContact key;
    key.own = own;
    key.other = gone;
    CharacterContactSet::iterator stale = set.find(key);
    ASSERT_NE(stale, set.end());
    EXPECT_EQ(stale->otherRef.Get(), nullptr);
    set.clear();
    EXPECT_TRUE(set.empty());

    // The same in the set's own places, across the moves of an erase.
    CharacterContactSet few;
    KestPhysicsFixture* brief = new KestPhysicsFixture();
    few.insert(CharacterContact(own, &fixtures[2]));
    few.insert(CharacterContact(own, brief));
    few.insert(CharacterContact(own, &fixtures[3]));
    few.erase(few.find(CharacterContact(own, &fixtures[2])));
    EXPECT_FALSE(few.IsOnHeap());
    key.other = brief;
    ASSERT_NE(few.find(key), few.end());
    EXPECT_EQ(few.find(key)->otherRef.Get(), brief);
    delete brief;
    EXPECT_EQ(few.find(key)->otherRef.Get(), nullptr);
    EXPECT_EQ(few.size(), 2u);
}

TEST(CharacterContactSet, SteadyContactsAllocateNothing)
{
    std::unique_ptr<KestPhysicsFixture[]> fixtures(new KestPhysicsFixture[CharacterContactSet::kReserved + 1]);
    CharacterContactSet set;
    set.insert(CharacterContact(&fixtures[0], &fixtures[1]));
    set.clear();
    const uint64_t before = KestAllocationCount();
    for (int frame = 0; frame < 50; ++frame)
    {
        for (int i = 1; i <= CharacterContactSet::kReserved; ++i)
            set.insert(CharacterContact(&fixtures[0], &fixtures[i]));
        set.insert(CharacterContact(&fixtures[0], &fixtures[3]));
        set.erase(set.find(CharacterContact(&fixtures[0], &fixtures[2])));
        EXPECT_EQ(set.count(CharacterContact(&fixtures[0], &fixtures[4])), 1u);
        if (frame % 2)
            set.clear();
        else
            while (!set.empty())
                set.erase(set.begin());
    }
    EXPECT_EQ(KestAllocationCount() - before, 0u);
}

namespace
{
/// A 20 x 40 body box on three foot circles: the feet reach 24 below the body's centre.
std::string FootedBody()
{
    return BoxEntity("BodyBox", 20.0f, 40.0f, CharacterFilter()) +
           CircleEntity("FootCircleLeft", 4.0f, -6.0f, -20.0f, CharacterFilter()) +
           CircleEntity("FootCircleCenter", 4.0f, 0.0f, -20.0f, CharacterFilter()) +
           CircleEntity("FootCircleRight", 4.0f, 6.0f, -20.0f, CharacterFilter());
}
} // namespace

TEST(CharacterContactSet, ACharacterThatArrivedLandsAndWalksOffWithoutTouchingTheHeap)
{
    CharacterWorldFixture scene;
    scene.MakeBlock(0.0f, 0.0f, 100.0f, 20.0f);
    // Arrives in the air over the block's right end.
    TestCharacter* character = scene.MakeCharacter(NewCharacterDefinition(FootedBody()), 40.0f, 80.0f);
    scene.Activate(character, 40.0f, 80.0f);

    const uint64_t before = KestAllocationCount();
    int frames = 0;
    for (; frames < 240 && !character->IsGrounded(); ++frames)
    {
        scene.Step();
        character->CountDownContacts();
    }
    const uint64_t landing = KestAllocationCount() - before;
    ASSERT_TRUE(character->IsGrounded()) << "still falling after " << frames << " frames";
    EXPECT_GT(character->GetGroundContactCount(), 0u);
    EXPECT_EQ(landing, 0u) << "the first contacts took heap memory in the frame they came";

    // Walked off the end: the contacts it leaves are counted down in the released set.
    const uint64_t walking = KestAllocationCount();
    const float right[2] = {120.0f, 0.0f};
    for (frames = 0; frames < 240 && character->IsGrounded(); ++frames)
    {
        character->GetBodyNode()->SetLinearVelocity(right);
        scene.Step();
        character->CountDownContacts();
    }
    EXPECT_FALSE(character->IsGrounded());
    EXPECT_EQ(KestAllocationCount() - walking, 0u);
}
