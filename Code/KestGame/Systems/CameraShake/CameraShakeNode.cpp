/*
 * Delivers a camera shake once: the first 'time' message while playing passes the bound
 * definition's oscillation to the world camera, then the node pauses, so later ticks do nothing
 * until it is played again.
 */
#include "KestGame/Systems/CameraShake/CameraShakeNode.h"

#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"

CameraShakeNode::CameraShakeNode() : m_Definition(nullptr), m_bFinished(false)
{
    m_Timer.BindEngineTimer(3, this);
}

CameraShakeNode::~CameraShakeNode()
{
    m_Timer.Unbind();
}

int CameraShakeNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    static const TypeId kTime('t', 'i', 'm', 'e');
    if (!(*message == kTime))
        return KestSceneNode::HandleMessage(sender, message);
    if (GetState() != kSceneNodePlaying)
        return 0;
    // Set before the checks, so a node without a definition or camera also counts as finished and
    // CameraShakeManager::FlushDead can drop it.
    m_bFinished = true;
    if (m_Definition && GetResource())
    {
        if (KestCamera* camera = GetGameObjectServices()->GetWorldCamera())
            camera->AddShake(m_Definition->m_Shake);
    }
    Pause();
    return 1;
}

int CameraShakeNode::Load(const char* name)
{
    return GetGameObjectServices()->CreateCameraShake(KEST_SYSTEM_TAG("KestGame/Systems/CameraShake/CameraShakeNode"),
                                                      name, this);
}

ResourceContainer* NewPrototypeCameraShake(void* context)
{
    (void)context;
    return new CameraShakeNode();
}
