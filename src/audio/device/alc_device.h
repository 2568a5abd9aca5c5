// ALCdevice_struct: the base of the layer's devices. It carries the output format and rate the mixer
// renders for, and the panning fields that BuildPanningTable fills when the device opens. Output
// devices derive from it and drive the mixer (MixUpdate, then AdvanceSources) in blocks.
#pragma once

#include "audio/device/al.h"

#include <cstdint>

constexpr int32_t kSpeakerCount = 9;
constexpr int32_t kPanningRows = 512;

// Speaker ids: the index of a gain in a gain set and of a column of the panning table.
enum SpeakerId : int32_t {
    SPEAKER_FRONT_LEFT = 0,
    SPEAKER_FRONT_RIGHT = 1,
    SPEAKER_FRONT_CENTRE = 2,
    SPEAKER_LFE = 3,
    SPEAKER_SIDE_LEFT = 4,
    SPEAKER_SIDE_RIGHT = 5,
    SPEAKER_BACK_LEFT = 6,
    SPEAKER_BACK_RIGHT = 7,
    SPEAKER_BACK_CENTRE = 8,
};

struct ALCdevice_struct {
    ALCdevice_struct() = default;
    virtual ~ALCdevice_struct() = default;
    ALCdevice_struct(const ALCdevice_struct&) = delete;
    ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

    int32_t format = AL_FORMAT_STEREO16; // of the output blocks
    int32_t frequency = 48000;           // Hz
    int32_t updateSize = 1600;           // frames per block of a clocked device
    int32_t listenerMask = 1;            // sources sharing no bit with it are not mixed

    // Panning (BuildPanningTable): the number of gains per source, the speaker id of each output
    // position, and for each of the 512 directions the gain of each speaker id.
    int32_t outputChannels = 2;
    int32_t speakerOrder[kSpeakerCount] = {};
    float panningTable[kPanningRows][kSpeakerCount] = {};
};
