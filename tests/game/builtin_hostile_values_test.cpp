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
// at the element indices -1 and 2147483647, and read back; every read-only one is read there. Every call runs muted while the heap fails
// (a built-in's first calls: what it caches is not made yet), raising and muted (the destroying values
// raising and muted only). Then each built-in is
// called through the indirect call paths with every count below its registered one
// (hostile_sweep_call_paths.h). No call may crash, reach undefined behaviour, leak, take 2 s
// (hostile_sweep_watchdog.h) or leave a record that breaks a rule of the integrity check, which runs
// after every call of both sweeps (hostile_sweep_integrity.h); the sweep runs in child processes side by
// side (hostile_sweep_batches.h), CTest's entries each taking a share of it (HC_SWEEP_SHARE), and the
// services that would block it or leave the machine have stand-ins (hostile_sweep_stand_ins.h).
//
// BuiltinWorkingCalls sweeps each built-in again from its working call (builtin_working_calls.txt: an
// argument list from the pool of hostile_sweep_pool.h with which it does its work): each hostile value
// in each position with the other arguments as in the working call, raising and muted, the destroying
// values destroying the records it names; then the heap refused at each allocation site the call reaches
// in turn (base/memory/allocation_sites.h: a listing run names them), the first request of that site
// refused, raising and muted, after which the records it names must be as before or as after, and so must
// what scripts can read, family by family (hostile_sweep_digest.h: the refused call's change none or the
// change of the call without a refusal, unless kSweepKeepsPart excuses the built-in), a failure
// reported as one, no block freed that the call without a refusal keeps, and, once the collector has
// freed on this thread what the calls left to it, exactly the blocks held before the call or exactly
// those the call without a refusal holds. The sites a built-in's calls reach are taken up to a cap
// (kSweepSitesMostVariable); the built-ins above it are named with their site counts. The working calls
// that make no request are named too, each with why its line in the table says it needs none.
// With HC_SWEEP_WORKING_SEARCH set it searches for the working calls instead and writes the table.
#include "base/console/console.h"
#include "base/jobs/off_path.h"
#include "builtins/families/fixed_answer_builtins.h"
#include "base/memory/allocation_sites.h"
#include "base/memory/memory_manager_control.h"
#include "game/game_objects.h"
#include "game/game_world.h"
#include "game/hostile_sweep_batches.h"
#include "game/hostile_sweep_call_paths.h"
#include "game/hostile_sweep_digest.h"
#include "game/hostile_sweep_frame.h"
#include "game/hostile_sweep_further_calls.h"
#include "game/hostile_sweep_integrity.h"
#include "game/hostile_sweep_left_out.h"
#include "game/hostile_sweep_watchdog.h"
#include "game/hostile_sweep_working_calls.h"
#include "game/hostile_sweep_world.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/pending_lists.h"
#include "instance/instances/room_instances.h"
#include "runner/run/run_commands.h"
#include "runner/run/runner_startup.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_state.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Where the batches find the video clip they play.
constexpr const char* kSweepVideoVariable = "HC_HOSTILE_SWEEP_VIDEO";
// Children side by side: CI has two cores. A count in the variable overrides it.
constexpr int32_t kSweepBatchCount = 2;
constexpr const char* kSweepBatchesVariable = "HC_SWEEP_BATCHES";
// A frame runs after this many built-ins, so that what they stored is stepped and drawn.
constexpr int32_t kSweepBuiltinsPerFrame = 64;
// The arguments a built-in of any count is called with.
constexpr int32_t kSweepAnyCountArguments = 3;

// What the sweep goes through, in order: the built-in functions, the built-in variables (those that
// can be set, and those that can only be read), then the functions that end the game. A batch takes
// items by their place in this order.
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
        items.push_back({true, id});
    for (int32_t id = 0; id < g_BuiltinFunctions.count; ++id)
        if (SweepRunsLast(g_BuiltinFunctions.records[id].name)) items.push_back({false, id});
    return items;
}

class BuiltinHostileValues : public GameInSaveArea, protected SweepWorld {
  protected:
    // A sweep that ended early lets go of its world before the game stops, as one that ran through does.
    void TearDown() override {
        EndWorld();
        GameInSaveArea::TearDown();
    }

    // The sweep of one batch, in this process.
    void RunBatch(const SweepBatch& batch);

    // The sweep from the working calls of one batch, or (search) the search for them, in this process.
    void RunWorkingBatch(const SweepBatch& batch, bool search);

  private:
    // Starts the game with the sweep's stand-ins, resources, values and pool.
    void StartSweep(const SweepBatch& batch);
    // Draws the last frame, lets the resources go and tells the parent the batch is done.
    void EndSweep();
    // Puts back what a built-in's calls changed that would stop the later ones; a frame every so often.
    void AfterBuiltin(const char* name, int32_t* swept);
    void SweepBuiltin(int32_t id);
    void SweepVariable(int32_t id);
    void Set(const BuiltinVariable& variable, int32_t index, const SweepValue& value, SweepMode mode);
    void Read(const BuiltinVariable& variable, int32_t index, SweepMode mode);
    // Runs f as the call described, in the mode; a raised error ends it. What a destroying conversion
    // destroyed is made again after it.
    template <typename F> void Guarded(const char* description, SweepMode mode, F&& f);
    // Calls the built-in with count arguments, the one at position (every one when negative) the value, the
    // others 0 or (with a working call) its arguments.
    void Call(const BuiltinFunction& record, int32_t count, int32_t position, const SweepValue& value,
              SweepMode mode, const WorkingCall* working = nullptr);

    // The search: how a call with these arguments went, muted; the one with the best answer wins.
    struct Tried {
        // 0 raised an error; 1 answered a failure answer (-1, null, an empty text; 0 for a built-in that
        // answers 1 or 0); 2 answered nothing (undefined); 3 answered what it answers on dead ids (a getter's
        // 0); 4 answered other than those.
        int32_t score = 0;
        // Whether the call does its work: it answers other than a failure answer, or raises no error where no
        // call of the built-in answers more (best: the best score of them; a setter answers -1 whatever).
        bool Works(int32_t best) const { return score >= 3 || (score >= 1 && best < 3); }
    };
    Tried Try(const BuiltinFunction& record, const std::vector<std::string>& args,
              const testvalues::Held& dead);
    // The answer on dead ids: every argument -1, muted.
    testvalues::Held DeadAnswer(const BuiltinFunction& record, int32_t count);
    // The working call the search finds, or the table's line (current, when there is one) where that
    // works and answers as well: a line set by hand for a call the search cannot make (many arguments
    // that must each be of a kind) stays.
    WorkingCall Search(int32_t id, const WorkingCall* current);

    // The sweep from a working call: each hostile value in each position, then the refusals by site.
    void SweepWorking(int32_t id, const WorkingCall& call);
    // The same from a further call (hostile_sweep_further_calls.h), once it is seen to do its work: as
    // the built-in's working call does, which for a setter that answers -1 whatever is that answer.
    void SweepFurther(int32_t id, const WorkingCall& call, const WorkingCall& working);
    // An allocation site of the engine the working call reaches: its key and the function holding it.
    struct Site {
        std::string key, where;
    };
    struct CountedRun {
        heapcountdown::Ending ending = heapcountdown::Ending::Completed;
        bool refused = false; // met the refusal
        uint64_t requests = 0;
        int64_t blocks = 0;         // blocks held after the call less before (its answer let go)
        int64_t settled = 0;        // the same once the collector has freed what the call left to it
        bool raised = false;        // raised, or an error seen
        bool failureAnswer = false; // answered a failure answer
        std::string before, after;  // the records the call names
        SweepDigest digestBefore, digestAfter; // what scripts can read (hostile_sweep_digest.h)
        // What the call changed of what scripts can read.
        SweepDigest Change() const { return digestAfter.Less(digestBefore); }
    };
    // The working call from fresh records, with the first request of the site refused (none when null);
    // raising (the refusal raises the out-of-memory error) or muted (it answers null). With sites, the
    // engine's sites the call reaches are listed into it instead.
    CountedRun Counted(const BuiltinFunction& record, const WorkingCall& call, bool raising, const Site* site,
                       std::vector<Site>* sites = nullptr);
    // Whether the refused run holds, once the collector has freed what the calls left to it, exactly the
    // blocks held before the call or exactly those the call without a refusal holds. A raised error keeps
    // nothing more: the sweep takes it before the frame would keep its text for error_last.
    bool HeldAsBeforeOrAsAfter(const BuiltinFunction& record, const WorkingCall& call, bool raising,
                               const Site& site, const CountedRun& run, const CountedRun& done);
    // Whether what scripts can read after the refused run is as before it or as after the call without a
    // refusal, and as before only with a failure reported (the error raised or the failure answer)
    // where the call without a refusal changes something; "" when it is, else what
    // differs. A difference counts only when the two runs made again show it too (the change of a call
    // that makes what it makes once and keeps, a cached text, differs between its first runs and the
    // later). kSweepKeepsPart excuses the built-ins that keep part of their work by design.
    std::string DigestDiffers(const BuiltinFunction& record, const WorkingCall& call, bool raising,
                              const Site& site, const CountedRun& run, const CountedRun& done);
    // The engine's sites the call reaches, as many as the built-in's share of the cap leaves (the rest
    // counted as above it); none when the call raised.
    std::vector<Site> SitesOf(const BuiltinFunction& record, const WorkingCall& call);
    // The call refused at each of the sites in turn.
    void RefuseEachSite(const BuiltinFunction& record, const WorkingCall& call, bool raising,
                        const std::vector<Site>& sites);
    std::string RecordsOf(const WorkingCall& call);

    SweepCallPaths m_callPaths;
    // The interpreter frame of the built-ins that read one.
    SweepFrame m_frame;
    // The sites of the built-in under way: the most it may run (negative: no cap), those its calls reach
    // and those they run.
    int32_t m_sitesMost = -1;
    int32_t m_sitesReached = 0, m_sitesRun = 0;
};

void BuiltinHostileValues::Call(const BuiltinFunction& record, int32_t count, int32_t position,
                                const SweepValue& value, SweepMode mode, const WorkingCall* working) {
    if (SweepIsLeftOut(record.name, value, mode)) return;
    // Appending a path to itself doubles it: call after call, the path built-ins start from its two points.
    if (std::strncmp(record.name, "path_", 5) == 0) ResetPath();
    if (working != nullptr) Restore(*working);
    // The working call's arguments (or 0) and the pinned ones, then the hostile value where nothing is
    // pinned.
    SweepBlock block(count);
    FillBlock(record, working, block, count);
    const RValue& hostile = ValueOf(value);
    for (int32_t i = 0; i < count; ++i)
        if ((position < 0 || i == position) && SweepPinnedArgumentOf(record.name, i) == nullptr)
            block.Set(i, hostile);
    char description[256];
    const std::string name = working != nullptr ? working->Call() : std::string(record.name) + "()";
    if (position < 0)
        std::snprintf(description, sizeof description, "%s with every argument %s (%s)", name.c_str(),
                      value.name, SweepModeName(mode));
    else
        std::snprintf(description, sizeof description, "%s with argument %d %s (%s)", name.c_str(), position,
                      value.name, SweepModeName(mode));
    testvalues::Held result;
    g_pCurrentBuiltinName = record.name;
    Guarded(description, mode, [&] {
        m_frame.Call(record.name, [&] {
            record.function(result.get(), SweepScript::self, SweepScript::other, count, block.get());
        });
    });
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
    SweepIntegrity::After(description);
    m_resources->AfterCall();
    if (m_conversions->TakeRan()) m_resources->RemakeGone(true);
}

void BuiltinHostileValues::Set(const BuiltinVariable& variable, int32_t index, const SweepValue& value,
                               SweepMode mode) {
    char description[256];
    std::snprintf(description, sizeof description, "%s%s set to %s and read (%s)", variable.name,
                  index == ARRAY_INDEX_NONE ? ""
                  : index < 0               ? "[-1]"
                                            : "[2147483647]",
                  value.name, SweepModeName(mode));
    RValue copy = testvalues::Make(RVK_UNDEFINED);
    RValue_Copy(&copy, &ValueOf(value));
    testvalues::Held read;
    Guarded(description, mode, [&] {
        m_frame.Call(variable.name, [&] {
            variable.setter(SweepScript::self, index, &copy);
            variable.getter(SweepScript::self, index, read.get());
        });
    });
    RValue_FreeAndSetUndefined(&copy);
}

void BuiltinHostileValues::Read(const BuiltinVariable& variable, int32_t index, SweepMode mode) {
    char description[256];
    std::snprintf(description, sizeof description, "%s%s read (%s)", variable.name,
                  index == ARRAY_INDEX_NONE ? ""
                  : index < 0               ? "[-1]"
                                            : "[2147483647]",
                  SweepModeName(mode));
    testvalues::Held read;
    Guarded(description, mode,
            [&] { m_frame.Call(variable.name, [&] { variable.getter(SweepScript::self, index, read.get()); }); });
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
    if (variable.setter == nullptr) {
        // A read-only variable is read, on the whole and at the element indices.
        for (SweepMode mode : {SweepMode::HeapFailing, SweepMode::Raising, SweepMode::Muted})
            for (int32_t index : {ARRAY_INDEX_NONE, -1, INT32_MAX}) {
                EnsureInstances();
                Read(variable, index, mode);
            }
        return;
    }
    for (SweepMode mode : {SweepMode::HeapFailing, SweepMode::Raising, SweepMode::Muted})
        for (int32_t index : {ARRAY_INDEX_NONE, -1, INT32_MAX})
            for (const SweepValue& value : kHostileValues) {
                if (mode == SweepMode::HeapFailing && SweepDestroys(value)) continue;
                EnsureInstances();
                Set(variable, index, value, mode);
            }
}

void BuiltinHostileValues::StartSweep(const SweepBatch& batch) {
    g_SweepCall.MapTo(batch.callFile.c_str());
    // The game with a tile set added, for the tile maps and tiles on the sweep's layer, a texture group
    // named as the pool's text, a sprite with a sequence of its own, a constructor script that the
    // sweep gives byte code and a second room.
    GameDataExtras extras;
    extras.tileSet = true;
    extras.textureGroup = true;
    extras.sequencedSprite = true;
    extras.secondRoom = true;
    extras.constructorScript = true;
    GAME_START(ASSERT_TRUE(StartWorld(driver, WriteWithExtras(extras), std::getenv(kSweepVideoVariable))));
    m_callPaths.Make();
    ASSERT_FALSE(HasFailure()) << "the calls through the indirect paths";
    m_frame.Make();
    ASSERT_FALSE(HasFailure()) << "the interpreter frame";
}

void BuiltinHostileValues::EndSweep() {
    EnsureInstances();
    Frame("the last built-in");
    m_frame.Free();
    SweepIntegrity::Flush();
    EndWorld();
    SweepIntegrity::Note();
    SweepDigest_Note();
    std::printf("sweep-done\n");
    std::fflush(stdout);
}

// What a built-in's calls left to the collector is freed before the next built-in: the calls with
// hostile values make garbage that the frames' collections leave in the older generations, and each
// integrity check walks every object the collector holds.
void BuiltinHostileValues::AfterBuiltin(const char* name, int32_t* swept) {
    PutBack();
    GC_FullCollect();
    if (++*swept % kSweepBuiltinsPerFrame == 0) {
        EnsureInstances();
        Frame(name);
    }
}

// The most allocation sites the refusals take a built-in's calls through (its working call's first, then
// its further calls'), each in both modes: a number, or "all" for every site. Unset, kSweepSitesMost.
constexpr const char* kSweepSitesMostVariable = "HC_SWEEP_SITES_MOST";
constexpr int32_t kSweepSitesMost = 24;

int32_t SweepSitesMost() {
    const char* most = std::getenv(kSweepSitesMostVariable);
    if (most == nullptr || most[0] == '\0') return kSweepSitesMost;
    if (std::strcmp(most, "all") == 0) return -1;
    return std::max(0, std::atoi(most));
}

// The tests' own code and the engine's generic helpers are no sites: their requests belong to the
// engine code that calls them.
void SweepAddSiteHelpers() {
    static constexpr const char* kHelpers[] = {"src/runtime/values/", "src/runtime/gc/",
                                               "src/runtime/errors/compiled_code.cpp", "tests/", "tools/"};
    static const bool added = [] {
        MemoryManager_AddSiteHelpers(kHelpers, static_cast<int32_t>(std::size(kHelpers)));
        return true;
    }();
    (void)added;
}

// Whether the site is the engine's: its file, or its frame's function's file, lies under src/.
bool SweepIsEngineSite(const AllocationSite& site) {
    return std::strncmp(site.key, "src/", 4) == 0 || std::strstr(site.where, "(src/") != nullptr;
}

// The blocks this thread holds once the collector has freed, here, what the calls left to it: full
// collections until the count stays (the collector's thread held off by SweepCollectorHeld, so that what
// it would free is freed on this thread, and its release chain drained). After each, the join of
// remembered sets that a full collection's promotion leaves to the next pass is finished: whether a
// collection leaves one (a set of two blocks) depends on what the write barrier remembered before it,
// so without this a call that makes nothing would seem to free or keep the collector's own set.
// Frees the instances the call made and destroyed (a making whose variables were refused) as the room's
// purge at the end of the step frees them, so that the count sees what the step leaves; the other dead
// instances wait for the step's end as before.
void SweepPurgeMadeAndDestroyed(int32_t firstMade) {
    if (Room_Current == nullptr) return;
    for (CInstance* instance = Room_Current->active.head; instance;) {
        CInstance* next = instance->roomNext;
        if (instance->id >= firstMade && (instance->flags & INSTANCE_DEAD)) {
            DepthChangedList.Remove(instance);
            Room_Current->DeleteInstance(instance, true);
        }
        instance = next;
    }
}

int64_t SweepSettledBlocksHeld() {
    int64_t held = MemoryManager_ThreadBlocksHeld();
    for (int32_t pass = 0; pass < 4; ++pass) {
        GC_FullCollect();
        GC_MergeRemembered(INT32_MAX);
        const int64_t now = MemoryManager_ThreadBlocksHeld();
        if (now == held && pass > 0) break;
        held = now;
    }
    return held;
}

// While alive, the collector's thread is held off: what a collection hands over is freed at once by the
// thread that collects.
class SweepCollectorHeld {
  public:
    SweepCollectorHeld() { GC_HoldThread(true); }
    ~SweepCollectorHeld() { GC_HoldThread(false); }
    SweepCollectorHeld(const SweepCollectorHeld&) = delete;
    SweepCollectorHeld& operator=(const SweepCollectorHeld&) = delete;
};

// While alive, work sent off the main thread's path runs in place, the work queued before finished
// first: the record such work is handed in is taken on this thread and given back on a worker's, so a
// count of this thread's blocks would hold it as kept by the call that sent it, and as not kept by the
// same call whose record was refused (the work then runs in place).
class SweepOffPathInPlace {
  public:
    SweepOffPathInPlace() { JobOffPath_SetPool(nullptr); }
    ~SweepOffPathInPlace() {
        if (JobWorkerPool* pool = Runner_GetJobWorkerPool(); pool != nullptr && pool->WorkerCount() > 0)
            JobOffPath_SetPool(pool);
    }
    SweepOffPathInPlace(const SweepOffPathInPlace&) = delete;
    SweepOffPathInPlace& operator=(const SweepOffPathInPlace&) = delete;
};

// Set to search for the working calls and write their table again instead of sweeping: "1" for every
// built-in, or names and name prefixes separated by commas ("ds_,sequence_get") for those alone, the
// table's other lines kept as they are.
constexpr const char* kSweepSearchVariable = "HC_SWEEP_WORKING_SEARCH";

// Whether the built-in is among the names and name prefixes, separated by commas, or "1" for all.
bool SweepNamed(const char* names, const char* builtin) {
    const std::string list = names;
    if (list == "1") return true;
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string prefix = list.substr(start, end - start);
        if (!prefix.empty() && std::string(builtin).rfind(prefix, 0) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Whether the search takes the built-in.
bool SweepSearches(const char* builtin) {
    const char* searched = std::getenv(kSweepSearchVariable);
    return searched != nullptr && SweepNamed(searched, builtin);
}

// Set to sweep some built-ins alone from their working calls: names and name prefixes separated by commas.
constexpr const char* kSweepBuiltinsVariable = "HC_SWEEP_BUILTINS";

bool SweepTakes(const char* builtin) {
    const char* taken = std::getenv(kSweepBuiltinsVariable);
    return taken == nullptr || SweepNamed(taken, builtin);
}

void SweepFinding(const std::string& text) {
    std::printf("sweep-finding %s\n", text.c_str());
    std::fflush(stdout);
}

// Tells the parent the sites a built-in's calls reached and how many of them it ran, and names it (a
// note) when the cap left some out.
void SweepSitesReached(const char* builtin, int32_t reached, int32_t run) {
    std::printf("sweep-sites %d %d\n", reached, run);
    if (run < reached)
        std::printf("sweep-note above the cap of sites: %s (%d sites, %d run)\n", builtin, reached, run);
    std::fflush(stdout);
}

testvalues::Held BuiltinHostileValues::DeadAnswer(const BuiltinFunction& record, int32_t count) {
    SweepBlock block(count);
    for (int32_t i = 0; i < count; ++i)
        block.Set(i, testvalues::Real(-1));
    FillBlock(record, nullptr, block, count);
    testvalues::Held result;
    testvalues::MutedErrors mute;
    const std::string description = std::string(record.name) + "() on dead ids";
    g_SweepCall.Begin(description.c_str(), SweepWatchdog::kCallSeconds);
    try {
        m_frame.Call(record.name, [&] {
            record.function(result.get(), SweepScript::self, SweepScript::other, count, block.get());
        });
    } catch (const QXKVLException&) {
    } catch (const std::bad_alloc&) {
    }
    g_SweepCall.Finish();
    SweepIntegrity::After(description);
    m_resources->AfterCall();
    return result;
}

BuiltinHostileValues::Tried BuiltinHostileValues::Try(const BuiltinFunction& record,
                                                      const std::vector<std::string>& args,
                                                      const testvalues::Held& dead) {
    const WorkingCall call{record.name, args, "", ""};
    if (std::strncmp(record.name, "path_", 5) == 0) ResetPath();
    Restore(call);
    const int32_t count = static_cast<int32_t>(args.size());
    SweepBlock block(count);
    FillBlock(record, &call, block, count);
    testvalues::Held result;
    Tried tried;
    bool raised = false;
    {
        testvalues::MutedErrors mute;
        g_SweepCall.Begin(call.Call().c_str(), SweepWatchdog::kCallSeconds);
        g_pCurrentBuiltinName = record.name;
        try {
            m_frame.Call(record.name, [&] {
                record.function(result.get(), SweepScript::self, SweepScript::other, count, block.get());
            });
        } catch (const QXKVLException&) {
            raised = true;
        } catch (const std::bad_alloc&) {
            raised = true;
        }
        g_pCurrentBuiltinName = nullptr;
        g_SweepCall.Finish();
        raised = raised || g_CodeErrorSeen;
    }
    SweepIntegrity::After(call.Call() + " (muted)");
    m_resources->AfterCall();
    if (raised)
        tried.score = 0;
    else if (RValue_GetKind(result.get()) == RVK_UNDEFINED)
        tried.score = 2;
    else if (SweepIsFailureAnswer(record.name, *result.get()))
        tried.score = 1;
    else
        tried.score = testvalues::TextOf(*result.get()) == testvalues::TextOf(*dead.get()) ? 3 : 4;
    return tried;
}

WorkingCall BuiltinHostileValues::Search(int32_t id, const WorkingCall* current) {
    const BuiltinFunction record = g_BuiltinFunctions.records[id];
    WorkingCall call{record.name, {}, "", ""};
    for (const SweepLastBuiltin& last : kSweepLastBuiltins)
        if (std::strcmp(last.name, record.name) == 0) {
            call.none = last.reason;
            return call;
        }
    if (record.function == F_FixedAnswer || record.function == F_FixedAnswerMinusOne) {
        call.none = "serves another platform: answers a fixed number whatever it is given";
        return call;
    }
    const std::vector<std::string> keys = m_pool->Keys();
    std::vector<std::string> best;
    Tried bestTried;
    bestTried.score = -1;
    // The answer on dead ids at each count tried (only those: a built-in of a fixed count reads that many).
    std::map<size_t, testvalues::Held> dead;
    const auto deadOf = [&](size_t n) -> const testvalues::Held& {
        auto found = dead.find(n);
        if (found == dead.end()) found = dead.emplace(n, DeadAnswer(record, static_cast<int32_t>(n))).first;
        return found->second;
    };
    // From the best of three starts (the key the name suggests for the first argument, and 0, 1 or 16
    // elsewhere), each of count positions takes each key in turn, the best so far kept; a second round
    // when nothing answered other than a failure answer or what it answers on dead ids.
    const auto searchAt = [&](int32_t count) {
        std::vector<std::string> found;
        Tried foundTried;
        foundTried.score = -1;
        const auto consider = [&](const std::vector<std::string>& args) {
            const Tried tried = Try(record, args, deadOf(args.size()));
            if (foundTried.score < tried.score) {
                found = args;
                foundTried = tried;
            }
        };
        for (const char* fill : {"0", "1", "16"}) {
            std::vector<std::string> start(static_cast<size_t>(count), fill);
            if (count > 0 && std::strcmp(SweepFirstArgumentOf(record.name), "0") != 0)
                start[0] = SweepFirstArgumentOf(record.name);
            consider(start);
        }
        const auto round = [&] {
            for (size_t position = 0; position < found.size(); ++position)
                for (const std::string& key : keys) {
                    if (key == found[position]) continue;
                    std::vector<std::string> args = found;
                    args[position] = key;
                    consider(args);
                }
        };
        round();
        if (foundTried.score < 4) round();
        // Where every list raised (two arguments that must both be of a kind, such as two matrices), each
        // key in every position, and a round from there.
        if (foundTried.score == 0 && count > 1) {
            for (const std::string& key : keys)
                consider(std::vector<std::string>(static_cast<size_t>(count), key));
            if (foundTried.score > 0) round();
        }
        // A built-in of any count: one array alone too.
        if (record.argumentCount < 0) consider({"array16"});
        if (bestTried.score < foundTried.score) {
            best = found;
            bestTried = foundTried;
        }
    };
    // A built-in of any count is searched at each count from three down to none, while no list answered
    // other than a failure answer or what it answers on dead ids.
    searchAt(record.argumentCount < 0 ? kSweepAnyCountArguments : record.argumentCount);
    for (int32_t count = kSweepAnyCountArguments - 1; record.argumentCount < 0 && count >= 0 && bestTried.score < 4;
         --count)
        searchAt(count);
    // It must work from fresh records, as the sweep calls it; the table's line stays where it works and
    // answers as well.
    call.args = best;
    Refresh(call);
    const Tried fresh = Try(record, best, deadOf(best.size()));
    const bool works = fresh.Works(bestTried.score);
    if (current != nullptr && current->Has()) {
        Refresh(*current);
        const Tried kept = Try(record, current->args, deadOf(current->args.size()));
        if (kept.Works(bestTried.score) && (!works || kept.score >= fresh.score)) return *current;
    }
    if (works) return call;
    call.args.clear();
    call.none = bestTried.score == 0 ? "raises an error with every argument list the search tried"
                                     : "does its work only on records that other calls of the search changed";
    return call;
}

std::string BuiltinHostileValues::RecordsOf(const WorkingCall& call) {
    std::string records;
    std::vector<std::string> seen;
    for (const std::string& key : call.args) {
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        records += SweepRecordsOf(*m_pool, key) + "|";
    }
    return records;
}

BuiltinHostileValues::CountedRun BuiltinHostileValues::Counted(const BuiltinFunction& record,
                                                               const WorkingCall& call, bool raising,
                                                               const Site* site, std::vector<Site>* sites) {
    CountedRun run;
    if (std::strncmp(record.name, "path_", 5) == 0) ResetPath();
    Refresh(call);
    const int32_t count = static_cast<int32_t>(call.args.size());
    SweepBlock block(count);
    FillBlock(record, &call, block, count);
    run.before = RecordsOf(call);
    run.digestBefore = SweepDigest_Take();
    char description[256];
    std::snprintf(description, sizeof description, "%s, the heap refused at %s (%s)", call.Call().c_str(),
                  site != nullptr ? site->key.c_str() : "no site", raising ? "raising" : "muted");
    testvalues::Held result;
    const int64_t held = SweepSettledBlocksHeld();
    const int32_t firstMade = Room_InstanceIds.Peek();
    const uint64_t start = MemoryManager_ThreadAllocationCount();
    MemoryManager_SetOutOfMemoryHandler(raising ? heapcountdown::RaiseOutOfMemory : nullptr);
    g_CodeErrorsMuted = !raising;
    g_CodeErrorSeen = false;
    g_SweepCall.Begin(description, sites != nullptr || site != nullptr ? SweepWatchdog::kSitesCallSeconds
                                                                        : SweepWatchdog::kCallSeconds);
    g_pCurrentBuiltinName = record.name;
    if (sites != nullptr)
        MemoryManager_ListThreadSites();
    else if (site != nullptr)
        MemoryManager_RefuseThreadSite(site->key.c_str(), raising ? SiteRefusal::Raising : SiteRefusal::Muted);
    try {
        m_frame.Call(record.name, [&] {
            record.function(result.get(), SweepScript::self, SweepScript::other, count, block.get());
        });
    } catch (const std::bad_alloc&) {
        run.ending = heapcountdown::Ending::BadAlloc;
    } catch (const QXKVLException&) {
        run.ending = heapcountdown::Ending::ScriptError;
    } catch (...) {
        ADD_FAILURE() << description << ": an exception no frame catches";
    }
    const uint64_t end = MemoryManager_ThreadAllocationCount();
    if (sites != nullptr || site != nullptr) MemoryManager_StopThreadSites();
    g_pCurrentBuiltinName = nullptr;
    g_SweepCall.Finish();
    SweepIntegrity::After(description, site != nullptr ? "\tin " + site->where : "");
    run.requests = end - start;
    run.refused = site != nullptr && MemoryManager_ThreadSiteRefused();
    for (int32_t i = 0; sites != nullptr && i < MemoryManager_SiteCount(); ++i) {
        AllocationSite listed;
        if (MemoryManager_GetSite(i, &listed) && SweepIsEngineSite(listed)) sites->push_back({listed.key, listed.where});
    }
    run.raised = run.ending != heapcountdown::Ending::Completed || g_CodeErrorSeen;
    run.failureAnswer = SweepIsFailureAnswer(record.name, *result.get());
    g_CodeErrorsMuted = false;
    g_CodeErrorSeen = false;
    MemoryManager_SetOutOfMemoryHandler(nullptr);
    result = testvalues::Held();
    SweepPurgeMadeAndDestroyed(firstMade);
    run.blocks = MemoryManager_ThreadBlocksHeld() - held;
    run.settled = SweepSettledBlocksHeld() - held;
    // Before the records' text: reading a pool value may change what it names (the pending activation
    // changes are made again as the value is read), which is no doing of the call.
    run.digestAfter = SweepDigest_Take();
    run.after = RecordsOf(call);
    m_resources->AfterCall();
    return run;
}

bool BuiltinHostileValues::HeldAsBeforeOrAsAfter(const BuiltinFunction& record, const WorkingCall& call,
                                                 bool raising, const Site& site, const CountedRun& run,
                                                 const CountedRun& done) {
    if (run.settled == 0 || run.settled == done.settled) return true;
    // Now and then a run holds a block that the same run made again does not (a run without a refusal
    // held one more once, and not when made again under a trace): the difference counts only when the two
    // runs made again show it too.
    const CountedRun again = Counted(record, call, raising, nullptr);
    const CountedRun rerun = Counted(record, call, raising, &site);
    return rerun.settled == 0 || rerun.settled == again.settled;
}

std::string BuiltinHostileValues::DigestDiffers(const BuiltinFunction& record, const WorkingCall& call,
                                               bool raising, const Site& site, const CountedRun& run,
                                               const CountedRun& done) {
    if (SweepKeepsPartOf(record.name) != nullptr) return "";
    const auto judged = [](const CountedRun& refused, const CountedRun& unrefused) -> std::string {
        const std::string families = SweepDigest_Differs(refused.Change(), unrefused.Change());
        if (!families.empty()) return "leaves what scripts read neither as before nor as after in " + families;
        // The failure answer counts here whatever the working call answers: a call that does its work
        // and answers -1 (a key that is not this machine's, read) is left as before only with it.
        const bool failed = refused.raised || refused.failureAnswer;
        if (!failed && refused.Change().IsNone() && !unrefused.Change().IsNone())
            return "reports success but leaves what scripts read as before";
        return "";
    };
    if (judged(run, done).empty()) return "";
    const CountedRun again = Counted(record, call, raising, nullptr);
    const CountedRun rerun = Counted(record, call, raising, &site);
    if (!rerun.refused) return "";
    return judged(rerun, again);
}

std::vector<BuiltinHostileValues::Site> BuiltinHostileValues::SitesOf(const BuiltinFunction& record,
                                                                      const WorkingCall& call) {
    std::vector<Site> sites;
    if (SweepCountDownIsLeftOut(record.name)) return sites;
    const SweepCollectorHeld collectorHeld;
    const SweepOffPathInPlace offPathInPlace;
    // The first run makes what the built-in makes once and keeps (a cached text); the second lists.
    Counted(record, call, true, nullptr);
    const CountedRun listed = Counted(record, call, true, nullptr, &sites);
    // A working call that makes no request is named, with why its line in the table says it needs none;
    // so is one whose line says it needs none and that made requests (a line that names the path on which
    // alone it asks, which the calls before it may have reached, says no such thing). Notes, not findings: what a call finds kept
    // by the calls before it (a list's room, a cached text) differs with the batches' shares, and the
    // allocation-site tool, which runs them all, counts both as failures.
    if (listed.requests == 0 && !listed.raised) {
        std::printf("sweep-note makes no request: %s\n",
                    (call.quiet.empty() ? call.Call() + " -- its line does not say why" : call.Line()).c_str());
        std::fflush(stdout);
    }
    if (listed.requests != 0 && !call.quiet.empty() && !SweepAsksOnlySometimes(call)) {
        std::printf("sweep-note makes requests though its line says none: %s (%lld requests)\n",
                    call.Line().c_str(), static_cast<long long>(listed.requests));
        std::fflush(stdout);
    }
    // What the calls before it changed (a path, a surface's size) may stop the working call here: then
    // there is nothing to refuse.
    if (listed.raised) sites.clear();
    m_sitesReached += static_cast<int32_t>(sites.size());
    if (m_sitesMost >= 0) {
        const size_t left = static_cast<size_t>(std::max(0, m_sitesMost - m_sitesRun));
        if (sites.size() > left) sites.resize(left);
    }
    m_sitesRun += static_cast<int32_t>(sites.size());
    return sites;
}

void BuiltinHostileValues::RefuseEachSite(const BuiltinFunction& record, const WorkingCall& call, bool raising,
                                          const std::vector<Site>& sites) {
    if (sites.empty()) return;
    const SweepCollectorHeld collectorHeld;
    const SweepOffPathInPlace offPathInPlace;
    // Twice without a refusal: the first makes what the built-in makes once and keeps (a cached text).
    const CountedRun first = Counted(record, call, raising, nullptr);
    const CountedRun done = Counted(record, call, raising, nullptr);
    if (done.raised) return;
    // A failure answer reports a failure only for a built-in whose working call answers other than that.
    const bool answers = !done.failureAnswer;
    // Records that come out the same each time (not shuffled at random) are checked as before or as after.
    const bool steady = first.before == done.before && first.after == done.after;
    const bool exact = !SweepBlocksArePending(record.name);
    for (const Site& site : sites) {
        const CountedRun run = Counted(record, call, raising, &site);
        // A site the run did not reach again (a path that depends on the clock) has nothing to check.
        if (!run.refused) continue;
        const bool failed = run.raised || (answers && run.failureAnswer);
        const bool asBefore = run.after == run.before, asAfter = run.after == done.after;
        std::string fault;
        if (steady && run.before == done.before && !asBefore && !asAfter)
            fault = "leaves the records it names neither as before nor as after";
        else if (steady && answers && !failed && asBefore && !asAfter)
            fault = "reports success but leaves the records it names as before";
        else if (run.blocks < std::min<int64_t>(done.blocks, 0))
            // Before the collector runs: a refusal frees no block that the call without one keeps.
            fault = "frees " + std::to_string(-run.blocks) + " blocks where the call without a refusal frees " +
                    std::to_string(std::max<int64_t>(-done.blocks, 0));
        else if (exact ? !HeldAsBeforeOrAsAfter(record, call, raising, site, run, done)
                       : run.settled > std::max<int64_t>(done.settled, 0) + (run.raised ? 1 : 0))
            // The built-ins whose refusals are known to keep blocks are held to the bound that went before:
            // no more than the call without a refusal, one more when it raised.
            fault = "holds " + std::to_string(run.settled) + " blocks where before the call it held none and " +
                    "the call without a refusal holds " + std::to_string(done.settled);
        // What scripts can read, family by family: as before or as after; as before only with the error
        // raised or the failure answer where the call without a refusal changes something.
        std::string read = DigestDiffers(record, call, raising, site, run, done);
        // The site's function last, after a tab, for the allocation-site tool to group the findings by.
        if (fault.rfind("reports success", 0) == 0 && read.rfind("reports success", 0) == 0) read.clear();
        for (const std::string& found : {fault, read})
            if (!found.empty())
                SweepFinding(call.Call() + ", the heap refused at " + site.key + " (" +
                             (raising ? "raising" : "muted") + "): " + found + "\tin " + site.where);
    }
}

void BuiltinHostileValues::SweepWorking(int32_t id, const WorkingCall& call) {
    const BuiltinFunction record = g_BuiltinFunctions.records[id];
    const int32_t count = static_cast<int32_t>(call.args.size());
    for (SweepMode mode : {SweepMode::Raising, SweepMode::Muted})
        for (int32_t position = 0; position < count; ++position)
            for (const SweepValue& value : kHostileValues) {
                EnsureInstances();
                Call(record, count, position, value, mode, &call);
            }
    const std::vector<Site> sites = SitesOf(record, call);
    for (bool raising : {true, false})
        RefuseEachSite(record, call, raising, sites);
}

void BuiltinHostileValues::SweepFurther(int32_t id, const WorkingCall& call, const WorkingCall& working) {
    const BuiltinFunction record = g_BuiltinFunctions.records[id];
    // Each from what the calls before it changed put back (a target room a first call set among it).
    const auto scoreOf = [&](const WorkingCall& made) {
        PutBack();
        Refresh(made);
        return Try(record, made.args, DeadAnswer(record, static_cast<int32_t>(made.args.size()))).score;
    };
    const int32_t score = scoreOf(call);
    if (score == 0 || (score == 1 && (!working.Has() || scoreOf(working) != 1))) {
        SweepFinding(call.Call() + ": a further call that does not do its work (" +
                     (score == 0 ? "raises an error" : "answers its failure answer") + ")");
        return;
    }
    SweepWorking(id, call);
}

void BuiltinHostileValues::RunWorkingBatch(const SweepBatch& batch, bool search) {
    StartSweep(batch);
    if (HasFatalFailure()) return;
    SweepWatchdog watchdog;
    const std::vector<WorkingCall> table = WorkingCallTable::Read(WORKING_CALLS_PATH);
    SweepAddSiteHelpers();
    m_sitesMost = SweepSitesMost();
    int32_t swept = 0;
    for (int32_t id = 0; id < g_BuiltinFunctions.count; ++id) {
        if (!batch.Takes(id)) continue;
        const char* name = g_BuiltinFunctions.records[id].name;
        if (search ? !SweepSearches(name) : !SweepTakes(name)) continue;
        std::printf("sweep-at %d %s\n", id, name);
        std::fflush(stdout);
        m_sitesReached = m_sitesRun = 0;
        if (search) {
            // A search that ends the batch leaves this line: the line after it replaces it.
            std::printf("sweep-table %s -- the search for a working call ended its process\n", name);
            std::fflush(stdout);
            std::printf("sweep-table %s\n", Search(id, WorkingCallTable::Find(table, name)).Line().c_str());
            std::fflush(stdout);
        } else if (const WorkingCall* call = WorkingCallTable::Find(table, name)) {
            // A call that names a key the pool does not have is a finding, not swept with that argument
            // left empty.
            const auto named = [&](const WorkingCall& made) {
                const std::string unknown = SweepUnknownKeys(*m_pool, made);
                if (!unknown.empty()) SweepFinding(made.Call() + ": names keys the pool does not have: " + unknown);
                return unknown.empty();
            };
            if (call->Has() && named(*call)) SweepWorking(id, *call);
            for (const WorkingCall& further : SweepFurtherCallsOf(name))
                if (named(further)) SweepFurther(id, further, *call);
        } else {
            SweepFinding(std::string(name) + " has no line in the table of working calls: make it again");
        }
        if (!search) SweepSitesReached(name, m_sitesReached, m_sitesRun);
        if (!SweepRunsLast(name)) AfterBuiltin(name, &swept);
    }
    EndSweep();
}

void BuiltinHostileValues::RunBatch(const SweepBatch& batch) {
    StartSweep(batch);
    if (HasFatalFailure()) return;
    SweepWatchdog watchdog;
    const std::vector<SweepItem> items = SweepItems();
    int32_t swept = 0;
    for (int32_t place = 0; place < static_cast<int32_t>(items.size()); ++place) {
        if (!batch.Takes(place)) continue;
        const SweepItem& item = items[static_cast<size_t>(place)];
        if (!SweepTakes(item.Name())) continue;
        std::printf("sweep-at %d %s\n", place, item.Name());
        std::fflush(stdout);
        const bool last = !item.variable && SweepRunsLast(item.Name());
        if (item.variable)
            SweepVariable(item.id);
        else
            SweepBuiltin(item.id);
        if (!last) AfterBuiltin(item.Name(), &swept);
    }
    EndSweep();
}

} // namespace

namespace {

// Runs the current test's batches, each in a process of its own, with the video clip they play made once
// for them all.
void RunSweepBatches() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    SweepVideoClip clip;
    EXPECT_NE(clip.Path(), "") << "the ffmpeg program could not make the sweep's video clip";
    setenv(kSweepVideoVariable, clip.Path().c_str(), 1);
    const char* batches = std::getenv(kSweepBatchesVariable);
    const int32_t count = batches != nullptr && std::atoi(batches) > 0 ? std::atoi(batches) : kSweepBatchCount;
    // A malformed share fails here, before its batches start.
    const SweepShare share = SweepShare::FromEnvironment();
    if (share.shares > 1) std::printf("share %d of %d of the sweep\n", share.share + 1, share.shares);
    SweepBatchRunner::Run(std::string(test->test_suite_name()) + "." + test->name(), count);
    unsetenv(kSweepVideoVariable);
}

} // namespace

TEST_F(BuiltinHostileValues, EveryBuiltinHoldsAgainstHostileValues) {
    SweepBatch batch;
    if (SweepBatch::FromEnvironment(&batch)) {
        RunBatch(batch);
        return;
    }
    RunSweepBatches();
}

namespace {

constexpr const char* kWorkingCallsHeader =
    "# The working call of each built-in: arguments with which it does its work (raises no error and\n"
    "# answers other than its failure answer), named by the keys of tests/game/hostile_sweep_pool.h; or\n"
    "# \"name(key, key) -- reason\" for a working call that makes no request (why it needs no memory), or\n"
    "# \"name -- reason\" for a built-in without one. Made by the search of BuiltinWorkingCalls\n"
    "# (tests/game/builtin_hostile_values_test.cpp): run it with HC_SWEEP_WORKING_SEARCH=1 to make this\n"
    "# file again.\n";

// The sweep from the working calls: a suite of its own, which CTest runs beside the one above.
class BuiltinWorkingCalls : public BuiltinHostileValues {};

} // namespace

// Every built-in with a working call (builtin_working_calls.txt): each hostile value in each position with
// the other arguments as in the working call, raising and muted, the destroying values destroying the
// records it names; then the heap refusing at each of its requests in turn, raising and muted. With
// HC_SWEEP_WORKING_SEARCH set, the batches search for the working calls and the table is written again.
TEST_F(BuiltinWorkingCalls, EveryBuiltinHoldsFromACallThatDoesItsWork) {
    const bool search = std::getenv(kSweepSearchVariable) != nullptr;
    // The search writes the whole table again: it takes every built-in, not a share of them.
    if (search) {
        ASSERT_EQ(SweepShare::FromEnvironment().shares, 1) << "the search runs without " << kSweepShareVariable;
    }
    SweepBatch batch;
    if (SweepBatch::FromEnvironment(&batch)) {
        RunWorkingBatch(batch, search);
        return;
    }
    RunSweepBatches();
    if (!search) return;
    // The lines of the built-ins the search did not take stay as they are.
    std::vector<WorkingCall> calls = WorkingCallTable::Read(WORKING_CALLS_PATH);
    std::erase_if(calls, [](const WorkingCall& made) { return SweepSearches(made.builtin.c_str()); });
    for (const std::string& line : SweepBatchRunner::Table()) {
        WorkingCall call;
        if (!WorkingCall::Parse(line, &call)) continue;
        // A later line of the same built-in replaces an earlier one.
        std::erase_if(calls, [&call](const WorkingCall& made) { return made.builtin == call.builtin; });
        calls.push_back(call);
    }
    EXPECT_TRUE(WorkingCallTable::Write(WORKING_CALLS_PATH, kWorkingCallsHeader, calls))
        << WORKING_CALLS_PATH;
}

namespace {

// The integrity check's wiring: a family whose rule is that the global struct holds no more variables
// than when the sweep's first check ran, kept to the sweep's own checks.
class SweepIntegrityProbe : public BuiltinHostileValues {};

int32_t SweepProbeGlobalCount() {
    int32_t count = 0;
    QXObjectBase* global = GC_GetGlobalObject();
    if (global == nullptr) return 0;
    for (int32_t id = 0; global->denseValues != nullptr && id < global->denseCount; ++id)
        if (RValue_GetKind(&global->denseValues[id]) != RVK_UNSET) ++count;
    if (global->slotMap != nullptr)
        global->slotMap->ForEach([&count](ObjectSlotMap::Element& entry) {
            if (entry.value != nullptr && RValue_GetKind(entry.value) != RVK_UNSET) ++count;
        });
    return count;
}

void SweepProbeCheck(IntegrityReport& report) {
    static int32_t first = -1;
    if (!SweepIntegrity::Checking()) return;
    const int32_t count = SweepProbeGlobalCount();
    if (first < 0) first = count;
    if (count > first) report.Broken(-1, "the global struct holds %d variables, more than the %d it began with", count, first);
}

std::string& SweepProbeFilter() {
    static std::string filter;
    return filter;
}

} // namespace

// variable_global_set alone, swept from its working call with two sites, the probe's family registered in
// the batch: the sweep names the first call after which the rule is broken, with the check's report, once
// while the rule stays broken.
TEST_F(SweepIntegrityProbe, NamesTheCallAfterWhichARegisteredRuleBreaks) {
    SweepBatch batch;
    if (SweepBatch::FromEnvironment(&batch)) {
        Integrity_AddFamily("sweep probe", SweepProbeCheck);
        RunWorkingBatch(batch, false);
        return;
    }
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    SweepProbeFilter() = std::string(test->test_suite_name()) + "." + test->name();
    setenv("HC_SWEEP_BUILTINS", "variable_global_set", 1);
    setenv("HC_SWEEP_SITES_MOST", "2", 1);
    setenv("HC_SWEEP_INTEGRITY_EVERY", "1", 1);
    unsetenv(kSweepShareVariable);
    testing::TestPartResultArray failures;
    {
        const testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        SweepBatchRunner::Run(SweepProbeFilter(), 1);
    }
    unsetenv("HC_SWEEP_BUILTINS");
    unsetenv("HC_SWEEP_SITES_MOST");
    unsetenv("HC_SWEEP_INTEGRITY_EVERY");
    ASSERT_EQ(failures.size(), 1);
    const std::string message = failures.GetTestPartResult(0).message();
    EXPECT_NE(message.find("1 findings:\nvariable_global_set(0, 0)"), std::string::npos) << message;
    EXPECT_NE(message.find(": breaks the integrity check: ==INTEGRITY== after variable_global_set(0, 0) with "),
              std::string::npos)
        << message;
    EXPECT_NE(message.find(": 1 broken rule | sweep probe #-1: the global struct holds "), std::string::npos)
        << message;
}
