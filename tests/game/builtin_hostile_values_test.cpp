// Every registered built-in, called inside the running game with hostile values: the built game runs,
// with a live instance as self and another as other, and resources of every kind open and in use
// (hostile_sweep_resources.h) so that id 0 names real things. Each built-in is called with exactly its
// registered count of arguments (three for any count), the arguments in a heap block of exactly that
// size so that the sanitizers catch a read past it; each argument in turn takes each hostile value while
// the others are 0; the whole block takes undefined, 0 and a JSON text; and, muted, the whole block takes
// each hostile value at once. Among the hostile values are a struct whose conversion (valueOf, toString,
// a member's getter) destroys every resource, self and other included, and the same struct inside an
// array that its conversion resizes (hostile_sweep_conversions.h); what it destroyed is made again
// before the next call. Every writable built-in variable is set to each hostile value, on the whole and
// at the element indices -1 and 2147483647, and read back. Every call runs muted while the heap fails
// (a built-in's first calls: what it caches is not made yet), raising and muted (the destroying values
// raising and muted only). Then each built-in is
// called through the indirect call paths with every count below its registered one
// (hostile_sweep_call_paths.h). No call may crash, reach undefined behaviour, leak, or take 2 s
// (hostile_sweep_watchdog.h); the sweep runs in child processes side by side (hostile_sweep_batches.h),
// and the services that would block it or leave the machine have stand-ins (hostile_sweep_stand_ins.h).
#include "base/console/console.h"
#include "base/memory/memory_manager_control.h"
#include "game/game_objects.h"
#include "game/game_world.h"
#include "game/hostile_sweep_batches.h"
#include "game/hostile_sweep_call_paths.h"
#include "game/hostile_sweep_conversions.h"
#include "game/hostile_sweep_resources.h"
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

// Where the batches find the video clip they play.
constexpr const char* kSweepVideoVariable = "HC_HOSTILE_SWEEP_VIDEO";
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

enum class SweepKind { Number, Text, Undefined, Array, Struct, Method, Json, Destroyer, DestroyerInArray };

struct SweepValue {
    const char* name;
    SweepKind kind;
    double number;
};

constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr const char* kSweepGrown = "an array of it, grown to 100,000 by the conversion";
constexpr const char* kSweepGrownGlyphs =
    "draws the text of 100,000 entries, which the software renderer of the test build takes seconds over";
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
    // The number is what the array is resized to by the struct's conversion.
    {"a struct whose conversion destroys everything", SweepKind::Destroyer, 0},
    {"an array of it, emptied by the conversion", SweepKind::DestroyerInArray, 0},
    {kSweepGrown, SweepKind::DestroyerInArray, 100000},
};

// Whether the value runs the destroying conversion: raising and muted only, as its every call
// destroys and makes again every resource.
bool SweepDestroys(const SweepValue& value) {
    return value.kind == SweepKind::Destroyer || value.kind == SweepKind::DestroyerInArray;
}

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
    {"draw_text", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_colour", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_color", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_transformed", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_transformed_colour", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_transformed_color", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_ext", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_ext_colour", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_ext_color", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_ext_transformed", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_ext_transformed_colour", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_ext_transformed_color", kSweepGrown, kSweepGrownGlyphs},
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
    testvalues::Held Use(const char* name, const std::vector<RValue>& args = {}) {
        return SweepScript::Use(name, args);
    }
    void MakeValues();
    // The path back to its two points: appending a path to itself doubles it, call after call.
    void ResetPath();
    // Self and other as live, active instances: when either is gone, what is gone is made again.
    void EnsureInstances();
    const RValue& ValueOf(const SweepValue& value);
    void SweepBuiltin(int32_t id);
    void SweepVariable(int32_t id);
    void Set(const BuiltinVariable& variable, int32_t index, const SweepValue& value, SweepMode mode);
    // Runs f as the call described, in the mode; a raised error ends it. What a destroying conversion
    // destroyed is made again after it.
    template <typename F> void Guarded(const char* description, SweepMode mode, F&& f);
    void Call(const BuiltinFunction& record, int32_t count, int32_t position, const SweepValue& value,
              SweepMode mode);
    void Frame(const char* after);

    std::unique_ptr<SweepResources> m_resources;
    std::unique_ptr<SweepConversions> m_conversions;
    SweepCallPaths m_callPaths;
    testvalues::Held m_text, m_json, m_array, m_struct, m_method;
};

void BuiltinHostileValues::EnsureInstances() {
    const auto live = [](int32_t id) {
        CInstance* instance = InstanceMap_Find(id);
        return instance != nullptr &&
               (instance->flags & (INSTANCE_DEAD | INSTANCE_DESTROY_STARTED | INSTANCE_DEACTIVATED)) == 0;
    };
    if (!live(m_resources->SelfId()) || !live(m_resources->OtherId())) m_resources->RemakeGone(true);
}

void BuiltinHostileValues::MakeValues() {
    m_text = testvalues::Held::Text(std::string(1 << 20, 'x').c_str());
    m_json = testvalues::Held::Text("{\"a\":[1]}");
    m_array = Use("array_create", {testvalues::Real(3), testvalues::Real(1)});
    m_struct = Use("json_parse", {*testvalues::Held::Text("{\"a\":1,\"b\":[1,2]}").get()});
    const double script =
        RValue_ToReal(Use("asset_get_index", {*testvalues::Held::Text("object_get_depth").get()}).get());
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

void BuiltinHostileValues::ResetPath() {
    testvalues::Held exists = Use("path_exists", {testvalues::Real(m_resources->PathId())});
    if (!RValue_ToBool(exists.get())) m_resources->RemakeGone(true);
    const RValue zero = testvalues::Real(0), path = testvalues::Real(m_resources->PathId());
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
    case SweepKind::Destroyer:
        return m_conversions->Struct();
    case SweepKind::DestroyerInArray:
        return m_conversions->Array(static_cast<int32_t>(value.number));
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
    const RValue& hostile = ValueOf(value);
    for (int32_t i = 0; i < count; ++i) {
        if (position < 0 || i == position) block.Set(i, hostile);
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
    Guarded(description, mode,
            [&] { record.function(result.get(), SweepScript::self, SweepScript::other, count, block.get()); });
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
    if (m_conversions->TakeRan()) m_resources->RemakeGone(true);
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
        variable.setter(SweepScript::self, index, &copy);
        variable.getter(SweepScript::self, index, read.get());
    });
    RValue_FreeAndSetUndefined(&copy);
}

void BuiltinHostileValues::SweepBuiltin(int32_t id) {
    const BuiltinFunction record = g_BuiltinFunctions.records[id];
    const int32_t count = record.argumentCount < 0 ? kSweepAnyCountArguments : record.argumentCount;
    // The heap fails first, while what the built-in makes once and keeps (a cached text) is not made yet.
    for (SweepMode mode : {SweepMode::HeapFailing, SweepMode::Raising, SweepMode::Muted}) {
        // Every resource there for the built-in with the heap failing, and again after it.
        if (mode != SweepMode::Muted) m_resources->RemakeGone();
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
                if (mode == SweepMode::HeapFailing && SweepDestroys(value)) continue;
                EnsureInstances();
                Call(record, count, position, value, mode);
            }
    }
    // Every argument hostile at once, muted: each argument the built-in reads gives it its fallback.
    for (const SweepValue& value : kHostileValues) {
        if (SweepDestroys(value)) continue;
        EnsureInstances();
        Call(record, count, -1, value, SweepMode::Muted);
    }
    EnsureInstances();
    m_callPaths.Sweep(id);
}

void BuiltinHostileValues::SweepVariable(int32_t id) {
    const BuiltinVariable& variable = g_BuiltinVariables[id];
    for (SweepMode mode : {SweepMode::HeapFailing, SweepMode::Raising, SweepMode::Muted})
        for (int32_t index : {ARRAY_INDEX_NONE, -1, INT32_MAX})
            for (const SweepValue& value : kHostileValues) {
                if (mode == SweepMode::HeapFailing && SweepDestroys(value)) continue;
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
    SweepHeldRequests held;
    GAME_START(ASSERT_TRUE(driver.Start(GAME_DATA_PATH, 1, {}, DriverAudio::NullDevice)));
    SweepResources::Setup setup;
    setup.httpAddress = held.Address();
    if (const char* video = std::getenv(kSweepVideoVariable)) setup.videoPath = video;
    setup.allowRequests = SweepStandIns::AllowRequests;
    m_resources = std::make_unique<SweepResources>(setup);
    m_conversions = std::make_unique<SweepConversions>(*m_resources);
    Use("physics_world_create", {testvalues::Real(0.1)});
    SweepResources::PrepareFiles();
    m_resources->RemakeGone();
    MakeValues();
    if (HasFatalFailure()) return;
    m_conversions->Make();
    m_callPaths.Make();
    ASSERT_FALSE(HasFailure()) << "the resources of the sweep";
    ASSERT_EQ(m_resources->Gone(), "") << "resources the sweep could not make";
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
        // A room change the calls asked for would end the room the sweep works in, another target room
        // would take the layer built-ins out of it, and a window of the largest size the device takes
        // (16384 a side) would make every later read-back of the screen a gigabyte.
        Run_PendingRoomAction = RUN_ACTION_NONE;
        Use("layer_reset_target_room");
        Use("window_default");
        ResetPath();
        if (++swept % kSweepBuiltinsPerFrame == 0) {
            EnsureInstances();
            Frame(item.Name());
        }
    }
    EnsureInstances();
    Frame("the last built-in");
    m_conversions.reset();
    m_resources.reset();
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
    // The clip the batches play, made once for them all.
    SweepVideoClip clip;
    EXPECT_NE(clip.Path(), "") << "the ffmpeg program could not make the sweep's video clip";
    setenv(kSweepVideoVariable, clip.Path().c_str(), 1);
    SweepBatchRunner::Run(std::string(test->test_suite_name()) + "." + test->name(), kSweepBatchCount);
    unsetenv(kSweepVideoVariable);
}
