/*
 * Builds the level catalogue from XML as a tree of lists, sets and levels, lays saved progress
 * over it and tracks the level being played. Each parent owns its children through raw pointers,
 * so LevelMgr::Clear frees the whole tree. Load has to run before ReadSave, which matches records
 * against the catalogue and puts those without a match into m_UnplacedRecords; WriteSave merges
 * them back into the next save. The current set type, index, list index and level change together
 * in SetCurrentLevelIndex, and the next-level and play-time code relies on them. Play time is
 * counted per set type, across all lists.
 */
#include "KestGame/Manager/LevelSet/LevelMgr.h"

#include "KestGame/Manager/Game/GameFlow.h"
#include "KestGame/Manager/Game/SaveFields.h"
#include "KestGame/Manager/LevelSet/GameTableXml.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestCheckedNumber.h"
#include "KestEngine/Base/Misc/KestCoreFunctions.h"
#include "KestEngine/Base/Misc/KestLog.h"

#include <tinyxml.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace
{
/// Buffer of a catalogue or save text: 255 characters and the NUL.
enum { kTextBuffer = 256 };

/// The attribute's text into a 256-byte buffer; "" when it is missing or too long (logged).
void ReadText(const TiXmlElement* element, const char* name, char (&out)[kTextBuffer])
{
    out[0] = 0;
    // Emptied again on failure, so the caller gets "" whatever the failed call left in the buffer.
    if (!GetXmlAttributeText(element, name, out, sizeof(out)))
        out[0] = 0;
}

// A missing attribute and one that is not a number both give the default.
int ReadInt(const TiXmlElement* element, const char* name, int defaultValue)
{
    int value = defaultValue;
    if (element->QueryIntAttribute(name, &value) != TIXML_SUCCESS)
        value = defaultValue;
    return value;
}

bool ReadBool(const TiXmlElement* element, const char* name, bool defaultValue)
{
    bool value = defaultValue;
    if (!GetXmlAttributeBool(element, name, &value))
        value = defaultValue;
    return value;
}

bool NamesMatch(const char* a, const char* b)
{
    return StrICmp(a, b) == 0;
}

/// A name as NamesMatch matches it, for an index: two names that match have one key.
std::string NameKey(const char* name)
{
    std::string key = name ? name : "";
    // The cast matters for names with bytes above 127: where char is signed they are negative, and
    // toupper is undefined for negative values other than EOF.
    for (char& c : key)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

// Lets a text that may be null go into a std::string, which must not be built from a null pointer.
const char* OrEmpty(const char* text) { return text ? text : ""; }

const TypeId& RunnerSetType()
{
    static const TypeId s_Runner = LevelSetTypeId("Runner");
    return s_Runner;
}
} // namespace

// The answer tells whether the attribute is there, not whether it was good. A missing one gives
// false and leaves *seconds alone; an unreadable or out-of-range one, such as "abc", is logged and
// gives true with 0. ReadSave ignores the answer, because its variable starts at 0 and both cases
// then mean no play time.
bool ReadSavedPlayTime(const TiXmlElement* element, const char* name, float* seconds)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text)
        return false;
    float value = 0.0f;
    // Read into a local first, so *seconds is written only with a number between 0 and
    // kMaxPlayTimeSeconds or with the 0 below.
    if (ReadCheckedNumber<float>(text, 0.0f, kMaxPlayTimeSeconds, &value) == kNumberRead)
    {
        *seconds = value;
        return true;
    }
    KestLog(3, "ERROR: play time %s=\"%s\" of the save is not a play time; it reads as 0", name, text);
    *seconds = 0.0f;
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] LevelSet
// ---------------------------------------------------------------------------

LevelSet::LevelSet(LevelList* list, const char* type, const char* displayName)
    : m_Type(type ? type : ""), m_DisplayName(displayName ? displayName : ""), m_List(list), m_TypeName(m_Type.c_str())
{
}

// The set owns its levels, so pointers to them held elsewhere end here; LevelMgr::Clear resets its
// own two for that reason.
LevelSet::~LevelSet()
{
    for (Level* level : m_Levels)
        delete level;
}

void LevelSet::VisitProperties(PropertyVisitor* visitor)
{
    // A reading visitor gets nothing: the levels come from the catalogue, through CreateLevel, and
    // not from a visitor.
    if (!visitor || visitor->IsReading())
        return;
    for (Level* level : m_Levels)
        visitor->VisitChildNode(level->GetLevelName(), level);
}

// Makes a level of the class registered under the type name and hands it to the set. Null means
// that the class could not be created or that Init did not answer 1; the set is unchanged in both
// cases.
Level* LevelSet::CreateLevel(const TypeName& classType, const char* path, const char* levelName,
                             const char* musicTrackName, float duration, int32_t entryFee, bool unlocked)
{
    Level* level = NodeTypeRegistry<Level>::Instance().Create("KestGame/Manager/LevelSet/LevelMgr.cpp", classType.id);
    if (!level)
        return nullptr;
    if (level->Init(this, path, levelName, musicTrackName, duration, entryFee, unlocked) != 1)
    {
        // The set does not hold the level yet, so nothing else would free it.
        delete level;
        return nullptr;
    }
    // Added only after Init has succeeded, so m_Levels never holds a half-built level. The order
    // of these calls is the order of the level indexes.
    m_Levels.push_back(level);
    return level;
}

// Matches the saved records to the set's levels by name, so a changed order in the catalogue does
// no harm. Only a null element gives false; a record without a level still counts as read.
bool LevelSet::ReadLevels(const TiXmlElement* element, TiXmlElement* unplaced)
{
    if (!element)
        return false;
    for (const TiXmlElement* child = element->FirstChildElement(SlotElements::Level.tag); child;
         child = child->NextSiblingElement(SlotElements::Level.tag))
    {
        char name[kTextBuffer];
        ReadText(child, SlotFields::LevelName.attribute, name);
        Level* level = FindLevel(name);
        // A level the catalogue no longer has must not cost the progress of the levels after
        // it, nor its own: its record is kept as it was read.
        if (!level)
        {
            KestLog(1, "Save names level '%s', which set '%s' does not have; its record is kept as read.", name,
                    m_Type.c_str());
            // InsertEndChild stores a copy, so the record outlives the save document it was read
            // from. Without an unplaced element the record is only logged.
            if (unplaced)
                unplaced->InsertEndChild(*child);
            continue;
        }
        level->ReadSave(child);
    }
    return true;
}

// Writes one element per level in set order, whether or not the level has been played. Records
// kept for unknown levels are not written here; LevelMgr::WriteSave adds them afterwards.
bool LevelSet::WriteLevels(TiXmlElement* element) const
{
    if (!element)
        return false;
    for (Level* level : m_Levels)
    {
        TiXmlElement* levelElement = new TiXmlElement(SlotElements::Level.tag);
        element->LinkEndChild(levelElement);
        level->WriteSave(levelElement);
    }
    return true;
}

// With two levels of one name the first is found, so the second cannot be reached by name.
Level* LevelSet::FindLevel(const char* name) const
{
    for (Level* level : m_Levels)
        if (NamesMatch(level->GetLevelName(), name))
            return level;
    return nullptr;
}

// Searches by pointer, not by name. Either output may be null, and both stay untouched when the
// level is not in the set. In a set of three levels the third gives index 2, and 2 + 1 == 3 makes
// it the last.
bool LevelSet::GetLevelPosition(const Level* level, int* index, bool* isLast) const
{
    for (size_t i = 0; i < m_Levels.size(); ++i)
    {
        if (m_Levels[i] != level)
            continue;
        if (index)
            *index = int(i);
        if (isLast)
            *isLast = (i + 1 == m_Levels.size());
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// [SECTION] LevelList
// ---------------------------------------------------------------------------

LevelList::LevelList(const char* directoryName, const char* displayName)
    : m_bPrototype(false),
      m_CoinsRequired(0),
      m_DirectoryName(directoryName ? directoryName : ""),
      m_DisplayName(displayName ? displayName : "")
{
}

// The list owns its sets, and deleting a set deletes its levels.
LevelList::~LevelList()
{
    for (SetMap::value_type& entry : m_Sets)
        delete entry.second;
}

void LevelList::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor || visitor->IsReading())
        return;
    for (SetMap::value_type& entry : m_Sets)
    {
        // A set without a directory name is shown under its type instead.
        const char* name = entry.second->GetDirName();
        visitor->VisitChildNode(name ? name : entry.second->GetSetType(), entry.second);
    }
}

LevelSet* LevelList::FindLevelSet(const TypeId& setType) const
{
    SetMap::const_iterator found = m_Sets.find(setType);
    return found == m_Sets.end() ? nullptr : found->second;
}

// A type that is already there returns the existing set, which keeps its first display name. The
// created flag lets ReadList set up the progress record only for a new set; pass null when it is
// not needed.
LevelSet* LevelList::FindOrCreateLevelSet(const char* type, const char* displayName, bool* created)
{
    TypeId id = LevelSetTypeId(type);
    LevelSet* set = FindLevelSet(id);
    if (created)
        *created = (set == nullptr);
    if (!set)
    {
        set = new LevelSet(this, type, displayName);
        m_Sets[id] = set;
    }
    return set;
}

// Goes through the sets in the order of their ids in the map, which need not be the order of the
// catalogue, and passes over sets without levels. Null when no set has a level.
Level* LevelList::GetFirstLevel() const
{
    for (const SetMap::value_type& entry : m_Sets)
        if (!entry.second->GetLevels().empty())
            return entry.second->GetLevels()[0];
    return nullptr;
}

void LevelList::UnlockFirstLevel()
{
    Level* level = GetFirstLevel();
    if (level && !level->IsUnlocked())
        level->SetUnlocked(true);
}

// ---------------------------------------------------------------------------
// [SECTION] LevelMgr
// ---------------------------------------------------------------------------

LevelMgr::LevelMgr()
    : m_CurrentIndex(0),
      m_CurrentListIndex(0),
      m_TotalLevelsCompleted(0),
      m_TotalLevelsFailed(0),
      m_CurrentLevel(nullptr),
      m_LastLevel(nullptr),
      m_LastListIndex(-1),
      m_GameFlow(nullptr),
      m_Analytics(nullptr),
      m_PlayTimeLabels(nullptr)
{
}

LevelMgr::~LevelMgr()
{
    Clear();
}

// Frees the catalogue at the last strong release; the destructor's own Clear then finds no lists
// left to delete.
void LevelMgr::OnLastStrongRelease()
{
    Clear();
}

void LevelMgr::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor || visitor->IsReading())
        return;
    for (LevelList* list : m_Lists)
        visitor->VisitChildNode(list->GetDisplayName(), list);
}

// Empties the lists and the progress map. The totals, the current indexes and m_UnplacedRecords
// stay as they are.
void LevelMgr::Clear()
{
    for (LevelList* list : m_Lists)
        delete list;
    m_Lists.clear();
    m_Progress.clear();
    // The levels went with their lists.
    m_CurrentLevel = nullptr;
    m_LastLevel = nullptr;
    // -1 is also what GetLevelListIndex answers when there is no such list.
    m_LastListIndex = -1;
}

// Appends to the lists already held, so call Clear first to replace a catalogue. Answers 1 only
// when every list that is not a prototype could be read; after a 0, the lists read before the
// failure remain.
int LevelMgr::Load(const char* path)
{
    TiXmlDocument document;
    if (!LoadGameTable(&document, path, true))
        return 0;
    const TiXmlElement* root = document.FirstChildElement("Levels");
    if (!root)
    {
        LogError("Could not find 'LevelList' node in XML!");
        return 0;
    }
    ReadLeaderboardInfo(&m_Leaderboard, root);
    const TiXmlElement* listElement = root->FirstChildElement("LevelList");
    if (!listElement)
    {
        LogError("Could not find LevelList node in XML!");
        return 0;
    }
    // The first list is found by its tag; the siblings after it are taken as lists whatever their
    // tag.
    for (; listElement; listElement = listElement->NextSiblingElement())
    {
        if (ReadBool(listElement, "Prototype", false))
            continue;
        if (!ReadList(listElement))
            return 0;
    }
    return 1;
}

// Reads one list with its requirements, sets and levels. False means that the list has no LevelSet
// element, which ends Load as well; a level that cannot be created does not make it fail.
bool LevelMgr::ReadList(const TiXmlElement* listElement)
{
    char directoryName[kTextBuffer], displayName[kTextBuffer], text[kTextBuffer];
    ReadText(listElement, "DirectoryName", directoryName);
    ReadText(listElement, "DisplayName", displayName);
    LevelList* list = new LevelList(directoryName, displayName);
    ReadText(listElement, "LoadingScreenName", text);
    list->SetLoadingScreenName(text);
    ReadText(listElement, "IconSceneGraphPath", text);
    list->SetIconSceneGraphPath(text);
    // Handed to m_Lists before its contents are read, so the manager owns the list even when this
    // method returns false further down.
    m_Lists.push_back(list);
    ReadLeaderboardInfo(&list->GetLeaderboardInfo(), listElement);

    for (const TiXmlElement* requirement = listElement->FirstChildElement("UnlockRequirement"); requirement;
         requirement = requirement->NextSiblingElement("UnlockRequirement"))
    {
        ReadText(requirement, "LevelSetType", text);
        LevelListUnlockRequirement entry;
        entry.levelSetType = LevelSetTypeId(text);
        entry.medalValue = ReadInt(requirement, "MedalValue", 0);
        list->GetUnlockRequirements().insert(LevelList::RequirementMap::value_type(entry.levelSetType, entry));
        // The attribute stands on the requirement element but is set on the whole list, once for
        // each requirement read.
        list->SetCoinsRequired(ReadInt(requirement, "CoinsRequired", 0));
    }

    const TiXmlElement* setElement = listElement->FirstChildElement("LevelSet");
    if (!setElement)
    {
        LogError("Could not find LevelSet node in XML!");
        return false;
    }
    for (; setElement; setElement = setElement->NextSiblingElement())
    {
        if (ReadBool(setElement, "Prototype", false))
            continue;
        char type[kTextBuffer], setDisplayName[kTextBuffer];
        ReadText(setElement, "Type", type);
        ReadText(setElement, "DisplayName", setDisplayName);
        bool created = false;
        // Two elements of the same Type in one list share a set: the levels of the second are
        // added behind those of the first.
        LevelSet* set = list->FindOrCreateLevelSet(type, setDisplayName, &created);
        if (created)
        {
            // Progress is kept by set type, so lists that have a set of the same type share one
            // record, named by the first of them. ReadSave and AddPlayTime only find records made
            // here.
            LevelSetProgress& progress = m_Progress[set->GetSetTypeId()];
            if (progress.typeName.empty())
                progress.typeName = type;
        }
        ReadLeaderboardInfo(&set->GetLeaderboardInfo(), setElement);
        ReadText(setElement, "DirName", text);
        // Set only when there is a text, so a second element of the same type without the
        // attribute leaves the first one's name in place.
        if (text[0])
            set->SetDirName(text);
        ReadText(setElement, "LoadingScreenName", text);
        if (text[0])
            set->SetLoadingScreenName(text);

        for (const TiXmlElement* levelElement = setElement->FirstChildElement("Level"); levelElement;
             levelElement = levelElement->NextSiblingElement())
        {
            char className[kTextBuffer], path[kTextBuffer], levelName[kTextBuffer], track[kTextBuffer];
            ReadText(levelElement, "Type", className);
            ReadText(levelElement, "Path", path);
            ReadText(levelElement, "LevelName", levelName);
            ReadText(levelElement, "MusicTrackName", track);
            // -1 goes to the level's Init when the attribute is missing or not a number.
            float duration = -1.0f;
            if (levelElement->QueryFloatAttribute("LevelDuration", &duration) != TIXML_SUCCESS)
                duration = -1.0f;
            int32_t entryFee = ReadInt(levelElement, "EntryFee", 0);
            bool unlocked = ReadBool(levelElement, "Unlocked", false);
            Level* level = set->CreateLevel(TypeName(className), path, levelName, track, duration, entryFee, unlocked);
            if (!level)
            {
                KestLog(3, "ERROR: Level '%s' of class '%s' could not be created; the rest of set '%s' is not read!",
                        levelName, className, type);
                // Leaves only the loop over this set's levels. Those already created stay, and
                // reading goes on with the next set.
                break;
            }
            ReadLeaderboardInfo(&level->GetLeaderboardInfo(), levelElement);
        }
    }
    return true;
}

// Writes the totals, the play time of each set type and the catalogue's levels, then merges in the
// records ReadSave could not place. It is not const because writing the play time can send events
// and move the range index.
bool LevelMgr::WriteSave(TiXmlElement* parent)
{
    if (!parent)
        return false;
    // Every element is linked into the document where it goes and filled there: inserting a
    // finished element copies its whole subtree, once per level of nesting.
    TiXmlElement* levels = new TiXmlElement(SlotElements::Levels.tag);
    parent->LinkEndChild(levels);
    WriteSaveField(levels, SlotFields::TotalLevelsCompleted, m_TotalLevelsCompleted);
    WriteSaveField(levels, SlotFields::TotalLevelsFailed, m_TotalLevelsFailed);

    TiXmlElement* progressData = new TiXmlElement(SlotElements::LevelSetProgressData.tag);
    levels->LinkEndChild(progressData);
    for (std::map<TypeId, LevelSetProgress>::value_type& entry : m_Progress)
    {
        // Has to come before the range index is written: it moves the index past each label it
        // reports, and an older index in the save would have the same events sent again after
        // loading.
        SendPlayTimeRangeEvents(&entry.second);
        TiXmlElement* record = new TiXmlElement(SlotElements::ProgressLevelSet.tag);
        progressData->LinkEndChild(record);
        // The unsigned code is stored as a signed number, and ReadSave casts it back. A code of
        // 0xFFFFFFFE is written as -2 and becomes 0xFFFFFFFE again.
        WriteSaveField(record, SlotFields::ProgressSetName, int32_t(entry.first.code));
        WriteSaveField(record, SlotFields::ProgressSetPlayTime, entry.second.totalPlayTime);
        WriteSaveField(record, SlotFields::ProgressSetRangeIndex, entry.second.playingTimeRangeIndex);
    }
    // Null until a ReadSave has found a Levels element; the loops over kept records then do
    // nothing.
    const TiXmlElement* kept = m_UnplacedRecords.get();
    const TiXmlElement* keptProgress = kept ? kept->FirstChildElement(SlotElements::LevelSetProgressData.tag) : nullptr;
    for (const TiXmlElement* record = keptProgress ? keptProgress->FirstChildElement() : nullptr; record;
         record = record->NextSiblingElement())
        progressData->InsertEndChild(*record);

    for (LevelList* list : m_Lists)
    {
        TiXmlElement* listElement = new TiXmlElement(SlotElements::LevelList.tag);
        levels->LinkEndChild(listElement);
        WriteSaveField(listElement, SlotFields::ListDirectoryName, list->GetDirectoryName());
        for (const LevelList::SetMap::value_type& entry : list->GetSets())
        {
            // A set without levels gets no element here. Records kept for such a set are copied in
            // below as a set of their own.
            if (entry.second->GetLevels().empty())
                continue;
            TiXmlElement* setElement = new TiXmlElement(SlotElements::ListLevelSet.tag);
            listElement->LinkEndChild(setElement);
            WriteSaveField(setElement, SlotFields::ListSetType, int32_t(entry.first.code));
            entry.second->WriteLevels(setElement);
        }
    }
    // The kept records go back where they were read: into the list and set of their names
    // when the catalogue has them, else as lists and sets of their own. Lists and sets are found
    // by name in an index, not looked for one by one: many kept records are written back in
    // time in proportion to their number.
    struct ListPlace
    {
        // Points into the document being written, which owns the element.
        TiXmlElement* element;
        std::unordered_map<std::string, TiXmlElement*> sets;  // by type, once it is needed
        bool setsIndexed;
    };
    std::unordered_map<std::string, ListPlace> lists;  // by name, as a list's reader matches it
    // emplace keeps the first entry of a name, so kept records go to the same list that
    // FindLevelList would pick when the save is read.
    for (TiXmlElement* listElement = levels->FirstChildElement(SlotElements::LevelList.tag); listElement;
         listElement = listElement->NextSiblingElement(SlotElements::LevelList.tag))
        lists.emplace(NameKey(ReadSaveText(listElement, SlotFields::ListDirectoryName)),
                      ListPlace{listElement, {}, false});
    for (const TiXmlElement* keptList = kept ? kept->FirstChildElement(SlotElements::LevelList.tag) : nullptr; keptList;
         keptList = keptList->NextSiblingElement(SlotElements::LevelList.tag))
    {
        const std::string name = NameKey(ReadSaveText(keptList, SlotFields::ListDirectoryName));
        auto found = lists.find(name);
        if (found == lists.end())
        {
            // The whole kept list is copied in and indexed as well, so a later kept list of the
            // same name is merged into it and not written as a second one.
            if (TiXmlNode* copy = levels->InsertEndChild(*keptList))
                lists.emplace(name, ListPlace{copy->ToElement(), {}, false});
            continue;
        }
        ListPlace& place = found->second;
        // The sets are indexed at the first kept list that needs them; a list without kept records
        // is never walked.
        if (!place.setsIndexed)
        {
            for (TiXmlElement* setElement = place.element->FirstChildElement(SlotElements::ListLevelSet.tag);
                 setElement; setElement = setElement->NextSiblingElement(SlotElements::ListLevelSet.tag))
                place.sets.emplace(OrEmpty(ReadSaveText(setElement, SlotFields::ListSetType)), setElement);
            place.setsIndexed = true;
        }
        for (const TiXmlElement* keptSet = keptList->FirstChildElement(); keptSet;
             keptSet = keptSet->NextSiblingElement())
        {
            const std::string type = OrEmpty(ReadSaveText(keptSet, SlotFields::ListSetType));
            const bool isSet = std::strcmp(keptSet->Value(), SlotElements::ListLevelSet.tag) == 0;
            // An element with another tag never matches a set, even if it carries the same type
            // text. It is copied into the list as it stands.
            auto set = isSet ? place.sets.find(type) : place.sets.end();
            if (set == place.sets.end())
            {
                TiXmlNode* copy = place.element->InsertEndChild(*keptSet);
                if (copy && isSet)
                    place.sets.emplace(type, copy->ToElement());
                continue;
            }
            // The set element is already there with its type, so only the children are added. They
            // are copied, which leaves m_UnplacedRecords whole for the next WriteSave.
            for (const TiXmlNode* level = keptSet->FirstChild(); level; level = level->NextSibling())
                set->second->InsertEndChild(*level);
        }
    }
    return true;
}

// Answers 0 when the Levels element is missing, or when the save has no lists although the
// catalogue has some. In the second case the totals and the play times have already been taken
// over. Unknown sets and levels are no failure.
int LevelMgr::ReadSave(const TiXmlElement* parent)
{
    const TiXmlElement* levels = parent ? parent->FirstChildElement(SlotElements::Levels.tag) : nullptr;
    if (!levels)
    {
        LogError("Could not find 'LevelList' node in XML!");
        return 0;
    }
    ReadSaveField(levels, SlotFields::TotalLevelsCompleted, &m_TotalLevelsCompleted);
    ReadSaveField(levels, SlotFields::TotalLevelsFailed, &m_TotalLevelsFailed);

    // What the catalogue cannot place is kept as read (see WriteSave).
    m_UnplacedRecords = std::make_shared<TiXmlElement>(SlotElements::Levels.tag);
    // The kept tree has the layout of a saved Levels element, with the progress element first and
    // the lists behind it, so WriteSave can walk it with the same tags.
    TiXmlElement* keptProgress =
        m_UnplacedRecords->LinkEndChild(new TiXmlElement(SlotElements::LevelSetProgressData.tag))->ToElement();
    const TiXmlElement* progressData = levels->FirstChildElement(SlotElements::LevelSetProgressData.tag);
    const TiXmlElement* record =
        progressData ? progressData->FirstChildElement(SlotElements::ProgressLevelSet.tag) : nullptr;
    for (; record; record = record->NextSiblingElement())
    {
        // The starting values are set anew for each record, so nothing carries over from the
        // record before.
        int32_t code = 0;
        ReadSaveField(record, SlotFields::ProgressSetName, &code);
        float playTime = 0.0f;
        ReadSavedPlayTime(record, SlotFields::ProgressSetPlayTime.attribute, &playTime);
        int32_t rangeIndex = -1;
        ReadSaveField(record, SlotFields::ProgressSetRangeIndex, &rangeIndex);
        // The save holds only the code, so the id is rebuilt from it. No progress record means
        // that the catalogue has no set of this type, and the saved record is kept.
        LevelSetProgress* progress = FindProgress(TypeId(uint32_t(code), 0));
        if (!progress)
        {
            keptProgress->InsertEndChild(*record);
            continue;
        }
        progress->totalPlayTime = playTime;
        progress->playingTimeRangeIndex = rangeIndex;
    }

    const TiXmlElement* listElement = levels->FirstChildElement(SlotElements::LevelList.tag);
    // A catalogue without level lists writes none: its own save is whole without them.
    if (!listElement && m_Lists.empty())
        return 1;
    if (!listElement)
    {
        LogError("Could not find LevelList node in XML!");
        return 0;
    }
    int kept = 0;
    for (; listElement; listElement = listElement->NextSiblingElement(SlotElements::LevelList.tag))
    {
        char name[kTextBuffer];
        // A name too long for the buffer arrives as "", which FindLevelList never matches, so such
        // a list is kept whole.
        ReadText(listElement, SlotFields::ListDirectoryName.attribute, name);
        LevelList* list = FindLevelList(name);
        if (!list)
        {
            m_UnplacedRecords->InsertEndChild(*listElement);
            ++kept;
            continue;
        }
        // A shell with nothing but the list's name, filled with what cannot be placed. If a list
        // has three sets and one is unknown, the shell ends up with that one set, and WriteSave
        // finds its place again by the name.
        TiXmlElement keptList(SlotElements::LevelList.tag);
        WriteSaveField(&keptList, SlotFields::ListDirectoryName,
                       ReadSaveText(listElement, SlotFields::ListDirectoryName));
        for (const TiXmlElement* setElement = listElement->FirstChildElement(); setElement;
             setElement = setElement->NextSiblingElement())
        {
            int32_t type = 0;
            const bool isSet = std::strcmp(setElement->Value(), SlotElements::ListLevelSet.tag) == 0;
            // An element that is not a set, a set without a readable type and a type this list
            // does not have all end as null and are kept.
            LevelSet* set = isSet && ReadSaveField(setElement, SlotFields::ListSetType, &type)
                                ? list->FindLevelSet(TypeId(uint32_t(type), 0))
                                : nullptr;
            if (!set)
            {
                keptList.InsertEndChild(*setElement);
                continue;
            }
            TiXmlElement keptSet(SlotElements::ListLevelSet.tag);
            WriteSaveField(&keptSet, SlotFields::ListSetType, ReadSaveText(setElement, SlotFields::ListSetType));
            set->ReadLevels(setElement, &keptSet);
            // A shell without children means that every level was found. Storing it would only add
            // empty sets to the kept records.
            if (keptSet.FirstChild())
                keptList.InsertEndChild(keptSet);
        }
        if (keptList.FirstChild())
        {
            m_UnplacedRecords->InsertEndChild(keptList);
            // Counts lists with anything kept, whether the whole list or a single level.
            ++kept;
        }
    }
    if (kept > 0)
        KestLog(1, "The level catalogue does not have every level of the save: the records of %d level list(s) "
                   "are kept as read", kept);
    return 1;
}

// -- Current level -------------------------------------------------------------

void LevelMgr::SetCurrentLevel(Level* level)
{
    if (!level || !level->GetLevelSet())
        return;
    // Set before the index, because SetCurrentLevelIndex counts the levels of m_CurrentSetType. If
    // no list holds the level, GetGlobalLevelIndex answers the number of levels, which is out of
    // range, and the first level becomes current.
    m_CurrentSetType = level->GetLevelSet()->GetSetTypeId();
    SetCurrentLevelIndex(GetGlobalLevelIndex(level, m_CurrentSetType));
}

// The index runs through the sets of the current type in all lists, one after another. With 10
// levels in the first list and 8 in the second, index 12 is not below 10, but is below 10 + 8, so
// the list index becomes 1 and the level is the one at position 2 there. An index out of range
// becomes 0; with no level of the type at all, the current level is null.
Level* LevelMgr::SetCurrentLevelIndex(int index)
{
    if (index < 0 || index >= CountLevels(m_CurrentSetType))
        index = 0;
    m_CurrentIndex = index;
    m_CurrentListIndex = 0;
    int first = 0;
    for (size_t i = 0; i < m_Lists.size(); ++i)
    {
        LevelSet* set = m_Lists[i]->FindLevelSet(m_CurrentSetType);
        int count = set ? set->GetLevelCount() : 0;
        if (index < first + count)
        {
            m_CurrentListIndex = int32_t(i);
            break;
        }
        first += count;
    }
    m_CurrentLevel = GetLevelByIndex(m_CurrentSetType, index);
    return m_CurrentLevel;
}

// This is the position inside the level's own set, not m_CurrentIndex, which counts across the
// lists. It is 0 without a current level.
int LevelMgr::GetCurrentLevelIndex()
{
    return m_CurrentLevel ? GetLevelIndex(m_CurrentLevel) : 0;
}

// The buffer must hold 256 characters, and it is left untouched when there is no current level.
void LevelMgr::GetCurrentLevelName(char* buffer)
{
    if (!buffer || !m_CurrentLevel)
        return;
    SafeStrCpy(buffer, 256, m_CurrentLevel->GetLevelName());
}

// Without a current level this stores null and -1, and GetLevelListIndex logs an error.
void LevelMgr::RememberCurrentLevel()
{
    m_LastLevel = m_CurrentLevel;
    LevelSet* set = m_CurrentLevel ? m_CurrentLevel->GetLevelSet() : nullptr;
    m_LastListIndex = GetLevelListIndex(set ? set->GetLevelList() : nullptr);
}

int LevelMgr::IsCurrentLevelInRunnerSet() const
{
    LevelSet* set = m_CurrentLevel ? m_CurrentLevel->GetLevelSet() : nullptr;
    return set && set->GetSetTypeId().code == RunnerSetType().code ? 1 : 0;
}

LevelList* LevelMgr::GetCurrentLevelList() const
{
    // The list index can still be 0 when there are no lists, so the upper bound is checked too.
    if (m_CurrentListIndex < 0 || size_t(m_CurrentListIndex) >= m_Lists.size())
        return nullptr;
    return m_Lists[size_t(m_CurrentListIndex)];
}

// -- Lookups -------------------------------------------------------------------

Level* LevelMgr::FindLevel(const char* listName, const TypeId& setType, const char* levelName) const
{
    for (LevelList* list : m_Lists)
    {
        if (!NamesMatch(list->GetDirectoryName(), listName))
            continue;
        // When this list lacks the set or the level, the search goes on, since another list may
        // have the same directory name.
        LevelSet* set = list->FindLevelSet(setType);
        Level* level = set ? set->FindLevel(levelName) : nullptr;
        if (level)
            return level;
    }
    return nullptr;
}

LevelList* LevelMgr::FindLevelList(const char* name) const
{
    // A list without a DirectoryName attribute has the name "", so an empty name is refused here
    // before it could match one.
    if (!name || !*name)
        return nullptr;
    for (LevelList* list : m_Lists)
        if (NamesMatch(list->GetDirectoryName(), name))
            return list;
    return nullptr;
}

int LevelMgr::GetLevelListIndex(const LevelList* list) const
{
    for (size_t i = 0; i < m_Lists.size(); ++i)
        if (list && m_Lists[i] == list)
            return int(i);
    LogError("Can't find LevelList!");
    return -1;
}

int LevelMgr::CountLevels(const TypeId& setType) const
{
    int count = 0;
    for (LevelList* list : m_Lists)
    {
        LevelSet* set = list->FindLevelSet(setType);
        if (set)
            count += set->GetLevelCount();
    }
    return count;
}

// The reverse of GetGlobalLevelIndex. With sets of 10 and 8 levels, index 12 loses 10 at the first
// list and takes the level at 2 in the second. Null when the index is negative or past the last
// level.
Level* LevelMgr::GetLevelByIndex(const TypeId& setType, int index) const
{
    if (index < 0)
        return nullptr;
    for (LevelList* list : m_Lists)
    {
        LevelSet* set = list->FindLevelSet(setType);
        if (!set)
            continue;
        if (index < set->GetLevelCount())
            return set->GetLevels()[size_t(index)];
        index -= set->GetLevelCount();
    }
    return nullptr;
}

// Takes a list and a position inside that list's set, unlike GetLevelByIndex, which counts across
// the lists. A bad index or a missing set gives null without a log entry.
Level* LevelMgr::GetLevel(int listIndex, const TypeId& setType, int indexInSet) const
{
    if (listIndex < 0 || size_t(listIndex) >= m_Lists.size())
        return nullptr;
    LevelSet* set = m_Lists[size_t(listIndex)]->FindLevelSet(setType);
    if (!set || indexInSet < 0 || indexInSet >= set->GetLevelCount())
        return nullptr;
    return set->GetLevels()[size_t(indexInSet)];
}

// Adds up the levels in the sets before the one that holds the level. A null or unknown level is
// logged and answers the number of levels of the type, one past the last valid index, so callers
// have to check the range.
int LevelMgr::GetGlobalLevelIndex(const Level* level, const TypeId& setType) const
{
    int total = 0;
    if (level)
    {
        for (LevelList* list : m_Lists)
        {
            LevelSet* set = list->FindLevelSet(setType);
            if (!set)
                continue;
            int index = 0;
            if (set->GetLevelPosition(level, &index, nullptr))
                return total + index;
            total += set->GetLevelCount();
        }
    }
    else
    {
        total = CountLevels(setType);
    }
    LogError("Not a valid Level!");
    return total;
}

// Searches every set of every list and answers the position inside the set. An unknown level gives
// 0, the same as the first level of a set; only the log entry tells them apart.
int LevelMgr::GetLevelIndex(const Level* level) const
{
    if (level)
    {
        for (LevelList* list : m_Lists)
            for (const LevelList::SetMap::value_type& entry : list->GetSets())
            {
                int index = 0;
                if (entry.second->GetLevelPosition(level, &index, nullptr))
                    return index;
            }
    }
    LogError("No valid Level!");
    return 0;
}

// Unlike GetLevelIndex, a level that is not found gives -1 here, so it cannot be taken for the
// first one.
int LevelMgr::GetLevelIndexOfLevel(const char* listName, const TypeId& setType, const char* levelName) const
{
    const Level* level = FindLevel(listName, setType, levelName);
    LevelSet* set = level ? level->GetLevelSet() : nullptr;
    int index = -1;
    if (!set || !set->GetLevelPosition(level, &index, nullptr))
    {
        KestLog(3, "LevelMgr::GetLevelIndexOfLevel: no level \"%s\" in list \"%s\"", levelName ? levelName : "",
                listName ? listName : "");
        return -1;
    }
    return index;
}

Level* LevelMgr::GetNextLevel(bool acrossLists) const
{
    // m_CurrentIndex counts across the lists, so the step leads from the last level of one list to
    // the first of the next. With 10 levels in the first list and index 9 current, index 10 is the
    // second list's first level; without acrossLists the answer there is null.
    if (acrossLists)
        return GetLevelByIndex(m_CurrentSetType, m_CurrentIndex + 1);
    LevelSet* set = m_CurrentLevel ? m_CurrentLevel->GetLevelSet() : nullptr;
    int index = 0;
    // Starts as true, so index + 1 is used below only after GetLevelPosition has found a level
    // behind the current one.
    bool isLast = true;
    if (!set || !set->GetLevelPosition(m_CurrentLevel, &index, &isLast) || isLast)
        return nullptr;
    return set->GetLevels()[size_t(index + 1)];
}

// Null for a set type that no list of the catalogue has. The pointer leads into m_Progress and
// ends with Clear.
LevelSetProgress* LevelMgr::FindProgress(const TypeId& setType)
{
    std::map<TypeId, LevelSetProgress>::iterator found = m_Progress.find(setType);
    return found == m_Progress.end() ? nullptr : &found->second;
}

// -- Unlocking -----------------------------------------------------------------

bool LevelMgr::UnlockNextLevel(bool unlocked, bool acrossLists)
{
    Level* next = GetNextLevel(acrossLists);
    if (!next)
        return false;
    // The flag is passed on, so false locks the next level again.
    next->SetUnlocked(unlocked);
    return true;
}

void LevelMgr::SetAllLevelsUnlocked(bool unlocked)
{
    for (LevelList* list : m_Lists)
        for (const LevelList::SetMap::value_type& entry : list->GetSets())
            for (Level* level : entry.second->GetLevels())
                level->SetUnlocked(unlocked);
    // Locking reaches the entry level as well, so it is opened again to leave one level to start
    // from.
    if (!unlocked)
        UnlockEntryLevel();
}

// The game flow's entry level comes first. Without a flow, or when it names no level, the first
// level of the first list is taken; later lists are not tried.
void LevelMgr::UnlockEntryLevel()
{
    Level* level = m_GameFlow ? m_GameFlow->GetEntryLevel() : nullptr;
    if (!level && !m_Lists.empty())
        level = m_Lists[0]->GetFirstLevel();
    if (level)
        level->SetUnlocked(true);
}

// With saving on, only the entry level is open at the start. With saving off, all levels are.
void LevelMgr::UnlockAtFirstStart(bool saveEnabled)
{
    if (saveEnabled)
        UnlockEntryLevel();
    else
        SetAllLevelsUnlocked(true);
}

// -- Play time -----------------------------------------------------------------

void LevelMgr::UpdatePlayTime()
{
    EngineCore* engine = GetEngine();
    // Adds the length of the current frame, so it must be called once per frame; a second call
    // would count the same time twice.
    if (engine)
        AddPlayTime(float(engine->TicksToSeconds(engine->GetFrameDeltaTicks())));
}

void LevelMgr::AddPlayTime(float seconds)
{
    // Before a current set type is chosen, or for a type outside the catalogue, there is no record
    // and the time is not counted.
    LevelSetProgress* progress = FindProgress(m_CurrentSetType);
    if (!progress)
        return;
    progress->totalPlayTime += seconds;
    progress->sinceLastReport += seconds;
    // An event goes out once more than 60 seconds have gathered, and exactly 60.0 still waits.
    // Counting starts again at 0, not at the remainder: 59.5 plus a step of 1.0 gives 60.5, and
    // the 0.5 is dropped here, while totalPlayTime keeps it.
    if (progress->sinceLastReport > 60.0f)
    {
        progress->sinceLastReport = 0.0f;
        SendEvent("PlayTimeInMinutes", "GameMode", progress->typeName.c_str());
    }
}

// The addresses of the two parameters serve as arrays of one key and one value, valid only during
// the call. Without analytics the event is dropped.
void LevelMgr::SendEvent(const char* name, const char* key, const char* value)
{
    if (m_Analytics)
        m_Analytics->SendEvent(name, &key, &value, 1);
}

// Sends one event for each label whose minute mark the set's play time has reached. The range
// index is the key of the next label due, not a position in the table. With keys 0, 5, 10 and 20,
// index 0 and 400 seconds, that is 6 minutes: labels 0 and 5 are sent, and the index stops at 10.
void LevelMgr::SendPlayTimeRangeEvents(LevelSetProgress* progress)
{
    if (!m_PlayTimeLabels || m_PlayTimeLabels->empty())
        return;
    int32_t lastKey = m_PlayTimeLabels->rbegin()->first;
    PlayTimeLabelTable::const_iterator entry = m_PlayTimeLabels->find(progress->playingTimeRangeIndex);
    // An index at or past the last key means nothing more is due, and one that is no key of the
    // table gives no place to start from.
    if (progress->playingTimeRangeIndex >= lastKey || entry == m_PlayTimeLabels->end())
        return;
    // The cast drops the part of a minute, so 119 seconds count as 1.
    int32_t minutes = int32_t(progress->totalPlayTime / 60.0f);
    // The type name comes from a text buffer and has at most 255 characters. With the 10 of " Play
    // Time" and the NUL that makes 266, within the 272 here.
    char eventName[kTextBuffer + 16];
    std::snprintf(eventName, sizeof(eventName), "%s Play Time", progress->typeName.c_str());
    while (entry != m_PlayTimeLabels->end() && minutes >= entry->first)
    {
        SendEvent(eventName, "Time", entry->second.c_str());
        ++entry;
        // The index moves on only while there is another label. After the last one it stays at the
        // last key, which the check at the top uses to stop further events.
        if (entry != m_PlayTimeLabels->end())
            progress->playingTimeRangeIndex = entry->first;
    }
}
