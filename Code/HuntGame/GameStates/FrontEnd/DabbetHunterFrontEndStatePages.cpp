/*
 * Shows framework screens by way of front-end pages. On entry a page has CreateState build a game
 * state and posts it as a push request; its updates then look for that state by name on the game's
 * state list and close the page once it is gone. Set-up values come from the shared page context
 * or the selected mission, and the context's shop values are used up by the read. The combined
 * data update chains two such states with a step counter. The game-complete screen is made through
 * a registry, so its type must be registered before CreateScreen can succeed.
 */
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndStatePages.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/GameStates/CurrentWeaponsStates.h"
#include "KestGame/GameStates/UpdateFileStateBase.h"
#include "KestGame/GameStates/WeaponShopStates.h"
#include "KestGame/Manager/Game/GameScreenRegistry.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementActivations.h"

namespace
{
/// Pushes a new state directly above the front end through the page.
void RequestPushAbove(FrontEndPageBase* page, GameState* state)
{
    if (state)
        page->RequestPushState(state, kPlaceAbove);
}

/// The weapon category of the selected mission's first hunt weapon requirement; "" without one.
const char* SelectedMissionWeaponCategory()
{
    AchievementGroup* group = nullptr;
    Achievement* mission = nullptr;
    FindSelectedMission(-1, &group, &mission);
    if (!mission)
        return "";
    for (AchievementActivationMap::value_type& entry : mission->GetActivations())
    {
        // Requirements of another kind give null here and are skipped, so the first weapon
        // requirement in map order decides the category.
        if (WeaponAchievementActivation* weapon = AsHuntWeaponActivation(entry.second.Get()))
            return weapon->GetWeaponCategory();
    }
    return "";
}
}  // namespace

// ---------------------------------------------------------------------------
// FrontEndStatePage
// ---------------------------------------------------------------------------

bool FrontEndStatePage::IsStateOnList(const char* name)
{
    cGameBase* game = GetGame();
    return game && game->FindStateByName(name) != nullptr;
}

void FrontEndStatePage::OnEnter()
{
    // A state of this name that is already listed is adopted: nothing is pushed, and the page
    // simply lasts as long as that state does.
    if (!IsStateOnList(m_pStateName))
        RequestPushAbove(this, CreateState());
}

void FrontEndStatePage::Update()
{
    // A state just requested is not on the list until the owner has taken the request. Without the
    // pending check the page would close before its own screen appeared.
    if (!IsStateOnList(m_pStateName) && !HasPushStateRequest())
        Close(0);
}

GameState* DabbetHunterFrontEndPageShop::CreateState()
{
    CurrentWeaponsWithUpgradeState* state = new CurrentWeaponsWithUpgradeState();
    // Any non-zero slot only switches the pre-selection on; the slot number itself is not passed.
    // Slot 2 with value 5 gives Setup(true, 5, nullptr). Both are then zeroed so that the next
    // visit starts without a pre-selection.
    state->Setup(m_pContext->m_ShopSlot != 0, m_pContext->m_ShopValue, nullptr);
    m_pContext->m_ShopSlot = 0;
    m_pContext->m_ShopValue = 0;
    return state;
}

GameState* DabbetHunterFrontEndPageWeaponShopSelectCategory::CreateState()
{
    WeaponShopSelectCategoryState* state = new WeaponShopSelectCategoryState();
    state->Setup(false, 0, SelectedMissionWeaponCategory(), !m_pContext->m_bOpenedShopFromThemeSelect);
    return state;
}

GameState* DabbetHunterFrontEndPageWeaponShop::CreateState()
{
    WeaponShopState* state = new WeaponShopState();
    // The name may be cleared only after Setup, because c_str() points into that same string.
    state->Setup(m_pContext->m_ShopWeaponName.c_str(), false, 0, nullptr);
    m_pContext->m_ShopWeaponName.clear();
    return state;
}

GameState* DabbetHunterFrontEndPageUpdateWeapons::CreateState()
{
    UpdateWeaponsState* state = new UpdateWeaponsState();
    state->Setup();
    return state;
}

GameState* DabbetHunterFrontEndPageUpdateCharacters::CreateState()
{
    UpdateCharactersState* state = new UpdateCharactersState();
    state->Setup();
    return state;
}

// ---------------------------------------------------------------------------
// Page 31
// ---------------------------------------------------------------------------

void DabbetHunterFrontEndPageUpdateFiles::OnEnter()
{
    // Step 0 means never run and 5 means finished. Steps 1 to 4 are a run under way, which
    // entering the page again must not restart.
    if (m_Step != 0 && m_Step != 5)
        return;
    m_Step = 1;
    UpdateWeaponsState* state = new UpdateWeaponsState();
    state->Setup();
    RequestPushAbove(this, state);
}

void DabbetHunterFrontEndPageUpdateFiles::Update()
{
    cGameBase* game = GetGame();
    switch (m_Step)
    {
    // Steps 1 and 3 each let one update pass, giving the owner time to put the requested state on
    // the list. Looking at once would find nothing and take the update for finished.
    case 1:
        m_Step = 2;
        break;
    case 2:
        if (!game || !game->FindUpdateWeaponsState())
        {
            m_Step = 3;
            UpdateCharactersState* state = new UpdateCharactersState();
            state->Setup();
            RequestPushAbove(this, state);
        }
        break;
    case 3:
        m_Step = 4;
        break;
    case 4:
        // A missing game counts as the state being gone, so the page cannot stay open forever
        // waiting for it.
        if (!game || !game->FindUpdateCharactersState())
        {
            m_Step = 5;
            Close(0);
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// DabbetHunterGameCompleteState
// ---------------------------------------------------------------------------

const TypeName& DabbetHunterGameCompleteState::StaticTypeName()
{
    static const TypeName s_Type("DabbetHunterGameCompleteState");
    return s_Type;
}

GameState* DabbetHunterGameCompleteState::CreateScreen(const char* tag, const char* argument)
{
    (void)argument;
    GameCompleteState* state = NodeTypeRegistry<GameCompleteState>::Instance().Create(tag, *StaticType());
    if (!state)
    {
        LogError("DabbetHunterGameCompleteState: not registered");
        return nullptr;
    }
    state->Setup();
    return state;
}

bool DabbetHunterGameCompleteState::RegisterType()
{
    bool all = RegisterNodeType<DabbetHunterGameCompleteState, GameCompleteState>(*StaticType());
    // The call stands left of && so that it runs even when an earlier registration failed; the
    // result is true only if all three succeed.
    all = RegisterSceneNodeType<DabbetHunterGameCompleteState>(*StaticType()) && all;
    return RegisterGameScreen(*StaticType(), &CreateScreen) && all;
}
