#pragma once
// Hardware-resource reloader and memory reports.
//
// [SECTION] KestHardwareResourceReloader: the unload, reload and resume countdowns
// [SECTION] KestResumeScreen: what the reloader shows while it runs
// [SECTION] KestMemoryUsage: the process-wide memory-usage node
// [SECTION] KestHandleSizeNode: the sizes of the handle classes
//
// When the application goes to the background under memory pressure the platform
// may take the GL context away. The engine's lifecycle messages start one of three
// five-frame countdowns; while one runs, the platform's frame function calls
// RunHardwareResourceReloader instead of the game: it puts up the resume screen,
// releases or reloads the graphics resources at the right frame and still runs
// one engine frame each time. The game's tick does not run during these frames.

#include "KestEngine/Base/Graphics/KestPrimitive.h"     // Required for: the resume rectangle
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"  // Required for: the resume image
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestRefCounted.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// [SECTION] KestHardwareResourceReloader
// ---------------------------------------------------------------------------

/// The reloader's process-wide countdowns and its frame step.
class KestHardwareResourceReloader
{
public:
    enum
    {
        kCountdownStart = 5,
    };

    static int GetUnloadCountdown();
    static int GetReloadCountdown();
    static int GetResumeCountdown();
    /// True while any countdown runs.
    static bool IsReloading();

    /// The unloaded state begins: reload countdown 0, unload countdown 5.
    static void StartUnload();
    /// Reload countdown 5 (after the unloaded state, on returning to the foreground).
    static void StartReload();
    /// Resume countdown 5 (a plain trip to the background and back).
    static void StartResume();
    /// Every countdown 0 and the resume screen taken down (the engine's destruction).
    static void Reset();

    /// One reloader frame; false (nothing done, no tick) when no countdown runs.
    static bool Run();

    /// The image shown on the resume screen, as EngineCore::SetResumeImage chose it.
    static const char* GetResumeImageName();
    /// Stores the name; a name that does not fit the 256-byte buffer is refused (logged) and empties it.
    static bool SetResumeImageName(const char* name);
};

/// One reloader frame (the platform's frame function calls it instead of the game).
bool RunHardwareResourceReloader();

// ---------------------------------------------------------------------------
// [SECTION] KestResumeScreen
// ---------------------------------------------------------------------------

/// Puts up and takes down the resume screen: a black opaque rectangle over the whole
/// screen (render layer 29, priority 99999) under the resume image stretched over it
/// (layer 29, priority 100000). The reloader calls Build with the resource tracker's
/// loading and the loose-file fallback switched on; a part the graphics system cannot
/// create (no renderer, an empty or missing image) is left out and the rest still shows.
class KestResumeScreen
{
public:
    /// The countdown that builds the screen; every form shows the same screen.
    enum Form
    {
        kFormUnload = 0,
        kFormReload = 1,
        kFormResume = 2,
    };

    KestResumeScreen();
    virtual ~KestResumeScreen();
    /// Replaces any screen built before; width and height are the screen size of kind 5.
    virtual void Build(int form, float width, float height, const char* imageName);
    /// Releases the rectangle and the image.
    virtual void Release();

    /// The rectangle while it is shown, else null.
    KestPrimitiveHandle* GetPrimitive() const { return m_Primitive.Get(); }
    /// The image while it is shown, else null.
    KestSpriteHandle* GetSprite() const { return m_Sprite.Get(); }

private:
    void BuildPrimitive(float width, float height);
    void BuildSprite(float width, float height, const char* imageName);

    KestStrongRef<KestPrimitiveHandle> m_Primitive;
    KestStrongRef<KestSpriteHandle> m_Sprite;

    KestResumeScreen(const KestResumeScreen&) = delete;
    KestResumeScreen& operator=(const KestResumeScreen&) = delete;
};

/// Installs the resume screen the reloader uses (null: the built-in one). Answers the
/// previously installed one (null when the built-in one was in use).
KestResumeScreen* SetResumeScreen(KestResumeScreen* screen);
/// The installed resume screen, else the built-in one; never null.
KestResumeScreen* GetResumeScreen();

// ---------------------------------------------------------------------------
// [SECTION] KestMemoryUsage
// ---------------------------------------------------------------------------

/// The process-wide memory figures the engine shows ("Memory").
class KestMemoryUsage : public KestNode
{
public:
    KestMemoryUsage() {}
    void VisitProperties(PropertyVisitor* visitor) override;

    int64_t m_GfxBytes = 0;
    int64_t m_SfxBytes = 0;
    int64_t m_MainBytes = 0;
    int64_t m_MainNamedBytes = 0;
    int64_t m_MainUnnamedBytes = 0;
    uint32_t m_Allocations = 0;
    uint32_t m_NamedAllocations = 0;
};

/// The memory-usage node, created on first use and destroyed at program exit.
KestMemoryUsage* GetMemoryUsage();

// ---------------------------------------------------------------------------
// [SECTION] KestHandleSizeNode
// ---------------------------------------------------------------------------

/// Reports the size of one object of each handle class ("Handle Sizes").
class KestHandleSizeNode : public KestNode
{
public:
    enum
    {
        kHandleClassCount = 13,
    };

    KestHandleSizeNode() {}
    /// One read-only byte count per handle class, in a fixed order.
    void VisitProperties(PropertyVisitor* visitor) override;

    /// Records the size of a handle class by its class name (the handle classes register
    /// theirs); false for a name that is not in the report.
    static bool SetHandleClassSize(const char* className, uint64_t bytes);
    /// The recorded size, 0 until the class has recorded it.
    static uint64_t GetHandleClassSize(const char* className);
};
