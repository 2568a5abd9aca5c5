/*
 * Hands the lower layers function pointers into the asynchronous queue, the HTTP code and the
 * extension services, so that they can call upward. The gamepad and video hooks run later: each
 * builds a ds_map and posts it under its event number.
 */
#include "io/io_install.h"

#include "builtins/ds/ds_map.h"
#include "gfx/video/video_player.h"
#include "input/gamepad/gamepad.h"
#include "input/input_step.h"
#include "io/async_queue.h"
#include "io/extension_link.h"
#include "io/input_recorder.h"
#include "io/io_integrity.h"
#include "io/net/http_sprite.h"
#include "sprite/sprite_table.h"

namespace {

constexpr int32_t kVideoEvent = 70;
constexpr int32_t kSystemEvent = 75;

void PostPadEvent(const char* eventType, int32_t slot) {
    // Each pair is a name, a number and a text; the slot travels as the number, with a null text.
    Async_PostDSMapEvent(DsMap_CreateFromPairs(2, "event_type", 0.0, eventType, "pad_index",
                                               static_cast<double>(slot), static_cast<const char*>(nullptr)),
                         kSystemEvent);
}

void PostVideoEvent(const char* type) {
    Async_PostDSMapEvent(DsMap_CreateFromPairs(1, "type", 0.0, type), kVideoEvent);
}

} // namespace

void Io_Install() {
    Io_AddIntegrityFamilies();
    IO_SetRecorderStep(IO_Recorder_Step);
    Gamepad_SetEventPoster(PostPadEvent);
    VideoLink video;
    video.postEvent = PostVideoEvent;
    Video_SetLink(video);
    Sprite_SetDownloadStart(HttpSprite_StartDownload);
    Extension_SetServices(Io_ExtensionServices());
}
