#pragma once
// Opening a file of the player's folders that this program alone writes (the service and
// analytics logs, the download's file): what stands at its name is judged on the descriptor
// that is written, never by the name before or after the open.

/// What OpenOwnFile found at the name, beside the descriptor.
struct OwnFileOpening
{
    int error = 0;            ///< the system's error number when nothing was opened, else 0
    const char* what = "";    ///< what stands at the name when it is no regular file ("a FIFO", "a folder",
                              ///< "a link", ...; FileModeWords), else ""
    bool replaced = false;    ///< the file had other names: this name was taken from it and a new file begun
    bool shared = false;      ///< the file has other names and this one could not be taken from it (error
                              ///< says why): nothing was opened
};

/// Opens the file at the path to write it (flags: O_WRONLY with O_CREAT and O_APPEND or O_TRUNC)
/// as no other file is ever written into: the open itself never follows a link at the name and
/// never waits (O_NOFOLLOW, O_NONBLOCK: a FIFO without a reader, a device), and the descriptor it
/// gives is then judged (fstat): anything but a regular file is closed unwritten, and a regular
/// file with other names too (a hard link shared with a file elsewhere) is never written into:
/// this name is taken from it (the file it shares keeps every byte) and a new file made in its
/// place with O_EXCL, so nothing that appears at the name meanwhile is written into either.
/// Answers the descriptor (blocking, close-on-exec), or -1 with found saying why. Logs nothing:
/// the caller says what failed, as often as it wants to.
int OpenOwnFile(const char* path, int flags, OwnFileOpening* found);
