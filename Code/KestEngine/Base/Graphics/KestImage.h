#pragma once
// Decoded images: the record a texture is made from, and the decoders that fill it
// from an open file of the main file system.
//
// Formats, tried in this order by KestImage::Load:
//   PNG   libpng                       (KestImagePNG.cpp)
//   JPEG  libjpeg, 6.2 API             (KestImageJPEG.cpp)
//   other stb_image, compiled in once  (KestImageOther.cpp): GIF, BMP, TGA, PSD, PNM, HDR, PIC
//   PVR   legacy 52-byte header        (KestImage.cpp)
//   DDS   128-byte header              (KestImage.cpp)
//
// Decoded pixels may be widened to power-of-two sides for GPUs that need them (the
// picture sits in the top-left corner, rows are textureWidth pixels long, the rest is
// zero) and 24/32-bit pixels may be reduced to 16 bits. Every size read from a file is
// checked before it is used: a bad file is logged and refused, never trusted.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestRefCounted.h"

#include <cstdint>

/// How the pixels of a KestImage are laid out.
enum ImageLayout : int32_t
{
    ImageLayoutNone = 0,
    ImageLayoutSingle8 = 1,    ///< one 8-bit channel: alpha, luminance or grey
    ImageLayoutDual8 = 2,      ///< intensity and alpha, 8 bits each
    ImageLayoutRgb888 = 3,     ///< also compressed data without alpha
    ImageLayoutRgba8888 = 4,   ///< also compressed data with alpha
    ImageLayoutRgb565 = 5,     ///< 16-bit words in native byte order
    ImageLayoutRgba4444 = 6,   ///< 16-bit words in native byte order
};

/// How the loaders size the stored pixel area.
enum ImagePowerOfTwoMode : int32_t
{
    ImagePowerOfTwoKeep = 0,     ///< the picture's own size
    ImagePowerOfTwoPerSide = 1,  ///< each side widened to a power of two
    ImagePowerOfTwoSquare = 2,   ///< both sides widened to the larger power of two
};

/// A decoded image (type id 'img '), made for one texture load.
class KestImage : public RefCounted
{
public:
    enum
    {
        /// Longest side a decoder accepts. No GL ES device the engine targets takes
        /// wider textures, and it bounds a decode buffer at 256 MB before any pixel
        /// data has been read, whatever a header claims.
        kMaxSide = 8192,
    };

    KestImage();
    /// Frees the pixels while the image owns them.
    ~KestImage() override;

    static const TypeId* StaticType()
    {
        static const TypeId s_Type('i', 'm', 'g', ' ');
        return &s_Type;
    }
    virtual const TypeId* GetType() const { return StaticType(); }

    /// Decodes the open file (read from its start) with the first decoder that accepts it.
    /// tag names the requesting source. The caller keeps and closes the handle.
    /// keepDepth false reduces 24/32-bit PNG and 24-bit JPEG pixels to 16 bits.
    /// Answers 1 on success; 0 (logged) when no decoder accepts the file. A file with the PNG
    /// signature is the PNG decoder's alone: when that fails, m_Error says why (and nothing
    /// is logged beyond the decoder's own trace), for the caller to log with the file's name.
    int Load(const char* tag, FileHandle handle, int powerOfTwoMode, bool keepDepth);

    // The decoders. Each reads through the main file system and answers 1 when it filled
    // the image; on 0 the image is left empty for the next one. first holds the file's
    // first 8 bytes (zero where the file is shorter).
    int DecodePng(FileHandle handle, const uint8_t first[8], int powerOfTwoMode, bool keepDepth);
    int DecodeJpeg(FileHandle handle, const uint8_t first[8], int powerOfTwoMode, bool keepDepth);
    /// stb_image; only ImagePowerOfTwoPerSide widens, and pixels keep the file's channels.
    int DecodeOther(FileHandle handle, int powerOfTwoMode);
    /// Sizes are widened to powers of two whatever the mode (square for PVRTC).
    int DecodePvr(FileHandle handle);
    int DecodeDds(FileHandle handle, const uint8_t first[8]);

    /// Frees the pixels when owned and empties the record (ownsPixels is set again).
    void Clear();

    /// The smallest power of two at or above n; 1 for 0 and 1. n must not exceed 2^31.
    static uint32_t NextPowerOfTwo(uint32_t n);
    /// The stored pixel area for a picture under a power-of-two mode.
    static void TextureSizeForMode(uint32_t width, uint32_t height, int mode, uint32_t* textureWidth,
                                   uint32_t* textureHeight);
    /// Bytes per pixel of a decoded layout; 0 for ImageLayoutNone and unknown layouts.
    static uint32_t BytesPerPixel(int layout);
    static uint16_t PackRgb565(uint8_t r, uint8_t g, uint8_t b)
    {
        return uint16_t(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
    }
    static uint16_t PackRgba4444(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        return uint16_t(((r & 0xF0) << 8) | ((g & 0xF0) << 4) | (b & 0xF0) | (a >> 4));
    }
    /// False (logged) when a side is 0 or above kMaxSide.
    static bool CheckPictureSize(uint32_t width, uint32_t height);
    /// A buffer for the pixel record (new[], as the texture that takes it over frees it);
    /// zeroed when asked. Null (logged) when the memory is not there.
    static uint8_t* AllocatePixels(uint64_t bytes, bool zero);
    /// A 16-bit copy (layout 5 from 3 channels, layout 6 from 4) of the top-left area of a
    /// buffer whose rows are textureWidth pixels; outside the area the copy is zero.
    static uint8_t* ConvertTo16Bit(const uint8_t* source, int channels, uint32_t textureWidth,
                                   uint32_t textureHeight, uint32_t areaWidth, uint32_t areaHeight);

    int32_t m_Layout;              ///< ImageLayout
    uint32_t m_Width;              ///< picture size in pixels
    uint32_t m_Height;
    uint32_t m_TextureWidth;       ///< stored pixel area
    uint32_t m_TextureHeight;
    uint32_t m_CompressedFormat;   ///< FourCC of the PVR or DDS source format, else 0
    uint8_t* m_Pixels;             ///< allocated with new[]
    uint64_t m_DataSize;           ///< bytes of m_Pixels
    uint8_t m_bCompressed;         ///< 1 for block-compressed data
    uint8_t m_bOwnsPixels;         ///< cleared by a texture that takes the pixels over (and frees them with delete[])
    const char* m_Tag;             ///< the requesting source of the last Load
    /// Why the last Load failed when the file's own decoder knew it and could not read it (a
    /// damaged PNG: libpng's reason); empty otherwise. The caller names the file with it.
    char m_Error[160] = {};

private:
    /// Replaces the record's content with a decoder's result; the image owns the pixels.
    void Commit(int32_t layout, uint32_t width, uint32_t height, uint32_t textureWidth, uint32_t textureHeight,
                uint32_t compressedFormat, uint8_t* pixels, uint64_t dataSize, uint8_t compressed);
};
