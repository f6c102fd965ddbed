#pragma once
// A fixture for tests that need an engine: the test threading, a temporary folder with the
// main file system rooted at it (or at the folder the test names), a memory file system, a
// graphics system of the test's type and a test engine over them, torn down in reverse.
//
// On a KestGLTest base it stands on the headless context: nothing is built when the test is
// skipped for want of one, the graphics system is initialised after the engine, a LinuxClock
// is the engine clock unless the test says otherwise, and the names the renderer queued for
// deletion are deleted while the context still lives.
//
// A test adds its own set-up in AfterSetUp (run once everything stands) and lets go of what
// holds on to the engine or the context in BeforeTearDown. Steps that must come first (before
// the context or the engine exist) go in the test's SetUp ahead of the fixture's.

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLMesh.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLPrimitive.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTexture.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTileMap.h"
#include "Platform/LinuxClock.h"
#include "Support/KestGLTestContext.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>

template <class Graphics, class Base = ::testing::Test, class MainFileSystem = KestRootedFileSystem>
class KestEngineFixture : public Base
{
protected:
    static constexpr bool kOnContext = std::is_base_of<KestGLTest, Base>::value;
    /// The screen an engine off the context is initialised with (the test doubles' size).
    static constexpr int kScreenSize = 64;

    /// The main file system is rooted at root, or at the temporary folder when root is empty.
    explicit KestEngineFixture(const std::string& root = std::string())
        : m_Main(root.empty() ? m_Dir.Path() : root)
    {
    }

    /// The graphics system the engine is given; a default-constructed one unless overridden.
    virtual Graphics* NewGraphics()
    {
        if constexpr (std::is_default_constructible<Graphics>::value)
            return new Graphics();
        else
            return nullptr;
    }
    /// The test's own set-up, once the engine (and graphics) stand.
    virtual void AfterSetUp() {}
    /// What the test lets go of while the engine, the graphics and the context still live.
    virtual void BeforeTearDown() {}

    void SetUp() override
    {
        Base::SetUp();
        if (this->IsSkipped())
            return;
        m_bBuilt = true;
        m_Main.Init();
        m_Mem.Init();
        if (m_bEngineClock)
        {
            m_Clock.Init();
            m_PreviousClock = SetEngineClock(&m_Clock);
        }
        m_Graphics.reset(NewGraphics());
        ASSERT_NE(nullptr, m_Graphics.get());
        KestTestEngineOptions options;
        options.fileSystem = &m_Main;
        options.memoryFileSystem = m_bMemoryFileSystem ? &m_Mem : nullptr;
        options.graphics = m_Graphics.get();
        options.threads = &m_Threading.m_Linux;
        m_Engine.reset(new KestTestEngine(options));
        if (m_bInitEngine)
        {
            ASSERT_TRUE(InitEngine());
        }
        if constexpr (kOnContext)
        {
            ASSERT_EQ(1, m_Graphics->Init());
        }
        AfterSetUp();
    }

    void TearDown() override
    {
        if (m_bBuilt)
        {
            BeforeTearDown();
            m_Engine.reset();
            m_Graphics.reset();
            if constexpr (kOnContext)
            {
                // Buffers and textures belong to this context: delete them while it lives.
                ProcessPendingMeshWork();
                ProcessPendingTileMapBufferDeletes();
                ProcessPendingPrimitiveBufferDeletes();
                ProcessPendingGLDeletes();
            }
            if (m_bEngineClock)
                SetEngineClock(m_PreviousClock);
        }
        Base::TearDown();
    }

    /// Writes the bytes as the named file under the temporary folder, making its folders.
    void Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_Dir / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(KestWriteFile(path, bytes));
    }

    /// Set in the test's constructor: whether the engine is initialised (at the context's
    /// size, else kScreenSize square), whether a LinuxClock is the engine clock and whether
    /// the engine gets the memory file system.
    bool m_bInitEngine = true;
    bool m_bEngineClock = kOnContext;
    bool m_bMemoryFileSystem = true;

    KestTestThreading m_Threading;
    KestTempDir m_Dir;
    MainFileSystem m_Main;
    MemFileSystem m_Mem;
    LinuxClock m_Clock;
    KestClock* m_PreviousClock = nullptr;
    std::unique_ptr<Graphics> m_Graphics;
    std::unique_ptr<KestTestEngine> m_Engine;

private:
    bool InitEngine()
    {
        if constexpr (kOnContext)
            return m_Engine->Init(this->m_Width, this->m_Height);
        else
            return m_Engine->Init(kScreenSize, kScreenSize);
    }

    bool m_bBuilt = false;
};
