#pragma once
// Collectable generators ('cgen', "CollectableGenerator") and banks ('cban', "CollectableBank").
//
// [SECTION] CollectableList: one group of collectables, one per marker of the generator
// [SECTION] CollectableGenerator: shows a random group, waits once it is collected (with a
//           countdown over itself) and shows another, until a collection total is reached
// [SECTION] CollectableBank: a deposit point showing its count
//
// The generator makes its collectables through the game-object system when its scene graph
// is bound; that system owns them, the groups hold weak references.

#include "KestGame/Objects/CollectableGenerator/CollectableGeneratorInfo.h"
#include "KestGame/Objects/DisplayNodes/ColourCycleBounceNode.h"
#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObjectInfo.h"

#include <memory>
#include <string>
#include <vector>

class Collectable;

// ---------------------------------------------------------------------------
// [SECTION] CollectableList
// ---------------------------------------------------------------------------

/// One group: the definition entry and one item per marker.
class CollectableList
{
public:
    struct Item
    {
        std::string className;
        std::string name;
        std::string definitionPath;
        KestWeakRef<Collectable> collectable;  // empty when none was made, or it is gone
    };

    explicit CollectableList(const CollectableListInfo* info) : m_Info(info) {}

    /// Appends an item and makes its collectable at the generator's position p through the
    /// game-object system, paused, offset by the marker's local position.
    void Create(const Vector2& p, const Vector2& marker, World* world);
    /// Reset of every collectable.
    void ResetAll();
    /// Every collectable activated at the position (keeping its marker offset).
    void ActivateAllAt(const Vector2& position);
    /// Every collectable collected (an empty group counts as collected).
    bool AllCollected() const;
    /// Every collectable paused (stopped or paused).
    bool AllPaused() const;
    /// Pause of every collectable, in item order.
    void DeactivateAll();

    size_t GetItemCount() const { return m_Items.size(); }
    Collectable* GetCollectable(size_t index) const;
    const CollectableListInfo* GetInfo() const { return m_Info; }

private:
    const CollectableListInfo* m_Info;  // the generator's definition owns it
    std::vector<Item> m_Items;
};

// ---------------------------------------------------------------------------
// [SECTION] CollectableGenerator
// ---------------------------------------------------------------------------

class CollectableGenerator : public GameObject
{
public:
    KEST_DECLARE_NODE_TYPE('c', 'g', 'e', 'n')
    typedef CollectableGeneratorInfo InfoType;

    enum State
    {
        kGenerated = 0,
        kWaiting = 1,
        kStopped = 2,
    };

    CollectableGenerator();
    ~CollectableGenerator() override;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    CollectableGeneratorInfo* GetGeneratorInfo() const { return static_cast<CollectableGeneratorInfo*>(m_Definition); }

    /// The lists go with the object's last reference.
    void OnLastStrongRelease() override;
    void Reset() override;
    /// GameObject::Play, then Generate.
    void Play() override;
    /// GameObject::Refresh, then the countdown's font.
    int Refresh(World* world, Level* level) override;
    int Update(World* world, Level* level) override;
    int IsBodyActive() override { return 0; }
    /// One group per definition entry, each with one collectable per 'scnn' marker under 'main'.
    void BindSceneGraph() override;
    /// Shows a random group at the generator.
    virtual void Generate();

    int32_t GetGeneratorState() const { return m_State; }
    int32_t GetCurrentList() const { return m_CurrentList; }
    int32_t GetCollectionTotal() const { return m_CollectionTotal; }
    float GetRegenerateTimer() const { return m_RegenerateTimer; }
    size_t GetListCount() const { return m_Lists.size(); }
    CollectableList* GetList(size_t index) const { return m_Lists[index].get(); }
    ColourCycleBounceNode* GetTimerText() { return &m_TimerText; }

protected:
    /// Prints the countdown's whole seconds into the timer text (playing it when paused).
    virtual void ShowCountdown(int seconds);
    /// The step of the generator's timer.
    float GetStep() const;
    void Regenerate();

    std::vector<std::unique_ptr<CollectableList>> m_Lists;
    int32_t m_State;
    int32_t m_CurrentList;
    float m_RegenerateTimer;
    float m_AutoRegenerateTimer;
    ColourCycleBounceNode m_TimerText;  // embedded: never released through references
    int32_t m_CollectionTotal;
};

// ---------------------------------------------------------------------------
// [SECTION] CollectableBank
// ---------------------------------------------------------------------------

/// The bank's definition record: the physics record and the collectable class it takes.
class CollectableBankInfo : public PhysicsGameObjectInfo
{
public:
    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// The physics record, then "CollectableBankInfo" > "Params" "CollectableClassName".
    int Read(const TiXmlElement* root) override;

    TypeName m_CollectableClassName;  // read, not used
};

class CollectableBank : public StaticPhysicsGameObject
{
public:
    KEST_DECLARE_NODE_TYPE('c', 'b', 'a', 'n')
    typedef CollectableBankInfo InfoType;

    CollectableBank();
    ~CollectableBank() override;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }

    /// The static object's refresh; the first one makes the count text (font loaded, shown).
    int Refresh(World* world, Level* level) override;
    /// The count goes to 0 and is shown ("0" with show-zero).
    void OnLevelEnter(World* world, Level* level) override;
    int Update(World* world, Level* level) override;
    /// The player touching the bank (not refusing hits) deposits.
    void OnBeginContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                        b2Contact* contact) override;
    /// The deposit; nothing here.
    virtual void OnPlayerContact() {}

    int32_t GetCount() const { return m_Count; }
    ColourCycleBounceNode* GetCountText() const { return m_CountText.Get(); }

private:
    KestStrongRef<ColourCycleBounceNode> m_CountText;
    int32_t m_Count;
    bool m_bShowZero;
};

/// The generator's and the bank's managers and creators.
bool RegisterCollectableGeneratorTypes();
