#include "io/async_integrity.h"

#include "base/integrity/integrity_check.h"
#include "io/async_queue.h"
#include "runtime/state/async_load.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

bool KnownState(int32_t state) {
    switch (state) {
    case 1:
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
        return true;
    default:
        return false;
    }
}

void CheckEntry(IntegrityReport& report, const HTTP_REQ_CONTEXT& entry) {
    const int32_t state = entry.state.load();
    if (!KnownState(state)) report.Broken(entry.id, "entry is in the unknown state %d", state);
    if (entry.headerMap < 0 || entry.HeaderMapSerial() == 0)
        report.Broken(entry.id, "entry was made without its header map (%d)", entry.headerMap);
    // Read in this order, a request thread that receives meanwhile cannot make a whole entry look broken:
    // the block only grows, and bytes arrive only once it holds them.
    const int32_t received = entry.bytesReceived.load();
    const int32_t blockSize = entry.blockSize.load();
    if (received < 0 || received > blockSize)
        report.Broken(entry.id, "entry has received %d bytes into a block of %d", received, blockSize);
    if (Async_IsPostedResult(&entry) && (state != ASYNC_STATE_FINISHED || entry.userData == nullptr))
        report.Broken(entry.id, "posted result is in state %d %s its payload", state,
                      entry.userData != nullptr ? "with" : "without");
}

} // namespace

void Async_CheckIntegrity(IntegrityReport& report) {
    if (g_AsyncLoadMap != -1) report.Broken(-1, "async_load names map %d outside an event", g_AsyncLoadMap);
    HttpMutexLock http;
    std::vector<int32_t> ids;
    const HTTP_REQ_CONTEXT* last = nullptr;
    // The walk goes by two pointers, one twice as fast: they meet only when the list is a ring.
    const HTTP_REQ_CONTEXT* fast = Async_ListHead();
    for (const HTTP_REQ_CONTEXT* entry = Async_ListHead(); entry != nullptr; entry = entry->next) {
        CheckEntry(report, *entry);
        ids.push_back(entry->id);
        last = entry;
        fast = fast != nullptr && fast->next != nullptr ? fast->next->next : nullptr;
        if (fast != nullptr && fast == entry->next) {
            report.Broken(-1, "the list is a ring");
            return;
        }
    }
    if (last != Async_ListTail())
        report.Broken(-1, "the queue's tail is not the list's last entry (%d)", last != nullptr ? last->id : -1);
    std::sort(ids.begin(), ids.end());
    for (size_t i = 1; i < ids.size(); ++i)
        if (ids[i] == ids[i - 1]) report.Broken(ids[i], "two entries hold the id");
}
