// What the layer sprite and sequence built-ins reach of the sequence subsystem, which installs it at
// start-up: the playback state of a sequence instance (read, changed, written back), pausing and
// resuming it, its sequence's length and script objects, the sequence a script value names, and the
// frame keys of a sprite driven by its own sequence. Without it no instance is found, no sequence
// named and no sprite is sequence-driven. Main thread only.
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

struct LayerSequencePlayback {
    int32_t sequenceIndex = -1;
    float headPosition = 0;
    float previousHeadPosition = 0;
    float headDirection = 1;
    float speedScale = 1;
    uint8_t paused = 0;
    uint8_t finished = 0;
};

struct LayerSequenceAccess {
    // The instance's state into *out; false when the index names no instance.
    bool (*getPlayback)(int32_t instanceIndex, LayerSequencePlayback* out) = nullptr;
    // Writes the state back (the sequence index is not changed).
    void (*setPlayback)(int32_t instanceIndex, const LayerSequencePlayback& state) = nullptr;
    // Pause marks the instance paused and pauses its sounds; play clears it and resumes them.
    void (*pause)(int32_t instanceIndex) = nullptr;
    void (*play)(int32_t instanceIndex) = nullptr;
    // The sequence's length into *length; false when the index names no sequence.
    bool (*sequenceLength)(int32_t sequenceIndex, float* length) = nullptr;
    // The script object of the sequence, or of the instance; null when there is none.
    QXObjectBase* (*sequenceObject)(int32_t sequenceIndex) = nullptr;
    QXObjectBase* (*instanceObject)(int32_t instanceIndex) = nullptr;
    // The index of the sequence a value names (a sequence struct, a name or an index); -1 for none.
    int32_t (*sequenceFromValue)(const RValue* value) = nullptr;
    // For a sprite's own sequence (sprite->sequence) whose first track shows sprite frames with n > 0
    // keys: *index wrapped into [0, n) and *position the time it falls at (key k's position plus the
    // fraction past k of its length); false, nothing changed, for any other sprite.
    bool (*spriteFramePosition)(QXObjectBase* sequence, float* index, float* position) = nullptr;
};

void Layer_SetSequenceAccess(const LayerSequenceAccess& access);
const LayerSequenceAccess& Layer_SequenceAccess();
