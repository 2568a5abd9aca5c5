// string_pos and string_replace_all on 1 MB of ASCII and of mixed multi-byte text, called as the
// built-ins are, against std::string::find and a find-and-append loop over std::string as peers.
#include "builtins/math/math_builtins.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Filler stops at the first word that reaches this size, and both sides report it as the bytes
// handled per iteration; the appended needle and the inserted marks are not counted.
constexpr size_t kSize = 1 << 20;
// No filler word contains '!', so the needle cannot turn up by chance and the absent case has to
// search the whole text.
constexpr const char* kNeedle = "needle!";
constexpr const char* kMark = "@#";
constexpr const char* kReplacement = "<a longer replacement>";

enum Text { kAscii = 0, kMixed = 1 };

// About kSize bytes of text: ASCII words, or words mixing 1- to 4-byte characters.
std::string Filler(int text) {
    const char* ascii[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "consectetur ", "adipiscing "};
    // Both tables need seven entries, because the pick below is taken modulo 7 whichever table is
    // in use.
    const char* mixed[] = {"héllo ", "wörld ", "€uro ", "naïve ", "😀 ", "日本語 ", "plain "};
    const char* const* words = text == kAscii ? ascii : mixed;
    std::string out;
    // The fixed seed gives the built-in and its peer identical text on every run.
    uint32_t x = 7;
    while (out.size() < kSize) {
        x = x * 1103515245u + 12345u;
        // The low bits of this generator repeat after short periods, so the pick uses bits 16 and
        // up. Appending whole words never splits a character.
        out += words[(x >> 16) % 7];
    }
    return out;
}

// The filler with the needle appended at the end.
std::string WithNeedleAtEnd(int text) {
    return Filler(text) + kNeedle;
}

// The filler with the mark inserted about every 100 bytes (at character starts).
std::string WithMarks(int text) {
    const std::string filler = Filler(text);
    std::string out;
    size_t last = 0;
    for (size_t i = 0; i < filler.size(); ++i) {
        // A space byte is never part of a multi-byte UTF-8 character, so the mark can go in front
        // of it. Distances count filler bytes, so inserted marks do not shift the spacing.
        if (i - last >= 100 && filler[i] == ' ') {
            out += kMark;
            last = i;
        }
        out += filler[i];
    }
    return out;
}

BuiltinFunctionPtr Builtin(const char* name) {
    // Finding string_pos shows that the math built-ins are already registered, so later calls skip
    // the initialisation.
    if (Function_FindBuiltin("string_pos") < 0) Function_Math_Init();
    BuiltinFunctionPtr function = nullptr;
    Function_GetById(Function_FindBuiltin(name), nullptr, &function, nullptr);
    return function;
}

// This function hides the enum's name from here on. The text goes through c_str(), so it must hold
// no zero bytes.
RValue Text(const std::string& text) {
    RValue value{};
    value.kind = RVK_UNDEFINED;
    RValue_SetString(&value, text.c_str());
    return value;
}

void Release(std::vector<RValue>& values) {
    for (RValue& value : values)
        RValue_FreeAndSetUndefined(&value);
}

// The arguments are built before the timed loop, reused by every iteration and released here at
// the end.
void Run(benchmark::State& state, const char* name, std::vector<RValue> args) {
    const BuiltinFunctionPtr function = Builtin(name);
    for (auto _ : state) {
        RValue result{};
        result.kind = RVK_UNDEFINED;
        function(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        benchmark::DoNotOptimize(result);
        // Freeing the result is part of the timed work, as destroying the output string is in
        // BM_StdFindAppend.
        RValue_FreeAndSetUndefined(&result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
    Release(args);
}

void BM_StringPos_Absent(benchmark::State& state) {
    // The needle comes first and the searched text second.
    Run(state, "string_pos", {Text(kNeedle), Text(Filler(static_cast<int>(state.range(0))))});
}

void BM_StringPos_AtEnd(benchmark::State& state) {
    Run(state, "string_pos", {Text(kNeedle), Text(WithNeedleAtEnd(static_cast<int>(state.range(0))))});
}

void BM_StringReplaceAll(benchmark::State& state) {
    Run(state, "string_replace_all",
        {Text(WithMarks(static_cast<int>(state.range(0)))), Text(kMark), Text(kReplacement)});
}

void Find(benchmark::State& state, const std::string& text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(text.find(kNeedle));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

void BM_StdFind_Absent(benchmark::State& state) {
    Find(state, Filler(static_cast<int>(state.range(0))));
}

void BM_StdFind_AtEnd(benchmark::State& state) {
    Find(state, WithNeedleAtEnd(static_cast<int>(state.range(0))));
}

void BM_StdFindAppend(benchmark::State& state) {
    const std::string text = WithMarks(static_cast<int>(state.range(0)));
    const std::string mark = kMark;
    const std::string replacement = kReplacement;
    for (auto _ : state) {
        std::string out;
        size_t from = 0;
        // With "ab@#cd", at is 2: "ab" and the replacement are appended, from becomes 4, and the
        // next search ends the loop.
        for (size_t at; (at = text.find(mark, from)) != std::string::npos; from = at + mark.size()) {
            out.append(text, from, at - from);
            out += replacement;
        }
        // Adds what follows the last mark ("cd" above), or the whole text if there was none.
        out.append(text, from, std::string::npos);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

} // namespace

// Each Arg is a Text value that the benchmark reads back through state.range(0).
BENCHMARK(BM_StringPos_Absent)->Arg(kAscii)->Arg(kMixed)->UseRealTime();
BENCHMARK(BM_StdFind_Absent)->Arg(kAscii)->Arg(kMixed)->UseRealTime();
BENCHMARK(BM_StringPos_AtEnd)->Arg(kAscii)->Arg(kMixed)->UseRealTime();
BENCHMARK(BM_StdFind_AtEnd)->Arg(kAscii)->Arg(kMixed)->UseRealTime();
BENCHMARK(BM_StringReplaceAll)->Arg(kAscii)->Arg(kMixed)->UseRealTime();
BENCHMARK(BM_StdFindAppend)->Arg(kAscii)->Arg(kMixed)->UseRealTime();

BENCHMARK_MAIN();
