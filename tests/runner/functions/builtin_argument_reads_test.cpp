// Built-ins called with fewer arguments than they read: each is called with a heap block of exactly
// the short count, so that the sanitizers catch a read past it, and must refuse the call. (Every
// built-in called with its registered count, and hostile values, is the game's hostile-values sweep.)
#include "gfx/draw/draw_switches.h"
#include "room/builtins/camera_builtins.h"
#include "room/run_globals.h"
#include "runner/functions/kvl_functions.h"
#include "runner/run/run_commands.h"
#include "runner/run/runner_shutdown.h"
#include "runner/state/frame_state.h"
#include "runner/time/time_source.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/rvalue.h"
#include "support/save_area_world.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A block of exactly count counted copies of fill, released (whatever the call left in it) at the end.
class ArgumentBlock {
  public:
    ArgumentBlock(int32_t count, const RValue& fill)
        : m_count(count), m_values(new RValue[static_cast<size_t>(count)]) {
        for (int32_t i = 0; i < count; ++i) {
            m_values[i] = testvalues::Make(RVK_UNDEFINED);
            RValue_Copy(&m_values[i], &fill);
        }
    }
    ~ArgumentBlock() {
        for (int32_t i = 0; i < m_count; ++i)
            RValue_FreeAndSetUndefined(&m_values[i]);
    }
    ArgumentBlock(const ArgumentBlock&) = delete;
    ArgumentBlock& operator=(const ArgumentBlock&) = delete;
    RValue* get() { return m_values.get(); }

  private:
    int32_t m_count;
    std::unique_ptr<RValue[]> m_values;
};

// Calls the built-in with count copies of fill in a block of exactly count values, as the callers
// name it.
void CallWithExactBlock(const BuiltinFunction& record, int32_t count, const RValue& fill) {
    ArgumentBlock args(count, fill);
    testvalues::Held result;
    const char* const saved = g_pCurrentBuiltinName;
    g_pCurrentBuiltinName = record.name;
    try {
        record.function(result.get(), nullptr, nullptr, count, args.get());
    } catch (...) {
        g_pCurrentBuiltinName = saved;
        throw;
    }
    g_pCurrentBuiltinName = saved;
}

class BuiltinArgumentReads : public ::testing::Test, protected SaveArea {
  protected:
    void SetUp() override {
        SetUpSaveArea();
        // Errors are raised as exception objects once the variable names exist, as in a loaded game.
        Code_Variable_InitTables(0, 0);
        Function_FreeTable();
        g_LoadedGame.newerLayout = true;
        Camera_InitFunctions();
        InitKVLFunctions();
    }
    void TearDown() override {
        Runner_ShutDown();
        // What the calls switched in the run's state goes back to a new run's, for the suites after.
        Run_ResetGlobals();
        Run_ResetFrameState();
        Run_ResetGameEndScripts();
        g_DrawEventsEnabled = true;
        for (int32_t root = 0; root < 3; ++root)
            TimeSource_Root(root).Destroy(&TimeSource_Root(root));
        Code_Variable_FreeTables();
        TearDownSaveArea();
    }
};

// Built-ins that take more arguments than their registered count promises refuse a shorter call.
TEST_F(BuiltinArgumentReads, ShortCallsRaiseTheArgumentCountError) {
    const struct {
        const char* name;
        int32_t count;
    } kShort[] = {{"angle_difference", 1}, {"array_push", 0},    {"array_insert", 1},
                  {"array_contains", 1},   {"array_map", 1},     {"array_reduce", 1},
                  {"array_reverse", 0},    {"string_split", 1},  {"json_encode", 0},
                  {"network_send_raw", 2}, {"surface_create", 1}};
    for (const auto& row : kShort) {
        const int32_t id = Function_FindBuiltin(row.name);
        ASSERT_GE(id, 0) << row.name;
        const std::string error = testvalues::ErrorOf(
            [&] { CallWithExactBlock(g_BuiltinFunctions.records[id], row.count, testvalues::Real(1)); });
        EXPECT_EQ(error, std::string(row.name) + "() - wrong number of arguments") << row.count;
    }
}

} // namespace
