// The arguments of the running script: those of the interpreter's current context.
#include "runtime/registries/builtin_variables.h"
#include "runtime/values/code_error.h"
#include "runtime/values/ref_array.h"
#include "script/builtins/script_variables.h"
#include "script/code/code.h"
#include "script/vm/vm_frame.h"
#include "script/vm/vm_stack.h"

#include <cstdio>
#include <utility>

namespace {

constexpr int32_t kArgumentSlots = 16;

// Zero without a context, so the bounds checks below fail before ArgumentAt can dereference a null
// context.
int32_t ArgumentCount() {
    return g_pCurrentExecContext != nullptr ? g_pCurrentExecContext->argumentCount : 0;
}
// Needs a current context and k below ArgumentCount(); neither is checked here. With 16-byte
// values, argument 3 starts 48 bytes in.
uint8_t* ArgumentAt(int32_t k) {
    return g_pCurrentExecContext->arguments + int64_t{k} * static_cast<int64_t>(sizeof(RValue));
}

bool ArgumentMissing() {
    Code_RaiseError("illegal access of argument, argument is not provided to script");
    return false;
}

bool GV_ArgumentRelative(QXObjectBase*, int32_t, RValue* out) {
    RValue_SetReal(out, g_ArgumentRelative != 0 ? 1 : 0);
    return true;
}

bool GV_Argument(QXObjectBase*, int32_t index, RValue* out) {
    if (index < 0 || index >= ArgumentCount()) return ArgumentMissing();
    const RValue argument = VM_LoadValue(ArgumentAt(index));
    RValue_Copy(out, &argument);
    return true;
}

// Writes only an argument the script was given: the argument array holds no others.
bool SV_Argument(QXObjectBase*, int32_t index, RValue* value) {
    // The unsigned cast turns a negative index into a huge one, so both -1 and 20 fall back to
    // argument 0. An index from 0 to 15 is kept, and 5 with only three arguments given is then
    // refused.
    const int32_t k = static_cast<uint32_t>(index) < kArgumentSlots ? index : 0;
    if (k >= ArgumentCount()) return ArgumentMissing();
    RValue argument = VM_LoadValue(ArgumentAt(k));
    RValue_Copy(&argument, value);
    VM_StoreValue(ArgumentAt(k), argument);
    return true;
}

// argumentK: undefined beyond the count; else the argument, or its element with an index.
template <int32_t K> bool GV_ArgumentK(QXObjectBase*, int32_t index, RValue* out) {
    RValue_Free(out);
    if (K >= ArgumentCount()) {
        RValue_SetUndefined(out);
        return true;
    }
    RValue argument = VM_LoadValue(ArgumentAt(K));
    const bool read = RValue_GetProperty(out, &argument, g_pCurrentExecContext->self, index, false, false);
    // The read works on a local value through a non-const pointer, so whatever it leaves there
    // goes back to the slot, even when the read fails.
    VM_StoreValue(ArgumentAt(K), argument);
    return read;
}
template <int32_t K> bool SV_ArgumentK(QXObjectBase*, int32_t index, RValue* value) {
    if (K >= ArgumentCount()) return ArgumentMissing();
    RValue argument = VM_LoadValue(ArgumentAt(K));
    // Without an index the whole argument is replaced, which cannot be refused; with one, the
    // array routine's answer becomes the result. The slot is written back in both cases.
    bool stored = true;
    if (index == ARRAY_INDEX_NONE)
        RValue_Copy(&argument, value);
    else
        stored = RValue_ArraySetValue(&argument, value, g_pCurrentExecContext->self, index);
    VM_StoreValue(ArgumentAt(K), argument);
    return stored;
}

bool GV_ArgumentCount(QXObjectBase*, int32_t, RValue* out) {
    RValue_Free(out);
    RValue_SetReal(out, ArgumentCount());
    return true;
}

// The comma fold runs left to right, so argument0 to argument15 take consecutive ids, each with
// accessors compiled for its own K. One buffer serves all the names because the registry keeps its
// own copy.
template <int32_t... K> void RegisterNumbered(std::integer_sequence<int32_t, K...>) {
    char name[16];
    ((std::snprintf(name, sizeof name, "argument%d", K),
      Variable_BuiltIn_Add(name, GV_ArgumentK<K>, SV_ArgumentK<K>)),
     ...);
}

} // namespace

// Ids are handed out in call order, so moving a line here renumbers the variables after it.
void GameVariables_RegisterArguments() {
    Variable_BuiltIn_Add("argument_relative", GV_ArgumentRelative, nullptr);
    Variable_BuiltIn_Add("argument", GV_Argument, SV_Argument);
    RegisterNumbered(std::make_integer_sequence<int32_t, kArgumentSlots>{});
    Variable_BuiltIn_Add("argument_count", GV_ArgumentCount, nullptr);
}
