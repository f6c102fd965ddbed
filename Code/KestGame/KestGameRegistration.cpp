#include "KestGame/KestGameRegistration.h"

#include "KestGame/GameStates/GameStatesRegistration.h"
#include "KestGame/Manager/Game/GameScreenRegistry.h"
#include "KestGame/Manager/ManagerRegistration.h"
#include "KestGame/Objects/Achievement/AchievementActivations.h"
#include "KestGame/Objects/Achievement/AchievementRewards.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/Behaviour/BehaviourKeys.h"
#include "KestGame/Objects/Behaviour/PlayerBehaviour.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Enemy/Enemy.h"
#include "KestGame/Objects/Enemy/EnemyBehaviours.h"
#include "KestGame/Objects/Collectable/Collectable.h"
#include "KestGame/Objects/CollectableGenerator/CollectableGenerator.h"
#include "KestGame/Objects/CollisionBox/CollisionBox.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/Input/AnalogueStick.h"
#include "KestGame/Objects/Input/VirtualControlSystem.h"
#include "KestGame/Objects/LevelNodeTypes.h"
#include "KestGame/Objects/LevelObjects/LevelObjects.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"
#include "KestGame/Objects/SpawnPoint/SpawnPoint.h"
#include "KestGame/Objects/Switch/Switch.h"
#include "KestGame/Objects/TriggerVolume/TriggerVolume.h"
#include "KestGame/Objects/Transition/FadeInOutNode.h"
#include "KestGame/Objects/SceneObjects/BoardsAndDummies.h"
#include "KestGame/Objects/SceneObjects/KestGameSprite.h"
#include "KestGame/Objects/Turret/Turret.h"
#include "KestGame/Objects/WeaponPanels/WeaponPanels.h"
#include "KestGame/Objects/WobbleNode/WobbleNode.h"
#include "KestGame/Systems/GameSystemRegistration.h"

namespace
{
bool s_bRegistered = false;

/// Keeps going after a refused registration so that one clash does not hide the other types.
void Note(bool& allRegistered, bool registered)
{
    if (!registered)
        allRegistered = false;
}

/// The game-object bases, then the level objects and display nodes of the first objects unit.
void RegisterFirstObjectsUnit(bool& allRegistered)
{
    // The game-object bases that node files may name: 'comp', 'dpgo', 'kpgo', 'spgo'.
    Note(allRegistered, GameObject::RegisterType());
    Note(allRegistered, DynamicPhysicsGameObject::RegisterType());
    Note(allRegistered, KinematicPhysicsGameObject::RegisterType());
    Note(allRegistered, StaticPhysicsGameObject::RegisterType());
    // The pulse, bounce sprite, decal, interval and fit-to-screen nodes.
    Note(allRegistered, RegisterFirstUnitNodeTypes());
    // The check point and the door.
    Note(allRegistered, RegisterFirstUnitLevelObjects());
    // The collectables ('coll' and "TransitionToHUDCollectable", each with its manager).
    Note(allRegistered, RegisterCollectableTypes());
    // The collectable bank and the collectable generator, each with its manager.
    Note(allRegistered, RegisterCollectableGeneratorTypes());
}

/// The framework's behaviour classes in start-up order, each entered in BehaviourTypeRegistry
/// and then in NodeTypeRegistry of behaviour, raising LargestBehaviourSize, its constants
/// set right after it. The player's classes come first, then the enemies'; each class's
/// code adds its row (RegisterBehaviourType<its class>) here. The list ends at the null row.
const BehaviourRegistration kFrameworkBehaviours[] = {
    &RegisterPlayerBehaviourTypes,
    nullptr,
};

/// The characters, their behaviours, the collision box, the game objects' name tables and
/// the level objects of the second objects unit.
void RegisterSecondObjectsUnit(bool& allRegistered)
{
    // The game character: 'gcha' for node files, "GameCharacter" for the game-object registry
    // (its manager comes with the character manager).
    Note(allRegistered, GameCharacter::RegisterType());
    // The behaviours, before any character is made: a character sizes its behaviour block
    // by LargestBehaviourSize when it is constructed.
    Note(allRegistered, RegisterBehaviourTypes(kFrameworkBehaviours));
    // The behaviour keys the characters switch by, built before any is asked for in play.
    BuildBehaviourKeys();
    // The character definitions' table of character types ("Land", "Air", "LandVehicle",
    // "AirVehicle"), after the behaviours and before the level objects.
    BuildCharacterTypeTable();
    // The enemy ('enem', "Enemy", then the name id "RoamBox") and its thirty behaviours,
    // raising LargestBehaviourSize before any character is made.
    Note(allRegistered, Enemy::RegisterType());
    Note(allRegistered, RegisterBehaviourTypes(kEnemyBehaviours));
    // The collision box: its manager and both creators.
    Note(allRegistered, RegisterManagedObjectType<CollisionBox>());
    // The health bar, the screen mask, the random-motion and multi-sound nodes.
    Note(allRegistered, RegisterSecondUnitNodeTypes());
    // The level exit and the level timer modifier.
    Note(allRegistered, RegisterSecondUnitLevelObjects());
    // The game sprite, the game scene node and the tutorial board (managers and creators),
    // the hold-time sprite node 'pahs', then the target dummy.
    Note(allRegistered, RegisterManagedObjectType<KestGameSprite>());
    Note(allRegistered, RegisterManagedObjectType<KestGameSceneNode>());
    Note(allRegistered, RegisterManagedObjectType<TutorialBoard>());
    Note(allRegistered, RegisterSpriteHandleType<HoldTimeNode>());
    Note(allRegistered, RegisterManagedObjectType<TargetDummy>());
}

/// The transition nodes, spawn points, switches, terrain markers, treasure chests, trigger
/// volumes, turrets and virtual controls of the third objects unit.
void RegisterThirdObjectsUnit(bool& allRegistered)
{
    // The colour-cycle, rotation, panel-size, scene-resource, screen-aligned-resource, slide,
    // launch-image and timer-hold nodes.
    Note(allRegistered, RegisterThirdUnitNodeTypes());
    // The terrain markers and the treasure chest, its inner marker and its outer area.
    Note(allRegistered, RegisterThirdUnitLevelObjects());
    // The transition nodes: the fade node 'foin'.
    Note(allRegistered, FadeInOutNode::RegisterType());
    // The spawn points 'spoi' and the switches 'swit', then the trigger volumes 'tvol', each
    // with its manager.
    Note(allRegistered, SpawnPoint::RegisterType());
    Note(allRegistered, Switch::RegisterType());
    Note(allRegistered, TriggerVolume::RegisterType());
    // The virtual controls' display nodes: 'wbno', 'wbsn', 'wobn'.
    Note(allRegistered, RegisterSceneNodeType<WeaponSlotPanel>());
    Note(allRegistered, RegisterSceneNodeType<WeaponStatsPanel>());
    Note(allRegistered, RegisterSceneNodeType<WobbleNode>());
    // The achievements, their activations, the condition kinds and the rewards, so the
    // mission table and the player's files can name every class.
    Note(allRegistered, RegisterAchievementTypes());
    Note(allRegistered, RegisterAchievementActivationTypes());
    Note(allRegistered, RegisterConditionKinds());
    Note(allRegistered, RegisterAchievementRewardTypes());
    // The virtual controls: the HUD's analogue stick 'vast' and the virtual pad's control
    // system "VirtualControlSystem".
    Note(allRegistered, AnalogueStick::RegisterType());
    Note(allRegistered, VirtualControlSystem::RegisterType());
    // The turret (manager and creators), then its mode table.
    Note(allRegistered, RegisterManagedObjectType<Turret>());
    BuildTurretModeMap();
}
} // namespace

bool RegisterGameTypes()
{
    if (s_bRegistered)
        return true;
    s_bRegistered = true;
    bool allRegistered = true;
    // The manager unit (inventory and shop items) before the objects units.
    Note(allRegistered, RegisterManagerTypes());
    RegisterFirstObjectsUnit(allRegistered);
    RegisterSecondObjectsUnit(allRegistered);
    RegisterThirdObjectsUnit(allRegistered);
    Note(allRegistered, RegisterGameSystemTypes());
    // The game states and their UI nodes, creatable by type name.
    Note(allRegistered, RegisterGameStateTypes());
    // The plain screens the game object falls back on until the game registers its own.
    Note(allRegistered, RegisterPlainGameScreens());
    return allRegistered;
}

bool AreGameTypesRegistered()
{
    return s_bRegistered;
}
