/*
 * Turns script arguments into layers, elements and field values for the layer built-ins. Lookups
 * go through CLayerManager in the room the caller passes, and each LayerArgs_Store overload
 * converts one argument to the type of its field, which is how the setter template picks among
 * them.
 */
#include "room/builtins/layer_builtin_args.h"

#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/values/code_error.h"

bool LayerArgs_Count(const char* name, int32_t argc, int32_t expected, bool quoted) {
    if (argc == expected) return true;
    if (quoted)
        Code_RaiseError("\"%s\"() - wrong number of arguments", name);
    else
        Code_RaiseError("%s() - wrong number of arguments", name);
    return false;
}

CRoom* LayerArgs_Room() {
    return CLayerManager::GetTargetRoom();
}

CLayer* LayerArgs_Layer(CRoom* room, const RValue* args, int32_t index) {
    if (RValue_GetKind(&args[index]) == RVK_STRING)
        return CLayerManager::GetLayerFromName(room, Arg_GetString(args, index));
    return CLayerManager::GetLayerFromID(room, Arg_GetInt32(args, index));
}

// Anything but a struct passes through unchanged, strings included. A struct becomes its 32-bit
// integer, so repeated lookups use the same id.
RValue LayerArgs_Target(const RValue* args) {
    if (RValue_GetKind(&args[0]) != RVK_OBJECT) return args[0];
    RValue number{};
    RValue_SetReal(&number, Arg_GetInt32(args, 0));
    return number;
}

CLayerElement* LayerArgs_Element(CRoom* room, const RValue* args, int32_t index, int32_t kind) {
    // Converted before the lookup, since the conversion may run script code that removes the
    // element.
    const int32_t id = Arg_GetInt32(args, index);
    CLayerElement* element = CLayerManager::GetElementFromID(room, id);
    return element && (kind <= 0 || element->kind == kind) ? element : nullptr;
}

void LayerArgs_Store(float& field, const RValue* args, int32_t index) {
    field = Arg_GetFloat(args, index);
}

void LayerArgs_Store(uint8_t& field, const RValue* args, int32_t index) {
    field = Arg_GetBool(args, index) ? 1 : 0;
}

void LayerArgs_Store(int32_t& field, const RValue* args, int32_t index) {
    field = Arg_GetInt32(args, index);
}

// Goes through 64 bits because colours above 2147483647 do not fit a signed 32-bit integer; -1
// also ends up with all 32 bits set.
void LayerArgs_Store(uint32_t& field, const RValue* args, int32_t index) {
    // A colour keeps the low 32 bits of the number truncated to 64 bits: 4294967295 is opaque white.
    field = static_cast<uint32_t>(Arg_GetInt64(args, index));
}
