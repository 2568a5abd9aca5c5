// CSequenceInstance (object kind 9): one playing copy of a sequence (its sequence index, play head and
// state, and the root of its tree of evaluated tracks). Playback fills and reads it.
#pragma once

#include "sequence/sequence_object.h"

#include <cstdint>

class CSequenceInstance : public CSequenceBaseClass {
  public:
    CSequenceInstance();

    // Keeps its sequence (an index of the sequence table) and its evaluation tree alive.
    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;

    int32_t index = -1;
    QXObjectBase* evalRoot = nullptr;
    int32_t sequenceIndex = -1;
    float headPosition = 0;
    float prevHeadPosition = 0;
    float headDirection = 1.0f;
    float speedScale = 1.0f;
    float volume = 1.0f;
    uint8_t paused = 0;
    uint8_t finished = 0;
    uint8_t started = 0;
    uint8_t wrappedThisFrame = 0;
    int32_t elementId = -1;
};
