/*
 * Shows node properties as rows of on-screen text and changes them by dragging. A group is itself
 * a property visitor: on becoming visible it has its node visit it, and the visited properties
 * become items bound to the addresses of the values. An item's Update turns drag into whole steps,
 * writes the limited result through that address and prints it again. Hiding a group deletes its
 * items and child groups, so the bound addresses are not kept while it is hidden. Visibility and
 * layout run down the tree of groups.
 */
#include "KestEngine/Base/DebugMenu/KestDebugMenu.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestTimer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
const char kDebugFont[] = "Fonts//Tahoma14.fnt";
const int kDebugLayer = 31;
const int kTextPriority = 99999;
// One less than the text's priority, which gives a bar and its text on the same layer a fixed
// order.
const int kBarPriority = 99998;

double TicksToSecondsHere(int64_t ticks)
{
    // Without an engine the timebase conversion is used, so times can still be formatted.
    EngineCore* engine = GetEngine();
    return engine ? engine->TicksToSeconds(ticks) : TimebaseTicksToSeconds(ticks);
}

int64_t SecondsToTicksHere(double seconds)
{
    EngineCore* engine = GetEngine();
    return engine ? engine->SecondsToTicks(seconds) : TimebaseSecondsToTicks(seconds);
}

int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum;
    // A sum overflows only when both operands have the same sign, so the sign of b tells which end
    // was crossed: the largest value plus 1 stays the largest value.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

int64_t SaturatingSub(int64_t a, int64_t b)
{
    int64_t difference;
    // Subtracting a negative number can only overflow upwards: 0 minus the smallest value gives
    // the largest value.
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return difference;
}
} // namespace

// ---------------------------------------------------------------------------
// KestDebugMenuItem
// ---------------------------------------------------------------------------

KestDebugMenuItem::KestDebugMenuItem()
    : m_Visible(0),
      m_Scroll(0),
      m_Kind(kKindText),
      m_Value(nullptr),
      m_Text(""),
      m_Bits(32),
      m_bSigned(true),
      m_bUnsigned64(false)
{
    // A new item is an empty text with step 0, which Update treats as not editable.
    m_Minimum.i = 0;
    m_Maximum.i = 1;
    m_Step.i = 0;
    // The remaining setup does not depend on graphics being there; without it the item just gets
    // no font or default primitive.
    if (KestGraphics* graphics = GetEngineGraphics())
    {
        graphics->CreateFont(KEST_ALLOC_TAG, kDebugFont, &m_TextHandle);
        graphics->CreateDefaultPrimitive(KEST_ALLOC_TAG, &m_Bar);
    }
    m_TextHandle.SetSortPriority(kTextPriority);
    m_TextHandle.SetRenderLayer(kDebugLayer);
    m_Bar.SetSortPriority(kBarPriority);
    m_Bar.SetRenderLayer(kDebugLayer);
    Primitive bar;
    bar.m_PrimType = kPrimRectangle;
    bar.GetPosition()[0] = 1.0f;  // the unit rectangle then spans 0 to 2 in x
    m_Bar.AddPrimitive(bar);
    m_Bar.SetGeometryDirty();
    // The rectangle spans 0 to 2 in x, so a scale of 200 makes the bar 400 wide, starting at the
    // item's position.
    m_Bar.SetScale(200.0f, 10.0f, 1.0f);
    m_TextHandle.SetTintColour(0.5f, 0.5f, 0.5f, 1.0f);
    m_Bar.SetTintColour(0.1f, 0.1f, 0.25f, 1.0f);
}

KestDebugMenuItem::~KestDebugMenuItem() {}

void KestDebugMenuItem::SetFloat(float* value, float minimum, float maximum, float step)
{
    m_Kind = kKindFloat;
    m_Value = value;
    // Limits and step go into the d member here; Update reads the same member for this kind, so
    // the two must be changed together.
    m_Minimum.d = minimum;
    m_Maximum.d = maximum;
    m_Step.d = step;
}

void KestDebugMenuItem::SetInteger(void* value, int bits, bool isSigned, int64_t minimum, int64_t maximum,
                                   int64_t step)
{
    m_Kind = kKindInteger;
    m_Value = value;
    // The width and sign must match the type behind value, because ReadInteger and WriteInteger
    // cast the untyped pointer by them.
    m_Bits = bits;
    m_bSigned = isSigned;
    m_bUnsigned64 = false;
    m_Minimum.i = minimum;
    m_Maximum.i = maximum;
    m_Step.i = step;
}

void KestDebugMenuItem::SetUnsigned64(uint64_t* value, uint64_t minimum, uint64_t maximum, uint64_t step)
{
    m_Kind = kKindInteger;
    m_Value = value;
    m_Bits = 64;
    m_bSigned = false;
    // Values above the signed 64-bit maximum would turn negative on the ordinary integer path, so
    // this flag sends reading, stepping and printing down an unsigned one.
    m_bUnsigned64 = true;
    m_Minimum.u = minimum;
    m_Maximum.u = maximum;
    m_Step.u = step;
}

void KestDebugMenuItem::SetBool(bool* value, bool editable)
{
    m_Kind = kKindBool;
    m_Value = value;
    m_Minimum.i = 0;
    m_Maximum.i = 1;
    // For a bool the step is merely an on/off switch for editing; its size is not used.
    m_Step.i = editable ? 1 : 0;
}

void KestDebugMenuItem::SetText(const char* text)
{
    m_Kind = kKindText;
    // Only the pointer is kept, so the text must live as long as the item. Null becomes an empty
    // text because FormatValue prints it with %s.
    m_Text = text ? text : "";
    m_Value = nullptr;
    m_Minimum.i = 0;
    m_Maximum.i = 1;
    m_Step.i = 0;  // texts are shown, never edited
}

void KestDebugMenuItem::SetByteCount(uint64_t* value, uint64_t minimum, uint64_t maximum, uint64_t step)
{
    m_Kind = kKindByteCount;
    m_Value = value;
    m_Minimum.u = minimum;
    m_Maximum.u = maximum;
    m_Step.u = step;
}

// The value is in ticks, while the limits and the step are in seconds.
void KestDebugMenuItem::SetTime(int64_t* value, double minimum, double maximum, double step)
{
    m_Kind = kKindTime;
    m_Value = value;
    m_Minimum.d = minimum;
    m_Maximum.d = maximum;
    m_Step.d = step;
}

void KestDebugMenuItem::SetName(const char* name)
{
    if (!name)
        name = "";
    const size_t length = std::strlen(name);
    // A long name keeps its end: the pointer skips the excess characters at the front, so no copy
    // is needed.
    const char* shown = length > kShownNameLength ? name + (length - kShownNameLength) : name;
    // This must be the first print command of the item, since Update later replaces the last one
    // and leaves the first alone.
    m_TextHandle.PrintAt(15.0f, 0.0f, 0.0f, "%s", shown);
}

void KestDebugMenuItem::SetVisible(int flag)
{
    // The scroll restarts only on a real change, so repeating the same flag does not disturb it.
    if (flag != m_Visible)
        m_Scroll = 0;
    m_Visible = flag;
    if (flag == 1)
    {
        m_TextHandle.Play();
        m_Bar.Play();
    }
    else
    {
        m_TextHandle.Pause();
        m_Bar.Pause();
    }
}

// Widens the value to 64 bits so that Update can step all these widths with one piece of code.
int64_t KestDebugMenuItem::ReadInteger() const
{
    switch (m_Bits)
    {
    case 8:
        return m_bSigned ? int64_t(*static_cast<int8_t*>(m_Value)) : int64_t(*static_cast<uint8_t*>(m_Value));
    case 64:
        return *static_cast<int64_t*>(m_Value);
    // Any width other than 8 or 64 is accessed as 32 bits, so a 16-bit property would need its own
    // case here and in WriteInteger.
    default:
        return m_bSigned ? int64_t(*static_cast<int32_t*>(m_Value)) : int64_t(*static_cast<uint32_t*>(m_Value));
    }
}

// The narrowing casts lose nothing as long as the item's limits fit the width, because Update
// applies those limits before writing.
void KestDebugMenuItem::WriteInteger(int64_t value)
{
    switch (m_Bits)
    {
    case 8:
        if (m_bSigned)
            *static_cast<int8_t*>(m_Value) = int8_t(value);
        else
            *static_cast<uint8_t*>(m_Value) = uint8_t(value);
        break;
    case 64:
        *static_cast<int64_t*>(m_Value) = value;
        break;
    default:
        if (m_bSigned)
            *static_cast<int32_t*>(m_Value) = int32_t(value);
        else
            *static_cast<uint32_t*>(m_Value) = uint32_t(value);
        break;
    }
}

void KestDebugMenuItem::FormatByteCount(uint64_t v, char* out, size_t size)
{
    // Groups are decimal and the lower ones are padded to three digits: 1500042 prints as
    // 1,500,042. The branch limits are powers of 1024 and keep the leading group small enough for
    // %d.
    const uint64_t k = 1000;
    if (v < 1024)
        std::snprintf(out, size, "%d", int(v));
    else if (v < (uint64_t(1) << 20))
        std::snprintf(out, size, "%d,%03d", int(v / k), int(v % k));
    else if (v < (uint64_t(1) << 30))
        std::snprintf(out, size, "%d,%03d,%03d", int(v / (k * k)), int((v / k) % k), int(v % k));
    else if (v < (uint64_t(1) << 40))
        std::snprintf(out, size, "%d,%03d,%03d,%03d", int(v / (k * k * k)), int((v / (k * k)) % k),
                      int((v / k) % k), int(v % k));
    else
        // The leading group is printed whole: it may exceed what an int holds.
        std::snprintf(out, size, "%" PRIu64 ",%03d,%03d,%03d,%03d", v / (k * k * k * k), int((v / (k * k * k)) % k),
                      int((v / (k * k)) % k), int((v / k) % k), int(v % k));
}

void KestDebugMenuItem::FormatTime(double seconds, char* out, size_t size)
{
    // The comparisons are strict: 0.25 prints as 250.00 ms, exactly 1 second as 1000.00 ms, and
    // zero as 0.00 us.
    if (seconds > 1.0)
        std::snprintf(out, size, "%3.2f s", seconds);
    else if (seconds * 1000.0 > 1.0)
        std::snprintf(out, size, "%3.2f ms", seconds * 1000.0);
    else
        std::snprintf(out, size, "%3.2f us", seconds * 1000000.0);
}

// Kinds other than text read through m_Value, so it must point at a live value. Output longer than
// size is cut off by snprintf.
void KestDebugMenuItem::FormatValue(char* out, size_t size) const
{
    switch (m_Kind)
    {
    case kKindFloat:
        std::snprintf(out, size, "%.2f", double(*static_cast<float*>(m_Value)));
        break;
    case kKindInteger:
        if (m_bUnsigned64)
            std::snprintf(out, size, "%" PRIu64, *static_cast<uint64_t*>(m_Value));
        else
            std::snprintf(out, size, "%" PRId64, ReadInteger());
        break;
    case kKindBool:
        std::snprintf(out, size, "%s", *static_cast<bool*>(m_Value) ? "true" : "false");
        break;
    case kKindByteCount:
        FormatByteCount(*static_cast<uint64_t*>(m_Value), out, size);
        break;
    case kKindTime:
        FormatTime(TicksToSecondsHere(*static_cast<int64_t*>(m_Value)), out, size);
        break;
    default:
        std::snprintf(out, size, "%s", m_Text);
        break;
    }
}

// Takes the part of drag it uses out of the caller's variable and leaves the rest to build up over
// later calls. The value text is printed again even when nothing changed. Returns true only if the
// value differs afterwards, so dragging against a limit gives false.
bool KestDebugMenuItem::Update(float& drag)
{
    bool changed = false;
    // A zero step makes the item read-only. Texts have a null value as well, so they never reach
    // the switch.
    const bool editable = m_Kind == kKindFloat ? m_Step.d != 0.0 : m_Step.i != 0;
    if (editable && m_Value)
    {
        const float whole = float(kIntegerDragStep);
        switch (m_Kind)
        {
        case kKindInteger:
            if (m_bUnsigned64)
            {
                uint64_t v = *static_cast<uint64_t*>(m_Value);
                const uint64_t before = v;
                // A drag of 2.5 times the drag step moves the value twice and leaves half a step
                // in drag. A drag of exactly one step does not move it yet.
                while (drag > whole)
                {
                    // The room up to the maximum is checked first because v + step could wrap.
                    // With maximum 10, v 8 and step 5 the room is 2, so v becomes 10.
                    v = (m_Maximum.u - v < m_Step.u) ? m_Maximum.u : std::min(m_Maximum.u, v + m_Step.u);
                    drag -= whole;
                }
                while (drag < -whole)
                {
                    // The step shrinks to the distance from the minimum: with minimum 10, v 12 and
                    // step 5, only 2 is taken off. If v is already below the minimum, 0 is used,
                    // as the unsigned difference would wrap.
                    v -= std::min(v >= m_Minimum.u ? v - m_Minimum.u : 0, m_Step.u);
                    drag += whole;
                }
                *static_cast<uint64_t*>(m_Value) = v;
                changed = v != before;
            }
            else
            {
                int64_t v = ReadInteger();
                const int64_t before = v;
                while (drag > whole)
                {
                    // Saturation matters when the maximum lies near the end of the 64-bit range,
                    // where a plain sum would overflow before min could limit it.
                    v = std::min(m_Maximum.i, SaturatingAdd(v, m_Step.i));
                    drag -= whole;
                }
                while (drag < -whole)
                {
                    // A value below the minimum is lifted to it: with v -5, minimum 0 and step 1
                    // the smaller amount is -5, and -5 - (-5) gives 0.
                    v = SaturatingSub(v, std::min(SaturatingSub(v, m_Minimum.i), m_Step.i));
                    drag += whole;
                }
                WriteInteger(v);
                changed = v != before;
            }
            break;
        case kKindFloat:
        {
            float* value = static_cast<float*>(m_Value);
            const float before = *value;
            const float step = float(m_Step.d);
            // Floats have a drag step of their own, so their drag speed can be tuned apart from
            // the other kinds.
            while (drag > float(kFloatDragStep))
            {
                *value = std::min(float(m_Maximum.d), *value + step);
                drag -= float(kFloatDragStep);
            }
            while (drag < -float(kFloatDragStep))
            {
                *value = std::max(float(m_Minimum.d), *value - step);
                drag += float(kFloatDragStep);
            }
            changed = *value != before;
            break;
        }
        case kKindBool:
        {
            bool* value = static_cast<bool*>(m_Value);
            const bool before = *value;
            // The direction picks the state instead of toggling it, so a long drag cannot make it
            // flicker. The whole drag is dropped because further steps would change nothing.
            if (drag > whole)
            {
                *value = true;
                drag = 0.0f;
            }
            else if (drag < -whole)
            {
                *value = false;
                drag = 0.0f;
            }
            changed = *value != before;
            break;
        }
        case kKindByteCount:
        {
            uint64_t* value = static_cast<uint64_t*>(m_Value);
            const uint64_t before = *value;
            while (drag > whole)
            {
                *value = (m_Maximum.u - std::min(*value, m_Maximum.u) < m_Step.u) ? m_Maximum.u : *value + m_Step.u;
                drag -= whole;
            }
            while (drag < -whole)
            {
                *value -= std::min(*value >= m_Minimum.u ? *value - m_Minimum.u : 0, m_Step.u);
                drag += whole;
            }
            changed = *value != before;
            break;
        }
        case kKindTime:
        {
            int64_t* value = static_cast<int64_t*>(m_Value);
            const int64_t before = *value;
            while (drag > whole)
            {
                // The limit is applied in seconds and the result converted back to ticks, as the
                // item's limits are kept in seconds.
                const double s = std::min(m_Maximum.d, TicksToSecondsHere(*value) + m_Step.d);
                *value = SecondsToTicksHere(s);
                drag -= whole;
            }
            while (drag < -whole)
            {
                const double s = TicksToSecondsHere(*value);
                *value -= SecondsToTicksHere(std::min(s - m_Minimum.d, m_Step.d));
                drag += whole;
            }
            changed = *value != before;
            break;
        }
        default:
            break;
        }
    }

    // Holds 63 characters and the terminator; longer texts are shown cut off.
    char text[64];
    FormatValue(text, sizeof(text));
    // The name is command one and the old value command two. On the first call there is only the
    // name, so nothing is removed; without this check the name would be lost.
    if (m_TextHandle.GetNumPrintCommands() > 1)
        m_TextHandle.RemoveLastPrintCommand();
    m_TextHandle.PrintAt(200.0f, 0.0f, 0.0f, "%s", text);
    return changed;
}

// ---------------------------------------------------------------------------
// KestDebugMenuGroup
// ---------------------------------------------------------------------------

KestDebugMenuGroup::KestDebugMenuGroup() : m_bExpanded(false), m_bVisible(false), m_Scroll(0)
{
    // A new group starts hidden and collapsed, and its node is not visited until SetVisible shows
    // it.
    m_Label.SetTintColour(0.5f, 0.5f, 0.5f, 1.0f);
    m_Background.SetTintColour(0.1f, 0.1f, 0.25f, 1.0f);
}

KestDebugMenuGroup::~KestDebugMenuGroup()
{
    ClearItems();
}

// The group owns its items and children. Deleting a child runs its destructor, which clears the
// levels below, so pointers to any of them are invalid afterwards.
void KestDebugMenuGroup::ClearItems()
{
    for (KestDebugMenuItem* item : m_Items)
        delete item;
    m_Items.clear();
    for (KestDebugMenuGroup* child : m_Children)
        delete child;
    m_Children.clear();
}

void KestDebugMenuGroup::SetVisible(bool visible)
{
    // Building and clearing happen only on a change, but the loops at the end always run.
    // SetExpanded relies on this when it calls with the current visibility to pass on a new
    // expanded state.
    if (visible != m_bVisible)
    {
        m_Scroll = 0;
        if (visible)
        {
            m_Label.Play();
            m_Background.Play();
            if (KestNode* node = m_Node.Get())
            {
                // Cleared first, so that visiting again cannot add the rows twice.
                ClearItems();
                node->VisitProperties(this);
            }
        }
        else
        {
            // After this the loops below have nothing left to walk, so the hidden state needs no
            // passing on.
            ClearItems();
            m_Label.Pause();
            m_Background.Pause();
        }
    }
    m_bVisible = visible;
    // Items are built even for a collapsed group; they are then paused and start playing once it
    // is expanded.
    const bool shown = m_bVisible && m_bExpanded;
    for (KestDebugMenuGroup* child : m_Children)
        child->SetVisible(shown);
    for (KestDebugMenuItem* item : m_Items)
        item->SetVisible(shown ? 1 : 0);
}

void KestDebugMenuGroup::SetExpanded(bool expanded)
{
    m_bExpanded = expanded;
    // The sign is printed only once the label has left the stopped state, so a group should be
    // shown before it is first expanded or collapsed.
    if (m_Label.GetState() != kSceneNodeStopped)
    {
        // With more than one print command the last is taken for the old sign and replaced; a
        // single one is left in place.
        if (m_Label.GetNumPrintCommands() > 1)
            m_Label.RemoveLastPrintCommand();
        m_Label.PrintAt(10.0f, 0.0f, 0.0f, "%s", expanded ? "-" : "+");
    }
    SetVisible(m_bVisible);
}

// Places the label and the rows from top downwards and returns the y of the next free row. With
// top 100, row height 20 and two items, the label is at 100, the items at 80 and 60, and the
// result is 40. A collapsed group takes one row and returns 80.
float KestDebugMenuGroup::Layout(float x, float top, float rowHeight)
{
    m_Label.SetPosition(x, top, 0.0f);
    float y = top - rowHeight;
    if (!m_bVisible || !m_bExpanded)
        return y;
    for (KestDebugMenuItem* item : m_Items)
    {
        item->GetText().SetPosition(x + 20.0f, y, 0.0f);
        // The bar shares the text's x and y and is set apart from it in z.
        item->GetBar().SetPosition(x + 20.0f, y, -0.5f);
        y -= rowHeight;
    }
    for (KestDebugMenuGroup* child : m_Children)
        y = child->Layout(x + 20.0f, y, rowHeight);
    return y;
}

// Sets the name at once because the value must be printed after it. The caller binds a value and
// then hands the item to FinishItem, which stores it.
KestDebugMenuItem* KestDebugMenuGroup::NewItem(const char* name)
{
    KestDebugMenuItem* item = new KestDebugMenuItem();
    item->SetName(name);
    return item;
}

void KestDebugMenuGroup::FinishItem(KestDebugMenuItem* item)
{
    float drag = 0.0f;
    // A zero drag edits nothing but prints the first value text. The value must already be bound,
    // since this call reads it.
    item->Update(drag);
    m_Items.push_back(item);
}

void KestDebugMenuGroup::VisitCString(const TypeId* id, const char* name, const char* description, char* value)
{
    (void)id;
    (void)description;
    KestDebugMenuItem* item = NewItem(name);
    // C strings are shown as plain text even through this non-const entry, because texts have no
    // editing path.
    item->SetText(value);
    FinishItem(item);
}

void KestDebugMenuGroup::VisitString(const TypeId* id, const char* name, const char* description, KestString* value)
{
    (void)id;
    (void)description;
    KestDebugMenuItem* item = NewItem(name);
    // The item points into the string's own buffer, so the string must not be changed or destroyed
    // while the row exists.
    item->SetText(value ? value->CStr() : "");
    FinishItem(item);
}

void KestDebugMenuGroup::VisitBool(const TypeId* id, const char* name, const char* description, bool* value,
                                   bool defaultValue, bool readOnly)
{
    (void)id;
    (void)description;
    (void)defaultValue;
    KestDebugMenuItem* item = NewItem(name);
    item->SetBool(value, !readOnly);
    FinishItem(item);
}

void KestDebugMenuGroup::VisitInt8(const TypeId* id, const char* name, const char* description, int8_t* value,
                                   int8_t defaultValue, int8_t minimum, int8_t maximum, int8_t step)
{
    (void)id;
    (void)description;
    (void)defaultValue;
    KestDebugMenuItem* item = NewItem(name);
    // The 8-bit limits widen to 64 bits without loss, and the width argument makes reads and
    // writes touch a single byte.
    item->SetInteger(value, 8, true, minimum, maximum, step);
    FinishItem(item);
}

void KestDebugMenuGroup::VisitUInt8(const TypeId* id, const char* name, const char* description, uint8_t* value,
                                    uint8_t defaultValue, uint8_t minimum, uint8_t maximum, uint8_t step)
{
    (void)id;
    (void)description;
    (void)defaultValue;
    KestDebugMenuItem* item = NewItem(name);
    item->SetInteger(value, 8, false, minimum, maximum, step);
    FinishItem(item);
}

void KestDebugMenuGroup::VisitInt32(const TypeId* id, const char* name, const char* description, int32_t* value,
                                    int32_t defaultValue, int32_t minimum, int32_t maximum, int32_t step)
{
    (void)id;
    (void)description;
    (void)defaultValue;
    KestDebugMenuItem* item = NewItem(name);
    // The property's own step is passed on, so a node makes a number read-only by giving a step of
    // 0.
    item->SetInteger(value, 32, true, minimum, maximum, step);
    FinishItem(item);
}

void KestDebugMenuGroup::VisitUInt32(const TypeId* id, const char* name, const char* description, uint32_t* value,
                                     uint32_t defaultValue, uint32_t minimum, uint32_t maximum, uint32_t step)
{
    (void)id;
    (void)description;
    (void)defaultValue;
    KestDebugMenuItem* item = NewItem(name);
    // Unsigned 32-bit limits fit in a signed 64-bit number, so no separate unsigned path is needed
    // as it is for VisitUInt64.
    item->SetInteger(value, 32, false, minimum, maximum, step);
    FinishItem(item);
}

void KestDebugMenuGroup::VisitInt64(const TypeId* id, const char* name, const char* description, int64_t* value,
                                    int64_t defaultValue, int64_t minimum, int64_t maximum, int64_t step)
{
    (void)id;
    (void)description;
    (void)defaultValue;
    KestDebugMenuItem* item = NewItem(name);
    item->SetInteger(value, 64, true, minimum, maximum, step);
    FinishItem(item);
}

void KestDebugMenuGroup::VisitUInt64(const TypeId* id, const char* name, const char* description, uint64_t* value,
                                     uint64_t defaultValue, uint64_t minimum, uint64_t maximum, uint64_t step)
{
    (void)id;
    (void)description;
    (void)defaultValue;
    KestDebugMenuItem* item = NewItem(name);
    item->SetUnsigned64(value, minimum, maximum, step);
    FinishItem(item);
}

void KestDebugMenuGroup::VisitFloat(const TypeId* id, const char* name, const char* description, float* value,
                                    float defaultValue, float minimum, float maximum, float step)
{
    (void)id;
    (void)description;
    (void)defaultValue;
    KestDebugMenuItem* item = NewItem(name);
    item->SetFloat(value, minimum, maximum, step);
    FinishItem(item);
}

void KestDebugMenuGroup::VisitByteCount(const TypeId* id, const char* name, const char* description, uint64_t* value,
                                        uint64_t defaultValue, uint64_t minimum, uint64_t maximum, uint64_t step)
{
    (void)id;
    (void)description;
    (void)defaultValue;
    KestDebugMenuItem* item = NewItem(name);
    item->SetByteCount(value, minimum, maximum, step);
    FinishItem(item);
}

void KestDebugMenuGroup::VisitTime(const TypeId* id, const char* name, const char* description, int64_t* value,
                                   int64_t defaultValue, int64_t minimum, int64_t maximum)
{
    (void)id;
    (void)description;
    (void)defaultValue;
    // Times come without a step, so the item shows them and leaves them as they are.
    KestDebugMenuItem* item = NewItem(name);
    // The limits arrive in ticks, but SetTime expects seconds.
    item->SetTime(value, TicksToSecondsHere(minimum), TicksToSecondsHere(maximum), 0.0);
    FinishItem(item);
}

// Child nodes add no rows here, so visiting a node lists its own properties and does not descend.
void KestDebugMenuGroup::VisitChildNode(const char* elementName, KestNode* node)
{
    (void)elementName;
    (void)node;
}

void KestDebugMenuGroup::VisitReadOnlyCString(const TypeId* id, const char* name, const char* description,
                                              const char* value)
{
    (void)id;
    (void)description;
    KestDebugMenuItem* item = NewItem(name);
    item->SetText(value);
    FinishItem(item);
}

void KestDebugMenuGroup::VisitReadOnlyTime(const TypeId* id, const char* name, const char* description,
                                           const int64_t* value)
{
    (void)id;
    (void)description;
    KestDebugMenuItem* item = NewItem(name);
    const double seconds = value ? TicksToSecondsHere(*value) : 0.0;
    // Read-only: the item never writes through the pointer (its step is 0).
    item->SetTime(const_cast<int64_t*>(value), seconds, seconds, 0.0);
    FinishItem(item);
}

void KestDebugMenuGroup::VisitReadOnlyByteCount(const TypeId* id, const char* name, const char* description,
                                                const uint64_t* value)
{
    (void)id;
    (void)description;
    KestDebugMenuItem* item = NewItem(name);
    const uint64_t current = value ? *value : 0;
    // The zero step keeps Update from writing through the cast pointer, while the row still
    // follows the value because each print reads it again.
    item->SetByteCount(const_cast<uint64_t*>(value), current, current, 0);
    FinishItem(item);
}

// ---------------------------------------------------------------------------
// KestDebugMenu
// ---------------------------------------------------------------------------

KestDebugMenu::KestDebugMenu()
{
    const int32_t layout[6] = {30, 290, 450, 30, 5, 25};
    // The size comes from m_Layout, so the local array must have at least as many bytes as the
    // member.
    std::memcpy(m_Layout, layout, sizeof(m_Layout));
    // The root is shown before its expanded state is set because SetExpanded prints no sign on a
    // stopped label.
    m_Root.SetVisible(true);
    m_Root.SetExpanded(false);
}

KestDebugMenu::~KestDebugMenu()
{
    // The menu owns its registration records; the root group frees its own tree when it is
    // destroyed.
    for (Registration* record : m_Registrations)
        delete record;
    m_Registrations.clear();
}

int KestDebugMenu::Init()
{
    KestGraphics* graphics = GetEngineGraphics();
    if (graphics)
    {
        // These replace the defaults 290 and 450, which are what a screen of 480 by 320 would
        // give. Without graphics the defaults stay in use.
        m_Layout[1] = graphics->GetScreenHeight(5) - 30;
        m_Layout[2] = graphics->GetScreenWidth(5) - 30;
        graphics->CreateFont(KEST_ALLOC_TAG, kDebugFont, &m_Root.GetLabel());
    }
    m_Root.GetLabel().SetSortPriority(kTextPriority);
    m_Root.GetLabel().SetRenderLayer(kDebugLayer);
    return 1;
}
