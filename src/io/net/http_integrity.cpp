/*
 * Compares the thread table with the queue in two passes. The first checks the slots and collects
 * the requests of the sound ones; the second walks the queue under the mutex and looks each HTTP
 * request up in that collection. Counting the matches then shows slots whose request the queue
 * does not hold.
 */
#include "io/net/http_integrity.h"

#include "base/integrity/integrity_check.h"
#include "io/async_queue.h"
#include "io/net/http_request.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

bool Waits(int32_t state) {
    return state == HTTP_STATE_GET_WAITING || state == HTTP_STATE_POST_WAITING || state == HTTP_STATE_REQUEST_WAITING;
}

} // namespace

void HTTP_CheckIntegrity(IntegrityReport& report) {
    const int32_t running = HTTP_RunningCount();
    if (running < 0 || running > kHttpRequestThreads)
        report.Broken(-1, "%d request threads run, at most %d may", running, kHttpRequestThreads);
    std::vector<const HTTP_REQ_CONTEXT*> slotted;
    for (int32_t slot = 0; slot < kHttpRequestThreads; ++slot) {
        const HTTP_REQ_CONTEXT_WIN32* entry = HTTP_RunningEntry(slot);
        if (slot >= running) {
            if (entry != nullptr) report.Broken(slot, "thread slot above the running count holds request %d", entry->id);
            continue;
        }
        if (entry == nullptr || !HTTP_RunningHasThread(slot)) {
            // A slot without its thread is left out of the collection, so its request, if still
            // unfinished in the queue, is also reported below as running without a thread.
            report.Broken(slot, "running thread slot has %s", entry == nullptr ? "no request" : "no thread");
            continue;
        }
        slotted.push_back(entry);
    }
    // Sorting puts equal pointers side by side for the duplicate test, and the binary search below
    // needs the order.
    std::sort(slotted.begin(), slotted.end());
    if (std::adjacent_find(slotted.begin(), slotted.end()) != slotted.end())
        report.Broken(-1, "a request sits in two thread slots");
    size_t found = 0;
    HttpMutexLock http;
    for (const HTTP_REQ_CONTEXT* entry = Async_ListHead(); entry != nullptr; entry = entry->next) {
        const auto* request = dynamic_cast<const HTTP_REQ_CONTEXT_WIN32*>(entry);
        if (request == nullptr) continue;
        const bool inSlot = std::binary_search(slotted.begin(), slotted.end(), entry);
        found += inSlot ? 1 : 0;
        // Read once, since the request's thread may change the state during the walk; the tests
        // and the message then agree.
        const int32_t state = request->state.load();
        if (Waits(state)) {
            if (inSlot) report.Broken(request->id, "request waits for a thread it has");
            else if (running < kHttpRequestThreads)
                report.Broken(request->id, "request waits while %d of %d threads run", running, kHttpRequestThreads);
        } else if (state != ASYNC_STATE_FINISHED && !inSlot) {
            // A finished request rightly has no slot: HTTP_ReapThreads marks it finished and frees
            // its slot in the same step.
            report.Broken(request->id, "request in state %d runs without a thread", state);
        }
    }
    if (found != slotted.size())
        report.Broken(-1, "%zu thread slots hold requests that are not in the queue", slotted.size() - found);
}
