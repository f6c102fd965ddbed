// The weapon-sheet update screen on the real renderer: its result button is not shown while
// the sheets download and is drawn green once all of them have arrived, red when one failed.

#include "ScreenPixelsTestSupport.h"
#include "KestGame/GameStates/UpdateFileStateBase.h"
#include "Platform/PlatformHttp.h"
#include "Support/KestLoopbackServer.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace
{

/// The weapon screen without the conversion (the sheets hold no weapons the test has).
class UnconvertingWeaponsState : public UpdateWeaponsState
{
public:
    int ConvertFiles() override { return 1; }
};

class UpdateFileStatesPixelsTest : public ScreenPixelsTest
{
protected:
    void AfterSetUp() override
    {
        ScreenPixelsTest::AfterSetUp();
        m_FreeThreads = ThreadServices::GetFreeThreadCount();
        m_Server.reset(new KestLoopbackServer([this](const std::string& path, bool head) {
            const std::string gid = path.substr(path.rfind('=') + 1);
            if (m_bOneFails && gid == GetLiveDataSheetAddresses().sheetIds[3])
                return KestLoopbackServer::Response("404 Not Found", "", "missing", head);
            return KestLoopbackServer::Response("200 OK", "", "Identifier,Cost\nW" + gid + ",5\n", head);
        }));
        GetLiveDataSheetAddresses().host = m_Server->BaseUrl();
        m_Engine->Online().m_Download = [](const char* url, const char* fileName) {
            return HttpDownload(url, fileName, FileLocationDocuments);
        };
        // The okay button: a white 80 x 30 rectangle centred on the screen, tinted by the screen.
        Write("UI/UpdateWeaponsState/MiddleCenter.xml",
              NodeFile("<sudn Name=\"page\" numc=\"1\"><butt Name=\"okay\" numc=\"1\"><prim Name=\"colo\" layr=\"1\" "
                       "npri=\"1\" typ0=\"2\" six0=\"40\" upy0=\"15\" fil0=\"true\" fir0=\"1\" fig0=\"1\" fib0=\"1\" "
                       "fia0=\"1\"/></butt></sudn>"));
        Frame();  // input counts from engine frame 1 on
    }
    void BeforeTearDown() override
    {
        m_State.Reset();
        EXPECT_TRUE(KestWaitForFreeThreads(m_FreeThreads));
        m_Engine->Online().m_Download = nullptr;
        m_Server.reset();
        GetLiveDataSheetAddresses() = DefaultLiveDataSheetAddresses();
        ScreenPixelsTest::BeforeTearDown();
    }

    /// Runs the screen until it leaves the download steps, drawing a frame on each poll; answers
    /// whether any of those frames showed the button's rectangle.
    bool RunToResult()
    {
        bool buttonSeen = false;
        for (int i = 0; i < 20000 && m_State->GetStep() <= UpdateFileStateBase::kStepEvaluate; ++i)
        {
            buttonSeen = buttonSeen || !IsBlack(Pixel(Draw(), 240, 160));
            m_State->Update();
            if (m_State->GetStep() == UpdateFileStateBase::kStepProgress)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_GT(m_State->GetStep(), UpdateFileStateBase::kStepEvaluate);
        return buttonSeen;
    }
    void MakeState()
    {
        m_State = new UnconvertingWeaponsState();
        m_State->m_bManaged = true;
        m_State->m_bHeapOwned = true;
        m_State->Setup();
        ASSERT_NE(nullptr, m_State->GetOkayColour());
    }
    /// The pixels of the button's rectangle (x 200 to 279, y 145 to 174) near the colour.
    int ButtonPixels(const KestRGBA& colour)
    {
        return CountPixels(Draw(), 200, 145, 280, 175, [&](const KestRGBA& p) { return KestPixelNear(p, colour, 2); });
    }

    int m_FreeThreads = 0;
    bool m_bOneFails = false;
    std::unique_ptr<KestLoopbackServer> m_Server;
    KestStrongRef<UnconvertingWeaponsState> m_State;
};

// (0.04, 0.7, 0.36) and (0.7, 0.04, 0.1) in bytes.
const KestRGBA kGreen{10, 179, 92, 255};
const KestRGBA kRed{179, 10, 26, 255};

} // namespace

TEST_F(UpdateFileStatesPixelsTest, AllSheetsArrivedShowTheButtonGreen)
{
    MakeState();
    EXPECT_FALSE(RunToResult());
    ASSERT_EQ(UpdateFileStateBase::kStepCountdown, m_State->GetStep());
    EXPECT_EQ(80 * 30, ButtonPixels(kGreen));
    const std::vector<unsigned char> pixels = Draw();
    EXPECT_TRUE(IsBlack(Pixel(pixels, 199, 160))) << Pixel(pixels, 199, 160);
    EXPECT_TRUE(IsBlack(Pixel(pixels, 240, 175))) << Pixel(pixels, 240, 175);
}

TEST_F(UpdateFileStatesPixelsTest, AFailedSheetShowsTheButtonRed)
{
    m_bOneFails = true;
    MakeState();
    EXPECT_FALSE(RunToResult());
    ASSERT_EQ(UpdateFileStateBase::kStepFailed, m_State->GetStep());
    EXPECT_EQ(80 * 30, ButtonPixels(kRed));
}
