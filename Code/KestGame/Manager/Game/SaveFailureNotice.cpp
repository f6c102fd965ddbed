#include "KestGame/Manager/Game/SaveFailureNotice.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestGame/GameStates/HUD.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerHUD/PlayerHUD.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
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
const int kCloseBackingPriority = 400002;
const int kCloseTextPriority = 400003;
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
/// The OK's room around its label, as shares of the line height, and its gap from the words,
/// as a share of the screen's width.
const float kClosePadding = 0.5f;
const float kCloseGap = 0.03f;
/// The mark's text scale and its room from the screen's edges, as a share of the screen's height.
const float kMarkScale = 0.27f;
const float kMarkMargin = 0.01f;

KestPrimitiveHandle* MakeRectangle(KestGraphics* graphics, KestStrongRef<KestPrimitiveHandle>* held,
                                   const KestColour& colour)
{
    if (*held)
        return held->Get();
    KestPrimitiveHandle* rectangle = new KestPrimitiveHandle();
    rectangle->m_bManaged = true;
    rectangle->m_bHeapOwned = true;
    held->Set(rectangle);
    if (!graphics->CreateDefaultPrimitive(KEST_ALLOC_TAG, rectangle))
    {
        held->Reset();
        return nullptr;
    }
    Primitive fill;
    fill.m_PrimType = kPrimRectangle;
    fill.m_bFill = true;
    fill.m_FillColour = colour;
    rectangle->AddPrimitive(fill);
    rectangle->SetGeometryDirty();
    return rectangle;
}

/// Puts a rectangle made by MakeRectangle (it spans -1 to 1 each way) over the box given.
void PlaceRectangle(KestPrimitiveHandle* rectangle, float x, float y, float width, float height, int priority)
{
    if (!rectangle)
        return;
    rectangle->SetRenderLayer(kLayer);
    rectangle->SetPosition(x, y, 0.0f);
    rectangle->SetScale(0.5f * width, 0.5f * height);
    rectangle->SetSortPriority(priority);
    rectangle->SetTintColour(1.0f, 1.0f, 1.0f, 1.0f);
}

/// The world box of what the node and its shown descendants draw; false when they draw nothing
/// with an extent (a panel closed to nothing, a hidden node).
template <class B>
bool DrawnBox(KestSceneNode* node, B* out)
{
    if (!node || !node->IsVisible())
        return false;
    bool any = false;
    const float* bounds = node->GetWorldBounds();
    if (bounds[3] > bounds[0] && bounds[4] > bounds[1])
    {
        *out = B{bounds[0], bounds[1], bounds[3], bounds[4]};
        any = true;
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
    {
        B part;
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

/// The buttons (and decals, which take touches as buttons do) shown under the node.
void CollectButtons(KestSceneNode* node, std::vector<KestSceneNode*>* out)
{
    if (!node || !node->IsVisible())
        return;
    // A button may hold others (a decal over a panel of buttons).
    if (NodeCast<KestButton>(node) && node->GetState() == kSceneNodePlaying)
        out->push_back(node);
    for (int i = 0; i < node->GetChildCount(); ++i)
        CollectButtons(node->GetChild(i), out);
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
const char* const SaveFailureNotice::kMarkWords = "Not saving";
const char* const SaveFailureNotice::kCloseWords = "OK";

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
    message.kept = true;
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
    message.kept = true;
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

bool SaveFailureNotice::Box::Overlaps(const Box& other) const
{
    return x0 < other.x1 && other.x0 < x1 && y0 < other.y1 && other.y0 < y1;
}

void SaveFailureNotice::Update(KestCamera* camera, float seconds, bool held)
{
    // The mark stays up and clear of the buttons whatever screen is up.
    UpdateMark(camera);
    if (held)
        return;
    if (m_bShown)
    {
        ++m_ShownFrames;
        if (m_bShownKept)
        {
            // Up until the player dismisses it: a touch on the box or on its OK, the words having
            // been drawn at least once before the touch began.
            if (m_ShownFrames < 2 || !TakeTouchOnBox(camera))
            {
                Place(camera);
                return;
            }
            KestLog(2, "The player dismissed the notice about saving");
            Hide();
        }
        else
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
    m_bShown = true;
    m_bShownKept = next.kept;
    m_ShownFrames = 0;
    m_TimeLeft = kShownSeconds;
    std::lock_guard<std::mutex> lock(m_Mutex);
    // A save that worked meanwhile took failure words off the queue: what was shown is the
    // front only when it is still there.
    if (!m_Waiting.empty() && m_Waiting.front().paragraphs == next.paragraphs)
        m_Waiting.pop_front();
}

bool SaveFailureNotice::TakeTouchOnBox(KestCamera* camera)
{
    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    KestGraphics* graphics = GetEngineGraphics();
    if (!io || !graphics || !camera)
        return false;
    const float width = float(graphics->GetScreenWidth(5));
    const float height = float(graphics->GetScreenHeight(5));
    if (width <= 0.0f || height <= 0.0f)
        return false;
    const Box box{m_BoxX - 0.5f * m_BoxWidth, m_BoxY - 0.5f * m_BoxHeight, m_BoxX + 0.5f * m_BoxWidth,
                  m_BoxY + 0.5f * m_BoxHeight};
    for (int i = 0; i < IOSystem::kTouchCount; ++i)
    {
        if (!io->WasTouchBegan(i))
            continue;
        TouchRecord record;
        io->GetTouch(&record, i);
        // The touch's screen point through the camera, as a button reads it.
        Vector4 world;
        Transform(world, camera->GetInverseViewProjectionMatrix(),
                  Vector4(2.0f * record.x / width - 1.0f, 2.0f * record.y / height - 1.0f, 0.0f, 1.0f));
        if (world.w != 0.0f && world.w != 1.0f)
        {
            world.x /= world.w;
            world.y /= world.w;
        }
        if (box.x0 <= world.x && world.x <= box.x1 && box.y0 <= world.y && world.y <= box.y1)
        {
            // The touch was the notice's: nothing under it takes it as its own.
            io->ClearTouchBegan(i);
            return true;
        }
    }
    return false;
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
    if (message.kept && !m_Close)
    {
        KestFontHandleLarge* close = new KestFontHandleLarge();
        close->m_bManaged = true;
        close->m_bHeapOwned = true;
        m_Close.Set(close);
        if (graphics->CreateFont(KEST_ALLOC_TAG, kFont, close) != 1)
        {
            KestLog(3, "ERROR: The font %s for the notice's OK cannot be loaded; the words wait", kFont);
            m_Close.Reset();
            return false;
        }
    }
    MakeRectangle(graphics, &m_Backing, KestColour(0.0f, 0.0f, 0.0f, 0.75f));
    if (message.kept)
        MakeRectangle(graphics, &m_CloseBacking, KestColour(0.35f, 0.35f, 0.35f, 0.95f));

    const float width = bounds.right - bounds.left;
    const float height = bounds.top > bounds.bottom ? bounds.top - bounds.bottom : bounds.bottom - bounds.top;
    const float foot = bounds.top > bounds.bottom ? bounds.bottom : bounds.top;
    const float centreX = 0.5f * (bounds.left + bounds.right);
    KestFontHandleLarge* text = m_Text.Get();
    KestFontHandleLarge* close = message.kept ? m_Close.Get() : nullptr;
    // The words wrapped to the screen's width (less the OK's room), a size smaller at a time while
    // they take too many lines or a single word is wider than the screen. The font measures
    // before the node's scale.
    text->SetScale(1.0f, 1.0f);
    if (close)
        close->SetScale(1.0f, 1.0f);
    const float closeLabel = close ? float(close->GetTextWidth(kCloseWords)) : 0.0f;
    const float lineHeightAtOne = float(text->GetLineHeight());
    std::vector<std::string> lines;
    float scale = kTextScale;
    int longest = 0;
    float closeRoom = 0.0f;
    for (;;)
    {
        closeRoom = close ? (closeLabel + 2.0f * kClosePadding * lineHeightAtOne) * scale + kCloseGap * width : 0.0f;
        const float room = kMaxWidthShare * width - closeRoom;
        lines = WrapLines(text, message.paragraphs, room / scale);
        longest = 0;
        for (const std::string& line : lines)
            longest = std::max(longest, text->GetTextWidth(line.c_str()));
        const bool fits = lines.size() <= kMostLines && float(longest) * scale <= room;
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

    const float lineHeight = lineHeightAtOne * scale;
    text->SetScale(scale, scale);
    const float wordsWidth = float(longest) * scale;
    const float boxWidth = std::min(width, wordsWidth + closeRoom + 0.06f * width);
    const float boxHeight = (kLineStep * float(lines.size() - 1) + kBoxPadding) * lineHeight;
    m_BoxWidth = boxWidth;
    m_BoxHeight = boxHeight;
    m_WordsOffsetX = -0.5f * closeRoom;
    m_CloseWidth = close ? (closeLabel + 2.0f * kClosePadding * lineHeightAtOne) * scale : 0.0f;
    m_CloseHeight = close ? std::min(boxHeight - 0.2f * lineHeight, 1.6f * lineHeight) : 0.0f;
    m_CloseOffsetX = close ? 0.5f * boxWidth - 0.5f * kCloseGap * width - 0.5f * m_CloseWidth : 0.0f;
    text->SetRenderLayer(kLayer);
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
    if (close)
    {
        close->SetScale(scale, scale);
        close->SetRenderLayer(kLayer);
        close->SetSortPriority(kCloseTextPriority);
        close->ClearPrintCommands();
        close->PrintfOutlined(Vector3(0.0f, 0.0f, 0.0f), white, black, 1, 1, "%s", kCloseWords);
        close->Play();
    }
    else if (m_Close)
        m_Close->Pause();
    if (KestPrimitiveHandle* backing = m_Backing.Get())
    {
        PlaceRectangle(backing, centreX, 0.0f, boxWidth, boxHeight, kBackingPriority);
        backing->Play();
    }
    if (KestPrimitiveHandle* closeBacking = m_CloseBacking.Get())
    {
        if (close)
        {
            PlaceRectangle(closeBacking, centreX, 0.0f, m_CloseWidth, m_CloseHeight, kCloseBackingPriority);
            closeBacking->Play();
        }
        else
            closeBacking->Pause();
    }
    m_BoxX = centreX;
    m_BoxY = foot + kFootMargin * height + 0.5f * boxHeight;
    MoveBox(m_BoxX, m_BoxY);
    Place(camera);
    return true;
}

void SaveFailureNotice::MoveBox(float centreX, float centreY)
{
    m_BoxX = centreX;
    m_BoxY = centreY;
    if (m_Text)
        m_Text->SetPosition(centreX + m_WordsOffsetX, centreY, 0.0f);
    if (m_Backing)
        m_Backing->SetPosition(centreX, centreY, 0.0f);
    if (m_Close)
        m_Close->SetPosition(centreX + m_CloseOffsetX, centreY, 0.0f);
    if (m_CloseBacking)
        m_CloseBacking->SetPosition(centreX + m_CloseOffsetX, centreY, 0.0f);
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

void SaveFailureNotice::Obstacles(std::vector<Box>* all, std::vector<Box>* buttons, float screenWidth, float screenHeight) const
{
    for (const KeepClear& entry : m_KeepClear)
    {
        Box box;
        if (!DrawnBox(entry.node.Get(), &box))
            continue;
        all->push_back(box);
        if (entry.touchable)
            buttons->push_back(box);
    }
    // Every button the screens up show, the hunt's HUD and the profile's (all on this layer):
    // the notice owns none of them. The World's own nodes (the level) are not walked.
    cGameBase* game = GetGame();
    if (!game)
        return;
    std::vector<KestSceneNode*> found;
    World* world = game->FindWorldState();
    for (GameState* state : game->GetStates())
        if (state && state != world)
            CollectButtons(state, &found);
    if (world)
        CollectButtons(world->GetCurrentLevelHUD(), &found);
    PlayerHUD* profile = game->GetProfileHUD();
    CollectButtons(profile, &found);
    for (KestSceneNode* node : found)
    {
        // What takes touches over half the screen or more (the hunt's touch to aim, a strip of the
        // HUD that holds its buttons) lies under everything: its buttons are kept clear of.
        Box box;
        if (!DrawnBox(node, &box) ||
            box.x1 - box.x0 > 0.5f * screenWidth || box.y1 - box.y0 > 0.5f * screenHeight)
            continue;
        all->push_back(box);
        buttons->push_back(box);
    }
    // The profile's coins and level and the hunt's HUD are read on every screen: kept clear of
    // where there is room.
    for (KestSceneNode* shown : {static_cast<KestSceneNode*>(profile),
                                 static_cast<KestSceneNode*>(world ? world->GetCurrentLevelHUD() : nullptr)})
    {
        if (!shown || !shown->IsVisible())
            continue;
        for (int i = 0; i < shown->GetChildCount(); ++i)
        {
            // A layer over the whole screen (a touch plane, a fade) is nothing to keep clear of.
            Box box;
            if (DrawnBox(shown->GetChild(i), &box) && !(box.x1 - box.x0 > 0.5f * screenWidth && box.y1 - box.y0 > 0.5f * screenHeight))
                all->push_back(box);
        }
    }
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
    Obstacles(&all, &touchable, std::fabs(bounds.right - bounds.left), height);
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
    if (m_BoxX != centreX || m_BoxY != centreY)
        MoveBox(centreX, centreY);
}

void SaveFailureNotice::UpdateMark(KestCamera* camera)
{
    CameraBounds bounds;
    KestGraphics* graphics = GetEngineGraphics();
    const bool failing = IsFailing();
    if (!failing || !graphics || !camera || !camera->GetOrthographic(bounds))
    {
        if (m_bMarkShown)
        {
            if (m_Mark)
                m_Mark->Pause();
            if (m_MarkBacking)
                m_MarkBacking->Pause();
            m_bMarkShown = false;
        }
        return;
    }
    if (!m_Mark)
    {
        ScopedLoadingEnabled loading(true);
        KestFontHandleLarge* mark = new KestFontHandleLarge();
        mark->m_bManaged = true;
        mark->m_bHeapOwned = true;
        m_Mark.Set(mark);
        if (graphics->CreateFont(KEST_ALLOC_TAG, kFont, mark) != 1)
        {
            if (!m_bFontFailed)
                KestLog(3, "ERROR: The font %s for the mark of a run not saved cannot be loaded", kFont);
            m_bFontFailed = true;
            m_Mark.Reset();
            return;
        }
        mark->SetScale(kMarkScale, kMarkScale);
        mark->SetRenderLayer(kLayer);
        mark->SetSortPriority(kTextPriority);
        const uint8_t yellow[4] = {255, 220, 90, 255};
        const uint8_t black[4] = {0, 0, 0, 255};
        mark->PrintfOutlined(Vector3(0.0f, 0.0f, 0.0f), yellow, black, 1, 1, "%s", kMarkWords);
        MakeRectangle(graphics, &m_MarkBacking, KestColour(0.0f, 0.0f, 0.0f, 0.6f));
    }
    const float left = std::min(bounds.left, bounds.right);
    const float right = std::max(bounds.left, bounds.right);
    const float foot = std::min(bounds.top, bounds.bottom);
    const float top = std::max(bounds.top, bounds.bottom);
    const float height = top - foot;
    const float lineHeight = float(m_Mark->GetLineHeight()) * kMarkScale;
    const float markWidth = float(m_Mark->GetTextWidth(kMarkWords)) * kMarkScale + lineHeight;
    const float markHeight = 1.3f * lineHeight;
    const float margin = kMarkMargin * height;
    std::vector<Box> all;
    std::vector<Box> buttons;
    Obstacles(&all, &buttons, right - left, height);
    if (m_bShown)
        all.push_back(Box{m_BoxX - 0.5f * m_BoxWidth, m_BoxY - 0.5f * m_BoxHeight, m_BoxX + 0.5f * m_BoxWidth,
                          m_BoxY + 0.5f * m_BoxHeight});
    // The corners first (the foot's, then the top's), then along the foot and the top: the first
    // place clear of everything, else the first clear of the buttons.
    std::vector<std::pair<float, float>> places;
    const float xs[2] = {left + margin + 0.5f * markWidth, right - margin - 0.5f * markWidth};
    const float ys[2] = {foot + margin + 0.5f * markHeight, top - margin - 0.5f * markHeight};
    for (float y : ys)
        for (float x : xs)
            places.emplace_back(x, y);
    for (float y : ys)
        for (float x = xs[0]; x <= xs[1]; x += 0.02f * (right - left))
            places.emplace_back(x, y);
    std::pair<float, float> chosen = places.front();
    bool found = false;
    for (const std::vector<Box>* avoid : {&all, &buttons})
    {
        for (const auto& place : places)
        {
            // With a margin round it: the mark does not touch what it keeps clear of.
            const Box box{place.first - 0.5f * markWidth - margin, place.second - 0.5f * markHeight - margin,
                          place.first + 0.5f * markWidth + margin, place.second + 0.5f * markHeight + margin};
            bool clear = true;
            for (const Box& other : *avoid)
                clear = clear && !box.Overlaps(other);
            if (clear)
            {
                chosen = place;
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    m_Mark->SetPosition(chosen.first, chosen.second, 0.0f);
    PlaceRectangle(m_MarkBacking.Get(), chosen.first, chosen.second, markWidth, markHeight, kBackingPriority);
    if (!m_bMarkShown)
    {
        KestLog(2, "Progress is not being saved: the mark says so on every screen until a save works");
        m_Mark->Play();
        if (m_MarkBacking)
            m_MarkBacking->Play();
        m_bMarkShown = true;
    }
}

void SaveFailureNotice::Hide()
{
    m_TimeLeft = 0.0f;
    m_bShown = false;
    m_bShownKept = false;
    m_ShownFrames = 0;
    m_ShownWords.clear();
    if (m_Text)
        m_Text->Pause();
    if (m_Backing)
        m_Backing->Pause();
    if (m_Close)
        m_Close->Pause();
    if (m_CloseBacking)
        m_CloseBacking->Pause();
}

void SaveFailureNotice::Release()
{
    Hide();
    if (m_Mark)
        m_Mark->Pause();
    if (m_MarkBacking)
        m_MarkBacking->Pause();
    m_bMarkShown = false;
    for (KestSceneNode* node : {static_cast<KestSceneNode*>(m_Text.Get()), static_cast<KestSceneNode*>(m_Backing.Get()),
                                static_cast<KestSceneNode*>(m_Close.Get()), static_cast<KestSceneNode*>(m_CloseBacking.Get()),
                                static_cast<KestSceneNode*>(m_Mark.Get()), static_cast<KestSceneNode*>(m_MarkBacking.Get())})
        if (node)
            node->SetParent(nullptr);
    m_Text.Reset();
    m_Backing.Reset();
    m_Close.Reset();
    m_CloseBacking.Reset();
    m_Mark.Reset();
    m_MarkBacking.Reset();
}

KestSceneNode* SaveFailureNotice::GetShownText() const
{
    return m_bShown ? m_Text.Get() : nullptr;
}

KestSceneNode* SaveFailureNotice::GetShownBacking() const
{
    return m_bShown ? m_Backing.Get() : nullptr;
}

bool SaveFailureNotice::IsShownKept() const
{
    return m_bShown && m_bShownKept;
}

KestSceneNode* SaveFailureNotice::GetShownClose() const
{
    return m_bShown && m_bShownKept ? m_Close.Get() : nullptr;
}

KestSceneNode* SaveFailureNotice::GetShownMark() const
{
    return m_bMarkShown ? m_Mark.Get() : nullptr;
}

std::string SaveFailureNotice::GetShownWords() const
{
    return m_bShown ? m_ShownWords : std::string();
}
