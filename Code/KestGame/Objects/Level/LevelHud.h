#pragma once
// The level's HUD as the level drives it: created by type name ("HUD" unless the level
// names another) through NodeTypeRegistry<HUD>, set up with the World when the level is
// created, told of the level's entry and restart, paused when the level completes and
// sent the level's messages ('dact', 'ract', "LevelTimeUp"). The game's HUD classes derive
// from it; this base does nothing on those steps.

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

class World;

class HUD : public KestSceneNode
{
public:
    HUD() {}
    ~HUD() override {}

    /// The type id of the base class: the hash of "HUD".
    static const TypeId* StaticType()
    {
        static const TypeId s_Type(Fnv1aString("HUD"), 0);
        return &s_Type;
    }
    const TypeId* GetType() const override { return StaticType(); }

    /// Builds the HUD for the World's level.
    virtual void SetUpForWorld(World* world) { (void)world; }
    /// The level's entry.
    virtual void OnLevelEnter(World* world) { (void)world; }
    /// The level's restart.
    virtual void OnLevelRestart(World* world) { (void)world; }
    /// A command from a level object: the text is interned into a message id and handled as
    /// a message from the sender.
    virtual int HandleCommand(const TypeId& sender, const char* command)
    {
        const TypeName message(command ? command : "");
        return HandleMessage(&sender, &message.id);
    }
};

/// Registers HUD class T under the hash of its type name in NodeTypeRegistry<HUD>.
template <class T>
bool RegisterHudClass(const char* typeName)
{
    return RegisterNodeType<T, HUD>(TypeId(Fnv1aString(typeName), 0));
}
