// The built-ins of streams.
#include "audio/builtins/audio_builtin_values.h"
#include "audio/builtins/audio_builtins.h"
#include "audio/sound/audio_streams.h"
#include "runtime/conversions/arg_access.h"

namespace {

void F_CreateStream(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The string goes straight from the argument to Audio_CreateStream, and the returned number is
    // passed on unchecked.
    RValue_ReplaceWithReal(result, Audio_CreateStream(Arg_GetString(args, 0)));
}

void F_DestroyStream(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Expects the stream's number as an integer and, unlike the void stop operations of sounds,
    // hands back the operation's own return value.
    RValue_ReplaceWithReal(result, Audio_DestroyStream(Arg_GetInt32(args, 0)));
}

} // namespace

void Audio_RegisterStreamFunctions() {
    Function_Add("audio_create_stream", AudioOnly<F_CreateStream>, 1);
    Function_Add("audio_destroy_stream", AudioOnly<F_DestroyStream>, 1);
}
