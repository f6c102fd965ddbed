#pragma once
// The touch glue of the engine application layer.
//
// Every live touch gets a small slot number (0-15) that stays with it until the touch
// ends; slots 0-2 reach the IO system. The map is keyed by the platform's text id of
// the touch. An ended touch keeps its entry (and slot) until the next successful game
// frame purges it, so a finger that lifts and lands again within 5 pixels before then
// takes its old slot back and the game sees one continuous slot. Main thread only.

#include <cstddef>

/// Slot numbers handed out; a touch that finds none in use is given kTouchSlotCount,
/// which never reaches the IO system.
enum
{
    kTouchSlotCount = 16,
    kTouchSlotsToIO = 3,
};

/// One tracked touch: position in engine pixels, slot, ended mark.
struct TouchMapEntry
{
    float x;
    float y;
    int slot;
    bool ended;
};

/// A touch began at (x, y) engine pixels.
void EngineTouchBegan(const char* id, float x, float y);
/// The touch moved to (x, y).
void EngineTouchMoved(const char* id, float x, float y);
/// The touch ended or was cancelled.
void EngineTouchEnded(const char* id);
/// Every tracked touch ends (the screen was taken over).
void EngineEndAllTouches();
/// Writes a position (whole pixels) into the IO system's record of a slot 0-2.
void EngineSetTouchPosition(int x, int y, int slot);
/// Writes the down flag into the IO system's record of a slot 0-2.
void EngineSetTouchDown(int down, int slot);
/// Erases the entries of ended touches (after a successful game frame).
void PurgeFlaggedEntries();
/// The lowest slot that no entry uses, or kTouchSlotCount when all are taken.
int FindFreeTouchIndex();

/// The entry of a touch id, or null (tests, diagnostics).
const TouchMapEntry* FindTouch(const char* id);
/// Number of entries, live and ended.
size_t GetTouchCount();
