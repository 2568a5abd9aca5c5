// Every registered built-in, called inside the running game with hostile values: the built game runs,
// with a live instance as self and another as other, and one resource of each kind made first so that
// id 0 names real things. Each built-in is called with exactly its registered count of arguments (three
// for any count), the arguments in a heap block of exactly that size so that the sanitizers catch a read
// past it; each argument in turn takes each hostile value while the others are 0; and the whole block
// takes undefined, 0 and a JSON text. Every writable built-in variable is set to each hostile value, on
// the whole and at the element indices -1 and 2147483647, and read back. Every call runs with errors
// raising, muted, and muted while the heap fails. No call may crash, reach undefined behaviour, leak, or take 2 s (hostile_sweep_watchdog.h); the
// sweep runs in child processes side by side (hostile_sweep_batches.h), and the services that would
// block it or leave the machine have stand-ins (hostile_sweep_stand_ins.h).
#include "base/console/console.h"
#include "base/memory/memory_manager_control.h"
#include "game/game_objects.h"
#include "game/game_world.h"
#include "game/hostile_sweep_batches.h"
#include "game/hostile_sweep_stand_ins.h"
#include "game/hostile_sweep_watchdog.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/instance_id_map.h"
#include "runner/run/run_commands.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Children side by side: CI has two cores.
constexpr int32_t kSweepBatchCount = 2;
// A frame runs after this many built-ins, so that what they stored is stepped and drawn.
constexpr int32_t kSweepBuiltinsPerFrame = 64;
// The arguments a built-in of any count is called with.
constexpr int32_t kSweepAnyCountArguments = 3;

enum class SweepMode { Raising, Muted, HeapFailing };

const char* SweepModeName(SweepMode mode) {
    switch (mode) {
    case SweepMode::Raising:
        return "raising";
    case SweepMode::Muted:
        return "muted";
    case SweepMode::HeapFailing:
        return "muted, heap failing";
    }
    return "";
}

enum class SweepKind { Number, Text, Undefined, Array, Struct, Method, Json };

struct SweepValue {
    const char* name;
    SweepKind kind;
    double number;
};

constexpr double kInf = std::numeric_limits<double>::infinity();

// Each takes each argument in turn, the others 0.
constexpr SweepValue kHostileValues[] = {
    {"NaN", SweepKind::Number, std::numeric_limits<double>::quiet_NaN()},
    {"+inf", SweepKind::Number, kInf},
    {"-inf", SweepKind::Number, -kInf},
    {"1e30", SweepKind::Number, 1e30},
    {"-1e30", SweepKind::Number, -1e30},
    {"2147483647", SweepKind::Number, 2147483647.0},
    {"2147483648", SweepKind::Number, 2147483648.0},
    {"-2147483648", SweepKind::Number, -2147483648.0},
    {"-2147483649", SweepKind::Number, -2147483649.0},
    {"4294967296", SweepKind::Number, 4294967296.0},
    {"2^53", SweepKind::Number, 9007199254740992.0},
    {"-1", SweepKind::Number, -1},
    {"0.5", SweepKind::Number, 0.5},
    {"a 1 MiB string", SweepKind::Text, 0},
    {"undefined", SweepKind::Undefined, 0},
    {"an array", SweepKind::Array, 0},
    {"a struct", SweepKind::Struct, 0},
    {"a method", SweepKind::Method, 0},
};

// Each fills the whole block.
constexpr SweepValue kFillValues[] = {
    {"undefined", SweepKind::Undefined, 0},
    {"0", SweepKind::Number, 0},
    {"a JSON text", SweepKind::Json, 0},
};

// Built-ins that end the game run or the process, run after every other built-in of the batch.
struct SweepLastBuiltin {
    const char* name;
    const char* reason;
};
constexpr SweepLastBuiltin kSweepLastBuiltins[] = {
    {"game_end", "ends the game"},
    {"game_restart", "restarts the game"},
    {"game_load", "replaces the rooms and instances with a saved game's"},
    {"game_load_buffer", "replaces the rooms and instances with a saved game's"},
    {"show_error", "an error that aborts ends the game"},
};

bool SweepRunsLast(const char* name) {
    for (const SweepLastBuiltin& last : kSweepLastBuiltins)
        if (std::strcmp(last.name, name) == 0) return true;
    return false;
}

// Calls left out of the sweep, each with its reason: faults whose mends belong to another part of the
// engine (the entry goes with the mend), and calls that are sound but cannot answer within the
// watchdog's time here. value is a hostile value's name, or null for them all; heapFailingOnly leaves
// out only the pass with the heap failing.
struct SweepLeftOut {
    const char* builtin;
    const char* value;
    const char* reason;
    bool heapFailingOnly = false;
};
constexpr const char* kSweepSoftwareGlyphs =
    "draws a million glyph quads, which the software renderer of the test build takes seconds over";
constexpr SweepLeftOut kSweepLeftOut[] = {
    {"draw_text", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_colour", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_color", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_transformed", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_transformed_colour", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_transformed_color", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_ext", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_ext_colour", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_ext_color", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_ext_transformed", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_ext_transformed_colour", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_ext_transformed_color", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"string_foreach", "a 1 MiB string",
     "calls its callback once for each of a million characters, which takes seconds in the test build"},
};

bool SweepIsLeftOut(const char* builtin, const SweepValue& value, SweepMode mode) {
    for (const SweepLeftOut& pending : kSweepLeftOut)
        if (std::strcmp(pending.builtin, builtin) == 0 &&
            (pending.value == nullptr || std::strcmp(pending.value, value.name) == 0) &&
            (!pending.heapFailingOnly || mode == SweepMode::HeapFailing))
            return true;
    return false;
}

// What the sweep goes through, in order: the built-in functions, the built-in variables, then the
// functions that end the game. A batch takes items by their place in this order.
struct SweepItem {
    bool variable;
    int32_t id;
    const char* Name() const {
        return variable ? g_BuiltinVariables[id].name : g_BuiltinFunctions.records[id].name;
    }
};

std::vector<SweepItem> SweepItems() {
    std::vector<SweepItem> items;
    for (int32_t id = 0; id < g_BuiltinFunctions.count; ++id)
        if (!SweepRunsLast(g_BuiltinFunctions.records[id].name)) items.push_back({false, id});
    for (int32_t id = 0; id < g_BuiltinVariableCount; ++id)
        if (g_BuiltinVariables[id].setter != nullptr) items.push_back({true, id});
    for (int32_t id = 0; id < g_BuiltinFunctions.count; ++id)
        if (SweepRunsLast(g_BuiltinFunctions.records[id].name)) items.push_back({false, id});
    return items;
}

// A block of exactly count values, released (whatever the call left in it) at the end.
class SweepBlock {
  public:
    explicit SweepBlock(int32_t count) : m_count(count), m_values(new RValue[static_cast<size_t>(count)]) {
        for (int32_t i = 0; i < count; ++i)
            m_values[i] = testvalues::Real(0);
    }
    ~SweepBlock() {
        for (int32_t i = 0; i < m_count; ++i)
            RValue_FreeAndSetUndefined(&m_values[i]);
    }
    SweepBlock(const SweepBlock&) = delete;
    SweepBlock& operator=(const SweepBlock&) = delete;
    void Set(int32_t i, const RValue& value) {
        RValue_FreeAndSetUndefined(&m_values[i]);
        RValue_Copy(&m_values[i], &value);
    }
    RValue* get() { return m_values.get(); }

  private:
    int32_t m_count;
    std::unique_ptr<RValue[]> m_values;
};

class BuiltinHostileValues : public GameInSaveArea {
  protected:
    // The sweep of one batch, in this process.
    void RunBatch(const SweepBatch& batch);

  private:
    // Calls a built-in by name with self and other, raising; the test fails when it raises.
    testvalues::Held Use(const char* name, const std::vector<RValue>& args = {});
    double UseNumber(const char* name, const std::vector<RValue>& args = {}) {
        testvalues::Held result = Use(name, args);
        return RValue_ToReal(result.get());
    }
    void MakeValues();
    void MakeResources();
    // The path back to its two points: appending a path to itself doubles it, call after call.
    void ResetPath();
    // Self and other as live, active instances: found again by id, made again when gone.
    void EnsureInstances();
    CInstance* Live(int32_t* id);
    const RValue& ValueOf(const SweepValue& value);
    void SweepBuiltin(int32_t id);
    void SweepVariable(int32_t id);
    void Set(const BuiltinVariable& variable, int32_t index, const SweepValue& value, SweepMode mode);
    // Runs f as the call described, in the mode; a raised error ends it.
    template <typename F> void Guarded(const char* description, SweepMode mode, F&& f);
    void Call(const BuiltinFunction& record, int32_t count, int32_t position, const SweepValue& value,
              SweepMode mode);
    void Frame(const char* after);

    CInstance* m_self = nullptr;
    CInstance* m_other = nullptr;
    int32_t m_selfId = -1, m_otherId = -1;
    double m_path = -1;
    testvalues::Held m_text, m_json, m_array, m_struct, m_method;
};

testvalues::Held BuiltinHostileValues::Use(const char* name, const std::vector<RValue>& args) {
    testvalues::Held result;
    const int32_t id = Function_FindBuiltin(name);
    if (id < 0) {
        ADD_FAILURE() << "no built-in " << name;
        return result;
    }
    std::vector<RValue> copy = args;
    const std::string error = testvalues::ErrorOf([&] {
        g_BuiltinFunctions.records[id].function(result.get(), m_self, m_other, static_cast<int32_t>(copy.size()),
                                                copy.data());
    });
    EXPECT_EQ(error, "") << name;
    return result;
}

CInstance* BuiltinHostileValues::Live(int32_t* id) {
    CInstance* instance = *id >= 0 ? InstanceMap_Find(*id) : nullptr;
    if (instance != nullptr && (instance->flags & (INSTANCE_DEAD | INSTANCE_DESTROY_STARTED)) == 0) {
        if (instance->flags & INSTANCE_DEACTIVATED) Use("instance_activate_all");
        return instance;
    }
    // An object without events: its instances act only through what the calls do to them.
    const std::vector<RValue> args = {testvalues::Real(400), testvalues::Real(300), testvalues::Real(0),
                                      testvalues::Real(OBJ_SCREENSHOT)};
    testvalues::Held made = Use("instance_create_depth", args);
    *id = RValue_ToInt32(made.get());
    instance = InstanceMap_Find(*id);
    EXPECT_NE(instance, nullptr);
    // A sprite, so that masks, frames and drawing have something to work on.
    Use("variable_instance_set", {testvalues::Real(*id), *testvalues::Held::Text("sprite_index").get(),
                                  testvalues::Real(0)});
    return instance;
}

void BuiltinHostileValues::EnsureInstances() {
    // The calls that make them run without a self: the last one may be gone.
    m_self = m_other = nullptr;
    Live(&m_selfId);
    Live(&m_otherId);
    m_self = InstanceMap_Find(m_selfId);
    m_other = InstanceMap_Find(m_otherId);
}

void BuiltinHostileValues::MakeValues() {
    m_text = testvalues::Held::Text(std::string(1 << 20, 'x').c_str());
    m_json = testvalues::Held::Text("{\"a\":[1]}");
    m_array = Use("array_create", {testvalues::Real(3), testvalues::Real(1)});
    m_struct = Use("json_parse", {*testvalues::Held::Text("{\"a\":1,\"b\":[1,2]}").get()});
    const double script = UseNumber("asset_get_index", {*testvalues::Held::Text("object_get_depth").get()});
    m_method = Use("method", {testvalues::Make(RVK_UNDEFINED), testvalues::Real(script)});
    ASSERT_EQ(RValue_GetKind(m_array.get()), RVK_ARRAY);
    ASSERT_EQ(RValue_GetKind(m_struct.get()), RVK_OBJECT);
    ASSERT_EQ(RValue_GetKind(m_method.get()), RVK_OBJECT);
    // Held by a global too, so that the collector sees them live whatever the calls do.
    testvalues::Held all = Use("array_create", {testvalues::Real(0)});
    for (testvalues::Held* value : {&m_array, &m_struct, &m_method})
        Use("array_push", {*all.get(), *value->get()});
    Use("variable_global_set", {*testvalues::Held::Text("hostile_sweep_values").get(), *all.get()});
}

void BuiltinHostileValues::MakeResources() {
    const RValue zero = testvalues::Real(0);
    for (const char* ds : {"ds_list_create", "ds_map_create", "ds_queue_create", "ds_stack_create",
                           "ds_priority_create"})
        Use(ds);
    Use("ds_grid_create", {testvalues::Real(4), testvalues::Real(4)});
    Use("buffer_create", {testvalues::Real(64), testvalues::Real(1 /* buffer_grow */), testvalues::Real(1)});
    const double surface = UseNumber("surface_create", {testvalues::Real(16), testvalues::Real(16)});
    Use("vertex_format_begin");
    Use("vertex_format_add_position");
    Use("vertex_format_add_colour");
    testvalues::Held format = Use("vertex_format_end");
    testvalues::Held vertices = Use("vertex_create_buffer");
    Use("vertex_begin", {*vertices.get(), *format.get()});
    for (int32_t i = 0; i < 3; ++i) {
        Use("vertex_position", {*vertices.get(), testvalues::Real(i * 8), testvalues::Real(i * 4)});
        Use("vertex_colour", {*vertices.get(), testvalues::Real(0xFFFFFF), testvalues::Real(1)});
    }
    Use("vertex_end", {*vertices.get()});
    Use("part_system_create");
    Use("part_type_create");
    ResetPath();
    Use("mp_grid_create", {zero, zero, testvalues::Real(8), testvalues::Real(8), testvalues::Real(16),
                           testvalues::Real(16)});
    Use("physics_world_create", {testvalues::Real(0.1)});
    const double fixture = UseNumber("physics_fixture_create");
    Use("physics_fixture_set_box_shape", {testvalues::Real(fixture), testvalues::Real(8), testvalues::Real(8)});
    Use("physics_fixture_set_density", {testvalues::Real(fixture), testvalues::Real(1)});
    Use("physics_fixture_bind", {testvalues::Real(fixture), testvalues::Real(m_selfId)});
    Use("physics_fixture_bind", {testvalues::Real(fixture), testvalues::Real(m_otherId)});
    testvalues::Held sequence = Use("sequence_create");
    Use("layer_sequence_create", {*testvalues::Held::Text("Instances").get(), zero, zero, *sequence.get()});
    // Its callback, called every frame, answers without raising.
    testvalues::Held quiet =
        Use("method", {testvalues::Make(RVK_UNDEFINED), testvalues::Real(Function_FindBuiltin("gc_is_enabled"))});
    Use("time_source_create", {testvalues::Real(1 /* game */), testvalues::Real(1),
                               testvalues::Real(1 /* frames */), *quiet.get()});
    Use("audio_emitter_create");
    Use("audio_bus_create");
    Use("sprite_create_from_surface", {testvalues::Real(surface), zero, zero, testvalues::Real(16),
                                       testvalues::Real(16), zero, zero, zero, zero});
}

void BuiltinHostileValues::ResetPath() {
    testvalues::Held exists = Use("path_exists", {testvalues::Real(m_path)});
    if (!RValue_ToBool(exists.get())) m_path = UseNumber("path_add");
    const RValue zero = testvalues::Real(0), path = testvalues::Real(m_path);
    Use("path_clear_points", {path});
    Use("path_add_point", {path, zero, zero, testvalues::Real(100)});
    Use("path_add_point", {path, testvalues::Real(64), testvalues::Real(64), testvalues::Real(100)});
}

const RValue& BuiltinHostileValues::ValueOf(const SweepValue& value) {
    static RValue number, undefined = testvalues::Make(RVK_UNDEFINED);
    switch (value.kind) {
    case SweepKind::Number:
        number = testvalues::Real(value.number);
        return number;
    case SweepKind::Text:
        return *m_text.get();
    case SweepKind::Json:
        return *m_json.get();
    case SweepKind::Array:
        return *m_array.get();
    case SweepKind::Struct:
        return *m_struct.get();
    case SweepKind::Method:
        return *m_method.get();
    case SweepKind::Undefined:
        break;
    }
    return undefined;
}

void BuiltinHostileValues::Call(const BuiltinFunction& record, int32_t count, int32_t position,
                                const SweepValue& value, SweepMode mode) {
    if (SweepIsLeftOut(record.name, value, mode)) return;
    // Appending a path to itself doubles it: call after call, the path built-ins start from its two points.
    if (std::strncmp(record.name, "path_", 5) == 0) ResetPath();
    SweepBlock block(count);
    for (int32_t i = 0; i < count; ++i) {
        if (position < 0 || i == position) block.Set(i, ValueOf(value));
        if (const SweepPinnedArgument* pinned = SweepPinnedArgumentOf(record.name, i)) {
            if (pinned->text != nullptr)
                block.Set(i, *testvalues::Held::Text(pinned->text).get());
            else
                block.Set(i, testvalues::Real(pinned->number));
        }
    }
    char description[256];
    if (position < 0)
        std::snprintf(description, sizeof description, "%s() with every argument %s (%s)", record.name, value.name,
                      SweepModeName(mode));
    else
        std::snprintf(description, sizeof description, "%s() with argument %d %s (%s)", record.name, position,
                      value.name, SweepModeName(mode));
    testvalues::Held result;
    g_pCurrentBuiltinName = record.name;
    Guarded(description, mode, [&] { record.function(result.get(), m_self, m_other, count, block.get()); });
    g_pCurrentBuiltinName = nullptr;
}

template <typename F> void BuiltinHostileValues::Guarded(const char* description, SweepMode mode, F&& f) {
    std::unique_ptr<testvalues::MutedErrors> mute;
    if (mode != SweepMode::Raising) mute = std::make_unique<testvalues::MutedErrors>();
    g_SweepCall.Begin(description, SweepWatchdog::kCallSeconds);
    try {
        MemoryManager_SetThreadHeapFailure(mode == SweepMode::HeapFailing);
        f();
    } catch (const QXKVLException&) {
        // A raised error ends the call; muted, the built-in goes on with its fallbacks.
    } catch (const std::bad_alloc&) {
        // The standard containers' answer to memory refused after the out-of-memory report, which
        // raises where errors are not muted.
        if (mode == SweepMode::Raising) ADD_FAILURE() << description << ": out of memory without an error";
    } catch (...) {
        ADD_FAILURE() << description << ": an exception no frame catches";
    }
    MemoryManager_SetThreadHeapFailure(false);
    g_SweepCall.Finish();
}

void BuiltinHostileValues::Set(const BuiltinVariable& variable, int32_t index, const SweepValue& value,
                               SweepMode mode) {
    char description[256];
    std::snprintf(description, sizeof description, "%s%s set to %s and read (%s)", variable.name,
                  index == ARRAY_INDEX_NONE ? "" : index < 0 ? "[-1]" : "[2147483647]", value.name,
                  SweepModeName(mode));
    RValue copy = testvalues::Make(RVK_UNDEFINED);
    RValue_Copy(&copy, &ValueOf(value));
    testvalues::Held read;
    Guarded(description, mode, [&] {
        variable.setter(m_self, index, &copy);
        variable.getter(m_self, index, read.get());
    });
    RValue_FreeAndSetUndefined(&copy);
}

void BuiltinHostileValues::SweepBuiltin(int32_t id) {
    const BuiltinFunction record = g_BuiltinFunctions.records[id];
    const int32_t count = record.argumentCount < 0 ? kSweepAnyCountArguments : record.argumentCount;
    for (SweepMode mode : {SweepMode::Raising, SweepMode::Muted, SweepMode::HeapFailing}) {
        for (const SweepValue& fill : kFillValues) {
            EnsureInstances();
            Call(record, count, -1, fill, mode);
        }
        if (record.argumentCount < 0) {
            EnsureInstances();
            Call(record, 0, -1, kFillValues[0], mode);
        }
        for (int32_t position = 0; position < count; ++position)
            for (const SweepValue& value : kHostileValues) {
                EnsureInstances();
                Call(record, count, position, value, mode);
            }
    }
}

void BuiltinHostileValues::SweepVariable(int32_t id) {
    const BuiltinVariable& variable = g_BuiltinVariables[id];
    for (SweepMode mode : {SweepMode::Raising, SweepMode::Muted, SweepMode::HeapFailing})
        for (int32_t index : {ARRAY_INDEX_NONE, -1, INT32_MAX})
            for (const SweepValue& value : kHostileValues) {
                EnsureInstances();
                Set(variable, index, value, mode);
            }
}

void BuiltinHostileValues::Frame(const char* after) {
    char description[128];
    std::snprintf(description, sizeof description, "the frame after %s", after);
    // Callbacks the calls stored (with hostile methods among them) raise inside the frame, where an
    // error no script catches would end the game.
    testvalues::MutedErrors mute;
    g_SweepCall.Begin(description, SweepWatchdog::kFrameSeconds);
    driver.Frames(1);
    g_SweepCall.Finish();
}

void BuiltinHostileValues::RunBatch(const SweepBatch& batch) {
    g_SweepCall.MapTo(batch.callFile.c_str());
    SweepStandIns standIns;
    GAME_START(ASSERT_TRUE(driver.Start(GAME_DATA_PATH, 1, {}, DriverAudio::NullDevice)));
    EnsureInstances();
    MakeValues();
    if (HasFatalFailure()) return;
    MakeResources();
    ASSERT_FALSE(HasFailure()) << "the resources of the sweep";
    // Muted errors print a line each.
    DebugConsole().SetAvailable(false);
    ReleaseConsole().SetAvailable(false);
    SweepWatchdog watchdog;
    const std::vector<SweepItem> items = SweepItems();
    int32_t swept = 0;
    for (int32_t place = 0; place < static_cast<int32_t>(items.size()); ++place) {
        if (!batch.Takes(place)) continue;
        const SweepItem& item = items[static_cast<size_t>(place)];
        std::printf("sweep-at %d %s\n", place, item.Name());
        std::fflush(stdout);
        const bool last = !item.variable && SweepRunsLast(item.Name());
        if (item.variable)
            SweepVariable(item.id);
        else
            SweepBuiltin(item.id);
        if (last) continue;
        // A room change the calls asked for would end the room the sweep works in.
        Run_PendingRoomAction = RUN_ACTION_NONE;
        ResetPath();
        if (++swept % kSweepBuiltinsPerFrame == 0) {
            EnsureInstances();
            Frame(item.Name());
        }
    }
    EnsureInstances();
    Frame("the last built-in");
    std::printf("sweep-done\n");
    std::fflush(stdout);
}

} // namespace

TEST_F(BuiltinHostileValues, EveryBuiltinHoldsAgainstHostileValues) {
    SweepBatch batch;
    if (SweepBatch::FromEnvironment(&batch)) {
        RunBatch(batch);
        return;
    }
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    SweepBatchRunner::Run(std::string(test->test_suite_name()) + "." + test->name(), kSweepBatchCount);
}
