/*
 * Puts C++ values into script results and takes a bus out of a script argument. Each result writer
 * releases what the result held before storing the new value, so a result may be written over. The
 * bus reader raises a script error for any other value and then gives null, which its callers test
 * before going on.
 */
#include "audio/builtins/audio_builtin_values.h"

#include "audio/audio_bus.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/code_error.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"

void AudioResult_Int32(RValue* result, int32_t number) {
    RValue_Free(result);
    result->v64 = number;
    result->flags = 0;
    result->kind = RVK_INT32;
}

void AudioResult_String(RValue* result, const char* text) {
    RValue_Free(result);
    RValue_SetString(result, text);
}

void AudioResult_Object(RValue* result, QXObjectBase* object) {
    RValue_FreeAndSetUndefined(result);
    // The result is already undefined here, so a null object needs no further write.
    if (object == nullptr) return;
    result->obj = object;
    result->kind = RVK_OBJECT;
}

void AudioResult_Array(RValue* result, const int32_t* numbers, size_t count, bool asInt32) {
    RValue_Free(result);
    result->arr = RefArray_New();
    result->flags = 0;
    result->kind = RVK_ARRAY;
    // The last number first: its write sizes the array, and a refused one leaves the array empty.
    bool written = true;
    // With three numbers the writes go to index 2, 1, 0; with none the loop body never runs and
    // the new array stays empty. The test comes before the decrement because an unsigned i can't
    // fall below 0.
    for (size_t i = count; written && i-- > 0;) {
        RValue element{};
        if (asInt32)
            AudioResult_Int32(&element, numbers[i]);
        else
            RValue_SetReal(&element, numbers[i]);
        written = RValue_ArraySetValue(result, &element, nullptr, static_cast<int32_t>(i));
    }
}

AudioBus* AudioArg_GetBus(const RValue* args, int32_t index) {
    const RValue* value = &args[index];
    // The kind is tested before obj is read and objectKind before the cast, since obj means
    // nothing for other kinds.
    if (RValue_GetKind(value) == RVK_OBJECT && value->obj != nullptr &&
        value->obj->objectKind == OBJECT_KIND_AUDIO_BUS)
        return static_cast<AudioBus*>(value->obj);
    Code_RaiseError("%s argument %d incorrect type (%s) expecting an AudioBus", Arg_CurrentBuiltinName(),
                    index, RValue_KindName(value));
    return nullptr;
}
