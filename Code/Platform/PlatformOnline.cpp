/*
 * Keeps a started flag over the engine's online base and picks the online object callers get.
 */
#include "Platform/PlatformOnline.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestLog.h"

void PlatformOnlineServices::Start()
{
    // Repeated calls log nothing until Reset clears the flag.
    if (!m_bStarted)
        KestLog(0, "Online services started (local stand-in)");
    m_bStarted = true;
}

float PlatformOnlineServices::GetAchievementProgress(const char* name) const
{
    const AchievementEntry* entry = FindAchievementEntry(name);
    return entry ? entry->progress : 0.0f;
}

void PlatformOnlineServices::Reset()
{
    m_bStarted = false;
    ResetEntries();
}

PlatformOnlineServices& GetPlatformOnline()
{
    static PlatformOnlineServices s_Online;
    return s_Online;
}

KestOnline& GetActiveOnline()
{
    // Asked on each call, so the result can change once an engine has online services.
    EngineCore* engine = GetEngine();
    KestOnline* online = engine ? engine->GetOnline() : nullptr;
    if (online)
        return *online;
    return GetPlatformOnline();
}
