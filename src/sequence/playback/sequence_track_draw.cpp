#include "sequence/playback/sequence_track_draw.h"

#include "base/time/game_clock.h"
#include "debug/timing_markers.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/draw/vertices.h"
#include "gfx/matrix_state.h"
#include "gfx/timing_marker_hook.h"
#include "gfx/vertex/vertex_batch.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "room/layers/layer.h"
#include "room/layers/layer_draw.h"
#include "room/layers/layer_element_hooks.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/conversions/value_convert.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/objects/sequence_object.h"
#include "sequence/playback/sequence_instance.h"
#include "sequence/playback/sequence_playback.h"
#include "sequence/playback/sequence_resources.h"
#include "sequence/playback/track_eval_node.h"
#include "sequence/playback/track_walk.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"
#include "sequence/tracks/sequence_parameters.h"
#include "sequence/tracks/sequence_track.h"
#include "sequence/tracks/track_keys.h"
#include "sprite/font/text.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Render states in the render-state manager's numbering.
enum : int {
    kZWrite = 4,
    kAlphaTest = 5,
    kAlphaRef = 10,
    kAlphaFunc = 11,
    kColourWrite = 24,
    kStencil = 25,
    kStencilPass = 28,
    kStencilFunc = 29,
    kStencilRef = 30,
};
enum : uint32_t { kEqual = 3, kLessEqual = 4, kGreater = 5, kKeep = 1, kZero = 2, kReplace = 3, kIncr = 7, kDecr = 8 };
constexpr uint32_t kDrawnFlags = 0x100013, kVisible = 0x10;

// What the walk needs of the element, copied at its start: the Draw events of the instances that
// instance tracks draw may destroy the element (its record back in its layer's pool) or its layer. The
// walk ends once the element, or its instance, is no longer the one it began with.
struct DrawContext {
    int32_t elementId;
    uint32_t blend;
    float alpha;
    float layerX, layerY;
    CSequenceInstance* instance;
    bool ended = false;
};

// True, from then on, once script code has taken the element or its instance away.
bool Ended(DrawContext& context) {
    if (context.ended) return true;
    const CLayerElement* element = CLayerManager::GetElementFromID(Run_GetCurrentRoom(), context.elementId);
    const int32_t index = element != nullptr && element->kind == LAYER_ELEMENT_SEQUENCE
                              ? static_cast<const CSequenceLayerElement*>(element)->instanceIndex
                              : -1;
    context.ended = CSequenceManager::GetInstance(index) != context.instance;
    return context.ended;
}

int32_t s_clipDepth = 0;

// A float truncated towards zero, held to the 32-bit range (NaN gives 0).
int64_t Whole(float value) {
    if (!(value == value)) return 0;
    return static_cast<int64_t>(std::clamp(value, -2147483648.0f, 2147483647.0f));
}

void SetState(int state, uint32_t value) {
    RenderStateManager::SetRenderState(state, value);
}

// The keyframe of the track's store active at the head, with its index; null when none.
Keyframe* KeyframeAt(CSequenceBaseTrack* track, const CSequence* sequence, float head, int32_t* index = nullptr) {
    CKeyFrameStore* store = track->GetKeyframeStoreLinked();
    const int32_t active = store != nullptr ? Sequence_KeyAt(store, head, sequence->length) : -1;
    if (index != nullptr) *index = active;
    return active >= 0 ? store->keys[active] : nullptr;
}

// A side of a text frame set on a node: truncated and held to the int range; NaN reads as no frame (-1).
int32_t FrameSide(float value) {
    return std::isnan(value) ? -1 : Double_ToInt32(value);
}

// The keyframe's first key when it is of the class of the type, else null: scripts may put a key of
// any class into any keyframe.
template <typename K> K* KeyOf(const Keyframe* keyframe, int32_t type) {
    CTrackKeyBase* key = keyframe != nullptr ? keyframe->FirstKey() : nullptr;
    return key != nullptr && key->keyType == type ? static_cast<K*>(key) : nullptr;
}

// The element's blend colour times the node's colour multipliers, and its alpha; a NaN channel is 0.
uint32_t TrackColour(const DrawContext& context, const TrackEvalNode* node, float* alpha, bool atLeastZero) {
    const uint32_t blend = context.blend;
    uint32_t colour = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const float scale = node->colourMultiply[channel] + node->colourAdd[channel];
        const float product = static_cast<float>((blend >> (8 * channel)) & 0xFF) * scale;
        const float value = std::isnan(product) ? 0.0f : std::clamp(product, 0.0f, 255.0f);
        colour |= static_cast<uint32_t>(value) << (8 * channel);
    }
    *alpha = std::min(1.0f, (node->colourMultiply[3] + node->colourAdd[3]) * context.alpha);
    if (atLeastZero) *alpha = std::max(0.0f, *alpha);
    return colour;
}

// The length of row 0..2 of a matrix's linear part.
float RowLength(const Matrix4& matrix, int row) {
    const float* r = &matrix.m[4 * row];
    return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

// The frame of a sprite a graphic key shows at the head.
float GraphicFrame(const CSprite* sprite, const TrackEvalNode* node, const Keyframe* keyframe, int32_t keyIndex,
                   CKeyFrameStore* store, float head, float previousHead, const CSequence* sequence) {
    if (sprite->frameCount <= 1) return 0;
    if (node->valueFlags & NODE_IMAGEINDEX_SET)
        return static_cast<float>(std::clamp<int64_t>(Whole(node->imageindex), 0, sprite->frameCount - 1));
    const float duration = store->GetKeyDuration(keyIndex, sequence->length);
    const float local =
        std::min(std::max(head, keyframe->position), keyframe->position + duration) - keyframe->position;
    const auto* own = static_cast<const CSequence*>(sprite->sequence);
    float speed;
    if (own != nullptr) {
        speed = own->playbackSpeedType == 0 ? own->playbackSpeed / sequence->playbackSpeed
                                            : own->playbackSpeed *
                                                  (static_cast<float>(GameClock_GetFps()) / sequence->playbackSpeed);
    } else {
        speed = sprite->playbackSpeed == 0 ? 1.0f : sprite->playbackSpeed;
        if (sprite->playbackSpeedType == 0) speed /= sequence->playbackSpeed;
    }
    // The image time integrated from an image-speed track replaces the time into the key.
    const bool timed = (node->valueFlags & NODE_IMAGESPEED_SET) != 0 && node->imageFrames >= 0;
    float frameTime = speed * (timed ? node->imageFrames : local);
    if (own != nullptr) {
        float wrapDirection = head < previousHead ? -1.0f : 1.0f;
        frameTime = Sequence_WrapLocalTime(own->loopMode, own->length, frameTime, &wrapDirection);
        CSequenceBaseTrack* frames = own->tracks.first;
        if (frames == nullptr || frames->type != TRACK_SPRITE_FRAMES) return -1;
        const Keyframe* shown = KeyframeAt(frames, own, frameTime);
        const auto* key = KeyOf<const CSpriteFramesTrackKey>(shown, TRACK_SPRITE_FRAMES);
        return key != nullptr ? static_cast<float>(key->imageIndex) : -1;
    }
    const int64_t n = Whole(frameTime);
    const int64_t count = sprite->frameCount;
    if (n >= 0) return static_cast<float>(n % count);
    const int64_t remainder = (-n) % count;
    return remainder == 0 ? 0 : static_cast<float>(count - remainder);
}

void DrawGraphic(const DrawContext& context, CSequenceBaseTrack* track, const TrackEvalNode* node, float head,
                 float previousHead, const CSequence* sequence) {
    int32_t index = -1;
    const Keyframe* keyframe = KeyframeAt(track, sequence, head, &index);
    const auto* key = KeyOf<const CGraphicTrackKey>(keyframe, TRACK_GRAPHIC);
    const CSprite* sprite = key != nullptr ? Sprite_Get(key->spriteIndex) : nullptr;
    if (sprite == nullptr) return;
    const float frame = GraphicFrame(sprite, node, keyframe, index, track->GetKeyframeStoreLinked(), head,
                                     previousHead, sequence);
    float alpha = 1;
    const uint32_t colour = TrackColour(context, node, &alpha, true);
    const float x = static_cast<float>(sprite->xOrigin) + context.layerX,
                y = static_cast<float>(sprite->yOrigin) + context.layerY;
    const float sx = RowLength(node->matrix, 0), sy = RowLength(node->matrix, 1);
    const auto unscaled = [](float length) { return length >= 0.999f && length <= 1.001f; };
    if (!sprite->NineSliceEnabled() || (unscaled(sx) && unscaled(sy))) {
        sprite->Draw(frame, x, y, 1, 1, 0, colour, alpha);
        return;
    }
    // A scaled nine-slice sprite stretches its slices instead: the track's scale leaves the world matrix
    // and becomes the drawing's, and the point drawn at moves with it so that the sprite keeps the place
    // and size the scaled matrix would give it.
    if (sx == 0 || sy == 0) return; // squeezed to nothing
    Matrix4 saved, world;
    GR_Matrix_Get(MATRIX_WORLD, &saved);
    world = saved;
    for (int column = 0; column < 4; ++column) {
        world.m[column] /= sx;
        world.m[4 + column] /= sy;
    }
    GR_Matrix_Set(MATRIX_WORLD, world);
    sprite->Draw(frame, x * sx, y * sy, sx, sy, 0, colour, alpha);
    GR_Matrix_Set(MATRIX_WORLD, saved);
}

void DrawInstances(DrawContext& context, CSequenceBaseTrack* track, const CSequence* sequence, float head) {
    Keyframe* keyframe = KeyframeAt(track, sequence, head);
    if (keyframe == nullptr) return;
    const SequenceEvalScope keyframeScope(keyframe);
    Matrix4 saved;
    GR_Matrix_Get(MATRIX_WORLD, &saved);
    GR_Matrix_Set(MATRIX_WORLD, Matrix_Identity());
    std::vector<CTrackKeyBase*> keys;
    keyframe->channels->ForEach([&keys](KeyChannelMap::Element& entry) {
        if (entry.value != nullptr) keys.push_back(entry.value);
    });
    for (CTrackKeyBase* key : keys) {
        const SequenceEvalScope keyScope(key);
        TrackPath path = TrackPath_Current();
        const auto* found = context.instance->instanceMap.Find(&path);
        CInstance* target = found != nullptr ? CInstance::Find(found->value.instanceId) : nullptr;
        if (target != nullptr && (target->flags & INSTANCE_DRAWN_BY_SEQUENCE) &&
            (target->flags & kDrawnFlags) == kVisible && target->object != nullptr) {
            Layer_DrawInstance(target);
            if (Ended(context)) break;
        }
    }
    GR_Matrix_Set(MATRIX_WORLD, saved);
}

// Records the system made for the track. One the map cannot take (its block freed with the track
// resources, or its growth refused) is destroyed at once: nothing else would ever destroy it.
void RecordTrackSystem(CSequenceInstance* instance, int32_t trackId, int32_t made,
                       const SequenceParticles& particles) {
    const auto unmade = [&] {
        if (made != -1 && particles.destroy != nullptr) particles.destroy(made);
    };
    try {
        if (!instance->particleMap.Insert(trackId, made)) unmade();
    } catch (...) {
        unmade();
        throw;
    }
}

void DrawParticles(DrawContext& context, CSequenceBaseTrack* track, const TrackEvalNode* node,
                   const CSequence* sequence, float head) {
    const Keyframe* keyframe = KeyframeAt(track, sequence, head);
    const auto* key = KeyOf<const CParticleTrackKey>(keyframe, TRACK_PARTICLE);
    CSequenceInstance* instance = context.instance;
    SequenceParticles& particles = Sequence_Particles();
    auto* last = instance->particleKeyMap.Find(track->id);
    auto* system = instance->particleMap.Find(track->id);
    if (last != nullptr && last->value != key && system != nullptr) {
        if (system->value != -1 && particles.destroy != nullptr) particles.destroy(system->value);
        system->value = -1;
    }
    if ((system == nullptr || system->value == -1) && key != nullptr && key->particleSystemIndex != -1) {
        const int32_t made = particles.createForTrack != nullptr ? particles.createForTrack(key->particleSystemIndex) : -1;
        if (system != nullptr)
            system->value = made;
        else
            RecordTrackSystem(instance, track->id, made, particles);
        system = instance->particleMap.Find(track->id);
    }
    if (last != nullptr) {
        last->value = key;
    } else if (!instance->particleKeyMap.Insert(track->id, key)) {
        // Without its key on record a change of key would go unseen: the track's system waits for a
        // later frame with room.
        if (system != nullptr && system->value != -1 && particles.destroy != nullptr) particles.destroy(system->value);
        if (system != nullptr) system->value = -1;
        return;
    }
    if (system == nullptr || system->value == -1 || particles.draw == nullptr) return;
    float alpha = 1;
    const uint32_t colour = TrackColour(context, node, &alpha, false);
    particles.draw(system->value, colour, alpha);
}

// A nested sequence that a sequence track shows at the head: its key (keyframe, key data, sequence), the
// nodes of its tracks and its local times.
struct NestedDraw {
    Keyframe* keyframe = nullptr;
    CSequenceTrackKey* key = nullptr;
    CSequence* nested = nullptr;
    TrackEvalNode* nodes = nullptr;
    float head = 0, previousHead = 0, direction = 1;
};

// False when the track shows no nested sequence at the head.
bool NestedAt(const DrawContext& context, CSequenceBaseTrack* track, const TrackEvalNode* node, float head,
              float previousHead, const CSequence* parent, NestedDraw* out) {
    int32_t index = -1;
    Keyframe* keyframe = KeyframeAt(track, parent, head, &index);
    auto* key = KeyOf<CSequenceTrackKey>(keyframe, TRACK_SEQUENCE);
    CSequence* nested = key != nullptr ? CSequenceManager::GetSequence(key->sequence) : nullptr;
    if (nested == nullptr) return false;
    const CKeyFrameStore* store = track->GetKeyframeStoreLinked();
    // The last stretched key runs to the end of the element's own sequence, not of the one drawn here.
    const CSequence* root =
        context.instance != nullptr ? CSequenceManager::GetSequence(context.instance->sequenceIndex) : nullptr;
    const float end = root != nullptr ? root->length : parent->length;
    float span = keyframe->length;
    if (keyframe->stretch)
        span = (index + 1 < store->count ? store->keys[index + 1]->position : end) - keyframe->position;
    const float start = keyframe->position, whole = std::trunc(head);
    if (!(start <= whole && whole < start + span)) return false;
    // Into start..start + span - 1 (the start alone for a key shorter than a frame).
    const auto within = [&](float at) { return std::max(std::min(at, start + span - 1), start) - start; };
    const float relative = within(head), relativePrevious = within(previousHead);
    float factor = 1;
    if (parent->playbackSpeed != 0) {
        factor = nested->playbackSpeed;
        if (parent->playbackSpeedType == 0) factor /= parent->playbackSpeed;
    }
    if (node->valueFlags & NODE_IMAGESPEED_SET) factor *= node->imagespeed;
    out->keyframe = keyframe;
    out->key = key;
    out->nested = nested;
    out->nodes = node->firstChild;
    out->direction = head < previousHead ? -1.0f : 1.0f;
    out->head = Sequence_WrapLocalTime(nested->loopMode, nested->length, relative * factor, nullptr);
    out->previousHead = relativePrevious * factor;
    return true;
}

void MaskStates(uint32_t passOp) {
    SetState(kAlphaTest, 1);
    SetState(kAlphaRef, 0);
    SetState(kAlphaFunc, kGreater);
    SetState(kStencil, 1);
    SetState(kStencilFunc, kEqual);
    SetState(kColourWrite, 0);
    SetState(kZWrite, 0);
    SetState(kStencilRef, static_cast<uint32_t>(s_clipDepth));
    SetState(kStencilPass, passOp);
}

// The mask and subject parts of a clip mask track (its first enabled sub-tracks of those types) and their
// nodes.
struct ClipParts {
    CSequenceBaseTrack *mask = nullptr, *subject = nullptr;
    TrackEvalNode *maskNode = nullptr, *subjectNode = nullptr;
};

ClipParts ClipPartsOf(CSequenceBaseTrack* track, const TrackEvalNode* node) {
    ClipParts parts;
    TrackEvalNode* child = node->firstChild;
    for (CSequenceBaseTrack* sub = track->subTracks.first;
         sub != nullptr && (parts.mask == nullptr || parts.subject == nullptr); sub = sub->next) {
        if (sub->type >= TRACK_REAL && sub->type <= TRACK_STRING) continue;
        if (!sub->IsEnabled()) continue;
        if (sub->type == TRACK_CLIPMASK_MASK && parts.mask == nullptr)
            parts.mask = sub, parts.maskNode = child;
        if (sub->type == TRACK_CLIPMASK_SUBJECT && parts.subject == nullptr)
            parts.subject = sub, parts.subjectNode = child;
        child = child != nullptr ? child->nextSibling : nullptr;
    }
    return parts;
}

// The states around the three drawings of a clip mask's parts: the mask raises the stencil where it is
// opaque, the subject shows where the stencil was raised, the mask lowers it back.
void ClipMaskBegin() {
    if (s_clipDepth == 0) RenderStateManager::PushStates();
    MaskStates(kIncr);
    ++s_clipDepth;
}

void ClipSubjectBegin() {
    --s_clipDepth;
    if (s_clipDepth == 0)
        for (int state : {kColourWrite, kZWrite, kAlphaTest, kAlphaRef, kAlphaFunc})
            SetState(state, RenderStateManager::PeekPrevState(state));
    SetState(kStencilRef, static_cast<uint32_t>(s_clipDepth + 1));
    SetState(kStencilPass, kKeep);
}

void ClipMaskLowerBegin() {
    ++s_clipDepth;
    MaskStates(kDecr);
    SetState(kStencilRef, static_cast<uint32_t>(s_clipDepth));
}

void ClipMaskEnd() {
    --s_clipDepth;
    GR_Batch_Flush();
    if (s_clipDepth == 0) RenderStateManager::PopStates();
}

// Text clipping: the nine states a clip record may set, in record order.
constexpr int kClipStates[9] = {kStencilRef, kStencil, kStencilFunc, kStencilPass, kColourWrite,
                                kZWrite,     kAlphaTest, kAlphaRef, kAlphaFunc};
constexpr uint32_t kUnset = 0xCAFEBABE;
struct TextClipRecord {
    uint32_t states[9] = {kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};
};
std::vector<TextClipRecord> s_textClips;
TextClipRecord s_textClipBase;

// The frame (0, 0)-(width + 1, height + 1) in opaque white at the drawing depth, submitted at once.
void FrameRectangle(float width, float height) {
    auto* v = static_cast<ColourVertex*>(
        GR_Batch_AllocVertices(PR_TRIANGLESTRIP, GR_Draw_WhiteDeviceTexture(), sizeof(ColourVertex), 4));
    if (v != nullptr) {
        const float right = width + 1, bottom = height + 1;
        v[0] = {0, 0, g_DrawDepth, 0xFFFFFFFF};
        v[1] = {right, 0, g_DrawDepth, 0xFFFFFFFF};
        v[2] = {0, bottom, g_DrawDepth, 0xFFFFFFFF};
        v[3] = {right, bottom, g_DrawDepth, 0xFFFFFFFF};
    }
    GR_Batch_Flush();
}

// Applies each of the record's states that is set.
void TextClip_ApplyStates(const TextClipRecord& record) {
    for (int i = 0; i < 9; ++i)
        if (record.states[i] != kUnset) SetState(kClipStates[i], record.states[i]);
}

void DrawClippedLines(const TextLineList& lines, float frameWidth, float frameHeight, float charSpacing) {
    if (s_textClips.empty()) {
        for (int i = 0; i < 9; ++i)
            s_textClipBase.states[i] = RenderStateManager::GetRenderState(kClipStates[i]);
        SetState(kStencil, 1);
    }
    TextClipRecord record;
    record.states[0] = static_cast<uint32_t>(s_textClips.size() + 1);
    record.states[2] = kGreater;
    record.states[3] = kReplace;
    record.states[4] = 0;
    record.states[5] = 0;
    TextClip_ApplyStates(record);
    s_textClips.push_back(record);
    const bool alphaTestWasOff = s_textClipBase.states[6] == 0;
    if (alphaTestWasOff) {
        SetState(kAlphaTest, 1);
        SetState(kAlphaRef, 0);
        SetState(kAlphaFunc, kGreater);
    }
    FrameRectangle(frameWidth, frameHeight);
    // The lines leave the stencil as they find it, so that clearing the frame afterwards restores it
    // wholly.
    const bool outer = s_textClips.size() < 2;
    SetState(kStencilPass, kKeep);
    SetState(kStencilFunc, outer ? kLessEqual : kEqual);
    SetState(kColourWrite, outer ? s_textClipBase.states[4] : 0);
    SetState(kZWrite, outer ? s_textClipBase.states[5] : 0);
    if (alphaTestWasOff)
        for (int i : {6, 7, 8})
            SetState(kClipStates[i], s_textClipBase.states[i]);
    GR_Text_DrawLines(0, 0, lines, charSpacing);
    GR_Batch_Flush();
    if (alphaTestWasOff) {
        SetState(kAlphaTest, 1);
        SetState(kAlphaRef, 0);
        SetState(kAlphaFunc, kGreater);
    }
    SetState(kStencilPass, kZero);
    SetState(kStencilFunc, kEqual);
    SetState(kColourWrite, 0);
    SetState(kZWrite, 0);
    FrameRectangle(frameWidth, frameHeight);
    const TextClipRecord first = s_textClips.front();
    s_textClips.erase(s_textClips.begin());
    TextClip_ApplyStates(first);
    if (s_textClips.empty()) TextClip_ApplyStates(s_textClipBase);
}

void DrawText(DrawContext& context, CSequenceBaseTrack* track, const TrackEvalNode* node,
              const CSequence* sequence, float head) {
    const Keyframe* keyframe = KeyframeAt(track, sequence, head);
    const auto* key = KeyOf<const CTextTrackKey>(keyframe, TRACK_TEXT);
    if (key == nullptr || key->text == nullptr) return;
    const int32_t savedFont = GR_Text_GetFont();
    const uint32_t savedColour = g_DrawColour;
    const int32_t savedAlpha = g_DrawAlpha;
    float alpha = 1;
    GR_Text_SetFont(key->fontIndex);
    GR_Draw_SetColour(TrackColour(context, node, &alpha, false));
    GR_Draw_SetAlpha(alpha);
    auto has = [node](int parameter) { return (node->setMask & (1u << parameter)) != 0; };
    const bool framed = has(PARAM_FRAME_SIZE);
    const int32_t frameX = framed ? FrameSide(node->frameSizeX) : -1;
    const int32_t frameY = framed ? FrameSide(node->frameSizeY) : -1;
    const float frameWidth = static_cast<float>(frameX), frameHeight = static_cast<float>(frameY);
    const float charSpacing = has(PARAM_CHARACTER_SPACING) ? node->characterSpacing : 0;
    const float lineSpacing = has(PARAM_LINE_SPACING) ? node->lineSpacing : 0;
    const float paragraphSpacing = has(PARAM_PARAGRAPH_SPACING) ? node->paragraphSpacing : 0;
    Timing_Begin(kTimingText, "Text");
    TextLineList lines;
    float width = 0, height = 0;
    GR_Text_LayoutLines(key->text, lines, frameX, frameY,
                        key->alignment, key->wrap != 0, charSpacing, lineSpacing, paragraphSpacing, &width,
                        &height);
    if (key->wrap == 0 || (width <= frameWidth + 2 && height <= frameHeight + 2))
        GR_Text_DrawLines(0, 0, lines, charSpacing);
    else
        DrawClippedLines(lines, frameWidth, frameHeight, charSpacing);
    Timing_End();
    GR_Text_SetFont(savedFont);
    g_DrawColour = savedColour;
    g_DrawAlpha = savedAlpha;
}

// One track list of the drawing, walked side by side with its node chain, and the track being drawn.
struct DrawFrame {
    enum Stage { kTrack, kMaskUp, kSubject, kMaskDown, kClipEnd, kSubTracks, kLeave };
    CSequenceBaseTrack* track = nullptr; // null when the list is done
    TrackEvalNode* node = nullptr;
    float head = 0, previousHead = 0, direction = 1;
    CSequence* sequence = nullptr;
    Stage stage = kTrack;
    int32_t evalMark = 0;
    int32_t trackMark = 0; // the evaluation stack's count before the track went on it
    bool placed = false;   // the world matrix holds the node's; saved comes back at the track's end
    Matrix4 saved{};
    ClipParts parts;
};

DrawFrame ListFrame(CSequenceBaseTrack* first, TrackEvalNode* nodes, float head, float previousHead,
                    float direction, CSequence* sequence) {
    DrawFrame frame;
    frame.track = first;
    frame.node = nodes;
    frame.head = head;
    frame.previousHead = previousHead;
    frame.direction = direction;
    frame.sequence = sequence;
    return frame;
}

// The tracks of a sequence walked with their nodes: a track reached again through its own sub-tracks is
// drawn once, as it was evaluated once. The walk keeps a stack of its own (track_walk.h): without room
// for its first list it draws nothing; a nested sequence, clip mask or sub-track list it cannot make
// room for is left out whole. It stops once script code has taken the element or its instance away,
// each level still giving back the world matrix and the clip states it changed.
void DrawTracks(DrawContext& context, TrackEvalNode* nodes, float head, float previousHead, float direction,
                CSequence* sequence) {
    TrackWalkStack<DrawFrame> stack;
    if (!stack.Reserve()) return;
    stack.Push(ListFrame(sequence->tracks.first, nodes, head, previousHead, direction, sequence));
    // A clip mask's part: its sub-tracks with the part on the evaluation stack (room made beforehand).
    const auto part = [&stack](const DrawFrame& above, CSequenceBaseTrack* track, TrackEvalNode* node) {
        if (track == nullptr) return;
        stack.Push(ListFrame(track->subTracks.first, node != nullptr ? node->firstChild : nullptr, above.head,
                             above.previousHead, above.direction, above.sequence),
                   track);
    };
    while (!stack.Empty()) {
        DrawFrame& frame = stack.Top();
        CSequenceBaseTrack* track = frame.track;
        if (track == nullptr || (frame.stage == DrawFrame::kTrack && context.ended)) {
            stack.Pop();
            continue;
        }
        TrackEvalNode* node = frame.node;
        switch (frame.stage) {
        case DrawFrame::kTrack: {
            const int32_t type = track->type;
            if ((type >= TRACK_REAL && type <= TRACK_STRING) || !track->IsEnabled() ||
                Sequence_OnEvalStack(track)) {
                frame.track = track->next;
                break;
            }
            if (!track->IsVisible()) {
                frame.node = node != nullptr ? node->nextSibling : nullptr;
                frame.track = track->next;
                break;
            }
            frame.trackMark = Sequence_EvalStackCount();
            Sequence_EvalStackPush(track);
            frame.stage = DrawFrame::kLeave;
            frame.placed = type != TRACK_CLIPMASK_MASK && type != TRACK_CLIPMASK_SUBJECT && node != nullptr;
            if (!frame.placed) break;
            Matrix4 world;
            GR_Matrix_Get(MATRIX_WORLD, &frame.saved);
            Matrix_Multiply(&world, node->matrix, frame.saved);
            GR_Matrix_Set(MATRIX_WORLD, world);
            frame.stage = DrawFrame::kSubTracks;
            switch (type) {
            case TRACK_GRAPHIC:
                DrawGraphic(context, track, node, frame.head, frame.previousHead, frame.sequence);
                break;
            case TRACK_SEQUENCE: {
                NestedDraw nested;
                if (!NestedAt(context, track, node, frame.head, frame.previousHead, frame.sequence,
                              &nested) ||
                    !stack.Reserve())
                    break;
                stack.Push(ListFrame(nested.nested->tracks.first, nested.nodes, nested.head,
                                     nested.previousHead, nested.direction, nested.nested),
                           nested.keyframe, nested.key, nested.nested);
                break;
            }
            case TRACK_CLIPMASK:
                // Room for the parts first: a clip mask is drawn whole or not at all.
                frame.parts = ClipPartsOf(track, node);
                if (stack.Reserve()) stack.Top().stage = DrawFrame::kMaskUp;
                break;
            case TRACK_INSTANCE:
                DrawInstances(context, track, frame.sequence, frame.head);
                break;
            case TRACK_TEXT:
                DrawText(context, track, node, frame.sequence, frame.head);
                break;
            case TRACK_PARTICLE:
                DrawParticles(context, track, node, frame.sequence, frame.head);
                break;
            default: break;
            }
            break;
        }
        case DrawFrame::kMaskUp:
            frame.stage = DrawFrame::kSubject;
            ClipMaskBegin();
            part(frame, frame.parts.mask, frame.parts.maskNode);
            break;
        case DrawFrame::kSubject:
            frame.stage = DrawFrame::kMaskDown;
            ClipSubjectBegin();
            part(frame, frame.parts.subject, frame.parts.subjectNode);
            break;
        case DrawFrame::kMaskDown:
            frame.stage = DrawFrame::kClipEnd;
            ClipMaskLowerBegin();
            part(frame, frame.parts.mask, frame.parts.maskNode);
            break;
        case DrawFrame::kClipEnd:
            frame.stage = DrawFrame::kSubTracks;
            ClipMaskEnd();
            break;
        case DrawFrame::kSubTracks: {
            frame.stage = DrawFrame::kLeave;
            if (track->subTracks.first == nullptr || context.ended) break;
            const DrawFrame below = ListFrame(track->subTracks.first, node->firstChild, frame.head,
                                              frame.previousHead, frame.direction, frame.sequence);
            if (stack.Reserve()) stack.Push(below);
            break;
        }
        case DrawFrame::kLeave:
            if (frame.placed) GR_Matrix_Set(MATRIX_WORLD, frame.saved);
            TrackWalk_UnwindEvalStack(frame.trackMark);
            frame.node = node != nullptr ? node->nextSibling : nullptr;
            frame.track = track->next;
            frame.stage = DrawFrame::kTrack;
            break;
        }
    }
}

// The hook: the element's instance with its sequence on the evaluation stack.
void DrawInstanceTracks(int32_t instanceIndex) {
    CSequenceInstance* instance = CSequenceManager::GetInstance(instanceIndex);
    if (instance == nullptr) return;
    CSequence* sequence = CSequenceManager::GetSequence(instance->sequenceIndex);
    CRoom* room = Run_GetCurrentRoom();
    const CSequenceLayerElement* element = nullptr;
    for (size_t i = 0; room != nullptr && element == nullptr && i < room->sequenceElementIds.size(); ++i) {
        const CLayerElement* candidate = CLayerManager::GetElementFromID(room, room->sequenceElementIds[i]);
        if (candidate != nullptr && candidate->kind == LAYER_ELEMENT_SEQUENCE &&
            static_cast<const CSequenceLayerElement*>(candidate)->instanceIndex == instanceIndex)
            element = static_cast<const CSequenceLayerElement*>(candidate);
    }
    if (sequence == nullptr || element == nullptr) return;
    const SequenceEvalScope onStack(sequence);
    Layer_DrawSequenceRoot(element, instance, instance->activeTracks,
                           instance->headPosition, instance->prevHeadPosition, instance->headDirection, sequence,
                           false);
}

// The origin (unless nested) moves the world for the sequence's tracks.
void DrawRoot(DrawContext& context, TrackEvalNode* nodes, float head, float previousHead, float direction,
              CSequence* sequence, bool nested) {
    const bool moved = !nested && (sequence->xorigin != 0 || sequence->yorigin != 0);
    Matrix4 saved;
    GR_Matrix_Get(MATRIX_WORLD, &saved);
    if (moved) {
        Matrix4 translation = Matrix_Identity(), world;
        translation.m[12] = -sequence->xorigin;
        translation.m[13] = -sequence->yorigin;
        Matrix_Multiply(&world, translation, saved);
        GR_Matrix_Set(MATRIX_WORLD, world);
    }
    DrawTracks(context, nodes, head, previousHead, direction, sequence);
    if (moved) GR_Matrix_Set(MATRIX_WORLD, saved);
}

} // namespace

void Layer_DrawSequenceRoot(const CSequenceLayerElement* element, CSequenceInstance* instance,
                            TrackEvalNode* nodes, float head, float previousHead, float direction,
                            CSequence* sequence, bool nested) {
    const CLayer* layer = element->layer;
    DrawContext context{element->id,
                        element->blend,
                        element->alpha,
                        layer != nullptr ? layer->xOffset : 0,
                        layer != nullptr ? layer->yOffset : 0,
                        instance};
    DrawRoot(context, nodes, head, previousHead, direction, sequence, nested);
}

void Sequence_InstallTrackDrawing() {
    LayerElementHooks hooks = Layer_ElementHooks();
    hooks.drawSequenceTracks = DrawInstanceTracks;
    Layer_SetElementHooks(hooks);
}
