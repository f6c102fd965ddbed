/*
 * Turns achievement progress into a tree of records, reads and writes it through a
 * PropertyVisitor, and puts it on disk without endangering the previous file. Read goes through
 * ReadPlayerProgressFile, which fills the root by way of VisitProperties; parents pull their
 * children in with ReadList. Write takes the opposite path through WriteDescriptiveFileSafely,
 * which builds the whole text in memory before it touches the file. The lists own their records,
 * so a pointer taken from one lasts only as long as its entry. RegisterAchievementSaveDataTypes
 * has to run before a read, because child nodes are made by class name.
 */
#include "KestGame/Objects/Achievement/AchievementSaveData.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestDescriptiveXml.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/Manager/PlayerInventory/DamagedPlayerFile.h"
#include "KestGame/Objects/Achievement/Achievement.h"

#include <string>
#include <vector>

namespace
{
const TypeId kGuidId('g', 'u', 'i', 'd');
const TypeId kCompleteId('c', 'o', 'm', 'p');
const TypeId kConditionNameId('c', 'n', 'a', 'm');
const TypeId kCountId('c', 'o', 'u', 'n');

/// Reads every child of the element name into the list, ending at the first one that yields no node.
template <class T>
void ReadList(PropertyVisitor* visitor, const char* elementName, std::vector<std::unique_ptr<T>>* list)
{
    list->clear();
    for (;;)
    {
        // Read as a plain KestNode and cast afterwards, so that a child of another class can be
        // reported and freed.
        KestNode* node = ReadAchievementChild<KestNode>(visitor, elementName, kAchievementChildNode);
        if (!node)
            break;
        T* typed = NodeCast<T>(node);
        if (!typed)
        {
            KestLog(2, "Unexpected class in '%s' list; reading of the list ends", elementName);
            // The node is owned here until the list takes it; entries read before it stay in the
            // list.
            delete node;
            break;
        }
        list->emplace_back(typed);
    }
}
}  // namespace

// ---------------------------------------------------------------------------

const TypeName& AchievementSaveDataCondition::StaticTypeName()
{
    static const TypeName s_Name("AchievementSaveDataCondition");
    return s_Name;
}

AchievementSaveDataCondition::AchievementSaveDataCondition(const char* conditionName, uint32_t count) : m_Count(count)
{
    SetConditionName(conditionName);
}

void AchievementSaveDataCondition::SetConditionName(const char* name)
{
    m_ConditionNameText.Assign(name ? name : "");
    // An empty text gives a default TypeName, so the interned name and the text change together.
    m_ConditionName = m_ConditionNameText.IsEmpty() ? TypeName() : TypeName(m_ConditionNameText.CStr());
}

void AchievementSaveDataCondition::VisitProperties(PropertyVisitor* visitor)
{
    visitor->VisitString(&kConditionNameId, "ConditionName", "Class of the condition", &m_ConditionNameText);
    // The visitor fills only the text; the interned name has to be rebuilt from it.
    if (visitor->IsReading())
        SetConditionName(m_ConditionNameText.CStr());
    // The default is the not-recorded mark, since a default of 0 would read as nothing left to do.
    visitor->VisitUInt32(&kCountId, "Count", "Remaining count", &m_Count, kAchievementCountNotRecorded, 0,
                         0xFFFFFFFFu, 1);
}

// ---------------------------------------------------------------------------

const TypeName& AchievementSaveDataItem::StaticTypeName()
{
    static const TypeName s_Name("AchievementSaveDataItem");
    return s_Name;
}

void AchievementSaveDataItem::VisitProperties(PropertyVisitor* visitor)
{
    visitor->VisitUInt32(&kGuidId, "Guid", "Achievement number", &m_Guid, 0, 0, 0xFFFFFFFFu, 1);
    // Written only when false: a record without it is complete.
    if (visitor->IsReading() || !m_bComplete)
        visitor->VisitBool(&kCompleteId, "Complete", "Complete", &m_bComplete, true, false);
    if (visitor->IsReading())
    {
        ReadList(visitor, "AchievementSaveDataCondition", &m_Conditions);
        return;
    }
    // Written for complete records too, with whatever conditions the caller left in the list.
    for (std::unique_ptr<AchievementSaveDataCondition>& condition : m_Conditions)
        visitor->VisitChildNode("AchievementSaveDataCondition", condition.get());
}

// ---------------------------------------------------------------------------

const TypeName& AchievementGroupSaveDataItem::StaticTypeName()
{
    static const TypeName s_Name("AchievementGroupSaveDataItem");
    return s_Name;
}

void AchievementGroupSaveDataItem::VisitProperties(PropertyVisitor* visitor)
{
    visitor->VisitUInt32(&kGuidId, "Guid", "Group number", &m_Guid, 0, 0, 0xFFFFFFFFu, 1);
}

// ---------------------------------------------------------------------------

const TypeName& AchievementGroupSaveData::StaticTypeName()
{
    static const TypeName s_Name("AchievementGroupSaveData");
    return s_Name;
}

void AchievementGroupSaveData::VisitProperties(PropertyVisitor* visitor)
{
    if (visitor->IsReading())
    {
        // Same order as the writing below: groups first, then achievements.
        ReadList(visitor, "AchievementGroupSaveDataItem", &m_CompletedGroups);
        ReadList(visitor, "AchievementSaveDataItem", &m_Achievements);
        return;
    }
    for (std::unique_ptr<AchievementGroupSaveDataItem>& group : m_CompletedGroups)
        visitor->VisitChildNode("AchievementGroupSaveDataItem", group.get());
    for (std::unique_ptr<AchievementSaveDataItem>& item : m_Achievements)
        visitor->VisitChildNode("AchievementSaveDataItem", item.get());
}

void AchievementGroupSaveData::Clear()
{
    m_Achievements.clear();
    m_CompletedGroups.clear();
}

// There is no check for a duplicate Guid: adding 7 twice gives two records, and
// RemoveAchievement(7) takes out just the first. The list owns the record. The returned pointer
// stays valid while the list grows, since the vector moves the unique_ptr and not the record; it
// ends with Clear, RemoveAchievement or a new read.
AchievementSaveDataItem* AchievementGroupSaveData::AddAchievement(uint32_t guid, bool complete)
{
    AchievementSaveDataItem* item = new AchievementSaveDataItem();
    item->m_Guid = guid;
    item->m_bComplete = complete;
    m_Achievements.emplace_back(item);
    return item;
}

void AchievementGroupSaveData::AddCompletedGroup(uint32_t guid)
{
    AchievementGroupSaveDataItem* item = new AchievementGroupSaveDataItem();
    item->m_Guid = guid;
    m_CompletedGroups.emplace_back(item);
}

bool AchievementGroupSaveData::RemoveAchievement(uint32_t guid)
{
    for (size_t i = 0; i < m_Achievements.size(); ++i)
        if (m_Achievements[i]->m_Guid == guid)
        {
            // Erasing deletes the record and moves the later ones down by one, so their order is
            // kept.
            m_Achievements.erase(m_Achievements.begin() + long(i));
            return true;
        }
    return false;
}

bool AchievementGroupSaveData::Read(const char* fileName)
{
    Clear();
    if (ReadPlayerProgressFile(fileName, this))
        return true;
    // A failed read may have added records before it stopped; they are dropped so that false means
    // an empty record.
    Clear();
    return false;
}

bool AchievementGroupSaveData::Write(const char* fileName)
{
    return WriteDescriptiveFileSafely(fileName, "AchievementGroupSaveData", this);
}

// ---------------------------------------------------------------------------

bool WriteDescriptiveFileSafely(const char* fileName, const char* elementName, KestNode* node)
{
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs || !fileName || !fileName[0] || !node)
    {
        LogError("ERROR: No file system or file to save the achievement progress into!");
        return false;
    }
    if (IsFileHeldInPlace(fs, fileName, FileLocationDocuments))
    {
        // Its damaged bytes could not be kept aside: they are the only copy of what the player had.
        KestLog(3, "ERROR: %s could not be kept aside; the progress is not saved over it", fileName);
        return false;
    }
    // The old file stays whole until the new one is complete: written aside, then renamed over it.
    DescriptiveXmlWriter writer;
    writer.OpenInMemory();
    writer.WriteNode(elementName, node);
    std::vector<uint8_t> bytes;
    // The file is replaced only once the text is complete: when CloseInto fails, the || skips
    // WriteFileReplacing and the old file is left as it was.
    if (!writer.CloseInto(bytes) || !WriteFileReplacing(fs, fileName, FileLocationDocuments, bytes))
    {
        KestLog(3, "ERROR: Could not replace %s; the previous file is kept!", fileName);
        return false;
    }
    return true;
}

bool ReadPlayerProgressFile(const char* fileName, KestNode* node)
{
    // The save store judged the file at the start, and put it back or kept it aside as it had to:
    // what is read here is only read.
    std::vector<std::string> problems;
    switch (ReadPlayerFile(fileName, node, &problems))
    {
    case kPlayerFileMissing:
        return false;
    case kPlayerFileWhole:
        return true;
    // A partial read counts as success: the caller keeps what was read, and the lost parts are
    // logged by their problem texts.
    case kPlayerFilePartial:
        KestLog(3, "ERROR: %s was not read whole; the progress below is lost, the rest is used", fileName);
        for (const std::string& problem : problems)
            KestLog(3, "ERROR: %s: %s", fileName, problem.c_str());
        return true;
    case kPlayerFileUnreadable:
        KestLog(3, "ERROR: %s could not be read; none of its progress is used", fileName);
        return false;
    }
    // Reached only for a result outside the four cases, which is treated as a failed read.
    return false;
}

bool RegisterAchievementSaveDataTypes()
{
    NodeTypeRegistry<KestNode>& registry = NodeTypeRegistry<KestNode>::Instance();
    bool all = true;
    // Registering twice (a second start-up in one process) keeps the first factories.
    if (!registry.Find(*AchievementGroupSaveData::StaticType()))
    {
        // The call stands left of && so that one failure does not keep the later classes from
        // being registered. The root class alone is looked up above, so a new record class belongs
        // inside this block with the others.
        all = RegisterNodeType<AchievementGroupSaveData>() && all;
        all = RegisterNodeType<AchievementGroupSaveDataItem>() && all;
        all = RegisterNodeType<AchievementSaveDataItem>() && all;
        all = RegisterNodeType<AchievementSaveDataCondition>() && all;
    }
    return all;
}
