// The script properties of tracks, keyframes, keys and sequence instances (those of sequences are in
// sequence.h, of evaluation nodes in track_eval_node.h). Each class has one prototype, made on its
// first object and kept for the life of the process, holding an accessor per property.
//
// Shared rules: a plain property read or written with an array index raises "trying to index a
// property which is not an array"; a missing object reads as the real -1; every failed write leaves
// the object as it was. Writes to keyframes, keys and their curves mark them changed, so that the
// point caches of parameter tracks are rebuilt at their next lookup.
#pragma once

class CSequenceBaseTrack;
class CSequenceInstance;
class CTrackKeyBase;
class Keyframe;

// The table of the track's class: the ten track properties, then mask and subject (clip masks) or
// interpolation (real and colour tracks).
void SequenceTrack_InitProperties(CSequenceBaseTrack* track);
// frame, length, stretch, disabled, channels.
void Keyframe_InitProperties(Keyframe* keyframe);
// channel, then the values of the key's class.
void TrackKey_InitProperties(CTrackKeyBase* key);
// sequence, headPosition, headDirection, speedScale, volume, paused, finished, activeTracks,
// elementID, async_load, event_data.
void SequenceInstance_InitProperties(CSequenceInstance* instance);
