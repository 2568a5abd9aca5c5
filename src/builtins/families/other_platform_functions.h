// The built-ins of the Windows 8 store and the Universal Windows Platform application models, which
// this executable does not run under: each answers the number 0, ignores its arguments and writes one
// line to the debug console. Main thread.
#pragma once

#include <cstdint>

struct RValue;
class QXObjectBase;

// "Windows8 functionality not supported"
void Win8_NotSupported(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
// "Windows UWP functionality not supported"
void Uwp_NotSupported(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);

// Registers the 33 win8_ names and then the 21 uwp_ names, in their fixed order.
void Win8_Functions_Init();
