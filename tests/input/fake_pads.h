// A pad back end for tests: XInput-shaped pads, DirectInput-shaped devices and the two multimedia
// joysticks, each set by the test; it counts the calls made of it.
#pragma once

#include "platform/pads/pads.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

// Answers pad queries from public fields, so a test scripts the hardware by editing xinput,
// devices and joysticks between calls, then reads back motors and the counters. A device handle is
// no pointer: it is the first byte of the instance GUID plus one, looked up in devices again on
// each use. Handles therefore survive growth of the vector, but two devices must not share that
// first byte. Clearing attached unplugs a device: it leaves the enumeration and its reads give
// PAD_DEVICE_GONE, while its handle still resolves.
class FakePads final : public PadBackend {
  public:
    struct Device {
        PadDeviceInfo info;
        std::vector<PadObjectInfo> objects;
        uint8_t state[PAD_STATE_SIZE] = {};
        bool attached = true;

        // word counts 32-bit slots from the start of the state, so word 2 lands at byte 8; memcpy
        // avoids an aligned access to a byte array.
        void SetAxis(int32_t word, int32_t value) { std::memcpy(state + 4 * word, &value, 4); }
        void SetPov(int32_t hat, uint32_t value) { std::memcpy(state + PAD_STATE_POV + 4 * hat, &value, 4); }
        // A pressed button sets the high bit of its byte, as DirectInput reports it.
        void SetButton(int32_t button, bool down) { state[PAD_STATE_BUTTONS + button] = down ? 0x80 : 0; }
    };

    // A HID device of the vendor and product with the counts of each object kind.
    static Device MakeDevice(uint8_t instance, uint16_t vendor, uint16_t product, int32_t axes, int32_t buttons,
                             int32_t hats) {
        Device device;
        device.info.instanceGuid[0] = instance;
        // Vendor and product fill bytes 0 to 3 and "PIDVID" bytes 10 to 15, the form DirectInput
        // gives the product GUID of a HID device.
        std::memcpy(device.info.productGuid, &vendor, 2);
        std::memcpy(device.info.productGuid + 2, &product, 2);
        std::memcpy(device.info.productGuid + 10, "PIDVID", 6);
        device.info.productName = "Pad " + std::to_string(instance);
        device.info.instanceName = "Instance " + std::to_string(instance);
        device.info.hid = true;
        static constexpr PadAxisType kAxes[6] = {PadAxisType::X,  PadAxisType::Y,  PadAxisType::Z,
                                                 PadAxisType::Rx, PadAxisType::Ry, PadAxisType::Rz};
        // Axis types wrap after six, so a seventh axis is X again.
        for (int32_t a = 0; a < axes; ++a)
            device.objects.push_back({PadObjectKind::Axis, kAxes[a % 6]});
        for (int32_t b = 0; b < buttons; ++b)
            device.objects.push_back({PadObjectKind::Button, PadAxisType::Other});
        for (int32_t h = 0; h < hats; ++h)
            device.objects.push_back({PadObjectKind::Pov, PadAxisType::Other});
        // Hats the device lacks read 0xFFFF, DirectInput's centred value; the ones it has stay 0
        // until SetPov is called.
        for (int32_t h = hats; h < 4; ++h)
            device.SetPov(h, 0xFFFFu);
        return device;
    }

    bool XInputGetState(int32_t pad, PadXInputState* state) override {
        // Counted before the check, so polls of empty or out-of-range slots show up too.
        ++xinputReads;
        if (pad < 0 || pad >= 4 || !xinput[pad]) return false;
        *state = *xinput[pad];
        return true;
    }
    // The subtype is written even for an empty slot; only the result tells whether a pad is there.
    bool XInputGetCapabilities(int32_t pad, int32_t* subtype) override {
        *subtype = subtypes[pad];
        return xinput[pad].has_value();
    }
    bool XInputSetState(int32_t pad, uint16_t left, uint16_t right) override {
        // Motor speeds are recorded even when the slot is empty and the call returns false.
        motors[pad] = {left, right};
        return xinput[pad].has_value();
    }

    bool EnumDevices(std::vector<PadDeviceInfo>* out) override {
        out->clear();
        for (const Device& device : devices)
            if (device.attached) out->push_back(device.info);
        return true;
    }
    PadDevice CreateDevice(const uint8_t instance[16]) override {
        Device* device = Find(instance[0]);
        // The added one keeps instance byte 0 from becoming a null handle: instance 0 gives handle
        // 1, which Of turns back into 0.
        return device != nullptr ? reinterpret_cast<PadDevice>(static_cast<uintptr_t>(instance[0]) + 1) : nullptr;
    }
    bool OpenDevice(PadDevice handle, std::vector<PadObjectInfo>* objects) override {
        Device* device = Of(handle);
        if (device == nullptr) return false;
        *objects = device->objects;
        return true;
    }
    bool SetAxisRange(PadDevice handle, int32_t) override { return Of(handle) != nullptr; }
    uint32_t Poll(PadDevice handle) override {
        Device* device = Of(handle);
        return device != nullptr && device->attached ? PAD_OK : PAD_DEVICE_GONE;
    }
    uint32_t Acquire(PadDevice handle) override { return Poll(handle); }
    uint32_t GetDeviceState(PadDevice handle, uint8_t state[PAD_STATE_SIZE]) override {
        Device* device = Of(handle);
        // A failed read leaves the caller's buffer as it was.
        if (device == nullptr || !device->attached) return PAD_DEVICE_GONE;
        std::memcpy(state, device->state, PAD_STATE_SIZE);
        return PAD_OK;
    }
    void Release(PadDevice) override { ++releases; }

    bool JoyGetPos(int32_t joystick) override {
        ++joystickCalls;
        return joystick >= 0 && joystick < 2 && joysticks[joystick].present;
    }
    bool JoyGetPosEx(int32_t joystick, uint32_t* x, uint32_t* y, uint32_t* buttons) override {
        ++joystickCalls;
        if (!JoyGetPos(joystick)) return false;
        *x = joysticks[joystick].x;
        *y = joysticks[joystick].y;
        *buttons = joysticks[joystick].buttons;
        return true;
    }

    // The first match wins, and the pointer is good only until devices next changes size.
    Device* Find(uint8_t instance) {
        for (Device& device : devices)
            if (device.info.instanceGuid[0] == instance) return &device;
        return nullptr;
    }

    std::optional<PadXInputState> xinput[4];
    int32_t subtypes[4] = {1, 1, 1, 1};
    std::array<uint16_t, 2> motors[4] = {};
    std::vector<Device> devices;
    struct Joystick {
        bool present = false;
        // 32768 is the middle of a 16-bit axis, so a joystick starts centred.
        uint32_t x = 32768, y = 32768, buttons = 0;
    } joysticks[2];
    int xinputReads = 0, joystickCalls = 0, releases = 0;

  private:
    Device* Of(PadDevice handle) {
        return handle != nullptr ? Find(static_cast<uint8_t>(reinterpret_cast<uintptr_t>(handle) - 1)) : nullptr;
    }
};
