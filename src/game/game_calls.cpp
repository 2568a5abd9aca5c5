#include "game/game_calls.h"

#include "base/console.h"
#include "runtime/code_error.h"
#include "runtime/code_function.h"
#include "runtime/gc.h"
#include "runtime/qx_object.h"
#include "runtime/variable_access.h"
#include "script/compiled_calls.h"
#include "script/extension_call.h"

#include <cstring>
#include <string>
#include <unordered_set>

namespace {

// Built-ins that the engine gains in the round of work under way: until a record of one of them
// binds, a call reaches the not-available body below instead of the run-time error.
bool ArrivingBuiltin(const char* name) {
    static const char* const kArriving[] = {"layer_force_draw_depth", "draw_rectangle_colour",
                                            "draw_ellipse_colour"};
    for (const char* arriving : kArriving)
        if (std::strcmp(arriving, name) == 0) return true;
    return false;
}

// The not-available body: one debug-console line per name, the result left as it was.
void NotAvailableYet(const char* name) {
    static std::unordered_set<std::string> reported;
    if (reported.insert(name).second) DebugConsole().Output("%s() is not available yet\n", name);
}

} // namespace

RValue* Game_Call(QXObjectBase* self, QXObjectBase* other, RValue* result, GameFunction f, int32_t argc,
                  RValue** args) {
    const GameSymbolRecord& record = g_GameFunctionRecords[f];
    if (record.id < 0) {
        if (ArrivingBuiltin(record.name)) {
            NotAvailableYet(record.name);
            return result;
        }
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
