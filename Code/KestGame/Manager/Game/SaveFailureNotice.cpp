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

#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char kFont[] = "Fonts//AgentOrange.fnt";
const char kRefusedDefault[] = "the saved game could not be read.";
const char kRefusedKept[] = "It is kept as it is; nothing will be saved over it.";
/// The HUD camera's layer, above every screen's pop-ups (their panels sort near 300000).
const int kLayer = 1;
const int kBackingPriority = 400000;
const int kTextPriority = 400001;
/// Text scale, the least it is made to fit, and the share of the screen's width a line may take.
const float kTextScale = 0.36f;
const float kLeastTextScale = 0.25f;
const float kMaxWidthShare = 0.9f;
/// Lines at most, and the room between them and around the box, as shares of the line height.
const size_t kMostLines = 6;
const float kLineStep = 1.2f;
const float kBoxPadding = 1.45f;
/// The box's room from the foot of the screen, as a share of the screen's height.
const float kFootMargin = 0.01f;
/// The step, as a share of the screen's height, by which a box that lies over a button is moved up.
const float kPlaceStep = 0.01f;

struct Box
{
    float x0, y0, x1, y1;
    bool Overlaps(const Box& other) const
    {
        return x0 < other.x1 && other.x0 < x1 && y0 < other.y1 && other.y0 < y1;
    }
};

/// The world box of what the node and its shown descendants draw; false when they draw nothing
/// with an extent (a panel closed to nothing, a hidden node).
bool DrawnBox(KestSceneNode* node, Box* out)
{
    if (!node || !node->IsVisible())
        return false;
    bool any = false;
    const float* bounds = node->GetWorldBounds();
    if (bounds[3] > bounds[0] && bounds[4] > bounds[1])
    {
        *out = Box{bounds[0], bounds[1], bounds[3], bounds[4]};
        any = true;
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
    {
        Box part;
        if (!DrawnBox(node->GetChild(i), &part))
            continue;
        if (!any)
            *out = part;
        out->x0 = std::min(out->x0, part.x0);
        out->y0 = std::min(out->y0, part.y0);
        out->x1 = std::max(out->x1, part.x1);
        out->y1 = std::max(out->y1, part.y1);
        any = true;
    }
    return any;
}

/// The words of the paragraphs broken into lines no wider than maxWidth (the font's own
/// measure, before the node's scale); a word wider than that is a line of its own.
std::vector<std::string> WrapLines(KestFontHandleLarge* text, const std::vector<std::string>& paragraphs, float maxWidth)
{
    std::vector<std::string> lines;
    for (const std::string& paragraph : paragraphs)
    {
        std::string line;
        size_t at = 0;
        while (at < paragraph.size())
        {
            const size_t begin = paragraph.find_first_not_of(" \t\n", at);
            if (begin == std::string::npos)
                break;
            size_t end = paragraph.find_first_of(" \t\n", begin);
            if (end == std::string::npos)
                end = paragraph.size();
            const std::string word = paragraph.substr(begin, end - begin);
            at = end;
            const std::string longer = line.empty() ? word : line + " " + word;
            if (!line.empty() && float(text->GetTextWidth(longer.c_str())) > maxWidth)
            {
                lines.push_back(line);
                line = word;
            }
            else
                line = longer;
        }
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}
}  // namespace

const char* const SaveFailureNotice::kHeading = "Progress is not being saved:";

SaveFailureNotice::SaveFailureNotice() : m_bTold(false), m_bFailing(false), m_bRefused(false), m_bFontFailed(false), m_TimeLeft(0.0f) {}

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

std::string SaveFailureNotice::PlayerWords(int error, const char* path)
{
    if ((error == EACCES || error == EPERM || error == EROFS) && path && path[0])
    {
        const std::string file(path);
        const size_t slash = file.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
        const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
        // The write to a file that is there was refused while its folder takes new files: the
        // player's file is read-only, not the game's folder.
        struct stat info;
        if (!name.empty() && ::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(folder.c_str(), W_OK) == 0)
            return "the file " + name + " is read-only and may not be written.";
    }
    return PlayerWords(error);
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
    m_bFailing = true;
    if (m_bTold || m_bRefused)
        return;
    m_bTold = true;
    Message message;
    message.failure = true;
    message.paragraphs = {kHeading, PlayerWords(failure.error, failure.path)};
    m_Waiting.push_back(message);
}

void SaveFailureNotice::SaveWorked()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bTold = false;
    m_bFailing = false;
    // Words of a failure not shown yet would say what is no longer so.
    m_Waiting.erase(std::remove_if(m_Waiting.begin(), m_Waiting.end(), [](const Message& m) { return m.failure; }),
                    m_Waiting.end());
}

void SaveFailureNotice::SavingRefused(const char* why)
{
    const char* words = why && why[0] ? why : kRefusedDefault;
    KestLog(3, "ERROR: Progress is not being saved in this run: %s The saved game is kept as it is", words);
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_bRefused)
        return;
    m_bRefused = true;
    // What the refusal says covers any failure still waiting to be said.
    m_Waiting.erase(std::remove_if(m_Waiting.begin(), m_Waiting.end(), [](const Message& m) { return m.failure; }),
                    m_Waiting.end());
    Message message;
    message.paragraphs = {kHeading, words, kRefusedKept};
    m_Waiting.push_back(message);
}

void SaveFailureNotice::SaveRestored(const std::string& words)
{
    if (words.find_first_not_of(" \t\n") == std::string::npos)
        return;
    KestLog(2, "Said to the player: %s", words.c_str());
    std::lock_guard<std::mutex> lock(m_Mutex);
    Message message;
    message.paragraphs = {words};
    m_Waiting.push_back(message);
}

bool SaveFailureNotice::IsFailing() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_bFailing || m_bRefused;
}

size_t SaveFailureNotice::GetWaitingCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Waiting.size();
}

std::string SaveFailureNotice::GetWaitingWords() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::string words;
    for (const Message& message : m_Waiting)
        for (const std::string& paragraph : message.paragraphs)
            words += paragraph + "\n";
    return words;
}

void SaveFailureNotice::Update(KestCamera* camera, float seconds, bool held)
{
    if (held)
        return;
    if (m_TimeLeft > 0.0f)
    {
        m_TimeLeft -= seconds;
        if (m_TimeLeft > 0.0f)
        {
            // A button may have come up where the words lie: they move out of its way.
            Place(camera);
            return;
        }
        Hide();
    }
    Message next;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Waiting.empty())
            return;
        next = m_Waiting.front();
    }
    // Shown outside the lock (it loads the font); a message that cannot be shown yet waits.
    if (!Show(camera, next))
        return;
    m_TimeLeft = kShownSeconds;
    std::lock_guard<std::mutex> lock(m_Mutex);
    // A save that worked meanwhile took failure words off the queue: what was shown is the
    // front only when it is still there.
    if (!m_Waiting.empty() && m_Waiting.front().paragraphs == next.paragraphs)
        m_Waiting.pop_front();
}

bool SaveFailureNotice::Show(KestCamera* camera, const Message& message)
{
    KestGraphics* graphics = GetEngineGraphics();
    CameraBounds bounds;
    if (!graphics || !camera || !camera->GetOrthographic(bounds))
        return false;
    // Said over a running hunt, which loads nothing new: the font is loaded for it.
    ScopedLoadingEnabled loading(true);
    if (!m_Text)
    {
        KestFontHandleLarge* text = new KestFontHandleLarge();
        text->m_bManaged = true;
        text->m_bHeapOwned = true;
        m_Text.Set(text);
        if (graphics->CreateFont(KEST_ALLOC_TAG, kFont, text) != 1)
        {
            if (!m_bFontFailed)
                KestLog(3, "ERROR: The font %s for the notice about saving cannot be loaded; the words wait", kFont);
            m_bFontFailed = true;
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
    const float foot = bounds.top > bounds.bottom ? bounds.bottom : bounds.top;
    const float centreX = 0.5f * (bounds.left + bounds.right);
    KestFontHandleLarge* text = m_Text.Get();
    // The words wrapped to the screen's width, a size smaller at a time while they take too
    // many lines or a single word is wider than the screen. The font measures before the
    // node's scale.
    text->SetScale(1.0f, 1.0f);
    std::vector<std::string> lines;
    float scale = kTextScale;
    int longest = 0;
    for (;;)
    {
        lines = WrapLines(text, message.paragraphs, kMaxWidthShare * width / scale);
        longest = 0;
        for (const std::string& line : lines)
            longest = std::max(longest, text->GetTextWidth(line.c_str()));
        const bool fits = lines.size() <= kMostLines && float(longest) * scale <= kMaxWidthShare * width;
        if (fits || scale <= kLeastTextScale)
            break;
        scale = std::max(kLeastTextScale, scale * 0.9f);
    }
    if (lines.empty())
    {
        // Nothing to read (no message is made without words): nothing is put up for it.
        text->ClearPrintCommands();
        return true;
    }
    // What the text can hold: a line more than that is not printed (and the log says so).
    size_t characters = 0;
    size_t printed = 0;
    while (printed < lines.size() && int(printed) < text->GetCommandCapacity() &&
           int(characters + lines[printed].size()) < text->GetCharCapacity())
        characters += lines[printed++].size();
    if (printed < lines.size())
        KestLog(3, "ERROR: The notice about saving is too long to print whole: %zu of %zu lines shown", printed,
                lines.size());
    lines.resize(printed);

    const float lineHeight = float(text->GetLineHeight()) * scale;
    text->SetScale(scale, scale);
    const float boxWidth = std::min(width, float(longest) * scale + 0.06f * width);
    const float boxHeight = (kLineStep * float(lines.size() - 1) + kBoxPadding) * lineHeight;
    const float centreY = foot + kFootMargin * height + 0.5f * boxHeight;
    m_BoxWidth = boxWidth;
    m_BoxHeight = boxHeight;
    text->SetRenderLayer(kLayer);
    text->SetPosition(centreX, centreY, 0.0f);
    text->SetSortPriority(kTextPriority);
    text->ClearPrintCommands();
    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t black[4] = {0, 0, 0, 255};
    const float first = 0.5f * kLineStep * float(lines.size() - 1) * lineHeight;
    m_ShownWords.clear();
    for (size_t i = 0; i < lines.size(); ++i)
    {
        text->PrintfOutlined(Vector3(0.0f, first - kLineStep * float(i) * lineHeight, 0.0f), white, black, 1, 1, "%s",
                             lines[i].c_str());
        m_ShownWords += (i ? " " : "") + lines[i];
    }
    text->Play();

    if (KestPrimitiveHandle* backing = m_Backing.Get())
    {
        backing->SetRenderLayer(kLayer);
        backing->SetPosition(centreX, centreY, 0.0f);
        // The rectangle spans -1 to 1 each way: half sizes.
        backing->SetScale(0.5f * boxWidth, 0.5f * boxHeight);
        backing->SetSortPriority(kBackingPriority);
        backing->SetTintColour(1.0f, 1.0f, 1.0f, 1.0f);
        backing->Play();
    }
    Place(camera);
    return true;
}

void SaveFailureNotice::KeepClearOf(KestSceneNode* node, bool touchable)
{
    if (!node)
        return;
    ForgetKeepClear(node);
    KeepClear entry;
    entry.node = node;
    entry.touchable = touchable;
    m_KeepClear.push_back(entry);
}

void SaveFailureNotice::ForgetKeepClear(KestSceneNode* node)
{
    m_KeepClear.erase(std::remove_if(m_KeepClear.begin(), m_KeepClear.end(),
                                     [node](const KeepClear& entry) { return !entry.node || entry.node.Get() == node; }),
                      m_KeepClear.end());
}

void SaveFailureNotice::Place(KestCamera* camera)
{
    CameraBounds bounds;
    if (!m_Text || !camera || !camera->GetOrthographic(bounds))
        return;
    const float height = bounds.top > bounds.bottom ? bounds.top - bounds.bottom : bounds.bottom - bounds.top;
    const float foot = bounds.top > bounds.bottom ? bounds.bottom : bounds.top;
    const float centreX = 0.5f * (bounds.left + bounds.right);
    const float lowest = foot + kFootMargin * height + 0.5f * m_BoxHeight;
    const float highest = foot + height - kFootMargin * height - 0.5f * m_BoxHeight;
    std::vector<Box> touchable;
    std::vector<Box> all;
    for (const KeepClear& entry : m_KeepClear)
    {
        Box box;
        if (!DrawnBox(entry.node.Get(), &box))
            continue;
        all.push_back(box);
        if (entry.touchable)
            touchable.push_back(box);
    }
    // The lowest place clear of everything named; else the lowest clear of the buttons at least.
    float centreY = lowest;
    bool found = false;
    for (const std::vector<Box>* avoid : {&all, &touchable})
    {
        for (float y = lowest; y <= highest && !found; y += kPlaceStep * height)
        {
            const Box words{centreX - 0.5f * m_BoxWidth, y - 0.5f * m_BoxHeight, centreX + 0.5f * m_BoxWidth,
                            y + 0.5f * m_BoxHeight};
            bool clear = true;
            for (const Box& box : *avoid)
                clear = clear && !words.Overlaps(box);
            if (clear)
            {
                centreY = y;
                found = true;
            }
        }
        if (found)
            break;
    }
    if (m_Text->GetPosition()[1] != centreY)
    {
        m_Text->SetPosition(centreX, centreY, 0.0f);
        if (m_Backing)
            m_Backing->SetPosition(centreX, centreY, 0.0f);
    }
}

void SaveFailureNotice::Hide()
{
    m_TimeLeft = 0.0f;
    m_ShownWords.clear();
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

KestSceneNode* SaveFailureNotice::GetShownText() const
{
    return m_TimeLeft > 0.0f ? m_Text.Get() : nullptr;
}

KestSceneNode* SaveFailureNotice::GetShownBacking() const
{
    return m_TimeLeft > 0.0f ? m_Backing.Get() : nullptr;
}

std::string SaveFailureNotice::GetShownWords() const
{
    return m_TimeLeft > 0.0f ? m_ShownWords : std::string();
}
