#pragma once
// Tile maps: the TMX loader, the map records and the quad-tree vertex meshes of the layers.
//
// [SECTION] Cells and names: gid bits, reference names
// [SECTION] Map records: tile sets, layers, object groups and objects
// [SECTION] KestTileMapInfo: the parsed map
// [SECTION] Load filter: which layers and tile sets a load keeps
// [SECTION] TileLayerMesh: vertex arrays and quad trees of a drawn layer
// [SECTION] Shared quad index buffers
//
// A level is a TMX map made with the Tiled editor: orthogonal, tile layers stored as
// base64 text of a zlib stream of little-endian 32-bit cells, tile sets inside the map
// or in external TSX files. Each drawn layer becomes one array of textured quads per
// tile set it uses, in a compact 8-byte vertex, and one quad tree per array, so that
// the renderer draws only the contiguous runs of quads that lie in view.
//
// Every length, size and index read from a file is checked; a map that cannot be
// built as written fails its load with a logged reason and leaves no half-built mesh.
//
// Threads: a map is parsed and built on the thread that loads it (main or loader
// thread) and only read afterwards. The shared index buffers are process-wide and
// guarded, because another map may be built while one is drawn.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/File/KestPath.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestLoadTimer.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestRefCounted.h"
#include "KestEngine/Base/Misc/KestStringRef.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class KestTextureHandle;
class TiXmlElement;

// ---------------------------------------------------------------------------
// [SECTION] Cells and names
// ---------------------------------------------------------------------------

enum KestTileCellBits : uint32_t
{
    kTileGidMask = 0x1FFFFFFFu,         ///< the global tile id
    kTileFlipHorizontal = 0x80000000u,  ///< mirror left to right
    kTileFlipVertical = 0x40000000u,    ///< mirror top to bottom
    kTileFlipDiagonal = 0x20000000u,    ///< mirror about the main diagonal (applied first)
};

/// True when the name begins with "Ref_" in any case ("ref_Collision" too, "Ref" alone not).
/// Reference layers and tile sets carry data for the game and are never drawn.
bool IsTileMapReferenceName(const char* name);

// ---------------------------------------------------------------------------
// [SECTION] Map records
// ---------------------------------------------------------------------------

/// A tile set of the map (type: the type name of "TileSet").
class TileSet : public RefCounted
{
public:
    TileSet();
    /// Releases TileProperties, then the texture.
    ~TileSet() override;

    static const TypeId* StaticType();
    virtual const TypeId* GetType() const { return StaticType(); }

    int32_t FirstGid;   ///< "firstgid" of the map's tileset element; -1 until read
    std::string Name;   ///< "name"
    int32_t TileWidth;  ///< "tilewidth" of the tile set
    int32_t TileHeight;
    int32_t ImageWidth;  ///< "width" of the image element as written
    int32_t ImageHeight;
    std::string ImageSource;                   ///< "source" of the image element as written
    std::string ImagePath;                     ///< folder of the file holding the tileset element + ImageSource
    KestStrongRef<KestTextureHandle> Texture;  ///< none for reference tile sets
    bool IsReference;                          ///< "Ref_" name: no texture, never drawn
    /// Properties of single tiles by local tile id.
    std::map<int32_t, AttributeMap> TileProperties;

private:
    TileSet(const TileSet&) = delete;
    TileSet& operator=(const TileSet&) = delete;
};

/// A tile layer (type 'tmlr'): Width x Height cells, row after row from the map's top row.
class TileMapLayer : public RefCounted
{
public:
    TileMapLayer();
    /// Releases the cells, then the name reference.
    ~TileMapLayer() override;

    static const TypeId* StaticType();
    virtual const TypeId* GetType() const { return StaticType(); }

    /// The cell at a column and row (0 outside the layer).
    uint32_t GetCell(int column, int row) const;

    TypeId NameId;  ///< {hash of the name, 0}
    KestStringRef NameRef;
    std::string Name;
    int32_t Width;
    int32_t Height;
    std::vector<uint32_t> Tiles;  ///< gid in the low 29 bits, flip flags above
    bool IsReference;             ///< "Ref_" name: cells for the game, never drawn
    /// The layer's opacity for drawing. Maps carry none (a layer with "opacity" fails the
    /// load), so it is always 1 after a load; code may dim a layer through it.
    float Opacity;

private:
    TileMapLayer(const TileMapLayer&) = delete;
    TileMapLayer& operator=(const TileMapLayer&) = delete;
};

/// Kinds of map objects.
enum TileMapObjectKind
{
    kTileObjectNone = 0,
    kTileObjectRectangle = 1,
    kTileObjectTile = 2,  ///< a tile object, or an object with neither size nor points
    kTileObjectPolygon = 3,
    kTileObjectPolyline = 4,
};

/// One object of an object group.
struct TileMapObject
{
    TileMapObject();

    TypeId NameId;  ///< {hash of the name, 0} when the object has a name
    KestStringRef NameRef;
    std::string Name;
    TypeId ObjectTypeId;  ///< {hash of the type, 0} when the object has a type
    KestStringRef TypeRef;
    std::string Type;
    int32_t Gid;  ///< "gid" of a tile object
    int32_t X;    ///< pixels, TMX coordinates (y downwards)
    int32_t Y;
    int32_t Width;  ///< of a rectangle
    int32_t Height;
    int32_t Kind;                 ///< TileMapObjectKind
    std::vector<Vector2> Points;  ///< polygon or polyline points relative to X, Y
    AttributeMap Properties;      ///< also holds "Name"
};

/// An object group (type 'tmog').
class TileMapObjectGroup : public RefCounted
{
public:
    TileMapObjectGroup();
    /// Releases the objects, then the name reference.
    ~TileMapObjectGroup() override;

    static const TypeId* StaticType();
    virtual const TypeId* GetType() const { return StaticType(); }

    TypeId NameId;
    KestStringRef NameRef;
    std::string Name;
    int32_t Width;
    int32_t Height;
    std::vector<TileMapObject> Objects;

private:
    TileMapObjectGroup(const TileMapObjectGroup&) = delete;
    TileMapObjectGroup& operator=(const TileMapObjectGroup&) = delete;
};

// ---------------------------------------------------------------------------
// [SECTION] KestTileMapInfo
// ---------------------------------------------------------------------------

/// The parsed map: sizes, tile sets, layers, object groups and properties.
/// Tables hold their records in place (a deque never moves them), so pointers and strong
/// references to records stay valid until the next parse or the map's end, which empties them.
class KestTileMapInfo : public KestNode
{
public:
    /// An inclusive gid range of one tile set (compared as unsigned; last -1 is open-ended).
    struct GidRange
    {
        int32_t FirstGid;
        int32_t LastGid;
        int32_t TileSetIndex;
    };

    KestTileMapInfo();
    ~KestTileMapInfo() override;

    /// 'time' "Load timer": the parse timer's total, read-only.
    void VisitProperties(PropertyVisitor* visitor) override;

    /// Parses the TMX document read from the open handle; path names the file (its folder
    /// places external tile sets and images). Tables are emptied first. False, with the
    /// reason logged, when the map cannot be loaded; what was read before stays.
    bool LoadFromFile(FileHandle file, const char* path);
    /// Empties every table and size (a fresh parse starts from here).
    void Clear();

    /// The index of the tile set whose range holds the gid; false (index untouched) when none.
    bool GetTileSetIndexOfGid(uint32_t gid, int* index) const;
    /// The tile set of a cell's gid (flags ignored), or null for gid 0 or a gid in no range.
    const TileSet* FindTileSetOfGid(uint32_t gid, int* index = nullptr) const;

    int GetTileSetCount() const { return int(TileSets.size()); }
    TileSet* GetTileSet(int index)
    {
        return index >= 0 && index < GetTileSetCount() ? &TileSets[size_t(index)] : nullptr;
    }
    const TileSet* GetTileSet(int index) const
    {
        return index >= 0 && index < GetTileSetCount() ? &TileSets[size_t(index)] : nullptr;
    }
    int GetLayerCount() const { return int(Layers.size()); }
    TileMapLayer* GetLayer(int index)
    {
        return index >= 0 && index < GetLayerCount() ? &Layers[size_t(index)] : nullptr;
    }
    const TileMapLayer* GetLayer(int index) const
    {
        return index >= 0 && index < GetLayerCount() ? &Layers[size_t(index)] : nullptr;
    }
    /// The layer of a name id, or null.
    TileMapLayer* FindLayer(const TypeId& id) const;
    int GetObjectGroupCount() const { return int(ObjectGroups.size()); }
    TileMapObjectGroup* GetObjectGroup(int index)
    {
        return index >= 0 && index < GetObjectGroupCount() ? &ObjectGroups[size_t(index)] : nullptr;
    }
    /// The object group of a name id, or null.
    TileMapObjectGroup* FindObjectGroup(const TypeId& id) const;
    /// The value of a map property, or null.
    const char* FindProperty(const char* name) const;
    const std::vector<GidRange>& GetGidRanges() const { return GidRanges; }

    int32_t Orientation;                       ///< 0: orthogonal, the only kind loaded
    std::map<TypeId, std::string> Properties;  ///< {hash of the name, 0} -> value
    std::deque<TileSet> TileSets;              ///< accepted tile sets in document order (+ an empty slot, see ReadTileSets)
    std::deque<TileMapLayer> Layers;           ///< accepted layers in document order (+ an empty slot, see ReadLayers)
    std::map<TypeId, TileMapLayer*> LayersByName;
    std::deque<TileMapObjectGroup> ObjectGroups;
    std::map<TypeId, TileMapObjectGroup*> ObjectGroupsByName;
    int32_t Width;  ///< map size in tiles
    int32_t Height;
    int32_t TileWidth;  ///< map tile size in pixels
    int32_t TileHeight;
    KestPath FilePath;         ///< set by a successful parse
    KestLoadTimer ParseTimer;  ///< every parse, failed or not

private:
    bool Parse(FileHandle file, const char* path);
    bool ReadTileSets(TiXmlElement* map, const std::string& drive, const std::string& folder);
    bool ReadLayers(TiXmlElement* map);
    bool ReadObjectGroups(TiXmlElement* map);
    void BuildGidRanges();

    /// Sorted by LastGid as unsigned; the first range with an equal LastGid keeps its place.
    std::vector<GidRange> GidRanges;
};

// ---------------------------------------------------------------------------
// [SECTION] Load filter
// ---------------------------------------------------------------------------

/// Decides which layers and tile sets a map load keeps; the game's level code installs one.
class TileMapLoadFilter
{
public:
    virtual ~TileMapLoadFilter() {}
    /// Non-zero keeps the layer of that name.
    virtual int AcceptLayer(const char* name) = 0;
    /// Non-zero keeps the tile set of that name.
    virtual int AcceptTileSet(const char* name) = 0;
};

/// Installs the process-wide filter (null: every layer and tile set is loaded).
void SetTileMapLoadFilter(TileMapLoadFilter* filter);
TileMapLoadFilter* GetTileMapLoadFilter();

// ---------------------------------------------------------------------------
// [SECTION] TileLayerMesh
// ---------------------------------------------------------------------------

/// The vertex format uploaded to the renderer (8 bytes): texture coordinates in 1/16384 of
/// the texture, then the position in map tiles.
struct TileVertex
{
    int16_t U;
    int16_t V;
    int16_t X;
    int16_t Y;
};
static_assert(sizeof(TileVertex) == 8, "tile vertices are 8 bytes");

/// A drawn cell during the build: its column, its row counted from the bottom, its first vertex.
struct TileRef
{
    int32_t X;
    int32_t Y;
    int32_t FirstVertex;
};

/// A quad-tree node: its box in map pixels (y upwards, Max exclusive) and its index run.
struct TileQuadTreeNode
{
    float Min[4];  ///< x, y, 0, 1
    float Max[4];
    int32_t FirstIndex;   ///< position of the first index below the node; 2147483647 when none
    int32_t IndexCount;   ///< 6 per quad below the node
    int32_t Children[4];  ///< set when split
    int32_t IsLeaf;
};

/// The build form of a node: up to 32 tile refs (-1 free).
struct TileQuadTreeBuildNode
{
    enum
    {
        kItemCount = 32,
    };
    TileQuadTreeNode Node;
    int32_t Items[kItemCount];
};

/// One run of quads in view: its first vertex and its index count (6 per quad).
struct TileVisibleRange
{
    int32_t FirstVertex;
    int32_t IndexCount;
};

/// The quad tree over one vertex array. Node 0 is the root.
struct TileQuadTree
{
    std::vector<TileQuadTreeNode> Nodes;            ///< the final tree
    std::vector<TileQuadTreeBuildNode> BuildNodes;  ///< while built; emptied by Optimise
    std::vector<TileRef> TileRefs;                  ///< while built
    std::vector<int32_t> IndexList;                 ///< while built

    /// One root leaf covering (0, 0)-(maxX, maxY); room reserved for a large layer.
    void Start(float maxX, float maxY);
    /// Appends the ref and places it in the leaf holding (x * tileWidth, y * tileHeight),
    /// splitting a full leaf into quadrants; a point outside the tree is left out.
    void Insert(const TileRef& ref, int tileWidth, int tileHeight);
    /// Gives every node its index run, rewrites the array in tree order (so quad k starts at
    /// vertex 4k and every node names a contiguous run), keeps the nodes without items and
    /// empties the build tables. Answers the length of the index list.
    int Optimise(std::vector<TileVertex>& vertices);
    /// Appends the runs in view under the clip matrix (row vectors) to ranges (capacity
    /// entries) and answers how many it wrote. Runs are met in index order, so when the list
    /// is full the last run is stretched to the end of each further one: nothing in view is lost.
    int VisibleRanges(const Matrix4& clip, TileVisibleRange* ranges, int capacity) const;

private:
    int32_t AppendLeaf(float minX, float minY, float maxX, float maxY);
    bool Contains(int32_t node, float x, float y) const;
    void Split(int32_t node, int tileWidth, int tileHeight);
    /// Places an existing ref (by index) starting from the candidates; false when left out.
    bool Place(int32_t refIndex, const int32_t* candidates, int candidateCount, int tileWidth, int tileHeight);
};

/// What the mesh build needs of a tile set's texture.
struct TileSetImage
{
    bool bPresent;  ///< false: the tile set has no texture (reference tile sets)
    int32_t Width;  ///< image width and height in pixels
    int32_t Height;
    int32_t PaddedWidth;  ///< GPU texture size
    int32_t PaddedHeight;
    float ScaleX;  ///< 1 / InvTexScaleX of the texture
    float ScaleY;
};

/// Texture coordinates of a tile image in a tile-set image laid out in cells of the map's
/// tile size plus a 2-pixel border on every side. Corners in the order of the quad's
/// vertices (bottom left, bottom right, top left, top right), flips applied. False when the
/// image holds no cell or the tile lies outside it.
bool ComputeTileTexCoords(const TileSetImage& image, int mapTileWidth, int mapTileHeight, int tileIndex, uint32_t flags,
                          float u[4], float v[4]);

/// Load timers of the per-layer build steps (any may be null).
struct TileMeshBuildTimers
{
    KestLoadTimer* CountTiles;     ///< 'cspt'
    KestLoadTimer* BuildVertices;  ///< 'bvtx'
    KestLoadTimer* OptimiseTree;   ///< 'qtro'
};

/// The drawable geometry of one layer: a vertex array and a quad tree per tile set it uses.
struct TileLayerMesh
{
    TileLayerMesh();

    uint32_t MapWidth;
    uint32_t MapHeight;
    uint32_t TreeWidth;  ///< MapWidth rounded up to a power of two
    uint32_t TreeHeight;
    int32_t TileWidth;
    int32_t TileHeight;
    std::vector<std::vector<TileVertex>> VertexArrays;  ///< one per tile set the layer uses
    std::vector<TileQuadTree> Trees;                    ///< one per vertex array
    std::map<int32_t, int32_t> ArrayOfTileSet;          ///< tile-set index -> array index
    std::map<int32_t, int32_t> TileSetOfArray;          ///< array index -> tile-set index

    /// Builds the mesh of a drawn layer from the map and the tile-set images (indexed like the
    /// map's tile sets). Cells that are empty, in no tile set's range or in a tile set without
    /// a texture give no quad. False, with the reason logged, when a cell names a tile outside
    /// its tile set's image or a tile set's image holds no whole tile.
    bool Build(const KestTileMapInfo& info, int layerIndex, const std::vector<TileSetImage>& images,
               const TileMeshBuildTimers& timers);
    /// The runs of an array's quads in view; see TileQuadTree::VisibleRanges. 0 for a bad index.
    int VisibleRanges(int arrayIndex, const Matrix4& clip, TileVisibleRange* ranges, int capacity) const;
    /// The largest vertex count of the arrays.
    int GetLargestVertexCount() const;
    /// Empties everything.
    void Clear();
};

// ---------------------------------------------------------------------------
// [SECTION] Shared quad index buffers
// ---------------------------------------------------------------------------
// Quad q has the six indices 4q, 4q+1, 4q+2, 4q+1, 4q+2, 4q+3. A draw call takes at most
// kTileChunkIndexCount indices (16383 quads, 65532 vertices) and longer runs move the
// vertex pointer on by kTileChunkVertexCount vertices per further call.

enum
{
    kTileChunkIndexCount = 98298,
    kTileChunkQuadCount = 16383,
    kTileChunkVertexCount = 65532,
    kTileVisibleRangeCapacity = 512,
};

/// Grows the draw index buffer to at least the given number of indices (never shrinks it).
void GrowTileDrawIndexBuffer(int indices);

/// The draw index buffer, read under its lock (a map may grow it on a loader thread).
class TileDrawIndexBufferAccess
{
public:
    TileDrawIndexBufferAccess();
    ~TileDrawIndexBufferAccess();
    const uint16_t* GetData() const;
    int GetCount() const;

private:
    TileDrawIndexBufferAccess(const TileDrawIndexBufferAccess&) = delete;
    TileDrawIndexBufferAccess& operator=(const TileDrawIndexBufferAccess&) = delete;
    std::unique_lock<std::mutex> m_Lock;
};

/// The chunk index buffer of the client-array draws: kTileChunkIndexCount indices of the quad
/// pattern (values modulo 65532), made once and never moved, so drawing needs no lock.
const uint16_t* GetTileChunkIndexBuffer();
/// Indices of the chunk buffer that loaded maps draw from: the longest index list built so
/// far, at most kTileChunkIndexCount.
int GetTileChunkIndexCount();
/// Raises that count (never lowers it).
void NoteTileChunkIndexCount(int indices);
