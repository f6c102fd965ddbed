/*
 * Follows the platform's touches by id and gives each a slot in the engine's input. Began, moved
 * and ended calls update a shared map and then write the slot's record through IOSystem. An ended
 * touch stays in the map, flagged, until PurgeFlaggedEntries, so its slot is not handed out as
 * free but can pass to a new touch close by.
 */
#include "KestEngine/IPhoneEngine/Core/TouchMap.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/IO/KestInput.h"

#include <map>
#include <string>

namespace
{
/// Squared distance within which a new touch takes over an ended touch's slot (5 pixels).
const float kReuseDistanceSquared = 25.0f;

typedef std::map<std::string, TouchMapEntry> TouchMap;

TouchMap& GetTouchMap()
{
    static TouchMap s_Touches;
    return s_Touches;
}

bool ReachesIO(int slot)
{
    return slot >= 0 && slot < kTouchSlotsToIO;
}

/// Reads the slot's record, lets the change apply and stores it back raw, all under
/// the input source the platform delivers with.
template <class Change>
void ChangeTouchRecord(int slot, Change change)
{
    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    if (!io || !ReachesIO(slot))
        return;
    ScopedInputSource source(io, IOSystem::kInputSourceDeliver);
    TouchRecord record;
    // Read first because the change sets only some fields; the others must go back as they were.
    // Without an engine or IO system, or for a slot that does not reach it, the map alone changes.
    io->GetTouch(&record, slot);
    change(record);
    io->SetTouch(&record, slot, 0);
}
} // namespace

int FindFreeTouchIndex()
{
    bool used[kTouchSlotCount] = {};
    const TouchMap& touches = GetTouchMap();
    // Ended entries still hold their slots. The range test is needed because a touch that found no
    // free slot is stored with kTouchSlotCount, one past the array.
    for (TouchMap::const_iterator it = touches.begin(); it != touches.end(); ++it)
        if (it->second.slot >= 0 && it->second.slot < kTouchSlotCount)
            used[it->second.slot] = true;
    for (int slot = 0; slot < kTouchSlotCount; ++slot)
        if (!used[slot])
            return slot;
    return kTouchSlotCount;
}

void EngineSetTouchPosition(int x, int y, int slot)
{
    ChangeTouchRecord(slot, [x, y](TouchRecord& record) {
        record.x = float(x);
        record.y = float(y);
    });
}

void EngineSetTouchDown(int down, int slot)
{
    ChangeTouchRecord(slot, [down](TouchRecord& record) { record.down = down ? 1 : 0; });
}

void EngineTouchBegan(const char* id, float x, float y)
{
    if (!id)
        return;
    TouchMap& touches = GetTouchMap();
    int slot = -1;
    for (TouchMap::iterator it = touches.begin(); it != touches.end(); ++it)
    {
        const TouchMapEntry& entry = it->second;
        float dx = entry.x - x;
        float dy = entry.y - y;
        // An old touch at (100, 100) passes its slot to a new one at (103, 104), as 9 + 16 = 25,
        // but not to one at (104, 104), where the sum is 32.
        if (entry.ended && dx * dx + dy * dy <= kReuseDistanceSquared)
        {
            slot = entry.slot;
            touches.erase(it);
            break;
        }
    }
    if (slot < 0)
        slot = FindFreeTouchIndex();
    // A platform id is never reused for another touch; should one come back while its
    // old entry waits for the purge, the new touch replaces the entry.
    TouchMapEntry entry = {x, y, slot, false};
    touches[id] = entry;

    // Position before press, so the record does not show a new press at the slot's old place.
    EngineSetTouchPosition(int(x), int(y), slot);
    EngineSetTouchDown(1, slot);
}

void EngineTouchMoved(const char* id, float x, float y)
{
    if (!id)
        return;
    TouchMap& touches = GetTouchMap();
    TouchMap::iterator it = touches.find(id);
    if (it == touches.end())
        return;
    it->second.x = x;
    it->second.y = y;
    EngineSetTouchPosition(int(x), int(y), it->second.slot);
}

void EngineTouchEnded(const char* id)
{
    if (!id)
        return;
    TouchMap& touches = GetTouchMap();
    TouchMap::iterator it = touches.find(id);
    if (it == touches.end())
        return;
    it->second.ended = true;
    EngineSetTouchDown(0, it->second.slot);
}

void EngineEndAllTouches()
{
    TouchMap& touches = GetTouchMap();
    for (TouchMap::iterator it = touches.begin(); it != touches.end(); ++it)
    {
        it->second.ended = true;
        EngineSetTouchDown(0, it->second.slot);
    }
}

void PurgeFlaggedEntries()
{
    TouchMap& touches = GetTouchMap();
    for (TouchMap::iterator it = touches.begin(); it != touches.end();)
    {
        // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
        if (it->second.ended)
            it = touches.erase(it);
        else
            ++it;
    }
}

const TouchMapEntry* FindTouch(const char* id)
{
    if (!id)
        return nullptr;
    const TouchMap& touches = GetTouchMap();
    TouchMap::const_iterator it = touches.find(id);
    // The pointer leads into the map and holds only until that entry is erased, by the purge or by
    // a new touch taking over its slot.
    return it == touches.end() ? nullptr : &it->second;
}

size_t GetTouchCount()
{
    return GetTouchMap().size();
}
