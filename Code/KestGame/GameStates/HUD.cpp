/*
 * Keeps the in-level HUD alive between the level, the shop and the player's fingers. Init builds
 * it in a fixed order: layout, the stick found inside that layout, crosshair, control system, shop
 * listener and engine timer. From then on messages drive it: HandleMessage turns 'time' into Tick,
 * which steps the active flying items, and an item that arrives reports back through Finish to its
 * listener and to the HUD. Shop events come in by a number looked up in a process-wide map, so a
 * late event cannot touch a dead HUD. Crosshair movement is separate: the drag and stick methods
 * run only when called from outside.
 */
#include "KestGame/GameStates/HUD.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/Input/AnalogueStick.h"
#include "KestGame/Objects/Input/VirtualControlSystem.h"

#include <cmath>
#include <map>

namespace
{
// HandleMessage compares the first of these ids with the message and the next three with the
// sender. The last one is the name of the stick node looked up in the layout.
const TypeId kTimeId('t', 'i', 'm', 'e');
const TypeId kLevelSenderId('l', 'e', 'v', 'l');
const TypeId kPauseId('p', 'a', 'u', 's');
const TypeId kRestartId('r', 'e', 's', 't');
const TypeId kStickName('v', 'a', 's', 't');

// AddFlyingItem converts its angular arguments once with this factor, so SeekToHUDItem works in
// radians throughout; 90 degrees become about 1.5708.
const float kHUDDegreesToRadians = 0.017453292f;
/// Squared distance at which a seek item has arrived.
const float kArrivalDistanceSquared = 75.0f;
/// Speed of a seek item when it starts.
const float kSeekStartSpeed = 200.0f;

// Prefers the current engine's graphics and falls back to the global accessor when there is no
// engine or it has none. Callers still check the result for null.
KestGraphics* Graphics()
{
    EngineCore* engine = GetEngine();
    return engine && engine->GetGraphics() ? engine->GetGraphics() : GetEngineGraphics();
}

// Built on the first call, so it does not depend on the initialisation order of statics in other
// source files.
const TypeName& CoinName()
{
    static const TypeName s_Name("Coin");
    return s_Name;
}

/// The live HUDs by the id the shop knows them by.
std::map<uint32_t, HUD*>& RegisteredHUDs()
{
    static std::map<uint32_t, HUD*> s_HUDs;
    return s_HUDs;
}

float Length(const Vector2& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}
} // namespace

// ---------------------------------------------------------------------------
// TransitionToHUDItem
// ---------------------------------------------------------------------------

TransitionToHUDItem::TransitionToHUDItem()
    : m_Key('?', '?', '?', '?'), m_bActive(false), m_FirstScale(1.0f), m_SecondScale(1.0f), m_Payload(0),
      m_CurrentScale(1.0f)
{
}

TransitionToHUDItem::~TransitionToHUDItem()
{
}

const TypeName& TransitionToHUDItem::StaticTypeName()
{
    static const TypeName s_Name("TransitionToHUDItem");
    return s_Name;
}

// Unlike Stop, this leaves the active flag and the listener as they are.
void TransitionToHUDItem::OnLastStrongRelease()
{
    m_Sprite.Pause();
}

// Clearing the active flag is what gives the slot back: AddFlyingItem takes the first seek item
// whose flag is off. Key, target and payload keep their old values until the next start overwrites
// them.
void TransitionToHUDItem::Stop()
{
    m_Listener = nullptr;
    m_bActive = false;
    m_Sprite.Pause();
}

// Reports first and stops last. While the callbacks run the item still counts as active, so a
// listener that starts a new flight from inside its handler gets another slot and cannot overwrite
// the key being passed here.
void TransitionToHUDItem::Finish(HUD* hud)
{
    // The static call names the base class, so listeners see "TransitionToHUDItem" as the sender
    // whichever subclass arrived.
    const TypeId* sender = &StaticTypeName().id;
    // The reference is weak: a listener destroyed during the flight reads as null and is skipped,
    // while the HUD is still told.
    if (KestNode* listener = m_Listener.Get())
        listener->HandleMessage(sender, &m_Key);
    if (hud)
    {
        // A message carries only two ids and has no room for an amount, so coins go through a
        // direct call that hands over the payload.
        if (m_Key == CoinName().id)
            hud->OnCoinArrived(m_Payload);
        else
            hud->HandleMessage(sender, &m_Key);
    }
    Stop();
}

const TypeName& LerpToHUDItem::StaticTypeName()
{
    static const TypeName s_Name("LerpToHUDItem");
    return s_Name;
}

// Sets only the flight's state. The sprite gets its position and scale from the first Update, so
// it has to exist before then.
void LerpToHUDItem::Start(KestNode* listener, const TypeId& key, const Vector2& start, const Vector2& target,
                          float duration, float firstScale, float secondScale, int32_t payload)
{
    m_Listener = listener;
    m_Key = key;
    m_Start = start;
    m_Position = start;
    m_Target = target;
    m_Duration = duration;
    m_Elapsed = 0.0f;
    m_FirstScale = firstScale;
    m_SecondScale = secondScale;
    m_CurrentScale = firstScale;
    m_Payload = payload;
    m_bActive = true;
}

void LerpToHUDItem::Update(HUD* hud)
{
    if (!hud || !m_bActive)
        return;
    const float dt = GetStateFrameSeconds();
    // Clamping to the duration keeps the sine argument within a quarter turn; beyond it the item
    // would start to fly back.
    m_Elapsed = std::min(std::max(m_Elapsed + dt, 0.0f), m_Duration);
    // A flight without duration has arrived.
    const float e = m_Duration > 0.0f ? FastSin(m_Elapsed / m_Duration * 1.5707964f) : 1.0f;
    // Blends start and target by e. Halfway through the time e is sin(45 degrees), about 0.707, so
    // the item has already covered some 71 percent of the way and slows down towards the end.
    m_Position = Vector2(e * m_Target.x + (1.0f - e) * m_Start.x, e * m_Target.y + (1.0f - e) * m_Start.y);
    m_CurrentScale = e * m_SecondScale + (1.0f - e) * m_FirstScale;
    m_Sprite.SetPosition(m_Position.x, m_Position.y);
    m_Sprite.SetScale(m_CurrentScale);
    // The tolerance allows for an approximate sine that may not reach 1 exactly. It also ends the
    // flight slightly early: e passes 0.999 at about 97 percent of the duration.
    if (e > 1.0f || std::fabs(e - 1.0f) <= 0.001f)
        Finish(hud);
}

SeekToHUDItem::SeekToHUDItem()
    : m_bShrinkMode(false), m_Acceleration(0.0f), m_MaxSpeed(0.0f), m_AngularAcceleration(0.0f),
      m_MaxAngularSpeed(0.0f), m_AngularSpeed(0.0f), m_InitialDistance(0.0f)
{
}

const TypeName& SeekToHUDItem::StaticTypeName()
{
    static const TypeName s_Name("SeekToHUDItem");
    return s_Name;
}

// Each step speeds the item up along its present heading, turns that heading towards the target by
// a limited angle, caps the speed, moves, and then derives the scale from the distance left.
void SeekToHUDItem::Update(HUD* hud)
{
    if (!hud || !m_bActive)
        return;
    const float dt = GetStateFrameSeconds();
    const Vector2 toTarget(m_Target.x - m_Position.x, m_Target.y - m_Position.y);
    const float distance = Length(toTarget);
    // The limit is squared, so arrival means within about 8.66 units. Returning here also
    // guarantees a non-zero distance for the divisions below.
    if (distance * distance <= kArrivalDistanceSquared)
    {
        // Started at (or already on) its target: there is no direction to steer by.
        m_Position = m_Target;
        m_Sprite.SetPosition(m_Position.x, m_Position.y);
        Finish(hud);
        return;
    }
    float speed = Length(m_Velocity);
    // An item at rest has no heading of its own and takes the direction to the target instead.
    Vector2 u = speed > 0.0f ? Vector2(m_Velocity.x / speed, m_Velocity.y / speed) : Vector2(toTarget.x / distance, toTarget.y / distance);
    m_Velocity = Vector2(m_Velocity.x + dt * m_Acceleration * u.x, m_Velocity.y + dt * m_Acceleration * u.y);
    const Vector2 e(toTarget.x / distance, toTarget.y / distance);

    const float velocityAngle = std::atan2(m_Velocity.y, m_Velocity.x);
    // The difference of two atan2 results can be almost a full turn, so it is wrapped to the
    // shorter way round. Target at 170 degrees and heading at -170 give 340, which becomes -20.
    float turn = std::atan2(e.y, e.x) - velocityAngle;
    while (turn > 3.14159265f)
        turn -= 6.2831853f;
    while (turn < -3.14159265f)
        turn += 6.2831853f;
    // The turning rate builds up from 0 to its maximum, so an item bends gently at first and more
    // sharply later.
    m_AngularSpeed = std::min(std::max(m_AngularSpeed + dt * m_AngularAcceleration, 0.0f), m_MaxAngularSpeed);
    float step = dt * m_AngularSpeed;
    // Never turns past the target direction; otherwise the heading would swing from side to side
    // around it.
    if (step >= std::fabs(turn))
        step = std::fabs(turn);
    const float angle = velocityAngle + (turn < 0.0f ? -step : step);
    // The cap applies after the acceleration and also to the starting speed of 200: with a maximum
    // of 150 the item already moves at 150 in its first step.
    speed = std::min(Length(m_Velocity), m_MaxSpeed);
    m_Velocity = Vector2(std::cos(angle) * speed, std::sin(angle) * speed);

    const Vector2 old = m_Position;
    m_Position = Vector2(m_Position.x + dt * m_Velocity.x, m_Position.y + dt * m_Velocity.y);
    const Vector2 before(m_Target.x - old.x, m_Target.y - old.y);
    const Vector2 after(m_Target.x - m_Position.x, m_Target.y - m_Position.y);
    // A negative dot product means that the target lay ahead before the move and lies behind after
    // it. With 10 units to go and a step of 15 the product is 10 * -5, so the item snaps onto the
    // target instead of circling back.
    if (before.x * after.x + before.y * after.y < 0.0f)
        m_Position = m_Target;
    m_Sprite.SetPosition(m_Position.x, m_Position.y);

    const Vector2 left(m_Target.x - m_Position.x, m_Target.y - m_Position.y);
    const float remaining = Length(left);
    // Share of the way still left, 1 at the start and 0 on the target. The checks avoid dividing
    // by a zero starting distance.
    const float r = (remaining > 0.0f && m_InitialDistance > 0.0f) ? remaining / m_InitialDistance : 0.0f;
    if (m_bShrinkMode)
    {
        // Shrinks from the first scale to 0.35 at the halfway point, then runs to the second
        // scale. With scales 1 and 0.5, a quarter of the way gives 0.5 + 0.5 * 0.35 = 0.675 and
        // three quarters give 0.25 + 0.175 = 0.425.
        const float q = 1.0f - r;
        if (q <= 0.5f)
            m_CurrentScale = m_FirstScale * (1.0f - 2.0f * q) + 2.0f * q * 0.35f;
        else
        {
            const float q2 = (q - 0.5f) * 2.0f;
            m_CurrentScale = m_SecondScale * q2 + (1.0f - q2) * 0.35f;
        }
    }
    else
    {
        const float o = std::max(0.0f, std::min(r, m_InitialDistance));
        m_CurrentScale = (1.0f - o) * m_FirstScale + o * m_SecondScale;
    }
    m_Sprite.SetScale(m_CurrentScale);
    // Tested again after the move, so an item that comes within range reports in the same frame
    // and not one later.
    if (left.x * left.x + left.y * left.y <= kArrivalDistanceSquared)
        Finish(hud);
}

// ---------------------------------------------------------------------------
// HUD
// ---------------------------------------------------------------------------

HUD::HUD()
    : m_bVisible(false), m_Anchors(this, 0.3075f, 0.8f), m_bButtonPressed(false), m_bCallbacksRegistered(false),
      m_RegistrationId(0), m_ListenedShop(nullptr), m_DraggingTouch(-1)
{
    for (int i = 0; i < kTouchCount; ++i)
        m_TouchWasDown[i] = false;
}

// Runs the release steps itself, so a HUD destroyed without a final release still leaves the shop
// and the id map. After a normal release the repeat finds no callbacks and no registration id and
// does nothing there. In a destructor the call reaches this class's version, not an override.
HUD::~HUD()
{
    OnLastStrongRelease();
    m_ControlSystem = nullptr;
    m_Stick = nullptr;
    m_Timer.Unbind();
}

const TypeName& HUD::StaticTypeName()
{
    static const TypeName s_Name("HUD");
    return s_Name;
}

// The layout must come first because the stick is looked up on one of its anchors.
void HUD::Init(int reload)
{
    (void)reload;
    LoadLayout(0);
    BindAnalogueStick();
    LoadCrosshair();
    const TypeName& type = GetControlSystemType();
    // Created by type name, so a subclass swaps in its own control system by overriding
    // GetControlSystemType. A null result leaves the HUD without one, which is why its users test
    // the reference.
    VirtualControlSystem* controls =
        NodeTypeRegistry<VirtualControlSystem>::Instance().Create(KEST_ALLOC_TAG, type.id, nullptr);
    m_ControlSystem = controls;
    if (controls)
    {
        controls->Init();
        controls->m_bManaged = true;
        controls->m_bHeapOwned = true;
    }
    RegisterWithGame();
    // Without an engine no timer is bound, so no 'time' messages come from it and flying items
    // stay where they are.
    if (GetEngine())
        m_Timer.BindEngineTimer(6, this);
}

void HUD::LoadLayout(int reload)
{
    (void)reload;
    cGameBase* game = GetGame();
    // Camera 1 is also the one LoadCrosshair and GetTouchToHudScale use; layout, crosshair and
    // touch scaling must agree on it to share the same units.
    m_Anchors.Load("UI//HUD//HUD", 0, game ? game->GetCamera(1) : nullptr, 0);
    // The layout's pictures and texts are drawn once played; what a HUD keeps hidden it pauses
    // or slides out itself.
    m_Anchors.PlayAnchors();
}

void HUD::BindAnalogueStick()
{
    SlideTransitionNode* anchor = m_Anchors.FindAnchor(0, 2);
    // Asking for the AnalogueStick type is what makes the downcast below valid. A layout without
    // the stick leaves the reference null, and the code that uses the stick then does nothing.
    KestSceneNode* found = anchor ? anchor->FindChild(kStickName, 0, *AnalogueStick::StaticType()) : nullptr;
    AnalogueStick* stick = static_cast<AnalogueStick*>(found);
    m_Stick = stick;
    if (stick)
        stick->Init();
}

AnalogueStick* HUD::GetAnalogueStick() const
{
    // The reference is stored as a plain KestNode. The cast holds because BindAnalogueStick is the
    // only place that fills it, so keep it that way.
    return static_cast<AnalogueStick*>(m_Stick.Get());
}

bool HUD::LoadCrosshair()
{
    // Emptied first so that loading again does not stack a second crosshair on the old one. If the
    // file does not read, the node stays empty, and the drag and stick methods take a child count
    // of 0 as no crosshair.
    m_Crosshair.RemoveAllChildren();
    if (!m_Crosshair.LoadXml("UI/HUD/CrossHair.xml"))
        return false;
    // Drawn from the start: the HUD shows or hides its parts by their visibility.
    m_Crosshair.Play();
    cGameBase* game = GetGame();
    KestCamera* camera = game ? game->GetCamera(1) : nullptr;
    CameraBounds bounds;
    // Centres on the camera's bounds: left 0 and right 480 give x 240. Without a camera the old
    // position stays.
    if (camera && camera->GetOrthographic(bounds))
        m_Crosshair.SetPosition((bounds.left + bounds.right) * 0.5f, (bounds.bottom + bounds.top) * 0.5f);
    return true;
}

const TypeName& HUD::GetControlSystemType()
{
    static const TypeName s_Type("VirtualControlSystem");
    return s_Type;
}

void HUD::RegisterWithGame()
{
    cGameBase* game = GetGame();
    // Guards against adding the listener twice when Init runs again while still registered.
    if (!game || m_bCallbacksRegistered)
        return;
    // An id no HUD of the process held before: a report meant for a HUD that went never
    // reaches one that came after.
    static uint32_t s_LastId = 0;
    // Counting starts at 1, which leaves 0 to mean "not registered" in UnregisterFromGame.
    m_RegistrationId = ++s_LastId;
    // Entered before the listener is added, so a report that comes in straight away already finds
    // this HUD.
    RegisteredHUDs()[m_RegistrationId] = this;
    m_ListenedShop = &game->GetShop();
    m_ListenedShop->AddListener(&HUD::OnShopValue, m_RegistrationId);
    m_ListenedShop->AddDestructionObserver(&HUD::OnShopGone, m_RegistrationId);
    m_bCallbacksRegistered = true;
}

// Can be called repeatedly: with id 0 and no shop both branches are skipped. The map entry goes
// first, so from then on a report with this id finds nothing.
void HUD::UnregisterFromGame()
{
    if (m_RegistrationId)
        RegisteredHUDs().erase(m_RegistrationId);
    // From the shop the HUD was added to, whichever game is current now.
    if (m_bCallbacksRegistered && m_ListenedShop)
    {
        m_ListenedShop->RemoveListener(&HUD::OnShopValue, m_RegistrationId);
        m_ListenedShop->RemoveDestructionObserver(&HUD::OnShopGone, m_RegistrationId);
    }
    m_bCallbacksRegistered = false;
    m_ListenedShop = nullptr;
    m_RegistrationId = 0;
}

// The shop knows only the number. An id no longer in the map belongs to a HUD that has gone, and
// the value is dropped.
void HUD::OnShopValue(uint32_t user, int value)
{
    std::map<uint32_t, HUD*>::iterator found = RegisteredHUDs().find(user);
    if (found != RegisteredHUDs().end())
        found->second->OnGameEvent(value);
}

// Forgets the shop so that UnregisterFromGame does not call into a destroyed object. The
// registration id stays, because it is still needed to erase the map entry.
void HUD::OnShopGone(uint32_t user)
{
    std::map<uint32_t, HUD*>::iterator found = RegisteredHUDs().find(user);
    if (found != RegisteredHUDs().end())
    {
        found->second->m_bCallbacksRegistered = false;
        found->second->m_ListenedShop = nullptr;
    }
}

void HUD::OnLastStrongRelease()
{
    std::multiset<std::pair<ReleaseCallback, void*> > callbacks;
    // Swapped into a local set before any call, so a callback may add or remove entries without
    // disturbing this loop, and a second release does not call the same ones again. Removing an
    // entry from inside a callback no longer stops it from running in this pass.
    callbacks.swap(m_ReleaseCallbacks);
    // The set is sorted by function and argument, so callbacks do not run in the order they were
    // added.
    for (const std::pair<ReleaseCallback, void*>& callback : callbacks)
        callback.first(callback.second);
    RemoveAllChildren();
    UnregisterFromGame();
}

void HUD::AddReleaseCallback(ReleaseCallback function, void* argument)
{
    // A multiset keeps duplicates: the same pair added twice is called twice and must be removed
    // twice.
    if (function)
        m_ReleaseCallbacks.insert(std::make_pair(function, argument));
}

void HUD::RemoveReleaseCallback(ReleaseCallback function, void* argument)
{
    std::multiset<std::pair<ReleaseCallback, void*> >::iterator found =
        m_ReleaseCallbacks.find(std::make_pair(function, argument));
    // Erases through the iterator to drop a single entry; erasing by value would drop every equal
    // pair.
    if (found != m_ReleaseCallbacks.end())
        m_ReleaseCallbacks.erase(found);
}

// Returns 1 only when a pause or restart button is accepted; the other paths return 0, even if the
// message had an effect.
int HUD::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!message)
        return 0;
    cGameBase* game = GetGame();
    World* world = game ? game->FindWorldState() : nullptr;
    // This guard covers 'time' as well, so without a current level flying items freeze instead of
    // arriving.
    if (!game || !world || !game->GetLevelMgr().GetCurrentLevel())
        return 0;
    // The items step before the control system receives the same 'time' message. Tick also clears
    // the pressed flag, so a press stays visible until the end of the next step.
    if (*message == kTimeId)
        Tick(world);
    if (VirtualControlSystem* controls = m_ControlSystem.Get())
        controls->HandleMessage(sender, message);
    // Set before the sender is checked, so a press counts whoever sent it, even with a null
    // sender.
    if (*message == ButtonDownMessageId())
        m_bButtonPressed = true;
    if (!sender)
        return 0;
    if (*sender == kLevelSenderId)
    {
        if (*message == GameStateDeactivateId())
            Hide();
        else if (*message == GameStateReactivateId())
            Show();
        return 0;
    }
    if ((*sender == kPauseId || *sender == kRestartId) && world->IsActive())
    {
        // The buttons work only while the HUD is at rest and at least partly on screen. A single
        // sliding anchor refuses the press, so the scan must go on after the first usable anchor
        // is found.
        SlideTransitionNode* first = nullptr;
        for (int row = 0; row < ScreenAlignedNodes::kRowCount; ++row)
        {
            for (int column = 0; column < ScreenAlignedNodes::kColumnCount; ++column)
            {
                SlideTransitionNode* anchor = m_Anchors.FindAnchor(column, row);
                if (!anchor)
                    continue;
                if (IsAnchorSliding(anchor))
                    return 0;
                if (!first && !IsAnchorSlidOff(anchor))
                    first = anchor;
            }
        }
        // With every anchor slid off there is no visible button that could have been pressed.
        if (!first)
            return 0;
        // Other messages from these buttons count as handled, but only a press pauses or restarts.
        if (*message != ButtonDownMessageId())
            return 1;
        if (*sender == kRestartId)
            game->RequestStartLevel(0);
        else
            world->PauseLevel();
        game->PlayButtonSound(*sender);
        return 1;
    }
    return 0;
}

int HUD::HandleCommand(int argc, const char* const* argv)
{
    if (!argv || !argv[0])
        return 0;
    const TypeName message(argv[0]);
    // Here argc is not a count: its value becomes the first half of the sender's id, and the
    // entries after argv[0] are not read.
    const TypeId sender(uint32_t(argc), 0);
    return HandleMessage(&sender, &message.id);
}

void HUD::Tick(World* world)
{
    (void)world;
    // Both pools share the index range. A flight started by an arrival in this loop moves in the
    // same step if its slot is still ahead, otherwise in the next one.
    for (int i = 0; i < kItemCount; ++i)
    {
        if (m_LerpItems[i].IsActive())
            m_LerpItems[i].Update(this);
        if (m_SeekItems[i].IsActive())
            m_SeekItems[i].Update(this);
    }
    // The hook runs before the flag is cleared, so an override can still see a press made since
    // the last step.
    TickHook();
    m_bButtonPressed = false;
}

// Items in flight are dropped without reporting, so coins still on their way do not reach
// OnCoinArrived.
void HUD::ResetFlyingItems()
{
    for (int i = 0; i < kItemCount; ++i)
    {
        m_LerpItems[i].Stop();
        m_SeekItems[i].Stop();
    }
}

// Leaves flying items alone; ResetFlyingItems is the separate call for those. Because the touch
// history is cleared, a finger still held down counts as newly landed at the next drag call and
// can take the crosshair again.
void HUD::Reset(int argument)
{
    (void)argument;
    if (VirtualControlSystem* controls = m_ControlSystem.Get())
        controls->ResetControls();
    m_bButtonPressed = false;
    m_DraggingTouch = -1;
    for (int i = 0; i < kTouchCount; ++i)
        m_TouchWasDown[i] = false;
}

void HUD::Play()
{
    // The flag changes before the hook, so an OnPlay override already reads the HUD as visible.
    m_bVisible = true;
    OnPlay();
}

void HUD::Pause()
{
    m_bVisible = false;
    OnPause();
}

// The stick appears only with the virtual pad and only when the player's current behaviour uses
// it. Without a player or behaviour it stays as it was.
void HUD::OnPlay()
{
    AnalogueStick* stick = GetAnalogueStick();
    cGameBase* game = GetGame();
    if (!stick || !game || game->GetControlMethod() != kControlVirtualPad)
        return;
    // The player's behaviour says whether it steers with the stick.
    GameCharacter* player = game->GetPlayerCharacter();
    behaviour* current = player ? player->GetCurrentBehaviour() : nullptr;
    if (current && current->UsesAnalogueStick())
        stick->Activate();
}

void HUD::OnPause()
{
    // No check of the control method here: a stick shown earlier must go even if the player has
    // switched methods since.
    if (AnalogueStick* stick = GetAnalogueStick())
        stick->Deactivate();
}

bool HUD::AddFlyingItem(KestNode* listener, const char* spriteName, const float colour[4], const TypeId& key,
                        const Vector2& start, const Vector2& unused, float acceleration, float maxSpeed,
                        float angularAcceleration, float maxAngularSpeed, float firstScale, float secondScale,
                        int32_t payload, bool requireTarget, bool shrinkMode)
{
    (void)unused;
    for (int i = 0; i < kItemCount; ++i)
    {
        SeekToHUDItem& item = m_SeekItems[i];
        if (item.IsActive())
            continue;
        // The slot is still marked idle at this point, so returning false here or at the target
        // check below leaves it free for the next caller.
        if (!spriteName || !CreateItemSprite(&item.m_Sprite, spriteName))
            return false;
        item.m_Key = key;
        // GetTargetPosition may leave this untouched, so (0, 0) stands for "no counter for this
        // key". A required target really placed at the origin is refused as well.
        Vector2 target(0.0f, 0.0f);
        GetTargetPosition(key, &target);
        if (requireTarget && std::fabs(target.x) <= 0.0001f && std::fabs(target.y) <= 0.0001f)
            return false;
        if (colour)
            item.m_Sprite.SetTintColour(colour[0], colour[1], colour[2], colour[3]);
        item.m_Listener = listener;
        item.m_Start = start;
        item.m_Position = start;
        item.m_Target = target;
        item.m_FirstScale = firstScale;
        item.m_SecondScale = secondScale;
        item.m_CurrentScale = firstScale;
        item.m_bActive = true;
        item.m_Payload = payload;
        // Placed and scaled before it is played, so a reused sprite does not show up at its last
        // flight's end.
        item.m_Sprite.SetPosition(start.x, start.y);
        item.m_Sprite.SetScale(firstScale);
        item.m_Sprite.SetSortPriorityFromDepth();
        item.m_Sprite.SetRenderLayer(1);
        item.m_Sprite.RestartAnimation();
        item.m_Sprite.Play();
        const Vector2 d(target.x - start.x, target.y - start.y);
        const float distance = Length(d);
        // The divisor for the scale in SeekToHUDItem::Update; it must belong to this flight and
        // not to the slot's previous one.
        item.m_InitialDistance = distance;
        // An item started on its target has no direction: it arrives at its first update.
        item.m_Velocity = distance > 0.0f ? Vector2(d.x / distance * kSeekStartSpeed, d.y / distance * kSeekStartSpeed)
                                          : Vector2(0.0f, 0.0f);
        item.m_bShrinkMode = shrinkMode;
        item.m_Acceleration = acceleration;
        item.m_MaxSpeed = maxSpeed;
        item.m_AngularAcceleration = angularAcceleration * kHUDDegreesToRadians;
        item.m_MaxAngularSpeed = maxAngularSpeed * kHUDDegreesToRadians;
        // A reused slot would otherwise start with the turning rate its last flight had reached.
        item.m_AngularSpeed = 0.0f;
        return true;
    }
    return false;
}

void HUD::GetCrosshairPosition(Vector2* out, int mode)
{
    if (!out)
        return;
    *out = Vector2(0.0f, 0.0f);
    // Any other mode returns the zero already written, so the output is defined whenever the
    // pointer is valid.
    if (mode != 0 && mode != 1)
        return;
    const float* position = m_Crosshair.GetWorldPosition();
    Vector2 point(position[0], position[1]);
    // HUD to world: the same place in the world camera's view, wherever that camera stands
    // (its bounds alone leave out its position, and the hunt puts the crosshair back on the
    // HUD through both cameras each frame).
    if (mode == 0)
        if (cGameBase* game = GetGame())
            point = game->HudToWorld(point);
    *out = point;
}

void HUD::SetCrosshairPosition(const Vector2& position)
{
    const float xy[2] = {position.x, position.y};
    m_Crosshair.SetPosition2D(xy);
}

bool HUD::CreateItemSprite(KestSpriteHandle* sprite, const char* name)
{
    KestGraphics* graphics = Graphics();
    return graphics && graphics->CreateSprite(KEST_ALLOC_TAG, name, sprite);
}

bool HUD::IsTouchDown(int touch)
{
    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    if (!io)
        return false;
    TouchRecord record;
    io->GetTouch(&record, touch);
    return record.down != 0;
}

bool HUD::IsAnchorSliding(SlideTransitionNode* anchor)
{
    return IsPanelSliding(anchor);
}

bool HUD::IsAnchorSlidOff(SlideTransitionNode* anchor)
{
    return HasPanelArrivedOut(anchor);
}

bool HUD::GetTouchMovement(int touch, Vector2* movement)
{
    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    // Bounded by the input system's own touch count, as the index goes straight into its arrays.
    // On false the caller's vector is not written.
    if (!io || touch < 0 || touch >= IOInputState::kTouchCount)
        return false;
    const IOInputState& state = io->GetState();
    // Touches come in screen pixels, the crosshair lives in HUD units: on a screen larger than
    // the HUD's reference the finger's way is scaled down, so the sights move as far as the
    // finger or the mouse does whatever the window's size.
    const Vector2 scale = GetTouchToHudScale();
    *movement = Vector2(scale.x * (state.current[touch].x - state.previous[touch].x),
                        scale.y * (state.current[touch].y - state.previous[touch].y));
    return true;
}

Vector2 HUD::GetTouchToHudScale()
{
    cGameBase* game = GetGame();
    KestCamera* camera = game ? game->GetCamera(1) : nullptr;
    KestGraphics* graphics = Graphics();
    CameraBounds bounds;
    // Without a camera, graphics or orthographic bounds, pixels count as HUD units one to one.
    if (!camera || !graphics || !camera->GetOrthographic(bounds))
        return Vector2(1.0f, 1.0f);
    const float screenWidth = float(graphics->GetScreenWidth(5));
    const float screenHeight = float(graphics->GetScreenHeight(5));
    const float hudWidth = bounds.right - bounds.left;
    const float hudHeight = bounds.top - bounds.bottom;
    // Each axis is scaled separately and falls back to 1 on its own. A HUD 480 units wide on a 960
    // pixel screen gives 0.5, so a finger moving 100 pixels moves the crosshair by 50 units before
    // the gain.
    return Vector2(screenWidth > 0.0f && hudWidth > 0.0f ? hudWidth / screenWidth : 1.0f,
                   screenHeight > 0.0f && hudHeight > 0.0f ? hudHeight / screenHeight : 1.0f);
}

void HUD::DragCrosshairByTouch()
{
    if (m_Crosshair.GetChildCount() == 0)
        return;
    // Lets go before looking for a new finger, so another one can take over in the same call.
    if (m_DraggingTouch >= 0 && !IsTouchDown(m_DraggingTouch))
        m_DraggingTouch = -1;
    // Read once, so the search for a new finger and the stored history work from the same state.
    bool down[kTouchCount];
    for (int i = 0; i < kTouchCount; ++i)
        down[i] = IsTouchDown(i);
    bool taken = false;
    if (m_DraggingTouch < 0)
    {
        for (int i = 0; i < kTouchCount; ++i)
        {
            // Only a touch that lands now can start a drag. One that was claimed when it landed,
            // or that landed while another was dragging, has to lift and land again.
            if (!m_TouchWasDown[i] && down[i] && !IsTouchClaimed(i))
            {
                m_DraggingTouch = i;
                taken = true;
                break;
            }
        }
    }
    for (int i = 0; i < kTouchCount; ++i)
        m_TouchWasDown[i] = down[i];
    // A finger that has just landed has not moved yet: its slot's last position is that of
    // the finger before it, wherever that lifted.
    if (m_DraggingTouch < 0 || taken)
        return;
    Vector2 v;
    if (!GetTouchMovement(m_DraggingTouch, &v))
        return;
    const float frameSeconds = GetStateFrameSeconds();
    float gain = 1.0f;
    // Without a frame time there is no speed: the finger's own movement counts.
    if (frameSeconds > 0.0f)
    {
        // Finger speed in HUD units per second sets the gain, clamped to 800 and 2400. At 1600, h
        // is 0.5 and m is sin(-45 degrees) + 1, about 0.29, so the gain is 1.29: slow moves stay
        // precise and quick ones reach further.
        const float speed = FastSqrt(v.x * v.x + v.y * v.y) / frameSeconds;
        const float h = (std::min(std::max(speed, 800.0f), 2400.0f) - 800.0f) / 1600.0f;
        const float m = h <= 0.0f ? 0.0f : FastSin(h * 1.5707964f - 1.5707964f) + 1.0f;
        gain = 1.0f + m;
    }
    const Vector2 scale = GetScale();
    const float* position = m_Crosshair.GetPosition();
    const float xy[2] = {position[0] + scale.x * gain * v.x, position[1] + scale.y * gain * v.y};
    m_Crosshair.SetPosition2D(xy);
}

void HUD::MoveCrosshairWithStick()
{
    if (m_Crosshair.GetChildCount() == 0)
        return;
    cGameBase* game = GetGame();
    World* world = game ? game->FindWorldState() : nullptr;
    // The stick may belong to another HUD: with a world, the current level's HUD supplies it, and
    // this HUD's own stick serves only when there is no world. A world without a level HUD means
    // no movement.
    HUD* levelHud = world ? world->GetCurrentLevelHUD() : this;
    AnalogueStick* stick = levelHud ? levelHud->GetAnalogueStick() : nullptr;
    if (!stick)
        return;
    const Vector2 scale = GetScale();
    const float* position = m_Crosshair.GetPosition();
    // The step is per call and does not use the frame time: an axis at 0.5 moves the crosshair by
    // 3.5 units each time, so calling twice in a frame doubles its speed.
    const float xy[2] = {position[0] + scale.x * 7.0f * stick->GetAxisX(), position[1] + scale.y * 7.0f * stick->GetAxisY()};
    m_Crosshair.SetPosition2D(xy);
}
