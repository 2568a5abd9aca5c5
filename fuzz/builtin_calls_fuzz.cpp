// Sequences of built-in calls inside the running game. The built game runs once, in a save area of its
// own, with every resource made and the stand-ins of the services that would block or leave the machine
// (the hostile-values sweep's world, tests/game/hostile_sweep_world.h); each input is a sequence of
// calls, each of them
//   the built-in: 2 bytes, little-endian, its index in the registered table modulo the table's size;
//   the mode: 1 byte: bit 0 errors muted (else raised), bit 1 the heap refusing, bits 5 to 7 all set a
//     frame stepped and drawn after the call;
//   the refusal: 1 byte when the heap refuses, the requests served before the refusals begin;
//   the count: 1 byte for a built-in of any count, 0 to kMostAnyCount arguments (else its registered
//     count);
//   the arguments: 1 byte each, modulo the choices: 0 the argument of the built-in's working call at that
//     place (tests/game/builtin_working_calls.txt; 0 where it has none), then each hostile value of the
//     sweep (the destroying struct and arrays among them), then each key of the pool (the live id of a
//     resource of each kind, numbers, texts, an array, a struct, a method).
// No call may crash, reach undefined behaviour, leak, hang, throw other than the engine's error and its
// answer to refused memory, fail a check of the world's (a built-in the world calls raising), or leave a
// rule of a record family broken (the integrity check after each call, and after each frame). Between
// calls, what a destroying value destroyed is made again and what would stop the later calls (a room
// change asked for, another target room, the window's size, a path grown) is put back; the built-ins the
// sweep calls last (they end the game or the process) and the calls it leaves out are skipped.
//
// HC_BUILTIN_CALLS_TRACE set: each call is printed before it runs. HC_BUILTIN_CALLS_SEEDS=FOLDER: the
// seeds are written there, one input a built-in with a working call (that call, raising), and the
// program ends.
#include "base/console/console.h"
#include "base/integrity/integrity_check.h"
#include "base/memory/memory_manager_control.h"
#include "game/game_driver.h"
#include "game/hostile_sweep_left_out.h"
#include "game/hostile_sweep_world.h"
#include "instance/instances/run_pending.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "support/heap_countdown.h"
#include "support/save_area_world.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <new>
#include <string>
#include <vector>

namespace {

// The most arguments a built-in of any count is given.
constexpr int32_t kMostAnyCount = 6;
constexpr uint8_t kModeMuted = 1, kModeRefusing = 2, kModeFrame = 0xe0;

// A failed check of the world's ends the run as a finding.
class AbortOnFailure : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed()) return;
        MemoryManager_SetThreadHeapCountdown(-1);
        std::fprintf(stderr, "builtin-calls: %s:%d: %s\n", result.file_name() != nullptr ? result.file_name() : "",
                     result.line_number(), result.message());
        std::abort();
    }
};

// The input, read a byte at a time: 0 past its end.
class Bytes {
  public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t Word() {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | Byte() << 8);
    }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// One argument as the input chose it: a pool key (the working call's or another), or a hostile value.
struct Chosen {
    std::string key;                    // the pool key, when no hostile value
    const SweepValue* value = nullptr; // the hostile value
};

class BuiltinCalls : public SaveArea, public SweepWorld {
  public:
    bool Start() {
        SetUpSaveArea();
        // The driver's start names the game file and its folder.
        g_RunnerSettings.gameFilePath = nullptr;
        g_WorkingFolder = nullptr;
        if (!StartWorld(m_driver, GAME_DATA_PATH, m_clip.Path().empty() ? nullptr : m_clip.Path().c_str()))
            return false;
        m_table = WorkingCallTable::Read(WORKING_CALLS_PATH);
        m_keys = m_pool->Keys();
        return !m_table.empty();
    }
    void Stop() {
        EndWorld();
        m_driver.Stop();
        TearDownSaveArea();
    }

    void Run(const uint8_t* data, size_t size) {
        Bytes bytes(data, size);
        // What the last input left that would make this one go otherwise.
        MemoryManager_SetThreadHeapCountdown(-1);
        MemoryManager_SetOutOfMemoryHandler(heapcountdown::RaiseOutOfMemory);
        g_CodeErrorsMuted = false;
        g_CodeErrorSeen = false;
        PutBack();
        EnsureInstances();
        while (bytes.More())
            Call(bytes);
    }

    // Writes one input a built-in with a working call into the folder; false when one could not be
    // written.
    bool WriteSeeds(const std::string& folder) {
        for (int32_t id = 0; id < g_BuiltinFunctions.count; ++id) {
            const BuiltinFunction& record = g_BuiltinFunctions.records[id];
            const WorkingCall* working = WorkingCallTable::Find(m_table, record.name);
            if (working == nullptr || !working->Has() || SweepRunsLast(record.name)) continue;
            std::string seed = {static_cast<char>(id & 0xff), static_cast<char>(id >> 8), 0};
            if (record.argumentCount < 0) seed += static_cast<char>(working->args.size());
            seed += std::string(working->args.size(), '\0');
            std::ofstream file(folder + "/" + record.name, std::ios::binary);
            if (!file.write(seed.data(), static_cast<std::streamsize>(seed.size()))) return false;
        }
        return true;
    }

  private:
    // Reads one call from the input and makes it.
    void Call(Bytes& bytes) {
        const int32_t id = bytes.Word() % g_BuiltinFunctions.count;
        const uint8_t mode = bytes.Byte();
        const bool muted = (mode & kModeMuted) != 0, refusing = (mode & kModeRefusing) != 0;
        const int64_t allowed = refusing ? bytes.Byte() : -1;
        const BuiltinFunction record = g_BuiltinFunctions.records[id];
        const int32_t count =
            record.argumentCount < 0 ? bytes.Byte() % (kMostAnyCount + 1) : record.argumentCount;
        const WorkingCall* working = WorkingCallTable::Find(m_table, record.name);
        const int32_t choices = 1 + static_cast<int32_t>(std::size(kHostileValues) + m_keys.size());
        std::vector<Chosen> chosen(static_cast<size_t>(count));
        WorkingCall named{record.name, {}, ""};
        for (int32_t i = 0; i < count; ++i) {
            const int32_t choice = bytes.Byte() % choices;
            Chosen& argument = chosen[static_cast<size_t>(i)];
            if (choice == 0)
                argument.key = working != nullptr && i < static_cast<int32_t>(working->args.size())
                                   ? working->args[static_cast<size_t>(i)]
                                   : "0";
            else if (choice <= static_cast<int32_t>(std::size(kHostileValues)))
                argument.value = &kHostileValues[choice - 1];
            else
                argument.key = m_keys[static_cast<size_t>(choice) - 1 - std::size(kHostileValues)];
            named.args.push_back(argument.value != nullptr ? "0" : argument.key);
        }
        if (SkipsCall(record, chosen, refusing)) return;
        const std::string description = Describe(record, chosen, muted, allowed);
        if (std::getenv("HC_BUILTIN_CALLS_TRACE") != nullptr) std::fprintf(stderr, "call %s\n", description.c_str());
        // What the call names is there, fresh where a call uses it up.
        Restore(named);
        {
            SweepBlock block(count);
            FillBlock(record, &named, block, count);
            for (int32_t i = 0; i < count; ++i)
                if (chosen[static_cast<size_t>(i)].value != nullptr && SweepPinnedArgumentOf(record.name, i) == nullptr)
                    block.Set(i, ValueOf(*chosen[static_cast<size_t>(i)].value));
            testvalues::Held result;
            MemoryManager_SetOutOfMemoryHandler(muted ? nullptr : heapcountdown::RaiseOutOfMemory);
            g_CodeErrorsMuted = muted;
            g_CodeErrorSeen = false;
            g_SweepCall.Begin(description.c_str(), SweepWatchdog::kCallSeconds);
            g_pCurrentBuiltinName = record.name;
            MemoryManager_SetThreadHeapCountdown(allowed);
            try {
                record.function(result.get(), SweepScript::self, SweepScript::other, count, block.get());
            } catch (const QXKVLException&) {
                // A raised error ends the call.
            } catch (const std::bad_alloc&) {
                // The standard containers' answer to refused memory, which raises where errors are not muted.
                if (!refusing && !muted) ADD_FAILURE() << description << ": out of memory without an error";
            } catch (...) {
                ADD_FAILURE() << description << ": an exception no frame catches";
            }
            MemoryManager_SetThreadHeapCountdown(-1);
            g_pCurrentBuiltinName = nullptr;
            g_SweepCall.Finish();
            // Returned, refused or not, the call leaves every record family whole once its phase ends
            // (the instance changes it recorded applied).
            Run_ApplyPendingChanges();
            Integrity_Enforce(("the call " + description).c_str());
            MemoryManager_SetOutOfMemoryHandler(heapcountdown::RaiseOutOfMemory);
            g_CodeErrorsMuted = false;
            g_CodeErrorSeen = false;
            m_resources->AfterCall();
        }
        if (m_conversions->TakeRan()) m_resources->RemakeGone(true);
        PutBack();
        EnsureInstances();
        if ((mode & kModeFrame) == kModeFrame) Frame(record.name);
    }

    // The built-ins the sweep calls last, and the calls it leaves out.
    static bool SkipsCall(const BuiltinFunction& record, const std::vector<Chosen>& chosen, bool refusing) {
        if (SweepRunsLast(record.name)) return true;
        const SweepMode mode = refusing ? SweepMode::HeapFailing : SweepMode::Raising;
        static constexpr SweepValue kPoolValue = {"a value of the pool", SweepKind::Number, 0};
        if (SweepIsLeftOut(record.name, kPoolValue, mode)) return true;
        for (const Chosen& argument : chosen)
            if (argument.value != nullptr && SweepIsLeftOut(record.name, *argument.value, mode)) return true;
        return false;
    }

    static std::string Describe(const BuiltinFunction& record, const std::vector<Chosen>& chosen, bool muted,
                                int64_t allowed) {
        std::string text = std::string(record.name) + "(";
        for (size_t i = 0; i < chosen.size(); ++i)
            text += (i == 0 ? "" : ", ") + (chosen[i].value != nullptr ? std::string("<") + chosen[i].value->name + ">"
                                                                        : chosen[i].key);
        text += muted ? ") muted" : ") raising";
        if (allowed >= 0) text += ", the heap refusing from request " + std::to_string(allowed);
        return text;
    }

    GameDriver m_driver;
    SweepVideoClip m_clip;
    std::vector<WorkingCall> m_table;
    std::vector<std::string> m_keys;
};

BuiltinCalls* s_calls = nullptr;

// The process ends with the heap serving again: libFuzzer writes the input that ended it with the
// standard library, which would meet a refusal the call left and end the process before the input is
// saved.
std::terminate_handler s_terminate = nullptr;
void TerminateServing() {
    MemoryManager_SetThreadHeapCountdown(-1);
    if (s_terminate != nullptr) s_terminate();
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::testing::UnitTest::GetInstance()->listeners().Append(new AbortOnFailure);
    s_terminate = std::set_terminate(TerminateServing);
    s_calls = new BuiltinCalls;
    if (!s_calls->Start()) {
        std::fprintf(stderr, "builtin-calls: the game and its resources could not be made\n");
        std::abort();
    }
    if (const char* seeds = std::getenv("HC_BUILTIN_CALLS_SEEDS")) {
        const bool written = s_calls->WriteSeeds(seeds);
        s_calls->Stop();
        std::exit(written ? 0 : 1);
    }
    std::atexit([] {
        s_calls->Stop();
        delete s_calls;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    s_calls->Run(data, size);
    return 0;
}
