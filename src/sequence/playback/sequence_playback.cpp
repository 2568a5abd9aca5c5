/*
 * Moves the play heads of a room's sequence elements and evaluates their tracks into trees of
 * nodes holding matrices, colours, sound and image values. Update runs UpdateInstance on the
 * elements first and raises the collected events and moments afterwards, so their handlers see
 * heads that have already moved. UpdateInstance hands the tracks to Sequence_EvaluateTracks, which
 * walks sub-tracks and nested sequences with a stack of its own instead of recursion. The shared
 * evaluation stack names the track in hand and has to be unwound in step with that walk.
 */
#include "sequence/playback/sequence_playback.h"

#include "base/numbers/math_util.h"
#include "base/time/game_clock.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/gc/gc.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/objects/sequence_object.h"
#include "sequence/playback/sequence_events.h"
#include "sequence/playback/sequence_instance.h"
#include "sequence/playback/sequence_resources.h"
#include "sequence/playback/track_eval_node.h"
#include "sequence/playback/track_walk.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"
#include "sequence/tracks/sequence_parameters.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

#include <cfloat>
#include <cmath>

namespace {

// While no source is set, UpdateInstance puts 0 into the context's countedFps.
double (*s_countedFps)() = nullptr;

Matrix4 Translation(float x, float y) {
    Matrix4 m = Matrix_Identity();
    m.m[12] = x;
    m.m[13] = y;
    return m;
}

// out := out x b.
void MultiplyInto(Matrix4* out, const Matrix4& b) {
    // The copy is needed because out is both an operand and the target of the product.
    const Matrix4 a = *out;
    Matrix_Multiply(out, a, b);
}

// The span of keyframe i: its length, or up to the next keyframe when stretched (the last one
// without end).
float KeySpan(const CKeyFrameStore* store, int32_t i) {
    const Keyframe* key = store->keys[i];
    if (!key->stretch) return key->length;
    return i + 1 < store->count ? store->keys[i + 1]->position - key->position : FLT_MAX;
}

bool Covers(const CKeyFrameStore* store, int32_t i, float time) {
    const float frame = store->keys[i]->position;
    // The span is half open: a key at 10 with length 5 covers 10 up to but not including 15, so a
    // key that starts at 15 takes over without overlap. A key of length 0 that is not stretched
    // covers nothing.
    return frame <= time && time < frame + KeySpan(store, i);
}

// The bisection of Sequence_KeyAt without the end rule.
int32_t KeyCovering(const CKeyFrameStore* store, float time) {
    // Needs the keys in ascending order of position. An empty store gives -1; a miss gives -2 -
    // mid, so that Sequence_KeyAt can recover the key where the search ended. With keys of length
    // 5 at 0, 10, 20 and 30, time 32 finds key 3, while time 27 ends at key 2 and returns -4.
    const int32_t n = store->count;
    if (n == 0) return -1;
    int32_t lo = 0, hi = n, mid = n >> 1;
    if (n > 1)
        while (lo != mid) {
            if (Covers(store, mid, time)) return mid;
            if (time < store->keys[mid]->position)
                hi = mid;
            else
                lo = mid;
            // Once lo and hi are neighbours mid falls back to lo, which ends the loop; the last
            // test below then decides.
            mid = (lo + hi) >> 1;
        }
    return Covers(store, mid, time) ? mid : -2 - mid;
}

// The sprite-event factor of a sequence-driven sprite inside the evaluated sequence: the sprite
// sequence's frames per frame of the outer one (0 when the outer one does not move).
float SpriteEventFactor(const CSequence* sprite, const CSequence* outer, double fps) {
    // The test also guards the divisions below. With a sprite speed of type 0, 15 against an outer
    // 30 gives 0.5; with another type, a speed of 0.5 at 60 fps against an outer 30 gives 1.
    if (outer->playbackSpeed == 0) return 0;
    if (sprite->playbackSpeedType != 0)
        return static_cast<float>(sprite->playbackSpeed * (fps / outer->playbackSpeed));
    return sprite->playbackSpeed / outer->playbackSpeed;
}

void Sequence_GraphicSpriteEvents(const SequenceEvalContext& context, TrackEvalNode* node,
                                  const CSequence* outer, const CSequence* spriteSequence,
                                  const CSprite* sprite, const CKeyFrameStore* store, int32_t key, float head,
                                  float prevHead, float direction) {
    // A sprite with fewer than two frames raises no events, nor does a head that no key covers.
    if (Sequence_KeyAt(store, head, spriteSequence->length) < 0 || sprite->frameCount < 2) return;
    const float frame = store->keys[key]->position;
    const float duration = store->GetKeyDuration(key, spriteSequence->length);
    // Clamps a time to the key and counts it from the key's start: for a key at 10 lasting 20
    // frames, 5 becomes 0, 18 becomes 8 and 35 becomes 20. A previous head from before the key
    // thus starts at the sprite's beginning.
    const auto local = [&](float at) { return std::fmin(std::fmax(at, frame), frame + duration) - frame; };
    const float factor = SpriteEventFactor(spriteSequence, outer, context.fps);
    float h = local(head) * factor;
    // When a track sets the image speed, the frames counted in the node replace the time since the
    // key began, as the two no longer advance together.
    if ((node->valueFlags & NODE_IMAGESPEED_SET) != 0 && node->imageFrames >= 0)
        h = node->imageFrames * factor;
    h = Sequence_WrapLocalTime(spriteSequence->loopMode, spriteSequence->length, h, nullptr);
    // Both ends of the range are positions of the sprite's own sequence.
    const float from = Sequence_WrapLocalTime(spriteSequence->loopMode, spriteSequence->length,
                                              local(prevHead) * factor, nullptr);
    const CSequenceBaseTrack* first = spriteSequence->tracks.first;
    if (first == nullptr || first->type != TRACK_SPRITE_FRAMES) return;
    Sequence_CollectSpriteEvents(spriteSequence, context.instance->index, context.countedFps,
                                 spriteSequence->playbackSpeed, direction, from, h);
}

void Sequence_EvaluateGraphicTrack(const SequenceEvalContext& context, const CSequence* sequence,
                                   CSequenceBaseTrack* track, TrackEvalNode* node, float head, float prevHead,
                                   float direction, bool changed) {
    // Cleared first, so every early return below leaves the node without a sprite instead of with
    // the one from an earlier frame.
    node->spriteIndex = -1;
    const CKeyFrameStore* store = track->GetKeyframeStoreLinked();
    if (store == nullptr) return;
    const int32_t key = Sequence_KeyAt(store, head, sequence->length);
    if (key < 0) return;
    const CTrackKeyBase* data = store->keys[key]->FirstKey();
    if (data == nullptr || data->keyType != TRACK_GRAPHIC) return;
    const int32_t spriteIndex = static_cast<const CGraphicTrackKey*>(data)->spriteIndex;
    const CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr) return;
    node->spriteIndex = spriteIndex;
    // The sprite's origin is added only to freshly evaluated parameters; adding it to an unchanged
    // node would pile it up frame after frame. An origin whose flag is set takes the place of the
    // sprite's.
    if (changed) {
        if ((node->valueFlags & NODE_XORIGIN_SET) == 0) node->xorigin += static_cast<float>(sprite->xOrigin);
        if ((node->valueFlags & NODE_YORIGIN_SET) == 0) node->yorigin += static_cast<float>(sprite->yOrigin);
    }
    // With the image index set outright, the frame shown no longer follows from the time, so no
    // positions of the sprite's sequence are compared for events.
    const auto* spriteSequence = static_cast<const CSequence*>(sprite->sequence);
    if (spriteSequence != nullptr && spriteSequence->objectKind == OBJECT_KIND_SEQUENCE &&
        (node->valueFlags & NODE_IMAGEINDEX_SET) == 0)
        Sequence_GraphicSpriteEvents(context, node, sequence, spriteSequence, sprite, store, key, head,
                                     prevHead, direction);
}

// The keys of a sequence track crossed between the previous head and the head, range by range, each
// range walked from its first to its last index in whichever order it gives.
class CrossedKeys {
  public:
    // False when the track has no store or no key was crossed.
    bool Find(const CSequence* sequence, CKeyFrameStore* store, float head, float prevHead, float direction) {
        if (store == nullptr) return false;
        // The search is given the speed without its sign, so a negative speed is expressed by
        // turning the direction round.
        const float searchDirection = sequence->playbackSpeed < 0 ? -direction : direction;
        return store->FindKeysInRange(sequence->loopMode, std::fabs(sequence->playbackSpeed),
                                      sequence->length, prevHead, head, searchDirection, m_first, m_last,
                                      false, false);
    }

    // The next key's index, or -1 when every range is walked.
    int32_t Next() {
        // A first index below 0 marks an unused range. With ranges 8 to 9 and 0 to 1, successive
        // calls give 8, 9, 0, 1 and then -1; a range from 3 to 1 is walked downwards.
        for (; m_range < 2; ++m_range, m_started = false) {
            if (m_first[m_range] < 0) continue;
            if (!m_started) {
                m_started = true;
                return m_key = m_first[m_range];
            }
            if (m_key == m_last[m_range]) continue;
            m_key += m_last[m_range] >= m_first[m_range] ? 1 : -1;
            return m_key;
        }
        return -1;
    }

  private:
    int32_t m_first[2] = {-1, -1}, m_last[2] = {-1, -1};
    int32_t m_range = 0, m_key = -1;
    bool m_started = false;
};

// A crossed key of a sequence track that nests a sequence of the table not already being evaluated
// further up (a sequence nested in itself), and whether it is active at the head.
struct NestedKey {
    Keyframe* keyframe = nullptr;
    CTrackKeyBase* data = nullptr;
    CSequence* nested = nullptr;
    float frame = 0, span = 0;
    bool active = false;
};

bool NestedKeyAt(const CKeyFrameStore* store, int32_t k, const CSequence* sequence, float head,
                 NestedKey* out) {
    Keyframe* keyframe = store->keys[k];
    CTrackKeyBase* data = keyframe->FirstKey();
    CSequence* nested = data != nullptr && data->keyType == TRACK_SEQUENCE
                            ? CSequenceManager::GetSequence(static_cast<CSequenceTrackKey*>(data)->sequence)
                            : nullptr;
    // Refusing a sequence that is already on the evaluation stack is what ends the walk when
    // sequences nest each other in a circle.
    if (nested == nullptr || Sequence_OnEvalStack(nested)) return false;
    out->keyframe = keyframe;
    out->data = data;
    out->nested = nested;
    out->frame = keyframe->position;
    // A stretched last key runs to the end of the sequence here, unlike in KeySpan, where it has
    // no end.
    out->span = keyframe->stretch
                    ? (k + 1 < store->count ? store->keys[k + 1]->position : sequence->length) - out->frame
                    : keyframe->length;
    // Activity is judged by whole frames: a key at 5 with length 5 is active at head 9.7, since 9
    // is below 10, and ends when the head reaches 10.
    const float whole = std::trunc(head);
    out->active = out->frame <= whole && whole < out->frame + out->span;
    return true;
}

// The nested-sequence step of a sequence track before the matrix: the origin of each active nested
// sequence joins the node's.
void Sequence_EvaluateSequenceOrigin(const CSequence* sequence, CSequenceBaseTrack* track,
                                     TrackEvalNode* node, float head, float prevHead, float direction,
                                     bool changed) {
    // Cleared so that a node does not keep naming a nested sequence that is no longer active. This
    // pass adds origins only; the kNested stage of the walk fills the fields in.
    node->sequenceID = -1;
    node->sequence = nullptr;
    CKeyFrameStore* store = track->GetKeyframeStoreLinked();
    CrossedKeys keys;
    if (!keys.Find(sequence, store, head, prevHead, direction)) return;
    for (int32_t k = keys.Next(); k >= 0; k = keys.Next()) {
        NestedKey key;
        // As with sprites, origins join only freshly evaluated parameters. If several nested
        // sequences are active at once, their origins add up.
        if (!NestedKeyAt(store, k, sequence, head, &key) || !key.active || !changed) continue;
        if ((node->valueFlags & NODE_XORIGIN_SET) == 0) node->xorigin += key.nested->xorigin;
        if ((node->valueFlags & NODE_YORIGIN_SET) == 0) node->yorigin += key.nested->yorigin;
    }
}

// The nested sequence's local times at the key: head and previous head into the key, scaled to the
// nested sequence's speed; the head wrapped by its loop mode, which also gives the direction.
void NestedTimes(const CSequence* sequence, const NestedKey& key, float head, float prevHead, float* local,
                 float* localPrev, float* direction) {
    // Times before the key count as its start and times after it as its end, so neither head can
    // leave the key's span.
    const auto into = [&](float at) {
        return std::fmin(std::fmax(at, key.frame), key.frame + key.span) - key.frame;
    };
    float factor = 1;
    // With an outer speed of 30 and a nested speed of 60, both of type 0, the factor is 2 and a
    // head 5 frames into the key stands at 10 in the nested sequence. An outer speed of 0 keeps
    // the factor at 1.
    if (sequence->playbackSpeed != 0)
        factor = sequence->playbackSpeedType == 0 ? key.nested->playbackSpeed / sequence->playbackSpeed
                                                  : key.nested->playbackSpeed;
    *direction = prevHead > head ? -1.0f : 1.0f;
    *local = Sequence_WrapLocalTime(key.nested->loopMode, key.nested->length, into(head) * factor, direction);
    *localPrev = into(prevHead) * factor;
}

// Parameters a node combines with its parent's: multiplied, or added for the image index and the
// colour add.
void Inherit(TrackEvalNode* node, const TrackEvalNode* parent) {
    // These are the parameters that the parent has and the node lacks. They are copied, while
    // those the node set itself are combined: a parent gain of 0.5 gives 0.5 to a node without one
    // and 0.25 to a node with 0.5.
    const uint32_t own = node->setMask;
    const uint32_t up = parent->setMask & ~own;
    // The joined mask lets the node's own children inherit values that came from further up. It
    // must be taken after up, which needs the node's mask as it was.
    node->setMask = own | parent->setMask;
    const auto combine = [&](int32_t index, float* mine, const float* theirs, int32_t count, bool add) {
        const uint32_t bit = Sequence_ParameterBit(index);
        if ((node->setMask & bit) == 0) return;
        for (int32_t i = 0; i < count; ++i) {
            if ((up & bit) != 0)
                mine[i] = theirs[i];
            else if (add)
                mine[i] += theirs[i];
            else
                mine[i] *= theirs[i];
        }
    };
    combine(PARAM_BLEND_MULTIPLY, node->colourMultiply, parent->colourMultiply, 4, false);
    combine(PARAM_BLEND_ADD, node->colourAdd, parent->colourAdd, 4, true);
    combine(PARAM_GAIN, &node->gain, &parent->gain, 1, false);
    combine(PARAM_PITCH, &node->pitch, &parent->pitch, 1, false);
    combine(PARAM_FALLOFF, &node->falloff, &parent->falloff, 1, false);
    combine(PARAM_IMAGE_SPEED, &node->imagespeed, &parent->imagespeed, 1, false);
    combine(PARAM_IMAGE_INDEX, &node->imageindex, &parent->imageindex, 1, true);
}

} // namespace

void Sequence_SetCountedFpsSource(double (*source)()) {
    s_countedFps = source;
}

void Sequence_BuildLocalMatrix(Matrix4* out, float posx, float posy, float scalex, float scaley,
                               float rotation, float xorigin, float yorigin) {
    // T(-origin) x S x Rz x T(pos) written out: the rotation as Matrix_BuildRotationZ makes it.
    Matrix4 rotate;
    Matrix_BuildRotationZ(&rotate, rotation);
    const float c = rotate.m[0], s = rotate.m[4];
    *out = Matrix_Identity();
    out->m[0] = scalex * c;
    out->m[1] = -scalex * s;
    out->m[4] = scaley * s;
    out->m[5] = scaley * c;
    // Places the origin point at the given position. With scale 2, no rotation, origin (8, 4) and
    // position (100, 50), the offset is (84, 42), and the point (8, 4) lands on (100, 50) again.
    out->m[12] = posx - xorigin * out->m[0] - yorigin * out->m[4];
    out->m[13] = posy - xorigin * out->m[1] - yorigin * out->m[5];
}

// Positions already inside the length come back unchanged. The direction is written only in mode 2
// and only outside that range, so the caller must give it a value beforehand.
float Sequence_WrapLocalTime(int32_t loopMode, float length, float position, float* direction) {
    switch (loopMode) {
    case 0:
        // Mode 0 holds the time at the nearer end instead of wrapping it.
        return position <= 0 ? 0 : std::fmin(length, position);
    case 1:
        return (position < 0 || position >= length) ? Math_WrapFloat(position, length) : position;
    case 2: {
        if (position >= 0 && position < length) return position;
        const float reflected = std::fabs(position);
        if (direction != nullptr) *direction = 1;
        // Without a length there is nothing to bounce between: the time is only reflected.
        if (!(length > 0)) return reflected;
        // An odd number of whole lengths means the time is on its way back. With length 10,
        // position 13 gives one turn and a remainder of 3, so 7 with direction -1; position 23
        // gives two turns, so 3 with direction 1.
        const float turns = std::trunc(reflected / length);
        float wrapped = Math_WrapFloat(reflected, length);
        if (std::fmod(turns, 2.0f) != 0) {
            wrapped = length - wrapped;
            if (direction != nullptr) *direction = -1;
        }
        return wrapped;
    }
    default:
        return position;
    }
}

// The flag finished is reset here, but wrapped is only ever set, so the caller must clear it
// first. Only mode 0 can finish.
void Sequence_WrapHeadPosition(const CSequence* sequence, float* head, float* direction, bool* finished,
                               bool* wrapped) {
    *finished = false;
    const float length = sequence->length;
    switch (sequence->loopMode) {
    case 0:
        if (*head <= 0) {
            *head = 0;
            // Resting on an end is not enough: a forward head at 0 has just begun, and only one
            // heading out of the sequence finishes.
            if (*direction < 0) *finished = *wrapped = true;
        } else if (*head >= length) {
            *head = length;
            if (*direction > 0) *finished = *wrapped = true;
        }
        break;
    case 1:
        // Without a length the head stays where it is, but it still counts as wrapped.
        if (*head < 0 || *head >= length) {
            *wrapped = true;
            *head = Math_WrapFloat(*head, length);
        }
        break;
    case 2:
        // The bounced direction is handed back to be stored, so that the next frames go on the way
        // the head was turned.
        if (*head < 0 || *head >= length) {
            float bounce = 1;
            *head = Sequence_WrapLocalTime(2, length, *head, &bounce);
            *direction = bounce;
            *wrapped = true;
        }
        break;
    default:
        break;
    }
}

int32_t Sequence_KeyAt(const CKeyFrameStore* store, float time, float end) {
    const int32_t found = KeyCovering(store, time);
    if (found >= 0 || found == -1) return found;
    // Undoes the coding of KeyCovering: -4 becomes key 2.
    const int32_t mid = -2 - found;
    const float frame = store->keys[mid]->position;
    // Spans exclude their end, so a head held at the end of the sequence would lose its last key.
    // A last key at 50 with length 10 in a sequence of 60 therefore still counts at time 60; a key
    // that stops earlier does not.
    if (mid == store->count - 1 && time == end && frame + KeySpan(store, mid) == end) return mid;
    return -1;
}

// Returns a fractional image index, or -1 when there is no track, store, covering key or image to
// be had.
float SpriteFramesTrack_FrameAt(CSequenceBaseTrack* track, float time) {
    const CKeyFrameStore* store = track != nullptr ? track->GetKeyframeStoreLinked() : nullptr;
    if (store == nullptr) return -1;
    const int32_t key = KeyCovering(store, time);
    if (key < 0) return -1;
    const auto image = [store](int32_t i, float* out) {
        const CTrackKeyBase* data = store->keys[i]->FirstKey();
        if (data == nullptr || data->keyType != TRACK_SPRITE_FRAMES) return false;
        *out = static_cast<float>(static_cast<const CSpriteFramesTrackKey*>(data)->imageIndex);
        return true;
    };
    const bool hasNext = key + 1 < store->count;
    float here = 0, next = 0;
    const bool nextHasData = hasNext && image(key + 1, &next);
    // A key without an image borrows the next key's image, if that has one.
    if (!image(key, &here)) return nextHasData ? next : -1;
    const Keyframe* keyframe = store->keys[key];
    if (nextHasData) {
        // Keys a script placed on one frame, or out of order, leave nothing to move across.
        const float gap = store->keys[key + 1]->position - keyframe->position;
        if (!(gap > 0)) return here;
        // Moves evenly from this image to the next: with image 2 at frame 0 and image 3 at frame
        // 4, time 1 gives 2.25.
        return here + (time - keyframe->position) / gap * (next - here);
    }
    // Without a next image the index grows by one over the key's length. A length of 0 can only
    // get here on a stretched key and is taken as 1 to avoid dividing by zero.
    const float length = keyframe->length != 0 ? keyframe->length : 1.0f;
    return here + (time - keyframe->position) / length;
}

namespace {

// One track list of the evaluation: where its nodes go, what it inherits, and the track being evaluated
// with its node and world matrix.
struct EvalFrame {
    // A track passes through these stages in order; kNested is entered for sequence tracks only.
    // After kLeave the frame starts again with the next sibling.
    enum Stage { kTrack, kNested, kSubTracks, kLeave };
    CSequence* sequence = nullptr;
    TrackEvalNode** slot = nullptr;
    // The object that holds the slot; the write barrier needs it when a new node is stored there.
    QXObjectBase* slotOwner = nullptr;
    TrackEvalNode* parent = nullptr;
    CSequenceBaseTrack* parentTrack = nullptr;
    CSequenceBaseTrack* track = nullptr; // null when the list is done
    Matrix4 world{};                     // the parent's world matrix
    float head = 0, prevHead = 0, direction = 1;
    // Set when the node above was evaluated afresh, since the nodes below take values from it even
    // if their own head stands still.
    bool force = false;
    Stage stage = kTrack;
    int32_t evalMark = 0;
    int32_t trackMark = 0; // the evaluation stack's count before the track went on it
    TrackEvalNode* node = nullptr;
    bool changed = false;
    Matrix4 trackWorld{}; // the track's world matrix: its node's matrix times world
    CKeyFrameStore* store = nullptr;
    bool crossed = false;
    CrossedKeys keys;
};

// The list below the frame's track: its nodes under the track's node, inheriting from it.
EvalFrame ChildFrame(const EvalFrame& above, CSequence* sequence, CSequenceBaseTrack* first, float head,
                     float prevHead, float direction) {
    // The track above must have been through EvaluateTrack already, because its node, world matrix
    // and changed flag are read here.
    EvalFrame child;
    child.sequence = sequence;
    child.slot = &above.node->firstChild;
    child.slotOwner = above.node;
    child.parent = above.node;
    child.parentTrack = above.track;
    child.track = first;
    child.world = above.trackWorld;
    child.head = head;
    child.prevHead = prevHead;
    child.direction = direction;
    child.force = above.changed;
    return child;
}

// The steps of one track up to its nested sequences and sub-tracks: its node, parameters, matrix,
// inherited values and the steps of its kind.
void EvaluateTrack(const SequenceEvalContext& context, EvalFrame& frame) {
    CSequenceBaseTrack* track = frame.track;
    CSequence* sequence = frame.sequence;
    TrackEvalNode* parent = frame.parent;
    // Nodes stay from frame to frame and are matched by place among the evaluated tracks. A
    // skipped track uses up no slot, so the next track may take over its node, which is why the
    // node's track is compared below.
    TrackEvalNode* node = *frame.slot;
    if (node == nullptr) {
        node = new TrackEvalNode();
        node->parent = parent;
        if (parent != nullptr) GC_WriteBarrier(node, parent);
        *frame.slot = node;
        GC_WriteBarrier(frame.slotOwner, node);
    }
    // Moves on to the sibling slot before anything else, so the next track of this list is linked
    // behind this node.
    frame.slot = &node->nextSibling;
    frame.slotOwner = node;
    if (node->track != track) {
        node->track = track;
        GC_WriteBarrier(node, track);
    }

    const float head = frame.head, prevHead = frame.prevHead, direction = frame.direction;
    bool changed = false;
    // Parameters are evaluated again only when the head moved or the parent changed; otherwise the
    // node keeps the values and matrix of the last evaluation.
    if (frame.force || head != node->lastEvalHead) {
        const uint32_t inherit = parent != nullptr ? ~parent->setMask | parent->creationMask : ~0u;
        Sequence_EvaluateParameters(track, head, sequence->length, node, inherit);
        node->lastEvalHead = head;
        changed = true;
    }
    // These two steps must run before the matrix is built, because they add the sprite's or nested
    // sequence's origin that goes into it.
    if (track->type == TRACK_GRAPHIC)
        Sequence_EvaluateGraphicTrack(context, sequence, track, node, head, prevHead, direction, changed);
    else if (track->type == TRACK_SEQUENCE)
        Sequence_EvaluateSequenceOrigin(sequence, track, node, head, prevHead, direction, changed);
    if (changed) {
        Sequence_BuildLocalMatrix(&node->matrix, node->posx, node->posy, node->scalex, node->scaley,
                                  node->rotation, node->xorigin, node->yorigin);
        if (parent != nullptr) {
            // Children sit relative to the parent's origin point unless the parent track says not.
            if (frame.parentTrack == nullptr || (frame.parentTrack->traits & 1) == 0)
                MultiplyInto(&node->matrix, Translation(parent->xorigin, parent->yorigin));
            Inherit(node, parent);
        }
    }
    // Worked out even for an unchanged node: the element or its layer may have moved while the
    // head stood still, and that shows only in the world matrix.
    Matrix_Multiply(&frame.trackWorld, node->matrix, frame.world);
    frame.node = node;
    frame.changed = changed;
    // The steps of each kind run on every pass, whether or not the parameters changed.
    switch (track->type) {
    case TRACK_AUDIO:
        Sequence_AudioStep(context, sequence, track, node, frame.trackWorld, head, prevHead, direction);
        break;
    case TRACK_INSTANCE:
        Sequence_InstanceStep(context, sequence, track, node, frame.trackWorld, head);
        break;
    case TRACK_PARTICLE:
        Sequence_ParticleStep(context, sequence, track, head);
        break;
    case TRACK_SEQUENCE:
        // The second pass: the active nested sequences are evaluated under the track's world.
        node->sequenceID = -1;
        node->sequence = nullptr;
        frame.store = track->GetKeyframeStoreLinked();
        // The frame is reused for all tracks of its list, so the walk over the keys has to start
        // afresh; an object already walked to its end would give no more keys.
        frame.keys = CrossedKeys();
        frame.crossed = frame.keys.Find(sequence, frame.store, head, prevHead, direction);
        break;
    default:
        break;
    }
}

} // namespace

void Sequence_EvaluateTracks(const SequenceEvalContext& context, CSequence* sequence, TrackEvalNode** slot,
                             QXObjectBase* slotOwner, QXObjectBase* parentNode, Matrix4* matrix,
                             CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* first, float head,
                             float prevHead, float direction, bool force) {
    // Each entry is one list of tracks, and the top one advances by one stage per turn of the
    // loop. When the stack cannot get its first memory, nothing is evaluated and the nodes stay as
    // they were.
    TrackWalkStack<EvalFrame> stack;
    if (!stack.Reserve()) return;
    EvalFrame root;
    root.sequence = sequence;
    root.slot = slot;
    root.slotOwner = slotOwner;
    // UpdateInstance passes the sequence instance itself as parent. That is no node, so the top
    // tracks have nothing to inherit.
    root.parent = parentNode != nullptr && parentNode->objectKind == OBJECT_KIND_EVAL_NODE
                      ? static_cast<TrackEvalNode*>(parentNode)
                      : nullptr;
    root.parentTrack = parentTrack;
    root.track = first;
    root.world = *matrix;
    root.head = head;
    root.prevHead = prevHead;
    root.direction = direction;
    root.force = force;
    stack.Push(root);
    while (!stack.Empty()) {
        EvalFrame& frame = stack.Top();
        CSequenceBaseTrack* track = frame.track;
        if (track == nullptr) {
            stack.Pop();
            continue;
        }
        switch (frame.stage) {
        case EvalFrame::kTrack:
            // A track reached again through its own sub-tracks is evaluated once.
            if ((track->type >= TRACK_REAL && track->type <= TRACK_STRING) || !track->IsEnabled() ||
                Sequence_OnEvalStack(track)) {
                // Parameter tracks, disabled tracks and repeated ones get no node and put nothing
                // on the evaluation stack, so the stage stays at kTrack for the next sibling.
                frame.track = track->next;
                break;
            }
            // The count is taken before the push, so that kLeave takes off this track along with
            // everything put on above it.
            frame.trackMark = Sequence_EvalStackCount();
            Sequence_EvalStackPush(track);
            EvaluateTrack(context, frame);
            frame.stage = track->type == TRACK_SEQUENCE ? EvalFrame::kNested : EvalFrame::kSubTracks;
            break;
        case EvalFrame::kNested: {
            // One key is taken per visit. The stage stays at kNested until the keys run out, so
            // each nested sequence is walked to its end before the next begins.
            const int32_t k = frame.crossed ? frame.keys.Next() : -1;
            if (k < 0) {
                frame.stage = EvalFrame::kSubTracks;
                break;
            }
            NestedKey key;
            // An inactive or unusable key is passed over; the break leaves only the switch, and
            // the next turn asks for the following key.
            if (!NestedKeyAt(frame.store, k, frame.sequence, frame.head, &key) || !key.active) break;
            float local = 0, localPrev = 0, localDirection = 1;
            NestedTimes(frame.sequence, key, frame.head, frame.prevHead, &local, &localPrev, &localDirection);
            const EvalFrame child =
                ChildFrame(frame, key.nested, key.nested->tracks.first, local, localPrev, localDirection);
            // The node and the child are taken from the frame before Reserve, and the frame is not
            // used afterwards, so the step holds even if Reserve moves the entries.
            TrackEvalNode* node = frame.node;
            // A nested sequence the stack has no room for is left out, as a key naming none would be.
            if (!stack.Reserve()) break;
            // When several nested sequences are active, the node ends up naming the last one
            // walked.
            node->sequenceID = key.nested->index;
            node->sequence = key.nested;
            GC_WriteBarrier(node, key.nested);
            stack.Push(child, key.keyframe, key.data, key.nested);
            break;
        }
        case EvalFrame::kSubTracks: {
            // Set before the push, so that the walk resumes at kLeave once the sub-tracks are
            // done, or at once if there are none.
            frame.stage = EvalFrame::kLeave;
            if (track->subTracks.first == nullptr) break;
            const EvalFrame child = ChildFrame(frame, frame.sequence, track->subTracks.first, frame.head,
                                               frame.prevHead, frame.direction);
            if (stack.Reserve()) stack.Push(child);
            break;
        }
        case EvalFrame::kLeave:
            // Without this unwinding, paths copied under the next sibling would contain this track
            // as well.
            TrackWalk_UnwindEvalStack(frame.trackMark);
            frame.track = track->next;
            frame.stage = EvalFrame::kTrack;
            break;
        }
    }
}

namespace CSequenceManager {

void Update(CRoom* room) {
    if (room == nullptr) return;
    Sequence_ClearPendingEvents();
    // A handler may add or remove elements later; the update walks the list as it stands.
    const std::vector<int32_t> ids = room->sequenceElementIds;
    for (const int32_t id : ids) {
        // Looking each element up by id passes over those that an earlier element's Create events
        // removed.
        CLayerElement* element = CLayerManager::GetElementFromID(room, id);
        if (element != nullptr && element->kind == LAYER_ELEMENT_SEQUENCE)
            UpdateInstance(static_cast<CSequenceLayerElement*>(element), false);
    }
    Sequence_BroadcastSequenceEvents();
    Sequence_CallMoments();
}

void UpdateInstance(CSequenceLayerElement* element, bool atDraw) {
    // With atDraw set the head stays where it is, and the tracks are evaluated again only if the
    // element was changed.
    CSequenceInstance* instance = GetInstance(element->instanceIndex);
    if (instance == nullptr) return;
    // A set changeMask forces a pass even on a paused or finished element. A paused element that
    // has not started also gets one pass, so that its instances and emitters are made.
    if (element->changeMask == 0 && (atDraw || instance->finished || (instance->paused && instance->started)))
        return;
    SequenceEvalContext context;
    context.element = element;
    context.instance = instance;
    context.fps = GameClock_GetFps();
    context.countedFps = s_countedFps != nullptr ? s_countedFps() : 0;
    instance->wrappedThisFrame = 0;
    CSequence* sequence = GetSequence(instance->sequenceIndex);
    if (instance->started == 0 && sequence != nullptr) {
        // The id is saved because the element's record may be given back during the set-up and
        // could no longer be asked for it.
        const int32_t elementId = element->id;
        {
            // The scope puts the sequence at the bottom of the evaluation stack, where the keys'
            // paths begin, and is closed again before the checks below.
            const SequenceEvalScope onStack(sequence);
            Sequence_SetUpInstances(instance, sequence->tracks.first, -1, -1,
                                    element->layer != nullptr ? element->layer->id : -1);
        }
        // The Create events of the instances made may have destroyed this element (its record back in
        // the pool, its sequence instance released) or the sequence: both are found again.
        if (CLayerManager::GetElementFromID(Run_GetCurrentRoom(), elementId) != element ||
            GetInstance(element->instanceIndex) != instance)
            return;
        sequence = GetSequence(instance->sequenceIndex);
        if (sequence != nullptr) {
            const SequenceEvalScope onStack(sequence);
            Sequence_SetUpEmitters(instance, sequence->tracks.first);
        }
    }
    instance->started = 1;
    if (sequence == nullptr) return;
    const SequenceEvalScope onStack(sequence);
    // Taken on every pass, so a head that does not move starts with equal positions and has no
    // stretch of time behind it.
    instance->prevHeadPosition = instance->headPosition;
    const bool moving = !atDraw && instance->paused == 0 && instance->finished == 0;
    if (moving) {
        float speed = sequence->playbackSpeed;
        // A speed of type 0 is per second: 30 at 60 fps moves the head by 0.5 a frame, and with
        // speedScale 2 and direction -1 by -1. Other types are already per game frame.
        if (sequence->playbackSpeedType == 0) speed = static_cast<float>(speed / context.fps);
        const float step = instance->speedScale * instance->headDirection;
        instance->headPosition = step * speed + instance->prevHeadPosition;
    }
    bool finished = false, wrapped = false;
    // Wrapping may also turn headDirection round, which the next frame's step then uses.
    Sequence_WrapHeadPosition(sequence, &instance->headPosition, &instance->headDirection, &finished,
                              &wrapped);
    instance->wrappedThisFrame = wrapped ? 1 : 0;

    Matrix4 root = Matrix_Identity();
    const CLayer* layer = element->layer;
    const float layerX = layer != nullptr ? layer->xOffset : 0,
                layerY = layer != nullptr ? layer->yOffset : 0;
    // The root stays the identity when no offset, angle, scale or origin asks for more. The
    // layer's offset is added to the element's position, so neither the scale nor the angle
    // affects it.
    if (sequence->xorigin != 0 || sequence->yorigin != 0 || element->x != 0 || element->y != 0 ||
        element->angle != 0 || element->xscale != 1 || element->yscale != 1 || layerX != 0 || layerY != 0)
        Sequence_BuildLocalMatrix(&root, layerX + element->x, layerY + element->y, element->xscale,
                                  element->yscale, element->angle, sequence->xorigin, sequence->yorigin);
    Sequence_EvaluateTracks(context, sequence, &instance->activeTracks, instance, instance, &root, nullptr,
                            sequence->tracks.first, instance->headPosition, instance->prevHeadPosition,
                            instance->headDirection, false);
    // Only a pass that moved the head collects events and moments, so an extra pass at draw time
    // does not raise them twice.
    if (moving) {
        Sequence_CollectMessageEvents(instance, sequence, element->id, context.fps);
        Sequence_CollectMoments(instance, sequence, element->id, context.fps);
    }
    if (finished) Sequence_ReleaseOnFinish(instance);
    // Worked out anew from the head on every pass. A mode 0 head held at its end stays finished,
    // while one set back inside the sequence plays on after a pass forced by changeMask.
    instance->finished = finished ? 1 : 0;
    element->changeMask = 0;
}

} // namespace CSequenceManager
