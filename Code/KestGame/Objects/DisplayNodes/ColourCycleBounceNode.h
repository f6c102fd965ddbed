#pragma once
// Nodes that colour-cycle through the retro colours and bounce their scale: the text node
// 'rfnt' (which can also fade its alpha in a hold-and-dip cycle) and the sprite 'rspr'.
// Both step on the 'time' message of an engine timer: the text node on its "Timer ID"
// while it plays, the sprite on its own animation timer.

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestGame/Objects/DisplayNodes/NodeTiming.h"

#include <cstdint>

/// Number of retro colours.
static const int kRetroColourCount = 6;

/// Retro colour index (0 magenta, 1 red, 2 green, 3 cyan, 4 blue, 5 yellow; alpha 1) into
/// rgba. An index outside 0..5 is logged and leaves rgba as it was; answers whether it was set.
bool GetRandomRetroColour(int index, float rgba[4]);

/// The colour cycle and bounce both nodes share.
struct ColourCycleBounce
{
    bool colourCycleEnabled = true;
    int32_t lastColour = 0;
    float colourTime = 0.0f;
    float colourInterval = 0.09f;
    bool bounceEnabled = false;
    float bounceDestination = 1.0f;
    float bounceVelocity = 0.0f;

    /// One bounce tick of the node's uniform scale (it advances once per tick, whatever the step).
    void StepBounce(KestSceneNode& node);
    /// Advances the colour time; on reaching the interval a new retro colour, never the one
    /// shown last. Answers the retro colour to show (lastColour).
    int StepColour(float step);
    /// Uniform scale startScale on the node; bounces towards destination.
    void StartBounce(KestSceneNode& node, float startScale, float destination);
};

/// The text node (type 'rfnt') that colour-cycles, bounces and fades.
class ColourCycleBounceNode : public KestFontHandle
{
public:
    KEST_DECLARE_NODE_TYPE('r', 'f', 'n', 't')

    ColourCycleBounceNode();
    ~ColourCycleBounceNode() override;

    /// Only 'time' (one step with the timer's step, answered true); every other message is
    /// answered false without the text node's handling, so 'hide' leaves it shown.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The text node's properties, then the cycle, bounce, timer and fade settings.
    void VisitProperties(PropertyVisitor* visitor) override;
    /// Plays and, while playing, holds engine timer "Timer ID".
    void Play() override;
    /// Pauses and lets go of the timer.
    void Pause() override;

    /// Pops the label: uniform scale startScale, then a bounce to destination.
    void StartBounce(float startScale, float destination) { m_Effect.StartBounce(*this, startScale, destination); }
    /// Selects the timer; a playing node moves its timer reference there.
    void SetTimerId(uint32_t id);
    uint32_t GetTimerId() const { return m_TimerId; }
    KestTimer* GetTimer() const { return m_Timer.GetTimer(); }

    /// One tick of step seconds: bounce, colour cycle, fade.
    void Step(float step);

    ColourCycleBounce& GetEffect() { return m_Effect; }
    void SetFade(bool enabled, float minimumFade, float holdTime, float cycleSpeed);
    float GetTotalTime() const { return m_TotalTime; }

private:
    PlayingTimerLink m_Timer;
    ColourCycleBounce m_Effect;
    uint32_t m_TimerId;
    bool m_bFadeEnabled;
    float m_MinimumFade;
    float m_HoldTime;
    float m_CycleSpeed;
    float m_BaseAlpha;  // -1 until the first faded tick
    float m_TotalTime;
};

/// The sprite (type 'rspr') that colour-cycles (red, green and blue only) and bounces on its
/// animation timer.
class ColourCycleNode : public KestSpriteHandle
{
public:
    KEST_DECLARE_NODE_TYPE('r', 's', 'p', 'r')

    ColourCycleNode() {}
    ~ColourCycleNode() override {}

    /// On 'time' the bounce and colour step, then the sprite's animation; true only for 'time'.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The sprite's properties, then "Colour cycle enabled".
    void VisitProperties(PropertyVisitor* visitor) override;

    void StartBounce(float startScale, float destination) { m_Effect.StartBounce(*this, startScale, destination); }
    /// One tick of step seconds, without the animation.
    void Step(float step);
    ColourCycleBounce& GetEffect() { return m_Effect; }

private:
    ColourCycleBounce m_Effect;
};
