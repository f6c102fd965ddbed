#include "KestGame/Manager/PlayerInventory/DamagedPlayerFile.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestDescriptiveXml.h"
#include "KestEngine/Base/Misc/KestLog.h"

#include <cstdint>

namespace
{
// A player's file is a few hundred kilobytes; a copy is made only of a file that was read.
const uint32_t kMostCopiedBytes = 64u << 20;
const int kMostKeptCopies = 100;

bool ReadDocument(KestFileSystem* fs, const std::string& name, std::vector<uint8_t>* out)
{
    return fs->ReadWholeFile(name.c_str(), FileLocationDocuments, 0, kMostCopiedBytes, *out, nullptr) == 1;
}

bool WriteCopy(KestFileSystem* fs, const std::vector<uint8_t>& bytes, const std::string& name)
{
    const std::string temporary = name + ".tmp";
    FileHandle handle = fs->Open(temporary.c_str(), OpenModeWrite, FileLocationDocuments, 0);
    if (!handle)
        return false;
    const bool written = fs->Write(bytes.data(), 1, bytes.size(), &handle) == bytes.size();
    const bool closed = fs->Close(&handle) == 0;
    if (written && closed && fs->RenameFile(temporary.c_str(), name.c_str(), FileLocationDocuments) == 1)
        return true;
    fs->Delete(temporary.c_str(), FileLocationDocuments);
    return false;
}
}  // namespace

std::string KeepDamagedPlayerFile(const char* fileName, DamagedFileKeeping how, const char* what,
                                  const std::vector<std::string>& problems)
{
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs || !fileName || !fileName[0])
        return std::string();
    std::vector<uint8_t> content;
    const bool copying = how == kCopyDamagedFile;
    if (copying && !ReadDocument(fs, fileName, &content))
        content.clear();
    std::string kept;
    for (int n = 1; n <= kMostKeptCopies && kept.empty(); ++n)
    {
        const std::string name = std::string(fileName) + ".unreadable" + (n > 1 ? std::to_string(n) : std::string());
        if (fs->FileExists(name.c_str(), FileLocationDocuments) || fs->DirExists(name.c_str(), FileLocationDocuments))
        {
            std::vector<uint8_t> earlier;
            if (copying && !content.empty() && ReadDocument(fs, name, &earlier) && earlier == content)
                kept = name;  // kept before, as it is now
            continue;
        }
        bool done = false;
        if (copying)
            done = !content.empty() && WriteCopy(fs, content, name);
        else
            done = fs->RenameFile(fileName, name.c_str(), FileLocationDocuments) == 1;
        if (done)
            kept = name;
        else
            break;
    }
    if (kept.empty())
        KestLog(3, "ERROR: %s %s; it could not be kept aside", fileName, what ? what : "is damaged");
    else
        KestLog(3, "ERROR: %s %s; it is kept as %s", fileName, what ? what : "is damaged", kept.c_str());
    for (const std::string& problem : problems)
        KestLog(3, "ERROR: %s: %s", fileName, problem.c_str());
    return kept;
}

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
