/*
 * Stores a track's keyframes as a growable array of pointers, exposes that array to scripts as a
 * property, and finds which keyframes a playhead movement touches. FindKeysInRange splits a
 * movement into one or two legs, and FindKeyRange bisects the array for each leg, so the search
 * depends on ascending positions. The keyframes are collector objects: Mark reports them, and
 * stores into the array are followed by a write barrier. Edits move change stamps, which
 * RebuildCache carries from keys up to keyframes and from keyframes up to the store.
 */
#include "sequence/tracks/keyframe_store.h"

#include "base/memory/memory_manager.h"
#include "base/numbers/math_util.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/rvalue.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/objects/sequence_values.h"
#include "sequence/tracks/sequence_properties.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

QXObjectBase* s_storePrototype = nullptr;

// The prototype of every store: one shared plain struct, made on first use.
QXObjectBase* StorePrototype() {
    if (s_storePrototype != nullptr) return s_storePrototype;
    QXObjectBase* prototype = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    prototype->className = "[[Object]]";
    if (GC_GetRootContainer() == nullptr) return prototype;
    // Cached only while kept: a refusal fails this use, and the next one tries again.
    if (!GC_AddToRootContainer(prototype)) throw std::bad_alloc();
    s_storePrototype = prototype;
    // Clearing the pointer makes the next call build a new prototype instead of returning the old
    // one.
    GC_AddRootContainerListener([] { s_storePrototype = nullptr; });
    return prototype;
}

// Yields null for null or for another kind of object, which lets the accessors below do nothing
// when called on the wrong self.
CKeyFrameStore* StoreOf(QXObjectBase* self) {
    return self != nullptr && self->objectKind == OBJECT_KIND_KEYFRAME_STORE
               ? static_cast<CKeyFrameStore*>(self)
               : nullptr;
}

void GetKeyframes(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue* args) {
    if (CKeyFrameStore* store = StoreOf(self)) KeyframeStore_GetKeyframes(store, result, argc, args);
}

void ReplaceKeyframes(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CKeyFrameStore* store = StoreOf(self);
    if (store == nullptr || argc < 1) return;
    // A second argument means the script wrote to one element, which is refused before the store
    // is touched.
    if (argc >= 2) {
        Code_RaiseError("Can't currently set an individual element of the keyframes property");
        return;
    }
    KeyframeStore_ReplaceKeyframes(store, &args[0]);
}

// Bisection over the indices 0 .. count: the last index whose keyframe satisfies the test (0 when
// none does).
template <typename Test> int32_t LastWhere(Keyframe* const* keys, int32_t count, Test test) {
    int32_t lo = 0, hi = count;
    int32_t mid = (lo + hi) / 2;
    while (mid != lo) {
        if (test(keys[mid]))
            lo = mid;
        else
            hi = mid;
        mid = (lo + hi) / 2;
    }
    return lo;
}

} // namespace

// The caller owns the returned map. If Init fails, the unique_ptr frees it as the exception
// leaves.
KeyChannelMap* KeyChannelMap_New() {
    auto map = std::make_unique<KeyChannelMap>();
    if (!map->Init(1)) throw std::bad_alloc();
    return map.release();
}

Keyframe::Keyframe(int32_t type) : keyType(type) {
    objectKind = OBJECT_KIND_KEYFRAME;
    // The map is owned until the keyframe is whole: the destructor does not run when a later step
    // throws.
    std::unique_ptr<KeyChannelMap> map(KeyChannelMap_New());
    channels = map.get();
    Keyframe_InitProperties(this);
    // From here on the destructor is what frees the map.
    map.release();
}

Keyframe::~Keyframe() {
    delete channels;
}

// A false result from the base stops here, so the channel keys are queued only when the base
// accepts the mark.
bool Keyframe::Mark(uint32_t* bitmap, uint32_t bitCount) {
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    channels->ForEach([](KeyChannelMap::Element& entry) {
        if (entry.value != nullptr) GC_QueueForMark(entry.value, false);
    });
    return true;
}

void Keyframe::RebuildCache() {
    // Keys are compared with the stamp held on entry, because changeStamp moves during the walk.
    // Entering at 5 with keys stamped 9 and 7, both are compared with 5 and the keyframe ends at
    // 9.
    const int32_t since = changeStamp;
    channels->ForEach([&](KeyChannelMap::Element& entry) {
        CTrackKeyBase* key = entry.value;
        if (key != nullptr && key->IsChangedSince(since))
            changeStamp = Stamp32_Later(changeStamp, key->changeStamp);
    });
}

// Gives the first non-null key in the map's own iteration order, or null if there is none. The
// walk runs to the end, so the null check is what keeps later entries from replacing the result.
CTrackKeyBase* Keyframe::FirstKey() const {
    CTrackKeyBase* first = nullptr;
    channels->ForEach([&](KeyChannelMap::Element& entry) {
        if (first == nullptr) first = entry.value;
    });
    return first;
}

// Takes ownership of the map, which must be non-null and not the one already held, since the old
// one is deleted first. The keys it brings in are new references from this keyframe, hence the
// barriers.
void Keyframe::TakeChannels(KeyChannelMap* map) {
    delete channels;
    channels = map;
    channels->ForEach([this](KeyChannelMap::Element& entry) { GC_WriteBarrier(this, entry.value); });
}

CKeyFrameStore::CKeyFrameStore(int32_t type) : keyType(type) {
    objectKind = OBJECT_KIND_KEYFRAME_STORE;
    flags |= OBJECT_EXTENSIBLE;
    className = "SequenceKeyframeStore";
    prototype = StorePrototype();
    GC_WriteBarrier(this, prototype);
    AddObject("keyframes", RValue_NewPropertyAccessor(this, GetKeyframes, ReplaceKeyframes), 0);
}

CKeyFrameStore::~CKeyFrameStore() {
    // Frees the pointer array alone; the keyframes belong to the collector.
    MemoryManager_Free(keys);
}

bool CKeyFrameStore::Mark(uint32_t* bitmap, uint32_t bitCount) {
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    for (int32_t i = 0; i < count; ++i)
        if (keys[i] != nullptr) GC_QueueForMark(keys[i], false);
    return true;
}

void CKeyFrameStore::RebuildCache() {
    const int32_t since = changeStamp;
    for (int32_t i = 0; i < count; ++i)
        if (keys[i] != nullptr && keys[i]->IsChangedSince(since))
            changeStamp = Stamp32_Later(changeStamp, keys[i]->changeStamp);
}

// Returns false when a keyframe already has exactly this position or the array cannot grow; the
// map then still belongs to the caller. On success the new keyframe owns it.
bool CKeyFrameStore::AddKeyframe(float keyPosition, float keyLength, bool keyStretch, KeyChannelMap* map) {
    for (int32_t i = 0; i < count; ++i)
        if (keys[i]->position == keyPosition) return false;
    // Room is made before the keyframe is created, so a failed growth leaves the store as it was.
    // Capacity goes 0, 1, 2, 4 and so on.
    if (count + 1 > capacity && !Reserve(capacity == 0 ? 1 : capacity * 2)) return false;
    auto* keyframe = new Keyframe(keyType);
    // Finds the first keyframe beyond the new position, or the end. Adding 5 to positions 0, 10,
    // 20 gives index 1, and the two later keyframes move up, last one first so that none is
    // overwritten.
    int32_t at = count;
    for (int32_t i = 0; i < count; ++i)
        if (keys[i]->position > keyPosition) {
            at = i;
            break;
        }
    for (int32_t i = count; i > at; --i)
        keys[i] = keys[i - 1];
    ++count;
    keyframe->position = keyPosition;
    keyframe->length = keyLength;
    keyframe->stretch = keyStretch ? 1 : 0;
    keyframe->TakeChannels(map);
    keys[at] = keyframe;
    GC_WriteBarrier(this, keyframe);
    keyframe->MarkChanged();
    MarkChanged();
    return true;
}

// A stretched keyframe lasts until one unit before the next one, or before the sequence end if it
// is last. At position 10 with the next at 25 it lasts 14; as the last one in a sequence of length
// 60 it lasts 49. An index out of range gives 0.
float CKeyFrameStore::GetKeyDuration(int32_t index, float sequenceLength) const {
    if (index < 0 || index >= count) return 0;
    const Keyframe* key = keys[index];
    if (!key->stretch) return key->length;
    const float end = index + 1 < count ? keys[index + 1]->position : sequenceLength;
    return end - key->position - 1.0f;
}

// Moving forward, keyframes that end exactly at the lower bound count and the upper bound is excluded
// unless the range is inclusive and ends at the end position. Moving back, the upper bound is
// included, and keyframes ending exactly at the lower bound count only for an inclusive range down to 0.
bool CKeyFrameStore::FindKeyRange(float a, float b, float direction, bool inclusive, float endPosition,
                                  int32_t* first, int32_t* last) const {
    if (count == 0) return false;
    const float lo = std::min(a, b);
    const float hi = std::max(a, b);
    // Depends on the order of a and b, not on direction: it decides which end of the result is
    // reported as first, while direction decides which bounds count. A direction of 0 takes the
    // backward rules.
    const bool reversed = a > b;
    bool loClosed = false, hiIncluded = false;
    if (direction > 0) {
        loClosed = true;
        hiIncluded = inclusive && hi == endPosition;
    } else {
        hiIncluded = true;
        loClosed = inclusive && lo == 0;
    }
    const float firstPosition = keys[0]->position;
    // Rejecting a range that ends before the first keyframe also covers the case where the upper
    // bisection would return 0 with nothing matching.
    if (hiIncluded ? firstPosition > hi : firstPosition >= hi) return false;
    const Keyframe* lastKey = keys[count - 1];
    if (!lastKey->stretch) {
        const float end = lastKey->position + lastKey->length;
        if (end < lo || (end == lo && !loClosed)) return false;
    }
    int32_t from = LastWhere(keys, count, [lo](const Keyframe* key) { return key->position <= lo; });
    const float fromEnd = keys[from]->position + keys[from]->length;
    // The keyframe found starts at or before the lower bound but may already have ended, in which
    // case the range begins at the next one.
    if (lo > fromEnd || (lo == fromEnd && !loClosed)) ++from;
    const int32_t to = LastWhere(keys, count, [hi, hiIncluded](const Keyframe* key) {
        return hiIncluded ? key->position <= hi : key->position < hi;
    });
    // A range lying in a gap ends up crossed. With positions 0, 10, 20 and length 1, moving from 3
    // to 7 gives from 1 and to 0, so nothing is found and the outputs stay unwritten.
    if (to < from) return false;
    *first = reversed ? to : from;
    *last = reversed ? from : to;
    return true;
}

// Slot 0 holds the leg travelled first and slot 1 the leg after a wrap or turn; a slot without
// keyframes stays -1. Either slot may be filled alone, so callers must check both when the result
// is true.
bool CKeyFrameStore::FindKeysInRange(int32_t mode, float stepParameter, float sequenceLength, float from,
                                     float to, float direction, int32_t first[2], int32_t last[2],
                                     bool inclusive, bool wrapped) const {
    first[0] = first[1] = last[0] = last[1] = -1;
    bool found = false;
    const auto leg = [&](int32_t slot, float a, float b, float legDirection, bool legInclusive, float end) {
        if (FindKeyRange(a, b, legDirection, legInclusive, end, &first[slot], &last[slot])) found = true;
    };
    switch (mode) {
    case 0:
        leg(0, from, to, direction, inclusive, sequenceLength);
        break;
    // A wrap splits the movement at the sequence ends. With length 60, going forward from 55 to 5
    // searches 55 to 60 into slot 0 and 0 to 5 into slot 1. An inclusive movement that starts
    // exactly on the end it is leaving skips the first leg.
    case 1:
        if (direction > 0) {
            if (!wrapped && from <= to) {
                leg(0, from, to, direction, inclusive, sequenceLength);
                break;
            }
            if (!(inclusive && from == sequenceLength))
                leg(0, from, sequenceLength, direction, inclusive, sequenceLength);
            leg(1, 0, to, direction, inclusive, sequenceLength);
        } else {
            if (!wrapped && from >= to) {
                leg(0, from, to, direction, inclusive, sequenceLength);
                break;
            }
            if (!(inclusive && from == 0)) leg(0, from, 0, direction, inclusive, sequenceLength);
            leg(1, sequenceLength, to, direction, inclusive, sequenceLength);
        }
        break;
    case 2: {
        // A movement shorter than this is treated as a turn even when from and to are in
        // travelling order. A stepParameter of 60 gives 0.0165; zero or less gives no minimum.
        const float minimum = stepParameter > 0 ? 0.99f * (1.0f / stepParameter) : 0.0f;
        if (direction > 0) {
            if (!wrapped && from <= to && minimum <= to - from) {
                leg(0, from, to, direction, false, -1);
                break;
            }
            // Here direction is the one after the turn, so the leg back to the turning point uses
            // its opposite. Going forward again from 3 to 5 after a turn searches 3 down to 0,
            // then 0 up to 5.
            if (!(inclusive && from <= 0)) leg(0, from, 0, -direction, false, -1);
            leg(1, 0, to, direction, inclusive, sequenceLength);
        } else {
            if (!wrapped && to <= from && minimum <= from - to) {
                leg(0, from, to, direction, false, -1);
                break;
            }
            if (!(inclusive && from >= sequenceLength)) leg(0, from, sequenceLength, -direction, false, -1);
            leg(1, sequenceLength, to, direction, inclusive, sequenceLength);
        }
        break;
    }
    default:
        return false;
    }
    return found;
}

// Copies the pointers in the order given without sorting, so the caller must pass ascending
// positions for the range search to work. A count of 5 beyond the capacity reserves 8. If that
// fails, the old keyframes and count remain.
bool CKeyFrameStore::SetKeyframes(Keyframe* const* keyframes, int32_t keyCount) {
    if (capacity < keyCount && !Reserve(static_cast<int32_t>(Math_NextPow2(static_cast<uint32_t>(keyCount)))))
        return false;
    count = keyCount;
    for (int32_t i = 0; i < keyCount; ++i) {
        keys[i] = keyframes[i];
        GC_WriteBarrier(this, keys[i]);
    }
    // Keyframes dropped or reordered change no keyframe's own stamp: the store's tells the tracks that
    // sample it.
    MarkChanged();
    return true;
}

bool CKeyFrameStore::Reserve(int32_t grown) {
    // Into a temporary: a block that cannot grow keeps the keys it holds.
    void* block =
        MemoryManager_Realloc(keys, sizeof(Keyframe*) * static_cast<size_t>(grown), __FILE__, __LINE__);
    if (block == nullptr) return false;
    keys = static_cast<Keyframe**>(block);
    capacity = grown;
    return true;
}

// With an argument, returns the keyframe at that index or raises an error. Without one, builds a
// new array, so changing its slots leaves the store alone until the array is assigned back.
void KeyframeStore_GetKeyframes(CKeyFrameStore* store, RValue* result, int32_t argc, const RValue* args) {
    if (argc > 0) {
        const int32_t index = Sequence_IndexArgument(args, 0);
        if (index < 0 || index >= store->count) {
            Code_RaiseError("trying to access index %d from an array with %d elements", index, store->count);
            return;
        }
        Sequence_SetObjectResult(result, store->keys[index]);
        return;
    }
    RefDynamicArrayOfRValue* array = Sequence_NewArrayResult(result, store->count);
    if (array == nullptr) return;
    for (int32_t i = 0; i < store->count; ++i)
        Sequence_SetArrayObject(array, i, store->keys[i]);
}

void KeyframeStore_ReplaceKeyframes(CKeyFrameStore* store, const RValue* value) {
    if (RValue_GetKind(value) != RVK_ARRAY || value->arr == nullptr) return;
    const RefDynamicArrayOfRValue* array = value->arr;
    if (array->length > 0 && array->items == nullptr) return;
    // Checking the whole array before storing means one bad element leaves the store unchanged,
    // and makes the cast below valid.
    for (int32_t i = 0; i < array->length; ++i)
        if (Sequence_ObjectOfKind(&array->items[i], OBJECT_KIND_KEYFRAME) == nullptr) {
            Code_RaiseError("Invalid value found in keyframe array passed to keyframes property");
            return;
        }
    // At least one slot is requested so that an empty array, which clears the store, does not
    // become a zero-sized allocation.
    Keyframe** keyframes = static_cast<Keyframe**>(MemoryManager_Alloc(
        sizeof(Keyframe*) * static_cast<size_t>(std::max(array->length, 1)), __FILE__, __LINE__, true));
    if (keyframes == nullptr) return; // no memory: the store keeps its keyframes
    for (int32_t i = 0; i < array->length; ++i)
        keyframes[i] = static_cast<Keyframe*>(array->items[i].obj);
    store->SetKeyframes(keyframes, array->length);
    // SetKeyframes copied the pointers, so the temporary block can go.
    MemoryManager_Free(keyframes);
}
