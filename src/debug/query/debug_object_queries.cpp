// Commands 7 (instances by id), 8 (structs by address) and 12 (arrays by address).
#include "debug/debug_wire.h"
#include "debug/query/debug_instance_record.h"
#include "debug/query/debug_query_commands.h"
#include "debug/debug_request.h"
#include "debug/query/debug_values.h"
#include "instance/instances/instance.h"
#include "io/buffer/buffer.h"
#include "runtime/values/ref_array.h"

// Each id is echoed ahead of its found flag, so the reply stays in step with the request: ids
// 100003 and -1 answer 2, then 100003, 1 and a record if that instance exists, then 0xFFFFFFFF and
// 0.
bool Debug_QueryInstances(DebugRequest& in, IBuffer* out, int32_t firstLocalId) {
    uint32_t count;
    if (!in.U32(&count) || !in.Fits(count, 4)) return false;
    Debug_WriteU32(out, count);
    for (uint32_t n = 0; n < count; ++n) {
        int32_t id;
        if (!in.S32(&id)) return false;
        Debug_WriteU32(out, static_cast<uint32_t>(id));
        CInstance* instance = id >= 0 ? CInstance::Find(id) : nullptr;
        Debug_WriteU32(out, instance != nullptr);
        if (instance != nullptr) Debug_WriteInstance(out, instance, firstLocalId);
    }
    return true;
}

bool Debug_QueryStructs(DebugRequest& in, IBuffer* out) {
    uint32_t count;
    if (!in.U32(&count) || !in.Fits(count, 8)) return false;
    Debug_WriteU32(out, count);
    for (uint32_t n = 0; n < count; ++n) {
        uint64_t address;
        if (!in.U64(&address)) return false;
        Debug_WriteU64(out, address);
        QXObjectBase* object = Debug_FindLiveObject(address);
        // An array is a live collected object too, but Debug_WriteStruct is not given one: its
        // address is answered here with 0, and its items come through Debug_QueryArrays.
        if (object != nullptr && object->objectKind == OBJECT_KIND_ARRAY) object = nullptr;
        Debug_WriteU32(out, object != nullptr);
        if (object != nullptr) Debug_WriteStruct(out, object);
    }
    return true;
}

bool Debug_QueryArrays(DebugRequest& in, IBuffer* out) {
    uint32_t count;
    if (!in.U32(&count) || !in.Fits(count, 12)) return false;
    Debug_WriteU32(out, count);
    for (uint32_t n = 0; n < count; ++n) {
        uint64_t address;
        int32_t unused;
        // The second word is read only to step over it: an item takes 12 bytes, and the next
        // address starts after it.
        if (!in.U64(&address) || !in.S32(&unused)) return false;
        QXObjectBase* object = Debug_FindLiveObject(address);
        auto* array = object != nullptr && object->objectKind == OBJECT_KIND_ARRAY
                          ? static_cast<RefDynamicArrayOfRValue*>(object)
                          : nullptr;
        const uint32_t length = array != nullptr && array->items != nullptr && array->length > 0
                                    ? static_cast<uint32_t>(array->length)
                                    : 0;
        // There is no found flag: a dead address, a non-array and an empty array alike give length
        // 0 and no values. An array of 3 gives its address, 3, 0, 3 and then three values.
        Debug_WriteU64(out, address);
        Debug_WriteU32(out, length);
        Debug_WriteU32(out, 0);
        Debug_WriteU32(out, length);
        for (uint32_t i = 0; i < length; ++i)
            Debug_WriteValue(out, &array->items[i]);
    }
    return true;
}
