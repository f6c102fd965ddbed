#pragma once
// A player's file (inventory, mission progress) that exists but could not be read whole is
// kept aside before anything new is written over it, and what was lost is logged.

#include <string>
#include <vector>

/// How the damaged file is kept.
enum DamagedFileKeeping
{
    kMoveDamagedFile,  ///< renamed: nothing of it could be used, a new file takes its place
    kCopyDamagedFile,  ///< copied: the caller goes on with what could be read, the file stays
};

/// Keeps the player's file (Documents) as "<name>.unreadable" ("<name>.unreadable2" ... when
/// that name holds something else) and logs at error level the file, what was wrong, each of
/// the problems on a line of its own, and the name it was kept under. A copy of a file that is
/// already kept with the same content is not made twice. Answers the name it was kept under,
/// empty when it could not be kept (also logged).
std::string KeepDamagedPlayerFile(const char* fileName, DamagedFileKeeping how, const char* what,
                                  const std::vector<std::string>& problems = std::vector<std::string>());

class KestNode;

/// What came of reading a player's file.
enum PlayerFileRead
{
    kPlayerFileMissing,     ///< there is none: nothing to read, nothing lost
    kPlayerFileWhole,       ///< read, and the file held nothing the node did not take
    kPlayerFilePartial,     ///< read, but problems tells what of it the node could not take
    kPlayerFileUnreadable,  ///< there is one (or a folder of its name), but it does not read at all
};

/// Reads a player's descriptive file (Documents) into the node, numbers held to the ranges
/// the node's properties declare. Keeps nothing aside itself: that is the caller's choice.
PlayerFileRead ReadPlayerFile(const char* fileName, KestNode* node, std::vector<std::string>* problems);
