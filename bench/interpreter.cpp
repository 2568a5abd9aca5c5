// The byte-code interpreter against its peers on two loops: the sum of 10,000,000 integers kept in
// locals, and 1,000 rounds of `with` over 1,000 instances that each add 1 to an instance variable.
// Each runs on the interpreter, as the same loop over the compiled-code entry points, on embedded
// Lua 5.4 (while loops of the same shape; a table of tables for the instances) and on LuaJIT
// (started as a child process, since it exports the same lua_* names; the child times its own loop
// and prints the seconds).
#include <benchmark/benchmark.h>

#include <lua5.4/lauxlib.h>
#include <lua5.4/lua.h>
#include <lua5.4/lualib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/data/data_image.h"
#include "datawin/assembler.h"
#include "datawin/image.h"
#include "datawin/object_chunk.h"
#include "datawin/writer.h"
#include "instance/commands/with_iterator.h"
#include "instance/instances/instance.h"
#include "instance/instances/object_lists.h"
#include "instance/instances/object_load.h"
#include "instance/instances/room_instances.h"
#include "runner/run/install_order.h"
#include "runtime/registries/code_variable.h"
#include "runtime/gc/gc.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/variable_access.h"
#include "script/calls/compiled_operators.h"
#include "script/code/code.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_exec.h"

namespace {

// Read by CompiledEntryPoints_Sum alone; the byte-code and Lua texts spell out 10000000
// themselves, so a new count has to go into each of them too or the loops stop being comparable.
constexpr int kCount = 10000000;

// local.0 holds the sum and local.1 the counter, both started as doubles. The test sits at the
// top, so the body runs for 0 to 9,999,999 and the sum is 49,999,995,000,000, below 2^53 and thus
// exact in a double.
const char* kSumSource = R"(
    push.d 0
    pop.v.d local.0
    push.d 0
    pop.v.d local.1
top:
    push.v local.1
    push.i 10000000
    set.i.v lt
    bf done
    push.v local.0
    push.v local.1
    add.v.v
    pop.v.v local.0
    push.v local.1
    push.i 1
    add.i.v
    pop.v.v local.1
    b top
done:
    push.v local.0
    ret.v
)";

// These literals are integers in Lua 5.4, so this loop adds integers where the engine's loops add
// reals; lua_tonumber turns the final sum into a double.
const char* kLuaSum = "local s, i, n = 0, 0, 10000000\n"
                      "while i < n do s = s + i; i = i + 1 end\n"
                      "return s\n";

// Bounds the compiled-entry-point loop only; the byte-code and Lua loops write their own 1000.
constexpr int kRounds = 1000;
// Sets how many instances InstanceWorld creates. The Lua setup and loop repeat the number in their
// text.
constexpr int kInstances = 1000;

// The with loop; ID is the instance variable's id.
const char* kWithSource = R"(
    push.d 0
    pop.v.d local.0
top:
    push.v local.0
    push.i 1000
    set.i.v lt
    bf done
    push.i 0
    pushenv end
body:
    push.v self.ID
    push.i 1
    add.i.v
    pop.v.v self.ID
end:
    popenv body
    push.v local.0
    push.i 1
    add.i.v
    pop.v.v local.0
    b top
done:
    exit.i
)";

// `instances` is a global because the setup and the loop run as separate chunks on Lua 5.4, and a
// local would be gone when the second one starts.
const char* kLuaWithSetup = "instances = {}\n"
                            "for i = 1, 1000 do instances[i] = {count = 0} end\n";
// Each round adds 1 to every table, so from fresh tables the first count comes back as 1000, the
// figure to compare with the engine's "count" counter.
const char* kLuaWith = "local t, r = instances, 0\n"
                       "while r < 1000 do\n"
                       "  local i = 1000\n"
                       "  while i >= 1 do local o = t[i]; o.count = o.count + 1; i = i - 1 end\n"
                       "  r = r + 1\n"
                       "end\n"
                       "return t[1].count\n";

// A code record over assembled source.
class AssembledRecord {
  public:
    // The byte code is not copied: the buffer points into the words owned by m_assembled, so this
    // object has to outlive every run of its code, and a copy of it would still point at the first
    // one's words.
    explicit AssembledRecord(const std::string& source) : m_assembled(DataWin_Assemble(source)), m_code(0) {
        m_code.byteCode = new VMBuffer;
        m_code.byteCode->code = reinterpret_cast<const uint8_t*>(m_assembled.words.data());
        // The size is in bytes and a word takes four, so 10 words give 40.
        m_code.byteCode->size = static_cast<int32_t>(m_assembled.words.size() * 4);
    }
    CCode* Code() { return &m_code; }

  private:
    AssembledCode m_assembled;
    CCode m_code;
};

// One object with 1,000 instances in a current room, each holding "count"; the instance layer's
// hooks installed, as the runner does.
class InstanceWorld {
  public:
    // Builds the world in dependency order: variable tables before the name is registered, the
    // object written to an image and loaded from it before the lists are built, and the hooks and
    // current room set before the instances are created.
    InstanceWorld() {
        Code_Variable_InitTables(0, 8);
        countId = Code_Variable_FindOrAdd("count");
        CDataWinWriter writer;
        ObjectInfo object;
        object.name = "obj_counter";
        DataWin_WriteObjects(writer, {object}, 17);
        m_image = DataWin_ToImage(writer.Finish());
        // Starts past the 8-byte outer header and steps from chunk to chunk, each a 4-byte tag, a
        // 4-byte size and the body. A chunk at 8 with size 100 has its body at 16 to 116, and the
        // next header is read at 116. The loop ends when no full header fits.
        for (uint32_t at = 8; at + 8 <= m_image->Size();) {
            const uint32_t size = m_image->U32At(at + 4);
            if (std::string(reinterpret_cast<const char*>(m_image->Bytes() + at), 4) == "OBJT") {
                CDataReader body = m_image->Range(at + 8, at + 8 + size);
                Object_Load(body);
            }
            at += 8 + size;
        }
        (void)ObjectLists_Build();
        Runner_InstallHooks();
        Room_Current = &m_room;
        for (int i = 0; i < kInstances; ++i)
            Reset(m_room.CreateInstance(0, 0, 0));
    }
    // Room_Current points at a member of this object, so it is cleared before that member is
    // destroyed.
    ~InstanceWorld() { Room_Current = nullptr; }

    // Every instance's count set to 0.
    void ResetCounts() {
        for (CInstance* instance = m_room.active.head; instance != nullptr; instance = instance->roomNext)
            Reset(instance);
    }
    // The count of the first instance.
    double FirstCount() {
        // Reads val without checking the kind, which relies on Reset having stored a real and the
        // loops adding reals to it.
        RValue value{};
        Variable_GetValue(m_room.active.head, countId, ARRAY_INDEX_NONE, &value, false, false);
        return value.val;
    }

    int32_t countId = 0;

  private:
    void Reset(CInstance* instance) {
        RValue zero;
        RValue_SetReal(&zero, 0);
        Variable_SetValue(instance, countId, ARRAY_INDEX_NONE, &zero);
    }

    std::unique_ptr<CDataImage> m_image;
    CRoomInstances m_room;
};

// Built on the first call and shared by both engine `with` benchmarks, so the global tables and
// hooks are set up once per process. Counts carry over from one benchmark to the next, which is
// why each iteration resets them.
InstanceWorld& World() {
    static InstanceWorld world;
    return world;
}

// Runs a Lua chunk on the state and answers its number, or skips the benchmark with the error.
bool RunLua(benchmark::State& state, lua_State* lua, const char* chunk, double* answer) {
    // On failure the top of the stack is the error message, on success the chunk's last result.
    // The number is therefore read before the stack is cleared for the next chunk.
    if (luaL_dostring(lua, chunk) != LUA_OK) {
        state.SkipWithError(lua_tostring(lua, -1));
        return false;
    }
    if (answer != nullptr) *answer = lua_tonumber(lua, -1);
    lua_settop(lua, 0);
    return true;
}

// Runs a loop in LuaJIT (a child process): setup untimed, loop timed by the child itself by the wall
// clock (CLOCK_MONOTONIC through its FFI, as the engine's loops are timed), which prints the seconds and
// the loop's answer.
void RunLuaJIT(benchmark::State& state, const std::string& setup, const std::string& loop) {
    // Clock 1 is CLOCK_MONOTONIC on Linux. Seconds and nanoseconds are joined into one number: 5 s
    // and 250,000,000 ns give 5.25.
    const std::string clock =
        "local ffi = require('ffi')\n"
        "ffi.cdef('typedef struct { long s, ns; } wall_ts; int clock_gettime(int, wall_ts*);')\n"
        "local function wall() local t = ffi.new('wall_ts'); ffi.C.clock_gettime(1, t); "
        "return tonumber(t.s) + tonumber(t.ns) * 1e-9 end\n";
    // Wrapping the loop in a function lets its `return` hand over the answer; at chunk level it
    // would end the script before the time is printed.
    const std::string script = clock + setup + "local t0 = wall()\n" + "local answer = (function()\n" + loop +
                               "end)()\n" + "io.write(wall() - t0, ' ', answer)\n";
    // The script sits inside double quotes for the shell, so the Lua text has to keep to single
    // quotes and avoid characters the shell expands there, such as $ and backticks.
    const std::string command = "luajit -e \"" + script + "\" 2>/dev/null";
    for (auto _ : state) {
        FILE* child = popen(command.c_str(), "r");
        double seconds = -1, answer = 0;
        // Both numbers must be read before the time is used, so the initial -1 is not reported as
        // a measurement.
        if (child == nullptr || std::fscanf(child, "%lf %lf", &seconds, &answer) != 2) {
            if (child != nullptr) pclose(child);
            state.SkipWithError("luajit did not run");
            break;
        }
        pclose(child);
        state.SetIterationTime(seconds);
        state.counters["answer"] = answer;
    }
}

void Interpreter_Sum(benchmark::State& state) {
    // Set before the code runs; the assembled loop uses locals 0 and 1, within this limit.
    g_VMMaxLocals = 4;
    AssembledRecord record(kSumSource);
    double sum = 0;
    for (auto _ : state) {
        RValue result{};
        result.kind = RVK_UNDEFINED;
        // Self and other can be null here because the loop touches nothing but locals; ret.v
        // delivers the sum through result.
        VM_ExecCode(record.Code(), nullptr, nullptr, &result, nullptr, 0, nullptr);
        sum = result.val;
    }
    state.counters["sum"] = sum;
}

void CompiledEntryPoints_Sum(benchmark::State& state) {
    double sum = 0;
    for (auto _ : state) {
        RValue s, i, n, one;
        RValue_SetReal(&s, 0);
        RValue_SetReal(&i, 0);
        RValue_SetReal(&n, kCount);
        RValue_SetReal(&one, 1);
        // The bound and the step are RValues as well, so each pass goes through the entry points
        // for two reads and two additions.
        while (RValue_AsReal(&i) < RValue_AsReal(&n)) {
            RValue_AddAssign(&s, &i);
            RValue_AddAssign(&i, &one);
            benchmark::DoNotOptimize(i);
        }
        sum = s.val;
    }
    state.counters["sum"] = sum;
}

void Lua54_Sum(benchmark::State& state) {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    double sum = 0;
    for (auto _ : state)
        if (!RunLua(state, lua, kLuaSum, &sum)) break;
    lua_close(lua);
    state.counters["sum"] = sum;
}

void LuaJIT_Sum(benchmark::State& state) {
    // The same loop text as kLuaSum, written out again; a change to one belongs in both.
    RunLuaJIT(state, "",
              "local s, i, n = 0, 0, 10000000\n"
              "while i < n do s = s + i; i = i + 1 end\n"
              "return s\n");
}

void Interpreter_With(benchmark::State& state) {
    g_VMMaxLocals = 4;
    InstanceWorld& world = World();
    std::string source = kWithSource;
    // Puts the registered id in place of each ID before assembling: with id 5, self.ID becomes
    // self.5. The search restarts from the front and ends because digits cannot form another ID.
    for (size_t at; (at = source.find("ID")) != std::string::npos;)
        source.replace(at, 2, std::to_string(world.countId));
    AssembledRecord record(source);
    for (auto _ : state) {
        // The reset is kept out of the measured time, and starting from 0 makes the final count
        // 1000 however many iterations ran.
        state.PauseTiming();
        world.ResetCounts();
        state.ResumeTiming();
        // No self is passed in, since pushenv selects the instances, and no result slot, since the
        // code ends in exit.i.
        VM_ExecCode(record.Code(), nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    }
    state.counters["count"] = world.FirstCount();
}

void CompiledEntryPoints_With(benchmark::State& state) {
    InstanceWorld& world = World();
    const int32_t id = world.countId;
    RValue one, target;
    RValue_SetReal(&one, 1);
    RValue_SetReal(&target, 0);
    for (auto _ : state) {
        state.PauseTiming();
        world.ResetCounts();
        state.ResumeTiming();
        for (int round = 0; round < kRounds; ++round) {
            QXObjectBase* self = nullptr;
            QXObjectBase* other = nullptr;
            WithIterator with;
            // A positive answer means self is already on the first instance, hence the do-while:
            // calling VM_WithNext before the body would skip it.
            if (VM_WithBegin(&with, &self, &other, &target) > 0) {
                do {
                    RValue count;
                    Variable_GetValue(self, id, ARRAY_INDEX_NONE, &count, false, false);
                    RValue_AddAssign(&count, &one);
                    Variable_SetValue(self, id, ARRAY_INDEX_NONE, &count);
                } while (VM_WithNext(&with, &self));
            }
            // Called whether or not there was an instance to visit, so every VM_WithBegin has its
            // matching end.
            VM_WithEnd(&with, &self, &other);
        }
    }
    state.counters["count"] = world.FirstCount();
}

void Lua54_With(benchmark::State& state) {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    double count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Replaces the global table with fresh zero counts outside the timed part. Timing is
        // resumed before the result is checked, so a failed setup also leaves the loop with the
        // timer running.
        const bool set = RunLua(state, lua, kLuaWithSetup, nullptr);
        state.ResumeTiming();
        if (!set || !RunLua(state, lua, kLuaWith, &count)) break;
    }
    lua_close(lua);
    state.counters["count"] = count;
}

void LuaJIT_With(benchmark::State& state) {
    RunLuaJIT(state, kLuaWithSetup, kLuaWith);
}

} // namespace

BENCHMARK(Interpreter_Sum)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CompiledEntryPoints_Sum)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Lua54_Sum)->Unit(benchmark::kMillisecond)->UseRealTime();
// Manual time makes the report use the seconds the child printed, leaving out process start and
// script loading.
BENCHMARK(LuaJIT_Sum)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Interpreter_With)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CompiledEntryPoints_With)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Lua54_With)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LuaJIT_With)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
