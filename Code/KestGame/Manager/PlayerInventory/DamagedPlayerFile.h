#pragma once
// Reading a player's file (inventory, mission progress): whether it was there, and whether it was
// read whole. During the start the save store has read and judged the files of the save already
// (and put them back or kept them aside): the reader parses the bytes it holds, and never reads,
// moves or replaces a file of the save itself.

#include <string>
#include <vector>

class KestNode;

/// What came of reading a player's file.
enum PlayerFileRead
{
    kPlayerFileMissing,     ///< there is none: nothing to read, nothing lost
    kPlayerFileWhole,       ///< read, and the file held nothing the node did not take
    kPlayerFilePartial,     ///< read, but problems tells what of it the node could not take
    kPlayerFileUnreadable,  ///< there is one (or something else in its place), but it does not read
};

/// Reads a player's descriptive file into the node, numbers held to the ranges the node's
/// properties declare: the bytes the start's save store holds for it, or else the file in
/// Documents, read once. Keeps nothing aside and writes nothing.
PlayerFileRead ReadPlayerFile(const char* fileName, KestNode* node, std::vector<std::string>* problems);
