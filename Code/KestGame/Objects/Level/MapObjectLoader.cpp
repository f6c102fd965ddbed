// The object loader of the tile-map levels: the loaded map of a cell becomes the level's
// objects in timed phases: grid terrain as merged collision boxes, per-tile extra
// properties and camera volumes, tile objects, placed objects, "ListensTo" links, then the
// free-form terrain as collision meshes.

#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/GameObjectSystem/GameObjectSystem.h"
#include "KestGame/Objects/Level/CameraVolume.h"
#include "KestGame/Objects/Level/TileMapLevel.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace
{
TypeId NameId(const char* name)
{
    return TypeId(Fnv1aString(name), 0);
}

/// The property keys the loader reads, interned once.
struct LoaderKeys
{
    KestStringRef noCollision{"NoCollision"};
    KestStringRef topSurface{"TopSurfaceCollision"};
    KestStringRef leftTop{"CollisionLeftTop"};
    KestStringRef rightTop{"CollisionRightTop"};
    KestStringRef leftBottom{"CollisionLeftBottom"};
    KestStringRef rightBottom{"CollisionRightBottom"};
    KestStringRef quickSpawn{"QuickSpawn"};
    KestStringRef className4CC{"ClassName4CC"};
    KestStringRef className{"ClassName"};
    KestStringRef dimensions{"Dimensions"};
    KestStringRef continuousX{"ContinuousX"};
    KestStringRef continuousY{"ContinuousY"};
    KestStringRef width{"Width"};
    KestStringRef height{"Height"};
    KestStringRef align{"AlignTilePosition"};
    KestStringRef offsetX{"OffsetTilePosX"};
    KestStringRef offsetY{"OffsetTilePosY"};
    KestStringRef listensTo{"ListensTo"};
    KestStringRef definitionPath{"DefinitionPath"};
    KestStringRef collisionMesh{"CollisionMesh"};
    KestStringRef collisionMeshClosed{"CollisionMeshClosed"};
    KestStringRef collisionType{"CollisionType"};
    KestStringRef friction{"Friction"};
};

const LoaderKeys& Keys()
{
    static const LoaderKeys s_Keys;
    return s_Keys;
}

// A null map counts as a map without the key, so the result of TileProperties can be passed in
// unchecked.
const char* Find(const AttributeMap* map, const KestStringRef& key)
{
    if (!map)
        return nullptr;
    auto found = map->find(key);
    return found == map->end() ? nullptr : found->second.value.CStr();
}

// Only the presence of the key counts and its text is not read: a tile with NoCollision set to
// "False" is still treated as having it.
bool Has(const AttributeMap* map, const KestStringRef& key)
{
    return map && map->find(key) != map->end();
}

/// The class of "ClassName4CC" (first four characters, the first in the lowest byte, zero
/// padded), else of "ClassName" (the interned name); false without either.
bool ReadClass(const AttributeMap* first, const AttributeMap* second, TypeId* type)
{
    const LoaderKeys& keys = Keys();
    const char* fourCC = Find(first, keys.className4CC);
    // The second map is asked only when the first lacks the key. An empty text in the first map
    // therefore hides the second map's value and moves on to ClassName.
    if (!fourCC)
        fourCC = Find(second, keys.className4CC);
    if (fourCC && fourCC[0])
    {
        // "AB" gives 0x4241. The cast to uint8_t comes first because a plain char above 127 may be
        // negative and would otherwise fill the higher bytes with ones.
        uint32_t code = 0;
        for (int i = 0; i < 4 && fourCC[i]; ++i)
            code |= uint32_t(uint8_t(fourCC[i])) << (8 * i);
        *type = TypeId(code, 0);
        return true;
    }
    const char* name = Find(first, keys.className);
    if (!name)
        name = Find(second, keys.className);
    if (!name || !name[0])
        return false;
    *type = TypeName(name).id;
    return true;
}

/// The tile properties of a cell's gid, or null.
const AttributeMap* TileProperties(const KestTileMapInfo& info, uint32_t cell)
{
    // The flag bits are masked off before the lookup, so a flagged cell shares the properties of
    // its plain tile. Properties are keyed by the id within the set: gid 105 in a set starting at
    // 101 reads entry 4.
    const uint32_t gid = cell & kTileGidMask;
    if (gid == 0)
        return nullptr;
    const TileSet* set = info.FindTileSetOfGid(gid);
    if (!set)
        return nullptr;
    auto found = set->TileProperties.find(int32_t(gid) - set->FirstGid);
    return found == set->TileProperties.end() ? nullptr : &found->second;
}

/// True when the gid names a tile its tile set has: below the tiles its image has room for
/// (spacing and margins only lower that count) or a tile with properties of its own. A cell
/// past them is a damaged or foreign cell (a flag bit the map does not use, say).
bool IsTileOfMap(const KestTileMapInfo& info, uint32_t gid)
{
    const TileSet* set = info.FindTileSetOfGid(gid);
    if (!set)
        return false;
    const uint64_t local = uint64_t(gid) - uint64_t(uint32_t(set->FirstGid));
    // Each id up to the highest one with properties is accepted, even if it has none itself. This
    // comes before the image test, so a set without image dimensions can still own tiles.
    if (!set->TileProperties.empty() && local <= uint64_t(uint32_t(set->TileProperties.rbegin()->first)))
        return true;
    if (set->TileWidth <= 0 || set->TileHeight <= 0 || set->ImageWidth <= 0 || set->ImageHeight <= 0)
        return false;
    // Partial tiles at the image edge do not count: an image of 100 x 64 pixels with 32-pixel
    // tiles has 3 columns and 2 rows, so ids 0 to 5 pass.
    const uint64_t columns = uint64_t(set->ImageWidth / set->TileWidth);
    const uint64_t rows = uint64_t(set->ImageHeight / set->TileHeight);
    return local < columns * rows;
}

/// True when every layer of the map, in pixels, fits the loader's 32-bit positions and sizes.
bool PixelSizeFits(const KestTileMapInfo& info)
{
    // Layers may be larger than the map itself, so the largest extent is measured, in 64 bits so
    // that the product cannot wrap. With 32-pixel tiles, 70,000,000 columns make 2,240,000,000
    // pixels, which is above the limit of 2,147,483,647.
    int64_t columns = info.Width;
    int64_t rows = info.Height;
    for (const TileMapLayer& layer : info.Layers)
    {
        columns = std::max<int64_t>(columns, layer.Width);
        rows = std::max<int64_t>(rows, layer.Height);
    }
    return columns * info.TileWidth <= INT32_MAX && rows * info.TileHeight <= INT32_MAX;
}

/// Gids below this are classified once into a table; rarer, larger ones each time they come.
const uint32_t kClassTableSize = 1u << 16;

/// One run of solid half-cells of a half-row; after the merge, a stack of equal runs.
struct Segment
{
    int32_t row;     ///< half-row (the bottom-most one of a merged stack)
    int32_t column;  ///< first half-column
    int32_t width;   ///< pixels
    int32_t height;  ///< pixels
    bool top;
};

/// How a tile's quarters collide: bits 0-3 solid left-top, right-top, left-bottom,
/// right-bottom; bit 4 the top-surface flag.
enum : uint8_t
{
    kQuarterLeftTop = 1,
    kQuarterRightTop = 2,
    kQuarterLeftBottom = 4,
    kQuarterRightBottom = 8,
    kQuarterTop = 16,
    // Marks a table entry as already classified, which tells a tile without collision from one not
    // looked at yet, since both have no quarter bits.
    kQuarterKnown = 128,
};

uint8_t ClassifyTile(const KestTileMapInfo& info, uint32_t cell)
{
    const LoaderKeys& keys = Keys();
    const AttributeMap* properties = TileProperties(info, cell);
    if (Has(properties, keys.noCollision))
        return 0;
    const uint8_t top = Has(properties, keys.topSurface) ? kQuarterTop : 0;
    uint8_t quarters = 0;
    quarters |= Has(properties, keys.leftTop) ? kQuarterLeftTop : 0;
    quarters |= Has(properties, keys.rightTop) ? kQuarterRightTop : 0;
    quarters |= Has(properties, keys.leftBottom) ? kQuarterLeftBottom : 0;
    quarters |= Has(properties, keys.rightBottom) ? kQuarterRightBottom : 0;
    // A tile that names no quarter is solid throughout. TopSurfaceCollision alone therefore gives
    // 15 | 16 = 31, while CollisionLeftTop alone gives 1.
    if (quarters == 0)
        quarters = kQuarterLeftTop | kQuarterRightTop | kQuarterLeftBottom | kQuarterRightBottom;
    return uint8_t(quarters | top);
}

/// Stacks equal runs (same half-column, width and top flag) of consecutive half-rows into
/// one segment keyed by its bottom-most half-row, in key order (half-row, then half-column).
/// A stack is merged whole, so no stack can merge again: one pass leaves what repeated
/// passes would. runs come row by row, left to right.
std::vector<Segment> MergeSegments(const std::vector<Segment>& runs, int32_t columns, int32_t rows, int32_t hh)
{
    std::vector<Segment> stacks;
    stacks.reserve(runs.size());
    // For each half-column, the index of the latest stack starting there, or -1. It needs no
    // clearing between rows, because the row test below rejects a stack that did not reach the row
    // just above.
    std::vector<int32_t> open(size_t(columns), -1);
    for (const Segment& run : runs)
    {
        int32_t& index = open[size_t(run.column)];
        if (index >= 0)
        {
            Segment& stack = stacks[size_t(index)];
            if (stack.row == run.row - 1 && stack.width == run.width && stack.top == run.top)
            {
                // The stack's row moves down with it so that the next half-row can be compared
                // with it. Equal runs in half-rows 4, 5 and 6 with hh 16 end as one segment with
                // row 6 and height 48; a run in half-row 8 would start a new one.
                stack.row = run.row;
                stack.height += hh;
                continue;
            }
        }
        index = int32_t(stacks.size());
        stacks.push_back(run);
    }
    // Key order: bucket by bottom half-row, then order each bucket by half-column.
    std::vector<int32_t> starts(size_t(rows) + 1, 0);
    // A counting sort: each count is stored one place further on, so the running sum turns
    // starts[r] into the first index of half-row r. Two stacks in row 0 and one in row 1 give 0,
    // 2, 3.
    for (const Segment& stack : stacks)
        ++starts[size_t(stack.row) + 1];
    for (size_t r = 1; r < starts.size(); ++r)
        starts[r] += starts[r - 1];
    std::vector<Segment> ordered(stacks.size());
    // A separate write cursor per half-row, because the loop that orders the buckets still needs
    // the original starts.
    std::vector<int32_t> fill(starts.begin(), starts.end() - 1);
    for (const Segment& stack : stacks)
        ordered[size_t(fill[size_t(stack.row)]++)] = stack;
    for (size_t r = 0; r + 1 < starts.size(); ++r)
    {
        auto first = ordered.begin() + starts[r];
        auto last = ordered.begin() + starts[r + 1];
        // Stacks are stored in the order they began, which can differ from column order among
        // those that end together: one at column 8 begun in row 2 comes before one at column 0
        // begun in row 3.
        if (!std::is_sorted(first, last, [](const Segment& a, const Segment& b) { return a.column < b.column; }))
            std::sort(first, last, [](const Segment& a, const Segment& b) { return a.column < b.column; });
    }
    return ordered;
}

/// Creates one object with the maps as its property sources.
GameObject* Create(World* world, TileMapLevel* level, const TypeId& type, float x, float y, int32_t width,
                   int32_t height, std::vector<AttributeMap*>& sources, int flag)
{
    AttributeReader reader(&sources);
    return level->CreateMapObject(world, type, x, y, width, height, &reader, flag);
}

// An object that waits for others, with the names it listens to. Names are resolved after all
// placed objects have been created, so an object may listen to one that comes later in the map.
struct ListenerRecord
{
    GameObject* object;
    std::vector<TypeId> names;
};
}  // namespace

// A null world gives null instead of an object. LoadMapObjects still records camera volumes and
// the quick spawn in that case, and its later phases cope with the missing objects.
GameObject* TileMapLevel::CreateMapObject(World* world, const TypeId& type, float x, float y, int32_t width,
                                          int32_t height, PropertyVisitor* properties, int flag)
{
    if (!world)
        return nullptr;
    return world->GetGameObjectSystem().CreateGameObject(type, this, x, y, width, height, properties, flag != 0,
                                                         false);
}

// The order of the phases matters: tile objects read the extra properties gathered before them,
// and links need every placed object to exist. Several tables hold pointers into the loaded map's
// own property maps, so the map must stay loaded and its object groups unchanged until this
// returns.
void TileMapLevel::LoadMapObjects(World* world, KestTileMapHandle* handle, int objectLayer, const Vector2& offset,
                                  int flag)
{
    KestTileMapInfo* info = handle ? handle->GetInfo() : nullptr;
    if (!info)
        return;
    const LoaderKeys& keys = Keys();
    // Checked before the world or the level is touched, because the pixel products further down
    // are computed in 32 bits.
    if (!PixelSizeFits(*info))
    {
        KestLog(3, "ERROR: Tile map '%s' of %d x %d pixel tiles is too large in pixels; it has no objects",
                info->FilePath.GetFullPath().c_str(), info->TileWidth, info->TileHeight);
        return;
    }
    if (world)
    {
        world->GetGameObjectSystem().SetCurrentLayer(objectLayer);
        world->GetGameObjectSystem().SetLayerOffset(objectLayer, offset.x, offset.y);
    }
    const int32_t tileWidth = info->TileWidth;
    const int32_t tileHeight = info->TileHeight;
    const int32_t hw = tileWidth / 2;
    const int32_t hh = tileHeight / 2;
    // Map rows count down from the top while the y of objects grows upwards, so heights are
    // subtracted from this value. In a map of 10 rows of 32 pixels, the top of row 3 lies at 320 -
    // 96 = 224.
    const float mapPixelHeight = float(info->Height) * float(tileHeight);
    static const TypeName collisionBox("CollisionBox");

    // 1. Grid terrain.
    m_LoadTimes.Start("TerrainLayerLoad");
    if (const TileMapLayer* terrain = info->FindLayer(NameId("Ref_Terrain")))
    {
        std::vector<Segment> runs;
        m_LoadTimes.Start("-TerrainLayerLoadDiscover");
        const bool hasCells = !terrain->Tiles.empty();
        // Tiles of one gid collide alike: each gid is classified once.
        std::vector<uint8_t> classes;
        bool bLoggedForeign = false;
        auto classify = [&](uint32_t cell) -> uint8_t
        {
            if (IsTileOfMap(*info, cell & kTileGidMask))
                return uint8_t(ClassifyTile(*info, cell) | kQuarterKnown);
            if (!bLoggedForeign)
            {
                bLoggedForeign = true;
                KestLog(3, "ERROR: Tile map '%s': terrain cell %u names no tile of its tile sets; such cells are "
                           "not terrain",
                        info->FilePath.GetFullPath().c_str(), unsigned(cell));
            }
            // A foreign cell counts as classified but has no solid quarter. If its gid fits the
            // table, it is not examined again.
            return kQuarterKnown;
        };
        // The grid is walked in half-tiles, so each tile is visited four times: the tile at column
        // 3, row 1 covers half-columns 6 and 7 in half-rows 2 and 3.
        for (int32_t r = 0; hasCells && r < 2 * terrain->Height; ++r)
        {
            int32_t runStart = -1;
            bool runTop = false;
            const uint8_t upperOrLower = (r % 2) == 0 ? (kQuarterLeftTop | kQuarterRightTop)
                                                      : (kQuarterLeftBottom | kQuarterRightBottom);
            // Runs one step past the last half-column. That extra step is never solid, so it
            // closes a run that touches the right edge.
            for (int32_t c = 0; c <= 2 * terrain->Width; ++c)
            {
                bool solid = false;
                bool top = false;
                if (c < 2 * terrain->Width)
                {
                    const uint32_t cell = terrain->GetCell(c / 2, r / 2);
                    const uint32_t gid = cell & kTileGidMask;
                    if (gid != 0)
                    {
                        uint8_t known = 0;
                        if (gid < kClassTableSize)
                        {
                            // The table grows to the largest gid met so far. New entries are 0 and
                            // so lack the known bit, which makes the next test classify them.
                            if (gid >= classes.size())
                                classes.resize(size_t(gid) + 1, 0);
                            if (!(classes[gid] & kQuarterKnown))
                                classes[gid] = classify(cell);
                            known = classes[gid];
                        }
                        else
                        {
                            known = classify(cell);
                        }
                        const uint8_t side = (c % 2) == 0 ? (kQuarterLeftTop | kQuarterLeftBottom)
                                                          : (kQuarterRightTop | kQuarterRightBottom);
                        // The row mask and the side mask have exactly one quarter in common: in an
                        // even half-row and an odd half-column, 3 & 10 leaves 2, the right-top
                        // quarter.
                        solid = (known & upperOrLower & side) != 0;
                        top = (known & kQuarterTop) != 0;
                    }
                }
                // Closing comes before opening, so a change of the top flag ends one run and
                // starts the next in the same half-column. With hw 16, plain solid half-columns 0
                // to 3 followed by top ones 4 and 5 give runs of 64 and 32 pixels.
                if (runStart >= 0 && (!solid || top != runTop))
                {
                    runs.push_back(Segment{r, runStart, (c - runStart) * hw, hh, runTop});
                    runStart = -1;
                }
                if (solid && runStart < 0)
                {
                    runStart = c;
                    runTop = top;
                }
            }
        }
        m_LoadTimes.Stop("-TerrainLayerLoadDiscover");

        m_LoadTimes.Start("-TerrainLayerLoadCombine");
        const std::vector<Segment> segments = MergeSegments(runs, 2 * terrain->Width, 2 * terrain->Height, hh);
        m_LoadTimes.Stop("-TerrainLayerLoadCombine");

        m_LoadTimes.Start("-TerrainLayerLoadCreate");
        // Every box has the same two properties but for the top flag: two maps serve them all.
        AttributeMap withTop;
        AttributeMap withoutTop;
        SetAttribute(&withTop, keys.topSurface, "True");
        SetAttribute(&withoutTop, keys.topSurface, "False");
        SetAttribute(&withTop, keys.definitionPath, "Components/Common/Terrain/Definition.xml");
        SetAttribute(&withoutTop, keys.definitionPath, "Components/Common/Terrain/Definition.xml");
        std::vector<AttributeMap*> sources(1, nullptr);
        for (const Segment& segment : segments)
        {
            sources[0] = segment.top ? &withTop : &withoutTop;
            const float x = float(hw * segment.column) + float(segment.width) / 2.0f;
            // The segment's row is its lowest, so the bottom edge is found first and half the
            // height added. With a map height of 320, hh 16, row 5 and height 32, the bottom is
            // 224 and the centre 240.
            const float y = mapPixelHeight - float(hh * (segment.row + 1)) + float(segment.height) / 2.0f;
            Create(world, this, collisionBox.id, x, y, segment.width, segment.height, sources, flag);
        }
        m_LoadTimes.Stop("-TerrainLayerLoadCreate");
    }
    m_LoadTimes.Stop("TerrainLayerLoad");

    // These names are used twice: as object groups in the definition phase and as tile layers in
    // the tile object phase. The second list names only object groups, and "Ref_Components" stands
    // in both.
    static const char* const kListA[] = {"Ref_Components", "Ref_Liquid",  "Ref_Enemies",
                                         "Ref_CameraVolumes", "Ref_Terrain", "Ref_WaterStreams"};
    static const char* const kListB[] = {"Ref_WayPoints",       "Ref_Components",  "Ref_SpawnPoints",
                                         "Ref_LevelTimers",     "Ref_ShootingTargets", "Ref_EnvironmentEffects",
                                         "Ref_ProgressMarkers", "Ref_Collectables"};

    // 2. Definition records: per-tile extra properties and camera volumes.
    m_LoadTimes.Start("GameObjectInfoLoad");
    // Keyed by tile column and row, without the group's name, so a record from one group applies
    // to tiles at that place in all the layers visited later. A second record for the same place
    // replaces the first.
    std::map<std::pair<int32_t, int32_t>, AttributeMap*> extras;
    const TypeId componentInfo = NameId("ComponentInfo");
    const TypeId cameraVolume = NameId("CameraVolume");
    for (const char* name : kListA)
    {
        TileMapObjectGroup* group = info->FindObjectGroup(NameId(name));
        if (!group)
            continue;
        for (TileMapObject& object : group->Objects)
        {
            // Rounds to the nearest tile, so an object placed slightly off the grid still meets
            // its tile: X 95 with 32-pixel tiles gives column 3. A tile size of zero gives 0
            // instead of a division by zero.
            const int32_t column = tileWidth ? int32_t(std::lround(double(object.X) / double(tileWidth))) : 0;
            const int32_t row = tileHeight ? int32_t(std::lround(double(object.Y) / double(tileHeight))) : 0;
            if (object.ObjectTypeId == componentInfo)
            {
                extras[std::make_pair(column, row)] = &object.Properties;
            }
            else if (object.ObjectTypeId == cameraVolume)
            {
                // The corner is snapped to the tile grid, while the width and height are passed on
                // as the object has them.
                const float corner[2] = {float(tileWidth) * float(column),
                                         mapPixelHeight - float(tileHeight) * float(row)};
                AttributeReader reader(&object.Properties);
                AddCameraVolume(corner, object.Width, object.Height, &reader, 100);
            }
        }
    }
    m_LoadTimes.Stop("GameObjectInfoLoad");

    // 3. Tile objects.
    m_LoadTimes.Start("GameObjectsLoad");
    const TypeId terrainId = NameId("Ref_Terrain");
    for (const char* name : kListA)
    {
        const TileMapLayer* layer = info->FindLayer(NameId(name));
        if (!layer || layer->Tiles.empty() || layer->Width <= 0)
            continue;
        const bool isTerrain = layer->NameId == terrainId;
        const int32_t count = int32_t(layer->Tiles.size());
        for (int32_t i = 0; i < count; ++i)
        {
            const uint32_t cell = layer->Tiles[size_t(i)];
            const uint32_t gid = cell & kTileGidMask;
            // Terrain cells create nothing here, as their collision boxes were made in the first
            // phase.
            if (gid == 0 || !info->FindTileSetOfGid(gid) || isTerrain)
                continue;
            const int32_t row = i / layer->Width;
            const int32_t column = i % layer->Width;
            AttributeMap* properties = const_cast<AttributeMap*>(TileProperties(*info, cell));
            const float top = mapPixelHeight - float(tileHeight * row);
            // Read before the class is looked up and before NoCollision is tested, so a tile that
            // creates no object can still mark the spawn. The position is the tile's centre, and
            // the last such tile visited wins.
            if (Has(properties, keys.quickSpawn))
            {
                m_bHasQuickSpawn = 1;
                m_QuickSpawnPosition =
                    Vector2(float(tileWidth * column) + float(tileWidth) / 2.0f, top - float(tileHeight) / 2.0f);
            }
            auto extra = extras.find(std::make_pair(column, row));
            AttributeMap* extraProperties = extra == extras.end() ? nullptr : extra->second;
            TypeId type;
            if (!ReadClass(properties, extraProperties, &type))
                continue;
            int32_t width = tileWidth;
            int32_t height = tileHeight;
            if (const char* dimensions = Find(properties, keys.dimensions))
            {
                int w = 0;
                int h = 0;
                // Both numbers must be readable; otherwise the size stays one map tile.
                if (std::sscanf(dimensions, "%d,%d", &w, &h) == 2)
                {
                    width = w;
                    height = h;
                }
            }
            const char* continuousY = Find(properties, keys.continuousY);
            if (continuousY && strcasecmp(continuousY, "True") == 0)
            {
                // Only the topmost cell of a vertical run creates the object, and the rest are
                // skipped here. Whole cells are compared, flag bits included, so a differently
                // flagged tile breaks the run. Three equal cells of 32 pixels give one object of
                // height 96.
                if (row > 0 && layer->GetCell(column, row - 1) == cell)
                    continue;
                int32_t run = 1;
                while (row + run < layer->Height && layer->GetCell(column, row + run) == cell)
                    ++run;
                height = run * tileHeight;
            }
            const char* continuousX = Find(properties, keys.continuousX);
            if (continuousX && strcasecmp(continuousX, "True") == 0)
            {
                // With both flags set, only the upper-left cell of a block passes both tests, and
                // the size is measured along its first row and first column: a block of 3 x 2
                // equal tiles of 32 pixels becomes one object of 96 x 64.
                if (column > 0 && layer->GetCell(column - 1, row) == cell)
                    continue;
                int32_t run = 1;
                while (column + run < layer->Width && layer->GetCell(column + run, row) == cell)
                    ++run;
                width = run * tileWidth;
            }
            if (Has(properties, keys.noCollision))
                continue;
            std::vector<AttributeMap*> sources;
            // The tile may have no properties of its own when its class came from the extra
            // record, so null maps are kept out of the sources.
            if (properties)
                sources.push_back(properties);
            if (extraProperties)
                sources.push_back(extraProperties);
            Create(world, this, type, float(tileWidth * column) + float(width) / 2.0f, top - float(height) / 2.0f,
                   width, height, sources, flag);
        }
    }
    m_LoadTimes.Stop("GameObjectsLoad");

    // 4. Placed objects.
    std::map<TypeId, GameObject*> named;
    std::vector<ListenerRecord> listeners;
    for (const char* name : kListB)
    {
        TileMapObjectGroup* group = info->FindObjectGroup(NameId(name));
        if (!group)
            continue;
        m_LoadTimes.Start(name);
        for (TileMapObject& object : group->Objects)
        {
            // The object's own properties stay first, and the tile's follow if there are any. The
            // class lookup below relies on this order to let the object override its tile.
            std::vector<AttributeMap*> sources(1, &object.Properties);
            int32_t width = tileWidth;
            int32_t height = tileHeight;
            const bool isTile = object.Gid >= 1;
            if (isTile)
            {
                const TileSet* set = info->FindTileSetOfGid(uint32_t(object.Gid));
                if (set)
                {
                    width = set->TileWidth;
                    height = set->TileHeight;
                }
                AttributeMap* tileProperties = const_cast<AttributeMap*>(TileProperties(*info, uint32_t(object.Gid)));
                if (tileProperties && !tileProperties->empty())
                    sources.push_back(tileProperties);
            }
            // Each later source of the size replaces the earlier one: the map's tile size, the
            // tile set's, the object's own non-zero size, then the Width and Height properties.
            // With a set tile of 64, an object width of 0 and the property "48", the width is 48.
            if (object.Width != 0)
                width = object.Width;
            if (object.Height != 0)
                height = object.Height;
            float x = float(object.X);
            float y = mapPixelHeight - float(object.Y);
            if (const char* text = Find(&object.Properties, keys.width))
                width = int32_t(std::atoi(text));
            if (const char* text = Find(&object.Properties, keys.height))
                height = int32_t(std::atoi(text));
            TypeId type;
            if (!ReadClass(sources[0], sources.size() > 1 ? sources[1] : nullptr, &type))
                continue;
            x += float(width) / 2.0f;
            // Objects with a gid are anchored at their lower-left corner, the others at their
            // upper-left. With a map height of 320, Y 96 and height 32, the centre lies at 240 for
            // a tile and at 208 for the rest.
            y += isTile ? float(height) / 2.0f : -float(height) / 2.0f;
            // Shifts the centre by half the size in the named direction, so "BottomCentre" with
            // height 32 lowers it by 16. The names must match exactly, and other texts change
            // nothing.
            if (const char* align = Find(&object.Properties, keys.align))
            {
                if (std::strcmp(align, "BottomCentre") == 0)
                    y -= float(height) / 2.0f;
                else if (std::strcmp(align, "TopCentre") == 0)
                    y += float(height) / 2.0f;
                else if (std::strcmp(align, "LeftCentre") == 0)
                    x -= float(width) / 2.0f;
                else if (std::strcmp(align, "RightCentre") == 0)
                    x += float(width) / 2.0f;
            }
            if (const char* text = Find(&object.Properties, keys.offsetX))
                x += float(std::atof(text));
            // Added after the alignment, in the upward y of the world, so a positive value raises
            // the object. Text that is not a number adds 0.
            if (const char* text = Find(&object.Properties, keys.offsetY))
                y += float(std::atof(text));
            GameObject* created = Create(world, this, type, x, y, width, height, sources, flag);
            if (!created)
                continue;
            // Objects from tile layers are not entered here, so only placed objects can be
            // listened to. A repeated name keeps the object created last.
            if (!object.Name.empty())
                named[TypeName(object.Name.c_str()).id] = created;
            if (const char* listensTo = Find(&object.Properties, keys.listensTo))
            {
                // strtok_r writes into the text it splits, so it works on a copy, which holds at
                // most 511 characters. Empty pieces are skipped, so "a,,b" gives two names, but
                // spaces around a comma are not removed here.
                char text[512];
                std::snprintf(text, sizeof(text), "%s", listensTo);
                ListenerRecord record;
                record.object = created;
                char* save = nullptr;
                for (char* piece = strtok_r(text, ",", &save); piece; piece = strtok_r(nullptr, ",", &save))
                    record.names.push_back(TypeName(piece).id);
                listeners.push_back(record);
            }
        }
        m_LoadTimes.Stop(name);
    }

    // 5. Links.
    m_LoadTimes.Start("GameObjectFixUp");
    static const TypeName listenerAdded("ListenerAdded");
    for (const ListenerRecord& record : listeners)
    {
        for (const TypeId& name : record.names)
        {
            auto found = named.find(name);
            // A name that matches no created object is passed over without a log line, and the
            // listener's other names are still linked.
            if (found == named.end())
                continue;
            // The listener is attached first and told afterwards, with the type of the object it
            // listens to as the sender.
            found->second->AddTriggerListener(record.object);
            record.object->HandleMessage(found->second->GetType(), &listenerAdded.id);
        }
    }
    m_LoadTimes.Stop("GameObjectFixUp");

    // 6. Free-form terrain.
    m_LoadTimes.Start("FreeFormTerrainLoad");
    static const TypeName buoyLine("BuoyLine");
    struct FreeForm
    {
        const char* group;
        // Null means that each object names its own class through ClassName; an object without one
        // is skipped.
        const TypeId* type;
        // Must not be null in rows using the collision box type, since it is passed on below
        // without a test, unlike friction.
        const char* collisionType;
        const char* friction;
    };
    const FreeForm kFreeForm[] = {
        {"Ref_Terrain", &collisionBox.id, "0", nullptr},
        {"Ref_Sand", &collisionBox.id, "1", "0.05"},
        {"Ref_Buoys", &buoyLine.id, nullptr, nullptr},
        {"Ref_PolyComponents", nullptr, nullptr, nullptr},
    };
    for (const FreeForm& entry : kFreeForm)
    {
        TileMapObjectGroup* group = info->FindObjectGroup(NameId(entry.group));
        if (!group)
            continue;
        for (TileMapObject& object : group->Objects)
        {
            TypeId type;
            if (entry.type)
                type = *entry.type;
            else
            {
                const char* name = Find(&object.Properties, keys.className);
                if (!name || !name[0])
                    continue;
                type = TypeName(name).id;
            }
            std::string mesh;
            char pair[64];
            for (size_t i = 0; i < object.Points.size(); ++i)
            {
                // Points become "x,y" pairs separated by spaces, with two decimals: (0, 0) and
                // (12.5, 32) give "0.00,0.00 12.50,32.00". They are written as stored; the flip
                // from map height is applied only to the object's position.
                std::snprintf(pair, sizeof(pair), i == 0 ? "%3.2f,%3.2f" : " %3.2f,%3.2f",
                              double(object.Points[i].x), double(object.Points[i].y));
                mesh += pair;
            }
            AttributeMap generated;
            SetAttribute(&generated, keys.collisionMesh, mesh.c_str());
            // Compares addresses, not ids. This works because the table rows point at the same
            // static collisionBox, so a new row must do so too to receive these properties.
            if (entry.type == &collisionBox.id)
            {
                SetAttribute(&generated, keys.collisionMeshClosed,
                             object.Kind == kTileObjectPolygon ? "true" : "false");
                SetAttribute(&generated, keys.collisionType, entry.collisionType);
                if (entry.friction)
                    SetAttribute(&generated, keys.friction, entry.friction);
            }
            std::vector<AttributeMap*> sources;
            sources.push_back(&object.Properties);
            sources.push_back(&generated);
            // The position is the object's own point, without the shift to a centre used in the
            // other phases, and the size is one map tile whatever the extent of the points.
            Create(world, this, type, float(object.X), mapPixelHeight - float(object.Y), tileWidth, tileHeight,
                   sources, flag);
        }
    }
    m_LoadTimes.Stop("FreeFormTerrainLoad");
}
