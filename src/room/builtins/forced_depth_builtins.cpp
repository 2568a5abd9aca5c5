/*
 * Lets scripts force one draw depth through a record shared by all three built-ins,
 * g_LayerForcedDepth. The setter writes flag and depth in one call and leaves its result alone;
 * the two getters copy a member into their result and ignore their arguments.
 */
#include "room/builtins/forced_depth_builtins.h"

#include "gfx/draw/draw_state.h"
#include "room/layers/layer_scripts.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

namespace {

void F_LayerForceDrawDepth(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc != 2) {
        Code_RaiseError("layer_force_draw_depth() - takes two parameters");
        return;
    }
    g_LayerForcedDepth.forced = Arg_GetBool(args, 0);
    // Stored even when the flag is false, so layer_get_forced_depth still answers it afterwards;
    // 20000 is kept as 16000.
    g_LayerForcedDepth.depth = GR_Draw_ClampDepth(static_cast<float>(Arg_GetInt32(args, 1)));
}

void F_LayerIsDrawDepthForced(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_ReplaceWithReal(result, g_LayerForcedDepth.forced ? 1 : 0);
}

void F_LayerGetForcedDepth(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_ReplaceWithReal(result, g_LayerForcedDepth.depth);
}

} // namespace

void ForcedDepth_InitFunctions() {
    Function_Add("layer_force_draw_depth", F_LayerForceDrawDepth, 2);
    Function_Add("layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0);
    Function_Add("layer_get_forced_depth", F_LayerGetForcedDepth, 0);
}
