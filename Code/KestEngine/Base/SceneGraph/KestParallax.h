#pragma once
// Parallax scenes: background layers that scroll behind a focal point.
//
// A KestParallax ('plxb') holds KestParallaxLayer ('plxl') children. When the scene is
// read from its node file each layer measures its content and, when it loops, repeats
// it side by side so that it covers the screen. Every 'time' of the parallax's timer
// (engine timer 2 unless told) moves each layer by its distance from the focal point,
// as a percentage of the focal point's motion.

#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <vector>

/// One layer of a parallax scene.
class KestParallaxLayer : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'l', 'x', 'l')

    KestParallaxLayer();
    /// Registers 'plxl' as a scene-node type; called by the engine's start-up registration.
    static bool RegisterType();

    void VisitProperties(PropertyVisitor* visitor) override;

    /// Measures the content, sets the layer's bounds and builds the copies for a screen of
    /// the given width: one copy, or for a looping layer enough to cover the screen plus one.
    /// A layer without width gets one copy and does not wrap.
    void Build(float screenWidth);
    /// Places the copies for the focal point.
    void Update(float focalX, float focalY);

    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance) { m_Distance = distance; }
    float GetGap() const { return m_Gap; }
    void SetGap(float gap) { m_Gap = gap; }
    bool IsLooping() const { return m_bLoop; }
    void SetLooping(bool loop) { m_bLoop = loop; }
    float GetWidth() const { return m_Width; }
    float GetHeight() const { return m_Height; }
    size_t GetCopyCount() const { return m_Copies.size(); }
    KestSceneNode* GetCopy(size_t index) const { return index < m_Copies.size() ? m_Copies[index].Get() : nullptr; }

private:
    std::vector<KestStrongRef<KestSceneNode>> m_Copies;
    float m_Width;
    float m_Height;
    float m_Distance;
    float m_Gap;
    bool m_bLoop;
};

/// The root of a parallax scene.
class KestParallax : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'l', 'x', 'b')

    KestParallax();
    ~KestParallax() override;
    /// Registers 'plxb' as a scene-node type; called by the engine's start-up registration.
    static bool RegisterType();

    /// 'time' updates every layer with the focal point; every message answers 1.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The scene-node properties; a reading visit then builds the layers, and every visit
    /// joins the parallax to engine timer 2 (unless it is bound already).
    void VisitProperties(PropertyVisitor* visitor) override;

    /// Moves the timer link to engine timer n (0..31; any other value selects timer 0).
    void SetTimer(int n);
    KestTimer* GetTimer() const { return m_TimerLink.GetTimer(); }
    void SetFocalPoint(float x, float y)
    {
        m_FocalX = x;
        m_FocalY = y;
    }
    /// Builds every layer child for the screen width (the node's own bounds width when
    /// positive, else the graphics screen width of kind 5).
    void BuildLayers();
    size_t GetLayerCount() const { return m_Layers.size(); }
    KestParallaxLayer* GetLayer(size_t index) const
    {
        return index < m_Layers.size() ? m_Layers[index].Get() : nullptr;
    }

private:
    KestTimerLink m_TimerLink;
    std::vector<KestStrongRef<KestParallaxLayer>> m_Layers;
    float m_FocalX;
    float m_FocalY;
};
