#pragma once
// Shared set-up of the application-shell tests: game hooks that count their calls,
// a platform engine that records the messages it is sent, an audio system double and
// the clean-up of the shell's process-wide state.

#include "KestEngine/Base/Audio/KestAudioSystem.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"
#include "KestEngine/IPhoneEngine/Core/GameEntryHooks.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneEngine.h"
#include "KestEngine/IPhoneEngine/Core/KestViewControllers.h"
#include "KestEngine/IPhoneEngine/Core/TouchMap.h"
#include "Platform/KestHeadlessGL.h"

#include <functional>
#include <string>
#include <vector>

/// Game hooks that count their calls; the tick answers m_TickResult after running m_OnTick.
struct KestTestGame
{
    static KestTestGame& Get()
    {
        static KestTestGame s_Game;
        return s_Game;
    }
    static int Init() { return ++Get().m_Inits, 1; }
    static int Tick()
    {
        KestTestGame& game = Get();
        ++game.m_Ticks;
        if (game.m_OnTick)
            game.m_OnTick();
        return game.m_TickResult;
    }
    static void Shutdown() { ++Get().m_Shutdowns; }

    /// Installs the hooks with every count at 0.
    void Install()
    {
        *this = KestTestGame();
        static const GameEntryHooks s_Hooks = {&KestTestGame::Init, &KestTestGame::Tick, &KestTestGame::Shutdown};
        SetGameEntryHooks(&s_Hooks);
    }

    int m_Inits = 0;
    int m_Ticks = 0;
    int m_Shutdowns = 0;
    int m_TickResult = 1;
    std::function<void()> m_OnTick;
};

/// One message the engine was sent.
struct KestSentMessage
{
    TypeId sender;
    TypeId message;
};

/// The platform engine with its messages recorded and the device identifier under test control.
class KestRecordingEngine : public IPhoneEngine
{
public:
    explicit KestRecordingEngine(const IPhoneEngineSetup& setup = IPhoneEngineSetup()) : IPhoneEngine(setup) {}

    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        m_Messages.push_back(KestSentMessage{*sender, *message});
        if (m_OnMessage)
            m_OnMessage(*message);
        return IPhoneEngine::HandleMessage(sender, message);
    }
    /// How many messages with that code arrived from 'ios ' with extra parts 0.
    int CountFromIos(uint32_t code) const
    {
        int count = 0;
        for (const KestSentMessage& sent : m_Messages)
            if (sent.sender == TypeId('i', 'o', 's', ' ') && sent.message.code == code && sent.message.extra == 0)
                ++count;
        return count;
    }

    std::vector<KestSentMessage> m_Messages;
    /// Called with each message as it arrives, before the engine handles it.
    std::function<void(const TypeId&)> m_OnMessage;
    /// -1: the platform's own; 0: no identifier; 1: m_DeviceIdentifier.
    int m_DeviceIdentifierMode = 0;
    std::string m_DeviceIdentifier;

protected:
    bool ReadDeviceIdentifier(char* out, size_t size) override
    {
        if (m_DeviceIdentifierMode < 0)
            return IPhoneEngine::ReadDeviceIdentifier(out, size);
        if (m_DeviceIdentifierMode == 0)
            return false;
        std::snprintf(out, size, "%s", m_DeviceIdentifier.c_str());
        return true;
    }
};

/// An audio system that records its calls and what the engine looked like at its Init.
class KestTestAudioSystem : public KestAudioSystem
{
public:
    int Init() override
    {
        ++m_Inits;
        if (m_OnInit)
            m_OnInit();
        return m_InitResult;
    }
    int Update(float deltaSeconds) override
    {
        m_Deltas.push_back(deltaSeconds);
        return 1;
    }
    void OnLastStrongRelease() override {}

    int m_Inits = 0;
    int m_InitResult = 1;
    std::vector<float> m_Deltas;
    std::function<void()> m_OnInit;
};

/// Puts the shell's process-wide state back as a new process has it.
inline void KestResetShellState()
{
    SetGameEntryHooks(nullptr);
    SetInformationListOrientations(nullptr, 0);
    SetStatusBarOrientation(kOrientationLandscapeLeft);
    EngineEndAllTouches();
    PurgeFlaggedEntries();
}

/// The GL ES 1.1 context that the engine's start and frames need when no GL view makes
/// one: a small headless context, current on the calling thread.
class KestShellGL
{
public:
    /// False (the test should skip) on a machine without a headless context.
    bool Create() { return m_GL.Create(32, 32); }
    KestHeadlessGL m_GL;
};
