#include "KestEngine/Base/File/KestFileSystem.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{
std::atomic<KestFileSystem*> g_MainFileSystem{nullptr};
std::atomic<KestFileSystem*> g_MemFileSystem{nullptr};

inline bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}
} // namespace

namespace
{
thread_local FileFailure t_LastFileFailure;
}  // namespace

void NoteFileFailure(int error, const char* path)
{
    t_LastFileFailure.error = error ? error : EIO;
    std::snprintf(t_LastFileFailure.path, sizeof(t_LastFileFailure.path), "%s", path ? path : "");
    SetLastFileError(t_LastFileFailure.error);
}

const FileFailure& GetLastFileFailure()
{
    return t_LastFileFailure;
}

void ClearFileFailure()
{
    t_LastFileFailure = FileFailure();
}

KestFileSystem* GetMainFileSystem()
{
    return g_MainFileSystem.load();
}

KestFileSystem* SetMainFileSystem(KestFileSystem* fileSystem)
{
    return g_MainFileSystem.exchange(fileSystem);
}

KestFileSystem* GetMemFileSystem()
{
    return g_MemFileSystem.load();
}

KestFileSystem* SetMemFileSystem(KestFileSystem* fileSystem)
{
    return g_MemFileSystem.exchange(fileSystem);
}

int NormalizePath(char* out, size_t outSize, const char* name, char separator)
{
    if (!out || outSize == 0)
        return 0;
    out[0] = 0;
    if (!name)
        return 0;
    if (std::strcmp(name, ".") == 0)
    {
        if (outSize < 2)
            return 0;
        out[0] = '.';
        out[1] = 0;
        return 1;
    }

    size_t len = 0;
    size_t rootLen = 0;
    if (IsSeparator(name[0]))
    {
        // An absolute name stays absolute: dropping the root would quietly
        // turn it into a path relative to the working directory.
        if (outSize < 2)
            return 0;
        out[len++] = separator;
        rootLen = 1;
    }

    const char* p = name;
    while (*p)
    {
        while (IsSeparator(*p))
            ++p;
        if (!*p)
            break;
        const char* start = p;
        while (*p && !IsSeparator(*p))
            ++p;
        size_t compLen = size_t(p - start);

        if (compLen == 1 && start[0] == '.')
            continue;
        if (compLen == 2 && start[0] == '.' && start[1] == '.')
        {
            if (len <= rootLen)
            {
                out[0] = 0;
                KestLog(4, "Path climbs out of its root: %s", name);
                return 0;
            }
            size_t cut = len;
            while (cut > rootLen && out[cut - 1] != separator)
                --cut;
            // cut now stands after the separator before the last component (or at the root).
            len = (cut > rootLen) ? cut - 1 : rootLen;
            out[len] = 0;
            continue;
        }

        size_t need = compLen + (len > rootLen ? 1 : 0);
        if (len + need + 1 > outSize)
        {
            out[0] = 0;
            KestLog(4, "Path too long: %s", name);
            return 0;
        }
        if (len > rootLen)
            out[len++] = separator;
        std::memcpy(out + len, start, compLen);
        len += compLen;
        out[len] = 0;
    }
    out[len] = 0;
    return 1;
}

KestFileSystem::KestFileSystem(uint8_t pathStyle) : m_PathStyle(pathStyle), m_bReserved(1), m_bLooseFileFallback(0) {}

KestFileSystem::~KestFileSystem() {}

int KestFileSystem::GetFullFilePath(char* out, size_t outSize, const char* name, FileLocation /*location*/)
{
    return NormalizePath(out, outSize, name, GetSeparator());
}

int KestFileSystem::GetFileKind(const char* name, FileLocation location)
{
    if (DirExists(name, location))
        return FileKindDirectory;
    return FileExists(name, location) ? FileKindRegular : FileKindAbsent;
}

int KestFileSystem::FileModificationTimesMatch(const char* nameA, const char* nameB)
{
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs)
        fs = this;
    uint32_t timeA = 0;
    uint32_t timeB = 0;
    if (!fs->GetFileModificationTime(nameA, &timeA, FileLocationBundle, 1))
        return 0;
    if (!fs->GetFileModificationTime(nameB, &timeB, FileLocationBundle, 1))
        return 0;
    uint32_t diff = timeA > timeB ? timeA - timeB : timeB - timeA;
    return diff < 6 ? 1 : 0;
}

int KestFileSystem::ReadWholeFile(const char* name, FileLocation location, int allowArchive, uint32_t maxBytes,
                                  std::vector<uint8_t>& out, uint32_t* modificationTime)
{
    out.clear();
    if (modificationTime)
        *modificationTime = 0;
    FileHandle handle = Open(name, OpenModeRead, location, allowArchive);
    if (!handle)
        return 0;
    uint32_t time = 0;
    if (modificationTime && GetOpenFileModificationTime(&handle, &time))
        *modificationTime = time;
    const uint32_t size = GetFileSize(&handle);
    bool whole = size > 0 && size <= maxBytes;
    if (whole)
    {
        out.resize(size);
        whole = Read(out.data(), 1, size, &handle) == size;
    }
    Close(&handle);
    if (!whole)
        out.clear();
    return whole ? 1 : 0;
}

namespace
{
thread_local FileExistenceScope* t_ExistenceScope = nullptr;
} // namespace

FileExistenceScope::FileExistenceScope() : m_bOutermost(t_ExistenceScope == nullptr)
{
    if (m_bOutermost)
        t_ExistenceScope = this;
}

FileExistenceScope::~FileExistenceScope()
{
    if (m_bOutermost)
        t_ExistenceScope = nullptr;
}

FileExistenceScope* FileExistenceScope::GetCurrent()
{
    return t_ExistenceScope;
}

FileExistenceScope::Folder& FileExistenceScope::GetFolder(const char* path, size_t length)
{
    for (std::pair<std::string, Folder>& folder : m_Folders)
    {
        if (folder.first.size() == length && std::memcmp(folder.first.data(), path, length) == 0)
            return folder.second;
    }
    m_Folders.emplace_back(std::string(path, length), Folder());
    return m_Folders.back().second;
}

int KestFileSystem::MakeDirectories(const char* path, FileLocation location)
{
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs)
        fs = this;
    if (!path)
        return 1;

    std::string prefix;
    // Keep an absolute root so that the folders are made where the path says.
    if (IsSeparator(path[0]))
        prefix = "/";
    bool first = true;
    const char* p = path;
    while (*p)
    {
        while (IsSeparator(*p))
            ++p;
        if (!*p)
            break;
        const char* start = p;
        while (*p && !IsSeparator(*p))
            ++p;
        if (!first)
            prefix += "//";
        prefix.append(start, size_t(p - start));
        first = false;
        if (!fs->DirExists(prefix.c_str(), location) && !fs->MakeDir(prefix.c_str(), location))
            return 0;
    }
    return 1;
}

uint8_t KestFileSystem::SetReservedFlag(uint8_t value)
{
    uint8_t previous = m_bReserved;
    m_bReserved = value;
    return previous;
}

uint8_t KestFileSystem::SetLooseFileFallback(uint8_t value)
{
    uint8_t previous = m_bLooseFileFallback;
    m_bLooseFileFallback = value;
    return previous;
}

FileHandle XmlFileOpen(const char* path, const char* mode, const FileLocation* location)
{
    FileLocation where = location ? *location : FileLocationBundle;
    char kind = mode ? mode[0] : 0;
    if (kind == 'r')
    {
        KestFileSystem* mem = GetMemFileSystem();
        return mem ? mem->Open(path, OpenModeRead, where, 1) : 0;
    }
    if (kind == 'w')
    {
        KestFileSystem* fs = GetMainFileSystem();
        return fs ? fs->Open(path, OpenModeWrite, where, 1) : 0;
    }
    KestLog(4, "Invalid file mode.");
    return 0;
}

size_t XmlFileRead(void* buffer, size_t elementSize, size_t count, FileHandle handle)
{
    KestFileSystem* fs = GetMainFileSystem();
    return fs ? fs->Read(buffer, elementSize, count, &handle) : 0;
}

size_t XmlFileWrite(const void* buffer, size_t elementSize, size_t count, FileHandle handle)
{
    KestFileSystem* fs = GetMainFileSystem();
    return fs ? fs->Write(buffer, elementSize, count, &handle) : 0;
}

int XmlFilePutChar(int character, FileHandle handle)
{
    KestFileSystem* fs = GetMainFileSystem();
    return fs ? fs->PutChar(character, &handle) : -1;
}

uint32_t XmlFileSize(FileHandle handle)
{
    KestFileSystem* fs = GetMainFileSystem();
    return fs ? fs->GetFileSize(&handle) : 0;
}

int XmlFileClose(FileHandle handle)
{
    KestFileSystem* fs = GetMainFileSystem();
    return fs ? fs->Close(&handle) : -1;
}

namespace
{
thread_local int t_LastFileError = 0;
} // namespace

int GetLastFileError()
{
    return t_LastFileError;
}

void SetLastFileError(int error)
{
    t_LastFileError = error;
}

namespace
{
// A copy is made only of a file that can be read into memory: no player's file comes near this.
const uint32_t kMostCopiedBytes = 64u << 20;

// Files that could not be kept aside, by their resolved paths: each stays as it is.
std::mutex g_HeldInPlaceMutex;
std::vector<std::string> g_HeldInPlace;

std::string ResolvedPath(KestFileSystem* fs, const char* name, FileLocation location)
{
    char path[KestMaxPath];
    return fs->GetFullFilePath(path, sizeof(path), name, location) ? std::string(path) : std::string(name);
}

void HoldInPlace(const std::string& path, bool held)
{
    std::lock_guard<std::mutex> lock(g_HeldInPlaceMutex);
    const std::vector<std::string>::iterator found = std::find(g_HeldInPlace.begin(), g_HeldInPlace.end(), path);
    if (held && found == g_HeldInPlace.end())
        g_HeldInPlace.push_back(path);
    else if (!held && found != g_HeldInPlace.end())
        g_HeldInPlace.erase(found);
}

// The bytes of a file small enough to copy (an empty file has none); false for anything but a
// regular file (a link is never read through), a file that cannot be read or a larger one.
bool ReadBytes(KestFileSystem* fs, const char* name, FileLocation location, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (fs->GetFileKind(name, location) != FileKindRegular)
        return false;
    if (fs->ReadWholeFile(name, location, 0, kMostCopiedBytes, bytes, nullptr) == 1)
        return true;
    FileHandle handle = fs->Open(name, OpenModeRead, location, 0);
    if (!handle)
        return false;
    const bool empty = fs->GetFileSize(&handle) == 0;
    fs->Close(&handle);
    return empty;
}

// The file holds exactly these bytes (its size is looked at before anything is read).
bool HoldsBytes(KestFileSystem* fs, const std::string& name, FileLocation location, const std::vector<uint8_t>& bytes)
{
    if (fs->GetFileKind(name.c_str(), location) != FileKindRegular)
        return false;
    FileHandle handle = fs->Open(name.c_str(), OpenModeRead, location, 0);
    if (!handle)
        return false;
    const uint32_t size = fs->GetFileSize(&handle);
    fs->Close(&handle);
    std::vector<uint8_t> content;
    return size == bytes.size() && ReadBytes(fs, name.c_str(), location, content) && content == bytes;
}

// What stands at a name, in words for the log.
const char* KindText(int kind)
{
    switch (kind)
    {
    case FileKindDirectory: return "a folder";
    case FileKindLink: return "a link";
    case FileKindOther: return "not a regular file";
    default: return "a file";
    }
}
} // namespace

std::string KeptAsideName(const char* name, int number)
{
    return std::string(name) + ".unreadable" + (number > 1 ? std::to_string(number) : std::string());
}

int KeepFileAside(KestFileSystem* fileSystem, const char* name, FileLocation location, bool leaveInPlace,
                  const char* what, const std::vector<std::string>* problems, std::string* keptAsOut)
{
    if (keptAsOut)
        keptAsOut->clear();
    if (!fileSystem || !name || !*name)
        return 0;
    KestFileSystem* fs = fileSystem;
    const char* wrong = what && *what ? what : "could not be read whole";
    // A link, a folder or a device holds no bytes of the player's to copy: it is moved as it is,
    // and what a link points at is never read.
    const int kind = fs->GetFileKind(name, location);
    if (kind != FileKindRegular && kind != FileKindAbsent && kind != FileKindUnknown)
        leaveInPlace = false;
    // Its bytes, to tell whether they are kept already (and to copy them); none but a file's.
    std::vector<uint8_t> content;
    const bool read = kind == FileKindRegular && ReadBytes(fs, name, location, content);
    std::string aside;
    std::string same;
    for (int number = 1; number <= kMostFilesKeptAside && aside.empty() && same.empty(); ++number)
    {
        const std::string candidate = KeptAsideName(name, number);
        if (fs->GetFileKind(candidate.c_str(), location) == FileKindAbsent)
            aside = candidate;
        else if (read && HoldsBytes(fs, candidate, location, content))
            same = candidate;
    }
    std::string keptAs;
    SetLastFileError(0);
    if (!same.empty())
    {
        // Kept before, byte for byte: no second copy. A file to be moved out of the way goes.
        if (leaveInPlace || fs->Delete(name, location) == 1)
            keptAs = same;
        else
            aside = same;
    }
    else if (!aside.empty())
    {
        if (leaveInPlace ? read && WriteFileReplacing(fs, aside.c_str(), location, content)
                         : fs->RenameFile(name, aside.c_str(), location) == 1)
            keptAs = aside;
    }
    if (aside.empty() && same.empty())
    {
        KestLog(3, "ERROR: %s %s, and it cannot be kept aside: every name from %s to %s is taken; it stays as it is "
                   "and nothing is written over it", name, wrong, KeptAsideName(name, 1).c_str(),
                KeptAsideName(name, kMostFilesKeptAside).c_str());
    }
    else if (keptAs.empty())
    {
        const int error = GetLastFileError();
        KestLog(3, "ERROR: %s %s, and it could not be kept as %s (%s); it stays as it is and nothing is written over it",
                name, wrong, aside.c_str(),
                error ? std::strerror(error) : (leaveInPlace && !read ? "it cannot be read" : "no reason given"));
    }
    else if (kind != FileKindRegular && kind != FileKindAbsent && kind != FileKindUnknown)
    {
        KestLog(3, "ERROR: %s %s: it is %s, which is moved as it is to %s", name, wrong, KindText(kind),
                keptAs.c_str());
    }
    else
    {
        KestLog(3, "ERROR: %s %s; it is kept as %s", name, wrong, keptAs.c_str());
    }
    if (problems)
        for (const std::string& problem : *problems)
            KestLog(3, "ERROR: %s: %s", name, problem.c_str());
    HoldInPlace(ResolvedPath(fs, name, location),
                keptAs.empty() && fs->GetFileKind(name, location) != FileKindAbsent);
    if (keptAsOut)
        *keptAsOut = keptAs;
    return keptAs.empty() ? 0 : 1;
}

int WriteFileReplacing(KestFileSystem* fileSystem, const char* name, FileLocation location, const void* bytes,
                       size_t size)
{
    if (!fileSystem || !name || !*name || (size && !bytes))
        return 0;
    KestFileSystem* fs = fileSystem;
    // Whatever is in the file's place and is not a file (a link into a file elsewhere, a folder)
    // goes out of the way first: the rename would drop a link and cannot replace a folder.
    const int kind = fs->GetFileKind(name, location);
    if (kind != FileKindRegular && kind != FileKindAbsent && kind != FileKindUnknown &&
        !KeepFileAside(fs, name, location, false, "is not a file"))
    {
        KestLog(3, "ERROR: %s is not written: %s stands in its place", name, KindText(kind));
        return 0;
    }
    const std::string temporary = std::string(name) + ".tmp";
    // The temporary is this function's own: a link or the like left there is removed, not written through.
    const int temporaryKind = fs->GetFileKind(temporary.c_str(), location);
    if (temporaryKind == FileKindLink || temporaryKind == FileKindOther)
        fs->Delete(temporary.c_str(), location);
    FileHandle handle = fs->Open(temporary.c_str(), OpenModeWrite, location, 0);
    const bool opened = handle != 0;
    const size_t put = opened && size ? fs->Write(bytes, 1, size, &handle) : 0;
    bool whole = opened && put == size;
    if (opened)
    {
        whole = fs->Flush(&handle) == 0 && whole;
        whole = fs->Close(&handle) == 0 && whole;
    }
    if (whole && fs->RenameFile(temporary.c_str(), name, location) == 1)
        return 1;
    // The reason is what a failed save tells: the removal of the temporary must not change it.
    const int error = GetLastFileError();
    const char* reason = error ? std::strerror(error) : "no reason given";
    if (opened && put != size)
        KestLog(3, "ERROR: %s could not be written (a short write: %u of %u bytes, %s); what was there is kept as it "
                   "was", name, unsigned(put), unsigned(size), reason);
    else
        KestLog(3, "ERROR: %s could not be %s (%s); what was there is kept as it was", name,
                whole ? "put in place" : "written", reason);
    if (opened)
        fs->Delete(temporary.c_str(), location);
    SetLastFileError(error);
    return 0;
}

int IsFileHeldInPlace(KestFileSystem* fileSystem, const char* name, FileLocation location)
{
    if (!fileSystem || !name || !*name)
        return 0;
    const std::string path = ResolvedPath(fileSystem, name, location);
    std::lock_guard<std::mutex> lock(g_HeldInPlaceMutex);
    return std::find(g_HeldInPlace.begin(), g_HeldInPlace.end(), path) != g_HeldInPlace.end() ? 1 : 0;
}
