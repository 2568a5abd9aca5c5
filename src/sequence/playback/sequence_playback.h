// Sequence playback: once per frame the sequence manager advances the head of every sequence element
// of the room, applies the sequence's loop mode, evaluates its tracks at the new head into the tree
// of TrackEvalNode records (track_eval_node.h), drives the resources of audio, instance and particle
// tracks (sequence_resources.h) and collects the message events and moments crossed
// (sequence_events.h).
//
// Loop modes: 0 plays once (the head clamps at either end and finishes when it moves outwards), 1
// loops, 2 plays back and forth (the direction becomes exactly -1 or +1 at a bounce). A sequence of
// length 0 or less never wraps. A sequence track naming a sequence that is already being evaluated
// further up (a sequence nested in itself) is skipped.
//
// The evaluation stack (sequence_object.h) holds the chain of objects from the sequence to the one
// being visited; its copies key the per-instance resource maps. Main thread only, not re-entrant.
#pragma once

#include "gfx/matrix.h"

#include <cstdint>

class CKeyFrameStore;
class CRoom;
class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class QXObjectBase;
class TrackEvalNode;
struct CSequenceLayerElement;

namespace CSequenceManager {

// The per-frame step: the pending events and moments emptied, every sequence element of the room's
// list updated, then the message events broadcast and the moments called. Nothing without a room.
void Update(CRoom* room);
// Updates one element: in the Update phase (atDraw false) unless its instance is finished, or paused
// after its first update; before drawing (atDraw true) only when the element's dirtyMask is set, and
// then without moving the head. A set dirtyMask forces the update either way and is cleared by it.
// The element is one of the current room's; when the Create events of its first update destroy it, the
// update stops there.
void UpdateInstance(CSequenceLayerElement* element, bool atDraw);

} // namespace CSequenceManager

// Applies the sequence's loop mode to a head position (see above); finished is true when a play-once
// head reached an end moving outwards, wrapped when the head wrapped, bounced or finished.
void Sequence_WrapHeadPosition(const CSequence* sequence, float* head, float* direction, bool* finished,
                               bool* wrapped);

// A position inside another sequence wrapped by that sequence's loop mode and length: once clamps to
// 0..length, loop wraps, ping-pong reflects (direction, when given, becomes -1 on a reflected leg and
// +1 otherwise). Without a length (0 or less) loop leaves the position and ping-pong only reflects a
// negative one, the direction becoming +1.
float Sequence_WrapLocalTime(int32_t loopMode, float length, float position, float* direction);

// The index of the keyframe active at time t, or -1: a keyframe covers [frame, frame + span), its
// span being its length, or up to the next keyframe when stretched (the last stretched one without
// end); a time exactly at end still shows the last keyframe when that keyframe ends exactly there.
int32_t Sequence_KeyAt(const CKeyFrameStore* store, float time, float end);

// What one evaluation pass works for: the element and instance being updated, the game clock's
// frames per second and the sprite-event frame rate (the fps built-in variable).
struct SequenceEvalContext {
    CSequenceLayerElement* element = nullptr;
    CSequenceInstance* instance = nullptr;
    double fps = 30;
    double countedFps = 0;
};

// Evaluates a track list of the sequence into the node chain at slot (owned by slotOwner, for the
// write barrier): parentNode is the node above (or the instance at the root), matrix the parent's
// world matrix (left as it is), parentTrack the track above (or null). Parameters and matrices are
// recomputed where the head moved since a node's last evaluation, or everywhere below a node that was
// recomputed (force). Sub-tracks and nested sequences however deep take no native stack per level; a
// level the walk cannot make room for is left out whole, its nodes keeping their values.
void Sequence_EvaluateTracks(const SequenceEvalContext& context, CSequence* sequence, TrackEvalNode** slot,
                             QXObjectBase* slotOwner, QXObjectBase* parentNode, Matrix4* matrix,
                             CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* first, float head,
                             float prevHead, float direction, bool force);

// The image index a sprite-frames track gives at time t: the covering key's image, interpolated
// towards the next key's; -1 when no key covers t or no key of the run holds data.
float SpriteFramesTrack_FrameAt(CSequenceBaseTrack* track, float time);

// Where playback reads the fps built-in variable (frames counted during the last whole second); the
// runner installs it. Without one, playback uses 0.
void Sequence_SetCountedFpsSource(double (*source)());
