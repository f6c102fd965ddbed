#pragma once
// The sound properties every sound resource carries: what a reader found out about
// its file (duration, rate, sample size, channels) and whether it is meant to loop.
// The sound-file variant adds what a sound-effect definition sets: the sample file
// and the distances of the effect.

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestString.h"

/// Properties of a decoded or streamed sound file (type 'audi').
class KestSoundResource : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('a', 'u', 'd', 'i')

    KestSoundResource();
    ~KestSoundResource() override;

    /// Length, Frequency, Sample Rate, Stereo, Looping.
    void VisitProperties(PropertyVisitor* visitor) override;

    /// The name text (the path of the file the properties came from).
    const char* GetNameText() const { return m_NameText.CStr(); }
    void SetNameText(const char* text) { m_NameText.Assign(text); }

    /// Bytes one second of the decoded sound takes (frequency x channels x bytes per sample).
    int GetBytesPerSecond() const;

    float m_Length;        ///< seconds
    int32_t m_Frequency;   ///< samples per second
    int32_t m_SampleRate;  ///< bits per sample (8 or 16)
    bool m_bStereo;
    bool m_bLooping;

protected:
    KestString m_NameText;
};

/// The properties of a sound-effect definition: the sound properties plus the sample
/// file and the distances (still type 'audi').
class KestSoundFileResource : public KestSoundResource
{
public:
    /// "no limit" for MaxDistance.
    static constexpr float kUnlimitedDistance = 3.4028235e38f;

    KestSoundFileResource();

    /// The sound properties, then Filename, MaxDistance, ReferenceDistance.
    void VisitProperties(PropertyVisitor* visitor) override;

    KestString m_Filename;
    float m_MaxDistance;
    float m_ReferenceDistance;
};
