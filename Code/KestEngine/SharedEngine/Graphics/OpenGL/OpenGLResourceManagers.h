#pragma once
// The resource managers of the OpenGL back end.
//
// Every graphics resource kind has one manager, an instance of the engine's manager
// template over the kind's GL resource class: a name is loaded once and shared by every
// handle that shows it. The texture manager adds what only textures need: the frame
// step that deletes queued GL names and continues deferred uploads within a time budget,
// the release of every GPU texture before the GL context goes, and the texture usage
// report. The platform graphics class owns the managers and hands them to the renderer.

#include "KestEngine/Base/Resources/KestResourceManager.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLGraphics.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTexture.h"

/// The manager of the GL textures ("Texture Manager"); keys are the names' full paths.
class TextureManager : public GameObjectResourceManager<OpenGLTexture>, public OpenGLPendingUploads
{
public:
    enum
    {
        /// Nanoseconds a frame may spend on deferred uploads.
        kFrameUploadBudgetNanoseconds = 30000000,
    };

    TextureManager();
    ~TextureManager() override;

    /// Main thread, once per frame: deletes the queued GL names (unbinding them first), then
    /// under the manager's lock continues the deferred uploads in map order while the 30 ms
    /// budget lasts. Answers the number of textures still waiting.
    int ProcessDeferred();
    /// The renderer's frame update asks through this: ProcessDeferred.
    int GetPendingUploadCount() override { return ProcessDeferred(); }

    /// Under the lock, every texture that allows it gives its GPU texture back; the textures
    /// stay, ready to reload. Answers 1.
    int ReleaseAll();
    /// Copies {description, bytes} of every texture under the lock, then writes
    /// "ResourceUsage.txt" from the copy. Answers 1.
    int ReportUsage();
};

/// The texture manager's report for a renderer that keeps it as a plain manager pointer
/// (its DumpTextureUsage); 0 without a manager.
int ReportTextureUsage(KestResourceManager* textureManager);
