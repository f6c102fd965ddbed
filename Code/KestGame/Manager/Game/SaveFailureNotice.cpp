#include "KestGame/Manager/Game/SaveFailureNotice.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{
const char kFont[] = "Fonts//AgentOrange.fnt";
const char kHeading[] = "Progress is not being saved:";
/// The HUD camera's layer, above every screen's pop-ups (their panels sort near 300000).
const int kLayer = 1;
const int kBackingPriority = 400000;
const int kTextPriority = 400001;
/// Text scale, and the share of the screen's width the longest line may take.
const float kTextScale = 0.4f;
const float kMaxWidthShare = 0.9f;
}  // namespace

SaveFailureNotice::SaveFailureNotice() : m_bTold(false), m_TimeLeft(0.0f) {}

SaveFailureNotice::~SaveFailureNotice()
{
    Release();
}

std::string SaveFailureNotice::PlayerWords(int error)
{
    switch (error)
    {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return "the disk is full.";
        case EROFS:
            return "the disk is read-only.";
        case EACCES:
        case EPERM:
            return "the game may not write to its folder.";
        case ENOENT:
        case ENOTDIR:
            return "the game's folder is missing.";
        case EIO:
            return "the disk reported an error.";
        default:
            return "a file could not be written.";
    }
}

void SaveFailureNotice::SaveFailed(const char* save)
{
    const FileFailure& failure = GetLastFileFailure();
    const char* file = failure.path[0] ? failure.path : (save ? save : "");
    if (failure.error)
        KestLog(3, "ERROR: The save of %s failed: %s: %s (errno %d); progress is not being saved", save ? save : "",
                file, std::strerror(failure.error), failure.error);
    else
        KestLog(3, "ERROR: The save of %s failed (the system gave no reason); progress is not being saved",
                save ? save : "");
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_bTold)
        return;
    m_bTold = true;
    m_Pending = PlayerWords(failure.error);
}

void SaveFailureNotice::SavingRefused(const char* save)
{
    KestLog(3, "ERROR: %s could not be read and is kept as it is; progress is not being saved", save ? save : "");
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_bTold)
        return;
    m_bTold = true;
    m_Pending = "Progress is not being saved: the saved game could not be read. It is kept as it is.";
}

void SaveFailureNotice::SaveRepaired(const std::string& words)
{
    if (words.empty())
        return;
    KestLog(2, "The player is told: %s", words.c_str());
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Pending = m_Pending.empty() ? words : m_Pending + " " + words;
}

void SaveFailureNotice::SaveWorked()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bTold = false;
}

void SaveFailureNotice::Update(KestCamera* camera, float seconds)
{
    std::string words;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        words.swap(m_Pending);
    }
    if (!words.empty() && Show(camera, words))
        m_TimeLeft = kShownSeconds;
    else if (m_TimeLeft > 0.0f)
    {
        m_TimeLeft -= seconds;
        if (m_TimeLeft <= 0.0f)
            Hide();
    }
}

bool SaveFailureNotice::Show(KestCamera* camera, const std::string& words)
{
    KestGraphics* graphics = GetEngineGraphics();
    CameraBounds bounds;
    if (!graphics || !camera || !camera->GetOrthographic(bounds))
        return false;
    // Said over a running hunt, which loads nothing new: the font is loaded for it.
    ScopedLoadingEnabled loading(true);
    if (!m_Text)
    {
        KestFontHandle* text = new KestFontHandle();
        text->m_bManaged = true;
        text->m_bHeapOwned = true;
        m_Text.Set(text);
        if (graphics->CreateFont(KEST_ALLOC_TAG, kFont, text) != 1)
        {
            KestLog(3, "ERROR: The font %s for the notice that progress is not being saved cannot be loaded", kFont);
            m_Text.Reset();
            return false;
        }
    }
    if (!m_Backing)
    {
        KestPrimitiveHandle* backing = new KestPrimitiveHandle();
        backing->m_bManaged = true;
        backing->m_bHeapOwned = true;
        m_Backing.Set(backing);
        if (!graphics->CreateDefaultPrimitive(KEST_ALLOC_TAG, backing))
            m_Backing.Reset();
        else
        {
            Primitive rectangle;
            rectangle.m_PrimType = kPrimRectangle;
            rectangle.m_bFill = true;
            rectangle.m_FillColour = KestColour(0.0f, 0.0f, 0.0f, 0.75f);
            backing->AddPrimitive(rectangle);
            backing->SetGeometryDirty();
        }
    }

    const float width = bounds.right - bounds.left;
    const float height = bounds.top > bounds.bottom ? bounds.top - bounds.bottom : bounds.bottom - bounds.top;
    const float top = bounds.top > bounds.bottom ? bounds.top : bounds.bottom;
    const float centreX = 0.5f * (bounds.left + bounds.right);
    KestFontHandle* text = m_Text.Get();
    // Two lines, each scaled down together until the longer fits the screen.
    text->SetScale(1.0f, 1.0f);
    const int longest = std::max(text->GetTextWidth(kHeading), text->GetTextWidth(words.c_str()));
    float scale = kTextScale;
    if (longest > 0 && float(longest) * scale > kMaxWidthShare * width)
        scale = kMaxWidthShare * width / float(longest);
    text->SetScale(scale, scale);
    const float lineHeight = float(text->GetLineHeight());
    const float centreY = top - 0.18f * height;
    text->SetRenderLayer(kLayer);
    text->SetPosition(centreX, centreY, 0.0f);
    text->SetSortPriority(kTextPriority);
    text->ClearPrintCommands();
    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t black[4] = {0, 0, 0, 255};
    text->PrintfOutlined(Vector3(0.0f, 0.3f * lineHeight, 0.0f), white, black, 1, 1, "%s", kHeading);
    text->PrintfOutlined(Vector3(0.0f, -0.3f * lineHeight, 0.0f), white, black, 1, 1, "%s", words.c_str());
    text->Play();

    if (KestPrimitiveHandle* backing = m_Backing.Get())
    {
        const float boxWidth = std::min(width, float(longest) * scale + 0.06f * width);
        const float boxHeight = 1.5f * lineHeight;
        backing->SetRenderLayer(kLayer);
        backing->SetPosition(centreX, centreY, 0.0f);
        // The rectangle spans -1 to 1 each way: half sizes.
        backing->SetScale(0.5f * boxWidth, 0.5f * boxHeight);
        backing->SetSortPriority(kBackingPriority);
        backing->SetTintColour(1.0f, 1.0f, 1.0f, 1.0f);
        backing->Play();
    }
    return true;
}

void SaveFailureNotice::Hide()
{
    m_TimeLeft = 0.0f;
    if (m_Text)
        m_Text->Pause();
    if (m_Backing)
        m_Backing->Pause();
}

void SaveFailureNotice::Release()
{
    Hide();
    if (m_Text)
        m_Text->SetParent(nullptr);
    if (m_Backing)
        m_Backing->SetParent(nullptr);
    m_Text.Reset();
    m_Backing.Reset();
}

KestFontHandle* SaveFailureNotice::GetShownText() const
{
    return m_TimeLeft > 0.0f ? m_Text.Get() : nullptr;
}
