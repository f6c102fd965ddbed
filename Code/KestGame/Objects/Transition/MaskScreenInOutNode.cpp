/*
 * Covers and uncovers the screen with a black-tinted sprite framed by four black rectangles that
 * follow its edges. The elapsed time sets the sprite's scale: in runs it down until the rectangles
 * close over the centre, out runs it up until the parts are hidden. Start centres the sprite on
 * the camera's view and lays out the first picture, and each handled message then advances it
 * through Step and UpdateMask. The sprite itself is created when the properties are read.
 */
#include "KestGame/Objects/Transition/MaskScreenInOutNode.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/DisplayNodes/NodeTiming.h"

#include <cfloat>
#include <climits>

namespace
{
const char* const kTag = "Code/DabbetHunter/KestGame/Objects/MaskScreenInOutNode";
// The side is 2 more than twice kHalfSide, so each rectangle reaches 1 unit (1025 - 1024) over the
// sprite's edge and leaves no seam.
const float kSide = 2050.0f;
const float kHalfSide = 1024.0f;

KestGraphics* Graphics()
{
    EngineCore* engine = GetEngine();
    return engine ? engine->GetGraphics() : nullptr;
}
}  // namespace

MaskScreenInOutNode::MaskScreenInOutNode()
    : m_Duration(1.15f), m_Transition(0), m_DestinationScale(10.0f), m_Elapsed(0.0f), m_bTransitioning(false)
{
    // The timer is held from construction to destruction, whether or not a transition runs.
    m_Timer.BindEngineTimer(5, this);
    KestGraphics* graphics = Graphics();
    if (graphics && graphics->CreateDefaultPrimitive(kTag, &m_Mask) == 1)
    {
        Primitive rectangle;
        rectangle.m_PrimType = kPrimRectangle;
        rectangle.m_bFill = true;
        rectangle.m_bEdge = false;
        rectangle.m_FillColour = KestColour(0.0f, 0.0f, 0.0f, 1.0f);
        rectangle.SetRectangle(0.0f, 0.0f, kSide, kSide);
        // All four start in the same place; UpdateMask moves them and expects at least four.
        for (int i = 0; i < 4; ++i)
            m_Mask.AddPrimitive(rectangle);
        m_Mask.SetTintColour(1.0f, 1.0f, 1.0f, 1.0f);
        m_Mask.SetRenderLayer(1);
    }
}

MaskScreenInOutNode::~MaskScreenInOutNode() { m_Timer.Unbind(); }

void MaskScreenInOutNode::ShowParts(bool shown)
{
    if (shown)
    {
        m_Sprite.Play();
        m_Mask.Play();
    }
    else
    {
        m_Sprite.Pause();
        m_Mask.Pause();
    }
}

void MaskScreenInOutNode::Start(int direction, int instant)
{
    m_Transition = direction;
    m_bTransitioning = true;
    // Each start in a known direction begins from its far end, whatever an earlier transition had
    // reached.
    if (direction == kDirectionIn)
        m_Elapsed = m_Duration;
    else if (direction == kDirectionOut)
        m_Elapsed = 0.0f;
    // Instant matters only for out, where the parts are hidden at once.
    ShowParts(!(direction == kDirectionOut && instant == 1));

    // This centre is used when there is no camera or it gives no orthographic bounds.
    float x = 240.0f, y = 160.0f;
    cGameBase* game = GetGame();
    KestCamera* camera = game ? game->GetCamera(1) : nullptr;
    CameraBounds bounds;
    if (camera && camera->GetOrthographic(bounds))
    {
        x = (bounds.left + bounds.right) * 0.5f;
        y = (bounds.bottom + bounds.top) * 0.5f;
    }
    m_Sprite.SetPosition(x, y);
    // The depth is read from the placed sprite, so that the mask sits 1 above it. Its x and y stay
    // 0 because the rectangles carry the position themselves.
    const float z = m_Sprite.GetWorldPosition()[2];
    m_Mask.SetPosition(0.0f, 0.0f, z + 1.0f);
    m_Mask.SetSortPriorityFromDepth();
    UpdateMask();
}

void MaskScreenInOutNode::StartVariant(int direction, int variant, int instant)
{
    (void)variant;
    Start(direction, instant);
}

// Scales the sprite, then sets the rectangles against its four edges. With a frame 64 wide, a
// destination scale of 10 and progress 0.5, the scale is 5 and the half width 160; for x = 240 the
// right rectangle is centred at 240 + 160 + 1024 = 1424.
void MaskScreenInOutNode::UpdateMask()
{
    float progress;
    if (m_Duration > 0.0f)
        progress = m_Elapsed / m_Duration;
    else
        progress = m_Transition == kDirectionIn ? 1.0f : 0.0f;
    const float p = progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress);
    const float scale = p * m_DestinationScale;
    m_Sprite.SetScale(scale, scale);
    float x = 0.0f, y = 0.0f;
    m_Sprite.GetPosition(x, y);
    float hw = 0.0f, hh = 0.0f;
    // Without a sheet the half sizes stay 0, and the rectangles meet at the sprite's position at
    // any scale.
    if (SpriteInfo* sheet = m_Sprite.GetSheet())
    {
        hw = KestSpriteResource::GetFrameWidth(sheet, 0, kFrameSizeInner) * 0.5f;
        hh = KestSpriteResource::GetFrameHeight(sheet, 0, kFrameSizeInner) * 0.5f;
    }
    if (m_Mask.GetNumPrimitives() < 4)
        return;
    const float centres[4][2] = {
        {x, y + hh * scale + kHalfSide},
        {x + hw * scale + kHalfSide, y},
        {x, y - hh * scale - kHalfSide},
        {x - hw * scale - kHalfSide, y},
    };
    for (int i = 0; i < 4; ++i)
        m_Mask.GetPrimitive(i)->SetRectangle(centres[i][0], centres[i][1], kSide, kSide);
}

void MaskScreenInOutNode::Step(float step)
{
    if (!m_bTransitioning)
        return;
    float elapsed = m_Elapsed + (m_Transition == kDirectionOut ? step : -step);
    elapsed = elapsed < 0.0f ? 0.0f : elapsed;
    elapsed = elapsed > m_Duration ? m_Duration : elapsed;
    m_Elapsed = elapsed;
    UpdateMask();
    // An in transition ends with the parts still shown, so the screen stays covered until an out
    // transition uncovers it and hides them.
    if (m_Transition == kDirectionIn && m_Elapsed <= 0.0f)
    {
        m_bTransitioning = false;
    }
    else if (m_Transition == kDirectionOut && m_Elapsed >= m_Duration)
    {
        m_bTransitioning = false;
        ShowParts(false);
    }
}

int MaskScreenInOutNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!HandleSceneMessage(*this, sender, message))
        return 0;
    Step(TimerStep(m_Timer));
    return 1;
}

void MaskScreenInOutNode::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId tran('t', 'r', 'a', 'n'), dura('d', 'u', 'r', 'a'), dscl('d', 's', 'c', 'l'),
        sfil('s', 'f', 'i', 'l');
    KestSceneNode::VisitProperties(visitor);
    visitor->VisitInt32(&tran, "Transition", "Transition", &m_Transition, 1, INT_MIN + 1, INT_MAX, 0);
    visitor->VisitFloat(&dura, "Duration", "Duration", &m_Duration, m_Duration, -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitFloat(&dscl, "Destination scale", "Destination scale", &m_DestinationScale, m_DestinationScale,
                        -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitString(&sfil, "Sprite filename", "Sprite filename", &m_SpriteFilename);
    // An empty filename leaves the current sprite as it is.
    if (!visitor->IsReading() || m_SpriteFilename.IsEmpty())
        return;
    KestGraphics* graphics = Graphics();
    if (!graphics || !graphics->CreateSprite(kTag, m_SpriteFilename.CStr(), &m_Sprite))
        return;
    m_Sprite.SetSortPriorityFromDepth();
    // The same render layer as the mask, so that the depth order between the two applies.
    m_Sprite.SetRenderLayer(1);
    m_Sprite.SetTintColour(0.0f, 0.0f, 0.0f, 1.0f);
}
