#pragma once
// The offer wall on Linux: the engine's offer-wall base (coins earned and not yet taken, kept
// in "CoinsEarned.bin"); there is no wall to show. Any thread may add coins (the service's
// callback); the game takes them on the main thread.

#include "KestEngine/Base/Online/KestOnlineServices.h"

/// The offer wall stand-in.
class PlatformOfferWall : public KestOfferWall
{
public:
    /// Forgets the coins without writing the file (between tests).
    void Reset() { ResetCoins(); }
};

/// The process's offer wall stand-in.
PlatformOfferWall& GetPlatformOfferWall();
