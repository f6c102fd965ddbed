#include "KestEngine/Base/Audio/KestAudioHandle.h"

KestAudioHandle::KestAudioHandle(bool looping, float reservedFloat)
    : m_SoundProperties(nullptr),
      m_Status(kAudioStopped),
      m_bLooping(looping),
      m_ReservedInt(0),
      m_ReservedFloat(reservedFloat),
      m_Pitch(1.0f),
      m_bAutoPlay(false),
      m_bAutoStop(false),
      m_Tag("")
{
}

KestAudioHandle::~KestAudioHandle()
{
    // The instance posts its own release to the audio worker as it goes.
    m_Instance.Reset();
}

void KestAudioHandle::GetWorldPosition(float* x, float* y)
{
    if (x)
        *x = 0.0f;
    if (y)
        *y = 0.0f;
}
