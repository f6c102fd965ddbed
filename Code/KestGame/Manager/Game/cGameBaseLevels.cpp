// The game object's level catalogue, game flow, music and screen flow: which level is
// current, how a level start goes through the loading screen, what follows a won level,
// the splash screens and what follows the end of each kind of state.

#include "KestGame/Manager/Game/cGameBase.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/GameStates/CharacterTestState.h"
#include "KestGame/GameStates/LevelEndStates.h"
#include "KestGame/Manager/Game/GameScreenRegistry.h"
#include "KestGame/Manager/GameObjectSystem/GameObjectSystem.h"
#include "KestGame/Manager/LevelSet/GameTableXml.h"
#include "Platform/PlatformAnalytics.h"

#include <cstdio>
#include <cstring>
#include <tinyxml.h>

// Two macros are needed because # turns its argument into text unexpanded: the outer one lets
// __LINE__ become a number first. With one macro alone every tag would end in the text "__LINE__".
#define KEST_GAME_TAG_STRINGIFY2(x) #x
#define KEST_GAME_TAG_STRINGIFY(x) KEST_GAME_TAG_STRINGIFY2(x)
#define KEST_GAME_TAG "KestGame/Manager/Game/cGameBaseLevels.cpp:" KEST_GAME_TAG_STRINGIFY(__LINE__)

// ---------------------------------------------------------------------------
// Level catalogue and game flow
// ---------------------------------------------------------------------------

bool cGameBase::LoadLevelLists(const char* path)
{
    // Load answers with an int, and exactly 1 counts as success: any other value is a failure
    // here.
    return m_LevelMgr.Load(path) == 1;
}

Level* cGameBase::FindDirectStartLevel(const DirectStartRecord& record)
{
    return m_LevelMgr.FindLevel(record.levelListName, record.levelSetType, record.levelName.CStr());
}

void cGameBase::MakeCurrentLevel(Level* level)
{
    m_LevelMgr.SetCurrentLevel(level);
}

bool cGameBase::LoadGameFlow(const char* path)
{
    const bool loaded = m_GameFlow.Load(path, &m_LevelMgr);
    // The level manager is given the flow even when the load failed, so it holds this object's own
    // m_GameFlow either way. The caller learns of the failure from the return value alone.
    m_LevelMgr.SetGameFlow(&m_GameFlow);
    return loaded;
}

void cGameBase::UnlockStartLevels(bool saveEnabled)
{
    m_LevelMgr.UnlockAtFirstStart(saveEnabled);
}

void cGameBase::ForgetLevelOfWorld(World* world)
{
    if (world)
        world->ForgetLoadedLevel();
}

bool cGameBase::GetLayerDepthRange(int band, int32_t* minZ, int32_t* maxZ) const
{
    // The :: is needed: without it the name would find this member, which would call itself
    // without end.
    return ::GetLayerDepthRange(band, minZ, maxZ);
}

// ---------------------------------------------------------------------------
// Music and analytics
// ---------------------------------------------------------------------------

bool cGameBase::LoadMusic()
{
    return m_MusicMgr.Load() == 1;
}

void cGameBase::UpdateMusic()
{
    m_MusicMgr.Update();
}

bool cGameBase::IsMusicEnabled()
{
    return Settings()->m_bMusicOn;
}

void cGameBase::SendEvent(const char* eventName, const char* const* keys, const char* const* values, int count)
{
    // Straight through as pairs: the play-time events come once a minute in play, and make no
    // allocation on their way.
    GetPlatformAnalytics().LogEventPairs(eventName, keys, values, count);
}

// ---------------------------------------------------------------------------
// Level start
// ---------------------------------------------------------------------------

int cGameBase::RequestStartLevel(int startOption)
{
    // The option is stored before the check, so a request made while a start is under way changes
    // the option but begins no second start. It is cut to eight bits: 256 would be stored as 0.
    m_StartOption = uint8_t(startOption);
    if (!m_bLevelStartUnderWay)
    {
        m_bStartRequested = 1;
        StartLevel();
    }
    return 1;
}

// Does nothing unless RequestStartLevel has set m_bStartRequested. Each path out of a real start
// clears that flag and sets m_bLevelStartUnderWay, which keeps later requests from starting again.
void cGameBase::StartLevel()
{
    if (!m_bStartRequested)
        return;
    World* world = FindWorldState();
    // The game flow is asked for a redirect only when there is no world or its loaded level is not
    // the current one. Starting the loaded level again skips the flow and goes straight to
    // loading.
    if (!world || m_LevelMgr.GetCurrentLevel() != world->GetLoadedLevel())
    {
        if (Settings()->m_bTutorialsEnabled && StartLevelFromFlow())
        {
            m_bStartRequested = 0;
            return;
        }
    }
    GoTo(kLoadToPlay);
    m_bStartRequested = 0;
    m_bLevelStartUnderWay = 1;
}

int cGameBase::StartLevelFromFlow()
{
    World* world = FindWorldState();
    Level* redirect = m_GameFlow.ApplyPreLevelRedirect(&m_LevelMgr, Settings()->m_bTutorialsEnabled,
                                                       world ? world->GetLoadedLevel() : nullptr);
    // Without a redirect no flag has been touched, so StartLevel carries on with its own start.
    if (!redirect)
        return 0;
    GoTo(kLoadToPlay);
    m_bLevelStartUnderWay = 1;
    m_bStartRequested = 0;
    return 1;
}

void cGameBase::RetryLevel()
{
    RestoreMissionSnapshots();
    // Set here as well as through RequestStartLevel, because that call is skipped while a start is
    // under way: the start already running then gets option 0 too. The mission snapshots are put
    // back in both cases.
    m_StartOption = 0;
    if (!m_bLevelStartUnderWay)
        RequestStartLevel(0);
}

int cGameBase::FindNextLevel()
{
    return m_GameFlow.ChooseLevelAfterWin(&m_LevelMgr) ? 1 : 0;
}

void cGameBase::GoToNextLevel()
{
    // RequestStartLevel is passed no level, so the flow's choice reaches it through m_LevelMgr.
    // When the flow chooses none, the game goes to its completion screen, and a world that is
    // still there is told its phase before the move.
    if (FindNextLevel())
    {
        RequestStartLevel(0);
        return;
    }
    World* world = FindWorldState();
    if (world)
        world->SetPhase(World::kPhaseLeaveToGameComplete);
    GoTo(kLoadToGameComplete);
}

// ---------------------------------------------------------------------------
// Front end, game complete, splash screens
// ---------------------------------------------------------------------------

int cGameBase::ShowFrontEnd(LoadingScreen* screen, int unload)
{
    if (unload)
    {
        if (GetFrontEndUnloadSwitch(0) == 1)
            UnloadCharacterDefinitions();
        // The play group goes on every unload, while switch 0 decides for the character
        // definitions and switches 1 to 3 for the groups after it: with only switch 2 on,
        // kAssetGroupPlay and kAssetGroupPlay + 2 are unloaded.
        UnloadAssetGroup(kAssetGroupPlay);
        for (int i = 1; i <= 3; ++i)
        {
            if (GetFrontEndUnloadSwitch(i) == 1)
                UnloadAssetGroup(kAssetGroupPlay + i);
        }
        LoadAssetGroup("FrontendAssets.xml", kAssetGroupFrontEnd);
    }
    GameState* frontEnd = CreateGameScreen(GetFrontEndStateType(), KEST_GAME_TAG, nullptr);
    // A screen that cannot be created gives 0, but the asset groups have already been exchanged by
    // then.
    if (!frontEnd)
        return 0;
    PushState(frontEnd, kPlaceBelow, screen);
    return 1;
}

int cGameBase::ShowGameComplete()
{
    GameState* complete = CreateGameScreen(GetGameCompleteStateType(), KEST_GAME_TAG, nullptr);
    if (!complete)
        return 0;
    PushState(complete, kPlaceTop);
    return 1;
}

CharacterTestState* cGameBase::OpenCharacterTestState()
{
    // Created through the typed registry, so Setup can be called without a cast. It runs before
    // the push, so the state is set up by the time it is on the stack.
    CharacterTestState* screen =
        NodeTypeRegistry<CharacterTestState>::Instance().Create(KEST_GAME_TAG, GetCharacterTestStateType());
    if (!screen)
    {
        LogError("cGameBase::OpenCharacterTestState: no character test screen of the game's type");
        return nullptr;
    }
    screen->Setup();
    PushState(screen, kPlaceTop);
    return screen;
}

// *nextIndex is the number of the last definition used, counted from 1, with 0 for none. With
// three definitions and *nextIndex at 1, the first is passed over, the second is created and
// *nextIndex becomes 2; at 3 the loop runs out and the result is null. A failure also gives null
// and leaves the index as it was.
GameState* cGameBase::LoadNextSplashScreen(int* nextIndex)
{
    TiXmlDocument document;
    if (!nextIndex || !LoadGameTable(&document, "Splash//SplashScreens.xml"))
        return nullptr;
    const TiXmlElement* root = document.RootElement();
    const TiXmlElement* list = root ? root->FirstChildElement("SplashScreenList") : nullptr;
    if (!list)
    {
        LogError("Could not find 'SplashScreenList' node in XML!");
        return nullptr;
    }
    int number = 0;
    for (const TiXmlElement* definition = list->FirstChildElement("Definition"); definition;
         definition = definition->NextSiblingElement("Definition"))
    {
        ++number;
        if (number <= *nextIndex)
            continue;
        const char* dir = definition->Attribute("Dir");
        char folder[256];
        const int length = std::snprintf(folder, sizeof(folder), "%s", dir ? dir : "");
        // snprintf returns the length the whole text needs, so 255 characters fit beside the
        // ending zero and 256 are refused, not cut short. A definition without "Dir" passes an
        // empty folder.
        if (length < 0 || size_t(length) >= sizeof(folder))
        {
            KestLog(3, "Splash screen folder too long: %s", dir);
            return nullptr;
        }
        GameState* splash = CreateGameScreen(GameScreenTypeId("SplashScreen"), KEST_GAME_TAG, folder);
        if (!splash)
        {
            LogError("Not enough memory to add SplashScreen!");
            return nullptr;
        }
        *nextIndex = number;
        return splash;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// The end of a state
// ---------------------------------------------------------------------------

int cGameBase::OnStateFinished(GameState* state)
{
    // States are told apart by name alone, and the first match wins. A null state, one without a
    // name or one that matches nothing still gives 1.
    const char* name = state ? state->GetName() : nullptr;
    if (!name)
        return 1;
    // The cast rests on the name: a state called "LoadingScreen" must be of that class.
    if (std::strcmp(name, "LoadingScreen") == 0)
        return OnLoadingScreenFinished(static_cast<LoadingScreen*>(state));
    if (std::strcmp(name, "PauseMenu") == 0)
    {
        OnPauseMenuFinished(state);
        return 1;
    }
    if (std::strcmp(name, "SplashScreen") == 0)
    {
        // Null means the end of the list or a failure alike: both lead to the front end if splash
        // screens are on, and to nothing if they are off.
        GameState* next = LoadNextSplashScreen(&m_NextSplashScreen);
        if (next)
            PushState(next, kPlaceTop);
        else if (Settings()->m_bSplashScreens)
            ReturnToFrontEnd(1);
        return 1;
    }
    if (std::strcmp(name, "XmlViewerState") == 0)
    {
        m_bXmlViewer = false;
        if (!m_bTestMode)
            ReturnToFrontEnd(1);
        return 1;
    }
    // Tested after the names above, so a test's end state bearing one of those is handled there
    // and test mode stays on.
    if (m_bTestMode && std::strcmp(name, m_TestEndStateName) == 0)
    {
        m_bTestMode = false;
        const DirectStartRecord& record = Settings()->GetDirectStart();
        // An empty record and a level that is not found end the same way, at the front end.
        Level* level = record.IsEmpty() ? nullptr : FindDirectStartLevel(record);
        if (level)
        {
            // The level must be made current first, since the request starts whichever level is
            // current.
            MakeCurrentLevel(level);
            RequestStartLevel(0);
        }
        else
        {
            ReturnToFrontEnd(1);
        }
        return 1;
    }
    if (std::strcmp(name, "CutScene") == 0 || std::strcmp(name, "GameComplete") == 0)
    {
        ReturnToFrontEnd(1);
        return 1;
    }
    if (std::strcmp(name, "LevelWin") == 0)
    {
        OnLevelWinFinished(state);
        return 1;
    }
    // Releases the group that ShowFrontEnd loads.
    if (std::strcmp(name, "FrontEndStateBase") == 0)
        UnloadAssetGroup(kAssetGroupFrontEnd);
    return 1;
}

int cGameBase::OnPauseMenuFinished(GameState* menu)
{
    // A status other than 1 or 4 starts nothing here.
    switch (menu->GetStatus())
    {
    case 1:
        RequestStartLevel(0);
        break;
    case 4:
        ReturnToFrontEnd(GetFrontEndPageAfterLevel());
        break;
    default:
        break;
    }
    return 1;
}

int cGameBase::OnLevelWinFinished(GameState* screen)
{
    // Status 1 plays the level again and 3 goes on to the next. Both 2 and 4 leave for the front
    // end, but 4 tries a weapon offer first. Other statuses do nothing.
    switch (screen->GetStatus())
    {
    case 1:
        RequestStartLevel(0);
        return 1;
    case 3:
        GoToNextLevel();
        return 1;
    case 4:
    {
        const char* incentive = GetLevelWinIncentiveName(screen);
        if (incentive && incentive[0] && IsMissionProgressShown() == 1)
        {
            GameState* state = CreateWeaponIncentiveState(KestStringRef(incentive));
            if (state)
            {
                // Returning here holds back the front end while the offer is up. Without a name,
                // with mission progress not shown or with no state created, the code falls through
                // to the front end as for status 2.
                PushState(state, kPlaceAbove, screen);
                return 1;
            }
        }
        break;
    }
    case 2:
        break;
    default:
        return 1;
    }
    m_FrontEndLevelListIndex = m_LevelMgr.GetCurrentListIndex();
    ReturnToFrontEnd(GetFrontEndPageAfterLevel());
    return 1;
}

// Never gives null: a screen that is not a LevelWinState, or one with no offer name, yields an
// empty string, which the caller takes as no offer.
const char* cGameBase::GetLevelWinIncentiveName(GameState* screen)
{
    const LevelWinState* win = NodeCast<LevelWinState>(screen);
    const char* name = win ? win->GetWeaponOfferName().name.CStr() : nullptr;
    return name ? name : "";
}

GameState* cGameBase::CreateWeaponIncentiveState(const KestStringRef& name)
{
    // The weapon's name travels as the creation argument, as the splash screen's folder does; a
    // null result is left to the caller.
    return CreateGameScreen(GameScreenTypeId("WeaponIncentiveState"), KEST_GAME_TAG, name.CStr());
}
