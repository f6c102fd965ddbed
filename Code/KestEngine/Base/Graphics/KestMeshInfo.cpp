/*
 * Reads, edits and writes a chunked binary mesh file: a header, then chunks that each carry a
 * type, a body size and a body. ReadFile hands the bytes to ReadFromMemory, which parses known
 * chunks into temporaries and swaps their lists in at the end. OpenSaveFile must come before Save,
 * which reorders the meshes and passes the seven chunks to WriteChunk; the destructor calls Save
 * if a file is still open. In a chunk, GetSize, WriteBody and Read describe one byte layout and
 * have to change together. Texture and material nodes show records to visitors, finding them by
 * index.
 */
#include "KestEngine/Base/Graphics/KestMeshInfo.h"

#include "KestEngine/Base/Graphics/KestGraphics.h"  // Required for: GetEngineGraphics() [Used in LoadTextures()]
#include "KestEngine/Base/Graphics/KestTexture.h"   // Required for: KestTextureHandle [Used in LoadTextures()]
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"  // kNodeFileTextCapacity: the most a node reader writes into a text
#include "KestEngine/Base/Misc/KestScratchStringBuffer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace
{
const uint32_t kScratchSize = 0x4000;
// Names of 26 characters or more are shown by their last 25.
const size_t kShownNameLength = 25;

// Ids handed to property visitors along with the property names. Shorter ids such as the colour
// channels are padded with spaces to four characters.
const TypeId kFileNameId('f', 'n', 'a', 'm');
const TypeId kWrapUId('w', 'r', 'a', 'u');
const TypeId kWrapVId('w', 'r', 'a', 'v');
const TypeId kHasAlphaId('h', 'a', 'l', 'p');
const TypeId kRefTextureId('r', 't', 'i', 'd');
const TypeId kNameId('n', 'a', 'm', 'e');
const TypeId kShininessId('s', 'h', 'i', 'n');
const TypeId kRedId('r', ' ', ' ', ' ');
const TypeId kGreenId('g', ' ', ' ', ' ');
const TypeId kBlueId('b', ' ', ' ', ' ');
const TypeId kAlphaId('a', ' ', ' ', ' ');

// The position in this table is the entry number that ColourEntryOf and the five colour nodes of a
// MaterialNode use, so the three orders have to stay the same.
const char* const kColourEntryNames[5] = {"Emissive", "Ambient", "Diffuse", "Specular", "Transparency"};

// The result points into the caller's text, so it lives only as long as that record. A name of 30
// characters is shown from its sixth one on (30 - 25 = 5 skipped).
const char* ShownName(const char* name)
{
    const size_t length = std::strlen(name);
    return length > kShownNameLength ? name + length - kShownNameLength : name;
}

/// Reads a fixed-width text field into a buffer one byte longer, which ends it with a zero.
bool ReadName(KestMeshReader& in, char* out, size_t fieldSize)
{
    const bool ok = in.ReadBytes(out, fieldSize);
    // A name that fills the whole field has no zero of its own in the file, so the end is set here
    // whatever was read.
    out[fieldSize] = '\0';
    return ok;
}

void ReadMatrix(KestMeshReader& in, Matrix4& matrix)
{
    in.ReadFloats(matrix.m, 16);
}

// Fills a frame that already has its final number of keys. A key is 12 floats, 48 bytes in the
// file; when the bytes run out the remaining floats become 0 and the reader stays failed for the
// caller to notice.
void ReadKeys(KestMeshReader& in, KestMeshAnimFrame& frame)
{
    for (KestMeshAnimKey& key : frame)
    {
        in.ReadFloats(key.rotation, 4);
        in.ReadFloats(key.scale, 4);
        in.ReadFloats(key.translation, 4);
    }
}

/// Frames: u32 frame count, then per frame u32 key count and the keys.
bool ReadFrames(KestMeshReader& in, std::vector<KestMeshAnimFrame>& frames)
{
    uint32_t frameCount = 0;
    // Even a frame without keys takes the 4 bytes of its key count. Checking against that keeps
    // the resize below within what the remaining bytes could describe.
    if (!in.ReadCount(&frameCount, 4))
        return false;
    frames.resize(frameCount);
    for (KestMeshAnimFrame& frame : frames)
    {
        uint32_t keyCount = 0;
        if (!in.ReadCount(&keyCount, kMeshAnimKeySize))
            return false;
        frame.resize(keyCount);
        ReadKeys(in, frame);
    }
    return !in.Failed();
}

// Mirrors ReadFrames field by field; a change to the order or width of one breaks the other.
void WriteFrames(KestMeshWriter& out, const std::vector<KestMeshAnimFrame>& frames)
{
    out.WriteU32(uint32_t(frames.size()));
    for (const KestMeshAnimFrame& frame : frames)
    {
        out.WriteU32(uint32_t(frame.size()));
        for (const KestMeshAnimKey& key : frame)
        {
            out.WriteFloats(key.rotation, 4);
            out.WriteFloats(key.scale, 4);
            out.WriteFloats(key.translation, 4);
        }
    }
}

// Bytes of the frames without the leading frame count, which the clip chunks include in their
// fixed 44 and 40 bytes. With keys of 48 bytes, two frames of three keys give 2 * (4 + 144) = 296.
uint64_t FramesSize(const std::vector<KestMeshAnimFrame>& frames)
{
    uint64_t size = 0;
    for (const KestMeshAnimFrame& frame : frames)
        size += 4 + uint64_t(kMeshAnimKeySize) * frame.size();
    return size;
}

// Consumes eight 4-byte fields, 32 bytes in all. The single results are not checked because a
// failed reader stays failed and the chunk tests it once after its records.
void ReadColourEntry(KestMeshReader& in, KestMeshColourEntry& entry)
{
    in.ReadI32(&entry.textureIndex[0]);
    in.ReadI32(&entry.textureIndex[1]);
    in.ReadI32(&entry.uvSetId[0]);
    in.ReadI32(&entry.uvSetId[1]);
    in.ReadFloat(&entry.red);
    in.ReadFloat(&entry.green);
    in.ReadFloat(&entry.blue);
    in.ReadFloat(&entry.alpha);
}

void WriteColourEntry(KestMeshWriter& out, const KestMeshColourEntry& entry)
{
    out.WriteI32(entry.textureIndex[0]);
    out.WriteI32(entry.textureIndex[1]);
    out.WriteI32(entry.uvSetId[0]);
    out.WriteI32(entry.uvSetId[1]);
    out.WriteFloat(entry.red);
    out.WriteFloat(entry.green);
    out.WriteFloat(entry.blue);
    out.WriteFloat(entry.alpha);
}

// Maps an entry number to the member inside the given record, so writes through the result change
// the material itself. Numbers outside 0 to 4 give null, which MaterialColourNode treats as
// nothing to visit.
KestMeshColourEntry* ColourEntryOf(KestMeshMaterialRecord& record, int entry)
{
    switch (entry)
    {
    case 0:
        return &record.emissive;
    case 1:
        return &record.ambient;
    case 2:
        return &record.diffuse;
    case 3:
        return &record.specular;
    case 4:
        return &record.transparency;
    default:
        return nullptr;
    }
}
} // namespace

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

KestMeshTextureRecord::KestMeshTextureRecord()
    : wrapU(false), wrapV(false), uDivisor(1.0f), vDivisor(1.0f), hasAlpha(false), referencedTextureIndex(-1)
{
    std::memset(fileName, 0, sizeof(fileName));
}

// An index of -1 stands for no texture: IsSubMeshTransparent looks only at indices of 0 and above.
KestMeshColourEntry::KestMeshColourEntry() : red(1.0f), green(1.0f), blue(1.0f), alpha(1.0f)
{
    textureIndex[0] = -1;
    textureIndex[1] = -1;
    uvSetId[0] = 0;
    uvSetId[1] = 0;
}

KestMeshMaterialRecord::KestMeshMaterialRecord() : shininess(0.0f)
{
    std::memset(name, 0, sizeof(name));
}

KestMeshRecord::KestMeshRecord() : kind(0), boneIndex(kMeshNoBone), skeletonIndex(0)
{
    for (int i = 0; i < 3; ++i)
    {
        boundsMin[i] = 0.0f;
        boundsMax[i] = 0.0f;
    }
}

KestMeshBoneRecord::KestMeshBoneRecord() : parent(kMeshNoBone)
{
    std::memset(name, 0, sizeof(name));
}

KestMeshSkinnedClip::KestMeshSkinnedClip() : frameDuration(0.0f), carried(0)
{
    std::memset(name, 0, sizeof(name));
}

KestMeshRigidClip::KestMeshRigidClip() : frameDuration(0.0f)
{
    std::memset(name, 0, sizeof(name));
}

// ---------------------------------------------------------------------------
// Byte streams
// ---------------------------------------------------------------------------

const uint8_t* KestMeshReader::Take(size_t count)
{
    // The offset never passes the size, so the subtraction cannot wrap, whereas adding a huge
    // count to the offset could. Once one read has failed every later one fails too, which lets
    // callers do a run of reads and ask Failed() once.
    if (m_bFailed || count > m_Size - m_Offset)
    {
        m_bFailed = true;
        return nullptr;
    }
    const uint8_t* at = m_Data + m_Offset;
    m_Offset += count;
    return at;
}

bool KestMeshReader::ReadU8(uint8_t* out)
{
    const uint8_t* at = Take(1);
    *out = at ? at[0] : 0;
    return at != nullptr;
}

bool KestMeshReader::ReadU16(uint16_t* out)
{
    // The low byte comes first, whatever the byte order of the machine.
    const uint8_t* at = Take(2);
    *out = at ? uint16_t(at[0] | (at[1] << 8)) : 0;
    return at != nullptr;
}

bool KestMeshReader::ReadU32(uint32_t* out)
{
    // The number is put together byte by byte, so neither alignment nor host byte order matters:
    // bytes 10 02 00 00 (hex) give 16 + 512 = 528. Each byte is widened to unsigned before its
    // shift, since a top byte of 128 or more would otherwise shift into the sign of an int.
    const uint8_t* at = Take(4);
    *out = at ? uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24) : 0;
    return at != nullptr;
}

bool KestMeshReader::ReadI32(int32_t* out)
{
    uint32_t value = 0;
    // Negative numbers travel as their unsigned bit pattern, so FF FF FF FF comes back as -1, the
    // default index of an unset texture.
    const bool ok = ReadU32(&value);
    *out = int32_t(value);
    return ok;
}

bool KestMeshReader::ReadFloat(float* out)
{
    uint32_t bits = 0;
    const bool ok = ReadU32(&bits);
    // Copies the bit pattern rather than converting the number. After a failed read the bits are
    // 0, which is 0.0f.
    std::memcpy(out, &bits, sizeof(bits));
    return ok;
}

bool KestMeshReader::ReadFloats(float* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (!ReadFloat(&out[i]))
        {
            // The floats before i keep what was read, while the rest become 0, so no element is
            // left uninitialised even if the caller looks only at the reader's state later.
            std::fill(out + i, out + count, 0.0f);
            return false;
        }
    }
    return true;
}

bool KestMeshReader::ReadBytes(void* out, size_t count)
{
    const uint8_t* at = Take(count);
    if (!at)
    {
        // The target is cleared on failure so that callers which defer their check never work on
        // stale bytes.
        std::memset(out, 0, count);
        return false;
    }
    std::memcpy(out, at, count);
    return true;
}

bool KestMeshReader::Skip(size_t count)
{
    return Take(count) != nullptr;
}

// Reads an element count and refuses it when the bytes left cannot hold that many elements of the
// given smallest size. Callers resize their lists only after this has passed, so a damaged count
// fails here instead of asking for a huge allocation.
bool KestMeshReader::ReadCount(uint32_t* out, size_t minimumElementSize)
{
    if (!ReadU32(out))
        return false;
    // The product is taken in 64 bits: 268435456 elements of 16 bytes are 4294967296 bytes, which
    // would wrap to 0 in 32 bits and pass the test.
    if (uint64_t(*out) * uint64_t(minimumElementSize) > uint64_t(GetRemaining()))
    {
        // Marks the whole reader as failed, although the four bytes of the count itself were
        // there, so that no later read goes on from a meaningless position.
        m_bFailed = true;
        *out = 0;
        return false;
    }
    return true;
}

void KestMeshWriter::WriteU16(uint16_t value)
{
    m_Out.push_back(uint8_t(value));
    m_Out.push_back(uint8_t(value >> 8));
}

// Low byte first, the order in which KestMeshReader::ReadU32 puts the number together again.
void KestMeshWriter::WriteU32(uint32_t value)
{
    m_Out.push_back(uint8_t(value));
    m_Out.push_back(uint8_t(value >> 8));
    m_Out.push_back(uint8_t(value >> 16));
    m_Out.push_back(uint8_t(value >> 24));
}

void KestMeshWriter::WriteFloat(float value)
{
    uint32_t bits = 0;
    // Stores the exact bit pattern, so a float that is read and saved again does not change.
    std::memcpy(&bits, &value, sizeof(bits));
    WriteU32(bits);
}

void KestMeshWriter::WriteFloats(const float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        WriteFloat(values[i]);
}

void KestMeshWriter::WriteBytes(const void* data, size_t count)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_Out.insert(m_Out.end(), bytes, bytes + count);
}

// ---------------------------------------------------------------------------
// KestMeshChunk
// ---------------------------------------------------------------------------

bool KestMeshChunk::Write(FileHandle* file) const
{
    KestFileSystem* fileSystem = GetMainFileSystem();
    // A handle of 0 means that no file is open.
    if (!fileSystem || !file || !*file)
        return false;
    std::vector<uint8_t> body;
    // Only a starting capacity: it is capped at 1048576 bytes, and a larger body makes the vector
    // grow as it is written.
    body.reserve(size_t(std::min<uint64_t>(GetSize(), 1u << 20)));
    KestMeshWriter out(body);
    WriteBody(out);
    if (body.empty())
        return true;
    // The body goes out in one call, and anything less than its full length counts as a failure.
    return fileSystem->Write(body.data(), 1, body.size(), file) == body.size();
}

// ---------------------------------------------------------------------------
// TextureChunk
// ---------------------------------------------------------------------------

TextureChunk::~TextureChunk()
{
    // Nodes go before the records, because a node reaches its record through this chunk.
    m_Nodes.clear();
}

const TypeName& TextureChunk::StaticTypeName()
{
    static const TypeName s_Name("TextureChunk");
    return s_Name;
}

void TextureChunk::Clear()
{
    m_Nodes.clear();
    m_Records.clear();
}

// Makes one node per record, in record order. A node keeps the chunk and an index instead of a
// pointer to the record, so it still finds its record after the record list has moved in memory.
void TextureChunk::RebuildNodes()
{
    m_Nodes.clear();
    m_Nodes.reserve(m_Records.size());
    for (uint32_t i = 0; i < uint32_t(m_Records.size()); ++i)
    {
        TextureRefNode* node = new TextureRefNode(this, i);
        // Both flags are set before the node list takes the new node.
        node->m_bManaged = true;
        node->m_bHeapOwned = true;
        m_Nodes.emplace_back(node);
    }
}

// Takes over the other chunk's records and leaves that chunk empty; the records held here before
// are dropped with it. The other chunk has to be a different object, since clearing it would empty
// this one too.
void TextureChunk::TakeFrom(TextureChunk& other)
{
    m_Records.swap(other.m_Records);
    other.Clear();
    // The nodes are made anew instead of being swapped along, because each one is tied to the
    // chunk that created it.
    RebuildNodes();
}

void TextureChunk::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    // The record list is handed out for editing and may have grown or shrunk since the last visit.
    // Comparing sizes is enough, as nodes look their record up by index and so see changed
    // contents without a rebuild.
    if (m_Nodes.size() != m_Records.size())
        RebuildNodes();
    for (size_t i = 0; i < m_Records.size(); ++i)
        visitor->VisitChildNode(ShownName(m_Records[i].fileName), m_Nodes[i].Get());
}

// Has to equal what WriteBody produces, because WriteChunk stores this size before the body and
// compares it with the bytes written. The fields below add up to 512 + 2 + 2 + 8 + 1 + 3 + 4 + 4 =
// 536 bytes per record.
uint64_t TextureChunk::GetSize() const
{
    return 4 + uint64_t(kMeshTextureRecordSize) * m_Records.size();
}

void TextureChunk::WriteBody(KestMeshWriter& out) const
{
    out.WriteU32(uint32_t(m_Records.size()));
    for (const KestMeshTextureRecord& record : m_Records)
    {
        // The field in memory is one byte longer than in the file; its closing zero is not saved,
        // and ReadName puts it back.
        out.WriteBytes(record.fileName, 512);
        out.WriteU8(record.wrapU ? 1 : 0);
        out.WriteU8(record.wrapV ? 1 : 0);
        // Fills up after the two flags, so that the next float starts at byte 516 of the record, a
        // multiple of 4.
        out.WriteZeros(2);
        out.WriteFloat(record.uDivisor);
        out.WriteFloat(record.vDivisor);
        out.WriteU8(record.hasAlpha ? 1 : 0);
        out.WriteZeros(3);
        out.WriteI32(record.referencedTextureIndex);
        out.WriteU32(0);  // where the texture reference lives in memory
    }
}

bool TextureChunk::Read(KestMeshReader& in)
{
    uint32_t count = 0;
    if (!in.ReadCount(&count, kMeshTextureRecordSize))
        return false;
    // New records start with empty texture references, whatever the reserved word holds.
    std::vector<KestMeshTextureRecord> records(count);
    for (KestMeshTextureRecord& record : records)
    {
        uint8_t byte = 0;
        ReadName(in, record.fileName, 512);
        in.ReadU8(&byte);
        // Any byte other than 0 counts as true, so the bool only ever gets a proper value whatever
        // the file holds.
        record.wrapU = byte != 0;
        in.ReadU8(&byte);
        record.wrapV = byte != 0;
        in.Skip(2);
        in.ReadFloat(&record.uDivisor);
        in.ReadFloat(&record.vDivisor);
        in.ReadU8(&byte);
        record.hasAlpha = byte != 0;
        in.Skip(3);
        in.ReadI32(&record.referencedTextureIndex);
        in.Skip(4);
    }
    // One check covers all the reads above. Until it passes, the chunk still has its old records
    // and nodes.
    if (in.Failed())
        return false;
    m_Records.swap(records);
    // The new records may differ in number from the old ones, so the nodes are made again to
    // match.
    RebuildNodes();
    return true;
}

// ---------------------------------------------------------------------------
// MaterialChunk
// ---------------------------------------------------------------------------

MaterialChunk::~MaterialChunk()
{
    m_Nodes.clear();
}

const TypeName& MaterialChunk::StaticTypeName()
{
    static const TypeName s_Name("MaterialChunk");
    return s_Name;
}

void MaterialChunk::Clear()
{
    m_Nodes.clear();
    m_Records.clear();
}

void MaterialChunk::RebuildNodes()
{
    m_Nodes.clear();
    m_Nodes.reserve(m_Records.size());
    for (uint32_t i = 0; i < uint32_t(m_Records.size()); ++i)
    {
        MaterialNode* node = new MaterialNode(this, i);
        node->m_bManaged = true;
        node->m_bHeapOwned = true;
        m_Nodes.emplace_back(node);
    }
}

// Works as TextureChunk::TakeFrom does: the records change hands, and the nodes are made anew for
// this chunk.
void MaterialChunk::TakeFrom(MaterialChunk& other)
{
    m_Records.swap(other.m_Records);
    other.Clear();
    RebuildNodes();
}

void MaterialChunk::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    if (m_Nodes.size() != m_Records.size())
        RebuildNodes();
    for (size_t i = 0; i < m_Records.size(); ++i)
        visitor->VisitChildNode(ShownName(m_Records[i].name), m_Nodes[i].Get());
}

// The fields written below come to 32 bytes of name, five colour entries of 32 and 4 for the
// shininess, 196 bytes per material.
uint64_t MaterialChunk::GetSize() const
{
    return 4 + uint64_t(kMeshMaterialRecordSize) * m_Records.size();
}

void MaterialChunk::WriteBody(KestMeshWriter& out) const
{
    out.WriteU32(uint32_t(m_Records.size()));
    for (const KestMeshMaterialRecord& record : m_Records)
    {
        // A full name of 32 characters is stored without a closing zero.
        out.WriteBytes(record.name, 32);
        WriteColourEntry(out, record.emissive);
        WriteColourEntry(out, record.ambient);
        WriteColourEntry(out, record.diffuse);
        WriteColourEntry(out, record.specular);
        WriteColourEntry(out, record.transparency);
        out.WriteFloat(record.shininess);
    }
}

bool MaterialChunk::Read(KestMeshReader& in)
{
    uint32_t count = 0;
    if (!in.ReadCount(&count, kMeshMaterialRecordSize))
        return false;
    std::vector<KestMeshMaterialRecord> records(count);
    for (KestMeshMaterialRecord& record : records)
    {
        ReadName(in, record.name, 32);
        ReadColourEntry(in, record.emissive);
        ReadColourEntry(in, record.ambient);
        ReadColourEntry(in, record.diffuse);
        ReadColourEntry(in, record.specular);
        ReadColourEntry(in, record.transparency);
        in.ReadFloat(&record.shininess);
    }
    // A file that ends early leaves the chunk's materials as they were.
    if (in.Failed())
        return false;
    m_Records.swap(records);
    RebuildNodes();
    return true;
}

// ---------------------------------------------------------------------------
// MeshChunk
// ---------------------------------------------------------------------------

const TypeName& MeshChunk::StaticTypeName()
{
    static const TypeName s_Name("MeshChunk");
    return s_Name;
}

// Counts what WriteBody writes. The 128 bytes are a mesh's fixed fields and counts, and the rest
// grows with its lists. A mesh with a 4-character name, one sub-mesh, 3 positions, 3 normals, one
// UV set of 3 UVs and 3 indices takes 128 + 4 + 8 + 48 + 36 + 6 + 8 + 24 = 262 bytes.
uint64_t MeshChunk::GetSize() const
{
    uint64_t size = 4;
    for (const KestMeshRecord& mesh : m_Meshes)
    {
        size += 128 + uint64_t(mesh.name.size()) + 8 * uint64_t(mesh.subMeshes.size()) +
                16 * uint64_t(mesh.GetPositionCount()) + 12 * uint64_t(mesh.GetNormalCount()) +
                24 * uint64_t(mesh.skinWeights.size()) + 2 * uint64_t(mesh.indices.size());
        for (const KestMeshUvSet& set : mesh.uvSets)
            size += 8 + 8 * uint64_t(set.GetUvCount());
    }
    return size;
}

void MeshChunk::WriteBody(KestMeshWriter& out) const
{
    out.WriteU32(uint32_t(m_Meshes.size()));
    for (const KestMeshRecord& mesh : m_Meshes)
    {
        out.WriteU32(uint32_t(mesh.name.size()));
        // The name is not padded, so the fields after it may start at any byte; the reader copes
        // because it assembles numbers from single bytes.
        out.WriteBytes(mesh.name.data(), mesh.name.size());
        out.WriteU32(uint32_t(mesh.subMeshes.size()));
        // This count appears again in front of the UV sets themselves. Both belong to the layout,
        // and leaving one out would shift every field after it.
        out.WriteU32(uint32_t(mesh.uvSets.size()));
        out.WriteFloats(mesh.matrix.m, 16);
        out.WriteU32(mesh.kind);
        out.WriteU16(mesh.boneIndex);
        out.WriteU16(mesh.skeletonIndex);
        out.WriteFloats(mesh.boundsMin, 3);
        out.WriteFloats(mesh.boundsMax, 3);
        for (const KestSubMesh& sub : mesh.subMeshes)
        {
            out.WriteU16(sub.firstIndex);
            out.WriteU16(sub.triangleCount);
            out.WriteI32(sub.materialIndex);
        }
        // Whole elements only: a list whose size is not a multiple of its element stays consistent with its count.
        out.WriteU32(mesh.GetPositionCount());
        out.WriteFloats(mesh.positions.data(), 4 * size_t(mesh.GetPositionCount()));
        out.WriteU32(uint32_t(mesh.uvSets.size()));
        for (const KestMeshUvSet& set : mesh.uvSets)
        {
            out.WriteU32(set.id);
            out.WriteU32(set.GetUvCount());
            out.WriteFloats(set.uvs.data(), 2 * size_t(set.GetUvCount()));
        }
        // As with the positions, the count and the floats come from the same whole-element number,
        // so a leftover float at the end of the list is not written.
        out.WriteU32(mesh.GetNormalCount());
        out.WriteFloats(mesh.normals.data(), 3 * size_t(mesh.GetNormalCount()));
        out.WriteU32(uint32_t(mesh.skinWeights.size()));
        for (const KestMeshSkinWeight& weight : mesh.skinWeights)
        {
            for (int i = 0; i < 3; ++i)
                out.WriteI32(weight.bones[i]);
            out.WriteFloats(weight.weights, 3);
        }
        out.WriteU32(uint32_t(mesh.indices.size()));
        for (uint16_t index : mesh.indices)
            out.WriteU16(index);
    }
}

// Parses the meshes into a local list and swaps it in at the end, so each early return leaves the
// chunk unchanged. Every list is preceded by a count that is checked against its smallest element
// size before the list is resized.
bool MeshChunk::Read(KestMeshReader& in)
{
    // The smallest mesh record: every count and fixed field, with empty lists.
    const size_t kSmallestMesh = 128;
    uint32_t count = 0;
    if (!in.ReadCount(&count, kSmallestMesh))
        return false;
    std::vector<KestMeshRecord> meshes(count);
    for (KestMeshRecord& mesh : meshes)
    {
        uint32_t length = 0;
        // A name is counted in single bytes, so the smallest element size is 1.
        if (!in.ReadCount(&length, 1))
            return false;
        mesh.name.resize(length);
        if (length)
            in.ReadBytes(&mesh.name[0], length);

        uint32_t subMeshCount = 0;
        uint32_t firstUvSetCount = 0;
        if (!in.ReadCount(&subMeshCount, 8))
            return false;
        // Written twice; the second count is the one kept.
        in.ReadU32(&firstUvSetCount);
        ReadMatrix(in, mesh.matrix);
        in.ReadU32(&mesh.kind);
        in.ReadU16(&mesh.boneIndex);
        in.ReadU16(&mesh.skeletonIndex);
        in.ReadFloats(mesh.boundsMin, 3);
        in.ReadFloats(mesh.boundsMax, 3);

        mesh.subMeshes.resize(subMeshCount);
        for (KestSubMesh& sub : mesh.subMeshes)
        {
            in.ReadU16(&sub.firstIndex);
            in.ReadU16(&sub.triangleCount);
            in.ReadI32(&sub.materialIndex);
        }

        uint32_t positionCount = 0;
        // A position is four floats, 16 bytes in the file.
        if (!in.ReadCount(&positionCount, 16))
            return false;
        mesh.positions.resize(4 * size_t(positionCount));
        in.ReadFloats(mesh.positions.data(), mesh.positions.size());

        uint32_t uvSetCount = 0;
        // An empty UV set still takes 8 bytes, its id and its own count.
        if (!in.ReadCount(&uvSetCount, 8))
            return false;
        mesh.uvSets.resize(uvSetCount);
        for (KestMeshUvSet& set : mesh.uvSets)
        {
            uint32_t uvCount = 0;
            in.ReadU32(&set.id);
            if (!in.ReadCount(&uvCount, 8))
                return false;
            set.uvs.resize(2 * size_t(uvCount));
            in.ReadFloats(set.uvs.data(), set.uvs.size());
        }

        uint32_t normalCount = 0;
        if (!in.ReadCount(&normalCount, 12))
            return false;
        mesh.normals.resize(3 * size_t(normalCount));
        in.ReadFloats(mesh.normals.data(), mesh.normals.size());

        uint32_t weightCount = 0;
        // A skin weight is three bone numbers of 4 bytes and three floats, 24 bytes.
        if (!in.ReadCount(&weightCount, 24))
            return false;
        mesh.skinWeights.resize(weightCount);
        for (KestMeshSkinWeight& weight : mesh.skinWeights)
        {
            for (int i = 0; i < 3; ++i)
                in.ReadI32(&weight.bones[i]);
            in.ReadFloats(weight.weights, 3);
        }

        uint32_t indexCount = 0;
        if (!in.ReadCount(&indexCount, 2))
            return false;
        mesh.indices.resize(indexCount);
        for (uint16_t& index : mesh.indices)
            in.ReadU16(&index);
        if (in.Failed())
            return false;
    }
    if (in.Failed())
        return false;
    m_Meshes.swap(meshes);
    return true;
}

// ---------------------------------------------------------------------------
// SkeletonChunk
// ---------------------------------------------------------------------------

const TypeName& SkeletonChunk::StaticTypeName()
{
    static const TypeName s_Name("SkeletonChunk");
    return s_Name;
}

// Each skeleton adds a 4-byte bone count to its bones; a bone as written below is 64 + 64 + 32 + 2
// + 2 = 164 bytes.
uint64_t SkeletonChunk::GetSize() const
{
    uint64_t size = 4;
    for (const KestMeshSkeleton& skeleton : m_Skeletons)
        size += 4 + uint64_t(kMeshBoneRecordSize) * skeleton.size();
    return size;
}

void SkeletonChunk::WriteBody(KestMeshWriter& out) const
{
    out.WriteU32(uint32_t(m_Skeletons.size()));
    for (const KestMeshSkeleton& skeleton : m_Skeletons)
    {
        out.WriteU32(uint32_t(skeleton.size()));
        for (const KestMeshBoneRecord& bone : skeleton)
        {
            out.WriteFloats(bone.firstMatrix.m, 16);
            out.WriteFloats(bone.inverseBindMatrix.m, 16);
            out.WriteBytes(bone.name, 32);
            out.WriteU16(bone.parent);
            // Pads the 2-byte parent so that a bone record stays a multiple of 4 bytes long. Read
            // skips the same two bytes.
            out.WriteZeros(2);
        }
    }
}

bool SkeletonChunk::Read(KestMeshReader& in)
{
    uint32_t count = 0;
    // A skeleton without bones is still its 4-byte count.
    if (!in.ReadCount(&count, 4))
        return false;
    std::vector<KestMeshSkeleton> skeletons(count);
    for (KestMeshSkeleton& skeleton : skeletons)
    {
        uint32_t boneCount = 0;
        if (!in.ReadCount(&boneCount, kMeshBoneRecordSize))
            return false;
        skeleton.resize(boneCount);
        for (KestMeshBoneRecord& bone : skeleton)
        {
            ReadMatrix(in, bone.firstMatrix);
            ReadMatrix(in, bone.inverseBindMatrix);
            ReadName(in, bone.name, 32);
            in.ReadU16(&bone.parent);
            in.Skip(2);
        }
    }
    if (in.Failed())
        return false;
    m_Skeletons.swap(skeletons);
    return true;
}

// ---------------------------------------------------------------------------
// SkinnedAnimClipChunk and RigidAnimClipChunk
// ---------------------------------------------------------------------------

const TypeName& SkinnedAnimClipChunk::StaticTypeName()
{
    static const TypeName s_Name("SkinnedAnimClipChunk");
    return s_Name;
}

// The 44 bytes per clip are the name (32), the frame duration (4), the carried word (4) and the
// frame count (4), which FramesSize leaves out.
uint64_t SkinnedAnimClipChunk::GetSize() const
{
    uint64_t size = 4;
    for (const KestMeshSkinnedClip& clip : m_Clips)
        size += 44 + FramesSize(clip.frames);
    return size;
}

void SkinnedAnimClipChunk::WriteBody(KestMeshWriter& out) const
{
    out.WriteU32(uint32_t(m_Clips.size()));
    for (const KestMeshSkinnedClip& clip : m_Clips)
    {
        out.WriteBytes(clip.name, 32);
        out.WriteFloat(clip.frameDuration);
        // This word is saved just as it was read; nothing here interprets it.
        out.WriteU32(clip.carried);
        WriteFrames(out, clip.frames);
    }
}

bool SkinnedAnimClipChunk::Read(KestMeshReader& in)
{
    uint32_t count = 0;
    // The smallest clip is one without frames, the same 44 bytes that GetSize counts.
    if (!in.ReadCount(&count, 44))
        return false;
    std::vector<KestMeshSkinnedClip> clips(count);
    for (KestMeshSkinnedClip& clip : clips)
    {
        ReadName(in, clip.name, 32);
        in.ReadFloat(&clip.frameDuration);
        in.ReadU32(&clip.carried);
        if (!ReadFrames(in, clip.frames))
            return false;
    }
    if (in.Failed())
        return false;
    m_Clips.swap(clips);
    return true;
}

const TypeName& RigidAnimClipChunk::StaticTypeName()
{
    static const TypeName s_Name("RigidAnimClipChunk");
    return s_Name;
}

// A rigid clip has no carried word, so its fixed part is 4 bytes shorter than that of a skinned
// clip: 32 + 4 + 4 = 40.
uint64_t RigidAnimClipChunk::GetSize() const
{
    uint64_t size = 4;
    for (const KestMeshRigidClip& clip : m_Clips)
        size += 40 + FramesSize(clip.frames);
    return size;
}

void RigidAnimClipChunk::WriteBody(KestMeshWriter& out) const
{
    out.WriteU32(uint32_t(m_Clips.size()));
    for (const KestMeshRigidClip& clip : m_Clips)
    {
        out.WriteBytes(clip.name, 32);
        out.WriteFloat(clip.frameDuration);
        WriteFrames(out, clip.frames);
    }
}

bool RigidAnimClipChunk::Read(KestMeshReader& in)
{
    uint32_t count = 0;
    // Uses the 40 bytes of a clip without frames; the 44 of the skinned clips would wrongly refuse
    // a file that ends with an empty rigid clip.
    if (!in.ReadCount(&count, 40))
        return false;
    std::vector<KestMeshRigidClip> clips(count);
    for (KestMeshRigidClip& clip : clips)
    {
        ReadName(in, clip.name, 32);
        in.ReadFloat(&clip.frameDuration);
        if (!ReadFrames(in, clip.frames))
            return false;
    }
    if (in.Failed())
        return false;
    m_Clips.swap(clips);
    return true;
}

// ---------------------------------------------------------------------------
// UvSetNameChunk
// ---------------------------------------------------------------------------

const TypeName& UvSetNameChunk::StaticTypeName()
{
    static const TypeName s_Name("UvSetNameChunk");
    return s_Name;
}

// Offers every name under its index. The visitor gets the address of the stored string, so it can
// change a name but not the number of names.
void UvSetNameChunk::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    for (size_t i = 0; i < m_Names.size(); ++i)
    {
        const unsigned index = unsigned(i);
        // The id is the index as four decimal digits, so name 42 has the id 0042 while its label
        // is 42. Ids repeat from index 10000 on, because only the last four digits are kept.
        const TypeId id(char('0' + (index / 1000) % 10), char('0' + (index / 100) % 10), char('0' + (index / 10) % 10),
                        char('0' + index % 10));
        ScratchStringBuffer buffer(kScratchSize);
        const char* text = buffer.Format("%u", index);
        visitor->VisitString(&id, text, text, &m_Names[i]);
    }
}

uint64_t UvSetNameChunk::GetSize() const
{
    uint64_t size = 4;
    for (const KestString& name : m_Names)
        size += 4 + uint64_t(name.Length());
    return size;
}

void UvSetNameChunk::WriteBody(KestMeshWriter& out) const
{
    out.WriteU32(uint32_t(m_Names.size()));
    for (const KestString& name : m_Names)
    {
        out.WriteU32(uint32_t(name.Length()));
        out.WriteBytes(name.CStr(), size_t(name.Length()));
    }
}

bool UvSetNameChunk::Read(KestMeshReader& in)
{
    uint32_t count = 0;
    if (!in.ReadCount(&count, 4))
        return false;
    std::vector<KestString> names(count);
    // One buffer serves all names; it is resized to each name's length before the bytes are read
    // into it.
    std::vector<char> text;
    for (KestString& name : names)
    {
        uint32_t length = 0;
        if (!in.ReadCount(&length, 1))
            return false;
        text.resize(length);
        if (length)
            in.ReadBytes(text.data(), length);
        // The text is taken by its range, since the bytes from the file carry no closing zero.
        name.Assign(text.data(), text.data() + length);
    }
    if (in.Failed())
        return false;
    m_Names.swap(names);
    return true;
}

// ---------------------------------------------------------------------------
// Property nodes
// ---------------------------------------------------------------------------

void TextureRefNode::VisitProperties(PropertyVisitor* visitor)
{
    // The record is looked up on each visit. A node whose chunk has no record for its index visits
    // nothing.
    KestMeshTextureRecord* record = m_Chunk ? m_Chunk->GetRecord(m_Index) : nullptr;
    if (!visitor || !record)
        return;
    // The 513-byte field holds any text a node reader writes (at most kNodeFileTextCapacity).
    static_assert(sizeof(record->fileName) >= kNodeFileTextCapacity, "node readers write up to their text capacity");
    visitor->VisitCString(&kFileNameId, "Filename", "Texture file name", record->fileName);
    // A visitor may have written into the field, so its last byte is made zero again before
    // anything treats it as text.
    record->fileName[sizeof(record->fileName) - 1] = '\0';
    visitor->VisitBool(&kWrapUId, "WrapU", "Texture repeats along U", &record->wrapU, record->wrapU, false);
    visitor->VisitBool(&kWrapVId, "WrapV", "Texture repeats along V", &record->wrapV, record->wrapV, false);
    visitor->VisitBool(&kHasAlphaId, "HasAlpha", "Texture has alpha", &record->hasAlpha, record->hasAlpha, false);
    // The visitor call takes an unsigned number, so the signed index is passed through its bit
    // pattern. An index of -1 appears as 4294967295 and turns back into -1 when the same bits are
    // stored.
    uint32_t* reference = reinterpret_cast<uint32_t*>(&record->referencedTextureIndex);
    const uint32_t current = *reference;
    visitor->VisitUInt32(&kRefTextureId, "RefTexId", "Index of the texture record this one uses", reference, current,
                         current, current, 0);
}

// The five colour nodes are part of this node and live as long as it does. Each gets the same
// chunk and material index, plus the entry number that ColourEntryOf turns into a member.
MaterialNode::MaterialNode(MaterialChunk* chunk, uint32_t index)
    : m_Chunk(chunk),
      m_Index(index),
      m_Colours{{chunk, index, 0}, {chunk, index, 1}, {chunk, index, 2}, {chunk, index, 3}, {chunk, index, 4}}
{
}

void MaterialNode::VisitProperties(PropertyVisitor* visitor)
{
    KestMeshMaterialRecord* record = m_Chunk ? m_Chunk->GetRecord(m_Index) : nullptr;
    if (!visitor || !record)
        return;
    // Node readers may write more than the 32-byte field holds: they write into a buffer of
    // their capacity, and a name that does not fit is refused.
    char name[kNodeFileTextCapacity];
    // Clearing the whole buffer first means that the copied name ends in a zero and nothing
    // uninitialised follows it.
    std::memset(name, 0, sizeof(name));
    std::memcpy(name, record->name, sizeof(record->name));
    visitor->VisitCString(&kNameId, "Name", "Material name", name);
    // The record changes only when the visitor reads values in; a visitor that merely takes them
    // out leaves the stored name alone.
    if (visitor->IsReading())
    {
        name[sizeof(name) - 1] = '\0';
        const size_t length = std::strlen(name);
        // Names of up to 32 characters fit, as the last byte of the field is kept for the closing
        // zero. A name of 33 is logged and the old one stays, rather than being cut.
        if (length > sizeof(record->name) - 1)
        {
            KestLog(3, "MaterialNode: a material name of %u characters is longer than 32; it was not changed",
                    unsigned(length));
        }
        else
        {
            // The copy below brings no closing zero, so the old text has to go first: putting
            // Brass over Aluminium without this would leave Brassnium.
            std::memset(record->name, 0, sizeof(record->name));
            std::memcpy(record->name, name, length);
        }
    }
    for (int entry = 0; entry < 5; ++entry)
        visitor->VisitChildNode(kColourEntryNames[entry], &m_Colours[entry]);
    const float shininess = record->shininess;
    visitor->VisitFloat(&kShininessId, "Shinness", "Specular exponent", &record->shininess, shininess, shininess,
                        shininess, 0.0f);
}

// Shows one colour entry of a material: its two texture indices and four colour values. The
// entry's UV set ids are saved with the mesh but are not offered to visitors.
void MaterialColourNode::VisitProperties(PropertyVisitor* visitor)
{
    KestMeshMaterialRecord* record = m_Chunk ? m_Chunk->GetRecord(m_Index) : nullptr;
    KestMeshColourEntry* entry = record ? ColourEntryOf(*record, m_Entry) : nullptr;
    if (!visitor || !entry)
        return;
    ScratchStringBuffer names(kScratchSize);
    for (unsigned i = 0; i < 2; ++i)
    {
        // The digit in the id keeps the two indices apart: tid0 and tid1.
        const TypeId id('t', 'i', 'd', char('0' + i));
        const char* name = names.Format("TextureIndex%u", i);
        const int32_t current = entry->textureIndex[i];
        visitor->VisitInt32(&id, name, name, &entry->textureIndex[i], current, current, current, 0);
    }
    visitor->VisitFloat(&kRedId, "R", "Red", &entry->red, entry->red, 0.0f, 1.0f, 0.05f);
    visitor->VisitFloat(&kGreenId, "G", "Green", &entry->green, entry->green, 0.0f, 1.0f, 0.05f);
    visitor->VisitFloat(&kBlueId, "B", "Blue", &entry->blue, entry->blue, 0.0f, 1.0f, 0.05f);
    visitor->VisitFloat(&kAlphaId, "A", "Alpha", &entry->alpha, entry->alpha, 0.0f, 1.0f, 0.05f);
}

// ---------------------------------------------------------------------------
// KestMeshInfo
// ---------------------------------------------------------------------------

KestMeshInfo::KestMeshInfo() : m_SaveFile(0)
{
}

// Finishes a save that was opened but not completed, so merely destroying the object can write to
// disk. Saving has to happen before Clear, or the file would receive empty lists. A failure can
// only be logged, as a destructor has no result to give.
KestMeshInfo::~KestMeshInfo()
{
    if (m_SaveFile && !Save())
        LogError("KestMeshInfo: the mesh file could not be written whole");
    Clear();
}

void KestMeshInfo::Clear()
{
    m_Textures.Clear();
    m_Materials.Clear();
    m_Meshes.Clear();
    m_Skeletons.Clear();
    m_SkinnedClips.Clear();
    m_RigidClips.Clear();
    m_UvSetNames.Clear();
}

// Passes the seven chunks on as child nodes, in the same order in which Save writes them.
void KestMeshInfo::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    visitor->VisitChildNode("Textures", &m_Textures);
    visitor->VisitChildNode("Materials", &m_Materials);
    visitor->VisitChildNode("Meshes", &m_Meshes);
    visitor->VisitChildNode("Skeletons", &m_Skeletons);
    visitor->VisitChildNode("SkinnedAnimClips", &m_SkinnedClips);
    visitor->VisitChildNode("RigidAnimClips", &m_RigidClips);
    visitor->VisitChildNode("UvSetNames", &m_UvSetNames);
}

bool KestMeshInfo::ReadFile(const char* path, FileLocation location)
{
    KestFileSystem* fileSystem = GetMainFileSystem();
    if (!path || !*path || !fileSystem)
    {
        LogError("KestMeshInfo::ReadFile: no file name or no file system");
        return false;
    }
    FileHandle file = fileSystem->Open(path, OpenModeRead, location, 1);
    if (!file)
    {
        KestLog(3, "KestMeshInfo::ReadFile: could not open \"%s\"", path);
        return false;
    }
    const uint32_t size = fileSystem->GetFileSize(&file);
    std::vector<uint8_t> bytes(size);
    const size_t got = size ? fileSystem->Read(bytes.data(), 1, size, &file) : 0;
    // Closed before the length is checked, so the short-read path does not leave the file open.
    fileSystem->Close(&file);
    // A partly read file is refused before any parsing. An empty file gets past this test, and
    // ReadFromMemory then turns it down for want of a header.
    if (got != size)
    {
        KestLog(3, "KestMeshInfo::ReadFile: read %u of the %u bytes of \"%s\"", unsigned(got), unsigned(size), path);
        return false;
    }
    return ReadFromMemory(bytes.data(), bytes.size(), path);
}

bool KestMeshInfo::ReadFromMemory(const uint8_t* data, size_t size, const char* name)
{
    if (!name)
        name = "";
    if (!data && size)
        return false;
    KestMeshReader header(data, size);
    char magic[4] = {0, 0, 0, 0};
    uint32_t version = 0;
    uint32_t headerSize = 0;
    header.ReadBytes(magic, 4);
    header.ReadU32(&version);
    header.ReadU32(&headerSize);
    // The stored header size has to match the expected one exactly, because the first chunk is
    // looked for at that fixed offset.
    if (header.Failed() || std::memcmp(magic, kMeshFileMagic, 4) != 0 || version != kMeshFileVersion ||
        headerSize != kMeshFileHeaderSize)
    {
        KestLog(3, "KestMeshInfo: \"%s\" is not a mesh file of version %u", name, unsigned(kMeshFileVersion));
        return false;
    }

    // Chunks are read into lists of their own and take the mesh info's place only once the
    // whole file has been read, so a damaged file leaves the mesh info as it was.
    TextureChunk textures;
    MaterialChunk materials;
    MeshChunk meshes;
    SkeletonChunk skeletons;
    SkinnedAnimClipChunk skinnedClips;
    RigidAnimClipChunk rigidClips;
    UvSetNameChunk uvSetNames;
    KestMeshChunk* const chunks[7] = {&textures, &materials, &meshes, &skeletons, &skinnedClips, &rigidClips,
                                      &uvSetNames};
    // Records which chunks the file contains. An absent chunk leaves the mesh info's current list
    // in place, while one that is present but empty replaces that list with nothing.
    bool seen[7] = {false, false, false, false, false, false, false};

    size_t offset = kMeshFileHeaderSize;
    // Walks from chunk to chunk by their sizes. With a chunk header at byte 100 and a body of 40,
    // the body starts at 108 and the next header at 148.
    while (offset < size)
    {
        KestMeshReader chunkHeader(data + offset, size - offset);
        uint32_t type = 0;
        uint32_t bodySize = 0;
        chunkHeader.ReadU32(&type);
        chunkHeader.ReadU32(&bodySize);
        // The remaining bytes are counted after the 8 header bytes have been taken, so a body that
        // reaches exactly to the end of the data is accepted.
        if (chunkHeader.Failed() || bodySize > chunkHeader.GetRemaining())
        {
            KestLog(3, "KestMeshInfo: \"%s\" ends inside the chunk at byte %u", name, unsigned(offset));
            return false;
        }
        offset += 8;
        for (int i = 0; i < 7; ++i)
        {
            if (type != chunks[i]->GetChunkType())
                continue;
            // This reader sees one body only, so wrong counts in a chunk cannot make it read on
            // into the next.
            KestMeshReader body(data + offset, bodySize);
            // A second chunk of a type already seen replaces the first, because Read swaps out the
            // whole list of the same temporary.
            if (!chunks[i]->Read(body))
            {
                KestLog(3, "KestMeshInfo: the %s at byte %u of \"%s\" is damaged", chunks[i]->GetTypeName().name.CStr(),
                        unsigned(offset - 8), name);
                return false;
            }
            seen[i] = true;
            break;
        }
        // Moves on by the stored size, not by what Read consumed. Chunks of an unknown type are
        // skipped this way, and so are extra bytes at the end of a known one.
        offset += bodySize;
    }

    // Textures and materials go through TakeFrom because their property nodes must be rebuilt for
    // the chunk that keeps the records. The other chunks have no such nodes, so swapping their
    // lists is enough.
    if (seen[0])
        m_Textures.TakeFrom(textures);
    if (seen[1])
        m_Materials.TakeFrom(materials);
    if (seen[2])
        m_Meshes.GetMeshes().swap(meshes.GetMeshes());
    if (seen[3])
        m_Skeletons.GetSkeletons().swap(skeletons.GetSkeletons());
    if (seen[4])
        m_SkinnedClips.GetClips().swap(skinnedClips.GetClips());
    if (seen[5])
        m_RigidClips.GetClips().swap(rigidClips.GetClips());
    if (seen[6])
        m_UvSetNames.GetNames().swap(uvSetNames.GetNames());
    return true;
}

// Gives each texture record that does not refer to another one a fresh handle and asks the
// graphics system to load its file. One failure does not stop the rest; the result is true only
// when none failed.
bool KestMeshInfo::LoadTextures()
{
    KestGraphics* graphics = GetEngineGraphics();
    bool all = true;
    std::vector<KestMeshTextureRecord>& records = m_Textures.GetRecords();
    for (size_t i = 0; i < records.size(); ++i)
    {
        KestMeshTextureRecord& record = records[i];
        // Handles from an earlier call are dropped first, also for the records that are skipped
        // below.
        record.texture.Reset();
        if (record.RefersToOther())
            continue;
        if (!record.fileName[0])
        {
            // The texture manager would be asked for a texture without a name.
            KestLog(3, "ERROR: Mesh texture %u has no file name!", unsigned(i));
            all = false;
            continue;
        }
        if (!graphics)
        {
            KestLog(3, "ERROR: No graphics system to load the mesh texture %s!", record.fileName);
            all = false;
            continue;
        }
        KestTextureHandle* texture = new KestTextureHandle();
        texture->m_bManaged = true;
        texture->m_bHeapOwned = true;
        // The record holds the handle before the load is tried and keeps it when the load fails,
        // so having a handle does not prove that a texture was loaded.
        record.texture.Set(texture);
        if (!graphics->CreateTexture(KEST_ALLOC_TAG, record.fileName, texture))
            all = false;
    }
    return all;
}

bool KestMeshInfo::OpenSaveFile(const char* path, FileLocation location)
{
    KestFileSystem* fileSystem = GetMainFileSystem();
    // Only one save can be under way. Opening another would overwrite the handle of a file that
    // still has to be written and closed.
    if (m_SaveFile)
    {
        LogError("KestMeshInfo::OpenSaveFile: a save file is already open");
        return false;
    }
    if (!path || !*path || !fileSystem)
    {
        LogError("KestMeshInfo::OpenSaveFile: no file name or no file system");
        return false;
    }
    FileHandle file = fileSystem->Open(path, OpenModeWrite, location, 0);
    if (!file)
    {
        KestLog(3, "KestMeshInfo::OpenSaveFile: could not open \"%s\" for writing", path);
        return false;
    }
    std::vector<uint8_t> header;
    KestMeshWriter out(header);
    out.WriteBytes(kMeshFileMagic, 4);
    out.WriteU32(kMeshFileVersion);
    out.WriteU32(kMeshFileHeaderSize);
    if (fileSystem->Write(header.data(), 1, header.size(), &file) != header.size())
    {
        KestLog(3, "KestMeshInfo::OpenSaveFile: could not write the header of \"%s\"", path);
        fileSystem->Close(&file);
        return false;
    }
    // The handle is kept only after the header is complete. Until then Save and the destructor see
    // no open file and write nothing.
    m_SaveFile = file;
    return true;
}

// Appends one chunk to the open save file: type, body size, then the body. False means that the
// chunk in the file may be incomplete, and Save goes on to report the whole save as failed.
bool KestMeshInfo::WriteChunk(const KestMeshChunk& chunk)
{
    KestFileSystem* fileSystem = GetMainFileSystem();
    if (!m_SaveFile || !fileSystem)
    {
        LogError("KestMeshInfo::WriteChunk: no save file is open");
        return false;
    }
    const uint64_t size = chunk.GetSize();
    // The size field in the file has 32 bits; a larger value would be cut and lead the reader to
    // the wrong place for the next chunk.
    if (size > UINT32_MAX)
    {
        KestLog(3, "KestMeshInfo::WriteChunk: the %s is too large for a mesh file", chunk.GetTypeName().name.CStr());
        return false;
    }
    std::vector<uint8_t> header;
    KestMeshWriter out(header);
    out.WriteU32(chunk.GetChunkType());
    out.WriteU32(uint32_t(size));
    if (fileSystem->Write(header.data(), 1, header.size(), &m_SaveFile) != header.size())
        return false;
    // The size is already in the file when the body is written, so the distance the file position
    // moves is compared with it. If GetSize said 540 and the body moved the position by 536, the
    // chunk is reported as not whole.
    const int32_t before = fileSystem->Tell(&m_SaveFile);
    const bool written = chunk.Write(&m_SaveFile);
    const int32_t after = fileSystem->Tell(&m_SaveFile);
    if (!written || before < 0 || after < before || uint64_t(after - before) != size)
    {
        KestLog(3, "KestMeshInfo::WriteChunk: the %s was not written whole", chunk.GetTypeName().name.CStr());
        return false;
    }
    return true;
}

// Writes the chunks, closes the file and reports whether everything succeeded. OpenSaveFile has to
// have succeeded first, and the file is given up afterwards even when a chunk failed, so a new
// attempt starts with OpenSaveFile again.
bool KestMeshInfo::Save()
{
    KestFileSystem* fileSystem = GetMainFileSystem();
    if (!m_SaveFile || !fileSystem)
    {
        LogError("KestMeshInfo::Save: no save file is open");
        return false;
    }
    // This changes the mesh info itself, not just the file: mesh indices and GetMesh pointers
    // obtained before the save may no longer fit.
    ReorderMeshesForSaving();
    const KestMeshChunk* const chunks[7] = {&m_Textures,  &m_Materials,    &m_Meshes,    &m_Skeletons,
                                            &m_SkinnedClips, &m_RigidClips, &m_UvSetNames};
    bool ok = true;
    // WriteChunk stands on the left of the && so that it runs for every chunk, even after an
    // earlier one has failed.
    for (const KestMeshChunk* chunk : chunks)
        ok = WriteChunk(*chunk) && ok;
    // A failed close counts as a failed save.
    if (fileSystem->Close(&m_SaveFile) != 0)
        ok = false;
    // With the handle at 0 the destructor does not save a second time, and OpenSaveFile accepts a
    // new file.
    m_SaveFile = 0;
    return ok;
}

// A sub-mesh counts as transparent when one of the two diffuse textures of its material has alpha.
// With diffuse indices -1 and 2 the answer is the alpha flag of texture 2. The material's
// transparency entry and alpha value play no part.
bool KestMeshInfo::IsSubMeshTransparent(const KestSubMesh& subMesh) const
{
    const std::vector<KestMeshMaterialRecord>& materials = m_Materials.GetRecords();
    const std::vector<KestMeshTextureRecord>& textures = m_Textures.GetRecords();
    // A material index that points nowhere, such as -1, counts as opaque.
    if (subMesh.materialIndex < 0 || size_t(subMesh.materialIndex) >= materials.size())
        return false;
    const KestMeshColourEntry& diffuse = materials[size_t(subMesh.materialIndex)].diffuse;
    for (int i = 0; i < 2; ++i)
    {
        const int32_t texture = diffuse.textureIndex[i];
        // The sign is tested first because a negative index turned into size_t would become a huge
        // number.
        if (texture >= 0 && size_t(texture) < textures.size() && textures[size_t(texture)].hasAlpha)
            return true;
    }
    return false;
}

// Puts opaque meshes before transparent ones and keeps the order within each group. Meshes without
// sub-meshes are removed for good: from opaque 0, transparent 1, empty 2 and opaque 3 the list
// becomes 0, 3, 1.
void KestMeshInfo::ReorderMeshesForSaving()
{
    std::vector<KestMeshRecord>& meshes = m_Meshes.GetMeshes();
    std::vector<KestMeshRecord> opaque;
    std::vector<KestMeshRecord> transparent;
    for (KestMeshRecord& mesh : meshes)
    {
        if (mesh.subMeshes.empty())
            continue;
        // A mesh goes once, with the transparent ones when any of its sub-meshes is, so that
        // it draws after everything it may show through to.
        bool seeThrough = false;
        for (const KestSubMesh& sub : mesh.subMeshes)
            seeThrough = seeThrough || IsSubMeshTransparent(sub);
        (seeThrough ? transparent : opaque).push_back(std::move(mesh));
    }
    // What is left here are the elements already moved from and the meshes without sub-meshes;
    // both have to go before the groups are put back.
    meshes.clear();
    for (KestMeshRecord& mesh : opaque)
        meshes.push_back(std::move(mesh));
    for (KestMeshRecord& mesh : transparent)
        meshes.push_back(std::move(mesh));
}

// The pointer leads into the mesh list, so it holds only until the list is changed, cleared, read
// again or reordered by a save. An index past the end gives null.
const KestMeshRecord* KestMeshInfo::GetMesh(uint32_t index) const
{
    const std::vector<KestMeshRecord>& meshes = m_Meshes.GetMeshes();
    return index < meshes.size() ? &meshes[index] : nullptr;
}

KestMeshTextureRecord* KestMeshInfo::GetTexture(uint32_t index)
{
    return m_Textures.GetRecord(index);
}

bool KestMeshInfo::TextureRefersToOther(uint32_t index) const
{
    const std::vector<KestMeshTextureRecord>& textures = m_Textures.GetRecords();
    // An index past the end also gives false, so the answer alone does not tell that the texture
    // exists.
    return index < textures.size() && textures[index].RefersToOther();
}

const KestMeshMaterialRecord* KestMeshInfo::GetMaterial(uint32_t index) const
{
    const std::vector<KestMeshMaterialRecord>& materials = m_Materials.GetRecords();
    return index < materials.size() ? &materials[index] : nullptr;
}

// Gives null for an index without a skeleton; a skeleton that exists may still have no bones.
const KestMeshSkeleton* KestMeshInfo::GetSkeleton(uint32_t index) const
{
    const std::vector<KestMeshSkeleton>& skeletons = m_Skeletons.GetSkeletons();
    return index < skeletons.size() ? &skeletons[index] : nullptr;
}

// As with GetMesh, the pointer is good only while the clip list stays unchanged.
const KestMeshSkinnedClip* KestMeshInfo::GetSkinnedClip(uint32_t index) const
{
    const std::vector<KestMeshSkinnedClip>& clips = m_SkinnedClips.GetClips();
    return index < clips.size() ? &clips[index] : nullptr;
}
