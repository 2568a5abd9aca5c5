// cAudio_Sound: one sound of any kind (an asset of the data file, a buffer sound, a play queue or a
// stream) with its own gain and pitch, where its data lies and the device buffer made from it.
#pragma once

#include "audio/sound/audio_gain_ramp.h"
#include "storage/save_path.h"

#include <cstdint>

class CNoise;

class cAudio_Sound {
  public:
    cAudio_Sound();
    // Frees the texts and deletes a live device buffer.
    ~cAudio_Sound();
    cAudio_Sound(const cAudio_Sound&) = delete;
    cAudio_Sound& operator=(const cAudio_Sound&) = delete;

    // Fills the sound from a SOND record: file name, volume, audio index, group and the kind code's
    // flags. Nothing is bound or prepared.
    void LoadFromRecord(const char* fileName, int32_t kind, float volume, int32_t group, int32_t audioIndex);
    // Streamed or compressed: played through the Ogg layer.
    bool IsCompressed() const { return streamed || compressed; }
    // Starts this sound on the voice set up for it (voice/noise.cpp): a play queue's queued buffers, a
    // compressed sound through the Ogg layer, else the device buffer. False when it cannot start (no
    // device buffer, the Ogg layer refuses, -noaudio): the voice stays inactive and leaves its emitter.
    [[nodiscard]] bool Play(CNoise* voice);
    // Loop points in seconds (sound_loops.cpp): the start within 0 .. the loop range end, the end
    // within its lower bound (0 when t is not above 0, else the start) .. the length.
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    // The loop end when above 0, else the length.
    double GetLoopRangeEnd() const;

    char* fileName = nullptr; // owned
    AudioGainRamp gain;
    float pitch = 1.0f;
    double loopStart = 0.0;        // seconds
    double loopEnd = 0.0;          // 0: the end of the sound
    const uint8_t* data = nullptr; // a u32 length word, then that many bytes, inside a loaded image
    int32_t bufferIndex = 0;
    int32_t audioIndex = 0;
    int32_t deviceBuffer = -1; // only a value above 0 names a buffer
    bool streamed = false;
    bool compressed = false;
    bool decompressOnLoad = false;
    bool destroyPending = false;
    const uint8_t* compressedData = nullptr;
    int32_t compressedLength = 0;
    char* path = nullptr; // owned
    // Where path lies in the save area, decided on the main thread with path, so the stream thread
    // opens the file inside without reading the main thread's folders.
    SaveAreaPath pathInside;
    float length = 0.0f;  // seconds; 0 or less: not worked out yet
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t totalSamples = 0;
    float startPosition = 0.0f;
    int32_t group = 0;
    int32_t queueFormat = 0;
    int32_t queueChannels = 0;
    CNoise* queueVoice = nullptr; // not owned; a queue's voice, or the voice a buffer sound is queued on
    bool isQueue = false;
};
