// The byte-code interpreter against its peers on one loop: the sum of 10,000,000 integers kept in
// locals. It runs on the interpreter, as the same loop over the compiled-code entry points, on
// embedded Lua 5.4 (a while loop of the same shape) and on LuaJIT (started as a child process, since
// it exports the same lua_* names; the child times its own loop and prints the seconds).
#include <benchmark/benchmark.h>

#include <lua5.4/lauxlib.h>
#include <lua5.4/lua.h>
#include <lua5.4/lualib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "datawin/assembler.h"
#include "runtime/gc.h"
#include "runtime/rvalue.h"
#include "script/code.h"
#include "script/compiled_operators.h"
#include "script/vm_buffer.h"
#include "script/vm_exec.h"

namespace {

constexpr int kCount = 10000000;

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

const char* kLuaSum = "local s, i, n = 0, 0, 10000000\n"
                      "while i < n do s = s + i; i = i + 1 end\n"
                      "return s\n";

void Interpreter_Sum(benchmark::State& state) {
    g_VMMaxLocals = 4;
    AssembledCode assembled = DataWin_Assemble(kSumSource);
    CCode code(0);
    code.byteCode = new VMBuffer;
    code.byteCode->code = reinterpret_cast<const uint8_t*>(assembled.words.data());
    code.byteCode->size = static_cast<int32_t>(assembled.words.size() * 4);
    double sum = 0;
    for (auto _ : state) {
        RValue result{};
        result.kind = RVK_UNDEFINED;
        VM_ExecCode(&code, nullptr, nullptr, &result, nullptr, 0, nullptr);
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
    for (auto _ : state) {
        if (luaL_dostring(lua, kLuaSum) != LUA_OK) {
            state.SkipWithError(lua_tostring(lua, -1));
            break;
        }
        sum = lua_tonumber(lua, -1);
        lua_pop(lua, 1);
    }
    lua_close(lua);
    state.counters["sum"] = sum;
}

void LuaJIT_Sum(benchmark::State& state) {
    const std::string script = std::string("local t0 = os.clock()\n") +
                               "local s, i, n = 0, 0, 10000000\n"
                               "while i < n do s = s + i; i = i + 1 end\n"
                               "io.write(os.clock() - t0, ' ', s)\n";
    const std::string command = "luajit -e \"" + script + "\" 2>/dev/null";
    for (auto _ : state) {
        FILE* child = popen(command.c_str(), "r");
        double seconds = -1, sum = 0;
        if (child == nullptr || std::fscanf(child, "%lf %lf", &seconds, &sum) != 2) {
            if (child != nullptr) pclose(child);
            state.SkipWithError("luajit did not run");
            break;
        }
        pclose(child);
        state.SetIterationTime(seconds);
        state.counters["sum"] = sum;
    }
}

} // namespace

BENCHMARK(Interpreter_Sum)->Unit(benchmark::kMillisecond);
BENCHMARK(CompiledEntryPoints_Sum)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua54_Sum)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaJIT_Sum)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
