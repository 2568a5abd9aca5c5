// The pad back end: the system's joysticks served through three interfaces shaped like the calls the
// input layer makes of them.
//   - XInput-shaped: pads 0..3, each a buttons word (bit 0 pad up, 1 down, 2 left, 3 right, 4 start,
//     5 back, 6 and 7 the stick presses, 8 and 9 the shoulders, 12..15 A, B, X, Y), two trigger bytes,
//     four signed 16-bit stick values (Y up positive), and the two motor speeds.
//   - DirectInput-shaped: the other game controllers as devices with an instance and a product GUID,
//     objects (buttons, axes, POVs) and a 272-byte joystick state: axis words X, Y, Z, Rx, Ry, Rz at
//     offsets 0..20 and two sliders at 24 and 28 (each -1000..1000), four POV words at 32..44
//     (hundredths of a degree clockwise from up, 0xFFFF centred), 128 button bytes from 48.
//   - Multimedia-joystick-shaped: the first two joysticks, positions 0..65535 and a buttons mask.
// A button read by the XInput-shaped or DirectInput-shaped interface reads as down when it went down
// at any time since that pad was last read, so a press that came and went between two reads counts.
// The input layer reaches the pads only through the installed back end; tests install fakes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t PAD_XINPUT_COUNT = 4;
constexpr int32_t PAD_STATE_SIZE = 272;
constexpr int32_t PAD_STATE_POV = 32;
constexpr int32_t PAD_STATE_BUTTONS = 48;
constexpr int32_t PAD_STATE_BUTTON_COUNT = 128;

// Result words of the DirectInput-shaped calls.
constexpr uint32_t PAD_OK = 0;
constexpr uint32_t PAD_NOT_ACQUIRED = 0x8007000Cu;
constexpr uint32_t PAD_INPUT_LOST = 0x8007001Eu;
constexpr uint32_t PAD_OTHER_APP_HAS_PRIORITY = 0x80070005u;
constexpr uint32_t PAD_DEVICE_GONE = 0x8007048Fu;

struct PadXInputState {
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0, rightTrigger = 0;
    int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;
};

struct PadDeviceInfo {
    uint8_t instanceGuid[16] = {};
    // Either vendor id and product id in bytes 0..3, zeros, then "PIDVID" (the input layer rewrites it
    // into the mapping database's form), or a GUID already in that form, as the SDL back end reports it.
    uint8_t productGuid[16] = {};
    std::string instanceName, productName;
    // The raw-input name of a HID device: it holds "IG_" for a device that the XInput-shaped
    // interface serves.
    bool hid = false;
    std::string rawName;
};

enum class PadObjectKind { Button, Axis, Pov, Other };
enum class PadAxisType { X, Y, Z, Rx, Ry, Rz, Slider, Other };

struct PadObjectInfo {
    PadObjectKind kind = PadObjectKind::Other;
    PadAxisType axis = PadAxisType::Other;
};

using PadDevice = void*;

class PadBackend {
  public:
    virtual ~PadBackend() = default;

    // XInput-shaped. False when no pad answers at that index.
    virtual bool XInputGetState(int32_t pad, PadXInputState* state) = 0;
    // The capability subtype (1 gamepad, 2 wheel, ...).
    virtual bool XInputGetCapabilities(int32_t pad, int32_t* subtype) = 0;
    virtual bool XInputSetState(int32_t pad, uint16_t leftMotor, uint16_t rightMotor) = 0;

    // DirectInput-shaped. The attached game controllers; false when they cannot be listed.
    virtual bool EnumDevices(std::vector<PadDeviceInfo>* devices) = 0;
    // A device for the instance, or null.
    virtual PadDevice CreateDevice(const uint8_t instanceGuid[16]) = 0;
    // Sets the standard format and exclusive background access and lists the objects; false when the
    // device cannot be opened.
    virtual bool OpenDevice(PadDevice device, std::vector<PadObjectInfo>* objects) = 0;
    // Sets an axis object's range (-1000..1000) and dead zone (0); false when either is refused.
    virtual bool SetAxisRange(PadDevice device, int32_t object) = 0;
    virtual uint32_t Poll(PadDevice device) = 0;
    virtual uint32_t Acquire(PadDevice device) = 0;
    virtual uint32_t GetDeviceState(PadDevice device, uint8_t state[PAD_STATE_SIZE]) = 0;
    virtual void Release(PadDevice device) = 0;

    // Multimedia-joystick-shaped, joysticks 0 and 1.
    virtual bool JoyGetPos(int32_t joystick) = 0;
    virtual bool JoyGetPosEx(int32_t joystick, uint32_t* x, uint32_t* y, uint32_t* buttons) = 0;
};

// The installed back end (null before one is).
PadBackend* PlatformPads_Get();
void PlatformPads_Set(PadBackend* backend);

// Starts SDL's game-controller system (joystick events keep coming while the window is in the
// background) and installs the SDL back end; false, with nothing installed, when it cannot start. The
// DirectInput-shaped devices report SDL's joystick GUID (the part made from the device's name left 0)
// and their buttons, axes and hats in the kernel's order, which the Linux rows of the mapping database
// describe: SDL's own HIDAPI drivers, which number them otherwise, are left off.
[[nodiscard]] bool PlatformPads_StartSdl();
// Stops it and uninstalls the SDL back end.
void PlatformPads_StopSdl();
