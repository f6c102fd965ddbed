/*
 * Supplies a confirmation pop-up's type name and layout path; the slide, wait and callback logic
 * is inherited from ConfirmationState.
 */
#include "KestGame/GameStates/ConfirmExitToLevelSelectState.h"

ConfirmExitToLevelSelectState::ConfirmExitToLevelSelectState()
    : ConfirmationState("ConfirmExitToLevelSelectState", "UI/ConfirmExitToLevelSelectState/ConfirmExitToLevelSelectState")
{
}

const TypeId* ConfirmExitToLevelSelectState::StaticType()
{
    static const TypeName s_Name("ConfirmExitToLevelSelectState");
    return &s_Name.id;
}
