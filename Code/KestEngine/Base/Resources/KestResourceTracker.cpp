/*
 * Looks the tracker up through the engine and lets a scope change its loading switch and put the
 * old value back.
 */
#include "KestEngine/Base/Resources/KestResourceTracker.h"

#include "KestEngine/Base/EngineCore.h"

ResourceTracker* GetResourceTracker()
{
    EngineCore* engine = GetEngine();
    return engine ? engine->GetResourceTracker() : nullptr;
}

int ResourceTracker::Record(RefCounted* resource)
{
    if (m_bRecordingSuppressed || !resource)
        return 1;
    // PushBack takes its own temporary reference and the list's lock.
    m_Recorded.PushBack(resource);
    return 1;
}

// Both members start equal, so a guard built without a tracker restores nothing, even if an engine
// exists when it ends.
ScopedLoadingEnabled::ScopedLoadingEnabled(bool value) : m_bNewValue(value), m_bOldValue(value)
{
    ResourceTracker* tracker = GetResourceTracker();
    if (!tracker)
        return;
    m_bOldValue = tracker->IsLoadingEnabled();
    if (m_bOldValue != value)
        tracker->SetLoadingEnabled(value);
}

ScopedLoadingEnabled::~ScopedLoadingEnabled()
{
    ResourceTracker* tracker = GetResourceTracker();
    if (tracker && m_bNewValue != m_bOldValue)
        tracker->SetLoadingEnabled(m_bOldValue);
}
