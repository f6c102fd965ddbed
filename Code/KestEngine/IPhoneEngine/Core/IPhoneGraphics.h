#pragma once
// The platform graphics system: the OpenGL ES 1.1 renderer with the platform's eight
// resource managers built inside it. What the platform adds: the screen size the GL
// view reported (answered for every screen kind), whether the screen is high-density,
// and the global transform reset on every orientation change.

#include "KestEngine/IPhoneEngine/Core/IPhoneGraphicsResources.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLGraphics.h"

// The managers come first: the renderer part stores their addresses when it is built.
class IPhoneGraphics : private IPhoneGraphicsResources, public OpenGLGraphics
{
public:
    IPhoneGraphics();
    ~IPhoneGraphics() override;

    /// The engine object lives for the whole process: nothing happens.
    void OnLastStrongRelease() override {}

    using OpenGLGraphics::Init;
    /// Screen set-up: stores the size, sets the global transform to the identity, then
    /// the renderer's Init (the GL context must be current). Answers the renderer's result.
    int Init(int width, int height);
    /// The renderer's per-frame update and the sprite manager's; answers 1.
    int Update(float time) override;
    /// The renderer's end of frame; answers 1.
    int UpdateFrame() override;

    /// The stored size, whatever kind is asked for.
    int GetScreenWidth(int kind) override;
    int GetScreenHeight(int kind) override;
    /// 2.0 on a high-density screen, else 1.0.
    float GetContentScale() override;
    /// Stores the orientation, re-applies the global transform, re-initialises the cameras,
    /// then resets the global transform to the identity.
    void SetOrientation(int orientation) override;

    /// The pixels per point of the screen the GL view sits on (the stand-in for the
    /// device's screen scale); above 1 means a high-density screen.
    void SetScreenScale(float scale) { m_ScreenScale = scale; }

    /// The platform's resource managers (texture manager and the others as they exist).
    const IPhoneGraphicsResources& GetResources() const { return *this; }

private:
    int m_Width;
    int m_Height;
    float m_ScreenScale;
};
