#pragma once
// The mech of the mesh-container tests: a graphics double that loads 2D skeletons through a
// manager of the test resource, a fixture whose engine has it, and a skeleton named the way artists name a mech's parts
// (emitter locators, weapon bones of the sets Gun and Saw, IK target bones (one shared, one
// per slot of Gun), target bones of Gun and Saw,
// damage animations with a finale, the sets' enter / attack / exit animations and "Buzz").

#include "KestEngine/Base/Graphics/KestMesh2D.h"
#include "KestGame/Objects/GameObjectTestServices.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestSkeletonTestSupport.h"
#include "Support/KestSpriteTestSupport.h"
#include "Support/KestTestResources.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

/// Skeletons through a manager of the test resource.
class MechGraphics : public KestSpriteTestGraphics<>
{
public:
    int CreateSkeleton(const char* tag, const char* name, ResourceContainer* handle) override
    {
        KestResourceBase* resource = m_Skeletons.GetResource(tag, name);
        return resource ? resource->Bind(handle, tag) : 0;
    }
    GameObjectResourceManager<KestTestMesh2DResource> m_Skeletons{"SkeletonManager", KestResourceManager::kKeyName};
};

/// A skeleton named the way artists name a mech's parts; the enter animations of the sets Gun
/// and Saw are named as given.
inline std::string MechSkeletonJson(const std::string& gunEnter = "Weapon_Gun_Enter_2",
                                    const std::string& sawEnter = "Weapon_Saw_EnterNow")
{
    std::string text = R"({
"skeleton": {"hash": "mech", "spine": "2.1.27", "width": 64, "height": 64},
"bones": [
  {"name": "root"},
  {"name": "EmitterLocator_Smoke", "parent": "root", "x": 5, "y": 6},
  {"name": "EmitterLocator_Fire_1-A", "parent": "root", "x": 10, "y": 0},
  {"name": "EmitterLocator_Fire_2-B", "parent": "root", "x": 20, "y": 0},
  {"name": "Weapon_Gun_2-Rifle-Minigun", "parent": "root", "x": 30, "y": 4, "length": 10},
  {"name": "Weapon_Gun-Minigun", "parent": "root", "x": 32, "y": 8, "length": 10},
  {"name": "Weapon_Saw-Saw", "parent": "root", "x": 12, "y": 8},
  {"name": "IK_Target_Weapon", "parent": "root"},
  {"name": "IK_Target_Gun", "parent": "root"},
  {"name": "IK_Target_Gun1", "parent": "root"},
  {"name": "Targets_Gun-Dummy.xml", "parent": "root", "x": 24, "y": 30},
  {"name": "Targets_Gun_2-Dummy.xml", "parent": "root", "x": 40, "y": 30},
  {"name": "Targets_Saw-Dummy.xml", "parent": "root", "x": 12, "y": 20}
],
"slots": [
  {"name": "arm", "bone": "root", "attachment": "red"}
],
"skins": {
  "default": {
    "arm": {"red": {"width": 8, "height": 8}}
  }
},
"events": {
  "ActivateEmitter": {"string": ""},
  "arm-Debris": {},
  "blink": {}
},
"animations": {
  "Damage_A": {"events": [{"time": 0.1, "name": "arm-Debris"}, {"time": 0.2, "name": "blink"}]},
  "Damage_B-Left": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 0}]}}},
  "Damage_Finale": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 0}]}}},
  "Damage_Finale-Big": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 0}]}}},
  "Weapon_Gun_Attack": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 0}]}}},
  "Weapon_Gun_Enter_2": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 0}]}}},
  "Weapon_Gun_Exit": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 0}]}}},
  "Weapon_Saw_Attack": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 0}]}}},
  "Weapon_Saw_EnterNow": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 0}]}}},
  "Weapon_Axe_Attack": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 0}]}}},
  "Weapon_Axe_Enter_1": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 0}]}}},
  "Buzz": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 0}]}}}
}
})";
    for (const auto& rename : {std::make_pair(std::string("Weapon_Gun_Enter_2"), gunEnter),
                               std::make_pair(std::string("Weapon_Saw_EnterNow"), sawEnter)})
        text.replace(text.find(rename.first), rename.first.size(), rename.second);
    return text;
}

/// A new node of class T, managed and heap-owned (its last strong reference deletes it).
template <class T>
T* NewManagedNode()
{
    T* node = new T();
    node->m_bManaged = true;
    node->m_bHeapOwned = true;
    return node;
}

/// Writes the mech's atlas, skeleton and pages as dir/name.* (false when a write fails).
inline bool WriteMechFiles(const std::string& dir, const std::string& name = "mech",
                           const std::string& json = MechSkeletonJson())
{
    const std::string base = dir + "/" + name;
    return KestWriteTextFile(base + ".atlas", KestHeroAtlasText(name)) && KestWriteTextFile(base + ".json", json) &&
           KestWriteTextFile(base + ".png", KestHeroPagePng()) && KestWriteTextFile(base + "2.png", KestHeroPage2Png());
}

/// An engine whose graphics load skeletons, with the mech's files written in its folder.
class MechFixture : public KestEngineFixture<MechGraphics>
{
protected:
    void SetUp() override
    {
        static const bool s_Registered = RegisterMesh2DTypes();
        ASSERT_TRUE(s_Registered);
        ASSERT_TRUE(WriteMechFiles(m_Dir.Path()));
        KestEngineFixture::SetUp();
    }
};
