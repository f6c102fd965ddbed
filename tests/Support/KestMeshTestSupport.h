#pragma once
// Mesh fixtures: the OpenGL renderer with a texture manager and the GL mesh manager (no
// primitive or font manager, so a mesh handle gets neither bounding boxes nor bone names
// and draws only its mesh), and builders of small meshes, skeletons and clips in memory.

#include "KestEngine/Base/Graphics/KestMeshInfo.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLGraphics.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLMesh.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLResourceManagers.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTexture.h"

#include <cstdint>
#include <string>
#include <vector>

/// The managers the renderer is given, built before it.
struct KestMeshRenderManagers
{
    TextureManager m_MeshTestTextures;
    MeshManager m_MeshTestMeshes;
};

/// The OpenGL renderer over a texture manager and the mesh manager.
class KestMeshGraphics : private KestMeshRenderManagers, public OpenGLGraphics
{
public:
    KestMeshGraphics(int width, int height)
        : KestMeshRenderManagers(),
          OpenGLGraphics(&m_MeshTestTextures, nullptr, nullptr, nullptr, nullptr, &m_MeshTestMeshes, nullptr, nullptr),
          m_Width(width),
          m_Height(height)
    {
        SetPendingUploads(&m_MeshTestTextures, nullptr, nullptr);
    }
    void OnLastStrongRelease() override {}
    int GetScreenWidth(int) override { return m_Width; }
    int GetScreenHeight(int) override { return m_Height; }

    TextureManager& Textures() { return m_MeshTestTextures; }
    MeshManager& Meshes() { return m_MeshTestMeshes; }
    /// Buffer objects on or off, as the driver and the "VBO" setting would have them.
    void ForceBufferObjects(bool on)
    {
        SetCapabilities(SupportsNPOT(), SupportsETC1(), SupportsATC(), SupportsPVR(), on, SupportsByteTexCoords());
        SetUseVBO(on);
    }

    int m_Width;
    int m_Height;
};

/// RGBA of a material colour entry, without textures.
inline KestMeshColourEntry KestMeshColour(float r, float g, float b, float a)
{
    KestMeshColourEntry entry;
    entry.red = r;
    entry.green = g;
    entry.blue = b;
    entry.alpha = a;
    return entry;
}

/// A material that shows the colour whatever the lights: emissive colour, black elsewhere
/// (diffuse alpha 1, so lit pixels are opaque).
inline KestMeshMaterialRecord KestMeshEmissiveMaterial(float r, float g, float b)
{
    KestMeshMaterialRecord material;
    material.emissive = KestMeshColour(r, g, b, 1.0f);
    material.ambient = KestMeshColour(0.0f, 0.0f, 0.0f, 1.0f);
    material.diffuse = KestMeshColour(0.0f, 0.0f, 0.0f, 1.0f);
    material.specular = KestMeshColour(0.0f, 0.0f, 0.0f, 1.0f);
    return material;
}

/// A static quad from (x0, y0) to (x1, y1) at z 0, counter-clockwise seen from +z, one
/// sub-mesh of two triangles with the material, UV set 7 covering the texture once.
inline KestMeshRecord KestMeshQuad(const std::string& name, float x0, float y0, float x1, float y1, int32_t material)
{
    KestMeshRecord mesh;
    mesh.name = name;
    mesh.positions = {x0, y0, 0, 1, x1, y0, 0, 1, x1, y1, 0, 1, x0, y1, 0, 1};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    KestSubMesh group;
    group.firstIndex = 0;
    group.triangleCount = 2;
    group.materialIndex = material;
    mesh.subMeshes.push_back(group);
    KestMeshUvSet uvs;
    uvs.id = 7;
    uvs.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh.uvSets.push_back(uvs);
    mesh.boundsMin[0] = x0;
    mesh.boundsMin[1] = y0;
    mesh.boundsMax[0] = x1;
    mesh.boundsMax[1] = y1;
    return mesh;
}

/// An animation key from the rotation w, x, y, z (stored x, y, z, w as in the file); unit
/// scale; the translation.
inline KestMeshAnimKey KestMeshKey(float w, float x, float y, float z, float tx = 0.0f, float ty = 0.0f,
                                   float tz = 0.0f)
{
    KestMeshAnimKey key = {{x, y, z, w}, {1.0f, 1.0f, 1.0f, 1.0f}, {tx, ty, tz, 0.0f}};
    return key;
}

/// A bone with the parent (kMeshNoBone for a root) and an identity inverse bind matrix.
inline KestMeshBoneRecord KestMeshBone(const char* name, uint16_t parent)
{
    KestMeshBoneRecord bone;
    for (size_t i = 0; name[i] && i < sizeof(bone.name) - 1; ++i)
        bone.name[i] = name[i];
    bone.parent = parent;
    return bone;
}
