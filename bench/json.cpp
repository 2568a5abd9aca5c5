// JSON through the engine against python3's json module, on one 10 MB document of nested records
// written to a temporary file: json_decode (text to ds_maps and ds_lists) and json_parse (text to
// structs and arrays) against json.loads, json_encode and json_stringify against json.dumps of the same
// document. json-c's bare parse and print, which the engine's conversions sit on, run beside them. The
// python3 peer runs as a child process per iteration and times its own call; the engine's containers
// and objects are freed outside the timed part, and its job workers run as in a game (json-c's trees are
// put on them). json_decode is also timed once as the process's first call, cold as python's fresh
// process is.
#include "base/jobs/off_path.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds_functions/ds_builtins.h"
#include "builtins/json/json_builtins.h"
#include "builtins/json/json_release.h"
#include "platform/system/system_heap.h"
#include "runtime/registries/code_function.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/rvalue.h"
#include "support/global_world.h"

#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t kDocumentBytes = 10 * 1024 * 1024;

// Records with numbers, texts, a flag, a list of tags, a nested position and a list of child records.
std::string Document() {
    std::string text = "{\"title\":\"benchmark\",\"records\":[";
    char record[512];
    for (int i = 0; text.size() < kDocumentBytes; ++i) {
        std::snprintf(record, sizeof record,
                      "%s{\"id\":%d,\"name\":\"record-%d\",\"score\":%.3f,\"active\":%s,"
                      "\"tags\":[\"alpha\",\"beta\",\"tag%d\"],\"position\":{\"x\":%.2f,\"y\":%.2f,\"z\":%d},"
                      "\"children\":[{\"id\":%d,\"label\":\"left\",\"weight\":%.1f},"
                      "{\"id\":%d,\"label\":\"right\",\"weight\":%.1f}]}",
                      i > 0 ? "," : "", i, i, i * 0.125, i % 2 == 0 ? "true" : "false", i % 17, i * 1.5,
                      i * -0.5, i % 100, 2 * i, i * 0.1, 2 * i + 1, i * 0.2);
        text += record;
    }
    return text + "]}";
}

const std::string& Text() {
    static const std::string text = Document();
    return text;
}

// The document as a file for the peer; removed at exit.
const std::string& DocumentFile() {
    static const std::string path = [] {
        char name[] = "/tmp/hc_json_bench_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            const std::string& text = Text();
            if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) name[0] = '\0';
            close(fd);
        }
        std::atexit([] { std::remove(DocumentFile().c_str()); });
        return std::string(name);
    }();
    return path;
}

RValue Undefined() {
    RValue value{};
    value.kind = RVK_UNDEFINED;
    return value;
}

RValue Call(const char* name, RValue* args, int32_t count) {
    static const bool registered = [] {
        Function_Data_Structures_Init();
        Json_InitFunctions();
        return true;
    }();
    (void)registered;
    BuiltinFunctionPtr function = nullptr;
    Function_GetById(Function_FindBuiltin(name), nullptr, &function, nullptr);
    RValue result = Undefined();
    function(&result, nullptr, nullptr, count, args);
    return result;
}

RValue TextArgument() {
    RValue text = Undefined();
    RValue_SetString(&text, Text().c_str());
    return text;
}

// Times reading the document with reader; free releases what it made, outside the timed part.
void Read(benchmark::State& state, const char* reader, void (*free)(RValue*)) {
    RValue text = TextArgument();
    for (auto _ : state) {
        RValue made = Call(reader, &text, 1);
        benchmark::DoNotOptimize(made);
        state.PauseTiming();
        free(&made);
        state.ResumeTiming();
    }
    RValue_FreeAndSetUndefined(&text);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}

void DestroyMap(RValue* map) {
    Call("ds_map_destroy", map, 1);
}

void FreeAndCollect(RValue* value) {
    RValue_FreeAndSetUndefined(value);
    GC_FullCollect();
}

void Engine_JsonDecode(benchmark::State& state) {
    Read(state, "json_decode", DestroyMap);
}

// Times printing with printer what reader made of the document; free releases that afterwards.
void Print(benchmark::State& state, const char* reader, const char* printer, void (*free)(RValue*)) {
    RValue text = TextArgument();
    RValue made = Call(reader, &text, 1);
    // The reader's clean-up on the job workers ends before the timing starts; a repeated printer's own
    // clean-up runs on them beside the calls that follow, paused while each builds its tree.
    Json_AwaitReleases();
    for (auto _ : state) {
        RValue printed = Call(printer, &made, 1);
        benchmark::DoNotOptimize(printed.str);
        RValue_FreeAndSetUndefined(&printed);
    }
    free(&made);
    RValue_FreeAndSetUndefined(&text);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}

void Engine_JsonEncode(benchmark::State& state) {
    Print(state, "json_decode", "json_encode", DestroyMap);
}

void Engine_JsonParse(benchmark::State& state) {
    Read(state, "json_parse", FreeAndCollect);
}

void Engine_JsonStringify(benchmark::State& state) {
    Print(state, "json_parse", "json_stringify", FreeAndCollect);
}

void JsonC_Parse(benchmark::State& state) {
    for (auto _ : state) {
        json_object* tree = json_tokener_parse(Text().c_str());
        benchmark::DoNotOptimize(tree);
        state.PauseTiming();
        json_object_put(tree);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}

void JsonC_Print(benchmark::State& state) {
    json_object* tree = json_tokener_parse(Text().c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN));
    json_object_put(tree);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}

// python3 reads the file, then times one json.loads (or a json.dumps of what it loaded) and prints the
// seconds.
void Python(benchmark::State& state, const char* timed) {
    const std::string command = std::string("python3 -c \"import json,sys,time\n"
                                            "text=open(sys.argv[1]).read()\n"
                                            "value=json.loads(text)\n"
                                            "t0=time.perf_counter()\n") +
                                timed + "\nprint(time.perf_counter()-t0)\" " + DocumentFile() +
                                " 2>/dev/null";
    for (auto _ : state) {
        FILE* child = popen(command.c_str(), "r");
        double seconds = -1;
        if (child == nullptr || std::fscanf(child, "%lf", &seconds) != 1) {
            if (child != nullptr) pclose(child);
            state.SkipWithError("python3 did not run");
            break;
        }
        pclose(child);
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}

void Python_JsonLoads(benchmark::State& state) {
    Python(state, "json.loads(text)");
}

void Python_JsonDumps(benchmark::State& state) {
    Python(state, "json.dumps(value)");
}

} // namespace

// The first call of the process, before any other: the pools and pages it fills are new, as python's are
// in its fresh process.
BENCHMARK(Engine_JsonDecode)
    ->Name("Engine_JsonDecode/cold")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Engine_JsonDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Engine_JsonParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JsonC_Parse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Python_JsonLoads)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
// One call with nothing of the engine's still running, as python's one json.dumps in its process.
BENCHMARK(Engine_JsonEncode)
    ->Name("Engine_JsonEncode/one")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Engine_JsonEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Engine_JsonStringify)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JsonC_Print)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Python_JsonDumps)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The engine runs with the C library's heap set up, its size-class pools on and a loaded game's
    // global object, as a game starts.
    SystemHeap_MergeFreedBlocks();
    MemoryManager_Enable();
    MakeGlobalWorld();
    // ... and the job workers a game starts, which take work off the main thread's path.
    JobWorkerPool workers;
    workers.Init();
    if (workers.Start()) JobOffPath_SetPool(&workers);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    JobOffPath_SetPool(nullptr);
    return 0;
}
