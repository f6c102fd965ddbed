#pragma once
// Reading the game's XML tables (the level catalogue, the game flow, the music list)
// through the engine's main file system.

class TiXmlDocument;

/// Opens the bundle file through the main file system and parses it into the document.
/// A file that cannot be opened answers false without a message (the callers treat a
/// missing table as "none"); a file that does not parse is logged and answers false.
bool LoadGameTable(TiXmlDocument* document, const char* path);
