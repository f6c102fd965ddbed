/*
 * Puts graphics into a level as game objects, either as one sprite sheet or as a scene graph on a
 * dynamic body. For the sheet, property visits and setters fill plain fields, and Refresh later
 * carries them to the child sprite handle made in the constructor, so a changed depth, offset or
 * alpha shows only after the next Refresh. The scene graph object turns two messages into Play and
 * Pause and leaves other messages to its base.
 */
#include "KestGame/Objects/SceneObjects/KestGameSprite.h"

#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"

#include <cfloat>

namespace
{
// The returned reference outlives the call, so the address of its id can be handed to a visitor. A
// key outside the list comes back as Filename, so a new property needs its own static and a place
// in the loop.
const TypeName& PropertyName(const char* key)
{
    // The six keys are interned once each (function-local statics below).
    static const TypeName s_Filename("Filename");
    static const TypeName s_ZDepth("ZDepth");
    static const TypeName s_Alpha("Alpha");
    static const TypeName s_OffsetX("OffsetX");
    static const TypeName s_OffsetY("OffsetY");
    static const TypeName s_TimerId("TimerId");
    for (const TypeName* name : {&s_Filename, &s_ZDepth, &s_Alpha, &s_OffsetX, &s_OffsetY, &s_TimerId})
    {
        if (strcmp(name->name.CStr(), key) == 0)
            return *name;
    }
    return s_Filename;
}

/// Rounds half away from zero (a value of -0.5 or more rounds up).
int32_t RoundDimension(float value)
{
    // The cast truncates toward zero, so a half is added or taken off first: 63.5 becomes 64, -1.5
    // becomes -2 and -0.5 becomes 0.
    return value >= -0.5f ? int32_t(value + 0.5f) : int32_t(value - 0.5f);
}
}  // namespace

// ---------------------------------------------------------------------------
// KestGameSprite
// ---------------------------------------------------------------------------

const TypeName& KestGameSpriteInfo::GetStaticTypeName()
{
    static const TypeName s_Name("KestGameSpriteInfo");
    return s_Name;
}

const TypeName& KestGameSprite::GetStaticTypeName()
{
    static const TypeName s_Name("KestGameSprite");
    return s_Name;
}

// GameObject is built before the accessor base, so GetInfoAddress can already be called in the
// initialiser list.
KestGameSprite::KestGameSprite()
    : TypedInfoAccessor<KestGameSpriteInfo>(GetInfoAddress()), m_OffsetX(0.0f), m_OffsetY(0.0f), m_ZDepth(40.0f),
      m_Alpha(1.0f), m_TimerId(3)
{
    KestSpriteHandle* sprite = new KestSpriteHandle();
    sprite->m_bManaged = true;
    sprite->m_bHeapOwned = true;
    m_Sprite.Set(sprite);
    sprite->SetParent(this);
}

KestGameSprite::~KestGameSprite()
{
    m_Sprite.Reset();
}

void KestGameSprite::VisitProperties(PropertyVisitor* visitor)
{
    GameObject::VisitProperties(visitor);
    visitor->VisitString(&PropertyName("Filename").id, "Filename", "Filename", &m_Filename);
    visitor->VisitFloat(&PropertyName("ZDepth").id, "ZDepth", "ZDepth", &m_ZDepth, m_ZDepth, 0.0f, 100.0f, 0.0f);
    visitor->VisitFloat(&PropertyName("Alpha").id, "Alpha", "Alpha", &m_Alpha, m_Alpha, 0.0f, 1.0f, 0.0f);
    visitor->VisitFloat(&PropertyName("OffsetX").id, "OffsetX", "OffsetX", &m_OffsetX, m_OffsetX, -FLT_MAX, FLT_MAX,
                        0.0f);
    visitor->VisitFloat(&PropertyName("OffsetY").id, "OffsetY", "OffsetY", &m_OffsetY, m_OffsetY, -FLT_MAX, FLT_MAX,
                        0.0f);
    visitor->VisitInt32(&PropertyName("TimerId").id, "TimerId", "TimerId", &m_TimerId, m_TimerId, 0, 100, 0);
}

int KestGameSprite::Refresh(World* world, Level* level)
{
    GameObject::Refresh(world, level);
    const float* at = GetWorldPosition();
    const float x = at[0];
    const float y = at[1];
    KestSpriteHandle* sprite = m_Sprite.Get();
    // Without a file name the sprite is left as it was, and the refresh still returns 1.
    if (m_Filename.Length() == 0 || !sprite)
        return 1;
    // Without a graphics system only the load is skipped; the placing and timing below still reach
    // the handle.
    if (KestGraphics* graphics = GetEngineGraphics())
        graphics->CreateSprite("Code/DabbetHunter/KestGame/Objects/KestGameSprite", m_Filename.CStr(), sprite);
    // The depth has to be set before SetSortPriorityFromDepth derives the priority from it.
    sprite->SetPosition(x + m_OffsetX, y + m_OffsetY, m_ZDepth);
    sprite->SetRenderLayer(0);
    sprite->SetSortPriorityFromDepth();
    sprite->SetTintColour(1.0f, 1.0f, 1.0f, m_Alpha);
    sprite->SetTimerId(uint32_t(m_TimerId));
    sprite->RestartAnimation();
    sprite->Play();
    SpriteInfo* sheet = sprite->GetSheet();
    // The size changes only if the handle is not stopped after Play and has a sheet; otherwise the
    // object keeps its earlier dimensions. A frame of 63.6 by 40.4 gives 64 by 40.
    if (sprite->GetState() != kSceneNodeStopped && sheet)
    {
        SetDimensions(RoundDimension(KestSpriteResource::GetFrameWidth(sheet, 0, kFrameSizeOriginal)),
                      RoundDimension(KestSpriteResource::GetFrameHeight(sheet, 0, kFrameSizeOriginal)));
    }
    return 1;
}

// ---------------------------------------------------------------------------
// KestGameSceneNode
// ---------------------------------------------------------------------------

const TypeName& EnableMessage()
{
    static const TypeName s_Name("Enable");
    return s_Name;
}

const TypeName& DisableMessage()
{
    static const TypeName s_Name("Disable");
    return s_Name;
}

const TypeName& KestGameSceneNodeInfo::GetStaticTypeName()
{
    static const TypeName s_Name("KestGameSceneNodeInfo");
    return s_Name;
}

const TypeName& KestGameSceneNode::GetStaticTypeName()
{
    static const TypeName s_Name("KestGameSceneNode");
    return s_Name;
}

KestGameSceneNode::KestGameSceneNode() : TypedInfoAccessor<KestGameSceneNodeInfo>(GetInfoAddress())
{
}

KestGameSceneNode::~KestGameSceneNode()
{
}

int KestGameSceneNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    // Messages are matched by id code, and a null message falls through both tests to the base
    // handler.
    if (message && message->code == EnableMessage().id.code)
    {
        Play();
        return 1;
    }
    if (message && message->code == DisableMessage().id.code)
    {
        Pause();
        return 1;
    }
    return DynamicPhysicsGameObject::HandleMessage(sender, message);
}
