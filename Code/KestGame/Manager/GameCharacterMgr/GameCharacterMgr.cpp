/*
 * Creates, tracks, updates and removes the game's characters, and answers searches and counts over
 * them. A character is built from its definition in CreateCharacter, gets a gesture handler in
 * AdoptCharacter, and leaves through QueueRemoval, whose entries the next Update destroys before
 * it reads touch. What a removed character leaves behind, such as its memory block, gesture
 * handler and behaviour scene copies, can be kept up to fixed limits for later arrivals. Leaving
 * or restarting a level drops these stores along with the characters. The active totals are not
 * recounted from the list; they depend on being told of each change.
 */
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"

#include "KestGame/Manager/CharacterResourceManager/CharacterResourceManager.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"
#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"

#include "KestEngine/Base/EngineCore.h"

#include <algorithm>
#include <cmath>
#include <new>

// ---------------------------------------------------------------------------
// [SECTION] CharacterInfoResource
// ---------------------------------------------------------------------------

const TypeName& CharacterInfoResource::GetStaticTypeName()
{
    static const TypeName s_Name("CharacterInfo");
    return s_Name;
}

// Nothing is read here: a call with a non-empty name adds kLoadCost to the running total, one
// without a name adds nothing, and both return 1.
int CharacterInfoResource::Load(const char* tag, const char* name, int mode)
{
    (void)tag;
    (void)mode;
    if (name && name[0])
        m_CharacterMemory += kLoadCost;
    return 1;
}

// ---------------------------------------------------------------------------
// [SECTION] GameCharacterMgr
// ---------------------------------------------------------------------------

namespace
{
const int32_t kNoGesture = GestureHandler::None;
/// The allocation tag of the characters the manager creates.
const char* const kCreateTag = "KestGame/Manager/Game";

bool IsExcluded(const GameCharacter* character, const std::vector<GameCharacter*>& exclusions)
{
    return std::find(exclusions.begin(), exclusions.end(), character) != exclusions.end();
}

KestStringRef DefinitionKey(const GameCharacter* character)
{
    const CharacterDefinition* definition = character->GetCharacterDefinition();
    return definition ? definition->GetNameId().name : KestStringRef();
}

/// Seconds of the engine's last frame (0 without an engine).
float EngineFrameSeconds()
{
    EngineCore* engine = GetEngine();
    return engine ? float(engine->TicksToSeconds(engine->GetFrameDeltaTicks())) : 0.0f;
}

void AddCount(GameCharacterMgr::DefinitionCounts& counts, const KestStringRef& key)
{
    ++counts[key];
}

void RemoveCount(GameCharacterMgr::DefinitionCounts& counts, const KestStringRef& key)
{
    // A definition's entry stays at 0 (the counts read it as absent): the next arrival of
    // its kind counts without a heap allocation. The entries go when the level's are cleared.
    GameCharacterMgr::DefinitionCounts::iterator found = counts.find(key);
    if (found == counts.end())
        return;
    // Held at 0, so a removal without a matching arrival cannot make the count negative.
    if (found->second > 0)
        --found->second;
}
}  // namespace

// A destroyed character's block, together with what the character left in its room. The memory
// holds no live object, so it is either constructed in again, for the type named in madeAs whose
// size it has, or given back with operator delete.
struct GameCharacterMgr::SpareCharacter
{
    TypeId madeAs;
    void* memory = nullptr;
    GameCharacter::LeftRoom room;
};

GameCharacterMgr::GameCharacterMgr()
    : GameObjectResourceManager<CharacterInfoResource>("GameCharacterMgr", kKeyFullPath),
      m_bDrawInfo(false),
      m_bDrawEnemyRoamAreas(false),
      m_bDrawEnemyCustomRangeBoxes(false),
      m_ActivePlayers(0),
      m_ActiveNonPlayers(0),
      m_bPlayerRecordKept(false),
      m_KeptPlayerHits(0),
      m_KeptPlayerMisses(0)
{
    // Room for the usual number of characters is made once, so that these vectors seldom grow
    // during play. The two spare stores are checked against kSpareCharactersKept before each
    // addition and so stay within their reserve.
    m_TouchCandidates.reserve(16);
    m_PendingRemoval.reserve(16);
    m_Managed.reserve(32);
    m_SpareCharacters.reserve(kSpareCharactersKept);
    m_SpareGestureHandlers.reserve(kSpareCharactersKept);
}

GameCharacterMgr::~GameCharacterMgr()
{
    RemoveAllCharacters();
}

void GameCharacterMgr::OnLastStrongRelease()
{
    RemoveAllCharacters();
}

void GameCharacterMgr::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId kDrawInfo('d', 'b', 'g', 'i');
    static const TypeId kDrawRoamAreas('d', 'b', 'g', 'r');
    static const TypeId kDrawRangeBoxes('d', 'b', 'r', 'b');
    if (!visitor)
        return;
    visitor->VisitBool(&kDrawInfo, "Draw Info", "Draw Info", &m_bDrawInfo, false, false);
    visitor->VisitBool(&kDrawRoamAreas, "Draw Enemy Roam Areas", "Draw Enemy Roam Areas", &m_bDrawEnemyRoamAreas,
                       false, false);
    visitor->VisitBool(&kDrawRangeBoxes, "Draw Enemy Custom Range Boxes", "Draw Enemy Custom Range Boxes",
                       &m_bDrawEnemyCustomRangeBoxes, false, false);
}

// -- Creation and removal --------------------------------------------------------------------

GameCharacter* GameCharacterMgr::CreateCharacter(const TypeName& definitionName, const TypeName& instanceName, float x,
                                                 float y, float angleDegrees, bool playerControlled, int32_t facing,
                                                 int32_t unused1, int32_t unused2, SpawnPoint* spawnPoint)
{
    (void)unused1;
    (void)unused2;
    cGameBase* game = GetGame();
    // While a character test state is found, a character asked for by a spawn point is refused; a
    // call without a spawn point still goes through.
    if (spawnPoint && game && game->FindCharacterTestState())
        return nullptr;
    CharacterResourceManager* catalogue = GetCharacterResourceManager();
    CharacterDefinition* definition = catalogue ? catalogue->FindDefinition(definitionName) : nullptr;
    // Callers have to expect null: an unknown definition and one whose resources are not loaded
    // both end here, before anything is allocated.
    if (!definition || !definition->AreResourcesLoaded())
        return nullptr;

    const TypeName& classType = definition->GetClassType();
    // A class type equal to a default TypeId counts as not set, and the definition's own name is
    // then tried as the class.
    const TypeId classId = classType.id == TypeId() ? definition->GetNameId().id : classType.id;
    // The game-object registry is keyed by type names; a FourCC goes through its recorded name.
    const ResourceManagerRegistry& creators = ResourceManagerRegistry::Instance();
    NodeTypeRegistry<GameObject>& registry = NodeTypeRegistry<GameObject>::Instance();
    TypeId creatorId = creators.GetCreatorName(classId);
    // The second choice when no factory is registered under that name is the game's player
    // character type, or plain GameCharacter without a game. Creation fails only if that one has
    // no factory either.
    if (!registry.Find(creatorId))
        creatorId = creators.GetCreatorName(game ? game->GetPlayerCharacterType() : *GameCharacter::StaticType());
    NodeFactoryBase<GameObject>* factory = registry.Find(creatorId);
    if (!factory)
        return nullptr;
    // Constructed anew in the memory a character of its class left, or in a block of the
    // class's size. The block is then the object's own, as if its class had allocated it:
    // whoever drops the last reference deletes it as usual.
    SpareCharacter spare;
    // The key is the creator and not the definition, so two definitions of one class can use each
    // other's blocks, and the block found has the size this factory needs.
    void* memory = TakeSpareCharacter(creatorId, &spare) ? spare.memory : nullptr;
    if (!memory)
        memory = ::operator new(factory->GetNodeSize());
    GameObject* object = factory->Create(kCreateTag, memory);
    object->m_bHeapOwned = true;
    // The classes a definition names are characters.
    GameCharacter* character = static_cast<GameCharacter*>(object);
    character->TakeRoom(&spare.room);
    character->Init(instanceName.name.CStr(), Vector2(x, y), angleDegrees, facing, definition, playerControlled,
                    spawnPoint);
    character->SetResource(definition->GetResource());
    // Adopted after Init has been given the instance name, so the character is already set up when
    // searches over the list can first reach it.
    AdoptCharacter(character);
    if (ManagedCharacter* managed = FindManaged(character))
    {
        // AdoptCharacter leaves these two empty because it cannot know where a character came
        // from. Filled in here, they let DestroyCharacter keep the block; for a character adopted
        // from elsewhere they stay empty and its block is not kept.
        managed->madeAs = creatorId;
        managed->memory = memory;
    }
    return character;
}

void GameCharacterMgr::AdoptCharacter(GameCharacter* character)
{
    m_Characters.push_back(character);
    std::unique_ptr<GestureHandler> handler;
    // A spare handler was constructed anew when it was stored, so it starts as blank as a new one.
    // Either kind then has its gesture area reset.
    if (!m_SpareGestureHandlers.empty())
    {
        handler = std::move(m_SpareGestureHandlers.back());
        m_SpareGestureHandlers.pop_back();
    }
    else
    {
        handler.reset(new GestureHandler());
    }
    handler->ResetGestureArea();
    if (ManagedCharacter* managed = FindManaged(character))
    {
        // Taken in again: a new handler, and its memory is no longer known to be the manager's.
        managed->handler = std::move(handler);
        managed->madeAs = TypeId();
        managed->memory = nullptr;
        return;
    }
    m_Managed.push_back(ManagedCharacter{character, std::move(handler), TypeId(), nullptr});
}

// The pointer leads into the vector m_Managed, so it holds only until the next push_back or erase
// there and should be used at once. Null means that the character is not managed here.
GameCharacterMgr::ManagedCharacter* GameCharacterMgr::FindManaged(const GameCharacter* character)
{
    for (ManagedCharacter& managed : m_Managed)
    {
        if (managed.character == character)
            return &managed;
    }
    return nullptr;
}

const GameCharacterMgr::ManagedCharacter* GameCharacterMgr::FindManaged(const GameCharacter* character) const
{
    for (const ManagedCharacter& managed : m_Managed)
    {
        if (managed.character == character)
            return &managed;
    }
    return nullptr;
}

bool GameCharacterMgr::TakeSpareCharacter(const TypeId& madeAs, SpareCharacter* out)
{
    // Searched from the back, so of several matching blocks the one stored last is taken first.
    // After the erase the memory belongs to the caller.
    for (size_t i = m_SpareCharacters.size(); i-- > 0;)
    {
        if (m_SpareCharacters[i].madeAs == madeAs)
        {
            *out = std::move(m_SpareCharacters[i]);
            m_SpareCharacters.erase(m_SpareCharacters.begin() + std::ptrdiff_t(i));
            return true;
        }
    }
    return false;
}

size_t GameCharacterMgr::GetSpareCharacterCount() const
{
    return m_SpareCharacters.size();
}

void GameCharacterMgr::ClearSpareCharacters()
{
    // The characters in these blocks were already destroyed by hand in DestroyCharacter, so only
    // raw memory is given back. Deleting them as objects would run the destructor a second time.
    for (const SpareCharacter& spare : m_SpareCharacters)
        ::operator delete(spare.memory);
    m_SpareCharacters.clear();
    m_SpareGestureHandlers.clear();
}

// Only noted here: the character stays in m_Characters and can still be found until the next
// Update, so queuing it does not disturb a loop over the characters.
void GameCharacterMgr::QueueRemoval(GameCharacter* character)
{
    m_PendingRemoval.push_back(character);
}

// Ends a character that the caller has already taken out of m_Characters. With keepSceneCopies
// set, its handler, scene copies and memory may be stored for reuse; without it nothing is stored,
// as RemoveAllCharacters needs. The managed entry goes first, then the link to the parent, then
// the last reference.
void GameCharacterMgr::DestroyCharacter(GameCharacter* character, bool keepSceneCopies)
{
    TypeId madeAs;
    void* memory = nullptr;
    if (ManagedCharacter* managed = FindManaged(character))
    {
        // Copied out before the erase below, after which managed no longer points at this
        // character's entry.
        madeAs = managed->madeAs;
        memory = managed->memory;
        std::unique_ptr<GestureHandler> handler = std::move(managed->handler);
        m_Managed.erase(m_Managed.begin() + (managed - m_Managed.data()));
        // The handler stays for the next arrival, constructed anew: nothing of this one's touch.
        if (handler && keepSceneCopies && m_SpareGestureHandlers.size() < kSpareCharactersKept)
        {
            GestureHandler* spare = handler.get();
            spare->~GestureHandler();
            new (spare) GestureHandler();
            m_SpareGestureHandlers.push_back(std::move(handler));
        }
    }
    // Dropping the manager's hold deletes the character unless someone else still holds it,
    // with a parent scene node or without one.
    KestStrongRef<GameCharacter> keep(character);
    // Unlinked before the reference count is read, so that a hold by the parent is not mistaken
    // for another owner's.
    if (character->GetParent())
    {
        character->SetParent(nullptr);
        character->MarkTransformDirty();
    }
    // Going now (held by keep alone): its behaviours' scene graphs come here as it goes.
    const bool goingNow = character->GetStrongCount() == 1;
    if (keepSceneCopies && goingNow)
        character->HandKeptSceneGraphsTo(this);
    // Its memory, when the manager made it in a block of its class, stays for the next
    // character of that class: it goes exactly as a deletion has it (the last release, then
    // the destructor, which lets every weak reference to it read null), but the block is kept.
    if (!keepSceneCopies || !goingNow || !memory || !character->m_bHeapOwned ||
        m_SpareCharacters.size() >= kSpareCharactersKept)
        return;
    // The flag has to be off before the last release, which would otherwise free the block.
    // LeaveRoom needs the live object and so comes before the destructor call, which ends the
    // object but leaves its memory to the spare entry.
    character->m_bHeapOwned = false;
    keep.Reset();
    m_SpareCharacters.emplace_back();
    SpareCharacter& spare = m_SpareCharacters.back();
    spare.madeAs = madeAs;
    spare.memory = memory;
    character->LeaveRoom(&spare.room);
    character->~GameCharacter();
}

// True means that the copy was taken over and the caller's object has been moved from. On false it
// stays with the caller: there was no prototype or no root, the prototype's store was full, or the
// copy could not be restored.
bool GameCharacterMgr::KeepBehaviourSceneCopy(KestSceneNode* prototype, KestSceneCopy& copy)
{
    if (!prototype || !copy.GetRoot())
        return false;
    KeptSceneCopies& kept = m_KeptSceneCopies[prototype];
    if (kept.prototype.Get() != prototype)
    {
        // New, or the node at this address is another prototype than the copies were made from.
        kept.copies.clear();
        kept.prototype = prototype;
    }
    if (kept.copies.size() >= kKeptSceneCopiesPerPrototype)
        return false;
    // Added nodes are dropped before Restore brings the copy back to the prototype, and only a
    // restored copy is parked and stored, so TakeBehaviourSceneCopy does not meet one still
    // changed by its last user.
    copy.DropAddedNodes();
    if (!copy.Restore(prototype))
        return false;
    copy.Park();
    if (kept.copies.capacity() < kKeptSceneCopiesPerPrototype)
        kept.copies.reserve(kKeptSceneCopiesPerPrototype);
    kept.copies.push_back(std::move(copy));
    return true;
}

bool GameCharacterMgr::TakeBehaviourSceneCopy(KestSceneNode* prototype, KestSceneCopy& out)
{
    if (!prototype)
        return false;
    // The prototype's place is made as the first character showing it arrives, with its room,
    // so that a character leaving later hands its copy over without taking heap memory.
    KeptSceneCopies& kept = m_KeptSceneCopies[prototype];
    if (kept.prototype.Get() != prototype)
    {
        // New, or the node at this address is another prototype than the copies were made from.
        kept.copies.clear();
        kept.prototype = prototype;
        if (kept.copies.capacity() < kKeptSceneCopiesPerPrototype)
            kept.copies.reserve(kKeptSceneCopiesPerPrototype);
        return false;
    }
    // The copy stored last is tried first. One that no longer restores is cleared and dropped and
    // the loop goes on: with A and B stored and B failing, A is handed out. A false result from
    // here leaves the prototype's store empty.
    while (!kept.copies.empty())
    {
        out = std::move(kept.copies.back());
        kept.copies.pop_back();
        // Kept restored; restored again in case the prototype changed in place since.
        if (out.Restore(prototype))
        {
            out.Park();
            return true;
        }
        out.Clear();
    }
    return false;
}

size_t GameCharacterMgr::GetKeptSceneCopyCount() const
{
    size_t count = 0;
    for (std::map<const KestSceneNode*, KeptSceneCopies>::const_iterator it = m_KeptSceneCopies.begin();
         it != m_KeptSceneCopies.end(); ++it)
        count += it->second.copies.size();
    return count;
}

// A graph read with success is kept, and later calls for its path return the same node. The
// manager holds it until RemoveAllCharacters, so a caller that needs it longer must take its own
// reference. A failed read is not remembered, and the next call tries again.
KestSceneNode* GameCharacterMgr::FindFileSceneGraph(const char* path)
{
    if (!path || !*path)
        return nullptr;
    for (size_t i = 0; i < m_FileSceneGraphs.size(); ++i)
    {
        if (m_FileSceneGraphs[i].path == path)
            return m_FileSceneGraphs[i].graph.Get();
    }
    KestSceneNode* read = new KestSceneNode();
    read->m_bManaged = true;
    read->m_bHeapOwned = true;
    // The reference is taken before the load, so a failed load releases the new node on return.
    KestStrongRef<KestSceneNode> graph(read);
    if (!graph->LoadXml(path))
        return nullptr;
    m_FileSceneGraphs.push_back(FileSceneGraph{path, graph});
    return graph.Get();
}

void GameCharacterMgr::ClearKeptSceneCopies()
{
    // Moved out first: a node's release must not find the map half cleared.
    std::map<const KestSceneNode*, KeptSceneCopies> going;
    going.swap(m_KeptSceneCopies);
    going.clear();
}

void GameCharacterMgr::RemoveAllCharacters()
{
    m_bPlayerRecordKept = false;
    m_KeptPlayerHits = 0;
    m_KeptPlayerMisses = 0;
    CharacterList removed;
    // Swapped out first, so that lookups find no characters while the old ones are being
    // destroyed.
    removed.swap(m_Characters);
    // Queued characters are among those going now; none may be destroyed a second time later.
    m_PendingRemoval.clear();
    m_TouchCandidates.clear();
    for (size_t i = 0; i < removed.size(); ++i)
        DestroyCharacter(removed[i], false);
    m_Managed.clear();
    ClearSpareCharacters();
    ClearKeptSceneCopies();
    m_FileSceneGraphs.clear();
    // Set after the loop, so the totals start again from 0 whatever the characters reported as
    // they went.
    m_ActivePlayers = 0;
    m_ActiveNonPlayers = 0;
    m_ActivePlayersByDefinition.clear();
    m_ActiveNonPlayersByDefinition.clear();
}

// -- Per-frame step and level events -----------------------------------------------------------

void GameCharacterMgr::Update(World* world, Level* currentLevel)
{
    Update(world, currentLevel, EngineFrameSeconds());
}

void GameCharacterMgr::Update(World* world, Level* currentLevel, float frameSeconds)
{
    (void)world;
    // The size is read again on each pass, so a character queued while another is destroyed still
    // goes in this step. One queued twice is destroyed once: at its second entry it is no longer
    // in m_Characters and is skipped.
    for (size_t i = 0; i < m_PendingRemoval.size(); ++i)
    {
        GameCharacter* character = m_PendingRemoval[i];
        CharacterList::iterator found = std::find(m_Characters.begin(), m_Characters.end(), character);
        if (found == m_Characters.end())
            continue;
        // A player leaving play (killed) leaves the record of its shots to the level's end.
        if (character == FindPlayerCharacter())
        {
            // Recorded before the erase below, because FindPlayerCharacter searches m_Characters
            // and could not recognise the character afterwards.
            m_bPlayerRecordKept = true;
            m_KeptPlayerHits = character->GetHits();
            m_KeptPlayerMisses = character->GetMisses();
        }
        m_Characters.erase(found);
        DestroyCharacter(character, true);
    }
    m_PendingRemoval.clear();

    if (currentLevel && IsTouchDispatchAllowed())
        DispatchTouch();
    AgeSwipeJumpReference(frameSeconds);
}

bool GameCharacterMgr::IsTouchDispatchAllowed() const
{
    cGameBase* game = GetGame();
    if (!game)
        return false;
    switch (game->GetControlMethod())
    {
    case kControlGesture:
        return true;
    case kControlVirtualPad:
        return game->GetSecondSwitch() == 1;
    default:
        return false;
    }
}

void GameCharacterMgr::AgeSwipeJumpReference(float frameSeconds)
{
    GameSettings* settings = GetGameSettings();
    if (!settings || !settings->SwipeJumpReferenceSet)
        return;
    // With a lifetime of 0.5 and frames of 0.2 seconds the age goes 0.2, 0.4, 0.6, and the
    // reference is dropped on the third frame. An age exactly equal to the lifetime drops it too.
    settings->SwipeJumpReferenceAge += frameSeconds;
    if (settings->SwipeJumpReferenceAge >= settings->SwipeJumpReferenceLifetime)
    {
        settings->SwipeJumpReferenceSet = false;
        settings->SwipeJumpReferenceAge = 0.0f;
    }
}

void GameCharacterMgr::DispatchTouch()
{
    GameSettings* settings = GetGameSettings();
    const int camera = settings && settings->FullScreenGestures ? 1 : 0;
    // Each character is given a code, a gesture or kNoGesture, so none keeps one from an earlier
    // frame. Having no current behaviour does not bar a character from gestures. ArbitrateTouch
    // compares the characters with each other and so has to wait until this loop is done.
    for (size_t i = 0; i < m_Characters.size(); ++i)
    {
        GameCharacter* character = m_Characters[i];
        behaviour* current = character->GetCurrentBehaviour();
        GestureHandler* handler = GetGestureHandler(character);
        if (handler && character->IsActive() && (!current || current->AcceptsGestures()) &&
            character->IsTouchEnabled() && character->IsPlayer())
        {
            character->SetGestureCode(ReadGesture(character, handler, camera));
        }
        else
        {
            character->SetGestureCode(kNoGesture);
        }
    }
    ArbitrateTouch();
}

int GameCharacterMgr::ReadGesture(GameCharacter* character, GestureHandler* handler, int camera)
{
    (void)character;
    handler->TrackTouch(0, camera);
    return handler->Update();
}

// Settles who keeps the gesture when several characters read one in the same step. The candidates
// are ordered by their distance from where the touch started, and apart from the sideways swipe
// only the nearest keeps its gesture.
void GameCharacterMgr::ArbitrateTouch()
{
    m_TouchCandidates.clear();
    size_t idleCount = 0;
    for (size_t i = 0; i < m_Characters.size(); ++i)
    {
        GameCharacter* character = m_Characters[i];
        if (character->GetGestureCode() == kNoGesture)
            continue;
        m_TouchCandidates.push_back(character);
        behaviour* current = character->GetCurrentBehaviour();
        if (current && current->IsIdle())
            ++idleCount;
    }
    if (m_TouchCandidates.empty())
        return;

    // Idle candidates give way only when there are busy ones as well. Of three with one idle, the
    // idle one is cleared and two remain; if all three are idle, none is dropped here.
    if (idleCount > 0 && m_TouchCandidates.size() >= 2 && idleCount != m_TouchCandidates.size())
    {
        size_t kept = 0;
        for (size_t i = 0; i < m_TouchCandidates.size(); ++i)
        {
            GameCharacter* candidate = m_TouchCandidates[i];
            behaviour* current = candidate->GetCurrentBehaviour();
            if (current && current->IsIdle())
                ClearTouchState(candidate, false);
            else
                m_TouchCandidates[kept++] = candidate;
        }
        m_TouchCandidates.resize(kept);
    }

    // Squared distances sort in the same order as real ones, so no root is needed. A candidate
    // without a handler counts as distance 0 and goes to the front.
    std::sort(m_TouchCandidates.begin(), m_TouchCandidates.end(), [this](GameCharacter* a, GameCharacter* b) {
        const GestureHandler* handlerA = GetGestureHandler(a);
        const GestureHandler* handlerB = GetGestureHandler(b);
        const float distanceA = handlerA ? handlerA->DistanceSqToStart(GetCharacterPosition(a)) : 0.0f;
        const float distanceB = handlerB ? handlerB->DistanceSqToStart(GetCharacterPosition(b)) : 0.0f;
        return distanceA < distanceB;
    });

    GameCharacter* nearest = m_TouchCandidates.front();
    // A sideways swipe can stay with several characters at once; any other gesture goes to the
    // nearest alone. If all the candidates are idle, the nearest alone keeps a sideways swipe too.
    const bool keepAll = nearest->GetGestureCode() == GestureHandler::SwipeSideways &&
                         idleCount != m_TouchCandidates.size();
    if (!keepAll)
    {
        // Goes over all the characters and not just the candidates, so the handlers of those that
        // read no gesture are cancelled as well.
        for (size_t i = 0; i < m_Characters.size(); ++i)
        {
            if (m_Characters[i] != nearest)
                ClearTouchState(m_Characters[i], false);
        }
    }
    m_TouchCandidates.clear();
}

bool GameCharacterMgr::OnLevelCreate(World* world)
{
    (void)world;
    return true;
}

void GameCharacterMgr::OnLevelEnter(World* world, Level* level)
{
    (void)world;
    (void)level;
}

void GameCharacterMgr::OnLevelExit(World* world, Level* level)
{
    (void)world;
    (void)level;
    RemoveAllCharacters();
}

void GameCharacterMgr::OnLevelRestart(World* world, Level* level)
{
    (void)world;
    (void)level;
    RemoveAllCharacters();
}

// -- Lookups and counts ---------------------------------------------------------------------------

GameCharacter* GameCharacterMgr::FindCharacter(const TypeName& name, bool activeOnly) const
{
    // Names are compared by hash alone. Of several characters with one name the first in the list
    // is returned, so without activeOnly an inactive one can come before an active one.
    const uint32_t hash = name.name.GetHash();
    for (size_t i = 0; i < m_Characters.size(); ++i)
    {
        GameCharacter* character = m_Characters[i];
        if (character->GetNameId().name.GetHash() == hash && (!activeOnly || character->IsActive()))
            return character;
    }
    return nullptr;
}

GameCharacter* GameCharacterMgr::FindInactiveCharacter(const TypeName& name) const
{
    const uint32_t hash = name.name.GetHash();
    for (size_t i = 0; i < m_Characters.size(); ++i)
    {
        GameCharacter* character = m_Characters[i];
        if (character->GetNameId().name.GetHash() == hash && !character->IsActive())
            return character;
    }
    return nullptr;
}

GameCharacter* GameCharacterMgr::FindPlayerCharacter() const
{
    TypeName name;
    if (!GetPlayerCharacterName(&name))
        return nullptr;
    return FindCharacter(name, false);
}

float GameCharacterMgr::GetPlayerAccuracy() const
{
    // A player still in the list answers for itself, and the kept record is used only when none is
    // found. A record of 3 hits and 1 miss gives 3 / 4 = 0.75; one without shots gives 0, which
    // avoids a division by zero.
    if (GameCharacter* player = FindPlayerCharacter())
        return player->GetAccuracy();
    const int32_t shots = m_KeptPlayerHits + m_KeptPlayerMisses;
    return m_bPlayerRecordKept && shots > 0 ? float(m_KeptPlayerHits) / float(shots) : 0.0f;
}

bool GameCharacterMgr::GetPlayerCharacterName(TypeName* out) const
{
    // The active player inventory names the character: its VehicleName when set, else its
    // PlayerName. Without an inventory or a name there is no player character.
    cGameBase* game = GetGame();
    const PlayerInventory* inventory = game ? game->GetActiveInventory() : nullptr;
    if (!inventory)
        return false;
    const char* vehicle = inventory->GetVehicleName();
    const char* name = vehicle && vehicle[0] ? vehicle : inventory->GetPlayerName();
    if (!name || !name[0])
        return false;
    *out = TypeName(name);
    return true;
}

int32_t GameCharacterMgr::GetNumActiveCharacters(bool nonPlayersOnly) const
{
    return nonPlayersOnly ? m_ActiveNonPlayers : m_ActiveNonPlayers + m_ActivePlayers;
}

int32_t GameCharacterMgr::GetNumActiveOfDefinition(const TypeName& definitionName)
{
    // operator[] adds an entry at 0 for a definition not counted before, which is why this method
    // cannot be const.
    return m_ActivePlayersByDefinition[definitionName.name] + m_ActiveNonPlayersByDefinition[definitionName.name];
}

// Has to be called once after each change of the active flag. It reads the new state, so a call
// without a change would count a character twice or take one off too many.
void GameCharacterMgr::OnCharacterActiveChanged(GameCharacter* character)
{
    if (!character)
        return;
    const KestStringRef key = DefinitionKey(character);
    const bool player = character->IsPlayer();
    if (character->IsActive())
    {
        ++(player ? m_ActivePlayers : m_ActiveNonPlayers);
        AddCount(player ? m_ActivePlayersByDefinition : m_ActiveNonPlayersByDefinition, key);
        return;
    }
    --(player ? m_ActivePlayers : m_ActiveNonPlayers);
    RemoveCount(player ? m_ActivePlayersByDefinition : m_ActiveNonPlayersByDefinition, key);
}

void GameCharacterMgr::OnCharacterPlayerFlagChanged(GameCharacter* character)
{
    // An inactive character is in neither total; it is counted on the right side when it becomes
    // active. For an active one the sum of the two totals stays the same.
    if (!character || !character->IsActive())
        return;
    if (character->IsPlayer())
    {
        --m_ActiveNonPlayers;
        ++m_ActivePlayers;
    }
    else
    {
        --m_ActivePlayers;
        ++m_ActiveNonPlayers;
    }
}

void GameCharacterMgr::CollectActiveCharacters(std::vector<GameCharacter*>& out, bool nonPlayersOnly) const
{
    for (size_t i = 0; i < m_Characters.size(); ++i)
    {
        GameCharacter* character = m_Characters[i];
        if (character->IsActive() && (!nonPlayersOnly || !character->IsPlayer()))
            out.push_back(character);
    }
}

void GameCharacterMgr::CollectCharactersInRange(std::vector<GameCharacter*>& out, const Vector2& point,
                                                float radiusSq, bool hittableOnly) const
{
    for (size_t i = 0; i < m_Characters.size(); ++i)
    {
        GameCharacter* character = m_Characters[i];
        const Vector2 d = GetCharacterPosition(character) - point;
        // The edge is outside: with radiusSq 25, a character at an offset of (3, 4) has 9 + 16 =
        // 25 and is left out. Activity is not checked here, and matches are added to whatever out
        // already holds.
        if (d.x * d.x + d.y * d.y < radiusSq && (!hittableOnly || CanCharacterTakeHit(character)))
            out.push_back(character);
    }
}

bool GameCharacterMgr::CanCharacterTakeHit(GameCharacter* character) const
{
    return character->CanTakeHit(nullptr, nullptr) != 0;
}

// -- Nearest-target queries ---------------------------------------------------------------------------

Vector2 GameCharacterMgr::GetCharacterPosition(GameCharacter* character)
{
    const float* position = character->GetWorldPosition();
    return Vector2(position[0], position[1]);
}

bool GameCharacterMgr::IsTargetable(GameCharacter* character, const std::vector<GameCharacter*>& exclusions)
{
    if (IsExcluded(character, exclusions) || !character->IsActive() || character->GetHealth() <= 0 ||
        !character->IsBodyActive())
        return false;
    const int32_t life = character->GetLifeState();
    if (life == GameCharacter::kLifeDeathRequested || life == GameCharacter::kLifeDying)
        return false;
    behaviour* current = character->GetCurrentBehaviour();
    if (current && current->BlocksFiring())
        return false;
    // The searches compare distances, which a NaN would upset. FindNearestCharacterAlong can set x
    // to 0 before comparing, which would hide a NaN there, so it is sorted out here.
    return !std::isnan(GetCharacterPosition(character).x);
}

GameCharacter* GameCharacterMgr::FindNearestCharacter(const Vector2& point, float maxDistanceSq, GameCharacter* seeker,
                                                      const std::vector<GameCharacter*>& exclusions) const
{
    // The facing only has to be 1 or -1; it does not limit this search to one side, as it does in
    // FindCharacterNearestOverhead.
    if (!seeker || (seeker->GetFacing() != 1 && seeker->GetFacing() != -1))
        return nullptr;
    GameCharacter* best = nullptr;
    float bestDistanceSq = 3.4028235e38f;
    for (size_t i = 0; i < m_Characters.size(); ++i)
    {
        GameCharacter* character = m_Characters[i];
        if (!IsTargetable(character, exclusions))
            continue;
        const Vector2 d = GetCharacterPosition(character) - point;
        const float distanceSq = d.x * d.x + d.y * d.y;
        if (distanceSq < bestDistanceSq && distanceSq < maxDistanceSq)
        {
            best = character;
            bestDistanceSq = distanceSq;
        }
    }
    return best;
}

GameCharacter* GameCharacterMgr::FindCharacterNearestOverhead(GameCharacter* seeker, const Vector2& origin,
                                                              const std::vector<GameCharacter*>& exclusions) const
{
    if (!seeker)
        return nullptr;
    const int32_t facing = seeker->GetFacing();
    if (facing != 1 && facing != -1)
        return nullptr;
    const float seekerX = GetCharacterPosition(seeker).x;
    GameCharacter* best = nullptr;
    float bestAngle = 3.4028235e38f;
    for (size_t i = 0; i < m_Characters.size(); ++i)
    {
        GameCharacter* character = m_Characters[i];
        if (!IsTargetable(character, exclusions))
            continue;
        const Vector2 position = GetCharacterPosition(character);
        // The side is judged from the seeker's own x, while the angle below is measured from
        // origin. A character at exactly the seeker's x is kept for either facing.
        if (facing == 1 ? position.x < seekerX : position.x > seekerX)
            continue;
        const Vector2 v = position - origin;
        // atan2 gives 90 degrees for straight up, and the score is how far the angle lies from
        // that: v of (0, 5) scores 0, (1, 1) scores 45 and (0, -5) scores 180. Distance plays no
        // part.
        const float angle = std::fabs(std::atan2(v.y, v.x) * (180.0f / float(M_PI)) - 90.0f);
        if (angle < bestAngle)
        {
            best = character;
            bestAngle = angle;
        }
    }
    return best;
}

GameCharacter* GameCharacterMgr::FindNearestCharacterAlong(GameCharacter* seeker, const Vector2& origin,
                                                           const Vector2& direction, bool verticalOnly,
                                                           const std::vector<GameCharacter*>& exclusions) const
{
    if (!seeker)
        return nullptr;
    const int32_t facing = seeker->GetFacing();
    if (facing != 1 && facing != -1)
        return nullptr;
    GameCharacter* best = nullptr;
    float bestLengthSq = 3.4028235e38f;
    for (size_t i = 0; i < m_Characters.size(); ++i)
    {
        GameCharacter* character = m_Characters[i];
        if (!IsTargetable(character, exclusions))
            continue;
        Vector2 v = GetCharacterPosition(character) - origin;
        // With x dropped, the direction test and the distance use height alone. Seen from (0, 0),
        // a character at (30, 4) has a squared length of 16 instead of 916.
        if (verticalOnly)
            v.x = 0.0f;
        // Only the sign matters, so direction need not have unit length. A character exactly at
        // right angles gives 0 and is kept.
        if (v.x * direction.x + v.y * direction.y < 0.0f)
            continue;
        const float lengthSq = v.x * v.x + v.y * v.y;
        if (lengthSq < bestLengthSq)
        {
            best = character;
            bestLengthSq = lengthSq;
        }
    }
    return best;
}

// -- Touch and characters' state -------------------------------------------------------------------------

void GameCharacterMgr::ForgetTouchedObject(KestNode* object)
{
    for (size_t i = 0; i < m_Characters.size(); ++i)
        m_Characters[i]->GetChestContactTimer().ClearIfChest(object);
}

void GameCharacterMgr::RechargeEnergy()
{
    if (!IsEnergySwitchOn())
        return;
    for (size_t i = 0; i < m_Characters.size(); ++i)
    {
        GameCharacter* character = m_Characters[i];
        const CharacterDefinition* definition = character->GetCharacterDefinition();
        // Decided by the definition's playable flag and not by IsPlayer, so a playable character
        // that is not under player control is recharged too.
        if (definition && definition->m_bIsPlayable)
            RechargeCharacterEnergy(character);
    }
}

bool GameCharacterMgr::IsEnergySwitchOn() const
{
    cGameBase* game = GetGame();
    return game && game->UsesBehaviourEnergy() == 1;
}

void GameCharacterMgr::RechargeCharacterEnergy(GameCharacter* character)
{
    character->RechargeEnergy();
}

void GameCharacterMgr::ClearTouchStates()
{
    for (size_t i = 0; i < m_Characters.size(); ++i)
        ClearTouchState(m_Characters[i], false);
}

void GameCharacterMgr::ClearTouchState(GameCharacter* character, bool clearLast)
{
    if (!character)
        return;
    // The character and its handler are cleared with the same clearLast, so neither keeps touch
    // state that the other has lost.
    character->ClearTouchState(clearLast);
    if (GestureHandler* handler = GetGestureHandler(character))
        handler->Cancel(clearLast);
}

GestureHandler* GameCharacterMgr::GetGestureHandler(const GameCharacter* character) const
{
    const ManagedCharacter* managed = FindManaged(character);
    return managed ? managed->handler.get() : nullptr;
}

CharacterResourceManager* GameCharacterMgr::GetCharacterResourceManager() const
{
    cGameBase* game = GetGame();
    return game ? &game->GetCharacterResourceManager() : nullptr;
}
