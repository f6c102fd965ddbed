#pragma once
// What a player is told about the saves: a save that fails is logged with the file and the
// system's reason, and said on screen once, in plain words, over whatever screen is up (the
// front end, a pop-up or a hunt): "Progress is not being saved: the disk is full." It is said
// again only after a save has worked and a later one fails. A run that saves nothing from its
// start (the saved game could not be read or put back, so it is not saved over) is said once
// too, and so are saved files put back from their backups at the start.
//
// Words may be given on any thread, before the first frame too; the game's update on the main
// thread shows them one after another, each for a few seconds, in a box at the foot of the
// screen (on the HUD camera's layer, above every screen's pop-ups, clear of the titles at the
// top). Words that cannot be shown yet (no graphics system, no camera, the font not loaded)
// wait for a later frame: none are dropped. A screen with buttons where the words would lie (the
// results' Home, Again and On at the foot) names them: the words move up to the lowest place
// clear of them, so a player sees and presses every button while the words are up.

#include "KestEngine/Base/Misc/KestRefCounted.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

class KestCamera;
class KestFontHandleLarge;
class KestPrimitiveHandle;
class KestSceneNode;

class SaveFailureNotice
{
public:
    /// Seconds each message stays on screen.
    static constexpr float kShownSeconds = 8.0f;
    /// The first line of the words of a failed or refused save.
    static const char* const kHeading;

    SaveFailureNotice();
    ~SaveFailureNotice();

    /// The save of the named file did not reach the disk: logs it with the last file failure of
    /// this thread (the file and the system's reason) and, unless the player was told since the
    /// last save that worked, keeps the words to show. Any thread.
    void SaveFailed(const char* save);
    /// A save reached the disk: the next failure is said again, and failure words not shown yet
    /// are no longer true and go. Any thread.
    void SaveWorked();
    /// Nothing of this run will be saved: the saved game could not be read or put back, and it
    /// is kept as it is rather than saved over. Logs why; says once "Progress is not being
    /// saved:", the reason in a player's words (why; "the saved game could not be read." when
    /// null or empty) and that the saved game is kept. Saves that fail after it are not said
    /// again. Any thread; call it at start-up (before the first frame is fine).
    void SavingRefused(const char* why);
    /// Saved files were put back from their backups: the words (whole sentences in a player's
    /// words: what came back, from which moment, what was kept aside) are said once, on the
    /// screen that is up first. Empty words are ignored. Any thread; before the first frame is
    /// fine.
    void SaveRestored(const std::string& words);
    /// Progress is not being saved: a save failed and none has worked since, or saving was
    /// refused for the whole run. Any thread.
    bool IsFailing() const;

    /// Once a frame on the main thread: shows the next words kept (they wait while they cannot
    /// be shown) and hides them when their time is up. The camera places them (its visible
    /// rectangle). While held (a loading screen is up, which a player does not stop to read),
    /// no words come up and the time of those up stands still: they are read on the screen
    /// that comes next.
    void Update(KestCamera* camera, float seconds, bool held = false);
    /// Takes the words off the screen and lets the nodes go (before the graphics system goes);
    /// words not shown yet are kept.
    void Release();
    /// While the node is on screen the words lie clear of it (of what it shows, wherever that is
    /// as it moves): always when it is touchable (a button), else when there is room clear of
    /// every such node. Main thread; the node is held weakly (ForgetKeepClear or its end lets it go).
    void KeepClearOf(KestSceneNode* node, bool touchable);
    void ForgetKeepClear(KestSceneNode* node);

    /// The words a player reads for a system error number.
    static std::string PlayerWords(int error);
    /// As PlayerWords, for the error of a write to that file: a file that may not be written
    /// (read-only) in a folder that may be is told by the file's name, not as the folder.
    static std::string PlayerWords(int error, const char* path);
    /// The text node while words are up, else null.
    KestSceneNode* GetShownText() const;
    /// The box behind the words while they are up, else null.
    KestSceneNode* GetShownBacking() const;
    /// The words up now (every line, one blank between), else empty.
    std::string GetShownWords() const;
    /// Messages waiting to be shown.
    size_t GetWaitingCount() const;
    /// The words of the messages waiting to be shown, each paragraph on a line of its own.
    std::string GetWaitingWords() const;

private:
    SaveFailureNotice(const SaveFailureNotice&) = delete;
    SaveFailureNotice& operator=(const SaveFailureNotice&) = delete;

    /// One thing to say: its lines before wrapping (each wrapped to the screen's width).
    struct Message
    {
        bool failure = false;  ///< the words of a failed save (no longer true once one works)
        std::vector<std::string> paragraphs;
    };

    /// Makes the nodes (once) and puts the words on screen; false when they cannot be shown yet.
    bool Show(KestCamera* camera, const Message& message);
    void Hide();
    /// Puts the shown box at the lowest place clear of the nodes to keep clear of.
    void Place(KestCamera* camera);

    struct KeepClear
    {
        KestWeakRef<KestSceneNode> node;
        bool touchable = false;
    };

    mutable std::mutex m_Mutex;
    std::deque<Message> m_Waiting;  ///< words waiting for the main thread, oldest first
    bool m_bTold;                   ///< a failure said since the last save that worked
    bool m_bFailing;                ///< a save failed and none has worked since
    bool m_bRefused;                ///< nothing of this run is saved
    bool m_bFontFailed;             ///< the font would not load (said once in the log)
    float m_TimeLeft;               ///< seconds the shown words stay
    float m_BoxWidth = 0.0f;        ///< the shown box's size, in the camera's units
    float m_BoxHeight = 0.0f;
    std::vector<KeepClear> m_KeepClear;
    std::string m_ShownWords;
    KestStrongRef<KestFontHandleLarge> m_Text;
    KestStrongRef<KestPrimitiveHandle> m_Backing;
};
