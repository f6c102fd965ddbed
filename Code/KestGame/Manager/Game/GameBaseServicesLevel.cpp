// The game's answers about missions and the current level: the objects' kills, deaths and
// pick-ups reach the mission manager, the level keeps the score and the deaths, gives its
// depth scale, flag, bounds and music, the level camera snaps to the player, and the online
// achievement reports wait while a level is played.

#include "KestGame/Manager/Game/GameBaseServices.h"

#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Objects/Level/LevelCamera.h"
#include "Platform/PlatformOnline.h"

namespace
{
/// The text of an interned name, or null when the hash was never interned (the mission
/// manager then hears an empty key, which no named condition matches).
const char* InternedText(uint32_t hash)
{
    return KestStringRef::FindString(hash);
}
}  // namespace

// ---------------------------------------------------------------------------
// Missions
// ---------------------------------------------------------------------------

void GameBaseServices::ReportObjectDestroyed(uint32_t typeNameHash)
{
    if (MissionManager* missions = m_Game->GetMissionManager())
        missions->OnGameObjectDestroyed(InternedText(typeNameHash));
}

void GameBaseServices::ReportLevelScore(int32_t levelScore, float accuracyPercent)
{
    if (MissionManager* missions = m_Game->GetMissionManager())
        missions->OnLevelScore(levelScore, accuracyPercent);
}

void GameBaseServices::ReportCharacterDeath(const TypeId& definitionName)
{
    if (MissionManager* missions = m_Game->GetMissionManager())
        missions->OnCharacterDeath(InternedText(definitionName.code));
}

void GameBaseServices::ReportCollectablePickup(const TypeName& typeName)
{
    if (MissionManager* missions = m_Game->GetMissionManager())
        missions->OnCollectablePickup(InternedText(typeName.name.GetHash()));
}

void GameBaseServices::IncrementKilledCount()
{
    m_Game->CountKilledCharacter();
}

int GameBaseServices::TakeTargetDummyNumber()
{
    return m_Game->TakeTargetDummyNumber();
}

int GameBaseServices::GetTargetDummyCount()
{
    return m_Game->GetTargetDummyCount();
}

// ---------------------------------------------------------------------------
// The current level
// ---------------------------------------------------------------------------

int GameBaseServices::AddLevelScore(Level* level, int32_t score, int32_t* newScore)
{
    if (!level)
        return 0;
    const int32_t total = level->AddScore(score);
    if (newScore)
        *newScore = total;
    return 1;
}

void GameBaseServices::AddLevelDeath(Level* level)
{
    if (level)
        level->AddDeath();
}

int GameBaseServices::GetScaleForWorldPosY(Level* level, float bottomY, float height, float sortY, float* scale)
{
    if (!level)
        return 0;
    const float value = level->GetScaleForWorldPosY(bottomY, height, sortY, nullptr);
    if (scale)
        *scale = value;
    return 1;
}

int GameBaseServices::GetLevelFlag(Level* level)
{
    return level ? level->GetLevelFlag() : GameObjectServices::GetLevelFlag(level);
}

int GameBaseServices::GetLevelWorldBounds(Level* level, float* left, float* right)
{
    if (!level)
        return 0;
    float top = 0.0f;
    float bottom = 0.0f;
    float boundLeft = 0.0f;
    float boundRight = 0.0f;
    level->GetWorldBounds(&top, &bottom, &boundLeft, &boundRight);
    if (left)
        *left = boundLeft;
    if (right)
        *right = boundRight;
    return 1;
}

void GameBaseServices::ReplayLevelMusic(Level* level)
{
    if (level)
        level->PlayMusic();
}

void GameBaseServices::JumpLevelCameraToPlayer(Level* level)
{
    // The request is the level camera's; without a level there is no camera step to take it.
    if (level)
        GetLevelCameraState().snapRequested = true;
}

// ---------------------------------------------------------------------------
// Online achievement reports
// ---------------------------------------------------------------------------

void GameBaseServices::HoldAchievementReports(int hold)
{
    GetActiveOnline().SetSubmissionsPaused(hold != 0);
}
