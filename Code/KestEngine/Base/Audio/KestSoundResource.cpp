/*
 * Describes sound resources to property visitors and works out their data rate. The file variant
 * visits the base properties first and then adds its path and distances. Visitors get the
 * addresses of the fields, so an editing visitor changes the resource directly.
 */
#include "KestEngine/Base/Audio/KestSoundResource.h"

#include <cfloat>

KestSoundResource::KestSoundResource()
    : m_Length(0.0f), m_Frequency(0), m_SampleRate(0), m_bStereo(false), m_bLooping(false)
{
}

KestSoundResource::~KestSoundResource()
{
    // The name text goes before the node part.
    m_NameText.Clear();
}

void KestSoundResource::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    // Static, so the id addresses passed on stay valid after the call.
    static const TypeId kLength('l', 'e', 'n', ' ');
    static const TypeId kFrequency('f', 'r', 'q', ' ');
    static const TypeId kSampleRate('s', 'r', 't', ' ');
    static const TypeId kStereo('s', 't', 'r', ' ');
    static const TypeId kLooping('l', 'o', 'o', 'p');
    // The last four numbers are default, minimum, maximum and step; the debug menu shows a
    // property with step 0 but does not let it be edited.
    visitor->VisitFloat(&kLength, "Length", "Duration in seconds", &m_Length, 0.0f, -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitInt32(&kFrequency, "Frequency", "Samples per second", &m_Frequency, 0, -2147483647, 2147483647, 0);
    visitor->VisitInt32(&kSampleRate, "Sample Rate", "Bits per sample", &m_SampleRate, 0, -2147483647, 2147483647, 0);
    visitor->VisitBool(&kStereo, "Stereo", "Two channels", &m_bStereo, false, false);
    visitor->VisitBool(&kLooping, "Looping", "The sound is meant to loop", &m_bLooping, false, false);
}

int KestSoundResource::GetBytesPerSecond() const
{
    // m_SampleRate holds bits: 16 gives 2 bytes, so 44100 Hz in stereo needs 44100 * 2 * 2 =
    // 176400 bytes per second.
    int bytesPerSample = m_SampleRate / 8;
    int channels = m_bStereo ? 2 : 1;
    return m_Frequency * bytesPerSample * channels;
}

// The unlimited distance is also the default given to the visitor below.
KestSoundFileResource::KestSoundFileResource() : m_MaxDistance(kUnlimitedDistance), m_ReferenceDistance(0.0f)
{
}

void KestSoundFileResource::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    KestSoundResource::VisitProperties(visitor);
    static const TypeId kFilename('f', 'n', 'a', 'm');
    static const TypeId kMaxDistance('m', 'd', 'i', 's');
    static const TypeId kReferenceDistance('r', 'd', 'i', 's');
    visitor->VisitString(&kFilename, "Filename", "Path of the sample file", &m_Filename);
    visitor->VisitFloat(&kMaxDistance, "MaxDistance", "Distance beyond which the sound is not played",
                        &m_MaxDistance, kUnlimitedDistance, 0.0f, FLT_MAX, 0.0f);
    visitor->VisitFloat(&kReferenceDistance, "ReferenceDistance", "Distance at which the sound has full gain",
                        &m_ReferenceDistance, 0.0f, 0.0f, FLT_MAX, 0.0f);
}
