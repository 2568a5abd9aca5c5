// The display built-ins and the fixed-answer built-ins, as the graphics family registers them.
#include "base/time/timing.h"
#include "builtins/families/fixed_answer_builtins.h"
#include "runner/builtins/display_builtins.h"
#include "runner/state/frame_state.h"
#include "runtime/registries/code_function.h"
#include "support/builtin_by_name.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Registers into an emptied table, the fixed answers last. The last test depends on that order,
// because it reads from the first fixed-answer name to the end of the table. The frame state is
// reset on both sides, as the timing method changes it.
class DisplayBuiltinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Function_FreeTable();
        Display_InitFunctions();
        FixedAnswer_InitFunctions();
        Run_ResetFrameState();
    }
    void TearDown() override {
        Function_FreeTable();
        Run_ResetFrameState();
    }
};

TEST_F(DisplayBuiltinsTest, TimingMethodTakesOnlyZeroOrOne) {
    EXPECT_EQ(CallBuiltinNumber("display_get_timing_method"), 1);
    // 2 is refused without changing anything, so the starting value 1 is read back.
    CallBuiltin("display_set_timing_method", Reals({2}));
    EXPECT_EQ(CallBuiltinNumber("display_get_timing_method"), 1);
    CallBuiltin("display_set_timing_method", Reals({0}));
    EXPECT_EQ(CallBuiltinNumber("display_get_timing_method"), 0);
    EXPECT_TRUE(g_RunFrame.sleepTimingChosen);
}

TEST_F(DisplayBuiltinsTest, FrequencyBeforeGraphicsAndSleepMargin) {
    EXPECT_EQ(CallBuiltinNumber("display_get_frequency"), 60);
    // The margin is a global that the test changes, so it is saved here and put back by hand.
    const int32_t margin = g_SleepMargin;
    CallBuiltin("display_set_sleep_margin", Reals({4}));
    EXPECT_EQ(CallBuiltinNumber("display_get_sleep_margin"), 4);
    g_SleepMargin = margin;
    EXPECT_EQ(CallBuiltinNumber("display_get_orientation"), 0);
}

// The number is the registered argument count, not the answer; the answer is 0 for each name.
const std::vector<std::pair<std::string, int32_t>> kFixedAnswers = {{"display_set_windows_alternate_sync", 1},
                                                                    {"display_set_ui_visibility", 1},
                                                                    {"window_get_showborder", 0},
                                                                    {"window_get_showicons", 0},
                                                                    {"window_get_stayontop", 0},
                                                                    {"window_get_sizeable", 0}};

TEST_F(DisplayBuiltinsTest, EveryFixedAnswerNameAnswersZeroForAnyArguments) {
    const int32_t first = Function_FindBuiltin("display_set_windows_alternate_sync");
    ASSERT_GE(first, 0);
    std::vector<std::pair<std::string, int32_t>> registered;
    // Running to the end of the table also catches an extra built-in registered after the expected
    // ones.
    for (int32_t id = first; id < g_BuiltinFunctions.count; ++id)
        registered.emplace_back(g_BuiltinFunctions.records[id].name,
                                g_BuiltinFunctions.records[id].argumentCount);
    EXPECT_EQ(registered, kFixedAnswers);

    // The fixed seed gives the same arguments on each run, so a failure can be repeated.
    std::mt19937 random(20);
    std::uniform_real_distribution<double> number(-1e6, 1e6);
    for (const auto& [name, count] : kFixedAnswers) {
        std::vector<double> arguments;
        // A negative count would be tried with three arguments; the counts listed now give one or
        // none.
        for (int32_t i = 0; i < (count < 0 ? 3 : count); ++i)
            arguments.push_back(number(random));
        EXPECT_EQ(CallBuiltinNumber(name.c_str(), Reals(arguments)), 0) << name;
    }
}

} // namespace
