// Sprites loaded from an "http://" or "https://" address: the download through an HTTP GET request and
// its completion, which decodes the image into the sprite and answers the image event (Other 60).
#pragma once

#include <cstdint>

class HTTP_REQ_CONTEXT;
struct SpriteAsyncRecord;

// Starts the download for the record (which the request then owns and frees with
// Sprite_AsyncContextFree); switches on the logging of request failures. With placeholder set, a
// download that does not answer 200 gives the sprite the placeholder circle and raises the event
// without a map. False when no request could start.
[[nodiscard]] bool HttpSprite_StartDownload(const char* address, SpriteAsyncRecord* record, bool placeholder);

// The completion: with status 200 and bytes, they are decoded into the record's sprite (JPEG, GIF or
// PNG by their first bytes); then the map {"filename": address, "id": sprite index, "http_status",
// "status": 0 when bytes arrived (and, with status 200, became the sprite's frames), else -1}.
// Answers 60.
int32_t HttpSprite_Done(HTTP_REQ_CONTEXT* entry, void* record, int32_t* asyncMap);
// The clean-up: frees the record.
void HttpSprite_Cleanup(HTTP_REQ_CONTEXT* entry);
