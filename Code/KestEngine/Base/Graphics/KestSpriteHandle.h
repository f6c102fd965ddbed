#pragma once
// The sprite handle: the render node that shows one sprite sheet.
//
// [SECTION] KestSpriteHandle: frame choice, animation on an engine timer, pivot, locators, hit test
// [SECTION] Sprite-like types: the sprite cast and the sheet settings CreateSprite applies
//
// The sheet is shared; everything per instance (frame, playback, pivot, locator nodes,
// timer binding) lives in the handle. Looping and ReturnToStart live in the sheet, so a
// playback mode set on one handle changes them for every handle of that sheet.

#include "KestEngine/Base/Graphics/KestRenderNode.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/Misc/KestTimer.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// [SECTION] KestSpriteHandle
// ---------------------------------------------------------------------------

/// Playback modes of SetPlaybackMode.
enum KestSpritePlaybackMode
{
    kSpriteForwardOnce = 0,         ///< stays on the last frame
    kSpriteForwardLoop = 1,
    kSpriteBackwardOnce = 2,        ///< stays on the first frame
    kSpriteBackwardLoop = 3,
    kSpriteForwardReturn = 4,       ///< forward once, then back to the first frame
    kSpriteBackwardReturn = 5,      ///< backward once, then to the last frame
    kSpritePingPongOnce = 6,        ///< forward, backward, stops on the first frame
    kSpritePingPongLoop = 7,
};

/// What a hit test found.
struct KestSpriteHit
{
    bool bInBounds;  ///< inside the current frame's box around the pivot
    bool bInFrame;   ///< inside the frame's stored rectangle
    bool bMaskHit;   ///< on a set pixel of the collision mask
    bool bHasMask;   ///< the sheet has a collision mask
};

/// The render node that shows one sprite sheet (type 'spri').
class KestSpriteHandle : public RenderNode, public IResourceInfoAccess
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'p', 'r', 'i')

    /// The engine timer a handle binds to unless told otherwise.
    static const uint32_t kDefaultTimerId = 2;

    KestSpriteHandle();
    /// Unbinds the timer and forgets the locator nodes (they go with the child list).
    ~KestSpriteHandle() override;

    /// On 'time' steps the animation by the bound timer's step. Every message is answered as
    /// handled, so 'hide', 'show', 'refr' and 'kill' do nothing to a sprite.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The render node's properties, then the sprite's; a bound sheet re-applies pivot and pixel mode.
    void VisitProperties(PropertyVisitor* visitor) override;
    /// AutoAnimate restarts the animation; a playing handle binds to its timer.
    void Play() override;
    /// AutoAnimate stops the animation; the timer binding goes.
    void Pause() override;
    /// The graphics system's CreateSprite for this handle; 1 when bound.
    int Load(const char* name) override;
    /// Exactly 'spri' on both: the render node's fields, then the sprite's as the reader sets
    /// them (frame, playback, speed, status, pivot, pixel mode, timer; the sheet told the
    /// pivot and pixel mode again), the animation time and timer binding as a new handle has
    /// them. The locator nodes stay, put back where a new locator would stand.
    bool RestoreCopiedState(KestSceneNode* prototype, RefCounted* listener) override;

    // -- Sheet access (the second interface) ------------------------------------------
    IResourceInfoAccess* GetInfoAccess() override { return this; }
    void** GetInfoAddress() override { return reinterpret_cast<void**>(&m_Sheet); }
    void SetInfo(void* info) override { m_Sheet = static_cast<SpriteInfo*>(info); }
    /// The bound sheet, or null.
    SpriteInfo* GetSheet() const { return GetResource() ? m_Sheet : nullptr; }
    /// The bound sheet's texture description, or null.
    TextureInfo* GetTextureInfo() const;
    /// The per-handle instance the sheet made, or null.
    KestSpriteInstance* GetSpriteInstance() const;

    // -- Animation ---------------------------------------------------------------------
    /// Tests a world point against the current frame, its rectangle and the collision mask.
    virtual void HitTest(float x, float y, KestSpriteHit* hit);
    /// Steps the animation by dt (units of the timer's step); answers 1.
    virtual int UpdateAnimation(float dt);
    /// The mode's frame step and, with a sheet, the sheet's Looping and ReturnToStart.
    void SetPlaybackMode(int mode);
    int GetPlaybackMode() const { return m_PlaybackMode; }
    /// Runs the animation from the start of the current frame (animated sheets only).
    void RestartAnimation();
    /// The first frame of the direction: the last for a backward handle with a sheet, else 0.
    void ResetFrame();

    int32_t GetCurrentFrame() const { return m_CurrentFrame; }
    void SetCurrentFrame(int32_t frame) { m_CurrentFrame = frame; }
    int32_t GetFrameStep() const { return m_FrameStep; }
    float GetAnimationSpeed() const { return m_AnimationSpeed; }
    void SetAnimationSpeed(float speed) { m_AnimationSpeed = speed; }
    int32_t GetAnimationStatus() const { return m_AnimationStatus; }
    void SetAnimationStatus(int32_t status) { m_AnimationStatus = status; }
    float GetAnimationTime() const { return m_AnimationTime; }
    void SetAnimationTime(float time) { m_AnimationTime = time; }
    bool IsAutoAnimate() const { return m_bAutoAnimate; }
    void SetAutoAnimate(bool on) { m_bAutoAnimate = on; }

    // -- Timer ---------------------------------------------------------------------------
    /// Moves the binding of a playing handle to the timer (timer 0 for an id above 31).
    void SetTimerId(uint32_t id);
    uint32_t GetTimerId() const { return m_TimerId; }
    /// The timer the handle is bound to, or null.
    KestTimer* GetBoundTimer() const { return m_TimerLink.GetTimer(); }

    // -- Pivot and pixel mode --------------------------------------------------------------
    void GetPivot(float* x, float* y) const;
    /// Stores the pivot; a handle that is not stopped and has a sheet tells the sheet and
    /// takes the bounds of frame 0 around it.
    void SetPivot(float x, float y);
    /// The pivot at the centre of frame 0 (with a sheet).
    void CentrePivot();
    bool IsOneToOnePixel() const { return m_bOneToOnePixel; }
    /// A changed flag goes to the sheet and the pivot is applied again.
    void SetOneToOnePixel(bool onePixel);
    bool IsAutoBounds() const { return m_bAutoBounds; }
    void SetAutoBounds(bool on) { m_bAutoBounds = on; }
    bool IsAutoPivot() const { return m_bAutoPivot; }
    void SetAutoPivot(bool on) { m_bAutoPivot = on; }

    // -- Locators ----------------------------------------------------------------------------
    /// The child node that follows the sheet's locator of that name, made on first request;
    /// null without a sheet or without such a locator.
    KestSceneNode* GetLocatorNode(const char* name);
    /// The handle's locator nodes are its own.
    bool IsOwnChild(const KestSceneNode* child) const override;

private:
    /// With a sheet: the pivot (its middle when automatic), the bounds (automatic, one-to-one
    /// pixels) and the pixel mode, told to the sheet again, as a read or a restore leaves them.
    void ApplySheetGeometry();
    /// A locator's child node and the positions it follows.
    struct LocatorEntry
    {
        KestWeakRef<KestSceneNode> node;  // the child list holds it
        std::vector<std::pair<float, float>> positions;
        float scaleX;
        float scaleY;
    };

    /// Places the locator's node for the current frame.
    void PlaceLocator(LocatorEntry& entry);
    void PlaceLocators();
    /// Frame 0's size (mode 0) of the bound sheet; false without one.
    bool GetFrameZeroSize(float* width, float* height) const;

    SpriteInfo* m_Sheet;  // the bound resource's sheet record
    int32_t m_CurrentFrame;
    int32_t m_FrameStep;
    int32_t m_PlaybackMode;
    float m_AnimationSpeed;
    int32_t m_AnimationStatus;
    float m_PivotX;
    float m_PivotY;
    bool m_bOneToOnePixel;
    bool m_bAutoAnimate;
    bool m_bAutoBounds;
    bool m_bAutoPivot;
    float m_AnimationTime;
    std::map<std::string, LocatorEntry> m_LocatorNodes;
    KestTimerLink m_TimerLink;
    uint32_t m_TimerId;
};

// ---------------------------------------------------------------------------
// [SECTION] Sprite-like types
// ---------------------------------------------------------------------------

/// Records that nodes of the type id derive from KestSpriteHandle, so the sprite cast and the
/// sprite sheets accept them. 'spri' is recorded by RegisterSpriteTypes; the game's sprite
/// nodes ('rspr', 'sspr' and the sprite game objects) record theirs when they register.
void AddSpriteHandleType(const TypeId& id);
/// The node as a sprite handle when its type was recorded as sprite-like, else null.
KestSpriteHandle* AsSpriteHandle(KestNode* node);

/// Registers a class derived from KestSpriteHandle as a scene-node type and as sprite-like.
template <class T>
bool RegisterSpriteHandleType()
{
    static_assert(std::is_base_of<KestSpriteHandle, T>::value, "sprite-like types derive from KestSpriteHandle");
    if (!RegisterSceneNodeType<T>())
        return false;
    AddSpriteHandleType(*T::StaticType());
    return true;
}

/// Applies the bound sheet's settings to a sprite handle the way CreateSprite does after
/// binding: position and depth priority, first frame, speed, pivot, playback mode, rotation.
/// Nothing for a handle that is not sprite-like or has no sheet.
void ApplySpriteSheetSettings(ResourceContainer* handle);

/// Gives a sprite-like node another sheet, keeping its place, scale, layer, priority, pivot,
/// pixel mode and (when it played) playing state; 0 for a null or other node or a failed load.
int SetSpriteSheet(KestSceneNode* node, const char* sheetName);
