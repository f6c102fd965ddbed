/*
 * Turns a player's overlap with the object into a checkpoint stored on the character.
 * OnIntersection hands the other object to TryTrigger, which applies the filters and option
 * switches, writes position and facing to the character, and has ReportPass log the event. The
 * shared m_bPassed blocks further triggers until the next level entry, or until a contact ends
 * when AlwaysTrigger is set.
 */
#include "KestGame/Objects/LevelObjects/LevelObjects.h"

#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"

#include <cstdio>
#include <string>

namespace
{
const TypeName& PropertyName(int index)
{
    // Index must be 0 to 3, and the order here must match the indices VisitProperties uses.
    static const TypeName s_Names[4] = {TypeName("FacingDirection"), TypeName("RequiresInfiniteHealthToTrigger"),
                                        TypeName("AlwaysTrigger"), TypeName("RequiresOnGroundToTrigger")};
    return s_Names[index];
}

/// The play-time range label of the level's attempt so far.
std::string LevelPlayTimeLabel(float seconds)
{
    cGameBase* game = GetGame();
    // The game's label lookup takes ticks, so the seconds are converted first; without a game the
    // label is empty.
    return game ? game->GetPlayTimeRangeLabel(TimebaseSecondsToTicks(seconds)) : std::string();
}
}  // namespace

CheckPoint::CheckPoint()
    : FacingDirection(0.0f), AlwaysTrigger(false), RequiresInfiniteHealthToTrigger(false),
      RequiresOnGroundToTrigger(false), m_bPassed(false)
{
}

void CheckPoint::VisitProperties(PropertyVisitor* visitor)
{
    StaticPhysicsGameObject::VisitProperties(visitor);
    visitor->VisitFloat(&PropertyName(0).id, "FacingDirection", "FacingDirection", &FacingDirection, FacingDirection,
                        -1.0f, 1.0f, 1.0f);
    visitor->VisitBool(&PropertyName(1).id, "RequiresInfiniteHealthToTrigger", "RequiresInfiniteHealthToTrigger",
                       &RequiresInfiniteHealthToTrigger, RequiresInfiniteHealthToTrigger, true);
    visitor->VisitBool(&PropertyName(2).id, "AlwaysTrigger", "AlwaysTrigger", &AlwaysTrigger, AlwaysTrigger, true);
    visitor->VisitBool(&PropertyName(3).id, "RequiresOnGroundToTrigger", "RequiresOnGroundToTrigger",
                       &RequiresOnGroundToTrigger, RequiresOnGroundToTrigger, true);
}

void CheckPoint::OnLevelEnter(World* world, Level* level)
{
    StaticPhysicsGameObject::OnLevelEnter(world, level);
    m_bPassed = false;
}

void CheckPoint::OnBeginContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                                b2Contact* contact)
{
    (void)other;
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
}

void CheckPoint::OnEndContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                              b2Contact* contact)
{
    (void)other;
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
    // With AlwaysTrigger the end of a contact arms the point again; otherwise one pass lasts until
    // OnLevelEnter.
    if (AlwaysTrigger)
        m_bPassed = false;
}

void CheckPoint::OnIntersection(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                                b2Contact* contact)
{
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
    // A refused attempt changes nothing, so a player turned away in mid-air can still succeed on a
    // later call.
    TryTrigger(other);
}

bool CheckPoint::TryTrigger(GameObject* other)
{
    if (!other || other->GetCategoryBits() != kCategoryCharacter || m_bPassed)
        return false;
    GameObjectServices* services = GetGameObjectServices();
    GameCharacter* character = other->AsCharacter();
    // AsCharacter may give null; isPlayer covers that, and the calls on character below rely on
    // it.
    const bool isPlayer = character && character->IsPlayer();
    bool healthHolds = true;
    if (RequiresInfiniteHealthToTrigger)
    {
        int32_t count = 0;
        int hasCountLeft = 0;
        // Holds only when the player's "NeverDie" item is found and still has count left. The
        // count itself is not used.
        healthHolds = isPlayer && services->FindPlayerInventoryItem("NeverDie", &count, &hasCountLeft) && hasCountLeft;
    }
    if (!isPlayer)
        return false;
    if (RequiresOnGroundToTrigger && !character->IsGrounded())
        return false;
    if (!healthHolds)
        return false;

    // Only exactly 1 or -1 forces a facing. Any other value, such as the default 0 or 0.5, keeps
    // the way the character faces at this moment.
    int32_t facing;
    if (FacingDirection == 1.0f)
        facing = 1;
    else if (FacingDirection == -1.0f)
        facing = -1;
    else
        facing = character->GetFacing();
    // The stored spot is the checkpoint's own position, not the place where the player touched it.
    const float* at = GetWorldPosition();
    const Vector2 position(at[0], at[1]);
    character->SetCheckpointA(position, facing, "");
    character->SetCheckpointB(position, facing, "");
    // Set before the level lookup, so the point counts as passed even when there is no level to
    // report to.
    m_bPassed = true;

    Level* level = services->GetCurrentLevel();
    if (!level)
        return true;
    ReportPass(level, GridCoordinate(position.x), GridCoordinate(position.y));
    return true;
}

// Logs two or three events: one for the first pass of this grid cell, one for every pass, and one
// without values whose name carries the cell.
void CheckPoint::ReportPass(Level* level, int32_t gridX, int32_t gridY)
{
    GameObjectServices* services = GetGameObjectServices();
    int32_t theme = 0, index = 0;
    services->GetLevelIndices(&theme, &index);

    char name[128];
    char position[64];
    // Cell 12, 7 becomes "12.7".
    std::snprintf(position, sizeof(position), "%d.%d", int(gridX), int(gridY));
    static const char* const kKeys[3] = {"Position", "PlayTime", "LevelPlayTime"};
    // The values point into the local strings and the position buffer, which stay alive until the
    // log call returns. Their order must match kKeys.
    const auto logPass = [&](const char* format) {
        const std::string total = services->GetPlayTimeLabel();
        const std::string levelTime = LevelPlayTimeLabel(level->GetElapsedTime());
        const char* values[3] = {position, total.c_str(), levelTime.c_str()};
        std::snprintf(name, sizeof(name), format, int(theme), int(index));
        services->LogAnalyticsEvent(name, kKeys, values, 3);
    };
    // The level remembers passed cells apart from m_bPassed, so a point armed again by
    // AlwaysTrigger does not log a first pass twice. The cell is added after the check for that
    // reason.
    if (!level->HasPassedCheckPoint(gridX, gridY))
    {
        logPass("CheckPointPassedFirstTime %d,%d");
        level->AddPassedCheckPoint(gridX, gridY);
    }
    logPass("CheckPointPassed %d,%d");
    // Theme 2, index 5 and cell 12, 7 give "CheckPointPassed 2.5 12,7".
    std::snprintf(name, sizeof(name), "CheckPointPassed %d.%d %d,%d", int(theme), int(index), int(gridX), int(gridY));
    services->LogAnalyticsEvent(name, nullptr, nullptr, 0);
}
