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

/// The deepest nesting of elements a text the engine parses may have. TinyXML recurses once
/// for every level it goes down, so a text nested tens of thousands of levels deep would
/// overflow the stack of the thread that parses it; the files the game ships nest under a
/// dozen levels and the ones it writes fewer still.
constexpr int kKestXmlMostNesting = 256;

/// How deep the elements of the length bytes of text nest, as TinyXML reads them, found in
/// one pass with neither recursion nor allocation. Comments, CDATA sections, declarations,
/// DOCTYPE and other "<!" and "<?" parts, quoted attribute values, entities and (once the
/// text is known as UTF-8) multi-byte characters are stepped over exactly as TinyXML steps
/// over them, so nothing in them is counted; an end tag must match its element. Where TinyXML
/// would stop with an error, counting stops too (the parse fails there without going deeper).
/// The count stops at kKestXmlMostNesting + 1. Bytes from length on are read as zero.
int KestXmlNestingDepth(const char* text, size_t length);
/// Whether the text nests its elements deeper than kKestXmlMostNesting levels.
inline bool KestXmlNestsTooDeep(const char* text, size_t length)
{
    return KestXmlNestingDepth(text, length) > kKestXmlMostNesting;
}
/// Whether the document's last parse was refused because its text nested too deep (its
/// error is then TinyXML's generic one, which TinyXML's own parse never sets).
bool KestXmlRefusedAsTooDeep(const TiXmlDocument* document);

/// Parses the length bytes of text at the start of buffer, which must hold at least
/// length + kKestXmlTextPadding bytes: the padding is zeroed here and line ends are
/// normalised in place first. Every buffer the engine parses goes through here. A text that
/// nests deeper than kKestXmlMostNesting is refused before TinyXML sees it, and logged with
/// the name when one is given. On failure answers false and, when errorText is given, stores
/// TinyXML's description (or that the text nests too deep).
bool KestXmlParseBuffer(TiXmlDocument* document, char* buffer, size_t length, std::string* errorText,
                        const char* name = nullptr);

/// Parses a copy of the length bytes of text (which need not end in a zero) through
/// KestXmlParseBuffer: the way to parse a text held in memory, never TiXmlDocument::Parse.
/// The name, when given, is the file the text came from, for the log.
bool KestXmlParseText(TiXmlDocument* document, const char* text, size_t length, const char* name,
                      std::string* errorText);

/// Reads everything from the handle's position to its end through the main file
/// system (which routes stdio, memory and archive handles) and parses it into the
/// document. The handle stays open. On failure answers false and, when errorText is
/// given, stores TinyXML's description of what went wrong. The name, when given, is the
/// file's, for the log.
bool KestXmlLoadFromHandle(TiXmlDocument* document, FileHandle handle, std::string* errorText,
                           const char* name = nullptr);

/// Logs that the named file opened but did not parse: its name, the parser's error and, when
/// the parser got into the text (row above 0), the line and column where it stopped.
void KestXmlLogParseFailure(const char* name, const char* error, int row, int column);
/// The same from a document TinyXML failed to parse. A document refused as too deep was
/// logged as it was refused and is not logged again.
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
