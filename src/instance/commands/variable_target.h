// Variable reads and writes on targets: an instance id, an object index (its first live instance for
// reads, every live instance for writes), -3 all instances of the current room, -5 the global struct
// and -4 noone, or a value holding a struct or instance. Failed reads are reported as script errors
// naming the target, the variable id and the index. Main thread only.
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

// Reads member id of the target into out. -4 gives undefined; an instance id or object index with
// no live instance answers true and leaves out as the caller set it. A read that fails (or -3
// without a live instance, or another negative target) is reported and answers false; the report
// names -1 by the id of the instance that the innermost byte-code frame runs for.
bool Variable_GetFromTarget(int32_t target, int32_t id, int32_t index, RValue* out, bool forWrite, bool grow);
// The same for a target value: a struct or instance is read directly, anything else is converted to
// a target id. The last message of the report is "Unable to get variable %s from object %p\n" with
// the struct or instance read, or for a target id the instance that the innermost byte-code frame
// runs for (null when none).
bool Variable_GetFromValue(const RValue* target, int32_t id, int32_t index, RValue* out, bool forWrite,
                           bool grow);
// The interpreter's form: clears the no-instance flag; when no instance is found, or the target is
// negative but -3, sets it and answers false without a report.
bool Variable_ReadTarget(int32_t target, int32_t id, int32_t index, RValue* out, bool forWrite, bool grow);

// Writes member id on every live instance the target names (an instance id: that one), through the
// built-in setters where they apply. A target that names no instance raises "Unable to find any
// instance for object index '%d'" (with " name '%s'" for object indexes).
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t index, RValue* value);
bool Variable_SetOnValueTarget(const RValue* target, int32_t id, int32_t index, RValue* value);
// The same target rules, but each instance's own slot is written directly, never a built-in setter,
// and a target without instances raises nothing. False for negative targets other than -3, and when
// the array of an instance's slot refused the write (RValue_ArraySetValue; the others are written).
bool Variable_SetSlotOnTarget(int32_t target, int32_t id, int32_t index, RValue* value);
bool Variable_SetSlotOnValueTarget(const RValue* target, int32_t id, int32_t index, RValue* value);

// Names what the target resolves to first, for error messages: an instance's object name,
// "accessor", "function", a class name without "kvl_Script_" ("struct" for generated struct
// classes); "<unknown_object>" (setting the no-instance flag) when there is nothing to name.
const char* Variable_TargetName(QXObjectBase* self, QXObjectBase* other, int32_t target);

// Reads variable id (array index, or INT32_MIN for the whole value) of target (an object index, an
// instance id or -3) into out. A failed read raises "Variable Index [%d] out of range [%d] -
// %d.%d(%d,%d)", "Unable to find any instance for object index '%d' name '%s'" or "Variable Get %d
// (%d, %d)".
bool VM_GetTargetVariable(int32_t target, int32_t id, int32_t arrayIndex, RValue* out);
