/*
 * Keeps a catalogue of character definitions, filled from an XML file and keyed by name hash, and
 * owns them through plain pointers. LoadDefinitionList has to run first: resource loading,
 * unlocking and restoring a save all work on entries already in the map and create none. A re-read
 * moves definitions still held by characters to a second list, so deletion has to cover both the
 * map and that list. The locked flag is set by the catalogue, cleared by ApplyUnlocks and
 * overwritten by ReadSaveNode, so whichever of these runs last decides it.
 */
#include "KestGame/Manager/CharacterResourceManager/CharacterResourceManager.h"
#include "KestGame/GameStates/ProgressScreen.h"

#include "KestGame/GameStates/LoadingScreen.h"
#include "KestGame/Manager/Game/SaveFields.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/LevelSet/GameTableXml.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>

namespace
{
const char* const kCatalogueFile = "Character//CharacterDefinitions.xml";

/// The attribute's text into a name buffer; "" when it is missing or too long.
void ReadName(const TiXmlElement* element, const char* name, char (&out)[CharacterResourceManager::kMaxNameLength + 1])
{
    // The buffer is emptied first and again on failure, so a partly written name can't pass for a
    // real one; callers test the first character. The array reference makes sizeof(out) the full
    // 256 bytes, which a pointer parameter would not.
    out[0] = 0;
    if (!GetXmlAttributeText(element, name, out, sizeof(out)))
        out[0] = 0;
}

int ReadInt(const TiXmlElement* element, const char* name, int defaultValue)
{
    int value = defaultValue;
    // TinyXML reports a missing attribute and one that is not a number as different errors; both
    // end in the default here.
    if (element->QueryIntAttribute(name, &value) != TIXML_SUCCESS)
        value = defaultValue;
    return value;
}

// The map and the lookups by text in this class take their key from here, so a name read from the
// catalogue and the same name read from a save meet at one entry.
TypeId KeyOf(const char* name)
{
    return TypeName(name).id;
}
}  // namespace

CharacterResourceManager::CharacterResourceManager() {}

CharacterResourceManager::~CharacterResourceManager()
{
    Clear();
}

// Runs before the destructor, which clears again; the second call finds both containers empty and
// does nothing.
void CharacterResourceManager::OnLastStrongRelease()
{
    Clear();
}

void CharacterResourceManager::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId kLoadTimerId('l', 't', 'i', 'm');
    if (visitor)
        visitor->VisitReadOnlyTime(&kLoadTimerId, "Load timer", "Load timer", m_LoadTimer.GetTotalTicks());
}

// Deletes without asking whether a character still holds a definition, unlike RetireDefinitions,
// so characters must have let go of theirs before this runs.
void CharacterResourceManager::Clear()
{
    for (DefinitionMap::iterator it = m_Definitions.begin(); it != m_Definitions.end(); ++it)
        delete it->second;
    m_Definitions.clear();
    for (CharacterDefinition* definition : m_Retired)
        delete definition;
    m_Retired.clear();
}

void CharacterResourceManager::RetireDefinitions()
{
    // Characters keep a plain pointer to their definition (and into its behaviours): a
    // definition one of them still holds must outlive the catalogue entry.
    std::vector<const CharacterDefinition*> held;
    // The held set has to be gathered before anything is deleted, because the loop below decides
    // by looking each pointer up in it.
    CollectHeldDefinitions(&held);
    std::vector<CharacterDefinition*> old;
    // Definitions retired by earlier reads are judged again together with the current ones. With A
    // and B in the catalogue, R already retired and characters holding B and R, old becomes R, A,
    // B; A is deleted and m_Retired ends as R, B. Once R is let go, the next read frees it.
    old.swap(m_Retired);
    for (DefinitionMap::iterator it = m_Definitions.begin(); it != m_Definitions.end(); ++it)
        old.push_back(it->second);
    m_Definitions.clear();
    for (CharacterDefinition* definition : old)
    {
        if (std::find(held.begin(), held.end(), definition) != held.end())
            m_Retired.push_back(definition);
        else
            delete definition;
    }
}

// Two characters sharing a definition add it twice, which does no harm as the list is only
// searched. Without a game or a World nothing is added, so a re-read then deletes every old
// definition.
void CharacterResourceManager::CollectHeldDefinitions(std::vector<const CharacterDefinition*>* out) const
{
    cGameBase* game = GetGame();
    World* world = game ? game->FindWorldState() : nullptr;
    if (!world)
        return;
    for (GameCharacter* character : world->GetCharacterMgr().GetCharacters())
        if (character && character->GetCharacterDefinition())
            out->push_back(character->GetCharacterDefinition());
}

bool CharacterResourceManager::LoadDefinitionList()
{
    // The catalogue is emptied before the file is looked for, so each failure below leaves it
    // without entries. Pointers taken from it earlier must be looked up again after this call.
    RetireDefinitions();
    KestFileSystem* files = GetMainFileSystem();
    if (!files)
        return false;
    if (!files->FileExists(kCatalogueFile, FileLocationBundle))
    {
        ReportMissingGameFile(kCatalogueFile);
        return false;
    }
    TiXmlDocument document;
    if (!KestXmlLoadFile(&document, kCatalogueFile, FileLocationBundle))
        return false;
    const TiXmlElement* root = document.FirstChildElement("CharacterDefinitions");
    if (!root)
    {
        LogError("Could not find 'CharacterDefinitions' node in XML!");
        return false;
    }
    const TiXmlElement* first = root->FirstChildElement("Definition");
    if (!first)
    {
        LogError("Could not find 'Definition' node in XML!");
        return false;
    }
    // The first "Definition" and every element after it (comments are not elements).
    for (const TiXmlElement* element = first; element; element = element->NextSiblingElement())
        ReadDefinitionElement(element);
    return true;
}

// Turns one catalogue element into a definition. AddDefinition returns the existing entry for a
// repeated name, so a second element of that name adds its requirements to the first instead of
// replacing it.
void CharacterResourceManager::ReadDefinitionElement(const TiXmlElement* element)
{
    KestString name;
    KestString displayName;
    KestString dirPath;
    GetXmlAttributeString(element, "Name", &name);
    GetXmlAttributeString(element, "DisplayName", &displayName);
    GetXmlAttributeString(element, "DirPath", &dirPath);
    // A definition without its own display text is shown under its name.
    if (displayName.IsEmpty())
        displayName = name;
    CharacterDefinition* definition = AddDefinition(name.CStr(), dirPath.CStr(), displayName.CStr());
    if (!definition)
        return;
    const TiXmlElement* requirement = element->FirstChildElement("UnlockRequirement");
    if (!requirement)
    {
        // No requirement means available from the start; otherwise the flag stays as the
        // definition had it until ApplyUnlocks or a save changes it.
        definition->m_bLocked = false;
        return;
    }
    CharacterDefinition::UnlockRequirementMap& requirements = definition->GetUnlockRequirements();
    for (; requirement; requirement = requirement->NextSiblingElement("UnlockRequirement"))
    {
        // A type name too long for a name buffer is refused rather than cut into another name.
        const char* levelSetType = requirement->Attribute("LevelSetType");
        // The limit is 255 characters, the same as for names read from a save. Only this
        // requirement's medal entry is skipped; the coin price below is still read.
        if (levelSetType && std::strlen(levelSetType) > kMaxNameLength)
        {
            KestLog(3, "ERROR: LevelSetType '%.32s...' of character '%s' is too long; requirement skipped.",
                    levelSetType, definition->GetName());
        }
        else
        {
            const TypeId type = LevelSetTypeId(levelSetType ? levelSetType : "");
            // The first requirement for a level-set type wins; a later one with the same type
            // leaves its medal value alone.
            if (requirements.find(type) == requirements.end())
            {
                CharacterDefinition::UnlockRequirement entry;
                entry.medalType = type;
                entry.medalValue = ReadInt(requirement, "MedalValue", 0);
                requirements[type] = entry;
            }
        }
        // A definition has a single coin price, so each requirement element overwrites it: 100
        // followed by 250 leaves 250, and a missing attribute counts as 0.
        definition->m_CoinsRequired = ReadInt(requirement, "CoinsRequired", 0);
    }
}

// A name already present returns its definition unchanged, with the directory and display name
// passed here ignored. The manager keeps ownership, so callers must not delete the result.
CharacterDefinition* CharacterResourceManager::AddDefinition(const char* name, const char* dirPath,
                                                             const char* displayName)
{
    const TypeId key = KeyOf(name ? name : "");
    DefinitionMap::iterator found = m_Definitions.find(key);
    if (found != m_Definitions.end())
        return found->second;
    CharacterDefinition* definition = new CharacterDefinition();
    // Loading comes before the insertion, so a definition that fails to load is deleted without
    // ever being visible in the map.
    if (!definition->Load(name, displayName, dirPath))
    {
        delete definition;
        return nullptr;
    }
    m_Definitions[key] = definition;
    return definition;
}

CharacterDefinition* CharacterResourceManager::FindDefinition(const TypeName& name) const
{
    // The key is rebuilt from the hash alone with a zero second part, so whatever else the
    // caller's id carries cannot make the lookup miss.
    DefinitionMap::const_iterator found = m_Definitions.find(TypeId(name.id.code, 0));
    return found != m_Definitions.end() ? found->second : nullptr;
}

CharacterDefinition* CharacterResourceManager::GetDefinitionByIndex(size_t n) const
{
    if (n >= m_Definitions.size())
        return nullptr;
    DefinitionMap::const_iterator it = m_Definitions.begin();
    // Map iterators move one step at a time, so the cost grows with n; walk GetDefinitions instead
    // of calling this in a loop over all entries.
    std::advance(it, n);
    return it->second;
}

void CharacterResourceManager::LoadDefinitions(const std::vector<std::string>& names, bool unloadOthers)
{
    m_LoadTimer.Reset();
    ScopedLoadTimer timing(m_LoadTimer);
    // Unloading comes first, so the resources being dropped need not sit in memory beside those
    // being loaded. An empty name list with unloadOthers set unloads every definition.
    if (unloadOthers)
    {
        for (DefinitionMap::iterator it = m_Definitions.begin(); it != m_Definitions.end(); ++it)
        {
            bool named = false;
            for (size_t i = 0; i < names.size() && !named; ++i)
                named = KeyOf(names[i].c_str()).code == it->first.code;
            if (!named)
                it->second->UnloadResources();
        }
    }
    const size_t count = names.size();
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t hash = KeyOf(names[i].c_str()).code;
        for (DefinitionMap::iterator it = m_Definitions.begin(); it != m_Definitions.end(); ++it)
        {
            if (it->first.code == hash)
            {
                it->second->LoadResources();
                break;
            }
        }
        // This stage covers the stretch from 0.33 to 0.66 of the progress bar: three names report
        // 0.44, 0.55 and 0.66. A name not in the catalogue still advances it, and an empty list
        // never reaches the division.
        ReportLoadingProgress(0.33f + 0.33f * float(i + 1) / float(count));
    }
}

void CharacterResourceManager::UnloadAll()
{
    for (DefinitionMap::iterator it = m_Definitions.begin(); it != m_Definitions.end(); ++it)
        it->second->UnloadResources();
}

// Only ever clears the flag, so spending coins later does not lock a character again. With a price
// of 250, 300 coins unlock and 200 change nothing. Medal values are not looked at here.
void CharacterResourceManager::ApplyUnlocks()
{
    const int32_t coins = GetActiveInventoryCoins();
    for (DefinitionMap::iterator it = m_Definitions.begin(); it != m_Definitions.end(); ++it)
    {
        CharacterDefinition* definition = it->second;
        if (definition->GetUnlockRequirements().empty() || coins >= definition->m_CoinsRequired)
            definition->m_bLocked = false;
    }
}

bool CharacterResourceManager::WriteSaveNode(TiXmlNode* parent) const
{
    if (!parent)
        return false;
    TiXmlElement element(SlotElements::CharacterResourceManager.tag);
    for (DefinitionMap::const_iterator it = m_Definitions.begin(); it != m_Definitions.end(); ++it)
    {
        TiXmlElement child(SlotElements::CharacterDefinition.tag);
        WriteSaveField(&child, SlotFields::DefinitionName, it->second->GetName());
        WriteSaveField(&child, SlotFields::DefinitionLocked, bool(it->second->m_bLocked));
        // TinyXML inserts a copy of the element, so the local child may go out of scope; its
        // fields must be written before this call, as later changes would not reach the copy.
        element.InsertEndChild(child);
    }
    return parent->InsertEndChild(element) != nullptr;
}

// Entries are matched by name against the loaded catalogue. Saved characters it no longer has are
// skipped, and definitions the save does not mention keep their present flag.
bool CharacterResourceManager::ReadSaveNode(const TiXmlNode* parent)
{
    if (!parent)
        return false;
    const TiXmlElement* element = parent->FirstChildElement(SlotElements::CharacterResourceManager.tag);
    if (!element)
    {
        LogError("Could not find 'CharacterResourceManager' node in XML!");
        return false;
    }
    const TiXmlElement* child = element->FirstChildElement(SlotElements::CharacterDefinition.tag);
    // An empty catalogue writes the element without children: there is nothing to restore.
    if (!child && !element->FirstChildElement())
        return true;
    if (!child)
    {
        LogError("Could not find 'CharacterDefinition' node in XML!");
        return false;
    }
    for (; child; child = child->NextSiblingElement())
    {
        char name[kMaxNameLength + 1];
        ReadName(child, SlotFields::DefinitionName.attribute, name);
        if (!name[0])
            continue;
        DefinitionMap::iterator found = m_Definitions.find(KeyOf(name));
        if (found == m_Definitions.end())
            continue;
        bool locked = found->second->m_bLocked;
        // The flag is taken only when the field could be read. It works in both directions, so a
        // save can lock a definition that was unlocked before.
        if (ReadSaveField(child, SlotFields::DefinitionLocked, &locked))
            found->second->m_bLocked = locked;
    }
    return true;
}

// Without a game or an active inventory the balance is 0, so ApplyUnlocks then frees only
// definitions with no requirements or with a price of 0 or less.
int32_t CharacterResourceManager::GetActiveInventoryCoins() const
{
    cGameBase* game = GetGame();
    PlayerInventory* inventory = game ? game->GetActiveInventory() : nullptr;
    return inventory ? inventory->GetCoins() : 0;
}

void CharacterResourceManager::ReportLoadingProgress(float fraction)
{
    cGameBase* game = GetGame();
    LoadingScreen* screen = FindProgressScreen(game);
    if (screen)
        screen->SetProgress(fraction);
}
