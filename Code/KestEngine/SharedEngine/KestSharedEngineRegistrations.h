#pragma once
// The start-up registrations of the back ends shared by the platforms.
//
// The engine core's registrations cannot reach the back ends (the core library does
// not link them), so the platform calls this right after RegisterEngineTypes.

/// Registers the back ends' node types (the Ogg and tracker-module audio readers, the
/// music, sound-effect and sample handles) and records the music and effect handles' sizes.
/// Runs once; later calls do nothing.
void RegisterSharedEngineTypes();
