#pragma once
// "VideoAdvertsNotAvailableState": tells the player that no video advert is ready;
// acknowledged with 'okay'. Its two backgrounds ('bgr ' fit-to-screen, 'pbgr' primitive)
// are chosen by the Setup argument.

#include "KestGame/GameStates/NoticeState.h"

class VideoAdvertsNotAvailableState : public NoticeState
{
public:
    VideoAdvertsNotAvailableState();
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }
    /// Any release while active plays the button sound; 'okay' then closes.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    /// Loads the layout (resource loading on meanwhile) and shows the notice at once. 1.
    int Setup(int useFitToScreenBackground);

protected:
    void Show() override;

private:
    KestStrongRef<KestSceneNode> m_FitBackground;
    KestStrongRef<KestSceneNode> m_PlainBackground;
    bool m_bFitToScreen;
};
