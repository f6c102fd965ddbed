/*
 * Loads the textures of a sky box from a folder and binds them to render nodes. The resource's
 * Load first tries one image for all faces and falls back to LoadFaces, which needs all six face
 * images. Bind then gives a node its layer, priority, draw interface and per-handle instance. The
 * handle does no file work itself: it passes its name and itself to the graphics system.
 */
#include "KestEngine/Base/Graphics/KestSkyBox.h"

#include "KestEngine/Base/File/KestFileSystem.h"    // Required for: GetMainFileSystem() [Used in LoadFaces()]
#include "KestEngine/Base/Graphics/KestGraphics.h"  // Required for: GetEngineGraphics()
#include "KestEngine/Base/Misc/KestLog.h"

#include <string>

// The position here is the face number: LoadFaces puts the image of entry i into GetFace(i), so
// the order must match the faces' numbering.
const char* const KestSkyBoxFaceNames[kSkyBoxFaceCount] = {
    "top.png", "left.png", "back.png", "right.png", "front.png", "bottom.png",
};

// The leading slash lets the name be appended straight to the folder; the log message skips it
// with + 1.
const char* const KestSkyBoxAllFacesName = "/all.png";

// ---------------------------------------------------------------------------
// [SECTION] KestSkyBoxResource
// ---------------------------------------------------------------------------

KestSkyBoxResource::KestSkyBoxResource() : m_RenderLayerOffset(0), m_SortPriorityOffset(0), m_MemoryUsage(0) {}

KestSkyBoxResource::~KestSkyBoxResource() {}

int KestSkyBoxResource::GetLoadState()
{
    // The all-faces texture is not asked.
    KestTextureHandle* faces[kSkyBoxFaceCount];
    for (int face = 0; face < kSkyBoxFaceCount; ++face)
        faces[face] = &m_Info.GetFace(face);
    return CombineTextureLoadStates(KestResourceBase::GetLoadState(), faces, kSkyBoxFaceCount);
}

int KestSkyBoxResource::Bind(ResourceContainer* handle, const char* tag)
{
    // If the base binding fails, the handle's layer, render object and instance stay untouched.
    if (!KestResourceBase::Bind(handle, tag))
        return 0;
    // The check is what permits the static_cast below; other containers get only the instance.
    if (handle->IsRenderNode())
    {
        RenderNode* node = static_cast<RenderNode*>(handle);
        node->SetLayerAndPriority(uint32_t(m_RenderLayerOffset), m_SortPriorityOffset);
        node->SetRenderObject(this);
    }
    RefCounted* instance = CreateInstance(handle);
    if (instance)
    {
        instance->m_bManaged = true;
        instance->m_bHeapOwned = true;
    }
    // Also when none is made: an instance left from an earlier binding belongs to that resource.
    handle->SetInstance(instance);
    return 1;
}

int KestSkyBoxResource::Load(const char* tag, const char* name, int mode)
{
    // A rebuild leaves the textures alone and needs no name.
    if (mode == 1)
        return FinishLoad(1);
    if (!name || !name[0])
    {
        LogError("ERROR: A sky box needs a folder name!");
        return 0;
    }
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics)
    {
        KestLog(3, "ERROR: No graphics system to load the sky box %s!", name);
        return 0;
    }
    const std::string allFaces = std::string(name) + KestSkyBoxAllFacesName;
    // LoadFaces runs only when the single image fails: "skies/dusk" tries "skies/dusk/all.png"
    // first, then "skies/dusk/top.png" and the other five.
    if (graphics->CreateTexture(tag, allFaces.c_str(), &m_Info.GetAllFaces()) != 1 && !LoadFaces(tag, name))
        return 0;
    // The GPU side's answer does not decide the load: the textures are what was asked for.
    FinishLoad(0);
    // This covers the resource's own state only; GetLoadState still combines it with those of the
    // faces.
    SetLoadState(kResourceLoadReady);
    return 1;
}

bool KestSkyBoxResource::LoadFaces(const char* tag, const char* folder)
{
    KestFileSystem* files = GetMainFileSystem();
    if (!files)
    {
        KestLog(3, "ERROR: No file system to look for the faces of the sky box %s!", folder);
        return false;
    }
    // All six files are looked for before any texture is created, so a missing one leaves nothing
    // to undo.
    std::string paths[kSkyBoxFaceCount];
    for (int face = 0; face < kSkyBoxFaceCount; ++face)
    {
        paths[face] = std::string(folder) + "/" + KestSkyBoxFaceNames[face];
        if (files->FileExists(paths[face].c_str(), FileLocationBundle) != 1)
        {
            KestLog(3, "ERROR: The sky box %s has neither %s nor %s!", folder, KestSkyBoxAllFacesName + 1,
                    KestSkyBoxFaceNames[face]);
            return false;
        }
    }
    // Not tested for null, because Load has already done so; another caller would have to do the
    // same.
    KestGraphics* graphics = GetEngineGraphics();
    for (int face = 0; face < kSkyBoxFaceCount; ++face)
    {
        if (graphics->CreateTexture(tag, paths[face].c_str(), &m_Info.GetFace(face)) == 1)
            continue;
        KestLog(3, "ERROR: Failed to create the sky box texture %s!", paths[face].c_str());
        // Undoes the faces made so far: a failure at face 3 stops faces 0, 1 and 2.
        for (int made = 0; made < face; ++made)
            m_Info.GetFace(made).Stop();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] KestSkyBoxHandle
// ---------------------------------------------------------------------------

KestSkyBoxHandle::KestSkyBoxHandle() : m_Textures(nullptr)
{
    // RenderNode starts with culling enabled, so it has to be turned off here.
    SetCullEnabled(false);
}

bool KestSkyBoxHandle::RegisterType() { return RegisterSceneNodeType<KestSkyBoxHandle>(); }

int KestSkyBoxHandle::Load(const char* name)
{
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics)
    {
        // The format needs a string, so a null name is printed as empty text.
        KestLog(3, "ERROR: No graphics system to load the sky box %s!", name ? name : "");
        return 0;
    }
    return graphics->CreateSkyBox(KEST_ALLOC_TAG, name, this);
}
