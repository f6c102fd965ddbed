// The hunt's own files: the mission table "Missions/Missions.xml" with the hunt's mission
// nodes, the player's progress "Missions.xml", the saved contracts "ActiveMissions.xml"
// (documents folder) and a save slot carrying the "ThemeSelect" element, separated by
// KEST_FUZZ_SEPARATOR. The hunt's mission manager loads as the game does, takes a hunt's
// events and saves; a second manager must load what it saved. The theme-select element is
// read, written and must read back to the same markers.
#include "KestFuzz.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageThemeSelect.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/Manager/DabbetHunterMissions.h"
#include "HuntGame/Manager/HuntGameRegistration.h"
#include "HuntGame/Manager/HuntStartupTables.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"
#include "KestGame/KestGameRegistration.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
bool Register()
{
    if (!AreEngineTypesRegistered())
        RegisterEngineTypes();
    RegisterGameTypes();
    return RegisterMissionManagerTypes() && RegisterHuntGameTypes();
}

void FuzzMissions()
{
    bool saved = false;
    {
        DabbetHunterMissionManager manager;
        if (!manager.Load())
            return;
        manager.OnLevelEnter();
        DispatchLevelStart(&manager, IsStampedeContract(&manager));
        ReportShootingGalleryHit(&manager, 1, TypeName("Target"));
        ReportShootingGalleryHit(&manager, 0, TypeName("Duck"));
        manager.OnCharacterDeath("DabbetBuck");
        manager.OnLevelScore(1000, 0.5f);
        manager.OnLevelComplete(0.5f, 30.0f);
        manager.RefreshCurrentGroup();
        saved = manager.SaveProgress();
    }
    if (saved)
    {
        DabbetHunterMissionManager again;
        if (!again.Load())
        {
            std::fprintf(stderr, "hunt missions: the table no longer loads beside the saved progress\n");
            std::abort();
        }
    }
}

void FuzzThemeSelect(const std::string& text)
{
    TiXmlDocument document;
    KestXmlParseText(&document, text.data(), text.size(), nullptr, nullptr);
    if (document.Error() || !document.RootElement())
        return;
    DabbetHunterFrontEndPageThemeSelect::ReadSaveElement(document.RootElement());
    int32_t markers[kFrontEndThemeCount][kFrontEndMarkerCount];
    std::memcpy(markers, ThemeLevelMarkers, sizeof(markers));
    const bool played = BountyBoardTutorialPlayed;

    TiXmlElement written("SaveSlot");
    if (!DabbetHunterFrontEndPageThemeSelect::WriteSaveElement(&written) ||
        !DabbetHunterFrontEndPageThemeSelect::ReadSaveElement(&written) ||
        std::memcmp(markers, ThemeLevelMarkers, sizeof(markers)) != 0 || played != BountyBoardTutorialPlayed)
    {
        std::fprintf(stderr, "theme select: the element does not read back as it was written\n");
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    static bool s_bTypes = Register();
    if (!s_bTypes)
        return 0;
    std::vector<std::string> parts = KestFuzzSplit(data, size, 4);
    parts.resize(4);
    KestFuzzWriteFile("Missions/Missions.xml", parts[0]);
    KestFuzzWriteFile("Missions.xml", parts[1]);
    KestFuzzWriteFile("ActiveMissions.xml", parts[2]);
    FuzzMissions();
    InitThemeSelectProgressTable();
    FuzzThemeSelect(parts[3]);
    return 0;
}
