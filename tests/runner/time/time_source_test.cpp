// Time sources on an injected 60 fps clock, driven through the frame's time-source entries, and the
// time built-ins with their console refusals.
#include "runner/builtins/time_builtins.h"
#include "runner/run/frame_services.h"
#include "runner/state/frame_state.h"
#include "runner/time/time_source.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/values/code_error.h"
#include "runtime/values/ref_array.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include "base/memory/memory_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

using testvalues::Held;
using testvalues::Real;

// Number of the frame in progress. Frame raises it before ticking, so the first frame after SetUp
// is 1 and a source with a period of two frames fires in frame 2.
int32_t g_frame = 0;
std::vector<std::pair<int32_t, double>> g_fires; // (frame, the callback's first argument)
// Hook a test sets to act from inside a running callback. It may capture the test's locals by
// reference, so it has to be cleared before those locals are gone; TearDown does that.
std::function<void(double tag)> g_onFire;

// The built-in that the sources call. It notes the fire before running the hook, so a hook that
// raises an error still leaves its fire in g_fires. Sources made by call_later pass no arguments
// and are noted with the tag -1.
void Probe(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const double tag = argc > 0 ? args[0].val : -1;
    g_fires.emplace_back(g_frame, tag);
    if (g_onFire) g_onFire(tag);
    RValue_SetUndefined(result);
}

// One frame of the injected clock: the real time always, the Update phase only when it runs.
void Frame(int64_t microseconds, bool update = true) {
    ++g_frame;
    Run_Services().advanceTimeSources(microseconds);
    if (!update) return;
    // The step's time is stored only when Update runs. The time of a frame without Update is
    // therefore not added up for root 1: the next stored value replaces the old one.
    g_RunFrame.stepDelta = microseconds;
    Run_Phases().timeSources();
}

void Frames(int32_t count, int64_t microseconds) {
    for (int32_t i = 0; i < count; ++i)
        Frame(microseconds);
}

// An array value of numbers, held by the caller.
Held ArrayOf(std::vector<double> numbers) {
    // The value must already be an array when the elements are set, since RValue_ArraySetValue
    // works on the value itself. An empty list gives an array of length 0, which serves as a
    // placeholder where a later argument is under test.
    Held held;
    RValue* value = held.get();
    value->arr = RefArray_New();
    value->flags = 0;
    value->kind = RVK_ARRAY;
    for (size_t i = 0; i < numbers.size(); ++i) {
        RValue element = Real(numbers[i]);
        EXPECT_TRUE(RValue_ArraySetValue(value, &element, nullptr, static_cast<int32_t>(i)));
    }
    return held;
}

class TimeSourceTest : public testing::Test {
  protected:
    void SetUp() override {
        // The function table outlives a test, so both registrations are made only when the lookup
        // gives a negative index. The -1 for the probe allows a variable number of arguments,
        // which it needs to be called with and without a tag.
        if (Function_FindBuiltin("time_source_create") < 0) Function_Time_Init();
        if (Function_FindBuiltin("ts_probe") < 0) Function_Add("ts_probe", Probe, -1);
        Run_ResetServices();
        // No game is loaded here: errors are thrown with their bare message, whatever report an
        // earlier test installed.
        Code_SetErrorReporter(nullptr);
        DestroyTheRootsChildren();
        // Destroying the children does not touch the root's own state. A test that ended early
        // with root 1 paused would otherwise keep the sources of the following tests from
        // advancing.
        static_cast<CStatefulTimeSource&>(TimeSource_Root(1)).state = TS_STATE_ACTIVE;
        g_frame = 0;
        g_fires.clear();
        g_onFire = nullptr;
    }
    // Sources left behind would fire in a later test's frames, calling whatever function then has the
    // probe's index.
    void TearDown() override {
        DestroyTheRootsChildren();
        g_onFire = nullptr;
    }

    // Roots 0, 1 and 2 last for the whole process. Each is passed to its own Destroy, which is
    // used here to empty it while the root stays in place for the next test.
    static void DestroyTheRootsChildren() {
        for (int32_t id = 0; id < 3; ++id)
            TimeSource_Root(id).Destroy(&TimeSource_Root(id));
    }

    // A function is passed to scripts as its index. Looking it up by name on each call keeps the
    // value right whatever order the built-ins were registered in.
    static RValue Callback() { return Real(Function_FindBuiltin("ts_probe")); }

    // time_source_create (parent, period, units, probe, [tag], repetitions, expiry type), started.
    static int32_t Started(int32_t parent, double period, int32_t units, double tag, int64_t repetitions = -1,
                           int32_t expiry = 1) {
        // A created source stays in the initialised state and counts no time until it is started.
        // Tests that need an idle source call Created directly.
        const int32_t id = Created(parent, period, units, tag, repetitions, expiry);
        CallBuiltin("time_source_start", Reals({static_cast<double>(id)}));
        return id;
    }
    // The defaults give a source that repeats without end (-1) and expires after its period (1)
    // rather than in the nearest tick (0).
    static int32_t Created(int32_t parent, double period, int32_t units, double tag, int64_t repetitions = -1,
                           int32_t expiry = 1) {
        // This array is released when the function returns, long before the source fires. The tags
        // seen later in g_fires therefore also show that the source keeps its arguments alive
        // itself.
        Held tags = ArrayOf({tag});
        return static_cast<int32_t>(CallBuiltinNumber(
            "time_source_create", {Real(parent), Real(period), Real(units), Callback(), *tags.get(),
                                   Real(static_cast<double>(repetitions)), Real(expiry)}));
    }
    static double Number(const char* name, int32_t id) {
        return CallBuiltinNumber(name, Reals({double(id)}));
    }
    // Tells an undefined answer from a number; Number could not show the difference.
    static bool Undefined(const char* name, int32_t id) {
        return RValue_GetKind(CallBuiltin(name, Reals({double(id)})).get()) == RVK_UNDEFINED;
    }
    static std::vector<int32_t> FireFrames() {
        std::vector<int32_t> frames;
        for (const auto& fire : g_fires)
            frames.push_back(fire.first);
        return frames;
    }
};

// A one-second source at 60 fps: nearest fires in the tick nearest to the second and carries the
// deficit; after fires once the second has passed and carries the overshoot.
TEST_F(TimeSourceTest, SecondsExpiryNearestAndAfter) {
    // The frames are those of the first and second fire. The remaining time is read right after
    // the first one, when it is the next period corrected by the carry: 61 ticks of 16666 are
    // 1016626 µs, so 1 - 0.016626 = 0.983374 s remain.
    struct Case {
        int32_t expiry;
        int64_t tick;
        std::vector<int32_t> frames;
        double remainingAfterFirst; // seconds
    };
    const Case cases[] = {
        {0, 16666, {60, 120}, 1.00004},  // 40 µs early: the next period is 40 µs longer
        {1, 16666, {61, 121}, 0.983374}, // 16626 µs late: the next period is that much shorter
        {0, 16667, {60, 120}, 0.99998},  // exactly past: 20 µs over
        {1, 16667, {60, 120}, 0.99998},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh fixture: the source repeats without end, so the one from the
        // case before would go on firing, and the frame count has to start at 0 again.
        SetUp();
        const int32_t id = Started(0, 1, TS_UNITS_SECONDS, 7, -1, c.expiry);
        Frames(c.frames[0], c.tick);
        ASSERT_EQ(FireFrames(), std::vector<int32_t>{c.frames[0]}) << c.expiry << " " << c.tick;
        EXPECT_NEAR(Number("time_source_get_time_remaining", id), c.remainingAfterFirst, 1e-9);
        // The second fire shows that the carry is kept. 120 ticks of 16666 are 1999920 µs, 80
        // short of two seconds: nearest accepts that tick, while after waits for tick 121.
        Frames(c.frames[1] - c.frames[0], c.tick);
        EXPECT_EQ(FireFrames(), c.frames) << c.expiry << " " << c.tick;
        EXPECT_EQ(Number("time_source_get_reps_completed", id), 2);
        EXPECT_EQ(g_fires[0].second, 7);
    }
}

TEST_F(TimeSourceTest, FramePeriodIsTruncatedWithAWarning) {
    int32_t id = 0;
    const std::string printed = DebugConsoleOutput([&] { id = Started(1, 2.5, TS_UNITS_FRAMES, 1); });
    EXPECT_EQ(
        printed,
        "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
    EXPECT_EQ(Number("time_source_get_period", id), 2);
    // The tick length plays no part for a source counted in frames. With the period cut from 2.5
    // to 2, seven frames hold three fires, and the seventh is the first frame of an unfinished
    // period.
    Frames(7, 16667);
    EXPECT_EQ(FireFrames(), (std::vector<int32_t>{2, 4, 6}));
}

// A period that is not a number is clipped to the minimum as a too-small one is, never converted.
TEST_F(TimeSourceTest, APeriodThatIsNotANumberIsClippedToTheMinimum) {
    int32_t id = 0;
    const std::string printed =
        DebugConsoleOutput([&] { id = Started(1, std::nan(""), TS_UNITS_FRAMES, 1); });
    EXPECT_NE(
        printed.find("Warning: Frame-based time source period was too low and will be clipped (min: 1).\n"),
        std::string::npos)
        << printed;
    // The stored period is the minimum itself, so the source fires in each frame instead of being
    // stuck on a comparison with a value that is not a number.
    EXPECT_EQ(Number("time_source_get_period", id), 1);
    Frames(3, 16667);
    EXPECT_EQ(FireFrames(), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(TimeSourceTest, LastRepetitionStopsAndStartReloads) {
    // One repetition of one second: 60 ticks of 16667 µs make 1000020 µs, so the only fire comes
    // in frame 60 and the source stops there.
    const int32_t id = Started(1, 1, TS_UNITS_SECONDS, 1, 1);
    Frames(61, 16667);
    EXPECT_EQ(FireFrames(), std::vector<int32_t>{60});
    EXPECT_EQ(Number("time_source_get_state", id), TS_STATE_STOPPED);
    EXPECT_EQ(Number("time_source_get_reps_remaining", id), 0);
    // Starting a stopped source loads the repetition count again, from 0 back to the configured 1.
    CallBuiltin("time_source_start", Reals({double(id)}));
    EXPECT_EQ(Number("time_source_get_reps_remaining", id), 1);
    // A source that repeats without end has no remaining count to report and answers undefined,
    // not the -1 it was configured with.
    EXPECT_TRUE(Undefined("time_source_get_reps_remaining", Created(1, 1, TS_UNITS_SECONDS, 2, -1)));
}

TEST_F(TimeSourceTest, CallbackDestroyingItsSourceFiresOnce) {
    // Three repetitions are configured, so a single recorded fire proves that the destroy took
    // effect and not that the count ran out.
    const int32_t id = Started(0, 1, TS_UNITS_FRAMES, 1, 3);
    g_onFire = [id](double) {
        // The destroy is split in two while the callback runs: the id stops being found at once,
        // but the object stays among the root's children until the callback has returned. Freeing
        // it earlier would pull it away from under the code that is firing it.
        CallBuiltin("time_source_destroy", Reals({double(id)}));
        EXPECT_FALSE(CallBuiltin("time_source_exists", Reals({double(id)})).get()->val);
        EXPECT_EQ(TimeSource_Root(0).children.size(), 1u); // still there while it runs
    };
    Frames(4, 16667);
    EXPECT_EQ(FireFrames(), std::vector<int32_t>{1});
    EXPECT_TRUE(TimeSource_Root(0).children.empty());
}

// A callback that reconfigures its own source (new callback arguments freeing the old ones) runs to
// its end on copies; the new period and arguments count from the next frame.
TEST_F(TimeSourceTest, CallbackReconfiguringItsSourceRunsOnWithTheNewSettings) {
    const int32_t id = Started(0, 1, TS_UNITS_FRAMES, 1);
    bool once = true;
    g_onFire = [id, &once](double) {
        // Only the first fire reconfigures. Doing so again on a later fire would restart the
        // source each time, and the test could not show that it repeats on its own with the new
        // settings.
        if (!std::exchange(once, false)) return;
        Held tags = ArrayOf({9});
        CallBuiltin("time_source_reconfigure",
                    {Real(id), Real(2), Real(TS_UNITS_FRAMES), Callback(), *tags.get(), Real(-1), Real(1)});
        CallBuiltin("time_source_start", Reals({double(id)}));
    };
    Frames(5, 16667);
    // Frame 1 is the fire under the old period of 1. Frames 2 and 3 make up the first new period
    // of 2, and frames 4 and 5 the second.
    EXPECT_EQ(FireFrames(), (std::vector<int32_t>{1, 3, 5}));
    ASSERT_EQ(g_fires.size(), 3u);
    EXPECT_EQ(g_fires[0].second, 1);
    EXPECT_EQ(g_fires[1].second, 9);
}

// Siblings created by a callback (enough to move the children array) are not examined in that walk;
// the walk still reaches the source after the firing one.
TEST_F(TimeSourceTest, CallbackCreatingSiblingsLeavesTheWalkIntact) {
    Started(0, 1, TS_UNITS_FRAMES, 1, 1);
    Started(0, 1, TS_UNITS_FRAMES, 2, 1);
    g_onFire = [](double tag) {
        if (tag != 1) return;
        for (int32_t i = 0; i < 20; ++i)
            Started(0, 1, TS_UNITS_FRAMES, 3, 1);
        // The last new sibling is already overdue, with 5 elapsed against a period of 1. If the
        // walk in progress reached it, it would fire in this same frame and g_fires would hold a
        // third entry.
        static_cast<CConfigurableTimeSource*>(TimeSource_Root(0).children.back().get())->elapsed = 5;
    };
    Frame(16667);
    ASSERT_EQ(g_fires.size(), 2u);
    EXPECT_EQ(g_fires[1].second, 2);
    Frame(16667);
    // The two first sources had one repetition each and are done. The 20 new ones get their first
    // tick in frame 2, which gives 2 + 20 = 22 fires.
    EXPECT_EQ(g_fires.size(), 22u);
    EXPECT_EQ(g_fires.back(), (std::pair<int32_t, double>{2, 3}));
}

TEST_F(TimeSourceTest, PausingRootOnePausesOnlyActiveSources) {
    const int32_t active = Started(1, 1, TS_UNITS_FRAMES, 1);
    // One source for each state that a pause must leave alone: this one has not been started, and
    // the next is started and then stopped. The resume further down must not wake either of them.
    const int32_t idle = Created(1, 1, TS_UNITS_FRAMES, 2);
    const int32_t stopped = Started(1, 1, TS_UNITS_FRAMES, 3);
    CallBuiltin("time_source_stop", Reals({double(stopped)}));
    CallBuiltin("time_source_pause", Reals({1}));
    EXPECT_EQ(Number("time_source_get_state", 1), TS_STATE_PAUSED);
    EXPECT_EQ(Number("time_source_get_state", active), TS_STATE_PAUSED);
    Frames(3, 16667);
    EXPECT_TRUE(g_fires.empty());
    CallBuiltin("time_source_resume", Reals({1}));
    EXPECT_EQ(Number("time_source_get_state", active), TS_STATE_ACTIVE);
    EXPECT_EQ(Number("time_source_get_state", idle), TS_STATE_INITIALISED);
    EXPECT_EQ(Number("time_source_get_state", stopped), TS_STATE_STOPPED);
    Frame(16667);
    // g_frame went on counting through the three paused frames, but the source did not, so its
    // period of one frame ends in the first frame after the resume, frame 4.
    EXPECT_EQ(FireFrames(), std::vector<int32_t>{4});
}

// Frames without Update: roots 0 and 2 keep the real time, root 1 gets only the last step's.
TEST_F(TimeSourceTest, FramesWithoutUpdate) {
    const int32_t global = Started(0, 10, TS_UNITS_SECONDS, 1);
    const int32_t game = Started(1, 10, TS_UNITS_SECONDS, 2);
    CallBuiltin("call_later", {Real(10), Real(TS_UNITS_SECONDS), Callback()});
    for (int32_t i = 0; i < 3; ++i)
        Frame(16667, false);
    Frame(16667);
    // The global source has had four ticks, 66668 µs, and has 9.933332 s left. The one under root
    // 1 has had a single tick and has 9.983333 s left.
    EXPECT_NEAR(Number("time_source_get_time_remaining", global), 10 - 4 * 0.016667, 1e-9);
    EXPECT_NEAR(Number("time_source_get_time_remaining", game), 10 - 0.016667, 1e-9);
    // Sources made by call_later are not reachable through the time-source getters, so the elapsed
    // microseconds are read from the object under root 2.
    EXPECT_EQ(static_cast<CConfigurableTimeSource*>(TimeSource_Root(2).children[0].get())->elapsed,
              4 * 16667);
}

TEST_F(TimeSourceTest, CallLaterRunsOnceOrLoopsAndIsCancelled) {
    const int32_t once =
        int32_t(CallBuiltinNumber("call_later", {Real(2), Real(TS_UNITS_FRAMES), Callback()}));
    // The fourth argument makes the call repeat. Without it the source runs once and removes
    // itself.
    const int32_t loop =
        int32_t(CallBuiltinNumber("call_later", {Real(3), Real(TS_UNITS_FRAMES), Callback(), Real(1)}));
    // An id from call_later is hidden from the time_source functions; only call_cancel accepts it.
    // The refusal cases below check the other direction, where call_cancel does not know an
    // ordinary source.
    EXPECT_FALSE(CallBuiltin("time_source_exists", Reals({double(once)})).get()->val);
    Frames(6, 16667);
    EXPECT_EQ(FireFrames(), (std::vector<int32_t>{2, 3, 6}));
    // The single call fired in frame 2 and has left root 2 by itself, so only the looping one is
    // left to cancel.
    EXPECT_EQ(TimeSource_Root(2).children.size(), 1u);
    CallBuiltin("call_cancel", Reals({double(loop)}));
    EXPECT_TRUE(TimeSource_Root(2).children.empty());
}

TEST_F(TimeSourceTest, RefusalsOnTheConsole) {
    // The parent has a live child throughout the cases, which is what makes the plain destroy of
    // the parent fail.
    const int32_t parent = Created(0, 1, TS_UNITS_SECONDS, 1);
    const int32_t child = Created(parent, 1, TS_UNITS_SECONDS, 2);
    const std::string index = "Error: Index 999 does not correspond to an existing time source\n";
    const struct {
        const char* name;
        std::vector<RValue> args;
        std::string line;
    } cases[] = {
        {"time_source_pause", Reals({0}),
         "Error: Cannot change the state of a stateless built-in time source\n"},
        {"time_source_start", Reals({0}),
         "Error: Cannot change the state of a stateless built-in time source\n"},
        {"time_source_stop", Reals({1}), "Error: Cannot stop a built-in time source\n"},
        {"time_source_reset", Reals({0}), "Error: Cannot reset a built-in time source\n"},
        {"time_source_reconfigure",
         {Real(1), Real(1), Real(0), Callback()},
         "Error: Cannot reset a built-in time source\n"},
        {"time_source_destroy", Reals({0}), "Error: Cannot destroy a built-in time source\n"},
        {"time_source_destroy", Reals({double(parent)}),
         "Error: Cannot destroy the time source (index " + std::to_string(parent) +
             ") until its children have been destroyed\n"},
        {"call_cancel", Reals({2}), "Error: Cannot destroy a built-in time source\n"},
        {"call_cancel", Reals({double(child)}),
         "Error: Index " + std::to_string(child) + " does not correspond to an existing time source\n"},
        {"time_source_pause", Reals({2}), "Error: Index 2 does not correspond to an existing time source\n"},
        {"time_source_get_period", Reals({999}), index},
        {"time_source_get_children", Reals({999}), index},
        {"time_source_get_state", Reals({0}), ""},
        {"time_source_get_period", Reals({1}), ""},
    };
    for (const auto& c : cases) {
        Held result;
        const std::string printed = DebugConsoleOutput([&] { result = CallBuiltin(c.name, c.args); });
        EXPECT_EQ(printed, c.line) << c.name;
        // The last two cases ask a root for something it does not have. They print nothing, so the
        // undefined answer is the only sign of it and is checked here.
        if (std::string(c.name).find("_get_") != std::string::npos && c.line.empty()) {
            EXPECT_EQ(RValue_GetKind(result.get()), RVK_UNDEFINED) << c.name;
        }
    }
    // The refusals must not have changed the tree. The child is still found, and the list for root
    // 0 names the parent alone, as it holds direct children and not grandchildren.
    EXPECT_TRUE(CallBuiltin("time_source_exists", Reals({double(child)})).get()->val);
    EXPECT_EQ(Number("time_source_get_parent", parent), 0);
    EXPECT_EQ(testvalues::TextOf(*CallBuiltin("time_source_get_children", Reals({0})).get()),
              "[ " + std::to_string(parent) + " ]");
}

TEST_F(TimeSourceTest, DestroyingTrees) {
    const int32_t parent = Created(0, 1, TS_UNITS_SECONDS, 1);
    const int32_t child = Created(parent, 1, TS_UNITS_SECONDS, 2);
    Created(0, 1, TS_UNITS_SECONDS, 3);
    // The second argument asks for the whole subtree. Without it a source that has children is
    // refused.
    CallBuiltin("time_source_destroy", {Real(parent), Real(1)});
    EXPECT_FALSE(CallBuiltin("time_source_exists", Reals({double(child)})).get()->val);
    // Only the third source, which is outside the destroyed subtree, is left under the root.
    EXPECT_EQ(TimeSource_Root(0).children.size(), 1u);
    // A root is refused by the plain call, but with the subtree flag its children are destroyed
    // and the root itself goes on existing.
    CallBuiltin("time_source_destroy", {Real(0), Real(1)});
    EXPECT_TRUE(TimeSource_Root(0).children.empty());
    EXPECT_TRUE(CallBuiltin("time_source_exists", Reals({0})).get()->val);
}

TEST_F(TimeSourceTest, IdsPastTheLargestStartAgainAtThreePassingOverLiveSources) {
    // Ids 0 to 2 belong to the roots, so 3 is the lowest a created source can get. It is taken
    // first so that the restart below meets a live source.
    TimeSource_Ids().SetNext(3);
    EXPECT_EQ(Created(0, 1, TS_UNITS_SECONDS, 1), 3);
    TimeSource_Ids().SetNext(INT32_MAX);
    EXPECT_EQ(Created(0, 1, TS_UNITS_SECONDS, 2), INT32_MAX);
    // The counter has passed INT32_MAX and starts again at 3. That id is still in use by the first
    // source, so the next free one, 4, is given.
    EXPECT_EQ(Created(0, 1, TS_UNITS_SECONDS, 3), 4);
}

TEST_F(TimeSourceTest, ConfigureAndArgumentCountErrors) {
    using testvalues::ErrorOf;
    EXPECT_EQ(ErrorOf([] {
                  CallBuiltin("time_source_create", Reals({0, 1, 0}));
              }),
              "time_source_create: 4-7 arguments are required");
    EXPECT_EQ(ErrorOf([] {
                  CallBuiltin("time_source_create", {Real(0), Real(1), Real(2), Callback()});
              }),
              "Illegal time source unit type: 2");
    EXPECT_EQ(ErrorOf([] {
                  CallBuiltin("time_source_create", {Real(0), Real(1), Real(0), Real(-5)});
              }),
              "Time source callback must be a method or function");
    EXPECT_EQ(ErrorOf([] {
                  CallBuiltin("time_source_create", {Real(0), Real(1), Real(0), Callback(), Real(3)});
              }),
              "Time source callback arguments must be an array");
    EXPECT_EQ(ErrorOf([] {
                  CallBuiltin("time_source_create",
                              {Real(0), Real(1), Real(0), Callback(), *ArrayOf({}).get(), Real(0)});
              }),
              "Illegal time source repetition value: 0");
    EXPECT_EQ(ErrorOf([] {
                  CallBuiltin("time_source_create",
                              {Real(0), Real(1), Real(0), Callback(), *ArrayOf({}).get(), Real(1), Real(2)});
              }),
              "Illegal time source expiry type: 2");
    // The refused calls above must not leave a half-configured source behind in the tree.
    EXPECT_TRUE(TimeSource_Root(0).children.empty());
    testvalues::MutedErrors muted;
    // The same short call that raised an error above returns -1 when errors are muted, so a script
    // that carries on has an id that matches no source.
    EXPECT_EQ(CallBuiltinNumber("time_source_create", Reals({0, 1, 0})), -1);
}

// Memory refused while a source is made: nothing is added and no error is raised; the built-ins answer
// -1 after their console line. A source that is made holds all its arguments.
TEST_F(TimeSourceTest, ASourceThatCannotBeMadeIsAnsweredWithMinusOne) {
    Held tags = ArrayOf({1, 2, 3});
    const RValue callback = Callback();
    CConfigurableTimeSource* made = nullptr;
    // Checks the outcome of one attempt. Either nothing was made and both roots are empty, or the
    // source has its full argument list. A made source is destroyed at once, so that the next
    // attempt starts from empty roots.
    const auto checkMade = [&](size_t arguments) {
        if (made == nullptr) {
            EXPECT_TRUE(TimeSource_Root(0).children.empty() && TimeSource_Root(2).children.empty());
            return;
        }
        EXPECT_EQ(made->argumentPointers.size(), arguments);
        made->GetParent()->Destroy(made);
    };
    EXPECT_TRUE(heapcountdown::EachRefusalUncounted(
        [&] {
            made = TimeSource_Root(0).AddConfigurableChild(1, TS_UNITS_FRAMES, &callback, tags.get(), -1, 1);
        },
        [&](bool threw) {
            EXPECT_FALSE(threw);
            checkMade(3);
        },
        heapcountdown::Answer::ScriptError));
    // A self-destructing source takes no argument array, so a complete one holds 0 arguments.
    EXPECT_TRUE(heapcountdown::EachRefusalUncounted(
        [&] { made = TimeSource_Root(2).AddSelfDestructingChild(1, TS_UNITS_FRAMES, &callback, false); },
        [&](bool threw) {
            EXPECT_FALSE(threw);
            checkMade(0);
        },
        heapcountdown::Answer::ScriptError));

    const std::vector<RValue> args = {Real(0), Real(1), Real(TS_UNITS_FRAMES), callback, *tags.get()};
    BuiltinFunctionPtr create = BuiltinByName("time_source_create");
    Held result;
    int32_t refusals = 0;
    const std::string printed = DebugConsoleOutput([&] {
        EXPECT_TRUE(heapcountdown::EachRefusalUncounted(
            [&] {
                // The result is used for all attempts, so the answer of the attempt before is
                // released first; otherwise an old -1 or id could be taken for the new answer.
                RValue_FreeAndSetUndefined(result.get());
                // The built-in receives a pointer to values it could write to. A copy gives each
                // attempt the same five arguments; the array among them is owned by tags.
                std::vector<RValue> copy = args;
                create(result.get(), nullptr, nullptr, 5, copy.data());
            },
            [&](bool threw) {
                // The pointer still holds the source of an earlier attempt, which checkMade has
                // destroyed. It is cleared so that an attempt that throws or answers -1 is judged
                // by the empty roots.
                made = nullptr;
                if (!threw && result->val == -1)
                    ++refusals;
                else if (!threw)
                    made = static_cast<CConfigurableTimeSource*>(
                        TimeSource_Find(static_cast<int32_t>(result->val)));
                checkMade(3);
            }));
    });
    // Without at least one refusal answered by -1, the comparison of line counts below would hold
    // trivially as 0 = 0.
    EXPECT_GT(refusals, 0);
    size_t lines = 0;
    for (size_t at = 0;
         (at = printed.find("Error: Failed to create the time source\n", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, static_cast<size_t>(refusals));
}

// Memory refused for a reconfigured source's argument copy leaves the source as it was.
TEST_F(TimeSourceTest, AReconfigureThatCannotCopyItsArgumentsChangesNothing) {
    // The two arrays differ in length and in first element, so a mix of old and new arguments
    // would show.
    Held before = ArrayOf({1, 2}), after = ArrayOf({7, 8, 9});
    const RValue callback = Callback();
    CConfigurableTimeSource* source =
        TimeSource_Root(0).AddConfigurableChild(1, TS_UNITS_FRAMES, &callback, before.get(), -1, 1);
    ASSERT_NE(source, nullptr);
    bool configured = false;
    EXPECT_TRUE(heapcountdown::EachRefusalUncounted(
        [&] {
            // Configure may leave by an error before the assignment. Clearing the flag first keeps
            // the success of an earlier attempt from being counted for this one.
            configured = false;
            configured = source->Configure(5, TS_UNITS_FRAMES, &callback, after.get(), 2, 1);
        },
        [&](bool) {
            // The period tells which settings are in force. The return value, the argument count,
            // the first argument and the repetitions must then all agree with it: 5, 3, 7 and 2
            // after a success, otherwise 1, 2, 1 and -1.
            const bool changed = source->period == 5;
            EXPECT_EQ(changed, configured);
            ASSERT_EQ(source->argumentPointers.size(), changed ? 3u : 2u);
            EXPECT_EQ(source->argumentPointers[0]->val, changed ? 7 : 1);
            EXPECT_EQ(source->repetitionsRemaining, changed ? 2 : -1);
            // Puts the first settings back, so that a later attempt again starts from a period of
            // 1 and two arguments.
            if (changed) source->Configure(1, TS_UNITS_FRAMES, &callback, before.get(), -1, 1);
        }));
}

// A callback that is no method, kept when errors are muted, is held alive by its source as the methods
// are: an array among the collector's roots.
TEST_F(TimeSourceTest, ACallbackThatIsNoMethodIsStillARootOfTheCollector) {
    Held callback = ArrayOf({1, 2});
    {
        // Unmuted, this callback is refused with an error. Muted, the source is created with the
        // array as its callback, which is the state this test needs.
        testvalues::MutedErrors muted;
        CallBuiltin("time_source_create", {Real(0), Real(1), Real(0), *callback.get()});
    }
    ASSERT_EQ(TimeSource_Root(0).children.size(), 1u);
    GCGeneration record;
    TimeSource_CollectRoots(record);
    const std::vector<QXObjectBase*> roots(record.roots, record.roots + record.rootCount);
    EXPECT_NE(std::find(roots.begin(), roots.end(), callback->arr), roots.end());
    // The collected list is a plain allocation that the record does not release here, so the test
    // frees it after copying the pointers out.
    MemoryManager_Free(record.roots);
}

// A callback's script error passes out of the phase and leaves nothing marked firing; the sources stay
// usable in the next frame.
TEST_F(TimeSourceTest, CallbackErrorClearsFiring) {
    Started(0, 1, TS_UNITS_FRAMES, 1);
    g_onFire = [](double) { Code_RaiseError("callback failed"); };
    EXPECT_EQ(testvalues::ErrorOf([] { Frame(16667); }), "callback failed");
    // A source still marked as firing would look as if its callback were running, and a later
    // destroy of it would wait for a return that does not come.
    EXPECT_EQ(TimeSource_Root(0).FindFiringSource(), nullptr);
    g_onFire = nullptr;
    Frame(16667);
    // The failed fire is in the list because the probe records before it calls the hook. Frame 2
    // shows that the source kept its period and is still active.
    EXPECT_EQ(FireFrames(), (std::vector<int32_t>{1, 2}));
}

TEST_F(TimeSourceTest, BeatsPerMinute) {
    EXPECT_EQ(CallBuiltinNumber("time_bpm_to_seconds", Reals({120})), 0.5);
    // 60 seconds divided by the beats gives 60 / 120 = 0.5 above. The reverse divides by the 0
    // given here and answers infinity instead of raising an error.
    EXPECT_EQ(CallBuiltinNumber("time_seconds_to_bpm", Reals({0})), std::numeric_limits<double>::infinity());
}

} // namespace
