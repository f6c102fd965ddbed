/*
 * Tests a grid of five columns by three rows of anchor nodes that a HUD layout is loaded into. The
 * tests write small layout files into the fixture's folder, load them by a shared base path, and
 * judge the result by which anchors exist and how many children each holds. Child counts differ
 * between candidate files, so a count also tells which file was read. GetAnchor makes a missing
 * anchor while FindAnchor only looks, so checks after a load use FindAnchor. The fixture's game,
 * graphics and engine supply the camera, the texture pack size and the debug menu that a grid
 * consults.
 */
#include "KestGame/GameStates/ScreenAlignedNodes.h"

#include "GameStatesTestSupport.h"
#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace
{
// Adds file helpers and anchor counting to the shared game-state fixture.
class ScreenAlignedNodesTest : public GameStatesTest
{
protected:
    /// Gives the file the XML file's modification time plus the seconds.
    void SetTimeAfter(const std::string& name, const std::string& reference, int seconds)
    {
        // Both files must already exist, or last_write_time throws. Setting the time outright
        // keeps the age tests independent of how quickly the files were written. Negative seconds
        // make the file older than its reference.
        const std::filesystem::file_time_type base = std::filesystem::last_write_time(m_Dir / reference);
        std::filesystem::last_write_time(m_Dir / name, base + std::chrono::seconds(seconds));
    }
    /// Writes a binary node file of count scene nodes with the engine's node writer.
    void WriteBinary(const std::string& name, int count)
    {
        // Folders that already exist are left as they are, so the helper can be called repeatedly
        // for one path.
        std::filesystem::create_directories(std::filesystem::path(m_Dir / name).parent_path());
        FileHandle handle = GetMainFileSystem()->Open(name.c_str(), OpenModeWrite, FileLocationBundle, 0);
        // A failed ASSERT leaves only this helper; the calling test runs on and then fails on its
        // own child counts.
        ASSERT_NE(0, handle);
        BinaryNodeWriter writer;
        ASSERT_EQ(1, writer.SetFile(handle));
        for (int i = 0; i < count; ++i)
        {
            // Default nodes are enough, because the tests look only at how many arrive.
            KestSceneNode node;
            writer.VisitChildNode("Node", &node);
        }
        // The writer is closed before its handle, so that anything it still has to write finds the
        // file open.
        writer.Close();
        GetMainFileSystem()->Close(&handle);
    }
    // Gives -1 for a missing anchor, which keeps it distinct from an anchor that exists but is
    // empty (0).
    static int Children(SlideTransitionNode* anchor) { return anchor ? anchor->GetChildCount() : -1; }
    // Counts with FindAnchor, since GetAnchor would create the missing anchors and the answer
    // would come out as 15 every time.
    int AnchorCount(ScreenAlignedNodes& grid)
    {
        int count = 0;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 5; ++column)
                count += grid.FindAnchor(column, row) ? 1 : 0;
        return count;
    }
};

TEST_F(ScreenAlignedNodesTest, PositionsComeFromTheHudCameraOnceAtConstruction)
{
    // The two fractions place the inner columns across the 480-wide view: 0.3075 * 480 = 147.6 and
    // 0.8 * 480 = 384. Row 0 is the top and has the largest y.
    ScreenAlignedNodes grid(nullptr, 0.3075f, 0.8f);
    const float columns[5] = {0.0f, 147.6f, 240.0f, 384.0f, 480.0f};
    const float rows[3] = {320.0f, 160.0f, 0.0f};
    for (int c = 0; c < 5; ++c)
        EXPECT_NEAR(columns[c], grid.GetColumnPosition(c), 1e-3f) << c;
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(rows[r], grid.GetRowPosition(r), 1e-3f) << r;

    // The bounds change after construction but before the corner anchor is made. The anchor still
    // lands at (480, 320), so it is placed from the stored positions and not from the camera's
    // present bounds.
    SetHudBounds(-100.0f, 100.0f, -50.0f, 50.0f);
    SlideTransitionNode* corner = grid.GetAnchor(4, 0);
    ASSERT_TRUE(corner);
    float x = 0.0f, y = 0.0f;
    corner->GetPosition(x, y);
    EXPECT_FLOAT_EQ(480.0f, x);
    EXPECT_FLOAT_EQ(320.0f, y);
}

TEST_F(ScreenAlignedNodesTest, WithoutOrthographicBoundsThePositionsStayZero)
{
    // Covers both ways of having no usable bounds: a camera with a perspective projection, then no
    // game at all.
    m_Game->GetCamera(1)->SetPerspective(60.0f, 1.5f, 1.0f, 100.0f);
    ScreenAlignedNodes withPerspective;
    m_Game.reset();
    ScreenAlignedNodes withoutGame;
    for (int c = 0; c < 5; ++c)
    {
        EXPECT_EQ(0.0f, withPerspective.GetColumnPosition(c));
        EXPECT_EQ(0.0f, withoutGame.GetColumnPosition(c));
    }
    for (int r = 0; r < 3; ++r)
    {
        EXPECT_EQ(0.0f, withPerspective.GetRowPosition(r));
        EXPECT_EQ(0.0f, withoutGame.GetRowPosition(r));
    }
}

TEST_F(ScreenAlignedNodesTest, GetAnchorCreatesNamedAnchorsOnceAndRefusesOutsideTheGrid)
{
    ScreenAlignedNodes grid;
    SlideTransitionNode* centre = grid.GetAnchor(2, 1);
    ASSERT_TRUE(centre);
    EXPECT_EQ(TypeId('m', 'c', 'e', 'n'), centre->GetName());
    EXPECT_EQ(&grid, centre->GetParent());
    float x = 0.0f, y = 0.0f;
    centre->GetPosition(x, y);
    EXPECT_FLOAT_EQ(240.0f, x);
    EXPECT_FLOAT_EQ(160.0f, y);
    // A second request returns the same node and adds no child.
    EXPECT_EQ(centre, grid.GetAnchor(2, 1));
    EXPECT_EQ(1, grid.GetChildCount());

    const char* names[3][5] = {{"tlef", "tlcc", "tcen", "trcc", "trig"},
                               {"mlef", "mlcc", "mcen", "mrcc", "mrig"},
                               {"blef", "blcc", "bcen", "brcc", "brig"}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 5; ++column)
        {
            const char* n = names[row][column];
            EXPECT_EQ(TypeId(n[0], n[1], n[2], n[3]), grid.GetAnchor(column, row)->GetName());
        }
    // Fifteen and not sixteen: the centre made earlier is reused when the loop reaches column 2,
    // row 1.
    EXPECT_EQ(15, grid.GetChildCount());

    KestTestLog log;
    // Pairs are column, then row. They step one past the end and one before the start on each
    // axis.
    const int outside[4][2] = {{5, 0}, {-1, 1}, {0, 3}, {2, -1}};
    for (const auto& cell : outside)
        EXPECT_EQ(nullptr, grid.GetAnchor(cell[0], cell[1]));
    EXPECT_TRUE(log.Contains("outside the grid"));
    EXPECT_EQ(15, grid.GetChildCount());
}

TEST_F(ScreenAlignedNodesTest, LoadReadsOneFileForEachAnchorRowByRow)
{
    Write("UI/HUD/HUDTopLeft.xml", NodeFile("<scnn Name=\"node\"/><scnn Name=\"node\"/>"));
    Write("UI/HUD/HUDBottomRight.xml", NodeFile("<scnn Name=\"node\"/>"));
    ScreenAlignedNodes grid;
    // The anchor's place name and the extension are appended straight to the base path, so
    // "UI//HUD//HUD" leads to "HUDTopLeft.xml". Places without a file get no anchor.
    grid.Load("UI//HUD//HUD", 0, nullptr, 0);

    EXPECT_EQ(2, Children(grid.FindAnchor(0, 0)));
    EXPECT_EQ(1, Children(grid.FindAnchor(4, 2)));
    EXPECT_EQ(2, AnchorCount(grid));
    // The anchor is already playing after Load, with no call to PlayAnchors.
    EXPECT_EQ(kSceneNodePlaying, grid.FindAnchor(0, 0)->GetState());
    // The debug menu receives the file name without folder or extension, in load order: the top
    // row comes before the bottom one.
    const std::vector<std::string>& names = m_Engine->DebugMenu().m_AddedNames;
    ASSERT_EQ(2u, names.size());
    EXPECT_EQ("HUDTopLeft", names[0]);
    EXPECT_EQ("HUDBottomRight", names[1]);

    grid.PauseAnchors();
    EXPECT_EQ(kSceneNodePaused, grid.FindAnchor(0, 0)->GetState());
    EXPECT_EQ(kSceneNodePaused, grid.FindAnchor(4, 2)->GetState());
    grid.PlayAnchors();
    EXPECT_EQ(kSceneNodePlaying, grid.FindAnchor(4, 2)->GetState());
}

TEST_F(ScreenAlignedNodesTest, TheBaseFileServesOnlyTheMiddleCentreAndOnlyWithoutItsOwnFile)
{
    Write("UI/HUD/HUD.xml", NodeFile("<scnn Name=\"node\"/><scnn Name=\"node\"/><scnn Name=\"node\"/>"));
    {
        ScreenAlignedNodes grid;
        grid.Load("UI//HUD//HUD", 0, nullptr, 0);
        EXPECT_EQ(3, Children(grid.FindAnchor(2, 1)));
        EXPECT_EQ(1, AnchorCount(grid));
    }
    Write("UI/HUD/HUDMiddleCenter.xml", NodeFile("<scnn Name=\"node\"/>"));
    // A new grid is needed, because loading into the first with 0 would add to its three nodes.
    // One child, not four, shows that the base file is left out once the centre has its own.
    ScreenAlignedNodes grid;
    grid.Load("UI//HUD//HUD", 0, nullptr, 0);
    EXPECT_EQ(1, Children(grid.FindAnchor(2, 1)));
    EXPECT_EQ(1, AnchorCount(grid));
}

TEST_F(ScreenAlignedNodesTest, ReloadEmptiesTheAnchorsAndDropsThoseWhoseFileHasGone)
{
    Write("UI/Pop/TopLeft.xml", NodeFile("<scnn Name=\"node\"/>"));
    Write("UI/Pop/BottomCenter.xml", NodeFile("<scnn Name=\"node\"/><scnn Name=\"node\"/>"));
    ScreenAlignedNodes grid;
    grid.Load("UI/Pop/", 0, nullptr, 0);
    // With 0 as the second argument the nodes are added to those already there, so two loads
    // double the counts: 1 becomes 2 and 2 becomes 4.
    grid.Load("UI/Pop/", 0, nullptr, 0);
    EXPECT_EQ(2, Children(grid.FindAnchor(0, 0)));
    EXPECT_EQ(4, Children(grid.FindAnchor(2, 2)));

    // With 1 the anchors are emptied first, so the counts return to those of a single load.
    grid.Load("UI/Pop/", 1, nullptr, 0);
    EXPECT_EQ(1, Children(grid.FindAnchor(0, 0)));
    EXPECT_EQ(2, Children(grid.FindAnchor(2, 2)));

    std::filesystem::remove(m_Dir / "UI/Pop/TopLeft.xml");
    // Without emptying, an anchor whose file has gone keeps its existing child.
    grid.Load("UI/Pop/", 0, nullptr, 0);
    ASSERT_TRUE(grid.FindAnchor(0, 0));
    EXPECT_EQ(1, Children(grid.FindAnchor(0, 0)));

    // This reference keeps the node alive once the grid lets go of it, so its parent can still be
    // read below.
    KestStrongRef<SlideTransitionNode> dropped(grid.FindAnchor(0, 0));
    grid.Load("UI/Pop/", 1, nullptr, 0);
    EXPECT_EQ(nullptr, grid.FindAnchor(0, 0));
    EXPECT_EQ(nullptr, dropped->GetParent());
    EXPECT_EQ(1, grid.GetChildCount());
    EXPECT_EQ(2, Children(grid.FindAnchor(2, 2)));
}

TEST_F(ScreenAlignedNodesTest, TheBinaryVariantIsReadOnlyWhenAsNewAsTheXmlAndReadable)
{
    // The texture pack size names the folder searched for the binary variant, here "1024x768".
    m_Graphics->SetTexPackSize(1024, 768);
    const std::string xml = "UI/HUD/HUDTopLeft.xml";
    const std::string binary = "PlatformSpecific/1024x768/UI/HUD/HUDTopLeft.bxml";
    enum Binary
    {
        kThreeNodes,
        kDamaged,
        kMissing,
    };
    struct Case
    {
        const char* what;
        // Offset of the binary's time from the XML's, negative for older. The cases at -5 and -6
        // pin the edge: five seconds older is still read, giving three children, while six falls
        // back to the XML's one. Not used when there is no binary.
        int secondsAfter;
        Binary binary;
        int expectedChildren;
    };
    const Case cases[] = {
        {"fresh binary", 2, kThreeNodes, 3},
        {"binary written just before the XML", -5, kThreeNodes, 3},
        {"stale binary", 10, kThreeNodes, 1},
        {"XML edited after the binary", -6, kThreeNodes, 1},
        {"damaged binary", 0, kDamaged, 1},
        {"no binary", 0, kMissing, 1},
    };
    for (const Case& c : cases)
    {
        Write(xml, NodeFile("<scnn Name=\"node\"/>"));
        // Clears the binary left by the previous case, so that kMissing really has none. Removing
        // a file that is not there is no error.
        std::filesystem::remove(m_Dir / binary);
        if (c.binary != kMissing)
        {
            if (c.binary == kDamaged)
                Write(binary, "KENO-not-a-node-file");
            else
                WriteBinary(binary, 3);
            SetTimeAfter(binary, xml, c.secondsAfter);
        }

        KestTestLog log;
        ScreenAlignedNodes grid;
        grid.Load("UI//HUD//HUD", 0, nullptr, 0);
        EXPECT_EQ(c.expectedChildren, Children(grid.FindAnchor(0, 0))) << c.what;
        // A damaged binary is the one case allowed to log; the others must load silently.
        if (c.binary != kDamaged)
        {
            EXPECT_TRUE(log.Messages().empty()) << c.what;
        }
    }

    // With no valid pack size the binary is passed over although its time equals the XML's, so the
    // count is 1 and not 3.
    m_Graphics->SetTexPackSize(-1, -1);
    WriteBinary(binary, 3);
    SetTimeAfter(binary, xml, 0);
    ScreenAlignedNodes grid;
    grid.Load("UI//HUD//HUD", 0, nullptr, 0);
    EXPECT_EQ(1, Children(grid.FindAnchor(0, 0)));
}

TEST_F(ScreenAlignedNodesTest, LoadOffsetsDepthsAndAssignsTheCamera)
{
    // The quad is nested inside "page" while the button is a direct child, so the depth offset is
    // checked below the top level of the layout.
    Write("UI/Tut/PageTopLeft.xml", NodeFile("<scnn Name=\"page\" numc=\"1\"><prim Name=\"quad\"/></scnn><butt Name=\"okay\"/>"));
    ScreenAlignedNodes grid;
    KestCamera* camera = m_Game->GetCamera(1);
    grid.Load("UI/Tut/Page", 0, camera, 7);

    SlideTransitionNode* anchor = grid.FindAnchor(0, 0);
    ASSERT_TRUE(anchor);
    KestSceneNode* prim = anchor->FindChild(TypeId('q', 'u', 'a', 'd'), 1, *KestPrimitiveHandle::StaticType());
    // The camera passed to Load must reach the button itself.
    KestButton* button =
        NodeCast<KestButton>(anchor->FindChild(TypeId('o', 'k', 'a', 'y'), 1, *KestButton::StaticType()));
    ASSERT_TRUE(prim);
    ASSERT_TRUE(button);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    prim->GetPosition(x, y, z);
    EXPECT_FLOAT_EQ(7.0f, z);
    EXPECT_EQ(camera, button->GetCamera());
}

TEST_F(ScreenAlignedNodesTest, PathsThatDoNotFitSkipTheAnchorWithALogLine)
{
    // Folders of 50 characters: 5 of them and the file name overflow 260 bytes.
    const std::string folder = std::string(49, 'x') + "/";
    // 3 + 5 * 50 = 253 characters, and "TopLeft.xml" adds 11, making 264. The file is really
    // written, so the missing anchor comes from the length and not from an absent file.
    const std::string longBase = "UI/" + folder + folder + folder + folder + folder;
    Write(longBase + "TopLeft.xml", NodeFile("<scnn Name=\"node\"/>"));
    KestTestLog log;
    ScreenAlignedNodes grid;
    grid.Load(longBase.c_str(), 0, nullptr, 0);
    EXPECT_EQ(0, AnchorCount(grid));
    EXPECT_TRUE(log.Contains("too long"));

    // A long layout path that still fits is read, its binary variant's path formed beside it.
    m_Graphics->SetTexPackSize(1024, 768);
    // 3 + 4 * 50 + 30 = 233 characters, or 244 with "TopLeft.xml", which fits. The binary's path
    // has 26 more in front and an extension one letter longer, 271 in all, yet the XML must still
    // be read.
    const std::string base = "UI/" + folder + folder + folder + folder + std::string(30, 'y');
    Write(base + "TopLeft.xml", NodeFile("<scnn Name=\"node\"/>"));
    log.Clear();
    ScreenAlignedNodes grid2;
    grid2.Load(base.c_str(), 0, nullptr, 0);
    EXPECT_EQ(1, AnchorCount(grid2));
}

TEST_F(ScreenAlignedNodesTest, ACopyRebindsItsHoldersToItsOwnAnchors)
{
    Write("UI/Pop/TopLeft.xml", NodeFile("<scnn Name=\"node\"/>"));
    Write("UI/Pop/MiddleRight.xml", NodeFile("<scnn Name=\"node\"/><scnn Name=\"node\"/>"));
    ScreenAlignedNodes grid;
    grid.Load("UI/Pop/", 0, nullptr, 0);
    grid.SetName(TypeId('g', 'r', 'i', 'd'));

    KestStrongRef<KestSceneNode> copy = grid.Copy();
    ASSERT_TRUE(copy.Get());
    // The exact type is checked first, because the static_cast below relies on it.
    ASSERT_EQ(*ScreenAlignedNodes::StaticType(), *copy->GetType());
    ScreenAlignedNodes* copied = static_cast<ScreenAlignedNodes*>(copy.Get());
    EXPECT_EQ(2, AnchorCount(*copied));
    SlideTransitionNode* right = copied->FindAnchor(4, 1);
    ASSERT_TRUE(right);
    // Were the copy's holders still bound to the source's anchors, this would be the same node,
    // with the source as its parent.
    EXPECT_NE(grid.FindAnchor(4, 1), right);
    EXPECT_EQ(copied, right->GetParent());
    EXPECT_EQ(TypeId('m', 'r', 'i', 'g'), right->GetName());
    EXPECT_EQ(2, right->GetChildCount());
    // Copying does not fill in places that had no anchor in the source.
    EXPECT_EQ(nullptr, copied->FindAnchor(2, 1));
}
} // namespace
