/*
 * Gives the audio engine the functions through which it reaches script buffers and tells scripts
 * what happened. Buffers are named by id and looked up again in each call, so an id without a
 * buffer is answered with false or passed over. An event is a ds map filled here and posted under
 * its event number. Where the engine has to know whether the event went out, the function answers
 * with a bool and takes back what it made on failure.
 */
#include "audio/builtins/audio_link.h"

#include "audio/audio_integrity.h"
#include "audio/audio_script_link.h"
#include "audio/sound/sound_table.h"
#include "builtins/assets/asset_lookup.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_nested.h"
#include "builtins/ds/ds_tables.h"
#include "io/async_queue.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"

#include <algorithm>
#include <new>
#include <vector>

// A script's format number goes to the engine unconverted, and a recorder's format goes back the
// same way, so both sides must use equal values.
static_assert(kAudioDataU8 == buffer_u8 && kAudioDataS16 == buffer_s16);

namespace {

constexpr int32_t kGroupLoadedEvent = 72;
constexpr int32_t kRecordingEvent = 73;
constexpr int32_t kPlaybackEvent = 74;

// On false, out is left as it was, so the caller must test the answer before reading it. On true,
// data is the buffer's own memory rather than a copy.
bool FindBuffer(int32_t id, AudioScriptBuffer* out) {
    const IBuffer* buffer = Buffer_GetFromIndex(id);
    if (buffer == nullptr) return false;
    out->data = buffer->data;
    out->usedSize = buffer->usedSize;
    out->grows = buffer->kind == buffer_grow;
    return true;
}

void HoldBuffer(int32_t id) {
    if (IBuffer* buffer = Buffer_GetFromIndex(id)) Audio_AddBufferRef(buffer);
}

// Pairs with one HoldBuffer of the same id. The last release can delete a buffer whose deletion
// was waiting.
void ReleaseBuffer(int32_t id) {
    if (IBuffer* buffer = Buffer_GetFromIndex(id)) Audio_ReleaseBufferRef(buffer);
}

int32_t NewBuffer(int32_t bytes) {
    return Buffer_Create(bytes, buffer_fast, 1);
}

void GroupLoaded(int32_t group) {
    const int32_t map = DsMap_CreateFromPairs(2, "type", 0.0, "audiogroup_load", "group_id",
                                              static_cast<double>(group), nullptr);
    Async_PostDSMapEvent(map, kGroupLoadedEvent);
}

// True means the event is queued and the buffer stays for the script. After false the recorded
// buffer no longer exists, so the caller must not go on using its id.
bool Recorded(int32_t bufferId, int32_t channel, int32_t bytes) {
    IBuffer* buffer = Buffer_GetFromIndex(bufferId);
    if (buffer == nullptr) return false;
    // The used size never passes the allocated size: 4000 bytes reported for a buffer of 3200 give
    // 3200.
    buffer->usedSize = std::min(bytes, buffer->size);
    int32_t map = -1;
    try {
        map = DsMap_CreateFromPairs(3, "buffer_id", static_cast<double>(bufferId), nullptr, "channel_index",
                                    static_cast<double>(channel), nullptr, "data_len", static_cast<double>(bytes),
                                    nullptr);
    } catch (...) {
        Buffer_DestroyIndex(bufferId);
        throw;
    }
    if (map < 0) {
        Buffer_DestroyIndex(bufferId);
        return false;
    }
    // A result whose entry memory refuses is dropped with its map (and its buffer, on the main thread).
    Async_PostDSMapEventWithBuffer(map, bufferId, kRecordingEvent);
    // The post returns no answer here, so the map's presence in the table shows whether the event
    // was kept. The inner block lets go of the ds lock before the buffer is destroyed.
    bool posted = false;
    {
        DsMutexLock ds;
        posted = DS_MapTable.Get(map) != nullptr;
    }
    // The post may already have destroyed the buffer; comparing the pointers keeps a different
    // buffer that now has the id from being destroyed.
    if (!posted && Buffer_GetFromIndex(bufferId) == buffer) Buffer_DestroyIndex(bufferId);
    return posted;
}

void QueueBufferReturned(int32_t queueId, int32_t bufferId, bool shutdown) {
    const int32_t map = DsMap_CreateFromPairs(3, "queue_id", static_cast<double>(queueId), nullptr,
                                              "buffer_id", static_cast<double>(bufferId), nullptr,
                                              "queue_shutdown", shutdown ? 1.0 : 0.0, nullptr);
    Async_PostDSMapEvent(map, kPlaybackEvent);
}

// The maps are made first and posted together: a refusal on the way leaves no map and no event.
bool QueueBuffersFreed(int32_t queueId, const int32_t* bufferIds, int32_t count) {
    std::vector<int32_t> maps;
    const auto destroyMade = [&maps] {
        DsMutexLock ds;
        for (const int32_t map : maps)
            DS_DestroyMap(map);
    };
    try {
        // With the room reserved first, push_back can't fail for lack of memory, so a map just
        // made is always in the list that destroyMade goes through.
        maps.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const int32_t map = DsMap_CreateFromPairs(3, "queue_id", static_cast<double>(queueId), nullptr,
                                                      "buffer_id", static_cast<double>(bufferIds[i]), nullptr,
                                                      "queue_shutdown", 1.0, nullptr);
            // A refused map shows as a negative id; throwing sends it down the same path as a
            // failed allocation, which destroys the maps made so far and answers false.
            if (map < 0) throw std::bad_alloc();
            maps.push_back(map);
        }
        // A throw from here destroys the whole list, so the call must take over either all the
        // maps or, when it throws, none.
        Async_PostScriptDSMapEvents(maps.data(), count, kPlaybackEvent);
    } catch (const std::bad_alloc&) {
        destroyMade();
        return false;
    } catch (...) {
        // Other exceptions get the same clean-up but go on to the caller, since false stands for
        // refused memory alone.
        destroyMade();
        throw;
    }
    return true;
}

} // namespace

void AudioBuiltins_Install() {
    AudioScriptLink link;
    link.findBuffer = FindBuffer;
    link.holdBuffer = HoldBuffer;
    link.releaseBuffer = ReleaseBuffer;
    link.newBuffer = NewBuffer;
    link.groupLoaded = GroupLoaded;
    link.recorded = Recorded;
    link.queueBufferReturned = QueueBufferReturned;
    link.queueBuffersFreed = QueueBuffersFreed;
    Audio_SetScriptLink(link);
    Asset_RegisterType(ASSET_SOUND, Audio_FindSoundByName, Audio_GetSoundName);
    Audio_AddIntegrityFamilies();
}

void Audio_AddBufferRef(IBuffer* buffer) {
    ++buffer->users;
}

// Goes through Buffer_EndUse instead of lowering the count directly, because that also carries out
// a waiting deletion. The buffer may be gone afterwards, so the pointer must not be used again.
void Audio_ReleaseBufferRef(IBuffer* buffer) {
    Buffer_EndUse(buffer);
}
