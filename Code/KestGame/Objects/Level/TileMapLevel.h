#pragma once
// The tile-map levels: a level whose world is built from Tiled maps.
//
// TileMapLevel loads the map of each cell, keeps the baked background and foreground
// layers at their depths, frees the tile-index arrays it does not need, turns the map into
// the level's objects (terrain boxes, camera volumes, placed and linked game objects), loads
// the parallax background, moves the camera with the level camera and gives objects a depth
// scale by their height. TileMapFileLevel finds its one map from the level's place in its
// level set: "TileMaps//<list directory>//Level<index>.tmx", or the definition's
// "TileMapPathOverride". A map that does not load leaves the level playing empty.

#include "KestEngine/Base/Graphics/KestTileMap.h"
#include "KestEngine/Base/Misc/KestList.h"
#include "KestEngine/Base/SceneGraph/KestParallax.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Objects/Level/LevelCamera.h"

#include <string>
#include <vector>

class GameObject;

/// One loaded tile map of the level.
struct MapCell
{
    KestStrongRef<KestTileMapHandle> handle;
    int32_t index = -1;
    Vector2 first;
    Vector2 second;
    /// Scene nodes the cell started; they are stopped when the level exits.
    std::vector<KestStrongRef<KestSceneNode>> playingNodes;
    KestStrongRef<KestSceneNode> extraNode;
};

class TileMapLevel : public Level, public TileMapLoadFilter
{
public:
    TileMapLevel();
    ~TileMapLevel() override;

    /// Level::Init with unlocked false: the unlocked state comes from the save.
    int Init(LevelSet* set, const char* path, const char* name, const char* musicTrackName, float duration,
             int32_t entryFee, bool unlocked) override;
    void OnLevelCreate(World* world) override;
    void OnLevelEnter(World* world) override;
    int OnLevelRestart(World* world) override;
    void OnLevelExit(World* world) override;
    void DestroyObjects(World* world) override;
    void Update(World* world) override;
    /// (top, bottom, left, right) over the active cells; all 0 without a loaded map.
    void GetWorldBounds(float* top, float* bottom, float* left, float* right) override;
    /// The level camera.
    void UpdateCamera(World* world) override;
    /// Level's "LevelParams", then "TileMapLevelParams".
    bool ReadDefinition(const TiXmlElement* definition) override;

    // TileMapLoadFilter: through the level's own layer questions.
    int AcceptLayer(const char* name) override { return AcceptLayerA(name) ? 1 : 0; }
    int AcceptTileSet(const char* name) override { return AcceptLayerB(name) ? 1 : 0; }

    virtual bool AcceptLayerA(const char* name)
    {
        (void)name;
        return true;
    }
    virtual bool AcceptLayerB(const char* name)
    {
        (void)name;
        return true;
    }
    /// The parallax node's scale from the world's height (320 pixels to 1).
    virtual void ScaleParallax();
    /// The names of the layers whose tile indices the level keeps.
    virtual void GetReferenceGroups(std::vector<std::string>& names);
    /// The cells' object layers cleared, their handles paused, the cells no longer active.
    virtual void ClearLevelObjects(World* world);
    /// Loads the level's maps; here only the quick-spawn flag is cleared.
    virtual void LoadLevel(World* world);
    /// The parallax focal point follows GetCameraFocus.
    virtual void UpdateParallax();
    /// The camera's position (x, y).
    virtual Vector2 GetCameraFocus();

    /// Loads the map of the path cell (row, column) into the handle at the offset and its
    /// objects; flag 1 names the objects in the game-object system.
    void LoadMapCell(World* world, int row, int column, const Vector2& offset, KestTileMapHandle* handle, int flag);
    /// Loads "ParallaxLayerPath" (or "Layers//<list directory>//background.xml") under the
    /// scene root and finds its 'main' > 'plxb' node.
    void LoadParallax();
    /// The tile set whose range holds the gid, or null.
    const TileSet* GetTileSetForGid(KestTileMapHandle* handle, uint32_t gid) const;
    /// The object loader: the map in the handle becomes the level's objects.
    void LoadMapObjects(World* world, KestTileMapHandle* handle, int objectLayer, const Vector2& offset, int flag);

    /// One map object through the World's game-object system (CreateGameObject); null when
    /// it was not made.
    virtual GameObject* CreateMapObject(World* world, const TypeId& type, float x, float y, int32_t width,
                                        int32_t height, PropertyVisitor* properties, int flag);

    /// What the camera reads of the player; false without a player.
    virtual bool ReadCameraSubject(LevelCameraSubject* subject);
    /// The map rectangle of the camera for a player at x; false without a map.
    bool GetCameraMap(float playerX, LevelCameraMap* map) const;

    const std::vector<MapCell>& GetMapCells() const { return m_MapCells; }
    const std::vector<MapCell*>& GetActiveCells() const { return m_ActiveCells; }
    KestParallax* GetParallax() const { return m_pParallax.Get(); }
    RenderNode* GetBakedForeground() const { return m_BakedForeground.Get(); }
    RenderNode* GetBakedForeground2() const { return m_BakedForeground2.Get(); }
    bool HasQuickSpawn() const { return m_bHasQuickSpawn != 0; }
    const Vector2& GetQuickSpawnPosition() const { return m_QuickSpawnPosition; }
    const std::string& GetTileMapPathOverride() const { return m_TileMapPathOverride; }
    const std::string& GetParallaxLayerPath() const { return m_ParallaxLayerPath; }
    /// The map path of cell (0, 0), empty when none.
    std::string GetMapPath(int row, int column) const;

protected:
    /// Releases the parallax node (out of its parent first).
    void ReleaseParallax();

    std::vector<std::vector<std::string>> m_MapPaths;
    RefList<KestTileMapHandle> m_MapHandles;
    KestStrongRef<RenderNode> m_BakedForeground;
    KestStrongRef<RenderNode> m_BakedForeground2;
    std::vector<MapCell> m_MapCells;
    std::vector<MapCell*> m_ActiveCells;
    int32_t m_ObjectLayer;
    Vector2 m_CellOffset;
    KestTileMapHandle m_EmbeddedMapHandle;
    std::string m_TileMapPathOverride;
    std::string m_ParallaxLayerPath;
    Vector2 m_QuickSpawnPosition;
    int32_t m_bHasQuickSpawn;
    KestStrongRef<KestParallax> m_pParallax;
};

/// The tile-map level of one map file found from the level's place in its set.
class TileMapFileLevel : public TileMapLevel
{
public:
    TileMapFileLevel() {}
    ~TileMapFileLevel() override {}

    void LoadLevel(World* world) override;
};
