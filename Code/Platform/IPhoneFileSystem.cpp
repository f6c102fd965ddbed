#include "Platform/IPhoneFileSystem.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool IsDirectory(const char* path)
{
    struct stat status;
    return path && *path && ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// An absolute, normalised form of a folder (which need not exist yet); false when it does not fit.
bool AbsoluteFolder(const std::string& folder, char* out, size_t outSize)
{
    std::string full = folder;
    if (full.empty())
        return false;
    if (full[0] != '/')
    {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof(cwd)))
            return false;
        full = std::string(cwd) + "/" + full;
    }
    char resolved[PATH_MAX];
    if (::realpath(full.c_str(), resolved))
        full = resolved;
    return NormalizePath(out, outSize, full.c_str(), '/') != 0;
}

// The folder the program lies in, or empty.
std::string ProgramFolder()
{
    char path[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return std::string();
    path[length] = 0;
    char* slash = std::strrchr(path, '/');
    if (!slash)
        return std::string();
    *slash = 0;
    return path;
}
} // namespace

bool PlatformMakeFolders(const char* path)
{
    if (!path || !*path)
        return false;
    std::string partial;
    const char* p = path;
    if (*p == '/')
        partial = "/";
    while (*p)
    {
        while (*p == '/')
            ++p;
        if (!*p)
            break;
        const char* start = p;
        while (*p && *p != '/')
            ++p;
        if (!partial.empty() && partial.back() != '/')
            partial += "/";
        partial.append(start, size_t(p - start));
        if (::mkdir(partial.c_str(), 0775) != 0 && errno != EEXIST)
            return false;
    }
    return IsDirectory(path);
}

std::string PlatformDefaultDocumentsFolder()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (dataHome && dataHome[0] == '/')
        return std::string(dataHome) + "/DabbetHunter";
    if (home && *home)
        return std::string(home) + "/.local/share/DabbetHunter";
    return std::string();
}

const char* PlatformCheckFolder(const char* path, bool writable)
{
    struct stat status;
    if (!path || !*path)
        return "does not exist";
    if (::stat(path, &status) != 0)
    {
        // Only a name with nothing at it does not exist; anything else that stops the look (a disk
        // error, a loop of links, a folder on the way that may not be searched) is said as it is.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return "does not exist";
        static thread_local std::string s_Reason;
        s_Reason = std::string("cannot be looked at (") + std::strerror(error) + ")";
        return s_Reason.c_str();
    }
    if (!S_ISDIR(status.st_mode))
        return "is not a folder";
    if (::access(path, R_OK | X_OK) != 0)
        return "cannot be read";
    if (writable && ::access(path, W_OK | X_OK) != 0)
        return "cannot be written";
    char root[IPhoneFileSystem::RootBytes];
    if (!AbsoluteFolder(path, root, sizeof(root)))
        return "has too long a path";
    return nullptr;
}

const char* const kPlatformRunningLockFile = "DabbetHunter.lock";

bool PlatformFolderLockIsUnsupported(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS;
}

int PlatformClaimDocumentsFolder(const char* folder, bool* heldElsewhere, std::string* reason, bool* unlocked)
{
    if (heldElsewhere)
        *heldElsewhere = false;
    if (unlocked)
        *unlocked = false;
    const std::string path = std::string(folder && *folder ? folder : ".") + "/" + kPlatformRunningLockFile;
    // Never through a link, never a FIFO or anything else that is not a file: the lock file is the
    // program's own, in the folder itself.
    int kind = FileKindUnknown;
    const char* what = "";
    const int claim = OpenRegularFile(path.c_str(), O_RDWR | O_CREAT, 0, &kind, &what);
    if (claim < 0)
    {
        const int error = errno;
        if (reason)
            *reason = path + " cannot be made (" + std::strerror(error) + ")" +
                      (kind == FileKindAbsent || kind == FileKindUnknown
                           ? std::string()
                           : std::string(": ") + what + " stands in its place");
        return -1;
    }
    // A signal that lands during the call cuts it short (EINTR): it is made again, as often as that.
    int locked = -1;
    do
        locked = ::flock(claim, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0)
    {
        const int error = errno;
        if (reason)
            *reason = path + " cannot be locked (" + std::strerror(error) + ")";
        // A folder where locks are not supported (a network share, some mounted folders) is
        // played on unlocked: a second program there goes unseen, which the caller says.
        if (PlatformFolderLockIsUnsupported(error))
        {
            if (unlocked)
                *unlocked = true;
            return claim;
        }
        ::close(claim);
        if (error == EWOULDBLOCK && heldElsewhere)
            *heldElsewhere = true;
        return -1;
    }
    return claim;
}

void PlatformReleaseDocumentsFolder(int claim)
{
    if (claim >= 0)
        ::close(claim);
}

IPhoneFileSystem::IPhoneFileSystem() : StdioFileSystem(0), m_bDocumentsReady(false), m_bRootsResolved(false)
{
    m_BundleRoot[0] = 0;
    m_DocumentsRoot[0] = 0;
}

void IPhoneFileSystem::ApplyCommandLine(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::strcmp(argv[i], "--data") == 0)
            SetBundleRoot(argv[++i]);
        else if (std::strcmp(argv[i], "--documents") == 0)
            SetDocumentsRoot(argv[++i]);
    }
}

int IPhoneFileSystem::Init()
{
    // The services that start with the application may have placed their files already.
    if (!m_bRootsResolved)
        ResolveRoots();
    return StdioFileSystem::Init();
}

void IPhoneFileSystem::ResolveRoots()
{
    m_bRootsResolved = true;
    m_BundleRoot[0] = 0;
    m_DocumentsRoot[0] = 0;
    m_bDocumentsReady.store(false);

    std::string bundle = m_RequestedBundleRoot;
    if (bundle.empty())
    {
        std::string folder = ProgramFolder();
        if (!folder.empty())
            bundle = folder + "/data";
    }
    if (!AbsoluteFolder(bundle, m_BundleRoot, sizeof(m_BundleRoot)) || !IsDirectory(m_BundleRoot))
    {
        if (!m_RequestedBundleRoot.empty())
            KestLog(2, "Data folder %s not found; using the working directory", m_RequestedBundleRoot.c_str());
        m_BundleRoot[0] = 0;
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof(cwd)))
            NormalizePath(m_BundleRoot, sizeof(m_BundleRoot), cwd, '/');
    }

    std::string documents = m_RequestedDocumentsRoot;
    if (documents.empty())
        documents = PlatformDefaultDocumentsFolder();
    if (!AbsoluteFolder(documents, m_DocumentsRoot, sizeof(m_DocumentsRoot)))
    {
        m_DocumentsRoot[0] = 0;
        KestLog(4, "No documents folder: saves cannot be written");
    }
}

void IPhoneFileSystem::EnsureDocumentsRoot()
{
    if (m_bDocumentsReady.load(std::memory_order_acquire) || !m_DocumentsRoot[0])
        return;
    if (PlatformMakeFolders(m_DocumentsRoot))
        m_bDocumentsReady.store(true, std::memory_order_release);
    else
        KestLog(4, "Could not create the documents folder %s", m_DocumentsRoot);
}

int IPhoneFileSystem::GetFullFilePath(char* out, size_t outSize, const char* name, FileLocation location)
{
    if (!out || outSize == 0)
        return 0;
    out[0] = 0;
    if (!name)
        return 0;
    if (name[0] == '/')
        return NormalizePath(out, outSize, name, '/');

    // The name is normalised on its own first, so that ".." can never leave the root.
    char relative[KestMaxPath];
    if (!NormalizePath(relative, sizeof(relative), name, '/'))
        return 0;

    // The roots are known from the command line on: the application's services (its log,
    // its user defaults) place their files before the engine starts.
    if (!m_bRootsResolved)
        ResolveRoots();
    const char* root = nullptr;
    if (location == FileLocationBundle)
    {
        root = m_BundleRoot;
    }
    else if (location == FileLocationDocuments || location == FileLocationDownloads)
    {
        if (!m_DocumentsRoot[0])
        {
            KestLog(4, "No documents folder for %s", name);
            return 0;
        }
        EnsureDocumentsRoot();
        root = m_DocumentsRoot;
    }
    if (!root || !root[0])
    {
        if (std::strlen(relative) >= outSize)
            return 0;
        std::strcpy(out, relative);
        return 1;
    }

    char joined[KestMaxPath];
    bool bare = relative[0] == 0 || std::strcmp(relative, ".") == 0;
    int written = bare ? std::snprintf(joined, sizeof(joined), "%s", root)
                       : std::snprintf(joined, sizeof(joined), "%s/%s", root, relative);
    if (written < 0 || size_t(written) >= sizeof(joined) || size_t(written) >= outSize)
    {
        KestLog(4, "Path too long: %s", name);
        return 0;
    }
    std::memcpy(out, joined, size_t(written) + 1);
    return 1;
}

uint32_t IPhoneFileSystem::GetOpenFileLength(FILE* stream)
{
    if (!stream)
        return 0;
    struct stat status;
    if (::fstat(::fileno(stream), &status) != 0)
        return 0;
    return uint32_t(status.st_size);
}
