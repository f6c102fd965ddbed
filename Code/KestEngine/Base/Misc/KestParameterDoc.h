#pragma once
// The parameter documentation: a plain-text reference of every registered node type
// and its properties (FourCC, name, description, default, minimum, maximum), one line
// per property, written by a visitor in the order the class visits them:
//
//   <scnn>
//   	stat - State - State - Default: 2 - Min: 0 - Max: 2
//   </scnn>
//   (empty line)

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestNode.h"

/// Formats every visited property into one line of the documentation.
class ParameterDumper : public PropertyVisitor
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'a', 't', 'r')

    enum { LineBytes = 256 };

    ParameterDumper() : m_Handle(0), m_bOwnsHandle(false) { m_Line[0] = 0; }
    /// Closes the handle when it owns it.
    ~ParameterDumper() override;

    /// Writes to the handle from now on; an owned handle is closed when replaced or reset.
    void SetHandle(FileHandle handle, bool owns);
    /// Closes an owned handle; then writes nowhere.
    void Reset();
    FileHandle GetHandle() const { return m_Handle; }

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
    /// The node's block: opening line, its property lines and child blocks, closing line.
    void VisitChildNode(const char* elementName, KestNode* node) override;
    void VisitReadOnlyCString(const TypeId* id, const char* name, const char* description,
                              const char* value) override;
    void VisitReadOnlyTime(const TypeId* id, const char* name, const char* description,
                           const int64_t* value) override;
    void VisitReadOnlyByteCount(const TypeId* id, const char* name, const char* description,
                                const uint64_t* value) override;

private:
    ParameterDumper(const ParameterDumper&) = delete;
    ParameterDumper& operator=(const ParameterDumper&) = delete;

    /// Formats into the line (cut to 255 characters) and writes it.
    void WriteLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteTextLine(const TypeId* id, const char* name, const char* description);

    char m_Line[LineBytes];
    FileHandle m_Handle;
    bool m_bOwnsHandle;
};

/// A documentation file: a dumper bound to a handle the caller opened and closes.
class ParameterDumpFile
{
public:
    ParameterDumpFile();
    virtual ~ParameterDumpFile();

    /// Writes to the caller's handle from now on (never closed here); true when it is non-zero.
    bool SetFile(FileHandle handle);
    /// Writes the node's block (the element name is not printed).
    void WriteNode(const char* elementName, KestNode* node);
    /// Unbinds the handle (closing it only when the dumper owned it).
    void Close();

private:
    ParameterDumpFile(const ParameterDumpFile&) = delete;
    ParameterDumpFile& operator=(const ParameterDumpFile&) = delete;

    ParameterDumper* m_Dumper;
};

/// Writes the documentation of every type registered in the registry into the open
/// file, in type-id order: each type is created on the heap, written as "LibraryNode"
/// and deleted. False when the handle is 0. The handle stays open.
template <class Base>
bool DumpParameters(const NodeTypeRegistry<Base>& registry, FileHandle handle)
{
    ParameterDumpFile file;
    if (!file.SetFile(handle))
        return false;
    const typename NodeTypeRegistry<Base>::FactoryMap& factories = registry.GetFactories();
    for (typename NodeTypeRegistry<Base>::FactoryMap::const_iterator it = factories.begin(); it != factories.end();
         ++it)
    {
        Base* node = it->second ? it->second->Create(KEST_ALLOC_TAG, nullptr) : nullptr;
        if (!node)
            continue;
        file.WriteNode("LibraryNode", node);
        delete node;
    }
    file.Close();
    return true;
}
