#pragma once
// Paths the levels build from their names into fixed buffers.

#include <cstddef>

/// Size of the level code's path buffers.
enum { kLevelPathBufferSize = 256 };

/// Formats into the buffer; a path that would be cut is refused with a log line (a cut
/// path would name another file) and the buffer is left empty.
bool FormatLevelPath(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
