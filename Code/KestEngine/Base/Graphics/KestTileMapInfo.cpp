/*
 * Reads a Tiled XML map into records and turns its drawn layers into vertex arrays with quad trees
 * for culling. Parse fills tile sets, then layers, then object groups, logging and failing on a
 * missing or unsupported required value, and ends by building the table that maps a cell's gid to
 * its tile set. TileLayerMesh::Build needs that finished table: it sorts cells by tile set, writes
 * four vertices per drawn tile and inserts each tile into the tree of its array. Optimise then
 * reorders the vertices so that a node covers one unbroken run, which VisibleRanges hands out for
 * drawing. The index buffers and the chunk count at the end are shared by the whole process, under
 * a mutex and an atomic.
 */
#include "KestEngine/Base/Graphics/KestTileMapInfo.h"

#include "KestEngine/Base/Graphics/KestTexture.h"    // Required for: KestTextureHandle [Used in ReadTileSets()]
#include "KestEngine/Base/Misc/KestCoreFunctions.h"  // Required for: StrNICmp()
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"  // Required for: KestXmlLoadFromHandle(), KestXmlLoadFile()

#include <tinyxml.h>
#include <zlib.h>  // Required for: inflate() [Used in InflateCells()]

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// [SECTION] Helpers
// ---------------------------------------------------------------------------

namespace
{
// A layer may not hold more cells than this (64 MB of cells): a larger size in a file is
// a corrupt or hostile map, not a level.
const int64_t kMaxLayerCells = int64_t(1) << 24;
// Positions are stored as signed 16-bit tile units.
const int32_t kMaxMapSide = 32767;

/// Logs a parse failure and answers false.
bool Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool Fail(const char* format, ...)
{
    // Longer messages are cut to 511 characters and a terminator. The constant answer lets a parse
    // step log and leave in a single return statement.
    char message[512];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    KestLog(3, "%s", message);
    return false;
}

const char* Attr(const TiXmlElement* element, const char* name) { return element ? element->Attribute(name) : nullptr; }

bool ReadInt(const TiXmlElement* element, const char* name, int32_t* out)
{
    // Only a missing attribute answers false, and *out then keeps its value. Text that is no
    // number reads as 0, and a fraction is cut: "12.7" gives 12.
    const char* text = Attr(element, name);
    if (!text)
        return false;
    *out = int32_t(std::atoi(text));
    return true;
}

/// Splits a path the way the map's files are placed: drive ("C:"), folder (with its final
/// separator), file name and extension (from the last '.'), each within its field size.
bool SplitPath(const char* path, std::string* drive, std::string* folder, std::string* fileName, std::string* extension)
{
    if (!path)
        return false;
    const size_t length = std::strlen(path);
    // "C:maps/a.b/level.tmx" splits into "C:", "maps/a.b/", "level" and ".tmx". Without a drive
    // the first part is empty, and without a separator so is the folder.
    size_t start = 0;
    if (length >= 2 && path[1] == ':')
        start = 2;
    size_t folderEnd = start;  // one past the last separator
    for (size_t i = start; i < length; ++i)
    {
        if (path[i] == '/' || path[i] == '\\')
            folderEnd = i + 1;
    }
    // The search runs back from the end and stops at the folder, so a dot in a folder name is not
    // taken for an extension: "v1.2/map" has the name "map" and an empty extension.
    size_t dot = length;
    for (size_t i = length; i > folderEnd; --i)
    {
        if (path[i - 1] == '.')
        {
            dot = i - 1;
            break;
        }
    }
    // Field sizes include the terminator.
    if (start >= 10 || folderEnd - start >= 256 || dot - folderEnd >= 256 || length - dot >= 10)
        return false;
    // The results are written after the last check, so a failure leaves the caller's strings as
    // they were. Joined in this order the parts give the path back, which ReadTileSets relies on
    // when it puts drive and folder before a source name.
    drive->assign(path, start);
    folder->assign(path + start, folderEnd - start);
    fileName->assign(path + folderEnd, dot - folderEnd);
    extension->assign(path + dot, length - dot);
    return true;
}

bool IsBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

/// Standard base64 with at most two '=' at the very end; anything else is not cell data.
bool IsWellFormedBase64(const char* text, size_t length)
{
    // Padding is counted as it comes, and once one '=' has been seen an ordinary character fails
    // the text, so padding can stand nowhere but at the end.
    size_t padding = 0;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = text[i];
        if (c == '=')
        {
            ++padding;
            continue;
        }
        if (padding > 0 || !IsBase64Character(c))
            return false;
    }
    // Four characters carry three bytes, and a remainder of two or three carries one or two. A
    // remainder of one holds six bits, less than a byte, so such a text has been cut.
    return padding <= 2 && (length - padding) % 4 != 1;
}

/// Decodes the trimmed base64 text of a layer and inflates it into exactly the layer's
/// cells. Tiled writes a line break and indentation around the text; only those are trimmed.
bool InflateCells(const char* text, std::vector<uint32_t>& cells, const char* layerName)
{
    // The text is a terminated string inside the XML document, so trimming moves two offsets
    // instead of copying it.
    size_t begin = 0;
    size_t end = std::strlen(text);
    while (begin < end && (text[begin] == '\n' || text[begin] == '\r' || text[begin] == ' '))
        ++begin;
    while (end > begin && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' '))
        --end;
    if (!IsWellFormedBase64(text + begin, end - begin))
    {
        KestLog(3, "Layer '%s': its data is not base64 text", layerName);
        return false;
    }
    const std::string compressed = Base64Decode(text + begin, end - begin);
    // The caller sizes the cells before the call, and that size is the contract: a layer of 100 x
    // 50 wants 5000 cells, 20000 bytes, and gets a buffer of 20001. With no cells the buffer still
    // has one byte, so zlib gets a real output address.
    const size_t wanted = cells.size() * sizeof(uint32_t);
    std::vector<uint8_t> bytes(wanted + 1);  // one spare byte shows data longer than the layer

    z_stream stream;
    std::memset(&stream, 0, sizeof(stream));
    // The zlib format (windowBits 15): header and Adler-32 check, not gzip or raw deflate.
    if (inflateInit(&stream) != Z_OK)
        return false;
    // zlib's input pointer may lack const, but inflate does not write to its input, so casting
    // const away leaves the string unchanged.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = uInt(compressed.size());
    stream.next_out = bytes.data();
    stream.avail_out = uInt(bytes.size());
    // Input and output are both complete, so one call with Z_FINISH does the whole job.
    // Z_STREAM_END then means that the stream reached its end and its checksum matched.
    const int result = inflate(&stream, Z_FINISH);
    const size_t produced = size_t(stream.total_out);
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
    {
        // A full output buffer with the stream unfinished means too much data; in the other cases
        // the input itself is at fault. The split serves the log message, as both fail the layer.
        if (result == Z_BUF_ERROR && stream.avail_out == 0)
            KestLog(3, "Layer '%s': its data holds more than its %zu cells", layerName, cells.size());
        else
            KestLog(3, "Layer '%s': the zlib stream is damaged or cut short", layerName);
        return false;
    }
    // A sound stream can still have the wrong length. A single byte too many fits in the spare
    // byte and ends normally, so it is caught here, as are streams that are too short.
    if (produced != wanted)
    {
        KestLog(3, "Layer '%s': its data holds %zu bytes of cells where %zu are needed", layerName, produced, wanted);
        return false;
    }
    for (size_t i = 0; i < cells.size(); ++i)
    {
        // Cells are stored low byte first. Building them from single bytes gives the same value on
        // any host: 05 01 00 00 becomes 0x00000105, which is 261.
        const uint8_t* b = &bytes[i * 4];
        cells[i] = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    }
    return true;
}

/// Copies the "name"/"value" pairs of a properties element's "property" children.
void ReadAttributeProperties(const TiXmlElement* owner, AttributeMap* map)
{
    const TiXmlElement* properties = owner ? owner->FirstChildElement("properties") : nullptr;
    if (!properties)
        return;
    for (const TiXmlElement* property = properties->FirstChildElement("property"); property;
         property = property->NextSiblingElement("property"))
    {
        const char* name = property->Attribute("name");
        const char* value = property->Attribute("value");
        // A pair that lacks either attribute is passed over and does not fail the load.
        if (name && value)
            SetAttribute(map, KestStringRef(name), value);
    }
}

/// "x,y x,y ..." into points.
void ReadPoints(const char* text, std::vector<Vector2>& points)
{
    // A missing "points" attribute comes in as null and leaves the list empty; it is not a parse
    // failure.
    if (!text)
        return;
    std::vector<std::string> pairs;
    SplitString(text, pairs, " ", 1);
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        const std::string& pair = pairs[i];
        const size_t comma = pair.find(',');
        const float x = float(std::atof(pair.c_str()));
        // atof stops at the comma, so the whole pair can be parsed for x. "3,-4" gives (3, -4),
        // and "7" without a comma gives (7, 0).
        const float y = comma == std::string::npos ? 0.0f : float(std::atof(pair.c_str() + comma + 1));
        points.push_back(Vector2(x, y));
    }
}

// Layers, object groups, objects and map properties all take their ids from this hash, so a lookup
// by name must hash the same way. Changing it here alone would break ids made elsewhere from the
// same names.
TypeId IdOfName(const char* name) { return TypeId(Fnv1aString(name), 0); }

// Holds the address and not the filter, so the filter must live until it has been replaced and no
// load is still using it. The release store and acquire load let a loading thread that sees the
// pointer also see the filter's finished contents.
std::atomic<TileMapLoadFilter*> g_LoadFilter{nullptr};
}  // namespace

bool IsTileMapReferenceName(const char* name)
{
    // The length test comes first because four characters are compared. "Ref_" on its own already
    // counts as a reference name.
    return name && std::strlen(name) >= 4 && StrNICmp(name, "Ref_", 4) == 0;
}

void SetTileMapLoadFilter(TileMapLoadFilter* filter) { g_LoadFilter.store(filter, std::memory_order_release); }

TileMapLoadFilter* GetTileMapLoadFilter() { return g_LoadFilter.load(std::memory_order_acquire); }

// ---------------------------------------------------------------------------
// [SECTION] Map records
// ---------------------------------------------------------------------------

TileSet::TileSet() : FirstGid(-1), TileWidth(0), TileHeight(0), ImageWidth(0), ImageHeight(0), IsReference(false) {}

TileSet::~TileSet()
{
    TileProperties.clear();
    Texture.Reset();
}

const TypeId* TileSet::StaticType()
{
    // The id is part of the static name, so the returned address stays good while the program
    // runs.
    static const TypeName s_Type("TileSet");
    return &s_Type.id;
}

TileMapLayer::TileMapLayer() : Width(0), Height(0), IsReference(false), Opacity(1.0f) {}

TileMapLayer::~TileMapLayer()
{
    std::vector<uint32_t>().swap(Tiles);
    NameRef = KestStringRef();
}

const TypeId* TileMapLayer::StaticType()
{
    static const TypeId s_Type('t', 'm', 'l', 'r');
    return &s_Type;
}

uint32_t TileMapLayer::GetCell(int column, int row) const
{
    // Outside the layer the answer is 0, the value of an empty cell, so callers can probe
    // neighbours past the edge without testing first.
    if (column < 0 || row < 0 || column >= Width || row >= Height)
        return 0;
    // Cells run row by row from the first row in the file: in a layer 10 wide, column 3 of row 2
    // is cell 23. The value comes back unmasked, flip bits included.
    const size_t index = size_t(row) * size_t(Width) + size_t(column);
    return index < Tiles.size() ? Tiles[index] : 0;
}

TileMapObject::TileMapObject() : Gid(0), X(0), Y(0), Width(0), Height(0), Kind(kTileObjectNone) {}

TileMapObjectGroup::TileMapObjectGroup() : Width(0), Height(0) {}

TileMapObjectGroup::~TileMapObjectGroup()
{
    std::vector<TileMapObject>().swap(Objects);
    NameRef = KestStringRef();
}

const TypeId* TileMapObjectGroup::StaticType()
{
    static const TypeId s_Type('t', 'm', 'o', 'g');
    return &s_Type;
}

// ---------------------------------------------------------------------------
// [SECTION] KestTileMapInfo
// ---------------------------------------------------------------------------

KestTileMapInfo::KestTileMapInfo() : Orientation(0), Width(0), Height(0), TileWidth(0), TileHeight(0) {}

KestTileMapInfo::~KestTileMapInfo()
{
    // Members go in the reverse of their order; the tables first empty the name maps that
    // point into them.
    GidRanges.clear();
    ObjectGroupsByName.clear();
    ObjectGroups.clear();
    LayersByName.clear();
    Layers.clear();
    TileSets.clear();
    Properties.clear();
}

void KestTileMapInfo::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    static const TypeId kTime('t', 'i', 'm', 'e');
    visitor->VisitReadOnlyTime(&kTime, "Load timer", "Load timer", ParseTimer.GetTotalTicks());
}

void KestTileMapInfo::Clear()
{
    // The name tables hold addresses of layers and groups, so they are emptied before what they
    // point to. ParseTimer is left alone because LoadFromFile has already started it when it calls
    // this.
    GidRanges.clear();
    ObjectGroupsByName.clear();
    ObjectGroups.clear();
    LayersByName.clear();
    Layers.clear();
    TileSets.clear();
    Properties.clear();
    Orientation = 0;
    Width = Height = TileWidth = TileHeight = 0;
    FilePath = KestPath();
}

bool KestTileMapInfo::LoadFromFile(FileHandle file, const char* path)
{
    // The timer starts before Clear, so emptying a previous map counts as load time. Records read
    // before a failure stay until the next Clear, so callers must go by the answer and not by what
    // the tables hold.
    ScopedLoadTimer timer(ParseTimer);
    Clear();
    return Parse(file, path ? path : "");
}

bool KestTileMapInfo::Parse(FileHandle file, const char* path)
{
    // The document owns the elements the readers walk, and it ends with this call. Whatever is
    // kept must therefore be copied out of it, as the readers do with names and values.
    TiXmlDocument document;
    std::string error;
    if (!KestXmlLoadFromHandle(&document, file, &error, path))
        return Fail("Failed to load %s", path);

    // Drive and folder are needed further on, because external tile sets and images are named
    // relative to the file that mentions them.
    std::string drive, folder, fileName, extension;
    if (!SplitPath(path, &drive, &folder, &fileName, &extension))
        return Fail("Failed to split path %s into drive, dir, fname and extension", path);

    TiXmlElement* map = document.FirstChildElement("map");
    if (!map)
        return Fail("Failed to find 'map' node in XML");
    const char* orientation = map->Attribute("orientation");
    if (!orientation)
        return Fail("Failed to read orientation of map");
    if (std::strcmp(orientation, "orthogonal") != 0)
        return Fail("Attempted to load non orthogonal map which is not supported as present");
    Orientation = 0;
    if (!ReadInt(map, "width", &Width))
        return Fail("Failed to read map width");
    if (!ReadInt(map, "height", &Height))
        return Fail("Failed to read map height");
    if (!ReadInt(map, "tilewidth", &TileWidth))
        return Fail("Failed to read tile width");
    if (!ReadInt(map, "tileheight", &TileHeight))
        return Fail("Failed to read tile height");
    // Positions are divided by the tile size and stored in 16 bits.
    if (Width < 0 || Height < 0 || Width > kMaxMapSide || Height > kMaxMapSide)
        return Fail("Map size %d x %d is not supported", Width, Height);
    // A map with no columns or rows is accepted, but a tile size of zero is not, since the mesh
    // build divides by it.
    if (TileWidth <= 0 || TileHeight <= 0)
        return Fail("Map tile size %d x %d is not supported", TileWidth, TileHeight);

    // Map properties are optional. Two of the same name share one id, and the later value replaces
    // the earlier.
    if (TiXmlElement* properties = map->FirstChildElement("properties"))
    {
        for (TiXmlElement* property = properties->FirstChildElement("property"); property;
             property = property->NextSiblingElement("property"))
        {
            const char* name = property->Attribute("name");
            const char* value = property->Attribute("value");
            if (name && value)
                Properties[IdOfName(name)] = value;
        }
    }

    // Object groups come after the map's own size has been read, because a group without a size of
    // its own copies it.
    if (!ReadTileSets(map, drive, folder))
        return false;
    if (!ReadLayers(map))
        return false;
    if (!ReadObjectGroups(map))
        return false;

    // The path is recorded once the readers have succeeded, so after a failure it stays as Clear
    // left it. The gid ranges come last because each takes its end from the next tile set, which
    // needs the full table.
    FilePath.Set(path);
    BuildGidRanges();
    return true;
}

bool KestTileMapInfo::ReadTileSets(TiXmlElement* map, const std::string& drive, const std::string& folder)
{
    TiXmlElement* element = map->FirstChildElement("tileset");
    if (!element)
        return Fail("No tile sets found in this map");
    TileMapLoadFilter* filter = GetTileMapLoadFilter();
    // The table has a slot for the first element whether or not the filter keeps
    // it; accepted elements fill the slots in order, so a rejected first element
    // leaves the last slot as it was made (FirstGid -1, no texture).
    bool firstRejected = false;

    for (const TiXmlElement* first = element; element; element = element->NextSiblingElement("tileset"))
    {
        const int slot = int(TileSets.size());
        // The tile set's own element: the map's, or the root of its external file, whose
        // folder then places the image.
        TiXmlDocument external;
        // Two elements are in play for an external set. "firstgid" is always taken from the map's
        // element, as it depends on the map, while name, sizes, image and tiles come from the
        // set's own root. The external document is declared in the loop body so that it outlives
        // this pointer.
        TiXmlElement* tileSet = element;
        std::string setDrive = drive;
        std::string setFolder = folder;
        if (const char* source = element->Attribute("source"))
        {
            // With a map in "maps/" and the source "tiles/a.tsx", the file is "maps/tiles/a.tsx".
            // Splitting that path again sets the folder to "maps/tiles/", so an image "a.png" is
            // looked for beside the set and not beside the map.
            const std::string subPath = drive + folder + source;
            if (subPath.size() >= 512 || !KestXmlLoadFile(&external, subPath.c_str(), FileLocationBundle))
                return Fail("Failed to load sub XML file : %s", subPath.c_str());
            std::string subName, subExtension;
            if (!SplitPath(subPath.c_str(), &setDrive, &setFolder, &subName, &subExtension))
                return Fail("Failed to split filename : %s into drive, dir, fname, ext", subPath.c_str());
            tileSet = external.FirstChildElement("tileset");
            if (!tileSet)
                return Fail("Failed to find 'tileset' node of source document");
        }

        const char* name = tileSet->Attribute("name");
        if (!name)
            return Fail("Failed to find tileset 'name'");
        // An external set's name is in its own file, so that file must load even if the filter
        // then turns the set down.
        if (filter && !filter->AcceptTileSet(name))
        {
            firstRejected = firstRejected || element == first;
            continue;
        }

        TileSets.emplace_back();
        TileSet& set = TileSets.back();
        set.Name = name;
        if (!ReadInt(element, "firstgid", &set.FirstGid))
            return Fail("Failed to read 'firstgid' from tileset %d", slot);
        if (!ReadInt(tileSet, "tilewidth", &set.TileWidth))
            return Fail("Failed to read tileset %d 'tilewidth'", slot);
        if (!ReadInt(tileSet, "tileheight", &set.TileHeight))
            return Fail("Failed to read tileset %d 'tileheight'", slot);
        const TiXmlElement* image = tileSet->FirstChildElement("image");
        if (!image)
            return Fail("Failed to read tileset %d 'image'", slot);
        const char* imageSource = image->Attribute("source");
        if (!imageSource)
            return Fail("Failed to read 'source'");
        if (!ReadInt(image, "width", &set.ImageWidth))
            return Fail("Failed to read tileset %d 'width'", slot);
        if (!ReadInt(image, "height", &set.ImageHeight))
            return Fail("Failed to read tileset %d 'height'", slot);
        set.ImageSource = imageSource;
        // The folder used here belongs to the file that names the image: the map for an embedded
        // set, the external file otherwise.
        set.ImagePath = setDrive + setFolder + imageSource;

        // A reference set keeps its sizes and tile properties but loads no texture. Its gids can
        // still be looked up, while the mesh build leaves its cells undrawn.
        if (IsTileMapReferenceName(name))
        {
            set.IsReference = true;
        }
        else
        {
            // The set receives the handle before Load runs, so the early return on a failed load
            // leaves the handle with the set and not in a lost local pointer.
            KestTextureHandle* texture = new KestTextureHandle();
            texture->m_bManaged = true;
            texture->m_bHeapOwned = true;
            set.Texture.Set(texture);
            if (!texture->Load(set.ImagePath.c_str()))
                return Fail("Failed to load texture : %s", set.ImagePath.c_str());
        }

        for (const TiXmlElement* tile = tileSet->FirstChildElement("tile"); tile;
             tile = tile->NextSiblingElement("tile"))
        {
            // The id counts from the set's own first tile and is not a gid. A tile without one
            // cannot be looked up and is skipped.
            int32_t id = 0;
            if (!ReadInt(tile, "id", &id))
                continue;
            // Indexing makes the entry even if the tile has no properties, so finding a tile in
            // the table does not mean that it has any.
            ReadAttributeProperties(tile, &set.TileProperties[id]);
        }
    }
    // With sets A, B, C and A rejected, the table holds B, C and one untouched set. Code that
    // walks it must therefore expect a set with no name and no texture.
    if (firstRejected)
        TileSets.emplace_back();
    return true;
}

bool KestTileMapInfo::ReadLayers(TiXmlElement* map)
{
    TiXmlElement* element = map->FirstChildElement("layer");
    // Unlike object groups, layers are required: a map without one fails to load.
    if (!element)
        return Fail("Failed to find 'layer' node in map");
    TileMapLoadFilter* filter = GetTileMapLoadFilter();
    // Sized like the tile-set table: a rejected first layer leaves an empty last slot.
    bool firstRejected = false;

    for (const TiXmlElement* first = element; element; element = element->NextSiblingElement("layer"))
    {
        const char* name = element->Attribute("name");
        if (!name)
            return Fail("Failed to find layer 'name'");
        if (filter && !filter->AcceptLayer(name))
        {
            firstRejected = firstRejected || element == first;
            continue;
        }

        const int slot = int(Layers.size());
        Layers.emplace_back();
        TileMapLayer& layer = Layers.back();
        layer.Name = name;
        layer.NameRef = KestStringRef(name);
        layer.NameId = IdOfName(name);
        layer.IsReference = IsTileMapReferenceName(name);
        if (!ReadInt(element, "width", &layer.Width))
            return Fail("Failed to find layer %i 'width'", slot);
        if (!ReadInt(element, "height", &layer.Height))
            return Fail("Failed to find layer %i 'height'", slot);
        if (element->Attribute("opacity"))
            return Fail("Failed to find layer %i 'opacity'", slot);
        if (layer.Width < 0 || layer.Height < 0 || layer.Width > kMaxMapSide || layer.Height > kMaxMapSide ||
            int64_t(layer.Width) * int64_t(layer.Height) > kMaxLayerCells)
            return Fail("Layer '%s' size %d x %d is not supported", name, layer.Width, layer.Height);
        // The side limit alone would allow over a billion cells, hence the second limit on the
        // product: 32767 x 512 is 16776704 cells and passes, 32767 x 513 is 16809471 and fails.
        // The vector must have its final size now, because InflateCells takes the expected byte
        // count from it.
        layer.Tiles.assign(size_t(layer.Width) * size_t(layer.Height), 0u);

        const TiXmlElement* data = element->FirstChildElement("data");
        if (!data)
            return Fail("Failed to find layer %i 'data'", slot);
        const char* encoding = data->Attribute("encoding");
        if (!encoding)
            return Fail("Failed to find layer %i 'encoding'", slot);
        // Base64 text holding a zlib stream is the one cell format read. A map saved with CSV
        // cells stops here, before its text could be mistaken for base64.
        if (std::strcmp(encoding, "base64") != 0)
            return Fail("Non base64 encoding not supported : %s", encoding);
        const char* compression = data->Attribute("compression");
        if (!compression)
            return Fail("Failed to find layer %i 'compression'", slot);
        if (std::strcmp(compression, "zlib") != 0)
            return Fail("Non zlib compression not supported : %s", compression);
        const char* text = data->GetText();
        if (!text)
            return Fail("Failed to get text for data element");
        // A layer whose cells cannot be read would be drawn and played as an empty layer:
        // the map fails instead.
        if (!InflateCells(text, layer.Tiles, name))
            return Fail("Failed to decompress layer data");

        // The table keeps the element's address, which requires that Layers does not move its
        // elements as it grows. When two layers share a name the later one takes the id, and the
        // earlier is reached by index alone.
        LayersByName[layer.NameId] = &layer;
    }
    if (firstRejected)
        Layers.emplace_back();
    return true;
}

bool KestTileMapInfo::ReadObjectGroups(TiXmlElement* map)
{
    // Counts groups for the log messages; objectIndex does the same below and starts again at 0 in
    // each group. A map without object groups is valid.
    int groupIndex = 0;
    for (TiXmlElement* element = map->FirstChildElement("objectgroup"); element;
         element = element->NextSiblingElement("objectgroup"), ++groupIndex)
    {
        ObjectGroups.emplace_back();
        TileMapObjectGroup& group = ObjectGroups.back();
        const char* name = element->Attribute("name");
        if (!name)
            return Fail("Failed to read objectgroup %d 'name'", groupIndex);
        group.Name = name;
        group.NameRef = KestStringRef(name);
        group.NameId = IdOfName(name);
        // Tiled stopped writing an object layer's size (it was always the map's): a group
        // without either takes the map's size; one with only one of them is damaged.
        if (!Attr(element, "width") && !Attr(element, "height"))
        {
            group.Width = Width;
            group.Height = Height;
        }
        else
        {
            if (!ReadInt(element, "width", &group.Width))
                return Fail("Failed to read objectgroup %d 'width'", groupIndex);
            if (!ReadInt(element, "height", &group.Height))
                return Fail("Failed to read objectgroup %d 'height'", groupIndex);
        }

        int objectIndex = 0;
        for (TiXmlElement* source = element->FirstChildElement("object"); source;
             source = source->NextSiblingElement("object"), ++objectIndex)
        {
            group.Objects.emplace_back();
            TileMapObject& object = group.Objects.back();
            if (!ReadInt(source, "x", &object.X))
                return Fail("Failed to read object %d 'x'", objectIndex);
            if (!ReadInt(source, "y", &object.Y))
                return Fail("Failed to read object %d 'y'", objectIndex);
            // The kind starts as a tile and is changed below for an object without a gid, once a
            // width, a polygon or a polyline is found. An object with none of these keeps this
            // kind and a Gid of 0.
            object.Kind = kTileObjectTile;
            const bool hasGid = ReadInt(source, "gid", &object.Gid);
            if (const char* objectName = source->Attribute("name"))
            {
                object.Name = objectName;
                object.NameRef = KestStringRef(objectName);
                object.NameId = IdOfName(objectName);
            }
            // Tiled 1.9 and later write an object's type as its "class".
            const char* type = source->Attribute("type");
            if (!type)
                type = source->Attribute("class");
            if (type)
            {
                object.Type = type;
                object.TypeRef = KestStringRef(type);
                object.ObjectTypeId = IdOfName(type);
            }
            // Width and Height are not read for an object that has a gid, and stay 0.
            if (!hasGid)
            {
                // The width is tested first, so it wins over a polygon or polyline child. A width
                // without a height fails the map.
                if (ReadInt(source, "width", &object.Width))
                {
                    object.Kind = kTileObjectRectangle;
                    if (!ReadInt(source, "height", &object.Height))
                        return Fail("Failed to read object %d 'gid', 'width' AND 'height'", objectIndex);
                }
                else if (const TiXmlElement* polygon = source->FirstChildElement("polygon"))
                {
                    object.Kind = kTileObjectPolygon;
                    ReadPoints(polygon->Attribute("points"), object.Points);
                }
                else if (const TiXmlElement* polyline = source->FirstChildElement("polyline"))
                {
                    object.Kind = kTileObjectPolyline;
                    ReadPoints(polyline->Attribute("points"), object.Points);
                }
            }
            ReadAttributeProperties(source, &object.Properties);
            // The game finds objects by "Name": the property wins, else the object's own name.
            const KestStringRef nameKey("Name");
            // The properties must already be read at this point, or the object's own name would be
            // set first and the test for an existing "Name" would mean nothing.
            if (object.Properties.find(nameKey) == object.Properties.end() && !object.Name.empty())
                SetAttribute(&object.Properties, nameKey, object.Name.c_str());
        }
        // A later group of the same name takes over the id, and the earlier one stays in
        // ObjectGroups. As with layers, the stored address requires elements that do not move.
        ObjectGroupsByName[group.NameId] = &group;
    }
    return true;
}

void KestTileMapInfo::BuildGidRanges()
{
    GidRanges.clear();
    const size_t count = TileSets.size();
    for (size_t k = 0; k < count; ++k)
    {
        GidRange range;
        range.FirstGid = TileSets[k].FirstGid;
        // Sets starting at 1 and 101 give the ranges 1 to 100 and 101 to -1. Compared as unsigned,
        // -1 is the largest value, so the last set is open-ended. The subtraction is unsigned so
        // that it wraps and cannot overflow.
        range.LastGid = k + 1 < count ? int32_t(uint32_t(TileSets[k + 1].FirstGid) - 1u) : -1;
        range.TileSetIndex = int32_t(k);
        // Ordered by the last gid as unsigned; a second range ending on the same gid is dropped.
        std::vector<GidRange>::iterator at = std::lower_bound(GidRanges.begin(), GidRanges.end(), range,
                                                              [](const GidRange& a, const GidRange& b)
                                                              { return uint32_t(a.LastGid) < uint32_t(b.LastGid); });
        if (at != GidRanges.end() && uint32_t(at->LastGid) == uint32_t(range.LastGid))
            continue;
        GidRanges.insert(at, range);
    }
}

bool KestTileMapInfo::GetTileSetIndexOfGid(uint32_t gid, int* index) const
{
    // Finds the first range whose last gid is not below the gid: with ranges 1 to 100 and 101
    // onward, 150 skips the first and takes the second. Its start must still be checked, since the
    // gid may lie before it.
    std::vector<GidRange>::const_iterator at =
        std::lower_bound(GidRanges.begin(), GidRanges.end(), gid,
                         [](const GidRange& range, uint32_t value) { return uint32_t(range.LastGid) < value; });
    // The caller must have removed the flip bits. With one still set, the gid would be a huge
    // number and would be matched to an open-ended last range.
    if (at == GidRanges.end() || uint32_t(at->FirstGid) > gid)
        return false;
    if (index)
        *index = at->TileSetIndex;
    return true;
}

const TileSet* KestTileMapInfo::FindTileSetOfGid(uint32_t gid, int* index) const
{
    // Flip flags share the cell with the gid and are removed before the search. What remains may
    // be 0, an empty cell, which has no tile set. *index is written on success alone.
    gid &= kTileGidMask;
    int found = -1;
    if (gid == 0 || !GetTileSetIndexOfGid(gid, &found))
        return nullptr;
    if (index)
        *index = found;
    return GetTileSet(found);
}

TileMapLayer* KestTileMapInfo::FindLayer(const TypeId& id) const
{
    // The pointer leads into this map's own storage and is good until Clear or the map's
    // destruction.
    std::map<TypeId, TileMapLayer*>::const_iterator found = LayersByName.find(id);
    return found == LayersByName.end() ? nullptr : found->second;
}

TileMapObjectGroup* KestTileMapInfo::FindObjectGroup(const TypeId& id) const
{
    std::map<TypeId, TileMapObjectGroup*>::const_iterator found = ObjectGroupsByName.find(id);
    return found == ObjectGroupsByName.end() ? nullptr : found->second;
}

const char* KestTileMapInfo::FindProperty(const char* name) const
{
    std::map<TypeId, std::string>::const_iterator found = Properties.find(IdOfName(name));
    // The text belongs to the stored property, so it must be copied if it has to outlive the next
    // load of this map.
    return found == Properties.end() ? nullptr : found->second.c_str();
}

// ---------------------------------------------------------------------------
// [SECTION] Quad tree
// ---------------------------------------------------------------------------

int32_t TileQuadTree::AppendLeaf(float minX, float minY, float maxX, float maxY)
{
    // The corners are stored as points with z 0 and w 1, ready for a 4 x 4 matrix. A -1 marks an
    // unused child or item slot. The answer is an index and not an address, because a later append
    // may move the table.
    TileQuadTreeBuildNode node;
    node.Node.Min[0] = minX;
    node.Node.Min[1] = minY;
    node.Node.Min[2] = 0.0f;
    node.Node.Min[3] = 1.0f;
    node.Node.Max[0] = maxX;
    node.Node.Max[1] = maxY;
    node.Node.Max[2] = 0.0f;
    node.Node.Max[3] = 1.0f;
    node.Node.FirstIndex = 0;
    node.Node.IndexCount = 0;
    for (int i = 0; i < 4; ++i)
        node.Node.Children[i] = -1;
    node.Node.IsLeaf = 1;
    for (int i = 0; i < TileQuadTreeBuildNode::kItemCount; ++i)
        node.Items[i] = -1;
    BuildNodes.push_back(node);
    return int32_t(BuildNodes.size() - 1);
}

void TileQuadTree::Start(float maxX, float maxY)
{
    Nodes.clear();
    BuildNodes.clear();
    TileRefs.clear();
    IndexList.clear();
    BuildNodes.reserve(1024);
    TileRefs.reserve(8192);
    // The root becomes node 0, and Insert, Optimise and VisibleRanges all start from that number.
    // Before this call there is no root, and Insert does nothing.
    AppendLeaf(0.0f, 0.0f, maxX, maxY);
}

bool TileQuadTree::Contains(int32_t node, float x, float y) const
{
    const TileQuadTreeNode& n = BuildNodes[size_t(node)].Node;
    // Lower edges belong to a node and upper edges do not, so a tile on the line between two
    // quarters has exactly one home: in a root from 0 to 512, x = 256 goes to the right half.
    return n.Min[0] <= x && x < n.Max[0] && n.Min[1] <= y && y < n.Max[1];
}

void TileQuadTree::Split(int32_t node, int tileWidth, int tileHeight)
{
    int32_t items[TileQuadTreeBuildNode::kItemCount];
    float minX, minY, maxX, maxY;
    {
        // This reference lives in its own block because AppendLeaf may move the table and leave it
        // dangling. Items and bounds are copied out for the same reason.
        TileQuadTreeBuildNode& parent = BuildNodes[size_t(node)];
        std::memcpy(items, parent.Items, sizeof(items));
        for (int i = 0; i < TileQuadTreeBuildNode::kItemCount; ++i)
            parent.Items[i] = -1;
        parent.Node.IsLeaf = 0;
        minX = parent.Node.Min[0];
        minY = parent.Node.Min[1];
        maxX = parent.Node.Max[0];
        maxY = parent.Node.Max[1];
    }
    const float midX = (minX + maxX) * 0.5f;
    const float midY = (minY + maxY) * 0.5f;
    // Appending may move the table: the parent is looked up again afterwards.
    int32_t children[4];
    // Children are appended after their parent, so their indexes are larger than its own.
    // AssignIndexRuns and QueryNodes depend on this order when they refuse to follow a child that
    // does not come later.
    children[0] = AppendLeaf(minX, minY, midX, midY);
    children[1] = AppendLeaf(midX, minY, maxX, midY);
    children[2] = AppendLeaf(minX, midY, midX, maxY);
    children[3] = AppendLeaf(midX, midY, maxX, maxY);
    for (int i = 0; i < 4; ++i)
        BuildNodes[size_t(node)].Node.Children[i] = children[i];
    // The old items go down one level. A child has as many slots as the parent had, so even if
    // they all land in the same quarter they fit without another split.
    for (int i = 0; i < TileQuadTreeBuildNode::kItemCount; ++i)
    {
        if (items[i] >= 0)
            Place(items[i], children, 4, tileWidth, tileHeight);
    }
}

bool TileQuadTree::Place(int32_t refIndex, const int32_t* candidates, int candidateCount, int tileWidth, int tileHeight)
{
    const TileRef& ref = TileRefs[size_t(refIndex)];
    // A tile is placed by one corner, in pixels, and so lives in a single leaf even where its area
    // reaches into another.
    const float x = float(ref.X) * float(tileWidth);
    const float y = float(ref.Y) * float(tileHeight);
    int32_t current[4];
    int count = candidateCount < 4 ? candidateCount : 4;
    for (int i = 0; i < count; ++i)
        current[i] = candidates[i];

    for (;;)
    {
        int32_t chosen = -1;
        for (int i = 0; i < count; ++i)
        {
            if (current[i] >= 0 && Contains(current[i], x, y))
            {
                chosen = current[i];
                break;
            }
        }
        // Reached when the corner lies outside every candidate, such as a position beyond the
        // root. The tree is left as it was.
        if (chosen < 0)
            return false;
        if (BuildNodes[size_t(chosen)].Node.IsLeaf)
        {
            TileQuadTreeBuildNode& leaf = BuildNodes[size_t(chosen)];
            for (int i = 0; i < TileQuadTreeBuildNode::kItemCount; ++i)
            {
                if (leaf.Items[i] < 0)
                {
                    leaf.Items[i] = refIndex;
                    return true;
                }
            }
            // The leaf is full. Split turns it into an inner node and moves its items down, and
            // the loop then goes on into the new quarters with the tile still in hand. It ends
            // once the tiles' corners have been separated.
            Split(chosen, tileWidth, tileHeight);
        }
        for (int i = 0; i < 4; ++i)
            current[i] = BuildNodes[size_t(chosen)].Node.Children[i];
        count = 4;
    }
}

void TileQuadTree::Insert(const TileRef& ref, int tileWidth, int tileHeight)
{
    if (BuildNodes.empty())
        return;
    // The reference is stored even if Place finds no leaf for it. No node then names it, and
    // Optimise leaves its quad out of the vertices.
    TileRefs.push_back(ref);
    const int32_t root = 0;
    Place(int32_t(TileRefs.size() - 1), &root, 1, tileWidth, tileHeight);
}

namespace
{
void AssignIndexRuns(TileQuadTree& tree, int32_t node)
{
    // Walks depth first and appends a leaf's indices when it reaches it, so an inner node's run is
    // its children's runs joined. Leaves with 2 and 3 tiles under one parent get 12 indices at 0
    // and 18 at 12, and the parent gets 30 at 0.
    TileQuadTreeBuildNode& build = tree.BuildNodes[size_t(node)];
    const int32_t start = int32_t(tree.IndexList.size());
    if (build.Node.IsLeaf)
    {
        for (int i = 0; i < TileQuadTreeBuildNode::kItemCount; ++i)
        {
            const int32_t item = build.Items[i];
            if (item < 0)
                continue;
            const int32_t v = tree.TileRefs[size_t(item)].FirstVertex;
            // Corners are stored bottom left, bottom right, top left, top right, so the two
            // triangles share the edge from bottom right to top left.
            const int32_t quad[6] = {v, v + 1, v + 2, v + 1, v + 2, v + 3};
            tree.IndexList.insert(tree.IndexList.end(), quad, quad + 6);
        }
    }
    else
    {
        int32_t children[4];
        std::memcpy(children, build.Node.Children, sizeof(children));
        for (int i = 0; i < 4; ++i)
        {
            if (children[i] > node && size_t(children[i]) < tree.BuildNodes.size())
                AssignIndexRuns(tree, children[i]);
        }
    }
    TileQuadTreeNode& done = tree.BuildNodes[size_t(node)].Node;
    done.IndexCount = int32_t(tree.IndexList.size()) - start;
    // An empty node gets a start that fits no buffer. QueryNodes tests the count before it uses
    // the start.
    done.FirstIndex = done.IndexCount > 0 ? start : INT_MAX;
}
}  // namespace

int TileQuadTree::Optimise(std::vector<TileVertex>& vertices)
{
    IndexList.clear();
    if (!BuildNodes.empty())
        AssignIndexRuns(*this, 0);

    const size_t quads = IndexList.size() / 6;
    // Quads are copied in the order the tree lists them. If the first listed quad begins at vertex
    // 8, vertices 8 to 11 become 0 to 3, and quad k always begins at 4k. The same repeating index
    // pattern then serves any array, so this tree's own list can be dropped.
    std::vector<TileVertex> ordered(quads * 4);
    for (size_t k = 0; k < quads; ++k)
    {
        const int32_t v = IndexList[k * 6];
        if (v < 0 || size_t(v) + 4 > vertices.size())
            continue;  // every ref of this tree names a quad of its own array
        std::memcpy(&ordered[k * 4], &vertices[size_t(v)], 4 * sizeof(TileVertex));
    }
    vertices.swap(ordered);

    const int length = int(IndexList.size());
    Nodes.resize(BuildNodes.size());
    for (size_t i = 0; i < BuildNodes.size(); ++i)
        Nodes[i] = BuildNodes[i].Node;
    // Swapping with empty vectors returns the memory at once, where clear would keep it. The build
    // data is now gone, so this runs once per Start; a second call would leave no nodes and no
    // vertices.
    std::vector<TileQuadTreeBuildNode>().swap(BuildNodes);
    std::vector<TileRef>().swap(TileRefs);
    std::vector<int32_t>().swap(IndexList);
    return length;
}

namespace
{
struct RangeList
{
    TileVisibleRange* ranges;
    int capacity;
    int count;

    void Append(int32_t firstIndex, int32_t indexCount)
    {
        if (count < capacity)
        {
            // Six indices go with four vertices, so a run from index 12 begins at vertex 8. Starts
            // are multiples of six, and the division leaves no remainder.
            ranges[count].FirstVertex = firstIndex * 4 / 6;
            ranges[count].IndexCount = indexCount;
            ++count;
            return;
        }
        // Full: runs come in index order, so stretching the last one covers this one too.
        TileVisibleRange& last = ranges[count - 1];
        // Going back from vertex 8 gives index 12. With room for one range, 12 indices at 0
        // followed by 6 at 30 become 36 at 0: tiles in between that are out of view are drawn too,
        // but no visible tile is lost. VisibleRanges refuses a capacity below 1, so a last range
        // exists.
        const int32_t lastFirstIndex = last.FirstVertex * 6 / 4;
        const int32_t end = firstIndex + indexCount;
        if (end > lastFirstIndex + last.IndexCount)
            last.IndexCount = end - lastFirstIndex;
    }
};

void QueryNodes(const std::vector<TileQuadTreeNode>& nodes, const int32_t candidates[4], const float* m,
                RangeList& list)
{
    for (int i = 0; i < 4; ++i)
    {
        const int32_t index = candidates[i];
        // Valid entries stand at the front of the list, so the first -1 ends it. The root is
        // passed as one index followed by three of these.
        if (index < 0)
            break;
        if (size_t(index) >= nodes.size())
            continue;
        const TileQuadTreeNode& node = nodes[size_t(index)];
        const float ax = node.Min[0], ay = node.Min[1];
        const float bx = node.Max[0], by = node.Max[1];
        // The corners have z 0 and w 1, so the matrix terms for z drop out and the translation is
        // added as it stands.
        const float x0 = ax * m[0] + ay * m[4] + m[12];
        const float y0 = ax * m[1] + ay * m[5] + m[13];
        const float w0 = ax * m[3] + ay * m[7] + m[15];
        const float x1 = bx * m[0] + by * m[4] + m[12];
        const float y1 = bx * m[1] + by * m[5] + m[13];
        const float w1 = bx * m[3] + by * m[7] + m[15];
        // Compares the Min corner with the right and top edges of clip space and the Max corner
        // with the left and bottom ones. This holds for a matrix that keeps Min to the left of and
        // below Max, so not for a rotated view.
        if (x0 > w0 || x1 < -w1 || y0 > w0 || y1 < -w1)
            continue;
        // A node fully in view gives its whole run in one piece, with no look at its children. A
        // leaf cut by the edge is also taken whole, since there is nothing smaller to test.
        const bool inside = x0 >= -w0 && x1 <= w1 && y0 >= -w0 && y1 <= w1;
        if (inside || node.IsLeaf)
        {
            if (node.IndexCount >= 1)
                list.Append(node.FirstIndex, node.IndexCount);
            continue;
        }
        // Children always come after their parent, which keeps a damaged table from looping.
        int32_t children[4];
        for (int c = 0; c < 4; ++c)
            children[c] = node.Children[c] > index ? node.Children[c] : -1;
        QueryNodes(nodes, children, m, list);
    }
}
}  // namespace

int TileQuadTree::VisibleRanges(const Matrix4& clip, TileVisibleRange* ranges, int capacity) const
{
    // Before Optimise has run, Nodes is empty and nothing is visible.
    if (!ranges || capacity <= 0 || Nodes.empty())
        return 0;
    RangeList list = {ranges, capacity, 0};
    const int32_t root[4] = {0, -1, -1, -1};
    QueryNodes(Nodes, root, clip.m, list);
    return list.count;
}

// ---------------------------------------------------------------------------
// [SECTION] Tile geometry
// ---------------------------------------------------------------------------

namespace
{
/// Truncates toward zero into 16 bits, clamping what does not fit (and NaN to 0).
int16_t ToShort(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 32767.0f)
        return 32767;
    if (value <= -32768.0f)
        return -32768;
    return int16_t(value);
}

uint32_t RoundUpToPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    // 100 becomes 128, and 0 and 1 both become 1. The second condition stops at the top bit: one
    // more shift would give 0, and the loop would not end for values above it.
    while (result < value && result < 0x80000000u)
        result <<= 1;
    return result;
}
}  // namespace

bool ComputeTileTexCoords(const TileSetImage& image, int mapTileWidth, int mapTileHeight, int tileIndex, uint32_t flags,
                          float u[4], float v[4])
{
    // The scales are tested as "not greater than zero" so that NaN is refused along with zero and
    // negative values.
    if (!image.bPresent || tileIndex < 0 || image.PaddedWidth <= 0 || image.PaddedHeight <= 0 ||
        !(image.ScaleX > 0.0f) || !(image.ScaleY > 0.0f))
        return false;
    // Each tile image sits in a cell of the map's tile size with a 2-pixel border around it.
    const float cellWidth = float(mapTileWidth) * image.ScaleX + 4.0f;
    // With map tiles of 32 and a scale of 1, a cell is 36 pixels. An image 360 wide then has 10
    // columns, and tile 23 lies in column 3 of row 2, counting from 0.
    const float cellHeight = float(mapTileHeight) * image.ScaleY + 4.0f;
    const int columns = int(float(image.Width) / cellWidth);
    const int rows = int(float(image.Height) / cellHeight);
    if (columns < 1 || rows < 1)
        return false;
    const float column = std::fmod(float(tileIndex), float(columns));
    const int row = int(float(tileIndex) / float(columns));
    if (row >= rows)
        return false;

    // Cells are counted in the image's own size, but coordinates are fractions of the padded size.
    // For column 3 with 36-pixel cells and a padded width of 512, u runs from 110/512 to 142/512,
    // which skips the border on both sides.
    const float uMin = (column * cellWidth + 2.0f) / float(image.PaddedWidth);
    const float uMax = uMin + (cellWidth - 4.0f) / float(image.PaddedWidth);
    const float vMin = (float(row) * cellHeight + 2.0f) / float(image.PaddedHeight);
    const float vMax = vMin + (cellHeight - 4.0f) / float(image.PaddedHeight);

    float uLeft = uMin, uRight = uMax;
    if (flags & kTileFlipHorizontal)
        std::swap(uLeft, uRight);
    // Images are stored top row first: the quad's bottom takes the image's larger v.
    float vBottom = vMax, vTop = vMin;
    if (flags & kTileFlipVertical)
        std::swap(vBottom, vTop);
    // Corners: bottom left, bottom right, top left, top right.
    u[0] = uLeft;
    v[0] = vBottom;
    u[1] = uRight;
    v[1] = vBottom;
    u[2] = uLeft;
    v[2] = vTop;
    u[3] = uRight;
    v[3] = vTop;
    // Swapping two opposite corners mirrors the tile along the diagonal through the other two.
    // Tiled applies the diagonal flip before the others, while here those are already done. A
    // single horizontal or vertical flip changes which diagonal is meant, so corners 1 and 2 are
    // swapped; with none or both it is 0 and 3.
    if (flags & kTileFlipDiagonal)
    {
        const bool horizontal = (flags & kTileFlipHorizontal) != 0;
        const bool vertical = (flags & kTileFlipVertical) != 0;
        const int a = horizontal != vertical ? 1 : 0;
        const int b = horizontal != vertical ? 2 : 3;
        std::swap(u[a], u[b]);
        std::swap(v[a], v[b]);
    }
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] TileLayerMesh
// ---------------------------------------------------------------------------

TileLayerMesh::TileLayerMesh() : MapWidth(0), MapHeight(0), TreeWidth(0), TreeHeight(0), TileWidth(0), TileHeight(0) {}

void TileLayerMesh::Clear()
{
    MapWidth = MapHeight = TreeWidth = TreeHeight = 0;
    TileWidth = TileHeight = 0;
    VertexArrays.clear();
    Trees.clear();
    ArrayOfTileSet.clear();
    TileSetOfArray.clear();
}

int TileLayerMesh::GetLargestVertexCount() const
{
    size_t largest = 0;
    for (size_t i = 0; i < VertexArrays.size(); ++i)
        largest = std::max(largest, VertexArrays[i].size());
    return int(largest);
}

int TileLayerMesh::VisibleRanges(int arrayIndex, const Matrix4& clip, TileVisibleRange* ranges, int capacity) const
{
    // Takes a vertex array's index and not a tile set's; ArrayOfTileSet translates between them.
    // Trees and VertexArrays have the same order and length.
    if (arrayIndex < 0 || size_t(arrayIndex) >= Trees.size())
        return 0;
    return Trees[size_t(arrayIndex)].VisibleRanges(clip, ranges, capacity);
}

namespace
{
// Times a block when a timer is given and does nothing for null. Stopping in the destructor also
// covers the early return in the middle of the vertex pass.
struct OptionalScopedTimer
{
    explicit OptionalScopedTimer(KestLoadTimer* timer) : m_Timer(timer)
    {
        if (m_Timer)
            m_Timer->Start();
    }
    ~OptionalScopedTimer()
    {
        if (m_Timer)
            m_Timer->Stop();
    }
    KestLoadTimer* m_Timer;
};
}  // namespace

bool TileLayerMesh::Build(const KestTileMapInfo& info, int layerIndex, const std::vector<TileSetImage>& images,
                          const TileMeshBuildTimers& timers)
{
    Clear();
    const TileMapLayer* layer = info.GetLayer(layerIndex);
    if (!layer)
        return false;
    MapWidth = uint32_t(std::max(info.Width, 0));
    MapHeight = uint32_t(std::max(info.Height, 0));
    TileWidth = info.TileWidth;
    TileHeight = info.TileHeight;
    // A reference layer, or one without columns, succeeds with an empty mesh; false is kept for a
    // missing layer or a tile that cannot be drawn.
    if (layer->IsReference || layer->Width <= 0 || TileWidth <= 0 || TileHeight <= 0)
        return true;

    const int tileSetCount = info.GetTileSetCount();
    // Remembers the tile set found for each cell, so the vertex pass need not search again. A -1
    // marks a cell that is not drawn.
    std::vector<int32_t> cellTileSet(layer->Tiles.size(), -1);
    {
        OptionalScopedTimer timer(timers.CountTiles);
        std::vector<int> counts(size_t(tileSetCount), 0);
        int skipped = 0;
        for (size_t i = 0; i < layer->Tiles.size(); ++i)
        {
            int index = -1;
            if (!info.FindTileSetOfGid(layer->Tiles[i], &index))
                continue;
            // Reference tile sets have no texture: their cells in a drawn layer stay empty.
            if (size_t(index) >= images.size() || !images[size_t(index)].bPresent)
            {
                ++skipped;
                continue;
            }
            cellTileSet[i] = index;
            ++counts[size_t(index)];
        }
        if (skipped > 0)
            KestLog(1, "Layer '%s': %d cells lie in tile sets without a texture and are not drawn", layer->Name.c_str(),
                    skipped);
        // Arrays are made for the sets that are really used. If the layer uses sets 0 and 2, they
        // get arrays 0 and 1, and the two tables lead from one numbering to the other.
        for (int k = 0; k < tileSetCount; ++k)
        {
            if (counts[size_t(k)] == 0)
                continue;
            const int32_t array = int32_t(VertexArrays.size());
            ArrayOfTileSet[k] = array;
            TileSetOfArray[array] = k;
            VertexArrays.emplace_back();
            // The count is exact, four vertices for each counted cell, so the array does not grow
            // again while it is filled.
            VertexArrays.back().reserve(size_t(counts[size_t(k)]) * 4);
        }
    }

    // A map of 100 x 60 tiles gets a tree of 128 x 64. With power-of-two sides, halving a node
    // falls on tile edges until it is one tile wide or high.
    TreeWidth = RoundUpToPowerOfTwo(MapWidth);
    TreeHeight = RoundUpToPowerOfTwo(MapHeight);
    Trees.resize(VertexArrays.size());
    for (size_t a = 0; a < Trees.size(); ++a)
        Trees[a].Start(float(TreeWidth) * float(TileWidth), float(TreeHeight) * float(TileHeight));

    {
        OptionalScopedTimer timer(timers.BuildVertices);
        const float mapTileWidth = float(TileWidth);
        const float mapTileHeight = float(TileHeight);
        const float mapPixelHeight = mapTileHeight * float(MapHeight);
        for (size_t i = 0; i < layer->Tiles.size(); ++i)
        {
            const int32_t tileSetIndex = cellTileSet[i];
            if (tileSetIndex < 0)
                continue;
            const uint32_t cell = layer->Tiles[i];
            const TileSet& tileSet = *info.GetTileSet(tileSetIndex);
            // Gid 105 in a set starting at 101 is that set's tile 4. The flip bits are masked off
            // here, but the whole cell goes to ComputeTileTexCoords, which needs them.
            const int tileIndex = int((cell & kTileGidMask) - uint32_t(tileSet.FirstGid));
            float u[4], v[4];
            if (!ComputeTileTexCoords(images[size_t(tileSetIndex)], TileWidth, TileHeight, tileIndex, cell, u, v))
            {
                const TileSetImage& image = images[size_t(tileSetIndex)];
                KestLog(3, "Layer '%s': tile %d of tile set '%s' lies outside its %d x %d image %s",
                        layer->Name.c_str(), tileIndex, tileSet.Name.c_str(), image.Width, image.Height,
                        tileSet.ImagePath.c_str());
                // One tile without a place in its image fails the whole layer. Clearing first
                // leaves the caller an empty mesh and not one with some of its tiles.
                Clear();
                return false;
            }
            const int c = int(i % size_t(layer->Width));
            const int r = int(i / size_t(layer->Width));
            const float tw = float(tileSet.TileWidth);
            const float th = float(tileSet.TileHeight);
            const float x0 = tw * float(c) / mapTileWidth;
            const float x1 = (tw + tw * float(c)) / mapTileWidth;
            // Positions are in map tiles with y pointing up, while rows in the file run down. In a
            // map 10 rows high with tiles of 32, row 0 runs from (320 - 32) / 32 = 9 to 320 / 32 =
            // 10.
            const float y0 = (mapPixelHeight - th - th * float(r)) / mapTileHeight;
            const float y1 = (mapPixelHeight - th * float(r)) / mapTileHeight;

            const int32_t array = ArrayOfTileSet[tileSetIndex];
            std::vector<TileVertex>& vertices = VertexArrays[size_t(array)];
            TileRef ref;
            ref.X = c;
            // The tree needs the same upward y as the vertices: row 0 of 10 is 9 here as well.
            ref.Y = int32_t(MapHeight) - 1 - r;
            // Taken before the four corners are appended, so it is the index of this quad's first
            // vertex.
            ref.FirstVertex = int32_t(vertices.size());
            Trees[size_t(array)].Insert(ref, TileWidth, TileHeight);

            // The corner order must match that of ComputeTileTexCoords and of the index pattern:
            // bottom left, bottom right, top left, top right.
            const float xs[4] = {x0, x1, x0, x1};
            const float ys[4] = {y0, y0, y1, y1};
            for (int corner = 0; corner < 4; ++corner)
            {
                TileVertex vertex;
                // Texture coordinates are fixed-point values with 16384 standing for 1.0, so 0.5
                // is stored as 8192. Values of 2.0 and above do not fit and are clamped by
                // ToShort.
                vertex.U = ToShort(u[corner] * 16384.0f);
                vertex.V = ToShort(v[corner] * 16384.0f);
                vertex.X = ToShort(xs[corner]);
                vertex.Y = ToShort(ys[corner]);
                vertices.push_back(vertex);
            }
        }
    }

    if (!VertexArrays.empty())
    {
        OptionalScopedTimer timer(timers.OptimiseTree);
        // Runs after all tiles are inserted, because it reorders the vertices that the tile
        // references point to. The length it returns raises the shared chunk count if it is the
        // largest so far.
        for (size_t a = 0; a < VertexArrays.size(); ++a)
            NoteTileChunkIndexCount(Trees[a].Optimise(VertexArrays[a]));
    }
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Shared quad index buffers
// ---------------------------------------------------------------------------

namespace
{
std::mutex g_DrawIndexLock;
std::vector<uint16_t> g_DrawIndices;  // under g_DrawIndexLock
std::atomic<int> g_ChunkIndexCount{0};

void FillQuadPattern(uint16_t* out, size_t from, size_t to, uint32_t modulo)
{
    static const uint32_t kPattern[6] = {0, 1, 2, 1, 2, 3};
    for (size_t i = from; i < to; ++i)
    {
        // Index 8 is the third entry of quad 1: 1 * 4 + 2 = 6. The value depends on the position
        // alone, so filling may start anywhere, even inside a quad. A modulo of 0 leaves just the
        // cut to 16 bits.
        const uint32_t value = uint32_t(i / 6) * 4u + kPattern[i % 6];
        out[i] = uint16_t(modulo ? value % modulo : value);
    }
}
}  // namespace

void GrowTileDrawIndexBuffer(int indices)
{
    if (indices <= 0)
        return;
    std::lock_guard<std::mutex> lock(g_DrawIndexLock);
    const size_t old = g_DrawIndices.size();
    // The buffer only grows. Existing entries already have their final values, so a larger request
    // fills in the new part and nothing else.
    if (size_t(indices) <= old)
        return;
    g_DrawIndices.resize(size_t(indices));
    // Stored in 16 bits, so the values wrap at 65536; draws never take more than one chunk.
    FillQuadPattern(g_DrawIndices.data(), old, g_DrawIndices.size(), 0);
}

// Holds the lock for the object's whole life, so the buffer can neither grow nor move while its
// data is read. The mutex is not recursive: a thread must not call GrowTileDrawIndexBuffer while
// it has one of these.
TileDrawIndexBufferAccess::TileDrawIndexBufferAccess() : m_Lock(g_DrawIndexLock) {}

TileDrawIndexBufferAccess::~TileDrawIndexBufferAccess() {}

const uint16_t* TileDrawIndexBufferAccess::GetData() const
{
    // The pointer is good while this object lives. Once the lock is released, a growing buffer may
    // move its data.
    return g_DrawIndices.empty() ? nullptr : g_DrawIndices.data();
}

int TileDrawIndexBufferAccess::GetCount() const { return int(g_DrawIndices.size()); }

const uint16_t* GetTileChunkIndexBuffer()
{
    // Made whole once: a draw on the main thread may read it while a loader thread builds a map.
    static const std::vector<uint16_t> s_Chunk = []
    {
        // Initialisation of a local static runs once even if several threads arrive together, and
        // the contents do not change afterwards, so readers need no lock.
        std::vector<uint16_t> chunk(kTileChunkIndexCount);
        FillQuadPattern(chunk.data(), 0, chunk.size(), kTileChunkVertexCount);
        return chunk;
    }();
    return s_Chunk.data();
}

int GetTileChunkIndexCount() { return g_ChunkIndexCount.load(std::memory_order_acquire); }

void NoteTileChunkIndexCount(int indices)
{
    // Limited to the range from 0 to one full chunk, so a mesh larger than a chunk counts as a
    // full one.
    const int wanted = std::min(std::max(indices, 0), int(kTileChunkIndexCount));
    int current = g_ChunkIndexCount.load(std::memory_order_acquire);
    // A failed exchange reloads the current value, and the loop ends once another thread has
    // stored as much or more. If two threads note 600 and 900, the result is 900 in either order;
    // the count never goes down.
    while (current < wanted && !g_ChunkIndexCount.compare_exchange_weak(current, wanted))
    {
    }
}
