// The DirectInput pads: game controllers that the XInput-shaped interface does not serve, shown in
// slots 4..11 of the slot table. Each opened device gets a record of a pool of eight pads (made at
// window creation, 128 buttons and 40 axes each); a slot keeps its record for the whole run while
// devices come and go through it, a new device taking the record freed last. A device is read raw, or
// through its controller mapping as 17 standard buttons and 4 sticks followed by the raw buttons and
// axes that the mapping leaves unused. Main thread only.
#pragma once

#include "platform/pads/pads.h"

#include <cstdint>
#include <string>

class CGamepad;

constexpr int32_t DINPUT_POOL_SIZE = 8;
constexpr int32_t DINPUT_MAX_OBJECTS = 256;

enum : uint32_t { DINPUT_OBJECT_BUTTON = 0, DINPUT_OBJECT_AXIS = 1, DINPUT_OBJECT_HAT = 2 };

struct DInputObject {
    uint32_t offset; // into the 272-byte state
    uint32_t kind;
    uint8_t number; // per kind, in offset order
};

struct DInputPad {
    DInputPad* next = nullptr;
    uint8_t instanceGuid[16] = {};
    uint8_t productGuid[16] = {};
    PadDevice device = nullptr;
    uint8_t state[PAD_STATE_SIZE] = {};
    std::string instanceName, productName;
    CGamepad* pad = nullptr;
    int32_t buttonCount = 0, hatCount = 0, axisCount = 0;
    DInputObject objects[DINPUT_MAX_OBJECTS] = {};
    int32_t objectCount = 0, sliderCount = 0;

    // Opens the device and numbers its objects; false when any step fails.
    [[nodiscard]] bool Open();
};

// Makes the pool of eight records.
void Gamepad_CreateSlots();
void Gamepad_FreeDirectInputPool();
// Start-up after the window exists: the devices enumerated and opened, then the slot table made
// (Gamepad_CreateXInputSlots with 8, or 0 under -nodirectinput). The number opened, or -1.
int32_t Gamepad_InitDirectInput();
// Gives the first n devices a pool record each and writes the pool records into slots first..first+n-1.
void Gamepad_AssignDirectInputSlots(int32_t first, int32_t n);
// At a device change: devices that stay keep their records, new ones are opened and take a free
// record, and the records of devices that left are disconnected and go back to the pool.
void Gamepad_EnumerateDevices();
// The per-step read of every device.
void Gamepad_PollDirectInput();
// Releases every device and the list.
void Gamepad_ReleaseDirectInput();
// The device list, newest first.
DInputPad* Gamepad_DirectInputPads();

// The direction mask of a POV word: 0 centred (low 16 bits 0xFFFF), else one of the eight sectors.
int32_t DInputPad_HatMask(uint32_t pov);
// The product GUID in the controller-database form when it is of the "PIDVID" form.
void DInputPad_DatabaseGuid(uint8_t guid[16]);
// The mapped read of a device: the mapping's 17 buttons and 4 axes, then the unused raw ones.
void Gamepad_ReadMapped(DInputPad& record, const float* axes, const float* buttons, const int32_t* hats);
