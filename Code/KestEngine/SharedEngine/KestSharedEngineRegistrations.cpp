#include "KestEngine/SharedEngine/KestSharedEngineRegistrations.h"

#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestEngine/SharedEngine/Audio/OggAudioReader.h"

void RegisterSharedEngineTypes()
{
    static bool s_bRegistered = false;
    if (s_bRegistered)
        return;
    s_bRegistered = true;
    RegisterAudioReaderTypes();
    RegisterSceneNodeType<KestMusicHandle>();
    RegisterSceneNodeType<KestSfxHandle>();
}
