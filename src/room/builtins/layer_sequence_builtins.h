// The sequence element built-ins (element kind 8) and sequence_instance_exists. The placement (x, y,
// scales, angle) lives on the element, and its setters raise the element's change-mask bits (0x4000
// position, 0x8000 scale, 0x100 angle); the playback (head position and direction, speed scale,
// paused, finished) lives on the element's sequence instance (sequence/layers/sequence_layer_access.h): an
// element of a room that is not running has none, and then the playback setters do nothing and the
// getters answer their defaults (-1, or 1 for the head direction). layer_sequence_destroy runs the
// sequence's "event_destroy" method once: destroying the element again from inside it only removes it.
#pragma once

// Registers the family's bodies (the layer block binds them in its own order).
void LayerSequence_InitFunctions();
