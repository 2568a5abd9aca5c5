// What the audio built-ins share: their results, the test for an optional argument, the objects taken
// "as is" (checked to be of the right kind before use), and the gate that makes a built-in answer
// undefined at once while -noaudio was given.
#pragma once

#include "audio/audio_system.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"

#include <cstdint>

class AudioBus;
class QXObjectBase;

void AudioResult_Int32(RValue* result, int32_t number);
// A new string holding a copy of the text.
void AudioResult_String(RValue* result, const char* text);
// The object as a struct value; undefined for null.
void AudioResult_Object(RValue* result, QXObjectBase* object);
// A new array of the numbers, as int32 elements or as number elements.
void AudioResult_Array(RValue* result, const int32_t* numbers, size_t count, bool asInt32);

// Argument index was passed and is not undefined.
inline bool AudioArg_Given(int32_t argc, const RValue* args, int32_t index) {
    return index < argc && RValue_GetKind(&args[index]) != RVK_UNDEFINED;
}
// The bus an argument holds; any other value raises "... expecting an AudioBus" and gives null.
AudioBus* AudioArg_GetBus(const RValue* args, int32_t index);

// The built-in F, run only while -noaudio was not given (else the result stays undefined).
template <BuiltinFunctionPtr F>
void AudioOnly(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    if (!Audio_NoAudio()) F(result, self, other, argc, args);
}
