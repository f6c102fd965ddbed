#pragma once
// The input system: up to three touches, turned once per frame into began/ended
// flags, double and triple taps, held durations, smoothed drag velocities and the
// two-finger pan and pinch. There is no event queue: the platform writes touch
// records as they arrive (SetTouch) and Update turns them into the flags that game
// code polls until the next Update.

#include "KestEngine/Base/Misc/KestTypeId.h"

#include <cstdint>

class KestKeyboard;
class KestJoystick;
class KestSpriteHandle;

/// One touch as exchanged with the platform.
struct TouchRecord
{
    float x = 0.0f;     ///< position in the engine's screen units
    float y = 0.0f;
    float rawX = 0.0f;  ///< the platform's position
    float rawY = 0.0f;
    uint8_t down = 0;
    uint64_t heldTicks = 0;  ///< clock ticks the touch has been down
    uint32_t upToDown = 0;   ///< transition counters, one per (old state, new state)
    uint32_t downToUp = 0;
    uint32_t downToDown = 0;
    uint32_t upToUp = 0;
};

/// Everything PushState and PopState copy: the whole input state but the keyboard,
/// the saved state and the pointer sprite.
struct IOInputState
{
    enum
    {
        kTouchCount = 3,
    };

    int32_t minimumSource = 0;
    int32_t currentSource = 0;
    float zoomSmoothing = 0.3f;
    float pinchScale = 1.0f;
    float dragSmoothing = 0.3f;    ///< used while a touch stays down
    float releaseSmoothing = 0.0f; ///< used otherwise
    float touchVelocity[kTouchCount][2] = {};
    float panVelocity[2] = {};
    float touchDragTotal[kTouchCount][2] = {};
    float panTotal[2] = {};
    float tapDistance = 0.0f;
    float lastTapPosition[2] = {};
    float tapTimes[kTouchCount][2];        ///< previous, last
    float tripleTapTimes[kTouchCount][3];  ///< oldest first
    float doubleTapTime = 0.28f;
    float tripleTapTime = 0.5f;
    uint8_t began[kTouchCount] = {};
    uint8_t beganPending[kTouchCount] = {};
    uint8_t ended[kTouchCount] = {};
    uint8_t endedPending[kTouchCount] = {};
    uint8_t doubleTapped[kTouchCount] = {};
    uint8_t tripleTapped[kTouchCount] = {};
    int32_t activeTouch = 0;
    TouchRecord current[kTouchCount];
    TouchRecord previous[kTouchCount];

    IOInputState();
};

/// The tap time that means "never happened". It lies so far in the past that no real
/// tap time minus it is below any tap window, and the tap logic also tests it by name.
extern const float kNeverTapTime;

/// The engine's input system (type id 'kiio').
class IOSystem
{
public:
    enum
    {
        kTouchCount = IOInputState::kTouchCount,
        kInputSourceDeliver = 3,  ///< the source the platform and Update serve input under
    };

    /// The keyboard is the platform's, updated and initialised with the system; may be null.
    explicit IOSystem(KestKeyboard* keyboard);
    virtual ~IOSystem();

    static const TypeId* StaticType()
    {
        static const TypeId s_Type('k', 'i', 'i', 'o');
        return &s_Type;
    }
    virtual const TypeId* GetType() const { return StaticType(); }
    /// tapDistance := display scale x 20; initialises the keyboard; answers the AND of the results.
    virtual int Init();
    virtual int Shutdown() { return 1; }
    /// The per-frame step; now is the engine's total running time in seconds. Answers 1.
    virtual int Update(float now);

    /// Copies the touch's record (index -1: the active touch); blocked or out of range: out untouched.
    virtual void GetTouch(TouchRecord* out, int index);
    /// Stores a platform report. convert 1 computes x, y from rawX, rawY through the graphics
    /// system's global transform (and writes them back into the caller's record).
    virtual void SetTouch(TouchRecord* record, int index, int convert);
    virtual int GetActiveTouch() { return m_State.activeTouch; }
    virtual void SetActiveTouch(int index) { m_State.activeTouch = index; }
    /// tapDistance := factor x display scale.
    virtual void SetTapDistance(float factor);
    virtual void SetDoubleTapTime(float seconds) { m_State.doubleTapTime = seconds; }
    virtual void SetTripleTapTime(float seconds) { m_State.tripleTapTime = seconds; }
    /// 1 while the touch (index -1: the active touch) is down; 0 when up, blocked or out of range.
    virtual int IsTouchDown(int index);
    /// 1 when the touch is down (or began this frame) and has been held at least seconds.
    virtual int IsTouchHeldFor(int index, float seconds);
    /// The same for touches 0 and 1 together.
    virtual int AreTwoTouchesHeldFor(float seconds);
    virtual void ClearTouchBegan(int index);
    virtual void ClearTouchEnded(int index);
    virtual int WasTouchBegan(int index);
    virtual int WasTouchEnded(int index);
    virtual int WasDoubleTapped(int index);
    virtual int WasTripleTapped(int index);
    /// The smoothed pinch scale (0 when blocked).
    virtual float GetPinchScale();
    virtual void GetTouchVelocity(float out[2], int index);
    virtual void GetTouchDragTotal(float out[2], int index);
    virtual void GetPanVelocity(float out[2]);
    virtual void GetPanTotal(float out[2]);
    virtual void SetZoomSmoothing(float value) { m_State.zoomSmoothing = value; }
    virtual void SetDragSmoothing(float value) { m_State.dragSmoothing = value; }
    /// Saves the whole input state and takes the given one; refused (logged) while a state is pushed.
    virtual void PushState(const IOInputState& state);
    /// Brings the saved state back (with the reports made meanwhile); answers 0.
    virtual int PopState();
    virtual int GetDeviceCount() { return 0; }
    virtual KestJoystick* GetDevice(int index)
    {
        (void)index;
        return nullptr;
    }
    /// Shows the sprite of the texture as a pointer that follows touch 0 from the next Update
    /// (render layer 29, priority 100000, pivot as given); the handle is made on first use.
    /// Answers the graphics system's failure, else the result of playing the sprite.
    virtual int ShowPointerSprite(const char* textureName, float pivotX, float pivotY);
    /// Pauses the pointer sprite when there is one.
    virtual void PausePointerSprite();

    int GetCurrentSource() const { return m_State.currentSource; }
    void SetCurrentSource(int source) { m_State.currentSource = source; }
    int GetMinimumSource() const { return m_State.minimumSource; }
    void SetMinimumSource(int source) { m_State.minimumSource = source; }
    float GetTapDistance() const { return m_State.tapDistance; }
    bool HasSavedState() const { return m_SavedState != nullptr; }
    const IOInputState& GetState() const { return m_State; }
    KestKeyboard* GetKeyboard() const { return m_Keyboard; }
    /// The pointer sprite, or null before the first ShowPointerSprite.
    KestSpriteHandle* GetPointerSprite() const { return m_PointerSprite; }

    /// The square root the pinch uses: a guess from the float's bits, one refinement.
    static float PinchSqrt(float x);

protected:
    /// True while queries answer (currentSource at least minimumSource).
    bool IsServing() const { return m_State.currentSource >= m_State.minimumSource; }
    /// The touch slot an argument names (-1: the active touch), or -1 when there is none.
    int ResolveIndex(int index) const;

    KestKeyboard* m_Keyboard;
    IOInputState m_State;
    IOInputState* m_SavedState;
    /// Owned; not part of the pushed state.
    KestSpriteHandle* m_PointerSprite;

private:
    IOSystem(const IOSystem&) = delete;
    IOSystem& operator=(const IOSystem&) = delete;
};
