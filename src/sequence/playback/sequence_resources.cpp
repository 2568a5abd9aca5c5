#include "sequence/playback/sequence_resources.h"

#include "audio/emitter_table.h"
#include "audio/sound/sound_position.h"
#include "audio/voice/audio_play_params.h"
#include "audio/voice/noise.h"
#include "gfx/particle/particle_assets.h"
#include "gfx/particle/particle_draw.h"
#include "gfx/particle/particle_layers.h"
#include "gfx/particle/particle_system.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/instance_id_map.h"
#include "room/layers/layer.h"
#include "runtime/gc/gc.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/objects/sequence_object.h"
#include "sequence/playback/sequence_instance.h"
#include "sequence/playback/sequence_playback.h"
#include "sequence/playback/track_eval_node.h"
#include "sequence/playback/track_walk.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"
#include "sequence/tracks/sequence_parameters.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

#include <cmath>
#include <vector>

namespace {

int32_t PlayOnEmitter(int32_t emitter, int32_t sound, bool loop) {
    AudioPlayParams params;
    params.InitForEmitter(emitter, sound, loop, 1.0f);
    return Audio_PlaySound(params);
}

constexpr SequenceAudio kAudio = {
    Audio_CreateEmitter,    Audio_EmitterExists,  Audio_EmitterFree,     PlayOnEmitter,
    Audio_SetTrackPosition, Audio_StopSound,      Audio_PauseSound,      Audio_ResumeSound,
    Audio_IsPaused,         Audio_SetEmitterGain, Audio_SetEmitterPitch, Audio_SetEmitterPosition,
};

// A loop or bounce of a sequence fires again every burst emitter of its track's system that has a number.
void ReburstForTrack(int32_t system) {
    const ParticleSystem* record = ParticleSystem_Get(system);
    if (record == nullptr) return;
    for (int32_t e = 0; e < record->emitterCount; ++e) {
        const ParticleEmitter* emitter = record->emitters[e];
        if (emitter != nullptr && emitter->exists && emitter->mode == 1 && emitter->number != 0)
            ParticleEmitter_Burst(system, e, emitter->type, emitter->number);
    }
}

// A track's system: persistent, on no layer, updated and drawn only by its track.
int32_t CreateForTrack(int32_t asset) {
    const int32_t system = ParticleSystem_CreateFromAsset(asset, -1, true, -1);
    if (system == -1) return -1;
    ParticleSystem_SetAutoUpdate(system, false);
    ParticleSystem_SetAutoDraw(system, false);
    return system;
}

constexpr SequenceParticles kParticles = {ReburstForTrack, ParticleSystem_Update, ParticleSystem_Destroy,
                                          CreateForTrack, ParticleSystem_Draw};

SequenceAudio s_audio = kAudio;
SequenceParticles s_particles = kParticles;

constexpr uint32_t kInSequence = INSTANCE_IN_SEQUENCE | INSTANCE_SEQUENCE_DRIVEN;

// Calls visit(keyframe index, key) for each key of the store with keyframe and key on the evaluation
// stack. With scriptMayRun the keys of a keyframe are copied before they are visited and the store is
// read afresh at every step: event handlers that run meanwhile may change both.
template <typename Visit> void ForEachKey(CKeyFrameStore* store, bool scriptMayRun, Visit&& visit) {
    std::vector<CTrackKeyBase*> keys;
    for (int32_t i = 0; store != nullptr && i < store->count; ++i) {
        Keyframe* keyframe = store->keys[i];
        const SequenceEvalScope keyframeScope(keyframe);
        if (scriptMayRun) {
            keys.clear();
            keyframe->channels->ForEach([&keys](KeyChannelMap::Element& entry) {
                if (entry.value != nullptr) keys.push_back(entry.value);
            });
            for (CTrackKeyBase* key : keys) {
                const SequenceEvalScope keyScope(key);
                visit(i, key);
            }
        } else {
            keyframe->channels->ForEach([&](KeyChannelMap::Element& entry) {
                if (entry.value == nullptr) return;
                const SequenceEvalScope keyScope(entry.value);
                // hazards: no-script: the visitors of this mode set fields and drive audio emitters only.
                visit(i, entry.value);
            });
        }
    }
}

// The first-update walk over a track list: visit(track) for every track of the list, then, before the
// tracks after it, the parts of a clip mask (mask, then subject), the tracks of the sequences its keys
// nest and its sub-tracks, each with its chain on the evaluation stack. A track or sequence already on
// the stack (a tree that reaches itself) is walked once. visit may run script code: every link is read as
// the walk comes to it. The walk keeps a stack of its own (track_walk.h): a refusal of its first room
// fails it before any visit; a level it cannot make room for later is left out.
struct SetUpFrame {
    enum Stage { kTrack, kMask, kSubject, kKeys, kSubTracks, kLeave };
    CSequenceBaseTrack* track = nullptr; // the track of the list being walked; null when the list is done
    bool single = false;                 // a clip-mask part: the one track, not the tracks after it
    Stage stage = kTrack;
    int32_t evalMark = 0;
    int32_t trackMark = 0; // the evaluation stack's count before the track went on it
    // A sequence track's keys: the store, the keyframe being walked (on the evaluation stack above
    // keyframeMark) and a copy of its keys, taken before any of them is walked.
    CKeyFrameStore* store = nullptr;
    int32_t keyframe = -1;
    int32_t keyframeMark = 0;
    std::vector<CTrackKeyBase*> keys;
    size_t nextKey = 0;
};

template <typename Visit> void WalkTracks(CSequenceBaseTrack* first, const Visit& visit) {
    TrackWalkStack<SetUpFrame> stack;
    stack.ReserveOrFail();
    SetUpFrame top;
    top.track = first;
    stack.Push(std::move(top));
    // Starts walking a list below the top frame (nothing when the stack cannot grow), with the objects
    // given on the evaluation stack for it.
    const auto descend = [&stack](CSequenceBaseTrack* list, bool single, auto*... held) {
        if (list == nullptr || !stack.Reserve()) return;
        SetUpFrame frame;
        frame.track = list;
        frame.single = single;
        stack.Push(std::move(frame), held...);
    };
    while (!stack.Empty()) {
        SetUpFrame& frame = stack.Top();
        CSequenceBaseTrack* track = frame.track;
        if (track == nullptr) {
            stack.Pop();
            continue;
        }
        switch (frame.stage) {
        case SetUpFrame::kTrack:
            frame.trackMark = Sequence_EvalStackCount();
            if (Sequence_OnEvalStack(track)) {
                frame.stage = SetUpFrame::kLeave;
                break;
            }
            Sequence_EvalStackPush(track);
            frame.keyframeMark = Sequence_EvalStackCount();
            frame.stage = track->type == TRACK_CLIPMASK   ? SetUpFrame::kMask
                          : track->type == TRACK_SEQUENCE ? SetUpFrame::kKeys
                                                          : SetUpFrame::kSubTracks;
            visit(track);
            if (frame.stage == SetUpFrame::kKeys) {
                frame.store = track->GetKeyframeStoreLinked();
                frame.keyframe = -1;
            }
            break;
        case SetUpFrame::kMask:
            frame.stage = SetUpFrame::kSubject;
            descend(static_cast<CSequenceClipMaskTrack*>(track)->maskTrack, true);
            break;
        case SetUpFrame::kSubject:
            frame.stage = SetUpFrame::kSubTracks;
            descend(static_cast<CSequenceClipMaskTrack*>(track)->subjectTrack, true);
            break;
        case SetUpFrame::kKeys: {
            if (frame.nextKey < frame.keys.size()) {
                CTrackKeyBase* key = frame.keys[frame.nextKey++];
                if (key->keyType != TRACK_SEQUENCE) break;
                CSequence* nested =
                    CSequenceManager::GetSequence(static_cast<CSequenceTrackKey*>(key)->sequence);
                // A sequence nested in itself is walked once.
                if (nested != nullptr && !Sequence_OnEvalStack(nested))
                    descend(nested->tracks.first, false, key, nested);
                break;
            }
            // The next keyframe, its count and keys read afresh: the visits may have changed them.
            TrackWalk_UnwindEvalStack(frame.keyframeMark);
            frame.keys.clear();
            frame.nextKey = 0;
            CKeyFrameStore* store = frame.store;
            if (store == nullptr || ++frame.keyframe >= store->count) {
                frame.stage = SetUpFrame::kSubTracks;
                break;
            }
            Keyframe* keyframe = store->keys[frame.keyframe];
            Sequence_EvalStackPush(keyframe);
            keyframe->channels->ForEach([&frame](KeyChannelMap::Element& entry) {
                if (entry.value != nullptr) frame.keys.push_back(entry.value);
            });
            break;
        }
        case SetUpFrame::kSubTracks:
            frame.stage = SetUpFrame::kLeave;
            descend(track->subTracks.first, false);
            break;
        case SetUpFrame::kLeave:
            TrackWalk_UnwindEvalStack(frame.trackMark);
            frame.track = frame.single ? nullptr : track->next;
            frame.stage = SetUpFrame::kTrack;
            break;
        }
    }
}

void FreePathKey(const TrackPath** key, TrackPathMap<SequenceAudioEntry>::Element*) {
    TrackPath_Free(const_cast<TrackPath*>(*key));
}

void FreeInstancePathKey(const TrackPath** key, TrackPathMap<SequenceInstanceEntry>::Element*) {
    TrackPath_Free(const_cast<TrackPath*>(*key));
}

void EnsureMaps(CSequenceInstance* instance) {
    // A map refused its block refuses every insert, which the callers answer, and is tried again next time.
    if (instance->audioMap.Capacity() == 0) {
        (void)instance->audioMap.Init(8);
        instance->audioMap.SetDeleteCallback(FreePathKey);
    }
    if (instance->instanceMap.Capacity() == 0) {
        (void)instance->instanceMap.Init(8);
        instance->instanceMap.SetDeleteCallback(FreeInstancePathKey);
    }
}

// A path copy freed unless the map takes it.
class TrackPathHolder {
  public:
    explicit TrackPathHolder(TrackPath* path) : m_path(path) {}
    ~TrackPathHolder() { TrackPath_Free(m_path); }
    TrackPathHolder(const TrackPathHolder&) = delete;
    TrackPathHolder& operator=(const TrackPathHolder&) = delete;
    TrackPath* get() const { return m_path; }
    void Release() { m_path = nullptr; }

  private:
    TrackPath* m_path;
};

// Enters the entry under the path made for it (the current one); false when memory was refused: the key
// has no entry.
bool InsertInstanceEntry(CSequenceInstance* instance, TrackPathHolder& path,
                         const SequenceInstanceEntry& entry) {
    EnsureMaps(instance);
    if (path.get() == nullptr || !instance->instanceMap.Insert(path.get(), entry)) return false;
    path.Release();
    if (entry.key != nullptr) GC_WriteBarrier(instance, entry.key);
    // The instance marks the one its track made (CSequenceInstance::Mark): a store like the key's.
    if (entry.created != 0)
        if (CInstance* made = InstanceMap_Find(entry.instanceId)) GC_WriteBarrier(instance, made);
    return true;
}

bool InsertInstanceEntry(CSequenceInstance* instance, const SequenceInstanceEntry& entry) {
    TrackPathHolder path(TrackPath_Copy());
    return InsertInstanceEntry(instance, path, entry);
}

CInstance* LiveInstance(int32_t id) {
    if (id < 0) return nullptr;
    CInstance* found = InstanceMap_Find(id);
    return found != nullptr && (found->flags & INSTANCE_GONE) == 0 ? found : nullptr;
}

void LeaveSequence(CInstance* instance, uint32_t flagsCleared) {
    instance->flags &= ~flagsCleared;
    instance->sequenceInstance = nullptr;
}

// image_index of an instance whose sprite has its own sequence, from the image frames its key
// advanced by.
void DriveSpriteSequenceFrame(CInstance* target, const CSequence* sequence, const TrackEvalNode* node,
                              double fps) {
    const CSprite* sprite = Sprite_Get(target->sprite_index);
    const auto* own = sprite != nullptr ? static_cast<const CSequence*>(sprite->sequence) : nullptr;
    if (own == nullptr || own->objectKind != OBJECT_KIND_SEQUENCE || node->imageFrames < 0) return;
    float factor = 0;
    if (sequence->playbackSpeed != 0)
        factor = own->playbackSpeedType != 0
                     ? static_cast<float>(own->playbackSpeed * (fps / sequence->playbackSpeed))
                     : own->playbackSpeed / sequence->playbackSpeed;
    const float h = Sequence_WrapLocalTime(own->loopMode, own->length, node->imageFrames * factor, nullptr);
    CSequenceBaseTrack* frames = own->tracks.first;
    if (frames == nullptr || frames->type != TRACK_SPRITE_FRAMES) return;
    const CKeyFrameStore* store = frames->GetKeyframeStoreLinked();
    if (store == nullptr) return;
    const int32_t key = Sequence_KeyAt(store, h, own->length);
    const CTrackKeyBase* data = key >= 0 ? store->keys[key]->FirstKey() : nullptr;
    target->image_index =
        data != nullptr && data->keyType == TRACK_SPRITE_FRAMES
            ? static_cast<float>(static_cast<const CSpriteFramesTrackKey*>(data)->imageIndex)
            : -1.0f;
}

} // namespace

SequenceAudio& Sequence_Audio() {
    return s_audio;
}

SequenceParticles& Sequence_Particles() {
    return s_particles;
}

void Sequence_ResetResourceServices() {
    s_audio = kAudio;
    s_particles = kParticles;
}

void Sequence_SetUpEmitters(CSequenceInstance* instance, CSequenceBaseTrack* first) {
    EnsureMaps(instance);
    WalkTracks(first, [instance](CSequenceBaseTrack* track) {
        if (track->type != TRACK_AUDIO) return;
        ForEachKey(track->GetKeyframeStoreLinked(), false, [instance](int32_t, CTrackKeyBase* key) {
            if (key->keyType != TRACK_AUDIO || static_cast<CAudioTrackKey*>(key)->soundIndex == -1) return;
            const TrackPath current = TrackPath_Current();
            if (instance->audioMap.Find(&current) != nullptr) return;
            const int32_t emitter = s_audio.createEmitter();
            if (emitter < 0 || !s_audio.emitterExists(emitter)) return;
            TrackPath* path = TrackPath_Copy();
            if (path == nullptr || !instance->audioMap.Insert(path, SequenceAudioEntry{-1, 1, emitter})) {
                TrackPath_Free(path);
                s_audio.emitterFree(emitter);
            }
        });
    });
}

void Sequence_SetUpInstances(CSequenceInstance* instance, CSequenceBaseTrack* first, int32_t objectFilter,
                             int32_t override, int32_t layerId) {
    // Create and Destroy events run script code, which may destroy the sequence element: its instance
    // then leaves the table (releasing what it owns) and the walk stops.
    const int32_t index = instance->index;
    bool released = false;
    const auto leftTable = [&] { return released = CSequenceManager::GetInstance(index) != instance; };
    if (leftTable()) return;
    EnsureMaps(instance);
    WalkTracks(first, [&](CSequenceBaseTrack* track) {
        if (released || track->type != TRACK_INSTANCE) return;
        ForEachKey(track->GetKeyframeStoreLinked(), true, [&](int32_t, CTrackKeyBase* key) {
            if (released || key->keyType != TRACK_INSTANCE) return;
            const int32_t objectIndex = static_cast<CInstanceTrackKey*>(key)->objectIndex;
            if (objectIndex == -1) return;
            const TrackPath current = TrackPath_Current();
            const auto* found = instance->instanceMap.Find(&current);
            if (objectFilter == -3 || objectFilter == objectIndex) {
                // The new entry's key is made before the old entry goes, whose place it then takes without
                // the map growing: a refusal leaves the key's override as it was, not lost.
                TrackPathHolder path(TrackPath_Copy());
                if (path.get() == nullptr) return;
                if (found != nullptr) {
                    const SequenceInstanceEntry old = found->value;
                    instance->instanceMap.Remove(&current);
                    if (old.created != 0)
                        if (CInstance* made = LiveInstance(old.instanceId)) Instance_Destroy(made);
                    if (leftTable()) return;
                }
                const bool isObject = override <= 9999;
                InsertInstanceEntry(instance, path,
                                    {key, isObject ? override : -1, isObject ? -1 : override,
                                     static_cast<uint8_t>(isObject ? 1 : 0)});
                return;
            }
            int32_t create = objectIndex;
            int32_t overrideObject = -1;
            if (found != nullptr) {
                if (found->value.overrideObject == -1 || found->value.instanceId != -1) return;
                create = overrideObject = found->value.overrideObject;
            }
            CInstance* made = layerId != -1
                                  ? Command_CreateInstanceOnLayer(create, 0, 0, layerId, nullptr, instance)
                                  : Command_CreateInstance(create, 0, 0, 0, instance);
            const int32_t madeId = made != nullptr ? made->id : -1;
            // Made for a sequence instance that its release has passed, or left without an entry:
            // nothing else would end it.
            if (leftTable() || !InsertInstanceEntry(instance, {key, overrideObject, madeId, 1})) {
                if (CInstance* orphan = LiveInstance(madeId)) {
                    LeaveSequence(orphan, kInSequence);
                    Instance_Destroy(orphan);
                    leftTable();
                }
            }
        });
    });
}

void Sequence_AudioStep(const SequenceEvalContext& context, const CSequence* sequence,
                        CSequenceBaseTrack* track, TrackEvalNode* node, const Matrix4& world, float head,
                        float prevHead, float direction) {
    node->emitterIndex = -1;
    node->soundIndex = -1;
    CKeyFrameStore* store = track->GetKeyframeStoreLinked();
    CSequenceInstance* instance = context.instance;
    if (store == nullptr || instance->audioMap.Count() == 0) return;
    int32_t active = Sequence_KeyAt(store, head, sequence->length);
    if (instance->paused != 0 || instance->finished != 0 || !track->IsVisible()) active = -1;
    const float gain = instance->volume * node->gain * sequence->volume;
    const float speed = sequence->playbackSpeed * instance->speedScale;
    ForEachKey(store, false, [&](int32_t i, CTrackKeyBase* key) {
        const TrackPath current = TrackPath_Current();
        auto* found = instance->audioMap.Find(&current);
        if (found == nullptr || key->keyType != TRACK_AUDIO) return;
        SequenceAudioEntry& entry = found->value;
        if (i != active) {
            if (entry.voice != -1) s_audio.stop(entry.voice);
            entry.voice = -1;
            return;
        }
        // A voice plays on only while the head keeps moving the way it started.
        if (entry.voice != -1 && (static_cast<float>(entry.direction) * direction <= 0 ||
                                  (head - prevHead) * entry.direction <= 0)) {
            s_audio.stop(entry.voice);
            entry.voice = -1;
        }
        if (entry.voice == -1) {
            const auto* audio = static_cast<const CAudioTrackKey*>(key);
            const Keyframe* keyframe = store->keys[i];
            entry.direction = static_cast<int32_t>(direction);
            entry.voice = s_audio.playOnEmitter(entry.emitter, audio->soundIndex, audio->playbackMode == 0);
            float offset = entry.direction >= 1
                               ? head - keyframe->position
                               : std::fmax(0.0f, keyframe->position + keyframe->length - 1 - head);
            if (speed > 0) offset /= speed;
            s_audio.setTrackPosition(entry.voice, offset);
            if (entry.voice == -1) {
                node->emitterIndex = entry.emitter;
                node->soundIndex = -1;
                return;
            }
        }
        if (s_audio.emitterExists(entry.emitter)) {
            s_audio.setEmitterGain(entry.emitter, gain);
            s_audio.setEmitterPitch(entry.emitter, node->pitch);
            s_audio.setEmitterPosition(entry.emitter, world.m[12], world.m[13], 0);
        }
        node->emitterIndex = entry.emitter;
        node->soundIndex = entry.voice;
    });
}

void Sequence_InstanceStep(const SequenceEvalContext& context, const CSequence* sequence,
                           CSequenceBaseTrack* track, TrackEvalNode* node, const Matrix4& world, float head) {
    node->instanceID = -4;
    CKeyFrameStore* store = track->GetKeyframeStoreLinked();
    CSequenceInstance* instance = context.instance;
    if (store == nullptr || instance->instanceMap.Count() == 0) return;
    const float x = world.m[12], y = world.m[13];
    float angle = std::atan2(world.m[1], world.m[0]) * -57.295776f;
    float xscale = std::hypot(world.m[0], world.m[1]);
    float yscale = std::hypot(world.m[4], world.m[5]);
    if (world.m[5] * world.m[0] - world.m[4] * world.m[1] < 0) {
        // A mirrored transform: the flip goes to whichever scale keeps the track's rotation.
        if (std::fabs(angle - node->rotation) > 0.0001f) {
            angle -= 180;
            xscale = -xscale;
        } else {
            yscale = -yscale;
        }
    }
    const int32_t active = Sequence_KeyAt(store, head, sequence->length);
    const CSequenceLayerElement* element = context.element;
    const CLayer* layer = element != nullptr ? element->layer : nullptr;
    const uint32_t dirty = element != nullptr ? element->changeMask : 0;
    const bool layerOffset = layer != nullptr && (layer->xOffset != 0 || layer->yOffset != 0);
    const uint32_t blend = element != nullptr ? element->blend : 0xFFFFFFFFu;
    const float alpha = element != nullptr ? element->alpha : 1.0f;
    const bool white = (blend & 0xFFFFFFu) == 0xFFFFFFu;
    const auto has = [node](int32_t parameter) {
        return (node->setMask & Sequence_ParameterBit(parameter)) != 0;
    };
    ForEachKey(store, false, [&](int32_t i, CTrackKeyBase*) {
        const TrackPath current = TrackPath_Current();
        const auto* found = instance->instanceMap.Find(&current);
        CInstance* target = found != nullptr ? LiveInstance(found->value.instanceId) : nullptr;
        if (target == nullptr) return;
        target->flags |= kInSequence;
        target->sequenceInstance = instance;
        GC_WriteBarrier(target, instance);
        if (i != active) {
            target->flags &= ~INSTANCE_VISIBLE;
            return;
        }
        node->instanceID = target->id;
        target->flags |= INSTANCE_VISIBLE;
        if (has(PARAM_POSITION) || (dirty & 0x4000) != 0 || layerOffset) target->SetPosition(x, y);
        if (has(PARAM_ROTATION) || (dirty & 0x100) != 0) target->SetImageAngle(angle);
        if (has(PARAM_SCALE) || (dirty & 0x8000) != 0) {
            target->SetImageXScale(xscale);
            target->SetImageYScale(yscale);
        }
        if (has(PARAM_BLEND_MULTIPLY) || !white || alpha != 1) {
            uint32_t packed = 0;
            for (int32_t c = 0; c < 3; ++c) {
                const float tint = white ? 1.0f : static_cast<float>((blend >> (8 * c)) & 0xFFu) / 255.0f;
                const float value =
                    std::fmin(std::fmax(node->colourMultiply[c] * tint * 255.0f, 0.0f), 255.0f);
                packed |= (static_cast<uint32_t>(value) & 0xFFu) << (8 * c);
            }
            target->SetImageBlend(packed);
            target->SetImageAlpha(alpha * node->colourMultiply[3]);
        }
        if (has(PARAM_IMAGE_SPEED)) {
            target->image_speed = node->imagespeed;
            if (!has(PARAM_IMAGE_INDEX)) DriveSpriteSequenceFrame(target, sequence, node, context.fps);
        }
        if (has(PARAM_IMAGE_INDEX)) target->image_index = node->imageindex;
    });
}

void Sequence_ParticleStep(const SequenceEvalContext& context, const CSequence* sequence,
                           CSequenceBaseTrack* track, float head) {
    const CKeyFrameStore* store = track->GetKeyframeStoreLinked();
    if (store == nullptr) return;
    const int32_t active = Sequence_KeyAt(store, head, sequence->length);
    if (active < 0 || store->keys[active]->FirstKey() == nullptr) return;
    const auto* found = context.instance->particleMap.Find(track->id);
    if (found == nullptr || found->value == -1) return;
    const int32_t system = found->value;
    if (context.instance->wrappedThisFrame != 0 && s_particles.reburst != nullptr)
        s_particles.reburst(system);
    if (s_particles.update != nullptr) s_particles.update(system);
}

void Sequence_ReleaseOnFinish(CSequenceInstance* instance) {
    instance->instanceMap.ForEach([](TrackPathMap<SequenceInstanceEntry>::Element& entry) {
        if (CInstance* target = LiveInstance(entry.value.instanceId))
            LeaveSequence(target, INSTANCE_IN_SEQUENCE);
    });
    instance->audioMap.ForEach([](TrackPathMap<SequenceAudioEntry>::Element& entry) {
        if (entry.value.voice != -1) s_audio.stop(entry.value.voice);
        entry.value.voice = -1;
    });
}

namespace CSequenceInstanceOps {

void Pause(CSequenceInstance* instance) {
    if (instance == nullptr || instance->paused != 0) return;
    instance->paused = 1;
    instance->audioMap.ForEach([](TrackPathMap<SequenceAudioEntry>::Element& entry) {
        if (entry.value.voice != -1 && !s_audio.isPaused(entry.value.voice)) s_audio.pause(entry.value.voice);
    });
    instance->instanceMap.ForEach([](TrackPathMap<SequenceInstanceEntry>::Element& entry) {
        if (CInstance* target = LiveInstance(entry.value.instanceId))
            LeaveSequence(target, INSTANCE_IN_SEQUENCE);
    });
}

void Play(CSequenceInstance* instance) {
    if (instance == nullptr || instance->paused == 0) return;
    instance->paused = 0;
    instance->audioMap.ForEach([](TrackPathMap<SequenceAudioEntry>::Element& entry) {
        if (entry.value.voice != -1 && s_audio.isPaused(entry.value.voice)) s_audio.resume(entry.value.voice);
    });
}

void ReleaseTrackResources(CSequenceInstance* instance) {
    if (instance == nullptr) return;
    // Destroy events run script: the ids are gathered first, the map is not walked while they run. The
    // list has its room before anything changes, and each entry is let go of once its instance has left:
    // a refusal raised by a destroy leaves that instance and those after it in the sequence, each named
    // by its entry.
    struct Owned {
        const TrackPath* path;
        int32_t id;
        bool created;
    };
    std::vector<Owned> owned;
    owned.reserve(static_cast<size_t>(instance->instanceMap.Count()));
    instance->instanceMap.ForEach([&owned](TrackPathMap<SequenceInstanceEntry>::Element& entry) {
        if (entry.value.instanceId >= 0) owned.push_back({entry.key, entry.value.instanceId, entry.value.created != 0});
    });
    const auto forget = [instance](const Owned& entry) {
        auto* found = instance->instanceMap.Find(entry.path);
        if (found != nullptr && found->value.instanceId == entry.id) found->value.instanceId = -1;
    };
    for (const Owned& entry : owned) {
        CInstance* target = LiveInstance(entry.id);
        if (target == nullptr) {
            forget(entry);
            continue;
        }
        const uint32_t flags = target->flags & kInSequence;
        QXObjectBase* const was = target->sequenceInstance;
        LeaveSequence(target, kInSequence);
        if (entry.created) {
            try {
                Instance_Destroy(target);
            } catch (...) {
                if (LiveInstance(entry.id) == target) {
                    target->flags |= flags;
                    target->sequenceInstance = was;
                }
                throw;
            }
        }
        forget(entry);
    }
    instance->audioMap.ForEach([](TrackPathMap<SequenceAudioEntry>::Element& entry) {
        if (!s_audio.emitterExists(entry.value.emitter)) return;
        if (entry.value.voice != -1) s_audio.stop(entry.value.voice);
        s_audio.emitterFree(entry.value.emitter);
        entry.value.voice = -1;
        entry.value.emitter = -1;
    });
    instance->particleMap.ForEach([](CHashInt<int32_t>::Element& entry) {
        if (entry.value != -1 && s_particles.destroy != nullptr) s_particles.destroy(entry.value);
    });
    instance->particleMap.FreeElements();
    instance->particleKeyMap.FreeElements();
    CSequenceManager::RemoveInstance(instance);
}

} // namespace CSequenceInstanceOps
