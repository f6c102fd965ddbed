#pragma once
// The character test screen ("CharacterTestState"): a developer screen over a running level.
//
// Two horizontally scrolling lists sit on the top-centre anchor: one button per character
// definition of the game's catalogue ('ch00', 'ch01', ...) and, for the selected character,
// one button per behaviour of its definition ('bb00', 'bb01', ...). Picking a behaviour
// spawns the selected character in the World (with the player's character far outside the
// level) and keeps it pinned to a fixed HUD point in that behaviour. The screen never blocks
// the states below it, so the level keeps running; it finishes when the World leaves or
// enters a level.

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

#include <vector>

class CharacterDefinition;
class GameCharacter;
class World;

class CharacterTestState : public GameState
{
public:
    /// The HUD point the test character is kept at.
    static constexpr float kTestPointX = 240.0f;
    static constexpr float kTestPointY = 80.0f;
    /// Where the player's character waits, out of the way.
    static constexpr float kPlayerParkX = -10000.0f;
    static constexpr float kPlayerParkY = -10000.0f;
    /// Two decimal digits name a list entry in the button ids.
    static constexpr int kMaxListEntries = 100;
    /// How far the lists show before they scroll.
    static constexpr float kListView = 400.0f;

    CharacterTestState();
    /// With the World last seen still there, the level's character definitions are loaded
    /// again; the resource loading switch is put back as Setup found it.
    ~CharacterTestState() override;

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    int GetStatus() override { return 0; }
    /// 0 once the level was left; otherwise keeps the test character at its point and in the
    /// picked behaviour. 1.
    int Update() override;
    bool BlocksLowerStates() override { return false; }
    bool DeleteWhenFinished() override { return true; }
    /// 'chNN' selects a character and 'bbNN' picks a behaviour (released, with a World).
    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    /// Enables resource loading for the screen's life, loads and binds the layout, builds the
    /// lists. 1.
    virtual int Setup();
    /// Around applying a picked behaviour.
    virtual void BeforeBehaviourApplied() {}
    virtual void AfterBehaviourApplied() {}
    /// The layout "UI/CharacterTestState/" on the HUD camera.
    virtual void LoadUI(int reload);
    /// The drag planes 'drag' / 'bdra', their grids 'grid' / 'bgri' and templates 'item'.
    virtual void Bind();
    virtual void BeforeBuildCharacterList() {}
    /// One button per catalogue definition; the first one is selected.
    virtual void BuildCharacterList();

    /// Set by the World when it leaves or enters a level; the next Update finishes.
    void SetLevelLeft() { m_bLevelLeft = true; }
    bool HasLevelLeft() const { return m_bLevelLeft; }

    /// The spawned test character; null before a pick or once the World removed it.
    GameCharacter* GetTestCharacter() const;
    int GetSelectedCharacter() const { return m_SelectedCharacter; }
    const TypeName& GetSelectedBehaviour() const { return m_SelectedBehaviour; }
    /// The selected definition's behaviour keys, in key order, with their names.
    const std::vector<TypeName>& GetBehaviourKeys() const { return m_BehaviourKeys; }
    KestSceneNode* GetCharacterGrid() const { return m_CharacterGrid.Get(); }
    KestSceneNode* GetBehaviourGrid() const { return m_BehaviourGrid.Get(); }
    KestSceneNode* GetCharacterDragPlane() const { return m_CharacterPlane.Get(); }
    KestSceneNode* GetBehaviourDragPlane() const { return m_BehaviourPlane.Get(); }

    /// The list index of a two-digit button id with the given two first characters, or -1.
    static int DecodeButtonIndex(const TypeId& id, char first, char second);
    /// Scroll extent and horizontal bounds of a drag plane that shows a grid's cells.
    static void FitDragPlaneToGrid(KestSceneNode* plane, KestSceneNode* grid);

protected:
    /// Selects a definition by its catalogue index and lists its behaviours; nothing for an
    /// index without a definition.
    void SelectCharacter(int index);
    void BuildBehaviourList();
    /// Spawns (when needed) and switches the test character to the k-th listed behaviour.
    void PickBehaviour(int k);
    /// Removes every character, reads the character list again and creates the test character
    /// of the named definition and the player's character; the test character, or null when
    /// it could not be created.
    GameCharacter* SpawnTestCharacter(World* world, const TypeName& definitionName);
    /// The game's World state (remembered weakly for the destructor), or null.
    World* FindWorld();
    /// The world point under the test point of the HUD.
    Vector2 GetTestPoint() const;
    /// A copy of a list template, with the HUD camera and this state as listener.
    KestStrongRef<KestSceneNode> CopyListEntry(KestSceneNode* entryTemplate, const TypeId& buttonId,
                                               const char* name);

    std::vector<TypeName> m_BehaviourKeys;
    KestWeakRef<GameCharacter> m_TestCharacter;
    // The destructor may run while the game's state list deletes its states: it does not
    // walk that list but uses the World seen last, which reads null once deleted.
    KestWeakRef<World> m_World;
    int m_SelectedCharacter;
    TypeName m_SelectedBehaviour;
    ScreenAlignedNodes m_Anchors;
    KestStrongRef<KestSceneNode> m_CharacterPlane;
    KestStrongRef<KestSceneNode> m_CharacterGrid;
    KestStrongRef<KestSceneNode> m_CharacterTemplate;
    KestStrongRef<KestSceneNode> m_BehaviourPlane;
    KestStrongRef<KestSceneNode> m_BehaviourGrid;
    KestStrongRef<KestSceneNode> m_BehaviourTemplate;
    bool m_bLevelLeft;
    bool m_bSetUp;
    bool m_bSavedLoading;
};
