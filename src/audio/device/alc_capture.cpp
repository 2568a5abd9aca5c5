/*
 * Lists capture devices into one static buffer, and opens a device only by a name found there, so
 * a listing has to come before an open. Once open, the back end hands packets to OnPacket, whose
 * converter writes them to the device's ring, and ReadCaptureSamples drains that ring. Start and
 * stop merely flip an atomic flag read once per packet; the stream itself runs from open to close.
 */
#include "audio/device/alc_capture.h"

#include "base/console/console.h"

#include <cstring>
#include <memory>

namespace {

// Each listing overwrites this buffer, so a pointer returned earlier then shows the new names.
char s_list[kCaptureListBytes] = {};

struct Listing {
    size_t used = 0;
    bool full = false;
};

void AddName(void* raw, int32_t index, const char* name) {
    auto* listing = static_cast<Listing*>(raw);
    // Once one name has failed to fit, shorter later ones are dropped too.
    if (listing->full || name == nullptr) return;
    // The cap also rejects overlong names whole: 1023 + 1 reaches 1024 even in an empty list, so
    // no cut-off name is stored.
    const size_t length = strnlen(name, kCaptureListBytes - 1);
    // The name, its NUL and the list's closing empty name must fit.
    if (listing->used + length + 1 >= kCaptureListBytes) {
        DebugConsole().Output("out of space for device string %d\n", index);
        listing->full = true;
        return;
    }
    std::memcpy(s_list + listing->used, name, length);
    s_list[listing->used + length] = '\0';
    listing->used += length + 1;
}

ALCdevice_capture* AsCapture(ALCdevice_struct* device) {
    return dynamic_cast<ALCdevice_capture*>(device);
}

} // namespace

ALCdevice_capture::ALCdevice_capture() = default;

ALCdevice_capture::~ALCdevice_capture() {
    // Runs before the members are destroyed, so no packet can reach a ring or converter that is
    // gone.
    CloseCapture();
}

void ALCdevice_capture::OnPacket(void* device, const AudioCapturePacket& packet) {
    auto* self = static_cast<ALCdevice_capture*>(device);
    // While not recording, the converter writes zeros instead of nothing, so silence still fills
    // the ring and counts as waiting samples.
    self->m_converter.Convert(packet, self->m_recording.load(), self->m_ring);
}

bool ALCdevice_capture::OpenCapture(const char* name) {
    CloseCapture();
    m_stream = AudioCapture_Backend().Open(name, OnPacket, this);
    return m_stream != nullptr;
}

void ALCdevice_capture::CloseCapture() {
    // Makes a repeated close harmless: alcCaptureCloseDevice closes, then the destructor does so
    // again.
    if (m_stream == nullptr) return;
    AudioCapture_Backend().Close(m_stream);
    m_stream = nullptr;
}

int32_t ALCdevice_capture::ReadCaptureSamples(void* destination, int32_t samples) {
    if (destination == nullptr || samples <= 0) return 0;
    // Two bytes per sample: asking for 160 samples reads up to 320 bytes. Casting before doubling
    // keeps the product within uint32_t.
    return static_cast<int32_t>(m_ring.Read(destination, static_cast<uint32_t>(samples) * 2));
}

const char* EnumerateCaptureDevices() {
    // The zeros supply the closing empty name, which AddName does not write.
    std::memset(s_list, 0, sizeof s_list);
    Listing listing;
    AudioCapture_Backend().ListDevices(AddName, &listing);
    return s_list;
}

const char* alcGetCaptureString(const ALCdevice_struct* device, int32_t param) {
    if (param != ALC_CAPTURE_DEVICE_SPECIFIER) return nullptr;
    if (device != nullptr) {
        DebugConsole().Output(
            "QXOpenAl alcGetString currently does not support getting the name of a device\n");
        return nullptr;
    }
    return EnumerateCaptureDevices();
}

ALCdevice_struct* alcCaptureOpenDevice(const char* name, int32_t, int32_t, int32_t) {
    bool listed = false;
    // Steps from name to name: "A" advances by 2, "BC" by 3, and the empty name ends the walk. A
    // null name skips it and counts as not listed.
    for (const char* entry = s_list; name != nullptr && *entry != '\0'; entry += std::strlen(entry) + 1) {
        if (std::strcmp(entry, name) == 0) {
            listed = true;
            break;
        }
    }
    if (!listed) {
        DebugConsole().Output("could not find device %s\n", name != nullptr ? name : "(null)");
        return nullptr;
    }
    // Deleted also when the backend's open raises (memory refused).
    auto device = std::make_unique<ALCdevice_capture>();
    if (!device->HasRing() || !device->OpenCapture(name)) {
        DebugConsole().Output("could not open capture device %s\n", name);
        return nullptr;
    }
    // Ownership passes to the caller, until alcCaptureCloseDevice deletes the device.
    return device.release();
}

void alcCaptureStart(ALCdevice_struct* device) {
    if (ALCdevice_capture* capture = AsCapture(device)) capture->StartCapture();
}

void alcCaptureStop(ALCdevice_struct* device) {
    if (ALCdevice_capture* capture = AsCapture(device)) capture->StopCapture();
}

int32_t alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t samples) {
    ALCdevice_capture* capture = AsCapture(device);
    return capture != nullptr ? capture->ReadCaptureSamples(buffer, samples) : 0;
}

void alcGetIntegerv(ALCdevice_struct* device, int32_t param, int32_t size, int32_t* values) {
    if (param != ALC_CAPTURE_SAMPLES) {
        DebugConsole().Output("QXOpenAl alcGetIntegerv currently does not support parameter %d\n", param);
        return;
    }
    if (values == nullptr || size < 1) return;
    ALCdevice_capture* capture = AsCapture(device);
    values[0] = capture != nullptr ? capture->GetCaptureSampleCount() : 0;
}

bool alcCaptureCloseDevice(ALCdevice_struct* device) {
    ALCdevice_capture* capture = AsCapture(device);
    // A null or non-capture device is left untouched.
    if (capture == nullptr) return false;
    capture->StopCapture();
    capture->CloseCapture();
    delete capture;
    return true;
}
