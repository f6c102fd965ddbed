#include "KestGame/Systems/Emitter/EmitterHandle.h"

EmitterHandle::EmitterHandle()
    : m_EmissionInterval(0.1f), m_EmissionLimit(0), m_EmissionCount(0), m_EmissionTimer(0.0f)
{
}

EmitterHandle::~EmitterHandle()
{
}

const TypeId& EmitterHandle::GetStaticType()
{
    return *StaticType();
}

void EmitterHandle::Play()
{
    m_EmissionCount = 0;
    m_EmissionTimer = 0.0f;
    GameObject::Play();
}

void EmitterHandle::Start()
{
    if (!GetDefinition())
        return;
    Play();
}
