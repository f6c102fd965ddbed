#pragma once
// Mesh files (".k3d") and what they hold in memory.
//
// [SECTION] Records: textures, materials, meshes, bones, animation keys and clips
// [SECTION] Byte streams: the bounded reader and the little-endian writer of chunk bodies
// [SECTION] Chunks: one node per list, each able to clear, measure, write and read itself
// [SECTION] Property nodes of textures and materials
// [SECTION] KestMeshInfo: the seven chunks, the file reader and the chunk writer
//
// File layout (little-endian, field by field): a 12-byte header ("ke3d", version 1,
// header size 12), then chunks up to the end of the file, each {u32 type, u32 body size,
// body}. A chunk's type is the FNV-1a hash of its class name; unknown chunks are skipped.
// Every count and length read from a file is checked against the bytes of its chunk, and
// a file that ends inside a chunk is refused with the mesh info left as it was.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestStringRef.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// [SECTION] Records
// ---------------------------------------------------------------------------

/// File magic, version and header size.
const char kMeshFileMagic[4] = {'k', 'e', '3', 'd'};
const uint32_t kMeshFileVersion = 1;
const uint32_t kMeshFileHeaderSize = 12;

/// Bytes of the fixed-size records in a file.
const uint32_t kMeshTextureRecordSize = 536;
const uint32_t kMeshMaterialRecordSize = 196;
const uint32_t kMeshBoneRecordSize = 164;
const uint32_t kMeshAnimKeySize = 48;

/// Mesh kinds; any other value is a static mesh.
enum KestMeshKind
{
    kMeshKindRigid = 1,
    kMeshKindSkinned = 2,
};

/// The bone index of a mesh without a bone, and the parent of a root bone.
const uint16_t kMeshNoBone = 0xFFFF;

/// One texture of a mesh file.
struct KestMeshTextureRecord
{
    /// The file's 512-byte field and a zero that ends the text even when the field is full.
    char fileName[513];
    bool wrapU;
    bool wrapV;
    /// The renderer scales the texture's U (V) coordinates by 1 / this value.
    float uDivisor;
    float vDivisor;
    bool hasAlpha;
    /// -1 when the record is a texture of its own, else the record whose texture it uses.
    int32_t referencedTextureIndex;
    /// The texture handle the mesh resource's texture load makes for a texture of its own
    /// (empty after reading; the renderer's load fills it).
    KestStrongRef<KestNode> texture;

    KestMeshTextureRecord();
    /// True when the record uses the texture of another record.
    bool RefersToOther() const { return referencedTextureIndex != -1; }
};

/// One colour of a material: two textures with their UV sets, and RGBA.
struct KestMeshColourEntry
{
    int32_t textureIndex[2];  ///< indices into the texture list, -1 for none
    int32_t uvSetId[2];
    float red;
    float green;
    float blue;
    float alpha;

    KestMeshColourEntry();
};

/// One material of a mesh file.
struct KestMeshMaterialRecord
{
    /// The file's 32-byte field and a zero that ends the text even when the field is full.
    char name[33];
    KestMeshColourEntry emissive;
    KestMeshColourEntry ambient;
    KestMeshColourEntry diffuse;
    KestMeshColourEntry specular;
    KestMeshColourEntry transparency;
    float shininess;

    KestMeshMaterialRecord();
};

/// A run of triangles drawn with one material.
struct KestSubMesh
{
    uint16_t firstIndex;
    uint16_t triangleCount;
    int32_t materialIndex;  ///< -1 for none

    KestSubMesh() : firstIndex(0), triangleCount(0), materialIndex(-1) {}
};

/// A UV set: its id and (u, v) pairs.
struct KestMeshUvSet
{
    uint32_t id;
    std::vector<float> uvs;  ///< u, v, u, v, ...

    KestMeshUvSet() : id(0) {}
    uint32_t GetUvCount() const { return uint32_t(uvs.size() / 2); }
};

/// Up to three bone weights of a vertex.
struct KestMeshSkinWeight
{
    int32_t bones[3];
    float weights[3];
};

/// One mesh of a mesh file.
struct KestMeshRecord
{
    std::string name;
    std::vector<KestSubMesh> subMeshes;
    std::vector<float> positions;  ///< x, y, z, w per position
    std::vector<float> normals;    ///< x, y, z per normal
    std::vector<KestMeshUvSet> uvSets;
    std::vector<KestMeshSkinWeight> skinWeights;
    std::vector<uint16_t> indices;  ///< three per triangle
    Matrix4 matrix;
    uint32_t kind;
    uint16_t boneIndex;
    uint16_t skeletonIndex;
    float boundsMin[3];
    float boundsMax[3];

    KestMeshRecord();

    uint32_t GetSubMeshCount() const { return uint32_t(subMeshes.size()); }
    uint32_t GetPositionCount() const { return uint32_t(positions.size() / 4); }
    uint32_t GetNormalCount() const { return uint32_t(normals.size() / 3); }
    uint32_t GetUvSetCount() const { return uint32_t(uvSets.size()); }
    uint32_t GetSkinWeightCount() const { return uint32_t(skinWeights.size()); }
    uint32_t GetIndexCount() const { return uint32_t(indices.size()); }
    bool HasNormals() const { return !normals.empty(); }
    bool HasBone() const { return boneIndex != kMeshNoBone; }
    bool IsRigid() const { return kind == kMeshKindRigid; }
    bool IsSkinned() const { return kind == kMeshKindSkinned; }
};

/// One bone of a skeleton.
struct KestMeshBoneRecord
{
    Matrix4 firstMatrix;
    /// Skinning multiplies each animated bone matrix by it.
    Matrix4 inverseBindMatrix;
    char name[33];  ///< the file's 32 bytes and an ending zero
    uint16_t parent;  ///< kMeshNoBone for a root

    KestMeshBoneRecord();
};

typedef std::vector<KestMeshBoneRecord> KestMeshSkeleton;

/// One bone's pose in a frame.
struct KestMeshAnimKey
{
    float rotation[4];  ///< quaternion x, y, z, w
    float scale[4];
    float translation[4];
};

typedef std::vector<KestMeshAnimKey> KestMeshAnimFrame;

/// A clip that animates the bones of a skeleton: one key per bone per frame, in bone order.
struct KestMeshSkinnedClip
{
    char name[33];  ///< the file's 32 bytes and an ending zero
    float frameDuration;  ///< seconds
    uint32_t carried;     ///< kept with the clip, unused by the engine
    std::vector<KestMeshAnimFrame> frames;

    KestMeshSkinnedClip();
};

/// A clip of keys that no drawing consults; kept and written with the file.
struct KestMeshRigidClip
{
    char name[33];  ///< the file's 32 bytes and an ending zero
    float frameDuration;
    std::vector<KestMeshAnimFrame> frames;

    KestMeshRigidClip();
};

// ---------------------------------------------------------------------------
// [SECTION] Byte streams
// ---------------------------------------------------------------------------

/// Reads little-endian fields from a chunk body; every read checks the bytes left, and the
/// first short read marks the stream failed (later reads answer false and fill zeros).
class KestMeshReader
{
public:
    KestMeshReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size), m_Offset(0), m_bFailed(false) {}

    bool ReadU8(uint8_t* out);
    bool ReadU16(uint16_t* out);
    bool ReadU32(uint32_t* out);
    bool ReadI32(int32_t* out);
    bool ReadFloat(float* out);
    bool ReadFloats(float* out, size_t count);
    bool ReadBytes(void* out, size_t count);
    bool Skip(size_t count);
    /// Reads a count and checks that count elements of at least minimumElementSize bytes fit
    /// in what is left; fails the stream when they cannot.
    bool ReadCount(uint32_t* out, size_t minimumElementSize);

    size_t GetRemaining() const { return m_Size - m_Offset; }
    size_t GetOffset() const { return m_Offset; }
    bool Failed() const { return m_bFailed; }

private:
    const uint8_t* Take(size_t count);

    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset;
    bool m_bFailed;
};

/// Appends little-endian fields to a byte buffer.
class KestMeshWriter
{
public:
    explicit KestMeshWriter(std::vector<uint8_t>& out) : m_Out(out) {}

    void WriteU8(uint8_t value) { m_Out.push_back(value); }
    void WriteU16(uint16_t value);
    void WriteU32(uint32_t value);
    void WriteI32(int32_t value) { WriteU32(uint32_t(value)); }
    void WriteFloat(float value);
    void WriteFloats(const float* values, size_t count);
    void WriteBytes(const void* data, size_t count);
    void WriteZeros(size_t count) { m_Out.insert(m_Out.end(), count, uint8_t(0)); }

private:
    std::vector<uint8_t>& m_Out;
};

// ---------------------------------------------------------------------------
// [SECTION] Chunks
// ---------------------------------------------------------------------------

/// A list of a mesh file in its own chunk.
class KestMeshChunk : public KestNode
{
public:
    /// Empties the list.
    virtual void Clear() = 0;
    /// The chunk's type name: the interned class name, whose hash is the chunk type.
    virtual const TypeName& GetTypeName() const = 0;
    /// Bytes of the body as Write produces it.
    virtual uint64_t GetSize() const = 0;
    /// Appends the body.
    virtual void WriteBody(KestMeshWriter& out) const = 0;
    /// Replaces the list from a body; false (logged) when the body is short or damaged.
    virtual bool Read(KestMeshReader& in) = 0;

    /// Writes the body to an open file; false when the file took fewer bytes.
    bool Write(FileHandle* file) const;
    /// The chunk type written in the chunk header.
    uint32_t GetChunkType() const { return GetTypeName().id.code; }
    const TypeId* GetType() const override { return &GetTypeName().id; }
};

class TextureRefNode;
class MaterialNode;

/// The texture records, with one property node per record.
class TextureChunk : public KestMeshChunk
{
public:
    TextureChunk() {}
    ~TextureChunk() override;

    static const TypeName& StaticTypeName();
    const TypeName& GetTypeName() const override { return StaticTypeName(); }
    /// Drops every texture reference and empties the list.
    void Clear() override;
    /// Each texture's node as a child named by its file name (its last 25 characters when longer).
    void VisitProperties(PropertyVisitor* visitor) override;
    uint64_t GetSize() const override;
    void WriteBody(KestMeshWriter& out) const override;
    bool Read(KestMeshReader& in) override;

    std::vector<KestMeshTextureRecord>& GetRecords() { return m_Records; }
    const std::vector<KestMeshTextureRecord>& GetRecords() const { return m_Records; }
    /// The record at an index, or null.
    KestMeshTextureRecord* GetRecord(uint32_t index) { return index < m_Records.size() ? &m_Records[index] : nullptr; }
    /// Moves the other chunk's records here (dropping the texture references of the old ones)
    /// and makes the property nodes anew.
    void TakeFrom(TextureChunk& other);
    /// One property node per record, made anew.
    void RebuildNodes();

private:
    std::vector<KestMeshTextureRecord> m_Records;
    std::vector<KestStrongRef<TextureRefNode>> m_Nodes;
};

/// The material records, with one property node per record.
class MaterialChunk : public KestMeshChunk
{
public:
    MaterialChunk() {}
    ~MaterialChunk() override;

    static const TypeName& StaticTypeName();
    const TypeName& GetTypeName() const override { return StaticTypeName(); }
    void Clear() override;
    /// Each material's node as a child named by its name (its last 25 characters when longer).
    void VisitProperties(PropertyVisitor* visitor) override;
    uint64_t GetSize() const override;
    void WriteBody(KestMeshWriter& out) const override;
    bool Read(KestMeshReader& in) override;

    std::vector<KestMeshMaterialRecord>& GetRecords() { return m_Records; }
    const std::vector<KestMeshMaterialRecord>& GetRecords() const { return m_Records; }
    /// The record at an index, or null.
    KestMeshMaterialRecord* GetRecord(uint32_t index) { return index < m_Records.size() ? &m_Records[index] : nullptr; }
    void TakeFrom(MaterialChunk& other);
    void RebuildNodes();

private:
    std::vector<KestMeshMaterialRecord> m_Records;
    std::vector<KestStrongRef<MaterialNode>> m_Nodes;
};

/// The meshes.
class MeshChunk : public KestMeshChunk
{
public:
    static const TypeName& StaticTypeName();
    const TypeName& GetTypeName() const override { return StaticTypeName(); }
    void Clear() override { m_Meshes.clear(); }
    uint64_t GetSize() const override;
    void WriteBody(KestMeshWriter& out) const override;
    bool Read(KestMeshReader& in) override;

    std::vector<KestMeshRecord>& GetMeshes() { return m_Meshes; }
    const std::vector<KestMeshRecord>& GetMeshes() const { return m_Meshes; }

private:
    std::vector<KestMeshRecord> m_Meshes;
};

/// The skeletons, each a list of bones in which a parent comes before its children.
class SkeletonChunk : public KestMeshChunk
{
public:
    static const TypeName& StaticTypeName();
    const TypeName& GetTypeName() const override { return StaticTypeName(); }
    void Clear() override { m_Skeletons.clear(); }
    uint64_t GetSize() const override;
    void WriteBody(KestMeshWriter& out) const override;
    bool Read(KestMeshReader& in) override;

    std::vector<KestMeshSkeleton>& GetSkeletons() { return m_Skeletons; }
    const std::vector<KestMeshSkeleton>& GetSkeletons() const { return m_Skeletons; }

private:
    std::vector<KestMeshSkeleton> m_Skeletons;
};

/// The skinned clips; clip i animates skeleton i.
class SkinnedAnimClipChunk : public KestMeshChunk
{
public:
    static const TypeName& StaticTypeName();
    const TypeName& GetTypeName() const override { return StaticTypeName(); }
    void Clear() override { m_Clips.clear(); }
    uint64_t GetSize() const override;
    void WriteBody(KestMeshWriter& out) const override;
    bool Read(KestMeshReader& in) override;

    std::vector<KestMeshSkinnedClip>& GetClips() { return m_Clips; }
    const std::vector<KestMeshSkinnedClip>& GetClips() const { return m_Clips; }

private:
    std::vector<KestMeshSkinnedClip> m_Clips;
};

/// The rigid clips.
class RigidAnimClipChunk : public KestMeshChunk
{
public:
    static const TypeName& StaticTypeName();
    const TypeName& GetTypeName() const override { return StaticTypeName(); }
    void Clear() override { m_Clips.clear(); }
    uint64_t GetSize() const override;
    void WriteBody(KestMeshWriter& out) const override;
    bool Read(KestMeshReader& in) override;

    std::vector<KestMeshRigidClip>& GetClips() { return m_Clips; }
    const std::vector<KestMeshRigidClip>& GetClips() const { return m_Clips; }

private:
    std::vector<KestMeshRigidClip> m_Clips;
};

/// The UV set names, shown as text properties with ids made of the index's last four digits.
class UvSetNameChunk : public KestMeshChunk
{
public:
    static const TypeName& StaticTypeName();
    const TypeName& GetTypeName() const override { return StaticTypeName(); }
    /// Leaves the names in place.
    void Clear() override {}
    /// Name i under the id '0' + the thousands, hundreds, tens and units digits of i, named "%u".
    void VisitProperties(PropertyVisitor* visitor) override;
    uint64_t GetSize() const override;
    void WriteBody(KestMeshWriter& out) const override;
    bool Read(KestMeshReader& in) override;

    std::vector<KestString>& GetNames() { return m_Names; }
    const std::vector<KestString>& GetNames() const { return m_Names; }

private:
    std::vector<KestString> m_Names;
};

// ---------------------------------------------------------------------------
// [SECTION] Property nodes
// ---------------------------------------------------------------------------

/// The properties of one texture record, found by index at each visit (the record list may
/// have grown or been replaced since the node was made).
class TextureRefNode : public KestNode
{
public:
    TextureRefNode(TextureChunk* chunk, uint32_t index) : m_Chunk(chunk), m_Index(index) {}
    void VisitProperties(PropertyVisitor* visitor) override;

private:
    KestWeakRef<TextureChunk> m_Chunk;
    uint32_t m_Index;
};

/// The properties of one colour entry of a material.
class MaterialColourNode : public KestNode
{
public:
    MaterialColourNode(MaterialChunk* chunk, uint32_t index, int entry)
        : m_Chunk(chunk), m_Index(index), m_Entry(entry)
    {
    }
    void VisitProperties(PropertyVisitor* visitor) override;

private:
    KestWeakRef<MaterialChunk> m_Chunk;
    uint32_t m_Index;
    int m_Entry;  // 0 emissive, 1 ambient, 2 diffuse, 3 specular, 4 transparency
};

/// The properties of one material record, with a node per colour entry.
class MaterialNode : public KestNode
{
public:
    MaterialNode(MaterialChunk* chunk, uint32_t index);
    void VisitProperties(PropertyVisitor* visitor) override;

private:
    KestWeakRef<MaterialChunk> m_Chunk;
    uint32_t m_Index;
    MaterialColourNode m_Colours[5];
};

// ---------------------------------------------------------------------------
// [SECTION] KestMeshInfo
// ---------------------------------------------------------------------------

/// What a mesh file holds: seven chunk lists. A mesh info with an open save file writes
/// its chunks into it when it is saved or destroyed.
class KestMeshInfo : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'm', 'i', 'n')

    KestMeshInfo();
    /// Saves when a save file is open, then clears the lists.
    ~KestMeshInfo() override;

    /// Drops every texture reference and empties the texture, material, mesh, skeleton and
    /// clip lists (the UV set names stay).
    virtual void Clear();
    /// The chunks as child nodes "Textures", "Materials", "Meshes", "Skeletons",
    /// "SkinnedAnimClips", "RigidAnimClips", "UvSetNames".
    void VisitProperties(PropertyVisitor* visitor) override;

    /// Reads a mesh file through the main file system (archives allowed). True when the
    /// header matched and every chunk read whole; on failure the lists are as they were.
    bool ReadFile(const char* path, FileLocation location = FileLocationBundle);
    /// The same from the bytes of a whole file; name is for the log.
    bool ReadFromMemory(const uint8_t* data, size_t size, const char* name);
    /// Drops every record's texture and gives each record of its own (referenced index -1) a
    /// new texture handle created by the graphics system from its file name. Every record is
    /// tried; true when every creation succeeded.
    bool LoadTextures();

    /// Opens a file for writing through the main file system and writes the file header;
    /// the chunks follow when the mesh info is saved.
    bool OpenSaveFile(const char* path, FileLocation location);
    /// Writes one chunk {type, size, body} to the save file; true when the body had its size.
    bool WriteChunk(const KestMeshChunk& chunk);
    /// Orders the meshes for drawing (ReorderMeshesForSaving), writes the seven chunks and
    /// closes the save file; true when every chunk and the close succeeded.
    bool Save();
    /// The save file's handle, 0 when none.
    FileHandle GetSaveFile() const { return m_SaveFile; }

    /// Meshes whose sub-meshes are all opaque first, then those with a transparent sub-mesh,
    /// each group in its former order; each mesh once. Meshes without sub-meshes are dropped.
    void ReorderMeshesForSaving();
    /// True when the sub-mesh's material has, in its diffuse entry, a texture with alpha.
    bool IsSubMeshTransparent(const KestSubMesh& subMesh) const;

    uint32_t GetMeshCount() const { return uint32_t(m_Meshes.GetMeshes().size()); }
    /// The mesh at an index, or null.
    const KestMeshRecord* GetMesh(uint32_t index) const;
    uint32_t GetTextureCount() const { return uint32_t(m_Textures.GetRecords().size()); }
    /// The texture record at an index, or null.
    KestMeshTextureRecord* GetTexture(uint32_t index);
    /// True when the texture record at an index uses another record's texture.
    bool TextureRefersToOther(uint32_t index) const;
    /// The material record at an index, or null.
    const KestMeshMaterialRecord* GetMaterial(uint32_t index) const;
    uint32_t GetSkeletonCount() const { return uint32_t(m_Skeletons.GetSkeletons().size()); }
    /// The skeleton at an index, or null.
    const KestMeshSkeleton* GetSkeleton(uint32_t index) const;
    /// The skinned clip at an index, or null.
    const KestMeshSkinnedClip* GetSkinnedClip(uint32_t index) const;

    TextureChunk& GetTextureChunk() { return m_Textures; }
    MaterialChunk& GetMaterialChunk() { return m_Materials; }
    MeshChunk& GetMeshChunk() { return m_Meshes; }
    SkeletonChunk& GetSkeletonChunk() { return m_Skeletons; }
    SkinnedAnimClipChunk& GetSkinnedClipChunk() { return m_SkinnedClips; }
    RigidAnimClipChunk& GetRigidClipChunk() { return m_RigidClips; }
    UvSetNameChunk& GetUvSetNameChunk() { return m_UvSetNames; }

private:
    TextureChunk m_Textures;
    MaterialChunk m_Materials;
    MeshChunk m_Meshes;
    SkeletonChunk m_Skeletons;
    SkinnedAnimClipChunk m_SkinnedClips;
    RigidAnimClipChunk m_RigidClips;
    UvSetNameChunk m_UvSetNames;
    FileHandle m_SaveFile;
};
