// What the layer sprite and sequence built-ins reach of the sequence subsystem: the playback state of a
// sequence instance (read, changed, written back), pausing and resuming it, its sequence's length and
// script objects, the sequence a script value names, and the frame keys of a sprite driven by its own
// sequence; over the sequence and instance tables. Main thread only.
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

// The instance's state into *out; false when the index names no instance.
bool Sequence_GetInstancePlayback(int32_t instanceIndex, LayerSequencePlayback* out);
// Writes the state back (the sequence index is not changed); nothing for an index that names no instance.
void Sequence_SetInstancePlayback(int32_t instanceIndex, const LayerSequencePlayback& state);
// Pause marks the instance paused and pauses its sounds; play clears it and resumes them.
void Sequence_PauseInstance(int32_t instanceIndex);
void Sequence_PlayInstance(int32_t instanceIndex);
// The sequence's length into *length; false when the index names no sequence.
bool Sequence_GetLength(int32_t sequenceIndex, float* length);
// The script object of the sequence, or of the instance; null when there is none.
QXObjectBase* Sequence_GetObject(int32_t sequenceIndex);
QXObjectBase* Sequence_GetInstanceObject(int32_t instanceIndex);
// The index of the sequence a value names (a sequence struct, a name or an index); -1 for none.
int32_t Sequence_IndexFromValue(const RValue* value);
// For a sprite's own sequence (sprite->sequence) whose first track shows sprite frames with n > 0 keys:
// *index wrapped into [0, n) and *position the time it falls at (key k's position plus the fraction past
// k of its length); false, nothing changed, for any other sprite or an index that is NaN or infinite.
bool Sequence_SpriteFramePosition(QXObjectBase* sequence, float* index, float* position);
