#include "KestEngine/Base/SceneGraph/KestParallax.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Misc/KestLog.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
const TypeId kTimeMessage('t', 'i', 'm', 'e');
const int kDefaultParallaxTimer = 2;
/// The most copies a looping layer gets: 64 copies of content 32 units wide cover a screen
/// 2048 wide. Content so narrow that a screen needs more (or a width lost to rounding) is
/// damaged, and repeating it without bound would exhaust memory.
const int kMaxParallaxCopies = 64;
/// The most scene nodes the copies of one build may add, the builds nested in it included. A
/// layer's content can hold a parallax scene itself, which builds again each time the content
/// is copied (a copy is read back from a node file), multiplying the nodes at every level.
const int kMaxParallaxCopyNodes = 1024;

/// The builds in progress on this thread (a copy's read can start another) and the nodes the
/// outermost one and those nested in it have added.
thread_local int t_BuildDepth = 0;
thread_local int t_CopyNodes = 0;

/// The node and its descendants.
int CountNodes(KestSceneNode* root)
{
    int count = 0;
    std::vector<KestSceneNode*> open(1, root);
    while (!open.empty())
    {
        KestSceneNode* node = open.back();
        open.pop_back();
        ++count;
        KestScopedLock lock(node->GetChildren().GetLock());
        for (RefList<KestSceneNode>::Iterator it = node->GetChildren().Begin(); !it.AtEnd(); it.Next())
            open.push_back(it.Get());
    }
    return count;
}

void LayerName(const KestSceneNode* layer, char out[5])
{
    FourCCToString(layer->GetName().code, out);
}
} // namespace

// ---------------------------------------------------------------------------
// KestParallaxLayer
// ---------------------------------------------------------------------------

KestParallaxLayer::KestParallaxLayer() : m_Width(0.0f), m_Height(0.0f), m_Distance(0.0f), m_Gap(0.0f), m_bLoop(true)
{
}

bool KestParallaxLayer::RegisterType()
{
    return RegisterSceneNodeType<KestParallaxLayer>();
}

void KestParallaxLayer::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId kGap('g', 'a', 'p', ' ');
    static const TypeId kDistance('d', 'i', 's', 't');
    static const TypeId kLoop('l', 'o', 'p', 'x');
    KestSceneNode::VisitProperties(visitor);
    visitor->VisitFloat(&kGap, "Gap", "Gap", &m_Gap, m_Gap, -1000.0f, 1000.0f, 1.0f);
    visitor->VisitFloat(&kDistance, "Distance from focal point", "Distance from focal point", &m_Distance, m_Distance,
                        0.0f, 100.0f, 1.0f);
    visitor->VisitBool(&kLoop, "Loop in X axis", "Loop in X axis", &m_bLoop, m_bLoop, false);
}

void KestParallaxLayer::Build(float screenWidth)
{
    Vector3 minimum(FLT_MAX, FLT_MAX, FLT_MAX);
    // The maximum starts at the smallest positive normal float, not at -FLT_MAX, so
    // content lying wholly below zero measures from zero.
    Vector3 maximum(1.17549435e-38f, 1.17549435e-38f, 1.17549435e-38f);
    {
        KestScopedLock lock(m_Children.GetLock());
        for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
        {
            KestSceneNode* child = it.Get();
            const Matrix4& world = child->GetWorldMatrix();
            const float* bmin = child->GetBoundsMin();
            const float* bmax = child->GetBoundsMax();
            Vector4 a, b;
            TransformPoint(a, world, Vector3(bmin[0], bmin[1], bmin[2]));
            TransformPoint(b, world, Vector3(bmax[0], bmax[1], bmax[2]));
            if (a.x == b.x && a.y == b.y && a.z == b.z)
                continue;
            minimum = Vector3(std::fmin(minimum.x, std::fmin(a.x, b.x)), std::fmin(minimum.y, std::fmin(a.y, b.y)),
                              std::fmin(minimum.z, std::fmin(a.z, b.z)));
            maximum = Vector3(std::fmax(maximum.x, std::fmax(a.x, b.x)), std::fmax(maximum.y, std::fmax(a.y, b.y)),
                              std::fmax(maximum.z, std::fmax(a.z, b.z)));
        }
    }
    SetBounds(minimum, maximum);

    m_Width = std::fabs(maximum.x - minimum.x);
    m_Height = std::fabs(maximum.y - minimum.y);
    // Content without width cannot cover the screen however often it repeats: one copy.
    int count = 1;
    if (m_bLoop && m_Width > 0.0f && std::isfinite(m_Width))
    {
        // In floating point: a tiny width makes the quotient too large for an int.
        const float needed = std::ceil(screenWidth / m_Width) + 1.0f;
        if (needed > float(kMaxParallaxCopies))
        {
            char name[5];
            LayerName(this, name);
            KestLog(3, "Parallax layer '%s': content %g wide would need %g copies to cover a screen %g wide; it gets %d",
                    name, double(m_Width), double(needed), double(screenWidth), kMaxParallaxCopies);
            count = kMaxParallaxCopies;
        }
        else if (needed > 1.0f)
        {
            count = int(needed);
        }
    }

    if (t_BuildDepth++ == 0)
        t_CopyNodes = 0;
    KestStrongRef<KestSceneNode> previous;
    for (int i = 0; i < count; ++i)
    {
        KestStrongRef<KestSceneNode> copy;
        if (i == 0)
        {
            KestSceneNode* first = new KestSceneNode();
            first->m_bManaged = true;
            first->m_bHeapOwned = true;
            copy = first;
            std::vector<KestStrongRef<KestSceneNode>> content;
            {
                KestScopedLock lock(m_Children.GetLock());
                for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
                    content.push_back(KestStrongRef<KestSceneNode>(it.Get()));
            }
            for (KestStrongRef<KestSceneNode>& child : content)
                child->SetParent(first);
        }
        else
        {
            // The copy's nodes count against the budget before it is made: the builds its
            // read starts see them.
            const int size = CountNodes(previous.Get());
            if (t_CopyNodes + size > kMaxParallaxCopyNodes)
            {
                char name[5];
                LayerName(this, name);
                KestLog(3, "Parallax layer '%s': copies of %d nodes would pass the %d nodes parallax copies may add; "
                           "it gets %d of its %d copies",
                        name, size, kMaxParallaxCopyNodes, i, count);
                break;
            }
            t_CopyNodes += size;
            copy = previous->Copy();
            if (!copy)
            {
                LogError("ERROR: Failed to copy a parallax layer's content!");
                break;
            }
        }
        copy->SetName(TypeId('t', 'i', 'l', char('0' + i)));
        copy->SetParent(this);
        copy->SetPosition(float(i) * (m_Width + m_Gap), 0.0f, 0.0f);
        m_Copies.push_back(copy);
        previous = copy;
    }
    --t_BuildDepth;
}

void KestParallaxLayer::Update(float focalX, float focalY)
{
    float x = -(focalX / 100.0f * m_Distance);
    const float w = m_BoundsMax[0] - m_BoundsMin[0];
    // Without a positive width there is nothing to wrap around.
    if (m_bLoop && w > 0.0f)
    {
        const float d = std::fmod(x, w);
        x = d > 0.0f ? d - w : d;
    }
    const float y = -(m_Distance * (focalY / 100.0f));
    for (KestStrongRef<KestSceneNode>& copy : m_Copies)
    {
        const float* scale = copy->GetScale();
        copy->SetPosition(x / scale[0], y / scale[1]);
        x += w;
    }
}

// ---------------------------------------------------------------------------
// KestParallax
// ---------------------------------------------------------------------------

KestParallax::KestParallax() : m_FocalX(0.0f), m_FocalY(0.0f)
{
}

KestParallax::~KestParallax()
{
    m_TimerLink.Unbind();
}

bool KestParallax::RegisterType()
{
    return RegisterSceneNodeType<KestParallax>();
}

void KestParallax::SetTimer(int n)
{
    EngineCore* engine = GetEngine();
    if (!engine)
        return;
    m_TimerLink.Bind(engine->GetTimer(n >= 0 && n < kEngineTimerCount ? n : 0), this);
}

int KestParallax::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    if (message && *message == kTimeMessage)
    {
        for (KestStrongRef<KestParallaxLayer>& layer : m_Layers)
            layer->Update(m_FocalX, m_FocalY);
    }
    return 1;
}

void KestParallax::VisitProperties(PropertyVisitor* visitor)
{
    KestSceneNode::VisitProperties(visitor);
    if (visitor->IsReading())
        BuildLayers();
    EngineCore* engine = GetEngine();
    if (engine && !m_TimerLink.GetTimer())
        m_TimerLink.Bind(engine->GetTimer(kDefaultParallaxTimer), this);
}

void KestParallax::BuildLayers()
{
    float screenWidth = m_BoundsMax[0] - m_BoundsMin[0];
    if (!(screenWidth > 0.0f))
    {
        KestGraphics* graphics = GetEngineGraphics();
        screenWidth = graphics ? float(graphics->GetScreenWidth(5)) : 0.0f;
    }
    std::vector<KestParallaxLayer*> layers;
    {
        KestScopedLock lock(m_Children.GetLock());
        for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
            if (KestParallaxLayer* layer = NodeCast<KestParallaxLayer>(it.Get()))
                layers.push_back(layer);
    }
    for (KestParallaxLayer* layer : layers)
    {
        m_Layers.push_back(KestStrongRef<KestParallaxLayer>(layer));
        layer->Build(screenWidth);
    }
}
