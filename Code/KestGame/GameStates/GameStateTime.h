#pragma once
// The real (unscaled) length of the engine's last frame, as the states time themselves.

/// Seconds of the engine's last frame; 0 without an engine.
float GetStateFrameSeconds();
