/*
 * Checks reading, writing and property display of KestMeshInfo, the container for textures,
 * materials, meshes, skeletons, animation clips and UV set names. The format tests rest on two
 * separate descriptions of one small file: one puts each byte down by hand, the other fills the
 * info's records, and saving the second must give the first exactly. The reading tests then patch,
 * cut or extend the handmade bytes at marked offsets and check both the result and what the info
 * still holds after a failure. The property tests pass a recording visitor to the info, its chunks
 * and their child nodes and compare what was shown. Tests on the fixture work in a temporary
 * folder that stands in as the main file system while they run.
 */
#include "KestEngine/Base/Graphics/KestMeshInfo.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestString.h"

#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// ---------------------------------------------------------------------------
// An independent writer of mesh-file images, field by field
// ---------------------------------------------------------------------------

class Image
{
public:
    void U8(uint8_t v) { m_Bytes.push_back(char(v)); }
    void U16(uint16_t v)
    {
        // Low byte first, so that 16-bit fields have the same little-endian order as the 32-bit
        // ones written by KestPutLE32.
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v) { KestPutLE32(m_Bytes, v); }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F(float v)
    {
        // Writes the float's bit pattern, not its value converted to an integer: 1.0f becomes
        // 0x3F800000, stored as the bytes 00 00 80 3F.
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Text(const std::string& text, size_t width)
    {
        std::string field = text;
        // Pads a short text with zeros and cuts a long one. A text of exactly the field's width
        // therefore ends without a terminator.
        field.resize(width, '\0');
        m_Bytes += field;
    }
    void Zeros(size_t n) { m_Bytes.append(n, '\0'); }
    // The header is 12 bytes: four of magic, four of version and four giving the header's own
    // length. The first chunk therefore starts at byte 12, a position that the truncation and
    // damage tests rely on.
    void Header(uint32_t version = 1) { m_Bytes += "ke3d", U32(version), U32(12); }
    /// Starts a chunk; EndChunk fills its size.
    void BeginChunk(uint32_t type)
    {
        U32(type);
        // Only one size position is kept, so chunks cannot be nested; each BeginChunk needs its
        // EndChunk before the next one starts.
        m_SizeAt = m_Bytes.size();
        U32(0);
    }
    // The size covers the body alone, without the type and the size field, hence the 4 taken off.
    // For the first chunk of the small file the size field is at byte 16 and the body ends at byte
    // 560, which gives 560 - 16 - 4 = 540.
    void EndChunk() { KestPatchLE32(m_Bytes, m_SizeAt, uint32_t(m_Bytes.size() - m_SizeAt - 4)); }
    /// Remembers where the next field starts.
    void Mark(const std::string& name) { m_Marks[name] = m_Bytes.size(); }
    // Throws for a name that was never marked, so a misspelt field name in a test cannot silently
    // patch some other place.
    size_t At(const std::string& name) const { return m_Marks.at(name); }
    void Identity()
    {
        for (int i = 0; i < 16; ++i)
            F(i % 5 == 0 ? 1.0f : 0.0f);
    }

    std::string m_Bytes;

private:
    size_t m_SizeAt = 0;
    std::map<std::string, size_t> m_Marks;
};

// Written out as numbers rather than computed with the engine's hash, so that a renamed chunk
// class or a changed hash makes a test fail instead of moving both sides together.
const uint32_t kTextureChunk = 0xE3B1B0B9;
const uint32_t kMaterialChunk = 0x2B2674BD;
const uint32_t kMeshChunk = 0x8F48D541;
const uint32_t kSkeletonChunk = 0x33E55BDB;
const uint32_t kSkinnedClipChunk = 0xBABE3231;
const uint32_t kRigidClipChunk = 0x29103DC4;
const uint32_t kUvSetNameChunk = 0xB35EEB9E;

/// The small mesh file the layout test expects, written by hand.
Image SmallFileImage()
{
    // The marks set on the way give later tests the offsets of the counts and lengths they damage.
    // A mark must come directly before the field it names, since a patch overwrites the four bytes
    // that start there.
    Image im;
    im.Header();
    im.BeginChunk(kTextureChunk);
    im.Mark("texture count");
    im.U32(1);
    im.Text("tex/a.png", 512);
    // The zeros fill the byte flags up to four-byte steps, and the -1 says that the texture refers
    // to no other. With the reserved word below, the record takes 512 + 24 = 536 bytes.
    im.U8(1), im.U8(0), im.Zeros(2), im.F(2.0f), im.F(4.0f), im.U8(1), im.Zeros(3), im.I32(-1);
    im.Mark("texture reserved");
    im.U32(0);
    im.EndChunk();

    im.BeginChunk(kMaterialChunk);
    im.U32(1);
    im.Text("mat", 32);
    // An entry takes 32 bytes: two texture indices, two UV set ids and four colour values. This
    // first one is the emissive entry that FillSmall sets.
    im.I32(0), im.I32(-1), im.I32(1), im.I32(2), im.F(0.1f), im.F(0.2f), im.F(0.3f), im.F(0.4f);
    // The other four entries hold what an untouched record must contain: no textures, UV set 0 and
    // every colour value 1. FillSmall never sets them, so the comparison also fixes these
    // defaults. The record adds up to 32 + 5 * 32 + 4 = 196 bytes.
    for (int entry = 1; entry < 5; ++entry)
        im.I32(-1), im.I32(-1), im.I32(0), im.I32(0), im.F(1), im.F(1), im.F(1), im.F(1);
    im.F(8.0f);
    im.EndChunk();

    im.BeginChunk(kMeshChunk);
    im.U32(1);
    im.Mark("mesh name length");
    im.U32(1), im.Text("m", 1);
    im.U32(1);
    im.Mark("first uv set count");
    im.U32(1);
    im.Identity();
    // The 0xFFFF marks a mesh that hangs on no bone; read back, it makes HasBone() false.
    im.U32(2), im.U16(0xFFFF), im.U16(0);
    im.F(-1), im.F(-1), im.F(-1), im.F(1), im.F(1), im.F(1);
    im.U16(0), im.U16(1), im.I32(0);
    im.Mark("position count");
    im.U32(3);
    // A position takes four floats, so the count of 3 above is followed by 12 values, or 48 bytes.
    for (int i = 0; i < 12; ++i)
        im.F(float(i));
    // The number of UV sets is given a second time here, followed by the id of the only set. This
    // is the count a reader goes by; the one marked near the start of the mesh is passed over.
    im.U32(1), im.U32(7);
    im.Mark("uv count");
    im.U32(3);
    for (int i = 0; i < 6; ++i)
        im.F(float(i) * 0.5f);
    im.U32(3);
    for (int i = 0; i < 9; ++i)
        im.F(float(i) - 4.0f);
    im.Mark("weight count");
    im.U32(1);
    // A weight is three bone indices followed by three factors, 24 bytes in all, with -1 in the
    // index slots that are not used.
    im.I32(0), im.I32(-1), im.I32(-1), im.F(1.0f), im.F(0.0f), im.F(0.0f);
    im.Mark("index count");
    im.U32(3);
    im.U16(0), im.U16(1), im.U16(2);
    im.EndChunk();

    im.BeginChunk(kSkeletonChunk);
    im.U32(1);
    im.Mark("bone count");
    im.U32(1);
    // Two matrices come before the name, both identity because FillSmall leaves the bone's
    // matrices at their defaults.
    im.Identity();
    im.Identity();
    im.Text("root", 32);
    // The root has no parent, which the file stores as 0xFFFF and the records as kMeshNoBone.
    im.U16(0xFFFF), im.Zeros(2);
    im.EndChunk();

    im.BeginChunk(kSkinnedClipChunk);
    im.U32(1);
    im.Text("walk", 32);
    im.F(0.5f), im.U32(0xABCD);
    im.Mark("frame count");
    im.U32(1);
    im.Mark("key count");
    im.U32(1);
    // One key is 48 bytes: four floats each of rotation, scale and translation, in that order. The
    // values climb by 0.25 from 0 to 2.75, so any swap of the three groups changes the bytes.
    for (int i = 0; i < 12; ++i)
        im.F(float(i) * 0.25f);
    im.EndChunk();

    im.BeginChunk(kRigidClipChunk);
    im.U32(1);
    im.Text("spin", 32);
    // One frame with no keys. Unlike a skinned clip, a rigid clip has no extra word between its
    // frame duration and its frame count.
    im.F(0.25f), im.U32(1), im.U32(0);
    im.EndChunk();

    im.BeginChunk(kUvSetNameChunk);
    im.U32(1);
    im.Mark("uv name length");
    im.U32(4);
    // A UV set name is stored with its length and nothing after it, neither a terminator nor
    // filling.
    im.m_Bytes += "map1";
    im.EndChunk();
    return im;
}

/// The same content as SmallFileImage, made through the mesh info's records.
void FillSmall(KestMeshInfo& info)
{
    // Sets just the fields that differ from a new record's defaults. Those left out, such as the
    // referenced texture index or the mesh's bone index, must come out of the save with the values
    // SmallFileImage spells out, so changing a default changes the file and fails the layout test.
    KestMeshTextureRecord texture;
    std::strcpy(texture.fileName, "tex/a.png");
    texture.wrapU = true;
    texture.uDivisor = 2.0f;
    texture.vDivisor = 4.0f;
    texture.hasAlpha = true;
    info.GetTextureChunk().GetRecords().push_back(texture);

    KestMeshMaterialRecord material;
    std::strcpy(material.name, "mat");
    material.emissive.textureIndex[0] = 0;
    material.emissive.uvSetId[0] = 1;
    material.emissive.uvSetId[1] = 2;
    material.emissive.red = 0.1f;
    material.emissive.green = 0.2f;
    material.emissive.blue = 0.3f;
    material.emissive.alpha = 0.4f;
    material.shininess = 8.0f;
    info.GetMaterialChunk().GetRecords().push_back(material);

    KestMeshRecord mesh;
    mesh.name = "m";
    KestSubMesh sub;
    sub.triangleCount = 1;
    sub.materialIndex = 0;
    mesh.subMeshes.push_back(sub);
    mesh.kind = kMeshKindSkinned;
    for (int i = 0; i < 3; ++i)
    {
        mesh.boundsMin[i] = -1.0f;
        mesh.boundsMax[i] = 1.0f;
    }
    for (int i = 0; i < 12; ++i)
        mesh.positions.push_back(float(i));
    KestMeshUvSet set;
    set.id = 7;
    for (int i = 0; i < 6; ++i)
        set.uvs.push_back(float(i) * 0.5f);
    mesh.uvSets.push_back(set);
    for (int i = 0; i < 9; ++i)
        mesh.normals.push_back(float(i) - 4.0f);
    KestMeshSkinWeight weight = {{0, -1, -1}, {1.0f, 0.0f, 0.0f}};
    mesh.skinWeights.push_back(weight);
    mesh.indices = {0, 1, 2};
    info.GetMeshChunk().GetMeshes().push_back(mesh);

    KestMeshBoneRecord bone;
    std::strcpy(bone.name, "root");
    // A skeleton is a plain list of bones, here one long. Its parent and matrices keep their
    // defaults: no parent and identity.
    info.GetSkeletonChunk().GetSkeletons().push_back(KestMeshSkeleton(1, bone));

    KestMeshSkinnedClip walk;
    std::strcpy(walk.name, "walk");
    walk.frameDuration = 0.5f;
    walk.carried = 0xABCD;
    KestMeshAnimKey key;
    for (int i = 0; i < 4; ++i)
    {
        key.rotation[i] = float(i) * 0.25f;
        // The offsets of 4 and 8 continue the single run of 12 floats in the handmade image:
        // scale[0] is 4 * 0.25 = 1 and translation[3] is 11 * 0.25 = 2.75.
        key.scale[i] = float(i + 4) * 0.25f;
        key.translation[i] = float(i + 8) * 0.25f;
    }
    walk.frames.push_back(KestMeshAnimFrame(1, key));
    info.GetSkinnedClipChunk().GetClips().push_back(walk);

    KestMeshRigidClip spin;
    std::strcpy(spin.name, "spin");
    spin.frameDuration = 0.25f;
    // An empty frame still counts as a frame: it is written as a key count of 0 and must be there
    // again after reading.
    spin.frames.push_back(KestMeshAnimFrame());
    info.GetRigidClipChunk().GetClips().push_back(spin);

    info.GetUvSetNameChunk().GetNames().push_back(KestString("map1"));
}

/// One mesh with the given sub-mesh materials (-1 for none).
KestMeshRecord MeshWith(const std::string& name, const std::vector<int32_t>& materials)
{
    KestMeshRecord mesh;
    mesh.name = name;
    for (int32_t material : materials)
    {
        KestSubMesh sub;
        sub.materialIndex = material;
        mesh.subMeshes.push_back(sub);
    }
    return mesh;
}

class MeshInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Main.Init();
        // The main file system is shared by the whole process. The previous one is kept so that
        // TearDown can put it back before m_Main is destroyed; otherwise later tests would reach a
        // dead object.
        m_Previous = SetMainFileSystem(&m_Main);
    }
    void TearDown() override { SetMainFileSystem(m_Previous); }

    /// Saves the info into a file and answers its bytes.
    std::string SaveToBytes(KestMeshInfo& info, const char* name = "out.k3d")
    {
        EXPECT_TRUE(info.OpenSaveFile(name, FileLocationDocuments));
        EXPECT_TRUE(info.Save());
        // Save must also let go of the file. Only then are the bytes complete on disk for the read
        // below, and only then can the info open another save file.
        EXPECT_EQ(info.GetSaveFile(), 0);
        return KestReadFile(m_Dir / name);
    }
    bool ReadBytes(KestMeshInfo& info, const std::string& bytes)
    {
        return info.ReadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "test");
    }

    KestTempDir m_Dir;
    // Must stay below m_Dir: members are built in the order they are declared, and this one takes
    // its root from the folder's path. On destruction the order turns round, so the folder
    // outlives the file system.
    KestRootedFileSystem m_Main{m_Dir.Path()};
    KestFileSystem* m_Previous = nullptr;
};

// ---------------------------------------------------------------------------
// Format
// ---------------------------------------------------------------------------

TEST_F(MeshInfoTest, ChunkTypesAreTheHashesOfTheClassNames)
{
    KestMeshInfo info;
    const struct
    {
        const char* name;
        uint32_t type;
        const KestMeshChunk* chunk;
    } chunks[] = {
        {"TextureChunk", kTextureChunk, &info.GetTextureChunk()},
        {"MaterialChunk", kMaterialChunk, &info.GetMaterialChunk()},
        {"MeshChunk", kMeshChunk, &info.GetMeshChunk()},
        {"SkeletonChunk", kSkeletonChunk, &info.GetSkeletonChunk()},
        {"SkinnedAnimClipChunk", kSkinnedClipChunk, &info.GetSkinnedClipChunk()},
        {"RigidAnimClipChunk", kRigidClipChunk, &info.GetRigidClipChunk()},
        {"UvSetNameChunk", kUvSetNameChunk, &info.GetUvSetNameChunk()},
    };
    // Three sources have to agree for each chunk: the hash of the name, the number written in this
    // test and what the chunk object reports. Changing a class name changes its hash, and files
    // written earlier would no longer be recognised.
    for (const auto& c : chunks)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fnv1aString(c.name), c.type);
        EXPECT_EQ(c.chunk->GetChunkType(), c.type);
        EXPECT_STREQ(c.chunk->GetTypeName().name.CStr(), c.name);
    }
    EXPECT_EQ(*info.GetType(), TypeId('p', 'm', 'i', 'n'));
}

TEST_F(MeshInfoTest, SavingWritesTheFileFieldByField)
{
    KestMeshInfo info;
    FillSmall(info);
    const std::string written = SaveToBytes(info);
    const std::string expected = SmallFileImage().m_Bytes;
    // The sizes are compared first because a difference there points to a missing or extra field.
    // The contents are then compared as a plain true or false, which keeps kilobytes of binary out
    // of a failure message.
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
    // The body sizes announced are those the chunks compute.
    EXPECT_EQ(info.GetTextureChunk().GetSize(), 4u + 536u);
    EXPECT_EQ(info.GetMaterialChunk().GetSize(), 4u + 196u);
    // 4 is the mesh count and 128 the fixed part of a mesh including its counts. Then come the
    // name (1), the sub-mesh (8), positions (3 * 16), normals (3 * 12), one weight (24), three
    // indices (6), and the UV set with its id and count (8) and three pairs (24). The type and
    // size words before the body are not counted.
    EXPECT_EQ(info.GetMeshChunk().GetSize(), 4u + 128u + 1u + 8u + 48u + 12u * 3 + 24u + 6u + (8u + 24u));
}

TEST_F(MeshInfoTest, WriteThenReadGivesTheSameFileAgain)
{
    KestMeshInfo info;
    FillSmall(info);
    // Two more textures, one using the first; two skeletons; two UV set names.
    KestMeshTextureRecord shared;
    std::strcpy(shared.fileName, "tex/b.png");
    shared.referencedTextureIndex = 0;
    shared.wrapV = true;
    info.GetTextureChunk().GetRecords().push_back(shared);
    KestMeshBoneRecord child;
    // Exactly 32 characters fill the file's name field and leave no room for a terminator there,
    // so reading has to supply the end of the string itself.
    std::strcpy(child.name, "a-bone-name-of-exactly-32-chars!");
    child.parent = 0;
    child.firstMatrix.m[12] = 3.0f;
    info.GetSkeletonChunk().GetSkeletons()[0].push_back(child);
    // An empty skeleton checks that a bone count of 0 survives and does not shift what follows.
    info.GetSkeletonChunk().GetSkeletons().push_back(KestMeshSkeleton());
    info.GetUvSetNameChunk().GetNames().push_back(KestString("lightmap"));
    // A copy keeps the first mesh's sub-mesh and so its material. Both meshes then fall into the
    // same group when they are written, which keeps their order and lets the checks below find
    // them at 0 and 1.
    KestMeshRecord second = info.GetMeshChunk().GetMeshes()[0];
    second.name = "second";
    second.kind = kMeshKindRigid;
    second.boneIndex = 1;
    second.uvSets.clear();
    second.skinWeights.clear();
    info.GetMeshChunk().GetMeshes().push_back(second);

    const std::string first = SaveToBytes(info, "first.k3d");
    KestMeshInfo read;
    ASSERT_TRUE(read.ReadFile("first.k3d", FileLocationDocuments));
    ASSERT_EQ(read.GetTextureCount(), 2u);
    EXPECT_STREQ(read.GetTexture(0)->fileName, "tex/a.png");
    EXPECT_TRUE(read.GetTexture(0)->wrapU);
    EXPECT_TRUE(read.GetTexture(0)->hasAlpha);
    EXPECT_FLOAT_EQ(read.GetTexture(0)->vDivisor, 4.0f);
    EXPECT_FALSE(read.TextureRefersToOther(0));
    EXPECT_TRUE(read.TextureRefersToOther(1));
    // The file holds just the texture's name and settings, so after reading no texture object is
    // attached yet.
    EXPECT_FALSE(read.GetTexture(0)->texture);
    ASSERT_NE(read.GetMaterial(0), nullptr);
    EXPECT_STREQ(read.GetMaterial(0)->name, "mat");
    EXPECT_FLOAT_EQ(read.GetMaterial(0)->emissive.alpha, 0.4f);
    EXPECT_EQ(read.GetMaterial(0)->emissive.uvSetId[1], 2);
    // An index past the end gives a null pointer, not a failure; the same holds for the mesh and
    // clip look-ups below.
    EXPECT_EQ(read.GetMaterial(1), nullptr);
    ASSERT_EQ(read.GetMeshCount(), 2u);
    const KestMeshRecord* mesh = read.GetMesh(0);
    EXPECT_EQ(mesh->name, "m");
    EXPECT_TRUE(mesh->IsSkinned());
    EXPECT_FALSE(mesh->HasBone());
    EXPECT_TRUE(mesh->HasNormals());
    EXPECT_EQ(mesh->GetPositionCount(), 3u);
    EXPECT_EQ(mesh->GetNormalCount(), 3u);
    ASSERT_EQ(mesh->GetUvSetCount(), 1u);
    EXPECT_EQ(mesh->uvSets[0].id, 7u);
    EXPECT_EQ(mesh->uvSets[0].GetUvCount(), 3u);
    EXPECT_EQ(mesh->GetSkinWeightCount(), 1u);
    EXPECT_EQ(mesh->indices, (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_FLOAT_EQ(mesh->positions[11], 11.0f);
    EXPECT_TRUE(read.GetMesh(1)->IsRigid());
    EXPECT_TRUE(read.GetMesh(1)->HasBone());
    EXPECT_EQ(read.GetMesh(2), nullptr);
    ASSERT_EQ(read.GetSkeletonCount(), 2u);
    ASSERT_EQ(read.GetSkeleton(0)->size(), 2u);
    EXPECT_EQ(std::string((*read.GetSkeleton(0))[1].name), "a-bone-name-of-exactly-32-chars!");
    EXPECT_EQ((*read.GetSkeleton(0))[1].parent, 0);
    EXPECT_EQ((*read.GetSkeleton(0))[0].parent, kMeshNoBone);
    EXPECT_FLOAT_EQ((*read.GetSkeleton(0))[1].firstMatrix.m[12], 3.0f);
    EXPECT_TRUE(read.GetSkeleton(1)->empty());
    ASSERT_NE(read.GetSkinnedClip(0), nullptr);
    EXPECT_STREQ(read.GetSkinnedClip(0)->name, "walk");
    EXPECT_EQ(read.GetSkinnedClip(0)->carried, 0xABCDu);
    EXPECT_FLOAT_EQ(read.GetSkinnedClip(0)->frames[0][0].translation[3], 2.75f);
    EXPECT_EQ(read.GetSkinnedClip(1), nullptr);
    EXPECT_EQ(read.GetRigidClipChunk().GetClips()[0].frames.size(), 1u);
    ASSERT_EQ(read.GetUvSetNameChunk().GetNames().size(), 2u);
    EXPECT_TRUE(read.GetUvSetNameChunk().GetNames()[1] == "lightmap");

    // Saving what was read must give the same bytes. That covers the fields not checked one by one
    // above, since a value lost or altered on the way in would show up here.
    const std::string again = SaveToBytes(read, "again.k3d");
    EXPECT_EQ(again.size(), first.size());
    EXPECT_TRUE(again == first);
}

TEST_F(MeshInfoTest, EachMeshIsWrittenOnceOpaqueOnesFirst)
{
    KestMeshInfo info;
    KestMeshTextureRecord solid;
    KestMeshTextureRecord seeThrough;
    seeThrough.hasAlpha = true;
    info.GetTextureChunk().GetRecords() = {solid, seeThrough};
    KestMeshMaterialRecord opaque;
    opaque.diffuse.textureIndex[0] = 0;
    KestMeshMaterialRecord glass;
    // The transparent texture sits in the second slot, so a material counts as transparent through
    // either of its two diffuse textures.
    glass.diffuse.textureIndex[1] = 1;
    KestMeshMaterialRecord broken;
    broken.diffuse.textureIndex[0] = 99;  // no such texture
    info.GetMaterialChunk().GetRecords() = {opaque, glass, broken};
    std::vector<KestMeshRecord>& meshes = info.GetMeshChunk().GetMeshes();
    meshes.push_back(MeshWith("window", {1}));
    meshes.push_back(MeshWith("house", {0, 1, 0}));  // opaque and transparent parts
    meshes.push_back(MeshWith("wall", {0}));
    meshes.push_back(MeshWith("nothing", {}));
    meshes.push_back(MeshWith("bare", {-1}));
    // Material 2 names a texture that does not exist and material 57 is itself missing. Neither
    // may break the save, and both count as opaque.
    meshes.push_back(MeshWith("odd", {2, 57}));

    SaveToBytes(info);
    KestMeshInfo read;
    ASSERT_TRUE(read.ReadFile("out.k3d", FileLocationDocuments));
    std::vector<std::string> names;
    for (uint32_t i = 0; i < read.GetMeshCount(); ++i)
        names.push_back(read.GetMesh(i)->name);
    // The opaque meshes come first and the rest after them, each group in list order. One
    // transparent part is enough to put "house" in the second group, and its three sub-meshes
    // still give one entry. "nothing" has no sub-meshes and is not written at all, so the file
    // holds five of the six meshes.
    EXPECT_EQ(names, (std::vector<std::string>{"wall", "bare", "odd", "window", "house"}));
}

TEST_F(MeshInfoTest, DestroyingAMeshInfoWithASaveFileWritesIt)
{
    {
        KestMeshInfo info;
        FillSmall(info);
        ASSERT_TRUE(info.OpenSaveFile("late.k3d", FileLocationDocuments));
        // A second open is refused while a save file is already open, and it must not disturb the
        // first: the bytes checked after this block are still complete.
        EXPECT_FALSE(info.OpenSaveFile("late.k3d", FileLocationDocuments));
    }
    EXPECT_TRUE(KestReadFile(m_Dir / "late.k3d") == SmallFileImage().m_Bytes);

    KestTestLog log;
    // With no save file open, both writing a chunk and saving report failure and log it.
    KestMeshInfo info;
    EXPECT_FALSE(info.WriteChunk(info.GetTextureChunk()));
    EXPECT_FALSE(info.Save());
    EXPECT_TRUE(log.Contains("no save file is open"));
}

/// A chunk whose announced size is not what it writes.
class LyingChunk : public TextureChunk
{
public:
    // Four bytes more than the inherited writing code produces, enough for the check after writing
    // to notice.
    uint64_t GetSize() const override { return TextureChunk::GetSize() + 4; }
};

TEST_F(MeshInfoTest, AChunkWhoseBodyDiffersFromItsSizeFailsToWrite)
{
    KestMeshInfo info;
    ASSERT_TRUE(info.OpenSaveFile("lie.k3d", FileLocationDocuments));
    LyingChunk lying;
    KestTestLog log;
    EXPECT_FALSE(info.WriteChunk(lying));
    EXPECT_TRUE(log.Contains("was not written whole"));
    // A failed chunk does not end the save: the file stays open, the next chunk can be written and
    // Save still succeeds.
    EXPECT_TRUE(info.WriteChunk(info.GetMaterialChunk()));
    EXPECT_TRUE(info.Save());
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

TEST_F(MeshInfoTest, HeadersAreCheckedWordByWord)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool accepted;
    };
    Image good;
    good.Header();
    Image version2;
    version2.Header(2);
    std::string magic = good.m_Bytes;
    // Only the last letter's case differs, so the magic has to match byte for byte.
    magic[3] = 'D';
    std::string headerSize = good.m_Bytes;
    // Byte 8 is the low byte of the header length, after four bytes of magic and four of version;
    // this turns 12 into 16.
    headerSize[8] = 16;
    const Case cases[] = {
        {"header only", good.m_Bytes, true},
        {"version 2", version2.m_Bytes, false},
        {"wrong magic", magic, false},
        {"header size 16", headerSize, false},
        {"short header", good.m_Bytes.substr(0, 11), false},
        {"empty", std::string(), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        KestMeshInfo info;
        FillSmall(info);
        KestTestLog log;
        // Each refusal gives the same log message, whichever word was wrong, and the accepted case
        // must not log it.
        EXPECT_EQ(ReadBytes(info, c.bytes), c.accepted);
        // Either way the lists stay as they were (a header alone holds no chunk).
        EXPECT_EQ(info.GetTextureCount(), 1u);
        EXPECT_EQ(info.GetMeshCount(), 1u);
        EXPECT_EQ(log.Contains("is not a mesh file of version 1"), !c.accepted);
    }

    KestMeshInfo fresh;
    Image only;
    only.Header();
    ASSERT_TRUE(KestWriteFile(m_Dir / "empty.k3d", only.m_Bytes));
    EXPECT_TRUE(fresh.ReadFile("empty.k3d"));
    EXPECT_EQ(fresh.GetTextureCount() + fresh.GetMeshCount() + fresh.GetSkeletonCount(), 0u);

    KestTestLog log;
    EXPECT_FALSE(fresh.ReadFile("missing.k3d"));
    EXPECT_TRUE(log.Contains("could not open"));
}

TEST_F(MeshInfoTest, UnknownChunksAreSkippedAndLaterChunksReplaceEarlierOnes)
{
    Image im;
    im.Header();
    im.BeginChunk(0x12345678);
    // The unknown body is 17 bytes long, so the next chunk starts at an odd offset. Skipping must
    // go by the exact size, without rounding up to four.
    im.m_Bytes += "ignore me, please";
    im.EndChunk();
    for (const char* name : {"first.png", "second.png"})
    {
        im.BeginChunk(kTextureChunk);
        im.U32(1);
        im.Text(name, 512);
        // 24 zero bytes complete the 536-byte record after its 512-byte name. Both chunks hold one
        // texture, so a count of 1 afterwards shows that the second replaced the first and was not
        // added to it.
        im.Zeros(24);
        im.EndChunk();
    }
    // A chunk body may carry more than its lists; the rest is passed over.
    im.BeginChunk(kUvSetNameChunk);
    // One name of length 2: reading takes "uv" and leaves the eight bytes of "TRAILING" unread
    // inside the body.
    im.U32(1), im.U32(2);
    im.m_Bytes += "uvTRAILING";
    im.EndChunk();

    KestMeshInfo info;
    FillSmall(info);
    ASSERT_TRUE(ReadBytes(info, im.m_Bytes));
    ASSERT_EQ(info.GetTextureCount(), 1u);
    EXPECT_STREQ(info.GetTexture(0)->fileName, "second.png");
    EXPECT_TRUE(info.GetUvSetNameChunk().GetNames()[0] == "uv");
    // Lists whose chunk the file does not hold are left as they were.
    EXPECT_EQ(info.GetMeshCount(), 1u);
    EXPECT_STREQ(info.GetMaterial(0)->name, "mat");
}

TEST_F(MeshInfoTest, TheSecondUvSetCountAndAnEmptyTextureReferenceWin)
{
    Image im = SmallFileImage();
    // The two UV set counts now disagree, 5 against 1. A reader using the first would look for
    // four sets that are not there.
    KestPatchLE32(im.m_Bytes, im.At("first uv set count"), 5);
    KestPatchLE32(im.m_Bytes, im.At("texture reserved"), 0xDEADBEEF);
    KestMeshInfo info;
    ASSERT_TRUE(ReadBytes(info, im.m_Bytes));
    EXPECT_EQ(info.GetMesh(0)->GetUvSetCount(), 1u);
    EXPECT_FALSE(info.GetTexture(0)->texture);
    // Written back, the reserved word is 0 again and the counts agree.
    EXPECT_TRUE(SaveToBytes(info) == SmallFileImage().m_Bytes);
}

TEST_F(MeshInfoTest, EveryTruncationInsideAChunkFailsAndLeavesTheInfoAlone)
{
    const std::string whole = SmallFileImage().m_Bytes;
    std::vector<size_t> chunkEnds;
    // Collects the offset after each chunk by stepping over its 8 bytes of type and size and then
    // its body. The first step goes from 12 to 12 + 8 + 540 = 560.
    for (size_t at = 12; at < whole.size();)
    {
        uint32_t size;
        std::memcpy(&size, whole.data() + at + 4, 4);
        at += 8 + size;
        chunkEnds.push_back(at);
    }
    for (size_t length = 12; length < whole.size(); ++length)
    {
        // A file cut exactly between two chunks is a valid shorter file, as is the bare header,
        // because nothing in the format says how many chunks follow.
        const bool atChunkEnd = length == 12 || std::find(chunkEnds.begin(), chunkEnds.end(), length) != chunkEnds.end();
        KestMeshInfo info;
        KestMeshTextureRecord keep;
        std::strcpy(keep.fileName, "keep.png");
        info.GetTextureChunk().GetRecords().push_back(keep);
        KestTestLog log;
        ASSERT_EQ(ReadBytes(info, whole.substr(0, length)), atChunkEnd) << "length " << length;
        if (!atChunkEnd)
        {
            // Reading is all or nothing: even when the texture chunk was complete and the cut lies
            // in a later one, the old texture stays and no mesh appears. The new lists may replace
            // the old ones only once the whole input has been read.
            ASSERT_EQ(info.GetTextureCount(), 1u);
            ASSERT_STREQ(info.GetTexture(0)->fileName, "keep.png");
            ASSERT_EQ(info.GetMeshCount(), 0u);
        }
    }
    // The same through the file system.
    ASSERT_TRUE(KestWriteFile(m_Dir / "cut.k3d", whole.substr(0, whole.size() - 3)));
    KestMeshInfo info;
    KestTestLog log;
    EXPECT_FALSE(info.ReadFile("cut.k3d"));
    EXPECT_TRUE(log.Contains("ends inside the chunk"));
}

TEST_F(MeshInfoTest, CountsAndLengthsBeyondTheirChunkAreRefused)
{
    struct Case
    {
        const char* field;
        uint32_t value;
    };
    // Many of these counts wrap round if multiplied by the element size in 32 bits. 0x10000000
    // positions of 16 bytes come to 0, 0x0AAAAAAB weights of 24 bytes to 8 and 0x05555556 keys of
    // 48 bytes to 32, all of which would seem to fit. A texture count of 2 is the near miss: the
    // body has room for one record.
    const Case cases[] = {
        {"texture count", 0xFFFFFFFFu},   {"texture count", 2},         {"mesh name length", 0x7FFFFFF0u},
        {"position count", 0x10000000u},  {"uv count", 0x20000000u},    {"weight count", 0x0AAAAAABu},
        {"index count", 0x80000000u},     {"bone count", 0x01000000u},  {"frame count", 0x40000000u},
        {"key count", 0x05555556u},       {"uv name length", 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.field);
        Image im = SmallFileImage();
        KestPatchLE32(im.m_Bytes, im.At(c.field), c.value);
        KestMeshInfo info;
        KestTestLog log;
        EXPECT_FALSE(ReadBytes(info, im.m_Bytes));
        EXPECT_TRUE(log.Contains("is damaged"));
        EXPECT_EQ(info.GetTextureCount() + info.GetMeshCount() + info.GetSkeletonCount(), 0u);
    }

    // A chunk that claims more bytes than the file holds.
    Image im = SmallFileImage();
    // Byte 16 is the size field of the first chunk, after the 12-byte header and the 4-byte type.
    // The message names byte 12, where the chunk itself starts.
    KestPatchLE32(im.m_Bytes, 16, 0x7FFFFFFFu);
    KestMeshInfo info;
    KestTestLog log;
    EXPECT_FALSE(ReadBytes(info, im.m_Bytes));
    EXPECT_TRUE(log.Contains("ends inside the chunk at byte 12"));
}

// ---------------------------------------------------------------------------
// Property views
// ---------------------------------------------------------------------------

/// Records what a node shows; as a reader it writes m_Text into text properties.
class RecordingVisitor : public PropertyVisitor
{
public:
    struct Entry
    {
        std::string kind;
        std::string id;
        std::string name;
        // Not owned: it points at the node the visited object handed out and is null for plain
        // properties. Tests follow it to descend one level.
        KestNode* child;
        float minimum;
        float maximum;
        float step;
    };

    bool IsReading() override { return m_bReading; }
    bool IsReadingBinary() override { return false; }
    void VisitCString(const TypeId* id, const char* name, const char*, char* value) override
    {
        Add("cstring", id, name);
        if (m_bReading)
            std::strcpy(value, m_Text.c_str());  // a node reader writes up to its text capacity
    }
    void VisitString(const TypeId* id, const char* name, const char*, KestString* value) override
    {
        Add("string", id, name);
        m_Strings.push_back(value->CStr());
    }
    void VisitBool(const TypeId* id, const char* name, const char*, bool*, bool, bool) override { Add("bool", id, name); }
    // Visits with an empty body leave no entry, so a property of one of these types would not show
    // up in Names(). Record it here before testing a node that shows one.
    void VisitInt8(const TypeId*, const char*, const char*, int8_t*, int8_t, int8_t, int8_t, int8_t) override {}
    void VisitUInt8(const TypeId*, const char*, const char*, uint8_t*, uint8_t, uint8_t, uint8_t, uint8_t) override {}
    void VisitInt32(const TypeId* id, const char* name, const char*, int32_t* value, int32_t, int32_t, int32_t,
                    int32_t) override
    {
        Add("int32", id, name);
        m_Values.push_back(*value);
    }
    void VisitUInt32(const TypeId* id, const char* name, const char*, uint32_t* value, uint32_t defaultValue,
                     uint32_t minimum, uint32_t maximum, uint32_t) override
    {
        Add("uint32", id, name);
        m_Values.push_back(int64_t(*value));
        // The nodes tested here give an unsigned value as its own default, minimum and maximum,
        // which leaves an editor no room to change it. This is checked on every such visit, in
        // whichever test it happens.
        EXPECT_EQ(defaultValue, *value);
        EXPECT_EQ(minimum, *value);
        EXPECT_EQ(maximum, *value);
    }
    void VisitInt64(const TypeId*, const char*, const char*, int64_t*, int64_t, int64_t, int64_t, int64_t) override {}
    void VisitUInt64(const TypeId*, const char*, const char*, uint64_t*, uint64_t, uint64_t, uint64_t, uint64_t) override {}
    void VisitFloat(const TypeId* id, const char* name, const char*, float*, float, float minimum, float maximum,
                    float step) override
    {
        Add("float", id, name);
        // Add has just appended the entry, so back() is the one to complete.
        m_Entries.back().minimum = minimum;
        m_Entries.back().maximum = maximum;
        m_Entries.back().step = step;
    }
    void VisitByteCount(const TypeId*, const char*, const char*, uint64_t*, uint64_t, uint64_t, uint64_t, uint64_t) override {}
    void VisitTime(const TypeId*, const char*, const char*, int64_t*, int64_t, int64_t, int64_t) override {}
    void VisitChildNode(const char* elementName, KestNode* node) override
    {
        Add("child", nullptr, elementName);
        m_Entries.back().child = node;
    }
    void VisitReadOnlyCString(const TypeId*, const char*, const char*, const char*) override {}
    void VisitReadOnlyTime(const TypeId*, const char*, const char*, const int64_t*) override {}
    void VisitReadOnlyByteCount(const TypeId*, const char*, const char*, const uint64_t*) override {}

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const Entry& e : m_Entries)
            names.push_back(e.name);
        return names;
    }

    bool m_bReading = false;
    std::string m_Text;
    std::vector<Entry> m_Entries;
    std::vector<std::string> m_Strings;
    std::vector<int64_t> m_Values;

private:
    void Add(const char* kind, const TypeId* id, const char* name)
    {
        // Four characters and a terminator. Without an id, as for child nodes, the code stays an
        // empty string.
        char code[5] = "";
        if (id)
            FourCCToString(id->code, code);
        m_Entries.push_back(Entry{kind, code, name, nullptr, 0.0f, 0.0f, 0.0f});
    }
};

TEST_F(MeshInfoTest, TheMeshInfoShowsItsChunksTexturesAndMaterials)
{
    KestMeshInfo info;
    FillSmall(info);
    KestMeshTextureRecord longName;
    std::strcpy(longName.fileName, "Textures/Props/crate_0001.png");  // 29 characters
    KestMeshTextureRecord exact;
    std::strcpy(exact.fileName, "0123456789012345678901234");  // 25 characters
    info.GetTextureChunk().GetRecords().push_back(longName);
    info.GetTextureChunk().GetRecords().push_back(exact);

    RecordingVisitor top;
    info.VisitProperties(&top);
    EXPECT_EQ(top.Names(), (std::vector<std::string>{"Textures", "Materials", "Meshes", "Skeletons", "SkinnedAnimClips",
                                                     "RigidAnimClips", "UvSetNames"}));

    RecordingVisitor textures;
    info.GetTextureChunk().VisitProperties(&textures);
    // At most the last 25 characters of a file name are shown. The 29-character path loses its
    // first four, "Text", while the name of exactly 25 stays whole.
    EXPECT_EQ(textures.Names(), (std::vector<std::string>{"tex/a.png", "ures/Props/crate_0001.png",
                                                          "0123456789012345678901234"}));
    RecordingVisitor texture;
    textures.m_Entries[0].child->VisitProperties(&texture);
    EXPECT_EQ(texture.Names(), (std::vector<std::string>{"Filename", "WrapU", "WrapV", "HasAlpha", "RefTexId"}));
    EXPECT_EQ(texture.m_Entries[0].id, "fnam");
    EXPECT_EQ(texture.m_Entries[4].id, "rtid");
    // "No other texture" is -1 in the record but is shown as an unsigned number, so it arrives as
    // 4294967295. It is the only value listed because the visitor does not store flags.
    EXPECT_EQ(texture.m_Values, std::vector<int64_t>{0xFFFFFFFF});

    RecordingVisitor materials;
    info.GetMaterialChunk().VisitProperties(&materials);
    ASSERT_EQ(materials.Names(), std::vector<std::string>{"mat"});
    RecordingVisitor material;
    materials.m_Entries[0].child->VisitProperties(&material);
    EXPECT_EQ(material.Names(), (std::vector<std::string>{"Name", "Emissive", "Ambient", "Diffuse", "Specular",
                                                          "Transparency", "Shinness"}));
    EXPECT_EQ(material.m_Entries[6].id, "shin");
    // The lower limit equals the shininess of 8 that FillSmall sets, whereas the colour values
    // checked below have a fixed upper limit of 1.
    EXPECT_EQ(material.m_Entries[6].minimum, 8.0f);
    RecordingVisitor colour;
    material.m_Entries[1].child->VisitProperties(&colour);
    EXPECT_EQ(colour.Names(), (std::vector<std::string>{"TextureIndex0", "TextureIndex1", "R", "G", "B", "A"}));
    EXPECT_EQ(colour.m_Entries[0].id, "tid0");
    EXPECT_EQ(colour.m_Entries[1].id, "tid1");
    // Ids have four characters, so a one-letter id is filled up with spaces.
    EXPECT_EQ(colour.m_Entries[2].id, "r   ");
    EXPECT_EQ(colour.m_Values, (std::vector<int64_t>{0, -1}));
    EXPECT_EQ(colour.m_Entries[5].maximum, 1.0f);
    EXPECT_FLOAT_EQ(colour.m_Entries[5].step, 0.05f);
}

TEST_F(MeshInfoTest, AMaterialNameTooLongForItsFieldIsRefused)
{
    KestMeshInfo info;
    FillSmall(info);
    RecordingVisitor materials;
    info.GetMaterialChunk().VisitProperties(&materials);
    // Kept through all the steps below, including the clearing of the records, so the node must
    // look its record up on each visit and not hold a pointer into the list.
    KestNode* node = materials.m_Entries[0].child;

    RecordingVisitor reader;
    reader.m_bReading = true;
    reader.m_Text = std::string(200, 'n');
    KestTestLog log;
    node->VisitProperties(&reader);
    // A name that does not fit is dropped as a whole and not cut to length: the old one stays and
    // the log says why.
    EXPECT_STREQ(info.GetMaterial(0)->name, "mat");
    EXPECT_TRUE(log.Contains("longer than 32"));

    reader.m_Text = "Bark";
    node->VisitProperties(&reader);
    EXPECT_STREQ(info.GetMaterial(0)->name, "Bark");

    // A node shown before the list changed reads the record it names now, or nothing.
    info.GetMaterialChunk().GetRecords().clear();
    RecordingVisitor after;
    node->VisitProperties(&after);
    EXPECT_TRUE(after.m_Entries.empty());
}

TEST_F(MeshInfoTest, UvSetNamesAreShownUnderTheirLastFourDigits)
{
    UvSetNameChunk chunk;
    // 1235 names make the highest index 1234, which uses all four digits of the id. The id is
    // filled with zeros from the left, "0010", while the display name is the plain number, "10".
    for (int i = 0; i < 1235; ++i)
        chunk.GetNames().push_back(KestString(("set" + std::to_string(i)).c_str()));
    RecordingVisitor visitor;
    chunk.VisitProperties(&visitor);
    ASSERT_EQ(visitor.m_Entries.size(), 1235u);
    EXPECT_EQ(visitor.m_Entries[10].id, "0010");
    EXPECT_EQ(visitor.m_Entries[10].name, "10");
    EXPECT_EQ(visitor.m_Strings[10], "set10");
    EXPECT_EQ(visitor.m_Entries[1234].id, "1234");
    EXPECT_EQ(visitor.m_Entries[0].id, "0000");

    chunk.Clear();
    // Clearing leaves the UV set names alone, both on the chunk itself and through the info's
    // Clear, which empties the other lists checked below. Code that needs the names gone has to
    // empty GetNames() itself.
    EXPECT_EQ(chunk.GetNames().size(), 1235u);
    KestMeshInfo info;
    FillSmall(info);
    info.Clear();
    EXPECT_EQ(info.GetTextureCount() + info.GetMeshCount() + info.GetSkeletonCount(), 0u);
    EXPECT_TRUE(info.GetSkinnedClipChunk().GetClips().empty());
    EXPECT_TRUE(info.GetRigidClipChunk().GetClips().empty());
    EXPECT_EQ(info.GetUvSetNameChunk().GetNames().size(), 1u);
}
} // namespace
