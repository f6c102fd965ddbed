#pragma once
// The resource tracker: the engine's switch that lets resource managers load.
//
// The engine core embeds one tracker. Resource managers create and load a resource
// that is not yet loaded only while loadingEnabled is set; the hardware-resource
// reloader and the resume image switch it on for their own loads with a
// ScopedLoadingEnabled. The managers also hand every resource they give out again
// (and every one they add) to Record, which keeps a weak list of them while recording
// is switched on; the engine starts with recording suppressed, so normally the list
// stays empty.

#include "KestEngine/Base/Misc/KestList.h"
#include "KestEngine/Base/Misc/KestRefCounted.h"

/// Whether resource managers may load missing resources, and what they handed out.
class ResourceTracker
{
public:
    ResourceTracker() : m_bLoadingEnabled(true), m_bRecordingSuppressed(true) {}

    bool IsLoadingEnabled() const { return m_bLoadingEnabled; }
    void SetLoadingEnabled(bool enabled) { m_bLoadingEnabled = enabled; }
    bool IsRecordingSuppressed() const { return m_bRecordingSuppressed; }
    /// Diagnostics switch: recording starts suppressed and nothing in the engine clears it.
    void SetRecordingSuppressed(bool suppressed) { m_bRecordingSuppressed = suppressed; }

    /// Appends a weak reference to the resource under the list's lock unless recording is
    /// suppressed (or the resource is null). Always answers 1.
    int Record(RefCounted* resource);
    /// The recorded resources; a resource that has gone reads null and the next walk drops it.
    WeakRefList<RefCounted>& GetRecorded() { return m_Recorded; }

private:
    ResourceTracker(const ResourceTracker&) = delete;
    ResourceTracker& operator=(const ResourceTracker&) = delete;

    bool m_bLoadingEnabled;
    bool m_bRecordingSuppressed;
    WeakRefList<RefCounted> m_Recorded;
};

/// The tracker of the engine, or null while there is no engine.
ResourceTracker* GetResourceTracker();

/// Sets the engine tracker's loading switch for a scope and puts back what it found;
/// a guard that changed nothing restores nothing.
class ScopedLoadingEnabled
{
public:
    explicit ScopedLoadingEnabled(bool value);
    ~ScopedLoadingEnabled();

private:
    ScopedLoadingEnabled(const ScopedLoadingEnabled&) = delete;
    ScopedLoadingEnabled& operator=(const ScopedLoadingEnabled&) = delete;

    bool m_bNewValue;
    bool m_bOldValue;
};
