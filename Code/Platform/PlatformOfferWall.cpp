/*
 * Holds the process's one offer wall, built on first use.
 */
#include "Platform/PlatformOfferWall.h"

PlatformOfferWall& GetPlatformOfferWall()
{
    static PlatformOfferWall s_OfferWall;
    return s_OfferWall;
}
