/*
 * Parses a player's file into a node and sorts the outcome into missing, whole, partial or
 * unreadable. Bytes the game object has prepared under that name win, even when they say the file
 * is absent; the disk is read only when it has none. The caller's problem list is emptied first
 * and filled only for a partial read.
 */
#include "KestGame/Manager/PlayerInventory/DamagedPlayerFile.h"

#include "KestEngine/Base/File/KestSaveFileStore.h"
#include "KestEngine/Base/Misc/KestDescriptiveXml.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/Manager/Game/cGameBase.h"

#include <cstdint>

PlayerFileRead ReadPlayerFile(const char* fileName, KestNode* node, std::vector<std::string>* problems)
{
    if (problems)
        problems->clear();
    if (!fileName || !node)
        return kPlayerFileMissing;
    std::vector<uint8_t> own;
    const std::vector<uint8_t>* bytes = &own;
    const SaveFileContents::File* held = nullptr;
    cGameBase* game = GetGame();
    if (game && game->FindPreparedSaveFile(fileName, &held))
    {
        if (!held->present)
            return kPlayerFileMissing;
        // Points at the held bytes without copying them, so they must stay unchanged until the
        // parse is over.
        bytes = &held->content;
    }
    else
    {
        switch (SaveFileStore::ReadFile(fileName, own))
        {
        case 0:
            return kPlayerFileMissing;
        case 1:
            break;
        default:
            KestLog(3, "ERROR: %s cannot be read", fileName);
            return kPlayerFileUnreadable;
        }
    }
    DescriptiveXmlReader reader;
    reader.SetCheckDeclaredRanges(true);
    if (!reader.ReadFromText(reinterpret_cast<const char*>(bytes->data()), bytes->size(), node, true))
    {
        KestLog(3, "ERROR: %s does not read", fileName);
        return kPlayerFileUnreadable;
    }
    if (reader.GetProblems().empty())
        return kPlayerFileWhole;
    if (problems)
        *problems = reader.GetProblems();
    return kPlayerFilePartial;
}
