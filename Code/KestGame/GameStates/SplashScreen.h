#pragma once
// One start-up splash ("SplashScreen"): a sprite and an optional sound over a white
// background, described by "<directory>Definition.xml" (root "Definition", child
// "BaseParams" with "Sprite", "Sfx" and the times "AnimStartTime", "SkipTime",
// "FadeInTime", "DisplayTime", "FadeOutTime", "SfxTriggerTime" in seconds). The splash
// ends after FadeInTime + DisplayTime + FadeOutTime, or at a tap once SkipTime has passed.

#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestGame/GameStates/GameState.h"

/// A splash screen.
class SplashScreen : public GameState
{
public:
    enum
    {
        /// Bytes of the sprite and sound names, NUL included.
        kNameCapacity = 256,
    };

    SplashScreen();
    ~SplashScreen() override {}

    void OnLastStrongRelease() override {}
    int Update() override;
    bool DeleteWhenFinished() override { return true; }

    /// Builds the overlay and background quads, then Load; its answer. The creator deletes
    /// a splash screen whose Setup answers 0.
    virtual bool Setup(const char* directory);
    /// Reads the definition: 0 when it cannot be opened or lacks "Definition" or
    /// "BaseParams"; a sprite or sound that cannot be had is logged and left out.
    virtual bool Load(const char* directory);

    float GetSkipTime() const { return m_SkipTime; }
    float GetAnimStartTime() const { return m_AnimStartTime; }
    float GetFadeInTime() const { return m_FadeInTime; }
    float GetDisplayTime() const { return m_DisplayTime; }
    float GetFadeOutTime() const { return m_FadeOutTime; }
    float GetSfxTriggerTime() const { return m_SfxTriggerTime; }
    float GetElapsed() const { return m_Elapsed; }
    int GetFrameCount() const { return m_FrameCount; }
    /// The centre the sprite is placed at: (240, 160) on a landscape screen, else (160, 240).
    static void GetScreenCentre(float* x, float* y);

protected:
    /// Restarts the sprite's animation (when it has one).
    virtual void RestartSpriteAnimation();
    /// Plays the splash sound (when it has one).
    virtual void PlaySound();

    float m_SkipTime;
    float m_AnimStartTime;
    float m_FadeInTime;
    float m_DisplayTime;
    float m_FadeOutTime;
    float m_SfxTriggerTime;
    float m_Elapsed;
    KestSpriteHandle m_Sprite;
    KestSfxHandle m_Sound;
    KestPrimitiveHandle m_Overlay;
    KestPrimitiveHandle m_Background;
    int m_FrameCount;
    bool m_bHasSprite;
    bool m_bHasSound;
};
