#pragma once
// A screen read as a player reads it, for the tests that play the sample: every text, icon and
// button drawn on the frame (shown, not paused, on the screen and changing pixels when hidden), where
// each lies, and whether any lies on another, runs out of what holds it or shows through a
// pop-up's panel. Two elements overlap only where both are seen: a text under a pop-up's solid
// panel is hidden there and lies on nothing.

#include "Main/ProgramPathSupport.h"

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestGame/GameStates/TutorialState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace SampleGame
{
/// One part of a screen: the nodes under root, and when given the panel they lie on (each of
/// them inside it, and nothing of another part seen through it).
struct LayoutPart
{
    LayoutPart() = default;
    LayoutPart(std::string partWhat, KestSceneNode* partRoot, KestSceneNode* partPanel = nullptr,
               std::string partSays = std::string())
        : what(std::move(partWhat)), root(partRoot), panel(partPanel), says(std::move(partSays))
    {
    }

    std::string what;
    KestSceneNode* root = nullptr;
    KestSceneNode* panel = nullptr;
    /// Words the part must show whole, when given: its drawn texts, in order, hold them.
    std::string says;
};

/// A text, icon or button drawn on the frame.
struct LaidOutElement
{
    std::string what;          // "the text \"Score\" ('scor')" or "the button 'home'"
    KestSceneNode* node = nullptr;
    KestSceneNode* button = nullptr;  // the button a text is written on, or null
    bool text = false;                // a text, an icon or a mark: something read, not pressed
    bool icon = false;                // a picture that stands for something (an icon)
    bool mark = false;                // a small picture of its own (a tick, a cross, a pointer)
    size_t part = 0;
    ScreenBox box;             // engine pixels: a text's printed box, a button's face
    ScreenBox printed;         // the same as laid out, before it is cut to the pixels it draws
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the same in frame pixels, cut to the frame
    std::vector<unsigned char> changed;  // per frame pixel of that box: 1 where hiding it changes the frame
    int changedPixels = 0;
};

/// The room a text keeps from a button not its own, in pixels of a 480-wide screen.
const float kLayoutGap = 4.0f;
/// The least height a text is drawn at to be read, in pixels of a 320-high screen (a capital's
/// height).
const float kReadableTextHeight = 6.0f;
/// The least contrast, as a ratio to 1, of small figures laid straight on the open scene (no
/// box of their own behind them), which changes under them from hunt to hunt.
const float kOpenSceneContrast = 4.5f;
/// The room a text written on a box keeps inside the box's edge (its border drawn 3 pixels
/// wide, then a pixel of the box's own ground), in pixels of a 480-wide screen.
const float kBoxMargin = 4.0f;

namespace LayoutDetail
{
/// Success when no fault was found, else every fault, one a line.
inline ::testing::AssertionResult Verdict(const std::vector<std::string>& faults)
{
    if (faults.empty())
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    for (const std::string& fault : faults)
        result << fault << "\n";
    return result;
}

inline std::string Name(KestSceneNode* node)
{
    const uint32_t code = node->GetName().code;
    std::string name;
    for (int shift = 0; shift <= 24; shift += 8)
    {
        const char c = char((code >> shift) & 0xFF);
        name += (c >= 32 && c < 127) ? c : '?';
    }
    return name;
}

/// Every line the text node prints, joined by a blank.
inline std::string AllText(KestSceneNode* node)
{
    const KestFontHandleBase* text = KestFontHandleBase::AsTextNode(node);
    std::string all;
    for (int i = 0; text && i < text->GetNumPrintCommands(); ++i)
    {
        const TextPrintCommand* line = text->GetPrintCommand(i);
        if (line && line->text && line->length > 0)
            all += (all.empty() ? "" : " ") + std::string(line->text, size_t(line->length));
    }
    return all;
}

/// Shown: whether it is drawn is for the frame to tell.
inline bool Shown(KestSceneNode* node) { return node->IsVisible(); }

/// The words of a text, one blank between each (as lines fitted to a box print them).
inline std::string Words(const std::string& text)
{
    std::string words;
    bool blank = false;
    for (char c : text)
    {
        if (c == ' ' || c == '\n' || c == '\t')
        {
            blank = true;
            continue;
        }
        if (blank && !words.empty())
            words += ' ';
        blank = false;
        words += c;
    }
    return words;
}

inline bool Overlap(const ScreenBox& a, const ScreenBox& b, float slack)
{
    return a.x0 + slack < b.x1 && b.x0 + slack < a.x1 && a.y0 + slack < b.y1 && b.y0 + slack < a.y1;
}

inline bool Inside(const ScreenBox& inner, const ScreenBox& outer, float slack)
{
    return inner.x0 >= outer.x0 - slack && inner.y0 >= outer.y0 - slack && inner.x1 <= outer.x1 + slack &&
           inner.y1 <= outer.y1 + slack;
}

inline std::string BoxText(const ScreenBox& box)
{
    char text[96];
    std::snprintf(text, sizeof(text), "(%.0f,%.0f - %.0f,%.0f)", box.x0, box.y0, box.x1, box.y1);
    return text;
}

/// A button's face: its idle picture when it has one; else the box of what it shows.
inline bool FaceOf(KestSceneNode* button, ScreenBox* out, bool* pictured = nullptr)
{
    // An idle face with nothing in it (a button that is only its icon) is no picture.
    KestSceneNode* idle = button->FindChild(TypeId('i', 'd', 'l', 'e'), 0, TypeId());
    ScreenBox idleBox;
    const bool idlePictured = idle && Shown(idle) && ScreenBoxOf(idle, &idleBox) && idleBox.Width() > 0.0f &&
                              idleBox.Height() > 0.0f;
    if (pictured)
        *pictured = idlePictured;
    if (idlePictured)
    {
        *out = idleBox;
        return true;
    }
    // Without a picture of its own: what it plays (a paused pop-up inside it is not shown).
    bool any = false;
    for (int i = 0; i < button->GetChildCount(); ++i)
    {
        KestSceneNode* child = button->GetChild(i);
        ScreenBox part;
        if (!child || !child->IsVisible() || child->GetState() != kSceneNodePlaying || !ScreenBoxOf(child, &part))
            continue;
        if (!any)
            *out = part;
        out->x0 = std::min(out->x0, part.x0);
        out->y0 = std::min(out->y0, part.y0);
        out->x1 = std::max(out->x1, part.x1);
        out->y1 = std::max(out->y1, part.y1);
        any = true;
    }
    return any || ScreenBoxOf(button, out);
}

/// A button's own mark: a node set beside a button (a child of the button's holder) on the
/// button's face, like a contract card's kind of hunt. Its pictures are marks read with the
/// button (as the card's pin is), not icons that want a label.
inline bool IsAButtonsMark(KestSceneNode* node)
{
    KestSceneNode* holder = node ? node->GetParent() : nullptr;
    ScreenBox box;
    if (!holder || !ScreenBoxOf(node, &box))
        return false;
    const float cx = 0.5f * (box.x0 + box.x1), cy = 0.5f * (box.y0 + box.y1);
    for (int i = 0; i < holder->GetChildCount(); ++i)
    {
        KestSceneNode* sibling = holder->GetChild(i);
        ScreenBox face;
        if (sibling && sibling != node && Shown(sibling) && *sibling->GetType() == *KestButton::StaticType() &&
            FaceOf(sibling, &face) && cx > face.x0 && cx < face.x1 && cy > face.y0 && cy < face.y1)
            return true;
    }
    return false;
}

inline void Collect(KestSceneNode* node, KestSceneNode* button, size_t part, std::vector<LaidOutElement>* out,
                    bool root = false)
{
    // A part's root may be a game state, which is a node that is not drawn itself.
    if (!node || (!root && !Shown(node)))
        return;
    if (*node->GetType() == *KestButton::StaticType())
    {
        LaidOutElement element;
        element.node = node;
        element.part = part;
        element.what = "the button '" + Name(node) + "'";
        if (FaceOf(node, &element.box))
            out->push_back(element);
        button = node;
    }
    else if (KestFontHandleBase::AsTextNode(node))
    {
        const std::string text = AllText(node);
        LaidOutElement element;
        element.node = node;
        element.button = button;
        element.text = true;
        element.part = part;
        element.what = "the text \"" + text + "\" ('" + Name(node) + "')";
        if (!text.empty() && ScreenBoxOf(node, &element.box))
            out->push_back(element);
    }
    else if (node->GetName() == TypeId('i', 'c', 'o', 'n') && node->GetChildCount() > 0 && !IsAButtonsMark(node))
    {
        // An icon (a creature's on a tally or a contract row, a reward's coin) is read like a word.
        LaidOutElement element;
        element.node = node;
        element.button = button;
        element.text = true;
        element.part = part;
        element.icon = true;
        element.what = "the icon in '" + (node->GetParent() ? Name(node->GetParent()) : std::string()) + "'";
        if (ScreenBoxOf(node, &element.box))
            out->push_back(element);
        return;
    }
    else if (!button && node->GetChildCount() == 0 && AsSpriteHandle(node))
    {
        // A small picture of its own (not a button's face, not a panel or a shade): a pass or
        // fail mark, a pointer. It must stand clear of the buttons and on the screen.
        LaidOutElement element;
        element.node = node;
        element.text = true;
        element.mark = true;
        element.part = part;
        element.what = "the picture '" + Name(node) + "'";
        KestGraphics* graphics = GetEngineGraphics();
        const float width = graphics ? float(graphics->GetScreenWidth(5)) : 480.0f;
        const float height = graphics ? float(graphics->GetScreenHeight(5)) : 320.0f;
        if (ScreenBoxOf(node, &element.box) && element.box.x1 - element.box.x0 <= width / 6.0f &&
            element.box.y1 - element.box.y0 <= height / 6.0f)
            out->push_back(element);
        return;
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
        Collect(node->GetChild(i), button, part, out);
}

/// The words of every shown text below node (a label an icon carries in its own picture).
inline std::string TextsBelow(KestSceneNode* node)
{
    std::string all;
    for (int i = 0; node && i < node->GetChildCount(); ++i)
    {
        KestSceneNode* child = node->GetChild(i);
        if (!child || !Shown(child) || child->GetState() == kSceneNodePaused)
            continue;
        const std::string own = KestFontHandleBase::AsTextNode(child) ? AllText(child) : std::string();
        const std::string below = TextsBelow(child);
        for (const std::string& words : {own, below})
            if (!words.empty())
                all += (all.empty() ? "" : " ") + words;
    }
    return all;
}

/// The box a text is written on: the shown picture 'box ' beside it or beside one of its holders
/// up to the button it is on (a HUD box, a gun's box), as a box on the screen. False when the
/// text lies on no such picture.
inline bool BoxUnder(KestSceneNode* text, KestSceneNode* button, ScreenBox* out)
{
    for (KestSceneNode* holder = text ? text->GetParent() : nullptr; holder; holder = holder->GetParent())
    {
        KestSceneNode* box = holder->FindChild(TypeId('b', 'o', 'x', ' '), 0, TypeId());
        if (box && box != text && Shown(box) && AsSpriteHandle(box) && ScreenBoxOf(box, out) && out->Width() > 0.0f &&
            out->Height() > 0.0f)
            return true;
        if (holder == button || !button)
            break;
    }
    return false;
}

inline bool IsAbove(KestSceneNode* ancestor, KestSceneNode* node)
{
    for (KestSceneNode* n = node ? node->GetParent() : nullptr; n; n = n->GetParent())
        if (n == ancestor)
            return true;
    return false;
}

/// Changed pixels of the element in the frame box (x0, y0)-(x1, y1) cut to its own.
inline int ChangedIn(const LaidOutElement& e, int x0, int y0, int x1, int y1)
{
    int count = 0;
    const int w = e.x1 - e.x0;
    for (int y = std::max(y0, e.y0); y < std::min(y1, e.y1); ++y)
        for (int x = std::max(x0, e.x0); x < std::min(x1, e.x1); ++x)
            count += e.changed[size_t(y - e.y0) * size_t(w) + size_t(x - e.x0)];
    return count;
}
}  // namespace LayoutDetail

/// A screen as drawn: the texts and buttons of its parts that the frame shows.
class ScreenLayout
{
public:
    /// Reads the screen as it stands (frames must be captured): each element is hidden in turn
    /// and the frame drawn again, with no time passing.
    ScreenLayout(ScriptedHunt& run, const std::vector<LayoutPart>& parts) : m_Parts(parts)
    {
        KestGraphics* graphics = GetEngineGraphics();
        m_Width = graphics ? float(graphics->GetScreenWidth(5)) : 0.0f;
        m_Height = graphics ? float(graphics->GetScreenHeight(5)) : 0.0f;
        std::vector<LaidOutElement> found;
        for (size_t p = 0; p < parts.size(); ++p)
            LayoutDetail::Collect(parts[p].root, nullptr, p, &found, true);
        // A node under the roots of two parts belongs to the first.
        std::vector<LaidOutElement> unique;
        for (LaidOutElement& element : found)
            if (std::none_of(unique.begin(), unique.end(),
                             [&](const LaidOutElement& other) { return other.node == element.node; }))
                unique.push_back(element);
        found.swap(unique);
        const Frame shown = run.Redraw();
        if (shown.Empty() || m_Width <= 0.0f)
            return;
        m_Shown = shown;
        m_Scale = float(shown.width) / m_Width;
        for (LaidOutElement& element : found)
        {
            element.x0 = std::max(0, int(std::floor(element.box.x0 * m_Scale)));
            element.y0 = std::max(0, int(std::floor(element.box.y0 * m_Scale)));
            element.x1 = std::min(shown.width, int(std::ceil(element.box.x1 * m_Scale)));
            element.y1 = std::min(shown.height, int(std::ceil(element.box.y1 * m_Scale)));
            if (element.x1 <= element.x0 || element.y1 <= element.y0)
                continue;
            element.printed = element.box;
            m_OnScreen.push_back(element);
            const bool visible = element.node->IsVisible();
            KestSceneNode::SetVisible(element.node, false);
            const Frame hidden = run.Redraw();
            KestSceneNode::SetVisible(element.node, visible);
            element.changed.assign(size_t(element.x1 - element.x0) * size_t(element.y1 - element.y0), 0);
            for (int y = element.y0; y < element.y1; ++y)
                for (int x = element.x0; x < element.x1; ++x)
                {
                    const unsigned char* a = shown.At(x, y);
                    const unsigned char* b = hidden.At(x, y);
                    if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) >= 24)
                    {
                        element.changed[size_t(y - element.y0) * size_t(element.x1 - element.x0) +
                                        size_t(x - element.x0)] = 1;
                        ++element.changedPixels;
                    }
                }
            // A few pixels of a box's edge are not an element a player sees.
            if (element.changedPixels < 4)
                continue;
            // Its box is what it draws: the pixels it changes (a button's paused pop-up, or a
            // part under a later panel, takes no room).
            int cx0 = element.x1, cy0 = element.y1, cx1 = element.x0, cy1 = element.y0;
            const int w = element.x1 - element.x0;
            for (int y = element.y0; y < element.y1; ++y)
                for (int x = element.x0; x < element.x1; ++x)
                    if (element.changed[size_t(y - element.y0) * size_t(w) + size_t(x - element.x0)])
                    {
                        cx0 = std::min(cx0, x);
                        cy0 = std::min(cy0, y);
                        cx1 = std::max(cx1, x + 1);
                        cy1 = std::max(cy1, y + 1);
                    }
            element.box = ScreenBox{float(cx0) / m_Scale, float(cy0) / m_Scale, float(cx1) / m_Scale, float(cy1) / m_Scale};
            m_Elements.push_back(std::move(element));
        }
        run.Redraw();
    }

    const std::vector<LaidOutElement>& Elements() const { return m_Elements; }
    size_t PartCount() const { return m_Parts.size(); }
    const LayoutPart& Part(size_t p) const { return m_Parts[p]; }

    /// A pop-up over a screen leaves the screen beneath drawn: of every other part, what lies
    /// on the screen beside the pop-up's panel, something is seen (a cover over the whole
    /// window, which blacks the screen out, fails).
    ::testing::AssertionResult LeavesBeneathDrawn(size_t popUp) const
    {
        ScreenBox panel;
        if (popUp >= m_Parts.size() || !m_Parts[popUp].panel || !ScreenBoxOf(m_Parts[popUp].panel, &panel))
            return ::testing::AssertionFailure() << "the pop-up has no panel to look beside";
        std::vector<std::string> faults;
        for (size_t p = 0; p < m_Parts.size(); ++p)
        {
            if (p == popUp)
                continue;
            std::vector<std::string> beside;
            bool seen = false;
            for (const LaidOutElement& e : m_OnScreen)
            {
                if (e.part != p || LayoutDetail::Overlap(e.box, panel, 0.0f))
                    continue;
                beside.push_back(e.what + " " + LayoutDetail::BoxText(e.box));
                seen = seen || Find(e.node) != nullptr;
            }
            if (beside.empty())
                faults.push_back(m_Parts[p].what + ": nothing of it lies beside the panel of " + m_Parts[popUp].what);
            else if (!seen)
                faults.push_back(m_Parts[p].what + ": nothing of it is drawn beside the panel of " + m_Parts[popUp].what +
                                 " (" + std::to_string(beside.size()) + " hidden, " + beside.front() + " the first)");
        }
        return LayoutDetail::Verdict(faults);
    }

    /// No part's panel lies across the border of another's: two panels lie apart, or one
    /// wholly on the other (a bubble half on the results' panel, half off, fails).
    ::testing::AssertionResult PanelsClearOfBorders() const
    {
        std::vector<std::string> faults;
        for (size_t a = 0; a < m_Parts.size(); ++a)
            for (size_t b = a + 1; b < m_Parts.size(); ++b)
            {
                ScreenBox pa, pb;
                if (!m_Parts[a].panel || !m_Parts[b].panel || !ScreenBoxOf(m_Parts[a].panel, &pa) ||
                    !ScreenBoxOf(m_Parts[b].panel, &pb))
                    continue;
                if (!LayoutDetail::Overlap(pa, pb, 0.0f) || LayoutDetail::Inside(pa, pb, 1.0f) ||
                    LayoutDetail::Inside(pb, pa, 1.0f))
                    continue;
                faults.push_back("the panel of " + m_Parts[a].what + " " + LayoutDetail::BoxText(pa) +
                                 " lies across the border of the panel of " + m_Parts[b].what + " " +
                                 LayoutDetail::BoxText(pb));
            }
        return LayoutDetail::Verdict(faults);
    }

    /// The place of a drawn element in its part, by the names of the nodes down to it
    /// ("page/tnam/name"): the same place on the same screen built anew.
    std::string PlaceOf(const LaidOutElement& e) const
    {
        std::string place;
        for (KestSceneNode* n = e.node; n && n != m_Parts[e.part].root; n = n->GetParent())
            place = LayoutDetail::Name(n) + (place.empty() ? "" : "/") + place;
        return m_Parts[e.part].what + ": " + place;
    }

    /// The drawn element of that node, or null.
    const LaidOutElement* Find(KestSceneNode* node) const
    {
        for (const LaidOutElement& element : m_Elements)
            if (element.node == node)
                return &element;
        return nullptr;
    }

    /// Nothing printed over anything: no two drawn elements seen in the same place (a text on
    /// its own button apart), nothing within a few pixels of a button not its own, every
    /// element whole on the screen, every text whole on its button and not cut short ("..."),
    /// every text on a box clear of the box's border, every icon labelled, every element of a
    /// part with a panel inside that panel, the words
    /// a part must say shown whole, and nothing of another part seen through a panel. Each
    /// fault is one line.
    ::testing::AssertionResult Tidy() const
    {
        std::vector<std::string> faults;
        const float slack = 1.0f;
        const ScreenBox screen{0.0f, 0.0f, m_Width, m_Height};
        std::vector<ScreenBox> panels(m_Parts.size());
        std::vector<bool> hasPanel(m_Parts.size(), false);
        for (size_t p = 0; p < m_Parts.size(); ++p)
            hasPanel[p] = m_Parts[p].panel && ScreenBoxOf(m_Parts[p].panel, &panels[p]);
        for (const LaidOutElement& e : m_Elements)
        {
            const std::string where = m_Parts[e.part].what + ": " + e.what + " " + LayoutDetail::BoxText(e.box);
            if (!LayoutDetail::Inside(e.box, screen, slack))
                faults.push_back(where + " runs off the screen");
            if (e.text && KestFontHandleBase::AsTextNode(e.node))
            {
                // "..." ends a text cut short, unless the words it stands for end so.
                const std::string text = LayoutDetail::AllText(e.node);
                const std::string& says = m_Parts[e.part].says;
                if (text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0 &&
                    (says.empty() || LayoutDetail::Words(says).find(LayoutDetail::Words(text)) == std::string::npos))
                    faults.push_back(where + " is cut short");
            }
            // A picture that stands for something says what: a label of its own, or a text beside
            // it (on its line, or just above or below it).
            if (e.icon && LayoutDetail::TextsBelow(e.node).empty() && !Labelled(e))
                faults.push_back(where + " has no label");
            ScreenBox face;
            bool pictured = false;
            if (e.button && LayoutDetail::FaceOf(e.button, &face, &pictured) && pictured &&
                !LayoutDetail::Inside(e.box, face, slack))
                faults.push_back(where + " runs off its button " + LayoutDetail::BoxText(face));
            // A text written on a box stands inside it, clear of its border.
            ScreenBox onto;
            if (e.text && KestFontHandleBase::AsTextNode(e.node) && LayoutDetail::BoxUnder(e.node, e.button, &onto))
            {
                const float margin = kBoxMargin * m_Width / 480.0f;
                const ScreenBox within{onto.x0 + margin, onto.y0 + margin, onto.x1 - margin, onto.y1 - margin};
                if (!LayoutDetail::Inside(e.box, within, 0.0f))
                    faults.push_back(where + " touches the border of its box " + LayoutDetail::BoxText(onto));
            }
            // Inside the panel, clear of its border.
            ScreenBox inner = panels[e.part];
            inner.x0 += 2.0f;
            inner.y0 += 2.0f;
            inner.x1 -= 2.0f;
            inner.y1 -= 2.0f;
            if (hasPanel[e.part] && !LayoutDetail::Inside(e.box, inner, slack))
                faults.push_back(where + " runs out of its panel " + LayoutDetail::BoxText(panels[e.part]));
            for (size_t p = 0; p < m_Parts.size(); ++p)
            {
                if (p == e.part || !hasPanel[p] || LayoutDetail::IsAbove(e.node, m_Parts[p].panel))
                    continue;
                const int seen = ChangedInBox(e, panels[p]);
                if (seen >= 4)
                    faults.push_back(where + " shows through the panel of " + m_Parts[p].what);
            }
        }
        for (size_t a = 0; a < m_Elements.size(); ++a)
            for (size_t b = a + 1; b < m_Elements.size(); ++b)
            {
                const LaidOutElement& ea = m_Elements[a];
                const LaidOutElement& eb = m_Elements[b];
                if (LayoutDetail::IsAbove(ea.node, eb.node) || LayoutDetail::IsAbove(eb.node, ea.node) ||
                    !LayoutDetail::Overlap(ea.box, eb.box, -kLayoutGap * m_Width / 480.0f))
                    continue;
                // A small picture is read with what it is drawn on: one on a button's face (a
                // card's pin), on an icon or on another picture is part of it. Beside a button,
                // or on a text, it is in the way.
                if (ea.mark || eb.mark)
                {
                    const LaidOutElement& mark = ea.mark ? ea : eb;
                    const LaidOutElement& other = ea.mark ? eb : ea;
                    if (other.mark || other.icon)
                        continue;
                    const float cx = 0.5f * (mark.box.x0 + mark.box.x1), cy = 0.5f * (mark.box.y0 + mark.box.y1);
                    if (!other.text && cx > other.box.x0 && cx < other.box.x1 && cy > other.box.y0 && cy < other.box.y1)
                        continue;
                }
                // A text wholly on a button's face is written on it (a card's lines on the card).
                if (ea.text != eb.text)
                {
                    const LaidOutElement& text = ea.text ? ea : eb;
                    const LaidOutElement& button = ea.text ? eb : ea;
                    if (LayoutDetail::Inside(text.box, button.box, 0.0f))
                        continue;
                }
                // Apart, but crowded: anything pressed against a button not its own.
                if (!LayoutDetail::Overlap(ea.box, eb.box, slack))
                {
                    if (!ea.text || !eb.text)
                        faults.push_back(m_Parts[ea.part].what + ": " + ea.what + " " + LayoutDetail::BoxText(ea.box) +
                                     " is pressed against " + (ea.part == eb.part ? "" : m_Parts[eb.part].what + ": ") +
                                     eb.what + " " + LayoutDetail::BoxText(eb.box));
                    continue;
                }
                const int x0 = std::max(ea.x0, eb.x0), y0 = std::max(ea.y0, eb.y0);
                const int x1 = std::min(ea.x1, eb.x1), y1 = std::min(ea.y1, eb.y1);
                // Both seen where their boxes meet.
                if (LayoutDetail::ChangedIn(ea, x0, y0, x1, y1) >= 2 && LayoutDetail::ChangedIn(eb, x0, y0, x1, y1) >= 2)
                    faults.push_back(m_Parts[ea.part].what + ": " + ea.what + " " + LayoutDetail::BoxText(ea.box) +
                                     " lies on " + (ea.part == eb.part ? "" : m_Parts[eb.part].what + ": ") + eb.what +
                                     " " + LayoutDetail::BoxText(eb.box));
            }
        // The words a part must show, whole: its drawn texts, in order, hold them.
        for (size_t p = 0; p < m_Parts.size(); ++p)
        {
            if (m_Parts[p].says.empty())
                continue;
            std::string shown;
            for (const LaidOutElement& e : m_Elements)
                if (e.part == p && KestFontHandleBase::AsTextNode(e.node))
                    shown += (shown.empty() ? "" : " ") + LayoutDetail::AllText(e.node);
            if (LayoutDetail::Words(shown).find(LayoutDetail::Words(m_Parts[p].says)) == std::string::npos)
                faults.push_back(m_Parts[p].what + ": \"" + m_Parts[p].says + "\" is not shown whole; it reads \"" +
                                 shown + "\"");
        }
        if (m_Elements.empty())
            faults.push_back("nothing of the screen is drawn");
        return LayoutDetail::Verdict(faults);
    }

    /// The height a drawn text's figures stand at, as laid out: a figure's glyph in its font
    /// at the text's scale (its printed box over its lines is the font's line), whatever letters
    /// it holds; 0 without a font.
    static float FigureHeight(const LaidOutElement& e)
    {
        const KestFontHandleBase* text = KestFontHandleBase::AsTextNode(e.node);
        const KestFontInfo* font = text ? text->GetFontInfo() : nullptr;
        const FontGlyph* figure = font ? font->FindGlyph('0') : nullptr;
        if (!figure || font->lineHeight <= 0)
            return 0.0f;
        // Its lines: the rows its commands print on (a text may print a command a letter).
        std::set<long> rows;
        for (int i = 0; i < text->GetNumPrintCommands(); ++i)
            if (const TextPrintCommand* command = text->GetPrintCommand(i))
                rows.insert(std::lround(command->y));
        const size_t lines = std::max<size_t>(1, rows.size());
        return e.printed.Height() / float(lines) * float(figure->height) / float(font->lineHeight);
    }

    /// Every drawn text reads: printed with figures at least least pixels high (of a 320-high
    /// screen; see FigureHeight) and set off from the ground it lies on (the brightness of its
    /// strokes, or of their outline, against that of the pixels around them, as a contrast
    /// ratio of at least ratio to 1: 3 for the words and figures of boxes and panels, more for
    /// small figures on the open scene). Each fault is one line.
    ::testing::AssertionResult Readable(float least = kReadableTextHeight, float ratio = 3.0f) const
    {
        std::vector<std::string> faults;
        const float k = m_Height / 320.0f;
        for (const LaidOutElement& e : m_Elements)
        {
            if (!e.text || !KestFontHandleBase::AsTextNode(e.node))
                continue;
            const std::string text = LayoutDetail::AllText(e.node);
            const std::string where = m_Parts[e.part].what + ": the text \"" + text + "\"";
            if (FigureHeight(e) < least * k - 0.25f)
                faults.push_back(where + " is printed with figures " + std::to_string(FigureHeight(e) / k) +
                                 " pixels high, under " + std::to_string(least));
            const float contrast = ContrastOf(e);
            if (contrast < ratio)
                faults.push_back(where + " stands out from its ground at " + std::to_string(contrast) + " to 1");
        }
        return LayoutDetail::Verdict(faults);
    }

private:
    /// A drawn text of the icon's part beside it: on its line to either side, a caption under
    /// it, or a heading just over it.
    bool Labelled(const LaidOutElement& icon) const
    {
        const float k = m_Width / 480.0f;
        for (const LaidOutElement& e : m_Elements)
        {
            if (e.part != icon.part || !KestFontHandleBase::AsTextNode(e.node))
                continue;
            const bool sameLine = e.box.y0 < icon.box.y1 && icon.box.y0 < e.box.y1;
            const bool sameColumn = e.box.x0 < icon.box.x1 && icon.box.x0 < e.box.x1;
            const float across = std::max(e.box.x0 - icon.box.x1, icon.box.x0 - e.box.x1);
            // Boxes run up the screen: a caption under the icon ends below the icon's bottom.
            const float under = icon.box.y0 - e.box.y1;
            const float over = e.box.y0 - icon.box.y1;
            if ((sameLine && across <= 48.0f * k) ||
                (sameColumn && ((under >= -1.0f && under <= 24.0f * k) || (over >= -1.0f && over <= 6.0f * k))))
                return true;
        }
        return false;
    }

    /// The contrast of a drawn text with its ground: the pixels of its box it leaves as they
    /// are make the ground (their middle brightness); of the pixels it draws, the one standing
    /// out most but for a tenth (edges blended with the ground) gives the ratio.
    float ContrastOf(const LaidOutElement& e) const
    {
        auto luminance = [](const unsigned char* c) {
            auto linear = [](unsigned char v) {
                const float s = float(v) / 255.0f;
                return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
            };
            return 0.2126f * linear(c[0]) + 0.7152f * linear(c[1]) + 0.0722f * linear(c[2]);
        };
        std::vector<float> ground, strokes;
        const int w = e.x1 - e.x0;
        for (int y = e.y0; y < e.y1; ++y)
            for (int x = e.x0; x < e.x1; ++x)
                (e.changed[size_t(y - e.y0) * size_t(w) + size_t(x - e.x0)] ? strokes : ground)
                    .push_back(luminance(m_Shown.At(x, y)));
        if (strokes.empty())
            return 0.0f;
        if (ground.empty())
            return 21.0f;
        std::nth_element(ground.begin(), ground.begin() + long(ground.size() / 2), ground.end());
        const float under = ground[ground.size() / 2];
        std::vector<float> ratios;
        for (float l : strokes)
            ratios.push_back((std::max(l, under) + 0.05f) / (std::min(l, under) + 0.05f));
        const size_t at = ratios.size() * 9 / 10;
        std::nth_element(ratios.begin(), ratios.begin() + long(at), ratios.end());
        return ratios[at];
    }

    int ChangedInBox(const LaidOutElement& e, const ScreenBox& box) const
    {
        return LayoutDetail::ChangedIn(e, int(std::ceil(box.x0 * m_Scale)), int(std::ceil(box.y0 * m_Scale)),
                                       int(std::floor(box.x1 * m_Scale)), int(std::floor(box.y1 * m_Scale)));
    }

    std::vector<LayoutPart> m_Parts;
    std::vector<LaidOutElement> m_Elements;
    std::vector<LaidOutElement> m_OnScreen;  // shown with a box on the screen, drawn or not
    Frame m_Shown;                           // the frame as read
    float m_Width = 0.0f;
    float m_Height = 0.0f;
    float m_Scale = 1.0f;
};

/// The screen's parts read and checked in one step.
inline ::testing::AssertionResult ScreenIsTidy(ScriptedHunt& run, const std::vector<LayoutPart>& parts)
{
    return ScreenLayout(run, parts).Tidy();
}
/// Every tree of nodes the renderer draws from (the top of each node in its layer lists), each
/// a part named by that top node: all the frame can show, whatever state or page holds it.
inline std::vector<LayoutPart> EveryDrawnTree()
{
    std::vector<LayoutPart> parts;
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics)
        return parts;
    std::set<KestSceneNode*> tops;
    for (uint32_t layer = 0; layer < uint32_t(kRenderLayerCount); ++layer)
    {
        RenderLayerList* list = graphics->GetLayerList(layer);
        if (!list)
            continue;
        KestScopedLock lock(list->GetLock());
        for (RenderNode* node : list->GetNodes())
        {
            KestSceneNode* top = node;
            while (top && top->GetParent())
                top = top->GetParent();
            if (top && tops.insert(top).second)
                parts.push_back({"the tree of '" + LayoutDetail::Name(top) + "'", top, nullptr});
        }
    }
    return parts;
}

/// A screen as read, kept as words once its nodes may be gone: each drawn element's place in
/// its part (see PlaceOf) with what it is.
struct ScreenReading
{
    explicit ScreenReading(const ScreenLayout& layout)
    {
        for (const LaidOutElement& e : layout.Elements())
            places.push_back({layout.PlaceOf(e), e.what});
    }
    std::vector<std::pair<std::string, std::string>> places;
};

/// The same screen reached two ways reads the same: every place where one draws something,
/// the other draws something too. Each place missing is one line.
inline ::testing::AssertionResult ReadsAlike(const ScreenReading& first, const std::string& firstWay,
                                             const ScreenReading& second, const std::string& secondWay)
{
    std::vector<std::string> faults;
    auto missing = [&](const ScreenReading& from, const std::string& fromWay, const ScreenReading& in,
                       const std::string& inWay) {
        for (const auto& place : from.places)
            if (std::none_of(in.places.begin(), in.places.end(), [&](const std::pair<std::string, std::string>& other) {
                    return other.first == place.first;
                }))
                faults.push_back(place.first + " (" + place.second + ") is drawn " + fromWay + ", not " + inWay);
    };
    missing(first, firstWay, second, secondWay);
    missing(second, secondWay, first, firstWay);
    return LayoutDetail::Verdict(faults);
}

/// What a screen drew, held weakly while the player goes on: once the screen is left, none of
/// it may still be drawn on the next one, except what lies under that screen's own parts.
class ScreenLeft
{
public:
    ScreenLeft(ScriptedHunt& run, const std::vector<LayoutPart>& parts)
    {
        const ScreenLayout layout(run, parts);
        for (const LaidOutElement& e : layout.Elements())
            m_Drawn.push_back({KestWeakRef<KestSceneNode>(e.node), layout.Part(e.part).what + ": " + e.what});
    }

    size_t DrawnCount() const { return m_Drawn.size(); }

    /// Each element of the screen left that the frame still shows is one line. What the next
    /// screen drew itself when last seen (nextBefore: what stays on every screen, a coin
    /// counter) is its own.
    ::testing::AssertionResult NothingLeftOn(ScriptedHunt& run, const std::vector<LayoutPart>& next,
                                             const ScreenLeft* nextBefore = nullptr) const
    {
        std::vector<LayoutPart> still;
        for (const Drawn& drawn : m_Drawn)
        {
            KestSceneNode* node = drawn.node.Get();
            if (!node || std::any_of(next.begin(), next.end(), [&](const LayoutPart& part) {
                    return part.root == node || LayoutDetail::IsAbove(part.root, node);
                }))
                continue;
            if (nextBefore && std::any_of(nextBefore->m_Drawn.begin(), nextBefore->m_Drawn.end(),
                                          [&](const Drawn& own) { return own.node.Get() == node; }))
                continue;
            still.push_back({drawn.what, node, nullptr});
        }
        if (still.empty())
            return ::testing::AssertionSuccess();
        const ScreenLayout now(run, still);
        if (now.Elements().empty())
            return ::testing::AssertionSuccess();
        ::testing::AssertionResult result = ::testing::AssertionFailure();
        for (const LaidOutElement& e : now.Elements())
            result << now.Part(e.part).what << " " << LayoutDetail::BoxText(e.box) << " is still drawn\n";
        return result;
    }

private:
    struct Drawn
    {
        KestWeakRef<KestSceneNode> node;
        std::string what;
    };
    std::vector<Drawn> m_Drawn;
};

/// The tutorial bubbles the player has dismissed: none may come back, on any screen after.
class DismissedBubbles
{
public:
    /// Reads the bubble drawn now and presses its frame's button as a player does (the last
    /// page's OK, else the arrow) until the tutorial has gone; false when there is no bubble
    /// or it does not go within a few presses.
    bool Dismiss(ScriptedHunt& run)
    {
        bool any = false;
        for (int press = 0; press < 8; ++press)
        {
            TutorialState* tutorial = run.Game() ? static_cast<TutorialState*>(run.Game()->FindTutorialState()) : nullptr;
            if (!tutorial || tutorial->IsDone())
                return any;
            // The page's words (the frame's buttons are the same on every bubble).
            const ScreenLayout bubble(run, {{"the bubble", tutorial->GetCurrentPage(), nullptr}});
            for (const LaidOutElement& e : bubble.Elements())
                if (e.text && !e.button)
                    m_Texts.push_back(LayoutDetail::AllText(e.node));
            const bool last = size_t(tutorial->GetTutorials().GetCurrentIndex() + 1) == tutorial->GetTutorials().GetCount();
            if (!run.TapNode(tutorial->GetFrameButton(last)))
                return false;
            any = true;
            run.Frames(40);
        }
        return run.Game() && !run.Game()->FindTutorialState();
    }

    const std::vector<std::string>& Texts() const { return m_Texts; }

    /// No text of a dismissed bubble is drawn on the frame now.
    ::testing::AssertionResult NoneCameBack(ScriptedHunt& run, const std::string& where) const
    {
        const ScreenLayout screen(run, EveryDrawnTree());
        for (const LaidOutElement& e : screen.Elements())
            if (e.text && std::find(m_Texts.begin(), m_Texts.end(), LayoutDetail::AllText(e.node)) != m_Texts.end())
                return ::testing::AssertionFailure() << where << ": the dismissed bubble " << e.what << " came back";
        return ::testing::AssertionSuccess();
    }

private:
    std::vector<std::string> m_Texts;
};
}  // namespace SampleGame

namespace SampleGame
{
/// Nothing behind a panel shows through it: the screen drawn as it stands and again with every
/// other tree the renderer draws hidden (the hunt, its HUD, the screen beneath), no time
/// passing; the panel's inside, clear of its rounded border, reads the same in both.
inline ::testing::AssertionResult NothingShowsThrough(ScriptedHunt& run, const std::string& what, KestSceneNode* panel)
{
    KestGraphics* graphics = GetEngineGraphics();
    ScreenBox box;
    if (!panel || !graphics || !ScreenBoxOf(panel, &box))
        return ::testing::AssertionFailure() << what << ": no panel on the screen";
    KestSceneNode* own = panel;
    while (own->GetParent())
        own = own->GetParent();
    const Frame shown = run.Redraw();
    std::vector<std::pair<KestSceneNode*, bool>> hidden;
    for (const LayoutPart& tree : EveryDrawnTree())
        if (tree.root != own)
        {
            hidden.push_back({tree.root, tree.root->IsVisible()});
            KestSceneNode::SetVisible(tree.root, false);
        }
    const Frame alone = run.Redraw();
    for (const auto& tree : hidden)
        KestSceneNode::SetVisible(tree.first, tree.second);
    run.Redraw();
    if (shown.Empty() || alone.Empty())
        return ::testing::AssertionFailure() << what << ": no frame";
    if (hidden.empty())
        return ::testing::AssertionFailure() << what << ": nothing else is drawn to look through the panel at";
    const float scale = float(shown.width) / float(graphics->GetScreenWidth(5));
    const float inset = 12.0f * float(graphics->GetScreenWidth(5)) / 480.0f;
    int changed = 0, total = 0;
    for (int y = std::max(0, int(std::ceil((box.y0 + inset) * scale))); y < std::min(shown.height, int((box.y1 - inset) * scale)); ++y)
        for (int x = std::max(0, int(std::ceil((box.x0 + inset) * scale))); x < std::min(shown.width, int((box.x1 - inset) * scale)); ++x)
        {
            const unsigned char* a = shown.At(x, y);
            const unsigned char* b = alone.At(x, y);
            ++total;
            changed += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) >= 24 ? 1 : 0;
        }
    // A few pixels of a border drawn softly apart: anything more is seen through the panel.
    if (total == 0 || float(changed) > 8.0f * scale * scale)
        return ::testing::AssertionFailure() << what << ": " << changed << " of the " << total
                                             << " pixels inside the panel " << LayoutDetail::BoxText(box)
                                             << " show what lies behind it";
    return ::testing::AssertionSuccess();
}
}  // namespace SampleGame

namespace SampleGame
{
/// The height a screen's smallest figures are printed at, in pixels of a 320-high screen: the
/// least figure height (ScreenLayout::FigureHeight) of the part's drawn texts that hold a
/// figure (on the HUD: the time, the score, the gun's rounds, the tallies); 0 when none is
/// drawn.
inline float SmallestFigures(ScriptedHunt& run, const LayoutPart& part)
{
    KestGraphics* graphics = GetEngineGraphics();
    const float k = graphics ? float(graphics->GetScreenHeight(5)) / 320.0f : 1.0f;
    const ScreenLayout screen(run, {part});
    float least = 0.0f;
    for (const LaidOutElement& e : screen.Elements())
    {
        const std::string text = e.text && KestFontHandleBase::AsTextNode(e.node) ? LayoutDetail::AllText(e.node) : "";
        const float height = ScreenLayout::FigureHeight(e) / k;
        if (text.find_first_of("0123456789") != std::string::npos && (least == 0.0f || height < least))
            least = height;
    }
    return least;
}
}  // namespace SampleGame
