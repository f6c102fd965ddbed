#include "Platform/PlatformOfferWall.h"

#include <climits>

void PlatformOfferWall::AddCoins(int count)
{
    if (count <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Coins = count > INT_MAX - m_Coins ? INT_MAX : m_Coins + count;
}

int PlatformOfferWall::TakeCoins(int reset)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const int coins = m_Coins;
    if (coins != 0 && reset == 1)
        m_Coins = 0;
    return coins;
}

void PlatformOfferWall::Reset()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Coins = 0;
}

PlatformOfferWall& GetPlatformOfferWall()
{
    static PlatformOfferWall s_OfferWall;
    return s_OfferWall;
}
