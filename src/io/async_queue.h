// The asynchronous result queue: one list of request entries through which every piece of work that
// finishes outside a script's own call reports back to the game.
//
// Requests (HTTP, dialogs, buffer save and load groups) are entered when they start and finished by
// their owners (state 7); results of other kinds are posted already finished. Once per frame the
// asynchronous phase (HTTP_ProcessAsync) runs each entry's per-frame work, fires a progress event
// for receiving HTTP entries (state 3), and turns every finished entry into Other event 60..75 whose
// async_load names a ds_map describing the result; the map is destroyed right after the event.
//
// Order: the walk starts again at the head after every delivery, so finished entries are delivered
// in list order: requests are put at the head (newest first), posted results appended (in posting
// order). An entry created or posted while the phase runs (by a script in one of its events, or by
// another thread, which waits for the phase) is delivered by the next phase, so a script that posts
// from every event cannot keep the phase from ending. Each entry's per-frame work and progress event
// run once per phase.
//
// Locks: "HttpMutex" guards the list and the id counter, "DsMutex" the ds_map table; whoever takes
// both takes "HttpMutex" first. Posting is safe from any thread; the phase runs on the main thread with
// both locks held, except while the scripts of an event it fires run: those may wait for a thread that
// posts or takes a lock. The entry being delivered is out of the list by then, and the walk starts
// again at the head after every event.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

class CIdCounter;
class HTTP_REQ_CONTEXT;

// Builds the entry's result map, stores its id through asyncMap and answers the event kind.
using AsyncProcessCallback = int32_t (*)(HTTP_REQ_CONTEXT* entry, void* userData, int32_t* asyncMap);
// Runs after the event (or in place of it); releases the user data.
using AsyncCleanupCallback = void (*)(HTTP_REQ_CONTEXT* entry);
// Runs at every asynchronous phase while the entry is in the list.
using AsyncWorkCallback = void (*)(HTTP_REQ_CONTEXT* entry);

enum AsyncState : int32_t {
    ASYNC_STATE_CREATED = 1,
    ASYNC_STATE_RECEIVING = 3, // HTTP: headers in, body arriving; a progress event per phase
    ASYNC_STATE_FINISHED = 7,  // delivered at the next phase
};

// The first and last kinds that fire an event; 65 fires none.
constexpr int32_t kAsyncFirstKind = 60;
constexpr int32_t kAsyncLastKind = 75;

class HTTP_REQ_CONTEXT {
  public:
    // Links a new entry into the list (appended with append set and a non-empty list, else at the
    // head) in state 1, with the next id, status 200, a data block of blockSize bytes of 0xFF (none for
    // 0), a copy of url, and an empty header map. When memory runs out (std::bad_alloc) the list is left
    // as it was.
    HTTP_REQ_CONTEXT(const char* url, int32_t blockSize, AsyncProcessCallback process,
                     AsyncCleanupCallback cleanup, void* userData, bool append);
    // Frees the data block, the URL and the header map. Does not unlink: whoever deletes an entry
    // unlinks it first.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    HTTP_REQ_CONTEXT* next = nullptr;
    uint8_t* data = nullptr;
    void* userData;
    char* url = nullptr;
    AsyncProcessCallback process;
    AsyncCleanupCallback cleanup;
    AsyncWorkCallback work = nullptr;
    // Written by request threads without the lock.
    std::atomic<int32_t> state{ASYNC_STATE_CREATED};
    int32_t id = 0;
    std::atomic<int32_t> status{200};
    int32_t headerMap = -1;
    std::atomic<int32_t> blockSize{0};
    std::atomic<int32_t> bytesReceived{0};
    std::atomic<int32_t> contentLength{-1};

    // Adds the lines of a raw response header text to the header map (http_headers.h), unless a script
    // destroyed that map meanwhile. Any thread; takes "DsMutex".
    void ParseResponseHeaders(std::string_view raw);

    // Set by requests that nothing but the queue holds (buffer saves and loads): Async_DropAll cleans
    // them up and deletes them.
    bool queueOwned = false;
    // Set by Async_DropAll on a request it leaves to its owner (a request thread still running it).
    bool dropped = false;
    uint64_t createdInPhase = 0; // the phase count when linked
    uint64_t visitedInPhase = 0; // the last phase that ran its work and progress

    // The serial of the header map made with the entry.
    uint64_t HeaderMapSerial() const { return m_headerSerial; }

  private:
    uint64_t m_headerSerial = 0; // the header map, told apart from a newer map reusing its id
};

// Posts a filled ds_map as a finished result of that kind; the map belongs to the queue from then on
// and is destroyed after its event (or at once for a kind that fires none). Any thread.
void Async_PostDSMapEvent(int32_t mapId, int32_t kind);
// The same, and the buffer of bufferId (none for -1) is deleted after the event, or, when the event
// put it to use, once its last user lets go (Buffer_DestroyWhenUnused). Any thread.
void Async_PostDSMapEventWithBuffer(int32_t mapId, int32_t bufferId, int32_t kind);
// Async_PostDSMapEvent for a script's call (main thread): memory refused for the entry raises, and the
// map stays the script's as it was.
void Async_PostScriptDSMapEvent(int32_t mapId, int32_t kind);
// The same for count maps, posted in their order, all or none: memory refused for an entry raises
// (std::bad_alloc with errors muted) with none of them posted and every map the caller's as it was.
void Async_PostScriptDSMapEvents(const int32_t* mapIds, int32_t count, int32_t kind);

// At shut-down: empties the list, so that no entry reaches a game started afterwards. Posted results
// are deleted with their map and buffer, and so are requests that only the queue holds; other requests
// are left to their owners, marked dropped (no callback runs). Main thread.
void Async_DropAll();

// The id that the next request will take (read, not advanced). Any thread.
int32_t Async_PeekNextId();
// The counter of asynchronous request ids (guarded by "HttpMutex"): a native extension that makes its
// own requests takes the current value as its id and adds one.
int32_t* Async_IdCounter();
// The same counter (tests set it). Ids run from 0 and past INT32_MAX from 0 again, passing over the
// ids of the entries in the list.
CIdCounter& Async_Ids();

// The first entry of the list (newest request first), to walk through next; the caller holds
// HttpMutexLock.
HTTP_REQ_CONTEXT* Async_ListHead();
// The last entry of the list (the caller holds HttpMutexLock), and whether an entry is a posted result
// (Async_PostDSMapEvent and the like) rather than a request.
HTTP_REQ_CONTEXT* Async_ListTail();
bool Async_IsPostedResult(const HTTP_REQ_CONTEXT* entry);
// The map and buffer (-1 for none) a posted result carries, waiting for its event; false for a request
// entry. The caller holds HttpMutexLock.
bool Async_PostedResult(const HTTP_REQ_CONTEXT* entry, int32_t* map, int32_t* buffer);
// Takes the entry (found by identity) out of the list without deleting it; false when it is not there.
// Takes "HttpMutex".
bool Async_Unlink(HTTP_REQ_CONTEXT* entry);

// The asynchronous phase of one frame: first the finished HTTP request threads are reaped
// (HTTP_ReapThreads). A script error raised by an event leaves it with the entry
// already delivered and cleaned up and both locks released; the entries behind wait for the next phase.
void HTTP_ProcessAsync();

// Fires Other event kind on every live instance that has it and existed before the event began,
// object by object in the event's object list; kinds outside 60..75, and 65, fire nothing.
void Async_PerformEvent(int32_t kind);
// What runs just before the instances' system event (Other 75): the sequences' own system event
// method; the sequences install it.
void Async_SetSystemEventHook(void (*hook)());

// Takes and leaves "HttpMutex" (created on first use) for the life of the scope.
class HttpMutexLock {
  public:
    HttpMutexLock();
    ~HttpMutexLock();
    HttpMutexLock(const HttpMutexLock&) = delete;
    HttpMutexLock& operator=(const HttpMutexLock&) = delete;
};
