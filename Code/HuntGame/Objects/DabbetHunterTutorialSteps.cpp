/*
 * Runs the lessons of the first hunt as a chain of pages, each polling the hunt until its goal is
 * met. Loading a page may place an arrow on a creature's spawn point, and the same world position
 * then serves as the target for the crosshair. The shared update carries a phase from waiting
 * through a short countdown to finished, asking the virtual goal test only while waiting. Goal
 * tests also act on the hunt: they refill the weapon, pause the page or move the crosshair, so
 * calling one has side effects. Hunt state is reached through the level links and the game object
 * services, with most lookups checked for null.
 */
#include "HuntGame/Objects/DabbetHunterTutorialSteps.h"

#include "HuntGame/Objects/HuntLevelLinks.h"
#include "HuntGame/Objects/HuntLiveObjects.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/HUD.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Objects/DisplayNodes/NodeTiming.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include <cstring>

namespace
{
// Built on first call, so the name does not depend on the order in which statics of other files
// are constructed.
const TypeName& BuckName()
{
    static const TypeName s_Name("DabbetBuck");
    return s_Name;
}

const TypeName& SpawnPointClassName()
{
    static const TypeName s_Name("DabbetHunterSpawnPoint");
    return s_Name;
}

// Enters one class in two registries under the same id, as a tutorial page and as a plain node.
// The answer is true only when both entries succeeded.
template <class T>
bool RegisterStep()
{
    const TypeId& id = T::GetStaticTypeName().id;
    bool registered = RegisterNodeType<T, TutorialPage>(id);
    // The node registration stands left of && so that it runs even when the page registration
    // failed.
    return RegisterNodeType<T, KestNode>(id) && registered;
}
} // namespace

// ---------------------------------------------------------------------------
// The common step
// ---------------------------------------------------------------------------

DabbetHunterTutorialStep::DabbetHunterTutorialStep() : m_CompletionTimer(0.0f), m_Phase(kWaiting) {}

DabbetHunterTutorialStep::~DabbetHunterTutorialStep() {}

int DabbetHunterTutorialStep::LoadPage(const char* dir, int depthOffset, bool blockLowerLayers,
                                       const char* filterStateName, const TypeId& filterSender,
                                       const TypeId& filterMessage)
{
    return TutorialPage::Load(dir, depthOffset, blockLowerLayers, filterStateName, filterSender, filterMessage);
}

// The pointer comes after a successful page load and cannot make it fail: when no spawn point
// matches, the answer is still 1 and m_bTargetPlaced stays false.
int DabbetHunterTutorialStep::Load(const char* dir, int depthOffset, bool blockLowerLayers,
                                   const char* filterStateName, const TypeId& filterSender,
                                   const TypeId& filterMessage)
{
    if (!LoadPage(dir, depthOffset, blockLowerLayers, filterStateName, filterSender, filterMessage))
        return AnswerForFailedLoad();
    if (const char* spawnName = GetPointerSpawnName())
        PlacePointer(spawnName);
    return 1;
}

void DabbetHunterTutorialStep::PlacePointer(const char* spawnName)
{
    KestSceneNode* pointer = m_Arena.FindChild(TypeId('s', 'c', 'n', 'n'), 0, *KestSceneNode::StaticType());
    if (!pointer || !GetGameObjectServices()->FindWorldState())
        return;
    GameObject* found = nullptr;
    // The callback cannot stop the walk, so the test of found keeps the first match when several
    // spawn points share the name. The cast relies on the class id passed here selecting game
    // objects.
    ForEachLiveObject(SpawnPointClassName().id, [&](ResourceContainer* object) {
        GameObject* spawnPoint = static_cast<GameObject*>(object);
        const KestString name = spawnPoint->GetName();
        if (!found && name.CStr() && std::strcmp(name.CStr(), spawnName) == 0)
            found = spawnPoint;
    });
    if (!found)
        return;
    const float* position = found->GetWorldPosition();
    m_TargetPosition = Vector2(position[0], position[1]);
    m_bTargetPlaced = true;
    pointer->SetPosition(m_TargetPosition.x, m_TargetPosition.y);
}

int DabbetHunterTutorialStep::Update()
{
    if (!TutorialPage::Update())
        return 0;
    if (m_Phase == kWaiting && IsGoalReached())
        m_Phase = kGoalReached;
    if (m_Phase == kGoalReached)
    {
        m_CompletionTimer = GetGoalCompleteDelay();
        m_Phase = kCountingDown;
    }
    if (m_Phase == kCountingDown)
    {
        m_CompletionTimer -= RawFrameSeconds();
        if (m_CompletionTimer <= 0.0f)
        {
            // Leaving the countdown phase first means OnGoalComplete runs once; later updates
            // match none of the phase tests.
            m_Phase = kFinished;
            OnGoalComplete();
            m_bNextPressed = true;
        }
    }
    return 1;
}

WeaponHandle* FindPlayerWeapon()
{
    GameObject* player = GetGameObjectServices()->GetPlayerCharacter();
    GameCharacter* character = player ? player->AsCharacter() : nullptr;
    WeaponSlotEntry* entry = character ? character->GetWeaponSlot(0).GetFirstEntry() : nullptr;
    return entry ? entry->GetWeapon() : nullptr;
}

// Stops one round short of full because DabbetHunterPressReload waits for a full cartridge, and a
// complete refill would meet that goal without a reload. With a cartridge of 5, an ammo count of 2
// becomes 4, while 4 or 5 is left as it is.
void TopUpPlayerWeapon()
{
    WeaponHandle* weapon = FindPlayerWeapon();
    if (!weapon || weapon->GetState() != kSceneNodePlaying)
        return;
    // The round a shot took stays gone while the bolt is worked: the gun box shows that the
    // press fired before the top-up puts it back.
    if (weapon->GetFireState() == WeaponHandle::kFireStateFiring ||
        weapon->GetFireState() == WeaponHandle::kFireStateReloadWait)
        return;
    const int32_t shortOfFull = weapon->GetCartridgeSize() - 1;
    if (weapon->GetAmmo() < shortOfFull)
        weapon->SetAmmo(shortOfFull);
}

// ---------------------------------------------------------------------------
// The ten steps
// ---------------------------------------------------------------------------

bool DabbetHunterTutorialDragControls::RegisterType() { return RegisterStep<DabbetHunterTutorialDragControls>(); }
bool DabbetHunterDoubleTapZoomIn::RegisterType() { return RegisterStep<DabbetHunterDoubleTapZoomIn>(); }
bool DabbetHunterPressFireToShoot::RegisterType() { return RegisterStep<DabbetHunterPressFireToShoot>(); }
bool DabbetHunterPressFireAgainToKill::RegisterType() { return RegisterStep<DabbetHunterPressFireAgainToKill>(); }
bool DabbetHunterDoubleTapZoomOut::RegisterType() { return RegisterStep<DabbetHunterDoubleTapZoomOut>(); }
bool DabbetHunterPressReload::RegisterType() { return RegisterStep<DabbetHunterPressReload>(); }
bool DabbetHunterKillFinalBuck::RegisterType() { return RegisterStep<DabbetHunterKillFinalBuck>(); }
bool DabbetHunterSwitchWeapon::RegisterType() { return RegisterStep<DabbetHunterSwitchWeapon>(); }
bool DabbetHunterDoeWarning::RegisterType() { return RegisterStep<DabbetHunterDoeWarning>(); }
bool DabbetHunterRestartLevel::RegisterType() { return RegisterStep<DabbetHunterRestartLevel>(); }

bool DabbetHunterTutorialDragControls::FindCrosshair(Vector2* position)
{
    World* world = GetGameObjectServices()->FindWorldState();
    HUD* hud = world ? world->GetCurrentLevelHUD() : nullptr;
    if (!hud)
        return false;
    // The 0 asks for world coordinates, the space in which IsGoalReached compares the crosshair
    // with the spawn point.
    hud->GetCrosshairPosition(position, 0);
    return true;
}

// Compares squares to avoid a root. An offset of (20, 18) gives 400 + 324 = 724 and counts as
// reached, (20, 19) gives 761 and does not. Success also moves the crosshair.
bool DabbetHunterTutorialDragControls::IsGoalReached()
{
    Vector2 crosshair;
    if (!FindCrosshair(&crosshair))
        return false;
    const float dx = crosshair.x - m_TargetPosition.x;
    const float dy = crosshair.y - m_TargetPosition.y;
    if (dx * dx + dy * dy > kReachedSquaredDistance)
        return false;
    SettleCrosshairOnTarget();
    return true;
}

void DabbetHunterTutorialDragControls::OnLeave()
{
    // Without a placed target there is no point to settle on, so the crosshair stays where the
    // player left it.
    if (m_bTargetPlaced)
        SettleCrosshairOnTarget();
}

void DabbetHunterTutorialDragControls::SettleCrosshairOnTarget()
{
    // The reach is wider than a buck's body is long from its middle: sights stopped at its
    // edge would stand beside the tail or the chest, where the next pages say they are on the
    // buck and ask for Fire. They settle on the point the arrow marks, the middle of the body,
    // and the pages after this one hold them there until Fire.
    World* world = GetGameObjectServices()->FindWorldState();
    HUD* hud = world ? world->GetCurrentLevelHUD() : nullptr;
    cGameBase* game = GetGame();
    // The target is a world point but the HUD is set in screen coordinates, hence the conversion.
    if (hud && game)
        hud->SetCrosshairPosition(game->WorldToScreen(m_TargetPosition));
}

int DabbetHunterDoubleTapZoomIn::Show()
{
    if (!TutorialPage::Show())
        return 0;
    GetHuntLevelLinks()->SlideInTopCentre();
    return 1;
}

// Tested against 1 here and against 0 when zooming out, so the answer given without a HUD meets
// neither goal.
bool DabbetHunterDoubleTapZoomIn::IsGoalReached()
{
    return GetHuntLevelLinks()->IsZoomCrosshairVisible() == 1;
}

int DabbetHunterPressFireToShoot::Show()
{
    if (!TutorialPage::Show())
        return 0;
    GetHuntLevelLinks()->SetControlButtonsActive(1, 0, 0);
    return 1;
}

// Any active creature below its full health will do, not just a buck. The refill hangs on this
// polling: it runs on each check that finds no wounded creature and ends with the goal.
bool DabbetHunterPressFireToShoot::IsGoalReached()
{
    GameCharacterMgr* characters = GetGameObjectServices()->GetCharacterMgr();
    if (characters)
    {
        for (GameCharacter* character : characters->GetCharacters())
        {
            if (character && character->IsActive() && !character->IsPlayer() &&
                character->GetHealth() < character->GetMaxHealth())
                return true;
        }
    }
    TopUpPlayerWeapon();
    return false;
}

int DabbetHunterPressFireAgainToKill::Show()
{
    if (!TutorialPage::Show())
        return 0;
    GetHuntLevelLinks()->SetControlButtonsActive(1, 0, 0);
    return 1;
}

// The kill count is not tied to this page, so a buck that fell to the previous page's shot
// completes the step at its first check.
bool DabbetHunterPressFireAgainToKill::IsGoalReached()
{
    if (GetHuntLevelLinks()->CountCreatureKills(BuckName()) >= 1)
        return true;
    TopUpPlayerWeapon();
    return false;
}

bool DabbetHunterDoubleTapZoomOut::IsGoalReached()
{
    // Only a HUD whose zoom crosshair has gone counts; without a HUD the step keeps waiting.
    return GetHuntLevelLinks()->IsZoomCrosshairVisible() == 0;
}

int DabbetHunterPressReload::Show()
{
    if (!TutorialPage::Show())
        return 0;
    HuntLevelLinks* links = GetHuntLevelLinks();
    links->SetControlButtonsActive(1, 0, 1);
    // The gun boxes show the rounds the reload fills; the time and the score stay in view, the
    // hunt going on after the tutorial by its clock.
    links->SetInfoPanelsActive(1, 1, 1);
    return 1;
}

// A cartridge that is already full meets the goal at once. The page's own state is tested before
// Pause so that a paused page is not paused again on later checks.
bool DabbetHunterPressReload::IsGoalReached()
{
    WeaponHandle* weapon = FindPlayerWeapon();
    if (!weapon || weapon->GetState() != kSceneNodePlaying)
        return false;
    // The hint stands aside while the cartridge changes.
    if (weapon->IsChangingCartridge() && GetState() == kSceneNodePlaying)
        Pause();
    return weapon->GetAmmo() == weapon->GetCartridgeSize();
}

int DabbetHunterKillFinalBuck::Show()
{
    if (!DabbetHunterTutorialStep::Show())
        return 0;
    // Set here as well as in Update, so the page does not appear with the wrong words before its
    // first update.
    ShowWordsForBucksToCome();
    return 1;
}

int DabbetHunterKillFinalBuck::Update()
{
    if (!DabbetHunterTutorialStep::Update())
        return 0;
    ShowWordsForBucksToCome();
    return 1;
}

void DabbetHunterKillFinalBuck::ShowWordsForBucksToCome()
{
    KestSceneNode* one = FindChild(TypeId('o', 'n', 'e', ' '), 1, TypeId());
    KestSceneNode* two = FindChild(TypeId('t', 'w', 'o', ' '), 1, TypeId());
    if (!one || !two)
        return;
    const bool noneYet = GetHuntLevelLinks()->CountCreatureKills(BuckName()) < 1;
    // Update calls this repeatedly, so visibility is touched only when it differs. With no kills
    // 'two ' shows and 'one ' is hidden; from the first kill on it is the reverse.
    if (one->IsVisible() == !noneYet && two->IsVisible() == noneYet)
        return;
    KestSceneNode::SetVisible(one, !noneYet);
    KestSceneNode::SetVisible(two, noneYet);
}

// The buck killed in the earlier lesson counts, so after that lesson one more is enough to bring
// the total to two.
bool DabbetHunterKillFinalBuck::IsGoalReached()
{
    return GetHuntLevelLinks()->CountCreatureKills(BuckName()) > 1;
}

void DabbetHunterKillFinalBuck::OnGoalComplete()
{
    GetHuntLevelLinks()->CompleteLevel(1, 1, 1);
}

// The watch is handed over before the base handles the button, and with this page's own delay, so
// the level waits as long after the kill as the page would have. A page past waiting has already
// seen the second buck and does not hand over.
int DabbetHunterKillFinalBuck::HandleMessage(const TypeId* sender, const TypeId* message)
{
    static const TypeId kHide('h', 'i', 'd', 'e');
    static const TypeId kOkay('o', 'k', 'a', 'y');
    if (sender && message && *message == ButtonReleaseMessageId() && (*sender == kHide || *sender == kOkay))
    {
        if (m_Phase == kWaiting)
            GetHuntLevelLinks()->WatchForFinalBuck(GetGoalCompleteDelay());
        if (*sender == kHide)
            return DabbetHunterTutorialStep::HandleMessage(&kOkay, message);
    }
    return DabbetHunterTutorialStep::HandleMessage(sender, message);
}

// The okay flag is read before the base handles the message, so a repeated release that finds it
// set does not retry again. Without a game the retry is skipped but the page still gets the
// message.
int DabbetHunterRestartLevel::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (sender && message && *sender == TypeId('o', 'k', 'a', 'y') && *message == ButtonReleaseMessageId() &&
        !m_bOkayPressed)
    {
        if (cGameBase* game = GetGame())
            game->RetryLevel();
    }
    return DabbetHunterTutorialStep::HandleMessage(sender, message);
}
