// TextureLoadManager: texture pages that live outside the game data file, in texture group files beside
// it, are read, decoded and made into device textures when something wants to draw them. The manager
// keeps two queues of load requests (single pages and whole groups), advances each request once per frame
// on the main thread (Update), lets the job workers read files and decode PNG and engine-format pages, and
// answers for every draw whether a texture is resident. While a page is not resident, drawing shows a
// substitute: the first frame of a default sprite chosen by the game, or the embedded fallback texture.
//
// Texture request states: 0 new, 1 find the file, 2 reading (waits for a worker), 3 start decoding,
// 4 decoding (waits for a worker), 5 make the device texture, 6 decoded by a worker, 7 push to the GPU,
// 8 done, 9 cancelled, 10 finished (removed by the next Update), 11 no texture, 12 read failed, 13 decode
// failed. Workers move a request only from 2 to 3, 5 or 12 and from 4 to 6 or 13.
// Group request states: 0 new, 1 waiting for its pages, 2 done, 3 cancelled, 4 finished, 5 invalid group,
// 6 group failed.
//
// Page files: "%s/%s_%d%s" (group directory, group name, number in group, extension), "%s_%d%s" for a
// group without a directory, "texture_%d.qxtex" (page index) for a page outside any group; the save area
// is tried first, then the game's folder (read on a job worker for an asynchronous request). A name that
// does not fit in 260 bytes is refused (the read fails), never cut short.
//
// Threads: the lists, the records and the flags belong to the main thread. Workers run only OnFileRead
// and OnDecodeDone, which take the "TextureLoadMutex", find the request by id and store data, pixels and
// the new state; the main thread holds the mutex while it walks or searches the lists and links or
// unlinks a request.
#pragma once

#include "base/numbers/counters.h"
#include "base/threads/mutex.h"

#include <atomic>
#include <cstdint>

class JobWorkerPool;
struct CTexture;

// How the manager finds the default sprite's texture; the sprites install it. Without it there is no
// default sprite.
struct TextureLoadLink {
    // The texture id of a sprite's first frame; -1 when the sprite does not exist.
    int (*spriteFirstTexture)(int sprite) = nullptr;
};

struct TextureRequest {
    int32_t id = 0;
    int32_t texture = -1;
    bool prefetch = false;
    char* fileName = nullptr;
    std::atomic<uint8_t*> data{nullptr};
    std::atomic<uint32_t> dataSize{0};
    std::atomic<uint8_t*> pixels{nullptr};
    std::atomic<int32_t> pixelWidth{0}, pixelHeight{0};
    int32_t decoder = 0; // 1 PNG, 2 the engine's page format
    std::atomic<int32_t> state{0};
    bool cancelled = false;
    CTexture* record = nullptr;
    TextureRequest* next = nullptr;
    TextureRequest* previous = nullptr;
};

struct GroupRequest {
    int32_t id = 0;
    int32_t group = -1;
    bool prefetch = false;
    int32_t state = 0;
    bool cancelled = false;
    GroupRequest* next = nullptr;
    GroupRequest* previous = nullptr;
};

template <typename Request> struct RequestList {
    Request* first = nullptr;
    Request* last = nullptr;
    int32_t count = 0;
};

// How the debug overlay lets the group panel draw: shadowed text, text widths and the line height.
struct GroupInfoPrinter {
    void (*print)(float x, float y, uint32_t shadow, uint32_t colour, const char* text);
    int (*textWidth)(const char* text);
    int lineHeight;
};

class TextureLoadManager {
  public:
    // Makes the mutex and remembers the job workers that decode pages (null: every page is decoded on
    // the main thread when its device texture is first made).
    void Init(JobWorkerPool* pool);

    // Once per frame in Draw: removes the texture requests finished in an earlier frame and advances the
    // others, then the same for the group requests.
    void Update();
    // One texture request's state machine: a synchronous call runs it to state 10, an asynchronous one
    // performs one step (queuing a new request on its first) and returns. True unless it ended badly.
    bool ProcessRequest(TextureRequest* request, bool asynchronous);
    // One group request's state machine, likewise to state 4. False when it ended badly.
    bool ProcessGroupRequest(GroupRequest* request, bool asynchronous);

    // Cancels every queued request of the group, with its pages' requests when asked.
    void CancelGroup(int group, bool alsoPages);
    // Cancels every queued request of the texture, with its group's requests when asked.
    void CancelTexture(int texture, bool alsoGroup);

    // texturegroup_load: false for an invalid index ("TextureLoadManager::LoadGroup(): Texture group with
    // index %d not found\n"), a group already loaded (and fetched when prefetch is asked) or one with a
    // queued request; otherwise a group request, which an asynchronous call leaves queued (false) and a
    // synchronous one completes: true when the group is then loaded (and fetched when asked).
    bool LoadGroup(int group, bool prefetch, bool asynchronous);
    // texturegroup_unload: cancels the group's requests, submits the batch, unloads every page of the
    // group and recomputes its status. False for an invalid index or a group held in the game data file.
    bool UnloadGroup(int group);
    // The debug overlay's texture group panel: every group whose name does not start with "__QX__" with
    // its status word.
    void DrawGroupInfo(const GroupInfoPrinter& printer);

    // Whether a group request of the group is queued (with prefetch set, when asked); takes the mutex.
    bool HasGroupRequest(int group, bool prefetchOnly);
    // The queued texture request of that id, or null (the caller holds the mutex).
    TextureRequest* FindTextureRequestById(int32_t id);

    // Releases every queued request (shut-down, relaunch and tests); a request whose page a worker is
    // decoding moves to handedToDecode, and the decode's completion releases it.
    void Clear();

    // Completions on the job workers; the read's user value is the request id.
    static void OnFileRead(uint8_t* data, uint32_t size, void* requestId);
    static void OnDecodeDone(uint8_t* pixels, int width, int height, uint64_t requestId);

    RequestList<TextureRequest> textureRequests;
    RequestList<GroupRequest> groupRequests;
    RequestList<TextureRequest> handedToDecode;
    bool automatic = true;
    bool asynchronousByDefault = true;
    bool debug = false; // the texture group panel was asked for by texturegroup_set_mode
    int32_t defaultSprite = -1;
    Mutex mutex;
    bool initialised = false;
    JobWorkerPool* pool = nullptr;
    TextureLoadLink link;
    CIdCounter textureRequestIds{0};
    CIdCounter groupRequestIds{0};
};

extern TextureLoadManager g_TextureLoadManager;

// Whether the texture can be drawn now; requests its page (or its group, when throughGroup and the
// group is loaded as a whole) when it is not resident. answerTrue makes every valid id answer true;
// forced loads even in explicit mode; synchronous completes the load before returning.
bool GR_Texture_EnsureLoaded(int id, bool answerTrue, bool forced, bool synchronous, bool throughGroup);
// The record, resident or showing a substitute (the default sprite's first frame, else the fallback
// texture, whose device texture it then borrows); null for an invalid id or when no substitute exists.
CTexture* GR_Texture_Get(int id, bool answerTrue, bool forced, bool synchronous, bool throughGroup);
// The texture's own device texture; null when it is not resident.
struct DeviceTexture;
DeviceTexture* GR_Texture_GetD3D(int id);
// Requests the texture and, when that answers true, makes its device objects now.
void GR_Texture_Preload(int id);
