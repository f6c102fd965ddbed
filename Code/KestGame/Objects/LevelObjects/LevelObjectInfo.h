#pragma once
// The definition records of the level objects. Most add nothing to the record of their base
// but their own type name; the timer modifier adds "Time".

#include "KestGame/Objects/GameObject/GameObjectInfo.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObjectInfo.h"

/// A definition record class that is its base under its own type name.
#define KEST_LEVEL_OBJECT_INFO(ClassName, Base)                                                                        \
    class ClassName : public Base                                                                                      \
    {                                                                                                                  \
    public:                                                                                                            \
        static const TypeName& GetStaticTypeName()                                                                     \
        {                                                                                                              \
            static const TypeName s_Name(#ClassName);                                                                  \
            return s_Name;                                                                                             \
        }                                                                                                              \
        const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }                                 \
    };

KEST_LEVEL_OBJECT_INFO(LevelExitInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(CheckPointInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DoorInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(TreasureChestInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(TreasureChestOutInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(TreasureChestInInfo, GameObjectInfo)
KEST_LEVEL_OBJECT_INFO(TerrainBeginInfo, GameObjectInfo)
KEST_LEVEL_OBJECT_INFO(TerrainEndInfo, GameObjectInfo)

/// The timer modifier's record: seconds added to the level's time limit when it is killed.
class LevelTimerModifierInfo : public PhysicsGameObjectInfo
{
public:
    LevelTimerModifierInfo() : m_Time(0.0f) {}
    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// The physics record, then "LevelTimerModifierInfo" > "Params" "Time" (missing: 0).
    int Read(const TiXmlElement* root) override;

    float m_Time;  // seconds
};

/// Declares the identity of a level object class: its FourCC, its type name and its record.
#define KEST_LEVEL_OBJECT_IDENTITY(c0, c1, c2, c3, TypeNameText, Info)                                                 \
    KEST_DECLARE_NODE_TYPE(c0, c1, c2, c3)                                                                             \
    typedef Info InfoType;                                                                                             \
    static const TypeName& GetStaticTypeName()                                                                         \
    {                                                                                                                  \
        static const TypeName s_Name(TypeNameText);                                                                    \
        return s_Name;                                                                                                 \
    }                                                                                                                  \
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }                                     \
    Info* GetInfo() const { return static_cast<Info*>(m_Definition); }
