/*
 * Builds and fills the two pages that end a hunt early. CreateScreen makes either one by its tag:
 * a registry creates the state, then Setup loads the layout, hides the hunt HUD's aiming overlays
 * and starts the page. The predator's page also needs its kind set before Setup, which looks up
 * that kind's definition for the name and the icon. RegisterType must have run first, or creation
 * logs a line and gives null.
 */
#include "HuntGame/GameStates/Hunt/DabbetHunterOutcomePopUps.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/Manager/Game/GameScreenRegistry.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"
#include "KestGame/Manager/CharacterResourceManager/CharacterResourceManager.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Level/Level.h"

#include <cstdio>

namespace
{
using ScreenSupport::Child;

template <class T>
GameState* CreateRegistered(const char* tag)
{
    // The registry is asked for T's own type, which is what lets the callers cast the result down
    // to T without a check.
    GameState* state = NodeTypeRegistry<GameState>::Instance().Create(tag, *T::StaticType());
    if (!state)
        KestLog(2, "%s: not registered", T::StaticTypeName().name.CStr());
    return state;
}

template <class T>
bool RegisterPopUp()
{
    // Each registration is called before its result is joined with the earlier ones, so a failure
    // does not keep the later ones from running; the result is true only if they all succeed.
    bool all = RegisterNodeType<T, GameState>(*T::StaticType());
    all = RegisterSceneNodeType<T>(*T::StaticType()) && all;
    return RegisterGameScreen(*T::StaticType(), &T::CreateScreen) && all;
}
} // namespace

void HideHuntAimOverlays()
{
    // Only the hunt level makes the exact hunt HUD.
    if (DabbetHunterHUD* hud = DabbetHunterHUD::FindCurrent())
        hud->HideAimOverlays();
}

// ---------------------------------------------------------------------------
// DabbetHunterKilledADoeState
// ---------------------------------------------------------------------------

DabbetHunterKilledADoeState::DabbetHunterKilledADoeState() : HuntPopUpState("DabbetHunterKilledADoeState")
{
}

DabbetHunterKilledADoeState::~DabbetHunterKilledADoeState()
{
}

const TypeName& DabbetHunterKilledADoeState::StaticTypeName()
{
    // A local static is made on first use and lives until the program ends, so the id pointer that
    // StaticType hands out stays valid.
    static const TypeName s_Name("DabbetHunterKilledADoeState");
    return s_Name;
}

GameState* DabbetHunterKilledADoeState::CreateScreen(const char* tag, const char* argument)
{
    (void)argument;
    GameState* state = CreateRegistered<DabbetHunterKilledADoeState>(tag);
    if (state)
        static_cast<DabbetHunterKilledADoeState*>(state)->Setup();
    return state;
}

bool DabbetHunterKilledADoeState::RegisterType()
{
    return RegisterPopUp<DabbetHunterKilledADoeState>();
}

int DabbetHunterKilledADoeState::Setup()
{
    LoadLayout("UI/KilledADoeState/");
    HideHuntAimOverlays();
    Start();
    return 1;
}

// ---------------------------------------------------------------------------
// DabbetHunterKilledByAPredatorState
// ---------------------------------------------------------------------------

DabbetHunterKilledByAPredatorState::DabbetHunterKilledByAPredatorState()
    : HuntPopUpState("DabbetHunterKilledByAPredatorState")
{
}

DabbetHunterKilledByAPredatorState::~DabbetHunterKilledByAPredatorState()
{
}

const TypeName& DabbetHunterKilledByAPredatorState::StaticTypeName()
{
    static const TypeName s_Name("DabbetHunterKilledByAPredatorState");
    return s_Name;
}

GameState* DabbetHunterKilledByAPredatorState::CreateScreen(const char* tag, const char* argument)
{
    // A null argument gives an empty kind; the page then opens without a predator's name or icon
    // of its own.
    return Create(tag, argument ? TypeName(argument) : TypeName());
}

GameState* DabbetHunterKilledByAPredatorState::Create(const char* tag, const TypeName& predator)
{
    GameState* state = CreateRegistered<DabbetHunterKilledByAPredatorState>(tag);
    if (!state)
        return nullptr;
    DabbetHunterKilledByAPredatorState* popUp = static_cast<DabbetHunterKilledByAPredatorState*>(state);
    // The kind goes in before Setup, because Setup fills the page from it and nothing fills the
    // page again later.
    popUp->SetPredator(predator);
    popUp->Setup();
    return state;
}

bool DabbetHunterKilledByAPredatorState::RegisterType()
{
    return RegisterPopUp<DabbetHunterKilledByAPredatorState>();
}

int DabbetHunterKilledByAPredatorState::Setup()
{
    LoadLayout("UI/KilledByAPredatorState/");
    // FillPage searches the loaded page, so it has to follow LoadLayout.
    FillPage();
    HideHuntAimOverlays();
    Start();
    return 1;
}

void DabbetHunterKilledByAPredatorState::FillPage()
{
    KestSceneNode* title = Child(Child(m_Page.Get(), TypeId('f', 'a', 'i', 'l'), *SlideTransitionNode::StaticType()),
                                 TypeId('t', 'i', 't', 'l'));
    cGameBase* game = GetGame();
    // The definition stays null without a game, with an empty kind or when none is found; the page
    // then keeps what its layout holds.
    CharacterDefinition* definition =
        game && m_Predator.id != TypeId() ? game->GetCharacterResourceManager().FindDefinition(m_Predator) : nullptr;
    if (!title || !definition)
        return;
    char text[kTextCapacity];
    const int written = std::snprintf(text, sizeof(text), "You were killed by a %s!", definition->GetDisplayName());
    // snprintf returns the length the whole text needs. The fixed words take 22 bytes, so with 512
    // bytes, NUL included, a name of up to 489 fits; a longer one leaves the layout's text in
    // place, and the icon is still tried.
    if (written >= 0 && size_t(written) < sizeof(text))
        KestFontHandleBase::SetText(Child(title, TypeId('t', 'e', 'x', 't')), "%s", text);
    else
        KestLog(2, "The predator's name is too long for the pop-up");
    KestSceneNode* icon = Child(title, TypeId('i', 'c', 'o', 'n'));
    if (!icon)
        return;
    char path[kTextCapacity];
    const int length = std::snprintf(path, sizeof(path), "%sFullScaleIconResource.xml", definition->GetDirPath());
    if (length < 0 || size_t(length) >= sizeof(path))
    {
        // A cut path would name another file.
        KestLog(2, "The predator's icon path is too long: no icon");
        return;
    }
    // The layout's own icon goes first, as the file is read into the same node; if reading fails,
    // the old picture does not come back.
    icon->RemoveAllChildren();
    XmlNodeReader reader;
    if (!reader.ReadFile(path, icon, nullptr))
        KestLog(2, "%s could not be read", path);
}
