#pragma once
// The game object's catalogue of character definitions.
//
// One definition per kind of character, read from "Character//CharacterDefinitions.xml"
// with the game object's resident data. The manager finds definitions by name, loads and
// unloads the resources of those a level needs, keeps each definition's locked state with
// its unlock requirement and reads and writes that state in the save file. The live-
// character manager creates characters only from definitions held and loaded here.

#include "KestEngine/Base/Misc/KestLoadTimer.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestStringRef.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CharacterDefinition;
class TiXmlElement;
class TiXmlNode;

/// The character catalogue (a node with the default message handling and type).
class CharacterResourceManager : public KestNode
{
public:
    /// Definitions keyed by {hash of Name, 0}; iteration follows the hash, not the text.
    typedef std::map<TypeId, CharacterDefinition*> DefinitionMap;

    /// Longest name or level-set type read from the catalogue or the save.
    enum
    {
        kMaxNameLength = 255,
    };

    CharacterResourceManager();
    ~CharacterResourceManager() override;

    /// Clear.
    void OnLastStrongRelease() override;
    /// 'ltim', "Load timer": the time of the last LoadDefinitions.
    void VisitProperties(PropertyVisitor* visitor) override;

    /// Reads the catalogue afresh. The old definitions leave the catalogue; those a character
    /// of the World still holds are kept aside (freed by a later read once let go, or by
    /// Clear). A missing file is named once in the log and answers false; a missing root or
    /// first "Definition" is logged and answers false (what was read stays).
    bool LoadDefinitionList();
    /// The definition of that name; created (and its own files read) when absent. Null when
    /// creation fails.
    CharacterDefinition* AddDefinition(const char* name, const char* dirPath, const char* displayName);
    CharacterDefinition* FindDefinition(const TypeName& name) const;
    /// The n-th definition in key order; null at or past the count.
    CharacterDefinition* GetDefinitionByIndex(size_t n) const;
    size_t GetDefinitionCount() const { return m_Definitions.size(); }
    const DefinitionMap& GetDefinitions() const { return m_Definitions; }

    /// Loads the resources of the named definitions (with unloadOthers the others are unloaded
    /// first), reporting progress to the loading screen; timed on the load timer.
    void LoadDefinitions(const std::vector<std::string>& names, bool unloadOthers);
    void UnloadAll();
    /// Unlocks every definition without requirements or whose coins are reached.
    void ApplyUnlocks();

    /// Appends "CharacterResourceManager" with one "CharacterDefinition" per definition.
    bool WriteSaveNode(TiXmlNode* parent) const;
    /// Restores the Locked flags from the element written by WriteSaveNode.
    bool ReadSaveNode(const TiXmlNode* parent);

    /// Deletes every definition, those kept aside by a re-read too.
    void Clear();
    /// Old definitions a re-read kept for the characters that still hold them.
    size_t GetRetiredDefinitionCount() const { return m_Retired.size(); }

    KestLoadTimer& GetLoadTimer() { return m_LoadTimer; }

protected:
    /// The count of the "Coin" item of the active player inventory; 0 without one.
    virtual int32_t GetActiveInventoryCoins() const;
    /// Sets the loading screen's progress when one is on the stack.
    virtual void ReportLoadingProgress(float fraction);
    /// The definitions the characters of the game's World hold (none without a World).
    virtual void CollectHeldDefinitions(std::vector<const CharacterDefinition*>* out) const;

private:
    CharacterResourceManager(const CharacterResourceManager&) = delete;
    CharacterResourceManager& operator=(const CharacterResourceManager&) = delete;

    void ReadDefinitionElement(const TiXmlElement* element);
    /// Empties the catalogue for a re-read: definitions no character holds are deleted, the others retired.
    void RetireDefinitions();

    DefinitionMap m_Definitions;
    std::vector<CharacterDefinition*> m_Retired;
    KestLoadTimer m_LoadTimer;
};
