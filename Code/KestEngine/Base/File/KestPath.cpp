/*
 * Turns path text into a normalised record and derives relative paths from such records. Set
 * splits the text, folds "." and "..", joins the rest with '/', then splits that result again to
 * fill the fields. MakeRelative compares two parsed records and passes its result back through
 * Set.
 */
#include "KestEngine/Base/File/KestPath.h"

#include <cstring>

void SplitString(const char* text, std::vector<std::string>& out, const char* delimiters, int skipEmpty)
{
    if (!text)
        return;
    const char* delims = delimiters ? delimiters : "";
    const char* start = text;
    for (const char* p = text;; ++p)
    {
        bool atEnd = (*p == 0);
        if (atEnd || std::strchr(delims, *p))
        {
            size_t len = size_t(p - start);
            // With skipEmpty 0, "a//b" split at '/' gives "a", "" and "b", and an empty text gives
            // one empty piece.
            if (len > 0 || !skipEmpty)
                out.push_back(std::string(start, len));
            if (atEnd)
                break;
            start = p + 1;
        }
    }
}

// Set needs this because splitting appends to components, and drive and extension are assigned
// only when the path has them.
void KestPath::Clear()
{
    components.clear();
    fullPath.clear();
    drive.clear();
    fileName.clear();
    baseName.clear();
    extension.clear();
}

namespace
{
// Splits a path at '\' and '/', taking "X:" at its start as the drive (and first component).
void SplitPath(const std::string& text, std::vector<std::string>& out, std::string& drive)
{
    if (text.size() >= 2 && text[1] == ':')
    {
        drive = text.substr(0, 2);
        out.push_back(drive);
        SplitString(text.c_str() + 2, out, "\\/", 1);
    }
    else
    {
        SplitString(text.c_str(), out, "\\/", 1);
    }
}
} // namespace

void KestPath::Set(const char* text)
{
    // The text must not point into this record's own strings, which are emptied before it is read.
    Clear();
    if (!text || !*text)
        return;

    std::vector<std::string> pieces;
    std::string firstDrive;
    SplitPath(text, pieces, firstDrive);

    // Fold from the last component to the first so that each ".." eats the
    // nearest real component before it.
    int pending = 0;
    std::vector<const std::string*> kept;
    for (size_t i = pieces.size(); i-- > 0;)
    {
        const std::string& c = pieces[i];
        if (c == ".")
            continue;
        if (c == "..")
        {
            ++pending;
            continue;
        }
        // For "a/b/../../../c", c is kept, three climbs are counted, b and a use up two, and the
        // one left gives "../c".
        if (pending > 0)
        {
            --pending;
            continue;
        }
        kept.push_back(&c);
    }
    std::string full;
    for (int i = 0; i < pending; ++i)
    {
        if (!full.empty())
            full += "/";
        full += "..";
    }
    for (size_t i = kept.size(); i-- > 0;)
    {
        if (!full.empty())
            full += "/";
        full += *kept[i];
    }
    fullPath = full;

    SplitPath(fullPath, components, drive);
    if (!components.empty())
        fileName = components.back();
    // The last dot decides: "a.tar.gz" gives "a.tar" and ".gz".
    size_t dot = fileName.rfind('.');
    if (dot != std::string::npos)
    {
        extension = fileName.substr(dot);
        baseName = fileName.substr(0, dot);
    }
    else
    {
        baseName = fileName;
    }
}

void KestPath::MakeRelative(KestPath& out, const KestPath& target, const KestPath& base)
{
    size_t common = 0;
    while (common < target.components.size() && common < base.components.size() &&
           target.components[common] == base.components[common])
        ++common;
    std::string result;
    // One climb for each base component past the shared start: from "a/d" to "a/b/c.txt" the
    // result is "../b/c.txt".
    for (size_t i = common; i < base.components.size(); ++i)
    {
        if (!result.empty())
            result += "/";
        result += "..";
    }
    for (size_t i = common; i < target.components.size(); ++i)
    {
        if (!result.empty())
            result += "/";
        result += target.components[i];
    }
    // The result is complete by now, so out may be the same object as target or base.
    out.Set(result.c_str());
}
