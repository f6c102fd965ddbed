/*
 * Runs one sprite's frame, animation, pivot, locator children and hit test on top of a sheet that
 * other handles may share. A 'time' message goes through HandleMessage to UpdateAnimation, which
 * gathers time, moves the current frame and then moves the locator nodes with it. Pivot and pixel
 * mode reach the sheet's resource through SetPivot and SetOneToOnePixel; ApplySheetGeometry
 * repeats both after a read or a copy, since those write the fields directly. The playback mode
 * has to be set before Play, as it decides the frame Play starts from. The free functions keep a
 * locked set of type ids that decides which nodes may be cast to a sprite handle.
 */
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"

#include "KestEngine/Base/EngineCore.h"             // Required for: GetEngine()->GetTimer
#include "KestEngine/Base/Graphics/KestGraphics.h"  // Required for: CreateSprite
#include "KestEngine/Base/Misc/KestLog.h"

#include <climits>
#include <cmath>
#include <mutex>
#include <set>

namespace
{

const float kLargestFloat = 3.4028235e38f;

// The message id HandleMessage answers; the ids after it are the ones VisitProperties passes along
// with each property.
const TypeId kTimeMessage("time");
const TypeId kCurrentFrameId("fram");
const TypeId kPlaybackModeId("pmod");
const TypeId kAnimationSpeedId("ansp");
const TypeId kAnimationStatusId("anst");
const TypeId kPivotXId("pivx");
const TypeId kPivotYId("pivy");
const TypeId kOneToOnePixelId("onet");
const TypeId kAutoAnimateId("aani");
const TypeId kAutoBoundsId("abnd");
const TypeId kAutoPivotId("apiv");
const TypeId kTimerIdId("tmid");

/// Frame step, sheet Looping and sheet ReturnToStart of each playback mode.
struct PlaybackModeRow
{
    int32_t frameStep;
    bool looping;
    bool returnToStart;
};
// Indexed by the KestSpritePlaybackMode value, so the rows must stay in the enum's order. Rows 6
// and 7 equal rows 0 and 1: ping-pong is not visible in the row, and UpdateAnimation recognises it
// by m_PlaybackMode instead.
const PlaybackModeRow kPlaybackModes[8] = {
    {1, false, false},  {1, true, false},  {-1, false, false}, {-1, true, false},
    {1, false, true},   {-1, false, true}, {1, false, false},  {1, true, false},
};
// Used for a mode outside 0 to 7, which can come from a property read; it plays like mode 2,
// backward once.
const PlaybackModeRow kOtherPlaybackMode = {-1, false, false};

/// Rounds half away from zero.
float RoundHalfAway(float value)
{
    return std::round(value);
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] KestSpriteHandle
// ---------------------------------------------------------------------------

KestSpriteHandle::KestSpriteHandle()
    : m_Sheet(nullptr),
      m_CurrentFrame(0),
      m_FrameStep(1),
      m_PlaybackMode(0),
      m_AnimationSpeed(0.0f),
      m_AnimationStatus(0),
      m_PivotX(0.0f),
      m_PivotY(0.0f),
      m_bOneToOnePixel(true),
      m_bAutoAnimate(false),
      m_bAutoBounds(true),
      m_bAutoPivot(false),
      m_AnimationTime(0.0f),
      m_TimerId(kDefaultTimerId)
{
}

KestSpriteHandle::~KestSpriteHandle()
{
    m_TimerLink.Unbind();
    m_LocatorNodes.clear();
}

int KestSpriteHandle::Load(const char* name)
{
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics)
    {
        // A null name is logged as an empty string, because formatting a null pointer with %s is
        // undefined.
        KestLog(3, "ERROR: No graphics system to load the sprite %s!", name ? name : "");
        return 0;
    }
    return graphics->CreateSprite(KEST_ALLOC_TAG, name, this);
}

TextureInfo* KestSpriteHandle::GetTextureInfo() const
{
    SpriteInfo* sheet = GetSheet();
    return sheet ? sheet->GetTextureInfo() : nullptr;
}

KestSpriteInstance* KestSpriteHandle::GetSpriteInstance() const
{
    // Only a sprite sheet binds a sprite handle, and the instance it holds is the sheet's.
    return GetSheet() ? static_cast<KestSpriteInstance*>(GetInstance()) : nullptr;
}

// Without a sheet both outputs stay untouched, which is why the callers start them at zero.
bool KestSpriteHandle::GetFrameZeroSize(float* width, float* height) const
{
    SpriteInfo* sheet = GetSheet();
    if (!sheet)
        return false;
    *width = KestSpriteResource::GetFrameWidth(sheet, 0, kFrameSizeOriginal);
    *height = KestSpriteResource::GetFrameHeight(sheet, 0, kFrameSizeOriginal);
    return true;
}

int KestSpriteHandle::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    if (message && *message == kTimeMessage)
    {
        if (KestTimer* timer = m_TimerLink.GetTimer())
            UpdateAnimation(timer->GetStep());
    }
    return 1;
}

// The animation fields are set before the base class plays, and the timer is bound only after it,
// once the state really is playing. Without AutoAnimate the frame, time and status are left alone,
// so a paused animation goes on from where it stood.
void KestSpriteHandle::Play()
{
    if (m_bAutoAnimate)
    {
        ResetFrame();
        SpriteInfo* sheet = GetSheet();
        if (sheet && sheet->IsAnimated())
        {
            m_AnimationTime = 0.0f;
            m_AnimationStatus = 1;
        }
    }
    RenderNode::Play();
    if (m_State == kSceneNodePlaying)
        m_TimerLink.BindEngineTimer(m_TimerId, this);
}

void KestSpriteHandle::Pause()
{
    // Only an automatic animation is stopped here. Otherwise the status stays at 1 and just the
    // lost timer binding holds the animation still, so the next Play resumes it.
    if (m_bAutoAnimate)
        m_AnimationStatus = 0;
    RenderNode::Pause();
    m_TimerLink.Unbind();
}

void KestSpriteHandle::SetTimerId(uint32_t id)
{
    // A handle that is not playing only stores the id; Play binds to it later.
    m_TimerId = id;
    if (m_State == kSceneNodePlaying)
        m_TimerLink.BindEngineTimer(m_TimerId, this);
}

void KestSpriteHandle::SetPlaybackMode(int mode)
{
    // The mode is stored as given, even when out of range; only the table lookup is guarded. This
    // also resets a frame step that a ping-pong run had turned round.
    m_PlaybackMode = mode;
    const PlaybackModeRow& row = (mode >= 0 && mode < 8) ? kPlaybackModes[mode] : kOtherPlaybackMode;
    m_FrameStep = row.frameStep;
    if (SpriteInfo* sheet = GetSheet())
    {
        sheet->Looping = row.looping;
        sheet->ReturnToStart = row.returnToStart;
    }
}

void KestSpriteHandle::RestartAnimation()
{
    SpriteInfo* sheet = GetSheet();
    if (sheet && sheet->IsAnimated())
    {
        m_AnimationTime = 0.0f;
        m_AnimationStatus = 1;
    }
}

void KestSpriteHandle::ResetFrame()
{
    SpriteInfo* sheet = GetSheet();
    m_CurrentFrame = (sheet && m_FrameStep == -1) ? sheet->NumberOfFrames - 1 : 0;
}

// Gathers dt until more than one frame's duration has passed, then moves the frame by the whole
// durations gathered. Here m_AnimationSpeed is the time one frame lasts, so a larger value plays
// slower. What happens at either end of the sheet depends on the ping-pong modes first, then on
// the sheet's Looping and ReturnToStart.
int KestSpriteHandle::UpdateAnimation(float dt)
{
    SpriteInfo* sheet = GetSheet();
    // Written as a negated comparison so that a NaN speed is refused along with zero and negative
    // ones; the division below needs a positive value.
    if (!sheet || !sheet->IsAnimated() || m_AnimationStatus != 1 || !(m_AnimationSpeed > 0.0f))
        return 1;
    const int32_t n = sheet->NumberOfFrames;
    if (n < 1)
        return 1;

    const float t = m_AnimationTime + dt;
    m_AnimationTime = t;
    if (t > m_AnimationSpeed)
    {
        // The whole frames gathered, taken modulo the frame count in double precision so a
        // tiny speed or a long pause cannot overflow the count.
        const double steps = std::floor(double(t) / double(m_AnimationSpeed));
        // Only the k steps taken are paid for; whole cycles stay in the time and come out as zero
        // steps again later. With 4 frames of 0.5 and t = 5.25 there are 10 steps, so k = 2 and
        // 4.25 remains: 8 steps, which are 0 modulo 4, and a rest of 0.25.
        const int32_t k = int32_t(std::fmod(steps, double(n)));
        m_AnimationTime = t - m_AnimationSpeed * float(k);

        const bool pingPong = m_PlaybackMode == kSpritePingPongOnce || m_PlaybackMode == kSpritePingPongLoop;
        // In 64 bits: the current frame may have been set to anything from a file.
        int64_t frame = m_CurrentFrame;
        if (m_FrameStep == 1)
        {
            frame += k;
            if (frame >= n)
            {
                // Any steps beyond the end are dropped, and the last frame is shown again before
                // the way back. With 4 frames and one step at a time the order is 0, 1, 2, 3, 3,
                // 2, 1, 0.
                if (pingPong)
                {
                    frame = n - 1;
                    m_FrameStep = -1;
                }
                else if (sheet->Looping)
                {
                    // One subtraction is enough for a current frame within the sheet, because k is
                    // below n and the sum therefore below 2n: frame 3 of 4 plus 2 steps gives 5,
                    // then 1.
                    frame -= n;
                }
                else
                {
                    frame = sheet->ReturnToStart ? 0 : n - 1;
                    m_AnimationStatus = 0;
                }
            }
        }
        else
        {
            frame -= k;
            if (frame < 0)
            {
                // The step turns forward again even when the single ping-pong ends here, so a
                // restarted animation runs forward from frame 0.
                if (pingPong)
                {
                    frame = 0;
                    m_FrameStep = 1;
                    if (m_PlaybackMode == kSpritePingPongOnce)
                        m_AnimationStatus = 0;
                }
                else if (sheet->Looping)
                {
                    frame += n;
                }
                else
                {
                    frame = sheet->ReturnToStart ? n - 1 : 0;
                    m_AnimationStatus = 0;
                }
            }
        }
        m_CurrentFrame = frame > INT32_MAX ? INT32_MAX : frame < INT32_MIN ? INT32_MIN : int32_t(frame);
    }
    // Also done when no new frame was reached, so a frame set from outside moves the locators at
    // the next step of a running animation.
    PlaceLocators();
    return 1;
}

void KestSpriteHandle::GetPivot(float* x, float* y) const
{
    if (x)
        *x = m_PivotX;
    if (y)
        *y = m_PivotY;
}

// The pivot is stored even when the handle is stopped or has no sheet; in that case the resource
// is not told and the bounds stay as they were.
void KestSpriteHandle::SetPivot(float x, float y)
{
    m_PivotX = x;
    m_PivotY = y;
    SpriteInfo* sheet = GetSheet();
    if (m_State == kSceneNodeStopped || !sheet || !sheet->Resource)
        return;
    float w = 0.0f;
    float h = 0.0f;
    GetFrameZeroSize(&w, &h);
    // Outside one-to-one mode the pivot is given in pixels and the quads in frame units.
    const float e = m_bOneToOnePixel || w == 0.0f ? 1.0f : 1.0f / w;
    const float f = m_bOneToOnePixel || h == 0.0f ? 1.0f : 1.0f / h;
    // For a 64 by 32 frame with pivot (16, 8), one-to-one mode passes (16, 8) with bounds from
    // (-16, -8) to (48, 24). Otherwise it passes (0.25, 0.25) with bounds from (-0.25, -0.25) to
    // (0.75, 0.75). A frame size of zero keeps the factor at 1 and avoids a division by zero.
    sheet->Resource->SetHandlePivot(this, x * e, y * f);
    SetBounds(Vector3(-e * m_PivotX, -f * m_PivotY, 0.0f), Vector3(e * (w - m_PivotX), f * (h - m_PivotY), 0.0f));
}

void KestSpriteHandle::CentrePivot()
{
    float w = 0.0f;
    float h = 0.0f;
    if (GetFrameZeroSize(&w, &h))
        SetPivot(w * 0.5f, h * 0.5f);
}

void KestSpriteHandle::SetOneToOnePixel(bool onePixel)
{
    if (onePixel == m_bOneToOnePixel)
        return;
    m_bOneToOnePixel = onePixel;
    SpriteInfo* sheet = GetSheet();
    if (sheet && sheet->Resource)
        sheet->Resource->SetHandleOneToOnePixel(this, onePixel);
    // The units of the pivot and bounds depend on the flag just changed, so both have to be worked
    // out again from the stored pixel pivot.
    SetPivot(m_PivotX, m_PivotY);
}

void KestSpriteHandle::PlaceLocator(LocatorEntry& entry)
{
    KestSceneNode* node = entry.node.Get();
    // An empty list has to end here, because size() - 1 below would wrap round to a huge index.
    if (!node || entry.positions.empty())
        return;
    // A locator that lists fewer positions than the sheet has frames stays at its last one.
    size_t index = m_CurrentFrame < 0 ? 0 : size_t(m_CurrentFrame);
    if (index >= entry.positions.size())
        index = entry.positions.size() - 1;
    float w = 0.0f;
    float h = 0.0f;
    GetFrameZeroSize(&w, &h);
    SpriteInfo* sheet = GetSheet();
    const float lx = entry.positions[index].first * entry.scaleX;
    const float ly = entry.positions[index].second * entry.scaleY;
    // The node is placed relative to the pivot, in pixels. A flip mirrors the point inside frame 0
    // first: with width 100, pivot 30 and a locator at 20 the result is -10, or 80 - 30 = 50 when
    // flipped.
    const float x = (sheet && sheet->IsFlipX()) ? -(lx - (w - m_PivotX)) : lx - m_PivotX;
    const float y = (sheet && sheet->IsFlipY()) ? -(ly - (h - m_PivotY)) : ly - m_PivotY;
    float* position = node->GetPosition();
    // Only x and y follow the frame; the node keeps its own z.
    node->SetPosition(x, y, position[2]);
}

void KestSpriteHandle::PlaceLocators()
{
    for (std::map<std::string, LocatorEntry>::iterator it = m_LocatorNodes.begin(); it != m_LocatorNodes.end(); ++it)
        PlaceLocator(it->second);
}

// Returns the recorded node while it is alive. If that node has gone, a new one is made and takes
// over the same entry. The caller gets a plain pointer, since the child list is what holds the
// node.
KestSceneNode* KestSpriteHandle::GetLocatorNode(const char* name)
{
    if (!name)
        return nullptr;
    std::map<std::string, LocatorEntry>::iterator found = m_LocatorNodes.find(name);
    if (found != m_LocatorNodes.end() && found->second.node.Get())
        return found->second.node.Get();

    TextureInfo* texture = GetTextureInfo();
    if (!texture)
        return nullptr;
    std::map<std::string, std::vector<std::pair<float, float>>>::const_iterator locator = texture->Locators.find(name);
    if (locator == texture->Locators.end())
        return nullptr;

    KestSceneNode* node = new KestSceneNode();
    node->m_bManaged = true;
    node->m_bHeapOwned = true;
    // The entry holds only a weak reference, so this one keeps the new node alive until the parent
    // has it. If the parent does not take the node, no entry is recorded.
    KestStrongRef<KestSceneNode> keep(node);
    node->SetParent(this);
    if (node->GetParent() != this)
        return nullptr;

    LocatorEntry& entry = m_LocatorNodes[name];
    entry.node = node;
    // Positions and scales are copied, so placing the node later does not read the texture's
    // locator map.
    entry.positions = locator->second;
    entry.scaleX = texture->InvTexScaleX;
    entry.scaleY = texture->InvTexScaleY;
    PlaceLocator(entry);
    return node;
}

bool KestSpriteHandle::IsOwnChild(const KestSceneNode* child) const
{
    // Without this check a null child would match the entry of a locator whose node has gone.
    if (!child)
        return false;
    for (std::map<std::string, LocatorEntry>::const_iterator it = m_LocatorNodes.begin(); it != m_LocatorNodes.end();
         ++it)
    {
        if (it->second.node.Get() == child)
            return true;
    }
    return false;
}

// Works inward in stages: the frame's box, then the stored rectangle, then the mask bit. Each
// stage returns on a miss, so bMaskHit implies bInFrame, and bInFrame implies bInBounds. bHasMask
// is set before the stages and holds even when the point misses.
void KestSpriteHandle::HitTest(float x, float y, KestSpriteHit* hit)
{
    if (!hit)
        return;
    hit->bInBounds = hit->bInFrame = hit->bMaskHit = hit->bHasMask = false;
    SpriteInfo* sheet = GetSheet();
    TextureInfo* texture = GetTextureInfo();
    if (!sheet || !texture)
        return;
    hit->bHasMask = !texture->CollisionMask.empty();

    const float wc = KestSpriteResource::GetFrameWidth(sheet, m_CurrentFrame, kFrameSizeOriginal);
    const float hc = KestSpriteResource::GetFrameHeight(sheet, m_CurrentFrame, kFrameSizeOriginal);
    Matrix4 inverse = GetWorldMatrix();
    inverse.Invert();
    Vector4 local;
    TransformPoint(local, inverse, Vector3(x, y, 0.0f));
    float lx = local.x;
    float ly = local.y;
    // Outside one-to-one mode local units are fractions of the frame, so 0.25 on a frame 64 wide
    // becomes 16 pixels.
    if (!m_bOneToOnePixel)
    {
        lx *= wc;
        ly *= hc;
    }
    // The local origin is the pivot, so adding it gives the distance from the frame's corner, and
    // a flip is undone by mirroring. With width 64 and pivot 32, a local x of -20 gives 12, or 52
    // when flipped.
    float px = lx + m_PivotX;
    float py = ly + m_PivotY;
    if (sheet->IsFlipX())
        px = wc - px;
    if (sheet->IsFlipY())
        py = hc - py;
    // Negated as a whole so that a NaN coordinate counts as a miss.
    if (!(px >= 0.0f && py >= 0.0f && px <= wc && py <= hc))
        return;
    hit->bInBounds = true;

    const KestTextureFrame frame = GetSheetFrame(texture, m_CurrentFrame);
    // Goes from original size to stored texture pixels, then takes off the offset of the stored
    // rectangle within the frame. A point in the box but before that rectangle becomes negative
    // and misses.
    const float fx = px / texture->InvTexScaleX - frame.OffsetX;
    const float fy = py / texture->InvTexScaleY - frame.OffsetY;
    if (!(fx >= 0.0f && fy >= 0.0f))
        return;
    // A frame with bFlipped is stored turned by a quarter, so its stored height is the width seen
    // on screen. The border lies on both sides, hence twice b is taken off below.
    const float w = frame.bFlipped ? frame.Height : frame.Width;
    const float h = frame.bFlipped ? frame.Width : frame.Height;
    const float b = float(texture->FrameBorder);
    if (fx > w - 2.0f * b || fy > h - 2.0f * b)
        return;
    hit->bInFrame = true;

    if (!hit->bHasMask)
        return;
    float column;
    float row;
    if (!frame.bFlipped)
    {
        // Mask rows run against fy. With U 10, V 20, Height 18 and border 1, the point (5, 0)
        // gives column 16 and row 36, while (5, 3) gives row 33.
        column = b + RoundHalfAway(float(frame.U) + fx);
        row = RoundHalfAway(float(frame.V) + frame.Height - b - fy - 1.0f);
    }
    else
    {
        // In a turned frame fy runs along the columns and fx along the rows, both downward. With U
        // 10, V 20, Width 18, Height 34 and border 1, the point (5, 3) gives column 23 and row 47.
        column = RoundHalfAway(float(frame.U) + frame.Width - 1.0f - fy) - b;
        row = RoundHalfAway(float(frame.V) + frame.Height - b - fx - 1.0f);
    }
    // The mask covers the texture's pixels only: a pixel outside it, or a mask shorter than
    // the texture, hits nothing.
    if (!(column >= 0.0f && row >= 0.0f && column < float(texture->Width) && row < float(texture->Height)))
        return;
    // The mask holds one bit per pixel, lowest bit first, with rows following each other without
    // padding. At texture width 128, column 19 of row 36 is bit 4627, which is bit 3 of byte 578.
    const uint64_t index = uint64_t(column) + uint64_t(texture->Width) * uint64_t(row);
    if (index / 8u >= texture->CollisionMask.size())
        return;
    hit->bMaskHit = ((texture->CollisionMask[size_t(index / 8u)] >> (index % 8u)) & 1u) != 0;
}

void KestSpriteHandle::VisitProperties(PropertyVisitor* visitor)
{
    RenderNode::VisitProperties(visitor);
    const float big = kLargestFloat;
    visitor->VisitInt32(&kCurrentFrameId, "CurrentFrame", "CurrentFrame", &m_CurrentFrame, 0, -2147483647,
                        2147483647, 1);
    int32_t mode = m_PlaybackMode;
    visitor->VisitInt32(&kPlaybackModeId, "PlaybackMode", "PlaybackMode", &mode, 0, -2147483647, 2147483647, 1);
    m_PlaybackMode = mode;
    visitor->VisitFloat(&kAnimationSpeedId, "AnimationSpeed", "AnimationSpeed", &m_AnimationSpeed, 0.0f, -big, big,
                        0.01f);
    int32_t status = m_AnimationStatus;
    visitor->VisitInt32(&kAnimationStatusId, "AnimationStatus", "AnimationStatus", &status, 0, -2147483647,
                        2147483647, 1);
    m_AnimationStatus = status;
    visitor->VisitFloat(&kPivotXId, "PivotX", "PivotX", &m_PivotX, 0.0f, -big, big, 1.0f);
    visitor->VisitFloat(&kPivotYId, "PivotY", "PivotY", &m_PivotY, 0.0f, -big, big, 1.0f);
    visitor->VisitBool(&kOneToOnePixelId, "OneToOnePixel", "OneToOnePixel", &m_bOneToOnePixel, true, false);
    visitor->VisitBool(&kAutoAnimateId, "AutoAnimate", "AutoAnimate", &m_bAutoAnimate, false, false);
    visitor->VisitBool(&kAutoBoundsId, "AutoBounds", "AutoBounds", &m_bAutoBounds, true, false);
    visitor->VisitBool(&kAutoPivotId, "AutoPivot", "AutoPivot", &m_bAutoPivot, false, false);
    visitor->VisitUInt32(&kTimerIdId, "TimerId", "TimerId", &m_TimerId, m_TimerId, 0, 31, 1);

    // The visitor gets the addresses of the fields and so bypasses the setters; the sheet and the
    // bounds are brought into line once all of them have been visited.
    ApplySheetGeometry();
    if (visitor->IsReading())
    {
        // Must come before Play, which picks the start frame from the frame step: a backward mode
        // on 8 frames starts at 7. With AutoAnimate on a playing handle that start frame replaces
        // the CurrentFrame just read.
        SetPlaybackMode(m_PlaybackMode);
        if (m_State == kSceneNodePlaying && m_bAutoAnimate)
            Play();
    }
}

// The automatic pivot comes first because the bounds and SetPivot both use it.
void KestSpriteHandle::ApplySheetGeometry()
{
    if (!GetSheet())
        return;
    float w = 0.0f;
    float h = 0.0f;
    GetFrameZeroSize(&w, &h);
    if (m_bAutoPivot)
    {
        m_PivotX = w * 0.5f;
        m_PivotY = h * 0.5f;
    }
    // Set here as well because SetPivot leaves the bounds alone on a stopped handle. A 64 by 32
    // frame with the automatic pivot gets (-32, -16) to (32, 16).
    if (m_bAutoBounds && m_bOneToOnePixel)
        SetBounds(Vector3(-m_PivotX, -m_PivotY, 0.0f), Vector3(w - m_PivotX, h - m_PivotY, 0.0f));
    SetPivot(m_PivotX, m_PivotY);
    // Flipped first so that the setter sees a change and tells the sheet again.
    const bool onePixel = m_bOneToOnePixel;
    m_bOneToOnePixel = !onePixel;
    SetOneToOnePixel(onePixel);
}

bool KestSpriteHandle::RestoreCopiedState(KestSceneNode* prototype, RefCounted* listener)
{
    // The types must match exactly: a derived class is refused because only the fields of this
    // class are copied below.
    if (!prototype || *GetType() != *StaticType() || *prototype->GetType() != *StaticType())
        return false;
    KestSpriteHandle* source = static_cast<KestSpriteHandle*>(prototype);
    if (!RestoreRenderFields(source, listener))
        return false;

    // In the order VisitProperties reads them, with what follows the read.
    m_CurrentFrame = source->m_CurrentFrame;
    m_PlaybackMode = source->m_PlaybackMode;
    m_AnimationSpeed = source->m_AnimationSpeed;
    m_AnimationStatus = source->m_AnimationStatus;
    m_PivotX = source->m_PivotX;
    m_PivotY = source->m_PivotY;
    m_bOneToOnePixel = source->m_bOneToOnePixel;
    m_bAutoAnimate = source->m_bAutoAnimate;
    m_bAutoBounds = source->m_bAutoBounds;
    m_bAutoPivot = source->m_bAutoPivot;
    m_TimerId = source->m_TimerId;
    m_AnimationTime = 0.0f;
    m_TimerLink.Unbind();
    ApplySheetGeometry();
    // The frame step is not copied but set again from the mode, so a copy of a ping-pong handle
    // caught on its way back starts out forward.
    SetPlaybackMode(m_PlaybackMode);
    if (m_State == kSceneNodePlaying && m_bAutoAnimate)
        Play();

    // A locator node is made on request; one kept from an earlier use stands as a new one would.
    for (std::map<std::string, LocatorEntry>::iterator it = m_LocatorNodes.begin(); it != m_LocatorNodes.end(); ++it)
    {
        KestSceneNode* node = it->second.node.Get();
        if (!node)
            continue;
        // Reset first, so that the position for the current frame is the last one written.
        node->RestoreNewNodeFields();
        PlaceLocator(it->second);
    }
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Sprite-like types
// ---------------------------------------------------------------------------

namespace
{

// The lock and the set are function-local statics, built on first use, so types can be recorded
// during static initialisation whatever the order of the source files. Hold this lock for every
// use of SpriteTypes.
std::mutex& SpriteTypesMutex()
{
    static std::mutex s_Mutex;
    return s_Mutex;
}

std::set<TypeId>& SpriteTypes()
{
    static std::set<TypeId> s_Types;
    return s_Types;
}

}  // namespace

void AddSpriteHandleType(const TypeId& id)
{
    std::lock_guard<std::mutex> lock(SpriteTypesMutex());
    // Recording an id twice changes nothing. The id must belong to a class derived from
    // KestSpriteHandle, because AsSpriteHandle casts on the id alone; RegisterSpriteHandleType
    // checks this at compile time, a direct call does not.
    SpriteTypes().insert(id);
}

KestSpriteHandle* AsSpriteHandle(KestNode* node)
{
    if (!node)
        return nullptr;
    const TypeId* type = node->GetType();
    if (!type)
        return nullptr;
    // The draw pass asks this for every sprite it draws: the plain handle needs no lookup.
    if (*type == *KestSpriteHandle::StaticType())
        return static_cast<KestSpriteHandle*>(node);
    std::lock_guard<std::mutex> lock(SpriteTypesMutex());
    return SpriteTypes().count(*type) ? static_cast<KestSpriteHandle*>(node) : nullptr;
}

void ApplySpriteSheetSettings(ResourceContainer* handle)
{
    KestSpriteHandle* sprite = AsSpriteHandle(handle);
    if (!sprite)
        return;
    SpriteInfo* sheet = sprite->GetSheet();
    if (!sheet)
        return;
    sprite->SetPosition(float(sheet->PositionX), float(sheet->PositionY), float(sheet->Depth));
    // A greater depth gives a lower priority: depth 30 becomes 99970. The 64-bit sum keeps a
    // strongly negative depth from overflowing before it is capped, and at the low end a 32-bit
    // depth still fits an int.
    const int64_t priority = int64_t(100000) - int64_t(sheet->Depth);
    sprite->SetSortPriority(priority > INT32_MAX ? INT32_MAX : int(priority));
    sprite->SetCurrentFrame(sprite->GetFrameStep() == 1 ? 0 : sheet->NumberOfFrames - 1);
    sprite->SetAnimationSpeed(sheet->AnimationSpeed);
    sprite->SetPivot(sheet->PivotX, sheet->PivotY);
    int mode;
    // Direction 3 is tested before ping-pong, so a sheet with both plays backward.
    if (sheet->GetDirection() == 3)
        mode = sheet->Looping ? kSpriteBackwardLoop : kSpriteBackwardOnce;
    else if (sheet->IsPingPong())
        mode = sheet->Looping ? kSpritePingPongLoop : kSpritePingPongOnce;
    else
        mode = sheet->Looping ? kSpriteForwardLoop : kSpriteForwardOnce;
    // The mode chosen has the same Looping value as the sheet, so setting it leaves that shared
    // flag as it was.
    sprite->SetPlaybackMode(mode);
    sprite->SetRotationDegrees(-sheet->Rotation);
}

// CreateSprite applies the new sheet's own settings to the handle, so the values to keep are read
// before it and set again after it. Frame, speed, playback mode and rotation are not saved and
// come from the new sheet.
int SetSpriteSheet(KestSceneNode* node, const char* sheetName)
{
    KestSpriteHandle* sprite = AsSpriteHandle(node);
    if (!sprite)
        return 0;
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics)
        return 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    sprite->GetPosition(x, y, z);
    // The scale comes back as a pointer, so its values are copied out before the sheet changes.
    const float* scale = sprite->GetScale();
    const float sx = scale[0];
    const float sy = scale[1];
    const float sz = scale[2];
    const int state = sprite->GetState();
    float pivotX = 0.0f;
    float pivotY = 0.0f;
    sprite->GetPivot(&pivotX, &pivotY);
    const uint32_t layer = sprite->GetRenderLayer();
    const int priority = sprite->GetSortPriority();
    const bool onePixel = sprite->IsOneToOnePixel();

    if (graphics->CreateSprite(KEST_ALLOC_TAG, sheetName, sprite) != 1)
        return 0;

    sprite->SetPosition(x, y, z);
    sprite->SetScale(sx, sy, sz);
    sprite->SetSortPriority(priority);
    sprite->SetRenderLayer(int(layer));
    sprite->SetPivot(pivotX, pivotY);
    // Does nothing when the mode is unchanged; otherwise it applies the pivot restored just above
    // again in the right units.
    sprite->SetOneToOnePixel(onePixel);
    // Play binds the timer again and, with AutoAnimate, starts the new sheet from its first frame
    // in the playing direction.
    if (state == kSceneNodePlaying)
        sprite->Play();
    return 1;
}
