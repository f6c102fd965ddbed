#pragma once
// "OnlineServicesNotAvailableState": tells the player that the online services cannot be
// reached; acknowledged with 'okay'. It stays on the deferred list until a loading screen
// lets it go (DeleteWhenFinished 0).

#include "KestGame/GameStates/NoticeState.h"

class OnlineServicesNotAvailableState : public NoticeState
{
public:
    OnlineServicesNotAvailableState();
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }
    bool DeleteWhenFinished() override { return false; }
    /// 'okay' released while active closes; everything goes on to the scene node.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    /// Loads the layout and shows the notice at once. 1.
    int Setup();
};
