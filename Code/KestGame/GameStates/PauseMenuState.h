#pragma once
// The pause menu ("PauseMenu", type "PauseMenuState"): holds the level while it is open and
// lets the player toggle the sound effects and the music, switch the control method, open
// the control tutorials, retry, quit (after a confirmation) or resume. Each choice sets the
// status and slides the menu out; the game reads the status when the menu has finished.
// The level creates it by type through NodeTypeRegistry<PauseMenuState>; a game derives its
// own menu from it.

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

class World;

class PauseMenuState : public GameState
{
public:
    /// What the player chose.
    enum Status
    {
        kStatusOpen = 0,
        kStatusRetry = 1,
        kStatusPlay = 2,
        kStatusControls = 3,
        kStatusHome = 4,
    };

    /// Enables the reward pop-ups and records the control method and the two volumes.
    PauseMenuState();
    /// Disables resource loading and the reward pop-ups, resumes the music.
    ~PauseMenuState() override;

    /// The type name "PauseMenuState".
    static const TypeName& GetStaticType();
    static const TypeId* StaticType() { return &GetStaticType().id; }
    const TypeId* GetType() const override { return StaticType(); }

    /// Removes all children and disables resource loading.
    void OnLastStrongRelease() override;
    /// "ControlRefresh" always; button releases while active and nothing slides.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    int GetStatus() override { return m_Status; }
    /// 1 while open or sliding (polling the control method); once closed, pushes the control
    /// tutorials for status 3, saves changed settings and finishes (0).
    int Update() override;
    bool DeleteWhenFinished() override { return true; }

    /// Loading on, front-end page 1, music paused, layout, buttons, open. 1.
    virtual int Setup();
    virtual bool CanRetry() { return true; }
    virtual bool GetLevelNumber(int* number)
    {
        (void)number;
        return false;
    }
    virtual bool IsTransitioning();
    virtual bool SlidePanels(bool out, bool immediate);
    virtual void RefreshSoundIcons();
    virtual void OnControlToggle();
    virtual void RefreshControlMethodText();
    virtual void RestoreProgressOnHome();
    virtual void RestoreProgressOnRetry();
    /// Reads the layout and plays it.
    virtual void LoadUI(int reload);
    virtual void BindButtons();
    virtual void Open();
    virtual void SaveIfSettingsChanged();
    virtual void PollJoystick();
    virtual void PollVirtualPad() {}

    /// 1 when nothing slides and the menu is active.
    bool IsInputAllowed();
    /// The confirmation pop-up's 'yes ': home.
    static void OnQuitConfirmed(void* menu);
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }
    KestSceneNode* GetPanel(int column, int row) const;

protected:
    void Close();
    /// Pushes the control tutorials above the World (the tutorial state of the game).
    virtual void PushControlsTutorial(World* world);
    void PollControlMethod();

    ScreenAlignedNodes m_Anchors;
    int m_Status;
    KestStrongRef<KestSceneNode> m_Panels[ScreenAlignedNodes::kAnchorCount];
    KestStrongRef<KestSceneNode> m_LevelNumberPanel;
    KestStrongRef<KestSceneNode> m_SfxOn;
    KestStrongRef<KestSceneNode> m_SfxOff;
    KestStrongRef<KestSceneNode> m_MusicOn;
    KestStrongRef<KestSceneNode> m_MusicOff;
    KestStrongRef<KestSceneNode> m_Spare[2];
    KestStrongRef<KestSceneNode> m_ControlMethodText;
    int m_ControlMethodAtOpen;
    float m_SfxVolumeAtOpen;
    float m_MusicVolumeAtOpen;
};
