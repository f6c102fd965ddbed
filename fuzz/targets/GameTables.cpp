// The game's start-up tables and the definitions read beside them: the input's first byte
// picks the file, the rest is the file and, after KEST_FUZZ_SEPARATOR, a file it names.
//   0  "AppConfig.xml", read by the hunt game as at the start of play.
//   1  "audio/music/Music.xml", read by the music manager, which then plays every track.
//   2  "Splash/SplashScreens.xml" and a splash definition "Splash/Fuzz/Definition.xml": the
//      hunt game makes each splash screen in turn, as the end of one asks for the next.
//   3  "UI/LoadingScreens/Screens.xml" and a layout "UI/LoadingScreens/Fuzz.xml": a loading
//      screen reads the screens "Default", "Fuzz" and "Splash".
//   4  A shooting-gallery target's definition, and a target generator's, each read as the
//      resource manager reads a definition.
// The sample game's data is there (the music, sprites and layouts the files may name).
#include "KestFuzz.h"
#include "KestFuzzHuntGame.h"

#include "HuntGame/Objects/HuntObjectInfo.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"
#include "KestGame/GameStates/LoadingScreen.h"
#include "KestGame/Manager/MusicMgr/MusicMgr.h"

#include <tinyxml.h>

#include <memory>

namespace
{
/// A loading screen that reads a named screen on request.
class FuzzLoadingScreen : public LoadingScreen
{
public:
    using LoadingScreen::LoadScreen;
};

/// Every track played and updated once, then the list cleared.
class FuzzMusicHost : public MusicMgrHost
{
public:
    bool IsMusicEnabled() override { return true; }
    bool IsLoadingScreenShown() override { return false; }
};

void FuzzMusic()
{
    FuzzMusicHost host;
    MusicMgr music;
    music.SetHost(&host);
    if (music.Load() != 1)
        return;
    for (const char* name : {"Frontend", "Hunt", "LevelWin", "ShotReport", ""})
    {
        music.PlayTrack(name);
        music.Update();
    }
    music.Pause();
    music.Resume();
    music.StopAndRelease();
    music.Clear();
}

void FuzzSplashScreens(KestFuzzHuntGame& game)
{
    int next = 0;
    // A finished splash asks for the one after it; a list of more than 64 is not followed.
    for (int shown = 0; shown < 64; ++shown)
    {
        GameState* splash = game.LoadNextSplashScreen(&next);
        if (!splash)
            break;
        splash->Update();
        delete splash;
    }
}

void FuzzLoadingScreens()
{
    {
        FuzzLoadingScreen screen;
        for (const char* name : {"Default", "Fuzz", "Splash"})
            screen.LoadScreen(name);
    }
    LoadingScreen::ReleaseSharedResources();
}

template <class Info>
void ReadDefinition(const std::string& text)
{
    TiXmlDocument document;
    KestXmlParseText(&document, text.data(), text.size(), nullptr, nullptr);
    if (const TiXmlElement* definition = document.FirstChildElement("Definition"))
    {
        Info info;
        info.Read(definition);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    static const bool s_bReady = KestFuzzRegisterGameTypes() && KestFuzzCopyGameData();
    if (!s_bReady || size == 0)
        return 0;
    const int kind = data[0] % 5;
    std::vector<std::string> parts = KestFuzzSplit(data + 1, size - 1, 2);
    parts.resize(2);
    switch (kind)
    {
    case 0:
    {
        KestFuzzWriteFile("AppConfig.xml", parts[0]);
        KestFuzzHuntGame game;
        game.ReadAppConfig();
        break;
    }
    case 1:
        KestFuzzWriteFile("audio/music/Music.xml", parts[0]);
        FuzzMusic();
        break;
    case 2:
    {
        KestFuzzWriteFile("Splash/SplashScreens.xml", parts[0]);
        KestFuzzWriteFile("Splash/Fuzz/Definition.xml", parts[1]);
        KestFuzzHuntGame game;
        FuzzSplashScreens(game);
        break;
    }
    case 3:
        KestFuzzWriteFile("UI/LoadingScreens/Screens.xml", parts[0]);
        KestFuzzWriteFile("UI/LoadingScreens/Fuzz.xml", parts[1]);
        FuzzLoadingScreens();
        break;
    default:
        ReadDefinition<DabbetHunterShootingGalleryTargetInfo>(parts[0]);
        ReadDefinition<DabbetHunterShootingTargetGeneratorInfo>(parts[1]);
        break;
    }
    return 0;
}
