#pragma once
// Tutorial pages and their library.
//
// [SECTION] TutorialPage: one page (playing-arena layer, anchored layout, 'next'/'okay'/'hide',
//           an optional message filter)
// [SECTION] Tutorial: one "Tutorial" element of the library, which creates its page
// [SECTION] Tutorials: the pages read from "<dir>/Tutorials.xml" (a descriptive node file)
//
// A page with a filter (state name, sender, message) swallows, through the game's message
// filters, every message offered to them except that exact triple; the triple completes the
// page. Game-specific pages register in NodeTypeRegistry<TutorialPage> under {hash of their
// class name, 0}.

#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

#include <string>
#include <vector>

class GameState;
class TutorialState;

// ---------------------------------------------------------------------------
// [SECTION] TutorialPage
// ---------------------------------------------------------------------------

class TutorialPage : public KestSceneNode
{
public:
    enum
    {
        /// Longest page name or path (the 256-byte buffers).
        kNameMax = 255,
    };

    TutorialPage();
    ~TutorialPage() override;
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    /// 'rel ' of 'hide' pauses the page, of 'next' / 'okay' sets that flag (1); else the node's.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    /// Reads "<dir>PlayingArena.xml" and the anchored layout of dir, hides the page, keeps the
    /// blocking flag and the filter. 1.
    virtual int Load(const char* dir, int depthOffset, bool blockLowerLayers, const char* filterStateName,
                     const TypeId& filterSender, const TypeId& filterMessage);
    /// Plays the anchored nodes and the arena, slides the page in. 1.
    virtual int Show();
    /// 0 once 'next' or 'okay' was pressed (or the filter saw its message), else 1.
    virtual int Update();
    virtual void SlideIn(bool immediate);
    virtual void SlideOut(bool immediate);
    /// The page to show next instead of the following one; null here.
    virtual const char* GetNextPageName() { return nullptr; }
    virtual bool LocksControls() { return false; }
    virtual bool LocksZoom() { return false; }
    virtual bool BlocksAiming() { return false; }
    virtual bool BlocksZoom() { return false; }
    /// Leaving this page ends the tutorial; false here.
    virtual bool EndsTutorial() { return false; }
    /// Called as the tutorial leaves the page, whichever way it was passed (its goal, its own
    /// buttons or the frame's); nothing here.
    virtual void OnLeave() {}
    virtual bool BlocksLowerLayers() { return m_bBlockLowerLayers; }
    /// Pushes the state through the game, placed relative to the owning tutorial state;
    /// nothing (the state is deleted) without an owner state or a game.
    virtual void PushState(GameState* state, int placement);
    /// 1 swallows the message; the awaited triple completes the page and answers 0.
    virtual int MatchesFilter(GameState* state, const TypeId* sender, const TypeId* message);

    void SetOwnerState(TutorialState* owner) { m_Owner = owner; }
    bool IsNextPressed() const { return m_bNextPressed; }
    bool IsOkayPressed() const { return m_bOkayPressed; }
    const std::string& GetFilterStateName() const { return m_FilterStateName; }
    const TypeId& GetFilterSender() const { return m_FilterSender; }
    const TypeId& GetFilterMessage() const { return m_FilterMessage; }
    KestSceneNode& GetArena() { return m_Arena; }

protected:
    KestSceneNode m_Arena;
    ScreenAlignedNodes m_Anchors;
    KestStrongRef<KestSceneNode> m_SlideNodes[ScreenAlignedNodes::kAnchorCount];
    bool m_bNextPressed;
    bool m_bOkayPressed;
    bool m_bBlockLowerLayers;
    std::string m_FilterStateName;
    TypeId m_FilterSender;
    TypeId m_FilterMessage;
    TutorialState* m_Owner;
};

// ---------------------------------------------------------------------------
// [SECTION] Tutorial
// ---------------------------------------------------------------------------

/// One "Tutorial" element as read: its attributes and the page it created (none without a Name).
class Tutorial : public KestNode
{
public:
    Tutorial();
    ~Tutorial() override;

    /// Name, ClassName, BlockLowerLayers, FilterStateName, FilterSenderName, FilterMessageName;
    /// a read derives the filter ids and creates the page of a named element.
    void VisitProperties(PropertyVisitor* visitor) override;

    KestStrongRef<TutorialPage> m_Page;
    KestString m_Name;
    bool m_bBlockLowerLayers;
    KestString m_FilterStateName;
    KestString m_FilterSenderName;
    TypeId m_FilterSender;
    KestString m_FilterMessageName;
    TypeId m_FilterMessage;
};

// ---------------------------------------------------------------------------
// [SECTION] Tutorials
// ---------------------------------------------------------------------------

class Tutorials : public KestNode
{
public:
    struct Entry
    {
        KestStrongRef<TutorialPage> page;
        std::string name;
        std::string path;
    };

    Tutorials();
    ~Tutorials() override;
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    /// Reads the library file "<dir>/Tutorials.xml" of the bundle with the descriptive reader:
    /// one page per "Tutorial" element until one without a Name, in place of the pages it had.
    /// False when the file is missing or does not read.
    bool Read(const char* dir, int depthOffset);
    /// A reading visitor reads one "Tutorial" child after the other into a fresh Tutorial and
    /// loads its page, until one gives no page.
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The page of the entry, or null out of range.
    TutorialPage* GetPage(int index) const;
    /// The first page of that name (any letter case) with its index; null (index unchanged) when none.
    TutorialPage* FindPageByName(const char* name, int* index) const;
    size_t GetCount() const { return m_Entries.size(); }
    int GetCurrentIndex() const { return m_CurrentIndex; }
    void SetCurrentIndex(int index) { m_CurrentIndex = index; }
    const std::vector<Entry>& GetEntries() const { return m_Entries; }

private:
    std::vector<Entry> m_Entries;
    const char* m_Directory;  // the directory being read; only during Read
    int m_PageDepthOffset;
    int m_CurrentIndex;
};

/// The id a filter text names: its first four characters padded with blanks ('ok' gives
/// 'ok  '); '????' for an empty text.
TypeId TutorialFilterId(const char* text);

/// Whether an input-taking state drops the message: the game's message filters answered 1.
/// The state list's activation messages are never offered (a state must always hear them).
bool IsStateMessageFiltered(GameState* state, const TypeId* sender, const TypeId* message);
