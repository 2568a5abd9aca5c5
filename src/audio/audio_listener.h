// The one listener (index 0, named "default", mask 1) with the master gain, and the global listener
// mask that new voices and emitters start with. The record exists while audio is on; the tick sends
// it to the device every frame. Main thread only.
#pragma once

#include <cstdint>

struct AudioListener {
    // All vectors 0 except look-at z -1 and up z 1; gain 1; changed.
    AudioListener();

    void SetPosition(float x, float y, float z);
    void SetVelocity(float x, float y, float z);
    void SetOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
    // Stores the gain and gives it to the device.
    void SetGain(float value);
    // Position, velocity and orientation to the device, each device error on the debug console; the
    // changed flag is cleared (it is not tested: the listener is sent every frame).
    void Apply();

    float position[3];
    float velocity[3];
    float lookAt[3];
    float up[3];
    float gain;
    bool changed;
};

// Start-up: makes the record when there is none and places it at the origin, looking along +z with
// +y up. Shut-down: deletes it and the global listener mask returns to 1.
void Audio_CreateListener();
void Audio_FreeListener();
// The record, or null while audio is off.
AudioListener* Audio_GetListener();

// Listener 0 only, while the record exists; other indexes are ignored.
void Audio_SetListenerPosition(int32_t index, float x, float y, float z);
void Audio_SetListenerVelocity(int32_t index, float x, float y, float z);
void Audio_SetListenerOrientation(int32_t index, float atX, float atY, float atZ, float upX, float upY,
                                  float upZ);
int32_t Audio_GetListenerCount();
int32_t Audio_GetListenerMask();
void Audio_SetListenerMask(int32_t mask);
// While audio is on and for index 0: the gain (negative taken as 0) becomes the master gain.
void Audio_SetMasterGain(int32_t index, float gain);
// The master gain for index 0 with a record, else 0.
float Audio_GetMasterGain(int32_t index);
