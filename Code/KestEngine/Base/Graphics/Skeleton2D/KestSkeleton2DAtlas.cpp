// Texture atlases in the libGDX/Spine text format:
//
//   (blank line)
//   page.png
//   size: 256,128            optional; the host may set the size instead
//   format: RGBA8888
//   filter: Linear,Linear
//   repeat: none             none, x, y or xy
//   region_name
//     rotate: false
//     xy: 2, 2
//     size: 64, 32           unrotated size of the packed image
//     split: 1, 1, 1, 1      optional nine-patch values
//     pad: 0, 0, 0, 0
//     orig: 70, 40           size before whitespace was stripped
//     offset: 3, 4
//     index: -1
//
// A blank line ends a page. Page keys come right after the page name; region keys are
// indented by the packer (unindented region keys are accepted too).

#include "KestEngine/Base/Graphics/Skeleton2D/KestSkeleton2D.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
// Walks a text of known length, which need not end in a zero byte. Parse() starts number at 0 and
// Next() raises it with each line it returns, so it holds the 1-based number of the latest line
// for the log messages.
struct LineReader
{
    const char* cursor;
    const char* end;
    int number;

    /// Next line without its end-of-line characters; false at the end of the text.
    bool Next(std::string* line)
    {
        // A closing newline does not produce an extra empty line: "a\nb\n" and "a\nb" both give
        // two lines.
        if (cursor >= end)
            return false;
        const char* start = cursor;
        while (cursor < end && *cursor != '\n')
            ++cursor;
        const char* stop = cursor;
        if (cursor < end)
            ++cursor;
        // Windows line ends leave a '\r' here. Trim() does not remove it, so without this loop it
        // would stay in page and region names, and a blank line would not look empty to Parse().
        while (stop > start && (stop[-1] == '\r'))
            --stop;
        line->assign(start, stop);
        ++number;
        return true;
    }
};

std::string Trim(const std::string& text)
{
    size_t first = 0, last = text.size();
    while (first < last && (text[first] == ' ' || text[first] == '\t'))
        ++first;
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t'))
        --last;
    return text.substr(first, last - first);
}

/// Comma-separated integers of a value; false when one is not a number.
bool ParseInts(const std::string& value, std::vector<int>* out)
{
    // An error part-way leaves the numbers read so far in the list, so its content counts only
    // after a true result.
    out->clear();
    const char* p = value.c_str();
    while (true)
    {
        while (*p == ' ' || *p == '\t')
            ++p;
        char* stop = nullptr;
        errno = 0;
        const long number = strtol(p, &stop, 10);
        // stop == p means no digits were found, which makes an empty value and a trailing comma
        // such as "1," fail. errno catches numbers too large for a long; the INT bounds matter
        // where long is wider than int.
        if (stop == p || errno != 0 || number < INT_MIN || number > INT_MAX)
            return false;
        out->push_back(static_cast<int>(number));
        p = stop;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == 0)
            return true;
        if (*p != ',')
            return false;
        ++p;
    }
}

/// Comma-separated words of a value, trimmed.
std::vector<std::string> SplitWords(const std::string& value)
{
    // An empty value gives one empty word rather than an empty list. PageKey() relies on the word
    // count to reject a filter that does not have exactly two words.
    std::vector<std::string> words;
    size_t start = 0;
    while (true)
    {
        const size_t comma = value.find(',', start);
        words.push_back(Trim(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            return words;
        start = comma + 1;
    }
}

// Exact, case-sensitive lookup. An unknown name leaves *format untouched, so the page keeps the
// format it had and PageKey() just logs.
bool ParseFormat(const std::string& name, KestSkelAtlasFormat* format)
{
    static const struct
    {
        const char* name;
        KestSkelAtlasFormat format;
    } kFormats[] = {
        {"Alpha", KestSkelAtlasFormat::Alpha},
        {"Intensity", KestSkelAtlasFormat::Intensity},
        {"LuminanceAlpha", KestSkelAtlasFormat::LuminanceAlpha},
        {"RGB565", KestSkelAtlasFormat::RGB565},
        {"RGBA4444", KestSkelAtlasFormat::RGBA4444},
        {"RGB888", KestSkelAtlasFormat::RGB888},
        {"RGBA8888", KestSkelAtlasFormat::RGBA8888},
    };
    for (const auto& entry : kFormats)
    {
        if (name == entry.name)
        {
            *format = entry.format;
            return true;
        }
    }
    return false;
}

// Same contract as ParseFormat(). PageKey() tries the minification word first, so a known first
// word is stored even if the second one turns out to be unknown.
bool ParseFilter(const std::string& name, KestSkelAtlasFilter* filter)
{
    static const struct
    {
        const char* name;
        KestSkelAtlasFilter filter;
    } kFilters[] = {
        {"Nearest", KestSkelAtlasFilter::Nearest},
        {"Linear", KestSkelAtlasFilter::Linear},
        {"MipMap", KestSkelAtlasFilter::MipMap},
        {"MipMapNearestNearest", KestSkelAtlasFilter::MipMapNearestNearest},
        {"MipMapLinearNearest", KestSkelAtlasFilter::MipMapLinearNearest},
        {"MipMapNearestLinear", KestSkelAtlasFilter::MipMapNearestLinear},
        {"MipMapLinearLinear", KestSkelAtlasFilter::MipMapLinearLinear},
    };
    for (const auto& entry : kFilters)
    {
        if (name == entry.name)
        {
            *filter = entry.filter;
            return true;
        }
    }
    return false;
}

// Keys listed here pass Parse(); those without a branch in RegionKey(), such as "bounds", are
// accepted but set nothing. Their values must still be integers.
bool IsRegionKey(const std::string& key)
{
    static const char* const kKeys[] = {"rotate", "xy", "size", "split", "pad", "orig", "offset", "index", "bounds", "offsets"};
    for (const char* known : kKeys)
    {
        if (key == known)
            return true;
    }
    return false;
}

// Fills an atlas in one pass over the text. A page or region stays pending in m_Page or m_Region
// while its keys arrive, and is completed by FinishPageHeader() or FinishRegion() when the next
// name, a blank line or the end of the text shows that no more keys follow. The atlas owns both
// kinds of object through unique_ptr, so the raw pointers here stay valid while its vectors grow.
// One parser serves one text.
class AtlasParser
{
public:
    AtlasParser(KestSkelAtlas* atlas, const char* dir) : m_Atlas(atlas), m_Dir(dir ? dir : "") {}

    bool Parse(const char* text, size_t length)
    {
        LineReader reader = {text, text + length, 0};
        std::string raw;
        bool expectPage = true;
        while (reader.Next(&raw))
        {
            m_Line = reader.number;
            const std::string line = Trim(raw);
            if (line.empty())
            {
                // Both calls do nothing when nothing is pending, so several blank lines in a row
                // are harmless. The region goes first because it belongs to the page being closed.
                if (!FinishRegion() || !FinishPageHeader())
                    return false;
                expectPage = true;
                continue;
            }
            // Tested before the search for a colon, so a page name may contain one; a region name
            // may not, as it would be taken for a key.
            if (expectPage)
            {
                if (!FinishRegion() || !FinishPageHeader())
                    return false;
                std::unique_ptr<KestSkelAtlasPage> page(new KestSkelAtlasPage());
                page->name = line;
                page->atlas = m_Atlas;
                m_Page = page.get();
                m_Atlas->pages.push_back(std::move(page));
                m_bInHeader = true;
                expectPage = false;
                continue;
            }
            const size_t colon = line.find(':');
            // Taken from raw because line is already trimmed. raw[0] exists here: an empty raw
            // line has been handled above.
            const bool indented = raw[0] == ' ' || raw[0] == '\t';
            if (colon == std::string::npos)
            {
                // A region name.
                if (!FinishRegion() || !FinishPageHeader())
                    return false;
                // The page header was finished just above, so the host has had its chance to set
                // the page size before this region's texture coordinates are computed from it.
                std::unique_ptr<KestSkelAtlasRegion> region(new KestSkelAtlasRegion());
                region->name = line;
                region->page = m_Page;
                m_Region = region.get();
                // These flags describe the pending region alone. Without the reset, a region
                // lacking "xy" would pass on the strength of the one before it.
                m_bHasXY = m_bHasSize = m_bHasOrig = false;
                m_Atlas->regions.push_back(std::move(region));
                continue;
            }
            const std::string key = Trim(line.substr(0, colon));
            const std::string value = Trim(line.substr(colon + 1));
            // "size" is both a page key and a region key. Before the first region name an
            // unindented "size" sets the page; afterwards m_bInHeader is false and it sets the
            // region, indented or not.
            if (m_bInHeader && !indented)
            {
                if (!PageKey(key, value))
                    return false;
                continue;
            }
            // m_Region is null between a page name and its first region name, so an indented key
            // in the header ends up here and fails the read.
            if (!m_Region || !IsRegionKey(key))
                return Fail("unexpected line");
            if (!RegionKey(key, value))
                return false;
        }
        // The text may end without a blank line, so the last region and a page without regions
        // still have to be completed here.
        if (!FinishRegion() || !FinishPageHeader())
            return false;
        if (m_Atlas->pages.empty())
            return Fail("no pages");
        return true;
    }

private:
    // Returns false so that callers can log and leave in one statement.
    bool Fail(const char* what)
    {
        KestLog(3, "Atlas: %s at line %d", what, m_Line);
        return false;
    }

    bool PageKey(const std::string& key, const std::string& value)
    {
        std::vector<int> numbers;
        if (key == "size")
        {
            if (!ParseInts(value, &numbers) || numbers.size() != 2 || numbers[0] < 0 || numbers[1] < 0)
                return Fail("bad page size");
            m_Page->width = numbers[0];
            m_Page->height = numbers[1];
        }
        else if (key == "format")
        {
            if (!ParseFormat(value, &m_Page->format))
                KestLog(2, "Atlas: unknown format \"%s\" at line %d", value.c_str(), m_Line);
        }
        else if (key == "filter")
        {
            const std::vector<std::string> words = SplitWords(value);
            if (words.size() != 2 || !ParseFilter(words[0], &m_Page->minFilter) ||
                !ParseFilter(words[1], &m_Page->magFilter))
                KestLog(2, "Atlas: unknown filter \"%s\" at line %d", value.c_str(), m_Line);
        }
        else if (key == "repeat")
        {
            // Both directions are reset first, so "x" repeats horizontally and clamps vertically,
            // and an unknown word clamps both.
            m_Page->uWrap = KestSkelAtlasWrap::ClampToEdge;
            m_Page->vWrap = KestSkelAtlasWrap::ClampToEdge;
            if (value == "x")
                m_Page->uWrap = KestSkelAtlasWrap::Repeat;
            else if (value == "y")
                m_Page->vWrap = KestSkelAtlasWrap::Repeat;
            else if (value == "xy")
                m_Page->uWrap = m_Page->vWrap = KestSkelAtlasWrap::Repeat;
            else if (value != "none")
                KestLog(2, "Atlas: unknown repeat \"%s\" at line %d", value.c_str(), m_Line);
        }
        // Other page keys (premultiplied alpha and later additions) do not affect us.
        return true;
    }

    bool RegionKey(const std::string& key, const std::string& value)
    {
        KestSkelAtlasRegion& region = *m_Region;
        std::vector<int> numbers;
        if (key == "rotate")
        {
            // Accepts the words and also a number of degrees. 90 and -270 are the same turn, so
            // both give true, while 0 gives false.
            if (value == "true")
                region.rotate = true;
            else if (value == "false")
                region.rotate = false;
            else if (ParseInts(value, &numbers) && numbers.size() == 1)
                region.rotate = numbers[0] == 90 || numbers[0] == -270;
            else
                return Fail("bad rotate value");
            return true;
        }
        if (!ParseInts(value, &numbers))
            return Fail("bad number");
        if (key == "xy" || key == "size" || key == "orig" || key == "offset")
        {
            if (numbers.size() != 2)
                return Fail("expected two numbers");
            // An offset may be negative; a position or size may not, because FinishRegion() turns
            // those into texture coordinates.
            if (key != "offset" && (numbers[0] < 0 || numbers[1] < 0))
                return Fail("negative position or size");
        }
        if (key == "xy")
        {
            region.x = numbers[0];
            region.y = numbers[1];
            m_bHasXY = true;
        }
        else if (key == "size")
        {
            region.width = numbers[0];
            region.height = numbers[1];
            m_bHasSize = true;
        }
        else if (key == "orig")
        {
            region.originalWidth = numbers[0];
            region.originalHeight = numbers[1];
            m_bHasOrig = true;
        }
        else if (key == "offset")
        {
            region.offsetX = numbers[0];
            region.offsetY = numbers[1];
        }
        else if (key == "index")
        {
            if (numbers.size() != 1)
                return Fail("expected one number");
            region.index = numbers[0];
        }
        else if (key == "split" || key == "pad")
        {
            if (numbers.size() != 4)
                return Fail("expected four numbers");
            (key == "split" ? region.splits : region.pads) = numbers;
        }
        // "bounds" / "offsets" of newer packers are not used by this format's readers.
        return true;
    }

    /// Creates the page's texture once its header is complete (before its regions).
    bool FinishPageHeader()
    {
        // Makes the call harmless when the header is already complete, so createPageTexture runs
        // at most once for a page.
        if (!m_Page || !m_bInHeader)
            return true;
        m_bInHeader = false;
        const KestSkelHost& host = KestSkelGetHost();
        if (host.createPageTexture)
        {
            // CreateFromFile() passes a directory that ends in its separator, while a caller of
            // Create() may leave it off: "ui" and "ui/" both lead to "ui/page.png".
            std::string path = m_Dir;
            if (!path.empty() && path.back() != '/' && path.back() != '\\')
                path += '/';
            path += m_Page->name;
            host.createPageTexture(m_Page, path.c_str());
        }
        // Checked after the host call, since the host may have filled in the size. A page without
        // one is reported but does not fail the read.
        if (m_Page->width <= 0 || m_Page->height <= 0)
            KestLog(2, "Atlas: page \"%s\" has no size; its texture coordinates are 0", m_Page->name.c_str());
        return true;
    }

    bool FinishRegion()
    {
        if (!m_Region)
            return true;
        KestSkelAtlasRegion& region = *m_Region;
        // Cleared before the checks, so the region is not finished a second time. The object
        // itself stays in the atlas, and the reference above remains valid.
        m_Region = nullptr;
        if (!m_bHasXY || !m_bHasSize)
        {
            KestLog(3, "Atlas: region \"%s\" lacks its position or size (line %d)", region.name.c_str(), m_Line);
            return false;
        }
        // Without "orig" nothing was stripped, so the original size equals the packed image's
        // unrotated size.
        if (!m_bHasOrig)
        {
            region.originalWidth = region.width;
            region.originalHeight = region.height;
        }
        const KestSkelAtlasPage* page = region.page;
        // Guards the divisions below. On a page without a size the coordinates keep their initial
        // values.
        if (page && page->width > 0 && page->height > 0)
        {
            const float pageWidth = static_cast<float>(page->width), pageHeight = static_cast<float>(page->height);
            // A rotated image occupies height x width pixels in the page.
            const int packedWidth = region.rotate ? region.height : region.width;
            const int packedHeight = region.rotate ? region.width : region.height;
            // On a 256 x 128 page, a 64 x 32 region at 2, 2 gets u = 2/256, v = 2/128, u2 = 66/256
            // and v2 = 34/128. If it is rotated, the packed size is 32 x 64, which gives u2 =
            // 34/256 and v2 = 66/128.
            region.u = region.x / pageWidth;
            region.v = region.y / pageHeight;
            // Summed as floats: a position near the int limit must not overflow.
            region.u2 = (static_cast<float>(region.x) + static_cast<float>(packedWidth)) / pageWidth;
            region.v2 = (static_cast<float>(region.y) + static_cast<float>(packedHeight)) / pageHeight;
        }
        return true;
    }

    KestSkelAtlas* m_Atlas;
    std::string m_Dir;
    KestSkelAtlasPage* m_Page = nullptr;
    KestSkelAtlasRegion* m_Region = nullptr;
    bool m_bInHeader = false;
    bool m_bHasXY = false;
    bool m_bHasSize = false;
    bool m_bHasOrig = false;
    int m_Line = 0;
};
}  // namespace

// Returns a new atlas that the caller must delete, or null after logging. An empty text also gives
// null, because Parse() demands at least one page.
KestSkelAtlas* KestSkelAtlas::Create(const char* text, size_t length, const char* dir, void* rendererObject)
{
    if (!text)
    {
        KestLog(3, "Atlas: no text");
        return nullptr;
    }
    KestSkelAtlas* atlas = new KestSkelAtlas();
    atlas->rendererObject = rendererObject;
    AtlasParser parser(atlas, dir);
    if (!parser.Parse(text, length))
    {
        // The destructor hands back the textures of pages created before the error, so a failed
        // read does not leave them with the host.
        delete atlas;
        return nullptr;
    }
    return atlas;
}

KestSkelAtlas* KestSkelAtlas::CreateFromFile(const char* path, void* rendererObject)
{
    if (!path)
    {
        KestLog(3, "Atlas: no file name");
        return nullptr;
    }
    int length = 0;
    char* text = KestSkelReadFile(path, &length);
    if (!text)
    {
        KestLog(3, "Atlas: cannot read \"%s\"", path);
        return nullptr;
    }
    const char* slash = strrchr(path, '/');
    const char* backslash = strrchr(path, '\\');
    // In a path that mixes both separators the later one ends the directory: "a/b\c.atlas" gives
    // "a/b\". A bare file name gives an empty directory.
    if (backslash && (!slash || backslash > slash))
        slash = backslash;
    const std::string dir = slash ? std::string(path, slash + 1) : std::string();
    KestSkelAtlas* atlas = Create(text, length > 0 ? static_cast<size_t>(length) : 0, dir.c_str(), rendererObject);
    // The parser copied the names and numbers it needs, so nothing in the atlas points into this
    // buffer.
    free(text);
    if (!atlas)
        KestLog(3, "Atlas: \"%s\" could not be read", path);
    return atlas;
}

// Textures are released while the page objects still exist; the members, and with them the pages
// and regions, are destroyed after this body.
KestSkelAtlas::~KestSkelAtlas()
{
    const KestSkelHost& host = KestSkelGetHost();
    if (host.disposePageTexture)
    {
        for (std::unique_ptr<KestSkelAtlasPage>& page : pages)
        {
            // Pages whose texture was never made (or failed) have nothing to release.
            if (page->rendererObject)
                host.disposePageTexture(page.get());
        }
    }
}

// Linear search in file order, so the first of several regions with the same name wins. The atlas
// keeps ownership of the result, which must not be used after the atlas is deleted.
KestSkelAtlasRegion* KestSkelAtlas::FindRegion(const char* name) const
{
    if (!name)
        return nullptr;
    for (const std::unique_ptr<KestSkelAtlasRegion>& region : regions)
    {
        if (region->name == name)
            return region.get();
    }
    return nullptr;
}
