/*
 * Finds where an object standing on the ground sorts by depth, and tells when a moving point has
 * gone beyond its target.
 */
#include "HuntGame/Objects/HuntGroundSort.h"

#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"

Vector2 FindGroundSortPosition(GameObject* object, const Vector2& position)
{
    Vector2 result = position;
    GameObjectServices* services = GetGameObjectServices();
    Vector2 hitPoint;
    GameObject* hitObject = nullptr;
    if (!services->RayCastTerrain(services->FindWorldState(), position, Vector2(0.0f, -10000.0f), false, &hitPoint,
                                  &hitObject))
        return result;
    result.y = hitPoint.y;
    // The object's own body is left out, so it can't be sorted against itself. With another
    // object's sort y at 30, a hit at 50 gives 31, while a hit at 20 stays 20.
    if (hitObject && hitObject != object)
    {
        const float below = hitObject->GetYSortPosition().y;
        if (hitPoint.y > below)
            result.y = below + 1.0f;
    }
    return result;
}

bool HasPassedPoint(const Vector2& at, const Vector2& from, const Vector2& to)
{
    const float wayX = to.x - from.x;
    const float wayY = to.y - from.y;
    if (wayX == 0.0f && wayY == 0.0f)
        return true;
    // The sign of the dot product decides: from (0, 0) to (10, 0), x = 12 gives -20 and true;
    // exactly at the target it is 0, still false.
    return (to.x - at.x) * wayX + (to.y - at.y) * wayY < 0.0f;
}
