#include "KestGame/GameStates/Tutorials.h"

#include "KestEngine/Base/Misc/KestCoreFunctions.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/LevelSet/GameTableXml.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>

namespace
{
const TypeId kUnset('?', '?', '?', '?');
const TypeId kMain('m', 'a', 'i', 'n');

/// True for a text whose first character is 'T' or 't'; absent answers the default.
bool ReadFlag(const TiXmlElement* element, const char* name, bool absent)
{
    const char* text = element->Attribute(name);
    if (!text)
        return absent;
    return text[0] == 'T' || text[0] == 't';
}

const char* Text(const TiXmlElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    return text ? text : "";
}
} // namespace

TypeId TutorialFilterId(const char* text)
{
    if (!text || !text[0])
        return kUnset;
    TypeId id;
    id.FourCCFromString(text);
    id.extra = 0;
    return id;
}

// ---------------------------------------------------------------------------
// TutorialPage
// ---------------------------------------------------------------------------

TutorialPage::TutorialPage()
    : m_Anchors(this, 0.3075f, 0.8f), m_bNextPressed(false), m_bOkayPressed(false), m_bBlockLowerLayers(true),
      m_FilterSender(kUnset), m_FilterMessage(kUnset), m_Owner(nullptr)
{
    if (CanAddChild(&m_Anchors) && AddChild(&m_Anchors))
        m_Anchors.SetParent(this);
    if (CanAddChild(&m_Arena) && AddChild(&m_Arena))
        m_Arena.SetParent(this);
    Play();
}

TutorialPage::~TutorialPage()
{
    for (KestStrongRef<KestSceneNode>& node : m_SlideNodes)
        node = nullptr;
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
    const int length = std::snprintf(path, sizeof(path), "%sPlayingArena.xml", dir ? dir : "");
    if (length > 0 && size_t(length) < sizeof(path))
        m_Arena.LoadXml(path);
    cGameBase* game = GetGame();
    m_Anchors.Load(dir, 1, game ? game->GetCamera(1) : nullptr, depthOffset);
    for (int row = 0; row < ScreenAlignedNodes::kRowCount; ++row)
    {
        for (int column = 0; column < ScreenAlignedNodes::kColumnCount; ++column)
        {
            KestSceneNode* main = FindPanel(m_Anchors.FindAnchor(column, row), kMain);
            m_SlideNodes[row * ScreenAlignedNodes::kColumnCount + column] = main;
            if (main)
                main->Pause();
        }
    }
    m_Arena.Pause();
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
                game->PlayButtonSound();
            if (hide)
                Pause();
            m_bNextPressed = m_bNextPressed || next;
            m_bOkayPressed = m_bOkayPressed || okay;
            return 1;
        }
    }
    return KestSceneNode::HandleMessage(sender, message);
}

int TutorialPage::MatchesFilter(GameState* state, const TypeId* sender, const TypeId* message)
{
    if (!state || !state->GetName() || m_FilterStateName.empty())
        return 0;
    if (m_FilterSender.code == kUnset.code || m_FilterMessage.code == kUnset.code)
        return 0;
    if (m_FilterStateName != state->GetName() || !sender || !message || sender->code != m_FilterSender.code ||
        message->code != m_FilterMessage.code)
        return 1;
    m_bNextPressed = true;
    return 0;
}

// ---------------------------------------------------------------------------
// Tutorials
// ---------------------------------------------------------------------------

Tutorials::Tutorials() : m_CurrentIndex(0)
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
    char file[256];
    const int fileLength = std::snprintf(file, sizeof(file), "%s/Tutorials.xml", dir ? dir : "");
    if (fileLength < 0 || size_t(fileLength) >= sizeof(file))
    {
        KestLog(3, "Tutorials: the library path of '%s' is too long", dir ? dir : "");
        return false;
    }
    TiXmlDocument document;
    if (!LoadGameTable(&document, file))
        return false;
    const TiXmlElement* root = document.RootElement();
    const TiXmlElement* library = root ? root->FirstChildElement() : nullptr;
    if (!library)
        return true;
    for (const TiXmlElement* element = library->FirstChildElement("Tutorial"); element;
         element = element->NextSiblingElement("Tutorial"))
    {
        const char* name = Text(element, "Name");
        if (!name[0])
            break;  // a nameless entry ends the list
        char path[512];
        const int length = std::snprintf(path, sizeof(path), "%s/%s", dir, name);
        if (std::strlen(name) > TutorialPage::kNameMax || length < 0 || size_t(length) > TutorialPage::kNameMax)
        {
            // A cut name or path would name another page's files: the page is refused.
            KestLog(3, "Tutorials: the page name or path '%s/%s' is too long; the page is skipped", dir, name);
            continue;
        }
        const char* className = Text(element, "ClassName");
        TutorialPage* page = nullptr;
        if (className[0])
            page = NodeTypeRegistry<TutorialPage>::Instance().Create(KEST_ALLOC_TAG, TypeId(Fnv1aString(className), 0),
                                                                     nullptr);
        if (!page)
        {
            page = new TutorialPage();
            page->m_bManaged = true;
            page->m_bHeapOwned = true;
        }
        Entry entry;
        entry.page = page;
        page->Load(path, depthOffset, ReadFlag(element, "BlockLowerLayers", true), Text(element, "FilterStateName"),
                   TutorialFilterId(Text(element, "FilterSenderName")),
                   TutorialFilterId(Text(element, "FilterMessageName")));
        entry.name = name;
        entry.path = path;
        m_Entries.push_back(entry);
    }
    return true;
}

TutorialPage* Tutorials::GetPage(int index) const
{
    return index >= 0 && size_t(index) < m_Entries.size() ? m_Entries[size_t(index)].page.Get() : nullptr;
}

TutorialPage* Tutorials::FindPageByName(const char* name, int* index) const
{
    if (!name)
        return nullptr;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (StrICmp(m_Entries[i].name.c_str(), name) == 0)
        {
            if (index)
                *index = int(i);
            return m_Entries[i].page.Get();
        }
    }
    return nullptr;
}
