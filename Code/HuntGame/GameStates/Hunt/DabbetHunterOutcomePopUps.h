#pragma once
// The two pop-ups that end a hunt early, above the World: the player shot a doe, or a
// predator killed the player. The aiming overlays are hidden; continuing closes the pop-up
// and the game returns to the front end.

#include "HuntGame/GameStates/Hunt/HuntPopUpState.h"

class DabbetHunterKilledADoeState : public HuntPopUpState
{
public:
    DabbetHunterKilledADoeState();
    ~DabbetHunterKilledADoeState() override;

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
    static bool RegisterType();
    static GameState* CreateScreen(const char* tag, const char* argument);

    /// Loads "UI/KilledADoeState/", hides the aiming overlays and starts the page; 1.
    virtual int Setup();
};

class DabbetHunterKilledByAPredatorState : public HuntPopUpState
{
public:
    enum
    {
        /// Bytes of the killed-by text and of the icon path, NUL included.
        kTextCapacity = 512,
    };

    DabbetHunterKilledByAPredatorState();
    ~DabbetHunterKilledByAPredatorState() override;

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
    static bool RegisterType();
    /// The argument names the predator kind.
    static GameState* CreateScreen(const char* tag, const char* argument);
    /// A registered pop-up for the predator kind, set up; null when the class is not registered.
    static GameState* Create(const char* tag, const TypeName& predator);

    /// Loads "UI/KilledByAPredatorState/", names the predator and shows its icon, hides the
    /// aiming overlays and starts the page; 1.
    virtual int Setup();

    void SetPredator(const TypeName& kind) { m_Predator = kind; }
    const TypeName& GetPredator() const { return m_Predator; }

private:
    void FillPage();

    TypeName m_Predator;
};

/// The current level's hunt HUD loses its crosshairs and torch and night-vision overlays.
void HideHuntAimOverlays();
