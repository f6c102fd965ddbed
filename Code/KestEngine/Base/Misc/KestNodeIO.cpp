/*
 * Moves trees of nodes to and from node files, in a packed little-endian binary format and, for
 * reading, in XML as well. The data passes through each node's VisitProperties, which calls back
 * into the visitor once per property. The binary format has no property names, so the order of
 * those calls alone decides what the bytes mean, while the XML reader compares the next
 * attribute's name with the property's id. A child node re-enters VisitChildNode, which saves the
 * reader's or writer's current position, visits the child and puts the position back. The binary
 * writer needs a successful SetFile before the first visit, and both readers reset their state at
 * the start and end of a read.
 */
#include "KestEngine/Base/Misc/KestNodeIO.h"

#include "KestEngine/Base/Misc/KestEngineClock.h"  // tick <-> millisecond conversion
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"  // attaching read nodes

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
// Sender and message that a node gets through HandleMessage after its properties and children have
// been read.
const TypeId kReaderSender('k', 'i', 'i', 'o');
const TypeId kRefreshMessage('r', 'e', 'f', 'r');

/// Largest XML node file read into memory.
const uint32_t kMaxXmlFileBytes = 256u * 1024u * 1024u;

// Lowest byte first whatever the host's byte order, so 0x01020304 is stored as 04 03 02 01.
void PutU32(uint8_t* out, uint32_t value)
{
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
    out[2] = uint8_t(value >> 16);
    out[3] = uint8_t(value >> 24);
}

// Each byte is widened to uint32_t before its shift; a uint8_t would otherwise promote to a signed
// int, and a top byte of 0x80 or more would be shifted into the sign bit.
uint32_t GetU32(const uint8_t* in)
{
    return uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 24);
}

// Copies the bit pattern and does not convert the number: 1.0f gives 0x3F800000. memcpy is the way
// to do this without breaking the aliasing rules.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float BitsToFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

/// A double held in float range; beyond it the value becomes the infinity of its sign.
float NarrowToFloat(double value)
{
    // The range tests come before the cast because converting a double beyond float range is
    // undefined. 1e39 becomes infinity here; a NaN fails both tests and goes through the cast as a
    // NaN.
    if (value > double(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (value < -double(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return float(value);
}

/// strtol of the text, clamped to the signed 32-bit range (0 for text without digits).
int32_t ParseInt32(const char* text)
{
    // Where long has 64 bits the two tests below do the clamping, so "4294967295" gives
    // 2147483647. Where it has 32 bits strtol has already clamped and neither test can hold.
    long value = std::strtol(text, nullptr, 10);
    if (value > long(INT32_MAX))
        return INT32_MAX;
    if (value < long(INT32_MIN))
        return INT32_MIN;
    return int32_t(value);
}

/// strtod of the text (the C locale's). Plain decimal numbers take std::from_chars,
/// which gives the same correctly rounded double without strtod's slow path; anything
/// else (spaces, '+', hex, inf or nan, out of range) is left to strtod itself.
double ParseDouble(const char* text)
{
    // The sign is stepped over just for the test; from_chars gets the whole text, as it accepts a
    // leading minus itself.
    const char* digits = text[0] == '-' ? text + 1 : text;
    // Hex is kept out because from_chars would read "0x1F" as 0 and stop at the x. The | 0x20
    // folds 'X' to 'x'. A leading dot needs a digit after it, so ".5" qualifies and "." does not.
    const bool decimal = (digits[0] >= '0' && digits[0] <= '9' && !(digits[0] == '0' && (digits[1] | 0x20) == 'x')) ||
                         (digits[0] == '.' && digits[1] >= '0' && digits[1] <= '9');
    if (decimal)
    {
        double value = 0.0;
        const std::from_chars_result parsed = std::from_chars(text, text + std::strlen(text), value);
        // An out-of-range number such as "1e999" reports an error here and falls through to
        // strtod, which answers with an infinity. Characters after the number are ignored on both
        // roads.
        if (parsed.ec == std::errc())
            return value;
    }
    return std::strtod(text, nullptr);
}

/// The node's four name characters, printable in a log line.
void NameChars(const KestNode* node, char out[5])
{
    FourCCToString(node->GetName().code, out);
}

/// Attaches a node the reader has just read under the node being read into, as SetParent
/// does; a node that is not a scene node (or a parent that is not one) cannot be attached.
bool AttachReadNode(KestNode* node, KestSceneNode* scene, KestNode* parent, KestSceneNode* parentScene)
{
    // A visit can hand over the very node that is being read into, and a node cannot become its
    // own parent.
    if (node == parent)
        return false;
    // Passes for a scene node under a scene parent, and also when there is no parent at all. In
    // that second case a node that has a parent is detached, and the answer is false.
    if (scene && (parentScene || !parent))
    {
        // A node that already hangs under this parent, such as one passed in to be filled in
        // place, is left where it is.
        if (scene->GetParent() != parentScene)
            scene->SetParent(parentScene);
        // Asks the node for its parent again, so true means it really hangs there, even if
        // SetParent did not take effect. BinaryNodeReader bases its undo list on this answer.
        return parentScene && scene->GetParent() == parentScene;
    }
    // With no parent there was nothing to attach to, so that case stays silent.
    if (parent)
    {
        char type[5];
        FourCCToString(node->GetType()->code, type);
        KestLog(3, "ERROR: Node of type '%s' cannot be attached: it or its parent is not a scene node!", type);
    }
    return false;
}
} // namespace

// ---------------------------------------------------------------------------
// [SECTION] Time conversion
// ---------------------------------------------------------------------------

double NodeFileTicksToMilliseconds(int64_t ticks)
{
    // With a tick of 100 ns, 50000 ticks are 5000000 ns, which is 5 ms.
    return double(ticks) * GetEngineNanosecondsPerTick() / 1000000.0;
}

int64_t NodeFileMillisecondsToTicks(double milliseconds)
{
    const double ticks = milliseconds * 1000000.0 / GetEngineNanosecondsPerTick();
    // A NaN differs from itself; it is caught first because both comparisons below would let it
    // through to the cast.
    if (!(ticks == ticks))
        return 0;
    // The constant is 2^63, one more than the largest int64_t, so the test has to include
    // equality: casting 2^63 itself would be undefined. Infinities end up at the limits too.
    if (ticks >= 9.2233720368547758e18)
        return std::numeric_limits<int64_t>::max();
    if (ticks <= -9.2233720368547758e18)
        return std::numeric_limits<int64_t>::min();
    // The cast drops the fraction towards zero, so 2.9 ticks become 2 and -2.9 become -2.
    return int64_t(ticks);
}

// ---------------------------------------------------------------------------
// [SECTION] BinaryNodeWriter
// ---------------------------------------------------------------------------

BinaryNodeWriter::BinaryNodeWriter()
    : m_Handle(0), m_Current(nullptr), m_bOwnsHandle(false), m_FileSystem(nullptr), m_bFailed(false)
{
}

BinaryNodeWriter::~BinaryNodeWriter()
{
    Close();
}

// Starts a new output and writes its header. Answers 1 when the header was written and 0
// otherwise; a null handle answers 0 without marking a failure, though any later write through it
// will.
int BinaryNodeWriter::SetFile(FileHandle handle, KestFileSystem* fileSystem)
{
    // Must come before the members change: an owned earlier handle has to be closed through the
    // file system it came from.
    Close();
    m_Handle = handle;
    m_FileSystem = fileSystem ? fileSystem : GetMainFileSystem();
    m_bFailed = false;
    if (!handle)
        return 0;
    if (!m_FileSystem)
    {
        LogError("ERROR: No file system to write the binary node file through!");
        m_bFailed = true;
        return 0;
    }
    // The four letters and the version number form the 8-byte header that
    // BinaryNodeReader::ReadRecords checks before any node.
    WriteBytes("KENO", 4);
    WriteU32(1);
    return m_bFailed ? 0 : 1;
}

// Closes the handle just when the writer owns it; otherwise it is merely forgotten and stays open
// for its owner. m_bFailed is left alone, so a failure can still be seen after closing.
void BinaryNodeWriter::Close()
{
    if (m_bOwnsHandle && m_Handle && m_FileSystem)
        m_FileSystem->Close(&m_Handle);
    m_Handle = 0;
    m_Current = nullptr;
    m_bOwnsHandle = false;
}

// A failure sticks: after the first short write nothing more is written until SetFile clears the
// flag. The file then simply breaks off, instead of continuing with bytes missing in the middle.
void BinaryNodeWriter::WriteBytes(const void* bytes, size_t count)
{
    if (m_bFailed)
        return;
    if (!m_Handle || !m_FileSystem || m_FileSystem->Write(bytes, 1, count, &m_Handle) != count)
        m_bFailed = true;
}

void BinaryNodeWriter::WriteU32(uint32_t value)
{
    uint8_t bytes[4];
    PutU32(bytes, value);
    WriteBytes(bytes, 4);
}

// Low word first, which makes the 8 bytes little-endian as a whole and matches ReadU64.
void BinaryNodeWriter::WriteU64(uint64_t value)
{
    WriteU32(uint32_t(value));
    WriteU32(uint32_t(value >> 32));
}

// The stored length includes the closing NUL: "abc" becomes the length 4 and then four bytes. Null
// is written like an empty text, with length 1 and a single NUL, so the reader finds a length and
// its bytes in either case.
void BinaryNodeWriter::WriteText(const char* text)
{
    if (!text)
        text = "";
    const size_t length = std::strlen(text) + 1;
    WriteU32(uint32_t(length));
    WriteBytes(text, length);
}

void BinaryNodeWriter::VisitCString(const TypeId*, const char*, const char*, char* value)
{
    WriteText(value);
}

void BinaryNodeWriter::VisitString(const TypeId*, const char*, const char*, KestString* value)
{
    WriteText(value ? value->CStr() : "");
}

// One byte, 0 or 1, so the file does not depend on the size or representation of bool.
void BinaryNodeWriter::VisitBool(const TypeId*, const char*, const char*, bool* value, bool, bool)
{
    const uint8_t byte = *value ? 1 : 0;
    WriteBytes(&byte, 1);
}

void BinaryNodeWriter::VisitInt8(const TypeId*, const char*, const char*, int8_t* value, int8_t, int8_t, int8_t,
                                 int8_t)
{
    WriteBytes(value, 1);
}

void BinaryNodeWriter::VisitUInt8(const TypeId*, const char*, const char*, uint8_t* value, uint8_t, uint8_t,
                                  uint8_t, uint8_t)
{
    WriteBytes(value, 1);
}

// The cast keeps the two's complement bits, so -1 is written as FF FF FF FF and the reader's cast
// back restores it.
void BinaryNodeWriter::VisitInt32(const TypeId*, const char*, const char*, int32_t* value, int32_t, int32_t,
                                  int32_t, int32_t)
{
    WriteU32(uint32_t(*value));
}

void BinaryNodeWriter::VisitUInt32(const TypeId*, const char*, const char*, uint32_t* value, uint32_t, uint32_t,
                                   uint32_t, uint32_t)
{
    WriteU32(*value);
}

void BinaryNodeWriter::VisitInt64(const TypeId*, const char*, const char*, int64_t* value, int64_t, int64_t,
                                  int64_t, int64_t)
{
    WriteU64(uint64_t(*value));
}

void BinaryNodeWriter::VisitUInt64(const TypeId*, const char*, const char*, uint64_t* value, uint64_t, uint64_t,
                                   uint64_t, uint64_t)
{
    WriteU64(*value);
}

// Written as its bit pattern, so the value comes back exactly, with no rounding through text.
void BinaryNodeWriter::VisitFloat(const TypeId*, const char*, const char*, float* value, float, float, float,
                                  float)
{
    WriteU32(FloatBits(*value));
}

// Forwards to the read-only form, so both kinds of byte count take the same 8 bytes.
void BinaryNodeWriter::VisitByteCount(const TypeId* id, const char* name, const char* description, uint64_t* value,
                                      uint64_t, uint64_t, uint64_t, uint64_t)
{
    VisitReadOnlyByteCount(id, name, description, value);
}

// Forwards to the read-only form, so both kinds of time take the same 4 bytes.
void BinaryNodeWriter::VisitTime(const TypeId* id, const char* name, const char* description, int64_t* value,
                                 int64_t, int64_t, int64_t)
{
    VisitReadOnlyTime(id, name, description, value);
}

// Writes a node record: the type id, the name id, then whatever VisitProperties presents, with
// child records in line where they are visited. No length is stored, so a record can be read just
// by a class that visits the same properties in the same order.
void BinaryNodeWriter::VisitChildNode(const char*, KestNode* node)
{
    // A null child is logged and writes nothing, and it does not mark the file as failed.
    if (!node)
    {
        LogError("ERROR: NULL child node pointer passed to Identify function when trying to write binary node file!");
        return;
    }
    // The tag is written for top-level nodes alone, where the reader needs to tell another record
    // from the end. A nested record needs none, because its parent's visiting order says where it
    // begins.
    if (!m_Current)
        WriteBytes("NODE", 4);
    const TypeId* type = node->GetType();
    WriteU32(type->code);
    WriteU32(type->extra);
    WriteU32(node->GetName().code);
    WriteU32(node->GetName().extra);
    // Kept on the stack across the recursion. Back at the top level this restores null, so the
    // next top-level node gets its tag again.
    KestNode* previous = m_Current;
    m_Current = node;
    node->VisitProperties(this);
    m_Current = previous;
}

void BinaryNodeWriter::VisitReadOnlyCString(const TypeId*, const char*, const char*, const char* value)
{
    WriteText(value);
}

// Stored as milliseconds in a float, so 3 ms is written as 00 00 40 40. A float has 24 significant
// bits; beyond 16777216 ms, about 4.7 hours, odd milliseconds are rounded.
void BinaryNodeWriter::VisitReadOnlyTime(const TypeId*, const char*, const char*, const int64_t* value)
{
    WriteU32(FloatBits(float(NodeFileTicksToMilliseconds(*value))));
}

void BinaryNodeWriter::VisitReadOnlyByteCount(const TypeId*, const char*, const char*, const uint64_t* value)
{
    WriteU64(*value);
}

// ---------------------------------------------------------------------------
// [SECTION] BinaryNodeReader
// ---------------------------------------------------------------------------

BinaryNodeReader::BinaryNodeReader()
    : m_Handle(0),
      m_Current(nullptr),
      m_ReadListener(nullptr),
      m_FileSystem(nullptr),
      m_Bytes(nullptr),
      m_Size(0),
      m_Position(0),
      m_CurrentScene(nullptr),
      m_Parent(nullptr),
      m_Depth(0),
      m_bFailed(false)
{
}

BinaryNodeReader::~BinaryNodeReader() {}

// Answers 1 to the exhausted message once a read has failed, because from then on no call yields
// data. This lets code that keeps requesting children find out when to stop; XmlNodeReader answers
// the same message when its elements run out.
int BinaryNodeReader::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    if (message && *message == kNodeReaderExhaustedMessage)
        return m_bFailed ? 1 : 0;
    return 0;
}

// Logs just the first failure. With m_bFailed set the later reads do nothing, so one damaged
// record does not cause a run of follow-up messages; ReadRecords clears the flag.
void BinaryNodeReader::Fail(const char* message)
{
    if (!m_bFailed)
        LogError(message);
    m_bFailed = true;
}

// Answers the number of bytes actually obtained and does not mark a failure when it falls short.
// ReadRecords depends on that to probe the header and the next tag; reads inside a record go
// through ReadBytes.
size_t BinaryNodeReader::ReadRaw(void* out, size_t count)
{
    if (!m_Bytes)
        return m_FileSystem->Read(out, 1, count, &m_Handle);
    // m_Position stays at or below m_Size, because each advance is limited to what is left, so
    // this subtraction cannot wrap.
    const size_t left = m_Size - m_Position;
    const size_t taken = count < left ? count : left;
    std::memcpy(out, m_Bytes + m_Position, taken);
    m_Position += uint32_t(taken);
    return taken;
}

bool BinaryNodeReader::ReadBytes(void* out, size_t count)
{
    if (m_bFailed)
        return false;
    if (ReadRaw(out, count) != count)
    {
        Fail("ERROR: Binary node file ends inside a node record!");
        return false;
    }
    return true;
}

// Goes through a local buffer, so a failed read leaves *out untouched and a property keeps the
// value it had.
bool BinaryNodeReader::ReadU32(uint32_t* out)
{
    uint8_t bytes[4];
    if (!ReadBytes(bytes, 4))
        return false;
    *out = GetU32(bytes);
    return true;
}

// Fetches all 8 bytes in one read, so a file that ends halfway through leaves *out unchanged.
bool BinaryNodeReader::ReadU64(uint64_t* out)
{
    uint8_t bytes[8];
    if (!ReadBytes(bytes, 8))
        return false;
    *out = uint64_t(GetU32(bytes)) | (uint64_t(GetU32(bytes + 4)) << 32);
    return true;
}

uint32_t BinaryNodeReader::BytesLeft()
{
    if (m_Bytes)
        return m_Size - m_Position;
    // Worked out in signed 64 bits, so a failed Tell or a position beyond the end gives 0 and not
    // a huge wrapped count.
    const int64_t size = int64_t(m_FileSystem->GetFileSize(&m_Handle));
    const int64_t position = m_FileSystem->Tell(&m_Handle);
    if (position < 0 || position >= size)
        return 0;
    return uint32_t(size - position);
}

bool BinaryNodeReader::SkipBytes(uint32_t count)
{
    if (m_bFailed)
        return false;
    // Checked before seeking, so a count that leads past the end fails here, whatever Seek would
    // make of it.
    const bool inside = count <= BytesLeft();
    if (inside && m_Bytes)
        m_Position += count;
    else if (!inside || m_FileSystem->Seek(&m_Handle, int32_t(count), SeekFromCurrent) != 0)
    {
        Fail("ERROR: Binary node file ends inside a node record!");
        return false;
    }
    return true;
}

// Reads a text's length and decides whether its bytes may be read; on false the caller has nothing
// left to consume. With 100 bytes left, a length of 200 fails the whole read, while a length of 90
// against a bound of 64 is logged and skipped, and reading goes on with the last 10 bytes.
bool BinaryNodeReader::ReadTextLength(uint32_t* length, uint32_t bound)
{
    if (!ReadU32(length))
        return false;
    // Comes before the bound test, so a length that cannot fit in the file counts as damage and
    // not as an oversized text.
    if (*length > BytesLeft())
    {
        Fail("ERROR: Binary node file ends inside a node record!");
        return false;
    }
    if (*length > bound)
    {
        KestLog(3, "ERROR: Text of %u bytes in binary node file is longer than its property allows!", *length);
        SkipBytes(*length);  // the value keeps its old text; the file stays in step
        return false;
    }
    return true;
}

// Reads from the handle's present position and leaves the handle open; closing it stays with the
// caller. Answers 1 for a complete read and 0 otherwise.
int BinaryNodeReader::ReadFile(FileHandle handle, KestSceneNode* parent, RefCounted* listener,
                               KestFileSystem* fileSystem)
{
    m_Handle = handle;
    m_FileSystem = fileSystem ? fileSystem : GetMainFileSystem();
    int result = 0;
    if (!handle)
    {
        // Nothing to read; the caller reports the failed open.
    }
    else if (!m_FileSystem)
    {
        LogError("ERROR: No file system to read the binary node file through!");
    }
    else
    {
        m_ReadListener = listener;
        result = ReadRecords(parent);
    }
    m_Handle = 0;
    return result;
}

// Reads from the caller's block without copying it, so the block must stay valid during the call.
// A non-null m_Bytes is what sends ReadRaw, BytesLeft and SkipBytes to memory, so it is set back
// to null for a later ReadFile.
int BinaryNodeReader::ReadMemory(const void* data, uint32_t size, KestSceneNode* parent, RefCounted* listener)
{
    if (!data)
        return 0;
    m_Bytes = static_cast<const uint8_t*>(data);
    m_Size = size;
    m_Position = 0;
    m_ReadListener = listener;
    const int result = ReadRecords(parent);
    m_Bytes = nullptr;
    m_Size = 0;
    m_Position = 0;
    return result;
}

// Reads the header and then each top-level record. A file with a valid header and no records
// answers 1, and an unknown tag ends the loop quietly as success; just a failure inside a record,
// or a bad header, answers 0.
int BinaryNodeReader::ReadRecords(KestSceneNode* parent)
{
    m_Current = parent;
    m_CurrentScene = parent;
    m_Parent = parent;
    m_Depth = 0;
    m_bFailed = false;
    m_Attached.clear();

    int result = 0;
    char magic[4] = {0, 0, 0, 0};
    uint8_t version[4] = {0, 0, 0, 0};
    // Uses ReadRaw so that a file too short for its header is reported as the wrong type or
    // version, and not as ending inside a record.
    if (ReadRaw(magic, 4) != 4 || std::memcmp(magic, "KENO", 4) != 0)
    {
        LogError("ERROR: Wrong file type when loading! Expected binary node file!");
    }
    else if (ReadRaw(version, 4) != 4 || GetU32(version) != 1)
    {
        LogError("ERROR: Incompatible version of binary node file!");
    }
    else
    {
        // Memory knows its end exactly. A file may report its end just after a read has come up
        // short, and the tag read below handles that case.
        while (!m_bFailed && (m_Bytes ? m_Position < m_Size : !m_FileSystem->IsEof(&m_Handle)))
        {
            char tag[4] = {'?', '?', '?', '?'};
            // A short read here is the end of the file, not damage: records end on their own.
            if (ReadRaw(tag, 4) != 4 || std::memcmp(tag, "NODE", 4) != 0)
                break;
            VisitChildNode("FullName??", nullptr);
        }
        if (m_bFailed)
        {
            // Half-read trees are taken off again, so a failed read leaves the parent as it was.
            for (size_t i = 0; i < m_Attached.size(); ++i)
            {
                // The node may have been destroyed or moved elsewhere in the meantime, so it is
                // taken off just when it still hangs under this parent.
                KestSceneNode* node = m_Attached[i].Get();
                if (node && node->GetParent() == parent)
                    node->SetParent(nullptr);
            }
        }
        else
        {
            result = 1;
        }
    }

    m_Attached.clear();
    m_Current = nullptr;
    m_CurrentScene = nullptr;
    m_Parent = nullptr;
    m_ReadListener = nullptr;
    return result;
}

// Reads one record, the counterpart of BinaryNodeWriter::VisitChildNode. A null node means that
// one is created from the stored type id; a given node must have exactly that type and is filled
// in place. The caller has already consumed any top-level tag.
void BinaryNodeReader::VisitChildNode(const char*, KestNode* node)
{
    if (m_bFailed)
        return;
    // The nesting comes from the file and each level recurses, so the limit keeps a file from
    // using up the stack.
    if (m_Depth >= kNodeFileMaxDepth)
    {
        Fail("ERROR: Binary node file nests its nodes too deeply!");
        return;
    }
    uint32_t code = 0;
    uint32_t extra = 0;
    if (!ReadU32(&code) || !ReadU32(&extra))
        return;
    const TypeId type(code, extra);

    KestNode* target = node;
    if (node)
    {
        if (*node->GetType() != type)
        {
            // The rest of the record belongs to another class: nothing after it can be read in step.
            Fail("ERROR: Node type read in differs to existing node type while reading binary node file!");
            return;
        }
    }
    else
    {
        target = NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, type, nullptr);
        // The record has no length, so a type that cannot be created cannot be stepped over
        // either, and the whole read fails. The XML reader can skip such an element and carry on.
        if (!target)
        {
            char c[5];
            FourCCToString(code, c);
            KestLog(3, "ERROR: Failed to create node of type %c%c%c%c when reading in binary node file!", c[0], c[1],
                    c[2], c[3]);
            // Set directly because the message that names the type has already been logged; Fail
            // would log another.
            m_bFailed = true;
            return;
        }
    }

    // Held while it is read, so a node nothing else takes is destroyed here and not leaked.
    RefHolder keep;
    keep.Assign(target, kRefStrong);

    uint32_t nameCode = 0;
    uint32_t nameExtra = 0;
    if (ReadU32(&nameCode) && ReadU32(&nameExtra))
    {
        target->SetName(TypeId(nameCode, nameExtra));

        KestNode* parent = m_Current;
        KestSceneNode* parentScene = m_CurrentScene;
        KestSceneNode* scene = AsSceneNode(target);
        // Attached before its properties are visited, so the node can already reach its parent
        // while it reads.
        const bool attached = AttachReadNode(target, scene, parent, parentScene);
        // Just top-level nodes go on the list that ReadRecords undoes after a failure; deeper ones
        // leave together with the ancestor they hang under.
        if (attached && m_Depth == 0 && parentScene == m_Parent)
        {
            m_Attached.emplace_back();
            m_Attached.back().Set(scene);
        }

        m_Current = target;
        // Null when the target is not a scene node, in which case AttachReadNode refuses the
        // children read inside it.
        m_CurrentScene = scene;
        ++m_Depth;
        target->VisitProperties(this);
        --m_Depth;
        m_Current = parent;
        m_CurrentScene = parentScene;

        // Reached after the node's whole subtree, so children get their listener and refresh
        // message before their parent does. After a failure neither step happens, as the node may
        // be half filled.
        if (!m_bFailed)
        {
            if (m_ReadListener)
                target->SetListener(m_ReadListener);
            target->HandleMessage(&kReaderSender, &kRefreshMessage);
        }
    }
    keep.Unlink(kRefStrong);
}

// The buffer must hold kNodeFileTextCapacity bytes, since a stored length up to that, NUL
// included, is copied straight in. A length of 0 keeps the old text.
void BinaryNodeReader::VisitCString(const TypeId*, const char*, const char*, char* value)
{
    uint32_t length = 0;
    if (!ReadTextLength(&length, kNodeFileTextCapacity) || length == 0)
        return;
    // With nowhere to put the text its bytes must still be consumed, or the next property would
    // start in the middle of it.
    if (!value)
    {
        SkipBytes(length);
        return;
    }
    if (ReadBytes(value, length))
        value[length - 1] = '\0';  // a damaged file may lack the NUL
}

void BinaryNodeReader::VisitString(const TypeId*, const char*, const char*, KestString* value)
{
    uint32_t length = 0;
    if (!ReadTextLength(&length, kNodeFileMaxStringBytes) || length == 0)
        return;
    // The length has already been checked against the string limit and the bytes left, so a
    // damaged file cannot ask for an arbitrary amount of memory.
    char* text = static_cast<char*>(std::malloc(length));
    if (!text)
    {
        Fail("ERROR: Out of memory reading a text from a binary node file!");
        return;
    }
    // The read comes first in the condition, so the bytes are consumed even when value is null.
    if (ReadBytes(text, length) && value)
    {
        // Stops at the first NUL: for the four bytes of "abc" the end is text + 3. If no NUL was
        // stored, all length bytes are taken.
        const void* end = std::memchr(text, '\0', length);
        value->Assign(text, end ? static_cast<const char*>(end) : text + length);
    }
    std::free(text);
}

void BinaryNodeReader::VisitBool(const TypeId*, const char*, const char*, bool* value, bool, bool)
{
    uint8_t byte = 0;
    if (ReadBytes(&byte, 1))
        *value = byte != 0;
}

void BinaryNodeReader::VisitInt8(const TypeId*, const char*, const char*, int8_t* value, int8_t, int8_t, int8_t,
                                 int8_t)
{
    ReadBytes(value, 1);
}

void BinaryNodeReader::VisitUInt8(const TypeId*, const char*, const char*, uint8_t* value, uint8_t, uint8_t,
                                  uint8_t, uint8_t)
{
    ReadBytes(value, 1);
}

void BinaryNodeReader::VisitInt32(const TypeId*, const char*, const char*, int32_t* value, int32_t, int32_t,
                                  int32_t, int32_t)
{
    uint32_t bits = 0;
    if (ReadU32(&bits))
        *value = int32_t(bits);
}

void BinaryNodeReader::VisitUInt32(const TypeId*, const char*, const char*, uint32_t* value, uint32_t, uint32_t,
                                   uint32_t, uint32_t)
{
    ReadU32(value);
}

void BinaryNodeReader::VisitInt64(const TypeId*, const char*, const char*, int64_t* value, int64_t, int64_t,
                                  int64_t, int64_t)
{
    uint64_t bits = 0;
    if (ReadU64(&bits))
        *value = int64_t(bits);
}

void BinaryNodeReader::VisitUInt64(const TypeId*, const char*, const char*, uint64_t* value, uint64_t, uint64_t,
                                   uint64_t, uint64_t)
{
    ReadU64(value);
}

// Restores the exact bits written by VisitFloat, infinities and NaNs included; the range arguments
// are not applied.
void BinaryNodeReader::VisitFloat(const TypeId*, const char*, const char*, float* value, float, float, float,
                                  float)
{
    uint32_t bits = 0;
    if (ReadU32(&bits))
        *value = BitsToFloat(bits);
}

void BinaryNodeReader::VisitByteCount(const TypeId*, const char*, const char*, uint64_t* value, uint64_t, uint64_t,
                                      uint64_t, uint64_t)
{
    ReadU64(value);
}

void BinaryNodeReader::VisitTime(const TypeId*, const char*, const char*, int64_t* value, int64_t, int64_t,
                                 int64_t)
{
    // The writer stores times as 4-byte milliseconds; reading the same 4 bytes keeps the file in step.
    uint32_t bits = 0;
    if (ReadU32(&bits))
        *value = NodeFileMillisecondsToTicks(double(BitsToFloat(bits)));
}

// The value itself is not wanted, but its length must be read to know how far to skip. When
// ReadTextLength answers false it has already skipped the text or failed the read.
void BinaryNodeReader::VisitReadOnlyCString(const TypeId*, const char*, const char*, const char*)
{
    uint32_t length = 0;
    if (ReadTextLength(&length, kNodeFileMaxStringBytes))
        SkipBytes(length);
}

// The 4 bytes of the float that BinaryNodeWriter::VisitReadOnlyTime wrote.
void BinaryNodeReader::VisitReadOnlyTime(const TypeId*, const char*, const char*, const int64_t*)
{
    SkipBytes(4);
}

void BinaryNodeReader::VisitReadOnlyByteCount(const TypeId*, const char*, const char*, const uint64_t*)
{
    SkipBytes(8);
}

// ---------------------------------------------------------------------------
// [SECTION] XmlNodeReader
// ---------------------------------------------------------------------------

namespace
{
// Steps over text and other children that are not elements. Gives an empty handle when there is no
// element; pugixml's empty handles can be asked for children too, so an empty parent needs no
// test.
pugi::xml_node FirstElement(const pugi::xml_node& parent)
{
    pugi::xml_node node = parent.first_child();
    while (node && node.type() != pugi::node_element)
        node = node.next_sibling();
    return node;
}

pugi::xml_node NextElement(const pugi::xml_node& element)
{
    pugi::xml_node node = element.next_sibling();
    while (node && node.type() != pugi::node_element)
        node = node.next_sibling();
    return node;
}
} // namespace

XmlNodeReader::XmlNodeReader()
    : m_Handle(0),
      m_Current(nullptr),
      m_ReadListener(nullptr),
      m_AttributeCode(1),
      m_AttributeMask(0),
      m_AttributeValue(nullptr),
      m_CurrentScene(nullptr),
      m_Depth(0),
      m_bExhausted(false)
{
}

XmlNodeReader::~XmlNodeReader() {}

// Answers 1 after VisitChildNode has looked for an element and found none, so a caller that does
// not know the number of children can ask for them until this turns true.
int XmlNodeReader::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    if (message && *message == kNodeReaderExhaustedMessage)
        return m_bExhausted ? 1 : 0;
    return 0;
}

// Opens the file, leaves the reading to ReadHandle and closes the handle on success and failure
// alike. While m_FileName is set, ReadHandle reports a parse error with the name and line.
bool XmlNodeReader::ReadFile(const char* path, KestSceneNode* parent, RefCounted* listener)
{
    KestFileSystem* fileSystem = GetMainFileSystem();
    FileHandle handle = (fileSystem && path) ? fileSystem->Open(path, OpenModeRead, FileLocationBundle, 1) : 0;
    if (!handle)
    {
        KestLog(3, "ERROR: Failed to open XML file %s!", path ? path : "(null)");
        return false;
    }
    // A file that opened but cannot be read says why, with its name, as it fails.
    m_FileName = path;
    m_bFailureNamed = false;
    const bool read = ReadHandle(handle, parent, listener, fileSystem);
    m_FileName = nullptr;
    fileSystem->Close(&handle);
    // The messages from ReadHandle do not name the file, so the name is added here, unless the
    // parse error has already given it.
    if (!read && !m_bFailureNamed)
        KestLog(3, "ERROR: Failed to read XML file %s!", path);
    return read;
}

// False means that the file as a whole could not be used. Nodes that are skipped one by one, for
// an unknown type or excessive depth, are logged and the answer is still true. The handle is left
// open for the caller.
bool XmlNodeReader::ReadHandle(FileHandle handle, KestSceneNode* parent, RefCounted* listener,
                               KestFileSystem* fileSystem)
{
    if (!handle)
    {
        LogError("ERROR: Invalid file handle when attempting to read XML file!");
        return false;
    }
    KestFileSystem* files = fileSystem ? fileSystem : GetMainFileSystem();
    if (!files)
    {
        LogError("ERROR: No file system to read the XML node file through!");
        return false;
    }
    m_Handle = handle;
    m_Path.Clear();
    m_Current = parent;
    m_CurrentScene = parent;
    m_ReadListener = listener;
    m_Depth = 0;
    m_bExhausted = false;

    bool result = false;
    const uint32_t size = files->GetFileSize(&m_Handle);
    // Stays null when the file is too large, which free accepts. An empty file still requests 1
    // byte, because malloc(0) may return null and would look like a lack of memory.
    char* buffer = nullptr;
    if (size > kMaxXmlFileBytes)
    {
        KestLog(3, "ERROR: XML file of %u bytes is too large to read!", size);
    }
    else if (!(buffer = static_cast<char*>(std::malloc(size ? size : 1))))
    {
        LogError("ERROR: Out of memory reading XML file!");
    }
    else if (files->Read(buffer, 1, size, &m_Handle) != size)
    {
        LogError("ERROR: Failed to read the whole XML file!");
    }
    else
    {
        // pugixml parses in place: it changes the buffer, and names and values point into it. The
        // pointers handed out by TakeAttribute are therefore good until the document is reset
        // below.
        pugi::xml_parse_result parsed = m_Document.load_buffer_inplace(buffer, size, pugi::parse_default,
                                                                       pugi::encoding_auto);
        pugi::xml_node root = m_Document.document_element();
        if (!parsed)
        {
            if (m_FileName)
            {
                // The line the parser stopped on (the text before it keeps its line ends).
                int line = 1;
                const size_t end = std::min(size_t(parsed.offset > 0 ? parsed.offset : 0), size_t(size));
                line += int(std::count(buffer, buffer + end, '\n'));
                KestXmlLogParseFailure(m_FileName, parsed.description(), line, 0);
                m_bFailureNamed = true;
            }
            else
                KestLog(3, "ERROR: Failed to parse XML file with error \"%s\"", parsed.description());
        }
        else if (!root)
        {
            LogError("ERROR: Failed to retrieve root element of XML file!");
        }
        else if (std::strcmp(root.name(), "KestXMLNodeFile") != 0)
        {
            LogError("ERROR: Invalid root node in XML file!");
        }
        else
        {
            // The version is a number truncated to an integer, so 1 to just under 2 is version 1.
            pugi::xml_attribute version = root.attribute("Version");
            // A missing version counts as 0 and is refused. The negated test below refuses a NaN
            // as well, and accepts "1.9".
            const double number = version ? std::strtod(version.value(), nullptr) : 0.0;
            if (!(number >= 1.0 && number < 2.0))
            {
                LogError("ERROR: Incompatible XML file version in file!");
            }
            else
            {
                // An empty current element makes the first VisitChildNode start at the root's
                // first element.
                m_ParentElement = root;
                m_CurrentElement = pugi::xml_node();
                int count = 0;
                // Counted in advance so that VisitChildNode is called once per element and does
                // not run into its error for a missing one. A skipped element still uses up its
                // turn.
                for (pugi::xml_node e = FirstElement(root); e; e = NextElement(e))
                    ++count;
                for (int i = 0; i < count; ++i)
                    VisitChildNode("UnknownName", nullptr);
                result = true;
            }
        }
    }

    // The document points into the buffer: drop it first.
    m_Document.reset();
    std::free(buffer);
    m_ParentElement = pugi::xml_node();
    m_CurrentElement = pugi::xml_node();
    // Also drops m_AttributeValue, which could still point into the freed buffer.
    SetCurrentAttribute(pugi::xml_attribute());
    m_Handle = 0;
    m_Current = nullptr;
    m_CurrentScene = nullptr;
    m_ReadListener = nullptr;
    return result;
}

// Creates, fills and attaches the node for the next element under m_ParentElement. The node
// argument is not used; the element's name decides the type.
void XmlNodeReader::VisitChildNode(const char*, KestNode*)
{
    // The current element serves as the cursor while it is a child of m_ParentElement. In
    // <a><b/><c/></a>, on entering a the current element is a itself, whose parent lies further
    // out, so the search starts at b; after b it is b, and the next one is c.
    pugi::xml_node element = (m_CurrentElement && m_CurrentElement.parent() == m_ParentElement)
                                 ? NextElement(m_CurrentElement)
                                 : FirstElement(m_ParentElement);
    if (!element)
    {
        // The last element stays current, so a further request does not start over at the first.
        LogError("ERROR: Failed to find XML element for node!");
        m_bExhausted = true;
        return;
    }
    // Moved on before the depth and type checks, so a refused element is passed over and not tried
    // again.
    m_CurrentElement = element;
    m_bExhausted = false;
    if (m_Depth >= kNodeFileMaxDepth)
    {
        LogError("ERROR: XML node file nests its nodes too deeply!");
        return;
    }

    TypeId type;
    type.FourCCFromString(element.name());
    // An element name has room for the code alone, so XML can create just those types registered
    // with extra 0.
    type.extra = 0;
    KestNode* node = NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, type, nullptr);
    // Just this element, with everything inside it, is skipped; its siblings are still read.
    if (!node)
    {
        KestLog(3, "ERROR: Unknown node type '%s' while loading XML node file!", element.name());
        return;
    }
    RefHolder keep;
    keep.Assign(node, kRefStrong);

    KestNode* parent = m_Current;
    KestSceneNode* parentScene = m_CurrentScene;
    // A child may be visited between two attributes of its parent, so the parent's attribute and
    // its matching code are kept here and reading resumes at the same place.
    const pugi::xml_attribute savedAttribute = m_CurrentAttribute;
    const uint32_t savedCode = m_AttributeCode;
    const uint32_t savedMask = m_AttributeMask;
    const char* const savedValue = m_AttributeValue;
    const pugi::xml_node savedParentElement = m_ParentElement;
    const pugi::xml_node savedElement = m_CurrentElement;

    KestSceneNode* scene = AsSceneNode(node);
    m_Current = node;
    m_CurrentScene = scene;
    m_ParentElement = element;

    // The first attribute is used as the name whatever it is called; a different one is merely
    // logged. The properties start at the second attribute.
    pugi::xml_attribute first = element.first_attribute();
    if (!first || std::strcmp(first.name(), "Name") != 0)
        LogError("ERROR: First attribute of an XML node should be its name!");
    TypeId name;
    name.FourCCFromString(first ? first.value() : "");
    name.extra = 0;
    node->SetName(name);
    SetCurrentAttribute(first ? first.next_attribute() : pugi::xml_attribute());

    AttachReadNode(node, scene, parent, parentScene);

    ++m_Depth;
    node->VisitProperties(this);
    --m_Depth;

    // Attributes are matched strictly in order, so the first one that no property takes also holds
    // back those after it. That first one is named in the message.
    if (m_CurrentAttribute)
    {
        char c[5];
        NameChars(node, c);
        KestLog(3,
                "ERROR: Not all XML attribute were read/identified! Either the XML contains old attributes, or the "
                "order of the XML attributes is wrong! KestSceneNode name : %c%c%c%c attribute name : %s attribute "
                "value : %s",
                c[0], c[1], c[2], c[3], m_CurrentAttribute.name(), m_CurrentAttribute.value());
    }

    m_ParentElement = savedParentElement;
    m_CurrentElement = savedElement;
    m_CurrentAttribute = savedAttribute;
    m_AttributeCode = savedCode;
    m_AttributeMask = savedMask;
    m_AttributeValue = savedValue;
    m_Current = parent;
    m_CurrentScene = parentScene;
    // A search for children inside this element may have set the flag; it is cleared so that it
    // speaks of this level again.
    m_bExhausted = false;

    if (m_ReadListener)
        node->SetListener(m_ReadListener);
    node->HandleMessage(&kReaderSender, &kRefreshMessage);
    keep.Unlink(kRefStrong);
}

void XmlNodeReader::SetCurrentAttribute(const pugi::xml_attribute& attribute)
{
    m_CurrentAttribute = attribute;
    m_AttributeValue = attribute ? attribute.value() : nullptr;
    // A property id spells its FourCC's bytes up to the first NUL, so the name "ab"
    // matches every code whose bytes are 'a', 'b', 0 and anything. A name longer than
    // four characters (or no attribute) matches none: mask 0 never yields code 1.
    m_AttributeCode = 1;
    m_AttributeMask = 0;
    if (!attribute)
        return;
    const char* name = attribute.name();
    uint32_t code = 0;
    int length = 0;
    while (length < 4 && name[length] != '\0')
    {
        // The first character goes into the lowest byte, so "ab" gives 0x6261.
        code |= uint32_t(uint8_t(name[length])) << (8 * length);
        ++length;
    }
    if (name[length] != '\0')
        return;
    m_AttributeCode = code;
    // The mask covers the name and its NUL: for "ab" it is 0xFFFFFF, three bytes. From three
    // characters on all four bytes count, and that case is separate because a shift by 32 would be
    // undefined.
    m_AttributeMask = length >= 3 ? 0xFFFFFFFFu : (1u << (8 * (length + 1))) - 1u;
}

// Hands out the current attribute's text if its name matches the id, and moves on just then. With
// attributes aaaa and cccc against properties aaaa, bbbb and cccc, bbbb gets null and keeps its
// value while cccc waits for its turn.
const char* XmlNodeReader::TakeAttribute(const TypeId* id)
{
    if (!m_AttributeValue || !id || (id->code & m_AttributeMask) != m_AttributeCode)
        return nullptr;
    // Taken before the move, which overwrites m_AttributeValue.
    const char* value = m_AttributeValue;
    SetCurrentAttribute(m_CurrentAttribute.next_attribute());
    return value;
}

void XmlNodeReader::VisitCString(const TypeId* id, const char*, const char*, char* value)
{
    const char* text = TakeAttribute(id);
    if (!text || !value)
        return;
    const size_t length = std::strlen(text);
    // A text as long as the capacity would leave no room for the NUL. The old text stays, and the
    // attribute has been used up, so the following ones still match.
    if (length >= kNodeFileTextCapacity)
    {
        KestLog(3, "ERROR: Text of %u characters in XML node file is longer than its property allows!",
                unsigned(length));
        return;
    }
    std::memcpy(value, text, length + 1);
}

void XmlNodeReader::VisitString(const TypeId* id, const char*, const char*, KestString* value)
{
    const char* text = TakeAttribute(id);
    if (text && value)
        value->Assign(text);
}

// Just the first letter counts: "true" and "T" are true, while "1" and "yes" are false.
void XmlNodeReader::VisitBool(const TypeId* id, const char*, const char*, bool* value, bool, bool)
{
    if (const char* text = TakeAttribute(id))
        *value = text[0] == 't' || text[0] == 'T';
}

// Keeps the low 8 bits and does not clamp, so "255" is read as -1 and "300" as 44.
void XmlNodeReader::VisitInt8(const TypeId* id, const char*, const char*, int8_t* value, int8_t, int8_t, int8_t,
                              int8_t)
{
    if (const char* text = TakeAttribute(id))
        *value = int8_t(uint8_t(std::strtol(text, nullptr, 10) & 0xFF));
}

void XmlNodeReader::VisitUInt8(const TypeId* id, const char*, const char*, uint8_t* value, uint8_t, uint8_t,
                               uint8_t, uint8_t)
{
    if (const char* text = TakeAttribute(id))
        *value = uint8_t(std::strtol(text, nullptr, 10) & 0xFF);
}

void XmlNodeReader::VisitInt32(const TypeId* id, const char*, const char*, int32_t* value, int32_t, int32_t,
                               int32_t, int32_t)
{
    if (const char* text = TakeAttribute(id))
        *value = ParseInt32(text);
}

void XmlNodeReader::VisitUInt32(const TypeId* id, const char*, const char*, uint32_t* value, uint32_t, uint32_t,
                                uint32_t, uint32_t)
{
    if (const char* text = TakeAttribute(id))
        *value = uint32_t(ParseInt32(text));
}

void XmlNodeReader::VisitInt64(const TypeId* id, const char*, const char*, int64_t* value, int64_t, int64_t,
                               int64_t, int64_t)
{
    if (const char* text = TakeAttribute(id))
        *value = int64_t(ParseInt32(text));
}

// Parsed over the full unsigned range; a larger number becomes 18446744073709551615.
void XmlNodeReader::VisitUInt64(const TypeId* id, const char*, const char*, uint64_t* value, uint64_t, uint64_t,
                                uint64_t, uint64_t)
{
    if (const char* text = TakeAttribute(id))
        *value = uint64_t(std::strtoull(text, nullptr, 10));
}

// Parsed as a double and then narrowed, so a number too large for a float becomes an infinity and
// not an undefined conversion.
void XmlNodeReader::VisitFloat(const TypeId* id, const char*, const char*, float* value, float, float, float,
                               float)
{
    if (const char* text = TakeAttribute(id))
        *value = NarrowToFloat(ParseDouble(text));
}

void XmlNodeReader::VisitByteCount(const TypeId* id, const char*, const char*, uint64_t* value, uint64_t,
                                   uint64_t, uint64_t, uint64_t)
{
    if (const char* text = TakeAttribute(id))
        *value = uint64_t(int64_t(ParseInt32(text)));
}

// XML times are whole milliseconds, so "2.5" is read as 2 ms. The step through float gives the
// same precision as the binary format's 4 bytes.
void XmlNodeReader::VisitTime(const TypeId* id, const char*, const char*, int64_t* value, int64_t, int64_t,
                              int64_t)
{
    if (const char* text = TakeAttribute(id))
        *value = NodeFileMillisecondsToTicks(double(float(ParseInt32(text))));
}

// The three read-only visits take no attribute and leave the current one in place. The binary
// reader has to skip bytes for them instead, as position is all it has to go by.
void XmlNodeReader::VisitReadOnlyCString(const TypeId*, const char*, const char*, const char*) {}

void XmlNodeReader::VisitReadOnlyTime(const TypeId*, const char*, const char*, const int64_t*) {}

void XmlNodeReader::VisitReadOnlyByteCount(const TypeId*, const char*, const char*, const uint64_t*) {}
