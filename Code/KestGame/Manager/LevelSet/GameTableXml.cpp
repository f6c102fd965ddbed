/*
 * Opens a table in the main file system and parses it into the caller's document, while a set
 * shared by all callers keeps one missing file from being logged twice.
 */
#include "KestGame/Manager/LevelSet/GameTableXml.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"

#include <tinyxml.h>

#include <mutex>
#include <set>
#include <string>

bool LoadGameTable(TiXmlDocument* document, const char* path, bool startupTable)
{
    KestFileSystem* files = GetMainFileSystem();
    if (!document || !path || !files)
        return false;
    FileHandle handle = files->Open(path, OpenModeRead, FileLocationBundle, 1);
    if (!handle)
    {
        if (startupTable)
            ReportMissingGameFile(path);
        return false;
    }
    bool parsed = KestXmlLoadFromHandle(document, handle, nullptr, path);
    // Closed before the result is looked at, so a failed parse gives the handle back too.
    files->Close(&handle);
    if (!parsed)
        KestXmlLogParseFailure(path, document);
    return parsed;
}

void ReportMissingGameFile(const char* path)
{
    static std::mutex s_Mutex;
    static std::set<std::string> s_Reported;
    const std::string name = path ? path : "";
    {
        // The lock covers just the set: insert answers false for a path already in it, and the log
        // call runs unlocked.
        std::lock_guard<std::mutex> lock(s_Mutex);
        if (!s_Reported.insert(name).second)
            return;
    }
    KestLog(3, "ERROR: Missing game data file %s", name.c_str());
}
