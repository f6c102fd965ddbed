#pragma once
// TinyXML through the engine's file systems. Stock TinyXML reads and writes FILE*,
// which would bypass the archives, the memory files and the documents folder, so
// documents are read whole through the engine and parsed from memory, and printed
// with TinyXML's printer and written back through the engine.

#include "KestEngine/Base/File/KestFileSystem.h"

#include <string>

class TiXmlDocument;

/// Reads everything from the handle's position to its end through the main file
/// system (which routes stdio, memory and archive handles) and parses it into the
/// document. The handle stays open. On failure answers false and, when errorText is
/// given, stores TinyXML's description of what went wrong.
bool KestXmlLoadFromHandle(TiXmlDocument* document, FileHandle handle, std::string* errorText);

/// Opens the name through the XML file operations (a whole-file memory handle),
/// parses it and closes it. Failures are logged; answers false.
bool KestXmlLoadFile(TiXmlDocument* document, const char* name, FileLocation location);

/// Prints the document with TinyXML's printer and writes it to the open handle
/// through the XML file operations. Answers false when not every byte was written.
bool KestXmlSaveToHandle(const TiXmlDocument* document, FileHandle handle);

/// Opens the name for writing through the XML file operations, writes the printed
/// document and closes the file. A failed open, a short write or a failed close is
/// logged and answers false.
bool KestXmlSaveFile(const TiXmlDocument* document, const char* name, FileLocation location);
