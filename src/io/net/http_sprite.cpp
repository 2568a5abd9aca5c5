/*
 * Downloads a sprite's image with a GET request that carries the sprite's record as its user data.
 * When the request ends, a callback passes the bytes on for decoding and fills the event's map;
 * the clean-up callback frees the record.
 */
#include "io/net/http_sprite.h"

#include "builtins/ds/ds_map.h"
#include "io/net/http_request.h"
#include "sprite/sprite_circle_frame.h"
#include "sprite/sprite_table.h"

namespace {

constexpr int32_t kImageKind = 60;

int32_t OnPlaceholderDone(HTTP_REQ_CONTEXT* entry, void* record, int32_t* asyncMap) {
    if (entry->status == 200) return HttpSprite_Done(entry, record, asyncMap);
    // A circle that memory refuses leaves the sprite as the failed download left it: without frames.
    (void)Sprite_AddCircleFrame(static_cast<const SpriteAsyncRecord*>(record)->index);
    *asyncMap = -1;
    return kImageKind;
}

} // namespace

int32_t HttpSprite_Done(HTTP_REQ_CONTEXT* entry, void* user, int32_t* asyncMap) {
    const auto* record = static_cast<const SpriteAsyncRecord*>(user);
    // The map's "status" tells whether bytes came and were accepted, not the HTTP result: a 404
    // with a 500-byte page skips decoding and gives 0, while a 200 with no bytes gives -1.
    const int32_t received = entry->bytesReceived;
    // Bytes that do not become the sprite's frames (memory refused included) report a failed status.
    const bool decoded = entry->status != 200 || received <= 0 ||
                         Sprite_AddAsyncDecode(record, entry->data, static_cast<uint32_t>(received), entry->url);
    *asyncMap = DsMap_CreateFromPairs(4, "filename", 0.0, entry->url, "id", static_cast<double>(record->index), nullptr,
                                      "http_status", static_cast<double>(entry->status.load()), nullptr, "status",
                                      received > 0 && decoded ? 0.0 : -1.0, nullptr);
    return kImageKind;
}

void HttpSprite_Cleanup(HTTP_REQ_CONTEXT* entry) {
    Sprite_AsyncContextFree(static_cast<SpriteAsyncRecord*>(entry->userData));
    entry->userData = nullptr;
}

bool HttpSprite_StartDownload(const char* address, SpriteAsyncRecord* record, bool placeholder) {
    HTTP_EnableLogging();
    // Tested here because LoadSave_HttpGet returns an id even when the service cannot be opened;
    // on false no request has taken the record.
    if (!HTTP_OpenService()) return false;
    // From here the request owns the record: if its thread cannot start, the clean-up has already
    // freed it, and the answer is still true.
    LoadSave_HttpGet(address, placeholder ? OnPlaceholderDone : HttpSprite_Done, HttpSprite_Cleanup, record);
    return true;
}
