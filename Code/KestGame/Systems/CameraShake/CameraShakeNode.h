#pragma once
// The camera-shake node (type 'csha'): a one-shot scene node that, on its first tick while
// playing, hands its definition's oscillation to the game's world camera and pauses itself.
// Node files create it by its type id and name its definition through "Resource".
//
// Its class is named for the node, since the engine's camera calls the oscillation record
// itself a CameraShake.

#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/Resources/KestResourceContainer.h"
#include "KestGame/Systems/CameraShakeSystem.h"

class CameraShakeNode : public ResourceContainer, public IResourceInfoAccess
{
public:
    KEST_DECLARE_NODE_TYPE('c', 's', 'h', 'a')

    /// Unbound, steps on engine timer 3.
    CameraShakeNode();
    /// Lets go of the timer.
    ~CameraShakeNode() override;

    /// 'time' while playing: finished, the oscillation to the world camera (when bound), paused;
    /// 1. 'time' otherwise 0; the rest to the scene node.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// Binds the named definition through the game's camera-shake system; 0 without one.
    int Load(const char* name) override;

    IResourceInfoAccess* GetInfoAccess() override { return this; }
    void** GetInfoAddress() override { return reinterpret_cast<void**>(&m_Definition); }
    void SetInfo(void* info) override { m_Definition = static_cast<CameraShakeInfo*>(info); }
    CameraShakeInfo* GetDefinition() const { return m_Definition; }

    bool IsFinished() const { return m_bFinished; }

private:
    CameraShakeInfo* m_Definition;  // the resource owns it
    KestTimerLink m_Timer;
    bool m_bFinished;
};

/// The camera-shake manager's prototype factory: a camera-shake node.
ResourceContainer* NewPrototypeCameraShake(void* context);
