/*
 * Builds ds maps that describe the listener and the recorders for scripts. Each call makes a new
 * map and keeps no record of its id, so destroying it is up to whoever receives it. An answer of
 * -1 means that no map was made.
 */
#include "audio/builtins/audio_maps.h"

#include "audio/audio_listener.h"
#include "audio/audio_script_link.h"
#include "audio/recording/recording.h"
#include "base/console/console.h"
#include "builtins/ds/ds_map.h"

int32_t Audio_GetListenerData(int32_t index) {
    const AudioListener* l = index == 0 ? Audio_GetListener() : nullptr;
    if (l == nullptr) return -1;
    // The leading 12 must match the number of key, number, text groups that follow; a null text
    // makes the number the value.
    return DsMap_CreateFromPairs(
        12, "x", double{l->position[0]}, nullptr, "y", double{l->position[1]}, nullptr, "z",
        double{l->position[2]}, nullptr, "vx", double{l->velocity[0]}, nullptr, "vy", double{l->velocity[1]},
        nullptr, "vz", double{l->velocity[2]}, nullptr, "lookat_x", double{l->lookAt[0]}, nullptr, "lookat_y",
        double{l->lookAt[1]}, nullptr, "lookat_z", double{l->lookAt[2]}, nullptr, "up_x", double{l->up[0]},
        nullptr, "up_y", double{l->up[1]}, nullptr, "up_z", double{l->up[2]}, nullptr);
}

int32_t Audio_GetListenerInfo(int32_t index) {
    if (index != 0) return -1;
    return DsMap_CreateFromPairs(3, "name", 0.0, "default", "mask", 1.0, nullptr, "index", 0.0, nullptr);
}

int32_t Audio_GetRecorderInfo(int32_t index) {
    // With two recorders, index 3 is refused here, while index 2 goes on to the lookup, where a
    // null record gives the other message.
    if (index < 0 || index > Audio_GetRecorderListLength()) {
        DebugConsole().Output("audio_get_recorder_info: device %d not available\n", index);
        return -1;
    }
    const SRecordingDevice* device = Audio_GetRecorder(index);
    if (device == nullptr) {
        DebugConsole().Output("audio_get_recorder_info: device %d no longer attached\n", index);
        return -1;
    }
    // The name is the one text value here, so its number is a mere filler.
    return DsMap_CreateFromPairs(5, "name", 0.0, device->name, "index", static_cast<double>(index), nullptr,
                                 "data_format", static_cast<double>(kAudioDataS16), nullptr, "sample_rate",
                                 static_cast<double>(kAudioRecordingRate), nullptr, "channels", 0.0, nullptr);
}
