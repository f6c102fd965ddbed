#pragma once
// What the tests that run the program on the bundled sample (data/) share: the recording
// file system put in front of the program's own, the allow-list of names the bundle may
// lack, and the reading of what a run asked for and logged.

#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/Manager/DabbetHunterGame.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/IPhoneEngine/Core/KestApplication.h"
#include "Platform/PlatformUserDefaults.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace SampleGame
{
namespace fs = std::filesystem;

// Tests run in tests/; the project root is one up.
const char kDataFolder[] = "../data";
const char kAllowList[] = "../tools/sample_game_allowed_absent.txt";

inline std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

/// Forwards everything to the program's own file system and records the names asked for
/// reading in the bundle, by opening or by an existence test.
class RecordingFileSystem : public KestFileSystem
{
public:
    explicit RecordingFileSystem(KestFileSystem* inner) : KestFileSystem(inner->GetPathStyle()), m_Inner(inner)
    {
        KestFileSystem::SetLooseFileFallback(inner->GetLooseFileFallback());
    }

    std::vector<std::string> Names()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Names;
    }

    int Init() override { return m_Inner->Init(); }
    int Shutdown() override { return m_Inner->Shutdown(); }
    int FileExists(const char* name, FileLocation location) override
    {
        Record(name, location);
        return m_Inner->FileExists(name, location);
    }
    int DirExists(const char* name, FileLocation location) override { return m_Inner->DirExists(name, location); }
    int GetFileKind(const char* name, FileLocation location) override { return m_Inner->GetFileKind(name, location); }
    int GetFileStatus(const char* name, FileLocation location, FileStatus* status) override
    {
        return m_Inner->GetFileStatus(name, location, status);
    }
    int GetFullFilePath(char* out, size_t outSize, const char* name, FileLocation location) override
    {
        return m_Inner->GetFullFilePath(out, outSize, name, location);
    }
    FileHandle Open(const char* name, OpenMode mode, FileLocation location, int allowArchive) override
    {
        if (mode == OpenModeRead)
            Record(name, location);
        return m_Inner->Open(name, mode, location, allowArchive);
    }
    int Delete(const char* name, FileLocation location) override { return m_Inner->Delete(name, location); }
    int Seek(FileHandle* handle, int32_t offset, int origin) override { return m_Inner->Seek(handle, offset, origin); }
    size_t Read(void* buffer, size_t elementSize, size_t count, FileHandle* handle) override
    {
        return m_Inner->Read(buffer, elementSize, count, handle);
    }
    size_t Write(const void* buffer, size_t elementSize, size_t count, FileHandle* handle) override
    {
        return m_Inner->Write(buffer, elementSize, count, handle);
    }
    uint32_t GetFileSize(FileHandle* handle) override { return m_Inner->GetFileSize(handle); }
    int Close(FileHandle* handle) override { return m_Inner->Close(handle); }
    int32_t Tell(FileHandle* handle) override { return m_Inner->Tell(handle); }
    int IsEof(FileHandle* handle) override { return m_Inner->IsEof(handle); }
    int GetChar(FileHandle* handle) override { return m_Inner->GetChar(handle); }
    int PutChar(int character, FileHandle* handle) override { return m_Inner->PutChar(character, handle); }
    int Flush(FileHandle* handle) override { return m_Inner->Flush(handle); }
    int ListDir(const char* path, std::vector<DirEntry>& out, int what, const std::vector<std::string>* include,
                const std::vector<std::string>* exclude, FileLocation location) override
    {
        return m_Inner->ListDir(path, out, what, include, exclude, location);
    }
    int ListDirRecursive(const char* path, ListDirCallback callback, void* context, int what,
                         const std::vector<std::string>* include, const std::vector<std::string>* exclude,
                         FileLocation location) override
    {
        return m_Inner->ListDirRecursive(path, callback, context, what, include, exclude, location);
    }
    int OpenWadFile(const char* name, FileLocation location) override
    {
        Record(name, location);
        return m_Inner->OpenWadFile(name, location);
    }
    int CloseWadFile() override { return m_Inner->CloseWadFile(); }
    FileHandle DuplicateFileHandle(FileHandle handle, const char* newPath) override
    {
        return m_Inner->DuplicateFileHandle(handle, newPath);
    }
    int GetFileModificationTime(const char* name, uint32_t* outTime, FileLocation location, int allowArchive) override
    {
        return m_Inner->GetFileModificationTime(name, outTime, location, allowArchive);
    }
    int CopyFileModificationTime(const char* source, const char* destination) override
    {
        return m_Inner->CopyFileModificationTime(source, destination);
    }
    int FileModificationTimesMatch(const char* nameA, const char* nameB) override
    {
        return m_Inner->FileModificationTimesMatch(nameA, nameB);
    }
    int GetOpenFileModificationTime(FileHandle* handle, uint32_t* outTime) override
    {
        return m_Inner->GetOpenFileModificationTime(handle, outTime);
    }
    int ReadWholeFile(const char* name, FileLocation location, int allowArchive, uint64_t maxBytes,
                      std::vector<uint8_t>& out, uint32_t* modificationTime) override
    {
        Record(name, location);
        return m_Inner->ReadWholeFile(name, location, allowArchive, maxBytes, out, modificationTime);
    }
    int GetFileInfo(const char* name, FileInfo* info) override { return m_Inner->GetFileInfo(name, info); }
    int MakeDir(const char* name, FileLocation location) override { return m_Inner->MakeDir(name, location); }
    int MakeDirectories(const char* path, FileLocation location) override
    {
        return m_Inner->MakeDirectories(path, location);
    }
    int RenameFile(const char* oldName, const char* newName, FileLocation location) override
    {
        return m_Inner->RenameFile(oldName, newName, location);
    }
    int AddSearchPath(FileLocation location, const char* prefix, FileLocation resolveLocation) override
    {
        return m_Inner->AddSearchPath(location, prefix, resolveLocation);
    }
    int AddFilteredSearchPath(FileLocation location, const char* prefix, FileLocation resolveLocation,
                              SearchPathFilter filter, void* context) override
    {
        return m_Inner->AddFilteredSearchPath(location, prefix, resolveLocation, filter, context);
    }
    int RemoveSearchPaths(void* context) override { return m_Inner->RemoveSearchPaths(context); }
    uint8_t SetReservedFlag(uint8_t value) override { return m_Inner->SetReservedFlag(value); }
    uint8_t SetLooseFileFallback(uint8_t value) override
    {
        KestFileSystem::SetLooseFileFallback(value);
        return m_Inner->SetLooseFileFallback(value);
    }

    /// Called with every name recorded, on the thread that asks for it, before it is read
    /// (a test may hold that thread there); set before the program starts.
    static inline void (*onAsk)(const char* name) = nullptr;

private:
    void Record(const char* name, FileLocation location)
    {
        if (location != FileLocationBundle || !name)
            return;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Names.push_back(name);
        }
        if (onAsk)
            onAsk(name);
    }

    KestFileSystem* m_Inner;
    std::mutex m_Mutex;
    std::vector<std::string> m_Names;
};

/// The names a bundle may lack: one shell pattern a line, '#' starts a comment.
inline std::vector<std::string> ReadAllowList()
{
    std::vector<std::string> patterns;
    std::istringstream in(ReadAll(kAllowList));
    std::string line;
    while (std::getline(in, line))
    {
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty())
            patterns.push_back(line);
    }
    return patterns;
}

/// "A//B" and "A/B" name one file.
inline std::string Normalise(std::string name)
{
    for (size_t at = name.find("//"); at != std::string::npos; at = name.find("//"))
        name.erase(at, 1);
    return name;
}

/// A texture looks for an optional sheet description (.ini) beside its picture.
inline bool IsSheetBesideAPicture(const std::string& data, const std::string& name)
{
    const fs::path path = fs::path(data) / name;
    if (path.extension() != ".ini")
        return false;
    for (const char* picture : {".png", ".jpg", ".pvr", ".dds"})
        if (fs::is_regular_file(fs::path(path).replace_extension(picture)))
            return true;
    return false;
}

/// The names of a run (as recorded) that data/ lacks beyond the allow-list; every name asked
/// for goes into asked.
inline std::set<std::string> AbsentNames(const std::vector<std::string>& names, const std::vector<std::string>& allowed,
                                         std::set<std::string>* asked)
{
    const std::string data = fs::absolute(kDataFolder).string();
    std::set<std::string> absent;
    for (const std::string& raw : names)
    {
        const std::string name = Normalise(raw);
        if (!asked->insert(name).second)
            continue;
        if (fs::is_regular_file(fs::path(data) / name) || IsSheetBesideAPicture(data, name))
            continue;
        const bool excused = std::any_of(allowed.begin(), allowed.end(), [&name](const std::string& pattern) {
            return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
        });
        if (!excused)
            absent.insert(name);
    }
    return absent;
}

/// What a run of the program asks of its file system from its game's creation on: the game's
/// creation function calls PutInFront, which puts a recorder in front of the engine's file
/// system (once) and notes how long the log was then.
struct GameRecording
{
    static inline RecordingFileSystem* recorder = nullptr;
    static inline KestTestLog* log = nullptr;
    static inline size_t logEntriesBeforeGame = 0;
    /// Called with the game object once made (see ScriptedHunt::SetOnGameMade).
    static inline std::function<void(cGameBase*)> onGameMade;

    static void PutInFront()
    {
        if (!recorder && GetMainFileSystem())
        {
            recorder = new RecordingFileSystem(GetMainFileSystem());
            SetMainFileSystem(recorder);
            if (log)
                logEntriesBeforeGame = log->m_Entries.size();
        }
    }

    /// The recorder, once the engine has given the main file system back; null when the game
    /// was never created.
    static std::unique_ptr<RecordingFileSystem> Take()
    {
        std::unique_ptr<RecordingFileSystem> taken(recorder);
        recorder = nullptr;
        return taken;
    }
};

/// The platform's state as a new process has it: the user defaults read again from the
/// documents folder. Tests that run the program more than once in a process call it before
/// each run; the game's own state starts afresh with each game object.
inline void ResetProcessWideGameState()
{
    GetPlatformUserDefaults().Reset();
}

/// The program run to its end on the arguments (the program's name first), as in a new
/// process; every thread it started has ended once this returns.
inline int RunTheProgram(std::vector<std::string> arguments)
{
    ResetProcessWideGameState();
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    const int freeThreads = ThreadServices::GetFreeThreadCount();
    const int result = KestApplicationMain(int(arguments.size()), argv.data());
    EXPECT_TRUE(KestWaitForFreeThreads(freeThreads));
    return result;
}

/// The error lines of the log from entry first on.
inline std::vector<std::string> ErrorLines(const KestTestLog& log, size_t first)
{
    std::vector<std::string> errors;
    for (size_t i = first; i < log.m_Entries.size(); ++i)
    {
        const KestTestLog::Entry& entry = log.m_Entries[i];
        if (entry.message.find("ERROR") != std::string::npos || entry.line.find("ERROR") != std::string::npos)
            errors.push_back(entry.message);
    }
    return errors;
}

/// The log's ERROR and WARN lines from the entry on (any warning, whatever its case, and
/// every entry at an error level).
inline std::vector<std::string> ErrorOrWarnLines(const KestTestLog& log, size_t first)
{
    std::vector<std::string> found;
    for (size_t i = first; i < log.m_Entries.size(); ++i)
    {
        const KestTestLog::Entry& entry = log.m_Entries[i];
        std::string text = entry.message + "\n" + entry.line;
        for (char& ch : text)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        if ((entry.level >= 2 && entry.level <= 4) || text.find("ERROR") != std::string::npos ||
            text.find("WARN") != std::string::npos)
            found.push_back(entry.message);
    }
    return found;
}

inline std::string Lines(const std::string& title, const std::vector<std::string>& lines)
{
    std::string text = title;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}
}  // namespace SampleGame
