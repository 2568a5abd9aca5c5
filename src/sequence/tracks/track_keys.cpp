/*
 * Builds the keys that hold one channel's value in a keyframe and manages the memory and curves
 * they hold. Key_New picks the class for a type number, then installs the script properties on the
 * finished object. Text keys own heap copies, which their destructors free, while curve keys take
 * part in garbage collection through Mark. RebuildCache carries a curve's newer change stamp into
 * the key that uses it.
 */
#include "sequence/tracks/track_keys.h"

#include "base/memory/memory_manager.h"
#include "runtime/semantics/script_property.h"
#include "runtime/gc/gc.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/objects/sequence_values.h"
#include "sequence/tracks/sequence.h"
#include "sequence/tracks/sequence_properties.h"

// Covers the same types as the switch in Key_New, and the two must stay in step: a type accepted
// here without a case there would get a null key. Clip mask and group types, such as 11, answer
// false.
bool Sequence_IsKeyType(int32_t type) {
    switch (type) {
    case TRACK_GRAPHIC:
    case TRACK_AUDIO:
    case TRACK_REAL:
    case TRACK_COLOUR:
    case TRACK_BOOL:
    case TRACK_STRING:
    case TRACK_SEQUENCE:
    case TRACK_SPRITE_FRAMES:
    case TRACK_INSTANCE:
    case KEY_MESSAGE_EVENT:
    case KEY_MOMENT:
    case TRACK_TEXT:
    case TRACK_PARTICLE:
        return true;
    default:
        return false;
    }
}

// All key classes share this object kind, so keyType is what tells them apart.
CTrackKeyBase::CTrackKeyBase(int32_t type) : keyType(type) {
    objectKind = OBJECT_KIND_KEY_DATA;
}

void CTrackKeyBase::InitScriptStruct() {
    TrackKey_InitProperties(this);
}

bool CCurveTrackKey::Mark(uint32_t* bitmap, uint32_t bitCount) {
    // When the base answers false, the carried curve is not queued either.
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    // A curve named by its index is kept by the curve table's root set (one made later under that index
    // was never stored here); an embedded one is this key's.
    if (curve != nullptr) GC_QueueForMark(curve, false);
    return true;
}

void CCurveTrackKey::RebuildCache() {
    // Both curves are compared with the stamp held on entry, while changeStamp moves. With a stamp
    // of 5 and curves at 7 and 6, both count as changed and the key ends at 7.
    const int32_t since = changeStamp;
    CAnimCurve* sources[2] = {AnimCurve_Get(curveIndex), curve};
    for (CAnimCurve* source : sources)
        if (source != nullptr && source->IsChangedSince(since))
            changeStamp = Stamp32_Later(changeStamp, source->changeStamp);
}

void CCurveTrackKey::ClearCurve() {
    embeddedFlag = 0;
    curve = nullptr;
    curveIndex = -1;
}

CStringTrackKey::~CStringTrackKey() {
    MemoryManager_Free(value);
}



namespace {

// A list of copied texts, each freed with it (null entries are skipped).
struct CopiedTexts {
    char** texts = nullptr;
    int32_t count = 0;
    ~CopiedTexts() {
        for (int32_t i = 0; i < count; ++i)
            MemoryManager_Free(texts[i]);
        MemoryManager_Free(texts);
    }
};

} // namespace

CMessageEventKey::~CMessageEventKey() {
    // The temporary takes over the list and frees the texts and then the list when the scope ends.
    CopiedTexts old{events, eventCount};
}

bool CMessageEventKey::SetEvents(int32_t count, const char* const* texts) {
    // The copies are made aside and owned from the list's block on: a refusal (answered or raised)
    // leaves the key's texts as they were.
    CopiedTexts copies;
    if (count > 0) {
        copies.texts = static_cast<char**>(
            MemoryManager_Alloc(sizeof(char*) * static_cast<size_t>(count), __FILE__, __LINE__, true));
        if (copies.texts == nullptr) return false;
        copies.count = count;
        for (int32_t i = 0; i < count; ++i) {
            copies.texts[i] = Sequence_CopyText(texts[i]);
            // A null copy is a failure only when its source text was not null.
            if (copies.texts[i] == nullptr && texts[i] != nullptr) return false;
        }
    }
    // The old texts are released on return, after the new ones are in place, so the input may even
    // be the key's own list. A count of zero or less leaves an empty list.
    CopiedTexts old{events, eventCount};
    events = copies.texts;
    eventCount = copies.count;
    // Emptied so that its destructor does not free the texts the key now owns.
    copies.texts = nullptr;
    copies.count = 0;
    return true;
}

CMomentEventKey::CMomentEventKey() : CTrackKeyBase(KEY_MOMENT) {}

CMomentEventKey::~CMomentEventKey() {
    MemoryManager_Free(eventName);
}

CTextTrackKey::~CTextTrackKey() {
    MemoryManager_Free(text);
}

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
    // Called once construction is over, because a virtual call made inside the base constructor
    // would not reach an override.
    key->InitScriptStruct();
    if (type == KEY_MOMENT) key->AddReal("event", -1, PROPERTY_ALL);
    return key;
}
