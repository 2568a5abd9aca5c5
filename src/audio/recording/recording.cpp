#include "audio/recording/recording.h"

#include "audio/audio_script_link.h"
#include "audio/audio_system.h"
#include "audio/device/al.h"
#include "audio/device/alc_capture.h"
#include "audio/device/alc_device_output.h"
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "runtime/values/compiled_code.h"

#include <cstring>
#include <memory>

namespace {

constexpr float kHandOverSeconds = 0.1f;

cOwningArrayDelete<SRecordingDevice> s_recorders;
cOwningArrayDelete<SRecordingInfo> s_recordings;

int32_t RecorderCount() {
    return static_cast<int32_t>(s_recorders.Length());
}

// Appends a recorder of the name to the list; false when memory refuses its entry or its name.
bool AddRecorder(cOwningArrayDelete<SRecordingDevice>& list, const char* name) {
    auto device = std::make_unique<SRecordingDevice>();
    device->name = VM_StrDup(name);
    if (device->name == nullptr) return false;
    const int64_t count = list.Length();
    if (!list.SetLength(count + 1)) return false;
    list.Set(count, device.release());
    return true;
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
    const AudioScriptLink& link = Audio_ScriptLink();
    if (link.newBuffer == nullptr || link.findBuffer == nullptr || link.recorded == nullptr) return;
    // The buffer and its event are made before the samples leave the ring: a refusal of either leaves
    // them waiting there for the next tick.
    const int32_t id = link.newBuffer(bytes);
    AudioScriptBuffer buffer;
    if (!link.findBuffer(id, &buffer) || !link.recorded(id, index, bytes)) return;
    alcCaptureSamples(info->captureDevice, buffer.data, waiting);
}

} // namespace

SRecordingDevice::~SRecordingDevice() {
    MemoryManager_Free(name);
}

SRecordingInfo::~SRecordingInfo() {
    if (captureDevice != nullptr) alcCaptureCloseDevice(captureDevice);
    MemoryManager_Free(deviceName);
}

int32_t Audio_EnumerateRecorders() {
    // The new list replaces the old one only when it is whole: a recorder whose name or entry memory
    // refuses could be neither shown nor opened, and the recorders listed stay those the indexes name.
    cOwningArrayDelete<SRecordingDevice> listed;
    const char* names = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    for (const char* name = names; name != nullptr && *name != '\0'; name += std::strlen(name) + 1)
        if (!AddRecorder(listed, name)) return -1;
    s_recorders.Swap(listed);
    return RecorderCount();
}

int32_t Audio_GetRecorderCount() {
    return Audio_EnumerateRecorders();
}

int32_t Audio_GetRecorderListLength() {
    return RecorderCount();
}

const SRecordingDevice* Audio_GetRecorder(int32_t index) {
    return s_recorders.Get(index);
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
        // The entry and the copy of the name by which a second start finds it are made before the device
        // is opened: a recording that memory refuses opens nothing.
        auto made = std::make_unique<SRecordingInfo>();
        made->deviceName = VM_StrDup(device->name);
        if (made->deviceName == nullptr) return -1;
        made->captureDevice =
            alcCaptureOpenDevice(device->name, kAudioRecordingRate, AL_FORMAT_MONO16, kCaptureBufferSamples);
        Audio_CheckError("alcCaptureOpenDevice");
        if (made->captureDevice == nullptr) {
            DebugConsole().Output("audio_start_recording : Unable to open recording device '%s'\n",
                                  device->name);
            return -1;
        }
        made->sampleRate = kAudioRecordingRate;
        made->format = AL_FORMAT_MONO16;
        info = made.release();
        s_recordings.Set(slot, info);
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
    for (int64_t i = 0; i < s_recordings.Length(); ++i)
        Audio_StopRecording(static_cast<int32_t>(i));
    s_recordings.Clear();
    s_recorders.Clear();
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
