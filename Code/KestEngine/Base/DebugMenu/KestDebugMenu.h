#pragma once
// The debug menu: lists the properties of registered nodes on screen and edits them.
//
// [SECTION] KestDebugMenuItem: one property line (name, value, bar) and its drag editing
// [SECTION] KestDebugMenuGroup: a property visitor that turns a node's properties into items
// [SECTION] KestDebugMenu: the engine's menu, its root group and layout
//
// The menu needs no code per node: a group visits its node's ordinary VisitProperties
// and makes one item per property. The engine owns one menu, built with the engine and
// initialised by the engine's Init. Nodes offered through AddNode are accepted but not
// listed, so the menu stays empty on screen; groups and items work the same when a
// caller fills them. Every text and bar is on render layer 31.

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/Misc/KestNode.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------
// [SECTION] KestDebugMenuItem
// ---------------------------------------------------------------------------

/// One property shown and edited by the debug menu.
class KestDebugMenuItem
{
public:
    enum Kind
    {
        kKindFloat = 0,
        kKindInteger = 1,
        kKindBool = 2,
        kKindText = 3,
        kKindByteCount = 4,
        kKindTime = 5,
    };
    /// Pixels of drag one step of an integer, bool, byte count or time takes.
    static const int kIntegerDragStep = 30;
    /// Pixels of drag one step of a float takes.
    static const int kFloatDragStep = 5;
    /// Characters of a property name shown (the end of a longer name).
    static const size_t kShownNameLength = 25;

    /// The text (font "Fonts//Tahoma14.fnt") and the bar (one rectangle, 200 x 10), hidden.
    KestDebugMenuItem();
    ~KestDebugMenuItem();

    /// The kinds, with the property's member and its range and step in its own type.
    void SetFloat(float* value, float minimum, float maximum, float step);
    /// bits 8, 32 or 64; signed or not.
    void SetInteger(void* value, int bits, bool isSigned, int64_t minimum, int64_t maximum, int64_t step);
    void SetUnsigned64(uint64_t* value, uint64_t minimum, uint64_t maximum, uint64_t step);
    void SetBool(bool* value, bool editable);
    void SetText(const char* text);
    void SetByteCount(uint64_t* value, uint64_t minimum, uint64_t maximum, uint64_t step);
    /// The member holds clock ticks; the range and step are seconds.
    void SetTime(int64_t* value, double minimum, double maximum, double step);

    /// Prints the property name (its last 25 characters when longer) as the first command.
    void SetName(const char* name);
    /// Shows (1) or hides (any other value) the text and bar; the scroll resets on a change.
    void SetVisible(int flag);
    /// Consumes whole steps of the drag (pixels, the remainder stays in drag) when the
    /// item is editable, then prints the value. Answers whether the value changed.
    bool Update(float& drag);

    int GetKind() const { return m_Kind; }
    int GetVisible() const { return m_Visible; }
    int GetScroll() const { return m_Scroll; }
    void SetScroll(int scroll) { m_Scroll = scroll; }
    KestFontHandle& GetText() { return m_TextHandle; }
    KestPrimitiveHandle& GetBar() { return m_Bar; }
    /// The value as the menu prints it.
    void FormatValue(char* out, size_t size) const;

    /// "%d" below 1024, then groups of three digits by powers of two (see the menu's notes).
    static void FormatByteCount(uint64_t value, char* out, size_t size);
    /// "%3.2f s" above a second, "%3.2f ms" above a millisecond, else "%3.2f us".
    static void FormatTime(double seconds, char* out, size_t size);

private:
    KestDebugMenuItem(const KestDebugMenuItem&) = delete;
    KestDebugMenuItem& operator=(const KestDebugMenuItem&) = delete;

    int64_t ReadInteger() const;
    void WriteInteger(int64_t value);

    int32_t m_Visible;
    KestFontHandle m_TextHandle;
    KestPrimitiveHandle m_Bar;
    int32_t m_Scroll;
    int32_t m_Kind;
    // Range and step in the property's own type; seconds for times.
    union Range
    {
        int64_t i;
        uint64_t u;
        double d;
    };
    Range m_Minimum;
    Range m_Maximum;
    Range m_Step;
    void* m_Value;
    const char* m_Text;
    int m_Bits;
    bool m_bSigned;
    bool m_bUnsigned64;
};

// ---------------------------------------------------------------------------
// [SECTION] KestDebugMenuGroup
// ---------------------------------------------------------------------------

/// A bar in the menu that shows one node's properties as items, with sub-groups.
class KestDebugMenuGroup : public PropertyVisitor
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'a', 't', 'r')

    KestDebugMenuGroup();
    ~KestDebugMenuGroup() override;

    bool IsReading() override { return false; }
    bool IsReadingBinary() override { return false; }
    void VisitCString(const TypeId* id, const char* name, const char* description, char* value) override;
    void VisitString(const TypeId* id, const char* name, const char* description, KestString* value) override;
    void VisitBool(const TypeId* id, const char* name, const char* description, bool* value, bool defaultValue,
                   bool readOnly) override;
    void VisitInt8(const TypeId* id, const char* name, const char* description, int8_t* value, int8_t defaultValue,
                   int8_t minimum, int8_t maximum, int8_t step) override;
    void VisitUInt8(const TypeId* id, const char* name, const char* description, uint8_t* value,
                    uint8_t defaultValue, uint8_t minimum, uint8_t maximum, uint8_t step) override;
    void VisitInt32(const TypeId* id, const char* name, const char* description, int32_t* value,
                    int32_t defaultValue, int32_t minimum, int32_t maximum, int32_t step) override;
    void VisitUInt32(const TypeId* id, const char* name, const char* description, uint32_t* value,
                     uint32_t defaultValue, uint32_t minimum, uint32_t maximum, uint32_t step) override;
    void VisitInt64(const TypeId* id, const char* name, const char* description, int64_t* value,
                    int64_t defaultValue, int64_t minimum, int64_t maximum, int64_t step) override;
    void VisitUInt64(const TypeId* id, const char* name, const char* description, uint64_t* value,
                     uint64_t defaultValue, uint64_t minimum, uint64_t maximum, uint64_t step) override;
    void VisitFloat(const TypeId* id, const char* name, const char* description, float* value, float defaultValue,
                    float minimum, float maximum, float step) override;
    void VisitByteCount(const TypeId* id, const char* name, const char* description, uint64_t* value,
                        uint64_t defaultValue, uint64_t minimum, uint64_t maximum, uint64_t step) override;
    void VisitTime(const TypeId* id, const char* name, const char* description, int64_t* value,
                   int64_t defaultValue, int64_t minimum, int64_t maximum) override;
    void VisitChildNode(const char* elementName, KestNode* node) override;
    void VisitReadOnlyCString(const TypeId* id, const char* name, const char* description,
                              const char* value) override;
    void VisitReadOnlyTime(const TypeId* id, const char* name, const char* description,
                           const int64_t* value) override;
    void VisitReadOnlyByteCount(const TypeId* id, const char* name, const char* description,
                                const uint64_t* value) override;

    /// Shows or hides the group; showing rebuilds the items from the node, hiding destroys them.
    void SetVisible(bool visible);
    /// Shows "-" (expanded) or "+" and spreads the change to the children and items.
    void SetExpanded(bool expanded);
    /// Destroys every item and every child group.
    void ClearItems();
    /// Places the label at (x, top) and the shown items and sub-groups one row each below
    /// it, sub-groups indented; answers the top of the next free row.
    float Layout(float x, float top, float rowHeight);

    void SetNode(KestNode* node) { m_Node = node; }
    KestNode* GetNode() const { return m_Node.Get(); }
    /// Takes ownership of a sub-group.
    void AddChildGroup(KestDebugMenuGroup* group) { m_Children.push_back(group); }
    bool IsVisible() const { return m_bVisible; }
    bool IsExpanded() const { return m_bExpanded; }
    int GetScroll() const { return m_Scroll; }
    size_t GetItemCount() const { return m_Items.size(); }
    KestDebugMenuItem* GetItem(size_t index) const { return index < m_Items.size() ? m_Items[index] : nullptr; }
    size_t GetChildGroupCount() const { return m_Children.size(); }
    KestFontHandle& GetLabel() { return m_Label; }
    KestPrimitiveHandle& GetBackground() { return m_Background; }

private:
    /// A new item with its name printed, its value printed, appended to the items.
    KestDebugMenuItem* NewItem(const char* name);
    void FinishItem(KestDebugMenuItem* item);

    KestFontHandle m_Label;
    KestPrimitiveHandle m_Background;
    KestStrongRef<KestNode> m_Node;
    std::vector<KestDebugMenuGroup*> m_Children;
    std::vector<KestDebugMenuItem*> m_Items;
    bool m_bExpanded;
    bool m_bVisible;
    int32_t m_Scroll;
};

// ---------------------------------------------------------------------------
// [SECTION] KestDebugMenu
// ---------------------------------------------------------------------------

/// The engine's debug menu.
class KestDebugMenu : public KestNode
{
public:
    /// Something the menu destroys with itself.
    class Registration
    {
    public:
        virtual ~Registration() {}
    };

    /// Builds the root group, visible and collapsed.
    KestDebugMenu();
    /// Destroys the registrations, then the root group.
    ~KestDebugMenu() override;

    /// Called once by the engine's Init: layout from the screen, the root label's font. Answers 1.
    virtual int Init();
    /// Offers a node to the menu; it is accepted but not listed. Answers 1.
    virtual int AddNode(KestNode* node)
    {
        (void)node;
        return 1;
    }
    virtual int AddNode(const char* name, KestNode* node)
    {
        (void)name;
        (void)node;
        return 1;
    }
    /// Takes ownership of a registration record.
    void AddRegistration(Registration* record) { m_Registrations.push_back(record); }

    KestDebugMenuGroup& GetRoot() { return m_Root; }
    /// The six layout values (30, 290, 450, 30, 5, 25 at construction).
    const int32_t* GetLayout() const { return m_Layout; }

private:
    int32_t m_Layout[6];
    KestDebugMenuGroup m_Root;
    std::vector<Registration*> m_Registrations;
};
