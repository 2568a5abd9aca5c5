// Writers of the audio chunks: the sounds ("SOND"), their data entries ("AUDO"), the audio groups
// ("AGRP"), and PCM RIFF WAVE images for the data entries.
#pragma once

#include "datawin/writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct SoundInfo {
    bool empty = false; // an empty slot of the list
    std::string name;
    int32_t kind = 101; // 101: a WAV image in memory
    std::string fileName;
    float volume = 1.0f;
    int32_t group = 0;
    int32_t audioIndex = 0;
};

// "SOND": a list of 36-byte sound records {name, kind, 0, file name, 0, volume, 0, group, audio index}.
void DataWin_WriteSounds(CDataWinWriter& w, const std::vector<SoundInfo>& sounds);
// "AUDO": a list of entries {u32 length, bytes}.
void DataWin_WriteAudioData(CDataWinWriter& w, const std::vector<std::vector<uint8_t>>& entries);
// "AGRP": a list of group records, each starting with its name (string field).
void DataWin_WriteAudioGroups(CDataWinWriter& w, const std::vector<std::string>& names);

// An audio group file ("audiogroup%d.dat"): a container whose first chunk is the AUDO list of the
// group's data entries.
std::vector<uint8_t> DataWin_MakeAudioGroupFile(const std::vector<std::vector<uint8_t>>& entries);

// A RIFF WAVE image: "fmt " with the format tag, channels, rate and bits given, then "data" with the
// samples (a valid PCM image with formatTag 1).
std::vector<uint8_t> DataWin_MakeWav(int32_t channels, int32_t rate, int32_t bits,
                                     const std::vector<uint8_t>& samples, int32_t formatTag = 1);
