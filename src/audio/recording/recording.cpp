#include "audio/recording/recording.h"

#include "audio/audio_system.h"
#include "audio/device/al.h"
#include "audio/device/alc_capture.h"
#include "audio/device/alc_device_output.h"
#include "base/console.h"
#include "base/memory_manager.h"
#include "builtins/ds_map.h"
#include "io/async_queue.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "runtime/compiled_code.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kRecordingEvent = 73;
constexpr int32_t kRecordingRate = 16000;
constexpr float kHandOverSeconds = 0.1f;

cOwningArrayDelete<SRecordingDevice> s_recorders;
cOwningArrayDelete<SRecordingInfo> s_recordings;

int32_t RecorderCount() {
    return static_cast<int32_t>(s_recorders.Length());
}

// The first empty entry of the recording table, or one appended.
int32_t TakeRecordingSlot() {
    const int64_t count = s_recordings.Length();
    for (int64_t i = 0; i < count; ++i)
        if (s_recordings.Get(i) == nullptr) return static_cast<int32_t>(i);
    if (!s_recordings.SetLength(count + 1)) return -1;
    return static_cast<int32_t>(count);
}

int32_t IndexOf(const SRecordingInfo* info) {
    for (int64_t i = 0; i < s_recordings.Length(); ++i)
        if (s_recordings.Get(i) == info) return static_cast<int32_t>(i);
    return -1;
}

void HandOver(int32_t index, SRecordingInfo* info) {
    int32_t waiting = -1;
    alcGetIntegerv(info->captureDevice, ALC_CAPTURE_SAMPLES, 1, &waiting);
    if (!(static_cast<float>(waiting) / static_cast<float>(info->sampleRate) > kHandOverSeconds)) return;
    const int32_t bytes = waiting * 2;
    const int32_t id = Buffer_Create(bytes, buffer_fast, 1);
    IBuffer* buffer = Buffer_GetFromIndex(id);
    if (buffer == nullptr) return;
    alcCaptureSamples(info->captureDevice, buffer->data, waiting);
    buffer->usedSize = std::min(bytes, buffer->size);
    const int32_t map = DsMap_CreateFromPairs(3, "buffer_id", static_cast<double>(id), nullptr,
                                              "channel_index", static_cast<double>(index), nullptr,
                                              "data_len", static_cast<double>(bytes), nullptr);
    Async_PostDSMapEventWithBuffer(map, id, kRecordingEvent);
}

} // namespace

SRecordingDevice::~SRecordingDevice() {
    MemoryManager_Free(name);
}

SRecordingInfo::~SRecordingInfo() {
    if (captureDevice != nullptr) alcCaptureCloseDevice(captureDevice);
    MemoryManager_Free(deviceName);
}

void Audio_AddRecorderDevice(const char* name) {
    auto* device = new SRecordingDevice();
    device->name = VM_StrDup(name);
    const int64_t count = s_recorders.Length();
    s_recorders.SetLength(count + 1);
    s_recorders.Set(count, device);
}

void Audio_ClearRecorderDevices() {
    s_recorders.Clear();
}

int32_t Audio_EnumerateRecorders() {
    Audio_ClearRecorderDevices();
    const char* names = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    for (const char* name = names; name != nullptr && *name != '\0'; name += std::strlen(name) + 1)
        Audio_AddRecorderDevice(name);
    return RecorderCount();
}

int32_t Audio_GetRecorderCount() {
    return Audio_EnumerateRecorders();
}

int32_t Audio_GetRecorderInfo(int32_t index) {
    if (index < 0 || index > RecorderCount()) {
        DebugConsole().Output("audio_get_recorder_info: device %d not available\n", index);
        return -1;
    }
    const SRecordingDevice* device = s_recorders.Get(index);
    if (device == nullptr) {
        DebugConsole().Output("audio_get_recorder_info: device %d no longer attached\n", index);
        return -1;
    }
    return DsMap_CreateFromPairs(5, "name", 0.0, device->name, "index", static_cast<double>(index), nullptr,
                                 "data_format", static_cast<double>(buffer_s16), nullptr, "sample_rate",
                                 static_cast<double>(kRecordingRate), nullptr, "channels", 0.0, nullptr);
}

int32_t Audio_StartRecording(int32_t recorder) {
    if (recorder < 0 || recorder > RecorderCount()) {
        DebugConsole().Output("audio_start_recording: device %d out of range\n", recorder);
        return -1;
    }
    const SRecordingDevice* device = s_recorders.Get(recorder);
    if (device == nullptr) {
        DebugConsole().Output("audio_start_recording: device %d not available\n", recorder);
        return -1;
    }
    SRecordingInfo* info = Audio_FindRecordingForDevice(recorder);
    if (info != nullptr && info->recording) {
        DebugConsole().Output("audio_start_recording: device %d already recording\n", recorder);
        return -1;
    }
    if (info == nullptr) {
        const int32_t slot = TakeRecordingSlot();
        if (slot < 0) return -1;
        info = new SRecordingInfo();
        s_recordings.Set(slot, info);
        info->captureDevice =
            alcCaptureOpenDevice(device->name, kRecordingRate, AL_FORMAT_MONO16, kCaptureBufferSamples);
        Audio_CheckError("alcCaptureOpenDevice");
        if (info->captureDevice == nullptr) {
            s_recordings.ClearAt(slot);
            DebugConsole().Output("audio_start_recording : Unable to open recording device '%s'\n",
                                  device->name);
            return -1;
        }
        info->sampleRate = kRecordingRate;
        info->format = AL_FORMAT_MONO16;
        info->deviceName = VM_StrDup(device->name);
    }
    alcCaptureStart(info->captureDevice);
    Audio_CheckError("alcCaptureStart");
    info->recording = true;
    const int32_t index = IndexOf(info);
    if (index < 0) DebugConsole().Output("audio_start_recording: error finding recording device\n");
    return index;
}

int32_t Audio_StopRecording(int32_t index) {
    SRecordingInfo* info = Audio_GetRecording(index);
    if (info == nullptr || !info->recording) {
        DebugConsole().Output("audio_stop_recording : recorder %d is not currently recording\n", index);
        return -1;
    }
    alcCaptureStop(info->captureDevice);
    // The entry closes its device as it goes.
    s_recordings.ClearAt(index);
    return 0;
}

void Audio_StopAllRecordings() {
    s_recordings.Clear();
    Audio_ClearRecorderDevices();
}

SRecordingInfo* Audio_GetRecording(int32_t index) {
    return s_recordings.Get(index);
}

SRecordingInfo* Audio_FindRecordingForDevice(int32_t recorder) {
    const SRecordingDevice* device = s_recorders.Get(recorder);
    if (device == nullptr || device->name == nullptr) return nullptr;
    for (int64_t i = 0; i < s_recordings.Length(); ++i) {
        SRecordingInfo* info = s_recordings.Get(i);
        if (info != nullptr && info->deviceName != nullptr &&
            std::strcmp(info->deviceName, device->name) == 0)
            return info;
    }
    return nullptr;
}

void Audio_HandOverRecordings() {
    for (int64_t i = 0; i < s_recordings.Length(); ++i) {
        SRecordingInfo* info = s_recordings.Get(i);
        if (info != nullptr && info->recording) HandOver(static_cast<int32_t>(i), info);
    }
}
