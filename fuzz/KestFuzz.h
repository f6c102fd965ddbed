#pragma once
// Shared by every fuzz target: one engine environment per process (threading, a main
// file system rooted at a fresh temporary folder, the memory file system, a test engine
// with the engine's node types registered), and small helpers to place the input where
// a loader looks for it.
//
// Each target in targets/ defines LLVMFuzzerTestOneInput. The same source is linked with
// libFuzzer (the fuzz build, a program a target) or, under a name of its own, into the one
// replay program KestFuzzReplayMain.cpp (the normal test run, which feeds a target every file
// of its corpus; KestFuzzReplay.h). A target's helpers live in an anonymous namespace.

#include "KestEngine/Base/File/KestFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class MemFileSystem;
class KestSceneNode;
class KestTestEngine;

/// The process's environment, built on first use and kept to the end of the process.
struct KestFuzzEnvironment
{
    KestFileSystem* main;
    MemFileSystem* memory;
    KestTestEngine* engine;
    /// The folder the main file system is rooted at (every location alike).
    std::string root;
};

/// The environment (built on the first call).
KestFuzzEnvironment& KestFuzzEnv();

/// Registers the framework's and the hunt's types beside the engine's (RegisterGameTypes and
/// RegisterHuntGameTypes, as the game's start-up does), once; their answer.
bool KestFuzzRegisterGameTypes();

/// Copies the game's sample data (the project's data folder) under the root, once: the files
/// the loaders under test name beside the input (definitions, sprites, tables) are there.
/// False when it could not be copied.
bool KestFuzzCopyGameData();

/// Writes bytes as the named file under the root, making its folders; false on failure.
bool KestFuzzWriteFile(const std::string& name, const void* data, size_t size);
bool KestFuzzWriteFile(const std::string& name, const std::string& bytes);
/// Removes the named file under the root (missing is fine).
void KestFuzzRemoveFile(const std::string& name);

/// Splits the input at every occurrence of the separator, into at most maxParts parts
/// (the last part keeps any further separators). Multi-file targets use it so one input
/// carries, say, a map and its external tile set.
std::vector<std::string> KestFuzzSplit(const uint8_t* data, size_t size, size_t maxParts);

/// The separator KestFuzzSplit cuts at, also written by tools/make_fuzz_corpus.py.
#define KEST_FUZZ_SEPARATOR "\n--8<--\n"

/// Opens a memory file over the bytes (kept alive by the caller); 0 when none is free.
FileHandle KestFuzzOpenMemory(std::string& bytes);
/// Closes a handle through the main file system (0 is ignored).
void KestFuzzClose(FileHandle handle);

/// Writes the parent's children as a binary node file and reads that back: a tree the engine
/// read must be one it can save and load again. Aborts (a fault the fuzzer reports) when the
/// written file does not read or gives another number of trees.
void KestFuzzCheckBinaryRoundTrip(KestSceneNode& parent);
