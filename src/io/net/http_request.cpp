#include "io/net/http_request.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/threads/thread.h"
#include "platform/net/http_transfer.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>

InterleavePoint g_HttpHeadersPoint;

namespace {

constexpr int32_t kMaxThreads = kHttpRequestThreads;

struct ThreadSlot {
    std::unique_ptr<Thread> thread;
    HTTP_REQ_CONTEXT_WIN32* entry = nullptr;
};

// Never freed: at the process's end a request's thread may still be running, and it writes to its record
// as it finishes.
ThreadSlot* const s_threadSlots = new ThreadSlot[kMaxThreads];
int32_t s_running = 0;
std::atomic<bool> s_logging{false};
HttpThreadStarter s_starter = nullptr;

int32_t WaitingState(HttpRequestKind kind) {
    switch (kind) {
    case HttpRequestKind::Get:
        return HTTP_STATE_GET_WAITING;
    case HttpRequestKind::Post:
        return HTTP_STATE_POST_WAITING;
    default:
        return HTTP_STATE_REQUEST_WAITING;
    }
}

bool IsWaiting(int32_t state) {
    return state == HTTP_STATE_GET_WAITING || state == HTTP_STATE_POST_WAITING ||
           state == HTTP_STATE_REQUEST_WAITING;
}

// The state once the request is opened: GET and POST 5; a general request by its method, exactly
// "POST" 6, exactly "GET" 5, any other stays 1.
int32_t OpenedState(const HTTP_REQ_CONTEXT_WIN32& entry) {
    if (entry.kind == HttpRequestKind::Get || entry.kind == HttpRequestKind::Post) return HTTP_STATE_GET_OPENED;
    const std::string& method = static_cast<const HTTP_REQ_CONTEXT_FULL&>(entry).method;
    if (method == "POST") return HTTP_STATE_POST_OPENED;
    if (method == "GET") return HTTP_STATE_GET_OPENED;
    return ASYNC_STATE_CREATED;
}

// Gives the data block room for extra more bytes: to three halves of its size, or more when that is
// not enough. False when the body would pass 32 bits or the memory cannot be had.
bool MakeRoom(HTTP_REQ_CONTEXT& entry, size_t extra) {
    const int64_t received = entry.bytesReceived.load();
    const int64_t needed = received + static_cast<int64_t>(extra);
    if (needed > INT32_MAX) return false;
    const int64_t size = entry.blockSize.load();
    if (needed <= size && entry.data != nullptr) return true;
    const int64_t grown = std::min<int64_t>(std::max(size + size / 2, needed), INT32_MAX);
    void* block = MemoryManager_Realloc(entry.data, static_cast<size_t>(grown), __FILE__, __LINE__);
    if (block == nullptr) return false;
    entry.data = static_cast<uint8_t*>(block);
    entry.blockSize = static_cast<int32_t>(grown);
    return true;
}

// Everything the header tells is written before the state says so: the main thread reads the status
// and the length once it sees the entry receiving.
void OnHeaders(void* context, int32_t status, int64_t contentLength, const std::string& raw) {
    auto* entry = static_cast<HTTP_REQ_CONTEXT_WIN32*>(context);
    entry->status = status;
    entry->ParseResponseHeaders(raw);
    if (contentLength >= 0) {
        entry->contentLength = static_cast<int32_t>(std::min<int64_t>(contentLength, INT32_MAX));
        // An announced length makes room at once, but only so far: the peer may announce anything.
        const int64_t wanted = std::min<int64_t>(contentLength, kHttpPreSizeCap) + 1;
        if (wanted > entry->blockSize) {
            void* block = MemoryManager_Realloc(entry->data, static_cast<size_t>(wanted), __FILE__, __LINE__);
            if (block != nullptr) {
                entry->data = static_cast<uint8_t*>(block);
                entry->blockSize = static_cast<int32_t>(wanted);
            }
        }
    }
    entry->state = ASYNC_STATE_RECEIVING;
    g_HttpHeadersPoint.Reach();
}

bool OnBody(void* context, const uint8_t* bytes, size_t size) {
    auto* entry = static_cast<HTTP_REQ_CONTEXT_WIN32*>(context);
    if (!MakeRoom(*entry, size)) {
        entry->errorText = "InternetReadFile: the response body does not fit in 2147483647 bytes\n";
        return false;
    }
    std::memcpy(entry->data + entry->bytesReceived.load(), bytes, size);
    entry->bytesReceived += static_cast<int32_t>(size);
    return true;
}

int RequestThread(Thread* thread) {
    auto* entry = static_cast<HTTP_REQ_CONTEXT_WIN32*>(thread->argument);
    PlatformHttpRequest request;
    request.url = entry->url != nullptr ? entry->url : "";
    if (entry->hasBody) {
        request.body = entry->body.data();
        request.bodyLength = entry->body.size();
    }
    switch (entry->kind) {
    case HttpRequestKind::Get:
        request.acceptAny = false;
        break;
    case HttpRequestKind::Post:
        request.method = "POST";
        request.formBody = true;
        break;
    case HttpRequestKind::General: {
        const auto* full = static_cast<const HTTP_REQ_CONTEXT_FULL*>(entry);
        request.method = full->method.c_str();
        request.headerText = full->headerText.c_str();
        request.noCookies = full->noCookies;
        request.acceptAny = full->method != "GET";
        break;
    }
    }
    entry->state = OpenedState(*entry);
    PlatformHttpSink sink;
    sink.context = entry;
    sink.headers = OnHeaders;
    sink.body = OnBody;
    PlatformHttpStage stage = PlatformHttpStage::Send;
    std::string reason;
    if (PlatformHttp_Perform(request, sink, &stage, &reason)) return 0;
    if (entry->errorText.empty())
        entry->errorText = std::string(stage == PlatformHttpStage::Send ? "HttpSendRequest: " : "InternetReadFile: ") +
                           reason + "\n";
    return -1;
}

// A request being made: its constructor queued it, and a refusal in a later step of its making takes it
// back out and deletes it without its clean-up, since the caller still holds the user data then.
struct UnmadeRequest {
    void operator()(HTTP_REQ_CONTEXT_WIN32* entry) const {
        Async_Unlink(entry);
        delete entry;
    }
};
using RequestBeingMade = std::unique_ptr<HTTP_REQ_CONTEXT_WIN32, UnmadeRequest>;

// Starts the new entry or lets it wait; the entry's id. Once its thread is made, the entry is the
// thread's, the queue's or gone with a failed start.
int32_t Start(RequestBeingMade entry) {
    const int32_t id = entry->id;
    if (!HTTP_StartThread(entry.get())) entry->state = WaitingState(entry->kind);
    entry.release();
    return id;
}

void CopyBody(HTTP_REQ_CONTEXT_WIN32* entry, const void* body, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(body);
    entry->body.assign(bytes, bytes + length);
    entry->hasBody = true;
}

} // namespace

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(HttpRequestKind requestKind, const char* address,
                                               AsyncProcessCallback processCallback,
                                               AsyncCleanupCallback cleanupCallback, void* user)
    : HTTP_REQ_CONTEXT(address, kHttpBlockSize, processCallback, cleanupCallback, user, false),
      kind(requestKind) {}

HTTP_REQ_CONTEXT_FULL::HTTP_REQ_CONTEXT_FULL(const char* address, AsyncProcessCallback processCallback,
                                             AsyncCleanupCallback cleanupCallback, void* user)
    : HTTP_REQ_CONTEXT_WIN32(HttpRequestKind::General, address, processCallback, cleanupCallback, user) {}

bool HTTP_OpenService() {
    std::string reason;
    if (PlatformHttp_Open(&reason)) return true;
    DebugConsole().Output("InternetOpen: %s\n", reason.c_str());
    return false;
}

int32_t LoadSave_HttpGet(const char* url, AsyncProcessCallback process, AsyncCleanupCallback cleanup,
                         void* userData) {
    if (!HTTP_OpenService()) return Async_PeekNextId();
    return Start(
        RequestBeingMade(new HTTP_REQ_CONTEXT_WIN32(HttpRequestKind::Get, url, process, cleanup, userData)));
}

int32_t LoadSave_HttpPost(const char* url, const char* body, AsyncProcessCallback process,
                          AsyncCleanupCallback cleanup, void* userData) {
    if (!HTTP_OpenService()) return Async_PeekNextId();
    RequestBeingMade entry(new HTTP_REQ_CONTEXT_WIN32(HttpRequestKind::Post, url, process, cleanup, userData));
    const char* text = body != nullptr ? body : "";
    CopyBody(entry.get(), text, std::strlen(text));
    return Start(std::move(entry));
}

int32_t LoadSave_HttpRequest(const char* url, const char* method, const char* headerText, const void* body,
                             AsyncProcessCallback process, AsyncCleanupCallback cleanup, void* userData,
                             int32_t bodyLength, bool noCookies) {
    if (!HTTP_OpenService()) return Async_PeekNextId();
    auto* full = new HTTP_REQ_CONTEXT_FULL(url, process, cleanup, userData);
    RequestBeingMade entry(full);
    full->method = method != nullptr ? method : "";
    full->headerText = headerText != nullptr ? headerText : "";
    full->noCookies = noCookies;
    if (body != nullptr) {
        const size_t length = bodyLength < 0 ? std::strlen(static_cast<const char*>(body))
                                             : static_cast<size_t>(bodyLength);
        CopyBody(full, body, length);
    }
    return Start(std::move(entry));
}

namespace {

// The waiting request nearest the tail of the queue (requests go in at the head), or null.
HTTP_REQ_CONTEXT_WIN32* OldestWaiting() {
    HttpMutexLock http;
    HTTP_REQ_CONTEXT_WIN32* oldest = nullptr;
    for (HTTP_REQ_CONTEXT* at = Async_ListHead(); at != nullptr; at = at->next)
        if (IsWaiting(at->state)) oldest = static_cast<HTTP_REQ_CONTEXT_WIN32*>(at);
    return oldest;
}

} // namespace

bool HTTP_StartThread(HTTP_REQ_CONTEXT_WIN32* entry) {
    if (s_running >= kMaxThreads) return false;
    auto thread = std::make_unique<Thread>();
    const bool started = s_starter != nullptr ? s_starter(thread.get(), RequestThread, entry)
                                              : thread->Start(RequestThread, entry, "HttpRequest", -1);
    if (!started) {
        DebugConsole().Output("Create Http Thread: %s\n", std::strerror(static_cast<int>(thread->lastError)));
        HTTP_DeleteRequest(entry);
        return true;
    }
    s_threadSlots[s_running].thread = std::move(thread);
    s_threadSlots[s_running].entry = entry;
    ++s_running;
    return true;
}

void HTTP_ReapThreads() {
    for (int32_t i = 0; i < s_running; ++i) {
        ThreadSlot& slot = s_threadSlots[i];
        if (slot.thread->running.load(std::memory_order_acquire)) continue;
        slot.thread->Wait();
        HTTP_REQ_CONTEXT_WIN32* entry = slot.entry;
        if (!entry->errorText.empty() && s_logging) DebugConsole().Output("HttpError:%s\n", entry->errorText.c_str());
        entry->state = ASYNC_STATE_FINISHED;
        --s_running;
        slot = std::move(s_threadSlots[s_running]);
        s_threadSlots[s_running].entry = nullptr;
        if (s_running != kMaxThreads - 1) continue;
        // The table had been full: the requests that waited longest (nearest the tail) start while
        // there is room. One whose thread cannot start is deleted, and the next one is tried.
        while (s_running < kMaxThreads) {
            HTTP_REQ_CONTEXT_WIN32* oldest = OldestWaiting();
            if (oldest == nullptr) break;
            oldest->state = ASYNC_STATE_CREATED;
            (void)HTTP_StartThread(oldest); // a slot is free: the loop's condition
        }
    }
}

int32_t HTTP_RunningCount() {
    return s_running;
}

const HTTP_REQ_CONTEXT_WIN32* HTTP_RunningEntry(int32_t slot) {
    return slot >= 0 && slot < kMaxThreads ? s_threadSlots[slot].entry : nullptr;
}

bool HTTP_RunningHasThread(int32_t slot) {
    return slot >= 0 && slot < kMaxThreads && s_threadSlots[slot].thread != nullptr;
}

void HTTP_DeleteRequest(HTTP_REQ_CONTEXT* entry) {
    if (!Async_Unlink(entry)) return;
    // No event comes: the clean-up still releases what the request holds (its user data, a buffer).
    if (entry->cleanup != nullptr) entry->cleanup(entry);
    delete entry;
}

void HTTP_SetThreadStarter(HttpThreadStarter starter) {
    s_starter = starter;
}

void HTTP_EnableLogging() {
    s_logging = true;
}
