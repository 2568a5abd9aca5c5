// Parameter tracks: the real and colour sub-tracks whose sub type names a value of their parent's
// node (position, rotation, colours, audio and image values, text layout). Evaluating a node walks
// them, reads each at the head through its point cache and writes the value into the node.
//
// Point caches: per channel a list of (time, value) points built from the keys (a plain key gives
// its value and a hold point; a curve key gives its curve's polyline scaled over the key's span). A
// channel is rebuilt when its keyframe store (keys, keyframes and the curves they name) changed
// since the cache was built; a lookup holds the first and last values outside the points and steps
// or interpolates linearly between them by the track's interpolation.
#pragma once

#include <cstdint>

class CSequenceBaseTrack;
class CSequenceParameterTrack;
class TrackEvalNode;

enum SequenceParameter : int32_t {
    PARAM_GAIN = 5,
    PARAM_PITCH = 6,
    PARAM_FALLOFF = 7,
    PARAM_ROTATION = 8,
    PARAM_BLEND_ADD = 9,
    PARAM_BLEND_MULTIPLY = 10,
    PARAM_POSITION = 14,
    PARAM_SCALE = 15,
    PARAM_ORIGIN = 16,
    PARAM_IMAGE_SPEED = 17,
    PARAM_IMAGE_INDEX = 18,
    PARAM_FRAME_SIZE = 20,
    PARAM_CHARACTER_SPACING = 21,
    PARAM_LINE_SPACING = 22,
    PARAM_PARAGRAPH_SPACING = 23,
};

// 1 << index, 0 for an index outside 0..31.
constexpr uint32_t Sequence_ParameterBit(int32_t index) {
    return index >= 0 && index < 32 ? 1u << index : 0u;
}

// Evaluates the parameter sub-tracks of track into node at the head, under the inherit mask (the
// parameters the node may keep from flagged tracks of earlier passes).
void Sequence_EvaluateParameters(CSequenceBaseTrack* track, float head, float sequenceLength,
                                 TrackEvalNode* node, uint32_t inheritMask);

// The value of a parameter track at a time, through its chain of links: real tracks write the
// channel's value, colour tracks the colour word (red in bits 0-7 .. alpha in bits 24-31). False
// when the track at the end of the links is disabled, not a parameter track, has no keys, or (colour)
// a channel has no point.
bool Sequence_EvaluateAtLinked(CSequenceBaseTrack* track, int32_t channel, float time, float sequenceLength,
                               float* real, uint32_t* colour);

// The image frames advanced from one time to another under the image-speed track's channel (its cached
// points; not rebuilt here): false when the track is disabled, has no keys or the channel no points.
bool Sequence_IntegrateImageSpeed(CSequenceParameterTrack* track, int32_t channel, float from, float to,
                                  float* out);
