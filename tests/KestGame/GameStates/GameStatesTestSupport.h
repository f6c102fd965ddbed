#pragma once
// A fixture for the game-state tests: a test engine over a temporary folder, the engine's
// and the framework's types registered, and a game object whose HUD camera (camera 1)
// looks at 0..480 x 0..320, so that anchor grids get their positions.

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/cGame.h"
#include "Platform/PlatformContentPlacements.h"
#include "Support/KestEngineFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class GameStatesTest : public KestEngineFixture<KestTestGraphics>
{
protected:
    void AfterSetUp() override
    {
        if (!AreEngineTypesRegistered())
            RegisterEngineTypes();
        RegisterGameTypes();
        GetKestContentService().Reset();
        m_Game.reset(new cGame());
        SetHudBounds(0.0f, 480.0f, 0.0f, 320.0f);
    }
    void BeforeTearDown() override
    {
        m_Game.reset();
        GetKestContentService().Reset();
    }

    void SetHudBounds(float left, float right, float bottom, float top)
    {
        m_Game->GetCamera(1)->SetOrthographic(left, right, bottom, top);
    }
    /// One engine frame of the given length.
    void Frame(double seconds)
    {
        m_Engine->m_TickAdvance = seconds;
        m_Engine->Tick();
    }
    /// Frames of the given length, each followed by one update of the state list, until done()
    /// answers true; the number of frames it took, or -1 when maxFrames passed without it.
    template <class Done>
    int StepFramesUntil(Done done, double seconds = 1.0 / 32.0, int maxFrames = 240)
    {
        for (int frames = 1; frames <= maxFrames; ++frames)
        {
            Frame(seconds);
            m_Game->UpdateStates();
            if (done())
                return frames;
        }
        return -1;
    }
    /// An XML node file holding the given elements.
    static std::string NodeFile(const std::string& elements)
    {
        return "<KestXMLNodeFile Version=\"1\">" + elements + "</KestXMLNodeFile>";
    }

    std::unique_ptr<cGame> m_Game;
};
