#pragma once
// Reading the game's XML tables (the level catalogue, the game flow, the music list)
// through the engine's main file system.

class TiXmlDocument;

/// Opens the bundle file through the main file system and parses it into the document.
/// A file that cannot be opened answers false, reported (ReportMissingGameFile) only for a
/// table the game needs at start-up (the callers treat a missing table as "none"); a file
/// that does not parse is logged and answers false.
bool LoadGameTable(TiXmlDocument* document, const char* path, bool startupTable = false);

/// Logs "ERROR: Missing game data file <path>" the first time a path is reported in the run,
/// so a start-up table read by several steps is named once.
void ReportMissingGameFile(const char* path);
