#include "KestEngine/Base/Graphics/KestGraphics.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"

KestGraphics::KestGraphics()
    : m_ReloadHook(nullptr), m_TexPackWidth(-1), m_TexPackHeight(-1), m_Orientation(1)
{
}

KestGraphics::~KestGraphics() {}

int KestGraphics::Init()
{
    return 1;
}

int KestGraphics::UpdateFrame()
{
    return 1;
}

int KestGraphics::ReloadResources(int mode)
{
    if (m_ReloadHook)
        m_ReloadHook(mode);
    return 1;
}

void KestGraphics::SetOrientation(int orientation)
{
    m_Orientation = orientation;
    SetGlobalTransform(m_GlobalTransform);
}

int KestGraphics::IsGraphicsThread()
{
    EngineCore* engine = GetEngine();
    if (!engine || engine->GetMainThreadId() == -1)
        return 1;
    ThreadPrimitiveFactories* factories = engine->GetThreadPrimitives();
    ThreadServices* services = factories ? factories->GetThreadServices() : nullptr;
    if (!services)
        return 1;
    int current = services->GetCurrentThreadId();
    if (current == engine->GetMainThreadId())
        return 1;
    return m_GraphicsThreads.count(uint32_t(current)) ? 1 : 0;
}

void KestGraphics::PrintDebugText(float x, float y, const uint8_t colour[4], int hAlign, int vAlign, const char* text)
{
    (void)x;
    (void)y;
    (void)colour;
    (void)hAlign;
    (void)vAlign;
    (void)text;
}
