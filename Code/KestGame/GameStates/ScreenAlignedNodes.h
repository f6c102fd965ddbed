#pragma once
// The anchor grid of a screen's layout: 3 rows by 5 columns of anchor nodes placed on the
// HUD camera's visible rectangle, each holding the nodes of one layout file, so that a
// layout stays attached to its screen corner or edge whatever the aspect ratio.
//
// Columns Left, LeftColCenter, Center, RightColCenter, Right; rows Top, Middle, Bottom.
// The anchor of row r and column c is named by the row letter ('t', 'm', 'b') and the
// column code ("lef", "lcc", "cen", "rcc", "rig"): 'tlef' ... 'brig'. Its layout file is
// the base followed by the row and column texts and ".xml" ("UI//HUD//HUDTopLeft.xml"); a
// binary variant under "PlatformSpecific//<w>x<h>//" for the texture-pack size is read
// in its place when it is as new as the XML file.

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"

class KestCamera;

/// The anchor grid of a screen.
class ScreenAlignedNodes : public KestSceneNode
{
public:
    enum
    {
        kColumnCount = 5,
        kRowCount = 3,
        kAnchorCount = kColumnCount * kRowCount,
        /// Bytes of a layout path, NUL included.
        kLayoutPathCapacity = 260,
        /// Bytes of a binary layout path, NUL included.
        kBinaryPathCapacity = 512,
        /// Largest binary layout read; a larger file is ignored and the XML file read.
        kMaxBinaryLayoutBytes = 64 * 1024 * 1024,
        /// Seconds between the XML and binary files' times from which the binary file is stale.
        kMaxLayoutTimeApart = 6,
    };

    /// Computes the positions from the game's HUD camera (camera 1); without a game, a HUD
    /// camera or orthographic bounds every position stays 0. Screens pass 0.3075 and 0.8.
    explicit ScreenAlignedNodes(RefCounted* owner = nullptr, float leftColumnFraction = 0.3075f,
                                float rightColumnFraction = 0.8f);
    /// Releases the anchors from the last to the first.
    ~ScreenAlignedNodes() override;

    /// The type name "ScreenAlignedNodes".
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
    /// The scene node's properties; a reading visitor then re-binds each anchor holder to
    /// the grid's direct child of the anchor's name and type 'sion' (empty when none).
    void VisitProperties(PropertyVisitor* visitor) override;

    /// Reads the layout files of every anchor, row by row, left to right. base null does
    /// nothing. reload 1 empties each anchor before its file is read and drops the anchors
    /// whose file is missing; another value adds to what the anchors hold. The camera goes
    /// to the buttons, decals and drag planes read (null: none); the depth offset moves the
    /// render nodes read (0: none).
    virtual void Load(const char* base, int reload, KestCamera* camera, int depthOffset);

    /// The anchor of the column (0-4) and row (0-2), created and placed when missing; null
    /// (logged) outside the grid.
    SlideTransitionNode* GetAnchor(int column, int row);
    /// The anchor when it exists, else null (no creation).
    SlideTransitionNode* FindAnchor(int column, int row) const;
    /// Pause / Play on every existing anchor, row by row, left to right.
    void PauseAnchors();
    void PlayAnchors();

    float GetColumnPosition(int column) const { return column >= 0 && column < kColumnCount ? m_Columns[column] : 0.0f; }
    float GetRowPosition(int row) const { return row >= 0 && row < kRowCount ? m_Rows[row] : 0.0f; }
    RefCounted* GetOwner() const { return m_Owner; }

    /// The name id of an anchor ('tlef' ... 'brig'); the blank id outside the grid.
    static TypeId GetAnchorName(int column, int row);
    /// The texts used in the file names ("Left" ..., "Top" ...); null outside the grid.
    static const char* GetColumnText(int column);
    static const char* GetRowText(int row);

protected:
    /// Puts the anchor at its column and row position, under the grid, with its name.
    void PlaceAnchor(int column, int row);
    /// The binary variant's path for the texture-pack size: 1 formed, 0 no pack size, -1 too long.
    static int FormBinaryPath(const char* xmlPath, char* out, size_t outSize);
    /// Reads one anchor's file: the binary variant when it exists, is as new as the XML file
    /// (under 6 s apart) and reads, else the XML file.
    void ReadLayout(SlideTransitionNode* anchor, const char* xmlPath, const char* binaryPath);
    /// Reads the binary file whole and its node trees into the anchor; false when it is missing,
    /// unreadable, larger than kMaxBinaryLayoutBytes, stale against the XML file's time or
    /// damaged (the trees a failed read attached are taken off again).
    bool ReadBinaryLayout(SlideTransitionNode* anchor, const char* binaryPath, uint32_t xmlTime);

    float m_Columns[kColumnCount];
    float m_Rows[kRowCount];
    KestStrongRef<SlideTransitionNode> m_Anchors[kAnchorCount];
    RefCounted* m_Owner;  // not owned

private:
    ScreenAlignedNodes(const ScreenAlignedNodes&) = delete;
    ScreenAlignedNodes& operator=(const ScreenAlignedNodes&) = delete;
};
