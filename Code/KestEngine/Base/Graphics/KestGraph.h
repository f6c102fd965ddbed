#pragma once
// The performance graph and the named profile sections.
//
// KestGraph keeps the last Capacity samples of one value per frame (the engine core
// feeds it the frame rate) and, while enabled, rebuilds a primitive handle on the debug
// layer at every sample: a translucent background, five grid lines and the samples as
// small squares joined by lines, oldest on the left. Samples are recorded whether or not
// the graph is enabled, so switching it on shows the history at the next sample.

#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/Misc/KestNode.h"

#include <cstdint>
#include <string>
#include <vector>

/// A line graph of one value per frame.
class KestGraph : public KestNode
{
public:
    /// Left and bottom edge in pixels, width and height as fractions of the screen, samples kept
    /// (at least 2 for a drawn graph).
    KestGraph(float x, float y, float widthFraction, float heightFraction, int capacity);
    ~KestGraph() override;

    /// Reserves room for Capacity samples and binds the shapes to the graphics system's default
    /// primitive on the debug layer (priority 100000); 0 when that primitive cannot be had.
    int Init();
    /// Records one sample in the ring (the oldest goes once Capacity are held) and rebuilds the
    /// shapes; a disabled graph ends with no shapes.
    void AddSample(float value);
    /// 'enab' "Enabled".
    void VisitProperties(PropertyVisitor* visitor) override;

    bool IsEnabled() const { return m_bEnabled; }
    void SetEnabled(bool enabled) { m_bEnabled = enabled; }
    int GetCapacity() const { return m_Capacity; }
    uint32_t GetTotalSamples() const { return m_TotalSamples; }
    /// Number of samples held (at most Capacity).
    int GetSampleCount() const { return int(m_Samples.size()); }
    /// The i-th held sample, oldest first.
    float GetSample(int i) const;
    /// The ring as stored (entry k is not the k-th oldest once the ring has wrapped).
    const std::vector<float>& GetRing() const { return m_Samples; }
    /// The value range mapped onto the graph's height (0 to 120 at first).
    void SetRange(float minValue, float maxValue)
    {
        m_MinValue = minValue;
        m_MaxValue = maxValue;
    }
    /// The shapes that draw the graph.
    KestPrimitiveHandle& GetShapes() { return m_Shapes; }

private:
    float m_X;
    float m_Y;
    float m_WidthFraction;
    float m_HeightFraction;
    int32_t m_Capacity;
    KestPrimitiveHandle m_Shapes;
    float m_MinValue;
    float m_MaxValue;
    std::vector<float> m_Samples;
    uint32_t m_TotalSamples;
    bool m_bEnabled;
};

/// A named timing record; the engine keeps a list of them for the graph's lines.
struct ProfileSection
{
    explicit ProfileSection(const char* name) : m_Name(name ? name : "")
    {
        for (int i = 0; i < kCounterCount; ++i)
            m_Counters[i] = 0;
    }

    enum
    {
        kCounterCount = 15,  // 120 bytes of counters
    };
    std::string m_Name;
    int64_t m_Counters[kCounterCount];
};

/// The renderer's thirteen sections, "TexBind" to "SkinVertices", in their order.
enum
{
    kGraphicsProfileSectionCount = 13,
};
/// The renderer's sections (process-wide, made on first use).
ProfileSection* GetGraphicsProfileSections();
/// Appends the renderer's sections, in order, to the engine's list; a section already in
/// the list is not added again. Called once by the renderer's Init.
void RegisterGraphicsProfileSections();
