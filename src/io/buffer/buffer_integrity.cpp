/*
 * Compares the buffer table with the asynchronous requests and reports each mismatch without
 * repairing anything. The requests are walked first, and every load entry leaves its buffer's id
 * and serial in one list. That list is sorted, then each slot's buffer is checked on its own
 * fields and against the number of entries that name it. The order matters, because the per-buffer
 * check searches the list by halving and needs it complete and sorted.
 */
#include "io/buffer/buffer_integrity.h"

#include "base/integrity/integrity_check.h"
#include "io/async_queue.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_async.h"
#include "io/buffer/buffer_table.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// A load entry's buffer: its id and serial.
using LoadTarget = std::pair<int32_t, uint64_t>;

// Needs loads sorted. A broken field is reported and the remaining checks still run, so one buffer
// can give several reports.
void CheckBuffer(IntegrityReport& report, int32_t id, const IBuffer& buffer, const std::vector<LoadTarget>& loads) {
    Buffer_CheckShape(report, id, "buffer", buffer);
    if (buffer.users < 0 || buffer.pendingLoads < 0)
        report.Broken(id, "buffer's hold counts are negative (%d users, %d pending loads)", buffer.users,
                      buffer.pendingLoads);
    // -1 means that no destruction is waiting. With the buffer's own id here, at least one hold
    // must remain, since giving back the last hold is what triggers the destruction.
    if (buffer.destroyWhenUnused != -1 && buffer.destroyWhenUnused != id)
        report.Broken(id, "buffer waits to be destroyed under id %d", buffer.destroyWhenUnused);
    else if (buffer.destroyWhenUnused == id && Buffer_HoldCount(buffer) <= 0)
        report.Broken(id, "buffer waits to be destroyed for holds it no longer has");
    // The width of the equal range is the number of entries naming this buffer. With loads (3,7),
    // (3,7), (5,9), buffer 3 of serial 7 gets 2 and must count 2 pending loads. The serial keeps
    // out entries meant for an earlier buffer under the same id.
    const auto named = std::equal_range(loads.begin(), loads.end(), LoadTarget{id, buffer.serial});
    if (named.second - named.first != buffer.pendingLoads)
        report.Broken(id, "buffer counts %d pending loads, %lld load entries name it", buffer.pendingLoads,
                      static_cast<long long>(named.second - named.first));
}

// A list of entries of one kind (save or load); each load's buffer goes into loads.
void CheckEntries(IntegrityReport& report, const char* where, const BufferAsyncEntry* entries, bool save,
                  std::vector<LoadTarget>& loads) {
    for (const BufferAsyncEntry* entry = entries; entry != nullptr; entry = entry->next) {
        if (entry->fileName == nullptr) report.Broken(entry->bufferId, "%s entry has no file name", where);
        if (save) {
            // Reports when just one side holds: bytes without a positive size, or a positive size
            // without bytes. An empty save with null data passes.
            if ((entry->data != nullptr) != (entry->size > 0))
                report.Broken(entry->bufferId, "%s save of %d bytes %s bytes", where, entry->size,
                              entry->data != nullptr ? "holds" : "holds no");
            continue;
        }
        // Added before the buffer is looked up, so the entry is listed even when its buffer is
        // gone; it then matches no live buffer's count.
        loads.emplace_back(entry->bufferId, entry->bufferSerial);
        if (Buffer_GetWithSerial(entry->bufferId, entry->bufferSerial) == nullptr)
            report.Broken(entry->bufferId, "%s load names a buffer that is gone", where);
    }
}

// The gathered requests and the queued ones; every load entry's buffer goes into loads.
void CheckRequests(IntegrityReport& report, std::vector<LoadTarget>& loads) {
    // A null group means that no group is open, so both lists must be empty then.
    const BufferAsyncPending& pending = g_BufferAsyncPending;
    if (pending.group == nullptr && (pending.saves != nullptr || pending.loads != nullptr))
        report.Broken(-1, "requests are gathered while no group is open");
    if (pending.saves != nullptr && pending.loads != nullptr)
        report.Broken(-1, "the open group gathers both saves and loads");
    CheckEntries(report, "a gathered", pending.saves, true, loads);
    CheckEntries(report, "a gathered", pending.loads, false, loads);
    // Held to the end of the function, because the walk follows the queue's next pointers and
    // reads the entries of each request.
    HttpMutexLock http;
    for (const HTTP_REQ_CONTEXT* entry = Async_ListHead(); entry != nullptr; entry = entry->next) {
        // The queue also carries requests of other types; the cast gives null for them and they
        // are skipped.
        const auto* request = dynamic_cast<const ASYNC_SAVE_LOAD_REQ_CONTEXT*>(entry);
        if (request == nullptr) continue;
        if (request->groupName == nullptr) report.Broken(-1, "queued request %d has no group name", request->id);
        CheckEntries(report, "a queued", request->entries, request->save, loads);
    }
}

} // namespace

// Reads only the buffer's own fields, never the table, so it also serves a buffer that has no
// slot; id and what merely label the reports.
void Buffer_CheckShape(IntegrityReport& report, int64_t id, const char* what, const IBuffer& buffer) {
    if (buffer.kind < buffer_fixed || buffer.kind > buffer_vbuffer)
        report.Broken(id, "%s's kind %d is none of the five", what, buffer.kind);
    else if ((buffer.kind == buffer_fast) != (dynamic_cast<const Buffer_Fast*>(&buffer) != nullptr))
        report.Broken(id, "%s of kind %d is %sa fast buffer", what, buffer.kind, buffer.kind == buffer_fast ? "not " : "");
    // A power of two shares no bit with the number below it: 16 & 15 is 0, but 24 & 23 is 16. The
    // phase is compared only once the alignment has passed, as its range depends on it.
    if (buffer.alignment < 1 || buffer.alignment > 1024 || (buffer.alignment & (buffer.alignment - 1)) != 0)
        report.Broken(id, "%s's alignment %d is not a power of two from 1 to 1024", what, buffer.alignment);
    else if (buffer.alignPhase < 0 || buffer.alignPhase >= buffer.alignment)
        report.Broken(id, "%s's alignment phase %d lies outside its alignment %d", what, buffer.alignPhase,
                      buffer.alignment);
    if (buffer.usedSize < 0 || buffer.usedSize > buffer.size)
        report.Broken(id, "%s's used size %d lies outside its size %d", what, buffer.usedSize, buffer.size);
    if (buffer.position < 0) report.Broken(id, "%s's position %d is negative", what, buffer.position);
    // Without data only the size is checked. Otherwise the offset into the block plus the size
    // must not exceed blockSize, summed in 64 bits so that it cannot overflow: offset 16 and size
    // 84 just fit a block of 100.
    if (buffer.data == nullptr) {
        if (buffer.size != 0) report.Broken(id, "%s of size %d has no data", what, buffer.size);
    } else if (buffer.data < buffer.block || buffer.data - buffer.block + int64_t{buffer.size} > buffer.blockSize) {
        report.Broken(id, "%s's %d bytes at offset %lld pass the end of its block of %lld", what, buffer.size,
                      static_cast<long long>(buffer.data - buffer.block), static_cast<long long>(buffer.blockSize));
    }
}

void Buffer_CheckIntegrity(IntegrityReport& report) {
    std::vector<LoadTarget> loads;
    CheckRequests(report, loads);
    std::sort(loads.begin(), loads.end());
    // Only capacity is used below; highest is there because Buffer_Count fills both.
    int32_t highest = -1, capacity = 0;
    Buffer_Count(&highest, &capacity);
    std::vector<const IBuffer*> seen;
    for (int32_t id = 0; id < capacity; ++id) {
        // Asked before the lookup, because Buffer_GetFromIndex answers null for a taken slot too
        // and it would pass as an empty one.
        if (Buffer_SlotTaken(id)) {
            report.Broken(id, "slot is taken but holds no buffer");
            continue;
        }
        const IBuffer* buffer = Buffer_GetFromIndex(id);
        if (buffer == nullptr) continue;
        if (Buffer_SerialAt(id) != buffer->serial)
            report.Broken(id, "slot's serial %llu is not its buffer's %llu",
                          static_cast<unsigned long long>(Buffer_SerialAt(id)),
                          static_cast<unsigned long long>(buffer->serial));
        seen.push_back(buffer);
        CheckBuffer(report, id, *buffer, loads);
    }
    // Sorting brings equal pointers side by side, so one pass over neighbours finds a buffer
    // stored twice. The ids are not kept, hence the report under -1.
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end())
        report.Broken(-1, "a buffer sits in two slots");
}
