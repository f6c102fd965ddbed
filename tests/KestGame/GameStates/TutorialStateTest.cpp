// Tutorials: the library file's entries and their attributes, the message filter of a page,
// the frame's buttons, completion told to the level once, missing libraries, refused names,
// a next page that does not exist, the two frames taking turns and a page's pushes.

#include "PopUpStatesTestSupport.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/Manager/Game/SaveTestGame.h"
#include "KestGame/Manager/Game/GameBaseServices.h"
#include "Support/KestLevelTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
/// A level that counts "TutorialComplete" from "TutorialState".
class TutorialLevel : public Level
{
public:
    // Derived from the class name, which has to match the name used when registering the class and
    // in the level catalogue.
    static const TypeId* StaticType()
    {
        static const TypeId s_Type = LevelClassId("TutorialLevel");
        return &s_Type;
    }
    const TypeId* GetType() const override { return StaticType(); }
    // Either pointer may be null, so both are tested before they are read. Sender and message must
    // both match for the count to rise, and every message is answered with 0.
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        static const TypeName s_State("TutorialState");
        static const TypeName s_Complete("TutorialComplete");
        if (sender && message && *sender == s_State.id && *message == s_Complete.id)
            ++s_Completions;
        return 0;
    }
    // Static because the level is created through the catalogue and the tests hold no pointer to
    // it. It survives from test to test, so the fixture sets it back to zero.
    static int s_Completions;
};
int TutorialLevel::s_Completions = 0;

/// A page during which the player may not aim.
class AimBlockingPage : public TutorialPage
{
public:
    bool BlocksAiming() override { return true; }
};

/// A page that names a next page that does not exist.
class LostPage : public TutorialPage
{
public:
    // No library below has a page of this name, so moving on from this page has to fail its
    // lookup.
    const char* GetNextPageName() override { return "Nowhere"; }
};

// Wraps the entries in the root element that the tutorial reader accepts. The same entries under
// the plain node file root are refused, as a test below shows.
std::string Library(const std::string& entries)
{
    return "<KestXMLDescriptiveNodeFile Version=\"1\"><Tutorials>" + entries + "</Tutorials></KestXMLDescriptiveNodeFile>";
}

class TutorialStateTest : public PopUpStatesTest
{
protected:
    void AfterSetUp() override
    {
        // Comes first because the lines after it use the game and the folder that the base fixture
        // sets up.
        PopUpStatesTest::AfterSetUp();
        // A function-local static, so the classes are registered once in the process however many
        // tests run.
        static bool s_Registered = RegisterLevelClass<TutorialLevel>("TutorialLevel") &&
                                   RegisterNodeType<LostPage, TutorialPage>(TypeId(Fnv1aString("LostPage"), 0)) &&
                                   RegisterNodeType<AimBlockingPage, TutorialPage>(
                                       TypeId(Fnv1aString("AimBlockingPage"), 0));
        (void)s_Registered;
        std::string catalogue = SaveTestCatalogueXml();
        // Searches from the start after each replacement. This terminates because the new name
        // does not contain \"TestLevel\"; 9 is the length of that name.
        for (size_t at = catalogue.find("TestLevel"); at != std::string::npos; at = catalogue.find("TestLevel"))
            catalogue.replace(at, 9, "TutorialLevel");
        Write("Levels/Levels.xml", catalogue);
        ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
        // A finished tutorial reports to the current level, so without one set here the completion
        // count would stay at zero.
        m_Game->GetLevelMgr().SetCurrentLevel(m_Game->GetLevelMgr().FindLevel("Jungle", LevelSetTypeId("Story"), "J1"));
        TutorialLevel::s_Completions = 0;
        // The frame has both buttons in one panel at the middle left. The tests rely on that
        // position and on the button names when they look up frame nodes and send messages.
        WriteAnchor("Tutorials/DefaultFrame", "MiddleLeft",
                    "<sion Name=\"main\" numc=\"2\"><butt Name=\"next\"/><butt Name=\"okay\"/></sion>");
    }
};
} // namespace

TEST_F(TutorialStateTest, TheLibraryEndsAtANamelessEntryAndReadsItsAttributes)
{
    const std::string longName(300, 'L');
    // Only One and Two should remain: the overlong name is skipped and reading goes on, while the
    // entry without a name stops it before Three.
    Write("Tutorials/Intro/Tutorials.xml",
          Library("<Tutorial Name=\"One\" BlockLowerLayers=\"yes\" FilterStateName=\"Shop\" FilterSenderName=\"ok\" "
                  "FilterMessageName=\"rel\"/>"
                  "<Tutorial Name=\"" + longName + "\"/>"
                  "<Tutorial Name=\"Two\" ClassName=\"NotRegistered\"/>"
                  "<Tutorial ClassName=\"X\"/>"
                  "<Tutorial Name=\"Three\"/>"));
    TutorialState state;
    KestTestLog log;
    ASSERT_EQ(1, state.Setup("Tutorials/Intro", nullptr, 0));
    ASSERT_EQ(2u, state.GetTutorials().GetCount());
    EXPECT_TRUE(log.Contains("too long"));  // refused, never cut to another page
    TutorialPage* one = state.GetTutorials().GetPage(0);
    // The value \"yes\" does not read as true, while leaving the attribute out, as page Two does,
    // keeps blocking on.
    EXPECT_FALSE(one->BlocksLowerLayers());
    EXPECT_EQ("Shop", one->GetFilterStateName());
    // Names shorter than four characters are padded with spaces, so \"ok\" becomes 'o', 'k', ' ',
    // ' '.
    EXPECT_EQ(TypeId('o', 'k', ' ', ' '), one->GetFilterSender());
    EXPECT_EQ(TypeId('r', 'e', 'l', ' '), one->GetFilterMessage());
    TutorialPage* two = state.GetTutorials().GetPage(1);
    EXPECT_TRUE(two->BlocksLowerLayers());
    EXPECT_EQ(*TutorialPage::StaticType(), *two->GetType());  // a plain page
    // Asking for the index just past the last page answers null.
    EXPECT_EQ(nullptr, state.GetTutorials().GetPage(2));
    int index = -1;
    // The search ignores case: \"two\" finds Two and writes its position, 1, over the initial -1.
    EXPECT_EQ(two, state.GetTutorials().FindPageByName("two", &index));
    EXPECT_EQ(1, index);
    // Setup() alone registers the message filter; this state was never pushed.
    EXPECT_TRUE(state.IsFilterRegistered());
}

TEST_F(TutorialStateTest, AFilteringPageLetsOnlyItsMessageThroughWhichCompletesIt)
{
    // The first page names state, sender and message; the second leaves out the message, which
    // makes its filter incomplete.
    Write("Tutorials/Filter/Tutorials.xml",
          Library("<Tutorial Name=\"Wait\" FilterStateName=\"Shop\" FilterSenderName=\"buy\" FilterMessageName=\"rel\"/>"
                  "<Tutorial Name=\"Open\" FilterStateName=\"Shop\" FilterSenderName=\"buy\"/>"));
    TutorialState* tutorial = new TutorialState();
    ASSERT_EQ(1, tutorial->Setup("Tutorials/Filter", nullptr, 0));
    m_Game->PushState(tutorial, kPlaceTop);
    AskingState* shop = new AskingState("Shop", false);
    AskingState* other = new AskingState("Other", false);
    m_Game->PushState(shop, kPlaceBottom);
    m_Game->PushState(other, kPlaceBottom);
    Frames(1);
    const TypeId buy('b', 'u', 'y', ' ');
    const TypeId sell('s', 'e', 'l', 'l');
    // FilterStateMessage answers 1 for a swallowed message and 0 for one let through. Each of
    // these three calls gets one part wrong: the sender, then the message, then the state. None of
    // them may move the page.
    EXPECT_EQ(1, m_Game->FilterStateMessage(shop, &sell, &ButtonReleaseMessageId()));
    EXPECT_EQ(1, m_Game->FilterStateMessage(shop, &buy, &ButtonDownMessageId()));
    EXPECT_EQ(1, m_Game->FilterStateMessage(other, &buy, &ButtonReleaseMessageId()));
    EXPECT_EQ(0, tutorial->GetTutorials().GetCurrentIndex());
    EXPECT_EQ(0, m_Game->FilterStateMessage(shop, &buy, &ButtonReleaseMessageId()));  // through, and done
    // The matching message completes the page, but the index is read only after a frame has let
    // the tutorial move on.
    Frames(1);
    EXPECT_EQ(1, tutorial->GetTutorials().GetCurrentIndex());
    // The second page's filter has no message: it swallows nothing.
    EXPECT_EQ(0, m_Game->FilterStateMessage(other, &sell, &ButtonReleaseMessageId()));

    // The frame's 'okay' counts only once the frame has stopped sliding; on the last page it
    // ends the tutorial; the level hears it once; the filter goes with the state.
    const TypeId okay('o', 'k', 'a', 'y');
    // The frame is still sliding in, so the okay sent next must be ignored. Without this check the
    // test could pass for the wrong reason.
    ASSERT_FALSE(tutorial->AreFramesIdle());
    tutorial->HandleMessage(&okay, &ButtonReleaseMessageId());
    EXPECT_EQ(0, TutorialLevel::s_Completions);
    ASSERT_GT(FramesUntil([&] { return tutorial->AreFramesIdle(); }), 10);
    EXPECT_EQ(1, tutorial->GetTutorials().GetCurrentIndex());
    EXPECT_EQ(m_Game->FindTutorialState(), tutorial);
    // Index 1 is the last of two pages, so this okay ends the tutorial. The state stays in the
    // list for more than 10 further frames before it goes.
    tutorial->HandleMessage(&okay, &ButtonReleaseMessageId());
    EXPECT_GT(FramesUntil([&] { return m_Game->FindTutorialState() == nullptr; }), 10);
    EXPECT_EQ(1, TutorialLevel::s_Completions);
    const TypeId sellAgain('s', 'e', 'l', 'l');
    // The same sender and message were swallowed at the start. They pass now because the filter
    // went with the tutorial.
    EXPECT_EQ(0, m_Game->FilterStateMessage(shop, &sellAgain, &ButtonReleaseMessageId()));
}

TEST_F(TutorialStateTest, OnePageShowsOkayAndPausesNextAndAMissingLibraryFinishesAtOnce)
{
    Write("Tutorials/Single/Tutorials.xml", Library("<Tutorial Name=\"Only\"/>"));
    TutorialState single;
    ASSERT_EQ(1, single.Setup("Tutorials/Single", nullptr, 0));
    // True asks for the okay button and false for next. With a single page there is nothing to
    // move on to, so next is paused.
    ASSERT_NE(nullptr, single.GetFrameButton(true));
    ASSERT_NE(nullptr, single.GetFrameButton(false));
    EXPECT_EQ(kSceneNodePlaying, single.GetFrameButton(true)->GetState());
    EXPECT_EQ(kSceneNodePaused, single.GetFrameButton(false)->GetState());

    // A library the descriptive reader refuses (another root) gives no page either.
    Write("Tutorials/Wrong/Tutorials.xml",
          NodeFile("<Tutorials><Tutorial Name=\"Only\"/></Tutorials>"));
    TutorialState wrong;
    EXPECT_EQ(0, wrong.Setup("Tutorials/Wrong", nullptr, 0));

    // Setup() fails, yet the state may still be pushed. It must then leave on its first frame and
    // not stay on screen without a page.
    TutorialState* missing = new TutorialState();
    EXPECT_EQ(0, missing->Setup("Tutorials/Nowhere", nullptr, 0));
    m_Game->PushState(missing, kPlaceTop);
    Frames(1);
    EXPECT_EQ(nullptr, m_Game->FindTutorialState());
}

TEST_F(TutorialStateTest, ANextPageThatDoesNotExistEndsTheTutorial)
{
    // Second exists but isn't the page that First names, so the tutorial must not fall back to the
    // following entry.
    Write("Tutorials/Lost/Tutorials.xml",
          Library("<Tutorial Name=\"First\" ClassName=\"LostPage\"/><Tutorial Name=\"Second\"/>"));
    TutorialState* tutorial = new TutorialState();
    ASSERT_EQ(1, tutorial->Setup("Tutorials/Lost", nullptr, 0));
    m_Game->PushState(tutorial, kPlaceTop);
    Frames(1);
    KestTestLog log;
    const TypeId next('n', 'e', 'x', 't');
    // Sent to the page itself and not to the tutorial, so there is no need to wait for the frame
    // to stop sliding.
    tutorial->GetTutorials().GetPage(0)->HandleMessage(&next, &ButtonReleaseMessageId());
    Frames(3);
    EXPECT_TRUE(log.Contains("not found"));
    EXPECT_EQ(nullptr, m_Game->FindTutorialState());
    // Ending because of a missing page still counts as completing the tutorial, and the level
    // hears of it once.
    EXPECT_EQ(1, TutorialLevel::s_Completions);
}

TEST_F(TutorialStateTest, TheGamesServicesAnswerWhetherTheCurrentPageBlocksAiming)
{
    GameBaseServices services(m_Game.get());
    EXPECT_EQ(0, services.IsAimingBlockedByTutorial());  // no tutorial
    Write("Tutorials/Aim/Tutorials.xml",
          Library("<Tutorial Name=\"Hold\" ClassName=\"AimBlockingPage\"/><Tutorial Name=\"Free\"/>"));
    TutorialState* tutorial = new TutorialState();
    ASSERT_EQ(1, tutorial->Setup("Tutorials/Aim", nullptr, 0));
    m_Game->PushState(tutorial, kPlaceTop);
    Frames(1);
    ASSERT_EQ(tutorial, m_Game->FindTutorialState());
    // The answer comes from the page being shown: Hold is an AimBlockingPage and is first in the
    // library.
    EXPECT_EQ(1, services.IsAimingBlockedByTutorial());
    const TypeId next('n', 'e', 'x', 't');
    tutorial->GetTutorials().GetPage(0)->HandleMessage(&next, &ButtonReleaseMessageId());
    Frames(3);
    // The tutorial must still be there, or the 0 below would only repeat the answer for having no
    // tutorial.
    ASSERT_EQ(tutorial, m_Game->FindTutorialState());
    EXPECT_EQ(0, services.IsAimingBlockedByTutorial());  // the second page lets the player aim
}

TEST_F(TutorialStateTest, PagesTakeTurnsInTwoFramesAndAPagePushesAboveItsTutorial)
{
    // Three pages are the least that bring the first frame back: A uses frame 0, B frame 1 and C
    // frame 0 again.
    Write("Tutorials/Turns/Tutorials.xml",
          Library("<Tutorial Name=\"A\"/><Tutorial Name=\"B\"/><Tutorial Name=\"C\"/>"));
    // The page name comes directly before \"PlayingArena\", so this file belongs to page A alone.
    Write("Tutorials/Turns/APlayingArena.xml", NodeFile("<butt Name=\"tap \"/>"));
    TutorialState* tutorial = new TutorialState();
    ASSERT_EQ(1, tutorial->Setup("Tutorials/Turns", nullptr, 0));
    ASSERT_NE(nullptr, tutorial->GetFrameCopy());
    ASSERT_LT(0, tutorial->GetChildCount());
    EXPECT_EQ(*ScreenAlignedNodes::StaticType(), *tutorial->GetChild(0)->GetType());  // the frame is the state's
    // The arena's buttons look through the world camera.
    KestButton* tap = static_cast<KestButton*>(
        tutorial->GetTutorials().GetPage(0)->GetArena().FindChild(TypeId('t', 'a', 'p', ' '), 0, TypeId('b', 'u', 't', 't')));
    ASSERT_NE(nullptr, tap);
    EXPECT_EQ(m_Game->GetCamera(0), tap->GetCamera());

    // Anchors are numbered row by row: row times the column count plus column. Middle left is row
    // 1, column 0.
    const int middleLeft = 1 * ScreenAlignedNodes::kColumnCount + 0;
    KestSceneNode* frame0 = tutorial->GetFrameNode(0, middleLeft);
    KestSceneNode* frame1 = tutorial->GetFrameNode(1, middleLeft);
    ASSERT_TRUE(frame0 && frame1);
    // The two frames must have separate panels and buttons, since one slides out while the other
    // slides in.
    EXPECT_NE(frame0, frame1);
    ASSERT_TRUE(tutorial->GetFrameButton(0, false) && tutorial->GetFrameButton(1, false));
    EXPECT_NE(tutorial->GetFrameButton(0, false), tutorial->GetFrameButton(1, false));

    m_Game->PushState(tutorial, kPlaceTop);
    Frames(1);
    EXPECT_EQ(0, tutorial->GetCurrentFrame());
    // On the first frame only frame 0 moves in; frame 1 waits outside the screen for its turn.
    EXPECT_TRUE(IsPanelSliding(frame0));
    EXPECT_TRUE(HasPanelArrivedOut(frame1));
    // Messages from the frame's buttons don't count while it slides, so next is sent only after it
    // has come to rest.
    ASSERT_GT(FramesUntil([&] { return tutorial->AreFramesIdle(); }), 10);

    // 'next': the first frame slides out while the second slides in with the next page.
    const TypeId next('n', 'e', 'x', 't');
    EXPECT_EQ(1, tutorial->HandleMessage(&next, &ButtonReleaseMessageId()));
    // The page and the frame change inside HandleMessage, before another engine frame runs; only
    // the sliding takes time.
    EXPECT_EQ(1, tutorial->GetCurrentFrame());
    EXPECT_EQ(1, tutorial->GetTutorials().GetCurrentIndex());
    Frames(1);
    EXPECT_TRUE(IsPanelSliding(frame0));
    EXPECT_TRUE(IsPanelSliding(frame1));
    ASSERT_GT(FramesUntil([&] { return tutorial->AreFramesIdle(); }), 10);
    EXPECT_TRUE(HasPanelArrivedOut(frame0));
    EXPECT_TRUE(HasPanelArrivedIn(frame1));
    // Moves from B to C, the last page. Frame 0 returns, now with okay playing and next paused.
    EXPECT_EQ(1, tutorial->HandleMessage(&next, &ButtonReleaseMessageId()));
    EXPECT_EQ(0, tutorial->GetCurrentFrame());  // back to the first, on the last page
    EXPECT_EQ(kSceneNodePlaying, tutorial->GetFrameButton(true)->GetState());
    EXPECT_EQ(kSceneNodePaused, tutorial->GetFrameButton(false)->GetState());

    // A page pushes states directly above its tutorial; a page without one pushes nothing.
    AskingState* above = new AskingState("Above");
    tutorial->GetCurrentPage()->PushState(above, kPlaceAbove);
    EXPECT_EQ(1, m_Game->IsStateBefore(tutorial, above));
    // Stands alone, outside any tutorial's library, so it has no tutorial whose place in the list
    // it could push above.
    TutorialPage loose;
    loose.PushState(new AskingState("Loose"), kPlaceTop);
    EXPECT_EQ(nullptr, m_Game->FindStateByName("Loose"));
}

TEST_F(TutorialStateTest, PagesSharingAFolderFindOnlyTheirOwnAnchorFiles)
{
    Write("Tutorials/Grid/Tutorials.xml", Library("<Tutorial Name=\"A\"/><Tutorial Name=\"B\"/><Tutorial Name=\"C\"/>"));
    // A page's files carry its name in front of the anchor name, which keeps pages that share a
    // folder apart. A has two anchors of its own, B only the plain file and C no usable one.
    WriteAnchor("Tutorials/Grid/A", "TopLeft", "<sion Name=\"main\"/>");
    WriteAnchor("Tutorials/Grid/A", "MiddleCenter", "<sion Name=\"main\"/>");
    Write("Tutorials/Grid/B.xml", NodeFile("<sion Name=\"main\"/>"));  // B's middle-centre fallback
    WriteAnchor("Tutorials/Grid/C", "Bottom", "<sion Name=\"main\"/>");  // no cell of C's grid
    TutorialState state;
    ASSERT_EQ(1, state.Setup("Tutorials/Grid", nullptr, 0));
    ASSERT_EQ(3u, state.GetTutorials().GetCount());
    const int topLeft = 0, middleCenter = 1 * ScreenAlignedNodes::kColumnCount + 2;
    // One list for each page, in library order. C's list is empty because its only file names no
    // cell.
    const std::vector<std::vector<int>> expected = {{topLeft, middleCenter}, {middleCenter}, {}};
    for (size_t page = 0; page < expected.size(); ++page)
    {
        ScreenAlignedNodes* grid = nullptr;
        TutorialPage* tutorialPage = state.GetTutorials().GetPage(int(page));
        // The grid is found by type, so its position among the page's children doesn't matter.
        for (int i = 0; i < tutorialPage->GetChildCount(); ++i)
        {
            if (*tutorialPage->GetChild(i)->GetType() == *ScreenAlignedNodes::StaticType())
                grid = static_cast<ScreenAlignedNodes*>(tutorialPage->GetChild(i));
        }
        ASSERT_NE(nullptr, grid);
        std::vector<int> anchors;
        for (int i = 0; i < ScreenAlignedNodes::kAnchorCount; ++i)
        {
            // Turns the number back into a cell: the remainder is the column and the quotient the
            // row. Going upwards gives the numbers in the order the expected lists use.
            if (grid->FindAnchor(i % ScreenAlignedNodes::kColumnCount, i / ScreenAlignedNodes::kColumnCount))
                anchors.push_back(i);
        }
        EXPECT_EQ(expected[page], anchors) << "page " << page;
    }
    // The frame, in another folder, keeps its one anchor.
    EXPECT_NE(nullptr, state.GetFrameNode(0, 1 * ScreenAlignedNodes::kColumnCount + 0));
    // Page A has a top-left anchor, so a null here shows that the pages' files don't leak into the
    // frame.
    EXPECT_EQ(nullptr, state.GetFrameNode(0, topLeft));
}

TEST_F(TutorialStateTest, AnAbandonedTutorialGoesOnItsNextUpdateWithoutCompletingTheLevel)
{
    Write("Tutorials/Two/Tutorials.xml", Library("<Tutorial Name=\"First\"/><Tutorial Name=\"Second\"/>"));
    TutorialState* tutorial = new TutorialState();
    ASSERT_EQ(1, tutorial->Setup("Tutorials/Two", nullptr, 0));
    m_Game->PushState(tutorial, kPlaceTop);
    Frames(2);
    // Makes sure the tutorial is still running, so that its disappearance below can only be due to
    // Abandon().
    ASSERT_EQ(tutorial, m_Game->FindTutorialState());
    // Its hunt is left while the first page still shows.
    tutorial->Abandon();
    // Abandon() only marks the tutorial, and this one frame is enough to remove it, with no wait
    // for the frame to slide out as after okay. The level must not count it as completed.
    Frames(1);
    EXPECT_EQ(nullptr, m_Game->FindTutorialState());
    EXPECT_EQ(0, TutorialLevel::s_Completions);
}
