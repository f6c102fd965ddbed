// Descriptive XML files ("KestXMLDescriptiveNodeFile", parsed with TinyXML) read into a
// tree of every value kind with nested children, then written back and read again.
#include "KestFuzz.h"

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Misc/KestDescriptiveXml.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/Misc/KestString.h"

#include <cstring>
#include <memory>

namespace
{
class FuzzItem : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('f', 'i', 't', 'm')

    void VisitProperties(PropertyVisitor* v) override
    {
        static const TypeId id('f', 'i', 't', 'm');
        v->VisitString(&id, "ItemName", "ItemName", &m_Name);
        v->VisitInt32(&id, "ItemCount", "ItemCount", &m_Count, 1, 0, 999, 1);
        if (m_Child)
            v->VisitChildNode("Item", m_Child.get());
    }

    KestString m_Name;
    int32_t m_Count = 0;
    std::unique_ptr<FuzzItem> m_Child;
};

class FuzzInventory : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('f', 'i', 'n', 'v')

    FuzzInventory()
    {
        std::memset(m_Label, 0, sizeof(m_Label));
        for (int i = 0; i < 3; ++i)
            m_Items[i].reset(new FuzzItem());
        m_Items[0]->m_Child.reset(new FuzzItem());
    }

    void VisitProperties(PropertyVisitor* v) override
    {
        static const TypeId id('f', 'i', 'n', 'v');
        v->VisitCString(&id, "Label", "Label", m_Label);
        v->VisitString(&id, "Owner", "Owner", &m_Owner);
        v->VisitBool(&id, "Flag", "Flag", &m_bFlag, true, false);
        v->VisitInt8(&id, "Small", "Small", &m_Small, 3, -100, 100, 1);
        v->VisitUInt8(&id, "Byte", "Byte", &m_Byte, 4, 0, 255, 1);
        v->VisitInt32(&id, "Coins", "Coins", &m_Coins, 5, -1000, 1000, 1);
        v->VisitUInt32(&id, "Big", "Big", &m_Big, 6, 0, 4000000000u, 1);
        v->VisitInt64(&id, "Wide", "Wide", &m_Wide, 7, INT64_MIN, INT64_MAX, 1);
        v->VisitUInt64(&id, "Huge", "Huge", &m_Huge, 8, 0, UINT64_MAX, 1);
        v->VisitFloat(&id, "Scale", "Scale", &m_Scale, 9.0f, 0.0f, 10.0f, 0.1f);
        v->VisitByteCount(&id, "Memory", "Memory", &m_Memory, 10, 0, UINT64_MAX, 1);
        v->VisitTime(&id, "Delay", "Delay", &m_Delay, 11, 0, INT64_MAX);
        for (auto& item : m_Items)
            v->VisitChildNode("Item", item.get());
        v->VisitReadOnlyCString(&id, "Build", "Build", "b42");
        v->VisitReadOnlyTime(&id, "LoadTime", "LoadTime", &m_Delay);
        v->VisitReadOnlyByteCount(&id, "Usage", "Usage", &m_Memory);
    }

    char m_Label[kNodeFileTextCapacity];
    KestString m_Owner;
    bool m_bFlag = false;
    int8_t m_Small = 0;
    uint8_t m_Byte = 0;
    int32_t m_Coins = 0;
    uint32_t m_Big = 0;
    int64_t m_Wide = 0;
    uint64_t m_Huge = 0;
    float m_Scale = 0.0f;
    uint64_t m_Memory = 0;
    int64_t m_Delay = 0;
    std::unique_ptr<FuzzItem> m_Items[3];
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnvironment& env = KestFuzzEnv();
    // TinyXML 2.6.2 steps past the end of a text whose last byte is a UTF-8 lead byte; the
    // zero bytes keep this target off that known path (TinyXML stops at the first zero).
    std::string bytes(reinterpret_cast<const char*>(data), size);
    bytes.append(4, '\0');
    FileHandle handle = KestFuzzOpenMemory(bytes);
    if (!handle)
        return 0;
    FuzzInventory inventory;
    DescriptiveXmlReader reader;
    const bool read = reader.ReadFromHandle(handle, &inventory);
    env.memory->Close(&handle);
    if (!read)
        return 0;

    // What was read is written and read back as the game saves and loads it.
    {
        DescriptiveXmlWriter writer;
        if (!writer.Open("fuzz_descriptive.xml", FileLocationDocuments))
            return 0;
        writer.WriteNode("Inventory", &inventory);
        if (!writer.Close())
            return 0;
    }
    FuzzInventory again;
    DescriptiveXmlReader rereader;
    rereader.ReadFile("fuzz_descriptive.xml", FileLocationDocuments, &again);
    return 0;
}
