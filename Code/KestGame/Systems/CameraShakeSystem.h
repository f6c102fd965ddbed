#pragma once
// The camera-shake system: camera-shake definitions (a plain record, not a game-object one),
// the catalogue "CameraShakes//CameraShakes.xml" and the live camera-shake nodes.
//
// Its manager is the base form of the resource manager: it has no name and answers the
// plain node type. A definition that cannot be read is not cached, so binding to its name
// fails.

#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestGame/Systems/GameSystem.h"

#include <cstddef>
#include <cstdint>

/// The camera-shake definition: the oscillation the world camera copies into its shake list.
class CameraShakeInfo
{
public:
    /// The defaults: amplitude 5 x 4, period 0.08 x 0.09, steps -0.05 x -0.045 and
    /// 0.002 x 0.003, cut-offs 1 x 2.5, elapsed 0.
    CameraShakeInfo();
    /// Reads "Definition" > "CameraShakeInfo" > "Amplitude", "Frequency", "Time" of the file;
    /// every element and attribute is optional. False when the file does not parse or has no
    /// "Definition" (the record keeps what it held).
    bool ReadFile(const char* name);

    CameraShake m_Shake;
};

/// A camera-shake definition resource: 456 bytes per load.
class CameraShakeResource : public KestResource<CameraShakeInfo>
{
public:
    static const uint64_t kLoadAmount = 456;

    CameraShakeResource() : m_MemoryUsage(0) {}
    uint64_t* GetMemoryUsage() override { return &m_MemoryUsage; }
    /// Counts 456 bytes and answers whether the definition was read (1) or not (0); the empty
    /// name reads and counts nothing.
    int Load(const char* tag, const char* name, int mode) override;
    /// The plain binding, then the node stands at the origin, paused.
    int Bind(ResourceContainer* handle, const char* tag) override;

private:
    uint64_t m_MemoryUsage;
};

/// The game's camera-shake manager.
class CameraShakeManager : public GameObjectResourceManager<CameraShakeResource>, public GameSystemList
{
public:
    static const SystemListFormat kListFormat;

    CameraShakeManager();
    ~CameraShakeManager() override;

    /// The plain node type: this manager has no name of its own.
    const TypeId* GetType() const override { return KestNode::StaticType(); }
    void OnLastStrongRelease() override { ClearInstances(); }

    /// Binds the node to the named definition; 0 when none is cached or readable.
    int BindDefinition(const char* tag, const char* name, ResourceContainer* node);
    /// Reads "CameraShakes//CameraShakes.xml".
    bool LoadCameraShakeList() { return ReadListFile(kListFormat); }

    /// Holds a live camera shake (managed and heap-owned from then on).
    bool AddLiveObject(ResourceContainer* node) { return m_Live.Insert(node); }
    /// Drops the finished camera shakes; how many went.
    virtual int FlushDead();
    /// Drops every live camera shake and empties the world camera's shake list.
    virtual void ClearInstances();
    /// The camera whose shakes ClearInstances empties (the game's world camera).
    void SetWorldCamera(KestCamera* camera) { m_WorldCamera = camera; }
    LiveObjectSet<ResourceContainer>& GetLiveObjects() { return m_Live; }

protected:
    /// Whether the camera shake has handed its oscillation on and is done.
    virtual int IsLiveObjectFinished(ResourceContainer* node);
    int BindPrototype(const char* tag, const char* path, ResourceContainer* prototype) override
    {
        return BindDefinition(tag, path, prototype);
    }

private:
    LiveObjectSet<ResourceContainer> m_Live;
    KestCamera* m_WorldCamera;
};
