/*
 * Mounts read-only asset archives and serves their members through the engine's file interface.
 * Parse turns an archive's directory into an entry table, a name map and a directory tree, so
 * later lookups and listings work from memory. Open searches the archives from the last mounted to
 * the first and copies the hit into a free slot; the handle it returns is the slot's index plus
 * WadHandleFirst. Read and GetChar go from handle to slot to a positioned read at the member's
 * offset plus the slot's position. Slots point into archives, so they must be empty before
 * archives are freed.
 */
#include "KestEngine/Base/File/KestArchiveFileSystem.h"

#include "KestEngine/Base/File/KestPath.h"
#include "KestEngine/Base/Misc/KestCoreFunctions.h"
#include "KestEngine/Base/Misc/KestLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Assembles the value byte by byte, so neither the alignment of p nor the host's byte order
// matters; the words of a record follow a name of arbitrary length. Bytes 10 02 00 00 (hex) give
// 0x210.
inline uint32_t ReadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The extension of a name: from its last '.', or empty when it has none.
const char* ExtensionOf(const std::string& name)
{
    // The result points into name's own buffer and is valid only while that string stays alive and
    // unchanged. The dot is kept: "a.b.png" gives ".png", while "UI" gives null.
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? nullptr : name.c_str() + dot;
}

// A null extension matches only an empty list entry, which is how a list can select names without
// a dot. Other entries need their leading dot to match.
bool ExtensionListed(const std::vector<std::string>& list, const char* extension)
{
    for (const std::string& entry : list)
    {
        if (extension ? StrICmp(entry.c_str(), extension) == 0 : entry.empty())
            return true;
    }
    return false;
}

// Carries ListDir's arguments through the untyped context of WalkDirectory. It owns nothing, so
// the lists and the output vector must outlive the walk. A null or empty list switches that filter
// off.
struct ListFilter
{
    int what;
    const std::vector<std::string>* include;
    const std::vector<std::string>* exclude;
    std::vector<DirEntry>* out;
};

// Collects the entries of one directory level; never asks to descend.
int ListDirFilter(const char* fullPath, int isDirectory, void* context)
{
    ListFilter* filter = static_cast<ListFilter*>(context);
    // ListFiles drops directories and ListDirectories drops files; another value of what lets both
    // kinds through.
    if (isDirectory ? filter->what == ListFiles : filter->what == ListDirectories)
        return 0;
    KestPath path;
    path.Set(fullPath);
    // Directories are filtered by the same rule as files: a listing asked for
    // ".png" names holds no "UI" folder.
    const char* extension = ExtensionOf(path.fileName);
    if (filter->include && !filter->include->empty() && !ExtensionListed(*filter->include, extension))
        return 0;
    // Runs after the include test, so an extension named in both lists is left out.
    if (filter->exclude && !filter->exclude->empty() && ExtensionListed(*filter->exclude, extension))
        return 0;
    filter->out->push_back(DirEntry{path.fileName, isDirectory ? 1 : 0});
    return 0;
}
} // namespace

// Gives stored and requested names one common form, since Parse and Find both go through it:
// "/ui//icons/a.png" becomes "ui\icons\a.png". A trailing run of separators stays as a single '\'.
// An empty name succeeds with an empty result, while a null one returns 0.
int WadNormaliseName(char* out, size_t outSize, const char* name)
{
    if (!out || outSize == 0)
        return 0;
    out[0] = 0;
    if (!name)
        return 0;
    const char* p = name;
    while (IsSeparator(*p))
        ++p;
    size_t len = 0;
    while (*p)
    {
        char c = *p;
        if (IsSeparator(c))
        {
            while (IsSeparator(*p))
                ++p;
            c = '\\';
        }
        else
        {
            ++p;
        }
        // Keeps one byte for the terminator: an outSize of 4 holds three characters. On overflow
        // out is emptied, so a cut-off name cannot match some other entry.
        if (len + 1 >= outSize)
        {
            out[0] = 0;
            return 0;
        }
        out[len++] = c;
    }
    out[len] = 0;
    return 1;
}

// ---------------------------------------------------------------------------
// KestWadFile
// ---------------------------------------------------------------------------

KestWadFile::KestWadFile()
    : m_EntryCount(0), m_Descriptor(-1), m_State(StateClosed), m_Version(0), m_ArchiveSize(0), m_bLoaded(0)
{
}

// m_State becomes StateOpen only at the end of a successful Parse, so the descriptor is tested
// separately for an archive that was opened but got no further.
KestWadFile::~KestWadFile()
{
    if (m_State == StateOpen)
    {
        KestLog(2, "KestWadFile being deleted before being closed.");
        Close();
    }
    else if (m_Descriptor >= 0)
    {
        ::close(m_Descriptor);
    }
}

// Without a resolver the path is only normalised with '/' and location has no effect. When Parse
// fails, Close releases the descriptor and the partly filled tables, so the object can be deleted
// without the destructor's warning.
int KestWadFile::Load(KestFileSystem* resolver, const char* path, FileLocation location)
{
    char resolved[KestMaxPath];
    int ok = resolver ? resolver->GetFullFilePath(resolved, sizeof(resolved), path, location)
                      : NormalizePath(resolved, sizeof(resolved), path, '/');
    if (!ok)
        return 0;
    m_Descriptor = ::open(resolved, O_RDONLY | O_CLOEXEC);
    if (m_Descriptor < 0)
        return 0;
    // Has to be set before Parse, which names the archive in its log messages.
    m_Name = path ? path : "";
    if (!Parse())
    {
        Close();
        return 0;
    }
    m_bLoaded = 1;
    return 1;
}

// pread may deliver less than asked, so the loop goes on until the request is met. An interrupted
// call is repeated; the end of the file or another error ends the loop with a short count, which
// callers have to compare with what they asked for. Nothing here knows about members, so callers
// limit the range.
size_t KestWadFile::ReadAt(void* buffer, size_t bytes, uint64_t offset) const
{
    if (m_Descriptor < 0)
        return 0;
    size_t done = 0;
    uint8_t* dst = static_cast<uint8_t*>(buffer);
    while (done < bytes)
    {
        ssize_t got = ::pread(m_Descriptor, dst + done, bytes - done, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    return done;
}

// Checks counts and offsets against the real file size before using them, then fills the tables in
// two passes. m_EntryCount and StateOpen are set last, so an early return leaves the archive not
// open, and Load clears what was filled.
int KestWadFile::Parse()
{
    const char* name = m_Name.c_str();
    struct stat status;
    if (m_Descriptor < 0 || ::fstat(m_Descriptor, &status) != 0)
        return 0;
    m_ArchiveSize = uint64_t(status.st_size);

    uint8_t header[12];
    if (m_ArchiveSize < sizeof(header) || ReadAt(header, sizeof(header), 0) != sizeof(header))
    {
        KestLog(4, "Archive %s is too short to be an archive.", name);
        return 0;
    }
    if (std::memcmp(header, "DATx", 4) != 0)
    {
        KestLog(4, "Archive %s does not start with DATx.", name);
        return 0;
    }
    m_Version = ReadLE32(header + 4);
    uint64_t directory = ReadLE32(header + 8);
    // The sum is made in 64 bits, so an offset near 0xFFFFFFFF cannot wrap around and pass. The 4
    // is the entry count word, and the check also keeps the subtraction for room from going below
    // zero.
    if (directory + 4 > m_ArchiveSize)
    {
        KestLog(4, "Archive %s: directory offset %llu lies past the end (%llu bytes).", name,
                (unsigned long long)directory, (unsigned long long)m_ArchiveSize);
        return 0;
    }
    uint8_t word[4];
    if (ReadAt(word, 4, directory) != 4)
        return 0;
    uint32_t count = ReadLE32(word);
    // Counted in bytes: offset and size take 8, and the modification time adds 4 from version 2.
    const uint64_t wordsPerRecord = m_Version >= 2 ? 12 : 8;
    // Every record takes at least its terminator and its words, which bounds the count by the file.
    uint64_t room = m_ArchiveSize - directory - 4;
    // Limits count before it sizes the containers. With 100 bytes of room in a version 2 archive,
    // 100 / 13 allows 7 entries.
    if (uint64_t(count) > room / (wordsPerRecord + 1))
    {
        KestLog(4, "Archive %s: entry count %u does not fit in the archive.", name, count);
        return 0;
    }

    m_Entries.clear();
    m_Entries.resize(count);
    m_NameMap.clear();
    m_NameMap.reserve(count);
    m_DirectoryTree.children.clear();

    // A window over the directory, topped up as records are consumed.
    std::vector<uint8_t> window(64 * 1024);
    size_t begin = 0;
    size_t fill = 0;
    uint64_t next = directory + 4;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Refills when less than one maximum record is left, so a record lies whole in the window
        // unless the file ends first. The unread tail moves to the front: with 300 bytes left, up
        // to 65236 more are read behind them. After a short read, available stays small and the
        // checks below reject the cut record.
        if (fill - begin < size_t(MaxRecordBytes) && next < m_ArchiveSize)
        {
            std::memmove(window.data(), window.data() + begin, fill - begin);
            fill -= begin;
            begin = 0;
            size_t want = window.size() - fill;
            if (uint64_t(want) > m_ArchiveSize - next)
                want = size_t(m_ArchiveSize - next);
            size_t got = ReadAt(window.data() + fill, want, next);
            fill += got;
            next += got;
        }
        const uint8_t* record = window.data() + begin;
        size_t available = fill - begin;
        // Name and terminator may take 512 of the 520 bytes, which leaves 8 for the smallest set
        // of words.
        size_t nameLimit = available < size_t(MaxRecordBytes - 8) ? available : size_t(MaxRecordBytes - 8);
        const void* terminator = std::memchr(record, 0, nameLimit);
        if (!terminator)
        {
            KestLog(4, "Archive %s: entry %u has no terminated name within 511 bytes.", name, i);
            return 0;
        }
        size_t nameLength = size_t(static_cast<const uint8_t*>(terminator) - record);
        size_t recordLength = nameLength + 1 + size_t(wordsPerRecord);
        // In version 2 the 12 bytes of words lower the longest name to 507 bytes, since 507 + 1 +
        // 12 = 520.
        if (recordLength > available || recordLength > size_t(MaxRecordBytes))
        {
            KestLog(4, "Archive %s: the directory ends inside entry %u.", name, i);
            return 0;
        }
        const uint8_t* words = record + nameLength + 1;
        WadEntry& entry = m_Entries[i];
        char normalised[MaxRecordBytes];
        // The result needs no test: normalising does not lengthen a name, and at most 511 bytes go
        // into a 520-byte buffer.
        WadNormaliseName(normalised, sizeof(normalised), reinterpret_cast<const char*>(record));
        entry.name = normalised;
        entry.offset = ReadLE32(words);
        entry.size = ReadLE32(words + 4);
        entry.modifiedTime = m_Version >= 2 ? ReadLE32(words + 8) : 0;
        // Also summed in 64 bits. Once this holds, Read and GetChar only have to stay within the
        // member's size to stay within the archive.
        if (uint64_t(entry.offset) + entry.size > m_ArchiveSize)
        {
            KestLog(4, "Archive %s: entry %s (offset %u, %u bytes) lies past the end.", name, entry.name.c_str(),
                    entry.offset, entry.size);
            return 0;
        }
        begin += recordLength;
    }

    // Indexes the entries after all of them have passed the checks. A name split into "ui" and
    // "a.png" becomes node "ui" with child "a.png"; names that share a folder share its node,
    // because operator[] creates only what is missing.
    for (uint32_t i = 0; i < count; ++i)
    {
        // A later entry of the same name replaces an earlier one.
        m_NameMap[m_Entries[i].name] = i;
        KestPath path;
        path.Set(m_Entries[i].name.c_str());
        WadDirNode* node = &m_DirectoryTree;
        for (const std::string& component : path.components)
            node = &node->children[component];
    }
    m_EntryCount = count;
    m_State = StateOpen;
    return 1;
}

// A miss leaves out untouched, so FindFile can offer the same struct to the next archive. On a
// hit, out->name points into m_Entries and lasts only until Close.
int KestWadFile::Find(const char* name, WadLookup* out) const
{
    char normalised[KestMaxPath];
    if (!WadNormaliseName(normalised, sizeof(normalised), name))
        return 0;
    auto it = m_NameMap.find(normalised);
    if (it == m_NameMap.end())
        return 0;
    const WadEntry& entry = m_Entries[it->second];
    if (out)
    {
        out->name = entry.name.c_str();
        out->offset = entry.offset;
        out->size = entry.size;
        out->modifiedTime = m_Version >= 2 ? entry.modifiedTime : 0;
    }
    return 1;
}

// Follows the path's components down the tree and reports that node's children; a path without
// components reports the root's, and an unknown one makes no call. To descend, it calls itself
// with the child's full path, which is looked up from the root again.
void KestWadFile::WalkDirectory(const char* path, WadWalkCallback callback, void* context) const
{
    if (!callback)
        return;
    KestPath parsed;
    parsed.Set(path);
    const WadDirNode* node = &m_DirectoryTree;
    for (const std::string& component : parsed.components)
    {
        auto it = node->children.find(component);
        if (it == node->children.end())
            return;
        node = &it->second;
    }
    std::string base = path ? path : "";
    for (const auto& child : node->children)
    {
        KestPath full;
        // This path lives for one iteration only, so a callback that wants to keep the name must
        // copy it, as ListDirFilter does.
        full.Set((base + "/" + child.first).c_str());
        int isDirectory = child.second.children.empty() ? 0 : 1;
        if (callback(full.fullPath.c_str(), isDirectory, context) == 1 && isDirectory)
            WalkDirectory(full.fullPath.c_str(), callback, context);
    }
}

// Resetting the descriptor to -1 makes repeated calls harmless: a second Close or the destructor
// cannot close a number the system has since handed out again. Names given out in a WadLookup end
// here.
int KestWadFile::Close()
{
    m_Entries.clear();
    m_Entries.shrink_to_fit();
    m_NameMap.clear();
    m_DirectoryTree.children.clear();
    m_EntryCount = 0;
    if (m_Descriptor >= 0)
        ::close(m_Descriptor);
    m_Descriptor = -1;
    m_State = StateClosed;
    return 1;
}

// ---------------------------------------------------------------------------
// WadFileSystem
// ---------------------------------------------------------------------------

WadFileSystem::WadFileSystem() : KestFileSystem(1), m_Resolver(nullptr), m_bMounted(0)
{
    // WadFileSlot holds only plain values and pointers, so zeroing its bytes resets it, and inUse
    // 0 marks the slot as free.
    std::memset(m_Slots, 0, sizeof(m_Slots));
}

WadFileSystem::~WadFileSystem()
{
    UnmountAll();
}

// Takes no lock itself; Shutdown and CloseWadFile call it with m_Lock held. It does not touch the
// slots, so Shutdown clears them first and CloseWadFile refuses while one is in use. Closing
// before deleting avoids the destructor's warning.
void WadFileSystem::UnmountAll()
{
    for (KestWadFile* archive : m_Archives)
    {
        archive->Close();
        delete archive;
    }
    m_Archives.clear();
    m_bMounted.store(0, std::memory_order_release);
}

int WadFileSystem::GetArchiveCount()
{
    KestScopedLock lock(m_Lock);
    return int(m_Archives.size());
}

int WadFileSystem::Init()
{
    KestScopedLock lock(m_Lock);
    // Reserves capacity only; more than two archives can be mounted.
    m_Archives.reserve(2);
    std::memset(m_Slots, 0, sizeof(m_Slots));
    return 1;
}

int WadFileSystem::Shutdown()
{
    KestScopedLock lock(m_Lock);
    // Handles still open would point into freed archives: they stop working instead.
    std::memset(m_Slots, 0, sizeof(m_Slots));
    UnmountAll();
    return 1;
}

// Searching backwards lets a later archive override an earlier one: if archives 0 and 1 both hold
// a name, the one at index 1 answers. The archive stays owned by m_Archives.
KestWadFile* WadFileSystem::FindFile(const char* resolvedName, WadLookup* out, int* archiveIndex)
{
    // i is tested before it is decremented, so the body sees size - 1 down to 0 and an empty list
    // does not wrap the unsigned index.
    for (size_t i = m_Archives.size(); i-- > 0;)
    {
        if (m_Archives[i]->Find(resolvedName, out))
        {
            if (archiveIndex)
                *archiveIndex = int(i);
            return m_Archives[i];
        }
    }
    return nullptr;
}

// Handle 4097 is slot 0 and 4112 is slot 15. Null, a number outside that range (0 included) or a
// slot not in use gives null, which callers turn into their own failure value.
WadFileSlot* WadFileSystem::SlotFor(const FileHandle* handle)
{
    if (!handle)
        return nullptr;
    int32_t index = *handle - WadHandleFirst;
    if (index < 0 || index >= WadHandleCount || !m_Slots[index].inUse)
        return nullptr;
    return &m_Slots[index];
}

int WadFileSystem::GetFullFilePath(char* out, size_t outSize, const char* name, FileLocation location)
{
    if (!KestFileSystem::GetFullFilePath(out, outSize, name, location))
        return 0;
    if (out[0] == GetSeparator())
        std::memmove(out, out + 1, std::strlen(out));  // moves the terminator too
    return 1;
}

int WadFileSystem::FileExists(const char* name, FileLocation location)
{
    char resolved[KestMaxPath];
    // The IsMounted test without the lock is just a quick way out; if the archives go away in
    // between, FindFile under the lock finds nothing.
    if (!IsMounted() || !GetFullFilePath(resolved, sizeof(resolved), name, location))
        return 0;
    KestScopedLock lock(m_Lock);
    return FindFile(resolved, nullptr, nullptr) ? 1 : 0;
}

int WadFileSystem::DirExists(const char*, FileLocation)
{
    KestLog(4, "DirExists does not work via the WadFileSystem.");
    return 0;
}

// The location is ignored and the name is resolved as given. Failure returns 0, which lies outside
// the handle range.
FileHandle WadFileSystem::Open(const char* name, OpenMode mode, FileLocation, int)
{
    if (mode != OpenModeRead)
    {
        KestLog(4, "Archive files are read only: %s", name ? name : "");
        return 0;
    }
    char resolved[KestMaxPath];
    if (!IsMounted() || !GetFullFilePath(resolved, sizeof(resolved), name, FileLocationAsGiven))
        return 0;
    KestScopedLock lock(m_Lock);
    WadLookup lookup;
    KestWadFile* archive = FindFile(resolved, &lookup, nullptr);
    if (!archive)
        return 0;
    // The lock is held from the lookup until inUse is set, so two threads cannot take the same
    // slot and the archive cannot be unmounted in between.
    for (int i = 0; i < WadHandleCount; ++i)
    {
        WadFileSlot& slot = m_Slots[i];
        if (slot.inUse)
            continue;
        slot.inUse = 1;
        slot.archive = archive;
        slot.lookup = lookup;
        slot.position = 0;
        return WadHandleFirst + i;
    }
    KestLog(4, "No free archive file handles!");
    return 0;
}

int WadFileSystem::Delete(const char*, FileLocation)
{
    KestLog(4, "Delete does not work via the WadFileSystem.");
    return 0;
}

// Stores the new position even when it lies outside the member and answers -1; Read and GetChar
// then deliver nothing until another Seek brings it back. The end itself is allowed: in a 100-byte
// member, 100 answers 0 and 101 answers -1. An unknown origin only checks the current position.
int WadFileSystem::Seek(FileHandle* handle, int32_t offset, int origin)
{
    WadFileSlot* slot = SlotFor(handle);
    if (!slot)
        return -1;
    switch (origin)
    {
        case SeekFromStart: slot->position = offset; break;
        case SeekFromCurrent: slot->position += offset; break;
        case SeekFromEnd: slot->position = int64_t(slot->lookup.size) + offset; break;
        default: break;
    }
    return (slot->position < 0 || slot->position > int64_t(slot->lookup.size)) ? -1 : 0;
}

size_t WadFileSystem::Read(void* buffer, size_t elementSize, size_t count, FileHandle* handle)
{
    WadFileSlot* slot = SlotFor(handle);
    if (!slot || !buffer || elementSize < 1)
        return 0;
    if (slot->position < 0 || slot->position >= int64_t(slot->lookup.size))
        return 0;
    uint64_t left = uint64_t(slot->lookup.size) - uint64_t(slot->position);
    size_t elements = count;
    // Comparing by division avoids overflow in count * elementSize and limits the read to whole
    // elements: with 10 bytes left and elements of 4, a count of 5 becomes 2.
    if (uint64_t(count) > left / elementSize)
        elements = size_t(left / elementSize);
    size_t bytes = elements * elementSize;
    size_t got = slot->archive->ReadAt(buffer, bytes, uint64_t(slot->lookup.offset) + uint64_t(slot->position));
    // Advances by the bytes really read, so after a short read the position may stop inside an
    // element that the result does not count.
    slot->position += int64_t(got);
    return got / elementSize;
}

size_t WadFileSystem::Write(const void*, size_t, size_t, FileHandle*)
{
    return 0;
}

uint32_t WadFileSystem::GetFileSize(FileHandle* handle)
{
    WadFileSlot* slot = SlotFor(handle);
    // 0 means either an empty member or a handle that is not open.
    return slot ? slot->lookup.size : 0;
}

int WadFileSystem::Close(FileHandle* handle)
{
    KestScopedLock lock(m_Lock);
    WadFileSlot* slot = SlotFor(handle);
    if (!slot)
        return -1;
    std::memset(slot, 0, sizeof(*slot));
    return 0;
}

int32_t WadFileSystem::Tell(FileHandle* handle)
{
    WadFileSlot* slot = SlotFor(handle);
    return slot ? int32_t(slot->position) : -1;
}

// True as soon as the position reaches the size, without a failed read first as feof needs. A
// handle that is not open counts as at its end, so read loops stop.
int WadFileSystem::IsEof(FileHandle* handle)
{
    WadFileSlot* slot = SlotFor(handle);
    return slot ? (slot->position >= int64_t(slot->lookup.size) ? 1 : 0) : 1;
}

// The bounds test is what ends a member, because the archive's bytes carry on behind it. The byte
// is unsigned, so 0xFF comes back as 255 and not as the failure value -1.
int WadFileSystem::GetChar(FileHandle* handle)
{
    WadFileSlot* slot = SlotFor(handle);
    if (!slot || slot->position < 0 || slot->position >= int64_t(slot->lookup.size))
        return -1;
    uint8_t byte = 0;
    if (slot->archive->ReadAt(&byte, 1, uint64_t(slot->lookup.offset) + uint64_t(slot->position)) != 1)
        return -1;
    ++slot->position;
    return byte;
}

int WadFileSystem::PutChar(int, FileHandle*)
{
    return 0;
}

int WadFileSystem::Flush(FileHandle*)
{
    return 0;
}

// Appends to out without clearing it or merging duplicates, so a name held by two archives appears
// twice, the last mounted archive's first. The answer is 0 even when nothing matched.
int WadFileSystem::ListDir(const char* path, std::vector<DirEntry>& out, int what,
                           const std::vector<std::string>* includeExtensions,
                           const std::vector<std::string>* excludeExtensions, FileLocation)
{
    ListFilter filter{what, includeExtensions, excludeExtensions, &out};
    KestScopedLock lock(m_Lock);
    for (size_t i = m_Archives.size(); i-- > 0;)
        m_Archives[i]->WalkDirectory(path, ListDirFilter, &filter);
    return 0;
}

int WadFileSystem::ListDirRecursive(const char*, ListDirCallback, void*, int, const std::vector<std::string>*,
                                    const std::vector<std::string>*, FileLocation)
{
    KestLog(4, "ListDir does not work via the WadFileSystem.");
    return -1;
}

// Loads and parses before taking the lock, so disk reads do not hold up other threads, and the
// archive becomes visible only when complete. m_Archives then owns it.
int WadFileSystem::OpenWadFile(const char* name, FileLocation location)
{
    KestWadFile* archive = new KestWadFile();
    KestFileSystem* resolver = m_Resolver ? m_Resolver : GetMainFileSystem();
    // Resolving through this object would apply archive name rules and drop the leading separator
    // of a real path; with null, Load only normalises it.
    if (resolver == this)
        resolver = nullptr;
    if (!archive->Load(resolver, name, location))
    {
        delete archive;
        return 0;
    }
    archive->SetName(name);
    KestScopedLock lock(m_Lock);
    m_Archives.push_back(archive);
    m_bMounted.store(1, std::memory_order_release);
    return 1;
}

// Unmounts all archives or none: a single open handle makes it answer 0 with nothing changed.
// Having nothing mounted counts as success.
int WadFileSystem::CloseWadFile()
{
    KestScopedLock lock(m_Lock);
    if (!IsMounted())
        return 1;
    for (const WadFileSlot& slot : m_Slots)
    {
        if (slot.inUse)
        {
            KestLog(4, "Can not CloseWadFile while in use!");
            return 0;
        }
    }
    UnmountAll();
    return 1;
}

FileHandle WadFileSystem::DuplicateFileHandle(FileHandle, const char*)
{
    KestLog(4, "DuplicateFileHandle does not work via the WadFileSystem.");
    return 0;
}

// A member of a version 1 archive succeeds with time 0, so only the return value tells whether the
// file was found.
int WadFileSystem::GetFileModificationTime(const char* name, uint32_t* outTime, FileLocation location, int)
{
    char resolved[KestMaxPath];
    if (!IsMounted() || !GetFullFilePath(resolved, sizeof(resolved), name, location))
        return 0;
    KestScopedLock lock(m_Lock);
    WadLookup lookup;
    if (!FindFile(resolved, &lookup, nullptr))
        return 0;
    if (outTime)
        *outTime = lookup.modifiedTime;
    return 1;
}

int WadFileSystem::CopyFileModificationTime(const char*, const char*)
{
    return 0;
}

int WadFileSystem::GetFileInfo(const char* name, FileInfo* info)
{
    char resolved[KestMaxPath];
    if (!IsMounted() || !GetFullFilePath(resolved, sizeof(resolved), name, FileLocationAsGiven))
        return 0;
    KestScopedLock lock(m_Lock);
    WadLookup lookup;
    int index = 0;
    if (!FindFile(resolved, &lookup, &index))
        return 0;
    // archiveIndex is the place in mount order, and offset counts from the start of that archive.
    // With a null info the call only tests whether the name exists.
    if (info)
    {
        info->inArchive = 1;
        info->archiveIndex = index;
        info->offset = lookup.offset;
        info->size = lookup.size;
        info->where = 1;
    }
    return 1;
}

int WadFileSystem::MakeDir(const char*, FileLocation)
{
    return 0;
}

int WadFileSystem::RenameFile(const char*, const char*, FileLocation)
{
    return 0;
}

int WadFileSystem::AddSearchPath(FileLocation, const char*, FileLocation)
{
    return 0;
}

// Mount order decides precedence: updates come after "Assets.wad" in rising number, so
// "Update_01.wad" overrides "Update_00.wad", and both override the assets.
int KestMountArchives(KestFileSystem* fileSystem)
{
    if (!fileSystem)
        return 0;
    // Archive files are loose files in the bundle; once the first archive is
    // mounted, bundle existence tests would otherwise only look inside it.
    uint8_t previous = fileSystem->SetLooseFileFallback(1);
    int mounted = 0;
    if (fileSystem->FileExists("Assets.wad", FileLocationBundle) == 1 &&
        fileSystem->OpenWadFile("Assets.wad", FileLocationBundle))
        ++mounted;
    // A gap ends the search: with 00, 01 and 03 present, 03 is not looked for. A file that exists
    // but fails to mount is left out of the count and the loop goes on.
    for (int n = 0; n <= 63; ++n)
    {
        char name[KestMaxPath];
        std::snprintf(name, sizeof(name), "Update_%02d.wad", n);
        if (fileSystem->FileExists(name, FileLocationBundle) != 1)
            break;
        if (fileSystem->OpenWadFile(name, FileLocationBundle))
            ++mounted;
    }
    fileSystem->SetLooseFileFallback(previous);
    return mounted;
}
