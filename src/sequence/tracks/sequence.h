// CSequence (object kind 8): a sequence asset: its name, loop mode (0 once, 1 loop, 2 ping-pong),
// playback speed and its type (0 frames per second, 1 frames per game frame), length in frames,
// origin, volume, the stores of its message events and moments, its top-level tracks and the map from
// event index to the script function of each named event. A sequence of the game data file is marked
// as such and cannot be destroyed by script.
//
// Script properties: name, loopmode, playbackSpeed, playbackSpeedType, length, xorigin, yorigin,
// volume, messageEventKeyframes, momentKeyframes and tracks; plain members event_create,
// event_destroy, event_clean_up, event_step, event_step_begin, event_step_end, event_async_system and
// event_broadcast_message, each -1 at creation.
#pragma once

#include "base/containers/hash.h"
#include "sequence/objects/sequence_object.h"
#include "sequence/tracks/sequence_track.h"

#include <cstdint>

class CKeyFrameStore;

class CSequence : public CSequenceBaseClass {
  public:
    CSequence();
    ~CSequence() override;

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;

    int32_t index = 0;
    char* name = nullptr;
    int32_t loopMode = 0;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;
    float length = 0;
    float xorigin = 0, yorigin = 0;
    float volume = 1.0f;
    uint8_t loadedFromFile = 0;
    CKeyFrameStore* messageEventStore = nullptr;
    CKeyFrameStore* momentStore = nullptr;
    TrackList tracks;
    int32_t eventFunctionCount = 0;
    CHashInt<int32_t> eventMap; // event index -> function id
};

// The names of the event members, by event index (0 .. 6 of the data file, 7 the broadcast message).
extern const char* const kSequenceEventNames[8];

// Installs the class name, prototype and properties of a sequence.
void Sequence_InitProperties(CSequence* sequence);
