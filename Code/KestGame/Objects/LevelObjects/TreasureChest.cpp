/*
 * Runs the two ends of a chest passage as state machines that Update steps. At level entry a chest
 * brings its character in at a linked marker and plays its opening; contacts then only note the
 * chest on the touching character, and outside code sets the state that starts the closing fade.
 * The outer area waits for a character, fades, has the player placed at its linked chest and fades
 * back before arming again. Both find their partners through m_TriggerListeners, walked under its
 * lock.
 */
#include "KestGame/Objects/LevelObjects/LevelObjects.h"

#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Objects/Transition/FadeInOutNode.h"

#include <box2d/box2d.h>

#include <cmath>

namespace
{
const char* const kTag = "Code/DabbetHunter/KestGame/Objects/TreasureChest";
const TypeId kAnyType('?', '?', '?', '?');

const TypeName& IdentifierName()
{
    // Built on the first call and kept for the whole run, so the address of its id handed to the
    // visitor stays valid.
    static const TypeName s_Name("CharacterIdentifierName");
    return s_Name;
}

const TypeName& CharacterTypeName()
{
    static const TypeName s_Name("CharacterTypeName");
    return s_Name;
}

const TypeName& ExitBehaviourKey()
{
    static const TypeName s_Name("TreasureChestExit");
    return s_Name;
}

/// Replaces the object's body by one at its world position with one sensor box at (0, offsetY)
/// filtered to characters (with the contact events given), plays the object and puts it at
/// depth 45. Nothing without the World's physics.
void MakeSensorBody(StaticPhysicsGameObject* object, World* world, float offsetY, float halfWidth, float halfHeight,
                    bool endContact, bool intersection)
{
    b2World* physics = GetGameObjectServices()->GetPhysicsWorld(world);
    KestPhysicsBaseBody* body = object->GetBodyNode();
    if (!physics || !body)
        return;
    const float* at = object->GetWorldPosition();
    // Copied out before the body is replaced, so the final SetPosition uses the starting spot
    // whatever the calls in between do to the object's position.
    const float x = at[0], y = at[1];
    body->CreateBody(kTag, object, physics, x, y, 0.0f);
    KestWeakRef<KestPhysicsFixture> fixture =
        body->CreateBoxFixture(0.0f, offsetY, halfWidth, halfHeight, 0.0f, true, 0.2f, 0.0f, 0.0f, 0, 0);
    // Without a fixture only the filter and the event switches are skipped; the object is still
    // played and placed.
    if (KestPhysicsFixture* sensor = fixture.Get())
    {
        b2Filter filter;
        filter.categoryBits = 1;
        // Box2D needs both sides to agree when the group is 0: this mask accepts characters, and a
        // character's own mask must include category bit 1 for contacts to arrive.
        filter.maskBits = kCategoryCharacter;
        filter.groupIndex = 0;
        if (sensor->GetFixture())
            sensor->GetFixture()->SetFilterData(filter);
        sensor->SetContactEvents(true, endContact, intersection, false);
    }
    object->Play();
    object->SetPosition(x, y, 45.0f);
}

// Null for a missing level as well as for a level without a fade node, so callers test just the
// one pointer.
TransitionNode* FadeNodeOf(Level* level) { return level ? level->GetFadeNode().Get() : nullptr; }
}  // namespace

// ---------------------------------------------------------------------------
// TreasureChest
// ---------------------------------------------------------------------------

TreasureChest::TreasureChest() : m_ChestState(kReset) {}

void TreasureChest::VisitProperties(PropertyVisitor* visitor)
{
    StaticPhysicsGameObject::VisitProperties(visitor);
    visitor->VisitString(&IdentifierName().id, "CharacterIdentifierName", "CharacterIdentifierName",
                         &m_CharacterIdentifierText);
    // Rebuilt after every visit so that it follows the text the visitor may have changed. An empty
    // text gives the default name; for the character type, SpawnCharacter reads that as no
    // character.
    m_CharacterIdentifier = m_CharacterIdentifierText.IsEmpty() ? TypeName() : TypeName(m_CharacterIdentifierText.CStr());
    visitor->VisitString(&CharacterTypeName().id, "CharacterTypeName", "CharacterTypeName", &m_CharacterTypeText);
    m_CharacterType = m_CharacterTypeText.IsEmpty() ? TypeName() : TypeName(m_CharacterTypeText.CStr());
}

void TreasureChest::BindSceneGraph()
{
    StaticPhysicsGameObject::BindSceneGraph();
    KestSceneNode* root = GetSceneGraphRoot();
    KestSceneNode* main = root ? root->FindChild(TypeId('m', 'a', 'i', 'n'), 0, *KestSceneNode::StaticType()) : nullptr;
    // Stored even when null, so binding a scene graph without 'main' drops the earlier node.
    m_ChestMain.Set(main);
    if (!main)
        return;
    KestSpriteHandle* sprite = AsSpriteHandle(main->FindChild(TypeId('c', 'h', 'e', 's'), 0, kAnyType));
    m_ChestSprite.Set(sprite);
    // Sizes are rounded to the nearest integer, so a frame 95.6 wide gives 96. CreateTriggerBody
    // derives the sensor from the width, so binding has to come before Refresh for the two to
    // match.
    if (SpriteInfo* sheet = sprite ? sprite->GetSheet() : nullptr)
        SetDimensions(int32_t(std::lround(KestSpriteResource::GetFrameWidth(sheet, 0, kFrameSizeOriginal))),
                      int32_t(std::lround(KestSpriteResource::GetFrameHeight(sheet, 0, kFrameSizeOriginal))));
    m_OpenSound.Set(static_cast<KestSfxHandle*>(main->FindChild(TypeId('o', 'p', 'e', 'n'), 0, TypeId('s', 'f', 'x', ' '))));
}

int TreasureChest::Refresh(World* world, Level* level)
{
    // Names PhysicsGameObject's version directly, passing over StaticPhysicsGameObject's; the body
    // comes from CreateTriggerBody instead.
    PhysicsGameObject::Refresh(world, level);
    CreateTriggerBody(world);
    return 1;
}

void TreasureChest::CreateTriggerBody(World* world)
{
    // A width of 96 gives a half width of 48 + 32 = 80, so the sensor reaches 32 past each side.
    // Vertically it spans 128 - 256 = -128 to 128 + 256 = 384 around the chest's position. End and
    // intersection events are on because OnEndContact and OnIntersection depend on them.
    MakeSensorBody(this, world, 128.0f, float(m_DimensionsW) * 0.5f + 32.0f, 256.0f, true, true);
    if (KestSceneNode* main = m_ChestMain.Get())
    {
        if (main->GetParent() != this)
            main->SetParent(this);
    }
}

void TreasureChest::OnLevelEnter(World* world, Level* level)
{
    StaticPhysicsGameObject::OnLevelEnter(world, level);
    SpawnCharacter(world);
    // The update that follows takes the reset state at once, so the opening itself starts with the
    // next update after entry.
    m_ChestState = kReset;
    Update(world, level);
}

int TreasureChest::Update(World* world, Level* level)
{
    StaticPhysicsGameObject::Update(world, level);
    UpdateState(level);
    return 1;
}

void TreasureChest::PlaySound(KestSfxHandle* sound)
{
    if (sound)
        sound->Play(0.0f, true);
}

// The states run 0, 2, 3, 4, 5 by themselves and then rest in 5. Only SetChestState(6) from
// outside moves the chest on, to 7, where it stays until the next level entry.
void TreasureChest::UpdateState(Level* level)
{
    KestSpriteHandle* sprite = m_ChestSprite.Get();
    switch (m_ChestState)
    {
    case kReset:
        if (sprite)
        {
            sprite->ResetFrame();
            // Undoes the backwards mode PlayCloseAnimation may have left, so that a re-entered
            // level opens the chest forwards.
            sprite->SetPlaybackMode(0);
            sprite->Play();
        }
        m_ChestState = kOpenNow;
        return;
    case kOpenNow:
        if (sprite)
            sprite->RestartAnimation();
        PlaySound(m_OpenSound.Get());
        m_ChestState = kOpening;
        // fall through
    case kOpening:
        // Status 1 holds the chest in this state. The fall-through makes the first check in the
        // same step as the restart.
        if (!sprite || sprite->GetAnimationStatus() == 1)
            return;
        m_ChestState = kOpened;
        return;
    case kOpened:
        m_ChestState = kWaiting;
        return;
    case kPlayerInside:
        if (TransitionNode* fade = FadeNodeOf(level))
            fade->Start(TransitionNode::kDirectionIn, 0);
        // Set in the same step as the fade's start, so the fade is started once, and reached even
        // without a fade node.
        m_ChestState = kFinished;
        return;
    default:
        return;
    }
}

void TreasureChest::SpawnCharacter(World* world)
{
    (void)world;
    // A type left at its default means this chest brings nobody in.
    if (m_CharacterType.id == TypeName().id)
        return;
    // Held until the function returns, so BringCharacterIn runs under it too.
    KestScopedLock lock(m_TriggerListeners.GetLock());
    for (WeakRefList<KestNode>::Iterator it = m_TriggerListeners.Begin(); !it.AtEnd(); it.Next())
    {
        TreasureChestIn* marker = NodeCast<TreasureChestIn>(it.Get());
        if (!marker)
            continue;
        const float* at = marker->GetWorldPosition();
        BringCharacterIn(at[0], at[1]);
        // Ends at the first marker: a chest linked to two brings its character in once, at the
        // earlier one in the list.
        return;
    }
}

void TreasureChest::BringCharacterIn(float x, float y)
{
    if (GameCharacterMgr* characters = GetGameObjectServices()->GetCharacterMgr())
        characters->CreateCharacter(m_CharacterType, m_CharacterIdentifier, x, y, 0.0f, false, 1, 0, 0, nullptr);
}

// Reached from both the begin and the intersection events, so the contact is started again for as
// long as intersections are reported, not just on entry.
void TreasureChest::OnTouch(GameObject* other)
{
    if (!other || other->GetCategoryBits() != kCategoryCharacter)
        return;
    GameCharacter* character = other->AsCharacter();
    if (!character)
        return;
    const float* at = GetWorldPosition();
    ChestContactTimer& contact = character->GetChestContactTimer();
    contact.Start(this, Vector2(at[0], at[1]));
    // Set after Start, so this value stands whatever Start does with the duration.
    contact.duration = 0.2f;
}

void TreasureChest::OnBeginContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                                   b2Contact* contact)
{
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
    OnTouch(other);
}

void TreasureChest::OnIntersection(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                                   b2Contact* contact)
{
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
    OnTouch(other);
}

void TreasureChest::OnEndContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                                 b2Contact* contact)
{
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
    // Same category test as in OnTouch, so objects that could not have started a contact cannot
    // end one.
    if (!other || other->GetCategoryBits() != kCategoryCharacter)
        return;
    GameCharacter* character = other->AsCharacter();
    if (character && NodeCast<TreasureChest>(character->GetChestContactTimer().chest.Get()))
        character->ResetChestContact();
}

void TreasureChest::PlayCloseAnimation()
{
    if (KestSpriteHandle* sprite = m_ChestSprite.Get())
    {
        // Chosen before the restart so that the new run already uses it; state 0 sets the mode
        // back to 0.
        sprite->SetPlaybackMode(2);
        sprite->RestartAnimation();
    }
}

// Called by TreasureChestOut between its two fades. With no chest or no player character nothing
// happens, music and camera included.
void TreasureChest::ExitPlayerAt(TreasureChest* chest)
{
    GameObjectServices* services = GetGameObjectServices();
    GameObject* player = services->GetPlayerCharacter();
    GameCharacter* character = player ? player->AsCharacter() : nullptr;
    if (!chest || !character)
        return;
    const float* at = chest->GetWorldPosition();
    // A chest at (300, 100) puts the player at (300, 120).
    const float target[2] = {at[0], at[1] + 20.0f};
    character->SetPosition2D(target);
    character->RequestCharacterState(ExitBehaviourKey(), character->GetCharacterVelocity());
    if (Level* level = services->GetCurrentLevel())
        services->ReplayLevelMusic(level);
    // Has to follow SetPosition2D, as the camera jumps to wherever the player is by then.
    services->JumpLevelCameraToPlayer(services->GetCurrentLevel());
}

// ---------------------------------------------------------------------------
// TreasureChestOut
// ---------------------------------------------------------------------------

int TreasureChestOut::Refresh(World* world, Level* level)
{
    PhysicsGameObject::Refresh(world, level);
    CreateTriggerBody(world);
    return 1;
}

void TreasureChestOut::CreateTriggerBody(World* world)
{
    // Covers just the area's own size: 64 by 128 gives half extents 32 and 64, centred on its
    // position. Only begin events are needed, so the other two are off.
    MakeSensorBody(this, world, 0.0f, float(m_DimensionsW) * 0.5f, float(m_DimensionsH) * 0.5f, false, false);
}

void TreasureChestOut::OnLevelEnter(World* world, Level* level)
{
    StaticPhysicsGameObject::OnLevelEnter(world, level);
    m_PassageState = 0;
    // Takes state 0 to 1 at once, so the area is armed from level entry.
    Update(world, level);
}

int TreasureChestOut::Update(World* world, Level* level)
{
    StaticPhysicsGameObject::Update(world, level);
    UpdateState(level);
    return 1;
}

void TreasureChestOut::OnBeginContact(GameObject* other, KestPhysicsFixture* ownFixture,
                                      KestPhysicsFixture* otherFixture, b2Contact* contact)
{
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
    // Contacts in the other states are ignored, so a running sequence cannot restart halfway. As
    // only a begin event counts, a character already inside when the area is armed again has to
    // leave and come back.
    if (m_PassageState == 1 && other && other->GetCategoryBits() == kCategoryCharacter)
        m_PassageState = 2;
}

TreasureChest* TreasureChestOut::FindLinkedChest()
{
    KestScopedLock lock(m_TriggerListeners.GetLock());
    for (WeakRefList<KestNode>::Iterator it = m_TriggerListeners.Begin(); !it.AtEnd(); it.Next())
        if (TreasureChest* chest = NodeCast<TreasureChest>(it.Get()))
            return chest;
    return nullptr;
}

// One pass runs 0 to 5 and back to 0. The fall-throughs let a step continue within one update,
// while states 3 and 5 hold until the fade node has finished.
void TreasureChestOut::UpdateState(Level* level)
{
    TransitionNode* fade = FadeNodeOf(level);
    switch (m_PassageState)
    {
    case 0:
        m_PassageState = 1;
        return;
    case 1:
        return;
    case 2:
        if (fade)
            fade->Start(TransitionNode::kDirectionIn, 0);
        m_PassageState = 3;
        // fall through
    case 3:
    {
        // The player is moved only once the first fade has ended, so the jump falls between the
        // two fades.
        if (!fade || fade->IsTransitioning())
            return;
        TreasureChest* chest = FindLinkedChest();
        if (!chest)
            return;
        TreasureChest::ExitPlayerAt(chest);
        m_PassageState = 4;
    }
        // fall through
    case 4:
        if (fade)
            fade->Start(TransitionNode::kDirectionOut, 0);
        m_PassageState = 5;
        // fall through
    case 5:
        if (!fade || fade->IsTransitioning())
            return;
        // State 0 takes one more update to reach 1, so the area is armed again an update after the
        // second fade ends.
        m_PassageState = 0;
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// TreasureChestIn
// ---------------------------------------------------------------------------

int TreasureChestIn::Refresh(World* world, Level* level)
{
    // The marker adds no behaviour to the base object; SpawnCharacter just reads its world
    // position.
    GameObject::Refresh(world, level);
    return 1;
}

void TreasureChestIn::OnLevelEnter(World* world, Level* level)
{
    GameObject::OnLevelEnter(world, level);
    Update(world, level);
}

int TreasureChestIn::Update(World* world, Level* level)
{
    GameObject::Update(world, level);
    return 1;
}
