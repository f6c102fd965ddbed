#pragma once
// What the states read of the running game besides their owner: the real (unscaled)
// length of the engine's last frame, and whether the game starts in its direct-state mode
// (a state named at start-up is created and set up at once).

/// Seconds of the engine's last frame; 0 without an engine.
float GetStateFrameSeconds();
/// True when the game runs in its direct-state start mode; the game object does not offer
/// that mode yet, so no state sets itself up from its constructor.
bool IsDirectStateStartMode();

class KestOnline;
/// The online services the states use: the one put in place for the states, else the
/// engine's; null without either.
KestOnline* GetStateOnline();
/// Puts online services in place for the states (null: the engine's again); answers the previous.
KestOnline* SetStateOnline(KestOnline* online);
