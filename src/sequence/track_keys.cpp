/*
 * Makes the key objects that keyframes hold, one class for each key type, and ties each to the
 * script prototype of its type. A table maps a type to its names, and its row number also picks
 * the prototype slot. Key_New constructs the object first and connects the prototype after,
 * because the row is found from the type stored in the key. The classes also free the texts they
 * own, and report to the collector the curves and sequences they refer to.
 */
#include "sequence/track_keys.h"

#include "base/memory_manager.h"
#include "runtime/gc.h"
#include "runtime/script_property.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_values.h"

namespace {

struct KeyClass {
    int32_t type;
    const char* name;
    const char* prototypeName;
};

// The position of a row is also its position in s_prototypes. A new key type needs a row here and
// a case in Key_New: without the row Sequence_IsKeyType refuses it, without the case no object is
// made.
constexpr KeyClass kKeyClasses[] = {
    {TRACK_GRAPHIC, "SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype"},
    {TRACK_AUDIO, "SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype"},
    {TRACK_REAL, "SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype"},
    {TRACK_COLOUR, "SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype"},
    {TRACK_BOOL, "SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype"},
    {TRACK_STRING, "SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype"},
    {TRACK_SEQUENCE, "SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype"},
    {TRACK_SPRITE_FRAMES, "SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype"},
    {TRACK_INSTANCE, "SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype"},
    {KEY_MESSAGE_EVENT, "SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype"},
    {KEY_MOMENT, "SequenceKeyframeData", "SequenceKeyframeDataPrototype"},
    {TRACK_TEXT, "SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype"},
    {TRACK_PARTICLE, "SequenceParticleKeyframeData", "SequenceParticleKeyframeDataPrototype"},
};
constexpr int32_t kKeyClassCount = static_cast<int32_t>(sizeof kKeyClasses / sizeof kKeyClasses[0]);

// One slot a row, shared by the keys of that type. InitPrototypeAccessors gets the slot's address,
// not its value.
QXObjectBase* s_prototypes[kKeyClassCount] = {};

int32_t KeyClassIndex(int32_t type) {
    for (int32_t i = 0; i < kKeyClassCount; ++i)
        if (kKeyClasses[i].type == type) return i;
    return -1;
}

} // namespace

bool Sequence_IsKeyType(int32_t type) {
    return KeyClassIndex(type) >= 0;
}

CTrackKeyBase::CTrackKeyBase(int32_t type) : keyType(type) {
    objectKind = OBJECT_KIND_KEY_DATA;
}

void CTrackKeyBase::InitScriptStruct() {
    const int32_t index = KeyClassIndex(keyType);
    // A type with no row leaves the key without a prototype, and no error is raised.
    if (index < 0) return;
    InitPrototypeAccessors(&s_prototypes[index], kKeyClasses[index].name, kKeyClasses[index].prototypeName,
                           nullptr, 0);
}

bool CCurveTrackKey::Mark(uint32_t* bitmap, uint32_t bitCount) {
    // When the base answers false the call ends here and the curves are not queued.
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    // A key can refer to a curve by table index or by pointer. Both are queued, since either may
    // be what keeps the curve alive.
    if (CAnimCurve* named = AnimCurve_Get(curveIndex)) GC_QueueForMark(named, false);
    if (curve != nullptr) GC_QueueForMark(curve, false);
    return true;
}

CStringTrackKey::~CStringTrackKey() {
    MemoryManager_Free(value);
}

bool CSequenceTrackKey::Mark(uint32_t* bitmap, uint32_t bitCount) {
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    // The key holds an index and no pointer, so the sequence is looked up at each marking; an
    // index with no sequence queues nothing.
    if (CSequence* named = CSequenceManager::GetSequence(sequence)) GC_QueueForMark(named, false);
    return true;
}

CMessageEventKey::~CMessageEventKey() {
    // A count of 0 frees the old texts and returns before the null list is read.
    SetEvents(0, nullptr);
}

// Replaces the whole list. The old texts are freed before the new ones are copied, so the new list
// must not point into this key's own texts. A count of 0 or less leaves the key empty, with a null
// list.
void CMessageEventKey::SetEvents(int32_t count, const char* const* texts) {
    for (int32_t i = 0; i < eventCount; ++i)
        MemoryManager_Free(events[i]);
    MemoryManager_Free(events);
    events = nullptr;
    eventCount = 0;
    if (count <= 0) return;
    events = static_cast<char**>(
        MemoryManager_Alloc(sizeof(char*) * static_cast<size_t>(count), __FILE__, __LINE__, true));
    for (int32_t i = 0; i < count; ++i)
        events[i] = Sequence_CopyText(texts[i]);
    // Set last, so the count does not cover entries that are still unfilled.
    eventCount = count;
}

CMomentEventKey::CMomentEventKey() : CTrackKeyBase(KEY_MOMENT) {}

CMomentEventKey::~CMomentEventKey() {
    MemoryManager_Free(eventName);
}

CTextTrackKey::~CTextTrackKey() {
    MemoryManager_Free(text);
}

// Answers a new key of the class for the type, or null for a type it does not know, so callers
// with a type from outside must test the answer.
CTrackKeyBase* Key_New(int32_t type) {
    CTrackKeyBase* key = nullptr;
    switch (type) {
    case TRACK_GRAPHIC:
        key = new CGraphicTrackKey();
        break;
    case TRACK_AUDIO:
        key = new CAudioTrackKey();
        break;
    case TRACK_REAL:
        key = new CRealTrackKey();
        break;
    case TRACK_COLOUR:
        key = new CColorTrackKey();
        break;
    case TRACK_BOOL:
        key = new CBoolTrackKey();
        break;
    case TRACK_STRING:
        key = new CStringTrackKey();
        break;
    case TRACK_SEQUENCE:
        key = new CSequenceTrackKey();
        break;
    case TRACK_SPRITE_FRAMES:
        key = new CSpriteFramesTrackKey();
        break;
    case TRACK_INSTANCE:
        key = new CInstanceTrackKey();
        break;
    case KEY_MESSAGE_EVENT:
        key = new CMessageEventKey();
        break;
    case KEY_MOMENT:
        key = new CMomentEventKey();
        break;
    case TRACK_TEXT:
        key = new CTextTrackKey();
        break;
    case TRACK_PARTICLE:
        key = new CParticleTrackKey();
        break;
    default:
        return nullptr;
    }
    // Needs keyType, which the constructor has set by now, to find the table row.
    key->InitScriptStruct();
    // Moment keys alone get this property, which starts as the number -1.
    if (type == KEY_MOMENT) key->AddReal("event", -1, PROPERTY_ALL);
    return key;
}
