// The console queue (locked: consoles log from any thread), the last error text, and the status
// reply's memory figures.
#include "debug/link/debug_link.h"
#include "debug/link/debug_link_state.h"

#include "base/memory/memory_pool_bytes.h"
#include "io/buffer/buffer.h"
#include "io/net/net_server.h"
#include "io/net/net_socket.h"
#include "platform/system/system_heap.h"
#include "runtime/values/value_pool.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

namespace {

constexpr size_t kQueueCapacity = 32768;
constexpr size_t kQueueLimit = 32766;

std::mutex s_queueMutex;
std::string* s_queue = nullptr;
std::string s_lastError;

} // namespace

// The queue's blocks are made outside the lock: a refused request is reported on the consoles, whose
// lines come back here on the same thread. Only ever made, never taken away, so a queue seen under the
// lock is there afterwards.
void Debug_QueueConsoleText(const char* line) {
    if (line == nullptr) return;
    const size_t length = std::strlen(line);
    const auto append = [&] {
        if (length + s_queue->size() <= kQueueLimit) s_queue->append(line, length);
    };
    {
        std::lock_guard<std::mutex> lock(s_queueMutex);
        if (s_queue != nullptr) return append();
    }
    auto fresh = std::make_unique<std::string>();
    fresh->reserve(kQueueCapacity);
    std::lock_guard<std::mutex> lock(s_queueMutex);
    if (s_queue == nullptr) s_queue = fresh.release();
    append();
}

bool Debug_TakeConsoleText(std::string* text) {
    text->clear();
    {
        std::lock_guard<std::mutex> lock(s_queueMutex);
        if (s_queue == nullptr) return false;
    }
    std::string fresh;
    fresh.reserve(kQueueCapacity);
    std::lock_guard<std::mutex> lock(s_queueMutex);
    text->swap(*s_queue);
    s_queue->swap(fresh);
    return true;
}

std::string& Debug_LastErrorText() {
    return s_lastError;
}

void Debug_MemoryFigures(uint32_t* otherMemory, uint64_t* poolMemory) {
    const uint64_t pool =
        MemoryManager_PoolBytes() + static_cast<uint64_t>(std::max<int64_t>(ValuePool_BytesUsed(), 0));
    uint64_t deducted = pool;
    {
        std::lock_guard<std::mutex> lock(s_queueMutex);
        if (s_queue != nullptr) deducted += s_queue->capacity();
    }
    if (const qxServer* server = g_DebugLink.server) {
        deducted += server->receiveBlock.size();
        for (const qxSocket* member : server->members)
            if (member->debuggerBuffer != nullptr)
                deducted += static_cast<uint64_t>(member->debuggerBuffer->size);
    }
    const uint64_t heap = SystemHeap_BytesInUse();
    const uint64_t other = heap > deducted ? heap - deducted : 0;
    *otherMemory = static_cast<uint32_t>(std::min<uint64_t>(other, std::numeric_limits<uint32_t>::max()));
    *poolMemory = pool;
}

int32_t Debug_FirstLocalVariableId() {
    return g_DebugLink.firstLocalVariableId;
}
