#pragma once
// Image files made in memory for texture tests and benchmarks: PNG through libpng, DDS
// containers around hand-made compressed blocks. Header only, so benchmarks can use it.

#include <png.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace KestTestImages
{
inline void PngAppend(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

inline void PngFlush(png_structp) {}

/// Encodes rows of 8-bit samples (channels 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA); only plain
/// pointers live in the frame libpng may jump out of.
inline bool EncodePngRows(const uint8_t* pixels, uint32_t width, uint32_t height, int channels, std::string* out)
{
    static const int kColourTypes[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                        PNG_COLOR_TYPE_RGB_ALPHA};
    if (channels < 1 || channels > 4)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info)
        return false;
    png_bytep* rows = new png_bytep[height];
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        delete[] rows;
        return false;
    }
    png_set_write_fn(png, out, PngAppend, PngFlush);
    png_set_IHDR(png, info, width, height, 8, kColourTypes[channels], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(pixels) + size_t(y) * width * channels;
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    delete[] rows;
    return true;
}

/// A PNG whose pixel (x, y) (row 0 at the top) is colour(x, y) as channels bytes.
inline std::string MakePng(uint32_t width, uint32_t height, int channels,
                           const std::function<void(uint32_t x, uint32_t y, uint8_t* out)>& colour)
{
    std::vector<uint8_t> pixels(size_t(width) * height * channels);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            colour(x, y, &pixels[(size_t(y) * width + x) * channels]);
    std::string out;
    EncodePngRows(pixels.data(), width, height, channels, &out);
    return out;
}

/// An RGBA PNG of four quadrants: top left red, top right green, bottom left blue,
/// bottom right white, all opaque.
inline std::string MakeQuadrantPng(uint32_t width, uint32_t height)
{
    return MakePng(width, height, 4, [width, height](uint32_t x, uint32_t y, uint8_t* out) {
        bool right = x >= width / 2;
        bool bottom = y >= height / 2;
        out[0] = (!bottom && !right) || (bottom && right) ? 255 : 0;
        out[1] = (!bottom && right) || (bottom && right) ? 255 : 0;
        out[2] = bottom ? 255 : 0;
        out[3] = 255;
    });
}

inline void PutLE32(std::string& image, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        image[offset + i] = char((value >> (8 * i)) & 0xFF);
}

/// A DDS file: the 128-byte header (size, top-level byte size, mip count, FourCC) then the data.
inline std::string MakeDds(uint32_t width, uint32_t height, const char fourcc[4], uint32_t topLevelBytes,
                           uint32_t mipCount, const std::string& data)
{
    std::string image(128, '\0');
    std::memcpy(&image[0], "DDS ", 4);
    PutLE32(image, 4, 124);
    PutLE32(image, 12, height);
    PutLE32(image, 16, width);
    PutLE32(image, 20, topLevelBytes);
    PutLE32(image, 28, mipCount);
    PutLE32(image, 76, 32);
    PutLE32(image, 80, 4);  // the pixel format has a FourCC
    std::memcpy(&image[84], fourcc, 4);
    return image + data;
}

/// One ETC1 block (4x4 texels) of a single colour: base colours as 4-bit values in
/// individual mode, table 0, every texel index 0 (a modifier of +2 on each channel).
inline std::string Etc1SolidBlock(uint8_t red4, uint8_t green4, uint8_t blue4)
{
    std::string block(8, '\0');
    block[0] = char((red4 << 4) | red4);
    block[1] = char((green4 << 4) | green4);
    block[2] = char((blue4 << 4) | blue4);
    return block;
}

} // namespace KestTestImages
