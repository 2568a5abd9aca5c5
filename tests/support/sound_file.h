// Sound tables for tests: PCM sample bytes, data files of sounds written with the data file writer,
// and their audio chunks read as the chunk walk does (the image is kept while the sounds point into it).
#pragma once

#include "audio/sound/audio_groups.h"
#include "audio/sound/sound_table.h"
#include "base/data/data_chunks.h"
#include "datawin/audio_chunks.h"
#include "datawin/image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace soundtest {

// bytes of a simple ramp pattern.
inline std::vector<uint8_t> Samples(size_t bytes) {
    std::vector<uint8_t> samples(bytes);
    for (size_t i = 0; i < bytes; ++i)
        samples[i] = static_cast<uint8_t>(i * 7);
    return samples;
}

inline std::vector<uint8_t> File(const std::vector<SoundInfo>& sounds,
                                 const std::vector<std::vector<uint8_t>>& data) {
    CDataWinWriter w;
    DataWin_WriteSounds(w, sounds);
    DataWin_WriteAudioData(w, data);
    return w.Finish();
}

// Reads the file's SOND, AGRP and AUDO chunks into the sound tables; null on a fault of the image.
inline std::unique_ptr<CDataImage> ReadSounds(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<CDataImage> image = DataWin_ToImage(bytes);
    Chunk_Walk(*image, [](uint32_t tag, uint32_t, CDataReader& body) {
        if (tag == ChunkTag("SOND")) Audio_Load(body);
        if (tag == ChunkTag("AGRP")) AudioGroup_Load(body);
        if (tag == ChunkTag("AUDO")) Audio_WAVs(body, 0);
    });
    return image;
}

} // namespace soundtest
