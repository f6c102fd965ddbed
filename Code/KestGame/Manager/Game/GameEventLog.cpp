/*
 * Writes one engine log line for a failed mission, turning null texts into empty ones before they
 * are formatted.
 */
#include "KestGame/Manager/Game/GameEventLog.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/Objects/Achievement/Achievement.h"

void GameEventLog::MissionFailed(Achievement* mission, const char* reason)
{
    const char* name = mission ? mission->GetMissionName() : nullptr;
    KestLog(0, "Failed : %s : %s", name ? name : "", reason ? reason : "");
}
