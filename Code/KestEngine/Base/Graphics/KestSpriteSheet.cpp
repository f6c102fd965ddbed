/*
 * Turns sprite files, sheet descriptions and raw image data into sprites that scene handles can
 * draw. A sheet description is XML parsed into a TextureInfo, whose frame sizes, divided by the
 * texture scale, later give pivots and bounds. KestSpriteResource creates or takes over a texture,
 * fills its SpriteInfo from the texture and, for an animation file, from a parsed
 * SpriteAnimationInfo, then marks itself ready. Binding a handle afterwards gives it an instance
 * and, in pixel mode, bounds. Both must come after the texture exists, because measurements read
 * its TextureInfo and yield 0 without one. RegisterSpriteTypes hooks the sheet reader and the
 * handle type into the engine.
 */
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"

#include "KestEngine/Base/Graphics/KestGraphics.h"      // Required for: CreateTexture, CreateTextureFromMemory
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Misc/KestCoreFunctions.h"     // Required for: StrICmp
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"  // Required for: KestScopedLock

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// [SECTION] KestFileBuffer and KestScopedPugiDocument
// ---------------------------------------------------------------------------

bool KestFileBuffer::ReadWholeFile(KestFileSystem* fileSystem, FileHandle* file, const char* nameForLog)
{
    // Dropping the old block first lets one buffer be reused without leaking, and means each
    // failure below leaves the buffer empty.
    ReleaseData();
    if (!fileSystem || !file || *file == 0)
        return false;
    const char* name = nameForLog ? nameForLog : "";
    const uint32_t size = fileSystem->GetFileSize(file);
    // The size is checked before the allocation, so neither an empty file nor one above kMaxBytes
    // reaches malloc.
    if (size == 0 || size > kMaxBytes)
    {
        KestLog(3, "ERROR: File %s has a size of %u bytes, which cannot be read!", name, size);
        return false;
    }
    m_Data = static_cast<uint8_t*>(std::malloc(size));
    if (!m_Data)
    {
        KestLog(3, "ERROR: Out of memory reading %u bytes of %s!", size, name);
        return false;
    }
    m_Size = size;
    // With an element size of 1 the result is compared as a byte count, so a partly read file is
    // refused instead of being parsed with an uninitialised tail.
    if (fileSystem->Read(m_Data, 1, size, file) != size)
    {
        KestLog(3, "ERROR: Short read of %s!", name);
        ReleaseData();
        return false;
    }
    return true;
}

// Can be called repeatedly: free accepts a null pointer, and pointer and size are reset together
// so that they never disagree.
void KestFileBuffer::ReleaseData()
{
    std::free(m_Data);
    m_Data = nullptr;
    m_Size = 0;
}

// Copies the file name but cannot report failure, so a name that does not fit is stored as empty
// and remembered in m_bNameFits, which Load turns into an error. An array of N bytes takes at most
// N - 1 characters plus the terminator.
KestScopedPugiDocument::KestScopedPugiDocument(const char* fileName, OpenMode openMode, FileHandle openFile)
    : m_OpenFile(openFile), m_OpenMode(openMode), m_bNameFits(true)
{
    const char* name = fileName ? fileName : "";
    if (std::strlen(name) >= sizeof(m_FileName))
    {
        m_bNameFits = false;
        m_FileName[0] = '\0';
        return;
    }
    std::strcpy(m_FileName, name);
}

// Returns 1 when the XML was read and parsed, 0 otherwise. A handle passed to the constructor is
// read but left open for its owner; one opened here is closed here.
int KestScopedPugiDocument::Load()
{
    if (!m_bNameFits)
    {
        LogError("ERROR: XML file name too long!");
        return 0;
    }
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs)
        return 0;
    FileHandle file = m_OpenFile;
    const bool openedHere = (file == 0);
    if (openedHere)
    {
        file = fs->Open(m_FileName, m_OpenMode, FileLocationBundle, 1);
        if (file == 0)
            return 0;
    }
    KestFileBuffer buffer;
    const bool read = buffer.ReadWholeFile(fs, &file, m_FileName);
    // Closing comes before the check of the read result, so a failed read does not leak the
    // handle.
    if (openedHere)
        fs->Close(&file);
    if (!read)
        return 0;
    // load_buffer parses a private copy of the bytes, which is why the buffer can be released
    // while the document stays in use.
    pugi::xml_parse_result result =
        m_Document.load_buffer(buffer.GetData(), buffer.GetSize(), pugi::parse_default, pugi::encoding_auto);
    buffer.ReleaseData();
    return result.status == pugi::status_ok ? 1 : 0;
}

// ---------------------------------------------------------------------------
// [SECTION] Sheet descriptions
// ---------------------------------------------------------------------------

namespace
{

/// Largest collision mask read: a mask holds one bit per pixel of a texture of at most 8192 x 8192.
const uint32_t kMaxMaskBytes = 8192u * 8192u / 8u;

/// The folder of a file name: everything up to and including its last '/' or '\'.
size_t FolderLength(const char* name)
{
    // Example: "art/ui/a.xml" gives 7, the length of "art/ui/", and "a.xml" gives 0. The result
    // can be used directly as a count of characters to copy.
    size_t length = 0;
    for (size_t i = 0; name[i]; ++i)
    {
        if (name[i] == '/' || name[i] == '\\')
            length = i + 1;
    }
    return length;
}

bool WordIs(const char* text, const char* word)
{
    return StrICmp(text, word) == 0;
}

/// Reads the whole mask file; an empty vector when it does not open or read.
void ReadCollisionMask(std::vector<uint8_t>& mask, const char* path)
{
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs)
        return;
    FileHandle file = fs->Open(path, OpenModeRead, FileLocationBundle, 1);
    if (file == 0)
        return;
    const uint32_t size = fs->GetFileSize(&file);
    // Checked before the vector is sized, so a damaged file cannot force a huge allocation. The
    // limit works out at 8388608 bytes, which is itself still accepted.
    if (size == 0 || size > kMaxMaskBytes)
    {
        KestLog(3, "ERROR: Collision mask %s has a size of %u bytes, which cannot be read!", path, size);
        fs->Close(&file);
        return;
    }
    mask.resize(size);
    if (fs->Read(mask.data(), 1, size, &file) != size)
    {
        KestLog(3, "ERROR: Short read of the collision mask %s!", path);
        mask.clear();
    }
    fs->Close(&file);
}

/// "Flipped" counts when its text begins with '1', 't', 'T', 'y' or 'Y'.
bool ReadFlippedText(const char* text)
{
    return text && (text[0] == '1' || text[0] == 't' || text[0] == 'T' || text[0] == 'y' || text[0] == 'Y');
}

/// A sheet scale divides every frame size: only finite positive values make sense.
bool IsUsableScale(float value)
{
    return std::isfinite(value) && value > 0.0f;
}

}  // namespace

// Installed as the engine's sheet reader by RegisterSpriteTypes. Returns false when the document
// does not load, has no TextureInfo root or declares a bad frame count; other unusable content is
// skipped or replaced by a default. Fields are written as they are read, so after false the info
// may be partly updated.
bool ReadSheetDescription(TextureInfo& info, const char* fileName)
{
    // Emptied before anything can fail, so a mask from an earlier read never outlives a failed one
    // or a description that names no mask.
    info.CollisionMask.clear();
    info.CollisionMask.shrink_to_fit();

    KestScopedPugiDocument document(fileName, OpenModeRead);
    if (document.Load() != 1)
        return false;
    pugi::xml_node root = document.GetDocument().child("TextureInfo");
    if (!root)
        return false;

    // Optional attributes follow one pattern: when absent, the value already in info stays. Text
    // that is neither true nor false also leaves this flag as it was, with a log line.
    if (pugi::xml_attribute attribute = root.attribute("AlreadyAspectCorrect"))
    {
        const char* text = attribute.value();
        if (WordIs(text, "true") || WordIs(text, "1"))
            info.AlreadyAspectCorrect = true;
        else if (WordIs(text, "false") || WordIs(text, "0"))
            info.AlreadyAspectCorrect = false;
        else
            KestLog(1, "Attribute '%s' not true of false, was '%s'!", "AlreadyAspectCorrect", text);
    }
    if (pugi::xml_attribute attribute = root.attribute("FrameBorder"))
        info.FrameBorder = attribute.as_int();

    // The frame count sizes the frame list: a damaged count must not size a huge one.
    const int frameCount = root.attribute("NumberOfFrames") ? root.attribute("NumberOfFrames").as_int() : 1;
    // Zero frames is a legal count and gives an empty list; GetSheetFrame then answers every index
    // with Invalid().
    if (frameCount < 0 || frameCount > kMaxSheetFrames)
    {
        KestLog(3, "ERROR: Sheet description %s declares %d frames (0 to %d allowed)!", fileName ? fileName : "",
                frameCount, kMaxSheetFrames);
        return false;
    }
    info.NumberOfFrames = frameCount;
    info.Frames.resize(size_t(frameCount), KestTextureFrame::Invalid());

    // pugixml returns an empty string for a missing attribute, so the test below covers both a
    // missing and an empty mask name.
    const char* maskName = root.attribute("CollisionMask").value();
    if (maskName[0] != '\0')
    {
        // The mask lies beside the description. At the top of the asset tree the folder is
        // empty and the name stands alone (a leading '/' would name a file outside the assets).
        const char* description = fileName ? fileName : "";
        const size_t folder = FolderLength(description);
        std::string path(description, folder);
        if (folder > 0 && path.back() != '/' && path.back() != '\\')
            path += '/';
        path += maskName;
        // A mask that is too long to name, or that cannot be read, does not fail the description;
        // the mask simply stays empty.
        if (path.size() >= size_t(KestMaxPath))
            KestLog(3, "ERROR: Collision mask path %s is too long!", path.c_str());
        else
            ReadCollisionMask(info.CollisionMask, path.c_str());
    }

    if (pugi::xml_attribute attribute = root.attribute("Filter"))
    {
        // Unlike a missing attribute, an unknown word does change the field: it selects nearest
        // filtering. Format, BlendMode and Compression below likewise fall back to their default
        // when the word is not recognised.
        const char* text = attribute.value();
        info.Filter = WordIs(text, "Bilinear") ? kTextureFilterBilinear
                      : WordIs(text, "Trilinear") ? kTextureFilterTrilinear
                                                  : kTextureFilterNearest;
    }
    if (pugi::xml_attribute attribute = root.attribute("Format"))
        info.Format = WordIs(attribute.value(), "AlphaTexture") ? kTextureFormatAlphaTexture : kTextureFormatDefault;
    if (pugi::xml_attribute attribute = root.attribute("BlendMode"))
        info.BlendMode = WordIs(attribute.value(), "Multiply") ? 1 : 0;
    if (pugi::xml_attribute attribute = root.attribute("Compression"))
        info.Compression = WordIs(attribute.value(), "FourBit") ? kTextureCompressionFourBit : kTextureCompressionNone;
    if (pugi::xml_node colour = root.child("TextureColour"))
    {
        // A colour element may name just some channels; the missing ones become 1.0 and do not
        // keep their previous value.
        info.TextureColour[0] = colour.attribute("Red").as_float(1.0f);
        info.TextureColour[1] = colour.attribute("Green").as_float(1.0f);
        info.TextureColour[2] = colour.attribute("Blue").as_float(1.0f);
        info.TextureColour[3] = colour.attribute("Alpha").as_float(1.0f);
    }
    if (pugi::xml_attribute attribute = root.attribute("AnimationSpeed"))
        info.AnimationSpeed = attribute.as_float();

    if (pugi::xml_node dimensions = root.child("FrameDimensions"))
    {
        pugi::xml_attribute width = dimensions.attribute("Width");
        pugi::xml_attribute height = dimensions.attribute("Height");
        if (width && height)
        {
            // Width and Height on the parent describe a uniform sheet: all frames get the same
            // size, with U and V at -1 because no position is given. This runs before the Frame
            // elements so that they can override single entries.
            KestTextureFrame frame;
            frame.U = -1;
            frame.V = -1;
            frame.Width = frame.OriginalWidth = width.as_float();
            frame.Height = frame.OriginalHeight = height.as_float();
            frame.OffsetX = frame.OffsetY = 0.0f;
            frame.bFlipped = false;
            for (int i = 0; i < frameCount; ++i)
                info.Frames[size_t(i)] = frame;
        }

        // A Frame element counts only when all ten attributes are present. Without this check, a
        // missing one would silently read as 0 and overwrite a usable uniform frame.
        static const char* const kFrameAttributes[] = {"Index",   "U",       "V",             "Width",
                                                       "Height",  "OffsetX", "OffsetY",       "OriginalWidth",
                                                       "OriginalHeight", "Flipped"};
        for (pugi::xml_node child = dimensions.child("Frame"); child; child = child.next_sibling("Frame"))
        {
            bool complete = true;
            for (const char* name : kFrameAttributes)
                complete = complete && child.attribute(name);
            if (!complete)
                continue;
            const int index = child.attribute("Index").as_int(0);
            // The list was sized from NumberOfFrames and does not grow here: with 4 frames, index
            // 4 is skipped. If an index occurs twice, the later element wins.
            if (index < 0 || size_t(index) >= info.Frames.size())
                continue;
            KestTextureFrame& frame = info.Frames[size_t(index)];
            frame.U = child.attribute("U").as_int();
            frame.V = child.attribute("V").as_int();
            frame.Width = child.attribute("Width").as_float();
            frame.Height = child.attribute("Height").as_float();
            frame.OffsetX = child.attribute("OffsetX").as_float();
            frame.OffsetY = child.attribute("OffsetY").as_float();
            frame.OriginalWidth = child.attribute("OriginalWidth").as_float();
            frame.OriginalHeight = child.attribute("OriginalHeight").as_float();
            frame.bFlipped = ReadFlippedText(child.attribute("Flipped").value());
        }

        pugi::xml_attribute scaleX = dimensions.attribute("TexScaleX");
        pugi::xml_attribute scaleY = dimensions.attribute("TexScaleY");
        if (scaleX && scaleY)
        {
            // The two scales are taken or refused together, so a sheet never ends up with one new
            // and one old inverse.
            const float sx = scaleX.as_float();
            const float sy = scaleY.as_float();
            if (IsUsableScale(sx) && IsUsableScale(sy))
            {
                // The inverse is stored so that measuring a frame is a multiplication. A scale of
                // 0.5 gives 2.0, and a frame with an original width of 64 then measures 128.
                info.InvTexScaleX = 1.0f / sx;
                info.InvTexScaleY = 1.0f / sy;
            }
            else
            {
                KestLog(3, "ERROR: Sheet description %s has the texture scale %g x %g; it is ignored!",
                        fileName ? fileName : "", double(sx), double(sy));
            }
        }
    }

    if (pugi::xml_node locators = root.child("Locators"))
    {
        for (pugi::xml_node locator = locators.child("Locator"); locator; locator = locator.next_sibling("Locator"))
        {
            pugi::xml_attribute name = locator.attribute("Name");
            if (!name)
                continue;
            // Positions are kept in element order, so the place in the list is the only link to a
            // frame number; a missing coordinate reads as 0. A locator without Frame elements is
            // left out altogether.
            std::vector<std::pair<float, float>> positions;
            for (pugi::xml_node frame = locator.child("Frame"); frame; frame = frame.next_sibling("Frame"))
                positions.push_back(std::make_pair(frame.attribute("X").as_float(0.0f), frame.attribute("Y").as_float(0.0f)));
            if (!positions.empty())
                info.Locators[name.value()] = positions;
        }
    }
    return true;
}

// Returns a copy, so the result stays valid if the sheet is read again. A null info or an index
// outside the list gives Invalid() instead of an error.
KestTextureFrame GetSheetFrame(const TextureInfo* info, int index)
{
    if (!info || index < 0 || size_t(index) >= info->Frames.size())
        return KestTextureFrame::Invalid();
    return info->Frames[size_t(index)];
}

// Inner size takes the border off both sides and applies the scale, raw size is the stored width,
// and any other mode gives the scaled original width. With Width 66, FrameBorder 1 and
// InvTexScaleX 2, inner is (66 - 2) * 2 = 128 and raw is 66. An index out of range measures the
// Invalid() frame; only a null info gives a plain 0.
float GetSheetFrameWidth(const TextureInfo* info, int index, int mode)
{
    if (!info)
        return 0.0f;
    const KestTextureFrame frame = GetSheetFrame(info, index);
    if (mode == kFrameSizeInner)
        return (frame.Width - 2.0f * float(info->FrameBorder)) * info->InvTexScaleX;
    if (mode == kFrameSizeRaw)
        return frame.Width;
    return frame.OriginalWidth * info->InvTexScaleX;
}

// The vertical counterpart of GetSheetFrameWidth, using InvTexScaleY; the same border value is
// taken off top and bottom.
float GetSheetFrameHeight(const TextureInfo* info, int index, int mode)
{
    if (!info)
        return 0.0f;
    const KestTextureFrame frame = GetSheetFrame(info, index);
    if (mode == kFrameSizeInner)
        return (frame.Height - 2.0f * float(info->FrameBorder)) * info->InvTexScaleY;
    if (mode == kFrameSizeRaw)
        return frame.Height;
    return frame.OriginalHeight * info->InvTexScaleY;
}

// ---------------------------------------------------------------------------
// [SECTION] Sprite animation files
// ---------------------------------------------------------------------------

namespace
{

/// An optionally signed run of decimal digits after leading blanks; 0 when no number starts
/// the text. Values beyond the 32-bit range are held at its ends.
/// 100000 - depth, held inside the 32-bit range (a depth from data may be anything).
int32_t DepthSortPriority(int32_t depth)
{
    // Computed in 64 bits because a very negative depth would overflow: INT32_MIN gives
    // 2147583648, which is held at INT32_MAX. The lower end needs no check, since INT32_MAX gives
    // -2147383647, which still fits. An ordinary depth of 50 gives 99950.
    const int64_t priority = int64_t(100000) - int64_t(depth);
    return priority > INT32_MAX ? INT32_MAX : int32_t(priority);
}

int32_t ReadInteger(const char* text)
{
    if (!text)
        return 0;
    errno = 0;
    char* end = nullptr;
    // strtoll stops at the first character that is not a digit, so "12px" reads as 12, and it
    // saturates by itself beyond 64 bits. The checks below then narrow the value: "-3000000000"
    // becomes INT32_MIN.
    const long long value = std::strtoll(text, &end, 10);
    if (end == text)
        return 0;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

float ReadFloat(const char* text)
{
    if (!text)
        return 0.0f;
    char* end = nullptr;
    // An end pointer still at the start means that no number was found, which reads as 0. The
    // decimal separator follows the C locale of the process.
    const float value = std::strtof(text, &end);
    return end == text ? 0.0f : value;
}

/// Stores an attribute's integer when the attribute is present.
bool ReadIntegerAttribute(const pugi::xml_node& node, const char* name, int32_t* out)
{
    // A missing attribute leaves *out untouched, which lets ReadSpriteAnimation set defaults first
    // and read over them. A present attribute without a number does store 0.
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        return false;
    *out = ReadInteger(attribute.value());
    return true;
}

}  // namespace

// A blank record without the loaded flag. These are not the defaults of an animation file:
// ReadSpriteAnimation sets its own, such as Looping 1 and a pivot of -1.
SpriteAnimationInfo::SpriteAnimationInfo()
{
    std::memset(TextureName, 0, sizeof(TextureName));
    Flags = 0;
    X = Y = Z = 0;
    Rotation = 0.0f;
    FrameCount = 0;
    StartFrame = 0;
    Width = Height = 0;
    PivotX = PivotY = 0;
    PingPong = 0;
    Speed = 0.0f;
    Looping = 0;
}

// Fills the record from an animation file. The loaded flag is cleared first and set again as the
// last step, so after a false return it is clear even though other fields may already have
// changed.
bool ReadSpriteAnimation(const char* fileName, SpriteAnimationInfo& record)
{
    record.Flags = uint8_t(record.Flags & ~kSpriteAnimLoaded);
    const char* name = fileName ? fileName : "";
    const size_t folder = FolderLength(name);

    KestFileSystem* fs = GetMainFileSystem();
    if (!fs)
        return false;
    FileHandle file = fs->Open(name, OpenModeRead, FileLocationBundle, 1);
    if (file == 0)
        return false;
    KestFileBuffer buffer;
    const bool read = buffer.ReadWholeFile(fs, &file, name);
    fs->Close(&file);
    if (!read)
        return false;
    pugi::xml_document document;
    pugi::xml_parse_result parsed =
        document.load_buffer(buffer.GetData(), buffer.GetSize(), pugi::parse_default, pugi::encoding_auto);
    buffer.ReleaseData();
    if (parsed.status != pugi::status_ok)
        return false;

    // The testing element stands beside animation at the top level, which pugixml permits. When it
    // exists, coordinates it does not give keep the value from the record; when it is absent, the
    // position becomes 0, 0 with a depth of 50.
    if (pugi::xml_node testing = document.child("testing"))
    {
        if (pugi::xml_node position = testing.child("position"))
        {
            ReadIntegerAttribute(position, "x", &record.X);
            ReadIntegerAttribute(position, "y", &record.Y);
            ReadIntegerAttribute(position, "z", &record.Z);
        }
    }
    else
    {
        record.X = 0;
        record.Y = 0;
        record.Z = 50;
    }

    pugi::xml_node animation = document.child("animation");
    // Asking an empty pugixml node for an attribute is allowed and gives an empty attribute, so
    // one check afterwards covers both.
    pugi::xml_attribute textureFile = animation.attribute("filename");
    if (!animation || !textureFile)
        return false;
    const size_t fileLength = std::strlen(textureFile.value());
    // The texture name is taken relative to the folder of the animation file: "fx/boom.ini" naming
    // "boom.png" gives "fx/boom.png". Using >= reserves the byte for the terminator, which the
    // second memcpy brings along through its + 1.
    if (folder + fileLength >= sizeof(record.TextureName))
    {
        KestLog(3, "ERROR: Texture name of %s is too long!", name);
        return false;
    }
    std::memcpy(record.TextureName, name, folder);
    std::memcpy(record.TextureName + folder, textureFile.value(), fileLength + 1);

    // The -1 in Speed and FrameCount marks a value the file did not give; KestSpriteResource::Load
    // replaces it with the one from the texture.
    record.Speed = -1.0f;
    record.Flags = uint8_t(record.Flags & ~kSpriteAnimAnimated);
    record.FrameCount = -1;
    record.StartFrame = 0;
    record.Width = 0;
    record.Height = 0;
    record.Looping = 1;
    if (pugi::xml_attribute speed = animation.attribute("speed"))
        record.Speed = ReadFloat(speed.value());

    if (pugi::xml_node frames = animation.child("frames"))
    {
        ReadIntegerAttribute(frames, "number", &record.FrameCount);
        int32_t start = 0;
        // Files count frames from 1 and the record from 0, so a start of 1 is stored as 0.
        // INT32_MIN is passed through because subtracting 1 from it would overflow.
        if (ReadIntegerAttribute(frames, "start", &start))
            record.StartFrame = start == INT32_MIN ? INT32_MIN : start - 1;
        ReadIntegerAttribute(frames, "width", &record.Width);
        ReadIntegerAttribute(frames, "height", &record.Height);
        int32_t looping = 0;
        if (ReadIntegerAttribute(frames, "looping", &looping))
            record.Looping = looping != 0 ? 1 : 0;
        // A count still at -1 does not set the flag here; Load decides once it knows the frame
        // count of the texture.
        if (record.FrameCount > 1)
            record.Flags = uint8_t(record.Flags | kSpriteAnimAnimated);
    }

    // A pivot of -1 asks for the centre of the frame, which is not known until the texture exists.
    // A file that writes -1 itself gets the same result.
    record.PivotX = -1;
    record.PivotY = -1;
    record.Rotation = 0.0f;
    record.Flags = uint8_t(record.Flags & ~(kSpriteAnimHFlip | kSpriteAnimVFlip | kSpriteAnimDirectionMask));
    // The direction field is cleared just above and then set to 1, the direction used when the
    // file names none.
    record.Flags = uint8_t(record.Flags | (1 << kSpriteAnimDirectionShift));
    record.PingPong = 0;
    if (pugi::xml_node attributes = animation.child("attributes"))
    {
        int32_t value = 0;
        // Only the lowest bit counts, so 1 and 3 flip while 0 and 2 do not.
        if (ReadIntegerAttribute(attributes, "hflip", &value) && (value & 1))
            record.Flags = uint8_t(record.Flags | kSpriteAnimHFlip);
        if (ReadIntegerAttribute(attributes, "vflip", &value) && (value & 1))
            record.Flags = uint8_t(record.Flags | kSpriteAnimVFlip);
        if (pugi::xml_attribute rotation = attributes.attribute("rotation"))
            record.Rotation = ReadFloat(rotation.value());
        ReadIntegerAttribute(attributes, "pivotx", &record.PivotX);
        ReadIntegerAttribute(attributes, "pivoty", &record.PivotY);
        if (ReadIntegerAttribute(attributes, "direction", &value))
        {
            // The old direction is cleared before the new one is put in, since OR alone would mix
            // it with the default of 1. Keeping two bits stops a large value from reaching
            // neighbouring flags: 5 is stored as 1.
            record.Flags = uint8_t((record.Flags & ~kSpriteAnimDirectionMask) |
                                   ((value & 3) << kSpriteAnimDirectionShift));
        }
        ReadIntegerAttribute(attributes, "pingpong", &record.PingPong);
    }
    record.Flags = uint8_t(record.Flags | kSpriteAnimLoaded);
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] SpriteInfo and KestSpriteResource
// ---------------------------------------------------------------------------

SpriteInfo::SpriteInfo()
    : PositionX(0),
      PositionY(0),
      Depth(50),
      Rotation(0.0f),
      DefaultDepthPriority(100000 - 50),
      NumberOfFrames(1),
      StartFrame(0),
      PivotX(0.0f),
      PivotY(0.0f),
      AnimationSpeed(0.0f),
      Looping(true),
      ReturnToStart(false),
      Flags(uint8_t(1 << kSpriteDirectionShift)),
      Resource(nullptr)
{
}

SpriteInfo::~SpriteInfo()
{
}

// A texture handed over through SetFromImageData takes precedence over the sprite's own. Sizes,
// alpha and frame counts should be read through this method so that both kinds of sprite behave
// alike. The pointer refers into the texture and can be null.
TextureInfo* SpriteInfo::GetTextureInfo() const
{
    if (KestTextureResource* external = ExternalTexture.Get())
        return &external->GetTextureInfo();
    return Texture.GetTextureInfo();
}

KestSpriteResource::KestSpriteResource()
    : m_RenderObject(nullptr), m_DefaultRenderLayer(0), m_DefaultSortPriority(0), m_bHasAlpha(false)
{
    // Lets code that holds just the SpriteInfo find its way back to the resource.
    m_Info.Resource = this;
}

KestSpriteResource::~KestSpriteResource()
{
}

// A sprite is as ready as the less advanced of its texture and itself: if either has not been
// loaded the answer is none, if both are ready it is ready, otherwise loading. A sprite that is
// ready itself thus still reports loading while its texture is on the way.
int KestSpriteResource::GetLoadState()
{
    int textureState = 0;
    if (KestTextureResource* external = m_Info.ExternalTexture.Get())
        textureState = external->GetLoadState();
    else
        textureState = m_Info.Texture.GetLoadState();
    const int own = KestResourceBase::GetLoadState();
    if (textureState == kResourceLoadNone || own == kResourceLoadNone)
        return kResourceLoadNone;
    if (textureState == kResourceLoadReady && own == kResourceLoadReady)
        return kResourceLoadReady;
    return kResourceLoading;
}

// Accepts a null sheet, and a sheet without a texture, and returns 0 for both, so callers can
// measure before anything is loaded.
float KestSpriteResource::GetFrameWidth(const SpriteInfo* sheet, int index, int mode)
{
    return sheet ? GetSheetFrameWidth(sheet->GetTextureInfo(), index, mode) : 0.0f;
}

float KestSpriteResource::GetFrameHeight(const SpriteInfo* sheet, int index, int mode)
{
    return sheet ? GetSheetFrameHeight(sheet->GetTextureInfo(), index, mode) : 0.0f;
}

// Attaches a handle: the base class binds it, a render node gets the default layer and priority,
// and a sprite handle gets an instance of its own. The frame sizes and frame count used here are
// those known at this moment, so a later change of the texture does not update the bounds.
int KestSpriteResource::Bind(ResourceContainer* handle, const char* tag)
{
    if (!handle)
        return 0;
    const int bound = KestResourceBase::Bind(handle, tag);
    if (handle->IsRenderNode())
    {
        RenderNode* node = static_cast<RenderNode*>(handle);
        node->SetLayerAndPriority(uint32_t(m_DefaultRenderLayer), m_DefaultSortPriority);
        node->SetRenderObject(m_RenderObject);
    }
    // Other handle types may bind too; they keep the result of the base class but get no instance.
    KestSpriteHandle* sprite = AsSpriteHandle(handle);
    if (!sprite)
    {
        handle->SetInstance(nullptr);
        return bound;
    }
    // A handle that steps backwards has to begin at the end: with 8 frames it starts at frame 7.
    // This is done before CreateInstance receives the handle.
    if (sprite->GetFrameStep() == -1)
        sprite->SetCurrentFrame(m_Info.NumberOfFrames - 1);
    KestSpriteInstance* instance = CreateInstance(sprite);
    if (instance)
    {
        // The flags are set before the handle is given the instance, so it never holds one without
        // them.
        instance->m_bManaged = true;
        instance->m_bHeapOwned = true;
    }
    handle->SetInstance(instance);
    if (sprite->IsOneToOnePixel())
    {
        float pivotX = 0.0f;
        float pivotY = 0.0f;
        sprite->GetPivot(&pivotX, &pivotY);
        // Bounds are placed so that the pivot lies at the origin. A 64 x 32 frame with its pivot
        // at 32, 16 spans -32, -16 to 32, 16. Frame 0 stands for the whole sheet, even if other
        // frames differ in size.
        const float w = GetFrameWidth(&m_Info, 0, kFrameSizeOriginal);
        const float h = GetFrameHeight(&m_Info, 0, kFrameSizeOriginal);
        sprite->SetBounds(Vector3(-pivotX, -pivotY, 0.0f), Vector3(w - pivotX, h - pivotY, 0.0f));
    }
    return bound;
}

// The bounds have to move with the pivot, so both are set here, with the same formula as in Bind.
// They are updated even when the handle has no instance yet.
void KestSpriteResource::SetHandlePivot(KestSpriteHandle* handle, float x, float y)
{
    if (!handle)
        return;
    if (KestSpriteInstance* instance = handle->GetSpriteInstance())
        instance->SetPivot(x, y);
    const float w = GetFrameWidth(&m_Info, 0, kFrameSizeOriginal);
    const float h = GetFrameHeight(&m_Info, 0, kFrameSizeOriginal);
    handle->SetBounds(Vector3(-x, -y, 0.0f), Vector3(w - x, h - y, 0.0f));
}

void KestSpriteResource::SetHandleOneToOnePixel(KestSpriteHandle* handle, bool onePixel)
{
    if (!handle)
        return;
    // Without an instance the request has no effect, and it is not remembered for a later one.
    if (KestSpriteInstance* instance = handle->GetSpriteInstance())
        instance->SetPixelMode(onePixel);
}

void KestSpriteResource::RebuildInstances(bool onlyActive)
{
    // The instances are told outside the handle lock: a rebuild reads the handle, and a
    // handle may be stopped (and so leave this list) from inside it.
    std::vector<KestStrongRef<RefCounted>> instances;
    {
        // Nothing between Lock and Unlock may return early, or the handle list would stay locked.
        AccessToken* token = Lock();
        for (Iterator it = Begin(token); !it.IsEnd(); it = Next(token, it))
        {
            ResourceContainer* handle = it.Get();
            if (!handle || !handle->GetInstance())
                continue;
            if (onlyActive && handle->GetState() == kSceneNodeStopped)
                continue;
            // This filter is what makes the static_cast below valid: instances of sprite handles
            // come from CreateInstance in Bind.
            if (!AsSpriteHandle(handle))
                continue;
            // The strong reference keeps the instance alive after the unlock, even if its handle
            // lets go of it before its turn to rebuild.
            instances.push_back(KestStrongRef<RefCounted>(handle->GetInstance()));
        }
        Unlock(token);
    }
    for (KestStrongRef<RefCounted>& instance : instances)
        static_cast<KestSpriteInstance*>(instance.Get())->Rebuild(1);
}

// Settings for sprites made from a plain image, where no animation file supplies any. Frame count
// and speed come from the sheet description of the texture; without texture info the previous
// values stay.
void KestSpriteResource::TakeImageDefaults()
{
    const TextureInfo* texture = m_Info.GetTextureInfo();
    const int channels = texture ? texture->NumChannels : 0;
    // One, two and four channels count as having alpha, three or an unknown number do not. The
    // animation file branch in Load is stricter about one channel.
    m_bHasAlpha = channels == 1 || channels == 2 || channels == 4;
    if (texture)
    {
        m_Info.NumberOfFrames = texture->NumberOfFrames;
        m_Info.AnimationSpeed = texture->AnimationSpeed;
    }
    m_Info.SetFlag(kSpriteAnimated, m_Info.NumberOfFrames > 1);
    m_DefaultRenderLayer = 0;
    m_DefaultSortPriority = 0;
}

int KestSpriteResource::Load(const char* tag, const char* name, int mode)
{
    if (mode == 1)
    {
        // A reload after the graphics context came back: the texture is reloaded by its own
        // manager, only what the renderer built from the sheet is rebuilt here.
        RebuildInstances(true);
        MarkReady(1);
        return 1;
    }
    if (!name || !name[0])
        return 0;
    // The last dot decides the type, so "a.b.png" is an image. A dot in a folder name alone, as in
    // "v1.2/hero", gives ".2/hero", which matches no type and ends in a return of 0.
    const char* extension = std::strrchr(name, '.');
    if (!extension)
        return 0;
    KestGraphics* graphics = GetEngineGraphics();

    if (StrICmp(extension, ".png") == 0 || StrICmp(extension, ".dds") == 0 || StrICmp(extension, ".pvr") == 0 ||
        StrICmp(extension, ".jpg") == 0)
    {
        if (!graphics || graphics->CreateTexture(tag, name, &m_Info.Texture) != 1)
            return 0;
        TakeImageDefaults();
    }
    else if (StrICmp(extension, ".ini") == 0)
    {
        // Despite its extension this file is parsed as XML. It is read and checked completely
        // before a texture is created from the name it contains.
        SpriteAnimationInfo record;
        if (!ReadSpriteAnimation(name, record))
            return 0;
        // -1 has to pass because it means that the texture decides; other negative counts are
        // errors.
        if (record.FrameCount != -1 && (record.FrameCount < 0 || record.FrameCount > kMaxSheetFrames))
        {
            KestLog(3, "ERROR: Sprite %s declares %d frames (0 to %d allowed)!", name, record.FrameCount,
                    kMaxSheetFrames);
            return 0;
        }
        if (!graphics || graphics->CreateTexture(tag, record.TextureName, &m_Info.Texture) != 1)
            return 0;
        const TextureInfo* texture = m_Info.GetTextureInfo();
        m_Info.Rotation = record.Rotation;
        // Must follow CreateTexture, since the centre is computed from the size of frame 0: a
        // width of 100 gives 50. Each axis is decided separately, so a file may fix one and centre
        // the other.
        m_Info.PivotX = record.PivotX == -1 ? GetFrameWidth(&m_Info, 0, kFrameSizeOriginal) * 0.5f : float(record.PivotX);
        m_Info.PivotY = record.PivotY == -1 ? GetFrameHeight(&m_Info, 0, kFrameSizeOriginal) * 0.5f : float(record.PivotY);
        m_Info.SetFlag(kSpriteFlipX, (record.Flags & kSpriteAnimHFlip) != 0);
        m_Info.SetFlag(kSpriteFlipY, (record.Flags & kSpriteAnimVFlip) != 0);
        if (record.FrameCount == -1)
        {
            m_Info.NumberOfFrames = texture ? texture->NumberOfFrames : 1;
            // ReadSpriteAnimation could not set this flag while the count was -1, so it is added
            // here, before the flags are copied to m_Info.
            if (m_Info.NumberOfFrames > 1)
                record.Flags = uint8_t(record.Flags | kSpriteAnimAnimated);
        }
        else
        {
            m_Info.NumberOfFrames = record.FrameCount;
        }
        m_Info.StartFrame = record.StartFrame;
        m_Info.SetFlag(kSpriteAnimated, (record.Flags & kSpriteAnimAnimated) != 0);
        m_Info.SetDirection(record.GetDirection());
        m_Info.SetFlag(kSpritePingPong, (record.PingPong & 1) != 0);
        // Compares with a tolerance because the marker is a float; a speed between -1.001 and
        // -0.999 also selects the speed of the texture.
        if (std::fabs(record.Speed - -1.0f) <= 0.001f)
            m_Info.AnimationSpeed = texture ? texture->AnimationSpeed : 0.0f;
        else
            m_Info.AnimationSpeed = record.Speed;
        m_Info.Looping = record.Looping != 0;
        m_Info.PositionX = record.X;
        m_Info.PositionY = record.Y;
        m_Info.Depth = record.Z;
        m_DefaultRenderLayer = 0;
        // Greater depth gives lower priority: a depth of 50 gives 99950, the same value the
        // SpriteInfo constructor starts with.
        m_DefaultSortPriority = DepthSortPriority(record.Z);
        const int channels = texture ? texture->NumChannels : 0;
        // A single channel is ambiguous, so it counts as alpha only when the sheet description
        // declares the AlphaTexture format.
        m_bHasAlpha = channels == 4 || channels == 2 ||
                      (channels == 1 && texture && texture->Format == kTextureFormatAlphaTexture);
    }
    else
    {
        return 0;
    }
    // Marks just this resource as ready; GetLoadState still waits for the texture.
    SetLoadState(kResourceLoadReady);
    return 1;
}

int KestSpriteResource::LoadFromMemory(const char* tag, const void* address, int size, int mode)
{
    if (mode == 1)
    {
        // Unlike the reload in Load, this also rebuilds the instances of stopped handles. The
        // image arguments are not looked at in this mode.
        RebuildInstances(false);
        return 1;
    }
    KestGraphics* graphics = GetEngineGraphics();
    // The size is checked while still signed, as a negative value would turn into a huge one in
    // the cast to size_t below.
    if (!graphics || !address || size <= 0)
        return 0;
    if (graphics->CreateTextureFromMemory(tag, address, size_t(size), &m_Info.Texture) != 1)
        return 0;
    TakeImageDefaults();
    // A sheet made from memory is drawn as soon as its texture is: the load state is the
    // texture's from here on.
    SetLoadState(kResourceLoadReady);
    return 1;
}

// Builds a single-frame sprite from an existing texture and a list of vertices. The vertices are
// copied into ImageFrames, so the caller may free its array afterwards.
int KestSpriteResource::SetFromImageData(const char* tag, KestTextureResource* texture,
                                         const KestSpriteVertex* vertices, int vertexCount, int mode)
{
    (void)tag;
    if (mode == 1)
    {
        RebuildInstances(false);
        return 1;
    }
    // No vertices at all is valid, and the pointer may then be null; a positive count needs a real
    // array.
    if (!texture || vertexCount < 0 || (vertexCount > 0 && !vertices))
        return 0;
    m_Info.NumberOfFrames = 1;
    m_Info.SetFlag(kSpriteAnimated, false);
    // From here on GetTextureInfo and GetLoadState look at this texture and no longer at the
    // sprite's own.
    m_Info.ExternalTexture = texture;
    m_Info.ImageFrames.assign(vertices, vertices + vertexCount);
    m_DefaultRenderLayer = 0;
    m_DefaultSortPriority = 0;
    const int channels = texture->GetTextureInfo().NumChannels;
    m_bHasAlpha = channels == 1 || channels == 2 || channels == 4;
    SetLoadState(kResourceLoadReady);
    return 1;
}

// ---------------------------------------------------------------------------
// [SECTION] Registration
// ---------------------------------------------------------------------------

bool RegisterSpriteTypes()
{
    // The sheet reader is installed first and stays installed even if registering the handle type
    // fails; the return value reports only the handle type.
    SetTextureSheetReader(&ReadSheetDescription);
    return RegisterSpriteHandleType<KestSpriteHandle>();
}
