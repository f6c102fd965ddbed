#pragma once
// Doubles for sprite tests: a texture whose renderer half only records, a sprite sheet
// whose renderer half hands out recording instances, a graphics system that creates
// both through managers (binding and applying the sheet settings as the renderer does),
// and builders of sheets in memory for tests that need no files.

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/Graphics/KestTexture.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"
#include "Support/KestTestEngine.h"

#include <string>
#include <utility>
#include <vector>

/// A texture whose upload is recorded (ready at once, or loading when s_Defer is set).
class KestRecordingTexture : public KestTextureResource
{
public:
    int UploadTexture(const uint8_t*, int, int, int, int, uint32_t, uint8_t, uint64_t, int, int64_t*) override
    {
        SetLoadState(s_Defer ? kResourceLoading : kResourceLoadReady);
        if (!s_Defer)
            m_Info.GLTextureId.store(7);
        return 1;
    }
    int DeleteTexture(int) override
    {
        m_Info.GLTextureId.store(-1);
        return 1;
    }
    static inline bool s_Defer = false;
};

/// Records what the sheet tells a handle's instance.
class KestRecordingSpriteInstance : public KestSpriteInstance
{
public:
    void Rebuild(int reload) override { m_Rebuilds.push_back(reload); }
    void SetPivot(float x, float y) override { m_Pivots.push_back(std::make_pair(x, y)); }
    void SetPixelMode(bool onePixel) override { m_PixelModes.push_back(onePixel); }

    std::vector<int> m_Rebuilds;
    std::vector<std::pair<float, float>> m_Pivots;
    std::vector<bool> m_PixelModes;
};

/// A sprite sheet whose renderer half makes recording instances and draws nothing.
class KestTestSpriteSheet : public KestSpriteResource
{
public:
    uint64_t* GetMemoryUsage() override { return &m_Memory; }
    KestSpriteInstance* CreateInstance(KestSpriteHandle* handle) override
    {
        (void)handle;
        ++m_InstancesMade;
        return new KestRecordingSpriteInstance();
    }
    int MarkReady(int reload) override
    {
        m_MarkReady.push_back(reload);
        SetLoadState(kResourceLoadReady);
        return 0;
    }
    uint64_t m_Memory = 1024;
    int m_InstancesMade = 0;
    std::vector<int> m_MarkReady;
};

/// A graphics system that creates textures and sprites through managers of the doubles above.
template <class Sprite = KestTestSpriteSheet>
class KestSpriteTestGraphics : public KestTestGraphics
{
public:
    int CreateTexture(const char* tag, const char* name, ResourceContainer* handle) override
    {
        KestResourceBase* resource = m_Textures.GetResource(tag, name);
        return resource ? resource->Bind(handle, tag) : 0;
    }
    int CreateTextureFromMemory(const char* tag, const void* address, size_t size, ResourceContainer* handle) override
    {
        KestResourceBase* resource = m_Textures.GetResourceFromMemory(tag, address, int(size));
        return resource ? resource->Bind(handle, tag) : 0;
    }
    int CreateSprite(const char* tag, const char* name, ResourceContainer* handle) override
    {
        ++m_SpriteRequests;
        KestResourceBase* resource = m_Sprites.GetResource(tag, name);
        if (!resource)
            return 0;
        resource->Bind(handle, tag);
        ApplySpriteSheetSettings(handle);
        return 1;
    }
    int CreateSpriteFromMemory(const char* tag, const void* address, size_t size, ResourceContainer* handle) override
    {
        KestResourceBase* resource = m_Sprites.GetResourceFromMemory(tag, address, int(size));
        if (!resource)
            return 0;
        resource->Bind(handle, tag);
        ApplySpriteSheetSettings(handle);
        return 1;
    }

    GameObjectResourceManager<KestRecordingTexture> m_Textures{"TextureManager", KestResourceManager::kKeyName};
    GameObjectResourceManager<Sprite> m_Sprites{"SpriteManager", KestResourceManager::kKeyName};
    int m_SpriteRequests = 0;
};

/// The description of a sheet built in memory.
struct KestSheetLayout
{
    int textureWidth = 64;
    int textureHeight = 16;
    int channels = 4;
    int frameCount = 4;
    float frameWidth = 16.0f;   ///< frames without rectangles, of this size
    float frameHeight = 16.0f;
    std::vector<KestTextureFrame> frames;  ///< when not empty, these frames instead
    std::vector<std::pair<std::string, std::vector<std::pair<float, float>>>> locators;
    std::vector<uint8_t> mask;
    float invScaleX = 1.0f;
    float invScaleY = 1.0f;
    int frameBorder = 0;
    bool animated = true;
    uint8_t flags = 0;  ///< extra SpriteInfoFlags
};

/// Builds a sheet (of the given sprite kind) over a texture made in memory, ready to bind.
/// The sheet holds its texture; the caller holds the sheet (it dies with its last holder).
template <class Sprite = KestTestSpriteSheet>
KestStrongRef<Sprite> KestMakeSheet(const KestSheetLayout& layout, KestTextureResource* texture = nullptr)
{
    KestStrongRef<KestTextureResource> textureRef(texture ? texture : new KestRecordingTexture());
    TextureInfo& info = textureRef->GetTextureInfo();
    info.Width = info.PaddedWidth = layout.textureWidth;
    info.Height = info.PaddedHeight = layout.textureHeight;
    info.NumChannels = layout.channels;
    info.NumberOfFrames = layout.frameCount;
    info.InvTexScaleX = layout.invScaleX;
    info.InvTexScaleY = layout.invScaleY;
    info.FrameBorder = layout.frameBorder;
    if (!layout.frames.empty())
    {
        info.Frames = layout.frames;
    }
    else
    {
        KestTextureFrame frame;
        frame.U = frame.V = -1;
        frame.Width = frame.OriginalWidth = layout.frameWidth;
        frame.Height = frame.OriginalHeight = layout.frameHeight;
        frame.OffsetX = frame.OffsetY = 0.0f;
        frame.bFlipped = false;
        info.Frames.assign(size_t(layout.frameCount), frame);
    }
    for (const auto& locator : layout.locators)
        info.Locators[locator.first] = locator.second;
    info.CollisionMask = layout.mask;
    textureRef->SetLoadState(kResourceLoadReady);

    Sprite* sheet = new Sprite();
    sheet->m_bManaged = true;
    sheet->m_bHeapOwned = true;
    KestStrongRef<Sprite> sheetRef(sheet);
    textureRef->Bind(&sheet->GetSheet().Texture, "test");
    SpriteInfo& sprite = sheet->GetSheet();
    sprite.NumberOfFrames = layout.frameCount;
    sprite.SetFlag(kSpriteAnimated, layout.animated);
    sprite.Flags = uint8_t(sprite.Flags | layout.flags);
    sheet->MarkReady(0);
    return sheetRef;
}

/// A frame record with a rectangle.
inline KestTextureFrame KestFrame(int u, int v, float width, float height, float offsetX = 0.0f,
                                  float offsetY = 0.0f, float originalWidth = -1.0f, float originalHeight = -1.0f,
                                  bool flipped = false)
{
    KestTextureFrame frame;
    frame.U = u;
    frame.V = v;
    frame.Width = width;
    frame.Height = height;
    frame.OffsetX = offsetX;
    frame.OffsetY = offsetY;
    frame.OriginalWidth = originalWidth < 0.0f ? width : originalWidth;
    frame.OriginalHeight = originalHeight < 0.0f ? height : originalHeight;
    frame.bFlipped = flipped;
    return frame;
}
