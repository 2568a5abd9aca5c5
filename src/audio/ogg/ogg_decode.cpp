// Whole-sound work on a temporary channel: the stream information of a sound and the decode of a
// decompress-on-load sound into one device buffer.
#include "audio/audio_system.h"
#include "audio/device/al.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/sound/audio_groups.h"
#include "audio/sound/audio_sound.h"
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "runtime/values/compiled_code.h"
#include "storage/load_save.h"
#include "storage/save_path.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int64_t kInvalidArgument = -131;
constexpr size_t kPathBytes = 1024;
constexpr int64_t kDecodeStep = 0x4000;
constexpr int64_t kFirstBlock = 0x10000;

} // namespace

bool Ogg_ResolveStreamPath(cAudio_Sound* sound, bool say) {
    if (sound->path != nullptr) return true;
    char path[kPathBytes] = {};
    LoadSave_MakeBundlePath(path, sizeof path, sound->fileName);
    if (path[0] == '\0' || !LoadSave_BundleFileExists(sound->fileName)) {
        if (say)
            DebugConsole().Output("can't find file for %s at %s\n",
                                  sound->fileName != nullptr ? sound->fileName : "", path);
        return false;
    }
    sound->path = VM_StrDup(path);
    sound->pathInside = LoadSave_SaveAreaPathOf(path);
    return true;
}

namespace {

bool Open(SOggChannel& channel, cAudio_Sound* sound) {
    channel.sound = sound;
    return sound->streamed ? channel.OpenFile(nullptr) : channel.OpenMemory(nullptr) == 0;
}

} // namespace

void COggAudio::ReadSoundInfo(cAudio_Sound* sound) {
    if (sound->streamed && !Ogg_ResolveStreamPath(sound, true)) return;
    SOggChannel channel;
    if (!Open(channel, sound)) return;
    const vorbis_info* info = ov_info(&channel.decoder, -1);
    const int64_t total = ov_pcm_total(&channel.decoder, -1);
    if (info == nullptr || info->rate <= 0) return;
    sound->length =
        total == kInvalidArgument ? 0.0f : static_cast<float>(total) / static_cast<float>(info->rate);
    sound->sampleRate = static_cast<int32_t>(info->rate);
    sound->channels = info->channels;
    sound->totalSamples = total;
}

void COggAudio::EnsureSoundInfo(cAudio_Sound* sound) {
    // A sound of a group not loaded has no data; while the group loads, its thread writes the record.
    if (!g_AudioGroupTable.IsLoaded(sound->group)) return;
    if (sound->streamed && !Ogg_ResolveStreamPath(sound, false)) return;
    ReadSoundInfo(sound);
}

int32_t DecompressOgg(cAudio_Sound* sound) {
    if (sound->compressedData == nullptr || sound->compressedLength <= 0) return 0;
    const char* name = sound->fileName != nullptr ? sound->fileName : "";
    DebugConsole().Output("Decoding ogg %s ...\n", name);
    SOggChannel channel;
    channel.sound = sound;
    if (const int result = channel.OpenMemory(nullptr); result != 0) {
        DebugConsole().Output("Error %d opening ogg stream for %s\n", result, name);
        return 0;
    }
    const vorbis_info* info = ov_info(&channel.decoder, -1);
    if (!channel.HasPlayableChannels()) {
        DebugConsole().Output(kOggChannelsRefused, name, info != nullptr ? info->channels : 0);
        return 0;
    }
    const int64_t total = ov_pcm_total(&channel.decoder, -1);
    const int64_t size = total * (info->channels == 1 ? 2 : 4);
    // The block grows with what is really decoded, so a file that claims more than it holds costs no
    // more memory than its data.
    int64_t capacity =
        std::min<int64_t>(size, std::max<int64_t>(kFirstBlock, int64_t{sound->compressedLength} * 16));
    // Owned here until the device buffer takes it: a refusal raised on the way frees it.
    MemoryManagerPtr<uint8_t> block(size > 0 && size <= INT32_MAX
                                        ? static_cast<uint8_t*>(MemoryManager_Alloc(
                                              static_cast<size_t>(capacity), __FILE__, __LINE__, true))
                                        : nullptr);
    if (block == nullptr) {
        DebugConsole().Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n",
                              static_cast<int32_t>(size), name);
        return 0;
    }
    int64_t decoded = 0;
    while (decoded < size) {
        if (decoded == capacity) {
            capacity = std::min(size, capacity * 2);
            auto* grown = static_cast<uint8_t*>(
                MemoryManager_Realloc(block.get(), static_cast<size_t>(capacity), __FILE__, __LINE__));
            if (grown == nullptr) break;
            (void)block.release(); // the reallocation took the old block
            block.reset(grown);
        }
        int bitstream = 0;
        const int wanted = static_cast<int>(std::min<int64_t>(capacity - decoded, kDecodeStep));
        const long result =
            ov_read(&channel.decoder, reinterpret_cast<char*>(block.get() + decoded), wanted, &bitstream);
        if (result < 0) DebugConsole().Output("ov_read error: %ld\n", result);
        if (result <= 0) break;
        decoded += result;
    }
    if (decoded != size)
        DebugConsole().Output("Ogg unexpected decompressed size: %d (expected: %d)\n",
                              static_cast<int32_t>(decoded), static_cast<int32_t>(size));
    uint32_t buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, block.get(),
                 static_cast<int32_t>(decoded), static_cast<int32_t>(info->rate));
    if (Audio_CheckError("DecompressOgg: alBufferData") != AL_NO_ERROR || buffer == 0) {
        // A refused buffer does not take the samples: both go.
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    // The buffer refers to the samples; the caller makes it their owner.
    (void)block.release();
    return static_cast<int32_t>(buffer);
}
