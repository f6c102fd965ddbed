#pragma once
// Input base: the input-side objects that live beside the IO system.
//
// [SECTION] OrientationTracker: accelerometer filter and device orientation
// [SECTION] ScopedInputSource: marks which input source the IO system is serving
// [SECTION] KestKeyboard, KestJoystick: device interfaces the platform and game implement
// [SECTION] PlatformRequestMailbox: one-slot request/result exchange with the platform

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestStringRef.h"

#include <cstdint>

class IOSystem;

// ---------------------------------------------------------------------------
// [SECTION] OrientationTracker
// ---------------------------------------------------------------------------

/// Low-pass filters the accelerometer at four strengths and derives the device orientation
/// from gravity; nodes holding a reference to it (with an owner) are told 'orio'.
class OrientationTracker : public KestNode
{
public:
    enum
    {
        kStageCount = 4,
        kHistorySize = 180,
    };

    OrientationTracker();
    ~OrientationTracker() override {}

    /// Folds one sample (in g) into the four filter stages: f := w f + (1 - w) s.
    void AddSample(const Vector3& sample);
    /// Once per frame: picks the orientation from stage 3 and records stage 0 when recording.
    void Update();
    /// A copy of filter stage 0-3 (other stages give zero).
    Vector3 GetFiltered(int stage) const;

    int GetOrientation() const { return m_Orientation; }
    /// Lets the tracker take orientation 0-3.
    void SetAllowed(int orientation, bool allowed);
    bool IsAllowed(int orientation) const;
    void SetRecording(bool recording) { m_bRecording = recording; }
    bool IsRecording() const { return m_bRecording; }
    int GetHistoryCount() const { return m_HistoryCount; }
    /// Ring entry index (0-179).
    Vector3 GetHistory(int index) const;

    /// The weight of each stage: the share of its old value that survives a sample.
    static float GetStageWeight(int stage);

private:
    int32_t m_Orientation;
    bool m_bAllowed[4];
    Vector3 m_Filtered[kStageCount];
    bool m_bRecording;
    Vector3 m_History[kHistorySize];
    int32_t m_HistoryCount;
};

// ---------------------------------------------------------------------------
// [SECTION] ScopedInputSource
// ---------------------------------------------------------------------------

/// Sets the IO system's current input source for a scope and puts the old one back.
class ScopedInputSource
{
public:
    /// On the engine's IO system.
    explicit ScopedInputSource(int source);
    ScopedInputSource(IOSystem* io, int source);
    ~ScopedInputSource();

private:
    ScopedInputSource(const ScopedInputSource&) = delete;
    ScopedInputSource& operator=(const ScopedInputSource&) = delete;

    IOSystem* m_IO;
    int32_t m_Source;
    int32_t m_Previous;
};

// ---------------------------------------------------------------------------
// [SECTION] KestKeyboard, KestJoystick
// ---------------------------------------------------------------------------

/// The keyboard the IO system owns and updates; the platform implements it.
class KestKeyboard
{
public:
    KestKeyboard() {}
    /// The type name of "KestKeyboard".
    virtual const TypeName& GetTypeName() const;
    virtual ~KestKeyboard() {}

    virtual bool Init() { return true; }
    virtual bool Shutdown() { return true; }
    /// Once per frame with the engine's running time in seconds.
    virtual bool Update(float now)
    {
        (void)now;
        return true;
    }
    /// Whether a keyboard is attached; none in the base.
    virtual bool IsAttached() { return false; }
    /// 1 while the key is down.
    virtual bool IsKeyDown(int key, int mode) = 0;
    /// 1 when the key went down this frame.
    virtual bool WasKeyPressed(int key, int mode) = 0;
    /// Text typed this frame; "" in the base.
    virtual const char* GetText() { return ""; }
};

/// A joystick input device (type: the interned name "KestJoystick").
class KestJoystick : public KestNode
{
public:
    KestJoystick() {}
    ~KestJoystick() override {}

    /// The type name of "KestJoystick".
    static const TypeName& StaticTypeName();
    const TypeId* GetType() const override { return &StaticTypeName().id; }

    virtual bool Init() { return true; }
    virtual bool Pause() { return true; }
    virtual int GetButtonCount() = 0;
    virtual int GetAxisCount() = 0;
    // What the player's behaviours read, from a hardware joystick as from the on-screen pad;
    // a device that does not report them answers nothing pressed and centred axes.
    /// Mode 1: newly pressed this step; mode 0: pressed.
    virtual int IsButtonPressed(int index, int mode)
    {
        (void)index;
        (void)mode;
        return 0;
    }
    /// Not pressed now, pressed at the previous step.
    virtual int WasButtonReleased(int index)
    {
        (void)index;
        return 0;
    }
    /// -1 to 1; 0 out of range.
    virtual float GetAxis(int index)
    {
        (void)index;
        return 0.0f;
    }
};

// ---------------------------------------------------------------------------
// [SECTION] PlatformRequestMailbox
// ---------------------------------------------------------------------------

/// One pending request to the platform and one result {value, text}:
/// idle (0) -> requested (1) by Request -> result ready (2) by SetResult -> idle by TakeResult.
class PlatformRequestMailbox
{
public:
    enum State
    {
        kIdle = 0,
        kRequested = 1,
        kResultReady = 2,
    };

    PlatformRequestMailbox() : m_State(kIdle), m_ResultValue(0) {}
    /// 'pngu' here; the platform's mailbox answers its own id.
    virtual const TypeId* GetType() const;
    virtual ~PlatformRequestMailbox() {}

    /// Whether the platform serves requests.
    virtual int IsSupported() = 0;
    /// Whether the platform is busy with a request of its own.
    virtual int IsPlatformBusy() = 0;
    /// state := requested; answers true.
    virtual bool Request();
    /// Stores the result (accepted in any state); state := result ready; answers 2.
    virtual int SetResult(int value, const char* text);
    /// When a result is ready: copies it out, state := idle, answers true; else false, outputs untouched.
    virtual bool TakeResult(int& value, KestString& text);

    int GetState() const { return m_State; }

private:
    int32_t m_State;
    int32_t m_ResultValue;
    KestString m_ResultText;
};
