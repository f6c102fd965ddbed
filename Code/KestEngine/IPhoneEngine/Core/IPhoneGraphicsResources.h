#pragma once
// The eight resource managers of the platform graphics system, built and destroyed in
// their fixed order.
//
// Order of building: texture, sprite, primitive, font, tile map, mesh, skeleton, sky box;
// destruction runs the other way. A manager that goes deletes every resource it still
// holds, even one a handle holds: the handle then reads null.
//
// The platform graphics class takes this as its first base, so that the managers exist
// before the renderer part stores their addresses (a base may not be handed the address
// of a member that is not built yet):
//
//   class IPhoneGraphics : private IPhoneGraphicsResources, public OpenGLGraphics
//   {
//       IPhoneGraphics()
//           : IPhoneGraphicsResources(),
//             OpenGLGraphics(GetManager(kTexture), GetManager(kSprite), GetManager(kPrimitive),
//                            GetManager(kFont), GetManager(kTileMap), GetManager(kMesh),
//                            GetManager(kSkeleton), GetManager(kSkyBox))
//       {
//           SetPendingUploads(GetTextureUploads(), nullptr, nullptr);
//       }
//   };
//
// Each slot is made by a factory. The texture manager is built here; a resource kind
// that arrives with its own manager puts its factory into GetDefaultFactories' table.

#include "KestEngine/Base/Resources/KestResourceManager.h"

class OpenGLPendingUploads;
class TextureManager;

/// Builds the manager of one slot on the heap; null leaves the slot empty.
typedef KestResourceManager* (*GraphicsManagerFactory)();

/// One factory per slot, in the order the managers are built.
struct IPhoneGraphicsManagerFactories
{
    GraphicsManagerFactory texture;
    GraphicsManagerFactory sprite;
    GraphicsManagerFactory primitive;
    GraphicsManagerFactory font;
    GraphicsManagerFactory tileMap;
    GraphicsManagerFactory mesh;
    GraphicsManagerFactory skeleton;
    GraphicsManagerFactory skyBox;
};

class IPhoneGraphicsResources
{
public:
    /// The slots in building order (also the order the renderer keeps the pointers in).
    enum Slot
    {
        kTexture = 0,
        kSprite,
        kPrimitive,
        kFont,
        kTileMap,
        kMesh,
        kSkeleton,
        kSkyBox,
        kSlotCount,
    };

    /// Builds the managers in slot order with the given factories (null: the defaults).
    explicit IPhoneGraphicsResources(const IPhoneGraphicsManagerFactories* factories = nullptr);
    /// Destroys them in the reverse order.
    virtual ~IPhoneGraphicsResources();

    /// The manager of a slot, or null (an empty slot or an index outside 0-7).
    KestResourceManager* GetManager(int slot) const;
    /// The texture manager when the texture slot holds one, else null.
    TextureManager* GetTextureManager() const;
    /// The texture manager's frame step for the renderer's frame update, or null.
    OpenGLPendingUploads* GetTextureUploads() const;

    /// The platform's factories: the texture manager; the other kinds' slots stay empty
    /// until their managers exist.
    static const IPhoneGraphicsManagerFactories& GetDefaultFactories();

private:
    IPhoneGraphicsResources(const IPhoneGraphicsResources&) = delete;
    IPhoneGraphicsResources& operator=(const IPhoneGraphicsResources&) = delete;

    KestResourceManager* m_Managers[kSlotCount];
};
