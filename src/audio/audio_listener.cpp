/*
 * Keeps the listener's placement and master gain in one record and passes them to the device by
 * two routes. The position, velocity and orientation setters only store and mark the record, and
 * the device hears of them at the next Apply. The gain goes to the device at once, and Apply does
 * not send it again. The functions that take an index do nothing before Audio_CreateListener or
 * after Audio_FreeListener.
 */
#include "audio/audio_listener.h"

#include "audio/audio_system.h"
#include "audio/device/al.h"
#include "base/console/console.h"

#include <cmath>
#include <limits>

namespace {

AudioListener* s_listener = nullptr;
// Kept outside the record, so it can be read and set without a listener.
int32_t s_listenerMask = 1;

void Assign(float target[3], float x, float y, float z) {
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

// Reading the error also clears it, so each report covers only the calls since the last read. The
// format must take one integer.
void ReportError(const char* format) {
    const int32_t error = alGetError();
    if (error != AL_NO_ERROR) DebugConsole().Output(format, error);
}

// The record for listener 0; null for other indexes or without one.
AudioListener* ListenerAt(int32_t index) {
    return index == 0 ? s_listener : nullptr;
}

} // namespace

// Audio_CreateListener replaces the position and orientation straight away; of these values, the
// zero velocity and the gain of 1 stay in force.
AudioListener::AudioListener()
    : position{}, velocity{}, lookAt{0.0f, 0.0f, -1.0f}, up{0.0f, 0.0f, 1.0f}, gain(1.0f), changed(true) {}

void AudioListener::SetPosition(float x, float y, float z) {
    Assign(position, x, y, z);
    changed = true;
}

void AudioListener::SetVelocity(float x, float y, float z) {
    Assign(velocity, x, y, z);
    changed = true;
}

void AudioListener::SetOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ) {
    Assign(lookAt, atX, atY, atZ);
    Assign(up, upX, upY, upZ);
    changed = true;
}

// Takes the value as it comes; Audio_SetMasterGain brings it into range first. The changed flag is
// left alone, as nothing remains to be sent.
void AudioListener::SetGain(float value) {
    gain = value;
    alListenerf(AL_GAIN, value);
}

void AudioListener::Apply() {
    // Drops an error left by an earlier call, which would otherwise be reported as a position
    // error.
    alGetError();
    alListener3f(AL_POSITION, position[0], position[1], position[2]);
    ReportError("Error setting listener position %d\n");
    alListener3f(AL_VELOCITY, velocity[0], velocity[1], velocity[2]);
    ReportError("Error setting listener velocity %d\n");
    // The device takes both vectors in one array, look-at first and then up.
    const float orientation[6] = {lookAt[0], lookAt[1], lookAt[2], up[0], up[1], up[2]};
    alListenerfv(AL_ORIENTATION, orientation);
    ReportError("Error setting listener orientation %d\n");
    changed = false;
}

// With a record already there, only its position and orientation are reset; velocity and gain
// stay.
void Audio_CreateListener() {
    if (s_listener == nullptr) s_listener = new AudioListener();
    s_listener->SetPosition(0.0f, 0.0f, 0.0f);
    s_listener->SetOrientation(0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
}

void Audio_FreeListener() {
    delete s_listener;
    s_listener = nullptr;
    s_listenerMask = 1;
}

AudioListener* Audio_GetListener() {
    return s_listener;
}

void Audio_SetListenerPosition(int32_t index, float x, float y, float z) {
    if (AudioListener* listener = ListenerAt(index)) listener->SetPosition(x, y, z);
}

void Audio_SetListenerVelocity(int32_t index, float x, float y, float z) {
    if (AudioListener* listener = ListenerAt(index)) listener->SetVelocity(x, y, z);
}

void Audio_SetListenerOrientation(int32_t index, float atX, float atY, float atZ, float upX, float upY,
                                  float upZ) {
    if (AudioListener* listener = ListenerAt(index)) listener->SetOrientation(atX, atY, atZ, upX, upY, upZ);
}

int32_t Audio_GetListenerCount() {
    return 1;
}

int32_t Audio_GetListenerMask() {
    return s_listenerMask;
}

void Audio_SetListenerMask(int32_t mask) {
    s_listenerMask = mask;
}

void Audio_SetMasterGain(int32_t index, float gain) {
    if (Audio_IsAudioOn() == 0 || index != 0 || s_listener == nullptr) return;
    // The device takes finite gains of 0 or more only: NaN and below 0 become 0 and +inf the largest
    // float, so the listener record holds what the device holds.
    s_listener->SetGain(gain > 0.0f ? std::fmin(gain, std::numeric_limits<float>::max()) : 0.0f);
}

// Gives the gain as stored after the range limit, so setting -2 reads back as 0.
float Audio_GetMasterGain(int32_t index) {
    const AudioListener* listener = ListenerAt(index);
    return listener != nullptr ? listener->gain : 0.0f;
}
