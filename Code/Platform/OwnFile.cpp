#include "Platform/OwnFile.h"

#include "KestEngine/Base/File/KestFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace
{
int OpenWithoutWaiting(const char* path, int flags)
{
    int descriptor = -1;
    do
        descriptor = ::open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

/// Nothing was opened: the system's reason, and what stands at the name when it is no file.
int Failed(const char* path, int error, OwnFileOpening* found)
{
    found->error = error;
    struct stat status;
    if (::lstat(path, &status) == 0 && !S_ISREG(status.st_mode))
        found->what = FileKindWords(FileKindOfMode(status.st_mode), status.st_mode);
    return -1;
}

/// The descriptor is closed unused; answers -1.
int CloseUnused(int descriptor, int error, OwnFileOpening* found)
{
    ::close(descriptor);
    found->error = error;
    return -1;
}
} // namespace

int OpenOwnFile(const char* path, int flags, OwnFileOpening* found)
{
    OwnFileOpening local;
    found = found ? found : &local;
    *found = OwnFileOpening();
    if (!path || !*path)
    {
        found->error = EINVAL;
        return -1;
    }
    // Emptied only once known to be this program's alone: O_TRUNC on a shared file would empty
    // the file elsewhere too.
    const bool empty = (flags & O_TRUNC) != 0;
    flags &= ~O_TRUNC;
    int descriptor = OpenWithoutWaiting(path, flags);
    if (descriptor < 0)
        return Failed(path, errno, found);
    struct stat status;
    if (::fstat(descriptor, &status) != 0)
        return CloseUnused(descriptor, errno, found);
    if (!S_ISREG(status.st_mode))
    {
        found->what = FileKindWords(FileKindOfMode(status.st_mode), status.st_mode);
        return CloseUnused(descriptor, S_ISDIR(status.st_mode) ? EISDIR : ENXIO, found);
    }
    if (status.st_nlink > 1)
    {
        // Only this name goes: the file it shares keeps every byte, and a new one is begun.
        ::close(descriptor);
        if (::unlink(path) != 0 && errno != ENOENT)
        {
            found->error = errno;
            found->shared = true;
            return -1;
        }
        descriptor = OpenWithoutWaiting(path, flags | O_CREAT | O_EXCL);
        if (descriptor < 0)
            return Failed(path, errno, found);
        found->replaced = true;
    }
    const int current = ::fcntl(descriptor, F_GETFL);
    if (current == -1 || ::fcntl(descriptor, F_SETFL, current & ~O_NONBLOCK) == -1)
        return CloseUnused(descriptor, errno, found);
    if (empty && ::ftruncate(descriptor, 0) != 0)
        return CloseUnused(descriptor, errno, found);
    return descriptor;
}
