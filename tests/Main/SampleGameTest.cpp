// The bundled sample game in data/: its generator writes the same bytes on every run and
// matches what is committed, and the program started on it asks for no file the sample
// lacks (beyond the names listed in tools/sample_game_allowed_absent.txt) and logs no error.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/IPhoneEngine/Core/KestApplication.h"
#include "KestGame/Manager/Game/GameEntry.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"
#include "Main/DabbetHunterEntry.h"

#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestEngine/IPhoneEngine/Core/GameEntryHooks.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestShell.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Tests run in tests/; the project root is one up.
const char kDataFolder[] = "../data";
const char kGenerator[] = "../tools/make_sample_game.py";
const char kAllowList[] = "../tools/sample_game_allowed_absent.txt";

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

/// Every regular file below root, as a path relative to it.
std::set<std::string> ListFiles(const fs::path& root)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            names.insert(fs::relative(entry.path(), root).generic_string());
    return names;
}

bool CanRunGenerator()
{
    return std::system("/usr/bin/python3 -c 'import PIL, ctypes; ctypes.CDLL(\"libsndfile.so.1\")' 2>/dev/null") == 0;
}

bool RunGenerator(const fs::path& out)
{
    const std::string command = std::string("/usr/bin/python3 ") + kGenerator + " --out '" + out.string() + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

TEST(SampleGameDataTest, TheGeneratorWritesTheSameBytesTwiceAndTheyAreTheCommittedOnes)
{
    if (!CanRunGenerator())
        GTEST_SKIP() << "python3-pil or libsndfile1 is not installed";
    KestTempDir first, second;
    ASSERT_TRUE(RunGenerator(first.Path()));
    ASSERT_TRUE(RunGenerator(second.Path()));
    const std::set<std::string> names = ListFiles(first.Path());
    ASSERT_GT(names.size(), 50u);
    EXPECT_EQ(names, ListFiles(second.Path()));
    uint64_t bytes = 0;
    for (const std::string& name : names)
    {
        const std::string made = ReadAll(fs::path(first.Path()) / name);
        EXPECT_EQ(made, ReadAll(fs::path(second.Path()) / name)) << name << " differs between two runs";
        // data/ holds what the generator makes: nobody edits it by hand or forgets to rerun it.
        EXPECT_EQ(made, ReadAll(fs::path(kDataFolder) / name)) << "data/" << name << " is not the generator's";
        bytes += made.size();
    }
    // A few MB at most.
    EXPECT_LT(bytes, 4u * 1024u * 1024u);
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
    int ReadWholeFile(const char* name, FileLocation location, int allowArchive, uint32_t maxBytes,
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

private:
    void Record(const char* name, FileLocation location)
    {
        if (location != FileLocationBundle || !name)
            return;
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Names.push_back(name);
    }

    KestFileSystem* m_Inner;
    std::mutex m_Mutex;
    std::vector<std::string> m_Names;
};

RecordingFileSystem* g_Recorder = nullptr;
KestTestLog* g_Log = nullptr;
size_t g_LogEntriesBeforeGame = 0;
bool g_bStartTheHunt = false;

/// The program's game, created once the engine stands, with the recorder in front of the
/// engine's file system; for the hunt run its settings start the sample's level directly.
cGameBase* CreateRecordedGame()
{
    if (!g_Recorder && GetMainFileSystem())
    {
        g_Recorder = new RecordingFileSystem(GetMainFileSystem());
        SetMainFileSystem(g_Recorder);
        if (g_Log)
            g_LogEntriesBeforeGame = g_Log->m_Entries.size();
    }
    cGameBase* game = CreateDabbetHunterGame();
    GameSettings* settings = GetGameSettings();
    if (g_bStartTheHunt && settings)
    {
        DirectStartRecord& start = settings->m_DirectStart;
        std::snprintf(start.levelListName, sizeof(start.levelListName), "%s", "Theme0");
        start.levelSetType = LevelSetTypeId("Story");
        start.levelName = KestStringRef("Level 01");
    }
    return game;
}

/// The names a bundle may lack: one shell pattern a line, '#' starts a comment.
std::vector<std::string> ReadAllowList()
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
std::string Normalise(std::string name)
{
    for (size_t at = name.find("//"); at != std::string::npos; at = name.find("//"))
        name.erase(at, 1);
    return name;
}

/// A texture looks for an optional sheet description (.ini) beside its picture.
bool IsSheetBesideAPicture(const std::string& data, const std::string& name)
{
    const fs::path path = fs::path(data) / name;
    if (path.extension() != ".ini")
        return false;
    for (const char* picture : {".png", ".jpg", ".pvr", ".dds"})
        if (fs::is_regular_file(fs::path(path).replace_extension(picture)))
            return true;
    return false;
}

/// What one run of the program on data/ asked for that data/ lacks (beyond the allow-list),
/// and the error lines it logged from its game's creation on.
struct SampleRun
{
    bool skipped = false;
    std::set<std::string> asked;
    std::set<std::string> absent;
    std::vector<std::string> errors;
};

SampleRun RunOnTheSample(int frames, bool startTheHunt)
{
    SampleRun run;
    const std::vector<std::string> allowed = ReadAllowList();
    EXPECT_FALSE(allowed.empty()) << kAllowList;
    KestTempDir documents;
    const std::string data = fs::absolute(kDataFolder).string();

    InstallDabbetHunterEntry();
    SetGameCreateFunction(&CreateRecordedGame);
    KestTestLog log;
    g_Log = &log;
    g_bStartTheHunt = startTheHunt;
    std::vector<std::string> arguments = {"DabbetHunter", "--headless", "--frames", std::to_string(frames), "--data",
                                          data, "--documents", documents.Path()};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    const int freeThreads = ThreadServices::GetFreeThreadCount();
    const int result = KestApplicationMain(int(arguments.size()), argv.data());
    EXPECT_TRUE(KestWaitForFreeThreads(freeThreads));
    KestResetShellState();
    SetGameCreateFunction(nullptr);
    g_Log = nullptr;
    g_bStartTheHunt = false;
    // The engine gave the main file system back when it ended; the recorder is the test's.
    std::unique_ptr<RecordingFileSystem> recorder(g_Recorder);
    g_Recorder = nullptr;
    if (result == 1 && !recorder)
    {
        run.skipped = true;
        return run;
    }
    EXPECT_EQ(0, result);
    if (!recorder)
    {
        ADD_FAILURE() << "the program never created its game";
        return run;
    }

    for (const std::string& raw : recorder->Names())
    {
        const std::string name = Normalise(raw);
        if (!run.asked.insert(name).second)
            continue;
        if (fs::is_regular_file(fs::path(data) / name) || IsSheetBesideAPicture(data, name))
            continue;
        const bool excused = std::any_of(allowed.begin(), allowed.end(), [&name](const std::string& pattern) {
            return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
        });
        if (!excused)
            run.absent.insert(name);
    }
    // From the game's creation on: the outside services' launch before it writes its own
    // files and knows nothing of the game's data.
    for (size_t i = g_LogEntriesBeforeGame; i < log.m_Entries.size(); ++i)
    {
        const KestTestLog::Entry& entry = log.m_Entries[i];
        if (entry.message.find("ERROR") != std::string::npos || entry.line.find("ERROR") != std::string::npos)
            run.errors.push_back(entry.message);
    }
    return run;
}

std::string Lines(const std::string& title, const std::vector<std::string>& lines)
{
    std::string text = title;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

TEST(SampleGameDataTest, TheTitleMenuOnTheSampleAsksForNoAbsentFileAndLogsNoError)
{
    // 180 frames at 60 Hz: the start-up, the front end and its disclaimer on top.
    const SampleRun run = RunOnTheSample(180, false);
    if (run.skipped)
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    // The start-up reads the level list, the tables, the sounds and the front end's layouts.
    for (const char* name : {"Levels/Levels.xml", "Missions/Missions.xml", "audio/effects/Buttons/ButtonPress.ogg",
                             "Weapons/Managers/MountedGunBurst/Definition.xml",
                             "Weapons/Managers/MountedRifle/Definition.xml",
                             "UI/FrontEnd/Pages/MainMenu.xml", "UI/DisclaimerState/MiddleCenter.xml"})
        EXPECT_EQ(1u, run.asked.count(name)) << name << " was never asked for";
    EXPECT_TRUE(run.absent.empty()) << Lines("asked for, but not in data/:", {run.absent.begin(), run.absent.end()});
    EXPECT_TRUE(run.errors.empty()) << Lines("error lines:", run.errors);
}

TEST(SampleGameDataTest, TheSampleHuntAsksForNoAbsentFileAndLogsNoError)
{
    // The sample's level started directly, as a level named by the settings is: 300 frames
    // load it and play its first seconds.
    const SampleRun run = RunOnTheSample(300, true);
    if (run.skipped)
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    // The level, its map and background, the HUD, the briefing (the first tutorial waits for
    // its continue) and the buck's running sheet.
    for (const char* name : {"Levels/Theme0/Definition.xml", "TileMaps/Theme0/Level0.tmx",
                             "Layers/Theme0/background.xml", "UI/HUD/CrossHair.xml", "UI/PreHuntState/MiddleCenter.xml",
                             "Character/Dabbets/DabbetBuck/RunSheet.png", "UI/HUD/VirtualControlSystem/BottomLeft.xml",
                             "UI/HUD/VirtualControlSystem/BottomRight.xml", "UI/HUD/AnalogueStick/AnalogueStick.xml"})
        EXPECT_EQ(1u, run.asked.count(name)) << name << " was never asked for";
    EXPECT_TRUE(run.absent.empty()) << Lines("asked for, but not in data/:", {run.absent.begin(), run.absent.end()});
    EXPECT_TRUE(run.errors.empty()) << Lines("error lines:", run.errors);
}
/// The program's types registered, the main file system rooted at data/.
class SampleLayoutsTest : public KestEngineFixture<KestTestGraphics>
{
protected:
    SampleLayoutsTest() : KestEngineFixture<KestTestGraphics>(fs::absolute(kDataFolder).string()) {}
    void AfterSetUp() override { InstallDabbetHunterEntry(); }
    void BeforeTearDown() override
    {
        SetGameCreateFunction(nullptr);
        SetGameEntryHooks(nullptr);
    }
};

TEST_F(SampleLayoutsTest, EveryNodeFileOfTheSampleReadsWholeWithKnownTypes)
{
    // Every attribute read in its property's order, every element a registered node type,
    // every child counted: what the node reader reports otherwise is a fault of the file.
    const char* const kFaults[] = {"Not all XML attribute", "Unknown node type", "Failed to find XML element",
                                   "First attribute of an XML node", "Incompatible XML file version"};
    int files = 0;
    for (const std::string& name : ListFiles(kDataFolder))
    {
        if (fs::path(name).extension() != ".xml" ||
            ReadAll(fs::path(kDataFolder) / name).find("<KestXMLNodeFile") == std::string::npos)
            continue;
        ++files;
        KestTestLog log;
        KestSceneNode* newRoot = new KestSceneNode();
        newRoot->m_bManaged = newRoot->m_bHeapOwned = true;
        KestStrongRef<KestSceneNode> root(newRoot);
        EXPECT_TRUE(XmlNodeReader().ReadFile(name.c_str(), root.Get(), nullptr)) << name;
        for (const std::string& message : log.Messages())
            for (const char* fault : kFaults)
                EXPECT_EQ(std::string::npos, message.find(fault)) << name << ": " << message;
        root->RemoveAllChildren();
    }
    EXPECT_GT(files, 60);
}
}  // namespace
