// Sprite sheet descriptions (".ini", root "TextureInfo") and sprite animation files (".ini",
// "animation"), both parsed with pugixml. The input is read as both, from the same file.
#include "KestFuzz.h"

#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/Graphics/KestTexture.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    if (!KestFuzzWriteFile("Sprites/fuzz.ini", data, size))
        return 0;
    std::unique_ptr<TextureInfo> info(new TextureInfo());
    if (ReadSheetDescription(*info, "Sprites/fuzz.ini"))
    {
        // What a sprite asks of its sheet, inside and just outside the frame list.
        float sum = 0.0f;
        for (int index = -1; index <= info->NumberOfFrames && index < 70000; ++index)
            for (int mode = 0; mode < 3; ++mode)
                sum += GetSheetFrameWidth(info.get(), index, mode) + GetSheetFrameHeight(info.get(), index, mode);
        (void)sum;
    }
    std::unique_ptr<SpriteAnimationInfo> record(new SpriteAnimationInfo());
    ReadSpriteAnimation("Sprites/fuzz.ini", *record);
    return 0;
}
