/*
 * Turns sequence records of the data file into CSequence objects and later binds their event
 * handlers to script methods. Sequence_LoadChunk and Sequence_ReadSpriteRecord each create a
 * sequence and give its record to Sequence_ReadFromData, which passes one cursor through the
 * message, track, event and moment readers in file order. Every read advances that cursor, so the
 * order of the statements is the file layout. Errors are set as a fault on the image, and loops
 * and later stages test for failure before going on. Sequence_PrepareAll is a separate step over
 * the sequences the manager holds.
 */
#include "base/memory/memory_manager_ptr.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/script_property.h"
#include "runtime/gc/gc.h"
#include "runtime/values/rvalue.h"
#include "script/extensions/function_lookup.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/objects/sequence_data.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/objects/sequence_values.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"

#include <bit>
#include <cstring>
#include <memory>

namespace {

// Five words of 4 bytes, as ReadKeyframeHeader takes them. A track header has eight such words and
// a sequence header nine, the last being the count of message keyframes.
constexpr uint32_t kKeyframeHeaderSize = 20;
constexpr uint32_t kTrackHeaderSize = 32;
constexpr uint32_t kSequenceHeaderSize = 36;
// Bounds the recursion of ReadTrack: top-level tracks have depth 0, depth 256 is still read and
// 257 sets a fault.
constexpr int32_t kMaxTrackDepth = 256;

// The name is stored without the two leading characters that TrackTypeFromName skips.
struct TrackTypeName {
    const char* name;
    int32_t type;
};

// In the order the reader compares them.
constexpr TrackTypeName kTrackTypes[] = {
    {"RealTrack", TRACK_REAL},
    {"GraphicTrack", TRACK_GRAPHIC},
    {"InstanceTrack", TRACK_INSTANCE},
    {"ParticleTrack", TRACK_PARTICLE},
    {"ColourTrack", TRACK_COLOUR},
    {"SpriteFramesTrack", TRACK_SPRITE_FRAMES},
    {"SequenceTrack", TRACK_SEQUENCE},
    {"AudioTrack", TRACK_AUDIO},
    {"TextTrack", TRACK_TEXT},
    {"GroupTrack", TRACK_GROUP},
    {"ClipMaskTrack", TRACK_CLIPMASK},
    {"ClipMask_Mask", TRACK_CLIPMASK_MASK},
    {"ClipMask_Subject", TRACK_CLIPMASK_SUBJECT},
    {"StringTrack", TRACK_STRING},
    {"BoolTrack", TRACK_BOOL},
};

// The size of a channel record of a key block (the channel word included).
uint32_t ChannelRecordSize(int32_t type) {
    // These sizes follow the fields ReadKey takes: a real key has channel, value, flag and curve
    // index, 16 bytes, and a text key has five words, 20 bytes. An embedded curve comes after the
    // record and is not counted. A field added in ReadKey needs a change here too.
    switch (type) {
    case TRACK_AUDIO:
    case TRACK_REAL:
    case TRACK_COLOUR:
        return 16;
    case TRACK_TEXT:
        return 20;
    default:
        return 8;
    }
}

// A keyframe header: position, length, stretch, the disabled word (not taken) and the channel count.
struct KeyframeHeader {
    float frame;
    float length;
    bool stretch;
    uint32_t channels;
};

KeyframeHeader ReadKeyframeHeader(CDataReader& cursor, uint32_t channelSize) {
    KeyframeHeader header{};
    header.frame = cursor.F32();
    header.length = cursor.F32();
    header.stretch = cursor.U32() != 0;
    cursor.U32();
    header.channels = cursor.Count(channelSize);
    return header;
}

// Sequence-level keyframes snap to the length from just below it and last 0 frames; both are written
// back into the image.
void SnapEventKeyframe(CDataReader& cursor, uint32_t at, float sequenceLength, KeyframeHeader* header) {
    // With length 60 a keyframe at 59.9999 moves to 60, while one at 59.99 stays. Positions at or
    // past the length are left alone.
    if (sequenceLength - 0.0002f < header->frame && header->frame < sequenceLength)
        header->frame = sequenceLength;
    header->length = 0;
    // The position is the first word of the header and the length the second, so the start of the
    // header must be passed as the offset.
    cursor.Image().PatchU32(at, std::bit_cast<uint32_t>(header->frame));
    cursor.Image().PatchU32(at + 4, 0);
}

// Hands the map to a new keyframe of the store (nothing after a fault). A keyframe at a position the store
// holds already is dropped; one the store had no memory for fails the load.
void AddOrDrop(CDataReader& cursor, CKeyFrameStore* store, const KeyframeHeader& header,
               std::unique_ptr<KeyChannelMap> map) {
    // The pointer owns the map until the store accepts it; on every other way out it deletes the
    // map.
    if (cursor.Failed() || store == nullptr) return;
    if (store->AddKeyframe(header.frame, header.length, header.stretch, map.get())) {
        map.release();
        return;
    }
    // AddKeyframe answers false for two reasons, so a search for the same position tells a
    // harmless duplicate from a lack of memory.
    for (int32_t i = 0; i < store->count; ++i)
        if (store->keys[i]->position == header.frame) return;
    cursor.Image().SetFault("no memory for a keyframe at %g", static_cast<double>(header.frame));
}

// The keyframes of a sequence-level store: each channel record's rest read by readKey into the key.
template <typename Key, typename ReadKey>
void ReadEventKeyframes(CDataReader& cursor, CSequence* sequence, CKeyFrameStore* store, int32_t type,
                        ReadKey readKey) {
    // Shared by messages and moments. The function passed in must consume exactly the rest of a
    // channel record after the channel word, or the next record is read from the wrong place.
    const uint32_t count = cursor.Count(kKeyframeHeaderSize);
    for (uint32_t i = 0; i < count && !cursor.Failed(); ++i) {
        // Taken before the header is read, because SnapEventKeyframe writes back to this offset.
        const uint32_t at = cursor.Pos();
        KeyframeHeader header = ReadKeyframeHeader(cursor, 8);
        SnapEventKeyframe(cursor, at, sequence->length, &header);
        std::unique_ptr<KeyChannelMap> map(KeyChannelMap_New());
        for (uint32_t c = 0; c < header.channels && !cursor.Failed(); ++c) {
            auto* key = static_cast<Key*>(Key_New(type));
            key->channel = cursor.I32();
            readKey(key);
            // The fault ends both loops and makes AddOrDrop leave the store alone, so no keyframe
            // with half its channels is added.
            if (!map->Insert(key->channel, key)) cursor.Image().SetFault("no memory for a keyframe's channels");
        }
        AddOrDrop(cursor, store, header, std::move(map));
    }
}

void ReadMessageKeyframes(CDataReader& cursor, CSequence* sequence) {
    ReadEventKeyframes<CMessageEventKey>(
        cursor, sequence, sequence->messageEventStore, KEY_MESSAGE_EVENT, [&cursor](CMessageEventKey* key) {
            const uint32_t events = cursor.Count(4);
            // The extra element keeps the request above zero bytes for a key without events. The
            // array is freed when the function returns, so SetEvents must have taken what it needs
            // by then.
            MemoryManagerPtr<const char*> texts(static_cast<const char**>(
                MemoryManager_Alloc(sizeof(char*) * (events + 1), __FILE__, __LINE__, true)));
            if (texts == nullptr) {
                cursor.Image().SetFault("no memory for a message key's %u events", events);
                return;
            }
            for (uint32_t e = 0; e < events; ++e)
                texts.get()[e] = cursor.String();
            if (!key->SetEvents(static_cast<int32_t>(events), texts.get()))
                cursor.Image().SetFault("no memory for a message key's %u events", events);
        });
}

// A moment record holds one text at most (after a count of 1).
void ReadMomentKeyframes(CDataReader& cursor, CSequence* sequence) {
    ReadEventKeyframes<CMomentEventKey>(
        cursor, sequence, sequence->momentStore, KEY_MOMENT, [&cursor](CMomentEventKey* key) {
            // A count of 0 or less leaves the name null, and PrepareSequence passes over such a
            // key.
            const int32_t events = cursor.I32();
            if (events > 1)
                cursor.Image().SetFault("a moment record holds %d events (at most 1)", events);
            else if (events > 0)
                key->eventName = Sequence_CopyText(cursor.String());
        });
}

void ReadEvents(CDataReader& cursor, CSequence* sequence) {
    const uint32_t count = cursor.Count(8);
    // This is the number of records in the file; entries skipped below still count, so the map may
    // hold fewer.
    sequence->eventFunctionCount = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count && !cursor.Failed(); ++i) {
        const int32_t index = cursor.I32();
        const char* script = cursor.String();
        // Both words have been read by now, so skipping an entry leaves the cursor at the next
        // one.
        if (script == nullptr || *script == '\0' || index == -1) continue;
        int32_t id = -1;
        // A name that matches no function is dropped without a fault; only a failed insert ends
        // the load.
        if (Function_Find(script, &id) && !sequence->eventMap.Insert(index, id))
            cursor.Image().SetFault("no memory for a sequence's event functions");
    }
}

// The key of one channel record of a key block of the type.
CTrackKeyBase* ReadKey(CDataReader& cursor, int32_t type) {
    // The casts below rely on Key_New making the class that belongs to the type. Each case reads
    // its fields in file order.
    CTrackKeyBase* key = Key_New(type);
    key->channel = cursor.I32();
    switch (type) {
    case TRACK_GRAPHIC:
        static_cast<CGraphicTrackKey*>(key)->spriteIndex = cursor.I32();
        break;
    case TRACK_AUDIO: {
        auto* audio = static_cast<CAudioTrackKey*>(key);
        audio->soundIndex = cursor.I32();
        audio->emitterIndex = cursor.I32();
        audio->playbackMode = cursor.I32();
        break;
    }
    case TRACK_REAL:
    case TRACK_COLOUR: {
        auto* curveKey = static_cast<CCurveTrackKey*>(key);
        if (type == TRACK_REAL)
            static_cast<CRealTrackKey*>(key)->value = cursor.F32();
        else
            static_cast<CColorTrackKey*>(key)->colour = cursor.U32();
        curveKey->embeddedFlag = cursor.U32();
        curveKey->curveIndex = cursor.I32();
        // The curve's data follows the record directly, so it has to be read here to reach the
        // next one. The index was read regardless; when a curve is carried, KeyCurve prefers it.
        if (curveKey->embeddedFlag != 0) {
            curveKey->curve = Sequence_ReadEmbeddedCurve(cursor, false);
            GC_WriteBarrier(curveKey, curveKey->curve);
        }
        break;
    }
    case TRACK_BOOL:
        // Only the low byte counts: 1 gives true and 256 gives false.
        static_cast<CBoolTrackKey*>(key)->value = (cursor.U32() & 0xFF) != 0;
        break;
    case TRACK_STRING:
        static_cast<CStringTrackKey*>(key)->value = Sequence_CopyText(cursor.String());
        break;
    case TRACK_SEQUENCE:
        static_cast<CSequenceTrackKey*>(key)->sequence = cursor.I32();
        break;
    case TRACK_SPRITE_FRAMES:
        static_cast<CSpriteFramesTrackKey*>(key)->imageIndex = cursor.I32();
        break;
    case TRACK_INSTANCE:
        static_cast<CInstanceTrackKey*>(key)->objectIndex = cursor.I32();
        break;
    case TRACK_TEXT: {
        auto* text = static_cast<CTextTrackKey*>(key);
        text->text = Sequence_CopyText(cursor.String());
        text->wrap = cursor.U32() == 1;
        text->alignment = cursor.I32();
        text->fontIndex = cursor.I32();
        break;
    }
    case TRACK_PARTICLE:
        static_cast<CParticleTrackKey*>(key)->particleSystemIndex = cursor.I32();
        break;
    default:
        break;
    }
    return key;
}

// The key block: keys of a linked track go to the store at the end of its chain of links, when that
// store holds keys of the same type (else to the track's own store).
void ReadKeyBlock(CDataReader& cursor, CSequenceBaseTrack* track) {
    // Rounds up to a multiple of 4: 13 becomes 16 and 16 stays. Near the top of the 32-bit range
    // the sum wraps to a small number, which the second comparison below catches.
    const uint32_t aligned = (cursor.Pos() + 3u) & ~3u;
    if (aligned > cursor.End() || aligned < cursor.Pos()) {
        cursor.Image().SetFault("a key block lies outside the chunk");
        return;
    }
    cursor.Seek(aligned);
    // Only these two types have an interpolation word before the keyframe count; reading it for
    // others would shift the whole block.
    if (track->type == TRACK_REAL || track->type == TRACK_COLOUR)
        static_cast<CSequenceParameterTrack*>(track)->interpolation = cursor.I32();
    // Following the links needs the track's tags, which ReadTrack has added by now. It also calls
    // this only for a track with a store, so the fallback is not null.
    CKeyFrameStore* target = track->GetKeyframeStoreLinked();
    if (target == nullptr || target->keyType != track->type) target = track->store;
    const uint32_t count = cursor.Count(kKeyframeHeaderSize);
    for (uint32_t i = 0; i < count && !cursor.Failed(); ++i) {
        const KeyframeHeader header = ReadKeyframeHeader(cursor, ChannelRecordSize(track->type));
        KeyChannelMap* map = KeyChannelMap_New();
        for (uint32_t c = 0; c < header.channels && !cursor.Failed(); ++c) {
            CTrackKeyBase* key = ReadKey(cursor, track->type);
            if (!map->Insert(key->channel, key)) cursor.Image().SetFault("no memory for a keyframe's keys");
        }
        // The store takes the map only on success, so it is deleted here otherwise. A refused
        // keyframe is passed over and reading goes on, while a fault ends the loop.
        if (cursor.Failed() || !target->AddKeyframe(header.frame, header.length, header.stretch, map)) {
            delete map;
            continue;
        }
        if (track->type != TRACK_REAL) continue;
        // The map now belongs to the store but is still valid. These keys name table curves by
        // index rather than by pointer, so the barrier is applied for each curve the table finds.
        map->ForEach([target](KeyChannelMap::Element& entry) {
            if (CAnimCurve* curve = AnimCurve_Get(static_cast<CRealTrackKey*>(entry.value)->curveIndex))
                GC_WriteBarrier(target, curve);
        });
    }
}

int32_t TrackTypeFromName(const char* typeName) {
    // The two leading characters are skipped without being compared. The length test keeps the
    // comparison inside the string, and a name of just two characters matches no entry.
    if (typeName == nullptr || std::strlen(typeName) < 2) return -1;
    for (const TrackTypeName& entry : kTrackTypes)
        if (std::strcmp(typeName + 2, entry.name) == 0) return entry.type;
    return -1;
}

// Reads a track and, by recursion, its sub-tracks. Null always goes with a fault, so one bad track
// makes every track above it return null too.
CSequenceBaseTrack* ReadTrack(CDataReader& cursor, int32_t depth) {
    if (depth > kMaxTrackDepth) {
        cursor.Image().SetFault("tracks nested more than %d deep", kMaxTrackDepth);
        return nullptr;
    }
    const char* typeName = cursor.String();
    if (cursor.Failed()) return nullptr;
    const int32_t type = TrackTypeFromName(typeName);
    if (type < 0) {
        cursor.Image().SetFault("a track record of unknown type \"%s\"", typeName != nullptr ? typeName : "");
        return nullptr;
    }
    CSequenceBaseTrack* track = Track_New(type);
    track->name = Sequence_CopyText(cursor.String());
    track->subType = cursor.I32();
    track->traits = cursor.I32();
    track->parameterFlag = cursor.U32() != 0;
    // All three counts stand in the header, ahead of the lists they describe.
    const uint32_t tagCount = cursor.Count(4);
    const uint32_t resourceCount = cursor.Count(4);
    const uint32_t subTrackCount = cursor.Count(kTrackHeaderSize);
    for (uint32_t i = 0; i < tagCount && !cursor.Failed(); ++i) {
        const uint32_t kind = cursor.U32();
        // Only a link tag has a further word, the one given to TagLink. Other kinds are just the
        // kind word, and unknown ones add nothing.
        if (kind == TAG_LINK)
            track->AddTag(new TagLink(cursor.I32()));
        else if (kind == TAG_INVISIBLE)
            track->AddTag(new TagInvisible());
        else if (kind == TAG_DISABLE)
            track->AddTag(new TagDisable());
    }
    for (uint32_t i = 0; i < resourceCount && !cursor.Failed(); ++i) {
        const char* resource = cursor.String();
        if (resource == nullptr || std::strcmp(resource, "KVAnimCurve") != 0) continue;
        CAnimCurve* curve = Sequence_ReadEmbeddedCurve(cursor, true);
        if (curve != nullptr && !track->AddOwnedCurve(curve))
            cursor.Image().SetFault("no memory for a track's curves");
    }
    for (uint32_t i = 0; i < subTrackCount && !cursor.Failed(); ++i) {
        CSequenceBaseTrack* sub = ReadTrack(cursor, depth + 1);
        if (sub == nullptr) break;
        // The child gets its parent pointer and write barrier before it joins the list of
        // sub-tracks.
        sub->parent = track;
        GC_WriteBarrier(sub, track);
        track->subTracks.Add(track, sub);
    }
    // The key block comes last in the record, after the sub-tracks, and is read only for a track
    // with a store.
    if (track->store != nullptr && !cursor.Failed()) ReadKeyBlock(cursor, track);
    return cursor.Failed() ? nullptr : track;
}

// A method value of the function id bound to nothing, made by the built-in `method`; false when none.
bool MakeMethod(int32_t functionId, RValue* method) {
    // Looks up the built-in and calls it with an undefined first argument, so no instance is
    // bound, and the function id as a real. Success needs an actual object in the result.
    BuiltinFunctionPtr make = nullptr;
    if (!Function_GetById(Function_FindBuiltin("method"), nullptr, &make, nullptr) || make == nullptr)
        return false;
    RValue args[2] = {};
    args[0].kind = RVK_UNDEFINED;
    RValue_SetReal(&args[1], functionId);
    make(method, nullptr, nullptr, 2, args);
    return RValue_GetKind(method) == RVK_OBJECT && method->obj != nullptr;
}

// Gives event members and moment keys real methods in place of function ids and names. Event
// numbers outside 0 to 7 are ignored, as the name table has just eight entries.
void PrepareSequence(CSequence* sequence) {
    sequence->eventMap.ForEach([sequence](CHashInt<int32_t>::Element& entry) {
        if (entry.key < 0 || entry.key > 7) return;
        RValue method{};
        method.kind = RVK_UNDEFINED;
        // When no method can be made, the member keeps the -1 set by the constructor.
        if (MakeMethod(entry.value, &method))
            sequence->AddRValue(kSequenceEventNames[entry.key], &method, PROPERTY_ALL);
        RValue_Free(&method);
    });
    const CKeyFrameStore* moments = sequence->momentStore;
    for (int32_t i = 0; moments != nullptr && i < moments->count; ++i) {
        auto* key = static_cast<CMomentEventKey*>(moments->keys[i]->FirstKey());
        if (key == nullptr || key->eventName == nullptr) continue;
        int32_t id = -1;
        RValue method{};
        method.kind = RVK_UNDEFINED;
        if (Function_Find(key->eventName, &id) && MakeMethod(id, &method)) {
            // The old value is freed before it is overwritten. The method then passes to the slot,
            // so it is not freed on this path, unlike in the other branch.
            RValue* slot = key->GetOrCreateByName("event");
            RValue_Free(slot);
            *slot = method;
            GC_WriteBarrier(key, method.obj);
        } else {
            RValue_Free(&method);
        }
        // The name is dropped whether or not a function was found, so a second run skips this key
        // and leaves its method in place.
        MemoryManager_Free(key->eventName);
        key->eventName = nullptr;
    }
}

} // namespace

bool Sequence_ReadFromData(CSequence* sequence, CDataReader& record) {
    if (sequence == nullptr) return false;
    sequence->name = Sequence_CopyText(record.String());
    sequence->loopMode = record.I32();
    sequence->playbackSpeed = record.F32();
    sequence->playbackSpeedType = record.I32();
    // The length must be known before the message and moment keyframes are read, because they snap
    // to it.
    sequence->length = record.F32();
    // The origin is stored as whole numbers in the file and kept as floats.
    sequence->xorigin = static_cast<float>(record.I32());
    sequence->yorigin = static_cast<float>(record.I32());
    sequence->volume = record.F32();
    ReadMessageKeyframes(record, sequence);
    const uint32_t trackCount = record.Count(kTrackHeaderSize);
    for (uint32_t i = 0; i < trackCount && !record.Failed(); ++i)
        if (CSequenceBaseTrack* track = ReadTrack(record, 0)) sequence->tracks.Add(sequence, track);
    if (!record.Failed()) ReadEvents(record, sequence);
    if (!record.Failed()) ReadMomentKeyframes(record, sequence);
    return !record.Failed();
}

void Sequence_LoadChunk(CDataReader& body) {
    body.Skip(4);
    const uint32_t count = body.Count(4);
    for (uint32_t i = 0; i < count && !body.Failed(); ++i) {
        const uint32_t offset = body.U32();
        auto* sequence = new CSequence();
        // The sequence is added before its record is read, so even an entry with offset 0 takes a
        // slot, as an empty sequence with default values.
        if (CSequenceManager::AddSequence(sequence) < 0) {
            body.Image().SetFault("no memory for sequence %u", i); // the collector frees it
            return;
        }
        if (offset != 0) {
            CDataReader record = SequenceData_InChunk(body, offset, kSequenceHeaderSize, "a sequence record");
            Sequence_ReadFromData(sequence, record);
        }
        // The sequence keeps the slot it was given (its index).
        sequence->loadedFromFile = 1;
    }
}

QXObjectBase* Sequence_ReadSpriteRecord(CDataReader& record, float* xOrigin, float* yOrigin) {
    auto* sequence = new CSequence();
    // The origins are written only after a complete read. This sequence is not added to the
    // manager here.
    if (!Sequence_ReadFromData(sequence, record)) return nullptr; // the collector frees it
    *xOrigin = sequence->xorigin;
    *yOrigin = sequence->yorigin;
    return sequence;
}

void Sequence_PrepareAll() {
    // Goes by capacity rather than by a count of sequences, since slots may be empty; those give
    // null and are skipped.
    for (int32_t i = 0; i < CSequenceManager::SequenceCapacity(); ++i)
        if (CSequence* sequence = CSequenceManager::GetSequence(i)) PrepareSequence(sequence);
}
