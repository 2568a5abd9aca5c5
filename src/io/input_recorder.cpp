#include "io/input_recorder.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "base/numbers/random.h"
#include "builtins/ds/ds_map.h"
#include "input/input_state.h"
#include "io/async_queue.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/buffer/buffer_zlib.h"
#include "storage/load_save.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr int32_t kValuesPerDevice = 21;
constexpr int32_t kKeyboardValues = 773;
constexpr int32_t kEndMargin = 16;
constexpr int32_t kSeekStart = 0, kSeekEnd = 2;

InputRecorder g_recorder;

void WriteValue(IBuffer* buffer, int32_t type, double number) {
    RValue value;
    RValue_SetReal(&value, number);
    // hazards: no-script: a number encodes without script code.
    buffer->Write(type, &value);
}

// The recorded devices of the flags: first and one past the last.
void DeviceRange(int32_t flags, int32_t* first, int32_t* end) {
    *first = 0;
    *end = (flags & IO_RECORD_ALL_DEVICES) ? IO_DEVICE_COUNT : (flags & IO_RECORD_DEVICE0) ? 1 : 0;
}

// Visits every value of a frame of the current state in its order; Visit(int32_t& or uint8_t&).
template <typename Visit> void WalkFrame(int32_t flags, Visit&& visit) {
    IOCurrentState& state = g_IOState;
    int32_t first, end;
    DeviceRange(flags, &first, &end);
    for (int32_t device = first; device < end; ++device) {
        visit(state.deviceX[device]);
        visit(state.deviceY[device]);
        visit(state.mouseLastButton[device]);
        visit(state.mouseButton[device]);
        IOButtonFlags& buttons = state.buttons[device];
        for (int32_t b = 0; b < IO_BUTTON_COUNT; ++b) {
            visit(buttons.held[b]);
            visit(buttons.released[b]);
            visit(buttons.pressed[b]);
        }
        visit(state.wheelUp[device]);
        visit(state.wheelDown[device]);
    }
    if (flags & IO_RECORD_KEYBOARD) {
        visit(state.lastKey);
        visit(state.key);
        for (int32_t key = 0; key < IO_KEY_COUNT; ++key) {
            visit(state.keys.held[key]);
            visit(state.keys.released[key]);
            visit(state.keys.pressed[key]);
        }
        visit(state.anyKeyPressed);
        visit(state.anyKeyReleased);
        visit(state.anyKeyHeld);
    }
}

// A bounded little-endian reader over the play buffer's bytes: reads past the end give 0.
struct PlayReader {
    IBuffer* buffer;
    int32_t length; // the bytes the reads may reach

    int32_t S32() {
        const int64_t at = buffer->position;
        if (at < 0 || at + 4 > length) {
            buffer->position = length;
            return 0;
        }
        uint32_t value;
        std::memcpy(&value, buffer->data + at, 4);
        buffer->position += 4;
        return static_cast<int32_t>(value);
    }
    // The text up to its zero byte, or to the end when it has none; a new memory-manager copy, null
    // when memory refuses it.
    char* Text() {
        const int32_t at = buffer->position < 0 ? length : buffer->position;
        int32_t stop = at;
        while (stop < length && buffer->data[stop] != 0)
            ++stop;
        const size_t count = static_cast<size_t>(stop - at);
        char* text = static_cast<char*>(MemoryManager_Alloc(count + 1, __FILE__, __LINE__, true));
        if (text == nullptr) return nullptr;
        if (count > 0) std::memcpy(text, buffer->data + at, count);
        text[count] = 0;
        buffer->position = stop < length ? stop + 1 : length;
        return text;
    }
};

// Room in the record buffer for count more bytes at its position, grown as a grow buffer grows; false
// when memory refuses it, so that a header or frame is written whole or not at all.
bool MakeRoom(IBuffer* buffer, int64_t count) {
    const int64_t needed = static_cast<int64_t>(buffer->position) + count;
    if (needed <= buffer->size) return true;
    return buffer->Reallocate(std::max<int64_t>(needed, 2 * static_cast<int64_t>(buffer->size)));
}

// The bytes of the header with the text.
int64_t HeaderSize(const char* text) {
    return 4 * 22 + (text != nullptr ? static_cast<int64_t>(std::strlen(text)) : 1) + 1;
}

// False when the header's text could not be copied: the header is then not whole.
bool WriteHeader(IBuffer* buffer) {
    RandomState random;
    Random_SaveState(&random);
    WriteValue(buffer, buffer_s32, IO_RECORDING_VERSION);
    WriteValue(buffer, buffer_u32, random.seed);
    WriteValue(buffer, buffer_u32, random.index);
    for (const uint32_t word : random.words)
        WriteValue(buffer, buffer_u32, word);
    WriteValue(buffer, buffer_s32, g_recorder.headerWord);
    g_recorder.frameCountPosition = buffer->position;
    WriteValue(buffer, buffer_s32, 0);
    WriteValue(buffer, buffer_s32, g_recorder.deviceFlags);
    return buffer->WriteString(g_recorder.headerText) == kBufferDone;
}

// The recorder's buffer of that id while it is still the buffer of that serial, else null.
IBuffer* OwnBuffer(int32_t id, uint64_t serial) {
    return Buffer_GetWithSerial(id, serial);
}

// Destroys the recorder's buffer unless a script already did; the id is then -1.
void DestroyOwnBuffer(int32_t* id, uint64_t* serial) {
    if (*id >= 0) Buffer_DestroyWhenUnused(*id, *serial);
    *id = -1;
    *serial = 0;
}

void ReplacePlayBuffer(int32_t id) {
    DestroyOwnBuffer(&g_recorder.playBuffer, &g_recorder.playSerial);
    g_recorder.playBuffer = id;
    g_recorder.playSerial = Buffer_SerialAt(id);
}

// The recording's bytes, from the game's folder first, then the save area; null when neither reads (also
// when memory for its path is refused muted).
uint8_t* ReadRecording(const char* name, uint32_t* size) {
    try {
        if (uint8_t* bytes = LoadSave_ReadBundleFile(name, size)) return bytes;
        return LoadSave_ReadSaveFile(name, size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

InputRecorder& IO_Recorder() {
    return g_recorder;
}

int32_t IO_Record_FrameSize(int32_t deviceFlags) {
    int32_t first, end;
    DeviceRange(deviceFlags, &first, &end);
    return 4 * ((end - first) * kValuesPerDevice + ((deviceFlags & IO_RECORD_KEYBOARD) ? kKeyboardValues : 0));
}

void IO_Record_Start(int32_t deviceFlags) {
    TConsole& console = DebugConsole();
    if (g_recorder.playing) return console.Output("Input already playing back, can't record\n");
    if (g_recorder.recording) return console.Output("Input already recording, can't record\n");
    if (g_recorder.recordBuffer >= 0) return console.Output("Record buffer already set, can't record\n");
    g_recorder.recordBuffer = Buffer_Create(1024, buffer_grow, 1);
    g_recorder.recordSerial = Buffer_SerialAt(g_recorder.recordBuffer);
    g_recorder.recording = true;
    g_recorder.deviceFlags = deviceFlags;
    if (IBuffer* buffer = OwnBuffer(g_recorder.recordBuffer, g_recorder.recordSerial)) {
        // A header memory refuses leaves no record buffer, as when the buffer itself is refused.
        if (!MakeRoom(buffer, HeaderSize(g_recorder.headerText)) || !WriteHeader(buffer))
            DestroyOwnBuffer(&g_recorder.recordBuffer, &g_recorder.recordSerial);
    }
    // The saved count is this recording's, not one left by an earlier recording or a loaded one.
    g_recorder.frameCount.Set(0);
    g_recorder.framesDone = 0;
}

void IO_Record_Frame() {
    IBuffer* buffer = OwnBuffer(g_recorder.recordBuffer, g_recorder.recordSerial);
    if (buffer == nullptr) return DebugConsole().Output("Unable to find RecordBuffer, can't record frame\n");
    if (!MakeRoom(buffer, IO_Record_FrameSize(g_recorder.deviceFlags)))
        return DebugConsole().Output("Unable to grow RecordBuffer, frame not recorded\n");
    g_recorder.frameCount.Take();
    ++g_recorder.framesDone;
    WalkFrame(g_recorder.deviceFlags, [buffer](auto& field) { WriteValue(buffer, buffer_s32, field); });
}

void IO_Record_Save(const char* name) {
    g_recorder.recording = false;
    IBuffer* buffer = OwnBuffer(g_recorder.recordBuffer, g_recorder.recordSerial);
    if (buffer == nullptr) return DebugConsole().Output("Unable to find RecordBuffer, can't save recording\n");
    buffer->Seek(kSeekStart, g_recorder.frameCountPosition);
    WriteValue(buffer, buffer_s32, g_recorder.frameCount.Now());
    // The whole size is saved, the zero bytes past the last frame included.
    const int32_t end = buffer->Seek(kSeekEnd, 0);
    buffer->RaiseUsed(end);
    int32_t length = 0;
    uint8_t* compressed = buffer->Compress(0, end, &length);
    if (compressed == nullptr) return DebugConsole().Output("Unable to Compress buffer\n");
    bool written = false;
    try {
        written = LoadSave_WriteSaveFile(name, compressed, static_cast<uint32_t>(length));
    } catch (const std::bad_alloc&) {
        // The file's path refused muted: nothing was written.
    }
    MemoryManager_Free(compressed);
    // A recording the file did not take stays, to be saved again under another name.
    if (!written) return DebugConsole().Output("Unable to save recording %s\n", name);
    DestroyOwnBuffer(&g_recorder.recordBuffer, &g_recorder.recordSerial);
}

void IO_Playback_Load(const char* name) {
    uint32_t size = 0;
    // Owned from the read on: a load that raises the out-of-memory error frees the file's bytes too.
    MemoryManagerPtr<uint8_t> bytes(ReadRecording(name, &size));
    if (bytes == nullptr) return DebugConsole().Output("Unable to load file unable to playback input %s\n", name);
    IO_Playback_LoadBytes(bytes.get(), size);
}

void IO_Playback_LoadBytes(const uint8_t* bytes, uint32_t size) {
    int32_t length = 0;
    const int32_t count = size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
                              ? std::numeric_limits<int32_t>::max()
                              : static_cast<int32_t>(size);
    // Bytes that do not inflate, or a buffer memory refuses, leave the current playback as it is.
    uint8_t* inflated = Buffer_Inflate(bytes, count, std::numeric_limits<int32_t>::max(), &length);
    if (inflated == nullptr) return DebugConsole().Output("Unable to decompress input playback\n");
    const int32_t id = Buffer_CreateFromMemory(inflated, length, true, buffer_grow, 1);
    if (id < 0) return DebugConsole().Output("Unable to load input playback, out of memory\n");
    const uint64_t serial = Buffer_SerialAt(id);
    IBuffer* buffer = OwnBuffer(id, serial);
    if (buffer == nullptr) return;
    buffer->position = 0;
    PlayReader reader{buffer, length};
    const int32_t version = reader.S32();
    if (version != IO_RECORDING_VERSION) {
        ReplacePlayBuffer(id);
        return DebugConsole().Output("Version mismatch in input playback %d to %d \n", version, IO_RECORDING_VERSION);
    }
    RandomState random;
    random.seed = static_cast<uint32_t>(reader.S32());
    random.index = static_cast<uint32_t>(reader.S32());
    for (uint32_t& word : random.words)
        word = static_cast<uint32_t>(reader.S32());
    if (random.index >= kRandomStateWords) {
        ReplacePlayBuffer(id);
        return DebugConsole().Output("Random state index %u out of range in input playback\n", random.index);
    }
    reader.S32();
    const int32_t frames = reader.S32();
    const int32_t flags = reader.S32();
    // The header text is made before anything changes: refused, the new buffer goes and the playback
    // stays as it was.
    char* text = reader.Text();
    if (text == nullptr) {
        Buffer_DestroyWhenUnused(id, serial);
        return DebugConsole().Output("Unable to load input playback, out of memory\n");
    }
    ReplacePlayBuffer(id);
    Random_RestoreState(&random);
    g_recorder.frameCount.Set(frames);
    g_recorder.deviceFlags = flags;
    MemoryManager_Free(g_recorder.headerText);
    g_recorder.headerText = text;
    g_recorder.playLength = length;
    g_recorder.framesDone = 0;
    DebugConsole().Output("Found input playback of %d frames \n", g_recorder.frameCount.Now());
}

void IO_Playback_Start() {
    if (g_recorder.playing) return DebugConsole().Output("Input already playing back\n");
    if (g_recorder.recording) return DebugConsole().Output("Input already recording, can't playback\n");
    g_recorder.playing = true;
}

void IO_Playback_Frame() {
    IBuffer* buffer = OwnBuffer(g_recorder.playBuffer, g_recorder.playSerial);
    if (buffer == nullptr) return DebugConsole().Output("Unable to find PlayBuffer, can't playback frame\n");
    if (buffer->position >= g_recorder.playLength - kEndMargin) {
        DebugConsole().Output("Ending playback as we have reached the end of the buffer %d\n", g_recorder.playLength);
        g_recorder.playing = false;
        Async_PostDSMapEvent(DsMap_CreateFromPairs(1, "type", 0.0, "ReplayPlaybackStopped"), 75);
        return;
    }
    ++g_recorder.framesDone;
    const int32_t length = g_recorder.playLength < buffer->size ? g_recorder.playLength : buffer->size;
    PlayReader reader{buffer, length};
    WalkFrame(g_recorder.deviceFlags, [&reader](auto& field) {
        const int32_t value = reader.S32();
        if constexpr (sizeof field == 1)
            field = value != 0;
        else
            field = value;
    });
}

void IO_Recorder_Step() {
    if (g_recorder.recording)
        IO_Record_Frame();
    else if (g_recorder.playing)
        IO_Playback_Frame();
}

void IO_Recorder_Reset() {
    DestroyOwnBuffer(&g_recorder.recordBuffer, &g_recorder.recordSerial);
    DestroyOwnBuffer(&g_recorder.playBuffer, &g_recorder.playSerial);
    MemoryManager_Free(g_recorder.headerText);
    g_recorder = InputRecorder{};
}
