/*
 * Runs a level made of tile maps: it loads map cells, places their baked layers in depth, hosts a
 * parallax background and feeds the level camera. Creation loads the maps first and the parallax
 * second, because the parallax scale is computed from the bounds of the loaded cells. Map cells
 * own the handles, while the active-cell list holds plain pointers into that same array, so the
 * two must change together. Each update then moves the parallax focal point to the position kept
 * in the level camera state, which the camera step works on using the player, the map rectangle
 * and the view size.
 */
#include "KestGame/Objects/Level/TileMapLevel.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/GameObjectSystem/GameObjectSystem.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"
#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/LevelPaths.h"

#include <tinyxml.h>

#include <algorithm>
#include <cfloat>
#include <set>

namespace
{
/// Image layers baked into the map and the depth band each is placed at.
struct BakedLayer
{
    const char* name;
    int band;
};
// The band is the argument for GetLayerDepthRange. LoadMapCell also tests for bands 5 and 6 by
// number to pick out the two foreground layers, so renumbering them here means changing those
// tests too.
const BakedLayer kBakedLayers[] = {
    {"Baked_BG", 0}, {"Baked_BG2", 1}, {"Baked_BG3", 2}, {"Baked_BG4", 3}, {"Baked_FG", 5}, {"Baked_FG2", 6},
};

// Converts the engine's last frame delta from ticks to seconds. Without an engine it gives 0, so a
// caller sees a frame in which no time passed.
float FrameSeconds()
{
    EngineCore* engine = GetEngine();
    return engine ? float(engine->TicksToSeconds(engine->GetFrameDeltaTicks())) : 0.0f;
}

const char* ListDirectory(const LevelSet* set)
{
    const LevelList* list = set ? set->GetLevelList() : nullptr;
    return list ? list->GetDirectoryName() : "";
}

// An absent attribute leaves the output string untouched, so a value set earlier survives; an
// attribute that is present but empty does overwrite it.
void ReadText(const TiXmlElement* element, const char* name, std::string* out)
{
    const char* text = element->Attribute(name);
    if (text)
        out->assign(text);
}
}  // namespace

TileMapLevel::TileMapLevel() : m_ObjectLayer(0), m_bHasQuickSpawn(0) {}

TileMapLevel::~TileMapLevel()
{
    // Virtual calls made during destruction stop at this class, so this runs the TileMapLevel
    // version and, through it, this class's ClearLevelObjects. That method accepts a null world:
    // it then skips the object layers and still pauses the handles.
    DestroyObjects(GetGameObjectServices()->FindWorldState());
    ReleaseParallax();
}

int TileMapLevel::Init(LevelSet* set, const char* path, const char* name, const char* musicTrackName, float duration,
                       int32_t entryFee, bool unlocked)
{
    (void)unlocked;
    return Level::Init(set, path, name, musicTrackName, duration, entryFee, false);
}

bool TileMapLevel::ReadDefinition(const TiXmlElement* definition)
{
    // The base result is not used: this method reports true even when the definition is null or
    // has no tile-map element, in which case both path strings keep their values.
    Level::ReadDefinition(definition);
    const TiXmlElement* params = definition ? definition->FirstChildElement("TileMapLevelParams") : nullptr;
    if (params)
    {
        ReadText(params, "TileMapPathOverride", &m_TileMapPathOverride);
        ReadText(params, "ParallaxLayerPath", &m_ParallaxLayerPath);
    }
    return true;
}

void TileMapLevel::OnLevelCreate(World* world)
{
    m_ObjectLayer = 0;
    Level::OnLevelCreate(world);
    // Must come before LoadParallax, which ends in ScaleParallax; that reads the bounds of the
    // active cells and leaves the scale alone when no map is loaded.
    LoadLevel(world);
    LoadParallax();
}

void TileMapLevel::OnLevelEnter(World* world)
{
    if (m_pParallax)
        m_pParallax->Play();
    Level::OnLevelEnter(world);
    SetLevelClockRunning(true);
    // Sets the focal point on entry, so the background does not have to wait for the first Update
    // to line up with the camera.
    UpdateParallax();
}

int TileMapLevel::OnLevelRestart(World* world)
{
    const int count = Level::OnLevelRestart(world);
    // Only pauses the node and keeps it loaded; OnLevelEnter starts it again with Play.
    if (m_pParallax)
        m_pParallax->Pause();
    return count;
}

void TileMapLevel::OnLevelExit(World* world)
{
    Level::OnLevelExit(world);
    for (MapCell& cell : m_MapCells)
    {
        for (KestStrongRef<KestSceneNode>& node : cell.playingNodes)
        {
            if (node)
                node->Stop();
        }
        cell.playingNodes.clear();
        // The handle and the extra node are stopped while the cell still holds its references;
        // clearing m_MapCells below drops them.
        if (cell.handle)
            cell.handle->Stop();
        if (cell.extraNode)
            cell.extraNode->Stop();
    }
    // The active list is emptied first because its entries point into m_MapCells and would dangle
    // once that array is cleared.
    m_ActiveCells.clear();
    m_MapCells.clear();
    m_MapHandles.Clear();
    m_BakedForeground.Reset();
    m_BakedForeground2.Reset();
    ClearLevelObjects(world);
    ReleaseParallax();
}

void TileMapLevel::DestroyObjects(World* world)
{
    Level::DestroyObjects(world);
    ClearLevelObjects(world);
}

// Deactivates the cells without unloading them: m_MapCells and its handles stay, and the handles
// are paused rather than stopped. Once the active list is empty, the bounds come out as zero and
// UpdateCamera returns early, until a load fills the list again.
void TileMapLevel::ClearLevelObjects(World* world)
{
    for (MapCell* cell : m_ActiveCells)
    {
        if (world)
        {
            // A cell's index is also the key of its object layer, so a cell with index 0 clears
            // layer 0. A layer that was never made is skipped.
            GameObjectLayer* layer = world->GetGameObjectSystem().FindLayer(cell->index);
            if (layer)
            {
                layer->objects.Clear();
                layer->root.RemoveAllChildren();
            }
        }
        if (cell->handle)
            cell->handle->Pause();
        cell->playingNodes.clear();
    }
    m_ActiveCells.clear();
    m_CellOffset = Vector2(0.0f, 0.0f);
}

void TileMapLevel::Update(World* world)
{
    Level::Update(world);
    // Debug key 'E' reloads the parallax background, with resource loading on for it.
    if (world && world->IsActive() && GetGameObjectServices()->IsKeyDown(69))
    {
        EngineCore* engine = GetEngine();
        ResourceTracker* tracker = engine ? engine->GetResourceTracker() : nullptr;
        // The current setting is remembered and put back after the reload, so the temporary switch
        // does not leak into later resource requests. Without a tracker the value is never used.
        const bool loading = tracker ? tracker->IsLoadingEnabled() : true;
        if (tracker)
            tracker->SetLoadingEnabled(true);
        LoadParallax();
        if (tracker)
            tracker->SetLoadingEnabled(loading);
    }
    UpdateParallax();
}

// Appends to the list without clearing it, so an override can call this and add names of its own.
// LoadMapCell matches the names exactly against the map's layer names.
void TileMapLevel::GetReferenceGroups(std::vector<std::string>& names)
{
    static const char* const kNames[] = {"Ref_Terrain",        "Ref_Components",         "Ref_SpawnPoints",
                                         "Ref_LevelTimers",    "Ref_ShootingTargets",    "Ref_EnvironmentEffects",
                                         "Ref_ProgressMarkers", "Ref_Liquid"};
    for (const char* name : kNames)
        names.push_back(name);
}

void TileMapLevel::LoadLevel(World* world)
{
    (void)world;
    m_bHasQuickSpawn = 0;
}

std::string TileMapLevel::GetMapPath(int row, int column) const
{
    // Negative values are rejected before the casts to size_t, which would turn them into huge
    // indices. Rows may differ in length, so the column is checked against its own row.
    if (row < 0 || size_t(row) >= m_MapPaths.size() || column < 0 || size_t(column) >= m_MapPaths[size_t(row)].size())
        return std::string();
    return m_MapPaths[size_t(row)][size_t(column)];
}

void TileMapLevel::LoadMapCell(World* world, int row, int column, const Vector2& offset, KestTileMapHandle* handle,
                               int flag)
{
    const std::string path = GetMapPath(row, column);
    // An empty path means there is no map for this cell, so nothing is loaded and nothing is
    // logged.
    if (path.empty() || !handle)
        return;
    m_LoadTimes.Start("TileMapLoad");
    TileMapLoadFilter* previousFilter = GetTileMapLoadFilter();
    // This level acts as the load filter just for the duration of Load, answering through
    // AcceptLayer and AcceptTileSet. The previous filter is restored before the result is
    // examined, so the failure return below cannot leave this level installed.
    SetTileMapLoadFilter(this);
    const int loaded = handle->Load(path.c_str());
    SetTileMapLoadFilter(previousFilter);
    m_LoadTimes.Stop("TileMapLoad");
    KestTileMapInfo* info = handle->GetInfo();
    if (loaded != 1 || !info)
    {
        KestLog(3, "ERROR: Tile map '%s' did not load; the level plays without it", path.c_str());
        return;
    }

    // Tile layers that are not reference groups are drawn from their meshes: their
    // indices are not needed any more.
    std::vector<std::string> names;
    GetReferenceGroups(names);
    const std::set<std::string> keep(names.begin(), names.end());
    for (TileMapLayer& layer : info->Layers)
    {
        if (!keep.count(layer.Name))
            std::vector<uint32_t>().swap(layer.Tiles);
    }

    handle->SetPosition(offset.x, offset.y);
    handle->SetLayerNodesRenderLayer(0);
    for (const BakedLayer& baked : kBakedLayers)
    {
        KestStrongRef<RenderNode> node;
        // Layers are looked up by the hash of their name, and a map may lack any of them; a
        // missing one is skipped and the rest are still placed.
        if (!handle->GetLayerNode(TypeId(Fnv1aString(baked.name), 0), node) || !node)
            continue;
        int32_t minZ = 0;
        int32_t maxZ = 0;
        GetLayerDepthRange(baked.band, &minZ, &maxZ);
        node->SetPosition(0.0f, 0.0f, float(maxZ));
        if (baked.band == 5 || baked.band == 6)
        {
            // The priority falls as depth rises: a maxZ of 300 gives 99700, and a maxZ of 400
            // gives 99600. Only the two foreground layers get one, and they are also kept in
            // members for the getters.
            node->SetSortPriority(100000 - maxZ);
            node->MarkTransformDirty();
            (baked.band == 5 ? m_BakedForeground : m_BakedForeground2) = node.Get();
        }
    }
    handle->Play();
    LoadMapObjects(world, handle, m_ObjectLayer, offset, flag);
}

void TileMapLevel::ReleaseParallax()
{
    // The parent holds the node as a child, so it is detached before this level's own reference is
    // dropped; resetting alone would leave it in the scene.
    if (m_pParallax)
        m_pParallax->SetParent(nullptr);
    m_pParallax.Reset();
}

void TileMapLevel::LoadParallax()
{
    char path[kLevelPathBufferSize];
    bool formatted = false;
    if (!m_ParallaxLayerPath.empty())
        formatted = FormatLevelPath(path, sizeof(path), "%s", m_ParallaxLayerPath.c_str());
    else
        formatted = FormatLevelPath(path, sizeof(path), "Layers//%s//background.xml", ListDirectory(m_Set));
    // The old background goes before the path result is checked, so a path that cannot be
    // formatted leaves the level with no parallax. Emptying the root as well keeps repeated loads
    // from piling up scenes.
    ReleaseParallax();
    m_SceneRoot.RemoveAllChildren();
    if (!formatted)
        return;
    m_SceneRoot.LoadXml(path);
    static const TypeId mainName('m', 'a', 'i', 'n');
    static const TypeId scnn('s', 'c', 'n', 'n');
    static const TypeId plxb('p', 'l', 'x', 'b');
    KestSceneNode* main = m_SceneRoot.FindChild(mainName, 0, scnn);
    KestSceneNode* parallax = main ? main->FindChild(plxb, 0, plxb) : nullptr;
    if (!parallax)
        return;
    // The cast relies on the lookup above, which asks for a child whose type is 'plxb' as well as
    // its name.
    m_pParallax = static_cast<KestParallax*>(parallax);
    m_pParallax->SetTimer(5);
    ScaleParallax();
}

void TileMapLevel::ScaleParallax()
{
    if (!m_pParallax)
        return;
    float top = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    GetWorldBounds(&top, &bottom, &left, &right);
    // Without a map the world has no height: the parallax keeps its scale.
    if (top == 0.0f && bottom == 0.0f && left == 0.0f && right == 0.0f)
        return;
    // A single factor is used for both axes, so the art keeps its proportions. A map 20 tiles high
    // with 32-pixel tiles is 640 high and gives 640 / 320 = 2.
    const float s = (top - bottom) / 320.0f;
    m_pParallax->SetScale(s, s);
}

void TileMapLevel::UpdateParallax()
{
    if (!m_pParallax)
        return;
    const Vector2 focus = GetCameraFocus();
    m_pParallax->SetFocalPoint(focus.x, focus.y);
}

Vector2 TileMapLevel::GetCameraFocus()
{
    const Vector3& position = GetLevelCameraState().position;
    return Vector2(position.x, position.y);
}

// Builds the union of the active cells' rectangles. A handle's position is its lower-left corner
// with y growing upwards, so a map of 100 by 20 tiles of 32 pixels at (0, 0) gives left 0, bottom
// 0, right 3200 and top 640. Cells whose handle or map info is missing do not count.
void TileMapLevel::GetWorldBounds(float* top, float* bottom, float* left, float* right)
{
    // The extremes start inverted so that the first map replaces all four, even when it lies
    // wholly at negative coordinates.
    float maxY = -FLT_MAX;
    float minY = FLT_MAX;
    float minX = FLT_MAX;
    float maxX = -FLT_MAX;
    bool any = false;
    for (MapCell* cell : m_ActiveCells)
    {
        KestTileMapInfo* info = cell->handle ? cell->handle->GetInfo() : nullptr;
        if (!info)
            continue;
        any = true;
        float x = 0.0f;
        float y = 0.0f;
        cell->handle->GetPosition(x, y);
        maxY = std::max(maxY, y + float(info->Height * info->TileHeight));
        minY = std::min(minY, y);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x + float(info->Width * info->TileWidth));
    }
    if (!any)
    {
        // No map: nothing reads the sizes of a map that is not there.
        *top = *bottom = *left = *right = 0.0f;
        return;
    }
    *top = maxY;
    *bottom = minY;
    *left = minX;
    *right = maxX;
}

const TileSet* TileMapLevel::GetTileSetForGid(KestTileMapHandle* handle, uint32_t gid) const
{
    KestTileMapInfo* info = handle ? handle->GetInfo() : nullptr;
    return info ? info->FindTileSetOfGid(gid) : nullptr;
}

// ---------------------------------------------------------------------------
// The camera
// ---------------------------------------------------------------------------

bool TileMapLevel::ReadCameraSubject(LevelCameraSubject* subject)
{
    GameObject* player = GetGameObjectServices()->GetPlayerCharacter();
    if (!player)
        return false;
    const float* position = player->GetWorldPosition();
    subject->position = Vector2(position[0], position[1]);
    subject->velocity = player->GetVelocity();
    // The character fields are filled only when the type matches GameCharacter; for another kind
    // of player object they keep the defaults of LevelCameraSubject, and only position and
    // velocity are read.
    if (*player->GetType() == *GameCharacter::StaticType())
    {
        GameCharacter* character = static_cast<GameCharacter*>(player);
        // Reduced to a sign, with a facing of 0 counted as 1.
        subject->facing = character->GetFacing() < 0 ? -1 : 1;
        // Both the requested and the running death state count, so the camera learns of the death
        // before the dying state itself begins.
        subject->dying = character->GetLifeState() == GameCharacter::kLifeDeathRequested ||
                         character->GetLifeState() == GameCharacter::kLifeDying;
        subject->lowerLeftX = character->GetBottomLeft().x;
        subject->upperRightX = character->GetTopRight().x;
        static const TypeName jumpStanding("JumpStanding");
        const behaviour* current = character->GetCurrentBehaviour();
        subject->jumpStanding = current && current->GetKeyId().id == jumpStanding.id;
    }
    return true;
}

// Right and top are maxima over the active cells, but left and bottom come from a single cell: the
// first active one that has a map, or the first map cell while the player is left of its right
// edge.
bool TileMapLevel::GetCameraMap(float playerX, LevelCameraMap* map) const
{
    if (m_ActiveCells.empty())
        return false;
    *map = LevelCameraMap();
    bool first = true;
    for (MapCell* cell : m_ActiveCells)
    {
        KestTileMapInfo* info = cell->handle ? cell->handle->GetInfo() : nullptr;
        if (!info)
            continue;
        float x = 0.0f;
        float y = 0.0f;
        cell->handle->GetPosition(x, y);
        map->right = std::max(map->right, x + float(info->Width * info->TileWidth));
        map->top = std::max(map->top, y + float(info->Height * info->TileHeight));
        if (first)
        {
            map->left = x;
            map->bottom = y;
            first = false;
        }
    }
    // Still set only when no active cell had map info, so there is no rectangle to give.
    if (first)
        return false;
    // The array cannot be empty here, since the active list is not empty and its entries point
    // into it.
    const MapCell& firstCell = m_MapCells.front();
    KestTileMapInfo* info = firstCell.handle ? firstCell.handle->GetInfo() : nullptr;
    if (info)
    {
        float x = 0.0f;
        float y = 0.0f;
        firstCell.handle->GetPosition(x, y);
        // With the first map cell at x 0 and 3200 wide, a player at 1000 gets its left and bottom
        // edges, while a player at 4000 keeps those of the first active cell.
        if (playerX < x + float(info->Width * info->TileWidth))
        {
            map->left = x;
            map->bottom = y;
        }
    }
    return true;
}

void TileMapLevel::UpdateCamera(World* world)
{
    if (!world || m_ActiveCells.empty())
        return;
    const MapCell* first = m_ActiveCells.front();
    // The camera holds still until the first map runs; either a started node or a handle that is
    // not stopped is enough.
    if (!first->handle || (first->playingNodes.empty() && first->handle->GetState() == kSceneNodeStopped))
        return;
    const float dt = FrameSeconds();
    LevelCameraSubject subject;
    if (!ReadCameraSubject(&subject))
        return;
    GameObjectServices* services = GetGameObjectServices();
    KestCamera* camera = services->GetWorldCamera();
    float viewWidth = 0.0f;
    float viewHeight = 0.0f;
    CameraBounds bounds;
    // Without an orthographic camera the view size stays 0 by 0 and the step still runs, so the
    // level camera state and the zoom can still be worked out.
    if (camera && camera->GetOrthographic(bounds))
    {
        viewWidth = bounds.right - bounds.left;
        viewHeight = bounds.top - bounds.bottom;
    }
    LevelCameraMap map;
    if (!GetCameraMap(subject.position.x, &map))
        return;
    LevelCameraResult result;
    StepLevelCamera(GetLevelCameraState(), m_CameraVolumes, subject, map, viewWidth, viewHeight, dt, &result);
    if (result.cameraMoved && camera)
        camera->SetPosition(result.position);
    if (result.zoomSet)
    {
        services->SetWorldZoomTarget(result.zoomTarget, result.zoomHalfLife);
        // The target and half-life are set in either case; this additionally applies the zoom at
        // once.
        if (result.zoomNow)
            services->SetWorldZoomNow(result.zoomTarget);
    }
    if (result.movePlayer)
    {
        GameObject* player = services->GetPlayerCharacter();
        if (player)
        {
            // Only x is corrected; y is the value read at the start of this update.
            const float xy[2] = {result.playerX, subject.position.y};
            player->SetPosition2D(xy);
        }
    }
}

// ---------------------------------------------------------------------------
// TileMapFileLevel
// ---------------------------------------------------------------------------

void TileMapFileLevel::LoadLevel(World* world)
{
    m_bHasQuickSpawn = 0;
    int index = -1;
    bool isLast = false;
    // A level outside a set, or not found in it, gets index -1. The index matters only when no
    // override path is given.
    if (!m_Set || !m_Set->GetLevelPosition(this, &index, &isLast))
        index = -1;
    m_MapPaths.assign(1, std::vector<std::string>(1));
    char path[kLevelPathBufferSize];
    if (!m_TileMapPathOverride.empty())
        m_MapPaths[0][0] = m_TileMapPathOverride;
    else if (FormatLevelPath(path, sizeof(path), "TileMaps//%s//Level%d.tmx", ListDirectory(m_Set), index))
        m_MapPaths[0][0] = path;

    KestTileMapHandle* handle = new KestTileMapHandle();
    // Both flags are set before the first strong reference takes hold of the handle through the
    // cell.
    handle->m_bManaged = true;
    handle->m_bHeapOwned = true;
    MapCell cell;
    cell.handle = handle;
    cell.index = -1;
    m_MapCells.assign(1, cell);
    m_MapCells[0].index = 0;
    m_MapHandles.PushBack(handle);
    // Points at the element inside m_MapCells, not at the local cell. Growing or reassigning
    // m_MapCells afterwards would invalidate this pointer, so the active list has to be rebuilt
    // with it.
    m_ActiveCells.assign(1, &m_MapCells[0]);
    // Comes last because it looks up the path stored for row 0, column 0.
    LoadMapCell(world, 0, 0, Vector2(0.0f, 0.0f), handle, 1);
}
