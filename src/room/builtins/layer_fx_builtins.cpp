#include "room/builtins/layer_fx_builtins.h"

#include "gfx/effects/effects_manager.h"
#include "room/builtins/layer_builtin_args.h"
#include "room/layers/layer.h"
#include "room/room.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"

namespace {

// The layer of the first argument in the room the layer built-ins act on, or null.
CLayer* FindLayer(CRoom** room, const RValue* args) {
    *room = LayerArgs_Room();
    return *room != nullptr ? LayerArgs_Layer(*room, args, 0) : nullptr;
}

void F_SetFx(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_set_fx", argc, 2)) return;
    if (!Effect_FromValue(&args[1], nullptr)) {
        Code_RaiseErrorText("layer_set_fx() - second parameter should be an FX object");
        return;
    }
    CRoom* room = nullptr;
    CLayer* layer = FindLayer(&room, args);
    if (layer == nullptr) return;
    // The room's list of effect layers has its room first: a layer holding an effect is always listed.
    room->effectLayerIds.reserve(room->effectLayerIds.size() + 1);
    layer->SetEffect(&args[1]);
    room->AddUniqueId(layer->id);
}

void F_GetFx(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_get_fx", argc, 1)) return;
    CRoom* room = nullptr;
    const CLayer* layer = FindLayer(&room, args);
    if (layer == nullptr || !Effect_FromValue(&layer->effect, nullptr)) return;
    RValue_Free(result);
    RValue_Copy(result, &layer->effect);
}

void F_ClearFx(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_clear_fx", argc, 1)) return;
    CRoom* room = nullptr;
    CLayer* layer = FindLayer(&room, args);
    if (layer == nullptr) return;
    RValue undefined{};
    RValue_SetUndefined(&undefined);
    layer->SetEffect(&undefined);
    room->RemoveEffectLayerId(layer->id);
}

void F_EnableFx(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_enable_fx", argc, 2)) return;
    CRoom* room = nullptr;
    if (CLayer* layer = FindLayer(&room, args)) layer->effectEnabled = Arg_GetBool(args, 1);
}

void F_FxIsEnabled(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count("layer_fx_is_enabled", argc, 1)) return;
    LayerArgs_Default(result, 1);
    CRoom* room = nullptr;
    if (const CLayer* layer = FindLayer(&room, args)) LayerArgs_Default(result, layer->effectEnabled ? 1 : 0);
}

} // namespace

void LayerFx_InitFunctions() {
    Function_Add("layer_set_fx", F_SetFx, 2);
    Function_Add("layer_get_fx", F_GetFx, 1);
    Function_Add("layer_clear_fx", F_ClearFx, 1);
    Function_Add("layer_enable_fx", F_EnableFx, 2);
    Function_Add("layer_fx_is_enabled", F_FxIsEnabled, 1);
}
