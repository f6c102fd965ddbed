/*
 * Turns an image file or a memory block into a GPU texture and keeps its description in m_Info.
 * Load picks the file through OpenByName, lets the installed sheet reader fill the description,
 * and then has LoadFromFile decode the pixels and hand them to the renderer's UploadTexture. The
 * description must come before the decode, which reads the filter and compression from it, while
 * the one-frame default sheet must come after, as it needs the decoded size. LoadFromMemory joins
 * the same path at LoadFromFile, without a sheet description. Graphics memory is counted both per
 * resource and in an engine-wide counter, and the two must change together.
 */
#include "KestEngine/Base/Graphics/KestTexture.h"

#include "KestEngine/Base/EngineCore.h"                   // Required for: GetMemoryUsage (the "Gfx memory Usage" counter)
#include "KestEngine/Base/File/KestMemoryFileSystem.h"    // Required for: MemFileSystem::OpenMemory
#include "KestEngine/Base/Graphics/KestGraphics.h"        // Required for: capabilities, forced filter and platform folder
#include "KestEngine/Base/Graphics/KestImage.h"
#include "KestEngine/Base/Misc/KestCoreFunctions.h"       // Required for: StrICmp
#include "KestEngine/Base/Misc/KestEngineClock.h"         // Required for: the upload budget in clock ticks
#include "KestEngine/Base/Misc/KestLog.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

// ---------------------------------------------------------------------------
// [SECTION] TextureInfo
// ---------------------------------------------------------------------------

KestTextureFrame KestTextureFrame::Invalid()
{
    // A size of -1 is what marks the frame as invalid. U and V cannot serve for that, since
    // SetDefaultSheet sets them to -1 in a usable frame too.
    KestTextureFrame frame;
    frame.U = -1;
    frame.V = -1;
    frame.Width = frame.Height = -1.0f;
    frame.OffsetX = frame.OffsetY = -1.0f;
    frame.OriginalWidth = frame.OriginalHeight = -1.0f;
    frame.bFlipped = false;
    return frame;
}

// GLTextureId -1 means that there is no GPU texture, which LoadFromFile tests before it replaces
// one. NumberOfFrames starts at 1 although no frame record exists until a sheet reader or
// SetDefaultSheet adds it.
TextureInfo::TextureInfo()
    : Width(0),
      Height(0),
      PaddedWidth(0),
      PaddedHeight(0),
      FrameBorder(0),
      NumChannels(0),
      MemorySize(0),
      GLTextureId(-1),
      InvTexScaleX(1.0f),
      InvTexScaleY(1.0f),
      AlreadyAspectCorrect(false),
      NumberOfFrames(1),
      Filter(kTextureFilterNearest),
      Format(kTextureFormatDefault),
      TextureColour{1.0f, 1.0f, 1.0f, 1.0f},
      Compression(kTextureCompressionNone),
      AnimationSpeed(0.0f),
      Releasable(true),
      BlendMode(0)
{
}

const char* GetTextureFilterName(int filter)
{
    switch (filter)
    {
        case kTextureFilterNearest: return "NearestNeighbour";
        case kTextureFilterBilinear: return "Bilinear";
        case kTextureFilterTrilinear: return "Trilinear";
        default: return "Invalid";
    }
}

const char* GetTextureFormatName(int format)
{
    // An unknown format reads as "Default", unlike an unknown filter or compression, which reads
    // as "Invalid".
    return format == kTextureFormatAlphaTexture ? "AlphaTexture" : "Default";
}

const char* GetTextureCompressionName(int compression)
{
    switch (compression)
    {
        case kTextureCompressionNone: return "None";
        case kTextureCompressionFourBit: return "FourBit";
        case kTextureCompressionR5G6B5: return "R5G6B5";
        default: return "Invalid";
    }
}

namespace
{
// Atomic because textures may load on the loader thread while the reader is being set. While it is
// null, Load skips the description and uses the default sheet.
std::atomic<TextureSheetReader> g_SheetReader{nullptr};
} // namespace

TextureSheetReader SetTextureSheetReader(TextureSheetReader reader)
{
    // The exchange hands back the reader installed before, so a caller can put it back later.
    return g_SheetReader.exchange(reader);
}

TextureSheetReader GetTextureSheetReader()
{
    return g_SheetReader.load();
}

// ---------------------------------------------------------------------------
// [SECTION] KestTextureHandle
// ---------------------------------------------------------------------------

bool KestTextureHandle::RegisterType()
{
    return RegisterSceneNodeType<KestTextureHandle>();
}

int KestTextureHandle::Load(const char* name)
{
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics)
    {
        KestLog(3, "ERROR: No graphics system to load the texture %s!", name ? name : "");
        return 0;
    }
    return graphics->CreateTexture(KEST_ALLOC_TAG, name, this);
}

// The weakest state wins, with the resource's own state counted among them. A texture without a
// resource is passed over, so an unused slot does not hold the result back, but the pointers in
// the array must not be null. For example, a ready owner with one ready and one loading texture is
// loading, and a single texture that is not loaded makes the whole not loaded.
int CombineTextureLoadStates(int ownState, KestTextureHandle* const* textures, int count)
{
    bool loading = false;
    for (int i = 0; i < count; ++i)
    {
        if (!textures[i]->GetResource())
            continue;
        const int state = textures[i]->GetLoadState();
        if (state == kResourceLoadNone)
            return kResourceLoadNone;
        if (state == kResourceLoading)
            loading = true;
    }
    if (ownState == kResourceLoadNone)
        return kResourceLoadNone;
    if (ownState == kResourceLoadReady && !loading)
        return kResourceLoadReady;
    return kResourceLoading;
}

// ---------------------------------------------------------------------------
// [SECTION] KestTextureResource
// ---------------------------------------------------------------------------

namespace
{
/// Why the image the last LoadFromFile of this thread decoded could not be read, when its
/// decoder knew the file (empty otherwise): Load names the file with it.
thread_local char t_ImageError[160];

/// A picture that cannot be read is named once in the log, with the reason, however often
/// it is asked for (a file by where it lies: another bundle's file of that name is another).
void ReportUnreadableImage(KestFileSystem* fs, const char* name, const char* reason)
{
    static std::mutex s_Mutex;
    static std::set<std::string> s_Reported;
    char where[KestMaxPath];
    // Without a full path the name itself becomes the key, so the report is still made once per
    // name.
    if (!fs || !fs->GetFullFilePath(where, sizeof(where), name, FileLocationBundle))
        std::snprintf(where, sizeof(where), "%s", name ? name : "");
    {
        // Loads on several threads share the set. The lock ends before the log call, so logging
        // does not hold up another thread's report.
        std::lock_guard<std::mutex> lock(s_Mutex);
        if (!s_Reported.insert(where).second)
            return;
    }
    KestLog(3, "ERROR: The image %s cannot be read: %s; it is not drawn", name ? name : "", reason);
}

const TypeId kWidthId("wi  ");
const TypeId kHeightId("hi  ");
const TypeId kPaddedWidthId("pwi ");
const TypeId kPaddedHeightId("phi ");
const TypeId kChannelsId("chn ");
const TypeId kFilterId("filt");
const TypeId kFormatId("form");
const TypeId kCompressionId("comp");
const TypeId kTintRedId("tntr");
const TypeId kTintGreenId("tntg");
const TypeId kTintBlueId("tntb");
const TypeId kTintAlphaId("tnta");
const TypeId kGLTextureId("tid ");

const char kMemoryNamePrefix[] = "Addr:";
const char kPlatformFolderFormat[] = "PlatformSpecific//%dx%d//%s";

/// The channels stored for each decoded layout (ImageLayout 1..6).
const int32_t kChannelsForLayout[7] = {0, 1, 2, 3, 4, 3, 4};

/// The start of the name's extension (its last '.', after the last separator), or null.
const char* FindExtension(const char* name)
{
    // A dot inside a folder name does not count: "data.v2/hero" has no extension, because a
    // separator follows its last dot.
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return nullptr;
    for (const char* p = dot; *p; ++p)
        if (*p == '/' || *p == '\\')
            return nullptr;
    return dot;
}

/// Copies name with its extension replaced by extension into out (kPathBytes); false when
/// the name has no extension or the result does not fit.
bool ReplaceExtension(char* out, const char* name, const char* extension)
{
    // The extension passed in may carry a suffix for the stem: "hero.png" with "_etc.dds" keeps
    // the 4 characters of "hero" and becomes "hero_etc.dds". The comparison uses >= to leave a
    // byte for the terminator, which the tail + 1 copy brings along. A name without an extension
    // fails silently, one that is too long is logged.
    const char* dot = FindExtension(name);
    if (!dot)
        return false;
    size_t stem = size_t(dot - name);
    size_t tail = std::strlen(extension);
    if (stem + tail >= size_t(KestTextureResource::kPathBytes))
    {
        KestLog(3, "ERROR: Texture path too long for %s!", name);
        return false;
    }
    std::memmove(out, name, stem);
    std::memcpy(out + stem, extension, tail + 1);
    return true;
}

// The target must hold kPathBytes bytes. A name that does not fit leaves it unchanged instead of
// cutting the path, since a cut path could name another file.
bool CopyPath(char* out, const char* name)
{
    size_t length = std::strlen(name);
    if (length >= size_t(KestTextureResource::kPathBytes))
        return false;
    std::memcpy(out, name, length + 1);
    return true;
}

/// Ten seconds of the engine clock: the budget a load gives its upload.
int64_t LoadUploadBudget()
{
    // At 100 nanoseconds per tick this gives 100,000,000 ticks.
    return int64_t(10.0e9 / GetEngineNanosecondsPerTick());
}
} // namespace

KestTextureResource::KestTextureResource() : m_MemoryTotal(0), m_GfxBytesCounted(0)
{
    // An empty name stands for no file, as it also does after a load from memory.
    m_LoadedFile[0] = '\0';
}

KestTextureResource::~KestTextureResource()
{
    // The renderer half gives its GPU texture back in its own destructor.
}

void KestTextureResource::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    KestResourceBase::VisitProperties(visitor);
    TextureInfo& info = m_Info;
    const int32_t low = -2147483647;
    const int32_t high = 2147483647;
    visitor->VisitInt32(&kWidthId, "Width", "Width", &info.Width, 0, low, high, 0);
    visitor->VisitInt32(&kHeightId, "Height", "Height", &info.Height, 0, low, high, 0);
    visitor->VisitInt32(&kPaddedWidthId, "Padded Width", "Padded Width", &info.PaddedWidth, 0, low, high, 0);
    visitor->VisitInt32(&kPaddedHeightId, "Padded Height", "Padded Height", &info.PaddedHeight, 0, low, high, 0);
    visitor->VisitInt32(&kChannelsId, "Num Channels", "Num Channels", &info.NumChannels, 0, low, high, 0);
    // Filter, format and compression are passed as read-only names, so a visitor that writes
    // values cannot change them here.
    visitor->VisitReadOnlyCString(&kFilterId, "Filter", "Filter", GetTextureFilterName(info.Filter));
    visitor->VisitReadOnlyCString(&kFormatId, "Format", "Format", GetTextureFormatName(info.Format));
    visitor->VisitReadOnlyCString(&kCompressionId, "Compression", "Compression",
                                  GetTextureCompressionName(info.Compression));
    visitor->VisitFloat(&kTintRedId, "Tint Red", "Tint Red", &info.TextureColour[0], 1.0f, -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitFloat(&kTintGreenId, "Tint Green", "Tint Green", &info.TextureColour[1], 1.0f, -FLT_MAX, FLT_MAX,
                        0.0f);
    visitor->VisitFloat(&kTintBlueId, "Tint Blue", "Tint Blue", &info.TextureColour[2], 1.0f, -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitFloat(&kTintAlphaId, "Tint Alpha", "Tint Alpha", &info.TextureColour[3], 1.0f, -FLT_MAX, FLT_MAX,
                        0.0f);
    // The GPU name is the renderer's: shown, never taken from a reader.
    uint32_t name = uint32_t(info.GLTextureId.load());
    // The visitor gets a local copy, so whatever it writes is dropped. A texture that is not on
    // the GPU shows as 4294967295, the unsigned form of -1.
    visitor->VisitUInt32(&kGLTextureId, "GL Texture ID", "GL Texture ID", &name, 0, 0, 0xFFFFFFFFu, 0);
}

int KestTextureResource::GetBitsPerPixel() const
{
    const TextureInfo& info = m_Info;
    // Multiplied as doubles, so large sides cannot overflow an int. A texture without a size gives
    // 0 rather than a division by zero.
    double texels = double(info.PaddedWidth) * double(info.PaddedHeight);
    if (texels <= 0.0)
        return 0;
    double bytes = double(info.MemorySize);
    // MemorySize includes the mipmap share for trilinear textures, which is taken out again here.
    // A 256x256 texture of 262144 bytes is stored as 348651; divided by 1.33 that gives about
    // 31.99995 bits per texel, and rounding makes it 32 where truncation would give 31.
    if (info.Filter == kTextureFilterTrilinear)
        bytes /= 1.33;
    return int(std::lround(bytes * 8.0 / texels));
}

KestString KestTextureResource::GetDescription()
{
    char text[kDescriptionBytes];
    // The size shown is the padded one, which the bits per pixel are based on too; a long name is
    // cut to the buffer.
    std::snprintf(text, sizeof(text), "%s (%dx%d, %dbpp, %s)", GetName(), m_Info.PaddedWidth, m_Info.PaddedHeight,
                  GetBitsPerPixel(), GetTextureFilterName(m_Info.Filter));
    return KestString(text);
}

int KestTextureResource::ReleaseIfAllowed()
{
    // A texture that must stay counts as success, so the caller cannot tell from 1 alone that
    // memory was given back.
    if (!m_Info.Releasable)
        return 1;
    return DeleteTexture(0);
}

void KestTextureResource::CountGfxBytes(uint64_t bytes)
{
    // The resource remembers its own share so that TakeGfxBytes can later subtract exactly what
    // was added here, even if MemorySize has changed in between.
    m_GfxBytesCounted.fetch_add(bytes);
    // The counter is shared with the loader and audio threads; it is a plain field of the
    // memory node, so it is changed with atomic operations.
    __atomic_fetch_add(&::GetMemoryUsage()->m_GfxBytes, int64_t(bytes), __ATOMIC_RELAXED);
}

uint64_t KestTextureResource::TakeGfxBytes()
{
    // Swapping in 0 claims the bytes in one step, so a second or simultaneous call gets 0 and the
    // shared counter is lowered once.
    uint64_t bytes = m_GfxBytesCounted.exchange(0);
    if (bytes)
        __atomic_fetch_sub(&::GetMemoryUsage()->m_GfxBytes, int64_t(bytes), __ATOMIC_RELAXED);
    return bytes;
}

// Makes the whole picture one frame. The size comes from Width and Height, not the padded sides,
// so the padding stays outside the frame; LoadFromFile must have set them first.
void KestTextureResource::SetDefaultSheet()
{
    TextureInfo& info = m_Info;
    info.NumberOfFrames = 1;
    KestTextureFrame frame;
    frame.U = -1;
    frame.V = -1;
    frame.Width = float(info.Width);
    frame.Height = float(info.Height);
    frame.OffsetX = 0.0f;
    frame.OffsetY = 0.0f;
    frame.OriginalWidth = float(info.Width);
    frame.OriginalHeight = float(info.Height);
    frame.bFlipped = false;
    info.Frames.assign(1, frame);
}

// Tries the platform folder first, then the compressed variants of a ".png", and last the plain
// file. openedName receives the path that really opened, or stays empty on failure, and must hold
// kPathBytes bytes.
FileHandle KestTextureResource::OpenByName(const char* name, char* openedName)
{
    openedName[0] = '\0';
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs)
    {
        KestLog(3, "ERROR: No file system to load the texture %s from!", name);
        return 0;
    }
    char current[kPathBytes];
    if (!CopyPath(current, name))
    {
        KestLog(3, "ERROR: Texture name too long: %.64s...", name);
        return 0;
    }

    KestGraphics* graphics = GetEngineGraphics();
    // A pack size of -1 means that no platform folder is in use. With 1024 by 768, "hero.png" is
    // looked for as "PlatformSpecific//1024x768//hero.png", then as the ".jpg" of the same stem;
    // if neither exists, the given name stays.
    if (graphics && graphics->GetTexPackWidth() != -1 && graphics->GetTexPackHeight() != -1)
    {
        char candidate[kPathBytes];
        int written = std::snprintf(candidate, sizeof(candidate), kPlatformFolderFormat, graphics->GetTexPackWidth(),
                                    graphics->GetTexPackHeight(), name);
        if (written < 0 || size_t(written) >= sizeof(candidate))
        {
            // A cut path would name another file: the platform folder is passed over.
            KestLog(2, "Platform texture path too long for %s, using the name as given", name);
        }
        else
        {
            char jpeg[kPathBytes];
            if (fs->FileExists(candidate, FileLocationBundle) == 1)
                CopyPath(current, candidate);
            else if (ReplaceExtension(jpeg, candidate, ".jpg") && fs->FileExists(jpeg, FileLocationBundle) == 1)
                CopyPath(current, jpeg);
        }
    }

    FileHandle file = 0;
    const char* extension = FindExtension(current);
    // Only a ".png" has compressed variants, so a ".jpg" taken from the platform folder goes
    // straight to the plain open below.
    if (extension && graphics && StrICmp(extension, ".png") == 0)
    {
        struct Variant
        {
            const char* extension;
            bool use;
        };
        // The order is the preference: the first variant that the device supports and that opens
        // wins. For "hero.png" these are "hero_etc.dds", "hero_atc.dds" and "hero.pvr". A missing
        // variant is not logged, as the plain file may still open.
        const Variant variants[] = {
            {"_etc.dds", graphics->CanUseETC1()},
            {"_atc.dds", graphics->CanUseATC()},
            {".pvr", graphics->CanUsePVR()},
        };
        for (const Variant& variant : variants)
        {
            char path[kPathBytes];
            if (!variant.use || !ReplaceExtension(path, current, variant.extension))
                continue;
            file = fs->Open(path, OpenModeRead, FileLocationBundle, 1);
            if (file)
            {
                CopyPath(openedName, path);
                return file;
            }
        }
    }
    file = fs->Open(current, OpenModeRead, FileLocationBundle, 1);
    if (!file)
    {
        KestLog(2, "Could not open the texture %s", current);
        return 0;
    }
    CopyPath(openedName, current);
    return file;
}

int KestTextureResource::Load(const char* tag, const char* name, int mode)
{
    if (!name || !name[0])
    {
        LogError("ERROR: A texture needs a name to load!");
        return 0;
    }
    // The - 1 leaves out the terminator, so only the five characters of the prefix are compared.
    if (std::strncmp(name, kMemoryNamePrefix, sizeof(kMemoryNamePrefix) - 1) == 0)
    {
        // Only a name the manager made for a memory block stands for an address; the same
        // text from data is an ordinary (and almost surely missing) file.
        KestResourceManagerBase* owner = GetManager();
        const void* address = nullptr;
        int size = 0;
        if (owner && static_cast<KestResourceManager*>(owner)->ReadMemoryName(name, &address, &size))
            return LoadFromMemory(tag, address, size, mode);
    }

    KestFileSystem* fs = GetMainFileSystem();
    char opened[kPathBytes];
    FileHandle file = OpenByName(name, opened);
    if (!file)
        return 0;

    // The description is looked up beside the file that was opened, so a picture from the platform
    // folder uses the one lying there. It is read before the pixels because LoadFromFile takes the
    // filter from m_Info for the memory size and the upload. When the reader fails, haveSheet
    // stays false and the default sheet is made further down.
    bool haveSheet = false;
    const char* extension = FindExtension(opened);
    if (extension && std::strcmp(extension, ".ini") != 0)
    {
        char sheet[kPathBytes];
        TextureSheetReader reader = GetTextureSheetReader();
        if (reader && ReplaceExtension(sheet, opened, ".ini"))
            haveSheet = reader(m_Info, sheet);
    }

    // The buffer outlives a load on this thread, so an old reason would otherwise be reported for
    // this file.
    t_ImageError[0] = '\0';
    int loaded = LoadFromFile(tag, file, mode);
    // Closed before the result is looked at, so a failed load does not keep the file open.
    fs->Close(&file);
    if (loaded != 1)
    {
        // The reason is set only when the decoder gave one; a failed upload leaves it empty and is
        // not reported as an unreadable picture.
        if (t_ImageError[0])
            ReportUnreadableImage(fs, opened, t_ImageError);
        return 0;
    }
    CopyPath(m_LoadedFile, opened);
    // A frame list from the description must not be overwritten; without one, the single frame
    // needs the size that the decode has just set.
    if (!haveSheet)
        SetDefaultSheet();
    m_MemoryTotal += m_Info.MemorySize;
    return 1;
}

int KestTextureResource::LoadFromMemory(const char* tag, const void* address, int size, int mode)
{
    // A negative size has to stop here, because the cast to uint32_t below would turn it into a
    // huge one.
    if (!address || size <= 0)
    {
        KestLog(3, "ERROR: No memory block to load a texture from (%d bytes)!", size);
        return 0;
    }
    MemFileSystem* memory = static_cast<MemFileSystem*>(GetMemFileSystem());
    // The main file system is needed only to close the memory file, but it is checked up front so
    // that no handle is opened that could not be closed.
    KestFileSystem* fs = GetMainFileSystem();
    if (!memory || !fs)
    {
        LogError("ERROR: No memory file system to load a texture from memory!");
        return 0;
    }
    // The memory file only reads: the block is the caller's and stays unchanged.
    FileHandle file = memory->OpenMemory(const_cast<void*>(address), uint32_t(size));
    if (!file)
    {
        LogError("ERROR: No free memory file to load a texture from memory!");
        return 0;
    }
    int loaded = LoadFromFile(tag, file, mode);
    fs->Close(&file);
    if (loaded != 1)
        return 0;
    // Clears the name of a file loaded earlier, since the pixels no longer come from it.
    m_LoadedFile[0] = '\0';
    SetDefaultSheet();
    m_MemoryTotal += m_Info.MemorySize;
    return 1;
}

int KestTextureResource::LoadFromFile(const char* tag, FileHandle file, int mode)
{
    (void)tag;
    TextureInfo& info = m_Info;
    // New pixels replace the old texture; a pending upload of earlier pixels is dropped too.
    if (info.GLTextureId.load() != -1 || GetLoadState() == kResourceLoading)
    {
        // The old texture goes before the new image is decoded, so a failure further down leaves
        // the resource without a texture. The id is set to -1 so that the next load does not
        // delete it again.
        DeleteTexture(mode == 1 ? 1 : 0);
        info.GLTextureId.store(-1);
    }

    KestGraphics* graphics = GetEngineGraphics();
    // Without a graphics system the support for other sizes is unknown, so power-of-two sides are
    // asked for then too.
    const bool pad = !(graphics && graphics->CanUseNPOT());
    // A forced filter or format replaces what the sheet description set; -1 means that nothing is
    // forced. This has to precede the decode and the size calculation, which depend on the filter.
    if (graphics && graphics->GetForcedTextureFilter() != -1)
        info.Filter = graphics->GetForcedTextureFilter();
    if (graphics && graphics->GetForcedTextureFormat() != -1)
        info.Format = graphics->GetForcedTextureFormat();

    KestImage image;
    if (image.Load(KEST_ALLOC_TAG, file, pad ? ImagePowerOfTwoPerSide : ImagePowerOfTwoKeep,
                   info.Compression == kTextureCompressionNone) != 1)
    {
        // Copied now because the image, and its error text with it, is gone when this method
        // returns.
        std::snprintf(t_ImageError, sizeof(t_ImageError), "%s", image.m_Error);
        return 0;
    }
    // The range check also guards the index into kChannelsForLayout, which has entries for layouts
    // 1 to 6 and an unused 0.
    if (image.m_Layout < ImageLayoutSingle8 || image.m_Layout > ImageLayoutRgba4444 || !image.m_Pixels)
    {
        KestLog(3, "ERROR: Texture image has the unusable layout %d!", int(image.m_Layout));
        return 0;
    }

    // Width and Height are the picture itself, the padded sides the texture that holds it; they
    // differ when the decoder had to enlarge a side.
    info.Width = int32_t(image.m_Width);
    info.Height = int32_t(image.m_Height);
    info.PaddedWidth = int32_t(image.m_TextureWidth);
    info.PaddedHeight = int32_t(image.m_TextureHeight);
    info.NumChannels = kChannelsForLayout[image.m_Layout];
    if (image.m_Layout == ImageLayoutRgb565)
        info.Compression = kTextureCompressionR5G6B5;
    // A full mipmap chain adds about a third (1/4 + 1/16 + ...), hence 1.33 for trilinear.
    // GetBitsPerPixel divides by the same factor, so the two must be changed together.
    info.MemorySize = uint64_t(double(image.m_DataSize) * (info.Filter == kTextureFilterTrilinear ? 1.33 : 1.0));

    int64_t budget = LoadUploadBudget();
    // A deferred upload keeps its own copy of the pixels, so the image frees its own.
    if (UploadTexture(image.m_Pixels, info.PaddedWidth, info.PaddedHeight, info.NumChannels, image.m_Layout,
                      image.m_CompressedFormat, image.m_bCompressed, image.m_DataSize, info.Filter, &budget) != 1)
        return 0;
    // Counted only after the upload was accepted, so a refused one adds nothing to the counters.
    CountGfxBytes(info.MemorySize);
    return 1;
}
