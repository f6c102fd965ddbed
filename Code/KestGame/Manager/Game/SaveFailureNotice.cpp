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
#include "KestGame/GameStates/PlayerStatsBar.h"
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
/// Text scale, the least it is made to fit, and the shares of the screen's width the box may
/// take, widest first: the narrower ones where a wide box finds no place clear of the buttons.
const float kTextScale = 0.36f;
const float kLeastTextScale = 0.25f;
const float kWidthShares[] = {0.9f, 0.75f, 0.6f, 0.48f, 0.38f, 0.3f, 0.25f, 0.2f};
/// Lines at most, and the room between them and around the box, as shares of the line height.
const size_t kMostLines = 6;
const float kLineStep = 1.2f;
const float kBoxPadding = 1.45f;
/// The box's room from the foot of the screen, as a share of the screen's height.
const float kFootMargin = 0.01f;
/// The steps, as shares of the screen's height and width, by which a box that lies over a button
/// is moved up or sideways.
const float kPlaceStep = 0.01f;
const float kSideStep = 0.02f;
/// Frames between looks for a place that hides nothing, while the box hides something.
const int kLookAgainFrames = 15;
/// The OK's room around its label, as shares of the line height, and its gap from the words,
/// as a share of the screen's width.
const float kClosePadding = 0.5f;
const float kCloseGap = 0.03f;
/// The mark's text scale and its room from the screen's edges, as a share of the screen's height.
const float kMarkScale = 0.27f;
const float kMarkMargin = 0.01f;
/// What the mark keeps clear of at least, besides the buttons: what is shown smaller than this
/// share of the screen.
const float kSmallShare = 0.05f;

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

/// The world boxes of what is shown to be read under the node (texts, icons, panels, cells):
/// every shown node with an extent of its own but one across (nearly) the whole width or height
/// of the screen, which is a background, a strip of ground or sky, a fade or a plane that takes
/// touches (what such a node holds is looked at on its own).
template <class B>
void CollectShown(KestSceneNode* node, float screenWidth, float screenHeight, std::vector<B>* out)
{
    if (!node || !node->IsVisible())
        return;
    const float* bounds = node->GetWorldBounds();
    if (node->GetState() == kSceneNodePlaying && bounds[3] > bounds[0] && bounds[4] > bounds[1] &&
        bounds[3] - bounds[0] <= 0.9f * screenWidth && bounds[4] - bounds[1] <= 0.9f * screenHeight)
        out->push_back(B{bounds[0], bounds[1], bounds[3], bounds[4]});
    for (int i = 0; i < node->GetChildCount(); ++i)
        CollectShown(node->GetChild(i), screenWidth, screenHeight, out);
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

SaveFailureNotice::SaveFailureNotice() : m_bTold(false), m_bFailing(false), m_bRefused(false), m_bFontFailed(false) {}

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

namespace
{
/// The first of the places (box centres) where a box of that size lies clear of every one of
/// the boxes to avoid; -1 when none is.
template <class B>
int FirstClearPlace(const std::vector<std::pair<float, float>>& places, float width, float height,
                    const std::vector<B>& avoid)
{
    for (size_t i = 0; i < places.size(); ++i)
    {
        const B box{places[i].first - 0.5f * width, places[i].second - 0.5f * height, places[i].first + 0.5f * width,
                    places[i].second + 0.5f * height};
        bool clear = true;
        for (size_t j = 0; j < avoid.size() && clear; ++j)
            clear = !box.Overlaps(avoid[j]);
        if (clear)
            return int(i);
    }
    return -1;
}

/// The camera's visible rectangle, its edges in order.
struct ScreenEdges
{
    float left, right, foot, top;
    float Width() const { return right - left; }
    float Height() const { return top - foot; }
};

bool EdgesOf(KestCamera* camera, ScreenEdges* edges)
{
    CameraBounds bounds;
    if (!camera || !camera->GetOrthographic(bounds))
        return false;
    *edges = ScreenEdges{std::min(bounds.left, bounds.right), std::max(bounds.left, bounds.right),
                         std::min(bounds.top, bounds.bottom), std::max(bounds.top, bounds.bottom)};
    return edges->Width() > 0.0f && edges->Height() > 0.0f;
}
} // namespace

void SaveFailureNotice::Update(KestCamera* camera, bool held)
{
    // The mark stays up and clear of the buttons whatever screen is up.
    UpdateMark(camera);
    if (held)
        return;
    if (m_bShown)
    {
        // Up until the player dismisses it: a touch on the box or on its OK, the words having
        // been drawn at least once before the touch began.
        if (++m_ShownFrames < 2 || !TakeTouchOnBox(camera))
        {
            // A button may have come up where the words lie: they move out of its way.
            Place(camera);
            return;
        }
        KestLog(1, "The player dismissed the notice about saving");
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
    if (!io || !graphics || !camera || m_Layout >= m_Layouts.size())
        return false;
    const float width = float(graphics->GetScreenWidth(5));
    const float height = float(graphics->GetScreenHeight(5));
    if (width <= 0.0f || height <= 0.0f)
        return false;
    const Layout& layout = m_Layouts[m_Layout];
    const Box box{m_BoxX - 0.5f * layout.boxWidth, m_BoxY - 0.5f * layout.boxHeight, m_BoxX + 0.5f * layout.boxWidth,
                  m_BoxY + 0.5f * layout.boxHeight};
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

bool SaveFailureNotice::MakeFont(KestStrongRef<KestFontHandleLarge>* held)
{
    if (*held)
        return true;
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics)
        return false;
    // Said over a running hunt, which loads nothing new: the font is loaded for it.
    ScopedLoadingEnabled loading(true);
    KestFontHandleLarge* font = new KestFontHandleLarge();
    font->m_bManaged = true;
    font->m_bHeapOwned = true;
    held->Set(font);
    if (graphics->CreateFont(KEST_ALLOC_TAG, kFont, font) == 1)
        return true;
    if (!m_bFontFailed)
        KestLog(3, "ERROR: The font %s for the words about saving cannot be loaded; they wait", kFont);
    m_bFontFailed = true;
    held->Reset();
    return false;
}

bool SaveFailureNotice::Show(KestCamera* camera, const Message& message)
{
    KestGraphics* graphics = GetEngineGraphics();
    ScreenEdges screen;
    if (!graphics || !EdgesOf(camera, &screen) || !MakeFont(&m_Text) || !MakeFont(&m_Close))
        return false;
    MakeRectangle(graphics, &m_Backing, KestColour(0.0f, 0.0f, 0.0f, 0.75f));
    MakeRectangle(graphics, &m_CloseBacking, KestColour(0.35f, 0.35f, 0.35f, 0.95f));
    m_Layouts = LayOut(message.paragraphs, screen.Width());
    // Nothing to read (no message is made without words): nothing is put up for it.
    if (m_Layouts.empty())
        return true;
    m_bShown = true;
    m_ShownFrames = 0;
    m_bPlaced = false;
    Apply(0);
    m_BoxX = 0.5f * (screen.left + screen.right);
    m_BoxY = screen.foot + kFootMargin * screen.Height() + 0.5f * m_Layouts[0].boxHeight;
    MoveBox(m_BoxX, m_BoxY);
    Place(camera);
    return true;
}

std::vector<SaveFailureNotice::Layout> SaveFailureNotice::LayOut(const std::vector<std::string>& paragraphs,
                                                                 float screenWidth) const
{
    // The font measures before the node's scale.
    KestFontHandleLarge* text = m_Text.Get();
    text->SetScale(1.0f, 1.0f);
    m_Close->SetScale(1.0f, 1.0f);
    const float closeLabel = float(m_Close->GetTextWidth(kCloseWords));
    const float lineHeightAtOne = float(text->GetLineHeight());
    std::vector<Layout> layouts;
    for (float share : kWidthShares)
    {
        // The words wrapped to the box's width less the OK's room, a size smaller at a time while
        // they take too many lines or a single word is wider than that.
        Layout layout;
        float scale = kTextScale;
        int longest = 0;
        float closeRoom = 0.0f;
        for (;;)
        {
            closeRoom = (closeLabel + 2.0f * kClosePadding * lineHeightAtOne) * scale + kCloseGap * screenWidth;
            const float room = share * screenWidth - closeRoom;
            layout.lines = WrapLines(text, paragraphs, room / scale);
            longest = 0;
            for (const std::string& line : layout.lines)
                longest = std::max(longest, text->GetTextWidth(line.c_str()));
            const bool fits = layout.lines.size() <= kMostLines && float(longest) * scale <= room;
            if (fits || scale <= kLeastTextScale)
                break;
            scale = std::max(kLeastTextScale, scale * 0.9f);
        }
        if (layout.lines.empty())
            return layouts;
        // What the text can hold: a line more than that is not printed (and the log says so).
        size_t characters = 0;
        size_t printed = 0;
        while (printed < layout.lines.size() && int(printed) < text->GetCommandCapacity() &&
               int(characters + layout.lines[printed].size()) < text->GetCharCapacity())
            characters += layout.lines[printed++].size();
        if (printed < layout.lines.size())
            KestLog(3, "ERROR: The notice about saving is too long to print whole: %zu of %zu lines shown", printed,
                    layout.lines.size());
        layout.lines.resize(printed);
        // A narrower width that wraps the words no differently is no other layout.
        if (!layouts.empty() && layouts.back().lines == layout.lines && layouts.back().scale == scale)
            continue;
        const float lineHeight = lineHeightAtOne * scale;
        layout.scale = scale;
        layout.boxWidth = std::min(screenWidth, float(longest) * scale + closeRoom + 0.06f * screenWidth);
        layout.boxHeight = (kLineStep * float(layout.lines.size() - 1) + kBoxPadding) * lineHeight;
        layout.wordsOffsetX = -0.5f * closeRoom;
        layout.closeWidth = (closeLabel + 2.0f * kClosePadding * lineHeightAtOne) * scale;
        layout.closeHeight = std::min(layout.boxHeight - 0.2f * lineHeight, 1.6f * lineHeight);
        layout.closeOffsetX = 0.5f * layout.boxWidth - 0.5f * kCloseGap * screenWidth - 0.5f * layout.closeWidth;
        layouts.push_back(layout);
    }
    return layouts;
}

void SaveFailureNotice::Apply(size_t index)
{
    m_Layout = index;
    const Layout& layout = m_Layouts[index];
    const float lineHeight = float(m_Text->GetLineHeight()) * layout.scale;
    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t black[4] = {0, 0, 0, 255};
    KestFontHandleLarge* text = m_Text.Get();
    text->SetScale(layout.scale, layout.scale);
    text->SetRenderLayer(kLayer);
    text->SetSortPriority(kTextPriority);
    text->ClearPrintCommands();
    const float first = 0.5f * kLineStep * float(layout.lines.size() - 1) * lineHeight;
    m_ShownWords.clear();
    for (size_t i = 0; i < layout.lines.size(); ++i)
    {
        text->PrintfOutlined(Vector3(0.0f, first - kLineStep * float(i) * lineHeight, 0.0f), white, black, 1, 1, "%s",
                             layout.lines[i].c_str());
        m_ShownWords += (i ? " " : "") + layout.lines[i];
    }
    text->Play();
    KestFontHandleLarge* close = m_Close.Get();
    close->SetScale(layout.scale, layout.scale);
    close->SetRenderLayer(kLayer);
    close->SetSortPriority(kCloseTextPriority);
    close->ClearPrintCommands();
    close->PrintfOutlined(Vector3(0.0f, 0.0f, 0.0f), white, black, 1, 1, "%s", kCloseWords);
    close->Play();
    if (KestPrimitiveHandle* backing = m_Backing.Get())
    {
        PlaceRectangle(backing, m_BoxX, m_BoxY, layout.boxWidth, layout.boxHeight, kBackingPriority);
        backing->Play();
    }
    if (KestPrimitiveHandle* closeBacking = m_CloseBacking.Get())
    {
        PlaceRectangle(closeBacking, m_BoxX, m_BoxY, layout.closeWidth, layout.closeHeight, kCloseBackingPriority);
        closeBacking->Play();
    }
    MoveBox(m_BoxX, m_BoxY);
}

void SaveFailureNotice::MoveBox(float centreX, float centreY)
{
    m_BoxX = centreX;
    m_BoxY = centreY;
    const Layout* layout = m_Layout < m_Layouts.size() ? &m_Layouts[m_Layout] : nullptr;
    const float wordsOffset = layout ? layout->wordsOffsetX : 0.0f;
    const float closeOffset = layout ? layout->closeOffsetX : 0.0f;
    if (m_Text)
        m_Text->SetPosition(centreX + wordsOffset, centreY, 0.0f);
    if (m_Backing)
        m_Backing->SetPosition(centreX, centreY, 0.0f);
    if (m_Close)
        m_Close->SetPosition(centreX + closeOffset, centreY, 0.0f);
    if (m_CloseBacking)
        m_CloseBacking->SetPosition(centreX + closeOffset, centreY, 0.0f);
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
    // Every screen up, the hunt's HUD and the profile's (all on this layer): the notice owns
    // none of their buttons. The World's own nodes (the level) are not walked.
    cGameBase* game = GetGame();
    if (!game)
        return;
    std::vector<KestSceneNode*> shown;
    World* world = game->FindWorldState();
    for (GameState* state : game->GetStates())
        if (state && state != world)
            shown.push_back(state);
    // A HUD's widgets hang from its anchors along the screen's edges, not from the HUD itself.
    if (HUD* hud = world ? world->GetCurrentLevelHUD() : nullptr)
    {
        shown.push_back(hud);
        shown.push_back(&hud->GetAnchors());
    }
    if (PlayerHUD* profile = game->GetProfileHUD())
    {
        shown.push_back(profile);
        shown.push_back(&profile->GetAnchors());
    }
    // So do the profile's bar's (the energy cells, the level, the gold).
    if (GameState* bar = game->FindPlayerStatsBarState())
        shown.push_back(&static_cast<PlayerStatsBarState*>(bar)->GetAnchors());
    std::vector<KestSceneNode*> found;
    for (KestSceneNode* node : shown)
        CollectButtons(node, &found);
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
    // What the screens show is read: kept clear of where there is room.
    for (KestSceneNode* node : shown)
        CollectShown(node, screenWidth, screenHeight, all);
}

void SaveFailureNotice::Place(KestCamera* camera)
{
    ScreenEdges screen;
    if (!m_bShown || m_Layouts.empty() || !EdgesOf(camera, &screen))
        return;
    std::vector<Box> all;
    std::vector<Box> buttons;
    Obstacles(&all, &buttons, screen.Width(), screen.Height());
    // Where it is stays while it is still clear of what it was placed clear of; a place clear of
    // the buttons only is looked at again now and then, for one that hides nothing.
    if (m_bPlaced && m_PlacedClear > 0)
    {
        const Layout& layout = m_Layouts[m_Layout];
        const std::vector<std::pair<float, float>> here = {{m_BoxX, m_BoxY}};
        const bool still = FirstClearPlace(here, layout.boxWidth, layout.boxHeight, m_PlacedClear == 2 ? all : buttons) == 0;
        if (still && (m_PlacedClear == 2 || ++m_PlacedFrames < kLookAgainFrames))
            return;
    }
    m_bPlaced = true;
    m_PlacedFrames = 0;
    // The lowest place clear of everything shown, the widest words first, from the middle
    // outwards; else the same clear of the buttons at least; else the widest words low in the
    // middle.
    const float centreX = 0.5f * (screen.left + screen.right);
    m_PlacedClear = 2;
    for (const std::vector<Box>* avoid : {&all, &buttons})
    {
        for (size_t i = 0; i < m_Layouts.size(); ++i)
        {
            const Layout& layout = m_Layouts[i];
            std::vector<std::pair<float, float>> places;
            const float lowest = screen.foot + kFootMargin * screen.Height() + 0.5f * layout.boxHeight;
            const float highest = screen.top - kFootMargin * screen.Height() - 0.5f * layout.boxHeight;
            const float widest = std::max(0.0f, 0.5f * (screen.Width() - layout.boxWidth));
            for (float y = lowest; y <= highest; y += kPlaceStep * screen.Height())
            {
                places.emplace_back(centreX, y);
                for (float side = kSideStep * screen.Width(); side <= widest; side += kSideStep * screen.Width())
                {
                    places.emplace_back(centreX - side, y);
                    places.emplace_back(centreX + side, y);
                }
            }
            const int found = FirstClearPlace(places, layout.boxWidth, layout.boxHeight, *avoid);
            if (found < 0)
                continue;
            if (i != m_Layout)
                Apply(i);
            MoveBox(places[size_t(found)].first, places[size_t(found)].second);
            return;
        }
        --m_PlacedClear;
    }
    m_PlacedClear = 0;
    if (m_Layout != 0)
        Apply(0);
    MoveBox(centreX, screen.foot + kFootMargin * screen.Height() + 0.5f * m_Layouts[0].boxHeight);
}

bool SaveFailureNotice::MakeMark()
{
    if (m_Mark)
        return true;
    if (!MakeFont(&m_Mark))
        return false;
    m_Mark->SetScale(kMarkScale, kMarkScale);
    m_Mark->SetRenderLayer(kLayer);
    m_Mark->SetSortPriority(kTextPriority);
    const uint8_t yellow[4] = {255, 220, 90, 255};
    const uint8_t black[4] = {0, 0, 0, 255};
    m_Mark->PrintfOutlined(Vector3(0.0f, 0.0f, 0.0f), yellow, black, 1, 1, "%s", kMarkWords);
    MakeRectangle(GetEngineGraphics(), &m_MarkBacking, KestColour(0.0f, 0.0f, 0.0f, 0.6f));
    return true;
}

void SaveFailureNotice::HideMark()
{
    if (!m_bMarkShown)
        return;
    if (m_Mark)
        m_Mark->Pause();
    if (m_MarkBacking)
        m_MarkBacking->Pause();
    m_bMarkShown = false;
}

void SaveFailureNotice::UpdateMark(KestCamera* camera)
{
    ScreenEdges screen;
    if (!IsFailing() || !EdgesOf(camera, &screen) || !MakeMark())
    {
        HideMark();
        return;
    }
    const float lineHeight = float(m_Mark->GetLineHeight()) * kMarkScale;
    const float markWidth = float(m_Mark->GetTextWidth(kMarkWords)) * kMarkScale + lineHeight;
    const float markHeight = 1.3f * lineHeight;
    const float margin = kMarkMargin * screen.Height();
    std::vector<Box> all;
    std::vector<Box> buttons;
    Obstacles(&all, &buttons, screen.Width(), screen.Height());
    if (m_bShown && m_Layout < m_Layouts.size())
    {
        const Layout& layout = m_Layouts[m_Layout];
        all.push_back(Box{m_BoxX - 0.5f * layout.boxWidth, m_BoxY - 0.5f * layout.boxHeight,
                          m_BoxX + 0.5f * layout.boxWidth, m_BoxY + 0.5f * layout.boxHeight});
    }
    // The corners first (the foot's, then the top's), then along the foot and the top: the first
    // place clear of everything, else the first clear of the buttons. The mark keeps a margin
    // round it from what it keeps clear of.
    std::vector<std::pair<float, float>> places;
    const float xs[2] = {screen.left + margin + 0.5f * markWidth, screen.right - margin - 0.5f * markWidth};
    const float ys[2] = {screen.foot + margin + 0.5f * markHeight, screen.top - margin - 0.5f * markHeight};
    for (float y : ys)
        for (float x : xs)
            places.emplace_back(x, y);
    for (float y : ys)
        for (float x = xs[0]; x <= xs[1]; x += 0.02f * screen.Width())
            places.emplace_back(x, y);
    // Where no place is clear of everything (a screen full to its edges), the mark may lie over
    // a panel or a picture, never over a button or a small thing read on its own (a word, an
    // icon, a cell).
    std::vector<Box> small = buttons;
    for (const Box& box : all)
        if ((box.x1 - box.x0) * (box.y1 - box.y0) <= kSmallShare * screen.Width() * screen.Height())
            small.push_back(box);
    int found = -1;
    for (const std::vector<Box>* avoid : {&all, &small, &buttons})
        if (found < 0)
            found = FirstClearPlace(places, markWidth + 2.0f * margin, markHeight + 2.0f * margin, *avoid);
    found = std::max(0, found);
    const std::pair<float, float>& chosen = places[size_t(found)];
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
    m_bShown = false;
    m_ShownFrames = 0;
    m_ShownWords.clear();
    m_Layouts.clear();
    m_Layout = 0;
    m_bPlaced = false;
    for (KestSceneNode* node : {static_cast<KestSceneNode*>(m_Text.Get()), static_cast<KestSceneNode*>(m_Backing.Get()),
                                static_cast<KestSceneNode*>(m_Close.Get()), static_cast<KestSceneNode*>(m_CloseBacking.Get())})
        if (node)
            node->Pause();
}

void SaveFailureNotice::Release()
{
    Hide();
    HideMark();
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

std::vector<KestSceneNode*> SaveFailureNotice::GetShownParts() const
{
    if (!m_bShown)
        return {};
    return {m_Backing.Get(), m_Text.Get(), m_CloseBacking.Get(), m_Close.Get()};
}

std::vector<KestSceneNode*> SaveFailureNotice::GetShownMarkParts() const
{
    if (!m_bMarkShown)
        return {};
    return {m_MarkBacking.Get(), m_Mark.Get()};
}

KestSceneNode* SaveFailureNotice::GetShownClose() const
{
    return m_bShown ? m_Close.Get() : nullptr;
}

KestSceneNode* SaveFailureNotice::GetShownMark() const
{
    return m_bMarkShown ? m_Mark.Get() : nullptr;
}

std::string SaveFailureNotice::GetShownWords() const
{
    return m_bShown ? m_ShownWords : std::string();
}
