/*
 * Runs game functions by their records for the store events and fetches what the store sends back.
 * Store_Call is the base: the map lookup and the log line both take async_load from
 * Store_ReadBuiltIn and hand it on through Store_Call. Both of these helpers release the output
 * value before they fill it, so callers pass an initialised RValue and free it when done.
 */
#include "game/store/store_steps.h"

#include "game/game_calls.h"
#include "game/progress/progress_steps.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/values/code_error.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/variable_access.h"
#include "script/calls/compiled_operators.h"

#include <vector>

void Store_Call(QXObjectBase* self, QXObjectBase* other, RValue* result, GameFunction f,
                std::initializer_list<const RValue*> args) {
    std::vector<RValue*> pointers;
    for (const RValue* arg : args)
        pointers.push_back(const_cast<RValue*>(arg));
    // The arguments are held by pointer, so result must not be one of them: it would reach the
    // function as undefined.
    RValue_FreeAndSetUndefined(result);
    Game_Call(self, other, result, f, static_cast<int32_t>(pointers.size()), pointers.data());
}

void Store_ReadBuiltIn(QXObjectBase* self, GameVariable v, RValue* out) {
    RValue_FreeAndSetUndefined(out);
    Variable_GetBuiltIn(self, Game_VariableId(v), ARRAY_INDEX_NONE, out);
}

void Store_AsyncValue(QXObjectBase* self, QXObjectBase* other, const RValue* key, RValue* out) {
    RValue map{};
    Store_ReadBuiltIn(self, GV_async_load, &map);
    Store_Call(self, other, out, GF_ds_map_find_value, {&map, key});
    RValue_Free(&map);
}

void Store_ReadMember(const RValue* holder, GameVariable member, RValue* out) {
    // The kind comes first because obj is meaningful only for an object value; the null test then
    // guards the read of objectKind.
    if (RValue_GetKind(holder) != RVK_OBJECT || holder->obj == nullptr ||
        holder->obj->objectKind != OBJECT_KIND_STRUCT) {
        Code_RaiseError("unable to read %s: the store's answer is not a struct",
                        g_GameVariableRecords[member].name);
        return;
    }
    Progress_Read(holder->obj, member, out);
}

void Store_LogAsync(QXObjectBase* self, QXObjectBase* other, const RValue* prefix) {
    RValue map{};
    RValue json{};
    RValue line{};
    // Frees the three values on every way out, also when a call below throws.
    struct Release {
        RValue* values[3];
        ~Release() {
            for (RValue* value : values)
                RValue_FreeAndSetUndefined(value);
        }
    } release{{&map, &json, &line}};
    Store_ReadBuiltIn(self, GV_async_load, &map);
    Store_Call(self, other, &json, GF_json_encode, {&map});
    // The addition changes its left side, so it works on a copy; otherwise the caller's constant
    // would grow with each log line.
    RValue_Copy(&line, prefix);
    RValue_AddAssign(&line, &json);
    RValue result{};
    Store_Call(self, other, &result, GF_show_debug_message, {&line});
    RValue_Free(&result);
}
