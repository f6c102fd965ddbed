/*
 * Runs the OpenGL renderer: it prepares GL at start-up, drives each frame and creates resources
 * for callers. A creation call finds or loads the resource through the matching manager, holds a
 * strong reference and binds it to the caller's handle. Managers are borrowed pointers and may be
 * null, in which case creation logs and fails. Init makes the frame-callback lock and the debug
 * handles, so it comes before the first frame. Each frame tells the callbacks how many uploads are
 * pending, sets the base state, draws and then empties the debug handles.
 */
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLGraphics.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestDebugDraw.h"
#include "KestEngine/Base/Graphics/KestGraph.h"  // Required for: RegisterGraphicsProfileSections, GetGraphicsProfileSections
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"  // Required for: ApplySpriteSheetSettings
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Resources/KestResourceContainer.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLMesh.h"  // Required for: MeshManager::ProcessDeferred
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLResourceManagers.h"  // Required for: ReportTextureUsage
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLSprite.h"  // Required for: CreateSpriteFromImageData
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"

#include <epoxy/gl.h>  // Required for: GL ES 1.1 entry points

#include <climits>
#include <cstdio>
#include <cstring>

namespace
{

/// Sort priority the fonts and primitives are drawn at: above the scene.
const int kOverlaySortPriority = 100000;

// Answers 0 so that a creation method can return the call directly as its own failure.
int NoManager(const char* kind, const char* name)
{
    KestLog(3, "OpenGLGraphics: no %s manager for \"%s\"", kind, name ? name : "");
    return 0;
}

}  // namespace

// The managers are stored as given and never deleted here, so they must outlive the renderer. The
// value-initialised capabilities read as false until Init detects them, and the upload sources
// stay null until SetPendingUploads.
OpenGLGraphics::OpenGLGraphics(KestResourceManager* textures, KestResourceManager* sprites,
                               KestResourceManager* primitives, KestResourceManager* fonts,
                               KestResourceManager* tileMaps, KestResourceManager* meshes,
                               KestResourceManager* skeletons, KestResourceManager* skyBoxes)
    : m_TextureManager(textures),
      m_SpriteManager(sprites),
      m_PrimitiveManager(primitives),
      m_FontManager(fonts),
      m_TileMapManager(tileMaps),
      m_MeshManager(meshes),
      m_SkeletonManager(skeletons),
      m_SkyBoxManager(skyBoxes),
      m_TextureUploads(nullptr),
      m_TileMapUploads(nullptr),
      m_PrimitiveUploads(nullptr),
      m_Capabilities()
{
}

OpenGLGraphics::~OpenGLGraphics()
{
    // Dropped without taking the lock, so no other thread may still be registering or removing
    // callbacks. The lock exists only if Init got as far as making it.
    m_FrameCallbacks.clear();
    if (m_Lock.object)
    {
        DestroyCriticalSectionFor(&m_Lock);
        m_Lock.Unlink(kRefStrong);
    }
}

// Each source may be null, and UpdateFrame then leaves it out of the count. The pointers are kept,
// not owned.
void OpenGLGraphics::SetPendingUploads(OpenGLPendingUploads* textures, OpenGLPendingUploads* tileMaps,
                                       OpenGLPendingUploads* primitives)
{
    m_TextureUploads = textures;
    m_TileMapUploads = tileMaps;
    m_PrimitiveUploads = primitives;
}

void OpenGLGraphics::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    visitor->VisitChildNode("Texture Manager", m_TextureManager);
    visitor->VisitChildNode("Sprite Manager", m_SpriteManager);
    visitor->VisitChildNode("Font Manager", m_FontManager);
    visitor->VisitChildNode("Primitive Manager", m_PrimitiveManager);
    visitor->VisitChildNode("Tile Map Manager", m_TileMapManager);
    visitor->VisitChildNode("Mesh Manager", m_MeshManager);
    visitor->VisitChildNode("Sky Box Manager", m_SkyBoxManager);

    // The visitor is given the addresses of these ids; being static, they stay valid after the
    // call.
    static const TypeId kAtic('A', 'T', 'I', 'C');
    static const TypeId kEtct('E', 'T', 'C', 'T');
    static const TypeId kPvrt('P', 'V', 'R', 'T');
    static const TypeId kDrat('D', 'R', 'A', 'T');
    static const TypeId kNpot('N', 'P', 'O', 'T');
    static const TypeId kVbos('V', 'B', 'O', 'S');
    static const TypeId kTexb('T', 'E', 'X', 'B');
    OpenGLCapabilities& c = m_Capabilities;
    visitor->VisitBool(&kAtic, "ATITC supported", "ATITC supported", &c.bATITC, c.bATITC, true);
    visitor->VisitBool(&kEtct, "ETC8 supported", "ETC8 supported", &c.bETC1, c.bETC1, true);
    visitor->VisitBool(&kPvrt, "PVRTC supported", "PVRTC supported", &c.bPVRTC, c.bPVRTC, true);
    visitor->VisitBool(&kDrat, "Draw texture supported", "Draw texture supported", &c.bDrawTexture, c.bDrawTexture,
                       true);
    visitor->VisitBool(&kNpot, "NPOT texture supported", "NPOT texture supported", &c.bNPOT, c.bNPOT, true);
    visitor->VisitBool(&kVbos, "VBO supported", "VBO supported", &c.bVBO, c.bVBO, true);
    visitor->VisitBool(&kTexb, "Byte tex-coord supported", "Byte tex-coord supported", &c.bOpenGLES, c.bOpenGLES,
                       true);
    KestGraphics::VisitProperties(visitor);
}

// ---------------------------------------------------------------------------
// Start-up and frame
// ---------------------------------------------------------------------------

int OpenGLGraphics::Init()
{
    glDisable(GL_LIGHTING);
    // GL numbers its light enums consecutively and guarantees at least eight of them.
    // ApplyLighting switches the wanted ones back on.
    for (int i = 0; i < 8; ++i)
        glDisable(GLenum(GL_LIGHT0 + i));
    g_OpenGLStateCache.Reset();

    // A second Init keeps the lock it finds, along with any callbacks already registered under it.
    if (!m_Lock.object && CreateCriticalSectionFor(KEST_ALLOC_TAG, &m_Lock) != 1)
    {
        KestLog(3, "OpenGLGraphics::Init: the frame-callback lock could not be made");
        return 0;
    }

    // Reads GL_VERSION (logged the first time) and the extension list; GL 2.0 and
    // later has buffer objects without the extension.
    DetectGLCapabilities(m_Capabilities);
    // Handed to the base class before its own Init and before the debug handles below create their
    // resources.
    SetCapabilities(m_Capabilities.bNPOT, m_Capabilities.bETC1, m_Capabilities.bATITC, m_Capabilities.bPVRTC,
                    m_Capabilities.bVBO, m_Capabilities.bOpenGLES);

    // The mesh manager's shared geometry joins with the mesh resources.
    if (m_MeshManager)
        MeshManager::ProcessDeferred();
    RegisterGraphicsProfileSections();
    // A failure from here on leaves the lock in place; a later Init reuses it and the destructor
    // releases it.
    if (KestGraphics::Init() != 1)
        return 0;
    // A renderer made without primitive and font managers (tools, tests) has no overlay.
    if (m_PrimitiveManager && m_FontManager && !InitDebugHandles())
        return 0;
    return 1;
}

// Makes the two handles that the debug drawing and statistics methods write into. It goes through
// the public creation methods, so both managers must be present; Init checks that first. If the
// font fails, the primitive handle made before it stays bound.
bool OpenGLGraphics::InitDebugHandles()
{
    if (CreateDefaultPrimitive(KEST_ALLOC_TAG, &m_DebugPrimitives) != 1)
    {
        LogError("ERROR: Failed to create debug primitive handle!");
        return false;
    }
    // CreatePrimitive has just set the overlay priority of 100000, so this must follow it to place
    // the shapes at 99998, two below the debug text.
    m_DebugPrimitives.SetSortPriority(99998);
    m_DebugPrimitives.SetPosition(0.0f, 0.0f, 2.0f);
    m_DebugPrimitives.Play();
    if (CreateFont(KEST_ALLOC_TAG, "Fonts//Tahoma14.fnt", &m_DebugText) != 1)
    {
        LogError("ERROR: Failed to create debug font handle!");
        return false;
    }
    m_DebugText.SetSortPriority(kOverlaySortPriority);
    m_DebugText.SetPosition(0.0f, 0.0f, 0.0f);
    m_DebugText.Play();
    m_DebugText.SetRenderLayer(kRenderLayerDebug);
    m_DebugPrimitives.SetRenderLayer(kRenderLayerDebug);
    return true;
}

// Does nothing until the debug font is bound. The text goes in as an argument of "%s", so percent
// signs in it are printed as they are. It lasts for one frame, because UpdateFrame clears the
// handle after drawing.
void OpenGLGraphics::PrintDebugText(float x, float y, const uint8_t colour[4], int hAlign, int vAlign,
                                    const char* text)
{
    if (!m_DebugText.GetResource() || !colour)
        return;
    m_DebugText.Printf(Vector3(x, y, 0.0f), colour, hAlign, vAlign, "%s", text ? text : "");
}

// The leading :: in this and the following debug methods picks the free function; the bare name
// would find the method itself. Shapes collect in the debug primitive handle and are cleared after
// each drawn frame, so a lasting shape has to be added again every frame.
void OpenGLGraphics::DebugDrawLine(float x0, float y0, float z0, float x1, float y1, float z1,
                                   const uint8_t colour[4])
{
    ::DebugDrawLine(m_DebugPrimitives, x0, y0, z0, x1, y1, z1, colour);
}

void OpenGLGraphics::DebugDrawCross(float x, float y, float z, float size, const uint8_t colour[4])
{
    ::DebugDrawCross(m_DebugPrimitives, x, y, z, size, colour);
}

void OpenGLGraphics::DebugDrawNotImplemented()
{
    ::DebugDrawNotImplemented();
}

void OpenGLGraphics::DebugDrawRect(float x0, float y0, float z, float x1, float y1, float unused,
                                   const uint8_t colour[4], bool outline)
{
    ::DebugDrawRect(m_DebugPrimitives, x0, y0, z, x1, y1, unused, colour, outline);
}

void OpenGLGraphics::DebugDrawCircle(float x, float y, float z, float radius, float unused, const uint8_t colour[4],
                                     bool outline)
{
    ::DebugDrawCircle(m_DebugPrimitives, x, y, z, radius, unused, colour, outline);
}

void OpenGLGraphics::DebugDrawEllipse(float x, float y, float z, float rx, float ry, float unused0, float unused1,
                                      const uint8_t colour[4], bool outline)
{
    ::DebugDrawEllipse(m_DebugPrimitives, x, y, z, rx, ry, unused0, unused1, colour, outline);
}

void OpenGLGraphics::DebugDrawPentagon(float x, float y, float z, float radius, const uint8_t colour[4], bool outline)
{
    ::DebugDrawPentagon(m_DebugPrimitives, x, y, z, radius, colour, outline);
}

void OpenGLGraphics::DebugDrawHexagon(float x, float y, float z, float radius, const uint8_t colour[4], bool outline)
{
    ::DebugDrawHexagon(m_DebugPrimitives, x, y, z, radius, colour, outline);
}

void OpenGLGraphics::DebugDrawOctagon(float x, float y, float z, float radius, const uint8_t colour[4], bool outline)
{
    ::DebugDrawOctagon(m_DebugPrimitives, x, y, z, radius, colour, outline);
}

// Writes the statistics into the debug text, so UpdateFrame calls it before the base pass that
// draws that text.
void OpenGLGraphics::PrintStatistics()
{
    if (!m_DebugText.GetResource())
        return;
    KestOverlayStatistics statistics;
    statistics.performClipping = m_bPerformClipping;
    statistics.drawClippingStats = m_bDrawClippingStats;
    statistics.drawDirtyTransformStats = m_bDrawDirtyTransformStats;
    // The counts of the pass before; the base draw pass resets them when it starts.
    statistics.drawnCount = m_DrawnCount;
    statistics.clippedCount = m_ClippedCount;
    statistics.dirtyTransformCount = int(KestSceneNode::GetWorldUpdateCount());
    const ProfileSection& clip = GetGraphicsProfileSections()[kProfileRenderLayerClip];
    // Ticks times nanoseconds per tick, divided by a million, gives milliseconds: 50000 ticks of
    // 10 ns are 0.5 ms.
    statistics.clipMilliseconds = double(clip.GetFrameTicks()) * GetEngineNanosecondsPerTick() / 1e6;
    PrintStatisticsOverlay(m_DebugText, statistics, float(GetScreenWidth(5)), float(GetScreenHeight(5)));
}

// Answers false when Init has not made the lock yet or when locking failed. Callers go on either
// way, but must call UnlockCallbacks only after a true answer.
bool OpenGLGraphics::LockCallbacks()
{
    KestCriticalSectionBase* section = static_cast<KestCriticalSectionBase*>(m_Lock.object);
    return section && section->Lock() == 0;
}

void OpenGLGraphics::UnlockCallbacks()
{
    KestCriticalSectionBase* section = static_cast<KestCriticalSectionBase*>(m_Lock.object);
    if (section)
        section->Unlock();
}

// A record needs an event, a function or both. Duplicates are kept and each is served. The event
// is held by plain pointer, so its holder must stay alive until the record has been signalled or
// removed.
int OpenGLGraphics::RegisterFrameCallback(const FrameCallback& record)
{
    if (!record.event && !record.function)
        return 0;
    // Before Init nothing draws and no other thread can be waiting on a frame yet.
    const bool locked = LockCallbacks();
    m_FrameCallbacks.push_back(record);
    if (locked)
        UnlockCallbacks();
    return 1;
}

// Takes out every record with this event holder and answers how many there were. The holder's
// address is compared, not the event inside it, so the caller must pass the same holder it
// registered. Records with only a function cannot be removed this way. A thread that gives up
// waiting calls this before it lets its event go.
int OpenGLGraphics::RemoveFrameCallback(const RefHolder* event)
{
    if (!event)
        return 0;
    const bool locked = LockCallbacks();
    const size_t before = m_FrameCallbacks.size();
    for (size_t i = 0; i < m_FrameCallbacks.size();)
    {
        // Erasing moves the next record into position i, so the index advances only when nothing
        // was erased.
        if (m_FrameCallbacks[i].event == event)
            m_FrameCallbacks.erase(m_FrameCallbacks.begin() + long(i));
        else
            ++i;
    }
    const int removed = int(before - m_FrameCallbacks.size());
    if (locked)
        UnlockCallbacks();
    return removed;
}

int OpenGLGraphics::GetFrameCallbackCount()
{
    const bool locked = LockCallbacks();
    const int count = int(m_FrameCallbacks.size());
    if (locked)
        UnlockCallbacks();
    return count;
}

// Serves the waiting callbacks, runs the frame hook, sets the base GL state and draws. The answer
// is 1 even when the renderer is not ready; in that case nothing happens, and the callbacks wait
// for a later frame.
int OpenGLGraphics::UpdateFrame()
{
    if (IsReady() != 1)
        return 1;

    // Held through the whole loop below. A callback function therefore runs under the lock and in
    // the middle of a walk over the list, and must not register or remove callbacks itself.
    const bool locked = LockCallbacks();
    // Only the texture uploads can still be pending; the other two finish their
    // deferred buffer work and answer 0.
    int pending = 0;
    if (m_TextureUploads)
        pending += m_TextureUploads->GetPendingUploadCount();
    if (m_TileMapUploads)
        pending += m_TileMapUploads->GetPendingUploadCount();
    if (m_PrimitiveUploads)
        pending += m_PrimitiveUploads->GetPendingUploadCount();
    // Functions hear the count every frame, the final 0 included, while events are signalled only
    // at 0. With counts of 3, 1 and 0 over three frames, a function is called three times and an
    // event is signalled once, in the third.
    for (const FrameCallback& callback : m_FrameCallbacks)
    {
        if (callback.function)
            callback.function(pending);
        if (pending == 0 && callback.event && callback.event->object)
            static_cast<KestEventBase*>(callback.event->object)->Signal();
    }
    // The waiting threads may release their events from here on: forget them.
    if (pending == 0)
        m_FrameCallbacks.clear();
    if (locked)
        UnlockCallbacks();

    EngineCore* engine = GetEngine();
    // Without an engine object the hook runs as if the engine were running. A pause or a hardware
    // reload holds back only the hook; drawing goes on.
    const bool engineRunning = !engine || (!engine->IsHardwareReloadActive() && !engine->IsPaused());
    if (m_FrameHook && engineRunning)
        m_FrameHook();

    // Every frame is drawn from the same known state, whatever the previous frame or
    // the platform's view left behind.
    if (m_bDrawScene)
    {
        g_OpenGLStateCache.EnableZTest(true);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_ALPHA_TEST);
        glCullFace(GL_BACK);
        g_OpenGLStateCache.EnableBlend(false);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        g_OpenGLStateCache.EnableTexturing(0, true);
        g_OpenGLStateCache.Reset();
    }

    PrintStatistics();
    KestGraphics::UpdateFrame();
    // What was written into the debug handles during the frame has been drawn.
    m_DebugPrimitives.ClearPrimitives();
    m_DebugText.ClearPrintCommands();
    return 1;
}

// Managers that are missing are skipped. The answer comes from the base class alone; what the
// managers' reloads return is not looked at.
int OpenGLGraphics::ReloadResources(int mode)
{
    KestResourceManager* managers[] = {m_TextureManager, m_SpriteManager, m_TileMapManager, m_PrimitiveManager,
                                       m_SkyBoxManager};
    for (KestResourceManager* manager : managers)
    {
        if (manager)
            manager->ReloadAll(mode);
    }
    return KestGraphics::ReloadResources(mode);
}

// Asks each texture to release itself and leaves its entry in the manager's map. The manager's
// lock is held for the whole walk, so no other thread that takes it can change the map meanwhile.
// Having no texture manager counts as success.
int OpenGLGraphics::ReleaseTextures()
{
    if (!m_TextureManager)
        return 1;
    KestScopedLock lock(m_TextureManager->GetLock());
    for (const KestResourceManager::ResourceMap::value_type& entry : m_TextureManager->GetResources())
    {
        if (entry.second)
            entry.second->ReleaseIfAllowed();
    }
    return 1;
}

int OpenGLGraphics::DumpTextureUsage()
{
    return ReportTextureUsage(m_TextureManager);
}

void OpenGLGraphics::ResetLoadTimers()
{
    KestResourceManager* managers[] = {m_FontManager, m_PrimitiveManager, m_SpriteManager, m_TextureManager,
                                       m_TileMapManager};
    for (KestResourceManager* manager : managers)
    {
        if (manager)
            manager->GetMainThreadLoadTimer().Reset();
    }
}

// ---------------------------------------------------------------------------
// Resource creation
// ---------------------------------------------------------------------------

int OpenGLGraphics::CreateAndBind(KestResourceManager* manager, const char* tag, const char* name,
                                  ResourceContainer* handle)
{
    // The manager is used unchecked, so each caller has to rule out a null one first.
    if (!handle || !name)
        return 0;
    // Held from the lookup to the bind: a handle letting go of the resource on another
    // thread meanwhile (the threaded loading screen binds here) cannot end it.
    KestStrongRef<KestResourceBase> resource;
    if (!manager->AcquireResource(tag, name, 0, resource))
        return 0;
    return resource->Bind(handle, tag);
}

// The counterpart of CreateAndBind for data already in memory. The manager takes the size as an
// int, so blocks over INT_MAX bytes are refused before the cast could turn them negative. A null
// handle or address is refused with the same log line, whatever the size.
int OpenGLGraphics::CreateAndBindFromMemory(KestResourceManager* manager, const char* tag, const void* address,
                                            size_t size, ResourceContainer* handle)
{
    if (!handle || !address || size > size_t(INT_MAX))
    {
        KestLog(3, "OpenGLGraphics: refused a memory block of %zu bytes", size);
        return 0;
    }
    KestStrongRef<KestResourceBase> resource;
    if (!manager->AcquireResourceFromMemory(tag, address, int(size), 0, resource))
        return 0;
    return resource->Bind(handle, tag);
}

int OpenGLGraphics::CreateTextureFromMemory(const char* tag, const void* address, size_t size,
                                            ResourceContainer* handle)
{
    if (!m_TextureManager)
        return NoManager("texture", "memory");
    return CreateAndBindFromMemory(m_TextureManager, tag, address, size, handle);
}

int OpenGLGraphics::CreateTexture(const char* tag, const char* name, ResourceContainer* handle)
{
    if (!m_TextureManager)
        return NoManager("texture", name);
    return CreateAndBind(m_TextureManager, tag, name, handle);
}

int OpenGLGraphics::CreateSpriteFromMemory(const char* tag, const void* address, size_t size,
                                           ResourceContainer* handle)
{
    if (!m_SpriteManager)
        return NoManager("sprite", "memory");
    if (!CreateAndBindFromMemory(m_SpriteManager, tag, address, size, handle))
        return 0;
    // Works on the handle's sprite, so it can only follow a successful bind.
    ApplySpriteSheetSettings(handle);
    return 1;
}

int OpenGLGraphics::CreateSprite(const char* tag, const char* name, ResourceContainer* handle)
{
    if (!m_SpriteManager)
        return NoManager("sprite", name);
    if (!CreateAndBind(m_SpriteManager, tag, name, handle))
        return 0;
    ApplySpriteSheetSettings(handle);
    return 1;
}

namespace
{

/// 32-bit FNV-1a over the bytes, continuing from hash.
uint32_t Fnv1a(const void* bytes, size_t size, uint32_t hash = 2166136261u)
{
    // Each byte is XORed in before the multiplication, which wraps modulo 2^32 as the hash
    // requires. The default start value is the standard one, and passing an earlier result
    // continues that hash over further bytes.
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < size; ++i)
    {
        hash ^= p[i];
        hash *= 16777619u;
    }
    return hash;
}

/// True when the sprite draws exactly these triangles of this texture.
bool ShowsImageData(KestResourceBase* resource, const KestSpriteImageData& data)
{
    // The cast is unchecked, so only sprite resources may be passed. The counts are compared
    // before memcmp, which keeps it inside the stored frames. Textures match by identity and
    // vertices byte for byte, so equal values stored with different bits count as different.
    const SpriteInfo& sheet = static_cast<KestSpriteResource*>(resource)->GetSheet();
    return sheet.ExternalTexture.Get() == data.texture && sheet.ImageFrames.size() == size_t(data.vertexCount) &&
           std::memcmp(sheet.ImageFrames.data(), data.vertices, sizeof(KestSpriteVertex) * size_t(data.vertexCount)) ==
               0;
}

}  // namespace

// Makes a sprite out of loose triangles, or shares one made earlier. The name is derived from the
// vertices and the key, so a repeated call with the same data finds the existing sprite instead of
// building another. The texture is not part of the name: the same triangles with another texture
// need another key, or the call is refused while the first sprite is still held.
int OpenGLGraphics::CreateSpriteFromImageData(const char* tag, uint32_t key, const KestSpriteImageData& data,
                                              ResourceContainer* handle)
{
    if (!m_SpriteManager)
        return NoManager("sprite", "image data");
    // The upper limit keeps the vertex data's size in bytes within an int; the zero and negative
    // counts are ruled out before the conversion to size_t could make them huge.
    if (!handle || !data.texture || !data.vertices || data.vertexCount <= 0 ||
        size_t(data.vertexCount) > size_t(INT_MAX) / sizeof(KestSpriteVertex))
    {
        LogError("ERROR: No image data to make a sprite from!");
        return 0;
    }
    // Split lowest byte first, so the key's part of the hash does not depend on the machine's byte
    // order.
    const uint8_t keyBytes[4] = {uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24)};
    const uint32_t hash =
        Fnv1a(data.vertices, sizeof(KestSpriteVertex) * size_t(data.vertexCount)) ^ Fnv1a(keyBytes, sizeof(keyBytes));
    // The longest name is 9 characters of prefix, 8 hex digits and the terminator, 18 bytes in
    // all.
    char name[24];
    std::snprintf(name, sizeof(name), "Sprite:0x%x", hash);

    // Two images whose hashes meet would share one name: the sprite already held under it is
    // only bound when it shows the same triangles of the same texture.
    KestStrongRef<KestResourceBase> sprite;
    if (!m_SpriteManager->AcquireFound(name, sprite))
    {
        OpenGLSpriteResource* made = new OpenGLSpriteResource();
        // Until the manager takes it, the new sprite belongs to this method, so a failure here has
        // to delete it.
        if (made->SetFromImageData(tag, data.texture, data.vertices, data.vertexCount, 0) != 1)
        {
            delete made;
            return 0;
        }
        // The reference that comes back shows who owns the new sprite: if it points to it, the
        // manager has taken it over, otherwise it is deleted here. A sprite that another thread
        // added first still has to pass the comparison below.
        bool added = m_SpriteManager->AcquireAdded(made, name, sprite);
        if (sprite.Get() != made)
            delete made;  // refused, or another thread added the name first
        if (!added)
            return 0;
    }
    // Runs for a found sprite as well as a new one. This is where a shared hash, or the same
    // triangles with a different texture, is caught instead of showing the wrong image.
    if (!ShowsImageData(sprite.Get(), data))
    {
        KestLog(3, "ERROR: Sprite %s already holds other image data!", name);
        return 0;
    }
    sprite->Bind(handle, tag);
    return 1;
}

// A missing manager, a null argument and a failed load all end in the same log line. The priority
// is set after binding, so a caller that wants another one must set it after this call, as
// InitDebugHandles does for its shapes.
int OpenGLGraphics::CreateFont(const char* tag, const char* name, ResourceContainer* handle)
{
    KestStrongRef<KestResourceBase> resource;
    if (!m_FontManager || !handle || !name || !m_FontManager->AcquireResource(tag, name, 0, resource))
    {
        KestLog(3, "Failed to load font %s!", name ? name : "");
        return 0;
    }
    resource->Bind(handle, tag);
    handle->SetSortPriority(kOverlaySortPriority);
    return 1;
}

int OpenGLGraphics::CreateDefaultPrimitive(const char* tag, ResourceContainer* handle)
{
    return CreatePrimitive(tag, "DefaultPrim", handle);
}

int OpenGLGraphics::CreatePrimitive(const char* tag, const char* name, ResourceContainer* handle)
{
    if (!m_PrimitiveManager)
        return NoManager("primitive", name);
    if (!CreateAndBind(m_PrimitiveManager, tag, name, handle))
        return 0;
    // Overrides the priority the handle had before; callers set their own afterwards.
    handle->SetSortPriority(kOverlaySortPriority);
    return 1;
}

int OpenGLGraphics::CreateMesh(const char* tag, const char* name, ResourceContainer* handle)
{
    if (!m_MeshManager)
        return NoManager("mesh", name);
    // Any nonzero bind result is brought to 1 here, as in the skeleton, tile map and sky box
    // methods.
    return CreateAndBind(m_MeshManager, tag, name, handle) ? 1 : 0;
}

int OpenGLGraphics::CreateSkeleton(const char* tag, const char* name, ResourceContainer* handle)
{
    if (!m_SkeletonManager)
        return NoManager("2D skeleton", name);
    return CreateAndBind(m_SkeletonManager, tag, name, handle) ? 1 : 0;
}

int OpenGLGraphics::CreateTileMap(const char* tag, const char* name, ResourceContainer* handle)
{
    if (!m_TileMapManager)
        return NoManager("tile map", name);
    return CreateAndBind(m_TileMapManager, tag, name, handle) ? 1 : 0;
}

int OpenGLGraphics::CreateSkyBox(const char* tag, const char* name, ResourceContainer* handle)
{
    if (!m_SkyBoxManager)
        return NoManager("sky box", name);
    return CreateAndBind(m_SkyBoxManager, tag, name, handle) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Matrices, scissor and clear, lighting
// ---------------------------------------------------------------------------

void OpenGLGraphics::SetModelViewMatrix(const Matrix4& matrix)
{
    // Row vectors stored row by row are GL's column-major layout as they stand.
    g_OpenGLStateCache.LoadModelView(matrix.m);
}

// glLoadMatrixf writes to whichever matrix is current, so the mode is set first. It stays at
// projection, and later model-view work has to switch it back, as the font drawing does.
void OpenGLGraphics::SetProjectionMatrix(const Matrix4& matrix)
{
    g_OpenGLStateCache.SetMatrixMode(GL_PROJECTION);
    glLoadMatrixf(matrix.m);
}

void OpenGLGraphics::ResetProjection()
{
    SetProjectionMatrix(m_GlobalTransform);
}

// Limits drawing to a viewport's rectangle, clears what the viewport asks for and optionally
// paints a filled square. The rectangle comes as top, bottom, left, right with y growing upwards:
// {480, 0, 0, 640} gives a box at 0, 0 that is 640 wide and 480 high. Fractions are cut off. With
// a null argument the earlier scissor stays in force.
void OpenGLGraphics::SetClipRect(const float rect[4], KestViewport* viewport)
{
    if (!rect || !viewport)
        return;
    const float top = rect[0];
    const float bottom = rect[1];
    const float left = rect[2];
    const float right = rect[3];
    // Must come before the clear: glClear respects the scissor box, and that is what keeps the
    // pixels outside this viewport untouched.
    g_OpenGLStateCache.EnableScissor(true);
    g_OpenGLStateCache.SetScissorBox(int(left), int(bottom), int(right - left), int(top - bottom));

    float colour[4];
    float depth = 1.0f;
    int stencil = 0;
    // Collects only the buffers for which the viewport supplies a clear value; the others keep
    // their contents.
    GLbitfield mask = 0;
    if (viewport->GetClearColour(colour))
        mask |= GL_COLOR_BUFFER_BIT;
    if (viewport->GetClearDepth(&depth))
        mask |= GL_DEPTH_BUFFER_BIT;
    if (viewport->GetClearStencil(&stencil))
        mask |= GL_STENCIL_BUFFER_BIT;
    g_OpenGLStateCache.SetClearColour(colour);
    g_OpenGLStateCache.SetClearDepth(depth);
    g_OpenGLStateCache.SetClearStencil(stencil);
    if (mask != 0)
        glClear(mask);

    if (viewport->IsFillEnabled())
    {
        float fill[4];
        int extent = 0;
        viewport->GetFill(fill, &extent);
        const float r = float(extent);
        // Corners in strip order, making two triangles around the origin: an extent of 100 gives a
        // square 200 units wide. GL reads the array during the draw call, so a local is enough,
        // but the next draw must set its own vertex pointer.
        const GLfloat square[8] = {-r, -r, r, -r, -r, r, r, r};
        g_OpenGLStateCache.EnableClientArray(GL_VERTEX_ARRAY, true);
        // Texturing goes off so that the square shows the plain fill colour. It is not switched
        // back here; a textured draw enables it for itself, as the font drawing does.
        g_OpenGLStateCache.EnableTexCoordArray(0, false);
        g_OpenGLStateCache.EnableTexturing(0, false);
        // With an identity model-view matrix only the current projection decides where the square
        // lands.
        g_OpenGLStateCache.LoadModelViewIdentity();
        g_OpenGLStateCache.SetColour(fill[0], fill[1], fill[2], fill[3]);
        glVertexPointer(2, GL_FLOAT, 0, square);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
}

// Sends the ambient colour and the state of each light to GL. GL_LIGHTING itself is not touched:
// Init turns it off, and lit drawing has to turn it on.
void OpenGLGraphics::ApplyLighting()
{
    // GL transforms a light's position by the model-view matrix current when the position is set.
    // The identity makes it take the stored positions unchanged; a leftover object matrix would
    // move the lights.
    g_OpenGLStateCache.LoadModelViewIdentity();
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, m_AmbientColour);
    glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 0.0f);
    for (int i = 0; i < kLightCount; ++i)
    {
        const GLenum light = GLenum(GL_LIGHT0 + i);
        if (m_bLightEnabled[i])
        {
            glLightfv(light, GL_POSITION, m_LightPosition[i]);
            glLightfv(light, GL_AMBIENT, m_LightAmbient[i]);
            glLightfv(light, GL_DIFFUSE, m_LightDiffuse[i]);
            glEnable(light);
        }
        else
        {
            // Switched off explicitly, because GL would otherwise keep a light from an earlier
            // call burning.
            glDisable(light);
        }
    }
    // With colour material on, the current colour feeds the material, so lit geometry keeps its
    // tint. Normalising restores unit-length normals after a scaled model-view matrix, which would
    // otherwise change the brightness.
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
}
