#pragma once
// Choosing OpenAL Soft's output on Linux.
//
// OpenAL Soft settles its back end once, at the process's first OpenAL call, from
// ALSOFT_DRIVERS (every back end it knows when unset). On a machine without a sound
// device (no sound server, no sound card) it then has no device to open, and the
// engine's Init would fail. Before that first call a child process tries to open the
// default device with the same environment; when it cannot, ALSOFT_DRIVERS becomes
// "null", OpenAL Soft's null output (everything plays, nothing is heard), and one log
// line says that the game runs silent. The child's own messages go nowhere.

/// What PlatformSelectAudioOutput found.
enum KestAudioOutputChoice
{
    kAudioOutputAsConfigured = 0,  ///< a device opened, or ALSOFT_DRIVERS already asks for "null"
    kAudioOutputSilent = 1,        ///< no device: OpenAL Soft's null output was chosen
    kAudioOutputUnknown = 2,       ///< the probe could not run; OpenAL is left as configured
};

/// Seconds the probe may take before it counts as "no device".
const double kAudioProbeTimeoutSeconds = 5.0;

/// Call before the process's first OpenAL call; later calls answer the first call's
/// result without probing again (the choice cannot change once OpenAL has started).
KestAudioOutputChoice PlatformSelectAudioOutput();
