#pragma once
// The resource tracker: the engine's switch that lets resource managers load.
//
// The engine core embeds one tracker. Resource managers create and load a resource
// that is not yet loaded only while loadingEnabled is set; the hardware-resource
// reloader and the resume image switch it on for their own loads with a
// ScopedLoadingEnabled. Recording looked-up resources and the resource-usage report
// join this file with the resource managers.

/// Whether resource managers may load missing resources.
class ResourceTracker
{
public:
    ResourceTracker() : m_bLoadingEnabled(true), m_bRecordingSuppressed(true) {}

    bool IsLoadingEnabled() const { return m_bLoadingEnabled; }
    void SetLoadingEnabled(bool enabled) { m_bLoadingEnabled = enabled; }
    bool IsRecordingSuppressed() const { return m_bRecordingSuppressed; }

private:
    ResourceTracker(const ResourceTracker&) = delete;
    ResourceTracker& operator=(const ResourceTracker&) = delete;

    bool m_bLoadingEnabled;
    bool m_bRecordingSuppressed;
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
