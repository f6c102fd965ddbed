#pragma once
// The platform's main file system: the stdio file system with the two roots
// the phone gives its files, stood in on Linux.
//   Bundle root (read-only assets, location 0): the data folder given on the
//   command line, else "data/" beside the program, else the working directory.
//   Documents root (saves and downloads, locations 1 and 3): the folder given on
//   the command line, else $XDG_DATA_HOME/DabbetHunter, else
//   ~/.local/share/DabbetHunter; created on first use.

#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"

#include <atomic>
#include <string>

class IPhoneFileSystem : public StdioFileSystem
{
public:
    enum { RootBytes = 1024 };

    IPhoneFileSystem();

    /// Takes "--data DIR" and "--documents DIR" from a command line (before Init).
    void ApplyCommandLine(int argc, char** argv);
    /// The data folder to use as bundle root; empty for the default (before Init).
    void SetBundleRoot(const char* folder)
    {
        m_RequestedBundleRoot = folder ? folder : "";
        m_bRootsResolved = false;
    }
    /// The folder to use as documents root; empty for the default (before Init).
    void SetDocumentsRoot(const char* folder)
    {
        m_RequestedDocumentsRoot = folder ? folder : "";
        m_bRootsResolved = false;
    }

    /// Fills both roots (unless a path was placed since they were last set), then runs the
    /// stdio file system's Init.
    int Init() override;
    /// A name beginning with '/' is used as it stands; otherwise it is placed under the
    /// root of its location (0 bundle, 1 and 3 documents, 2 the working directory).
    /// A name that climbs out of its root with ".." is refused (0, logged).
    int GetFullFilePath(char* out, size_t outSize, const char* name, FileLocation location) override;
    /// The size from the stream's descriptor; 0 when it cannot be examined.
    uint32_t GetOpenFileLength(FILE* stream) override;

    const char* GetBundleRoot() const { return m_BundleRoot; }
    const char* GetDocumentsRoot() const { return m_DocumentsRoot; }

private:
    /// Fills both roots from the requested folders (or their defaults).
    void ResolveRoots();
    /// Creates the documents root (and its parents) the first time it is needed.
    void EnsureDocumentsRoot();

    char m_BundleRoot[RootBytes];
    char m_DocumentsRoot[RootBytes];
    std::string m_RequestedBundleRoot;
    std::string m_RequestedDocumentsRoot;
    std::atomic<bool> m_bDocumentsReady;
    /// Set once the roots are filled for the requested folders; a new request clears it.
    bool m_bRootsResolved;
};

/// Makes a folder and its missing parents (an absolute or working-directory path); true when it exists afterwards.
bool PlatformMakeFolders(const char* path);
/// The documents folder used when none is given: $XDG_DATA_HOME/DabbetHunter (an absolute
/// XDG_DATA_HOME only), else $HOME/.local/share/DabbetHunter; empty when neither is set.
std::string PlatformDefaultDocumentsFolder();
/// Why a folder cannot serve as a root, or null when it can: "does not exist" (nothing at the
/// name), "cannot be looked at (<the system's reason>)" (its stat failed otherwise: a disk error,
/// a loop of links), "is not a folder", "cannot be read" (listed and opened), "cannot be written"
/// (only asked when writable is true: files can be made in it) or "has too long a path". The text
/// lasts until the thread's next call.
const char* PlatformCheckFolder(const char* path, bool writable);
/// The file in a documents folder that the running program holds locked.
extern const char* const kPlatformRunningLockFile;
/// Claims a documents folder for the program's life, so that no second program saves over its
/// files: an exclusive lock (flock) on kPlatformRunningLockFile in the folder, which the operating
/// system releases when the program ends however it ends (a crash never blocks the next start).
/// Answers the claim to keep open, or -1: *heldElsewhere tells another program holding the folder
/// from a lock file that cannot be made or locked (*reason then says why). Where the folder's file
/// system does not support the lock (PlatformFolderLockIsUnsupported) the claim is answered
/// without it: *unlocked is set and *reason says why, and a second program on the folder cannot
/// be told from then on. The lock file is never opened through a link.
int PlatformClaimDocumentsFolder(const char* folder, bool* heldElsewhere, std::string* reason, bool* unlocked);
/// Whether flock's error says the folder's file system has no such locks (ENOLCK, EOPNOTSUPP,
/// ENOSYS: network shares, some mounted folders), rather than that the lock is taken or failed.
bool PlatformFolderLockIsUnsupported(int error);
/// Gives a claim back (-1 does nothing).
void PlatformReleaseDocumentsFolder(int claim);
