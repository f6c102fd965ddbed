/*
 * Runs the frames that replace the game while graphics resources are released or reloaded, and
 * keeps the figures for two memory reports. A Start call sets a countdown to 5; each Run then
 * advances one countdown, unload before reload before resume, building the resume screen on the
 * first step and taking it down on the last, where the actual release or reload happens. The
 * screen is reached through GetResumeScreen, so an installed one replaces the built-in one. The
 * reports are separate: nodes hand their figures to a PropertyVisitor, and handle sizes are
 * recorded by class name. All this state is process-wide and has no lock.
 */
#include "KestEngine/Base/KestHardwareResourceReloader.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Online/KestOnline.h"
#include "KestEngine/Base/Resources/KestResourceTracker.h"

#include <cstring>

// ---------------------------------------------------------------------------
// [SECTION] KestHardwareResourceReloader
// ---------------------------------------------------------------------------

namespace
{
// Main thread only, in place of the game tick.
int g_UnloadCountdown = 0;
// Stands still while the unload countdown runs, because Run advances one countdown per call.
int g_ReloadCountdown = 0;
int g_ResumeCountdown = 0;
// Room for 255 characters and the terminating zero. SetResumeImageName is the only writer.
char g_ResumeImageName[256] = "";
// Not owned: nothing here deletes it, so whoever installs a screen must keep it alive until
// another is installed. Null selects the built-in screen.
KestResumeScreen* g_ResumeScreen = nullptr;

/// Render layer and priorities of the resume screen: above the game's layers, the image
/// over the rectangle.
const int kResumeLayer = 29;
const int kResumeRectanglePriority = 99999;
const int kResumeImagePriority = 100000;

// Created on first use and destroyed at program exit. Its handles have to be released before that,
// while the engine still exists, which is what Reset does.
KestResumeScreen& BuiltInResumeScreen()
{
    static KestResumeScreen s_Screen;
    return s_Screen;
}

/// Switches the main file system's loose-file fallback on for a scope and puts back
/// the setting it found.
class ScopedLooseFileFallback
{
public:
    // Keeps the pointer it got, so the destructor restores the same file system that was changed.
    // Without a main file system both ends do nothing.
    ScopedLooseFileFallback() : m_FileSystem(GetMainFileSystem()), m_Previous(0)
    {
        if (m_FileSystem)
            m_Previous = m_FileSystem->SetLooseFileFallback(1);
    }
    ~ScopedLooseFileFallback()
    {
        if (m_FileSystem)
            m_FileSystem->SetLooseFileFallback(m_Previous);
    }

private:
    KestFileSystem* m_FileSystem;
    uint8_t m_Previous;
};

// Both guards last until the function returns and are undone in reverse order, so the settings
// cover the whole Build call, including the image load. The image name is read at this moment: a
// name set later shows only at the next build.
void BuildResumeScreen(int form, float width, float height)
{
    ScopedLoadingEnabled loading(true);
    ScopedLooseFileFallback fallback;
    GetResumeScreen()->Build(form, width, height, g_ResumeImageName);
}

// Acts on the screen installed now, not on the one that was built. Swap screens only when no
// countdown is running, or the old one keeps its handles.
void ReleaseResumeScreen()
{
    GetResumeScreen()->Release();
}

/// Takes a countdown's value n and stores n - 1.
int TakeCountdown(int& countdown)
{
    // Starting from 5, successive calls return 5, 4, 3, 2, 1 and leave 0. Callers must check for
    // nonzero first: a call at 0 would store -1, and IsReloading would then stay true.
    int n = countdown;
    countdown = n - 1;
    return n;
}
} // namespace

int KestHardwareResourceReloader::GetUnloadCountdown()
{
    return g_UnloadCountdown;
}

int KestHardwareResourceReloader::GetReloadCountdown()
{
    return g_ReloadCountdown;
}

int KestHardwareResourceReloader::GetResumeCountdown()
{
    return g_ResumeCountdown;
}

bool KestHardwareResourceReloader::IsReloading()
{
    return g_UnloadCountdown != 0 || g_ReloadCountdown != 0 || g_ResumeCountdown != 0;
}

void KestHardwareResourceReloader::StartUnload()
{
    // Cancels a reload still pending, since the resources are about to be released. The resume
    // countdown is left alone and goes on from its value once the unload is done.
    g_ReloadCountdown = 0;
    g_UnloadCountdown = kCountdownStart;
}

void KestHardwareResourceReloader::StartReload()
{
    // Leaves the unload countdown as it is: a reload requested during an unload waits for it, so
    // the release comes before the reload.
    g_ReloadCountdown = kCountdownStart;
}

void KestHardwareResourceReloader::StartResume()
{
    g_ResumeCountdown = kCountdownStart;
}

void KestHardwareResourceReloader::Reset()
{
    // Pending steps are dropped, not carried out: no resources are released or reloaded here.
    g_UnloadCountdown = 0;
    g_ReloadCountdown = 0;
    g_ResumeCountdown = 0;
    // A countdown cut short leaves its screen up; its handles must not outlive the engine.
    ReleaseResumeScreen();
}

// One call is one frame. For an unload, the first call takes 5 and builds the screen, the next
// three only tick, and the fifth takes 1, removes the screen and releases the resources.
bool KestHardwareResourceReloader::Run()
{
    EngineCore* engine = GetEngine();
    // Checked before anything is marked: with no countdown running nothing happens,
    // and the hardware-reload flag must not be left set by a frame that did nothing.
    if (!engine || !IsReloading())
        return false;

    // Without a graphics system the size is 0 by 0, and the countdown still advances.
    KestGraphics* graphics = engine->GetGraphics();
    float width = graphics ? float(graphics->GetScreenWidth(5)) : 0.0f;
    float height = graphics ? float(graphics->GetScreenHeight(5)) : 0.0f;
    engine->SetHardwareReloadActive(true);

    bool unloadStep = false;
    int remaining = 0;
    if (g_UnloadCountdown != 0)
    {
        unloadStep = true;
        int n = TakeCountdown(g_UnloadCountdown);
        // Compares the value before the decrement; the stored countdown is already 4 here.
        if (n == kCountdownStart)
            BuildResumeScreen(KestResumeScreen::kFormUnload, width, height);
        else if (n == 1)
        {
            // The screen's own handles go first, so it no longer holds graphics resources when the
            // engine releases them.
            ReleaseResumeScreen();
            engine->ReleaseHardwareResources();
        }
        remaining = g_UnloadCountdown;
    }
    else if (g_ReloadCountdown != 0)
    {
        int n = TakeCountdown(g_ReloadCountdown);
        if (n == kCountdownStart)
            BuildResumeScreen(KestResumeScreen::kFormReload, width, height);
        else if (n == 1)
        {
            ReleaseResumeScreen();
            // Loading stays on to the end of this branch, so it covers both the reload and the
            // online event after it.
            ScopedLoadingEnabled loading(true);
            engine->ReloadHardwareResources(0);
            if (KestOnline* online = engine->GetOnline())
                online->OnEngineEvent(4);
        }
        remaining = g_ReloadCountdown;
    }
    else
    {
        // This countdown only shows and removes the screen; no hardware resources are released or
        // reloaded.
        int n = TakeCountdown(g_ResumeCountdown);
        if (n == kCountdownStart)
            BuildResumeScreen(KestResumeScreen::kFormResume, width, height);
        else if (n == 1)
            ReleaseResumeScreen();
        // The resume step settles the flag by the reload countdown, which is 0 here.
        remaining = g_ReloadCountdown;
    }

    // Cleared before the tick, so the last frame of an unload or reload ticks with the flag off.
    // In the resume branch remaining is 0 on each step, so all five ticks run that way.
    if (remaining == 0)
        engine->SetHardwareReloadActive(false);
    bool ticked = engine->Tick();
    // An unload frame answers true whatever Tick returned; the other two pass Tick's answer on.
    return unloadStep ? true : ticked;
}

const char* KestHardwareResourceReloader::GetResumeImageName()
{
    // This is the live buffer: its text changes with the next SetResumeImageName, so copy it to
    // keep it.
    return g_ResumeImageName;
}

bool KestHardwareResourceReloader::SetResumeImageName(const char* name)
{
    if (!name)
        name = "";
    size_t length = std::strlen(name);
    // Uses >= because the terminating zero needs a byte: 255 characters fit, 256 are refused.
    if (length >= sizeof(g_ResumeImageName))
    {
        KestLog(3, "Resume image name too long (%u characters): no resume image", unsigned(length));
        // Emptied instead of cut off, since a shortened name could point to a different file.
        g_ResumeImageName[0] = '\0';
        return false;
    }
    // The extra byte copies the terminating zero. The source must not be this buffer itself, as
    // memcpy does not allow overlap.
    std::memcpy(g_ResumeImageName, name, length + 1);
    return true;
}

bool RunHardwareResourceReloader()
{
    return KestHardwareResourceReloader::Run();
}

KestResumeScreen* SetResumeScreen(KestResumeScreen* screen)
{
    // Passing the returned pointer back later restores the earlier state, null included. The
    // replaced screen is not released here.
    KestResumeScreen* previous = g_ResumeScreen;
    g_ResumeScreen = screen;
    return previous;
}

KestResumeScreen* GetResumeScreen()
{
    return g_ResumeScreen ? g_ResumeScreen : &BuiltInResumeScreen();
}

// ---------------------------------------------------------------------------
// [SECTION] KestResumeScreen
// ---------------------------------------------------------------------------

KestResumeScreen::KestResumeScreen() {}

KestResumeScreen::~KestResumeScreen()
{
    // In a destructor the virtual call resolves to this class's Release. A derived screen must
    // free its own parts in its own destructor.
    Release();
}

void KestResumeScreen::Build(int form, float width, float height, const char* imageName)
{
    // Every form shows the same screen.
    (void)form;
    // The two parts are independent: when one cannot be created, its function returns early and
    // the other is still built.
    BuildPrimitive(width, height);
    BuildSprite(width, height, imageName);
}

void KestResumeScreen::Release()
{
    m_Primitive.Reset();
    m_Sprite.Reset();
}

void KestResumeScreen::BuildPrimitive(float width, float height)
{
    // The reference owns the handle: the one it replaces (a build before the last one was
    // released) is deleted with its last holder, not left behind on the screen.
    KestPrimitiveHandle* primitive = new KestPrimitiveHandle();
    // Both flags are set before the reference takes the handle, so it never holds an unmarked one.
    primitive->m_bManaged = true;
    primitive->m_bHeapOwned = true;
    m_Primitive.Set(primitive);

    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics || !graphics->CreateDefaultPrimitive(KEST_ALLOC_TAG, primitive))
    {
        // Left out: the resume image (if any) still shows and the countdown goes on.
        m_Primitive.Reset();
        // The reset may have deleted the object, so the raw pointer must not be used after it.
        return;
    }
    Primitive rectangle;
    rectangle.m_PrimType = kPrimRectangle;
    rectangle.m_bFill = true;
    rectangle.m_FillColour = KestColour(0.0f, 0.0f, 0.0f, 1.0f);
    primitive->AddPrimitive(rectangle);
    primitive->SetGeometryDirty();
    // On an 800 by 600 screen the offset and the position are both (400, 300), and the scale below
    // is the full 800 by 600.
    primitive->SetOffset(Vector3(width * 0.5f, height * 0.5f, 0.0f));
    primitive->SetPosition(width * 0.5f, height * 0.5f, 1.0f);
    primitive->SetSortPriority(kResumeRectanglePriority);
    primitive->SetScale(width, height);
    primitive->SetTintColour(1.0f, 1.0f, 1.0f, 1.0f);
    primitive->SetRenderLayer(kResumeLayer);
    primitive->Play();
}

void KestResumeScreen::BuildSprite(float width, float height, const char* imageName)
{
    KestSpriteHandle* sprite = new KestSpriteHandle();
    sprite->m_bManaged = true;
    sprite->m_bHeapOwned = true;
    m_Sprite.Set(sprite);

    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics || !graphics->CreateSprite(KEST_ALLOC_TAG, imageName ? imageName : "", sprite))
    {
        // No image (none chosen, or it cannot be read): the black rectangle shows alone.
        m_Sprite.Reset();
        return;
    }
    sprite->SetRenderLayer(kResumeLayer);
    // Placed from the origin with a zero pivot, unlike the rectangle, which is placed by half the
    // screen size.
    sprite->SetPosition(0.0f, 0.0f, 0.0f);
    sprite->SetSortPriority(kResumeImagePriority);
    sprite->SetScale(width, height);
    sprite->SetOneToOnePixel(false);
    sprite->SetRotationDegrees(0.0f);
    sprite->SetPivot(0.0f, 0.0f);
    sprite->Play();
}

// ---------------------------------------------------------------------------
// [SECTION] KestMemoryUsage
// ---------------------------------------------------------------------------

namespace
{
// The lower bound -2147483647 is passed as unsigned and arrives as 18446744071562067969, so it is
// below the upper bound only when read back as signed. The cast hands over the field's own
// address, not a copy.
void VisitCount64(PropertyVisitor* visitor, const TypeId& id, const char* name, int64_t* value)
{
    // Byte counts are signed figures shown through the visitor's 64-bit byte-count form.
    visitor->VisitByteCount(&id, name, name, reinterpret_cast<uint64_t*>(value), 0, uint64_t(int64_t(-2147483647)),
                            2147483647u, 0);
}
} // namespace

void KestMemoryUsage::VisitProperties(PropertyVisitor* visitor)
{
    // Static, so the ids keep the same addresses after the call; the visitor receives pointers to
    // them.
    static const TypeId s_Main('u', 's', 'a', 'm');
    static const TypeId s_Gfx('u', 's', 'a', 'g');
    static const TypeId s_Sfx('u', 's', 'a', 's');
    static const TypeId s_Count('n', 'u', 'm', ' ');
    static const TypeId s_Named('n', 'u', 'm', 'n');
    static const TypeId s_MainNamed('u', 's', 'a', 'n');
    static const TypeId s_MainUnnamed('u', 's', 'a', 'u');
    VisitCount64(visitor, s_Main, "Main memory Usage", &m_MainBytes);
    VisitCount64(visitor, s_Gfx, "Gfx memory Usage", &m_GfxBytes);
    VisitCount64(visitor, s_Sfx, "Sfx memory Usage", &m_SfxBytes);
    visitor->VisitUInt32(&s_Count, "Allocations", "Allocations", &m_Allocations, 0, 0, 4294967295u, 0);
    visitor->VisitUInt32(&s_Named, "Named Allocations", "Named Allocations", &m_NamedAllocations, 0, 0, 4294967295u,
                         0);
    VisitCount64(visitor, s_MainNamed, "Main named usage", &m_MainNamedBytes);
    VisitCount64(visitor, s_MainUnnamed, "Main unnamed usage", &m_MainUnnamedBytes);
}

// All callers share this one object and must not delete it.
KestMemoryUsage* GetMemoryUsage()
{
    static KestMemoryUsage s_MemoryUsage;
    return &s_MemoryUsage;
}

// ---------------------------------------------------------------------------
// [SECTION] KestHandleSizeNode
// ---------------------------------------------------------------------------

namespace
{
struct HandleClassEntry
{
    // Not unique: the three font classes share one id, so lookups go by name.
    TypeId id;
    const char* name;
};

// Row i belongs to slot i of g_HandleClassSizes, and the row order is the order of the report. A
// new class needs a row here and a higher kHandleClassCount; a count above the number of rows
// would leave a null name for strcmp.
const HandleClassEntry kHandleClasses[KestHandleSizeNode::kHandleClassCount] = {
    {TypeId('t', 'x', 't', 'r'), "KestTextureHandle"},
    {TypeId('s', 'p', 'r', 'i'), "KestSpriteHandle"},
    {TypeId('f', 'o', 'n', 't'), "KestFontHandleSmall"},
    {TypeId('f', 'o', 'n', 't'), "KestFontHandle"},
    {TypeId('f', 'o', 'n', 't'), "KestFontHandleLarge"},
    {TypeId('p', 'r', 'i', 'm'), "KestPrimitiveHandle"},
    {TypeId('p', 'a', 'r', '?'), "KestParticleSystemHandle"},
    {TypeId('p', 'm', 'h', 'a'), "KestMeshHandle"},
    {TypeId('h', 'm', 'a', 'p'), "KestHeightMapHandle"},
    {TypeId('t', 'm', 'r', 'h'), "KestTileMapRenderHandle"},
    {TypeId('t', 'm', 'a', 'p'), "KestTileMapHandle"},
    {TypeId('m', 'u', 's', 'i'), "KestMusicHandle"},
    {TypeId('s', 'f', 'x', ' '), "KestSfxHandle"},
};

uint64_t g_HandleClassSizes[KestHandleSizeNode::kHandleClassCount] = {};

// Answers -1 for a null or unknown name, so callers must test the result before using it as an
// index.
int FindHandleClass(const char* className)
{
    if (!className)
        return -1;
    for (int i = 0; i < KestHandleSizeNode::kHandleClassCount; ++i)
        if (std::strcmp(kHandleClasses[i].name, className) == 0)
            return i;
    return -1;
}
} // namespace

void KestHandleSizeNode::VisitProperties(PropertyVisitor* visitor)
{
    for (int i = 0; i < kHandleClassCount; ++i)
        visitor->VisitReadOnlyByteCount(&kHandleClasses[i].id, kHandleClasses[i].name, kHandleClasses[i].name,
                                        &g_HandleClassSizes[i]);
}

bool KestHandleSizeNode::SetHandleClassSize(const char* className, uint64_t bytes)
{
    int index = FindHandleClass(className);
    if (index < 0)
        return false;
    // Recording a class again overwrites its earlier size.
    g_HandleClassSizes[index] = bytes;
    return true;
}

uint64_t KestHandleSizeNode::GetHandleClassSize(const char* className)
{
    int index = FindHandleClass(className);
    // 0 can mean an unknown name as well as a size not yet recorded.
    return index < 0 ? 0 : g_HandleClassSizes[index];
}
