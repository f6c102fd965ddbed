#pragma once
// The game object's diagnostic event log: what the game reports here is written to the
// engine log only (one line a report). Nothing is sent to any service.

class Achievement;

class GameEventLog
{
public:
    /// "Failed : <mission name> : <reason>"; a null mission or reason is written empty.
    void MissionFailed(Achievement* mission, const char* reason);
};
