#pragma once
// What a player is told about the saves: a save that fails is logged with the file and the
// system's reason, and said on screen once, in plain words, over whatever screen is up (the
// front end, a pop-up or a hunt): "Progress is not being saved: the disk is full." It is said
// again only after a save has worked and a later one fails. A run that saves nothing from its
// start (the saved game could not be read or put back, so it is not saved over) is said once
// too, and so are saved files put back from their backups at the start.
//
// Words may be given on any thread, before the first frame too; the game's update on the main
// thread shows them one after another in a box (on the HUD camera's layer, above every screen's
// pop-ups). Every notice stays until the player dismisses it, whenever it comes up (at the start,
// on the front end or in a hunt): a touch on the box or on its own OK. Words that cannot be
// shown yet (no graphics system, no camera, the font not loaded) wait for a later frame: none
// are dropped.
//
// The box never lies over a button it does not own: every button drawn by the screens up (and
// the hunt's HUD, its pre-hunt panel's included) is kept clear of, and so is whatever a screen
// names (KeepClearOf, the results' page) where there is room. The box takes the lowest place
// clear of them all, the words wrapped narrower and the box moved sideways where it must, else
// the lowest clear of the buttons. While no save reaches the disk, a small mark says so in a
// corner of every screen, clear of the buttons and of what the screen shows in its corners (the
// profile's energy cells, the hunt's pause button), until a save works again.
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
    /// The words of the mark shown while progress is not being saved.
    static const char* const kMarkWords;
    /// The label of the box's own control that dismisses the words.
    static const char* const kCloseWords;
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

    /// Once a frame on the main thread: shows the next words waiting (they wait while they
    /// cannot be shown) and hides the words up when a touch that began on their box (or its OK)
    /// has come since they were drawn. The camera places them (its visible rectangle). While held
    /// (a loading screen is up, which a player does not stop to read), no words come up and no
    /// touch dismisses them: they are read on the screen that comes next. The mark of a run that
    /// does not save is shown or hidden and placed too.
    void Update(KestCamera* camera, bool held = false);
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
    /// The OK that dismisses the words up, while words are up, else null.
    KestSceneNode* GetShownClose() const;
    /// The mark while it is up (progress is not being saved), else null.
    KestSceneNode* GetShownMark() const;
    /// The box behind the words while they are up, else null.
    KestSceneNode* GetShownBacking() const;
    /// Every node the words up are drawn with (their box, the words, the OK and its box), else none.
    std::vector<KestSceneNode*> GetShownParts() const;
    /// The mark's words and its box while it is up, else none.
    std::vector<KestSceneNode*> GetShownMarkParts() const;
    /// The words up now (every line, one blank between), else empty.
    std::string GetShownWords() const;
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
    /// A box in the camera's units.
    struct Box
    {
        float x0, y0, x1, y1;
        bool Overlaps(const Box& other) const;
    };
    /// The words wrapped to one width, and the box that holds them and the OK (the camera's units).
    struct Layout
    {
        float scale = 1.0f;
        std::vector<std::string> lines;
        float boxWidth = 0.0f;
        float boxHeight = 0.0f;
        float wordsOffsetX = 0.0f;  ///< the words' and the OK's centres from the box's centre
        float closeOffsetX = 0.0f;
        float closeWidth = 0.0f;    ///< the OK's own box
        float closeHeight = 0.0f;
    };
    struct KeepClear
    {
        KestWeakRef<KestSceneNode> node;
        bool touchable = false;
    };

    /// Loads the font into the node held there (once); false (logged once) when it cannot be.
    bool MakeFont(KestStrongRef<KestFontHandleLarge>* held);
    /// Makes the nodes (once) and lays the words out; false when they cannot be shown yet.
    bool Show(KestCamera* camera, const Message& message);
    /// The words wrapped to a few widths, widest first, each as large as fits.
    std::vector<Layout> LayOut(const std::vector<std::string>& paragraphs, float screenWidth) const;
    /// Prints the words and sizes the box as the layout says.
    void Apply(size_t layout);
    void Hide();
    /// Puts the shown box at the lowest place clear of the nodes to keep clear of and of the
    /// buttons on screen (see the file's comment).
    void Place(KestCamera* camera);
    /// Moves the box and what it holds to the centre given (the camera's units).
    void MoveBox(float centreX, float centreY);
    /// A touch that began this frame on the shown box, in the camera's units; it is taken.
    bool TakeTouchOnBox(KestCamera* camera);
    /// Shows the mark while progress is not being saved, in the first corner clear of the buttons.
    void UpdateMark(KestCamera* camera);
    /// Makes the mark's nodes (once); false when the font cannot be loaded.
    bool MakeMark();
    void HideMark();
    /// The world boxes of what the box keeps clear of: the buttons, and in all besides them what
    /// the screens show and every node named.
    void Obstacles(std::vector<Box>* all, std::vector<Box>* buttons, float screenWidth, float screenHeight) const;

    mutable std::mutex m_Mutex;
    std::deque<Message> m_Waiting;  ///< words waiting for the main thread, oldest first
    bool m_bTold;                   ///< a failure said since the last save that worked
    bool m_bFailing;                ///< a save failed and none has worked since
    bool m_bRefused;                ///< nothing of this run is saved
    bool m_bFontFailed;             ///< the font would not load (said once in the log)
    bool m_bShown = false;          ///< words are up
    int m_ShownFrames = 0;          ///< frames the words up have been drawn
    std::vector<Layout> m_Layouts;  ///< the words up, laid out at each width tried
    size_t m_Layout = 0;            ///< the layout shown
    bool m_bPlaced = false;         ///< the box up has been placed among what is on screen
    int m_PlacedClear = 0;          ///< clear of everything shown (2), of the buttons (1), of nothing (0)
    int m_PlacedFrames = 0;         ///< frames since it was placed
    float m_BoxX = 0.0f;            ///< the shown box's centre, in the camera's units
    float m_BoxY = 0.0f;
    bool m_bMarkShown = false;
    std::vector<KeepClear> m_KeepClear;
    std::string m_ShownWords;
    KestStrongRef<KestFontHandleLarge> m_Text;
    KestStrongRef<KestPrimitiveHandle> m_Backing;
    KestStrongRef<KestFontHandleLarge> m_Close;
    KestStrongRef<KestPrimitiveHandle> m_CloseBacking;
    KestStrongRef<KestFontHandleLarge> m_Mark;
    KestStrongRef<KestPrimitiveHandle> m_MarkBacking;
};
