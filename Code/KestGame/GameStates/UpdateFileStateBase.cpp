#include "KestGame/GameStates/UpdateFileStateBase.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/Online/KestOnline.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/LiveDataSheets.h"
#include "KestGame/Manager/CharacterResourceManager/CharacterResourceManager.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/DisplayNodes/HealthBar.h"
#include "KestGame/Systems/GameSystems.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace
{
const TypeId kPage('p', 'a', 'g', 'e');
const TypeId kPageType('s', 'u', 'd', 'n');
const TypeId kLineNames[3] = {TypeId('n', 'a', 'm', '0'), TypeId('n', 'a', 'm', '1'), TypeId('n', 'a', 'm', '2')};
const TypeId kFontType('f', 'o', 'n', 't');
const TypeId kProgress('p', 'r', 'o', 'g');
const TypeId kProgressType('h', 'b', 'a', 'r');
const TypeId kOkay('o', 'k', 'a', 'y');
const TypeId kButtonType('b', 'u', 't', 't');
const TypeId kText('t', 'e', 'x', 't');
const TypeId kColour('c', 'o', 'l', 'o');
const TypeId kPrimitiveType('p', 'r', 'i', 'm');

int EngineFrame()
{
    EngineCore* engine = GetEngine();
    return engine ? engine->GetFrameCount() : 0;
}

template <class T>
T* BindChild(KestSceneNode* parent, const TypeId& name, const TypeId& type)
{
    KestSceneNode* node = parent ? parent->FindChild(name, 0, type) : nullptr;
    return static_cast<T*>(node);
}

// Copies text into a fixed field; false (field emptied) when it does not fit.
bool CopyBounded(char* out, size_t capacity, const char* first, const char* second)
{
    const int written = std::snprintf(out, capacity, "%s%s", first ? first : "", second ? second : "");
    if (written < 0 || size_t(written) >= capacity)
    {
        out[0] = '\0';
        return false;
    }
    return true;
}

// The file lists hold their addresses here so the entries' copies stay valid.
void BuildEntries(std::vector<UpdateFileEntry>& list, const char* const* names, const int* sheets, size_t count)
{
    list.resize(count);
    for (size_t i = 0; i < count; ++i)
        list[i] = UpdateFileEntry(names[i], LiveDataSheetUrl(sheets[i]).c_str());
}

// A number no earlier round of the run had: it names the round's part files. Only the file
// names follow from it.
unsigned NextRoundNumber()
{
    static std::atomic<unsigned> s_Rounds{0};
    return s_Rounds.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The numbers of the rounds that live: their workers may still write their part files. A round
// is let go of last on a worker, so the set has a lock.
std::mutex& LiveRoundsLock()
{
    static std::mutex s_Lock;
    return s_Lock;
}

std::set<unsigned>& LiveRounds()
{
    static std::set<unsigned> s_Rounds;
    return s_Rounds;
}

// The round number of a part file of the name: "name.N.part" gives N, "name.part" 0; false
// for any other file.
bool PartFileRound(const std::string& file, const std::string& name, unsigned* round)
{
    static const char kPart[] = ".part";
    const size_t partLength = sizeof(kPart) - 1;
    if (file.size() < name.size() + partLength || file.compare(0, name.size(), name) != 0 ||
        file.compare(file.size() - partLength, partLength, kPart) != 0)
        return false;
    const std::string middle = file.substr(name.size(), file.size() - partLength - name.size());
    *round = 0;
    if (middle.empty())
        return true;
    if (middle.size() < 2 || middle.size() > 11 || middle[0] != '.' ||
        middle.find_first_not_of("0123456789", 1) != std::string::npos)
        return false;
    *round = unsigned(std::strtoul(middle.c_str() + 1, nullptr, 10));
    return true;
}

// Removes the part files of the name that no live round writes: those of a run that was killed
// mid-download, whatever their number, and any an earlier round of this run left. The part file
// of the round being started (current) goes too: its name may be a killed run's.
void RemoveStalePartFiles(const char* name, unsigned current)
{
    KestFileSystem* files = GetMainFileSystem();
    if (!files || !name || !name[0])
        return;
    const std::string path(name);
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<DirEntry> entries;
    if (files->ListDir(folder.c_str(), entries, ListFiles, nullptr, nullptr, FileLocationDocuments) != 0)
        return;
    std::set<unsigned> live;
    {
        std::lock_guard<std::mutex> lock(LiveRoundsLock());
        live = LiveRounds();
    }
    for (const DirEntry& entry : entries)
    {
        unsigned round = 0;
        if (!PartFileRound(entry.name, base, &round) || (round != current && live.count(round)))
            continue;
        const std::string stale = folder.empty() ? entry.name : folder + "/" + entry.name;
        files->Delete(stale.c_str(), FileLocationDocuments);
    }
}
} // namespace

// ---------------------------------------------------------------------------
// [SECTION] Entries and addresses
// ---------------------------------------------------------------------------

UpdateFileEntry::UpdateFileEntry() : name(nullptr), succeeded(false)
{
    url[0] = '\0';
    partPath[0] = '\0';
}

UpdateFileEntry::UpdateFileEntry(const char* fileName, const char* address) : name(fileName), succeeded(false)
{
    partPath[0] = '\0';
    if (!CopyBounded(url, sizeof(url), address, nullptr))
    {
        LogError("UpdateFileEntry: the address is too long; the file will not be fetched");
        return;
    }
    SetPartPath(".part");
}

void UpdateFileEntry::UseRoundPartPath(unsigned round)
{
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), ".%u.part", round);
    SetPartPath(suffix);
}

bool UpdateFileEntry::SetPartPath(const char* suffix)
{
    if (!name || !CopyBounded(partPath, sizeof(partPath), name, suffix))
    {
        url[0] = '\0';
        partPath[0] = '\0';
        LogError("UpdateFileEntry: the file name is too long; the file will not be fetched");
        return false;
    }
    KestFileSystem* files = GetMainFileSystem();
    if (files && files->FileExists(partPath, FileLocationDocuments))
        files->Delete(partPath, FileLocationDocuments);
    return true;
}

UpdateFileRound::UpdateFileRound() : number(NextRoundNumber())
{
    std::lock_guard<std::mutex> lock(LiveRoundsLock());
    LiveRounds().insert(number);
}

UpdateFileRound::~UpdateFileRound()
{
    std::lock_guard<std::mutex> lock(LiveRoundsLock());
    LiveRounds().erase(number);
}

void UpdateFileRound::Abandon()
{
    std::lock_guard<std::mutex> lock(m_Moving);
    abandoned = true;
}

bool UpdateFileRound::MoveIntoPlace(const UpdateFileEntry& entry)
{
    KestFileSystem* files = GetMainFileSystem();
    std::lock_guard<std::mutex> lock(m_Moving);
    return !abandoned.load() && files && files->RenameFile(entry.partPath, entry.name, FileLocationDocuments) == 1;
}

LiveDataSheetAddresses DefaultLiveDataSheetAddresses()
{
    LiveDataSheetAddresses addresses;
    addresses.host = "https://docs.google.com";
    addresses.documentId = "1kEsTdAbBeThUnTeRlIvEdAtA0000000000000000000";
    const char* const ids[6] = {"0", "1528453719", "1952384107", "716299534", "1386074225", "2084930671"};
    for (int i = 0; i < 6; ++i)
        addresses.sheetIds[i] = ids[i];
    return addresses;
}

LiveDataSheetAddresses& GetLiveDataSheetAddresses()
{
    static LiveDataSheetAddresses s_Addresses = DefaultLiveDataSheetAddresses();
    return s_Addresses;
}

std::string LiveDataSheetUrl(int sheet)
{
    const LiveDataSheetAddresses& addresses = GetLiveDataSheetAddresses();
    if (sheet < 0 || sheet >= 6)
        return std::string();
    return addresses.host + "/spreadsheets/d/" + addresses.documentId + "/export?exportFormat=csv&gid=" +
           addresses.sheetIds[sheet];
}

// ---------------------------------------------------------------------------
// [SECTION] UpdateFileStateBase
// ---------------------------------------------------------------------------

const TypeName& UpdateFileStateBase::StaticTypeName()
{
    static const TypeName s_Type("UpdateFileStateBase");
    return s_Type;
}

UpdateFileStateBase::UpdateFileStateBase(const char* name)
    : GameState(name),
      m_BlocksLower(1),
      m_Anchors(this, 0.3075f, 0.8f),
      m_Step(kStepStart),
      m_Timer(0.0f),
      m_bFinished(false),
      m_InputFrame(1),
      m_bDeactivated(false)
{
}

namespace
{
/// A round whose screen went before its downloads ended, with the workers still to join.
struct LeftRound
{
    std::shared_ptr<UpdateFileRound> round;
    std::vector<std::unique_ptr<RefHolder> > workers;
    size_t arrived = 0;
};

/// The rounds left by their screens; reached from the main thread only.
std::vector<LeftRound>& LeftRounds()
{
    static std::vector<LeftRound> s_Rounds;
    return s_Rounds;
}

/// Joins each worker; the records stay (the screen counts them).
void JoinAll(std::vector<std::unique_ptr<RefHolder> >& workers)
{
    for (std::unique_ptr<RefHolder>& worker : workers)
    {
        if (worker)
            JoinThreadFor(worker.get());
    }
}

/// Joins the left rounds whose workers have all posted their results (each join is short) and
/// forgets them; the others stay.
void ReapLeftRounds()
{
    std::vector<LeftRound>& rounds = LeftRounds();
    for (size_t i = 0; i < rounds.size();)
    {
        LeftRound& left = rounds[i];
        UpdateFileEntry entry;
        while (left.round->results.TryPop(entry))
            ++left.arrived;
        if (left.arrived < left.workers.size())
        {
            ++i;
            continue;
        }
        JoinAll(left.workers);
        rounds.erase(rounds.begin() + std::ptrdiff_t(i));
    }
}
} // namespace

void UpdateFileStateBase::JoinLeftRounds()
{
    for (LeftRound& left : LeftRounds())
        JoinAll(left.workers);
    LeftRounds().clear();
}

size_t UpdateFileStateBase::CountLeftRounds()
{
    ReapLeftRounds();
    return LeftRounds().size();
}

UpdateFileStateBase::~UpdateFileStateBase()
{
    // A screen removed while downloads run (the whole stack cleared) does not wait for them:
    // a download may take as long as the server likes.
    LetRoundGo();
}

void UpdateFileStateBase::LetRoundGo()
{
    const bool allIn = m_Step != kStepProgress || CountResults() == m_Workers.size();
    if (allIn)
    {
        JoinWorkers();
    }
    else if (m_Round)
    {
        // The workers hold the round, not the screen; they are joined once all their results
        // are in, or when the game closes, so that none outlives the services it reaches.
        m_Round->Abandon();
        LeftRound left;
        left.round = m_Round;
        left.workers.swap(m_Workers);
        left.arrived = m_Results.size();
        LeftRounds().push_back(std::move(left));
    }
    ReapLeftRounds();
    m_Workers.clear();
    m_Results.clear();
    m_Round.reset();
}

void UpdateFileStateBase::JoinWorkers()
{
    // Called once every worker has pushed its result, its last act: each join is short.
    JoinAll(m_Workers);
}

void UpdateFileStateBase::Setup()
{
    LoadLayout(0);
    BindNodes();
    Restart();
    m_bActive = true;
}

void UpdateFileStateBase::LoadLayoutFrom(const char* folder, int reload)
{
    cGameBase* game = GetGame();
    m_Anchors.Load(folder, reload, game ? game->GetCamera(1) : nullptr, 0);
}

void UpdateFileStateBase::BindNodes()
{
    SlideTransitionNode* middle = m_Anchors.FindAnchor(2, 1);
    m_Page = BindChild<KestSceneNode>(middle, kPage, kPageType);
    KestSceneNode* page = m_Page.Get();
    if (!page)
        return;
    for (int i = 0; i < 3; ++i)
        m_LineTexts[i] = BindChild<KestFontHandle>(page, kLineNames[i], kFontType);
    m_Progress = BindChild<HealthBar>(page, kProgress, kProgressType);
    m_OkayButton = BindChild<KestButton>(page, kOkay, kButtonType);
    KestButton* okay = m_OkayButton.Get();
    if (!okay)
        return;
    m_OkayText = BindChild<KestFontHandle>(okay, kText, kFontType);
    m_OkayColour = BindChild<KestPrimitiveHandle>(okay, kColour, kPrimitiveType);
}

void UpdateFileStateBase::Show()
{
    m_bFinished = false;
    m_Anchors.PlayAnchors();
    m_BlocksLower = 1;
    m_InputFrame = EngineFrame() + 1;
}

void UpdateFileStateBase::Restart()
{
    m_Step = kStepStart;
    Show();
    Step();
}

void UpdateFileStateBase::SetLine(int index, const char* text)
{
    if (KestFontHandle* line = GetLineText(index))
        KestFontHandleBase::SetText(line, "%s", text);
}

void UpdateFileStateBase::SetOkay(const char* text, float red, float green, float blue)
{
    if (KestFontHandle* okayText = m_OkayText.Get())
        KestFontHandleBase::SetText(okayText, "%s", text);
    if (KestPrimitiveHandle* colour = m_OkayColour.Get())
        colour->SetTintColour(red, green, blue, 1.0f);
}

void UpdateFileStateBase::Step()
{
    switch (m_Step)
    {
    case kStepStart:
        if (HealthBar* progress = m_Progress.Get())
        {
            KestSceneNode::SetVisible(progress, true);
            progress->SetLevel(0.0f);
        }
        SetLine(0, "Downloading files...");
        SetLine(1, "Please wait");
        SetLine(2, "a moment...");
        if (KestButton* okay = m_OkayButton.Get())
            okay->Pause();
        m_Step = kStepRequest;
        break;
    case kStepRequest:
    {
        // A new round each time: results of an earlier one can never be counted as its own.
        LetRoundGo();
        m_Round = std::make_shared<UpdateFileRound>();
        std::vector<UpdateFileEntry>& files = GetFileList();
        for (const UpdateFileEntry& file : files)
        {
            // Each round downloads into part files of its own; those no live round writes
            // (left by a killed run) go first.
            RemoveStalePartFiles(file.name, m_Round->number);
            UpdateFileEntry entry = file;
            entry.UseRoundPartPath(m_Round->number);
            m_Round->requests.Push(entry);
        }
        m_Workers.resize(files.size());
        for (std::unique_ptr<RefHolder>& worker : m_Workers)
        {
            worker.reset(new RefHolder());
            if (!StartWorker(worker.get()))
            {
                // Nobody will take this file: report it as failed so the screen does not wait forever.
                LogError("UpdateFileStateBase: could not start a download worker");
                UpdateFileEntry failed;
                if (m_Round->requests.TryPop(failed))
                {
                    failed.succeeded = false;
                    m_Round->results.Push(failed);
                }
                else
                {
                    m_Round->results.Push(UpdateFileEntry());
                }
            }
        }
        m_Step = kStepProgress;
        break;
    }
    case kStepProgress:
    {
        // The queue has no count of its own: what arrived is moved into the taken results.
        const size_t arrived = CountResults();
        if (HealthBar* progress = m_Progress.Get())
            progress->SetLevel(m_Workers.empty() ? 1.0f : float(arrived) / float(m_Workers.size()));
        if (arrived == m_Workers.size())
        {
            JoinWorkers();
            m_Step = kStepEvaluate;
        }
        break;
    }
    case kStepEvaluate:
    {
        unsigned succeeded = 0;
        unsigned failed = 0;
        for (const UpdateFileEntry& entry : m_Results)
        {
            if (entry.succeeded)
                ++succeeded;
            else
                ++failed;
        }
        m_Results.clear();
        char text[64];
        if (succeeded == m_Workers.size())
        {
            SetLine(0, "Successful download.");
            std::snprintf(text, sizeof(text), "%u/%u files downloaded", succeeded, succeeded);
            SetLine(1, text);
            SetLine(2, "successfully");
            ConvertFiles();
            m_Step = kStepCountdown;
            std::snprintf(text, sizeof(text), "OKAY .. %d", kCountdownSeconds);
            SetOkay(text, 0.04f, 0.7f, 0.36f);
        }
        else
        {
            SetLine(0, "Download failure.");
            std::snprintf(text, sizeof(text), "%u successful downloads.", succeeded);
            SetLine(1, text);
            std::snprintf(text, sizeof(text), "%u failed downloads.", failed);
            SetLine(2, text);
            m_Step = kStepFailed;
            SetOkay("FAILED", 0.7f, 0.04f, 0.1f);
        }
        if (KestButton* okay = m_OkayButton.Get())
            okay->Play();
        m_Timer = 0.0f;
        break;
    }
    case kStepCountdown:
    {
        int left = int(std::ceil(float(kCountdownSeconds) - m_Timer));
        if (left < 0)
            left = 0;
        char text[32];
        std::snprintf(text, sizeof(text), "OKAY .. %d", left);
        if (KestFontHandle* okayText = m_OkayText.Get())
            KestFontHandleBase::SetText(okayText, "%s", text);
        if (m_Timer >= float(kCountdownSeconds))
            m_Step = kStepDone;
        break;
    }
    case kStepFailed:
        break;
    case kStepDone:
    default:
        m_bFinished = true;
        break;
    }
    m_Timer += GetStateFrameSeconds();
}

bool UpdateFileStateBase::StartWorker(RefHolder* slot)
{
    ThreadPrimitiveFactories* factories = GetThreadPrimitiveFactories();
    ThreadServices* services = factories ? factories->GetThreadServices() : nullptr;
    if (!services || !m_Round)
        return false;
    std::shared_ptr<UpdateFileRound>* share = new std::shared_ptr<UpdateFileRound>(m_Round);
    if (services->CreateThread(KEST_ALLOC_TAG, &UpdateFileStateBase::WorkerThread, share, 1, slot))
        return true;
    delete share;
    return false;
}

size_t UpdateFileStateBase::CountResults()
{
    UpdateFileEntry entry;
    while (m_Round && m_Round->results.TryPop(entry))
        m_Results.push_back(entry);
    return m_Results.size();
}

int UpdateFileStateBase::Update()
{
    if (!m_bActive)
        return 1;
    if (m_bFinished)
        return 0;
    Step();
    return 1;
}

int UpdateFileStateBase::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (sender && message)
    {
        if (*message == ButtonDownMessageId() && EngineFrame() >= m_InputFrame)
        {
            if (*sender == kOkay && (m_Step == kStepCountdown || m_Step == kStepFailed))
                m_Step = kStepDone;
        }
        else if (IsGameStateDeactivation(sender, message))
        {
            m_InputFrame = 2147483647;
            m_Anchors.PauseAnchors();
            m_bDeactivated = true;
        }
        else if (IsGameStateReactivation(sender, message))
        {
            m_Anchors.PlayAnchors();
            m_InputFrame = EngineFrame() + 1;
            // A round whose workers run carries on: a new one would join them here and count
            // their late results as its own.
            if (m_bDeactivated || m_Step == kStepProgress)
                Show();
            else
                Restart();
            m_bDeactivated = false;
        }
    }
    return GameState::HandleMessage(sender, message);
}

int UpdateFileStateBase::WorkerThread(void* argument)
{
    std::shared_ptr<UpdateFileRound>* share = static_cast<std::shared_ptr<UpdateFileRound>*>(argument);
    std::shared_ptr<UpdateFileRound> round;
    round.swap(*share);
    delete share;
    UpdateFileEntry entry;
    if (round->requests.TryPop(entry))
    {
        EngineCore* engine = GetEngine();
        KestOnline* online = engine ? engine->GetOnline() : nullptr;
        // The part file is the round's own: a round let go never writes, moves or removes a
        // file of another. A file that arrives once nobody counts the round is not moved to its
        // name; what was not moved is removed.
        if (online && entry.url[0] && entry.name && entry.partPath[0])
        {
            if (online->DownloadFile(entry.url, entry.partPath) == 1 && round->MoveIntoPlace(entry))
                entry.succeeded = true;
            KestFileSystem* files = GetMainFileSystem();
            if (!entry.succeeded && files && files->FileExists(entry.partPath, FileLocationDocuments))
                files->Delete(entry.partPath, FileLocationDocuments);
        }
    }
    // After this push the screen may count the round and let it go; the round itself lives
    // until this worker lets go of it as well.
    round->results.Push(entry);
    return 0;
}

// ---------------------------------------------------------------------------
// [SECTION] The two screens
// ---------------------------------------------------------------------------

const TypeName& UpdateCharactersState::StaticTypeName()
{
    static const TypeName s_Type("UpdateCharactersState");
    return s_Type;
}

std::vector<UpdateFileEntry>& UpdateCharactersState::GetFileList()
{
    static std::vector<UpdateFileEntry> s_Files;
    static const char* const kNames[] = {"Characters.csv"};
    static const int kSheets[] = {0};
    BuildEntries(s_Files, kNames, kSheets, 1);
    return s_Files;
}

int UpdateCharactersState::ConvertFiles()
{
    CharacterRowMap rows;
    for (const UpdateFileEntry& file : GetFileList())
        ReadCharacterSheetFile(file.name, &rows);
    cGameBase* game = GetGame();
    if (!game)
        return 1;
    CharacterResourceManager& manager = game->GetCharacterResourceManager();
    std::vector<LiveDataCharacterSource> characters;
    for (size_t i = 0; i < manager.GetDefinitionCount(); ++i)
    {
        CharacterDefinition* definition = manager.GetDefinitionByIndex(i);
        if (!definition || !definition->GetName())
            continue;
        LiveDataCharacterSource source;
        source.name = definition->GetName();
        source.dirPath = definition->GetDirPath() ? definition->GetDirPath() : "";
        characters.push_back(source);
    }
    WriteCharacterLiveData(rows, characters);
    manager.LoadDefinitionList();
    return 1;
}

const TypeName& UpdateWeaponsState::StaticTypeName()
{
    static const TypeName s_Type("UpdateWeaponsState");
    return s_Type;
}

std::vector<UpdateFileEntry>& UpdateWeaponsState::GetFileList()
{
    static std::vector<UpdateFileEntry> s_Files;
    static const char* const kNames[] = {"MachineGun.csv", "SniperRifle.csv", "Projectile.csv", "Shotgun.csv",
                                         "Explosive.csv"};
    static const int kSheets[] = {1, 2, 3, 4, 5};
    BuildEntries(s_Files, kNames, kSheets, 5);
    return s_Files;
}

void UpdateWeaponsState::CollectDefinitionPaths()
{
    m_DefinitionPaths.clear();
    cGameBase* game = GetGame();
    if (!game)
        return;
    RefList<ResourceContainer>& prototypes = game->GetSystems().m_WeaponManager.GetPrototypes();
    KestScopedLock lock(prototypes.GetLock());
    for (RefList<ResourceContainer>::Iterator it = prototypes.Begin(); !it.AtEnd(); it.Next())
    {
        KestResourceBase* resource = it.Get() ? it.Get()->GetResource() : nullptr;
        if (resource && resource->GetName())
            m_DefinitionPaths.push_back(resource->GetName());
    }
}

void UpdateWeaponsState::ReloadWeaponDefinitions()
{
    if (cGameBase* game = GetGame())
        game->GetSystems().m_WeaponManager.ReloadAll(1);
}

int UpdateWeaponsState::ConvertFiles()
{
    WeaponRowMap rows;
    for (const UpdateFileEntry& file : GetFileList())
        ReadWeaponSheetFile(file.name, &rows);
    CollectDefinitionPaths();
    WriteWeaponLiveData(rows, m_DefinitionPaths);
    ReloadWeaponDefinitions();
    return 1;
}
