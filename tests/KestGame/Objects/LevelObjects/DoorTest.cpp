// Doors: opening and closing on the trigger, the collision switching, animation control,
// snapping, staying at the destination, the body and its filter.

#include "LevelObjectTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/// A door that records the sounds it plays by their node names.
class RecordingDoor : public Door
{
public:
    std::vector<std::string> m_Sounds;

protected:
    void PlaySound(KestSfxHandle* sound) override
    {
        char name[5] = "none";
        if (sound)
            FourCCToString(sound->GetName().code, name);
        m_Sounds.push_back(name);
        Door::PlaySound(sound);
    }
};

void DoorPrototype(KestSceneNode* prototype)
{
    KestSceneNode* main = AddTestNode(prototype, "main");
    AddTestNode<KestSpriteHandle>(main, "door");
    AddSound(main, "open");
    AddSound(main, "clos");
}

class DoorTest : public ::testing::Test
{
protected:
    /// A door configured by the caller before its refresh and entry.
    RecordingDoor* MakeDoor(void (*configure)(Door*) = nullptr)
    {
        RecordingDoor* door = new RecordingDoor();
        if (configure)
            configure(door);
        return m_Scene.MakeLevelObject<Door, DoorInfo>(200.0f, 100.0f, "<Definition/>", DoorPrototype, door) ==
                       door
                   ? door
                   : nullptr;
    }
    static bool Collides(Door* door) { return door->GetBox2DBody() && door->GetBox2DBody()->IsEnabled(); }
    void Trigger(Door* door, bool on)
    {
        door->SetTriggered(on ? 1 : 0);
        door->StepDoor();
    }

    LevelObjectScene m_Scene;
};

TEST_F(DoorTest, ATriggeredDoorOpensAndClosesWithItsSoundsAndCollision)
{
    RecordingDoor* door = MakeDoor();
    ASSERT_NE(nullptr, door);
    ASSERT_NE(nullptr, door->GetDoorSprite());
    EXPECT_EQ(Door::kClosed, door->GetDoorState());
    EXPECT_TRUE(Collides(door));
    EXPECT_EQ(uint32_t(kCategoryTerrain), door->GetCategoryBits());

    // The box fixture: the door's size, terrain, blocking sensors, characters, shots, vehicles.
    b2Fixture* fixture = door->GetBox2DBody()->GetFixtureList();
    ASSERT_NE(nullptr, fixture);
    EXPECT_FALSE(fixture->IsSensor());
    EXPECT_EQ(2, fixture->GetFilterData().categoryBits);
    EXPECT_EQ(1128, fixture->GetFilterData().maskBits);
    EXPECT_NEAR(200.0f / 30.0f, door->GetBox2DBody()->GetPosition().x, 1e-4f);

    Trigger(door, true);
    EXPECT_EQ(Door::kOpening, door->GetDoorState());
    ASSERT_EQ(1u, door->m_Sounds.size());
    EXPECT_EQ("open", door->m_Sounds[0]);
    EXPECT_TRUE(Collides(door));
    door->StepDoor();
    EXPECT_EQ(Door::kOpen, door->GetDoorState());
    EXPECT_FALSE(Collides(door));
    EXPECT_TRUE(door->HasReachedDestination());

    Trigger(door, false);
    EXPECT_EQ(Door::kClosing, door->GetDoorState());
    EXPECT_EQ("clos", door->m_Sounds.back());
    door->StepDoor();
    EXPECT_EQ(Door::kClosed, door->GetDoorState());
    EXPECT_TRUE(Collides(door));
}

TEST_F(DoorTest, AnAnimationControlledDoorWaitsForItsAnimationAndReversesSilently)
{
    RecordingDoor* door = MakeDoor([](Door* d) { d->AnimControlled = true; });
    KestSpriteHandle* sprite = door->GetDoorSprite();
    Trigger(door, true);
    sprite->SetAnimationStatus(1);  // the opening animation runs
    door->StepDoor();
    EXPECT_EQ(Door::kOpening, door->GetDoorState());
    EXPECT_TRUE(Collides(door));
    // The trigger goes off mid-way: backwards, no sound.
    Trigger(door, false);
    EXPECT_EQ(Door::kClosing, door->GetDoorState());
    EXPECT_EQ(2, sprite->GetPlaybackMode());
    EXPECT_EQ(1u, door->m_Sounds.size());
    sprite->SetAnimationStatus(0);  // the animation has ended
    door->StepDoor();
    EXPECT_EQ(Door::kClosed, door->GetDoorState());
    EXPECT_TRUE(Collides(door));
}

TEST_F(DoorTest, DoorsThatStartOpenSnapOrStayAtTheirDestination)
{
    // Closed by the trigger: open on its last frame at entry, silent.
    RecordingDoor* reversed = MakeDoor([](Door* d) { d->TriggeredOpens = false; });
    EXPECT_EQ(Door::kOpen, reversed->GetDoorState());
    EXPECT_FALSE(Collides(reversed));
    EXPECT_TRUE(reversed->m_Sounds.empty());
    Trigger(reversed, true);
    EXPECT_EQ(Door::kClosing, reversed->GetDoorState());
    reversed->StepDoor();
    EXPECT_TRUE(Collides(reversed));
    EXPECT_TRUE(reversed->HasReachedDestination());

    // Snapping opens silently at once; closing still animates with its sound.
    RecordingDoor* snapping = MakeDoor([](Door* d) { d->SnapOpen = true; });
    Trigger(snapping, true);
    EXPECT_EQ(Door::kSnapOpen, snapping->GetDoorState());
    snapping->StepDoor();
    EXPECT_EQ(Door::kOpen, snapping->GetDoorState());
    EXPECT_FALSE(Collides(snapping));
    EXPECT_TRUE(snapping->m_Sounds.empty());
    Trigger(snapping, false);
    EXPECT_EQ(std::vector<std::string>{"clos"}, snapping->m_Sounds);

    // Kept at its destination after the first opening.
    RecordingDoor* kept = MakeDoor([](Door* d) { d->AllowStateChangeAfterReachingDestination = false; });
    Trigger(kept, true);
    kept->StepDoor();
    Trigger(kept, false);
    kept->StepDoor();
    EXPECT_EQ(Door::kOpen, kept->GetDoorState());
    EXPECT_FALSE(Collides(kept));
}

TEST_F(DoorTest, FlippedAndNonCollidableDoors)
{
    RecordingDoor* flipped = MakeDoor([](Door* d) { d->HFlipped = true; });
    EXPECT_EQ(-1.0f, flipped->GetScale()[0]);
    EXPECT_EQ(1.0f, flipped->GetScale()[1]);
    EXPECT_EQ(47.0f, flipped->GetPosition()[2]);

    RecordingDoor* ghost = MakeDoor([](Door* d) { d->IsCollidable = false; });
    EXPECT_EQ(nullptr, ghost->GetBox2DBody());
    EXPECT_EQ(200.0f, ghost->GetPosition()[0]);
    EXPECT_EQ(47.0f, ghost->GetPosition()[2]);
    Trigger(ghost, true);
    ghost->StepDoor();
    EXPECT_EQ(Door::kOpen, ghost->GetDoorState());
}
}  // namespace
