#include "KestGame/Manager/PlayerInventory/DamagedPlayerFile.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestDescriptiveXml.h"
#include "KestEngine/Base/Misc/KestLog.h"

PlayerFileRead ReadPlayerFile(const char* fileName, KestNode* node, std::vector<std::string>* problems)
{
    if (problems)
        problems->clear();
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs || !fileName || !node)
        return kPlayerFileMissing;
    if (!fs->FileExists(fileName, FileLocationDocuments))
        return fs->DirExists(fileName, FileLocationDocuments) ? kPlayerFileUnreadable : kPlayerFileMissing;
    DescriptiveXmlReader reader;
    reader.SetCheckDeclaredRanges(true);
    if (!reader.ReadFile(fileName, FileLocationDocuments, node))
        return kPlayerFileUnreadable;
    if (reader.GetProblems().empty())
        return kPlayerFileWhole;
    if (problems)
        *problems = reader.GetProblems();
    return kPlayerFilePartial;
}
