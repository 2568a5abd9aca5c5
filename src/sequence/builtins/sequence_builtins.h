// The sequence and animation-curve built-ins (sequence_length .. sequence_instance_override_object):
// reading and setting a sequence's values, listing its tracks, curves and objects, a track's keyframe
// as a ds map, making sequences, curves, tracks, keyframes, keys, channels and points, and evaluating
// a channel. Every built-in sets its initial result, then checks its argument count; with script
// errors muted, a refused call returns at once.
#pragma once

// Gives the 33 registered names their bodies (adds those that are not registered yet).
void Sequence_InitFunctions();
