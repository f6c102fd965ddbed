/*
 * Counts players into a level exit, shows the number still needed on a sign, and tells the level
 * when the exit is done. Refresh sets up the sign, fonts and sensor; OnBeginContact records
 * arrivals; Update feeds Step, which runs the timers and the exit states. m_Arrived changes at
 * contact while m_Countdown follows one unit at a time, so the display can lag behind the real
 * count. The LevelTimerModifier at the end separately changes the level's time limit when killed.
 */
#include "KestGame/Objects/LevelObjects/LevelObjects.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"

#include <box2d/box2d.h>

#include <cfloat>
#include <cmath>

namespace
{
const char* const kTag = "Code/DabbetHunter/KestGame/Objects/LevelExit";

const TypeName& AllSavedName()
{
    static const TypeName s_Name("AllSavedSfxTriggerTime");
    return s_Name;
}

const TypeName& PreCompleteName()
{
    static const TypeName s_Name("PreCompleteWaitTime");
    return s_Name;
}

// HandleMessage receives a pointer to this id, so the name is a static whose address stays valid.
const TypeName& LevelExitedName()
{
    static const TypeName s_Name("LevelExited");
    return s_Name;
}
}  // namespace

LevelExit::LevelExit()
    : m_Required(1), m_PreCompleteWaitTime(0.5f), m_AllSavedSfxTriggerTime(1.0f), m_bTargetReached(0),
      m_ArrivalFlash(0.0f), m_CompleteSfxTimer(0.0f), m_PreCompleteTimer(0.0f), m_TargetReachedSfxDelay(0.0f),
      m_OnesOffset(0.0f, 0.0f), m_TensOffset(0.0f, 0.0f), m_ShownOnes(0), m_ShownTens(0), m_TargetOnes(0),
      m_TargetTens(0), m_Arrived(0), m_Countdown(0), m_ExitState(0)
{
    m_EntryFlags[0] = m_EntryFlags[1] = 0;
}

LevelExit::~LevelExit()
{
    // The sounds are members: they leave the sign's child list before they go.
    m_ArrivalSfx.SetParent(nullptr);
    m_CompleteSfx.SetParent(nullptr);
    m_TargetReachedSfx.SetParent(nullptr);
}

// The sign, digits, sounds and texts are members of the exit, not separately owned nodes, so they
// are stopped here before the base class handles the release.
void LevelExit::OnLastStrongRelease()
{
    m_Sign.SetAnimationStatus(0);
    m_Sign.Pause();
    for (int i = 0; i < kDigitCount; ++i)
    {
        KestSpriteHandle* digits[2] = {&m_OnesDigits[i], &m_TensDigits[i]};
        for (KestSpriteHandle* digit : digits)
        {
            digit->ResetFrame();
            digit->Pause();
            digit->SetAnimationStatus(0);
        }
    }
    m_ArrivalSfx.Pause();
    m_CompleteSfx.Pause();
    m_TargetReachedSfx.Pause();
    m_InnerText.ClearPrintCommands();
    m_OutlineText.ClearPrintCommands();
    StaticPhysicsGameObject::OnLastStrongRelease();
}

void LevelExit::VisitProperties(PropertyVisitor* visitor)
{
    StaticPhysicsGameObject::VisitProperties(visitor);
    visitor->VisitFloat(&AllSavedName().id, "AllSavedSfxTriggerTime", "AllSavedSfxTriggerTime",
                        &m_AllSavedSfxTriggerTime, m_AllSavedSfxTriggerTime, 0.0f, FLT_MAX, 1.0f);
    visitor->VisitFloat(&PreCompleteName().id, "PreCompleteWaitTime", "PreCompleteWaitTime", &m_PreCompleteWaitTime,
                        m_PreCompleteWaitTime, 0.0f, FLT_MAX, 1.0f);
}

int LevelExit::Refresh(World* world, Level* level)
{
    StaticPhysicsGameObject::Refresh(world, level);
    float x = 0.0f, y = 0.0f;
    GetPosition(x, y);
    // The shift uses the height as it stands before the sign's sheet may replace it below: a
    // height of 80 moves position and centre by -40 in y.
    const float halfHeight = float(m_DimensionsH) * 0.5f;
    SetPosition(x, y - halfHeight);
    SetCentre(m_CentreX, m_CentreY - halfHeight);
    // Offsets from the exit's world position, with the ones 12 units to the right of the tens.
    // ResetDisplay applies them.
    m_OnesOffset = Vector2(7.0f, 11.5f);
    m_TensOffset = Vector2(-5.0f, 11.5f);

    m_Sign.SetRenderLayer(0);
    // A stopped sign leaves the current dimensions alone; otherwise frame 0 of its sheet decides
    // them, and with them the sensor's size.
    if (m_Sign.GetState() != kSceneNodeStopped)
    {
        if (SpriteInfo* sheet = m_Sign.GetSheet())
            SetDimensions(int32_t(std::lround(KestSpriteResource::GetFrameWidth(sheet, 0, kFrameSizeOriginal))),
                          int32_t(std::lround(KestSpriteResource::GetFrameHeight(sheet, 0, kFrameSizeOriginal))));
    }
    const float* at = GetWorldPosition();
    // The sign is placed in world coordinates at depth 49, while ResetDisplay gives the digits 48,
    // so the two do not share a depth.
    m_Sign.SetPosition(at[0], at[1], 49.0f);

    EngineCore* engine = GetEngine();
    KestGraphics* graphics = engine ? engine->GetGraphics() : nullptr;
    if (graphics)
    {
        graphics->CreateFont(kTag, "Fonts//AgentOrangeInnerOnly.fnt", &m_InnerText);
        graphics->CreateFont(kTag, "Fonts//AgentOrangeOutlineOnly.fnt", &m_OutlineText);
    }
    m_InnerText.SetRenderLayer(0);
    m_OutlineText.SetRenderLayer(0);
    m_OutlineText.GetEffect().colourCycleEnabled = false;
    // The sounds hang under the sign from here on; the destructor undoes these links.
    m_ArrivalSfx.SetParent(&m_Sign);
    m_CompleteSfx.SetParent(&m_Sign);
    m_TargetReachedSfx.SetParent(&m_Sign);

    // The exit's own sensor replaces the body of the definition.
    b2World* physics = GetGameObjectServices()->GetPhysicsWorld(world);
    const float width = float(m_DimensionsW), height = float(m_DimensionsH);
    // A zero width or height would make a degenerate box, so no sensor is built then and no
    // arrival can be counted.
    if (physics && m_BodyNode && width > 0.0f && height > 0.0f)
    {
        at = GetWorldPosition();
        // The body's centre lies half a height from the exit's position, which makes up for the
        // shift at the top when the height has not changed.
        m_BodyNode->CreateBody(kTag, this, physics, at[0], at[1] + height * 0.5f, 0.0f);
        KestWeakRef<KestPhysicsFixture> fixture =
            m_BodyNode->CreateBoxFixture(0.0f, 0.0f, width * 0.5f, height * 0.5f, 0.0f, true, 0.2f, 0.0f, 0.0f, 0, 0);
        if (KestPhysicsFixture* sensor = fixture.Get())
        {
            b2Filter filter;
            // The sensor meets only fixtures that carry category bit 0x0020 and accept bit 0x0001
            // in their own mask, as Box2D asks both sides.
            filter.categoryBits = 0x0001;
            filter.maskBits = 0x0020;
            filter.groupIndex = 0;
            if (sensor->GetFixture())
                sensor->GetFixture()->SetFilterData(filter);
            sensor->SetContactEvents(true, false, false, false);
        }
    }
    return 1;
}

// 37 gives ones 7 and tens 3, 120 gives 9 and 9, and -1 gives 0 and 0. The clamp also keeps both
// results valid as indices into the digit sprites.
void LevelExit::ComputeDigits(int32_t count, int32_t* ones, int32_t* tens) const
{
    // Two digit places of ten sprites each: the count shows as 0 to 99.
    const int32_t shown = count < 0 ? 0 : (count > 99 ? 99 : count);
    *ones = shown % 10;
    *tens = shown / 10;
}

// Needs m_Required and m_Arrived to be set already, as the first number shown is computed from
// them.
void LevelExit::ResetDisplay()
{
    m_Sign.SetSortPriorityFromDepth();
    m_Sign.RestartAnimation();
    m_Sign.Play();
    const float* at = GetWorldPosition();
    for (int i = 0; i < kDigitCount; ++i)
    {
        struct Place
        {
            KestSpriteHandle* digit;
            const Vector2* offset;
        } places[2] = {{&m_OnesDigits[i], &m_OnesOffset}, {&m_TensDigits[i], &m_TensOffset}};
        // All ten sprites of a place are stacked on the same spot; m_ShownOnes and m_ShownTens
        // tell which one is current.
        for (const Place& place : places)
        {
            place.digit->CentrePivot();
            place.digit->SetPosition(at[0] + place.offset->x, at[1] + place.offset->y, 48.0f);
            place.digit->SetSortPriorityFromDepth();
        }
    }
    ComputeDigits(m_Required - m_Arrived, &m_ShownOnes, &m_ShownTens);
    // Equal target and shown digits keep state 0 from starting a countdown before anyone has
    // arrived.
    m_TargetOnes = m_ShownOnes;
    m_TargetTens = m_ShownTens;
    m_ExitState = 0;
}

void LevelExit::OnLevelEnter(World* world, Level* level)
{
    StaticPhysicsGameObject::OnLevelEnter(world, level);
    m_InnerText.ClearPrintCommands();
    m_OutlineText.ClearPrintCommands();
    // The countdown starts level with the displayed number; both must begin at m_Required or the
    // digits would run out of step with the arrivals.
    m_Countdown = m_Required;
    m_Arrived = 0;
    m_EntryFlags[0] = m_EntryFlags[1] = 0;
    m_bTargetReached = 0;
    m_CompleteSfxTimer = m_PreCompleteTimer = m_TargetReachedSfxDelay = m_ArrivalFlash = 0.0f;
    ResetDisplay();
}

void LevelExit::PlaySound(KestSfxHandle& sound) { sound.Play(0.0f, true); }

// Accepts only a player character, while exits are enabled and this exit still has room. Extra
// players after m_Required are ignored. The current level is checked last, so OnBeginContact can
// use it without a null test.
bool LevelExit::CountsArrival(GameObject* other)
{
    GameObjectServices* services = GetGameObjectServices();
    if (!other || !services->AreLevelExitsEnabled() || other->GetCategoryBits() != kCategoryCharacter ||
        m_Arrived >= m_Required)
        return false;
    GameCharacter* character = other->AsCharacter();
    if (!character || !character->IsPlayer())
        return false;
    // A player whose behaviour refuses hits at the moment of contact is not counted; having no
    // behaviour is no obstacle.
    behaviour* current = character->GetCurrentBehaviour();
    if (current && current->RefusesHits())
        return false;
    return services->GetCurrentLevel() != nullptr;
}

void LevelExit::OnBeginContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                               b2Contact* contact)
{
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
    if (!CountsArrival(other))
        return;
    Level* level = GetGameObjectServices()->GetCurrentLevel();
    // The bonus count belongs to the level, not to this exit, and is raised first so that the
    // comparisons below include this arrival.
    level->SetBonusCount(level->GetBonusCount() + 1);
    ++m_Arrived;
    m_ArrivalFlash = 1.0f;
    // Starts the delay once per level entry: if score counter 1 is 3, the arrival that brings the
    // level to 3 does it and later ones do not.
    if (!m_bTargetReached && level->GetBonusCount() >= level->GetScoreCounter(1))
    {
        m_bTargetReached = 1;
        m_TargetReachedSfxDelay = 0.25f;
    }
    if (level->GetBonusCount() < level->GetScoreCounter(0))
    {
        PlaySound(m_ArrivalSfx);
    }
    else
    {
        PlaySound(m_CompleteSfx);
        // State 3 in Step waits for this timer, so the level does not finish before the sound has
        // had its time.
        m_CompleteSfxTimer = m_AllSavedSfxTriggerTime;
    }
}

int LevelExit::Update(World* world, Level* level)
{
    (void)world;
    (void)level;
    KestTimer* timer = GetBoundTimer();
    // Without a bound timer the step is 0: the timers stand still, though the digit states still
    // advance.
    Step(timer ? timer->GetStep() : 0.0f);
    return 1;
}

void LevelExit::Step(float dt)
{
    if (m_TargetReachedSfxDelay > 0.0f)
    {
        m_TargetReachedSfxDelay -= dt;
        if (m_TargetReachedSfxDelay < 0.0f)
            PlaySound(m_TargetReachedSfx);
    }
    if (m_CompleteSfxTimer > 0.0f)
        m_CompleteSfxTimer -= dt;

    Level* current = GetGameObjectServices()->GetCurrentLevel();
    switch (m_ExitState)
    {
    // Compares the digits, not the counts. With 3 required and 2 arrivals at once, 3 is shown and
    // 1 is the target, so states 0 and 2 alternate twice, showing 2 and then 1.
    case 0:
        ComputeDigits(m_Required - m_Arrived, &m_TargetOnes, &m_TargetTens);
        if (m_TargetOnes != m_ShownOnes || m_TargetTens != m_ShownTens)
            m_ExitState = 2;
        break;
    case 2:
        if (m_Countdown >= 1)
        {
            --m_Countdown;
            // The old digits are paused before ComputeDigits overwrites the indices that identify
            // them.
            m_OnesDigits[m_ShownOnes].Pause();
            m_TensDigits[m_ShownTens].Pause();
            ComputeDigits(m_Countdown, &m_ShownOnes, &m_ShownTens);
        }
        // Above zero the state returns to 0 to compare again; at zero the exit has all its
        // arrivals.
        m_ExitState = m_Countdown > 0 ? 0 : 3;
        break;
    case 3:
        // A full exit still waits for the whole level: with counter 0 at 10 and counter 3 at 2,
        // the bonus count must reach 8. The completion sound's timer must also have run out.
        if (current && current->GetBonusCount() + current->GetScoreCounter(3) >= current->GetScoreCounter(0) &&
            m_CompleteSfxTimer <= 0.0f)
        {
            m_PreCompleteTimer = m_PreCompleteWaitTime;
            m_ExitState = 4;
        }
        break;
    case 4:
        // The wait begins on the step after state 3: 0.5 with steps of 0.25 ends on the second
        // one.
        m_PreCompleteTimer -= dt;
        if (m_PreCompleteTimer <= 0.0f)
        {
            if (current)
                current->HandleMessage(StaticType(), &LevelExitedName().id);
            // No case handles 5, so the message goes out once at most until ResetDisplay returns
            // the state to 0. Without a current level the state moves on and nothing is sent.
            m_ExitState = 5;
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// LevelTimerModifier
// ---------------------------------------------------------------------------

void LevelTimerModifier::Kill()
{
    PhysicsGameObject::Kill();
    LevelTimerModifierInfo* info = GetInfo();
    Level* level = GetGameObjectServices()->GetCurrentLevel();
    if (!info || !level)
        return;
    // A limit of -1 is left untouched, since adding to it would turn that special value into an
    // ordinary limit. Otherwise the time is added: 60 with a modifier of 15 becomes 75.
    if (info->m_Time != 0.0f && level->GetTimeLimit() != -1.0f)
        level->SetTimeLimit(level->GetTimeLimit() + info->m_Time);
}
