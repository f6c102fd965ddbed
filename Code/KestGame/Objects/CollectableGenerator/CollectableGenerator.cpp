/*
 * Runs level spots that hand out random groups of collectables, and deposit points that show a
 * count. Binding the scene graph builds a group per definition entry, with an item per marker, and
 * leaves the collectables it makes paused. Play then activates a random group, and Update drives
 * the cycle: it waits until the group is collected or times out, runs the countdown, and has
 * Regenerate clear the group and either show the next one or stop. Groups are reused between
 * rounds and hold weak references, so an item's collectable may be null at any time.
 */
#include "KestGame/Objects/CollectableGenerator/CollectableGenerator.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestGame/Objects/Collectable/Collectable.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"

#include <tinyxml.h>

#include <cmath>
#include <cstdio>

namespace
{
const char kGeneratorTag[] = "Code/DabbetHunter/KestGame/Objects/CollectableGenerator";
const char kBankTag[] = "Code/DabbetHunter/KestGame/Objects/CollectableBank";
const char kFont[] = "Fonts/ShowcardGothic87.fnt";
const TypeId kMainName('m', 'a', 'i', 'n');
const TypeId kSceneNodeType('s', 'c', 'n', 'n');

/// The node as a collectable of either class, or null.
Collectable* AsCollectable(GameObject* object)
{
    if (!object)
        return nullptr;
    const TypeId& type = *object->GetType();
    // The ids are compared exactly, so the downcast is done for just these two classes; a further
    // subclass with its own type id would give null until it is added here.
    if (type == *Collectable::StaticType() || type == *TransitionToHUDCollectable::StaticType())
        return static_cast<Collectable*>(object);
    return nullptr;
}

/// Loads the show-card font into the text node: layer 0, at (x, y, 40), white, scaled.
bool LoadCountFont(const char* tag, ColourCycleBounceNode* text, float x, float y, float scale)
{
    EngineCore* engine = GetEngine();
    KestGraphics* graphics = engine ? engine->GetGraphics() : nullptr;
    if (!graphics || graphics->CreateFont(tag, kFont, text) != 1)
        return false;
    text->SetRenderLayer(0);
    text->SetPosition(x, y, 40.0f);
    text->UpdateDepthSort();
    text->SetTintColour(1.0f, 1.0f, 1.0f, 1.0f);
    text->SetScale(scale);
    return true;
}
} // namespace

// ---------------------------------------------------------------------------
// CollectableList
// ---------------------------------------------------------------------------

void CollectableList::Create(const Vector2& p, const Vector2& marker, World* world)
{
    // The item is appended before the checks that can fail, so GetItemCount equals the number of
    // markers even where no collectable was made.
    m_Items.push_back(Item());
    Item& item = m_Items.back();
    if (m_Info)
    {
        item.className = m_Info->className;
        item.name = m_Info->name;
        item.definitionPath = m_Info->definitionPath;
    }
    if (item.className.empty() || item.definitionPath.empty() || !world)
        return;
    AttributeMap map;
    SetAttribute(&map, KestStringRef("Name"), item.name.c_str());
    SetAttribute(&map, KestStringRef("DefinitionPath"), item.definitionPath.c_str());
    AttributeReader reader(&map);
    GameObjectServices* services = GetGameObjectServices();
    Collectable* collectable = AsCollectable(services->CreateLevelObject(
        world, TypeName(item.className.c_str()).id, services->GetCurrentLevel(), p.x, p.y, &reader));
    if (!collectable)
        return;
    item.collectable.Set(collectable);
    // Paused at once, so the new collectable waits for ActivateAllAt to pick its group.
    collectable->Pause();
    collectable->SetOffset(Vector3(marker.x, marker.y, 0.0f));
}

Collectable* CollectableList::GetCollectable(size_t index) const
{
    return index < m_Items.size() ? m_Items[index].collectable.Get() : nullptr;
}

void CollectableList::ResetAll()
{
    for (Item& item : m_Items)
    {
        if (Collectable* collectable = item.collectable.Get())
            collectable->Reset();
    }
}

void CollectableList::ActivateAllAt(const Vector2& position)
{
    for (Item& item : m_Items)
    {
        if (Collectable* collectable = item.collectable.Get())
            collectable->ActivateAt(position);
    }
}

// Items whose collectable was not made or is gone are passed over; a lost object would otherwise
// keep the group from ever counting as collected.
bool CollectableList::AllCollected() const
{
    for (const Item& item : m_Items)
    {
        Collectable* collectable = item.collectable.Get();
        if (collectable && !collectable->IsCollected())
            return false;
    }
    return true;
}

bool CollectableList::AllPaused() const
{
    for (const Item& item : m_Items)
    {
        Collectable* collectable = item.collectable.Get();
        if (collectable && collectable->GetState() == kSceneNodePlaying)
            return false;
    }
    return true;
}

void CollectableList::DeactivateAll()
{
    for (Item& item : m_Items)
    {
        if (Collectable* collectable = item.collectable.Get())
            collectable->Pause();
    }
}

// ---------------------------------------------------------------------------
// CollectableGenerator
// ---------------------------------------------------------------------------

CollectableGenerator::CollectableGenerator()
    : m_State(kGenerated), m_CurrentList(0), m_RegenerateTimer(0.0f), m_AutoRegenerateTimer(0.0f), m_CollectionTotal(0)
{
    // Unlike the bank's text, this node is a member and not a heap object, so m_bHeapOwned is not
    // set for it.
    m_TimerText.m_bManaged = true;
}

CollectableGenerator::~CollectableGenerator()
{
    m_Lists.clear();
}

const TypeName& CollectableGenerator::GetStaticTypeName()
{
    static const TypeName s_Name("CollectableGenerator");
    return s_Name;
}

void CollectableGenerator::OnLastStrongRelease()
{
    // The groups keep raw pointers into the definition record, so they are dropped here already.
    // The collectables themselves are not deleted, because the items only refer to them weakly.
    m_Lists.clear();
}

void CollectableGenerator::BindSceneGraph()
{
    GameObject::BindSceneGraph();
    const float* at = GetWorldPosition();
    const Vector2 p(at[0], at[1]);
    CollectableGeneratorInfo* info = GetGeneratorInfo();
    if (!info)
        return;
    // Binding again starts from empty lists, so groups are not doubled.
    m_Lists.clear();
    for (size_t i = 0; i < info->GetEntryCount(); ++i)
        m_Lists.push_back(std::unique_ptr<CollectableList>(new CollectableList(info->GetEntry(i))));
    // The groups exist by now, so without a 'main' node they stay in the list with no items. With
    // two entries and three markers, two groups of three items are made.
    KestSceneNode* root = GetSceneGraphRoot();
    KestSceneNode* main = root ? root->FindChild(kMainName, 0, kSceneNodeType) : nullptr;
    if (!main)
        return;
    World* world = GetGameObjectServices()->FindWorldState();
    for (std::unique_ptr<CollectableList>& list : m_Lists)
    {
        std::vector<Vector2> markers;
        {
            KestScopedLock lock(main->GetChildren().GetLock());
            for (RefList<KestSceneNode>::Iterator it = main->GetChildren().Begin(); !it.AtEnd(); it.Next())
            {
                KestSceneNode* child = it.Get();
                if (*child->GetType() == kSceneNodeType)
                {
                    const float* local = child->GetPosition();
                    // The position is copied, since it is used after the lock is released. It is
                    // the marker's local position, which becomes the collectable's offset from the
                    // generator.
                    markers.push_back(Vector2(local[0], local[1]));
                }
            }
        }
        // Made outside the child-list lock: the game-object system hangs the new objects in
        // the level's scene.
        for (const Vector2& marker : markers)
            list->Create(p, marker, world);
    }
}

int CollectableGenerator::Refresh(World* world, Level* level)
{
    const int refreshed = GameObject::Refresh(world, level);
    const float* at = GetWorldPosition();
    // The font leaves the text paused: the countdown plays it.
    LoadCountFont(kGeneratorTag, &m_TimerText, at[0], at[1], 0.75f);
    return refreshed;
}

// Pauses the groups, reloads both timers and clears the total, so the collection limit starts
// afresh. This is also the way out of kStopped, which Update never leaves. m_CurrentList is kept,
// so a following Generate still knows which group came last.
void CollectableGenerator::Reset()
{
    GameObject::Reset();
    for (std::unique_ptr<CollectableList>& list : m_Lists)
        list->DeactivateAll();
    if (m_TimerText.GetState() != kSceneNodeStopped)
    {
        m_TimerText.ClearPrintCommands();
        m_TimerText.Pause();
    }
    if (CollectableGeneratorInfo* info = GetGeneratorInfo())
    {
        m_RegenerateTimer = info->m_ReGenerateTime;
        m_AutoRegenerateTimer = info->m_AutoReGenerateTime;
    }
    m_CollectionTotal = 0;
    m_State = kGenerated;
}

void CollectableGenerator::Play()
{
    GameObject::Play();
    Generate();
}

void CollectableGenerator::Generate()
{
    CollectableGeneratorInfo* info = GetGeneratorInfo();
    GameObjectServices* services = GetGameObjectServices();
    World* world = services->FindWorldState();
    if (m_Lists.empty() || !info || !world)
        return;
    if (services->GetWorldStatus(world) == 0 && !info->m_bEnableCollectableOnLevelEnter)
        return;
    const uint32_t count = uint32_t(m_Lists.size());
    // The remainder keeps the index in 0 to count - 1; the empty list was turned away above, so
    // there is no division by zero.
    uint32_t c = KestRandom::Next() % count;
    // A repeated draw moves on to the next group and wraps at the end: with three groups, drawing
    // 2 while 2 is current gives 0. With a single group, (0 + 1) % 1 is 0 again, so the same group
    // returns.
    if (info->m_bAlwaysGenerateNew && c == uint32_t(m_CurrentList))
        c = (c + 1) % count;
    m_CurrentList = int32_t(c);
    const float* at = GetWorldPosition();
    m_Lists[c]->ActivateAllAt(Vector2(at[0], at[1]));
}

float CollectableGenerator::GetStep() const
{
    KestTimer* timer = GetBoundTimer();
    // Without a timer the step is 0, so both countdowns stand still.
    return timer ? timer->GetStep() : 0.0f;
}

void CollectableGenerator::ShowCountdown(int seconds)
{
    // A stopped text is left alone here, as in Reset and Regenerate; only a paused or playing one
    // is used.
    if (m_TimerText.GetState() == kSceneNodeStopped)
        return;
    if (m_TimerText.GetState() == kSceneNodePaused)
        m_TimerText.Play();
    m_TimerText.ClearPrintCommands();
    static const uint8_t kWhite[4] = {255, 255, 255, 255};
    // Sixteen characters are enough for any 32-bit value, which needs at most eleven and the
    // terminator.
    char text[16];
    snprintf(text, sizeof(text), "%d", seconds);
    m_TimerText.PrintfOutlined(Vector3(0.0f, 0.0f, 0.0f), kWhite, kWhite, 1, 1, "%s", text);
}

int CollectableGenerator::Update(World* world, Level* level)
{
    GameObject::Update(world, level);
    CollectableGeneratorInfo* info = GetGeneratorInfo();
    if (!info)
        return 1;
    const float dt = GetStep();
    CollectableList* group =
        m_CurrentList >= 0 && size_t(m_CurrentList) < m_Lists.size() ? m_Lists[size_t(m_CurrentList)].get() : nullptr;
    if (m_State == kGenerated)
    {
        // Without groups there is nothing to watch.
        if (!info->m_bCanReGenerate || !group)
            return 1;
        // Tested before the timeout, so a group completed on its last step still counts. The total
        // grows by the number of items, including those without a collectable; a group that times
        // out adds nothing, even if part of it was collected.
        if (group->AllCollected())
        {
            m_CollectionTotal += int32_t(group->GetItemCount());
            m_State = kWaiting;
            return 1;
        }
        if (info->m_AutoReGenerateTime > 0.0f)
        {
            if (m_AutoRegenerateTimer > 0.0f)
                m_AutoRegenerateTimer -= dt;
            // A timeout also leads to kWaiting, so the two times add up: with AutoReGenerateTime
            // 20 and ReGenerateTime 12, the next group comes about 32 after the last. A group with
            // nothing playing does not time out.
            if (m_AutoRegenerateTimer <= 0.0f && !group->AllPaused())
            {
                group->ResetAll();
                group->DeactivateAll();
                m_State = kWaiting;
            }
        }
        return 1;
    }
    if (m_State == kWaiting)
    {
        const float t = m_RegenerateTimer;
        // True on the step that takes the timer below a whole number, so each number is printed
        // once and not every frame. With t = 5.01 and dt = 0.02, floor falls from 5 to 4 and "5"
        // is shown; at t = 6.01 the number is 6 and nothing is printed.
        if (info->m_bDisplayTimer && std::floor(t - dt) < std::floor(t) && int(t) <= 5)
            ShowCountdown(int(t));
        m_RegenerateTimer -= dt;
        if (m_RegenerateTimer <= 0.0f)
            Regenerate();
    }
    return 1;
}

void CollectableGenerator::Regenerate()
{
    CollectableGeneratorInfo* info = GetGeneratorInfo();
    if (!info)
        return;
    if (m_TimerText.GetState() != kSceneNodeStopped)
        m_TimerText.Pause();
    if (m_CurrentList >= 0 && size_t(m_CurrentList) < m_Lists.size())
    {
        m_Lists[size_t(m_CurrentList)]->ResetAll();
        // Pausing comes after the reset, so the group ends up paused whatever state Reset leaves
        // it in. It must happen before Generate, which may pick this same group again.
        m_Lists[size_t(m_CurrentList)]->DeactivateAll();
    }
    const int32_t limit = info->m_StopRegenerationAfterCollectionTotal;
    // 2147483647 is the definition's default and means no limit. The total is compared only
    // between groups, so it can pass the limit: with a limit of 10 and groups of four, 4 and 8 go
    // on, and 12 stops.
    if (limit == 2147483647 || m_CollectionTotal < limit)
    {
        Generate();
        m_RegenerateTimer = info->m_ReGenerateTime;
        m_AutoRegenerateTimer = info->m_AutoReGenerateTime;
        m_State = kGenerated;
    }
    else
    {
        m_State = kStopped;
    }
}

// ---------------------------------------------------------------------------
// CollectableBank
// ---------------------------------------------------------------------------

const TypeName& CollectableBankInfo::GetStaticTypeName()
{
    static const TypeName s_Name("CollectableBankInfo");
    return s_Name;
}

int CollectableBankInfo::Read(const TiXmlElement* root)
{
    const int read = PhysicsGameObjectInfo::Read(root);
    const TiXmlElement* params = FindDefinitionElement(FindDefinitionElement(root, "CollectableBankInfo"), "Params");
    const char* name = params ? params->Attribute("CollectableClassName") : nullptr;
    // A missing or empty attribute leaves the class name as it was.
    if (name && name[0])
        m_CollectableClassName = TypeName(name);
    return read;
}

CollectableBank::CollectableBank() : m_Count(0), m_bShowZero(true)
{
}

CollectableBank::~CollectableBank()
{
    m_CountText.Reset();
}

const TypeName& CollectableBank::GetStaticTypeName()
{
    static const TypeName s_Name("CollectableBank");
    return s_Name;
}

int CollectableBank::Refresh(World* world, Level* level)
{
    const int refreshed = StaticPhysicsGameObject::Refresh(world, level);
    // The text is made once. Later refreshes return here, even if the font failed to load the
    // first time.
    if (m_CountText)
        return refreshed;
    ColourCycleBounceNode* text = new ColourCycleBounceNode();
    text->m_bManaged = true;
    text->m_bHeapOwned = true;
    m_CountText.Set(text);
    const float* at = GetWorldPosition();
    if (!LoadCountFont(kBankTag, text, at[0], at[1], 0.5f))
        return refreshed;
    text->Play();
    return refreshed;
}

void CollectableBank::OnLevelEnter(World* world, Level* level)
{
    GameObject::OnLevelEnter(world, level);
    m_Count = 0;
    // The text is null until the first Refresh has made it.
    if (KestSceneNode* text = m_CountText.Get())
    {
        if (m_bShowZero || m_Count > 0)
            KestFontHandleBase::SetText(text, "%d", m_Count);
        else
            KestFontHandleBase::SetText(text, "%s", "");
    }
}

int CollectableBank::Update(World* world, Level* level)
{
    GameObject::Update(world, level);
    return 1;
}

void CollectableBank::OnBeginContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                                     b2Contact* contact)
{
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
    // The category bits must equal kCategoryCharacter exactly, so an object carrying further bits
    // is ignored, as is a character other than the player's.
    if (other && other->GetCategoryBits() == kCategoryCharacter && other == GetGameObjectServices()->GetPlayerCharacter())
        OnPlayerContact();
}

bool RegisterCollectableGeneratorTypes()
{
    bool registered = RegisterManagedObjectType<CollectableBank>();
    // The call stands left of the &&, so the generator is registered even when the bank was
    // refused.
    registered = RegisterManagedObjectType<CollectableGenerator>() && registered;
    return registered;
}
