// The script properties of sequence instances.
#include "runtime/state/event_data.h"
#include "base/console/console.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/state/async_load.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/values/property_accessor.h"
#include "runtime/conversions/value_convert.h"
#include "sequence/tracks/sequence.h"
#include "sequence/playback/sequence_events.h"
#include "sequence/playback/sequence_instance.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/tracks/sequence_properties.h"
#include "sequence/objects/sequence_values.h"
#include "sequence/playback/track_eval_node.h"

#include <cmath>
#include <vector>

namespace {

// One slot for the whole file: every instance set up by SequenceInstance_InitProperties passes its
// address, so they share one prototype.
QXObjectBase* s_prototype = nullptr;

// Checks objectKind before the downcast, because script can call an accessor with some other
// object as self. Those callers get null, and the accessors then return without touching the
// result or the instance.
CSequenceInstance* InstanceOf(QXObjectBase* self) {
    return self != nullptr && self->objectKind == OBJECT_KIND_SEQUENCE_INSTANCE
               ? static_cast<CSequenceInstance*>(self)
               : nullptr;
}

CSequenceInstance* ForRead(QXObjectBase* self, int32_t argc) {
    CSequenceInstance* instance = InstanceOf(self);
    return instance != nullptr && !Sequence_RejectIndex(argc, 0) ? instance : nullptr;
}

// A setter is allowed one argument, the value itself, where a getter is allowed none. The argc >=
// 1 test is what makes reading args[0] valid in the setters.
CSequenceInstance* ForWrite(QXObjectBase* self, int32_t argc) {
    CSequenceInstance* instance = InstanceOf(self);
    return instance != nullptr && argc >= 1 && !Sequence_RejectIndex(argc, 1) ? instance : nullptr;
}

void GetSequence(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    CSequenceInstance* instance = ForRead(self, argc);
    if (instance == nullptr) return;
    // When the stored index no longer resolves to a sequence, the script gets the bare number
    // instead of an object.
    if (CSequence* sequence = CSequenceManager::GetSequence(instance->sequenceIndex))
        Sequence_SetObjectResult(result, sequence);
    else
        RValue_SetReal(result, instance->sequenceIndex);
}

// Takes either a sequence object or a numeric id. Each rejected value prints a message and returns
// before the store below, so the instance keeps the sequence it had.
void SetSequence(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CSequenceInstance* instance = ForWrite(self, argc);
    if (instance == nullptr) return;
    const RValue* value = &args[0];
    CSequence* sequence = nullptr;
    if (RValue_GetKind(value) == RVK_OBJECT) {
        if (value->obj == nullptr) {
            DebugConsole().Output("sequence property - invalid sequence specified\n");
            return;
        }
        sequence = static_cast<CSequence*>(Sequence_ObjectOfKind(value, OBJECT_KIND_SEQUENCE));
        // A sequence outside the table (a sprite's own) has no id to play by.
        if (sequence == nullptr || !CSequenceManager::ContainsSequence(sequence)) {
            DebugConsole().Output("sequence property - specified object is not a sequence\n");
            return;
        }
    } else {
        sequence = CSequenceManager::GetSequence(RValue_ToInt32(value));
        if (sequence == nullptr) {
            DebugConsole().Output("sequence property - specified sequence does not exist\n");
            return;
        }
    }
    // Only the index is stored, and the other functions look the sequence up again through
    // CSequenceManager on each use. That is why an object missing from the manager's table is
    // refused above.
    instance->sequenceIndex = sequence->index;
    GC_WriteBarrier(instance, sequence);
    DebugConsole().Output("setting sequence ID %d!!!\n", sequence->index);
}

template <float CSequenceInstance::*Field>
void GetFloat(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (CSequenceInstance* instance = ForRead(self, argc)) RValue_SetReal(result, instance->*Field);
}

void SetHeadPosition(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CSequenceInstance* instance = ForWrite(self, argc);
    if (instance == nullptr) return;
    float head = Sequence_SetterFloat(&args[0]);
    // Written as a negated test so that NaN, which fails every comparison, becomes 0 along with
    // negative values. With a sequence of length 60, -5 gives 0 and 75 gives 60; if the sequence
    // can't be found there is no upper limit.
    if (!(head > 0)) head = 0;
    if (const CSequence* sequence = CSequenceManager::GetSequence(instance->sequenceIndex))
        head = std::fmin(head, sequence->length);
    // Both positions move together so that a jump doesn't count as travel. Setting the head from
    // 10 to 50 would otherwise leave a span of 10 to 50 for the event and moment searches, which
    // look between prevHeadPosition and headPosition.
    instance->headPosition = instance->prevHeadPosition = head;
}

// Keeps just the sign: 2.5 stores 1 and -0.1 stores -1. Zero and NaN pass neither test and leave
// the direction as it was.
void SetHeadDirection(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CSequenceInstance* instance = ForWrite(self, argc);
    if (instance == nullptr) return;
    const double direction = Sequence_SetterReal(&args[0]);
    if (direction > 0) instance->headDirection = 1;
    if (direction < 0) instance->headDirection = -1;
}

void SetSpeedScale(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    if (CSequenceInstance* instance = ForWrite(self, argc))
        instance->speedScale = Sequence_SetterFloat(&args[0]);
}

// Negative values and NaN become 0; there is no upper limit, so 3 is stored as 3.
void SetVolume(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CSequenceInstance* instance = ForWrite(self, argc);
    if (instance == nullptr) return;
    const auto volume = Sequence_SetterFloat(&args[0]);
    instance->volume = volume > 0 ? volume : 0;
}

template <uint8_t CSequenceInstance::*Field>
void GetFlag(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (CSequenceInstance* instance = ForRead(self, argc))
        RValue_SetReal(result, instance->*Field != 0 ? 1 : 0);
}

// Uses InstanceOf rather than ForRead because an index is legal here: argc and args go on to
// TrackEvalNode_ListResult, which gets the list and the index together.
void GetActiveTracks(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue* args) {
    if (CSequenceInstance* instance = InstanceOf(self))
        TrackEvalNode_ListResult(instance->activeTracks, result, argc, args);
}

// The kind test must come before the cast, since instanceIndex exists only on sequence elements.
bool PlaysInstance(const CLayerElement* element, const CSequenceInstance* instance) {
    return element != nullptr && element->kind == LAYER_ELEMENT_SEQUENCE &&
           static_cast<const CSequenceLayerElement*>(element)->instanceIndex == instance->index;
}

// Finds the layer element that plays this instance and remembers its id in elementId. The
// remembered id is tried first, and the layers are searched only when it no longer fits. The
// result is -1 without a current room or when no element matches.
void GetElementId(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    CSequenceInstance* instance = ForRead(self, argc);
    if (instance == nullptr) return;
    CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr) {
        RValue_SetReal(result, -1);
        return;
    }
    // The remembered id is checked again on each read, because the element may be gone or may now
    // play a different instance.
    if (instance->elementId != -1 &&
        PlaysInstance(CLayerManager::GetElementFromID(room, instance->elementId), instance)) {
        RValue_SetReal(result, instance->elementId);
        return;
    }
    // The reset also drives the search: the outer loop runs while elementId is -1, so a match,
    // whose break leaves just the inner loop, stops the walk over the layers too.
    instance->elementId = -1;
    for (const CLayer* layer = room->layers.head; layer != nullptr && instance->elementId == -1;
         layer = layer->next)
        for (const CLayerElement* element = layer->elementHead; element != nullptr; element = element->next)
            if (PlaysInstance(element, instance)) {
                instance->elementId = element->id;
                break;
            }
    RValue_SetReal(result, instance->elementId);
}

void GetAsyncLoad(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (ForRead(self, argc) != nullptr) RValue_SetReal(result, g_AsyncLoadMap);
}

// Reads the same global that EventDataScope sets during a broadcast, so a handler sees the map of
// the message being delivered.
void GetEventData(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (ForRead(self, argc) != nullptr) RValue_SetReal(result, g_EventDataMap);
}

// Each row holds a name, a getter and a setter. Rows with a null setter offer script no way to
// write, so paused and finished can't be changed through this table.
constexpr PrototypeAccessorRow kRows[] = {
    {"sequence", GetSequence, SetSequence},
    {"headPosition", GetFloat<&CSequenceInstance::headPosition>, SetHeadPosition},
    {"headDirection", GetFloat<&CSequenceInstance::headDirection>, SetHeadDirection},
    {"speedScale", GetFloat<&CSequenceInstance::speedScale>, SetSpeedScale},
    {"volume", GetFloat<&CSequenceInstance::volume>, SetVolume},
    {"paused", GetFlag<&CSequenceInstance::paused>, nullptr},
    {"finished", GetFlag<&CSequenceInstance::finished>, nullptr},
    {"activeTracks", GetActiveTracks, nullptr},
    {"elementID", GetElementId, nullptr},
    {"async_load", GetAsyncLoad, nullptr},
    {"event_data", GetEventData, nullptr},
};

} // namespace

void SequenceInstance_InitProperties(CSequenceInstance* instance) {
    instance->InitPrototypeAccessors(&s_prototype, "SequenceInstance", "SequenceInstancePrototype", kRows,
                                     static_cast<int32_t>(std::size(kRows)));
}
