#pragma once
// The GL half of the bitmap font: drawing a text handle's glyph quads in two passes,
// the outline texture in each command's outline colour first, then the page texture in
// its text colour over it.
//
// Both passes share one state set-up; a pass binds its texture once; each print command
// costs one matrix load and one indexed draw of all its characters through the shared
// quad index list. A command's glyphs start at vertex 4 x (the text lengths before it),
// also when earlier commands are skipped.

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLGraphics.h"

/// The font resource of the OpenGL back end; also the draw interface of its handles.
class OpenGLFontResource : public KestFontResource, public RenderObject
{
public:
    enum
    {
        kMemoryUsage = 1024,
    };

    OpenGLFontResource();
    ~OpenGLFontResource() override;

    RenderObject* GetRenderObject() override { return this; }
    /// Only reads the handle's storage; answers 1.
    int OnVerticesChanged(KestFontHandleBase* handle, int index) override;

    /// RenderObject: DrawHandle.
    void Draw(RenderNode* node, const Matrix4& clipMatrix, const Matrix4& drawMatrix) override;
    /// Draws the handle's print commands, outline pass then text pass. Answers 1.
    int DrawHandle(KestFontHandleBase* handle);

    /// Indexed draws made by this process's font draws (a statistic for tests and benchmarks).
    static int GetDrawCallCount();
    static void ResetDrawCallCount();
};

/// The manager of the GL fonts ("Font Manager"); keys are the names' full paths.
class FontManager : public GameObjectResourceManager<OpenGLFontResource>
{
public:
    FontManager();
    ~FontManager() override;
};
