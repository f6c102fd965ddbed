/*
 * Loads camera-shake definitions from XML, binds them to nodes and keeps the set of live shake
 * nodes. BindDefinition acquires the resource by name, and its Bind resets the node and leaves it
 * paused; once played, the node gives its oscillation to the camera and reports itself finished,
 * after which FlushDead removes it. Clearing therefore concerns two places, the live nodes and the
 * camera's own shake list.
 */
#include "KestGame/Systems/CameraShakeSystem.h"

#include "KestGame/Systems/CameraShake/CameraShakeNode.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"

#include <tinyxml.h>

#include <cstdint>

// These values remain wherever a file leaves out an element or attribute, because ReadFile writes
// over this record.
CameraShakeInfo::CameraShakeInfo()
{
    m_Shake.amplitude[0] = 5.0f;
    m_Shake.amplitude[1] = 4.0f;
    m_Shake.period[0] = 0.08f;
    m_Shake.period[1] = 0.09f;
    m_Shake.amplitudeStep[0] = -0.05f;
    m_Shake.amplitudeStep[1] = -0.045f;
    m_Shake.periodStep[0] = 0.002f;
    m_Shake.periodStep[1] = 0.003f;
    m_Shake.amplitudeFloor[0] = 1.0f;
    m_Shake.amplitudeFloor[1] = 2.5f;
    m_Shake.elapsed = 0.0f;
}

bool CameraShakeInfo::ReadFile(const char* name)
{
    KestFileSystem* files = GetMainFileSystem();
    if (!files || !name || !name[0] || !files->FileExists(name, FileLocationBundle))
        return false;
    TiXmlDocument document;
    if (!KestXmlLoadFile(&document, name, FileLocationBundle))
        return false;
    // Up to here no field has been written, so each failure leaves the record as it was.
    const TiXmlElement* root = document.FirstChildElement("Definition");
    if (!root)
        return false;
    const TiXmlElement* info = FindDefinitionElement(root, "CameraShakeInfo");
    if (const TiXmlElement* amplitude = FindDefinitionElement(info, "Amplitude"))
    {
        ReadDefinitionFloat(amplitude, "X", &m_Shake.amplitude[0]);
        ReadDefinitionFloat(amplitude, "Y", &m_Shake.amplitude[1]);
        ReadDefinitionFloat(amplitude, "AccelerationX", &m_Shake.amplitudeStep[0]);
        ReadDefinitionFloat(amplitude, "AccelerationY", &m_Shake.amplitudeStep[1]);
        ReadDefinitionFloat(amplitude, "CutOffX", &m_Shake.amplitudeFloor[0]);
        ReadDefinitionFloat(amplitude, "CutOffY", &m_Shake.amplitudeFloor[1]);
    }
    if (const TiXmlElement* frequency = FindDefinitionElement(info, "Frequency"))
    {
        // The numbers under "Frequency" are stored as periods without conversion, so a larger one
        // means a slower oscillation.
        ReadDefinitionFloat(frequency, "X", &m_Shake.period[0]);
        ReadDefinitionFloat(frequency, "Y", &m_Shake.period[1]);
        ReadDefinitionFloat(frequency, "AccelerationX", &m_Shake.periodStep[0]);
        ReadDefinitionFloat(frequency, "AccelerationY", &m_Shake.periodStep[1]);
    }
    if (const TiXmlElement* time = FindDefinitionElement(info, "Time"))
        ReadDefinitionFloat(time, "Time", &m_Shake.elapsed);
    return true;
}

int CameraShakeResource::Load(const char* tag, const char* name, int mode)
{
    (void)tag;
    (void)mode;
    if (!name || !name[0])
        return 0;
    // Counted before the read, so a file that fails to load adds its amount too.
    m_MemoryUsage += kLoadAmount;
    return m_Info.ReadFile(name) ? 1 : 0;
}

int CameraShakeResource::Bind(ResourceContainer* handle, const char* tag)
{
    if (KestResourceBase::Bind(handle, tag) != 1)
        return 0;
    handle->SetPosition(0.0f, 0.0f, 0.0f);
    // CameraShakeNode acts on 'time' only while playing, so a freshly bound node waits until
    // someone plays it.
    handle->Pause();
    return 1;
}

const SystemListFormat CameraShakeManager::kListFormat = {
    "CameraShakes//CameraShakes.xml", "CameraShakeList", "CameraShakeDefinition", "CameraShakeList",
    KEST_SYSTEM_TAG("KestGame/Systems/CameraShakeSystem")};

CameraShakeManager::CameraShakeManager()
    : GameObjectResourceManager<CameraShakeResource>("", KestResourceManager::kKeyFullPath),
      m_Live(SIZE_MAX),
      m_WorldCamera(nullptr)
{
    SetPrototypeFactory(NewPrototypeCameraShake, nullptr);
}

int CameraShakeManager::IsLiveObjectFinished(ResourceContainer* node)
{
    // The exact type is compared before the cast below; null or a node of another type is never
    // reported as finished.
    if (!node || !(*node->GetType() == *CameraShakeNode::StaticType()))
        return 0;
    return static_cast<CameraShakeNode*>(node)->IsFinished() ? 1 : 0;
}

CameraShakeManager::~CameraShakeManager()
{
    m_Live.Clear(false);
}

int CameraShakeManager::BindDefinition(const char* tag, const char* name, ResourceContainer* node)
{
    if (!node)
        return 0;
    // The strong reference holds the resource while it is being bound.
    KestStrongRef<KestResourceBase> resource;
    if (!AcquireResource(tag, name, 0, resource))
        return 0;
    int bound = resource->Bind(node, tag);
    // Sent whether or not the binding succeeded; the caller learns the outcome from the result.
    SendSystemRefresh(node);
    return bound;
}

int CameraShakeManager::FlushDead()
{
    // Asks through the virtual method, so a derived manager can decide differently when a shake is
    // done.
    return m_Live.FlushDead([this](ResourceContainer* node) { return IsLiveObjectFinished(node) != 0; });
}

void CameraShakeManager::ClearInstances()
{
    m_Live.Clear(false);
    // Shakes already handed over live on in the camera's list without their nodes, so dropping the
    // nodes alone would not stop them.
    if (m_WorldCamera)
        m_WorldCamera->ClearShakes();
}
