#pragma once
// The outside services' log on Linux: every call the glue makes to a stood-in service is one
// line in "ServiceLog.txt" in the documents folder (when a main file system is installed)
// and in the engine log. Keys, tokens and secrets are never written: the glue passes only
// their names. Every line is written escaped (EscapeForLog). Lines written before the
// documents folder can be opened wait (the first kPendingLimit of them) and go to the file
// ahead of the first line that reaches it. Any thread.

#include "KestEngine/Base/File/KestFileSystem.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

/// A log file of the documents folder that lines are appended to ("ServiceLog.txt",
/// "Analytics.log"): opened for each append (OpenOwnFile: a regular file of this program's
/// alone, judged on the descriptor written), so a file moved away or another documents folder is
/// followed. What keeps lines out of it is said once in the engine log, never at every line:
/// something other than a file at its name (a FIFO, a folder, a link) keeps them out for the rest
/// of the run; any other failure (no permission, a full disk) is said once, and again only after
/// a line has gone in since. Not thread-safe: its owner's lock covers it.
class DocumentsLogFile
{
public:
    explicit DocumentsLogFile(const char* name) : m_Name(name) {}

    enum Result
    {
        kWritten,      ///< the bytes are in the file (or as many as a failing write took: never twice)
        kNotWritten,   ///< not now (no file system, the file cannot be opened or written)
        kRefused,      ///< never this run: something other than a file stands at the name
    };
    /// Appends the bytes to the file in the main file system's documents folder. Makes no
    /// allocation unless it fails.
    Result Append(const char* bytes, size_t length);

private:
    /// Says once (per path, until a line goes in) why the lines do not reach the file.
    void SayFailure(const std::string& path, const std::string& why);

    const char* m_Name;
    std::string m_RefusedPath;  // refused for the rest of the run
    std::string m_FailingPath;  // its failure said; cleared by a line that goes in
};

class ServiceLog
{
public:
    static const char* GetFileName() { return "ServiceLog.txt"; }

    /// One line, printf-style.
    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));

    /// Lines kept back while the file cannot be opened; later ones are dropped from the file.
    static constexpr size_t kPendingLimit = 256;

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Pending;  // not yet in the file, oldest first
    DocumentsLogFile m_File{GetFileName()};
};

ServiceLog& GetServiceLog();

/// How a log judges the character a text starts with.
enum class LogCharacter
{
    kPrintable,  ///< printable UTF-8 text, written as it is
    kControl,    ///< a C0 control, DEL or a C1 control (U+0080 to U+009F: a terminal's CSI is one)
    kFormat,     ///< a character that is not drawn but moves text on a terminal or in an editor: a line
                 ///< or paragraph separator, a mark or change of writing direction, a byte-order mark
    kNotUtf8,    ///< a byte that does not begin well-formed UTF-8 (another encoding's, such as Latin-1's;
                 ///< an overlong form, a surrogate, a sequence cut short)
};
/// The character at text (length bytes left, at least 1): how a log judges it, and its length in
/// bytes (1 for a byte that is not UTF-8).
LogCharacter ReadLogCharacter(const char* text, size_t length, size_t* bytes);

/// The text as a log writes it: printable UTF-8 as it is, a backslash doubled, "\n", "\r" and "\t"
/// for those, and "\xNN" for every other byte of a character that is not printable UTF-8 text, so
/// nothing in it can start a log line of its own, reach a terminal as a control sequence, or read
/// as an escape it was not: the escaped text reads back to the bytes one way.
std::string EscapeForLog(const std::string& text);
/// The most bytes EscapeForLog writes for one byte of the text ("\xNN").
constexpr size_t kMostEscapedBytesPerByte = 4;
/// The same into out (capacity bytes, its 0 included), cut before the first character whose form
/// does not fit; answers the bytes written. Makes no allocation.
size_t EscapeForLog(const char* text, size_t length, char* out, size_t capacity);
