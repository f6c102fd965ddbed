#pragma once
// "ConfirmExitToLevelSelectState": the confirmation pop-up for leaving to the level select,
// created by type; it is set up as the quit confirmation with a layout of its own
// ("UI/ConfirmExitToLevelSelectState/ConfirmExitToLevelSelectState").

#include "KestGame/GameStates/ConfirmQuitLevelState.h"

class ConfirmExitToLevelSelectState : public ConfirmationState
{
public:
    ConfirmExitToLevelSelectState();
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

protected:
    const TypeId* GetSenderType() const override { return StaticType(); }
};
