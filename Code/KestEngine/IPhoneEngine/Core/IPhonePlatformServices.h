#pragma once
// The small platform members of the engine core: the IO system with its keyboard,
// the platform request mailbox, the platform service and the platform node. Each
// answers as the phone build does; none of them talks to the operating system.

#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/IO/KestInput.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Online/KestOnline.h"

/// The keyboard of the IO system. The phone has none: the key queries answer false.
class IPhoneKeyboard : public KestKeyboard
{
public:
    bool IsKeyDown(int key, int mode) override;
    bool WasKeyPressed(int key, int mode) override;
};

/// The IO system. Touches reach it through the touch glue; it has no devices to start.
class IPhoneIOSystem : public IOSystem
{
public:
    explicit IPhoneIOSystem(KestKeyboard* keyboard) : IOSystem(keyboard) {}

    /// Answers 1 without starting the input devices.
    int Init() override { return 1; }
    int Shutdown() override { return 1; }
    /// The base's update; answers 1.
    int Update(float now) override;
};

/// The request mailbox ('ing '): the platform serves requests and is never busy with its own.
class IPhonePlatformRequestMailbox : public PlatformRequestMailbox
{
public:
    const TypeId* GetType() const override;
    int IsSupported() override { return 1; }
    int IsPlatformBusy() override { return 0; }
};

/// The engine core's second online object ('ippr'); its Init answers 1.
class IPhonePlatformService : public KestPlatformService
{
public:
    int Init() override { return 1; }
    static const TypeId* StaticType();
};

/// The platform node ('ipln') the engine core holds.
class IPhonePlatformNode : public KestNode
{
public:
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }
};
