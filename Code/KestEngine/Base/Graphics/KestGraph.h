#pragma once
// The performance graph and the named profile sections.
//
// KestGraph keeps the last Capacity samples of one value per frame (the engine core
// feeds it the frame rate). This slice keeps the samples and the Enabled switch; the
// shapes that draw the graph on the debug layer join it with the primitive handle.

#include "KestEngine/Base/Misc/KestNode.h"

#include <cstdint>
#include <string>
#include <vector>

/// A line graph of one value per frame.
class KestGraph : public KestNode
{
public:
    /// Left and bottom edge in pixels, width and height as fractions of the screen, samples kept.
    KestGraph(float x, float y, float widthFraction, float heightFraction, int capacity);
    ~KestGraph() override;

    /// Reserves room for Capacity samples; answers 1.
    int Init();
    /// Records one sample in the ring (the oldest goes once Capacity are held).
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

private:
    float m_X;
    float m_Y;
    float m_WidthFraction;
    float m_HeightFraction;
    int32_t m_Capacity;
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
