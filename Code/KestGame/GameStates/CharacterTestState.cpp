/*
 * Lets a tester pick a character and watch one of its behaviours in the running world. Setup loads
 * the layout, binds its nodes and fills the character list; selecting a character fills the
 * behaviour list, and picking a behaviour spawns the character if needed and applies the key.
 * Update then holds the character to that point and key each frame. List buttons carry their index
 * in their id, which HandleMessage decodes. Spawning reads the character list again, so definition
 * pointers must not be kept across it; names and copied keys may be.
 */
#include "KestGame/GameStates/CharacterTestState.h"

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestDragPlane.h"
#include "KestEngine/Base/SceneGraph/KestGridNode.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/CharacterResourceManager/CharacterResourceManager.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"

#include <algorithm>
#include <string>

using namespace ScreenSupport;

namespace
{
const TypeId kCharacterPlane('d', 'r', 'a', 'g');
const TypeId kCharacterGrid('g', 'r', 'i', 'd');
const TypeId kBehaviourPlane('b', 'd', 'r', 'a');
const TypeId kBehaviourGrid('b', 'g', 'r', 'i');
const TypeId kItem('i', 't', 'e', 'm');
const TypeId kButton('b', 'u', 't', 't');
const TypeId kIcon('i', 'c', 'o', 'n');
const TypeId kName('n', 'a', 'm', 'e');

CharacterResourceManager* Catalogue()
{
    cGameBase* game = GetGame();
    return game ? &game->GetCharacterResourceManager() : nullptr;
}

CharacterDefinition* DefinitionAt(int index)
{
    // The sign is checked before the cast, since a negative index would turn into a huge size_t.
    CharacterResourceManager* catalogue = Catalogue();
    return catalogue && index >= 0 ? catalogue->GetDefinitionByIndex(size_t(index)) : nullptr;
}

/// The name of the character the player controls: the active inventory's vehicle when it has
/// one, else its player; empty without an inventory.
std::string PlayerCharacterName()
{
    cGameBase* game = GetGame();
    const PlayerInventory* inventory = game ? game->GetActiveInventory() : nullptr;
    if (!inventory)
        return std::string();
    // An empty vehicle name counts as no vehicle, just like a null one.
    const char* vehicle = inventory->GetVehicleName();
    const char* name = vehicle && vehicle[0] ? vehicle : inventory->GetPlayerName();
    return name ? std::string(name) : std::string();
}

TypeId ListButtonId(char first, char second, int index)
{
    // Index 7 with 'c', 'h' gives 'ch07', which DecodeButtonIndex turns back into 7. Only 0 to 99
    // fit: 100 would put ':' in the tens place, and the decoder rejects that.
    return TypeId(first, second, char('0' + index / 10), char('0' + index % 10));
}

/// A behaviour key with its name. The behaviour set keeps only the key's hash; when its text
/// is no longer interned, a variant's class knows it. A key nobody names keeps its hash as the
/// name, so that it can still be requested (it shows no text).
TypeName BehaviourKeyName(const TypeId& key, const BehaviourBaseDefinition* entry)
{
    if (KestStringRef::FindString(key.code))
        return TypeName(key);
    if (entry)
    {
        // A variant's class matches only when its factory's id equals the key; the factory's type
        // name then supplies the lost text.
        for (const BehaviourDefinition* variant : entry->GetVariants())
        {
            const BehaviourFactoryBase* factory =
                variant ? BehaviourTypeRegistry::Instance().Find(variant->GetClassName().id) : nullptr;
            if (factory && factory->GetTypeName().id == key)
                return factory->GetTypeName();
        }
    }
    TypeName unnamed(key);
    unnamed.name = KestStringRef::FromId(key);
    return unnamed;
}

/// Empties a list grid and takes its template out of it (the caller holds the template).
void ClearListGrid(KestSceneNode* grid, KestSceneNode* entryTemplate)
{
    grid->RemoveAllChildren();
    if (entryTemplate)
        entryTemplate->SetParent(nullptr);
}
} // namespace

const TypeName& CharacterTestState::StaticTypeName()
{
    static const TypeName s_Type("CharacterTestState");
    return s_Type;
}

CharacterTestState::CharacterTestState()
    : GameState("CharacterTestState"),
      m_SelectedCharacter(0),
      m_Anchors(this, 0.3075f, 0.8f),
      m_bLevelLeft(false),
      m_bSetUp(false),
      m_bSavedLoading(true)
{
}

CharacterTestState::~CharacterTestState()
{
    // A spawn loads only the tested character's and the player's definitions, so a world that
    // still exists gets the set for the game's spawn point type loaded again.
    if (World* world = m_World.Get())
    {
        if (cGameBase* game = GetGame())
            world->GetGameObjectSystem().LoadCharacterDefinitions(game->GetSpawnPointType());
    }
    // Without a Setup nothing was saved, and the constructor's default would overwrite the
    // tracker's real setting.
    if (m_bSetUp)
    {
        if (ResourceTracker* tracker = GetResourceTracker())
            tracker->SetLoadingEnabled(m_bSavedLoading);
    }
    m_CharacterPlane.Reset();
    m_CharacterGrid.Reset();
    m_CharacterTemplate.Reset();
    m_BehaviourPlane.Reset();
    m_BehaviourGrid.Reset();
    m_BehaviourTemplate.Reset();
    m_BehaviourKeys.clear();
}

World* CharacterTestState::FindWorld()
{
    // Looked up afresh on each call, so m_World follows the game's current world and becomes null
    // when there is none.
    cGameBase* game = GetGame();
    World* world = game ? game->FindWorldState() : nullptr;
    m_World = world;
    return world;
}

GameCharacter* CharacterTestState::GetTestCharacter() const
{
    return m_TestCharacter.Get();
}

int CharacterTestState::Setup()
{
    if (ResourceTracker* tracker = GetResourceTracker())
    {
        // Saved on the first Setup only; a second one would read back the true set below and lose
        // the original setting. Loading then stays on until the destructor, because icons and
        // definitions are read while the screen is in use.
        if (!m_bSetUp)
            m_bSavedLoading = tracker->IsLoadingEnabled();
        tracker->SetLoadingEnabled(true);
    }
    m_bSetUp = true;
    FindWorld();
    LoadUI(0);
    Bind();
    BeforeBuildCharacterList();
    BuildCharacterList();
    return 1;
}

void CharacterTestState::LoadUI(int reload)
{
    m_Anchors.Load("UI/CharacterTestState/", reload, HudCamera(), 0);
}

void CharacterTestState::Bind()
{
    // Must run after LoadUI and before either list is built: the templates are looked up inside
    // their grids, and ClearListGrid takes them out of there.
    KestSceneNode* top = m_Anchors.FindAnchor(2, 0);
    m_CharacterPlane = Child(top, kCharacterPlane, *KestDragPlane::StaticType());
    m_CharacterGrid = Child(m_CharacterPlane.Get(), kCharacterGrid, *KestGridNode::StaticType());
    m_CharacterTemplate = Child(m_CharacterGrid.Get(), kItem);
    m_BehaviourPlane = Child(top, kBehaviourPlane, *KestDragPlane::StaticType());
    m_BehaviourGrid = Child(m_BehaviourPlane.Get(), kBehaviourGrid, *KestGridNode::StaticType());
    m_BehaviourTemplate = Child(m_BehaviourGrid.Get(), kItem);
}

// Makes a list entry from the template: a playing copy that uses the HUD camera, reports to this
// state and has its button renamed to buttonId, so that a release can be traced to its index. The
// copy has no place in the list yet; the caller parents it to the grid. The result is empty when
// the template could not be copied.
KestStrongRef<KestSceneNode> CharacterTestState::CopyListEntry(KestSceneNode* entryTemplate, const TypeId& buttonId,
                                                               const char* name)
{
    KestStrongRef<KestSceneNode> copy = entryTemplate->Copy();
    KestSceneNode* entry = copy.Get();
    if (!entry)
        return copy;
    // The template is paused at the end of a list build, so the copy is started explicitly.
    entry->Play();
    KestButton::AssignCamera(entry, HudCamera());
    entry->SetListenerRecursive(this);
    if (KestSceneNode* button = entry->FindChild(kButton, 1, TypeId()))
        button->SetName(buttonId);
    if (KestSceneNode* text = entry->FindChild(kName, 1, TypeId()))
        KestFontHandleBase::SetText(text, "%s", name ? name : "");
    return copy;
}

void CharacterTestState::BuildCharacterList()
{
    KestDragPlane::AssignCamera(m_CharacterPlane.Get(), HudCamera());
    KestDragPlane::AssignCamera(m_BehaviourPlane.Get(), HudCamera());
    KestSceneNode* grid = m_CharacterGrid.Get();
    if (!grid)
        return;
    KestSceneNode* entryTemplate = m_CharacterTemplate.Get();
    ClearListGrid(grid, entryTemplate);
    CharacterResourceManager* catalogue = Catalogue();
    const size_t count = catalogue ? catalogue->GetDefinitionCount() : 0;
    if (count > size_t(kMaxListEntries))
        KestLog(2, "CharacterTestState: only the first %d of %u characters are listed", int(kMaxListEntries),
                unsigned(count));
    for (size_t i = 0; i < count && i < size_t(kMaxListEntries); ++i)
    {
        CharacterDefinition* definition = catalogue->GetDefinitionByIndex(i);
        // A gap is skipped without renumbering: the button id uses i, so it still names the same
        // catalogue index when DecodeButtonIndex reads it.
        if (!definition)
            continue;
        if (entryTemplate)
        {
            KestStrongRef<KestSceneNode> copy =
                CopyListEntry(entryTemplate, ListButtonId('c', 'h', int(i)), definition->GetDisplayName());
            if (KestSceneNode* entry = copy.Get())
            {
                const char* iconPath = definition->m_IconPath.CStr();
                KestSceneNode* icon = entry->FindChild(kIcon, 1, TypeId());
                // The template's own icon content is removed only when the definition names a file
                // to replace it.
                if (icon && iconPath && iconPath[0])
                {
                    icon->RemoveAllChildren();
                    XmlNodeReader reader;
                    reader.ReadFile(iconPath, icon, this);
                }
                entry->SetParent(grid);
            }
        }
        // Selecting the first character here fills the behaviour list too, even when there is no
        // template to make entries from.
        if (i == 0)
            SelectCharacter(0);
    }
    if (entryTemplate)
        entryTemplate->Pause();
    // Comes after the entries are attached, because the fit counts the grid's children.
    FitDragPlaneToGrid(m_CharacterPlane.Get(), grid);
}

void CharacterTestState::SelectCharacter(int index)
{
    // An index without a definition leaves the selection and the behaviour list as they were. A
    // valid one changes only the lists; the character in the world stays until a behaviour is
    // picked.
    CharacterDefinition* definition = DefinitionAt(index);
    if (!definition)
        return;
    m_SelectedCharacter = index;
    m_BehaviourKeys.clear();
    // The keys are copied, not the entries: the definition owns those and may be re-read.
    for (const auto& entry : definition->GetBehaviourSet())
        m_BehaviourKeys.push_back(BehaviourKeyName(entry.first, entry.second));
    BuildBehaviourList();
}

void CharacterTestState::BuildBehaviourList()
{
    KestSceneNode* grid = m_BehaviourGrid.Get();
    if (grid)
    {
        KestSceneNode* entryTemplate = m_BehaviourTemplate.Get();
        ClearListGrid(grid, entryTemplate);
        if (entryTemplate)
        {
            // Keys past the limit stay in m_BehaviourKeys but get no button. Entry k carries 'bb'
            // plus k, the position that PickBehaviour reads.
            const size_t count = std::min(m_BehaviourKeys.size(), size_t(kMaxListEntries));
            for (size_t k = 0; k < count; ++k)
            {
                KestStrongRef<KestSceneNode> copy = CopyListEntry(entryTemplate, ListButtonId('b', 'b', int(k)),
                                                                  m_BehaviourKeys[k].name.CStr());
                if (KestSceneNode* entry = copy.Get())
                    entry->SetParent(grid);
            }
            entryTemplate->Pause();
        }
    }
    FitDragPlaneToGrid(m_BehaviourPlane.Get(), grid);
}

// Sizes the drag plane to a row of entries spaced w apart, the first centred on 0. With w = 100
// and 5 entries the bounds run from -50 to 450 in x, and the drag limit is 400 less kListView. An
// empty grid gives zero width at -50. The y and z bounds are kept.
void CharacterTestState::FitDragPlaneToGrid(KestSceneNode* plane, KestSceneNode* grid)
{
    KestDragPlane* dragPlane = NodeCast<KestDragPlane>(plane);
    KestGridNode* gridNode = NodeCast<KestGridNode>(grid);
    if (!dragPlane || !gridNode)
        return;
    const float n = float(gridNode->GetChildCount());
    const float w = gridNode->GetSpacing().x;
    // The clamp gives a list no longer than the view a limit of 0, and also covers the empty grid,
    // where w * (n - 1) is negative.
    dragPlane->GetExtentsMax().x = std::max(0.0f, w * (n - 1.0f) - kListView);
    const float* oldMin = dragPlane->GetBoundsMin();
    const float* oldMax = dragPlane->GetBoundsMax();
    const Vector3 minimum(w * -0.5f, oldMin[1], oldMin[2]);
    const Vector3 maximum(n > 0.0f ? w * (n - 0.5f) : w * -0.5f, oldMax[1], oldMax[2]);
    dragPlane->SetBounds(minimum, maximum);
}

int CharacterTestState::DecodeButtonIndex(const TypeId& id, char first, char second)
{
    // The extra part must be 0 and the last two characters digits; any other id, including one
    // with the other list's letters, answers -1. So 'ch12' read with 'c', 'h' gives 12, and read
    // with 'b', 'b' gives -1.
    if (id.extra != 0)
        return -1;
    char text[5];
    FourCCToString(id.code, text);
    if (text[0] != first || text[1] != second)
        return -1;
    if (text[2] < '0' || text[2] > '9' || text[3] < '0' || text[3] > '9')
        return -1;
    return (text[2] - '0') * 10 + (text[3] - '0');
}

Vector2 CharacterTestState::GetTestPoint() const
{
    // Converted anew on each call, so the character keeps its place on the HUD when the mapping to
    // the world changes. Without a game the HUD coordinates come back unconverted.
    cGameBase* game = GetGame();
    const Vector2 hud(kTestPointX, kTestPointY);
    return game ? game->HudToWorld(hud) : hud;
}

GameCharacter* CharacterTestState::SpawnTestCharacter(World* world, const TypeName& definitionName)
{
    GameCharacterMgr& characters = world->GetCharacterMgr();
    // The characters go first, since reading the list again replaces the definitions they were
    // created from.
    characters.RemoveAllCharacters();
    CharacterResourceManager* catalogue = Catalogue();
    // Reading the list again replaces every definition: only names survive it.
    if (!catalogue || !catalogue->LoadDefinitionList())
    {
        KestLog(3, "CharacterTestState: the character list could not be read again");
        return nullptr;
    }
    // Looked up by name after the reload; a pointer taken before it would no longer be valid.
    CharacterDefinition* definition = catalogue->FindDefinition(definitionName);
    if (!definition)
        return nullptr;
    const std::string playerName = PlayerCharacterName();
    std::vector<std::string> names(1, definition->GetName());
    if (!playerName.empty())
        names.push_back(playerName);
    catalogue->LoadDefinitions(names, false);

    const Vector2 point = GetTestPoint();
    GameCharacter* character =
        characters.CreateCharacter(definitionName, definitionName, point.x, point.y, 0.0f, false, 1, 0, 0, nullptr);
    // The player's character was removed with the others, so it is created again, away from the
    // test point. Its failure does not affect the result, which is the tested character or null.
    if (!playerName.empty())
    {
        const TypeName player(playerName.c_str());
        if (GameCharacter* parked = characters.CreateCharacter(player, player, kPlayerParkX, kPlayerParkY, 0.0f, true,
                                                               1, 0, 0, nullptr))
        {
            const float xy[2] = {kPlayerParkX, kPlayerParkY};
            parked->SetPosition2D(xy);
        }
    }
    return character;
}

void CharacterTestState::PickBehaviour(int k)
{
    World* world = FindWorld();
    CharacterDefinition* definition = DefinitionAt(m_SelectedCharacter);
    if (!world || !definition || k < 0 || size_t(k) >= m_BehaviourKeys.size())
        return;
    // Copied, so the key does not depend on the list while the character is spawned and switched.
    const TypeName key = m_BehaviourKeys[size_t(k)];
    GameCharacter* character = m_TestCharacter.Get();
    // The same character is reused for another behaviour; only a missing one or one of another
    // definition leads to a spawn and a new reading of the list.
    if (!character || character->GetCharacterDefinition() != definition)
    {
        // A copy, because SpawnTestCharacter reloads the list and so replaces the definition this
        // name comes from. The definition pointer must not be used after that call.
        const TypeName name = definition->GetNameId();
        character = SpawnTestCharacter(world, name);
        m_TestCharacter = character;
        if (!character)
        {
            KestLog(3, "CharacterTestState: could not create a '%s'", name.name.CStr());
            return;
        }
    }
    const Vector2 point = GetTestPoint();
    character->Respawn(point.x, point.y, character->GetFacing(), key, 0);
    BeforeBehaviourApplied();
    character->SwitchBehaviourNow(key);
    // Stored before AfterBehaviourApplied runs, so that step already sees the new key, and Update
    // enforces it from the next frame. A failed spawn returns earlier and leaves the old key.
    m_SelectedBehaviour = key;
    AfterBehaviourApplied();
}

int CharacterTestState::Update()
{
    FindWorld();
    // Set through World::SetCharacterTestLevelExit; the 0 ends the state even when it is not the
    // active one.
    if (m_bLevelLeft)
        return 0;
    if (!m_bActive)
        return 1;
    GameCharacter* character = m_TestCharacter.Get();
    if (character && character->IsActive())
    {
        // Put back every frame, so a behaviour that moves the character cannot carry it away from
        // the test point.
        const Vector2 point = GetTestPoint();
        const float xy[2] = {point.x, point.y};
        character->SetPosition2D(xy);
        const TypeName& pending = character->GetPendingKey();
        // Holds the picked key against the character's own changes. With A picked, a pending B is
        // replaced by a request for A; a character no longer in A is switched back at once below.
        if (!GameCharacter::IsEmptyKey(pending) && pending.id != m_SelectedBehaviour.id)
            character->RequestCharacterState(m_SelectedBehaviour, character->GetCharacterVelocity());
        if (!character->IsInBehaviourKey(m_SelectedBehaviour))
            character->SwitchBehaviourNow(m_SelectedBehaviour);
    }
    return 1;
}

int CharacterTestState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    // FindWorld comes last, so it runs only for button releases, and without a world they select
    // nothing. The base class gets every message in either case.
    if (sender && message && *message == ButtonReleaseMessageId() && FindWorld())
    {
        const int character = DecodeButtonIndex(*sender, 'c', 'h');
        const int behaviour = DecodeButtonIndex(*sender, 'b', 'b');
        // The two prefixes differ, so at most one index is 0 or more; a button outside both lists
        // gives -1 twice and does nothing here.
        if (character >= 0)
            SelectCharacter(character);
        else if (behaviour >= 0)
            PickBehaviour(behaviour);
    }
    return GameState::HandleMessage(sender, message);
}

// The World's side: leaving or entering a level ends the character test screen.
void World::SetCharacterTestLevelExit(GameState* characterTestState)
{
    // A game's own character test screen derives from this one; every class of the
    // character test registry does.
    const TypeId* type = characterTestState ? characterTestState->GetType() : nullptr;
    // The downcast is valid only for this type or a registered one, so a class put in that
    // registry must derive from CharacterTestState. A null state has a null type and is ignored,
    // as is any other state.
    if (type &&
        (*type == *CharacterTestState::StaticType() || NodeTypeRegistry<CharacterTestState>::Instance().Find(*type)))
        static_cast<CharacterTestState*>(characterTestState)->SetLevelLeft();
}
