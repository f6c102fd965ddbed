/*
 * Bodies of the recording doubles and of the test engine's frame loop. The graphics and online
 * doubles append text to one event list that the engine constructor hands them, so a test can
 * check the order of calls across them. Init runs the core's set-up and then starts the frame
 * clock; each Tick advances the manual clock, steps the frame and updates graphics and IO with the
 * same total time.
 */
#include "Support/KestTestEngine.h"

#include "KestEngine/Base/Resources/KestResourceTracker.h"

#include <cstdio>

namespace
{
void Record(std::vector<std::string>* events, const std::string& text)
{
    if (events)
        events->push_back(text);
}

std::string LoadingState()
{
    // Without a tracker the state reads as " no-loading".
    ResourceTracker* tracker = GetResourceTracker();
    return (tracker && tracker->IsLoadingEnabled()) ? " loading" : " no-loading";
}
} // namespace

int KestTestGraphics::ReloadResources(int mode)
{
    char text[64];
    std::snprintf(text, sizeof(text), "ReloadResources(%d)", mode);
    // The state is read before the base class reloads, so the event shows loading as it stood on
    // entry, e.g. "ReloadResources(2) loading".
    Record(m_Events, text + LoadingState());
    return KestGraphics::ReloadResources(mode);
}

int KestTestGraphics::ReleaseTextures()
{
    Record(m_Events, "ReleaseTextures");
    return 1;
}

void KestTestGraphics::PrintDebugText(float x, float y, const uint8_t colour[4], int hAlign, int vAlign,
                                      const char* text)
{
    KestPrintedLine line;
    line.x = x;
    line.y = y;
    for (int i = 0; i < 4; ++i)
        line.colour[i] = colour[i];
    line.hAlign = hAlign;
    line.vAlign = vAlign;
    line.text = text ? text : "";
    m_Printed.push_back(line);
}

const KestPrintedLine* KestTestGraphics::FindLine(const std::string& prefix) const
{
    for (const KestPrintedLine& line : m_Printed)
        if (line.text.compare(0, prefix.size(), prefix) == 0)
            return &line;
    return nullptr;
}

int KestTestOnline::OnEngineEvent(int code)
{
    char text[64];
    std::snprintf(text, sizeof(text), "OnlineEvent(%d)", code);
    Record(m_Events, text);
    return 0;
}

KestTestEngine::KestTestEngine(const KestTestEngineOptions& options)
    : KestTestEngineMembers(),
      EngineCore(nullptr, options.graphics ? options.graphics : &m_TestGraphics, &m_TestIO, options.fileSystem, &m_TestClock, &m_TestGui, &m_TestMailbox, options.threads,
                 options.memoryFileSystem, &m_TestOnline, &m_TestPlatformService, &m_TestPlatformNode, &m_TestDebugMenu)
{
    m_TestGraphics.m_Events = &m_TestEvents;
    m_TestOnline.m_Events = &m_TestEvents;
}

KestTestEngine::~KestTestEngine() {}

bool KestTestEngine::Init(int width, int height)
{
    SetInitWidth(width);
    SetInitHeight(height);
    m_FrameDeltaTicks.store(0, std::memory_order_relaxed);
    m_TotalTicks = 0;
    bool result = EngineCore::Init(width, height);
    // Read after the core's Init, so time that passes during set-up is not counted in the first
    // frame.
    m_LastTicks = m_TestClock.GetTime();
    m_StartTicks = m_LastTicks;
    m_TotalTicks = 0;
    return result;
}

bool KestTestEngine::Tick()
{
    Record(&m_TestEvents, IsHardwareReloadActive() ? "Tick active" : "Tick");
    ++m_Ticks;
    BeginFrame();
    // The clock must move before StepFrameTicks, or this tick's advance would only show in the
    // next frame.
    m_TestClock.Advance(m_TickAdvance);
    StepFrameTicks();
    float total = TotalSeconds();
    m_TestGraphics.Update(total);
    EndFrame();
    m_TestIO.Update(total);
    return m_bTickResult;
}
