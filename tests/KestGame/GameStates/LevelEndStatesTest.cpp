// The screens that close play: the level-win screen's buttons and close sequence, the gold
// reward pop-up, the licence-level notice and the game-complete screen.

#include "GameStatesTestSupport.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/IO/KestInput.h"
#include "KestGame/GameStates/GameStatesRegistration.h"
#include "KestGame/GameStates/LevelEndStates.h"
#include "KestGame/GameStates/HUD.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Objects/Transition/TransitionNode.h"
#include "KestGame/Manager/Game/GameScreenRegistry.h"
#include "KestGame/Manager/Game/SaveTestGame.h"
#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "KestGame/Objects/Input/VirtualControlSystem.h"
#include "Support/KestLevelTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

/// A heap node that its last strong reference deletes.
template <class T>
T* HeapOwned(T* node)
{
    // Both flags are set before a caller wraps the node in a KestStrongRef, which the tests do at
    // once. Those tests never push the state to the game, so the reference they keep is what
    // decides how long it lives.
    node->m_bManaged = true;
    node->m_bHeapOwned = true;
    return node;
}

// Four-character ids that the tests send as the first argument of HandleMessage, in the place of
// the button that was pressed.
const TypeId kPlay('p', 'l', 'a', 'y');
const TypeId kRetry('r', 'e', 't', 'r');
const TypeId kHome('h', 'o', 'm', 'e');
const TypeId kOkay('o', 'k', 'a', 'y');
const TypeId kBack('b', 'a', 'c', 'k');
// Unlike the ids above, this one is sent with the button's release message, not its down message.
const TypeId kLevelEndContinue('c', 'o', 'n', 't');

/// The text a font handle prints first ("" without one).
std::string Printed(KestFontHandleBase* text)
{
    // The count is checked before command 0 is fetched, so a handle that has printed nothing gives
    // "" and the comparison fails with a readable message.
    if (!text || text->GetNumPrintCommands() < 1)
        return "";
    const TextPrintCommand* command = text->GetPrintCommand(0);
    // The command carries its own length, so the string is built by count and not by looking for a
    // terminator.
    return std::string(command->text, size_t(command->length));
}

/// A blocking state that stays until told.
class CoverState : public GameState
{
public:
    CoverState() : GameState("Cover") {}
    void OnLastStrongRelease() override {}
    // 1 keeps the state going and 0 ends it, so a test can end the cover by changing m_Result.
    int Update() override { return m_Result; }
    int m_Result = 1;
};

/// A level that counts the times the player left its level-complete screen.
class LeavingLevel : public TestLevel
{
public:
    // The id is a function-local static, so its address stays the same for the whole run and
    // GetType can hand out the same pointer. The name must match the one passed to
    // RegisterLevelClass and the one LoadLevels puts in the catalogue.
    static const TypeId* StaticType()
    {
        static const TypeId s_Type = LevelClassId("LeavingLevel");
        return &s_Type;
    }
    const TypeId* GetType() const override { return StaticType(); }
    void OnLevelCompleteScreenLeft() override { ++m_Leaves; }
    using Level::CreateHud;
    // Grows over the life of the level object. A test that reuses a level compares it with a value
    // read beforehand, not with 0.
    int m_Leaves = 0;
};

/// A game with a joystick plugged in.
class JoystickGame : public cGame
{
public:
    // Reports a joystick without any hardware, so that the joystick control method can be
    // selected.
    bool IsJoystickConnected() override { return true; }
};

/// The game-complete screen with a touch the test decides.
class TouchedGameComplete : public GameCompleteState
{
public:
    // Replaces the screen's own touch check, so a pass can hold a touch from the first update on
    // or have none at all. The quick-tap test uses the plain GameCompleteState instead, to go
    // through the real input.
    bool IsTouched() override { return m_bTouched; }
    bool m_bTouched = false;
};

class LevelEndStatesTest : public GameStatesTest
{
protected:
    void AfterSetUp() override
    {
        // The base set-up goes first, as the font and the first frame are made on top of it;
        // BeforeTearDown undoes this in the opposite order.
        GameStatesTest::AfterSetUp();
        m_Font = new InventoryTestFont();
        Frame(kFrame);  // input counts from engine frame 1 on
    }
    void BeforeTearDown() override
    {
        m_Font.Reset();
        GameStatesTest::BeforeTearDown();
    }
    // Gives a text the test font so that a test can read back what it prints. The tests bind after
    // Setup and before the first update, and a null handle is skipped.
    void BindFont(KestFontHandle* text)
    {
        if (text)
            m_Font->Bind(text, "test");
    }
    // 1/32 is exact in binary, so adding frames up gathers no rounding error: 32 frames are
    // exactly 1 second and 160 are exactly 5, which the time limits below rely on.
    static constexpr double kFrame = 1.0 / 32.0;
    KestStrongRef<InventoryTestFont> m_Font;

    void WriteLevelWinLayout()
    {
        // "bgr " is padded with a space to four characters, because the lookup uses TypeId('b',
        // 'g', 'r', ' '). The "slid" node becomes the panel that slides in and out.
        Write("UI/LevelWinScreen/WinScreenMiddleCenter.xml",
              NodeFile("<spri Name=\"bgr \" numc=\"1\"><font Name=\"name\"/></spri><sion Name=\"slid\"/>"));
    }
    /// The test catalogue, its levels of the class LeavingLevel.
    void LoadLevels()
    {
        // Being static, the registration runs once per process however many tests call LoadLevels;
        // later calls only check the stored result again. A failed ASSERT here leaves this helper
        // alone, and the calling test goes on.
        static bool s_Registered = RegisterLevelClass<LeavingLevel>("LeavingLevel");
        ASSERT_TRUE(s_Registered);
        std::string catalogue = SaveTestCatalogueXml();
        // 9 is the length of "TestLevel". The search resumes at the start of the text just put in,
        // which ends all the same because "LeavingLevel" does not contain "TestLevel". Once every
        // level has this class, the static_casts in the tests hold.
        for (size_t at = catalogue.find("TestLevel"); at != std::string::npos; at = catalogue.find("TestLevel", at))
            catalogue.replace(at, 9, "LeavingLevel");
        Write("Levels/Levels.xml", catalogue);
        // The doubled slash must lead to the same file that was written with a single one.
        ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
    }
    Level* Story(const char* list, const char* name)
    {
        return m_Game->GetLevelMgr().FindLevel(list, LevelSetTypeId("Story"), name);
    }
    // Returns what the state answers: 1 when it handled the press, 0 when it refused it, as the
    // level-win screen does while its panel slides.
    int Press(GameState* state, const TypeId& button)
    {
        return state->HandleMessage(&button, &ButtonDownMessageId());
    }
};

} // namespace

TEST_F(LevelEndStatesTest, LevelWinButtonsSetTheirStatus)
{
    WriteLevelWinLayout();
    LoadLevels();
    struct Case
    {
        const TypeId button;
        const char* level;  // null: no current level
        // The same play button gives two results, depending on the current level: PlayOn with J1
        // or with no level, Home with J2. The row without a level has to stay first, because the
        // current level is set by the later rows and never cleared again.
        int status;
    } cases[] = {
        {kPlay, nullptr, LevelWinState::kStatusPlayOn}, {kPlay, "J1", LevelWinState::kStatusPlayOn},
        {kPlay, "J2", LevelWinState::kStatusHome},      {kRetry, "J1", LevelWinState::kStatusRetry},
        {kHome, "J1", LevelWinState::kStatusHome},
    };
    for (const Case& c : cases)
    {
        LeavingLevel* level = nullptr;
        if (c.level)
        {
            level = static_cast<LeavingLevel*>(Story("Jungle", c.level));
            ASSERT_NE(nullptr, level);
            m_Game->GetLevelMgr().SetCurrentLevel(level);
        }
        // J1 serves three of the rows, so its counter runs on from row to row (0 to 1, 1 to 2, 2
        // to 3). Only the step of one is checked.
        const int leaves = level ? level->m_Leaves : 0;
        LevelWinState* win = HeapOwned(new LevelWinState());
        KestStrongRef<LevelWinState> keep(win);
        ASSERT_EQ(1, win->Setup(m_Game->GetCamera(1)));
        EXPECT_NE(nullptr, win->GetPanel());
        // Read straight after Setup and before any press, so the page to open does not depend on
        // which button is chosen.
        EXPECT_EQ(1, m_Game->GetFrontEndPageToOpen());
        // The state is not pushed and has had no update, so its panel has not begun to slide and
        // the press is accepted at once.
        EXPECT_EQ(1, Press(win, c.button));
        EXPECT_EQ(c.status, win->GetStatus()) << (c.level ? c.level : "none");
        // The press only records the status and asks for the close. The slide-out belongs to a
        // later update, which the next test follows.
        EXPECT_EQ(LevelWinState::kPhaseCloseRequested, win->GetPhase());
        if (level)
        {
            EXPECT_EQ(leaves + 1, level->m_Leaves) << c.level;  // the level hears the player leave
        }
    }
}

TEST_F(LevelEndStatesTest, LevelWinShowsTheThemeNameAndFinishesOnTheThirdUpdateAfterThePanelStopped)
{
    WriteLevelWinLayout();
    LoadLevels();
    m_Game->GetLevelMgr().SetCurrentLevel(Story("Jungle", "J1"));
    LevelWinState* win = new LevelWinState();
    ASSERT_EQ(1, win->Setup(m_Game->GetCamera(1)));
    // Anchor (2, 1) holds the nodes of the layout written above.
    KestSceneNode* anchor = win->GetAnchors().FindAnchor(2, 1);
    ASSERT_NE(nullptr, anchor);
    KestSceneNode* background = anchor->FindChild(TypeId('b', 'g', 'r', ' '), 0, TypeId());
    ASSERT_NE(nullptr, background);
    EXPECT_NE(nullptr, background->FindChild(TypeId('n', 'a', 'm', 'e'), 0, TypeId()));

    m_Game->PushState(win, kPlaceTop);
    m_Game->UpdateStates();
    EXPECT_EQ(LevelWinState::kPhaseWaiting, win->GetPhase());
    // While the panel slides in, the buttons are not handled.
    ASSERT_TRUE(IsPanelSliding(win->GetPanel()));
    // The refused press must leave no trace: were the status set now, the screen would close with
    // it as soon as it came to rest.
    EXPECT_EQ(0, Press(win, kHome));
    EXPECT_EQ(LevelWinState::kStatusNone, win->GetStatus());
    ASSERT_LT(1, StepFramesUntil([&] { return HasPanelArrivedIn(win->GetPanel()); }));
    // At rest, messages other than presses are handled without action.
    EXPECT_EQ(1, win->HandleMessage(&kPlay, &ButtonReleaseMessageId()));
    EXPECT_EQ(LevelWinState::kStatusNone, win->GetStatus());
    EXPECT_EQ(1, Press(win, kHome));
    m_Game->UpdateStates();  // 6 -> 7: the panel slides out
    EXPECT_EQ(LevelWinState::kPhaseSlidingOut, win->GetPhase());
    EXPECT_TRUE(IsPanelSliding(win->GetPanel()));
    // A second button during the slide-out is refused as well. The status checked below is still
    // Home, so the first press decides and a late one cannot change it.
    EXPECT_EQ(0, Press(win, kRetry));
    // The update that finds the panel stopped: 7 -> 8.
    ASSERT_LT(1, StepFramesUntil([&] { return !IsPanelSliding(win->GetPanel()); }));
    EXPECT_TRUE(HasPanelArrivedOut(win->GetPanel()));
    EXPECT_EQ(LevelWinState::kPhaseSettling, win->GetPhase());
    EXPECT_EQ(LevelWinState::kStatusHome, win->GetStatus());
    // Two updates in phase 8 leave the screen in place and the third ends it. From here on the
    // test asks the game for the state and no longer touches win, which is not the test's to keep.
    m_Game->UpdateStates();
    m_Game->UpdateStates();
    EXPECT_NE(nullptr, m_Game->FindLevelWinState());
    m_Game->UpdateStates();  // the third update in phase 8
    EXPECT_EQ(nullptr, m_Game->FindLevelWinState());
}

TEST_F(LevelEndStatesTest, AJoystickPlayerRetriesByHoldingAButtonOnlyWhileWaiting)
{
    WriteLevelWinLayout();
    // The old game is destroyed before the new one is built. A single reset(new JoystickGame())
    // would run the constructor first, with both games alive for a while.
    m_Game.reset();
    m_Game.reset(new JoystickGame());
    // The bounds and the levels come after the swap: the catalogue is loaded into the level
    // manager of m_Game, so loading it earlier would fill the game just thrown away.
    SetHudBounds(0.0f, 480.0f, 0.0f, 320.0f);
    LoadLevels();
    LeavingLevel* level = static_cast<LeavingLevel*>(Story("Jungle", "J1"));
    ASSERT_NE(nullptr, level);
    m_Game->GetLevelMgr().SetCurrentLevel(level);
    World* world = new World();
    m_Game->PushState(world, kPlaceBottom);
    // LeavingLevel's using declaration makes CreateHud callable from here. The HUD is needed for
    // its control system, through which the test holds the button down.
    level->CreateHud(world);
    ASSERT_NE(nullptr, level->GetHud());
    VirtualControlSystem* controls = level->GetHud()->GetControlSystem();
    ASSERT_NE(nullptr, controls);
    const TypeId buttonA('A', ' ', ' ', ' ');
    // Four combinations run, and only the joystick method with the button held may retry. The
    // gesture method with the button held shows that holding alone is not enough.
    for (int method : {kControlJoystick, kControlGesture})
    {
        m_Game->RebuildControlMethods();
        m_Game->SetControlMethod(method, 0);
        // Makes sure the method was really taken; otherwise the joystick pass could run under
        // another method and fail for the wrong reason.
        ASSERT_EQ(method, m_Game->GetControlMethod());
        // The unheld pass sends a release of its own, because the device keeps its state between
        // passes and the previous method ended with the button down.
        for (bool held : {false, true})
        {
            // The level HUD's controller: 'A   ' is button 0.
            controls->GetDevice().HandleMessage(&buttonA, held ? &ButtonDownMessageId() : &ButtonReleaseMessageId());
            LevelWinState* win = new LevelWinState();
            win->Setup(m_Game->GetCamera(1));
            // This follows the button alone and is true under both methods. The control method
            // only shows in the status after the second update.
            EXPECT_EQ(held, win->IsRetryButtonHeld());
            m_Game->PushState(win, kPlaceTop);
            m_Game->UpdateStates();  // phase 0: the slide-in starts, no retry yet
            EXPECT_EQ(LevelWinState::kStatusNone, win->GetStatus());
            m_Game->UpdateStates();  // phase 1, while the panel still slides
            const bool retries = held && method == kControlJoystick;
            EXPECT_EQ(retries ? LevelWinState::kStatusRetry : LevelWinState::kStatusNone, win->GetStatus())
                << method << " " << held;
            // Each pass builds its own screen, so the old one goes before the next is pushed.
            m_Game->RemoveState(win);
        }
    }
    // The loop ends with the button held, so it is released before the states are taken down.
    controls->GetDevice().HandleMessage(&buttonA, &ButtonReleaseMessageId());
    m_Game->RemoveAllStates();
}

TEST_F(LevelEndStatesTest, LevelUpAnnouncesTheGoldAndClosesOnOkay)
{
    // The "numc" values match the nesting: "slid" has four children, the three texts and "icon",
    // and "icon" has one text of its own.
    Write("UI/LevelUpState/LevelUpStateMiddleCenter.xml",
          NodeFile("<scnn Name=\"main\" numc=\"1\"><sion Name=\"slid\" numc=\"4\"><font Name=\"txt0\"/>"
                   "<font Name=\"txt1\"/><font Name=\"txt2\"/><scnn Name=\"icon\" numc=\"1\"><font Name=\"text\"/>"
                   "</scnn></sion></scnn>"));
    LevelUpState* popUp = new LevelUpState();
    ASSERT_EQ(1, popUp->Setup(40));
    ASSERT_NE(nullptr, popUp->GetText(1));
    ASSERT_NE(nullptr, popUp->GetIconText());
    // The handles exist only once Setup has found them in the layout, and the first update already
    // prints, so the font is bound between the two.
    BindFont(popUp->GetText(1));
    BindFont(popUp->GetIconText());
    m_Game->PushState(popUp, kPlaceTop);
    m_Game->UpdateStates();
    // The 40 given to Setup must show in both texts, in the sentence and as "X40" beside the icon.
    EXPECT_EQ("awarded 40 gold and", Printed(popUp->GetText(1)));
    EXPECT_EQ("X40", Printed(popUp->GetIconText()));
    EXPECT_TRUE(popUp->BlocksLowerStates());
    Press(popUp, kOkay);  // within the frame it became active: too early
    EXPECT_FALSE(popUp->IsClosing());
    // The panel slides in from the right.
    KestSceneNode* panel = FindPanel(popUp->GetAnchors().FindAnchor(2, 1)->FindChild(TypeId('m', 'a', 'i', 'n'), 0,
                                                                                       TypeId()),
                                     TypeId('s', 'l', 'i', 'd'));
    ASSERT_NE(nullptr, panel);
    EXPECT_TRUE(AsPanelTransition(panel)->IsTransitioningIn());
    ASSERT_LT(1, StepFramesUntil([&] { return HasPanelArrivedIn(panel); }));
    // The same press as before now counts, since frames have passed and the panel is at rest.
    Press(popUp, kOkay);
    EXPECT_TRUE(popUp->IsClosing());
    // Blocking ends with the press and not with the removal, so the states below can run while the
    // panel is still sliding out.
    EXPECT_FALSE(popUp->BlocksLowerStates());
    // It stays until the panel has slid out to the left.
    m_Game->UpdateStates();
    EXPECT_NE(nullptr, m_Game->FindStateByName("LevelUpState"));
    EXPECT_TRUE(AsPanelTransition(panel)->IsTransitioningOut());
    // The state is looked up by name on each step, as popUp must not be used once the game has let
    // it go.
    EXPECT_LT(1, StepFramesUntil([&] { return m_Game->FindStateByName("LevelUpState") == nullptr; }));
}

TEST_F(LevelEndStatesTest, ALevelUpCoveredBeforeItsNextUpdateFinishes)
{
    LevelUpState* popUp = new LevelUpState();
    // No layout is written here, so the result of Setup is not checked and no slide has to be
    // waited for.
    popUp->Setup(10);
    m_Game->PushState(popUp, kPlaceTop);
    m_Game->UpdateStates();
    // The pop-up has to be active before it is covered, because the case tested is that of an
    // active pop-up losing its place on top.
    ASSERT_TRUE(popUp->IsActive());
    CoverState* cover = new CoverState();
    m_Game->PushState(cover, kPlaceTop);
    m_Game->UpdateStates();
    EXPECT_EQ(nullptr, m_Game->FindStateByName("LevelUpState"));
    // Lets the cover end in the last update, so no blocking state stays behind for the tear-down.
    cover->m_Result = 0;
    m_Game->UpdateStates();
}

TEST_F(LevelEndStatesTest, TheLicenceNoticeClosesOnTheFirstUpdateAfterBack)
{
    ExperienceLevelNotMetState* notice = new ExperienceLevelNotMetState();
    ASSERT_EQ(1, notice->Setup(5));
    EXPECT_EQ(5, notice->GetLevel());
    EXPECT_EQ(2, notice->GetPhase());
    m_Game->PushState(notice, kPlaceTop);
    // Without a press, updates alone do not close the notice.
    m_Game->UpdateStates();
    m_Game->UpdateStates();
    EXPECT_NE(nullptr, m_Game->FindStateByName("ExperienceLevelNotMetState"));
    // Moves the engine frame on, so the presses fall in a later frame than the one in which the
    // notice became active.
    Frame(kFrame);
    Press(notice, kOkay);  // any other button only clicks
    m_Game->UpdateStates();
    EXPECT_NE(nullptr, m_Game->FindStateByName("ExperienceLevelNotMetState"));
    Press(notice, kBack);
    m_Game->UpdateStates();
    EXPECT_EQ(nullptr, m_Game->FindStateByName("ExperienceLevelNotMetState"));
}

TEST_F(LevelEndStatesTest, GameCompletePrintsItsTextsAndOffersContinueAfterATouchOrFiveSeconds)
{
    Write("UI/GameCompleteState/GameCompleteStateMiddleCenter.xml", NodeFile("<sion Name=\"slid\"/>"));
    // The first pass touches throughout and the second never does, so the two ways out of phase 0
    // are tested apart.
    for (bool touch : {true, false})
    {
        TouchedGameComplete* complete = HeapOwned(new TouchedGameComplete());
        KestStrongRef<GameCompleteState> keep(complete);
        ASSERT_EQ(1, complete->Setup());
        ASSERT_NE(nullptr, complete->GetContinuePanel());
        complete->m_bTouched = touch;
        BindFont(&complete->GetTitle());
        BindFont(&complete->GetSubtitle());
        // Frame moves the clock and Update lets the screen see it, so the two are called in pairs
        // wherever time has to pass.
        Frame(kFrame);
        complete->Update();
        EXPECT_EQ("CONGRATULATIONS!", Printed(&complete->GetTitle()));
        const TextPrintCommand* title = complete->GetTitle().GetPrintCommand(0);
        EXPECT_FLOAT_EQ(90.0f, title->x);
        EXPECT_FLOAT_EQ(190.0f, title->y);
        EXPECT_EQ("MORE COMING SOON", Printed(&complete->GetSubtitle()));
        EXPECT_FLOAT_EQ(0.8f, complete->GetSubtitle().GetScale()[0]);
        EXPECT_EQ(0, complete->GetPhase());  // no continue within the first second
        // Starts at 1 for the update already made. The three loops of a pass share this count: 400
        // updates are 12.5 seconds, well over the five-second wait and the two slides, so a screen
        // that hangs fails the test instead of blocking it.
        int updates = 1;
        while (complete->GetPhase() == 0 && updates < 400)
        {
            Frame(kFrame);
            complete->Update();
            ++updates;
        }
        EXPECT_EQ(1, complete->GetPhase());
        // The touch is there from the start but counts only after the first second. 33 frames make
        // 1.03125 seconds, which is under the 1.1 allowed; without a touch the time has to pass 5.
        if (touch)
            EXPECT_LE(complete->GetTime(), 1.1f);
        else
            EXPECT_GT(complete->GetTime(), 5.0f);
        // 'cont' counts once the continue panel has slid in, and the screen ends once it
        // has slid out again.
        KestSceneNode* panel = complete->GetContinuePanel();
        EXPECT_EQ(1, complete->Update());
        EXPECT_TRUE(IsPanelSliding(panel));
        // Refused while the panel slides in. The identical message is accepted further down, once
        // the panel has arrived.
        EXPECT_EQ(0, complete->HandleMessage(&kLevelEndContinue, &ButtonReleaseMessageId()));
        while (!HasPanelArrivedIn(panel) && updates < 400)
        {
            Frame(kFrame);
            EXPECT_EQ(1, complete->Update());
            ++updates;
        }
        ASSERT_TRUE(HasPanelArrivedIn(panel));
        EXPECT_EQ(1, complete->HandleMessage(&kLevelEndContinue, &ButtonReleaseMessageId()));
        EXPECT_TRUE(IsPanelSliding(panel));
        EXPECT_EQ(1, complete->Update());
        int result = 1;
        while (result != 0 && updates < 400)
        {
            Frame(kFrame);
            result = complete->Update();
            ++updates;
        }
        // Tells an ended screen from a loop that merely reached its 400 updates.
        EXPECT_EQ(0, result);
        EXPECT_TRUE(HasPanelArrivedOut(panel));
    }
}

TEST_F(LevelEndStatesTest, WithoutAContinuePanelAQuickTapAfterTheWaitEndsTheGameCompleteScreen)
{
    // No layout: no continue panel. A tap that goes down and up between two updates, as a
    // click in the window does, still counts.
    auto quickTap = [this]() {
        // Bound to the lambda's scope, so the input source applies only while the tap is sent.
        ScopedInputSource source(3);
        TouchRecord record;
        // The record is read first and only the position and the down flag are changed, so its
        // other fields go back as they were.
        m_Engine->IO().GetTouch(&record, 0);
        record.x = 10.0f;
        record.y = 10.0f;
        // Down and up are both sent with no frame between them. A check of the current touch alone
        // would find nothing at the next update.
        record.down = 1;
        m_Engine->IO().SetTouch(&record, 0, 0);
        record.down = 0;
        m_Engine->IO().SetTouch(&record, 0, 0);
    };
    GameCompleteState* complete = HeapOwned(new GameCompleteState());
    KestStrongRef<GameCompleteState> keep(complete);
    ASSERT_EQ(1, complete->Setup());
    ASSERT_EQ(nullptr, complete->GetContinuePanel());
    int updates = 0;
    // Nobody touches the screen, so this waits out the full five seconds; each update on the way
    // must keep the screen open.
    while (complete->GetPhase() == 0 && updates < 400)
    {
        Frame(kFrame);
        EXPECT_EQ(1, complete->Update());
        ++updates;
    }
    ASSERT_EQ(1, complete->GetPhase());
    Frame(kFrame);
    EXPECT_EQ(1, complete->Update()) << "it ends without a touch";
    quickTap();
    Frame(kFrame);
    // With no panel to slide out, the first update after the tap already returns 0.
    EXPECT_EQ(0, complete->Update()) << "a tap after the wait does not end it";
}

TEST_F(LevelEndStatesTest, TheGameObjectsGameCompleteScreenIsTheRealOneAndEachHasItsOwnPanel)
{
    Write("UI/GameCompleteState/GameCompleteStateMiddleCenter.xml", NodeFile("<sion Name=\"slid\"/>"));
    // The screens must be registered before CreateGameScreen can make them by type id.
    RegisterPlainGameScreens();
    GameState* first = CreateGameScreen(GameScreenTypeId("GameCompleteState"), KEST_ALLOC_TAG, nullptr);
    GameState* second = CreateGameScreen(GameScreenTypeId("GameCompleteState"), KEST_ALLOC_TAG, nullptr);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    KestStrongRef<GameState> keepFirst(HeapOwned(first));
    KestStrongRef<GameState> keepSecond(HeapOwned(second));
    // Compares the ids by value. The casts below rely on this type.
    EXPECT_EQ(*GameCompleteState::StaticType(), *first->GetType());
    // The name has no "State" at the end, unlike the type name used to create the screen. Lookups
    // by name must use this shorter form.
    EXPECT_STREQ("GameComplete", first->GetName());
    GameCompleteState* a = static_cast<GameCompleteState*>(first);
    GameCompleteState* b = static_cast<GameCompleteState*>(second);
    ASSERT_NE(nullptr, a->GetContinuePanel());
    // Both screens are built from the same layout file, so a shared panel would let one screen's
    // slide move the other's.
    EXPECT_NE(a->GetContinuePanel(), b->GetContinuePanel());

    // The states are created by type name too.
    for (const char* name : {"LevelWinState", "LevelUpState", "ExperienceLevelNotMetState", "GameCompleteState"})
    {
        GameState* state = CreateGameState(name, nullptr);
        ASSERT_NE(nullptr, state) << name;
        // No strong reference was taken and HeapOwned was not applied, so the test deletes the
        // state itself.
        delete state;
    }
}
