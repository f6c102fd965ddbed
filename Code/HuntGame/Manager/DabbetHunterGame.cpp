#include "HuntGame/Manager/DabbetHunterGame.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageThemeSelect.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterLoadingScreenThreaded.h"
#include "HuntGame/Manager/DabbetHunterGameServices.h"
#include "HuntGame/Manager/HuntStartupTables.h"
#include "HuntGame/Objects/DabbetBehaviours.h"
#include "HuntGame/Objects/DabbetHunterEnemy.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Systems/Particle/ParticleCreation.h"
#include "KestGame/Systems/Particle/ParticleHandle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const char* const kKilledADoeState = "DabbetHunterKilledADoeState";
const char* const kKilledByAPredatorState = "DabbetHunterKilledByAPredatorState";

// The creature rows: per theme, the series bands 0-1, 2-6, 7-15 and 16-30.
const int kBandLimits[4][2] = {{0, 1}, {2, 6}, {7, 15}, {16, 30}};
const char* const kCreatureRows[kHuntThemeCount][4][kHuntCreatureCount] = {
    {{"DabbetBuck", "DabbetBuck", "DabbetBuck", "DabbetBuck", "SeitanBird", "DabbetDog"},
     {"DabbetGolden", "DabbetBuck", "DabbetBuck", "DabbetBuck", "SeitanBird", "BeanBurger"},
     {"DabbetGolden", "DabbetBuck", "DabbetBuck", "DabbetOryx", "SeitanBird", "DabbetDog"},
     {"DabbetGolden", "DabbetBuck", "DabbetDisguise", "DabbetOryx", "SeitanBird", "DabbetDog"}},
    {{"DabbetDisguise", "DabbetGolden", "DabbetDisguise", "DabbetOryx", "SeitanBird", "RunnerBean"},
     {"DabbetDisguise", "DabbetLeopard", "DabbetDisguise", "DabbetOryx", "SeitanBird", "RunnerBean"},
     {"DabbetDisguise", "DabbetLeopard", "DabbetDisguise", "DabbetUnicorn", "SeitanBird", "BeanBurger"},
     {"DabbetDisguise", "DabbetLeopard", "DabbetBuffalo", "DabbetUnicorn", "SeitanBird", "RunnerBean"}},
    {{"DabbetBuffalo", "DabbetGolden", "DabbetBuffalo", "DabbetUnicorn", "SeitanBird", "EggPlant"},
     {"DabbetBuffalo", "DabbetFourHornedGoat", "DabbetBuffalo", "DabbetUnicorn", "SeitanBird", "EggPlant"},
     {"DabbetBuffalo", "DabbetFourHornedGoat", "DabbetBuffalo", "DabbetZebra", "SeitanBird", "BeanBurger"},
     {"DabbetBuffalo", "DabbetFourHornedGoat", "DabbetBoar", "DabbetZebra", "SeitanBird", "EggPlant"}},
    {{"DabbetBoar", "DabbetGolden", "DabbetBoar", "DabbetZebra", "SeitanBird", "Carrot"},
     {"DabbetBoar", "DabbetRhino", "DabbetFourHornedGoat", "DabbetZebra", "SeitanBird", "Carrot"},
     {"DabbetZebra", "DabbetRhino", "DabbetFourHornedGoat", "DabbetTiger", "SeitanBird", "BeanBurger"},
     {"DabbetZebra", "DabbetRhino", "DabbetTiger", "DabbetTiger", "SeitanBird", "Carrot"}},
};
const int kTrophyHuntPositions[kHuntTrophyHuntCount] = {2, 7, 16};
const int kLastSeriesPosition = 30;

void ClearCreatureTypes(HuntCreatureTypes* out)
{
    for (int i = 0; i < kHuntCreatureCount; ++i)
        out->m_Names[i] = "";
}

/// Half the width and height of a score number's text in the world (its own scale and the
/// particle's), about the particle's position: the text is centred both ways. False without
/// a text.
bool ScoreTextHalfSize(ParticleHandle* particle, Vector2* half)
{
    KestFontHandleBase* text = particle ? KestFontHandleBase::AsTextNode(particle->GetTextNode()) : nullptr;
    if (!text || text->GetNumPrintCommands() <= 0)
        return false;
    const TextPrintCommand* command = text->GetPrintCommand(0);
    if (!command)
        return false;
    const float* textScale = text->GetScale();
    const float* particleScale = particle->GetScale();
    const float scaleX = std::fabs(textScale[0] * particleScale[0]);
    const float scaleY = std::fabs(textScale[1] * particleScale[1]);
    *half = Vector2(0.5f * float(text->GetTextWidth(command->text, command->length)) * scaleX,
                    0.5f * float(text->GetLineHeight()) * scaleY);
    return half->x > 0.0f && half->y > 0.0f;
}

/// "Theme %u" read from a group name; false for any other name.
bool ReadThemeNumber(const char* name, int* theme)
{
    unsigned number = 0;
    char rest = 0;
    if (!name || std::sscanf(name, "Theme %u%c", &number, &rest) != 1)
        return false;
    *theme = int(number);
    return true;
}

int FindSeriesCompleted(AchievementGroup* theme)
{
    AchievementGroup* series = theme ? theme->FindSubGroup("Hunting Series") : nullptr;
    return series ? series->CountCompletedAchievements() : -1;
}

/// The mission's place among the achievements of its series (sub-groups not counted), or -1.
int FindSeriesPlace(AchievementGroup* series, const Achievement* mission)
{
    int place = 0;
    for (size_t i = 0; i < series->GetItemCount(); ++i)
    {
        const AchievementGroup::Item& item = series->GetItem(i);
        if (item.kind != AchievementGroup::kItemAchievement)
            continue;
        if (item.achievement.Get() == mission)
            return place;
        ++place;
    }
    return -1;
}
} // namespace

// ---------------------------------------------------------------------------
// Creature kinds
// ---------------------------------------------------------------------------

bool IsBirdOrSmallCreature(const TypeName& creature)
{
    static const TypeName kBird("SeitanBird");
    return creature.id == kBird.id || IsSmallCreature(creature);
}

bool IsPredator(const TypeName& creature)
{
    static const TypeName kCharge("ChargePlayer");
    cGameBase* game = GetGame();
    CharacterDefinition* definition = game ? game->GetCharacterResourceManager().FindDefinition(creature) : nullptr;
    return definition && definition->GetBehaviourSet().count(kCharge.id) != 0;
}

bool IsContractTargetCreature(const TypeName& creature)
{
    static const TypeName kCarrot("Carrot");
    static const TypeName kRunnerBean("RunnerBean");
    if (IsPredator(creature))
        return false;
    if (!IsBirdOrSmallCreature(creature))
        return true;
    return creature.id == kCarrot.id || creature.id == kRunnerBean.id;
}

// ---------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------

const TypeName& DabbetHunterGame::StaticTypeName()
{
    static const TypeName s_Name("DabbetHunterGame");
    return s_Name;
}

DabbetHunterGame* DabbetHunterGame::Create()
{
    // A run of the program starts its creatures' counts afresh, whatever game ran before it in
    // the process.
    DabbetBehaviourBase::RestartFrameSlots();
    return new DabbetHunterGame();
}

DabbetHunterGame::DabbetHunterGame()
    : m_StoryAnswers(this), m_PreviousSettings(nullptr), m_PreviousLevelLinks(nullptr),
      m_PreviousCreatureQueries(nullptr), m_PreviousStoryHooks(nullptr), m_bLastScreenFirst(false)
{
    // The front end's choices are this game's: it begins from their start values, and so do
    // the reload buttons' blink.
    ResetFrontEndValues();
    ReloadButton::BlinkClock() = 0.0f;
    SetMissionManager(&m_HuntMissions);
    m_HuntCreatureTypes.resize(kHuntThemeCount);
    m_TrophyHuntMissionIndex.resize(kHuntThemeCount);
    for (int theme = 0; theme < kHuntThemeCount; ++theme)
    {
        for (int band = 0; band < 4; ++band)
        {
            const Band entry = {kBandLimits[band][0], kCreatureRows[theme][band]};
            m_HuntCreatureTypes[size_t(theme)][kBandLimits[band][1]] = entry;
        }
        m_TrophyHuntMissionIndex[size_t(theme)].assign(kTrophyHuntPositions,
                                                       kTrophyHuntPositions + kHuntTrophyHuntCount);
    }
    m_PreviousSettings = SetGameSettings(&m_Settings);
    m_PreviousLevelLinks = SetHuntLevelLinks(&m_LevelLinks);
    m_PreviousCreatureQueries = SetHuntCreatureQueries(this);
    m_PreviousStoryHooks = SetDabbetHunterStoryHooks(&m_StoryAnswers);
}

DabbetHunterGame::~DabbetHunterGame()
{
    // A start of play still running on the loader reaches the settings, the hooks and the
    // mission manager taken down here.
    EndLoader();
    if (GetGameSettings() == &m_Settings)
        SetGameSettings(m_PreviousSettings);
    if (GetHuntLevelLinks() == &m_LevelLinks)
        SetHuntLevelLinks(m_PreviousLevelLinks);
    if (GetHuntCreatureQueries() == this)
        SetHuntCreatureQueries(m_PreviousCreatureQueries);
    if (&GetDabbetHunterStoryHooks() == &m_StoryAnswers)
        SetDabbetHunterStoryHooks(m_PreviousStoryHooks);
    SetMissionManager(nullptr);
}

void DabbetHunterGame::Shutdown()
{
    EndLoader();
    // The label's font belongs to the engine that the framework's shutdown takes down.
    DabbetHunterEnemy::ReleaseTargetHint();
    cGame::Shutdown();
}

GameObjectServices* DabbetHunterGame::CreateObjectServices()
{
    return new DabbetHunterGameServices(this);
}

// ---------------------------------------------------------------------------
// Hunt composition
// ---------------------------------------------------------------------------

void DabbetHunterGame::GetHuntCreatureTypes(Achievement* achievement, TypeName out[6])
{
    HuntCreatureTypes names;
    GetHuntCreatureTypes(achievement, &names);
    for (int i = 0; i < kHuntCreatureCount; ++i)
        out[i] = TypeName(names.m_Names[i] ? names.m_Names[i] : "");
}

bool DabbetHunterGame::GetHuntCreatureTypes(Achievement* achievement, HuntCreatureTypes* out)
{
    if (!out)
        return false;
    ClearCreatureTypes(out);
    AchievementGroup* group = achievement ? achievement->GetGroup() : nullptr;
    if (!group)
        return false;
    AchievementGroup* trophy = std::strcmp(group->GetGroupName(), "Trophy Hunt") == 0 ? group : nullptr;

    int theme = -1;
    AchievementGroup* themeGroup = nullptr;
    if (achievement->IsGenerated())
    {
        std::vector<LevelStartCondition*> starts = achievement->GetChildrenOfType<LevelStartCondition>();
        if (!starts.empty())
        {
            LevelList* list = GetLevelMgr().FindLevelList(starts[0]->GetListDirName());
            if (list)
                theme = GetLevelMgr().GetLevelListIndex(list);
        }
        MissionManager* missions = GetMissionManager();
        char name[32];
        std::snprintf(name, sizeof(name), "Theme %d", theme);
        themeGroup = missions ? missions->FindGroup(name) : nullptr;
    }
    else
    {
        for (AchievementGroup* up = group; up && !themeGroup; up = up->GetParentGroup())
        {
            if (ReadThemeNumber(up->GetGroupName(), &theme))
                themeGroup = up;
        }
    }
    if (!themeGroup || theme < 0 || theme >= int(m_TrophyHuntMissionIndex.size()))
        return false;

    int position = -1;
    if (trophy)
    {
        const int done = trophy->CountCompletedAchievements();
        if (done >= kHuntTrophyHuntCount)
            return false;
        position = m_TrophyHuntMissionIndex[size_t(theme)][size_t(done)];
    }
    else
    {
        // A mission of the theme's series hunts the creatures of its own place in the series:
        // the theme page offers it on its second or third card before the player comes to it,
        // and its level is laid out for the hunt it is when it is first in line (the progress
        // of a player who has done the missions before it). Any other mission of the theme
        // hunts those of the series as far as the player has come.
        AchievementGroup* series = themeGroup->FindSubGroup("Hunting Series");
        position = series && group == series ? FindSeriesPlace(series, achievement) : FindSeriesCompleted(themeGroup);
    }
    if (position > kLastSeriesPosition)
        return false;

    const BandMap& bands = m_HuntCreatureTypes[size_t(theme)];
    BandMap::const_iterator band = bands.lower_bound(position);
    if (band == bands.end() || band->second.m_Low > position)
        return false;
    for (int i = 0; i < kHuntCreatureCount; ++i)
        out->m_Names[i] = band->second.m_Names[i];
    return true;
}

int DabbetHunterGame::AverageOverCreatures(Achievement* achievement, bool health)
{
    HuntCreatureTypes creatures;
    GetHuntCreatureTypes(achievement, &creatures);
    int sum = 0;
    for (const char* name : creatures.m_Names)
    {
        CharacterDefinition* definition =
            name[0] ? GetCharacterResourceManager().FindDefinition(TypeName(name)) : nullptr;
        if (definition)
            sum += health ? definition->m_DefaultHealth : definition->m_DefaultScore;
    }
    return sum / kHuntCreatureCount;
}

int DabbetHunterGame::GetHuntAverageScore(Achievement* achievement)
{
    return AverageOverCreatures(achievement, false);
}

int DabbetHunterGame::GetHuntAverageHealth(Achievement* achievement)
{
    return AverageOverCreatures(achievement, true);
}

// ---------------------------------------------------------------------------
// Framework hooks
// ---------------------------------------------------------------------------

int DabbetHunterGame::Init(int firstTime)
{
    const int result = cGame::Init(firstTime);
    // The hunt aims by dragging: a touch counts as a tap only within a wider distance.
    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    if (io)
        io->SetTapDistance(40.0f);
    return result;
}

int DabbetHunterGame::OnStateFinished(GameState* state)
{
    const char* name = state ? state->GetName() : nullptr;
    if (!name || (std::strcmp(name, kKilledADoeState) != 0 && std::strcmp(name, kKilledByAPredatorState) != 0))
        return cGame::OnStateFinished(state);
    // A creature pop-up ends the hunt without its results: home to the theme select, on the
    // level list that was played.
    SetFrontEndLevelListIndex(GetLevelMgr().GetCurrentListIndex());
    return ReturnToFrontEnd(GetFrontEndPageAfterLevel());
}

void DabbetHunterGame::GoToNextLevel()
{
    LevelMgr& levels = GetLevelMgr();
    GameFlow& flow = GetGameFlow();
    if (flow.FindLevelAfterExit(&levels))
    {
        // The game flow names the level that follows this one: play goes there the framework's
        // way, with the entry's unlocks; a level that may not be played ends at the theme select.
        if (FindNextLevel())
        {
            RequestStartLevel(0);
            return;
        }
    }
    else
    {
        // Otherwise play stays in the hunt's level set; an entry's unlocks still count.
        if (FlowEntry* entry = flow.FindCurrentFlowEntry(&levels))
            entry->ApplyUnlocks(&levels);
        if (Level* next = levels.GetNextLevel(false))
        {
            next->SetUnlocked(true);
            levels.SetCurrentLevel(next);
            RequestStartLevel(0);
            return;
        }
    }
    // The last level of its set: a theme's series goes on from the theme select, where the
    // player picks the next mission (or another theme), never on to the game-complete screen.
    SetFrontEndLevelListIndex(levels.GetCurrentListIndex());
    ReturnToFrontEnd(GetFrontEndPageAfterLevel());
}

int DabbetHunterGame::LoadResidentAssets()
{
    const int result = cGame::LoadResidentAssets();
    m_MissionDeniedSound.Load("audio//effects//Buttons//MissionDenied.ogg");
    m_SniperShotSound.Load("audio//effects//Weapons//Fire//SniperRifle00.ogg");
    return result;
}

int DabbetHunterGame::IsPauseAllowed()
{
    if (FindTutorialState())
        return 0;
    Level* level = GetLevelMgr().GetCurrentLevel();
    return level && level->IsTutorialShown() ? 0 : 1;
}

bool DabbetHunterGame::IsFrontEndOnImportPage()
{
    return IsHuntFrontEndOnImportPage(this);
}

int DabbetHunterGame::CanShowPlayerStats()
{
    if (FindStateByName(kKilledADoeState) || FindStateByName(kKilledByAPredatorState))
        return 0;
    return cGame::CanShowPlayerStats();
}

int DabbetHunterGame::SpawnScoreParticle(const Vector2& position, int score, float scale)
{
    (void)scale;
    const char* path = score < 0 ? "Particles/NegativeScore/Definition.xml" : "Particles/Score/Definition.xml";
    KestStrongRef<KestSceneNode> made = ::CreateParticle(path, Vector3(position.x, position.y, 0.0f),
                                                       Vector3(0.0f, 120.0f, 0.0f), Vector3(0.0f, -50.0f, 0.0f), 0,
                                                       nullptr, false);
    ParticleHandle* particle = NodeCast<ParticleHandle>(made.Get());
    if (!particle)
        return 0;
    char text[16];
    std::snprintf(text, sizeof(text), "%d", score);
    particle->SetText(text);
    // Two kills close together put their numbers side by side or over each other, where they
    // read as one ("160160"): the new one starts just above any still rising that it touches.
    Vector2 half;
    if (ScoreTextHalfSize(particle, &half))
    {
        Vector2 at = position;
        bool moved = false;
        for (size_t pass = 0; pass <= m_ScoreTexts.size(); ++pass)
        {
            bool clear = true;
            for (const KestWeakRef<KestSceneNode>& kept : m_ScoreTexts)
            {
                ParticleHandle* other = NodeCast<ParticleHandle>(kept.Get());
                Vector2 otherHalf;
                if (!other || other == particle || other->IsExpired() || other->IsFinished() ||
                    !ScoreTextHalfSize(other, &otherHalf))
                    continue;
                const float* p = other->GetParticlePosition();
                const float gap = 0.25f * std::max(half.y, otherHalf.y);
                if (std::fabs(p[0] - at.x) < half.x + otherHalf.x + gap &&
                    std::fabs(p[1] - at.y) < half.y + otherHalf.y + gap)
                {
                    // Above: the newer number rises faster than the older, slowed one, so the
                    // two draw apart; placed below, it would catch up with it.
                    at.y = p[1] + otherHalf.y + half.y + gap;
                    moved = true;
                    clear = false;
                }
            }
            if (clear)
                break;
        }
        if (moved)
        {
            // Both what is drawn and where the particle goes on from, as when it was made.
            const float xy[2] = {at.x, at.y};
            particle->SetPosition2D(xy);
            particle->SetCentre(at.x, at.y);
        }
    }
    m_ScoreTexts.erase(std::remove_if(m_ScoreTexts.begin(), m_ScoreTexts.end(),
                                      [particle](const KestWeakRef<KestSceneNode>& kept) {
                                          // A particle kept for reuse may come back as this one.
                                          ParticleHandle* other = NodeCast<ParticleHandle>(kept.Get());
                                          return !other || other == particle || other->IsExpired() ||
                                                 other->IsFinished();
                                      }),
                       m_ScoreTexts.end());
    m_ScoreTexts.push_back(KestWeakRef<KestSceneNode>(particle));
    return 1;
}

int DabbetHunterGame::SpawnDamageParticle(const Vector2& position, int damage, float scale)
{
    (void)scale;
    // Successive numbers fan out: x steps -40, 0, 40, 80; y climbs from 55 to 150 and wraps.
    if (m_DamageVelocity.x >= 80.0f)
        m_DamageVelocity.x = -80.0f;
    m_DamageVelocity.x += 40.0f;
    if (m_DamageVelocity.y >= 130.0f)
        m_DamageVelocity.y = 30.0f;
    m_DamageVelocity.y += 25.0f;
    KestStrongRef<KestSceneNode> made = ::CreateParticle(
        "Particles/Damage/Definition.xml", Vector3(position.x, position.y, 0.0f),
        Vector3(m_DamageVelocity.x, m_DamageVelocity.y, 0.0f), Vector3(0.0f, -50.0f, 0.0f), 0, nullptr, false);
    ParticleHandle* particle = NodeCast<ParticleHandle>(made.Get());
    if (!particle)
        return 0;
    char text[24];
    std::snprintf(text, sizeof(text), "%dHP", -damage);
    particle->SetText(text);
    return 1;
}

void DabbetHunterGame::PlayButtonSound(const TypeId& buttonId)
{
    if (buttonId == TypeId('d', 'e', 'c', 'a'))
        return;
    if (buttonId == TypeId('g', 's', 'h', 'o'))
        PlayHuntSound(&m_SniperShotSound);
    else if (buttonId == TypeId('m', 'd', 'e', 'n'))
        PlayHuntSound(&m_MissionDeniedSound);
    else
        cGame::PlayButtonSound(buttonId);
}

void DabbetHunterGame::PlayHuntSound(KestSfxHandle* sound)
{
    sound->Play(0.0f, true);
}

int DabbetHunterGame::GetXpForLevel(int level)
{
    if (level < 2)
        return 35;
    return int(std::lround(float(level) * 1.25f * float(GetExperienceBase())));
}

int DabbetHunterGame::IsMissionProgressShown()
{
    MissionManager* missions = GetMissionManager();
    AchievementGroup* theme = missions ? missions->FindGroup("Theme 0") : nullptr;
    AchievementGroup* series = theme ? theme->FindSubGroup("Hunting Series") : nullptr;
    if (!series)
        return 0;
    const int completed = series->CountCompletedAchievements();
    if (completed >= 3)
        return 1;
    if (completed < 2)
        return 0;
    Achievement* active = series->GetActiveAchievement(0);
    return active && active->IsComplete() ? 0 : 1;
}

void DabbetHunterGame::WriteSave(TiXmlElement* root)
{
    cGame::WriteSave(root);
    if (!DabbetHunterFrontEndPageThemeSelect::WriteSaveElement(root))
        KestLog(3, "Save: the \"ThemeSelect\" element was not written");
}

void DabbetHunterGame::ReadSave(const TiXmlElement* root)
{
    if (!root)
    {
        KestLog(3, "Save: no save element to read");
        return;
    }
    cGame::ReadSave(root);
    if (!DabbetHunterFrontEndPageThemeSelect::ReadSaveElement(root))
        KestLog(2, "Save: no \"ThemeSelect\" element; the theme markers stay as they are");
}

void DabbetHunterGame::OnGameLoaded()
{
    PlayerInventory* inventory = GetActiveInventory();
    InventoryCategory* players = inventory ? inventory->GetCategory(0) : nullptr;
    if (players)
        players->FindOrCreateItem(TypeName("Player1").id, "Player1", 0, false);
}

int DabbetHunterGame::GoTo(int destination)
{
    // Only the game's first loading screen is a first screen (the splash layout), also after
    // the game has been shut down and started again.
    m_bLastScreenFirst = !m_bLoadingScreenMade;
    m_bLoadingScreenMade = true;
    LoadingScreen* screen = CreateLoadingScreen();
    screen->Setup(destination);
    PushState(screen, kPlaceTop);
    return 1;
}

LoadingScreen* DabbetHunterGame::CreateLoadingScreen()
{
    return new DabbetHunterLoadingScreenThreaded(m_bLastScreenFirst);
}

void DabbetHunterGame::ResetToVirtualPad()
{
    ResetControlMethods();
    SetControlMethod(kControlVirtualPad, 0);
}
