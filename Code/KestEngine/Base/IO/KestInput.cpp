/*
 * Derives a device orientation from accelerometer samples, switches the IO system's input source
 * for a scope, and passes one request and its result between game and platform. The tracker
 * expects AddSample to feed its filters and Update to read them afterwards, telling its listeners
 * by broadcast. The scope object reads and writes the source that IOSystem compares with its
 * minimum before answering queries. The mailbox is driven by its state alone, which decides
 * whether a result can be taken.
 */
#include "KestEngine/Base/IO/KestInput.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/Misc/KestTimer.h"

#include <cmath>

// ---------------------------------------------------------------------------
// [SECTION] OrientationTracker
// ---------------------------------------------------------------------------

namespace
{
const float kStageWeights[OrientationTracker::kStageCount] = {0.0f, 0.1f, 0.03f, 0.01f};
} // namespace

// No orientation is allowed at first, so Update neither changes orientation 1 nor broadcasts until
// SetAllowed is called.
OrientationTracker::OrientationTracker() : m_Orientation(1), m_bRecording(false), m_HistoryCount(0)
{
    for (int i = 0; i < 4; ++i)
        m_bAllowed[i] = false;
}

float OrientationTracker::GetStageWeight(int stage)
{
    return (stage >= 0 && stage < kStageCount) ? kStageWeights[stage] : 0.0f;
}

void OrientationTracker::AddSample(const Vector3& sample)
{
    for (int i = 0; i < kStageCount; ++i)
        m_Filtered[i] = m_Filtered[i] * kStageWeights[i];
    for (int i = 0; i < kStageCount; ++i)
        m_Filtered[i] = m_Filtered[i] + sample * (1.0f - kStageWeights[i]);
}

void OrientationTracker::Update()
{
    const Vector3& g = m_Filtered[3];
    int candidate = m_Orientation;
    // Face up or down (gravity mostly along z) says nothing about the orientation.
    if (g.z < 0.8f)
    {
        // The larger of x and y wins, and a tie goes to y: (0.9, 0.1, 0.2) gives 2, (0.1, -0.9,
        // 0.2) gives 1.
        if (std::fabs(g.x) > std::fabs(g.y))
            candidate = g.x > 0.0f ? 2 : 0;
        else
            candidate = g.y > 0.0f ? 3 : 1;
    }
    if (candidate >= 0 && candidate < 4 && m_bAllowed[candidate])
    {
        // Stored before the broadcast so listeners can read it. The message also goes out when the
        // orientation is unchanged, so a listener interested in changes has to compare.
        m_Orientation = candidate;
        static const TypeId s_Orio('o', 'r', 'i', 'o');
        Broadcast(&m_Name, &s_Orio);
    }
    if (m_bRecording)
    {
        // The count keeps growing past the ring size: after 183 records the newest is in entry 2
        // and the oldest in entry 3.
        m_History[m_HistoryCount % kHistorySize] = m_Filtered[0];
        ++m_HistoryCount;
    }
}

Vector3 OrientationTracker::GetFiltered(int stage) const
{
    if (stage < 0 || stage >= kStageCount)
        return Vector3();
    return m_Filtered[stage];
}

void OrientationTracker::SetAllowed(int orientation, bool allowed)
{
    if (orientation >= 0 && orientation < 4)
        m_bAllowed[orientation] = allowed;
}

bool OrientationTracker::IsAllowed(int orientation) const
{
    return orientation >= 0 && orientation < 4 && m_bAllowed[orientation];
}

Vector3 OrientationTracker::GetHistory(int index) const
{
    if (index < 0 || index >= kHistorySize)
        return Vector3();
    return m_History[index];
}

// ---------------------------------------------------------------------------
// [SECTION] ScopedInputSource
// ---------------------------------------------------------------------------

namespace
{
IOSystem* EngineIOSystem()
{
    EngineCore* engine = GetEngine();
    return engine ? engine->GetIOSystem() : nullptr;
}
} // namespace

ScopedInputSource::ScopedInputSource(int source) : ScopedInputSource(EngineIOSystem(), source) {}

// The pointer is kept so that the destructor restores the same system it changed; with null both
// do nothing. Nested scopes must end in reverse order, or an inner source is left behind.
ScopedInputSource::ScopedInputSource(IOSystem* io, int source) : m_IO(io), m_Source(source), m_Previous(0)
{
    if (!m_IO)
        return;
    m_Previous = m_IO->GetCurrentSource();
    m_IO->SetCurrentSource(source);
}

ScopedInputSource::~ScopedInputSource()
{
    if (m_IO)
        m_IO->SetCurrentSource(m_Previous);
}

// ---------------------------------------------------------------------------
// [SECTION] KestKeyboard, KestJoystick
// ---------------------------------------------------------------------------

const TypeName& KestKeyboard::GetTypeName() const
{
    static const TypeName s_Name("KestKeyboard");
    return s_Name;
}

// GetType hands out the address of this object's id, so it has to be static.
const TypeName& KestJoystick::StaticTypeName()
{
    static const TypeName s_Name("KestJoystick");
    return s_Name;
}

// ---------------------------------------------------------------------------
// [SECTION] PlatformRequestMailbox
// ---------------------------------------------------------------------------

const TypeId* PlatformRequestMailbox::GetType() const
{
    static const TypeId s_Type('p', 'n', 'g', 'u');
    return &s_Type;
}

bool PlatformRequestMailbox::Request()
{
    // A result not yet taken becomes unreachable here, because TakeResult looks only at the state.
    m_State = kRequested;
    return true;
}

int PlatformRequestMailbox::SetResult(int value, const char* text)
{
    m_ResultValue = value;
    m_ResultText.Assign(text);
    m_State = kResultReady;
    return kResultReady;
}

bool PlatformRequestMailbox::TakeResult(int& value, KestString& text)
{
    if (m_State != kResultReady)
        return false;
    // Going idle makes each result available once: after SetResult(5, "a") the first call gives 5
    // and "a", the second answers false.
    value = m_ResultValue;
    text = m_ResultText;
    m_State = kIdle;
    return true;
}
