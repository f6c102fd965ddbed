// The multi-sound, launch-image, scene-resource and screen-aligned-resource nodes.

#include "DisplayNodeTestSupport.h"
#include "KestEngine/Base/Audio/KestAudio.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestGame/Objects/DisplayNodes/UtilityNodes.h"
#include "Support/KestGraphicsTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
/// A sound handle whose play state is the scene node's alone (no audio resource behind it).
class SilentSfx : public KestSfxHandle
{
public:
    // Naming KestSceneNode goes past whatever KestSfxHandle does on Play, so the state changes
    // although no sound is bound.
    void Play() override { KestSceneNode::Play(); }
    void Pause() override { KestSceneNode::Pause(); }
};

// Answers a raw pointer, so the caller has to hand the sound to an owner. The flags are set by
// hand because the handle comes from plain new and not from the registry.
KestSfxHandle* NewSilentSfx()
{
    SilentSfx* sound = new SilentSfx();
    sound->m_bManaged = true;
    sound->m_bHeapOwned = true;
    return sound;
}

/// A multi-sound node whose sounds are silent handles.
class SilentMultiSfx : public MultiSfxNode
{
protected:
    // The node asks this hook for each sound it creates, which lets the directory reading and the
    // choice of sound run unchanged on silent handles.
    KestSfxHandle* NewSoundHandle() override { return NewSilentSfx(); }
};

/// Loads every sound whose name has no "bad" in it (nothing is bound).
class SoundLoadingAudio : public KestAudio
{
public:
    int Init() override { return 1; }
    int Update(float) override { return 1; }
    void SetMasterVolume(float) override {}
    float GetMasterVolume() const override { return 1.0f; }
    void SetMusicVolume(float) override {}
    float GetMusicVolume() const override { return 1.0f; }
    void SetSfxVolume(float) override {}
    float GetSfxVolume() const override { return 1.0f; }
    bool LoadMusic(const char*, const char*, KestAudioHandle*) override { return false; }
    bool LoadSfx(const char*, const char* name, KestAudioHandle*) override
    {
        // The name is recorded before the answer is decided, so refused files show up in m_Loaded
        // as well.
        m_Loaded.push_back(name);
        return std::strstr(name, "bad") == nullptr;
    }
    bool LoadSample(const char*, const char*, KestAudioHandle*) override { return false; }
    void SetListener(const float*, const float*, const float*) override {}
    void GetListener(float*, float*, float*) const override {}
    void ResetLoadTimers() override {}

    // Names in the order they were asked for. They pile up over successive reads until a test
    // clears them.
    std::vector<std::string> m_Loaded;
};

class UtilityNodesTest : public KestDisplayNodeFixture
{
protected:
    void AfterSetUp() override
    {
        // The base step registers the node types, without which Make and Load could not create any
        // node.
        KestDisplayNodeFixture::AfterSetUp();
        m_PreviousAudio = GetSoundHandleAudio();
        SetSoundHandleAudio(&m_Audio);
    }
    // m_Audio is a member of the fixture and dies with it, so the shared pointer must be put back
    // before then or it would be left dangling.
    void BeforeTearDown() override { SetSoundHandleAudio(m_PreviousAudio); }

    /// Reads the properties with the children kept, "AutoPlay" and "Directory" given.
    static void ReadDirectory(MultiSfxNode& node, const char* directory, bool autoPlay = false)
    {
        AttributeMap attributes;
        SetAttribute(&attributes, KestStringRef::FromId(TypeId("sfxd")), directory);
        SetAttribute(&attributes, KestStringRef::FromId(TypeId("apla")), autoPlay ? "true" : "false");
        // The count is given as the node's present one, so that reading the attributes does not
        // itself alter the number of children.
        SetAttribute(&attributes, KestStringRef::FromId(TypeId("numc")), std::to_string(node.GetChildCount()).c_str());
        AttributeReader reader(&attributes);
        node.VisitProperties(&reader);
    }
    static int CountPlaying(MultiSfxNode& node)
    {
        int playing = 0;
        for (int i = 0; i < node.GetChildCount(); ++i)
            playing += node.GetChild(i)->GetState() == kSceneNodePlaying ? 1 : 0;
        return playing;
    }

    SoundLoadingAudio m_Audio;
    KestAudio* m_PreviousAudio = nullptr;
};

TEST_F(UtilityNodesTest, AMultiSoundNodePlaysOneOfItsSoundsAndPausesAll)
{
    for (const char* name : {"Sounds/a.ogg", "Sounds/b.OGG", "Sounds/c.xml", "Sounds/notes.txt", "Sounds/bad.ogg"})
        Write(name, "x");
    // Node files create it by its type id.
    KestSceneNode root;
    ASSERT_NE(nullptr, Load<MultiSfxNode>(root, "sfx.xml", "<msfx Name=\"none\"/>"));

    // Make goes by the inherited StaticType and would create a plain MultiSfxNode, so the silent
    // subclass is built directly.
    KestStrongRef<SilentMultiSfx> holder(new SilentMultiSfx());
    holder->m_bManaged = true;
    holder->m_bHeapOwned = true;
    MultiSfxNode* node = holder.Get();
    ReadDirectory(*node, "Sounds", true);
    EXPECT_STREQ("Sounds", node->GetDirectory().CStr());
    // Of the five files the text file is passed over and four are asked for, the upper-case .OGG
    // among them. bad.ogg is then refused, which leaves three created sounds. The directory was
    // given without a slash, and one is put in when the file names are formed.
    ASSERT_EQ(4u, m_Audio.m_Loaded.size());
    EXPECT_EQ("Sounds/a.ogg", m_Audio.m_Loaded[0]);
    EXPECT_EQ(3, node->GetCreatedCount());
    EXPECT_EQ(3, node->GetChildCount());
    EXPECT_TRUE(static_cast<KestSfxHandle*>(node->GetChild(0))->GetAutoPlay());

    // A sound child added from elsewhere joins the choice.
    KestStrongRef<KestSfxHandle> extra(NewSilentSfx());
    extra->SetParent(node);
    // The sound count takes in any sound child, whereas the created count covers just those made
    // from the directory.
    EXPECT_EQ(4, node->GetSoundCount());

    // The checks hold whichever sound is picked, so the rounds can repeat without knowing the
    // choice.
    for (int round = 0; round < 8; ++round)
    {
        node->Play();
        EXPECT_EQ(kSceneNodePlaying, node->GetState());
        ASSERT_NE(nullptr, node->GetLastPlayed());
        EXPECT_EQ(kSceneNodePlaying, node->GetLastPlayed()->GetState());
        EXPECT_EQ(1, CountPlaying(*node));
        // Play reaches a single child, but a pause has to be passed on to each of them, or a sound
        // left from an earlier choice could keep playing.
        for (int i = 0; i < node->GetChildCount(); ++i)
            EXPECT_TRUE(node->ShouldPropagateState(node->GetChild(i), kSceneNodePaused));
        node->Pause();
        EXPECT_EQ(0, CountPlaying(*node));
    }

    // A second read replaces the sounds of the first; the one added from elsewhere stays.
    ReadDirectory(*node, "Sounds/");
    EXPECT_EQ(3, node->GetCreatedCount());
    EXPECT_EQ(4, node->GetChildCount());
    EXPECT_EQ(4, node->GetSoundCount());
    // Entries 0 to 3 belong to the first read, so entry 4 is the first name of the second. The
    // directory already ended in a slash and gets no second one.
    EXPECT_EQ("Sounds/a.ogg", m_Audio.m_Loaded[4]);

    // A name ending in a backslash is used as it is; an empty one gives no sounds.
    m_Audio.m_Loaded.clear();
    ReadDirectory(*node, "Sounds\\");
    // Position 0 means the name begins with the directory as given. The list was cleared first
    // because names from the earlier reads begin with "Sounds/" and would fail here.
    for (const std::string& loaded : m_Audio.m_Loaded)
        EXPECT_EQ(0u, loaded.find("Sounds\\")) << loaded;
    ReadDirectory(*node, "");
    EXPECT_EQ(0, node->GetCreatedCount());
    // The sounds of the previous read are still removed; the one child left is the extra sound.
    EXPECT_EQ(1, node->GetChildCount());

    KestStrongRef<MultiSfxNode> empty = Make<MultiSfxNode>();
    empty->Play();
    // With nothing to choose from, the node still enters the playing state and simply has no last
    // sound.
    EXPECT_EQ(kSceneNodePlaying, empty->GetState());
    EXPECT_EQ(nullptr, empty->GetLastPlayed());
    EXPECT_EQ(0, Send(*empty, "time"));
}

TEST_F(UtilityNodesTest, TheLaunchImageFitsTheScreenAndTheCamera)
{
    struct Case
    {
        int w, h;
        const char* image;
    } cases[] = {
        {640, 1136, "Default-568h@2x~iphone.png"}, {1136, 640, "Default-568h@2x~iphone.png"},
        {1136, 750, "Default@2x~iphone.png"},      {768, 1024, "Default~ipad.png"},
        {2048, 1536, "Default@2x~ipad.png"},       {750, 1334, "Default-667h@2x~iphone.png"},
        {2208, 1242, "Default-736h@3x~iphone.png"}, {480, 320, "Default@2x~iphone.png"},
    };
    // Width and height may come in either order: 640 x 1136 and 1136 x 640 give the same image.
    // Both sides count, since 1136 x 750 shares a side with those and still gets a different one.
    for (const Case& c : cases)
        EXPECT_STREQ(c.image, LaunchImageNode::ChooseImage(c.w, c.h)) << c.w << " x " << c.h;

    KestStrongRef<LaunchImageNode> image = Make<LaunchImageNode>();
    ASSERT_TRUE(image);
    KestCamera perspective;
    perspective.SetPerspective(60.0f, 1.5f, 1.0f, 100.0f);
    EXPECT_FALSE(image->PlaceOnCamera(&perspective));
    EXPECT_EQ(1.0f, image->GetScale()[0]);
    EXPECT_EQ(1.0f, image->GetLocalMatrix()->m[0]);

    KestCamera camera;
    camera.SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
    EXPECT_TRUE(image->PlaceOnCamera(&camera));
    // The view is wider than it is high, so the image is given a quarter turn. Its own width then
    // spans the 320 of the view's height and its own height the 480 of the width; the turn also
    // brings the first matrix entry to about 0.
    EXPECT_EQ(320.0f, image->GetScale()[0]);
    EXPECT_EQ(480.0f, image->GetScale()[1]);
    EXPECT_NEAR(0.0f, image->GetLocalMatrix()->m[0], 1e-5f);
    EXPECT_FALSE(image->IsOneToOnePixel());
}

TEST_F(UtilityNodesTest, SceneResourcesLoadTheirFileAsChildren)
{
    Write("Scenes/part.xml", "<KestXMLNodeFile Version=\"1\"><scnn Name=\"one \"/><scnn Name=\"two \"/>"
                             "</KestXMLNodeFile>");
    KestSceneNode root;
    // The resource is read while the node file is being loaded, so part.xml must have been written
    // by now.
    SceneResourceNode* node = Load<SceneResourceNode>(root, "scene.xml", "<scre Name=\"part\" resr=\"Scenes/part.xml\"/>");
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(2, node->GetChildCount());
    EXPECT_EQ(1, Tick(*node));
    EXPECT_EQ(0, Send(*node, "hide"));

    KestTestLog log;
    KestSceneNode other;
    SceneResourceNode* missing = Load<SceneResourceNode>(other, "missing.xml", "<scre Name=\"none\" resr=\"Nope.xml\"/>");
    // A resource that cannot be found does not fail the outer file: the node is still created,
    // just without children.
    ASSERT_NE(nullptr, missing);
    EXPECT_EQ(0, missing->GetChildCount());
}

TEST_F(UtilityNodesTest, AScreenAlignedResourceLoadsItsLayoutAndCancelsItsParentsOffset)
{
    Write("UI/Test/TopLeft.xml", "<KestXMLNodeFile Version=\"1\"><scnn Name=\"icon\"/></KestXMLNodeFile>");
    KestSceneNode root;
    // The offset has to be set before Load, because the node takes its negative while it is read:
    // 30 and 40 become -30 and -40, which puts the node back at the origin.
    root.SetPosition(30.0f, 40.0f);
    ScreenAlignedResourceNode* node =
        Load<ScreenAlignedResourceNode>(root, "aligned.xml", "<sanr Name=\"hud \" resr=\"UI/Test/\"/>");
    ASSERT_NE(nullptr, node);
    EXPECT_STREQ("UI/Test/", node->m_Resource.CStr());
    EXPECT_EQ(-30.0f, node->GetPosition()[0]);
    EXPECT_EQ(-40.0f, node->GetPosition()[1]);
    // The resource names a directory, and the layout in its TopLeft.xml hangs under anchor (0, 0);
    // the one child is that file's icon node.
    SlideTransitionNode* anchor = node->FindAnchor(0, 0);
    ASSERT_NE(nullptr, anchor);
    EXPECT_EQ(1, anchor->GetChildCount());
    node->Play();
    EXPECT_EQ(kSceneNodePlaying, anchor->GetState());
    node->Pause();
    EXPECT_EQ(kSceneNodePaused, anchor->GetState());
}
}  // namespace
