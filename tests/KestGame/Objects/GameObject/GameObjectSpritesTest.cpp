// The sprites of a game object: those under 'main' are collected, the ones whose sheet has
// a collision mask are hit-tested, and the largest scaled frame gives the extents, the
// visual centre and the hit circle. Sheets are built in memory.

#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/GameObjectTestServices.h"

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "Support/KestSpriteTestSupport.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

namespace
{

// The tree is m_Object, then m_Root, then 'main' and 'dest'. 'main' holds the masked sprite
// directly and the plain one inside 'grp', so collecting has to go below the first level to find
// both.
class GameObjectSpritesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterSpriteTypes();
        KestTestEngineOptions options;
        options.threads = &m_Threading.m_Linux;
        m_Engine = new KestTestEngine(options);

        m_Root = new KestSceneNode();
        // TearDown never deletes the root. It is marked as managed and heap-owned, and its life
        // ends when the object lets go of it.
        m_Root->m_bManaged = true;
        m_Root->m_bHeapOwned = true;
        m_Object.SetSceneGraphRoot(m_Root);
        m_Root->SetParent(&m_Object);
        KestSceneNode* main = AddTestNode(m_Root, "main");
        m_Masked = AddSprite(main, true);
        m_Plain = AddSprite(AddTestNode(main, "grp"), false);
        AddTestNode(m_Root, "dest");
    }
    void TearDown() override
    {
        // m_Object is a member and outlives this function, so its tree is emptied by hand first.
        // Then the sheets go, and the engine they were made under goes last.
        m_Object.RemoveAllChildren();
        m_Object.SetSceneGraphRoot(nullptr);
        m_Sheets.clear();
        delete m_Engine;
    }

    /// A playing sprite under the parent on a 16 x 16 sheet, with a full mask when asked.
    KestSpriteHandle* AddSprite(KestSceneNode* parent, bool masked)
    {
        KestSpriteHandle* sprite = AddTestNode<KestSpriteHandle>(parent, "spri");
        KestSheetLayout layout;
        layout.frameCount = 1;
        layout.animated = false;
        if (masked)
            layout.mask.assign(64, 0xFF);
        // m_Sheets keeps a strong reference to each sheet, so a sheet bound to a sprite lives
        // until TearDown.
        m_Sheets.push_back(KestMakeSheet(layout));
        m_Sheets.back()->Bind(sprite, "test");
        // A sprite that is not playing is passed over by the hit test.
        sprite->Play();
        return sprite;
    }

    KestTestThreading m_Threading;
    KestTestEngine* m_Engine = nullptr;
    GameObject m_Object;
    KestSceneNode* m_Root = nullptr;
    KestSpriteHandle* m_Masked = nullptr;
    KestSpriteHandle* m_Plain = nullptr;
    std::vector<KestStrongRef<KestTestSpriteSheet>> m_Sheets;
};

}  // namespace

TEST_F(GameObjectSpritesTest, SpritesUnderMainAreCollectedAndOnlyMaskedOnesAreHitTested)
{
    m_Object.BindSceneGraph();
    ASSERT_EQ(2u, m_Object.GetAllSprites().size());
    ASSERT_EQ(1u, m_Object.GetMaskedSprites().size());
    EXPECT_EQ(m_Masked, m_Object.GetMaskedSprites()[0].Get());
    EXPECT_EQ(1, m_Object.HasCollisionMask(m_Masked));
    EXPECT_EQ(0, m_Object.HasCollisionMask(m_Plain));

    const float* at = m_Masked->GetWorldPosition();
    Vector2 point(at[0] + 1.0f, at[1] + 1.0f);
    KestSpriteHit own;
    // The sprite's own hit test supplies the expected answer. At least one flag must be set,
    // otherwise the comparison below would only match three false values. With a single masked
    // sprite, the object's answer must equal that sprite's.
    m_Masked->HitTest(point.x, point.y, &own);
    ASSERT_TRUE(own.bInBounds || own.bInFrame || own.bMaskHit);

    bool inRect = false, inFrame = false, solid = false;
    m_Object.HitTestSprites(point, &inRect, &inFrame, &solid);
    EXPECT_EQ(own.bInBounds, inRect);
    EXPECT_EQ(own.bInFrame, inFrame);
    EXPECT_EQ(own.bMaskHit, solid);

    // A hidden, transparent or paused sprite is not hit.
    m_Masked->SetTintColour(1.0f, 1.0f, 1.0f, 0.0f);
    // The three flags still hold the earlier hit, so this call also has to clear them.
    m_Object.HitTestSprites(point, &inRect, &inFrame, &solid);
    EXPECT_FALSE(inRect || inFrame || solid);
    // The tint is made opaque again first, so that the next miss can come only from the pause.
    m_Masked->SetTintColour(1.0f, 1.0f, 1.0f, 1.0f);
    m_Masked->Pause();
    m_Object.HitTestSprites(point, &inRect, &inFrame, &solid);
    EXPECT_FALSE(inRect || inFrame || solid);

    m_Object.ClearMaskedSprites();
    EXPECT_TRUE(m_Object.GetMaskedSprites().empty());
}

TEST_F(GameObjectSpritesTest, ExtentsAreTheLargestScaledFrame)
{
    // The 16 x 16 frame becomes 48 x 32, larger than the unscaled masked sprite. Sprites without a
    // mask therefore count for the extents.
    m_Plain->SetScale(3.0f, 2.0f);
    m_Object.BindSceneGraph();
    float width = 0.0f, height = 0.0f;
    m_Object.GetSpriteExtents(&width, &height);
    EXPECT_FLOAT_EQ(48.0f, width);
    EXPECT_FLOAT_EQ(32.0f, height);

    m_Object.SetPosition(10.0f, 20.0f);
    // The centre lies half the height above the position: 20 + 32 / 2 = 36. The x coordinate is
    // that of the position.
    Vector2 centre = m_Object.GetVisualCentre();
    EXPECT_FLOAT_EQ(10.0f, centre.x);
    EXPECT_FLOAT_EQ(36.0f, centre.y);
    Vector2 circleCentre;
    float radius = 0.0f;
    // The radius is half the larger extent, 48 / 2 = 24, around the visual centre.
    m_Object.GetHitCircle(&circleCentre, &radius);
    EXPECT_FLOAT_EQ(24.0f, radius);
    EXPECT_FLOAT_EQ(36.0f, circleCentre.y);
    // The distance is taken from the position (10, 20), not from the visual centre: 3 * 3 + 4 * 4
    // = 25. The limit is a squared distance and is exclusive, so 26 accepts the point and 25 does
    // not.
    EXPECT_EQ(1, m_Object.IsWithinSquaredDistance(Vector2(13.0f, 24.0f), 26.0f));
    EXPECT_EQ(0, m_Object.IsWithinSquaredDistance(Vector2(13.0f, 24.0f), 25.0f));

    GameObject empty;
    // The variables still hold 48 and 32, so the zeros have to be written by the call.
    empty.GetSpriteExtents(&width, &height);
    EXPECT_FLOAT_EQ(0.0f, width);
    EXPECT_FLOAT_EQ(0.0f, height);
}
