#pragma once
// The hunt's character test screen: the framework's character and behaviour lists, and a
// third list of facing directions, one button per compass point for which the test
// creature's current behaviour has a node ('cd00' North ... 'cd07' North-West). The
// picked direction is held: the creature is turned back to it whenever it faces elsewhere.
//
// Created by the type name "DabbetHunterCharacterTestState" (the hunt game's character test
// type); found, like every character test screen, by the name "CharacterTestState".

#include "KestGame/GameStates/CharacterTestState.h"

class DabbetBehaviourBase;

class DabbetHunterCharacterTestState : public CharacterTestState
{
public:
    DabbetHunterCharacterTestState();
    ~DabbetHunterCharacterTestState() override;

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
    /// Its creators in the character test, node and game state registries.
    static bool RegisterType();

    /// 'cdNN' released picks direction NN and turns the test creature to it; every message
    /// then goes on to the framework's lists.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The framework's update; while the screen lives the creature keeps the picked direction.
    int Update() override;

    /// The test creature is ready in the picked behaviour: the picked direction falls back to
    /// the behaviour's first one when it has no node for it, the creature takes it, and the
    /// direction list is rebuilt.
    void BeforeBehaviourApplied() override;
    /// The behaviour was applied: the direction list follows it.
    void AfterBehaviourApplied() override;
    /// The framework's lists, then the direction list's drag plane 'cdra', its grid 'grid' and
    /// the grid's template 'item' on the top-centre anchor.
    void Bind() override;
    /// The framework's character list, then the empty direction list scrolls with the HUD camera.
    void BuildCharacterList() override;

    int GetSelectedDirection() const { return m_SelectedDirection; }
    KestSceneNode* GetDirectionGrid() const { return m_DirectionGrid.Get(); }

    /// The compass point's short name ("N", "NE", ... "NW"); "" for any other value.
    static const char* GetDirectionLabel(int direction);

private:
    /// The test creature's current behaviour when it is a creature behaviour, or null.
    DabbetBehaviourBase* GetTestBehaviour() const;
    /// One entry per direction the current behaviour shows, in the behaviour's order.
    void RebuildDirectionList();

    KestStrongRef<KestSceneNode> m_DirectionPlane;
    KestStrongRef<KestSceneNode> m_DirectionGrid;
    KestStrongRef<KestSceneNode> m_DirectionTemplate;
    int m_SelectedDirection;
};
