#pragma once
// Node files: node trees stored as the values their classes visit.
//
// [SECTION] Shared limits and time conversion
// [SECTION] BinaryNodeWriter / BinaryNodeReader: "KENO" files, version 1, "NODE" records
// [SECTION] XmlNodeReader: "KestXMLNodeFile" documents, version 1, parsed with pugixml
//
// Binary layout (little-endian): "KENO", u32 version 1, then per top-level tree
// "NODE" and a node record: u32 type code, u32 type extra, u32 name code, u32 name
// extra, then the property values in visit order; children are nested records
// without "NODE". Texts are a u32 length (text + NUL) and the bytes with their NUL.
// Times are 4 bytes both ways: milliseconds as an IEEE single.
//
// Readers never trust the file: every length, count and nesting level is bounded,
// a record that ends early or names an unknown type fails the whole read, and the
// trees a failed read had attached are taken off the parent again.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestString.h"

#include <pugixml.hpp>

#include <cstdint>
#include <vector>

class KestSceneNode;

// ---------------------------------------------------------------------------
// [SECTION] Shared limits and time conversion
// ---------------------------------------------------------------------------

enum
{
    /// Bytes every VisitCString buffer must offer; a stored text longer than 255
    /// characters is refused (the property keeps its value), never cut.
    kNodeFileTextCapacity = 256,
    /// Deepest nesting of node records a reader accepts (a damaged file must not exhaust the stack).
    kNodeFileMaxDepth = 256,
};

/// Largest KestString a binary file may store.
const uint32_t kNodeFileMaxStringBytes = 16u * 1024u * 1024u;

/// Asked of a reader by a node that requests its children one at a time (HandleMessage
/// with the node's type as sender): answers 1 when the last request could deliver no
/// child because the reader has nothing more to give (file failed, no further element).
const TypeId kNodeReaderExhaustedMessage('n', 'o', 'm', 'c');

/// Ticks to milliseconds with the engine clock's timebase (KestEngineClock).
double NodeFileTicksToMilliseconds(int64_t ticks);
/// Milliseconds to ticks, truncated toward zero and held inside the 64-bit range.
int64_t NodeFileMillisecondsToTicks(double milliseconds);

// ---------------------------------------------------------------------------
// [SECTION] BinaryNodeWriter / BinaryNodeReader
// ---------------------------------------------------------------------------

/// Writes node trees into an open file. The caller opens and closes the file.
class BinaryNodeWriter : public PropertyVisitor
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'a', 't', 'r')

    BinaryNodeWriter();
    /// Closes as Close does.
    ~BinaryNodeWriter() override;

    /// Binds the handle (after Close) and writes the header; 0 for handle 0 or when the
    /// header could not be written. fileSystem null means the engine's main file system.
    int SetFile(FileHandle handle, KestFileSystem* fileSystem = nullptr);
    /// Closes the handle only when the writer owns it; then forgets it.
    void Close();
    /// True once a write came up short (a full memory file, a full disk): the file is incomplete.
    bool HasFailed() const { return m_bFailed; }

    bool IsReading() override { return false; }
    bool IsReadingBinary() override { return false; }
    void VisitCString(const TypeId* id, const char* name, const char* description, char* value) override;
    void VisitString(const TypeId* id, const char* name, const char* description, KestString* value) override;
    void VisitBool(const TypeId* id, const char* name, const char* description, bool* value, bool defaultValue,
                   bool readOnly) override;
    void VisitInt8(const TypeId* id, const char* name, const char* description, int8_t* value, int8_t defaultValue,
                   int8_t minimum, int8_t maximum, int8_t step) override;
    void VisitUInt8(const TypeId* id, const char* name, const char* description, uint8_t* value,
                    uint8_t defaultValue, uint8_t minimum, uint8_t maximum, uint8_t step) override;
    void VisitInt32(const TypeId* id, const char* name, const char* description, int32_t* value,
                    int32_t defaultValue, int32_t minimum, int32_t maximum, int32_t step) override;
    void VisitUInt32(const TypeId* id, const char* name, const char* description, uint32_t* value,
                     uint32_t defaultValue, uint32_t minimum, uint32_t maximum, uint32_t step) override;
    void VisitInt64(const TypeId* id, const char* name, const char* description, int64_t* value,
                    int64_t defaultValue, int64_t minimum, int64_t maximum, int64_t step) override;
    void VisitUInt64(const TypeId* id, const char* name, const char* description, uint64_t* value,
                     uint64_t defaultValue, uint64_t minimum, uint64_t maximum, uint64_t step) override;
    void VisitFloat(const TypeId* id, const char* name, const char* description, float* value, float defaultValue,
                    float minimum, float maximum, float step) override;
    void VisitByteCount(const TypeId* id, const char* name, const char* description, uint64_t* value,
                        uint64_t defaultValue, uint64_t minimum, uint64_t maximum, uint64_t step) override;
    void VisitTime(const TypeId* id, const char* name, const char* description, int64_t* value,
                   int64_t defaultValue, int64_t minimum, int64_t maximum) override;
    /// Writes the node (with "NODE" in front at top level) and its subtree; the name is not stored.
    void VisitChildNode(const char* elementName, KestNode* node) override;
    void VisitReadOnlyCString(const TypeId* id, const char* name, const char* description,
                              const char* value) override;
    void VisitReadOnlyTime(const TypeId* id, const char* name, const char* description,
                           const int64_t* value) override;
    void VisitReadOnlyByteCount(const TypeId* id, const char* name, const char* description,
                                const uint64_t* value) override;

    FileHandle m_Handle;
    KestNode* m_Current;
    bool m_bOwnsHandle;

private:
    void WriteBytes(const void* bytes, size_t count);
    void WriteU32(uint32_t value);
    void WriteU64(uint64_t value);
    void WriteText(const char* text);

    KestFileSystem* m_FileSystem;
    bool m_bFailed;
};

/// Reads node trees from an open file, creating every node by its type id.
class BinaryNodeReader : public PropertyVisitor
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'a', 't', 'r')

    BinaryNodeReader();
    ~BinaryNodeReader() override;

    /// Reads every top-level record and attaches each tree to the parent (null: trees
    /// nothing else holds are dropped). 1 on success; 0 for handle 0, a wrong header or a
    /// damaged record, in which case the trees attached by this call are detached again.
    /// The handle is not closed. fileSystem null means the engine's main file system.
    int ReadFile(FileHandle handle, KestSceneNode* parent, RefCounted* listener,
                 KestFileSystem* fileSystem = nullptr);
    /// As ReadFile, from a whole binary node file already in memory: each field is taken from
    /// the bytes in place of a read call through a file system. 0 for null data.
    int ReadMemory(const void* data, uint32_t size, KestSceneNode* parent, RefCounted* listener);

    /// Answers kNodeReaderExhaustedMessage; nothing else.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    bool IsReading() override { return true; }
    bool IsReadingBinary() override { return true; }
    void VisitCString(const TypeId* id, const char* name, const char* description, char* value) override;
    void VisitString(const TypeId* id, const char* name, const char* description, KestString* value) override;
    void VisitBool(const TypeId* id, const char* name, const char* description, bool* value, bool defaultValue,
                   bool readOnly) override;
    void VisitInt8(const TypeId* id, const char* name, const char* description, int8_t* value, int8_t defaultValue,
                   int8_t minimum, int8_t maximum, int8_t step) override;
    void VisitUInt8(const TypeId* id, const char* name, const char* description, uint8_t* value,
                    uint8_t defaultValue, uint8_t minimum, uint8_t maximum, uint8_t step) override;
    void VisitInt32(const TypeId* id, const char* name, const char* description, int32_t* value,
                    int32_t defaultValue, int32_t minimum, int32_t maximum, int32_t step) override;
    void VisitUInt32(const TypeId* id, const char* name, const char* description, uint32_t* value,
                     uint32_t defaultValue, uint32_t minimum, uint32_t maximum, uint32_t step) override;
    void VisitInt64(const TypeId* id, const char* name, const char* description, int64_t* value,
                    int64_t defaultValue, int64_t minimum, int64_t maximum, int64_t step) override;
    void VisitUInt64(const TypeId* id, const char* name, const char* description, uint64_t* value,
                     uint64_t defaultValue, uint64_t minimum, uint64_t maximum, uint64_t step) override;
    void VisitFloat(const TypeId* id, const char* name, const char* description, float* value, float defaultValue,
                    float minimum, float maximum, float step) override;
    void VisitByteCount(const TypeId* id, const char* name, const char* description, uint64_t* value,
                        uint64_t defaultValue, uint64_t minimum, uint64_t maximum, uint64_t step) override;
    void VisitTime(const TypeId* id, const char* name, const char* description, int64_t* value,
                   int64_t defaultValue, int64_t minimum, int64_t maximum) override;
    /// Reads one node record: into the given node when its type matches, else a new node.
    void VisitChildNode(const char* elementName, KestNode* node) override;
    /// Read-only values are skipped (the writer stored them), never stored.
    void VisitReadOnlyCString(const TypeId* id, const char* name, const char* description,
                              const char* value) override;
    void VisitReadOnlyTime(const TypeId* id, const char* name, const char* description,
                           const int64_t* value) override;
    void VisitReadOnlyByteCount(const TypeId* id, const char* name, const char* description,
                                const uint64_t* value) override;

    FileHandle m_Handle;
    KestNode* m_Current;
    RefCounted* m_ReadListener;

private:
    /// The records after the header, read into the parent; 1 on success.
    int ReadRecords(KestSceneNode* parent);
    /// Bytes copied from the memory or the file: count, or fewer at the end.
    size_t ReadRaw(void* out, size_t count);
    bool ReadBytes(void* out, size_t count);
    bool ReadU32(uint32_t* out);
    bool ReadU64(uint64_t* out);
    bool SkipBytes(uint32_t count);
    /// Reads a text length and checks it against the bound and the bytes left.
    bool ReadTextLength(uint32_t* length, uint32_t bound);
    void Fail(const char* message);
    uint32_t BytesLeft();

    KestFileSystem* m_FileSystem;
    const uint8_t* m_Bytes;  // the file in memory (ReadMemory), else null
    uint32_t m_Size;
    uint32_t m_Position;
    KestSceneNode* m_CurrentScene;  // m_Current as a scene node, or null
    KestSceneNode* m_Parent;        // the parent given to ReadFile
    std::vector<KestWeakRef<KestSceneNode>> m_Attached;  // top-level trees this read attached (empty: no heap)
    int m_Depth;
    bool m_bFailed;
};

// ---------------------------------------------------------------------------
// [SECTION] XmlNodeReader
// ---------------------------------------------------------------------------

/// Reads "KestXMLNodeFile" documents: one element per node, named by its type; the
/// first attribute is "Name", the others are properties named by their FourCC and
/// matched strictly in visit order.
class XmlNodeReader : public PropertyVisitor
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'a', 't', 'r')

    XmlNodeReader();
    ~XmlNodeReader() override;

    /// Opens the path (Bundle, archives allowed) through the main file system, reads it and
    /// closes it; false (logged) when it could not be opened or read.
    bool ReadFile(const char* path, KestSceneNode* parent, RefCounted* listener);
    /// Reads a whole document from an open handle; the handle is not closed.
    /// fileSystem null means the engine's main file system.
    bool ReadHandle(FileHandle handle, KestSceneNode* parent, RefCounted* listener,
                    KestFileSystem* fileSystem = nullptr);

    /// Answers kNodeReaderExhaustedMessage; nothing else.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    bool IsReading() override { return true; }
    bool IsReadingBinary() override { return false; }
    void VisitCString(const TypeId* id, const char* name, const char* description, char* value) override;
    void VisitString(const TypeId* id, const char* name, const char* description, KestString* value) override;
    void VisitBool(const TypeId* id, const char* name, const char* description, bool* value, bool defaultValue,
                   bool readOnly) override;
    void VisitInt8(const TypeId* id, const char* name, const char* description, int8_t* value, int8_t defaultValue,
                   int8_t minimum, int8_t maximum, int8_t step) override;
    void VisitUInt8(const TypeId* id, const char* name, const char* description, uint8_t* value,
                    uint8_t defaultValue, uint8_t minimum, uint8_t maximum, uint8_t step) override;
    void VisitInt32(const TypeId* id, const char* name, const char* description, int32_t* value,
                    int32_t defaultValue, int32_t minimum, int32_t maximum, int32_t step) override;
    void VisitUInt32(const TypeId* id, const char* name, const char* description, uint32_t* value,
                     uint32_t defaultValue, uint32_t minimum, uint32_t maximum, uint32_t step) override;
    void VisitInt64(const TypeId* id, const char* name, const char* description, int64_t* value,
                    int64_t defaultValue, int64_t minimum, int64_t maximum, int64_t step) override;
    void VisitUInt64(const TypeId* id, const char* name, const char* description, uint64_t* value,
                     uint64_t defaultValue, uint64_t minimum, uint64_t maximum, uint64_t step) override;
    void VisitFloat(const TypeId* id, const char* name, const char* description, float* value, float defaultValue,
                    float minimum, float maximum, float step) override;
    void VisitByteCount(const TypeId* id, const char* name, const char* description, uint64_t* value,
                        uint64_t defaultValue, uint64_t minimum, uint64_t maximum, uint64_t step) override;
    void VisitTime(const TypeId* id, const char* name, const char* description, int64_t* value,
                   int64_t defaultValue, int64_t minimum, int64_t maximum) override;
    /// Creates a node from the next element under the current one (the arguments are not used).
    void VisitChildNode(const char* elementName, KestNode* node) override;
    void VisitReadOnlyCString(const TypeId* id, const char* name, const char* description,
                              const char* value) override;
    void VisitReadOnlyTime(const TypeId* id, const char* name, const char* description,
                           const int64_t* value) override;
    void VisitReadOnlyByteCount(const TypeId* id, const char* name, const char* description,
                                const uint64_t* value) override;

    KestString m_Path;
    FileHandle m_Handle;
    pugi::xml_document m_Document;
    pugi::xml_node m_ParentElement;
    pugi::xml_node m_CurrentElement;
    pugi::xml_attribute m_CurrentAttribute;
    KestNode* m_Current;
    RefCounted* m_ReadListener;

private:
    /// The name of the file ReadFile reads (null for a bare handle), for the log.
    const char* m_FileName = nullptr;
    /// Set when a failure of ReadFile's file was logged with its name.
    bool m_bFailureNamed = false;
    /// The attribute value when the next attribute is the property's; it is then consumed.
    const char* TakeAttribute(const TypeId* id);
    /// Makes the attribute current and works out once which FourCCs its name spells.
    void SetCurrentAttribute(const pugi::xml_attribute& attribute);

    // The current attribute's name packed as a FourCC: a property id matches when the
    // bits under the mask agree (the name's characters and the NUL after a short name).
    uint32_t m_AttributeCode;
    uint32_t m_AttributeMask;
    const char* m_AttributeValue;  // null when there is no current attribute

    KestSceneNode* m_CurrentScene;  // m_Current as a scene node, or null
    int m_Depth;
    bool m_bExhausted;
};
