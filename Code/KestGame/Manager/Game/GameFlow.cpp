/*
 * Turns the flow XML into entries keyed by level list, set type and level name, then answers from
 * them where play goes next. Load builds the entries, and the lookups start from the level
 * manager's current level and list, so their answers change whenever that level does. Targets are
 * stored as names and resolved through the level manager at each query, so a level it lacks simply
 * yields null. The two deciding methods change the level manager (unlocks, current level) but
 * leave the flow itself untouched. Entries own their state sets and unlocks; levels are only
 * pointed to.
 */
#include "KestGame/Manager/Game/GameFlow.h"

#include "KestGame/Manager/LevelSet/GameTableXml.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"

#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestCoreFunctions.h"
#include "KestEngine/Base/Misc/KestLog.h"

#include <tinyxml.h>

namespace
{
enum { kTextBuffer = 256 };

// The position in this table is the index GetStateSetIndex answers, so the order must match
// kOnPreLevelStart (0) and kOnLevelExit (1). Each name has room for 63 characters and the
// terminator.
const char kNameToStateSetTypeMap[FlowEntry::kStateSetCount][64] = {"OnPreLevelStart", "OnLevelExit"};

/// The attribute's text (at most 255 characters; a longer one is refused, logged) or "".
std::string ReadText(const TiXmlElement* element, const char* name)
{
    char text[kTextBuffer] = "";
    if (!GetXmlAttributeText(element, name, text, sizeof(text)))
        text[0] = 0;
    return text;
}

/// Reads the three attributes that name a level.
void ReadLevelName(const TiXmlElement* element, std::string* listName, TypeId* setType, std::string* levelName)
{
    *listName = ReadText(element, "LevelListDirName");
    *setType = LevelSetTypeId(ReadText(element, "LevelSetType").c_str());
    *levelName = ReadText(element, "LevelName");
}
} // namespace

int GetStateSetIndex(const char* name)
{
    for (int i = 0; i < FlowEntry::kStateSetCount; ++i)
        if (StrICmp(name, kNameToStateSetTypeMap[i]) == 0)
            return i;
    KestLog(3, "StateSetTypeName %s Doesn't exist in m_kNameToStateSetTypeMap!", name ? name : "");
    // 3 lies outside the two sets, so GetStateSet turns it into null and the caller skips the
    // element.
    return 3;
}

// ---------------------------------------------------------------------------

StateSet::~StateSet()
{
    for (FlowAction* action : m_Actions)
        delete action;
}

void StateSet::ReadActions(const TiXmlElement* element)
{
    // One pass per element name is what groups the actions by kind. Calls append: if a first
    // element holds level A and a cut scene and a second holds level B, the set becomes A, cut
    // scene, B, and GetLastGoToLevel answers B.
    for (const TiXmlElement* child = element->FirstChildElement("GoToLevel"); child;
         child = child->NextSiblingElement("GoToLevel"))
    {
        GoToLevelAction* action = new GoToLevelAction();
        ReadLevelName(child, &action->m_LevelListDirName, &action->m_LevelSetType, &action->m_LevelName);
        m_Actions.push_back(action);
    }
    for (const TiXmlElement* child = element->FirstChildElement("GoToCutscene"); child;
         child = child->NextSiblingElement("GoToCutscene"))
    {
        GoToCutsceneAction* action = new GoToCutsceneAction();
        action->m_Name = ReadText(child, "Name");
        m_Actions.push_back(action);
    }
    for (const TiXmlElement* child = element->FirstChildElement("GoToTutorial"); child;
         child = child->NextSiblingElement("GoToTutorial"))
    {
        GoToTutorialAction* action = new GoToTutorialAction();
        action->m_Name = ReadText(child, "Name");
        m_Actions.push_back(action);
    }
}

const GoToLevelAction* StateSet::GetLastGoToLevel() const
{
    // Counts down from the size and reads i - 1, because an unsigned index could never fall below
    // 0 to end the loop. An empty set goes straight to null.
    for (size_t i = m_Actions.size(); i > 0; --i)
        if (m_Actions[i - 1]->GetKind() == FlowAction::kGoToLevel)
            return static_cast<const GoToLevelAction*>(m_Actions[i - 1]);
    return nullptr;
}

bool UnLockLevelAction::Execute(LevelMgr* levels) const
{
    Level* level = levels ? levels->FindLevel(m_LevelListDirName.c_str(), m_LevelSetType, m_LevelName.c_str()) : nullptr;
    if (!level)
        return false;
    level->SetUnlocked(true);
    return true;
}

FlowEntry::FlowEntry()
{
    // Both sets exist from construction, so an entry whose XML has neither element still answers
    // empty sets, not null, for indexes 0 and 1.
    for (int i = 0; i < kStateSetCount; ++i)
        m_StateSets.push_back(new StateSet());
}

FlowEntry::~FlowEntry()
{
    for (StateSet* set : m_StateSets)
        delete set;
    for (UnLockLevelAction* action : m_Unlocks)
        delete action;
}

StateSet* FlowEntry::GetStateSet(int index) const
{
    // The negative test comes first, since a negative index cast to size_t would become a huge
    // number.
    return index >= 0 && size_t(index) < m_StateSets.size() ? m_StateSets[size_t(index)] : nullptr;
}

void FlowEntry::ApplyUnlocks(LevelMgr* levels) const
{
    // The result is ignored, so an unlock naming a level the manager lacks does not stop those
    // after it.
    for (UnLockLevelAction* action : m_Unlocks)
        action->Execute(levels);
}

// ---------------------------------------------------------------------------

GameFlow::GameFlow() : m_EntryLevel(nullptr) {}

GameFlow::~GameFlow()
{
    Clear();
}

void GameFlow::Clear()
{
    for (FlowEntry* entry : m_Entries)
        delete entry;
    m_Entries.clear();
    // The level belongs to the level manager, so it is forgotten here and not deleted.
    m_EntryLevel = nullptr;
}

// Nothing is cleared first: a repeated Load appends to the entries already held, and FindFlowEntry
// goes on preferring the older ones.
bool GameFlow::Load(const char* path, const LevelMgr* levels)
{
    TiXmlDocument document;
    if (!LoadGameTable(&document, path, true))
        return false;
    const TiXmlElement* root = document.FirstChildElement("GameFlowEntries");
    if (!root)
    {
        LogError("Could not find 'GameFlowEntries' node in XML!");
        return false;
    }
    // The entry level is optional. If it is absent, m_EntryLevel keeps its value; if it is named
    // but not found, that is logged and reading continues.
    if (const TiXmlElement* entryLevel = root->FirstChildElement("EntryLevel"))
    {
        std::string listName, levelName;
        TypeId setType;
        ReadLevelName(entryLevel, &listName, &setType, &levelName);
        m_EntryLevel = levels ? levels->FindLevel(listName.c_str(), setType, levelName.c_str()) : nullptr;
        if (!m_EntryLevel)
            LogError("Could not find Entry Level in level manager!");
    }
    const TiXmlElement* entryElement = root->FirstChildElement("FlowEntry");
    // At least one FlowEntry is required, yet an entry level found above stays set even when this
    // answers false.
    if (!entryElement)
    {
        LogError("Could not find FlowEntry node in XML!");
        return false;
    }
    for (; entryElement; entryElement = entryElement->NextSiblingElement("FlowEntry"))
    {
        FlowEntry* entry = new FlowEntry();
        ReadLevelName(entryElement, &entry->m_LevelListDirName, &entry->m_LevelSetType, &entry->m_LevelName);
        // Stored before its children are read, so Clear can already delete it.
        m_Entries.push_back(entry);

        const char* const setNames[] = {"OnPreLevelStart", "OnLevelExit"};
        for (const char* setName : setNames)
            for (const TiXmlElement* setElement = entryElement->FirstChildElement(setName); setElement;
                 setElement = setElement->NextSiblingElement(setName))
            {
                StateSet* set = entry->GetStateSet(GetStateSetIndex(setElement->Value()));
                // Several elements of one name within an entry all feed the same set.
                if (set)
                    set->ReadActions(setElement);
            }

        for (const TiXmlElement* list = entryElement->FirstChildElement("UnLockList"); list;
             list = list->NextSiblingElement("UnLockList"))
            for (const TiXmlElement* unlock = list->FirstChildElement("UnLockLevel"); unlock;
                 unlock = unlock->NextSiblingElement("UnLockLevel"))
            {
                UnLockLevelAction* action = new UnLockLevelAction();
                ReadLevelName(unlock, &action->m_LevelListDirName, &action->m_LevelSetType, &action->m_LevelName);
                entry->m_Unlocks.push_back(action);
            }
    }
    return true;
}

FlowEntry* GameFlow::FindFlowEntry(const char* levelListName, const TypeId& setType, const char* levelName) const
{
    if (!levelListName || !levelName)
        return nullptr;
    for (FlowEntry* entry : m_Entries)
    {
        // ReadText gives "" for a missing or refused attribute, and such an entry must not match a
        // caller's empty name.
        if (entry->m_LevelListDirName.empty() || entry->m_LevelName.empty())
            continue;
        if (entry->m_LevelSetType == setType && StrICmp(entry->m_LevelListDirName.c_str(), levelListName) == 0 &&
            StrICmp(entry->m_LevelName.c_str(), levelName) == 0)
            return entry;
    }
    return nullptr;
}

FlowEntry* GameFlow::FindCurrentFlowEntry(const LevelMgr* levels) const
{
    Level* current = levels ? levels->GetCurrentLevel() : nullptr;
    LevelList* list = levels ? levels->GetCurrentLevelList() : nullptr;
    // The key needs both the list's directory name and the level's name, so lacking either means
    // no entry.
    if (!current || !list)
        return nullptr;
    return FindFlowEntry(list->GetDirectoryName(), levels->GetCurrentSetType(), current->GetLevelName());
}

/// The level a GoToLevel action names, or null.
static Level* FindTarget(const LevelMgr* levels, const GoToLevelAction* action)
{
    if (!action)
        return nullptr;
    // Uses levels unchecked: callers get a state set, and so an action, only through
    // FindCurrentFlowEntry, which answers null without a level manager.
    return levels->FindLevel(action->m_LevelListDirName.c_str(), action->m_LevelSetType, action->m_LevelName.c_str());
}

Level* GameFlow::FindLevelAfterExit(const LevelMgr* levels) const
{
    FlowEntry* entry = FindCurrentFlowEntry(levels);
    StateSet* set = entry ? entry->GetStateSet(FlowEntry::kOnLevelExit) : nullptr;
    return set ? FindTarget(levels, set->GetLastGoToLevel()) : nullptr;
}

Level* GameFlow::ApplyPreLevelRedirect(LevelMgr* levels, bool tutorialsEnabled, const Level* worldLoadedLevel) const
{
    if (!levels || !tutorialsEnabled)
        return nullptr;
    Level* current = levels->GetCurrentLevel();
    // A current level the World state has already loaded is not redirected.
    if (!current || current == worldLoadedLevel)
        return nullptr;
    FlowEntry* entry = FindCurrentFlowEntry(levels);
    StateSet* set = entry ? entry->GetStateSet(FlowEntry::kOnPreLevelStart) : nullptr;
    Level* target = set ? FindTarget(levels, set->GetLastGoToLevel()) : nullptr;
    if (!target)
        return nullptr;
    // Unlocked unconditionally, so a redirect may lead to a level the player has not yet earned.
    target->SetUnlocked(true);
    levels->SetCurrentLevel(target);
    return target;
}

Level* GameFlow::ChooseLevelAfterWin(LevelMgr* levels) const
{
    if (!levels)
        return nullptr;
    Level* candidate = nullptr;
    FlowEntry* entry = FindCurrentFlowEntry(levels);
    if (entry)
    {
        // Unlocks run before the choice, so a level in another list that this very win unlocks
        // passes the IsUnlocked test below.
        entry->ApplyUnlocks(levels);
        candidate = FindLevelAfterExit(levels);
    }
    else
    {
        levels->UnlockNextLevel(true, true);
    }
    // Also reached when an entry exists but its exit set names no level, or one the manager lacks.
    if (!candidate)
        candidate = levels->GetNextLevel(true);
    if (!candidate)
        return nullptr;
    LevelSet* set = candidate->GetLevelSet();
    bool inCurrentList = set && set->GetLevelList() == levels->GetCurrentLevelList();
    // The lock matters only across lists: a locked candidate in the current list is accepted,
    // while a locked one in another list ends in null and leaves the current level as it was.
    if (set && !inCurrentList && !candidate->IsUnlocked())
        return nullptr;
    levels->SetCurrentLevel(candidate);
    return candidate;
}
