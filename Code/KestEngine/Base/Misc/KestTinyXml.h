#pragma once
// TinyXML through the engine's file systems. Stock TinyXML reads and writes FILE*,
// which would bypass the archives, the memory files and the documents folder, so
// documents are read whole through the engine and parsed from memory, and printed
// with TinyXML's printer and written back through the engine.

#include "KestEngine/Base/File/KestFileSystem.h"

#include <cstddef>
#include <string>

class TiXmlDocument;

/// Zero bytes that follow the text of every buffer handed to TinyXML. Once it has
/// seen a UTF-8 lead byte TinyXML steps over the whole sequence (up to four bytes)
/// without looking for the terminator, so a text that ends in a lead byte would make
/// it read past a buffer that has only one. The padding keeps every step inside.
constexpr size_t kKestXmlTextPadding = 8;

/// Parses the length bytes of text at the start of buffer, which must hold at least
/// length + kKestXmlTextPadding bytes: the padding is zeroed here and line ends are
/// normalised in place first. Every buffer the engine parses goes through here. On
/// failure answers false and, when errorText is given, stores TinyXML's description.
bool KestXmlParseBuffer(TiXmlDocument* document, char* buffer, size_t length, std::string* errorText);

/// Reads everything from the handle's position to its end through the main file
/// system (which routes stdio, memory and archive handles) and parses it into the
/// document. The handle stays open. On failure answers false and, when errorText is
/// given, stores TinyXML's description of what went wrong.
bool KestXmlLoadFromHandle(TiXmlDocument* document, FileHandle handle, std::string* errorText);

/// Logs that the named file opened but did not parse: its name, the parser's error and, when
/// the parser got into the text (row above 0), the line and column where it stopped.
void KestXmlLogParseFailure(const char* name, const char* error, int row, int column);
/// The same from a document TinyXML failed to parse.
void KestXmlLogParseFailure(const char* name, const TiXmlDocument* document);

/// Opens the name through the XML file operations (a whole-file memory handle),
/// parses it and closes it. Failures are logged (a file that does not open as such, one
/// that does not parse with its name, line and the parser's error); answers false.
bool KestXmlLoadFile(TiXmlDocument* document, const char* name, FileLocation location);

/// Prints the document with TinyXML's printer and writes it to the open handle
/// through the XML file operations. Answers false when not every byte was written.
bool KestXmlSaveToHandle(const TiXmlDocument* document, FileHandle handle);

/// Opens the name for writing through the XML file operations, writes the printed
/// document and closes the file. A failed open, a short write or a failed close is
/// logged and answers false.
bool KestXmlSaveFile(const TiXmlDocument* document, const char* name, FileLocation location);
