// The audio system's life cycle: start-up on the output device, the device sources (one per voice
// slot), the preparation of the sounds' device buffers, and shut-down. Audio is on exactly when the
// game's audio option is set and -noaudio was not given; while it is off no device, context, source or
// bus exists and the queries below answer their neutral results. Main thread only.
#pragma once

#include <cstdint>

class cAudio_Sound;
struct ALCdevice_struct;

// Clears the audio option under -noaudio; with audio on, opens the output device (falling back to the
// null device) or, when one is given, plays on the caller's device (which the caller keeps and closes
// after Audio_Quit); then makes the bus registry and 128 sources. Device errors are logged, never fatal.
// Refused memory leaves audio off with nothing made, as with the audio option clear; a raised
// out-of-memory error passes on.
void Audio_Init(ALCdevice_struct* device = nullptr);
// Builds the audio groups' asset lists and makes the device buffers of every asset of group 0.
void Audio_Prepare();
// Gives one sound of the group its device buffer from its WAV image; a refused image leaves it
// without one, with one line on the debug console. Streamed and compressed sounds keep none.
void Audio_PrepareSound(cAudio_Sound* sound, int32_t group);
// Deletes the sound's device buffer when it has a live one; the sound is left without one (-1).
void Audio_ReleaseSoundBuffer(cAudio_Sound* sound);
// Stops every voice hard, releases everything Audio_Init made and empties the sound tables (the
// tables also while audio is off: they were read either way).
void Audio_Quit();

// Makes n sources (none may exist); they are the voice limit. Refused memory makes none and leaves
// the count at 0.
void Audio_SetupSources(int32_t n);
// The requested count, at least 2, raised to a multiple of 4 and held to 1024; unless that is the
// current count, stops every voice hard and rebuilds the sources and the voice table.
void Audio_SetChannelCount(int32_t requested);
int32_t Audio_GetSourceCount();
// Source name of voice slot i; 0 (no source) outside 0 .. Audio_GetSourceCount() - 1.
uint32_t Audio_GetSource(int32_t slot);

// 1 while audio is on, else 0.
int32_t Audio_IsAudioOn();
// True when -noaudio was given.
bool Audio_NoAudio();
// Reads and clears the device layer's error; a code other than 0 is logged with the label.
int32_t Audio_CheckError(const char* label);

// The name of a sound (a voice id gives its sound's); "<undefined>" for anything else or while off.
const char* Audio_GetName(int32_t id);
// 1 for a streamed sound, 0 for any other, -1 when the id names none or under -noaudio.
int32_t Audio_GetType(int32_t id);
// Seconds, worked out once from the device buffer; -1 when it cannot be or while audio is off. A sound
// of an audio group not loaded has no data: the length known so far (-1 until worked out).
double Audio_GetSoundLength(int32_t id);
// True for an existing sound id or a voice that plays (or is paused); false under -noaudio.
bool Audio_Exists(int32_t id);
