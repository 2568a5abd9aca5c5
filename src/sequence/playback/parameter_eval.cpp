// Evaluating the parameter sub-tracks of a track into its node.
#include "sequence/playback/sequence_playback.h"
#include "sequence/playback/track_eval_node.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence_parameters.h"
#include "sequence/tracks/sequence_track.h"

namespace {

// The node fields a parameter writes, by channel (null past the parameter's channels); colour
// parameters write four components from one colour word instead.
struct ParameterTarget {
    float* fields[2] = {nullptr, nullptr};
    float* colour = nullptr; // red, green, blue, alpha
    float colourDefault = 0;
};

bool TargetOf(int32_t index, TrackEvalNode* node, ParameterTarget* target) {
    switch (index) {
    case PARAM_GAIN:
        target->fields[0] = &node->gain;
        return true;
    case PARAM_PITCH:
        target->fields[0] = &node->pitch;
        return true;
    case PARAM_FALLOFF:
        target->fields[0] = &node->falloff;
        return true;
    case PARAM_ROTATION:
        target->fields[0] = &node->rotation;
        return true;
    case PARAM_BLEND_ADD:
        target->colour = node->colourAdd;
        target->colourDefault = 0;
        return true;
    case PARAM_BLEND_MULTIPLY:
        target->colour = node->colourMultiply;
        target->colourDefault = 1;
        return true;
    case PARAM_POSITION:
        target->fields[0] = &node->posx;
        target->fields[1] = &node->posy;
        return true;
    case PARAM_SCALE:
        target->fields[0] = &node->scalex;
        target->fields[1] = &node->scaley;
        return true;
    case PARAM_ORIGIN:
        target->fields[0] = &node->xorigin;
        target->fields[1] = &node->yorigin;
        return true;
    case PARAM_IMAGE_SPEED:
        target->fields[0] = &node->imagespeed;
        return true;
    case PARAM_IMAGE_INDEX:
        target->fields[0] = &node->imageindex;
        return true;
    case PARAM_FRAME_SIZE:
        target->fields[0] = &node->frameSizeX;
        target->fields[1] = &node->frameSizeY;
        return true;
    case PARAM_CHARACTER_SPACING:
        target->fields[0] = &node->characterSpacing;
        return true;
    case PARAM_LINE_SPACING:
        target->fields[0] = &node->lineSpacing;
        return true;
    case PARAM_PARAGRAPH_SPACING:
        target->fields[0] = &node->paragraphSpacing;
        return true;
    default:
        return false;
    }
}

// Writes the sub-track's values at the head into the node: a channel without a value keeps the
// field, a colour without one takes the parameter's default.
void Evaluate(CSequenceBaseTrack* sub, const ParameterTarget& target, float head, float length) {
    if (target.colour != nullptr) {
        uint32_t word = 0;
        if (!Sequence_EvaluateAtLinked(sub, 0, head, length, nullptr, &word)) {
            for (int32_t c = 0; c < 4; ++c)
                target.colour[c] = target.colourDefault;
            return;
        }
        for (int32_t c = 0; c < 4; ++c)
            target.colour[c] = static_cast<float>((word >> (8 * c)) & 0xFFu) / 255.0f;
        return;
    }
    for (int32_t channel = 0; channel < 2 && target.fields[channel] != nullptr; ++channel) {
        float value = 0;
        if (Sequence_EvaluateAtLinked(sub, channel, head, length, &value, nullptr))
            *target.fields[channel] = value;
    }
}

// imageFrames of a graphic or instance track: the image frames its active key has advanced by under
// the image-speed track.
void IntegrateImageFrames(CSequenceBaseTrack* track, CSequenceBaseTrack* speedTrack, float head, float length,
                          TrackEvalNode* node) {
    node->imageFrames = -1;
    if (track->type != TRACK_GRAPHIC && track->type != TRACK_INSTANCE) return;
    CKeyFrameStore* store = track->GetKeyframeStoreLinked();
    const int32_t key = store != nullptr ? Sequence_KeyAt(store, head, length) : -1;
    if (key < 0) return;
    CSequenceBaseTrack* end = speedTrack->GetLinkEnd();
    if (end->type != TRACK_REAL) return;
    float frames = 0;
    if (Sequence_IntegrateImageSpeed(static_cast<CSequenceParameterTrack*>(end), 0,
                                     store->keys[key]->position, head, &frames))
        node->imageFrames = frames;
}

} // namespace

void Sequence_EvaluateParameters(CSequenceBaseTrack* track, float head, float sequenceLength,
                                 TrackEvalNode* node, uint32_t inheritMask) {
    const uint32_t originBit = Sequence_ParameterBit(PARAM_ORIGIN);
    uint32_t kept = node->creationMask & inheritMask & ~originBit;
    node->creationMask = kept;
    node->setMask = 0;
    node->valueFlags = 0;
    node->xorigin = node->yorigin = 0;
    for (CSequenceBaseTrack* sub = track->subTracks.first; sub != nullptr; sub = sub->next) {
        if (sub->type < TRACK_REAL || sub->type > TRACK_STRING || !sub->IsEnabled()) continue;
        const uint32_t bit = Sequence_ParameterBit(sub->subType);
        if (sub->parameterFlag != 0) {
            // A flagged track sets its value once and keeps it while the bit stays in the mask.
            if ((kept & bit) != 0 || (node->setMask & bit) != 0) continue;
            kept |= bit;
        } else {
            kept &= ~bit;
        }
        ParameterTarget target;
        if (!TargetOf(sub->subType, node, &target)) continue;
        const int32_t required = sub->subType == PARAM_BLEND_ADD || sub->subType == PARAM_BLEND_MULTIPLY
                                     ? TRACK_COLOUR
                                     : TRACK_REAL;
        if (sub->type != required) continue;
        // The track sets its parameter whether or not it has a value at the head.
        Evaluate(sub, target, head, sequenceLength);
        node->setMask |= bit;
        if (sub->subType == PARAM_IMAGE_SPEED) {
            node->valueFlags |= NODE_IMAGESPEED_SET;
            IntegrateImageFrames(track, sub, head, sequenceLength, node);
        } else if (sub->subType == PARAM_IMAGE_INDEX) {
            node->valueFlags |= NODE_IMAGEINDEX_SET;
        }
    }
    node->creationMask = inheritMask & kept & ~originBit;
}
