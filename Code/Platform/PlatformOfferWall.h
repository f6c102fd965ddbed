#pragma once
// Stand-in for the offer wall: coins the player has earned there and the game has not
// taken yet. Any thread may add coins (the service's callback); the game takes them on
// the main thread. Kept in memory only.

#include <mutex>

/// The offer wall stand-in.
class PlatformOfferWall
{
public:
    PlatformOfferWall() : m_Coins(0) {}

    /// Adds earned coins (nothing for 0 or less).
    void AddCoins(int count);
    /// The pending coins; with reset 1 they are taken (set to 0).
    int TakeCoins(int reset);
    /// Forgets the coins (between tests).
    void Reset();

private:
    PlatformOfferWall(const PlatformOfferWall&) = delete;
    PlatformOfferWall& operator=(const PlatformOfferWall&) = delete;

    std::mutex m_Mutex;
    int m_Coins;
};

/// The process's offer wall stand-in.
PlatformOfferWall& GetPlatformOfferWall();
