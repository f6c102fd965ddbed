// The shooting-gallery target: its record, its flips up and down, its scoring by ring at the
// level's depth scale and turned with the target, and what a hit reports.

#include "HuntObjectTestScene.h"
#include "RecordingHuntLevelLinks.h"

#include "HuntGame/Objects/DabbetHunterShootingGallery.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/// The services of the scene, recording the hits the missions hear of.
class GalleryServices : public HuntObjectServices
{
public:
    void ReportShootingGalleryHit(int bullseye, const TypeName& targetType) override
    {
        // Joins the bullseye flag and the kind into one string such as "1 Doe", so a test can
        // compare the whole sequence of reports, order included, in a single check.
        m_Reports.push_back(std::to_string(bullseye) + " " + targetType.name.CStr());
    }
    std::vector<std::string> m_Reports;
};

/// A target that records which sound a hit plays.
class RecordingTarget : public DabbetHunterShootingGalleryTarget
{
public:
    std::vector<std::string> m_Sounds;

protected:
    void PlaySound(KestSfxHandle& sound) override
    {
        // The address of the sound tells which of the target's sounds was picked, so the check
        // needs no loaded audio. The base method is not called, and the call is only recorded.
        m_Sounds.push_back(&sound == &GetBullseyeSound() ? "bullseye" : "hit");
    }
};

// The extra text lands inside the Params tag, so it has to be attributes. With radius 40 the
// ratios put the ring limits at 8, 20 and 32. The base score 7 differs from every ring score and
// from the default hit score 10, which shows whether a hit has changed it.
std::string TargetDefinition(const char* dirName, const char* extra = "")
{
    return std::string("<Definition><ComponentInfo><Params DefaultScore='7'/></ComponentInfo>"
                       "<Physics><Body><Entity Type='Box' Width='40' Height='60' Density='1'/></Body></Physics>"
                       "<LevelTimerModifierInfo><Params Time='2'/></LevelTimerModifierInfo>"
                       "<DabbetHunterShootingGalleryTargetInfo><Params DirName='") +
           dirName +
           "' DisplayName='A doe' TargetRadius='40' Sector1Ratio='0.2' Sector2Ratio='0.5' Sector3Ratio='0.8' "
           "Sector1Score='100' Sector2Score='50' Sector3Score='25' DefaultHitScore='10' " +
           extra + "/></DabbetHunterShootingGalleryTargetInfo></Definition>";
}

/// 'main' > 'base' > 'targ' (the target sprite) and a 'dest' placed at (3, 4).
void TargetPrototype(KestSceneNode* prototype)
{
    // The nested calls run from the inside out: each returns the node it added, which becomes the
    // parent of the next. Only the innermost node is made as a sprite.
    AddTestNode<KestSpriteHandle>(AddTestNode(AddTestNode(prototype, "main"), "base"), "targ");
    AddTestNode(prototype, "dest")->SetPosition(3.0f, 4.0f);
}
// Keeps the destruction node and leaves out only the sprite, so a refused hit can be put down to
// that one gap.
void NoSpritePrototype(KestSceneNode* prototype)
{
    AddTestNode(AddTestNode(prototype, "main"), "base");
    AddTestNode(prototype, "dest");
}
// The reverse case: the sprite is there and only the destruction node is missing.
void NoDestPrototype(KestSceneNode* prototype)
{
    AddTestNode<KestSpriteHandle>(AddTestNode(AddTestNode(prototype, "main"), "base"), "targ");
}

class GalleryTargetTest : public ::testing::Test
{
protected:
    GalleryTargetTest()
    {
        // The recording services share the scene's world, physics and level, so a target made by
        // the scene and a call through these services work on the same objects.
        m_Services.m_World = m_Scene.m_HuntServices.m_World;
        m_Services.m_Physics = m_Scene.m_HuntServices.m_Physics;
        m_Services.m_WorldPhysics = m_Scene.m_HuntServices.m_WorldPhysics;
        m_Services.m_Level = &m_Scene.m_Level;
    }
    RecordingTarget* MakeTarget(const std::string& definition, void (*prototype)(KestSceneNode*) = &TargetPrototype)
    {
        return m_Scene.MakeLevelObject<RecordingTarget, DabbetHunterShootingGalleryTargetInfo>(
            100.0f, 200.0f, definition.c_str(), prototype, new RecordingTarget());
    }

    // Declared first and so destroyed last: the services below keep a pointer to this scene's
    // level.
    HuntObjectScene m_Scene;
    GalleryServices m_Services;
    RecordingHuntLevelLinks m_Links;
};

TEST_F(GalleryTargetTest, TheRecordReadsItsKindAndDiscAndKeepsZeroForWhatIsMissing)
{
    RecordingTarget* target = MakeTarget(TargetDefinition("Doe", "TargetSectorCentreOffsetX='6' TargetSectorCentreOffsetY='-2'"));
    const DabbetHunterShootingGalleryTargetInfo* info = target->GetInfo();
    ASSERT_NE(nullptr, info);
    EXPECT_STREQ("Doe", info->m_DirName.CStr());
    EXPECT_EQ(TypeName("Doe").id, info->m_DirNameId.id);
    EXPECT_STREQ("A doe", info->m_DisplayName.CStr());
    // The time stands in the separate LevelTimerModifierInfo element, so this shows that one Read
    // fills the record from more than the target's own element.
    EXPECT_FLOAT_EQ(2.0f, info->m_Time);
    EXPECT_FLOAT_EQ(40.0f, info->m_TargetRadius);
    EXPECT_FLOAT_EQ(6.0f, info->m_TargetSectorCentreOffsetX);
    EXPECT_FLOAT_EQ(-2.0f, info->m_TargetSectorCentreOffsetY);
    // The arrays count from 0 while the attributes count from 1: index 1 holds Sector2Ratio, and
    // index 2 below holds Sector3Score.
    EXPECT_FLOAT_EQ(0.5f, info->m_SectorRatios[1]);
    EXPECT_EQ(25, info->m_SectorScores[2]);
    EXPECT_EQ(10, info->m_DefaultHitScore);

    DabbetHunterShootingGalleryTargetInfo empty;
    TiXmlDocument document;
    document.Parse("<Definition><DabbetHunterShootingGalleryTargetInfo><Params DirName='Buck'/>"
                   "</DabbetHunterShootingGalleryTargetInfo></Definition>");
    empty.Read(document.FirstChildElement("Definition"));
    EXPECT_STREQ("Buck", empty.m_DirName.CStr());
    EXPECT_EQ(0.0f, empty.m_TargetRadius);
    EXPECT_EQ(0.0f, empty.m_SectorRatios[0]);
    EXPECT_EQ(0, empty.m_SectorScores[0]);
    EXPECT_EQ(0, empty.m_DefaultHitScore);
    EXPECT_STREQ("", empty.m_DisplayName.CStr());
}

TEST_F(GalleryTargetTest, ATargetFlipsUpStaysByItsKindFlipsDownAndRests)
{
    struct Case
    {
        const char* kind;
        // Seconds the target stays up. Both definitions are otherwise identical, so the difference
        // comes from the kind alone.
        float upTime;
    } cases[] = {{"Doe", 3.0f}, {"DabbetBuck", 10.0f}};
    for (const Case& c : cases)
    {
        RecordingTarget* target = MakeTarget(TargetDefinition(c.kind));
        ASSERT_TRUE(target->HasBody());
        EXPECT_EQ(0, target->IsBodyActive()) << c.kind;  // after level entry
        ASSERT_NE(nullptr, target->GetTargetSprite());

        target->Play();
        EXPECT_EQ(DabbetHunterShootingGalleryTarget::kShow, target->GetTargetState());
        // Play makes the body active at once, before any step has run, so the target can be hit
        // from the start of its flip.
        EXPECT_EQ(1, target->IsBodyActive());
        // The objects' timer drives the step: the sprite plays forwards.
        m_Scene.m_Timer.Update(1.0f / 60.0f);
        EXPECT_EQ(DabbetHunterShootingGalleryTarget::kFlippingUp, target->GetTargetState());
        EXPECT_EQ(0, target->GetTargetSprite()->GetPlaybackMode());
        EXPECT_EQ(1, target->IsBodyActive());
        target->Step(0.1f);  // a sprite without a sheet has played out at once
        EXPECT_EQ(DabbetHunterShootingGalleryTarget::kUp, target->GetTargetState());

        float up = 0.0f;
        // The limit of 20 s ends the loop if the target never leaves kUp, so the test fails on the
        // time below instead of hanging. Steps of 0.25 add up exactly in a float: 12 steps make 3
        // s and 40 make 10 s.
        while (target->GetTargetState() == DabbetHunterShootingGalleryTarget::kUp && up < 20.0f)
        {
            EXPECT_EQ(1, target->IsBodyActive());
            target->Step(0.25f);
            up += 0.25f;
        }
        EXPECT_FLOAT_EQ(c.upTime, up) << c.kind;
        // Leaving kUp only marks the way down. This further step sets the sprite to mode 2,
        // against 0 on the way up, and also finishes, as there are no frames to wait for.
        target->Step(0.1f);
        EXPECT_EQ(2, target->GetTargetSprite()->GetPlaybackMode());
        EXPECT_EQ(DabbetHunterShootingGalleryTarget::kDone, target->GetTargetState());
        // Resting includes pausing the node. The target generator goes by that state: it lets its
        // current target go once it finds it paused.
        EXPECT_EQ(kSceneNodePaused, target->GetState());
        EXPECT_EQ(0, target->IsBodyActive());
    }

    // A kill flips the target down at once and adds its time.
    RecordingTarget* target = MakeTarget(TargetDefinition("DabbetBuck"));
    m_Scene.m_Level.SetTimeLimit(30.0f);
    target->Play();
    // Two steps bring the target from kShow through kFlippingUp to kUp, so the kill arrives long
    // before the 10 s of this kind are over.
    target->Step(0.1f);
    target->Step(0.1f);
    target->Kill();
    EXPECT_EQ(DabbetHunterShootingGalleryTarget::kFlipDown, target->GetTargetState());
    // The limit of 30 plus the definition's Time of 2. It is added by the kill itself, before the
    // next step.
    EXPECT_FLOAT_EQ(32.0f, m_Scene.m_Level.GetTimeLimit());
    target->Step(0.1f);
    EXPECT_EQ(DabbetHunterShootingGalleryTarget::kDone, target->GetTargetState());
    EXPECT_EQ(0, target->IsBodyActive());
}

TEST_F(GalleryTargetTest, AHitScoresByRingAtTheDepthScaleTurnedWithTheTarget)
{
    RecordingTarget* target = MakeTarget(TargetDefinition("Doe"));
    const float* at = target->GetWorldPosition();
    const Vector2 centre(at[0], at[1]);
    struct Case
    {
        float distance;
        int sector, score;
        // Sectors count inwards, 3 being the centre and 0 outside all rings. A distance equal to a
        // limit belongs to the ring outside it: 7.9 is below 40 * 0.2 = 8 and scores 100, while
        // 8.0 scores 50. Likewise 31.9 is inside 40 * 0.8 = 32 and 32.0 is not.
        const char* sound;
    } cases[] = {{7.9f, 3, 100, "bullseye"}, {8.0f, 2, 50, "hit"}, {31.9f, 1, 25, "hit"}, {32.0f, 0, 10, "hit"}};
    for (const Case& c : cases)
    {
        target->m_Sounds.clear();
        // ScoreHit returns the sector and leaves the points in the default score, replacing those
        // of the previous hit, so one target can serve all the cases.
        EXPECT_EQ(c.sector, target->ScoreHit(Vector2(centre.x + c.distance, centre.y))) << c.distance;
        EXPECT_EQ(c.score, target->GetDefaultScore()) << c.distance;
        ASSERT_EQ(1u, target->m_Sounds.size());
        EXPECT_EQ(c.sound, target->m_Sounds[0]);
    }
    // The mission report carries only whether the centre was hit, while the level links receive
    // the sector number itself.
    EXPECT_EQ((std::vector<std::string>{"1 Doe", "0 Doe", "0 Doe", "0 Doe"}), m_Services.m_Reports);
    EXPECT_EQ((std::vector<std::string>{"RecordTargetHit Doe 3", "RecordTargetHit Doe 2", "RecordTargetHit Doe 1",
                                        "RecordTargetHit Doe 0"}),
              m_Links.m_Calls);

    // A shot through the hit handling scores at the hit point.
    const Vector2 hit(centre.x, centre.y + 1.0f);
    // The last case left the score at 10, so reading 100 afterwards proves that OnHit scored this
    // point, 1 from the centre.
    target->OnHit(nullptr, nullptr, "test", &hit, nullptr, 1, 0);
    EXPECT_EQ(100, target->GetDefaultScore());

    // Depth scale 0.5: the disc and its offset halve. Turned by 90 degrees the offset (10, 0)
    // points up.
    RecordingTarget* offset = MakeTarget(TargetDefinition("Doe", "TargetSectorCentreOffsetX='10'"));
    const float* offsetAt = offset->GetWorldPosition();
    m_Services.m_DepthScale = 0.5f;
    EXPECT_FLOAT_EQ(0.5f, offset->GetDepthScale());
    // The offset 10 becomes 5 and the inner limit 8 becomes 4, so 3.9 past the moved centre is
    // still sector 3 and 4.0 is sector 2. The scale was changed after the target was made, so it
    // is read at the time of the hit.
    EXPECT_EQ(3, offset->ScoreHit(Vector2(offsetAt[0] + 5.0f + 3.9f, offsetAt[1])));
    EXPECT_EQ(2, offset->ScoreHit(Vector2(offsetAt[0] + 5.0f + 4.0f, offsetAt[1])));
    // Back to full scale before turning, so the inner limit is 8 again and only the rotation moves
    // the centre, from (10, 0) to (0, 10).
    m_Services.m_DepthScale = 1.0f;
    offset->SetRotation(90.0f);
    EXPECT_EQ(3, offset->ScoreHit(Vector2(offsetAt[0], offsetAt[1] + 10.0f)));
    EXPECT_EQ(2, offset->ScoreHit(Vector2(offsetAt[0] + 10.0f, offsetAt[1])));  // 14.1 from the turned centre
}

TEST_F(GalleryTargetTest, WithoutSpriteDestructionOrDefinitionAHitKeepsTheBaseScoreAndReportsNothing)
{
    RecordingTarget* noSprite = MakeTarget(TargetDefinition("Doe"), &NoSpritePrototype);
    RecordingTarget* noDest = MakeTarget(TargetDefinition("Doe"), &NoDestPrototype);
    RecordingTarget* noDefinition = new RecordingTarget();
    // This target does not come from the scene's helper and has no record, so the test itself
    // holds a reference to it and sets its ownership flags.
    KestStrongRef<GameObject> held(noDefinition);
    noDefinition->m_bManaged = true;
    noDefinition->m_bHeapOwned = true;
    for (RecordingTarget* target : {noSprite, noDest, noDefinition})
    {
        const float* at = target->GetWorldPosition();
        // A shot at the target's own position would be sector 3 on a complete target; -1 sets a
        // refused hit apart from sector 0, which is a scored hit outside the rings.
        EXPECT_EQ(-1, target->ScoreHit(Vector2(at[0], at[1])));
        // 7 is the DefaultScore of the definition, left as it was; without a definition the score
        // stays 0.
        EXPECT_EQ(target == noDefinition ? 0 : 7, target->GetDefaultScore());
        EXPECT_TRUE(target->m_Sounds.empty());
    }
    EXPECT_TRUE(m_Services.m_Reports.empty());
    EXPECT_TRUE(m_Links.m_Calls.empty());

    // The score shows above the destruction node, at the depth scale; nowhere without one.
    RecordingTarget* target = MakeTarget(TargetDefinition("Doe"));
    m_Services.m_DepthScale = 0.5f;
    const Vector2 offset = target->GetScoreOffset();
    // The node's local position (3, 4) times 0.5. The target's own place at (100, 200) is not part
    // of the offset.
    EXPECT_FLOAT_EQ(1.5f, offset.x);
    EXPECT_FLOAT_EQ(2.0f, offset.y);
    EXPECT_FLOAT_EQ(0.0f, noDest->GetScoreOffset().x);
    EXPECT_FLOAT_EQ(0.0f, noDest->GetScoreOffset().y);
}

TEST_F(GalleryTargetTest, ATargetSortsFromTheGroundBelowIt)
{
    m_Scene.MakeBlock(100.0f, 50.0f, 400.0f, 100.0f);
    RecordingTarget* target = MakeTarget(TargetDefinition("Doe"));
    // One above the block's y of 50, not the target's own height of 200.
    EXPECT_FLOAT_EQ(51.0f, target->GetYSortPosition().y);
    EXPECT_FLOAT_EQ(100.0f, target->GetYSortPosition().x);
}
}  // namespace
