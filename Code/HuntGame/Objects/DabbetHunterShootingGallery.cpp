/*
 * Runs the pop-up targets of a shooting gallery and the generator that shows them one at a time.
 * The generator makes its targets on refresh; each time it is played it picks one, resets it and
 * plays it. The target then advances on its own 'time' messages: it flips up, stands for a while,
 * flips down and pauses, and the generator takes that pause as the sign to pause too. The target's
 * body is switched on once it stands and off as it starts to go down. A hit with a known position
 * is scored by its distance from the ring centre, scaled by depth, and reported to the game
 * services and the hunt level links.
 */
#include "HuntGame/Objects/DabbetHunterShootingGallery.h"

#include "HuntGame/Objects/HuntGroundSort.h"
#include "HuntGame/Objects/HuntLevelLinks.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/Objects/DisplayNodes/NodeTiming.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
const char kHitSoundPath[] = "audio//effects//Components//TargetHit.ogg";
const char kBullseyeSoundPath[] = "audio//effects//Components//BullseyeTargetHit.ogg";

// Sprite playback modes: once forwards, once backwards.
const int kForwardOnce = 0;
const int kBackwardOnce = 2;
const TypeId kAnyType('?', '?', '?', '?');
} // namespace

// ---------------------------------------------------------------------------
// Target
// ---------------------------------------------------------------------------

DabbetHunterShootingGalleryTarget::DabbetHunterShootingGalleryTarget()
    : m_TargetState(kDone), m_UpTime(0.0f), m_HitScore(0)
{
}

DabbetHunterShootingGalleryTarget::~DabbetHunterShootingGalleryTarget() {}

bool DabbetHunterShootingGalleryTarget::RegisterType()
{
    return RegisterGameObjectCreators<DabbetHunterShootingGalleryTarget>();
}

int DabbetHunterShootingGalleryTarget::HandleMessage(const TypeId* sender, const TypeId* message)
{
    const int handled = LevelTimerModifier::HandleMessage(sender, message);
    // The state is read after the base has handled the message, so a change the base makes to it
    // counts at once. A target that is not playing does not advance, whatever its m_TargetState
    // says.
    if (message && *message == TypeId('t', 'i', 'm', 'e') && m_State == kSceneNodePlaying)
        Step(RawFrameSeconds());
    return handled;
}

void DabbetHunterShootingGalleryTarget::Play()
{
    LevelTimerModifier::Play();
    // The sprite is held still here because the first Step starts the flip itself, from kShow.
    if (KestSpriteHandle* sprite = m_TargetSprite.Get())
        sprite->Pause();
    m_TargetState = kShow;
}

void DabbetHunterShootingGalleryTarget::OnLevelEnter(World* world, Level* level)
{
    // The move must come before the sort lookup, which starts from the world position. The sort
    // position found here later gives the depth scale used for scoring.
    const float map[2] = {GetCentreX(), GetCentreY()};
    SetPosition2D(map);
    const float* position = GetWorldPosition();
    m_YSortPosition = FindGroundSortPosition(this, Vector2(position[0], position[1]));
    LevelTimerModifier::OnLevelEnter(world, level);
    if (KestSpriteHandle* sprite = m_TargetSprite.Get())
        sprite->Pause();
    // Switched off after the base's own entry work, so the target enters the level without an
    // active body; Step activates it when the flip up has ended.
    SetBodyActive(false);
}

void DabbetHunterShootingGalleryTarget::Kill()
{
    LevelTimerModifier::Kill();
    // Sends the target down from whatever state it was in. The flip back and the switching off of
    // the body are left to the next Step, which runs only while the target is playing.
    m_TargetState = kFlipDown;
}

float DabbetHunterShootingGalleryTarget::GetStayUpTime() const
{
    DabbetHunterShootingGalleryTargetInfo* info = GetInfo();
    // The kind is told by an exact, case-sensitive match of the definition's directory name;
    // without a definition the common time applies.
    return info && std::strcmp(info->m_DirName.CStr(), "Doe") == 0 ? kDoeUpTime : kUpTime;
}

// Advances the target by at most one state per call, except that kFlipDown runs on into
// kFlippingDown. Play and Kill only set the state; the sprite and the body follow here.
void DabbetHunterShootingGalleryTarget::Step(float frameSeconds)
{
    switch (m_TargetState)
    {
    case kShow:
        PlaySpriteOnce(kForwardOnce);
        m_TargetState = kFlippingUp;
        return;
    case kFlippingUp:
        // The body stays inactive for the whole flip, and the standing time starts from 0 only
        // once the flip is over.
        if (IsSpriteStopped())
        {
            m_UpTime = 0.0f;
            SetBodyActive(true);
            m_TargetState = kUp;
        }
        return;
    case kUp:
        m_UpTime += frameSeconds;
        if (m_UpTime >= GetStayUpTime())
            m_TargetState = kFlipDown;
        return;
    case kFlipDown:
        // The flip starts here once; later calls enter at kFlippingDown and merely wait. Falling
        // through matters for a target without a sprite: it counts as stopped and is paused in
        // this same call.
        PlaySpriteOnce(kBackwardOnce);
        SetBodyActive(false);
        m_TargetState = kFlippingDown;
        // fall through
    case kFlippingDown:
        if (IsSpriteStopped())
        {
            // This pause is what the generator waits for. It also ends the stepping until the next
            // Play.
            Pause();
            m_TargetState = kDone;
        }
        return;
    default:
        return;
    }
}

void DabbetHunterShootingGalleryTarget::PlaySpriteOnce(int playbackMode)
{
    KestSpriteHandle* sprite = m_TargetSprite.Get();
    if (!sprite)
        return;
    // Playback mode, frame and animation are all set afresh for each flip, since the same sprite
    // runs forwards and then backwards within one showing.
    sprite->SetPlaybackMode(playbackMode);
    sprite->ResetFrame();
    sprite->Play();
    sprite->RestartAnimation();
}

bool DabbetHunterShootingGalleryTarget::IsSpriteStopped() const
{
    KestSpriteHandle* sprite = m_TargetSprite.Get();
    // A missing sprite counts as stopped, so the target still passes through all its states
    // instead of waiting for an animation that cannot end.
    return !sprite || sprite->GetAnimationStatus() != 1;
}

void DabbetHunterShootingGalleryTarget::SetBodyActive(bool active)
{
    if (!HasBody())
        return;
    if (active)
        m_BodyNode->Activate();
    else
        m_BodyNode->Deactivate(true);
}

// The scale for the target's depth, found from its ground sort position and its own vertical
// extent: a bottom at 100 and a top at 400 are passed as 100 and a height of 300. Without a level,
// or when the services give no scale, sizes stay unscaled at 1.
float DabbetHunterShootingGalleryTarget::GetDepthScale()
{
    GameObjectServices* services = GetGameObjectServices();
    Level* level = services->GetCurrentLevel();
    const float bottom = GetBottomLeft().y;
    float scale = 1.0f;
    if (!level || !services->GetScaleForWorldPosY(level, bottom, GetTopRight().y - bottom, m_YSortPosition.y, &scale))
        return 1.0f;
    return scale;
}

void DabbetHunterShootingGalleryTarget::OnHit(KestNode* attacker, const TypeId* hitKind, const char* source,
                                              const Vector2* hitPosition, const Vector2* direction, int fromPlayer,
                                              int32_t damage)
{
    LevelTimerModifier::OnHit(attacker, hitKind, source, hitPosition, direction, fromPlayer, damage);
    // A hit without a position cannot be placed on the rings, so it is neither scored nor reported
    // here.
    if (hitPosition)
        ScoreHit(*hitPosition);
}

// Finds the ring that was hit, sets m_HitScore, plays the matching sound and reports the hit.
// Returns the sector, or -1 when the definition, the sprite or the destruction node is missing;
// nothing is then played or reported.
int DabbetHunterShootingGalleryTarget::ScoreHit(const Vector2& point)
{
    // Set before the checks, so that an early return leaves the default score and not that of an
    // earlier hit.
    m_HitScore = GameObject::GetDefaultScore();
    DabbetHunterShootingGalleryTargetInfo* info = GetInfo();
    if (!info || !m_TargetSprite.Get() || !GetDestructionNode())
        return -1;
    const float scale = GetDepthScale();
    const float radius = scale * info->m_TargetRadius;
    const float angle = GetRotation() * kDegreesToRadians;
    const float offsetX = scale * info->m_TargetSectorCentreOffsetX;
    const float offsetY = scale * info->m_TargetSectorCentreOffsetY;
    const float* position = GetWorldPosition();
    // The centre's offset turns with the target. With an offset of (10, 0), a scale of 0.5 and a
    // rotation of 90 degrees, the centre lies at (0, 5) from the world position.
    const float centreX = position[0] + offsetX * std::cos(angle) - offsetY * std::sin(angle);
    const float centreY = position[1] + offsetX * std::sin(angle) + offsetY * std::cos(angle);
    const float distance = std::sqrt((point.x - centreX) * (point.x - centreX) + (point.y - centreY) * (point.y - centreY));
    // A disc of no size has no rings: every hit lands outside them.
    const float ratio = radius > 0.0f ? distance / radius : INFINITY;

    int sector = kSectorOutside;
    // The ratios are fractions of the scaled radius and are tested from the centre outwards, so
    // they must ascend for every ring to be reachable. At a radius of 40, a hit 10 away has the
    // ratio 0.25 and is a bullseye if the first limit is 0.3; a ratio equal to a limit belongs to
    // the next ring out.
    if (ratio < info->m_SectorRatios[0])
    {
        sector = kSectorBullseye;
        m_HitScore = info->m_SectorScores[0];
        PlaySound(m_BullseyeSound);
    }
    else
    {
        PlaySound(m_HitSound);
        if (ratio < info->m_SectorRatios[1])
        {
            sector = kSectorInnerRing;
            m_HitScore = info->m_SectorScores[1];
        }
        else if (ratio < info->m_SectorRatios[2])
        {
            sector = kSectorOuterRing;
            m_HitScore = info->m_SectorScores[2];
        }
        else
        {
            m_HitScore = info->m_DefaultHitScore;
        }
    }
    // The services learn only whether it was a bullseye, the level links the exact sector; both
    // get the same target kind.
    GetGameObjectServices()->ReportShootingGalleryHit(sector == kSectorBullseye ? 1 : 0, info->m_DirNameId);
    GetHuntLevelLinks()->RecordTargetHit(info->m_DirNameId, sector);
    return sector;
}

// The offset for the score is the destruction node's position raised by the height of the current
// sprite frame, then scaled by depth. A node at (4, 10) with a frame 60 high at scale 0.5 gives
// (2, 35). Without a sprite or sheet the height counts as 0.
Vector2 DabbetHunterShootingGalleryTarget::GetScoreOffset()
{
    KestSceneNode* destruction = GetDestructionNode();
    if (!destruction)
        return Vector2(0.0f, 0.0f);
    float x = 0.0f;
    float y = 0.0f;
    destruction->GetPosition(x, y);
    float height = 0.0f;
    KestSpriteHandle* sprite = m_TargetSprite.Get();
    if (SpriteInfo* sheet = sprite ? sprite->GetSheet() : nullptr)
        height = KestSpriteResource::GetFrameHeight(sheet, sprite->GetCurrentFrame(), kFrameSizeOriginal);
    const float scale = GetInfo() ? GetDepthScale() : 1.0f;
    return Vector2(scale * x, scale * (y + height));
}

void DabbetHunterShootingGalleryTarget::BindSceneGraph()
{
    LevelTimerModifier::BindSceneGraph();
    KestSceneNode* main = GetMainNode();
    KestSceneNode* base = main ? main->FindChild(TypeId('b', 'a', 's', 'e'), 0, *KestSceneNode::StaticType()) : nullptr;
    // If either node on the way is missing, the sprite is set to null, which the other methods
    // allow for.
    m_TargetSprite.Set(base ? AsSpriteHandle(base->FindChild(TypeId('t', 'a', 'r', 'g'), 0, kAnyType)) : nullptr);
    // Without an audio system the sounds stay unbound and silent.
    if (KestAudio* audio = GetSoundHandleAudio())
    {
        audio->LoadSfx(KEST_ALLOC_TAG, kHitSoundPath, &m_HitSound);
        audio->LoadSfx(KEST_ALLOC_TAG, kBullseyeSoundPath, &m_BullseyeSound);
    }
}

void DabbetHunterShootingGalleryTarget::PlaySound(KestSfxHandle& sound)
{
    sound.Play(0.0f, true);
}

// ---------------------------------------------------------------------------
// Generator
// ---------------------------------------------------------------------------

DabbetHunterShootingTargetGenerator::DabbetHunterShootingTargetGenerator() {}

DabbetHunterShootingTargetGenerator::~DabbetHunterShootingTargetGenerator() {}

bool DabbetHunterShootingTargetGenerator::RegisterType()
{
    return RegisterGameObjectCreators<DabbetHunterShootingTargetGenerator>();
}

int DabbetHunterShootingTargetGenerator::Refresh(World* world, Level* level)
{
    const int refreshed = GameObject::Refresh(world, level);
    DabbetHunterShootingTargetGeneratorInfo* info = GetInfo();
    // The targets live with the level: a second refresh keeps the ones made by the first.
    if (!info || !world || !m_DefaultTargets.empty() || !m_OtherTargets.empty())
        return refreshed;
    const float* at = GetWorldPosition();
    GameObjectServices* services = GetGameObjectServices();
    // Makes one target per entry at the generator's own position and files it by the entry's
    // default flag. A failed entry is logged and skipped. If none could be made, both lists stay
    // empty and the next refresh tries again.
    for (const ShootingTargetEntry& entry : info->GetEntries())
    {
        AttributeMap map;
        SetAttribute(&map, KestStringRef("Name"), entry.m_Name.c_str());
        SetAttribute(&map, KestStringRef("DefinitionPath"), entry.m_DefinitionPath.c_str());
        AttributeReader reader(&map);
        GameObject* target = services->CreateLevelObject(world, entry.m_ClassId.id, level, at[0], at[1], &reader);
        if (!target)
        {
            KestLog(2, "Shooting-target generator %s: no %s made from %s", GetName().CStr(),
                    entry.m_ClassName.c_str(), entry.m_DefinitionPath.c_str());
            continue;
        }
        (entry.m_bDefaultTarget ? m_DefaultTargets : m_OtherTargets).emplace_back(target);
    }
    return refreshed;
}

// Returns the first target whose definition has the given directory name id, or null. Objects that
// are not gallery targets, or that have no definition, are passed over.
GameObject* DabbetHunterShootingTargetGenerator::FindTargetOfKind(const std::vector<KestStrongRef<GameObject>>& targets,
                                                                  const TypeName& kind)
{
    for (const KestStrongRef<GameObject>& held : targets)
    {
        DabbetHunterShootingGalleryTarget* target = NodeCast<DabbetHunterShootingGalleryTarget>(held.Get());
        DabbetHunterShootingGalleryTargetInfo* info = target ? target->GetInfo() : nullptr;
        if (info && info->m_DirNameId.id == kind.id)
            return target;
    }
    return nullptr;
}

GameObject* DabbetHunterShootingTargetGenerator::DrawTarget(const std::vector<KestStrongRef<GameObject>>& targets)
{
    // The check also guards the draw below, where an empty list would mean a remainder by zero.
    if (targets.empty())
        return nullptr;
    return targets[KestRandom::Next() % targets.size()].Get();
}

// Picks the target for the play mode: in mode 2 from the other targets, with a preference for
// kinds still wanted; in mode 1 from the default ones; in any other mode none.
GameObject* DabbetHunterShootingTargetGenerator::ChooseTarget(int playMode)
{
    if (playMode == 2)
    {
        // The kinds the mission still wants: its open kills and its open range targets (a
        // contract's "Shoot 9 Beavers" must see enough Beavers in one visit to the range).
        m_OpenKillTargets.clear();
        GetGameObjectServices()->CollectOpenKillTargets(&m_OpenKillTargets);
        GetGameObjectServices()->CollectWantedTargetTypes(&m_OpenKillTargets);
        // The factor is about 1 / 2^31, so where rand() reaches 2^31 - 1 about half the draws go
        // to a wanted kind: 500000000 gives about 0.23 and passes. The rest use the plain draw
        // below, as does an empty list.
        if (!m_OpenKillTargets.empty() && float(std::rand()) * 4.656613e-10f <= 0.5f)
        {
            const TypeName& kind = m_OpenKillTargets[KestRandom::Next() % m_OpenKillTargets.size()];
            // A wanted kind for which this generator has no target gives null, not a random
            // target; Play then falls back on its current one.
            return FindTargetOfKind(m_OtherTargets, kind);
        }
        return DrawTarget(m_OtherTargets);
    }
    if (playMode == 1)
        return DrawTarget(m_DefaultTargets);
    return nullptr;
}

void DabbetHunterShootingTargetGenerator::Play()
{
    GameObject::Play();
    // Without a new choice the previous target, while the generator still holds it, pops up again.
    if (GameObject* chosen = ChooseTarget(GetHuntLevelLinks()->GetPlayMode()))
        m_CurrentTarget.Set(chosen);
    if (GameObject* target = m_CurrentTarget.Get())
    {
        // A target may have been shown before, so it is reset before each new showing.
        target->Reset();
        target->Play();
    }
}

int DabbetHunterShootingTargetGenerator::HandleMessage(const TypeId* sender, const TypeId* message)
{
    const int handled = GameObject::HandleMessage(sender, message);
    if (!message || *message != TypeId('t', 'i', 'm', 'e') || m_State != kSceneNodePlaying)
        return handled;
    GameObject* target = m_CurrentTarget.Get();
    // Any state but paused means the showing is still going on. With no target at all, the
    // generator goes straight on to pause itself.
    if (target && target->GetState() != kSceneNodePaused)
        return handled;
    // The target is forgotten once its showing is over, so a later Play that finds no choice shows
    // nothing and the generator pauses again at its next 'time' message.
    m_CurrentTarget.Set(nullptr);
    Pause();
    return handled;
}
