/*
 * Builds one resource manager per slot from a table of factory functions, owns them, and deletes
 * them in reverse order. Callers may supply their own table; without one the default table is
 * used. Lookups hand out plain pointers that stay valid only as long as this object.
 */
#include "KestEngine/IPhoneEngine/Core/IPhoneGraphicsResources.h"

#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLFont.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLMesh.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLPrimitive.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLResourceManagers.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLSkeleton.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLSkyBox.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLSprite.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTileMap.h"

namespace
{
KestResourceManager* MakeTextureManager()
{
    return new TextureManager();
}

KestResourceManager* MakePrimitiveManager()
{
    return new PrimitiveManager();
}

KestResourceManager* MakeFontManager()
{
    return new FontManager();
}

// The entries are matched by position, so their order must follow the members of the struct.
const IPhoneGraphicsManagerFactories kDefaultFactories = {
    MakeTextureManager,  // texture
    CreateSpriteManager,  // sprite
    MakePrimitiveManager, // primitive
    MakeFontManager,      // font
    CreateTileMapManager, // tile map
    CreateMeshManager,    // mesh
    CreateSkeletonManager, // skeleton
    CreateSkyBoxManager,  // sky box
};
} // namespace

const IPhoneGraphicsManagerFactories& IPhoneGraphicsResources::GetDefaultFactories()
{
    return kDefaultFactories;
}

IPhoneGraphicsResources::IPhoneGraphicsResources(const IPhoneGraphicsManagerFactories* factories)
{
    const IPhoneGraphicsManagerFactories& f = factories ? *factories : kDefaultFactories;
    // The position in this array is the slot number, so the order must agree with the slot
    // constants; a swap would compile, yet the static casts on the slots would then treat a
    // manager as the wrong type.
    const GraphicsManagerFactory inOrder[kSlotCount] = {f.texture, f.sprite,   f.primitive, f.font,
                                                        f.tileMap, f.mesh,     f.skeleton,  f.skyBox};
    // Clearing every slot first means a slot whose factory has not run yet reads as null, not as
    // an indeterminate pointer.
    for (int slot = 0; slot < kSlotCount; ++slot)
        m_Managers[slot] = nullptr;
    // A null factory leaves its slot empty, which GetManager then reports as null.
    for (int slot = 0; slot < kSlotCount; ++slot)
        m_Managers[slot] = inOrder[slot] ? inOrder[slot]() : nullptr;
}

IPhoneGraphicsResources::~IPhoneGraphicsResources()
{
    for (int slot = kSlotCount - 1; slot >= 0; --slot)
    {
        delete m_Managers[slot];
        m_Managers[slot] = nullptr;
    }
}

KestResourceManager* IPhoneGraphicsResources::GetManager(int slot) const
{
    // Out-of-range slots, such as -1 or kSlotCount, give the same null as an empty slot.
    return (slot >= 0 && slot < kSlotCount) ? m_Managers[slot] : nullptr;
}

TextureManager* IPhoneGraphicsResources::GetTextureManager() const
{
    // The texture slot is only ever filled with a texture manager.
    return static_cast<TextureManager*>(m_Managers[kTexture]);
}

OpenGLPendingUploads* IPhoneGraphicsResources::GetTextureUploads() const
{
    TextureManager* textures = GetTextureManager();
    // With an empty texture slot the renderer is handed null uploads.
    return textures ? static_cast<OpenGLPendingUploads*>(textures) : nullptr;
}
