/*
 * Adds the shared audio back ends' types and handle sizes to the engine's registries, once per
 * process.
 */
#include "KestEngine/SharedEngine/KestSharedEngineRegistrations.h"

#include "KestEngine/Base/KestHardwareResourceReloader.h"  // Required for: KestHandleSizeNode
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestEngine/SharedEngine/Audio/OggAudioReader.h"

void RegisterSharedEngineTypes()
{
    static bool s_bRegistered = false;
    if (s_bRegistered)
        return;
    // Set before the registrations, so a nested call returns at once. The flag has no lock: the
    // first call must finish before another thread calls.
    s_bRegistered = true;
    RegisterAudioReaderTypes();
    RegisterSceneNodeType<KestMusicHandle>();
    RegisterSceneNodeType<KestSfxHandle>();
    KestSampleHandle::RegisterType();
    KestHandleSizeNode::SetHandleClassSize("KestMusicHandle", sizeof(KestMusicHandle));
    KestHandleSizeNode::SetHandleClassSize("KestSfxHandle", sizeof(KestSfxHandle));
}
