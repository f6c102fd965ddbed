#pragma once
// Tile-map fixtures written in code: TMX and TSX documents in the Tiled editor's own form
// (layer data as base64 text of a zlib stream, with Tiled's line break and indentation),
// tile-set images laid out as the engine reads them (every tile in a cell of the map's
// tile size with a 2-pixel border), and a graphics system without GL whose textures are
// decoded for real but never uploaded. Header only, so benchmarks can use it too.

#include "KestEngine/Base/Graphics/KestTexture.h"
#include "KestEngine/Base/Graphics/KestTileMap.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTileMap.h"
#include "KestTestImages.h"  // beside this header, for benchmarks too

#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Encoding
// ---------------------------------------------------------------------------

/// Standard base64 with '=' padding.
inline std::string KestTestBase64(const std::string& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3)
    {
        const uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                           uint32_t(uint8_t(bytes[i + 2]));
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i + 1 == bytes.size())
    {
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    }
    else if (i + 2 == bytes.size())
    {
        const uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

/// Little-endian 32-bit cells as bytes.
inline std::string KestTestCellBytes(const std::vector<uint32_t>& cells)
{
    std::string bytes;
    for (uint32_t cell : cells)
    {
        for (int b = 0; b < 4; ++b)
            bytes += char((cell >> (8 * b)) & 0xFF);
    }
    return bytes;
}

/// A zlib stream of the bytes (format 1, windowBits 15), or gzip (windowBits 31).
inline std::string KestTestDeflate(const std::string& bytes, bool gzip = false)
{
    z_stream stream = {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, uLong(bytes.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

/// The text of a base64 + zlib data element for the cells, as Tiled writes it.
inline std::string KestTestLayerText(const std::vector<uint32_t>& cells)
{
    return "\n   " + KestTestBase64(KestTestDeflate(KestTestCellBytes(cells))) + "\n  ";
}

// ---------------------------------------------------------------------------
// TMX and TSX documents
// ---------------------------------------------------------------------------

struct KestTmxTileSet
{
    std::string name = "Tiles";
    int firstGid = 1;
    int tileWidth = 32;
    int tileHeight = 32;
    std::string image = "tiles.png";
    int imageWidth = 72;
    int imageHeight = 36;
    /// An external TSX file: the map's element then holds only firstgid and source.
    std::string source;
    /// Further children of the tileset element (tiles with properties).
    std::string children;
};

struct KestTmxLayer
{
    std::string name = "Ground";
    int width = 0;
    int height = 0;
    std::vector<uint32_t> cells;
    /// Further attributes of the layer element (" opacity=\"0.5\"").
    std::string attributes;
    /// The whole data element in place of the generated one, when set.
    std::string data;
};

struct KestTmxMap
{
    std::string orientation = "orthogonal";
    int width = 0;
    int height = 0;
    int tileWidth = 32;
    int tileHeight = 32;
    std::vector<KestTmxTileSet> tileSets;
    std::vector<KestTmxLayer> layers;
    /// Map properties element and object groups, written after the layers.
    std::string properties;
    std::string objectGroups;
};

/// The body of a tileset element (name, sizes, spacing as the engine lays tiles out, image).
inline std::string KestTsxBody(const KestTmxTileSet& set)
{
    return " name=\"" + set.name + "\" tilewidth=\"" + std::to_string(set.tileWidth) + "\" tileheight=\"" +
           std::to_string(set.tileHeight) + "\" spacing=\"4\" margin=\"2\">\n  <image source=\"" + set.image +
           "\" width=\"" + std::to_string(set.imageWidth) + "\" height=\"" + std::to_string(set.imageHeight) +
           "\"/>\n" + set.children;
}

/// An external tile-set file.
inline std::string KestTsxWrite(const KestTmxTileSet& set)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tileset version=\"1.10\" tiledversion=\"1.10.2\"" +
           KestTsxBody(set) + "</tileset>\n";
}

inline std::string KestTmxWrite(const KestTmxMap& map)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.10\" tiledversion=\"1.10.2\" "
                      "orientation=\"" +
                      map.orientation + "\" renderorder=\"right-down\" width=\"" + std::to_string(map.width) +
                      "\" height=\"" + std::to_string(map.height) + "\" tilewidth=\"" + std::to_string(map.tileWidth) +
                      "\" tileheight=\"" + std::to_string(map.tileHeight) + "\" infinite=\"0\">\n";
    out += map.properties;
    for (const KestTmxTileSet& set : map.tileSets)
    {
        if (!set.source.empty())
            out += " <tileset firstgid=\"" + std::to_string(set.firstGid) + "\" source=\"" + set.source + "\"/>\n";
        else
            out += " <tileset firstgid=\"" + std::to_string(set.firstGid) + "\"" + KestTsxBody(set) + " </tileset>\n";
    }
    int id = 1;
    for (const KestTmxLayer& layer : map.layers)
    {
        out += " <layer id=\"" + std::to_string(id++) + "\" name=\"" + layer.name + "\" width=\"" +
               std::to_string(layer.width) + "\" height=\"" + std::to_string(layer.height) + "\"" + layer.attributes +
               ">\n";
        if (!layer.data.empty())
            out += "  " + layer.data + "\n";
        else
            out += "  <data encoding=\"base64\" compression=\"zlib\">" + KestTestLayerText(layer.cells) + "</data>\n";
        out += " </layer>\n";
    }
    out += map.objectGroups;
    out += "</map>\n";
    return out;
}

// ---------------------------------------------------------------------------
// Tile-set images
// ---------------------------------------------------------------------------

typedef std::array<uint8_t, 4> KestTestColour;

/// A tile-set image of columns x rows cells of (tile + 4) pixels: tile k (row by row) filled
/// with colours[k] (black when there are fewer colours), its 2-pixel border dark grey.
inline std::string KestMakeTileSetPng(int tileWidth, int tileHeight, int columns, int rows,
                                      const std::vector<KestTestColour>& colours, int channels = 4)
{
    const int cellWidth = tileWidth + 4;
    const int cellHeight = tileHeight + 4;
    return KestTestImages::MakePng(
        uint32_t(cellWidth * columns), uint32_t(cellHeight * rows), channels,
        [&](uint32_t x, uint32_t y, uint8_t* out)
        {
            const int cx = int(x) % cellWidth;
            const int cy = int(y) % cellHeight;
            const size_t tile = size_t(int(y) / cellHeight * columns + int(x) / cellWidth);
            KestTestColour colour = {40, 40, 40, 255};
            if (cx >= 2 && cx < cellWidth - 2 && cy >= 2 && cy < cellHeight - 2)
                colour = tile < colours.size() ? colours[tile] : KestTestColour{0, 0, 0, 255};
            for (int c = 0; c < channels; ++c)
                out[c] = channels == 1 ? colour[0] : colour[size_t(c)];
        });
}

// ---------------------------------------------------------------------------
// A graphics system without GL
// ---------------------------------------------------------------------------

/// A texture decoded for real and never uploaded: its GL name is a made-up number.
class KestTileMapTestTexture : public KestTextureResource
{
public:
    int UploadTexture(const uint8_t*, int, int, int, int, uint32_t, uint8_t, uint64_t, int, int64_t*) override
    {
        GetTextureInfo().GLTextureId.store(7);
        SetLoadState(s_NextState);
        return 1;
    }
    int DeleteTexture(int) override
    {
        GetTextureInfo().GLTextureId.store(-1);
        return 1;
    }
    /// The state the next upload leaves (1 stands for a deferred upload).
    static inline int s_NextState = kResourceLoadReady;
};

/// A graphics system with a texture manager of those textures and the renderer's tile-map
/// manager; buffer objects stay off, so tile maps never touch GL.
class KestTileMapTestGraphics : public KestGraphics
{
public:
    void OnLastStrongRelease() override {}
    int Update(float) override { return 1; }
    int ReleaseTextures() override { return 1; }
    int DumpTextureUsage() override { return 1; }
    int GetScreenWidth(int) override { return 480; }
    int GetScreenHeight(int) override { return 320; }
    int CreateTexture(const char* tag, const char* name, ResourceContainer* handle) override
    {
        return m_Textures.CreateObject(tag, name, handle);
    }
    int CreateTileMap(const char* tag, const char* name, ResourceContainer* handle) override
    {
        return m_TileMaps.CreateObject(tag, name, handle);
    }

    GameObjectResourceManager<KestTileMapTestTexture> m_Textures{"TextureManager"};
    TileMapManager m_TileMaps;
};
