// The heap in a running hunt: the real program on data/, its clock set by hand, a fixed seed,
// a player whose series has reached the runner level "Enemy Run" (the sample's busiest: its
// enemies come again from their spawn points some seconds after they leave or fall, and the
// helicopter's gunner drops bombs). After a warm-up in which every enemy has come, the hunt is
// watched frame by frame, every frame drawn: a frame in which no character came or went
// allocates nothing, and nor does one in which the characters that came took the places of
// ones that left. The program counts allocations (tests/Support/KestCountingNew.h); what
// allocated is named by its call stack.

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/Level/Level.h"

#include <gtest/gtest.h>
#include "tests/Support/KestCountingNew.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

/// Call stacks of the first allocations seen while watching, taken on the allocating thread
/// without allocating.
struct AllocationStacks
{
    static const int kDepth = 24;
    static const int kKept = 48;
    /// Stacks taken in one frame at most.
    static const int kPerFrame = 6;
    struct Stack
    {
        void* frames[kDepth];
        int depth;
        size_t size;
        bool mainThread;
    };
    static inline Stack stacks[kKept];
    static inline int taken = 0;
    static inline int frameStart = 0;
    static inline pthread_t mainThread;
    static inline thread_local bool busy = false;

    static void Watch(size_t size)
    {
        if (busy || taken >= kKept || taken - frameStart >= kPerFrame)
            return;
        busy = true;
        Stack& stack = stacks[taken++];
        stack.depth = backtrace(stack.frames, kDepth);
        stack.size = size;
        stack.mainThread = pthread_equal(pthread_self(), mainThread) != 0;
        busy = false;
    }

    /// Before the first frame watched.
    static void Prepare()
    {
        taken = 0;
        mainThread = pthread_self();
        // The unwinder loads on its first use; not while counting.
        void* warm[2];
        backtrace(warm, 2);
    }
    /// Around each frame watched.
    static void Start()
    {
        frameStart = taken;
        g_KestAllocationWatch.store(&Watch);
    }
    static void Stop() { g_KestAllocationWatch.store(nullptr); }

    /// A frame's function, demangled, with its file and line where addr2line finds them.
    static std::string Describe(void* address)
    {
        Dl_info info;
        if (!dladdr(address, &info) || !info.dli_fname)
            return "?";
        const uintptr_t offset = uintptr_t(address) - uintptr_t(info.dli_fbase) - 1;
        char command[1024];
        std::snprintf(command, sizeof(command), "addr2line -C -f -i -e '%s' 0x%lx 2>/dev/null", info.dli_fname,
                      (unsigned long)offset);
        std::string text;
        if (FILE* pipe = popen(command, "r"))
        {
            char line[512];
            while (std::fgets(line, sizeof(line), pipe))
                text += line;
            pclose(pipe);
        }
        if (text.empty() && info.dli_sname)
        {
            int status = 0;
            char* name = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            text = status == 0 && name ? name : info.dli_sname;
            std::free(name);
        }
        std::string out;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line))
            out += (out.empty() ? "" : " | ") + line;
        return out.empty() ? "?" : out;
    }

    /// The stacks taken, past the counting operator new's own frames.
    static std::string Report(int framesEach)
    {
        std::string out;
        for (int i = 0; i < taken; ++i)
        {
            const Stack& stack = stacks[i];
            out += "  allocation of " + std::to_string(stack.size) + " bytes" +
                   (stack.mainThread ? "" : " (on another thread)") + ":\n";
            int shown = 0;
            std::string last;
            for (int f = 0; f < stack.depth && shown < framesEach; ++f)
            {
                const std::string where = Describe(stack.frames[f]);
                if (where.find("KestCountingNewDetail") != std::string::npos ||
                    where.find("AllocationStacks") != std::string::npos || where.find("operator new") == 0 ||
                    where == last)
                    continue;
                last = where;
                out += "    " + where + "\n";
                ++shown;
            }
        }
        return out;
    }
};

/// A log that keeps its lines in a buffer of its own (cut when full) and counts the error
/// lines: it allocates nothing.
class PlacedLog : public EngineLogSink
{
public:
    char text[16384] = {};
    size_t used = 0;
    int errors = 0;

protected:
    void Output(const char* line) override
    {
        if (std::strstr(line, "ERROR"))
            ++errors;
        const size_t length = std::strlen(line);
        if (used + length + 2 < sizeof(text))
        {
            std::memcpy(text + used, line, length);
            used += length;
            text[used++] = '\n';
            text[used] = 0;
        }
    }
};

/// Who is about in the hunt: the live characters besides the hunter, every character the
/// manager holds, those waiting to be destroyed and the memory kept of those that went. A
/// character that goes and one that takes its memory in the same frame change the counts on
/// the way: the one going waits in the removal queue for a frame.
struct Cast
{
    std::vector<GameCharacter*> live;
    size_t held = 0;
    size_t leaving = 0;
    size_t spare = 0;

    bool operator==(const Cast& other) const
    {
        return live == other.live && held == other.held && leaving == other.leaving && spare == other.spare;
    }
};

void LookAtTheCast(ScriptedHunt& hunt, Cast* cast)
{
    cast->live.clear();
    World* world = hunt.Game() ? hunt.Game()->FindWorldState() : nullptr;
    if (!world)
        return;
    GameCharacterMgr& characters = world->GetCharacterMgr();
    characters.CollectActiveCharacters(cast->live, true);
    std::sort(cast->live.begin(), cast->live.end());
    cast->held = characters.GetCharacters().size();
    cast->leaving = characters.GetPendingRemovalCount();
    cast->spare = characters.GetSpareCharacterCount();
}

/// The player's documents: the series done up to its mission on the level.
std::function<void(const std::string&)> SeriesDoneBeforeLevel(const char* levelName)
{
    const std::string level = levelName;
    const std::vector<std::string> before = SeriesGuidsBefore([level](const TiXmlElement* mission) {
        return mission->Attribute("LevelName") && level == mission->Attribute("LevelName");
    });
    EXPECT_FALSE(before.empty()) << "no series mission plays " << level;
    return [before](const std::string& documents) { WriteCompletedMissions(documents, before); };
}

// 45 s of the hunt: every enemy of the level has come by then, and the pools of shots and
// sparks have been used. The last 5 s are drawn: the GL driver's first draws of the hunt's
// pictures build its own state.
const int kWarmUpFrames = 30 * 40;
const int kDrawnWarmUpFrames = 30 * 5;
// Two minutes watched, each frame drawn: long enough for the enemies' shots to bunch up as
// they do only now and then (the rocket soldier's and the helicopter's most at once came
// only after a minute), and for the characters that fell to go from the removal queue.
const int kWatchedFrames = 30 * 120;

/// What the frames of one kind allocated while watched.
struct FrameTally
{
    int frames = 0;
    int offending = 0;
    uint64_t allocations = 0;
    std::string firstOffenders;

    void Count(int frame, uint64_t made)
    {
        ++frames;
        if (!made)
            return;
        ++offending;
        allocations += made;
        if (firstOffenders.size() < 400)
            firstOffenders += " " + std::to_string(frame) + " (" + std::to_string(made) + ")";
    }
};

/// Whether every character in now that was not in before stands in memory a character seen
/// earlier stood in: it was made in the block one that left gave back.
bool EveryArrivalTookALeaversPlace(const Cast& before, const Cast& now, const std::vector<GameCharacter*>& seen)
{
    for (GameCharacter* character : now.live)
        if (!std::binary_search(before.live.begin(), before.live.end(), character) &&
            !std::binary_search(seen.begin(), seen.end(), character))
            return false;
    return true;
}

void RememberTheCast(const Cast& cast, std::vector<GameCharacter*>* seen)
{
    for (GameCharacter* character : cast.live)
        if (!std::binary_search(seen->begin(), seen->end(), character))
            seen->insert(std::upper_bound(seen->begin(), seen->end(), character), character);
}

// Every frame of the watch is one of three: quiet (no character came or went), one in which
// characters came or went where every newcomer took the place of one that had left (it must
// allocate nothing either: what a character leaves is what the next one of its kind is made
// of), or one in which a character came into memory no character had stood in before (the first
// of its kind, or more of a kind than ever before): only those may allocate.
TEST(QuietHuntFramesTest, OnlyTheFirstComingOfAKindAllocates)
{
    ScriptedHunt hunt;
    if (!StartInMissionHunt(hunt, SeriesDoneBeforeLevel("Enemy Run")))
        return;
    Level* level = hunt.Game()->GetLevelMgr().GetCurrentLevel();
    ASSERT_NE(nullptr, level);
    Cast before, after;
    before.live.reserve(64);
    after.live.reserve(64);
    std::vector<GameCharacter*> seen;
    seen.reserve(256);
    {
        UndrawnStretch undrawn(hunt);
        for (int frame = 0; frame < kWarmUpFrames; ++frame)
        {
            hunt.Frame();
            LookAtTheCast(hunt, &before);
            RememberTheCast(before, &seen);
        }
    }
    for (int frame = 0; frame < kDrawnWarmUpFrames; ++frame)
    {
        hunt.Frame();
        LookAtTheCast(hunt, &before);
        RememberTheCast(before, &seen);
    }
    ASSERT_TRUE(hunt.TopIs("World")) << Lines("the hunt is over before it was watched; the top states:",
                                              hunt.TopStates());
    // The level's clock would end the hunt before the watch does: it is given the watch's time
    // (what is watched is the heap, not the player's play).
    const float watchedSeconds = float(kWatchedFrames) * float(kFrameSeconds);
    if (level->GetTimeLimit() > 0.0f && level->GetElapsedTime() + watchedSeconds + 10.0f >= level->GetTimeLimit())
        level->SetTimeLimit(level->GetElapsedTime() + watchedSeconds + 10.0f);

    ASSERT_FALSE(before.live.empty()) << "no enemy is out after the warm-up";
    FrameTally quiet, reused;
    int firstComings = 0;
    AllocationStacks::Prepare();
    // The test's own log keeps every line it is given on the heap: while the hunt is watched,
    // its lines go to one that keeps them in place.
    PlacedLog watchedLog;
    EngineLogSink* testLog = ReplaceLogSink(&watchedLog);
    for (int frame = 0; frame < kWatchedFrames; ++frame)
    {
        const int stacksBefore = AllocationStacks::taken;
        AllocationStacks::Start();
        const uint64_t count = KestAllocationCount();
        hunt.Frame();
        const uint64_t made = KestAllocationCount() - count;
        AllocationStacks::Stop();
        LookAtTheCast(hunt, &after);
        if (after == before)
            quiet.Count(frame, made);
        else if (EveryArrivalTookALeaversPlace(before, after, seen))
            reused.Count(frame, made);
        else
        {
            // A first coming: its allocations are not looked at.
            ++firstComings;
            AllocationStacks::taken = stacksBefore;
        }
        RememberTheCast(after, &seen);
        std::swap(before, after);
    }
    ReplaceLogSink(testLog);
    EXPECT_EQ(0, watchedLog.errors) << "error lines while the hunt was watched:\n" << watchedLog.text;

    ASSERT_TRUE(hunt.TopIs("World")) << Lines("the hunt ended while it was watched; the top states:",
                                              hunt.TopStates());
    // The level is a busy one: characters came in the places of others while it was watched,
    // and most frames were quiet.
    EXPECT_GT(reused.frames, 0) << "no character came in the place of one that left in " << kWatchedFrames
                                << " frames (" << firstComings << " first comings)";
    EXPECT_GT(quiet.frames, kWatchedFrames / 2);
    EXPECT_EQ(0, quiet.offending + reused.offending)
        << quiet.offending << " of " << quiet.frames << " quiet frames allocated " << quiet.allocations
        << " times; frames (allocations):" << quiet.firstOffenders << "\n"
        << reused.offending << " of " << reused.frames
        << " frames in which characters came in the places of others or went allocated " << reused.allocations
        << " times; frames (allocations):" << reused.firstOffenders << "\n(of " << kWatchedFrames
        << " frames watched)\nthe first allocations in them:\n"
        << AllocationStacks::Report(8);
    ExpectACleanRun(hunt);
}

}  // namespace
