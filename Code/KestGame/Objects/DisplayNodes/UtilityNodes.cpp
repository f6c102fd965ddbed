/*
 * Fills nodes with content that is named, or chosen, while their properties are read. Each
 * property visit first lets the base class and the visitor do their part, and only when reading
 * goes on to load files, so writing properties out has no side effects here. Sounds are held by
 * strong references as well as being children, which lets the node choose among them by index. The
 * camera for placing an image or a layout comes from the running game and may be null.
 */
#include "KestGame/Objects/DisplayNodes/UtilityNodes.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/DisplayNodes/NodeTiming.h"

#include <string>

namespace
{
const TypeId kResourceId('r', 'e', 's', 'r');

void VisitResource(PropertyVisitor* visitor, KestString* resource)
{
    visitor->VisitString(&kResourceId, "Resource", "Resource", resource);
}

KestCamera* GameCamera(int index)
{
    cGameBase* game = GetGame();
    return game ? game->GetCamera(index) : nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------
// MultiSfxNode
// ---------------------------------------------------------------------------

MultiSfxNode::~MultiSfxNode()
{
    m_Created.clear();
    m_Attached.clear();
}

int MultiSfxNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    KestSceneNode::HandleMessage(sender, message);
    return 0;
}

// Both lists hold sound handles, so each is cast up to the scene node type before the addresses
// are compared.
bool MultiSfxNode::Holds(KestSceneNode* child) const
{
    for (const KestStrongRef<KestSfxHandle>& sound : m_Created)
        if (static_cast<KestSceneNode*>(sound.Get()) == child)
            return true;
    for (const KestStrongRef<KestSfxHandle>& sound : m_Attached)
        if (static_cast<KestSceneNode*>(sound.Get()) == child)
            return true;
    return false;
}

bool MultiSfxNode::AddChild(KestSceneNode* child)
{
    static const TypeId sfx('s', 'f', 'x', ' ');
    // The type id must match exactly before the cast down. The Holds test keeps a sound from
    // entering the choice twice, which would double its chance of being played.
    if (child && *child->GetType() == sfx && !Holds(child))
        m_Attached.push_back(KestStrongRef<KestSfxHandle>(static_cast<KestSfxHandle*>(child)));
    return KestSceneNode::AddChild(child);
}

bool MultiSfxNode::ShouldPropagateState(KestSceneNode* child, int newState)
{
    // Without this, playing the node would start all its sounds at once instead of the one Play
    // picks.
    return !(newState == kSceneNodePlaying && Holds(child));
}

void MultiSfxNode::Play()
{
    KestSceneNode::Play();
    const size_t count = m_Created.size() + m_Attached.size();
    if (count == 0)
        return;
    // The two lists count as one row, the loaded sounds first. With 3 loaded and 2 attached, a
    // random 14 gives 14 % 5 = 4, which is m_Attached[1]. The test for 0 above keeps the division
    // valid.
    const size_t index = size_t(KestRandom::Next()) % count;
    KestSfxHandle* sound = index < m_Created.size() ? m_Created[index].Get() : m_Attached[index - m_Created.size()].Get();
    m_LastPlayed.Set(sound);
    if (sound)
        sound->Play();
}

KestSfxHandle* MultiSfxNode::NewSoundHandle()
{
    KestSfxHandle* sound = new KestSfxHandle();
    sound->m_bManaged = true;
    sound->m_bHeapOwned = true;
    return sound;
}

void MultiSfxNode::LoadDirectory()
{
    // The sounds of the last read leave the node before the new list is built.
    for (KestStrongRef<KestSfxHandle>& sound : m_Created)
        if (sound && sound->GetParent() == this)
            sound->SetParent(nullptr);
    // Only now may the references go: they kept the sounds alive while they were taken off the
    // node. A sound that has since moved to another parent stays there, and attached sounds are
    // not touched.
    m_Created.clear();
    if (m_Directory.IsEmpty())
        return;
    std::string directory = m_Directory.CStr();
    // back() needs a string that is not empty, which the IsEmpty test above ensures.
    const char last = directory.back();
    if (last != '/' && last != '\\')
        directory += '/';

    KestFileSystem* files = GetMainFileSystem();
    KestAudio* audio = GetSoundHandleAudio();
    if (!files)
        return;
    static const std::vector<std::string> kExtensions = {".ogg", ".xml"};
    std::vector<DirEntry> entries;
    if (files->ListDir(directory.c_str(), entries, ListFiles, &kExtensions, nullptr, FileLocationBundle) != 0)
    {
        KestLog(3, "MultiSfxNode: cannot list %s", directory.c_str());
        return;
    }
    for (const DirEntry& entry : entries)
    {
        KestStrongRef<KestSfxHandle> sound(NewSoundHandle());
        const std::string path = directory + entry.name;
        // On failure the strong reference goes out of scope and lets go of the handle.
        if (!audio || !audio->LoadSfx("Code/DabbetHunter/KestGame/Objects/MultiSfxNode", path.c_str(), sound.Get()))
            continue;
        sound->SetAutoPlay(m_bAutoPlay);
        sound->SetAutoStop(m_bAutoStop);
        // The sound is listed before it gets its parent, so that Holds already knows it should
        // AddChild be called for it.
        m_Created.push_back(sound);
        sound->SetParent(this);
    }
}

void MultiSfxNode::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId apla('a', 'p', 'l', 'a'), asto('a', 's', 't', 'o'), sfxd('s', 'f', 'x', 'd');
    KestSceneNode::VisitProperties(visitor);
    visitor->VisitBool(&apla, "AutoPlay", "AutoPlay", &m_bAutoPlay, m_bAutoPlay, true);
    visitor->VisitBool(&asto, "AutoStop", "AutoStop", &m_bAutoStop, m_bAutoStop, true);
    visitor->VisitString(&sfxd, "Directory", "Directory", &m_Directory);
    if (visitor->IsReading())
        LoadDirectory();
}

// ---------------------------------------------------------------------------
// LaunchImageNode
// ---------------------------------------------------------------------------

const char* LaunchImageNode::ChooseImage(int w, int h)
{
    if ((w == 1136 && h == 640) || (w == 640 && h == 1136))
        return "Default-568h@2x~iphone.png";
    if (w == 1136 || h == 1136)
        return "Default@2x~iphone.png";
    const struct
    {
        int w, h;
        const char* image;
    } kSizes[] = {
        {1024, 768, "Default~ipad.png"},
        {2048, 1536, "Default@2x~ipad.png"},
        {1334, 750, "Default-667h@2x~iphone.png"},
        {2208, 1242, "Default-736h@3x~iphone.png"},
    };
    // Sizes must match exactly, in either orientation: 768 x 1024 finds the 1024 x 768 entry.
    // Anything else, 0 x 0 included, gets the image at the end.
    for (const auto& size : kSizes)
        if ((w == size.w && h == size.h) || (w == size.h && h == size.w))
            return size.image;
    return "Default@2x~iphone.png";
}

bool LaunchImageNode::PlaceOnCamera(KestCamera* camera)
{
    CameraBounds bounds;
    if (!camera || !camera->GetOrthographic(bounds))
        return false;
    SetRotationDegrees(90.0f);
    SetOneToOnePixel(false);
    // After the quarter turn the image's x axis runs along the view's height, so the two extents
    // are swapped: a view of 480 x 320 gives the scale (320, 480).
    SetScale(bounds.top - bounds.bottom, bounds.right - bounds.left);
    Play();
    return true;
}

void LaunchImageNode::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId ares('a', 'r', 'e', 's');
    KestSpriteHandle::VisitProperties(visitor);
    visitor->VisitString(&ares, "AlternativeResource", "AlternativeResource", &m_AlternativeResource);
    if (!visitor->IsReading())
        return;
    KestFileSystem* files = GetMainFileSystem();
    // The old setting is kept and put back right after the load, so the fallback does not stay
    // switched on for other files. A return added in between would have to restore it too.
    const uint8_t previous = files ? files->SetLooseFileFallback(1) : 0;
    EngineCore* engine = GetEngine();
    KestGraphics* graphics = engine ? engine->GetGraphics() : nullptr;
    const int w = graphics ? graphics->GetScreenWidth(5) : 0;
    const int h = graphics ? graphics->GetScreenHeight(5) : 0;
    SetSpriteSheet(this, ChooseImage(w, h));
    if (files)
        files->SetLooseFileFallback(previous);
    if (!GetResource())
        return;
    // The pivot goes to the middle before the turn and the stretch, which work about it.
    CentrePivot();
    PlaceOnCamera(GameCamera(int(GetRenderLayer())));
}

// ---------------------------------------------------------------------------
// SceneResourceNode and ScreenAlignedResourceNode
// ---------------------------------------------------------------------------

int SceneResourceNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    KestSceneNode::HandleMessage(sender, message);
    // The base class's answer is dropped; only the kind of message counts.
    return IsTimeMessage(message) ? 1 : 0;
}

void SceneResourceNode::VisitProperties(PropertyVisitor* visitor)
{
    VisitResource(visitor, &m_Resource);
    KestSceneNode::VisitProperties(visitor);
    if (!visitor->IsReading())
        return;
    XmlNodeReader reader;
    reader.ReadFile(m_Resource.CStr(), this, this);
    // The children from the file have to be in place before they are sorted.
    UpdateDepthSort();
}

int ScreenAlignedResourceNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    KestSceneNode::HandleMessage(sender, message);
    return IsTimeMessage(message) ? 1 : 0;
}

void ScreenAlignedResourceNode::VisitProperties(PropertyVisitor* visitor)
{
    VisitResource(visitor, &m_Resource);
    ScreenAlignedNodes::VisitProperties(visitor);
    if (!visitor->IsReading())
        return;
    // Both values are copied out before SetPosition, which may change the array they come from. A
    // node at world (120, 80) gets the position (-120, -80).
    const float* world = GetWorldPosition();
    const float x = -world[0], y = -world[1];
    SetPosition(x, y);
    Load(m_Resource.CStr(), 0, GameCamera(1), 0);
}
