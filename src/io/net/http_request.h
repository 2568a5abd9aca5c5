// HTTP requests: entries of the asynchronous queue whose own thread runs the exchange and fills the
// entry's data block with the response body.
//
// At most 8 request threads run at once; a request started while 8 run waits in the queue (state 8 for
// POST, 9 for GET, 10 for a general request) and starts when a thread ends, the one that waited longest
// first. A thread writes only its own entry (state, status, data block and its counters, error text) and
// the entry's header map (under "DsMutex"); the thread table is used on the main thread only.
#pragma once

#include "base/threads/thread.h"
#include "io/async_queue.h"
#include "platform/system/interleave_point.h"

#include <cstdint>
#include <string>
#include <vector>

enum HttpRequestState : int32_t {
    HTTP_STATE_GET_OPENED = 5,
    HTTP_STATE_POST_OPENED = 6,
    HTTP_STATE_POST_WAITING = 8,
    HTTP_STATE_GET_WAITING = 9,
    HTTP_STATE_REQUEST_WAITING = 10,
};

// Reached on a request's thread once the response's header is made known: the status and the length
// are written before the entry's state says receiving, and the main thread's asynchronous phase may read
// the entry from then on.
extern InterleavePoint g_HttpHeadersPoint;

// The most request threads that run at once.
constexpr int32_t kHttpRequestThreads = 8;

// The data block a request starts with.
constexpr int32_t kHttpBlockSize = 131072;
// The most an announced body length makes the block grow before any byte arrived.
constexpr int32_t kHttpPreSizeCap = 16 * 1024 * 1024;

enum class HttpRequestKind { Get, Post, General };

class HTTP_REQ_CONTEXT_WIN32 : public HTTP_REQ_CONTEXT {
  public:
    HTTP_REQ_CONTEXT_WIN32(HttpRequestKind kind, const char* url, AsyncProcessCallback process,
                           AsyncCleanupCallback cleanup, void* userData);

    const HttpRequestKind kind;
    std::vector<uint8_t> body; // sent as the request body (POST and general requests)
    bool hasBody = false;
    // The failure that ended the request ("<operation>: <reason>\n"), or empty. Written by the thread.
    std::string errorText;
};

class HTTP_REQ_CONTEXT_FULL final : public HTTP_REQ_CONTEXT_WIN32 {
  public:
    HTTP_REQ_CONTEXT_FULL(const char* url, AsyncProcessCallback process, AsyncCleanupCallback cleanup,
                          void* userData);

    std::string method;
    std::string headerText;
    bool noCookies = false;
};

// Opens the process-wide HTTP service unless it is open; false, with "InternetOpen: <reason>" on the debug
// console, when it cannot be opened. Main thread.
[[nodiscard]] bool HTTP_OpenService();

// Starting a request: opens the HTTP service on first use (a failure is logged as "InternetOpen" and
// starts nothing), makes the entry at the head of the queue with the callbacks and user data, and starts
// its thread or lets it wait. Each answers the request's id; when nothing was started, the value the
// queue's id counter holds (the id the next request takes). Memory refused while the request is made
// raises with nothing queued and no clean-up run: the user data stays the caller's. Main thread.
int32_t LoadSave_HttpGet(const char* url, AsyncProcessCallback process, AsyncCleanupCallback cleanup,
                         void* userData);
// POSTs the text (up to its zero byte) as form data.
int32_t LoadSave_HttpPost(const char* url, const char* body, AsyncProcessCallback process,
                          AsyncCleanupCallback cleanup, void* userData);
// Any method, sent unchanged, with the header text ("Name: value\r\n" lines); body may be null (none),
// a text up to its zero byte (bodyLength -1) or bodyLength bytes.
int32_t LoadSave_HttpRequest(const char* url, const char* method, const char* headerText, const void* body,
                             AsyncProcessCallback process, AsyncCleanupCallback cleanup, void* userData,
                             int32_t bodyLength, bool noCookies);

// Starts the entry's thread unless 8 run (false). When the thread cannot be made, the failure is logged
// as "Create Http Thread" and the entry removed and deleted without an event (true all the same).
[[nodiscard]] bool HTTP_StartThread(HTTP_REQ_CONTEXT_WIN32* entry);
// Marks the entries of ended threads finished (logging "HttpError:<text>" for failed ones while the
// logging flag is on) and, once a full table has room, starts the waiting requests that waited longest
// until it is full again or none waits (one whose thread cannot start is deleted and the next tried).
// Main thread, once per phase.
void HTTP_ReapThreads();
// The request threads' table: how many run, and the entry of a slot (0 to kHttpRequestThreads - 1; null
// for an empty one) and
// whether it has its thread. Main thread.
int32_t HTTP_RunningCount();
const HTTP_REQ_CONTEXT_WIN32* HTTP_RunningEntry(int32_t slot);
bool HTTP_RunningHasThread(int32_t slot);
// Takes the entry out of the queue's list, runs its clean-up callback (no event fires) and deletes it;
// nothing when it is not in the list.
void HTTP_DeleteRequest(HTTP_REQ_CONTEXT* entry);

// How request threads are started: Thread::Start unless a test installs a starter of its own (one that
// fails, to show what a request does when its thread cannot be made); null puts Thread::Start back.
using HttpThreadStarter = bool (*)(Thread* thread, ThreadFunction function, void* argument);
void HTTP_SetThreadStarter(HttpThreadStarter starter);

// Switches on the logging of request failures (every HTTP built-in does so); stays on.
void HTTP_EnableLogging();
