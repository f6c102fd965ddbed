#pragma once
// The live-data update screens: a small panel that downloads every file of its list in
// parallel (one worker thread per file), shows the progress and how many files arrived,
// and on full success lets the subclass convert the sheets into "LiveData/" definitions.

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/Misc/Threading/KestThreadQueue.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"
#include "KestGame/Objects/DisplayNodes/HealthBar.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// One file to fetch.
struct UpdateFileEntry
{
    enum
    {
        kPathCapacity = 512,
    };

    /// Empty: no name, no address.
    UpdateFileEntry();
    /// Stores the name and the address, forms the part path and removes a leftover part file
    /// at the documents location. An address or path that does not fit leaves the entry
    /// without an address (its download fails).
    UpdateFileEntry(const char* name, const char* url);

    /// The part path of one round: name + "." + round + ".part", so no two rounds of a run
    /// write one file (a round let go may still be writing its own); a leftover of that name
    /// (an earlier run's) is removed. When it does not fit, the entry is left without an
    /// address (its download fails).
    void UseRoundPartPath(unsigned round);

    const char* name;           ///< file name at the documents location (static text, not owned)
    char url[kPathCapacity];    ///< the sheet's address
    char partPath[kPathCapacity];  ///< the file the download writes before it is moved to its name
    bool succeeded;             ///< downloaded and moved to its name

private:
    /// partPath := name + suffix, and a leftover file of that name removed; false (the entry
    /// left without an address) when it does not fit.
    bool SetPartPath(const char* suffix);
};

/// Where the live-data sheets are: host (scheme included), document id and one sheet id per file.
struct LiveDataSheetAddresses
{
    std::string host;
    std::string documentId;
    /// "Characters.csv", then "MachineGun.csv", "SniperRifle.csv", "Projectile.csv",
    /// "Shotgun.csv", "Explosive.csv".
    std::string sheetIds[6];
};

/// The addresses the screens use (the defaults until changed).
LiveDataSheetAddresses& GetLiveDataSheetAddresses();
/// The built-in addresses.
LiveDataSheetAddresses DefaultLiveDataSheetAddresses();
/// host + "/spreadsheets/d/" + document + "/export?exportFormat=csv&gid=" + sheet id (index 0-5).
std::string LiveDataSheetUrl(int sheet);

/// What one round of downloads shares with its workers: the files to fetch, the results, and
/// whether the screen has let the round go. The screen and each worker hold the round; the
/// last of them to let go frees it, so a worker never touches the screen.
struct UpdateFileRound
{
    KestThreadQueue<UpdateFileEntry> requests;
    KestThreadQueue<UpdateFileEntry> results;
    /// Set (by Abandon) when the screen goes before its workers: a file that arrives afterwards
    /// is not moved to its name.
    std::atomic<bool> abandoned{false};
    /// The round's number, which names its part files (UpdateFileEntry::UseRoundPartPath);
    /// no other round of the run has it. The round counts as live (its part files may be
    /// written) from its making until its last holder lets go of it.
    const unsigned number;

    UpdateFileRound();
    ~UpdateFileRound();
    UpdateFileRound(const UpdateFileRound&) = delete;
    UpdateFileRound& operator=(const UpdateFileRound&) = delete;

    /// Marks the round let go; once it returns, no file of the round is moved to its name.
    void Abandon();
    /// Moves the entry's downloaded part file to its name unless the round was let go; true
    /// when moved. Abandon waits for a move under way, so the two never overlap.
    bool MoveIntoPlace(const UpdateFileEntry& entry);

private:
    std::mutex m_Moving;
};

/// The update screen base.
class UpdateFileStateBase : public GameState
{
public:
    /// Steps of the procedure.
    enum Step
    {
        kStepStart = 0,
        kStepRequest = 1,
        kStepProgress = 2,
        kStepEvaluate = 3,
        kStepCountdown = 4,
        kStepFailed = 5,
        kStepDone = 6,
    };
    /// Seconds the success countdown runs.
    static const int kCountdownSeconds = 3;

    explicit UpdateFileStateBase(const char* name);
    /// Lets a round still running go on without the screen (see LetRoundGo).
    ~UpdateFileStateBase() override;

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    /// 'okay' presses ('down') in steps 4 and 5 end the screen; ('GMAN','dact') pauses and
    /// ('GMAN','ract') shows it again; everything goes on to the scene node.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// 1 while inactive; 0 once finished; otherwise one Step.
    int Update() override;
    bool BlocksLowerStates() override { return m_BlocksLower != 0; }
    bool DeleteWhenFinished() override { return true; }

    /// LoadLayout, BindNodes, Restart; then the state is active.
    virtual void Setup();
    /// The files of the screen, constructed afresh (clears flags, removes part files).
    virtual std::vector<UpdateFileEntry>& GetFileList() = 0;
    /// Turns the arrived files into definitions; 1.
    virtual int ConvertFiles() = 0;
    /// Loads the screen's layout (reload).
    virtual void LoadLayout(int reload) { (void)reload; }
    /// Binds the layout's nodes.
    virtual void BindNodes();
    /// Step 0, shown, and the first step run.
    virtual void Restart();
    /// Plays the anchors and takes input from the next engine frame.
    virtual void Show();
    /// One step of the procedure.
    virtual void Step();

    int GetStep() const { return m_Step; }
    bool IsFinished() const { return m_bFinished; }
    size_t GetWorkerCount() const { return m_Workers.size(); }
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }
    KestFontHandle* GetLineText(int index) const { return index >= 0 && index < 3 ? m_LineTexts[index].Get() : nullptr; }
    KestFontHandle* GetOkayText() const { return m_OkayText.Get(); }
    KestButton* GetOkayButton() const { return m_OkayButton.Get(); }
    KestPrimitiveHandle* GetOkayColour() const { return m_OkayColour.Get(); }
    HealthBar* GetProgress() const { return m_Progress.Get(); }

    /// The worker body (its argument a heap copy of the round's shared pointer, which it
    /// deletes): one entry from the round's requests, downloaded and renamed; exactly one result
    /// posted. A file that arrives once the screen has let the round go stays a part file.
    static int WorkerThread(void* round);

    /// Joins the workers of every round a screen let go before it ended: the game calls it as
    /// it closes, before the engine's services (the online service, the file system) that a
    /// worker reaches go away. A download's own time limit bounds the wait.
    static void JoinLeftRounds();
    /// How many rounds let go by their screens still have workers to join.
    static size_t CountLeftRounds();

protected:
    /// Loads the layout of the folder with the HUD camera.
    void LoadLayoutFrom(const char* folder, int reload);
    void SetLine(int index, const char* text);
    void SetOkay(const char* text, float red, float green, float blue);
    /// Starts one worker thread into the slot through the engine's thread factory; false
    /// when no thread could be started.
    virtual bool StartWorker(RefHolder* slot);
    /// Moves what the workers posted into the results taken; their number.
    size_t CountResults();
    /// Joins the download workers; each has pushed its result by then.
    void JoinWorkers();
    /// Ends the screen's part in the current round: joins the workers when every result is in,
    /// and otherwise lets them run on without waiting, kept with the round among the rounds
    /// left (joined once all their results are in, or when the game closes).
    void LetRoundGo();

    int m_BlocksLower;
    ScreenAlignedNodes m_Anchors;
    KestStrongRef<KestSceneNode> m_Page;
    KestStrongRef<KestFontHandle> m_LineTexts[3];
    KestStrongRef<HealthBar> m_Progress;
    KestStrongRef<KestButton> m_OkayButton;
    KestStrongRef<KestFontHandle> m_OkayText;
    KestStrongRef<KestPrimitiveHandle> m_OkayColour;
    int m_Step;
    float m_Timer;
    bool m_bFinished;
    int m_InputFrame;
    bool m_bDeactivated;
    /// The current round (null before the first request).
    std::shared_ptr<UpdateFileRound> m_Round;
    std::vector<std::unique_ptr<RefHolder> > m_Workers;
    /// Results taken off the result queue while waiting, counted in step 3.
    std::vector<UpdateFileEntry> m_Results;
};

/// Fetches "Characters.csv" and patches the character definitions.
class UpdateCharactersState : public UpdateFileStateBase
{
public:
    UpdateCharactersState() : UpdateFileStateBase("UpdateCharactersState") {}
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    std::vector<UpdateFileEntry>& GetFileList() override;
    int ConvertFiles() override;
    void LoadLayout(int reload) override { LoadLayoutFrom("UI/UpdateCharactersState/", reload); }
};

/// Fetches the five weapon sheets and patches the weapon definitions.
class UpdateWeaponsState : public UpdateFileStateBase
{
public:
    UpdateWeaponsState() : UpdateFileStateBase("UpdateWeaponsState") {}
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    std::vector<UpdateFileEntry>& GetFileList() override;
    int ConvertFiles() override;
    void LoadLayout(int reload) override { LoadLayoutFrom("UI/UpdateWeaponsState/", reload); }

    /// The definition paths of the last conversion.
    const std::vector<std::string>& GetDefinitionPaths() const { return m_DefinitionPaths; }

protected:
    /// The weapon definitions to convert (the weapon system's prototypes' definitions).
    virtual void CollectDefinitionPaths();
    /// Lets the weapon definitions be read again.
    virtual void ReloadWeaponDefinitions();

    std::vector<std::string> m_DefinitionPaths;
};
