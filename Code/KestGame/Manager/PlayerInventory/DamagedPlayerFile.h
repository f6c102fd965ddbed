#pragma once
// Reading a player's file (inventory, mission progress): whether it was there, and whether it was
// read whole. A file that was not is kept aside by its caller (KeepFileAside) before anything new
// is written over it, and what was lost is logged.

#include <string>
#include <vector>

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
