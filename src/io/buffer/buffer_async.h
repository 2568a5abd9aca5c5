// Asynchronous saving and loading of buffers: buffer_save_async and buffer_load_async, alone or
// gathered into a named group, become one request of the asynchronous result queue. The queue's phase
// does the file work on the main thread the first time it runs after the request, and then fires the
// save-and-load event (Other 72) whose async_load map holds "id", "status" (1 when every file was
// saved or loaded, else 0) and "error" (0).
//
// Saves copy their bytes when requested and are written into the save area under the group's folder
// ("default" outside a group). Loads read the group's folder first (the save area, then the game's
// folder) and then the bare name; a buffer with a pending load cannot be deleted until the event
// (IBuffer::pendingLoads), though it may still grow, and a load whose bytes the buffer could not take
// reports status 0. A group holds saves or loads, never both; a group of several loads must not take
// any file from the game's folder. A request memory cannot hold is not made: a file whose name or bytes
// cannot be copied, or a request whose group name cannot be, is refused with -1; a group whose request is
// refused so stays open with what it gathered. Main thread only.
#pragma once

#include "io/async_queue.h"

#include <cstdint>

// One requested file.
struct BufferAsyncEntry {
    BufferAsyncEntry* next = nullptr; // lists are newest first
    int32_t bufferId = -1;
    uint64_t bufferSerial = 0; // that buffer, told apart from a newer one under its id
    char* fileName = nullptr; // owned: the name as the script gave it
    uint8_t* data = nullptr;  // owned: saves, the bytes taken at the request
    int32_t size = 0;         // saves: the byte count; loads: how many file bytes to copy (negative: all)
    int32_t offset = 0;       // loads: where in the buffer the bytes go
};

// The open group and the requests gathered for it (only one of the lists holds entries); outside a
// group both lists are empty between calls, since a request outside a group starts at once. The
// built-ins fill it.
struct BufferAsyncPending {
    char* group = nullptr; // owned; null while no group is open
    BufferAsyncEntry* saves = nullptr;
    BufferAsyncEntry* loads = nullptr;
};
extern BufferAsyncPending g_BufferAsyncPending;

class ASYNC_SAVE_LOAD_REQ_CONTEXT final : public HTTP_REQ_CONTEXT {
  public:
    // Queued at the front with the next async id; takes the entries and the group name (a
    // memory-manager text).
    ASYNC_SAVE_LOAD_REQ_CONTEXT(BufferAsyncEntry* entries, char* groupName, bool save, bool fromGroupEnd);
    // Frees every entry and the group name.
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

    BufferAsyncEntry* entries;
    char* groupName;
    bool save;
    int32_t fileStatus = 1; // 0 once a file failed
    int32_t error = 0;
    bool fromGroupEnd;
};

// Starts a request for the list *entries, which it takes (*entries becomes null); loads of several
// entries of which one lies in the game's folder are refused with "Do not mix buffer loads from bundle
// and savedata in one group." (the entries dropped, their buffers released). Answers the async id, or
// -1. When memory runs out the request is not made and the entries stay in *entries: its making raises,
// or answers -1 where the refusal is not raised.
[[nodiscard]] int32_t BufferAsync_StartRequest(bool save, BufferAsyncEntry** entries, const char* groupName,
                                               bool fromGroupEnd);
// Frees entries that no request took, giving back the holds of loads (save false) on their buffers.
void BufferAsync_DropEntries(BufferAsyncEntry* entries, bool save);
// The per-frame work of a request: every file saved or loaded, the request finished.
void BufferAsync_Process(HTTP_REQ_CONTEXT* request);
// The result map of a finished request (loads release their buffers first); answers the event kind 72.
int32_t BufferAsync_MakeResult(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncMap);
