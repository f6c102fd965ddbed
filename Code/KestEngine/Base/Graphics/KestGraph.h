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
/// Timed code brackets itself with Begin and End (or a ScopedProfileSection); the ticks
/// are the engine clock's. The owner of a section clears the frame total where its frame
/// starts, so that between two frames the total is the last frame's time.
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
    /// What the counters hold.
    enum Counter
    {
        kFrameTicks = 0,  ///< ticks timed since the frame total was last cleared
        kTotalTicks = 1,  ///< ticks timed since construction
        kIntervals = 2,   ///< intervals timed since construction
        kStartTicks = 3,  ///< clock ticks at the Begin of the running interval
    };

    /// Starts an interval at the engine clock's present ticks.
    void Begin();
    /// Ends the interval begun last: its ticks are added to the frame and the total.
    void End();
    /// Adds an interval measured elsewhere (negative intervals count as 0).
    void AddTicks(int64_t ticks)
    {
        if (ticks < 0)
            ticks = 0;
        m_Counters[kFrameTicks] += ticks;
        m_Counters[kTotalTicks] += ticks;
        ++m_Counters[kIntervals];
    }
    /// The frame total back to 0.
    void ResetFrame() { m_Counters[kFrameTicks] = 0; }
    int64_t GetFrameTicks() const { return m_Counters[kFrameTicks]; }
    int64_t GetTotalTicks() const { return m_Counters[kTotalTicks]; }

    std::string m_Name;
    int64_t m_Counters[kCounterCount];
};

/// Times the enclosing block into a section.
class ScopedProfileSection
{
public:
    explicit ScopedProfileSection(ProfileSection& section) : m_Section(section) { m_Section.Begin(); }
    ~ScopedProfileSection() { m_Section.End(); }

private:
    ScopedProfileSection(const ScopedProfileSection&) = delete;
    ScopedProfileSection& operator=(const ScopedProfileSection&) = delete;
    ProfileSection& m_Section;
};

/// The renderer's thirteen sections, "TexBind" to "SkinVertices", in their order.
enum
{
    kGraphicsProfileSectionCount = 13,
};
/// Indices of the renderer's sections in GetGraphicsProfileSections.
enum GraphicsProfileSection
{
    kProfileTexBind = 0,
    kProfileDraw = 1,
    kProfileSwapBuffers = 2,
    kProfileOpenGLRender = 3,
    kProfileOpenGLEventProcessing = 4,
    kProfileRenderLayerDraw = 5,
    kProfileRenderLayerClip = 6,
    kProfileSpriteDraw = 7,
    kProfileFontDraw = 8,
    kProfilePrimDraw = 9,
    kProfileTileMapDraw = 10,
    kProfileMeshDraw = 11,
    kProfileSkinVertices = 12,
};
/// The renderer's sections (process-wide, made on first use).
ProfileSection* GetGraphicsProfileSections();
/// One of the renderer's sections by its index.
inline ProfileSection& GetGraphicsProfileSection(GraphicsProfileSection index)
{
    return GetGraphicsProfileSections()[index];
}
/// Appends the renderer's sections, in order, to the engine's list; a section already in
/// the list is not added again. Called once by the renderer's Init.
void RegisterGraphicsProfileSections();
