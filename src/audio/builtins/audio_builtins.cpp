/*
 * Registers the audio built-ins family by family, each through its own function, and posts the
 * status event of start-up.
 */
#include "audio/builtins/audio_builtins.h"

#include "builtins/ds/ds_map.h"
#include "io/async_queue.h"

namespace {

constexpr int32_t kSystemEvent = 75;

} // namespace

void Audio_RegisterFunctions() {
    Audio_RegisterSystemFunctions();
    Audio_RegisterPlayFunctions();
    Audio_RegisterEmitterFunctions();
    Audio_RegisterStreamFunctions();
    Audio_RegisterTrackFunctions();
    Audio_RegisterSyncGroupFunctions();
    Audio_RegisterBufferSoundFunctions();
    Audio_RegisterRecordingFunctions();
    Audio_RegisterGroupFunctions();
    Audio_RegisterBusFunctions();
    Audio_RegisterDebugFunction();
}

void Audio_PostSystemStatus() {
    // Each pair is a key, a number and a text; where a text is given it becomes the value and the
    // 0.0 beside it is not used.
    const int32_t map =
        DsMap_CreateFromPairs(2, "event_type", 0.0, "audio_system_status", "status", 0.0, "available");
    Async_PostDSMapEvent(map, kSystemEvent);
}
