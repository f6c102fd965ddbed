#pragma once
// The engine GUI: a small screen-space interface that needs no scene-graph files.
//
// [SECTION] Widgets: the base (text and sprite), the vertical container, the button
// [SECTION] KestGuiWindow: a screen rectangle with a root widget
// [SECTION] KestGuiManager: the open windows, updated once per frame by the engine core
//
// Windows hold a tree of widgets; containers stack their children vertically; buttons
// show a text in the built-in font "Fonts//Tahoma14.fnt" and an optional sprite and
// call a function when they are tapped. Layout coordinates run from the top of the
// screen downwards; the texts and sprites are placed in the engine's bottom-up screen
// space. Screens build their windows and widgets as members and open and close the
// windows; the manager never owns a window.

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"

#include <cstdint>
#include <utility>
#include <vector>

struct TouchRecord;
class KestGuiButton;
class KestGuiManager;

// ---------------------------------------------------------------------------
// [SECTION] Widgets
// ---------------------------------------------------------------------------

/// Called when a button is tapped: (tap context, the button, touch x, touch y from the bottom).
typedef void (*KestGuiTapFunction)(int32_t context, KestGuiButton* button, float x, float y);

/// Alignment of a widget in its container.
enum KestGuiAlignment
{
    kGuiAlignLeft = 0,
    kGuiAlignRight = 1,
    kGuiAlignCentre = 2,
    kGuiAlignFullWidth = 3,
};

/// The base of all widgets: a text handle, a sprite handle and the tap function.
class KestGuiWidget
{
public:
    enum Kind
    {
        kKindContainer = 1,
        kKindButton = 2,
    };

    /// Loads the built-in font into the text handle (z 2, sort priority 99998, white tint).
    KestGuiWidget();
    virtual int GetKind() const = 0;
    virtual ~KestGuiWidget();
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    /// Places the widget in (x, y, width, height) (y from the top) and passes it the touch.
    virtual void Layout(int x, int y, int width, int height, int alignment, float touchX, float touchY, bool pressed,
                        bool released) = 0;

    /// Replaces the text (one print command).
    void SetText(const char* text);
    void SetTapFunction(KestGuiTapFunction function, int32_t context)
    {
        m_TapFunction = function;
        m_TapContext = context;
    }

    KestFontHandle m_Text;
    uint8_t m_NormalTextColour[4];
    uint8_t m_PressedTextColour[4];
    float m_NormalTextScale[2];
    float m_PressedTextScale[2];
    KestSpriteHandle m_Sprite;
    uint8_t m_NormalSpriteColour[4];
    uint8_t m_PressedSpriteColour[4];
    KestGuiTapFunction m_TapFunction;
    int32_t m_TapContext;
    bool m_bShowText;
    int32_t m_VerticalAdjust;
    int32_t m_Margin;
    bool m_bStretch;
    bool m_bPressed;

private:
    KestGuiWidget(const KestGuiWidget&) = delete;
    KestGuiWidget& operator=(const KestGuiWidget&) = delete;
};

/// Stacks its children vertically.
class KestGuiContainer : public KestGuiWidget
{
public:
    int GetKind() const override { return kKindContainer; }
    /// The widest child.
    int GetWidth() override;
    /// The sum of the children's heights.
    int GetHeight() override;
    void Layout(int x, int y, int width, int height, int alignment, float touchX, float touchY, bool pressed,
                bool released) override;

    /// Appends a child (not owned) with its alignment.
    void AddChild(KestGuiWidget* child, int alignment) { m_Children.push_back(std::make_pair(child, alignment)); }

private:
    std::vector<std::pair<KestGuiWidget*, int>> m_Children;
};

/// A text (and optional sprite) that calls its tap function when tapped.
class KestGuiButton : public KestGuiWidget
{
public:
    KestGuiButton();
    int GetKind() const override { return kKindButton; }
    /// max(30, text width + 2 x margin).
    int GetWidth() override;
    /// Text height + 2 x margin.
    int GetHeight() override;
    void Layout(int x, int y, int width, int height, int alignment, float touchX, float touchY, bool pressed,
                bool released) override;
};

// ---------------------------------------------------------------------------
// [SECTION] KestGuiWindow
// ---------------------------------------------------------------------------

/// A screen rectangle (y from the top) with a root widget, updated while open.
struct KestGuiWindow
{
    KestGuiWindow(int x, int y, int width, int height);

    /// Adds the window to the manager (the engine's when null) unless it is open.
    void Open(KestGuiManager* manager = nullptr);
    /// Removes the window from the manager (the engine's when null) when it is open.
    void Close(KestGuiManager* manager = nullptr);
    /// Reads touch 0 through the manager and lays the root (or alternative) widget out.
    void Update(KestGuiManager* manager);

    bool m_bOpen;
    int32_t m_X;
    int32_t m_Y;
    int32_t m_Width;
    int32_t m_Height;
    bool m_bWasDown;
    KestGuiWidget* m_Root;
    KestGuiWidget* m_Alternative;
    bool m_bHidden;
    /// With m_bSuppressArmed: a touch held when the window opens taps nothing.
    bool m_bSuppress;
    bool m_bSuppressArmed;
};

// ---------------------------------------------------------------------------
// [SECTION] KestGuiManager
// ---------------------------------------------------------------------------

/// Replaces the manager's touch query: (record, index, third, third).
typedef int (*KestGuiTouchOverride)(TouchRecord* record, int index, int third, int fourth);

/// The GUI manager: the engine core clears its busy flag at Init and updates it every frame.
class KestGuiManager
{
public:
    KestGuiManager() : m_bBusy(false), m_TouchOverride(nullptr) {}
    virtual ~KestGuiManager() {}

    /// Touch query: the override when set, else the IO system's GetTouch(record, index).
    virtual int GetTouch(TouchRecord* record, int index, int third);

    /// Updates every open window that is not hidden or being removed, then applies the
    /// removals and additions made meanwhile.
    virtual void Update();

    /// Joins the windows to add while updating, else the active ones.
    void AddWindow(KestGuiWindow* window);
    /// An active window goes to the windows to remove while updating, else leaves at once.
    void RemoveWindow(KestGuiWindow* window);
    const std::vector<KestGuiWindow*>& GetActiveWindows() const { return m_Active; }

    bool IsBusy() const { return m_bBusy; }
    void SetBusy(bool busy) { m_bBusy = busy; }
    void SetTouchOverride(KestGuiTouchOverride function) { m_TouchOverride = function; }

protected:
    std::vector<KestGuiWindow*> m_Active;
    std::vector<KestGuiWindow*> m_ToAdd;
    std::vector<KestGuiWindow*> m_ToRemove;
    KestFontHandle m_TextHandles[2];
    bool m_bBusy;
    KestGuiTouchOverride m_TouchOverride;
};
