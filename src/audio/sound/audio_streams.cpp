/*
 * Makes and retires sounds that play from a file on disk. Creation resolves the path, takes the
 * lowest empty slot of the stream table and returns an id built from it. Destruction only stops
 * the voices and marks the sound, which keeps its slot until it is freed elsewhere.
 */
#include "audio/sound/audio_streams.h"

#include "audio/sound/sound_table.h"
#include "audio/voice/noise.h"
#include "base/console/console.h"
#include "runtime/values/compiled_code.h"
#include "storage/load_save.h"
#include "storage/save_path.h"

#include <memory>

namespace {

constexpr size_t kPathBytes = 2048;
// Stream ids run from 300000 up to, not including, the first voice id.
constexpr int64_t kStreamSlots = kVoiceIdBase - kStreamBase;

} // namespace

int32_t Audio_CreateStream(const char* name) {
    char path[kPathBytes] = {};
    if (name != nullptr && LoadSave_SaveFileExists(name))
        LoadSave_MakeSavePath(path, sizeof path, name);
    else if (name != nullptr && LoadSave_BundleFileExists(name))
        LoadSave_MakeBundlePath(path, sizeof path, name);
    // The path is still empty when the name is null or neither place has the file.
    if (path[0] == '\0') {
        DebugConsole().Output("audio_create_stream : could not file file '%s'\n",
                              name != nullptr ? name : "");
        return -1;
    }
    // With slots 0 and 2 taken, slot 1 is used and the id is 300001. A slot equal to the length
    // means the table must grow.
    int64_t slot = 0;
    while (slot < g_StreamSounds.Length() && g_StreamSounds.Get(slot) != nullptr)
        ++slot;
    if (slot >= kStreamSlots) {
        DebugConsole().Output("audio_create_stream : no stream id is free for '%s'\n", name);
        return -1;
    }
    // Made whole aside, then listed: a refusal on the way keeps neither the record nor its texts.
    auto stream = std::make_unique<cAudio_Sound>();
    stream->fileName = VM_StrDup(path);
    stream->path = VM_StrDup(path);
    if (stream->fileName == nullptr || stream->path == nullptr) return -1;
    stream->pathInside = LoadSave_SaveAreaPathOf(path);
    stream->streamed = true;
    stream->compressed = true;
    stream->deviceBuffer = 0;
    stream->channels = 1;
    // Growth comes before release(), so a refusal still leaves the sound to the unique_ptr, which
    // frees it.
    if (slot == g_StreamSounds.Length() && !g_StreamSounds.SetLength(slot + 1)) return -1;
    g_StreamSounds.Set(slot, stream.release());
    return kStreamBase + static_cast<int32_t>(slot);
}

int32_t Audio_DestroyStream(int32_t id) {
    if (!Audio_IsStreamId(id)) {
        DebugConsole().Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    cAudio_Sound* stream = g_StreamSounds.Get(id - kStreamBase);
    // Read straight from the table, not through Audio_GetSound, so a stream already marked is
    // still found and a second call returns 1 again.
    if (stream == nullptr) return -1;
    for (int64_t i = 0; i < g_Voices.Length(); ++i)
        if (CNoise* voice = g_Voices.Get(i); voice->soundId == id) Audio_StopVoice(voice, true);
    stream->destroyPending = true;
    return 1;
}
