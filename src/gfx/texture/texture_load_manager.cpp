// The state machines of the texture and group requests, the worker completions and the residency
// queries that every draw makes.
#include "gfx/texture/texture_load_manager.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "gfx/device/device.h"
#include "gfx/device/device_texture.h"
#include "gfx/image/qoi_decode.h"
#include "gfx/image/texture_decode_job.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_chunks.h"
#include "gfx/texture/texture_groups.h"
#include "gfx/texture/texture_page_entry.h"
#include "gfx/vertex/vertex_batch.h"
#include "storage/load_save.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>

TextureLoadManager g_TextureLoadManager;

namespace {

// Includes the terminator, so the longest usable name has 259 characters.
constexpr size_t kFileNameSize = 260;

// Holds the manager's mutex for a scope. The worker completions search and change the same request
// lists as the main thread, so the lists are walked and relinked under it.
class ManagerLock {
  public:
    ManagerLock() { g_TextureLoadManager.mutex.Lock(); }
    ~ManagerLock() { g_TextureLoadManager.mutex.Unlock(); }
    ManagerLock(const ManagerLock&) = delete;
    ManagerLock& operator=(const ManagerLock&) = delete;
};

// Adds at the tail, so requests are stepped in the order they were made. The caller holds the
// lock, and the request must be in no list, as its links are overwritten.
template <typename Request> void Append(RequestList<Request>* list, Request* request) {
    request->next = nullptr;
    request->previous = list->last;
    if (list->last != nullptr)
        list->last->next = request;
    else
        list->first = request;
    list->last = request;
    ++list->count;
}

// Leaves the request's own links as they were and frees nothing; the caller then releases the
// request or appends it to another list.
template <typename Request> void Unlink(RequestList<Request>* list, Request* request) {
    if (request->previous != nullptr)
        request->previous->next = request->next;
    else
        list->first = request->next;
    if (request->next != nullptr)
        request->next->previous = request->previous;
    else
        list->last = request->previous;
    --list->count;
}

void ReleaseData(TextureRequest* request) {
    // The exchange takes the pointer out of the request before the block is freed, so a later
    // release cannot free the same block again.
    MemoryManager_Free(request->data.exchange(nullptr));
    request->dataSize.store(0);
}

void ReleasePixels(TextureRequest* request) {
    MemoryManager_Free(request->pixels.exchange(nullptr));
}

// Ends a request together with its bytes, pixels and file name. A queued request must be unlinked
// first, or the list would keep a dangling pointer.
void Release(TextureRequest* request) {
    ReleaseData(request);
    ReleasePixels(request);
    MemoryManager_Free(request->fileName);
    delete request;
}

// A request is owned by its maker until a list takes it (an asynchronous request, once processed) or it
// has run its course: memory refused with a raise on the way lets it go with what it holds.
struct ReleaseTextureRequest {
    void operator()(TextureRequest* request) const { Release(request); }
};
using OwnedTextureRequest = std::unique_ptr<TextureRequest, ReleaseTextureRequest>;
using OwnedGroupRequest = std::unique_ptr<GroupRequest>;

// A new request of the kind with that id.
template <typename Request> Request* NewRequest(int32_t id, int32_t target, bool prefetch) {
    auto* request = new Request;
    request->id = id;
    request->prefetch = prefetch;
    // The two request types name their target differently, so the branch is chosen at compile time
    // and the other one is not instantiated.
    if constexpr (std::is_same_v<Request, TextureRequest>)
        request->texture = target;
    else
        request->group = target;
    return request;
}

// Page requests are found by id when a worker finishes, so a new one passes over the ids of those
// still queued or decoding.
TextureRequest* NewTextureRequest(int texture, bool prefetch) {
    TextureLoadManager& manager = g_TextureLoadManager;
    int32_t id;
    {
        // The test for taken ids walks both lists, which a completion could be changing at that
        // moment. An id given out twice would let a finished read or decode land in the wrong
        // request.
        ManagerLock lock;
        id = manager.textureRequestIds.Take([&manager](int32_t taken) {
            if (manager.FindTextureRequestById(taken) != nullptr) return true;
            for (const TextureRequest* request = manager.handedToDecode.first; request != nullptr;
                 request = request->next)
                if (request->id == taken) return true;
            return false;
        });
    }
    return NewRequest<TextureRequest>(id, texture, prefetch);
}

GroupRequest* NewGroupRequest(int group, bool prefetch) {
    // Group requests are not handed to workers and not looked up by id here, so their ids need no
    // check against the queue.
    return NewRequest<GroupRequest>(g_TextureLoadManager.groupRequestIds.Take(), group, prefetch);
}

// The page's file name into out; false when it does not fit.
bool FormatFileName(const CTexture* record, char (&out)[kFileNameSize]) {
    const TextureGroup* group = TextureGroup_Get(record->group);
    int written;
    if (group != nullptr) {
        const char* name = group->name != nullptr ? group->name : "";
        const char* extension = group->extension != nullptr ? group->extension : "";
        if (group->directory != nullptr && group->directory[0] != '\0')
            written = std::snprintf(out, sizeof out, "%s/%s_%d%s", group->directory, name,
                                    record->numberInGroup, extension);
        else
            written = std::snprintf(out, sizeof out, "%s_%d%s", name, record->numberInGroup, extension);
    } else {
        written = std::snprintf(out, sizeof out, "texture_%d.qxtex", record->pageIndex);
    }
    // snprintf answers the length it wanted to write, so 260 or more means the name was cut off. A
    // cut name could match another file and is refused.
    return written >= 0 && static_cast<size_t>(written) < sizeof out;
}

// A copy of the text, or null when the heap refuses it.
char* CopyText(const char* text) {
    const size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MemoryManager_Alloc(length, __FILE__, __LINE__, false));
    if (copy != nullptr) std::memcpy(copy, text, length);
    return copy;
}

// Marks the record so that the group's next status update sees the failure, and hands the state
// back so that callers can fail and return in one statement.
int32_t Fail(TextureRequest* request, int32_t state) {
    if (request->record != nullptr) request->record->loadFailed = -1;
    return state;
}

// A page that became resident (or was resident already) goes on: pushed to the GPU or done.
int32_t Resident(TextureRequest* request) {
    return request->prefetch ? 7 : 8;
}

// What Step answers when it has set the waiting state itself, before handing the request to a worker.
constexpr int32_t kHandedToWorker = -1;

// State 1: the page's file, read at once from the save area or (synchronously) the game's folder, or
// queued on a worker.
int32_t FindFile(TextureRequest* request, bool asynchronous) {
    char name[kFileNameSize];
    if (!FormatFileName(request->record, name)) {
        DebugConsole().Output("Texture page file name too long for texture %d\n", request->texture);
        return Fail(request, 12);
    }
    // The request keeps its own heap copy, because the local buffer is gone by the time a worker
    // finishes.
    request->fileName = CopyText(name);
    // The page is not read without its name: it keeps its substitute, as a page that cannot be read does.
    if (request->fileName == nullptr) return Fail(request, 12);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    // The save area is asked first, so a file there takes the place of the bundled one of the same
    // name. This read happens at once, even for an asynchronous request.
    if (LoadSave_SaveFileExists(name)) {
        data = LoadSave_ReadSaveFile(name, &size);
    } else if (asynchronous && g_TextureLoadManager.pool != nullptr) {
        // Set before queueing, because the worker may finish and store 3, 5 or 12 before this
        // function returns; storing 2 afterwards would bury that result and the request would wait
        // forever.
        request->state.store(2);
        // The worker gets the id, not the pointer. If the request has been cleared meanwhile, the
        // completion finds no match and frees the bytes instead of writing into released memory.
        if (!LoadSave_ReadBundleFileAsync(*g_TextureLoadManager.pool, request->fileName,
                                          TextureLoadManager::OnFileRead,
                                          reinterpret_cast<void*>(static_cast<uintptr_t>(request->id))))
            return Fail(request, 12);
        return kHandedToWorker;
    } else {
        // Without job workers (none could start) the page is read here, as a synchronous load is.

        data = LoadSave_ReadBundleFile(name, &size);
    }
    if (data == nullptr) return Fail(request, 12);
    request->data.store(data);
    request->dataSize.store(size);
    // Decoding on a worker pays only for an asynchronous prefetch, which goes to 3. A synchronous
    // request, or one that needs no GPU upload, goes straight to 5.
    return !asynchronous || !request->prefetch ? 5 : 3;
}

// State 3: hands PNG and engine-format pages to the workers; anything else is made on the main thread.
int32_t StartDecode(TextureRequest* request) {
    const uint8_t* data = request->data.load();
    const uint32_t size = request->dataSize.load();
    if (data == nullptr || size == 0) return Fail(request, 12);
    // The length is tested first so that the comparison cannot run past a file shorter than the
    // eight signature bytes.
    const bool png = size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
    const bool qoi = !png && QOI_HasMagic(data, size);
    if (!png && !qoi) return 5;
    request->decoder = png ? 1 : 2;
    // As with the file read, the waiting state is stored before the job is queued. The bytes stay
    // with the request while the worker reads them, so a request in state 4 must not be released.
    request->state.store(4);
    JobWorkerPool* pool = g_TextureLoadManager.pool;
    const uint64_t id = static_cast<uint64_t>(request->id);
    const auto queue = png ? PNG_QueueTextureDecode : QOI_QueueTextureDecode;
    // If the job is not accepted, the 5 returned here replaces state 4 and the page is made on the
    // main thread.
    return queue(pool, data, size, TextureLoadManager::OnDecodeDone, id, png) ? kHandedToWorker : 5;
}

// States 5 and 6: the device texture from the data (which it then owns), with the worker's pixels
// uploaded into it when there are any.
int32_t MakeDeviceTexture(TextureRequest* request) {
    const uint32_t size = request->dataSize.load();
    uint8_t* data = request->data.load();
    if (data == nullptr || size == 0) {
        ReleasePixels(request);
        return Fail(request, 12);
    }
    DebugConsole().Output("Loaded texture - %s - %d(%08x)\n",
                          request->fileName != nullptr ? request->fileName : "", static_cast<int>(size),
                          size);
    TextureInfo info;
    DeviceTexture* texture = Texture_DecodeBlob(data, static_cast<int>(size), &info, true);
    // Without a texture nothing has taken the bytes over, so they are released here along with the
    // pixels.
    if (texture == nullptr) {
        ReleaseData(request);
        ReleasePixels(request);
        return Fail(request, 13);
    }
    // The device texture owns the bytes now. Clearing the pointer keeps the request's release from
    // freeing them under it.
    request->data.store(nullptr);
    request->dataSize.store(0);
    GR_Texture_SetDeviceTexture(request->record, request->texture, texture);
    // Pixels decoded by a worker are uploaded here and then freed, so the request skips the GPU
    // push of state 7 and goes directly to 8.
    if (uint8_t* pixels = request->pixels.exchange(nullptr)) {
        GR_D3D_PrefetchTextureFromPixels(texture, pixels, request->pixelWidth.load(),
                                         request->pixelHeight.load());
        MemoryManager_Free(pixels);
        return 8;
    }
    return Resident(request);
}

// Drops what a request holds when it stops early (cancelled, or its page became resident elsewhere).
void Drop(TextureRequest* request) {
    ReleaseData(request);
    ReleasePixels(request);
}

// One step of the texture request's machine from its current state; answers the next state.
int32_t Step(TextureRequest* request, bool asynchronous, bool* result) {
    const CTexture* record = request->record;
    const int32_t state = request->state.load();
    // Taken afresh at each step, because the page may have become resident through another request
    // while this one waited.
    const bool resident = record != nullptr && record->Resident();
    switch (state) {
    case 0:
        request->record = GR_Texture_GetInfo(request->texture);
        return request->record != nullptr ? 1 : 11;
    case 1:
        if (request->cancelled) return 9;
        if (record == nullptr) return 11;
        if (resident) return Resident(request);
        return FindFile(request, asynchronous);
    case 3:
    case 5:
    case 6:
        if (request->cancelled) {
            Drop(request);
            return 9;
        }
        if (record == nullptr) return 11;
        // The page has its texture already, so the bytes and pixels of this request are surplus;
        // making a second texture would replace one in use.
        if (resident) {
            Drop(request);
            return state == 6 ? 8 : Resident(request);
        }
        return state == 3 ? StartDecode(request) : MakeDeviceTexture(request);
    case 7:
        if (request->cancelled) return 9;
        if (resident) GR_D3D_PrefetchTexture(record->texture);
        return 8;
    case 8:
    case 9:
    case 11:
    case 12:
    case 13:
        // A worker that failed a read or a decode leaves the record alone; it is marked here.
        if (state >= 12) Fail(request, state);
        // Done when the page ends in whatever way, so that a waiting group request sees the new
        // loaded and failed flags.
        if (record != nullptr) TextureGroup_UpdateStatus(record->group);
        *result = (state == 8 || state == 9) && record != nullptr;
        return 10;
    default: // 2 and 4 wait for a worker; 10 is finished
        return state;
    }
}

// States the main thread cannot advance: 2 waits for a file read, 4 for a decode, and 10 has
// nothing left to do.
bool Waiting(int32_t state) {
    return state == 2 || state == 4 || state == 10;
}

// Shares the substitute's device texture without taking it over; the borrowed mark is what tells
// it apart from the page's own. Null when the substitute is not resident itself.
CTexture* Borrow(CTexture* record, int substitute) {
    const CTexture* source = GR_Texture_GetInfo(substitute);
    if (source == nullptr || !source->Resident()) return nullptr;
    record->texture = source->texture;
    record->borrowed = true;
    return record;
}

} // namespace

// The pool may be null; pages are then read on the calling thread even for asynchronous requests.
void TextureLoadManager::Init(JobWorkerPool* workers) {
    mutex.Init("TextureLoadMutex");
    pool = workers;
    initialised = true;
}

// Synchronously it loops to the end: a prefetched page read from its file goes 0, 1, 5, 7, 8, 10.
// Asynchronously it makes one step per call, and a page decoded by a worker goes 0, 1, 2, 3, 4, 6,
// 8, 10 over several updates.
bool TextureLoadManager::ProcessRequest(TextureRequest* request, bool asynchronous) {
    bool result = true;
    for (;;) {
        const int32_t state = request->state.load();
        if (Waiting(state)) return result;
        const int32_t next = Step(request, asynchronous, &result);
        // After a hand-over the state belongs to the worker, which may have changed it already, so
        // nothing is stored.
        if (next != kHandedToWorker) request->state.store(next);
        // The first asynchronous step queues the request, even when its record was not found, so
        // that Update finishes and frees it. From here the list owns it and the caller has to let
        // go of its pointer.
        if (state == 0 && asynchronous) {
            ManagerLock lock;
            Append(&textureRequests, request);
            return result;
        }
        if (asynchronous || request->state.load() == 10) return result;
    }
}

// State 0 makes the page requests, 1 watches the group's flags, 2 is complete, 3 cancelled, 5 no
// such group, 6 failed and 4 finished. Only 5 and 6 answer false. Asynchronously a call makes at
// most one transition.
bool TextureLoadManager::ProcessGroupRequest(GroupRequest* request, bool asynchronous) {
    for (;;) {
        const TextureGroup* group = TextureGroup_Get(request->group);
        switch (request->state) {
        case 0:
            if (group != nullptr)
                for (int32_t id : group->textures) {
                    if (GR_Texture_GetInfo(id) == nullptr) continue;
                    OwnedTextureRequest page(NewTextureRequest(id, request->prefetch));
                    ProcessRequest(page.get(), asynchronous);
                    // The page request sits in the texture list now; keeping ownership here would
                    // free it while queued.
                    if (asynchronous) page.release();
                }
            request->state = group != nullptr ? 1 : 5;
            if (asynchronous) {
                ManagerLock lock;
                Append(&groupRequests, request);
                return true;
            }
            break;
        case 1: {
            if (request->cancelled) {
                request->state = 3;
                break;
            }
            if (group == nullptr) {
                request->state = 5;
                break;
            }
            // The status is made current here too, not only when a page of the group finishes: a
            // group with no pages, or whose pages all finish as another group's, has no page to do
            // it. A synchronous request has nothing left to wait for, so a group still not complete
            // has failed.
            TextureGroup_UpdateStatus(request->group);
            // Failure is tested first, so one bad page ends the request instead of leaving it to
            // wait for a group that cannot complete. A prefetch also needs the pages on the GPU, a
            // plain load does not.
            if (group->failed)
                request->state = 6;
            else if (group->loaded && (group->fetched || !request->prefetch))
                request->state = 2;
            else if (!asynchronous)
                request->state = 6;
            else
                return true;
            break;
        }
        case 2:
        case 3:
            request->state = 4;
            return true;
        case 5:
        case 6:
            request->state = 4;
            return false;
        default:
            return true;
        }
        if (asynchronous) return true;
    }
}

// Advances the queued requests by one step per call. Pages go before groups, so a group sees the
// flags its last page has just updated within the same call.
void TextureLoadManager::Update() {
    {
        ManagerLock lock;
        for (TextureRequest* request = textureRequests.first; request != nullptr;) {
            // Read before the request is handled, since releasing it would take the link with it.
            TextureRequest* next = request->next;
            // A request that reaches 10 during this call stays in the list until the next one,
            // which frees it.
            if (request->state.load() == 10) {
                Unlink(&textureRequests, request);
                Release(request);
            } else {
                ProcessRequest(request, true);
            }
            request = next;
        }
    }
    ManagerLock lock;
    for (GroupRequest* request = groupRequests.first; request != nullptr;) {
        GroupRequest* next = request->next;
        if (request->state == 4) {
            Unlink(&groupRequests, request);
            delete request;
        } else {
            ProcessGroupRequest(request, true);
        }
        request = next;
    }
}

// Only sets marks; the requests act on them at their next step and are freed by Update. Pages are
// matched by the group index in their record.
void TextureLoadManager::CancelGroup(int group, bool alsoPages) {
    ManagerLock lock;
    for (GroupRequest* request = groupRequests.first; request != nullptr; request = request->next)
        if (request->group == group) request->cancelled = true;
    if (!alsoPages) return;
    for (TextureRequest* request = textureRequests.first; request != nullptr; request = request->next)
        if (request->record != nullptr && request->record->group == group) request->cancelled = true;
}

void TextureLoadManager::CancelTexture(int texture, bool alsoGroup) {
    ManagerLock lock;
    for (TextureRequest* request = textureRequests.first; request != nullptr; request = request->next) {
        if (request->texture != texture) continue;
        request->cancelled = true;
        // A page of no group has a negative index and leaves the group requests alone.
        if (!alsoGroup || request->record == nullptr || request->record->group < 0) continue;
        for (GroupRequest* group = groupRequests.first; group != nullptr; group = group->next)
            if (group->group == request->record->group) group->cancelled = true;
    }
}

// True means that this call completed the load, which only a synchronous one can. False covers an
// unknown group, one already loaded far enough, one already requested, a request just queued, and
// a failed load.
bool TextureLoadManager::LoadGroup(int index, bool prefetch, bool asynchronous) {
    const TextureGroup* group = TextureGroup_Get(index);
    if (group == nullptr) {
        DebugConsole().Output("TextureLoadManager::LoadGroup(): Texture group with index %d not found\n",
                              index);
        return false;
    }
    if (group->loaded && (group->fetched || !prefetch)) return false;
    {
        ManagerLock lock;
        for (GroupRequest* request = groupRequests.first; request != nullptr; request = request->next)
            if (request->group == index && (!prefetch || request->prefetch)) return false;
    }
    OwnedGroupRequest request(NewGroupRequest(index, prefetch));
    ProcessGroupRequest(request.get(), asynchronous);
    if (asynchronous) {
        request.release();
        return false;
    }
    return group->loaded && (group->fetched || !prefetch);
}

bool TextureLoadManager::UnloadGroup(int index) {
    const TextureGroup* group = TextureGroup_Get(index);
    if (group == nullptr) {
        DebugConsole().Output("TextureLoadManager::UnloadGroup(): Texture group with index %d not found\n",
                              index);
        return false;
    }
    if (group->loadType == 0) {
        DebugConsole().Output(
            "TextureLoadManager::UnloadGroup(): Texture group %s is in WAD and can't be unloaded\n",
            group->name != nullptr ? group->name : "");
        return false;
    }
    // The requests are cancelled before the pages go, or a queued one could load a page again
    // right after its unload. The batch is flushed next, so that draws already collected are
    // issued while the textures still exist.
    CancelGroup(index, true);
    GR_Batch_Flush();
    for (int32_t id : group->textures)
        GR_Texture_Unload(id);
    // The flags would otherwise still call the group loaded, and LoadGroup would then refuse to
    // load it again.
    TextureGroup_UpdateStatus(index);
    return true;
}

void TextureLoadManager::DrawGroupInfo(const GroupInfoPrinter& printer) {
    constexpr uint32_t kShadow = 0xff000000, kText = 0xffffffff;
    // The name column is at least 200 wide. A widest name of 250 makes it 270 and puts the status
    // at 280; with short names the status sits at 210.
    int widest = 200;
    for (int i = 0; i < TextureGroup_Count(); ++i) {
        const char* name = TextureGroup_Get(i)->name;
        const int width = name != nullptr ? printer.textWidth(name) + 20 : 0;
        if (width > widest) widest = width;
    }
    const float statusColumn = static_cast<float>(widest + 10);
    printer.print(10, 100, kShadow, kText, "Texture Group Info");
    float y = 100.0f + 2.0f * static_cast<float>(printer.lineHeight);
    printer.print(10, y, kShadow, kText, "Name:");
    printer.print(statusColumn, y, kShadow, kText, "Status:");
    for (int i = 0; i < TextureGroup_Count(); ++i) {
        const TextureGroup* group = TextureGroup_Get(i);
        // Internal groups are left out of the rows, though their names were measured for the
        // column width.
        if (group->name != nullptr && std::strncmp(group->name, "__QX__", 6) == 0) continue;
        // A group with an open request shows as loading only while its pages are not all resident.
        const char* status = group->fetched              ? "Fetched"
                             : HasGroupRequest(i, false) ? (group->loaded ? "Loaded" : "Loading")
                             : group->loaded             ? "Loaded"
                                                         : "Unloaded";
        y += static_cast<float>(printer.lineHeight);
        printer.print(10, y, kShadow, kText, group->name != nullptr ? group->name : "");
        printer.print(statusColumn, y, kShadow, kText, status);
    }
}

// Takes the lock itself. A finished request still counts until the next Update removes it from the
// list.
bool TextureLoadManager::HasGroupRequest(int group, bool prefetchOnly) {
    ManagerLock lock;
    for (GroupRequest* request = groupRequests.first; request != nullptr; request = request->next)
        if (request->group == group && (!prefetchOnly || request->prefetch)) return true;
    return false;
}

// Does not lock: the caller must hold the mutex, and keep it for as long as it uses the pointer.
TextureRequest* TextureLoadManager::FindTextureRequestById(int32_t id) {
    for (TextureRequest* request = textureRequests.first; request != nullptr; request = request->next)
        if (request->id == id) return request;
    return nullptr;
}

void TextureLoadManager::Clear() {
    ManagerLock lock;
    while (TextureRequest* request = textureRequests.first) {
        Unlink(&textureRequests, request);
        // A worker still reads the bytes of a page it decodes: its completion releases the request.
        if (request->state.load() == 4)
            Append(&handedToDecode, request);
        else
            Release(request);
    }
    while (GroupRequest* request = groupRequests.first) {
        Unlink(&groupRequests, request);
        delete request;
    }
}

// Takes over the bytes the worker read. They go to the request if it is still queued and are freed
// otherwise.
void TextureLoadManager::OnFileRead(uint8_t* data, uint32_t size, void* requestId) {
    ManagerLock lock;
    TextureRequest* request = g_TextureLoadManager.FindTextureRequestById(
        static_cast<int32_t>(reinterpret_cast<uintptr_t>(requestId)));
    if (request == nullptr) {
        MemoryManager_Free(data);
        return;
    }
    if (data != nullptr && size != 0) {
        request->data.store(data);
        request->dataSize.store(size);
        // Stored last, after the bytes and their size, because the state is what lets the next
        // step use them. A prefetch goes on to a worker decode, a plain load to the main thread.
        request->state.store(request->prefetch ? 3 : 5);
    } else {
        MemoryManager_Free(data);
        // An empty file counts as a failed read. The record is not touched from here; the
        // request's next step marks it.
        request->state.store(12);
    }
}

void TextureLoadManager::OnDecodeDone(uint8_t* pixels, int width, int height, uint64_t requestId) {
    ManagerLock lock;
    TextureLoadManager& manager = g_TextureLoadManager;
    TextureRequest* request = manager.FindTextureRequestById(static_cast<int32_t>(requestId));
    // No queued request has this id, so the pixels have no taker. If the request was cleared
    // during the decode, its source bytes can be freed now that the worker has finished.
    if (request == nullptr) {
        MemoryManager_Free(pixels);
        for (TextureRequest* cleared = manager.handedToDecode.first; cleared != nullptr;
             cleared = cleared->next)
            if (cleared->id == static_cast<int32_t>(requestId)) {
                Unlink(&manager.handedToDecode, cleared);
                Release(cleared);
                break;
            }
        return;
    }
    if (pixels != nullptr) {
        request->pixels.store(pixels);
        request->pixelWidth.store(width);
        request->pixelHeight.store(height);
        request->state.store(6);
    } else {
        // The source bytes stay in the request and go when Update releases it.
        request->state.store(13);
    }
}

// Makes sure a load is under way and tells whether the page can be drawn now. An asynchronous load
// usually still answers false on the call that starts it.
bool GR_Texture_EnsureLoaded(int id, bool answerTrue, bool forced, bool synchronous, bool throughGroup) {
    CTexture* record = GR_Texture_GetInfo(id);
    if (record == nullptr) return false;
    TextureLoadManager& manager = g_TextureLoadManager;
    bool resident = record->Resident();
    // With automatic loading off, only forced calls and pages of internal groups start a load;
    // others just learn the current state.
    if (!forced && !record->internalGroup && !manager.automatic) return answerTrue || resident;
    const bool asynchronous = !synchronous && manager.asynchronousByDefault;
    const TextureGroup* group = TextureGroup_Get(record->group);
    // A group of load type 1 is requested as a whole, so the first page drawn brings in its
    // neighbours. A plain load already queued does not stop this, because the request made here is
    // a prefetch.
    if (throughGroup && group != nullptr && group->loadType == 1) {
        if (group->loaded) {
            resident = true;
        } else if (!manager.HasGroupRequest(record->group, true)) {
            OwnedGroupRequest request(NewGroupRequest(record->group, true));
            manager.ProcessGroupRequest(request.get(), asynchronous);
            if (asynchronous) request.release();
            resident = record->Resident();
        }
    } else if (!resident) {
        bool queued = false;
        {
            ManagerLock lock;
            // Draws ask again while a page is loading; without this search each of them would
            // queue another request for it.
            for (TextureRequest* request = manager.textureRequests.first; request != nullptr && !queued;
                 request = request->next)
                queued = request->texture == id && request->prefetch;
        }
        if (!queued) {
            OwnedTextureRequest request(NewTextureRequest(id, true));
            manager.ProcessRequest(request.get(), asynchronous);
            if (asynchronous) request.release();
            resident = record->Resident();
        }
    }
    // With answerTrue set, false is left for an id that has no record.
    return answerTrue || resident;
}

// Looks for something to draw in a fixed order: the page itself, the first texture of the default
// sprite, then the fallback entry's texture. Null when none of them is resident. A caller passing
// answerTrue gets the record back without a substitute, resident or not.
CTexture* GR_Texture_Get(int id, bool answerTrue, bool forced, bool synchronous, bool throughGroup) {
    CTexture* record = GR_Texture_GetInfo(id);
    if (record == nullptr) return nullptr;
    if (GR_Texture_EnsureLoaded(id, answerTrue, forced, synchronous, throughGroup)) return record;
    if (record->Resident()) {
        DebugConsole().Output("State error for texture %d\n", id);
        return record;
    }
    const TextureLoadManager& manager = g_TextureLoadManager;
    if (manager.defaultSprite >= 0 && manager.link.spriteFirstTexture != nullptr) {
        const int substitute = manager.link.spriteFirstTexture(manager.defaultSprite);
        if (substitute >= 0) {
            // The answer is ignored because Borrow checks residency itself. The call is forced so
            // that the substitute loads even with automatic loading off.
            GR_Texture_EnsureLoaded(substitute, true, true, false, false);
            if (CTexture* borrowed = Borrow(record, substitute)) return borrowed;
        }
    }
    if (const TexturePageEntry* fallback = Texture_FallbackEntry()) {
        const int substitute = fallback->texture;
        if (GR_Texture_EnsureLoaded(substitute, false, true, false, false))
            if (CTexture* borrowed = Borrow(record, substitute)) return borrowed;
    }
    return nullptr;
}

DeviceTexture* GR_Texture_GetD3D(int id) {
    const CTexture* record = GR_Texture_Get(id, false, false, false, true);
    // A borrowed texture belongs to another page, so the caller gets null instead of the
    // substitute's device texture.
    return record != nullptr && !record->borrowed ? record->texture : nullptr;
}

void GR_Texture_Preload(int id) {
    // The record is fetched only once the page is ready, so preloading a page that is still on its
    // way does not give it a substitute.
    if (GR_Texture_EnsureLoaded(id, false, false, false, true)) GR_Texture_Get(id, false, false, false, true);
}
