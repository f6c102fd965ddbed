// The game object's small services: system objects made by name, floating numbers,
// coordinate conversions, on-screen tests, message filters, zoom and listener, the level
// offer schedule, the energy-refill hint and the debug seconds hand.

#include "KestGame/Manager/Game/cGameBase.h"

#include "KestGame/GameStates/HUD.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Systems/Particle/ParticleCreation.h"
#include "KestGame/Systems/Particle/ParticleHandle.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"
#include "KestGame/Systems/WeaponHandleManager.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"

#include <cmath>
#include <cstdio>

namespace
{
const char kUtilitiesTag[] = "KestGame/Manager/Game";

/// X and Y of the point through the screen matrix.
void ScreenXY(const Matrix4& screen, const Vector3& point, float* x, float* y)
{
    // The results are not divided by the fourth component. The edge tests below therefore compare
    // them with m_ScreenMatrix.m[15] and not with 1.
    Vector4 out;
    TransformPoint(out, screen, point);
    *x = out.x;
    *y = out.y;
}

/// The audio back end's listener (the audio system the sound handles use); nothing without one.
void PlaceAudioListener(const float position[3], const float forward[3], const float up[3])
{
    if (KestAudio* audio = GetSoundHandleAudio())
        audio->SetListener(position, forward, up);
}

/// The particle drawn at scale times the size its definition and depth give it (the scale
/// it keeps through its life; its own growth multiplies it).
void ScaleParticle(KestSceneNode* node, float scale)
{
    ParticleHandle* particle = NodeCast<ParticleHandle>(node);
    // A scale of exactly 1 would change nothing, so the particle is left alone, as is a node that
    // is not a ParticleHandle.
    if (!particle || scale == 1.0f)
        return;
    const Vector2& kept = particle->GetHeightScale();
    // Both parts are multiplied, which keeps the proportions: a kept scale of (2, 3) at scale 1.5
    // becomes (3, 4.5). UpdateScale comes after it, once the new value is stored.
    particle->SetHeightScale(Vector2(kept.x * scale, kept.y * scale));
    particle->UpdateScale();
}

/// Screen size of kind 5 (0 x 0 without graphics).
void ScreenSize(float* width, float* height)
{
    KestGraphics* graphics = GetEngineGraphics();
    *width = graphics ? float(graphics->GetScreenWidth(5)) : 0.0f;
    *height = graphics ? float(graphics->GetScreenHeight(5)) : 0.0f;
}
} // namespace

// ---------------------------------------------------------------------------
// Objects by name
// ---------------------------------------------------------------------------

WeaponHandle* cGameBase::NewWeaponHandle()
{
    return NewWeaponOfType(GetWeaponType());
}

WeaponHandleManagerHandle* cGameBase::NewWeaponHandleManager()
{
    return NewWeaponHandleManagerOfType(GetWeaponHandleManagerType());
}

// ---------------------------------------------------------------------------
// Floating numbers
// ---------------------------------------------------------------------------

int cGameBase::SpawnScoreParticle(const Vector2& position, int score, float scale)
{
    const char* path = score < 0 ? "Particles/NegativeScore/Definition.xml" : "Particles/Score/Score.xml";
    const Vector3 range(0.0f, 950.0f, 0.0f);
    // The local strong reference keeps the particle alive while it is scaled. The same vector is
    // passed twice, so the two range arguments are equal.
    KestStrongRef<KestSceneNode> particle =
        ::CreateParticle(path, Vector3(position.x, position.y, 0.0f), range, range, score, nullptr, false);
    ScaleParticle(particle.Get(), scale);
    return particle ? 1 : 0;
}

int cGameBase::SpawnDamageParticle(const Vector2& position, int damage, float scale)
{
    const Vector3 range(0.0f, 950.0f, 0.0f);
    KestStrongRef<KestSceneNode> particle = ::CreateParticle(
        "Particles/Damage/Definition.xml", Vector3(position.x, position.y, 0.0f), range, range, damage, nullptr, false);
    ScaleParticle(particle.Get(), scale);
    return particle ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Coordinates and on-screen tests
// ---------------------------------------------------------------------------

Vector2 cGameBase::PixelToHud(const Vector2& pixel)
{
    float width, height;
    ScreenSize(&width, &height);
    // Camera 1 is the HUD's and camera 0 the world's; the four conversions here differ in which
    // camera they use and in what direction. Without graphics the size passed on is 0 x 0.
    return PixelToCamera(m_Cameras[1], width, height, pixel);
}

Vector2 cGameBase::PixelToWorld(const Vector2& pixel)
{
    float width, height;
    ScreenSize(&width, &height);
    return PixelToCamera(m_Cameras[0], width, height, pixel);
}

// The result is in the HUD camera's coordinates, not in pixels. HudToWorld is the same conversion
// with the cameras swapped.
Vector2 cGameBase::WorldToScreen(const Vector2& point)
{
    return CameraToCamera(m_Cameras[0], m_Cameras[1], point);
}

Vector2 cGameBase::HudToWorld(const Vector2& point)
{
    return CameraToCamera(m_Cameras[1], m_Cameras[0], point);
}

int cGameBase::IsNotRightOfScreen(KestSceneNode* node, const float margin[3]) const
{
    if (!node)
        return 0;
    Vector3 minimum, maximum;
    node->CalculateBounds(minimum, maximum);
    // The margin is taken off before the transform, so it is in the units of the bounds. A node
    // starting at x 10 with a margin of 3 is tested as if it started at 7.
    if (margin)
        minimum = Vector3(minimum.x - margin[0], minimum.y - margin[1], minimum.z - margin[2]);
    float x, y;
    ScreenXY(m_ScreenMatrix, minimum, &x, &y);
    // The right edge lies where x equals m[15]. With m[15] at 1, a left side at 0.9 or at 1 gives
    // 1 and one at 1.2 gives 0; a node far off to the left also gives 1.
    return x <= m_ScreenMatrix.m[15] ? 1 : 0;
}

int cGameBase::IsPointRightOfScreenLeft(const Vector3& point) const
{
    float x, y;
    ScreenXY(m_ScreenMatrix, point, &x, &y);
    // With m[15] at 1, an x of -1 gives 1 and -1.1 gives 0. The right edge is not looked at, so a
    // point far to the right passes too.
    return x >= -m_ScreenMatrix.m[15] ? 1 : 0;
}

int cGameBase::IsPointAboveScreenBottom(const Vector3& point) const
{
    float x, y;
    ScreenXY(m_ScreenMatrix, point, &x, &y);
    return y >= -m_ScreenMatrix.m[15] ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Message filters
// ---------------------------------------------------------------------------

void cGameBase::AddMessageFilter(MessageFilter filter, void* context)
{
    // A null filter is refused because a null entry in this list stands for a removed one. The
    // same pair added twice is stored and called twice.
    if (filter)
        m_MessageFilters.push_back(std::make_pair(filter, context));
}

void cGameBase::RemoveMessageFilter(MessageFilter filter, void* context)
{
    // Filter and context must both match and only the first match goes, so a pair added twice
    // needs two removals.
    for (size_t i = 0; i < m_MessageFilters.size(); ++i)
    {
        if (m_MessageFilters[i].first == filter && m_MessageFilters[i].second == context)
        {
            // While filters run, the entry is emptied in place and dropped once the walk is over.
            if (m_FilterWalkDepth > 0)
                m_MessageFilters[i].first = nullptr;
            else
                m_MessageFilters.erase(m_MessageFilters.begin() + long(i));
            return;
        }
    }
}

int cGameBase::FilterStateMessage(GameState* state, const TypeId* sender, const TypeId* message)
{
    int filtered = 0;
    // Filters added by a filter wait for the next message; removed ones are skipped.
    const size_t count = m_MessageFilters.size();
    ++m_FilterWalkDepth;
    for (size_t i = 0; i < count && i < m_MessageFilters.size(); ++i)
    {
        // Copied, because the filter may add another one and so make the vector move its entries
        // during the call.
        const std::pair<MessageFilter, void*> entry = m_MessageFilters[i];
        // The walk goes on after a filter returns 1, so the later ones still see the message. Only
        // a return of exactly 1 counts as filtered.
        if (entry.first && entry.first(entry.second, state, sender, message) == 1)
            filtered = 1;
    }
    // A filter may start another walk by sending a message itself. Only the outermost walk
    // compacts, since moving entries in an inner one would shift them under the outer index. A
    // list of A, an emptied entry and C becomes A, C.
    if (--m_FilterWalkDepth == 0)
    {
        size_t kept = 0;
        for (size_t i = 0; i < m_MessageFilters.size(); ++i)
            if (m_MessageFilters[i].first)
                m_MessageFilters[kept++] = m_MessageFilters[i];
        m_MessageFilters.resize(kept);
    }
    return filtered;
}

// ---------------------------------------------------------------------------
// Zoom and listener
// ---------------------------------------------------------------------------

void cGameBase::SetZoom(float zoom)
{
    // Current zoom and target are set together so that no movement towards an older target is left
    // over, and the cameras follow at once. ResetZoom sets the same pair but does not update the
    // cameras itself.
    m_WorldZoom = zoom;
    m_WorldZoomTarget = zoom;
    UpdateCameras();
}

void cGameBase::ResetZoom()
{
    m_WorldZoom = 1.0f;
    m_WorldZoomTarget = 1.0f;
}

void cGameBase::UpdateAudioListener()
{
    // The listener sits at the centre of the world camera's view and looks along negative Z with Y
    // up, so it moves with the camera but does not turn.
    const float* centre = m_Cameras[0].GetViewCentre();
    const float position[3] = {centre[0], centre[1], centre[2]};
    const float forward[3] = {0.0f, 0.0f, -1.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    PlaceAudioListener(position, forward, up);
}

// ---------------------------------------------------------------------------
// Levels
// ---------------------------------------------------------------------------

int cGameBase::IsPlayingRunnerLevel()
{
    return m_LevelMgr.IsCurrentLevelInRunnerSet();
}

int32_t cGameBase::GetLevelPlayCounter(Level* level)
{
    (void)level;
    return 0;
}

void cGameBase::MarkLevelOffer()
{
    Level* level = m_LevelMgr.GetCurrentLevel();
    // The level, null included, is recorded together with its counter. ShouldOfferForLevel asks
    // with a pair built the same way, so the two calls must stay alike.
    m_LevelOffers.Mark(level, level ? GetLevelPlayCounter(level) : 0);
}

void cGameBase::ResetLevelOffer()
{
    MarkLevelOffer();
}

int cGameBase::ShouldOfferForLevel()
{
    Level* level = m_LevelMgr.GetCurrentLevel();
    return m_LevelOffers.ShouldOffer(level, level ? GetLevelPlayCounter(level) : 0);
}

int cGameBase::IsMissionTarget(const TypeId& characterName)
{
    MissionManager* missions = GetMissionManager();
    AchievementGroup* group = missions ? missions->GetCurrentGroup() : nullptr;
    // Only the first achievement of the current group is searched, so a death condition in a later
    // one does not make a character a target.
    Achievement* first = group ? group->GetAchievement(0) : nullptr;
    if (!first)
        return 0;
    for (CharacterDeathCondition* condition : first->GetChildrenOfType<CharacterDeathCondition>())
    {
        if (condition && TypeName(condition->GetCharacterName()).id == characterName)
            return 1;
    }
    return 0;
}

KestNode* cGameBase::GetCurrentLevelHud()
{
    World* world = m_LevelMgr.GetCurrentLevel() ? FindWorldState() : nullptr;
    return world ? world->GetCurrentLevelHUD() : nullptr;
}

int cGameBase::ShowEnergyRefillHint()
{
    if (!m_LevelMgr.GetCurrentLevel())
        return 0;
    KestNode* hud = GetCurrentLevelHud();
    if (!hud || !CanLevelHudTakeHint(hud) || !m_ActiveInventory)
        return 0;
    static const TypeName s_Refill("EnergyRefill");
    InventoryItem* refill = m_ActiveInventory->FindItem(s_Refill.id);
    if (!refill)
        return 0;
    static const TypeName s_Tutorial("EnergyRefillTutorial");
    static const TypeName s_None("NoEnergyRefills");
    static const TypeName s_Sender("BobSlider");
    // An empty stack and a rented item both lead to the "NoEnergyRefills" message. The result is 1
    // in either case, because it tells that a message was sent and not that a refill can be used.
    const bool usable = refill->GetItemCount() >= 1 && !refill->IsRented();
    hud->HandleMessage(&s_Sender.id, usable ? &s_Tutorial.id : &s_None.id);
    return 1;
}

// ---------------------------------------------------------------------------
// Debug seconds hand
// ---------------------------------------------------------------------------

void cGameBase::UpdateTiming()
{
    EngineCore* engine = GetEngine();
    if (!engine)
        return;
    const int64_t now = engine->GetClockTicks();
    if (!m_bTimingStarted)
    {
        m_bTimingStarted = true;
        m_TimingReference = now;
    }
    else if (engine->TicksToSeconds(now - m_TimingReference) >= 1.0)
    {
        // One step at most per call: after a pause of 5 seconds the counter moves by 1 and the
        // reference restarts from now. It runs from 0 to 59 and then returns to 0.
        m_TimingCounter = m_TimingCounter >= 59 ? 0 : m_TimingCounter + 1;
        m_TimingReference = now;
    }
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics)
        return;
    float width, height;
    ScreenSize(&width, &height);
    const float cx = width / 2.0f;
    const float cy = height / 2.0f;
    static const uint8_t kGreen[4] = {0, 255, 0, 255};
    graphics->DebugDrawCircle(cx, cy, 0.0f, 108.0f, 45.0f, kGreen, true);
    // Each count is 6 degrees. At 15 the angle is a quarter turn, so the sine is 1, the cosine 0,
    // and the line ends at (cx + 100, cy); at 0 it ends at (cx, cy + 100).
    const float angle = float(m_TimingCounter) * 2.0f * kPi / 60.0f;
    graphics->DebugDrawLine(cx, cy, 0.0f, cx + 100.0f * std::sin(angle), cy + 100.0f * std::cos(angle), 0.0f, kGreen);
}

// ---------------------------------------------------------------------------
// Pop-ups
// ---------------------------------------------------------------------------

GameState* cGameBase::CreateCoinsAwardedState(int kind, int amount, int counter, int showBackground)
{
    // Set up before it is returned as a raw pointer, and nothing here keeps hold of it. Any
    // nonzero showBackground counts as true.
    CoinsAwardedState* award = new CoinsAwardedState();
    award->Setup(kind, amount, counter, showBackground != 0);
    return award;
}
