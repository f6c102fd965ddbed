// The nesting count taken before every TinyXML parse, held against TinyXML itself: a text the
// count lets through is parsed, and the tree TinyXML builds (or had built when it failed) must
// never be deeper than the count said. A deeper tree would mean the count can be fooled, and a
// text nested past the limit could then reach TinyXML's recursion.
#include "KestFuzz.h"

#include "KestEngine/Base/Misc/KestTinyXml.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace
{
int TreeDepth(const TiXmlNode* root)
{
    int deepest = 0;
    std::vector<std::pair<const TiXmlNode*, int>> open = {{root, 0}};
    while (!open.empty())
    {
        const std::pair<const TiXmlNode*, int> at = open.back();
        open.pop_back();
        for (const TiXmlNode* child = at.first->FirstChild(); child; child = child->NextSibling())
            if (child->ToElement())
            {
                if (at.second + 1 > deepest)
                    deepest = at.second + 1;
                open.push_back({child, at.second + 1});
            }
    }
    return deepest;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    const char* text = reinterpret_cast<const char*>(data);
    const int counted = KestXmlNestingDepth(text, size);
    if (counted > kKestXmlMostNesting)
    {
        TiXmlDocument refused;
        if (KestXmlParseText(&refused, text, size, "fuzz.xml", nullptr) || !KestXmlRefusedAsTooDeep(&refused))
        {
            std::fprintf(stderr, "xml nesting: a text counted too deep was parsed\n");
            std::abort();
        }
        return 0;
    }
    // TinyXML as the engine calls it, on the same bytes (zeros after them).
    std::vector<char> buffer(text, text + size);
    buffer.resize(size + kKestXmlTextPadding, 0);
    TiXmlDocument document;
    document.Parse(buffer.data(), nullptr, TIXML_DEFAULT_ENCODING);
    const int built = TreeDepth(&document);
    if (built > counted)
    {
        std::fprintf(stderr, "xml nesting: TinyXML went %d levels down where %d were counted\n", built, counted);
        std::abort();
    }
    return 0;
}
