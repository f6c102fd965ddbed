/*
 * Registers the level object types in three groups, each function returning true only when all of
 * its own registrations succeeded.
 */
#include "KestGame/Objects/LevelObjects/LevelObjects.h"

#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"

namespace
{
void Note(bool& all, bool registered)
{
    // The flag is only ever cleared, so one failure sticks, while the later types are still
    // registered because each call runs before its result gets here.
    if (!registered)
        all = false;
}
}  // namespace

bool RegisterFirstUnitLevelObjects()
{
    bool all = true;
    Note(all, RegisterManagedObjectType<CheckPoint>());
    Note(all, RegisterManagedObjectType<Door>());
    return all;
}

bool RegisterSecondUnitLevelObjects()
{
    bool all = true;
    Note(all, RegisterManagedObjectType<LevelExit>());
    Note(all, RegisterManagedObjectType<LevelTimerModifier>());
    return all;
}

bool RegisterThirdUnitLevelObjects()
{
    bool all = true;
    Note(all, RegisterManagedObjectType<TerrainBegin>());
    Note(all, RegisterManagedObjectType<TerrainEnd>());
    Note(all, RegisterManagedObjectType<TreasureChest>());
    Note(all, RegisterManagedObjectType<TreasureChestIn>());
    Note(all, RegisterManagedObjectType<TreasureChestOut>());
    return all;
}
