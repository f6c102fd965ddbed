/*
 * Serves files out of memory through the ordinary file system interface. Open copies a whole file
 * in through the main file system, while OpenMemory wraps a caller's buffer; both take a free slot
 * index from the queue and return it, offset, as a handle. The other handle calls turn that back
 * into a slot and work on its cursor and bytes, and Close empties the slot and queues its index
 * again. Init must run first, because it creates and fills the queue.
 */
#include "KestEngine/Base/File/KestMemoryFileSystem.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <cstdlib>
#include <cstring>

MemFileSystem::MemFileSystem() : KestFileSystem(0), m_FreeHandles(nullptr)
{
    std::memset(m_Slots, 0, sizeof(m_Slots));
}

MemFileSystem::~MemFileSystem()
{
    for (MemFileSlot& slot : m_Slots)
    {
        if (slot.inUse && slot.ownsData)
            std::free(slot.data);
    }
    delete m_FreeHandles;
}

int MemFileSystem::Init()
{
    // A second Init starts from a fresh queue so that no index is queued twice.
    delete m_FreeHandles;
    m_FreeHandles = new KestThreadQueue<int32_t>();
    for (int32_t i = 0; i < MemHandleCount; ++i)
    {
        // Files still open are dropped here: loaded buffers are freed and their handles stop
        // resolving.
        if (m_Slots[i].inUse && m_Slots[i].ownsData)
            std::free(m_Slots[i].data);
        std::memset(&m_Slots[i], 0, sizeof(m_Slots[i]));
        m_FreeHandles->Push(i);
    }
    return 1;
}

int MemFileSystem::Shutdown()
{
    return 1;
}

bool MemFileSystem::TakeIndex(int32_t* index)
{
    return m_FreeHandles && m_FreeHandles->TryPop(*index);
}

MemFileSlot* MemFileSystem::SlotFor(const FileHandle* handle)
{
    if (!handle)
        return nullptr;
    // If the first handle is 1025, handle 1027 gives index 2, while 0, the value of a failed open,
    // gives a negative index and is refused.
    int32_t index = *handle - MemHandleFirst;
    if (index < 0 || index >= MemHandleCount || !m_Slots[index].inUse)
        return nullptr;
    return &m_Slots[index];
}

FileHandle MemFileSystem::Open(const char* name, OpenMode mode, FileLocation location, int allowArchive)
{
    if (mode != OpenModeRead)
    {
        // Opening for writing would truncate the file only to present an empty buffer.
        KestLog(4, "MemFileSystem opens files for reading only: %s", name ? name : "");
        return 0;
    }
    KestFileSystem* main = GetMainFileSystem();
    if (!main || main == this)
        return 0;
    int32_t index = 0;
    // Claiming the slot first means a full table costs no file read. Each failure after this point
    // must push the index back, or the slot stays unusable until the next Init.
    if (!TakeIndex(&index))
        return 0;
    FileHandle file = main->Open(name, mode, location, allowArchive);
    if (!file)
    {
        m_FreeHandles->Push(index);
        return 0;
    }
    uint32_t size = main->GetFileSize(&file);
    // malloc(0) may return null, which would pass for a failed allocation, so an empty file gets
    // one byte and opens with size 0.
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    size_t got = buffer ? main->Read(buffer, 1, size, &file) : 0;
    main->Close(&file);
    if (!buffer || got != size)
    {
        // A document parsed from a cut buffer would be silently incomplete.
        KestLog(4, "Could not read all of %s (%u of %u bytes)", name, unsigned(got), unsigned(size));
        std::free(buffer);
        m_FreeHandles->Push(index);
        return 0;
    }
    MemFileSlot& slot = m_Slots[index];
    slot.size = size;
    slot.data = buffer;
    slot.position = 0;
    slot.ownsData = 1;
    slot.inUse = 1;
    return MemHandleFirst + index;
}

FileHandle MemFileSystem::OpenMemory(void* data, uint32_t size)
{
    int32_t index = 0;
    if (!TakeIndex(&index))
        return 0;
    MemFileSlot& slot = m_Slots[index];
    // With size 0 for a null buffer, the bounds checks turn reads and writes away before data is
    // used.
    slot.size = data ? size : 0;
    slot.data = static_cast<uint8_t*>(data);
    slot.position = 0;
    slot.ownsData = 0;
    slot.inUse = 1;
    return MemHandleFirst + index;
}

// The new cursor is stored even when the result is -1. With size 10, an offset of -12 from the end
// leaves it at -2; reads and writes then transfer nothing until another seek brings it back in
// range. Standing exactly at size is valid.
int MemFileSystem::Seek(FileHandle* handle, int32_t offset, int origin)
{
    MemFileSlot* slot = SlotFor(handle);
    if (!slot)
        return -1;
    switch (origin)
    {
        case SeekFromStart: slot->position = offset; break;
        case SeekFromCurrent: slot->position += offset; break;
        case SeekFromEnd: slot->position = int64_t(slot->size) + offset; break;
        default: break;
    }
    return (slot->position < 0 || slot->position > int64_t(slot->size)) ? -1 : 0;
}

size_t MemFileSystem::Read(void* buffer, size_t elementSize, size_t count, FileHandle* handle)
{
    MemFileSlot* slot = SlotFor(handle);
    if (!slot || !buffer || elementSize == 0 || slot->position < 0 || slot->position >= int64_t(slot->size))
        return 0;
    size_t left = size_t(int64_t(slot->size) - slot->position);
    // Dividing keeps elementSize * count from overflowing. With 10 bytes left, 4-byte elements and
    // a count of 3, all 10 bytes are copied and the cursor moves by 10, but 2 is returned, as the
    // partial element is not counted.
    size_t bytes = count > left / elementSize ? left : elementSize * count;
    std::memcpy(buffer, slot->data + slot->position, bytes);
    slot->position += int64_t(bytes);
    return bytes / elementSize;
}

size_t MemFileSystem::Write(const void* buffer, size_t elementSize, size_t count, FileHandle* handle)
{
    MemFileSlot* slot = SlotFor(handle);
    if (!slot || !buffer || elementSize == 0 || slot->position < 0 || slot->position >= int64_t(slot->size))
        return 0;
    size_t left = size_t(int64_t(slot->size) - slot->position);
    size_t bytes = count > left / elementSize ? left : elementSize * count;
    // After Open this changes the loaded copy alone, which Close discards; after OpenMemory it
    // changes the caller's own buffer.
    std::memcpy(slot->data + slot->position, buffer, bytes);
    slot->position += int64_t(bytes);
    return bytes / elementSize;
}

uint32_t MemFileSystem::GetFileSize(FileHandle* handle)
{
    MemFileSlot* slot = SlotFor(handle);
    return slot ? slot->size : 0;
}

int MemFileSystem::Close(FileHandle* handle)
{
    MemFileSlot* slot = SlotFor(handle);
    if (!slot)
        return -1;
    if (slot->ownsData)
        std::free(slot->data);
    int32_t index = int32_t(slot - m_Slots);
    // The slot must be cleared before its index is queued: another thread may take it at once, and
    // a later clear would wipe that thread's file.
    std::memset(slot, 0, sizeof(*slot));
    m_FreeHandles->Push(index);
    return 0;
}

int32_t MemFileSystem::Tell(FileHandle* handle)
{
    MemFileSlot* slot = SlotFor(handle);
    return slot ? int32_t(slot->position) : -1;
}

int MemFileSystem::IsEof(FileHandle* handle)
{
    MemFileSlot* slot = SlotFor(handle);
    return slot ? (slot->position >= int64_t(slot->size) ? 1 : 0) : 1;
}

int MemFileSystem::GetChar(FileHandle* handle)
{
    MemFileSlot* slot = SlotFor(handle);
    if (!slot || slot->position < 0 || slot->position >= int64_t(slot->size))
        return -1;
    return slot->data[slot->position++];
}

int MemFileSystem::PutChar(int character, FileHandle* handle)
{
    MemFileSlot* slot = SlotFor(handle);
    if (!slot || slot->position < 0 || slot->position >= int64_t(slot->size))
        return -1;
    // The low eight bits are stored but the whole value is returned: 0x141 stores 0x41.
    slot->data[slot->position++] = uint8_t(character);
    return character;
}

int MemFileSystem::Flush(FileHandle*)
{
    return 0;
}

int MemFileSystem::FileExists(const char*, FileLocation)
{
    // The 0 says nothing about the file itself; existence has to be asked of the main file system.
    KestLog(4, "FileExists does not work via the MemFileSystem.");
    return 0;
}

int MemFileSystem::DirExists(const char*, FileLocation)
{
    KestLog(4, "DirExists does not work via the MemFileSystem.");
    return 0;
}

int MemFileSystem::Delete(const char*, FileLocation)
{
    KestLog(4, "Delete does not work via the MemFileSystem.");
    return 0;
}

int MemFileSystem::ListDir(const char*, std::vector<DirEntry>&, int, const std::vector<std::string>*,
                           const std::vector<std::string>*, FileLocation)
{
    KestLog(4, "ListDir does not work via the MemFileSystem.");
    return -1;
}

int MemFileSystem::ListDirRecursive(const char*, ListDirCallback, void*, int, const std::vector<std::string>*,
                                    const std::vector<std::string>*, FileLocation)
{
    KestLog(4, "ListDir does not work via the MemFileSystem.");
    return -1;
}

int MemFileSystem::OpenWadFile(const char*, FileLocation)
{
    return 0;
}

int MemFileSystem::CloseWadFile()
{
    return 0;
}

FileHandle MemFileSystem::DuplicateFileHandle(FileHandle, const char*)
{
    return 0;
}

int MemFileSystem::GetFileModificationTime(const char*, uint32_t*, FileLocation, int)
{
    // The time output is left unwritten, so callers must check the result before using it.
    return 0;
}

int MemFileSystem::CopyFileModificationTime(const char*, const char*)
{
    return 0;
}

int MemFileSystem::GetFileInfo(const char*, FileInfo*)
{
    return 0;
}

int MemFileSystem::MakeDir(const char*, FileLocation)
{
    return 0;
}

int MemFileSystem::RenameFile(const char*, const char*, FileLocation)
{
    return 0;
}

int MemFileSystem::AddSearchPath(FileLocation, const char*, FileLocation)
{
    return 0;
}
