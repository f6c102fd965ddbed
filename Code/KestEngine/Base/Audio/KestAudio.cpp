/*
 * Keeps two lists of reader factories, one for streams and one for samples, and picks a reader by
 * file extension. Both Create calls share one search, and an atomic flag carries the suspended
 * state between threads.
 */
#include "KestEngine/Base/Audio/KestAudio.h"

#include <cstring>

const char* GetAudioFileExtension(const char* path)
{
    // The last dot counts, so "theme.v2.ogg" gives ".ogg".
    return path ? std::strrchr(path, '.') : nullptr;
}

KestAudio::KestAudio() : m_Suspended(0) {}

KestAudio::~KestAudio() {}

void KestAudio::RegisterStreamReader(KestAudioReaderFactory* factory)
{
    // The pointer is stored without ownership, so the factory must outlive its use here.
    if (factory)
        m_StreamReaderFactories.push_back(factory);
}

void KestAudio::RegisterSampleReader(KestAudioReaderFactory* factory)
{
    if (factory)
        m_SampleReaderFactories.push_back(factory);
}

void KestAudio::SetSuspended(bool suspended)
{
    m_Suspended.store(suspended ? 1 : 0);
}

bool KestAudio::IsSuspended() const
{
    return m_Suspended.load() != 0;
}

const char* const* KestAudio::GetPreferredDeviceNames()
{
    // No names: only the default device is tried.
    static const char* const s_Names[] = {nullptr};
    return s_Names;
}

bool KestAudio::CreateStreamReader(const char* extension, KestStrongRef<KestAudioReader>& out)
{
    return CreateFrom(m_StreamReaderFactories, extension, out);
}

bool KestAudio::CreateSampleReader(const char* extension, KestStrongRef<KestAudioReader>& out)
{
    return CreateFrom(m_SampleReaderFactories, extension, out);
}

bool KestAudio::CreateFrom(const std::vector<KestAudioReaderFactory*>& factories, const char* extension,
                           KestStrongRef<KestAudioReader>& out)
{
    if (!extension)
        return false;
    for (size_t i = 0; i < factories.size(); ++i)
    {
        // The first factory that accepts decides the result: if its Create fails, later ones are
        // not asked.
        if (factories[i]->Accepts(extension))
            return factories[i]->Create(out);
    }
    return false;
}
