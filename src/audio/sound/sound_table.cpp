/*
 * Owns the four sound tables and the asset names, fills the assets from loaded data and turns ids
 * into sounds. Audio_Load must run before Audio_WAVs, which walks the assets and points each one's
 * data into the image, so the image must outlive those pointers. Names sit in a parallel array
 * under the same index as their asset. An id is resolved by subtracting the base of its range:
 * 300002 is slot 2 of the streams.
 */
#include "audio/sound/sound_table.h"

#include "base/console/loader_console.h"
#include "base/containers/carray_memory.h"
#include "base/data/data_image.h"
#include "runtime/values/compiled_code.h"

#include <cstring>

cOwningArrayDelete<cAudio_Sound> g_SoundAssets;
cOwningArrayDelete<cAudio_Sound> g_BufferSounds;
cOwningArrayDelete<cAudio_Sound> g_PlayQueues;
cOwningArrayDelete<cAudio_Sound> g_StreamSounds;
// While false, Audio_WAVs moves every asset into group 0, whatever group its record names.
bool g_AudioGroupsPresent = false;

namespace {

cArrayMemory s_names;

// The index must lie within s_names.count; it is not checked here. The old name is freed first,
// and a null name leaves the entry empty.
void SetName(int32_t index, const char* name) {
    MemoryManager_Free(s_names.items[index]);
    s_names.items[index] = name != nullptr ? VM_StrDup(name) : nullptr;
}

// Every name is a copy of ours: free them before the table forgets them.
void ClearNames() {
    for (int32_t i = 0; i < s_names.count; ++i)
        SetName(i, nullptr);
    (void)cArrayMemory_SetLength(&s_names, 0); // a count of 0 frees
}

// slot is the id less the table's base, taken in 64 bits: an id near INT32_MIN lies below every base.
bool Holds(const cOwningArrayDelete<cAudio_Sound>& table, int64_t slot) {
    return slot >= 0 && slot < table.Length();
}

} // namespace

void Audio_Load(CDataReader& body) {
    LoaderConsole().Output("Audio_Load()\n");
    CDataImage& image = body.Image();
    const uint32_t count = body.Count(4);
    // Checked before anything is cleared, so a failed image leaves the earlier tables as they
    // were.
    if (image.Failed()) return;
    g_SoundAssets.Clear();
    ClearNames();
    if (!g_SoundAssets.SetLength(count) || !cArrayMemory_SetLength(&s_names, static_cast<int32_t>(count))) {
        image.SetFault("no memory for a table of %u sounds", count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = body.U32();
        if (image.Failed()) return;
        // The slot stays null and is not closed up, because a sound's index in the table is its
        // id.
        if (offset == 0) continue;
        CDataReader record = image.At(offset);
        const char* name = record.String();
        const int32_t kind = record.I32();
        record.Skip(4);
        const char* fileName = record.String();
        record.Skip(4);
        const float volume = record.F32();
        record.Skip(4);
        const int32_t group = record.I32();
        const int32_t audioIndex = record.I32();
        // One check covers all the reads above, before the sound is made, so a record cut short
        // leaves its slot and name empty.
        if (image.Failed()) return;
        auto* sound = new cAudio_Sound();
        sound->LoadFromRecord(fileName, kind, volume, group, audioIndex);
        g_SoundAssets.Set(i, sound);
        SetName(static_cast<int32_t>(i), name);
    }
}

void Audio_WAVs(CDataReader& body, int32_t group) {
    LoaderConsole().Output("Audio_WAVs()\n");
    CDataImage& image = body.Image();
    const uint32_t count = body.Count(4);
    const uint32_t first = body.Pos();
    if (image.Failed()) return;
    for (int64_t i = 0; i < g_SoundAssets.Length(); ++i) {
        cAudio_Sound* sound = g_SoundAssets.Get(i);
        if (sound == nullptr) continue;
        if (!g_AudioGroupsPresent) sound->group = 0;
        // Sounds of other groups keep their data pointers, so one group can be bound without
        // disturbing the rest.
        if (sound->group != group) continue;
        // Cleared first, so that a sound skipped below ends with no data, not with a pointer from
        // an earlier call.
        sound->data = nullptr;
        if (sound->audioIndex < 0 || static_cast<uint32_t>(sound->audioIndex) >= count) continue;
        // The offsets follow the count as 4-byte entries: audio index 3 is read at first + 12.
        const uint32_t offset = image.U32At(first + 4 * static_cast<uint32_t>(sound->audioIndex));
        if (offset == 0) continue;
        // The entry's length word and its bytes must lie inside the chunk.
        uint32_t length = 0;
        // Written with subtractions because offset + 4 + length could wrap in 32 bits; the two
        // range tests come first so that End() - offset cannot go below 0. With the chunk ending
        // at 1000 and an offset of 900, a length of up to 96 passes.
        const bool inside = offset >= body.Begin() && offset <= body.End() && body.End() - offset >= 4 &&
                            image.View().ReadU32(offset, &length) && body.End() - offset - 4 >= length;
        if (!inside) {
            image.SetFault("audio entry %d at %u does not lie inside the chunk %u..%u", sound->audioIndex,
                           offset, body.Begin(), body.End());
            return;
        }
        // Points at the length word, not at the first byte of sound.
        sound->data = image.Bytes() + offset;
    }
}

void Audio_FreeSounds() {
    g_SoundAssets.Clear();
    g_BufferSounds.Clear();
    g_PlayQueues.Clear();
    g_StreamSounds.Clear();
    ClearNames();
}

cAudio_Sound* Audio_GetSound(int32_t id) {
    // The asset count itself still belongs to the asset range, which decides it: Get answers null for
    // an index outside the table, so it resolves to nothing rather than to a later range.
    if (id >= 0 && id <= g_SoundAssets.Length()) return g_SoundAssets.Get(id);
    // Once Holds has accepted the 64-bit difference, the same subtraction in 32 bits cannot
    // overflow.
    if (Holds(g_BufferSounds, int64_t{id} - kBufferSoundBase)) return g_BufferSounds.Get(id - kBufferSoundBase);
    if (Holds(g_PlayQueues, int64_t{id} - kPlayQueueBase)) return g_PlayQueues.Get(id - kPlayQueueBase);
    if (Holds(g_StreamSounds, int64_t{id} - kStreamBase)) {
        cAudio_Sound* stream = g_StreamSounds.Get(id - kStreamBase);
        // A stream marked for destruction is still in the table but is hidden here, so callers
        // stop finding it before it is freed.
        return stream != nullptr && !stream->destroyPending ? stream : nullptr;
    }
    return nullptr;
}

bool Audio_IsQueueId(int32_t id) {
    // A test of the range alone: it is true even when no queue exists in that slot.
    return id >= kPlayQueueBase && id < kStreamBase;
}

bool Audio_IsStreamId(int32_t id) {
    return id >= kStreamBase && id < kVoiceIdBase;
}

int32_t Audio_FindSoundByName(const char* text) {
    int32_t found = -1;
    if (text == nullptr) return found;
    // The search does not stop at a match, so the last of several equal names wins: with the name
    // at 2 and 5, the answer is 5.
    for (int32_t i = 0; i < s_names.count; ++i)
        if (s_names.items[i] != nullptr && std::strcmp(s_names.items[i], text) == 0) found = i;
    return found;
}

const char* Audio_GetSoundName(int32_t index) {
    // The text still belongs to the table and lasts until the name is replaced or cleared; an
    // asset without a name gives null.
    return index >= 0 && index < s_names.count ? s_names.items[index] : nullptr;
}

int32_t Audio_GetSoundCount() {
    // Empty slots count too, so this is the upper bound for asset ids, not the number of sounds
    // present.
    return static_cast<int32_t>(g_SoundAssets.Length());
}
