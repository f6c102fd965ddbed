/*
 * Lays out trees of widgets in screen rectangles and turns touches into taps, once per manager
 * Update. A window derives pressed and released edges from touch 0 and hands them with its
 * rectangle to its root; containers divide the rectangle among their children, and buttons
 * hit-test, call the tap function and place their text and sprite. Rectangles run from the top of
 * the screen, so touch and text heights are flipped with the screen height. Windows and children
 * are held as raw pointers and must outlive their registration. Tap functions run inside this
 * pass, so the manager defers window changes until it ends.
 */
#include "KestEngine/Base/Graphics/Gui/KestGui.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/IO/IOSystem.h"

#include <algorithm>

namespace
{
const char kGuiFont[] = "Fonts//Tahoma14.fnt";

KestGuiManager* EngineGui()
{
    EngineCore* engine = GetEngine();
    return engine ? engine->GetGui() : nullptr;
}

float ScreenHeight()
{
    KestGraphics* graphics = GetEngineGraphics();
    return graphics ? float(graphics->GetScreenHeight(5)) : 0.0f;
}

void SetBytes(uint8_t out[4], uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}
} // namespace

// ---------------------------------------------------------------------------
// Widgets
// ---------------------------------------------------------------------------

KestGuiWidget::KestGuiWidget()
    : m_TapFunction(nullptr),
      m_TapContext(-1),
      m_bShowText(true),
      m_VerticalAdjust(0),
      m_Margin(5),
      m_bStretch(false),
      m_bPressed(false)
{
    SetBytes(m_NormalTextColour, 0, 0, 0, 255);
    SetBytes(m_PressedTextColour, 255, 255, 255, 255);
    // Zero until a derived class sets a scale, as KestGuiButton's constructor does.
    m_NormalTextScale[0] = m_NormalTextScale[1] = 0.0f;
    m_PressedTextScale[0] = m_PressedTextScale[1] = 0.0f;
    SetBytes(m_NormalSpriteColour, 255, 255, 255, 255);
    SetBytes(m_PressedSpriteColour, 255, 255, 255, 255);
    // Without graphics the font is skipped, and neither SetText nor Layout tries again.
    if (KestGraphics* graphics = GetEngineGraphics())
        graphics->CreateFont(KEST_ALLOC_TAG, kGuiFont, &m_Text);
    float* position = m_Text.GetPosition();
    m_Text.SetPosition(position[0], position[1], 2.0f);
    m_Text.SetSortPriority(99998);
    m_Text.SetTintColour(1.0f, 1.0f, 1.0f, 1.0f);
}

KestGuiWidget::~KestGuiWidget() {}

void KestGuiWidget::SetText(const char* text)
{
    m_Text.ClearPrintCommands();
    // The text goes through "%s" so that a percent sign in it, as in "50%", is printed and not
    // read as a format. Null shows as empty text.
    m_Text.Print("%s", text ? text : "");
}

int KestGuiContainer::GetWidth()
{
    int width = 0;
    for (const std::pair<KestGuiWidget*, int>& child : m_Children)
    {
        // A null child ends the list here, in GetHeight and in Layout alike, so children after it
        // take no space and get no touch.
        if (!child.first)
            break;
        width = std::max(width, child.first->GetWidth());
    }
    return width;
}

int KestGuiContainer::GetHeight()
{
    int height = 0;
    for (const std::pair<KestGuiWidget*, int>& child : m_Children)
    {
        if (!child.first)
            break;
        height += child.first->GetHeight();
    }
    return height;
}

// Works in two passes: the first measures the children to find the height left for stretching
// ones, the second places them from top to bottom. A tap function may run during the second pass,
// so it must not add children to this container or destroy it.
void KestGuiContainer::Layout(int x, int y, int width, int height, int alignment, float touchX, float touchY,
                              bool pressed, bool released)
{
    // Alignment 7 forces stretching and 4 to 6 forbid it; with any other value the container's own
    // m_bStretch decides.
    bool stretchMode = m_bStretch;
    if (alignment == 7)
        stretchMode = true;
    else if (alignment >= 4 && alignment <= 6)
        stretchMode = false;

    int maxHeight = 0, stretching = 0, fixed = 0;
    bool anyFullWidth = false;
    size_t count = 0;
    for (const std::pair<KestGuiWidget*, int>& child : m_Children)
    {
        if (!child.first)
            break;
        ++count;
        const int h = child.first->GetHeight();
        maxHeight = std::max(maxHeight, h);
        if (stretchMode && child.first->m_bStretch)
            ++stretching;
        else
            fixed += h;
        if (child.second == kGuiAlignFullWidth)
            anyFullWidth = true;
    }
    // Stretching children split what the fixed ones leave: height 300 with 60 fixed and two
    // stretching gives 120 each. The check on the count also prevents a division by zero.
    const int share = (stretchMode && stretching > 0) ? (height - fixed) / stretching : 0;
    const int fullWidth = anyFullWidth ? width : 0;

    for (size_t i = 0; i < count; ++i)
    {
        KestGuiWidget* child = m_Children[i].first;
        const int childAlignment = m_Children[i].second;
        const int ownHeight = child->GetHeight();
        const int h = (stretchMode && child->m_bStretch) ? share : ownHeight;
        const int w = childAlignment == kGuiAlignFullWidth ? fullWidth : child->GetWidth();
        // In a width of 200, a child 60 wide starts at x + 70 when centred and at x + 140 when
        // right-aligned; otherwise it starts at x.
        int cx = x;
        if (childAlignment == kGuiAlignCentre)
            cx = x + width / 2 - w / 2;
        else if (childAlignment == kGuiAlignRight)
            cx = x + width - w;
        child->Layout(cx, y + (maxHeight - ownHeight) / 2, w, h, childAlignment, touchX, touchY, pressed, released);
        y += h;
    }
}

KestGuiButton::KestGuiButton()
{
    m_NormalTextScale[0] = m_NormalTextScale[1] = 1.0f;
    m_PressedTextScale[0] = m_PressedTextScale[1] = 1.0f;
    m_bPressed = false;
}

// Measured at the scale the last Layout set, so a pressed scale that differs from the normal one
// changes the size the container sees on the next frame. With margin 5, a text 90 wide gives 100,
// and one 12 wide gives the minimum of 30.
int KestGuiButton::GetWidth()
{
    const Vector3 size = m_Text.GetTextWorldSize(-1);
    return std::max(30, int(size.x) + 2 * m_Margin);
}

int KestGuiButton::GetHeight()
{
    const Vector3 size = m_Text.GetTextWorldSize(-1);
    return int(size.y) + 2 * m_Margin;
}

void KestGuiButton::Layout(int x, int y, int width, int height, int alignment, float touchX, float touchY,
                           bool pressed, bool released)
{
    (void)alignment;
    const float screenHeight = ScreenHeight();
    // The rectangle is measured from the top, so the touch height is flipped before the
    // comparison.
    const float ty = screenHeight - touchY;
    const float fx = float(x), fy = float(y), fw = float(width), fh = float(height), margin = float(m_Margin);
    if (fx + margin < touchX && touchX < fx + fw - margin && fy + margin < ty && ty < fy + fh + margin)
    {
        if (pressed)
            m_bPressed = true;
        // A tap needs both the press and the release inside the button. The flag is cleared before
        // the call, and the code below still uses this button afterwards, so the function must not
        // destroy it.
        if (released && m_bPressed && m_TapFunction)
        {
            m_bPressed = false;
            m_TapFunction(m_TapContext, this, touchX, ty);
        }
    }
    // A release outside the button also ends the press, without a tap.
    if (released)
        m_bPressed = false;

    bool textPlaced = false;
    float textX = fx;
    float textY = fy;
    if (m_Text.GetState() != kSceneNodeStopped && m_bShowText)
    {
        const uint8_t* colour = m_bPressed ? m_PressedTextColour : m_NormalTextColour;
        const float* scale = m_bPressed ? m_PressedTextScale : m_NormalTextScale;
        m_Text.SetTintColour(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f);
        m_Text.SetScale(scale[0], scale[1]);
        // Measured after SetScale, because centring needs the width at the scale now shown.
        const float textWidth = m_Text.GetTextWorldSize(-1).x;
        const KestFontInfo* font = m_Text.GetFontInfo();
        const float base = font ? float(font->base) : 0.0f;
        textX = fx + (fw - textWidth) / 2.0f;
        // The sum is a distance from the top, so a positive m_VerticalAdjust moves the text down.
        // With screen height 600, y 100, height 40, base 20, GetHeight 30, adjust 0 and margin 5
        // it is 118 + 15 - 5 = 128, which gives 472.
        textY = screenHeight -
                ((fy + 8.0f + (fh - base) * 0.5f) + float(GetHeight() / 2) + float(m_VerticalAdjust) - margin);
        m_Text.SetPosition(textX, textY, 2.0f);
        m_Text.Play();
        textPlaced = true;
    }
    else
        m_Text.Pause();

    if (m_Sprite.GetState() == kSceneNodeStopped)
        m_Sprite.Pause();
    else
    {
        const uint8_t* colour = m_bPressed ? m_PressedSpriteColour : m_NormalSpriteColour;
        m_Sprite.SetTintColour(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f);
        m_Sprite.SetPosition(textPlaced ? textX : fx, screenHeight - (textPlaced ? textY : fy), 2.0f);
        m_Sprite.Play();
    }
}

// ---------------------------------------------------------------------------
// KestGuiWindow
// ---------------------------------------------------------------------------

KestGuiWindow::KestGuiWindow(int x, int y, int width, int height)
    : m_bOpen(false),
      m_X(x),
      m_Y(y),
      m_Width(width),
      m_Height(height),
      m_bWasDown(false),
      m_Root(nullptr),
      m_Alternative(nullptr),
      m_bHidden(false),
      m_bSuppress(true),
      m_bSuppressArmed(false)
{
}

void KestGuiWindow::Open(KestGuiManager* manager)
{
    if (m_bOpen)
        return;
    if (!manager)
        manager = EngineGui();
    // The window stays marked closed, so a later Open can still succeed.
    if (!manager)
        return;
    manager->AddWindow(this);
    m_bOpen = true;
}

// During the manager's Update the removal is only queued, so a window closed by a tap must stay
// alive until that Update returns.
void KestGuiWindow::Close(KestGuiManager* manager)
{
    if (!m_bOpen)
        return;
    if (!manager)
        manager = EngineGui();
    if (manager)
        manager->RemoveWindow(this);
    m_bOpen = false;
}

void KestGuiWindow::Update(KestGuiManager* manager)
{
    TouchRecord record;
    manager->GetTouch(&record, 0, 0);
    const bool down = record.down != 0;
    bool pressed = down && !m_bWasDown;
    bool released = m_bWasDown && !down;
    m_bWasDown = down;
    // A touch already held counts as a new press on every frame, because m_bWasDown is reset
    // below, and so suppression lasts until the finger lifts. The frame that ends it is swallowed
    // too; the next press works normally.
    if (m_bSuppress && m_bSuppressArmed)
    {
        if (!pressed)
            m_bSuppress = false;
        pressed = false;
        released = false;
        m_bWasDown = false;
    }
    if (KestGuiWidget* root = m_Root)
    {
        // Set on every frame, so a root container shares out the window's full height whatever its
        // flag was before.
        root->m_bStretch = true;
        root->Layout(m_X, m_Y, m_Width, m_Height, kGuiAlignFullWidth, record.x, record.y, pressed, released);
    }
    else if (KestGuiWidget* alternative = m_Alternative)
    {
        alternative->m_bStretch = true;
        alternative->Layout(m_X, m_Y, m_Width, m_Height, 7, record.x, record.y, pressed, released);
    }
}

// ---------------------------------------------------------------------------
// KestGuiManager
// ---------------------------------------------------------------------------

int KestGuiManager::GetTouch(TouchRecord* record, int index, int third)
{
    // An override replaces the engine query entirely and receives third twice.
    if (m_TouchOverride)
        return m_TouchOverride(record, index, third, third);
    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    if (!io || !record)
        return 0;
    io->GetTouch(record, index);
    return 1;
}

void KestGuiManager::AddWindow(KestGuiWindow* window)
{
    if (!window)
        return;
    if (m_bBusy)
        m_ToAdd.push_back(window);
    else
        m_Active.push_back(window);
}

void KestGuiManager::RemoveWindow(KestGuiWindow* window)
{
    std::vector<KestGuiWindow*>::iterator found = std::find(m_Active.begin(), m_Active.end(), window);
    if (found == m_Active.end())
        return;
    if (m_bBusy)
        m_ToRemove.push_back(window);
    else
        m_Active.erase(found);
}

void KestGuiManager::Update()
{
    // While this is set, AddWindow and RemoveWindow only fill their queues, so m_Active keeps its
    // size and order during the loop.
    m_bBusy = true;
    // A window opened by a tap joins at the end; one closed by a tap leaves at the end.
    for (size_t i = 0; i < m_Active.size(); ++i)
    {
        KestGuiWindow* window = m_Active[i];
        if (window->m_bHidden)
            continue;
        // A window closed by an earlier window's tap gets no touch in this pass.
        if (std::find(m_ToRemove.begin(), m_ToRemove.end(), window) != m_ToRemove.end())
            continue;
        // Every window updated here reads the same touch; none consumes it, so overlapping buttons
        // in two windows can both be tapped.
        window->Update(this);
    }
    m_bBusy = false;
    // Removals come before additions, so a window closed and reopened in one pass ends up active,
    // at the end of the list.
    for (KestGuiWindow* window : m_ToRemove)
    {
        std::vector<KestGuiWindow*>::iterator found = std::find(m_Active.begin(), m_Active.end(), window);
        if (found != m_Active.end())
            m_Active.erase(found);
    }
    // The busy flag is already clear, so AddWindow appends to m_Active and not to the list being
    // walked.
    for (KestGuiWindow* window : m_ToAdd)
        AddWindow(window);
    m_ToRemove.clear();
    m_ToAdd.clear();
}
