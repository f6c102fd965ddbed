// Font descriptions (BMFont ".fnt", its XML and its text form). The renderer's font needs a
// GL context for its page textures, so this target reads the description as the font's Load
// does before any texture is made, and then asks the parsed record what text drawing asks.
#include "KestFuzz.h"

#include "KestEngine/Base/Graphics/KestFont.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    std::unique_ptr<KestFontInfo> info(new KestFontInfo());
    if (!ParseFontDescription(reinterpret_cast<const char*>(data), size, "Fonts//", *info))
        return 0;
    unsigned sum = 0;
    for (int code = -1; code <= 256; ++code)
    {
        if (const FontGlyph* glyph = info->FindGlyph(code))
            sum += unsigned(glyph->xadvance);
        sum += unsigned(info->GetKerning(code, 'A')) + unsigned(info->GetKerning('V', code));
    }
    return sum == 0x7fffffffu ? 1 : 0;
}
