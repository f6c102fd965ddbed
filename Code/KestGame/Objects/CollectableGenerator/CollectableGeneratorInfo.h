#pragma once
// The definition record of the collectable generator: when and how often it shows a group of
// collectables, and which groups it can show.
//
// [SECTION] CollectableListInfo: one group of the generator's list
// [SECTION] CollectableGeneratorInfo: the record and its reader
//
// Read from "CollectableGeneratorInfo" > "Params" of the definition file after the common
// game-object part; each "Collectable" element of "Params" > "CollectableList" names one
// collectable class and the definition it is made from.

#include "KestGame/Objects/GameObject/GameObjectInfo.h"

#include "KestEngine/Base/Misc/KestStringRef.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TiXmlElement;

// ---------------------------------------------------------------------------
// [SECTION] CollectableListInfo
// ---------------------------------------------------------------------------

/// One entry of the generator's collectable list.
struct CollectableListInfo
{
    TypeName classId;  // the interned class name
    TypeName nameId;   // the interned name
    std::string className;
    std::string name;
    std::string definitionPath;
};

// ---------------------------------------------------------------------------
// [SECTION] CollectableGeneratorInfo
// ---------------------------------------------------------------------------

/// The collectable generator's definition (type name "CollectableGeneratorInfo").
class CollectableGeneratorInfo : public GameObjectInfo
{
public:
    /// The game-object defaults; regenerates after 12 s without a collection limit.
    CollectableGeneratorInfo();
    ~CollectableGeneratorInfo() override;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// GameObjectInfo::Read, then the generator's "Params" and its collectable list. 0 without
    /// a root element; a missing element below it ends the reading with 1.
    int Read(const TiXmlElement* root) override;

    /// Appends an entry of the three texts with the interned class name and name.
    void AppendEntry(const char* className, const char* name, const char* definitionPath);
    size_t GetEntryCount() const { return m_Entries.size(); }
    const CollectableListInfo* GetEntry(size_t index) const
    {
        return index < m_Entries.size() ? m_Entries[index].get() : nullptr;
    }

    // -- Fields, read by the generator --------------------------------------------------
    bool m_bEnableCollectableOnLevelEnter;
    bool m_bRefreshIfNewTypeIsSameAsActive;  // stored only
    bool m_bAlwaysGenerateNew;
    bool m_bCanReGenerate;
    bool m_bDisplayTimer;
    float m_ReGenerateTime;      // seconds
    float m_AutoReGenerateTime;  // seconds; 0 never withdraws an uncollected group
    int32_t m_StopRegenerationAfterCollectionTotal;

private:
    std::vector<std::unique_ptr<CollectableListInfo>> m_Entries;
};
