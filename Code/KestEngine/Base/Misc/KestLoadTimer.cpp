/*
 * Times named loading phases by summing engine clock ticks between starts and stops. A group
 * hashes the name to a key, and Start makes the map entry the first time that key is seen. Stop
 * and Find only look the key up, so an unknown name changes nothing. Entries stay in the map once
 * made; ResetAll only clears their totals.
 */
#include "KestEngine/Base/Misc/KestLoadTimer.h"

#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestStringRef.h"

#include <cstring>

const TypeId* KestLoadTimer::StaticType()
{
    static const TypeName s_Type("KestLoadTimer");
    return &s_Type.id;
}

void KestLoadTimer::Start()
{
    m_bRunning = true;
    m_StartTicks = GetEngineTicks();
}

void KestLoadTimer::Stop()
{
    m_TotalTicks += GetEngineTicks() - m_StartTicks;
    m_bRunning = false;
}

const TypeId* KestLoadTimerGroup::StaticType()
{
    static const TypeName s_Type("KestLoadTimerGroup");
    return &s_Type.id;
}

TypeId KestLoadTimerGroup::KeyFor(const char* name)
{
    // Interned for the call only, as every named key is: the hash is what identifies it.
    KestStringRef interned(name);
    return TypeId(interned.GetHash(), 0);
}

void KestLoadTimerGroup::Start(const char* name)
{
    if (!name)
    {
        LogError("ERROR: Load timer started without a name!");
        return;
    }
    TypeId key = KeyFor(name);
    TimerMap::iterator found = m_Timers.find(key);
    if (found == m_Timers.end())
    {
        // Builds the entry inside the map node, so no Entry is copied or moved.
        found = m_Timers.emplace(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple()).first;
        // The stored name is a label: the first 31 characters are kept on purpose.
        size_t length = std::strlen(name);
        // Only the label is cut: the key hashes the whole name, so long names with equal first 31
        // characters can still have separate timers.
        if (length > NameBytes - 1)
            length = NameBytes - 1;
        std::memcpy(found->second.name, name, length);
        found->second.name[length] = 0;
    }
    found->second.timer.Start();
}

void KestLoadTimerGroup::Stop(const char* name)
{
    if (!name)
        return;
    TimerMap::iterator found = m_Timers.find(KeyFor(name));
    if (found != m_Timers.end())
        found->second.timer.Stop();
}

KestLoadTimer* KestLoadTimerGroup::Find(const char* name)
{
    if (!name)
        return nullptr;
    TimerMap::iterator found = m_Timers.find(KeyFor(name));
    // The pointer stays good while the group lives, since std::map nodes do not move on insertion
    // and nothing here erases them.
    return found == m_Timers.end() ? nullptr : &found->second.timer;
}

void KestLoadTimerGroup::ResetAll()
{
    for (TimerMap::iterator it = m_Timers.begin(); it != m_Timers.end(); ++it)
        it->second.timer.Reset();
}

void KestLoadTimerGroup::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    for (TimerMap::iterator it = m_Timers.begin(); it != m_Timers.end(); ++it)
        visitor->VisitReadOnlyTime(&it->first, it->second.name, it->second.name, it->second.timer.GetTotalTicks());
}
