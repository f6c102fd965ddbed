#include "KestEngine/Base/Graphics/KestGraph.h"

KestGraph::KestGraph(float x, float y, float widthFraction, float heightFraction, int capacity)
    : m_X(x),
      m_Y(y),
      m_WidthFraction(widthFraction),
      m_HeightFraction(heightFraction),
      m_Capacity(capacity > 0 ? capacity : 1),
      m_MinValue(0.0f),
      m_MaxValue(120.0f),
      m_TotalSamples(0),
      m_bEnabled(false)
{
}

KestGraph::~KestGraph() {}

int KestGraph::Init()
{
    m_Samples.reserve(size_t(m_Capacity));
    return 1;
}

void KestGraph::AddSample(float value)
{
    if (m_TotalSamples < uint32_t(m_Capacity))
        m_Samples.push_back(value);
    else
        m_Samples[m_TotalSamples % uint32_t(m_Capacity)] = value;
    ++m_TotalSamples;
}

float KestGraph::GetSample(int i) const
{
    int count = int(m_Samples.size());
    if (i < 0 || i >= count)
        return 0.0f;
    int start = m_TotalSamples > uint32_t(m_Capacity) ? int(m_TotalSamples % uint32_t(m_Capacity)) : 0;
    return m_Samples[size_t((i + start) % m_Capacity)];
}

void KestGraph::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId s_Enabled('e', 'n', 'a', 'b');
    visitor->VisitBool(&s_Enabled, "Enabled", "Enabled", &m_bEnabled, m_bEnabled, false);
}
