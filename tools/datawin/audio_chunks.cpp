/*
 * Writes sound records, their data and their groups as chunks, and builds WAV images in memory to
 * serve as that data. Each chunk opens with a list of record positions, filled in as the records
 * are written. The same data writer serves the main file and a separate group file.
 */
#include "datawin/audio_chunks.h"

#include <cstring>

void DataWin_WriteSounds(CDataWinWriter& w, const std::vector<SoundInfo>& sounds) {
    w.BeginChunk("SOND");
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(sounds.size()));
    for (const SoundInfo& sound : sounds) {
        if (sound.empty) {
            // Steps over the slot without writing a record, so the sounds after it keep their
            // indices.
            ++list.next;
            continue;
        }
        w.EntryHere(list);
        w.String(sound.name);
        w.I32(sound.kind);
        w.U32(0);
        w.String(sound.fileName);
        w.U32(0);
        w.F32(sound.volume);
        w.U32(0);
        w.I32(sound.group);
        w.I32(sound.audioIndex);
    }
    w.EndChunk();
}

void DataWin_WriteAudioData(CDataWinWriter& w, const std::vector<std::vector<uint8_t>>& entries) {
    w.BeginChunk("AUDO");
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(entries.size()));
    for (const std::vector<uint8_t>& entry : entries) {
        // Padding has to come before the entry is registered, or the list would point at the
        // padding instead of the length word.
        w.Align(4);
        w.EntryHere(list);
        w.U32(static_cast<uint32_t>(entry.size()));
        w.Bytes(entry.data(), entry.size());
    }
    w.EndChunk();
}

void DataWin_WriteAudioGroups(CDataWinWriter& w, const std::vector<std::string>& names) {
    w.BeginChunk("AGRP");
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(names.size()));
    for (const std::string& name : names) {
        w.EntryHere(list);
        w.String(name);
    }
    w.EndChunk();
}

std::vector<uint8_t> DataWin_MakeAudioGroupFile(const std::vector<std::vector<uint8_t>>& entries) {
    CDataWinWriter w;
    DataWin_WriteAudioData(w, entries);
    return w.Finish();
}

namespace {

// Writes the low bytes of value, least significant first, whatever the host's byte order; 44100 in
// four bytes is 44 AC 00 00.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(tag[i]));
}

} // namespace

std::vector<uint8_t> DataWin_MakeWav(int32_t channels, int32_t rate, int32_t bits,
                                     const std::vector<uint8_t>& samples, int32_t formatTag) {
    // Bytes per sample frame: two channels of 16 bits give 4, and at a rate of 44100 the byte rate
    // below is 176400.
    const uint32_t blockAlign = static_cast<uint32_t>(channels * bits / 8);
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk, 8 for
    // the data header, then the samples, so 100 sample bytes give 136.
    Put(out, static_cast<uint32_t>(4 + 8 + 16 + 8 + samples.size()), 4);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put(out, 16, 4);
    Put(out, static_cast<uint32_t>(formatTag), 2);
    Put(out, static_cast<uint32_t>(channels), 2);
    Put(out, static_cast<uint32_t>(rate), 4);
    Put(out, static_cast<uint32_t>(rate) * blockAlign, 4);
    Put(out, blockAlign, 2);
    Put(out, static_cast<uint32_t>(bits), 2);
    PutTag(out, "data");
    Put(out, static_cast<uint32_t>(samples.size()), 4);
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}
