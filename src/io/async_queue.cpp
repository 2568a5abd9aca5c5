#include "io/async_queue.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "base/numbers/counters.h"
#include "base/threads/mutex.h"
#include "base/threads/thread.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_nested.h"
#include "builtins/ds/ds_tables.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/object.h"
#include "instance/instances/object_lists.h"
#include "io/buffer/buffer_table.h"
#include "io/net/http_request.h"
#include "runtime/state/async_load.h"
#include "runtime/values/compiled_code.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

Mutex& HttpMutex() {
    static Mutex* mutex = new Mutex("HttpMutex");
    return *mutex;
}

HTTP_REQ_CONTEXT* s_head = nullptr;
HTTP_REQ_CONTEXT* s_tail = nullptr;
CIdCounter s_ids(0);
int32_t s_highestTaken = -1; // the largest id an entry took
uint64_t s_phase = 0; // raised as each phase starts

// Whether an entry of the list holds the id (under "HttpMutex"): past INT32_MAX the ids start again at
// 0, and a request still waiting keeps its own. An id above every id handed out is held by no entry: the
// list is walked only once the ids have started again, so a post stays cheap however long the list is.
bool IdInUse(int32_t id) {
    if (id > s_highestTaken) return false;
    for (const HTTP_REQ_CONTEXT* entry = s_head; entry != nullptr; entry = entry->next)
        if (entry->id == id) return true;
    return false;
}

// The user data of a posted result.
struct AsyncEventPayload {
    int32_t map;
    int32_t kind;
    uint64_t mapSerial;                    // the map posted, told apart from a newer map that reuses its id
    int32_t buffer = -1;                   // a buffer deleted after the event, or -1
    uint64_t bufferSerial = 0;              // that buffer, told apart from a newer one under its id
};

uint64_t MapSerial(int32_t id) {
    const CDS_Map* map = DS_MapTable.Get(id);
    return map != nullptr ? map->serial : 0;
}

// Destroys the map of id when it is still the map of that serial: a script that destroyed the result
// map may have made a new one under the same id, which is its own.
void DestroyResultMap(int32_t id, uint64_t serial) {
    if (serial != 0 && MapSerial(id) == serial) DS_DestroyMap(id);
}

int32_t PayloadProcess(HTTP_REQ_CONTEXT*, void* userData, int32_t* asyncMap) {
    const auto* payload = static_cast<const AsyncEventPayload*>(userData);
    *asyncMap = payload->map;
    return payload->kind;
}

void PayloadCleanup(HTTP_REQ_CONTEXT* entry) {
    auto* payload = static_cast<AsyncEventPayload*>(entry->userData);
    DestroyResultMap(payload->map, payload->mapSerial);
    // A script that deleted the buffer in its event may have made a new one under the same id; one that
    // put the buffer to use (a sound playing it, a load or request into it) keeps it until that ends.
    Buffer_DestroyWhenUnused(payload->buffer, payload->bufferSerial);
    delete payload;
}

// The phase's locks let go for the length of an event's scripts, and taken again in the usual order
// (also when a script error passes): a script may wait for a thread that posts a result or takes the
// ds lock. The phase runs with each lock taken once.
class PhaseLocksReleased {
  public:
    PhaseLocksReleased() {
        DsMutex_Unlock();
        HttpMutex().Unlock();
    }
    ~PhaseLocksReleased() {
        HttpMutex().Lock();
        DsMutex_Lock();
    }
    PhaseLocksReleased(const PhaseLocksReleased&) = delete;
    PhaseLocksReleased& operator=(const PhaseLocksReleased&) = delete;
};

// async_load for the life of one event: the map it names is destroyed at the end of the scope (also
// when a script error passes), and async_load is -1 again.
class AsyncLoadScope {
  public:
    explicit AsyncLoadScope(int32_t map) : m_serial(MapSerial(map)) { g_AsyncLoadMap = map; }
    ~AsyncLoadScope() {
        DestroyResultMap(g_AsyncLoadMap, m_serial);
        g_AsyncLoadMap = -1;
    }
    AsyncLoadScope(const AsyncLoadScope&) = delete;
    AsyncLoadScope& operator=(const AsyncLoadScope&) = delete;

  private:
    uint64_t m_serial;
};

void FireProgress(HTTP_REQ_CONTEXT* entry) {
    g_AsyncLoadMap = -1;
    const int32_t map = DsMap_CreateFromPairs(
        5, "id", static_cast<double>(entry->id), nullptr, "status", 1.0, nullptr, "url", 0.0, entry->url,
        "contentLength", static_cast<double>(entry->contentLength.load()), nullptr, "sizeDownloaded",
        static_cast<double>(entry->bytesReceived.load()), nullptr);
    AsyncLoadScope scope(map);
    const PhaseLocksReleased unlocked;
    Async_PerformEvent(62);
}

// Fires the finished entry's event, then cleans it up and deletes it (also when a script error
// passes).
void Deliver(HTTP_REQ_CONTEXT* entry) {
    struct Finish {
        HTTP_REQ_CONTEXT* entry;
        ~Finish() {
            if (entry->cleanup != nullptr) entry->cleanup(entry);
            delete entry;
        }
    } finish{entry};
    g_AsyncLoadMap = -1;
    if (entry->process == nullptr) return;
    int32_t map = -1;
    const int32_t kind = entry->process(entry, entry->userData, &map);
    AsyncLoadScope scope(map);
    const PhaseLocksReleased unlocked;
    if (kind >= kAsyncFirstKind) Async_PerformEvent(kind);
}

void Unlink(HTTP_REQ_CONTEXT* entry, HTTP_REQ_CONTEXT* previous) {
    (previous != nullptr ? previous->next : s_head) = entry->next;
    if (s_tail == entry) s_tail = previous;
    entry->next = nullptr;
}

void (*s_systemEventHook)() = nullptr;

} // namespace

HttpMutexLock::HttpMutexLock() {
    HttpMutex().Lock();
}

HttpMutexLock::~HttpMutexLock() {
    HttpMutex().Unlock();
}

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* requestUrl, int32_t size, AsyncProcessCallback processCallback,
                                   AsyncCleanupCallback cleanupCallback, void* user, bool append)
    : userData(user), process(processCallback), cleanup(cleanupCallback) {
    HttpMutexLock http;
    DsMutexLock ds;
    // Everything that can raise comes before the request joins the queue, and what it made goes again
    // when a later step raises: a request that cannot be made must not stay queued once its storage is
    // gone, nor leave its pieces behind.
    MemoryManagerPtr<char> urlCopy(requestUrl != nullptr ? VM_StrDup(requestUrl) : nullptr);
    // A request without its address would go to an empty one: refused as a request whose record is.
    if (requestUrl != nullptr && urlCopy == nullptr) throw std::bad_alloc();
    MemoryManagerPtr<uint8_t> block(
        size > 0 ? static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(size), __FILE__, __LINE__, false))
                 : nullptr);
    // Nor without the block it receives into.
    if (size > 0 && block == nullptr) throw std::bad_alloc();
    if (block != nullptr) std::memset(block.get(), 0xFF, static_cast<size_t>(size));
    // Nor without its header map: a map table that cannot grow refuses the request as its memory would.
    const int32_t map = DS_AddMap(new CDS_Map());
    if (map < 0) throw std::bad_alloc();
    headerMap = map;
    m_headerSerial = MapSerial(headerMap);
    url = urlCopy.release();
    data = block.release();
    blockSize = data != nullptr ? size : 0;
    id = s_ids.Take(IdInUse);
    if (id > s_highestTaken) s_highestTaken = id;
    if (append && s_tail != nullptr) {
        s_tail->next = this;
        s_tail = this;
    } else {
        next = s_head;
        s_head = this;
        if (s_tail == nullptr) s_tail = this;
    }
    createdInPhase = s_phase;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
    MemoryManager_Free(data);
    MemoryManager_Free(url);
    DsMutexLock ds;
    DestroyResultMap(headerMap, m_headerSerial);
}

void Async_PostDSMapEvent(int32_t mapId, int32_t kind) {
    Async_PostDSMapEventWithBuffer(mapId, -1, kind);
}

namespace {

// The result entry of the map (and buffer), serials read now; the caller holds "HttpMutex".
AsyncEventPayload Posted(int32_t mapId, int32_t bufferId, int32_t kind) {
    AsyncEventPayload posted{mapId, kind, 0, bufferId, Buffer_SerialAt(bufferId)};
    DsMutexLock ds;
    posted.mapSerial = MapSerial(mapId);
    return posted;
}

// Queues the result as a finished entry; refused memory raises with nothing queued and the map and
// buffer untouched. The caller holds "HttpMutex".
void QueueResult(const AsyncEventPayload& posted) {
    auto payload = std::make_unique<AsyncEventPayload>(posted);
    auto* entry = new HTTP_REQ_CONTEXT(nullptr, 0, PayloadProcess, PayloadCleanup, payload.get(), true);
    payload.release();
    entry->state = ASYNC_STATE_FINISHED;
}

} // namespace

void Async_PostDSMapEventWithBuffer(int32_t mapId, int32_t bufferId, int32_t kind) {
    HttpMutexLock http;
    const AsyncEventPayload posted = Posted(mapId, bufferId, kind);
    // Threads of every kind post, extensions among them: nothing may leave this call. A result whose
    // entry memory refused is dropped as its event would have left it: the map is destroyed, and the
    // buffer too where buffers may be destroyed (the main thread).
    try {
        QueueResult(posted);
    } catch (...) {
        DsMutexLock ds;
        DestroyResultMap(posted.map, posted.mapSerial);
        if (Thread_IsMainThread()) Buffer_DestroyWhenUnused(posted.buffer, posted.bufferSerial);
    }
}

void Async_PostScriptDSMapEvent(int32_t mapId, int32_t kind) {
    HttpMutexLock http;
    QueueResult(Posted(mapId, -1, kind));
}

void Async_PostScriptDSMapEvents(const int32_t* mapIds, int32_t count, int32_t kind) {
    HttpMutexLock http;
    // Results are appended: those of this call are the entries after the tail it began with.
    HTTP_REQ_CONTEXT* const tail = s_tail;
    try {
        for (int32_t i = 0; i < count; ++i)
            QueueResult(Posted(mapIds[i], -1, kind));
    } catch (...) {
        HTTP_REQ_CONTEXT* entry = tail != nullptr ? tail->next : s_head;
        (tail != nullptr ? tail->next : s_head) = nullptr;
        s_tail = tail;
        while (entry != nullptr) {
            HTTP_REQ_CONTEXT* following = entry->next;
            delete static_cast<AsyncEventPayload*>(entry->userData); // its map stays the caller's
            delete entry;
            entry = following;
        }
        throw;
    }
}

void Async_DropAll() {
    HTTP_REQ_CONTEXT* entry = nullptr;
    {
        HttpMutexLock http;
        entry = s_head;
        s_head = s_tail = nullptr;
    }
    while (entry != nullptr) {
        HTTP_REQ_CONTEXT* following = entry->next;
        entry->next = nullptr;
        // A posted result, or a request marked so, is the queue's alone. A request belongs to its owner too (a request thread
        // still writing to it, the dialog queue, a library perhaps unloaded by now): it is left to it.
        if (entry->cleanup == PayloadCleanup || entry->queueOwned) {
            if (entry->cleanup != nullptr) entry->cleanup(entry);
            delete entry;
        } else {
            entry->dropped = true;
        }
        entry = following;
    }
}

int32_t Async_PeekNextId() {
    HttpMutexLock lock;
    return s_ids.Seek(IdInUse);
}

HTTP_REQ_CONTEXT* Async_ListHead() {
    return s_head;
}

HTTP_REQ_CONTEXT* Async_ListTail() {
    return s_tail;
}

bool Async_IsPostedResult(const HTTP_REQ_CONTEXT* entry) {
    return entry->cleanup == PayloadCleanup;
}

bool Async_PostedResult(const HTTP_REQ_CONTEXT* entry, int32_t* map, int32_t* buffer) {
    if (!Async_IsPostedResult(entry)) return false;
    const auto* payload = static_cast<const AsyncEventPayload*>(entry->userData);
    *map = payload->map;
    *buffer = payload->buffer;
    return true;
}

bool Async_Unlink(HTTP_REQ_CONTEXT* entry) {
    HttpMutexLock http;
    HTTP_REQ_CONTEXT* previous = nullptr;
    for (HTTP_REQ_CONTEXT* at = s_head; at != nullptr; previous = at, at = at->next) {
        if (at != entry) continue;
        Unlink(entry, previous);
        return true;
    }
    return false;
}

void HTTP_ProcessAsync() {
    HTTP_ReapThreads();
    HttpMutexLock http;
    DsMutexLock ds;
    const uint64_t phase = ++s_phase;
    HTTP_REQ_CONTEXT* previous = nullptr;
    HTTP_REQ_CONTEXT* entry = s_head;
    while (entry != nullptr) {
        if (entry->createdInPhase == phase) {
            previous = entry;
            entry = entry->next;
            continue;
        }
        if (entry->visitedInPhase != phase) {
            entry->visitedInPhase = phase;
            const bool receiving = entry->state == ASYNC_STATE_RECEIVING && entry->process != nullptr;
            if (entry->work != nullptr || receiving) {
                if (entry->work != nullptr) entry->work(entry);
                if (entry->state == ASYNC_STATE_RECEIVING && entry->process != nullptr) FireProgress(entry);
                // Callbacks and events may have changed the list: walk again from the head.
                previous = nullptr;
                entry = s_head;
                continue;
            }
        }
        if (entry->state == ASYNC_STATE_FINISHED) {
            Unlink(entry, previous);
            Deliver(entry);
            previous = nullptr;
            entry = s_head;
            continue;
        }
        previous = entry;
        entry = entry->next;
    }
}

void Async_SetSystemEventHook(void (*hook)()) {
    s_systemEventHook = hook;
}

void Async_PerformEvent(int32_t kind) {
    if (kind < kAsyncFirstKind || kind > kAsyncLastKind || kind == 65) return;
    if (kind == kAsyncLastKind && s_systemEventHook != nullptr) s_systemEventHook();
    const int64_t stamp = g_DispatchStamp++;
    const ObjectEventList& list = ObjectLists_Get(EVENT_OTHER, kind);
    for (int32_t i = 0; i < list.count; ++i) {
        CObject* object = Object_Get(list.items[i]);
        if (object == nullptr) continue;
        for (auto* node = object->ownInstances.head; node != nullptr;) {
            // The event may unlink this node; the next one is taken first.
            auto* following = node->next;
            CInstance* instance = node->value;
            if ((instance->flags & INSTANCE_NOT_LIVE) == 0 && instance->createStamp <= stamp)
                PerformEvent_ForObject(instance, instance, instance->object_index, EVENT_OTHER, kind);
            node = following;
        }
    }
}

int32_t* Async_IdCounter() {
    return s_ids.NextField();
}

CIdCounter& Async_Ids() {
    return s_ids;
}
