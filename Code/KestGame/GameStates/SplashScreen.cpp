/*
 * Shows one splash image with an optional sound and decides frame by frame when it is over. Setup
 * builds two full-screen quads and then has Load read the definition file, which supplies the
 * sprite, the sound and the times. Update adds up the frame time and compares it with those times
 * to start the animation and the sound; it returns 1 to go on and 0 to end.
 */
#include "KestGame/GameStates/SplashScreen.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/Manager/Game/cGameBase.h"

#include <tinyxml.h>

#include <cstdio>

namespace
{
KestGraphics* GetSplashGraphics()
{
    EngineCore* engine = GetEngine();
    return engine ? engine->GetGraphics() : GetEngineGraphics();
}

/// A full-screen quad of the colour at the centre.
void BuildQuad(KestPrimitiveHandle& handle, float x, float y, const KestColour& colour)
{
    Primitive quad;
    quad.SetRectangle(x, y, 4096.0f, 4095.0f);
    quad.m_FillColour = colour;
    // Clearing first leaves the handle with just this one quad, even if it was filled before.
    handle.ClearPrimitives();
    handle.AddPrimitive(quad);
}

void ReadTime(const TiXmlElement* element, const char* name, float* value)
{
    float number = 0.0f;
    // A missing or non-numeric attribute leaves the value alone, so the constructor's numbers
    // serve as defaults.
    if (element->QueryFloatAttribute(name, &number) == TIXML_SUCCESS)
        *value = number;
}
} // namespace

// With these defaults the splash lasts 0.5 + 3 + 0.5 = 4 seconds, and a skip time of 0 accepts a
// tap as soon as any time has passed.
SplashScreen::SplashScreen()
    : GameState("SplashScreen"),
      m_SkipTime(0.0f),
      m_AnimStartTime(1.0f),
      m_FadeInTime(0.5f),
      m_DisplayTime(3.0f),
      m_FadeOutTime(0.5f),
      m_SfxTriggerTime(0.5f),
      m_Elapsed(0.0f),
      m_FrameCount(0),
      m_bHasSprite(false),
      m_bHasSound(false)
{
}

void SplashScreen::GetScreenCentre(float* x, float* y)
{
    KestGraphics* graphics = GetSplashGraphics();
    // A square screen and missing graphics both count as landscape. The centre is one of two fixed
    // points and isn't computed from the real screen size.
    const bool landscape = !graphics || graphics->GetScreenWidth(0) >= graphics->GetScreenHeight(0);
    *x = landscape ? 240.0f : 160.0f;
    *y = landscape ? 160.0f : 240.0f;
}

bool SplashScreen::Setup(const char* directory)
{
    float x = 0.0f;
    float y = 0.0f;
    GetScreenCentre(&x, &y);
    // Without graphics the quads are left out but the definition is still read, so the result
    // depends on Load alone.
    if (KestGraphics* graphics = GetSplashGraphics())
    {
        if (graphics->CreatePrimitive(KEST_ALLOC_TAG, "SplashOverlay", &m_Overlay))
        {
            BuildQuad(m_Overlay, x, y, KestColour(0.0f, 0.0f, 0.0f, 1.0f));
            m_Overlay.SetTintColour(1.0f, 1.0f, 1.0f, 0.0f);
            m_Overlay.SetRenderLayer(1);
            m_Overlay.Play();
        }
        if (graphics->CreatePrimitive(KEST_ALLOC_TAG, "SplashBackground", &m_Background))
        {
            BuildQuad(m_Background, x, y, KestColour(1.0f, 1.0f, 1.0f, 1.0f));
            m_Background.SetRenderLayer(1);
            m_Background.SetPosition(0.0f, 0.0f, 2.0f);
            // Must come after SetPosition, because the priority is taken from the depth set there.
            // The background sits at depth 2 and the sprite at depth 1.
            m_Background.SetSortPriorityFromDepth();
            m_Background.Play();
        }
    }
    return Load(directory);
}

bool SplashScreen::Load(const char* directory)
{
    if (!directory)
        return false;
    char path[KestMaxPath];
    const int length = std::snprintf(path, sizeof(path), "%sDefinition.xml", directory);
    if (length < 0 || size_t(length) >= sizeof(path))
    {
        KestLog(3, "ERROR: The splash definition path for %s is too long!", directory);
        return false;
    }
    TiXmlDocument document;
    if (!KestXmlLoadFile(&document, path, FileLocationBundle))
        return false;
    const TiXmlElement* root = document.FirstChildElement("Definition");
    const TiXmlElement* params = root ? root->FirstChildElement("BaseParams") : nullptr;
    if (!params)
        return false;

    float x = 0.0f;
    float y = 0.0f;
    GetScreenCentre(&x, &y);

    char sprite[kNameCapacity] = {};
    // An empty name counts as no sprite and is passed over without a log entry.
    if (GetXmlAttributeText(params, "Sprite", sprite, sizeof(sprite)) && sprite[0])
    {
        KestGraphics* graphics = GetSplashGraphics();
        m_bHasSprite = graphics && graphics->CreateSprite(KEST_ALLOC_TAG, sprite, &m_Sprite);
        if (m_bHasSprite)
        {
            m_Sprite.CentrePivot();
            m_Sprite.Play();
            m_Sprite.SetPosition(x, y, 1.0f);
            m_Sprite.SetRenderLayer(1);
            m_Sprite.SetSortPriorityFromDepth();
        }
        else
        {
            KestLog(3, "Can't load in the sprite for the splash screen!");
        }
    }
    char sfx[kNameCapacity] = {};
    if (GetXmlAttributeText(params, "Sfx", sfx, sizeof(sfx)) && sfx[0])
    {
        // The flag guards PlaySound later on. A failed load is only logged, and the splash runs
        // its normal time in silence.
        m_bHasSound = m_Sound.Load(sfx) != 0;
        if (!m_bHasSound)
            KestLog(3, "Can't load in the sfx for the splash screen!");
    }
    ReadTime(params, "AnimStartTime", &m_AnimStartTime);
    ReadTime(params, "SkipTime", &m_SkipTime);
    ReadTime(params, "FadeInTime", &m_FadeInTime);
    ReadTime(params, "DisplayTime", &m_DisplayTime);
    ReadTime(params, "FadeOutTime", &m_FadeOutTime);
    ReadTime(params, "SfxTriggerTime", &m_SfxTriggerTime);
    return true;
}

void SplashScreen::RestartSpriteAnimation()
{
    if (m_bHasSprite)
        m_Sprite.RestartAnimation();
}

void SplashScreen::PlaySound()
{
    if (m_bHasSound)
        m_Sound.Play(0.0f, true);
}

int SplashScreen::Update()
{
    // While inactive, the state stays alive only as long as its owner has a "LoadingScreen" state.
    // Neither the time nor the frame count advances here.
    if (!m_bActive)
    {
        cGameBase* owner = GetOwner();
        return owner && owner->FindStateByName("LoadingScreen") ? 1 : 0;
    }
    ++m_FrameCount;
    // The time before this frame is kept so that the tests below can tell whether a trigger time
    // was passed during it.
    const float previous = m_Elapsed;
    m_Elapsed += GetStateFrameSeconds();

    if (m_Elapsed > m_SkipTime)
    {
        EngineCore* engine = GetEngine();
        IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
        if (io && io->WasTouchBegan(io->GetActiveTouch()))
        {
            // Consumes the tap, so that whatever polls the same touch next doesn't also react to
            // it.
            io->ClearTouchBegan(io->GetActiveTouch());
            return 0;
        }
    }
    // Tested before the triggers, so a trigger time first passed in the closing frame no longer
    // fires.
    if (m_Elapsed > m_FadeInTime + m_DisplayTime + m_FadeOutTime)
        return 0;
    // True in exactly one frame: with a start time of 1.0, going from 0.98 to 1.01 fires, and the
    // next frame begins past 1.0. A start time of 0 fires in the first frame that adds time, a
    // negative one not at all.
    if (previous <= m_AnimStartTime && m_AnimStartTime < m_Elapsed)
        RestartSpriteAnimation();
    if (previous <= m_SfxTriggerTime && m_SfxTriggerTime < m_Elapsed)
        PlaySound();
    return 1;
}
