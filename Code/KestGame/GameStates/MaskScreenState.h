#pragma once
// A screen change behind a mask ("MaskScreenState"): a mask sprite scales over the screen
// (in), the next state is pushed on top while the screen is covered, and the mask scales
// away again (out). The state may run only the in part, or start fully in and run the out
// part.

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/Objects/Transition/MaskScreenInOutNode.h"

/// What the creator gives MaskScreenState::Setup.
struct MaskScreenParams
{
    enum
    {
        /// Bytes of the sprite file name, NUL included.
        kSpriteNameCapacity = 512,
    };

    GameState* nextState = nullptr;
    float duration = 0.0f;
    char spriteName[kSpriteNameCapacity] = {};
    float destinationScale = 1.0f;
    bool in = false;
    bool out = false;
    GameStateCallback covered = nullptr;
    void* coveredArgument = nullptr;
    GameStateCallback uncovering = nullptr;
    void* uncoveringArgument = nullptr;
};

/// The mask transition state.
class MaskScreenState : public GameState
{
public:
    MaskScreenState();
    /// Deletes a next state that was never pushed.
    ~MaskScreenState() override;

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocking; }
    bool DeleteWhenFinished() override { return true; }

    /// Takes the parameters and gives the mask its attributes. 1 with the in flag (the state
    /// starts with the in part) or with only the out flag (the mask starts fully in); 0 with
    /// neither flag or a sprite name that is not terminated within its 512 bytes (logged).
    int Setup(const MaskScreenParams& params);

    int GetPhase() const { return m_Phase; }
    MaskScreenInOutNode& GetMask() { return m_Mask; }

protected:
    int m_Phase;
    float m_Timer;
    bool m_bBlocking;
    MaskScreenInOutNode m_Mask;
    GameState* m_NextState;  // owned until pushed
    float m_Duration;
    KestString m_SpriteName;
    float m_DestinationScale;
    bool m_bIn;
    bool m_bOut;
    GameStateCallback m_Covered;
    void* m_CoveredArgument;
    GameStateCallback m_Uncovering;
    void* m_UncoveringArgument;

    void PushNextState();
};
