// The sequence and animation-curve built-ins (sequence_length .. sequence_instance_override_object):
// reading and setting a sequence's values, listing its tracks, curves and objects, a track's keyframe
// as a ds map, making sequences, curves, tracks, keyframes, keys, channels and points, and evaluating
// a channel. Every built-in sets its initial result, then checks its argument count; with script
// errors muted, a refused call returns at once.
#pragma once

#include <cstdint>

class CSequenceInstance;

// Gives the 33 registered names their bodies (adds those that are not registered yet).
void Sequence_InitFunctions();

// The worker of sequence_instance_override_object, which playback installs: it drives the
// instance tracks of the tracks from first on with the object index and instance id. Without one, the
// built-in checks its arguments and does nothing more.
using SequenceOverrideWorker = void (*)(CSequenceInstance* instance, class CSequenceBaseTrack* first,
                                        int32_t objectIndex, int32_t instanceId, int32_t elementId);
void Sequence_SetOverrideWorker(SequenceOverrideWorker worker);
