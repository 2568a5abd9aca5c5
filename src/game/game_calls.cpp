/*
 * Turns a function or variable record into its id at the moment of use and hands the work to the
 * runtime. The size of a function id picks the route, and variables are looked up on the one
 * global object.
 */
#include "game/game_calls.h"

#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/variable_access.h"
#include "script/extensions/extension_call.h"
#include "script/vm/compiled_calls.h"

RValue* Game_Call(QXObjectBase* self, QXObjectBase* other, RValue* result, GameFunction f, int32_t argc,
                  RValue** args) {
    const GameSymbolRecord& record = g_GameFunctionRecords[f];
    // Tested first because a negative id is also below the extension base and would otherwise
    // reach VM_CallBuiltin.
    if (record.id < 0) {
        Code_RaiseError("unable to call %s: no such function", record.name);
        return result;
    }
    if (record.id >= FUNCTION_ID_EXTENSION_BASE)
        return Extension_CallFunction(self, other, result, argc, record.id, args);
    return VM_CallBuiltin(self, other, result, argc, record.id, args);
}

RValue* Game_GlobalSlot(GameVariable v) {
    return GC_GetGlobalObject()->GetOrCreateSlot(Game_VariableId(v));
}

void Game_GetGlobal(GameVariable v, int32_t index, RValue* out) {
    RValue_FreeAndSetUndefined(out);
    Variable_GetValue(GC_GetGlobalObject(), Game_VariableId(v), index, out, false, false);
}
