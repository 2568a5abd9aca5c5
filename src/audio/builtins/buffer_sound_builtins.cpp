// The buffer-sound and play-queue built-ins.
#include "audio/builtins/audio_builtin_values.h"
#include "audio/builtins/audio_builtins.h"
#include "audio/queue/buffer_sound.h"
#include "audio/queue/play_queue.h"
#include "runtime/conversions/arg_access.h"

namespace {

void F_CreateBufferSound(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The arguments are read into locals because declarators are evaluated from left to right,
    // while the order inside a call's argument list is unspecified. A script with several bad
    // arguments thus meets the error of the first one.
    const int32_t buffer = Arg_GetInt32(args, 0), format = Arg_GetInt32(args, 1), rate = Arg_GetInt32(args, 2),
                  offset = Arg_GetInt32(args, 3), length = Arg_GetInt32(args, 4), channels = Arg_GetInt32(args, 5);
    const int32_t id = Audio_CreateBufferSound(buffer, format, rate, offset, length, channels);
    RValue_ReplaceWithReal(result, id);
}

void F_FreeBufferSound(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, Audio_FreeBufferSound(Arg_GetInt32(args, 0)));
}

// The channel count comes straight after the rate here; audio_create_buffer_sound has offset and
// length between them.
void F_CreatePlayQueue(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t format = Arg_GetInt32(args, 0), rate = Arg_GetInt32(args, 1), channels = Arg_GetInt32(args, 2);
    RValue_ReplaceWithReal(result, Audio_CreatePlayQueue(format, rate, channels));
}

// Registered without arguments, but reads the queue id when one is passed.
void F_FreePlayQueue(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // Without an argument args is not read and the result stays as it came in.
    if (argc < 1) return;
    RValue_ReplaceWithReal(result, Audio_FreePlayQueue(Arg_GetInt32(args, 0)));
}

void F_QueueSound(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t queue = Arg_GetInt32(args, 0), buffer = Arg_GetInt32(args, 1), offset = Arg_GetInt32(args, 2),
                  length = Arg_GetInt32(args, 3);
    // The answer is the voice number given by the queue, handed to the script as a real.
    const int32_t voice = Audio_QueueBufferSound(queue, buffer, offset, length);
    RValue_ReplaceWithReal(result, voice);
}

} // namespace

// The last number is the argument count. Apart from F_FreePlayQueue these functions don't look at
// argc, so the count must cover the highest index they read: F_CreateBufferSound reads args[5],
// hence 6. The AudioOnly wrapper stops a call before any argument is converted while -noaudio is
// given.
void Audio_RegisterBufferSoundFunctions() {
    Function_Add("audio_create_buffer_sound", AudioOnly<F_CreateBufferSound>, 6);
    Function_Add("audio_free_buffer_sound", AudioOnly<F_FreeBufferSound>, 1);
    Function_Add("audio_create_play_queue", AudioOnly<F_CreatePlayQueue>, 3);
    Function_Add("audio_free_play_queue", AudioOnly<F_FreePlayQueue>, 0);
    Function_Add("audio_queue_sound", AudioOnly<F_QueueSound>, 4);
}
