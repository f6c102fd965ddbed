#pragma once
// What a player is told when the game cannot save: a save that fails is logged with the file
// and the system's reason, and said on screen once, in plain words, over whatever screen is
// up (the front end, a pop-up or a hunt): "Progress is not being saved: the disk is full."
// It is said again only after a save has worked and a later one fails.
//
// A save may fail on any thread; the words are shown by the game's update on the main thread,
// which makes the text (on the HUD camera's layer, above every screen's pop-ups) when first
// needed and hides it after a few seconds.

#include "KestEngine/Base/Misc/KestRefCounted.h"

#include <mutex>
#include <string>

class KestCamera;
class KestFontHandle;
class KestPrimitiveHandle;

class SaveFailureNotice
{
public:
    /// Seconds the words stay on screen.
    static constexpr float kShownSeconds = 8.0f;

    SaveFailureNotice();
    ~SaveFailureNotice();

    /// The save of the named file did not reach the disk: logs it with the last file failure of
    /// this thread (the file and the system's reason) and, unless the player was told since the
    /// last save that worked, keeps the words to show. Any thread.
    void SaveFailed(const char* save);
    /// The player's save could not be read and is left as it is, so nothing is saved this run:
    /// said once. Any thread.
    void SavingRefused(const char* save);
    /// The start put the save's files back from their backups (or kept damaged ones aside): the
    /// words say so, once. Any thread.
    void SaveRepaired(const std::string& words);
    /// A save reached the disk: the next failure is said again. Any thread.
    void SaveWorked();

    /// Once a frame on the main thread: shows words kept by SaveFailed and hides them when
    /// their time is up. The camera places them (its visible rectangle).
    void Update(KestCamera* camera, float seconds);
    /// Takes the words off the screen and lets the nodes go (before the graphics system goes).
    void Release();

    /// The words a player reads for a system error number.
    static std::string PlayerWords(int error);
    /// The text node while the words are up, else null.
    KestFontHandle* GetShownText() const;

private:
    SaveFailureNotice(const SaveFailureNotice&) = delete;
    SaveFailureNotice& operator=(const SaveFailureNotice&) = delete;

    /// Makes the nodes (once) and puts the words on screen; false when there is no graphics system.
    bool Show(KestCamera* camera, const std::string& words);
    void Hide();

    mutable std::mutex m_Mutex;
    std::string m_Pending;  ///< words waiting for the main thread
    bool m_bTold;           ///< said since the last save that worked
    float m_TimeLeft;       ///< seconds the shown words stay
    KestStrongRef<KestFontHandle> m_Text;
    KestStrongRef<KestPrimitiveHandle> m_Backing;
};
