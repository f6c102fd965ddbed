#pragma once
// The audio system as the engine core sees it.
//
// The engine core holds the platform's audio system (the OpenAL system's platform
// subclass) and shows it as its child node "Audio"; the platform engine initialises
// it at start and updates it every frame with the frame delta. The reader registry,
// the sound handles' loading and the back end's threads and queues grow on this class.

#include "KestEngine/Base/Misc/KestNode.h"

/// The engine's audio system.
class KestAudioSystem : public KestNode
{
public:
    KestAudioSystem() {}
    ~KestAudioSystem() override {}

    /// Start-up after threading is on; answers 1 on success.
    virtual int Init() = 0;
    /// Once per frame with the frame delta in seconds.
    virtual int Update(float deltaSeconds) = 0;
};
