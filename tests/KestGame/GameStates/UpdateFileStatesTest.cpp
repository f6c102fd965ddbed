// The live-data update screens against a loopback HTTP server: progress, the result texts
// and button, the countdown, the okay button's rules, deactivation, and the conversion that
// runs only when every file arrived.

#include "GameStatesTestSupport.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestGame/GameStates/GameStatesRegistration.h"
#include "KestGame/GameStates/UpdateFileStateBase.h"
#include "KestGame/Manager/CharacterResourceManager/CharacterResourceManager.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "Platform/PlatformHttp.h"
#include "Support/KestLoopbackServer.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

const TypeId kUpdateOkay('o', 'k', 'a', 'y');

std::string UpdatePrinted(KestFontHandleBase* text)
{
    if (!text || text->GetNumPrintCommands() < 1)
        return "";
    const TextPrintCommand* command = text->GetPrintCommand(0);
    return std::string(command->text, size_t(command->length));
}

/// The weapon screen counting its conversions, optionally refusing to start workers.
class CountingWeaponsState : public UpdateWeaponsState
{
public:
    int ConvertFiles() override
    {
        ++m_Conversions;
        return 1;
    }
    bool StartWorker(RefHolder* slot) override
    {
        if (m_StartsAllowed == 0)
            return false;
        --m_StartsAllowed;
        return UpdateWeaponsState::StartWorker(slot);
    }
    int m_Conversions = 0;
    int m_StartsAllowed = 1000;
};

const char* const kSheetNames[] = {"MachineGun.csv", "SniperRifle.csv", "Projectile.csv", "Shotgun.csv",
                                   "Explosive.csv"};

class UpdateFileStatesTest : public GameStatesTest
{
protected:
    void AfterSetUp() override
    {
        GameStatesTest::AfterSetUp();
        m_FreeThreads = ThreadServices::GetFreeThreadCount();
        m_Font = new InventoryTestFont();
        m_Server.reset(new KestLoopbackServer([this](const std::string& path, bool head) { return Answer(path, head); }));
        GetLiveDataSheetAddresses().host = m_Server->BaseUrl();
        m_Engine->Online().m_Download = [](const char* url, const char* fileName) {
            return HttpDownload(url, fileName, FileLocationDocuments);
        };
        Write("UI/UpdateWeaponsState/MiddleCenter.xml",
              NodeFile("<sudn Name=\"page\" numc=\"5\"><font Name=\"nam0\"/><font Name=\"nam1\"/><font Name=\"nam2\"/>"
                       "<hbar Name=\"prog\"/><butt Name=\"okay\" numc=\"2\"><font Name=\"text\"/><prim Name=\"colo\"/>"
                       "</butt></sudn>"));
        Frame(kFrame);  // input counts from engine frame 1 on
    }
    void BeforeTearDown() override
    {
        m_bGateShut = false;
        m_State.Reset();
        // The workers end after posting their results: let them leave before the threading goes.
        EXPECT_TRUE(KestWaitForFreeThreads(m_FreeThreads));
        m_Engine->Online().m_Download = nullptr;
        m_Server.reset();
        GetLiveDataSheetAddresses() = DefaultLiveDataSheetAddresses();
        m_Font.Reset();
        GameStatesTest::BeforeTearDown();
    }

    /// Sheet gid -> the response; the third weapon sheet can be made to fail. While the gate
    /// is shut the server holds every answer.
    std::string Answer(const std::string& path, bool head)
    {
        while (m_bGateShut.load())
            std::this_thread::yield();
        const std::string gid = path.substr(path.rfind('=') + 1);
        const bool failing = gid == GetLiveDataSheetAddresses().sheetIds[3];
        if (gid == GetLiveDataSheetAddresses().sheetIds[0])
            return KestLoopbackServer::Response("200 OK", "", m_CharacterSheet, head);
        if (failing && m_Failure == 1)
            return KestLoopbackServer::Response("404 Not Found", "", "missing", head);
        if (failing && m_Failure == 2)
            return KestLoopbackServer::Response("200 OK", "", "Identifier,Cost\n", head, 4000);
        return KestLoopbackServer::Response("200 OK", "", "Identifier,Cost\nW" + gid + ",5\n", head);
    }

    CountingWeaponsState* MakeState()
    {
        m_State = new CountingWeaponsState();
        m_State->m_bManaged = true;
        m_State->m_bHeapOwned = true;
        m_State->Setup();
        for (int i = 0; i < 3; ++i)
        {
            if (m_State->GetLineText(i))
                m_Font->Bind(m_State->GetLineText(i), "test");
        }
        if (m_State->GetOkayText())
            m_Font->Bind(m_State->GetOkayText(), "test");
        // The texts of step 0 were set before the font was bound: set them again.
        return m_State.Get();
    }
    /// Updates until the screen leaves the download steps (a generous bound on polls, no timing).
    void WaitForResult()
    {
        for (int i = 0; i < 20000 && m_State->GetStep() <= UpdateFileStateBase::kStepEvaluate; ++i)
        {
            m_State->Update();
            if (m_State->GetStep() == UpdateFileStateBase::kStepProgress)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GT(m_State->GetStep(), UpdateFileStateBase::kStepEvaluate);
    }
    /// The part files at the documents location (downloads under way or left behind).
    std::vector<std::string> PartFiles() const
    {
        std::vector<std::string> found;
        for (const auto& file : std::filesystem::directory_iterator(m_Dir.Path()))
        {
            const std::string name = file.path().filename().string();
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0)
                found.push_back(name);
        }
        return found;
    }
    /// Yields until the test holds, a bounded number of times; whether it held.
    static bool YieldUntil(const std::function<bool()>& test)
    {
        for (long i = 0; i < 20000000L && !test(); ++i)
            std::this_thread::yield();
        return test();
    }
    std::string Line(int index) { return UpdatePrinted(m_State->GetLineText(index)); }
    std::string OkayText() { return UpdatePrinted(m_State->GetOkayText()); }
    void PressOkay() { m_State->HandleMessage(&kUpdateOkay, &ButtonDownMessageId()); }

    static constexpr double kFrame = 1.0 / 32.0;
    int m_Failure = 0;
    std::atomic<bool> m_bGateShut{false};
    int m_FreeThreads = 0;
    std::string m_CharacterSheet;
    std::unique_ptr<KestLoopbackServer> m_Server;
    KestStrongRef<InventoryTestFont> m_Font;
    KestStrongRef<CountingWeaponsState> m_State;
};

TEST_F(UpdateFileStatesTest, AllSheetsArriveConvertOnceAndCountDown)
{
    CountingWeaponsState* state = MakeState();
    ASSERT_NE(nullptr, state->GetOkayText());
    ASSERT_NE(nullptr, state->GetOkayColour());
    ASSERT_NE(nullptr, state->GetProgress());
    EXPECT_EQ(UpdateFileStateBase::kStepRequest, state->GetStep());
    EXPECT_TRUE(state->IsActive());
    state->Update();
    EXPECT_EQ(5u, state->GetWorkerCount());
    WaitForResult();

    EXPECT_EQ(UpdateFileStateBase::kStepCountdown, state->GetStep());
    EXPECT_EQ("Successful download.", Line(0));
    EXPECT_EQ("5/5 files downloaded", Line(1));
    EXPECT_EQ("successfully", Line(2));
    EXPECT_EQ("OKAY .. 3", OkayText());
    const float* tint = state->GetOkayColour()->GetTintColour();
    EXPECT_FLOAT_EQ(0.04f, tint[0]);
    EXPECT_FLOAT_EQ(0.7f, tint[1]);
    EXPECT_FLOAT_EQ(0.36f, tint[2]);
    EXPECT_EQ(1, state->m_Conversions);
    for (const char* name : kSheetNames)
    {
        EXPECT_TRUE(KestFileExists(m_Dir / name)) << name;
        EXPECT_FALSE(KestFileExists(m_Dir / (std::string(name) + ".part"))) << name;
    }
    EXPECT_EQ(std::vector<std::string>(), PartFiles());

    // Frames of 1/32 s: the button counts down to 0, and the screen is done after 3 s.
    std::vector<std::string> shown = {OkayText()};
    int updates = 0;
    while (state->GetStep() == UpdateFileStateBase::kStepCountdown && updates < 400)
    {
        EXPECT_EQ(1, state->Update());
        ++updates;
        if (OkayText() != shown.back())
            shown.push_back(OkayText());
    }
    EXPECT_EQ((std::vector<std::string>{"OKAY .. 3", "OKAY .. 2", "OKAY .. 1", "OKAY .. 0"}), shown);
    EXPECT_NEAR(3.0 / kFrame, double(updates), 2.0);
    EXPECT_EQ(UpdateFileStateBase::kStepDone, state->GetStep());
    EXPECT_EQ(1, state->Update());
    EXPECT_EQ(0, state->Update());
    EXPECT_EQ(1, state->m_Conversions);
}

TEST_F(UpdateFileStatesTest, OneFailedSheetShowsTheCountsAndConvertsNothing)
{
    for (int failure : {1, 2})  // 404; a body shorter than announced
    {
        SCOPED_TRACE(failure);
        m_Failure = failure;
        CountingWeaponsState* state = MakeState();
        state->Update();
        WaitForResult();
        EXPECT_EQ(UpdateFileStateBase::kStepFailed, state->GetStep());
        EXPECT_EQ("Download failure.", Line(0));
        EXPECT_EQ("4 successful downloads.", Line(1));
        EXPECT_EQ("1 failed downloads.", Line(2));
        EXPECT_EQ("FAILED", OkayText());
        EXPECT_FLOAT_EQ(0.7f, state->GetOkayColour()->GetTintColour()[0]);
        EXPECT_EQ(0, state->m_Conversions);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(1, state->Update());
        EXPECT_EQ(UpdateFileStateBase::kStepFailed, state->GetStep());
        for (size_t i = 0; i < 5; ++i)
        {
            EXPECT_EQ(i != 2, KestFileExists(m_Dir / kSheetNames[i])) << kSheetNames[i];
            EXPECT_FALSE(KestFileExists(m_Dir / (std::string(kSheetNames[i]) + ".part")));
        }
        Frame(kFrame);
        PressOkay();
        EXPECT_EQ(UpdateFileStateBase::kStepDone, state->GetStep());
        EXPECT_EQ(1, state->Update());
        EXPECT_EQ(0, state->Update());
        std::remove((m_Dir / kSheetNames[0]).c_str());
    }
}

TEST_F(UpdateFileStatesTest, OkayCountsOnlyOnTheResultAndNotInTheFrameOfAShow)
{
    CountingWeaponsState* state = MakeState();
    Frame(kFrame);
    PressOkay();  // step 1
    EXPECT_EQ(UpdateFileStateBase::kStepRequest, state->GetStep());
    state->Update();
    PressOkay();  // step 2
    EXPECT_NE(UpdateFileStateBase::kStepDone, state->GetStep());
    WaitForResult();
    ASSERT_EQ(UpdateFileStateBase::kStepCountdown, state->GetStep());

    // Deactivated by a screen above and back: shown again, the procedure continues.
    state->HandleMessage(&GameStateSenderId(), &GameStateDeactivateId());
    PressOkay();
    EXPECT_EQ(UpdateFileStateBase::kStepCountdown, state->GetStep());
    state->HandleMessage(&GameStateSenderId(), &GameStateReactivateId());
    EXPECT_EQ(UpdateFileStateBase::kStepCountdown, state->GetStep());
    PressOkay();  // the frame of the show
    EXPECT_EQ(UpdateFileStateBase::kStepCountdown, state->GetStep());
    Frame(kFrame);
    PressOkay();
    EXPECT_EQ(UpdateFileStateBase::kStepDone, state->GetStep());
    EXPECT_EQ(1, state->m_Conversions);
}

TEST_F(UpdateFileStatesTest, AReactivationWhileTheDownloadsRunLetsTheRoundCarryOn)
{
    // Reactivated without a deactivation (as when another screen moves over and off it) while
    // its workers wait for the server: the round goes on, the main thread never waits for the
    // workers, and the round's results are counted once.
    m_bGateShut = true;
    CountingWeaponsState* state = MakeState();
    state->Update();
    ASSERT_EQ(UpdateFileStateBase::kStepProgress, state->GetStep());
    state->HandleMessage(&GameStateSenderId(), &GameStateReactivateId());
    ASSERT_EQ(UpdateFileStateBase::kStepProgress, state->GetStep()) << "a new round would wait for the held workers";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(1, state->Update());
    EXPECT_EQ(UpdateFileStateBase::kStepProgress, state->GetStep());
    m_bGateShut = false;
    WaitForResult();
    EXPECT_EQ(UpdateFileStateBase::kStepCountdown, state->GetStep());
    EXPECT_EQ("5/5 files downloaded", Line(1));
    EXPECT_EQ(5u, state->GetWorkerCount());
    EXPECT_EQ(1, state->m_Conversions);

    // A finished round is started again by a reactivation.
    state->HandleMessage(&GameStateSenderId(), &GameStateReactivateId());
    EXPECT_EQ(UpdateFileStateBase::kStepRequest, state->GetStep());
    state->Update();
    WaitForResult();
    EXPECT_EQ("5/5 files downloaded", Line(1));
    EXPECT_EQ(2, state->m_Conversions);
}

TEST_F(UpdateFileStatesTest, AWorkerThatCannotStartCountsAsFailed)
{
    CountingWeaponsState* state = MakeState();
    state->m_StartsAllowed = 3;
    state->Update();
    WaitForResult();
    EXPECT_EQ(UpdateFileStateBase::kStepFailed, state->GetStep());
    EXPECT_EQ("3 successful downloads.", Line(1));
    EXPECT_EQ("2 failed downloads.", Line(2));
    EXPECT_EQ(0, state->m_Conversions);
}

TEST_F(UpdateFileStatesTest, CharacterScreenPatchesTheCatalogueThatIsThenReadFromLiveData)
{
    Write("Character/X/Definition.xml", "<Definition><Params DefaultScore=\"1\" DefaultHealth=\"2\"/></Definition>");
    Write("Character/X/Behaviours.xml", "<Behaviours/>");
    Write("Character/CharacterDefinitions.xml",
          "<CharacterDefinitions><Definition Name=\"X\" DisplayName=\"Old\" DirPath=\"Character/X/\"/>"
          "</CharacterDefinitions>");
    ASSERT_EQ(1, m_Main.AddSearchPath(FileLocationBundle, "LiveData", FileLocationBundle));
    CharacterResourceManager& characters = m_Game->GetCharacterResourceManager();
    ASSERT_TRUE(characters.LoadDefinitionList());
    ASSERT_EQ(1u, characters.GetDefinitionCount());
    m_CharacterSheet = "Identifier,Name,Health,Points\nX,Y,120,50\n";

    KestStrongRef<UpdateCharactersState> state = new UpdateCharactersState();
    state->m_bManaged = true;
    state->m_bHeapOwned = true;
    state->Setup();
    state->Update();
    for (int i = 0; i < 20000 && state->GetStep() <= UpdateFileStateBase::kStepEvaluate; ++i)
    {
        state->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(UpdateFileStateBase::kStepCountdown, state->GetStep());
    const std::string copy = KestReadFile(m_Dir / "LiveData/Character/X/Definition.xml");
    EXPECT_NE(std::string::npos, copy.find("DefaultScore=\"50\"")) << copy;
    EXPECT_NE(std::string::npos, copy.find("DefaultHealth=\"120\"")) << copy;
    // The catalogue was read again, through the LiveData copy.
    CharacterDefinition* x = characters.FindDefinition(TypeName("X"));
    ASSERT_NE(nullptr, x);
    EXPECT_STREQ("Y", x->GetDisplayName());
    state.Reset();
}

TEST_F(UpdateFileStatesTest, AScreenRemovedWhileDownloadingGoesAtOnceAndItsDownloadsEndWithoutIt)
{
    // The server holds every download; the screen is deleted mid-round. Should the deletion
    // wait for the downloads, a watchdog lets the server answer after a bounded number of
    // yields, and the test fails instead of hanging.
    m_bGateShut = true;
    CountingWeaponsState* state = MakeState();
    state->Update();
    ASSERT_EQ(UpdateFileStateBase::kStepProgress, state->GetStep());
    std::atomic<bool> deleted{false};
    std::atomic<bool> forced{false};
    std::thread watchdog([&]() {
        for (long i = 0; i < 20000000L && !deleted.load(); ++i)
            std::this_thread::yield();
        if (!deleted.load())
        {
            forced = true;
            m_bGateShut = false;
        }
    });
    m_State.Reset();
    deleted = true;
    watchdog.join();
    EXPECT_FALSE(forced.load()) << "the screen's deletion waited for its downloads";
    EXPECT_EQ(1u, UpdateFileStateBase::CountLeftRounds());

    // The downloads end after the screen: they touch only their round (ASan, TSan), post
    // their results into it and free it; no file takes the place of a sheet, and the round's
    // own part files go with it. Once all are in, the round's workers are joined and it is
    // forgotten.
    m_bGateShut = false;
    for (long i = 0; i < 20000000L && UpdateFileStateBase::CountLeftRounds() != 0; ++i)
        std::this_thread::yield();
    EXPECT_EQ(0u, UpdateFileStateBase::CountLeftRounds()) << "a round's downloads never ended";
    EXPECT_TRUE(KestWaitForFreeThreads(m_FreeThreads));
    for (const char* name : kSheetNames)
        EXPECT_FALSE(std::filesystem::exists(m_Dir / name)) << name;
    EXPECT_EQ(std::vector<std::string>(), PartFiles());
}

TEST_F(UpdateFileStatesTest, ARoundLetGoWritesNoFileTheNextRoundWrites)
{
    // The server holds every download; the first screen goes mid-round and a second screen's
    // round starts while the first one's downloads still write. No two downloads under way
    // ever write one file; the second round brings every sheet, and the first leaves no file.
    struct Writes
    {
        std::mutex mutex;
        std::multiset<std::string> underWay;
        std::vector<std::string> shared;
        std::atomic<int> started{0};
    };
    // Held by the download function, which workers may still call after the test's body.
    std::shared_ptr<Writes> writes = std::make_shared<Writes>();
    m_Engine->Online().m_Download = [writes](const char* url, const char* fileName) {
        {
            std::lock_guard<std::mutex> lock(writes->mutex);
            if (writes->underWay.count(fileName))
                writes->shared.push_back(fileName);
            writes->underWay.insert(fileName);
        }
        writes->started.fetch_add(1);
        const int result = HttpDownload(url, fileName, FileLocationDocuments);
        std::lock_guard<std::mutex> lock(writes->mutex);
        writes->underWay.erase(writes->underWay.find(fileName));
        return result;
    };
    m_bGateShut = true;
    MakeState()->Update();
    ASSERT_EQ(UpdateFileStateBase::kStepProgress, m_State->GetStep());
    ASSERT_TRUE(YieldUntil([&]() { return writes->started.load() == 5; })) << "the first round's downloads never began";
    m_State.Reset();
    ASSERT_EQ(1u, UpdateFileStateBase::CountLeftRounds());

    CountingWeaponsState* second = MakeState();
    second->Update();
    ASSERT_EQ(UpdateFileStateBase::kStepProgress, second->GetStep());
    ASSERT_TRUE(YieldUntil([&]() { return writes->started.load() == 10; })) << "the second round's downloads never began";
    m_bGateShut = false;
    WaitForResult();
    EXPECT_EQ(UpdateFileStateBase::kStepCountdown, second->GetStep());
    EXPECT_EQ("5/5 files downloaded", Line(1));
    EXPECT_TRUE(YieldUntil([]() { return UpdateFileStateBase::CountLeftRounds() == 0; }))
        << "the first round's downloads never ended";
    EXPECT_TRUE(KestWaitForFreeThreads(m_FreeThreads));
    {
        std::lock_guard<std::mutex> lock(writes->mutex);
        std::string names;
        for (const std::string& name : writes->shared)
            names += " " + name;
        EXPECT_TRUE(writes->shared.empty()) << "written by two rounds at once:" << names;
    }
    for (const char* name : kSheetNames)
        EXPECT_EQ("Identifier,Cost\nW", KestReadFile(m_Dir / name).substr(0, 17)) << name;
    EXPECT_EQ(std::vector<std::string>(), PartFiles());
}

TEST_F(UpdateFileStatesTest, TheGameClosesOnlyOnceTheDownloadsOfARemovedScreenHaveEnded)
{
    // A screen deleted mid-round leaves its downloads running; they reach the engine's online
    // service and file system, so the game, closing, waits for them before those go.
    std::shared_ptr<std::atomic<int>> ended = std::make_shared<std::atomic<int>>(0);
    m_Engine->Online().m_Download = [ended](const char* url, const char* fileName) {
        const int result = HttpDownload(url, fileName, FileLocationDocuments);
        ended->fetch_add(1);
        return result;
    };
    m_bGateShut = true;
    CountingWeaponsState* state = MakeState();
    state->Update();
    ASSERT_EQ(UpdateFileStateBase::kStepProgress, state->GetStep());
    m_State.Reset();
    ASSERT_EQ(1u, UpdateFileStateBase::CountLeftRounds());
    std::thread opener([&]() { m_bGateShut = false; });
    m_Game.reset();
    opener.join();
    EXPECT_EQ(0u, UpdateFileStateBase::CountLeftRounds());
    EXPECT_EQ(5, ended->load()) << "downloads were still under way when the game had closed";
    EXPECT_EQ(std::vector<std::string>(), PartFiles());
}

TEST_F(UpdateFileStatesTest, ARoundRemovesThePartFilesAKilledRunLeftWhateverTheirRound)
{
    // A run killed mid-download left part files of rounds this run never numbers (or numbers
    // later); files that are not a sheet's part files are no concern of the round.
    const std::vector<std::string> stale = {"MachineGun.csv.99.part", "MachineGun.csv.1.part", "Explosive.csv.4000.part",
                                            "Shotgun.csv.part"};
    const std::vector<std::string> kept = {"Characters.csv.7.part", "MachineGun.csv.x.part", "MachineGun.csv.99"};
    for (const std::string& name : stale)
        Write(name, "stale");
    for (const std::string& name : kept)
        Write(name, "kept");
    MakeState()->Update();
    WaitForResult();
    EXPECT_EQ("5/5 files downloaded", Line(1));
    for (const std::string& name : stale)
        EXPECT_FALSE(KestFileExists(m_Dir / name)) << name;
    for (const std::string& name : kept)
        EXPECT_EQ("kept", KestReadFile(m_Dir / name)) << name;
}

TEST_F(UpdateFileStatesTest, FileListsAndRegistration)
{
    Write("Characters.csv.part", "stale");
    UpdateCharactersState characters;
    std::vector<UpdateFileEntry>& list = characters.GetFileList();
    ASSERT_EQ(1u, list.size());
    EXPECT_STREQ("Characters.csv", list[0].name);
    EXPECT_STREQ("Characters.csv.part", list[0].partPath);
    EXPECT_EQ(m_Server->BaseUrl() + "/spreadsheets/d/" + GetLiveDataSheetAddresses().documentId +
                  "/export?exportFormat=csv&gid=" + GetLiveDataSheetAddresses().sheetIds[0],
              list[0].url);
    EXPECT_FALSE(KestFileExists(m_Dir / "Characters.csv.part"));
    UpdateWeaponsState weapons;
    ASSERT_EQ(5u, weapons.GetFileList().size());
    EXPECT_STREQ("Explosive.csv", weapons.GetFileList()[4].name);

    GameState* created = CreateGameState("UpdateWeaponsState", nullptr);
    ASSERT_NE(nullptr, created);
    EXPECT_STREQ("UpdateWeaponsState", created->GetName());
    delete created;
    created = CreateGameState("UpdateCharactersState", nullptr);
    ASSERT_NE(nullptr, created);
    EXPECT_EQ(UpdateCharactersState::StaticType(), created->GetType());
    delete created;
}

} // namespace
