/*
 * Builds a tutorial's pages from its library file and decides when the page on show is finished.
 * Tutorials::Read has each element read into a Tutorial, which creates a page; the page is then
 * loaded, hidden and kept by a strong reference in the entry list. TutorialState takes it from
 * there: it shows a page, polls Update, and moves on when that gives 0. The link between the two
 * is a pair of flags, set by button releases or by the awaited message passing the filter. Load
 * has to come before Show, since it fills the slide nodes that Show plays and moves.
 */
#include "KestGame/GameStates/Tutorials.h"

#include "KestEngine/Base/Misc/KestCoreFunctions.h"
#include "KestEngine/Base/Misc/KestDescriptiveXml.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestDragPlane.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/Manager/Game/cGameBase.h"

#include <cstdio>
#include <cstring>

namespace
{
const TypeId kUnset('?', '?', '?', '?');
const TypeId kMain('m', 'a', 'i', 'n');
} // namespace

TypeId TutorialFilterId(const char* text)
{
    // An empty text must give the marker and not an id of blanks, or MatchesFilter would take the
    // filter as complete.
    if (!text || !text[0])
        return kUnset;
    TypeId id;
    id.FourCCFromString(text);
    id.extra = 0;
    return id;
}

bool IsStateMessageFiltered(GameState* state, const TypeId* sender, const TypeId* message)
{
    // Tested before the filters are asked: a page with a filter answers 1 to whatever is not its
    // triple, and would swallow these as well.
    if (IsGameStateDeactivation(sender, message) || IsGameStateReactivation(sender, message))
        return false;
    cGameBase* game = GetGame();
    // Asking has an effect: if the message is the awaited one, the page's MatchesFilter marks it
    // as passed. Without a game nothing is filtered.
    return game && game->FilterStateMessage(state, sender, message) == 1;
}

// ---------------------------------------------------------------------------
// TutorialPage
// ---------------------------------------------------------------------------

TutorialPage::TutorialPage()
    : m_Anchors(this, 0.3075f, 0.8f), m_bNextPressed(false), m_bOkayPressed(false), m_bBlockLowerLayers(true),
      m_FilterSender(kUnset), m_FilterMessage(kUnset), m_Owner(nullptr)
{
    // Attaching asks CanAddChild and AddChild: each becomes a child only when both agree.
    m_Anchors.SetParent(this);
    m_Arena.SetParent(this);
    Play();
}

TutorialPage::~TutorialPage()
{
    for (KestStrongRef<KestSceneNode>& node : m_SlideNodes)
        node = nullptr;
    // The arena and the anchors are members, destroyed before the KestSceneNode base, so they
    // leave the child list while they are still whole.
    m_Anchors.SetParent(nullptr);
    m_Arena.SetParent(nullptr);
}

const TypeId* TutorialPage::StaticType()
{
    static const TypeName s_Name("TutorialPage");
    return &s_Name.id;
}

int TutorialPage::Load(const char* dir, int depthOffset, bool blockLowerLayers, const char* filterStateName,
                       const TypeId& filterSender, const TypeId& filterMessage)
{
    m_Arena.RemoveAllChildren();
    char path[512];
    // No slash before the file name: the page path is a prefix here, so "Tutorials/Demo/First"
    // gives "Tutorials/Demo/FirstPlayingArena.xml".
    const int length = std::snprintf(path, sizeof(path), "%sPlayingArena.xml", dir ? dir : "");
    // A cut path is not opened. The arena is optional: without it, or when the read fails, the
    // page loads with its anchors alone.
    if (length > 0 && size_t(length) < sizeof(path))
    {
        XmlNodeReader reader;
        if (reader.ReadFile(path, &m_Arena, this))
            m_Arena.UpdateDepthSort();
    }
    if (depthOffset != 0)
        m_Arena.OffsetDepth(depthOffset);
    cGameBase* game = GetGame();
    if (KestCamera* world = game ? game->GetCamera(0) : nullptr)
    {
        // Done after the read, once the arena has its contents. The arena uses camera 0, while the
        // anchored layout below gets camera 1.
        KestButton::AssignCamera(&m_Arena, world);
        KestDragPlane::AssignCamera(&m_Arena, world);
    }
    m_Anchors.Load(dir, 1, game ? game->GetCamera(1) : nullptr, depthOffset);
    for (int row = 0; row < ScreenAlignedNodes::kRowCount; ++row)
    {
        for (int column = 0; column < ScreenAlignedNodes::kColumnCount; ++column)
        {
            KestSceneNode* main = FindPanel(m_Anchors.FindAnchor(column, row), kMain);
            // Row-major slot, with five columns: row 2, column 1 is slot 11. An anchor without a
            // 'main' panel leaves its slot null, so users of the array test for that.
            m_SlideNodes[row * ScreenAlignedNodes::kColumnCount + column] = main;
            if (main)
                main->Pause();
        }
    }
    m_Arena.Pause();
    // Placed out at once, without animation, so that the slide in Show has somewhere to come from.
    SlideOut(true);
    m_bNextPressed = false;
    m_bOkayPressed = false;
    m_bBlockLowerLayers = blockLowerLayers;
    m_FilterStateName = filterStateName ? filterStateName : "";
    m_FilterSender = filterSender;
    m_FilterMessage = filterMessage;
    return 1;
}

int TutorialPage::Show()
{
    // Load paused these nodes, so they are played again before they slide. This covers all
    // columns, including the two that SlideIn does not move.
    for (KestStrongRef<KestSceneNode>& node : m_SlideNodes)
    {
        if (node)
            node->Play();
    }
    m_Arena.Play();
    SlideIn(false);
    return 1;
}

int TutorialPage::Update()
{
    return m_bNextPressed || m_bOkayPressed ? 0 : 1;
}

void TutorialPage::SlideIn(bool immediate)
{
    // Only the first three columns slide: slots 0-2, 5-7 and 10-12. SlideOut must walk the same
    // slots, or a panel would go out and not come back.
    for (int row = 0; row < ScreenAlignedNodes::kRowCount; ++row)
        for (int column = 0; column < 3; ++column)
            SlidePanel(m_SlideNodes[row * ScreenAlignedNodes::kColumnCount + column].Get(), false, immediate);
}

void TutorialPage::SlideOut(bool immediate)
{
    for (int row = 0; row < ScreenAlignedNodes::kRowCount; ++row)
        for (int column = 0; column < 3; ++column)
            SlidePanel(m_SlideNodes[row * ScreenAlignedNodes::kColumnCount + column].Get(), true, immediate);
}

int TutorialPage::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (sender && message && *message == ButtonReleaseMessageId())
    {
        const bool hide = *sender == TypeId('h', 'i', 'd', 'e');
        const bool next = *sender == TypeId('n', 'e', 'x', 't');
        const bool okay = *sender == TypeId('o', 'k', 'a', 'y');
        if (hide || next || okay)
        {
            if (cGameBase* game = GetGame())
                game->PlayButtonSound(*sender);
            // Hiding does not complete the page. TutorialState::FollowPage sees that it no longer
            // plays and slides the frame out until it does.
            if (hide)
                Pause();
            // Or-ed so that a press stays set: a later 'hide' or the other button must not undo it
            // before Update is polled.
            m_bNextPressed = m_bNextPressed || next;
            m_bOkayPressed = m_bOkayPressed || okay;
            return 1;
        }
    }
    return KestSceneNode::HandleMessage(sender, message);
}

void TutorialPage::PushState(GameState* state, int placement)
{
    cGameBase* game = GetGame();
    if (!state)
        return;
    // This method owns the state it is given, so one that cannot be pushed is deleted here; the
    // caller must not use it afterwards.
    if (!m_Owner || !game)
    {
        delete state;
        return;
    }
    game->PushState(state, placement, m_Owner);
}

int TutorialPage::MatchesFilter(GameState* state, const TypeId* sender, const TypeId* message)
{
    if (!state || !state->GetName() || m_FilterStateName.empty())
        return 0;
    // The filter works only with all three parts. If one is missing, messages pass and the page is
    // completed by its buttons.
    if (m_FilterSender.code == kUnset.code || m_FilterMessage.code == kUnset.code)
        return 0;
    // The state name is compared with letter case, unlike page names in FindPageByName; ids are
    // compared by code alone.
    if (m_FilterStateName != state->GetName() || !sender || !message || sender->code != m_FilterSender.code ||
        message->code != m_FilterMessage.code)
        return 1;
    // Counts as a press of 'next', so the next Update gives 0. Answering 0 lets the awaited
    // message through to its state, which still acts on it.
    m_bNextPressed = true;
    return 0;
}

// ---------------------------------------------------------------------------
// Tutorial
// ---------------------------------------------------------------------------

Tutorial::Tutorial() : m_bBlockLowerLayers(true), m_FilterSender(kUnset), m_FilterMessage(kUnset)
{
}

Tutorial::~Tutorial()
{
}

void Tutorial::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId s_Name('N', 'a', 'm', 'e'), s_ClassName('C', 'N', 'a', 'm'), s_Block('b', 'l', 'l', 'a'),
        s_State('f', 's', 't', 'n'), s_Sender('f', 's', 'n', 'd'), s_Message('f', 'm', 's', 'g');
    KestString className;
    visitor->VisitString(&s_Name, "Name", "Page name", &m_Name);
    visitor->VisitString(&s_ClassName, "ClassName", "Registered page class", &className);
    visitor->VisitBool(&s_Block, "BlockLowerLayers", "Block the states below", &m_bBlockLowerLayers,
                       m_bBlockLowerLayers, false);
    visitor->VisitString(&s_State, "FilterStateName", "State awaited", &m_FilterStateName);
    visitor->VisitString(&s_Sender, "FilterSenderName", "Sender awaited", &m_FilterSenderName);
    visitor->VisitString(&s_Message, "FilterMessageName", "Message awaited", &m_FilterMessageName);
    // Only a read may go on: another visitor would otherwise replace m_Page with a new, unloaded
    // page.
    if (!visitor->IsReading())
        return;
    m_FilterMessage = TutorialFilterId(m_FilterMessageName.CStr());
    m_FilterSender = TutorialFilterId(m_FilterSenderName.CStr());
    if (m_Name.IsEmpty())
        return;
    TutorialPage* page = nullptr;
    if (!className.IsEmpty())
        page = NodeTypeRegistry<TutorialPage>::Instance().Create(KEST_ALLOC_TAG,
                                                                 TypeId(Fnv1aString(className.CStr()), 0), nullptr);
    // A plain page stands in when no class is named or the registry gives none, so the element
    // still yields a page. The flags are set before m_Page takes its reference.
    if (!page)
    {
        page = new TutorialPage();
        page->m_bManaged = true;
        page->m_bHeapOwned = true;
    }
    m_Page = page;
}

// ---------------------------------------------------------------------------
// Tutorials
// ---------------------------------------------------------------------------

Tutorials::Tutorials() : m_Directory(nullptr), m_PageDepthOffset(0), m_CurrentIndex(0)
{
}

Tutorials::~Tutorials()
{
}

const TypeId* Tutorials::StaticType()
{
    static const TypeName s_Name("Tutorials");
    return &s_Name.id;
}

bool Tutorials::Read(const char* dir, int depthOffset)
{
    // Dropped before any check, so a failed read leaves an empty library. The current index is not
    // touched; TutorialState::Setup resets it.
    m_Entries.clear();
    char file[256];
    const int fileLength = std::snprintf(file, sizeof(file), "%s/Tutorials.xml", dir ? dir : "");
    if (fileLength < 0 || size_t(fileLength) >= sizeof(file))
    {
        KestLog(3, "Tutorials: the library path of '%s' is too long", dir ? dir : "");
        return false;
    }
    KestFileSystem* files = GetMainFileSystem();
    if (!files || !files->FileExists(file, FileLocationBundle))
        return false;
    // Hands the folder to VisitProperties, which receives only the visitor. It is a borrowed
    // pointer, cleared after the read so that later visits do nothing.
    m_Directory = dir;
    m_PageDepthOffset = depthOffset;
    DescriptiveXmlReader reader;
    const bool read = reader.ReadFile(file, FileLocationBundle, this);
    m_Directory = nullptr;
    // True does not promise pages: a library without usable elements reads too, so the caller also
    // checks GetCount.
    return read;
}

void Tutorials::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor || !visitor->IsReading() || !m_Directory)
        return;
    const char* dir = m_Directory;
    for (;;)
    {
        // Fresh on each turn: a reused one would keep the previous page in m_Page, and the loop
        // would not see the end of the list.
        Tutorial tutorial;
        visitor->VisitChildNode("Tutorial", &tutorial);
        TutorialPage* page = tutorial.m_Page.Get();
        if (!page)
            break;  // no element left, or a nameless one: the list ends
        const char* name = tutorial.m_Name.CStr();
        char path[512];
        const int length = std::snprintf(path, sizeof(path), "%s/%s", dir, name);
        // The limit is 255 characters, not the 512 of the buffer. With a folder of 20 characters,
        // a name of 234 gives 20 + 1 + 234 = 255 and passes; 235 is refused.
        if (tutorial.m_Name.Length() > TutorialPage::kNameMax || length < 0 || size_t(length) > TutorialPage::kNameMax)
        {
            // A cut name or path would name another page's files: the page is refused.
            KestLog(3, "Tutorials: the page name or path '%s/%s' is too long; the page is skipped", dir, name);
            // Skipping adds no entry, so later pages move up: indices count kept pages, not
            // elements in the file.
            continue;
        }
        page->Load(path, m_PageDepthOffset, tutorial.m_bBlockLowerLayers, tutorial.m_FilterStateName.CStr(),
                   tutorial.m_FilterSender, tutorial.m_FilterMessage);
        Entry entry;
        // The entry's strong reference keeps the page alive once the local Tutorial goes out of
        // scope.
        entry.page = page;
        entry.name = name;
        entry.path = path;
        m_Entries.push_back(entry);
    }
}

TutorialPage* Tutorials::GetPage(int index) const
{
    // The sign is tested before the cast, since -1 as size_t would be a huge number.
    return index >= 0 && size_t(index) < m_Entries.size() ? m_Entries[size_t(index)].page.Get() : nullptr;
}

TutorialPage* Tutorials::FindPageByName(const char* name, int* index) const
{
    if (!name)
        return nullptr;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        // With duplicate names the first entry wins; a later one can be reached only by its index.
        if (StrICmp(m_Entries[i].name.c_str(), name) == 0)
        {
            if (index)
                *index = int(i);
            return m_Entries[i].page.Get();
        }
    }
    return nullptr;
}
