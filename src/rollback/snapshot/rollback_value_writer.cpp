/*
 * Turns script values into snapshot bytes by recursive descent. Rollback_WriteValue puts the kind
 * word and the payload; for arrays and objects WriteHeader first decides whether content follows
 * or a reference to earlier content is enough. Object content ends in Rollback_WriteVariables,
 * which calls Rollback_WriteValue again for each set variable. The context carries the reference
 * ids, instance positions, owner and depth through the whole walk, so values that share arrays or
 * objects must be written with the same context to keep that sharing. The stream has no field
 * names, so a reader must follow the exact order of the puts.
 */
#include "rollback/snapshot/rollback_value_writer.h"

#include "base/containers/hash.h"
#include "builtins/types/type_builtins.h"
#include "instance/instances/instance.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/code_error.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_ref.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/objects/sequence_object.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

void WriteObjectRecord(RollbackWriteContext& context, RollbackByteWriter& out, const QXObjectBase* object);

// The header of an array or object: answers whether its content follows.
bool WriteHeader(RollbackWriteContext& context, RollbackByteWriter& out, const QXObjectBase* object) {
    // Both pointers can be null: without the second test a null object would match a context that
    // has no owner. A match costs one byte and uses up no id.
    if (object == context.owner && object != nullptr) {
        out.Put<uint8_t>(ROLLBACK_REF_OWNER);
        return false;
    }
    const auto found = context.refIds.find(object);
    if (found != context.refIds.end()) {
        out.Put<uint8_t>(ROLLBACK_REF_SEEN);
        out.Put<int32_t>(found->second);
        return false;
    }
    // The id is registered before the caller writes the content. An array that holds itself
    // therefore finds its own id while its items are written and ends in a "seen" header instead
    // of endless recursion. With a fresh context the outer array gets 0, an array inside it 1, and
    // a second meeting with the outer one writes "seen" and 0.
    const int32_t id = context.nextRefId++;
    context.refIds.emplace(object, id);
    out.Put<uint8_t>(ROLLBACK_REF_NEW);
    out.Put<int32_t>(id);
    return true;
}

void WriteArrayItems(RollbackWriteContext& context, RollbackByteWriter& out, const RefDynamicArrayOfRValue* array) {
    out.Put<int32_t>(array->length);
    for (int32_t i = 0; i < array->length; ++i) Rollback_WriteValue(context, out, &array->items[i]);
}

// Six floats with no count or marker before them, so the order of this list is the format.
void WritePoint(RollbackByteWriter& out, const CCurvePoint* point) {
    for (float field : {point->posx, point->value, point->inHandleX, point->inHandleY, point->outHandleX,
                        point->outHandleY})
        out.Put<float>(field);
}

// A channel or point reached through its curve is written in place, without a reference header;
// only one that is itself the value of a variable or item gets an id.
void WriteChannel(RollbackByteWriter& out, const CAnimCurveChannel* channel) {
    out.PutString(channel->name);
    out.Put<int32_t>(channel->type);
    out.Put<int32_t>(channel->iterations);
    out.Put<int32_t>(channel->pointCount);
    for (int32_t i = 0; i < channel->pointCount; ++i) WritePoint(out, channel->points[i]);
}

// The function is stored as its index, not as a pointer. The lookup takes a value, so a temporary
// one is wrapped around the object. A flag of 1 or 0 then tells the reader whether a bound value
// follows, which is the case only for a non-null object.
void WriteMethod(RollbackWriteContext& context, RollbackByteWriter& out, const QXObjectBase* object) {
    RValue method{};
    method.obj = const_cast<QXObjectBase*>(object);
    method.kind = RVK_OBJECT;
    out.Put<int32_t>(Method_GetFunctionIndex(&method));
    const auto* ref = static_cast<const CScriptRef*>(object);
    const bool bound = RValue_GetKind(&ref->boundValue) == RVK_OBJECT && ref->boundValue.obj != nullptr;
    out.Put<int32_t>(bound ? 1 : 0);
    if (bound) Rollback_WriteValue(context, out, &ref->boundValue);
}

void WriteObjectContent(RollbackWriteContext& context, RollbackByteWriter& out, const QXObjectBase* object) {
    switch (object->objectKind) {
    case OBJECT_KIND_METHOD:
        WriteMethod(context, out, object);
        break;
    case OBJECT_KIND_ARRAY:
        WriteArrayItems(context, out, static_cast<const RefDynamicArrayOfRValue*>(object));
        break;
    case OBJECT_KIND_ANIMCURVE: {
        const auto* curve = static_cast<const CAnimCurve*>(object);
        out.PutString(curve->name);
        out.Put<int32_t>(curve->channelCount);
        out.Put<int32_t>(curve->loadedFromFile);
        for (int32_t i = 0; i < curve->channelCount; ++i) WriteChannel(out, curve->channels[i]);
        break;
    }
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
        WriteChannel(out, static_cast<const CAnimCurveChannel*>(object));
        break;
    case OBJECT_KIND_ANIMCURVE_POINT:
        WritePoint(out, static_cast<const CCurvePoint*>(object));
        break;
    default:
        break;
    }
    // Reached from each case, so kinds without a case of their own consist of their variables
    // alone. An array met as an object gets its variables after its items, while one met as an
    // array value has its items only.
    Rollback_WriteVariables(context, out, object);
}

void WriteObjectRecord(RollbackWriteContext& context, RollbackByteWriter& out, const QXObjectBase* object) {
    out.Put<int32_t>(object == nullptr ? 1 : 0);
    if (object == nullptr) return;
    out.Put<int32_t>(object->objectKind);
    // An instance ends the descent here: two numbers, no header and no variables. The owner is
    // marked by -1, which keeps its actual id out of the bytes.
    if (object->objectKind == OBJECT_KIND_INSTANCE) {
        const auto* instance = static_cast<const CInstance*>(object);
        out.Put<int32_t>(instance == context.owner ? -1 : instance->id);
        out.Put<int32_t>(instance->object_index);
        return;
    }
    if (WriteHeader(context, out, object)) WriteObjectContent(context, out, object);
}

void WriteReference(RollbackWriteContext& context, RollbackByteWriter& out, const RValue* value) {
    const int32_t id = value->v32;
    // With no positions the raw id is kept. Otherwise the id is translated: if 100004 stands at
    // position 2, a reference to it becomes its kind word and 2, while a reference to an unlisted
    // id is the marker word alone. A reader must look at the first word before it reads a second.
    if (context.instancePositions.empty()) {
        out.Put<uint32_t>(value->kind);
        out.Put<int32_t>(id);
        return;
    }
    const auto found = context.instancePositions.find(id);
    if (found == context.instancePositions.end()) {
        out.Put<int32_t>(kRollbackDroppedReference);
        return;
    }
    out.Put<uint32_t>(value->kind);
    out.Put<int32_t>(found->second);
}

} // namespace

void Rollback_WriteValue(RollbackWriteContext& context, RollbackByteWriter& out, const RValue* value) {
    const uint32_t kind = RValue_GetKind(value);
    // Handled before the kind word is put, because WriteReference may replace that word with the
    // dropped marker.
    if (kind == RVK_REF) {
        WriteReference(context, out, value);
        return;
    }
    // The outermost value has depth 0, so containers at depths 0 to 999 are written and one at
    // 1000 becomes undefined. Numbers and strings at that depth are still written, since they do
    // not recurse. The flag limits the error to one per context.
    if ((kind == RVK_ARRAY || kind == RVK_OBJECT) && context.depth >= kRollbackMaxDepth) {
        out.Put<uint32_t>(RVK_UNDEFINED);
        if (!context.tooDeep) {
            context.tooDeep = true;
            Code_RaiseError("Rollback state nests values deeper than %d levels; deeper ones are saved as undefined.",
                            kRollbackMaxDepth);
        }
        return;
    }
    // The destructor takes the level back on each return below, so the next sibling starts from
    // the same depth.
    RollbackDepthLevel level(context.depth);
    out.Put<uint32_t>(value->kind);
    switch (kind) {
    case RVK_NUMBER:
    case RVK_BOOL:
        out.Put<double>(value->val);
        return;
    case RVK_STRING: {
        const char* text = value->str != nullptr ? value->str->text : nullptr;
        out.PutBufferString(text);
        return;
    }
    case RVK_ARRAY:
        // The marker byte and a 0 take the place of the header byte and its id, so a null array
        // uses up no id.
        if (value->arr == nullptr) {
            out.Put<uint8_t>(ROLLBACK_REF_MISSING_ARRAY);
            out.Put<int32_t>(0);
            return;
        }
        if (WriteHeader(context, out, value->arr)) WriteArrayItems(context, out, value->arr);
        return;
    case RVK_PTR:
    case RVK_INT64:
        out.Put<uint64_t>(static_cast<uint64_t>(value->v64));
        return;
    case RVK_UNDEFINED:
    case RVK_NULL:
        return;
    case RVK_OBJECT:
        WriteObjectRecord(context, out, value->obj);
        return;
    case RVK_INT32:
        out.Put<int32_t>(value->v32);
        return;
    default:
        Code_RaiseError("Can't serialize RValue with kind=%d (%s).", static_cast<int32_t>(value->kind),
                        RValue_KindName(value));
        return;
    }
}

void Rollback_WriteVariables(RollbackWriteContext& context, RollbackByteWriter& out, const QXObjectBase* object) {
    // The count stands before the entries, so the set variables are gathered first; unset ones are
    // neither counted nor written. The vector holds pointers to the slots, not copies, so the map
    // must not change until the loop below ends. An object without a map writes the count 0.
    std::vector<std::pair<int32_t, const RValue*>> variables;
    if (object->slotMap != nullptr) {
        object->slotMap->ForEach([&variables](ObjectSlotMap::Element& entry) {
            if (RValue_GetKind(entry.value) != RVK_UNSET) variables.emplace_back(entry.key, entry.value);
        });
    }
    // Sorting by id makes the bytes independent of the order in which the map is walked.
    std::stable_sort(variables.begin(), variables.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    out.Put<int32_t>(static_cast<int32_t>(variables.size()));
    for (const auto& [id, slot] : variables) {
        out.Put<int32_t>(id);
        Rollback_WriteValue(context, out, slot);
    }
}
