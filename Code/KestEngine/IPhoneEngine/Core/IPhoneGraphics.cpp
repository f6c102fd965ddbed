/*
 * Joins the platform's resource managers to the OpenGL renderer and adds the screen's size and
 * density. The managers are a base class listed before the renderer, so they exist when the
 * constructor passes them on and outlive the renderer at destruction. Init must run before the
 * size is asked for, since both sides are 0 until then.
 */
#include "KestEngine/IPhoneEngine/Core/IPhoneGraphics.h"

#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLPrimitive.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTileMap.h"

IPhoneGraphics::IPhoneGraphics()
    : IPhoneGraphicsResources(),
      OpenGLGraphics(GetManager(kTexture), GetManager(kSprite), GetManager(kPrimitive), GetManager(kFont),
                     GetManager(kTileMap), GetManager(kMesh), GetManager(kSkeleton), GetManager(kSkyBox)),
      m_Width(0),
      m_Height(0),
      m_ScreenScale(1.0f)
{
    // The primitive and tile-map managers finish their buffers in the frame step too.
    SetPendingUploads(GetTextureUploads(), static_cast<TileMapManager*>(GetManager(kTileMap)),
                      static_cast<PrimitiveManager*>(GetManager(kPrimitive)));
}

IPhoneGraphics::~IPhoneGraphics() {}

int IPhoneGraphics::Init(int width, int height)
{
    m_Width = width;
    m_Height = height;
    SetGlobalTransform(Matrix4());
    return OpenGLGraphics::Init();
}

int IPhoneGraphics::Update(float time)
{
    OpenGLGraphics::Update(time);
    return 1;
}

int IPhoneGraphics::UpdateFrame()
{
    OpenGLGraphics::UpdateFrame();
    return 1;
}

int IPhoneGraphics::GetScreenWidth(int kind)
{
    (void)kind;
    return m_Width;
}

int IPhoneGraphics::GetScreenHeight(int kind)
{
    (void)kind;
    return m_Height;
}

float IPhoneGraphics::GetContentScale()
{
    // The answer has just two steps: a screen scale of 3.0 gives 2.0, and 1.0 or less gives 1.0.
    return m_ScreenScale > 1.0f ? 2.0f : 1.0f;
}

void IPhoneGraphics::SetOrientation(int orientation)
{
    OpenGLGraphics::SetOrientation(orientation);
    // This must follow the renderer's call, which still uses the old global transform; resetting
    // first would lose it.
    SetGlobalTransform(Matrix4());
}
