/*
 * Runs the texture manager's per-frame work, its bulk release and its usage report. All three walk
 * the resource map under the manager's lock. The frame step deletes queued GL names before taking
 * that lock, then spends a time budget on the textures still loading.
 */
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLResourceManagers.h"

#include "KestEngine/Base/Misc/KestEngineClock.h"  // Required for: the frame's upload budget in ticks
#include "KestEngine/Base/Resources/KestResourceUsageReport.h"

#include <vector>

TextureManager::TextureManager() : GameObjectResourceManager<OpenGLTexture>("TextureManager", kKeyFullPath) {}

TextureManager::~TextureManager() {}

int TextureManager::ProcessDeferred()
{
    ProcessPendingGLDeletes();

    KestScopedLock lock(GetLock());
    // Nanoseconds divided by nanoseconds per tick give ticks, the unit GetEngineTicks counts in:
    // at 100 ns a tick, 30000000 becomes 300000.
    int64_t budget = int64_t(double(kFrameUploadBudgetNanoseconds) / GetEngineNanosecondsPerTick());
    int pending = 0;
    for (const ResourceMap::value_type& entry : GetResources())
    {
        OpenGLTexture* texture = static_cast<OpenGLTexture*>(entry.second);
        if (texture->GetLoadState() != kResourceLoading)
            continue;
        // Once the budget is spent the walk goes on only to count, so the answer still covers the
        // textures it did not reach.
        if (budget <= 0)
        {
            ++pending;
            continue;
        }
        const int64_t start = GetEngineTicks();
        texture->ResumeUpload(&budget);
        budget -= GetEngineTicks() - start;
        if (texture->GetLoadState() == kResourceLoading)
            ++pending;
        else
            texture->ReleasePendingPixels();
    }
    return pending;
}

int TextureManager::ReleaseAll()
{
    KestScopedLock lock(GetLock());
    for (const ResourceMap::value_type& entry : GetResources())
        entry.second->ReleaseIfAllowed();
    return 1;
}

int TextureManager::ReportUsage()
{
    std::vector<ResourceUsageEntry> entries;
    {
        KestScopedLock lock(GetLock());
        entries.reserve(GetResources().size());
        for (const ResourceMap::value_type& entry : GetResources())
        {
            ResourceUsageEntry usage;
            usage.name = entry.second->GetDescription().CStr();
            uint64_t* bytes = entry.second->GetMemoryUsage();
            // A texture without a usage figure is still listed, with 0 bytes.
            usage.bytes = bytes ? *bytes : 0;
            entries.push_back(usage);
        }
    }
    // Written after the lock's scope has closed, so the output does not hold up other users of the
    // manager.
    WriteResourceUsageReport(entries);
    return 1;
}

int ReportTextureUsage(KestResourceManager* textureManager)
{
    if (!textureManager)
        return 0;
    // The renderer's texture slot always holds the texture manager.
    return static_cast<TextureManager*>(textureManager)->ReportUsage();
}
