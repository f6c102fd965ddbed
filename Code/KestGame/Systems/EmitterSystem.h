#pragma once
// The emitter system: emitter definitions (resource type "Emitter") and the catalogue
// "Particles//Emitters//Emitters.xml". Emitters live in the scene graphs that hold them.

#include "KestGame/Systems/GameSystem.h"

/// The emitter definition record (type name "EmitterInfo"). It reads only its own element:
/// the game-object fields keep their defaults.
class EmitterInfo : public GameObjectInfo
{
public:
    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// 1 when the root has an "EmitterInfo" element, else 0.
    int Read(const TiXmlElement* root) override;
};

/// An emitter definition: answers the type name "Emitter".
class EmitterResource : public SystemDefinitionResource<EmitterInfo, 1796>
{
public:
    static const TypeName& GetStaticTypeName();
    const TypeId* GetType() const override { return &GetStaticTypeName().id; }
};

/// The game's emitter manager ("EmitterManager"); it keeps no live objects.
class EmitterManager : public GameSystemManager<EmitterResource>
{
public:
    static const SystemListFormat kListFormat;

    EmitterManager() : GameSystemManager<EmitterResource>("EmitterManager", 0) {}

    /// Reads "Particles//Emitters//Emitters.xml".
    bool LoadEmitterList() { return ReadListFile(kListFormat); }
    /// Emitters are not flushed here.
    int FlushDead() override { return 0; }
};
