/*
 * Builds a grid of anchor nodes on the HUD camera's visible rectangle and fills each anchor from a
 * layout file of its own. The constructor computes the column and row positions once, and
 * GetAnchor later creates an anchor on demand and has PlaceAnchor put it there. Load walks the
 * cells, finds each file, and hands the anchor to ReadLayout, which tries a binary variant before
 * the XML. All cell access shares one row-major array of strong references, where an empty holder
 * means that the cell has no anchor.
 */
#include "KestGame/GameStates/ScreenAlignedNodes.h"

#include "KestEngine/Base/DebugMenu/KestDebugMenu.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/Base/SceneGraph/KestDragPlane.h"
#include "KestGame/Manager/Game/cGameBase.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Indexed by column, in the same order as kColumnCodes and m_Columns. These texts become part of
// the layout file names, so changing one changes which file Load looks for.
const char* const kColumnTexts[ScreenAlignedNodes::kColumnCount] = {"Left", "LeftColCenter", "Center",
                                                                    "RightColCenter", "Right"};
const char* const kRowTexts[ScreenAlignedNodes::kRowCount] = {"Top", "Middle", "Bottom"};
const char kRowLetters[ScreenAlignedNodes::kRowCount] = {'t', 'm', 'b'};
// Each code needs at least three characters, because GetAnchorName reads indices 0 to 2 without
// checking the length.
const char* const kColumnCodes[ScreenAlignedNodes::kColumnCount] = {"lef", "lcc", "cen", "rcc", "rig"};

/// The game's HUD camera, or null without a game.
KestCamera* GetHudCamera()
{
    cGameBase* game = GetGame();
    return game ? game->GetCamera(1) : nullptr;
}

/// The file's base name: after the last '/' or '\\', without the extension.
void GetBaseName(const char* path, char* out, size_t outSize)
{
    // For "UI//HUD//HUDTopLeft.xml" start ends on the 'H' of "HUDTopLeft" and the last dot gives a
    // length of 10. A path without a slash keeps start at its first character.
    const char* start = path;
    for (const char* c = path; *c; ++c)
    {
        if (*c == '/' || *c == '\\')
            start = c + 1;
    }
    const char* dot = std::strrchr(start, '.');
    const size_t length = dot ? size_t(dot - start) : std::strlen(start);
    // Cuts a long name so that the NUL still fits. outSize must be at least 1, since 0 would wrap
    // around in the subtraction.
    const size_t kept = length < outSize - 1 ? length : outSize - 1;
    std::memcpy(out, start, kept);
    out[kept] = '\0';
}
} // namespace

const TypeName& ScreenAlignedNodes::StaticTypeName()
{
    // Built on the first call and kept for the rest of the run, so the id address that StaticType
    // returns stays the same.
    static const TypeName s_Type("ScreenAlignedNodes");
    return s_Type;
}

ScreenAlignedNodes::ScreenAlignedNodes(RefCounted* owner, float leftColumnFraction, float rightColumnFraction)
    : m_Owner(owner)
{
    // Zeroed first because the early return below leaves the positions as they are; the grid then
    // works with every anchor at 0, 0.
    for (float& x : m_Columns)
        x = 0.0f;
    for (float& y : m_Rows)
        y = 0.0f;

    KestCamera* camera = GetHudCamera();
    CameraBounds bounds;
    if (!camera || !camera->GetOrthographic(bounds))
        return;
    // The fractions run from the left edge. With bounds from 0 to 480 and the default fractions,
    // the columns lie at 0, 147.6, 240, 384 and 480.
    const float width = bounds.right - bounds.left;
    m_Columns[0] = bounds.left;
    m_Columns[1] = bounds.left + leftColumnFraction * width;
    m_Columns[2] = bounds.left + 0.5f * width;
    m_Columns[3] = bounds.left + rightColumnFraction * width;
    m_Columns[4] = bounds.right;
    m_Rows[0] = bounds.top;
    // Measured from the bottom with a signed difference, so it gives the midpoint whichever of top
    // and bottom is the larger number.
    m_Rows[1] = bounds.bottom + 0.5f * (bounds.top - bounds.bottom);
    m_Rows[2] = bounds.bottom;
}

ScreenAlignedNodes::~ScreenAlignedNodes()
{
    for (int i = kAnchorCount - 1; i >= 0; --i)
        m_Anchors[i].Reset();
}

TypeId ScreenAlignedNodes::GetAnchorName(int column, int row)
{
    if (column < 0 || column >= kColumnCount || row < 0 || row >= kRowCount)
        return TypeId(' ', ' ', ' ', ' ');
    const char* code = kColumnCodes[column];
    // Row letter first, then the column code: column 3, row 1 gives 'mrcc'. VisitProperties finds
    // the anchors again by this id, so it has to match what PlaceAnchor sets.
    return TypeId(kRowLetters[row], code[0], code[1], code[2]);
}

const char* ScreenAlignedNodes::GetColumnText(int column)
{
    return column >= 0 && column < kColumnCount ? kColumnTexts[column] : nullptr;
}

const char* ScreenAlignedNodes::GetRowText(int row)
{
    return row >= 0 && row < kRowCount ? kRowTexts[row] : nullptr;
}

void ScreenAlignedNodes::VisitProperties(PropertyVisitor* visitor)
{
    // The base class goes first, so that the lookups below see the children as they stand after
    // its reading. A visitor that doesn't read leaves the holders untouched.
    KestSceneNode::VisitProperties(visitor);
    if (!visitor || !visitor->IsReading())
        return;
    for (int row = 0; row < kRowCount; ++row)
    {
        for (int column = 0; column < kColumnCount; ++column)
        {
            // The lookup is limited to the SlideTransitionNode type, which the static_cast below
            // depends on. When nothing matches, the null overwrites whatever the holder had
            // before.
            KestSceneNode* child = FindChild(GetAnchorName(column, row), 0, *SlideTransitionNode::StaticType());
            m_Anchors[row * kColumnCount + column] = static_cast<SlideTransitionNode*>(child);
        }
    }
}

SlideTransitionNode* ScreenAlignedNodes::FindAnchor(int column, int row) const
{
    if (column < 0 || column >= kColumnCount || row < 0 || row >= kRowCount)
        return nullptr;
    // Row-major index: column 2, row 1 is 1 * 5 + 2 = 7, the middle of the 15 holders.
    return m_Anchors[row * kColumnCount + column].Get();
}

SlideTransitionNode* ScreenAlignedNodes::GetAnchor(int column, int row)
{
    if (column < 0 || column >= kColumnCount || row < 0 || row >= kRowCount)
    {
        KestLog(3, "ERROR: ScreenAlignedNodes::GetAnchor: column %d, row %d lies outside the grid!", column, row);
        return nullptr;
    }
    KestStrongRef<SlideTransitionNode>& holder = m_Anchors[row * kColumnCount + column];
    if (!holder.Get())
    {
        SlideTransitionNode* anchor = new SlideTransitionNode();
        anchor->m_bManaged = true;
        anchor->m_bHeapOwned = true;
        // The holder must be filled before PlaceAnchor runs, because PlaceAnchor fetches the
        // anchor through FindAnchor and would return without placing it if the holder were still
        // empty.
        holder = anchor;
        PlaceAnchor(column, row);
    }
    return holder.Get();
}

void ScreenAlignedNodes::PlaceAnchor(int column, int row)
{
    SlideTransitionNode* anchor = FindAnchor(column, row);
    if (!anchor)
        return;
    anchor->SetPosition(m_Columns[column], m_Rows[row]);
    // An anchor already under the grid keeps its parent link; only a new or detached one is
    // attached and has its transform marked dirty.
    if (anchor->GetParent() != this)
    {
        anchor->SetParent(this);
        anchor->MarkTransformDirty();
    }
    anchor->SetName(GetAnchorName(column, row));
}

void ScreenAlignedNodes::PauseAnchors()
{
    for (int i = 0; i < kAnchorCount; ++i)
    {
        if (SlideTransitionNode* anchor = m_Anchors[i].Get())
            anchor->Pause();
    }
}

void ScreenAlignedNodes::PlayAnchors()
{
    for (int i = 0; i < kAnchorCount; ++i)
    {
        if (SlideTransitionNode* anchor = m_Anchors[i].Get())
            anchor->Play();
    }
}

void ScreenAlignedNodes::Load(const char* base, int reload, KestCamera* camera, int depthOffset)
{
    if (!base)
        return;
    KestFileSystem* fileSystem = GetMainFileSystem();
    if (!fileSystem)
    {
        LogError("ERROR: ScreenAlignedNodes::Load: no file system!");
        return;
    }
    // The 16 existence tests mostly name files of one folder: one listing answers them.
    FileExistenceScope existence;

    for (int row = 0; row < kRowCount; ++row)
    {
        for (int column = 0; column < kColumnCount; ++column)
        {
            // A reference to the slot itself, so that an anchor stored by GetAnchor further down
            // shows up here without another lookup.
            KestStrongRef<SlideTransitionNode>& holder = m_Anchors[row * kColumnCount + column];

            char path[kLayoutPathCapacity];
            const int length = std::snprintf(path, sizeof(path), "%s%s%s.xml", base, kRowTexts[row], kColumnTexts[column]);
            // snprintf returns the length the full text needs, so a value of 260 or more means the
            // path was cut. The cell is then skipped before the reload handling, and an existing
            // anchor keeps its content.
            if (length < 0 || size_t(length) >= sizeof(path))
            {
                KestLog(3, "ERROR: The layout path of %s%s%s is too long; the anchor is skipped!", base,
                        kRowTexts[row], kColumnTexts[column]);
                continue;
            }
            bool found = fileSystem->FileExists(path, FileLocationBundle) != 0;
            // Only the middle centre cell has a second choice: for the base "UI//HUD//HUD", a
            // missing "HUDMiddleCenter.xml" is replaced by "UI//HUD//HUD.xml". A layout kept in
            // one plain file therefore lands in the centre of the grid.
            if (!found && row == 1 && column == 2)
            {
                char fallback[kLayoutPathCapacity];
                const int fallbackLength = std::snprintf(fallback, sizeof(fallback), "%s.xml", base);
                if (fallbackLength >= 0 && size_t(fallbackLength) < sizeof(fallback) &&
                    fileSystem->FileExists(fallback, FileLocationBundle))
                {
                    // The extra byte copies the NUL. Replacing path also makes the binary path and
                    // the debug menu name follow the fallback file.
                    std::memcpy(path, fallback, size_t(fallbackLength) + 1);
                    found = true;
                }
            }
            if (!found)
            {
                if (reload == 1 && holder.Get())
                {
                    // Detach while the holder still gives access to the anchor; after the reset
                    // there would be no pointer to call through. With another reload value the old
                    // anchor stays, although its file is missing.
                    holder->SetParent(nullptr);
                    holder.Reset();
                }
                continue;
            }

            char binaryPath[kBinaryPathCapacity];
            // Only -1 skips the cell. An answer of 0 leaves binaryPath empty, which ReadLayout
            // takes as a sign to read the XML file.
            if (FormBinaryPath(path, binaryPath, sizeof(binaryPath)) < 0)
            {
                KestLog(3, "ERROR: The binary layout path for %s is too long; the anchor is skipped!", path);
                continue;
            }

            // Empties the anchor but keeps the node itself, so its position, name and place under
            // the grid survive the reload.
            if (reload == 1 && holder.Get())
                holder->RemoveAllChildren();
            if (!holder.Get())
            {
                GetAnchor(column, row);
                if (!holder.Get())
                    continue;
            }
            SlideTransitionNode* anchor = holder.Get();
            anchor->Play();
            ReadLayout(anchor, path, binaryPath);

            // The depth and camera steps have to follow ReadLayout, since they are meant to reach
            // the nodes it has just attached.
            if (depthOffset != 0)
                anchor->OffsetDepth(depthOffset);

            EngineCore* engine = GetEngine();
            if (engine && engine->GetDebugMenu())
            {
                char name[kLayoutPathCapacity];
                GetBaseName(path, name, sizeof(name));
                engine->GetDebugMenu()->AddNode(name, anchor);
            }
            if (camera)
            {
                KestButton::AssignCamera(anchor, camera);
                KestDragPlane::AssignCamera(anchor, camera);
            }
        }
    }
}

int ScreenAlignedNodes::FormBinaryPath(const char* xmlPath, char* out, size_t outSize)
{
    out[0] = '\0';
    EngineCore* engine = GetEngine();
    KestGraphics* graphics = engine ? engine->GetGraphics() : GetEngineGraphics();
    // A size of -1 in either direction means there is no texture pack size to build a folder name
    // from; out is already the empty string by then.
    if (!graphics || graphics->GetTexPackWidth() == -1 || graphics->GetTexPackHeight() == -1)
        return 0;
    const char* dot = std::strrchr(xmlPath, '.');
    // The stem keeps the dot, so only "bxml" is added: with a 1024 x 768 pack,
    // "UI//HUD//HUDTopLeft.xml" becomes "PlatformSpecific//1024x768//UI//HUD//HUDTopLeft.bxml". A
    // path without a dot gets one from the last but one argument.
    const int stem = dot ? int(dot + 1 - xmlPath) : int(std::strlen(xmlPath));
    const int length = std::snprintf(out, outSize, "PlatformSpecific//%dx%d//%.*s%sbxml", graphics->GetTexPackWidth(),
                                     graphics->GetTexPackHeight(), stem, xmlPath, dot ? "" : ".");
    if (length < 0 || size_t(length) >= outSize)
    {
        out[0] = '\0';
        return -1;
    }
    return 1;
}

// Needs a main file system, which Load has checked before it gets here. Each false answer sends
// ReadLayout on to the XML file.
bool ScreenAlignedNodes::ReadBinaryLayout(SlideTransitionNode* anchor, const char* binaryPath, uint32_t xmlTime)
{
    KestFileSystem* fileSystem = GetMainFileSystem();
    // One read of the whole file, parsed from memory: the reader takes a small read per field.
    std::vector<uint8_t> bytes;
    uint32_t binaryTime = 0;
    if (!fileSystem->ReadWholeFile(binaryPath, FileLocationBundle, 1, kMaxBinaryLayoutBytes, bytes, &binaryTime))
        return false;
    // The time comes with the read; a file system that cannot give it there is asked by name.
    if (binaryTime == 0 && !fileSystem->GetFileModificationTime(binaryPath, &binaryTime, FileLocationBundle, 1))
        return false;
    // Subtracts the smaller from the larger because the times are unsigned. The gap counts in both
    // directions: 100 against 105 is accepted, while 100 against 106 is rejected whichever file is
    // newer.
    const uint32_t apart = xmlTime > binaryTime ? xmlTime - binaryTime : binaryTime - xmlTime;
    if (apart >= kMaxLayoutTimeApart)
        return false;
    BinaryNodeReader reader;
    return reader.ReadMemory(bytes.data(), uint32_t(bytes.size()), anchor, m_Owner) != 0;
}

void ScreenAlignedNodes::ReadLayout(SlideTransitionNode* anchor, const char* xmlPath, const char* binaryPath)
{
    KestFileSystem* fileSystem = GetMainFileSystem();
    uint32_t xmlTime = 0;
    // Without an XML time there is nothing to compare the binary file with, so the binary variant
    // isn't tried at all.
    if (binaryPath && binaryPath[0] && fileSystem->GetFileModificationTime(xmlPath, &xmlTime, FileLocationBundle, 1))
    {
        if (ReadBinaryLayout(anchor, binaryPath, xmlTime))
            return;
    }
    XmlNodeReader reader;
    reader.ReadFile(xmlPath, anchor, m_Owner);
}
