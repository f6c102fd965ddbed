#pragma once
// Parsed path records and the engine's string splitter.

#include <string>
#include <vector>

/// A path parsed into its parts. "." is dropped and ".." folded; climbs that
/// cannot be folded stay at the front ("../../a").
class KestPath
{
public:
    std::vector<std::string> components;  ///< in order; a drive is the first component
    std::string fullPath;                 ///< the normalised path, '/' between components
    std::string drive;                    ///< "C:" or empty
    std::string fileName;                 ///< the last component
    std::string baseName;                 ///< the file name without its extension
    std::string extension;                ///< from the last '.' of the file name inclusive, or empty

    /// Parses the text into the record.
    void Set(const char* text);
    /// The normalised full path.
    const std::string& GetFullPath() const { return fullPath; }
    /// Fills out with the path leading from the directory base to target.
    static void MakeRelative(KestPath& out, const KestPath& target, const KestPath& base);

private:
    void Clear();
};

/// Appends the pieces of text between any of the delimiter characters to out (out
/// is not emptied first). With skipEmpty 1 empty pieces are left out.
void SplitString(const char* text, std::vector<std::string>& out, const char* delimiters, int skipEmpty);
