// The script built-ins: script_execute, script_execute_ext, script_exists and script_get_name (the
// resource family registers them).
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

void F_ScriptExecute(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
void F_ScriptExecuteExt(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
void F_ScriptExists(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
void F_ScriptGetName(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);

