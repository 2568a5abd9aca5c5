/*
 * Rebuilds script values from snapshot bytes. Rollback_ReadValue takes a kind word, picks the
 * matching reader and recurses through array items, method bindings and the variables of objects.
 * One RollbackReadContext has to serve all values that share references, because its id table is
 * what turns a repeated array or object back into the same one. Instances are looked up in the
 * room instead of being made, and those not found wait in the context until
 * Rollback_ResolvePendingInstances runs after the reads. A failed read returns false through every
 * level above it, and what was built up to then stays in place.
 */
#include "rollback/snapshot/rollback_value_reader.h"

#include "rollback/snapshot/rollback_struct.h"
#include "rollback/snapshot/rollback_value_writer.h"

#include "base/memory/memory_manager.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_ref.h"
#include "instance/instances/object.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_string.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_ref.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/objects/sequence_object.h"
#include "sequence/objects/sequence_values.h"

namespace {

constexpr char kTruncated[] = "Rollback data ends in the middle of a value.";

// Every read below goes through these: a short read raises and answers false.
template <typename T> bool Get(RollbackByteReader& in, T* out) {
    if (in.Get(out)) return true;
    Code_RaiseErrorText(kTruncated);
    return false;
}

bool GetText(RollbackByteReader& in, const char** out) {
    if (in.GetString(out)) return true;
    Code_RaiseErrorText(kTruncated);
    return false;
}

// A count of items that each take at least itemBytes more bytes.
bool GetCount(RollbackByteReader& in, int64_t itemBytes, int32_t* count) {
    if (!Get(in, count)) return false;
    // The product is taken in 64 bits: a count of 1073741824 with 4-byte items would wrap to 0 in
    // 32 bits and pass. With 19 bytes left, a count of 5 such items needs 20 and is refused, as is
    // a negative count; 0 passes. Callers size their allocations by this count, so the check must
    // come first.
    if (*count >= 0 && static_cast<int64_t>(*count) * itemBytes <= in.Remaining()) return true;
    Code_RaiseError("Rollback data holds a count of %d that does not fit its bytes.", *count);
    return false;
}

// out := the object (already registered or just made), with the write barrier from its holder.
void Store(RValue* out, QXObjectBase* holder, QXObjectBase* object, uint32_t kind) {
    out->obj = object;
    out->flags = 0;
    out->kind = kind;
    // Only a value of array kind counts a reference here; the other objects are held by pointer
    // and reported to the collector through the barrier below.
    if (kind == RVK_ARRAY) RefArray_AddRef(static_cast<RefDynamicArrayOfRValue*>(object));
    if (holder != nullptr) GC_WriteBarrier(holder, object);
}

bool ReadArrayItems(RollbackReadContext& context, RollbackByteReader& in, RefDynamicArrayOfRValue* array) {
    int32_t length = 0;
    // An item takes at least its 4-byte kind word, since an undefined value writes nothing after
    // it.
    if (!GetCount(in, 4, &length)) return false;
    if (length > 0) {
        // Items memory refuses end the read (the manager has reported the refusal).
        auto* items = static_cast<RValue*>(
            MemoryManager_Alloc(sizeof(RValue) * static_cast<size_t>(length), __FILE__, __LINE__, true));
        if (items == nullptr) return false;
        // Rollback_ReadValue can stop at any item, so all items are valid values before the array
        // gets them. If item 2 of 5 fails, items 3 and 4 stay undefined and the array can still be
        // released.
        for (int32_t i = 0; i < length; ++i) RValue_SetUndefined(&items[i]);
        array->items = items;
        array->length = length;
    }
    for (int32_t i = 0; i < length; ++i)
        if (!Rollback_ReadValue(context, in, &array->items[i], array)) return false;
    return true;
}

// Takes six floats, 24 bytes, in one read, so a short read leaves the point untouched. ReadChannel
// bounds its point count by the same 24.
bool ReadPoint(RollbackByteReader& in, CCurvePoint* point) {
    float fields[6];
    if (!in.GetBytes(fields, sizeof fields)) {
        Code_RaiseErrorText(kTruncated);
        return false;
    }
    point->posx = fields[0];
    point->value = fields[1];
    point->inHandleX = fields[2];
    point->inHandleY = fields[3];
    point->outHandleX = fields[4];
    point->outHandleY = fields[5];
    return true;
}

bool ReadChannel(RollbackByteReader& in, CAnimCurveChannel* channel) {
    const char* name = nullptr;
    int32_t count = 0;
    if (!GetText(in, &name) || !Get(in, &channel->type) || !Get(in, &channel->iterations) ||
        !GetCount(in, 24, &count))
        return false;
    // The old name is released only when the whole header has been read, so a truncated header
    // leaves the channel with a valid name.
    MemoryManager_Free(channel->name);
    channel->name = Sequence_CopyText(name);
    std::vector<CCurvePoint*> points(static_cast<size_t>(count));
    for (auto& point : points) {
        point = new CCurvePoint();
        // The barrier is raised while the point is held only by the local vector. SetPoints
        // attaches the points together once all are read, so a failure midway leaves the channel's
        // own point list as it was.
        GC_WriteBarrier(channel, point);
        if (!ReadPoint(in, point)) return false;
    }
    return channel->SetPoints(points.data(), count);
}

bool ReadCurve(RollbackByteReader& in, CAnimCurve* curve) {
    const char* name = nullptr;
    int32_t count = 0;
    int32_t loaded = 0;
    // The channel count is checked before the loaded word is taken, so that word still counts
    // among the remaining bytes. The bound only limits the vector below: with 30 bytes left 2
    // channels pass (26) and 3 do not (39). Channels that are really cut short are caught by their
    // own field reads.
    if (!GetText(in, &name) || !GetCount(in, 13, &count) || !Get(in, &loaded)) return false;
    MemoryManager_Free(curve->name);
    curve->name = Sequence_CopyText(name);
    curve->loadedFromFile = static_cast<uint8_t>(loaded);
    std::vector<CAnimCurveChannel*> channels(static_cast<size_t>(count));
    for (auto& channel : channels) {
        channel = new CAnimCurveChannel();
        GC_WriteBarrier(curve, channel);
        if (!ReadChannel(in, channel)) return false;
    }
    return curve->SetChannels(channels.data(), count);
}

// A method of the function, made as the method built-in makes it; bound to its value when it has one.
bool ReadMethod(RollbackReadContext& context, RollbackByteReader& in, RValue* out, QXObjectBase* holder) {
    int32_t functionIndex = 0;
    int32_t bound = 0;
    if (!Get(in, &functionIndex) || !Get(in, &bound)) return false;
    RValue args[2]{};
    RValue_SetUndefined(&args[0]);
    if (bound == 1) { // a fresh method object, not the shared unbound one
        // This target only makes the built-in create a bound method; the value read from the
        // snapshot replaces it further down. The global object stands in when the context has no
        // owner.
        QXObjectBase* target = context.owner != nullptr ? context.owner : GC_GetGlobalObject();
        if (target != nullptr) {
            args[0].obj = target;
            args[0].kind = RVK_OBJECT;
        }
    }
    RValue_SetReal(&args[1], functionIndex);
    const int32_t methodId = Function_FindBuiltin("method");
    BuiltinFunctionPtr function = nullptr;
    BuiltinFunction* record = nullptr;
    int32_t count = 0;
    RValue made{};
    RValue_SetUndefined(&made);
    if (methodId >= 0 && Function_GetById(methodId, &record, &function, &count))
        function(&made, context.owner, context.owner, 2, args);
    // When the built-in cannot be found or gives no object, an empty method object takes its
    // place, so the bound value and variables that follow in the bytes still have somewhere to go
    // and the reading position stays right.
    if (RValue_GetKind(&made) != RVK_OBJECT || made.obj == nullptr) {
        RValue_FreeAndSetUndefined(&made);
        made.obj = new CScriptRef();
        made.kind = RVK_OBJECT;
    }
    *out = made;
    if (holder != nullptr) GC_WriteBarrier(holder, made.obj);
    if (bound != 1) return true;
    auto* method = static_cast<CScriptRef*>(made.obj);
    // Both bindings made by the built-in are released first, because Rollback_ReadValue overwrites
    // its target without releasing it. The value read then serves as bound value and, copied, as
    // bound self.
    RValue_FreeAndSetUndefined(&method->boundValue);
    RValue_FreeAndSetUndefined(&method->boundSelf);
    if (!Rollback_ReadValue(context, in, &method->boundValue, method)) return false;
    RValue_Copy(&method->boundSelf, &method->boundValue);
    return true;
}

// A new object of the kind, registered under its reference id, then its content.
bool ReadNewObject(RollbackReadContext& context, RollbackByteReader& in, int32_t objectKind, RValue* out,
                   QXObjectBase* holder) {
    int32_t refId = 0;
    if (!Get(in, &refId)) return false;
    if (objectKind == OBJECT_KIND_METHOD) {
        if (!ReadMethod(context, in, out, holder)) return false;
        // Entered before the variables are read, so that a variable of the method can name the
        // method itself by this id.
        context.refObjects[refId] = out->obj;
        return Rollback_ReadVariables(context, in, out->obj);
    }
    QXObjectBase* object = nullptr;
    switch (objectKind) {
    case OBJECT_KIND_STRUCT: {
        RValue made{};
        object = Rollback_NewStruct(&made);
        break;
    }
    case OBJECT_KIND_ARRAY:
        object = RefArray_New();
        break;
    case OBJECT_KIND_ANIMCURVE:
        // Outside the curve table, as a sequence key's curve is: a snapshot is read again and again
        // (each rollback, the state summary, the comparison), and table entries would pile up for ever.
        object = new CAnimCurve();
        break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
        object = new CAnimCurveChannel();
        break;
    case OBJECT_KIND_ANIMCURVE_POINT:
        object = new CCurvePoint();
        break;
    default:
        // Raised before anything is registered or stored, so out stays undefined and the id stays
        // unknown.
        Code_RaiseError("No idea how to create OBJECT_KIND=%d.", objectKind);
        return false;
    }
    // The object is registered and stored before its content, which lets cycles close: a struct
    // with id 5 whose variable is a "seen" 5 finds itself in the table. It also means that a
    // failure in the content leaves a partly filled object in out.
    context.refObjects[refId] = object;
    Store(out, holder, object, RVK_OBJECT);
    bool read = true;
    switch (objectKind) {
    case OBJECT_KIND_ARRAY:
        read = ReadArrayItems(context, in, static_cast<RefDynamicArrayOfRValue*>(object));
        break;
    case OBJECT_KIND_ANIMCURVE:
        read = ReadCurve(in, static_cast<CAnimCurve*>(object));
        break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
        read = ReadChannel(in, static_cast<CAnimCurveChannel*>(object));
        break;
    case OBJECT_KIND_ANIMCURVE_POINT:
        read = ReadPoint(in, static_cast<CCurvePoint*>(object));
        break;
    // A struct has no content of its own; the variable list below is all of it.
    default:
        break;
    }
    return read && Rollback_ReadVariables(context, in, object);
}

// The object a "seen" or "owner" header names.
bool ReadKnownObject(RollbackReadContext& context, RollbackByteReader& in, uint8_t refKind, QXObjectBase** object) {
    // The owner is whatever the caller put into the context. Nothing here changes it while nested
    // values are read, so an owner header deep inside a struct still names that same object, not
    // the struct around it.
    if (refKind == ROLLBACK_REF_OWNER) {
        *object = context.owner;
        if (*object != nullptr) return true;
        Code_RaiseError("Invalid ReferenceKind %d (malformed input?).", refKind);
        return false;
    }
    int32_t refId = 0;
    if (!Get(in, &refId)) return false;
    const auto found = context.refObjects.find(refId);
    if (found != context.refObjects.end()) {
        *object = found->second;
        return true;
    }
    Code_RaiseError("RefID %d has no object (malformed input?).", refId);
    return false;
}

bool ReadArrayValue(RollbackReadContext& context, RollbackByteReader& in, RValue* out, QXObjectBase* holder) {
    uint8_t refKind = 0;
    if (!Get(in, &refKind)) return false;
    // Both forms carry a length and items, but a missing array has no id. Its refId stays -1, so
    // it is never registered and later values cannot share it.
    if (refKind == ROLLBACK_REF_MISSING_ARRAY || refKind == ROLLBACK_REF_NEW) {
        int32_t refId = -1;
        if (refKind == ROLLBACK_REF_NEW && !Get(in, &refId)) return false;
        RefDynamicArrayOfRValue* array = RefArray_New();
        if (refId >= 0) context.refObjects[refId] = array;
        // Written directly and not through Store, so no reference is added for the array just
        // made; Store adds one for each later value that shares it. As with objects, registration
        // precedes the items so an item can refer back to its array.
        out->arr = array;
        out->flags = 0;
        out->kind = RVK_ARRAY;
        if (holder != nullptr) GC_WriteBarrier(holder, array);
        return ReadArrayItems(context, in, array);
    }
    if (refKind != ROLLBACK_REF_SEEN && refKind != ROLLBACK_REF_OWNER) {
        Code_RaiseError("Invalid ReferenceKind %d (malformed input?).", refKind);
        return false;
    }
    QXObjectBase* object = nullptr;
    if (!ReadKnownObject(context, in, refKind, &object)) return false;
    // Arrays and objects share one id table, so an id may name the wrong sort. The check must
    // precede Store, which casts to the array type on the strength of the kind passed to it.
    if (object->objectKind != OBJECT_KIND_ARRAY) {
        Code_RaiseErrorText("Invalid RValue in deserialisation.");
        return false;
    }
    Store(out, holder, object, RVK_ARRAY);
    return true;
}

bool ReadInstance(RollbackReadContext& context, RollbackByteReader& in, RValue* out, QXObjectBase* holder) {
    int32_t id = 0;
    int32_t objectIndex = 0;
    if (!Get(in, &id) || !Get(in, &objectIndex)) return false;
    QXObjectBase* instance = id == -1 ? context.owner : CInstance::Find(id);
    if (instance == nullptr) {
        // The entry keeps the raw address of out, so that slot must stay alive and in place, and
        // must not be used as an object, until Rollback_ResolvePendingInstances has filled it. The
        // object index serves only the error message there.
        context.pending.push_back({out, holder, id, objectIndex});
        return true;
    }
    Store(out, holder, instance, RVK_OBJECT);
    return true;
}

bool ReadObjectRecord(RollbackReadContext& context, RollbackByteReader& in, RValue* out, QXObjectBase* holder) {
    int32_t missing = 0;
    if (!Get(in, &missing)) return false;
    if (missing == 1) {
        // A null object ends the record here; the object kind itself is set by Rollback_ReadValue.
        out->obj = nullptr;
        return true;
    }
    int32_t objectKind = 0;
    if (!Get(in, &objectKind)) return false;
    // Instances have no reference kind byte: their id follows directly, so this branch must come
    // before that byte is read.
    if (objectKind == OBJECT_KIND_INSTANCE) return ReadInstance(context, in, out, holder);
    uint8_t refKind = 0;
    if (!Get(in, &refKind)) return false;
    if (refKind == ROLLBACK_REF_NEW) return ReadNewObject(context, in, objectKind, out, holder);
    if (refKind != ROLLBACK_REF_SEEN && refKind != ROLLBACK_REF_OWNER) {
        Code_RaiseError("Invalid ReferenceKind %d (malformed input?).", refKind);
        return false;
    }
    QXObjectBase* object = nullptr;
    if (!ReadKnownObject(context, in, refKind, &object)) return false;
    // The counterpart of the check in ReadArrayValue: an array stored under object kind would miss
    // the reference that Store counts for array values.
    if (object->objectKind == OBJECT_KIND_ARRAY) {
        Code_RaiseErrorText("Invalid RValue in deserialisation.");
        return false;
    }
    Store(out, holder, object, RVK_OBJECT);
    return true;
}

bool ReadReference(RollbackReadContext& context, RollbackByteReader& in, RValue* out) {
    int32_t number = 0;
    if (!Get(in, &number)) return false;
    const auto count = static_cast<int32_t>(context.instanceIds.size());
    // With a mapping the number is a position, otherwise the id itself. For instanceIds {100005,
    // 100009}, 1 gives 100009, while 2 and -1 raise.
    if (count > 0) {
        if (number < 0 || number >= count) {
            Code_RaiseError("Instance mapping is enabled but we tried to deserialise an out of range index. "
                            "%d is not in [0, %d].",
                            number, count);
            return false;
        }
        number = context.instanceIds[static_cast<size_t>(number)];
    }
    Instance_SetRef(out, number);
    return true;
}

} // namespace

bool Rollback_ReadValue(RollbackReadContext& context, RollbackByteReader& in, RValue* out, QXObjectBase* holder) {
    // Set before the first read so that any early return leaves out releasable. An earlier value
    // in out is not released, which is why callers clear their slots first.
    RValue_SetUndefined(out);
    uint32_t kindWord = 0;
    if (!Get(in, &kindWord)) return false;
    const uint32_t kind = kindWord & RVK_MASK;
    // Checked before recursing, so crafted or damaged bytes cannot exhaust the stack. Only
    // containers are refused at the limit; a number or string at that depth is still read.
    if ((kind == RVK_ARRAY || kind == RVK_OBJECT) && context.depth >= kRollbackMaxDepth) {
        Code_RaiseError("Rollback data nests values deeper than %d levels (malformed input?).", kRollbackMaxDepth);
        return false;
    }
    RollbackDepthLevel level(context.depth);
    switch (kind) {
    case RVK_NUMBER:
    case RVK_BOOL:
        if (!Get(in, &out->val)) return false;
        break;
    case RVK_STRING: {
        const char* text = nullptr;
        if (!GetText(in, &text)) return false;
        RValue_SetString(out, text);
        // A record or copy the heap refused ends the read (the manager has reported the refusal): a value
        // read without its text is not the one written.
        if (out->str != nullptr && (text == nullptr || out->str->text != nullptr)) break;
        RValue_FreeAndSetUndefined(out);
        return false;
    }
    case RVK_ARRAY:
        if (!ReadArrayValue(context, in, out, holder)) return false;
        break;
    case RVK_PTR:
    case RVK_INT64:
        if (!Get(in, &out->v64)) return false;
        break;
    case RVK_UNDEFINED:
    case RVK_NULL:
        out->ptr = nullptr;
        break;
    case RVK_OBJECT:
        if (!ReadObjectRecord(context, in, out, holder)) {
            // An object already stored in out is kept although its content is incomplete;
            // otherwise out goes back to undefined, so no half-written record is left.
            if (RValue_GetKind(out) != RVK_OBJECT) RValue_SetUndefined(out);
            return false;
        }
        break;
    case RVK_INT32:
        if (!Get(in, &out->v32)) return false;
        break;
    case RVK_REF:
        if (!ReadReference(context, in, out)) return false;
        // Instance_SetRef has set the kind, and falling through would overwrite it with the kind
        // word from the bytes.
        return true; // the reference's own kind word
    default:
        Code_RaiseErrorText("Invalid RValue in deserialisation.");
        return false;
    }
    // A pointer read back is just the number that was written, so the value must not claim
    // ownership of what it points to.
    if ((kindWord & RVK_MASK) == RVK_PTR) out->flags &= ~RVF_OWNED;
    // The whole word is restored, including bits outside RVK_MASK, and only after the payload has
    // been read, so a truncated number leaves out undefined.
    out->kind = kindWord;
    return true;
}

bool Rollback_ReadVariables(RollbackReadContext& context, RollbackByteReader& in, QXObjectBase* object) {
    int32_t count = 0;
    // A variable takes at least 8 bytes, its 4-byte id and a 4-byte kind word: 20 bytes left allow
    // 2 variables, not 3.
    if (!GetCount(in, 8, &count)) return false;
    // Popped also when a refused slot or value raises.
    const GCOwnerScope owner(object);
    bool read = true;
    for (int32_t i = 0; i < count && read; ++i) {
        int32_t id = 0;
        if (!Get(in, &id)) {
            read = false;
            break;
        }
        RValue* slot = object->GetOrCreateSlot(id);
        // The slot may hold a value from before, which Rollback_ReadValue would overwrite without
        // releasing.
        RValue_FreeAndSetUndefined(slot);
        read = Rollback_ReadValue(context, in, slot, object);
    }
    return read;
}

bool Rollback_ResolvePendingInstances(RollbackReadContext& context) {
    bool resolved = true;
    for (const auto& entry : context.pending) {
        CInstance* instance = CInstance::Find(entry.id);
        if (instance != nullptr) {
            entry.slot->obj = instance;
            entry.slot->kind = RVK_OBJECT;
            if (entry.holder != nullptr) GC_WriteBarrier(entry.holder, instance);
            continue;
        }
        // The loop goes on after a missing instance, so each one is reported and the others are
        // still filled; the result is false if at least one was missing.
        RValue_SetUndefined(entry.slot);
        Code_RaiseError("Couldn't find instance %d of object %d (%s) referenced in rollback data.", entry.id,
                        entry.objectIndex, Object_GetName(entry.objectIndex));
        resolved = false;
    }
    // Cleared on failure too, so a later call with the same context does not write through slot
    // addresses that may be gone by then.
    context.pending.clear();
    return resolved;
}
