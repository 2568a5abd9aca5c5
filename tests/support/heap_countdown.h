// Reaches every allocation a call makes, one refusal at a time: the call runs again and again with the
// thread's heap refusing from its first request on, then from its second, and so on, until a run needs
// no more requests than were allowed.
//
// Each run may end normally or with the engine's answers to refused memory (std::bad_alloc, or the
// script error the out-of-memory handler raises in a game); any other exception fails the test. After
// each run the caller's check looks at what the call left (as it was, or what the call makes when it
// did succeed) and takes away what a successful call made; the thread must then hold as many blocks as
// before the run, so a block lost on a failure path shows as a failed run.
#pragma once

#include "base/console/console.h"
#include "base/memory/memory_manager_control.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/values/code_error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <type_traits>

namespace heapcountdown {

// How a refused request is answered: with null, as with errors muted or before the game has started,
// or by the handler the game installs, which raises the engine's script error on this thread.
enum class Answer { Null, ScriptError };

enum class Ending { Completed, BadAlloc, ScriptError };

struct Run {
    int64_t allowed; // the requests served before the refusals began
    Ending ending;
    bool refused; // whether the call met a refusal (false only for the last run)
};

inline void RaiseOutOfMemory(const char* message, int) {
    Code_RaiseErrorText(message);
}

// Runs prepare (with the heap as it is), then call under the next refusal, then check(run), until call
// needs no more requests than were allowed; answers the number of runs. The thread must hold as many
// blocks after each check as before its prepare, or as many more as a check that answers a number
// answers (blocks the run keeps on purpose: a slot or a cache a successful call adds for later calls).
template <typename Prepare, typename Call, typename Check>
int64_t EachRefusalFrom(Prepare&& prepare, Call&& call, Check&& check, Answer answer = Answer::Null,
                        int64_t most = 20000) {
    const bool console = ReleaseConsole().IsAvailable();
    ReleaseConsole().SetAvailable(false);
    MemoryManager_SetOutOfMemoryHandler(answer == Answer::ScriptError ? RaiseOutOfMemory : nullptr);
    const bool muted = g_CodeErrorsMuted;
    g_CodeErrorsMuted = false;
    int64_t allowed = 0;
    for (; allowed < most; ++allowed) {
        const int64_t held = MemoryManager_ThreadBlocksHeld();
        prepare();
        const uint64_t before = MemoryManager_ThreadAllocationCount();
        Ending ending = Ending::Completed;
        MemoryManager_SetThreadHeapCountdown(allowed);
        try {
            call();
        } catch (const std::bad_alloc&) {
            ending = Ending::BadAlloc;
        } catch (const QXKVLException&) {
            ending = Ending::ScriptError;
        } catch (...) {
            MemoryManager_SetThreadHeapCountdown(-1);
            ADD_FAILURE() << "an exception other than the answers to refused memory, at request " << allowed;
            break;
        }
        MemoryManager_SetThreadHeapCountdown(-1);
        const uint64_t requests = MemoryManager_ThreadAllocationCount() - before;
        const Run run{allowed, ending, requests > static_cast<uint64_t>(allowed)};
        if (!run.refused) {
            EXPECT_EQ(ending, Ending::Completed) << "nothing refused, yet the call failed";
        }
        int64_t kept = 0;
        if constexpr (std::is_void_v<decltype(check(run))>)
            check(run);
        else
            kept = check(run);
        EXPECT_EQ(MemoryManager_ThreadBlocksHeld(), held + kept)
            << "blocks kept after a refusal at request " << allowed << " (ending " << static_cast<int>(ending)
            << ", answer " << static_cast<int>(answer) << ")";
        if (!run.refused || testing::Test::HasFailure()) break;
    }
    EXPECT_LT(allowed, most) << "the call never ran to its end";
    g_CodeErrorsMuted = muted;
    MemoryManager_SetOutOfMemoryHandler(nullptr);
    ReleaseConsole().SetAvailable(console);
    return allowed + 1;
}

// The same without a prepare step.
template <typename Call, typename Check>
int64_t EachRefusal(Call&& call, Check&& check, Answer answer = Answer::Null, int64_t most = 20000) {
    return EachRefusalFrom([] {}, call, check, answer, most);
}

// The walk of the two forms below: the run from request `allowed` on, for allowed = 0, 1, ..., under the
// handler, until a run needs no more requests than were allowed; check (threw) after each run, threw
// telling whether it ended with std::bad_alloc (or, with scriptErrors, the script error). Answers
// whether a run met no refusal.
template <typename Call, typename Check>
bool WalkUncounted(OutOfMemoryHandler handler, bool scriptErrors, const char* trace, Call&& call, Check&& check,
                   int64_t most) {
    MemoryManager_SetOutOfMemoryHandler(handler);
    bool refused = true;
    for (int64_t allowed = 0; refused && allowed < most && !testing::Test::HasFailure(); ++allowed) {
        const uint64_t before = MemoryManager_ThreadAllocationCount();
        bool threw = false;
        MemoryManager_SetThreadHeapCountdown(allowed);
        try {
            call();
        } catch (const std::bad_alloc&) {
            threw = true;
        } catch (const QXKVLException&) {
            if (!scriptErrors) throw;
            threw = true;
        }
        MemoryManager_SetThreadHeapCountdown(-1);
        refused = MemoryManager_ThreadAllocationCount() - before > static_cast<uint64_t>(allowed);
        SCOPED_TRACE(trace + std::to_string(allowed));
        check(threw);
    }
    MemoryManager_SetOutOfMemoryHandler(nullptr);
    return !refused;
}

// The same walk for a call whose refused runs may leave blocks for the collector to free (script objects
// and arrays): no blocks are counted. check (threw) looks at each run, threw telling whether it ended
// with one of the answers to refused memory; answers whether a run met no refusal.
template <typename Call, typename Check>
bool EachRefusalUncounted(Call&& call, Check&& check, Answer answer = Answer::Null, int64_t most = 20000) {
    return WalkUncounted(answer == Answer::ScriptError ? RaiseOutOfMemory : nullptr, true,
                         "refused from request ", call, check, most);
}

// The walk with one refusal per run: request `allowed` alone is refused, answered with null as with
// errors muted, and every later request is served, so that what the call does with the one answer it
// did not get shows. check (threw) looks at each run; answers whether a run met no refusal.
template <typename Call, typename Check>
bool EachSingleRefusal(Call&& call, Check&& check, int64_t most = 20000) {
    return WalkUncounted([](const char*, int) { MemoryManager_SetThreadHeapCountdown(-1); }, false,
                         "refused request ", call, check, most);
}

} // namespace heapcountdown
