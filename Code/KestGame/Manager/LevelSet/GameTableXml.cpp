#include "KestGame/Manager/LevelSet/GameTableXml.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"

#include <tinyxml.h>

#include <string>

bool LoadGameTable(TiXmlDocument* document, const char* path)
{
    KestFileSystem* files = GetMainFileSystem();
    if (!document || !path || !files)
        return false;
    FileHandle handle = files->Open(path, OpenModeRead, FileLocationBundle, 1);
    if (!handle)
        return false;
    std::string error;
    bool parsed = KestXmlLoadFromHandle(document, handle, &error);
    files->Close(&handle);
    if (!parsed)
        KestLog(3, "ERROR: Failed to parse XML file %s with error \"%s\"", path, error.c_str());
    return parsed;
}
