#include "runtime/values/value_pool.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "runtime/values/rvalue.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t kBlockBytes = 0x100020; // a link to the previous block, then 16-byte slots
constexpr size_t kSlotsPerBlock = (kBlockBytes - 16) / sizeof(RValue);

// The main thread is the only writer. The free counts are read on any thread too (the heap totals of an
// out-of-memory report): each is one atomic word, changed without a read-modify-write.
struct ValuePool {
    void* newestBlock = nullptr;
    RValue* freeCarved = nullptr;
    RValue* returned = nullptr;
    int64_t handedOut = 0;
    std::atomic<int64_t> freeCarvedCount{0};
    std::atomic<int64_t> returnedCount{0};
};

void AddToCount(std::atomic<int64_t>& counter, int64_t change) {
    counter.store(counter.load(std::memory_order_relaxed) + change, std::memory_order_relaxed);
}

ValuePool g_ValuePool;

uint64_t ValuePool_BytesUsedUnsigned() {
    return static_cast<uint64_t>(ValuePool_BytesUsed());
}

void CarveBlock() {
    if (g_ValuePool.newestBlock == nullptr) MemoryManager_AddPoolFreeBytesSource(ValuePool_BytesUsedUnsigned);
    auto* block = static_cast<unsigned char*>(MemoryManager_Alloc(kBlockBytes, __FILE__, __LINE__, false));
    // The out-of-memory handler has reported the failure already; when it returns (errors muted), no
    // caller can go on without its slot.
    if (block == nullptr) {
        ReleaseConsole().Output("Out of memory: no block for script values\n");
        std::abort();
    }
    std::memset(block + sizeof(void*), 0x78, kBlockBytes - sizeof(void*));
    *reinterpret_cast<void**>(block) = g_ValuePool.newestBlock;
    g_ValuePool.newestBlock = block;
    auto* slots = reinterpret_cast<RValue*>(block + 16);
    for (size_t i = kSlotsPerBlock; i-- > 0;) {
        ValuePool_Link(&slots[i]) = g_ValuePool.freeCarved;
        g_ValuePool.freeCarved = &slots[i];
    }
    AddToCount(g_ValuePool.freeCarvedCount, static_cast<int64_t>(kSlotsPerBlock));
}
} // namespace

RValue* ValuePool_Alloc() {
    RValue* slot;
    if (g_ValuePool.returned != nullptr) {
        slot = g_ValuePool.returned;
        g_ValuePool.returned = ValuePool_Link(slot);
        AddToCount(g_ValuePool.returnedCount, -1);
    } else {
        if (g_ValuePool.freeCarved == nullptr) CarveBlock();
        slot = g_ValuePool.freeCarved;
        g_ValuePool.freeCarved = ValuePool_Link(slot);
        AddToCount(g_ValuePool.freeCarvedCount, -1);
    }
    ++g_ValuePool.handedOut;
    slot->v64 = 0;
    slot->flags = 0;
    slot->kind = RVK_UNSET;
    return slot;
}

void ValuePool_Return(RValue* slot) {
    ValuePool_Link(slot) = g_ValuePool.returned;
    g_ValuePool.returned = slot;
    AddToCount(g_ValuePool.returnedCount, 1);
    --g_ValuePool.handedOut;
}

void ValuePool_ReturnChain(RValue* head, RValue* tail, int64_t count) {
    if (head == nullptr) return;
    ValuePool_Link(tail) = g_ValuePool.returned;
    g_ValuePool.returned = head;
    AddToCount(g_ValuePool.returnedCount, count);
    g_ValuePool.handedOut -= count;
}

int64_t ValuePool_BytesUsed() {
    return 16 * (g_ValuePool.freeCarvedCount.load(std::memory_order_relaxed) +
                 g_ValuePool.returnedCount.load(std::memory_order_relaxed));
}
