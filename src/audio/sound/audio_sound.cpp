/*
 * Fills and tears down a single sound object. Loading a record only sets fields: the sample data
 * and the device buffer stay empty for other code to bind and prepare, and the destructor releases
 * the two owned texts and any device buffer.
 */
#include "audio/sound/audio_sound.h"

#include "audio/device/al.h"
#include "base/memory/memory_manager.h"
#include "runtime/values/compiled_code.h"

cAudio_Sound::cAudio_Sound() {
    gain.Init(1.0f);
}

cAudio_Sound::~cAudio_Sound() {
    MemoryManager_Free(fileName);
    MemoryManager_Free(path);
    // The -1 of a fresh sound and the 0 of a loaded record name no buffer, so neither reaches the
    // device.
    if (deviceBuffer > 0 && alIsBuffer(static_cast<uint32_t>(deviceBuffer))) {
        const uint32_t id = static_cast<uint32_t>(deviceBuffer);
        alDeleteBuffers(1, &id);
    }
    deviceBuffer = -1;
    queueVoice = nullptr;
}

void cAudio_Sound::LoadFromRecord(const char* name, int32_t kind, float volume, int32_t groupId,
                                  int32_t index) {
    MemoryManager_Free(fileName);
    fileName = name != nullptr ? VM_StrDup(name) : nullptr;
    gain.Init(volume);
    pitch = 1.0f;
    audioIndex = index;
    data = nullptr;
    deviceBuffer = 0;
    length = -1.0f;
    sampleRate = 0;
    totalSamples = 0;
    channels = 1;
    startPosition = 0.0f;
    group = groupId;
    // Codes 1..100 stream from the sound's file; 102 is Ogg in memory; 103 is Ogg decoded whole when
    // prepared; anything else is a RIFF WAVE image.
    streamed = kind > 0 && kind <= 100;
    // Kind 50 sets streamed and compressed, 102 compressed alone, 103 decompressOnLoad alone, and
    // 0 or 101 none of the three.
    compressed = kind > 0 && (kind <= 100 || kind == 102);
    decompressOnLoad = kind == 103;
    compressedData = nullptr;
    compressedLength = 0;
    MemoryManager_Free(path);
    path = nullptr;
}
